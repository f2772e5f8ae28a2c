// The image viewer frame in a plain window over a generated collection of camera JPEGs: coalesced showing,
// the save check, navigation, the wheel, zoom, read-ahead, missing media and files, damaged files, full
// screen, the mouse, the messages posted once, the bars and the commands' enabling.
#include "viewer/frame/ufImageViewer.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "testing/PeerTool.h"
#include "shell/uReader.h"
#include "viewer/view/EnQelHandScroller.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/EnRubber.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/tests/AnnotatedTiff.h"
#include "viewer/view/formZoomWindow.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QImage>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace brs {
namespace {

// An image record that counts the loads of its file through the record's load path.
class TCountingImage : public TImageItem {
public:
    explicit TCountingImage(TCollection* Collection) : TImageItem(Collection) {}
    void Load(uint8_t QuickRead, uint8_t FastLoad) override
    {
        // The count goes up before the inherited load runs, so a load that raises is counted as
        // well.
        ++Loads;
        TImageItem::Load(QuickRead, FastLoad);
    }
    int Loads = 0;
};

// The records have the indexes 0 to 11. RapidMovesWhileReadingAhead adds more to Images for itself
// and does not change this number.
constexpr int ImageCount = 12;

using standin::TStandInCatalog;

// A 96 x 64 camera JPEG: a picture with the EXIF a camera writes (exiftool puts it in).
QString MakeCameraJpeg(const QString& Path)
{
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    EXPECT_TRUE(picture.save(Path, "JPG")) << Path.toStdString();
    // exiftool rewrites the file in place. Without -overwrite_original it would leave a backup
    // copy beside the picture in the test's directory.
    test::RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 20D",
                                             "-DateTimeOriginal=2024:05:01 10:00:00", Path});
    return Path;
}

// Returns nothing because a failing ASSERT_TRUE leaves the function with a plain return. Such a
// failure ends only this helper, and the calling test runs on.
void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Bytes);
}

// Each test gets its own directory, collection and frame in a shown window. Tests ask for images
// by their position in Images, either at once through Show or through the frame's commands
// followed by WaitForRequest. Questions the frame asks are answered by Dialogs, which also records
// them, so no real dialog opens.
class ImageViewerFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame keeps the state of its editing bar in the settings, beyond its own life. It is
        // set to 0 before the frame is made and again in TearDown, so that one test's bars don't
        // reach the next.
        WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), 0);
        ASSERT_TRUE(Dir.isValid());
        const QString first = MakeCameraJpeg(Dir.filePath(QStringLiteral("IMG_0000.jpg")));
        Collection.reset(NewObject<TImageCollection>(nullptr));
        for (int i = 0; i < ImageCount; ++i) {
            // The number is padded to four digits: index 7 gives IMG_0007.jpg.
            const QString name = Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            // Image 0 is the file exiftool has just treated. The others are copies of it, which
            // runs the tool once per test instead of twelve times. QFile::copy does not overwrite,
            // so copying the file onto itself would fail.
            if (i > 0) {
                ASSERT_TRUE(QFile::copy(first, name));
            }
            auto* image = NewObject<TCountingImage>(Collection->Items());
            image->FileName = name;
            // The read-ahead tests recognise a queued request by this GUID, so every record needs
            // one of its own.
            image->SetGUID(TOMService::NewGUID());
            Images.push_back(image);
        }
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        auto* layout = new QVBoxLayout(Window.get());
        // The label takes place 0 in the layout and the frame place 1. FullScreenAndBack can thus
        // tell a return to the old place from a mere insertion at the front.
        Above = new QLabel(QStringLiteral("above"), Window.get());
        layout->addWidget(Above);
        Frame = new TfraImageViewer(Window.get());
        layout->addWidget(Frame, 1);
        // Read-ahead is off by default here, so that the load counts and the contents of the view
        // depend on the shown images alone. Tests of read-ahead turn it on before their first
        // Show.
        Frame->GetOptions()->UseReadAhead = false;
        Window->show();
        // The tests ask for isVisible() of the bars, which is false for any child as long as its
        // window is not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override
    {
        // The order matters: the frame goes with the window while the images it may still show are
        // alive, and the collection goes after it. The hooks are shared by all images, so a test's
        // hook must not stay for the next one.
        Window.reset();
        Collection.reset();
        ResetImageItemHooks();
        WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), 0);
    }
    // Shows the image at once, as the timer would.
    void Show(int Index) { Frame->ShowImage(Images[size_t(Index)], false, false, true, false); }
    // Waits until the coalesced request was shown.
    bool WaitForRequest() { return QTest::qWaitFor([&] { return !Frame->timRefresh->isActive(); }, 3000); }
    // One undo step on the shown image.
    void Change() { Frame->EffectProcessor()->EffectNegative(Frame->CurrentImage()); }
    QAction* Act(const char* Name) const { return Frame->Action(QString::fromLatin1(Name)); }

    // Members are destroyed in reverse order: the dialogs' scope ends before the Dialogs it points
    // to, and the directory with its files goes last.
    QTemporaryDir Dir;
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    TOwnedPtr<TImageCollection> Collection;
    // Plain pointers into the collection, valid until TearDown resets it.
    std::vector<TCountingImage*> Images;
    std::unique_ptr<QWidget> Window;
    // The label and the frame are children of Window and are deleted with it.
    QLabel* Above = nullptr;
    TfraImageViewer* Frame = nullptr;
};

