// The image viewer frame's file commands over camera JPEGs made by the test: Save Changes (the question,
// the file written with its EXIF, a failed write that keeps the file and the undo steps, an unwritable
// format), Save Changes As... (the proposal, the extension, the overwrite question, the TIFF compression,
// the colour page, the next-image question, the save question's Cancel), Delete Image, E-Mail and Print,
// the wallpaper, the view adjustments (also in a window of the view at 1000 %), the image menu and a Send To
// entry starting its program. The answers are scripted.
#include "viewer/frame/ufImageViewer.h"
#include "editors/EffectEditors.h"
#include "editors/dialogSaveSettings.h"
#include "imaging/formats/psd/GraphicEx.h"
#include "model/uWallSched_Files.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Settings.h"
#include "model/uWallSched_Wallpaper.h"
#include "shell/dialogDeleteImage.h"
#include "testing/HandMadePng.h"
#include "testing/PeerTool.h"
#include "testing/ProbeDesktop.h"
#include "transforms/QelEnTransf.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>

namespace brs {
namespace {

// Three images give the middle one a neighbour on both sides, and the last one none after it,
// which the tests for deleting and for saving under a new name depend on.
constexpr int ImageCount = 3;

// The picture is 96 x 64, so a quarter turn is recognised by a size of 64 x 96. The orientation is
// written as the number 1, upright, so the stored size and the shown size agree.
QString MakeCameraJpeg(const QString& Path)
{
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    for (int x = 0; x < 48; ++x) picture.setPixelColor(x, 10, QColor(250, 250, 20));
    EXPECT_TRUE(picture.save(Path, "JPG")) << Path.toStdString();
    test::RunPeerTool(QStringLiteral("exiftool"),
                      {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 20D",
                       "-DateTimeOriginal=2024:05:01 10:00:00", "-Orientation#=1", Path});
    return Path;
}

// Covers the whole file, metadata included, so an equal sum means that nothing at all was written.
// If the file cannot be opened the check fails and the sum is that of empty data.
QByteArray Sha256(const QString& Path)
{
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The output is trimmed because the tools end it with a line break, which would spoil an exact
// comparison.
QString Tool(const char* Program, const QStringList& Arguments)
{
    return QString::fromUtf8(test::RunPeerTool(QString::fromLatin1(Program), Arguments)).trimmed();
}

// The bytes of a graphic's pixels.
QByteArray PixelBytes(const TDibGraphic* Graphic)
{
    // This constructor copies the bytes, so the result stays comparable after the graphic is
    // changed or freed. Row padding is included.
    return QByteArray(reinterpret_cast<const char*>(Graphic->Bits()), Graphic->ScanLineSize() * Graphic->Height());
}

const QString IccFolder = QStringLiteral("/usr/share/color/icc/");

// The monitor settings "On", converting from sRGB to the Adobe-RGB-compatible profile.
void MonitorOn(TfraImageViewer* Frame)
{
    // The frame hands its settings out as read-only, and the tests change them in place. Showing
    // an image or triggering a view action afterwards is what brings the new settings to the
    // screen.
    auto* monitor = const_cast<TICSSettings*>(Frame->MonitorSettings());
    monitor->SetName(QStringLiteral("On"));
    monitor->AutoInputProfile = false;
    monitor->SourceICSFile = IccFolder + QStringLiteral("sRGB.icc");
    monitor->TargetICSFile = IccFolder + QStringLiteral("compatibleWithAdobeRGB1998.icc");
}

// What the save-as dialog was given, and the answers it gives in turn (none left: Cancel).
class TScriptedSaveAs : public IEffectEditors {
public:
    // Everything is held by value, so a record still shows what was proposed after the answer has
    // altered the settings.
    struct TCall {
        QString FileName;
        TTiffCompression Compression;
        bool UseICM;
        QString Source, Target;
        bool ColorPage;
    };
    TEditorAnswer EditSaveAsSettings(TSaveSettings& Settings, bool ColorPage, const TEditorPlace&) override
    {
        // Recorded before any answer runs, so a call is counted even when it ends in Cancel. A
        // test that scripts nothing can therefore read the proposal without writing a file.
        Calls.push_back({Settings.FileName(), Settings.TifCompression, Settings.UseICM,
                         Settings.ICMSettings()->SourceICSFile, Settings.ICMSettings()->TargetICSFile, ColorPage});
        if (Answers.empty()) return eaCancel;
        // The answer is taken out of the queue before it runs, so each one serves a single call,
        // in the order the test added them.
        const auto answer = Answers.front();
        Answers.pop_front();
        return answer(Settings);
    }
    // OK with the file name typed.
    void Choose(const QString& FileName)
    {
        // The name is captured by value because the answer runs later, when the caller's string
        // may be gone.
        Answers.push_back([FileName](TSaveSettings& s) {
            s.SetFileName(FileName);
            return eaOK;
        });
    }
    void Keep() { Answers.push_back([](TSaveSettings&) { return eaOK; }); }
    std::vector<TCall> Calls;
    std::deque<std::function<TEditorAnswer(TSaveSettings&)>> Answers;
};

// Makes a folder refuse new files for the life of the scope, also for the super-user (immutable).
class TLockedFolder {
public:
    explicit TLockedFolder(const QString& Folder) : FFolder(Folder)
    {
        // Permission bits do not stop the super-user, so for user 0 the folder gets the immutable
        // attribute instead. Either way no entry can be created, renamed or removed in it, while
        // the files already there stay readable.
        if (geteuid() == 0)
            test::RunPeerTool(QStringLiteral("chattr"), {QStringLiteral("+i"), Folder});
        else
            QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // This has to run before the temporary folder is cleaned up, since a locked folder cannot be
    // emptied. Tests therefore keep the lock in an inner block.
    ~TLockedFolder()
    {
        if (geteuid() == 0)
            test::RunPeerTool(QStringLiteral("chattr"), {QStringLiteral("-i"), FFolder});
        else
            QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString FFolder;
};

// Each test gets its own folder of three identical JPEGs, a collection listing them and a frame in
// a shown window. Dialogs and the save editor are scripted, and the answers must be queued before
// the command that asks, because the dialogs are answered from the queue while the command runs.
class ImageViewerFileCommandsTest : public ::testing::Test {
protected:
    TDataModelSetup DataModel;  // the program's lists of readable and writable file types
    void SetUp() override
    {
        // The file formats the program registers at start (the writers by extension, Photoshop's reader).
        if (!FileFormatList()) Formats.emplace();
        // The bar setting and the remembered answers live in the stored settings, not in the
        // fixture, so they are put in a known state before the frame is made.
        WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), 0);
        // A remembered answer from an earlier test would keep an ask-once question from being
        // asked, and the tests that count those questions would fail.
        for (const char* key : {"KVskipPastSave", "KVUnsaveable", "KV_Res_skipPastSave"})
            DeleteFromRegistry(QStringLiteral("AskOnce"), QString::fromLatin1(key));
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.filePath(QStringLiteral("photos"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        const QString first = MakeCameraJpeg(Folder + QStringLiteral("/IMG_0.jpg"));
        Collection.reset(NewObject<TImageCollection>(nullptr));
        // IMG_0 is made once and copied for the others, so all three files start with the same
        // bytes. The order of adding is the order in the collection.
        for (int i = 0; i < ImageCount; ++i) {
            const QString name = Folder + QStringLiteral("/IMG_%1.jpg").arg(i);
            if (i > 0) {
                ASSERT_TRUE(QFile::copy(first, name));
            }
            Images.push_back(Add(name));
        }
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        auto* layout = new QVBoxLayout(Window.get());
        Frame = new TfraImageViewer(Window.get());
        layout->addWidget(Frame, 1);
        // Both options are off so that only the image asked for is loaded and the colour page
        // stays out, unless a test turns the monitor profile on.
        Frame->GetOptions()->UseReadAhead = false;
        Frame->GetOptions()->UseMonitorICS = false;
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override
    {
        // The window takes the frame with it and must go first, because the frame points to images
        // the collection owns. Images holds dangling pointers from here on.
        Window.reset();
        Collection.reset();
        ResetImageItemHooks();
    }
    TImageItem* Add(const QString& FileName)
    {
        // The new image is made inside the collection's item list, which owns it. It becomes the
        // last one, and tests use that: after saving the last image there is no next one to offer.
        auto* image = NewObject<TImageItem>(Collection->Items());
        image->FileName = FileName;
        image->SetGUID(TOMService::NewGUID());
        return image;
    }
    // The frame asks about unsaved changes before it moves on, so a test that leaves an edit
    // behind must queue an answer before the next call. The index is not checked.
    void Show(int Index) { Frame->ShowImage(Images[size_t(Index)], false, false, true, false); }
    // Showing another image can be put off by the refresh timer; this runs the event loop until
    // the timer is idle. It returns at once when nothing is pending, and false after three
    // seconds.
    bool WaitForRequest() { return QTest::qWaitFor([&] { return !Frame->timRefresh->isActive(); }, 3000); }
    // Goes straight to the effect processor and leaves one undo step: 96 x 64 becomes 64 x 96. No
    // action is updated on this way, so tests that trigger one afterwards enable it themselves; a
    // disabled QAction ignores trigger().
    void RotateRight() { Frame->EffectProcessor()->EffectRotate(Frame->CurrentImage(), false, 90, clBlack); }
    QAction* Act(const char* Name) const { return Frame->Action(QString::fromLatin1(Name)); }
    // The messages asked, as their texts.
    QStringList Asked() const
    {
        // Lists the ordinary questions only; ask-once questions are kept in AskOnceRequests. The
        // list grows through the whole test unless it is cleared.
        QStringList texts;
        for (const TMessageDialogRequest& r : Dialogs.Requests) texts << r.Message;
        return texts;
    }

    // Declared before the objects that use its files, so the folder is removed after they are
    // gone.
    QTemporaryDir Dir;
    QString Folder;
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    TScriptedSaveAs Editors;
    TEffectEditorsScope EditorsScope{&Editors};
    TOwnedPtr<TImageCollection> Collection;
    std::vector<TImageItem*> Images;
    std::unique_ptr<QWidget> Window;
    TfraImageViewer* Frame = nullptr;
    // Filled only when the program's format list does not exist yet. The fixture then owns it, and
    // it ends with the test.
    std::optional<TFileFormatListSetup> Formats;
};

// ---- Save Changes -------------------------------------------------------------------------------------------------

TEST_F(ImageViewerFileCommandsTest, SaveChangesAsksThenReplacesTheFileKeepingItsExif)
{
    Show(0);
    const QString file = Images[0]->FileName;
    const QByteArray original = Sha256(file);
    RotateRight();
    int saved = 0;
    // Counts only a notification that comes from the first image, so an event sent for another
    // object would leave the count at zero.
    Frame->OnAfterSave() = TNotifyEvent::FromFunction([&](TPersistent* Sender) { saved += Sender == Images[0]; }, Frame);

    // The refusal comes first: it must write nothing and keep the edit, which the second call then
    // saves without turning the picture again.
    Dialogs.Press(mbNo);
    Frame->SaveChanges();
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("Are you sure to save the current changes to %1?\n\nThis "
                                                          "will overwrite your original file.")
                                               .arg(file));
    EXPECT_EQ(Sha256(file), original);
    EXPECT_TRUE(Frame->IsModified());
    EXPECT_EQ(saved, 0);

    // Emptied here so that a thumbnail found after the save can only have been made by it.
    Images[0]->ThumbStream.clear();
    Dialogs.Press(mbYes);
    Frame->SaveChanges();
    EXPECT_NE(Sha256(file), original);
    // The size shows that the pixels themselves were turned. The orientation must still read 1, or
    // a viewer would turn the picture a second time.
    EXPECT_EQ(Tool("identify", {"-format", "%wx%h", file}), QStringLiteral("64x96"));
    EXPECT_EQ(Tool("exiftool", {"-s3", "-Make", file}), QStringLiteral("Canon"));
    EXPECT_EQ(Tool("exiftool", {"-s3", "-n", "-Orientation", file}), QStringLiteral("1"));
    EXPECT_FALSE(Frame->EffectProcessor()->CanUndo());
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(Images[0]->ThumbStream.isEmpty());
}

// Save Changes over a file that is no longer the one the picture was read from says so and asks: a file gone
// (the save would write the picture without its EXIF) or changed since. No writes nothing and keeps the changes.
// A picture read from a file whose data ends early is never written over that file.
TEST_F(ImageViewerFileCommandsTest, SaveChangesOverAFileGoneOrChangedSinceItWasReadAsks)
{
    // Meanwhile is run between loading the picture and saving it. The question is the text
    // expected for that change, with %1 standing for the file's path.
    const struct {
        const char* Case;
        std::function<void(const QString&)> Meanwhile;
        const char* Question;
    } cases[] = {
        {"deleted", [](const QString& File) { ASSERT_TRUE(QFile::remove(File)); },
         "The file %1 is no longer there: it was moved or deleted after it was opened. Saving writes the picture "
         "alone, without the file's Exif, IPTC and XMP data. Save it anyway?"},
        {"changed", [](const QString& File) { Tool("exiftool", {"-q", "-overwrite_original", "-Artist=Someone else", File}); },
         "The file %1 was changed on disk after it was opened. Saving replaces it with the picture shown. Save it anyway?"},
    };
    // Two changes times two answers make four rounds, and each begins with a fresh copy of the
    // first file.
    for (const auto& c : cases)
        for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
            SCOPED_TRACE(std::string(c.Case) + (answer == mbYes ? ", Yes" : ", No"));
            const QString file = Images[1]->FileName;
            // QFile::copy does not overwrite, so what the previous round left must go first.
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(Images[0]->FileName, file));
            // Without this the image would keep the picture of the previous round and would not be
            // read from the new copy.
            Images[1]->Unload();
            Show(1);
            RotateRight();
            c.Meanwhile(file);
            const bool existed = QFileInfo::exists(file);
            const QByteArray before = existed ? Sha256(file) : QByteArray();
            // Cleared only after Show(1), which can ask the save question left over from a round
            // answered with No. From here on the count is that of SaveChanges alone.
            Dialogs.Requests.clear();
            // Two answers are queued: Yes to the usual overwrite question, then the round's own
            // answer to the question about the changed or missing file.
            Dialogs.Press(mbYes);
            Dialogs.Press(answer);
            Frame->SaveChanges();
            ASSERT_EQ(Dialogs.Requests.size(), 2u);
            EXPECT_EQ(Dialogs.Requests[1].Message, QString::fromLatin1(c.Question).arg(file));
            EXPECT_EQ(Dialogs.Requests[1].DlgType, mtWarning);
            if (answer == mbNo) {
                // After No the disk must be as the other program left it: a deleted file stays
                // away, a changed one keeps its new sum and not that of the copy.
                EXPECT_EQ(QFileInfo::exists(file), existed);
                if (existed) EXPECT_EQ(Sha256(file), before);
                EXPECT_TRUE(Frame->IsModified());
                Dialogs.Press(mbNo);  // the save question of the next image shown
            } else {
                EXPECT_EQ(Tool("identify", {"-format", "%wx%h", file}), QStringLiteral("64x96"));
                EXPECT_FALSE(Frame->IsModified());
            }
        }
    // Without a change on disk nothing more is asked.
    Show(2);
    // The counterpart of the rounds above: the file on disk is untouched, so one question is
    // enough and the second answer is not needed.
    RotateRight();
    Dialogs.Requests.clear();
    Dialogs.Press(mbYes);
    Frame->SaveChanges();
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_FALSE(Frame->IsModified());

    // A picture whose data ended early: the save refuses with an error, the file stays.
    const QString cut = Folder + QStringLiteral("/cut.jpg");
    {
        QFile whole(Images[0]->FileName);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile part(cut);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        // The block closes both files before the sum is taken, so all data is on disk. Dropping
        // the last 200 bytes keeps the header and the start of the picture, so the file still
        // opens but its data ends early.
        part.write(whole.readAll().chopped(200));
    }
    const QByteArray cutSum = Sha256(cut);
    TImageItem* damaged = Add(cut);
    Frame->ShowImage(damaged, false, false, true, false);
    ASSERT_EQ(Frame->CurrentImage(), damaged);
    RotateRight();
    Dialogs.Requests.clear();
    Dialogs.Press(mbYes);
    // The second answer closes the error message.
    Dialogs.Press(mbOK);
    // The action's state is not refreshed after RotateRight(), so it is enabled by hand; otherwise
    // trigger() would do nothing and the test would see no question.
    Act("actEffectSave")->setEnabled(true);
    Act("actEffectSave")->trigger();
    EXPECT_EQ(Sha256(cut), cutSum);
    ASSERT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_EQ(Dialogs.Requests[1].DlgType, mtError);
    EXPECT_TRUE(Frame->IsModified());
    // The refused save leaves the edit pending, so leaving the picture asks once more. No lets the
    // frame go to no image at all.
    Dialogs.Press(mbNo);
    Frame->ShowImage(nullptr, false, false, false, false);
}

TEST_F(ImageViewerFileCommandsTest, AFailedSaveKeepsTheFileAndTheUndoSteps)
{
    Show(0);
    const QString file = Images[0]->FileName;
    const QByteArray original = Sha256(file);
    RotateRight();
    {
        // The lock covers the save alone. It ends before the checks, so they look at an ordinary
        // folder.
        TLockedFolder locked(Folder);
        // Yes to overwriting, then OK to the error message.
        Dialogs.Press(mbYes);
        Dialogs.Press(mbOK);
        Act("actEffectSave")->setEnabled(true);
        Act("actEffectSave")->trigger();
    }
    EXPECT_EQ(Sha256(file), original);
    // The edit must survive the failure, so that the user can still save it elsewhere.
    EXPECT_TRUE(Frame->EffectProcessor()->CanUndo());
    ASSERT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_EQ(Dialogs.Requests[1].DlgType, mtError);
    // Three files as before: the failed save has left no partial or temporary file behind.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), size_t(ImageCount));
}

TEST_F(ImageViewerFileCommandsTest, AnUnwritableFormatSaysSoOnceAndGoesToSaveAs)
{
    const QString psd = Folder + QStringLiteral("/layered.psd");
    // The layered format serves because the program can read it but has no writer for it.
    test::RunPeerTool(QStringLiteral("convert"), {Images[0]->FileName, psd});
    TImageItem* image = Add(psd);
    Frame->ShowImage(image, false, false, true, false);
    ASSERT_EQ(Frame->CurrentImage(), image);
    RotateRight();
    // No answer is scripted for the save dialog, so it returns Cancel and the edit stays pending.
    // One recorded call shows that the command did go on to that dialog.
    Frame->SaveChanges();
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("Unsaveable"));
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Message,
              QStringLiteral("Brisval can not save to this file type. Please enter a different file extension."));
    EXPECT_TRUE(Dialogs.Requests.empty());  // no overwrite question for a format that cannot be written
    ASSERT_EQ(Editors.Calls.size(), 1u);
    EXPECT_TRUE(Frame->IsModified());  // the dialog was cancelled
}

// ---- Save Changes As... -------------------------------------------------------------------------------------------

TEST_F(ImageViewerFileCommandsTest, SaveAsProposesANameFromTheMask)
{
    Show(0);
    const QString file = Images[0]->FileName;
    // The last mask uses backslashes and yet the proposal has forward slashes. Its Edited folder
    // does not exist, which is no obstacle for a mere proposal.
    const struct {
        const char* Mask;
        QString Proposal;
    } cases[] = {
        {"", file},                                                       // the image's own name
        {"copy of %FileName.%FileExtension", Folder + QStringLiteral("/copy of IMG_0.jpg")},  // into its folder
        {"%FilePath\\Edited\\%FileName.%FileExtension", Folder + QStringLiteral("/Edited/IMG_0.jpg")},
    };
    for (const auto& c : cases) {
        Frame->GetOptions()->SaveAsFileMask = QString::fromLatin1(c.Mask);
        // Cleared for each mask, so that the single call checked is that of the current round. No
        // answer is scripted, so every round ends in Cancel and the same image can be used again.
        Editors.Calls.clear();
        EXPECT_FALSE(Frame->SaveImageAs(false));
        ASSERT_EQ(Editors.Calls.size(), 1u);
        EXPECT_EQ(Editors.Calls[0].FileName, c.Proposal) << c.Mask;
        EXPECT_FALSE(Editors.Calls[0].ColorPage);
    }
}

TEST_F(ImageViewerFileCommandsTest, SaveAsWritesANewFileAndLeavesTheOriginal)
{
    // The last image is chosen on purpose: with none after it, the question about going to the
    // next image does not come up.
    Show(ImageCount - 1);
    TImageItem* image = Images[ImageCount - 1];
    const QString original = image->FileName;
    const QByteArray originalSum = Sha256(original);
    RotateRight();
    const QString other = Images[0]->FileName;
    const QByteArray otherSum = Sha256(other);

    // An existing target asks; No writes nothing.
    Editors.Choose(other);
    // Refusing to overwrite makes SaveImageAs return false and leaves the edit in place, so the
    // second attempt below writes the same turned picture.
    Dialogs.Press(mbNo);
    EXPECT_FALSE(Frame->SaveImageAs(false));
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("The file %1 already exists. Would you like to overwrite it?").arg(other)});
    EXPECT_EQ(Sha256(other), otherSum);
    EXPECT_TRUE(Frame->IsModified());

    // A name without extension takes the format's.
    Editors.Choose(Folder + QStringLiteral("/turned"));
    ASSERT_TRUE(Frame->SaveImageAs(false));
    const QString target = Folder + QStringLiteral("/turned.jpg");
    EXPECT_EQ(Tool("identify", {"-format", "%wx%h", target}), QStringLiteral("64x96"));
    EXPECT_EQ(Sha256(original), originalSum);
    EXPECT_FALSE(Frame->IsModified());
    // The collection is a gallery: the record takes the new name.
    EXPECT_EQ(image->FileName, target);
    // The last image of its collection: the saved file is shown without a question.
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
    // The saved file is shown through a delayed request, so the current image is meaningful only
    // after the wait.
    ASSERT_TRUE(WaitForRequest());
    // The copy is shown in the frame's scratch image and not in the collection's item, although
    // that item now has the same file name.
    EXPECT_EQ(Frame->CurrentImage(), Frame->ScratchImage());
    EXPECT_EQ(Frame->ScratchImage()->FileName, target);
    EXPECT_EQ(Frame->ScratchImage()->GetImageName(), QStringLiteral("turned.jpg"));
}

