// The resize frame and dialog, typed with QTest: sizes in their display units, the resolution in its unit,
// the proportional layout, refused texts, OK and Cancel.
#include "editors/ReszForm.h"
#include "testing/TestPrinters.h"
#include "ClickButton.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/settings/omPublic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Both texts are compared in full, so a changed wording in the frame has to be changed here too.
const QString WidthMessage = QStringLiteral("The width is an invalid number.");
const QString HeightMessage = QStringLiteral("The height is an invalid number.");

// Replaces the text of an edit by typing, key by key.
void Type(QLineEdit* Edit, const QString& Keys)
{
    // The frame sees each intermediate text: "800" arrives as 8, 80 and 800. A case therefore has
    // to allow for what the earlier keys store or which messages they bring up.
    Edit->selectAll();
    QTest::keyClicks(Edit, Keys);
}

void TypeResolution(TfraResize& Frame, const QString& Keys)
{
    Frame.seResolution->selectAll();
    QTest::keyClicks(Frame.seResolution, Keys);
}

// A shown dialog whose frame edits the given settings; the messages go to a scripted dialog service.
struct TResizeSession {
    // The base is a free 640 x 480 at 96 per inch. Setup changes only what its case needs, before
    // the values go into the form.
    explicit TResizeSession(const std::function<void(TResizeSettings&)>& Setup)
    {
        TResizeSettings settings;
        settings.Width = 640;
        settings.Height = 480;
        settings.Proportional = false;
        settings.Resolution = 96;
        Setup(settings);
        // The settings are assigned before show(), so the controls come up with the values of the
        // case.
        Form.GetResizeSettings()->Assign(&settings);
        Form.show();
    }
    TfraResize& Frame() { return *Form.fraResize; }
    TResizeSettings& Settings() { return *Form.GetResizeSettings(); }
    // Collects the texts in the order they were shown; an empty list means that nothing was
    // refused.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TMessageDialogRequest& r : Dialogs.Requests) texts << r.Message;
        return texts;
    }

    // The order of these three members matters. Scope needs Dialogs to exist, and Form, declared
    // last, is destroyed first, while the scripted service is still in place to take its messages.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
    TResizeForm Form;
};

// One row of the table: Setup prepares the settings, Act works the frame, and the rest is the
// expected state. Width and Height are stored pixels, whereas WidthText is what the field shows in
// its display unit.
struct TResizeCase {
    const char* Name;
    std::function<void(TResizeSettings&)> Setup;
    std::function<void(TfraResize&)> Act;
    int Width;
    int Height;
    double Resolution;
    QString WidthText;
    QString ResolutionText;
    QString WidthCaption;
    bool HeightShown;
    QString Message;  // every message shown while typing ("" for none)
};

// GoogleTest finds this by its name and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const TResizeCase& c, std::ostream* os) { *os << c.Name; }

class ResizeTyping : public ::testing::TestWithParam<TResizeCase> {};

TEST_P(ResizeTyping, StoresAndShows)
{
    const TResizeCase& c = GetParam();
    TResizeSession session(c.Setup);
    c.Act(session.Frame());
    const TResizeSettings& s = session.Settings();
    EXPECT_EQ(s.Width, c.Width);
    EXPECT_EQ(s.Height, c.Height);
    EXPECT_DOUBLE_EQ(s.Resolution, c.Resolution);
    // The field keeps the text as typed even when it was refused, so this can differ from the
    // stored width.
    EXPECT_EQ(session.Frame().dfWidth->text(), c.WidthText);
    EXPECT_EQ(session.Frame().seResolution->text(), c.ResolutionText);
    EXPECT_EQ(session.Frame().lblWidth->text(), c.WidthCaption);
    EXPECT_EQ(session.Frame().dfHeight->isVisible(), c.HeightShown);
    EXPECT_EQ(session.Frame().lblHeight->isVisible(), c.HeightShown);
    EXPECT_EQ(session.Frame().cbMaintainRatio->isVisible(), c.HeightShown);
    const QStringList messages = session.Messages();
    if (c.Message.isEmpty()) {
        EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    } else {
        ASSERT_FALSE(messages.isEmpty());
        // One typed text can be refused at more than one key, so the number of messages is left
        // open, but each must be the expected one.
        for (const QString& m : messages) EXPECT_EQ(m, c.Message);
        // After a refusal the focus is back on the width. The form's own focus widget is asked,
        // which does not depend on the window being active.
        EXPECT_EQ(session.Form.focusWidget(), session.Frame().dfWidth);
    }
}

