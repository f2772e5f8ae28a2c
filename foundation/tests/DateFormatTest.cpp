// Date and time texts: the format letters, the separators standing for the settings' ones, and the
// empty format as the short date and time formats.
#include "foundation/helpers/DateFormat.h"

#include <gtest/gtest.h>

namespace brs {

TEST(FormatDateTime, SeparatorsAndTheEmptyFormatFollowTheSettings)
{
    const TDateTime when = EncodeDate(2009, 3, 7) + EncodeTime(13, 5, 9, 45);
    TFormatSettings s;
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char('h');
    s.ShortDateFormat = QStringLiteral("d/m/yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    struct {
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"", "7.3.2009 13h05"},           {"dd/mm/yy", "07.03.09"},        {"hh:mm:ss", "13h05h09"},
        {"'a/b' yyyy", "a/b 2009"},       {"h:nn am/pm", "1h05 pm"},       {"ddd mmm d", "Sat Mar 7"},
        {"zzz", "045"},                   {"yyyy-mm-dd", "2009-03-07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.Format), when, s), QString::fromLatin1(c.Expected)) << c.Format;

    const TFormatSettings saved = GetFormatSettings();
    SetFormatSettings(s);
    EXPECT_EQ(FormatDateTime(QString(), when), QStringLiteral("7.3.2009 13h05"));
    SetFormatSettings(TFormatSettings{});
    EXPECT_EQ(FormatDateTime(QString(), when), QStringLiteral("2009-03-07 13:05"));
    SetFormatSettings(saved);
}

}  // namespace brs
