// The ISO text helpers, run in child processes of this test program under fixed time zones (UTC+1,
// UTC+5:30 and Europe/Berlin in winter and summer), with program format settings that use "," for
// decimals and "." between time parts, which the ISO texts must not follow.
#include "uMacroParser.h"

#include "foundation/settings/FormatSettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace brs::macros {
namespace {

const char* const ChildVariable = "BRS_MACRO_ISO_ZONE";

QString LocalText(TDateTime Value) { return DateTimeToQDateTime(Value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

struct TZoneCase {
    const char* Key;
    const char* TZ;
    // Expected local times of 13:14:15 on the 4th of January and of July with the zones +02:00, Z, +0530,
    // +05:30, -03:00 and none, and the zone suffix in January and July.
    const char* January[6];
    const char* July[6];
    const char* Suffix[2];
};

const TZoneCase Zones[] = {
    {"utc1", "CET-1",
     {"12:14:15", "14:14:15", "08:44:15", "08:44:15", "17:14:15", "13:14:15"},
     {"12:14:15", "14:14:15", "08:44:15", "08:44:15", "17:14:15", "13:14:15"},
     {"+01:00", "+01:00"}},
    {"utc530", "IST-5:30",
     {"16:44:15", "18:44:15", "13:14:15", "13:14:15", "21:44:15", "13:14:15"},
     {"16:44:15", "18:44:15", "13:14:15", "13:14:15", "21:44:15", "13:14:15"},
     {"+05:30", "+05:30"}},
    {"berlin", "Europe/Berlin",
     {"12:14:15", "14:14:15", "08:44:15", "08:44:15", "17:14:15", "13:14:15"},
     {"13:14:15", "15:14:15", "09:44:15", "09:44:15", "18:14:15", "13:14:15"},
     {"+01:00", "+02:00"}},
};

// Runs in the child only (the parent starts it with the zone's key in the environment).
TEST(MacroIsoChild, HelpersInThisZone)
{
    const QByteArray key = qgetenv(ChildVariable);
    if (key.isEmpty()) GTEST_SKIP() << "runs in the child processes of MacroIso.HelpersUnderTimeZones";
    const TZoneCase* zone = nullptr;
    for (const TZoneCase& z : Zones)
        if (key == z.Key) zone = &z;
    ASSERT_NE(zone, nullptr);
    TFormatSettings settings = GetFormatSettings();
    settings.DecimalSeparator = QLatin1Char(',');
    settings.TimeSeparator = QLatin1Char('.');
    SetFormatSettings(settings);

    const struct {
        double value;
        const char* text;
    } floats[] = {{-0.333, "-0.33"}, {0, "+0"}, {2.5, "+2.5"}, {1234.567, "+1234.57"}, {-1.5, "-1.5"}, {0.005, "+0.01"}};
    for (const auto& f : floats) EXPECT_EQ(FloatToISOFloatString(f.value), QString::fromLatin1(f.text)) << f.value;
    const struct {
        const char* text;
        double value;
    } reads[] = {{"-1.5", -1.5}, {"+2.25", 2.25}, {"3", 3}, {"0.125", 0.125}};
    for (const auto& r : reads) EXPECT_DOUBLE_EQ(ISOFloatStringToFloat(QString::fromLatin1(r.text)), r.value) << r.text;
    for (const char* bad : {"", "abc", "1,5", "+", "--1"})
        EXPECT_THROW(ISOFloatStringToFloat(QString::fromLatin1(bad)), EConvertError) << bad;

    const char* const zones[] = {"+02:00", "Z", "+0530", "+05:30", "-03:00", ""};
    for (const int month : {1, 7}) {
        const QString date = QStringLiteral("2006-%1-04").arg(month, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < 6; ++i) {
            const QString text = date + QStringLiteral("T13:14:15") + QString::fromLatin1(zones[i]);
            const char* expected = month == 1 ? zone->January[i] : zone->July[i];
            EXPECT_EQ(LocalText(ISODateStringToDateTime(text)), date + QLatin1Char(' ') + QString::fromLatin1(expected))
                << text.toStdString();
        }
        const TDateTime at = EncodeDate(2006, month, 4) + EncodeTime(13, 14, 15, 0);
        const QString suffix = QString::fromLatin1(zone->Suffix[month == 1 ? 0 : 1]);
        EXPECT_EQ(TimeZoneSuffix(at), suffix);
        EXPECT_EQ(DateTimeToISODateString(at), date + QStringLiteral("T13:14:15") + suffix);
    }
    // The other date forms, whatever the zone.
    const struct {
        const char* text;
        const char* local;
    } forms[] = {
        {"2006:05:04 13:14:15", "2006-05-04 13:14:15"},
        {"2006-05-04 13:14", "2006-05-04 13:14:00"},
        {"20060504", "2006-05-04 00:00:00"},
        {"200605", "2006-05-01 00:00:00"},
        {"2006-05-04T131415", "2006-05-04 13:14:15"},
        {"2006-05", "2006-05-01 00:00:00"},
        {"2006-05-04T13:14:15.5", "2006-05-04 13:14:15"},
        // Before 1899-12-30 the day and the time of day both count away from zero.
        {"1899-12-29T06:00:00", "1899-12-29 06:00:00"},
        {"1003-05-04T13:14:15", "1003-05-04 13:14:15"},
    };
    for (const auto& f : forms) {
        EXPECT_EQ(LocalText(ISODateStringToDateTime(QString::fromLatin1(f.text))), QString::fromLatin1(f.local)) << f.text;
        EXPECT_EQ(DateTimeToISODateString(ISODateStringToDateTime(QString::fromLatin1(f.local))).left(19),
                  QString::fromLatin1(f.local).replace(QLatin1Char(' '), QLatin1Char('T')))
            << f.local;
    }
    EXPECT_EQ(ISODateStringToDateTime("1899-12-29T06:00:00"), -1.25);
    for (const char* nothing : {"", "abc", "2006-13-45", "xxxx-05-04"})
        EXPECT_EQ(ISODateStringToDateTime(QString::fromLatin1(nothing)), 0) << nothing;
    // A time part that cannot be read gives midnight of the date.
    EXPECT_EQ(LocalText(ISODateStringToDateTime("2006-05-04Tnoon")), "2006-05-04 00:00:00");
}

TEST(MacroIso, HelpersUnderTimeZones)
{
    for (const TZoneCase& zone : Zones) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone.TZ));
        env.insert(QString::fromLatin1(ChildVariable), QString::fromLatin1(zone.Key));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MacroIsoChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000)) << zone.TZ;
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << zone.TZ << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

}  // namespace
}  // namespace brs::macros
