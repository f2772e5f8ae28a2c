// The error a script raises to its caller: a compile error or a run-time error with the message and the
// line and column (1-based) where it happened; 0 when no position applies.
#pragma once

#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"

#include <QHash>

namespace brs::script {

class EScriptError : public Exception {
public:
    EScriptError(QString message, int line, int col, bool fatal = false)
        : Exception(std::move(message)), Line(line), Col(col), Fatal(fatal) {}
    int Line = 0;
    int Col = 0;
    // Cancellation, an exhausted step budget and a stack overflow end the run: no except block catches them.
    bool Fatal = false;
    // The class a script's except block sees the error as ("EConvertError" for a failed conversion ...).
    QString ClassName = QStringLiteral("Exception");
    // The values of a native error that scripts read from the exception object (EXOMError's ErrorNumber).
    QHash<QString, Variant> Fields;
};

}  // namespace brs::script