// Grey PNGs of 1, 2, 4 and 8 bits whose tRNS level makes every third pixel transparent, shown and written by Save
// Changes As... under a new name: each copy is grey of its picture's depth with the file's level in its tRNS chunk,
// and its transparent pixels are the file's.
TEST_F(ImageViewerFileCommandsTest, SaveAsKeepsTheTransparentPixelsOfALowDepthGreyPng)
{
    // Raised when the source is named and used again for the copy: grey1.png goes with copy1.png.
    // Every target is new, so no overwrite question comes in between.
    int n = 0;
    for (const auto& c : test::GreyKeyCases()) {
        SCOPED_TRACE(::testing::Message() << c.Depth << " bits, key " << int(c.Key));
        const QString source = Folder + QStringLiteral("/grey%1.png").arg(++n);
        ASSERT_TRUE(test::WriteGreyKeyCase(source, c));
        TImageItem* image = Add(source);
        Frame->ShowImage(image, false, false, true, false);
        ASSERT_TRUE(WaitForRequest());
        const QString target = Folder + QStringLiteral("/copy%1.png").arg(n);
        Editors.Choose(target);
        ASSERT_TRUE(Frame->SaveImageAs(false));
        test::ExpectGreyKeyCaseSaved(target, c);
        // The copy is shown next (the last image of its collection): that first.
        ASSERT_TRUE(WaitForRequest());
        ASSERT_EQ(Frame->ScratchImage()->FileName, target);
    }
}

