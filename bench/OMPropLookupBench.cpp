// Reading a property by name through the property engine. Both look-ups (the definition by class and name,
// the published property by name) are hashed, so reading one property of N items is linear in N, and the
// cost of one look-up does not grow with the number of definitions in the registry.
//   build/bench/brs_bench --benchmark_filter=PropertyByName
#include "foundation/objects/OMPropEngine.h"
#include "foundation/objects/XOM.h"

#include <benchmark/benchmark.h>

namespace brs {
namespace {

class TBenchItem : public TXOMObject {
    BRS_CLASS(TBenchItem, TXOMObject)
public:
    using TXOMObject::TXOMObject;
    QString FPath, FTitle, FAuthor, FCaption;
    int FWidth = 0, FHeight = 0, FRating = 0;
    double FTaken = 0;
    bool FSelected = false;
};

BRS_PUBLISHED(TBenchItem,
    prop("Path", &Self::FPath),
    prop("Title", &Self::FTitle),
    prop("Author", &Self::FAuthor),
    prop("Width", &Self::FWidth),
    prop("Height", &Self::FHeight),
    prop("Rating", &Self::FRating),
    prop("Taken", &Self::FTaken).Type(TypeInfoTDateTime()),
    prop("Selected", &Self::FSelected),
    prop("Caption", &Self::FCaption))

void ReadPropertyByName(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TXOMClass items(&TBenchItem::StaticClass(), QStringLiteral("bench"));
    for (int i = 0; i < n; ++i) static_cast<TBenchItem*>(items.Add())->FCaption = QString::number(i);
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < n; ++i) {
            TXOMObject* item = items.Items(i);
            total += item->GetProp(QStringLiteral("caption"))->GetValue(item).ToString().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ReadPropertyByName)
    ->Name("PropertyByName/items")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One definition look-up while the registry holds `range` definitions of other classes.
void FindDefinitionInLargeRegistry(benchmark::State& state)
{
    static std::vector<std::unique_ptr<TClassInfo>> classes;  // stand-ins for classes registered earlier
    TOMProps* registry = GlobalProps();
    TBenchItem probe(nullptr);
    probe.EnsurePropsRegistered();
    const int wanted = static_cast<int>(state.range(0));
    while (registry->Count() < wanted) {
        const QByteArray name = "TOther" + QByteArray::number(static_cast<int>(classes.size()));
        classes.push_back(std::make_unique<TClassInfo>(qstrdup(name.constData()), &TXOMObject::StaticClass(), nullptr, nullptr));
        for (int p = 0; p < 50; ++p) registry->AddDefinition(classes.back().get(), QStringLiteral("Prop%1").arg(p));
    }
    for (auto _ : state) benchmark::DoNotOptimize(registry->FindProp(&TBenchItem::StaticClass(), QStringLiteral("Caption")));
    state.SetComplexityN(registry->Count());
}
BENCHMARK(FindDefinitionInLargeRegistry)
    ->Name("PropertyByName/registry")
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Complexity(benchmark::o1);

}  // namespace
}  // namespace brs
