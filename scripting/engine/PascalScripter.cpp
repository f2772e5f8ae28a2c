#include "PascalScripter.h"

#include "BasicRuntime.h"

#include "BasicParser.h"
#include "ScriptParser.h"
#include "ScriptTree.h"
#include "foundation/dialogs/DialogDeadline.h"
#include "foundation/objects/Classes.h"
#include "foundation/settings/omPublic.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <new>
#include <optional>
#include <pthread.h>

namespace brs::script {

namespace {

constexpr char CodeTag[8] = {'B', 'R', 'S', 'P', 'S', 'C', '0', '1'};
constexpr qint64 MaxCodeSource = qint64(64) << 20;
constexpr qint64 MaxLibraryFile = qint64(16) << 20;
constexpr int MaxCachedPrograms = 64;

QByteArray SourceHash(const QByteArray& utf8)
{
    return QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
}

[[noreturn]] void BadStream(const QString& why)
{
    throw EScriptError(QStringLiteral("Invalid compiled script stream: %1").arg(why), 0, 0);
}

// How far below the start of a run scripts may use the stack: about 3,000 nested script calls, never
// closer than a margin to the real end of the thread's stack (sanitizers make every frame larger).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t StackBudget = size_t(6) << 20;
constexpr size_t StackMargin = size_t(1) << 20;
#else
constexpr size_t StackBudget = size_t(11) << 18;   // 2.75 MB
constexpr size_t StackMargin = size_t(256) << 10;
#endif

// The lowest address of the calling thread's stack plus the margin (null when unknown), found once per
// thread: for the main thread the look-up reads /proc/self/maps, far too slow for every run of a one-line
// script.
__attribute__((noinline)) const char* FindThreadStackFloor()
{
    const char* found = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) found = static_cast<const char*>(low) + StackMargin;
        pthread_attr_destroy(&attr);
    }
    return found;
}

// Constant-initialised, so that reading them needs no guard of a dynamic initialisation.
constinit thread_local const char* StackFloor = nullptr;
constinit thread_local bool StackFloorKnown = false;

const char* ThreadStackFloor()
{
    if (!StackFloorKnown) [[unlikely]] {
        StackFloor = FindThreadStackFloor();
        StackFloorKnown = true;
    }
    return StackFloor;
}

const char* StackLimitBelow(const char* here)
{
    // As an address, not as a pointer into the caller's variable (which the compiler would take for an
    // index far outside it).
    const char* limit = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(here) - StackBudget);
    const char* floor = ThreadStackFloor();
    return floor && floor > limit ? floor : limit;
}

}  // namespace

TatPascalScripter::TatPascalScripter()
    : FSystem(std::make_shared<TatLibrary>(QStringLiteral("System"), this)),
      FOwn(std::make_shared<TatLibrary>(QString(), this)),
      FStack(std::make_unique<TSlotStack>())
{
    TatScriptClass& ex = FSystem->DefineClass(QStringLiteral("Exception"), nullptr,
                                              &TScriptExceptionObject::StaticClass());
    ex.DefineMethod(QStringLiteral("Create"), 1, true, [](TatCall& call) {
        const QString cls = call.Class() ? call.Class()->Name() : QStringLiteral("Exception");
        call.Result = Variant(static_cast<TPersistent*>(call.Scripter().NewException(call.Arg(0).ToString(), cls)));
    }, true);
    ex.DefineProp(QStringLiteral("Message"), 0,
                  [](TatCall& call) { call.Result = static_cast<TScriptExceptionObject*>(call.Object())->FMessage; },
                  [](TatCall& call) { static_cast<TScriptExceptionObject*>(call.Object())->FMessage = call.Value().ToString(); });
    FExceptionClass = &ex;
    FSystem->AddConstant(QStringLiteral("True"), Variant(true));
    FSystem->AddConstant(QStringLiteral("False"), Variant(false));
    FSystem->AddConstant(QStringLiteral("MaxInt"), Variant(INT_MAX));
    // The kinds of TVarRec.VType, for routines with array of const parameters.
    static const char* const VarRecTypes[] = {"vtInteger", "vtBoolean", "vtChar", "vtExtended", "vtString", "vtPointer",
                                              "vtPChar", "vtObject", "vtClass", "vtWideChar", "vtPWideChar", "vtAnsiString",
                                              "vtCurrency", "vtVariant", "vtInterface", "vtWideString", "vtInt64", "vtQWord",
                                              "vtUnicodeString"};
    for (int i = 0; i < static_cast<int>(std::size(VarRecTypes)); ++i) FSystem->AddConstant(QLatin1String(VarRecTypes[i]), Variant(i));
    FLibraries.push_back(FSystem);
}

