// The node classes of the compiled tree (private to the engine: the parser builds them, ScriptTree.cpp
// runs them). Variables are slots: of the current frame (TLocal), of the program (TGlobal), or reached
// through a var parameter (TRefParam). Members of objects are looked up by name on first use and cached
// per node and class.
#pragma once

#ifndef BRS_INSIDE_SCRIPT_ENGINE
#error "a header private to the script engine: include its public headers instead"
#endif

#include "ScriptTree.h"

namespace brs::script {

namespace basic {
struct TBasicClass;
class TBasicObject;
}

using TExprPtr = std::unique_ptr<TExpr>;
using TStmtPtr = std::unique_ptr<TStmt>;
using TExprList = std::vector<TExprPtr>;

// ---- Values and variables -------------------------------------------------------------------------

// A value that is no plain Integer copied out of an EvalI (false: not in i). Apart, so that the Integer
// path of the nodes reading variables and constants needs no registers saved.
__attribute__((noinline)) bool CopyOther(const TScriptValue& from, TScriptValue& to);
// An Integer operator's result past the Integer range, as an Int64 in v (false: not in i), and a division
// by 0: apart, so that the operators' own frames stay small.
__attribute__((noinline)) bool Int64Result(int64_t r, TScriptValue& v);
[[noreturn]] __attribute__((noinline, cold)) void DivisionByZero(TRunContext& c, const TNode& node);

struct TConst final : TExpr {
    explicit TConst(TScriptValue v) : V(std::move(v)) {}
    TScriptValue V;
    TScriptValue Eval(TRunContext&) const override { return V; }
    const TScriptValue& EvalRef(TRunContext&, TScriptValue&) const override { return V; }
    bool EvalI(TRunContext&, int64_t& i, TScriptValue& v) const override
    {
        if (V.VarType() == varInteger) [[likely]] { i = V.RawInt(); return true; }
        return CopyOther(V, v);
    }
    bool ComputeConstant() const override { return true; }
};

// Declared types convert on assignment; Variant slots take values as they come.
inline void StoreValue(TScriptValue& slot, TScriptValue&& value, TSlotType type)
{
    if (type == TSlotType::Variant || type == TSlotType::Object || type == TSlotType::Array) slot = std::move(value);
    else slot = ConvertTo(type, std::move(value));
}

// A variable: a slot of the current frame, of the program's globals, or behind a var parameter; UpLocal
// and UpRef are those of a routine Hops levels out, seen from a routine declared inside it.
enum class TSlotKind : uint8_t { Local, Global, Ref, UpLocal, UpRef };

template <TSlotKind K>
struct TSlotVar final : TExpr {
    TSlotVar(int slot, TSlotType type, int hops = 0) : Slot(slot), Type(type), Hops(hops) {}
    int Slot;        // the frame or global slot, or the index of the var parameter
    TSlotType Type;
    int Hops;        // UpLocal, UpRef: the routine levels out, at least 1

    const TFrameLink& Outer(TRunContext& c) const
    {
        const TFrameLink* link = c.Up;
        for (int i = 1; i < Hops; ++i) link = link->Up;
        return *link;
    }
    TScriptValue& SlotOf(TRunContext& c) const
    {
        if constexpr (K == TSlotKind::Local) return c.Locals[Slot];
        else if constexpr (K == TSlotKind::Global) return c.Globals[Slot];
        else if constexpr (K == TSlotKind::Ref) return *c.Refs[Slot];
        else if constexpr (K == TSlotKind::UpLocal) return Outer(c).Locals[Slot];
        else return *Outer(c).Refs[Slot];
    }
    TScriptValue Eval(TRunContext& c) const override { return SlotOf(c); }
    const TScriptValue& EvalRef(TRunContext& c, TScriptValue&) const override { return SlotOf(c); }
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        const TScriptValue& s = SlotOf(c);
        if (s.VarType() == varInteger) [[likely]] { i = s.RawInt(); return true; }
        return CopyOther(s, v);
    }
    TScriptValue* Ref(TRunContext& c) const override { return &SlotOf(c); }
    bool IsLValue() const override { return true; }
    void Assign(TRunContext& c, TScriptValue value) const override { StoreValue(SlotOf(c), std::move(value), Type); }
    bool SameSlot(const TExpr& o) const override
    {
        auto* other = dynamic_cast<const TSlotVar*>(&o);
        return other && other->Slot == Slot && other->Hops == Hops;
    }
};

using TLocal = TSlotVar<TSlotKind::Local>;
using TGlobal = TSlotVar<TSlotKind::Global>;
using TRefParam = TSlotVar<TSlotKind::Ref>;
using TUpLocal = TSlotVar<TSlotKind::UpLocal>;
using TUpRef = TSlotVar<TSlotKind::UpRef>;

