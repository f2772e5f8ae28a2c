// The tokens of both script languages, with their positions and values, and the lexers' errors: the
// two lexers share one scanner, and each keeps its own language's rules.
#include "scripting/engine/BasicLexer.h"
#include "scripting/engine/ScriptError.h"
#include "scripting/engine/ScriptLexer.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// Each token as "kind value line:col", one a line; the error as "error line:col: message".
template <class TToken, class TKindText>
QString Dump(const QString& source, std::vector<TToken> (*tokenize)(const QString&), TKindText kindText)
{
    QStringList lines;
    try {
        // The tokenizer returns the whole list or throws, so an error case dumps the error line
        // alone, without the tokens before it.
        for (const TToken& t : tokenize(source)) {
            const QString kind = kindText(t.Kind);
            QString value;
            // Keywords and operators show only their kind. A number is printed from Int when it
            // has no text and a zero Float, otherwise from Float with 17 significant digits, which
            // is why 3.25e-1 is expected as 0.32500000000000001.
            if (kind == QLatin1String("identifier") || kind == QLatin1String("string")) value = t.Text;
            else if (kind == QLatin1String("number")) value = t.Text.isEmpty() && t.Float == 0 ? QString::number(t.Int) : QString::number(t.Float, 'g', 17);
            // The value brings its own trailing space, so a token without one still has a single
            // space between kind and position.
            lines << QStringLiteral("%1 %2%3:%4").arg(kind, value.isEmpty() ? QString() : value + QLatin1Char(' ')).arg(t.Line).arg(t.Col);
        }
    } catch (const EScriptError& e) {
        lines << QStringLiteral("error %1:%2: %3").arg(e.Line).arg(e.Col).arg(e.Message());
    }
    return lines.join(QLatin1Char('\n'));
}

QString Pascal(const char* source) { return Dump<TToken>(QString::fromUtf8(source), Tokenize, TokenText); }
QString Basic(const char* source) { return Dump<TBasicToken>(QString::fromUtf8(source), TokenizeBasic, BasicTokenText); }

// Expected is the complete dump, closing end of file token included, so an extra or missing token
// fails the case too.
struct TCase {
    const char* Source;
    const char* Expected;
};

TEST(ScriptLexer, PascalTokensWithTheirValuesAndPositions)
{
    // Adjoining quoted parts and character codes form one string token placed at its first quote:
    // 'it''s'#13#10'x' starts at 2:14. The range 1..2 must not be read as a decimal point, 3e
    // without exponent digits splits into 3 and e, and twenty nines no longer fit 64 bits and
    // become the float 1e+20. Unterminated strings and comments are reported where they open, a
    // bad character code at the digits after the #.
    const TCase cases[] = {
        {"x := 1.5e3+$ff;\n  Begin end. 'it''s'#13#10'x' 1..2 3e 99999999999999999999",
         "identifier x 1:1\n':=' 1:3\nnumber 1500 1:6\n'+' 1:11\nnumber 255 1:12\n';' 1:15\n"
         "'begin' 2:3\n'end' 2:9\n'.' 2:12\nstring it's\r\nx 2:14\nnumber 1 2:31\n'..' 2:32\nnumber 2 2:34\n"
         "number 3 2:36\nidentifier e 2:37\nnumber 1e+20 2:39\nend of file 2:59"},
        {"{ one\n two } a (* three\n*) // four\n_b2 <> @c^",
         "identifier a 2:8\nidentifier _b2 4:1\n'<>' 4:5\n'@' 4:8\nidentifier c 4:9\n'^' 4:10\nend of file 4:11"},
        {"'abc", "error 1:1: Unterminated string"},
        {"x := #70000", "error 1:7: Invalid character code"},
        {"x := 'a'#1.5", "error 1:10: Invalid character code"},
        {"{ open", "error 1:1: Unterminated comment"},
        {"a\n (* x\n y", "error 2:2: Unterminated comment"},
        {"a ? b", "error 1:3: Unexpected character '?'"},
        {"1e999", "error 1:1: Invalid number '1e999'"},
        {"$", "error 1:1: Invalid hexadecimal number"},
    };
    // A mismatch does not stop the loop, and the source is printed to tell which row failed.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), Pascal(c.Source)) << c.Source;
}

// Line ends are tokens here, with exceptions the cases pin down: a trailing underscore joins the
// next line, a line holding only a comment yields nothing, and a source without a final newline
// goes straight to end of file.
TEST(ScriptLexer, BasicTokensWithTheirValuesAndPositions)
{
    // An ampersand is an operator unless a radix letter follows: &HFF is 255 and &O17 is 8 + 7 =
    // 15, but 12& is a number and then an operator.
    const TCase cases[] = {
        {"Dim s = \"a\"\"b\" & &HFF + &O17 _\n  + .5E2 : Rem note\n' c\nIf x Then y ' z\n",
         "'Dim' 1:1\nidentifier s 1:5\n'=' 1:7\nstring a\"b 1:9\n'&' 1:16\nnumber 255 1:18\n'+' 1:23\nnumber 15 1:25\n"
         "'+' 2:3\nnumber 50 2:5\n':' 2:10\nend of line 2:20\n'If' 4:1\nidentifier x 4:4\n'Then' 4:6\nidentifier y 4:11\n"
         "end of line 4:16\nend of file 5:1"},
        {"imports A_1\nx = 12& <= 3.25e-1 >= a_ <> 2e", 
         "'Uses' 1:1\nidentifier A_1 1:9\nend of line 1:12\nidentifier x 2:1\n'=' 2:3\nnumber 12 2:5\n'&' 2:7\n'<=' 2:9\n"
         "number 0.32500000000000001 2:12\n'>=' 2:20\nidentifier a_ 2:23\n'<>' 2:26\nnumber 2 2:29\nidentifier e 2:30\nend of file 2:31"},
        {"s = \"open", "error 1:5: Unterminated string"},
        {"x = 1e999", "error 1:5: Number out of range"},
        {"x = &HFFFFFFFFFFFFFFFFF", "error 1:5: Number out of range"},
        {"x = ?", "error 1:5: Illegal character in input: '?'"},
    };
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), Basic(c.Source)) << c.Source;
}

}  // namespace
}  // namespace brs::script::test
