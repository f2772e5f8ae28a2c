#include "uWallSched_Users.h"

namespace brs {

// ---- TAuthorizationItem ---------------------------------------------------------------------------------

BRS_PUBLISHED(TAuthorizationItem,
    prop("Level", &Self::Level, &Self::SetLevel))

TAuthorizationItem::TAuthorizationItem(TCollection* Collection) : TXOMObject(Collection) { SetLevel(100); }

void TAuthorizationItem::SetLevel(int Value)
{
    FLevel = Value;
    FRead = Value >= 100;
    FWrite = Value >= 200;
    FDelete = Value >= 300;
    FOwner = Value >= 400;
}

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
    prop("UserPassword", &Self::UserPassword),
    prop("FullUserName", &Self::FullUserName),
    prop("DefaultShare", &Self::FDefaultShare, &Self::SetDefaultShare),
    prop("Authorization", &Self::Authorization, &Self::SetAuthorization))

TkvUser::TkvUser(TCollection* Collection)
    : TXOMObject(Collection), FAuthorization(NewObject<TUserAuthorization>(nullptr))
{
}

TkvUser::~TkvUser() { Free(FAuthorization); }

BRS_PUBLISHED(TkvUsers)

TkvUsers::TkvUsers(const QString& Name, TPersistent* Owner) : TXOMClass(&TkvUser::StaticClass(), Name, {}, Owner) {}

// ---- The current user -------------------------------------------------------------------------------------

namespace {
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
    user->SetGUID(AdministratorGUID);
    user->UserName = QStringLiteral("Admin");
    user->FullUserName = QStringLiteral("Administrator");
}

void FreeCurrentUser()
{
    TkvUser*& user = CurrentUserSlot();
    if (user) FreeAndNil(user);
}

}  // namespace brs
