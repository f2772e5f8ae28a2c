#include "CatalogTestSupport.h"

#include "catalog/testing/uCatalogStandIn.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace brs::test {
namespace {

using CatalogModelTest = CatalogTest;

// Checks the defaults that other code may rely on before anything is loaded, first for each
// category and then for the model itself.
TEST_F(CatalogModelTest, AFreshModelHasEightEmptyCategoriesWithTheFixedIdentities)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    // Each row pairs a category accessor with its expected name, type and GUID, so an accessor
    // that returns the wrong category fails on its own row.
    const struct {
        TCatalogItemProps* Category;
        const char* Name;
        TCatalogItemType Type;
        const QString& GUID;
    } cases[] = {
        {catalog->Entities(), "Persons", citEntity, catalog_guids::Entities},
        {catalog->Objects(), "Objects", citObject, catalog_guids::Objects},
        {catalog->Places(), "Places", citPlaces, catalog_guids::Places},
        {catalog->Events(), "Events", citEvent, catalog_guids::Events},
        {catalog->Styles(), "Styles", citStyle, catalog_guids::Styles},
        {catalog->Keywords(), "Keywords", citKeyWord, catalog_guids::Keywords},
        {catalog->Others(), "Others", citOther, catalog_guids::Others},
        {catalog->AutoCat(), "Auto Catalog", citAuto, catalog_guids::AutoCatalog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Stops the test at a null category, since the lines after it dereference the pointer.
        ASSERT_NE(c.Category, nullptr);
        EXPECT_EQ(c.Category->Name(), QString::fromLatin1(c.Name));
        EXPECT_EQ(c.Category->DefaultType, c.Type);
        EXPECT_EQ(c.Category->GUID(), c.GUID);
        EXPECT_EQ(c.Category->Count(), 0);
        EXPECT_FALSE(c.Category->IsPrivate);
        EXPECT_TRUE(c.Category->Visible);
        // Setting up the name, type and GUID of a category must not leave it marked as changed.
        EXPECT_FALSE(c.Category->Changed);
    }
    // Written out in full, so that an altered constant shows up here; comparing with the constant
    // itself would not reveal it.
    EXPECT_EQ(catalog->AutoCatalogGUID(), QStringLiteral("{7BEC8497-1FFB-426D-BED4-82364F177666}"));
    EXPECT_EQ(catalog->UnProppedGUID(), QStringLiteral("{E117E627-BA82-4700-9907-18BF4639A346}"));
    EXPECT_TRUE(catalog->AutoTimeLine);
    EXPECT_TRUE(catalog->AutoStoreXMP);
    EXPECT_FALSE(catalog->AutoExif || catalog->AutoIPTC || catalog->AutoLabel || catalog->AutoExt);
    // The answer follows the automatic flags. It is true here through the two that start on, false
    // once both are off, and true again with AutoExt alone.
    EXPECT_TRUE(catalog->MustAutoCatalog());
    catalog->AutoTimeLine = catalog->AutoStoreXMP = false;
    EXPECT_FALSE(catalog->MustAutoCatalog());
    catalog->AutoExt = true;
    EXPECT_TRUE(catalog->MustAutoCatalog());
    EXPECT_FALSE(catalog->Initialized);
    EXPECT_FALSE(catalog->UseNotification);
    EXPECT_EQ(catalog->CatalogItems()->Name(), QStringLiteral("Items"));
    EXPECT_TRUE(catalog->ModelFileName.isEmpty());
    EXPECT_EQ(catalog->CatUser(), CurrentUser());
    EXPECT_EQ(catalog->CatalogFileName(), CatalogDir + QStringLiteral("/tamsor.qvocat"));
    // The items and the initialised flag are hidden from property displays.
    for (const char* name : {"CatalogItems", "Initialized"}) {
        // The property definition is fetched by name, and the null check comes first because
        // Visible is read through the pointer.
        TOMProp* prop = catalog->AddPropDefinition(QString::fromLatin1(name), dtUnknown);
        ASSERT_NE(prop, nullptr) << name;
        EXPECT_FALSE(prop->Visible) << name;
    }
}

// Sub-labels use the same collection class as the categories, so the class alone does not tell
// them apart. The test nests labels and then checks that the registry gained nothing from them.
TEST_F(CatalogModelTest, OnlyTheCategoriesAreRegisteredLabelCollections)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    TCatalogItemProp* label = catalog->Keywords()->Add();
    TCatalogItemProp* sub = label->SubProps()->Add();
    // By now three collections of sub-labels have been asked for at different depths; one that
    // registered itself would lengthen the list gathered below.
    sub->SubProps()->Add();
    std::vector<TXOMClass*> labelCollections;
    TModelClasses* registered = catalog->RegisteredClasses();
    for (int i = 0; i < registered->Count(); ++i)
        if (auto* props = dynamic_cast<TCatalogItemProps*>(registered->GetItems(i)->RegisteredClass))
            labelCollections.push_back(props);
    const std::array<TCatalogItemProps*, 8> categories = catalog->Categories();
    // Comparing whole vectors checks the order as well as the members: registration has to follow
    // the order of Categories().
    EXPECT_EQ(labelCollections, std::vector<TXOMClass*>(categories.begin(), categories.end()));
    EXPECT_EQ(registered->Count(), 9);  // the items and the eight categories
    EXPECT_EQ(label->SubProps()->Name(), QStringLiteral("Sub Items"));
}

