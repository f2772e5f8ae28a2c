#include "uWallSched_Collections.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/objects/XOMSort.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/planning/uPlannerBase.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace brs {

namespace {

const QLatin1Char Separator('/');

// The part of a path after its last "/".
QStringView NamePart(const QString& Path)
{
    return QStringView(Path).mid(Path.lastIndexOf(Separator) + 1);
}

// The folder without trailing separators ("/" stays "/").
QString FolderBase(const QString& Folder)
{
    QString f = Folder;
    while (f.size() > 1 && f.endsWith(Separator)) f.chop(1);
    return f;
}

// Whether Path is Folder or lies below it, by whole folder names; Folder comes without trailing separator.
bool InFolder(const QString& Path, const QString& Folder)
{
    if (Folder.isEmpty() || Path.isEmpty()) return false;
    if (Folder == QLatin1String("/")) return Path.startsWith(Separator);
    return Path == Folder || (Path.startsWith(Folder) && Path.at(Folder.size()) == Separator);
}

// Path moved from Folder to NewFolder: NewFolder and the rest of Path after Folder (both without trailing
// separator).
QString Moved(const QString& Path, const QString& Folder, const QString& NewFolder)
{
    QString rest = Path.mid(Folder.size());  // empty or "/..." (below the root: the text after "/")
    if (Folder == QLatin1String("/") && !rest.isEmpty()) rest.prepend(Separator);
    if (NewFolder == QLatin1String("/")) return rest.isEmpty() ? NewFolder : rest;
    return NewFolder + rest;
}

// The model of the list that holds a new collection, as the owner of its records' list.
TPersistent* OwnerModelOf(TCollection* List)
{
    auto* list = dynamic_cast<TOMClass*>(List);
    return list && list->OwnerModel() ? list->Owner() : nullptr;
}

}  // namespace

// ---- The file index of a list of records ----------------------------------------------------------------
//
// Records are kept by the exact path and by the name part of their FileName at the time they were keyed.
// Added and changed records are keyed at the next look-up (a record joins its list before its file name is
// set). Each bucket is kept in list order through the records' list positions: appending a record, or taking
// the last one away, keeps the positions; any other change of the list's order drops them, and the next
// look-up that needs them counts them afresh and puts the buckets back in order as it meets them. Answers
// are checked against the records' current values. Entries are keyed by the item as a TCollectionItem: the
// list hears of an item before it is fully made and after it is gone.

class TImageItems::TFileIndex {
public:
    using TItem = const TCollectionItem*;

    void Added(TItem Item, int Position, bool Appended)
    {
        FPending.insert(Item);
        if (Appended && FPositionsValid) FPositions.insert(Item, Position);
        FOrderKept = Appended;
    }
    void Changed(TItem Item) { FPending.insert(Item); }
    void Removed(TItem Item, bool WasLast)
    {
        FPending.remove(Item);
        FPositions.remove(Item);
        Unkey(Item);
        FOrderKept = WasLast;
    }
    // The list's order changed: the positions stay only after an append or after the last item went.
    void OrderChanged()
    {
        if (!FOrderKept) FPositionsValid = false;
        FOrderKept = false;
    }
    int Position(TItem Item) const { return FPositionsValid ? FPositions.value(Item, -1) : -1; }

    // The records listed under the path (FullPath) or under the name part of FileName, in list order.
    const QList<TItem>& Bucket(const TImageItems& List, const QString& FileName, bool FullPath)
    {
        Settle(List);
        static const QList<TItem> none;
        auto& map = FullPath ? FByPath : FByName;
        const auto it = map.find(FullPath ? FileName : NamePart(FileName).toString());
        if (it == map.end()) return none;
        if (it->SortedAt != FGeneration || !FPositionsValid) {
            Count(List);
            std::sort(it->Items.begin(), it->Items.end(),
                      [this](TItem a, TItem b) { return FPositions.value(a) < FPositions.value(b); });
            it->SortedAt = FGeneration;
        }
        return it->Items;
    }

