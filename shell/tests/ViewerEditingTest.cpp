// The viewer's commands on the marked images: delete (records, files, the trash), rotate (lossless against
// jpegtran, through pixels, the question, a failing image), resize with its stored settings, redate's
// presets, the caption and file renames, the thumbnails rebuilt, and the commands a locked collection refuses.
#include "CollectionViewerSupport.h"
#include "TrashTestSupport.h"

#include "shell/dialogDeleteImage.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "effects/uEffectProcessor.h"
#include "foundation/gui/dialogProgress.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_File.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_EffectProps.h"

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace brs::test {
namespace {

// The effect editors as a user answers them: each call is counted and may change the copy it edits.
class TScriptedEditors : public IEffectEditors {
public:
    // The answer that all four Edit methods give. It stays eaOK unless a test sets eaCancel to
    // play a user who backs out.
    TEditorAnswer Answer = eaOK;
    int Resizes = 0, Renames = 0, Redates = 0, FreeRotates = 0;
    // The three callbacks get the very settings object handed to the editor, and they run before
    // Answer is returned. Changes made in them therefore reach the caller even when the answer is
    // eaCancel, as with an editor that was used and then dismissed.
    std::function<void(TResizeSettings&)> OnResize;
    std::function<void(TRenameSettings&)> OnRename;
    std::function<void(TRedateSettings&)> OnRedate;
    // Handed out by EditFreeRotate whatever Answer is. A test of the free rotation sets it before
    // it triggers the command.
    double FreeAngle = 0;

    TEditorAnswer EditResize(TResizeSettings& Settings, const TEditorPlace&) override
    {
        ++Resizes;
        if (OnResize) OnResize(Settings);
        return Answer;
    }
    TEditorAnswer EditRename(TRenameSettings& Settings, const TEditorPlace&) override
    {
        ++Renames;
        if (OnRename) OnRename(Settings);
        return Answer;
    }
    TEditorAnswer EditRedate(TRedateSettings& Settings, const TEditorPlace&) override
    {
        ++Redates;
        if (OnRedate) OnRedate(Settings);
        return Answer;
    }
    TEditorAnswer EditFreeRotate(double& Angle, bool, const TEditorPlace&) override
    {
        ++FreeRotates;
        Angle = FreeAngle;
        return Answer;
    }
};

// The pixels of a JPEG file as a plain RGB picture.
QImage Pixels(const QString& File) { return QImage(File).convertToFormat(QImage::Format_RGB32); }

// How many pixels of two pictures of one size differ in their colour (-1: the sizes differ).
int DifferentPixels(const QImage& A, const QImage& B)
{
    // The sizes are compared first because pixel() may not be asked for a point outside the
    // picture. As -1 is not 0, a test that expects 0 differences also fails on pictures of
    // different sizes.
    if (A.size() != B.size()) return -1;
    int different = 0;
    // The mask 0xFFFFFF drops the alpha byte, so that only red, green and blue count. Each
    // differing pixel adds one, however large the difference is.
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) different += (A.pixel(x, y) & 0xFFFFFF) != (B.pixel(x, y) & 0xFFFFFF);
    return different;
}

// A copy of File turned by jpegtran (the test fails when libjpeg-turbo-progs is missing).
QString JpegtranRotated(const QString& File, int Angle, const QString& Target)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    // The checks in here are EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a
    // value and so cannot stand in a function that returns a QString. The steps below therefore
    // still run after a failure.
    EXPECT_FALSE(tool.isEmpty()) << "jpegtran (libjpeg-turbo-progs) is needed";
    QProcess run;
    // -trim drops the partial blocks at an edge that cannot be moved without re-encoding, and
    // -copy all carries the metadata over. The result is the reference that a lossless turn by the
    // viewer has to match pixel for pixel.
    run.start(tool, {QStringLiteral("-rotate"), QString::number(Angle), QStringLiteral("-trim"),
                     QStringLiteral("-copy"), QStringLiteral("all"), QStringLiteral("-outfile"), Target, File});
    EXPECT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return Target;
}

// The fixture adds the effects and the scripted editors to the viewer fixture and starts each test
// without stored resize settings or suppressed questions. A test marks images, queues the answers
// to the questions it expects, runs a command and then looks at the files, the records and what
// the dialogs recorded.
class ViewerEditingTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        Effects = std::make_unique<TEffectsSetup>();
        // The effects are built only when none exist yet, since AllEffects() is global. The tests
        // below look their settings objects up there with FindEffect.
        if (!AllEffects()) BuildAllEffects();
        EditorsScope = std::make_unique<TEffectEditorsScope>(&Editors);
        // Without stored values the editor opens with the defaults.
        // ResizeReadsAndWritesItsSettingsAndKeepsExifAndIptc relies on this for the height and the
        // resolution, and the cancelled resize relies on it to show that nothing was written.
        for (const char* key : {"Width", "Height", "Proportional", "Resolution"})
            DeleteFromRegistry(QStringLiteral("BulkResize"), QLatin1String(key));
        // A question once suppressed with "do not show this again" would stay silent in later
        // tests, which count the ask-once requests. Both the flags and the remembered results are
        // removed.
        for (const char* key : {"KVRotate", "KV_Res_Rotate", "KVtmbsUpdated", "KV_Res_tmbsUpdated"})
            DeleteFromRegistry(QStringLiteral("AskOnce"), QLatin1String(key));
    }
    void TearDown() override
    {
        // The viewer goes first, because its commands use the editors and the effects. The base
        // class is torn down last, the reverse of SetUp.
        Viewer.reset();
        EditorsScope.reset();
        Effects.reset();
        CollectionViewerTest::TearDown();
    }

    // A gallery of the given files, each a record with a new GUID.
    TImageCollection* GalleryOf(const QStringList& Files)
    {
        // Starts from a gallery with no images and no sub-collections, so that the index of an
        // image in Items() is the index of its file in Files. The tests depend on that when they
        // mark by number.
        TImageCollection* gallery = MakeGallery(0, 0);
        for (const QString& file : Files) {
            TImageItem* image = gallery->Items()->Add();
            image->FileName = file;
            image->SetGUID(NewGUID());
        }
        return gallery;
    }
    // Resizes the three marked pictures of a gallery with each effect step replaced by Step (told how many
    // steps ran so far); answers how many ran.
    int ResizeThreeMarked(const std::function<void(int)>& Step)
    {
        TImageCollection* gallery = MakeGallery(3, 0);
        Show(gallery);
        Mark({gallery->Items()->Items(0), gallery->Items()->Items(1), gallery->Items()->Items(2)});
        // Taken before the new hook is set, because it is what TRestore puts back.
        const TEffectApplyHook previous = EffectApplyHook();
        int applied = 0;
        // The lambda refers to applied and Step, which live in this call only. It must not stay
        // installed after the return, or a later resize would write through dangling references.
        SetEffectApplyHook([&](TEffectObject&, TImageItem&, TEffectProcessor*) { Step(++applied); });
        // A destructor puts the hook back even if an exception leaves the command. Its reference
        // to previous is good because previous is declared earlier and so destroyed later.
        struct TRestore {
            const TEffectApplyHook& Hook;
            ~TRestore() { SetEffectApplyHook(Hook); }
        } restore{previous};
        // The resize effect itself does not run here, so the three files keep their sizes. What is
        // tested is the loop around it: the order of steps, errors, Esc and the clean-up.
        Viewer->actResizeSelectedExecute();
        return applied;
    }
    // A new dialog service with no answers queued and nothing recorded.
    void FreshDialogs()
    {
        // The scope holds a plain pointer to the service. It is ended before the service is
        // replaced, and the new one is opened on the new object.
        DialogsScope.reset();
        Dialogs = std::make_unique<TScriptedMessageDialogs>();
        DialogsScope = std::make_unique<TMessageDialogsScope>(Dialogs.get());
    }
    QString Path(const QString& Name) const { return Scratch.path() + QLatin1Char('/') + Name; }
    bool Said(const QString& Text) const
    {
        // Looks for a part of the text, and only among Requests. Ask-once questions are recorded
        // in AskOnceRequests and text prompts in Prompts, so Said does not find those.
        return std::any_of(Dialogs->Requests.begin(), Dialogs->Requests.end(),
                           [&](const TMessageDialogRequest& r) { return r.Message.contains(Text); });
    }

    // Declared before EditorsScope, which holds its address, so that it is also destroyed after
    // the scope if TearDown has not already ended it.
    TScriptedEditors Editors;
    std::unique_ptr<TEffectsSetup> Effects;
    std::unique_ptr<TEffectEditorsScope> EditorsScope;
};

