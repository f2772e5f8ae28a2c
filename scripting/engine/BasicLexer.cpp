/*
 * Turns the source of a Basic-syntax script into the flat token list that the Basic parser walks.
 * A single forward pass alternates between skipping blanks, comments and joined lines and reading
 * one token, and the shared position P links the two steps. A line end is itself a token because
 * it closes a statement, so the skipping step has to stop in front of it. Words and symbols are
 * recognised through two tables, which also supply the texts for error messages. Malformed input
 * is reported at the line and column where its token starts.
 */
#include "BasicLexer.h"

#include "ScriptScanner.h"

#include <QRegularExpression>

namespace brs::script {

namespace {

using TBasicWord = TWord<BTok>;

// "End" maps to End_ because BTok::End marks the end of the input, and "Imports" yields the same
// token as "Uses". Words such as Class, Property, GoTo, Resume and New are not listed: they arrive
// as Ident and the parser compares their text, so scripts can still use them as names elsewhere.
constexpr std::array BasicKeywords = {
    TBasicWord{"AddressOf", BTok::AddressOf}, TBasicWord{"And", BTok::And}, TBasicWord{"As", BTok::As},
    TBasicWord{"ByRef", BTok::ByRef}, TBasicWord{"ByVal", BTok::ByVal}, TBasicWord{"Call", BTok::Call},
    TBasicWord{"Case", BTok::Case}, TBasicWord{"Catch", BTok::Catch}, TBasicWord{"Const", BTok::Const},
    TBasicWord{"Dim", BTok::Dim}, TBasicWord{"Do", BTok::Do}, TBasicWord{"Each", BTok::Each},
    TBasicWord{"Else", BTok::Else}, TBasicWord{"ElseIf", BTok::ElseIf}, TBasicWord{"End", BTok::End_},
    TBasicWord{"Eqv", BTok::Eqv}, TBasicWord{"Exit", BTok::Exit}, TBasicWord{"Finally", BTok::Finally},
    TBasicWord{"For", BTok::For}, TBasicWord{"Function", BTok::Function}, TBasicWord{"If", BTok::If},
    TBasicWord{"Imp", BTok::Imp}, TBasicWord{"In", BTok::In}, TBasicWord{"Is", BTok::Is},
    TBasicWord{"Loop", BTok::Loop}, TBasicWord{"Mod", BTok::Mod}, TBasicWord{"Next", BTok::Next},
    TBasicWord{"Not", BTok::Not}, TBasicWord{"Nothing", BTok::Nothing}, TBasicWord{"Option", BTok::Option},
    TBasicWord{"Optional", BTok::Optional}, TBasicWord{"Or", BTok::Or}, TBasicWord{"Preserve", BTok::Preserve},
    TBasicWord{"Private", BTok::Private}, TBasicWord{"Public", BTok::Public}, TBasicWord{"ReDim", BTok::ReDim},
    TBasicWord{"Select", BTok::Select}, TBasicWord{"Set", BTok::Set}, TBasicWord{"Step", BTok::Step},
    TBasicWord{"Sub", BTok::Sub}, TBasicWord{"Then", BTok::Then}, TBasicWord{"Throw", BTok::Throw},
    TBasicWord{"To", BTok::To}, TBasicWord{"Try", BTok::Try}, TBasicWord{"Until", BTok::Until},
    TBasicWord{"Uses", BTok::Uses}, TBasicWord{"Imports", BTok::Uses}, TBasicWord{"Wend", BTok::Wend},
    TBasicWord{"While", BTok::While}, TBasicWord{"With", BTok::With}, TBasicWord{"Xor", BTok::Xor},
};

// Two-character symbols first, so that "<=" wins over "<".
constexpr std::array BasicSymbols = {
    TBasicWord{"<>", BTok::Ne}, TBasicWord{"<=", BTok::Le}, TBasicWord{">=", BTok::Ge},
    TBasicWord{"+", BTok::Plus}, TBasicWord{"-", BTok::Minus}, TBasicWord{"*", BTok::Star},
    TBasicWord{"/", BTok::Slash}, TBasicWord{"\\", BTok::Backslash}, TBasicWord{"^", BTok::Caret},
    TBasicWord{"&", BTok::Amp}, TBasicWord{"=", BTok::Eq}, TBasicWord{"<", BTok::Lt}, TBasicWord{">", BTok::Gt},
    TBasicWord{"(", BTok::LParen}, TBasicWord{")", BTok::RParen}, TBasicWord{",", BTok::Comma},
    TBasicWord{".", BTok::Dot}, TBasicWord{":", BTok::Colon},
};

class TBasicLexer : TScanner {
public:
    explicit TBasicLexer(const QString& s) : TScanner(s) {}

