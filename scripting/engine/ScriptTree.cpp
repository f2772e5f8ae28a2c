#include "ScriptNodes.h"

#include "PascalScripter.h"
#include "BasicRuntime.h"
#include "foundation/objects/Classes.h"
#include "foundation/objects/HandleRetirements.h"

#include <algorithm>
#include <array>
#include <new>
#include <type_traits>

namespace brs::script {

// ---- Context and stack --------------------------------------------------------------------------

void TRunContext::Interrupted() const
{
    const int line = Current ? Current->Line : 0, col = Current ? Current->Col : 0;
    if (CancelFlag.load(std::memory_order_relaxed)) throw EScriptError(Scripter.CancelMessage(), line, col, true);
    throw EScriptError(QStringLiteral("Script step budget exhausted"), line, col, true);
}

void TRunContext::StartSteps(int64_t budget)
{
    const int64_t total = budget > 0 ? budget : INT64_MAX;
    StepsLeft = std::min(total, PollSlice);
    BudgetLeft = total - StepsLeft;
}

void TRunContext::SlowPoll()
{
    if (CancelFlag.load(std::memory_order_relaxed) || BudgetLeft <= 0) Interrupted();
    const int64_t slice = std::min(BudgetLeft, PollSlice);
    BudgetLeft -= slice;
    StepsLeft = slice - 1;
    Scripter.Breathe();
    if (CancelFlag.load(std::memory_order_relaxed)) Interrupted();
}

void TRunContext::StackOverflow(const TNode* at) const
{
    if (!at) at = Current;
    throw EScriptError(QStringLiteral("Stack overflow"), at ? at->Line : 0, at ? at->Col : 0, true);
}

void TRunContext::Fail(const QString& message, const TNode* at) const
{
    if (!at) at = Current;
    throw EScriptError(message, at ? at->Line : 0, at ? at->Col : 0);
}

void TRunContext::FailAs(const char* className, const QString& message, const TNode* at) const
{
    if (!at) at = Current;
    EScriptError e(message, at ? at->Line : 0, at ? at->Col : 0);
    e.ClassName = QString::fromLatin1(className);
    throw e;
}

void TRunContext::Fail(const Exception& error, const TNode* at) const
{
    // What ends the run (a cancel, the memory budget) passes through as it is.
    if (const auto* fatal = dynamic_cast<const EScriptError*>(&error); fatal && fatal->Fatal) throw *fatal;
    if (!at) at = Current;
    EScriptError e(error.Message(), at ? at->Line : 0, at ? at->Col : 0);
    e.ClassName = ScriptClassNameOf(error);
    e.Fields = ScriptErrorFieldsOf(error);
    throw e;
}

TSlotStack::~TSlotStack()
{
    size_t held = 0;
    for (size_t size : FSizes) held += size;
    TScriptMemory::Give(static_cast<int64_t>(held * sizeof(TScriptValue)));
}

// Moves to the next chunk that holds count slots, making one when none does.
void TSlotStack::NextChunk(size_t count)
{
    constexpr size_t ChunkSize = 4096;
    const size_t previous = FChunk;
    size_t next = FChunks.empty() ? 0 : FChunk + 1;
    while (next < FChunks.size() && FSizes[next] <= count) ++next;
    if (next >= FChunks.size()) {
        // The first chunk's first slot stays unused: no frame starts it, so that only a frame that opened
        // a chunk starts one (see PopFrame).
        const size_t size = std::max(ChunkSize, count + (FChunks.empty() ? 2 : 1));
        // Counted, not checked: the frame's own values are (a failed push could not be undone here).
        TScriptMemory::Add(static_cast<int64_t>(size * sizeof(TScriptValue)));
        FChunks.push_back(std::make_unique<TScriptValue[]>(size));
        FSizes.push_back(size);
        FBacks.emplace_back();
        next = FChunks.size() - 1;
    }
    FChunk = next;
    FBase = FChunks[next].get();
    FLimit = FBase + FSizes[next];
    if (!FTop) {
        FTop = FBase + 1;
        return;
    }
    FBacks[next] = {previous, FTop};
    FTop = FBase;
}

// Back to an earlier chunk as a frame pushed on a later one is popped (the frame's own top comes with it).
void TSlotStack::BackToChunk(size_t chunk)
{
    FChunk = chunk;
    FBase = FChunks.empty() ? nullptr : FChunks[chunk].get();
    FLimit = FChunks.empty() ? nullptr : FChunks[chunk].get() + FSizes[chunk];
}

// The frame that opened the current chunk was popped: back to the chunk and top before it.
void TSlotStack::LeaveChunk()
{
    const TBack back = FBacks[FChunk];
    BackToChunk(back.Chunk);
    FTop = back.Top;
}

bool CopyOther(const TScriptValue& from, TScriptValue& to)
{
    to = from;
    return false;
}

bool Int64Result(int64_t r, TScriptValue& v)
{
    v = TScriptValue(static_cast<long long>(r));
    return false;
}

void DivisionByZero(TRunContext& c, const TNode& node)
{
    c.FailAs("EDivByZero", QStringLiteral("Division by zero"), &node);
}

bool TExpr::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    v = Eval(c);
    if (v.VarType() != varInteger) return false;
    i = v.RawInt();
    return true;
}

TatDirectText DirectTextOf(const TatProperty& p)
{
    using TGetter = void (*)(TPersistent&, const int64_t*, TScriptValue&);
    const TGetter* getter = p.DirectGetter.target<TGetter>();
    return getter && *getter == &StringListLine ? &StringListLineText : nullptr;
}

const QString* TExpr::EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const
{
    value = &EvalRef(c, tmp);
    return value->IsStr() ? &value->RawString() : nullptr;
}

bool TExpr::EvalCond(TRunContext& c) const
{
    TScriptValue t;
    const TScriptValue& v = EvalRef(c, t);
    return v.VarType() == varBoolean ? v.RawInt() != 0 : v.ToBool();
}

void TExpr::Assign(TRunContext& c, TScriptValue) const
{
    c.Fail(QStringLiteral("Left side cannot be assigned to"), this);
}

// ---- Variables ----------------------------------------------------------------------------------------

const TScriptValue& TObjectName::Value(TRunContext& c, TScriptValue&) const
{
    if (!c.Scripter.ObjectPresent(Slot))
        c.Fail(QStringLiteral("Undeclared identifier: '%1'").arg(c.Scripter.ObjectName(Slot)), this);
    TProgram& p = c.Program;
    const auto slot = static_cast<size_t>(Slot);
    if (slot >= p.ObjectValues.size()) {
        p.ObjectValues.resize(slot + 1);
        p.ObjectVersions.resize(slot + 1, 0);
    }
    if (p.ObjectVersions[slot] != c.Scripter.ObjectsVersion()) {
        p.ObjectValues[slot] = TScriptValue::FromVariant(c.Scripter.ObjectValue(Slot));
        p.ObjectVersions[slot] = c.Scripter.ObjectsVersion();
    }
    return p.ObjectValues[slot];
}

// ---- Operators ----------------------------------------------------------------------------------------

namespace {

}  // namespace

namespace {

// Integer operands: true with an Integer result in i; false with any other result (a Boolean, an
// Int64 or a Double after overflow) in v.
bool IntOp(TBinOp op, int64_t a, int64_t b, int64_t& i, TScriptValue& v)
{
    int64_t r;
    switch (op) {
    case TBinOp::Add: r = a + b; break;
    case TBinOp::Sub: r = a - b; break;
    case TBinOp::Mul: r = a * b; break;
    case TBinOp::IDiv: if (b == 0) DivisionByZero(); r = a / b; break;
    case TBinOp::Mod: if (b == 0) DivisionByZero(); r = a % b; break;
    case TBinOp::Eq: v = TScriptValue(a == b); return false;
    case TBinOp::Ne: v = TScriptValue(a != b); return false;
    case TBinOp::Lt: v = TScriptValue(a < b); return false;
    case TBinOp::Le: v = TScriptValue(a <= b); return false;
    case TBinOp::Gt: v = TScriptValue(a > b); return false;
    case TBinOp::Ge: v = TScriptValue(a >= b); return false;
    default: v = BinaryOp(op, TScriptValue(static_cast<int>(a)), TScriptValue(static_cast<int>(b))); return false;
    }
    if (r < INT_MIN || r > INT_MAX) { v = TScriptValue(static_cast<long long>(r)); return false; }
    i = r;
    return true;
}


}  // namespace

bool TBinary::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    int64_t a, b;
    if (!L->EvalI(c, a, v)) return LeftOther(c, i, v);
    if (!R->EvalI(c, b, v)) return RightOther(c, a, i, v);
    try {
        return IntOp(Op, a, b, i, v);
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
}

