// libFuzzer target for the update description reader (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_update_description_fuzzer
#include "shell/uUpdateDescription.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto description = brs::ParseUpdateDescription(bytes, &error);
    // A description is read exactly when no reason is given, and what is read passed every check.
    if (description.has_value() == !error.isEmpty()) std::abort();
    if (description) {
        if (!brs::IsVersionText(description->Version) || !brs::IsHttpsAddress(description->Page)) std::abort();
        if (brs::CompareVersions(description->Version, description->Version) != 0) std::abort();
        if (brs::CompareVersions(description->Version, QStringLiteral("0")) < 0) std::abort();
    }
    return 0;
}