    std::vector<TBasicToken> Run()
    {
        // The second callback tells whether the token just read is kept; it sees the tokens kept
        // so far in order to judge line ends.
        return ReadTokens<TBasicToken>([this] { SkipBlanks(); }, [this](TBasicToken& t, const std::vector<TBasicToken>& out) {
            Read(t);
            // A line end counts only after some other token, so leading blank lines and lines
            // holding just a comment add no Eol.
            if (t.Kind == BTok::Eol) return !out.empty() && out.back().Kind != BTok::Eol;
            // Rem is not in the keyword table and so comes as an identifier. The whole word must
            // match: "Remark" stays a name.
            if (t.Kind != BTok::Ident || t.Text.compare(QLatin1String("Rem"), Qt::CaseInsensitive) != 0) return true;
            SkipToLineEnd();
            return false;
        });
    }

private:
    // Stops on the line end without consuming it, so that the Eol closing the statement before a
    // comment is still produced.
    void SkipToLineEnd()
    {
        while (P < S.size() && S[P] != QLatin1Char('\n')) ++P;
    }

    // Blanks, comments and line continuations; a line end is a token.
    void SkipBlanks()
    {
        while (P < S.size()) {
            const QChar c = S[P];
            if (c == QLatin1Char('\'')) { SkipToLineEnd(); continue; }
            // An underscore touching a name character on either side belongs to a name and never
            // joins lines. On success ContinuesLine has already moved P, so the loop goes on from
            // there.
            if (c == QLatin1Char('_') && !IsNameChar(At(P + 1)) && (P == 0 || !IsNameChar(S[P - 1]))
                && ContinuesLine(P + 1))
                continue;
            // The line end is tested first because isSpace is true for it as well; otherwise
            // statements would run together.
            if (c == QLatin1Char('\n') || !c.isSpace()) return;
            ++P;
        }
    }

    // " _" followed by blanks up to the line end: the statement goes on in the next line.
    bool ContinuesLine(qsizetype from)
    {
        // Scans with a copy of the position, so that P is untouched when other text follows the
        // underscore.
        qsizetype q = from;
        while (q < S.size() && S[q] != QLatin1Char('\n') && S[q].isSpace()) ++q;
        if (q < S.size() && S[q] != QLatin1Char('\n')) return false;
        P = q;
        // Consuming the line end here keeps it from becoming an Eol token.
        if (q < S.size()) Advance();
        return true;
    }

    void Read(TBasicToken& t)
    {
        const QChar c = S[P];
        if (c == QLatin1Char('\n')) {
            Advance();
            t.Kind = BTok::Eol;
            return;
        }
        if (IsNameStart(c)) {
            t.Text = ReadName();
            t.Kind = WordKind(BasicKeywords, t.Text, BTok::Ident);
            return;
        }
        // A dot starts a number only when a digit follows, as in .5; otherwise it is the member
        // operator.
        if (c.isDigit() || (c == QLatin1Char('.') && At(P + 1).isDigit())) return ReadNumber(t);
        // The ampersand is also the concatenation operator, so this must be tried before the
        // symbols, and it needs the letter and a digit right behind it. In "a & b" it falls
        // through to Amp.
        if (c == QLatin1Char('&') && (At(P + 1).toUpper() == QLatin1Char('H') || At(P + 1).toUpper() == QLatin1Char('O'))
            && (At(P + 2).isDigit() || (At(P + 1).toUpper() == QLatin1Char('H') && IsHexDigit(At(P + 2)))))
            return ReadRadix(t);
        if (c == QLatin1Char('"')) {
            if (!ReadQuoted(c, t.Text)) Fail(QStringLiteral("Unterminated string"), t.Line, t.Col);
            t.Kind = BTok::Str;
            return;
        }
        if (c == QLatin1Char('#')) return ReadDate(t);
        if (!ReadSymbol(BasicSymbols, t.Kind)) Fail(QStringLiteral("Illegal character in input: '%1'").arg(c), t.Line, t.Col);
    }

    static bool IsHexDigit(QChar c)
    {
        return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    }

