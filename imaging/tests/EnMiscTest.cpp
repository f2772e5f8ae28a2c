/*
 * Checks helper functions against fixed expected values: progress percentages, number and date
 * conversion, paths, the hourglass counter, temporary names, started programs and pixel memory.
 * The progress tests send events through a TProgressLog or a throwing handler and compare what
 * arrived. Some tests touch state of the whole process, namely the hourglass hook and count, the
 * TMPDIR variable and the kept pixel blocks. They bring it to a known state first or put it back
 * at the end, so that the tests do not depend on their order.
 */
#include "imaging/core/EnMisc.h"
#include "imaging/core/EnPixelMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <cmath>
#include <vector>

using namespace brs;

namespace {

// Records each raised event in two lists that grow together, so the same index belongs to the same
// event. The handler made by Event() captures this, so the log has to stay alive and in place as
// long as the event may be raised.
struct TProgressLog {
    std::vector<int> Percents;
    std::vector<TPersistent*> Senders;
    TVavuvuroProgressEvent Event()
    {
        return TVavuvuroProgressEvent::FromFunction(
            [this](TPersistent* s, uint8_t p) {
                Senders.push_back(s);
                Percents.push_back(p);
            },
            this);
    }
};

}  // namespace

TEST(ReportPercentProgress, RaisesOnlyWhenThePercentageChanges)
{
    TProgressLog log;
    const auto event = log.Event();
    // Position 5 in 0..10 gives 50. The last argument is the percentage reported before; 255 lies
    // outside 0..100 and so forces an event, while the second call passes 50 and stays silent,
    // though it still returns 50.
    EXPECT_EQ(ReportPercentProgress(nullptr, 5, 0, event, 10, 255), 50);
    EXPECT_EQ(ReportPercentProgress(nullptr, 5, 0, event, 10, 50), 50);
    EXPECT_EQ(log.Percents, std::vector<int>({50}));
}

TEST(ReportPercentProgress, BoundsAndEmptyRanges)
{
    struct {
        int64_t Position, Low, High;
        int Expected;
    } cases[] = {
        {3, 7, 7, 0},      // empty range
        {3, 7, 2, 0},      // reversed range
        {20, 0, 10, 100},  // beyond High
        {-5, 0, 10, 0},    // below Low
        {1, 0, 3, 33},     // truncated
        {3000000000LL, 0, 4000000000LL, 75},  // no 32-bit overflow
    };
    for (const auto& c : cases) {
        // A fresh log and a previous value of 255 make even a result of 0 raise exactly one event,
        // which the comparison below relies on.
        TProgressLog log;
        EXPECT_EQ(ReportPercentProgress(nullptr, c.Position, c.Low, log.Event(), c.High, 255), c.Expected)
            << c.Position << " in " << c.Low << ".." << c.High;
        EXPECT_EQ(log.Percents, std::vector<int>({c.Expected}));
    }
}

TEST(ReportPercentProgress, WithoutEventReturnsZero)
{
    // Position 10 of 0..10 would be 100 with a handler; with an empty event nothing is computed
    // and the result is 0.
    EXPECT_EQ(ReportPercentProgress(nullptr, 10, 0, TVavuvuroProgressEvent(), 10, 255), 0);
}

TEST(ReportPercentProgress, ConventionStartRowsDone)
{
    TProgressLog log;
    TPersistent sender;
    TProgressReporter progress(&sender, log.Event());
    progress.Start();
    const int height = 1000;
    // Row y of 1000 counts as y * 100 / 999, so row 0 gives the 0 that Start() already raised and
    // row 999 gives the 100 before Done() is called. Neither is raised twice, which is why the log
    // ends up with 101 entries.
    for (int y = 0; y < height; ++y) progress.Row(y, height);
    progress.Done();
    ASSERT_FALSE(log.Percents.empty());
    EXPECT_EQ(log.Percents.front(), 0);
    EXPECT_EQ(log.Percents.back(), 100);
    EXPECT_EQ(log.Percents.size(), 101u);  // each whole percentage once
    for (size_t i = 1; i < log.Percents.size(); ++i) EXPECT_GT(log.Percents[i], log.Percents[i - 1]);
    for (TPersistent* s : log.Senders) EXPECT_EQ(s, &sender);
}