bool TBinary::RightOther(TRunContext& c, int64_t a, int64_t& i, TScriptValue& v) const
{
    try {
        v = BinaryOp(Op, TScriptValue(static_cast<int>(a)), v);
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
    if (v.VarType() != varInteger) return false;
    i = v.RawInt();
    return true;
}

bool TBinary::LeftOther(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    try {
        int64_t b;
        if ((Op == TBinOp::And || Op == TBinOp::Or) && v.VarType() == varBoolean) {
            const bool x = v.RawInt() != 0;
            if (Op == TBinOp::And && !x) return false;   // v holds False
            if (Op == TBinOp::Or && x) return false;     // v holds True
            TScriptValue right;
            if (R->EvalI(c, b, right)) right = TScriptValue(static_cast<int>(b));
            v = right.VarType() == varBoolean ? right : BinaryOp(Op, v, right);
        } else if (Op == TBinOp::Add && v.IsStr()) {
            TScriptValue t;
            const TScriptValue& right = R->EvalRef(c, t);
            if (right.IsStr()) {
                CheckStringLength(v.RawString().size() + right.RawString().size());
                v.RawStringRef().append(right.RawString());
                v.Recount();
            } else {
                v = BinaryOp(Op, v, right);
            }
        } else {
            TScriptValue right;
            if (R->EvalI(c, b, right)) right = TScriptValue(static_cast<int>(b));
            if (Op == TBinOp::Lt && v.VarType() == varDouble && right.VarType() == varDouble)
                v = TScriptValue(v.RawDouble() < right.RawDouble());
            else
                v = BinaryOp(Op, v, right);
        }
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
    if (v.VarType() != varInteger) return false;
    i = v.RawInt();
    return true;
}

bool TBinary::CompareOther(TRunContext& c, bool leftInt, int64_t a, TScriptValue& v) const
{
    int64_t i;
    if (leftInt) RightOther(c, a, i, v);
    else LeftOther(c, i, v);
    return v.VarType() == varBoolean ? v.RawInt() != 0 : v.ToBool();
}

namespace {

template <TBinOp O>
TExprPtr MakeElementCompare(TExprPtr& l, TExprPtr& r);

template <TBinOp O>
TExprPtr MakeOp(TExprPtr l, TExprPtr r)
{
    if constexpr (IsCompareOp(O)) {
        if (TExprPtr e = MakeElementCompare<O>(l, r)) return e;
    }
    auto* k = dynamic_cast<const TConst*>(r.get());
    if (k && k->V.VarType() == varInteger) {
        const int64_t value = k->V.RawInt();
        if (auto* local = dynamic_cast<const TLocal*>(l.get()))
            return std::make_unique<TSlotConstOp<O, false>>(std::move(l), std::move(r), local->Slot, value);
        if (auto* global = dynamic_cast<const TGlobal*>(l.get()))
            return std::make_unique<TSlotConstOp<O, true>>(std::move(l), std::move(r), global->Slot, value);
        if constexpr (!IsCompareOp(O)) return std::make_unique<TExprConstOp<O>>(std::move(l), std::move(r), value);
    }
    if constexpr (!IsCompareOp(O)) {
        auto* rightLocal = dynamic_cast<const TLocal*>(r.get());
        auto* rightGlobal = dynamic_cast<const TGlobal*>(r.get());
        const int rightSlot = rightLocal ? rightLocal->Slot : rightGlobal ? rightGlobal->Slot : -1;
        if (auto* local = dynamic_cast<const TLocal*>(l.get())) {
            if (rightLocal) return std::make_unique<TSlotSlotOp<O, false, false>>(std::move(l), std::move(r), local->Slot, rightSlot);
            if (rightGlobal) return std::make_unique<TSlotSlotOp<O, false, true>>(std::move(l), std::move(r), local->Slot, rightSlot);
            return std::make_unique<TSlotExprOp<O, false>>(std::move(l), std::move(r), local->Slot);
        }
        if (auto* global = dynamic_cast<const TGlobal*>(l.get())) {
            if (rightLocal) return std::make_unique<TSlotSlotOp<O, true, false>>(std::move(l), std::move(r), global->Slot, rightSlot);
            if (rightGlobal) return std::make_unique<TSlotSlotOp<O, true, true>>(std::move(l), std::move(r), global->Slot, rightSlot);
            return std::make_unique<TSlotExprOp<O, true>>(std::move(l), std::move(r), global->Slot);
        }
        if (rightLocal) return std::make_unique<TExprSlotOp<O, false>>(std::move(l), std::move(r), rightSlot);
        if (rightGlobal) return std::make_unique<TExprSlotOp<O, true>>(std::move(l), std::move(r), rightSlot);
    }
    return std::make_unique<TBinaryOp<O>>(std::move(l), std::move(r));
}

}  // namespace

bool SlotPlusConstant(const TExpr& e, int& slot, bool& global, int64_t& offset)
{
    auto take = [&](int s, bool g, int64_t k) { slot = s; global = g; offset = k; return true; };
    if (auto* v = dynamic_cast<const TLocal*>(&e)) return take(v->Slot, false, 0);
    if (auto* v = dynamic_cast<const TGlobal*>(&e)) return take(v->Slot, true, 0);
    if (auto* v = dynamic_cast<const TSlotConstOp<TBinOp::Add, false>*>(&e)) return take(v->Slot, false, v->K);
    if (auto* v = dynamic_cast<const TSlotConstOp<TBinOp::Add, true>*>(&e)) return take(v->Slot, true, v->K);
    // The constants are Integers (MakeOp makes these nodes for no others): their negation fits.
    if (auto* v = dynamic_cast<const TSlotConstOp<TBinOp::Sub, false>*>(&e)) return take(v->Slot, false, -v->K);
    if (auto* v = dynamic_cast<const TSlotConstOp<TBinOp::Sub, true>*>(&e)) return take(v->Slot, true, -v->K);
    return false;
}

namespace {

constexpr bool IsUpdateOp(TBinOp o)
{
    return o == TBinOp::Add || o == TBinOp::Sub || o == TBinOp::Mul || IsDivisionOp(o);
}

// A link of an update: an operator node of the Integer paths (its left operand the value so far).
template <TBinOp O>
bool LinkOf(const TExpr* e, bool first, TSlotUpdateStmt::TLink& link)
{
    auto take = [&](const TBinary* node, bool constant, int64_t k, const TConstDivisor* divisor) {
        link = {node, O, constant, k, divisor && divisor->M ? divisor : nullptr};
        return true;
    };
    if (first) {
        if (auto* n = dynamic_cast<const TSlotConstOp<O, false>*>(e)) return take(n, true, n->K, &n->Divisor);
        if (auto* n = dynamic_cast<const TSlotConstOp<O, true>*>(e)) return take(n, true, n->K, &n->Divisor);
        if (auto* n = dynamic_cast<const TSlotExprOp<O, false>*>(e)) return take(n, false, 0, nullptr);
        if (auto* n = dynamic_cast<const TSlotExprOp<O, true>*>(e)) return take(n, false, 0, nullptr);
        // A var parameter's value (x + d): any operator node of the Integer paths.
        if (auto* n = dynamic_cast<const TExprConstOp<O>*>(e)) return take(n, true, n->K, &n->Divisor);
        if (auto* n = dynamic_cast<const TBinaryOp<O>*>(e)) return take(n, false, 0, nullptr);
        return false;
    }
    if (auto* n = dynamic_cast<const TExprConstOp<O>*>(e)) return take(n, true, n->K, &n->Divisor);
    if (auto* n = dynamic_cast<const TBinaryOp<O>*>(e)) return take(n, false, 0, nullptr);
    return false;
}

bool AnyLinkOf(const TExpr* e, bool first, TSlotUpdateStmt::TLink& link)
{
    return LinkOf<TBinOp::Add>(e, first, link) || LinkOf<TBinOp::Sub>(e, first, link)
           || LinkOf<TBinOp::Mul>(e, first, link) || LinkOf<TBinOp::IDiv>(e, first, link)
           || LinkOf<TBinOp::Mod>(e, first, link);
}

// One link on Integers: as the node's own Integer path computes it.
inline __attribute__((always_inline)) bool LinkOp(TRunContext& c, const TSlotUpdateStmt::TLink& l, int64_t a, int64_t b,
                                                  int64_t& i, TScriptValue& v)
{
    switch (l.Op) {
    case TBinOp::Add: return IntOpT<TBinOp::Add>(c, *l.Node, a, b, i, v);
    case TBinOp::Sub: return IntOpT<TBinOp::Sub>(c, *l.Node, a, b, i, v);
    case TBinOp::Mul: return IntOpT<TBinOp::Mul>(c, *l.Node, a, b, i, v);
    case TBinOp::IDiv:
        if (l.Divisor && l.Divisor->Apply<TBinOp::IDiv>(a, i)) return true;
        return IntOpT<TBinOp::IDiv>(c, *l.Node, a, b, i, v);
    default:
        if (l.Divisor && l.Divisor->Apply<TBinOp::Mod>(a, i)) return true;
        return IntOpT<TBinOp::Mod>(c, *l.Node, a, b, i, v);
    }
}

// The node of v := (v op1 x) op2 k (see TSlotUpdateTwo); null for operators it has no node for.
template <TBinOp O1, TBinOp O2>
std::unique_ptr<TSlotUpdateStmt> UpdateTwo(TSlotKind kind)
{
    if (kind == TSlotKind::Global) return std::make_unique<TSlotUpdateTwo<O1, O2, TSlotKind::Global>>();
    if (kind == TSlotKind::Ref) return std::make_unique<TSlotUpdateTwo<O1, O2, TSlotKind::Ref>>();
    return std::make_unique<TSlotUpdateTwo<O1, O2, TSlotKind::Local>>();
}

template <TBinOp O1>
std::unique_ptr<TSlotUpdateStmt> UpdateTwo(TBinOp second, TSlotKind kind)
{
    switch (second) {
    case TBinOp::Add: return UpdateTwo<O1, TBinOp::Add>(kind);
    case TBinOp::Sub: return UpdateTwo<O1, TBinOp::Sub>(kind);
    case TBinOp::Mul: return UpdateTwo<O1, TBinOp::Mul>(kind);
    case TBinOp::IDiv: return UpdateTwo<O1, TBinOp::IDiv>(kind);
    case TBinOp::Mod: return UpdateTwo<O1, TBinOp::Mod>(kind);
    default: return nullptr;
    }
}

std::unique_ptr<TSlotUpdateStmt> UpdateTwo(TBinOp first, TBinOp second, TSlotKind kind)
{
    switch (first) {
    case TBinOp::Add: return UpdateTwo<TBinOp::Add>(second, kind);
    case TBinOp::Sub: return UpdateTwo<TBinOp::Sub>(second, kind);
    case TBinOp::Mul: return UpdateTwo<TBinOp::Mul>(second, kind);
    default: return nullptr;
    }
}

}  // namespace

TStmtPtr MakeSlotUpdate(TExprPtr& target, TExprPtr& value)
{
    auto* local = dynamic_cast<const TLocal*>(target.get());
    auto* global = dynamic_cast<const TGlobal*>(target.get());
    auto* ref = dynamic_cast<const TRefParam*>(target.get());
    if (!local && !global && !ref) return nullptr;
    const TSlotKind kind = global ? TSlotKind::Global : ref ? TSlotKind::Ref : TSlotKind::Local;
    // Down the left operands to the one that reads the variable.
    std::vector<TSlotUpdateStmt::TLink> links;
    for (const TExpr* e = value.get();;) {
        auto* b = dynamic_cast<const TBinary*>(e);
        if (!b || !IsUpdateOp(b->Op)) return nullptr;
        TSlotUpdateStmt::TLink link{};
        const bool first = target->SameSlot(*b->L);
        if (!AnyLinkOf(e, first, link)) return nullptr;
        links.push_back(link);
        if (first) break;
        e = b->L.get();
    }
    std::reverse(links.begin(), links.end());
    std::unique_ptr<TSlotUpdateStmt> st;
    if (links.size() == 1 && !links[0].Constant) {
        const auto one = [&]<TBinOp O>() -> std::unique_ptr<TSlotUpdateStmt> {
            if (kind == TSlotKind::Global) return std::make_unique<TSlotUpdateOne<O, TSlotKind::Global>>();
            if (kind == TSlotKind::Ref) return std::make_unique<TSlotUpdateOne<O, TSlotKind::Ref>>();
            return std::make_unique<TSlotUpdateOne<O, TSlotKind::Local>>();
        };
        switch (links[0].Op) {
        case TBinOp::Add: st = one.operator()<TBinOp::Add>(); break;
        case TBinOp::Sub: st = one.operator()<TBinOp::Sub>(); break;
        case TBinOp::Mul: st = one.operator()<TBinOp::Mul>(); break;
        default: break;
        }
    }
    if (links.size() == 2 && !links[0].Constant && links[1].Constant) st = UpdateTwo(links[0].Op, links[1].Op, kind);
    if (!st) st = std::make_unique<TSlotUpdateStmt>();
    st->Slot = local ? local->Slot : global ? global->Slot : ref->Slot;
    st->Kind = kind;
    st->Links = std::move(links);
    st->Target = std::move(target);
    st->Value = std::move(value);
    return st;
}

TFlow TSlotUpdateStmt::Exec(TRunContext& c) const
{
    if (Kind == TSlotKind::Global) return ExecOn<TSlotKind::Global>(c);
    if (Kind == TSlotKind::Local) return ExecOn<TSlotKind::Local>(c);
    return ExecOn<TSlotKind::Ref>(c);
}

template <TSlotKind K>
TFlow TSlotUpdateStmt::ExecOn(TRunContext& c) const
{
    const auto Var = [this](TRunContext& c) -> TScriptValue& { return PlaceOf<K>(c); };
    c.Current = this;
    int64_t i;
    TScriptValue v;
    bool isInt;
    if (Var(c).VarType() != varInteger) {
        isInt = Value->EvalI(c, i, v);
    } else {
        i = Var(c).RawInt();
        isInt = true;
        for (const TLink& l : Links) {
            if (!isInt) {
                isInt = l.Node->LeftOther(c, i, v);
                continue;
            }
            int64_t b = l.K;
            if (!l.Constant && !l.Node->R->EvalI(c, b, v)) isInt = l.Node->RightOther(c, i, i, v);
            else isInt = LinkOp(c, l, i, b, i, v);
        }
    }
    if (isInt) Var(c).AssignInt(static_cast<int>(i));
    else Target->Assign(c, std::move(v));
    return TFlow::Normal;
}

TExprPtr MakeBinary(TBinOp op, TExprPtr l, TExprPtr r)
{
    switch (op) {
    case TBinOp::Add: return MakeOp<TBinOp::Add>(std::move(l), std::move(r));
    case TBinOp::Sub: return MakeOp<TBinOp::Sub>(std::move(l), std::move(r));
    case TBinOp::Mul: return MakeOp<TBinOp::Mul>(std::move(l), std::move(r));
    case TBinOp::IDiv: return MakeOp<TBinOp::IDiv>(std::move(l), std::move(r));
    case TBinOp::Mod: return MakeOp<TBinOp::Mod>(std::move(l), std::move(r));
    case TBinOp::Eq: return MakeOp<TBinOp::Eq>(std::move(l), std::move(r));
    case TBinOp::Ne: return MakeOp<TBinOp::Ne>(std::move(l), std::move(r));
    case TBinOp::Lt: return MakeOp<TBinOp::Lt>(std::move(l), std::move(r));
    case TBinOp::Le: return MakeOp<TBinOp::Le>(std::move(l), std::move(r));
    case TBinOp::Gt: return MakeOp<TBinOp::Gt>(std::move(l), std::move(r));
    case TBinOp::Ge: return MakeOp<TBinOp::Ge>(std::move(l), std::move(r));
    default: return std::make_unique<TBinary>(op, std::move(l), std::move(r));
    }
}

TScriptValue TBinary::Eval(TRunContext& c) const
{
    int64_t i;
    TScriptValue v;
    if (EvalI(c, i, v)) return TScriptValue(static_cast<int>(i));
    return v;
}

bool TBinary::EvalCond(TRunContext& c) const
{
    return TExpr::EvalCond(c);
}

TScriptValue TChainValue::Eval(TRunContext& c) const
{
    return std::move(*c.ChainValue);
}

bool TChainValue::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    TScriptValue& acc = *c.ChainValue;
    if (acc.VarType() == varInteger) { i = acc.RawInt(); return true; }
    v = std::move(acc);
    return false;
}

TScriptValue TChain::Eval(TRunContext& c) const
{
    c.CheckStack(this);
    TScriptValue acc = First->Eval(c);
    struct TRestore {
        TRunContext& C;
        TScriptValue* Saved;
        ~TRestore() { C.ChainValue = Saved; }
    } restore{c, c.ChainValue};
    for (const TExprPtr& link : Links) {
        c.ChainValue = &acc;
        TScriptValue next = link->Eval(c);
        acc = std::move(next);
    }
    return acc;
}

TScriptValue TUnary::Eval(TRunContext& c) const
{
    TScriptValue t;
    const TScriptValue& v = E->EvalRef(c, t);
    try {
        return Op == TUnaryOp::Neg ? NegateOp(v) : NotOp(v);
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
}

bool TSetCtor::ComputeConstant() const
{
    return std::all_of(Elems.begin(), Elems.end(),
                       [](const TSetElem& e) { return e.Lo->IsConstant() && (!e.Hi || e.Hi->IsConstant()); });
}

namespace {
QString CharText(QChar ch);
}  // namespace

TScriptValue TSetCtor::Eval(TRunContext& c) const
{
    std::vector<TScriptValue> items;
    for (const TSetElem& e : Elems) {
        if (!e.Hi) { items.push_back(e.Lo->Eval(c)); continue; }
        const TScriptValue low = e.Lo->Eval(c), high = e.Hi->Eval(c);
        const bool chars = low.IsStr() && high.IsStr() && low.RawString().size() == 1 && high.RawString().size() == 1;
        int64_t lo, hi;
        try {
            lo = chars ? low.RawString()[0].unicode() : low.ToInt64();
            hi = chars ? high.RawString()[0].unicode() : high.ToInt64();
        } catch (const Exception& error) {
            c.Fail(error, this);
        }
        if (hi >= lo && static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) >= 256)
            c.Fail(QStringLiteral("Set range too large"), this);
        for (int64_t i = lo; i <= hi; ++i)
            items.push_back(chars ? TScriptValue(CharText(QChar(static_cast<char16_t>(i)))) : IntValue(i));
    }
    return TScriptValue::Array(std::move(items));
}

TScriptValue TIn::Eval(TRunContext& c) const
{
    const TScriptValue x = Left->Eval(c);
    if (Set) {
        for (const TSetElem& e : Set->Elems) {
            TScriptValue t;
            if (!e.Hi) {
                if (x == e.Lo->EvalRef(c, t)) return TScriptValue(true);
            } else {
                TScriptValue t2;
                if (x.Compare(e.Lo->EvalRef(c, t)) >= 0 && x.Compare(e.Hi->EvalRef(c, t2)) <= 0) return TScriptValue(true);
            }
        }
        return TScriptValue(false);
    }
    const TScriptValue set = Right->Eval(c);
    if (!set.IsArray()) c.Fail(QStringLiteral("Set or array expected after 'in'"), this);
    const auto& items = set.ArrayItems();
    return TScriptValue(std::any_of(items.begin(), items.end(), [&](const TScriptValue& v) { return v == x; }));
}

namespace {

// The object a value names; a destroyed one (freed by the script or by the host) must not be touched.
TPersistent* Alive(TRunContext& c, const TScriptValue& v, const TNode* at)
{
    TPersistent* obj = v.Handle();   // one look-up of the handle: the freed case is the rare one
    if (!obj && v.IsFreedObject()) c.Fail(QStringLiteral("The object was freed"), at);
    return obj;
}

const TatScriptClass& ClassOfRef(TRunContext& c, const TScriptValue& v, const TNode* at)
{
    auto* ref = v.IsObject() ? dynamic_cast<TatClassRef*>(v.ToObject()) : nullptr;
    if (!ref) c.Fail(QStringLiteral("Class reference expected"), at);
    return ref->Class;
}

bool ObjectIs(TRunContext& c, TPersistent* obj, const TatScriptClass& cls)
{
    if (!obj) return false;
    if (cls.Info() && obj->InheritsFrom(*cls.Info())) return true;
    const TatScriptClass* own = c.Scripter.ClassOf(obj);
    // Exception objects stand for every exception class; their class name says which.
    if (const auto* e = dynamic_cast<const TScriptExceptionObject*>(obj)) {
        if (const TatScriptClass* named = c.Scripter.FindClass(e->FClassName)) own = named;
    }
    return own && own->InheritsFrom(&cls);
}

}  // namespace

TScriptValue TIsAs::Eval(TRunContext& c) const
{
    const TScriptValue v = Obj->Eval(c);
    const TatScriptClass& cls = ClassOfRef(c, Cls->Eval(c), this);
    TPersistent* obj = v.IsObject() ? Alive(c, v, this) : nullptr;
    const bool is = ObjectIs(c, obj, cls);
    if (!As) return TScriptValue(is);
    if (obj && !is) c.Fail(QStringLiteral("Invalid class typecast"), this);
    return v;
}

// ---- Calls ----------------------------------------------------------------------------------------------

namespace {

// Arguments of a native call, evaluated into a small buffer.
// The arguments of a native call: up to four in place, constructed only as far as they are evaluated.
class TArgBuffer {
public:
    explicit TArgBuffer(size_t n) : FCount(n)
    {
        if (n > Inline) FHeap.resize(n);
    }
    ~TArgBuffer()
    {
        if (FHeap.empty())
            for (size_t i = 0; i < FBuilt; ++i) Inlined()[i].~Variant();
    }
    TArgBuffer(const TArgBuffer&) = delete;
    TArgBuffer& operator=(const TArgBuffer&) = delete;
    // Evaluates each argument straight into its place.
    void Fill(TRunContext& c, const TExprList& args)
    {
        if (!FHeap.empty()) {
            for (; FBuilt < args.size(); ++FBuilt) FHeap[FBuilt] = ToArg(c, *args[FBuilt]);
            return;
        }
        for (; FBuilt < args.size(); ++FBuilt) new (&Inlined()[FBuilt]) Variant(ToArg(c, *args[FBuilt]));
    }
    // The same with the arguments evaluated already (values[i] was args[i]).
    void FillEvaluated(TRunContext& c, const TExprList& args, TScriptValue* values)
    {
        for (; FBuilt < args.size(); ++FBuilt) {
            Variant v = ToArg(c, *args[FBuilt], std::move(values[FBuilt]));
            if (!FHeap.empty()) FHeap[FBuilt] = std::move(v);
            else new (&Inlined()[FBuilt]) Variant(std::move(v));
        }
    }
    // Property setters: the value after the indexes.
    void Put(size_t i, Variant value)
    {
        if (!FHeap.empty()) {
            FHeap[i] = std::move(value);
            FBuilt = std::max(FBuilt, i + 1);
            return;
        }
        for (; FBuilt < i; ++FBuilt) new (&Inlined()[FBuilt]) Variant();
        new (&Inlined()[FBuilt++]) Variant(std::move(value));
    }
    Variant* Data() { return FHeap.empty() ? Inlined() : FHeap.data(); }
    int Count() const { return static_cast<int>(FCount); }

private:
    // Integers, the common argument (indexes), without the general conversion.
    // A destroyed object never reaches native code, not even as nil; a record stays alive for the call.
    Variant ToArg(TRunContext& c, const TExpr& arg) { return ToArg(c, arg, arg.Eval(c)); }
    Variant ToArg(TRunContext& c, const TExpr& arg, TScriptValue v)
    {
        if (v.VarType() == varInteger) return Variant(static_cast<int>(v.RawInt()));
        if (v.IsFreedObject()) c.Fail(QStringLiteral("The object was freed"), &arg);
        Variant out = v.ToVariant();
        if (v.IsRecord()) FKeep.push_back(std::move(v));
        return out;
    }
    std::vector<TScriptValue> FKeep;
    static constexpr size_t Inline = 4;
    Variant* Inlined() { return std::launder(reinterpret_cast<Variant*>(FInline)); }
    alignas(Variant) unsigned char FInline[Inline * sizeof(Variant)];
    std::vector<Variant> FHeap;
    size_t FCount;
    size_t FBuilt = 0;
};

// Runs native code for the node: its errors become script errors there, keeping the class scripts catch.
template <class F>
inline __attribute__((always_inline)) void RunNative(TRunContext& c, const TNode* at, F&& run)
{
    try {
        run();
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        c.Fail(e, at);
    }
}

// An object held across the evaluation of arguments or indexes, which may run script code that frees it
// (L.Delete(FreeAndCount)): Check fails as a freed object's use does when it was destroyed meanwhile.
class TObjectWatch {
public:
    TObjectWatch(const TPersistent* obj, bool watch)
        : FRetirements(HandleRetirements()), FHandle(watch && obj ? HandleOf(obj) : TObjectHandle{}) {}
    explicit TObjectWatch(TObjectHandle handle) : FRetirements(HandleRetirements()), FHandle(handle) {}
    void Check(TRunContext& c, const TNode* at) const
    {
        if (!FHandle.IsNull() && HandleRetirements() != FRetirements && !ResolveHandle(FHandle))
            c.Fail(QStringLiteral("The object was freed"), at);
    }

private:
    uint64_t FRetirements;
    TObjectHandle FHandle;
};

void CheckArgCount(TRunContext& c, const TatRoutine& r, size_t n, const TNode* at)
{
    if (r.ArgCount < 0) return;
    if (n > static_cast<size_t>(r.ArgCount) || n < static_cast<size_t>(r.ArgCount - r.OptionalCount))
        c.Fail(QStringLiteral("Wrong number of arguments for '%1'").arg(r.Name), at);
}

// Runs a native procedure: evaluates the arguments (property indexes first), calls it, writes
// by-reference arguments back (r names them; null for property accessors).
// first: the first argument when the caller evaluated it already.
TScriptValue Invoke(TRunContext& c, const TatNativeProc& proc, const TatRoutine* r, TPersistent* obj,
                    const TatScriptClass* cls, const TExprList& args, const TNode* at, const TScriptValue* first = nullptr)
{
    const auto checkByRef = [&] {
        for (size_t i = 0; i < args.size(); ++i)
            if (r->IsByRef(static_cast<int>(i)) && !args[i]->IsLValue())
                c.Fail(QStringLiteral("Method expects argument %1 as variable reference").arg(i), at);
    };
    if (r && r->ByRefMask && !r->ByRefCheckedAfterCall) checkByRef();
    TArgBuffer buf(args.size());
    if (first) buf.Put(0, first->ToVariant());
    const TObjectWatch watch(obj, !args.empty());
    buf.Fill(c, args);
    watch.Check(c, at);
    Variant* data = buf.Data();
    TatCall call(c.Scripter, obj, cls, data, buf.Count());
    c.Current = at;
    RunNative(c, at, [&] { proc(call); });
    if (r && r->ByRefMask) {
        if (r->ByRefCheckedAfterCall) checkByRef();
        for (size_t i = 0; i < args.size(); ++i)
            if (r->IsByRef(static_cast<int>(i)) && args[i]->IsLValue()) {
                TScriptValue back = TScriptValue::FromVariant(std::move(data[i]));
                if (back.IsArray()) TOwnArray::Own(c, back, at);
                args[i]->Assign(c, std::move(back));
            }
    }
    return TScriptValue::FromVariant(std::move(call.Result));
}

// A call of a routine with a direct procedure: the arguments evaluated into the engine's values and
// handed over as they are (Integers, texts and objects never become Variants on the way).
__attribute__((noinline)) TScriptValue InvokeDirect(TRunContext& c, const TatRoutine& r, TPersistent* obj,
                                                    const TExprList& args, const TNode* at)
{
    constexpr size_t Inline = 4;
    TScriptValue inlined[Inline];
    std::vector<TScriptValue> heap;
    TScriptValue* values = inlined;
    if (args.size() > Inline) {
        heap.resize(args.size());
        values = heap.data();
    }
    const TObjectWatch watch(obj, !args.empty());
    for (size_t i = 0; i < args.size(); ++i) {
        values[i] = args[i]->Eval(c);
        if (values[i].IsFreedObject()) c.Fail(QStringLiteral("The object was freed"), args[i].get());
    }
    watch.Check(c, at);
    c.Current = at;
    TScriptValue result;
    RunNative(c, at, [&] { r.Direct(obj, values, static_cast<int>(args.size()), result); });
    return result;
}

TScriptValue CallNative(TRunContext& c, const TatRoutine& r, TPersistent* obj, const TatScriptClass* cls,
                   const TExprList& args, const TNode* at)
{
    CheckArgCount(c, r, args.size(), at);
    if (r.Direct && !r.ByRefMask && args.size() == static_cast<size_t>(r.ArgCount)) return InvokeDirect(c, r, obj, args, at);
    return Invoke(c, r.Proc, &r, obj, cls, args, at);
}

// Starts a variable: Integers without a temporary.
inline __attribute__((always_inline)) void InitSlot(TScriptValue& slot, const TSlotInit& init)
{
    if (init.Type == TSlotType::Integer && !init.HasValue) slot.AssignInt(0);
    else if (init.Type != TSlotType::Variant || init.HasValue) slot = InitialValue(init);
}

// A value parameter into its fresh (Empty) slot of the new frame, which the argument may use as its
// scratch value: nothing reads the frame before the body runs. Integers go in without a temporary.
inline __attribute__((always_inline)) void BindFresh(TRunContext& c, TScriptValue& slot, const TExpr& arg, TSlotType type)
{
    int64_t i;
    if (arg.EvalI(c, i, slot)) {
        if (type == TSlotType::Variant || type == TSlotType::Integer || type == TSlotType::Int64) {
            slot.AssignInt(static_cast<int>(i));
            return;
        }
        slot = TScriptValue(static_cast<int>(i));
    }
    if (type == TSlotType::Variant || type == TSlotType::Object || type == TSlotType::Array) return;
    TScriptValue v(std::move(slot));
    StoreValue(slot, std::move(v), type);
}

[[noreturn]] __attribute__((noinline, cold)) void CallOverflow(const TScriptRoutine& r, const TNode* at)
{
    throw EScriptError(QStringLiteral("Stack overflow"), at ? at->Line : r.Line, at ? at->Col : r.Col, true);
}

// Restores the caller's frame and pops the callee's when a call ends, also by an exception.
struct TFrameGuard {
    TRunContext& C;
    TSlotStack::TMark Mark;
    TScriptValue* Frame;
    size_t Size;
    TScriptValue* SavedLocals;
    TScriptValue** SavedRefs;
    bool Restored = false;
    void Restore()
    {
        if (Restored) return;
        Restored = true;
        C.Locals = SavedLocals;
        C.Refs = SavedRefs;
        --C.Depth;
    }
    ~TFrameGuard()
    {
        Restore();
        C.Stack.Pop(Mark, Frame, Size);
    }
};

// Pushes a frame, lets bind() fill the parameters, runs the body (up: its static link), gives out() the
// frame to take the result from; after() runs in the caller's frame with the callee's frame still alive
// (write-back of var parameters).
template <class Bind, class Out, class After>
void RunFrame(TRunContext& c, const TScriptRoutine& r, const TNode* at, const TFrameLink* up, Bind bind, Out out,
              After after)
{
    c.Poll();
    const char here = 0;
    if (c.Depth >= c.MaxDepth || &here < c.StackLimit) CallOverflow(r, at);
    TFrameGuard g{c, {}, nullptr, static_cast<size_t>(r.FrameSize), c.Locals, c.Refs};
    g.Frame = c.Stack.Push(g.Size, g.Mark);
    ++c.Depth;
    std::array<TScriptValue*, 8> refsInline;
    std::unique_ptr<TScriptValue*[]> refsHeap;
    TScriptValue** refs = refsInline.data();
    if (r.RefCount > 8) { refsHeap = std::make_unique<TScriptValue*[]>(static_cast<size_t>(r.RefCount)); refs = refsHeap.get(); }
    bind(g.Frame, refs);
    for (const int slot : r.ZeroSlots) g.Frame[slot].AssignInt(0);
    for (const TSlotInit& init : r.LocalInits) InitSlot(g.Frame[init.Slot], init);
    c.Locals = g.Frame;
    c.Refs = refs;
    if (up) c.Up = up;
    r.Body->Exec(c);
    out(g.Frame);
    g.Restore();
    after(g.Frame);
}

// The frame of a call whose parameters are all values: gives the caller its frame back and pops the
// callee's as the call ends, also by an exception.
struct TValueFrame {
    TRunContext& C;
    TSlotStack::TMark Mark;
    TScriptValue* Frame;
    TScriptValue* SavedLocals;
    TScriptValue** SavedRefs;
    size_t Size;
    __attribute__((always_inline)) ~TValueFrame()
    {
        C.Locals = SavedLocals;
        C.Refs = SavedRefs;
        --C.Depth;
        C.Stack.Pop(Mark, Frame, Size);
    }
};

// A call whose parameters are all values, each given (the common call): the same steps as RunFrame
// with the arguments straight into their slots and no var-parameter storage.
template <class Out>
inline __attribute__((always_inline)) void CallByValue(TRunContext& c, const TScriptRoutine& r, const TExprList& args,
                                                       const TNode* at, const TFrameLink* up, Out out)
{
    c.Poll();
    const char here = 0;
    if (c.Depth >= c.MaxDepth || &here < c.StackLimit) CallOverflow(r, at);
    TValueFrame f{c, {}, nullptr, c.Locals, c.Refs, static_cast<size_t>(r.FrameSize)};
    TScriptValue* frame = f.Frame = c.Stack.Push(f.Size, f.Mark);
    ++c.Depth;
    const TParamDecl* params = r.Params.data();
    const int* slotOf = r.ParamSlots.data();
    for (size_t i = 0, n = args.size(); i < n; ++i) BindFresh(c, frame[slotOf[i]], *args[i], params[i].Type);
    for (const int slot : r.ZeroSlots) frame[slot].AssignInt(0);
    for (const TSlotInit& init : r.LocalInits) InitSlot(frame[init.Slot], init);
    c.Locals = frame;
    c.Refs = nullptr;
    if (up) c.Up = up;
    if constexpr (std::is_invocable_v<Out, TScriptValue*, bool>) {
        out(frame, true);   // runs the body itself
    } else {
        r.Body->Exec(c);
        out(frame);
    }
}

// A call from the script: arguments are expressions of the caller. Parameters beyond the arguments take
// their defaults; usedTemp marks var parameters whose argument has no storage (written back after).
template <class Out>
inline __attribute__((always_inline)) void CallWithArgs(TRunContext& c, const TScriptRoutine& r, const TExprList& args,
                                                        const TNode* at, const TFrameLink* up, Out out)
{
    // Every parameter by value and given: the arguments straight into their slots.
    if (r.RefCount == 0 && args.size() == r.ParamSlots.size()) {
        CallByValue(c, r, args, at, up, out);
        return;
    }
    uint64_t usedTemp = 0;
    RunFrame(
        c, r, at, up,
        [&](TScriptValue* frame, TScriptValue** refs) {
            for (size_t i = 0; i < r.Params.size(); ++i) {
                const TParamDecl& p = r.Params[i];
                const TExpr* arg = i < args.size() ? args[i].get() : nullptr;
                if (p.ByRef) {
                    TScriptValue* target = arg ? arg->Ref(c) : nullptr;
                    if (!target) {
                        target = &frame[r.TempSlots[i]];
                        if (arg) *target = arg->Eval(c);
                        if (arg && i < 64) usedTemp |= uint64_t(1) << i;
                    }
                    refs[r.ParamSlots[i]] = target;
                } else {
                    BindFresh(c, frame[r.ParamSlots[i]], arg ? *arg : *p.Default, p.Type);
                }
            }
        },
        out,
        [&](TScriptValue* frame) {
            if (!usedTemp) return;
            for (size_t i = 0; i < r.Params.size() && i < 64; ++i)
                if (((usedTemp >> i) & 1U) && args[i]->IsLValue()) args[i]->Assign(c, std::move(frame[r.TempSlots[i]]));
        });
}

}  // namespace

TScriptValue CallRoutine(TRunContext& c, const TScriptRoutine& r, const TExprList& args, const TNode* at,
                         const TFrameLink* up)
{
    TScriptValue result;
    CallWithArgs(c, r, args, at, up, [&](TScriptValue* frame) __attribute__((always_inline)) {
        if (r.ResultSlot >= 0) result = std::move(frame[r.ResultSlot]);
    });
    return result;
}

// The same, with an Integer result taken without moving a value.
inline __attribute__((always_inline)) bool CallRoutineI(TRunContext& c, const TScriptRoutine& r, const TExprList& args,
                                                        const TNode* at, const TFrameLink* up, int64_t& i, TScriptValue& v)
{
    bool isInt = false;
    CallWithArgs(c, r, args, at, up, [&](TScriptValue* frame) __attribute__((always_inline)) {
        if (r.ResultSlot < 0) { v = TScriptValue(); return; }
        TScriptValue& result = frame[r.ResultSlot];
        if (result.VarType() == varInteger) { i = result.RawInt(); isInt = true; }
        else v = std::move(result);
    });
    return isInt;
}

// A method of a class the script declares, called straight on its object: Self first, then the arguments,
// every parameter a value and given (see TScriptMemberCache). The arguments may free the object: that
// fails as it does for the methods of the program's classes (handle: the object's, 0 when not at hand).
static TScriptValue CallScriptMethod(TRunContext& c, const TScriptRoutine& r, TPersistent* self, uint64_t handle,
                                     const TExprList& args, const TNode* at)
{
    c.Poll();
    const char here = 0;
    if (c.Depth >= c.MaxDepth || &here < c.StackLimit) CallOverflow(r, at);
    TValueFrame f{c, {}, nullptr, c.Locals, c.Refs, static_cast<size_t>(r.FrameSize)};
    TScriptValue* frame = f.Frame = c.Stack.Push(f.Size, f.Mark);
    ++c.Depth;
    const TParamDecl* params = r.Params.data();
    const int* slotOf = r.ParamSlots.data();
    StoreValue(frame[slotOf[0]], handle ? TScriptValue::OfHandle(handle) : TScriptValue(self), params[0].Type);
    if (!args.empty()) {
        const TObjectWatch watch = handle ? TObjectWatch(TObjectHandle::FromBits(handle)) : TObjectWatch(self, true);
        for (size_t i = 0, n = args.size(); i < n; ++i) BindFresh(c, frame[slotOf[i + 1]], *args[i], params[i + 1].Type);
        watch.Check(c, at);
    }
    for (const int slot : r.ZeroSlots) frame[slot].AssignInt(0);
    for (const TSlotInit& init : r.LocalInits) InitSlot(frame[init.Slot], init);
    c.Locals = frame;
    c.Refs = nullptr;
    r.Body->Exec(c);
    return r.ResultSlot >= 0 ? std::move(frame[r.ResultSlot]) : TScriptValue();
}

Variant TProgram::Call(TRunContext& c, const TScriptRoutine& r, Variant* args, int count)
{
    // The host's arguments as values of the run; var parameters go back into args as the call ends, also
    // when it ends by an error (what the routine wrote before it failed stays written).
    // A few in place (an event's arguments), more on the heap.
    std::array<TScriptValue, 4> inlineValues;
    std::vector<TScriptValue> heapValues;
    if (count > static_cast<int>(inlineValues.size())) heapValues.resize(static_cast<size_t>(count));
    TScriptValue* values = heapValues.empty() ? inlineValues.data() : heapValues.data();
    for (int i = 0; i < count; ++i) values[i] = TScriptValue::FromVariant(args[i]);
    struct TWriteBack {
        const TScriptRoutine& R;
        TScriptValue* Values;
        int Count;
        Variant* Args;
        ~TWriteBack()
        {
            for (int i = 0; i < Count && static_cast<size_t>(i) < R.Params.size(); ++i)
                if (R.Params[static_cast<size_t>(i)].ByRef) Args[i] = Values[i].ToVariant();
        }
    } writeBack{r, values, count, args};
    return CallValues(c, r, values, count).ToVariant();
}

TScriptValue TProgram::CallValues(TRunContext& c, const TScriptRoutine& r, TScriptValue* args, int count)
{
    if (count < 0 || !r.TakesArgs(static_cast<size_t>(count)))
        throw EScriptError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.Name), r.Line, r.Col);
    TScriptValue result;
    RunFrame(
        c, r, nullptr, nullptr,
        [&](TScriptValue* frame, TScriptValue** refs) {
            for (size_t i = 0; i < r.Params.size(); ++i) {
                const TParamDecl& p = r.Params[i];
                const bool given = static_cast<int>(i) < count;
                if (p.ByRef) {
                    TScriptValue* target = given ? &args[i] : &frame[r.TempSlots[i]];
                    refs[r.ParamSlots[i]] = target;
                } else {
                    StoreValue(frame[r.ParamSlots[i]], given ? std::move(args[i]) : p.Default->Eval(c), p.Type);
                }
            }
        },
        [&](TScriptValue* frame) {
            if (r.ResultSlot >= 0) result = std::move(frame[r.ResultSlot]);
        },
        [](TScriptValue*) {});
    return result;
}