    // Every keyed record of the list (for the folder look-up), in no order.
    std::vector<TImageItem*> All(const TImageItems& List)
    {
        Settle(List);
        std::vector<TImageItem*> out;
        for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it)
            out.push_back(const_cast<TImageItem*>(static_cast<const TImageItem*>(it.key())));
        return out;
    }

private:
    struct TBucket {
        QList<TItem> Items;
        quint64 SortedAt = 0;  // the generation of positions the items are in order for
    };
    struct TKeys {
        QString Path;
        QString Name;
    };

    // The list positions afresh, when they were dropped.
    void Count(const TImageItems& List)
    {
        if (FPositionsValid) return;
        const auto& items = List.ItemList();
        FPositions.clear();
        FPositions.reserve(static_cast<qsizetype>(items.size()));
        for (int i = 0; i < static_cast<int>(items.size()); ++i) FPositions.insert(items[i], i);
        FPositionsValid = true;
        ++FGeneration;
    }

    void Settle(const TImageItems& List)
    {
        if (FPending.isEmpty()) return;
        for (TItem item : std::as_const(FPending)) {
            Unkey(item);
            if (item->Collection() != &List || !dynamic_cast<const TImageItem*>(item)) continue;
            const QString& path = static_cast<const TImageItem*>(item)->FileName;
            const QString name = NamePart(path).toString();
            FKeys.insert(item, {path, name});
            Insert(FByPath[path], item);
            Insert(FByName[name], item);
        }
        FPending.clear();
    }

    // Into its place when the bucket is in order (an appended record goes last); else at the end.
    void Insert(TBucket& Bucket, TItem Item)
    {
        const int position = Position(Item);
        if (Bucket.SortedAt != FGeneration || position < 0) {
            Bucket.Items.append(Item);
            Bucket.SortedAt = 0;
            return;
        }
        const auto at = std::upper_bound(Bucket.Items.begin(), Bucket.Items.end(), position,
                                         [this](int p, TItem b) { return p < FPositions.value(b); });
        Bucket.Items.insert(at, Item);
    }

    void Unkey(TItem Item)
    {
        const auto it = FKeys.constFind(Item);
        if (it == FKeys.cend()) return;
        Drop(FByPath, it->Path, Item);
        Drop(FByName, it->Name, Item);
        FKeys.erase(it);
    }

    static void Drop(QHash<QString, TBucket>& Map, const QString& Key, TItem Item)
    {
        const auto it = Map.find(Key);
        if (it == Map.end()) return;
        it->Items.removeOne(Item);
        if (it->Items.isEmpty()) Map.erase(it);
    }

    QSet<TItem> FPending;
    QHash<TItem, TKeys> FKeys;
    QHash<QString, TBucket> FByPath;
    QHash<QString, TBucket> FByName;
    QHash<TItem, int> FPositions;
    bool FPositionsValid = true;  // an empty list's positions are all known
    bool FOrderKept = false;      // the last change appended or took the last item
    quint64 FGeneration = 1;
};

// ---- TImageItems ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageItems,
    prop("_Sort", &Self::GetSortCommand))

TImageItems::TImageItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageItem::StaticClass(), Name, {}, Owner), FIndex(std::make_unique<TFileIndex>())
{
}

TImageItems::~TImageItems() = default;

void TImageItems::DefineProps() { SetUpProps(this, {{"_Sort", dtMethod, "&Sort by Name"}}); }

void TImageItems::SortByName() { TXOMQuickSort().Sort(this, {QStringLiteral("ImageName")}, stAscending, {}); }

int TImageItems::CountLoaded() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->Graphic()->Empty()) ++n;
    return n;
}

QString TImageItems::GetNames() const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i) names << Items(i)->GetImageName();
    return ToCommaText(names);
}

void TImageItems::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    TCollection::Notify(Item, Action);
    if (!FIndex) return;
    const std::lock_guard lock(Lock());
    // An item joins at the end of the list; one that leaves is still in it.
    const auto& items = ItemList();
    if (Action == cnAdded) FIndex->Added(Item, Count() - 1, !items.empty() && items.back() == Item);
    else FIndex->Removed(Item, !items.empty() && items.back() == Item);
}

void TImageItems::Changed()
{
    TXOMClass::Changed();
    if (!FIndex) return;
    const std::lock_guard lock(Lock());
    FIndex->OrderChanged();
}