// A global object or variable added to the scripter by name.
struct TObjectName final : TExpr {
    explicit TObjectName(int slot) : Slot(slot) {}
    int Slot;
    TScriptValue Eval(TRunContext& c) const override { TScriptValue t; return Value(c, t); }
    const TScriptValue& EvalRef(TRunContext& c, TScriptValue& t) const override { return Value(c, t); }
    const TScriptValue& Value(TRunContext& c, TScriptValue& t) const;
};

// ---- Operators ----------------------------------------------------------------------------------------

// A binary operator; MakeBinary gives each operator its own node class (TBinaryOp) so that the Integer
// path needs no dispatch on the operator.
struct TBinary : TExpr {
    TBinary(TBinOp op, TExprPtr l, TExprPtr r) : Op(op), L(std::move(l)), R(std::move(r)) {}
    TBinOp Op;
    TExprPtr L, R;
    TScriptValue Eval(TRunContext& c) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
    bool EvalCond(TRunContext& c) const override;
    bool ComputeConstant() const override { return L->IsConstant() && R->IsConstant(); }

    // The general paths: the left operand was no Integer (its value in v); the right one was not (in v).
    bool LeftOther(TRunContext& c, int64_t& i, TScriptValue& v) const;
    bool RightOther(TRunContext& c, int64_t a, int64_t& i, TScriptValue& v) const;
    bool CompareOther(TRunContext& c, bool leftInt, int64_t a, TScriptValue& v) const;
};

constexpr bool IsCompareOp(TBinOp o)
{
    return o == TBinOp::Eq || o == TBinOp::Ne || o == TBinOp::Lt || o == TBinOp::Le || o == TBinOp::Gt || o == TBinOp::Ge;
}

template <TBinOp O>
bool CompareInts(int64_t a, int64_t b)
{
    if constexpr (O == TBinOp::Eq) return a == b;
    else if constexpr (O == TBinOp::Ne) return a != b;
    else if constexpr (O == TBinOp::Lt) return a < b;
    else if constexpr (O == TBinOp::Le) return a <= b;
    else if constexpr (O == TBinOp::Gt) return a > b;
    else return a >= b;
}

// One operator on two Integers: true with an Integer in i, false with another result in v.
template <TBinOp O>
inline __attribute__((always_inline)) bool IntOpT(TRunContext& c, const TBinary& node, int64_t a, int64_t b,
                                                  int64_t& i, TScriptValue& v)
{
    if constexpr (IsCompareOp(O)) {
        v = TScriptValue(CompareInts<O>(a, b));
        return false;
    } else if constexpr (O == TBinOp::Add || O == TBinOp::Sub || O == TBinOp::Mul || O == TBinOp::IDiv
                         || O == TBinOp::Mod) {
        int64_t r;
        if constexpr (O == TBinOp::Add) r = a + b;
        else if constexpr (O == TBinOp::Sub) r = a - b;
        else if constexpr (O == TBinOp::Mul) r = a * b;
        else {
            if (b == 0) DivisionByZero(c, node);
            // Integers divide in 32 bits, several times faster than in 64 (-1 apart: Low(Integer) div -1
            // leaves the 32-bit range).
            if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b) && b != -1) {
                const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
                r = O == TBinOp::IDiv ? x / y : x % y;
            } else {
                r = O == TBinOp::IDiv ? a / b : a % b;
            }
        }
        if (r >= INT_MIN && r <= INT_MAX) { i = r; return true; }
        return Int64Result(r, v);
    } else {
        return node.TBinary::EvalI(c, i, v);
    }
}

// Division of an Integer by a constant k (2 .. High(Integer)) through its reciprocal: a multiplication
// instead of a division (the direct remainder of Lemire, Kaser and Kurz, exact for every 32-bit
// dividend). div truncates and mod takes the dividend's sign, as Pascal's do.
struct TConstDivisor {
    uint64_t M = 0;   // ceil(2^64 / k); 0 when k is out of the range
    uint32_t K = 0;
    explicit TConstDivisor(int64_t k)
    {
        if (k >= 2 && k <= INT32_MAX) {
            K = static_cast<uint32_t>(k);
            M = UINT64_MAX / K + 1;
        }
    }
    // a div k or a mod k in r; false (nothing done) when there is no reciprocal or a is no 32-bit value.
    template <TBinOp O>
    bool Apply(int64_t a, int64_t& r) const
    {
        if (!M || a != static_cast<int32_t>(a)) return false;
        const bool negative = a < 0;
        const uint32_t u = negative ? 0U - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
        uint32_t q;
        if constexpr (O == TBinOp::IDiv) q = static_cast<uint32_t>((static_cast<unsigned __int128>(M) * u) >> 64);
        else q = static_cast<uint32_t>((static_cast<unsigned __int128>(M * u) * K) >> 64);
        r = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
        return true;
    }
};

