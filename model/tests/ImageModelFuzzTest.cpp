// Image records in damaged model files: the fuzz target's checks over its seeds and over random damage
// of a filled model (the libFuzzer target digs deeper).
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include <QDir>
#include <QFile>
#include <random>

namespace brs::test {

namespace {

// One to four random edits: a byte changed, up to eight bytes removed, or the rest cut off.
void Damage(QByteArray& Input, std::mt19937& Rng)
{
    const int edits = 1 + int(Rng() % 4);
    for (int e = 0; e < edits && !Input.isEmpty(); ++e) {
        const auto at = qsizetype(Rng() % Input.size());
        switch (Rng() % 3) {
        case 0: Input[at] = char(Rng()); break;
        case 1: Input.remove(at, 1 + qsizetype(Rng() % 8)); break;
        default: Input.truncate(at); break;
        }
    }
}

}  // namespace

TEST_F(ModelTest, DamagedImageModelsNeverHalfLoad)
{
    QByteArray plain;
    QByteArray packed;
    {
        TOwnedPtr<sample::TImageRecordModel> model(NewObject<sample::TImageRecordModel>());
        sample::FillImageItem(*model->Images()->Add());
        model->Images()->Add()->FileName = QStringLiteral("/b.png");
        TModelStream a;
        model->ToStream(a, false);
        plain = a.data();
        TModelStream b;
        b.open(QIODevice::ReadWrite);
        model->ToStream(b, true);
        packed = b.data();
    }
    const QDir seeds(QStringLiteral(BRS_TEST_DATA_DIR "/../../fuzz/corpus"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sample::ExerciseImageModelInput(f.readAll());
    }
    std::mt19937 rng(21);
    for (int i = 0; i < 400; ++i) {
        QByteArray input = i % 2 ? packed : plain;
        Damage(input, rng);
        sample::ExerciseImageModelInput(input);
    }
    SUCCEED();
}

TEST_F(ModelTest, DamagedCaptionAndWatermarkSetsNeverHalfLoadAndDrawSafely)
{
    std::mt19937 rng(62);
    const QByteArray samples[] = {sample::SampleCaptionSet(false), sample::SampleCaptionSet(true),
                                  sample::SampleWatermarkSet(false), sample::SampleWatermarkSet(true)};
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    for (int i = 0; i < 200; ++i) {
        QByteArray input = samples[i % 4];
        Damage(input, rng);
        sample::ExerciseImageModelInput(input);
    }
    SUCCEED();
}

}  // namespace brs::test
