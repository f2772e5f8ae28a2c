// Sorting a collection of 100 000 items by property values: our Sort (a key per item, then Hoare partitions
// moving items through Exchange) next to std::sort over the same precomputed keys, and next to the quicksort
// that makes a key afresh for every comparison. Prints one line per sort; the ratio is ours / (keys +
// std::sort) in time (at most 2 is the goal).
// Usage: brs_bench_sort [items]
#include "foundation/objects/XOMSort.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace brs;

namespace {

class TBenchItem : public TXOMObject {
    BRS_CLASS(TBenchItem, TXOMObject)
public:
    explicit TBenchItem(TCollection* Collection) : TXOMObject(Collection) {}
    QString Title;
    int Size = 0;
    int Order = 0;  // the place it was made at, to compare orders
};

BRS_PUBLISHED(TBenchItem,
    prop("Title", &Self::Title),
    prop("Size", &Self::Size))

// Titles from a pool of 5000 words, so many items share a title; sizes from 0 to 99.
TOwnedPtr<TXOMClass> Items(int n)
{
    TOwnedPtr<TXOMClass> c(NewObject<TXOMClass>(&TBenchItem::StaticClass(), QStringLiteral("bench")));
    std::mt19937 random(2026);
    std::vector<QString> words;
    for (int i = 0; i < 5000; ++i) {
        QString w;
        for (int k = 0, len = 4 + static_cast<int>(random() % 8); k < len; ++k) w += QChar(char16_t('a' + random() % 26));
        words.push_back(w);
    }
    for (int i = 0; i < n; ++i) {
        auto* item = static_cast<TBenchItem*>(c->Add());
        item->Title = words[random() % words.size()];
        item->Size = static_cast<int>(random() % 100);
        item->Order = i;
    }
    return c;
}

std::vector<TOMProp*> Definitions(TXOMClass& c, const QStringList& names)
{
    std::vector<TOMProp*> defs;
    for (const QString& name : names) defs.push_back(c.GetItems(0)->GetProperty(name));
    return defs;
}

double Milliseconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The quicksort with a key made for every comparison.
void KeyPerComparison(TXOMClass& c, const std::vector<TOMProp*>& defs, int L, int R)
{
    const auto key = [&](int i) { return TXOMQuickSort::SortKey(c.GetItems(i), defs, {}); };
    const QByteArray p = key((L + R) / 2);
    int i = L, j = R;
    do {
        while (key(i) < p) ++i;
        while (key(j) > p) --j;
        if (i <= j) {
            c.Exchange(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (L < j) KeyPerComparison(c, defs, L, j);
    if (i < R) KeyPerComparison(c, defs, i, R);
}

int OrderAt(TXOMClass& c, int i) { return static_cast<TBenchItem*>(c.GetItems(i))->Order; }

// The best of three runs of Work on a fresh collection each time; Work returns its own time in milliseconds
// and leaves its collection in Last.
template <class Work>
double Best(int n, TOwnedPtr<TXOMClass>& Last, const Work& work)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        Last = Items(n);
        best = std::min(best, work(*Last));
    }
    return best;
}

void Run(int n, const QStringList& names)
{
    TOwnedPtr<TXOMClass> ours, slow, plain;
    const double oursMs = Best(n, ours, [&](TXOMClass& c) {
        QElapsedTimer t;
        t.start();
        c.Sort(names, stAscending);
        return Milliseconds(t);
    });
    double keysMs = 1e300, stdMs = 1e300;
    Best(n, plain, [&](TXOMClass& c) {
        const std::vector<TOMProp*> defs = Definitions(c, names);
        QElapsedTimer t;
        t.start();
        std::vector<std::pair<QByteArray, int>> keys;
        keys.reserve(n);
        for (int i = 0; i < n; ++i) keys.emplace_back(TXOMQuickSort::SortKey(c.GetItems(i), defs, {}), i);
        keysMs = std::min(keysMs, Milliseconds(t));
        t.start();
        std::sort(keys.begin(), keys.end());
        stdMs = std::min(stdMs, Milliseconds(t));
        return 0.0;
    });
    slow = Items(n);
    QElapsedTimer t;
    t.start();
    KeyPerComparison(*slow, Definitions(*slow, names), 0, n - 1);
    const double slowMs = Milliseconds(t);

    int differ = -1;
    for (int i = 0; i < n && differ < 0; ++i)
        if (OrderAt(*ours, i) != OrderAt(*slow, i)) differ = i;
    std::printf("%-11s %6d items: ours %7.1f ms | keys %6.1f + std::sort %6.1f = %6.1f ms | key per comparison "
                "%8.1f ms | ratio %.2f | %s\n",
                qPrintable(names.join('+')), n, oursMs, keysMs, stdMs, keysMs + stdMs, slowMs,
                oursMs / (keysMs + stdMs), differ < 0 ? "same order" : qPrintable(QStringLiteral("orders differ at %1").arg(differ)));
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    Run(n, {QStringLiteral("Title")});
    Run(n, {QStringLiteral("Title"), QStringLiteral("Size")});
    return 0;
}
