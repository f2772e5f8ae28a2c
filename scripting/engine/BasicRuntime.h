// What Basic-syntax scripts need from the run time beyond the Pascal side's operators: routines of the
// System library under names that start with '$', which no source can write, so only the Basic front
// end's translation calls them.
#pragma once

#include "foundation/objects/TypInfo.h"
#include "ScriptValue.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace brs::script {

class TatLibrary;
class TatPascalScripter;

namespace basic {

inline const QString ConcatHelper = QStringLiteral("$Str");    // one operand of & as text
inline const QString PowerHelper = QStringLiteral("$Pow");     // a ^ b
inline const QString DateHelper = QStringLiteral("$Date");     // a date literal's value as a date
// The Err object's state is one array [Number, Description, Source] in a hidden global variable.
inline const QString ErrState = QStringLiteral("$Err");
inline const QString ErrInfoHelper = QStringLiteral("$ErrInfo");     // (exception object or nil) -> the state
inline const QString ErrFieldHelper = QStringLiteral("$ErrField");   // (state, index) -> one field
inline const QString ErrRaiseHelper = QStringLiteral("$ErrRaise");   // (number[, source[, description]])

// x is TFoo and x as TFoo of a class a script declares: (object, class name).
inline const QString IsHelper = QStringLiteral("$ClassIs");
inline const QString AsHelper = QStringLiteral("$ClassAs");
// The property of script objects that stands for their class's default property.
inline const QString DefaultMember = QStringLiteral("$Default");
// Classes derived from a class of the program: (Self, constructor name, arguments...) runs the program
// class's constructor and makes its object the script object's; (Self, name, arguments...) calls the
// program class's own member on the object, past the script's; (Self) is the program's object once made.
inline const QString HostCreateHelper = QStringLiteral("$HostCreate");
inline const QString HostCallHelper = QStringLiteral("$HostCall");
inline const QString HostSelfHelper = QStringLiteral("$HostSelf");

inline constexpr int ResumeWithoutError = 20;                      // a Resume outside a handler

// The Err properties in the order of the state's fields.
inline constexpr const char* ErrFields[] = {"Number", "Description", "Source"};

void DefineBasicHelpers(TatLibrary& system);

// A script routine of a class's member (named "$Class$...", with the object as its first parameter Me)
// and its ByRef parameters after Me (bit i: parameter i).
struct TBasicMember {
    QString Name;           // as written
    QString Routine;
    uint64_t ByRef = 0;
    bool Private = false;   // only the class's own routines reach it
    QString Field;          // a property read or written straight from this variable (key), no routine
    int Indexes = 0;        // a property's indexes, given to its routines before the value; -1: any number
};

// A class declared in a script (Basic `Class` or Pascal `class`): its variables, and the routines of its
// methods and properties; keys in lower case. A class derived from another holds the members it inherits
// too (its own replace them: every method is found by the object's class, as a virtual one is).
struct TBasicClass {
    QString Name;
    std::shared_ptr<const TBasicClass> Parent;   // Pascal: the script class it derives from, if any
    QHash<QString, QString> Fields;         // as written; added through AddField
    // Each variable's place in an object's FieldValues, and what it starts with there (Pascal: as its type
    // does); a derived class keeps its parent's places and adds its own after them.
    QHash<QString, int> FieldSlots;
    std::vector<Variant> FieldInits;
    QSet<QString> PrivateFields;
    QHash<QString, TBasicMember> Methods;   // Sub and Function; Pascal procedures and functions
    QHash<QString, TBasicMember> Getters;   // Property Get; a Pascal property's read
    QHash<QString, TBasicMember> Setters;   // Property Let and Set; a Pascal property's write
    QHash<QString, TBasicMember> Constructors;   // Pascal constructors
    QString Initialize;                     // the routine of Class_Initialize, if any
    // Basic: the routine of Class_Terminate, run once when the run that made the object lets it go.
    // Pascal: the destructor's routine, run by Free or by calling the destructor.
    QString Terminate;
    QString DestructorName;                 // Pascal: the destructor as written
    bool TerminateAtRunEnd = false;         // Basic objects end with their Class_Terminate
    // Pascal `class var`: the hidden global variable each one lives in, shared with derived classes.
    QHash<QString, QString> ClassVars;
    QSet<QString> ClassMethods;             // Pascal class methods: called on the class, Self nil
    QString DefaultProperty;                // the indexed property obj[i] reads and writes (Pascal `default`)
    // Pascal: the class of the program at the root of the class's parents (TStringList ...), if any: its
    // objects are objects of that class, the script's part of each found through the scripter.
    QString HostClass;
    bool Derives(const TBasicClass& other) const;
    // A variable (key in lower case): a new one takes the next place, one of that name keeps its place.
    void AddField(const QString& key, const QString& name, const Variant& init = Variant());
    // The place of a variable (key in lower case), -1 when the class has none of that name.
    int FieldSlot(const QString& key) const { return FieldSlots.value(key, -1); }
    // Whether scripts reach a member of this name (key in lower case) on the class's objects: its
    // variables, methods and properties, and what every script object has (Free, ClassName, InheritsFrom).
    bool HasMember(const QString& key) const;
};

// An object of a class a script declared; its members are found through its class.
class TBasicObject : public TPersistent {
    BRS_CLASS(TBasicObject, TPersistent)
public:
    std::shared_ptr<const TBasicClass> Class;
    // The variables by their places in the class (TBasicClass::FieldSlots). Written through SetField, which
    // counts what the variables hold against the run's memory budget.
    std::vector<Variant> FieldValues;
    TScriptMemoryCharge FieldsCharge;
    const Variant& Field(int slot) const { return FieldValues[static_cast<size_t>(slot)]; }
    void SetField(int slot, const Variant& value);
    // Whether the variable holds nothing beside itself (no text, no array) for the budget to count.
    bool FieldHoldsNothing(int slot) const
    {
        const Variant& v = Field(slot);
        return !v.IsStr() && !v.IsArray();
    }
    void CountFields();   // the whole of FieldValues, in place of what was counted
    bool Terminated = false;   // its Class_Terminate or destructor has run (or is running)
    bool Constructing = false; // its constructor runs (Pascal)
    uint64_t Serial = 0;       // objects made earlier have smaller numbers
    // Of a class derived from a class of the program: the program's object this is the script's part of,
    // once the inherited constructor made it (the null handle before).
    TObjectHandle Host;
    TPersistent* HostObject() const { return Host.IsNull() ? nullptr : ResolveHandle(Host); }
};

// The name under which a class's own routines reach a member of the object (Me.Name), Private or not;
// a member's plain name reaches it only when it is not Private.
QString OwnMemberName(const QString& member);
// The routine that makes an object of a script's class, "$New$Name".
QString NewRoutineOf(const QString& className);
// Makes the class's members known to scripts on the scripter's one class of Basic objects, and its
// routine that makes objects.
void DefineBasicClass(TatPascalScripter& scripter, std::shared_ptr<const TBasicClass> cls);
// The routine that makes an object of a Pascal script class through one of its constructors (key in lower
// case), or without one when the class has none of that name ("Create").
QString ConstructorRoutineOf(const QString& className, const QString& constructorKey);
// Runs the Class_Terminate of the Basic objects among these that have one and whose Class_Terminate has
// not run, each once; the first error ends the others and is raised.
void TerminateObjects(TatPascalScripter& scripter, const std::vector<TPersistent*>& objects);

}  // namespace basic
}  // namespace brs::script