constexpr bool IsDivisionOp(TBinOp o)
{
    return o == TBinOp::IDiv || o == TBinOp::Mod;
}

template <TBinOp O>
struct TBinaryOp : TBinary {
    TBinaryOp(TExprPtr l, TExprPtr r) : TBinary(O, std::move(l), std::move(r)) {}

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        int64_t a, b;
        if (!L->EvalI(c, a, v)) return LeftOther(c, i, v);
        if (!R->EvalI(c, b, v)) return RightOther(c, a, i, v);
        return IntOpT<O>(c, *this, a, b, i, v);
    }

    bool EvalCond(TRunContext& c) const override
    {
        if constexpr (IsCompareOp(O)) {
            int64_t a, b;
            TScriptValue v;
            if (!L->EvalI(c, a, v)) return CompareOther(c, false, 0, v);
            if (!R->EvalI(c, b, v)) return CompareOther(c, true, a, v);
            return CompareInts<O>(a, b);
        } else {
            return TBinary::EvalCond(c);
        }
    }
};

// variable op Integer constant (n - 1, i mod 7, n < 2): the variable read straight from its slot.
template <TBinOp O, bool Global>
struct TSlotConstOp final : TBinary {
    TSlotConstOp(TExprPtr l, TExprPtr r, int slot, int64_t k)
        : TBinary(O, std::move(l), std::move(r)), Slot(slot), K(k), Divisor(IsDivisionOp(O) ? k : 0) {}
    int Slot;
    int64_t K;
    TConstDivisor Divisor;

    const TScriptValue& Var(TRunContext& c) const { return Global ? c.Globals[Slot] : c.Locals[Slot]; }

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        const TScriptValue& x = Var(c);
        if (x.VarType() != varInteger) return TBinary::EvalI(c, i, v);
        if constexpr (IsDivisionOp(O)) {
            if (Divisor.Apply<O>(x.RawInt(), i)) return true;
        }
        return IntOpT<O>(c, *this, x.RawInt(), K, i, v);
    }

    bool EvalCond(TRunContext& c) const override
    {
        const TScriptValue& x = Var(c);
        if constexpr (IsCompareOp(O)) {
            if (x.VarType() == varInteger) return CompareInts<O>(x.RawInt(), K);
        }
        return TBinary::EvalCond(c);
    }
};

// expression op Integer constant ((s + x) mod 1000003): the constant taken from the node.
template <TBinOp O>
struct TExprConstOp final : TBinaryOp<O> {
    TExprConstOp(TExprPtr l, TExprPtr r, int64_t k)
        : TBinaryOp<O>(std::move(l), std::move(r)), K(k), Divisor(IsDivisionOp(O) ? k : 0) {}
    int64_t K;
    TConstDivisor Divisor;

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        int64_t a;
        if (!this->L->EvalI(c, a, v)) return this->LeftOther(c, i, v);
        if constexpr (IsDivisionOp(O)) {
            if (Divisor.Apply<O>(a, i)) return true;
        }
        return IntOpT<O>(c, *this, a, K, i, v);
    }
};

// variable op expression (s + x): the variable read straight from its slot, before the expression runs.
template <TBinOp O, bool Global>
struct TSlotExprOp : TBinaryOp<O> {
    TSlotExprOp(TExprPtr l, TExprPtr r, int slot) : TBinaryOp<O>(std::move(l), std::move(r)), Slot(slot) {}
    int Slot;

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        const TScriptValue& x = Global ? c.Globals[Slot] : c.Locals[Slot];
        if (x.VarType() != varInteger) return TBinaryOp<O>::EvalI(c, i, v);
        const int64_t a = x.RawInt();
        int64_t b;
        if (!this->R->EvalI(c, b, v)) return this->RightOther(c, a, i, v);
        return IntOpT<O>(c, *this, a, b, i, v);
    }
};

// A variable of the frame or the globals as the right operand, read straight from its slot: as TSlotVar's
// EvalI gives it (an Integer in b, any other value copied into v).
template <bool Global>
inline __attribute__((always_inline)) bool SlotOperand(TRunContext& c, int slot, int64_t& b, TScriptValue& v)
{
    const TScriptValue& y = Global ? c.Globals[slot] : c.Locals[slot];
    if (y.VarType() == varInteger) [[likely]] { b = y.RawInt(); return true; }
    return CopyOther(y, v);
}