// Save Changes As...: a gallery's record takes the copy's name; a record of a collection the host says is no
// gallery (the batch's own) stays on the original, so that the next batch run processes the original.
TEST_F(ImageViewerFileCommandsTest, SaveAsMovesOnlyAGallerysRecordToTheCopy)
{
    // Both rounds use the same image and differ only in what the host answers about its
    // collection.
    const struct {
        const char* Collection;
        bool Gallery;
    } cases[] = {{"gallery", true}, {"the batch's collection", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Collection);
        // The frame must ask about the very collection the image is in. The function refers to
        // locals of this test, so it is taken away again at the end.
        Frame->IsGalleryCollection = [&](TImageCollection* Collection) {
            EXPECT_EQ(Collection, this->Collection.get());
            return c.Gallery;
        };
        TImageItem* image = Images[0];
        const QString original = Folder + QStringLiteral("/IMG_0.jpg");
        // The gallery round moved the record to the copy; without setting it back, the second
        // round would load copy_1.jpg and not the original.
        image->FileName = original;
        Show(0);
        RotateRight();
        const QString target = Folder + QStringLiteral("/copy_%1.jpg").arg(int(c.Gallery));
        Editors.Choose(target);
        Dialogs.Press(mbNo);  // not to the next image
        ASSERT_TRUE(Frame->SaveImageAs(false));
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_EQ(image->FileName, c.Gallery ? target : original);
        // Waits for the copy to be shown, so that a late request cannot replace the image of the
        // next round.
        ASSERT_TRUE(WaitForRequest());
    }
    // The stored function refers to variables of this test and must not outlive them.
    Frame->IsGalleryCollection = nullptr;
}

