// The program's own number and date format settings (what the system locale gives elsewhere): the
// decimal separator that number checks accept and the date formats that the settings store's locale
// overrides replace at start. Read and set as a whole; no process-wide locale is ever changed.
#pragma once

#include <QChar>
#include <QString>

namespace brs {

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('-');
    // Date format letters as the date formatting routines read them; "/" stands for DateSeparator.
    QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    QChar TimeSeparator = QLatin1Char(':');
    // Time format letters; ":" stands for TimeSeparator.
    QString ShortTimeFormat = QStringLiteral("hh:nn");
};

// A copy of the current settings; safe from any thread.
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& value);

}  // namespace brs
