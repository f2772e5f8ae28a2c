// The binding fuzz target's seeds, replayed as a test (the fuzzer's input with the mock libraries and the
// foundation's libraries, stubbed as the fuzzer has them).
#include "FoundationFuzzStubs.h"
#include "MockLibrary.h"

#include "foundation/planning/uPeriods.h"
#include "scripting/ukvScripter.h"
#include "ScriptFuzzInput.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

TEST(BindingFuzzSeeds, RunToTheirEndWithoutEscapingErrors)
{
    const QDir dir(QStringLiteral(BRS_BINDING_SEEDS_DIR));
    const QStringList seeds = dir.entryList(QDir::Files);
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& name : seeds) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray source = f.readAll();
        TMockBase host;
        TDataModelFuzzFixture model;
        TImagingFuzzFixture imaging;
        TCatalogueFuzzFixture catalogue;
        TMetadataFuzzFixture metadata;
        TPeriods periods;
        periods.AddPeriod(1, 2);
        QString ended;
        EXPECT_NO_THROW(ExerciseScript(source, [&host, &periods, &model, &imaging, &catalogue, &metadata](TatPascalScripter& s) {
            model.AddTo(s);
            imaging.AddTo(s);
            catalogue.AddTo(s);
            metadata.AddTo(s);
            s.AddLibrary(QStringLiteral("MockBase"));
            s.AddLibrary(QStringLiteral("MockExtra"));
            s.AddObject(QStringLiteral("Host"), &host);
            AddStubbedFoundationLibraries(s);
            DefineStandardClassExtras(s);   // as the program's scripter has them
            s.AddObject(QStringLiteral("Periods"), &periods);
        }, &ended)) << name.toStdString();
        // A seed that stops early leaves the fuzzer only its first lines to start from.
        EXPECT_EQ(ended.toStdString(), "") << name.toStdString() << " does not run to its end";
        host.Change();
        EXPECT_TRUE(catalogue.TemplateUnchanged()) << name.toStdString();
        EXPECT_EQ(imaging.ProgramsAsked(), name == QLatin1String("imaging.psc") ? 1 : 0) << name.toStdString();
    }
}

}  // namespace
}  // namespace brs::script::test
