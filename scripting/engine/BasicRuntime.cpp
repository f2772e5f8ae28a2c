#include "BasicRuntime.h"

#include "PascalScripter.h"
#include "ScriptError.h"
#include "ScriptRegistry.h"

#include <cmath>
#include <optional>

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
    if (member.Routine.isEmpty()) throw EScriptClassedError(QStringLiteral("EAbstractError"), QStringLiteral("Abstract Error"));
    std::vector<Variant> args;
    args.reserve(static_cast<size_t>(count) + 1);
    // Self is the program's object of a class derived from the program's, once made.
    TPersistent* host = obj.HostObject();
    args.emplace_back(host ? host : static_cast<TPersistent*>(&obj));
    for (int i = from; i < from + count; ++i) args.push_back(c.Arg(i));
    Variant result = c.Scripter().ExecuteSubroutine(member.Routine, args);
    for (int i = 0; i < count && i < 64; ++i)
        if (member.ByRef & (uint64_t(1) << i)) c.ArgRef(from + i) = args[static_cast<size_t>(i) + 1];
    return result;
}

TBasicMember RoutineOnly(const QString& routine)
{
    TBasicMember m;
    m.Routine = routine;
    return m;
}

// Whether the member is reached from where: a Private one only from its class's own routines (own).
enum class TReach { Outside, Own };

void CheckReach(const TBasicObject& obj, bool isPrivate, TReach reach, const QString& name)
{
    if (isPrivate && reach == TReach::Outside)
        throw EScriptError(QStringLiteral("Private member reached from outside its class: '%1.%2'").arg(obj.Class->Name, name), 0, 0);
}

// Frees an object of a class of the program the way the script's Free does: through the Free its class
// registered, else as an object the script made.
void FreeHostObject(TatPascalScripter& scripter, TPersistent* host)
{
    const TatScriptClass* cls = scripter.ClassOf(host);
    if (const TatRoutine* free = cls ? cls->FindMethod(QStringLiteral("Free")) : nullptr; free && !free->IsClassMethod) {
        TatCall call(scripter, host, cls, nullptr, 0);
        free->Proc(call);
    } else {
        Free(host);
    }
    scripter.ForgetCreated(host);   // by the address alone
}

// Runs the object's destructor (Pascal) when it has one that has not run, then frees the object (and the
// program's object it is the script's part of).
void FreeBasicObject(TatCall& c, TBasicObject& obj, int from, int count)
{
    if (obj.Constructing) throw EScriptError(QStringLiteral("An object cannot be freed while its constructor runs"), 0, 0);
    if (!obj.Terminated && !obj.Class->Terminate.isEmpty()) {
        obj.Terminated = true;
        CallMember(c, obj, RoutineOnly(obj.Class->Terminate), from, count);
    }
    TatPascalScripter& scripter = c.Scripter();
    if (TPersistent* host = obj.HostObject()) {
        // When the program's class refuses the free (or keeps the object), the object stays whole with its part.
        const TObjectHandle handle = obj.Host;
        FreeHostObject(scripter, host);
        if (ResolveHandle(handle) == host) return;
        scripter.DetachScriptPart(host);   // by the address alone: the object is gone
        delete &obj;
        return;
    }
    scripter.ForgetCreated(&obj);
    delete &obj;
}

bool IsDestructor(const TBasicClass& cls, const QString& key)
{
    return !cls.DestructorName.isEmpty() && cls.DestructorName.compare(key, Qt::CaseInsensitive) == 0;
}

// A variable of the object by its name (key in lower case); nothing when its class has none of that name.
Variant FieldOf(const TBasicObject& obj, const QString& key)
{
    const int slot = obj.Class->FieldSlot(key);
    return slot >= 0 ? obj.Field(slot) : Variant();
}

