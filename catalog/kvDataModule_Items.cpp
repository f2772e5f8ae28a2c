// The catalogue's item rows: writing, finding, reading and deleting the row of one image file, the lists of
// items, emptying and cleaning up the catalogue, the watched-folder test, and the items of a label.
//
// TKVDM's item rows: StoreItemToDataBase, FindFileName, DeleteItemRow, ReadItemFromRow, the item's links
// (ReadItemDefinition, StoreItemDefinition), the lists and the total, EmptyCatalog, CleanUp (a file is missing
// only from a medium that is there: the volume that holds its path now is the recorded one, a removable one of the
// recorded label and serial, a fixed disk of the identity its row records in MediumSerial (rows without one: the
// folder there, not empty, on the mount point the system's table gives it); the items of the others stay; asked
// first with the items by volume), the stored file-name form, the watched-folder test MustCatalog (whole folders,
// exact), and the items and counts of a label (EnumPhotos, CountPhotosForProp)
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/system/VolumeInfo.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Users.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <optional>
#include <QRegularExpression>

namespace brs {

namespace {

// The identity to record for an item of a fixed disk: that of the volume its folder lies on when the folder
// is there, else Recorded (what the row holds, 0 for none).
int32_t FixedDiskIdentity(const QString& FileName, int32_t Recorded)
{
    const QString folder = QFileInfo(FileName).absolutePath();
    TMountedVolume volume;
    if (!QFileInfo(folder).isDir() || !MountInformation().VolumeOf(folder, volume)) return Recorded;
    return VolumeIdentity(volume);
}

// The owner to write: the given one, else the current user's; never an empty text (a NULL without a user).
QString OwnerGUID(const QString& Given)
{
    if (!Given.isEmpty()) return Given;
    TkvUser* user = CurrentUser();
    return user && !user->GUID().isEmpty() ? user->GUID() : QString();
}

// The values of an item row that every store writes; Serial is the medium serial to record.
void BindItemValues(Statement& Query, const TCatalogItem* Item, const QString& StoredName, int32_t Serial)
{
    Query.Bind("AFileName", StoredName)
        .Bind("ADateTimeStamp", Item->DateTimeStamp)
        .Bind("AFileSize", qint64(Item->FileSize))
        .Bind("AFileStamp", Item->FileStamp)
        .Bind("ARating", qint64(Item->Rating))
        .Bind("AMediumType", MediumTypeText(Item->MediumType))
        .Bind("AMediumName", Item->MediumName)
        .Bind("AMediumSerial", qint64(Serial))
        .Bind("AImageName", Item->ImageName)
        .Bind("AImageDescription", Item->ImageDescription()->Text())
        .Bind("AUDF1", Item->UDF1)
        .Bind("AUDF2", Item->UDF2)
        .Bind("AUDF3", Item->UDF3)
        .Bind("AUDF4", Item->UDF4)
        .Bind("AUDF5", Item->UDF5)
        .Bind("ALastUpdate", Now());
}

// An item row as the clean-up needs it.
struct TItemRow {
    QString GUID;
    TMediumKey Key;
};

}  // namespace

QString TKVDM::StoredFileName(const QString& FileName)
{
    const QString unc = UNCFileName(FileName);
    return unc.isEmpty() ? FileName : unc;
}

QString TKVDM::ReadFileName(const QString& FileName) { return FileName; }

QStringList TKVDM::ColumnTexts(Statement& Rows, const char* Column)
{
    StatementScope scope(Rows);
    QStringList texts;
    while (Rows.Step()) texts << Rows.Text(Column);
    return texts;
}

// ---- One item ----------------------------------------------------------------------------------------------

void TKVDM::StoreItemToDataBase(TCatalogItem* Item, int Auto)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    const QString stored = StoredFileName(Item->FileName);
    TOperation operation(*this);
    QString rowGUID = FirstGUID(FDb->Named("dsFilesGUID").Bind("AGUID", Item->GUID()));
    if (rowGUID.isEmpty()) {
        if (UpdateVersionFromItem(Item)) {
            operation.Commit();
            return;
        }
        rowGUID = FirstGUID(BindKey(FDb->Named("dsFilesName"), Item->Key()));
        if (rowGUID.isEmpty()) {
            // A new file: its facts are read when its medium is there.
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            Item->PushToImage(image.get(), false);
            if (image->MediumLoaded()) {
                image->UpdateFileInfo(true);
                Item->FileName = image->FileName;
                Item->MediumType = image->MediumType();
                Item->MediumName = image->MediumName();
                Item->MediumSerial = image->MediumSerial();
                Item->FileSize = image->FileSize;
                Item->FileStamp = image->FileStamp;
                rowGUID = FirstGUID(BindKey(FDb->Named("dsFilesName"), Item->Key()));
            }
        }
    }
    // A fixed disk's row records the identity of the disk (kept when the folder is not there to ask).
    const int32_t serial = Item->MediumType == mtFixed ? FixedDiskIdentity(Item->FileName, 0) : Item->MediumSerial;
    if (rowGUID.isEmpty()) {
        Item->UserGUID = OwnerGUID(Item->UserGUID);
        Statement& insert = FDb->Named("Item.Insert");
        insert.Bind("AGUID", Item->GUID()).BindOptional("AUserGUID", Item->UserGUID).Bind("AAuto", qint64(Auto));
        BindItemValues(insert, Item, stored, serial);
        insert.Execute();
    } else {
        if (rowGUID != Item->GUID()) Item->SetGUID(rowGUID);
        Statement& update = FDb->Named("Item.Update");
        update.Bind("AGUID", rowGUID);
        BindItemValues(update, Item, stored, serial);
        update.Execute();
    }
    if (Auto == 1 && MustCatalog(stored)) {
        TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
        EnumUnproppedLabel(marker.get());
        AddPropToItem(Item, marker.get());
    }
    operation.Commit();
}