// Loading resets CatalogStoreMetaForOffline when it initialises the model, and the test uses that
// flag to see whether initialisation took place. It is expected when the model is neither marked
// initialised nor has a person, or when ReinitCatalog is set.
TEST_F(CatalogModelTest, LoadingInitialisesAModelWithoutPersonsAndHonoursReinitCatalog)
{
    const QString file = Scratch.path() + QStringLiteral("/flat.cat");
    {
        TOwnedPtr<TCatalog> source(NewObject<TCatalog>(nullptr));
        source->Save(file, true);
    }
    // The last row shows that the setting wins: the model is initialised and has a person, yet the
    // flag still ends up false. In the third row one person is enough to prevent initialisation
    // although the model is not marked.
    const struct {
        const char* Name;
        bool Reinit;
        bool Initialized;
        bool WithPerson;
        bool Expected;  // CatalogStoreMetaForOffline afterwards
    } cases[] = {
        {"first use", false, false, false, false},
        {"initialised", false, true, false, true},
        {"with a person", false, false, true, true},
        {"reinit asked", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TOwnedPtr<TCatalog> source(NewObject<TCatalog>(nullptr));
            source->Initialized = c.Initialized;
            if (c.WithPerson) source->Entities()->Add()->PropName = QStringLiteral("Ann");
            source->Save(file, false);
        }
        // Written anew for each case, because the preceding load has set it back to 0.
        WriteToRegistry(QString(), QStringLiteral("ReinitCatalog"), Variant(c.Reinit));
        // Has to be true before Load. If it were already false, a load that initialises could not
        // be told from one that does not.
        CatalogStoreMetaForOffline = true;
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
        catalog->Load(file);
        EXPECT_EQ(CatalogStoreMetaForOffline, c.Expected);
        EXPECT_EQ(catalog->ModelFileName, file);
        // Initialising neither adds persons nor removes them: the reinit case keeps its one
        // person.
        EXPECT_EQ(catalog->Entities()->Count(), c.WithPerson ? 1 : 0);  // no labels are made
        // The request is used up by the load and stored as 0, so it acts once and does not repeat
        // at the next load.
        EXPECT_EQ(ReadStoredNumber(QString(), QStringLiteral("ReinitCatalog")), std::optional<int>(0));
        EXPECT_EQ(catalog->Entities()->GUID(), catalog_guids::Entities);
    }
}

