// The staged progress list, the burning frame's figures and medium checks, whole burns over several discs
// on file pseudo-drives (listed and extracted with xorriso), the refusals, and the disc design editor.
#include "BurnerTestSupport.h"
#include "CollectionViewerSupport.h"

#include "shell/dialogBurner.h"
#include "shell/ufFileBurner.h"
#include "shell/ufMultiProgress.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Transfer.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace brs::test {
namespace {

// Drives the burning code from its plain figures up to whole burns and checks results through
// messages, widget texts and the files written. The first tests call free functions and widgets
// directly; the later ones build a TfraFileBurner inside a fixture and queue dialog answers before
// the call that asks for them. BurnDisc can return while a write is still running, so those tests
// pump events until a message or state shows the end. The pseudo-drive is an ordinary file, which
// lets a test swap, hash or extract a disc. Registry values under this section outlive a frame, so
// tests write them before relying on them.
const QString Section = QStringLiteral("Burner");
constexpr int64_t MB = 1048576;

// ---- The staged progress list ----------------------------------------------------------------------------

TEST(MultiProgress, PercentRoundsHalvesToEvenAndStopsAt100)
{
    // The expected figures fit adding a half and then rounding halves to even: 1 of 4 is 25.5 and
    // gives 26, 1 of 2 is 50.5 and gives 50, 0 of 10 is 0.5 and gives 0, and 1 of 3 is 33.83 and
    // gives 34. A maximum of zero gives 1 whatever the position, and 3 of 2 is held at 100.
    const struct {
        int Position, Max, Percent;
    } cases[] = {{0, 0, 1}, {5, 0, 1}, {1, 2, 50}, {1, 4, 26}, {1, 3, 34}, {0, 10, 0}, {3, 2, 100}, {100, 100, 100}};
    // One item serves all the cases, so Percent has to follow the latest maximum and position and
    // keep nothing from the case before.
    TProgressItem item;
    for (const auto& c : cases) {
        item.SetMax(c.Max);
        item.SetPosition(c.Position);
        EXPECT_EQ(item.Percent(), c.Percent) << c.Position << " of " << c.Max;
    }
}

// Follows the link between the item list and the grid: an item has no row until something about it
// changes, and a cleared grid still keeps one blank row for the first item to fill.
TEST(MultiProgress, SampleRowsLastUntilTheFirstClearAndTheNextItemTakesRowZero)
{
    TfraMultiProgress frame;
    EXPECT_EQ(frame.asgProgress->rowCount(), 5);
    EXPECT_EQ(frame.Items()->Count(), 5);
    frame.ClearItems();
    // The grid does not shrink to zero rows. The blank row that stays is the one the first new
    // item takes, which is why the count is still 1 after that item is drawn.
    EXPECT_EQ(frame.asgProgress->rowCount(), 1);
    EXPECT_EQ(frame.asgProgress->item(0, 0), nullptr);
    TProgressItem* first = frame.AddItem();
    EXPECT_EQ(frame.RowOf(first), -1);  // drawn at its first change
    first->SetCaption(QStringLiteral("Clearing existing items"));
    EXPECT_EQ(frame.RowOf(first), 0);
    EXPECT_EQ(frame.asgProgress->rowCount(), 1);
    TProgressItem* second = frame.AddItem();
    second->SetMax(4);
    second->SetPosition(1);
    // The item was given no caption, so its row shows an empty text in column 1, while column 2
    // holds the percentage as a number: 1 of 4 gives 26.
    second->Start();
    EXPECT_EQ(frame.RowOf(second), 1);
    EXPECT_EQ(frame.asgProgress->item(1, 1)->text(), QString());
    EXPECT_EQ(frame.asgProgress->item(1, 2)->data(Qt::DisplayRole).toInt(), 26);
    first->Finish();
    EXPECT_EQ(frame.asgProgress->item(0, 1)->text(), QStringLiteral("Clearing existing items"));
    // Copies of a QPixmap share their cache key, so equal keys mean that the cell holds the
    // frame's own picture for the finished stage and not merely a similar one.
    EXPECT_EQ(frame.asgProgress->item(0, 0)->data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
              frame.StagePicture(psFinished).cacheKey());
    EXPECT_FALSE(frame.StagePicture(psPending).isNull());
    EXPECT_FALSE(frame.StagePicture(psInProgress).isNull());
    // A full refresh keeps the list's order.
    frame.RefreshRows();
    EXPECT_EQ(frame.RowOf(first), 0);
    EXPECT_EQ(frame.RowOf(second), 1);
}

// ---- Figures ---------------------------------------------------------------------------------------------

TEST(BurnerFigures, EstimatedDiscsFollowTheDiscByDiscWalk)
{
    // Files are taken in the given order and a disc is closed at the first file that does not fit;
    // later small files do not go back to fill it. With 300, 500 and 100 MB on 700 MB discs, 300 +
    // 500 is too much, so the second disc takes 500 + 100. A capacity of zero gives zero discs.
    const struct {
        std::vector<int64_t> Sizes;
        int64_t Capacity;
        int Discs;
    } cases[] = {
        {{700 * MB}, 700 * MB, 1},                       // an exact fit is one disc
        {{300 * MB, 500 * MB, 100 * MB}, 700 * MB, 2},   // the 500 MB file ends the first disc
        {{400 * MB, 400 * MB, 400 * MB}, 700 * MB, 3},
        {{1000 * MB}, 700 * MB, 0},                      // a file larger than a disc is never burned
        {{}, 700 * MB, 0},
        {{1 * MB}, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(EstimatedDiscs(c.Sizes, c.Capacity), c.Discs) << c.Sizes.size();
}

TEST(BurnerFigures, FreeSpaceKeepsTwoMegabytesAndNeverGoesBelowZero)
{
    // The argument counts blocks of 2048 bytes. 359424 blocks are 702 MB, which leaves 700 MB;
    // 1024 blocks are exactly the 2 MB held back and leave 0, and one block more leaves 2048
    // bytes.
    EXPECT_EQ(FreeSpaceOf(359424), 359424LL * 2048 - 2097152);
    EXPECT_EQ(FreeSpaceOf(1024), 0);
    EXPECT_EQ(FreeSpaceOf(100), 0);
    EXPECT_EQ(FreeSpaceOf(0), 0);
    EXPECT_EQ(FreeSpaceOf(1025), 2048);
}

TEST(BurnerFigures, LedPosition)
{
    // Design and used bytes are added before dividing by the total, so 350 MB on top of 350 MB
    // used of 700 MB gives 100. The result is not capped: 1400 of 700 MB gives 200. An exact half
    // goes to the even number, so 7 of 1400 MB (0.5) gives 0 and a single byte more gives 1. A
    // total of zero gives 0.
    const struct {
        int64_t Design, Used, Total;
        int Position;
    } cases[] = {{0, 0, 0, 0}, {350 * MB, 0, 700 * MB, 50}, {350 * MB, 350 * MB, 700 * MB, 100},
                 {1400 * MB, 0, 700 * MB, 200}, {7 * MB, 0, 1400 * MB, 0}, {7 * MB + 1, 0, 1400 * MB, 1}};
    for (const auto& c : cases) EXPECT_EQ(FillPosition(c.Design, c.Used, c.Total), c.Position) << c.Design;
    TLedBar bar;
    bar.SetPosition(85);
    // The bar has 20 lamps, one for each 5 points: 85 / 5 lights 17. Capping happens here and not
    // in FillPosition, so a position of 250 lights the full 20.
    EXPECT_EQ(bar.LitCount(), 17);
    bar.SetPosition(250);
    EXPECT_EQ(bar.LitCount(), 20);
}

TEST(BurnerFigures, SpeedTextsAndBack)
{
    // The flag chooses the CD or the DVD form. CD factors are whole numbers (1411 KB/s shows as
    // 8X), while DVD factors have one decimal (5540 / 1385 shows as 4.0X).
    EXPECT_EQ(SpeedText(1411, true), QStringLiteral("8X (1,411 KB/s)"));
    EXPECT_EQ(SpeedText(7056, true), QStringLiteral("40X (7,056 KB/s)"));
    EXPECT_EQ(SpeedText(5540, false), QStringLiteral("4.0X (5,540 KB/s)"));
    EXPECT_EQ(SpeedText(22160, false), QStringLiteral("16.0X (22,160 KB/s)"));
    // Reading back goes by the factor before the X and not by the figure in brackets, so a CD
    // speed does not return to the number it was made from: 8 x 177 is 1416, not 1411, and 48 x
    // 177 is 8496. For DVD kinds 2.4 x 1385 is 3324, which agrees with the text. A text without a
    // factor gives 0.
    const struct {
        const char* Text;
        int Kind;
        int Speed;
    } cases[] = {{"Maximum", mkCDR, 0},        {"", mkDVDR, 0},         {"8X (1,411 KB/s)", mkCDR, 1416},
                 {"4.0X (5,540 KB/s)", mkDVDR, 5540}, {"2.4X (3,324 KB/s)", mkDVDPlusR, 3324},
                 {"48X (8,467 KB/s)", mkCDRW, 8496}};
    for (const auto& c : cases) EXPECT_EQ(SpeedFromText(QString::fromUtf8(c.Text), c.Kind), c.Speed) << c.Text;
}

TEST(BurnerFigures, VolumeNames)
{
    // The counter starts again at 1 after 99999999. The number just used is what gets stored, so
    // the next call continues with 2.
    WriteToRegistry(Section, QStringLiteral("LastCDNr"), 99999999);
    EXPECT_EQ(TfraFileBurner::NewVolumeName(), QStringLiteral("QCD_1"));
    EXPECT_EQ(ReadFromRegistry(Section, QStringLiteral("LastCDNr"), 0).ToInt(), 1);
    EXPECT_EQ(TfraFileBurner::NewVolumeName(), QStringLiteral("QCD_2"));
    WriteToRegistry(Section, QStringLiteral("LastCDNr"), 99999998);
    EXPECT_EQ(TfraFileBurner::NewVolumeName(), QStringLiteral("QCD_99999999"));
    // The first disc keeps the plain name and later discs get their number as a suffix.
    EXPECT_EQ(DiscVolumeName(QStringLiteral("QCD_5"), 1), QStringLiteral("QCD_5"));
    EXPECT_EQ(DiscVolumeName(QStringLiteral("QCD_5"), 3), QStringLiteral("QCD_5_3"));
    const QString longName(32, QLatin1Char('A'));
    EXPECT_EQ(DiscVolumeName(longName, 1), longName);
    // The name is shortened to make room for the suffix, keeping the total at 32 characters: 29
    // letters plus the three of "_12". Cutting after adding the suffix would lose the disc number.
    EXPECT_EQ(DiscVolumeName(longName, 12), QString(29, QLatin1Char('A')) + QStringLiteral("_12"));
}

// ---- The frame on pseudo-drives --------------------------------------------------------------------------

class FileBurner : public BurnerFixture {
protected:
    // Installs the scripted dialogs before a test can build a frame, and resets the stored device
    // so that a choice left by an earlier test does not carry over.
    void SetUp() override
    {
        BurnerFixture::SetUp();
        Dialogs = std::make_unique<TScriptedMessageDialogs>();
        Scope = std::make_unique<TMessageDialogsScope>(Dialogs.get());
        WriteToRegistry(Section, QStringLiteral("LastDevice"), QString());
        WriteToRegistry(Section, QStringLiteral("EjectAfter"), true);
    }
    // The frame goes first, while the scripted dialogs are still in place, and the scope goes
    // before the base fixture is taken down. The members are declared in the order that gives the
    // same sequence when they are destroyed.
    void TearDown() override
    {
        Frame.reset();
        Scope.reset();
        BurnerFixture::TearDown();
    }
    // A frame whose only device is a pseudo-drive of that medium size and profile.
    TfraFileBurner& MakeFrame(int64_t MediumSize, int Profile = 0xffff)
    {
        Drive = Path("drive.iso");
        // The drive has to be registered before LoadDevices runs, because that call fills the
        // frame's device list.
        TDiscBurner::AddPseudoDrive(Drive, MediumSize, Profile);
        Frame = std::make_unique<TfraFileBurner>();
        Frame->resize(760, 480);
        Frame->LoadDevices();
        return *Frame;
    }
    // Texts of the questions and notices so far, in the order they were raised. The list is not
    // emptied between steps of a test, so an index such as Messages()[1] counts from the start of
    // that test.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TMessageDialogRequest& r : Dialogs->Requests) texts << r.Message;
        return texts;
    }
    // Compares only the beginning, since some messages end in a detail that varies, such as the
    // reason for a write error.
    bool Said(const QString& Start) const
    {
        for (const QString& text : Messages())
            if (text.startsWith(Start)) return true;
        return false;
    }
    QByteArray Hash(const QString& File) const
    {
        return QCryptographicHash::hash(Content(File), QCryptographicHash::Sha256);
    }
    // Runs until the frame is idle: no write running, no next disc pending.
    bool RunUntilIdle(int Seconds = 60)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        int quiet = 0;
        while (quiet < 20) {
            if (std::chrono::steady_clock::now() > limit) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            quiet = Frame->mcdb->Writing() || Frame->WaitingForDisc() ? 0 : quiet + 1;
        }
        return true;
    }

    // The scope holds a plain pointer to the dialogs, so Dialogs must be declared before it and
    // outlive it.
    std::unique_ptr<TScriptedMessageDialogs> Dialogs;
    std::unique_ptr<TMessageDialogsScope> Scope;
    std::unique_ptr<TfraFileBurner> Frame;
    QString Drive;
};

TEST_F(FileBurner, DiscReadyNeedsAWritableMediumWithRoom)
{
    // The last two cases sit on either side of the limit. After the 2 MB held back, the first has
    // 2048 bytes left and is refused, and the second has 4096 and is accepted. The CD-ROM and
    // DVD-ROM cases have ample room and fail on their profile alone.
    const struct {
        const char* Case;
        int64_t Size;
        int Profile;
        bool Ready;
    } cases[] = {
        {"blank file", 12 * MB, 0xffff, true},
        {"CD-ROM", 12 * MB, 0x08, false},
        {"DVD-ROM", 12 * MB, 0x10, false},
        {"CD-R", 12 * MB, 0x09, true},
        {"2 MB + 2048 bytes", 2 * MB + 2048, 0xffff, false},
        {"2 MB + 4096 bytes", 2 * MB + 4096, 0xffff, true},
    };
    for (const auto& c : cases) {
        // Pseudo-drives are registered in the class and not in the frame, so without this the
        // drive of the previous case would still be listed beside the new one.
        TDiscBurner::ClearPseudoDrives();
        QFile::remove(Path("drive.iso"));
        // Destroys the old frame now. The assignment in MakeFrame alone would build the new frame
        // first and have both alive for a moment.
        Frame.reset();
        MakeFrame(c.Size, c.Profile);
        EXPECT_EQ(Frame->DiscReady(), c.Ready) << c.Case;
    }
    TDiscBurner::ClearPseudoDrives();
    Frame = std::make_unique<TfraFileBurner>();
    Frame->LoadDevices();
    EXPECT_FALSE(Frame->DiscReady()) << "no device";
}

TEST_F(FileBurner, FiguresShowTheDesignAgainstTheMedium)
{
    MakeFrame(12 * MB);
    Frame->AddFile(QString(), MakeFile("src/a.bin", 3 * MB), QString());
    Frame->AddFile(QString(), MakeFile("src/b.bin", 8 * MB), QString());
    Frame->RebuildFigures();
    EXPECT_EQ(Frame->FreeSpace(), 10 * MB);
    EXPECT_EQ(Frame->dfFreeSpace->text(), QStringLiteral("10 MB"));
    // The design of 3 + 8 = 11 MB is over the 10 MB free, which turns the size red. 8 MB does not
    // fit behind 3 MB, so two discs are required.
    EXPECT_EQ(Frame->dfBurnSize->text(), QStringLiteral("11 MB"));
    EXPECT_TRUE(Frame->dfBurnSize->styleSheet().contains(QLatin1String("red")));
    EXPECT_EQ(Frame->dfRequiredDiscs->text(), QStringLiteral("2"));
    // The bar measures against the whole medium and not its free space: 11 of 12 MB is 91.67,
    // rounded to 92. Against the 10 MB free it would read 110.
    EXPECT_EQ(Frame->indBar->Position(), 92);
}

// Takes one design through the whole chain: estimate, rename, burn, medium change and the record
// kept on each file, then compares the extracted discs with their sources.
TEST_F(FileBurner, ADesignOverThreeDiscsIsBurnedDiscByDisc)
{
    MakeFrame(12 * MB);  // 10 MB free on each disc
    // Sorted by source path, the walk fills disc 1 with a/, b/ and c/ (d/ does not fit), disc 2 with d/ and e/,
    // disc 3 with f/: 23.8 MB in all.
    const QString longName = QString(96, QLatin1Char('n')) + QStringLiteral(".txt");
    struct TSource {
        QString File;
        QString Folder;
        int64_t Size;
    };
    // Two sources named photo.jpg go to the same disc folder to force a name clash. They are equal
    // in size, so only their contents show which one was given the changed name. The long name and
    // the non-ASCII names check that neither is shortened or altered on the disc.
    const std::vector<TSource> sources = {
        {MakeFile("src/a/photo.jpg", 1 * MB, 1), QStringLiteral("Photos"), 1 * MB},
        {MakeFile("src/b/photo.jpg", 1 * MB, 2), QStringLiteral("Photos"), 1 * MB},
        {MakeFile(QStringLiteral("src/c/") + longName, 3 * MB, 3), QStringLiteral("Photos\\Long"), 3 * MB},
        {MakeFile("src/d/big1.bin", 5 * MB + 512 * 1024, 4), QStringLiteral("Data"), 5 * MB + 512 * 1024},
        {MakeFile(QStringLiteral("src/e/Grüße_日本.txt"), 4 * MB, 5), QStringLiteral("Data\\Ümlaut"), 4 * MB},
        {MakeFile("src/f/big2.bin", 9 * MB, 6), QString(), 9 * MB},
        {MakeFile("src/f/note.txt", 300 * 1024, 7), QString(), 300 * 1024},
    };
    for (const TSource& s : sources) Frame->AddFile(s.Folder, s.File, QString());
    Frame->SetVolumeName(QStringLiteral("QCD_5"));
    Frame->RebuildFolderTree();
    Frame->RebuildFigures();
    // The sums behind the three: 1 + 1 + 3 MB leaves too little for 5.5 MB, then 5.5 + 4 MB leaves
    // too little for 9 MB, and 9 MB plus the 300 KB note fits on the last.
    EXPECT_EQ(Frame->dfRequiredDiscs->text(), QStringLiteral("3"));
    // The note is renamed on the disc.
    TBurnFiles* files = Frame->BurnFiles();
    TBurnFile* note = nullptr;
    for (int i = 0; i < files->Count(); ++i)
        if (files->Items(i)->FileName().endsWith(QLatin1String("note.txt"))) note = files->Items(i);
    ASSERT_TRUE(note);
    // The refused name raises a message, which is why the burn question is found at index 1 below
    // and not at 0.
    EXPECT_FALSE(Frame->FileEdited(note, QStringLiteral("bad/name.txt")));
    EXPECT_TRUE(Frame->FileEdited(note, QStringLiteral("renamed.txt")));

    // Each written disc is kept and an empty medium put in while the frame waits.
    QStringList discs;
    QTimer swap;
    swap.setInterval(20);
    // Plays the user changing discs. It runs from the event loop that RunUntil pumps, so it must
    // do nothing until the frame waits for a disc and no write is running. The size check keeps it
    // from taking away the empty medium it has just put in.
    QObject::connect(&swap, &QTimer::timeout, [&] {
        if (!Frame->WaitingForDisc() || Frame->mcdb->Writing() || QFileInfo(Drive).size() == 0) return;
        const QString kept = Path(QStringLiteral("disc%1.iso").arg(discs.size() + 1));
        // A failed rename leaves everything as it was and is tried again at the next tick.
        if (!QFile::rename(Drive, kept)) return;
        discs << kept;
        QFile empty(Drive);
        // A failing ASSERT leaves only this lambda, not the test. The burn would then stay without
        // a medium until RunUntil gives up.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    });
    swap.start();
    // Answers are queued ahead, because BurnDisc raises its question before it returns and later
    // ones come up while events are pumped.
    for (int i = 0; i < 3; ++i) Dialogs->Press(mbYes);
    Frame->BurnDisc(1);
    ASSERT_TRUE(RunUntil([&] { return Said(QStringLiteral("Write/burn CD process done.")); })) << Messages().join("|").toStdString();
    swap.stop();
    // Two changes for three discs: after the last one the frame does not wait again, so the timer
    // leaves that image in the drive and it is moved away by hand below.
    ASSERT_EQ(discs.size(), 2) << discs.join("|").toStdString() << Messages().join("|").toStdString();
    discs << Path("disc3.iso");
    ASSERT_TRUE(QFile::rename(Drive, discs.last()));
    // One refused name, three questions answered with Yes and the closing notice make five. Any
    // further message would mean an unexpected question or error.
    ASSERT_EQ(Messages().size(), 5) << Messages().join("|").toStdString();
    EXPECT_EQ(Messages()[0], QStringLiteral("bad/name.txt is not a valid file name."));
    EXPECT_TRUE(Messages()[1].contains(QLatin1String("Do you want to burn the DVD-RAM now?")));
    EXPECT_TRUE(Frame->FilesBurned());

    const QString nonAscii = QStringLiteral("/Data/Ümlaut/Grüße_日本.txt");
    // The lists are joined and compared as text, so their order counts too. Backslashes in a
    // design folder become directory levels on the disc, and the second photo.jpg gets a 1 in
    // front while the first keeps its name.
    const QStringList expected[] = {
        {QStringLiteral("/Photos/1photo.jpg"), QStringLiteral("/Photos/Long/") + longName, QStringLiteral("/Photos/photo.jpg")},
        {QStringLiteral("/Data/big1.bin"), nonAscii},
        {QStringLiteral("/big2.bin"), QStringLiteral("/renamed.txt")},
    };
    const char* volumes[] = {"QCD_5", "QCD_5_2", "QCD_5_3"};
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(ImageFiles(discs[d]).join(QLatin1Char('|')), expected[d].join(QLatin1Char('|'))) << d + 1;
        EXPECT_EQ(VolumeId(discs[d]), QLatin1String(volumes[d]));
        const QString out = Path(QStringLiteral("out%1").arg(d + 1));
        ASSERT_TRUE(Extract(discs[d], out));
        for (const QString& f : expected[d]) EXPECT_FALSE(Content(out + f).isEmpty()) << qPrintable(f);
    }
    // Comparing contents proves which source lies behind each name: the first photo added keeps
    // photo.jpg and the second one is 1photo.jpg.
    EXPECT_EQ(Content(Path("out1/Photos/photo.jpg")), Content(sources[0].File));
    EXPECT_EQ(Content(Path("out1/Photos/1photo.jpg")), Content(sources[1].File));
    EXPECT_EQ(Content(Path("out1/Photos/Long/") + longName), Content(sources[2].File));
    EXPECT_EQ(Content(Path("out2/Data/big1.bin")), Content(sources[3].File));
    EXPECT_EQ(Content(Path("out2") + nonAscii), Content(sources[4].File));
    EXPECT_EQ(Content(Path("out3/big2.bin")), Content(sources[5].File));
    EXPECT_EQ(Content(Path("out3/renamed.txt")), Content(sources[6].File));
    // Every file carries its disc.
    for (int i = 0; i < files->Count(); ++i) {
        const TBurnFile* f = files->Items(i);
        // The disc is worked out from the source path, because FileName stays the source even for
        // the note that was renamed on the disc.
        const int disc = f->FileName().contains(QLatin1String("/src/f/")) ? 3
                         : f->FileName().contains(QLatin1String("/src/d/")) || f->FileName().contains(QLatin1String("/src/e/")) ? 2
                                                                                                                                : 1;
        EXPECT_EQ(f->DiscNumber, disc) << qPrintable(f->FileName());
        EXPECT_EQ(f->DiscVolumeName, QLatin1String(volumes[disc - 1]));
        EXPECT_EQ(f->DriveLetter, Frame->mcdb->DriveLetter());
    }
}

TEST_F(FileBurner, AMediumHoldingAnImageIsNotReadyUntilErased)
{
    MakeFrame(12 * MB);
    const QString source = MakeFile("old/old.bin", 100000);
    int code = -1;
    // Writes an image into the drive's file behind the frame's back. The frame learns of it
    // through cbDrivesChange below, which reads the medium again.
    Xorriso({QStringLiteral("-outdev"), QStringLiteral("stdio:") + Drive, QStringLiteral("-map"), Path("old"),
             QStringLiteral("/")}, &code);
    ASSERT_EQ(code, 0);
    const QByteArray before = Hash(Drive);
    Frame->cbDrivesChange();
    EXPECT_FALSE(Frame->DiscReady());
    EXPECT_TRUE(Frame->MediumErasable());
    Frame->AddFile(QString(), MakeFile("new.bin", 5000), QString());
    QTimer cancel;
    // BurnDisc does not return while it waits for a usable medium, so the cancel has to come from
    // a timer that fires during that wait. The dialog is looked up at each tick because it does
    // not exist before BurnDisc opens it.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* dialog = Frame->findChild<TdlgProgress*>()) dialog->SetCancel(true);
    });
    cancel.start(20);
    Frame->BurnDisc(1);
    cancel.stop();
    // The cancel notice is the sole message, so the burn question was not asked for a medium that
    // is not ready. The equal hash shows that the old image was left untouched.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Burn process cancelled.")});
    EXPECT_EQ(Hash(Drive), before);
    EXPECT_FALSE(Frame->BurnFiles()->HasBurnedFiles());

