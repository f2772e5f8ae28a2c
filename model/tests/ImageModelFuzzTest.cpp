// Image records in damaged model files: the fuzz target's checks over its seeds and over random damage
// of a filled model (the libFuzzer target digs deeper).
#include "ImageModelSample.h"
#include "ModelTestSupport.h"
#include "testing/ModelReadCheck.h"

#include <QDir>
#include <QFile>
#include <random>

namespace brs::test {

// Builds one small record model in memory, keeps its plain and compressed bytes, runs every corpus
// file through the checks, then 400 damaged copies of those bytes.
TEST_F(ModelTest, DamagedImageModelsNeverHalfLoad)
{
    QByteArray plain;
    QByteArray packed;
    {
        TOwnedPtr<sample::TImageRecordModel> model(NewObject<sample::TImageRecordModel>());
        sample::FillImageItem(*model->Images()->Add());
        // A second record with little more than a file name sits beside the full one, so the
        // damage also falls on a sparse record.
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
    // Without this, a wrong corpus path would leave the loop below with nothing to do and the test
    // would still pass.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sample::ExerciseImageModelInput(f.readAll());
    }
    // The fixed seed gives the generator the same sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(21);
    // Odd rounds damage the compressed bytes and even rounds the plain ones, 200 of each.
    for (int i = 0; i < 400; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(i % 2 ? packed : plain, rng));
    // The findings come from the ReportFault calls inside the checks, not from an assertion on a
    // result here.
    SUCCEED();
}

TEST_F(ModelTest, DamagedCaptionAndWatermarkSetsNeverHalfLoadAndDrawSafely)
{
    std::mt19937 rng(62);
    const QByteArray samples[] = {sample::SampleCaptionSet(false), sample::SampleCaptionSet(true),
                                  sample::SampleWatermarkSet(false), sample::SampleWatermarkSet(true)};
    // The undamaged samples go first, so that a fault in plain reading shows before any damage is
    // involved.
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    // With four samples, i % 4 gives each of them 50 of the 200 rounds.
    for (int i = 0; i < 200; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 4], rng));
    SUCCEED();
}

TEST_F(DataModelTest, DamagedFrameLibrariesAndEffectListsNeverHalfLoad)
{
    std::mt19937 rng(66);
    const QByteArray samples[] = {sample::SampleFrameLibrary(false), sample::SampleFrameLibrary(true),
                                  sample::SampleEffectList(false), sample::SampleEffectList(true)};
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    for (int i = 0; i < 200; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 4], rng));
    SUCCEED();
}

TEST_F(DataModelTest, DamagedUploadStatesAndTemplateFilesNeverHalfLoad)
{
    std::mt19937 rng(72);
    const QByteArray samples[] = {sample::SampleUploadState(false), sample::SampleUploadState(true),
                                  sample::SampleImageModel(true)};
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    // Three samples share 200 rounds, so the first two get 67 each and the last one 66.
    for (int i = 0; i < 200; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 3], rng));
    SUCCEED();
}

TEST_F(ModelTest, DamagedSlideShowsNeverHalfLoadAndPrepareSafely)
{
    std::mt19937 rng(73);
    const QByteArray samples[] = {sample::SampleSlideShow(false), sample::SampleSlideShow(true)};
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    for (int i = 0; i < 200; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 2], rng));
    SUCCEED();
}

}  // namespace brs::test

namespace brs::test {

TEST_F(DataModelTest, DamagedImageModelsAndClipboardTextsNeverHalfLoad)
{
    std::mt19937 rng(70);
    // The third sample is the clipboard text form, which takes the path through
    // CheckImageModelText; each sample gets 50 of the 150 rounds.
    const QByteArray samples[] = {sample::SampleImageModel(false), sample::SampleImageModel(true),
                                  sample::SampleImageModelText()};
    for (const QByteArray& s : samples) sample::ExerciseImageModelInput(s);
    for (int i = 0; i < 150; ++i) sample::ExerciseImageModelInput(sample::DamagedCopy(samples[i % 3], rng));
    SUCCEED();
}

}  // namespace brs::test
