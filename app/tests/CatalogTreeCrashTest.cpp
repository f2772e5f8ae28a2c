// The main window's catalogue tree assigning labels to 2,000 marked pictures, killed mid-way
// (brs_app_catalog_probe "catalog-tree"): every click it reported stored links all the pictures, the click in
// flight links all of them or none, the catalogue file stays sound, and the next start with the catalogue
// switched on opens it.

#include "CatalogProbeRun.h"
#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/uBrisval.h"


namespace brs::test {
namespace {

class CatalogTreeCrash : public CatalogFilesTest {};

TEST_F(CatalogTreeCrash, AssigningLabelsToTwoThousandPicturesKilledMidWayKeepsEveryReportedClickWhole)
{
    constexpr int Pictures = 2000;
    QStringList labels;
    for (int i = 1; i <= 60; ++i)
        labels << UserLabel(QStringLiteral("Tag %1").arg(i, 2, 10, QLatin1Char('0')), catalog_guids::Keywords)->GUID();
    const QString folder = Scratch.path() + QStringLiteral("/pictures");
    WriteProbePictures(folder, Pictures);
    ASSERT_FALSE(HasFailure());

    // Killed while it clicks: after some five clicks, wherever it is then.
    const QStringList lines = RunCatalogProbeKilledAfter({QStringLiteral("catalog-tree"), CatalogDir, folder}, 6);
    ASSERT_FALSE(HasFailure());

    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("selected %1").arg(Pictures));
    QStringList clicked;
    for (const QString& line : lines.mid(1)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.value(0) == QLatin1String("click")) clicked << parts.value(1);
        else ADD_FAILURE() << line.toStdString();
    }
    ASSERT_GE(clicked.size(), 5);
    EXPECT_EQ(clicked, labels.mid(0, clicked.size())) << "the labels are clicked in the tree's order";
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    const auto links = [&](const QString& Label) {
        return Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(Label)).toInt();
    };
    for (const QString& label : clicked) EXPECT_EQ(links(label), Pictures) << label.toStdString();
    // The click in flight (the next label), and every later one: all or nothing.
    const int inFlight = links(labels.value(clicked.size()));
    EXPECT_TRUE(inFlight == 0 || inFlight == Pictures) << inFlight;
    for (const QString& label : labels.mid(clicked.size() + 1)) EXPECT_EQ(links(label), 0) << label.toStdString();
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    Raw.reset();
    Catalog.reset();
    Module.reset();

    // The next start with the switch on opens the file.
    TfrmBrisval window;
    EXPECT_TRUE(window.actUseCatalog->isChecked());
    EXPECT_NE(window.Catalog(), nullptr);
}

}  // namespace
}  // namespace brs::test
