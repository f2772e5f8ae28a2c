/*
 * Supports the code that exposes native classes to scripts. The binding functions turn script
 * variants into ordinals, set masks and object pointers, and report a mismatch through ArgError as
 * an EConvertError the script can see. The Bind functions add constructors and lifecycle methods
 * to a script class; they rest on the scripter's record of which objects the script created, since
 * that record decides who frees an object. Two process-wide values are kept here: the widget
 * resolver, guarded by ResolverLock, and the list of construction hooks that script constructors
 * run on each new object.
 */
#include "ScriptBinding.h"

#include <QLocale>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brs::script {

namespace {

std::mutex ResolverLock;
TWidgetResolver& Resolver()
{
    static TWidgetResolver resolver;
    return resolver;
}

}  // namespace

TWidgetResolver SetWidgetResolver(TWidgetResolver resolver)
{
    std::lock_guard lock(ResolverLock);
    // The previous resolver is returned, so a caller can put it back later.
    return std::exchange(Resolver(), std::move(resolver));
}

QWidget* WidgetOf(TPersistent* object)
{
    // The resolver is copied under the lock and called after its release, so it may itself call
    // WidgetOf or SetWidgetResolver without deadlocking. A replaced resolver can therefore still
    // be running on another thread when SetWidgetResolver returns.
    TWidgetResolver resolver;
    {
        std::lock_guard lock(ResolverLock);
        resolver = Resolver();
    }
    return object && resolver ? resolver(object) : nullptr;
}

namespace binding {

// Always throws, and callers count on that: ToObjectArg dereferences its pointer right after the
// check. The index appears in the message as passed, so BindConstructor's owner is argument 0.
// Expected and got are filled in by one arg call, so a "%1" inside the script's own text is not
// taken for a placeholder.
void ArgError(int index, const QString& expected, const QString& got)
{
    throw EScriptClassedError(QStringLiteral("EConvertError"),
                              QStringLiteral("Argument %1: %2 expected, not %3").arg(index).arg(expected, got));
}

QString DescribeArg(const Variant& v)
{
    if (v.IsObject()) {
        TPersistent* obj = v.ToObject();
        if (!obj) return QStringLiteral("nil");
        // For a wrapped Qt object the message names the class of the object inside, not the
        // wrapper's.
        if (auto* ref = dynamic_cast<TQtObjectRef*>(obj); ref && ref->Object())
            return QStringLiteral("an object of class %1").arg(QLatin1String(ref->Object()->metaObject()->className()));
        return QStringLiteral("an object of class %1").arg(obj->ClassName());
    }
    if (v.IsArray()) return QStringLiteral("an array");
    return QStringLiteral("'%1'").arg(v.ToString());
}

namespace {

int64_t Rounded(double d, const Variant& v, int index)
{
    // The bound is 2^63, which a double holds exactly while the largest int64_t is not
    // representable. Infinity and NaN are refused here as well, before a conversion that could not
    // hold them.
    if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0) ArgError(index, QStringLiteral("a whole number"), DescribeArg(v));
    return RoundHalfEven(d);
}

}  // namespace

int64_t ToOrdinal(const Variant& v, int index)
{
    switch (v.VarType()) {
    case varEmpty: case varNull: return 0;
    case varBoolean: return v.ToBool() ? 1 : 0;
    case varSingle: case varDouble: case varCurrency: case varDate: return Rounded(v.ToDouble(), v, index);
    default: break;
    }
    if (v.IsObject()) ArgError(index, QStringLiteral("a number"), DescribeArg(v));
    // An array stands for a set: [0, 2] gives 5.
    if (v.IsArray()) return static_cast<int64_t>(ToSetBits(v, index));
    if (v.IsStr()) {
        bool ok = false;
        const QString text = v.ToString().trimmed();
        // The C locale makes the decimal point a dot whatever the user's settings; "1e3" is
        // accepted and gives 1000.
        const double d = QLocale::c().toDouble(text, &ok);
        if (!ok) ArgError(index, QStringLiteral("a number"), DescribeArg(v));
        return Rounded(d, v, index);
    }
    return v.ToInt64();
}

