/*
 * Splits Pascal script source into tokens and words token kinds for messages. Tokenize runs a
 * TLexer, which hands the scanner's token loop two callbacks: one skips blanks and comments, the
 * other reads one token, choosing its reader by the first character. The readers share the
 * scanner's position and report bad input through Fail with a line and column. The keyword and
 * symbol tables serve both the reading and TokenText, so a new word or symbol is added in one
 * place.
 */
#include "ScriptLexer.h"

#include "ScriptScanner.h"

namespace brs::script {

namespace {

using TKeyword = TWord<Tok>;

// A name not listed here becomes an identifier. Tok::End_ is the word end, while Tok::End stands
// for the end of the file.
constexpr std::array Keywords = {
    TKeyword{"and", Tok::And}, TKeyword{"array", Tok::Array}, TKeyword{"as", Tok::As},
    TKeyword{"begin", Tok::Begin}, TKeyword{"case", Tok::Case}, TKeyword{"const", Tok::Const},
    TKeyword{"div", Tok::Div}, TKeyword{"do", Tok::Do}, TKeyword{"downto", Tok::Downto},
    TKeyword{"else", Tok::Else}, TKeyword{"end", Tok::End_}, TKeyword{"except", Tok::Except},
    TKeyword{"finally", Tok::Finally}, TKeyword{"for", Tok::For}, TKeyword{"function", Tok::Function},
    TKeyword{"if", Tok::If}, TKeyword{"in", Tok::In}, TKeyword{"is", Tok::Is}, TKeyword{"mod", Tok::Mod},
    TKeyword{"nil", Tok::Nil}, TKeyword{"not", Tok::Not}, TKeyword{"of", Tok::Of}, TKeyword{"or", Tok::Or},
    TKeyword{"procedure", Tok::Procedure}, TKeyword{"program", Tok::Program}, TKeyword{"raise", Tok::Raise},
    TKeyword{"repeat", Tok::Repeat}, TKeyword{"shl", Tok::Shl}, TKeyword{"shr", Tok::Shr},
    TKeyword{"then", Tok::Then}, TKeyword{"to", Tok::To}, TKeyword{"try", Tok::Try},
    TKeyword{"until", Tok::Until}, TKeyword{"uses", Tok::Uses}, TKeyword{"var", Tok::Var},
    TKeyword{"while", Tok::While}, TKeyword{"with", Tok::With}, TKeyword{"xor", Tok::Xor},
    TKeyword{"out", Tok::Out},
};

using TSymbol = TWord<Tok>;

// Two-character symbols first, so that ":=" wins over ":".
constexpr std::array Symbols = {
    TSymbol{":=", Tok::Assign}, TSymbol{"<>", Tok::Ne}, TSymbol{"<=", Tok::Le}, TSymbol{">=", Tok::Ge},
    TSymbol{"..", Tok::DotDot}, TSymbol{"+", Tok::Plus}, TSymbol{"-", Tok::Minus}, TSymbol{"*", Tok::Star},
    TSymbol{"/", Tok::Slash}, TSymbol{"=", Tok::Eq}, TSymbol{"<", Tok::Lt}, TSymbol{">", Tok::Gt},
    TSymbol{"(", Tok::LParen}, TSymbol{")", Tok::RParen}, TSymbol{"[", Tok::LBrack}, TSymbol{"]", Tok::RBrack},
    TSymbol{",", Tok::Comma}, TSymbol{";", Tok::Semi}, TSymbol{":", Tok::Colon}, TSymbol{".", Tok::Dot},
    TSymbol{"^", Tok::Caret}, TSymbol{"@", Tok::At},
};

class TLexer : TScanner {
public:
    explicit TLexer(const QString& s) : TScanner(s) {}

    std::vector<TToken> Run()
    {
        return ReadTokens<TToken>([this] { SkipBlanksAndComments(); }, [this](TToken& t, const std::vector<TToken>&) {
            Read(t);
            return true;
        });
    }

private:
    void SkipBlanksAndComments()
    {
        // Loops because blanks and comments may follow one another in any mix; it returns at the
        // first character of a token or at the end of the source.
        while (P < S.size()) {
            const QChar c = S[P];
            if (c.isSpace()) { Advance(); continue; }
            if (c == QLatin1Char('/') && At(P + 1) == QLatin1Char('/')) {
                while (P < S.size() && S[P] != QLatin1Char('\n')) Advance();
                // The newline is left in place and skipped as a blank on the next turn.
                continue;
            }
            // Comments do not nest: { a { b } ends at the first closing brace. Each style ends
            // only at its own closer, so *) inside braces is plain text.
            if (c == QLatin1Char('{')) { SkipUntil(QStringLiteral("}")); continue; }
            if (c == QLatin1Char('(') && At(P + 1) == QLatin1Char('*')) { SkipUntil(QStringLiteral("*)")); continue; }
            return;
        }
    }

