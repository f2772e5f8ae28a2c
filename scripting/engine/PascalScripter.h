// TatPascalScripter: compiles Pascal-syntax source once into a resolved tree and runs it many times. It
// holds the source, the compiled program, the global objects and variables by name, the registered
// libraries and classes, the script-library options for `uses`, and the controls of runaway scripts
// (a cancel flag settable from any thread, a call-depth cap and an optional step budget).
//
// A scripter runs on one thread at a time; separate scripters share nothing and run in parallel.
#pragma once

#include "ScriptError.h"
#include "ScriptRegistry.h"
#include "ScriptValue.h"

#include <QHash>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace brs::script {

struct TProgram;
struct TRunContext;
namespace basic {
class TBasicObject;
}
struct TScriptRoutine;
class TSlotStack;

// The syntax a scripter reads its source in.
BRS_ENUM(TScriptLanguage, slPascal, slBasic)

class TatPascalScripter {
public:
    TatPascalScripter();
    ~TatPascalScripter();
    TatPascalScripter(const TatPascalScripter&) = delete;
    TatPascalScripter& operator=(const TatPascalScripter&) = delete;

    // ---- Source and compilation -------------------------------------------------------------
    const QStringList& SourceCode() const { return FSource; }
    void SetSourceCode(const QStringList& lines);
    void SetSourceText(const QString& text) { SetSourceCode(text.split(QLatin1Char('\n'))); }
    QString SourceText() const { return FSource.join(QLatin1Char('\n')); }
    bool Compiled() const { return FProgram != nullptr; }
    // Pascal (the default) or Basic; switching drops the compiled program.
    TScriptLanguage Language() const { return FLanguage; }
    void SetLanguage(TScriptLanguage language);
    // Compiles the source; raises EScriptError with the message and position of the first error.
    void Compile();
    // Runs at the start of every compile (loading compiled code included), before the source is read: a
    // host registers the objects the script may name there.
    std::function<void()> OnBeforeCompile;
    // Compiles when needed, then answers whether the script declares a routine of that name.
    bool RoutineExists(const QString& name);

    // Compiled code as a stream: a tag, a hash and the source. Loading checks both and recompiles
    // (reusing an earlier compilation of the same source); nothing else from a stream ever runs.
    void SaveCodeToStream(QIODevice& stream);
    void LoadCodeFromStream(QIODevice& stream);

    // ---- Running (each compiles first when needed; errors raise EScriptError) -----------------
    // Host hooks around each run that starts while nothing runs on this scripter (never around the runs
    // nested in one, such as a script's event handlers): OnRunStart first, before compiling and before the
    // routine is looked up (so it may process events), and OnRunEnd once the run has ended however it ended (what it throws is dropped). The flag is true for
    // the main block (Execute) and false for a routine (ExecuteSubroutine).
    std::function<void(bool MainBlock)> OnRunStart;
    std::function<void(bool MainBlock)> OnRunEnd;
    // The main block; it reads the predefined variable Input and returns its `result`.
    Variant Execute() { return Execute(Variant()); }
    Variant Execute(const Variant& input);
    // A routine of the script by name; arguments of var parameters are written back into args.
    Variant ExecuteSubroutine(const QString& name);
    Variant ExecuteSubroutine(const QString& name, std::vector<Variant>& args);
    // The same for a routine called again and again (event handlers): the arguments in place, and the
    // routine looked up once per compiled program (cache starts empty and belongs to the caller).
    struct TRoutineCache {
        uint64_t Version = 0;
        const TScriptRoutine* Routine = nullptr;
    };
    Variant ExecuteSubroutine(const QString& name, Variant* args, int count, TRoutineCache& cache);
    // The same with the arguments and the result as the engine's own values, none converted through a
    // Variant (the binding's event handlers): var parameters are written back into args.
    TScriptValue CallSubroutine(const QString& name, TScriptValue* args, int count, TRoutineCache& cache);

    // ---- Global objects and variables by name ---------------------------------------------------
    void AddObject(const QString& name, TPersistent* object) { AddVariable(name, Variant(object)); }
    void AddVariable(const QString& name, const Variant& value);
    void RemoveObject(const QString& name);
    bool HasObject(const QString& name) const;

