// What Basic-syntax scripts need from the run time beyond the Pascal side's operators: routines of the
// System library under names that start with '$', which no source can write, so only the Basic front
// end's translation calls them.
#pragma once

#include "foundation/objects/TypInfo.h"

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
};

// A class declared in a Basic script: its variables, and the routines of its methods and properties;
// keys in lower case.
struct TBasicClass {
    QString Name;
    QHash<QString, QString> Fields;         // as written
    QSet<QString> PrivateFields;
    QHash<QString, TBasicMember> Methods;   // Sub and Function
    QHash<QString, TBasicMember> Getters;   // Property Get
    QHash<QString, TBasicMember> Setters;   // Property Let and Set
    QString Initialize;                     // the routine of Class_Initialize, if any
};

// An object of a class a Basic script declared; its members are found through its class.
class TBasicObject : public TPersistent {
    BRS_CLASS(TBasicObject, TPersistent)
public:
    std::shared_ptr<const TBasicClass> Class;
    QHash<QString, Variant> Fields;
};

// The name under which a class's own routines reach a member of the object (Me.Name), Private or not;
// a member's plain name reaches it only when it is not Private.
QString OwnMemberName(const QString& member);
// The routine that makes an object of a script's class, "$New$Name".
QString NewRoutineOf(const QString& className);
// Makes the class's members known to scripts on the scripter's one class of Basic objects, and its
// routine that makes objects.
void DefineBasicClass(TatPascalScripter& scripter, std::shared_ptr<const TBasicClass> cls);

}  // namespace basic
}  // namespace brs::script
