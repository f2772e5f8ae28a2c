// Image details in model files: the stored form, assembled by hand, and damaged files.
#include "ImageModelSample.h"
#include "ModelTestSupport.h"
#include "testing/ModelReadCheck.h"

#include "model/uWallSched_IPTC.h"

#include <random>

namespace brs::test {

// The bytes must match in both directions: the model built here saves to them, and the model
// loaded from that file saves to them again. Each value that could differ between runs, the day
// and the identities, is therefore pinned first.
TEST_F(ModelTest, ADetailModelIsItsGoldenModelFileAndReadsBack)
{
    // Set before the detail is added, because a record's schedule takes its defaults from the day
    // the record was made.
    SetScheduleClock([] { return RecordBytesDay; });
    TOwnedPtr<TImageDetailModel> model(NewObject<TImageDetailModel>());
    TImageDetail* detail = model->Details()->Add();
    detail->SetGUID(QStringLiteral("D1"));
    detail->DetailName = QStringLiteral("Harbour");
    FixRecordIdentities(*detail->ImageItem());
    // Name and value are all that is passed in. The number 90 and the description "City" in the
    // expected bytes are supplied by AddIPTCValue.
    TIPTCTag* city = detail->IPTCTags()->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent"));
    city->SetGUID(QStringLiteral("T1"));
    detail->XMP()->Add(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"));
    detail->XMP()->Add(QStringLiteral("</x:xmpmeta>"));

    const QByteArray expected = ModelStream("TImageDetailModel", [](TBytes& b) {
        b.Name("Details").Raw({vaCollection, vaList});
        b.Identity("", "D1", "omInserted");
        b.Name("DetailName").Str("Harbour");
        DefaultRecordBytes(b, "ImageItem.");
        // One zero ends a string list. A collection needs two, one for the last item's properties
        // and one for the list, because plain strings have no properties to close.
        b.Name("XMP.Strings").Raw({vaList}).Str("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">").Str("</x:xmpmeta>").Raw({0});
        b.Name("IPTCTags").Raw({vaCollection, vaList});
        b.Identity("", "T1", "omInserted");
        b.Name("IPTCTagNumber").Raw({vaInt8, 90});
        b.Name("IPTCTagName").Str("City");
        b.Name("IPTCTagValue").Str("Ghent");
        b.Name("IPTCTagDescription").Str("City");
        b.Raw({0, 0});  // end of the tag, end of the tags
        b.Raw({0, 0});  // end of the detail, end of the details
    });
    const QString file = Scratch.filePath(QStringLiteral("details.brs"));
    model->Save(file, false);
    EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));

    TOwnedPtr<TImageDetailModel> loaded(NewObject<TImageDetailModel>());
    loaded->Load(file, false);
    ASSERT_EQ(loaded->Details()->Count(), 1);
    const TImageDetail* read = loaded->Details()->Items(0);
    EXPECT_EQ(read->DetailName, "Harbour");
    ASSERT_EQ(read->IPTCTags()->Count(), 1);
    EXPECT_EQ(read->IPTCTags()->Items(0)->IPTCTagValue, "Ghent");
    EXPECT_EQ(read->IPTCTags()->Items(0)->MaxLength, 0);  // not stored
    EXPECT_EQ(read->XMP()->Count(), 2);
    EXPECT_EQ(read->ImageItem()->FileName, "");
    const QString again = Scratch.filePath(QStringLiteral("again.brs"));
    loaded->Save(again, false);
    EXPECT_EQ(Content(again).toHex(' '), expected.toHex(' '));

    // A copy owns copies of the record, the lists and the tags.
    TOwnedPtr<TImageDetail> copy(NewObject<TImageDetail>(nullptr));
    copy->Assign(detail);
    // Different pointers show that the copy holds a record of its own, so the two can be changed
    // and destroyed independently.
    EXPECT_NE(copy->ImageItem(), detail->ImageItem());
    EXPECT_EQ(copy->IPTCTags()->Count(), 1);
    EXPECT_EQ(copy->XMP()->List(), detail->XMP()->List());
}

TEST_F(ModelTest, DamagedDetailModelsNeverHalfLoad)
{
    // The fixed seed repeats the same sequence of damage on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(60);
    const QByteArray samples[] = {sample::SampleDetailSet(false), sample::SampleDetailSet(true)};
    // BRS_WRITE_FUZZ_SEEDS=model/fuzz/corpus writes the samples as the fuzz target's seeds.
    if (const QString seeds = qEnvironmentVariable("BRS_WRITE_FUZZ_SEEDS"); !seeds.isEmpty()) {
        Put(seeds + QStringLiteral("/details.bin"), samples[0]);
        Put(seeds + QStringLiteral("/details.z"), samples[1]);
    }
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    // Even rounds damage samples[0] and odd rounds samples[1], 150 of each. The generator is
    // shared, so every round continues the sequence instead of repeating the first damage.
    for (int i = 0; i < 300; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 2], rng));
    // Adds no check of its own: a failure can come only from the calls above.
    SUCCEED();
}

}  // namespace brs::test
