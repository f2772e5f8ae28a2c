// The annotation text's fuzz body over its seeds: every seed reads, writes and reads back to the same text.
#include "AnnotationTextFuzzBody.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(AnnotationTextFuzzSeeds, EachSeedWritesBackTheSameTextAndPaints)
{
    const QDir seeds(QStringLiteral(BRS_ANNOTATION_CORPUS));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_GE(names.size(), 10);
    int marks = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        marks += brs::sample::ExerciseAnnotationText(file.readAll());
    }
    EXPECT_GE(marks, 10);
}

}  // namespace
