// Date and time texts in the program's date format letters (d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh,
// n nn, s ss, z zzz, am/pm, a/p, quoted literals; "/" and ":" stand for the date and time separators).
// The one formatter behind the period texts and the image library's date routines.
#pragma once

#include "FormatSettings.h"
#include "SysUtils.h"

namespace brs {

// The value in Format; an empty Format is the short date format, a blank and the short time format.
// An "m" right after an hour means minutes. Names of days and months are English.
QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings);
// The same with the program's current format settings.
QString FormatDateTime(const QString& Format, TDateTime Value);

}  // namespace brs
