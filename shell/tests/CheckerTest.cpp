// The thumbnail checker: what a walk reports, its runs between abort checks, sub-collections of folder
// collections, aborts, the renewal rule over the copy, and the GUI thread changing the collection meanwhile.
#include "ShellTestSupport.h"

#include "shell/uChecker.h"

#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_File.h"

namespace brs::test {
namespace {

// Walks an image collection with a TChecker and records what its callbacks deliver: the GUIDs and
// pass numbers reported, the number examined at each run boundary, and how often a walk ended.
// Walk copies the whole collection and blocks until the end, while WalkInSlices lets the event
// loop take the copy piece by piece and so has to keep that loop running. Callbacks can arrive
// while the GUI thread is busy elsewhere, so the records are written under a mutex. Tests read
// them after WaitUntilDone or once Walking turns false, and clear them between walks they want to
// compare.
class CheckerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Root.reset(NewObject<TImageCollection>(nullptr));
        // Tests that install their own OnReport can still lock FReportsLock and use TakeReports,
        // which is why that mutex is protected while the one for Ends and Runs is private. Passes
        // grows in step with Reports, so equal indexes belong to the same report.
        Checker.OnReport = [this](const TCheckedImage& Image, uint8_t Pass) {
            const std::lock_guard guard(FReportsLock);
            Reports << Image.GUID;
            Passes.push_back(Pass);
        };
        Checker.OnEnd = [this](TChecker*) {
            const std::lock_guard guard(FLock);
            ++Ends;
        };
        // Examined is a running total and not the length of the run: 120 images in runs of 50 are
        // recorded as 50, 100 and 120.
        Checker.OnRunChecked = [this](int Examined) {
            const std::lock_guard guard(FLock);
            Runs.push_back(Examined);
        };
    }
    void TearDown() override
    {
        // Waiting comes first so that no callback still writes into the fixture's lists while the
        // test is being taken apart.
        Checker.WaitUntilDone();
        // Otherwise the pass count set by one test would divide the runs of the next.
        DeleteFromRegistry(QString(), QStringLiteral("ReaderPassCount"));
        Root.reset();
        ShellTest::TearDown();
    }
    // Records without thumbnails (each must be renewed), named by prefix and number.
    static QStringList AddImages(TImageCollection* Collection, int Count)
    {
        // The GUIDs are returned in the order of adding, which is the order the tests expect in
        // the reports.
        QStringList guids;
        for (int i = 0; i < Count; ++i) {
            TImageItem* image = Collection->Items()->Add();
            image->FileName = QStringLiteral("/nowhere/%1.jpg").arg(i);
            image->SetGUID(NewGUID());
            guids << image->GUID();
        }
        return guids;
    }
    void Walk(uint8_t Pass = 1)
    {
        Checker.Restart(Root.get(), Pass);
        Checker.WaitUntilDone();
    }
    // A walk over the copy in slices, which the event loop makes.
    void WalkInSlices(uint8_t Pass = 1)
    {
        Checker.RestartInSlices(Root.get(), Pass);
        // A failed ASSERT leaves this helper and not the test that called it, so the caller goes
        // on with whatever was reported by then.
        ASSERT_TRUE(RunUntil([this] { return !Checker.Walking(); }));
    }
    QStringList TakeReports()
    {
        const std::lock_guard guard(FReportsLock);
        // Hands the list over and leaves an empty one behind, so two walks in a row can be
        // compared without clearing in between.
        return std::exchange(Reports, {});
    }
    TOwnedPtr<TImageCollection> Root;
    TChecker Checker;
    QStringList Reports;
    std::vector<int> Passes;
    std::vector<int> Runs;
    int Ends = 0;
    std::mutex FReportsLock;  // Reports

private:
    std::mutex FLock;
};

TEST_F(CheckerTest, EmptyCollectionReportsNothingAndEndsOnce)
{
    Walk();
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_EQ(Ends, 1);
}

TEST_F(CheckerTest, ImagesAreExaminedInRunsOfReaderPassCount)
{
    const QStringList guids = AddImages(Root.get(), 120);
    // With 50 the boundaries are 50 and 100, and the 20 images left close the last run at 120. No
    // setting, a negative one, or one larger than the collection gives a single run. A setting of
    // exactly 120 also gives one run, without an empty one after it.
    const struct {
        int PassCount;  // 0: no setting
        std::vector<int> Runs;
    } cases[] = {{50, {50, 100, 120}}, {0, {120}}, {-1, {120}}, {120, {120}}, {200, {120}}};
    for (const auto& c : cases) {
        Reports.clear();
        Runs.clear();
        if (c.PassCount != 0) WriteToRegistry(QString(), QStringLiteral("ReaderPassCount"), Variant(c.PassCount));
        else DeleteFromRegistry(QString(), QStringLiteral("ReaderPassCount"));
        Walk(0);
        EXPECT_EQ(Runs, c.Runs) << "ReaderPassCount " << c.PassCount;
        EXPECT_EQ(Reports, guids) << "ReaderPassCount " << c.PassCount;
    }
    // One end for each of the five cases, however many runs the walk had.
    EXPECT_EQ(Ends, 5);
    for (int pass : Passes) EXPECT_EQ(pass, 0);
}