// obj.Name and obj.Name(args): a method, a Property Get or a variable of the object's class.
void ReadMember(TatCall& c, const QString& key, const QString& name, TReach reach)
{
    TBasicObject& obj = Self(c);
    const TBasicClass& cls = *obj.Class;
    if (const auto m = cls.Methods.constFind(key); m != cls.Methods.cend()) {
        CheckReach(obj, m->Private, reach, name);
        if (IsDestructor(cls, key)) return FreeBasicObject(c, obj, 0, c.ArgCount());
        c.Result = CallMember(c, obj, *m, 0, c.ArgCount());
    } else if (const auto g = cls.Getters.constFind(key); g != cls.Getters.cend() && (c.ArgCount() == 0 || g->Indexes != 0)) {
        CheckReach(obj, g->Private, reach, name);
        if (!g->Field.isEmpty()) c.Result = FieldOf(obj, g->Field);
        else c.Result = CallMember(c, obj, *g, 0, c.ArgCount());
    } else if (const int slot = cls.FieldSlot(key); slot >= 0 && c.ArgCount() == 0) {
        CheckReach(obj, cls.PrivateFields.contains(key), reach, name);
        c.Result = obj.Field(slot);
    } else if (cls.Setters.contains(key)) {
        throw EScriptError(QStringLiteral("Property '%1.%2' cannot be read").arg(cls.Name, name), 0, 0);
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
        if (!s->Field.isEmpty()) {
            if (const int slot = cls.FieldSlot(s->Field); slot >= 0) obj.SetField(slot, c.Value());
        } else if (s->Indexes > 0) CallMember(c, obj, *s, 0, c.ArgCount());
        else CallMember(c, obj, *s, c.ArgCount() - 1, 1);
    } else if (const int slot = cls.FieldSlot(key); slot >= 0) {
        CheckReach(obj, cls.PrivateFields.contains(key), reach, name);
        obj.SetField(slot, c.Value());
    } else if (cls.Getters.contains(key)) {
        throw EScriptError(QStringLiteral("Property '%1.%2' cannot be assigned to").arg(cls.Name, name), 0, 0);
    } else {
        Unsupported(obj, name);
    }
}

constexpr int MaxMethodArgs = 32;

}  // namespace

QString NewRoutineOf(const QString& className) { return QStringLiteral("$New$") + className; }

QString ConstructorRoutineOf(const QString& className, const QString& constructorKey)
{
    return QStringLiteral("$New$%1$%2").arg(className, constructorKey);
}

QString OwnMemberName(const QString& member) { return QStringLiteral("$Me$") + member; }

bool TBasicClass::HasMember(const QString& key) const
{
    return Fields.contains(key) || Methods.contains(key) || Getters.contains(key) || Setters.contains(key)
        || key == QLatin1String("free") || key == QLatin1String("classname") || key == QLatin1String("inheritsfrom")
        || key.startsWith(QLatin1Char('$'));
}

namespace {
// What a variable's value holds beside the variable itself: a text's characters, an array's elements
// (nested arrays walked without recursion, however deep).
int64_t HeldBytes(const Variant& value)
{
    // Numbers and texts without a walk (a variable's write counts its value every time).
    if (value.IsStr()) return static_cast<int64_t>(value.RawString().capacity()) * 2 + 48;
    if (!value.IsArray()) return 0;
    int64_t bytes = 0;
    std::vector<const Variant*> pending{&value};
    while (!pending.empty()) {
        const Variant& v = *pending.back();
        pending.pop_back();
        if (v.IsStr()) {
            bytes += static_cast<int64_t>(v.RawString().capacity()) * 2 + 48;
        } else if (v.IsArray()) {
            bytes += 32;
            for (const Variant& item : v.ArrayItems()) {
                bytes += static_cast<int64_t>(sizeof(Variant));
                if (item.IsStr() || item.IsArray()) pending.push_back(&item);
            }
        }
    }
    return bytes;
}
// One variable of an object: its entry in the object's table and its value; the table itself (its first
// span of slots, allocated with the object).
constexpr int64_t FieldBytes = 64 + static_cast<int64_t>(sizeof(Variant));
constexpr int64_t TableBytes = 2048;
}  // namespace

void TBasicObject::SetField(int slot, const Variant& value)
{
    // Past the budget the variable stays as it was.
    Variant& field = FieldValues[static_cast<size_t>(slot)];
    // Numbers and objects hold nothing beside the variable.
    if (value.IsStr() || value.IsArray() || field.IsStr() || field.IsArray())
        if (const int64_t change = HeldBytes(value) - HeldBytes(field)) FieldsCharge.Change(change);
    field = value;
}

