// The red-eye dialog, opened as the effect processor opens it: its tolerance setting, corrections with the
// mouse, undo, OK and Cancel, and its one-time notice.
#include "ImageViewTestSupport.h"
#include "RedEyeDialogDriver.h"
#include "RedEyeFace.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "viewer/dialogs/dialogEffectRedEye.h"

#include <QTest>
#include <QTimer>
#include <functional>

using namespace brs;
using namespace brs::testing;

namespace {

// Opens the red-eye dialog through the effect processor's own call and checks what comes back in
// the bitmap, the undo count and the stored tolerance. That call blocks while the dialog is modal,
// so a test hands its actions to Run, whose polling watch performs them inside the dialog's event
// loop. The untouched face serves as the reference that the dialog's picture, the bitmap and the
// item are compared with. The stored tolerance and the dialog factory outlive a test, so the
// fixture resets both before and after it.
const QString CTolerance = QStringLiteral("RedEyeTolerance");

// Compares the sizes first, so that the row loop stays inside both pictures. Width times 3 bytes
// are compared in a row, which takes 24-bit pixels for granted and leaves out any padding at the
// row's end.
bool SamePixels(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
    return true;
}

class RedEyeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both stored values go before the dialog is made, so that a test begins as a first use:
        // no tolerance kept and the notice not yet answered.
        DeleteFromRegistry(QString(), CTolerance);
        DeleteFromRegistry(QStringLiteral("AskOnce"), QStringLiteral("KVredEyeTip"));
        // Setting an empty factory hands back the one in place, which TearDown restores. This has
        // to come before InstallRedEyeDialog, or the newly installed factory would be the one
        // saved.
        FPrevious = SetRedEyeDialogFactory({});
        InstallRedEyeDialog();
        face = TRedEyeFace::Make();
        item.reset(NewObject<TImageItem>(nullptr));
        // The item's picture and the bitmap start with the same pixels as face, so a later
        // difference tells which of them the dialog changed.
        item->Graphic()->Assign(face.get());
        bitmap.Assign(face.get());
    }
    void TearDown() override
    {
        SetRedEyeDialogFactory(std::move(FPrevious));
        DeleteFromRegistry(QString(), CTolerance);
    }

    // EffectRedEye on the face, with Act run on the shown dialog (it closes it); whether it was accepted.
    bool Run(std::function<void(TdlgEffectRedEye*)> Act)
    {
        // The watch has to exist before the call below, which returns only when the dialog is
        // closed. True makes a dialog that Act leaves open a failure.
        const TRedEyeDialogWatch watch(std::move(Act), true);
        bool accepted = false;
        processor.EffectRedEye(item.get(), &bitmap, accepted);
        EXPECT_TRUE(watch.Acted()) << "the dialog was not shown";
        return accepted;
    }
    static void ClickPicture(TdlgEffectRedEye* Dialog, QPoint Pixel) { ClickRedEyePicture(Dialog, Pixel); }
    // A frame dragged around a picture rectangle.
    static void FramePicture(TdlgEffectRedEye* Dialog, QRect Pixels)
    {
        // Mouse points are in displayed pixels, so picture pixels are scaled by f. Shown 320 wide,
        // the 640-pixel face gives f = 0.5, and a left edge at 180 is pressed at 90.
        TImageScrollBox* box = Dialog->fraEffectRedEye1->ImageScrollBox1;
        const double f = double(box->DisplayedSize().width()) / box->Graphic()->Width();
        Drag(box->ImageControl(), QPoint(int(Pixels.left() * f), int(Pixels.top() * f)),
             {QPoint(int(RightOf(Pixels) * f), int(BottomOf(Pixels) * f))});
    }
    int UndoSteps() const { return processor.UndoSteps()->Images(); }

    TScriptedMessageDialogs dialogs;
    // Declared after dialogs, whose address it holds, so that it is destroyed first.
    TMessageDialogsScope dialogsScope{&dialogs};
    std::unique_ptr<TDibGraphic> face;
    TOwnedPtr<TImageItem> item;
    TDibGraphic bitmap;
    // One processor serves all runs of a test, so its undo steps add up from one dialog to the
    // next.
    TEffectProcessor processor{nullptr, true};

private:
    TRedEyeDialogFactory FPrevious;
};

}  // namespace

