// The effect value dialog: its setters and getters, the layout at show, the controls typed and clicked,
// the step the preview runs (through a recording run) and the debounce timer, the after picture equal to
// the applied step of every value kind, the chart, the source picture, and the correction colour with the
// screen picker answered here.
#include "editors/ColorSwatch.h"
#include "editors/dialogEffect.h"
#include "editors/ufHistogram.h"
#include "transforms/HistogramLibrary.h"
#include "effects/uEffectDispatch.h"
#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/omPublic_Color.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_ImageItem.h"
#include "testing/TestPrinters.h"
#include "ClickButton.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// ---- Pictures and records -----------------------------------------------------------------------------------

std::unique_ptr<TDibGraphic> Gradient(int Width, int Height)
{
    // The three channel bytes follow different formulas, so swapped channels, rows or columns show
    // up in a comparison. The cast to uint8_t wraps on purpose: at x = 37, y = 0 the first byte is
    // 259 - 256 = 3.
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = picture->ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            row[3 * x] = uint8_t(x * 7 + y);
            row[3 * x + 1] = uint8_t(y * 3);
            row[3 * x + 2] = uint8_t((x ^ y) * 5);
        }
    }
    return picture;
}

// Puts the picture into an item of its own through Assign; the cast just drops the const that
// Assign's parameter does not take. The caller owns the item and must keep it while a dialog uses
// it as its source.
TOwnedPtr<TImageItem> Record(const TDibGraphic& Picture)
{
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->Graphic()->Assign(const_cast<TDibGraphic*>(&Picture));
    return item;
}

// Same size, format and pixel bytes.
bool SameBytes(const TDibGraphic& A, const TDibGraphic& B)
{
    // Size and format are compared first, because the loop below reads A's row count and row
    // length from both pictures.
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.ImageFormat() != B.ImageFormat()) return false;
    // Three bytes per pixel, as in the ifTrueColor pictures of these tests. Any bytes a row holds
    // after its last pixel stay out of the comparison.
    const size_t used = size_t(A.Width()) * 3;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), used) != 0) return false;
    return true;
}

// ---- The recorded steps -------------------------------------------------------------------------------------

// What the preview hands on: the step's kind, stored value, correction colour and channel levels.
struct TCall {
    TEffect Effect = efNone;
    double Value = 0;
    TColor Color = clNone;
    std::vector<std::pair<TAutoLevelColor, int>> Levels;
    // Compares member by member and exactly, the double included, and the levels in their order.
    // An expected call must therefore list red before blue, as the recorder meets them.
    bool operator==(const TCall&) const = default;
};
// GoogleTest finds this by its name in the namespace of TCall and uses it in failure messages,
// which would otherwise show raw bytes.
void PrintTo(const TCall& c, std::ostream* os)
{
    *os << EffectIdentifier(c.Effect).toStdString() << "(" << c.Value << " colour " << c.Color << " levels";
    for (const auto& [colour, level] : c.Levels) *os << " " << int(colour) << ":" << level;
    *os << ")";
}

// Records every step the preview runs and paints the picture black, so that a changed after picture shows
// a step ran.
class TRecordingRun {
public:
    // Keeps a reference to the caller's list, so the list must outlive the recorder.
    explicit TRecordingRun(std::vector<TCall>& Calls) : FCalls(Calls) {}
    void operator()(TEffectObject& Step, TImageItem& Item)
    {
        // Effect, value and colour are copied out of the step, and the levels are added below, so
        // the record stays valid whatever later becomes of the step.
        TCall call{Step.Effect(), Step.EffectValue, Step.Color, {}};
        const TAutoLevelColorValues* levels = Step.AutoLevelColors();
        for (int i = 0; i < levels->Count(); ++i) call.Levels.emplace_back(levels->Items(i)->FColor, levels->Items(i)->FLevel);
        FCalls.push_back(call);
        // Raising comes after the recording and before the painting: a failed run still counts as
        // a call, and the picture it was given is left unpainted.
        if (Raise) Raise();
        Item.Graphic()->Fill(MakeRgb(0, 0, 0));
    }
    std::function<void()> Raise;  // set: every step raises through it after recording

private:
    std::vector<TCall>& FCalls;
};

// A dialog whose previews go to a recording run, with a 40 x 30 source picture.
struct TRecordedDialog {
    // The dialog gets a lambda instead of the recorder itself, so that a test can still set
    // Processor.Raise later and have it take effect. The lambda holds this, so the struct must
    // stay where it was built.
    explicit TRecordedDialog(TEffect Effect) : Picture(Gradient(40, 30)), Item(Record(*Picture)), Processor(Calls)
    {
        Dialog.PreviewRun = [this](TEffectObject& Step, TImageItem& Item) { Processor(Step, Item); };
        Dialog.Effect = Effect;
        // Spin boxes and sliders clamp to their range. From -100 to 255 every value of the preview
        // cases fits, such as the red level 120, which a maximum of 100 would cut.
        Dialog.SetMinValue(-100);
        Dialog.SetMaxValue(255);
    }
    // The source set and the computation run at once, the timer stopped.
    void ComputeNow()
    {
        // Setting the source starts the debounce timer. It is stopped and the list emptied before
        // the direct call, so Calls holds exactly what this one computation ran, and no late timer
        // adds a second entry.
        Dialog.SetSourceImage(Item.get());
        Dialog.timUpdate->stop();
        Calls.clear();
        Dialog.UpdatePreview(true);
    }
    // The order of the members matters: Processor is built from Calls and Item from Picture.
    // Dialog comes last, so it is destroyed first, while the recorder its lambda calls and the
    // item it was given still exist.
    std::vector<TCall> Calls;
    std::unique_ptr<TDibGraphic> Picture;
    TOwnedPtr<TImageItem> Item;
    TRecordingRun Processor;
    TdlgEffect Dialog;
};

