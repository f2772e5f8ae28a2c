// The pickers of a frame layer's fills: the gradient dialog's set and get round trips (colours, the
// directions the list offers and one it does not, positions within and beyond the spin's range) and its
// lists; the effect selector's list of the catalogue's image effects, the caller's effect selected with its
// values, and "Effect Settings" asking the selected entry on a temporary record through the installed editors.
#include "ModalAnswer.h"
#include "editors/frames/dialogEffectSelector.h"
#include "editors/frames/dialogGradient.h"
#include "testing/TestPrinters.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

namespace brs::editors {
namespace {

// ---- Gradient ----------------------------------------------------------------------------------------------

struct TGradientCase {
    const char* Name;
    int Direction;  // set; a TGradientDirection ordinal
    TColor From;
    TColor To;
    int Position;        // set
    int ShownDirection;  // the list's entry; -1 none
    int ShownPosition;
};

void PrintTo(const TGradientCase& c, std::ostream* os) { *os << c.Name; }

class GradientRoundTrip : public ::testing::TestWithParam<TGradientCase> {};

TEST_P(GradientRoundTrip, ShowsAndGivesBackWhatWasSet)
{
    const TGradientCase& c = GetParam();
    TdlgGradient dialog;
    dialog.SetDirection(TGradientDirection(c.Direction));
    dialog.SetFromColor(c.From);
    dialog.SetToColor(c.To);
    dialog.SetGradientPosition(c.Position);
    const TfraGradient* f = dialog.fraGradient1;
    EXPECT_EQ(f->cmbDirection->currentIndex(), c.ShownDirection);
    EXPECT_EQ(f->seGradientPosition->value(), c.ShownPosition);
    EXPECT_EQ(int(dialog.GetDirection()), c.Direction);
    EXPECT_EQ(dialog.GetFromColor(), c.From);
    EXPECT_EQ(dialog.GetToColor(), c.To);
    EXPECT_EQ(dialog.GetGradientPosition(), c.ShownPosition);
    // The colours show as their own entries; one the lists do not hold as the custom entry.
    for (const TColorList* list : {f->cmbFromColor, f->cmbToColor}) {
        const int own = list->IndexOfColor(list->Selected());
        EXPECT_EQ(list->currentIndex(), own >= 0 ? own : TColorList::CustomIndex);
    }
}

constexpr TColor Custom = TColor(0x123456);

INSTANTIATE_TEST_SUITE_P(
    Gradient, GradientRoundTrip,
    ::testing::Values(TGradientCase{"Horizontal", gdHorizontal, clRed, clNavy, 10, 0, 10},
                      TGradientCase{"Vertical", gdVertical, clSmartColor, clWhite, 50, 1, 50},
                      TGradientCase{"Auto", gdAuto, Custom, clSmartColor, 90, 2, 90},
                      TGradientCase{"CircularKeptWithoutAnEntry", gdCircular, clSkyBlue, Custom, 50, -1, 50},
                      TGradientCase{"PositionBelowTheRange", gdAuto, clBlack, clWhite, 5, 2, 10},
                      TGradientCase{"PositionAboveTheRange", gdAuto, clBlack, clWhite, 200, 2, 90}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Gradient, ListsOfferSmartColorOnceAndThreeDirections)
{
    TdlgGradient dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Gradient..."));
    const TfraGradient* f = dialog.fraGradient1;
    for (TColorList* list : {f->cmbFromColor, f->cmbToColor}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_EQ(list->itemText(TColorList::CustomIndex), QStringLiteral("Custom..."));
        EXPECT_EQ(list->itemText(1), QStringLiteral("Smart Color Selection"));
        EXPECT_EQ(list->IndexOfColor(clSmartColor), 1);
        EXPECT_EQ(list->findText(QStringLiteral("Smart Color Selection")), 1);
        // Asked for again, it stays one entry and the selection stays on its colour.
        const int count = list->count();
        list->IncludeSmartColor();
        EXPECT_EQ(list->count(), count);
        EXPECT_EQ(list->Selected(), clGreen);  // at design
        EXPECT_EQ(list->currentText(), QStringLiteral("Green"));
    }
    QStringList directions;
    for (int i = 0; i < f->cmbDirection->count(); ++i) directions << f->cmbDirection->itemText(i);
    EXPECT_EQ(directions, (QStringList{"Horizontal", "Vertical", "Auto"}));
    EXPECT_EQ(dialog.GetDirection(), gdHorizontal);
    EXPECT_EQ(f->seGradientPosition->minimum(), 10);
    EXPECT_EQ(f->seGradientPosition->maximum(), 90);
    EXPECT_EQ(dialog.GetGradientPosition(), 50);
}

// A list made before the smart colour is asked for keeps the colour it had selected.
TEST(Gradient, SmartColorInsertedKeepsTheSelection)
{
    TColorList list;
    list.SetSelected(clYellow);
    list.IncludeSmartColor();
    EXPECT_EQ(list.Selected(), clYellow);
    EXPECT_EQ(list.currentText(), QStringLiteral("Yellow"));
    list.SetSelected(clSmartColor);
    EXPECT_EQ(list.currentIndex(), TColorList::SmartColorIndex);
}

// A circular gradient stays circular until the user picks a direction.
TEST(Gradient, APickReplacesACircularDirection)
{
    TdlgGradient dialog;
    dialog.SetDirection(gdCircular);
    dialog.show();
    QComboBox* list = dialog.fraGradient1->cmbDirection;
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentText(), QStringLiteral("Auto"));
    EXPECT_EQ(dialog.GetDirection(), gdAuto);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(dialog.GetDirection(), gdHorizontal);
}

// ---- Effect selector ---------------------------------------------------------------------------------------

// The effect editors as a recording fake: the value editor notes the record it got (its handle and picture
// size) and the value it starts from, then answers OK with Typed, or raises.
class TRecordingEditors : public IEffectEditors {
public:
    struct TCall {
        TObjectHandle Record;
        QSize Picture;
        int Value = 0;
    };
    std::vector<TCall> Calls;
    bool Raise = false;
    int Typed = 55;