void TImageItems::ItemChanged(TPersistent* Sender, TOMObject* Item, TOMProp* Prop)
{
    if (Item && Item->Collection() == this) {
        const std::lock_guard lock(Lock());
        FIndex->Changed(Item);
    }
    TXOMClass::ItemChanged(Sender, Item, Prop);
}

void TImageItems::Reindex(TImageItem* Item)
{
    const std::lock_guard lock(Lock());
    if (Item && Item->Collection() == this) FIndex->Changed(Item);
}

bool TImageItems::MatchesFile(const TImageItem& Item, const QString& FileName, TMediumType MediumType,
                              const QString& MediumName, int32_t MediumSerial, bool FullPath)
{
    return Item.MediumType() == MediumType && Item.MediumSerial() == MediumSerial &&
           Item.MediumName().compare(MediumName, Qt::CaseInsensitive) == 0 &&
           (FullPath ? Item.FileName == FileName : NamePart(Item.FileName) == NamePart(FileName));
}

TImageItem* TImageItems::FindFile(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                  int32_t MediumSerial, bool FullPath)
{
    const std::lock_guard lock(Lock());
    for (const TCollectionItem* c : FIndex->Bucket(*this, FileName, FullPath))
        if (auto* item = const_cast<TImageItem*>(static_cast<const TImageItem*>(c));
            MatchesFile(*item, FileName, MediumType, MediumName, MediumSerial, FullPath))
            return item;
    return nullptr;
}

int TImageItems::CountFile(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                           int32_t MediumSerial, bool FullPath)
{
    const std::lock_guard lock(Lock());
    const auto& bucket = FIndex->Bucket(*this, FileName, FullPath);
    return static_cast<int>(std::count_if(bucket.begin(), bucket.end(), [&](const TCollectionItem* c) {
        return MatchesFile(*static_cast<const TImageItem*>(c), FileName, MediumType, MediumName, MediumSerial, FullPath);
    }));
}

std::vector<TImageItem*> TImageItems::FindPath(const QString& FileName)
{
    const std::lock_guard lock(Lock());
    std::vector<TImageItem*> hits;
    for (const TCollectionItem* c : FIndex->Bucket(*this, FileName, true))
        if (auto* item = const_cast<TImageItem*>(static_cast<const TImageItem*>(c)); item->FileName == FileName)
            hits.push_back(item);
    return hits;
}

std::vector<TImageItem*> TImageItems::FindInFolder(const QString& Folder)
{
    const QString base = FolderBase(Folder);
    const std::lock_guard lock(Lock());
    std::vector<TImageItem*> hits = FIndex->All(*this);
    std::erase_if(hits, [&](const TImageItem* item) { return !InFolder(item->FileName, base); });
    return hits;
}

// ---- TFileNameField ---------------------------------------------------------------------------------------

void TFileNameField::Changed()
{
    if (!FOwner) return;
    if (auto* list = dynamic_cast<TImageItems*>(FOwner->Collection())) list->Reindex(FOwner);
}

// ---- TImageCollection --------------------------------------------------------------------------------

BRS_PUBLISHED(TImageCollection,
    prop("CollectionName", &Self::CollectionName),
    prop("CollectionDescription", &Self::CollectionDescription, &Self::SetCollectionDescription),
    prop("CollectionSource", &Self::CollectionSource),
    prop("Images", &Self::Images),
    prop("TotalImages", &Self::TotalImages),
    prop("SubCollections", &Self::SubCollections),
    prop("Items", &Self::Items, &Self::SetItems),
    prop("FromExplorer", &Self::FromExplorer, &Self::SetFromExplorer),
    prop("FromCatalog", &Self::FromCatalog, &Self::SetFromCatalog),
    prop("FromGallery", &Self::FromGallery, &Self::SetFromGallery),
    prop("ViewStyle", &Self::ViewStyle),
    prop("LastUsedTemplate", &Self::LastUsedTemplate),
    prop("LastUsedTargetDir", &Self::LastUsedTargetDir),
    prop("LastUsedFTPDir", &Self::LastUsedFTPDir),
    prop("IsStatic", &Self::IsStatic),
    prop("LastSort", &Self::LastSort),
    prop("LastSortOrder", &Self::LastSortOrder),
    prop("UDF1", &Self::UDF1),
    prop("UDF2", &Self::UDF2),
    prop("UDF3", &Self::UDF3),
    prop("UDF4", &Self::UDF4),
    prop("UDF5", &Self::UDF5),
    prop("SubFolders", &Self::SubFolders, &Self::SetSubFolders),
    prop("UpToParentEntry", &Self::UpToParentEntry),
    prop("_UpToParentEntry", &Self::UpToParentEntryKey),
    prop("Remark", &Self::Remark),
    prop("Locked", &Self::Locked, &Self::SetLocked),
    prop("_Sort", &Self::GetSortCommand))

