// The users of the photo catalogue and their rights: a right set is a level from read (100) to owner (400)
// kept as cumulative flags; an authorization holds the right sets for the catalogue, users and images; a
// user has names, the catalogue's stored form of its password, a default share and an authorization. The
// program works as CurrentUser, the built-in administrator made at the unit's start.
#pragma once

#include "uWallSched_Files.h"

#include "foundation/objects/XOM.h"

namespace brs {

// A password hash that could not be made (libsodium failed to start or ran out of memory).
class ESecretHashError : public Exception {
public:
    using Exception::Exception;
};

// The salted Argon2id hash of a password in libsodium's string form, and whether a text is one.
QString HashPassword(const QString& ClearText);
bool IsPasswordHash(const QString& Text);
bool VerifyPassword(const QString& Hash, const QString& ClearText);

// The GUID of the built-in administrator.
inline const QString AdministratorGUID = QStringLiteral("{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}");

// One right set. Writing a level sets the flags by the thresholds 100 (read), 200 (write), 300 (delete) and
// 400 (owner), each including the ones below; reading gives the threshold of the highest right held.
class TAuthorizationItem : public TXOMObject {
    BRS_CLASS(TAuthorizationItem, TXOMObject)
public:
    explicit TAuthorizationItem(TCollection* Collection = nullptr);
    int Level();  // also stores the value read
    void SetLevel(int Value);
    void AllowAll() { SetLevel(1000); }
    bool Read() const { return FRead; }
    bool Write() const { return FWrite; }
    bool Delete() const { return FDelete; }
    bool Owner() const { return FOwner; }
    // The rights as a set in one byte: bit 0 owner, bit 1 read, bit 2 write, bit 3 delete. Setting takes each
    // right as its bit says (not cumulative); the level then reads from the rights held.
    uint8_t Authorizations() const;
    void SetAuthorizations(uint8_t Bits);

private:
    int FLevel = 0;
    bool FRead = false, FWrite = false, FDelete = false, FOwner = false;
};

// The rights of a user on the catalogue, on users and on images; new ones are read only.
class TUserAuthorization : public TXOMObject {
    BRS_CLASS(TUserAuthorization, TXOMObject)
public:
    explicit TUserAuthorization(TCollection* Collection = nullptr);
    ~TUserAuthorization() override;
    TAuthorizationItem* Catalog() const { return FCatalog; }
    TAuthorizationItem* User() const { return FUser; }
    TAuthorizationItem* Image() const { return FImage; }
    void SetCatalog(TAuthorizationItem* Value) { FCatalog->Assign(Value); }
    void SetUser(TAuthorizationItem* Value) { FUser->Assign(Value); }
    void SetImage(TAuthorizationItem* Value) { FImage->Assign(Value); }
    // AllowAll on the catalogue, users and images, in that order.
    void AllowAll();

private:
    TAuthorizationItem* FCatalog;
    TAuthorizationItem* FUser;
    TAuthorizationItem* FImage;
};

class TkvUser : public TXOMObject {
    BRS_CLASS(TkvUser, TXOMObject)
public:
    explicit TkvUser(TCollection* Collection = nullptr);
    ~TkvUser() override;
    TUserAuthorization* Authorization() const { return FAuthorization; }
    void SetAuthorization(TUserAuthorization* Value) { FAuthorization->Assign(Value); }
    const QString& DefaultShare() const { return FDefaultShare; }
    void SetDefaultShare(const QString& Value) { FDefaultShare = UNCFileName(Value); }
    // Whether the GUID is the administrator's, letter case included.
    bool IsAdmin() const { return GUID() == AdministratorGUID; }

    // The stored form of the password: a salted Argon2id hash in libsodium's string form ("$argon2id$..."),
    // never the clear text; empty for a new user. A clear-text password found in an older model is
    // turned into its hash as it is read.
    const QString& UserPassword() const { return FUserPassword; }
    void SetUserPassword(const QString& Value);
    // Sets the password from its clear text (an empty text clears it); ESecretHashError when no hash can be
    // made.
    void SetPassword(const QString& ClearText);
    // Whether the clear text is the user's password; a user without a password accepts only the empty text.
    bool CheckPassword(const QString& ClearText) const;

    QString UserName;
    QString FullUserName;

private:
    QString FUserPassword;
    QString FDefaultShare;
    TUserAuthorization* FAuthorization;
};

class TkvUsers : public TXOMClass {
    BRS_CLASS(TkvUsers, TXOMClass)
public:
    explicit TkvUsers(const QString& Name = QStringLiteral("Users"), TPersistent* Owner = nullptr);
    TkvUser* GetItems(int Index) const override { return static_cast<TkvUser*>(GetItem(Index)); }
    TkvUser* Items(int Index) const { return GetItems(Index); }
    TkvUser* Add() override { return static_cast<TkvUser*>(TXOMClass::Add()); }
};

// The user the program works as: the built-in administrator ("Admin", "Administrator") from the unit's
// start to its end; none outside. Only the program sets it.
TkvUser* CurrentUser();
void CreateCurrentUser();  // when there is none yet
void FreeCurrentUser();

}  // namespace brs