TEST_F(CatalogModelTest, TheRatingObjectsAndPlaceHolderCaptions)
{
    const char* captions[] = {"(none)", "One Star", "Two Stars", "Three Stars", "Four Stars", "Five Stars"};
    // Index, value and GUID go together: entry 3 has value 3, GUID "{3}" and the caption "Three
    // Stars".
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(CatalogRatings[i], nullptr);
        EXPECT_EQ(CatalogRatings[i]->Value, i);
        EXPECT_EQ(CatalogRatings[i]->Caption, QString::fromLatin1(captions[i]));
        EXPECT_EQ(CatalogRatings[i]->GUID(), QStringLiteral("{%1}").arg(i));
        // -1 cannot be mistaken for a real count, whereas 0 could mean a rating without photos.
        EXPECT_EQ(CatalogRatings[i]->PhotoCount, -1);
    }
    EXPECT_EQ(PlaceHolderTypeCaptions, (QStringList{"none", "album display", "web display", "slide shows",
                                                    "e-mailing", "printing"}));
    EXPECT_FALSE(CatalogStoreMetaForOffline);
}

// Calling FinalizeCatalog and then InitializeCatalog plays a program restart within one process.
// With the setting intact the identity must survive it; with the setting deleted or malformed a
// new one must be made and stored.
TEST_F(CatalogModelTest, TheIdentityIsKeptInTheSettingsAndNamesThePseudoFiles)
{
    // A copy, not a reference, because ComputerGUID is assigned again by the later
    // initialisations.
    const QString first = ComputerGUID;
    EXPECT_TRUE(IsGUIDForm(first));
    EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("ReferenceID"), QString()).ToString(), first);
    EXPECT_EQ(SearchInclFileName, "incl_search" + first);
    EXPECT_EQ(SearchExclFileName, "excl_search" + first);
    EXPECT_EQ(SearchHavingFileName, "having_search" + first);
    EXPECT_EQ(ImportCamFileName, "imp_camera" + first);
    FinalizeCatalog();
    InitializeCatalog();
    EXPECT_EQ(ComputerGUID, first);
    // A deleted identity, or one that is no GUID, is replaced and written back.
    for (const char* stored : {static_cast<const char*>(nullptr), "../../x", "{not a guid}"}) {
        // The null entry stands for a deleted setting; the other two are stored as text that does
        // not have the form of a GUID.
        if (stored)
            WriteToRegistry(QString(), QStringLiteral("ReferenceID"), QString::fromLatin1(stored));
        else
            DeleteFromRegistry(QString(), QStringLiteral("ReferenceID"));
        FinalizeCatalog();
        InitializeCatalog();
        EXPECT_TRUE(IsGUIDForm(ComputerGUID)) << (stored ? stored : "deleted");
        EXPECT_NE(ComputerGUID, first);
        // Without the write-back the next start would make yet another identity, so the stored
        // text is compared with the one in use.
        EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("ReferenceID"), QString()).ToString(), ComputerGUID);
    }
}

// The identity program prints ComputerGUID; two runs on one settings folder agree.
TEST_F(CatalogModelTest, TwoProcessesOnOneSettingsFolderShareTheIdentity)
{
    // The child processes inherit the environment except for the settings and data folders, which
    // point into the scratch folder, and the Qt platform, which is set to offscreen so that no
    // display is needed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Scratch.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Scratch.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Runs the program once and returns its trimmed output. The checks inside are EXPECT ones
    // because an ASSERT returns without a value, which a lambda returning a string does not allow.
    const auto run = [&env] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BRS_CATALOG_IDENTITY_PROGRAM), {});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    const QString first = run();
    // Checked before the runs are compared: two failed runs would both give empty text and would
    // otherwise count as agreeing.
    EXPECT_TRUE(IsGUIDForm(first)) << first.toStdString();
    EXPECT_EQ(run(), first);
    // With the settings file gone the third run has no identity to read, so it must print a valid
    // one that differs from the first.
    QFile::remove(Scratch.path() + QStringLiteral("/config/Velkin/BRS.ini"));
    const QString fresh = run();
    EXPECT_TRUE(IsGUIDForm(fresh));
    EXPECT_NE(fresh, first);
}