namespace {

// The static link of a routine declared inside another: the caller's frame, or hops links out from it.
const TFrameLink* StaticLink(const TFrameLink& caller, int hops)
{
    const TFrameLink* up = &caller;
    for (int k = 0; k < hops; ++k) up = up->Up;
    return up;
}

// A call of a routine declared inside another sets the link its body reads (a call of a routine at the top
// leaves it: such a body never reads it); the caller's link comes back as the call ends, however it ends.
struct TUpGuard {
    TRunContext& C;
    const TFrameLink* Saved;
    ~TUpGuard() { C.Up = Saved; }
};

// The calls that are not plain: a routine declared inside another, var parameters, defaults taken.
__attribute__((noinline)) TScriptValue OtherCall(TRunContext& c, const TCallScript& n)
{
    if (n.Hops < 0) return CallRoutine(c, *n.Routine, n.Args, &n, nullptr);
    const TFrameLink caller{c.Locals, c.Refs, c.Up};
    const TUpGuard back{c, c.Up};
    return CallRoutine(c, *n.Routine, n.Args, &n, StaticLink(caller, n.Hops));
}

__attribute__((noinline)) bool OtherCallI(TRunContext& c, const TCallScript& n, int64_t& i, TScriptValue& v)
{
    if (n.Hops < 0) return CallRoutineI(c, *n.Routine, n.Args, &n, nullptr, i, v);
    const TFrameLink caller{c.Locals, c.Refs, c.Up};
    const TUpGuard back{c, c.Up};
    return CallRoutineI(c, *n.Routine, n.Args, &n, StaticLink(caller, n.Hops), i, v);
}

// A routine at the top whose parameters are all values, each given: the common call, kept apart from the
// others so that its own path stays short.
inline bool PlainCall(const TCallScript& n, const TScriptRoutine& r)
{
    return n.Hops < 0 && r.RefCount == 0 && n.Args.size() == r.ParamSlots.size();
}

__attribute__((noinline)) TScriptValue PlainCallValue(TRunContext& c, const TCallScript& n, const TScriptRoutine& r)
{
    TScriptValue result;
    CallByValue(c, r, n.Args, &n, nullptr, [&](TScriptValue* frame) __attribute__((always_inline)) {
        if (r.ResultSlot >= 0) result = std::move(frame[r.ResultSlot]);
    });
    return result;
}

}  // namespace

TCallScript::TWay TCallScript::Classify() const
{
    const TScriptRoutine& r = *Routine;
    TWay way = TWay::General;
    // Variant variables without a value start Empty, as the frame's slots are.
    const bool noInits = std::all_of(r.LocalInits.begin(), r.LocalInits.end(), [](const TSlotInit& init) {
        return init.Type == TSlotType::Variant && !init.HasValue;
    });
    // A variable's storage is always there: Ref gives it (never null).
    const auto variable = [](const TExpr& e) {
        return dynamic_cast<const TLocal*>(&e) || dynamic_cast<const TGlobal*>(&e) || dynamic_cast<const TRefParam*>(&e)
               || dynamic_cast<const TUpLocal*>(&e) || dynamic_cast<const TUpRef*>(&e);
    };
    bool refsGiven = r.RefCount <= 8;
    for (size_t k = 0; refsGiven && k < Args.size() && k < r.Params.size(); ++k)
        if (r.Params[k].ByRef && !variable(*Args[k])) refsGiven = false;
    const bool frame = Hops < 0 && Args.size() == r.ParamSlots.size() && r.Params.size() == r.ParamSlots.size() && noInits
                       && (r.ZeroSlots.empty() || (r.ZeroSlots.size() == 1 && r.ZeroSlots[0] == r.ResultSlot));
    if (frame && (r.RefCount == 0 || refsGiven)) {
        ZeroSlot = r.ZeroSlots.empty() ? -1 : r.ZeroSlots[0];
        way = r.RefCount != 0 ? TWay::LeanRefs : r.ResultThen ? TWay::LeanResult : TWay::Lean;
        ArgWays.assign(Args.size(), TArgWay{});
        for (size_t k = 0; k < Args.size(); ++k) {
            const TParamDecl& p = r.Params[k];
            TArgWay& w = ArgWays[k];
            w.Param = r.ParamSlots[k];
            w.Type = p.Type;
            if (p.ByRef) {
                w.Kind = TArgWay::RefExpr;
                if (auto* local = dynamic_cast<const TLocal*>(Args[k].get())) w = {TArgWay::RefLocal, local->Slot, w.Param, w.Type, 0};
                else if (auto* global = dynamic_cast<const TGlobal*>(Args[k].get())) w = {TArgWay::RefGlobal, global->Slot, w.Param, w.Type, 0};
                continue;
            }
            // Parameters that take an Integer as it comes (BindFresh stores it without a conversion).
            if ((p.Type != TSlotType::Variant && p.Type != TSlotType::Integer && p.Type != TSlotType::Int64))
                continue;
            int slot;
            bool global;
            int64_t offset;
            if (auto* k0 = dynamic_cast<const TConst*>(Args[k].get()); k0 && k0->V.VarType() == varInteger) {
                w.Kind = TArgWay::Constant;
                w.K = k0->V.RawInt();
            } else if (SlotPlusConstant(*Args[k], slot, global, offset)) {
                w.Kind = global ? TArgWay::Global : TArgWay::Local;
                w.Slot = slot;
                w.K = offset;
            }
        }
    }
    Way = way;
    return way;
}