TatPascalScripter::~TatPascalScripter()
{
    ClearHandlers(true);
    FreeCreated(nullptr);
    FProgram.reset();
    FCache.clear();
    for (TPersistent* obj : FOwned) delete obj;
    // Parts of objects the program keeps (an owner took them) go with the scripter that knew their class.
    for (auto& [object, part] : FParts) delete part.Part;
}

void TatPascalScripter::SetSourceCode(const QStringList& lines)
{
    if (lines == FSource && FProgram) return;
    FSource = lines;
    ReplaceProgram(nullptr);
}

void TatPascalScripter::SetLanguage(TScriptLanguage language)
{
    if (language == FLanguage) return;
    FLanguage = language;
    ReplaceProgram(nullptr);
}

void TatPascalScripter::Compile()
{
    if (OnBeforeCompile) OnBeforeCompile();
    const QString text = SourceText();
    const QByteArray hash = SourceHash(text.toUtf8()) + char(FLanguage);
    std::shared_ptr<TProgram> program = FCache.value(hash);
    if (!program) {
        try {
            program = FLanguage == slBasic ? CompileBasic(*this, text) : CompilePascal(*this, text);
        } catch (const EScriptError&) {
            // A Cancel that stopped a compile of its own (not one for a run) is used up with it.
            if (!FStartingRun && FRunning.load() == 0) ClearCancel();
            throw;
        }
        if (!program->UsesFiles) {
            if (FCache.size() >= MaxCachedPrograms) FCache.clear();
            FCache.insert(hash, program);
        }
    }
    program->InitGlobals();
    ReplaceProgram(std::move(program));
    if (!FHandlers.isEmpty()) ClearHandlers(false);
}

std::shared_ptr<TProgram> TatPascalScripter::Program()
{
    if (!FProgram) Compile();
    return FProgram;
}

TProgram& TatPascalScripter::CurrentProgram()
{
    if (!FProgram) Compile();
    return *FProgram;
}

void TatPascalScripter::ReplaceProgram(std::shared_ptr<TProgram> next)
{
    if (FActive && FProgram && FProgram != next) FRetired.push_back(std::move(FProgram));
    FProgram = std::move(next);
    ++FProgramVersion;
}

bool TatPascalScripter::RoutineExists(const QString& name)
{
    return Program()->RoutineByName.contains(TNameKey{name});
}

void TatPascalScripter::SaveCodeToStream(QIODevice& stream)
{
    const QByteArray utf8 = Program()->Source.toUtf8();
    QByteArray out(CodeTag, sizeof CodeTag);
    out += SourceHash(utf8);
    char len[4];
    qToLittleEndian<quint32>(static_cast<quint32>(utf8.size()), len);
    out.append(len, 4);
    out += utf8;
    if (stream.write(out) != out.size()) throw EWriteError(QStringLiteral("Could not write the compiled script"));
}

void TatPascalScripter::LoadCodeFromStream(QIODevice& stream)
{
    const QByteArray head = stream.read(sizeof CodeTag + 32 + 4);
    if (head.size() != static_cast<qsizetype>(sizeof CodeTag + 32 + 4) || !head.startsWith(QByteArray(CodeTag, sizeof CodeTag)))
        BadStream(QStringLiteral("unknown format"));
    const QByteArray hash = head.mid(sizeof CodeTag, 32);
    const quint32 len = qFromLittleEndian<quint32>(head.constData() + sizeof CodeTag + 32);
    if (len > MaxCodeSource) BadStream(QStringLiteral("source too large"));
    const QByteArray utf8 = stream.read(len);
    if (utf8.size() != static_cast<qsizetype>(len)) BadStream(QStringLiteral("truncated"));
    if (SourceHash(utf8) != hash) BadStream(QStringLiteral("checksum mismatch"));
    FSource = QString::fromUtf8(utf8).split(QLatin1Char('\n'));
    ReplaceProgram(nullptr);
    Compile();
}