// Anything but an array is taken as a finished mask. For an array each item sets the bit of its
// ordinal, so [1, 3] gives 2 + 8 = 10 and duplicates change nothing. The mutual recursion with
// ToOrdinal ends because each round goes one array level deeper.
uint64_t ToSetBits(const Variant& v, int index)
{
    if (!v.IsArray()) return static_cast<uint64_t>(ToOrdinal(v, index));
    uint64_t bits = 0;
    for (int i = 0; i < v.ArrayLength(); ++i) {
        const int64_t ord = ToOrdinal(v.ArrayItem(i), index);
        // Ordinals outside 0 to 63 are dropped without an error; shifting a 64-bit value that far
        // would be undefined.
        if (ord >= 0 && ord < 64) bits |= uint64_t(1) << ord;
    }
    return bits;
}

TPersistent* ToObjectArg(const Variant& v, int index, const TClassInfo& cls, bool nilAllowed)
{
    const QString expected = QStringLiteral("an object of class %1").arg(cls.ClassName());
    // An empty variant counts as nil only where nil is allowed.
    if (!v.IsObject() && !(nilAllowed && v.IsEmpty())) ArgError(index, expected, DescribeArg(v));
    TPersistent* obj = v.IsObject() ? v.ToObject() : nullptr;
    if (!obj) {
        if (nilAllowed) return nullptr;
        ArgError(index, expected, QStringLiteral("nil"));
    }
    if (!obj->InheritsFrom(cls)) ArgError(index, expected, DescribeArg(v));
    return obj;
}

TPersistent* ToObjectArg(TPersistent* obj, int index, const TClassInfo& cls, bool nilAllowed)
{
    if (!obj) {
        if (nilAllowed) return nullptr;
        ArgError(index, QStringLiteral("an object of class %1").arg(cls.ClassName()), QStringLiteral("nil"));
    }
    // The other overload repeats the failed class test and throws, which keeps the wording of the
    // message in one place.
    if (!obj->InheritsFrom(cls)) return ToObjectArg(Variant(obj), index, cls, nilAllowed);   // its error
    return obj;
}

// For setters that would store the object: a script's objects are freed with its run, which would
// leave the program holding a dangling pointer. Null passes.
void RefuseScriptObject(TatCall& call, const TPersistent* value)
{
    if (value && call.Scripter().CreatedByScript(const_cast<TPersistent*>(value)))
        throw Exception(QStringLiteral("An object the script made cannot be kept by a %1: the script frees it")
                            .arg(call.Object() ? call.Object()->ClassName() : QStringLiteral("program object")));
}

void CheckByRef(const QString& name, uint64_t declared, uint64_t actual)
{
    // A declared mask of 0 means nothing was declared and is accepted. The error is a logic_error
    // because a mismatch is a mistake in the binding code, not in a script.
    if (declared && declared != actual)
        throw std::logic_error(QStringLiteral("The by-reference arguments declared for '%1' differ from its parameters")
                                   .arg(name).toStdString());
}

// Bit i stands for parameter i, so {0, 2} gives 1 + 4 = 5.
uint64_t MaskOfIndexes(std::initializer_list<int> indexes)
{
    uint64_t mask = 0;
    for (int i : indexes)
        if (i >= 0 && i < 64) mask |= uint64_t(1) << i;
    return mask;
}

}  // namespace binding

namespace {

struct TConstructionHook {
    const TClassInfo* Class;
    std::function<void(TPersistent*)> Hook;
};

std::vector<TConstructionHook>& ConstructionHooks()
{
    static std::vector<TConstructionHook> hooks;
    return hooks;
}

// The hooks of the object's classes, in the order they were added; the object is freed when one raises.
TPersistent* Hooked(TPersistent* made)
{
    if (!made) return made;
    try {
        // A hook on a base class also runs for its descendants. Hooks must not add further hooks,
        // as growing the vector would invalidate this loop.
        for (const TConstructionHook& h : ConstructionHooks())
            if (made->InheritsFrom(*h.Class)) h.Hook(made);
    } catch (...) {
        // The script has not received the object yet, so nothing else would free it.
        delete made;
        throw;
    }
    return made;
}

}  // namespace

void AddScriptConstructionHook(const TClassInfo& cls, std::function<void(TPersistent* made)> hook)
{
    // Only the address of cls is stored, so the class info must outlive the list; entries are
    // never removed.
    ConstructionHooks().push_back({&cls, std::move(hook)});
}

