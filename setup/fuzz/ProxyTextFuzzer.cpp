// libFuzzer target for the proxy-text parser (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_proxy_fuzzer
#include "setup/uPublic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString host = QStringLiteral("stale");
    int port = -1;
    const bool found = brs::ParseProxyText(text, host, port);
    // A proxy is found exactly when there is a host, and the host is taken from the text.
    if (found == host.isEmpty() || !text.contains(host) || port < 0) std::abort();
    return 0;
}