// expression op variable ((a + b) - c): the variable read straight from its slot after the expression.
template <TBinOp O, bool Global>
struct TExprSlotOp final : TBinaryOp<O> {
    TExprSlotOp(TExprPtr l, TExprPtr r, int slot) : TBinaryOp<O>(std::move(l), std::move(r)), Slot(slot) {}
    int Slot;

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        int64_t a, b = 0;  // b: set whenever SlotOperand is true (the compiler cannot see it through CopyOther)
        if (!this->L->EvalI(c, a, v)) return this->LeftOther(c, i, v);
        if (!SlotOperand<Global>(c, Slot, b, v)) return this->RightOther(c, a, i, v);
        return IntOpT<O>(c, *this, a, b, i, v);
    }
};

// variable op variable (a + b): both read straight from their slots.
template <TBinOp O, bool LeftGlobal, bool RightGlobal>
struct TSlotSlotOp final : TSlotExprOp<O, LeftGlobal> {
    TSlotSlotOp(TExprPtr l, TExprPtr r, int slot, int rightSlot)
        : TSlotExprOp<O, LeftGlobal>(std::move(l), std::move(r), slot), RightSlot(rightSlot) {}
    int RightSlot;

    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override
    {
        const TScriptValue& x = LeftGlobal ? c.Globals[this->Slot] : c.Locals[this->Slot];
        if (x.VarType() != varInteger) return TBinaryOp<O>::EvalI(c, i, v);
        const int64_t a = x.RawInt();
        int64_t b = 0;  // as above
        if (!SlotOperand<RightGlobal>(c, RightSlot, b, v)) return this->RightOther(c, a, i, v);
        return IntOpT<O>(c, *this, a, b, i, v);
    }
};

TExprPtr MakeBinary(TBinOp op, TExprPtr l, TExprPtr r);
// A variable of the frame or the globals, or one plus or minus an Integer constant (i, i + 1, i - 1):
// its slot and the constant.
bool SlotPlusConstant(const TExpr& e, int& slot, bool& global, int64_t& offset);

// A long chain of operators of one precedence (a + b + c + ... with thousands of terms) runs as a loop
// instead of a tree as deep as the chain: each link is an operator node whose left operand is the
// running value (TChainValue, moved out as it is read).
struct TChainValue final : TExpr {
    TScriptValue Eval(TRunContext& c) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
};

struct TChain final : TExpr {
    TExprPtr First;
    TExprList Links;
    TScriptValue Eval(TRunContext& c) const override;
};

enum class TUnaryOp : uint8_t { Neg, Not };
struct TUnary final : TExpr {
    TUnary(TUnaryOp op, TExprPtr e) : Op(op), E(std::move(e)) {}
    TUnaryOp Op;
    TExprPtr E;
    TScriptValue Eval(TRunContext& c) const override;
    bool ComputeConstant() const override { return E->IsConstant(); }
};

// One element of a set constructor: a value or a range lo..hi.
struct TSetElem {
    TExprPtr Lo, Hi;
};

// [a, b, c..d]: a variant array of the values (ranges expanded).
struct TSetCtor final : TExpr {
    std::vector<TSetElem> Elems;
    TScriptValue Eval(TRunContext& c) const override;
    bool ComputeConstant() const override;
};

// x in [a, b..c] (tested without building the set) or x in an array value.
struct TIn final : TExpr {
    TExprPtr Left;
    std::unique_ptr<TSetCtor> Set;
    TExprPtr Right;
    TScriptValue Eval(TRunContext& c) const override;
};

struct TIsAs final : TExpr {
    TIsAs(bool isAs, TExprPtr obj, TExprPtr cls) : As(isAs), Obj(std::move(obj)), Cls(std::move(cls)) {}
    bool As;
    TExprPtr Obj, Cls;
    TScriptValue Eval(TRunContext& c) const override;
};

// ---- Calls and members ------------------------------------------------------------------------------

// up: the static link of a routine declared inside another (null for the others).
TScriptValue CallRoutine(TRunContext& c, const TScriptRoutine& r, const TExprList& args, const TNode* at,
                         const TFrameLink* up);

struct TCallScript final : TExpr {
    QString Name;
    const TScriptRoutine* Routine = nullptr;   // bound when the whole source is read
    int Hops = -1;   // a routine declared inside another: the caller's frame links to follow to its static link
    TExprList Args;
    // How the call runs, worked out as it first runs (a routine is whole only once the source is read):
    // Lean for a routine at the top whose parameters are all values, each given, and whose only other
    // variable is an Integer result (or none), ZeroSlot then (-1: none); LeanRefs the same with var
    // parameters too (at most 8), each given a variable (no temporary to write back); General for every
    // other call. LeanResult is Lean for a function whose body only sets its result (ResultThen).
    enum class TWay : uint8_t { Unknown, General, Lean, LeanRefs, LeanResult };
    mutable TWay Way = TWay::Unknown;
    mutable int ZeroSlot = -1;
    // How each value argument of a lean call binds: an Integer constant, or a variable of the caller's
    // frame or of the globals plus an Integer constant (i, n - 1), put straight into the parameter's slot
    // while the variable holds an Integer and the sum stays in the Integer range; Expr (and every case
    // that is none of these) evaluates the argument. A var parameter given a variable of the caller's frame
    // or of the globals takes that slot (RefLocal, RefGlobal); other variables say where theirs is (Expr).
    // Param is the parameter's slot (a var parameter's: its reference), Type its type.
    struct TArgWay {
        enum TKind : uint8_t { Expr, Constant, Local, Global, RefLocal, RefGlobal, RefExpr };
        TKind Kind = Expr;
        int Slot = 0;
        int Param = 0;
        TSlotType Type = TSlotType::Variant;
        int64_t K = 0;
    };
    mutable std::vector<TArgWay> ArgWays;
    TScriptValue Eval(TRunContext& c) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
    // The call as a statement: a lean call's result is left in its frame.
    void Run(TRunContext& c) const;
    TWay Classify() const;
};

