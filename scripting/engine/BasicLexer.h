// The tokens of Basic-syntax scripts: identifiers, keywords (any case), numbers (decimal, &H hex, &O
// octal), string literals with "" for a quote, date literals (#12/31/2024 23:59#, #2024-12-31#), the operators, line ends and ':' as statement separators.
// A ' or Rem starts a comment to the end of the line; " _" at the end of a line joins the next one.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace brs::script {

enum class BTok : uint8_t {
    End, Eol, Colon, Ident, Int, Float, Str, Date,
    Plus, Minus, Star, Slash, Backslash, Caret, Amp, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, Comma, Dot,
    // keywords
    AddressOf, And, As, ByRef, ByVal, Call, Case, Catch, Const, Dim, Do, Each, Else, ElseIf, End_, Eqv, Exit,
    Finally, For, Function, If, Imp, In, Is, Loop, Mod, Next, Not, Nothing, Option, Optional, Or, Preserve,
    Private, Public, ReDim, Select, Set, Step, Sub, Then, Throw, To, Try, Until, Uses, Wend, While, With, Xor,
};

struct TBasicToken {
    BTok Kind = BTok::End;
    int Line = 1;
    int Col = 1;
    QString Text;        // identifier or keyword (as written) or string literal value
    int64_t Int = 0;
    double Float = 0;    // also the value of a date literal
};

// Splits the source into tokens (runs of line ends become one Eol); raises EScriptError at the first
// character that starts no token.
std::vector<TBasicToken> TokenizeBasic(const QString& source);

// The text shown for a token kind in messages ("'End'", "end of line", "identifier").
QString BasicTokenText(BTok kind);

}  // namespace brs::script