void TBasicObject::CountFields()
{
    int64_t bytes = TableBytes;
    for (const Variant& v : FieldValues) bytes += FieldBytes + HeldBytes(v);
    FieldsCharge.Set(bytes);
}

void TBasicClass::AddField(const QString& key, const QString& name, const Variant& init)
{
    Fields.insert(key, name);
    if (const auto it = FieldSlots.constFind(key); it != FieldSlots.cend()) {
        FieldInits[static_cast<size_t>(*it)] = init;
        return;
    }
    FieldSlots.insert(key, static_cast<int>(FieldInits.size()));
    FieldInits.push_back(init);
}

bool TBasicClass::Derives(const TBasicClass& other) const
{
    for (const TBasicClass* c = this; c; c = c->Parent.get())
        if (c == &other) return true;
    return false;
}

namespace {

TBasicObject* NewPart(const std::shared_ptr<const TBasicClass>& cls)
{
    static thread_local uint64_t serial = 0;
    auto* obj = new TBasicObject;
    obj->Class = cls;
    obj->FieldValues = cls->FieldInits;
    try {
        obj->CountFields();
    } catch (...) {
        delete obj;
        throw;
    }
    obj->Serial = ++serial;
    return obj;
}

TBasicObject* NewObject(TatCall& c, const std::shared_ptr<const TBasicClass>& cls)
{
    TBasicObject* obj = NewPart(cls);
    c.Scripter().NoteCreated(obj);
    return obj;
}

// The script object a value holds: an object of a script class, or the script's part of an object of a
// class derived from the program's.
TBasicObject* ScriptObjectOf(TatPascalScripter& scripter, TPersistent* p)
{
    if (!p) return nullptr;
    if (auto* own = dynamic_cast<TBasicObject*>(p)) return own;
    return scripter.ScriptPartOf(p);
}

// Whether the object is of the named class or one derived from it (a script class, or a class of the
// program one of its script classes derives from); nil is of none.
bool IsOf(TatPascalScripter& scripter, const Variant& v, const QString& name)
{
    const TBasicObject* obj = ScriptObjectOf(scripter, v.IsObject() ? v.ToObject() : nullptr);
    for (const TBasicClass* c = obj ? obj->Class.get() : nullptr; c; c = c->Parent.get())
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The program's class a script class derives from.
const TatScriptClass& HostClassOf(TatPascalScripter& scripter, const TBasicClass& cls)
{
    const TatScriptClass* host = scripter.FindClass(cls.HostClass);
    if (!host) throw EScriptError(QStringLiteral("Undeclared identifier: '%1'").arg(cls.HostClass), 0, 0);
    return *host;
}

// Calls a native member with the arguments of c from position from on.
Variant CallNativeMember(TatCall& c, const TatRoutine& r, TPersistent* object, const TatScriptClass* cls, int from)
{
    std::vector<Variant> args;
    for (int i = from; i < c.ArgCount(); ++i) args.push_back(c.Arg(i));
    const int n = static_cast<int>(args.size());
    if (r.ArgCount >= 0 && (n > r.ArgCount || n < r.ArgCount - r.OptionalCount))
        throw EScriptError(QStringLiteral("Wrong number of arguments for '%1'").arg(r.Name), 0, 0);
    TatCall call(c.Scripter(), object, cls, args.data(), n);
    r.Proc(call);
    for (int i = 0; i < n; ++i)
        if (r.IsByRef(i)) c.ArgRef(from + i) = args[static_cast<size_t>(i)];
    return std::move(call.Result);
}

// Runs the program class's constructor of that name for the script's part: its object becomes the
// script object, and the script frees it (once) like any object it made.
TPersistent* MakeHostObject(TatCall& c, TBasicObject& part, const QString& name, int from)
{
    TatPascalScripter& scripter = c.Scripter();
    if (!part.Host.IsNull()) throw EScriptError(QStringLiteral("The inherited constructor of '%1' ran already").arg(part.Class->Name), 0, 0);
    const TatScriptClass& host = HostClassOf(scripter, *part.Class);
    const TatRoutine* ctor = host.FindMethod(name);
    if (!ctor || !ctor->IsClassMethod) throw EScriptError(QStringLiteral("'%1' is no constructor of '%2'").arg(name, host.Name()), 0, 0);
    const Variant made = CallNativeMember(c, *ctor, nullptr, &host, from);
    TPersistent* object = made.IsObject() ? made.ToObject() : nullptr;
    if (!object || !host.Info() || !object->InheritsFrom(*host.Info()))
        throw EScriptError(QStringLiteral("The constructor '%1.%2' made no object of its class").arg(host.Name(), name), 0, 0);
    scripter.NoteCreated(object);
    scripter.AttachScriptPart(object, &part);
    return object;
}

// TFoo.Create(...) of a class derived from the program's: the script's part first (its variables), then
// the script's constructor, whose inherited call makes the program's object; without one (or when the
// constructor never called it) the program class's Create without arguments makes it.
TPersistent* ConstructDerived(TatCall& c, const std::shared_ptr<const TBasicClass>& cls, const TBasicMember& ctor)
{
    TatPascalScripter& scripter = c.Scripter();
    TBasicObject* part = NewPart(cls);
    try {
        // Without a constructor of the script's, Create is the program class's, with its arguments.
        if (ctor.Routine.isEmpty()) return MakeHostObject(c, *part, QStringLiteral("Create"), 0);
        part->Constructing = true;
        CallMember(c, *part, ctor, 0, c.ArgCount());
        part->Constructing = false;
        if (TPersistent* made = part->HostObject()) return made;
        if (!part->Host.IsNull()) throw EScriptError(QStringLiteral("The object was freed"), 0, 0);
        TatCall none(scripter, nullptr, nullptr, nullptr, 0);
        return MakeHostObject(none, *part, QStringLiteral("Create"), 0);
    } catch (...) {
        // A constructor that fails leaves no object behind: neither the program's nor the script's part.
        if (TPersistent* made = part->HostObject()) {
            scripter.ForgetCreated(made);
            delete made;
        }
        scripter.ForgetScriptPart(part);
        delete part;
        throw;
    }
}

// $HostCreate, $HostCall and $HostSelf (see BasicRuntime.h).
void DefineHostHelpers(TatPascalScripter& scripter)
{
    const auto partOf = [](TatCall& c) -> TBasicObject& {
        const Variant& self = c.Arg(0);
        TBasicObject* part = ScriptObjectOf(c.Scripter(), self.IsObject() ? self.ToObject() : nullptr);
        if (!part || part->Class->HostClass.isEmpty()) throw EScriptError(QStringLiteral("Object required"), 0, 0);
        return *part;
    };
    TatRoutine& create = scripter.DefineMethod(HostCreateHelper, MaxMethodArgs + 2, true, [partOf](TatCall& c) {
        c.Result = Variant(MakeHostObject(c, partOf(c), c.Arg(1).ToString(), 2));
    });
    create.OptionalCount = MaxMethodArgs;
    TatRoutine& call = scripter.DefineMethod(HostCallHelper, MaxMethodArgs + 2, true, [partOf](TatCall& c) {
        TBasicObject& part = partOf(c);
        const QString name = c.Arg(1).ToString();
        TPersistent* object = part.HostObject();
        if (!object) throw EScriptError(QStringLiteral("The inherited constructor of '%1' has not run").arg(part.Class->Name), 0, 0);
        const TatScriptClass* cls = c.Scripter().ClassOf(object);
        if (const TatRoutine* m = cls ? cls->FindMethod(name) : nullptr) {
            c.Result = CallNativeMember(c, *m, m->IsClassMethod ? nullptr : object, cls, 2);
        } else if (const TatProperty* p = cls ? cls->FindProp(name) : nullptr; p && p->Getter && p->IndexCount == c.ArgCount() - 2) {
            std::vector<Variant> args;
            for (int i = 2; i < c.ArgCount(); ++i) args.push_back(c.Arg(i));
            TatCall get(c.Scripter(), object, cls, args.data(), static_cast<int>(args.size()));
            p->Getter(get);
            c.Result = std::move(get.Result);
        } else {
            throw EScriptError(QStringLiteral("Method '%1' not found in base class").arg(name), 0, 0);
        }
    });
    call.OptionalCount = MaxMethodArgs;
    scripter.DefineMethod(HostSelfHelper, 1, true, [](TatCall& c) {
        const Variant& self = c.Arg(0);
        TPersistent* p = self.IsObject() ? self.ToObject() : nullptr;
        auto* part = dynamic_cast<TBasicObject*>(p);
        TPersistent* host = part ? part->HostObject() : nullptr;
        c.Result = host ? Variant(host) : self;
    });
}

}  // namespace

void DefineBasicClass(TatPascalScripter& scripter, std::shared_ptr<const TBasicClass> cls)
{
    TatScriptClass& objects = scripter.DefineClass(QStringLiteral("$BasicObject"), nullptr, &TBasicObject::StaticClass());
    // Each member under its plain name and under the name the class's own routines use.
    const auto property = [&](const QString& name, int indexes) {
        const QString key = name.toLower();
        for (const TReach reach : {TReach::Outside, TReach::Own})
            objects.DefineProp(reach == TReach::Own ? OwnMemberName(name) : name, indexes,
                               [key, name, reach](TatCall& c) { ReadMember(c, key, name, reach); },
                               [key, name, reach](TatCall& c) { WriteMember(c, key, name, reach); });
    };
    for (const QString& name : cls->Fields) property(name, 0);
    for (const TBasicMember& g : cls->Getters) property(g.Name, g.Indexes);
    for (const TBasicMember& s : cls->Setters) property(s.Name, s.Indexes);
    for (auto m = cls->Methods.cbegin(); m != cls->Methods.cend(); ++m) {
        const QString key = m.key(), name = m->Name;
        for (const TReach reach : {TReach::Outside, TReach::Own}) {
            TatRoutine& r = objects.DefineMethod(reach == TReach::Own ? OwnMemberName(name) : name, MaxMethodArgs, true,
                                                 [key, name, reach](TatCall& c) { ReadMember(c, key, name, reach); });
            r.OptionalCount = MaxMethodArgs;
            r.ByRefMask = m->ByRef;
        }
    }
    if (!scripter.Globals().FindRoutine(IsHelper)) {
        scripter.DefineMethod(IsHelper, 2, true, [](TatCall& c) { c.Result = IsOf(c.Scripter(), c.Arg(0), c.Arg(1).ToString()); });
        scripter.DefineMethod(AsHelper, 2, true, [](TatCall& c) {
            const Variant& v = c.Arg(0);
            if (!(v.IsObject() && !v.ToObject()) && !IsOf(c.Scripter(), v, c.Arg(1).ToString()))
                throw EScriptClassedError(QStringLiteral("EInvalidCast"), QStringLiteral("Invalid class typecast"));
            c.Result = v;
        });
    }
    if (!cls->HostClass.isEmpty() && !scripter.Globals().FindRoutine(HostCreateHelper)) DefineHostHelpers(scripter);
    // obj[i]: the indexed property the object's class names as its default.
    if (!objects.FindProp(DefaultMember)) {
        const auto defaultOf = [](TatCall& c) {
            const TBasicClass& cls = *Self(c).Class;
            if (cls.DefaultProperty.isEmpty())
                throw EScriptError(QStringLiteral("Class '%1' has no default property").arg(cls.Name), 0, 0);
            return cls.DefaultProperty;
        };
        TatProperty& p = objects.DefineProp(
            DefaultMember, 1, [defaultOf](TatCall& c) { const QString key = defaultOf(c); ReadMember(c, key, key, TReach::Outside); },
            [defaultOf](TatCall& c) { const QString key = defaultOf(c); WriteMember(c, key, key, TReach::Outside); });
        p.IndexCount = -1;
        objects.SetDefaultProperty(DefaultMember);
    }
    // Free runs a Pascal object's destructor first; ClassName is the script's own name of the class.
    if (!objects.FindMethod(QStringLiteral("Free"))) {
        objects.DefineMethod(QStringLiteral("Free"), 0, false, [](TatCall& c) { FreeBasicObject(c, Self(c), 0, 0); });
        objects.DefineMethod(QStringLiteral("ClassName"), 0, true, [](TatCall& c) { c.Result = Self(c).Class->Name; });
        // InheritsFrom(TFoo): a script class (named as an argument, it stands for its name) or a class
        // of the program (of one derived from the program's class).
        objects.DefineMethod(QStringLiteral("InheritsFrom"), 1, true, [](TatCall& c) {
            TBasicObject& obj = Self(c);
            const Variant& v = c.Arg(0);
            if (v.IsStr()) {
                c.Result = IsOf(c.Scripter(), Variant(static_cast<TPersistent*>(&obj)), v.ToString());
                return;
            }
            const auto* ref = dynamic_cast<const TatClassRef*>(v.IsObject() ? v.ToObject() : nullptr);
            if (!ref) throw EScriptError(QStringLiteral("Class reference expected"), 0, 0);
            const TPersistent* host = obj.HostObject();
            const TatScriptClass* own = host ? c.Scripter().ClassOf(host) : nullptr;
            c.Result = ref->Class.Name().compare(QLatin1String("TObject"), Qt::CaseInsensitive) == 0
                || (host && ((ref->Class.Info() && host->InheritsFrom(*ref->Class.Info())) || (own && own->InheritsFrom(&ref->Class))));
        });
    }
    scripter.DefineMethod(NewRoutineOf(cls->Name), 0, true, [cls](TatCall& c) {
        TBasicObject* obj = NewObject(c, cls);
        c.Result = Variant(static_cast<TPersistent*>(obj));
        if (!cls->Initialize.isEmpty()) CallMember(c, *obj, RoutineOnly(cls->Initialize), 0, 0);
    });
    // Pascal: TFoo.Create(...) through each constructor; Create without one makes the object alone.
    const auto construct = [&](const QString& key, const TBasicMember* ctor) {
        const bool args = ctor || !cls->HostClass.isEmpty();
        TatRoutine& r = scripter.DefineMethod(
            ConstructorRoutineOf(cls->Name, key), args ? MaxMethodArgs : 0, true, [cls, member = ctor ? *ctor : TBasicMember{}](TatCall& c) {
                if (!cls->HostClass.isEmpty()) {
                    c.Result = Variant(ConstructDerived(c, cls, member));
                    return;
                }
                TBasicObject* obj = NewObject(c, cls);
                c.Result = Variant(static_cast<TPersistent*>(obj));
                if (member.Routine.isEmpty()) return;
                try {
                    obj->Constructing = true;
                    CallMember(c, *obj, member, 0, c.ArgCount());
                    obj->Constructing = false;
                } catch (...) {
                    // A constructor that fails leaves no object behind.
                    c.Scripter().ForgetCreated(obj);
                    delete obj;
                    throw;
                }
            });
        if (args) r.OptionalCount = MaxMethodArgs;
        if (ctor) r.ByRefMask = ctor->ByRef;
    };
    for (auto k = cls->Constructors.cbegin(); k != cls->Constructors.cend(); ++k) construct(k.key(), &*k);
    if (!cls->Constructors.contains(QStringLiteral("create"))) construct(QStringLiteral("create"), nullptr);
}

void TerminateObjects(TatPascalScripter& scripter, const std::vector<TPersistent*>& objects)
{
    std::optional<EScriptError> first;
    for (TPersistent* p : objects) {
        auto* obj = dynamic_cast<TBasicObject*>(p);
        if (!obj || !obj->Class || !obj->Class->TerminateAtRunEnd || obj->Class->Terminate.isEmpty() || obj->Terminated) continue;
        obj->Terminated = true;
        std::vector<Variant> args{Variant(p)};
        try {
            scripter.ExecuteSubroutine(obj->Class->Terminate, args);
        } catch (const EScriptError& e) {
            if (e.Fatal) throw;
            if (!first) first = e;
        }
    }
    if (first) throw *first;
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