namespace {

// The frame of a lean call: gives the caller its frame back and pops the callee's as the call ends, also by
// an exception. A call without var parameters leaves the references as they are: its body never reads them.
template <bool WithRefs>
struct TLeanFrame {
    TRunContext& C;
    TScriptValue* Frame;
    TScriptValue* SavedLocals;
    TScriptValue** SavedRefs;
    __attribute__((always_inline)) ~TLeanFrame()
    {
        C.Locals = SavedLocals;
        if constexpr (WithRefs) C.Refs = SavedRefs;
        --C.Depth;
        C.Stack.PopFrame(Frame);
    }
};

// The arguments of a lean call into the callee's fresh frame (and its references), each as its way says.
template <bool WithRefs>
inline __attribute__((always_inline)) void BindLean(TRunContext& c, const TCallScript& n, TScriptValue* frame, TScriptValue** refs)
{
    const TExprPtr* arg = n.Args.data();
    for (const TCallScript::TArgWay *w = n.ArgWays.data(), *end = w + n.ArgWays.size(); w != end; ++w, ++arg) {
        using enum TCallScript::TArgWay::TKind;
        int64_t i;
        switch (w->Kind) {
        case Constant:
            frame[w->Param].InitInt(w->K);
            continue;
        case Local:
        case Global: {
            // A variable plus a constant, while it holds an Integer and the sum stays one.
            const TScriptValue& x = (w->Kind == Local ? c.Locals : c.Globals)[w->Slot];
            if (x.VarType() != varInteger) break;
            i = x.RawInt() + w->K;
            if (i != static_cast<int32_t>(i)) break;
            frame[w->Param].InitInt(i);
            continue;
        }
        case RefLocal:
        case RefGlobal:
        case RefExpr:
            if constexpr (WithRefs) {
                // A variable of the caller's frame or of the globals is its slot; the others say where
                // theirs is.
                refs[static_cast<size_t>(w->Param)] = w->Kind == RefLocal    ? &c.Locals[w->Slot]
                                                      : w->Kind == RefGlobal ? &c.Globals[w->Slot]
                                                                             : (*arg)->Ref(c);
                continue;
            }
            break;
        default:
            break;
        }
        BindFresh(c, frame[w->Param], **arg, w->Type);
    }
}

// The lean call (see TCallScript::TWay): the steps of CallByValue without the loops over variables.
template <bool WithRefs, class Out>
inline __attribute__((always_inline)) void LeanCall(TRunContext& c, const TCallScript& n, const TScriptRoutine& r, Out out)
{
    c.Poll();
    const char here = 0;
    if (c.Depth >= c.MaxDepth || &here < c.StackLimit) CallOverflow(r, &n);
    TScriptValue* frame = c.Stack.PushFrame(static_cast<size_t>(r.FrameSize));
    const TLeanFrame<WithRefs> f{c, frame, c.Locals, c.Refs};
    ++c.Depth;
    std::array<TScriptValue*, WithRefs ? 8 : 1> refs;
    BindLean<WithRefs>(c, n, frame, refs.data());
    if (n.ZeroSlot >= 0) frame[n.ZeroSlot].InitInt(0);
    c.Locals = frame;
    if constexpr (WithRefs) c.Refs = refs.data();
    out(frame);
}

template <bool WithRefs>
__attribute__((noinline)) TScriptValue LeanCallValue(TRunContext& c, const TCallScript& n, const TScriptRoutine& r)
{
    TScriptValue result;
    LeanCall<WithRefs>(c, n, r, [&](TScriptValue* frame) __attribute__((always_inline)) {
        r.Body->Exec(c);
        if (r.ResultSlot >= 0) result = std::move(frame[r.ResultSlot]);
    });
    return result;
}

__attribute__((noinline)) TScriptValue GeneralCallValue(TRunContext& c, const TCallScript& n)
{
    const TScriptRoutine& r = *n.Routine;
    if (PlainCall(n, r)) return PlainCallValue(c, n, r);
    if (n.Hops < 0) return CallRoutine(c, r, n.Args, &n, nullptr);
    return OtherCall(c, n);
}

__attribute__((noinline)) bool GeneralCallI(TRunContext& c, const TCallScript& n, int64_t& i, TScriptValue& v)
{
    const TScriptRoutine& r = *n.Routine;
    if (!PlainCall(n, r)) return OtherCallI(c, n, i, v);
    bool isInt = false;
    CallByValue(c, r, n.Args, &n, nullptr, [&](TScriptValue* frame) __attribute__((always_inline)) {
        if (r.ResultSlot < 0) { v = TScriptValue(); return; }
        TScriptValue& result = frame[r.ResultSlot];
        if (result.VarType() == varInteger) { i = result.RawInt(); isInt = true; }
        else v = std::move(result);
    });
    return isInt;
}

}  // namespace

TScriptValue TCallScript::Eval(TRunContext& c) const
{
    c.Current = this;
    const TWay way = Way != TWay::Unknown ? Way : Classify();
    if (way == TWay::Lean || way == TWay::LeanResult) return LeanCallValue<false>(c, *this, *Routine);
    if (way == TWay::LeanRefs) return LeanCallValue<true>(c, *this, *Routine);
    return GeneralCallValue(c, *this);
}

void TCallScript::Run(TRunContext& c) const
{
    c.Current = this;
    const TWay way = Way != TWay::Unknown ? Way : Classify();
    const TScriptRoutine& r = *Routine;
    if (way == TWay::Lean || way == TWay::LeanResult) LeanCall<false>(c, *this, r, [&](TScriptValue*) __attribute__((always_inline)) { r.Body->Exec(c); });
    else if (way == TWay::LeanRefs) LeanCall<true>(c, *this, r, [&](TScriptValue*) __attribute__((always_inline)) { r.Body->Exec(c); });
    else GeneralCallValue(c, *this);
}

namespace {

// A result-only function's result that is no plain Integer: the assignment done the general way, the
// result read from the frame (still alive).
__attribute__((noinline)) bool ResultOther(TRunContext& c, const TScriptRoutine& r, const TAssignStmt& a, TScriptValue* frame,
                                           int64_t& i, TScriptValue& v)
{
    a.Target->Assign(c, std::move(v));
    if (r.ResultSlot < 0) { v = TScriptValue(); return false; }
    TScriptValue& result = frame[r.ResultSlot];
    if (result.VarType() == varInteger) { i = result.RawInt(); return true; }
    v = std::move(result);
    return false;
}

// The same apart: the caller's own frame keeps none of the loop's values.
__attribute__((noinline)) void BindLeanApart(TRunContext& c, const TCallScript& n, TScriptValue* frame)
{
    BindLean<false>(c, n, frame, nullptr);
}

// The lean call of a function whose body only sets its result (TWay::LeanResult): the body's assignment
// of the result evaluated straight into the caller's expression, its Integer taken as it comes (the
// result's slot is the frame's, which nothing reads after the assignment). Apart from the other ways, so
// that its own frame on the machine's stack stays small (deep recursion runs through it).
__attribute__((noinline)) bool LeanResultI(TRunContext& c, const TCallScript& n, int64_t& i, TScriptValue& v)
{
    const TScriptRoutine& r = *n.Routine;
    c.Poll();
    const char here = 0;
    if (c.Depth >= c.MaxDepth || &here < c.StackLimit) CallOverflow(r, &n);
    TScriptValue* frame = c.Stack.PushFrame(static_cast<size_t>(r.FrameSize));
    const TLeanFrame<false> f{c, frame, c.Locals, nullptr};
    ++c.Depth;
    if (!n.ArgWays.empty()) BindLeanApart(c, n, frame);
    if (n.ZeroSlot >= 0) frame[n.ZeroSlot].InitInt(0);
    c.Locals = frame;
    const TAssignStmt* a = r.ResultThen;
    if (const TIf* choice = r.ResultIf) {
        c.Current = choice;
        if (!choice->Cond->EvalCond(c)) a = r.ResultElse;
    }
    c.Current = a;
    if (a->Value->EvalI(c, i, v)) [[likely]] return true;
    return ResultOther(c, r, *a, frame, i, v);
}

// The ways of EvalI but the result-only lean call.
__attribute__((noinline)) bool OtherWayI(TRunContext& c, const TCallScript& n, TCallScript::TWay way, int64_t& i, TScriptValue& v)
{
    using TWay = TCallScript::TWay;
    if (way != TWay::Lean) {
        if (way != TWay::LeanRefs) return GeneralCallI(c, n, i, v);
        v = LeanCallValue<true>(c, n, *n.Routine);
        if (v.VarType() != varInteger) return false;
        i = v.RawInt();
        return true;
    }
    const TScriptRoutine& r = *n.Routine;
    bool isInt = false;
    LeanCall<false>(c, n, r, [&](TScriptValue* frame) __attribute__((always_inline)) {
        r.Body->Exec(c);
        if (r.ResultSlot < 0) { v = TScriptValue(); return; }
        TScriptValue& result = frame[r.ResultSlot];
        if (result.VarType() == varInteger) { i = result.RawInt(); isInt = true; }
        else v = std::move(result);
    });
    return isInt;
}

}  // namespace

bool TCallScript::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    c.Current = this;
    if (Way == TWay::LeanResult) [[likely]] return LeanResultI(c, *this, i, v);
    return OtherWayI(c, *this, Way != TWay::Unknown ? Way : Classify(), i, v);
}

TScriptValue TCallIndirect::Eval(TRunContext& c) const
{
    c.Current = this;
    const TScriptValue target = Target->Eval(c);
    const TScriptRoutine* r = target.IsStr() ? c.Program.RoutineByName.value(TNameKey{target.RawString()}) : nullptr;
    if (!r) c.Fail(target.IsStr() ? QStringLiteral("Routine not found: '%1'").arg(target.RawString())
                                  : QStringLiteral("The procedural variable holds no routine"), this);
    if (!r->TakesArgs(Args.size())) c.Fail(QStringLiteral("Wrong number of arguments for '%1'").arg(r->Name), this);
    return CallRoutine(c, *r, Args, this, nullptr);
}

