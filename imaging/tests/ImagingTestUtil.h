// Small helpers shared by the image library's tests.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <functional>
#include <memory>

namespace brs::test {

// The message of the exception f raises, or "<no exception>".
inline QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// The wall-clock guard of a forked child that runs Seconds in a plain build: sanitizer builds run several
// times slower, and their whole-binary runs share the machine with every other test binary, so it grows
// there (processor-time and memory checks stay as they are).
inline unsigned ChildAlarmSeconds(unsigned Seconds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return Seconds * 5;
#else
    return Seconds;
#endif
}

// ThreadSanitizer keeps shadow memory for every byte the program touches and runs it several times slower: in
// its build the processor-time and memory bounds of the hostile-input tests grow by this factor (they still
// catch a read that runs away). Other builds keep them as they are.
inline int ThreadSanitizerBoundFactor()
{
#if defined(__SANITIZE_THREAD__)
    return 4;
#else
    return 1;
#endif
}

// A new zeroed image of the format at the given resolution.
inline std::unique_ptr<TDibGraphic> MakeImage(TImageFormat format, int w, int h, uint16_t dpi = 72)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, format, nullptr, dpi, dpi);
    return g;
}

// A format class that stores every image in one format of its own (Kept), whatever NewImage is asked for.
class TKeptFormatGraphic : public TDibGraphic {
    BRS_CLASS(TKeptFormatGraphic, TDibGraphic)
public:
    TImageFormat Kept = ifTrueColor;
    void NewImage(int Width, int Height, TImageFormat, const TMaxLogPalette*, uint16_t XDpi, uint16_t YDpi) override
    {
        TDibGraphic::NewImage(Width, Height, Kept, nullptr, XDpi, YDpi);
    }
};

}  // namespace brs::test
