// The library StrUtils: replacing, containing, starting and ending (the ...Str routines compare case
// sensitively, the ...Text ones not, the Ansi... names are the same routines), left, right and middle
// parts, DupeString, ReverseString, PosEx and the index of a text in an array.
#include "RuntimeTable.h"
#include "ScriptOps.h"

namespace brs::script {
namespace {

Qt::CaseSensitivity Case(bool sensitive) { return sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive; }

template <bool Sensitive>
Variant Replace(TatCall& c)
{
    QString s = S(c, 0);
    const QString from = S(c, 1);
    if (from.isEmpty()) return s;   // nothing to look for leaves the text as it is
    s.replace(from, S(c, 2), Case(Sensitive));
    CheckStringLength(s.size());
    return s;
}

template <bool Sensitive>
Variant Contains(TatCall& c) { return S(c, 0).contains(S(c, 1), Case(Sensitive)); }
template <bool Sensitive>
Variant Starts(TatCall& c) { return S(c, 1).startsWith(S(c, 0), Case(Sensitive)); }
template <bool Sensitive>
Variant Ends(TatCall& c) { return S(c, 1).endsWith(S(c, 0), Case(Sensitive)); }

// The index of the text in the array, -1 when it is not there.
template <bool Sensitive>
Variant Index(TatCall& c)
{
    const QString s = S(c, 0);
    const Variant& list = c.Arg(1);
    const int n = list.IsArray() ? list.ArrayLength() : 0;
    for (int i = 0; i < n; ++i)
        if (list.ArrayItem(i).ToString().compare(s, Case(Sensitive)) == 0) return i;
    return -1;
}

template <bool Sensitive>
Variant Match(TatCall& c) { return Index<Sensitive>(c).ToInt() >= 0; }

Variant LeftStr(TatCall& c)
{
    const int64_t n = I64(c, 1);
    return n <= 0 ? QString() : S(c, 0).left(static_cast<qsizetype>(n));
}

Variant RightStr(TatCall& c)
{
    const int64_t n = I64(c, 1);
    return n <= 0 ? QString() : S(c, 0).right(static_cast<qsizetype>(n));
}

Variant DupeString(TatCall& c)
{
    const QString s = S(c, 0);
    const int64_t n = I64(c, 1);
    if (n <= 0 || s.isEmpty()) return QString();
    CheckStringLength(static_cast<qsizetype>(std::min<int64_t>(n, MaxScriptString + 1) * s.size()));
    return s.repeated(static_cast<qsizetype>(n));
}

// StringOfChar(Ch, Count): Count copies of the first character of Ch.
Variant StringOfChar(TatCall& c)
{
    const QString ch = S(c, 0);
    const int64_t n = I64(c, 1);
    if (n <= 0) return QString();
    CheckStringLength(static_cast<qsizetype>(std::min<int64_t>(n, MaxScriptString + 1)));
    return QString(static_cast<qsizetype>(n), ch.isEmpty() ? QChar() : ch[0]);
}

Variant ReverseString(TatCall& c)
{
    QString s = S(c, 0);
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

void InstallStrUtils(TatLibrary& lib)
{
    DefineFunctions(lib, {
        {"ReplaceStr", 3, 0, Replace<true>},        {"AnsiReplaceStr", 3, 0, Replace<true>},
        {"ReplaceText", 3, 0, Replace<false>},      {"AnsiReplaceText", 3, 0, Replace<false>},
        {"ContainsStr", 2, 0, Contains<true>},      {"AnsiContainsStr", 2, 0, Contains<true>},
        {"ContainsText", 2, 0, Contains<false>},    {"AnsiContainsText", 2, 0, Contains<false>},
        {"StartsStr", 2, 0, Starts<true>},          {"AnsiStartsStr", 2, 0, Starts<true>},
        {"StartsText", 2, 0, Starts<false>},        {"AnsiStartsText", 2, 0, Starts<false>},
        {"EndsStr", 2, 0, Ends<true>},              {"AnsiEndsStr", 2, 0, Ends<true>},
        {"EndsText", 2, 0, Ends<false>},            {"AnsiEndsText", 2, 0, Ends<false>},
        {"IndexStr", 2, 0, Index<true>},            {"AnsiIndexStr", 2, 0, Index<true>},
        {"IndexText", 2, 0, Index<false>},          {"AnsiIndexText", 2, 0, Index<false>},
        {"MatchStr", 2, 0, Match<true>},            {"AnsiMatchStr", 2, 0, Match<true>},
        {"MatchText", 2, 0, Match<false>},          {"AnsiMatchText", 2, 0, Match<false>},
        {"LeftStr", 2, 0, LeftStr},                 {"AnsiLeftStr", 2, 0, LeftStr},
        {"RightStr", 2, 0, RightStr},               {"AnsiRightStr", 2, 0, RightStr},
        {"MidStr", 3, 0, CopyText},                 {"AnsiMidStr", 3, 0, CopyText},
        {"DupeString", 2, 0, DupeString},           {"StringOfChar", 2, 0, StringOfChar},
        {"ReverseString", 1, 0, ReverseString},     {"AnsiReverseString", 1, 0, ReverseString},
        {"PosEx", 3, 1, PosText},
    });
}

}  // namespace brs::script
