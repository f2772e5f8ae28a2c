// The program's own number and date format settings (what the system locale gives elsewhere): the
// decimal separator that number checks accept, the date formats that the settings store's locale
// overrides replace at start, and the month and day names of the program's language (English until a
// language is switched on). Read and set as a whole; no process-wide locale is ever changed.
#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <functional>
#include <memory>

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
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    // January first; Sunday first.
    std::array<QString, 12> ShortMonthNames{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                            QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                            QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                            QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    std::array<QString, 12> LongMonthNames{QStringLiteral("January"), QStringLiteral("February"),
                                           QStringLiteral("March"),   QStringLiteral("April"),
                                           QStringLiteral("May"),     QStringLiteral("June"),
                                           QStringLiteral("July"),    QStringLiteral("August"),
                                           QStringLiteral("September"), QStringLiteral("October"),
                                           QStringLiteral("November"), QStringLiteral("December")};
    std::array<QString, 7> ShortDayNames{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                         QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                         QStringLiteral("Sat")};
    std::array<QString, 7> LongDayNames{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                        QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                        QStringLiteral("Friday"),   QStringLiteral("Saturday")};
    // Two-digit years read fall in the hundred years from (current year - window): with 50 in 2026, "76"
    // is 1976 and "75" is 2075. 0 puts them in the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// The settings with the month and day names of a language: each English name (the defaults above)
// passed through Translate, which answers the name itself where the language has none.
TFormatSettings WithTranslatedNames(TFormatSettings settings, const std::function<QString(const QString&)>& Translate);
// The names of one settings copied into another.
void CopyNames(const TFormatSettings& from, TFormatSettings& to);

// A copy of the current settings; safe from any thread.
TFormatSettings GetFormatSettings();
// The current settings without copying them (for formatting in loops); they never change under the
// holder, SetFormatSettings puts new ones in place.
std::shared_ptr<const TFormatSettings> FormatSettingsSnapshot();
void SetFormatSettings(const TFormatSettings& value);

}  // namespace brs