    // ---- Registration ---------------------------------------------------------------------------
    // The scripter's own routines, constants and classes (global, found before the libraries).
    TatLibrary& Globals() { return *FOwn; }
    // The library "System": Exception, True and False, and what the run-time libraries add to it.
    TatLibrary& SystemLibrary() { return *FSystem; }
    TatRoutine& DefineMethod(const QString& name, int argCount, bool hasResult, TatNativeProc proc)
    {
        return FOwn->DefineMethod(name, argCount, hasResult, std::move(proc));
    }
    void AddConstant(const QString& name, const Variant& value) { FOwn->AddConstant(name, value); }
    TatScriptClass& DefineClass(const QString& name, const TatScriptClass* parent = nullptr,
                                const TClassInfo* info = nullptr);
    // Adds a library with global scope; adding one the scripter already has (by name) does nothing.
    // An unqualified name that several libraries define means the one added last.
    void AddLibrary(std::shared_ptr<TatLibrary> library);
    // Adds the library of that name from the process-wide catalogue (ignoring case); false when the
    // catalogue has none. `uses` of a name the scripter lacks does the same.
    bool AddLibrary(const QString& name);
    bool HasLibrary(const QString& name) const;
    // Puts the libraries named in order into that order (for which one an unqualified name means); the
    // others keep their places after them.
    void OrderLibraries(const QStringList& order);
    // The scripter's one entry of a class: made on first definition, returned (and completed with a
    // parent or C++ class it lacked) on every later one, whichever library defines it.
    TatScriptClass& ClassEntry(const QString& name, const TatScriptClass* parent, const TClassInfo* info);
    const std::vector<std::shared_ptr<TatLibrary>>& Libraries() const { return FLibraries; }
    const TatScriptClass* FindClass(const QString& name) const;
    // The registered class of an object: its own class or the nearest registered ancestor; null if none.
    const TatScriptClass* ClassOf(const TPersistent* object) const;
    const TatScriptClass& ExceptionClass() const { return *FExceptionClass; }

    // `uses` resolves a name that is no library to "<name>.psc" on SearchPath when UseScriptFiles is set.
    struct TLibOptions {
        QStringList SearchPath;
        bool UseScriptFiles = false;
    } LibOptions;

    // ---- Runaway scripts ------------------------------------------------------------------------
    // Ends the current run with a script error at its next backward jump or call, or inside a long native
    // routine (Sleep, Val); any thread may call. A Cancel while nothing runs ends the next run (or a
    // compile) at once; each run uses it up as it ends.
    void Cancel() { FCancel.store(true, std::memory_order_relaxed); }
    // A Cancel the user asked for: the run ends with "Script stopped by the user.".
    void CancelByUser()
    {
        FCancelByUser.store(true, std::memory_order_relaxed);
        Cancel();
    }
    // Takes a Cancel back that has not ended the run yet (the user chose to go on waiting).
    void ClearCancel()
    {
        FCancel.store(false, std::memory_order_relaxed);
        FCancelByUser.store(false, std::memory_order_relaxed);
    }
    bool CancelRequested() const { return FCancel.load(std::memory_order_relaxed); }
    bool CancelledByUser() const { return CancelRequested() && FCancelByUser.load(std::memory_order_relaxed); }
    // Ends the run as a Cancel does (a fatal script error with CancelMessage), from a long native routine.
    [[noreturn]] void ThrowCancelled() const;
    // The message of the script error a Cancel ends the run with.
    QString CancelMessage() const;
    // Called during a run every few thousand steps and from waiting natives (Sleep, waiting for a
    // program): the host may handle its events there, and may Cancel.
    std::function<void()> OnBreathe;
    // Also ends the run with the fatal script error "Script time limit exceeded" past TimeLimitMs.
    void Breathe();
    // Wall-clock time an outermost run may take, measured at each breath (so it covers Sleep and waiting
    // for a program); 0 = unlimited.
    int64_t TimeLimitMs = 0;
    // What the texts, arrays and slot stacks of a run may take on top of what its thread held when the
    // outermost run started; past it the run ends with the fatal script error "Out of memory". 0 = none.
    // The program's scripters take the user's setting "Scripting"/"MemoryBudgetMB" (ConfiguredMemoryBudget:
    // megabytes; a missing value, one that is no number or one under MinMemoryBudgetMB gives the default).
    static constexpr int64_t DefaultMemoryBudget = int64_t(512) << 20;
    static constexpr int MinMemoryBudgetMB = 16;
    static int64_t ConfiguredMemoryBudget();
    int64_t MemoryBudget = DefaultMemoryBudget;
    bool Running() const { return FRunning.load(std::memory_order_relaxed) > 0; }
    // Deeper recursion is a "Stack overflow" script error; without a smaller cap here, the stack guard
    // ends recursion at about 3,000 nested calls.
    int MaxCallDepth = 1000000;
    int64_t StepBudget = 0;    // backward jumps and calls per run; 0 = unlimited