TEST_F(ImageViewerFrameTest, ThreeNextImageCommandsWithinTheIntervalLoadOnlyTheThird)
{
    Show(0);
    ASSERT_EQ(Frame->CurrentImage(), Images[0]);
    // Each call moves the index at once, 0 to 1 to 2 to 3, while the picture waits for the timer.
    // A call that comes before the timer fires replaces the image to be shown.
    for (int i = 0; i < 3; ++i) Frame->NextImage();
    // Checked before the wait: the index is already that of the requested image while the view
    // still has the old one.
    EXPECT_EQ(Frame->CurrentIndex(), 3);
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[3]);
    EXPECT_EQ(Images[1]->Loads, 0);
    EXPECT_EQ(Images[2]->Loads, 0);
    EXPECT_EQ(Images[3]->Loads, 1);
    EXPECT_FALSE(Frame->isbFull->Graphic()->IsEmpty());
}

TEST_F(ImageViewerFrameTest, ShowingTheSameImageAgain)
{
    Show(2);
    ASSERT_EQ(Images[2]->Loads, 1);
    // The negative effect leaves a step that is not saved, which is what makes the frame ask
    // before it drops the image.
    Change();
    ASSERT_TRUE(Frame->IsModified());

    // OnlyIfNew: nothing at all, no question.
    Frame->ShowImage(Images[2], true, false, true, false);
    EXPECT_EQ(Images[2]->Loads, 1);
    EXPECT_TRUE(Frame->IsModified());
    EXPECT_TRUE(Dialogs.Requests.empty());

    // Cancel, and Yes without a save dialog to answer it (the save does not happen): the image and its step
    // stay.
    for (TMsgDlgBtn answer : {mbCancel, mbYes}) {
        // Sets the answer for the question that the next ShowImage brings up.
        Dialogs.Press(answer);
        Frame->ShowImage(Images[5], false, false, true, false);
        EXPECT_EQ(Frame->CurrentImage(), Images[2]);
        EXPECT_TRUE(Frame->IsModified());
        // The question comes before the new file is read, so a refused change costs no load.
        EXPECT_EQ(Images[5]->Loads, 0);
    }

    // No: the question was asked, the image is read again and its steps are gone.
    Dialogs.Press(mbNo);
    Frame->ShowImage(Images[2], false, false, true, false);
    // One question each for Cancel, Yes and No. The OnlyIfNew call above added none.
    EXPECT_EQ(Dialogs.Requests.size(), 3u);
    EXPECT_EQ(Images[2]->Loads, 2);
    EXPECT_FALSE(Frame->IsModified());
}

TEST_F(ImageViewerFrameTest, NavigationStopsAtBothEnds)
{
    Show(0);
    Frame->PreviousImage();
    // At the first image the command starts no request at all, rather than showing the same image
    // again.
    EXPECT_FALSE(Frame->timRefresh->isActive());
    Frame->LastImage();
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[ImageCount - 1]);
    Frame->NextImage();
    EXPECT_FALSE(Frame->timRefresh->isActive());
    Frame->FirstImage();
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[0]);
}

// Sends one wheel turn straight to the widget and returns when it has been handled. A Delta of 120
// is one notch, and a negative one turns the wheel towards the user.
void Wheel(QWidget* Target, int Delta)
{
    QWheelEvent event(QPointF(10, 10), Target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &event);
}

TEST_F(ImageViewerFrameTest, TheWheelZoomsOrBrowses)
{
    Show(4);
    Frame->isbFull->SetZoomPercent(100);
    // A negative turn zooms in and a positive one zooms out: 100 goes to 200 and back to 100.
    Wheel(Frame, -120);
    EXPECT_FLOAT_EQ(Frame->isbFull->ZoomPercent(), 200);
    Wheel(Frame, 120);
    EXPECT_FLOAT_EQ(Frame->isbFull->ZoomPercent(), 100);
    // Zooming must not request another image.
    EXPECT_FALSE(Frame->timRefresh->isActive());

    Frame->GetOptions()->MouseScroll = sbBrowse;
    // In browse mode a negative turn goes to the next image and a positive one to the previous: 4,
    // 5, 4, 3. The three turns end in one request for image 3.
    Wheel(Frame, -120);
    EXPECT_EQ(Frame->CurrentIndex(), 5);
    Wheel(Frame, 120);
    Wheel(Frame, 120);
    EXPECT_EQ(Frame->CurrentIndex(), 3);
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Images[3]);
    // The zoom was 100 % before browsing. The image that comes up is fitted to the page again.
    EXPECT_FLOAT_EQ(Frame->isbFull->ZoomMode(), zmFitToPage);
}

