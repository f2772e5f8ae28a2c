// The parameter designer's RefreshTree with array content shown (up to the first paint) over a design of
// 20,000 params (100 groups of 200, every tenth a bag of five elements), over the built-in XMP schema and over
// one bag of 50,000 elements (a packet's long list), next
// to a plain QTreeWidget built recursively from the same design with the same texts and painted; prints the median of each and their ratio
// (target: within 1.5x).
// Usage: brs_bench_param_designer [repeats=9]
#include "BenchSummary.h"
#include "BenchTiming.h"
#include "OffscreenSettings.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "metadata/uMacroParser.h"
#include "metadata/uXMP_schema.h"

#include <QApplication>
#include <QTemporaryDir>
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

void FillLargeDesign(TMacroParamModel& Design)
{
    for (int g = 0; g < 100; ++g) {
        TMacroParam* group = Design.Params()->AddParam(QStringLiteral("Group %1").arg(g), QStringLiteral("g%1").arg(g), "",
                                                       ptGroup, "", macros::dtString, etDefault);
        for (int p = 0; p < 200; ++p) {
            const bool bag = p % 10 == 0;
            TMacroParam* param = group->SubParams()->AddParam(QStringLiteral("Param %1").arg(p), QStringLiteral("p%1.%2").arg(g).arg(p),
                                                              QStringLiteral("value %1").arg(p), bag ? ptBag : ptVariable, "",
                                                              macros::dtString, etEdit);
            for (int e = 0; bag && e < 5; ++e) param->AddArrayElement(Variant())->ParamContent = QStringLiteral("element %1").arg(e);
        }
    }
}

// One group holding one bag of Count elements, as a packet's long list reads.
void FillLargeBag(TMacroParamModel& Design, int Count)
{
    TMacroParam* group = Design.Params()->AddParam(QStringLiteral("Group"), QStringLiteral("g"), "", ptGroup, "",
                                                   macros::dtString, etDefault);
    TMacroParam* bag = group->SubParams()->AddParam(QStringLiteral("Bag"), QStringLiteral("g:bag"), "", ptBag, "",
                                                    macros::dtString, etEdit);
    for (int e = 0; e < Count; ++e) bag->AddArrayElement(Variant())->ParamContent = QStringLiteral("element %1").arg(e);
}

// The plain tree of the same design: each param's caption, each element "[n] value", made recursively.
QTreeWidgetItem* Build(TMacroParam* Param, const QString& Text, bool ShowElements)
{
    auto* item = new QTreeWidgetItem(QStringList{Text});
    QList<QTreeWidgetItem*> children;
    const TMacroParams* subs = Param->SubParamsIfAny();
    for (int i = 0; subs && i < subs->Count(); ++i) children << Build(subs->Items(i), subs->Items(i)->CaptionText(), ShowElements);
    const TMacroParams* elements = ShowElements && !IsArrayType(Param->ArrayElementParamType) ? Param->ArrayContentIfAny() : nullptr;
    for (int i = 0; elements && i < elements->Count(); ++i)
        children << Build(elements->Items(i), QStringLiteral("[%1] %2").arg(i + 1).arg(elements->Items(i)->StrContent()), ShowElements);
    item->addChildren(children);
    return item;
}

QTreeWidgetItem* BuildRoot(TMacroParamModel& Design, const QString& Name)
{
    auto* root = new QTreeWidgetItem(QStringList{Name});
    QList<QTreeWidgetItem*> children;
    for (int i = 0; i < Design.Params()->Count(); ++i)
        children << Build(Design.Params()->Items(i), Design.Params()->Items(i)->CaptionText(), true);
    root->addChildren(children);
    return root;
}

int CountNodes(const QTreeWidgetItem* Item)
{
    int count = 1;
    for (int i = 0; i < Item->childCount(); ++i) count += CountNodes(Item->child(i));
    return count;
}

double Compare(const char* Name, TMacroParamModel& Design, int Repeats)
{
    TMacroParamModel model;
    model.ModelName = QStringLiteral("Design");
    editors::TfraMacroParamDesigner designer;
    designer.resize(420, 500);
    designer.ShowArrayContent = true;
    designer.SetDesign(&Design);
    designer.SetModel(&model);
    designer.show();
    auto ours = [&] {
        designer.RefreshTree(nullptr);
        designer.grab();
    };
    QTreeWidget peer;
    peer.setHeaderHidden(true);
    peer.setUniformRowHeights(true);
    peer.resize(420, 500);
    peer.show();
    auto plain = [&] {
        peer.clear();
        QTreeWidgetItem* root = BuildRoot(Design, model.ModelName);
        peer.addTopLevelItem(root);
        peer.setCurrentItem(root);
        root->setExpanded(true);
        peer.grab();
    };
    // In turns, so that the load of a shared machine falls on both alike.
    std::vector<double> ourTimes, peerTimes;
    for (int i = 0; i < Repeats; ++i) {
        ourTimes.push_back(Ms(ours));
        peerTimes.push_back(Ms(plain));
    }
    const double ourMs = Median(ourTimes), peerMs = Median(peerTimes);
    if (CountNodes(designer.RootNode()) != CountNodes(peer.topLevelItem(0))) {
        std::printf("%s: the trees differ in size\n", Name);
        std::exit(2);
    }
    const double ratio = ourMs / peerMs;
    std::printf("%s (%d nodes): RefreshTree %.2f ms, QTreeWidget %.2f ms, ratio %.2f (target <= 1.5)\n", Name,
                CountNodes(designer.RootNode()), ourMs, peerMs, ratio);
    bench::PrintSummary(Name, "QTreeWidget built with the same texts", ourMs, peerMs, "ms");
    return ratio;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings settings;
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 9;
    TMacroParamModel large;
    FillLargeDesign(large);
    QTemporaryDir data, installed;
    InitializeXMPUnit(data.path(), installed.path());
    TMacroParamModel bag;
    FillLargeBag(bag, 50'000);
    const double worst = std::max({Compare("20000 params, bags shown", large, repeats),
                                   Compare("built-in XMP schema", *XMPModel, repeats),
                                   Compare("one bag of 50000 elements", bag, repeats)});
    return worst <= 1.5 ? 0 : 1;
}