// ---- Delete -----------------------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, DeleteOverConfirmationTrashCollectionKindAndTheDiskBox)
{
    struct TCase {
        const char* Name;
        bool Folder, Confirm, Trash, LeaveOnDisk;  // LeaveOnDisk: the box as the user leaves it
        // In the table FilesGo is the opposite of LeaveOnDisk, and ExtraQuestion is FilesGo
        // without Trash: the second question comes only where a file would be gone for good. For
        // example a gallery with the box unchecked and no trash gives true and true.
        bool FilesGo, ExtraQuestion;
    };
    // For a folder the files go in every row, since its images are the files themselves. For a
    // gallery deleted at once no dialog is shown, so the box counts as checked and the files stay.
    const TCase cases[] = {
        {"folder, confirmed, to the trash", true, true, true, false, true, false},
        {"folder, confirmed, for good", true, true, false, false, true, true},
        {"folder, at once, to the trash", true, false, true, false, true, false},
        {"folder, at once, for good", true, false, false, false, true, true},
        {"gallery, confirmed, box checked, trash", false, true, true, true, false, false},
        {"gallery, confirmed, box checked, for good", false, true, false, true, false, false},
        {"gallery, confirmed, box unchecked, trash", false, true, true, false, true, false},
        {"gallery, confirmed, box unchecked, for good", false, true, false, false, true, true},
        {"gallery, at once (box checked), trash", false, false, true, true, false, false},
        {"gallery, at once (box checked), for good", false, false, false, true, false, false},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // Each case gets its own data folder and with it an empty trash, so that the list of one
        // case cannot satisfy the checks of another. The directory is declared before the scope
        // and therefore outlives it.
        QTemporaryDir home;
        TDataHomeScope data(home.path());
        FreshDialogs();
        TImageCollection* c = t.Folder ? MakeFolder() : MakeGallery();
        Show(c);
        TImageItem* a = c->Items()->Items(2);
        TImageItem* b = c->Items()->Items(5);
        // The names are copied now, because the records a and b leave the collection in the delete
        // and may not be touched afterwards.
        const QStringList files = {a->FileName, b->FileName};
        const int before = c->Images();
        Mark({a, b});
        Viewer->Options()->ConfirmDelete = t.Confirm;
        Viewer->Options()->DeleteToTrashBin = t.Trash;
        int shown = 0;
        // Takes the place of running the dialog. It sees the dialog as the command prepared it,
        // answers OK, and counts how often it was asked for.
        Viewer->ExecDeleteImage = [&](TdlgDeleteImage* Dialog) {
            ++shown;
            // In a folder the user cannot choose to keep the files, so the box is disabled. It is
            // changed below only for a gallery.
            EXPECT_EQ(Dialog->cbLeaveOnDisk->isEnabled(), !t.Folder);
            EXPECT_EQ(Dialog->Label1->text(), "Are you sure you want to delete the selected 2 image(s)?");
            if (!t.Folder) Dialog->cbLeaveOnDisk->setChecked(t.LeaveOnDisk);
            return int(QDialog::Accepted);
        };
        QStringList fired;
        // The event comes once for each deleted image while the record still exists. The file name
        // and the state index are put into one string, so that the order and the state are checked
        // in a single comparison.
        Viewer->OnDeleteImage = TNotifyHandledEvent2::FromFunction(
            [&](TPersistent* Sender, TPersistent* Collection, bool&) {
                auto* image = static_cast<TImageItem*>(Sender);
                EXPECT_EQ(Collection, c);
                fired << QStringLiteral("%1 %2").arg(QFileInfo(image->FileName).fileName()).arg(image->GetStateIndex());
            },
            this);
        // The answer is queued only for the cases that should ask, in step with the Said check
        // below, which takes the same flag.
        if (t.ExtraQuestion) Dialogs->Press(mbYes);
        Viewer->actDeleteSelectedExecute();

        EXPECT_EQ(shown, t.Confirm ? 1 : 0);
        EXPECT_EQ(Said("The original image(s) will be deleted from disk. Are you sure?"), t.ExtraQuestion);
        // The state index tells the host what happened to the file: 1 when it left its place, for
        // good or into the trash, and 0 when only the record went.
        const int state = t.FilesGo ? 1 : 0;
        // The marked images are worked from last to first, so the image at index 5 is reported
        // before the one at index 2.
        EXPECT_EQ(fired, QStringList({QStringLiteral("%1 %2").arg(QFileInfo(files[1]).fileName()).arg(state),
                                      QStringLiteral("%1 %2").arg(QFileInfo(files[0]).fileName()).arg(state)}));
        EXPECT_EQ(c->Images(), before - 2);
        // The list has a row for the way up where there is one, one for each sub-collection and
        // one for each image. After the delete it must be two rows shorter, or it would show
        // records that are gone.
        EXPECT_EQ(Viewer->ListModel->Count(), Viewer->UpOffset() + c->SubFolders()->Count() + before - 2);
        const QString trash = TrashList();
        for (const QString& file : files) {
            EXPECT_EQ(QFileInfo::exists(file), !t.FilesGo) << file.toStdString();
            // The trash names a file by its absolute path, and it must do so only when the file
            // was removed and the trash was on. A gallery that keeps its files leaves the trash
            // list without them even with the trash on.
            EXPECT_EQ(trash.contains(QFileInfo(file).absoluteFilePath()), t.FilesGo && t.Trash) << trash.toStdString();
        }
        EXPECT_EQ(Viewer->pbProgress->value(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ViewerEditingTest, DeleteDeclinedChangesNothing)
{
    for (const bool atTheDiskQuestion : {false, true}) {
        SCOPED_TRACE(atTheDiskQuestion ? "No to the disk question" : "the dialog cancelled");
        TImageCollection* folder = MakeFolder();
        Show(folder);
        Mark({folder->Items()->Items(0)});
        // With the trash off, an accepted dialog leads on to the question about deleting from
        // disk, which is the second place where the user can say no.
        Viewer->Options()->DeleteToTrashBin = false;
        Viewer->ExecDeleteImage = [&](TdlgDeleteImage*) {
            return int(atTheDiskQuestion ? QDialog::Accepted : QDialog::Rejected);
        };
        if (atTheDiskQuestion) Dialogs->Press(mbNo);
        // fired counts deleted images and focusTold counts how often the host was told of the
        // focused image. The second must happen although nothing was deleted.
        int fired = 0, focusTold = 0;
        Viewer->OnDeleteImage = TNotifyHandledEvent2::FromFunction([&](TPersistent*, TPersistent*, bool&) { ++fired; }, this);
        Viewer->OnNewImageSelected = TNotifyEvent::FromFunction([&](TPersistent*) { ++focusTold; }, this);
        Viewer->actDeleteSelectedExecute();
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(folder->Images(), 12);
        EXPECT_TRUE(QFileInfo::exists(folder->Items()->Items(0)->FileName));
        // The host hears of the focus whenever the dialog was made.
        EXPECT_EQ(focusTold, 1);
    }
}

TEST_F(ViewerEditingTest, DeleteToATrashThatCannotBeMadeKeepsFilesAndRecordsAndNamesThem)
{
    // The data folder lies below a regular file: no trash can be made there, whoever runs the test.
    const QString blocker = WriteBytes(Path("not-a-folder"), "x");
    TDataHomeScope data(blocker + QStringLiteral("/data"));
    TImageCollection* folder = MakeFolder();
    Show(folder);
    TImageItem* a = folder->Items()->Items(1);
    TImageItem* b = folder->Items()->Items(4);
    Mark({a, b});
    // Without the confirmation no dialog has to be answered, and the single request counted below
    // is then the failure message itself.
    Viewer->Options()->ConfirmDelete = false;
    Viewer->Options()->DeleteToTrashBin = true;
    int fired = 0;
    Viewer->OnDeleteImage = TNotifyHandledEvent2::FromFunction([&](TPersistent*, TPersistent*, bool&) { ++fired; }, this);
    // Kept as strings, so that the checks after the command need not use the records, which would
    // be gone if the command went wrong.
    const QStringList files = {a->FileName, b->FileName};
    Viewer->actDeleteSelectedExecute();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(folder->Images(), 12);
    for (const QString& file : files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // One message names both files, rather than one message for each. The ASSERT also guards the
    // access to Requests[0] in the loop.
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    for (const QString& file : files) EXPECT_TRUE(Dialogs->Requests[0].Message.contains(file));
}

// ---- Rotate -----------------------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, RotateTurnsAPngThroughPixelsAndJpegsLosslesslyKeepingTheirMetadata)
{
    // The colour runs in both directions, so a wrong turn or a mirrored picture differs from the
    // expected one. The largest values are 29 * 8 = 232 and 19 * 12 = 228, which fit into a byte
    // without wrapping.
    QImage picture(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) picture.setPixel(x, y, qRgb(x * 8, y * 12, 90));
    const QString png = Path("plain.png");
    ASSERT_TRUE(picture.save(png));
    QStringList jpegs, originals;
    for (int i = 1; i <= 3; ++i) {
        // Sizes that are no multiple of the blocks, so that the edge blocks are trimmed.
        jpegs << MakeTaggedJpeg(Path(QStringLiteral("photo%1.jpg").arg(i)), 50 + i * 3, 37,
                                {QStringLiteral("-Artist=Rotator %1").arg(i), QStringLiteral("-IPTC:Keywords=harbour")});
        originals << Path(QStringLiteral("original%1.jpg").arg(i));
        // The copy is made before the command overwrites the photo in place. It is the input that
        // jpegtran later turns for the comparison.
        ASSERT_TRUE(QFile::copy(jpegs.last(), originals.last()));
    }
    TImageCollection* gallery = GalleryOf(QStringList{png} + jpegs);
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1), gallery->Items()->Items(2), gallery->Items()->Items(3)});
    // Answers the one question for all four images. It is an ask-once question, hence the check of
    // AskOnceRequests rather than Requests.
    Dialogs->Press(mbYes);
    int updated = 0;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction([&](TPersistent*) { ++updated; }, this);
    Viewer->actRotateSelectedRightExecute();
    qDebug() << Pixels(png).size() << Pixels(png).pixel(0,0) << picture.transformed(QTransform().rotate(90)).pixel(0,0) << Pixels(png).pixel(5,7) << picture.transformed(QTransform().rotate(90)).pixel(5,7);

    ASSERT_EQ(Dialogs->AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs->AskOnceRequests[0].Message,
              "Are you sure you want to rotate the selected 4 image(s) with 90 degrees?\r\n\r\n"
              "Please note that the result will be saved instantly.");
    EXPECT_EQ(updated, 4);
    // A PNG stores its pixels without loss, so the turned file must equal the picture turned in
    // memory exactly. The original 30 x 20 becomes 20 x 30.
    EXPECT_EQ(DifferentPixels(Pixels(png), picture.transformed(QTransform().rotate(90))), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(jpegs[i].toStdString());
        // The height of 37 becomes the width in a quarter turn and is trimmed to 32, whether the
        // blocks are 8 or 16 pixels wide. The expected file gets the same trimming through -trim.
        const QString expected = JpegtranRotated(originals[i], 90, Path(QStringLiteral("expected%1.jpg").arg(i)));
        // The decoded pixels are compared and not the bytes, since two files may order their
        // markers differently and still hold the same picture. A picture decoded and encoded again
        // would normally show small differences here.
        EXPECT_EQ(Pixels(jpegs[i]), Pixels(expected));
        EXPECT_EQ(TagOf(jpegs[i], QStringLiteral("Artist")), QStringLiteral("Rotator %1").arg(i + 1));
        EXPECT_EQ(TagOf(jpegs[i], QStringLiteral("Keywords")), "harbour");
    }
    EXPECT_EQ(Viewer->pbProgress->value(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A Delete, a click and a Ctrl+A while Rotate works are refused; the Esc that the user presses meanwhile
// stops it after the image in work.
TEST_F(ViewerEditingTest, InputDuringRotateIsRefusedAndEscStopsIt)
{
    // Both sides of 48 x 32 are multiples of 16, so nothing is trimmed and a turned file measures
    // exactly 32 x 48. The sizes alone then tell which files were turned.
    QStringList jpegs;
    for (int i = 1; i <= 3; ++i) jpegs << WriteBytes(Path(QStringLiteral("turn%1.jpg").arg(i)), JpegBytes(48, 32));
    TImageCollection* gallery = GalleryOf(jpegs);
    Show(gallery);
    Viewer->show();
    Viewer->activateWindow();
    // The simulated keys and clicks need a shown window that has the focus. Without it the
    // refusals below could pass simply because no input arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Viewer.get()));
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1), gallery->Items()->Items(2)});
    int deleteAsked = 0;
    // Accepts at once, so that a Delete that got through would really remove images and show up in
    // the count of the gallery as well.
    Viewer->ExecDeleteImage = [&](TdlgDeleteImage*) {
        ++deleteAsked;
        return int(QDialog::Accepted);
    };
    int updated = 0;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction(
        [&](TPersistent*) {
            // The input is sent once, while the first image is reported and the command is still
            // running. If later images came through, updated would go on counting and fail the
            // check below.
            if (++updated != 1) return;
            Viewer->ActiveView()->setFocus();
            QTest::keyClick(Viewer->ActiveView(), Qt::Key_Delete);
            QTest::keyClick(Viewer->ActiveView(), Qt::Key_A, Qt::ControlModifier);
            QTest::mouseDClick(Viewer->ActiveView()->viewport(), Qt::LeftButton);
            QTest::keyClick(Viewer->ActiveView(), Qt::Key_Escape);
        },
        this);
    Dialogs->Press(mbYes);
    Viewer->actRotateSelectedRightExecute();
    EXPECT_EQ(deleteAsked, 0);
    ASSERT_EQ(gallery->Images(), 3);
    EXPECT_EQ(updated, 1) << "Esc stops after the image in work";
    // One image turned, the others as they were and still marked.
    QList<QSize> sizes;
    // Only the number of turned files is checked, one at 32 x 48 and two at 48 x 32. Which of them
    // was first is left to the command.
    for (const QString& file : jpegs) sizes << JpegSize(ReadBytes(file));
    EXPECT_EQ(sizes.count(QSize(32, 48)), 1);
    EXPECT_EQ(sizes.count(QSize(48, 32)), 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gallery->Items()->Items(i)->Marked());
    EXPECT_EQ(Dialogs->Requests.size(), 0u);
}

// A 16-bit PNG is never overwritten with 8 bits: Rotate says so and saves under a new name only when asked to.
TEST_F(ViewerEditingTest, RotateOfADeeperFileSavesUnderANewNameOnlyWhenTheUserAgrees)
{
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        SCOPED_TRACE(answer == mbYes ? "yes" : "no");
        // Qt writes a picture in this format as a PNG with 16 bits per sample, which is what makes
        // the viewer ask.
        QImage deep(30, 20, QImage::Format_RGBA64);
        deep.fill(QColor(10, 200, 30));
        const QString file = Path("deep.png");
        // Both names have to be free at the start of a round. An old deep(1).png would change the
        // name that the viewer offers and so the text expected below.
        QFile::remove(file);
        QFile::remove(Path("deep(1).png"));
        ASSERT_TRUE(deep.save(file));
        const QByteArray before = ReadBytes(file);
        TImageCollection* gallery = GalleryOf({file});
        Show(gallery);
        Mark({gallery->Items()->Items(0)});
        // The counts and indexes below are meant for this round alone, so the requests of the
        // round before are dropped here. This has to come before the answers are queued.
        FreshDialogs();
        Dialogs->Press(mbYes);  // rotate
        Dialogs->Press(answer);
        Viewer->actRotateSelectedRightExecute();
        ASSERT_EQ(Dialogs->Requests.size(), 1u);
        EXPECT_EQ(Dialogs->Requests[0].Message,
                  "deep.png holds 16-bit samples, which saving the result over it would lose. Save the result as "
                  "deep(1).png instead?");
        // The original keeps its bytes under both answers. Yes makes a second file and No makes
        // none, but neither writes to deep.png.
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(gallery->Items()->Items(0)->FileName, file);
        EXPECT_EQ(QFileInfo::exists(Path("deep(1).png")), answer == mbYes);
        if (answer == mbYes) EXPECT_EQ(QImage(Path("deep(1).png")).size(), QSize(20, 30));
        // The new file joins the collection beside its original.
        ASSERT_EQ(gallery->Images(), answer == mbYes ? 2 : 1);
        if (answer == mbYes) EXPECT_EQ(gallery->Items()->Items(1)->FileName, Path("deep(1).png"));
    }
}