    void ReadRadix(TBasicToken& t)
    {
        const bool hex = At(P + 1).toUpper() == QLatin1Char('H');
        P += 2;
        uint64_t v = 0;
        const int base = hex ? 16 : 8;
        while (P < S.size() && (hex ? IsHexDigit(S[P]) : (S[P] >= QLatin1Char('0') && S[P] <= QLatin1Char('7')))) {
            const int d = S[P].isDigit() ? S[P].unicode() - '0' : S[P].toUpper().unicode() - 'A' + 10;
            // Tested before the multiplication: the top 4 bits (3 for octal) must still be free,
            // so 16 hex digits fit and a 17th fails unless the leading ones are zeros.
            if (v > (UINT64_MAX >> (hex ? 4 : 3))) Fail(QStringLiteral("Number out of range"), t.Line, t.Col);
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            ++P;
        }
        if (At(P) == QLatin1Char('&')) ++P;   // the Long type mark
        t.Kind = BTok::Int;
        // The bit pattern is kept: sixteen F digits give -1, while &HFFFF is 65535.
        t.Int = static_cast<int64_t>(v);
    }

    void ReadNumber(TBasicToken& t)
    {
        // The qualification is needed because this class's own ReadNumber hides the scanner's.
        const TNumber n = TScanner::ReadNumber();
        if (!n.Ok) Fail(QStringLiteral("Number out of range"), t.Line, t.Col);
        t.Kind = n.Whole ? BTok::Int : BTok::Float;
        t.Int = n.Int;
        t.Float = n.Float;
    }

    // #month/day/year#, #year-month-day#, a time of day h:mm[:ss] [AM|PM], or both: the same day
    // whatever the locale. Years 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
    void ReadDate(TBasicToken& t)
    {
        const qsizetype close = S.indexOf(QLatin1Char('#'), P + 1);
        const qsizetype lineEnd = S.indexOf(QLatin1Char('\n'), P + 1);
        // The closing # must be on the same line, so a stray # cannot swallow the lines after it.
        if (close < 0 || (lineEnd >= 0 && lineEnd < close)) Fail(QStringLiteral("Unterminated date literal"), t.Line, t.Col);
        const QString text = S.mid(P + 1, close - P - 1).trimmed();
        P = close + 1;
        if (!DateLiteralValue(text, t.Float)) Fail(QStringLiteral("Invalid date literal: '%1'").arg(text), t.Line, t.Col);
        t.Kind = BTok::Date;
    }

    static bool DateLiteralValue(const QString& text, double& value)
    {
        // The \2 demands the same separator twice, so 12/31-2024 is refused.
        static const QRegularExpression form(QStringLiteral(
            "^(?:(\\d{1,4})([/-])(\\d{1,2})\\2(\\d{1,4}))?\\s*"
            "(?:(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?$"));
        const QRegularExpressionMatch m = form.match(text);
        // Both halves of the pattern are optional, so it would match an empty text, which is
        // therefore refused here.
        if (text.isEmpty() || !m.hasMatch()) return false;
        TDateTime day = 0, time = 0;
        if (m.capturedLength(1) > 0) {
            int a = m.captured(1).toInt(), b = m.captured(3).toInt(), y = m.captured(4).toInt();
            const bool yearFirst = m.capturedLength(1) > 2;
            // For 2024-12-31, a, b, y start as 2024, 12, 31; the first swap gives 31, 12, 2024 and
            // the second 12, 31, 2024.
            if (yearFirst) std::swap(y, a), std::swap(a, b);   // y-m-d: a month, b day
            if (!yearFirst && m.capturedLength(4) <= 2) y += y < 30 ? 2000 : 1900;
            if (!TryEncodeDate(y, a, b, day)) return false;
        }
        if (m.capturedLength(5) > 0) {
            int hour = m.captured(5).toInt();
            const QString half = m.captured(8).toUpper();
            if (!half.isEmpty()) {
                if (hour < 1 || hour > 12) return false;
                // The remainder turns 12 AM into 0 and 12 PM into 12, while 1 PM becomes 13.
                hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
            }
            // Seconds left out are an empty capture, which toInt reads as 0.
            if (!TryEncodeTime(hour, m.captured(6).toInt(), m.captured(7).toInt(), 0, time)) return false;
        }
        value = ComposeDateTime(day, time);
        return true;
    }
};

}  // namespace

std::vector<TBasicToken> TokenizeBasic(const QString& source)
{
    return TBasicLexer(source).Run();
}

QString BasicTokenText(BTok kind)
{
    switch (kind) {
    case BTok::End: return QStringLiteral("end of file");
    case BTok::Eol: return QStringLiteral("end of line");
    case BTok::Ident: return QStringLiteral("identifier");
    case BTok::Int: case BTok::Float: return QStringLiteral("number");
    case BTok::Str: return QStringLiteral("string");
    case BTok::Date: return QStringLiteral("date");
    default: break;
    }
    // Keywords and symbols are looked up in the lexer's own tables, so a new row there also serves
    // the messages.
    return QuotedWord(kind, BasicKeywords, BasicSymbols);
}

}  // namespace brs::script
