#include "BasicRuntime.h"

#include "PascalScripter.h"
#include "ScriptError.h"
#include "ScriptRegistry.h"

#include <cmath>

BRS_PUBLISHED(brs::script::basic::TBasicObject)

namespace brs::script::basic {

namespace {

// The Basic error numbers of the run time's error classes; any other error is 5.
struct TErrorNumber {
    int Number;
    const char* ClassName;   // may be null: a number only raised by scripts
    const char* Text;        // the description Err.Raise gives it when the script gives none
};
constexpr TErrorNumber ErrorNumbers[] = {
    {5, nullptr, "Invalid procedure call or argument"}, {6, "EOverflow", "Overflow"}, {6, "EIntOverflow", "Overflow"},
    {6, "EInvalidOp", "Overflow"}, {7, "EOutOfMemory", "Out of memory"}, {9, "ERangeError", "Subscript out of range"},
    {9, "EListError", "Subscript out of range"},
    {ResumeWithoutError, nullptr, "Resume without error"}, {11, "EDivByZero", "Division by zero"},
    {11, "EZeroDivide", "Division by zero"}, {13, "EConvertError", "Type mismatch"},
    {13, "EVariantTypeCastError", "Type mismatch"}, {53, "EFOpenError", "File not found"},
};
constexpr int GeneralError = 5;

int NumberOfClass(const QString& className)
{
    for (const TErrorNumber& e : ErrorNumbers)
        if (e.ClassName && className == QLatin1String(e.ClassName)) return e.Number;
    return GeneralError;
}

QString TextOfNumber(int number)
{
    for (const TErrorNumber& e : ErrorNumbers)
        if (e.Number == number) return QString::fromLatin1(e.Text);
    return QStringLiteral("Unknown runtime error");
}

Variant ErrInfo(const Variant& error)
{
    const auto* e = dynamic_cast<const TScriptExceptionObject*>(error.IsObject() ? error.ToObject() : nullptr);
    if (!e) return Variant::Array({0, QString(), QString()});
    const Variant number = e->FFields.value(QStringLiteral("Number"), NumberOfClass(e->FClassName));
    return Variant::Array({number, e->FMessage, e->FFields.value(QStringLiteral("Source"), QString())});
}

// Err.Raise: an error the script's handlers see with its number; the description of a known number
// unless given.
[[noreturn]] void Raise(TatCall& c)
{
    const double number = c.Arg(0).ToDouble();
    if (!(number >= 1 && number <= 65535) || number != std::trunc(number))
        throw EScriptError(QStringLiteral("Invalid procedure call or argument"), 0, 0);
    const int n = static_cast<int>(number);
    const QString source = c.ArgCount() > 1 ? c.Arg(1).ToString() : QString();
    const QString text = c.ArgCount() > 2 ? c.Arg(2).ToString() : TextOfNumber(n);
    EScriptError e(text, 0, 0);
    e.Fields = {{QStringLiteral("Number"), n}, {QStringLiteral("Source"), source}};
    throw e;
}

TBasicObject& Self(TatCall& c)
{
    auto* obj = dynamic_cast<TBasicObject*>(c.Object());
    if (!obj || !obj->Class) throw EScriptError(QStringLiteral("Object required"), 0, 0);
    return *obj;
}

[[noreturn]] void Unsupported(const TBasicObject& obj, const QString& name)
{
    throw EScriptError(QStringLiteral("Object doesn't support this property or method: '%1.%2'").arg(obj.Class->Name, name), 0, 0);
}

// Runs a routine of the object's class with the object first; the result is the routine's, and its
// ByRef parameters go back to the caller's variables.
Variant CallMember(TatCall& c, TBasicObject& obj, const TBasicMember& member, int from, int count)
{
    std::vector<Variant> args;
    args.reserve(static_cast<size_t>(count) + 1);
    args.emplace_back(static_cast<TPersistent*>(&obj));
    for (int i = from; i < from + count; ++i) args.push_back(c.Arg(i));
    Variant result = c.Scripter().ExecuteSubroutine(member.Routine, args);
    for (int i = 0; i < count && i < 64; ++i)
        if (member.ByRef & (uint64_t(1) << i)) c.ArgRef(from + i) = args[static_cast<size_t>(i) + 1];
    return result;
}

// Whether the member is reached from where: a Private one only from its class's own routines (own).
enum class TReach { Outside, Own };

void CheckReach(const TBasicObject& obj, bool isPrivate, TReach reach, const QString& name)
{
    if (isPrivate && reach == TReach::Outside)
        throw EScriptError(QStringLiteral("Private member reached from outside its class: '%1.%2'").arg(obj.Class->Name, name), 0, 0);
}

// obj.Name and obj.Name(args): a method, a Property Get or a variable of the object's class.
void ReadMember(TatCall& c, const QString& key, const QString& name, TReach reach)
{
    TBasicObject& obj = Self(c);
    const TBasicClass& cls = *obj.Class;
    if (const auto m = cls.Methods.constFind(key); m != cls.Methods.cend()) {
        CheckReach(obj, m->Private, reach, name);
        c.Result = CallMember(c, obj, *m, 0, c.ArgCount());
    } else if (const auto g = cls.Getters.constFind(key); g != cls.Getters.cend() && c.ArgCount() == 0) {
        CheckReach(obj, g->Private, reach, name);
        c.Result = CallMember(c, obj, *g, 0, 0);
    } else if (cls.Fields.contains(key) && c.ArgCount() == 0) {
        CheckReach(obj, cls.PrivateFields.contains(key), reach, name);
        c.Result = obj.Fields.value(key);
    } else {
        Unsupported(obj, name);
    }
}

// obj.Name = value: a Property Let or Set, or a variable of the object's class.
void WriteMember(TatCall& c, const QString& key, const QString& name, TReach reach)
{
    TBasicObject& obj = Self(c);
    const TBasicClass& cls = *obj.Class;
    if (const auto s = cls.Setters.constFind(key); s != cls.Setters.cend()) {
        CheckReach(obj, s->Private, reach, name);
        CallMember(c, obj, *s, c.ArgCount() - 1, 1);
    } else if (cls.Fields.contains(key)) {
        CheckReach(obj, cls.PrivateFields.contains(key), reach, name);
        obj.Fields.insert(key, c.Value());
    } else {
        Unsupported(obj, name);
    }
}

constexpr int MaxMethodArgs = 32;

}  // namespace

QString NewRoutineOf(const QString& className) { return QStringLiteral("$New$") + className; }

QString OwnMemberName(const QString& member) { return QStringLiteral("$Me$") + member; }

void DefineBasicClass(TatPascalScripter& scripter, std::shared_ptr<const TBasicClass> cls)
{
    TatScriptClass& objects = scripter.DefineClass(QStringLiteral("$BasicObject"), nullptr, &TBasicObject::StaticClass());
    // Each member under its plain name and under the name the class's own routines use.
    const auto property = [&](const QString& name) {
        const QString key = name.toLower();
        for (const TReach reach : {TReach::Outside, TReach::Own})
            objects.DefineProp(reach == TReach::Own ? OwnMemberName(name) : name, 0,
                               [key, name, reach](TatCall& c) { ReadMember(c, key, name, reach); },
                               [key, name, reach](TatCall& c) { WriteMember(c, key, name, reach); });
    };
    for (const QString& name : cls->Fields) property(name);
    for (const TBasicMember& g : cls->Getters) property(g.Name);
    for (const TBasicMember& s : cls->Setters) property(s.Name);
    for (auto m = cls->Methods.cbegin(); m != cls->Methods.cend(); ++m) {
        const QString key = m.key(), name = m->Name;
        for (const TReach reach : {TReach::Outside, TReach::Own}) {
            TatRoutine& r = objects.DefineMethod(reach == TReach::Own ? OwnMemberName(name) : name, MaxMethodArgs, true,
                                                 [key, name, reach](TatCall& c) { ReadMember(c, key, name, reach); });
            r.OptionalCount = MaxMethodArgs;
            r.ByRefMask = m->ByRef;
        }
    }
    scripter.DefineMethod(NewRoutineOf(cls->Name), 0, true, [cls](TatCall& c) {
        auto* obj = new TBasicObject;
        obj->Class = cls;
        c.Scripter().NoteCreated(obj);
        c.Result = Variant(static_cast<TPersistent*>(obj));
        if (!cls->Initialize.isEmpty()) CallMember(c, *obj, {{}, cls->Initialize}, 0, 0);
    });
}

void DefineBasicHelpers(TatLibrary& system)
{
    if (system.FindRoutine(ConcatHelper)) return;
    system.DefineMethod(ConcatHelper, 1, true, [](TatCall& c) {
        const Variant& v = c.Arg(0);
        c.Result = v.IsStr() ? v : Variant(v.IsNull() ? QString() : v.ToString());
    });
    system.DefineMethod(PowerHelper, 2, true, [](TatCall& c) {
        const double r = std::pow(c.Arg(0).ToDouble(), c.Arg(1).ToDouble());
        if (!std::isfinite(r))
            throw EScriptClassedError(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        c.Result = r;
    });
    system.DefineMethod(DateHelper, 1, true, [](TatCall& c) { c.Result = Variant::FromDate(c.Arg(0).ToDouble()); });
    system.DefineMethod(ErrInfoHelper, 1, true, [](TatCall& c) { c.Result = ErrInfo(c.Arg(0)); });
    system.DefineMethod(ErrFieldHelper, 2, true, [](TatCall& c) {
        const Variant& state = c.Arg(0);
        c.Result = (state.IsArray() ? state : ErrInfo(Variant())).ArrayItem(c.Arg(1).ToInt());
    });
    system.DefineMethod(ErrRaiseHelper, 3, false, Raise).OptionalCount = 2;
}

}  // namespace brs::script::basic