TEST(ImageViewerZoom, StepsInAndOut)
{
    // From 100 on the steps go to the next hundred, and 1200 is the upper end, which stays. Below
    // it 25 doubles to 50, while 60 and 75 go past 100 straight to 200.
    const std::pair<double, double> in[] = {{75, 200}, {100, 200}, {300, 400}, {1100, 1200}, {1200, 1200},
                                            {25, 50}, {60, 200}};
    for (auto [from, to] : in) EXPECT_DOUBLE_EQ(ZoomedIn(from), to) << "in from " << from;
    // The way down is not the mirror of the way up: 150 goes past 100 to 50. Half of 25 is cut to
    // the whole number 12, and 5 is the lower end, which stays.
    const std::pair<double, double> out[] = {{300, 200}, {100, 50}, {25, 12}, {10, 5}, {5, 5}, {150, 50}};
    for (auto [from, to] : out) EXPECT_DOUBLE_EQ(ZoomedOut(from), to) << "out from " << from;
}

TEST_F(ImageViewerFrameTest, ZoomCommandsAndTheLabel)
{
    EXPECT_TRUE(Frame->pnlImageZoom->text().isEmpty());
    Show(1);
    // 80 shows that the label has one decimal, and that zooming in from a value between the steps
    // lands on a step, here 200.
    Frame->isbFull->SetZoomPercent(80);
    EXPECT_EQ(Frame->pnlImageZoom->text(), QStringLiteral("80.0 %"));
    Frame->ZoomIn();
    EXPECT_EQ(Frame->pnlImageZoom->text(), QStringLiteral("200.0 %"));
    Frame->ViewFull();
    EXPECT_EQ(Frame->isbFull->ZoomMode(), zmOriginalSize);
    // The command of the mode in force is disabled by the zoom change itself. No UpdateActions is
    // called in between.
    EXPECT_FALSE(Act("actViewFull")->isEnabled());
    EXPECT_TRUE(Act("actViewBest")->isEnabled());
    Frame->ViewBest();
    EXPECT_EQ(Frame->isbFull->ZoomMode(), zmFitToPage);
    EXPECT_TRUE(Act("actViewFull")->isEnabled());
    // Without an image there is no zoom to tell, so the label is empty again as it was at the
    // start.
    Frame->ShowImage(nullptr, false, false, true, false);
    EXPECT_TRUE(Frame->pnlImageZoom->text().isEmpty());
}

TEST_F(ImageViewerFrameTest, ReadAheadQueuesTheNeighbourInTheDirectionOfTravel)
{
    Frame->GetOptions()->UseReadAhead = true;
    TReaderThread* reader = Frame->ReadAheadPool()->Reader(0);
    // The request queued last (one the reader took up before stays in work ahead of it).
    const auto queued = [reader] { return reader->QueuedGUIDs().value(reader->QueuedGUIDs().size() - 1); };
    // With nothing shown before, the direction counts as forwards, so image 1 is queued.
    Show(0);
    EXPECT_EQ(queued(), Images[1]->GUID());
    // The move from 0 to 11 goes forwards, but there is no image 12, so the reader gets image 10
    // instead.
    Frame->ShowImage(Images[ImageCount - 1], false, false, true, false);
    EXPECT_EQ(queued(), Images[ImageCount - 2]->GUID());
    Frame->ShowImage(Images[6], false, false, true, false);  // backwards: the previous one
    EXPECT_EQ(queued(), Images[5]->GUID());
    // Three images were shown, yet at most two requests are left: older ones are dropped rather
    // than piled up.
    EXPECT_LE(reader->QueuedCount(), 2);
}

TEST_F(ImageViewerFrameTest, TheNextImageComesFromTheReadAheadImage)
{
    Frame->GetOptions()->UseReadAhead = true;
    // The read-ahead picture is taken over only with this option on. The second half of the test
    // turns it off to show the difference.
    Frame->GetOptions()->FastRAWLoading = true;
    Show(0);
    // The file name and the picture are both awaited, since the name alone would not prove that
    // there is a picture to take over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Frame->ReadAheadImage()->FileName == Images[1]->FileName &&
                   !Frame->ReadAheadImage()->Graphic()->IsEmpty();
        },
        5000));
    Show(1);
    // The record has its picture although its own Load never ran: it came from the read-ahead
    // image.
    EXPECT_EQ(Images[1]->Loads, 0);
    ASSERT_FALSE(Images[1]->Graphic()->IsEmpty());
    EXPECT_EQ(Images[1]->Graphic()->Width(), 96);
    // The picture is moved, not shared, so the read-ahead image no longer stands for that file.
    EXPECT_TRUE(Frame->ReadAheadImage()->FileName.isEmpty());

    // Without fast RAW loading the file is read again.
    Frame->GetOptions()->FastRAWLoading = false;
    // Showing image 1 has already queued image 2. It is waited for here, so that the load counted
    // below happens although the read-ahead result was ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->ReadAheadImage()->FileName == Images[2]->FileName; }, 5000));
    Show(2);
    EXPECT_EQ(Images[2]->Loads, 1);
}

