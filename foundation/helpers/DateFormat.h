// Date and time texts in the program's date format letters (d dd ddd dddd, ddddd for the short date format,
// dddddd for the long one, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, t tt for the short and long time,
// c for the short date and, when there is a time, the long time, am/pm a/p ampm, quoted literals; "/" and
// ":" stand for the date and time separators). The one formatter behind the period texts, the image
// library's date routines and the scripts' FormatDateTime; and the reader of date texts after the same
// settings.
#pragma once

#include "foundation/settings/FormatSettings.h"
#include "foundation/base/SysUtils.h"

namespace brs {

// The value in Format; an empty Format is the short date format, a blank and the short time format.
// An "m" right after an hour means minutes. Names of days and months come from the settings.
QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings);
// The same with the program's current format settings.
QString FormatDateTime(const QString& Format, TDateTime Value);
// Dates and date-times read after the settings: up to three numbers separated by DateSeparator, in the
// order the first of d, m and y gives in ShortDateFormat (two numbers are a day and a month of the
// current year; a year of one or two digits goes into TwoDigitYearCenturyWindow); then a time of hours
// and optional minutes, seconds and milliseconds separated by TimeSeparator and DecimalSeparator, with
// AM or PM before or after it. Blanks around the parts are allowed; nothing else may follow. A
// date-time text may also be a time alone.
bool TryStrToDate(const QString& Text, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings);

// 0 for Sunday to 6 for Saturday, also for days before 1899-12-30.
int DayOfWeekIndex(TDateTime Value);

}  // namespace brs
