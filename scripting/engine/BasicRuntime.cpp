#include "BasicRuntime.h"

#include "PascalScripter.h"
#include "ScriptError.h"
#include "ScriptRegistry.h"

#include <cmath>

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
    {9, "EListError", "Subscript out of range"}, {11, "EDivByZero", "Division by zero"},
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

}  // namespace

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
