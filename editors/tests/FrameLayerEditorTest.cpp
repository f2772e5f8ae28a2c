// The frame layer dialog "Frame...": side sizes following the frame size, the unit switch that shows without
// converting, the smart colour entered once however often the layer is shown, textures and masks from files
// and from a folder (a file that does not load left out, the others listed from their own paths), the mask
// style rule, the accent layer's own dialog, and the preview drawn as the effect processor draws the layer.
#include "ModalAnswer.h"
#include "editors/frames/dialogFramer.h"
#include "editors/frames/dialogGradient.h"
#include "testing/TestPrinters.h"

#include "editors/ufWindDirection.h"
#include "effects/uEffectProcessor.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Drives the layer dialog through its widgets and compares what the controls show with what the
// TFramer behind them holds. A test typically creates a TdlgFramer, writes fields of the layer
// returned by GetFramer, calls ShowFramer to bring them into the controls, then changes a control
// and reads the layer back. Where a click or exec opens a modal dialog, WhenModal is set up
// beforehand, because the opening call does not return until that dialog closes. The fixture
// supplies scratch pictures and a private configuration folder, and its members are constructed
// before SetUp and destroyed after TearDown.
class FrameLayerEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old value is kept for TearDown;
        // otherwise later tests would look for their configuration in a scratch folder that has
        // been deleted.
        FConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FConfig); }

    // A picture file written by Qt (not by our writers).
    QString Picture(const QString& Folder, const QString& Name, QColor Colour, const char* Format)
    {
        // QImage::save does not create folders, so the folder has to exist first. mkpath also
        // succeeds on an existing one, which lets several pictures share a folder.
        QDir().mkpath(Scratch.filePath(Folder));
        const QString path = Scratch.filePath(Folder + QLatin1Char('/') + Name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Colour);
        // The format is passed explicitly, so the name may carry any extension spelling, such as
        // "Wood.JPG". A failed save is reported here, but the path is still returned.
        EXPECT_TRUE(image.save(path, Format)) << path.toStdString();
        return path;
    }

    // Declared before the two setups and therefore destroyed after them, so the folder outlives
    // both.
    QTemporaryDir Scratch;
    TDataModelSetup DataModel;
    TEffectsSetup Effects;

private:
    QByteArray FConfig;
};

// A stored side of -1 means "follow the frame size". With size 5, top -1 shows unchecked, disabled
// and 5.00, while left 7.5 shows checked with its own value.
TEST_F(FrameLayerEditor, AnUncheckedSideFollowsTheFrameSizeAndCheckingItStoresTheSize)
{
    TdlgFramer dialog;
    TFramer* layer = dialog.GetFramer();
    layer->FrameUnit = fuPercent;
    layer->FrameSize = 5;
    layer->FrameSizeTop = -1;
    layer->FrameSizeLeft = 7.5;
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    EXPECT_FALSE(f->cbTop->isChecked());
    EXPECT_FALSE(f->seTop->isEnabled());
    EXPECT_EQ(f->seTop->text(), QStringLiteral("5.00"));
    EXPECT_TRUE(f->cbLeft->isChecked());
    EXPECT_DOUBLE_EQ(f->seLeft->value(), 7.5);

    // Checking stores the size the side was showing, here 5, as its own; the second click unchecks
    // it and puts -1 back.
    f->cbTop->click();
    EXPECT_DOUBLE_EQ(layer->FrameSizeTop, 5.0);
    EXPECT_TRUE(f->seTop->isEnabled());
    f->cbTop->click();
    EXPECT_DOUBLE_EQ(layer->FrameSizeTop, -1.0);

    // A new frame size shows in every side that follows it, and only the size is stored.
    f->seFrameSize->setValue(9);
    EXPECT_DOUBLE_EQ(layer->FrameSize, 9.0);
    EXPECT_DOUBLE_EQ(f->seTop->value(), 9.0);
    // Top displays 9 but must still hold -1, or it would stop following the next change of the
    // frame size.
    EXPECT_DOUBLE_EQ(layer->FrameSizeTop, -1.0);
    EXPECT_DOUBLE_EQ(layer->FrameSizeLeft, 7.5);
}

