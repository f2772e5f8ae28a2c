// The effect processor's undo stack: sequences of operations, undo and redo over every pixel format, the
// unsaved-changes question, and the private folder of the step files (place, mode, fresh name, removal,
// stale folders of crashed runs, a failing write).
#include "EffectTestSupport.h"

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace brs::test {

namespace {

class UndoStack : public EffectTest {};

const TImageFormat AllFormats[] = {ifBlackWhite, ifColor16, ifColor256, ifGray256, ifTrueColor};

QString FormatName(TImageFormat Format) { return ImageFormatStr(Format); }

// A folder the test and the child process it starts (which runs the test again up to the child's part)
// share: the parent's scratch folder, handed on in the environment; TMPDIR points below it for both.
class TSharedFolder {
public:
    explicit TSharedFolder(const QString& Scratch)
        : FOldTemp(qgetenv("TMPDIR")), FInherited(qEnvironmentVariableIsSet(Variable))
    {
        if (!FInherited) qputenv(Variable, QFile::encodeName(Scratch));
        Path = QString::fromLocal8Bit(qgetenv(Variable));
        Temp = Path + "/tmp";
        QDir().mkpath(Temp);
        qputenv("TMPDIR", QFile::encodeName(Temp));
    }
    ~TSharedFolder()
    {
        if (FInherited) return;
        qunsetenv(Variable);
        if (FOldTemp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", FOldTemp);
    }
    QString Path, Temp;

private:
    static constexpr const char* Variable = "BRS_EFFECT_TEST_SHARED";
    QByteArray FOldTemp;
    bool FInherited;
};

// Folders of undo steps directly below Base.
QStringList UndoFolders(const QString& Base)
{
    return QDir(Base).entryList({QString::fromLatin1(UndoFolderPrefix) + QLatin1Char('*')},
                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

// Three operations, two undos and a new one leave two steps and delete the third file; every undo gives
// back the picture as it was before the operation, bit for bit, in every pixel format.
TEST_F(UndoStack, ThreeOperationsTwoUndosAndANewOne)
{
    for (TImageFormat format : AllFormats) {
        SCOPED_TRACE(FormatName(format).toStdString());
        auto item = RecordWith(*FormatPicture(format));
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        std::vector<std::unique_ptr<TDibGraphic>> before;
        before.push_back(CopyOf(item->Graphic()));
        p.EffectNegative(item.get());
        before.push_back(CopyOf(item->Graphic()));
        p.EffectFlip(item.get(), true, false);
        before.push_back(CopyOf(item->Graphic()));
        p.EffectFlip(item.get(), false, true);
        ASSERT_EQ(p.UndoIndex, 2);
        EXPECT_EQ(StepHints(p), QStringList({"Negative", "Flip Horizontal", "Flip Vertical"}));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(QFile::exists(p.UndoFileName(i))) << i;

        p.EffectUndo(item.get());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *before[2]));
        p.EffectUndo(item.get());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *before[1]));
        EXPECT_EQ(p.UndoIndex, 0);
        EXPECT_EQ(p.UndoHint(), "Negative");
        EXPECT_EQ(p.RedoHint(), "Flip Horizontal");
        EXPECT_EQ(item->Graphic()->XDotsPerInch(), 150);
        EXPECT_EQ(item->Graphic()->YDotsPerInch(), 300);

        p.EffectNegative(item.get());
        EXPECT_EQ(p.UndoSteps()->Images(), 2);
        EXPECT_EQ(p.UndoIndex, 1);
        EXPECT_EQ(StepHints(p), QStringList({"Negative", "Negative"}));
        EXPECT_TRUE(QFile::exists(p.UndoFileName(1)));
        EXPECT_FALSE(QFile::exists(p.UndoFileName(2)));
        EXPECT_FALSE(p.CanRedo());
        EXPECT_EQ(events.Effects, 6);  // three operations, two undos, one more operation
        // The steps keep no pixels in memory.
        for (int i = 0; i < p.UndoSteps()->Images(); ++i) EXPECT_TRUE(p.UndoSteps()->Items()->Items(i)->Graphic()->IsEmpty());
    }
}

// Undo then redo gives back the picture bit for bit and leaves both hints as they were; an explicit step
// below UndoIndex gives back that step's picture and UndoIndex still goes down by one.
TEST_F(UndoStack, UndoRedoAndExplicitSteps)
{
    for (TImageFormat format : AllFormats) {
        SCOPED_TRACE(FormatName(format).toStdString());
        auto item = RecordWith(*FormatPicture(format));
        TEffectProcessor p(nullptr, true);
        auto original = CopyOf(item->Graphic());
        p.EffectNegative(item.get());
        p.EffectFlip(item.get(), true, true);
        p.EffectNegative(item.get());
        auto last = CopyOf(item->Graphic());

        p.EffectUndo(item.get());
        const QString undoHint = p.UndoHint(), redoHint = p.RedoHint();
        EXPECT_EQ(undoHint, "Flip Horizontal");
        EXPECT_EQ(redoHint, "Negative");
        auto undone = CopyOf(item->Graphic());
        p.EffectRedo(item.get());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *last));
        p.EffectUndo(item.get());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *undone));
        EXPECT_EQ(p.UndoHint(), undoHint);
        EXPECT_EQ(p.RedoHint(), redoHint);

        // Step 0 holds the original picture; UndoIndex goes from 1 to 0.
        ASSERT_EQ(p.UndoIndex, 1);
        p.EffectUndo(item.get(), 0);
        EXPECT_TRUE(SamePicture(*item->Graphic(), *original));
        EXPECT_EQ(p.UndoIndex, 0);
        EXPECT_EQ(p.UndoSteps()->Images(), 3);
    }
}