// Two kinds of behaviour are kept apart. The folder list, the asynchronous flag and closing are
// harmless without a module; the listed operations must raise ECatalogError.
TEST_F(CatalogModelTest, WithoutADataModuleTheDatabaseFacetsAnswerNothingAndTheShellCallsRaise)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    EXPECT_EQ(catalog->WatchFolders(), nullptr);
    EXPECT_FALSE(catalog->DBASyncConnect());
    // The setter has no module to pass the value to, so it is dropped without an error and the
    // flag still reads false.
    catalog->SetDBASyncConnect(true);
    EXPECT_FALSE(catalog->DBASyncConnect());
    catalog->CloseCatalogDatabase();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    bool cancelled = false;
    // The calls are stored as named functions so that one loop can check them all. They capture
    // the locals by reference, and those therefore have to outlive the loop.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"CatalogDatabaseFileName", [&] { catalog->CatalogDatabaseFileName(QStringLiteral("/x.qvocat")); }},
        {"FindItemByGUID", [&] { catalog->FindItemByGUID(item->GUID(), item.get()); }},
        {"FindItemCombined", [&] { catalog->FindItemCombined(item->Key(), item.get(), true, phtNone); }},
        {"FindFileName", [&] { catalog->FindFileName(item->Key(), item.get(), false); }},
        {"FindFileQuick", [&] { catalog->FindFileQuick(QStringLiteral("/a.jpg"), item.get(), true); }},
        {"ImageIsVersion", [&] { catalog->ImageIsVersion(image.get()); }},
        {"ImageHasVersions", [&] { catalog->ImageHasVersions(image.get()); }},
        {"IsItemPropped", [&] { catalog->IsItemPropped(item.get()); }},
        {"EnumCollectionDetails", [&] { catalog->EnumCollectionDetails(collection.get()); }},
        {"StoreCollection", [&] { catalog->StoreCollection({}, {}, collection.get(), true, false); }},
        {"ReadFolderIntoProp", [&] { catalog->ReadFolderIntoProp(Scratch.path(), nullptr, cancelled, false, false); }},
        {"UpdateFileName", [&] { catalog->UpdateFileName(item->Key(), QStringLiteral("/b.jpg")); }},
        {"RequestMedium", [&] { catalog->RequestMedium(image.get()); }},
        {"FindVersionTypeInMainImage", [&] { catalog->FindVersionTypeInMainImage(image.get(), phtPrint, item.get()); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // Records the failure and goes on, so one run names every operation that did not
            // raise. An exception of another type is not caught here and ends the test as failed.
            ADD_FAILURE() << name << " did not raise";
        } catch (const ECatalogError& e) {
            EXPECT_EQ(e.Message(), NoCatalogueMessage()) << name;
        }
    }
}

TEST_F(CatalogModelTest, AnAttachedDataModuleLendsItsFoldersAndFlagAndIsReadAtEachRefresh)
{
    TOwnedPtr<standin::TStandInCatalog> owned(NewObject<standin::TStandInCatalog>(nullptr));
    standin::TStandInCatalog& catalog = *owned;
    // Declared after the catalogue, so it is destroyed first.
    TOwnedPtr<standin::TStandInDataModule> module(NewObject<standin::TStandInDataModule>(&catalog, nullptr));
    catalog.SetDataModule(module.get());
    EXPECT_EQ(catalog.WatchFolders(), module->WatchFolders());
    catalog.SetDBASyncConnect(true);
    EXPECT_TRUE(module->AsyncConnect());
    EXPECT_TRUE(catalog.DBASyncConnect());
    catalog.RefreshCategories();
    // One read for each of the eight categories. The exact total also shows that attaching the
    // module had not read them already.
    EXPECT_EQ(catalog.Calls.count(QStringLiteral("ReadPropsFromDatabase")), 8);
    catalog.CatalogDatabaseFileName(Scratch.path() + QStringLiteral("/c.qvocat"));
    EXPECT_EQ(module->ConnectCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(Scratch.path() + QStringLiteral("/c.qvocat")));
    // Detached while the module still exists; otherwise the catalogue, which is destroyed later,
    // would be left with a pointer to a destroyed module.
    catalog.SetDataModule(nullptr);
}

}  // namespace
}  // namespace brs::test
