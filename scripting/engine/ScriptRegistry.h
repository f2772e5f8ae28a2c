// What a host registers on a scripter, independent of the script syntax: libraries of routines and
// constants (with global scope: callable unqualified and qualified by the library name), classes with
// methods, class methods (constructors get the class the script called them on) and properties with 0-2
// indexes, and the call record a native routine sees (arguments by reference are written back after the
// call). Also the engine's own exception object, through which scripts catch native errors by message.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace brs::script {

class TatPascalScripter;
class TatScriptClass;
class TScriptValue;

// One call of a native routine, method or property accessor.
class TatCall {
public:
    TatCall(TatPascalScripter& scripter, TPersistent* object, const TatScriptClass* cls, Variant* args, int count)
        : FScripter(scripter), FObject(object), FClass(cls), FArgs(args), FCount(count) {}

    TatPascalScripter& Scripter() const { return FScripter; }
    // The instance a method or property is called on; null for global routines and class methods.
    TPersistent* Object() const { return FObject; }
    // The class a class method was called on (the actual class, so constructors can be virtual).
    const TatScriptClass* Class() const { return FClass; }
    // Arguments in order; a property accessor gets its indexes first and, when writing, the value last.
    int ArgCount() const { return FCount; }
    const Variant& Arg(int index) const;
    Variant& ArgRef(int index);                // write to return through a by-reference argument
    const Variant& Value() const { return Arg(FCount - 1); }
    Variant Result;

private:
    TatPascalScripter& FScripter;
    TPersistent* FObject;
    const TatScriptClass* FClass;
    Variant* FArgs;
    int FCount;
};

using TatNativeProc = std::function<void(TatCall&)>;

// A native routine or method called straight with the run's values: object the instance (null for a
// routine), args its count arguments, all of them given, none freed; the result is written into result.
// The engine takes it for calls that pass nothing by reference, without a call record or a Variant per
// argument; it must answer exactly as Proc does (the same values, type codes and errors). Code that
// replaces Proc afterwards (a wrapper, a stand-in) clears Direct, or the call goes around it.
using TatDirectProc = std::function<void(TPersistent* object, const TScriptValue* args, int count, TScriptValue& result)>;

// A native routine or method. Arguments after ArgCount - OptionalCount may be left out.
struct TatRoutine {
    QString Name;
    int ArgCount = 0;
    int OptionalCount = 0;
    uint64_t ByRefMask = 0;      // bit i: argument i is passed by reference
    // A by-reference position given a value (no variable) is refused after the routine ran, when its
    // results are written back, instead of before the call; the routine's own effects then stand.
    bool ByRefCheckedAfterCall = false;
    bool HasResult = false;
    bool IsClassMethod = false;  // called on the class reference (constructors and class functions)
    QString ResultKind;          // what a declaration says it returns ("integer", "object TFoo" ...); may be empty
    TatNativeProc Proc;
    TatDirectProc Direct;        // optional; see TatDirectProc
    // A library's property (a variable of the unit): read as a routine without arguments, written through
    // this, which gets the new value as its one argument. Empty for routines and read-only properties.
    TatNativeProc Setter;

    TatRoutine& ByRef(std::initializer_list<int> indexes);
    TatRoutine& Optional(int count) { OptionalCount = count; return *this; }
    bool IsByRef(int index) const { return index < 64 && ((ByRefMask >> index) & 1U); }
};

// Reads a property of object straight into the engine's value, its indexes (IndexCount of them) given
// as Integers. The engine takes it for reads whose indexes are all Integers, without a call record or a
// Variant; it must answer exactly as Getter does (the same value, type code and errors).
using TatDirectGetter = std::function<void(TPersistent& object, const int64_t* indexes, TScriptValue& result)>;

// A property; without a setter it is read-only. DirectGetter is optional (Getter serves every read then).
struct TatProperty {
    QString Name;
    int IndexCount = 0;   // -1: any number, the handler checks them
    TatNativeProc Getter;
    TatNativeProc Setter;
    QString Kind;                // what a declaration says it holds ("variant", "object TFoo" ...); may be empty
    TatDirectGetter DirectGetter;
};

// The object that stands for a class in script values (what `TFoo` evaluates to). Its class info tells it
// apart from other objects without a dynamic_cast (member access asks on every call).
class TatClassRef : public TPersistent {
    BRS_CLASS(TatClassRef, TPersistent)
public:
    explicit TatClassRef(const TatScriptClass& cls) : Class(cls) {}
    const TatScriptClass& Class;
};

class TatScriptClass {
public:
    TatScriptClass(QString name, const TatScriptClass* parent, const TClassInfo* info);
    const QString& Name() const { return FName; }
    const TatScriptClass* Parent() const { return FParent; }
    const TClassInfo* Info() const { return FInfo; }
    TPersistent* Ref() const { return FRef.get(); }
    bool InheritsFrom(const TatScriptClass* other) const;
    // A later definition of the same class fills in what the first one left open (its parent, its C++
    // class); a parent that would make a cycle is ignored.
    void Complete(const TatScriptClass* parent, const TClassInfo* info);
    // Takes over the members of another definition of this class (a library made on its own); its
    // methods and properties replace those of the same name.
    void MergeFrom(const TatScriptClass& other);

    TatRoutine& DefineMethod(const QString& name, int argCount, bool hasResult, TatNativeProc proc,
                             bool isClassMethod = false);
    TatProperty& DefineProp(const QString& name, int indexCount, TatNativeProc getter, TatNativeProc setter = {});
    void SetDefaultProperty(const QString& name) { FDefaultProp = name; }
    // Objects of this class that a script made and never freed are freed with the scripter (the run
    // time's lists and streams, which no host takes over).
    void SetFreedWithScripter(bool value) { FFreedWithScripter = value; }
    bool FreedWithScripter() const { return FFreedWithScripter; }