// Sixteen 16-bit PNGs marked: one question for the run names how many files it concerns; its answer holds for all.
TEST_F(ViewerEditingTest, RotateOfManyDeeperFilesAsksOnceForTheRun)
{
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        SCOPED_TRACE(answer == mbYes ? "yes" : "no");
        QStringList files;
        for (int i = 0; i < 16; ++i) {
            QImage deep(30, 20, QImage::Format_RGBA64);
            deep.fill(QColor(10, 10 * i, 30));
            // The y or n in the name keeps the two rounds apart, so that files made in one cannot
            // be counted in the other.
            const QString file = Path(QStringLiteral("deep%1-%2.png").arg(i).arg(answer == mbYes ? "y" : "n"));
            ASSERT_TRUE(deep.save(file));
            files << file;
        }
        // A JPEG among the sixteen PNGs shows that the question concerns only the files that would
        // lose something. It is turned in the same run, whatever the answer.
        const QString flat = WriteBytes(Path(QStringLiteral("flat-%1.jpg").arg(answer == mbYes ? "y" : "n")), JpegBytes(32, 16));
        files << flat;
        TImageCollection* gallery = GalleryOf(files);
        Show(gallery);
        QList<TXOMObject*> all;
        for (int i = 0; i < gallery->Images(); ++i) all << gallery->Items()->Items(i);
        Mark(all);
        FreshDialogs();
        Dialogs->Press(mbYes);  // rotate
        // A single answer is queued for sixteen files. It is enough only if the command asks once
        // and keeps the answer for the run.
        Dialogs->Press(answer);
        Viewer->actRotateSelectedRightExecute();
        ASSERT_EQ(Dialogs->Requests.size(), 1u);
        EXPECT_TRUE(Dialogs->Requests[0].Message.startsWith(QStringLiteral("16 of the marked files hold more than saving the results over them would keep")))
            << Dialogs->Requests[0].Message.toStdString();
        int made = 0;
        // The first sixteen names are the PNGs; the JPEG was added last and is left out. Each
        // result is looked for under its name with (1) before the extension.
        for (const QString& file : files.mid(0, 16)) {
            const QString other = QString(file).replace(QStringLiteral(".png"), QStringLiteral("(1).png"));
            made += QFileInfo::exists(other);
            if (answer == mbYes) EXPECT_EQ(QImage(other).size(), QSize(20, 30)) << other.toStdString();
        }
        EXPECT_EQ(made, answer == mbYes ? 16 : 0);
        // The gallery starts with 17 images. With Yes the sixteen new files join it, which makes
        // 33.
        EXPECT_EQ(gallery->Images(), answer == mbYes ? 33 : 17);
        EXPECT_EQ(JpegSize(ReadBytes(flat)), QSize(16, 32)) << "the JPEG turns either way";
    }
}