TEST_F(ImageViewerFileCommandsTest, SaveAsInAFolderCollectionKeepsTheRecordAndAsksToSkip)
{
    Collection->SetFromExplorer(true);
    // Each round saves to a name built from its answer, so the second one meets no existing file
    // and the queued answer goes to the skip question.
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        Show(0);
        RotateRight();
        const QString target = Folder + QStringLiteral("/copy_%1.jpg").arg(int(answer));
        Editors.Choose(target);
        Dialogs.Press(answer);
        ASSERT_TRUE(Frame->SaveImageAs(false));
        // In a folder collection the record stands for the file on disk, so it stays on the
        // original while the copy is a file of its own.
        EXPECT_EQ(Images[0]->FileName, Folder + QStringLiteral("/IMG_0.jpg"));
        ASSERT_FALSE(Dialogs.AskOnceRequests.empty());
        EXPECT_EQ(Dialogs.AskOnceRequests.back().Key, QStringLiteral("skipPastSave"));
        EXPECT_EQ(Dialogs.AskOnceRequests.back().Message,
                  QStringLiteral("Your image is saved as %1.<br>Would you like to skip to the next image now?").arg(target));
        ASSERT_TRUE(WaitForRequest());
        // Yes moves on to the second image; No stays with the saved copy, which the scratch image
        // shows.
        EXPECT_EQ(Frame->CurrentImage(), answer == mbYes ? Images[1] : Frame->ScratchImage());
    }
}

TEST_F(ImageViewerFileCommandsTest, SaveAsKeepsTheTiffCompression)
{
    const QString tiff = Folder + QStringLiteral("/scan.tif");
    // ImageMagick's Zip is the deflate compression that the dialog must be offered as tcZLib.
    test::RunPeerTool(QStringLiteral("convert"), {Images[0]->FileName, "-compress", "Zip", tiff});
    TImageItem* image = Add(tiff);
    Frame->ShowImage(image, false, false, true, false);
    // Makes sure that the picture was read as a TIFF, without which the compression checked below
    // would not come from the file.
    ASSERT_NE(dynamic_cast<TTiffGraphic*>(image->Graphic()), nullptr);
    EXPECT_FALSE(Frame->SaveImageAs(false));
    ASSERT_EQ(Editors.Calls.size(), 1u);
    EXPECT_EQ(Editors.Calls[0].Compression, tcZLib);
}

TEST_F(ImageViewerFileCommandsTest, WithTheMonitorProfileTheColourPageShowsTheImageProfile)
{
    Show(0);
    // The option is switched between two cancelled saves of the same image, so the difference in
    // the proposals comes from the option alone.
    for (const bool monitor : {false, true}) {
        Frame->GetOptions()->UseMonitorICS = monitor;
        Editors.Calls.clear();
        EXPECT_FALSE(Frame->SaveImageAs(false));
        ASSERT_EQ(Editors.Calls.size(), 1u);
        EXPECT_EQ(Editors.Calls[0].ColorPage, monitor);
        EXPECT_EQ(Editors.Calls[0].UseICM, monitor);
        if (monitor) {
            // Source and target both start at the image's own profile, so accepting the proposal
            // unchanged asks for no conversion to another one.
            EXPECT_EQ(Editors.Calls[0].Source, Frame->ImageProfileName());
            EXPECT_EQ(Editors.Calls[0].Target, Frame->ImageProfileName());
        }
    }
}

// The real save settings dialog: with the monitor profile in use its colour page shows, ICC switched on, both
// profile lists listing the kinds the target list shows and both set to the image profile; without it the
// page is hidden. Cancel writes nothing.
TEST_F(ImageViewerFileCommandsTest, TheSaveDialogsColourPageListsTheTargetKindsOnBothSides)
{
    ASSERT_TRUE(QFileInfo::exists(IccFolder + QStringLiteral("compatibleWithAdobeRGB1998.icc"))) << "icc-profiles-free";
    // Set before the image is shown, so the first display already uses these profiles. The name of
    // the image profile is waited for, since it is not there at once.
    MonitorOn(Frame);
    Show(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame->ImageProfileName().isEmpty(); }, 3000));
    const QString profile = Frame->ImageProfileName();
    // The real editors replace the scripted ones for the rest of this test, so nothing is recorded
    // in Editors here.
    editors::TDialogEffectEditors real;
    TEffectEditorsScope scope(&real);
    for (const bool monitor : {true, false}) {
        SCOPED_TRACE(monitor ? "monitor profile" : "no monitor profile");
        Frame->GetOptions()->UseMonitorICS = monitor;
        bool seen = false;
        // The save dialog is modal and SaveImageAs returns only when it closes, so the checks have
        // to run from inside its event loop. The timer looks every 10 ms for the dialog.
        auto* poll = new QTimer(Frame);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, Frame, [&, poll] {
            // Gives null while no dialog is open or another one is in front; the timer then simply
            // tries again.
            auto* dialog = qobject_cast<editors::TdlgSaveSettings*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped at once so that the checks run a single time. The timer is deleted later
            // because it is still in the middle of its own signal.
            poll->stop();
            poll->deleteLater();
            seen = true;
            const bool pageShown = dialog->pcPages->isTabVisible(dialog->pcPages->indexOf(dialog->tsICS));
            EXPECT_EQ(pageShown, monitor);
            if (monitor) {
                editors::TfraICSSettings* ics = dialog->fraICSSettings1;
                EXPECT_TRUE(dialog->cbUseICM->isChecked());
                EXPECT_FALSE(ics->isHidden());
                // The filter decides which kinds of profile a list holds, so equal filters go with
                // equal lists on both sides.
                EXPECT_EQ(ics->InputFilter, ics->OutputFilter);
                EXPECT_EQ(ics->SourceFiles(), ics->TargetFiles());
                EXPECT_TRUE(ics->SourceFiles().contains(IccFolder + QStringLiteral("compatibleWithAdobeRGB1998.icc")));
                // The position in the combo box is also the position in the list of files, and -1
                // means nothing chosen. It therefore has to be checked before it is used as an
                // index.
                const int source = ics->cmbSource->currentIndex(), target = ics->cmbTarget->currentIndex();
                ASSERT_GE(source, 0);
                ASSERT_GE(target, 0);
                EXPECT_EQ(ics->SourceFiles()[source], profile);
                EXPECT_EQ(ics->TargetFiles()[target], profile);
            }
            // Closes the dialog as Cancel, which lets SaveImageAs return false.
            dialog->reject();
        });
        poll->start();
        EXPECT_FALSE(Frame->SaveImageAs(false));
        // Without this a dialog that never opened would pass, since all other checks are inside
        // the timer's function.
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), ImageCount);
}

