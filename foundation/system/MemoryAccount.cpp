/*
 * Keeps one current account per thread in a thread-local pointer, which nested scopes set and put
 * back. A charge binds to the account current at its first positive count and settles later
 * changes with it, whatever thread or scope is active then.
 */
#include "MemoryAccount.h"

namespace brs {

namespace {
thread_local TMemoryAccount* ThreadAccount = nullptr;
}  // namespace

bool TMemoryAccount::Charge(int64_t Bytes) noexcept
{
    if (!Admit(Bytes)) return false;
    FHeld.fetch_add(Bytes, std::memory_order_relaxed);
    return true;
}

TMemoryAccount* ThreadMemoryAccount() noexcept { return ThreadAccount; }

TMemoryAccountScope::TMemoryAccountScope(TMemoryAccount* Account) noexcept : FOuter(ThreadAccount)
{
    ThreadAccount = Account;
}

TMemoryAccountScope::~TMemoryAccountScope() { ThreadAccount = FOuter; }

bool TMemoryAccountCharge::Set(int64_t Bytes)
{
    if (!FAccount) {
        TMemoryAccount* account = ThreadAccount;
        if (!account || Bytes <= 0) return true;   // nothing is counted without an account
        if (!account->Charge(Bytes)) return false;
        // Taken only once the bytes are admitted, so a refusal leaves no reference behind.
        account->Retain();
        FAccount = account;
        FBytes = Bytes;
        return true;
    }
    if (Bytes > FBytes) {
        if (!FAccount->Charge(Bytes - FBytes)) return false;
    } else {
        FAccount->Refund(FBytes - Bytes);
    }
    FBytes = Bytes;
    if (FBytes <= 0) {
        // Follows the refund because Release may delete the account.
        FAccount->Release();
        FAccount = nullptr;
        FBytes = 0;
    }
    return true;
}

}  // namespace brs
