// What the fuzz-input checks do when they find a fault: by default abort, so that a fuzzer keeps the
// input; a test installs a handler that reports the input as a test failure and goes on.
#pragma once

#include <QByteArray>
#include <cstdlib>
#include <functional>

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

// Installs a handler for one scope.
class TFaultHandlerScope {
public:
    explicit TFaultHandlerScope(TFaultHandler Handler) { FaultHandler() = std::move(Handler); }
    ~TFaultHandlerScope() { FaultHandler() = nullptr; }
    TFaultHandlerScope(const TFaultHandlerScope&) = delete;
    TFaultHandlerScope& operator=(const TFaultHandlerScope&) = delete;
};

}  // namespace brs::sample