    TEditorAnswer EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace& Place) override
    {
        TCall call;
        call.Value = Edit.Value;
        if (Place.Record) {
            call.Record = HandleOf(Place.Record);
            call.Picture = QSize(Place.Record->Graphic()->Width(), Place.Record->Graphic()->Height());
        }
        Calls.push_back(call);
        if (Raise) throw Exception(QStringLiteral("the editor failed"));
        Edit.Value = Typed;
        return eaOK;
    }
};

class EffectSelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FConfig); }

    static TOwnedPtr<TEffectObject> NewStep(TEffect Kind, double Value)
    {
        TOwnedPtr<TEffectObject> e(NewObject<TEffectObject>(nullptr));
        e->SetEffect(Kind);
        e->EffectValue = Value;
        return e;
    }

    QTemporaryDir Scratch;
    TDataModelSetup DataModel;

private:
    QByteArray FConfig;
};

TEST_F(EffectSelector, ListsTheCatalogueImageEffectsInItsOrder)
{
    ASSERT_NE(AllEffects(), nullptr);
    QStringList expected;
    for (int i = 0; i < AllEffects()->Count(); ++i) {
        const TEffect kind = AllEffects()->Items(i)->Effect();
        if (IsImageEffect(kind)) expected << EffectNames[int(kind)];
    }
    ASSERT_GT(expected.size(), 10);

    TdlgEffectSelector dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Effect Selector..."));
    dialog.FillEffects();
    QComboBox* list = dialog.fraEffectSelector1->cmbEffects;
    QStringList listed;
    for (int i = 0; i < list->count(); ++i) listed << list->itemText(i);
    EXPECT_EQ(listed, expected);
    for (const char* never : {"Crop", "Red Eye Reduction", "Dynamic Range", "Reload Image", "Rename File"})
        EXPECT_EQ(list->findText(QLatin1String(never)), -1) << never;
    // Each entry carries the effect of its name, a copy of its own.
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        const TEffectObject* entry = dialog.SelectedEffect();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->EffectName(), listed[i]);
        EXPECT_NE(entry, AllEffects()->FindEffect(entry->Effect()));
    }
}

TEST_F(EffectSelector, SettingsOnlyWithAnEntrySelected)
{
    TdlgEffectSelector dialog;
    TfraEffectSelector* f = dialog.fraEffectSelector1;
    dialog.FillEffects();
    EXPECT_EQ(dialog.SelectedEffect(), nullptr);
    EXPECT_FALSE(f->actEffectSettings->isEnabled());
    EXPECT_FALSE(f->pbSettings->isEnabled());
    EXPECT_EQ(f->actEffectSettings->text(), QStringLiteral("Effect Settings"));
    EXPECT_EQ(f->pbSettings->toolTip(), QStringLiteral("set the parameters for the selected effect..."));
    f->cmbEffects->setCurrentIndex(0);
    EXPECT_TRUE(f->actEffectSettings->isEnabled());
    f->cmbEffects->setCurrentIndex(-1);
    EXPECT_FALSE(f->actEffectSettings->isEnabled());
}