TImageCollection::TImageCollection(TCollection* Collection)
    : TXOMObject(Collection),
      FItems(NewObject<TImageItems>(QStringLiteral("Items"), OwnerModelOf(Collection))),
      FCollectionDescription(NewObject<TStringList>()),
      FSubFolders(NewObject<TImageCollections>(QStringLiteral("SubFolders")))
{
    FItems->Collection = this;
    FSubFolders->ParentCollection = this;
    FSubFolders->Gallery = Gallery();
    SetStateIndex(20);
}

TImageCollection::~TImageCollection()
{
    Free(FSubFolders);
    Free(FCollectionDescription);
    Free(FItems);
}

void TImageCollection::DefineProps()
{
    SetUpProps(this, {{"CollectionName", dtUnknown, "Collection Name", true},
                      {"CollectionSource", dtUnknown, "Collection Source"},
                      {"CollectionDescription", dtStringList, "Collection Description"},
                      {"Items", dtXClass, "Images", false, false},
                      {"ViewStyle", dtUnknown, "View Style", false, false},
                      {"Images"},
                      {"_Sort", dtMethod, "&Sort by Name"},
                      {"FromExplorer", dtUnknown, nullptr, false, false},
                      {"FromCatalog", dtUnknown, nullptr, false, false}});
    // Shown read-only; the definition stays writable, since copies (Assign, BaseAssign, list copies) skip
    // read-only definitions and would lose the folder of every copied collection.
    if (TOMProp* source = GetProp(QStringLiteral("CollectionSource"))) source->SetShowReadOnly(true);
}

int TImageCollection::TotalImages() const
{
    if (UpToParentEntry) return 0;
    int n = FItems->Count();
    for (int i = 0; i < FSubFolders->Count(); ++i) n += FSubFolders->Items(i)->TotalImages();
    return n;
}

int TImageCollection::SubCollections() const { return FSubFolders->CountRelevant(); }

void TImageCollection::SetFromExplorer(bool Value)
{
    FFromExplorer = Value;
    if (Value) FFromCatalog = false;
}

void TImageCollection::SetFromCatalog(bool Value)
{
    FFromCatalog = Value;
    if (Value) FFromExplorer = false;
}

void TImageCollection::SetFromGallery(bool Value)
{
    FFromExplorer = !Value;
    if (!Value) FFromCatalog = false;
}

void TImageCollection::SetSubFolders(TImageCollections* Value) { FSubFolders->Assign(Value); }

void TImageCollection::SetLocked(bool Value)
{
    FLocked = Value;
    for (int i = 0; i < FSubFolders->Count(); ++i) FSubFolders->Items(i)->SetLocked(Value);
}

IImageGallery* TImageCollection::Gallery() const
{
    auto* list = dynamic_cast<TImageCollections*>(Collection());
    return list ? list->Gallery : nullptr;
}

void TImageCollection::SetGallery(IImageGallery* Value)
{
    if (Value && Value != Gallery()) MoveTo(Value->GalleryCollections(), false);
}

// ---- Virtual operations ----

void TImageCollection::SortItems() { FItems->SortByName(); }

void TImageCollection::DeleteImage(TImageItem* Item, bool DeleteFile)
{
    if (!Item || Item->Collection() != FItems) return;
    if (DeleteFile) {
        Item->DeleteFromDisk(false);
        if (!Item->MediumLoaded() || QFileInfo::exists(Item->FileName)) return;
    }
    Free(Item);
}

