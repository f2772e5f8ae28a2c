#include "MemoryAccount.h"

namespace brs {

namespace {
thread_local TMemoryAccount* ThreadAccount = nullptr;
}  // namespace

void TMemoryAccount::Charge(int64_t Bytes)
{
    BeforeCharge(Bytes);
    FHeld.fetch_add(Bytes, std::memory_order_relaxed);
}

TMemoryAccount* ThreadMemoryAccount() noexcept { return ThreadAccount; }

TMemoryAccountScope::TMemoryAccountScope(TMemoryAccount* Account) noexcept : FOuter(ThreadAccount)
{
    ThreadAccount = Account;
}

TMemoryAccountScope::~TMemoryAccountScope() { ThreadAccount = FOuter; }

void TMemoryAccountCharge::Set(int64_t Bytes)
{
    if (!FAccount) {
        TMemoryAccount* account = ThreadAccount;
        if (!account || Bytes <= 0) return;   // nothing is counted without an account
        account->Charge(Bytes);
        account->Retain();
        FAccount = account;
        FBytes = Bytes;
        return;
    }
    if (Bytes > FBytes) FAccount->Charge(Bytes - FBytes);
    else FAccount->Refund(FBytes - Bytes);
    FBytes = Bytes;
    if (FBytes <= 0) {
        FAccount->Release();
        FAccount = nullptr;
        FBytes = 0;
    }
}

}  // namespace brs