TEST_F(ViewerEditingTest, RotateNormalisesNegativeRightAngles)
{
    // Each angle plus 360 gives the turn expected from jpegtran: -180 becomes 180, -90 becomes 270
    // and -270 becomes 90. jpegtran itself takes only the positive values.
    const struct {
        double Angle;
        int Turn;
    } cases[] = {{-180, 180}, {-90, 270}, {-270, 90}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Angle);
        const QString file = WriteBytes(Path("turn.jpg"), JpegBytes(45, 29));
        const QString original = Path("turn-original.jpg");
        // QFile::copy does not replace an existing file and returns false, so the copy of the
        // round before has to go first.
        QFile::remove(original);
        ASSERT_TRUE(QFile::copy(file, original));
        TImageCollection* gallery = GalleryOf({file});
        Show(gallery);
        Mark({gallery->Items()->Items(0)});
        Dialogs->Press(mbYes);
        // Called directly instead of through a command, so that the test can choose the negative
        // angle itself.
        Viewer->RotateSelected(gallery, true, t.Angle);
        const QString expected = JpegtranRotated(original, t.Turn, Path(QStringLiteral("turn-expected.jpg")));
        EXPECT_EQ(Pixels(file), Pixels(expected));
    }
}

TEST_F(ViewerEditingTest, FreeRotationBy45DegreesIsNeverLosslessAndFillsTheCornersWhite)
{
    // One flat blue makes the parts of the result easy to tell apart: white can come only from the
    // filled corners, and the middle must still be blue.
    const QString file = WriteBytes(Path("tilt.jpg"), SolidJpeg(64, 48, QColor(20, 40, 160)));
    TImageCollection* gallery = GalleryOf({file});
    Show(gallery);
    Mark({gallery->Items()->Items(0)});
    Editors.FreeAngle = 45;
    Dialogs->Press(mbYes);
    Viewer->actFreeRotateExecute();
    EXPECT_EQ(Editors.FreeRotates, 1);
    const QImage turned = Pixels(file);
    // The bounding box of the turned picture: wider and taller than the original.
    EXPECT_GT(turned.width(), 64);
    // At 45 degrees each side of the bounding box is about (64 + 48) * 0.707 = 79. The check asks
    // only for growth, because the exact rounding does not matter here.
    EXPECT_GT(turned.height(), 48);
    for (const QPoint corner : {QPoint(0, 0), QPoint(turned.width() - 1, 0), QPoint(0, turned.height() - 1),
                                QPoint(turned.width() - 1, turned.height() - 1)}) {
        const QColor c = turned.pixelColor(corner);
        // The lowest of the three channels has to be high, which rules out black as well as a
        // tinted corner. The limit is 235 and not 255, because JPEG changes the values a little.
        EXPECT_GT(std::min({c.red(), c.green(), c.blue()}), 235) << corner.x() << "," << corner.y();
    }
    const QColor centre = turned.pixelColor(turned.width() / 2, turned.height() / 2);
    // The original has red 20 and blue 160. The limits leave room for the loss of JPEG but still
    // exclude white, whose red is 255, and black, whose blue is 0.
    EXPECT_LT(centre.red(), 60);
    EXPECT_GT(centre.blue(), 120);
}

TEST_F(ViewerEditingTest, TheSuppressedRotateQuestionAnswersYes)
{
    const QString file = WriteBytes(Path("once.jpg"), JpegBytes(32, 16));
    TImageCollection* gallery = GalleryOf({file});
    Show(gallery);
    Mark({gallery->Items()->Items(0)});
    // No, and "do not show this again": nothing turns now.
    Dialogs->Press(mbNo, true);
    Viewer->actRotateSelectedLeftExecute();
    EXPECT_EQ(Pixels(file).size(), QSize(32, 16));
    // The question is not shown again, and the command goes on.
    Viewer->actRotateSelectedLeftExecute();
    // Two commands ran and one question was shown. The suppressed question counts as Yes even
    // though the user's last answer was No, so the file turns from 32 x 16 to 16 x 32.
    EXPECT_EQ(Dialogs->AskOnceRequests.size(), 1u);
    EXPECT_EQ(Pixels(file).size(), QSize(16, 32));
}