TEST_F(ImageViewerFileCommandsTest, YesToTheSaveQuestionThenCancelKeepsTheImageAndItsChanges)
{
    Show(0);
    RotateRight();
    // Yes answers the save question, but the save dialog has no answer queued and cancels. That
    // Cancel must come back as the result of the whole check, or the edit would be lost.
    Dialogs.Press(mbYes);
    EXPECT_EQ(Frame->CheckSave(true), mrCancel);
    EXPECT_EQ(Editors.Calls.size(), 1u);
    Dialogs.Press(mbYes);
    // The same refusal on the way users meet it: the frame does not switch and stays on the edited
    // image.
    Frame->ShowImage(Images[1], false, false, true, false);
    EXPECT_EQ(Frame->CurrentImage(), Images[0]);
    EXPECT_TRUE(Frame->IsModified());
    // Yes and a save that happens: the next image is shown, the changed file written.
    Dialogs.Press(mbYes);
    // Now the save dialog has an answer too, so the save succeeds and the switch goes through.
    Editors.Choose(Folder + QStringLiteral("/kept.jpg"));
    Frame->ShowImage(Images[1], false, false, true, false);
    EXPECT_EQ(Frame->CurrentImage(), Images[1]);
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/kept.jpg")));
}

// ---- Delete Image -------------------------------------------------------------------------------------------------

TEST_F(ImageViewerFileCommandsTest, DeleteAsksAsTheCollectionSays)
{
    // What the dialog would have shown, taken at the moment it would open: the text, the state of
    // the disk choice and whether the user may change it.
    struct TSeen {
        QString Prompt;
        bool FromDisk = false, ChoiceEnabled = false;
    };
    std::vector<TSeen> seen;
    // Stands in for running the dialog. Rejected counts as Cancel, so all three calls below leave
    // the image and the collection as they were.
    Frame->ExecDeleteImage = [&](TdlgDeleteImage* d) {
        seen.push_back({d->Label1->text(), d->GetDeleteFromDisk(), d->cbLeaveOnDisk->isEnabled()});
        return int(QDialog::Rejected);
    };
    Show(0);
    // A locked collection is turned down before the delete dialog is reached, so nothing is
    // recorded in seen.
    Collection->SetLocked(true);
    Frame->DeleteImage();
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("This collection is currently locked.")});
    EXPECT_TRUE(seen.empty());
    Collection->SetLocked(false);

    // The three calls fill seen in this order: 0 for the catalog, 1 for the folder, 2 for the
    // gallery.
    Collection->SetFromCatalog(true);
    Frame->DeleteImage();
    Collection->SetFromExplorer(true);
    Frame->DeleteImage();
    Collection->SetFromGallery(true);
    Frame->DeleteImage();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Prompt, QStringLiteral("Are you sure to delete image IMG_0.jpg from this catalog?"));
    EXPECT_EQ(seen[1].Prompt, QStringLiteral("Are you sure to delete image IMG_0.jpg from this collection?"));
    // In a folder collection removing an image means removing its file, so the choice is set and
    // cannot be changed. In a gallery it starts off and is left to the user.
    EXPECT_TRUE(seen[1].FromDisk);
    EXPECT_FALSE(seen[1].ChoiceEnabled);
    EXPECT_FALSE(seen[2].FromDisk);
    EXPECT_TRUE(seen[2].ChoiceEnabled);
    EXPECT_EQ(Frame->CurrentImage(), Images[0]);
    EXPECT_EQ(Collection->Items()->Count(), ImageCount);
}

TEST_F(ImageViewerFileCommandsTest, DeleteFromDiskShowsTheNextImageAndTheLastOneGivesNoNewImage)
{
    // This switches off the delete dialog but not the question before files are destroyed: with
    // the trash off that question is still asked each time.
    Frame->GetOptions()->ConfirmDelete = false;
    Frame->GetOptions()->DeleteToTrashBin = false;
    Collection->SetFromExplorer(true);
    int deleted = 0, noImage = 0;
    // The image must still exist when this is called, since its state is read here.
    Frame->OnAfterImageDeleted = TNotifyHandledEvent2::FromFunction(
        [&](TPersistent* Sender, TPersistent* Sender2, bool&) {
            ++deleted;
            EXPECT_EQ(Sender2, Collection.get());
            EXPECT_EQ(static_cast<TImageItem*>(Sender)->GetStateIndex(), 1);
        },
        Frame);
    Frame->OnNoNewImage = TNotifyEvent::FromFunction([&](TPersistent*) { ++noImage; }, Frame);

    // No to the disk question: nothing goes.
    Show(1);
    Dialogs.Press(mbNo);
    Frame->DeleteImage();
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("The original image(s) will be deleted from disk. Are you sure?")});
    EXPECT_EQ(Collection->Items()->Count(), ImageCount);

    // Copied before the deletion, because the image and its file name go with the record.
    const QString second = Images[1]->FileName;
    Dialogs.Press(mbYes);
    Frame->DeleteImage();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(Collection->Items()->Count(), ImageCount - 1);
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[2]);  // the one after it

    Dialogs.Press(mbYes);
    Frame->DeleteImage();
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[0]);  // the one before it
    Dialogs.Press(mbYes);
    // No wait follows: with the collection empty no other image is requested, and the frame shows
    // none at once.
    Frame->DeleteImage();
    EXPECT_EQ(Frame->CurrentImage(), nullptr);
    EXPECT_EQ(noImage, 1);
    // The refused deletion at the start is not among the three.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(Collection->Items()->Count(), 0);
}

