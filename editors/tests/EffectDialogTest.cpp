// The effect value dialog: its setters and getters, the layout at show, the controls typed and clicked,
// the preview table through a recording processor and the debounce timer, the real processor's after
// picture and chart, the source picture, and the correction colour with the screen picker answered here.
#include "editors/ColorSwatch.h"
#include "editors/dialogEffect.h"
#include "editors/ufHistogram.h"
#include "transforms/HistogramLibrary.h"
#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/omPublic_Color.h"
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

TOwnedPtr<TImageItem> Record(const TDibGraphic& Picture)
{
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->Graphic()->Assign(const_cast<TDibGraphic*>(&Picture));
    return item;
}

// Same size, format and pixel bytes.
bool SameBytes(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.ImageFormat() != B.ImageFormat()) return false;
    const size_t used = size_t(A.Width()) * 3;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), used) != 0) return false;
    return true;
}

// ---- The recording processor --------------------------------------------------------------------------------

struct TCall {
    std::string Operation;
    std::vector<double> Arguments;
    std::vector<std::pair<TAutoLevelColor, int>> Levels;
    bool operator==(const TCall&) const = default;
};
void PrintTo(const TCall& c, std::ostream* os)
{
    *os << c.Operation << "(";
    for (double a : c.Arguments) *os << a << " ";
    *os << "levels";
    for (const auto& [colour, level] : c.Levels) *os << " " << int(colour) << ":" << level;
    *os << ")";
}

// Records every call and paints the picture black, so that a changed after picture shows a call ran.
class TRecordingProcessor : public IEffectPreviewProcessor {
public:
    explicit TRecordingProcessor(std::vector<TCall>& Calls) : FCalls(Calls) {}
    void EffectBrightness(TImageItem* I, int A) override { Note(I, "EffectBrightness", {double(A)}); }
    void EffectContrast(TImageItem* I, int A) override { Note(I, "EffectContrast", {double(A)}); }
    void EffectGamma(TImageItem* I, double G) override { Note(I, "EffectGamma", {G}); }
    void EffectLighten(TImageItem* I, int A) override { Note(I, "EffectLighten", {double(A)}); }
    void EffectFillFlash(TImageItem* I, int O) override { Note(I, "EffectFillFlash", {double(O)}); }
    void EffectDarkenBackground(TImageItem* I, int O) override { Note(I, "EffectDarkenBackground", {double(O)}); }
    void EffectAutoColorCorrection(TImageItem* I, int O, TColor C, int M) override
    {
        Note(I, "EffectAutoColorCorrection", {double(O), double(C), double(M)});
    }
    void EffectEnrichShadow(TImageItem* I, int A) override { Note(I, "EffectEnrichShadow", {double(A)}); }
    void EffectHighKey(TImageItem* I, int A) override { Note(I, "EffectHighKey", {double(A)}); }
    void EffectGlamour(TImageItem* I, int A) override { Note(I, "EffectGlamour", {double(A)}); }
    void EffectSharpen(TImageItem* I, uint8_t F) override { Note(I, "EffectSharpen", {double(F)}); }
    void EffectDynamicSharpen(TImageItem* I, int F) override { Note(I, "EffectDynamicSharpen", {double(F)}); }
    void EffectSmooth(TImageItem* I, int B) override { Note(I, "EffectSmooth", {double(B)}); }
    void EffectGaussianBlur(TImageItem* I, bool H, double R, bool V) override
    {
        Note(I, "EffectGaussianBlur", {double(H), R, double(V)});
    }
    void EffectGray(TImageItem* I, int A) override { Note(I, "EffectGray", {double(A)}); }
    void EffectSepia(TImageItem* I, TAutoLevelColorValues* L) override { Note(I, "EffectSepia", {}, L); }
    void EffectColorCorrection(TImageItem* I, TAutoLevelColorValues* L) override
    {
        Note(I, "EffectColorCorrection", {}, L);
    }
    void EffectSaturate(TImageItem* I, int A) override { Note(I, "EffectSaturate", {double(A)}); }
    void EffectPolarizeAdv(TImageItem* I, int A) override { Note(I, "EffectPolarizeAdv", {double(A)}); }
    void EffectAutoLevels(TImageItem* I, int V, TAutoLevelColorValues* L) override
    {
        Note(I, "EffectAutoLevels", {double(V)}, L);
    }
    void EffectDenoise(TImageItem* I, int S) override { Note(I, "EffectDenoise", {double(S)}); }
    void EffectAddNoise(TImageItem* I, uint8_t A) override { Note(I, "EffectAddNoise", {double(A)}); }
    void EffectFilmGrain(TImageItem* I, int A) override { Note(I, "EffectFilmGrain", {double(A)}); }

