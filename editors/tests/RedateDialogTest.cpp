// The redate dialog: what showing fills in, what each control stores, the panel rules and the split of
// every picker into its day and time of day; OK and Cancel as the caller uses them.
#include "editors/dialogRedate.h"
#include "testing/TestPrinters.h"
#include "ClickButton.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <functional>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Day counts from 1899-12-30 and times of day as fractions, worked out by hand.
constexpr double Day20210704 = 44381;  // 2021-07-04
constexpr double Day20240229 = 45351;  // 2024-02-29
constexpr double Day20190101 = 43466;  // 2019-01-01
// Whole minutes over the 1440 of a day: 6:15 is 375 / 1440, about 0.2604.
constexpr double At0615 = (6 * 60 + 15) / 1440.0;
constexpr double At1430 = (14 * 60 + 30) / 1440.0;
// Seconds need the finer divisor: 8:15:30 is 29730 / 86400, about 0.3441.
constexpr double At081530 = (8 * 3600 + 15 * 60 + 30) / 86400.0;

// Selecting everything first makes the keys replace the shown value. They pass through the spin
// box's own input check one by one, which LowestShift relies on.
void TypeInto(QSpinBox* Spin, const QString& Keys)
{
    Spin->selectAll();
    QTest::keyClicks(Spin, Keys);
}

// Settings every case starts from: a known file day and time, an Exif date and both changes on.
void Known(TRedateSettings& s)
{
    // The Exif date is one number holding day and time, while the file date and time are two. The
    // shifts are not set here, so cases that read an untouched shift rely on its default.
    s.ChangeExifDate = true;
    s.ChangeFileDate = true;
    s.ExifChangeStyle = csShifted;
    s.ExifDateTime = Day20190101 + At0615;
    s.FileDate = Day20210704;
    s.FileTime = At0615;
    s.FileDateAsExif = false;
    s.FileTimeAlso = true;
}

// Setup changes the caller's settings before the dialog exists, Act works the shown dialog, and
// Check looks at the controls and the dialog's settings before OK is pressed.
struct TRedateCase {
    const char* Name;
    std::function<void(TRedateSettings&)> Setup;
    std::function<void(TdlgRedate&)> Act;
    std::function<void(const TdlgRedate&, const TRedateSettings&)> Check;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const TRedateCase& c, std::ostream* os) { *os << c.Name; }

class RedateEditing : public ::testing::TestWithParam<TRedateCase> {};

TEST_P(RedateEditing, StoresAndShows)
{
    const TRedateCase& c = GetParam();
    TRedateSettings caller;
    Known(caller);
    c.Setup(caller);
    TdlgRedate dialog;
    // The dialog edits settings of its own. They must be filled before show, which is when the
    // controls take their values.
    dialog.Settings()->Assign(&caller);
    dialog.show();
    EXPECT_EQ(dialog.pcPages->currentWidget(), dialog.tsExif);
    c.Act(dialog);
    // Checked before OK, so each control has to store its change at once and not on closing.
    c.Check(dialog, *dialog.Settings());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), mrOk);
    // OK does not reach the caller's settings by itself; the caller copies them back after seeing
    // mrOk.
    caller.Assign(dialog.Settings());
    EXPECT_EQ(caller.ExifChangeStyle, dialog.Settings()->ExifChangeStyle);
    EXPECT_EQ(caller.FileTime, dialog.Settings()->FileTime);
    EXPECT_EQ(caller.ExifShiftDays, dialog.Settings()->ExifShiftDays);
}