    Dialogs->Press(mbYes);
    Frame->QuickErase();
    // Erasing goes on after QuickErase returns, so readiness can be checked only once it has
    // ended.
    ASSERT_TRUE(RunUntil([&] { return !Frame->mcdb->Erasing(); }));
    EXPECT_TRUE(Frame->DiscReady());
    EXPECT_TRUE(Messages()[1].startsWith(QLatin1String("All data on the DVD-RAM will be lost.")));
}

TEST_F(FileBurner, WithoutADriveTheBurnSaysSoInsteadOfWaitingForADisc)
{
    TDiscBurner::ClearPseudoDrives();
    Frame = std::make_unique<TfraFileBurner>();
    Frame->LoadDevices();
    // LoadDevices also finds real drives, and with one present the burn would take another path.
    // The test stops here in that case.
    ASSERT_TRUE(Frame->mcdb->Devices().isEmpty()) << "this machine has an optical drive";
    Frame->AddFile(QString(), MakeFile("src/a.bin", 5000), QString());
    Frame->RebuildFolderTree();
    Frame->BurnDisc(1);
    // BurnDisc returns by itself with this message. No timer is set up to cancel it, so a wait for
    // a disc would hang the test.
    EXPECT_EQ(Messages(), QStringList{"No writable drive was found."});
    EXPECT_FALSE(Frame->WaitingForDisc());
    EXPECT_FALSE(Frame->BurnFiles()->HasBurnedFiles());
}

