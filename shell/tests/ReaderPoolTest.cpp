// The reader pool's protocol: the thread count and priority, round-robin queuing, queue edits around the request
// in work, cancel and clear with late results dropped, two-pass and hot reading, waiting, setters, destruction.
#include "ShellTestSupport.h"
#include "testing/ThreadNice.h"

#include <QTimer>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace brs::test {
namespace {

using ReaderPoolTest = ShellTest;

TEST_F(ReaderPoolTest, CountIsClampedToOneToSixteen)
{
    const struct {
        int Count;
        int Expected;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {16, 16}, {40, 16}};
    for (const auto& c : cases) {
        TReaderList pool(tpNormal, c.Count, false, nullptr, 120, false, false);
        EXPECT_EQ(pool.Count(), c.Expected) << "count " << c.Count;
        EXPECT_TRUE(pool.AllIdle()) << "count " << c.Count;
    }
}

// A pool made with the idle priority reads at the lowest priority of the normal time-sharing class (nice 19 for
// its readers alone), where a busy machine still gives it turns; a pool of normal priority reads as the thread
// that made it runs. Looked at from outside while the reader is held in its first request.
TEST_F(ReaderPoolTest, IdleReadersRunAtTheLowestNormalPriority)
{
    const int ownNice = NiceOf(gettid());
    ASSERT_NE(ownNice, -100);
    const struct {
        TThreadPriority Priority;
        int Nice;
    } cases[] = {{tpIdle, 19}, {tpNormal, ownNice}};
    for (const auto& c : cases) {
        const QString name = c.Priority == tpIdle ? QStringLiteral("idle") : QStringLiteral("normal");
        SCOPED_TRACE(name.toStdString());
        TGate gate;
        std::atomic<pid_t> reader{0};
        TReaderList pool(c.Priority, 1, true, Recorder(), 120, false, false);
        // Opens the gate before the pool joins its reader, also when an assertion leaves early.
        const std::unique_ptr<TGate, void (*)(TGate*)> opener(&gate, [](TGate* g) { g->Open(); });
        pool.BeforeRead = [&](int, const TReaderItem& Item) {
            reader = gettid();
            gate.Pass(Item.GUID);
        };
        TImageItem* image = NewImage(name + QStringLiteral(".jpg"));
        gate.Hold(image->GUID());
        pool.QueueItem(image, 0, false);
        pool.ResumeReaders();
        ASSERT_TRUE(gate.WaitEntered());
        ASSERT_NE(reader.load(), gettid());
        EXPECT_EQ(sched_getscheduler(reader), SCHED_OTHER);
        EXPECT_EQ(NiceOf(reader), c.Nice);
        gate.Open();
        ASSERT_TRUE(Settle(pool));
        EXPECT_EQ(DeliveredGUIDs(), QStringList({image->GUID()}));
        Delivered.clear();
    }
    // The nice value went to the reader alone, not to the rest of the process.
    EXPECT_EQ(NiceOf(gettid()), ownNice);
}

TEST_F(ReaderPoolTest, RequestsGoRoundRobinAndWaitForResume)
{
    TReaderList pool(tpNormal, 3, true, Recorder(), 120, false, false);
    TImageItem* images[4] = {NewImage("a.jpg"), NewImage("b.jpg"), NewImage("c.jpg"), NewImage("d.jpg")};
    for (TImageItem* image : images) pool.QueueItem(image, 0, false);
    EXPECT_EQ(pool.Reader(0)->QueuedGUIDs(), QStringList({images[0]->GUID(), images[3]->GUID()}));
    EXPECT_EQ(pool.Reader(1)->QueuedGUIDs(), QStringList({images[1]->GUID()}));
    EXPECT_EQ(pool.Reader(2)->QueuedGUIDs(), QStringList({images[2]->GUID()}));
    EXPECT_EQ(pool.QueuedCount(), 4);
    // Queuing does not wake the readers.
    QCoreApplication::processEvents();
    EXPECT_EQ(pool.QueuedCount(), 4);
    EXPECT_TRUE(Delivered.empty());

    pool.ResumeReaders();
    ASSERT_TRUE(Settle(pool));
    QStringList delivered = DeliveredGUIDs();
    delivered.sort();
    QStringList expected;
    for (TImageItem* image : images) expected << image->GUID();
    expected.sort();
    EXPECT_EQ(delivered, expected);
    EXPECT_TRUE(pool.AllIdle());
}

// One reader held in work on the first of four requests.
class HeldReaderTest : public ReaderPoolTest {
protected:
    void Start(bool Hot = true)
    {
        Pool = std::make_unique<TReaderList>(tpNormal, 1, Hot, Recorder(), 120, false, false);
        Pool->BeforeRead = [this](int, const TReaderItem& Item) {
            {
                const std::lock_guard guard(FReadLock);
                Read << Item.GUID;
            }
            Gate.Pass(Item.GUID);
        };
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Images.push_back(NewImage(QLatin1String(name)));
        Gate.Hold(Images[0]->GUID());
        for (TImageItem* image : Images) Pool->QueueItem(image, 0, false);
        Pool->ResumeReaders();
        ASSERT_TRUE(Gate.WaitEntered());
    }
    void TearDown() override
    {
        Gate.Open();
        Pool.reset();
        ReaderPoolTest::TearDown();
    }
    QStringList GUIDs(std::initializer_list<int> Indices) const
    {
        QStringList guids;
        for (int i : Indices) guids << Images[static_cast<size_t>(i)]->GUID();
        return guids;
    }
    QStringList ReadGUIDs()
    {
        const std::lock_guard guard(FReadLock);
        return Read;
    }
    std::unique_ptr<TReaderList> Pool;
    TGate Gate;
    std::vector<TImageItem*> Images;
    QStringList Read;

private:
    std::mutex FReadLock;
};

TEST_F(HeldReaderTest, MoveToFrontAndRemoveKeepTheRequestInWork)
{
    Start();
    TReaderThread* reader = Pool->Reader(0);
    TImageItem* stranger = NewImage("x.jpg");

    EXPECT_TRUE(Pool->MoveToFront(Images[3]));
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0, 3, 1, 2}));
    // Already at index 1: true, nothing moves.
    EXPECT_TRUE(Pool->MoveToFront(Images[3]));
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0, 3, 1, 2}));
    // Only in work, or not queued: false, nothing moves.
    EXPECT_FALSE(Pool->MoveToFront(Images[0]));
    EXPECT_FALSE(Pool->MoveToFront(stranger));
    EXPECT_FALSE(Pool->MoveToFront(nullptr));
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0, 3, 1, 2}));

    Pool->RemoveItem(Images[1]);
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0, 3, 2}));
    Pool->RemoveItem(Images[0]);
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0, 3, 2}));
    Pool->RemoveItem(nullptr);
    EXPECT_EQ(reader->QueuedGUIDs(), GUIDs({0}));
    EXPECT_EQ(Pool->QueuedCount(), 1);

    Gate.Open();
    ASSERT_TRUE(Settle(*Pool));
    EXPECT_EQ(DeliveredGUIDs(), GUIDs({0}));
}

