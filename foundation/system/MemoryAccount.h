// Accounts of the memory a piece of work holds outside the allocations that count themselves: the pictures
// a script run makes, charged where their pixels are allocated and refunded where they are freed.
#pragma once

#include <atomic>
#include <cstdint>

namespace brs {

// An account of the large memory one piece of work holds (a script run): while it is its thread's account
// (TMemoryAccountScope), what the thread takes for pictures is charged to it (the image library's pixel
// memory, TMemoryAccountCharge), and refunded when it is given back, on whichever thread. Accounts are
// counted by reference: the work's own and one per holder of a charge, so an account lives as long as the
// last picture charged to it.
class TMemoryAccount {
public:
    TMemoryAccount() = default;
    TMemoryAccount(const TMemoryAccount&) = delete;
    TMemoryAccount& operator=(const TMemoryAccount&) = delete;

    int64_t Held() const noexcept { return FHeld.load(std::memory_order_relaxed); }
    // Asked on the charging thread before Bytes more are charged: false refuses them (the allocation fails
    // as one that found no memory: nothing is charged and no memory is taken). It must not raise: the
    // allocation may be the program's own work (a paint) that the piece of work let run.
    virtual bool Admit(int64_t Bytes) noexcept
    {
        (void)Bytes;
        return true;
    }

    void Retain() noexcept { FRefs.fetch_add(1, std::memory_order_relaxed); }
    // Whether the caller's reference is the only one (no holder of bytes keeps the account).
    bool Alone() const noexcept { return FRefs.load(std::memory_order_acquire) == 1; }
    void Release() noexcept
    {
        if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // Admit, then the bytes counted (the holder of the bytes keeps a reference of its own); false when refused.
    bool Charge(int64_t Bytes) noexcept;
    void Refund(int64_t Bytes) noexcept { FHeld.fetch_sub(Bytes, std::memory_order_relaxed); }

protected:
    virtual ~TMemoryAccount() = default;

private:
    std::atomic<int64_t> FHeld{0};
    std::atomic<int> FRefs{1};   // the creator's
};

// The account of the calling thread; null when none.
TMemoryAccount* ThreadMemoryAccount() noexcept;

// Makes an account the thread's for the scope (null: none), the one before back afterwards.
class TMemoryAccountScope {
public:
    explicit TMemoryAccountScope(TMemoryAccount* Account) noexcept;
    ~TMemoryAccountScope();
    TMemoryAccountScope(const TMemoryAccountScope&) = delete;
    TMemoryAccountScope& operator=(const TMemoryAccountScope&) = delete;

private:
    TMemoryAccount* FOuter;
};

// Memory a picture holds in storage of its own (rows in a vector), charged to the account of the thread
// that first counts any, until the count goes back to 0 or the charge goes.
class TMemoryAccountCharge {
public:
    TMemoryAccountCharge() = default;
    ~TMemoryAccountCharge() { Set(0); }
    TMemoryAccountCharge(const TMemoryAccountCharge&) = delete;
    TMemoryAccountCharge& operator=(const TMemoryAccountCharge&) = delete;
    // Counts Bytes in place of what was counted; false for a refused increase, which leaves the count as it was.
    bool Set(int64_t Bytes);

private:
    TMemoryAccount* FAccount = nullptr;
    int64_t FBytes = 0;
};

}  // namespace brs