// Covers the two ways out of a burn, before the write and during it. Neither may leave a file
// marked as burned.
TEST_F(FileBurner, DecliningOrAbortingBurnsNothing)
{
    MakeFrame(60 * MB);
    // The large file keeps the write going long enough to be found still running when BurnDisc
    // returns.
    Frame->AddFile(QString(), MakeFile("src/big.bin", 50 * MB), QString());
    Frame->RebuildFolderTree();
    // No to the question.
    Dialogs->Press(mbNo);
    Frame->BurnDisc(1);
    EXPECT_EQ(QFileInfo(Drive).size(), 0);
    EXPECT_FALSE(Frame->BurnFiles()->HasBurnedFiles());
    // After a No, not even a progress row may have been added.
    EXPECT_EQ(Frame->fraMultiProgress1->Items()->Count(), 0);
    // Yes, then the window is closed while the disc is written: the write is aborted.
    Dialogs->Press(mbYes);
    Frame->BurnDisc(1);
    ASSERT_TRUE(Frame->mcdb->Writing());
    // This Yes answers the question about closing during a burn. CloseQuery returns true only with
    // the write already stopped, as the next check of Writing shows without any events being
    // pumped.
    Dialogs->Press(mbYes);
    EXPECT_TRUE(Frame->CloseQuery());
    EXPECT_FALSE(Frame->mcdb->Writing());
    EXPECT_FALSE(Frame->BurnFiles()->HasBurnedFiles());
    EXPECT_FALSE(Frame->FilesBurned());
    EXPECT_FALSE(Said(QStringLiteral("Write/burn CD process done.")));
    // An aborted write is reported through the same message as a failed one.
    EXPECT_TRUE(Said(QStringLiteral("write/burn CD process finished with error: ")));
    EXPECT_TRUE(Messages().contains(
        QStringLiteral("This will cancel the current burning process. Are you sure you want to close this window?")));
}