// Leaves the session's base unchanged, where Proportional is off.
const auto Free = [](TResizeSettings&) {};
// The returned function keeps only the pointer, so Keys must outlive it; the string literals in
// the table do.
auto Typed(const char* Keys)
{
    return [Keys](TfraResize& f) { Type(f.dfWidth, QString::fromLatin1(Keys)); };
}
// Types the width in the given unit and resolution, then switches the width unit to pixels.
auto TypedThenPixels(const char* Keys)
{
    return [Keys](TfraResize& f) {
        Type(f.dfWidth, QString::fromLatin1(Keys));
        // The combo box index is the enum value, so the entries must stay in the order of
        // TSizeUnit.
        f.cmbWidthUnit->setCurrentIndex(suPixel);
    };
}
// Sets the unit of the width only; the height keeps its own display unit.
auto Units(TSizeUnit Unit, double Resolution)
{
    return [Unit, Resolution](TResizeSettings& s) {
        s.WidthDisplayUnit = Unit;
        s.Resolution = Resolution;
    };
}

// Stored sizes are pixels: 10 cm at 254 per inch are 10 / 2.54 * 254 = 1000, and 10 inches at 96
// are 960. In proportional mode the typed 800 goes into both sides. Sizes drop trailing zeros, so
// 640 pixels at 320 per inch show as "2", while a resolution written by the frame has three
// decimals, "96.000", and a typed one stays as typed. Refused texts leave the last accepted size
// in the settings.
const TResizeCase ResizeCases[] = {
    {"ProportionalTypesTheLongestSide", [](TResizeSettings& s) { s.Proportional = true; }, Typed("800"), 800, 800,
     96, "800", "96.000", "Longest &side", false, ""},
    {"FreeTypesTheWidthOnly", Free, Typed("800"), 800, 480, 96, "800", "96.000", "Image &Width", true, ""},
    {"CentimetresAt254", Units(suCm, 254), Typed("10"), 1000, 480, 254, "10", "254.000", "Image &Width", true, ""},
    {"CentimetresAt254BackToPixels", Units(suCm, 254), TypedThenPixels("10"), 1000, 480, 254, "1000", "254.000",
     "Image &Width", true, ""},
    {"InchesAt96BackToPixels", Units(suInch, 96), TypedThenPixels("10"), 960, 480, 96, "960", "96.000",
     "Image &Width", true, ""},
    {"InchesAt300BackToPixels", Units(suInch, 300), TypedThenPixels("10"), 3000, 480, 300, "3000", "300.000",
     "Image &Width", true, ""},
    // 1.999 inches at 96 per inch are 191.904 pixels: truncated.
    {"TypedWidthTruncated", Units(suInch, 96), Typed("1.999"), 191, 480, 96, "1.999", "96.000", "Image &Width", true,
     ""},
    // Ten digits of pixels no longer fit the integer size: refused with the message, not kept silently as
    // the last size that fitted; OK is refused while it shows.
    {"SizeBeyondTheIntegerRangeRefused", Free, Typed("99999999999"), 999999999, 480, 96, "99999999999", "96.000",
     "Image &Width", true, WidthMessage},
    // Sizes that name no whole pixel: half a pixel, a thousandth of an inch at 96 per inch (0.096 pixels).
    {"HalfAPixelRefused", Free, Typed("0.5"), 640, 480, 96, "0.5", "96.000", "Image &Width", true, WidthMessage},
    {"AThousandthOfAnInchRefused", Units(suInch, 96), Typed("0.001"), 640, 480, 96, "0.001", "96.000",
     "Image &Width", true, WidthMessage},
    // 640 pixels at 300 per inch are 2.1333... inches, shown at three decimals.
    {"InchesShownAtThreeDecimals", Units(suInch, 300), [](TfraResize&) {}, 640, 480, 300, "2.133", "300.000",
     "Image &Width", true, ""},
    {"ResolutionPerCentimetreShown", [](TResizeSettings& s) { s.Resolution = 254; },
     [](TfraResize& f) { f.cmbResolutionUnit->setCurrentIndex(1); }, 640, 480, 254, "640", "100.000",
     "Image &Width", true, ""},
    {"ResolutionPerCentimetreTyped", [](TResizeSettings& s) { s.Resolution = 300; },
     [](TfraResize& f) {
         // Index 1 is per centimetre and is chosen before typing, so that 100 is read in that
         // unit: 100 * 2.54 = 254 per inch is stored. Typed first, it would have meant 100 per
         // inch.
         f.cmbResolutionUnit->setCurrentIndex(1);
         TypeResolution(f, "100");
     },
     640, 480, 254, "640", "100", "Image &Width", true, ""},
    // Inches shown follow a new resolution; the pixels stay.
    {"ResolutionTypedRewritesInches", Units(suInch, 96), [](TfraResize& f) { TypeResolution(f, "320"); }, 640, 480,
     320, "2", "320", "Image &Width", true, ""},
    {"LettersRefused", Free, Typed("abc"), 640, 480, 96, "abc", "96.000", "Image &Width", true, WidthMessage},
    {"LoneMinusRefused", Free, Typed("-"), 640, 480, 96, "-", "96.000", "Image &Width", true, WidthMessage},
    {"ZeroRefused", Free, Typed("0"), 640, 480, 96, "0", "96.000", "Image &Width", true, WidthMessage},
    {"BelowAThousandthRefused", Free, Typed("0.0009"), 640, 480, 96, "0.0009", "96.000", "Image &Width", true,
     WidthMessage},
    {"ProportionalRefusesTheWidthAlone", [](TResizeSettings& s) { s.Proportional = true; }, Typed("-"), 640, 480, 96,
     "-", "96.000", "Longest &side", false, WidthMessage},
};