// Next onto a file the read-ahead has read: what the record gets is what opening the file directly gives. A file
// the decoder refuses raises (never the reader's placeholder as the picture), an annotated TIFF keeps its marks,
// and a JPEG whose data ends early is still known as such, so that it is not saved over its file.
TEST_F(ImageViewerFrameTest, TheReadAheadPictureIsTheFileAsADirectOpenGivesIt)
{
    const QByteArray marks = "(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)";
    // A noisy picture, whose scan is most of its file: cut, its data ends early.
    QImage noise(200, 150, QImage::Format_RGB32);
    // A fixed seed gives the same noise in each run. The unsigned arithmetic wraps around by
    // definition, and the shift leaves 24 bits for the colour.
    uint32_t seed = 3;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    QByteArray noisy;
    {
        // The block ends the buffer's life before the bytes are cut and used below.
        QBuffer out(&noisy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(noise.save(&out, "JPG", 90));
    }
    const struct {
        const char* Kind;
        const char* Name;
        QByteArray Bytes;
        // Empty for a file whose showing has to raise. Otherwise it runs on the record once the
        // image is shown.
        std::function<void(TImageItem*)> Check;
    } cases[] = {
        {"unreadable JPEG", "bad.jpg", QByteArray("\xFF\xD8\xFF\xE0 not a picture"), nullptr},
        {"annotated TIFF", "marked.tif", testing::AnnotatedTiff(200, 100, 255, marks),
         [&](TImageItem* Image) {
             EXPECT_EQ(Frame->isbFull->AnnotationsText(), QString::fromLatin1(marks));
             const auto* tiff = dynamic_cast<const TTiffGraphic*>(Image->Graphic());
             ASSERT_NE(tiff, nullptr);
             EXPECT_EQ(tiff->AnnotationTag(), QString::fromLatin1(marks));
         }},
        {"truncated JPEG", "cut.jpg", noisy.left(noisy.size() * 2 / 3),
         [&](TImageItem* Image) { EXPECT_THROW(Image->Save(90, 0, QString(), true, true, false, tcNone), Exception); }},
    };
    Frame->GetOptions()->UseReadAhead = true;
    Frame->GetOptions()->FastRAWLoading = true;
    // Atomic because the hook counts on the reader's thread while the test waits on its own.
    std::atomic<int> reads{0};
    Frame->ReadAheadPool()->BeforeRead = [&](int, const TReaderItem&) { ++reads; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        Dialogs.Press(mbNo);
        // Takes the last case's image off the view, so that the record below can be unloaded and
        // given another file while it is not shown.
        Frame->ShowImage(nullptr, false, false, false, false);
        TImageItem* next = Images[1];
        next->Unload();
        next->FileName = Dir.filePath(QString::fromLatin1(c.Name));
        WriteBytes(next->FileName, c.Bytes);
        // Reset before Show(0), which queues the new file. A later reset could lose the count of a
        // read already begun.
        reads = 0;
        Show(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // An idle pool alone could mean that the read has not begun yet, so the count must
                // have moved first. The count goes up before the read, so the pool must also be
                // idle again and its result delivered.
                return reads > 0 && Frame->ReadAheadPool()->AllIdle() && !Frame->ReadAheadPool()->DeliveriesPending();
            },
            5000));
        QApplication::processEvents();
        if (!c.Check) {
            EXPECT_THROW(Show(1), Exception);
            // The raise leaves a request on the timer. The view is looked at only after that has
            // run.
            ASSERT_TRUE(WaitForRequest());
            EXPECT_EQ(Frame->CurrentImage(), nullptr);
            EXPECT_TRUE(next->Graphic()->IsEmpty());
        } else {
            // Only messages from the showing of this file may count below.
            Dialogs.Requests.clear();
            Show(1);
            ASSERT_EQ(Frame->CurrentImage(), next);
            c.Check(next);
            // Only the cut file is said to be incomplete, with its name, as the batch's error line says it.
            const QString incomplete = "The data of " + next->FileName + " ends early: the picture is incomplete";
            const bool said = std::any_of(Dialogs.Requests.begin(), Dialogs.Requests.end(),
                                          [&](const TMessageDialogRequest& R) { return R.Message == incomplete; });
            // The name is wrapped in a QByteArray to compare the text; two plain char pointers
            // would be compared by address.
            EXPECT_EQ(said, QByteArray(c.Name) == "cut.jpg");
        }
        // Neither showing the file nor the refused save of the cut one may change a byte on disk.
        QFile after(next->FileName);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), c.Bytes);
    }
    // The hook refers to the local counter, but the pool lives on until TearDown, so it is taken
    // off before the counter goes.
    Frame->ReadAheadPool()->BeforeRead = nullptr;
}

