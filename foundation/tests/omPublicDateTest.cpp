/*
 * Pins down helpers for TDateTime, a double whose whole part counts days from 1899-12-30 and whose
 * fraction is the time of day. Expected values come from hand-made tables, with At turning
 * calendar parts into a TDateTime, and from Qt's calendar for a walk through two centuries. Exact
 * comparison is used where both sides must be the same double, EXPECT_DOUBLE_EQ where a sum may
 * differ in its last bits. The tests share no state, so they can run in any order.
 */
#include "foundation/helpers/omPublic_Date.h"

#include <QDate>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace brs {
namespace {

// Adding the time is right from 1899-12-30 on. For earlier days the day number is negative and the
// time has to be subtracted, so the tests of such dates write their numbers out.
TDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(h, mi, s, ms);
}

TEST(PeriodBoundaries, WeekRunsFromMondayToSunday)
{
    // 2010-01-04 is a Monday.
    EXPECT_EQ(BeginOfWeek(At(2010, 1, 4, 15)), At(2010, 1, 4));
    EXPECT_EQ(BeginOfWeek(At(2010, 1, 10, 23, 59)), At(2010, 1, 4));  // a Sunday
    // 1 January 2010 is a Friday, so its week begins in the year before.
    EXPECT_EQ(BeginOfWeek(At(2010, 1, 1)), At(2009, 12, 28));
    EXPECT_EQ(EndOfWeek(At(2010, 1, 4, 10)), At(2010, 1, 10, 23, 59, 59, 999));
    EXPECT_EQ(EndOfWeek(At(2010, 1, 10)), At(2010, 1, 10, 23, 59, 59, 999));
}

TEST(PeriodBoundaries, DatesBefore1899KeepTheirTimeSign)
{
    // -1.25 is Friday 1899-12-29 06:00; its week runs from Monday 1899-12-25 (-5) to Sunday 1899-12-31 (1).
    EXPECT_EQ(BeginOfWeek(-1.25), -5);
    // The week starts below zero but ends on day 1, so the time of day is added here, whatever the
    // sign of the input.
    EXPECT_DOUBLE_EQ(EndOfWeek(-1.25), 1 + EncodeTime(23, 59, 59, 999));
    // -3.5 is noon on Wednesday 1899-12-27, in the same week as -1.25.
    EXPECT_DOUBLE_EQ(EndOfWeek(-3.5), 1 + EncodeTime(23, 59, 59, 999));
    // Day -40 is 1899-11-20. The month ends on day -30, still negative, so the end of that day
    // lies further from zero, near -30.99999.
    EXPECT_DOUBLE_EQ(EndOfMonth(-40), -30 - EncodeTime(23, 59, 59, 999));  // 1899-11-30
}

TEST(PeriodBoundaries, MonthAndYear)
{
    const TDateTime may5 = At(2008, 5, 5, 13, 30);
    EXPECT_EQ(BeginOfMonth(may5), At(2008, 5, 1));
    EXPECT_EQ(EndOfMonth(may5), At(2008, 5, 31, 23, 59, 59, 999));
    EXPECT_EQ(BeginOfYear(may5), At(2008, 1, 1));
    EXPECT_EQ(EndOfYear(may5), At(2008, 12, 31));  // at 00:00, not at the end of the day
}

TEST(PeriodBoundaries, LastDayOfMonth)
{
    struct Case { int y, m, days; };
    // 2000 is a leap year because 400 divides it; 1900 is none, since 100 divides it but 400 does
    // not. The noon time must not change the count.
    for (const Case& c : {Case{2000, 2, 29}, Case{1900, 2, 28}, Case{2004, 2, 29}, Case{2010, 2, 28},
                          Case{2010, 4, 30}, Case{2010, 6, 30}, Case{2010, 9, 30}, Case{2010, 11, 30},
                          Case{2010, 1, 31}, Case{2010, 12, 31}})
        EXPECT_EQ(LastDayOfMonth(At(c.y, c.m, 15, 12)), c.days) << c.y << "-" << c.m;
}

TEST(PeriodBoundaries, ValuesOutsideTheCalendarRaise)
{
    // 1e10 days is a finite number but some 27 million years away, so a check for NaN and infinity
    // alone would let it through.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             1e10, -1e10}) {
        EXPECT_THROW(BeginOfWeek(bad), EConvertError) << bad;
        EXPECT_THROW(EndOfMonth(bad), EConvertError) << bad;
        EXPECT_THROW(WeekNumberOfDate(bad), EConvertError) << bad;
    }
}