TEST_F(ViewerEditingTest, AFailingImageShowsItsMessageAndTheNextOneTurns)
{
    const QString good = WriteBytes(Path("good.jpg"), JpegBytes(48, 32));
    // Processed first (last to first): not a JPEG stream at all.
    const QString broken = WriteBytes(Path("broken.jpg"), "this is no picture");
    TImageCollection* gallery = GalleryOf({good, broken});
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1)});
    Dialogs->Press(mbYes);
    Viewer->actRotateSelectedRightExecute();
    // The one message is the failure of the broken file. The question about rotating is recorded
    // with the ask-once requests and does not count here.
    EXPECT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(Pixels(good).size(), QSize(32, 48));
    // The failing file must be left byte for byte as it was, not emptied or half written.
    EXPECT_EQ(ReadBytes(broken), "this is no picture");
    EXPECT_EQ(Viewer->pbProgress->value(), 0);
}

TEST_F(ViewerEditingTest, AnOfflineCataloguedImageHasOnlyItsCatalogueThumbnailTurned)
{
    // CatalogDir is global, so its value is kept and put back at the end for the tests that
    // follow.
    const QString savedCatalogDir = CatalogDir;
    CatalogDir = Path("catalog");
    const QString file = WriteBytes(Path("away.jpg"), JpegBytes(48, 32));
    // Kept for the comparison at the end: the picture itself must not be touched while its medium
    // is away.
    const QByteArray bytes = ReadBytes(file);
    TImageCollection* gallery = GalleryOf({file});
    TImageItem* image = gallery->Items()->Items(0);
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    const QString thumb = catalog->AddItem(TMediumKey::Of(image))->ThumbFileName();
    // The catalogue names the thumbnail file but its folder need not exist yet. The picture
    // written there is 32 x 16, unlike the 48 x 32 of the original, so the two cannot be confused.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(thumb).path()));
    WriteBytes(thumb, JpegBytes(32, 16));
    Show(gallery);
    Viewer->SetCatalog(catalog.get());
    Mark({image});
    // The hook is swapped only while no reader thread can call it.
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    const auto previous = ImageItemHooks().MediumLoaded;
    // Reports this one image as away and all others as present. The file is in fact still on disk,
    // so the viewer has to go by the hook.
    ImageItemHooks().MediumLoaded = [image](TImageItem& Image) { return &Image != image; };
    Dialogs->Press(mbYes);
    Viewer->actRotateSelectedRightExecute();
    // Waits for the readers again before the hook is put back, for the same reason as above: they
    // may call it while it is being assigned.
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    ImageItemHooks().MediumLoaded = previous;
    // The viewer is parted from the catalogue and destroyed while the catalogue still exists, and
    // only then does the folder go back to its old value.
    Viewer->SetCatalog(nullptr);
    Viewer.reset();
    CatalogDir = savedCatalogDir;
    EXPECT_EQ(ReadBytes(file), bytes);
    // The turn is checked in both places that hold the thumbnail, the catalogue's file and the
    // stream of the image record. Each must go from 32 x 16 to 16 x 32.
    EXPECT_EQ(QImage(thumb).size(), QSize(16, 32));
    EXPECT_EQ(JpegSize(image->ThumbStream), QSize(16, 32));
}

// ---- Resize -----------------------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, ResizeWithNothingMarkedReadsNoSettings)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    Show(gallery);
    Mark({});
    // The stored 123 and the 999 set below are both unlike the default, so reading the settings
    // would show as a changed width. The editor must not open either.
    WriteToRegistry(QStringLiteral("BulkResize"), QStringLiteral("Width"), 123);
    TResizeSettings* settings = AllEffects()->FindEffect(efResize)->ResizeSettings();
    settings->Width = 999;
    Viewer->actResizeSelectedExecute();
    EXPECT_EQ(Editors.Resizes, 0);
    EXPECT_EQ(settings->Width, 999);
}

TEST_F(ViewerEditingTest, ResizeReadsAndWritesItsSettingsAndKeepsExifAndIptc)
{
    // One wide and one tall picture test both sides of the proportional fit. The third is not
    // marked and has to keep its size.
    const QString a = MakeTaggedJpeg(Path("a.jpg"), 200, 100, {"-Artist=Sizer", "-IPTC:Keywords=pier"});
    const QString b = MakeTaggedJpeg(Path("b.jpg"), 100, 200, {"-Artist=Sizer", "-IPTC:Keywords=pier"});
    const QString c = MakeTaggedJpeg(Path("c.jpg"), 120, 60);
    TImageCollection* gallery = GalleryOf({a, b, c});
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1)});
    // Two of the four values are stored and the other two were removed in SetUp, so the editor
    // must open with a mixture of stored values and defaults.
    WriteToRegistry(QStringLiteral("BulkResize"), QStringLiteral("Width"), 321);
    WriteToRegistry(QStringLiteral("BulkResize"), QStringLiteral("Proportional"), false);
    Editors.OnResize = [](TResizeSettings& S) {
        // What the dialog opens with: the stored values, and the defaults of those not stored.
        EXPECT_EQ(S.Width, 321);
        EXPECT_EQ(S.Height, 480);
        EXPECT_FALSE(S.Proportional);
        EXPECT_DOUBLE_EQ(S.Resolution, 96.0);
        S.Width = 50;
        S.Height = 50;
        S.Proportional = true;
    };
    Viewer->actResizeSelectedExecute();
    EXPECT_EQ(Editors.Resizes, 1);
    // The values that the user left in the editor replace the stored 321 and false, so that the
    // next resize opens with them.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("BulkResize"), QStringLiteral("Width"), 0).ToInt(), 50);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("BulkResize"), QStringLiteral("Height"), 0).ToInt(), 50);
    EXPECT_TRUE(ReadFromRegistry(QStringLiteral("BulkResize"), QStringLiteral("Proportional"), false).ToBool());
    // Proportional fits the picture into the box of 50 x 50 by its longer side: 200 x 100 is
    // scaled by 0.25 to 50 x 25, and 100 x 200 likewise to 25 x 50.
    EXPECT_EQ(QImage(a).size(), QSize(50, 25));
    EXPECT_EQ(QImage(b).size(), QSize(25, 50));
    EXPECT_EQ(QImage(c).size(), QSize(120, 60));
    for (const QString& file : {a, b}) {
        EXPECT_EQ(TagOf(file, "Artist"), "Sizer");
        EXPECT_EQ(TagOf(file, "Keywords"), "pier");
    }
    // The record must not go on holding a decoded picture after the command, as a large marked set
    // would then fill the memory.
    EXPECT_TRUE(gallery->Items()->Items(0)->Graphic()->IsEmpty());
}

TEST_F(ViewerEditingTest, ResizeCancelledInTheEditorChangesNoFileAndStoresNothing)
{
    const QString a = WriteBytes(Path("a.jpg"), JpegBytes(80, 40));
    TImageCollection* gallery = GalleryOf({a});
    Show(gallery);
    Mark({gallery->Items()->Items(0)});
    Editors.Answer = eaCancel;
    Viewer->actResizeSelectedExecute();
    EXPECT_EQ(QImage(a).size(), QSize(80, 40));
    // -1 is the default passed to the read and no width that could be stored, so getting it back
    // proves that there is no entry. SetUp has removed any older one.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("BulkResize"), QStringLiteral("Width"), -1).ToInt(), -1);
}