TEST_F(FileBurner, OversizeAndVanishedFilesAreReportedAndNoEmptyDiscIsWritten)
{
    MakeFrame(12 * MB);
    const QString big = MakeFile("src/huge.bin", 11 * MB);
    Frame->AddFile(QString(), MakeFile("src/small.bin", 1000), QString());
    Frame->AddFile(QString(), big, QString());
    Frame->BurnDisc(1);
    // An 11 MB file cannot fit on a disc with 10 MB free. That stops the whole job, including the
    // small file that would fit, before any burn question is asked.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QLatin1String("These files are larger than the free space of the disc")));
    EXPECT_TRUE(Messages()[0].contains(big));
    EXPECT_EQ(QFileInfo(Drive).size(), 0);

    Frame->ClearDesign();
    const QString gone = MakeFile("src/gone.bin", 1000);
    Frame->AddFile(QString(), gone, QString());
    // The file is removed after it was added, so the design holds a path that no longer leads
    // anywhere when the burn starts.
    QFile::remove(gone);
    Frame->BurnDisc(1);
    // The message from the first half is still counted, so the two new ones are at 1 and 2.
    // Leaving out the missing file empties the job, and the second message ends it before a disc
    // is written.
    ASSERT_EQ(Messages().size(), 3) << Messages().join("|").toStdString();
    EXPECT_TRUE(Messages()[1].startsWith(QLatin1String("These files cannot be read and are left out of the disc:")));
    EXPECT_TRUE(Messages()[1].contains(gone));
    EXPECT_EQ(Messages()[2], QStringLiteral("No files available to burn."));
    EXPECT_EQ(QFileInfo(Drive).size(), 0);
    EXPECT_FALSE(Frame->BurnFiles()->HasBurnedFiles());
}

