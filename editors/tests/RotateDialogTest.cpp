// The rotate dialog: SetAngle and GetAngle, the custom spin edit, and the six remembered choices in the
// section "Rotate", written whenever the dialog goes.
#include "editors/dialogRotate.h"
#include "testing/TestPrinters.h"
#include "ClickButton.h"

#include "foundation/settings/omPublic.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// The value names the dialog keeps in its section. A name missing here would survive the clearing
// in SetUp and could change what a later test opens with.
const char* const Names[] = {"Direction", "90", "180", "270", "Custom", "CustomValue"};

class RotateDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dialogs in earlier tests leave their choices in the settings when they go, so each test
        // starts by removing them and opens on the defaults.
        for (const char* name : Names) DeleteFromRegistry(QStringLiteral("Rotate"), QLatin1String(name));
    }
    // Cuts the section out of the settings file as raw bytes, so that a test can compare the
    // stored types as well as the values. An unreadable file or an absent section gives an empty
    // array, on which the callers' line checks fail.
    static QByteArray RotateSection()
    {
        QFile file(GetSettingsFileName());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        const qsizetype start = bytes.indexOf("[Rotate]\n");
        if (start < 0) return {};
        // The search finds the line break before the next header, and end + 1 keeps it, so the
        // section's last value still ends in a line break as the tests' patterns need. Without a
        // next header, -1 takes the rest of the file.
        const qsizetype end = bytes.indexOf("\n[", start + 1);
        return bytes.mid(start, end < 0 ? -1 : end + 1 - start);
    }
};

// Index must be 0 to 3, in the order of TAngleCase::Preset; it is not range-checked, so a row's -1
// for "none" is only compared with, never passed in.
QRadioButton* Preset(const TdlgRotate& d, int Index)
{
    return std::array<QRadioButton*, 4>{d.rb90, d.rb180, d.rb270, d.rbCustom}[Index];
}

// One angle and the state it opens in. Custom is the spin edit's value, which carries the size of
// the angle without its sign even where a preset is chosen: 270 expects 270 there.
struct TAngleCase {
    const char* Name;
    double Angle;
    int Preset;  // 0 "90", 1 "180", 2 "270", 3 "Custom"
    bool Left;
    double Custom;
};

void PrintTo(const TAngleCase& c, std::ostream* os) { *os << c.Name; }

// Takes the clearing of the stored values from RotateDialog and adds the parameter.
class RotateSetAngle : public RotateDialog, public ::testing::WithParamInterface<TAngleCase> {};

TEST_P(RotateSetAngle, OpensAsSetAndGivesTheAngleBack)
{
    const TAngleCase& c = GetParam();
    TdlgRotate dialog;
    dialog.show();
    dialog.SetAngle(c.Angle);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Preset(dialog, i)->isChecked(), i == c.Preset) << i;
    EXPECT_EQ(dialog.rbLeft->isChecked(), c.Left);
    EXPECT_EQ(dialog.rbRight->isChecked(), !c.Left);
    EXPECT_DOUBLE_EQ(dialog.seCustom->value(), c.Custom);
    EXPECT_EQ(dialog.seCustom->isVisible(), c.Preset == 3);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    // The sign comes back from the direction: -12.25 opens as 12.25 with Left, and GetAngle gives
    // -12.25 again.
    EXPECT_DOUBLE_EQ(dialog.GetAngle(), c.Angle);
}

// QuarterLeft expects -90 on Custom with 90 and Left, not on the "90" preset, while 180 and 270 do
// select theirs.
const TAngleCase AngleCases[] = {
    {"Half", 180, 1, false, 180},
    {"QuarterLeft", -90, 3, true, 90},
    {"CustomRight", 45.5, 3, false, 45.5},
    {"ThreeQuarters", 270, 2, false, 270},
    {"CustomLeft", -12.25, 3, true, 12.25},
};

INSTANTIATE_TEST_SUITE_P(Dialog, RotateSetAngle, ::testing::ValuesIn(AngleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Stored angles beyond one turn open as the angle the dialog can show, and OK gives exactly that angle back;
// a whole number of turns shows no choice and gives 0 (no turn), never the spin edit's bound 359.99.
TEST_F(RotateDialog, AnglesBeyondOneTurnOpenAsTheAngleTheyTurn)
{
    // Whole turns drop out first: 400 - 360 = 40, and 450 - 360 = 90 selects a preset. Two
    // decimals remain, so 360.004 leaves 0.004, which counts as no turn, and 45.556 becomes 45.56.
    // Shown is compared only in the rows for Custom.
    const struct {
        const char* Name;
        double Stored;
        int Preset;  // -1: none
        bool Left;
        double Shown;
        double Given;
    } cases[] = {
        {"400", 400, 3, false, 40, 40},        {"-400", -400, 3, true, 40, -40},
        {"450", 450, 0, false, 90, 90},        {"720", 720, -1, false, 0.5, 0},
        {"-360", -360, -1, false, 0.5, 0},     {"360.004", 360.004, -1, false, 0.5, 0},
        {"45.556", 45.556, 3, false, 45.56, 45.56},
    };
    // Each pass destroys its dialog, which stores its choices, so the next one opens on them
    // before SetAngle. The 720 row thus follows a remembered "90" and still expects no preset
    // checked.
    for (const auto& c : cases) {
        TdlgRotate dialog;
        dialog.show();
        dialog.SetAngle(c.Stored);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Preset(dialog, i)->isChecked(), i == c.Preset) << c.Name << " " << i;
        EXPECT_EQ(dialog.rbLeft->isChecked(), c.Left) << c.Name;
        if (c.Preset == 3) EXPECT_DOUBLE_EQ(dialog.seCustom->value(), c.Shown) << c.Name;
        EXPECT_EQ(dialog.seCustom->isVisible(), c.Preset == 3) << c.Name;
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk) << c.Name;
        EXPECT_DOUBLE_EQ(dialog.GetAngle(), c.Given) << c.Name;
    }
}