// ---- Setters and getters ------------------------------------------------------------------------------------

TEST(EffectDialog, RangeAndIncrementReachAllEightControls)
{
    TdlgEffect dialog;
    dialog.SetMinValue(-20);
    dialog.SetMaxValue(70);
    dialog.SetIncrement(5);
    // The range must reach the main value and the three channels alike, since the main slider
    // copies its value into the channels that are not checked.
    for (QSpinBox* edit : {dialog.seValue, dialog.seValueR, dialog.seValueG, dialog.seValueB}) {
        EXPECT_EQ(edit->minimum(), -20) << edit->objectName().toStdString();
        EXPECT_EQ(edit->maximum(), 70) << edit->objectName().toStdString();
    }
    for (QSlider* bar : {dialog.tbPosition, dialog.tbPositionR, dialog.tbPositionG, dialog.tbPositionB}) {
        EXPECT_EQ(bar->minimum(), -20) << bar->objectName().toStdString();
        EXPECT_EQ(bar->maximum(), 70) << bar->objectName().toStdString();
        EXPECT_EQ(bar->tickInterval(), 5) << bar->objectName().toStdString();
    }
    EXPECT_EQ(dialog.seValue->singleStep(), 5);
}

TEST(EffectDialog, SettersReachTheControlsAndTheGettersReadThem)
{
    // A new dialog's state before any setter: a positive sign, the value remembered, and -1 as the
    // correction colour nobody has chosen yet.
    TdlgEffect dialog;
    EXPECT_EQ(dialog.Sign, 1);
    EXPECT_TRUE(dialog.RememberValue);
    EXPECT_EQ(dialog.GetCorrectionColor(), TColor(-1));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Effect"));
    // The range goes first. A value outside it would be clamped, so -37 could not be read back
    // under a higher minimum.
    dialog.SetMinValue(-100);
    dialog.SetMaxValue(100);
    dialog.SetEffectName(QStringLiteral("Brightness"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Brightness"));

    dialog.SetValue(-37);
    EXPECT_EQ(dialog.GetValue(), -37);
    EXPECT_EQ(dialog.tbPosition->value(), -37);

    // Pointers to members let one loop run the same checks on the three channels, each row tying a
    // setter and getter to the controls they must reach.
    const struct {
        void (TdlgEffect::*Set)(int);
        int (TdlgEffect::*Get)() const;
        QSpinBox* Edit;
        QSlider* Bar;
    } channels[] = {{&TdlgEffect::SetRedValue, &TdlgEffect::GetRedValue, dialog.seValueR, dialog.tbPositionR},
                    {&TdlgEffect::SetGreenValue, &TdlgEffect::GetGreenValue, dialog.seValueG, dialog.tbPositionG},
                    {&TdlgEffect::SetBlueValue, &TdlgEffect::GetBlueValue, dialog.seValueB, dialog.tbPositionB}};
    // The channels get 11, 31 and 51. As the values differ, a setter wired to another channel's
    // bar or spin box cannot pass by chance.
    int value = 11;
    for (const auto& c : channels) {
        (dialog.*c.Set)(value);
        EXPECT_EQ(c.Bar->value(), value);
        EXPECT_EQ(c.Edit->value(), value) << "the spin edit follows its track bar";
        EXPECT_EQ((dialog.*c.Get)(), value);
        value += 20;
    }

    // Checking green alone must leave red and blue as they began, unchecked.
    dialog.SetGreenChecked(true);
    EXPECT_TRUE(dialog.GetGreenChecked());
    EXPECT_FALSE(dialog.GetRedChecked());
    EXPECT_FALSE(dialog.GetBlueChecked());
    dialog.SetRememberValue(false);
    EXPECT_FALSE(dialog.RememberValue);
    EXPECT_FALSE(dialog.cbRemember->isChecked());
    dialog.SetCorrectionColor(RGB(10, 20, 30));
    EXPECT_EQ(dialog.GetCorrectionColor(), RGB(10, 20, 30));
    EXPECT_EQ(dialog.shpColor->Color(), RGB(10, 20, 30));
}

TEST(EffectDialog, HidingTheChannelsShrinksTheHeightByThePanel)
{
    TdlgEffect dialog;
    dialog.Effect = efAutoLevels;
    // isVisible answers false for every child of a hidden window, and the heights are measured
    // from the laid out dialog, so it is shown before anything is read.
    dialog.show();
    const int height = dialog.height();
    const int panel = dialog.pnlColors->height();
    ASSERT_GT(panel, 0);
    dialog.SetChannelsVisible(false);
    EXPECT_FALSE(dialog.pnlColors->isVisible());
    EXPECT_FALSE(dialog.pnlColors->isEnabled());
    // The dialog gives up exactly the panel's height and takes it back when the channels return,
    // so hiding and showing again must not let the height drift.
    EXPECT_EQ(dialog.height(), height - panel);
    dialog.SetChannelsVisible(true);
    EXPECT_EQ(dialog.height(), height);
}

// ---- Layout at show -----------------------------------------------------------------------------------------

TEST(EffectDialogLayout, SepiaAndColourCorrectionShowTheChannelsOnlyAllChecked)
{
    // The brightness dialog serves as the measure: a dialog that hides the value panel must be
    // lower than it by exactly that panel's height.
    TdlgEffect brightness;
    brightness.Effect = efBrightness;
    brightness.show();
    const int full = brightness.height();
    const int valuePanel = brightness.pnlValue->height();
    for (TEffect effect : {efSephia, efColorCorrection}) {
        TdlgEffect dialog;
        dialog.Effect = effect;
        // Red is cleared before the show, so the three checked boxes found afterwards are the work
        // of the show and not merely of the defaults.
        dialog.SetRedChecked(false);
        dialog.show();
        EXPECT_FALSE(dialog.pnlValue->isVisible()) << int(effect);
        EXPECT_TRUE(dialog.pnlColors->isVisible()) << int(effect);
        EXPECT_TRUE(dialog.GetRedChecked() && dialog.GetGreenChecked() && dialog.GetBlueChecked()) << int(effect);
        for (QSlider* bar : {dialog.tbPositionR, dialog.tbPositionG, dialog.tbPositionB}) EXPECT_TRUE(bar->isEnabled());
        EXPECT_EQ(dialog.height(), full - valuePanel) << int(effect);
    }
}

TEST(EffectDialogLayout, AutoLevelsShowsBothPanelsAndAZeroRangeHidesTheValue)
{
    TdlgEffect levels;
    levels.Effect = efAutoLevels;
    levels.SetMinValue(-100);
    levels.SetMaxValue(100);
    levels.SetChannelsVisible(true);
    levels.show();
    EXPECT_TRUE(levels.pnlValue->isVisible());
    EXPECT_TRUE(levels.pnlColors->isVisible());

    // With the minimum and the maximum both 0 there is no value to choose, so even an effect that
    // normally has a value shows no value panel.
    TdlgEffect empty;
    empty.Effect = efBrightness;
    empty.SetMinValue(0);
    empty.SetMaxValue(0);
    empty.show();
    EXPECT_FALSE(empty.pnlValue->isVisible());
}

TEST(EffectDialogLayout, TheColourPickAndSwatchAreOfferedForAutoColourCorrectionOnly)
{
    // One effect that takes a correction colour stands among four that do not. The action, its
    // button and the swatch must agree in each case, or a colour could be picked that the effect
    // does not offer.
    for (TEffect effect : {efBrightness, efAutoColorCorrection, efSephia, efAutoLevels, efFilmGrain}) {
        TdlgEffect dialog;
        dialog.Effect = effect;
        dialog.show();
        const bool offered = effect == efAutoColorCorrection;
        EXPECT_EQ(dialog.actACS->isEnabled(), offered) << int(effect);
        EXPECT_EQ(dialog.actACS->isVisible(), offered) << int(effect);
        EXPECT_EQ(dialog.pbColorPicker->isVisible(), offered) << int(effect);
        EXPECT_EQ(dialog.shpColor->isEnabled(), offered) << int(effect);
        EXPECT_EQ(dialog.shpColor->isVisible(), offered) << int(effect);
    }
}

// ---- Controls -----------------------------------------------------------------------------------------------

TEST(EffectDialogControls, TheValueSliderCopiesIntoTheSpinEditAndTheUncheckedChannels)
{
    TdlgEffect dialog;
    dialog.SetMinValue(-100);
    dialog.SetMaxValue(100);
    dialog.SetIncrement(1);
    // Red and blue start at the main value 10 and green at 40, so a later 12 or 40 tells which
    // channels followed the slider.
    dialog.SetValue(10);
    dialog.SetRedValue(10);
    dialog.SetGreenValue(40);
    dialog.SetBlueValue(10);
    dialog.show();
    // From here green is checked and keeps its own level. Two presses of the right arrow take the
    // main slider from 10 to 12, and the unchecked red and blue go along.
    ClickButton(dialog.cbGreen);
    ASSERT_TRUE(dialog.GetGreenChecked());
    dialog.tbPosition->setFocus();
    QTest::keyClick(dialog.tbPosition, Qt::Key_Right);
    QTest::keyClick(dialog.tbPosition, Qt::Key_Right);
    EXPECT_EQ(dialog.tbPosition->value(), 12);
    EXPECT_EQ(dialog.GetValue(), 12);
    EXPECT_EQ(dialog.GetRedValue(), 12);
    EXPECT_EQ(dialog.GetGreenValue(), 40) << "a checked channel keeps its level";
    EXPECT_EQ(dialog.GetBlueValue(), 12);
    EXPECT_EQ(dialog.seValueB->value(), 12);

    // Typing into the value spin edit moves the value track bar.
    dialog.seValue->setFocus();
    // With the old text selected, the typed keys replace it. The text passes through "-" and "-4"
    // before "-45"; the lone minus is no number yet, which the next test looks at by itself.
    dialog.seValue->selectAll();
    QTest::keyClicks(dialog.seValue, QStringLiteral("-45"));
    EXPECT_EQ(dialog.tbPosition->value(), -45);
    // And typing into a channel's spin edit moves its track bar.
    dialog.seValueG->setFocus();
    dialog.seValueG->selectAll();
    QTest::keyClicks(dialog.seValueG, QStringLiteral("7"));
    EXPECT_EQ(dialog.GetGreenValue(), 7);
}

TEST(EffectDialogControls, ALoneMinusOrAnEmptyTextMovesAndComputesNothing)
{
    TRecordedDialog r(efBrightness);
    r.Dialog.SetMinValue(-100);
    r.Dialog.SetMaxValue(100);
    r.Dialog.SetValue(30);
    r.Dialog.show();
    r.Dialog.SetSourceImage(r.Item.get());
    // Setting the source has started the timer. Stopped here, it can be found active below only if
    // the typing started it again.
    r.Dialog.timUpdate->stop();
    const struct {
        const char* Name;
        QString Typed;
    } cases[] = {{"minus", QStringLiteral("-")}, {"empty", QString()}};
    for (const auto& c : cases) {
        r.Dialog.seValue->setFocus();
        r.Dialog.seValue->selectAll();
        // Backspace removes the selected text first, so the field holds just what is typed next;
        // the empty case types nothing and stays blank.
        QTest::keyClick(r.Dialog.seValue, Qt::Key_Backspace);
        QTest::keyClicks(r.Dialog.seValue, c.Typed);
        // The line edit inside the spin box holds the raw text. Checking it proves that the
        // half-finished input was really there while the bar stayed at 30.
        EXPECT_EQ(r.Dialog.seValue->findChild<QLineEdit*>()->text(), c.Typed) << c.Name;
        EXPECT_EQ(r.Dialog.tbPosition->value(), 30) << c.Name;
        EXPECT_FALSE(r.Dialog.timUpdate->isActive()) << c.Name;
    }
    EXPECT_TRUE(r.Calls.empty());
}

TEST(EffectDialogControls, EnterInTheValueClosesWithOkAndEscWithCancel)
{
    {
        // Each way of closing gets a new dialog, since a closed one keeps its result. It is shown
        // without a modal loop, so the test can send the key and read the result itself.
        TdlgEffect dialog;
        dialog.show();
        dialog.seValue->setFocus();
        QTest::keyClick(dialog.seValue, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), mrOk);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        TdlgEffect dialog;
        dialog.show();
        dialog.seValue->setFocus();
        QTest::keyClick(dialog.seValue, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), mrCancel);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        TdlgEffect dialog;
        dialog.show();
        dialog.Button2->click();
        EXPECT_EQ(dialog.result(), mrCancel);
    }
}