// A call through a procedural variable: the routine it holds (@Routine gives its name), looked up as the call runs.
struct TCallIndirect final : TExpr {
    TExprPtr Target;
    TExprList Args;
    TScriptValue Eval(TRunContext& c) const override;
};

struct TCallNative final : TExpr {
    const TatRoutine* Routine = nullptr;
    TExprList Args;
    bool ArrayCopy = false;   // System's Copy: an array is copied here, its rows kept shared
    TScriptValue Eval(TRunContext& c) const override;
    // A library's writable property.
    bool IsLValue() const override { return Routine && Routine->Setter && Args.empty(); }
    void Assign(TRunContext& c, TScriptValue value) const override;
};

struct TMemberCache {
    const void* Key = nullptr;   // the TClassInfo (objects) or TatScriptClass (class references) last seen
    const TatScriptClass* Class = nullptr;
    const TatRoutine* Method = nullptr;
    const TatProperty* Prop = nullptr;
    const TPropInfo* Published = nullptr;
    TatDirectText Text = nullptr;   // Prop's text read in place
    int Universal = 0;           // 1: Free, 2: ClassName
    // The object last found through Key, its handle and the count of destroyed objects then: while the
    // value holds the same handle and no object was destroyed since, it is that object, alive, and its
    // class needs no look-up.
    uint64_t Handle = 0;
    uint64_t Retirements = 0;
    TPersistent* Object = nullptr;
};

// What a member's name is on an object of a class the script declares, kept per node for the class seen
// last (held, so that its address names no other class while kept): a method whose parameters are all
// values, called straight with the object as Self, or a variable read or written straight. Null and
// false: the member goes the general way (through the class's registered members).
struct TScriptMemberCache {
    std::shared_ptr<const basic::TBasicClass> Class;
    const TScriptRoutine* Method = nullptr;
    int FieldSlot = -1;   // the variable's place in the class's objects
    bool Read = false;
    bool Write = false;
};

// obj.Name, obj.Name(args), obj.Name[indexes]; also the names inside a `with` block: then Obj is null,
// WithObjs are the with objects (innermost first) and Fallback is what the name means outside the block
// (null when nothing).
struct TMember final : TExpr {
    TExprPtr Obj;
    int ObjSlot = -1;              // Obj is this frame (or global) slot
    bool ObjGlobal = false;
    std::vector<TExprPtr> WithObjs;
    QString Name;
    TExprList Args;
    bool Indexed = false;          // Name[...]
    TExprPtr Fallback;             // `with` names only
    mutable TMemberCache Cache;
    mutable TMemberCache Default;  // Name[...] of a property without indexes that holds an object
    mutable TScriptMemberCache Script;
    // What this node last reached the general way on a plain object of a class the script declares,
    // through a frame or global variable (ObjSlot): a variable read (Read) or written (Write), or a method
    // called (Method). While the variable holds the same handle and no object was destroyed since, it is
    // that object, alive, with the same class, and the member is reached straight.
    struct TKnownPlace {
        uint64_t Handle = 0;   // 0: nothing known
        uint64_t Retirements = 0;
        basic::TBasicObject* Object = nullptr;
        int FieldSlot = -1;
        const TScriptRoutine* Method = nullptr;
    };
    mutable TKnownPlace KnownRead, KnownWrite, KnownMethod;
    // The known place's object when the variable holds it still; null otherwise.
    basic::TBasicObject* KnownObjectOf(TRunContext& c, const TKnownPlace& k) const;
    void Know(TRunContext& c, TKnownPlace& k, const TScriptValue& target, basic::TBasicObject* own, int fieldSlot,
              const TScriptRoutine* method) const;
    // What Name means on the object (target: its value, read in place or held in tmp).
    bool Find(TRunContext& c, TScriptValue& tmp, const TScriptValue*& target, TPersistent*& obj, const TatScriptClass*& classRef) const;
    TScriptValue Eval(TRunContext& c) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
    const QString* EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const override;
    TScriptValue EvalFound(TRunContext& c, TPersistent* obj, const TatScriptClass* classRef) const;
    bool IsLValue() const override { return true; }
    void Assign(TRunContext& c, TScriptValue value) const override;
    // Name[...] of a property without indexes: an element of its array or text, or its object's default
    // property.
    TScriptValue IndexOf(TRunContext& c, const TScriptValue& value) const;
    void AssignIndexOf(TRunContext& c, const TScriptValue& value, TScriptValue element) const;
};

