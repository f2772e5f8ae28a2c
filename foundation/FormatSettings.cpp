/*
 * Keeps one settings value for the whole process behind a mutex. Reads copy it whole and writes
 * replace it whole, so that no thread sees a half-changed mix. The name helpers work on values
 * passed in and leave the shared one alone.
 */
#include "FormatSettings.h"

#include <mutex>

namespace brs {

namespace {
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}
TFormatSettings& Current()
{
    // Built on the first call, so code that runs during static initialisation can use it too.
    static TFormatSettings settings;
    return settings;
}
}  // namespace

TFormatSettings GetFormatSettings()
{
    std::lock_guard guard(SettingsLock());
    return Current();
}

void SetFormatSettings(const TFormatSettings& value)
{
    std::lock_guard guard(SettingsLock());
    Current() = value;
}

TFormatSettings WithTranslatedNames(TFormatSettings settings, const std::function<QString(const QString&)>& Translate)
{
    // Names are translated from a fresh default set, not from those in settings, so a second
    // translation never starts from already translated names.
    const TFormatSettings english;
    const auto translate = [&](const auto& from, auto& to) {
        for (size_t i = 0; i < from.size(); ++i) to[i] = Translate(from[i]);
    };
    translate(english.ShortMonthNames, settings.ShortMonthNames);
    translate(english.LongMonthNames, settings.LongMonthNames);
    translate(english.ShortDayNames, settings.ShortDayNames);
    translate(english.LongDayNames, settings.LongDayNames);
    return settings;
}

void CopyNames(const TFormatSettings& from, TFormatSettings& to)
{
    to.ShortMonthNames = from.ShortMonthNames;
    to.LongMonthNames = from.LongMonthNames;
    to.ShortDayNames = from.ShortDayNames;
    to.LongDayNames = from.LongDayNames;
}

}  // namespace brs
