// Reader-thread data modules against the GUI thread's writes (run it under ThreadSanitizer as well): three
// threads make, use and free modules of an open catalogue, one after another, while the GUI thread's module
// stores items; each reader finds every item stored before it looked.
#include "CatalogRowsSupport.h"

#include "foundation/system/omPublic_Shell.h"

#include <atomic>
#include <thread>

namespace brs::test {
namespace {

using CatalogThreadsTest = CatalogRowsTest;

TEST_F(CatalogThreadsTest, ReaderModulesMadeAndFreedWhileTheGUIThreadStoresItems)
{
    constexpr int Items = 120;
    constexpr int Readers = 3;
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    std::vector<QString> guids(Items);
    for (QString& guid : guids) guid = NewGUID();
    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    std::vector<QStringList> faults(Readers);
    std::vector<std::atomic<int>> modules(Readers);
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&, r] {
            // Each reader makes at least two modules, however slowly it is scheduled.
            for (int k = 0; !done.load() || modules[size_t(r)].load() < 2; ++k) {
                try {
                    TOwnedPtr<TKVDM> module(catalog->NewThreadDataModule());
                    ++modules[size_t(r)];
                    if (!module->Connected()) {
                        faults[size_t(r)] << QStringLiteral("a module did not connect");
                        continue;
                    }
                    const int known = stored.load();
                    if (known == 0) continue;
                    const QString& guid = guids[size_t((k * 7 + r) % known)];
                    TOwnedPtr<TCatalogItem> found(NewObject<TCatalogItem>(nullptr));
                    if (!module->FindItemByGUID(guid, found.get()))
                        faults[size_t(r)] << QStringLiteral("stored item not found: ") + guid;
                    else if (found->GUID() != guid)
                        faults[size_t(r)] << QStringLiteral("found %1 for %2").arg(found->GUID(), guid);
                } catch (const std::exception& x) {
                    faults[size_t(r)] << QString::fromUtf8(x.what());
                }
            }
        });
    for (int i = 0; i < Items; ++i) {
        // Half-way, wait until every reader has a module open, so that stores and reads overlap on a busy
        // machine too.
        if (i == Items / 2)
            for (int r = 0; r < Readers; ++r)
                while (modules[size_t(r)].load() == 0) std::this_thread::yield();
        TCatalogItem* item = NewItem(PutFile(QStringLiteral("f%1.jpg").arg(i)), guids[size_t(i)]);
        Module->StoreItemToDataBase(item, 0);
        stored.store(i + 1);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    for (int r = 0; r < Readers; ++r) {
        EXPECT_EQ(faults[size_t(r)], QStringList()) << "reader " << r;
        EXPECT_GT(modules[size_t(r)].load(), 1) << "reader " << r;
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), Items);
    // The GUI thread's module still works after every reader module closed.
    TOwnedPtr<TCatalogItem> last(NewObject<TCatalogItem>(nullptr));
    EXPECT_TRUE(Module->FindItemByGUID(guids.back(), last.get()));
}

}  // namespace
}  // namespace brs::test