TEST(EffectDialogControls, ChannelBoxesEnableAndColourTheirBarsOrGreyAndSnapThem)
{
    TRecordedDialog r(efAutoLevels);
    // The main value 25 differs from the -60 the bars get below, so the snap of an unchecked
    // channel can be told from a level left as it was.
    r.Dialog.SetValue(25);
    r.Dialog.show();
    const struct {
        QCheckBox* Check;
        QSlider* Bar;
        QColor Gutter;
    } channels[] = {{r.Dialog.cbRed, r.Dialog.tbPositionR, QColor(255, 83, 83)},
                    {r.Dialog.cbGreen, r.Dialog.tbPositionG, QColor(43, 168, 108)},
                    {r.Dialog.cbBlue, r.Dialog.tbPositionB, QColor(94, 94, 255)}};
    for (const auto& c : channels) {
        EXPECT_FALSE(c.Bar->isEnabled());
        ClickButton(c.Check);
        EXPECT_TRUE(c.Check->isChecked());
        EXPECT_TRUE(c.Bar->isEnabled());
        EXPECT_EQ(c.Bar->palette().color(QPalette::Highlight), c.Gutter);
        c.Bar->setValue(-60);
    }
    // The second click unchecks green: its bar turns grey and disabled, and its level goes from
    // -60 back to the main value 25. Red and blue stay checked at -60.
    ClickButton(r.Dialog.cbGreen);
    EXPECT_FALSE(r.Dialog.tbPositionG->isEnabled());
    EXPECT_EQ(r.Dialog.tbPositionG->palette().color(QPalette::Highlight), QColor(128, 128, 128));
    EXPECT_EQ(r.Dialog.GetGreenValue(), 25) << "snapped to the main value";

    r.ComputeNow();
    ASSERT_EQ(r.Calls.size(), 1u);
    // Green is missing because unchecked channels are not handed to the step at all, rather than
    // being handed on with the main value.
    const std::vector<std::pair<TAutoLevelColor, int>> levels = {{alcRed, -60}, {alcBlue, -60}};
    EXPECT_EQ(r.Calls[0].Levels, levels);
}