const auto Nothing = [](TRedateSettings&) {};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
const TRedateCase RedateCases[] = {
    {"SingleOpensOnHardEntered", [](TRedateSettings& s) { s.ExifChangeStyle = csSingle; }, [](TdlgRedate&) {},
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_TRUE(d.rbExifSingle->isChecked());
         EXPECT_FALSE(d.rbExifShifted->isChecked());
         EXPECT_TRUE(d.dtExifDate->isVisible());
         EXPECT_TRUE(d.dtExifTime->isVisible());
         EXPECT_FALSE(d.pnlExifShift->isVisible());
         EXPECT_EQ(d.dtExifDate->date(), QDate(2019, 1, 1));
         EXPECT_EQ(d.dtExifTime->time(), QTime(6, 15));
         EXPECT_EQ(s.ExifChangeStyle, csSingle);
     }},
    {"ShiftedOpensOnTheShifts", Nothing, [](TdlgRedate&) {},
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_TRUE(d.rbExifShifted->isChecked());
         EXPECT_TRUE(d.pnlExifShift->isVisible());
         EXPECT_FALSE(d.pnlExifSingle->isVisible());
         EXPECT_EQ(s.ExifChangeStyle, csShifted);
     }},
    {"ShiftsStoredAsTyped", Nothing,
     [](TdlgRedate& d) {
         TypeInto(d.seDays, "-1");
         TypeInto(d.seHours, "2");
         TypeInto(d.seMinutes, "-30");
     },
     [](const TdlgRedate&, const TRedateSettings& s) {
         EXPECT_EQ(s.ExifShiftDays, -1);
         EXPECT_EQ(s.ExifShiftHours, 2);
         EXPECT_EQ(s.ExifShiftMinutes, -30);
         EXPECT_EQ(s.ExifShiftSeconds, 0);
     }},
    {"LowestShift", Nothing,
     [](TdlgRedate& d) {
         TypeInto(d.seSeconds, "-99999");
         QTest::keyClick(d.seSeconds, Qt::Key_Down);  // no step below the lowest
         TypeInto(d.seDays, "-100000");              // the last digit is refused
     },
     [](const TdlgRedate&, const TRedateSettings& s) {
         EXPECT_EQ(s.ExifShiftSeconds, -99999);
         // "-10000" was already a valid value when the sixth digit came, and it stays: the entry
         // is not pulled to the limit of -99999.
         EXPECT_EQ(s.ExifShiftDays, -10000);
     }},
    {"ShiftsShownFromTheSettings",
     [](TRedateSettings& s) {
         s.ExifShiftDays = -99999;
         s.ExifShiftHours = 99999;
         s.ExifShiftMinutes = 7;
         s.ExifShiftSeconds = -8;
     },
     [](TdlgRedate&) {},
     [](const TdlgRedate& d, const TRedateSettings&) {
         EXPECT_EQ(d.seDays->value(), -99999);
         EXPECT_EQ(d.seHours->value(), 99999);
         EXPECT_EQ(d.seMinutes->value(), 7);
         EXPECT_EQ(d.seSeconds->value(), -8);
     }},
    {"FileTimePickedKeepsTheDay", Nothing, [](TdlgRedate& d) { d.dtTime->setTime(QTime(14, 30)); },
     [](const TdlgRedate&, const TRedateSettings& s) {
         // Times are fractions and are compared with a small tolerance; days are whole numbers and
         // must match exactly.
         EXPECT_DOUBLE_EQ(s.FileTime, At1430);
         EXPECT_EQ(s.FileDate, Day20210704);
     }},
    {"FileDatePickedKeepsTheTime", Nothing, [](TdlgRedate& d) { d.dtDate->setDate(QDate(2024, 2, 29)); },
     [](const TdlgRedate&, const TRedateSettings& s) {
         EXPECT_EQ(s.FileDate, Day20240229);
         EXPECT_DOUBLE_EQ(s.FileTime, At0615);
     }},
    // The pickers show the whole-day part of FileDate and the time-of-day part of FileTime, whatever else
    // the values hold.
    {"FilePickersSplitTheirValues",
     [](TRedateSettings& s) {
         // FileDate is about 45351.604 and FileTime about 43466.344: the date picker must drop the
         // .604 and the time picker the 43466.
         s.FileDate = Day20240229 + At1430;
         s.FileTime = Day20190101 + At081530;
     },
     [](TdlgRedate&) {},
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_EQ(d.dtDate->date(), QDate(2024, 2, 29));
         EXPECT_EQ(d.dtTime->time(), QTime(8, 15, 30));
         EXPECT_EQ(s.FileDate, Day20240229 + At1430);  // showing wrote nothing
     }},
    {"ExifPickersStoreDayPlusTime", [](TRedateSettings& s) { s.ExifChangeStyle = csSingle; },
     [](TdlgRedate& d) {
         // Two pickers write one number, so each must keep the other's half: 43466.2604 becomes
         // 45351.2604 with the date and then 45351.3441 with the time.
         d.dtExifDate->setDate(QDate(2024, 2, 29));
         d.dtExifTime->setTime(QTime(8, 15, 30));
     },
     [](const TdlgRedate&, const TRedateSettings& s) { EXPECT_DOUBLE_EQ(s.ExifDateTime, Day20240229 + At081530); }},
    {"UseExifHidesTheEnteredDate", Nothing,
     [](TdlgRedate& d) {
         // The file page has to be the current one, or pnlFileDate would count as invisible
         // whatever the check box did.
         d.pcPages->setCurrentWidget(d.tsFile);
         ClickButton(d.cbUseExif);
     },
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_TRUE(s.FileDateAsExif);
         EXPECT_FALSE(d.pnlFileDate->isVisible());
         EXPECT_FALSE(d.pnlFileDate->isEnabled());
         EXPECT_EQ(s.FileDate, Day20210704);
         EXPECT_DOUBLE_EQ(s.FileTime, At0615);
     }},
    {"TimeAlsoGreysTheTimePicker", Nothing,
     [](TdlgRedate& d) {
         d.pcPages->setCurrentWidget(d.tsFile);
         // Tested before the click, so the disabled state found later is known to come from the
         // check box.
         EXPECT_TRUE(d.dtTime->isEnabled());
         ClickButton(d.cbTimeAlso);
     },
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_FALSE(s.FileTimeAlso);
         EXPECT_FALSE(d.dtTime->isEnabled());
         EXPECT_TRUE(d.dtTime->isVisible());
     }},
    {"ChangeCheckBoxesHideTheirPanels", Nothing,
     [](TdlgRedate& d) {
         // Each box is clicked while its own page is in front, hence the page change between the
         // two clicks.
         ClickButton(d.cbChangeExif);
         d.pcPages->setCurrentWidget(d.tsFile);
         ClickButton(d.cbChangeFile);
     },
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_FALSE(s.ChangeExifDate);
         EXPECT_FALSE(s.ChangeFileDate);
         // The Exif page is behind the file page by now, so isVisible would be false in any case;
         // isHidden tells whether the panel itself was hidden.
         EXPECT_TRUE(d.pnlExif->isHidden());
         EXPECT_TRUE(d.pnlFile->isHidden());
     }},
    {"StyleRadiosSwitchThePanels", Nothing, [](TdlgRedate& d) { ClickButton(d.rbExifSingle); },
     [](const TdlgRedate& d, const TRedateSettings& s) {
         EXPECT_EQ(s.ExifChangeStyle, csSingle);
         EXPECT_TRUE(d.pnlExifSingle->isVisible());
         EXPECT_FALSE(d.pnlExifShift->isVisible());
     }},
};