TEST_F(HeldReaderTest, CancelDropsTheWaitingRequestsAndTheResultInWork)
{
    Start();
    Pool->CancelQueues(false);
    EXPECT_EQ(Pool->QueuedCount(), 1);
    TImageItem* late[2] = {NewImage("e.jpg"), NewImage("f.jpg")};
    for (TImageItem* image : late) Pool->QueueItem(image, 0, false);
    Pool->ResumeReaders();
    Gate.Open();
    ASSERT_TRUE(Settle(*Pool));

    // The request in work was finished but not delivered; the four waiting were never read.
    EXPECT_EQ(DeliveredGUIDs(), QStringList({late[0]->GUID(), late[1]->GUID()}));
    EXPECT_EQ(ReadGUIDs(), QStringList({Images[0]->GUID(), late[0]->GUID(), late[1]->GUID()}));
}

TEST_F(HeldReaderTest, SetterAppliesFromTheNextRequest)
{
    Start();
    Pool->SetThumbSize(40);
    EXPECT_EQ(Pool->Settings().ThumbSize, 40);
    Gate.Open();
    ASSERT_TRUE(Settle(*Pool));
    ASSERT_EQ(Delivered.size(), 4u);
    // 64 x 48 pictures: the request in work keeps the size it started with.
    EXPECT_EQ(Delivered[0].Thumb, QSize(64, 48));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(Delivered[i].Thumb, QSize(40, 30)) << i;
}