// The case name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Frame, ResizeTyping, ::testing::ValuesIn(ResizeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ResizeFrame, DecimalSeparatorOfTheFormatSettings)
{
    GetSettingsFileName();  // the store's start sets the format settings from the locale: it comes first
    // The format settings are global to the program; this copy is put back at the end for the
    // tests that follow.
    const TFormatSettings before = GetFormatSettings();
    TFormatSettings comma = before;
    comma.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(comma);
    {
        // The session sits in its own block, so the form is gone before the separator changes
        // back. 640 pixels at 300 per inch show as "2,133".
        TResizeSession session(Units(suInch, 300));
        EXPECT_EQ(session.Frame().dfWidth->text(), "2,133");
        Type(session.Frame().dfWidth, "2,5");
        // 2.5 inches * 300 = 750 pixels.
        EXPECT_EQ(session.Settings().Width, 750);
        EXPECT_TRUE(session.Messages().isEmpty());
        Type(session.Frame().dfWidth, ".5");  // the point is no separator here
        // The refused text leaves the 750 of the previous edit in place.
        EXPECT_EQ(session.Settings().Width, 750);
        // value(0) gives an empty string when no message came, so the comparison fails instead of
        // reading past the end of the list.
        EXPECT_EQ(session.Messages().value(0), WidthMessage);
    }
    SetFormatSettings(before);
}

TEST(ResizeFrame, UncheckingInterpolatedHidesTheMethodAndKeepsTheFilter)
{
    // Starts with a chosen filter, so that a filter lost while its panel is hidden would show up.
    TResizeSession session([](TResizeSettings& s) {
        s.Interpolated = true;
        s.Filter = ifBell;
    });
    TfraResize& f = session.Frame();
    EXPECT_TRUE(f.pnlFilter->isVisible());
    EXPECT_EQ(f.cmbFilter->currentText(), "Bell");
    ClickButton(f.cbInterpolated);
    EXPECT_FALSE(session.Settings().Interpolated);
    EXPECT_FALSE(f.pnlFilter->isVisible());
    EXPECT_FALSE(f.pnlFilter->isEnabled());
    // Hiding the panel must not reset the choice; the second click brings it back for editing.
    EXPECT_EQ(session.Settings().Filter, ifBell);
    ClickButton(f.cbInterpolated);
    EXPECT_TRUE(f.pnlFilter->isVisible());
    // The index is again the enum value, so the list must follow the order of the filter enum.
    f.cmbFilter->setCurrentIndex(ifMitchell);
    EXPECT_EQ(session.Settings().Filter, ifMitchell);
}

