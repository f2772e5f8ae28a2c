// The thumbnail checker: what a walk reports, its runs between abort checks, sub-collections of folder
// collections, aborts, the renewal rule over the copy, and the GUI thread changing the collection meanwhile.
#include "ShellTestSupport.h"

#include "shell/uChecker.h"

#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_File.h"

namespace brs::test {
namespace {

class CheckerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Root.reset(NewObject<TImageCollection>(nullptr));
        Checker.OnReport = [this](const TCheckedImage& Image, uint8_t Pass) {
            const std::lock_guard guard(FLock);
            Reports << Image.GUID;
            Passes.push_back(Pass);
        };
        Checker.OnEnd = [this](TChecker*) {
            const std::lock_guard guard(FLock);
            ++Ends;
        };
        Checker.OnRunChecked = [this](int Examined) {
            const std::lock_guard guard(FLock);
            Runs.push_back(Examined);
        };
    }
    void TearDown() override
    {
        Checker.WaitUntilDone();
        DeleteFromRegistry(QString(), QStringLiteral("ReaderPassCount"));
        Root.reset();
        ShellTest::TearDown();
    }
    // Records without thumbnails (each must be renewed), named by prefix and number.
    static QStringList AddImages(TImageCollection* Collection, int Count)
    {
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
    TOwnedPtr<TImageCollection> Root;
    TChecker Checker;
    QStringList Reports;
    std::vector<int> Passes;
    std::vector<int> Runs;
    int Ends = 0;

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
        image->FileSize = c.Size;
        image->Expired = c.Expired;
        if (c.Thumb) image->ThumbStream = JpegBytes(4, 4);
        const bool medium = c.Medium;
        ImageItemHooks().MediumLoaded = [medium](TImageItem&) { return medium; };

        const TCheckSnapshot snapshot = CheckSnapshot(collection.get());
        ASSERT_EQ(snapshot.Images.size(), 1u);
        EXPECT_EQ(image->MustUpdateThumb(), c.Renew) << c.Name;
        EXPECT_EQ(ThumbMustBeRenewed(snapshot.Images[0].Facts), c.Renew) << c.Name;
    }
}

TEST_F(CheckerTest, GuiThreadMayChangeTheCollectionDuringAWalk)
{
    Root->SetFromExplorer(true);
    const QStringList own = AddImages(Root.get(), 3000);
    const QStringList sub = AddImages(Root->SubFolders()->Add(), 500);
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
    const int firstAtRestart = first.load();
    Checker.WaitUntilDone();
    // No report of the first walk once the restart returned; the second reports its three.
    EXPECT_EQ(first.load(), firstAtRestart);
    EXPECT_LT(firstAtRestart, 2000);
    EXPECT_EQ(second.load(), 3);
    EXPECT_EQ(Ends, 2);
}

}  // namespace
}  // namespace brs::test
