// Native routines with a direct procedure: a call that passes nothing by reference hands the run's own
// values over (an Integer keeps its type code, an object its handle) and takes the result as the engine's
// value; by-reference calls, and routines without one, go through the call record as before.
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// Registers a native routine with two implementations, one on the call record and one direct, and
// runs scripts to see which of them the engine picks and what it hands over. Both add a line to
// the same Seen list, starting with the path taken, so a test compares that list along with the
// script's result or error. One scripter serves a whole table, so Seen is cleared before each
// script, and the probe must live as long as the routines that refer to it can be called.
struct TProbe {
    QStringList Seen;   // per call: which path, then each argument's kind and type code
};

// An object shows as object or, with a zero handle, as nil; other values give two numbers, kind
// and type code. Expected texts are built with this same function, so no code is written out in
// the tables.
QString KindOf(const TScriptValue& v)
{
    if (v.IsObject()) return v.HandleBits() ? QStringLiteral("object") : QStringLiteral("nil");
    return QStringLiteral("%1/%2").arg(static_cast<int>(v.Kind())).arg(v.VarType());
}

void DefineProbe(TatPascalScripter& s, TProbe& probe, const QString& name, int args, uint64_t byRef)
{
    TatRoutine& r = s.DefineMethod(name, args, true, [&probe](TatCall& c) {
        QString seen = QStringLiteral("record");
        for (int i = 0; i < c.ArgCount(); ++i) seen += QLatin1Char(' ') + TScriptValue::FromVariant(c.Arg(i)).TypeName();
        probe.Seen << seen;
        // The write shows in the script only through a by-reference argument: v starts at 1, and
        // IntToStr(v) gives 99 after ProbeRef(v), hence from the record99.
        if (c.ArgCount() > 0) c.ArgRef(0) = Variant(99);
        c.Result = Variant(QStringLiteral("from the record"));
    });
    // Bit 0 stands for the first argument: mask 1 sends ProbeRef(v) through the call record, while
    // mask 0 leaves Probe to the direct procedure.
    r.ByRefMask = byRef;
    r.Direct = [&probe](TPersistent*, const TScriptValue* values, int count, TScriptValue& result) {
        QString seen = QStringLiteral("direct");
        for (int i = 0; i < count; ++i) seen += QLatin1Char(' ') + KindOf(values[i]);
        probe.Seen << seen;
        // Three arguments give 30, unlike the record's text, so the result also tells which path
        // ran.
        result = TScriptValue(static_cast<long long>(count) * 10);
    };
}

TEST(DirectCall, CallsWithoutReferencesPassTheRunsValuesAsTheyAre)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    TProbe probe;
    DefineProbe(s, probe, QStringLiteral("Probe"), 3, 0);
    DefineProbe(s, probe, QStringLiteral("ProbeRef"), 1, 1);
    const QString integer = KindOf(TScriptValue(5)), text = KindOf(TScriptValue(QStringLiteral("x")));
    const QString int64 = KindOf(TScriptValue(static_cast<long long>(1) << 40)), real = KindOf(TScriptValue(2.5));
    struct TCallCase {
        const char* What;
        const char* Source;
        QString Seen;
        const char* Result;
    } cases[] = {
        {"an Integer, a text and an object", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  Result := Probe(7, 'abc', l);\n  l.Free;\nend.",
         QStringLiteral("direct %1 %2 object").arg(integer, text), "30"},
        {"a large integer, a float and nil keep their types", "Result := Probe(1099511627776, 2.5, nil);",
         QStringLiteral("direct %1 %2 nil").arg(int64, real), "30"},
        {"the result is the engine's value", "Result := Probe(1, 2, 3) + 1;", QStringLiteral("direct %1 %1 %1").arg(integer), "31"},
        {"a by-reference call goes through the call record and writes back",
         "var v: Integer;\nbegin\n  v := 1;\n  Result := ProbeRef(v) + IntToStr(v);\nend.", QStringLiteral("record Integer"), "from the record99"},
    };
    for (const TCallCase& c : cases) {
        probe.Seen.clear();
        s.SetSourceText(QString::fromUtf8(c.Source));
        EXPECT_EQ(QString::fromUtf8(c.Result), s.Execute().ToString()) << c.What;
        EXPECT_EQ(QStringList{c.Seen}, probe.Seen) << c.What;
    }
}

TEST(DirectCall, AFreedObjectOrAWrongCountNeverReachesTheRoutine)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    TProbe probe;
    DefineProbe(s, probe, QStringLiteral("Probe"), 3, 0);
    const struct {
        const char* What;
        const char* Source;
        const char* Error;
    } cases[] = {
        {"a freed object", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Free;\n  Probe(1, 2, l);\nend.",
         "5:15: The object was freed"},
        {"too few arguments", "Probe(1, 2);", "1:1: Wrong number of arguments for 'Probe'"},
        {"a native error keeps its class for the script's handler",
         "try\n  Probe(1, 2, StrToInt('x'));\nexcept\n  on e: EConvertError do raise Exception.Create('caught');\nend;",
         "4:26: caught"},
    };
    for (const auto& c : cases) {
        probe.Seen.clear();
        s.SetSourceText(QString::fromUtf8(c.Source));
        try {
            s.Execute();
            // A script that ends normally would otherwise pass unnoticed, since position and
            // message are compared in the handler below.
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EScriptError& e) {
            EXPECT_EQ(QString::fromUtf8(c.Error), QStringLiteral("%1:%2: %3").arg(e.Line).arg(e.Col).arg(e.Message())) << c.What;
        }
        // StrToInt('x') and the freed l fail while the arguments are prepared, so Probe must not
        // have been entered.
        EXPECT_TRUE(probe.Seen.isEmpty()) << c.What;
    }
}

}  // namespace
}  // namespace brs::script::test
