// What the whole image library shares: its exception class, the pixel-format type, the progress event with
// the one progress convention (ReportPercentProgress and TProgressReporter), and small numeric, path, date,
// cursor and process helpers.
#pragma once

#include "foundation/base/SysUtils.h"
#include "foundation/objects/TypInfo.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

namespace brs {

// The image library's error: a message and nothing else.
class EVavuvuroError : public Exception { using Exception::Exception; };

// Pixel formats of a TDibGraphic (bits per pixel 1, 4, 8, 4, 8, 24).
BRS_ENUM(TImageFormat, ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor)

// Progress of a reader, writer or transform: the whole percentage 0..100.
using TVavuvuroProgressEvent = TEvent<void(TPersistent* Sender, uint8_t PercentProgress)>;
// Declared for scripts; nothing in the program raises it.
using TAcquireEvent = TEvent<void(uint32_t DibHandle, uint16_t XDpi, uint16_t YDpi, uint32_t CallBackData)>;

constexpr double CCentimetersPerInch = 2.54;
constexpr double CMetersPerInch = 0.0254;
constexpr double CInchesPerMeter = 39.370078740157480317;

// Memory for pixels and other large work pictures, zeroed unless Zero is false, released with
// FreePixelMemory (TPixelMemoryFree); nullptr when there is not enough. A large block is mapped on its own,
// fresh from the system and so already zeroed, with its whole 2 MiB stretches backed by huge pages where
// the system allows it: touching tens of megabytes of fresh memory page by page costs more than decoding a
// JPEG into it. A few freed large blocks (at most 128 MiB) are kept for the next pictures of those sizes.
uint8_t* AllocatePixelMemory(size_t Size, bool Zero = true);
void FreePixelMemory(uint8_t* Block);
struct TPixelMemoryFree {
    void operator()(uint8_t* p) const { FreePixelMemory(p); }
};
using TPixelMemory = std::unique_ptr<uint8_t[], TPixelMemoryFree>;

// Reports the percentage of Position in Low..High (0 when the range is empty, bounded to 0..100) through
// Event when it differs from LastPercent, and returns it; 0 without an event. Callers keep the result as
// their next LastPercent; 255 means "nothing reported yet". Exceptions of the handler pass to the caller.
uint8_t ReportPercentProgress(TPersistent* Sender, int64_t Position, int64_t Low, const TVavuvuroProgressEvent& Event,
                              int64_t High, uint8_t LastPercent);

// The library's progress convention for one piece of work: Start reports 0, Row reports row y of Height
// (position y in 0..Height-1), Done reports 100; each call raises the event only when the whole
// percentage changes. Transforms pass themselves as Sender, format classes the graphic.
class TProgressReporter {
public:
    TProgressReporter(TPersistent* Sender, TVavuvuroProgressEvent Event)
        : FSender(Sender), FEvent(std::move(Event)) {}
    void Start() { Report(0, 0, 100); }
    void Row(int y, int Height) { Report(y, 0, int64_t(Height) - 1); }
    void Done() { Report(100, 0, 100); }
    void Report(int64_t Position, int64_t Low, int64_t High)
    {
        FLastPercent = ReportPercentProgress(FSender, Position, Low, FEvent, High, FLastPercent);
    }
    uint8_t LastPercent() const { return FLastPercent; }

private:
    TPersistent* FSender;
    TVavuvuroProgressEvent FEvent;
    uint8_t FLastPercent = 255;
};

// ---- Numeric helpers ------------------------------------------------------------------------------
inline int MinInteger(int a, int b) { return a < b ? a : b; }
inline int MaxInteger(int a, int b) { return a > b ? a : b; }
inline double MinFloat(double a, double b) { return a < b ? a : b; }
inline double MaxFloat(double a, double b) { return a >= b ? a : b; }
inline int BoundInteger(int Value, int Min, int Max) { return MinInteger(MaxInteger(Value, Min), Max); }
inline double BoundFloat(double Value, double Min, double Max) { return MinFloat(MaxFloat(Value, Min), Max); }
inline int IncWrap(int Value, int Min, int Max) { return Value < Max ? Value + 1 : Min; }
inline int DecWrap(int Value, int Min, int Max) { return Value > Min ? Value - 1 : Max; }
inline void SwapIntegers(int& a, int& b) { int t = a; a = b; b = t; }
inline bool IsOdd(int Value) { return (Value & 1) != 0; }
inline bool AreFlagsSet(uint32_t Value, uint32_t Flags) { return (Value & Flags) == Flags; }

// Truncation toward zero; a value outside the 64-bit range (or not a number) raises
// Exception "EnMisc unit: Error in SafeTrunc.".
int64_t SafeTrunc(double x);
// The smallest integer >= x and the largest <= x; raise like SafeTrunc outside the 32-bit range.
int Ceiling(double x);
int Floor(double x);
// Value written with Digits decimals and read back (fixed "C" format).
double RoundFloat(double Value, int Digits);
// Base to the power Exponent as 2^(Exponent * log2 Base); Base must be above 0 (else Exception).
double Power(double Base, double Exponent);
inline double InchesToCm(double Inches) { return Inches * CCentimetersPerInch; }
inline double CmToInches(double Cm) { return Cm / CCentimetersPerInch; }
// Inches x Dpi rounded halves to even.
int InchesToPixels(double Inches, uint16_t Dpi);
// Pixels / Dpi rounded to a whole number (halves to even); Dpi 0 raises Exception.
double PixelsToInches(int Pixels, uint16_t Dpi);
// Inclusive width and height of a rectangle given by its corners: QRect(QPoint(Left, Top), QPoint(Right,
// Bottom)) gives Right - Left + 1 and Bottom - Top + 1.
inline int RectWidth(const QRect& r) { return r.right() - r.left() + 1; }
inline int RectHeight(const QRect& r) { return r.bottom() - r.top() + 1; }

// ---- Paths, dates, cursor, temporary files, processes ----------------------------------------------
// The path with one trailing "/" ("/" for an empty path; unchanged when it already ends in "/").
QString AddBackSlashToPath(const QString& Path);
// A date or time in a Delphi format ("dd/mm/yyyy", "hh:nn:ss", "mmm d, yyyy", "h:mm am/pm" ...). No
// process-wide format is touched, so these are safe on any thread.
QString DateToDateStr(const QString& Format, TDateTime Date);
QString TimeToTimeStr(const QString& Format, TDateTime Time);
// Counted wait cursor of the GUI thread: the first Begin calls the hook with true, the matching last End
// with false; calls from other threads only count. The image library shows nothing itself: the GUI layer
// installs the hook (the program does at start).
using THourglassHook = void (*)(bool Busy);
THourglassHook SetHourglassHook(THourglassHook Hook);  // answers the one replaced
void BeginHourglass();
void EndHourglass();
int HourglassCount();
// The hourglass for the life of a scope: begun when made, ended when gone (also when an exception leaves
// the scope).
class THourglassScope {
public:
    THourglassScope() { BeginHourglass(); }
    ~THourglassScope() { EndHourglass(); }
    THourglassScope(const THourglassScope&) = delete;
    THourglassScope& operator=(const THourglassScope&) = delete;
};
// The first free name <folder>/<Prefix><n><Extension> (n = 0, 1, ...) in this process's private temporary
// folder (made with owner-only access on first use, removed when the process ends). The file is not
// created. "/" in Prefix or Extension is replaced by "_", so the name always stays in that folder.
// Raises Exception "EnMisc.CreateTempFile.GetTempPath failed" when the folder cannot be made.
QString GetTempFileName(const QString& Prefix, const QString& Extension);
// Runs a program and waits for its end. CommandLine is split at blanks into program and arguments (double
// quotes group words, as on a Windows command line); no shell runs it. False when it cannot be started or did not exit
// normally; otherwise ExitCode is its exit code. Visible has no effect on this platform.
bool ExecWait(const QString& CommandLine, bool Visible, int& ExitCode);

}  // namespace brs