// Fifty quick moves back and forth while the reader reads ahead (the ThreadSanitizer build runs this too):
// each image shown is the one asked for, with its own picture.
TEST_F(ImageViewerFrameTest, RapidMovesWhileReadingAhead)
{
    Frame->GetOptions()->UseReadAhead = true;
    // Adds records 12 to 19, so that the moves below have 20 images to run through.
    for (int i = ImageCount; i < 20; ++i) {
        const QString name = Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(Images[0]->FileName, name));
        auto* image = NewObject<TCountingImage>(Collection->Items());
        image->FileName = name;
        image->SetGUID(TOMService::NewGUID());
        Images.push_back(image);
    }
    int index = 0;
    Show(index);
    for (int move = 0; move < 50; ++move) {
        // Six steps forwards, then three back: 0 up to 6, back to 3, up to 9, back to 6 and so on.
        // From move 38 the upper end 19 is reached and held by the min, and the last move ends on
        // 17.
        index = move % 7 == 6 ? std::max(index - 3, 0) : std::min(index + 1, 19);
        Show(index);
        ASSERT_EQ(Frame->CurrentImage(), Images[size_t(index)]);
        ASSERT_FALSE(Frame->isbFull->Graphic()->IsEmpty());
        // A short pause on every third move gives the reader time to get ahead, while the other
        // moves follow at once and may overtake it.
        if (move % 3 == 0) QTest::qWait(5);
        QApplication::processEvents();
    }
    EXPECT_EQ(Frame->CurrentIndex(), index);
}

TEST_F(ImageViewerFrameTest, AMissingMediumShowsNothing)
{
    // The hook reports each image's medium as absent, in agreement with the catalogue set up
    // below. TearDown takes it away again.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    TOwnedPtr<TStandInCatalog> catalog(NewObject<TStandInCatalog>());
    catalog->MediaPresent = false;
    Images[3]->SetMediumType(mtSwapable);
    Images[3]->SetMediumName(QStringLiteral("HOLIDAY"));
    Frame->SetCatalog(catalog.get());
    int noNewImage = 0;
    Frame->OnNoNewImage = TNotifyEvent::FromFunction([&](TPersistent* Sender) {
        ++noNewImage;
        EXPECT_EQ(Sender, static_cast<TPersistent*>(Frame));
    }, this);
    Show(3);
    EXPECT_EQ(noNewImage, 1);
    EXPECT_EQ(Frame->CurrentImage(), nullptr);
    // The medium is checked before the file: nothing is read, although the JPEG is there in the
    // directory.
    EXPECT_EQ(Images[3]->Loads, 0);
    EXPECT_TRUE(Frame->isbFull->Graphic()->IsEmpty());
    // The catalogue is a local object and is gone before TearDown deletes the frame, so the frame
    // has to let go of it here.
    Frame->SetCatalog(nullptr);
}

TEST_F(ImageViewerFrameTest, AMissingFileAsksAndEmptiesTheView)
{
    Show(0);
    // Only the file goes. The record keeps its name, which the question has to quote.
    ASSERT_TRUE(QFile::remove(Images[1]->FileName));
    int noNewImage = 0;
    Frame->OnNoNewImage = TNotifyEvent::FromFunction([&](TPersistent*) { ++noNewImage; }, this);
    // Cancel declines the search for the file, so no second dialog follows.
    Dialogs.Press(mbCancel);
    Show(1);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message,
              QStringLiteral("The original image %1 can not be found. Do you wish to relocate it?").arg(Images[1]->FileName));
    EXPECT_EQ(noNewImage, 1);
    // The view still has image 0's place to clear, so its state is checked after any waiting
    // request has run.
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), nullptr);
    EXPECT_TRUE(Frame->isbFull->Graphic()->IsEmpty());
}

TEST_F(ImageViewerFrameTest, ADamagedFileRaisesAndEmptiesTheView)
{
    Show(0);
    // The file is overwritten under its own name, so it is found and the question about a missing
    // file does not come. The failure arises in the reading.
    WriteBytes(Images[2]->FileName, QByteArray("\xFF\xD8\xFF\xE0 not a picture"));
    EXPECT_THROW(Show(2), Exception);
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), nullptr);
    EXPECT_TRUE(Frame->isbFull->Graphic()->IsEmpty());
}