TScriptValue TCallNative::Eval(TRunContext& c) const
{
    c.Poll();
    c.CheckStack(this);
    if (ArrayCopy && !Args.empty()) {
        CheckArgCount(c, *Routine, Args.size(), this);
        TScriptValue source = Args[0]->Eval(c);
        if (!source.IsArray()) return Invoke(c, Routine->Proc, Routine, nullptr, nullptr, Args, this, &source);
        // Copy of an array, here rather than in the library: a new array whose elements are those of the
        // source, so that the rows of a dynamic array of arrays stay shared (a Variant copy would not).
        int64_t index = 0, count = source.ArrayLength();
        try {
            if (Args.size() > 1) index = Args[1]->Eval(c).ToInt64();
            if (Args.size() > 2) count = Args[2]->Eval(c).ToInt64();
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
        const auto& items = source.ArrayItems();
        const auto size = static_cast<int64_t>(items.size());
        if (index < 0) { count += index; index = 0; }   // a start before the array takes the count with it
        index = std::min(index, size);
        count = std::clamp<int64_t>(count, 0, size - index);
        return TScriptValue::Array(std::vector<TScriptValue>(items.begin() + index, items.begin() + index + count));
    }
    return CallNative(c, *Routine, nullptr, nullptr, Args, this);
}

void TCallNative::Assign(TRunContext& c, TScriptValue value) const
{
    if (!IsLValue()) return TExpr::Assign(c, std::move(value));
    Variant arg = value.ToVariant();
    TatCall call(c.Scripter, nullptr, nullptr, &arg, 1);
    c.Current = this;
    try {
        Routine->Setter(call);
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
}

// ---- Members --------------------------------------------------------------------------------------------

namespace {

// The float types GetPropValue gives as dates.
bool IsDateTimeType(const TTypeInfo& type)
{
    const QString& n = type.Name;
    return n == QLatin1String("TDateTime") || n == QLatin1String("TDate") || n == QLatin1String("TTime");
}

// A published property's value: integers and plain doubles straight into the engine's value (the values
// GetPropValue's Variant would give), the other kinds through it.
TScriptValue GetPublished(const TPersistent& obj, const TPropInfo& p)
{
    switch (p.Kind()) {
    case tkEnumeration:
        if (p.PropType->IsBoolean()) break;
        [[fallthrough]];
    case tkSet: return IntValue(GetOrdProp(obj, p));
    case tkInteger:
        if (p.PropType->OrdType == otULong) break;
        return TScriptValue(static_cast<int>(GetOrdProp(obj, p)));
    case tkFloat:
        if (p.PropType->FloatType != ftDouble || IsDateTimeType(*p.PropType)) break;
        return TScriptValue(GetFloatProp(obj, p));
    default: break;
    }
    return TScriptValue::FromVariant(GetPropValue(obj, p));
}

void SetPublished(TPersistent& obj, const TPropInfo& p, const TScriptValue& v)
{
    if (p.Kind() == tkSet && v.IsOrdinal()) SetOrdProp(obj, p, v.ToInt64());
    else SetPropValue(obj, p, v.ToVariant());
}

enum TUniversal { uNone, uFree, uClassName };

bool IsConstructorName(const QString& name)
{
    return name.compare(QLatin1String("Create"), Qt::CaseInsensitive) == 0;
}

// The object of target when it is the one cache found last and still lives (see TMemberCache).
inline __attribute__((always_inline)) bool KnownObject(const TScriptValue& target, const TMemberCache& cache,
                                                       TPersistent*& obj)
{
    const uint64_t handle = target.HandleBits();
    if (!handle || handle != cache.Handle || HandleRetirements() != cache.Retirements) return false;
    obj = cache.Object;
    return true;
}

void Remember(const TScriptValue& target, TMemberCache& cache, TPersistent* obj)
{
    // A record's bits are its address, which a new record may take: only handles are kept.
    if (target.IsRecord()) return;
    cache.Retirements = HandleRetirements();
    cache.Handle = target.HandleBits();
    cache.Object = obj;
}

// An object of a script class derived from a class of the program, or the script's part of one (Self
// before the inherited constructor made the program's object): the script's members are found on the part
// first, the program class's members on the program's object. Such a look-up is not kept by class (the
// program's class is shared with its plain objects), only by the object's handle. False (nothing done)
// for other objects; otherwise obj is what holds the member, null when neither has it.
bool ResolveWithPart(TRunContext& c, const TScriptValue& target, const QString& name, TMemberCache& cache, TPersistent* p,
                     TPersistent*& obj, const TNode* at)
{
    basic::TBasicObject* part = nullptr;
    TPersistent* host = nullptr;
    if (&p->ClassType() == &basic::TBasicObject::StaticClass()) {
        part = static_cast<basic::TBasicObject*>(p);
        host = part->HostObject();
        if (!host) {
            // Self in a constructor before its inherited call: the program's object is not there yet.
            const QString key = name.toLower();
            if (part->Class->HostClass.isEmpty() || part->Class->HasMember(key)) return false;
            c.Fail(QStringLiteral("'%1' is reached before the inherited constructor of '%2' made its object").arg(name, part->Class->Name), at);
        }
    } else {
        part = c.Scripter.ScriptPartOf(p);
        if (!part) return false;
        host = p;
    }
    cache = {};
    TPersistent* holder = part->Class->HasMember(name.toLower()) ? static_cast<TPersistent*>(part) : host;
    cache.Class = c.Scripter.ClassOf(holder);
    if (cache.Class) {
        cache.Method = cache.Class->FindMethod(name);
        if (!cache.Method) cache.Prop = cache.Class->FindProp(name);
        if (cache.Prop) cache.Text = DirectTextOf(*cache.Prop);
    }
    if (!cache.Method && !cache.Prop) cache.Published = holder->ClassType().FindProperty(name);
    if (!cache.Method && !cache.Prop && !cache.Published) {
        if (name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0) cache.Universal = uClassName;
    }
    obj = nullptr;
    if (!(cache.Method || cache.Prop || cache.Published || cache.Universal)) return true;
    obj = holder;
    Remember(target, cache, holder);
    return true;
}

// Finds what Name means on the value: a method, a property, a published property or Free/ClassName.
// Returns false when the value is no object or class reference or has no such member.
bool Resolve(TRunContext& c, const TScriptValue& target, const QString& name, TMemberCache& cache, TPersistent*& obj,
             const TatScriptClass*& classRef, const TNode* at)
{
    obj = nullptr;
    classRef = nullptr;
    if (!target.IsObject()) return false;
    if (KnownObject(target, cache, obj)) return true;
    TPersistent* p = Alive(c, target, at);
    if (!p) return false;
    const TClassInfo* info = &p->ClassType();
    if (c.Scripter.HasScriptParts() || info == &basic::TBasicObject::StaticClass()) [[unlikely]] {
        if (ResolveWithPart(c, target, name, cache, p, obj, at)) return obj != nullptr;
    }
    // The class seen last (class references key their cache by their class, never by this info).
    if (cache.Key == info) {
        obj = p;
        const bool found = cache.Method || cache.Prop || cache.Published || cache.Universal;
        if (found) Remember(target, cache, p);
        return found;
    }
    if (info == &TatClassRef::StaticClass()) {
        classRef = &static_cast<TatClassRef*>(p)->Class;
        if (cache.Key == classRef) return cache.Method != nullptr;
        cache = {};
        cache.Key = classRef;
        cache.Class = classRef;
        const TatRoutine* m = classRef->FindMethod(name);
        cache.Method = m && m->IsClassMethod ? m : nullptr;
        return cache.Method != nullptr;
    }
    obj = p;
    cache = {};
    cache.Key = info;
    cache.Class = c.Scripter.ClassOf(p);
    // An exception object's members are those of the class its name says (EXOMError's ErrorNumber); such a
    // look-up is not kept, since every exception object shares one C++ class.
    if (info == &TScriptExceptionObject::StaticClass()) {
        const auto* e = static_cast<const TScriptExceptionObject*>(p);
        if (const TatScriptClass* named = c.Scripter.FindClass(e->FClassName); named && named != cache.Class) {
            cache.Class = named;
            cache.Key = nullptr;
        }
    }
    if (cache.Class) {
        cache.Method = cache.Class->FindMethod(name);
        if (!cache.Method) cache.Prop = cache.Class->FindProp(name);
        if (cache.Prop) cache.Text = DirectTextOf(*cache.Prop);
    }
    if (!cache.Method && !cache.Prop) cache.Published = info->FindProperty(name);
    if (!cache.Method && !cache.Prop && !cache.Published) {
        if (name.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0) cache.Universal = uFree;
        else if (name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0) cache.Universal = uClassName;
    }
    return cache.Method || cache.Prop || cache.Published || cache.Universal;
}

// The default property of the object's class, looked up once per node and class.
const TatProperty& DefaultPropOf(TRunContext& c, TPersistent*& obj, TMemberCache& cache, const TNode* at)
{
    // The default property an object's script class declares: on the script's part of the object.
    if (obj && c.Scripter.HasScriptParts()) [[unlikely]] {
        if (basic::TBasicObject* part = c.Scripter.ScriptPartOf(obj); part && !part->Class->DefaultProperty.isEmpty()) {
            obj = part;
            cache = {};
            cache.Class = c.Scripter.ClassOf(part);
            cache.Prop = cache.Class ? cache.Class->DefaultProp() : nullptr;
            if (!cache.Prop) c.Fail(QStringLiteral("The object has no default property"), at);
            return *cache.Prop;
        }
    }
    const TClassInfo* info = obj ? &obj->ClassType() : nullptr;
    if (!info || cache.Key != info) {
        cache = {};
        const TatScriptClass* cls = obj ? c.Scripter.ClassOf(obj) : nullptr;
        const TatProperty* p = cls ? cls->DefaultProp() : nullptr;
        if (!p) c.Fail(QStringLiteral("The object has no default property"), at);
        cache.Key = info;
        cache.Class = cls;
        cache.Prop = p;
        cache.Text = DirectTextOf(*p);
    }
    return *cache.Prop;
}

// The default property of the object base holds (obj: that object).
const TatProperty& DefaultPropOf(TRunContext& c, const TScriptValue& base, TMemberCache& cache, TPersistent*& obj,
                                 const TNode* at)
{
    if (KnownObject(base, cache, obj)) return *cache.Prop;
    obj = Alive(c, base, at);
    const TatProperty& p = DefaultPropOf(c, obj, cache, at);
    if (obj) Remember(base, cache, obj);
    return p;
}

[[noreturn]] void NoMember(TRunContext& c, const TScriptValue& target, const QString& name, const TNode* at)
{
    if (target.IsObject() && !target.ToObject())
        c.FailAs("EAccessViolation", QStringLiteral("Cannot access '%1' of a nil object").arg(name), at);
    if (!target.IsObject()) c.Fail(QStringLiteral("Cannot access '%1': the value is no object").arg(name), at);
    c.Fail(QStringLiteral("Undeclared identifier: '%1'").arg(name), at);
}

// Reads a property with index arguments (none for plain properties).
TScriptValue GetProp(TRunContext& c, const TatProperty& p, TPersistent* obj, const TatScriptClass* cls,
                const TExprList& indexes, const TNode* at)
{
    if (!p.Getter) c.Fail(QStringLiteral("Property '%1' cannot be read").arg(p.Name), at);
    if (p.IndexCount >= 0 && static_cast<int>(indexes.size()) != p.IndexCount)
        c.Fail(QStringLiteral("Property '%1' takes %2 index(es)").arg(p.Name).arg(p.IndexCount), at);
    return Invoke(c, p.Getter, nullptr, obj, cls, indexes, at);
}

// A property read through the call record with its indexes evaluated already (apart from ReadProp, whose
// frame stays small without the argument buffer).
__attribute__((noinline)) TScriptValue GetPropEvaluated(TRunContext& c, const TatProperty& p, TPersistent* obj,
                                                        const TatScriptClass* cls, const TExprList& indexes,
                                                        TScriptValue* values, const TNode* at)
{
    TArgBuffer buf(indexes.size());
    buf.FillEvaluated(c, indexes, values);
    TatCall call(c.Scripter, obj, cls, buf.Data(), buf.Count());
    RunNative(c, at, [&] { p.Getter(call); });
    return TScriptValue::FromVariant(std::move(call.Result));
}

// Reads a property through direct, a direct reader of the property, when every index is an Integer (no
// call record, no Variant): true then. Otherwise (some index is no Integer) false with the value read
// as GetProp reads it in result. Each index is evaluated once either way.
template <class Direct>
inline __attribute__((always_inline)) bool ReadPropDirect(TRunContext& c, const TatProperty& p, TPersistent* obj,
                                                         const TatScriptClass* cls, const TExprList& indexes,
                                                         const TNode* at, TScriptValue& result, Direct&& direct)
{
    int64_t ints[2] = {0, 0};
    const TObjectWatch watch(obj, !indexes.empty());
    if (indexes.size() <= 1) {
        // No index or one (L[i]): no second value to make and drop.
        TScriptValue value;
        const bool isInt = indexes.empty() || indexes[0]->EvalI(c, ints[0], value);
        c.Current = at;
        watch.Check(c, at);
        if (!isInt) {
            result = GetPropEvaluated(c, p, obj, cls, indexes, &value, at);
            return false;
        }
        RunNative(c, at, [&] { direct(ints); });
        return true;
    }
    TScriptValue values[2];
    bool isInt[2] = {true, true};
    for (size_t k = 0; k < indexes.size(); ++k) isInt[k] = indexes[k]->EvalI(c, ints[k], values[k]);
    c.Current = at;
    watch.Check(c, at);
    if (!isInt[0] || !isInt[1]) {
        for (size_t k = 0; k < indexes.size(); ++k)
            if (isInt[k]) values[k] = TScriptValue(static_cast<int>(ints[k]));
        result = GetPropEvaluated(c, p, obj, cls, indexes, values, at);
        return false;
    }
    RunNative(c, at, [&] { direct(ints); });
    return true;
}

bool HasDirectReader(const TatProperty& p, bool direct, const TPersistent* obj, const TExprList& indexes)
{
    return direct && obj && static_cast<int>(indexes.size()) == p.IndexCount && indexes.size() <= 2;
}

// Reads a property: through its direct getter when it has one and every index is an Integer (no call
// record, no Variant), else as GetProp does. Each index is evaluated once either way.
TScriptValue ReadProp(TRunContext& c, const TatProperty& p, TPersistent* obj, const TatScriptClass* cls,
                      const TExprList& indexes, const TNode* at)
{
    if (!HasDirectReader(p, static_cast<bool>(p.DirectGetter), obj, indexes)) return GetProp(c, p, obj, cls, indexes, at);
    TScriptValue result;
    ReadPropDirect(c, p, obj, cls, indexes, at, result, [&](const int64_t* ints) { p.DirectGetter(*obj, ints, result); });
    return result;
}

// A value evaluated into tmp, as TExpr::EvalText gives it.
const QString* TextIn(TScriptValue& tmp, const TScriptValue*& value)
{
    value = &tmp;
    return tmp.IsStr() ? &tmp.RawString() : nullptr;
}

// Reads a text property in place when it can, as TExpr::EvalText gives a value.
const QString* ReadPropText(TRunContext& c, const TatProperty& p, TatDirectText read, TPersistent* obj,
                            const TatScriptClass* cls, const TExprList& indexes, const TNode* at, TScriptValue& tmp,
                            const TScriptValue*& value)
{
    if (!HasDirectReader(p, read != nullptr, obj, indexes)) {
        tmp = ReadProp(c, p, obj, cls, indexes, at);
        return TextIn(tmp, value);
    }
    const QString* text = nullptr;
    if (ReadPropDirect(c, p, obj, cls, indexes, at, tmp, [&](const int64_t* ints) { text = read(*obj, ints); }))
        return text;
    return TextIn(tmp, value);
}

// A text property with one index read in place (L[i], L.Strings[i]) on obj, the object the cache found
// and still names (its Handle and Retirements are obj's). The index is evaluated once, then the line read
// where the list keeps it.
inline __attribute__((always_inline)) const QString* ReadKnownText(TRunContext& c, const TNode* at,
                                                                 const TMemberCache& cache, TPersistent* obj,
                                                                 const TExprList& indexes, TScriptValue& tmp,
                                                                 const TScriptValue*& value)
{
    c.CheckStack(at);
    // What the cache says now: the index may run script code that comes through the same node again.
    const uint64_t handle = cache.Handle, retirements = cache.Retirements;
    const TatProperty& p = *cache.Prop;
    const TatScriptClass* cls = cache.Class;
    const TatDirectText read = cache.Text;
    int64_t i;
    TScriptValue index;
    const bool isInt = indexes[0]->EvalI(c, i, index);
    c.Current = at;
    // ... and free the object (L[FreeAndCount]).
    if (HandleRetirements() != retirements && !ResolveHandle(TObjectHandle::FromBits(handle)))
        c.Fail(QStringLiteral("The object was freed"), at);
    if (!isInt) {
        tmp = GetPropEvaluated(c, p, obj, cls, indexes, &index, at);
        return TextIn(tmp, value);
    }
    const QString* text = nullptr;
    RunNative(c, at, [&] { text = read(*obj, &i); });
    return text;
}

// The cache holds a one-index text property read in place, found on the object target names.
inline bool KnownTextProp(const TMemberCache& cache, const TScriptValue& target, const TExprList& indexes)
{
    return cache.Text && indexes.size() == 1 && cache.Prop->IndexCount == 1 && cache.Handle
           && target.HandleBits() == cache.Handle;
}

void SetProp(TRunContext& c, const TatProperty& p, TPersistent* obj, const TatScriptClass* cls,
             const TExprList& indexes, TScriptValue value, const TNode* at)
{
    if (!p.Setter) c.Fail(QStringLiteral("Property '%1' is read-only").arg(p.Name), at);
    if (p.IndexCount >= 0 && static_cast<int>(indexes.size()) != p.IndexCount)
        c.Fail(QStringLiteral("Property '%1' takes %2 index(es)").arg(p.Name).arg(p.IndexCount), at);
    TArgBuffer buf(indexes.size() + 1);
    const TObjectWatch watch(obj, !indexes.empty());
    buf.Fill(c, indexes);
    watch.Check(c, at);
    buf.Put(indexes.size(), value.ToVariant());
    Variant* data = buf.Data();
    TatCall call(c.Scripter, obj, cls, data, buf.Count());
    RunNative(c, at, [&] { p.Setter(call); });
}

// Free without a registered Free method: exception objects, and objects the script made through a
// constructor; anything else belongs to the host, which frees it itself.
void FreeObject(TRunContext& c, TPersistent* obj, const TNode* at)
{
    if (!obj) return;
    if (dynamic_cast<TatClassRef*>(obj)) c.Fail(QStringLiteral("A class cannot be freed"), at);
    if (c.Scripter.OwnsObject(obj)) { c.Scripter.FreeOwned(obj); return; }
    if (!c.Scripter.ForgetCreated(obj)) c.Fail(QStringLiteral("Only objects the script created can be freed"), at);
    try {
        Free(obj);
    } catch (const Exception& e) {
        c.Fail(e, at);
    }
}

// The name scripts know the class by: the registered name of the object's own class (TStringList for
// the run time's list), else the C++ class name.
QString ClassNameOf(TRunContext& c, TPersistent* obj)
{
    if (auto* e = dynamic_cast<TScriptExceptionObject*>(obj)) return e->FClassName;
    const TatScriptClass* cls = c.Scripter.ClassOf(obj);
    if (cls && cls->Info() == &obj->ClassType()) return cls->Name();
    return obj->ClassName();
}

// Indexes a value: arrays from 0, strings from 1 (a one-character string).
// A one-character text; Latin-1 characters share one text each, so s[i] allocates nothing.
QString CharText(QChar ch)
{
    static const std::array<QString, 256> latin1 = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = QString(QChar(static_cast<char16_t>(i)));
        return t;
    }();
    return ch.unicode() < 256 ? latin1[ch.unicode()] : QString(ch);
}

TScriptValue IndexValue(TRunContext& c, const TScriptValue& v, const TScriptValue& index, const TNode* at)
{
    if (v.IsArray()) {
        const int64_t i = index.ToInt64();
        if (i < 0 || i >= v.ArrayLength()) c.FailAs("ERangeError", QStringLiteral("Array index out of bounds (%1)").arg(i), at);
        return v.ArrayItem(static_cast<int>(i));
    }
    if (v.IsStr()) {
        const int64_t i = index.ToInt64();
        if (i < 1 || i > v.RawString().size()) c.FailAs("ERangeError", QStringLiteral("String index out of bounds (%1)").arg(i), at);
        return TScriptValue(CharText(v.RawString()[static_cast<qsizetype>(i - 1)]));
    }
    c.Fail(QStringLiteral("Array or string expected"), at);
}

// Writes element index of v in place.
void SetIndexed(TRunContext& c, TScriptValue& v, const TScriptValue& index, TScriptValue value, const TNode* at)
{
    if (v.IsArray()) {
        const int64_t i = index.ToInt64();
        if (i < 0 || i >= v.ArrayLength()) c.FailAs("ERangeError", QStringLiteral("Array index out of bounds (%1)").arg(i), at);
        v.ArrayItemRef(static_cast<int>(i)) = std::move(value);
        return;
    }
    if (v.IsStr()) {
        const int64_t i = index.ToInt64();
        if (i < 1 || i > v.RawString().size()) c.FailAs("ERangeError", QStringLiteral("String index out of bounds (%1)").arg(i), at);
        const QString s = value.ToString();
        v.RawStringRef()[static_cast<qsizetype>(i - 1)] = s.isEmpty() ? QChar() : s[0];
        return;
    }
    c.Fail(QStringLiteral("Array or string expected"), at);
}

}  // namespace

namespace {

// A plain object of a class the script declares (not the script's part of an object of the program's
// class): its members are reached through its class's own tables.
inline __attribute__((always_inline)) basic::TBasicObject* PlainScriptObject(TPersistent* obj)
{
    static const TClassInfo* const info = &basic::TBasicObject::StaticClass();
    if (!obj || &obj->ClassType() != info) return nullptr;
    auto* o = static_cast<basic::TBasicObject*>(obj);
    return o->Class && o->Host.IsNull() && o->Class->HostClass.isEmpty() ? o : nullptr;
}

// What the node's name is on the object's class, looked up once per class the way the class's registered
// members look it up on each call (BasicRuntime.cpp's ReadMember and WriteMember): a method before a
// property's read before a variable; a property's write before a variable. Whatever those would refuse or
// treat apart (Private members from outside, abstract methods, the destructor, var parameters, defaults)
// is left to them.
__attribute__((noinline)) const TScriptMemberCache& FindScriptMember(TRunContext& c, const TMember& m,
                                                                     const basic::TBasicObject& obj)
{
    TScriptMemberCache& s = m.Script;
    s = {};
    s.Class = obj.Class;
    const basic::TBasicClass& cls = *obj.Class;
    QString key = m.Name.toLower();
    const bool own = key.startsWith(QLatin1String("$me$"));
    if (own) key.remove(0, 4);
    if (key == QLatin1String("free") || key == QLatin1String("classname") || key == QLatin1String("inheritsfrom")
        || key.startsWith(QLatin1Char('$')))
        return s;
    if (const auto it = cls.Methods.constFind(key); it != cls.Methods.cend()) {
        const bool destructor = !cls.DestructorName.isEmpty() && cls.DestructorName.compare(key, Qt::CaseInsensitive) == 0;
        if ((it->Private && !own) || it->Routine.isEmpty() || it->ByRef || destructor || m.Args.size() > 32) return s;
        const TScriptRoutine* r = c.Program.RoutineByName.value(TNameKey{it->Routine});
        if (r && r->RefCount == 0 && r->ParamSlots.size() == m.Args.size() + 1 && r->Params.size() == r->ParamSlots.size())
            s.Method = r;
        return s;
    }
    const int slot = cls.FieldSlot(key);
    if (slot < 0 || (cls.PrivateFields.contains(key) && !own)) return s;
    s.FieldSlot = slot;
    s.Read = !cls.Getters.contains(key);
    s.Write = !cls.Setters.contains(key);
    return s;
}

inline __attribute__((always_inline)) const TScriptMemberCache& ScriptMemberOf(TRunContext& c, const TMember& m,
                                                                              const basic::TBasicObject& obj)
{
    const TScriptMemberCache& s = m.Script;
    if (s.Class.get() == obj.Class.get()) [[likely]] return s;
    return FindScriptMember(c, m, obj);
}

}  // namespace

inline __attribute__((always_inline)) basic::TBasicObject* TMember::KnownObjectOf(TRunContext& c, const TKnownPlace& k) const
{
    if (!k.Handle) return nullptr;
    const TScriptValue& target = ObjGlobal ? c.Globals[ObjSlot] : c.Locals[ObjSlot];
    if (target.HandleBits() != k.Handle || HandleRetirements() != k.Retirements) return nullptr;
    return k.Object;
}

void TMember::Know(TRunContext&, TKnownPlace& k, const TScriptValue& target, basic::TBasicObject* own, int fieldSlot,
                   const TScriptRoutine* method) const
{
    // Only what a frame or global variable holds, by its handle (a record's bits are its address).
    if (ObjSlot < 0 || !Obj || target.IsRecord() || !target.HandleBits()) return;
    k = {target.HandleBits(), HandleRetirements(), own, fieldSlot, method};
}

inline __attribute__((always_inline)) bool TMember::Find(TRunContext& c, TScriptValue& tmp, const TScriptValue*& target,
                                                         TPersistent*& obj, const TatScriptClass*& classRef) const
{
    target = &tmp;
    if (Obj) {
        target = ObjSlot < 0 ? &Obj->EvalRef(c, tmp) : ObjGlobal ? &c.Globals[ObjSlot] : &c.Locals[ObjSlot];
        classRef = nullptr;
        if (KnownObject(*target, Cache, obj)) return true;
        return Resolve(c, *target, Name, Cache, obj, classRef, this);
    }
    for (const TExprPtr& w : WithObjs) {
        tmp = w->Eval(c);
        if (Resolve(c, tmp, Name, Cache, obj, classRef, this)) return true;
    }
    return false;
}

namespace {

// What a member node found on its object (Held holds the object's value when it lives nowhere else).
struct TFoundMember {
    TScriptValue Held;
    const TScriptValue* Target;
    TPersistent* Obj;
    const TatScriptClass* ClassRef;
};

// Finds the member: false when the object has none and the node's fallback (a name inside a with block)
// takes over; an error when there is no fallback either.
inline __attribute__((always_inline)) bool FindMember(TRunContext& c, const TMember& m, TFoundMember& f)
{
    c.CheckStack(&m);
    if (m.Find(c, f.Held, f.Target, f.Obj, f.ClassRef)) return true;
    if (!m.Fallback) NoMember(c, *f.Target, m.Name, &m);
    return false;
}

}  // namespace

TScriptValue TMember::Eval(TRunContext& c) const
{
    if (basic::TBasicObject* own = KnownObjectOf(c, KnownMethod)) {
        c.Current = this;
        return CallScriptMethod(c, *KnownMethod.Method, own, KnownMethod.Handle, Args, this);
    }
    TFoundMember f;
    if (!FindMember(c, *this, f)) return Fallback->Eval(c);
    // A method of a script object's class called through a variable: known for the next call.
    if (!f.ClassRef && Cache.Method && ObjSlot >= 0)
        if (basic::TBasicObject* own = PlainScriptObject(f.Obj))
            if (const TScriptMemberCache& s = ScriptMemberOf(c, *this, *own); s.Method) {
                Know(c, KnownMethod, *f.Target, own, -1, s.Method);
                c.Current = this;
                const uint64_t handle = f.Target->IsRecord() ? 0 : f.Target->HandleBits();
                return CallScriptMethod(c, *s.Method, own, handle, Args, this);
            }
    return EvalFound(c, f.Obj, f.ClassRef);
}

// A script object's variable read as Integer into i (true), or as any other value into v (false).
static bool ReadFieldI(const Variant& Field, int64_t& i, TScriptValue& v)
{
    if (Field.VarType() != varInteger) {
        v = TScriptValue::FromVariant(Field);
        return false;
    }
    i = Field.RawInt();
    return true;
}

bool TMember::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    if (const basic::TBasicObject* own = KnownObjectOf(c, KnownRead)) return ReadFieldI(own->Field(KnownRead.FieldSlot), i, v);
    TFoundMember f;
    if (!FindMember(c, *this, f)) return Fallback->EvalI(c, i, v);
    // A property with a direct getter (L.Count) read straight into v.
    const TatProperty* p = Cache.Prop;
    TPersistent* obj = f.Obj;
    if (p && Args.empty() && p->IndexCount == 0 && obj && p->DirectGetter) {
        // No index: nothing runs before the getter that could free the object.
        c.Current = this;
        const int64_t none[2] = {0, 0};
        RunNative(c, this, [&] { p->DirectGetter(*obj, none, v); });
    } else if (p && (p->IndexCount > 0 || Args.empty()) && HasDirectReader(*p, static_cast<bool>(p->DirectGetter), obj, Args)) {
        ReadPropDirect(c, *p, obj, Cache.Class, Args, this, v, [&](const int64_t* ints) { p->DirectGetter(*obj, ints, v); });
    } else {
        // A script object's Integer variable read straight from its place.
        if (p && !f.ClassRef && Args.empty())
            if (basic::TBasicObject* own = PlainScriptObject(obj))
                if (const TScriptMemberCache& s = ScriptMemberOf(c, *this, *own); s.Read && !s.Method) {
                    Know(c, KnownRead, *f.Target, own, s.FieldSlot, nullptr);
                    return ReadFieldI(own->Field(s.FieldSlot), i, v);
                }
        v = EvalFound(c, obj, f.ClassRef);
    }
    if (v.VarType() != varInteger) return false;
    i = v.RawInt();
    return true;
}