// ---- Preview ------------------------------------------------------------------------------------------------

struct TPreviewCase {
    TEffect Effect;
    double Stored;  // the step's EffectValue for the dialog value 50
};
void PrintTo(const TPreviewCase& c, std::ostream* os) { *os << EffectIdentifier(c.Effect).toStdString(); }

class EffectPreviewRows : public ::testing::TestWithParam<TPreviewCase> {};

// The levels expected from the settings of the test below, in the order the step lists them. Being
// unchecked, green has no entry.
const std::vector<std::pair<TAutoLevelColor, int>> RedBlue = {{alcRed, 120}, {alcBlue, 70}};

// At V = 50, red and blue checked at 120 and 70, green unchecked; correction colour RGB(1, 2, 3).
TEST_P(EffectPreviewRows, EachKindRunsOneStepWithTheValueItsEditorStores)
{
    const TPreviewCase& c = GetParam();
    TRecordedDialog r(c.Effect);
    r.Dialog.SetValue(50);
    r.Dialog.SetRedChecked(true);
    r.Dialog.SetBlueChecked(true);
    r.Dialog.SetRedValue(120);
    r.Dialog.SetBlueValue(70);
    // A chosen colour survives the setting of the source, even for efAutoColorCorrection, which
    // would replace an unchosen one by the picture's average. So the same colour can be expected
    // for every kind.
    r.Dialog.SetCorrectionColor(RGB(1, 2, 3));
    r.ComputeNow();
    ASSERT_EQ(r.Calls.size(), 1u);
    // The comparison takes the double exactly, with no tolerance. That works here because the
    // listed values, such as 128, 127.5 and 5, have exact binary forms.
    EXPECT_EQ(r.Calls[0], (TCall{c.Effect, c.Stored, RGB(1, 2, 3), RedBlue}));
    // The after picture is the step's result (the recorder paints it black).
    EXPECT_EQ(r.Dialog.AfterPicture().GetRGB(5, 5), MakeRgb(0, 0, 0));
    EXPECT_FALSE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
}