TEST_F(RedEyeDialog, FirstUseStartsAtThirtyAndWritesItBackAlsoOnCancel)
{
    EXPECT_FALSE(Run([](TdlgEffectRedEye* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Red-Eye Eliminator..."));
        EXPECT_EQ(d->tbTolerance->value(), 30);
        EXPECT_EQ(d->Tool()->Tolerance, 30);
        EXPECT_TRUE(d->Tool()->MarchingAnts());
        EXPECT_FALSE(d->Tool()->ShowHandles());
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    }));
    // The run was cancelled, yet the starting value is now stored: the tolerance is kept apart
    // from the picture's OK or Cancel.
    EXPECT_EQ(ReadStoredNumber(QString(), CTolerance), std::optional<int>(30));
}

TEST_F(RedEyeDialog, AToleranceSetInOneDialogStartsTheNext)
{
    Run([](TdlgEffectRedEye* d) {
        d->tbTolerance->setValue(55);
        EXPECT_EQ(d->Tool()->Tolerance, 55);
        EXPECT_EQ(d->tbTolerance->toolTip(), QStringLiteral("55"));
        // Closed with the cancel button, so the 55 seen by the next dialog does not depend on
        // accepting.
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    });
    Run([](TdlgEffectRedEye* d) {
        EXPECT_EQ(d->tbTolerance->value(), 55);
        EXPECT_EQ(d->Tool()->Tolerance, 55);
        d->reject();
    });
}

TEST_F(RedEyeDialog, AStoredToleranceThatIsNoNumberOrOutOfRangeGivesThirty)
{
    for (const Variant& stored : {Variant(QStringLiteral("abc")), Variant(0), Variant(101), Variant(100)}) {
        SCOPED_TRACE(stored.ToString().toStdString());
        WriteToRegistry(QString(), CTolerance, stored);
        // 100 is the highest value taken as it is; 101, 0 and the text fall back to 30.
        const int expected = stored.ToString() == QLatin1String("100") ? 100 : 30;
        Run([expected](TdlgEffectRedEye* d) {
            EXPECT_EQ(d->tbTolerance->value(), expected);
            EXPECT_EQ(d->Tool()->Tolerance, expected);
            d->reject();
        });
    }
}

TEST_F(RedEyeDialog, UndoAfterTwoCorrectionsRestoresTheStartingPicture)
{
    const bool accepted = Run([this](TdlgEffectRedEye* d) {
        ClickPicture(d, TRedEyeFace::RightEye);
        // The frame reaches 50 pixels to the left and right of the left eye at (230, 200) and 30
        // above and below it.
        FramePicture(d, RectLTRB(180, 170, 280, 230));
        const TDibGraphic* g = d->GetGraphic();
        EXPECT_LT(TRedEyeFace::PupilPixels(*g, TRedEyeFace::RightEye).size(), 5u);
        EXPECT_LT(TRedEyeFace::PupilPixels(*g, TRedEyeFace::LeftEye).size(), 5u);
        // A single Ctrl+Z has to take back both corrections, not just the framed one.
        QTest::keyClick(d, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(SamePixels(*d->GetGraphic(), *face));
        EXPECT_TRUE(SamePixels(d->UndoBitmap(), *face));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(SamePixels(bitmap, *face));
}

TEST_F(RedEyeDialog, OkHandsBackTheCorrectedPictureAsOneStepAndCancelChangesNothing)
{
    TDibGraphic shown;
    EXPECT_TRUE(Run([&](TdlgEffectRedEye* d) {
        ClickPicture(d, TRedEyeFace::RightEye);
        shown.Assign(d->GetGraphic());
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    }));
    EXPECT_FALSE(SamePixels(shown, *face));
    EXPECT_TRUE(SamePixels(bitmap, shown));
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_TRUE(SamePixels(*item->Graphic(), *face)) << "the dialog changes only the bitmap handed to it";

    // The first run left its correction in the bitmap, so it is reset before Cancel is tried.
    bitmap.Assign(face.get());
    EXPECT_FALSE(Run([&](TdlgEffectRedEye* d) {
        ClickPicture(d, TRedEyeFace::LeftEye);
        EXPECT_FALSE(SamePixels(*d->GetGraphic(), *face));
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    }));
    EXPECT_TRUE(SamePixels(bitmap, *face));
    // Still the one step of the accepted run; the cancelled one added none.
    EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(RedEyeDialog, ShowsItsNoticeOncePerShowUnderItsKey)
{
    Run([](TdlgEffectRedEye* d) { d->reject(); });
    // The watch processes pending events before it acts, so the notice has been requested although
    // the dialog is rejected at once. The size is asserted because the lines below index the list.
    ASSERT_EQ(dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(dialogs.AskOnceRequests[0].Key, QStringLiteral("redEyeTip"));
    EXPECT_EQ(dialogs.AskOnceRequests[0].Message,
              QStringLiteral("Drag a frame around any red eye to get it removed. You can also point and click inside a red eye."));
}
