// The schema, mapping and profile files around the XMP unit's start: the cached mapping rebuilt only when
// empty, a saved schema replacing the built-in one, the profile template copied once, the default profile
// translated, and damaged files that leave the start going and the files untouched.
#include "TifFixtures.h"
#include "XMPSchemaFixture.h"

#include "foundation/settings/omPublic_translate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <functional>

namespace brs::macros {
namespace {

using test::FixedSchemaTime;
using test::XMPUnitTest;

using test::ReadFile;

void WriteAll(const QString& FileName, const QByteArray& Bytes)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

int MappingRowsInFile(const QString& FileName)
{
    TOwnedPtr<TImageMetaMappingModel> model(NewObject<TImageMetaMappingModel>());
    model->Load(FileName, true);
    return model->Mappings()->Count();
}

int PropertyCount()
{
    int count = 0;
    for (int i = 0; i < XMPModel->Params()->Count(); ++i) count += XMPModel->Params()->Items(i)->SubParams()->Count();
    return count;
}

class XMPFiles : public XMPUnitTest {};

TEST_F(XMPFiles, StartSetsTheFileNamesInTheDataFolder)
{
    Start();
    EXPECT_EQ(MetaSchemaEditFile, DataFile("default.kvxmpes"));
    EXPECT_EQ(MetaSchemaDetailFile, DataFile("detailprofile.kvxmpes"));
    EXPECT_EQ(MetaSchemaModelFile, DataFile("default.kvxmpdef"));
    EXPECT_EQ(XMPMappingFile, DataFile("xmpmapping.kvxmpmap"));
    EXPECT_FALSE(QFileInfo::exists(MetaSchemaEditFile));  // no template installed
    FinalizeXMPUnit();
    EXPECT_EQ(XMPModel, nullptr);
    EXPECT_EQ(XMPMappingModel, nullptr);
    EXPECT_TRUE(MetaSchemaEditFile.isEmpty());
    EXPECT_TRUE(XMPMappingFile.isEmpty());
}

TEST_F(XMPFiles, MissingOrEmptyMappingIsRebuiltAndSaved)
{
    Start();
    EXPECT_EQ(XMPMappingModel->Mappings()->Count(), 0);
    CheckXMPMapping();
    EXPECT_EQ(XMPMappingModel->Mappings()->Count(), 100);
    EXPECT_EQ(MappingRowsInFile(XMPMappingFile), 100);
    // A second check changes nothing.
    CheckXMPMapping();
    EXPECT_EQ(XMPMappingModel->Mappings()->Count(), 100);

    // A file of zero rows is rebuilt as well.
    FinalizeXMPUnit();
    TOwnedPtr<TImageMetaMappingModel> empty(NewObject<TImageMetaMappingModel>());
    empty->Save(DataFile("xmpmapping.kvxmpmap"), true);
    Start();
    EXPECT_EQ(XMPMappingModel->Mappings()->Count(), 0);
    CheckXMPMapping();
    EXPECT_EQ(MappingRowsInFile(XMPMappingFile), 100);

    // A deleted file is made again.
    FinalizeXMPUnit();
    QFile::remove(DataFile("xmpmapping.kvxmpmap"));
    Start();
    CheckXMPMapping();
    EXPECT_EQ(MappingRowsInFile(XMPMappingFile), 100);
}

TEST_F(XMPFiles, MappingFileWithRowsIsUsedUnchangedAfterASchemaChange)
{
    TOwnedPtr<TImageMetaMappingModel> one(NewObject<TImageMetaMappingModel>());
    one->Mappings()->AddMapping("999", "", "my:Field");
    one->Save(DataFile("xmpmapping.kvxmpmap"), true);
    const QByteArray before = ReadFile(DataFile("xmpmapping.kvxmpmap"));
    // A saved schema whose first property has another tag.
    {
        TOwnedPtr<TMacroParamModel> schema(NewObject<TMacroParamModel>());
        TMacroParam* g = schema->Params()->AddParam("G", "my", "urn:my", ptGroup, "my", dtString, etDefault);
        g->SubParams()->AddParam("F", "my:Other", "", ptVariable, "my", dtString, etDefault)->Tag = 7;
        schema->Save(DataFile("default.kvxmpdef"), true);
    }
    Start();
    CheckXMPMapping();
    ASSERT_EQ(XMPMappingModel->Mappings()->Count(), 1);
    EXPECT_EQ(XMPMappingModel->Mappings()->Items(0)->MetaField, "my:Field");
    EXPECT_EQ(ReadFile(DataFile("xmpmapping.kvxmpmap")), before);
    // RebuildXMPMapping itself appends to what is there.
    RebuildXMPMapping();
    ASSERT_EQ(XMPMappingModel->Mappings()->Count(), 2);
    EXPECT_EQ(XMPMappingModel->Mappings()->Items(1)->ImageField, "7");
    EXPECT_EQ(MappingRowsInFile(XMPMappingFile), 2);
}

TEST_F(XMPFiles, SavedSchemaReplacesTheBuiltInOneUntilRebuilt)
{
    {
        TOwnedPtr<TMacroParamModel> schema(NewObject<TMacroParamModel>());
        schema->ModelName = "Own schema";
        schema->Params()->AddParam("Mine", "my", "urn:my:1/", ptGroup, "my", dtString, etDefault);
        schema->Save(DataFile("default.kvxmpdef"), true);
    }
    Start();
    EXPECT_EQ(XMPModel->ModelName, "Own schema");
    ASSERT_EQ(XMPModel->Params()->Count(), 1);
    EXPECT_EQ(XMPModel->Params()->Items(0)->ParamContent.ToString(), "urn:my:1/");
    InitializeXMPModel(true);
    EXPECT_EQ(XMPModel->ModelName, "Own schema");
    // Without the file the built-in schema comes back, whatever is saved.
    InitializeXMPModel(false);
    EXPECT_EQ(XMPModel->ModelName, "XMP - eXtensible Metadata Platform");
    EXPECT_EQ(XMPModel->Params()->Count(), 13);
    EXPECT_EQ(PropertyCount(), 152);
    InitializeXMPModel(false);  // rebuilding twice leaves no leftovers
    EXPECT_EQ(PropertyCount(), 152);
}

TEST_F(XMPFiles, ProfileTemplateIsCopiedOnlyWhenTheUserHasNone)
{
    TOwnedPtr<TMetaSchemaModel> profile(NewObject<TMetaSchemaModel>());
    profile->Groups()->Add()->GroupName = "Installed";
    profile->Save(InstalledFile("default.kvxmpesinst"), true);
    Start();
    ASSERT_TRUE(QFileInfo::exists(MetaSchemaEditFile));
    EXPECT_EQ(ReadFile(MetaSchemaEditFile), ReadFile(InstalledFile("default.kvxmpesinst")));
    FinalizeXMPUnit();

    // The user's own profile stays.
    WriteAll(DataFile("default.kvxmpes"), "mine");
    Start();
    EXPECT_EQ(ReadFile(MetaSchemaEditFile), "mine");
}

TEST_F(XMPFiles, DefaultProfileHasItsGroupsAndTranslatesThem)
{
    TOwnedPtr<TMetaSchemaModel> profile(NewObject<TMetaSchemaModel>());
    profile->Initialize();
    const struct {
        const char* Name;
        int Items;
    } groups[] = {{"Descriptions", 7}, {"Copyright", 2}, {"Creator", 3}, {"Image Content", 7}, {"Additional", 4}, {"Technical", 10}};
    ASSERT_EQ(profile->Groups()->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(profile->Groups()->Items(i)->GroupName, groups[i].Name);
        EXPECT_EQ(profile->Groups()->Items(i)->Items()->Count(), groups[i].Items) << groups[i].Name;
    }
    TMetaSchemaItems* descriptions = profile->Groups()->Items(0)->Items();
    EXPECT_EQ(descriptions->Items(0)->Caption, "Title");
    EXPECT_EQ(descriptions->Items(0)->MetaProperty, "dc:title");
    EXPECT_EQ(descriptions->Items(1)->Caption, "");
    EXPECT_EQ(descriptions->Items(1)->MetaProperty, "photoshop:headline");
    TMetaSchemaItems* technical = profile->Groups()->Items(5)->Items();
    for (int i = 0; i < technical->Count(); ++i) {
        EXPECT_TRUE(technical->Items(i)->IsReadOnly);
        EXPECT_TRUE(technical->Items(i)->Caption.isEmpty());
    }
    EXPECT_EQ(technical->Items(9)->MetaProperty, "exif:Flash");
    EXPECT_FALSE(descriptions->Items(0)->IsReadOnly);

    // Names and captions are stored translated.
    const QString folder = GetTranslationInstance().TextDomainFolder();
    GetTranslationInstance().BindTextDomainFolder(QStringLiteral(BRS_TEST_LOCALE_DIR));
    SwitchLanguage(QStringLiteral("xx"));
    profile->Initialize();
    SwitchLanguage(QStringLiteral("__none"));
    GetTranslationInstance().BindTextDomainFolder(folder);
    EXPECT_EQ(profile->Groups()->Count(), 6);
    EXPECT_EQ(profile->Groups()->Items(0)->GroupName, "DESCRIPTIONS");
    EXPECT_EQ(profile->Groups()->Items(5)->GroupName, "TECHNICAL");
    EXPECT_EQ(profile->Groups()->Items(1)->GroupName, "Copyright");  // not in the catalogue
    EXPECT_EQ(profile->Groups()->Items(0)->Items()->Items(0)->Caption, "TITLE");
    EXPECT_EQ(profile->Groups()->Items(0)->Items()->Items(1)->Caption, "");
    EXPECT_EQ(profile->Groups()->Items(4)->Items()->Items(3)->Caption, "JOB IDENTIFIER");
    EXPECT_EQ(profile->Groups()->Items(0)->Items()->Items(0)->MetaProperty, "dc:title");
}

// Profile properties name schema properties without regard to case.
TEST_F(XMPFiles, ProfilePropertiesFindTheirSchemaProperties)
{
    Start();
    TOwnedPtr<TMetaSchemaModel> profile(NewObject<TMetaSchemaModel>());
    profile->Initialize();
    for (int g = 0; g < profile->Groups()->Count(); ++g) {
        TMetaSchemaItems* items = profile->Groups()->Items(g)->Items();
        for (int i = 0; i < items->Count(); ++i) {
            const QString property = items->Items(i)->MetaProperty;
            const QString prefix = property.section(':', 0, 0);
            TMacroParam* found = XMPModel->FindIdCommand(prefix, property, false);
            EXPECT_NE(found, nullptr) << property.toStdString();
        }
    }
    EXPECT_EQ(XMPModel->FindIdCommand("xap", "xap:rating", false)->ParamCommand, "xap:Rating");
    EXPECT_EQ(XMPModel->FindIdCommand("photoshop", "photoshop:headline", false)->ParamCommand, "photoshop:Headline");
}

// ---- Damaged files ----

// A macro model 200 params deep: past what a model file may nest.
QByteArray DeepModelFile(const QString& FileName)
{
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    TMacroParams* list = model->Params();
    for (int i = 0; i < 200; ++i) list = list->AddParam("d", "d", Variant::Null(), ptGroup, "", dtString, etDefault)->SubParams();
    model->Save(FileName, false);
    return ReadFile(FileName);
}

struct TDamage {
    const char* Name;
    std::function<QByteArray(const QByteArray& Good, const QString& Scratch)> Make;
};

const TDamage Damages[] = {
    {"truncated", [](const QByteArray& good, const QString&) { return good.left(good.size() / 2); }},
    {"garbage", [](const QByteArray&, const QString&) { return QByteArray("TPF0\x05garbage\xff\xfe\x00\x01", 16); }},
    {"deep", [](const QByteArray&, const QString& scratch) { return DeepModelFile(scratch); }},
};

TEST_F(XMPFiles, DamagedSchemaFileGivesTheBuiltInSchemaAndStaysAsItIs)
{
    TOwnedPtr<TMacroParamModel> schema(NewObject<TMacroParamModel>());
    schema->Params()->AddParam("Mine", "my", "urn:my:1/", ptGroup, "my", dtString, etDefault);
    schema->Save(DataFile("good.kvxmpdef"), false);
    const QByteArray good = ReadFile(DataFile("good.kvxmpdef"));
    for (const TDamage& damage : Damages) {
        const QByteArray bad = damage.Make(good, DataFile("scratch"));
        WriteAll(DataFile("default.kvxmpdef"), bad);
        ASSERT_NO_THROW(Start()) << damage.Name;
        EXPECT_EQ(XMPModel->ModelName, "XMP - eXtensible Metadata Platform") << damage.Name;
        EXPECT_EQ(PropertyCount(), 152) << damage.Name;
        EXPECT_EQ(ReadFile(DataFile("default.kvxmpdef")), bad) << damage.Name;
        // Asked for later, the file's error reaches the caller.
        EXPECT_THROW(InitializeXMPModel(true), Exception) << damage.Name;
        FinalizeXMPUnit();
    }
}

TEST_F(XMPFiles, DamagedMappingFileLeavesTheMappingEmptyOrPartial)
{
    TOwnedPtr<TImageMetaMappingModel> mapping(NewObject<TImageMetaMappingModel>());
    for (int i = 0; i < 50; ++i) mapping->Mappings()->AddMapping(QString::number(i + 1), "", "my:F");
    mapping->Save(DataFile("good.kvxmpmap"), false);
    const QByteArray good = ReadFile(DataFile("good.kvxmpmap"));
    for (const TDamage& damage : Damages) {
        const QByteArray bad = damage.Make(good, DataFile("scratch"));
        WriteAll(DataFile("xmpmapping.kvxmpmap"), bad);
        ASSERT_NO_THROW(Start()) << damage.Name;
        EXPECT_LT(XMPMappingModel->Mappings()->Count(), 50) << damage.Name;
        EXPECT_EQ(PropertyCount(), 152) << damage.Name;
        EXPECT_EQ(ReadFile(DataFile("xmpmapping.kvxmpmap")), bad) << damage.Name;
        FinalizeXMPUnit();
    }
}

TEST_F(XMPFiles, DamagedProfileGivesTheDefaultProfileAndStaysAsItIs)
{
    TOwnedPtr<TMetaSchemaModel> profile(NewObject<TMetaSchemaModel>());
    profile->Initialize();
    profile->Save(DataFile("good.kvxmpes"), false);
    const QByteArray good = ReadFile(DataFile("good.kvxmpes"));
    for (const TDamage& damage : Damages) {
        const QByteArray bad = damage.Make(good, DataFile("scratch"));
        WriteAll(DataFile("default.kvxmpes"), bad);
        Start();
        TOwnedPtr<TMetaSchemaModel> loaded(NewObject<TMetaSchemaModel>());
        loaded->Groups()->Add()->GroupName = "before";
        EXPECT_FALSE(loaded->LoadOrInitialize(MetaSchemaEditFile)) << damage.Name;
        EXPECT_EQ(loaded->Groups()->Count(), 6) << damage.Name;
        EXPECT_EQ(loaded->Groups()->Items(0)->GroupName, "Descriptions") << damage.Name;
        EXPECT_EQ(ReadFile(DataFile("default.kvxmpes")), bad) << damage.Name;
        FinalizeXMPUnit();
    }
    // A good profile is read as it is; a missing one gives the default.
    TOwnedPtr<TMetaSchemaModel> loaded(NewObject<TMetaSchemaModel>());
    profile->Groups()->Items(0)->GroupName = "Mine";
    profile->Save(DataFile("mine.kvxmpes"), true);
    EXPECT_TRUE(loaded->LoadOrInitialize(DataFile("mine.kvxmpes")));
    EXPECT_EQ(loaded->Groups()->Items(0)->GroupName, "Mine");
    EXPECT_FALSE(loaded->LoadOrInitialize(DataFile("none.kvxmpes")));
    EXPECT_EQ(loaded->Groups()->Items(0)->GroupName, "Descriptions");
}

}  // namespace
}  // namespace brs::macros