TEST_F(CheckerTest, OnlyFolderCollectionsHaveTheirSubCollectionsWalkedFirst)
{
    TImageCollection* first = Root->SubFolders()->Add();
    TImageCollection* second = Root->SubFolders()->Add();
    const QStringList inFirst = AddImages(first, 2);
    const QStringList inSecond = AddImages(second, 3);
    const QStringList own = AddImages(Root.get(), 2);
    // The same tree is walked twice with just the flag of the root changed: first the root's own 2
    // images are reported, then 2 + 3 + 2 = 7, with the sub-collections in their order ahead of
    // the root.
    const struct {
        bool Folder;
        QStringList Expected;
    } cases[] = {{false, own}, {true, inFirst + inSecond + own}};
    for (const auto& c : cases) {
        Reports.clear();
        Root->SetFromExplorer(c.Folder);
        Walk();
        EXPECT_EQ(Reports, c.Expected) << "folder " << c.Folder;
    }
}

TEST_F(CheckerTest, AbortInsideASubCollectionEndsTheWholeWalk)
{
    Root->SetFromExplorer(true);
    TImageCollection* first = Root->SubFolders()->Add();
    const QStringList inFirst = AddImages(first, 5);
    AddImages(Root->SubFolders()->Add(), 3);
    AddImages(Root.get(), 4);
    // Aborts from inside the callback at the second of the first sub-collection's five images. The
    // GUID is appended before the size is tested, so exactly two are recorded. The 3 images of the
    // next sub-collection and the root's 4 must not follow.
    Checker.OnReport = [this](const TCheckedImage& Image, uint8_t) {
        Reports << Image.GUID;
        if (Reports.size() == 2) Checker.Abort();
    };
    Walk();
    EXPECT_EQ(Reports, inFirst.mid(0, 2));
    EXPECT_EQ(Ends, 1);
}

TEST_F(CheckerTest, CopiedFactsAnswerAsTheRecord)
{
    const QString file = WriteBytes(Scratch.path() + QStringLiteral("/facts.jpg"), JpegBytes(8, 8));
    const TDateTime stamp = FileStampGMT(file);
    // Without its medium an image is not renewed, whatever the other columns say. With the medium
    // there, no thumbnail, an expired one or a size of 0 each call for renewal. A changed stamp
    // does so too, unless the collection is static or the file is gone.
    const struct {
        const char* Name;
        bool Medium;
        bool Thumb;
        bool Expired;
        bool Static;
        bool FileThere;
        bool StampChanged;
        uint32_t Size;
        bool Renew;
    } cases[] = {
        {"medium absent, no thumbnail", false, false, false, false, true, false, 10, true},
        {"medium absent, thumbnail", false, true, true, false, true, true, 0, false},
        {"current", true, true, false, false, true, false, 10, false},
        {"expired", true, true, true, false, true, false, 10, true},
        {"no thumbnail", true, false, false, false, true, false, 10, true},
        {"file changed", true, true, false, false, true, true, 10, true},
        {"file changed, static collection", true, true, false, true, true, true, 10, false},
        {"file missing", true, true, false, false, false, true, 10, false},
        {"size 0", true, true, false, false, true, false, 0, true},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
        collection->IsStatic = c.Static;
        TImageItem* image = collection->Items()->Add();
        image->FileName = c.FileThere ? file : Scratch.path() + QStringLiteral("/gone.jpg");
        image->FileStamp = c.StampChanged ? stamp - 1 : stamp;
        // The size is written into the record by hand, so the last row can have 0 although the
        // file on disk has bytes.
        image->FileSize = c.Size;
        image->Expired = c.Expired;
        if (c.Thumb) image->ThumbStream = JpegBytes(4, 4);
        const bool medium = c.Medium;
        // Captures a copy of the flag, so the hook does not refer to the table row once the loop
        // has moved on.
        ImageItemHooks().MediumLoaded = [medium](TImageItem&) { return medium; };

        const TCheckSnapshot snapshot = CheckSnapshot(collection.get());
        ASSERT_EQ(snapshot.Images.size(), 1u);
        EXPECT_EQ(image->MustUpdateThumb(), c.Renew) << c.Name;
        // The record's own rule and the rule over the copied facts are held to the same column, so
        // a change to one without the other fails here.
        EXPECT_EQ(ThumbMustBeRenewed(snapshot.Images[0].Facts), c.Renew) << c.Name;
    }
}

