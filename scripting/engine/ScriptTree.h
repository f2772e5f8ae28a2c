// The compiled form of a script: a tree of expression and statement nodes whose names are already
// resolved to frame slots, global slots, routines and registered members, run against a run context
// (the current frame, the slot stack, the cancel flag and the step budget). Nodes are immutable while
// they run except for their member caches; one program belongs to one scripter.
#pragma once

#include "ScriptError.h"
#include "ScriptOps.h"
#include "ScriptRegistry.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace brs::script {

struct TRunContext;
struct TScriptRoutine;
struct TAssignStmt;
struct TIf;

// An array type as declared: each level static (with its bounds) or dynamic (`array of`). Dynamic arrays
// of variables and results share their elements on assignment (Shared: a write reaches every copy);
// open-array parameters and static arrays are values.
struct TArrayType {
    bool Static = false;
    bool Shared = false;
    int64_t Lo = 0;
    int Length = 0;
    TSlotType IndexType = TSlotType::Integer;  // static levels: numbers, characters or Booleans
    TSlotType ElemType = TSlotType::Variant;   // the elements' simple type, on the innermost level
    bool VarRecs = false;                      // array of const: values of any type, read as TVarRec records
    std::shared_ptr<const TArrayType> Elem;    // the next level (array of array, array[a..b, c..d])
    // A record declared in a script: a static level of one element per field, read by name (r.X).
    struct TField {
        QString Name;
        TSlotType Type = TSlotType::Variant;
        std::shared_ptr<const TArrayType> Shape;
    };
    std::vector<TField> Fields;
};
using TArrayShape = std::shared_ptr<const TArrayType>;

// The ordinals a declared set may hold (an enumeration's, a range's); unknown for sets of Char and
// values of no declared set type.
struct TSetRange {
    int64_t Lo = 0;
    int64_t Hi = -1;
    bool Known() const { return Hi >= Lo; }
};

struct TNode {
    int Line = 0;
    int Col = 0;
    virtual ~TNode() = default;
};

struct TExpr : TNode {
    mutable int8_t FConstant = -1;
    bool VarRec = false; // an element of an array of const (its members are the TVarRec fields)
    TArrayShape Shape;   // the declared array type of the value, when the parser knows it
    virtual TScriptValue Eval(TRunContext& c) const = 0;
    // The value without a copy when it lives in a slot; otherwise evaluated into tmp.
    virtual const TScriptValue& EvalRef(TRunContext& c, TScriptValue& tmp) const { tmp = Eval(c); return tmp; }
    // L-values: the storage when the value lives in a slot (null otherwise), and assignment.
    virtual TScriptValue* Ref(TRunContext& c) const { return nullptr; }
    virtual bool IsLValue() const { return false; }
    virtual void Assign(TRunContext& c, TScriptValue value) const;
    // Constant-ness is worked out once per node (folding asks each new node while a long expression
    // grows; walking the operands again every time would be quadratic).
    bool IsConstant() const
    {
        if (FConstant < 0) FConstant = ComputeConstant() ? 1 : 0;
        return FConstant != 0;
    }
    virtual bool ComputeConstant() const { return false; }
    // Integer fast path: evaluates once; true with the value in i when it is a plain Integer, otherwise
    // false with the value in v.
    virtual bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const;
    // The value as a condition (Boolean, or converted).
    virtual bool EvalCond(TRunContext& c) const;
    // The value as a text read where it lives (a variable, an element, a string list's line): a pointer
    // to the text, valid until anything else runs; null when it is no text, value then pointing at the
    // value (in place, or in tmp).
    virtual const QString* EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const;
    // A plain slot of a frame or of the globals: the same slot when two nodes name the same variable.
    virtual bool SameSlot(const TExpr& other) const { return false; }
};

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TStmt : TNode {
    virtual TFlow Exec(TRunContext& c) const = 0;
};

