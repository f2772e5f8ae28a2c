// A catalogue's plural rule: the "Plural-Forms" line of a message catalogue's header ("nplurals=3;
// plural=(n%10==1 && n%100!=11 ? 0 : ...);"), whose expression in C syntax picks the form a number takes.
// The expression is read once into a small tree whose nesting is bounded when it is read; it computes in
// unsigned numbers as gettext does, and a division by zero gives 0.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace brs {

class TPluralRule {
public:
    // The rule of English and most Western languages: "nplurals=2; plural=(n != 1);".
    TPluralRule();
    ~TPluralRule();
    TPluralRule(const TPluralRule&);
    TPluralRule& operator=(const TPluralRule&);

    // The rule of a catalogue header's "Plural-Forms" line; the English rule when the header has none.
    // Raises EReadError naming what is wrong when the line is there but cannot be read.
    static TPluralRule FromHeader(const QString& Header);
    // The rule of a "nplurals=N; plural=EXPR;" text; raises EReadError when it cannot be read.
    static TPluralRule Parse(const QString& Text);

    int Count() const { return FCount; }
    // The index of the form for N, always below Count().
    int FormOf(unsigned long long N) const;

    struct TNode;

private:
    TPluralRule(int Count, std::shared_ptr<const TNode> Root);

    int FCount = 2;
    std::shared_ptr<const TNode> FRoot;
};

}  // namespace brs