// The 23 value kinds at V = 50: the value times the kind's denominator over its numerator.
const std::vector<TPreviewCase>& EffectPreviewRowsCases()
{
    // A static inside the function is built at its first use, so the list is ready whenever the
    // test rows are generated. The factors show in the numbers: efFillFlash stores 50 * 2.56 =
    // 128, efHighKey 50 * 2.55 = 127.5, efGamma 50 / 10 = 5.
    static const std::vector<TPreviewCase> cases = {
        {efBrightness, 50},  {efContrast, 50},      {efGamma, 5},       {efLighten, 50},
        {efFillFlash, 128},  {efDarkenBackground, 128}, {efAutoColorCorrection, 128}, {efEnrichShadow, 127.5},
        {efHighKey, 127.5},  {efGlamour, 50},       {efSharpen, 50},      {efDynamicSharpen, 50},
        {efSmooth, 50},      {efGaussianBlur, 5}, {efGray, 50},         {efSephia, 50},
        {efColorCorrection, 50}, {efSaturate, 50},  {efPolarize, 50},     {efAutoLevels, 50},
        {efDenoise, 50},     {efAddNoise, 50},      {efFilmGrain, 50}};
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AtFifty, EffectPreviewRows, ::testing::ValuesIn(EffectPreviewRowsCases()));

TEST(EffectPreview, TheSignAndTheScaleGiveTheStoredValue)
{
    // The stored value is sign times dialog value times the kind's factor: 33 * 2.56 = 84.48, 99 *
    // 2.55 = 252.45, 12 / 10 = 1.2. A minus may come from the sign, as in -1 * 30, or from the
    // value itself, as in the -33 row.
    const struct {
        TEffect Effect;
        int Value;
        int Sign;
        double Stored;
    } cases[] = {
        {efBrightness, 30, -1, -30},
        {efFillFlash, 33, 1, 84.48},
        {efHighKey, 99, 1, 252.45},
        {efDarkenBackground, -33, 1, -84.48},
        {efGamma, 12, 1, 1.2},
    };
    for (const auto& c : cases) {
        TRecordedDialog r(c.Effect);
        r.Dialog.Sign = c.Sign;
        r.Dialog.SetValue(c.Value);
        r.ComputeNow();
        ASSERT_EQ(r.Calls.size(), 1u);
        EXPECT_EQ(r.Calls[0].Effect, c.Effect);
        // Numbers such as 84.48 and 1.2 have no exact binary form, so this check allows the few
        // last digits of rounding that the exact comparison of TCall does not.
        EXPECT_DOUBLE_EQ(r.Calls[0].Value, c.Stored) << EffectIdentifier(c.Effect).toStdString();
    }
}

TEST(EffectPreview, AnyOtherKindLeavesTheAfterPictureAsItWas)
{
    // These kinds have no value to preview. The computation is asked for directly, so the empty
    // list shows that the kind stopped it and not a timer still waiting.
    for (TEffect effect : {efNone, efEmboss, efResize, efAutoFix, efCaption}) {
        TRecordedDialog r(effect);
        r.ComputeNow();
        EXPECT_TRUE(r.Calls.empty()) << int(effect);
        EXPECT_TRUE(SameBytes(r.Dialog.AfterPicture(), r.Dialog.BeforePicture())) << int(effect);
    }
}

TEST(EffectPreview, ChangesWaitForTheTimerAndComputeOnce)
{
    TRecordedDialog r(efBrightness);
    r.Dialog.SetMinValue(-100);
    r.Dialog.SetMaxValue(100);
    r.Dialog.SetSourceImage(r.Item.get());
    // The bar runs from -20 to 19 * 3 - 20 = 37 without the event loop running in between, so the
    // timer cannot fire however long the loop takes.
    for (int i = 0; i < 20; ++i) r.Dialog.tbPosition->setValue(i * 3 - 20);
    EXPECT_TRUE(r.Calls.empty());
    EXPECT_TRUE(r.Dialog.timUpdate->isActive());
    EXPECT_EQ(r.Dialog.timUpdate->interval(), 100);
    // Waiting runs the event loop, which lets the 100 ms timer fire, and ends with the first call;
    // the 5000 ms are a limit for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.Calls.empty(); }, 5000));
    EXPECT_FALSE(r.Dialog.timUpdate->isActive());
    ASSERT_EQ(r.Calls.size(), 1u);
    // Of the twenty changes just the last, 37, is computed. The colour stays -1, as brightness
    // takes no average, and no channel is checked, so there are no levels.
    EXPECT_EQ(r.Calls[0], (TCall{efBrightness, 37, TColor(-1), {}}));
}