void TKVDM::StoreItemFileFacts(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    if (FirstGUID(FDb->Named("dsFilesGUID").Bind("AGUID", Item->GUID())).isEmpty()) {
        StoreItemToDataBase(Item, 0);
        return;
    }
    TOperation operation(*this);
    Statement& update = FDb->Named("Item.UpdateFileFacts");
    update.Bind("AGUID", Item->GUID())
        .Bind("ADateTimeStamp", Item->DateTimeStamp)
        .Bind("AFileSize", qint64(Item->FileSize))
        .Bind("AFileStamp", Item->FileStamp)
        .Bind("ALastUpdate", Now());
    update.Execute();
    operation.Commit();
}

bool TKVDM::FindFileName(const TMediumKey& Key, TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    Statement& rows = BindKey(FDb->Named("dsFilesName"), Key);
    StatementScope scope(rows);
    if (!rows.Step()) return false;
    ReadItemFromRow(Item, rows, false);
    return true;
}

bool TKVDM::DeleteItemRow(const TMediumKey& Key, bool Versions)
{
    RequireCatalogue();
    if (Versions) {
        try {
            DeleteVersionsOfFile(Key);
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "The versions of" << Key.FileName << "were not deleted:" << e.Message();
        }
    }
    TOperation operation(*this);
    const QString guid = FirstGUID(BindKey(FDb->Named("dsFilesName"), Key));
    if (guid.isEmpty()) return false;
    FDb->Named("Link.DeleteOfItem").Bind("AItemGUID", guid).Execute();
    FDb->Named("Item.Delete").Bind("AGUID", guid).Execute();
    operation.Commit();
    return true;
}