TEST_F(ViewerEditingTest, AnEffectRaisingMidwayStillResumesTheReadersAndResetsCursorAndProgress)
{
    // The exception comes in the second of three steps. The count of 2 shows that the run ends
    // there and does not go on to the third image.
    const int applied = ResizeThreeMarked([](int Step) {
        if (Step == 2) throw Exception(QStringLiteral("the effect broke"));
    });
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(Said("the effect broke"));
    EXPECT_EQ(Viewer->pbProgress->value(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The readers take requests again.
    TImageItem* image = Viewer->CurrentCollection->Items()->Items(0);
    // The thumbnail is emptied first, so that HasThumb can become true again only through a new
    // delivery. If the readers were still paused after the error, RunUntil would end without it.
    image->ClearThumb();
    Viewer->ReaderPool()->QueueItem(image, 0, false);
    Viewer->ReaderPool()->ResumeReaders();
    EXPECT_TRUE(RunUntil([&] { return image->HasThumb(); }));
}

TEST_F(ViewerEditingTest, EscStopsAResizeBetweenTwoImages)
{
    const int applied = ResizeThreeMarked([this](int Step) {
        // Posted and not sent: the key waits in the queue until the command handles events after
        // the first image. Qt takes ownership of a posted event, so the new object is not deleted
        // here.
        if (Step == 1)
            QCoreApplication::postEvent(Viewer.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    EXPECT_EQ(applied, 1);
}

// ---- Redate -----------------------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, RedatePresetsTheSettingsFromTheExampleImage)
{
    const QString file = MakeTaggedJpeg(Path("dated.jpg"), 40, 30, {"-DateTimeOriginal=2019:05:17 08:30:00"});
    // A TDateTime counts days, with the time as the fraction, so a date and a time can simply be
    // added. The file date differs from the EXIF date, so a mix-up of the two would be seen.
    const TDateTime stamp = EncodeDate(2021, 3, 4) + EncodeTime(15, 20, 10, 0);
    ASSERT_TRUE(SetFileStamp(file, stamp));
    TImageCollection* gallery = GalleryOf({file});
    Show(gallery);
    Mark({});
    TRedateSettings* settings = AllEffects()->FindEffect(efRedate)->RedateSettings();
    // Set to the other style beforehand, so that csShifted below can come only from the preset.
    settings->ExifChangeStyle = csSingle;
    const TOwnedPtr<TRedateSettings> seen(NewObject<TRedateSettings>(nullptr));
    Editors.Answer = eaCancel;
    // The settings are copied while the editor is open. The checks then see what the user would
    // have seen, whatever happens to the effect's own object afterwards.
    Editors.OnRedate = [&](TRedateSettings& S) { seen->Assign(&S); };
    // Nothing marked: the focused image is marked and is the example.
    Viewer->ListView1->selectionModel()->setCurrentIndex(
        Viewer->ListModel->index(Viewer->ListItemOf(gallery->Items()->Items(0)), 0), QItemSelectionModel::NoUpdate);
    // NoUpdate moved the focus without selecting anything, so the mark found below was set by the
    // command itself.
    Viewer->actRedateExecute();
    ASSERT_EQ(Editors.Redates, 1);
    EXPECT_TRUE(gallery->Items()->Items(0)->Marked());
    // The stamp is split: the whole days go to FileDate and the fraction to FileTime. The times
    // are compared to 1e-6 of a day, which is about 0.09 seconds.
    EXPECT_DOUBLE_EQ(seen->FileDate, EncodeDate(2021, 3, 4));
    EXPECT_NEAR(seen->FileTime, EncodeTime(15, 20, 10, 0), 1e-6);
    EXPECT_NEAR(seen->ExifDateTime, EncodeDate(2019, 5, 17) + EncodeTime(8, 30, 0, 0), 1e-6);
    EXPECT_EQ(seen->ExifChangeStyle, csShifted);
    // Cancelled: the file keeps its dates.
    EXPECT_EQ(TagOf(file, "DateTimeOriginal"), "2019:05:17 08:30:00");
}

TEST_F(ViewerEditingTest, RedateShiftsEveryMarkedImage)
{
    const QString a = MakeTaggedJpeg(Path("a.jpg"), 40, 30, {"-DateTimeOriginal=2019:05:17 08:30:00"});
    const QString b = MakeTaggedJpeg(Path("b.jpg"), 40, 30, {"-DateTimeOriginal=2020:01:01 00:00:00"});
    const QString c = MakeTaggedJpeg(Path("c.jpg"), 40, 30, {"-DateTimeOriginal=2020:01:01 00:00:00"});
    TImageCollection* gallery = GalleryOf({a, b, c});
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1)});
    Editors.OnRedate = [](TRedateSettings& S) {
        S.ChangeExifDate = true;
        S.ChangeFileDate = false;
        // The shift is added to each image's own date, so the two marked files move from different
        // starting points: 08:30 becomes 10:30 and midnight becomes 02:00. The third is not marked
        // and keeps its date.
        S.ExifShiftHours = 2;
    };
    int updated = 0;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction([&](TPersistent*) { ++updated; }, this);
    Viewer->actRedateExecute();
    EXPECT_EQ(updated, 2);
    EXPECT_EQ(TagOf(a, "DateTimeOriginal"), "2019:05:17 10:30:00");
    EXPECT_EQ(TagOf(b, "DateTimeOriginal"), "2020:01:01 02:00:00");
    EXPECT_EQ(TagOf(c, "DateTimeOriginal"), "2020:01:01 00:00:00");
}

// A marked image whose EXIF cannot be written in place (a PNG's) is named at the end; the others are still redated.
TEST_F(ViewerEditingTest, RedateNamesAnImageItCannotRedateAndGoesOnWithTheOthers)
{
    const QString png = Path("shot.png");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(png, "PNG"));
    // The date is written into the PNG so that the image does have one. The failure below then
    // concerns the writing, not a missing date.
    SetTags(png, {"-DateTimeOriginal=2019:05:17 08:30:00"});
    const QString jpeg = MakeTaggedJpeg(Path("z.jpg"), 40, 30, {"-DateTimeOriginal=2020:01:01 00:00:00"});
    TImageCollection* gallery = GalleryOf({png, jpeg});
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1)});
    Editors.OnRedate = [](TRedateSettings& S) {
        S.ChangeExifDate = true;
        S.ChangeFileDate = false;
        S.ExifShiftHours = 2;
    };
    Viewer->actRedateExecute();
    EXPECT_EQ(TagOf(jpeg, "DateTimeOriginal"), "2020:01:01 02:00:00");
    EXPECT_EQ(TagOf(png, "DateTimeOriginal"), "2019:05:17 08:30:00");
    // The message names the file with its path, so that the user can tell which of the marked
    // images kept its date.
    EXPECT_TRUE(Said("The EXIF date of " + png + " was not changed"));
}

// ---- Rename caption and file -------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, RenameCaptionOfSeveralWritesTheHeadlineIntoTheirXmp)
{
    // The XMP unit with its built-in schema, over scratch folders.
    const QTemporaryDir xmpData, xmpInstalled;
    InitializeXMPUnit(xmpData.path(), xmpInstalled.path());
    // The destructor ends the XMP unit even when an ASSERT below leaves the test early. It is
    // declared after the two folders and so runs while they still exist.
    struct TXMPUnitEnd {
        ~TXMPUnitEnd() { FinalizeXMPUnit(); }
    } xmpEnd;
    TImageCollection* gallery = MakeGallery(3, 0);
    Show(gallery);
    TImageItem* a = gallery->Items()->Items(0);
    TImageItem* b = gallery->Items()->Items(2);
    // The first and the third are marked, with an unmarked one between them that has to keep its
    // caption.
    Mark({a, b});
    Dialogs->Type(QStringLiteral("Harbour at dawn"));
    int updated = 0;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction([&](TPersistent*) { ++updated; }, this);
    Viewer->actRenameExecute();
    ASSERT_EQ(Dialogs->Prompts.size(), 1);
    EXPECT_EQ(Dialogs->Prompts[0], "Please enter a new \"headline\" for the selected images");
    EXPECT_EQ(updated, 2);
    for (TImageItem* image : {a, b}) {
        EXPECT_EQ(image->GetImageName(), "Harbour at dawn");
        // The headline is read back from the XMP file of the image, so it is not enough that the
        // record shows the new caption.
        EXPECT_EQ(TagOf(image->XMPFileName(), "XMP-photoshop:Headline"), "Harbour at dawn") << image->XMPFileName().toStdString();
    }
    // An image without a caption of its own answers with its file name.
    EXPECT_EQ(gallery->Items()->Items(1)->GetImageName(), "g02.jpg");
}