// Runs Check once the full-screen window is up, then closes it through Close the full Screen View.
void WhileFullScreen(TfraImageViewer* Frame, std::function<void()> Check)
{
    // A child of the frame, so it goes with the frame if full screen never opens.
    auto* poll = new QTimer(Frame);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, Frame, [Frame, Check, poll] {
        if (!Frame->FullScreen()) return;
        // Stopped before Check runs, since events handled inside Check could otherwise start it a
        // second time. The timer is in its own signal here, hence deleteLater rather than delete.
        poll->stop();
        poll->deleteLater();
        Check();
        Frame->Action(QStringLiteral("actCloseFullScreen"))->trigger();
    });
    poll->start();
}

TEST_F(ImageViewerFrameTest, FullScreenAndBack)
{
    Show(0);
    // Lets messages posted by Show be handled first, so that they are not mixed with those counted
    // from panBefore on.
    QApplication::processEvents();
    auto* layout = static_cast<QBoxLayout*>(Window->layout());
    const int index = layout->indexOf(Frame);
    const int panBefore = Frame->MessagesHandled(WM_IV_PANTOOL);
    // The view goes in with the rubber band. Full screen must switch to the hand by itself, and
    // the check sets the band again to show that the return switches once more.
    Frame->isbFull->SetMouseHandlerMode(mhRubberband);
    bool checked = false;
    WhileFullScreen(Frame, [&] {
        checked = true;
        EXPECT_TRUE(Frame->FullScreen());
        // The frame itself moves into another top-level window, so its own widgets and actions are
        // what is checked here.
        EXPECT_NE(Frame->window(), Window.get());
        EXPECT_TRUE(Frame->window()->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(Frame->pnlFullImageCaption->isVisible());
        EXPECT_FALSE(Frame->pnlProgress->isVisible());
        EXPECT_FALSE(Frame->pnlEffectTools->isVisible());
        EXPECT_TRUE(Frame->isbFull->Centered());
        EXPECT_NE(dynamic_cast<THandScrollMouseHandler*>(Frame->isbFull->MouseHandler()), nullptr);
        EXPECT_FALSE(Frame->Action(QStringLiteral("actViewFullScreen"))->isEnabled());
        EXPECT_TRUE(Frame->Action(QStringLiteral("actCloseFullScreen"))->isEnabled());
        Frame->isbFull->SetMouseHandlerMode(mhRubberband);
    });
    // Returns after full screen has been closed, so everything below sees the frame back in its
    // window.
    Act("actViewFullScreen")->trigger();
    ASSERT_TRUE(checked);
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("FullScreen"));
    EXPECT_FALSE(Frame->FullScreen());
    EXPECT_EQ(Frame->parentWidget(), Window.get());
    // The frame must be back in its old place under the label, not at the end or the front of the
    // layout.
    EXPECT_EQ(layout->indexOf(Frame), index);
    EXPECT_FALSE(Frame->isbFull->Centered());
    EXPECT_TRUE(Frame->pnlProgress->isVisible());
    // The switch back to the hand is a posted message. Until it has been handled the view still
    // has the rubber band set in full screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->MessagesHandled(WM_IV_PANTOOL) > panBefore; }, 2000));
    EXPECT_NE(dynamic_cast<THandScrollMouseHandler*>(Frame->isbFull->MouseHandler()), nullptr);
}

TEST_F(ImageViewerFrameTest, AltEnterOpensFullScreenWhileTheViewHasTheFocus)
{
    Show(0);
    // A widget can have the keyboard focus only in the active window.
    QApplication::setActiveWindow(Window.get());
    Frame->isbFull->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->isbFull->hasFocus(); }, 2000));
    // Brings the commands' enabling up to date with the new focus before the key is sent.
    Frame->UpdateActions();
    bool opened = false;
    WhileFullScreen(Frame, [&] { opened = Frame->FullScreen(); });
    QTest::keyClick(Frame->isbFull, Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(Frame->FullScreen());
}

TEST_F(ImageViewerFrameTest, ADoubleClickWithoutABandTogglesFullScreen)
{
    Show(0);
    bool opened = false;
    WhileFullScreen(Frame, [&] { opened = Frame->FullScreen(); });
    Frame->isbFull->ImageDblClick();
    // The wait allows for an opening that is put off until after the double click, unlike the key
    // above, whose result is checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 2000));
    EXPECT_FALSE(Frame->FullScreen());
}

TEST_F(ImageViewerFrameTest, ARightClickPopsTheImageMenu)
{
    Show(0);
    // Makes sure that the menu has at least one entry to show.
    Frame->pmImage->addAction(QStringLiteral("entry"));
    Frame->isbFull->ImageMouseDown(mbRight, {ssRight}, 5, 5);
    Frame->isbFull->ImageMouseUp(mbRight, {}, 5, 5);
    EXPECT_TRUE(Frame->pmImage->isVisible());
    Frame->pmImage->hide();
}

