// The helper unit's date and time routines: week, month and year boundaries, ISO 8601 week numbers,
// a noise-free form of a date-time for comparisons, compact yyyymmdd dates, durations split into parts
// and written as text, and conversions between milliseconds, time texts and date-times.
// All of them compute on days since 1899-12-30, whatever the process's locale and time zone.
#pragma once

#include "foundation/base/SysUtils.h"

#include <QString>
#include <cstdint>

namespace brs {

// Parts of a duration, as a bit mask.
enum TDurationPart : int {
    dpYears = 1, dpMonths = 2, dpDays = 4, dpHours = 8, dpMinutes = 16, dpSeconds = 32, dpMilliseconds = 64,
};

// Weeks run from Monday to Sunday. A value outside the years 1..9999 raises EConvertError.
TDateTime BeginOfWeek(TDateTime value);   // the Monday on or before, 00:00
TDateTime EndOfWeek(TDateTime value);     // the Sunday on or after, 23:59:59.999
TDateTime BeginOfMonth(TDateTime value);  // day 1, 00:00
TDateTime EndOfMonth(TDateTime value);    // the last day, 23:59:59.999
TDateTime BeginOfYear(TDateTime value);   // 1 January, 00:00
TDateTime EndOfYear(TDateTime value);     // 31 December at 00:00 (not at the end of the day)
int LastDayOfMonth(TDateTime value);      // the number of days of the date's month

// The ISO 8601 week number of the date (week 1 holds the year's first Thursday).
int WeekNumberOfDate(TDateTime value);
// The Monday, 00:00, of an ISO 8601 week of a year.
TDateTime DateOfWeekNumber(int year, int week);

// The value rounded to ten decimals of a day (halves to even), so that equal moments computed in
// different ways compare equal.
TDateTime SafeTime(TDateTime value);

// A date written as yyyymmdd or yyyymm (day 1): -1 for a text shorter than 6 characters, 0 when a part
// is 0 or the parts make no valid date. A part that is no integer raises EConvertError.
TDateTime StrAsDate(const QString& text);

// A duration split into whole days (kept to 16 bits) and the time of day. Non-finite values raise
// EConvertError.
void GetDuration(TDateTime duration, uint16_t& days, uint16_t& hours, uint16_t& minutes, uint16_t& seconds,
                 uint16_t& milliseconds);
// The parts of the mask written as "1 day(s), 2 hour(s), 5 sec(s)" (or "1 d, 2 h, 5 s" with short units).
// Years and months are always 0. With hideZero, zero parts are left out and an empty result reads
// "(none)" (short: "-").
QString GetDurationString(TDateTime duration, int parts, bool hideZero, bool shortUnits);
QString GetDateTimeString(TDateTime duration, int parts, bool hideZero, bool shortUnits);

// Milliseconds split into hours (not limited to a day), minutes, seconds and milliseconds.
void MsToTimeValues(uint32_t ms, uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& milliseconds);
// Hours, minutes, seconds (two digits at least) and milliseconds (three) of the mask joined by the
// separator: 3723004 ms with all four parts and ":" give "01:02:03:004".
QString MsToTimeString(uint32_t ms, int parts, const QString& separator);
// The milliseconds of a time text "h[:m[:s[.ms]]]" with an optional AM or PM before or after; the whole
// text must be read. The format argument is not consulted. Raises EConvertError "'%s' is not a valid
// time".
int TimeStringToMs(const QString& text, const QString& format);
// 0 gives 0; a day or more gives 1.0; otherwise that time of day.
TDateTime MsToDateTime(uint32_t ms);
// The milliseconds of the time of day (the date is ignored).
int DateTimeToMs(TDateTime value);

}  // namespace brs