TEST_F(FileBurner, DeviceEventsRebuildTheFiguresAndStoreTheDevice)
{
    MakeFrame(12 * MB);
    TDeviceChangeSource source;
    Frame->SetDeviceChangeSource(&source);
    // Blanked after the frame was made, so that a device found here later must have been stored by
    // the event.
    WriteToRegistry(Section, QStringLiteral("LastDevice"), QString());
    Frame->AddFile(QString(), MakeFile("a.bin", 1000), QString());
    source.Raise({TDeviceChange::RemoveComplete, QString(), false});
    EXPECT_FALSE(Frame->MediumErasable());
    EXPECT_EQ(ReadFromRegistry(Section, QStringLiteral("LastDevice"), QString()).ToString(), Frame->mcdb->SelectedDevice());
    WriteToRegistry(Section, QStringLiteral("LastDevice"), QString());
    // The text is cleared so that the figure checked next can only come from the rebuild that the
    // event starts.
    Frame->dfFreeSpace->clear();
    source.Raise({TDeviceChange::DevNodesChanged, QString(), false});
    EXPECT_EQ(Frame->dfFreeSpace->text(), QStringLiteral("10 MB"));
    // Loading the devices again must replace the list and not add the same drive a second time.
    EXPECT_EQ(Frame->cbDrives->count(), 1);
    EXPECT_EQ(ReadFromRegistry(Section, QStringLiteral("LastDevice"), QString()).ToString(), Frame->mcdb->SelectedDevice());
    // The source is a local object while the frame belongs to the fixture and lives longer, so the
    // frame has to let go of it before the test ends.
    Frame->SetDeviceChangeSource(nullptr);
}