TEST_F(ImageViewerFileCommandsTest, DeleteToTheTrash)
{
    const QString data = Dir.filePath(QStringLiteral("data"));
    // An unset variable gives a null array and an empty one does not, so the old state can be put
    // back exactly.
    const QByteArray formerData = qgetenv("XDG_DATA_HOME");
    // The desktop trash lies below this folder, so the deleted file goes to the test's own trash
    // and not to the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    Frame->GetOptions()->ConfirmDelete = false;
    Frame->GetOptions()->DeleteToTrashBin = true;
    Collection->SetFromExplorer(true);
    Show(0);
    const QString file = Images[0]->FileName;
    Frame->DeleteImage();
    // The file can be got back from the trash, so with the confirmation off there is no question
    // at all, unlike a deletion from disk.
    EXPECT_TRUE(Dialogs.Requests.empty());
    EXPECT_FALSE(QFileInfo::exists(file));
    // Runs before the variable is put back, because the tool inherits it and would otherwise list
    // another trash. The result is checked only after the environment is restored.
    const QString listed = Tool("trash-list", {});
    if (formerData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", formerData);
    EXPECT_TRUE(listed.contains(file)) << listed.toStdString();
}

// ---- E-Mail, Print, Wallpaper -------------------------------------------------------------------------------------

TEST_F(ImageViewerFileCommandsTest, MailAndPrintHandOverACopyWithTheEditedPicture)
{
    Show(0);
    RotateRight();
    int paused = 0, resumed = 0;
    Frame->OnDoRequestPauseReader = TNotifyEvent::FromFunction([&](TPersistent*) { ++paused; }, Frame);
    Frame->OnDoRequestResumeReader = TNotifyEvent::FromFunction([&](TPersistent*) { ++resumed; }, Frame);
    struct THanded {
        QString Name, File;
        QSize Size;
        int Count = 0;
    } mailed, printed;
    // Makes one handler for each record, so that mail and print share the code and still fill
    // separate results. The values are copied out while the handler runs.
    const auto record = [](THanded& Into) {
        return [&Into](TPersistent*, TImageCollection* c) {
            Into.Count = c->Items()->Count();
            Into.Name = c->CollectionName;
            TImageItem* copy = c->Items()->Items(0);
            Into.File = copy->FileName;
            Into.Size = QSize(copy->Graphic()->Width(), copy->Graphic()->Height());
        };
    };
    Frame->OnMailImages = TCollectionEvent::FromFunction(record(mailed), Frame);
    Frame->OnPrintImages = TCollectionEvent::FromFunction(record(printed), Frame);
    Frame->EMailImage();
    Frame->PrintImage();
    for (const THanded* h : {&mailed, &printed}) {
        EXPECT_EQ(h->Count, 1);
        // The name is still that of the original file while the size is the turned one: the edit
        // travels in the copy's picture and has not been saved to disk.
        EXPECT_EQ(h->File, Images[0]->FileName);
        EXPECT_EQ(h->Size, QSize(64, 96));
    }
    EXPECT_TRUE(mailed.Name.isEmpty());
    EXPECT_EQ(printed.Name, QStringLiteral("IMG_0.jpg"));
    // One pause and one resume for each of the two commands.
    EXPECT_EQ(paused, 2);
    EXPECT_EQ(resumed, 2);

    Frame->OnPrintImages = TCollectionEvent::FromFunction(
        [](TPersistent*, TImageCollection*) { throw Exception(QStringLiteral("no printer")); }, Frame);
    // The handler's error reaches the caller, and the reader is resumed all the same. Without that
    // third resume it would stay paused after a failed print.
    EXPECT_THROW(Frame->PrintImage(), Exception);
    EXPECT_EQ(paused, 3);
    EXPECT_EQ(resumed, 3);
}

// Notes the size of each wallpaper file while it is being applied and reports success. It holds a
// pointer to the test's list, so it must be uninstalled before that list ends.
struct TRecordingSetter : TWallpaperSetter {
    QList<QSize>* Applied;
    explicit TRecordingSetter(QList<QSize>* List) : Applied(List) {}
    bool Apply(const QString& FileName) override
    {
        *Applied << QImage(FileName, "BMP").size();
        return true;
    }
};

TEST_F(ImageViewerFileCommandsTest, WallpaperCropsOnYesOnly)
{
    const QByteArray formerData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("data"))));
    QList<QSize> applied;
    SetWallpaperSetter(std::make_unique<TRecordingSetter>(&applied));
    Show(0);
    const QSize screen = Frame->screen()->size();
    // Yes and No are each followed by a message that needs OK, while Cancel ends the command at
    // the question. That makes 2 + 2 + 1 = 5 messages and two wallpapers.
    for (const TMsgDlgBtn answer : {mbYes, mbNo, mbCancel}) {
        Dialogs.Press(answer);
        if (answer != mbCancel) Dialogs.Press(mbOK);
        Frame->SetAsWallPaper();
    }
    // Done before the assertions: one that fails leaves the test at once, and the setter would be
    // left with a pointer to a list that is gone.
    SetWallpaperSetter(nullptr);
    if (formerData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", formerData);
    ASSERT_EQ(applied.size(), 2);
    EXPECT_EQ(applied[0], screen);  // cropped to the screen
    // Not cropped: the picture's 3 : 2 inside the screen, one side filling it.
    const QSize kept = applied[1];
    EXPECT_TRUE(kept.width() == screen.width() || kept.height() == screen.height()) << kept.width() << "x" << kept.height();
    // For an exact 3 : 2 both products are equal. On a screen of 1280 x 1024 the picture is 1280 x
    // 853: 81920 against 81888, a difference of 32. One row more or less changes it by 96, which
    // is the rounding allowed.
    EXPECT_LE(std::abs(kept.width() * 64 - kept.height() * 96), 96) << kept.width() << "x" << kept.height();
    EXPECT_NE(kept, screen);
    const QStringList asked = Asked();
    ASSERT_EQ(asked.size(), 5);
    EXPECT_EQ(asked[0], QStringLiteral("Would you like to crop the image to fully fit the screen size?"));
    EXPECT_EQ(asked[1], QStringLiteral("The image is set as the active Windows wallpaper."));
}

TEST_F(ImageViewerFileCommandsTest, AWallpaperTheDesktopDoesNotTakeIsSaidToHaveFailed)
{
    const QByteArray formerData = qgetenv("XDG_DATA_HOME");
    const QByteArray formerDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("data"))));
    // A desktop name no setter knows, so the attempt fails in the same way wherever the test runs.
    qputenv("XDG_CURRENT_DESKTOP", "NoSuchDesktop");
    SetWallpaperSetter(nullptr);  // the desktop's own setter
    Show(0);
    Dialogs.Press(mbNo);
    // Closes the failure message; the first answer went to the crop question.
    Dialogs.Press(mbOK);
    Frame->SetAsWallPaper();
    // Both variables are put back before the checks, so a failing assertion cannot leave them
    // changed for later tests.
    for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", formerData}, std::pair{"XDG_CURRENT_DESKTOP", formerDesktop}})
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    const QStringList asked = Asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("The image could not be set as the desktop wallpaper: this desktop does not take a "
                                       "wallpaper from the program."));
}

// ---- View adjustments and the image menu --------------------------------------------------------------------------

TEST_F(ImageViewerFileCommandsTest, ViewAdjustmentsChangeTheScreenOnly)
{
    const QString icc = QStringLiteral("/usr/share/color/icc/");
    ASSERT_TRUE(QFileInfo::exists(icc + QStringLiteral("compatibleWithAdobeRGB1998.icc"))) << "icc-profiles-free";
    auto* monitor = const_cast<TICSSettings*>(Frame->MonitorSettings());
    monitor->SetName(QStringLiteral("Off"));
    Show(0);
    // The first display has to be finished before it is copied as the plain state, and the
    // adjusting message being handled is the sign of that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->MessagesHandled(WM_IV_ADJUST) > 0; }, 3000));
    const TDibGraphic* shown = Frame->isbFull->DisplayedGraphic();
    // Copies and not pointers, because the next adjustment changes what the view shows.
    const QByteArray plain(reinterpret_cast<const char*>(shown->Bits()), shown->ScanLineSize() * shown->Height());
    const QByteArray image(reinterpret_cast<const char*>(Frame->CurrentImage()->Graphic()->Bits()),
                           Frame->CurrentImage()->Graphic()->ScanLineSize() * Frame->CurrentImage()->Graphic()->Height());

    monitor->SetName(QStringLiteral("On"));
    monitor->AutoInputProfile = false;
    monitor->SourceICSFile = icc + QStringLiteral("sRGB.icc");
    monitor->TargetICSFile = icc + QStringLiteral("compatibleWithAdobeRGB1998.icc");
    // Counted before the action, so that the wait below ends only with a message handled after it.
    const int before = Frame->MessagesHandled(WM_IV_ADJUST);
    Act("actViewSharpened")->setEnabled(true);
    Act("actViewSharpened")->trigger();
    EXPECT_EQ(Frame->SharpenAmount(), 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->MessagesHandled(WM_IV_ADJUST) > before; }, 3000));
    // Asked for again, since the view may hold another graphic by now.
    shown = Frame->isbFull->DisplayedGraphic();
    const QByteArray adjusted(reinterpret_cast<const char*>(shown->Bits()), shown->ScanLineSize() * shown->Height());
    EXPECT_EQ(adjusted.size(), plain.size());
    EXPECT_NE(adjusted, plain);
    const TDibGraphic* held = Frame->CurrentImage()->Graphic();
    // The picture in the image is byte for byte what it was: sharpening and conversion went into
    // the displayed copy only.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(held->Bits()), held->ScanLineSize() * held->Height()), image);
    EXPECT_FALSE(Frame->IsModified());
    const QString label = Frame->ICSLabel->text();
    // The label holds markup, so the profile names in it are escaped and must be escaped here as
    // well.
    EXPECT_TRUE(label.contains(QStringLiteral("Image ICM Profile: ") +
                               QString(GetICSProfileDescription(monitor->SourceICSFile)).toHtmlEscaped()))
        << label.toStdString();
    EXPECT_TRUE(label.contains(GetICSProfileDescription(monitor->TargetICSFile).toHtmlEscaped())) << label.toStdString();
}