void TKVDM::ReadItemFromRow(TCatalogItem* Item, Statement& Row, bool Light)
{
    RequireObject(Item, "catalogue item");
    Item->SetGUID(Row.Text("GUID"));
    Item->FileName = ReadFileName(Row.Text("FileName"));
    Item->DateTimeStamp = Row.Double("DateTimeStamp");
    Item->MediumType = MediumTypeOf(Row);
    Item->MediumName = TextOrEmpty(Row, "MediumName");
    // A fixed disk's identity stays in its row: in memory its serial is 0, as the image records have it.
    Item->MediumSerial = Item->MediumType == mtFixed ? 0 : int32_t(Row.Int("MediumSerial"));
    Item->Rating = int32_t(Row.Int("Rating"));
    const QString owner = TextOrEmpty(Row, "UserGUID");
    Item->UserGUID = owner.isEmpty() && CurrentUser() ? CurrentUser()->GUID() : owner;
    if (Light) return;
    Item->FileSize = uint32_t(Row.Int("FileSize"));
    Item->FileStamp = Row.Double("FileStamp");
    Item->ImageName = TextOrEmpty(Row, "ImageName");
    const QString description = TextOrEmpty(Row, "ImageDescription");
    if (!description.isEmpty() || Item->HasImageDescription()) Item->ImageDescription()->SetText(description);
    Item->UDF1 = TextOrEmpty(Row, "UDF1");
    Item->UDF2 = TextOrEmpty(Row, "UDF2");
    Item->UDF3 = TextOrEmpty(Row, "UDF3");
    Item->UDF4 = TextOrEmpty(Row, "UDF4");
    Item->UDF5 = TextOrEmpty(Row, "UDF5");
    if (Row.HasColumn("HotItem")) Item->HotItem = int(Row.Int("HotItem"));
}

void TKVDM::ReadItemDefinition(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    Item->Definition()->Clear();
    for (const QString& guid : ColumnTexts(FDb->Named("dsItemDefItem").Bind("AItemGUID", Item->GUID()), "GUID"))
        Item->Definition()->Add()->SetGUID(guid);
}

void TKVDM::StoreItemDefinition(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOperation operation(*this);
    FDb->Named("Link.DeleteOfItem").Bind("AItemGUID", Item->GUID()).Execute();
    TCatalogItemProps* definition = Item->Definition();
    for (int i = 0; i < definition->Count(); ++i) AddPropToItem(Item, definition->Items(i));
    KeepMarkerRule(Item);
    operation.Commit();
}

// ---- Lists of items ------------------------------------------------------------------------------------------

void TKVDM::EnumPhotosRating(int Rating, TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    Statement& rows = FDb->Named("dsItemDefRating").Bind("ARating", qint64(Rating));
    StatementScope scope(rows);
    while (rows.Step()) ReadItemFromRow(Items->Add(), rows, false);
}

void TKVDM::EnumAllItems(TCatalogItems* Items, bool Light)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    Statement& rows = FDb->Named("dsFilesAll");
    StatementScope scope(rows);
    while (rows.Step()) ReadItemFromRow(Items->Add(), rows, Light);
}

int TKVDM::TotalImages()
{
    RequireCatalogue();
    Statement& count = FDb->Named("Item.Total");
    StatementScope scope(count);
    return count.Step() ? int(count.Int("NrTotal")) : 0;
}

void TKVDM::EmptyCatalog()
{
    RequireCatalogue();
    TOperation operation(*this);
    for (const char* statement : {"Catalog.DeleteLinks", "Catalog.DeleteItems", "Catalog.DeleteProps",
                                  "Catalog.DeleteModels"})
        FDb->Execute(statement);
    StoreEmptyImageModel();
    operation.Commit();
}

