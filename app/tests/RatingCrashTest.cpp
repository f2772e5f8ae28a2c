// The main window's viewer rating 2,000 marked pictures, killed mid-way (brs_app_catalog_probe "rating"): every
// picture it reported has its rating row, the catalogue file stays sound and opens again, and every picture
// reads whole with its old or its new rating.

#include "CatalogProbeRun.h"
#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/uBrisval.h"
#include "testing/PeerTool.h"

namespace brs::test {
namespace {

class RatingCrash : public CatalogFilesTest {};

TEST_F(RatingCrash, RatingTwoThousandMarkedPicturesKilledMidWayKeepsEveryReportedRating)
{
    constexpr int Pictures = 2000;
    const QString folder = Scratch.path() + QStringLiteral("/pictures");
    WriteProbePictures(folder, Pictures);
    ASSERT_FALSE(HasFailure());
    Raw.reset();
    Catalog.reset();
    Module.reset();

    QString errors;
    const QStringList lines = RunCatalogProbeKilledAfter({QStringLiteral("rating"), CatalogDir, folder}, 25, &errors);
    SCOPED_TRACE("the probe's messages: " + errors.toStdString());
    ASSERT_FALSE(HasFailure());
    QStringList rated;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("rated "))) rated << line.mid(6);
        else ADD_FAILURE() << line.toStdString();
    }
    ASSERT_GE(rated.size(), 25);
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    for (const QString& file : rated)
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName = '%1'").arg(file)), "4")
            << file.toStdString();
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    Raw.reset();

    // Every picture reads whole, with no rating or the new one; the reported ones with the new one.
    const QStringList table = PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-T"),
                                                                         QStringLiteral("-Directory"), QStringLiteral("-FileName"),
                                                                         QStringLiteral("-XMP-xmp:Rating"),
                                                                         QStringLiteral("-Error"), folder})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), Pictures);
    for (const QString& row : table) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 4) << row.toStdString();
        const QString file = cells[0] + QLatin1Char('/') + cells[1];
        EXPECT_EQ(cells[3], "-") << row.toStdString();
        EXPECT_TRUE(cells[2] == QLatin1String("-") || cells[2] == QLatin1String("4")) << row.toStdString();
        if (rated.contains(file)) EXPECT_EQ(cells[2], "4") << row.toStdString();
    }

    // The next start with the switch on opens the file.
    TfrmBrisval window;
    EXPECT_TRUE(window.actUseCatalog->isChecked());
    EXPECT_NE(window.Catalog(), nullptr);
}

}  // namespace
}  // namespace brs::test
