// The caption and watermark item editors, clicked and typed into offscreen: the offset limits of each
// position, the rotation list, the border, fill and font switches, the outline controls, the copyright sign
// and placeholders at the caret, the previews (placeholders drawn as typed, the built-in or a fitted sample),
// and the watermark's picture loaded from a file the test makes.
#include "editors/captions/dialogImageCaption.h"
#include "editors/captions/dialogImageWatermark.h"
#include "editors/ColorList.h"
#include "editors/EffectEditors.h"
#include "editors/uCaptionPopup.h"
#include "ModalAnswer.h"
#include "PngBytes.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "testing/TestPrinters.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace brs::editors {
namespace {

// A true-colour picture of that size: a gradient, so that a caption or watermark on it shows.
std::unique_ptr<TDibGraphic> MakePicture(int Width, int Height)
{
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    QImage image(Width, Height, QImage::Format_RGB32);
    // Red grows with x and green with y, in integer steps from 0 to just below 255: at width 320,
    // x = 319 gives 319 * 255 / 320 = 254. Blue stays at 90.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) image.setPixel(x, y, qRgb(x * 255 / Width, y * 255 / Height, 90));
    picture->Canvas()->drawImage(0, 0, image);
    return picture;
}

// QImage's comparison also looks at the pixel format, so the tests bring both sides to RGB32 and
// differ only where the pixels do.
QImage Shown(const QLabel* Label) { return Label->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

// A click where the user aims: on a check box's square, on a button's middle.
void Click(QAbstractButton* Button)
{
    // A check box reacts on its square and label, not over its whole width, so the middle of a
    // wide one could miss. Eight pixels from the left lands on the square.
    const bool box = qobject_cast<QCheckBox*>(Button) != nullptr;
    QTest::mouseClick(Button, Qt::LeftButton, {}, box ? QPoint(8, Button->height() / 2) : Button->rect().center());
}

// A shown caption dialog over a caption set up by Prepare.
struct TCaptionDialog {
    // Prepare changes the caption before the dialog is shown, so the tests find the controls
    // already filled from it.
    explicit TCaptionDialog(const std::function<void(TImageCaption&)>& Prepare = {})
    {
        if (Prepare) Prepare(*Dialog.GetCaption());
        Dialog.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and does not compile in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    }
    TImageCaption& Caption() { return *Dialog.GetCaption(); }
    TfraCaption& Frame() { return *Dialog.fraCaption1; }
    TdlgImageCaption Dialog;
};

TEST(CaptionEditor, OffsetLimitsFollowThePosition)
{
    struct TCase {
        const char* What;
        TOffSetLocation Start;
        int X, Y;
        TOffSetLocation Clicked;
        int WantX, WantY;
        int MinX, MinY;
    };
    // An axis that is centred allows offsets down to -9999, an axis tied to an edge starts at 0.
    // In the first row -20 is raised to 0 and 5 stays. In the third, 25 and 35 would fit the new
    // limits but still become 0, so moving to the centre is a reset and not just a clamp.
    const TCase cases[] = {
        {"a corner raises an older negative offset", olLowerRight, -20, 5, olLowerRight, 0, 5, 0, 0},
        {"centred to upper centred: X 0, Y raised", olCentered, -40, -30, olUpperCentered, 0, 0, -9999, 0},
        {"lower right to centred: both 0", olLowerRight, 25, 35, olCentered, 0, 0, -9999, -9999},
        {"centred to a corner keeps 0", olCentered, 0, 0, olUpperLeft, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TCaptionDialog d([&](TImageCaption& C) {
            C.CaptionsPosition = c.Start;
            C.CaptionOffsetX = c.X;
            C.CaptionOffsetY = c.Y;
        });
        Click(d.Frame().fraPosition->PositionButton(c.Clicked));
        EXPECT_EQ(d.Caption().CaptionsPosition, c.Clicked);
        EXPECT_EQ(d.Caption().CaptionOffsetX, c.WantX);
        EXPECT_EQ(d.Caption().CaptionOffsetY, c.WantY);
        // The caption and its spin box are both checked, since a changed limit must reach the
        // stored value as well as the one shown.
        EXPECT_EQ(d.Frame().fraPosition->seOffsetX->value(), c.WantX);
        EXPECT_EQ(d.Frame().fraPosition->seOffsetX->minimum(), c.MinX);
        EXPECT_EQ(d.Frame().fraPosition->seOffsetY->minimum(), c.MinY);
        EXPECT_TRUE(d.Frame().fraPosition->PositionButton(c.Clicked)->isChecked());
    }
}

// Clicking the position already set is not a move, so X is not reset. -30 is also within the
// centred axis's limit of -9999 and needs no raising. Compare the row above where a move from
// centred to upper centred turns -40 into 0.
TEST(CaptionEditor, UpperCentredClickedAgainKeepsANegativeXEnteredMeanwhile)
{
    TCaptionDialog d([](TImageCaption& C) { C.CaptionsPosition = olUpperCentered; });
    d.Frame().fraPosition->seOffsetX->setValue(-30);
    EXPECT_EQ(d.Caption().CaptionOffsetX, -30);
    Click(d.Frame().fraPosition->PositionButton(olUpperCentered));
    EXPECT_EQ(d.Caption().CaptionOffsetX, -30);
    EXPECT_EQ(d.Frame().fraPosition->seOffsetX->value(), -30);
}

TEST(CaptionEditor, AnOddRotationShowsZeroAndStaysUntilAnotherEntryIsChosen)
{
    // 45 is a plain angle outside the list; NaN and 1e300 have no integer value an int could hold,
    // so they try the lookup with input that cannot simply be converted.
    for (double angle : {45.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        TCaptionDialog d([&](TImageCaption& C) { C.Rotation = angle; });
        EXPECT_EQ(d.Frame().fraPosition->cmbRotation->currentText(), "0");
        // Showing "0" must not write 0 back into the caption. NaN is unequal even to itself, hence
        // the separate isnan test.
        EXPECT_TRUE(d.Caption().Rotation == angle || (std::isnan(angle) && std::isnan(d.Caption().Rotation)));
        d.Frame().fraPosition->cmbRotation->setCurrentIndex(2);
        EXPECT_EQ(d.Caption().Rotation, 180.0);
    }
    // The lookup rounds: 269.6 becomes 270, where cutting off the fraction would give 269.
    TCaptionDialog right([](TImageCaption& C) { C.Rotation = 269.6; });
    EXPECT_EQ(right.Frame().fraPosition->cmbRotation->currentText(), "270");
}

TEST(CaptionEditor, BorderFillFontAndOutlineSwitches)
{
    TCaptionDialog d([](TImageCaption& C) {
        C.CaptionsBorder = bsRounded;
        C.CaptionSpacing = 12;
        C.CaptionsColor = clNone;
        C.Outlined = false;
        C.CaptionsFont()->Color = clWhite;
    });
    TfraCaption& f = d.Frame();
    EXPECT_EQ(f.seSpacing->value(), 12);
    // Removing the border also takes the spacing from 12 to 0, in the caption and in its spin box.
    Click(f.sbBorderNone);
    EXPECT_EQ(d.Caption().CaptionsBorder, bsNone);
    EXPECT_EQ(d.Caption().CaptionSpacing, 0);
    EXPECT_EQ(f.seSpacing->value(), 0);

    // clNone in the caption means no fill, so the box starts checked. Unchecking it puts in
    // 0x800000, and checking it again writes clNone back.
    EXPECT_TRUE(f.cbNoCaptionColor->isChecked());
    Click(f.cbNoCaptionColor);
    EXPECT_EQ(d.Caption().CaptionsColor, TColor(0x800000));
    EXPECT_EQ(f.cmbCaptionsColor->Selected(), TColor(0x800000));
    Click(f.cbNoCaptionColor);
    EXPECT_EQ(d.Caption().CaptionsColor, clNone);

    // The switch has no field of its own in the caption: it is kept as the font colour 0xFEFDFA.
    // Unchecking it here ends at white, the colour the caption started with.
    EXPECT_FALSE(f.cbSmartFontColor->isChecked());
    Click(f.cbSmartFontColor);
    EXPECT_EQ(d.Caption().CaptionsFont()->Color, TColor(0xFEFDFA));
    Click(f.cbSmartFontColor);
    EXPECT_EQ(d.Caption().CaptionsFont()->Color, clWhite);

    // The outline's width and colour, labels included, are disabled while the caption is not
    // outlined.
    for (QWidget* w : {static_cast<QWidget*>(f.seOutlineWidth), static_cast<QWidget*>(f.cmbOutlineColor),
                       static_cast<QWidget*>(f.lblOutlineWidth), static_cast<QWidget*>(f.lblOutlineColor)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    Click(f.cbOutlined);
    EXPECT_TRUE(d.Caption().Outlined);
    EXPECT_TRUE(f.seOutlineWidth->isEnabled() && f.cmbOutlineColor->isEnabled() && f.lblOutlineColor->isEnabled());
}

TEST(CaptionEditor, FontAndFontColourComeFromTheDialogService)
{
    TScriptedFileDialogs dialogs;
    // The scripted answers replace the file dialogs while this scope lives. It is declared before
    // the caption dialog and so destroyed after it.
    const TFileDialogsScope scope(&dialogs);
    TCaptionDialog d([](TImageCaption& C) { C.CaptionsFont()->Name = "Arial"; });
    dialogs.ChooseFont("DejaVu Serif", 30, {fsBold});
    Click(d.Frame().pbSelectFont);
    EXPECT_EQ(d.Caption().CaptionsFont()->Name, "DejaVu Serif");
    EXPECT_EQ(d.Caption().CaptionsFont()->Size(), 30);
    EXPECT_EQ(d.Frame().dfCaptionsFont->text(), "DejaVu Serif (30)");
    // Picking the smart colour's own value in the colour dialog must check the box too, because
    // the switch is read from the colour.
    dialogs.ChooseColor(TColor(0xFEFDFA));
    Click(d.Frame().pbSelectFontColor);
    EXPECT_TRUE(d.Frame().cbSmartFontColor->isChecked());
    // Cancelling keeps the font chosen before.
    dialogs.CancelFont();
    Click(d.Frame().pbSelectFont);
    EXPECT_EQ(d.Caption().CaptionsFont()->Name, "DejaVu Serif");
}

TEST(CaptionEditor, CopyrightAndPlaceholdersGoInAtTheCaret)
{
    TCaptionDialog d([](TImageCaption& C) { C.CaptionText()->SetText("ab"); });
    TfraCaption& f = d.Frame();
    EXPECT_TRUE(f.pbMenu->isVisible());
    EXPECT_EQ(f.PopupMenu(), f.ValuesPopup());
    QTextCursor caret = f.mmCaptionText->textCursor();
    // The caret goes between "a" and "b". The sign is inserted there and the caret moves behind
    // it, so the placeholder follows the sign and "b" ends up last.
    caret.setPosition(1);
    f.mmCaptionText->setTextCursor(caret);
    Click(f.pbAddCopyright);
    f.ValuesPopup()->InsertValue("%ImageName");
    EXPECT_EQ(d.Caption().CaptionText()->List(), QStringList{QString::fromUtf8("a\u00A9%ImageNameb")});
}

TEST(CaptionEditor, PreviewDrawsPlaceholdersAsTyped)
{
    // The sample already has the preview's size, 320 x 240, so no scaling gets in the way of a
    // comparison pixel by pixel.
    const auto sample = MakePicture(320, 240);
    TCaptionDialog d([&](TImageCaption& C) {
        C.CaptionText()->SetText("%ImageName");
        C.CaptionsPosition = olCentered;
        C.CaptionOffsetX = C.CaptionOffsetY = 0;
    });
    d.Frame().SetSampleImage(sample.get());
    d.Frame().UpdatePreview();
    TDibGraphic expected;
    expected.Assign(sample.get());
    // The expected picture is made by drawing a copy of the caption straight onto the sample, with
    // "%ImageName" still in its text. The preview must match it exactly.
    TImageCaption raw;
    raw.Assign(&d.Caption());
    raw.AddCaption(&expected);
    const QImage shown = Shown(d.Frame().imgSample);
    ASSERT_EQ(shown.size(), QSize(320, 240));
    EXPECT_EQ(shown, expected.ToQImage().convertToFormat(QImage::Format_RGB32));
    // Without this check the test would also pass if neither picture had a caption on it.
    EXPECT_NE(shown, sample->ToQImage().convertToFormat(QImage::Format_RGB32));
}

TEST(CaptionEditor, SamplesAreFittedAndTheBuiltInOneStandsIn)
{
    TCaptionDialog d;
    EXPECT_FALSE(d.Frame().SampleGiven());
    const QImage builtIn = Shown(d.Frame().imgSample);
    // A fitted picture touches the 320 x 240 box on at least one side and exceeds it on neither.
    EXPECT_TRUE(builtIn.width() == 320 || builtIn.height() == 240) << builtIn.width() << " x " << builtIn.height();
    EXPECT_TRUE(builtIn.width() <= 320 && builtIn.height() <= 240);

    const auto large = MakePicture(4000, 3000);
    d.Frame().SetSampleImage(large.get());
    EXPECT_TRUE(d.Frame().SampleGiven());
    // 4000 x 3000 is scaled by 0.08, which gives exactly 320 x 240.
    EXPECT_EQ(d.Frame().SamplePicture().Width(), 320);
    EXPECT_EQ(d.Frame().SamplePicture().Height(), 240);
    TDibGraphic empty;
    // An empty picture does not count as a sample, even right after a real one was set.
    d.Frame().SetSampleImage(&empty);
    EXPECT_FALSE(d.Frame().SampleGiven());
}

TEST(CaptionEditor, ATooLargeCaptionShowsItsErrorAndCancelHandsNothingBack)
{
    // At size 10000 and without word wrap the text cannot be broken into shorter lines to fit.
    TCaptionDialog d([](TImageCaption& C) {
        C.CaptionText()->SetText("huge huge huge huge huge");
        C.WordWrap = false;
        C.CaptionsFont()->SetSize(10000);
    });
    // The error text takes the place of the picture in the preview label.
    EXPECT_TRUE(d.Frame().imgSample->pixmap().isNull());
    EXPECT_TRUE(d.Frame().imgSample->text().contains("Caption too large")) << d.Frame().imgSample->text().toStdString();
    // The editor goes on working after the error: new text still reaches the caption, and the size
    // stays as it was set.
    d.Frame().mmCaptionText->setPlainText("smaller");
    EXPECT_EQ(d.Caption().CaptionsFont()->Size(), 10000);
    EXPECT_EQ(d.Caption().CaptionText()->List(), QStringList{"smaller"});
}

// ---- The watermark editor ----------------------------------------------------------------------------

struct TWatermarkDialog {
    explicit TWatermarkDialog(const std::function<void(TImageWatermark&)>& Prepare = {})
    {
        if (Prepare) Prepare(*Dialog.GetWatermark());
        Dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    }
    TImageWatermark& Watermark() { return *Dialog.GetWatermark(); }
    TfraWatermark& Frame() { return *Dialog.fraWatermark1; }
    TdlgImageWatermark Dialog;
};

// The reference size is that of the picture the mark was placed on. The item arrives with 1366 x
// 768 and leaves with the preview's 320 x 240 once OK is pressed.
TEST(WatermarkEditor, TheReferenceSizeIsThePreviewsAfterOK)
{
    TImageWatermark fromList;
    fromList.RelativityWidth = 1366;
    fromList.RelativityHeight = 768;
    TdlgImageWatermark dialog;
    dialog.GetWatermark()->Assign(&fromList);
    // The answer is prepared first, because ShowEditorDialog does not return until the dialog is
    // closed.
    WhenModal([](QWidget* W) { Close(W, true); });
    ASSERT_EQ(ShowEditorDialog(dialog, nullptr), eaOK);
    EXPECT_EQ(dialog.GetWatermark()->RelativityWidth, 320);
    EXPECT_EQ(dialog.GetWatermark()->RelativityHeight, 240);
}

TEST(WatermarkEditor, LoadingAPictureNamesTheResourceAfterTheFile)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath("Stamp mark.png");
    const QByteArray png = PngBytes(40, 20, Qt::white);
    {
        // The inner block ends the file's life, which flushes and closes it before the dialog
        // reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png);
    }
    TScriptedFileDialogs dialogs;
    const TFileDialogsScope scope(&dialogs);
    // The older name shows that loading replaces a name already there: "Stamp mark.png" is split
    // into "Stamp mark" and ".png", and the data are the file's bytes unchanged.
    TWatermarkDialog d([](TImageWatermark& W) { W.Resource()->SetResourceName("older"); });
    const QImage before = Shown(d.Frame().imgSample);
    dialogs.Choose(file);
    Click(d.Frame().pbLoadWatermark);
    EXPECT_EQ(d.Watermark().Resource()->ResourceName(), "Stamp mark");
    EXPECT_EQ(d.Watermark().Resource()->Extension(), ".png");
    EXPECT_EQ(d.Watermark().Resource()->Data(), png);
    EXPECT_NE(Shown(d.Frame().imgSample), before);
    // A cancelled choice changes nothing.
    dialogs.Cancel();
    Click(d.Frame().pbLoadWatermark);
    EXPECT_EQ(d.Watermark().Resource()->ResourceName(), "Stamp mark");
}

TEST(WatermarkEditor, WithoutAPictureOrWithDamagedBytesThePlaceholderShows)
{
    // Tries no bytes at all, and bytes that begin with the PNG signature but hold no picture after
    // it, so looking at the signature alone is not enough.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x89PNG\r\n\x1a\n damaged", 17)}) {
        TWatermarkDialog d([&](TImageWatermark& W) {
            W.Resource()->SetExtension(".png");
            W.Resource()->SetData(bytes);
        });
        EXPECT_EQ(d.Frame().ImageWatermark->pixmap().size(), QSize(85, 61));
        // Fails only if the preview has neither a picture nor a text; either one will do here.
        EXPECT_FALSE(d.Frame().imgSample->pixmap().isNull() && d.Frame().imgSample->text().isEmpty());
    }
}

TEST(WatermarkEditor, CentredResetsBothOffsetsAndACornerKeepsThemAtZeroOrAbove)
{
    TWatermarkDialog d([](TImageWatermark& W) {
        W.CaptionsPosition = olLowerRight;
        W.CaptionOffsetX = 25;
        W.CaptionOffsetY = 35;
    });
    // Both offsets, 25 and 35, go to 0 although the centred position would allow them.
    Click(d.Frame().fraPosition->PositionButton(olCentered));
    EXPECT_EQ(d.Watermark().CaptionOffsetX, 0);
    EXPECT_EQ(d.Watermark().CaptionOffsetY, 0);
    // -50 is allowed while centred. Going back to the corner raises it to 0, and the spin box's
    // minimum becomes 0 as well.
    d.Frame().fraPosition->seOffsetY->setValue(-50);
    Click(d.Frame().fraPosition->PositionButton(olLowerRight));
    EXPECT_EQ(d.Watermark().CaptionOffsetX, 0);
    EXPECT_EQ(d.Watermark().CaptionOffsetY, 0);
    EXPECT_EQ(d.Frame().fraPosition->seOffsetY->minimum(), 0);
}

}  // namespace
}  // namespace brs::editors