// How one index of a declared array applies: minus the low bound, out of range as a range check error,
// and, for dynamic arrays, writing the element that every copy shares.
struct TIndexLevel {
    int64_t Lo = 0;
    bool Typed = false;
    bool Shared = false;
};

// base[i, j]: elements of arrays, characters of strings (from 1), the default property of objects.
struct TIndex final : TExpr {
    TExprPtr Base;
    TExprList Indexes;
    std::vector<TIndexLevel> Levels;   // per index, as far as the base's declared type goes
    bool SlotBase = false;             // the base is a variable: one index reads the element in place
    int FrameSlot = -1;                // ... and with one index, the base is this frame (or global) slot
    bool GlobalSlot = false;
    int IndexSlot = -1;                // the one index is this frame (or global) slot plus IndexOffset
    bool IndexGlobal = false;
    int64_t IndexOffset = 0;
    bool DirectIndex = false;          // ... and the base a frame or global slot: DirectOffset takes the
    int64_t DirectOffset = 0;          // variable's value to the element's position (the low bound off)
    mutable TMemberCache Default;      // the default property of the class last indexed (Key, Class, Prop)
    TScriptValue Eval(TRunContext& c) const override;
    const TScriptValue& EvalRef(TRunContext& c, TScriptValue& tmp) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
    bool EvalCond(TRunContext& c) const override;
    const QString* EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const override;
    // EvalText when the variable (FrameSlot) holds the object this node read last and its default
    // property reads text in place (a string list's lines); false (nothing evaluated) otherwise.
    bool KnownSlotText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value, const QString*& text) const;
    bool CharCode(TRunContext& c, int64_t& code, TScriptValue& tmp) const;
    TScriptValue EvalGeneral(TRunContext& c) const;
    // The value of the indexes applied to base (v: base's temporary, or any value to work in).
    TScriptValue EvalOn(TRunContext& c, const TScriptValue& base, TScriptValue& v) const;
    const TScriptValue& SlotElement(TRunContext& c, TScriptValue& tmp) const;
    bool IsLValue() const override { return Base->IsLValue(); }
    void Assign(TRunContext& c, TScriptValue value) const override;
    // a[i] := value (or the Integer intValue) of a frame or global array with one index; false (nothing
    // evaluated) in other cases. scratch takes an index that is no Integer.
    bool AssignElement(TRunContext& c, TScriptValue* value, const int64_t* intValue, TScriptValue& scratch) const;

    // The element of a frame or global array with one index, read in place: null when the variable
    // holds no array (nothing evaluated then); index holds a non-Integer index value.
    const TScriptValue* FrameElement(TRunContext& c, TScriptValue& index) const;
    TScriptValue& FrameBase(TRunContext& c) const { return GlobalSlot ? c.Globals[FrameSlot] : c.Locals[FrameSlot]; }
    int64_t ElementPosition(TRunContext& c, const TScriptValue& base, int64_t i) const;
    int64_t FirstIndex(TRunContext& c, TScriptValue& index) const;
    bool DirectElement(TRunContext& c, const TScriptValue& base, int64_t& at) const;
};

enum class TIntrinsicKind : uint8_t { Length, High, Low, Ord, Chr, Assigned, Inc, Dec, SetLength, Succ, Pred, Include, Exclude };
struct TIntrinsic final : TExpr {
    TIntrinsicKind Kind;
    TExprList Args;
    TSetRange Elements;   // Include, Exclude: what the set variable may hold (a range check error otherwise)
    const TIndex* Indexed = nullptr;   // Length(v[i]), Ord(v[i]) of a frame or global variable v: Args[0]
    TScriptValue Eval(TRunContext& c) const override;
    bool EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const override;
};

// A value typecast: Integer('A') is 65, Char(66) is 'B', Boolean(1) is True; other simple types convert
// as an assignment to a variable of the type does.
struct TTypeCast final : TExpr {
    TSlotType Type = TSlotType::Variant;
    TExprPtr Arg;
    TScriptValue Eval(TRunContext& c) const override;
    bool ComputeConstant() const override { return Arg->IsConstant(); }
};

