// What the fuzz-input checks do when they find a fault: by default abort, so that a fuzzer keeps the
// input; the test main installs a handler that reports the fault as the running test's failure and goes on.
#pragma once

#include <QByteArray>
#include <cstdlib>
#include <functional>
#include <utility>

namespace brs::sample {

using TFaultHandler = std::function<void(const char* What, const QByteArray& Input)>;

inline TFaultHandler& FaultHandler()
{
    static TFaultHandler handler;
    return handler;
}

inline void ReportFault(const char* What, const QByteArray& Input)
{
    if (!FaultHandler())
        std::abort();
    FaultHandler()(What, Input);
}

// Installs a handler for one scope; the one before comes back after it (the test main's, which reports a
// fault as the running test's failure).
class TFaultHandlerScope {
public:
    explicit TFaultHandlerScope(TFaultHandler Handler) : FBefore(std::exchange(FaultHandler(), std::move(Handler))) {}
    ~TFaultHandlerScope() { FaultHandler() = std::move(FBefore); }
    TFaultHandlerScope(const TFaultHandlerScope&) = delete;
    TFaultHandlerScope& operator=(const TFaultHandlerScope&) = delete;

private:
    TFaultHandler FBefore;
};

}  // namespace brs::sample