TEST(ReportPercentProgress, HandlerExceptionReachesTheCaller)
{
    const auto cancel = TVavuvuroProgressEvent::FromFunction(
        [](TPersistent*, uint8_t p) {
            if (p >= 50) throw EAbort(QStringLiteral("cancelled"));
        },
        nullptr);
    TProgressReporter progress(nullptr, cancel);
    int rows = 0;
    // The row counter is raised in the loop's step, which the exception skips, so it holds only
    // rows that were accepted.
    EXPECT_THROW(
        {
            for (int y = 0; y < 10; ++y, ++rows) progress.Row(y, 10);
        },
        EAbort);
    EXPECT_EQ(rows, 5);  // rows 0-4 report up to 44 %, row 5 reports 55 % and is refused
}

TEST(EnMiscNumbers, IntegerHelpers)
{
    EXPECT_EQ(IncWrap(9, 0, 9), 0);
    EXPECT_EQ(IncWrap(3, 0, 9), 4);
    EXPECT_EQ(DecWrap(0, 0, 9), 9);
    EXPECT_EQ(DecWrap(5, 0, 9), 4);
    EXPECT_EQ(BoundInteger(-4, 0, 10), 0);
    EXPECT_EQ(BoundInteger(14, 0, 10), 10);
    // The remainder of -3 by 2 is -1 in C++, so a test for a remainder of 1 would miss negative
    // odd numbers.
    EXPECT_TRUE(IsOdd(-3));
    EXPECT_FALSE(IsOdd(-4));
    EXPECT_TRUE(AreFlagsSet(0b1011, 0b0011));
    // Every asked flag must be set: 1001 has the lowest bit of 0011 but lacks the second.
    EXPECT_FALSE(AreFlagsSet(0b1001, 0b0011));
    int a = 1, b = 2;
    SwapIntegers(a, b);
    EXPECT_EQ(a * 10 + b, 21);
    // A QRect built from two corner points includes both, so 0..9 is 10 wide and 3..4 is 2 high.
    EXPECT_EQ(RectWidth(QRect(QPoint(0, 0), QPoint(9, 9))), 10);
    EXPECT_EQ(RectHeight(QRect(QPoint(2, 3), QPoint(9, 4))), 2);
}

