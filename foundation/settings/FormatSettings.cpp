/*
 * Holds one process-wide set of format settings behind a mutex, as a shared pointer to a constant
 * object. Readers take the pointer and a writer swaps in a new object, so a snapshot stays whole
 * while it is held. Two helpers translate or copy the month and day names alone.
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
std::shared_ptr<const TFormatSettings>& Current()
{
    static std::shared_ptr<const TFormatSettings> settings = std::make_shared<const TFormatSettings>();
    return settings;
}
}  // namespace

TFormatSettings GetFormatSettings()
{
    return *FormatSettingsSnapshot();
}

std::shared_ptr<const TFormatSettings> FormatSettingsSnapshot()
{
    std::lock_guard guard(SettingsLock());
    return Current();
}

void SetFormatSettings(const TFormatSettings& value)
{
    auto copy = std::make_shared<const TFormatSettings>(value);
    std::lock_guard guard(SettingsLock());
    // The swap leaves the old settings in copy. The guard is destroyed before copy, so the old
    // object is released after the lock.
    Current().swap(copy);
}

TFormatSettings WithTranslatedNames(TFormatSettings settings, const std::function<QString(const QString&)>& Translate)
{
    // The lookup starts from the English defaults, not from the names in settings, so names
    // already translated are not looked up again.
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