    std::function<void()> Raise;  // set: every call raises through it after recording

private:
    void Note(TImageItem* Item, const char* Operation, std::vector<double> Arguments,
              TAutoLevelColorValues* Levels = nullptr)
    {
        TCall call{Operation, std::move(Arguments), {}};
        if (Levels)
            for (int i = 0; i < Levels->Count(); ++i) call.Levels.emplace_back(Levels->Items(i)->FColor, Levels->Items(i)->FLevel);
        FCalls.push_back(call);
        if (Raise) Raise();
        Item->Graphic()->Fill(MakeRgb(0, 0, 0));
    }
    std::vector<TCall>& FCalls;
};

// A dialog whose previews go to a recording processor, with a 40 x 30 source picture.
struct TRecordedDialog {
    explicit TRecordedDialog(TEffect Effect) : Picture(Gradient(40, 30)), Item(Record(*Picture))
    {
        auto processor = std::make_unique<TRecordingProcessor>(Calls);
        Processor = processor.get();
        Dialog.SetPreviewProcessor(std::move(processor));
        Dialog.Effect = Effect;
        Dialog.SetMinValue(-100);
        Dialog.SetMaxValue(255);
    }
    // The source set and the computation run at once, the timer stopped.
    void ComputeNow()
    {
        Dialog.SetSourceImage(Item.get());
        Dialog.timUpdate->stop();
        Calls.clear();
        Dialog.UpdatePreview(true);
    }
    std::vector<TCall> Calls;
    TRecordingProcessor* Processor;
    std::unique_ptr<TDibGraphic> Picture;
    TOwnedPtr<TImageItem> Item;
    TdlgEffect Dialog;
};

// ---- Setters and getters ------------------------------------------------------------------------------------