// Slots of one call frame, in chunks that never move (var parameters point into them).
class TSlotStack {
public:
    TSlotStack() = default;
    ~TSlotStack();   // gives back the memory its chunks counted
    TSlotStack(const TSlotStack&) = delete;
    TSlotStack& operator=(const TSlotStack&) = delete;
    struct TMark {
        size_t Chunk;
        TScriptValue* Top;
    };
    __attribute__((always_inline)) TScriptValue* Push(size_t count, TMark& mark)
    {
        mark = {FChunk, FTop};
        // A chunk holds at most its size less one.
        if (count >= static_cast<size_t>(FLimit - FTop)) [[unlikely]] {
            NextChunk(count);
            if (!mark.Top) mark.Top = FTop;   // the first frame: the first chunk's start is where it began
        }
        TScriptValue* frame = FTop;
        FTop = frame + count;
        return frame;
    }
    __attribute__((always_inline)) void Pop(const TMark& mark, TScriptValue* frame, size_t count)
    {
        for (size_t i = 0; i < count; ++i) frame[i].Clear();
        if (FChunk != mark.Chunk) [[unlikely]] BackToChunk(mark.Chunk);
        FTop = mark.Top;
    }
    // The same without a mark: a frame that starts its chunk is the one that opened it (a chunk holds
    // the frame that did not fit before it, and every frame above it in the chunk is popped first), and
    // popping it goes back to where the stack stood before it.
    __attribute__((always_inline)) TScriptValue* PushFrame(size_t count)
    {
        if (count >= static_cast<size_t>(FLimit - FTop)) [[unlikely]] NextChunk(count);
        TScriptValue* frame = FTop;
        FTop = frame + count;
        return frame;
    }
    // The frame reaches up to the top: every frame pushed after it was popped before it.
    __attribute__((always_inline)) void PopFrame(TScriptValue* frame)
    {
        for (TScriptValue* slot = frame; slot != FTop; ++slot) slot->Clear();
        FTop = frame;
        if (frame == FBase) [[unlikely]] LeaveChunk();
    }

private:
    void NextChunk(size_t count);
    void BackToChunk(size_t chunk);
    void LeaveChunk();
    // Where the stack stood when a chunk was opened: its chunk and its top.
    struct TBack {
        size_t Chunk = 0;
        TScriptValue* Top = nullptr;
    };
    std::vector<std::unique_ptr<TScriptValue[]>> FChunks;
    std::vector<size_t> FSizes;
    std::vector<TBack> FBacks;
    size_t FChunk = 0;
    TScriptValue* FTop = nullptr;     // the next free slot of the current chunk
    TScriptValue* FLimit = nullptr;   // the current chunk's end (null before the first)
    TScriptValue* FBase = nullptr;    // the current chunk's start
};

// A script raised an exception object (`raise Exception.Create(...)`); owned by the scripter.
struct TScriptRaise {
    TScriptExceptionObject* Object;
    int Line;
    int Col;
};

struct TProgram;

// A frame as a routine declared inside another sees it: the frame of the routine around it (its static
// link), and through that one the frames further out.
struct TFrameLink {
    TScriptValue* Locals;
    TScriptValue** Refs;
    const TFrameLink* Up;
};

struct TRunContext {
    TRunContext(TatPascalScripter& scripter, TProgram& program, TSlotStack& stack, const std::atomic<bool>& cancel)
        : Scripter(scripter), Program(program), Stack(stack), CancelFlag(cancel) {}
    TatPascalScripter& Scripter;
    TProgram& Program;
    TSlotStack& Stack;
    const std::atomic<bool>& CancelFlag;
    TScriptValue* Globals = nullptr;
    TScriptValue* Locals = nullptr;
    TScriptValue** Refs = nullptr;
    const TFrameLink* Up = nullptr;   // the frame around the running routine, when it is declared inside another
    int Depth = 0;
    int MaxDepth = 1000;
    const char* StackLimit = nullptr;  // the deepest stack address the run may reach: deep recursion, in
                                       // calls or in expressions, stops well before the thread's stack ends
    TScriptValue* ChainValue = nullptr;  // the running value of the long operator chain being evaluated
    int64_t StepsLeft = INT64_MAX;     // polls until the next slow poll
    int64_t BudgetLeft = 0;            // steps of the budget beyond the current slice
    const TNode* Current = nullptr;
    // The exceptions of the except blocks running now, each with where it was raised: a bare raise
    // passes it on from there.
    struct THandled {
        TScriptExceptionObject* Object;
        int Line;
        int Col;
    };
    std::vector<THandled> Handling;

    // Polled on backward jumps and calls: cancellation and the step budget end the run; every
    // PollSlice polls the host gets a breath (OnBreathe).
    static constexpr int64_t PollSlice = 4096;
    __attribute__((always_inline)) void Poll()
    {
        if (CancelFlag.load(std::memory_order_relaxed) || --StepsLeft < 0) SlowPoll();
    }
    void SlowPoll();
    // Starts the step count: a budget of steps (0 = unlimited) taken in slices.
    void StartSteps(int64_t budget);
    [[noreturn]] void Interrupted() const;
    // Fails with "Stack overflow" once the stack reaches the limit.
    void CheckStack(const TNode* at) const
    {
        const char here = 0;
        if (&here < StackLimit) StackOverflow(at);
    }
    [[noreturn]] void StackOverflow(const TNode* at) const;
    [[noreturn]] void Fail(const QString& message, const TNode* at = nullptr) const;
    // A run-time error that scripts catch as an object of the named exception class.
    [[noreturn]] void FailAs(const char* className, const QString& message, const TNode* at) const;
    // A native error at the node, keeping the exception class scripts catch it as.
    [[noreturn]] void Fail(const Exception& error, const TNode* at) const;
};

