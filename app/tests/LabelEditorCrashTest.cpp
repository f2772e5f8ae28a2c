// A storing label editor killed mid-way (brs_app_catalog_probe "label-editor"): every label it reported stored
// keeps its name, every link it reported is there, and the catalogue file stays sound and opens again.

#include "CatalogProbeRun.h"
#include "catalog/tests/CatalogFilesSupport.h"

namespace brs::test {
namespace {

class LabelEditorCrash : public CatalogFilesTest {};

TEST_F(LabelEditorCrash, AStoringEditorKilledMidWayKeepsEveryReportedLabelAndLink)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), catalog_guids::Places);
    TCatalogItem* item = Added(Jpeg(QStringLiteral("photo.jpg")));
    // Killed while it works: after some 40 steps, wherever it is then.
    const QStringList lines =
        RunCatalogProbeKilledAfter({QStringLiteral("label-editor"), CatalogDir, trips->GUID(), item->GUID()}, 40);
    ASSERT_FALSE(HasFailure());

    QMap<QString, QString> names;
    QStringList links;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.value(0) == QLatin1String("label")) names[parts.value(1)] = parts.mid(2).join(QLatin1Char(' '));
        else if (parts.value(0) == QLatin1String("link")) links << parts.value(1);
        else ADD_FAILURE() << line.toStdString();
    }
    ASSERT_GE(names.size(), 10);
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    for (auto label = names.cbegin(); label != names.cend(); ++label)
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT PropName FROM kvProp WHERE GUID = '%1' AND ParentGUID = '%2'")
                                 .arg(label.key(), trips->GUID())),
                  label.value());
    for (const QString& link : links)
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1' AND "
                                            "CatalogItemGUID = '%2'")
                                 .arg(link, item->GUID())),
                  QStringLiteral("1"));
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    Raw.reset();
    Catalog.reset();
    Module.reset();
    TOwnedPtr<TKVDM> reopened = CatalogDbTest::Module();
    EXPECT_TRUE(reopened->Connected());
}

}  // namespace
}  // namespace brs::test