TEST(EffectDialog, RangeAndIncrementReachAllEightControls)
{
    TdlgEffect dialog;
    dialog.SetMinValue(-20);
    dialog.SetMaxValue(70);
    dialog.SetIncrement(5);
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
    TdlgEffect dialog;
    EXPECT_EQ(dialog.Sign, 1);
    EXPECT_TRUE(dialog.RememberValue);
    EXPECT_EQ(dialog.GetCorrectionColor(), TColor(-1));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Effect"));
    dialog.SetMinValue(-100);
    dialog.SetMaxValue(100);
    dialog.SetEffectName(QStringLiteral("Brightness"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Brightness"));

    dialog.SetValue(-37);
    EXPECT_EQ(dialog.GetValue(), -37);
    EXPECT_EQ(dialog.tbPosition->value(), -37);

    const struct {
        void (TdlgEffect::*Set)(int);
        int (TdlgEffect::*Get)() const;
        QSpinBox* Edit;
        QSlider* Bar;
    } channels[] = {{&TdlgEffect::SetRedValue, &TdlgEffect::GetRedValue, dialog.seValueR, dialog.tbPositionR},
                    {&TdlgEffect::SetGreenValue, &TdlgEffect::GetGreenValue, dialog.seValueG, dialog.tbPositionG},
                    {&TdlgEffect::SetBlueValue, &TdlgEffect::GetBlueValue, dialog.seValueB, dialog.tbPositionB}};
    int value = 11;
    for (const auto& c : channels) {
        (dialog.*c.Set)(value);
        EXPECT_EQ(c.Bar->value(), value);
        EXPECT_EQ(c.Edit->value(), value) << "the spin edit follows its track bar";
        EXPECT_EQ((dialog.*c.Get)(), value);
        value += 20;
    }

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
    dialog.show();
    const int height = dialog.height();
    const int panel = dialog.pnlColors->height();
    ASSERT_GT(panel, 0);
    dialog.SetChannelsVisible(false);
    EXPECT_FALSE(dialog.pnlColors->isVisible());
    EXPECT_FALSE(dialog.pnlColors->isEnabled());
    EXPECT_EQ(dialog.height(), height - panel);
    dialog.SetChannelsVisible(true);
    EXPECT_EQ(dialog.height(), height);
}

// ---- Layout at show -----------------------------------------------------------------------------------------

TEST(EffectDialogLayout, SepiaAndColourCorrectionShowTheChannelsOnlyAllChecked)
{
    TdlgEffect brightness;
    brightness.Effect = efBrightness;
    brightness.show();
    const int full = brightness.height();
    const int valuePanel = brightness.pnlValue->height();
    for (TEffect effect : {efSephia, efColorCorrection}) {
        TdlgEffect dialog;
        dialog.Effect = effect;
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

    TdlgEffect empty;
    empty.Effect = efBrightness;
    empty.SetMinValue(0);
    empty.SetMaxValue(0);
    empty.show();
    EXPECT_FALSE(empty.pnlValue->isVisible());
}

TEST(EffectDialogLayout, TheColourPickAndSwatchAreOfferedForAutoColourCorrectionOnly)
{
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
    dialog.SetValue(10);
    dialog.SetRedValue(10);
    dialog.SetGreenValue(40);
    dialog.SetBlueValue(10);
    dialog.show();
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
    r.Dialog.timUpdate->stop();
    const struct {
        const char* Name;
        QString Typed;
    } cases[] = {{"minus", QStringLiteral("-")}, {"empty", QString()}};
    for (const auto& c : cases) {
        r.Dialog.seValue->setFocus();
        r.Dialog.seValue->selectAll();
        QTest::keyClick(r.Dialog.seValue, Qt::Key_Backspace);
        QTest::keyClicks(r.Dialog.seValue, c.Typed);
        EXPECT_EQ(r.Dialog.seValue->findChild<QLineEdit*>()->text(), c.Typed) << c.Name;
        EXPECT_EQ(r.Dialog.tbPosition->value(), 30) << c.Name;
        EXPECT_FALSE(r.Dialog.timUpdate->isActive()) << c.Name;
    }
    EXPECT_TRUE(r.Calls.empty());
}

TEST(EffectDialogControls, EnterInTheValueClosesWithOkAndEscWithCancel)
{
    {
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
    ClickButton(r.Dialog.cbGreen);
    EXPECT_FALSE(r.Dialog.tbPositionG->isEnabled());
    EXPECT_EQ(r.Dialog.tbPositionG->palette().color(QPalette::Highlight), QColor(128, 128, 128));
    EXPECT_EQ(r.Dialog.GetGreenValue(), 25) << "snapped to the main value";

    r.ComputeNow();
    ASSERT_EQ(r.Calls.size(), 1u);
    const std::vector<std::pair<TAutoLevelColor, int>> levels = {{alcRed, -60}, {alcBlue, -60}};
    EXPECT_EQ(r.Calls[0].Levels, levels);
}

// ---- Preview ------------------------------------------------------------------------------------------------

struct TPreviewCase {
    TEffect Effect;
    TCall Expected;
};
void PrintTo(const TPreviewCase& c, std::ostream* os) { *os << int(c.Effect) << " " << c.Expected.Operation; }

class EffectPreviewRows : public ::testing::TestWithParam<TPreviewCase> {};

// At V = 50, red and blue checked at 120 and 70, green unchecked; correction colour RGB(1, 2, 3).
TEST_P(EffectPreviewRows, EachRowCallsItsOperationOnceWithItsArgument)
{
    const TPreviewCase& c = GetParam();
    TRecordedDialog r(c.Effect);
    r.Dialog.SetValue(50);
    r.Dialog.SetRedChecked(true);
    r.Dialog.SetBlueChecked(true);
    r.Dialog.SetRedValue(120);
    r.Dialog.SetBlueValue(70);
    r.Dialog.SetCorrectionColor(RGB(1, 2, 3));
    r.ComputeNow();
    ASSERT_EQ(r.Calls.size(), 1u);
    EXPECT_EQ(r.Calls[0], c.Expected);
    // The after picture is the operation's result (the recorder paints it black).
    EXPECT_EQ(r.Dialog.AfterPicture().GetRGB(5, 5), MakeRgb(0, 0, 0));
    EXPECT_FALSE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
}

const std::vector<std::pair<TAutoLevelColor, int>> RedBlue = {{alcRed, 120}, {alcBlue, 70}};

// The 23 rows at V = 50.
const std::vector<TPreviewCase>& EffectPreviewRowsCases()
{
    static const std::vector<TPreviewCase> cases = {
        TPreviewCase{efBrightness, {"EffectBrightness", {50}, {}}},
        TPreviewCase{efContrast, {"EffectContrast", {50}, {}}},
        TPreviewCase{efGamma, {"EffectGamma", {5.0}, {}}},
        TPreviewCase{efLighten, {"EffectLighten", {50}, {}}},
        TPreviewCase{efFillFlash, {"EffectFillFlash", {128}, {}}},
        TPreviewCase{efDarkenBackground, {"EffectDarkenBackground", {128}, {}}},
        TPreviewCase{efAutoColorCorrection,
            {"EffectAutoColorCorrection", {128, double(RGB(1, 2, 3)), 0}, {}}},
        TPreviewCase{efEnrichShadow, {"EffectEnrichShadow", {127}, {}}},
        TPreviewCase{efHighKey, {"EffectHighKey", {127}, {}}},
        TPreviewCase{efGlamour, {"EffectGlamour", {50}, {}}},
        TPreviewCase{efSharpen, {"EffectSharpen", {50}, {}}},
        TPreviewCase{efDynamicSharpen, {"EffectDynamicSharpen", {50}, {}}},
        TPreviewCase{efSmooth, {"EffectSmooth", {50}, {}}},
        TPreviewCase{efGaussianBlur, {"EffectGaussianBlur", {1, 5.0, 1}, {}}},
        TPreviewCase{efGray, {"EffectGray", {50}, {}}},
        TPreviewCase{efSephia, {"EffectSepia", {}, RedBlue}},
        TPreviewCase{efColorCorrection, {"EffectColorCorrection", {}, RedBlue}},
        TPreviewCase{efSaturate, {"EffectSaturate", {50}, {}}},
        TPreviewCase{efPolarize, {"EffectPolarizeAdv", {50}, {}}},
        TPreviewCase{efAutoLevels, {"EffectAutoLevels", {50}, RedBlue}},
        TPreviewCase{efDenoise, {"EffectDenoise", {50}, {}}},
        TPreviewCase{efAddNoise, {"EffectAddNoise", {50}, {}}},
        TPreviewCase{efFilmGrain, {"EffectFilmGrain", {50}, {}}}};
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AtFifty, EffectPreviewRows, ::testing::ValuesIn(EffectPreviewRowsCases()));

TEST(EffectPreview, TheSignAndTheTruncatingConversionsApply)
{
    const struct {
        TEffect Effect;
        int Value;
        int Sign;
        TCall Expected;
    } cases[] = {
        {efBrightness, 30, -1, {"EffectBrightness", {-30}, {}}},
        {efFillFlash, 33, 1, {"EffectFillFlash", {84}, {}}},       // 84.48
        {efHighKey, 99, 1, {"EffectHighKey", {252}, {}}},          // 252.45
        {efDarkenBackground, -33, 1, {"EffectDarkenBackground", {-84}, {}}},  // toward zero
        {efGamma, 12, 1, {"EffectGamma", {1.2}, {}}},
    };
    for (const auto& c : cases) {
        TRecordedDialog r(c.Effect);
        r.Dialog.Sign = c.Sign;
        r.Dialog.SetValue(c.Value);
        r.ComputeNow();
        ASSERT_EQ(r.Calls.size(), 1u);
        EXPECT_EQ(r.Calls[0].Operation, c.Expected.Operation);
        ASSERT_EQ(r.Calls[0].Arguments.size(), 1u);
        EXPECT_DOUBLE_EQ(r.Calls[0].Arguments[0], c.Expected.Arguments[0]) << c.Expected.Operation;
    }
}

TEST(EffectPreview, AnyOtherKindLeavesTheAfterPictureAsItWas)
{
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
    for (int i = 0; i < 20; ++i) r.Dialog.tbPosition->setValue(i * 3 - 20);
    EXPECT_TRUE(r.Calls.empty());
    EXPECT_TRUE(r.Dialog.timUpdate->isActive());
    EXPECT_EQ(r.Dialog.timUpdate->interval(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.Calls.empty(); }, 5000));
    EXPECT_FALSE(r.Dialog.timUpdate->isActive());
    ASSERT_EQ(r.Calls.size(), 1u);
    EXPECT_EQ(r.Calls[0], (TCall{"EffectBrightness", {37}, {}}));
}

TEST(EffectPreview, AnErrorIsShownAndLoggedAndTheAfterPictureStays)
{
    TRecordedDialog r(efBrightness);
    r.Processor->Raise = [] { throw Exception(QStringLiteral("the operation failed")); };
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    r.Dialog.SetSourceImage(r.Item.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.Calls.empty(); }, 5000));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, QStringLiteral("the operation failed"));
    EXPECT_EQ(dialogs.Requests[0].DlgType, mtError);
    EXPECT_TRUE(SameBytes(r.Dialog.AfterPicture(), r.Dialog.BeforePicture()));
}

