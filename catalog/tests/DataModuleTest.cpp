/*
 * Checks what a data module does around connecting when no catalogue file exists: which time-outs
 * it takes from the settings, that it creates nothing on disk, and that its queries raise an error
 * without spoiling the module. A module connects while it is being made, unless the application is
 * terminating, so most tests inspect it directly after NewObject. The remaining tests cover the
 * process-wide state: the connect lock, the re-entrant lock of the automatic thread and the
 * current user. Tests that change such state must restore it or let go of it before they end.
 */
#include "CatalogTestSupport.h"

#include "catalog/kvDataModule.h"

#include <atomic>
#include <thread>
#include <vector>

namespace brs::test {
namespace {

using DataModuleTest = CatalogTest;

TEST_F(DataModuleTest, ConnectAppliesTheTimeOutsOfTheSettingsAndCreatesNothing)
{
    // Each value falls back to 30 by itself when it is absent, no number or negative. Text that
    // merely begins with a number does not count: "12x" gives 30, not 12. Zero is accepted as it
    // stands.
    const struct {
        const char* Name;
        Variant Command;       // Empty: not stored
        Variant Connection;
        int ExpectedCommand;
        int ExpectedConnection;
    } cases[] = {
        {"absent", Variant(), Variant(), 30, 30},
        {"command 5, connection absent", Variant(5), Variant(), 5, 30},
        {"both set", Variant(7), Variant(12), 7, 12},
        {"no number", Variant(QStringLiteral("abc")), Variant(QStringLiteral("12x")), 30, 30},
        {"negative", Variant(-4), Variant(0), 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every round ends by storing a command time-out of 9, so the values must be removed
        // before the next case can count as absent.
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"));
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("ConnectionTimeOut"));
        if (!c.Command.IsEmpty()) WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), c.Command);
        if (!c.Connection.IsEmpty())
            WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("ConnectionTimeOut"), c.Connection);
        TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
        EXPECT_EQ(module->CommandTimeout(), c.ExpectedCommand);
        EXPECT_EQ(module->ConnectionTimeout(), c.ExpectedConnection);
        // One connect was made, yet the module is not connected, because there is no catalogue
        // file to open.
        EXPECT_EQ(module->ConnectCount(), 1);
        EXPECT_FALSE(module->Connected());
        EXPECT_TRUE(module->CatalogFileName().isEmpty());
        // The settings are read at every connect.
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 9);
        // Returns true although the file does not exist; the checks after the loop show that the
        // call did not create it.
        EXPECT_TRUE(module->ConnectDatabase(Scratch.path() + QStringLiteral("/other.qvocat")));
        EXPECT_EQ(module->CommandTimeout(), 9);
    }
    // Neither the catalogue file nor its folder came into being, and nothing was remembered.
    EXPECT_FALSE(QFileInfo::exists(DefaultCatalogFileName()));
    EXPECT_FALSE(QFileInfo::exists(Scratch.path() + QStringLiteral("/other.qvocat")));
    EXPECT_FALSE(QFileInfo::exists(CatalogDir));
    EXPECT_TRUE(RememberedCatalogFile().isEmpty());
    EXPECT_TRUE(RememberedConnectionString().isEmpty());
    EXPECT_EQ(DefaultCatalogFileName(), CatalogDir + QStringLiteral("/tamsor.qvocat"));
}

TEST_F(DataModuleTest, AModuleMadeWhileTheApplicationTerminatesDoesNotConnect)
{
    // Had the module connected, this 5 would have replaced the design value of the command
    // time-out.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 5);
    SetApplicationTerminating(true);
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, true));
    // The flag belongs to the whole application. It is reset before the checks, so a failing
    // ASSERT cannot leave it set for later tests.
    SetApplicationTerminating(false);
    EXPECT_EQ(module->ConnectCount(), 0);
    EXPECT_EQ(module->CommandTimeout(), DesignCommandTimeout);
    EXPECT_EQ(module->ConnectionTimeout(), DesignConnectionTimeout);
    EXPECT_TRUE(module->AsyncConnect());
    ASSERT_NE(module->WatchFolders(), nullptr);
}