    // Lives as long as the scripter: what may outlive it (a script's handler on a program event) holds
    // it weakly and does nothing once it expired.
    std::weak_ptr<const void> LifetimeToken() const { return FLifetime; }
    // A script routine set as the handler of an object's event: clear takes it out of the object again.
    // The scripter clears it when it is destroyed, and when a compile leaves no routine of that name; a
    // later handler of the same object and event replaces the earlier entry.
    void TrackHandler(const void* object, const QString& event, const QString& routine, std::function<void()> clear);
    // Whether the compiled program (without compiling) has a routine of that name; true while nothing is
    // compiled.
    bool RoutineMayExist(const QString& name) const;
    // The same answered from a routine cache filled for the current program, without a look-up.
    bool RoutineMayExist(const QString& name, const TRoutineCache& cache) const;

    // ---- For the engine ---------------------------------------------------------------------------
    const Variant& ObjectValue(int slot) const { return FObjects[static_cast<size_t>(slot)]; }
    // Counts the changes of the global objects and variables (the engine keeps their values converted
    // until the next change).
    uint64_t ObjectsVersion() const { return FObjectsVersion; }
    bool ObjectPresent(int slot) const { return FObjectPresent[static_cast<size_t>(slot)]; }
    int ObjectSlot(const QString& name) const;   // -1 when no object of that name was ever added
    const QString& ObjectName(int slot) const { return FObjectNames[static_cast<size_t>(slot)]; }
    TScriptExceptionObject* NewException(const QString& message, const QString& className);
    bool OwnsObject(TPersistent* object) const { return FOwned.count(object) != 0; }
    void FreeOwned(TPersistent* object);
    // Objects a class method (a constructor) gave the script: the script may free these.
    void NoteCreated(TPersistent* object);
    bool ForgetCreated(TPersistent* object)
    {
        const bool was = FCreated.erase(object) != 0;
        CountCreated();
        return was;
    }
    bool CreatedByScript(TPersistent* object) const { return FCreated.count(object) != 0; }
    std::optional<QString> ReadLibraryFile(const QString& name) const;   // none when not found
    // Runs fn once when the outermost run now going on ends, however it ends (a binding undoes there
    // what a script left half done); with no run going on, fn runs at once.
    void AtRunEnd(std::function<void()> fn);
    // Objects of script classes derived from a class of the program: the program's object is what the
    // script holds, and the script's part of it (its class, variables and members) lives here. The
    // scripter takes the part over; it goes when the object is gone (freed by the script, at a run's end,
    // or by the program) and with the scripter.
    void AttachScriptPart(TPersistent* object, basic::TBasicObject* part);
    // The script's part of an object; null when it has none (or it is gone).
    basic::TBasicObject* ScriptPartOf(const TPersistent* object) const
    {
        return FParts.empty() ? nullptr : FindScriptPart(object);
    }
    bool HasScriptParts() const { return !FParts.empty(); }
    // Takes the part out without deleting it (the caller frees it with its object); the second form
    // wherever it is.
    void DetachScriptPart(const TPersistent* object);
    void ForgetScriptPart(const basic::TBasicObject* part);

private:
    std::shared_ptr<TProgram> Program();
    // The compiled program (compiled first when needed), without a reference of its own: a run holds
    // it by address, and a program replaced while a run is active is kept until the outermost run ends.
    TProgram& CurrentProgram();
    void ReplaceProgram(std::shared_ptr<TProgram> next);
    void FreeCreated(const TProgram* kept);
    void EndRunLeftovers(const TProgram* program);
    [[noreturn]] void RunFailed(TRunContext& c, bool outermost, const TProgram* program);
    // Nothing made, nothing held (every run of a one-line script): nothing for FreeCreated to look at.
    bool NothingCreated() const
    {
        return FCreated.empty() && FOwned.empty() && FParts.empty() && FCreatedCharge.Bytes() == 0;
    }
    // The objects the program's globals and the host's objects hold, and what script objects among them hold.
    std::unordered_set<const TPersistent*> HeldObjects(const TProgram* kept) const;
    void TerminateGoing(const TProgram* kept);
    // The objects the script made count against its memory budget, each as much as a small object takes.
    static constexpr int64_t CreatedObjectBytes = 256;
    void CountCreated() { FCreatedCharge.Set(static_cast<int64_t>(FCreated.size()) * CreatedObjectBytes); }
    // A run's body answers a Variant (the host's calls) or the engine's value (CallSubroutine).
    template <class Body>
    using TRunResult = std::invoke_result_t<Body&, TRunContext&>;
    template <class Body>
    TRunResult<Body> RunGuarded(bool mainBlock, Body body);
    template <class Body>
    TRunResult<Body> RunHooked(bool mainBlock, Body& body);
    template <class Body>
    TRunResult<Body> RunCore(Body& body);
    // The routine a cache names for the current program, looked up when the cache is not filled for it.
    const TScriptRoutine& CachedRoutine(TRunContext& c, const QString& name, TRoutineCache& cache) const;
    void RegistryChanged();
    basic::TBasicObject* FindScriptPart(const TPersistent* object) const;
    void DropGoneScriptParts();