// A medium with a file system arrives: its folder is waited for on a timer, so the handler returns at once
// with the figures still to come, and they are read once the wait is over (a file pseudo-drive has no
// folder: after the longest wait). A removal meanwhile ends the wait without a reading.
TEST_F(FileBurner, AnArrivedMediumsFolderIsWaitedForWithoutHoldingTheWindow)
{
    MakeFrame(12 * MB);
    TDeviceChangeSource source;
    Frame->SetDeviceChangeSource(&source);
    Frame->AddFile(QString(), MakeFile("a.bin", 1000), QString());
    Frame->dfFreeSpace->clear();
    source.Raise({TDeviceChange::MediaArrival, QString(), true});
    // No events have run since Raise, so a text here could only have been written by the handler
    // itself.
    EXPECT_EQ(Frame->dfFreeSpace->text(), QString()) << "the handler waited for the folder before it returned";
    // The ten seconds are an upper limit; the wait ends as soon as the figure appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame->dfFreeSpace->text().isEmpty(); }, 10000));
    EXPECT_EQ(Frame->dfFreeSpace->text(), QStringLiteral("10 MB"));

    Frame->dfFreeSpace->clear();
    source.Raise({TDeviceChange::MediaArrival, QString(), true});
    source.Raise({TDeviceChange::RemoveComplete, QString(), false});
    // An empty text proves something only if this time outlasts the frame's own wait for the
    // folder. If that wait is made longer, this one has to grow with it.
    QTest::qWait(2500);
    EXPECT_EQ(Frame->dfFreeSpace->text(), QString()) << "the figures were read after the medium had gone";
    EXPECT_FALSE(Frame->MediumErasable());
    Frame->SetDeviceChangeSource(nullptr);
}

// ---- The design editor -----------------------------------------------------------------------------------

class DiscDesign : public CollectionViewerTest {
protected:
    // Pseudo-drives left registered by an earlier test would give this frame a medium, so they are
    // cleared before the devices are loaded.
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        TDiscBurner::ClearPseudoDrives();
        Frame = std::make_unique<TfraFileBurner>();
        Frame->LoadDevices();
    }
    // The frame is destroyed before the base fixture takes down the viewer, the dialogs and the
    // scratch folder that the tests share with it.
    void TearDown() override
    {
        Frame.reset();
        CollectionViewerTest::TearDown();
    }
    QString Source(const QString& Name) { return WriteBytes(Scratch.path() + QLatin1Char('/') + Name, QByteArray("x")); }
    // Each design file as "folder|name".
    QStringList Design() const
    {
        QStringList entries;
        for (int i = 0; i < Frame->BurnFiles()->Count(); ++i) {
            const TBurnFile* f = Frame->BurnFiles()->Items(i);
            entries << f->TargetFolder() + QLatin1Char('|') + QFileInfo(f->FileName()).fileName();
        }
        entries.sort();
        return entries;
    }
    QStringList Captions() const
    {
        QStringList texts;
        for (int i = 0; i < Frame->lvFiles->topLevelItemCount(); ++i) texts << Frame->lvFiles->topLevelItem(i)->text(0);
        return texts;
    }
    // The folder AB beside A is there on purpose: comparing paths by their beginning alone would
    // take AB for a part of A. A\B gives a true subfolder for the same edits to reach.
    void Fill()
    {
        Frame->AddFile(QStringLiteral("A"), Source("a1.txt"), QString());
        Frame->AddFile(QStringLiteral("A\\B"), Source("b1.txt"), QString());
        Frame->AddFile(QStringLiteral("AB"), Source("ab1.txt"), QString());
        Frame->AddFile(QString(), Source("root.txt"), QString());
        Frame->RebuildFolderTree();
    }
    std::unique_ptr<TfraFileBurner> Frame;
};

TEST_F(DiscDesign, TheTreeFollowsTheFilesFolders)
{
    Fill();
    QTreeWidgetItem* root = Frame->tvFolders->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("CD"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("A"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("AB"));
    // A folder path leaves out the root's own caption and joins the levels with backslashes.
    EXPECT_EQ(Frame->FolderPath(root->child(0)->child(0)), QStringLiteral("A\\B"));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("root.txt")});
    // The lookup ignores case: "a" finds the folder A. Selecting it switches the file list to the
    // files directly in it, so b1.txt from A\B is not listed.
    Frame->tvFolders->setCurrentItem(Frame->FindFolderNode(QStringLiteral("a")));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("a1.txt")});
}

