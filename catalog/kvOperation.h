// What the data module's operations share: the transaction every single operation runs in (a savepoint
// inside a batch, which it counts towards the batch's next commit), and the check of a required argument.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include "catalog/kvDataModule.h"
#include "catalog/kvSqlite.h"

namespace brs {

class TKVDM::TOperation {
public:
    explicit TOperation(TKVDM& Module) : FModule(Module), FTransaction(*Module.FDb) {}
    void Commit()
    {
        FTransaction.Commit();
        FModule.OperationDone();
    }

private:
    TKVDM& FModule;
    Transaction FTransaction;
};

// ECatalogError "No <What> was given" for a missing argument.
inline void RequireObject(const void* Object, const char* What)
{
    if (!Object) throw ECatalogError(QStringLiteral("No %1 was given").arg(QLatin1String(What)));
}

// The only form of a stored password that the catalogue keeps: empty and a salted hash stay, clear text
// becomes its hash, an MD5 digest is dropped (logged with Owner, the user or table it belongs to).
QString KeptPasswordForm(const QString& Stored, const QString& Owner);

}  // namespace brs