// ---- Routines -----------------------------------------------------------------------------------

struct TParamDecl {
    QString Name;
    bool ByRef = false;
    TSlotType Type = TSlotType::Variant;
    TArrayShape Shape;
    TSetRange Elements;
    std::unique_ptr<TExpr> Default;
};

// How a variable starts: the default of its type, its static arrays filled, or a declared value.
struct TSlotInit {
    int Slot;
    TSlotType Type;
    TArrayShape Shape;
    bool HasValue = false;
    TScriptValue Value;
};
TScriptValue InitialValue(const TSlotInit& init);
// Gives an array elements of its own on every level, so that writes through a dynamic array never reach a constant or another variable's value.
void OwnArray(TScriptValue& v);

struct TScriptRoutine {
    QString Name;
    bool IsFunction = false;
    bool Forward = false;           // declared `forward`, its body not read yet
    int Level = 1;                  // 1 at the top, one more for each routine it is declared in
    int Line = 0, Col = 0;
    std::vector<TParamDecl> Params;
    std::vector<int> ParamSlots;    // value parameters: their slot; var parameters: their reference index
    std::vector<int> TempSlots;     // var parameters: a slot that holds the value when it has no storage
    int RefCount = 0;
    TSlotType ResultType = TSlotType::Variant;
    TArrayShape ResultShape;
    int ResultSlot = -1;
    int FrameSize = 0;
    std::vector<TSlotInit> LocalInits;
    std::vector<int> ZeroSlots;     // Integer locals (the result included) that start at 0, apart from LocalInits
    std::unique_ptr<TStmt> Body;
    // A function whose body only sets its result (Result := e, or if c then Result := a else Result := b,
    // on a result that takes Integers as they come): the assignments, and the if when there is one. A call
    // in an expression evaluates them straight into the expression.
    const TIf* ResultIf = nullptr;
    const TAssignStmt* ResultThen = nullptr;
    const TAssignStmt* ResultElse = nullptr;
    // Whether a call may give this many arguments (the rest have defaults).
    bool TakesArgs(size_t count) const
    {
        if (count > Params.size()) return false;
        return std::all_of(Params.begin() + static_cast<std::ptrdiff_t>(count), Params.end(),
                           [](const TParamDecl& p) { return p.Default != nullptr; });
    }
};

// One compiled script.
struct TProgram {
    QString Source;
    std::vector<std::unique_ptr<TScriptRoutine>> Routines;
    QHash<TNameKey, TScriptRoutine*> RoutineByName;
    std::vector<TSlotInit> GlobalInits;
    std::vector<TScriptValue> Globals;
    // The scripter's global objects and variables as values, converted on first use after each change
    // (an array the host added is not converted again on every read). A deque: growing it leaves the
    // values already read where they are.
    std::deque<TScriptValue> ObjectValues;
    std::deque<uint64_t> ObjectVersions;
    int InputSlot = -1;
    int ResultSlot = -1;
    std::unique_ptr<TStmt> Main;
    int MainRefCount = 0;     // the main block's references (the records of its `with` statements)
    bool UsesFiles = false;   // read script libraries from disk: compiled again each time, never cached

    void InitGlobals();
    // The host's side speaks Variant: the input, the arguments and the result convert at these two.
    Variant Run(TRunContext& c, const Variant& input);
    void RunWithRefs(TRunContext& c);
    Variant Call(TRunContext& c, const TScriptRoutine& r, Variant* args, int count);
    // The same with the engine's values: var parameters point into args, value parameters take theirs over.
    TScriptValue CallValues(TRunContext& c, const TScriptRoutine& r, TScriptValue* args, int count);
};

// A text property read in place: the object's own text, which the engine reads at once (Length(L[i]))
// and never keeps; raises as the property's getter does. No copy, no reference count touched.
using TatDirectText = const QString* (*)(TPersistent& object, const int64_t* indexes);
// The in-place reader of a property, when its direct getter is one the engine knows a text reader for
// (a string list's lines); null otherwise.
TatDirectText DirectTextOf(const TatProperty& p);
// A string list's line (Strings[i], the default property): the direct getter and its in-place reader.
void StringListLine(TPersistent& list, const int64_t* index, TScriptValue& result);
const QString* StringListLineText(TPersistent& list, const int64_t* index);

}  // namespace brs::script
