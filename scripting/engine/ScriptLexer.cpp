#include "ScriptLexer.h"

#include "ScriptError.h"

#include <array>
#include <cmath>

namespace brs::script {

namespace {

struct TKeyword {
    const char* Name;
    Tok Kind;
};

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

struct TSymbol {
    const char* Text;
    Tok Kind;
};

// Two-character symbols first, so that ":=" wins over ":".
constexpr std::array Symbols = {
    TSymbol{":=", Tok::Assign}, TSymbol{"<>", Tok::Ne}, TSymbol{"<=", Tok::Le}, TSymbol{">=", Tok::Ge},
    TSymbol{"..", Tok::DotDot}, TSymbol{"+", Tok::Plus}, TSymbol{"-", Tok::Minus}, TSymbol{"*", Tok::Star},
    TSymbol{"/", Tok::Slash}, TSymbol{"=", Tok::Eq}, TSymbol{"<", Tok::Lt}, TSymbol{">", Tok::Gt},
    TSymbol{"(", Tok::LParen}, TSymbol{")", Tok::RParen}, TSymbol{"[", Tok::LBrack}, TSymbol{"]", Tok::RBrack},
    TSymbol{",", Tok::Comma}, TSymbol{";", Tok::Semi}, TSymbol{":", Tok::Colon}, TSymbol{".", Tok::Dot},
    TSymbol{"^", Tok::Caret}, TSymbol{"@", Tok::At},
};

class TLexer {
public:
    explicit TLexer(const QString& s) : S(s) {}

    std::vector<TToken> Run()
    {
        std::vector<TToken> out;
        for (;;) {
            SkipBlanksAndComments();
            TToken t;
            t.Line = Line;
            t.Col = Col();
            if (P >= S.size()) { out.push_back(t); return out; }
            Read(t);
            out.push_back(std::move(t));
        }
    }

private:
    const QString& S;
    qsizetype P = 0;
    int Line = 1;
    qsizetype LineStart = 0;

    int Col() const { return static_cast<int>(P - LineStart) + 1; }
    QChar At(qsizetype i) const { return i < S.size() ? S[i] : QChar(); }

    [[noreturn]] void Fail(const QString& message, int line, int col) const { throw EScriptError(message, line, col); }

    void Advance()
    {
        if (S[P] == QLatin1Char('\n')) { ++Line; LineStart = P + 1; }
        ++P;
    }

    void SkipBlanksAndComments()
    {
        while (P < S.size()) {
            const QChar c = S[P];
            if (c.isSpace()) { Advance(); continue; }
            if (c == QLatin1Char('/') && At(P + 1) == QLatin1Char('/')) {
                while (P < S.size() && S[P] != QLatin1Char('\n')) Advance();
                continue;
            }
            if (c == QLatin1Char('{')) { SkipUntil(QStringLiteral("}")); continue; }
            if (c == QLatin1Char('(') && At(P + 1) == QLatin1Char('*')) { SkipUntil(QStringLiteral("*)")); continue; }
            return;
        }
    }

    void SkipUntil(const QString& close)
    {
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
        if (c.isLetter() || c == QLatin1Char('_')) return ReadWord(t);
        if (c.isDigit()) return ReadNumber(t);
        if (c == QLatin1Char('$')) return ReadHex(t);
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) return ReadString(t);
        for (const TSymbol& sym : Symbols) {
            const auto len = static_cast<qsizetype>(std::char_traits<char>::length(sym.Text));
            if (QStringView(S).mid(P, len) == QLatin1String(sym.Text)) {
                t.Kind = sym.Kind;
                P += len;
                return;
            }
        }
        Fail(QStringLiteral("Unexpected character '%1'").arg(c), t.Line, t.Col);
    }

    void ReadWord(TToken& t)
    {
        const qsizetype start = P;
        while (P < S.size() && (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_'))) ++P;
        t.Text = S.mid(start, P - start);
        t.Kind = Tok::Ident;
        for (const TKeyword& k : Keywords) {
            if (t.Text.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) { t.Kind = k.Kind; break; }
        }
    }

    void ReadNumber(TToken& t)
    {
        const qsizetype start = P;
        while (P < S.size() && S[P].isDigit()) ++P;
        bool isFloat = false;
        if (At(P) == QLatin1Char('.') && At(P + 1).isDigit()) {
            isFloat = true;
            ++P;
            while (P < S.size() && S[P].isDigit()) ++P;
        }
        if ((At(P) == QLatin1Char('e') || At(P) == QLatin1Char('E'))
            && (At(P + 1).isDigit() || ((At(P + 1) == QLatin1Char('+') || At(P + 1) == QLatin1Char('-')) && At(P + 2).isDigit()))) {
            isFloat = true;
            P += 2;
            while (P < S.size() && S[P].isDigit()) ++P;
        }
        const QString text = S.mid(start, P - start);
        bool ok = false;
        if (!isFloat) {
            t.Int = text.toLongLong(&ok);
            if (ok) { t.Kind = Tok::Int; return; }
        }
        t.Float = text.toDouble(&ok);  // QString::toDouble is locale-independent
        if (!ok || !std::isfinite(t.Float)) Fail(QStringLiteral("Invalid number '%1'").arg(text), t.Line, t.Col);
        t.Kind = Tok::Float;
    }

    void ReadHex(TToken& t)
    {
        ++P;
        const qsizetype start = P;
        while (P < S.size() && isxdigit(S[P].toLatin1()) && S[P].unicode() < 128) ++P;
        bool ok = false;
        const uint64_t v = S.mid(start, P - start).toULongLong(&ok, 16);
        if (!ok) Fail(QStringLiteral("Invalid hexadecimal number"), t.Line, t.Col);
        t.Kind = Tok::Int;
        t.Int = static_cast<int64_t>(v);
    }

    // 'it''s'#13#10'next' is one literal.
    void ReadString(TToken& t)
    {
        t.Kind = Tok::Str;
        for (;;) {
            if (At(P) == QLatin1Char('\'')) {
                ++P;
                for (;;) {
                    if (P >= S.size() || S[P] == QLatin1Char('\n'))
                        Fail(QStringLiteral("Unterminated string"), t.Line, t.Col);
                    if (S[P] == QLatin1Char('\'')) {
                        if (At(P + 1) == QLatin1Char('\'')) { t.Text += QLatin1Char('\''); P += 2; continue; }
                        ++P;
                        break;
                    }
                    t.Text += S[P++];
                }
            } else if (At(P) == QLatin1Char('#')) {
                ++P;
                const int line = Line, col = Col();
                TToken code;
                if (At(P) == QLatin1Char('$')) ReadHex(code);
                else if (At(P).isDigit()) ReadNumber(code);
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

QString TokenText(Tok kind)
{
    switch (kind) {
    case Tok::End: return QStringLiteral("end of file");
    case Tok::Ident: return QStringLiteral("identifier");
    case Tok::Int: case Tok::Float: return QStringLiteral("number");
    case Tok::Str: return QStringLiteral("string");
    default: break;
    }
    for (const TSymbol& s : Symbols)
        if (s.Kind == kind) return QStringLiteral("'%1'").arg(QLatin1String(s.Text));
    for (const TKeyword& k : Keywords)
        if (k.Kind == kind) return QStringLiteral("'%1'").arg(QLatin1String(k.Name));
    return QStringLiteral("token");
}

}  // namespace brs::script
