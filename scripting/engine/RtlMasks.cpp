// The library Masks: file-name masks as the run time's masks unit matches them. A mask is read ignoring
// case: "*" stands for any run of characters, "?" for one character, "[abc]" and "[a-z]" for one of a set
// and "[!a-z]" for one outside it; any other character stands for itself. A set left open is an
// EMaskException "Invalid mask".
#include "RuntimeTable.h"

#include "foundation/objects/Classes.h"

#include <vector>

namespace brs::script {

// One position of a mask.
struct TMaskPart {
    enum Kind { Literal, One, Star, Set } K = Literal;
    QChar C;                                   // Literal
    std::vector<std::pair<QChar, QChar>> Ranges;   // Set, folded to lower case
    bool Negated = false;
};

namespace {

QChar Fold(QChar c) { return c.toLower(); }

[[noreturn]] void InvalidMask(const QString& mask)
{
    throw EScriptClassedError(QStringLiteral("EMaskException"), QStringLiteral("'%1' is an invalid mask").arg(mask));
}

// "[...]" from just after the "[": ranges, single characters, a leading "!" negates.
qsizetype ReadSet(const QString& mask, qsizetype i, TMaskPart& part)
{
    part.K = TMaskPart::Set;
    if (i < mask.size() && mask[i] == u'!') { part.Negated = true; ++i; }
    while (i < mask.size() && mask[i] != u']') {
        const QChar lo = Fold(mask[i]);
        if (i + 2 < mask.size() && mask[i + 1] == u'-' && mask[i + 2] != u']') {
            part.Ranges.emplace_back(lo, Fold(mask[i + 2]));
            i += 3;
        } else {
            part.Ranges.emplace_back(lo, lo);
            ++i;
        }
    }
    if (i >= mask.size()) InvalidMask(mask);
    return i + 1;
}

std::vector<TMaskPart> ParseMask(const QString& mask)
{
    std::vector<TMaskPart> parts;
    for (qsizetype i = 0; i < mask.size();) {
        TMaskPart part;
        const QChar c = mask[i++];
        if (c == u'*') {
            if (!parts.empty() && parts.back().K == TMaskPart::Star) continue;
            part.K = TMaskPart::Star;
        } else if (c == u'?') {
            part.K = TMaskPart::One;
        } else if (c == u'[') {
            i = ReadSet(mask, i, part);
        } else {
            part.C = Fold(c);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool MatchesOne(const TMaskPart& part, QChar c)
{
    c = Fold(c);
    switch (part.K) {
    case TMaskPart::One: return true;
    case TMaskPart::Literal: return part.C == c;
    case TMaskPart::Set: {
        bool in = false;
        for (const auto& [lo, hi] : part.Ranges) in = in || (c >= lo && c <= hi);
        return in != part.Negated;
    }
    case TMaskPart::Star: break;
    }
    return false;
}

// Stars backtrack to the last one seen only: linear in name length times mask length at worst.
bool Matches(const std::vector<TMaskPart>& parts, const QString& name)
{
    size_t p = 0;
    qsizetype n = 0;
    size_t starPart = SIZE_MAX;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < parts.size() && parts[p].K == TMaskPart::Star) {
            starPart = p++;
            starName = n;
        } else if (p < parts.size() && MatchesOne(parts[p], name[n])) {
            ++p;
            ++n;
        } else if (starPart != SIZE_MAX) {
            p = starPart + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < parts.size() && parts[p].K == TMaskPart::Star) ++p;
    return p == parts.size();
}

}  // namespace

// A mask a script made with TMask.Create.
class TScriptMask : public TPersistent {
    BRS_CLASS(TScriptMask, TPersistent)
public:
    TScriptMask() = default;
    explicit TScriptMask(const QString& mask) : FParts(ParseMask(mask)) {}
    bool Matches(const QString& name) const { return brs::script::Matches(FParts, name); }

private:
    std::vector<TMaskPart> FParts;
};

BRS_PUBLISHED(TScriptMask)

bool MatchesMask(const QString& name, const QString& mask) { return Matches(ParseMask(mask), name); }

void InstallMasks(TatLibrary& lib)
{
    DefineFunctions(lib, {{"MatchesMask", 2, 0, [](TatCall& c) { return Variant(MatchesMask(S(c, 0), S(c, 1))); }}});
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& mask = lib.DefineClass(QStringLiteral("TMask"), &object, &TScriptMask::StaticClass());
    mask.DefineMethod(QStringLiteral("Create"), 1, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(new TScriptMask(S(c, 0))));
    }, true);
    mask.DefineMethod(QStringLiteral("Matches"), 1, true, [](TatCall& c) {
        c.Result = static_cast<TScriptMask*>(c.Object())->Matches(S(c, 0));
    });
    mask.SetFreedWithScripter(true);
}

}  // namespace brs::script