INSTANTIATE_TEST_SUITE_P(Dialog, RedateEditing, ::testing::ValuesIn(RedateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Types a date or a time into a picker section by section, as a user does.
void TypeSections(QDateTimeEdit* Picker, std::initializer_list<std::pair<QDateTimeEdit::Section, const char*>> Sections)
{
    // Choosing the section by its kind keeps the typing independent of the order in which the
    // picker's format shows day, month and year.
    Picker->setFocus();
    for (const auto& [section, keys] : Sections) {
        Picker->setSelectedSection(section);
        QTest::keyClicks(Picker, QLatin1String(keys));
    }
}

// Entered Exif dates before 1899-12-30 count the time of day away from zero, as their day does: the value
// names the day and time the pickers show. Day counts from 1899-12-30 worked out by hand.
TEST(RedateDialog, EnteredDatesNameTheDayAndTimeShown)
{
    // For negative days the fraction is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25. Plain
    // addition would give -0.75, which reads back as day 0 at 18:00, a different day and time.
    const struct {
        const char* Year;
        const char* Month;
        const char* Day;
        const char* Hour;
        const char* Minute;
        double Stored;
    } cases[] = {
        {"1850", "12", "30", "12", "00", -17897.5},        // the day -17897, and half a day further back
        {"1899", "12", "29", "06", "00", -1.25},
        {"1600", "03", "01", "18", "00", -109511.75},
        {"1899", "12", "30", "18", "00", 0.75},
        {"2019", "01", "01", "06", "15", Day20190101 + At0615},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.Year) + "-" + c.Month + "-" + c.Day;
        TRedateSettings caller;
        Known(caller);
        caller.ExifChangeStyle = csSingle;
        TdlgRedate dialog;
        dialog.Settings()->Assign(&caller);
        dialog.show();
        // The day comes last, when its month and year already stand. The starting date is the
        // first of a month, so no typed month or year conflicts with the old day.
        TypeSections(dialog.dtExifDate, {{QDateTimeEdit::YearSection, c.Year},
                                         {QDateTimeEdit::MonthSection, c.Month},
                                         {QDateTimeEdit::DaySection, c.Day}});
        TypeSections(dialog.dtExifTime, {{QDateTimeEdit::HourSection, c.Hour},
                                         {QDateTimeEdit::MinuteSection, c.Minute},
                                         {QDateTimeEdit::SecondSection, "00"}});
        // Confirms that the keys arrived as meant, so a wrong stored number below points to the
        // conversion and not to the typing.
        EXPECT_EQ(dialog.dtExifDate->date(), QDate(QString(c.Year).toInt(), QString(c.Month).toInt(), QString(c.Day).toInt())) << name;
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        ASSERT_EQ(dialog.result(), mrOk) << name;
        caller.Assign(dialog.Settings());
        EXPECT_DOUBLE_EQ(caller.ExifDateTime, c.Stored) << name;
        // Shown again, the pickers show what was entered.
        TdlgRedate again;
        again.Settings()->Assign(&caller);
        again.show();
        EXPECT_EQ(again.dtExifDate->date(), dialog.dtExifDate->date()) << name;
        EXPECT_EQ(again.dtExifTime->time(), QTime(QString(c.Hour).toInt(), QString(c.Minute).toInt())) << name;
    }
}

TEST(RedateDialog, ShowingWritesNothingAndCancelLeavesTheCaller)
{
    TRedateSettings caller;
    Known(caller);
    caller.ExifShiftDays = 3;
    const QString before = caller.AsString();
    TdlgRedate dialog;
    dialog.Settings()->Assign(&caller);
    const QString assigned = dialog.Settings()->AsString();
    dialog.show();
    // Filling the controls on show must not be taken for user edits, or opening the dialog would
    // already alter the settings.
    EXPECT_EQ(dialog.Settings()->AsString(), assigned);
    TypeInto(dialog.seDays, "-5");
    dialog.dtTime->setTime(QTime(23, 0));
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_NE(dialog.result(), mrOk);
    // Cancel does not roll back the dialog's own settings, which still hold -5. The caller is
    // protected because it copies nothing back without mrOk.
    EXPECT_EQ(dialog.Settings()->ExifShiftDays, -5);
    EXPECT_EQ(caller.AsString(), before);
}

// A damaged date from a batch file shows nothing in its picker and is not overwritten by showing.
TEST(RedateDialog, DamagedDatesLeaveThePickersAlone)
{
    // Two day counts far beyond what a QDate can hold, one on each side, and a value that is not a
    // number at all.
    for (double damaged : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        TRedateSettings caller;
        Known(caller);
        caller.FileDate = damaged;
        caller.ExifDateTime = damaged;
        TdlgRedate dialog;
        dialog.Settings()->Assign(&caller);
        // Compared as text because NaN is not equal to itself, so a numeric comparison would fail
        // even with nothing changed.
        const QString assigned = dialog.Settings()->AsString();
        dialog.show();
        // The picker still holds a valid date of its own, so the damaged number was not forced
        // into it.
        EXPECT_TRUE(dialog.dtDate->date().isValid());
        EXPECT_EQ(dialog.Settings()->AsString(), assigned);
    }
}

}  // namespace
}  // namespace brs::editors