TatRoutine& BindConstructor(TatScriptClass& cls, bool withOwner)
{
    TatRoutine& r = cls.DefineMethod(QStringLiteral("Create"), withOwner ? 1 : 0, true, [withOwner](TatCall& call) {
        // The class to create comes from the call, not from the cls the method was bound on.
        const TatScriptClass* named = call.Class();
        const TClassInfo* info = named ? named->Info() : nullptr;
        if (!info || !info->CanCreate())
            throw Exception(QStringLiteral("Class %1 cannot be created by scripts").arg(named ? named->Name() : QString()));
        void* owner = withOwner ? binding::ToObjectArg(call.Arg(0), 0, TPersistent::StaticClass(), true) : nullptr;
        // The hooks finish before the script gets the object as its result.
        call.Result = Variant(Constructed(Hooked(info->CreateInstance(owner))));
    }, true);
    r.ResultKind = QStringLiteral("object ") + cls.Name();
    return r;
}

TatRoutine& BindOwnedConstructor(TatScriptClass& cls)
{
    TatRoutine& plain = BindConstructor(cls, true);
    // A copy, because Proc is replaced below and the wrapper must reach the original, not itself.
    TatNativeProc make = plain.Proc;
    plain.Direct = nullptr;   // the wrapper below is the only way in
    plain.Proc = [make](TatCall& call) {
        const bool owned = call.Arg(0).IsObject() && call.Arg(0).ToObject();
        make(call);
        // With a nil owner the object stays the script's.
        if (!owned || !call.Result.IsObject()) return;
        // The engine notes what a constructor returns as the script's after this call; the note is taken back
        // when the run ends (before the run frees what its script made), so the owner keeps the object.
        TatPascalScripter* s = &call.Scripter();
        // A handle instead of a pointer, because the object may be gone before the run ends; it is
        // resolved again then and skipped if null.
        const TObjectHandle h = HandleOf(call.Result.ToObject());
        s->AtRunEnd([s, h] {
            if (TPersistent* o = ResolveHandle(h)) s->ForgetCreated(o);
        });
    };
    return plain;
}

void BindLifecycle(TatScriptClass& cls, std::initializer_list<QString> only)
{
    // An empty list selects all four methods; names are compared without regard to case.
    const auto wanted = [only](const char* name) {
        if (only.size() == 0) return true;
        for (const QString& n : only)
            if (n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // Captured by value in the methods below, which outlive this call. It lets through only
    // objects the script created.
    const auto owned = [](TatCall& call, const char* what) -> TPersistent& {
        TPersistent* obj = call.Object();
        if (!obj || !call.Scripter().CreatedByScript(obj))
            throw Exception(QStringLiteral("%1 refused: the object is owned by the program").arg(QLatin1String(what)));
        return *obj;
    };
    const auto none = [](TatRoutine& r) { r.ResultKind = QStringLiteral("none"); };
    if (wanted("Destroy")) none(cls.DefineMethod(QStringLiteral("Destroy"), 0, false, [owned](TatCall& call) {
        TPersistent& obj = owned(call, "Destroy");
        // Forgotten before the delete, so the end of the run does not free the object a second
        // time.
        call.Scripter().ForgetCreated(&obj);
        delete &obj;
    }));
    if (wanted("Free")) cls.DefineMethod(QStringLiteral("Free"), 0, false, [owned](TatCall& call) {
        TPersistent& obj = owned(call, "Free");
        // Unlike Destroy, Free calls BeforeDestruction itself. If that throws, the object is still
        // noted as the script's and is not lost.
        obj.BeforeDestruction();
        call.Scripter().ForgetCreated(&obj);
        delete &obj;
    });
    if (wanted("BeforeDestruction")) none(cls.DefineMethod(QStringLiteral("BeforeDestruction"), 0, false,
                     [owned](TatCall& call) { owned(call, "BeforeDestruction").BeforeDestruction(); }));
    if (wanted("AfterConstruction")) none(cls.DefineMethod(QStringLiteral("AfterConstruction"), 0, false,
                     [owned](TatCall& call) { owned(call, "AfterConstruction").AfterConstruction(); }));
}

}  // namespace brs::script