// With undo off nothing is written anywhere and nothing can be undone; an empty graphic stores no step but
// the operation still runs; no record or nothing to undo changes nothing.
TEST_F(UndoStack, NoStepsWithoutUndoOrPixels)
{
    ModelOptions->TempLoc = Scratch.path();
    auto item = RecordWith(*FormatPicture(ifTrueColor));
    {
        TEffectProcessor p(FakeModel(), false);
        p.EffectNegative(item.get());
        p.EffectGray(item.get(), 2);
        p.EffectAntiAlias(item.get());
        EXPECT_FALSE(p.CanUndo());
        EXPECT_EQ(p.UndoSteps()->Images(), 0);
        EXPECT_TRUE(p.TempFolder().isEmpty());
        EXPECT_TRUE(QDir(Scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    TOwnedPtr<TImageItem> empty(NewObject<TImageItem>(nullptr));
    p.EffectContrast(empty.get(), 10);
    EXPECT_FALSE(p.CanUndo());
    EXPECT_EQ(events.Effects, 1);
    p.EffectUndo(item.get());  // nothing to undo: only the event
    p.EffectRedo(item.get());
    p.EffectUndo(nullptr);
    EXPECT_EQ(events.Effects, 3);
    EXPECT_EQ(p.UndoIndex, -1);
}

// EffectSaveCheck asks nothing without steps; Yes keeps the stack, No resets it, Cancel keeps it.
TEST_F(UndoStack, SaveCheckAsksOnlyWithChanges)
{
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    TEffectProcessor p(nullptr, true);
    EXPECT_EQ(p.EffectSaveCheck(nullptr, true), 0);
    EXPECT_TRUE(dialogs.Requests.empty());

    auto item = RecordWith(*FormatPicture(ifTrueColor));
    p.EffectNegative(item.get());
    const struct {
        TMsgDlgBtn Press;
        bool AllowCancel;
        TModalResult Result;
        bool Kept;
    } cases[] = {{mbYes, false, 6, true}, {mbCancel, true, 2, true}, {mbNo, true, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Result));
        ASSERT_TRUE(p.CanUndo());
        dialogs.Requests.clear();
        dialogs.Press(c.Press);
        EXPECT_EQ(p.EffectSaveCheck(nullptr, c.AllowCancel), c.Result);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Message, "Changes to the image have not been saved yet. Save them now?");
        EXPECT_EQ(dialogs.Requests[0].DlgType, mtConfirmation);
        TMsgDlgButtons expected{mbYes, mbNo};
        if (c.AllowCancel) expected = TMsgDlgButtons{mbYes, mbNo, mbCancel};
        EXPECT_TRUE(dialogs.Requests[0].Buttons == expected);
        EXPECT_EQ(p.CanUndo(), c.Kept);
    }
    EXPECT_EQ(p.UndoSteps()->Images(), 0);
    EXPECT_FALSE(QFile::exists(p.UndoFileName(0)));
}

// ---- The private folder ---------------------------------------------------------------------------------

// Without a model the folder lies in the temporary folder, with one in the options' TempLoc; mode 0700; a
// fresh name beside planted files and links of the same prefix; the steps keep their names inside it; it is
// gone after destruction.
TEST_F(UndoStack, PrivateFolderPlaceModeAndRemoval)
{
    const QString loc = Scratch.filePath("loc");
    ASSERT_TRUE(QDir().mkpath(loc));
    ModelOptions->TempLoc = loc;
    const QString outside = Scratch.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // Planted beside: a file, a link to a folder elsewhere and a folder without a lock.
    Put(loc + "/brs-undo-planted", "x");
    ASSERT_TRUE(QFile::link(outside, loc + "/brs-undo-linked"));
    ASSERT_TRUE(QDir().mkpath(loc + "/brs-undo-folder"));

    auto item = RecordWith(*FormatPicture(ifTrueColor));
    struct TCase {
        const char* Name;
        TImageModel* Model;
        QString Base;
    } const cases[] = {{"no model", nullptr, QDir::tempPath()}, {"model", FakeModel(), loc}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString folder;
        {
            TEffectProcessor p(c.Model, true);
            TEffectProcessor other(c.Model, true);
            p.EffectNegative(item.get());
            other.EffectNegative(item.get());
            folder = QDir::cleanPath(p.TempFolder());
            EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(c.Base).absoluteFilePath());
            EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("brs-undo-"));
            EXPECT_NE(QDir::cleanPath(other.TempFolder()), folder);
            const unsigned mode = ModeOf(folder);
            EXPECT_TRUE(S_ISDIR(mode)) << folder.toStdString();
            EXPECT_EQ(mode & 0777, 0700u);
            EXPECT_EQ(p.UndoFileName(0), p.TempFolder() + p.UndoPrefix + "0.tif");
            EXPECT_TRUE(p.UndoPrefix.startsWith('{') && p.UndoPrefix.endsWith('}'));
            EXPECT_TRUE(QFile::exists(p.UndoFileName(0)));
            EXPECT_NE(p.UndoPrefix, other.UndoPrefix);
        }
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }
    // The planted entries are untouched, and nothing was written through the link.
    EXPECT_EQ(Content(loc + "/brs-undo-planted"), "x");
    EXPECT_TRUE(QFileInfo(loc + "/brs-undo-linked").isSymLink());
    EXPECT_TRUE(QFileInfo(loc + "/brs-undo-folder").isDir());
    EXPECT_TRUE(QDir(outside).isEmpty());
}

