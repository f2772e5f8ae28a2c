// The script engine's compact value (TScriptValue, 16 bytes, plain reference counts) next to the foundation's
// Variant (72 bytes, atomic reference counts) on the element paths of a script's arrays, written once for
// both (they share the array and text names): a bubble sort of 3,000 Integer elements read and written
// through the checked accessors, a text element copied out and back, and a frame of 16 slots filled and
// cleared.
#include "scripting/engine/ScriptValue.h"

#include <benchmark/benchmark.h>

using namespace brs;
using namespace brs::script;

namespace {

template <class V>
V MakeArray(int n)
{
    std::vector<V> items;
    items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) items.emplace_back(V((i * 7919) % 3001));
    return V::Array(std::move(items));
}

// The engine's reading of an Integer element: the checked element, its type, its number.
template <class V>
int64_t IntAt(const V& a, int i)
{
    const V& e = a.ArrayItem(i);
    return e.VarType() == varInteger ? e.RawInt() : e.ToInt64();
}

template <class V>
void BubbleSort(benchmark::State& state)
{
    const int n = 3000;
    for (auto _ : state) {
        V a = MakeArray<V>(n);
        for (int i = 0; i < n - 1; ++i)
            for (int j = 0; j < n - 1 - i; ++j) {
                const int64_t x = IntAt(a, j), y = IntAt(a, j + 1);
                if (x > y) {
                    a.SharedArrayItemRef(j).AssignInt(static_cast<int>(y));
                    a.SharedArrayItemRef(j + 1).AssignInt(static_cast<int>(x));
                }
            }
        benchmark::DoNotOptimize(IntAt(a, n - 1));
    }
}

// s := a[i]; a[(i + 1) mod n] := s over texts: a copy of the element out and one back in.
template <class V>
void TextElements(benchmark::State& state)
{
    const int n = 64;
    std::vector<V> items;
    for (int i = 0; i < n; ++i) items.emplace_back(V(QStringLiteral("text %1").arg(i)));
    V a = V::Array(std::move(items));
    int i = 0;
    for (auto _ : state) {
        V s = a.ArrayItem(i);
        i = (i + 1) % n;
        a.SharedArrayItemRef(i) = std::move(s);
        benchmark::DoNotOptimize(a.ArrayItem(i).RawString().size());
    }
}

// A call's frame: 16 slots given Integers and a text, then cleared.
template <class V>
void Frame(benchmark::State& state)
{
    std::vector<V> frame(16);
    const V text(QStringLiteral("shared"));
    for (auto _ : state) {
        for (int k = 0; k < 15; ++k) frame[static_cast<size_t>(k)].AssignInt(k);
        frame[15] = text;
        for (V& v : frame) v.Clear();
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BubbleSort<Variant>)->Unit(benchmark::kMillisecond);
BENCHMARK(BubbleSort<TScriptValue>)->Unit(benchmark::kMillisecond);
BENCHMARK(TextElements<Variant>);
BENCHMARK(TextElements<TScriptValue>);
BENCHMARK(Frame<Variant>);
BENCHMARK(Frame<TScriptValue>);