TEST_F(ViewerEditingTest, RenameCaptionOfOneStartsTheInPlaceEdit)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    Show(gallery);
    Viewer->show();
    TImageItem* image = gallery->Items()->Items(1);
    Mark({image});
    // The in-place edit works on the focused row, so the image is given the focus as well as the
    // mark. NoUpdate leaves the marks alone.
    Viewer->ListView1->selectionModel()->setCurrentIndex(Viewer->ListModel->index(Viewer->ListItemOf(image), 0),
                                                         QItemSelectionModel::NoUpdate);
    Viewer->actRenameExecute();
    EXPECT_TRUE(Dialogs->Prompts.isEmpty());
    // With one image the name is typed in the list itself, so no prompt may have been recorded.
    EXPECT_TRUE(Viewer->ListView1->Editing());
}

TEST_F(ViewerEditingTest, RenameOriginalFileCaptionsFollowOnlyWhenTheyWereTheFileName)
{
    TImageCollection* gallery = MakeGallery(4, 0);
    Show(gallery);
    // The readers' first deliveries are in, so none brings an older caption back.
    ASSERT_TRUE(AllThumbnailsRead(gallery));
    TImageItem* plain = gallery->Items()->Items(0);
    TImageItem* named = gallery->Items()->Items(1);
    named->SetImageName(QStringLiteral("Sunset"));
    TImageItem* upper = gallery->Items()->Items(2);
    // Differs from the file name g03.jpg only in the case of its letters. It must still count as
    // the file name and follow the rename, unlike "Sunset".
    upper->SetImageName(QStringLiteral("G03.JPG"));
    Mark({plain, named, upper});
    // %FileName stands for the old name without its extension, which the rename keeps: g01.jpg
    // becomes new_g01.jpg.
    Editors.OnRename = [](TRenameSettings& S) { S.Mask = QStringLiteral("new_%FileName"); };
    Viewer->actRenameOriginalExecute();
    EXPECT_EQ(Editors.Renames, 1);
    EXPECT_EQ(plain->FileName, Path("new_g01.jpg"));
    EXPECT_EQ(plain->GetImageName(), "new_g01.jpg");
    EXPECT_EQ(named->FileName, Path("new_g02.jpg"));
    EXPECT_EQ(named->GetImageName(), "Sunset");
    EXPECT_EQ(upper->GetImageName(), "new_g03.jpg");
    EXPECT_TRUE(QFileInfo::exists(Path("new_g01.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Path("g01.jpg")));
    EXPECT_EQ(gallery->Items()->Items(3)->FileName, Path("g04.jpg"));
}

TEST_F(ViewerEditingTest, RenameOriginalFileOfTwoOntoOneNameReplacesNoFile)
{
    for (const bool overwriteAnswer : {false, true}) {
        SCOPED_TRACE(overwriteAnswer ? "Yes to any question" : "No to any question");
        // Both rounds use the same names and count what the folder holds, so each starts with an
        // empty folder.
        QDir(Scratch.path()).removeRecursively();
        QDir().mkpath(Scratch.path());
        // The two pictures have different sizes and therefore different bytes, which lets the
        // checks tell them apart whatever they are called at the end.
        const QString a = WriteBytes(Path("a.jpg"), JpegBytes(30, 20));
        const QString b = WriteBytes(Path("b.jpg"), JpegBytes(20, 30));
        const QByteArray bytesA = ReadBytes(a), bytesB = ReadBytes(b);
        TImageCollection* gallery = GalleryOf({a, b});
        Show(gallery);
        Mark({gallery->Items()->Items(0), gallery->Items()->Items(1)});
        // The mask has no part that depends on the image, so both files ask for the same name.
        Editors.OnRename = [](TRenameSettings& S) { S.Mask = QStringLiteral("same"); };
        // Several answers are queued because the test does not lay down whether or how often the
        // user is asked. It lays down only that neither picture is lost.
        for (int i = 0; i < 4; ++i) Dialogs->Press(overwriteAnswer ? mbYes : mbNo);
        Viewer->actRenameOriginalExecute();
        // Both pictures are still on disk, each in one file.
        QList<QByteArray> contents;
        for (const QFileInfo& file : QDir(Scratch.path()).entryInfoList(QDir::Files)) contents << ReadBytes(file.filePath());
        EXPECT_TRUE(contents.contains(bytesA));
        EXPECT_TRUE(contents.contains(bytesB));
        // It is not enough that both pictures are on disk: each record must also point to its own
        // one and not to the other's.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ReadBytes(gallery->Items()->Items(i)->FileName), i == 0 ? bytesA : bytesB);
    }
}

// photo.jpg with its photo.xmp renamed to "raw" where raw.nef keeps raw.xmp: the name is taken, the user is
// asked, and No leaves every file as it was; Yes is the user's own choice to replace the side file.
TEST_F(ViewerEditingTest, RenameOriginalFileOntoAnotherImagesSideFileAsksFirst)
{
    for (const bool overwriteAnswer : {false, true}) {
        SCOPED_TRACE(overwriteAnswer ? "Yes" : "No");
        QDir(Scratch.path()).removeRecursively();
        QDir().mkpath(Scratch.path());
        const QString photo = WriteBytes(Path("photo.jpg"), JpegBytes(30, 20));
        WriteBytes(Path("photo.xmp"), QByteArray("<photo's own/>"));
        WriteBytes(Path("raw.nef"), QByteArray("raw picture"));
        WriteBytes(Path("raw.xmp"), QByteArray("<the raw's/>"));
        TImageCollection* gallery = GalleryOf({photo});
        Show(gallery);
        Mark({gallery->Items()->Items(0)});
        Editors.OnRename = [](TRenameSettings& S) { S.Mask = QStringLiteral("raw"); };
        // The requests of the round before are dropped, since exactly one is expected in this one.
        Dialogs->Requests.clear();
        Dialogs->Press(overwriteAnswer ? mbYes : mbNo);
        Viewer->actRenameOriginalExecute();
        ASSERT_EQ(Messages().size(), 1) << Messages().join(QStringLiteral(" | ")).toStdString();
        // The name in the question is that of the side file. raw.jpg itself is free, so a check of
        // the picture's name alone would find nothing in the way.
        EXPECT_EQ(Messages()[0], "The specified file name " + Path("raw.xmp") + " already exists. Overwrite?");
        // The picture of the other image stays as it is under both answers; Yes replaces only the
        // side file.
        EXPECT_EQ(ReadBytes(Path("raw.nef")), QByteArray("raw picture"));
        if (overwriteAnswer) {
            EXPECT_EQ(gallery->Items()->Items(0)->FileName, Path("raw.jpg"));
            EXPECT_EQ(ReadBytes(Path("raw.xmp")), QByteArray("<photo's own/>"));
        } else {
            // No has to stop the rename before anything moves. A picture renamed without its side
            // file would lose its metadata.
            EXPECT_EQ(gallery->Items()->Items(0)->FileName, photo);
            EXPECT_EQ(ReadBytes(Path("photo.xmp")), QByteArray("<photo's own/>"));
            EXPECT_EQ(ReadBytes(Path("raw.xmp")), QByteArray("<the raw's/>"));
            EXPECT_FALSE(QFileInfo::exists(Path("raw.jpg")));
        }
    }
}

TEST_F(ViewerEditingTest, RenameOriginalFileMovesTheCatalogueItemsOfTheRenamedFilesOnly)
{
    const QString a = WriteBytes(Path("a.jpg"), JpegBytes(30, 20));
    const QString b = WriteBytes(Path("b.jpg"), JpegBytes(30, 20));
    const QString c = WriteBytes(Path("c.jpg"), JpegBytes(30, 20));
    TImageCollection* gallery = GalleryOf({a, b, c});
    TImageItem* imageA = gallery->Items()->Items(0);
    TImageItem* imageB = gallery->Items()->Items(1);
    TImageItem* imageC = gallery->Items()->Items(2);
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    // a and c are catalogued, b is not; a and b are renamed.
    const QString guidA = catalog->AddItem(TMediumKey::Of(imageA))->GUID();
    const QString guidC = catalog->AddItem(TMediumKey::Of(imageC))->GUID();
    Show(gallery);
    Viewer->SetCatalog(catalog.get());
    Mark({imageA, imageB});
    Editors.OnRename = [](TRenameSettings& S) { S.Mask = QStringLiteral("new_%FileName"); };
    // Adding the items may have left calls in the list. It is emptied so that only those of the
    // rename are counted.
    catalog->Calls.clear();
    Viewer->actRenameOriginalExecute();
    Viewer->SetCatalog(nullptr);
    Viewer.reset();
    EXPECT_EQ(imageA->FileName, Path("new_a.jpg"));
    EXPECT_EQ(imageB->FileName, Path("new_b.jpg"));
    // The catalogue is told of both renamed files, also of b, which it does not hold. The command
    // leaves it to the catalogue to find out whether there is an item.
    EXPECT_EQ(catalog->Calls.count(QStringLiteral("RenameFileName")), 2);
    EXPECT_FALSE(catalog->Calls.contains(QStringLiteral("UpdateFileName")));
    EXPECT_EQ(catalog->LookupGUID(guidA)->FileName, Path("new_a.jpg"));
    // Looked up by its new name, the image leads to the same item as before, so the item was moved
    // and not made anew. b still has none, and c keeps its old name.
    EXPECT_EQ(catalog->Lookup(TMediumKey::Of(imageA))->GUID(), guidA);
    EXPECT_EQ(catalog->Lookup(TMediumKey::Of(imageB)), nullptr);
    EXPECT_EQ(catalog->LookupGUID(guidC)->FileName, c);
}

// ---- Thumbnails ---------------------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, UpdateMarkedThumbsRecursesIntoMarkedSubCollections)
{
    TImageCollection* gallery = MakeGallery(3, 2);
    TImageCollection* album = gallery->SubFolders()->Items(0);
    AddPicture(album, QStringLiteral("inner1.jpg"));
    TImageCollection* nested = album->SubFolders()->Add();
    nested->SetGUID(NewGUID());
    AddPicture(nested, QStringLiteral("inner2.jpg"));
    // A picture in the sub-collection that is not marked. It must not appear among the rebuilt
    // ones.
    AddPicture(gallery->SubFolders()->Items(1), QStringLiteral("other.jpg"));
    Show(gallery);
    // Emptied at the deepest level, so that the stream checked at the end must come from this
    // command.
    nested->Items()->Items(0)->ClearThumb();
    Mark({gallery->Items()->Items(1), album});
    // Each rebuilt thumbnail is reported once.
    QStringList rebuilt;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction(
        [&](TPersistent* Sender) {
            auto* image = static_cast<TImageItem*>(Sender);
            EXPECT_TRUE(image->HasThumb());
            rebuilt << image->FileNameOnly();
        },
        this);
    Viewer->actUpdateThumbExecute();
    // The order is fixed: the marked image of the gallery first, then the album's own picture,
    // then that of the collection inside it. g01 and g03 are not marked and are missing.
    EXPECT_EQ(rebuilt, QStringList({"g02.jpg", "inner1.jpg", "inner2.jpg"}));
    EXPECT_EQ(JpegSize(nested->Items()->Items(0)->ThumbStream), QSize(48, 36));
    // The notice, once for the command.
    ASSERT_EQ(Dialogs->AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs->AskOnceRequests[0].Message, "Selected thumbs are updated.");
    EXPECT_FALSE(Said("Canceled"));
}

TEST_F(ViewerEditingTest, UpdateMarkedThumbsStopsOnCancel)
{
    TImageCollection* gallery = MakeGallery(4, 0);
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1), gallery->Items()->Items(2), gallery->Items()->Items(3)});
    int rebuilt = 0;
    Viewer->OnItemUpdated = TNotifyEvent::FromFunction(
        [&](TPersistent*) {
            ++rebuilt;
            // The command is still running when the event comes, so its progress window is looked
            // for among the top-level windows and cancelled as the user would do it.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<TdlgProgress*>(window); progress && progress->isVisible())
                    progress->SetCancel(true);
        },
        this);
    Viewer->UpdateMarkedThumbs(gallery);
    // The cancel takes effect after the image in work, so one of the four is rebuilt. The progress
    // bar still has to return to 0.
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(Said("Canceled"));
    EXPECT_EQ(Viewer->pbProgress->value(), 0);
}

