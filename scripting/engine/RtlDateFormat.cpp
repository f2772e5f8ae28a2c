// The scripts' FormatDateTime: the program's one formatter, with the run time's defaults (an empty format
// is "c") and its error for a value that is no date.
#include "ScriptRuntime.h"
#include "RuntimeTable.h"

#include "foundation/helpers/DateFormat.h"

#include <cmath>

namespace brs::script {

int WeekDayOf(TDateTime value) { return DayOfWeekIndex(value); }

QString ScriptFormatDateTime(const QString& format, TDateTime value)
{
    if (!std::isfinite(value)) throw EConvertError(QStringLiteral("Invalid date value"));
    return FormatDateTime(format.isEmpty() ? QStringLiteral("c") : format, value);
}

}  // namespace brs::script
