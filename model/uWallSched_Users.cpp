/*
 * Keeps the rights, password hashes and user records of the catalogue, and the one user the
 * program works as. Setting a rights level derives four flags, and reading it derives the level
 * back from them. A user owns one authorization, which owns three right sets. A stored password is
 * told from clear text by its prefix, then made or checked by the hash functions, which start
 * libsodium themselves. CurrentUser answers null before CreateCurrentUser and after
 * FreeCurrentUser.
 */
#include "uWallSched_Users.h"

#include <QLoggingCategory>

#include <sodium.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

// ---- TAuthorizationItem ---------------------------------------------------------------------------------

BRS_PUBLISHED(TAuthorizationItem,
    prop("Level", &Self::Level, &Self::SetLevel))

TAuthorizationItem::TAuthorizationItem(TCollection* Collection) : TXOMObject(Collection) { SetLevel(100); }

// A value between thresholds is not kept: 250 sets read and write, and Level then answers 200.
// Below 100 no right is held.
void TAuthorizationItem::SetLevel(int Value)
{
    FLevel = Value;
    FRead = Value >= 100;
    FWrite = Value >= 200;
    FDelete = Value >= 300;
    FOwner = Value >= 400;
}

// Later tests overwrite earlier ones, so the highest right decides even when lower ones are
// missing: delete alone reads as 300.
int TAuthorizationItem::Level()
{
    int level = 0;
    if (FRead) level = 100;
    if (FWrite) level = 200;
    if (FDelete) level = 300;
    if (FOwner) level = 400;
    FLevel = level;
    return level;
}

uint8_t TAuthorizationItem::Authorizations() const
{
    return uint8_t((FOwner ? 1 : 0) | (FRead ? 2 : 0) | (FWrite ? 4 : 0) | (FDelete ? 8 : 0));
}

void TAuthorizationItem::SetAuthorizations(uint8_t Bits)
{
    FOwner = (Bits & 1) != 0;
    FRead = (Bits & 2) != 0;
    FWrite = (Bits & 4) != 0;
    FDelete = (Bits & 8) != 0;
    // Called for its side effect, which brings FLevel in line with the new flags; bits 6 (read and
    // write) give 200.
    Level();
}

// ---- TUserAuthorization ---------------------------------------------------------------------------------

BRS_PUBLISHED(TUserAuthorization,
    prop("Catalog", &Self::Catalog, &Self::SetCatalog),
    prop("User", &Self::User, &Self::SetUser),
    prop("Image", &Self::Image, &Self::SetImage))

TUserAuthorization::TUserAuthorization(TCollection* Collection)
    : TXOMObject(Collection),
      FCatalog(NewObject<TAuthorizationItem>(nullptr)),
      FUser(NewObject<TAuthorizationItem>(nullptr)),
      FImage(NewObject<TAuthorizationItem>(nullptr))
{
}

// The right sets were made with a null collection, so no list frees them and this object must.
TUserAuthorization::~TUserAuthorization()
{
    Free(FImage);
    Free(FUser);
    Free(FCatalog);
}

void TUserAuthorization::AllowAll()
{
    FCatalog->AllowAll();
    FUser->AllowAll();
    FImage->AllowAll();
}

// ---- TkvUser --------------------------------------------------------------------------------------------

BRS_PUBLISHED(TkvUser,
    prop("UserName", &Self::UserName),
    prop("UserPassword", &Self::UserPassword, &Self::SetUserPassword),
    prop("FullUserName", &Self::FullUserName),
    prop("DefaultShare", &Self::FDefaultShare, &Self::SetDefaultShare),
    prop("Authorization", &Self::Authorization, &Self::SetAuthorization))

TkvUser::TkvUser(TCollection* Collection)
    : TXOMObject(Collection), FAuthorization(NewObject<TUserAuthorization>(nullptr))
{
}

TkvUser::~TkvUser() { Free(FAuthorization); }

// A hash is stored as it stands, because hashing it again would leave a value that the real
// password no longer matches.
void TkvUser::SetUserPassword(const QString& Value)
{
    if (Value.isEmpty() || IsPasswordHash(Value)) {
        FUserPassword = Value;
        return;
    }
    qCInfo(lcModel) << "The clear-text password of user" << UserName << "is replaced by its hash";
    SetPassword(Value);
}

// Unlike SetUserPassword, this hashes whatever it gets, even a text that looks like a hash.
void TkvUser::SetPassword(const QString& ClearText)
{
    FUserPassword = ClearText.isEmpty() ? QString() : HashPassword(ClearText);
}

bool TkvUser::CheckPassword(const QString& ClearText) const
{
    // Must come before VerifyPassword, which refuses a stored value without the hash prefix and so
    // would refuse the empty text as well.
    if (FUserPassword.isEmpty()) return ClearText.isEmpty();
    return VerifyPassword(FUserPassword, ClearText);
}

// ---- Password hashes --------------------------------------------------------------------------------------

namespace {

// sodium_init may be called repeatedly: it answers 1 when already started, so only a negative
// result is a failure.
void StartSodium()
{
    if (sodium_init() < 0) throw ESecretHashError(QStringLiteral("The password hashing library could not start"));
}

}  // namespace

// Each call draws a new salt, so two hashes of one password differ and must be compared through
// VerifyPassword, not as texts.
QString HashPassword(const QString& ClearText)
{
    StartSodium();
    const QByteArray text = ClearText.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, text.constData(), size_t(text.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw ESecretHashError(QStringLiteral("The password hash could not be made (out of memory)"));
    return QString::fromLatin1(hash);
}

bool IsPasswordHash(const QString& Text) { return Text.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)); }

bool VerifyPassword(const QString& Hash, const QString& ClearText)
{
    if (!IsPasswordHash(Hash)) return false;
    StartSodium();
    // The clear text must be encoded as in HashPassword, or passwords with non-ASCII letters would
    // not match.
    const QByteArray hash = Hash.toLatin1(), text = ClearText.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), text.constData(), size_t(text.size())) == 0;
}

BRS_PUBLISHED(TkvUsers)

TkvUsers::TkvUsers(const QString& Name, TPersistent* Owner) : TXOMClass(&TkvUser::StaticClass(), Name, {}, Owner) {}

// ---- The current user -------------------------------------------------------------------------------------

namespace {
// Hands out a reference to the pointer itself, so that callers can fill and clear the slot.
TkvUser*& CurrentUserSlot()
{
    static TkvUser* user = nullptr;
    return user;
}
}  // namespace

TkvUser* CurrentUser() { return CurrentUserSlot(); }

void CreateCurrentUser()
{
    TkvUser*& user = CurrentUserSlot();
    if (user) return;
    user = NewObject<TkvUser>(nullptr);
    // This GUID is what makes IsAdmin true; the names play no part in it.
    user->SetGUID(AdministratorGUID);
    user->UserName = QStringLiteral("Admin");
    user->FullUserName = QStringLiteral("Administrator");
}

void FreeCurrentUser()
{
    TkvUser*& user = CurrentUserSlot();
    // Clearing the slot as well lets a later CreateCurrentUser make a new user.
    if (user) FreeAndNil(user);
}

}  // namespace brs