TEST(IsoWeeks, WeekNumberOfDateCases)
{
    struct Case { int y, m, d, week; };
    // An ISO week belongs to the year that holds its Thursday. 2010-01-01 is a Friday, so it falls
    // in week 53 of 2009; 2008-12-31 is a Wednesday whose Thursday is 1 January 2009, which makes
    // it week 1.
    for (const Case& c : {Case{2010, 1, 1, 53}, Case{2008, 12, 31, 1}, Case{2009, 12, 31, 53},
                          Case{2010, 1, 4, 1}, Case{2005, 1, 2, 53}, Case{2012, 12, 31, 1}, Case{2016, 1, 3, 53}})
        EXPECT_EQ(WeekNumberOfDate(At(c.y, c.m, c.d, 18)), c.week) << c.y << "-" << c.m << "-" << c.d;
    // The week with 4 January holds the year's first Thursday, so it is week 1 in every year.
    for (int y = 1990; y < 2040; ++y)
        EXPECT_EQ(WeekNumberOfDate(At(y, 1, 4)), 1) << y;
}

TEST(IsoWeeks, DateOfWeekNumberCases)
{
    EXPECT_EQ(DateOfWeekNumber(2010, 1), At(2010, 1, 4));
    EXPECT_EQ(DateOfWeekNumber(2009, 1), At(2008, 12, 29));
    EXPECT_EQ(DateOfWeekNumber(2009, 53), At(2009, 12, 28));
}

// Every day of two centuries against Qt's ISO week numbers, and the round trip through DateOfWeekNumber.
TEST(IsoWeeks, AgreeWithIsoCalendarAndRoundTrip)
{
    // Whole days are exact in a double, so adding 1 some 73,000 times builds up no rounding error.
    for (TDateTime d = At(1900, 1, 1); d < At(2100, 1, 1); d += 1) {
        int isoYear = 0;
        const int isoWeek = DateTimeToQDateTime(d).date().weekNumber(&isoYear);
        ASSERT_EQ(WeekNumberOfDate(d + 0.75), isoWeek) << DateToStr(d).toStdString();
        // Around New Year the ISO year differs from the calendar year, so the round trip must use
        // isoYear as weekNumber filled it in. The 0.75 puts the moment at 18:00, which must not
        // push it into the next day.
        ASSERT_EQ(DateOfWeekNumber(isoYear, isoWeek), BeginOfWeek(d + 0.75)) << DateToStr(d).toStdString();
    }
}

