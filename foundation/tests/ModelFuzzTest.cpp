// Damaged model data: deterministic mutations of valid plain and compressed model forms must each load or
// fail with an error of ours that leaves the model as it was (the libFuzzer target digs deeper).
#include "foundation/objects/ComponentStream.h"
#include "ModelSample.h"
#include "OMTestClasses.h"
#include "SampleFault.h"
#include "StreamFuzzInput.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using namespace sample;

TEST(ModelDamage, MutatedModelDataNeverCrashesNorHalfLoads)
{
    const TFaultHandlerScope reportFaults([](const char* what, const QByteArray& input) {
        ADD_FAILURE() << what << "; input (hex): " << input.toHex().toStdString();
    });
    auto album = test::Make<TAlbum>();
    FillAlbum(*album);
    TModelStream plain, packed;
    album->ToStream(plain, false);
    album->ToStream(packed, true);
    const QList<QByteArray> seeds = {plain.data(), packed.data()};
    for (const QByteArray& s : seeds) ExerciseModelInput(s);
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i) ExerciseModelInput(MutateInput(seeds[i % seeds.size()], rng));
}

}  // namespace
}  // namespace brs