TEST_F(HeldReaderTest, WaitUntilIdleRunsQueuedGuiWork)
{
    Start();
    bool ran = false;
    // Opened by queued GUI work: WaitUntilIdle returns only when it runs that work. A thread opens the gate
    // after a while in any case, so that a fault fails the expectation instead of hanging.
    QTimer::singleShot(0, [&] {
        ran = true;
        Gate.Open();
    });
    std::promise<void> finished;
    std::thread fallback([this, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) Gate.Open();
    });
    Pool->WaitUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Pool->AllIdle());
    // The stop was served: the waiting requests stay queued, unread, behind the one the stop held back.
    EXPECT_EQ(Pool->QueuedCount(), 4);
    finished.set_value();
    fallback.join();
}

// A stop that comes while a request is read holds its result back and keeps the request first in the queue:
// once the readers continue it is read again and delivered with the rest, unless its image was let go of
// meanwhile, as the owner does with records it frees between stop and resume.
TEST_F(HeldReaderTest, AStopDuringAReadKeepsTheRequestForTheResume)
{
    const struct {
        const char* How;
        bool RemoveInWork;
        std::vector<int> Delivered;
        std::vector<int> Read;
    } cases[] = {
        {"the image kept", false, {0, 1, 2, 3}, {0, 0, 1, 2, 3}},
        {"the image let go of while stopped", true, {1, 2, 3}, {0, 1, 2, 3}},
    };
    const auto guids = [this](const std::vector<int>& Indices) {
        QStringList list;
        for (int i : Indices) list << Images[static_cast<size_t>(i)]->GUID();
        return list;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        Pool.reset();
        Gate.Reset();
        Images.clear();
        Read.clear();
        Delivered.clear();
        Start();
        Pool->StopAll();
        Gate.Open();
        ASSERT_TRUE(RunUntil([&] { return Pool->AllIdle() && !Pool->DeliveriesPending(); }));
        EXPECT_TRUE(Delivered.empty());
        EXPECT_EQ(Pool->Reader(0)->QueuedGUIDs(), GUIDs({0, 1, 2, 3}));
        if (c.RemoveInWork) Pool->RemoveItem(Images[0]);
        Pool->ResumeReaders();
        ASSERT_TRUE(Settle(*Pool));
        EXPECT_EQ(DeliveredGUIDs(), guids(c.Delivered));
        EXPECT_EQ(ReadGUIDs(), guids(c.Read));
    }
}

TEST_F(ReaderPoolTest, WaitUntilIdleReturnsAtOnceWhenIdle)
{
    TReaderList pool(tpNormal, 4, false, Recorder(), 120, false, false);
    pool.WaitUntilIdle();
    EXPECT_TRUE(pool.AllIdle());
    EXPECT_EQ(pool.QueuedCount(), 0);
}