TEST_F(CheckerTest, GuiThreadMayChangeTheCollectionDuringAWalk)
{
    Root->SetFromExplorer(true);
    const QStringList own = AddImages(Root.get(), 3000);
    const QStringList sub = AddImages(Root->SubFolders()->Add(), 500);
    // The copy has to be complete when Restart returns: the deletions begin on the next line, and
    // yet 500 + 3000 reports are expected.
    Checker.Restart(Root.get(), 1);
    // Deleting and sorting while the checker walks its copy.
    for (int i = 0; i < 1000; ++i) Free(Root->Items()->Items(Root->Items()->Count() - 1));
    Root->Items()->SortByName();
    Root->SubFolders()->Clear();
    Checker.WaitUntilDone();
    EXPECT_EQ(Reports, sub + own);
    EXPECT_EQ(Ends, 1);
}

TEST_F(CheckerTest, RestartAbortsTheRunningWalk)
{
    AddImages(Root.get(), 2000);
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    // The pass number tells the walks apart, 1 for the old and 0 for the new. At its tenth report
    // the old walk is held for 50 ms, which gives the GUI thread time to restart before the 2000
    // images are through.
    Checker.OnReport = [&](const TCheckedImage&, uint8_t Pass) {
        if (Pass == 0) {
            ++second;
        } else if (++first == 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    Checker.Restart(Root.get(), 1);
    ASSERT_TRUE(RunUntil([&] { return first.load() >= 10; }));
    TOwnedPtr<TImageCollection> small(NewObject<TImageCollection>(nullptr));
    AddImages(small.get(), 3);
    Checker.Restart(small.get(), 0);
    // Read as soon as Restart is back; if the count is still the same after the wait, the old walk
    // reported nothing more.
    const int firstAtRestart = first.load();
    Checker.WaitUntilDone();
    // No report of the first walk once the restart returned; the second reports its three.
    EXPECT_EQ(first.load(), firstAtRestart);
    EXPECT_LT(firstAtRestart, 2000);
    EXPECT_EQ(second.load(), 3);
    // An aborted walk announces its end as well, so there is one for each Restart.
    EXPECT_EQ(Ends, 2);
}

// ---- The copy in slices ---------------------------------------------------------------------------------------------

TEST_F(CheckerTest, ACopyInSlicesReportsAndRunsAsTheWholeCopy)
{
    // Makes 97 images: 23 in the first sub-collection, none in the second, 9 under deep, 4 in deep
    // itself and 61 in the root. Deep is a folder collection too, so its own sub-collection is
    // walked before it.
    Root->SetFromExplorer(true);
    AddImages(Root->SubFolders()->Add(), 23);
    Root->SubFolders()->Add();  // no images
    TImageCollection* deep = Root->SubFolders()->Add();
    deep->SetFromExplorer(true);
    AddImages(deep->SubFolders()->Add(), 9);
    AddImages(deep, 4);
    AddImages(Root.get(), 61);
    const struct {
        int SliceSize;
        int PassCount;  // 0: no setting
    } cases[] = {{1, 0}, {7, 0}, {7, 5}, {10, 10}, {2048, 0}, {2048, 20}, {3, 50}};
    // Slices and runs are cut at unrelated places: with slices of 7 and runs of 5 a run ends
    // inside a slice, with slices of 3 and runs of 50 it spans many, and 2048 takes the 97 images
    // at one go.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slice " << c.SliceSize << ", ReaderPassCount " << c.PassCount);
        if (c.PassCount != 0) WriteToRegistry(QString(), QStringLiteral("ReaderPassCount"), Variant(c.PassCount));
        else DeleteFromRegistry(QString(), QStringLiteral("ReaderPassCount"));
        Runs.clear();
        // The walk over the whole copy supplies the reference. Its runs are moved out so that the
        // walk in slices starts with an empty list.
        Walk(0);
        const QStringList whole = TakeReports();
        const std::vector<int> wholeRuns = std::exchange(Runs, {});
        Checker.SetSliceSize(c.SliceSize);
        WalkInSlices(0);
        EXPECT_EQ(TakeReports(), whole);
        EXPECT_EQ(Runs, wholeRuns);
    }
    // Seven cases with two walks each.
    EXPECT_EQ(Ends, 14);
}

TEST_F(CheckerTest, ACopyInSlicesLeavesOutWhatTheGuiThreadFreedBeforeItsSlice)
{
    // Changes made before any slice was taken: images freed, the rest sorted the other way, a sub-collection
    // freed and another one's list emptied.
    Root->SetFromExplorer(true);
    AddImages(Root->SubFolders()->Add(), 5);
    TImageCollection* emptied = Root->SubFolders()->Add();
    AddImages(emptied, 4);
    const QStringList kept = AddImages(Root->SubFolders()->Add(), 3);
    const QStringList own = AddImages(Root.get(), 40);
    Checker.SetSliceSize(6);
    // The event loop takes the slices, so until RunUntil below starts it, the changes that follow
    // come before the first slice.
    Checker.RestartInSlices(Root.get(), 1);
    QStringList expected = kept;
    // Frees the images at 39, 36 and so on down to 0, which are 14 of the 40. Going downwards
    // keeps the positions still to be freed from shifting, so those left are the ones whose index
    // is not divisible by 3.
    for (int i = 39; i >= 0; i -= 3) Free(Root->Items()->Items(i));
    for (int i = 0; i < own.size(); ++i)
        if (i % 3 != 0) expected << own[i];
    Root->Items()->Sort({QStringLiteral("FileName")}, stDescending);
    // Takes away the 5 images of the first sub-collection, and the next line the 4 of the second.
    // Left to report are the 3 in kept and 26 of the root's own.
    Free(Root->SubFolders()->Items(0));
    emptied->Items()->Clear();
    ASSERT_TRUE(RunUntil([this] { return !Checker.Walking(); }));
    // In the order of the restart, each image once.
    EXPECT_EQ(TakeReports(), expected);
    EXPECT_EQ(Ends, 1);
}

TEST_F(CheckerTest, ACopyInSlicesSeesEachImageOnceWhileTheGuiThreadChangesTheList)
{
    const QStringList own = AddImages(Root.get(), 600);
    Checker.SetSliceSize(10);
    std::atomic<int> reported{0};
    Checker.OnReport = [&](const TCheckedImage& Image, uint8_t) {
        {
            const std::lock_guard guard(FReportsLock);
            Reports << Image.GUID;
        }
        ++reported;
        // Slow enough that the GUI thread changes the list between slices.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    Checker.RestartInSlices(Root.get(), 1);
    QSet<QString> freed;
    int round = 0;
    // Runs between the slices. On every third call one image is freed, starting from own[599] and
    // going down, until 200 are gone. The rounds that count are 3, 6, 9 and so on, so odd and even
    // alternate and the sort direction with them.
    ASSERT_TRUE(RunUntil([&] {
        // Now and then the last image of the restart's order freed, and the list sorted the other way.
        if (freed.size() < 200 && ++round % 3 == 0) {
            const QString last = own[own.size() - 1 - freed.size()];
            freed << last;
            Free(Root->FindItem(last));
            Root->Items()->Sort({QStringLiteral("FileName")}, round % 2 ? stDescending : stAscending);
        }
        return !Checker.Walking();
    }));
    const QStringList seen = TakeReports();
    ASSERT_GT(freed.size(), 0);
    // Each image at most once, in the order of the restart; every image still there was seen.
    EXPECT_EQ(QSet<QString>(seen.cbegin(), seen.cend()).size(), seen.size());
    int at = 0;
    // Each search starts behind the previous hit. A GUID that came twice or out of order would not
    // be found from there and would give -1.
    for (const QString& guid : seen) {
        const int index = own.indexOf(guid, at);
        ASSERT_GE(index, 0) << guid.toStdString();
        at = index + 1;
    }
    // Images that were freed may have been seen or not, depending on whether their slice came
    // first; just those still in the list are certain.
    for (const QString& guid : own)
        if (!freed.contains(guid)) {
            EXPECT_TRUE(seen.contains(guid)) << guid.toStdString();
        }
    EXPECT_LT(seen.size(), own.size());
}

TEST_F(CheckerTest, ACopyInSlicesEndsWithAnAbortOrTheChecker)
{
    AddImages(Root.get(), 50);
    Checker.SetSliceSize(5);
    // Aborted before the first slice: the collection may go, nothing is reported, the walk ends.
    Checker.RestartInSlices(Root.get(), 1);
    Checker.Abort();
    Root.reset();
    ASSERT_TRUE(RunUntil([this] { return !Checker.Walking(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeReports().isEmpty());
    // A whole copy after it walks alone.
    Root.reset(NewObject<TImageCollection>(nullptr));
    const QStringList guids = AddImages(Root.get(), 3);
    Walk();
    EXPECT_EQ(TakeReports(), guids);
    // A checker destroyed with slices still to come.
    TOwnedPtr<TImageCollection> big(NewObject<TImageCollection>(nullptr));
    AddImages(big.get(), 100);
    {
        // A hundred images in slices of 3 need 34 slices, so one round of the event loop can leave
        // some pending when the checker goes. The collection outlives it, and the event loop runs
        // once more afterwards, so that an event still aimed at the destroyed checker would show.
        TChecker checker;
        checker.SetSliceSize(3);
        checker.RestartInSlices(big.get(), 1);
        QCoreApplication::processEvents();
    }
    big.reset();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace brs::test