// The caller's effect is selected holding its values, and OK without settings gives them back; the
// catalogue keeps its own. A kind the list does not hold selects nothing.
TEST_F(EffectSelector, SelectsTheCallersEffectWithItsValues)
{
    const double catalogue = AllEffects()->FindEffect(efBrightness)->EffectValue;
    const auto layer = NewStep(efBrightness, 40);
    TdlgEffectSelector dialog;
    dialog.FillEffects();
    dialog.SelectEffect(layer.get());
    ASSERT_NE(dialog.SelectedEffect(), nullptr);
    EXPECT_EQ(dialog.fraEffectSelector1->cmbEffects->currentText(), EffectNames[efBrightness]);
    WhenModal([](QWidget* W) { Close(W, true); });
    ASSERT_EQ(dialog.exec(), mrOk);
    ASSERT_NE(dialog.SelectedEffect(), nullptr);
    EXPECT_EQ(dialog.SelectedEffect()->Effect(), efBrightness);
    EXPECT_EQ(dialog.SelectedEffect()->EffectValue, 40);
    EXPECT_EQ(AllEffects()->FindEffect(efBrightness)->EffectValue, catalogue);

    for (TEffect absent : {efCrop, efLoad, efDynamicRange}) {
        SCOPED_TRACE(EffectIdentifier(absent).toStdString());
        const auto other = NewStep(absent, 7);
        dialog.SelectEffect(other.get());
        EXPECT_EQ(dialog.SelectedEffect(), nullptr);
        EXPECT_EQ(dialog.fraEffectSelector1->cmbEffects->currentIndex(), -1);
        EXPECT_FALSE(dialog.fraEffectSelector1->actEffectSettings->isEnabled());
    }
    dialog.SelectEffect(nullptr);
    EXPECT_EQ(dialog.SelectedEffect(), nullptr);
}

// "Effect Settings" asks the selected entry on a temporary record holding the preview bitmap, freed after
// the ask: an entry the caller's effect was put into starts from its values, one the user picked as a new
// effect from the kind's start value.
TEST_F(EffectSelector, SettingsAskTheEntryOnATemporaryRecord)
{
    const TEffectValueKind* kind = FindEffectValueKind(efBrightness);
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(kind->Default, 40);
    TDibGraphic preview;
    preview.NewImage(64, 48, ifTrueColor, nullptr, 96, 96);

    const struct {
        const char* Name;
        bool Preset;       // the layer's effect given through SelectEffect; else picked in the list
        bool WithPreview;
        int Asked;         // the value the editor starts from
    } cases[] = {
        {"preset", true, true, 40},
        {"picked", false, true, kind->Default},
        {"without preview", true, false, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingEditors editors;
        TEffectEditorsScope scope(&editors);
        TdlgEffectSelector dialog;
        if (c.WithPreview) dialog.SetPreviewBitmap(&preview);
        dialog.FillEffects();
        const auto layer = NewStep(efBrightness, 40);
        dialog.fraEffectSelector1->Effects()->FindEffect(efBrightness)->EffectValue = 40;
        if (c.Preset)
            dialog.SelectEffect(layer.get());
        else
            dialog.fraEffectSelector1->cmbEffects->setCurrentText(EffectNames[efBrightness]);
        dialog.fraEffectSelector1->actEffectSettings->trigger();
        ASSERT_EQ(editors.Calls.size(), 1u);
        const TRecordingEditors::TCall& call = editors.Calls[0];
        EXPECT_EQ(call.Value, c.Asked);
        ASSERT_FALSE(call.Record.IsNull());
        EXPECT_EQ(ResolveHandle(call.Record), nullptr) << "the temporary record is still there";
        if (c.WithPreview) EXPECT_EQ(call.Picture, QSize(64, 48));
        EXPECT_EQ(dialog.SelectedEffect()->EffectValue, 55);
        EXPECT_EQ(layer->EffectValue, 40);  // the caller's effect changes only when it reads the entry back
    }
}

TEST_F(EffectSelector, AnAskThatRaisesIsShownAndItsRecordFreed)
{
    TRecordingEditors editors;
    editors.Raise = true;
    TEffectEditorsScope scope(&editors);
    TScriptedMessageDialogs messages;
    TMessageDialogsScope messageScope(&messages);
    TdlgEffectSelector dialog;
    dialog.FillEffects();
    const auto layer = NewStep(efBrightness, 40);
    dialog.SelectEffect(layer.get());
    dialog.fraEffectSelector1->actEffectSettings->trigger();
    ASSERT_EQ(editors.Calls.size(), 1u);
    EXPECT_EQ(ResolveHandle(editors.Calls[0].Record), nullptr);
    ASSERT_EQ(messages.Requests.size(), 1u);
    EXPECT_TRUE(messages.Requests[0].Message.contains(QStringLiteral("the editor failed")));
    EXPECT_EQ(dialog.SelectedEffect()->EffectValue, 40);
}

}  // namespace
}  // namespace brs::editors