    void SkipUntil(const QString& close)
    {
        // The start is remembered so that an unterminated comment is reported where it opens, not
        // at the end of the source.
        const int line = Line, col = Col();
        while (P < S.size()) {
            if (QStringView(S).mid(P, close.size()) == close) { for (int i = 0; i < close.size(); ++i) Advance(); return; }
            Advance();
        }
        Fail(QStringLiteral("Unterminated comment"), line, col);
    }

    void Read(TToken& t)
    {
        const QChar c = S[P];
        if (IsNameStart(c)) {
            t.Text = ReadName();
            // Every name is read whole before the lookup, so format is one identifier and not the
            // keyword for with a rest.
            t.Kind = WordKind(Keywords, t.Text, Tok::Ident);
            return;
        }
        if (c.isDigit()) return ReadNumber(t);
        if (c == QLatin1Char('$')) return ReadHex(t);
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) return ReadString(t);
        // Comments are already skipped here, so a slash or an opening parenthesis that gets this
        // far is a symbol.
        if (!ReadSymbol(Symbols, t.Kind)) Fail(QStringLiteral("Unexpected character '%1'").arg(c), t.Line, t.Col);
    }

    void ReadNumber(TToken& t)
    {
        // The qualifier is needed: the ReadNumber of this class hides the scanner's, which does
        // the reading.
        const TNumber n = TScanner::ReadNumber();
        if (!n.Ok) Fail(QStringLiteral("Invalid number '%1'").arg(n.Text), t.Line, t.Col);
        t.Kind = n.Whole ? Tok::Int : Tok::Float;
        t.Int = n.Int;
        t.Float = n.Float;
    }

    void ReadHex(TToken& t)
    {
        ++P;
        const qsizetype start = P;
        while (P < S.size() && isxdigit(S[P].toLatin1()) && S[P].unicode() < 128) ++P;
        bool ok = false;
        const uint64_t v = S.mid(start, P - start).toULongLong(&ok, 16);
        // Catches both a $ with no digits after it and a value that does not fit 64 bits.
        if (!ok) Fail(QStringLiteral("Invalid hexadecimal number"), t.Line, t.Col);
        t.Kind = Tok::Int;
        // The 64 bits are kept as they are, so $FFFFFFFFFFFFFFFF becomes -1.
        t.Int = static_cast<int64_t>(v);
    }

    // 'it''s'#13#10'next' is one literal.
    void ReadString(TToken& t)
    {
        t.Kind = Tok::Str;
        // Quoted parts and character codes are appended to one text until something else follows;
        // a blank between two parts ends the literal.
        for (;;) {
            if (At(P) == QLatin1Char('\'')) {
                if (!ReadQuoted(QLatin1Char('\''), t.Text)) Fail(QStringLiteral("Unterminated string"), t.Line, t.Col);
            } else if (At(P) == QLatin1Char('#')) {
                ++P;
                const int line = Line, col = Col();
                TToken code;
                if (At(P) == QLatin1Char('$')) ReadHex(code);
                else if (At(P).isDigit()) ReadNumber(code);
                // A code must fit one UTF-16 unit: #65 and #$41 both give A, while #$10000 is
                // refused. The test for a negative value is for hexadecimal codes with the top bit
                // set, which ReadHex returns as negative numbers.
                if (code.Kind != Tok::Int || code.Int < 0 || code.Int > 0xFFFF)
                    Fail(QStringLiteral("Invalid character code"), line, col);
                t.Text += QChar(static_cast<char16_t>(code.Int));
            } else {
                return;
            }
        }
    }
};

}  // namespace

std::vector<TToken> Tokenize(const QString& source)
{
    return TLexer(source).Run();
}

// Kinds whose text varies get a general description; the others have a fixed spelling, which is
// looked up in the two tables and quoted.
QString TokenText(Tok kind)
{
    switch (kind) {
    case Tok::End: return QStringLiteral("end of file");
    case Tok::Ident: return QStringLiteral("identifier");
    case Tok::Int: case Tok::Float: return QStringLiteral("number");
    case Tok::Str: return QStringLiteral("string");
    default: break;
    }
    return QuotedWord(kind, Symbols, Keywords);
}

}  // namespace brs::script
