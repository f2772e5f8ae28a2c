// Registration of the run-time libraries and the table helpers they share.
#include "ScriptRuntime.h"
#include "RuntimeTable.h"

#include <cmath>

namespace brs::script {

void InvalidFloatOp()
{
    throw EScriptClassedError(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
}

double Finite(double value)
{
    if (!std::isfinite(value)) InvalidFloatOp();
    return value;
}

// Truncates towards zero, so -2.7 gives -2; the range test has to come first because casting a
// double that does not fit 64 bits is undefined.
Variant Whole(double value)
{
    // Written as a negated less-than so that NaN, which compares false, is refused along with
    // infinities and magnitudes from 2^63 up.
    if (!(std::fabs(value) < 9223372036854775808.0)) InvalidFloatOp();
    return Variant(static_cast<long long>(value));
}

void DefineFunctions(TatLibrary& library, std::initializer_list<TRtlFunc> table)
{
    for (const TRtlFunc& f : table) {
        // The handler outlives the table, whose entries go with the initializer list, so it
        // captures a copy of the function and not a reference to f.
        const TRtlFn fn = f.Fn;
        library.DefineMethod(QString::fromLatin1(f.Name), f.ArgCount, true, [fn](TatCall& c) { c.Result = fn(c); })
            .Optional(f.OptionalCount);
    }
}

void DefineProcedures(TatLibrary& library, std::initializer_list<TRtlProcEntry> table)
{
    for (const TRtlProcEntry& p : table)
        library.DefineMethod(QString::fromLatin1(p.Name), p.ArgCount, false, p.Proc).ByRef(p.ByRef);
}

void InstallRuntimeLibraries(TatPascalScripter& scripter, TRuntimeAccess access)
{
    // SysUtils is the first library added below, so its presence tells that this scripter has been
    // through here before.
    if (scripter.HasLibrary(QStringLiteral("SysUtils"))) return;
    InstallSystem(scripter.SystemLibrary());
    const auto add = [&](const char* name, auto install) {
        auto lib = std::make_shared<TatLibrary>(QString::fromLatin1(name), &scripter);
        // Filled before it is added; having the scripter as host, it defines its classes as the
        // scripter's own entries, shared by name with the other libraries.
        install(*lib);
        scripter.AddLibrary(lib);
    };
    const bool files = access == TRuntimeAccess::Full;
    add("SysUtils", [&](TatLibrary& l) { InstallSysUtils(l, scripter.ExceptionClass(), files); });
    add("StrUtils", InstallStrUtils);
    add("DateUtils", InstallDateUtils);
    add("FileCtrl", InstallFileCtrl);
    add("Math", InstallMath);
    add("Classes", [&](TatLibrary& l) { InstallClasses(l, files); });
    add("Dialogs", InstallDialogs);
    add("Masks", InstallMasks);
    add("XMLIntf", InstallXmlInterfaces);
    add("XMLDoc", [&](TatLibrary& l) { InstallXmlDocuments(l, files); });
    // The Basic functions come last but rank lowest: a name they share with a Pascal library means the
    // Pascal one (a Basic script reaches them first).
    add("VBScript", InstallVBScript);
    scripter.OrderLibraries({QStringLiteral("VBScript")});
}

}  // namespace brs::script