TEST(EffectPreview, AnErrorIsShownAndLoggedAndTheAfterPictureStays)
{
    TRecordedDialog r(efBrightness);
    // Set before the source, so that the first run the timer starts already fails.
    r.Processor.Raise = [] { throw Exception(QStringLiteral("the operation failed")); };
    TScriptedMessageDialogs dialogs;
    // Sends the dialog's messages to the scripted ones, which record them instead of waiting for a
    // user. The scope needs a name: a temporary would end at once.
    const TMessageDialogsScope scope(&dialogs);
    r.Dialog.SetSourceImage(r.Item.get());
    // The run comes from the timer, inside Qt's event loop, through which an exception must not
    // travel. The dialog therefore has to turn it into the one error message checked below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.Calls.empty(); }, 5000));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, QStringLiteral("the operation failed"));
    EXPECT_EQ(dialogs.Requests[0].DlgType, mtError);
    EXPECT_TRUE(SameBytes(r.Dialog.AfterPicture(), r.Dialog.BeforePicture()));
}

TEST(EffectPreview, TheRealProcessorGivesTheEffectOfTheResizedCopyAndItsHistogram)
{
    // 640 x 480 has the same proportions as the 200 x 150 preview, so the fitted copy fills it
    // exactly and no rounding enters the comparison.
    const auto picture = Gradient(640, 480);
    const auto item = Record(*picture);
    TdlgEffect dialog;
    dialog.Effect = efBrightness;
    dialog.SetMinValue(-100);
    dialog.SetMaxValue(100);
    dialog.SetValue(50);
    dialog.SetSourceImage(item.get());
    dialog.timUpdate->stop();
    dialog.UpdatePreview(true);

    // The same through the effect processor: a copy resized to fit 200 x 150, then the brightness.
    const auto expected = Record(*picture);
    TEffectProcessor processor(nullptr, false);
    const TOwnedPtr<TResizeSettings> fit(NewObject<TResizeSettings>(nullptr));
    fit->Width = 200;
    fit->Height = 150;
    fit->Proportional = true;
    processor.EffectResize(expected.get(), fit.get());
    ASSERT_EQ(expected->Graphic()->Width(), 200);
    ASSERT_EQ(expected->Graphic()->Height(), 150);
    // The expected item is compared here, between the two steps, because EffectBrightness then
    // changes it in place from the before picture into the after picture.
    EXPECT_TRUE(SameBytes(dialog.BeforePicture(), *expected->Graphic()));
    processor.EffectBrightness(expected.get(), 50);
    EXPECT_TRUE(SameBytes(dialog.AfterPicture(), *expected->Graphic()));
    // Makes sure the brightness changed something; otherwise the equality above would also hold
    // for a preview that did nothing.
    EXPECT_FALSE(SameBytes(dialog.AfterPicture(), dialog.BeforePicture()));

    THistogram intensity;
    GetHistogram(expected->Graphic(), 0, intensity);
    const auto& series = dialog.fraHistogram1->crtHistogram->Series();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0].Area);
    // Compares as many entries as the chart's series has, so Frequency must hold at least that
    // many.
    EXPECT_TRUE(std::equal(series[0].Counts.begin(), series[0].Counts.end(), intensity.Frequency.begin()));
    EXPECT_TRUE(SameBytes(*item->Graphic(), *picture)) << "the record's pixels are unchanged";
}

// The after picture of every value kind is what the applied step of the same dialog values gives (a kind
// added to the kinds table with a value row is covered here without a case of its own), the record unchanged.
TEST(EffectPreview, EveryValueKindPreviewsWhatItsAppliedStepGives)
{
    const auto picture = Gradient(64, 48);
    const auto item = Record(*picture);
    int kinds = 0;
    for (const TEffectKind& row : EffectKinds()) {
        // Kinds of the table without a value row have no value to preview, and are passed over
        // without being counted.
        const TEffectValueKind* kind = FindEffectValueKind(row.Effect);
        if (!kind) continue;
        ++kinds;
        const std::string name = row.Identifier;
        // A value a third into the kind's range, shown negated, so that sign and scale both count.
        const int shown = -(kind->MinValue + (kind->MaxValue - kind->MinValue) / 3);
        TdlgEffect dialog;
        dialog.Effect = row.Effect;
        dialog.Sign = -1;
        // Negating a range swaps its ends: 0 to 100 becomes -100 to 0. With the ends left in place
        // the shown value would be clamped.
        dialog.SetMinValue(-kind->MaxValue);
        dialog.SetMaxValue(-kind->MinValue);
        dialog.SetValue(shown);
        dialog.SetRedChecked(true);
        dialog.SetRedValue(shown);  // the levels are taken as shown
        dialog.SetCorrectionColor(RGB(200, 120, 40));
        dialog.PreviewProcessor().NoiseSeed = 7;  // the noise kinds draw the same grain
        dialog.SetSourceImage(item.get());
        dialog.timUpdate->stop();

        // The step the value editor stores for those values, applied to the before picture.
        TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
        step->SetEffect(row.Effect);
        // The sign is applied here by hand: -1 times the shown value is -shown, 33 in the example
        // above, which is then scaled as the value editor does it.
        step->EffectValue = EffectStoredValue(*kind, -shown);
        step->Color = RGB(200, 120, 40);
        step->AutoLevelColors()->SetLevel(alcRed, shown);
        // Starts from the dialog's own before picture, so both sides have the same pixels and a
        // difference can only come from the effect, not from the resizing.
        const auto expected = Record(dialog.BeforePicture());
        QString previewError, appliedError;
        // Each side's error is caught by itself. A kind that refuses these values must refuse them
        // in the preview with the same message, and the pictures are then not compared.
        try {
            dialog.UpdatePreview(true);
        } catch (const Exception& e) {
            previewError = e.Message();
        }
        try {
            TEffectProcessor processor(nullptr, false);
            processor.NoiseSeed = 7;
            ApplyEffectObject(*step, *expected, &processor);
        } catch (const Exception& e) {
            appliedError = e.Message();
        }
        EXPECT_EQ(previewError, appliedError) << name;
        if (appliedError.isEmpty()) EXPECT_TRUE(SameBytes(dialog.AfterPicture(), *expected->Graphic())) << name;
        EXPECT_TRUE(SameBytes(*item->Graphic(), *picture)) << name;
    }
    // Ties the two lists together: a value kind added to the table without a row among the preview
    // cases makes this count differ.
    EXPECT_EQ(kinds, int(EffectPreviewRowsCases().size()));
}