TEST(EnMiscNumbers, FloatHelpers)
{
    // The negative fractions matter most: a plain cast cuts -1.5 to -1, which is right for the
    // ceiling but not for the floor of -2.
    struct {
        double X;
        int Ceil, Floor;
    } cases[] = {{-1.5, -1, -2}, {2.0, 2, 2}, {2.25, 3, 2}, {-3.0, -3, -3}, {0.5, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Ceiling(c.X), c.Ceil) << c.X;
        EXPECT_EQ(Floor(c.X), c.Floor) << c.X;
    }
    EXPECT_EQ(SafeTrunc(-7.9), -7);
    EXPECT_THROW(SafeTrunc(std::nan("")), Exception);
    EXPECT_THROW(SafeTrunc(1e300), Exception);
    EXPECT_THROW(Ceiling(1e12), Exception);  // beyond the 32-bit result
    EXPECT_DOUBLE_EQ(MaxFloat(1.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(BoundFloat(5.5, 0, 2.5), 2.5);
    EXPECT_DOUBLE_EQ(RoundFloat(1.23456, 2), 1.23);
    // Scaled by ten this is -72.6, which rounds to -73 and so moves away from zero.
    EXPECT_DOUBLE_EQ(RoundFloat(-7.26, 1), -7.3);
    EXPECT_NEAR(Power(2, 10), 1024, 1e-9);
    EXPECT_NEAR(Power(9, 0.5), 3, 1e-12);
    // A base of zero is refused even where the exponent is positive.
    EXPECT_THROW(Power(0, 2), Exception);
    EXPECT_DOUBLE_EQ(PixelsToInches(150, 100), 2.0);  // 1.5 to even
    // The result is in whole inches. 2.5 goes down to 2 just as 1.5 above goes up to 2; rounding
    // halves upwards would give 3 here.
    EXPECT_DOUBLE_EQ(PixelsToInches(250, 100), 2.0);
    EXPECT_THROW(PixelsToInches(1, 0), Exception);
    EXPECT_EQ(InchesToPixels(2.5, 1), 2);
    EXPECT_EQ(InchesToPixels(1.5, 100), 150);
    EXPECT_NEAR(CmToInches(InchesToCm(3.0)), 3.0, 1e-12);
    EXPECT_EQ(CInchesPerMeter * CMetersPerInch, 1.0);
}

TEST(EnMiscPaths, AddBackSlashToPath)
{
    // An empty path turns into the root, so a caller that means the current folder must not pass
    // an empty string.
    EXPECT_EQ(AddBackSlashToPath(QString()), QStringLiteral("/"));
    EXPECT_EQ(AddBackSlashToPath(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(AddBackSlashToPath(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
}

TEST(EnMiscDates, DelphiFormats)
{
    // Day, month, minute and second have one digit each, so forms with and without a leading zero
    // give different text.
    const TDateTime when = EncodeDate(2009, 3, 7) + EncodeTime(13, 5, 9, 45);
    // The code mm stands for the month, but for minutes after an hour: 03 in yyyy-mm-dd and 05 in
    // h:mm. An am/pm mark turns hour 13 into 1, and quoted text is copied without being read as a
    // format.
    struct {
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"dd/mm/yyyy", "07/03/2009"}, {"d/m/yy", "7/3/09"},        {"mmm d, yyyy", "Mar 7, 2009"},
        {"dddd", "Saturday"},         {"ddd dd mmmm", "Sat 07 March"}, {"yyyy-mm-dd", "2009-03-07"},
        {"hh:nn:ss", "13:05:09"},     {"h:mm am/pm", "1:05 pm"},   {"hh:mm:ss.zzz", "13:05:09.045"},
        {"'at' hh", "at 13"},         {"\"mm\" mm", "mm 03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateToDateStr(QString::fromLatin1(c.Format), when), QString::fromLatin1(c.Expected)) << c.Format;
    // Hour 0 is written as 12 on the twelve-hour clock.
    EXPECT_EQ(TimeToTimeStr(QStringLiteral("h:nn a/p"), EncodeTime(0, 7, 0, 0)), QStringLiteral("12:07 a"));
}

namespace {
// The hook is a plain function and cannot capture anything, so its record lives at file level and
// each test has to clear it first.
std::vector<bool> hookCalls;
void RecordHook(bool Busy) { hookCalls.push_back(Busy); }
}  // namespace

TEST(EnMiscHourglass, CountsNestedCallsAndCallsTheHookOnTheMainThreadOnly)
{
    hookCalls.clear();
    SetHourglassHook(&RecordHook);
    const int before = HourglassCount();
    ASSERT_EQ(before, 0);
    BeginHourglass();
    BeginHourglass();
    EXPECT_EQ(HourglassCount(), 2);
    EndHourglass();
    EndHourglass();
    EXPECT_EQ(HourglassCount(), 0);
    // Only the steps from 0 to 1 and from 1 back to 0 reach the hook; the inner pair just changes
    // the count.
    EXPECT_EQ(hookCalls, (std::vector<bool>{true, false}));
    std::thread([] {
        BeginHourglass();
        EndHourglass();
    }).join();
    EXPECT_EQ(hookCalls.size(), 2u);  // another thread only counts
    SetHourglassHook(nullptr);
}

// A scope inside another shows the cursor once, and an exception leaving both still ends it.
TEST(EnMiscHourglass, AScopeEndsTheHourglassAlsoWhenLeftByAnException)
{
    hookCalls.clear();
    SetHourglassHook(&RecordHook);
    // Unwinding destroys inner and then outer before the exception is caught, so the count runs 2,
    // 1, 0 and the hook hears of the end once.
    EXPECT_THROW(
        {
            const THourglassScope outer;
            const THourglassScope inner;
            EXPECT_EQ(HourglassCount(), 2);
            throw Exception(QStringLiteral("failed"));
        },
        Exception);
    EXPECT_EQ(HourglassCount(), 0);
    EXPECT_EQ(hookCalls, (std::vector<bool>{true, false}));
    SetHourglassHook(nullptr);
}

TEST(EnMiscTempFiles, FirstFreeNameInAPrivateFolder)
{
    const QString first = GetTempFileName(QStringLiteral("En"), QStringLiteral("jpg"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/En0.jpg"))) << first.toStdString();
    const QFileInfo folder(QFileInfo(first).absolutePath());
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(QDir::tempPath()));
    // Group and others may neither read nor write the folder, so the intersection with those
    // rights must be empty.
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_FALSE(QFile::exists(first));  // not created

    // Creating the file is what occupies the name En0.jpg and moves the next call on to En1.jpg.
    // The extension given there has a leading dot, which must not be doubled.
    QFile taken(first);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_TRUE(GetTempFileName(QStringLiteral("En"), QStringLiteral(".jpg")).endsWith(QStringLiteral("/En1.jpg")));
    taken.remove();

    // Separators cannot lead the name out of the folder.
    const QString odd = GetTempFileName(QStringLiteral("../../x"), QStringLiteral("/etc/passwd"));
    EXPECT_EQ(QFileInfo(odd).absolutePath(), folder.absoluteFilePath());

    // A temporary folder set while the program runs is the one the next names lie in.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    {
        QTemporaryDir other;
        ASSERT_TRUE(other.isValid());
        // QDir::tempPath() reads TMPDIR on Unix, so the change takes effect without a restart. It
        // is put back before the block ends, because QTemporaryDir then deletes its folder.
        qputenv("TMPDIR", QFile::encodeName(other.path()));
        const QString moved = GetTempFileName(QStringLiteral("En"), QStringLiteral("jpg"));
        EXPECT_TRUE(moved.startsWith(other.path() + QLatin1Char('/'))) << moved.toStdString();
        // The folder already exists when the name is returned, although the file does not.
        EXPECT_TRUE(QFileInfo(QFileInfo(moved).absolutePath()).isDir());
        qputenv("TMPDIR", oldTemp);
    }
    EXPECT_TRUE(GetTempFileName(QStringLiteral("En"), QStringLiteral("jpg")).startsWith(QDir::tempPath()));
}

TEST(EnMiscProcesses, ExecWait)
{
    int code = -1;
    // The quoted part must arrive as one argument; split into two words, the shell would run a
    // bare exit and return 0. An exit code other than 0 still counts as a successful run.
    EXPECT_TRUE(ExecWait(QStringLiteral("sh -c \"exit 3\""), false, code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(ExecWait(QStringLiteral("true"), true, code));
    EXPECT_EQ(code, 0);
    // A value no earlier call produced shows that a failed start leaves the code untouched.
    code = 77;
    EXPECT_FALSE(ExecWait(QStringLiteral("/nonexistent/program --flag"), false, code));
    EXPECT_FALSE(ExecWait(QString(), false, code));
    EXPECT_EQ(code, 77);
    // No shell: "true;" is taken as the program's name, and there is none.
    EXPECT_FALSE(ExecWait(QStringLiteral("true; exit 5"), false, code));
}

// Pixel memory: small blocks from the heap and large mapped ones, both zeroed when asked even when a
// freed block of the same size is handed out again, and both writable over their whole length.
TEST(EnMiscPixelMemory, ZeroedWhenAskedAlsoWhenABlockIsReused)
{
    for (const size_t size : {size_t(100), size_t(3) << 20, (size_t(5) << 20) + 7, size_t(40) << 20}) {
        for (int round = 0; round < 3; ++round) {
            TPixelMemory dirty(AllocatePixelMemory(size, false));
            ASSERT_NE(dirty, nullptr);
            // Fills the block with a non-zero pattern before freeing it, so that a reused block
            // which was not cleared is noticed.
            std::memset(dirty.get(), 0xA5, size);
            dirty.reset();
            TPixelMemory clean(AllocatePixelMemory(size, true));
            ASSERT_NE(clean, nullptr);
            // The step is just under 4096, so each 4 KiB page is probed at least once, at a
            // shifting offset. The last byte is checked on its own because the steps may miss it.
            for (size_t i = 0; i < size; i += 4093)
                ASSERT_EQ(clean[i], 0) << size << " at " << i;
            ASSERT_EQ(clean[size - 1], 0) << size;
            clean[size - 1] = 1;
        }
    }
    // Adding more than 10 bytes to this size would wrap around to a tiny one; the request must
    // yield null instead.
    EXPECT_EQ(AllocatePixelMemory(SIZE_MAX - 10), nullptr);
}

// A kept full-size block is not cut for a small picture: a batch that alternates a full-size picture and a
// small result reuses the one block for every full-size picture, and the small one gets a block of its own.
// A block at most twice as long as asked is still taken.
TEST(EnMiscPixelMemory, AKeptLargeBlockIsNotCutForASmallPicture)
{
    ReleaseKeptPixelMemory();
    ASSERT_EQ(PixelMemoryKept(), size_t(0));
    const size_t large = size_t(36) << 20, small = size_t(3) << 20;
    TPixelMemory first(AllocatePixelMemory(large, false));
    ASSERT_NE(first, nullptr);
    // Used only for comparing addresses once the block is freed, never for access.
    uint8_t* const block = first.get();
    std::memset(block, 1, large);
    first.reset();
    const size_t kept = PixelMemoryKept();
    EXPECT_GE(kept, large);

    TPixelMemory result(AllocatePixelMemory(small, false));
    ASSERT_NE(result, nullptr);
    // The small block must lie wholly before or wholly behind the large one.
    EXPECT_TRUE(result.get() + small <= block || result.get() >= block + large) << "the large block was cut";
    EXPECT_EQ(PixelMemoryKept(), kept);
    TPixelMemory second(AllocatePixelMemory(large, false));
    EXPECT_EQ(second.get(), block);
    EXPECT_EQ(PixelMemoryKept(), size_t(0));
    second.reset();
    result.reset();

    // Within twice the length the kept block serves (its tail kept apart).
    TPixelMemory half(AllocatePixelMemory(large / 2 + 4096, false));
    // Twice the asked 18 MiB + 4096 bytes is 8 KiB more than 36 MiB, so the kept block is just
    // short enough to be used.
    EXPECT_EQ(half.get(), block);
    half.reset();
    ReleaseKeptPixelMemory();
    EXPECT_EQ(PixelMemoryKept(), size_t(0));
}

// Blocks freed on several threads while others are taken stay whole: each thread's pattern survives.
TEST(EnMiscPixelMemory, BlocksFreedAndTakenOnSeveralThreadsStayApart)
{
    std::vector<std::thread> threads;
    std::atomic<int> faults{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 20; ++round) {
                // Sizes run from 2 to 6 MiB plus 100 bytes and change each round; threads 0 and 5
                // always ask for the same size and so compete for the same blocks.
                const size_t size = (size_t(2 + (t + round) % 5) << 20) + 100;
                TPixelMemory block(AllocatePixelMemory(size, false));
                if (!block) {
                    ++faults;
                    return;
                }
                // Each thread writes its own value from 1 to 6. As none is 0, memory cleared by
                // someone else would show up too, and the yield gives other threads time to
                // interfere before the check.
                std::memset(block.get(), t + 1, size);
                std::this_thread::yield();
                for (size_t i = 0; i < size; i += 65521)
                    if (block[i] != t + 1)
                        ++faults;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(faults.load(), 0);
}
