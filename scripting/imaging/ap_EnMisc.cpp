// The script library "EnMisc": the image library's number, date, unit, path and temporary-file routines,
// the hourglass, running a program and waiting for it, the pixel-format and length constants, the base
// exception class and the acquire and progress event adapters.
#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"

#include "imaging/core/EnMisc.h"

#include <QLoggingCategory>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it to posix_spawnp gives the child the
// environment of this process.
extern char** environ;

Q_LOGGING_CATEGORY(lcScriptEnMisc, "brs.script.enmisc")

namespace brs::script {
namespace {

// ---- Running a program ------------------------------------------------------------------------------

// Starts the program with its arguments (no shell), its input the null device, and waits in steps so that
// the run's Cancel ends the wait; a program still running then goes on, reaped by a thread of its own.
bool SpawnAndWait(TatPascalScripter& scripter, const QString& program, const QStringList& arguments, int& exitCode)
{
    // argv will point into these byte arrays, so the list is completed before the first pointer is
    // taken and must live until the spawn call has returned.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    // The argument list has no count; the null pointer marks its end.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // A name without a slash is searched for in PATH. The error comes back as the return value and
    // not in errno, and the file actions are released in either case before it is looked at.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    int status = 0;
    try {
        for (;;) {
            // With WNOHANG the call returns 0 at once while the child still runs, so the loop goes
            // on to Breathe and the short sleep. The end of the child is thus noticed about 20 ms
            // late at worst, plus the time Breathe takes.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (done < 0 && errno != EINTR) return false;   // it cannot be waited for
            scripter.Breathe();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (...) {
        // A child nobody waits for would remain as a zombie, so this thread blocks until it ends.
        // The pid is captured by value because this function's frame is gone by then.
        std::thread([pid] {
            int ignored = 0;
            waitpid(pid, &ignored, 0);
        }).detach();
        throw;
    }
    // A child ended by a signal has no exit code: the result is false and exitCode keeps its
    // value. Otherwise only the low eight bits arrive, so exit(258) is reported as 2.
    if (!WIFEXITED(status)) return false;
    exitCode = WEXITSTATUS(status);
    return true;
}

// Reads and writes go through RunnerLock, held by the callers. The local static is built at first
// use, so a runner can be set even before this file's own objects are initialised.
TExecWaitRunner& Runner()
{
    static TExecWaitRunner runner;
    return runner;
}
std::mutex RunnerLock;

// Returns a copy, so the lock is not held while a program runs and SetExecWaitRunner can replace
// the runner meanwhile.
TExecWaitRunner CurrentRunner()
{
    std::lock_guard lock(RunnerLock);
    return Runner();
}

// ---- The hourglass ------------------------------------------------------------------------------------

// BeginHourglass calls a run leaves open, per scripter; closed when the run ends.
std::mutex HourglassLock;
std::map<const TatPascalScripter*, int> OpenHourglasses;

void BeginHourglassV(TatCall& call)
{
    TatPascalScripter* scripter = &call.Scripter();
    BeginHourglass();
    bool first = false;
    {
        std::lock_guard lock(HourglassLock);
        // A new entry starts at 0, so only the call that raises the count from 0 to 1 registers
        // the clean-up. After Begin, End, Begin there are two clean-ups: the first closes the one
        // left open and erases the entry, the second finds 0 and does nothing.
        first = OpenHourglasses[scripter]++ == 0;
    }
    if (first)
        scripter->AtRunEnd([scripter] {
            int open = 0;
            {
                // The count is taken and the entry erased under the lock; the warning and the
                // EndHourglass calls follow after its release.
                std::lock_guard lock(HourglassLock);
                open = OpenHourglasses[scripter];
                OpenHourglasses.erase(scripter);
            }
            if (open > 0) qCWarning(lcScriptEnMisc) << "A script left" << open << "BeginHourglass calls open; closed";
            for (int i = 0; i < open; ++i) EndHourglass();
        });
}

void EndHourglassV(TatCall& call)
{
    EndHourglass();
    std::lock_guard lock(HourglassLock);
    const auto it = OpenHourglasses.find(&call.Scripter());
    // The count stops at zero, so surplus End calls cannot cancel out a later Begin in the
    // clean-up.
    if (it != OpenHourglasses.end() && it->second > 0) --it->second;
}

// ---- Routines -----------------------------------------------------------------------------------------

QString DateToDateStrV(TDateTime date, QString format) { return DateToDateStr(format, date); }
// Like the date wrapper above, this swaps the arguments: scripts give the value first, the library
// routine takes the format first.
QString TimeToTimeStrV(TDateTime time, QString format) { return TimeToTimeStr(format, time); }
// The record's corners as the routine takes them: Right and Bottom belong to the rectangle.
QRect Corners(const TRectWrapper& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)); }
// A QRect built from two points includes both, so Left 0 and Right 9 hand the routine a rectangle
// ten pixels wide.
int RectWidthV(TRectWrapper* r) { return RectWidth(Corners(*r)); }
int RectHeightV(TRectWrapper* r) { return RectHeight(Corners(*r)); }
int64_t SafeTruncV(double x) { return SafeTrunc(x); }

void DefineRoutines(TatLibrary& lib)
{
    // byRef lists the argument positions, counted from 0, that are written back to the script's
    // variables.
    const auto r = [&lib](const char* name, auto fn, std::initializer_list<int> byRef = {}) -> TatRoutine& {
        return BindRoutine(lib, QString::fromLatin1(name), fn, byRef);
    };
    r("DateToDateStr", &DateToDateStrV);
    r("TimeToTimeStr", &TimeToTimeStrV);
    r("MinInteger", &MinInteger);
    r("MaxInteger", &MaxInteger);
    r("MinFloat", &MinFloat);
    r("MaxFloat", &MaxFloat);
    r("RoundFloat", &RoundFloat);
    r("Power", &Power);
    r("BoundFloat", &BoundFloat);
    r("BoundInteger", &BoundInteger);
    r("IncWrap", &IncWrap);
    r("DecWrap", &DecWrap);
    // A constant where a variable belongs is refused when the result is written back, after the call.
    r("SwapIntegers", &SwapIntegers, {0, 1}).ByRefCheckedAfterCall = true;
    r("SafeTrunc", &SafeTruncV);
    r("IsOdd", &IsOdd);
    r("AreFlagsSet", &AreFlagsSet);
    r("InchesToCm", &InchesToCm);
    r("CmToInches", &CmToInches);
    r("InchesToPixels", &InchesToPixels);
    r("PixelsToInches", &PixelsToInches);
    lib.DefineMethod(QStringLiteral("BeginHourglass"), 0, false, &BeginHourglassV).ResultKind = QStringLiteral("none");
    lib.DefineMethod(QStringLiteral("EndHourglass"), 0, false, &EndHourglassV).ResultKind = QStringLiteral("none");
    r("AddBackSlashToPath", &AddBackSlashToPath);
    r("Ceiling", &Ceiling);
    r("Floor", &Floor);
    r("RectWidth", &RectWidthV);
    r("RectHeight", &RectHeightV);
    r("GetTempFileName", &GetTempFileName);
    TatRoutine& exec = lib.DefineMethod(QStringLiteral("ExecWait"), 3, true, [](TatCall& call) {
        // Starts from the caller's value, so a program that could not be started leaves the
        // script's variable as it was when the value is written back below.
        int exitCode = binding::Conv<int>::From(call.Arg(2), 2);
        // Splits at spaces and keeps double-quoted parts together: tool "a b" c gives three words.
        // No shell is involved, so wildcards and pipes have no effect. An empty command skips the
        // run and answers False.
        QStringList words = QProcess::splitCommand(call.Arg(0).ToString());
        bool done = false;
        if (!words.isEmpty()) {
            const QString program = words.takeFirst();
            const TExecWaitRunner runner = CurrentRunner();
            // A runner that has been set replaces the real process start altogether; with an empty
            // one the program is spawned here.
            done = runner ? runner(program, words, exitCode) : SpawnAndWait(call.Scripter(), program, words, exitCode);
        }
        call.Result = Variant(done);
        call.ArgRef(2) = Variant(exitCode);
    });
    exec.ByRefMask = binding::MaskOfIndexes({2});
    exec.ByRefCheckedAfterCall = true;
    exec.ResultKind = QStringLiteral("variant");
}

void DefineConstants(TatLibrary& lib)
{
    const char* const formats[] = {"ifBlackWhite", "ifGray16", "ifGray256", "ifColor16", "ifColor256", "ifTrueColor"};
    // The array position is the constant's value, from "ifBlackWhite" as 0 to "ifTrueColor" as 5.
    for (int i = 0; i < int(std::size(formats)); ++i) lib.AddConstant(QString::fromLatin1(formats[i]), Variant(i));
    lib.AddConstant(QStringLiteral("CCentimetersPerInch"), Variant(CCentimetersPerInch));
    lib.AddConstant(QStringLiteral("CMetersPerInch"), Variant(CMetersPerInch));
    // About 39.37, an inch being 0.0254 metres.
    lib.AddConstant(QStringLiteral("CInchesPerMeter"), Variant(1 / 0.0254));
}

void InitEnMisc(TatLibrary& lib)
{
    const TatScriptClass* exception = lib.FindClass(QStringLiteral("Exception"));
    lib.DefineClass(QStringLiteral("EVavuvuroError"), exception ? exception : &lib.DefineClass(QStringLiteral("Exception")));
    DefineRoutines(lib);
    DefineConstants(lib);
}

TatRegisteredLibrary EnMiscLibrary("EnMisc", InitEnMisc);

// Runs during static initialisation. Each template argument fixes the native signature that a
// script handler of the named event type is called through.
const bool EnMiscAdapters = [] {
    DefineEventAdapter<void(uint32_t, uint16_t, uint16_t, uint32_t)>(QStringLiteral("TAcquireEvent"));
    DefineEventAdapter<void(TPersistent*, uint8_t)>(QStringLiteral("TVavuvuroProgressEvent"));
    return true;
}();

}  // namespace

// Hands back the previous runner, so a caller can restore it later; setting an empty one brings
// back the built-in spawning.
TExecWaitRunner SetExecWaitRunner(TExecWaitRunner runner)
{
    std::lock_guard lock(RunnerLock);
    return std::exchange(Runner(), std::move(runner));
}

// Does nothing itself; calling it keeps this object file, and so the library's registration, in a
// statically linked program.
void LinkEnMiscLibrary() {}

}  // namespace brs::script