const QString* TMember::EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const
{
    TFoundMember f;
    if (!FindMember(c, *this, f)) return Fallback->EvalText(c, tmp, value);
    if (KnownTextProp(Cache, *f.Target, Args)) return ReadKnownText(c, this, Cache, f.Obj, Args, tmp, value);
    // A record lives only as long as the values holding it: its text is read the general way.
    if (Cache.Text && !f.Target->IsRecord() && (Cache.Prop->IndexCount > 0 || Args.empty()))
        return ReadPropText(c, *Cache.Prop, Cache.Text, f.Obj, Cache.Class, Args, this, tmp, value);
    tmp = EvalFound(c, f.Obj, f.ClassRef);
    return TextIn(tmp, value);
}

// What the member found on obj (or on the class classRef) gives.
TScriptValue TMember::EvalFound(TRunContext& c, TPersistent* obj, const TatScriptClass* classRef) const
{
    // The object's value may be a variable's slot: the arguments below may change it, so only obj is used.
    if (!classRef && (Cache.Method || (Cache.Prop && Args.empty()))) {
        if (basic::TBasicObject* own = PlainScriptObject(obj)) {
            const TScriptMemberCache& s = ScriptMemberOf(c, *this, *own);
            if (s.Method && Cache.Method) {
                c.Current = this;
                // The object's handle as the member's look-up saw it (no look-up by address).
                return CallScriptMethod(c, *s.Method, obj, Cache.Object == obj ? Cache.Handle : 0, Args, this);
            }
            if (s.Read && Args.empty()) return TScriptValue::FromVariant(own->Field(s.FieldSlot));
        }
    }
    if (Cache.Method) {
        c.Poll();
        if (!classRef && Cache.Method->IsClassMethod && IsConstructorName(Name)) {
            // A constructor called on an instance runs on that instance: no second object is made.
            CheckArgCount(c, *Cache.Method, Args.size(), this);
            const TObjectWatch watch(obj, !Args.empty());
            for (const TExprPtr& a : Args) a->Eval(c);
            watch.Check(c, this);
            return TScriptValue(obj);
        }
        TScriptValue result = CallNative(c, *Cache.Method, obj, classRef ? classRef : Cache.Class, Args, this);
        if (classRef && result.IsObject()) c.Scripter.NoteCreated(result.ToObject());
        return result;
    }
    if (Cache.Prop) {
        if (Cache.Prop->IndexCount == 0 && !Args.empty())
            return IndexOf(c, ReadProp(c, *Cache.Prop, obj, Cache.Class, {}, this));
        return ReadProp(c, *Cache.Prop, obj, Cache.Class, Args, this);
    }
    if (Cache.Published) {
        TScriptValue v;
        try {
            v = GetPublished(*obj, *Cache.Published);
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
        return Args.empty() ? v : IndexOf(c, v);
    }
    if (Cache.Universal == uFree) { FreeObject(c, obj, this); return TScriptValue(); }
    return TScriptValue(ClassNameOf(c, obj));
}

void TMember::Assign(TRunContext& c, TScriptValue value) const
{
    if (basic::TBasicObject* own = KnownObjectOf(c, KnownWrite)) {
        const int slot = KnownWrite.FieldSlot;
        if (value.VarType() == varInteger && own->FieldHoldsNothing(slot)) {
            own->FieldValues[static_cast<size_t>(slot)].AssignInt(static_cast<int>(value.RawInt()));
            return;
        }
        RunNative(c, this, [&] { own->SetField(slot, value.ToVariant()); });
        return;
    }
    TScriptValue tmp;
    const TScriptValue* target;
    TPersistent* obj;
    const TatScriptClass* classRef;
    if (!Find(c, tmp, target, obj, classRef)) {
        if (Fallback) return Fallback->Assign(c, std::move(value));
        NoMember(c, *target, Name, this);
    }
    // A variable of a script object's class is written whatever another class has under its name (the
    // registered member found for the name may be another class's method).
    if ((Cache.Prop || Cache.Method) && !classRef && Args.empty() && !Indexed) {
        if (basic::TBasicObject* own = PlainScriptObject(obj)) {
            if (const TScriptMemberCache& s = ScriptMemberOf(c, *this, *own); s.Write) {
                Know(c, KnownWrite, *target, own, s.FieldSlot, nullptr);
                // An Integer over a variable that holds no text or array: nothing to count.
                if (value.VarType() == varInteger && own->FieldHoldsNothing(s.FieldSlot)) {
                    own->FieldValues[static_cast<size_t>(s.FieldSlot)].AssignInt(static_cast<int>(value.RawInt()));
                    return;
                }
                // Past the memory budget the variable keeps its value.
                RunNative(c, this, [&] { own->SetField(s.FieldSlot, value.ToVariant()); });
                return;
            }
        }
    }
    if (Cache.Method || Cache.Universal) c.Fail(QStringLiteral("'%1' cannot be assigned to").arg(Name), this);
    if (Cache.Prop) {
        if (Cache.Prop->IndexCount == 0 && Indexed && !Args.empty())
            return AssignIndexOf(c, ReadProp(c, *Cache.Prop, obj, Cache.Class, {}, this), std::move(value));
        return SetProp(c, *Cache.Prop, obj, Cache.Class, Args, std::move(value), this);
    }
    if (!Args.empty()) {
        TScriptValue v;
        try {
            v = GetPublished(*obj, *Cache.Published);
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
        return AssignIndexOf(c, v, std::move(value));
    }
    try {
        SetPublished(*obj, *Cache.Published, value);
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
}

TScriptValue TMember::IndexOf(TRunContext& c, const TScriptValue& value) const
{
    if (Indexed && value.IsObject()) {
        TPersistent* held = Alive(c, value, this);
        const TatProperty& p = DefaultPropOf(c, held, Default, this);
        return ReadProp(c, p, held, Default.Class, Args, this);
    }
    return IndexValue(c, value, Args[0]->Eval(c), this);
}

void TMember::AssignIndexOf(TRunContext& c, const TScriptValue& value, TScriptValue element) const
{
    if (!Indexed || !value.IsObject()) c.Fail(QStringLiteral("Property '%1' takes no index").arg(Name), this);
    TPersistent* held = Alive(c, value, this);
    const TatProperty& p = DefaultPropOf(c, held, Default, this);
    SetProp(c, p, held, Default.Class, Args, std::move(element), this);
}

namespace {

[[noreturn]] __attribute__((cold, noinline)) void RangeError(TRunContext& c, const TNode* at)
{
    c.FailAs("ERangeError", QStringLiteral("Range check error"), at);
}

[[noreturn]] __attribute__((cold, noinline)) void IndexOutOfBounds(TRunContext& c, int64_t i, const TNode* at)
{
    c.FailAs("ERangeError", QStringLiteral("Array index out of bounds (%1)").arg(i), at);
}

// The ordinal of an index of a declared array: numbers, characters, Booleans.
int64_t IndexOrdinal(const TScriptValue& v)
{
    if (v.VarType() == varInteger) return v.RawInt();
    if (v.IsStr() && v.RawString().size() == 1) return v.RawString()[0].unicode();
    if (v.VarType() == varBoolean) return v.RawInt() ? 1 : 0;
    return v.ToInt64();
}

// The element position of index k of a declared array (its low bound taken off), checked.
int ArrayPosition(TRunContext& c, const TIndex& n, size_t k, const TScriptValue& array, const TScriptValue& index)
{
    int64_t ordinal = 0, i;
    try {
        ordinal = IndexOrdinal(index);
    } catch (const Exception& e) {
        c.Fail(e, &n);
    }
    if (__builtin_sub_overflow(ordinal, n.Levels[k].Lo, &i)) RangeError(c, &n);
    if (!array.IsArray() || i < 0 || i >= array.ArrayLength()) RangeError(c, &n);
    return static_cast<int>(i);
}

}  // namespace

// The ordinal of the first index (index holds its value when that is no Integer).
inline __attribute__((always_inline)) int64_t TIndex::FirstIndex(TRunContext& c, TScriptValue& index) const
{
    int64_t i;
    if (IndexSlot >= 0) {
        // a[i], a[i + 1], a[i - 1]: the variable read straight from its slot.
        const TScriptValue& x = IndexGlobal ? c.Globals[IndexSlot] : c.Locals[IndexSlot];
        if (x.VarType() == varInteger && !__builtin_add_overflow(x.RawInt(), IndexOffset, &i)) return i;
    }
    if (!Indexes[0]->EvalI(c, i, index)) {
        try {
            i = Levels.empty() ? index.ToInt64() : IndexOrdinal(index);
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
    }
    return i;
}

// The position of element i (its ordinal) of the array in base, checked against the bounds.
inline __attribute__((always_inline)) int64_t TIndex::ElementPosition(TRunContext& c, const TScriptValue& base, int64_t i) const
{
    if (!Levels.empty()) {
        if (__builtin_sub_overflow(i, Levels[0].Lo, &i)) RangeError(c, this);
        if (!base.IsArray() || i < 0 || i >= base.ArrayLength()) RangeError(c, this);
    } else if (i < 0 || i >= base.ArrayLength()) {
        IndexOutOfBounds(c, i, this);
    }
    return i;
}

// a[i], a[i + 1] of an array in a frame or global variable, i an Integer variable and the element within
// the bounds: its position, with no script code run and nothing to check further. False sends every
// other case (other index values, errors) the general way.
inline __attribute__((always_inline)) bool TIndex::DirectElement(TRunContext& c, const TScriptValue& base, int64_t& at) const
{
    if (!DirectIndex) return false;
    const TScriptValue& x = IndexGlobal ? c.Globals[IndexSlot] : c.Locals[IndexSlot];
    return x.VarType() == varInteger && !__builtin_add_overflow(x.RawInt(), DirectOffset, &at)
           && static_cast<uint64_t>(at) < static_cast<uint64_t>(base.ArrayLength());
}

// a[i] of a frame or global variable, without going through the variable's node. The variable is looked
// at before the index runs (reading it changes nothing) and again after (the index may be script code
// that changed it); its slot stays where it is.
inline __attribute__((always_inline)) const TScriptValue* TIndex::FrameElement(TRunContext& c, TScriptValue& index) const
{
    const TScriptValue& base = FrameBase(c);
    if (!base.IsArray()) return nullptr;
    int64_t at;
    if (DirectElement(c, base, at)) return &base.ArrayItems()[static_cast<size_t>(at)];
    c.CheckStack(this);
    const int64_t i = FirstIndex(c, index);
    if (Levels.empty() && !base.IsArray()) {
        index = IndexValue(c, base, IntValue(i), this);
        return &index;
    }
    return &base.ArrayItem(static_cast<int>(ElementPosition(c, base, i)));
}

namespace {

// a[j] > a[j + 1]: two elements of frame or global arrays, each at a variable's index (plus a constant),
// compared straight in the arrays when both are in range and hold Integers; anything else goes the
// operator's general way (reading the elements here changes nothing).
template <TBinOp O>
struct TElementCompareOp final : TBinaryOp<O> {
    using TBinaryOp<O>::TBinaryOp;

    bool EvalCond(TRunContext& c) const override
    {
        const auto& x = static_cast<const TIndex&>(*this->L);
        const auto& y = static_cast<const TIndex&>(*this->R);
        const TScriptValue& a = x.FrameBase(c);
        const TScriptValue& b = y.FrameBase(c);
        int64_t i, j;
        if (a.IsArray() && b.IsArray() && x.DirectElement(c, a, i) && y.DirectElement(c, b, j)) {
            const TScriptValue& u = a.ArrayItems()[static_cast<size_t>(i)];
            const TScriptValue& v = b.ArrayItems()[static_cast<size_t>(j)];
            if (u.VarType() == varInteger && v.VarType() == varInteger) return CompareInts<O>(u.RawInt(), v.RawInt());
        }
        return TBinaryOp<O>::EvalCond(c);
    }
};

bool IsDirectElement(const TExpr& e)
{
    auto* x = dynamic_cast<const TIndex*>(&e);
    return x && x->DirectIndex && x->FrameSlot >= 0;
}

template <TBinOp O>
TExprPtr MakeElementCompare(TExprPtr& l, TExprPtr& r)
{
    if (!IsDirectElement(*l) || !IsDirectElement(*r)) return nullptr;
    return std::make_unique<TElementCompareOp<O>>(std::move(l), std::move(r));
}

}  // namespace

TScriptValue TIndex::Eval(TRunContext& c) const
{
    if (FrameSlot >= 0) {
        TScriptValue t;
        if (const TScriptValue* e = FrameElement(c, t)) return e == &t ? std::move(t) : *e;
    } else if (SlotBase && Indexes.size() == 1) {
        TScriptValue tmp;
        const TScriptValue& e = SlotElement(c, tmp);
        return &e == &tmp ? std::move(tmp) : e;
    }
    return EvalGeneral(c);
}

const TScriptValue& TIndex::EvalRef(TRunContext& c, TScriptValue& tmp) const
{
    if (FrameSlot >= 0) {
        if (const TScriptValue* e = FrameElement(c, tmp)) return *e;
    } else if (SlotBase && Indexes.size() == 1) {
        return SlotElement(c, tmp);
    }
    tmp = EvalGeneral(c);
    return tmp;
}

bool TIndex::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    if (FrameSlot >= 0) {
        if (const TScriptValue* e = FrameElement(c, v)) {
            if (e->VarType() == varInteger) { i = e->RawInt(); return true; }
            if (e != &v) v = *e;
            return false;
        }
    }
    TScriptValue tmp;
    const TScriptValue& e = EvalRef(c, tmp);
    if (e.VarType() == varInteger) { i = e.RawInt(); return true; }
    v = &e == &tmp ? std::move(tmp) : e;
    return false;
}

bool TIndex::EvalCond(TRunContext& c) const
{
    TScriptValue t;
    const TScriptValue& v = EvalRef(c, t);
    return v.VarType() == varBoolean ? v.RawInt() != 0 : v.ToBool();
}

bool TIndex::AssignElement(TRunContext& c, TScriptValue* value, const int64_t* intValue, TScriptValue& index) const
{
    TScriptValue& base = FrameBase(c);
    if (!base.IsArray()) return false;
    int64_t at;
    if (!DirectElement(c, base, at)) {
        const int64_t i = FirstIndex(c, index);
        if (Levels.empty() && !base.IsArray()) {
            SetIndexed(c, base, IntValue(i), intValue ? IntValue(*intValue) : std::move(*value), this);
            return true;
        }
        at = ElementPosition(c, base, i);
    }
    const int position = static_cast<int>(at);
    TScriptValue& slot = !Levels.empty() && Levels[0].Shared ? base.SharedArrayItemRef(position) : base.ArrayItemRef(position);
    if (intValue) slot.AssignInt(static_cast<int>(*intValue));
    else slot = std::move(*value);
    return true;
}

// a[i] of a variable: the element read in place, without copying the array or the element. The index
// runs first (it may be script code that changes the variable); the variable stays where it is.
const TScriptValue& TIndex::SlotElement(TRunContext& c, TScriptValue& tmp) const
{
    c.CheckStack(this);
    const TScriptValue& base = Base->EvalRef(c, tmp);
    if (!base.IsArray()) {
        tmp = EvalGeneral(c);   // strings, objects: reading the variable again changes nothing
        return tmp;
    }
    TScriptValue index;
    const int64_t i = FirstIndex(c, index);
    if (Levels.empty() && !base.IsArray()) {
        tmp = IndexValue(c, base, IntValue(i), this);
        return tmp;
    }
    return base.ArrayItem(static_cast<int>(ElementPosition(c, base, i)));
}

inline __attribute__((always_inline)) bool TIndex::KnownSlotText(TRunContext& c, TScriptValue& tmp,
                                                                const TScriptValue*& value, const QString*& text) const
{
    const TScriptValue& base = FrameBase(c);
    TPersistent* obj;
    if (!KnownTextProp(Default, base, Indexes) || !KnownObject(base, Default, obj)) return false;
    text = ReadKnownText(c, this, Default, obj, Indexes, tmp, value);
    return true;
}

const QString* TIndex::EvalText(TRunContext& c, TScriptValue& tmp, const TScriptValue*& value) const
{
    if (FrameSlot >= 0) {
        if (const QString* text; KnownSlotText(c, tmp, value, text)) return text;
        if (FrameBase(c).IsArray()) return TExpr::EvalText(c, tmp, value);
    } else if (Indexes.size() != 1) {
        return TExpr::EvalText(c, tmp, value);
    }
    c.CheckStack(this);
    TScriptValue v;
    const TScriptValue& base = FrameSlot >= 0 ? FrameBase(c) : Base->EvalRef(c, v);
    // A record lives only as long as the values holding it: its text is read the general way.
    if (base.IsObject() && !base.IsRecord()) {
        TPersistent* obj;
        const TatProperty& p = DefaultPropOf(c, base, Default, obj, this);
        return ReadPropText(c, p, Default.Text, obj, Default.Class, Indexes, this, tmp, value);
    }
    tmp = EvalOn(c, base, v);
    return TextIn(tmp, value);
}

TScriptValue TIndex::EvalGeneral(TRunContext& c) const
{
    c.CheckStack(this);
    TScriptValue v;
    const TScriptValue& base = Base->EvalRef(c, v);
    return EvalOn(c, base, v);
}

TScriptValue TIndex::EvalOn(TRunContext& c, const TScriptValue& base, TScriptValue& v) const
{
    if (base.IsObject()) {
        TPersistent* obj;
        const TatProperty& p = DefaultPropOf(c, base, Default, obj, this);
        return ReadProp(c, p, obj, Default.Class, Indexes, this);
    }
    if (&base != &v) v = base;
    for (size_t k = 0; k < Indexes.size(); ++k) {
        if (k < Levels.size()) {
            const int i = ArrayPosition(c, *this, k, v, Indexes[k]->Eval(c));
            TScriptValue e = v.ArrayItem(i);
            v = std::move(e);
        } else {
            v = IndexValue(c, v, Indexes[k]->Eval(c), this);
        }
    }
    return v;
}

void TIndex::Assign(TRunContext& c, TScriptValue value) const
{
    if (FrameSlot >= 0) {
        TScriptValue scratch;
        if (AssignElement(c, &value, nullptr, scratch)) return;
    }
    TScriptValue* storage = Base->Ref(c);
    TScriptValue copy;
    if (!storage) { copy = Base->Eval(c); storage = &copy; }
    if (storage->IsObject()) {
        TPersistent* obj = Alive(c, *storage, this);
        const TatProperty& p = DefaultPropOf(c, obj, Default, this);
        return SetProp(c, p, obj, Default.Class, Indexes, std::move(value), this);
    }
    // The indexes first: they may run script code that changes the arrays walked below, which must not
    // happen while this holds a pointer into them.
    TScriptValue first = Indexes[0]->Eval(c);
    std::vector<TScriptValue> rest;
    for (size_t k = 1; k < Indexes.size(); ++k) rest.push_back(Indexes[k]->Eval(c));
    auto index = [&](size_t k) -> const TScriptValue& { return k == 0 ? first : rest[k - 1]; };
    // a[i, j] is a[i][j]: walk to the innermost container, then write.
    TScriptValue* cur = storage;
    for (size_t k = 0; k + 1 < Indexes.size(); ++k) {
        if (k < Levels.size()) {
            const int i = ArrayPosition(c, *this, k, *cur, index(k));
            cur = Levels[k].Shared ? &cur->SharedArrayItemRef(i) : &cur->ArrayItemRef(i);
            continue;
        }
        int64_t i = 0;
        try {
            i = index(k).ToInt64();
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
        if (!cur->IsArray() || i < 0 || i >= cur->ArrayLength())
            c.FailAs("ERangeError", QStringLiteral("Array index out of bounds (%1)").arg(i), this);
        cur = &cur->ArrayItemRef(static_cast<int>(i));
    }
    const size_t last = Indexes.size() - 1;
    if (last < Levels.size()) {
        const int i = ArrayPosition(c, *this, last, *cur, index(last));
        (Levels[last].Shared ? cur->SharedArrayItemRef(i) : cur->ArrayItemRef(i)) = std::move(value);
    } else {
        SetIndexed(c, *cur, index(last), std::move(value), this);
    }
    if (storage == &copy) Base->Assign(c, std::move(copy));
}

TScriptValue TArrayConcat::Eval(TRunContext& c) const
{
    const TScriptValue a = L->Eval(c), b = R->Eval(c);
    if (!a.IsArray() || !b.IsArray()) c.Fail(QStringLiteral("Incompatible types: arrays expected"), this);
    if (int64_t(a.ArrayLength()) + b.ArrayLength() > MaxScriptArray)
        c.Fail(QStringLiteral("Out of memory: array too large"), this);
    std::vector<TScriptValue> items = a.ArrayItems();
    items.insert(items.end(), b.ArrayItems().begin(), b.ArrayItems().end());
    return TScriptValue::Array(std::move(items));
}

void TOwnArray::Own(TRunContext& c, TScriptValue& v, const TNode* at)
{
    try {
        OwnArray(v);
    } catch (const Exception& e) {
        c.Fail(e, at);
    }
}

TScriptValue TOwnArray::Eval(TRunContext& c) const
{
    TScriptValue v = E->Eval(c);
    if (Shape && v.IsObject() && !v.ToObject()) return TScriptValue::Array({});   // a := nil empties the array
    Own(c, v, this);
    return v;
}

// ---- Elements of an array of const -------------------------------------------------------------------

namespace {

// The vt* codes of TVarRec.VType.
enum TVarRecType { vtInteger = 0, vtBoolean = 1, vtChar = 2, vtExtended = 3, vtPointer = 5, vtObject = 7, vtClass = 8,
                   vtAnsiString = 11, vtCurrency = 12, vtVariant = 13, vtInt64 = 16, vtQWord = 17 };

struct TVarRecName {
    const char* Name;
    TVarRecKind Kind;
};
constexpr TVarRecName VarRecFields[] = {
    {"VType", TVarRecKind::VType}, {"VInteger", TVarRecKind::VInteger}, {"VBoolean", TVarRecKind::VBoolean},
    {"VChar", TVarRecKind::VChar}, {"VWideChar", TVarRecKind::VChar}, {"VExtended", TVarRecKind::VExtended},
    {"VString", TVarRecKind::VString}, {"VPChar", TVarRecKind::VString}, {"VPWideChar", TVarRecKind::VString},
    {"VWideString", TVarRecKind::VString}, {"VAnsiString", TVarRecKind::VAnsiString},
    {"VUnicodeString", TVarRecKind::VUnicodeString}, {"VPointer", TVarRecKind::VPointer},
    {"VInterface", TVarRecKind::VPointer}, {"VObject", TVarRecKind::VObject}, {"VClass", TVarRecKind::VClass},
    {"VCurrency", TVarRecKind::VCurrency}, {"VVariant", TVarRecKind::VVariant}, {"VInt64", TVarRecKind::VInt64},
    {"VQWord", TVarRecKind::VQWord},
};

}  // namespace

bool FindVarRecField(const QString& name, TVarRecKind& kind)
{
    for (const TVarRecName& f : VarRecFields)
        if (name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0) { kind = f.Kind; return true; }
    return false;
}

int VarRecType(const TScriptValue& v)
{
    switch (v.VarType()) {
    case varInteger: case varSmallint: case varShortInt: case varByte: case varWord: return vtInteger;
    case varBoolean: return vtBoolean;
    case varDouble: case varSingle: case varDate: return vtExtended;
    case varCurrency: return vtCurrency;
    case varLongWord: case varInt64: return vtInt64;
    case varUInt64: return vtQWord;
    case varObject:
        if (!v.ToObject()) return vtPointer;
        return &v.ToObject()->ClassType() == &TatClassRef::StaticClass() ? vtClass : vtObject;
    default:
        if (v.IsStr()) return v.RawString().size() == 1 ? vtChar : vtAnsiString;
        return vtVariant;   // Empty, Null, variant arrays
    }
}

TScriptValue TVarRecField::Eval(TRunContext& c) const
{
    const TScriptValue v = Rec->Eval(c);
    try {
        switch (Field) {
        case TVarRecKind::VType: return TScriptValue(VarRecType(v));
        case TVarRecKind::VInteger: return TScriptValue(static_cast<int>(v.ToInt64()));
        case TVarRecKind::VBoolean: return TScriptValue(v.ToBool());
        case TVarRecKind::VChar: {
            const QString text = v.ToString();
            return TScriptValue(CharText(text.isEmpty() ? QChar() : text[0]));
        }
        case TVarRecKind::VExtended: return TScriptValue(v.ToDouble());
        case TVarRecKind::VCurrency: return TScriptValue::FromCurrency(v.ToDouble());
        case TVarRecKind::VString: case TVarRecKind::VAnsiString: case TVarRecKind::VUnicodeString:
            return TScriptValue(v.ToString());
        case TVarRecKind::VInt64: return TScriptValue(static_cast<long long>(v.ToInt64()));
        case TVarRecKind::VQWord: return TScriptValue::Typed(v.ToInt64(), varUInt64);
        case TVarRecKind::VVariant: return v;
        case TVarRecKind::VPointer: case TVarRecKind::VObject: case TVarRecKind::VClass: return TScriptValue(v.ToObject());
        }
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
    return v;
}

// ---- Intrinsics ----------------------------------------------------------------------------------------

namespace {

TScriptValue IncDec(TRunContext& c, const TIntrinsic& n, bool inc)
{
    TScriptValue step = n.Args.size() > 1 ? n.Args[1]->Eval(c) : TScriptValue(1);
    TScriptValue* p = n.Args[0]->Ref(c);
    const TScriptValue cur = p ? *p : n.Args[0]->Eval(c);
    TScriptValue next;
    if (BothInt(cur, step)) next = IntValue(inc ? cur.RawInt() + step.RawInt() : cur.RawInt() - step.RawInt());
    else {
        try {
            next = BinaryOp(inc ? TBinOp::Add : TBinOp::Sub, cur, step);
        } catch (const Exception& e) {
            c.Fail(e, &n);
        }
    }
    n.Args[0]->Assign(c, std::move(next));
    return TScriptValue();
}

// Sets the length of an array and, for more lengths, of each of its elements (SetLength(a, 3, 4)). New
// elements of a declared array start as its element type does (0 for Integer).
void SetArrayLengths(TScriptValue& v, const int* sizes, size_t count, const TArrayType* shape)
{
    const int old = v.IsArray() ? v.ArrayLength() : 0;
    v.SetArrayLength(sizes[0]);
    const TArrayType* elem = shape ? shape->Elem.get() : nullptr;
    if (shape && (count == 1 || elem)) {
        for (int i = old; i < sizes[0]; ++i)
            v.ArrayItemRef(i) = elem ? InitialValue(TSlotInit{0, TSlotType::Array, shape->Elem, false, TScriptValue()})
                                     : DefaultValue(shape->ElemType);
    }
    if (count == 1) return;
    for (int i = 0; i < sizes[0]; ++i) {
        TScriptValue& e = v.ArrayItemRef(i);
        if (!e.IsArray()) e = TScriptValue::Array({});
        SetArrayLengths(e, sizes + 1, count - 1, elem);
    }
}

TScriptValue SetLengthOf(TRunContext& c, const TIntrinsic& n)
{
    TScriptValue* p = n.Args[0]->Ref(c);
    TScriptValue copy;
    if (!p) { copy = n.Args[0]->Eval(c); p = &copy; }
    // A text's length counts against the text cap, an array's against the element cap.
    if (p->IsStr() && n.Args.size() == 2) {
        const int64_t len = n.Args[1]->Eval(c).ToInt64();
        if (len > MaxScriptString) c.Fail(QStringLiteral("Out of memory: length %1 too large").arg(len), &n);
        p->RawStringRef().resize(static_cast<qsizetype>(std::max<int64_t>(len, 0)), QLatin1Char(' '));
        p->Recount();
    } else {
        std::array<int, 2> sizes{};
        int64_t total = 1;
        for (size_t k = 1; k < n.Args.size(); ++k) {
            const int64_t len = n.Args[k]->Eval(c).ToInt64();
            total *= std::clamp<int64_t>(len, 1, MaxScriptArray + int64_t(1));
            if (len > MaxScriptArray || total > MaxScriptArray)
                c.Fail(QStringLiteral("Out of memory: length %1 too large").arg(len), &n);
            sizes[k - 1] = static_cast<int>(std::max<int64_t>(len, 0));
        }
        // Static arrays inside the new elements count too (array of array[1..1000] of Integer).
        const TArrayType* level = n.Args[0]->Shape.get();
        for (size_t k = 1; level && k < n.Args.size(); ++k) level = level->Elem.get();
        for (; level && level->Static; level = level->Elem.get()) {
            total *= level->Length;
            if (total > MaxScriptArray) c.Fail(QStringLiteral("Out of memory: length %1 too large").arg(total), &n);
        }
        SetArrayLengths(*p, sizes.data(), n.Args.size() - 1, n.Args[0]->Shape.get());
    }
    if (p == &copy) n.Args[0]->Assign(c, std::move(copy));
    return TScriptValue();
}

// Include(s, x) and Exclude(s, x) on a set variable.
TScriptValue IncludeExclude(TRunContext& c, const TIntrinsic& n)
{
    const TScriptValue element = n.Args[1]->Eval(c);
    if (n.Elements.Known()) {
        int64_t ordinal = 0;
        try {
            ordinal = IndexOrdinal(element);
        } catch (const Exception& e) {
            c.Fail(e, &n);
        }
        if (ordinal < n.Elements.Lo || ordinal > n.Elements.Hi) RangeError(c, &n);
    }
    TScriptValue set = n.Args[0]->Eval(c);
    try {
        std::vector<TScriptValue> items = SetValue(set).ArrayItems();
        auto at = std::find(items.begin(), items.end(), element);
        if (n.Kind == TIntrinsicKind::Include && at == items.end()) {
            items.push_back(element);
            set = SetValue(TScriptValue::Array(std::move(items)));
        } else if (n.Kind == TIntrinsicKind::Exclude && at != items.end()) {
            items.erase(at);
            set = TScriptValue::Array(std::move(items));
        } else {
            return TScriptValue();
        }
    } catch (const Exception& e) {
        c.Fail(e, &n);
    }
    n.Args[0]->Assign(c, std::move(set));
    return TScriptValue();
}

// Succ and Pred of an ordinal: Integers, Booleans and characters.
TScriptValue Step(TRunContext& c, const TIntrinsic& n, const TScriptValue& v, int by)
{
    if (v.VarType() == varBoolean) {
        const int64_t next = (v.RawInt() ? 1 : 0) + by;
        if (next < 0 || next > 1) c.FailAs("ERangeError", QStringLiteral("Range check error"), &n);
        return TScriptValue(next == 1);
    }
    if (v.IsStr() && v.RawString().size() == 1) {
        const int next = v.RawString()[0].unicode() + by;
        if (next < 0 || next > 0xFFFF) c.FailAs("ERangeError", QStringLiteral("Range check error"), &n);
        return TScriptValue(CharText(QChar(static_cast<char16_t>(next))));
    }
    int64_t r;
    __builtin_add_overflow(v.ToInt64(), int64_t(by), &r);
    return IntValue(r);
}

}  // namespace

namespace {

// Ord of a value: a Boolean's 0 or 1, a text's first character, a number as it is.
TScriptValue OrdOf(TRunContext& c, const TNode* at, const TScriptValue& v)
{
    if (v.VarType() == varBoolean) return TScriptValue(v.RawInt() ? 1 : 0);
    if (v.IsStr()) {
        if (v.RawString().isEmpty()) c.Fail(QStringLiteral("Ord of an empty string"), at);
        return TScriptValue(static_cast<int>(v.RawString()[0].unicode()));
    }
    int64_t i = 0;
    RunNative(c, at, [&] { i = v.ToInt64(); });
    return IntValue(i);
}

}  // namespace

// s[i] of a text variable (FrameSlot holds a text, as the caller checked): the character's code read in
// place, no one-character text made. False when the index is no Integer, with the element in tmp; the
// index is evaluated once either way.
bool TIndex::CharCode(TRunContext& c, int64_t& code, TScriptValue& tmp) const
{
    c.CheckStack(this);
    // An index that runs script code may change the variable: the text is held then.
    TScriptValue held;
    const bool plainIndex = IndexSlot >= 0 || Indexes[0]->IsConstant();
    const TScriptValue& text = plainIndex ? FrameBase(c) : (held = FrameBase(c));
    int64_t i;
    TScriptValue index;
    if (!Indexes[0]->EvalI(c, i, index)) {
        tmp = IndexValue(c, text, index, this);
        return false;
    }
    const QString& s = text.RawString();
    if (i < 1 || i > s.size()) c.FailAs("ERangeError", QStringLiteral("String index out of bounds (%1)").arg(i), this);
    code = s[static_cast<qsizetype>(i - 1)].unicode();
    return true;
}

// Length of a text or an array and Ord of a text's character, the common cases in loops, without a value
// for the result.
bool TIntrinsic::EvalI(TRunContext& c, int64_t& i, TScriptValue& v) const
{
    if (Kind == TIntrinsicKind::Ord && Indexed && Indexed->FrameBase(c).IsStr()) {
        if (Indexed->CharCode(c, i, v)) return true;
        v = OrdOf(c, this, v);
        if (v.VarType() != varInteger) return false;
        i = v.RawInt();
        return true;
    }
    if (Kind == TIntrinsicKind::Length) {
        const TScriptValue* value;
        if (const QString* s; Indexed && Indexed->KnownSlotText(c, v, value, s)) {
            if (s) { i = s->size(); return true; }
        } else if (const QString* s = Args[0]->EvalText(c, v, value)) {
            i = s->size();
            return true;
        }
        const TScriptValue& x = *value;
        if (x.IsArray()) { i = x.ArrayLength(); return true; }
        if (x.IsEmptyOrNull()) { i = 0; return true; }
        try {
            i = x.ToString().size();
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
        return true;
    }
    return TExpr::EvalI(c, i, v);
}

TScriptValue TIntrinsic::Eval(TRunContext& c) const
{
    switch (Kind) {
    case TIntrinsicKind::Inc: return IncDec(c, *this, true);
    case TIntrinsicKind::Dec: return IncDec(c, *this, false);
    case TIntrinsicKind::SetLength: return SetLengthOf(c, *this);
    case TIntrinsicKind::Include: case TIntrinsicKind::Exclude: return IncludeExclude(c, *this);
    default: break;
    }
    TScriptValue t;
    const TScriptValue& v = Args[0]->EvalRef(c, t);
    try {
        switch (Kind) {
        case TIntrinsicKind::Length:
            if (v.IsArray()) return TScriptValue(v.ArrayLength());
            if (v.IsEmptyOrNull()) return TScriptValue(0);
            return TScriptValue(static_cast<int>(v.IsStr() ? v.RawString().size() : v.ToString().size()));
        case TIntrinsicKind::High:
            if (v.IsArray()) return TScriptValue(v.ArrayLength() - 1);
            if (v.IsStr()) return TScriptValue(static_cast<int>(v.RawString().size()));
            return TScriptValue(v.ToInt64() < 0 ? -1 : INT_MAX);
        case TIntrinsicKind::Low:
            return TScriptValue(v.IsStr() ? 1 : 0);
        case TIntrinsicKind::Ord: return OrdOf(c, this, v);
        case TIntrinsicKind::Chr: {
            const int64_t code = v.ToInt64();
            if (code < 0 || code > 0xFFFF) c.Fail(QStringLiteral("Character code out of range (%1)").arg(code), this);
            return TScriptValue(CharText(QChar(static_cast<char16_t>(code))));
        }
        case TIntrinsicKind::Succ: return Step(c, *this, v, 1);
        case TIntrinsicKind::Pred: return Step(c, *this, v, -1);
        case TIntrinsicKind::Assigned:
            if (v.IsArray()) return TScriptValue(v.ArrayLength() > 0);
            return TScriptValue(v.IsObject() ? v.ToObject() != nullptr : !v.IsEmptyOrNull());
        default: break;
        }
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
    return TScriptValue();
}

TScriptValue TTypeCast::Eval(TRunContext& c) const
{
    TScriptValue v = Arg->Eval(c);
    try {
        switch (Type) {
        case TSlotType::Char:
            if (v.IsOrdinal() && v.VarType() != varBoolean) {
                const int64_t code = v.ToInt64();
                return TScriptValue(CharText(QChar(static_cast<char16_t>(static_cast<uint16_t>(code)))));
            }
            break;
        case TSlotType::Integer: case TSlotType::Int64: case TSlotType::Byte: case TSlotType::Word:
        case TSlotType::ShortInt: case TSlotType::SmallInt: case TSlotType::Cardinal:
            if (v.IsStr() && v.RawString().size() == 1) v = TScriptValue(static_cast<int>(v.RawString()[0].unicode()));
            else if (v.VarType() == varBoolean) v = TScriptValue(v.RawInt() ? 1 : 0);
            break;
        case TSlotType::Boolean:
            if (v.IsOrdinal()) return TScriptValue(v.ToInt64() != 0);
            break;
        default: break;
        }
        return ConvertTo(Type, std::move(v));
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
}

// ---- Statements --------------------------------------------------------------------------------------

TFlow TExprStmt::Exec(TRunContext& c) const
{
    c.Current = this;
    if (Call) Call->Run(c);
    else E->Eval(c);
    return TFlow::Normal;
}

TFlow TAssignStmt::Exec(TRunContext& c) const
{
    c.Current = this;
    // A variable of the frame taking Integers as they come (result := ..., the common case) first; the
    // frame is looked up after the value, whose calls run frames of their own.
    if (Local >= 0) {
        int64_t i;
        TScriptValue v;
        if (Value->EvalI(c, i, v)) c.Locals[Local].AssignInt(static_cast<int>(i));
        else Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
    if (Global >= 0) {
        int64_t i;
        TScriptValue v;
        if (Value->EvalI(c, i, v)) c.Globals[Global].AssignInt(static_cast<int>(i));
        else Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
    if (Element) {
        int64_t i;
        TScriptValue v;
        if (Value->EvalI(c, i, v)) {
            if (Element->AssignElement(c, nullptr, &i, v)) return TFlow::Normal;   // v is free: the index's scratch
            v = TScriptValue(static_cast<int>(i));
        } else {
            TScriptValue scratch;
            if (Element->AssignElement(c, &v, nullptr, scratch)) return TFlow::Normal;
        }
        Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
    if (IntSlot) {
        int64_t i;
        TScriptValue v;
        if (Value->EvalI(c, i, v)) (Local >= 0 ? c.Locals[Local] : *Target->Ref(c)).AssignInt(static_cast<int>(i));
        else Target->Assign(c, std::move(v));
        return TFlow::Normal;
    }
    Target->Assign(c, Value->Eval(c));
    return TFlow::Normal;
}

TFlow TAppendStmt::Exec(TRunContext& c) const
{
    c.Current = this;
    TScriptValue* slot = Target->Ref(c);
    const auto& whole = static_cast<const TBinary&>(*Whole);
    if (slot->IsStr()) {
        TScriptValue t;
        const TScriptValue& add = whole.R->EvalRef(c, t);
        if (add.IsStr() && slot->IsStr()) {
            CheckStringLength(slot->RawString().size() + add.RawString().size());
            slot->RawStringRef().append(add.RawString());
            slot->Recount();
            return TFlow::Normal;
        }
    }
    Target->Assign(c, Whole->Eval(c));
    return TFlow::Normal;
}

TFlow TCompound::Exec(TRunContext& c) const
{
    for (const TStmtPtr& s : Body) {
        const TFlow f = s->Exec(c);
        if (f != TFlow::Normal) return f;
    }
    return TFlow::Normal;
}

TFlow TIf::Exec(TRunContext& c) const
{
    c.Current = this;
    if (Cond->EvalCond(c)) return Then ? Then->Exec(c) : TFlow::Normal;
    return Else ? Else->Exec(c) : TFlow::Normal;
}

namespace {

// One pass of a loop body; false ends the loop (break, or exit, which is handed on in flow).
bool LoopPass(TRunContext& c, const TStmt* body, const TNode* loop, TFlow& flow)
{
    const TFlow f = body ? body->Exec(c) : TFlow::Normal;
    if (f == TFlow::Break) return false;
    if (f == TFlow::Exit) { flow = f; return false; }
    c.Current = loop;
    return true;
}

}  // namespace

TFlow TWhile::Exec(TRunContext& c) const
{
    c.Current = this;
    TFlow flow = TFlow::Normal;
    while (Cond->EvalCond(c) && LoopPass(c, Body.get(), this, flow)) c.Poll();
    return flow;
}

TFlow TRepeat::Exec(TRunContext& c) const
{
    TFlow flow = TFlow::Normal;
    while (LoopPass(c, Body.get(), this, flow) && !Cond->EvalCond(c)) c.Poll();
    return flow;
}

namespace {

// The ordinal of a for bound: Integers, Booleans (0, 1) and characters (their code).
enum class TForKind : uint8_t { Int, Bool, Char };
int64_t ForOrdinal(const TScriptValue& v, TForKind& kind)
{
    if (v.VarType() == varBoolean) { kind = TForKind::Bool; return v.RawInt() ? 1 : 0; }
    if (v.IsStr() && v.RawString().size() == 1) { kind = TForKind::Char; return v.RawString()[0].unicode(); }
    kind = TForKind::Int;
    return v.ToInt64();
}

}  // namespace

TFlow TFor::Exec(TRunContext& c) const
{
    c.Current = this;
    int64_t from, to;
    TForKind kind, toKind;
    try {
        from = ForOrdinal(From->Eval(c), kind);
        to = ForOrdinal(To->Eval(c), toKind);
    } catch (const Exception& e) {
        c.Fail(e, this);
    }
    TScriptValue* slot = Var->Ref(c);
    TFlow flow = TFlow::Normal;
    // An Integer loop upwards within the Integer range (the common loop): the same passes without the
    // tests of the other kinds.
    if (kind == TForKind::Int && !Down && from >= INT_MIN && to <= INT_MAX && Body) {
        const TStmt& body = *Body;
        for (int64_t i = from; i <= to; ++i) {
            slot->AssignInt(static_cast<int>(i));
            const TFlow f = body.Exec(c);
            if (f != TFlow::Normal) [[unlikely]] {
                if (f == TFlow::Break) break;
                if (f == TFlow::Exit) return f;
            }
            c.Current = this;
            c.Poll();
        }
        return flow;
    }
    for (int64_t i = from; Down ? i >= to : i <= to; Down ? --i : ++i) {
        if (kind == TForKind::Bool) *slot = TScriptValue(i != 0);
        else if (kind == TForKind::Char) *slot = TScriptValue(CharText(QChar(static_cast<char16_t>(i))));
        else if (i >= INT_MIN && i <= INT_MAX) slot->AssignInt(static_cast<int>(i));
        else *slot = IntValue(i);
        if (!LoopPass(c, Body.get(), this, flow)) break;
        c.Poll();
    }
    return flow;
}

TFlow TForIn::Exec(TRunContext& c) const
{
    c.Current = this;
    TScriptValue all = Collection->Eval(c);
    TFlow flow = TFlow::Normal;
    // A string list: its lines as they were when the loop began.
    if (const auto* list = all.IsObject() ? dynamic_cast<const TStrings*>(all.ToObject()) : nullptr) {
        const QStringList lines = list->List();
        for (const QString& line : lines) {
            Var->Assign(c, TScriptValue(line));
            if (!LoopPass(c, Body.get(), this, flow)) break;
            c.Poll();
        }
        return flow;
    }
    if (all.IsStr()) {
        const QString text = all.RawString();
        for (const QChar ch : text) {
            Var->Assign(c, TScriptValue(CharText(ch)));
            if (!LoopPass(c, Body.get(), this, flow)) break;
            c.Poll();
        }
        return flow;
    }
    if (AsSet || all.IsEmpty()) {
        try {
            all = SetValue(all);
        } catch (const Exception& e) {
            c.Fail(e, this);
        }
    }
    if (!all.IsArray()) c.Fail(QStringLiteral("Cannot find an enumerator for the type \"%1\"").arg(all.TypeName()), this);
    // The array as it was when the loop began: a dynamic array's elements written in the body show, an
    // array made anew in the body (SetLength, assignment) does not.
    for (int k = 0; k < all.ArrayLength(); ++k) {
        Var->Assign(c, TScriptValue(all.ArrayItem(k)));
        if (!LoopPass(c, Body.get(), this, flow)) break;
        c.Poll();
    }
    return flow;
}

namespace {

// A label of another kind (a text against numbers) does not match.
bool InCaseRange(const TScriptValue& sel, const TScriptValue& lo, const TScriptValue& hi)
{
    if (BothInt(sel, lo) && BothInt(sel, hi)) return sel.RawInt() >= lo.RawInt() && sel.RawInt() <= hi.RawInt();
    try {
        return lo.SameAs(hi) ? sel == lo : (sel.Compare(lo) >= 0 && sel.Compare(hi) <= 0);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

}  // namespace

TFlow TCase::Exec(TRunContext& c) const
{
    c.Current = this;
    TScriptValue t;
    const TScriptValue& sel = Selector->EvalRef(c, t);
    for (const TCaseBranch& b : Branches) {
        for (const auto& [lo, hi] : b.Ranges) {
            if (InCaseRange(sel, lo, hi)) return b.Body ? b.Body->Exec(c) : TFlow::Normal;
        }
    }
    return Else ? Else->Exec(c) : TFlow::Normal;
}

namespace {

// The exception object for what an except block caught (raised is true when the script raised it);
// null when it must not be caught.
TScriptExceptionObject* Caught(TRunContext& c, std::exception_ptr ex, bool& raised)
{
    raised = false;
    if (TScriptMemory::Exhausted()) return nullptr;   // the budget is used up: the run ends
    try {
        std::rethrow_exception(ex);
    } catch (const TScriptRaise& r) {
        raised = true;
        return r.Object;
    } catch (const EScriptError& e) {
        if (e.Fatal) return nullptr;
        TScriptExceptionObject* obj = c.Scripter.NewException(e.Message(), e.ClassName);
        obj->FFields = e.Fields;
        return obj;
    } catch (const Exception& e) {
        TScriptExceptionObject* obj = c.Scripter.NewException(e.Message(), ScriptClassNameOf(e));
        obj->FFields = ScriptErrorFieldsOf(e);
        return obj;
    } catch (const std::bad_alloc&) {
        return nullptr;   // memory ran out: the run ends, the script cannot carry on
    } catch (const std::exception& e) {
        return c.Scripter.NewException(QString::fromUtf8(e.what()), QStringLiteral("Exception"));
    }
}

// Where the exception was raised: the raise's own position, the error's, or the node that ran last.
std::pair<int, int> RaisedAt(const TRunContext& c, std::exception_ptr ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const TScriptRaise& r) {
        return {r.Line, r.Col};
    } catch (const EScriptError& e) {
        if (e.Line != 0) return {e.Line, e.Col};
    } catch (...) {
    }
    return c.Current ? std::pair{c.Current->Line, c.Current->Col} : std::pair{0, 0};
}

}  // namespace

TFlow TTryExcept::Exec(TRunContext& c) const
{
    std::exception_ptr ex;
    try {
        return Body->Exec(c);
    } catch (...) {
        ex = std::current_exception();
    }
    const auto [line, col] = RaisedAt(c, ex);
    bool raised;
    TScriptExceptionObject* obj = Caught(c, ex, raised);
    if (!obj) std::rethrow_exception(ex);
    const TExceptHandler* handler = nullptr;
    for (const TExceptHandler& h : Handlers) {
        if (ObjectIs(c, obj, *h.Class)) { handler = &h; break; }
    }
    if (!handler && !Else) {
        if (!raised) c.Scripter.FreeOwned(obj);
        std::rethrow_exception(ex);
    }
    c.Handling.push_back({obj, line, col});
    TFlow flow = TFlow::Normal;
    try {
        if (handler && handler->Var) handler->Var->Assign(c, TScriptValue(static_cast<TPersistent*>(obj)));
        const TStmt* body = handler ? handler->Body.get() : Else.get();
        if (body) flow = body->Exec(c);
    } catch (const TScriptRaise& r) {
        c.Handling.pop_back();
        if (r.Object != obj) c.Scripter.FreeOwned(obj);
        throw;
    } catch (...) {
        c.Handling.pop_back();
        c.Scripter.FreeOwned(obj);
        throw;
    }
    c.Handling.pop_back();
    c.Scripter.FreeOwned(obj);
    return flow;
}

TFlow TTryFinally::Exec(TRunContext& c) const
{
    TFlow flow;
    try {
        flow = Body->Exec(c);
    } catch (...) {
        const TFlow f = Finally->Exec(c);
        (void)f;
        throw;
    }
    const TFlow f = Finally->Exec(c);
    return f != TFlow::Normal ? f : flow;
}

TFlow TRaise::Exec(TRunContext& c) const
{
    c.Current = this;
    if (!E) {
        if (c.Handling.empty()) c.Fail(QStringLiteral("Re-raising an exception is only possible in an except block"), this);
        const TRunContext::THandled& h = c.Handling.back();
        throw TScriptRaise{h.Object, h.Line ? h.Line : Line, h.Line ? h.Col : Col};
    }
    const TScriptValue v = E->Eval(c);
    auto* obj = v.IsObject() ? dynamic_cast<TScriptExceptionObject*>(Alive(c, v, this)) : nullptr;
    if (!obj || !c.Scripter.OwnsObject(obj)) c.Fail(QStringLiteral("Exception object expected after 'raise'"), this);
    throw TScriptRaise{obj, Line, Col};
}

TFlow TWith::Exec(TRunContext& c) const
{
    c.Current = this;
    if (RefIndex >= 0) {
        // A record: its own storage, or a copy in the hidden slot that goes back as the body ends.
        if (TScriptValue* own = Obj->Ref(c)) {
            c.Refs[RefIndex] = own;
            return Body ? Body->Exec(c) : TFlow::Normal;
        }
        TScriptValue* copy = Slot->Ref(c);
        *copy = Obj->Eval(c);
        OwnArray(*copy);
        c.Refs[RefIndex] = copy;
        const TFlow flow = Body ? Body->Exec(c) : TFlow::Normal;
        if (Obj->IsLValue()) Obj->Assign(c, std::move(*copy));
        return flow;
    }
    TScriptValue v = Obj->Eval(c);
    if (!v.IsObject() || !v.ToObject()) c.Fail(QStringLiteral("'with' needs an object"), this);
    Slot->Assign(c, std::move(v));
    return Body ? Body->Exec(c) : TFlow::Normal;
}

TFlow TFlowStmt::Exec(TRunContext& c) const
{
    if (ExitValue) ResultSlot->Assign(c, ExitValue->Eval(c));
    return F;
}

// ---- Program --------------------------------------------------------------------------------------------

namespace {

TScriptValue InitialArray(const TArrayType& shape)
{
    if (!shape.Static) return TScriptValue::Array({});
    std::vector<TScriptValue> items(static_cast<size_t>(shape.Length));
    if (!shape.Fields.empty()) {
        for (size_t i = 0; i < items.size(); ++i) {
            const TArrayType::TField& f = shape.Fields[i];
            items[i] = f.Shape ? InitialArray(*f.Shape) : DefaultValue(f.Type);
        }
        return TScriptValue::Array(std::move(items));
    }
    for (TScriptValue& e : items) e = shape.Elem ? InitialArray(*shape.Elem) : DefaultValue(shape.ElemType);
    return TScriptValue::Array(std::move(items));
}

}  // namespace

TScriptValue InitialValue(const TSlotInit& init)
{
    if (init.HasValue) {
        TScriptValue v = init.Value;
        if (init.Shape) OwnArray(v);
        return v;
    }
    return init.Shape ? InitialArray(*init.Shape) : DefaultValue(init.Type);
}

void OwnArray(TScriptValue& v)
{
    // Every level, without recursion: script arrays may nest as deep as a loop made them. Levels that
    // share their elements may stand for far more elements than memory holds ([a, a] again and again):
    // the elements copied are counted against the array cap.
    std::vector<TScriptValue*> pending{&v};
    int64_t elements = 0;
    while (!pending.empty()) {
        TScriptValue* a = pending.back();
        pending.pop_back();
        if (!a->IsArray()) continue;
        a->UnshareArray();
        elements += a->ArrayLength();
        if (elements > MaxScriptArray) throw Exception(QStringLiteral("Out of memory: array too large"));
        for (int i = 0, n = a->ArrayLength(); i < n; ++i) {
            TScriptValue& e = a->SharedArrayItemRef(i);
            if (e.IsArray()) pending.push_back(&e);
        }
    }
}

void TProgram::InitGlobals()
{
    for (TScriptValue& g : Globals) g = TScriptValue();
    for (const TSlotInit& init : GlobalInits) Globals[static_cast<size_t>(init.Slot)] = InitialValue(init);
}

// The main block with the references of its `with` records, for this run (kept out of Run, whose other
// runs need no cleanup of their own).
__attribute__((noinline)) void TProgram::RunWithRefs(TRunContext& c)
{
    std::vector<TScriptValue*> refs(static_cast<size_t>(MainRefCount));
    struct TBack {
        TRunContext& C;
        TScriptValue** Refs;
        ~TBack() { C.Refs = Refs; }
    } back{c, std::exchange(c.Refs, refs.data())};
    if (Main) Main->Exec(c);
}

Variant TProgram::Run(TRunContext& c, const Variant& input)
{
    // An Integer input (a one-line script's usual one) goes in without a value made on the way.
    TScriptValue& in = Globals[static_cast<size_t>(InputSlot)];
    if (input.VarType() == varInteger) in.AssignInt(input.RawInt());
    else in = TScriptValue::FromVariant(input);
    Globals[static_cast<size_t>(ResultSlot)].Clear();
    if (MainRefCount > 0) [[unlikely]] RunWithRefs(c);
    else if (Main) Main->Exec(c);
    const TScriptValue& result = Globals[static_cast<size_t>(ResultSlot)];
    if (result.VarType() == varInteger) return Variant(static_cast<int>(result.RawInt()));
    return result.ToVariant();
}

}  // namespace brs::script