TEST_F(DiscDesign, EditsOfFoldersFilesAndTheRoot)
{
    // Each edit starts from the four files of Fill, and the expected design lists what must remain
    // afterwards, including the files that the edit must leave alone.
    const struct {
        const char* Case;
        std::function<void(TfraFileBurner&)> Edit;
        QStringList Design;
    } cases[] = {
        {"delete A, not AB",
         [this](TfraFileBurner& f) {
             f.tvFolders->setCurrentItem(f.FindFolderNode(QStringLiteral("A")));
             Dialogs->Press(mbYes);
             // The selected folder goes together with its subfolder, so both a1.txt and b1.txt
             // disappear while AB stays.
             f.DeleteFolder();
         },
         {QStringLiteral("AB|ab1.txt"), QStringLiteral("|root.txt")}},
        {"rename A to C",
         [](TfraFileBurner& f) {
             QTreeWidgetItem* node = f.FindFolderNode(QStringLiteral("A"));
             // Changing the text raises the tree's change signal. The new name has to reach the
             // files in subfolders as well, so A\B becomes C\B.
             node->setText(0, QStringLiteral("C"));  // as the in-place edit ends
         },
         {QStringLiteral("AB|ab1.txt"), QStringLiteral("C\\B|b1.txt"), QStringLiteral("C|a1.txt"), QStringLiteral("|root.txt")}},
        {"rename A to AB refused",
         [](TfraFileBurner& f) { f.FindFolderNode(QStringLiteral("A"))->setText(0, QStringLiteral("ab")); },
         {QStringLiteral("A\\B|b1.txt"), QStringLiteral("AB|ab1.txt"), QStringLiteral("A|a1.txt"), QStringLiteral("|root.txt")}},
        {"declined folder removal",
         [this](TfraFileBurner& f) {
             f.tvFolders->setCurrentItem(f.FindFolderNode(QStringLiteral("A\\B")));
             Dialogs->Press(mbNo);
             f.DeleteFolder();
         },
         {QStringLiteral("A\\B|b1.txt"), QStringLiteral("AB|ab1.txt"), QStringLiteral("A|a1.txt"), QStringLiteral("|root.txt")}},
        {"move a file into a folder holding the same source",
         [](TfraFileBurner& f) {
             // Puts a second entry for root.txt into AB while the first stays in the root, giving
             // five entries. The drop then has to end with one entry in AB, not two, which brings
             // the design back to four.
             f.AddFile(QStringLiteral("AB"), f.BurnFiles()->Items(0)->FileName().section('/', 0, -2) + "/root.txt", QString());
             f.RebuildFolderTree();  // root selected, root.txt listed
             // The drop moves the selected rows of the list, so without a selection there would be
             // nothing to move.
             f.lvFiles->topLevelItem(0)->setSelected(true);
             f.TreeDrop(f.lvFiles, f.FindFolderNode(QStringLiteral("AB")));
         },
         {QStringLiteral("AB|ab1.txt"), QStringLiteral("AB|root.txt"), QStringLiteral("A\\B|b1.txt"), QStringLiteral("A|a1.txt")}},
    };
    for (const auto& c : cases) {
        // Clearing first keeps the result of one edit from showing up in the next case.
        Frame->ClearDesign();
        Fill();
        c.Edit(*Frame);
        QStringList expected = c.Design;
        expected.sort();
        EXPECT_EQ(Design(), expected) << c.Case;
    }
    EXPECT_TRUE(Messages().contains(QStringLiteral("A folder named ab already exists.")));
    // The root names the disc.
    Frame->tvFolders->topLevelItem(0)->setText(0, QStringLiteral("HOLIDAY"));
    EXPECT_EQ(Frame->VolumeName(), QStringLiteral("HOLIDAY"));
    // The new name must survive a rebuild, so the root's caption has to come from the stored
    // volume name and not from the old tree item.
    Frame->RebuildFolderTree();
    EXPECT_EQ(Frame->tvFolders->topLevelItem(0)->text(0), QStringLiteral("HOLIDAY"));
}

TEST_F(DiscDesign, NewFolderNamesAndInvalidFileCaptions)
{
    Fill();
    QTreeWidgetItem* root = Frame->tvFolders->topLevelItem(0);
    // The three typed answers meet three outcomes in turn: an empty name is refused, "a" clashes
    // with the existing A, and "Empty" is created.
    Dialogs->Type(QString());
    Frame->NewFolder();
    Dialogs->Type(QStringLiteral("a"));
    Frame->NewFolder();
    Dialogs->Type(QStringLiteral("Empty"));
    Frame->NewFolder();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("No name specified. The folder will not be created."),
                                       QStringLiteral("A folder named a already exists.")}));
    // Prompts are recorded apart from messages: three prompts were shown, but only two of them led
    // to a message.
    EXPECT_EQ(Dialogs->Prompts, (QStringList{QStringLiteral("New Folder"), QStringLiteral("New Folder"),
                                             QStringLiteral("New Folder")}));
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("Empty"));
    Frame->RebuildFolderTree();
    // The tree is built from the folders of the files, so a folder without files exists only until
    // the next rebuild. The root is fetched again because the rebuild may have replaced its item.
    EXPECT_EQ(Frame->tvFolders->topLevelItem(0)->childCount(), 2);  // the empty folder is gone

    // A file caption: an invalid name is refused and the caption stays.
    QTreeWidgetItem* item = Frame->lvFiles->topLevelItem(0);
    // The handler puts the old caption back, so the item shows a name that the design really
    // holds.
    item->setText(0, QStringLiteral("a/b"));
    EXPECT_EQ(item->text(0), QStringLiteral("root.txt"));
    EXPECT_EQ(Messages().last(), QStringLiteral("a/b is not a valid file name."));
    item->setText(0, QStringLiteral("ROOT2.txt"));
    // Joining the target names of the four files shows that exactly one of them was changed,
    // whichever position root.txt has in the design.
    EXPECT_EQ(Frame->BurnFiles()->Items(3)->TargetName + Frame->BurnFiles()->Items(0)->TargetName +
                  Frame->BurnFiles()->Items(1)->TargetName + Frame->BurnFiles()->Items(2)->TargetName,
              QStringLiteral("ROOT2.txt"));
}

TEST_F(DiscDesign, FilesAndFoldersFromTheDrives)
{
    Fill();
    TScriptedFileDialogs files;
    TFileDialogsScope scope(&files);
    const QString pictures = Scratch.path() + QStringLiteral("/pictures");
    QDir().mkpath(pictures + QStringLiteral("/day2"));
    WriteBytes(pictures + QStringLiteral("/p1.jpg"), QByteArray("1"));
    WriteBytes(pictures + QStringLiteral("/day2/p2.jpg"), QByteArray("2"));
    // Files and folders read from a drive go into the folder selected in the tree, so each import
    // below selects its target first.
    Frame->tvFolders->setCurrentItem(Frame->FindFolderNode(QStringLiteral("AB")));
    files.Choose(Source("added.txt"));
    Frame->AddFilesFromMedia();
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("ab1.txt"), QStringLiteral("added.txt")}));

    Frame->tvFolders->setCurrentItem(Frame->FindFolderNode(QStringLiteral("A")));
    files.Choose(pictures);
    Dialogs->Press(mbYes);
    Frame->AddFolderFromMedia();
    // After the import the new folder is the selected one. The list shows just p1.jpg, as p2.jpg
    // lies one level further down, in day2.
    EXPECT_EQ(Frame->FolderPath(Frame->SelectedFolder()), QStringLiteral("A\\pictures"));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("p1.jpg")});
    EXPECT_TRUE(Design().contains(QStringLiteral("A\\pictures\\day2|p2.jpg")));
    EXPECT_TRUE(Messages()[0].startsWith(QLatin1String("Are you sure you want to read folder ")));
    EXPECT_TRUE(Messages()[0].endsWith(QLatin1String(" into the disc folder \\A?")));
    // The folder exists now: reading it in again is refused.
    Frame->tvFolders->setCurrentItem(Frame->FindFolderNode(QStringLiteral("A")));
    files.Choose(pictures);
    Dialogs->Press(mbYes);
    Frame->AddFolderFromMedia();
    EXPECT_EQ(Messages().last(), QStringLiteral("A folder named pictures already exists."));
}

