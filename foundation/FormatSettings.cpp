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

}  // namespace brs
