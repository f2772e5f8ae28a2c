// What Basic-syntax scripts need from the run time beyond the Pascal side's operators: routines of the
// System library under names that start with '$', which no source can write, so only the Basic front
// end's translation calls them.
#pragma once

#include <QString>

namespace brs::script {

class TatLibrary;

namespace basic {

inline const QString ConcatHelper = QStringLiteral("$Str");    // one operand of & as text
inline const QString PowerHelper = QStringLiteral("$Pow");     // a ^ b
inline const QString DateHelper = QStringLiteral("$Date");     // a date literal's value as a date
// The Err object's state is one array [Number, Description, Source] in a hidden global variable.
inline const QString ErrState = QStringLiteral("$Err");
inline const QString ErrInfoHelper = QStringLiteral("$ErrInfo");     // (exception object or nil) -> the state
inline const QString ErrFieldHelper = QStringLiteral("$ErrField");   // (state, index) -> one field
inline const QString ErrRaiseHelper = QStringLiteral("$ErrRaise");   // (number[, source[, description]])

// The Err properties in the order of the state's fields.
inline constexpr const char* ErrFields[] = {"Number", "Description", "Source"};

void DefineBasicHelpers(TatLibrary& system);

}  // namespace basic
}  // namespace brs::script