// ---- Source picture -----------------------------------------------------------------------------------------

TEST(EffectSource, NoneEmptiesBothPicturesClearsTheChartAndComputesNothing)
{
    TRecordedDialog r(efBrightness);
    // Fills the pictures, the chart and the list of calls first, so that the missing source below
    // has something to clear.
    r.ComputeNow();
    ASSERT_FALSE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
    r.Calls.clear();
    r.Dialog.SetSourceImage(nullptr);
    EXPECT_TRUE(r.Dialog.BeforePicture().IsEmpty());
    EXPECT_TRUE(r.Dialog.AfterPicture().IsEmpty());
    EXPECT_TRUE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
    EXPECT_TRUE(r.Dialog.imgBefore->pixmap().isNull());
    EXPECT_TRUE(r.Dialog.imgAfter->pixmap().isNull());
    // Neither a direct request nor a moved slider may start work once there is no source picture.
    r.Dialog.UpdatePreview(true);
    r.Dialog.tbPosition->setValue(9);
    EXPECT_FALSE(r.Dialog.timUpdate->isActive());
    EXPECT_TRUE(r.Calls.empty());
}

TEST(EffectSource, ALargePictureFitsProportionallyAndStaysUnchanged)
{
    // The smaller of the two scales is taken and the other side rounded: 6000 x 4000 gives 200 x
    // 133.3, so 133. Small pictures are enlarged as well: 120 x 40 gives 200 x 66.7, so 67.
    const struct {
        int Width, Height, FitWidth, FitHeight;
    } cases[] = {{6000, 4000, 200, 133}, {4000, 6000, 100, 150}, {120, 40, 200, 67}};
    for (const auto& c : cases) {
        const auto picture = Gradient(c.Width, c.Height);
        const auto item = Record(*picture);
        TRecordedDialog r(efBrightness);
        r.Dialog.SetSourceImage(item.get());
        EXPECT_EQ(r.Dialog.BeforePicture().Width(), c.FitWidth) << c.Width << "x" << c.Height;
        EXPECT_EQ(r.Dialog.BeforePicture().Height(), c.FitHeight) << c.Width << "x" << c.Height;
        // Until the timer fires the after picture is a copy of the before picture, so the dialog
        // has something to show while the effect is still waiting.
        EXPECT_TRUE(SameBytes(r.Dialog.AfterPicture(), r.Dialog.BeforePicture()));
        EXPECT_TRUE(SameBytes(*item->Graphic(), *picture));
        EXPECT_TRUE(r.Dialog.timUpdate->isActive());
    }
}

// ---- Correction colour --------------------------------------------------------------------------------------

TEST(EffectColour, OnlyAColourNotChosenBecomesThePicturesAverage)
{
    // Both -1 and clNone count as not chosen, and just for efAutoColorCorrection does that lead to
    // the average. Under another effect the -1 stays.
    const struct {
        const char* Name;
        TEffect Effect;
        TColor Before;
        bool Average;
    } cases[] = {{"NotChosen", efAutoColorCorrection, TColor(-1), true},
                 {"NewStepsColour", efAutoColorCorrection, clNone, true},
                 {"Chosen", efAutoColorCorrection, RGB(200, 10, 10), false},
                 {"OtherEffect", efBrightness, TColor(-1), false}};
    for (const auto& c : cases) {
        TRecordedDialog r(c.Effect);
        // The colour must be in place before the source, since the average is taken while the
        // source is being set.
        r.Dialog.SetCorrectionColor(c.Before);
        r.Dialog.SetSourceImage(r.Item.get());
        // The average is that of the fitted before picture, which can differ slightly from that of
        // the full one.
        const TColor average = FindAvgImageColor(&r.Dialog.BeforePicture());
        EXPECT_EQ(r.Dialog.GetCorrectionColor(), c.Average ? average : c.Before) << c.Name;
    }
}