// A dialog that showed no choice leaves the remembered presets as they were.
TEST_F(RotateDialog, NoChoiceShownKeepsTheRememberedPresets)
{
    {
        // The block ends this dialog's life, and with it writes "180", before the next dialog
        // reads the settings.
        TdlgRotate dialog;
        dialog.show();
        ClickButton(dialog.rb180);
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    }
    {
        TdlgRotate dialog;
        dialog.show();
        // Two full turns leave no preset checked, so this dialog goes without a choice to
        // remember.
        dialog.SetAngle(720);
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    }
    TdlgRotate next;
    next.show();
    EXPECT_TRUE(next.rb180->isChecked());
    EXPECT_DOUBLE_EQ(next.GetAngle(), 180);
}

TEST_F(RotateDialog, FirstUseOpensOnNinetyRight)
{
    TdlgRotate dialog;
    dialog.show();
    EXPECT_TRUE(dialog.rb90->isChecked());
    EXPECT_TRUE(dialog.rbRight->isChecked());
    EXPECT_FALSE(dialog.seCustom->isVisible());
    // The hidden spin edit starts at 0.5, not at 0, so switching to Custom gives a real turn at
    // once.
    EXPECT_DOUBLE_EQ(dialog.seCustom->value(), 0.5);
    EXPECT_DOUBLE_EQ(dialog.GetAngle(), 90);
}

TEST_F(RotateDialog, CustomSpinShowsOnlyWithCustom)
{
    TdlgRotate dialog;
    dialog.show();
    ClickButton(dialog.rbCustom);
    EXPECT_TRUE(dialog.seCustom->isVisible());
    ClickButton(dialog.rb180);
    EXPECT_FALSE(dialog.seCustom->isVisible());
    ClickButton(dialog.rbCustom);
    ClickButton(dialog.rbLeft);
    // The untouched 0.5 is taken with the direction, hence -0.5.
    EXPECT_DOUBLE_EQ(dialog.GetAngle(), -0.5);
}

TEST_F(RotateDialog, TheNextDialogOpensWithTheLastChoices)
{
    {
        TdlgRotate dialog;
        dialog.show();
        ClickButton(dialog.rb270);
        ClickButton(dialog.rbLeft);
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    }
    TdlgRotate next;
    next.show();
    EXPECT_TRUE(next.rb270->isChecked());
    EXPECT_TRUE(next.rbLeft->isChecked());
    // Left applies to presets too when they are clicked: 270 with Left gives -270.
    EXPECT_DOUBLE_EQ(next.GetAngle(), -270);
}

// Cancel still remembers; the file holds the six values typed: DWORDs and the 8-byte little-endian double
// 12.25 (sign 0, exponent 1026 = 0x402, fraction 0x8800000000000, that is 0x4028800000000000).
TEST_F(RotateDialog, CancelStillStoresTheSixTypedValues)
{
    {
        TdlgRotate dialog;
        dialog.show();
        ClickButton(dialog.rbCustom);
        ClickButton(dialog.rbLeft);
        // Selecting the old value first makes the typed keys replace it instead of adding to it.
        dialog.seCustom->selectAll();
        QTest::keyClicks(dialog.seCustom, "12.25");
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
        EXPECT_NE(dialog.result(), mrOk);
    }
    const QByteArray section = RotateSection();
    // Each pattern has a line break at both ends, so only a whole line matches: dword:1 cannot
    // pass for dword:10.
    for (const char* line : {"\nDirection=dword:1\n", "\n90=dword:0\n", "\n180=dword:0\n", "\n270=dword:0\n",
                             "\nCustom=dword:1\n", "\nCustomValue=binary:0000000000802840\n"})
        EXPECT_TRUE(section.contains(line)) << line << " in:\n" << section.constData();

    TdlgRotate next;
    next.show();
    EXPECT_TRUE(next.rbCustom->isChecked());
    EXPECT_TRUE(next.seCustom->isVisible());
    EXPECT_DOUBLE_EQ(next.GetAngle(), -12.25);
}

// Damaged or odd stored values open a usable dialog.
TEST_F(RotateDialog, DamagedSettingsFallBack)
{
    // Text where a number belongs and a direction of 7 must all end in the state of a first use:
    // 90, Right and 0.5.
    WriteToRegistry(QStringLiteral("Rotate"), QStringLiteral("CustomValue"), QStringLiteral("lots"));
    WriteToRegistry(QStringLiteral("Rotate"), QStringLiteral("Direction"), 7);
    WriteToRegistry(QStringLiteral("Rotate"), QStringLiteral("90"), QStringLiteral("yes"));
    TdlgRotate dialog;
    dialog.show();
    EXPECT_TRUE(dialog.rbRight->isChecked());
    EXPECT_TRUE(dialog.rb90->isChecked());
    EXPECT_DOUBLE_EQ(dialog.seCustom->value(), 0.5);
}

}  // namespace
}  // namespace brs::editors