TImageItem* TImageCollection::AddImage(const QString& FileName, bool MakeThumb)
{
    return DefineImage(FileName, MakeThumb, -1, false);
}

TImageItem* TImageCollection::DefineImage(const QString& FileName, bool MakeThumb, int ThumbSize, bool UseEmbedded)
{
    TImageItem* item = FItems->Add();
    item->DefineImage(FileName, MakeThumb, ThumbSize, UseEmbedded, false, false);
    FItems->Reindex(item);  // the definition stores the file name directly
    return item;
}

TImageItem* TImageCollection::FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                           int32_t MediumSerial, bool FullPath, bool Recursive)
{
    if (TImageItem* own = FItems->FindFile(FileName, MediumType, MediumName, MediumSerial, FullPath)) return own;
    if (Recursive)
        for (int i = 0; i < FSubFolders->Count(); ++i)
            if (TImageItem* found =
                    FSubFolders->Items(i)->FindFileName(FileName, MediumType, MediumName, MediumSerial, FullPath, true))
                return found;
    return nullptr;
}

int TImageCollection::CountFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                    int32_t MediumSerial, bool FullPath, bool Recursive)
{
    int n = FItems->CountFile(FileName, MediumType, MediumName, MediumSerial, FullPath);
    if (Recursive)
        for (int i = 0; i < FSubFolders->Count(); ++i)
            n += FSubFolders->Items(i)->CountFileName(FileName, MediumType, MediumName, MediumSerial, FullPath, true);
    return n;
}

TImageItem* TImageCollection::FindFile(const QString& FileName)
{
    const std::vector<TImageItem*> hits = FItems->FindPath(FileName);
    return hits.empty() ? nullptr : hits.front();
}

void TImageCollection::BaseAssign(TPersistent* Source, bool AssignClasses)
{
    TXOMObject::BaseAssign(Source, AssignClasses);
    if (auto* src = dynamic_cast<TImageCollection*>(Source); src && src != this)
        FCollectionDescription->Assign(src->FCollectionDescription);
}

// ---- Other operations ----

TImageItem* TImageCollection::FindHotItem()
{
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i)->HotItem()) return FItems->Items(i);
    if (FItems->Count() > 0) return FItems->Items(0);
    for (int i = 0; i < FSubFolders->Count(); ++i)
        if (TImageItem* hot = FSubFolders->Items(i)->FindHotItem()) return hot;
    return nullptr;
}

TImageItem* TImageCollection::FindItem(const QString& GUID)
{
    if (auto* own = static_cast<TImageItem*>(FItems->FindByGUID(GUID))) return own;
    for (int i = 0; i < FSubFolders->Count(); ++i)
        if (TImageItem* found = FSubFolders->Items(i)->FindItem(GUID)) return found;
    return nullptr;
}

TImageCollection* TImageCollection::FindCollection(const QString& GUID)
{
    if (this->GUID().compare(GUID, Qt::CaseInsensitive) == 0) return this;
    return FSubFolders->FindCollection(GUID);
}

void TImageCollection::Clear()
{
    FItems->Clear();
    FSubFolders->Clear();
}

void TImageCollection::ReSort()
{
    static const QHash<TCollectionSort, QString> keys = {
        {csImageName, QStringLiteral("ImageName")}, {csDate, QStringLiteral("FileStamp")},
        {csSize, QStringLiteral("FileSize")},       {csImageSize, QStringLiteral("ImageSize")},
        {csLocation, QStringLiteral("FileName")},   {csPhotoDate, QStringLiteral("PhotoDate")},
        {csFileName, QStringLiteral("FileName")}};
    const auto key = keys.constFind(LastSort);
    if (key != keys.cend()) FItems->Sort({*key}, LastSortOrder);
}

void TImageCollection::EnumAllImages(TImageCollection* Target)
{
    if (!Target) return;
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->CopyTo(Target->Items(), false);
    for (int i = 0; i < FSubFolders->Count(); ++i) FSubFolders->Items(i)->EnumAllImages(Target);
}