// The fields of a TVarRec, as an element of an array of const is read: VType is the kind of the value
// (the vt* constants), the other fields give the value converted to their type.
enum class TVarRecKind : uint8_t {
    VType, VInteger, VBoolean, VChar, VExtended, VString, VPointer, VObject, VClass, VAnsiString, VCurrency,
    VVariant, VInt64, VQWord, VUnicodeString
};
bool FindVarRecField(const QString& name, TVarRecKind& kind);
// The vt* code of a value passed in an array of const.
int VarRecType(const TScriptValue& v);

struct TVarRecField final : TExpr {
    TExprPtr Rec;
    TVarRecKind Field = TVarRecKind::VType;
    TScriptValue Eval(TRunContext& c) const override;
};

// a + b where one side is a dynamic array: the elements of both in a new array (rows still shared).
struct TArrayConcat final : TExpr {
    TArrayConcat(TExprPtr l, TExprPtr r) : L(std::move(l)), R(std::move(r)) {}
    TExprPtr L, R;
    TScriptValue Eval(TRunContext& c) const override;
};

// A value stored into a dynamic array (or taken out of one into a value): an array with elements of its
// own, so that a write through the dynamic array reaches no constant and no other variable's value.
struct TOwnArray final : TExpr {
    explicit TOwnArray(TExprPtr e) : E(std::move(e)) {}
    TExprPtr E;
    TScriptValue Eval(TRunContext& c) const override;
    static void Own(TRunContext& c, TScriptValue& v, const TNode* at);
};

// ---- Statements ------------------------------------------------------------------------------------

struct TExprStmt final : TStmt {
    TExprPtr E;
    const TCallScript* Call = nullptr;   // E, when it calls a script routine
    TFlow Exec(TRunContext& c) const override;
};

struct TAssignStmt final : TStmt {
    TExprPtr Target, Value;
    bool IntSlot = false;   // the target is a slot that takes an Integer as it comes
    int Local = -1;         // ... and it is this slot of the frame
    int Global = -1;        // ... or this slot of the globals
    const TIndex* Element = nullptr;   // the target is an element of a frame or global array
    TFlow Exec(TRunContext& c) const override;
};

// v := v op x1 op x2 ... on a variable of the frame or the globals that takes an Integer as it comes, with
// +, -, *, div and mod in any mix (s := (s + L.Count + Length(L[i])) mod 1000003): one node reads the
// variable, runs the operands and the operators on Integers in a loop and stores in place. Whenever a
// value is no Integer (the variable, an operand, or a result past the Integer range) it carries on the
// general way from where it stands, through the operator nodes' own paths: every operand is evaluated
// once, in the usual order, and the result and errors are those of the plain assignment.
struct TSlotUpdateStmt : TStmt {
    struct TLink {
        const TBinary* Node;       // (what came before) op R
        TBinOp Op;
        bool Constant = false;     // R is the Integer constant K
        int64_t K = 0;
        const TConstDivisor* Divisor = nullptr;   // div or mod by a constant: its reciprocal
    };
    TExprPtr Target, Value;
    int Slot = 0;
    TSlotKind Kind = TSlotKind::Local;   // Local, Global or Ref (a var parameter: Slot is its reference)
    std::vector<TLink> Links;      // innermost first: Links[0]'s left operand is the variable

    TScriptValue& Var(TRunContext& c) const
    {
        return Kind == TSlotKind::Global ? c.Globals[Slot] : Kind == TSlotKind::Ref ? *c.Refs[Slot] : c.Locals[Slot];
    }
    template <TSlotKind K>
    TScriptValue& PlaceOf(TRunContext& c) const
    {
        if constexpr (K == TSlotKind::Global) return c.Globals[Slot];
        else if constexpr (K == TSlotKind::Ref) return *c.Refs[Slot];
        else return c.Locals[Slot];
    }
    TFlow Exec(TRunContext& c) const override;
    template <TSlotKind K>
    TFlow ExecOn(TRunContext& c) const;
};