TCleanUpCounts TKVDM::CleanUp(const TCleanUpConfirm& Confirm)
{
    RequireCatalogue();
    TCleanUpCounts counts;
    TOperation operation(*this);
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    EnumUnproppedLabel(marker.get());
    // The rows are read first: the steps below run statements of their own.
    std::vector<TItemRow> rows;
    {
        Statement& all = FDb->Named("dsFilesAll");
        StatementScope scope(all);
        while (all.Step())
            rows.push_back({all.Text("GUID"),
                            {ReadFileName(all.Text("FileName")), MediumTypeOf(all),
                             TextOrEmpty(all, "MediumName"), int32_t(all.Int("MediumSerial"))}});
    }
    const QStringList configured = MountInformation().ConfiguredMountPoints();
    QHash<QString, bool> legacyFolders;  // each folder of a row without identity looked at once
    // The volume that holds each folder now, asked once per folder (a mount point is a folder).
    QHash<QString, std::optional<TMountedVolume>> holdingFolders;
    const auto holdingOf = [&](const QString& FileName) -> const std::optional<TMountedVolume>& {
        const QString folder = QFileInfo(FileName).absolutePath();
        auto found = holdingFolders.find(folder);
        if (found == holdingFolders.end()) {
            TMountedVolume volume;
            found = holdingFolders.insert(folder, VolumeHoldingPath(FileName, volume) ? std::optional(volume) : std::nullopt);
        }
        return *found;
    };
    // Whether the volume that holds the row's path now is the one the row recorded; Holding is that volume.
    const auto recordedVolumeThere = [&](const TItemRow& Row, TMountedVolume& Holding) {
        const std::optional<TMountedVolume>& holding = holdingOf(Row.Key.FileName);
        if (!holding) return false;
        Holding = *holding;
        // A removable medium that is away leaves its folder on the fixed disk above.
        if (Row.Key.MediumType != mtFixed)
            return Holding.MediumType != mtFixed &&
                   Holding.VolumeName.trimmed().compare(Row.Key.MediumName, Qt::CaseInsensitive) == 0 &&
                   (Row.Key.MediumSerial == 0 || Holding.VolumeSerialNumber == Row.Key.MediumSerial);
        if (Row.Key.MediumSerial != 0) return VolumeIdentity(Holding) == Row.Key.MediumSerial;
        // A row from before identities were recorded: its folder is there, holds something (a disk that is
        // away leaves an empty mount folder) and lies where the system's table mounts it.
        const QString folder = QFileInfo(Row.Key.FileName).absolutePath();
        auto found = legacyFolders.find(folder);
        if (found == legacyFolders.end()) {
            const QDir dir(folder);
            const bool there = dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) &&
                               !UnmountedMountPointAbove(folder, Holding.MountPoint, configured);
            found = legacyFolders.insert(folder, there);
        }
        return *found;
    };
    std::vector<const TItemRow*> gone;
    std::vector<TCleanUpVolume> volumes;
    std::vector<std::pair<QString, int32_t>> identities;  // fixed-disk rows whose recorded identity is not the disk's
    for (const TItemRow& row : rows) {
        TMountedVolume holding;
        const bool there = recordedVolumeThere(row, holding);
        // A file is missing only from a medium that is there; the items of one that is not stay (offline).
        if (there && !QFileInfo::exists(row.Key.FileName)) {
            gone.push_back(&row);
            const QString name = row.Key.MediumType != mtFixed && !row.Key.MediumName.isEmpty() ? row.Key.MediumName
                                                                                                 : holding.MountPoint;
            auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const TCleanUpVolume& v) { return v.Volume == name; });
            if (volume == volumes.end()) volume = volumes.insert(volumes.end(), {name, 0});
            ++volume->Items;
            continue;
        }
        // A file that is there: its fixed disk's identity is recorded.
        if (row.Key.MediumType == mtFixed && holding.MountPoint.size() > 0 && QFileInfo::exists(row.Key.FileName)) {
            const int32_t identity = VolumeIdentity(holding);
            if (identity != row.Key.MediumSerial) identities.emplace_back(row.GUID, identity);
        }
    }
    if (!gone.empty() && Confirm && !Confirm(volumes)) {
        counts.Declined = true;
        return counts;
    }
    for (const TItemRow* row : gone) {
        FDb->Named("Link.DeleteOfItem").Bind("AItemGUID", row->GUID).Execute();
        FDb->Named("Item.Delete").Bind("AGUID", row->GUID).Execute();
        ++counts.Items;
    }
    for (const auto& [guid, identity] : identities)
        FDb->Named("Item.SetMediumSerial").Bind("AGUID", guid).Bind("AMediumSerial", qint64(identity)).Execute();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    std::size_t next = 0;
    for (const TItemRow& row : rows) {
        if (next < gone.size() && gone[next] == &row) {
            ++next;
            continue;
        }
        item->SetGUID(row.GUID);
        item->FileName = row.Key.FileName;
        // An item keeps the marker only without a user label; one in a watched folder gets it then, as does
        // one that carried it.
        const bool hadMarker = ItemHasProp(item.get(), marker.get());
        if (IsItemPropped(item.get())) {
            if (hadMarker) FDb->Named("Link.Delete").Bind("APropGUID", marker->GUID()).Bind("AItemGUID", row.GUID).Execute();
        } else if (!hadMarker && MustCatalog(row.Key.FileName)) {
            AddPropToItem(item.get(), marker.get());
        }
    }
    for (const QString& guid : ColumnTexts(FDb->Named("dsPropAll"), "GUID")) {
        if (guid == UnproppedLabelGUID || PropsHasSubs(guid) > 0 || CountLinkedItems(guid, false, QString()) > 0)
            continue;
        FDb->Named("Prop.DeleteSubtreeLinks").Bind("APropGUID", guid).Execute();
        FDb->Named("Prop.DeleteSubtree").Bind("APropGUID", guid).Execute();
        ++counts.Props;
    }
    operation.Commit();
    ClearMediaCache();
    return counts;
}

