/*
 * Reads numbers and quoted texts for the script lexers, moving P past what was taken; Line stays
 * as it is, since neither form crosses a line end.
 */
#include "ScriptScanner.h"

#include <cmath>

namespace brs::script {

TScanner::TNumber TScanner::ReadNumber()
{
    const qsizetype start = P;
    bool isFloat = false;
    while (P < S.size() && S[P].isDigit()) ++P;
    // A digit must follow the point, so 1..5 yields the whole number 1 and leaves both points
    // unread.
    if (At(P) == QLatin1Char('.') && At(P + 1).isDigit()) {
        isFloat = true;
        ++P;
        while (P < S.size() && S[P].isDigit()) ++P;
    }
    if (At(P) == QLatin1Char('e') || At(P) == QLatin1Char('E')) {
        // Looks ahead with q, so that in 2else the e stays unread.
        qsizetype q = P + 1;
        if (At(q) == QLatin1Char('+') || At(q) == QLatin1Char('-')) ++q;
        if (At(q).isDigit()) {
            isFloat = true;
            P = q;
            while (P < S.size() && S[P].isDigit()) ++P;
        }
    }
    TNumber n;
    n.Text = S.mid(start, P - start);
    if (!isFloat) {
        // Digits beyond 64 bits, such as 9223372036854775808, fail here and are read as a Float
        // below, with Whole false.
        n.Int = n.Text.toLongLong(&n.Ok);
        n.Whole = n.Ok;
        if (n.Ok) return n;
    }
    n.Float = n.Text.toDouble(&n.Ok);   // QString::toDouble reads '.' whatever the locale
    n.Ok = n.Ok && std::isfinite(n.Float);
    return n;
}

bool TScanner::ReadQuoted(QChar quote, QString& text)
{
    ++P;
    for (;;) {
        if (P >= S.size() || S[P] == QLatin1Char('\n')) return false;
        if (S[P] == quote) {
            if (At(P + 1) != quote) break;
            ++P;
        }
        text += S[P++];
    }
    ++P;
    return true;
}

}  // namespace brs::script