    // Look-ups walk the parents; null when no class in the chain has the name.
    const TatRoutine* FindMethod(const QString& name) const;
    const TatProperty* FindProp(const QString& name) const;
    const TatProperty* DefaultProp() const;
    // This class's own members (not its parents'), in no particular order.
    std::vector<const TatRoutine*> OwnMethods() const;
    std::vector<const TatProperty*> OwnProps() const;

private:
    QString FName;
    const TatScriptClass* FParent;
    const TClassInfo* FInfo;
    std::unique_ptr<TatClassRef> FRef;
    QHash<TNameKey, std::shared_ptr<TatRoutine>> FMethods;
    QHash<TNameKey, std::shared_ptr<TatProperty>> FProps;
    QString FDefaultProp;
    bool FFreedWithScripter = false;
};

// A named set of routines, constants and classes. A library made for a scripter (host set) defines its
// classes as the scripter's class entries: one entry per class name and scripter, which every library
// extends; a library made on its own keeps its classes until a scripter adds it and merges them in.
class TatLibrary {
public:
    explicit TatLibrary(QString name, TatPascalScripter* host = nullptr) : FName(std::move(name)), FHost(host) {}
    const QString& Name() const { return FName; }

    TatRoutine& DefineMethod(const QString& name, int argCount, bool hasResult, TatNativeProc proc);
    void AddConstant(const QString& name, const Variant& value);
    // A unit property: scripts read it by name and, with a setter, assign to it.
    TatRoutine& DefineProp(const QString& name, TatNativeProc getter, TatNativeProc setter = {});
    // The parent may belong to another library; info ties objects of a C++ class to this class. Defining
    // a class again returns its entry.
    TatScriptClass& DefineClass(const QString& name, const TatScriptClass* parent = nullptr,
                                const TClassInfo* info = nullptr);

    const TatRoutine* FindRoutine(const QString& name) const;
    const Variant* FindConstant(const QString& name) const;
    const TatScriptClass* FindClass(const QString& name) const;
    const std::vector<TatScriptClass*>& Classes() const { return FClassList; }
    int RoutineCount() const { return static_cast<int>(FRoutines.size()); }
    std::vector<const TatRoutine*> Routines() const;
    QStringList ConstantNames() const;

private:
    QString FName;
    TatPascalScripter* FHost;
    QHash<TNameKey, std::shared_ptr<TatRoutine>> FRoutines;
    QHash<TNameKey, Variant> FConstants;
    std::vector<std::unique_ptr<TatScriptClass>> FOwnClasses;   // without a host
    std::vector<TatScriptClass*> FClassList;                     // in definition order
    QHash<TNameKey, TatScriptClass*> FClasses;
};

// Defines a library's routines, constants and classes on a library made for one scripter.
using TatLibraryInit = std::function<void(TatLibrary&)>;

// The process-wide catalogue of libraries by name: filled at start (static TatRegisteredLibrary objects
// or RegisterLibrary before any look-up), read only afterwards. A scripter adds a library from it when a
// script's `uses` names it (ignoring case) or when the host adds it by name.
class TatLibraryCatalog {
public:
    // Raises once the catalogue has been read: it is fixed after start.
    static void RegisterLibrary(const QString& name, TatLibraryInit init);
    static const TatLibraryInit* Find(const QString& name);   // null when unknown
    static QStringList Names();                               // in registration order
};

// Registers a library at start: `static TatRegisteredLibrary lib("uFoo", InitFoo);` in the binding unit.
struct TatRegisteredLibrary {
    TatRegisteredLibrary(const char* name, TatLibraryInit init)
    {
        TatLibraryCatalog::RegisterLibrary(QString::fromLatin1(name), std::move(init));
    }
};

// The exception object of scripts: `Exception.Create('text')`, and every native error an except block
// catches (its class name is then "Exception" and its message the native message).
class TScriptExceptionObject : public TPersistent {
    BRS_CLASS(TScriptExceptionObject, TPersistent)
public:
    QString FMessage;
    QString FClassName = QStringLiteral("Exception");
    QHash<QString, Variant> FFields;   // the native error's values (see TatNativeErrorClass)
};

// A native error that scripts catch as an object of a named exception class ("EInvalidOp" ...).
class EScriptClassedError : public Exception {
public:
    EScriptClassedError(QString className, QString message) : Exception(std::move(message)), ClassName(std::move(className)) {}
    QString ClassName;
};

// A native error class that a library makes known to scripts (at start, as libraries register): what
// the script's exception object is called for such an error, and the values it carries, which the
// library's class reads as properties of the exception object (EXOMError's ErrorNumber).
struct TatNativeErrorClass {
    QString Name;
    std::function<bool(const Exception&)> Is;
    std::function<QHash<QString, Variant>(const Exception&)> Fields;   // may be empty
};
void RegisterNativeErrorClass(TatNativeErrorClass errorClass);
// The values a registered native error class gives the error; empty for every other error.
QHash<QString, Variant> ScriptErrorFieldsOf(const Exception& error);

// The script class name of a native error: its own for EScriptClassedError, the Pascal run time's name
// for the foundation's errors (EConvertError, EAbort, EStreamError ...), "Exception" otherwise.
QString ScriptClassNameOf(const Exception& error);

}  // namespace brs::script