TEST_F(DataModuleTest, EveryQueryRaisesTheNoCatalogueErrorAndTheModuleStaysUsable)
{
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    const std::vector<std::pair<const char*, std::function<void()>>> queries = {
        {"FindItemCombined", [&] { module->FindItemCombined(item->Key(), item.get(), false, phtNone); }},
        {"StoreItemToDataBase", [&] { module->StoreItemToDataBase(item.get(), 0); }},
        {"ItemHasVersions", [&] { module->ItemHasVersions(item.get()); }},
        {"ItemIsVersion", [&] { module->ItemIsVersion(item.get()); }},
        {"IsItemPropped", [&] { module->IsItemPropped(item.get()); }},
        {"MustCatalog", [&] { module->MustCatalog(QStringLiteral("/a.jpg")); }},
        {"ReadPropsFromDatabase", [&] { module->ReadPropsFromDatabase(nullptr); }},
    };
    // The second round shows that a raised error leaves the module in the same state: each query
    // fails again with the same message.
    for (int round = 0; round < 2; ++round)
        for (const auto& [name, query] : queries) {
            try {
                query();
                ADD_FAILURE() << name << " did not raise";
            } catch (const ECatalogError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("No catalogue is open.")) << name;
            }
        }
    EXPECT_TRUE(module->ConnectDatabase(DefaultCatalogFileName()));
    module->CloseDatabase();
}

TEST_F(DataModuleTest, ModulesMadeOnFourThreadsConnectOneAtATime)
{
    std::atomic<int> started{0};
    std::atomic<int> made{0};
    // Sized beforehand, so each thread writes an element of its own and the vector is not
    // reallocated meanwhile. The counts are read after the threads have been joined.
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    {
        // While the connect lock is held elsewhere no module gets through its creation.
        const std::lock_guard held(ConnectLock());
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                ++started;
                TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, i % 2 == 0));
                counts[i] = module->ConnectCount();
                ++made;
            });
        while (started.load() < 4) std::this_thread::yield();
        // Gives the waiting threads time to slip past the lock if it did not hold them. Too short
        // a wait could miss an error but cannot cause a false one.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        EXPECT_EQ(made.load(), 0);
    }
    // The block above has ended and released the connect lock. Joining while it was still held
    // would wait for ever.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(made.load(), 4);
    EXPECT_EQ(counts, std::vector<int>(4, 1));
}

TEST_F(DataModuleTest, TheAutoThreadLockIsReEnteredOnOneThreadAndHoldsOthersOff)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    catalog->LockAutoThread();
    catalog->LockAutoThread();
    bool other = true;
    // The attempt is made on another thread because the owner would get a re-entrant lock again
    // and prove nothing. After two locks one unlock is not enough, as the second attempt shows.
    std::thread([&] { other = AutoThreadLock().try_lock(); }).join();
    EXPECT_FALSE(other);
    catalog->UnLockAutoThread();
    std::thread([&] { other = AutoThreadLock().try_lock(); }).join();
    EXPECT_FALSE(other);
    catalog->UnLockAutoThread();
    std::thread([&] {
        other = AutoThreadLock().try_lock();
        // The lock must be released by the thread that got it, so this happens before the thread
        // ends.
        if (other) AutoThreadLock().unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST_F(DataModuleTest, TheUnitStartMakesTheCurrentUserOnlyWhenThereIsNone)
{
    TkvUser* before = CurrentUser();
    ASSERT_NE(before, nullptr);
    InitializeDataModule();
    // The same pointer shows that the existing user was kept and not replaced by an equal one. It
    // must not be used after FreeCurrentUser below.
    EXPECT_EQ(CurrentUser(), before);
    FreeCurrentUser();
    InitializeDataModule();
    ASSERT_NE(CurrentUser(), nullptr);
    // A connect leaves the user alone.
    TkvUser* user = CurrentUser();
    user->FullUserName = QStringLiteral("Someone");
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    EXPECT_EQ(CurrentUser(), user);
    EXPECT_EQ(user->FullUserName, QStringLiteral("Someone"));
}

}  // namespace
}  // namespace brs::test