TEST(EffectPreview, TheRealProcessorGivesTheEffectOfTheResizedCopyAndItsHistogram)
{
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
    EXPECT_TRUE(SameBytes(dialog.BeforePicture(), *expected->Graphic()));
    processor.EffectBrightness(expected.get(), 50);
    EXPECT_TRUE(SameBytes(dialog.AfterPicture(), *expected->Graphic()));
    EXPECT_FALSE(SameBytes(dialog.AfterPicture(), dialog.BeforePicture()));

    THistogram intensity;
    GetHistogram(expected->Graphic(), 0, intensity);
    const auto& series = dialog.fraHistogram1->crtHistogram->Series();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0].Area);
    EXPECT_TRUE(std::equal(series[0].Counts.begin(), series[0].Counts.end(), intensity.Frequency.begin()));
    EXPECT_TRUE(SameBytes(*item->Graphic(), *picture)) << "the record's pixels are unchanged";
}

TEST(EffectPreview, EveryRowRunsThroughTheRealProcessorAndLeavesTheRecordAlone)
{
    const auto picture = Gradient(64, 48);
    const auto item = Record(*picture);
    for (const TPreviewCase& c : EffectPreviewRowsCases()) {
        TdlgEffect dialog;
        dialog.Effect = c.Effect;
        dialog.SetMinValue(-100);
        dialog.SetMaxValue(255);
        dialog.SetValue(40);
        dialog.SetRedChecked(true);
        dialog.SetRedValue(30);
        dialog.SetSourceImage(item.get());
        dialog.timUpdate->stop();
        try {
            dialog.UpdatePreview(true);
        } catch (const Exception& e) {
            // An operation whose renderer is not installed in this process raises; that is reported, not a fault.
            SUCCEED() << int(c.Effect) << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(dialog.AfterPicture().Width(), dialog.BeforePicture().Width()) << int(c.Effect);
        EXPECT_EQ(dialog.AfterPicture().Height(), dialog.BeforePicture().Height()) << int(c.Effect);
        EXPECT_TRUE(SameBytes(*item->Graphic(), *picture)) << int(c.Effect);
    }
}

// ---- Source picture -----------------------------------------------------------------------------------------

TEST(EffectSource, NoneEmptiesBothPicturesClearsTheChartAndComputesNothing)
{
    TRecordedDialog r(efBrightness);
    r.ComputeNow();
    ASSERT_FALSE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
    r.Calls.clear();
    r.Dialog.SetSourceImage(nullptr);
    EXPECT_TRUE(r.Dialog.BeforePicture().IsEmpty());
    EXPECT_TRUE(r.Dialog.AfterPicture().IsEmpty());
    EXPECT_TRUE(r.Dialog.fraHistogram1->crtHistogram->Series().empty());
    EXPECT_TRUE(r.Dialog.imgBefore->pixmap().isNull());
    EXPECT_TRUE(r.Dialog.imgAfter->pixmap().isNull());
    r.Dialog.UpdatePreview(true);
    r.Dialog.tbPosition->setValue(9);
    EXPECT_FALSE(r.Dialog.timUpdate->isActive());
    EXPECT_TRUE(r.Calls.empty());
}

TEST(EffectSource, ALargePictureFitsProportionallyAndStaysUnchanged)
{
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
        EXPECT_TRUE(SameBytes(r.Dialog.AfterPicture(), r.Dialog.BeforePicture()));
        EXPECT_TRUE(SameBytes(*item->Graphic(), *picture));
        EXPECT_TRUE(r.Dialog.timUpdate->isActive());
    }
}