TEST(ResizeFrame, ProportionalClickSwitchesTheLayout)
{
    TResizeSession session(Free);
    TfraResize& f = session.Frame();
    // The width field serves both layouts: it is captioned as the longest side while the height is
    // hidden, and the second click restores both.
    ClickButton(f.cbProportional);
    EXPECT_TRUE(session.Settings().Proportional);
    EXPECT_EQ(f.lblWidth->text(), "Longest &side");
    EXPECT_FALSE(f.dfHeight->isVisible());
    ClickButton(f.cbProportional);
    EXPECT_FALSE(session.Settings().Proportional);
    EXPECT_EQ(f.lblWidth->text(), "Image &Width");
    EXPECT_TRUE(f.dfHeight->isVisible());
}

TEST(ResizeFrame, ShowingTheSettingsWritesNothing)
{
    // Each setup holds values the controls may be unable to show exactly. If filling a control
    // wrote its rounded or limited value back, merely opening the dialog would change the
    // settings.
    const std::function<void(TResizeSettings&)> setups[] = {
        Free,
        Units(suCm, 254),
        // A resolution outside the spin edit's range and display units of every kind.
        [](TResizeSettings& s) {
            s.Resolution = 0.5;
            s.ResolutionDisplayUnit = suCm;
            s.HeightDisplayUnit = suInch;
        },
        // A damaged resolution of 0: inches of no size.
        [](TResizeSettings& s) {
            s.Resolution = 0;
            s.WidthDisplayUnit = suInch;
            s.HeightDisplayUnit = suCm;
        },
        [](TResizeSettings& s) {
            // A height of 0 in proportional mode has to stay 0 while the settings are shown; it is
            // OK that puts the longest side there, as ProportionalOkTakesTheLongestSideForBoth
            // checks.
            s.Resolution = 40000;
            s.Proportional = true;
            s.Height = 0;
            s.Interpolated = true;
            s.Filter = ifHermite;
            s.MaintainRatio = true;
            s.EnlargeSmallImages = false;
        },
    };
    for (const auto& setup : setups) {
        TResizeSettings settings;
        setup(settings);
        TResizeForm form;
        form.GetResizeSettings()->Assign(&settings);
        // The snapshot is taken from the form after the assignment, so it leaves out anything
        // Assign itself might do.
        const QString before = form.GetResizeSettings()->AsString();
        // The controls are filled by this direct call, and the form is then shown as well; neither
        // may write.
        form.fraResize->ShowSettings();
        form.show();
        EXPECT_EQ(form.GetResizeSettings()->AsString(), before);
    }
}

// The caller's pattern: assign into the dialog, show it, assign back on OK only.
struct TResizeCall {
    TResizeSettings Caller;
    bool Accepted = false;
    QStringList Messages;
    bool FocusedHeight = false;
    // Messages and FocusedHeight are collected here because the form and the dialog service end
    // with this method. Both are declared before the form, so they outlast it.
    void Run(const std::function<void(TResizeForm&)>& Act, bool PressOk)
    {
        TScriptedMessageDialogs dialogs;
        TMessageDialogsScope scope(&dialogs);
        TResizeForm form;
        form.GetResizeSettings()->Assign(&Caller);
        form.show();
        Act(form);
        QTest::mouseClick(PressOk ? form.OKBtn : form.CancelBtn, Qt::LeftButton);
        // The form is shown without a modal loop, so the result can be read right after the click.
        // A refused OK leaves it different from mrOk, and the caller's settings are then not
        // touched.
        Accepted = form.result() == mrOk;
        if (Accepted) Caller.Assign(form.GetResizeSettings());
        for (const TMessageDialogRequest& r : dialogs.Requests) Messages << r.Message;
        FocusedHeight = form.focusWidget() == form.fraResize->dfHeight;
    }
};

