// What the data module's operations share: the transaction every single operation runs in (a savepoint
// inside a batch, which it counts towards the batch's next commit), the check of a required argument, and
// the small readers and binders of rows that several units use.
//
// The transaction each single operation runs in (a savepoint inside a TCatalogBatch, counted towards its next
// commit), the argument check, and the small row helpers the units share (medium key binding, first GUID, row
// presence, literal like patterns, a list's items by GUID)
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include "catalog/kvDataModule.h"
#include "catalog/kvSqlite.h"
#include "catalog/uCatalog.h"
#include "model/uWallSched_Users.h"

#include <QHash>
#include <optional>

namespace brs {

class TKVDM::TOperation {
public:
    explicit TOperation(TKVDM& Module) : FModule(Module)
    {
        FTransaction.emplace(*Module.FDb);
        // Another program's compaction may have put a new file in the place of the open one since the last
        // operation; held now, the file cannot be replaced until the operation ends.
        for (int again = 0; again < 20 && Module.FDb->TransactionDepth() == 1 && Module.FDb->HasMoved(); ++again) {
            FTransaction.reset();
            Module.FollowReplacedFile();
            FTransaction.emplace(*Module.FDb);
        }
    }
    void Commit()
    {
        FTransaction->Commit();
        FModule.OperationDone();
    }

private:
    TKVDM& FModule;
    std::optional<Transaction> FTransaction;
};

// ECatalogError "No <What> was given" for a missing argument.
inline void RequireObject(const void* Object, const char* What)
{
    if (!Object) throw ECatalogError(QStringLiteral("No %1 was given").arg(QLatin1String(What)));
}

// ECatalogError for a stored collection whose parents run in a circle (or lie deeper than
// MaxStoredCollectionDepth): walks over stored parents stop with it before they change anything.
[[noreturn]] void RaiseCollectionCircle(const QString& GUID);

// GUIDs compare without regard to letter case.
inline bool SameGUID(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The current user's GUID; empty without a user.
inline QString CurrentUserGUID() { return CurrentUser() ? CurrentUser()->GUID() : QString(); }

// The medium type as the catalogue's rows hold it: "0" for a fixed medium, "1" for any other.
inline QString MediumTypeText(TMediumType Type) { return Type == mtFixed ? QStringLiteral("0") : QStringLiteral("1"); }
inline TMediumType MediumTypeOf(const Statement& Row) { return Row.Int("MediumType") == 0 ? mtFixed : mtSwapable; }

// Binds the four values of a file on a medium (":AFileName" in its stored form).
inline Statement& BindKey(Statement& Query, const TMediumKey& Key)
{
    return Query.Bind("AFileName", TKVDM::StoredFileName(Key.FileName))
        .Bind("AMediumType", MediumTypeText(Key.MediumType))
        .Bind("AMediumName", Key.MediumName)
        .Bind("AMediumSerial", qint64(Key.MediumSerial));
}

// A text column, empty for NULL.
inline QString TextOrEmpty(const Statement& Row, const char* Column)
{
    const int index = Row.Column(Column);
    return Row.IsNull(index) ? QString() : Row.Text(index);
}

// Whether a query gives a row; the first row's count column (0 without a row); the first row's GUID (empty
// without a row). Each resets the query afterwards.
inline bool HasRow(Statement& Query)
{
    StatementScope scope(Query);
    return Query.Step();
}

inline int FirstCount(Statement& Query, const char* Column)
{
    StatementScope scope(Query);
    return Query.Step() ? int(Query.Int(Column)) : 0;
}

inline QString FirstGUID(Statement& Query)
{
    StatementScope scope(Query);
    return Query.Step() ? Query.Text("GUID") : QString();
}

// A like pattern that matches Value literally between Prefix and Suffix ("%" or nothing): "\", "%" and "_" of the
// value are escaped with "\" (the statements say ESCAPE '\').
inline QString LikePattern(const char* Prefix, const QString& Value, const char* Suffix)
{
    QString escaped;
    escaped.reserve(Value.size() + 2);
    for (const QChar c : Value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1String(Prefix) + escaped + QLatin1String(Suffix);
}

// The items of a list by GUID (the first of each), so that a large list is not searched once per row.
inline QHash<QString, TCatalogItem*> ItemsByGUID(const TCatalogItems* Items)
{
    QHash<QString, TCatalogItem*> listed;
    listed.reserve(Items->Count());
    for (int i = 0; i < Items->Count(); ++i)
        if (!listed.contains(Items->Items(i)->GUID())) listed.insert(Items->Items(i)->GUID(), Items->Items(i));
    return listed;
}

// The only form of a stored password that the catalogue keeps: empty and a salted hash stay, clear text
// becomes its hash, an MD5 digest is dropped (logged with Owner, the user or table it belongs to).
QString KeptPasswordForm(const QString& Stored, const QString& Owner);

// The built-in administrator's row in the catalogue on Db, made when it is missing.
void EnsureAdministrator(Database& Db);

}  // namespace brs
