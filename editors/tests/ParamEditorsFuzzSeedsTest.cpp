// The macro-param editors' fuzz body over its seeds (the metadata's model files and XMP side files) and over
// damaged copies of them: nothing crashes, a refresh reports no change and a reset leaves nothing behind.
#include "ParamEditorsFuzzBody.h"
#include "testing/ModelReadCheck.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace brs::sample {
namespace {

TEST(ParamEditorsFuzzSeeds, EverySeedAndDamagedCopiesLayOutAndReset)
{
    std::mt19937 rng(134);
    int seeds = 0;
    int controls = 0;
    for (const char* folder : {"model", "xmp"}) {
        const QDir dir(QStringLiteral(BRS_METADATA_CORPUS) + QLatin1Char('/') + QLatin1String(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            controls += ExerciseParamEditorsInput(bytes);
            for (int i = 0; i < 3; ++i) ExerciseParamEditorsInput(DamagedCopy(bytes, rng));
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 10);
    EXPECT_GT(controls, 20);  // the seeds reach the editors, not only the readers
}

}  // namespace
}  // namespace brs::sample