// ---- Running ---------------------------------------------------------------------------------------

template <class Body>
TatPascalScripter::TRunResult<Body> TatPascalScripter::RunGuarded(bool mainBlock, Body body)
{
    if (!FActive && (OnRunStart || OnRunEnd)) return RunHooked(mainBlock, body);
    return RunCore(body);
}

// The host's hooks around an outermost run: the start hook before anything of the run exists.
template <class Body>
__attribute__((noinline)) TatPascalScripter::TRunResult<Body> TatPascalScripter::RunHooked(bool mainBlock, Body& body)
{
    if (OnRunStart) OnRunStart(mainBlock);
    struct THostEnd {
        TatPascalScripter& S;
        bool MainBlock;
        ~THostEnd()
        {
            if (!S.OnRunEnd) return;
            try {
                S.OnRunEnd(MainBlock);
            } catch (...) {
            }
        }
    } hostEnd{*this, mainBlock};
    return RunCore(body);
}

template <class Body>
TatPascalScripter::TRunResult<Body> TatPascalScripter::RunCore(Body& body)
{
    TRunContext* outer = FActive;
    // Held by address: a program the script replaces meanwhile stays in FRetired until the outermost run
    // ends (no reference count to update on every run of a one-line script).
    TProgram* program = nullptr;
    // The outermost run: a Cancel that came before it ends it at once (also while compiling), and it
    // is used up when the run ends; objects the run made and never freed go with it.
    struct TOutermost {
        TatPascalScripter& S;
        bool Is;
        const TProgram* Program;
        __attribute__((always_inline)) ~TOutermost()
        {
            if (!Is) return;
            if (!S.FAtRunEnd.empty() || !S.FRetired.empty() || (Program && !S.NothingCreated())) [[unlikely]]
                S.EndRunLeftovers(Program);
            S.ClearCancel();
        }
    } outermost{*this, outer == nullptr, nullptr};
    std::optional<TScriptMemory::TBudget> budget;
    std::optional<TDialogDeadlineScope> dialogs;   // a dialog the run opens closes when its time is up
    if (!outer) {
        budget.emplace(MemoryBudget);
        if (TimeLimitMs > 0) {
            FDeadline = QDeadlineTimer(TimeLimitMs);
            dialogs.emplace(FDeadline);
        } else if (!FDeadline.isForever()) {
            FDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        }
    }
    FStartingRun = !outer;
    try {
        program = &CurrentProgram();
    } catch (const Exception&) {
        FStartingRun = false;
        throw;
    }
    FStartingRun = false;
    outermost.Program = program;
    TRunContext c{*this, *program, *FStack, FCancel};
    c.Globals = program->Globals.data();
    c.MaxDepth = MaxCallDepth;
    if (StepBudget > 0) {
        c.StartSteps(StepBudget);
    } else {
        c.StepsLeft = TRunContext::PollSlice;   // what StartSteps gives for no budget
        c.BudgetLeft = INT64_MAX - TRunContext::PollSlice;
    }
    const char base = 0;
    c.StackLimit = StackLimitBelow(&base);
    if (outer) {
        c.Depth = outer->Depth;
        c.StepsLeft = outer->StepsLeft;
        c.BudgetLeft = outer->BudgetLeft;
        c.StackLimit = outer->StackLimit;
    }
    struct TActive {
        TatPascalScripter& S;
        TRunContext* Outer;
        TRunContext& C;
        ~TActive()
        {
            if (Outer) {
                Outer->StepsLeft = C.StepsLeft;
                Outer->BudgetLeft = C.BudgetLeft;
            }
            S.FActive = Outer;
            // Only the run's thread changes the count; other threads only read it.
            S.FRunning.store(S.FRunning.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        }
    } active{*this, outer, c};
    FActive = &c;
    FRunning.store(FRunning.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // The body's value is made where the run's result goes (no copy of it on the way out).
    TRunResult<Body> result = [&]() -> TRunResult<Body> {
        try {
            return body(c);
        } catch (...) {
            RunFailed(c, outer == nullptr, program);
        }
    }();
    if (!outer) {
        // An object the run hands back as its result passes to the host.
        if (result.IsObject() && result.ToObject()) [[unlikely]] {
            FCreated.erase(result.ToObject());
            FOwned.erase(result.ToObject());
            CountCreated();
        }
        if (!FCreated.empty()) [[unlikely]] {
            try {
                TerminateGoing(program);
            } catch (...) {
                RunFailed(c, true, program);
            }
        }
    }
    return result;
}

// What ended a run, as the host sees it: every error a script error with its line; called from a handler
// of the run, with the error being handled (kept out of the run's own code, which it would only make longer).
[[noreturn]] __attribute__((noinline)) void TatPascalScripter::RunFailed(TRunContext& c, bool outermost, const TProgram* program)
{
    const bool outer = !outermost;
    const auto line = [&c] { return c.Current ? c.Current->Line : 0; };
    const auto col = [&c] { return c.Current ? c.Current->Col : 0; };
    // A run that ends with an error still ends its Basic objects; their own errors give way to it.
    const auto terminateQuietly = [&] {
        if (FCreated.empty()) return;
        try {
            TerminateGoing(program);
        } catch (...) {
        }
    };
    try {
        throw;
    } catch (EScriptError& e) {
        if (e.Line == 0) { e.Line = line(); e.Col = col(); }
        // What a picture refused for the budget raised ends the run as the budget does.
        if (!outer && !e.Fatal && TScriptMemory::Exhausted()) throw EScriptError(QStringLiteral("Out of memory"), e.Line, e.Col, true);
        if (!outer && !e.Fatal) terminateQuietly();
        throw;
    } catch (const TScriptRaise& r) {
        if (!outer && TScriptMemory::Exhausted()) {
            FreeOwned(r.Object);
            throw EScriptError(QStringLiteral("Out of memory"), r.Line, r.Col, true);
        }
        if (!outer) terminateQuietly();
        // The error keeps its class and values for a run around this one (a native that called in).
        EScriptError error(r.Object->FMessage, r.Line, r.Col);
        error.ClassName = r.Object->FClassName;
        error.Fields = r.Object->FFields;
        FreeOwned(r.Object);
        throw error;
    } catch (const Exception& e) {
        if (!outer && TScriptMemory::Exhausted()) throw EScriptError(QStringLiteral("Out of memory"), line(), col(), true);
        throw EScriptError(e.Message(), line(), col());
    } catch (const std::bad_alloc&) {
        throw EScriptError(QStringLiteral("Out of memory"), line(), col(), true);
    } catch (const std::exception& e) {
        throw EScriptError(QString::fromUtf8(e.what()), line(), col());
    }
}

// What an outermost run leaves to its end besides the Cancel (a one-line script's runs leave none of it).
__attribute__((noinline)) void TatPascalScripter::EndRunLeftovers(const TProgram* program)
{
    if (!FAtRunEnd.empty())
        for (auto pending = std::exchange(FAtRunEnd, {}); auto& fn : pending) fn();
    if (program && !NothingCreated()) FreeCreated(program);
    if (!FRetired.empty()) FRetired.clear();
}

void TatPascalScripter::Breathe()
{
    if (FDeadline.hasExpired()) throw EScriptError(QStringLiteral("Script time limit exceeded"), 0, 0, true);
    TScriptMemory::CheckExhausted();
    if (!OnBreathe) return;
    // What the host does meanwhile (painting, its own pictures) is not the script's to pay for.
    const TMemoryAccountScope host(nullptr);
    OnBreathe();
}

void TatPascalScripter::ThrowCancelled() const { throw EScriptError(CancelMessage(), 0, 0, true); }

QString TatPascalScripter::CancelMessage() const
{
    return FCancelByUser.load(std::memory_order_relaxed) ? QStringLiteral("Script stopped by the user.")
                                                         : QStringLiteral("Script execution was cancelled");
}

Variant TatPascalScripter::Execute(const Variant& input)
{
    return RunGuarded(true, [&](TRunContext& c) { return c.Program.Run(c, input); });
}

Variant TatPascalScripter::ExecuteSubroutine(const QString& name)
{
    std::vector<Variant> none;
    return ExecuteSubroutine(name, none);
}

Variant TatPascalScripter::ExecuteSubroutine(const QString& name, std::vector<Variant>& args)
{
    // The routine is looked up inside the run, after the host's start hook and the compile.
    return RunGuarded(false, [&](TRunContext& c) {
        const TScriptRoutine* r = c.Program.RoutineByName.value(TNameKey{name});
        if (!r) throw EScriptError(QStringLiteral("Routine not found: '%1'").arg(name), 0, 0);
        return c.Program.Call(c, *r, args.data(), static_cast<int>(args.size()));
    });
}

const TScriptRoutine& TatPascalScripter::CachedRoutine(TRunContext& c, const QString& name, TRoutineCache& cache) const
{
    if (cache.Version != FProgramVersion || !cache.Routine) {
        cache.Routine = c.Program.RoutineByName.value(TNameKey{name});
        cache.Version = FProgramVersion;
    }
    if (!cache.Routine) throw EScriptError(QStringLiteral("Routine not found: '%1'").arg(name), 0, 0);
    return *cache.Routine;
}

Variant TatPascalScripter::ExecuteSubroutine(const QString& name, Variant* args, int count, TRoutineCache& cache)
{
    return RunGuarded(false, [&](TRunContext& c) { return c.Program.Call(c, CachedRoutine(c, name, cache), args, count); });
}

TScriptValue TatPascalScripter::CallSubroutine(const QString& name, TScriptValue* args, int count, TRoutineCache& cache)
{
    return RunGuarded(false, [&](TRunContext& c) { return c.Program.CallValues(c, CachedRoutine(c, name, cache), args, count); });
}

// ---- Objects and registration ----------------------------------------------------------------------

void TatPascalScripter::AddVariable(const QString& name, const Variant& value)
{
    auto it = FObjectSlots.constFind(TNameKey{name});
    if (it != FObjectSlots.cend()) {
        FObjects[static_cast<size_t>(*it)] = value;
        ++FObjectsVersion;
        FObjectPresent[static_cast<size_t>(*it)] = true;
        return;
    }
    FObjectSlots.insert(TNameKey{name}, static_cast<int>(FObjects.size()));
    FObjects.push_back(value);
    ++FObjectsVersion;
    FObjectNames.push_back(name);
    FObjectPresent.push_back(true);
    RegistryChanged();
}

void TatPascalScripter::RemoveObject(const QString& name)
{
    const int slot = ObjectSlot(name);
    if (slot < 0) return;
    FObjects[static_cast<size_t>(slot)] = Variant();
    ++FObjectsVersion;
    FObjectPresent[static_cast<size_t>(slot)] = false;
}

bool TatPascalScripter::HasObject(const QString& name) const
{
    const int slot = ObjectSlot(name);
    return slot >= 0 && FObjectPresent[static_cast<size_t>(slot)];
}

int TatPascalScripter::ObjectSlot(const QString& name) const
{
    return FObjectSlots.value(TNameKey{name}, -1);
}

TatScriptClass& TatPascalScripter::DefineClass(const QString& name, const TatScriptClass* parent, const TClassInfo* info)
{
    RegistryChanged();
    return FOwn->DefineClass(name, parent, info);
}

void TatPascalScripter::AddLibrary(std::shared_ptr<TatLibrary> library)
{
    if (!library || HasLibrary(library->Name())) return;
    // Classes of a library made on its own join the entries of this scripter.
    for (TatScriptClass* cls : library->Classes()) {
        TatScriptClass* entry = FClassEntries.value(TNameKey{cls->Name()});
        if (!entry) {
            FClassEntries.insert(TNameKey{cls->Name()}, cls);
            FClassOrder.push_back(cls);
        } else {
            entry->MergeFrom(*cls);
        }
    }
    FLibraries.push_back(std::move(library));
    RegistryChanged();
}

bool TatPascalScripter::AddLibrary(const QString& name)
{
    if (HasLibrary(name)) return true;
    const TatLibraryInit* init = TatLibraryCatalog::Find(name);
    if (!init) return false;
    // The catalogue's spelling of the name, so qualified calls read as the library is called.
    QString spelled = name;
    for (const QString& n : TatLibraryCatalog::Names())
        if (n.compare(name, Qt::CaseInsensitive) == 0) spelled = n;
    auto library = std::make_shared<TatLibrary>(spelled, this);
    (*init)(*library);
    FLibraries.push_back(std::move(library));
    RegistryChanged();
    return true;
}

TatScriptClass& TatPascalScripter::ClassEntry(const QString& name, const TatScriptClass* parent, const TClassInfo* info)
{
    if (TatScriptClass* entry = FClassEntries.value(TNameKey{name})) {
        entry->Complete(parent, info);
        RegistryChanged();
        return *entry;
    }
    FClassStore.push_back(std::make_unique<TatScriptClass>(name, parent, info));
    TatScriptClass* entry = FClassStore.back().get();
    FClassEntries.insert(TNameKey{name}, entry);
    FClassOrder.push_back(entry);
    RegistryChanged();
    return *entry;
}

void TatPascalScripter::OrderLibraries(const QStringList& order)
{
    const auto rank = [&](const std::shared_ptr<TatLibrary>& l) {
        for (qsizetype i = 0; i < order.size(); ++i)
            if (order[i].compare(l->Name(), Qt::CaseInsensitive) == 0) return i;
        return order.size();
    };
    std::stable_sort(FLibraries.begin(), FLibraries.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    RegistryChanged();
}

bool TatPascalScripter::HasLibrary(const QString& name) const
{
    return std::any_of(FLibraries.begin(), FLibraries.end(),
                       [&](const auto& l) { return l->Name().compare(name, Qt::CaseInsensitive) == 0; });
}

const TatScriptClass* TatPascalScripter::FindClass(const QString& name) const
{
    return FClassEntries.value(TNameKey{name});
}

const TatScriptClass* TatPascalScripter::ClassOf(const TPersistent* object) const
{
    if (!object) return nullptr;
    const TClassInfo* own = &object->ClassType();
    auto cached = FClassByInfo.constFind(own);
    if (cached != FClassByInfo.cend()) return *cached;
    const TatScriptClass* found = nullptr;
    for (const TClassInfo* info = own; info && !found; info = info->ClassParent()) {
        for (const TatScriptClass* c : FClassOrder)
            if (c->Info() == info) { found = c; break; }
    }
    FClassByInfo.insert(own, found);
    return found;
}

void TatPascalScripter::AttachScriptPart(TPersistent* object, basic::TBasicObject* part)
{
    DropGoneScriptParts();
    part->Host = HandleOf(object);
    TScriptPart& entry = FParts[object];
    if (entry.Part && entry.Part != part) delete entry.Part;   // a part of an object gone from this address
    entry = TScriptPart{part->Host, part};
}

basic::TBasicObject* TatPascalScripter::FindScriptPart(const TPersistent* object) const
{
    const auto it = FParts.find(object);
    if (it == FParts.end() || ResolveHandle(it->second.Handle) != object) return nullptr;
    return it->second.Part;
}

void TatPascalScripter::DetachScriptPart(const TPersistent* object)
{
    FParts.erase(object);
}

void TatPascalScripter::ForgetScriptPart(const basic::TBasicObject* part)
{
    std::erase_if(FParts, [part](const auto& entry) { return entry.second.Part == part; });
}

void TatPascalScripter::DropGoneScriptParts()
{
    std::erase_if(FParts, [](const auto& entry) {
        if (ResolveHandle(entry.second.Handle) == entry.first) return false;
        delete entry.second.Part;
        return true;
    });
}

void TatPascalScripter::AtRunEnd(std::function<void()> fn)
{
    if (!FActive) fn();
    else FAtRunEnd.push_back(std::move(fn));
}

void TatPascalScripter::RegistryChanged()
{
    FClassByInfo.clear();
    FCache.clear();
}

TScriptExceptionObject* TatPascalScripter::NewException(const QString& message, const QString& className)
{
    auto* e = new TScriptExceptionObject;
    e->FMessage = message;
    e->FClassName = className;
    FOwned.insert(e);
    return e;
}

int64_t TatPascalScripter::ConfiguredMemoryBudget()
{
    const std::optional<int> mb = ReadStoredNumber(QStringLiteral("Scripting"), QStringLiteral("MemoryBudgetMB"));
    return mb && *mb >= MinMemoryBudgetMB ? int64_t(*mb) << 20 : DefaultMemoryBudget;
}

void TatPascalScripter::NoteCreated(TPersistent* object)
{
    if (!object || dynamic_cast<TatClassRef*>(object) || OwnsObject(object)) return;
    FCreated.insert_or_assign(object, HandleOf(object));
    CountCreated();   // past the budget the run ends, and the object goes with the others it made
}

namespace {

// The objects a value holds: itself, or the elements of an array (nested arrays too). The host's
// Variants and the run's values alike.
template <class TValue>
void CollectObjects(const TValue& v, std::unordered_set<const TPersistent*>& out, int depth = 0)
{
    if (v.IsObject()) {
        if (v.ToObject()) out.insert(v.ToObject());
    } else if (v.IsArray() && depth < 8) {
        for (const TValue& e : v.ArrayItems()) CollectObjects(e, out, depth + 1);
    }
}

// Adds what the variables of the script's own objects among held hold, and so on (a list of script
// objects held by its head stays whole). Only objects the script made and that still live are looked
// into: a host's value may name an object the host freed meanwhile.
void CollectScriptObjectFields(std::unordered_set<const TPersistent*>& held,
                               const std::unordered_map<TPersistent*, TObjectHandle>& created, const TatPascalScripter& scripter)
{
    const auto scriptObject = [&](const TPersistent* p) -> const basic::TBasicObject* {
        const auto it = created.find(const_cast<TPersistent*>(p));
        if (it == created.end() || ResolveHandle(it->second) != p) return nullptr;
        if (const auto* own = dynamic_cast<const basic::TBasicObject*>(p)) return own;
        return scripter.ScriptPartOf(p);   // an object of the program's class with the script's part
    };
    std::vector<const basic::TBasicObject*> pending;
    for (const TPersistent* p : held)
        if (const auto* o = scriptObject(p)) pending.push_back(o);
    while (!pending.empty()) {
        const basic::TBasicObject* o = pending.back();
        pending.pop_back();
        for (const Variant& f : o->FieldValues) {
            std::unordered_set<const TPersistent*> found;
            CollectObjects(f, found);
            for (const TPersistent* p : found)
                if (held.insert(p).second)
                    if (const auto* more = scriptObject(p)) pending.push_back(more);
        }
    }
}

bool Adopted(const TPersistent& object)
{
    if (const auto* item = dynamic_cast<const TCollectionItem*>(&object)) return item->Collection() != nullptr;
    if (const auto* component = dynamic_cast<const TComponent*>(&object)) return component->Owner() != nullptr;
    return false;
}

}  // namespace

std::unordered_set<const TPersistent*> TatPascalScripter::HeldObjects(const TProgram* kept) const
{
    std::unordered_set<const TPersistent*> held;
    if (kept) {
        for (const TScriptValue& g : kept->Globals) CollectObjects(g, held);
        for (const Variant& o : FObjects) CollectObjects(o, held);
        CollectScriptObjectFields(held, FCreated, *this);
    }
    return held;
}

// Objects that the script made through a constructor (and exception objects it made) and never freed:
// at the end of a run those no global variable holds any more, with the scripter all of them. Streams
// are deleted without their Free, so a file stream the script never freed leaves its target unwritten.
void TatPascalScripter::FreeCreated(const TProgram* kept)
{
    if (NothingCreated()) return;
    // Objects destroyed meanwhile (a form's controls freed with their form) are no longer there.
    std::erase_if(FCreated, [](const auto& entry) { return ResolveHandle(entry.second) != entry.first; });
    if (FCreated.empty() && FOwned.empty()) {
        DropGoneScriptParts();
        CountCreated();
        return;
    }
    const std::unordered_set<const TPersistent*> held = HeldObjects(kept);
    using TEntries = std::vector<std::pair<TPersistent*, TObjectHandle>>;
    const TEntries created(FCreated.begin(), FCreated.end());
    TEntries owned;
    for (TPersistent* obj : FOwned) owned.emplace_back(obj, HandleOf(obj));
    const auto sweep = [&](const TEntries& objects, auto erase) {
        // An object that has an owner or a collection now is theirs (handed to the program, or freed with
        // the script's own owner): the script lets it go without freeing it.
        TEntries gone;
        for (const auto& [obj, handle] : objects)
            if (Adopted(*obj)) erase(obj);
            else if (!held.count(obj)) gone.emplace_back(obj, handle);
        // One may go with another (a control with the form it was placed on).
        for (const auto& [obj, handle] : gone) {
            erase(obj);
            if (ResolveHandle(handle) == obj) delete obj;
        }
    };
    sweep(created, [this](TPersistent* obj) { FCreated.erase(obj); });
    sweep(owned, [this](TPersistent* obj) { FOwned.erase(obj); });
    DropGoneScriptParts();
    CountCreated();
}

// Before the outermost run ends: the Class_Terminate of each Basic object the run is about to let go
// (those FreeCreated frees), in the order they were made; objects a Class_Terminate makes end too.
void TatPascalScripter::TerminateGoing(const TProgram* kept)
{
    for (int round = 0; round < 16; ++round) {
        std::erase_if(FCreated, [](const auto& entry) { return ResolveHandle(entry.second) != entry.first; });
        std::vector<std::pair<uint64_t, TPersistent*>> going;
        for (const auto& entry : FCreated) {
            const auto* o = dynamic_cast<const basic::TBasicObject*>(entry.first);
            if (o && o->Class && o->Class->TerminateAtRunEnd && !o->Class->Terminate.isEmpty() && !o->Terminated)
                going.emplace_back(o->Serial, entry.first);
        }
        if (going.empty()) return;
        const std::unordered_set<const TPersistent*> held = HeldObjects(kept);
        std::erase_if(going, [&](const auto& g) { return held.count(g.second) || Adopted(*g.second); });
        if (going.empty()) return;
        std::sort(going.begin(), going.end());
        std::vector<TPersistent*> objects;
        for (const auto& g : going) objects.push_back(g.second);
        basic::TerminateObjects(*this, objects);
    }
}

void TatPascalScripter::TrackHandler(const void* object, const QString& event, const QString& routine,
                                     std::function<void()> clear)
{
    FHandlers.insert({reinterpret_cast<quintptr>(object), event.toLower()}, THandlerEntry{routine, std::move(clear)});
}

// All of them, or those whose routine the compiled program lacks.
void TatPascalScripter::ClearHandlers(bool all)
{
    std::vector<std::function<void()>> clears;
    for (auto it = FHandlers.begin(); it != FHandlers.end();) {
        if (all || !RoutineMayExist(it->Routine)) {
            clears.push_back(std::move(it->Clear));
            it = FHandlers.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& clear : clears) clear();
}

bool TatPascalScripter::RoutineMayExist(const QString& name) const
{
    return !FProgram || FProgram->RoutineByName.contains(TNameKey{name});
}

bool TatPascalScripter::RoutineMayExist(const QString& name, const TRoutineCache& cache) const
{
    return (cache.Routine && cache.Version == FProgramVersion) || RoutineMayExist(name);
}

void TatPascalScripter::FreeOwned(TPersistent* object)
{
    if (FOwned.erase(object) == 0) return;
    delete object;
}

std::optional<QString> TatPascalScripter::ReadLibraryFile(const QString& name) const
{
    for (const QString& folder : LibOptions.SearchPath) {
        if (folder.isEmpty()) continue;
        const QString path = QDir(folder).filePath(name + QStringLiteral(".psc"));
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes;
        if (!ReadAllBounded(file, MaxLibraryFile, bytes))
            throw EScriptError(QStringLiteral("Script file too large: '%1'").arg(path), 0, 0);
        return QString::fromUtf8(bytes);
    }
    return std::nullopt;
}

}  // namespace brs::script
