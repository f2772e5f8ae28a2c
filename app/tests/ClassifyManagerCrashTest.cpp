// The classify manager pressing a hot key on 2,000 pictures one after another, killed mid-way
// (brs_app_catalog_probe "classify-manager"): every press it reported stored its link, the press in flight at
// most one more, the catalogue file stays sound, our opening accepts it, and the pictures still read whole.

#include "CatalogProbeRun.h"
#include "catalog/tests/CatalogFilesSupport.h"
#include "model/tests/ExifTestSupport.h"

#include "catalog/kvDataModule.h"

namespace brs::test {
namespace {

class ClassifyManagerCrash : public CatalogFilesTest {};

TEST_F(ClassifyManagerCrash, HotKeysOnTwoThousandPicturesKilledMidWayKeepEveryReportedPress)
{
    constexpr int Pictures = 2000;
    const QString beach = UserLabel(QStringLiteral("Beach"), catalog_guids::Keywords)->GUID();
    const QString folder = Scratch.path() + QStringLiteral("/pictures");
    WriteProbePictures(folder, Pictures);
    ASSERT_FALSE(HasFailure());
    // The probe works on the file alone.
    Catalog.reset();
    Raw.reset();
    Module.reset();

    const QStringList lines =
        RunCatalogProbeKilledAfter({QStringLiteral("classify-manager"), CatalogDir, folder, beach}, 301);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("ready %1").arg(Pictures));
    QStringList pressed;
    for (const QString& line : lines.mid(1)) {
        if (line.startsWith(QLatin1String("hot ")))
            pressed << line.mid(4);
        else
            ADD_FAILURE() << line.toStdString();
    }
    ASSERT_GE(pressed.size(), 300);
    ASSERT_LT(pressed.size(), Pictures) << "killed after the first round";

    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    const auto linked = [&](const QString& File) {
        return Raw
            ->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition d JOIN kvCatalogItem i ON "
                                   "i.GUID = d.CatalogItemGUID WHERE d.GUID = '%1' AND i.FileName = '%2'")
                        .arg(beach, QString(File).replace(QLatin1Char('\''), QStringLiteral("''"))))
            .toInt();
    };
    for (const QString& file : pressed) EXPECT_EQ(linked(file), 1) << file.toStdString();
    const int links =
        Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)).toInt();
    EXPECT_TRUE(links == pressed.size() || links == pressed.size() + 1) << links << " links, " << pressed.size();
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    Raw.reset();

    // Our opening accepts the file, and the pictures the manager showed read whole.
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    EXPECT_TRUE(module->Connected());
    for (int i : {0, int(pressed.size()) / 2, int(pressed.size()) - 1})
        EXPECT_EQ(QString::fromUtf8(Exiftool({QStringLiteral("-s3"), QStringLiteral("-FileType"), pressed[i]})).trimmed(),
                  QStringLiteral("JPEG"))
            << pressed[i].toStdString();
}

}  // namespace
}  // namespace brs::test
