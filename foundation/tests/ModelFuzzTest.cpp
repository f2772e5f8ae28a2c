// Damaged model data: deterministic mutations of valid plain and compressed model forms must each load or
// fail with an error of ours that leaves the model as it was (the libFuzzer target digs deeper).
#include "ComponentStream.h"
#include "ModelSample.h"
#include "OMTestClasses.h"

#include <gtest/gtest.h>

#include <random>

namespace brs {
namespace {

using namespace sample;

QByteArray Mutate(QByteArray b, std::mt19937& rng)
{
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < count && !b.isEmpty(); ++i) {
        const qsizetype at = static_cast<qsizetype>(rng() % b.size());
        switch (rng() % 5) {
        case 0: b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8))); break;
        case 1: b[at] = "\x00\x01\x0E\xFF\x7F\x14\x12"[rng() % 7]; break;
        case 2: b.truncate(at); break;
        case 3: b.insert(at, QByteArray("\xFF\xFF\xFF\x7F", 4)); break;
        default: b.remove(at, 1 + static_cast<qsizetype>(rng() % 8)); break;
        }
    }
    return b;
}

TEST(ModelDamage, MutatedModelDataNeverCrashesNorHalfLoads)
{
    auto album = test::Make<TAlbum>();
    FillAlbum(*album);
    TModelStream plain, packed;
    album->ToStream(plain, false);
    album->ToStream(packed, true);
    const QList<QByteArray> seeds = {plain.data(), packed.data()};
    for (const QByteArray& s : seeds) ExerciseModelInput(s);
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i) ExerciseModelInput(Mutate(seeds[i % seeds.size()], rng));
}

}  // namespace
}  // namespace brs