TEST_F(ViewerEditingTest, UpdateThumbsMarksAnOfflineImageExpired)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    Show(gallery);
    TImageItem* offline = gallery->Items()->Items(1);
    // Every read of the first showing delivered and the checker's walk over, so that no late delivery
    // renews the record and no other thread asks the medium while the stand-in changes.
    ASSERT_TRUE(AllThumbnailsRead(gallery));
    ASSERT_TRUE(RunUntil([&] { return !Viewer->Checker()->Walking(); }));
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    const auto previous = ImageItemHooks().MediumLoaded;
    // Only the middle image is reported as away. The first one serves as the counter-check: it
    // must not be marked as expired by the same command.
    ImageItemHooks().MediumLoaded = [offline](TImageItem& Image) { return &Image != offline; };
    Viewer->actUpdateThumbsExecute();
    // The command may leave reads to the reader threads. They have to be done before the hook is
    // changed back and the records are looked at.
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    ImageItemHooks().MediumLoaded = previous;
    EXPECT_TRUE(offline->Expired);
    EXPECT_FALSE(gallery->Items()->Items(0)->Expired);
}

// ---- A locked collection ---------------------------------------------------------------------------------------

TEST_F(ViewerEditingTest, ALockedCollectionRefusesOnlyTheCommandsThatLookAtTheLock)
{
    const char* locked = "This collection is currently locked.";
    struct TCase {
        const char* Command;
        bool Refused;
    };
    const TCase cases[] = {
        {"actDeleteSelected", true},       {"actRename", true},          {"actUpdateThumb", true},
        {"actUpdateThumbs", true},         {"actCreateSubCollection", true}, {"actDeleteSubCollection", true},
        {"actRenameSubCollection", true},  {"actResizeSelected", false}, {"actRotateSelectedRight", false},
        {"actRedate", false},              {"actRenameOriginal", false},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Command);
        FreshDialogs();
        // An editor opened by one of the commands that are not refused is counted and then
        // cancelled, so the files stay as they are.
        Editors.Answer = eaCancel;
        TImageCollection* gallery = MakeGallery(3, 2);
        Show(gallery);
        Mark({gallery->Items()->Items(0)});
        // Rename Sub Collection looks at the focused sub-collection's own lock.
        const int row = QString(t.Command) == "actRenameSubCollection" ? Viewer->ListItemOf(gallery->SubFolders()->Items(0))
                                                                        : Viewer->ListItemOf(gallery->Items()->Items(0));
        Viewer->ListView1->selectionModel()->setCurrentIndex(Viewer->ListModel->index(row, 0),
                                                             QItemSelectionModel::NoUpdate);
        // Locked only after it is shown and marked, so that the preparation cannot run into the
        // lock itself.
        gallery->SetLocked(true);
        // The counters of the editors run on through all cases, so the number before the command
        // is kept and subtracted below.
        const int editorCalls = Editors.Resizes + Editors.Redates + Editors.Renames;
        ASSERT_TRUE(Viewer->HasHandler(QLatin1String(t.Command)));
        // trigger() does nothing on a disabled action. Enabling it makes sure that the command
        // runs and that any refusal comes from its own look at the lock.
        Viewer->Action(QLatin1String(t.Command))->setEnabled(true);
        Viewer->Action(QLatin1String(t.Command))->trigger();
        EXPECT_EQ(Said(locked), t.Refused);
        if (!t.Refused) {
            // It ran: it asked its question or opened its editor.
            EXPECT_TRUE(Dialogs->AskOnceRequests.size() + (Editors.Resizes + Editors.Redates + Editors.Renames - editorCalls) > 0);
        }
        gallery->SetLocked(false);
    }
}

}  // namespace
}  // namespace brs::test