// A run killed with SIGKILL leaves its folder; the next unit start removes it, while a live processor's
// folder stays.
TEST_F(UndoStack, StaleFoldersOfKilledRunsAreRemovedAtStart)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const TSharedFolder shared(Scratch.path());
    const QString temp = shared.Temp;
    const QString report = shared.Path + "/child-folder.txt";
    auto item = RecordWith(*FormatPicture(ifColor256));
    EXPECT_EXIT(
        {
            TEffectProcessor child(nullptr, true);
            child.EffectNegative(item.get());
            Put(report, child.TempFolder().toUtf8());
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QString stale = QDir::cleanPath(QString::fromUtf8(Content(report)));
    ASSERT_TRUE(QFileInfo(stale).isDir()) << stale.toStdString();
    EXPECT_EQ(QFileInfo(stale).absolutePath(), QFileInfo(temp).absoluteFilePath());

    TEffectProcessor live(nullptr, true);
    live.EffectNegative(item.get());
    const QString liveFolder = QDir::cleanPath(live.TempFolder());
    EXPECT_EQ(UndoFolders(temp).size(), 2);
    FinalizeEffects();
    InitializeEffects();  // the next start
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(liveFolder).isDir());
    EXPECT_TRUE(QFile::exists(live.UndoFileName(0)));
    EXPECT_EQ(RemoveStaleUndoFolders(temp), 0);
}

// The child of FailedStepWriteChangesNothing: its exit code names the first check that failed (0: all held).
[[noreturn]] void FailingWritesChild(TImageItem* Item)
{
    int failed = 0;
    auto check = [&failed](bool Held, int Number) {
        if (!Held && failed == 0) failed = Number;
    };
    TEffectProcessor p(nullptr, true);
    p.EffectNegative(Item);
    p.EffectFlip(Item, true, false);
    p.EffectUndo(Item);  // step 1 holds the flipped picture, UndoIndex 0
    const QByteArray step0 = Content(p.UndoFileName(0)), step1 = Content(p.UndoFileName(1));
    auto picture = CopyOf(Item->Graphic());
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    check(setrlimit(RLIMIT_FSIZE, &limit) == 0, 1);
    // A new operation: the store fails, the operation does not run.
    bool raised = false;
    try {
        p.EffectNegative(Item);
    } catch (const Exception&) {
        raised = true;
    }
    check(raised, 2);
    check(p.UndoIndex == 0, 3);
    check(SamePicture(*Item->Graphic(), *picture), 4);
    check(Content(p.UndoFileName(0)) == step0, 5);
    // The redo step was dropped before the store was tried.
    check(!QFile::exists(p.UndoFileName(1)), 6);
    // An undo that cannot store the current picture into the step it undoes: swallowed.
    p.EffectUndo(Item);
    check(p.UndoIndex == 0, 7);
    check(SamePicture(*Item->Graphic(), *picture), 8);
    check(Content(p.UndoFileName(0)) == step0, 9);
    check(!step1.isEmpty(), 10);
    _exit(failed);
}

// A step that cannot be written (the file size limit of RLIMIT_FSIZE, in a child) leaves the image,
// UndoIndex and the older step file as they were, both for a new operation and for an undo.
TEST_F(UndoStack, FailedStepWriteChangesNothing)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const TSharedFolder shared(Scratch.path());
    // Noise compresses badly: each step file is about 190 KiB.
    auto noise = NoisePicture(256, 256, 12345);
    auto item = RecordWith(*noise);
    EXPECT_EXIT(FailingWritesChild(item.get()),
        ::testing::ExitedWithCode(0), "");
}

}  // namespace brs::test
