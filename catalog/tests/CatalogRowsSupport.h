// What the tests of item rows, labels and links share: an open catalogue with a module of the test, a raw
// connection to look at its rows, a fake removable medium, and small makers of items and labels.
#pragma once

#include "CatalogDatabaseSupport.h"

#include "model/tests/FakeVolumes.h"

#include "foundation/system/VolumeInfo.h"

#include <QDir>
#include <QFile>

namespace brs::test {

class CatalogRowsTest : public CatalogDbTest {
protected:
    void SetUp() override
    {
        CatalogDbTest::SetUp();
        ClearMediaCache();
        auto media = std::make_unique<TFakeVolumes>();
        FMedia = media.get();
        SetVolumeProvider(std::move(media));
        Module = CatalogDbTest::Module();
        ASSERT_TRUE(Module->Connected());
        Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
        Files = Scratch.path() + QStringLiteral("/files");
        QDir().mkpath(Files);
    }
    void TearDown() override
    {
        FObjects.clear();
        Raw.reset();
        Module.reset();
        SetVolumeProvider(nullptr);
        ClearMediaCache();
        CatalogDbTest::TearDown();
    }

    // A file of a few bytes in the scratch folder.
    QString PutFile(const QString& Name, const QByteArray& Bytes = "bytes")
    {
        const QString path = Files + QLatin1Char('/') + Name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(Bytes);
        return path;
    }
    // A removable medium mounted at Mount, present or not.
    void AddMedium(const QString& Mount, const char* Label, int32_t Serial, bool Present)
    {
        TVolumeInformation info;
        info.VolumeName = QString::fromLatin1(Label);
        info.VolumeSerialNumber = Serial;
        info.FileSystemName = QStringLiteral("FAT32");
        FMedia->Media.push_back({Mount, mtSwapable, info, Present});
    }

    // An item of the file (not stored); owned by the fixture.
    TCatalogItem* NewItem(const QString& FileName, const QString& GUID = QString())
    {
        auto* item = NewObject<TCatalogItem>(nullptr);
        FObjects.emplace_back(item);
        if (!GUID.isEmpty()) item->SetGUID(GUID);
        item->FileName = FileName;
        return item;
    }
    // An item of a fresh file in the scratch folder, stored.
    TCatalogItem* StoredItem(const QString& Name, int Auto = 0)
    {
        TCatalogItem* item = NewItem(PutFile(Name));
        Module->StoreItemToDataBase(item, Auto);
        return item;
    }
    // A label object (not stored); owned by the fixture.
    TCatalogItemProp* NewProp(const QString& GUID, const QString& Name = QString(), const QString& Value = QString())
    {
        auto* prop = NewObject<TCatalogItemProp>(nullptr);
        FObjects.emplace_back(prop);
        prop->SetGUID(GUID);
        prop->PropName = Name;
        prop->PropValue = Value;
        return prop;
    }
    // A label stored under the parent.
    TCatalogItemProp* Label(const QString& GUID, const QString& Parent, const QString& Name,
                            const QString& Value = QString())
    {
        TCatalogItemProp* prop = NewProp(GUID, Name, Value);
        Module->StorePropToDatabase(Parent, prop);
        return prop;
    }
    TCatalogItems* NewItems()
    {
        auto* items = NewObject<TCatalogItems>(QStringLiteral("Items"));
        FObjects.emplace_back(items);
        return items;
    }
    TCatalogItemProps* NewProps()
    {
        auto* props = NewObject<TCatalogItemProps>(QStringLiteral("Labels"));
        FObjects.emplace_back(props);
        return props;
    }

    // The label GUIDs an item is linked to, sorted.
    QStringList Links(const TCatalogItem* Item)
    {
        return Raw->Rows(QStringLiteral("SELECT GUID FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1' "
                                        "ORDER BY GUID")
                             .arg(Item->GUID()));
    }
    int Count(const QString& Sql) { return Raw->Value(Sql).toInt(); }
    // Links whose item or label has no row.
    int OrphanLinks()
    {
        return Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition d WHERE NOT EXISTS (SELECT 1 FROM "
                                    "kvCatalogItem i WHERE i.GUID = d.CatalogItemGUID) OR NOT EXISTS (SELECT 1 FROM "
                                    "kvProp p WHERE p.GUID = d.GUID)"));
    }
    static QStringList Guids(const TCatalogItems* Items)
    {
        QStringList guids;
        for (int i = 0; i < Items->Count(); ++i) guids << Items->Items(i)->GUID();
        guids.sort();
        return guids;
    }

    const QString Marker = UnproppedLabelGUID;
    TOwnedPtr<TKVDM> Module;
    std::unique_ptr<RawDb> Raw;
    QString Files;

private:
    TFakeVolumes* FMedia = nullptr;
    std::vector<TOwnedPtr<TPersistent>> FObjects;
};

}  // namespace brs::test