// The view adjustments stay on the screen: a save while the view is sharpened and monitor-converted writes the
// same pixels as one without them.
TEST_F(ImageViewerFileCommandsTest, WhatSaveWritesIsTheSameWithOrWithoutTheViewAdjustments)
{
    ASSERT_TRUE(QFileInfo::exists(IccFolder + QStringLiteral("compatibleWithAdobeRGB1998.icc"))) << "icc-profiles-free";
    Show(ImageCount - 1);
    RotateRight();
    MonitorOn(Frame);
    const int before = Frame->MessagesHandled(WM_IV_ADJUST);
    Act("actViewSharpened")->setEnabled(true);
    Act("actViewSharpened")->trigger();
    ASSERT_EQ(Frame->SharpenAmount(), 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->MessagesHandled(WM_IV_ADJUST) > before; }, 3000));
    // PNG is lossless, so any difference between the two files would come from the saved pixels
    // and not from the compression.
    const QString adjusted = Folder + QStringLiteral("/adjusted.png"), plain = Folder + QStringLiteral("/plain.png");
    Editors.Choose(adjusted);
    ASSERT_TRUE(Frame->SaveImageAs(true));

    const_cast<TICSSettings*>(Frame->MonitorSettings())->SetName(QStringLiteral("Off"));
    // The action is a switch: triggering it a second time takes the amount from 80 back to 0.
    Act("actViewSharpened")->trigger();
    ASSERT_EQ(Frame->SharpenAmount(), 0);
    QApplication::processEvents();
    Editors.Choose(plain);
    ASSERT_TRUE(Frame->SaveImageAs(true));
    const QImage a(adjusted), b(plain);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), QSize(64, 96)) << "the rotated picture";
    // Both are brought to one pixel format, so the comparison is about colours and not about how
    // each file was stored.
    EXPECT_TRUE(a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32));
}

// At 1000 % the view holds only a window of the displayed picture around the viewport; a scroll moves the
// window, keeping what it had and rendering what comes in. The adjusted window equals a fresh render of the same
// window adjusted once: no part is adjusted twice, none left out.
TEST_F(ImageViewerFileCommandsTest, AtATenfoldZoomTheWindowedCopyIsAdjustedOnceAfterAScroll)
{
    ASSERT_TRUE(QFileInfo::exists(IccFolder + QStringLiteral("compatibleWithAdobeRGB1998.icc"))) << "icc-profiles-free";
    QImage picture(600, 400, QImage::Format_RGB32);
    // Gradients, a product and a 5 x 5 checkerboard make neighbouring regions differ, so a window
    // taken from the wrong place does not match by chance.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 200 + 30, ((x / 5 + y / 5) % 2) * 180 + 40));
    const QString file = Folder + QStringLiteral("/wide.jpg");
    ASSERT_TRUE(picture.save(file, "JPG", 95));
    TImageItem* image = Add(file);
    MonitorOn(Frame);
    Act("actViewSharpened")->setEnabled(true);
    Act("actViewSharpened")->trigger();
    ASSERT_EQ(Frame->SharpenAmount(), 80);
    TImageScrollBox* box = Frame->isbFull;
    // Runs an action and waits until the frame has handled a further adjusting message. The count
    // is taken first, so a message that comes during the action is not missed; after five seconds
    // it gives false.
    const auto adjusted = [&](const std::function<void()>& Action) {
        const int before = Frame->MessagesHandled(WM_IV_ADJUST);
        Action();
        return QTest::qWaitFor([&] { return Frame->MessagesHandled(WM_IV_ADJUST) > before; }, 5000);
    };
    ASSERT_TRUE(adjusted([&] { Frame->ShowImage(image, false, false, true, false); }));
    ASSERT_TRUE(adjusted([&] { box->SetZoomPercent(1000); }));
    // 600 x 400 at ten times the size. The graphic behind it is narrower than that, which is what
    // makes it a window and not the whole picture.
    ASSERT_EQ(box->DisplayedSize(), QSize(6000, 4000));
    ASSERT_LT(box->DisplayedGraphic()->Width(), 6000) << "a window of the picture";
    // The window the frame shows next to the same window of a plain view of the same size, rendered afresh and
    // adjusted once as the frame does; an unadjusted window would not do.
    auto* plain = new TImageScrollBox(Window.get());
    // Which part of the picture a view holds depends on its size and its scroll position, so both
    // must be the same for the two windows to be comparable.
    plain->setGeometry(QRect(QPoint(0, 0), box->size()));
    plain->show();
    plain->Graphic()->Assign(box->Graphic());
    plain->SetZoomPercent(1000);
    const auto adjustedOnce = [&] {
        QApplication::processEvents();
        plain->SetHorzPosition(box->HorzPosition());
        plain->SetVertPosition(box->VertPosition());
        EXPECT_EQ(plain->viewport()->size(), box->viewport()->size());
        // Both windows must start at the same point of the enlarged picture, or the bytes would be
        // compared shifted.
        EXPECT_EQ(plain->DisplayOrigin(), box->DisplayOrigin());
        TOwnedPtr<TImageItem> once(NewObject<TImageItem>(nullptr));
        once->FileName = file;
        once->Graphic()->Assign(plain->DisplayedGraphic());
        // Taken before the effects are applied: if the frame showed a window without adjustment,
        // it would equal this one.
        const QByteArray unadjusted = PixelBytes(once->Graphic());
        TEffectProcessor processor(nullptr, false);
        // Sharpening comes before the colour conversion. The two do not give the same pixels in
        // the other order, so this has to follow the frame's.
        processor.EffectSharpen(once.get(), 80);
        QString source, target;
        processor.EffectICSColors(once.get(), const_cast<TICSSettings*>(Frame->MonitorSettings()), source, target,
                                  false);
        const QByteArray shown = PixelBytes(box->DisplayedGraphic());
        EXPECT_EQ(shown.size(), unadjusted.size());
        EXPECT_NE(shown, unadjusted) << "the window is adjusted";
        return shown == PixelBytes(once->Graphic());
    };
    // A jump renders the window afresh.
    ASSERT_TRUE(adjusted([&] { box->SetHorzPosition(2000); }));
    // Each move is waited for by itself, so the adjustment of one is finished before the next
    // begins.
    ASSERT_TRUE(adjusted([&] { box->SetVertPosition(1500); }));
    EXPECT_TRUE(adjustedOnce()) << "after a jump";
    // A scroll by more than the window's slack and less than the viewport moves the window, keeping a part.
    const QPoint start = box->DisplayOrigin();
    ASSERT_TRUE(adjusted([&] { box->SetHorzPosition(box->HorzPosition() + box->viewport()->width() / 3); }));
    ASSERT_NE(box->DisplayOrigin(), start) << "the window moved";
    // The origin moved by less than the window's width, so old and new window overlap. That
    // overlap is the part that could wrongly be adjusted twice.
    ASSERT_LT(box->DisplayOrigin().x() - start.x(), box->DisplayedGraphic()->Width()) << "and kept a part";
    EXPECT_TRUE(adjustedOnce()) << "after a scroll";
    // The same in the other direction: moving up brings new rows in at the top, where the scroll
    // to the right brought columns in at the side.
    ASSERT_TRUE(adjusted([&] { box->SetVertPosition(box->VertPosition() - box->viewport()->height() / 3); }));
    EXPECT_TRUE(adjustedOnce()) << "after a scroll up";
}