TEST(ResizeDialog, OkCopiesBackAndCancelLeavesTheCaller)
{
    TResizeCall ok;
    ok.Caller.Proportional = false;
    ok.Run([](TResizeForm& f) { Type(f.fraResize->dfHeight, "321"); }, true);
    EXPECT_TRUE(ok.Accepted);
    EXPECT_EQ(ok.Caller.Height, 321);
    // Only the height was typed; the width keeps its default of 640.
    EXPECT_EQ(ok.Caller.Width, 640);

    TResizeCall cancel;
    cancel.Caller.Proportional = false;
    const QString before = cancel.Caller.AsString();
    // Both edits go into the form's own copy of the settings, which Cancel throws away.
    cancel.Run([](TResizeForm& f) {
        Type(f.fraResize->dfWidth, "123");
        ClickButton(f.fraResize->cbInterpolated);
    }, false);
    EXPECT_FALSE(cancel.Accepted);
    EXPECT_EQ(cancel.Caller.AsString(), before);
}

TEST(ResizeDialog, OkWithAnEmptyHeightInFreeModeIsRefused)
{
    TResizeCall call;
    call.Caller.Proportional = false;
    const QString before = call.Caller.AsString();
    call.Run([](TResizeForm& f) { f.fraResize->dfHeight->clear(); }, true);
    EXPECT_FALSE(call.Accepted);
    // Exactly one message is expected for clearing the field and pressing OK together.
    EXPECT_EQ(call.Messages, QStringList{HeightMessage});
    EXPECT_TRUE(call.FocusedHeight);
    EXPECT_EQ(call.Caller.AsString(), before);
}

// A height shown that is no whole pixel count the settings can hold never reaches the caller: OK is refused.
TEST(ResizeDialog, OkWithASizeThatNamesNoPixelCountIsRefused)
{
    // The first text is too small for a whole pixel, the second too large for the integer size.
    for (const char* keys : {"0.5", "99999999999"}) {
        TResizeCall call;
        call.Caller.Proportional = false;
        const QString before = call.Caller.AsString();
        call.Run([keys](TResizeForm& f) { Type(f.fraResize->dfHeight, QString::fromLatin1(keys)); }, true);
        EXPECT_FALSE(call.Accepted) << keys;
        ASSERT_FALSE(call.Messages.isEmpty()) << keys;
        // Typing can bring up messages of its own, so only the last one is compared, after OK has
        // been pressed.
        EXPECT_EQ(call.Messages.last(), HeightMessage) << keys;
        EXPECT_TRUE(call.FocusedHeight) << keys;
        EXPECT_EQ(call.Caller.AsString(), before) << keys;
    }
}

TEST(ResizeDialog, ProportionalOkTakesTheLongestSideForBoth)
{
    // Nothing is typed, so the 800 in the height comes from OK itself, whether the stored height
    // was missing or merely different.
    for (int storedHeight : {0, 600}) {
        TResizeCall call;
        call.Caller.Proportional = true;
        call.Caller.Width = 800;
        call.Caller.Height = storedHeight;
        call.Run([](TResizeForm&) {}, true);
        EXPECT_TRUE(call.Accepted) << storedHeight;
        EXPECT_TRUE(call.Messages.isEmpty()) << qPrintable(call.Messages.join('|'));
        EXPECT_EQ(call.Caller.Width, 800);
        EXPECT_EQ(call.Caller.Height, 800) << storedHeight;
    }
}

// Inches of a resolution of 0 have no size: the fields stay empty and OK asks for a width.
TEST(ResizeDialog, DamagedResolutionShowsNoSizeAndRefusesOk)
{
    TResizeCall call;
    call.Caller.Resolution = 0;
    call.Caller.WidthDisplayUnit = suInch;
    // The check runs after the form is shown and before OK is pressed.
    call.Run([](TResizeForm& f) { EXPECT_TRUE(f.fraResize->dfWidth->text().isEmpty()); }, true);
    EXPECT_FALSE(call.Accepted);
    // Only the width is complained about, once, even though OK finds the field empty without any
    // typing.
    EXPECT_EQ(call.Messages, QStringList{WidthMessage});
}

}  // namespace
}  // namespace brs::editors