void TImageCollection::EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target)
{
    if (!Period || !Target) return;
    for (int i = 0; i < FItems->Count(); ++i)
        if (TImageItem* item = FItems->Items(i); Period->ContainsMoment(item->FileStamp))
            item->CopyTo(Target->Items(), false);
}

void TImageCollection::AutoRotateOnExif(bool, int Quality)
{
    // A JPEG turns losslessly in its file; any other picture is loaded to be turned and written back.
    for (int i = 0; i < FItems->Count(); ++i) {
        TImageItem* item = FItems->Items(i);
        item->AutoRotateOnExif(true, Quality, item->IsJpeg(), true);
    }
}

bool TImageCollection::Search(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period,
                              const std::function<QString(TImageItem&)>& Field)
{
    if (!Result) return false;
    if (Period && Period->FromMoment() == Period->ToMoment() && Period->FromMoment() == std::floor(Period->FromMoment()))
        Period->SetToMoment(Period->ToMoment() + 1);
    const QString wanted = Text.toUpper();
    bool found = false;
    for (int i = 0; i < FItems->Count(); ++i) {
        TImageItem* item = FItems->Items(i);
        if (!Field(*item).toUpper().contains(wanted)) continue;
        if (Period && UsePeriod && !Period->ContainsMoment(item->GetPhotoDate())) continue;
        Result->AddObject(item->FileName, item);
        found = true;
    }
    for (int i = 0; i < FSubFolders->Count(); ++i)
        if (FSubFolders->Items(i)->Search(Text, Result, UsePeriod, Period, Field)) found = true;
    return found;
}

bool TImageCollection::SearchTitle(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period)
{
    return Search(Text, Result, UsePeriod, Period, [](TImageItem& Item) { return Item.GetImageName(); });
}

bool TImageCollection::SearchDescription(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period)
{
    return Search(Text, Result, UsePeriod, Period, [](TImageItem& Item) { return Item.ImageDescription()->Text(); });
}

TImageCollection* TImageCollection::ParentCollection()
{
    if (FFromExplorer) {
        for (int i = 0; i < FSubFolders->Count(); ++i)
            if (FSubFolders->Items(i)->UpToParentEntry) return FSubFolders->Items(i);
        return nullptr;
    }
    auto* list = dynamic_cast<TImageCollections*>(Collection());
    return list ? list->ParentCollection : nullptr;
}

TImageCollection* TImageCollection::TopCollection()
{
    QSet<const TImageCollection*> seen{this};
    TImageCollection* top = this;
    while (TImageCollection* parent = top->ParentCollection()) {
        if (seen.contains(parent)) break;
        seen.insert(parent);
        top = parent;
    }
    return top;
}

bool TImageCollection::HasImages(bool IncludeSubFolders)
{
    if (FItems->Count() > 0) return true;
    if (IncludeSubFolders)
        for (int i = 0; i < FSubFolders->Count(); ++i)
            if (FSubFolders->Items(i)->HasImages(true)) return true;
    return false;
}

void TImageCollection::ClearThumbs()
{
    for (int i = 0; i < FItems->Count(); ++i)
        if (TImageItem* item = FItems->Items(i); item->MediumLoaded()) item->ClearThumb();
}

void TImageCollection::CleanUpParentEntries()
{
    for (int i = FSubFolders->Count() - 1; i >= 0; --i) {
        TImageCollection* sub = FSubFolders->Items(i);
        if (sub->UpToParentEntry) Free(sub);
        else sub->CleanUpParentEntries();
    }
}

void TImageCollection::CleanUpEmptyFolders()
{
    for (int i = FSubFolders->Count() - 1; i >= 0; --i) {
        TImageCollection* sub = FSubFolders->Items(i);
        sub->CleanUpEmptyFolders();
        if (sub->TotalImages() == 0) Free(sub);
    }
}

void TImageCollection::BuildNewGUIDs()
{
    GetNewGUID();
    FSubFolders->BuildNewGUIDs();
}

void TImageCollection::UpdateFileName(TImageItem* OldItem, const QString& NewFileName)
{
    if (!OldItem) return;
    UpdateFileNameOf({OldItem->FileName, OldItem->MediumType(), OldItem->MediumName(), OldItem->MediumSerial()},
                     NewFileName);
}