TEST(SafeTime, EqualMomentsComputedDifferentlyCompareEqual)
{
    // An hour, 1/24 of a day, has no exact binary form, so ten of them added up can differ in the
    // last bits from ten hours encoded at once.
    const TDateTime viaSum = EncodeDate(2008, 3, 15) + 10 * EncodeTime(1, 0, 0, 0) + EncodeTime(0, 0, 0, 1);
    const TDateTime direct = EncodeDate(2008, 3, 15) + EncodeTime(10, 0, 0, 1);
    EXPECT_EQ(SafeTime(viaSum), SafeTime(direct));
    EXPECT_EQ(SafeTime(0.1 + 0.2), SafeTime(0.3));
    EXPECT_EQ(SafeTime(1e9), 1e9);
    EXPECT_THROW(SafeTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST(StrAsDate, ReadsCompactDates)
{
    struct Case { const char* text; TDateTime result; };
    // Three outcomes are told apart: a date, -1 for text too short to hold year and month, and 0
    // for numbers that form no date, such as month 13 or 30 February. Digits after the eighth are
    // ignored.
    const Case cases[] = {
        {"20080315", At(2008, 3, 15)}, {"200803", At(2008, 3, 1)}, {"2008031", At(2008, 3, 1)},
        {"2008", -1}, {"", -1}, {"20081340", 0}, {"00000101", 0}, {"20080300", 0}, {"20080230", 0},
        {"20080315123000", At(2008, 3, 15)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrAsDate(c.text), c.result) << c.text;
}

TEST(StrAsDate, APartThatIsNoIntegerRaises)
{
    try {
        // The text is cut into 2008, ab and 15, and the message names just the part that failed.
        StrAsDate("2008ab15");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'ab' is not a valid integer value");
    }
}

TEST(Durations, GetDurationSplitsDaysAndTimeOfDay)
{
    uint16_t d, h, mi, s, ms;
    GetDuration(1 + EncodeTime(2, 0, 5, 250), d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{d, h, mi, s, ms}), (std::vector<int>{1, 2, 0, 5, 250}));
    // The day count wraps instead of stopping at the limit: 70000 - 65536 = 4464.
    GetDuration(70000 + EncodeTime(0, 1, 0, 0), d, h, mi, s, ms);
    EXPECT_EQ(d, 70000 % 65536);  // kept to 16 bits
    EXPECT_EQ(mi, 1);
    // This value is under a microsecond short of midnight. Rounding to milliseconds must carry
    // into the days, not leave 24 hours or 1000 milliseconds behind.
    GetDuration(0.99999999999, d, h, mi, s, ms);  // rounds up to the next whole day
    EXPECT_EQ((std::vector<int>{d, h, mi, s, ms}), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_THROW(GetDuration(std::numeric_limits<double>::infinity(), d, h, mi, s, ms), EConvertError);
}

TEST(Durations, GetDurationStringCases)
{
    const TDateTime oneDayTwoHoursFiveSeconds = 1 + EncodeTime(2, 0, 5, 0);
    const int dhms = dpDays | dpHours | dpMinutes | dpSeconds;
    struct Case { TDateTime value; int parts; bool hide, shortUnits; const char* text; };
    // Hiding drops the parts that are zero, and if none is left a placeholder stands in their
    // place. Asking for no parts at all gives empty text instead.
    const Case cases[] = {
        {oneDayTwoHoursFiveSeconds, dhms, false, false, "1 day(s), 2 hour(s), 0 min(s), 5 sec(s)"},
        {oneDayTwoHoursFiveSeconds, dhms, true, false, "1 day(s), 2 hour(s), 5 sec(s)"},
        {oneDayTwoHoursFiveSeconds, dhms, true, true, "1 d, 2 h, 5 s"},
        {0, dhms, true, false, "(none)"},
        {0, dhms, true, true, "-"},
        {0, 0, false, false, ""},
        {1, dpYears | dpMonths | dpDays, false, true, "0 y, 0 m, 1 d"},
        {1, dpYears | dpMonths | dpDays, true, true, "1 d"},
        {EncodeTime(0, 0, 0, 7), dpMilliseconds, false, false, "7 millisec(s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDurationString(c.value, c.parts, c.hide, c.shortUnits), c.text) << c.text;
    EXPECT_EQ(GetDateTimeString(oneDayTwoHoursFiveSeconds, dhms, true, true), "1 d, 2 h, 5 s");
}

TEST(Milliseconds, MsToTimeValuesAndMsToTimeString)
{
    uint16_t h, mi, s, ms;
    MsToTimeValues(90000000, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{25, 0, 0, 0}));
    // The largest 32-bit value: 1193 hours take 4,294,800,000 ms, and the remaining 167,295 ms are
    // 2 min 47 s 295 ms.
    MsToTimeValues(4294967295u, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{1193, 2, 47, 295}));

    const int all = dpHours | dpMinutes | dpSeconds | dpMilliseconds;
    struct Case { uint32_t ms; int parts; const char* sep; const char* text; };
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, but 100 hours
    // (360,000,000 ms) keep all three digits. Day and year parts add nothing.
    for (const Case& c : {Case{3723004, all, ":", "01:02:03:004"}, Case{90000000, dpHours, ":", "25"},
                          Case{3723004, dpMilliseconds, ":", "004"}, Case{3723004, dpMinutes | dpSeconds, "-", "02-03"},
                          Case{3723004, dpDays | dpYears, ":", ""}, Case{360000000, all | dpDays, "", "1000000000"}})
        EXPECT_EQ(MsToTimeString(c.ms, c.parts, c.sep), c.text) << c.text;
}

TEST(Milliseconds, TimeStringToMsReadsTimesOfDay)
{
    struct Case { const char* text; int ms; };
    // With AM or PM, hour 12 counts as 0: 12:00 AM gives 0, and 12:30PM is 12.5 hours, or
    // 45,000,000 ms. The mark may stand before or after the time.
    const Case cases[] = {
        {"12:34:56.789", 45296789}, {"1", 3600000}, {"1:02", 3720000}, {" 01 : 02 : 03 ", 3723000},
        {"12:00 AM", 0}, {"12:30PM", 45000000}, {"pm 1:00", 46800000}, {"23:59:59.999", 86399999},
        {"0:0:0.5", 5},  // the number after the decimal separator counts milliseconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeStringToMs(c.text, "hh:nn"), c.ms) << c.text;
}

TEST(Milliseconds, TimeStringToMsRejectsWhatIsNoTime)
{
    // With AM or PM the hour must lie in 1 to 12, without it in 0 to 23. "1.5" fails because its
    // fraction follows an hour, not seconds.
    for (const char* bad : {"", "abc", "13:00 PM", "0 AM", "24:00", "1:60", "1:2:3:4", "12345", "1:", "1 2", "1.5"}) {
        try {
            TimeStringToMs(bad, "");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid time").arg(bad));
        }
    }
}

TEST(Milliseconds, MsToDateTimeAndDateTimeToMs)
{
    EXPECT_EQ(MsToDateTime(0), 0);
    EXPECT_EQ(MsToDateTime(86400000), 1.0);
    // 25 hours give 1.0 just as 24 hours do, not 1.0417.
    EXPECT_EQ(MsToDateTime(90000000), 1.0);
    EXPECT_EQ(DateTimeToMs(MsToDateTime(45296789)), 45296789);
    EXPECT_DOUBLE_EQ(MsToDateTime(45296789), EncodeTime(12, 34, 56, 789));
    // On negative days the time is subtracted, yet the milliseconds come out the same, so
    // DateTimeToMs goes by the size of the fraction and ignores its sign.
    for (const TDateTime day : {0.0, 39522.0, -700.0})
        EXPECT_EQ(DateTimeToMs(day >= 0 ? day + EncodeTime(12, 34, 56, 789) : day - EncodeTime(12, 34, 56, 789)),
                  45296789) << day;
}

}  // namespace
}  // namespace brs