// The picker as the test answers it: the calls in order, whether the dialog was shown while it ran.
struct TPickerLog {
    std::vector<std::string> Calls;
    // Starts as true, so that the tests' check for false passes only when ShowModal has really run
    // and found the dialog hidden.
    bool DialogShownMeanwhile = true;
    TColor ColourMeanwhile = TColor(0);
    bool Freed = false;
};

class TFakePicker : public IColorPickerWindow {
public:
    // Log and dialog are held by reference and must outlive the picker; its destructor still
    // writes to the log.
    TFakePicker(TPickerLog& Log, TdlgEffect& Dialog, TColor Answer, bool Raise)
        : FLog(Log), FDialog(Dialog), FAnswer(Answer), FRaise(Raise)
    {
    }
    ~TFakePicker() override { FLog.Freed = true; }
    void CloseOnStop(bool Value) override { FLog.Calls.push_back(Value ? "CloseOnStop(true)" : "CloseOnStop(false)"); }
    void StartCapture() override { FLog.Calls.push_back("StartCapture"); }
    TModalResult ShowModal() override
    {
        FLog.Calls.push_back("ShowModal");
        // The dialog is looked at while the picker runs, since it is shown again by the time the
        // click returns to the test.
        FLog.DialogShownMeanwhile = FDialog.isVisible();
        FLog.ColourMeanwhile = FDialog.GetCorrectionColor();
        // Raised after the logging, so the log is complete for a failed pick as well.
        if (FRaise) throw Exception(QStringLiteral("the screen cannot be read"));
        return mrOk;
    }
    TColor GetColor() const override { return FAnswer; }

private:
    TPickerLog& FLog;
    TdlgEffect& FDialog;
    TColor FAnswer;
    bool FRaise;
};

TEST(EffectColour, ThePickTakesThePickersColourShowsTheNoticeOnceAndTheDialogAgain)
{
    TRecordedDialog r(efAutoColorCorrection);
    TPickerLog log;
    r.Dialog.PickerFactory = [&](QWidget* Owner) -> std::unique_ptr<IColorPickerWindow> {
        EXPECT_EQ(Owner, &r.Dialog);
        return std::make_unique<TFakePicker>(log, r.Dialog, RGB(9, 8, 7), false);
    };
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    r.Dialog.SetSourceImage(r.Item.get());
    // Setting the source has already put the average in place. Resetting the colour to -1 makes
    // the pick itself find the average before the picker opens, which ColourMeanwhile then shows.
    r.Dialog.SetCorrectionColor(TColor(-1));
    r.Dialog.show();
    // Stopped so that the active timer checked after the pick can be put down to the new colour.
    r.Dialog.timUpdate->stop();

    ClickButton(r.Dialog.pbColorPicker);
    // The order counts: the picker is told how to end and starts capturing before its modal loop,
    // which returns only when the pick is over.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"CloseOnStop(true)", "StartCapture", "ShowModal"}));
    EXPECT_FALSE(log.DialogShownMeanwhile);
    EXPECT_EQ(log.ColourMeanwhile, FindAvgImageColor(&r.Dialog.BeforePicture()));
    EXPECT_TRUE(log.Freed);
    EXPECT_TRUE(r.Dialog.isVisible());
    EXPECT_EQ(r.Dialog.GetCorrectionColor(), RGB(9, 8, 7));
    EXPECT_EQ(r.Dialog.shpColor->Color(), RGB(9, 8, 7));
    ASSERT_EQ(dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(dialogs.AskOnceRequests[0].Key, QStringLiteral("colorPick"));
    EXPECT_EQ(dialogs.AskOnceRequests[0].Message, QStringLiteral("Press Esc once you have selected a color from screen."));
    EXPECT_TRUE(r.Dialog.timUpdate->isActive()) << "the new colour is previewed";

    // A left click on the swatch picks again; other buttons do nothing.
    log = TPickerLog();
    QTest::mouseClick(r.Dialog.shpColor, Qt::RightButton);
    EXPECT_TRUE(log.Calls.empty());
    QTest::mouseClick(r.Dialog.shpColor, Qt::LeftButton);
    EXPECT_EQ(log.Calls.size(), 3u);
}

TEST(EffectColour, APickerThatRaisesIsFreedTheDialogShownAgainAndTheErrorReported)
{
    TRecordedDialog r(efAutoColorCorrection);
    TPickerLog log;
    r.Dialog.PickerFactory = [&](QWidget*) -> std::unique_ptr<IColorPickerWindow> { return std::make_unique<TFakePicker>(log, r.Dialog, RGB(9, 8, 7), true); };
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // A colour of its own, unlike the picker's RGB(9, 8, 7), so the check below shows that a
    // failed pick leaves the old colour alone.
    r.Dialog.SetCorrectionColor(RGB(50, 60, 70));
    r.Dialog.show();
    r.Dialog.actACSExecute();
    // The exception leaves ShowModal, yet the picker must be destroyed, the hidden dialog must
    // come back and the error must end as one message instead of reaching this test.
    EXPECT_TRUE(log.Freed);
    EXPECT_FALSE(log.DialogShownMeanwhile);
    EXPECT_TRUE(r.Dialog.isVisible());
    EXPECT_EQ(r.Dialog.GetCorrectionColor(), RGB(50, 60, 70));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, QStringLiteral("the screen cannot be read"));
}

}  // namespace
}  // namespace brs::editors