// v := v op x with an operand that is no constant (s := s + F(i)): the one link without the loop.
template <TBinOp O, TSlotKind K>
struct TSlotUpdateOne final : TSlotUpdateStmt {
    TScriptValue& Place(TRunContext& c) const { return PlaceOf<K>(c); }
    TFlow Exec(TRunContext& c) const override
    {
        c.Current = this;
        const TScriptValue& x = Place(c);
        if (x.VarType() != varInteger) [[unlikely]] return TSlotUpdateStmt::Exec(c);
        const int64_t a = x.RawInt();
        const TBinary& node = *Links[0].Node;
        int64_t b, i;
        TScriptValue v;
        const bool isInt = node.R->EvalI(c, b, v) ? IntOpT<O>(c, node, a, b, i, v) : node.RightOther(c, a, i, v);
        if (isInt) Place(c).AssignInt(static_cast<int>(i));
        else Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
};

// v := (v op1 x) op2 k with an operand x that is no constant and an Integer constant k (s := (s + F(i))
// mod 1000003): the two links without the loop, each as the loop runs it.
template <TBinOp O1, TBinOp O2, TSlotKind K>
struct TSlotUpdateTwo final : TSlotUpdateStmt {
    TScriptValue& Place(TRunContext& c) const { return PlaceOf<K>(c); }
    TFlow Exec(TRunContext& c) const override
    {
        c.Current = this;
        const TScriptValue& x = Place(c);
        if (x.VarType() != varInteger) [[unlikely]] return TSlotUpdateStmt::Exec(c);
        const int64_t a = x.RawInt();
        const TBinary& first = *Links[0].Node;
        const TLink& second = Links[1];
        int64_t b, i;
        TScriptValue v;
        bool isInt = first.R->EvalI(c, b, v) ? IntOpT<O1>(c, first, a, b, i, v) : first.RightOther(c, a, i, v);
        if (!isInt) {
            isInt = second.Node->LeftOther(c, i, v);
        } else if constexpr (IsDivisionOp(O2)) {
            if (!second.Divisor || !second.Divisor->Apply<O2>(i, i)) isInt = IntOpT<O2>(c, *second.Node, i, second.K, i, v);
        } else {
            isInt = IntOpT<O2>(c, *second.Node, i, second.K, i, v);
        }
        if (isInt) Place(c).AssignInt(static_cast<int>(i));
        else Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
};

// The update node for target := value when value has its shape on target's slot; null otherwise (target
// and value untouched then).
TStmtPtr MakeSlotUpdate(TExprPtr& target, TExprPtr& value);

// s := s + x on a slot: appends in place when both are strings.
struct TAppendStmt final : TStmt {
    TExprPtr Target, Whole;   // Whole is the TBinary s + x, evaluated as a whole in every other case
    TFlow Exec(TRunContext& c) const override;
};

struct TCompound final : TStmt {
    std::vector<TStmtPtr> Body;
    TFlow Exec(TRunContext& c) const override;
};

struct TIf final : TStmt {
    TExprPtr Cond;
    TStmtPtr Then, Else;
    TFlow Exec(TRunContext& c) const override;
};

struct TWhile final : TStmt {
    TExprPtr Cond;
    TStmtPtr Body;
    TFlow Exec(TRunContext& c) const override;
};

struct TRepeat final : TStmt {
    TExprPtr Cond;
    std::unique_ptr<TCompound> Body;
    TFlow Exec(TRunContext& c) const override;
};

struct TFor final : TStmt {
    TExprPtr Var, From, To;
    bool Down = false;
    TStmtPtr Body;
    TFlow Exec(TRunContext& c) const override;
};

// for x in collection: the elements of an array, the characters of a string, the members of a set (in
// ascending order). The collection is evaluated once, before the first pass.
struct TForIn final : TStmt {
    TExprPtr Var, Collection;
    bool AsSet = false;   // a set constructor or a variable of a set type
    TStmtPtr Body;
    TFlow Exec(TRunContext& c) const override;
};

struct TCaseBranch {
    std::vector<std::pair<TScriptValue, TScriptValue>> Ranges;   // lo, hi (equal for single values)
    TStmtPtr Body;
};
struct TCase final : TStmt {
    TExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    TStmtPtr Else;
    TFlow Exec(TRunContext& c) const override;
};

struct TExceptHandler {
    const TatScriptClass* Class = nullptr;
    TExprPtr Var;        // E of `on E: Class do`, or null
    TStmtPtr Body;
};
struct TTryExcept final : TStmt {
    TStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    TStmtPtr Else;       // the bare `except ... end`, or the else of the handlers
    TFlow Exec(TRunContext& c) const override;
};

struct TTryFinally final : TStmt {
    TStmtPtr Body, Finally;
    TFlow Exec(TRunContext& c) const override;
};

struct TRaise final : TStmt {
    TExprPtr E;          // null: re-raise the exception being handled
    TFlow Exec(TRunContext& c) const override;
};

// with an object: the object in a hidden slot, whose members the body names. With a record: the record
// behind the reference RefIndex (its own storage, or the hidden slot written back at the end when it has
// none), whose fields the body names.
struct TWith final : TStmt {
    TExprPtr Slot, Obj;
    int RefIndex = -1;
    TStmtPtr Body;
    TFlow Exec(TRunContext& c) const override;
};

struct TFlowStmt final : TStmt {
    explicit TFlowStmt(TFlow f) : F(f) {}
    TFlow F;
    TExprPtr ExitValue;    // exit(value) in a function
    TExprPtr ResultSlot;
    TFlow Exec(TRunContext& c) const override;
};

}  // namespace brs::script
