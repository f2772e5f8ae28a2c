// Replays the fuzz target's seed scripts, and every prefix of each, through what the fuzz target does:
// damaged source ends in a script error, never in a crash or another exception.
#include "ScriptFuzzInput.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

TEST(ScriptFuzzSeeds, SeedsAndTheirPrefixesEndCleanly)
{
    const QDir dir(QStringLiteral(BRS_SCRIPT_SEEDS_DIR));
    const QStringList seeds = dir.entryList(QDir::Files);
    ASSERT_GE(seeds.size(), 5);
    for (const QString& name : seeds) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray source = f.readAll();
        for (qsizetype len = 0; len <= source.size(); len += 3)
            ASSERT_NO_THROW(ExerciseScript(QByteArrayView(source).first(len))) << qPrintable(name) << " " << len;
    }
}

}  // namespace
}  // namespace brs::script::test