// ---- Watched folders -----------------------------------------------------------------------------------------

bool TKVDM::MustCatalog(const QString& FileName)
{
    RequireCatalogue();
    if (FileName.trimmed().isEmpty()) return false;
    const QString file = StoredFileName(FileName);
    for (const QString& watched : FWatchFolders->List()) {
        if (watched.trimmed().isEmpty()) continue;
        QString folder = StoredFileName(watched);
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        if (file == folder) return true;
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (file.startsWith(prefix)) return true;
    }
    return false;
}

// ---- Items of a label ----------------------------------------------------------------------------------------

void TKVDM::EnumPhotos(TCatalogItemProp* Prop, TCatalogItems* Items, bool Descendants, bool Light,
                       const QString& UserGUID, bool Version)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    RequireObject(Items, "item list");
    {
        Statement& rows = FDb->Named("Enum.PhotosForProp")
                              .Bind("APropGUID", Prop->GUID())
                              .Bind("ADescendants", qint64(Descendants ? 1 : 0))
                              .Bind("AUserGUID", UserGUID);
        StatementScope scope(rows);
        // The rows are distinct items (the GUID is the key): only items listed before the query are looked up.
        const bool merge = Items->Count() > 0;
        QHash<QString, TCatalogItem*> listed = merge ? ItemsByGUID(Items) : QHash<QString, TCatalogItem*>();
        std::vector<TCatalogItem*> read;
        while (rows.Step()) {
            TCatalogItem* item = nullptr;
            if (merge) {
                TCatalogItem*& slot = listed[rows.Text("GUID")];
                if (!slot) slot = Items->Add();
                item = slot;
            } else {
                item = Items->Add();
            }
            ReadItemFromRow(item, rows, Light);
            read.push_back(item);
        }
        scope->Reset();
        if (Version)
            for (TCatalogItem* item : read) ReplaceByVersion(item, phtAlbumDisplay);
    }
    ClearMediaCache();
}

int TKVDM::CountLinkedItems(const QString& PropGUID, bool Descendants, const QString& UserGUID)
{
    Statement& count = FDb->Named("Count.PhotosForProp")
                           .Bind("APropGUID", PropGUID)
                           .Bind("ADescendants", qint64(Descendants ? 1 : 0))
                           .Bind("AUserGUID", UserGUID);
    StatementScope scope(count);
    return count.Step() ? int(count.Int("NrCount")) : 0;
}

int TKVDM::CountPhotosForProp(TCatalogItemProp* Prop, bool Descendants, const QString& UserGUID,
                              TCatalogItems* TempList)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    // Without a list the owner plays no part.
    if (!TempList) return CountLinkedItems(Prop->GUID(), Descendants, QString());
    Statement& count = FDb->Named("Count.PhotosForPropInList")
                           .Bind("APropGUID", Prop->GUID())
                           .Bind("AListGUID", TempList->GUID())
                           .Bind("AUserGUID", UserGUID);
    StatementScope scope(count);
    return count.Step() ? int(count.Int("NrCount")) : 0;
}

}  // namespace brs
