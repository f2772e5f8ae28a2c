// Calls posted to the main thread from workers: they run there, in the order each thread posted them, and
// see what the worker wrote before posting.
#include "foundation/base/Handoff.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace brs;

TEST(PostToMainThread, CallsFromWorkersRunOnTheMainThreadInTheirOrderWithTheWorkersData)
{
    constexpr int CWorkers = 3, CCalls = 50;
    QThread* const main = QCoreApplication::instance()->thread();
    std::vector<std::vector<int>> seen(CWorkers);
    int elsewhere = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < CWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < CCalls; ++i) {
                // Written by the worker only, read by the call on the main thread.
                auto payload = std::make_shared<std::vector<int>>(100, i);
                EXPECT_TRUE(PostToMainThread([&, w, payload] {
                    elsewhere += QThread::currentThread() != main;
                    seen[w].push_back(payload->back());
                }));
            }
        });
    // The calls run while the workers still post (joining first would order everything by itself).
    const QDeadlineTimer deadline(30000);
    auto done = [&] {
        for (const auto& s : seen)
            if (int(s.size()) < CCalls) return false;
        return true;
    };
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto& t : workers)
        t.join();
    ASSERT_TRUE(done());
    EXPECT_EQ(elsewhere, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(int(s.size()), CCalls);
        for (int i = 0; i < CCalls; ++i)
            EXPECT_EQ(s[i], i);
    }
}