TEST_F(ImageViewerFrameTest, MessagesWaitingArePostedOnce)
{
    // The messages are counted from when the frame was made, so the test compares with the counts
    // at its start.
    const int refresh = Frame->MessagesHandled(WM_IV_REFRESH);
    const int selected = Frame->MessagesHandled(WM_IV_NEWIMAGE);
    const int resume = Frame->MessagesHandled(WM_IV_RESUMEREADERS);
    Frame->GetOptions()->UseReadAhead = true;
    int notified = 0;
    Frame->OnNewImageSelected = TNotifyEvent::FromFunction([&](TPersistent*) { ++notified; }, this);
    // No events are handled between the three calls. The first posts a message of each kind, and
    // the next two find it still waiting and add none.
    Show(0);
    Show(1);
    Show(2);
    QApplication::processEvents();
    EXPECT_EQ(Frame->MessagesHandled(WM_IV_REFRESH) - refresh, 1);
    EXPECT_EQ(Frame->MessagesHandled(WM_IV_NEWIMAGE) - selected, 1);
    EXPECT_EQ(Frame->MessagesHandled(WM_IV_RESUMEREADERS) - resume, 1);
    EXPECT_EQ(notified, 1);
    const int adjust = Frame->MessagesHandled(WM_IV_ADJUST);
    Frame->RefreshView();
    Frame->RefreshView();
    QApplication::processEvents();
    EXPECT_EQ(Frame->MessagesHandled(WM_IV_ADJUST) - adjust, 1);
}

TEST_F(ImageViewerFrameTest, TheActionsShowTheDecision)
{
    // The counter outlives the frame: its widgets' last focus changes may still run the rules.
    auto updated = std::make_shared<int>(0);
    Frame->OnActionsUpdated = TNotifyEvent::FromFunction([updated](TPersistent*) { ++*updated; }, this);
    Frame->UpdateActions();
    // One call of UpdateActions notifies exactly once.
    EXPECT_EQ(*updated, 1);
    // Without an image there is nothing to move on from, so the command is disabled even though
    // the collection is full.
    EXPECT_FALSE(Act("actNextImage")->isEnabled());
    Show(0);
    Frame->UpdateActions();
    EXPECT_TRUE(Act("actNextImage")->isEnabled());
    EXPECT_FALSE(Act("actPreviousImage")->isEnabled());
    // Undo with a step to undo.
    EXPECT_FALSE(Act("actUndo")->isEnabled());
    Change();
    Frame->UpdateActions();
    EXPECT_TRUE(Act("actUndo")->isEnabled());
    EXPECT_EQ(Act("actNextImage")->property("category").toString(), QStringLiteral("1. Navigation"));
    EXPECT_EQ(Act("actRAWConversion")->property("category").toString(), QStringLiteral("2. Operations"));
    EXPECT_EQ(Act("actViewFull")->property("category").toString(), QStringLiteral("4. Viewing"));
    // Three calls of UpdateActions are made here. Events may bring further ones, so the number is
    // only a lower bound.
    EXPECT_GE(*updated, 3);
    // The image has a step that is not saved, so taking it away asks. The No drops the step, and
    // the frame is deleted without a question left open.
    Dialogs.Press(mbNo);
    Frame->ShowImage(nullptr, false, false, false, false);
}

TEST_F(ImageViewerFrameTest, Bars)
{
    EXPECT_FALSE(Frame->ViewBars());
    Show(0);
    // The caption bar only with a catalogue.
    Frame->UpdateActions();
    EXPECT_FALSE(Frame->pnlFullImageCaption->isVisible());
    TOwnedPtr<TStandInCatalog> catalog(NewObject<TStandInCatalog>());
    // Setting the catalogue brings the bar up by itself, with no UpdateActions in between.
    Frame->SetCatalog(catalog.get());
    EXPECT_TRUE(Frame->pnlFullImageCaption->isVisible());

    // The editing bar takes the place of the caption bar's Previous and Next, and stays for the next frame.
    EXPECT_TRUE(Frame->tbLeft2->isVisible());
    EXPECT_FALSE(Frame->pnlEffectTools->isVisible());
    Frame->ToggleBars();
    QApplication::processEvents();
    EXPECT_TRUE(Frame->pnlEffectTools->isVisible());
    EXPECT_FALSE(Frame->tbLeft2->isVisible());
    EXPECT_FALSE(Frame->tbRight2->isVisible());
    {
        // A new frame reads the stored setting when it is made. It lives only in this block, so
        // the checks below are about the first frame alone.
        TfraImageViewer second(Window.get());
        EXPECT_TRUE(second.ViewBars());
    }
    Frame->ToggleBars();
    QApplication::processEvents();
    EXPECT_FALSE(Frame->pnlEffectTools->isVisible());
    EXPECT_TRUE(Frame->tbLeft2->isVisible());

    // The colour-profile line with the monitor settings "On", the information line without info tips.
    EXPECT_EQ(Frame->MonitorSettings()->Name(), QStringLiteral("On"));
    EXPECT_TRUE(Frame->ICSLabel->isVisible());
    EXPECT_TRUE(Frame->lblInfo->isVisible());
    Frame->GetOptions()->ThumbShowInfoTip = true;
    // Changing the option does not touch the line; UpdateBars applies it.
    Frame->UpdateBars();
    EXPECT_FALSE(Frame->lblInfo->isVisible());
    // Hides the caption bar, and also lets go of the local catalogue before it is deleted.
    Frame->SetCatalog(nullptr);
    EXPECT_FALSE(Frame->pnlFullImageCaption->isVisible());
}