TEST_F(FrameLayerEditor, SwitchingToPixelsShowsRoundedSizesWithoutStoringThem)
{
    TdlgFramer dialog;
    TFramer* layer = dialog.GetFramer();
    layer->FrameUnit = fuPercent;
    layer->FrameSize = 2.5;
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    // The unit's ordinal doubles as its index in the list, so reordering either one breaks this.
    f->cmbFrameUnit->setCurrentIndex(fuPixels);
    EXPECT_EQ(layer->FrameUnit, fuPixels);
    // Pixels show no decimals, so 2.5 appears as 3. The layer must keep 2.5, which means that
    // filling the spin box must not count as an edit.
    EXPECT_EQ(f->seFrameSize->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(layer->FrameSize, 2.5);
    EXPECT_EQ(f->seFrameSize->maximum(), 9999);
    // A real edit stores the value. It has to differ from the 3 already shown, since a spin box
    // signals only changes.
    f->seFrameSize->setValue(4);
    EXPECT_DOUBLE_EQ(layer->FrameSize, 4.0);
}

TEST_F(FrameLayerEditor, StoredSizesOutsideTheRangesShowClampedAndStayUntilEdited)
{
    for (const double stored : {-3.0, 1e9, std::nan("")}) {
        TdlgFramer dialog;
        dialog.GetFramer()->FrameUnit = fuPercent;
        dialog.GetFramer()->FrameSize = stored;
        dialog.fraFraming1->ShowFramer();
        // Both bounds are false for NaN, so these checks also prove that a stored NaN is shown as
        // an ordinary number between 0 and 75.
        const double shown = dialog.fraFraming1->seFrameSize->value();
        EXPECT_GE(shown, 0.0);
        EXPECT_LE(shown, 75.0);
        // NaN is not equal to itself, so an unchanged NaN needs its own test.
        if (std::isnan(stored))
            EXPECT_TRUE(std::isnan(dialog.GetFramer()->FrameSize));
        else
            EXPECT_EQ(dialog.GetFramer()->FrameSize, stored);
    }
}

TEST_F(FrameLayerEditor, TheGradientConfirmedTwiceLeavesOneSmartColourEntryAndTakesItsValues)
{
    TdlgFramer dialog;
    TFramer* layer = dialog.GetFramer();
    layer->FrameFillStyle = ffsGradient;
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    // The dialog is never shown, so isVisible would be false for every control; isVisibleTo tells
    // whether the button would appear once its parent does.
    EXPECT_TRUE(f->pbGradient->isVisibleTo(f));
    EXPECT_FALSE(f->pbEffect->isVisibleTo(f));
    // A second round reopens the gradient dialog on the values the first one stored, and refreshes
    // the layer's controls again, which is when a duplicate list entry could appear.
    for (int round = 0; round < 2; ++round) {
        WhenModal([](QWidget* w) {
            auto* gradient = qobject_cast<TdlgGradient*>(w);
            ASSERT_NE(gradient, nullptr);
            gradient->SetToColor(clRed);
            gradient->SetGradientPosition(30);
            gradient->SetDirection(gdVertical);
            Close(w, true);
        });
        f->pbGradient->click();
    }
    EXPECT_EQ(layer->GradientColor, clRed);
    EXPECT_EQ(layer->GradientPosition, 30);
    EXPECT_EQ(layer->GradientDirection, gdVertical);
    // The casts give the list a single element type, as the colour lists are classes derived from
    // QComboBox.
    for (QComboBox* box : {static_cast<QComboBox*>(f->cmbFrameColor), static_cast<QComboBox*>(f->cmbShadowColor),
                           static_cast<QComboBox*>(f->cmbShadowBackColor)}) {
        int smart = 0;
        for (int i = 0; i < box->count(); ++i) smart += box->itemText(i) == QStringLiteral("Smart Color Selection");
        EXPECT_EQ(smart, 1) << box->objectName().toStdString();
    }
}

TEST_F(FrameLayerEditor, ATextureChosenFromFileIsStoredListedWithItsThumbnailAndSelected)
{
    const QString file = Picture(QStringLiteral("elsewhere"), QStringLiteral("Marble.png"), Qt::blue, "PNG");
    TdlgFramer dialog;
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    f->SelectTextureFile(file);
    TFramer* layer = dialog.GetFramer();
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The layer holds the file's bytes exactly as they are on disk, not a re-encoded picture.
    EXPECT_EQ(layer->FrameTextureStream, bytes.readAll());
    EXPECT_EQ(layer->FrameTextureExt, QStringLiteral(".png"));
    EXPECT_EQ(layer->FrameFillStyle, ffsTexture);
    EXPECT_EQ(f->cmbFillStyle->currentIndex(), ffsTexture);
    // Entry 0 is "(last used)", so the first listed file is entry 1.
    ASSERT_EQ(f->cmbFrameTextures->count(), 2);
    EXPECT_EQ(f->cmbFrameTextures->currentIndex(), 1);
    EXPECT_EQ(f->cmbFrameTextures->currentText(), QStringLiteral("Marble.png"));
    // The centre pixel is compared, so a margin around the 40 by 30 picture would not matter, and
    // PNG keeps the blue exact.
    const QImage thumb = f->cmbFrameTextures->itemIcon(1).pixmap(32, 32).toImage();
    EXPECT_EQ(QColor(thumb.pixel(16, 16)), QColor(Qt::blue));

    // "(last used)" keeps the stored texture and the texture fill.
    layer->FrameFillStyle = ffsSolid;
    // The fill is set back to solid in both layer and list, so that choosing entry 0 has to bring
    // the texture fill back by itself.
    f->cmbFillStyle->setCurrentIndex(ffsSolid);
    f->cmbFrameTextures->setCurrentIndex(0);
    EXPECT_EQ(layer->FrameTextureStream.size(), bytes.size());
    EXPECT_EQ(layer->FrameFillStyle, ffsTexture);
}

TEST_F(FrameLayerEditor, AFolderListsThePicturesThatLoadFromTheirOwnPaths)
{
    const QString wood = Picture(QStringLiteral("Tex"), QStringLiteral("Wood.JPG"), Qt::darkYellow, "JPEG");
    const QString stone = Picture(QStringLiteral("Tex"), QStringLiteral("stone.png"), Qt::gray, "PNG");
    QFile bad(Scratch.filePath(QStringLiteral("Tex/bad.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The extension makes the file a candidate, but its content cannot be decoded, so it must be
    // dropped on loading.
    bad.write("\xFF\xD8\xFF\xE0 not a picture");
    // Closing writes the buffered bytes out before the dialog reads the folder.
    bad.close();
    QDir().mkpath(Scratch.filePath(QStringLiteral("Empty")));

    TdlgFramer dialog;
    dialog.SetTexturesFolder(Scratch.filePath(QStringLiteral("Tex")));
    dialog.SetMasksFolder(Scratch.filePath(QStringLiteral("Empty")));
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    // The order is part of the check: "Wood.JPG" comes before "stone.png", which a sort ignoring
    // case would reverse.
    EXPECT_EQ(f->Textures().Paths, (QStringList{wood, stone}));
    // "(last used)" plus two pictures makes three; the bad file leaves neither an entry nor a gap
    // that would shift later entries against Paths.
    ASSERT_EQ(f->cmbFrameTextures->count(), 3);
    EXPECT_EQ(f->cmbFrameTextures->itemText(0), QStringLiteral("(last used)"));
    EXPECT_EQ(f->cmbFrameMasks->count(), 1);

    // The listed path names the file: choosing it stores that file's bytes.
    f->cmbFrameTextures->setCurrentIndex(1);
    QFile woodFile(wood);
    ASSERT_TRUE(woodFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(dialog.GetFramer()->FrameTextureStream, woodFile.readAll());
    // The extension keeps the case of the file name.
    EXPECT_EQ(dialog.GetFramer()->FrameTextureExt, QStringLiteral(".JPG"));
}

struct TMaskCase {
    const char* Name;
    TFrameStyle Before;
    TFrameStyle After;
    bool InvertShown;
};

void PrintTo(const TMaskCase& c, std::ostream* os) { *os << c.Name; }

class FrameLayerMask : public FrameLayerEditor, public ::testing::WithParamInterface<TMaskCase> {};

// A rectangle layer turns into fsCustomMask when a mask is chosen, whereas fsRedMask stays as it
// is. The invert box appears for fsCustomMask but not for fsRedMask.
TEST_P(FrameLayerMask, AChosenMaskKeepsAMaskStyleOrMakesTheLayerMasked)
{
    const TMaskCase& c = GetParam();
    Picture(QStringLiteral("Masks"), QStringLiteral("oval.png"), Qt::red, "PNG");
    TdlgFramer dialog;
    dialog.SetMasksFolder(Scratch.filePath(QStringLiteral("Masks")));
    dialog.GetFramer()->FrameStyle = c.Before;
    TfraFraming* f = dialog.fraFraming1;
    f->ShowFramer();
    f->cmbFrameMasks->setCurrentIndex(1);
    EXPECT_EQ(dialog.GetFramer()->FrameStyle, c.After);
    EXPECT_EQ(f->cmbFrameStyle->currentIndex(), int(c.After));
    EXPECT_EQ(f->cbMaskInvert->isVisibleTo(f), c.InvertShown);
    EXPECT_EQ(dialog.GetFramer()->CustomMaskExt, QStringLiteral(".png"));
    EXPECT_FALSE(dialog.GetFramer()->CustomMaskStream.isEmpty());
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Frames, FrameLayerMask,
                         ::testing::Values(TMaskCase{"Rectangle", fsRectangle, fsCustomMask, true},
                                           TMaskCase{"RedMask", fsRedMask, fsRedMask, false},
                                           TMaskCase{"Masked", fsCustomMask, fsCustomMask, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameLayerEditor, TheAccentLayerDialogHasNoAccentOfItsOwnAndOnlyTheLastUsedPictures)
{
    Picture(QStringLiteral("Tex"), QStringLiteral("stone.png"), Qt::gray, "PNG");
    TdlgFramer dialog;
    // The outer dialog is given a folder with a picture, so the single entry found in the accent
    // dialog shows that the folder is not passed on.
    dialog.SetTexturesFolder(Scratch.filePath(QStringLiteral("Tex")));
    TFramer* layer = dialog.GetFramer();
    layer->UseAccentFramer = true;
    layer->AccentFramer()->FrameSize = 3;
    dialog.fraFraming1->ShowFramer();
    EXPECT_TRUE(dialog.fraFraming1->pbAccent->isVisibleTo(dialog.fraFraming1));
    WhenModal([](QWidget* w) {
        auto* accent = qobject_cast<TdlgFramer*>(w);
        ASSERT_NE(accent, nullptr);
        TfraFraming* f = accent->fraFraming1;
        EXPECT_FALSE(f->cbUseAccent->isVisibleTo(f));
        EXPECT_FALSE(f->pbAccent->isVisibleTo(f));
        EXPECT_EQ(f->cmbFrameTextures->count(), 1);
        EXPECT_EQ(f->cmbFrameMasks->count(), 1);
        EXPECT_DOUBLE_EQ(accent->GetFramer()->FrameSize, 3.0);
        // The accent starts at 3, is changed to 6 and confirmed, and the outer layer's accent must
        // then hold 6.
        f->seFrameSize->setValue(6);
        Close(w, true);
    });
    dialog.fraFraming1->pbAccent->click();
    EXPECT_DOUBLE_EQ(layer->AccentFramer()->FrameSize, 6.0);

    // The second visit types 9 and cancels, so the 6 from the first visit has to survive.
    WhenModal([](QWidget* w) {
        qobject_cast<TdlgFramer*>(w)->fraFraming1->seFrameSize->setValue(9);
        Close(w, false);
    });
    dialog.fraFraming1->pbAccent->click();
    EXPECT_DOUBLE_EQ(layer->AccentFramer()->FrameSize, 6.0);
}

TEST_F(FrameLayerEditor, ThePreviewIsTheLayerDrawnByTheEffectProcessorOnTheFittedSample)
{
    TdlgFramer dialog;
    TFramer* layer = dialog.GetFramer();
    layer->FrameSize = 8;
    layer->FrameColor = clNavy;
    layer->DropShadow = true;
    dialog.fraFraming1->ShowFramer();
    const QImage shown = dialog.fraFraming1->PreviewImage();
    ASSERT_FALSE(shown.isNull());

    // The expected picture is built separately from the same sample and layer, without going
    // through the frame's own preview code.
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->Graphic()->Assign(dialog.GetSampleBitmap());
    TEffectProcessor processor(nullptr, false);
    TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
    size->Width = TfraFraming::PreviewSize;
    size->Height = TfraFraming::PreviewSize;
    // Fitting comes before framing; the other way round, the frame would be scaled along with the
    // picture and the images would differ.
    processor.EffectResize(record.get(), size.get());
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    // EffectFrame takes a whole design, so the layer is assigned into a design holding just that
    // one.
    design->Framers()->Add()->Assign(layer);
    processor.EffectFrame(record.get(), design.get());
    EXPECT_EQ(shown, record->Graphic()->ToQImage());
    // The longer side still equals PreviewSize after framing, so neither frame nor shadow makes
    // the preview larger.
    EXPECT_EQ(std::max(shown.width(), shown.height()), TfraFraming::PreviewSize);
}

TEST_F(FrameLayerEditor, OkHandsBackTheEditedCopyAndCancelChangesNothing)
{
    TOwnedPtr<TFramer> original(NewObject<TFramer>(nullptr));
    original->FrameSize = 4;
    // Cancel runs first because both rounds share the original; after an OK it would already have
    // its shadow, and the Cancel round's expectations would fail.
    for (const bool ok : {false, true}) {
        TdlgFramer dialog;
        dialog.GetFramer()->Assign(original.get());
        WhenModal([ok](QWidget* w) {
            auto* d = qobject_cast<TdlgFramer*>(w);
            d->fraFraming1->cbDropShadow->click();
            d->fraFraming1->fraWindDirection1->sbN->click();
            Close(w, ok);
        });
        // The dialog edits its own layer, and the caller takes it over on mrOk; skipping this
        // Assign is all that Cancel amounts to.
        if (dialog.exec() == mrOk) original->Assign(dialog.GetFramer());
        EXPECT_EQ(original->DropShadow, ok);
        // The original's direction is never set here, so wdSE is the value a new layer starts
        // with.
        EXPECT_EQ(original->ShadowDirection, ok ? wdN : wdSE);
    }
}

}  // namespace
}  // namespace brs::editors