    QStringList FSource;
    TScriptLanguage FLanguage = slPascal;
    std::shared_ptr<TProgram> FProgram;
    std::vector<std::shared_ptr<TProgram>> FRetired;       // replaced while a run used them
    uint64_t FProgramVersion = 1;                          // moves on with every program replaced
    QHash<QByteArray, std::shared_ptr<TProgram>> FCache;   // by source hash
    std::shared_ptr<TatLibrary> FSystem;                   // Exception and the built-in constants
    std::shared_ptr<TatLibrary> FOwn;
    std::vector<std::shared_ptr<TatLibrary>> FLibraries;
    std::vector<std::unique_ptr<TatScriptClass>> FClassStore;   // entries made here
    std::vector<TatScriptClass*> FClassOrder;                   // every entry, in definition order
    QHash<TNameKey, TatScriptClass*> FClassEntries;
    mutable QHash<const TClassInfo*, const TatScriptClass*> FClassByInfo;
    const TatScriptClass* FExceptionClass = nullptr;
    std::vector<Variant> FObjects;
    uint64_t FObjectsVersion = 1;
    std::vector<QString> FObjectNames;
    QHash<TNameKey, int> FObjectSlots;
    std::vector<bool> FObjectPresent;
    std::unordered_set<TPersistent*> FOwned;
    std::unordered_map<TPersistent*, TObjectHandle> FCreated;   // with the handle it had when made
    struct TScriptPart {
        TObjectHandle Handle;            // the object's, so that another object made at its address has none
        basic::TBasicObject* Part = nullptr;   // owned
    };
    std::unordered_map<const TPersistent*, TScriptPart> FParts;
    TScriptMemoryCharge FCreatedCharge;
    struct TRunContext* FActive = nullptr;
    std::unique_ptr<TSlotStack> FStack;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FCancelByUser{false};
    QDeadlineTimer FDeadline{QDeadlineTimer::Forever};
    std::atomic<int> FRunning{0};
    bool FStartingRun = false;   // compiling for a run that is about to start
    std::shared_ptr<const char> FLifetime = std::make_shared<const char>(0);
    std::vector<std::function<void()>> FAtRunEnd;
    struct THandlerEntry {
        QString Routine;
        std::function<void()> Clear;
    };
    QHash<QPair<quintptr, QString>, THandlerEntry> FHandlers;
    void ClearHandlers(bool all);
};

// The scripter of Basic-syntax scripts: the same engine, libraries, globals and bindings.
class TatBasicScripter : public TatPascalScripter {
public:
    TatBasicScripter() { SetLanguage(slBasic); }
};

}  // namespace brs::script
