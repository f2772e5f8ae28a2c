/*
 * Turns a catalogue's plural expression into a tree and evaluates it for a number to pick a text
 * form. FromHeader finds the rule's line, Parse checks the number of forms and has
 * TExpressionReader build the tree, and FormOf walks it. A malformed rule raises EReadError while
 * it is read; evaluation raises nothing and FormOf answers a form within the count for every
 * number. The tree is constant once read, so copies of a rule share it.
 */
#include "PluralForms.h"

#include "foundation/base/SysUtils.h"

#include <QRegularExpression>
#include <array>
#include <cstdint>

namespace brs {

namespace {

using TNumber = unsigned long long;

// The deepest the reader goes: each precedence level it passes counts, about ten for a bracket or "?:".
constexpr int MaxDepth = 200;
// The most binary operators of an expression; real rules have below 20.
constexpr int MaxOperators = 256;
// The most forms a rule may have.
constexpr int MaxForms = 16;

// Number and N are the leaves; Not has one argument, Choice three and the others two.
enum class TOp : uint8_t { Number, N, Not, Mul, Div, Mod, Add, Sub, Less, LessEq, Greater, GreaterEq, Eq, NotEq, And, Or, Choice };

// The binary operators by precedence level, loosest first (as C binds them); "?:" is looser still.
struct TBinary {
    // Null in the unfilled places of a level, which Binary passes over.
    const char* Text;
    TOp Op;
};
constexpr std::array<std::array<TBinary, 4>, 6> BinaryLevels{{
    {{{"||", TOp::Or}}},
    {{{"&&", TOp::And}}},
    {{{"==", TOp::Eq}, {"!=", TOp::NotEq}}},
    {{{"<=", TOp::LessEq}, {">=", TOp::GreaterEq}, {"<", TOp::Less}, {">", TOp::Greater}}},
    {{{"+", TOp::Add}, {"-", TOp::Sub}}},
    {{{"*", TOp::Mul}, {"/", TOp::Div}, {"%", TOp::Mod}}},
}};

}  // namespace

// One operation of the tree. Arg is filled from index 0 with as many children as the operation
// takes and is null beyond them, so Eval may ask only for those.
struct TPluralRule::TNode {
    TOp Op = TOp::Number;
    TNumber Value = 0;
    std::array<std::unique_ptr<TNode>, 3> Arg;

    TNumber Eval(TNumber n) const
    {
        const auto a = [&](int i) { return Arg[static_cast<size_t>(i)]->Eval(n); };
        switch (Op) {
        case TOp::Number: return Value;
        case TOp::N: return n;
        case TOp::Not: return !a(0);
        case TOp::Mul: return a(0) * a(1);
        // Here and in Mod a zero divisor gives 0, where C++ leaves the result undefined. A rule
        // such as "10 / n" can thus be evaluated for n = 0.
        case TOp::Div: { const TNumber d = a(1); return d == 0 ? 0 : a(0) / d; }
        case TOp::Mod: { const TNumber d = a(1); return d == 0 ? 0 : a(0) % d; }
        case TOp::Add: return a(0) + a(1);
        // The numbers are unsigned, so 1 - 2 wraps to the largest value instead of -1; as a final
        // result, FormOf turns that into form 0.
        case TOp::Sub: return a(0) - a(1);
        case TOp::Less: return a(0) < a(1);
        case TOp::LessEq: return a(0) <= a(1);
        case TOp::Greater: return a(0) > a(1);
        case TOp::GreaterEq: return a(0) >= a(1);
        case TOp::Eq: return a(0) == a(1);
        case TOp::NotEq: return a(0) != a(1);
        case TOp::And: return a(0) && a(1);
        case TOp::Or: return a(0) || a(1);
        case TOp::Choice: return a(0) ? a(1) : a(2);
        }
        return 0;
    }
};

namespace {

using TNode = TPluralRule::TNode;
using TNodePtr = std::unique_ptr<TNode>;

[[noreturn]] void Fail(const QString& Why) { throw EReadError(QStringLiteral("The plural rule %1").arg(Why)); }

TNodePtr Make(TOp Op, TNodePtr A = nullptr, TNodePtr B = nullptr, TNodePtr C = nullptr)
{
    auto node = std::make_unique<TNode>();
    node->Op = Op;
    node->Arg = {std::move(A), std::move(B), std::move(C)};
    return node;
}

// A recursive-descent reader of the C expression, one precedence level per function.
class TExpressionReader {
public:
    explicit TExpressionReader(const QString& Text) : FText(Text.toLatin1()) {}

    TNodePtr ReadAll()
    {
        TNodePtr root = Choice(0);
        SkipBlanks();
        // A valid start may leave text behind: "n 1" stops after n, and the rest is refused rather
        // than ignored.
        if (FAt != FText.size()) Fail(QStringLiteral("has \"%1\" where its expression should end").arg(QString::fromLatin1(FText.mid(FAt, 10))));
        return root;
    }

private:
    void SkipBlanks()
    {
        while (FAt < FText.size() && QChar::isSpace(FText[FAt])) ++FAt;
    }
    // Passes blanks and then the token. On a mismatch only the blanks are passed, so the callers
    // can try one token after another.
    bool Take(const char* Token)
    {
        SkipBlanks();
        const qsizetype length = qstrlen(Token);
        if (FText.mid(FAt, length) != Token) return false;
        // "<" is no "<=", "!" no "!=", "=" alone is no operator.
        if (length == 1 && FAt + 1 < FText.size() && FText[FAt + 1] == '=' && QByteArray("<>!").contains(Token[0]))
            return false;
        FAt += length;
        return true;
    }
    // Keeps the recursion from exhausting the call stack on input such as thousands of brackets.
    // The depth travels as a parameter, so it falls back by itself on return.
    void Enter(int Depth) const
    {
        if (Depth > MaxDepth) Fail(QStringLiteral("is nested too deeply"));
    }