TEST_F(ImageViewerFileCommandsTest, TheImageMenuListsTheCommandsInOrderWithOpenWithAndSendToOnTop)
{
    Show(0);
    // Separators have no text of their own, so they are listed as a dash and their places are
    // checked too.
    const auto texts = [&] {
        QStringList list;
        for (const QAction* a : Frame->pmImage->actions()) list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    const QStringList before = texts();
    const QStringList expected = {
        "&Copy Image To Clipboard", "&Paste Clipboard Image", "-", "&Effects", "&Annotations", "&Selection Tools", "-",
        "View/Hide &Zoom Window", "View Image &Full-Size", "View Image &Best", "View Image Full &Screen",
        "View/Hide &EXIF", "View/Hide &Histogram", "-", "Set as Desktop &Wall Paper", "-", "&E-Mail Image",
        "&Print Image", "-", "Save Changes &As...", "-", "&Delete Image", "-", "&Catalog Selected"};
    EXPECT_EQ(before, expected);
    // Opened twice because the two top entries are added on opening: the second time must not add
    // them again, so the menu grows by two and not by four.
    for (int i = 0; i < 2; ++i) {
        Frame->pmImage->popup(Frame->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->pmImage->isVisible(); }, 3000));
        Frame->pmImage->hide();
    }
    const QStringList after = texts();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[0], QStringLiteral("&Open With..."));
    EXPECT_EQ(after[1], QStringLiteral("&Send To..."));
    EXPECT_EQ(after.mid(2), before);
}

// A Send To entry of the image menu (a desktop entry in the program's send-to folder) starts its program with
// the shown file as one argument.
TEST_F(ImageViewerFileCommandsTest, ASendToEntryOfTheImageMenuStartsItsProgramWithTheFile)
{
    const QString sendTo = WindowsSendToDir();
    // Emptied first, so that the single entry expected below is the one this test writes.
    QDir(sendTo).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(sendTo));
    const QString record = Dir.filePath(QStringLiteral("record"));
    // The started program inherits the variable and learns from it where to write its record.
    qputenv("BRS_RECORDER_OUT", record.toLocal8Bit());
    // Runs on every way out, a failed assertion included, so neither the variable nor the entry
    // reaches a later test.
    const auto restore = qScopeGuard([&] {
        qunsetenv("BRS_RECORDER_OUT");
        QDir(sendTo).removeRecursively();
    });
    {
        // The block closes the file, so the entry is completely written before the menu reads the
        // folder.
        QFile entry(sendTo + QStringLiteral("/recorder.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" BRS_ARG_RECORDER "\" --sent %f\n");
    }
    // A name a shell would split and expand.
    const QString file = Folder + QStringLiteral("/my photo $(x) 'a'.jpg");
    ASSERT_TRUE(QFile::copy(Images[0]->FileName, file));
    Frame->ShowImage(Add(file), false, false, true, false);
    // The Send To entries are looked up after the image menu has been opened, so it is opened once
    // and closed again before they are read.
    Frame->pmImage->popup(Frame->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->pmImage->isVisible(); }, 3000));
    Frame->pmImage->hide();
    const QList<QAction*> entries = Frame->pmSendTo->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("recorder"));  // the entry's file name
    entries[0]->trigger();
    // The program runs as a process of its own, so its record appears some time after the trigger.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000)) << "the program did not start";
    QFile out(record);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Every word ends with a NUL, so splitting leaves an empty piece at the end: folder, --sent,
    // path, empty. Without the first and the last, the arguments remain.
    QList<QByteArray> words = out.readAll().split('\0');
    ASSERT_FALSE(words.isEmpty());
    words.removeLast();  // after the last NUL
    words.removeFirst();  // the working folder
    // The path must arrive as a single word with its spaces, quotes and brackets unchanged, in the
    // file system's encoding.
    EXPECT_EQ(words, (QList<QByteArray>{"--sent", QFile::encodeName(file)}));
}

// ---- Open With ----------------------------------------------------------------------------------------------------

// An Open With entry of the image menu starts its program with the shown file as one argument: an application
// the desktop registers for JPEG pictures, and a program of the user's own. The frame runs in a probe process
// with a desktop of its own (GIO reads the desktop's registrations once a process): XDG folders holding the
// desktop entry and its type index, and the system's MIME database only.
TEST(ImageViewerOpenWith, AnEntryOfTheImageMenuStartsItsProgramWithTheFile)
{
    const test::TProbeDesktop desktop;
    desktop.AddApp("photo-tool.desktop",
                   test::DesktopEntry("Photo Tool", test::ExecQuoted(BRS_ARG_RECORDER) + " --opened %f", "image/jpeg;"));
    // The index of the entries' types, as update-desktop-database writes it: GIO looks types up there.
    desktop.AddApp("mimeinfo.cache", "[MIME Cache]\nimage/jpeg=photo-tool.desktop;\n");
    // The helpers above return nothing that is checked here, so a failure in them is looked up
    // before the desktop is used.
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(QDir().mkpath(desktop.Path("pictures")));
    // The spaces in the folder and in the program's name make the stored command depend on correct
    // quoting.
    const QString ownProgram = desktop.Path("my programs/arg recorder");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ownProgram).absolutePath()));
    // QFile::copy takes the permissions along, so the copy can be run like the original.
    ASSERT_TRUE(QFile::copy(BRS_ARG_RECORDER, ownProgram));
    // A name a shell would split, unquote and expand.
    const QString file = desktop.Path(QStringLiteral(R"(pictures/my photo $(x) 'a' "b".jpg)"));
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(file, "JPG"));

    // A registered application is named by its desktop entry, a program of the user's own by a
    // quoted command line with "%1" for the file. The latter's caption is the name of the program
    // file.
    const struct {
        const char* Route;
        QStringList Programs;  // --program arguments of the probe
        QString Hint;          // the entry's hint
        QString Caption;
        QStringList Arguments;
    } cases[] = {
        {"a registered application", {}, QStringLiteral("photo-tool.desktop"), QStringLiteral("Photo Tool"),
         {QStringLiteral("--opened"), file}},
        {"a program of the user's own",
         {QStringLiteral("--program"), QStringLiteral(".jpg"), ownProgram},
         "\"" + ownProgram + "\" \"%1\"", QStringLiteral("arg recorder"), {file}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Route);
        // Counted up here and used again for the configuration folder: the first case has record-0
        // and config-home-1. A record of its own keeps the wait below from ending on the previous
        // case's file.
        const QString record = desktop.Path(QStringLiteral("record-%1").arg(n++));
        // A configuration of each case's own: the programs of the user's own are stored there.
        const auto [exitCode, output] = test::TProbeDesktop::Run(
            QStringLiteral(BRS_IMAGE_MENU_PROBE), QStringList(c.Programs) << file << c.Hint,
            desktop.Environment(QStringLiteral("config-home-%1").arg(n), record));
        EXPECT_EQ(exitCode, 0) << output.join('\n').toStdString();
        EXPECT_TRUE(output.contains(c.Caption + '\t' + c.Hint)) << output.join('\n').toStdString();
        // One chose line and no notice or missing-entry line: the probe found the entry, triggered
        // it and showed no message.
        EXPECT_EQ(output.filter(QRegularExpression("^(chose|notice|no entry)\t")), QStringList{"chose\t" + c.Caption});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 30000)) << "the program did not start";
        QFile out(record);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        QStringList words = QString::fromUtf8(out.readAll()).split(QChar(0));
        // Both removals below need an element to remove, so the length is checked first.
        ASSERT_GE(words.size(), 2);
        words.removeLast();   // after the last NUL
        words.removeFirst();  // the working folder
        // For the user's own program the file is the only argument; the registered one also gets
        // the option from its desktop entry before it.
        EXPECT_EQ(words, c.Arguments);
    }
}

}  // namespace
}  // namespace brs
