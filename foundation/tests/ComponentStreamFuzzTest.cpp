// Damaged streams: thousands of deterministic mutations of valid streams and texts must each end in
// success or an error of ours, never a crash (the sanitizer build and the libFuzzer target dig deeper).
#include "foundation/objects/ComponentStream.h"
#include "SampleFault.h"
#include "StreamFuzzInput.h"
#include "StreamSample.h"

#include <gtest/gtest.h>


namespace brs {
namespace {

using namespace sample;

QList<QByteArray> Seeds()
{
    TSampleModel m;
    m.SetName("Seed");
    m.FCount = 70000;
    m.FMode = smBest;
    m.FOptions = {soBold};
    m.FColor = clWhite;
    m.FRatio = 2.5;
    m.FText = QString::fromUtf8("caf\u00e9 \u65e5");
    m.FValue = Variant::FromCurrency(3);
    m.Settings()->FTitle = "title";
    m.Lines()->SetList({"a", "b"});
    m.Items()->Add()->FCaption = "one";
    m.Items()->Add()->FSize = 300;
    m.FPicture = QByteArray(40, '\x5A');
    const QByteArray model = WriteComponentToBytes(m);

    TTreeModel tree;
    auto* root = static_cast<TTreeItem*>(tree.Roots()->AddItem());
    root->Children()->AddItem();
    return {model, WriteComponentToBytes(tree), ObjectBinaryToText(model).toLatin1()};
}

TEST(ComponentStreamDamage, MutatedInputsNeverCrash)
{
    const TFaultHandlerScope reportFaults([](const char* what, const QByteArray& input) {
        ADD_FAILURE() << what << "; input (hex): " << input.toHex().toStdString();
    });
    const QList<QByteArray> seeds = Seeds();
    for (const QByteArray& s : seeds) ExerciseStreamInput(s);
    std::mt19937 rng(7);
    for (int i = 0; i < 6000; ++i) ExerciseStreamInput(MutateInput(seeds[i % seeds.size()], rng));
}

}  // namespace
}  // namespace brs