    TNodePtr Choice(int Depth)
    {
        Enter(Depth);
        TNodePtr condition = Binary(0, Depth + 1);
        if (!Take("?")) return condition;
        TNodePtr yes = Choice(Depth + 1);
        if (!Take(":")) Fail(QStringLiteral("has a \"?\" without its \":\""));
        // Reading this branch with Choice groups to the right, as in C: "n==1 ? 0 : n==2 ? 1 : 2"
        // has its second choice inside the first one's last branch.
        TNodePtr no = Choice(Depth + 1);
        return Make(TOp::Choice, std::move(condition), std::move(yes), std::move(no));
    }

    // Reads operands one level tighter and joins them while operators of this level follow, which
    // groups to the left: "10-3-2" is (10-3)-2 = 5. Past the last level it hands over to Unary.
    TNodePtr Binary(size_t Level, int Depth)
    {
        Enter(Depth);
        if (Level == BinaryLevels.size()) return Unary(Depth + 1);
        TNodePtr left = Binary(Level + 1, Depth + 1);
        for (;;) {
            const TBinary* found = nullptr;
            for (const TBinary& op : BinaryLevels[Level])
                if (op.Text && Take(op.Text)) {
                    found = &op;
                    break;
                }
            if (!found) return left;
            left = Make(found->Op, std::move(left), Binary(Level + 1, Depth + 1));
            // A chain such as "n+n+n" deepens the tree on the left without deepening this
            // recursion, so MaxDepth does not catch it. This count, kept over the whole
            // expression, bounds how deep Eval goes on such a chain.
            if (++FOperators > MaxOperators) Fail(QStringLiteral("is too long"));
        }
    }

    TNodePtr Unary(int Depth)
    {
        Enter(Depth);
        // The operand is read by Unary, so "!" binds tighter than any binary operator: "!n == 0"
        // is (!n) == 0.
        if (Take("!")) return Make(TOp::Not, Unary(Depth + 1));
        if (Take("(")) {
            TNodePtr inner = Choice(Depth + 1);
            if (!Take(")")) Fail(QStringLiteral("has a \"(\" without its \")\""));
            return inner;
        }
        SkipBlanks();
        if (FAt < FText.size() && FText[FAt] == 'n') {
            ++FAt;
            return Make(TOp::N);
        }
        const qsizetype from = FAt;
        while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') ++FAt;
        if (FAt == from) Fail(QStringLiteral("has \"%1\" where a number or n should be").arg(QString::fromLatin1(FText.mid(FAt, 10))));
        bool ok = false;
        TNodePtr number = Make(TOp::Number);
        number->Value = FText.mid(from, FAt - from).toULongLong(&ok);
        if (!ok) Fail(QStringLiteral("has a number too large"));
        return number;
    }

    QByteArray FText;
    qsizetype FAt = 0;
    int FOperators = 0;
};

}  // namespace

// The English rule: the comparison gives form 0 for 1 and form 1 for every other number.
TPluralRule::TPluralRule() : TPluralRule(Parse(QStringLiteral("nplurals=2; plural=(n != 1);"))) {}
TPluralRule::TPluralRule(int Count, std::shared_ptr<const TNode> Root) : FCount(Count), FRoot(std::move(Root)) {}
TPluralRule::~TPluralRule() = default;
TPluralRule::TPluralRule(const TPluralRule&) = default;
TPluralRule& TPluralRule::operator=(const TPluralRule&) = default;

TPluralRule TPluralRule::Parse(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*nplurals\\s*=\\s*(\\d+)\\s*;\\s*plural\\s*=([^;]*);?\\s*$"));
    const auto match = re.match(Text);
    if (!match.hasMatch()) Fail(QStringLiteral("\"%1\" is not of the form \"nplurals=N; plural=EXPRESSION;\"").arg(Text));
    const int count = match.captured(1).toInt();
    // Digits too long for an int convert to 0, so such a count is refused here as well.
    if (count < 1 || count > MaxForms) Fail(QStringLiteral("asks for %1 forms").arg(match.captured(1)));
    return TPluralRule(count, TExpressionReader(match.captured(2)).ReadAll());
}

TPluralRule TPluralRule::FromHeader(const QString& Header)
{
    static const QRegularExpression line(QStringLiteral("^Plural-Forms:(.*)$"),
                                         QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const auto match = line.match(Header);
    // A header without the line gets the default rule; a line that is there but malformed raises
    // from Parse.
    return match.hasMatch() ? Parse(match.captured(1)) : TPluralRule();
}

int TPluralRule::FormOf(unsigned long long N) const
{
    const TNumber form = FRoot->Eval(N);
    // The count and the expression are declared apart and may disagree: "nplurals=2; plural=n"
    // gives 5 for n = 5, which becomes form 0. The comparison comes before the cast, so a huge
    // value cannot narrow into range.
    return form < TNumber(FCount) ? static_cast<int>(form) : 0;
}

}  // namespace brs
