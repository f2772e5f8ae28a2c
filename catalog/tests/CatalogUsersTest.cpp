// The schema step runner and its guards on a table of fake steps, and the catalogue's users and label
// shares on a catalogue.
#include "CatalogDatabaseSupport.h"

#include "kvSchema.h"
#include "kvSqlite.h"

#include <QCryptographicHash>

namespace brs::test {
namespace {

// Runs RunSchemaSteps without a database: the actions only note what they are asked to do. Each
// step is a version with groups of statements, and the statement called "fail" raises an error.
// Where it stands in a group decides whether the runner skips the rest of the group, goes on, or
// gives up.
TEST(SchemaStepRunner, GuardsDecideHowFarAStepGoesAfterAnError)
{
    using G = TSchemaGroup;
    const std::vector<TSchemaStep> steps = {
        {10, {G{false, {{"a"}}}}},
        {20, {G{true, {{"b"}, {"fail"}, {"c"}}}, G{false, {{"d"}}}}},        // G: the rest of the group is left
        {30, {G{true, {{"e"}, {"fail", true}, {"f"}}}}},                     // S: its own error is swallowed
        {40, {G{false, {{"g"}, {"fail"}, {"h"}}}}},                          // U: the upgrade ends
        {50, {G{false, {{"i"}}}}},
    };
    // From 0 the run is a, then b with c left out and d from the next group, then e and f around a
    // swallowed error, then g. The error after g is unguarded, so h is not run, version 40 is not
    // recorded and the error reaches the caller with 30 as the last version.
    const struct {
        const char* Name;
        int From;
        QStringList Run;
        QStringList Versions;
        int Reached;
        bool Raises;
    } cases[] = {
        {"from nothing", 0, {"a", "b", "d", "e", "f", "g"}, {"10", "20", "30"}, 30, true},
        {"steps at or below the version are passed over", 30, {"g"}, {}, 30, true},
        {"above the unguarded error", 40, {"i"}, {"50"}, 50, false},
        {"above every step", 50, {}, {}, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList run, versions;
        int atomic = 0;
        // Starts at the version the case begins with, so that a failure in the very first step
        // reports that version: from 30, step 40 fails and 30 remains.
        int recorded = c.From;
        const TSchemaActions actions{
            [&](const char* Name) {
                // Raises before the name is noted, so "fail" does not appear in the expected runs.
                if (std::string(Name) == "fail") throw EDatabaseError(QStringLiteral("no such table"));
                run << QString::fromLatin1(Name);
            },
            [&](int Version) {
                versions << QString::number(Version);
                recorded = Version;
            },
            [&](const std::function<void()>& Body) {
                // Only counts and calls through; nothing is rolled back. That is why "g" stays in
                // the list although its step did not finish.
                ++atomic;
                Body();
            },
        };
        int reached = -1;
        try {
            reached = RunSchemaSteps(steps, c.From, actions);
            EXPECT_FALSE(c.Raises);
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(c.Raises);
            EXPECT_EQ(e.Message(), QStringLiteral("no such table"));
            reached = recorded;  // the version of the last finished step stays recorded
        }
        EXPECT_EQ(run, c.Run);
        EXPECT_EQ(versions, c.Versions);
        EXPECT_EQ(reached, c.Reached);
        // One atomic block for each finished step and one for the step that raised: from nothing
        // that is 3 + 1 = 4, above every step it is 0. Steps that are passed over open none.
        EXPECT_EQ(atomic, int(c.Versions.size()) + (c.Raises ? 1 : 0));
    }
}

// Fixture with one user and two labels in the database, and a module plus a second, raw connection
// to the same catalogue. Rows are checked over the raw connection, which sees only what the module
// has committed.
class CatalogUsersTest : public CatalogDbTest {
protected:
    void SetUp() override
    {
        CatalogDbTest::SetUp();
        FModule = Module();
        ASSERT_TRUE(FModule->Connected());
        FDb = std::make_unique<RawDb>(DefaultCatalogFileName());
        // The labels differ on purpose: L1 has a value, the quick flag and a creation moment, L2
        // has no creation moment, which the listing test needs for its fallback.
        Raw().Exec(QStringLiteral("INSERT INTO kvUser (GUID, kvUserName) VALUES ('{U1}', 'ann');"
                                  "INSERT INTO kvProp (GUID, PropName, PropValue, Quick, kvCreated) "
                                  "VALUES ('{L1}', 'Beach', 'x', 1, 40000.5), ('{L2}', 'Dunes', 'A', 0, NULL);"));
        FUser.reset(NewObject<TkvUser>(nullptr));
        FUser->SetGUID(QStringLiteral("{U1}"));
        // {L9} has an object but no row, for the case of sharing a label the database does not
        // know.
        for (const char* guid : {"{L1}", "{L2}", "{L9}"}) {
            FLabels.emplace_back(NewObject<TCatalogItemProp>(nullptr));
            FLabels.back()->SetGUID(QString::fromLatin1(guid));
        }
    }
    // Statements, connections and objects go before the base class clears up the catalogue they
    // work on. The resets also cope with a SetUp that stopped at its assertion and left some
    // pointers empty.
    void TearDown() override
    {
        FLabels.clear();
        FUser.reset();
        FDb.reset();
        FModule.reset();
        CatalogDbTest::TearDown();
    }
    RawDb& Raw() { return *FDb; }
    QStringList Shares() { return Raw().Rows(QStringLiteral("SELECT GUID, UserGUID, ExpirationDate FROM kvUserProp ORDER BY GUID")); }

    TOwnedPtr<TKVDM> FModule;
    std::unique_ptr<RawDb> FDb;
    TOwnedPtr<TkvUser> FUser;
    std::vector<TOwnedPtr<TCatalogItemProp>> FLabels;
};

TEST_F(CatalogUsersTest, ASharePerLabelAndUserWhoseDateChangesUnlessMinusOne)
{
    TCatalogItemProp* beach = FLabels[0].get();
    // With -1 a new share gets no expiration date, and an existing share keeps the one it has, as
    // the third call shows. The call succeeds in both cases.
    EXPECT_TRUE(FModule->AddPropToUser(FUser.get(), beach, -1));
    EXPECT_EQ(Shares(), QStringList{QStringLiteral("{L1}|{U1}|<null>")});
    EXPECT_TRUE(FModule->AddPropToUser(FUser.get(), beach, 45000.25));
    EXPECT_EQ(Shares(), QStringList{QStringLiteral("{L1}|{U1}|45000.25")});
    EXPECT_TRUE(FModule->AddPropToUser(FUser.get(), beach, -1));
    EXPECT_EQ(Shares(), QStringList{QStringLiteral("{L1}|{U1}|45000.25")});
    // Zero is a date like others and is stored as 0; only -1 stands for "no date given".
    EXPECT_TRUE(FModule->AddPropToUser(FUser.get(), FLabels[1].get(), 0));
    EXPECT_EQ(Shares(), (QStringList{QStringLiteral("{L1}|{U1}|45000.25"), QStringLiteral("{L2}|{U1}|0")}));
    // A label without a row is not shared; nor is no label.
    EXPECT_FALSE(FModule->AddPropToUser(FUser.get(), FLabels[2].get(), -1));
    EXPECT_FALSE(FModule->AddPropToUser(FUser.get(), nullptr, -1));
    EXPECT_EQ(Shares().size(), 2);

    // Only the pair of this user and this label is removed; the share of L2 stays.
    FModule->RemovePropFromUser(FUser.get(), beach);
    EXPECT_EQ(Shares(), QStringList{QStringLiteral("{L2}|{U1}|0")});
    // Deleting the label takes its shares along.
    Raw().Exec(QStringLiteral("PRAGMA foreign_keys = ON; DELETE FROM kvProp WHERE GUID = '{l2}'"));
    // SQLite enforces foreign keys per connection, so the raw one has to switch them on before the
    // delete can cascade. The GUID was given in lower case and still matched, as the GUID column
    // ignores letter case.
    EXPECT_TRUE(Shares().isEmpty());
}

TEST_F(CatalogUsersTest, SharedLabelsAreListedOnceEachWholeOrByGUID)
{
    ASSERT_TRUE(FModule->AddPropToUser(FUser.get(), FLabels[0].get(), -1));
    ASSERT_TRUE(FModule->AddPropToUser(FUser.get(), FLabels[1].get(), -1));
    TOwnedPtr<TCatalogItemProps> props(NewObject<TCatalogItemProps>(QStringLiteral("Shared")));
    // The list already holds L2 before the call, with nothing but its GUID. The call must add only
    // L1 and must not fill in or repeat the entry that is there.
    props->Add()->SetGUID(QStringLiteral("{L2}"));
    FModule->EnumPropsForUser(FUser.get(), props.get(), false);
    ASSERT_EQ(props->Count(), 2);
    EXPECT_EQ(props->Items(0)->GUID(), QStringLiteral("{L2}"));
    EXPECT_TRUE(props->Items(0)->PropName.isEmpty());  // already there: left as it was
    TCatalogItemProp* beach = props->Items(1);
    EXPECT_EQ(beach->GUID(), QStringLiteral("{L1}"));
    EXPECT_EQ(beach->PropName, QStringLiteral("Beach"));
    EXPECT_EQ(beach->PropValue, QStringLiteral("x"));
    EXPECT_TRUE(beach->Quick);
    EXPECT_EQ(beach->Created, 40000.5);
    // A second call with the same list finds both GUIDs present and adds nothing.
    FModule->EnumPropsForUser(FUser.get(), props.get(), false);
    EXPECT_EQ(props->Count(), 2);

    TOwnedPtr<TCatalogItemProps> guids(NewObject<TCatalogItemProps>(QStringLiteral("Shared")));
    // Taken before the labels are read, as the lower limit for the creation moment that L2 gets in
    // place of its NULL.
    const TDateTime before = Now();
    // With true only the GUIDs are filled in; the name of L1 stays empty although its row has one.
    FModule->EnumPropsForUser(FUser.get(), guids.get(), true);
    ASSERT_EQ(guids->Count(), 2);
    EXPECT_EQ(guids->Items(0)->GUID(), QStringLiteral("{L1}"));
    EXPECT_TRUE(guids->Items(0)->PropName.isEmpty());
    // A label row without a creation moment reads as made now.
    TOwnedPtr<TCatalogItemProps> whole(NewObject<TCatalogItemProps>(QStringLiteral("Shared")));
    FModule->EnumPropsForUser(FUser.get(), whole.get(), false);
    EXPECT_FALSE(whole->Items(1)->Quick);
    // The moment has to lie between the two clock readings, which allows for the time the test
    // itself takes.
    EXPECT_GE(whole->Items(1)->Created, before);
    EXPECT_LE(whole->Items(1)->Created, Now());
}

// Reads three users through the module and checks the rights that follow from their levels, then
// what became of their stored passwords. Reading a user is not free of side effects: an old form
// of password is replaced in the row as well.
TEST_F(CatalogUsersTest, AUserRowGivesLevelsAndTheAdministratorEveryRight)
{
    // The digest without salt stands for an old stored password that cannot be turned into a
    // salted hash, since the clear text is not known.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash("secret", QCryptographicHash::Md5).toHex());
    Raw().Exec(QStringLiteral("DELETE FROM kvUser; INSERT INTO kvUser (GUID, kvUserName, kvPassword, FullUserName, "
                              "CatalogOwner, UserOwner, ImageOwner) VALUES "
                              "('{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}', 'Admin', NULL, 'Boss', 0, 0, 0),"
                              "('{U2}', 'bob', 'plain words', 'Bob', 250, 100, NULL),"
                              "('{U3}', 'cy', '%1', 'Cy', 400, 300, 99)").arg(md5));
    struct TExpected {
        const char* GUID;
        const char* Name;
        const char* FullName;
        bool CatalogWrite, CatalogDelete, UserRead, ImageRead, ImageOwner;
    };
    // The levels lie around the limits: 100 allows reading users while 99 does not allow reading
    // images, and a missing level gives no right. 250 allows writing to the catalogue but not
    // deleting, 400 allows both. The administrator has 0 in each column and still gets each right
    // listed.
    const TExpected expected[] = {
        {"{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}", "Admin", "Boss", true, true, true, true, true},
        {"{U2}", "bob", "Bob", true, false, true, false, false},
        {"{U3}", "cy", "Cy", true, true, true, false, false},
    };
    Statement& rows = FModule->Db().Named("dsAllUsers");
    std::vector<TOwnedPtr<TkvUser>> users;
    while (rows.Step()) {
        users.emplace_back(NewObject<TkvUser>(nullptr));
        FModule->ReadUserFromRow(users.back().get(), rows);
    }
    rows.Reset();
    // An assertion, because the loop below uses the same index for both arrays. The rows are
    // expected in the order of the table above.
    ASSERT_EQ(users.size(), std::size(expected));
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        TkvUser* user = users[i].get();
        TUserAuthorization* rights = user->Authorization();
        EXPECT_EQ(user->GUID(), QString::fromLatin1(expected[i].GUID));
        EXPECT_EQ(user->UserName, QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(user->FullUserName, QString::fromLatin1(expected[i].FullName));
        EXPECT_EQ(rights->Catalog()->Write(), expected[i].CatalogWrite);
        EXPECT_EQ(rights->Catalog()->Delete(), expected[i].CatalogDelete);
        EXPECT_EQ(rights->User()->Read(), expected[i].UserRead);
        EXPECT_EQ(rights->Image()->Read(), expected[i].ImageRead);
        EXPECT_EQ(rights->Image()->Owner(), expected[i].ImageOwner);
    }
    // Clear text becomes its salted hash, in the object and in the row; the MD5 digest is dropped.
    EXPECT_TRUE(IsPasswordHash(users[1]->UserPassword()));
    // The salted hash was made from the old text, so the user can go on using the same password.
    EXPECT_TRUE(users[1]->CheckPassword(QStringLiteral("plain words")));
    EXPECT_EQ(Raw().Value(QStringLiteral("SELECT kvPassword FROM kvUser WHERE GUID = '{U2}'")), users[1]->UserPassword());
    // The third user is left without a password in the object, and the row holds NULL instead of
    // the digest.
    EXPECT_TRUE(users[2]->UserPassword().isEmpty());
    EXPECT_EQ(Raw().Value(QStringLiteral("SELECT kvPassword FROM kvUser WHERE GUID = '{U3}'")), QStringLiteral("<null>"));
    // Searches the whole table, so neither the clear text nor the digest may remain in a row. The
    // percent signs around "plain" survive the call of arg, which replaces only a percent sign
    // followed by a digit.
    EXPECT_EQ(Raw().Value(QStringLiteral("SELECT count(*) FROM kvUser WHERE kvPassword LIKE '%plain%' OR kvPassword = '%1'")
                              .arg(md5)),
              QStringLiteral("0"));
}

TEST_F(CatalogUsersTest, TransactionsNestThroughSavepointsAndErrorsBecomeDatabaseErrors)
{
    Database& db = FModule->Db();
    // Uses the same named statement each time, so the later calls also prove that it is usable
    // after a rollback and after an error.
    const auto add = [&](const char* GUID) {
        db.Named("PropCategory.Insert").Bind("AGUID", GUID).Bind("AName", "n").Bind("AIsPrivate", 0).Execute();
    };
    // Reads over the other connection, so a category counts only once the outermost transaction
    // has been committed.
    const auto categories = [&] {
        return Raw().Rows(QStringLiteral("SELECT GUID FROM kvPropCategory ORDER BY GUID")).join(QLatin1Char(' '));
    };
    {
        Transaction outer(db);
        add("{C1}");
        {
            // Opened while the outer transaction runs, so it is a savepoint. Leaving the block
            // without Commit takes back C2 and keeps C1.
            Transaction inner(db);
            add("{C2}");
        }  // not committed: only the inner rows go
        {
            Transaction inner(db);
            add("{C3}");
            inner.Commit();
        }
        // Both inner transactions have ended, one rolled back and one committed, and each gave
        // back its level; only the outer one is open.
        EXPECT_EQ(db.TransactionDepth(), 1);
        outer.Commit();
    }
    EXPECT_EQ(db.TransactionDepth(), 0);
    EXPECT_EQ(categories(), QStringLiteral("{C1} {C3}"));
    {
        Transaction outer(db);
        add("{C4}");
        // Declared after the outer one and therefore destroyed first, which nesting requires. Its
        // Commit only hands C5 over to the outer transaction, so C5 is lost with it.
        Transaction inner(db);
        add("{C5}");
        inner.Commit();
    }  // the outer one not committed: everything goes
    EXPECT_EQ(categories(), QStringLiteral("{C1} {C3}"));

    // A broken constraint and a parameter the text does not have are the database's errors; the statement
    // serves again afterwards.
    try {
        // C1 was committed above; the lower-case spelling must count as the same GUID and break
        // the unique constraint.
        add("{c1}");
        ADD_FAILURE() << "a second category with the same GUID (letter case aside) was stored";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE"))) << e.Message().toStdString();
    }
    // The statement exists but has no such parameter, while the next line asks for a statement
    // that does not exist. Both raise instead of being ignored, so a misspelt name cannot go
    // unnoticed.
    EXPECT_THROW(db.Named("dsUser").Bind("ANoSuchName", 1), EDatabaseError);
    EXPECT_THROW(db.Named("No.SuchStatement"), EDatabaseError);
    // The insert that failed above is run again with a new GUID. It works only if the statement
    // was reset after the error.
    add("{C6}");
    EXPECT_EQ(categories(), QStringLiteral("{C1} {C3} {C6}"));
}

}  // namespace
}  // namespace brs::test