void TImageCollection::UpdateFileNameOf(const TFileFacts& Old, const QString& NewFileName)
{
    for (int i = 0; i < FSubFolders->Count(); ++i) FSubFolders->Items(i)->UpdateFileNameOf(Old, NewFileName);
    for (TImageItem* item : FItems->FindPath(Old.FileName))
        if (item->MediumType() == Old.MediumType && item->MediumName() == Old.MediumName &&
            item->MediumSerial() == Old.MediumSerial) {
            item->FileName = NewFileName;
            FItems->Reindex(item);
        }
}

void TImageCollection::UpdateFolderName(const QString& OldFolder, const QString& NewFolder)
{
    const QString oldBase = FolderBase(OldFolder);
    const QString newBase = FolderBase(NewFolder);
    if (oldBase.isEmpty()) return;
    if (FFromExplorer) {
        if (!InFolder(CollectionSource, oldBase)) return;
        CollectionSource = Moved(CollectionSource, oldBase, newBase);
    }
    for (TImageItem* item : FItems->FindInFolder(oldBase)) {
        item->FileName = Moved(item->FileName, oldBase, newBase);
        FItems->Reindex(item);
    }
    for (int i = 0; i < FSubFolders->Count(); ++i) FSubFolders->Items(i)->UpdateFolderName(oldBase, newBase);
}

void TImageCollection::DeleteFileName(const QString& FileName)
{
    for (int i = 0; i < FSubFolders->Count(); ++i) FSubFolders->Items(i)->DeleteFileName(FileName);
    std::vector<TImageItem*> doomed = FItems->FindPath(FileName);
    std::reverse(doomed.begin(), doomed.end());
    for (TImageItem* item : doomed) Free(item);
}

// ---- TImageCollections ----------------------------------------------------------------------------------

BRS_PUBLISHED(TImageCollections,
    prop("GalleryName", &Self::GalleryName))

TImageCollections::TImageCollections(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageCollection::StaticClass(), Name, {}, Owner)
{
    StateIndex = 45;
}

int TImageCollections::CountFilled() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Images() > 0) ++n;
    return n;
}

int TImageCollections::CountRelevant() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->UpToParentEntry) ++n;
    return n;
}

TImageCollection* TImageCollections::FindSource(const QString& Folder) const
{
    const QString wanted = FolderBase(Folder);
    if (wanted.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (const QString source = FolderBase(Items(i)->CollectionSource); !source.isEmpty() && source == wanted)
            return Items(i);
    return nullptr;
}

TImageCollection* TImageCollections::FindNamed(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->CollectionName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

TImageCollection* TImageCollections::FindCollection(const QString& GUID) const
{
    if (GUID.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (TImageCollection* found = Items(i)->FindCollection(GUID)) return found;
    return nullptr;
}

void TImageCollections::BuildNewGUIDs()
{
    for (int i = 0; i < Count(); ++i) Items(i)->BuildNewGUIDs();
}

void TImageCollections::EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target)
{
    if (!Period || !Target) return;
    for (int i = 0; i < Count(); ++i) Items(i)->EnumImagesForPeriod(Period, Target);
}

QString TImageCollections::UniqueCollectionName(TImageCollection* Collection, const QString& DefaultName) const
{
    if (!Collection || Collection->Collection() != this) return QString();
    const auto effective = [&](const TImageCollection* c) {
        return c->CollectionName.isEmpty() ? DefaultName : c->CollectionName;
    };
    const QString name = effective(Collection);
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        if (effective(Items(i)).compare(name, Qt::CaseInsensitive) == 0) ++count;
        if (Items(i) == Collection) break;
    }
    const QString valid = BuildValidFileName(name);
    return count > 1 ? valid + QString::number(count) : valid;
}

// ---- What the image record asks ----

TImageCollection* CollectionOfRecord(const TImageItem& Item)
{
    auto* list = dynamic_cast<TImageItems*>(Item.Collection());
    return list ? list->Collection : nullptr;
}

bool IsStaticCollection(const TImageCollection* Collection) { return !Collection || Collection->IsStatic; }

}  // namespace brs