TEST_F(ReaderPoolTest, TwoPassReadingDeliversTwiceUnlessHot)
{
    const struct {
        bool Hot;
        std::vector<int> Passes;
    } cases[] = {{true, {1}}, {false, {1, 0}}};
    for (const auto& c : cases) {
        Delivered.clear();
        TReaderList pool(tpNormal, 2, c.Hot, Recorder(), 120, false, false);
        TImageItem* image = NewImage(c.Hot ? "hot.jpg" : "cold.jpg");
        pool.QueueItem(image, 1, false);
        pool.ResumeReaders();
        ASSERT_TRUE(Settle(pool));
        std::vector<int> passes;
        for (const TDelivered& d : Delivered) {
            passes.push_back(d.Pass);
            EXPECT_EQ(d.GUID, image->GUID());
        }
        EXPECT_EQ(passes, c.Passes) << "hot " << c.Hot;
    }
}

TEST_F(ReaderPoolTest, NothingArrivesAfterClearOrDestruction)
{
    std::vector<TImageItem*> images;
    for (int i = 0; i < 200; ++i) images.push_back(NewImage(QStringLiteral("p%1.jpg").arg(i), 32, 24));
    for (const bool destroy : {false, true}) {
        auto count = std::make_shared<int>(0);
        auto pool = std::make_unique<TReaderList>(
            tpNormal, 4, false, [count](TImageItem*, TCatalogItem*, uint8_t) { ++*count; }, 120, false, false);
        for (TImageItem* image : images) pool->QueueItem(image, 1, false);
        pool->ResumeReaders();
        ASSERT_TRUE(RunUntil([&] { return *count >= 10; }));
        if (destroy) pool.reset();
        else pool->ClearQueues();
        const int seen = *count;
        EXPECT_LT(seen, 400) << "destroy " << destroy;
        if (pool) {
            ASSERT_TRUE(Settle(*pool));
        } else {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(*count, seen) << "destroy " << destroy;
    }
}

// Files a reader meets in a browsed folder that are no good pictures.
QByteArray HugeClaim()
{
    // A small JPEG whose frame header claims 60 000 x 60 000 pixels.
    QByteArray bytes = JpegBytes(16, 16);
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    bytes[sof + 5] = char(0xEA);
    bytes[sof + 6] = char(0x60);
    bytes[sof + 7] = char(0xEA);
    bytes[sof + 8] = char(0x60);
    return bytes;
}

TEST_F(ReaderPoolTest, BadFilesAreDeliveredAndTheReaderGoesOn)
{
    const QByteArray good = JpegBytes(64, 48);
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Write;
    } cases[] = {
        {"missing.jpg", {}, false},
        {"empty.jpg", {}, true},
        {"truncated.jpg", good.left(good.size() / 2), true},
        {"text.jpg", "This is not a picture.\n", true},
        {"huge.jpg", HugeClaim(), true},
    };
    for (const auto& c : cases) {
        Delivered.clear();
        const QString file = Scratch.path() + QLatin1Char('/') + QLatin1String(c.Name);
        if (c.Write) WriteBytes(file, c.Bytes);
        // What the record's reader path answers for the file on its own.
        TOwnedPtr<TImageItem> alone = RecordFor(file);
        const bool made = alone->ReaderDefineImage(QString(), true, 120, 0, 1, false, false);

        TReaderList pool(tpNormal, 1, true, Recorder(), 120, false, false);
        TImageItem* bad = NewRecord(file);
        TImageItem* next = NewImage(QStringLiteral("after-%1").arg(QLatin1String(c.Name)));
        pool.QueueItem(bad, 0, false);
        pool.QueueItem(next, 0, false);
        pool.ResumeReaders();
        ASSERT_TRUE(Settle(pool)) << c.Name;
        // Every file is delivered; one the record's path cannot read carries the red cross of a failed load.
        EXPECT_EQ(DeliveredGUIDs(), QStringList({bad->GUID(), next->GUID()})) << c.Name;
        if (!made && !Delivered.empty()) EXPECT_EQ(Delivered[0].Thumb, QSize(120, 120)) << c.Name;
        if (c.Write) {
            EXPECT_EQ(ReadBytes(file), c.Bytes) << c.Name << ": the file is left as it was";
        }
    }
}

}  // namespace
}  // namespace brs::test
