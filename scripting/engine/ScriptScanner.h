// The reading both script lexers share: the position in the source with its line and column, names,
// decimal numbers, quoted texts, and look-ups in the tables of words and symbols.
#pragma once

#include "ScriptError.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brs::script {

// A keyword or symbol and its token kind.
template <class K>
struct TWord {
    const char* Text;
    K Kind;
};

// The kind of a keyword of the table (any case), or `fallback`.
template <class K, size_t N>
K WordKind(const std::array<TWord<K>, N>& table, const QString& text, K fallback)
{
    for (const TWord<K>& w : table)
        if (text.compare(QLatin1String(w.Text), Qt::CaseInsensitive) == 0) return w.Kind;
    return fallback;
}

// "'text'" of the first entry of that kind in the first table that has one; "token" when none does.
template <class K, class... TTables>
QString QuotedWord(K kind, const TTables&... tables)
{
    const char* found = nullptr;
    const auto look = [&](const auto& table) {
        for (const auto& w : table)
            if (!found && w.Kind == kind) found = w.Text;
    };
    (look(tables), ...);
    return found ? QStringLiteral("'%1'").arg(QLatin1String(found)) : QStringLiteral("token");
}

class TScanner {
public:
    explicit TScanner(const QString& source) : S(source) {}

protected:
    const QString& S;
    qsizetype P = 0;
    int Line = 1;
    qsizetype LineStart = 0;

    // A decimal number: whole when it has neither fraction nor exponent and fits 64 bits.
    struct TNumber {
        bool Ok = false;   // false: no finite number
        bool Whole = false;
        int64_t Int = 0;
        double Float = 0;
        QString Text;
    };

    // The tokens up to the end of the source, the last one the end: `skip` passes over what lies between
    // tokens, `read` reads the token at P and says whether it counts (it sees those before it).
    template <class TToken, class TSkip, class TRead>
    std::vector<TToken> ReadTokens(TSkip skip, TRead read)
    {
        std::vector<TToken> out;
        for (;;) {
            skip();
            TToken t;
            t.Line = Line;
            t.Col = Col();
            if (P >= S.size()) {
                out.push_back(t);
                return out;
            }
            if (read(t, out)) out.push_back(std::move(t));
        }
    }

    int Col() const { return static_cast<int>(P - LineStart) + 1; }
    QChar At(qsizetype i) const { return i < S.size() ? S[i] : QChar(); }
    [[noreturn]] void Fail(const QString& message, int line, int col) const { throw EScriptError(message, line, col); }

    // One character on; past a line end the next line starts.
    void Advance()
    {
        if (S[P] == QLatin1Char('\n')) {
            ++Line;
            LineStart = P + 1;
        }
        ++P;
    }

    static bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // The name that starts at P.
    QString ReadName()
    {
        const qsizetype start = P;
        while (P < S.size() && IsNameChar(S[P])) ++P;
        return S.mid(start, P - start);
    }

    // Digits, a fraction after '.' and an exponent after 'e' or 'E', from P.
    TNumber ReadNumber();

    // The text between the quote at P and the next one on the line; a doubled quote stands for one.
    // False when the line or the source ends first.
    bool ReadQuoted(QChar quote, QString& text);

    // The symbol of the table at P (the table lists longer symbols first).
    template <class K, size_t N>
    bool ReadSymbol(const std::array<TWord<K>, N>& table, K& kind)
    {
        for (const TWord<K>& w : table) {
            const auto len = static_cast<qsizetype>(std::char_traits<char>::length(w.Text));
            if (QStringView(S).mid(P, len) == QLatin1String(w.Text)) {
                kind = w.Kind;
                P += len;
                return true;
            }
        }
        return false;
    }
};

}  // namespace brs::script
