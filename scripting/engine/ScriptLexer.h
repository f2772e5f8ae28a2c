// The tokens of Pascal-syntax scripts: identifiers, keywords, numbers (decimal and $hex), string literals
// with '' and #nn character codes, the operators, and the three comment forms ({ }, (* *), //).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace brs::script {

enum class Tok : uint8_t {
    End, Ident, Int, Float, Str,
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, LBrack, RBrack, Comma, Semi, Colon,
    Assign, Dot, DotDot, Caret, At,
    // keywords
    And, Array, As, Begin, Case, Const, Div, Do, Downto, Else, End_, Except, Finally, For, Function, If, In,
    Is, Mod, Nil, Not, Of, Or, Procedure, Program, Raise, Repeat, Shl, Shr, Then, To, Try, Until, Uses, Var,
    While, With, Xor, Out,
};

struct TToken {
    Tok Kind = Tok::End;
    int Line = 1;
    int Col = 1;
    QString Text;        // identifier (as written) or string literal value
    int64_t Int = 0;
    double Float = 0;
};

// Splits the source into tokens; raises EScriptError at the first character that starts no token.
std::vector<TToken> Tokenize(const QString& source);

// The text shown for a token kind in messages ("';'", "'end'", "identifier").
QString TokenText(Tok kind);

}  // namespace brs::script
