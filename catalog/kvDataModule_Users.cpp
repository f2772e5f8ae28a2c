// The catalogue's users and the labels shared with them, and the reading of a label row.
//
// TKVDM.ReadUserFromRow (clear-text passwords hashed, MD5 digests dropped), ReadPropFromRow, and the label shares
// EnumPropsForUser, AddPropToUser, RemovePropFromUser.
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "model/uWallSched_Users.h"

#include <QRegularExpression>

namespace brs {

namespace {

// A stored MD5 digest: 32 hexadecimal digits.
bool IsMD5Digest(const QString& Text)
{
    // The digits may be in either case. A text of 32 of them passes; one of 31 or 33 does not, so
    // KeptPasswordForm treats it as clear text and hashes it.
    static const QRegularExpression digest(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return digest.match(Text).hasMatch();
}

}  // namespace

QString KeptPasswordForm(const QString& Stored, const QString& Owner)
{
    // This test must come before the hashing below: a stored hash sent through HashPassword again
    // would become the hash of a hash, and the user's password would no longer match it.
    if (Stored.isEmpty() || IsPasswordHash(Stored)) return Stored;
    // Neither clear text nor an MD5 digest stays in the catalogue: clear text becomes its salted hash; a digest
    // cannot be checked safely and is dropped.
    if (IsMD5Digest(Stored)) {
        qCWarning(lcCatalog).noquote() << "The MD5 password digest of" << Owner << "is dropped";
        return QString();
    }
    return HashPassword(Stored);
}

namespace {

int Level(const Statement& Row, const char* Column)
{
    // A NULL level reads as 0, so a user row without a stored level gets the same level as one
    // that stores 0.
    const int index = Row.Column(Column);
    return Row.IsNull(index) ? 0 : int(Row.Int(index));
}

}  // namespace

void TKVDM::ReadUserFromRow(TkvUser* User, Statement& Row)
{
    RequireObject(User, "user");
    User->SetGUID(Row.Text("GUID"));
    User->UserName = Row.Text("kvUserName");
    User->FullUserName = Row.Text("FullUserName");
    User->Authorization()->Catalog()->SetLevel(Level(Row, "CatalogOwner"));
    User->Authorization()->User()->SetLevel(Level(Row, "UserOwner"));
    User->Authorization()->Image()->SetLevel(Level(Row, "ImageOwner"));
    const QString stored = Row.Text("kvPassword");
    // UserName must be filled by now, because it goes into the warning about a dropped digest.
    User->SetUserPassword(KeptPasswordForm(stored, QStringLiteral("user ") + User->UserName));
    // Reading a user can write to the catalogue: if KeptPasswordForm changed the stored text, the
    // new form replaces it in the row at once. A password already kept as a hash comes back
    // unchanged and causes no update.
    if (User->UserPassword() != stored) {
        FDb->Named("User.UpdatePassword")
            .BindOptional("APassword", User->UserPassword().isEmpty() ? QString() : User->UserPassword())
            .Bind("AGUID", User->GUID())
            .Execute();
    }
    // This stays after the three SetLevel calls, or the levels of the row would overwrite what
    // AllowAll has set for an administrator.
    if (User->IsAdmin()) User->Authorization()->AllowAll();
}

void TKVDM::ReadPropFromRow(TCatalogItemProp* Prop, Statement& Row)
{
    RequireObject(Prop, "label");
    Prop->SetGUID(Row.Text("GUID"));
    Prop->PropName = Row.Text("PropName");
    Prop->PropValue = Row.Text("PropValue");
    Prop->Quick = Row.Int("Quick") == 1;
    const int created = Row.Column("kvCreated");
    // A label without a creation date takes the moment of reading, and nothing is written back
    // here, so a later read gives a later date.
    Prop->Created = Row.IsNull(created) ? Now() : Row.Double(created);
}

void TKVDM::EnumPropsForUser(TkvUser* User, TCatalogItemProps* Props, bool GUIDsOnly)
{
    RequireObject(User, "user");
    RequireObject(Props, "label list");
    ReadPropRows(FDb->Named("dsUserProps").Bind("AGUID", User->GUID()), Props, GUIDsOnly, false);
}

// Returns false for a null label or one the catalogue does not hold, and true once the share
// exists, including when it existed before. The checks and the write share one transaction.
bool TKVDM::AddPropToUser(TkvUser* User, TCatalogItemProp* Prop, TDateTime ExpirationDate)
{
    RequireObject(User, "user");
    if (!Prop) return false;
    Transaction transaction(*FDb);
    Statement& label = FDb->Named("dsPropGUID");
    label.Bind("AGUID", Prop->GUID());
    const bool labelExists = label.Step();
    // The answer is kept in a bool and the statement reset at once, so that no open read is left
    // on it during the write and the commit.
    label.Reset();
    if (!labelExists) return false;
    Statement& share = FDb->Named("dsUserProp");
    share.Bind("AGUID", Prop->GUID()).Bind("AUserGUID", User->GUID());
    const bool shared = share.Step();
    share.Reset();
    // Exactly -1.0 means that no date is given: a new share then stores NULL, and an existing one
    // keeps its date. Any other value is stored in both cases.
    const bool keepDate = ExpirationDate == -1.0;
    if (!shared) {
        Statement& insert = FDb->Named("UserProp.Insert");
        insert.Bind("AGUID", Prop->GUID()).Bind("AUserGUID", User->GUID());
        if (keepDate)
            insert.BindNull("AExpirationDate");
        else
            insert.Bind("AExpirationDate", ExpirationDate);
        insert.Execute();
    } else if (!keepDate) {
        FDb->Named("UserProp.UpdateExpiration")
            .Bind("AExpirationDate", ExpirationDate)
            .Bind("AGUID", Prop->GUID())
            .Bind("AUserGUID", User->GUID())
            .Execute();
    }
    transaction.Commit();
    return true;
}

void TKVDM::RemovePropFromUser(TkvUser* User, TCatalogItemProp* Prop)
{
    RequireObject(User, "user");
    RequireObject(Prop, "label");
    FDb->Named("UserProp.Delete").Bind("AGUID", Prop->GUID()).Bind("AUserGUID", User->GUID()).Execute();
}

}  // namespace brs
