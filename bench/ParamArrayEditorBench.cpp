// The array editor listing a dc:subject bag of 5000 keywords with an xml:lang column (RefreshList up to the
// first paint), next to a plain QTreeWidget filled with the same rows and painted; prints the median of each
// and their ratio (target: within 1.5x).
// Usage: brs_bench_param_array [keywords=5000] [repeats=15]
#include "BenchTiming.h"
#include "OffscreenSettings.h"
#include "editors/params/ufMacroParamArrayEditor.h"
#include "metadata/uMacroParser.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace brs;
using namespace brs::macros;
using bench::Median;
using bench::Ms;

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings settings;
    QApplication app(argc, argv);
    const int keywords = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 15;

    TOwnedPtr<TMacroParam> bag(NewObject<TMacroParam>(nullptr));
    bag->ParamName = QStringLiteral("Subject");
    bag->ParamCommand = QStringLiteral("dc:subject");
    bag->ParamType = ptBag;
    bag->AddQualifier(QStringLiteral("xml:lang"), QStringLiteral("xml:lang"), QStringLiteral("x-default"), ptVariable,
                      macros::dtString, etEdit);
    QList<QStringList> rows;
    for (int i = 0; i < keywords; ++i) {
        const QString word = QStringLiteral("keyword %1").arg(i, 5, 10, QLatin1Char('0'));
        const QString lang = i % 3 ? QStringLiteral("en-GB") : QStringLiteral("de-DE");
        TMacroParam* element = bag->AddArrayElement(word);
        element->ParamContent = word;
        element->Qualifiers()->Items(0)->ParamContent = lang;
        rows << QStringList{word, lang};
    }

    editors::TfraMacroParamArrayEditor frame;
    frame.resize(420, 300);
    frame.SetParam(bag.get());
    frame.show();
    auto ours = [&] {
        frame.RefreshList(nullptr);
        frame.grab();
    };

    QTreeWidget peer;
    peer.setRootIsDecorated(false);
    peer.setUniformRowHeights(true);
    peer.resize(420, 300);
    peer.show();
    auto plain = [&] {
        peer.clear();
        peer.setHeaderLabels({QStringLiteral("Value"), QStringLiteral("xml:lang")});
        QList<QTreeWidgetItem*> items;
        for (const QStringList& row : rows) items << new QTreeWidgetItem(row);
        peer.addTopLevelItems(items);
        peer.grab();
    };
    // In turns, so that the load of a shared machine falls on both alike.
    std::vector<double> ourTimes, peerTimes;
    for (int i = 0; i < repeats; ++i) {
        ourTimes.push_back(Ms(ours));
        peerTimes.push_back(Ms(plain));
    }
    const double ourMs = Median(ourTimes), peerMs = Median(peerTimes);
    if (frame.lvParam->topLevelItemCount() != keywords || peer.topLevelItemCount() != keywords) {
        std::printf("the lists do not hold %d rows\n", keywords);
        return 2;
    }
    const double ratio = ourMs / peerMs;
    std::printf("%d keywords with xml:lang: array editor %.2f ms, QTreeWidget %.2f ms, ratio %.2f (target <= 1.5)\n",
                keywords, ourMs, peerMs, ratio);
    return ratio <= 1.5 ? 0 : 1;
}