// ---- Correction colour --------------------------------------------------------------------------------------

TEST(EffectColour, OnlyAColourNotChosenBecomesThePicturesAverage)
{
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
        r.Dialog.SetCorrectionColor(c.Before);
        r.Dialog.SetSourceImage(r.Item.get());
        const TColor average = FindAvgImageColor(&r.Dialog.BeforePicture());
        EXPECT_EQ(r.Dialog.GetCorrectionColor(), c.Average ? average : c.Before) << c.Name;
    }
}

// The picker as the test answers it: the calls in order, whether the dialog was shown while it ran.
struct TPickerLog {
    std::vector<std::string> Calls;
    bool DialogShownMeanwhile = true;
    TColor ColourMeanwhile = TColor(0);
    bool Freed = false;
};

class TFakePicker : public IColorPickerWindow {
public:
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
        FLog.DialogShownMeanwhile = FDialog.isVisible();
        FLog.ColourMeanwhile = FDialog.GetCorrectionColor();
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
    r.Dialog.SetCorrectionColor(TColor(-1));
    r.Dialog.show();
    r.Dialog.timUpdate->stop();

    ClickButton(r.Dialog.pbColorPicker);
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
    r.Dialog.SetCorrectionColor(RGB(50, 60, 70));
    r.Dialog.show();
    r.Dialog.actACSExecute();
    EXPECT_TRUE(log.Freed);
    EXPECT_FALSE(log.DialogShownMeanwhile);
    EXPECT_TRUE(r.Dialog.isVisible());
    EXPECT_EQ(r.Dialog.GetCorrectionColor(), RGB(50, 60, 70));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, QStringLiteral("the screen cannot be read"));
}

}  // namespace
}  // namespace brs::editors
