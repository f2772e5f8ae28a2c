// Sources and runs at the engine's limits: very long member, index and operator chains (generated), and
// allocations a script asks for beyond the caps, each of which must end in a clean script error with
// the process's peak memory under 300 MB (measured in a child process, whose peak starts afresh).
#include "TestHost.h"
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace brs::script::test {
namespace {

QString Repeat(const QString& part, int count)
{
    QString s;
    s.reserve(part.size() * count);
    for (int i = 0; i < count; ++i) s += part;
    return s;
}

struct TLargeCase {
    const char* Name;
    QString (*Source)();
    Variant Expected;
    const char* Error = nullptr;
    int Line = 0, Col = 0;
};

// "result := o" is 11 characters; the statement, the expression and the factor take three nesting
// levels, so the 198th member or index link (at column 12 + 2 * 197) is the first one past the limit of
// 200; `as` links start one level up (199th), and each parenthesis takes two levels (the 100th fails).
const TLargeCase LargeCases[] = {
    {"member chain of 20000 links",
     [] { return QStringLiteral("var o;\no := TestList;\nresult := o") + Repeat(QStringLiteral(".x"), 20000) + QLatin1Char(';'); },
     Variant(), "Nested too deeply", 3, 406},
    {"index chain of 20000 links",
     [] { return QStringLiteral("var o;\no := [1];\nresult := o") + Repeat(QStringLiteral("[0]"), 20000) + QLatin1Char(';'); },
     Variant(), "Nested too deeply", 3, 12 + 3 * 197},
    {"as chain of 20000 links",
     [] { return QStringLiteral("var o;\no := TestList;\nresult := o") + Repeat(QStringLiteral(" as TStubList"), 20000) + QLatin1Char(';'); },
     Variant(), "Nested too deeply", 3, 13 + 13 * 198},
    {"sum of 200000 variables",
     [] { return QStringLiteral("var x: Integer;\nx := 1;\nresult := x") + Repeat(QStringLiteral(" + x"), 199999) + QLatin1Char(';'); },
     Variant(200000)},
    {"sum of 200000 constants", [] { return QStringLiteral("result := 1") + Repeat(QStringLiteral(" + 1"), 199999) + QLatin1Char(';'); },
     Variant(200000)},
    {"200000 products added",
     [] { return QStringLiteral("var x;\nx := 2;\nresult := 0") + Repeat(QStringLiteral(" + x * 3 - x"), 100000) + QLatin1Char(';'); },
     Variant(400000)},
    {"200000 strings appended",
     [] { return QStringLiteral("var s: String;\ns := 'ab';\nresult := Length(s") + Repeat(QStringLiteral(" + s"), 199999) + QStringLiteral(");"); },
     Variant(400000)},
    {"200000 factors, the chain's operands in their own order",
     [] { return QStringLiteral("var x;\nx := 1;\nresult := 1000000") + Repeat(QStringLiteral(" div x"), 199998) + QStringLiteral(" div 1000 mod 7;"); },
     Variant(6)},
    {"long and chain stops at the first False",
     [] {
         return QStringLiteral("function Boom: Boolean;\nbegin\n  raise Exception.Create('evaluated');\nend;\nvar t;\nt := True;\nresult := t")
                + Repeat(QStringLiteral(" and t"), 100) + QStringLiteral(" and (t = False)") + Repeat(QStringLiteral(" and Boom"), 100) + QLatin1Char(';');
     },
     Variant(false)},
    {"error inside a long chain keeps its position",
     [] { return QStringLiteral("var x, y;\nx := 0;\ny := 1;\nresult := y") + Repeat(QStringLiteral(" + y"), 99) + QStringLiteral(" + 1 div x;"); },
     Variant(), "Division by zero", 4, 11 + 4 * 99 + 6},
    // Arrays nested 300,000 deep (each literal holds the one before, far past what one stack frame per level
    // would allow): released on reassignment and with the run's globals without recursing per level.
    {"300000 nested array literals",
     [] { return QStringLiteral("var a, b; i: Integer;\nbegin\n  a := 0;\n  for i := 1 to 300000 do a := [a, i];\n"
                                "  b := [a];\n  b := 0;\n  result := Length(a);\nend."); },
     Variant(2)},
    {"nested parentheses past the limit",
     [] { return QStringLiteral("result := ") + Repeat(QStringLiteral("("), 20000) + QLatin1Char('1') + Repeat(QStringLiteral(")"), 20000) + QLatin1Char(';'); },
     Variant(), "Nested too deeply", 1, 11 + 99},
};

class LargeSources : public ::testing::TestWithParam<TLargeCase> {};

TEST_P(LargeSources, CompileAndRunToTheirResultOrError)
{
    const TLargeCase& c = GetParam();
    TatPascalScripter scripter;
    TTestHost host;
    InstallTestLibrary(scripter, host);
    TStubList list;
    scripter.AddObject(QStringLiteral("TestList"), &list);
    scripter.SetSourceText(c.Source());
    try {
        const Variant result = scripter.Execute();
        if (c.Error) FAIL() << "no error";
        EXPECT_TRUE(c.Expected.SameAs(result)) << result.TypeName().toStdString() << " " << result.ToString().toStdString();
    } catch (const EScriptError& e) {
        if (!c.Error) FAIL() << e.what() << " at " << e.Line << ":" << e.Col;
        EXPECT_EQ(QString::fromUtf8(c.Error), e.Message());
        EXPECT_EQ(c.Line, e.Line);
        EXPECT_EQ(c.Col, e.Col);
    }
}

// A case's name as a test name.
template <class Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Engine, LargeSources, ::testing::ValuesIn(LargeCases), NameOf<TLargeCase>);

// ---- Capped allocations -----------------------------------------------------------------------------

struct TCapCase {
    const char* Name;
    const char* Vars;    // the declarations before the statements
    const char* Source;
    const char* Error;   // "Class: message" as an except block sees it
};

const TCapCase CapCases[] = {
    {"Format width", "", "result := Format('%2147483647d', [1]);",
     "EConvertError: Format width or precision too large in '%2147483647d'"},
    {"Format precision", "", "result := Format('%.2147483647f', [1.5]);",
     "EConvertError: Format width or precision too large in '%.2147483647f'"},
    {"Format width from the arguments", "", "result := Format('%*d', [2147483647, 1]);",
     "EConvertError: Format width or precision too large in '%*d'"},
    {"StringList LoadFromFile of dev zero", "var L;",
     "L := TStringList.Create;\ntry\n  L.LoadFromFile('/dev/zero');\nfinally\n  L.Free;\nend;",
     "EFOpenError: Cannot open file \"/dev/zero\". Not a regular file"},
    {"MemoryStream LoadFromFile of dev zero", "var M;",
     "M := TMemoryStream.Create;\ntry\n  M.LoadFromFile('/dev/zero');\nfinally\n  M.Free;\nend;",
     "EFOpenError: Cannot open file \"/dev/zero\". Not a regular file"},
    {"doubling a string", "var s;", "s := 'x';\nwhile True do s := s + s;", "Exception: Out of memory: string too long"},
    {"StringOfChar", "", "result := StringOfChar('x', 2147483647);", "Exception: Out of memory: string too long"},
    {"SetLength of a dynamic array", "var a: array of Integer;", "SetLength(a, 50000000);",
     "Exception: Out of memory: length 50000000 too large"},
    {"SetLength of two dimensions", "var a: array of array of Integer;", "SetLength(a, 10000, 10000);",
     "Exception: Out of memory: length 10000 too large"},
    {"doubling an array", "var a: array of Integer; n: Integer;", "n := 1;\nwhile True do\nbegin\n  n := n * 2;\n  SetLength(a, n);\nend;",
     "Exception: Out of memory: length 8388608 too large"},
};

// VmHWM of /proc/self/status in kB.
long PeakKiloBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// ThreadSanitizer keeps shadow memory beside every byte the script allocates, so its peak is a few times
// the plain build's.
#if defined(__SANITIZE_THREAD__)
constexpr long PeakLimitKiloBytes = 1200 * 1024;
#else
constexpr long PeakLimitKiloBytes = 300 * 1024;
#endif

// In the child: runs the script inside try/except so that the script itself reports the class and
// message; exits 0 when they are right and the peak stayed under 300 MB.
[[noreturn]] void RunCapped(const TCapCase& c)
{
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));   // starts the peak afresh
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            std::fprintf(stderr, "cannot reset the peak\n");
            _exit(2);
        }
    }
    QString got;
    {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.StepBudget = 100000;
        s.SetSourceText(QStringLiteral("%1\ntry\n%2\nexcept\n  on E: Exception do result := E.ClassName + ': ' + E.Message;\nend;")
                            .arg(QString::fromUtf8(c.Vars), QString::fromUtf8(c.Source)));
        try {
            got = s.Execute().ToString();
        } catch (const EScriptError& e) {
            got = QStringLiteral("uncaught: ") + e.Message();
        }
    }
    const long peak = PeakKiloBytes();
    if (got != QString::fromUtf8(c.Error)) {
        std::fprintf(stderr, "wrong error: %s\n", got.toUtf8().constData());
        _exit(1);
    }
    if (peak < 0 || peak >= PeakLimitKiloBytes) {
        std::fprintf(stderr, "peak %ld kB\n", peak);
        _exit(1);
    }
    std::fprintf(stderr, "clean\n");
    _exit(0);
}

class CappedAllocations : public ::testing::TestWithParam<TCapCase> {};

TEST_P(CappedAllocations, EndInAScriptErrorUnder300MB)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCapped(GetParam()), ::testing::ExitedWithCode(0), "clean");
}

INSTANTIATE_TEST_SUITE_P(Engine, CappedAllocations, ::testing::ValuesIn(CapCases), NameOf<TCapCase>);

}  // namespace
}  // namespace brs::script::test
