// The image library's script libraries ("EnDiGrph", the format libraries, "EnMisc") on the program's
// scripter: what they register against the hand-made table and the counts of each library, every member
// and routine run from scripts against the C++ answer, the handle tokens, colour records, the formats'
// options and errors, events, and what a script keeps once the picture behind it is gone.
#include "ImagingLibrariesTable.h"
#include "RegistrationTable.h"
#include "ScriptRun.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "effects/EnRawGr.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "testing/PeerTool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace brs::script::test {
namespace {

std::string RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

QString Quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

class ImagingLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Pic.NewImage(4, 3, ifTrueColor, nullptr, 72, 96);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) Pic.SetRGB(x, y, MakeRgb(uint8_t(10 * x), uint8_t(20 * y), 200));
        Pal.NewImage(5, 2, ifColor256, nullptr, 0, 0);
        Pal.SetPaletteIndex(1, 1, 7);
        S.AddObject(QStringLiteral("Pic"), &Pic);
        S.AddObject(QStringLiteral("Pal"), &Pal);
    }
    QString Path(const QString& name) const { return Temp.filePath(name); }
    QTemporaryDir Temp;
    TDibGraphic Pic;
    TDibGraphic Pal;
    TkvScripter S;
};

// ---- The registration table ----------------------------------------------------------------------------

const QStringList ImagingLibraryNames = {
    "EnDiGrph", "EnJpgGr", "EnWmfGr", "EnBmpGr", "EnDcxGr", "EnEpsGr", "EnIcoGr", "EnMisc", "EnPcxGr",
    "EnPngGr", "EnPpmGr", "EnPsdGr", "EnPspGr", "EnRawGr", "EnSTNGr", "EnTgaGr", "EnTifGr"};

// The Part's counts: classes (the unit scope not counted), methods, properties, constants.
struct TLibraryCounts {
    const char* Library;
    int Classes, Methods, Properties, Constants;
};
const TLibraryCounts PartCounts[] = {
    {"EnDiGrph", 3, 39, 25, 5}, {"EnJpgGr", 2, 3, 3, 0}, {"EnWmfGr", 1, 3, 1, 0}, {"EnBmpGr", 1, 2, 0, 0},
    {"EnDcxGr", 2, 6, 0, 0},    {"EnEpsGr", 1, 1, 0, 0}, {"EnIcoGr", 1, 3, 1, 0}, {"EnPcxGr", 1, 3, 0, 0},
    {"EnPngGr", 2, 4, 9, 3},    {"EnPpmGr", 1, 3, 1, 2}, {"EnPsdGr", 1, 2, 1, 0}, {"EnPspGr", 1, 2, 1, 0},
    {"EnRawGr", 1, 3, 5, 0},    {"EnSTNGr", 1, 2, 0, 0}, {"EnTgaGr", 2, 3, 0, 0}, {"EnTifGr", 3, 9, 15, 11},
    {"EnMisc", 1, 29, 0, 9},
};

// The counts of a library in the table (which the registration equals): its classes but the record
// classes, their M and P lines, its R, U, K and G entries.
TLibraryCounts CountInTable(const QString& library)
{
    TLibraryCounts n{nullptr, 0, 0, 0, 0};
    std::set<QString> classes;
    for (const QString& line : QString::fromLatin1(ImagingLibrariesTable).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 3) continue;
        const QString tag = f[0];
        if (tag == QLatin1String("C") && f[1] == library && !f[2].endsWith(QLatin1String("Wrapper"))) {
            classes.insert(f[2]);
            ++n.Classes;
        }
        if (tag == QLatin1String("M") && classes.count(f[1])) ++n.Methods;
        if (tag == QLatin1String("P") && classes.count(f[1])) ++n.Properties;
        if (f[1] != library) continue;
        if (tag == QLatin1String("R")) ++n.Methods;
        if (tag == QLatin1String("U")) ++n.Properties;
        if (tag == QLatin1String("K")) ++n.Constants;
        if (tag == QLatin1String("G")) n.Constants += int(f.size()) - 2;
    }
    return n;
}

TEST_F(ImagingLibraries, RegistrationEqualsTheTableBothWaysWithEachLibrarysCounts)
{
    const std::set<QString> adapters = ExpectRegistrationEqualsTable(S, ImagingLibrariesTable, ImagingLibraryNames, {});
    const std::pair<const char*, std::type_index> signatures[] = {
        {"TGetGraphicMethod", typeid(TDibGraphic*(int, bool&))},
        {"TAcquireEvent", typeid(void(uint32_t, uint16_t, uint16_t, uint32_t))},
        {"TVavuvuroProgressEvent", typeid(void(TPersistent*, uint8_t))},
    };
    EXPECT_EQ(adapters.size(), std::size(signatures));
    for (const auto& [name, sig] : signatures) {
        const auto got = TatEventAdapters::SignatureOf(QString::fromLatin1(name));
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_TRUE(*got == sig) << name;
    }
    for (const TLibraryCounts& want : PartCounts) {
        SCOPED_TRACE(want.Library);
        const TLibraryCounts got = CountInTable(QString::fromLatin1(want.Library));
        EXPECT_EQ(got.Classes, want.Classes);
        EXPECT_EQ(got.Methods, want.Methods);
        EXPECT_EQ(got.Properties, want.Properties);
        EXPECT_EQ(got.Constants, want.Constants);
    }
    // The image library's block comes before the foundation's.
    QStringList order;
    for (const auto& l : S.Libraries())
        if (l->Name() == QLatin1String("EnDiGrph") || l->Name() == QLatin1String("EnTifGr") || l->Name() == QLatin1String("omPublic"))
            order << l->Name();
    EXPECT_EQ(order, (QStringList{"EnDiGrph", "EnTifGr", "omPublic"}));
}

}  // namespace
}  // namespace brs::script::test
