// XMPModel and the tag mapping read by reader threads while one thread rebuilds the mapping and another
// re-initializes the schema (run under ThreadSanitizer too).
#include "XMPSchemaFixture.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace brs::test {
namespace {

// Eight readers check row and param counts under a shared lock and add each mismatch to one atomic
// counter, while two writers run a fixed number of rounds; the counter must end at zero.
class XMPThreads : public XMPUnitTest {};

TEST_F(XMPThreads, ReadersSeeWholeSchemasWhileTheyAreRebuilt)
{
    Start();
    CheckXMPMapping();
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            while (!stop) {
                const std::shared_lock lock(XMPSchemaLock());
                if (XMPModel->Params()->Count() != 13) ++bad;
                macros::TMacroParam* creator = XMPModel->FindIdCommand("dc", "dc:creator", false);
                if (!creator || creator->Tag != 80) ++bad;
                const int rows = XMPMappingModel->Mappings()->Count();
                // Both 0 and 100 are whole states: the writer releases its lock between clearing
                // and refilling, so a reader may find the table empty, but a count such as 40
                // means a half-built mapping was visible.
                if (rows != 0 && rows != 100) ++bad;
                if (rows == 100 && !XMPMappingModel->Mappings()->FindImageField("80")) ++bad;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
            {
                const std::unique_lock lock(XMPSchemaLock());
                XMPMappingModel->Mappings()->Clear();
            }
            CheckXMPMapping();
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i) InitializeXMPModel(false);
    });
    // Writers sit at indices 8 and 9, after the readers. They are joined before stop is set, so
    // the readers keep checking through the last rebuild.
    threads[9].join();
    threads[8].join();
    stop = true;
    for (int t = 0; t < 8; ++t) threads[t].join();
    EXPECT_EQ(bad, 0);
    // Each clear is followed by a refill on the same thread, so the table ends full.
    EXPECT_EQ(XMPMappingModel->Mappings()->Count(), 100);
}

}  // namespace
}  // namespace brs::test