TEST_F(ImageViewerFrameTest, AnAnnotatedTiffShowsItsMarksReadOnlyUntilThePictureChanges)
{
    // The third to sixth numbers are the left, top, right and bottom of the mark in picture
    // pixels, as the geometry check below uses them.
    const QByteArray example = "(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)";
    Images[3]->FileName = Dir.filePath(QStringLiteral("annotated.tif"));
    WriteBytes(Images[3]->FileName, testing::AnnotatedTiff(200, 100, 255, example));
    Show(3);
    TImageScrollBox* view = Frame->isbFull;
    EXPECT_TRUE(view->ShowAnnotations());
    EXPECT_EQ(view->AnnotationsText(), QString::fromLatin1(example));
    TAnnotationsEditor* shown = view->DisplayAnnotationsEditor();
    ASSERT_EQ(shown->MarkCount(), 1);
    const TGenericMark* mark = shown->Marks(0);
    QApplication::processEvents();
    EXPECT_TRUE(mark->Shown());
    // A disabled mark takes no mouse or keyboard input, which is how the view keeps it read-only.
    EXPECT_FALSE(mark->isEnabled());
    // Drawn by the image control over the picture: the highlight ANDs lime with the white picture.
    {
        const double z = view->ZoomPercent() / 100;
        // The picture point (50, 40) lies within the mark, which spans 10 to 110 across and 20 to
        // 70 down. It is scaled because the view may not be at 100 %.
        const QPoint inside(Round(50 * z), Round(40 * z));
        const QImage shot = view->ImageControl()->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(inside)), QColor(0, 255, 0));
    }
    const double zoom = view->ZoomPercent();
    // A QRect made from two points includes the second one, hence the minus one. At 100 % the
    // corners are (10, 20) and (109, 69), a size of 100 x 50. Each edge is rounded by itself, so
    // the size may differ by a pixel at other zooms.
    EXPECT_EQ(mark->geometry(), QRect(QPoint(Round(10 * zoom / 100), Round(20 * zoom / 100)),
                                      QPoint(Round(110 * zoom / 100) - 1, Round(70 * zoom / 100) - 1)));
    // The next image has no marks. The same editor is emptied, so the pointer to the mark must not
    // be used from here on.
    Show(4);
    EXPECT_EQ(view->AnnotationsText(), QString());
    EXPECT_EQ(shown->MarkCount(), 0);
}

// With the magnifier tool on the view, the frame hides its window when no image is left, shows it again with
// the next image and renders it afresh when the view is refreshed.
TEST_F(ImageViewerFrameTest, TheMagnifierWindowFollowsTheShownImage)
{
    Show(0);
    auto* tool = new TZoomMouseHandler(Frame->isbFull);
    Frame->isbFull->SetMouseHandler(tool);
    ASSERT_EQ(Frame->ZoomTool(), tool);
    TfrmZoomWindow* zoom = tool->ZoomWindow();
    tool->ShowZoomWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));

    Frame->ShowImage(nullptr, false, false, false, false);
    EXPECT_FALSE(zoom->isVisible());
    // Taken while the window is hidden, so that the growth below can only come from showing the
    // next image.
    const int renders = zoom->RenderCount();
    Show(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    EXPECT_GT(zoom->RenderCount(), renders);
    EXPECT_EQ(zoom->Rendered().size(), QSize(96, 64)) << "the whole picture, smaller than the window";

    const int before = zoom->RenderCount();
    Frame->RefreshView();
    // The refresh renders once and at once: no events are handled between the call and the check.
    EXPECT_EQ(zoom->RenderCount(), before + 1);
    Frame->isbFull->SetMouseHandler(nullptr);
    // The frame does not keep the tool itself but follows the view's handler, so taking that away
    // leaves none.
    EXPECT_EQ(Frame->ZoomTool(), nullptr);
}

}  // namespace
}  // namespace brs