TEST_F(DiscDesign, CommandsFollowTheFocusAndTheSelection)
{
    Fill();
    Frame->show();
    QApplication::setActiveWindow(Frame.get());
    Frame->tvFolders->setFocus();
    QApplication::processEvents();
    // The actions depend on which widget has the focus, so on a platform that gives none the
    // checks below would say nothing about the code.
    if (!Frame->tvFolders->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
    Frame->tvFolders->setCurrentItem(Frame->tvFolders->topLevelItem(0));
    Frame->UpdateActions();
    EXPECT_TRUE(Frame->actNewFolder->isEnabled());
    // Del is shared by deleting folders and deleting files, so an action gives up its shortcut
    // while it is disabled. Two actions holding the same key at once would make it ambiguous in
    // Qt.
    EXPECT_EQ(Frame->actNewFolder->shortcut(), QKeySequence(QStringLiteral("Ins")));
    // The selected item is the root, which stands for the disc itself and can be renamed but not
    // deleted.
    EXPECT_FALSE(Frame->actDeleteFolder->isEnabled());
    EXPECT_TRUE(Frame->actDeleteFolder->shortcut().isEmpty());
    EXPECT_FALSE(Frame->actDeleteFiles->isEnabled());
    EXPECT_TRUE(Frame->actRenameCD->isEnabled());
    EXPECT_TRUE(Frame->actBurnDisc->isEnabled());
    EXPECT_FALSE(Frame->actEraseDiscQuick->isEnabled());  // no medium
    Frame->tvFolders->setCurrentItem(Frame->FindFolderNode(QStringLiteral("A")));
    Frame->UpdateActions();
    EXPECT_TRUE(Frame->actDeleteFolder->isEnabled());
    EXPECT_EQ(Frame->actDeleteFolder->shortcut(), QKeySequence(QStringLiteral("Del")));
    EXPECT_TRUE(Frame->actRenameFolder->isEnabled());
    // Moving the focus to the list hands Del over to the file command, although the folder A is
    // still selected in the tree.
    Frame->lvFiles->setFocus();
    Frame->lvFiles->setCurrentItem(Frame->lvFiles->topLevelItem(0));
    Frame->lvFiles->topLevelItem(0)->setSelected(true);
    QApplication::processEvents();
    Frame->UpdateActions();
    EXPECT_TRUE(Frame->actDeleteFiles->isEnabled());
    EXPECT_EQ(Frame->actDeleteFiles->shortcut(), QKeySequence(QStringLiteral("Del")));
    EXPECT_TRUE(Frame->actRenameFile->isEnabled());
    EXPECT_FALSE(Frame->actDeleteFolder->isEnabled());
    EXPECT_FALSE(Frame->actNewFolder->isEnabled());
}

TEST_F(DiscDesign, ImagesDroppedFromACollectionViewer)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    MakeViewer().SetCollection(gallery, true);
    // Just the first and the third image are marked, so a drop has to bring in g01.jpg and g03.jpg
    // and leave out the one between them.
    gallery->Items()->Items(0)->SetMarked(true);
    gallery->Items()->Items(2)->SetMarked(true);
    Fill();
    QTreeWidgetItem* selected = Frame->FindFolderNode(QStringLiteral("A"));
    Frame->tvFolders->setCurrentItem(selected);
    QObject* list = Viewer->ListView1;
    // The tree refuses a drop on the folder that is already selected but takes one on another
    // folder. The file list takes images from the viewer and refuses its own rows.
    EXPECT_FALSE(Frame->AcceptsTreeDrop(list, selected));
    EXPECT_TRUE(Frame->AcceptsTreeDrop(list, Frame->FindFolderNode(QStringLiteral("AB"))));
    EXPECT_TRUE(Frame->AcceptsListDrop(list));
    EXPECT_FALSE(Frame->AcceptsListDrop(Frame->lvFiles));
    // A drop on the list goes into the selected folder, here A.
    Frame->ListDrop(list);
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("a1.txt"), QStringLiteral("g01.jpg"), QStringLiteral("g03.jpg")}));
    Frame->TreeDrop(list, Frame->FindFolderNode(QStringLiteral("AB")));
    int referenced = 0;
    for (int i = 0; i < Frame->BurnFiles()->Count(); ++i) {
        const TBurnFile* f = Frame->BurnFiles()->Items(i);
        // The files added by Fill carry no reference and are skipped.
        if (f->ReferenceID.isEmpty()) continue;
        ++referenced;
        const bool first = f->FileName() == gallery->Items()->Items(0)->FileName;
        EXPECT_EQ(f->ReferenceID, gallery->Items()->Items(first ? 0 : 2)->GUID());
    }
    // Two images dropped on two folders make four entries; the same image may stand in the design
    // once for each folder. Each entry keeps the GUID of its image in the gallery.
    EXPECT_EQ(referenced, 4);
}

}  // namespace
}  // namespace brs::test

namespace brs::test {
namespace {

// A write that fails part way (the file size limit of a child process) burns nothing: no disc numbers stay,
// the dialog does not close with OK (so no host hears of burned files), and no "done" text appears.
TEST_F(FileBurner, AWriteThatFailsLeavesEveryFileUnburned)
{
    const QString drive = Path("limited.iso");
    const QString source = MakeFile("src/four.bin", 4 * MB);
    QProcess probe;
    // The size limit applies to a whole process, so the burn runs in a helper program and the
    // tests here stay unaffected. Its arguments are the drive file, a 4 MB source and a limit of 1
    // MB, so the write is bound to break off before the file is complete.
    probe.start(QStringLiteral(BRS_BURN_PROBE), {drive, source, QString::number(1 * MB)});
    ASSERT_TRUE(probe.waitForFinished(120000));
    // An exit code means something only after a normal exit, so a crash of the helper is ruled out
    // first.
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // The helper reports its outcome as lines of the form name=value, which are searched below
    // without relying on their order.
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("burned=0"))) << lines.join("|").toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("result=%1").arg(int(mrOk)))) << lines.join("|").toStdString();
    bool failed = false;
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QLatin1String("Write/burn CD process done."))) << qPrintable(line);
        // The fixed beginning is 51 characters long, so a line of more than 60 has at least 10
        // characters of error text behind it. A message with an empty or very short reason does
        // not count.
        if (line.startsWith(QLatin1String("message=write/burn CD process finished with error: ")) && line.size() > 60)
            failed = true;
    }
    EXPECT_TRUE(failed) << lines.join("|").toStdString();
}

}  // namespace
}  // namespace brs::test
