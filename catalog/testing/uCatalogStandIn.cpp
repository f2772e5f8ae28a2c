/*
 * Answers the catalogue's lookups, stores and renames from an in-memory table of items, and keeps
 * a log of the operations called on it. FTable holds the rows, while FFacts holds, by item GUID,
 * the main item's GUID and the propped flag, so a version is a row whose MainGUID is not empty.
 * Lookups find a row by key or GUID and copy it out through Deliver, so callers work on their own
 * item. The data module keeps no rows itself: it reads and writes those of the catalogue it was
 * made with, which must therefore outlive it.
 */
#include "uCatalogStandIn.h"

#include <QDir>

namespace brs::standin {

BRS_PUBLISHED(TStandInCatalog)

TStandInCatalog::TStandInCatalog(TComponent* Owner)
    : TCatalog(Owner), FTable(NewObject<TCatalogItems>(QStringLiteral("Table")))
{
}

TStandInCatalog::~TStandInCatalog() { Free(FTable); }

// The facts are filed under the GUID the new row already has, so changing that GUID afterwards
// would cut the row off from them. Pass an empty MainGUID for a main item; for a version pass the
// GUID of a row added earlier.
TCatalogItem* TStandInCatalog::AddItem(const TMediumKey& Key, const QString& MainGUID, bool Propped)
{
    TCatalogItem* item = FTable->Add();
    item->FileName = Key.FileName;
    item->MediumType = Key.MediumType;
    item->MediumName = Key.MediumName;
    item->MediumSerial = Key.MediumSerial;
    FFacts.insert(item->GUID(), {MainGUID, Propped});
    return item;
}

TCatalogItem* TStandInCatalog::Lookup(const TMediumKey& Key) const { return FTable->FindFileName(Key); }

TCatalogItem* TStandInCatalog::LookupGUID(const QString& GUID) const
{
    return static_cast<TCatalogItem*>(FTable->FindByGUID(GUID));
}

// A GUID without facts yields an empty MainGUID, so a null or unrecorded item counts as no
// version.
bool TStandInCatalog::IsVersion(const TCatalogItem* Item) const
{
    return Item && !FFacts.value(Item->GUID()).MainGUID.isEmpty();
}

bool TStandInCatalog::HasVersions(const TCatalogItem* Item) const
{
    if (!Item) return false;
    for (auto it = FFacts.cbegin(); it != FFacts.cend(); ++it)
        if (it.value().MainGUID == Item->GUID()) return true;
    return false;
}

// A null Item is allowed and means that the caller wants only the yes or no answer. The const_cast
// is there because Assign takes a non-const source.
void TStandInCatalog::Deliver(const TCatalogItem* Found, TCatalogItem* Item)
{
    if (!Found || !Item || Found == Item) return;
    Item->Assign(const_cast<TCatalogItem*>(Found));
}

// Returns the first row in table order that belongs to Main and contains the placeholder, or null.
TCatalogItem* TStandInCatalog::VersionOfType(const TCatalogItem* Main, TCatalogVersionPlaceHolderType Type) const
{
    if (!Main) return nullptr;
    const auto find = [this, Main](TCatalogVersionPlaceHolderType Wanted) -> TCatalogItem* {
        for (int i = 0; i < FTable->Count(); ++i) {
            TCatalogItem* item = FTable->Items(i);
            if (FFacts.value(item->GUID()).MainGUID == Main->GUID() && item->PlaceHolders.Contains(Wanted))
                return item;
        }
        return nullptr;
    };
    TCatalogItem* found = find(Type);
    // Relies on the order of the enum: a missing type from phtWebDisplay upwards falls back to the
    // album display version, while a lower type stays not found.
    if (!found && Type >= phtWebDisplay) found = find(phtAlbumDisplay);
    return found;
}

void TStandInCatalog::Note(const QString& Call)
{
    // Data modules made for other threads log into the same list, so each append needs the lock.
    const std::lock_guard guard(FCallsLock);
    Calls << Call;
}

bool TStandInCatalog::FindItemByGUID(const QString& GUID, TCatalogItem* Item)
{
    Note(QStringLiteral("FindItemByGUID"));
    TCatalogItem* found = LookupGUID(GUID);
    Deliver(found, Item);
    return found != nullptr;
}

// The module has no owner, so whoever asks for it must free it. The const is cast away because the
// module writes to this catalogue's table.
TKVDM* TStandInCatalog::NewThreadDataModule() const
{
    return NewObject<TStandInDataModule>(const_cast<TStandInCatalog*>(this), nullptr);
}

bool TStandInCatalog::FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool MainForVersion,
                                       TCatalogVersionPlaceHolderType PlaceHolder)
{
    Note(QStringLiteral("FindItemCombined"));
    TCatalogItem* found = Lookup(Key);
    if (!found) return false;
    const bool version = IsVersion(found);
    // From here found may be the main row, yet version still tells what the key itself matched;
    // the steps below depend on that.
    if (version && MainForVersion) found = LookupGUID(FFacts.value(found->GUID()).MainGUID);
    if (!found) return false;
    // A version asked for as itself is never swapped for a sibling. For a main item, or a version
    // resolved to its main, a missing placeholder version leaves the main row as the answer.
    if ((!version || MainForVersion) && PlaceHolder != phtNone)
        if (TCatalogItem* typed = VersionOfType(found, PlaceHolder)) found = typed;
    Deliver(found, Item);
    // Set after Deliver, so that the copy cannot overwrite the mark.
    if (version && !MainForVersion && Item) Item->SetName(QStringLiteral("V"));
    return true;
}

bool TStandInCatalog::FindFileName(const TMediumKey& Key, TCatalogItem* Item, bool)
{
    Note(QStringLiteral("FindFileName"));
    TCatalogItem* found = Lookup(Key);
    if (!found || IsVersion(found)) return false;
    Deliver(found, Item);
    return true;
}

bool TStandInCatalog::FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions)
{
    Note(QStringLiteral("FindFileQuick"));
    // Main items go first over the whole table: if row 0 is a version and row 1 a main item of the
    // same name, row 1 is returned even with AlsoVersions.
    for (bool versions : {false, true}) {
        if (versions && !AlsoVersions) break;
        for (int i = 0; i < FTable->Count(); ++i) {
            TCatalogItem* item = FTable->Items(i);
            if (item->FileName == FileName && IsVersion(item) == versions) {
                Deliver(item, Item);
                return true;
            }
        }
    }
    return false;
}

bool TStandInCatalog::ImageIsVersion(TImageItem* Image)
{
    Note(QStringLiteral("ImageIsVersion"));
    return Image && IsVersion(Lookup(TMediumKey::Of(Image)));
}

bool TStandInCatalog::ImageHasVersions(TImageItem* Image)
{
    Note(QStringLiteral("ImageHasVersions"));
    return Image && HasVersions(Lookup(TMediumKey::Of(Image)));
}

bool TStandInCatalog::IsItemPropped(TCatalogItem* Item)
{
    Note(QStringLiteral("IsItemPropped"));
    return Item && FFacts.value(Item->GUID()).Propped;
}

// Gives back the sort settings that StoreCollection kept under the same CollectionSource; an
// unknown source leaves the collection untouched.
bool TStandInCatalog::EnumCollectionDetails(TImageCollection* Collection)
{
    Note(QStringLiteral("EnumCollectionDetails"));
    if (!Collection || !CollectionDetails.contains(Collection->CollectionSource)) return false;
    const auto details = CollectionDetails.value(Collection->CollectionSource);
    Collection->LastSort = details.first;
    Collection->LastSortOrder = details.second;
    return true;
}

void TStandInCatalog::StoreCollection(const QString&, const QString&, TImageCollection* Collection, bool, bool)
{
    Note(QStringLiteral("StoreCollection"));
    if (Collection)
        CollectionDetails.insert(Collection->CollectionSource, {Collection->LastSort, Collection->LastSortOrder});
}

void TStandInCatalog::StorePropToDatabase(TCatalogItemProp* Prop, const QString& ParentGUID, bool WithSubProps)
{
    Note(QStringLiteral("StorePropToDatabase"));
    // A label named as its own parent is dropped together with its sub-labels; the comparison
    // ignores case.
    if (!Prop || Prop->GUID().compare(ParentGUID, Qt::CaseInsensitive) == 0) return;
    StoredLabels.insert(Prop->GUID(), ParentGUID);
    if (!WithSubProps) return;
    // Each level logs its own call, so a label with two childless sub-labels leaves three entries
    // in Calls.
    for (int i = 0; i < Prop->SubProps()->Count(); ++i) StorePropToDatabase(Prop->SubProps()->Items(i), Prop->GUID(), true);
}

void TStandInCatalog::ReadFolderIntoProp(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled,
                                         bool Automatic, bool)
{
    Note(QStringLiteral("ReadFolderIntoProp"));
    if (!ReadingError.isEmpty()) throw Exception(ReadingError);
    // Cancelled is set even when nothing is read, but not when the exception above is thrown. A
    // cancelled reading still fills Prop.
    Cancelled = CancelReading;
    if (!Prop || Folder.isEmpty()) return;
    Prop->PropName = QDir(Folder).dirName();
    if (Automatic) Prop->PropValue = QStringLiteral("A");
    // For the folder "/a/b" the entry reads "/a/b > b".
    FoldersRead << Folder + QStringLiteral(" > ") + Prop->PropName;
}

bool TStandInCatalog::UpdateFileName(const TMediumKey& OldKey, const QString& NewFileName)
{
    Note(QStringLiteral("UpdateFileName"));
    return RenameInTable(OldKey, NewFileName);
}

bool TStandInCatalog::RenameFileName(const TMediumKey& OldKey, const QString& NewFileName)
{
    Note(QStringLiteral("RenameFileName"));
    return RenameInTable(OldKey, NewFileName);
}

// Only the file name changes; the GUID stays, so the links between versions and main items
// survive. The two public callers differ just in the name they log.
bool TStandInCatalog::RenameInTable(const TMediumKey& OldKey, const QString& NewFileName)
{
    TCatalogItem* found = Lookup(OldKey);
    if (!found) return false;
    found->FileName = NewFileName;
    return true;
}

bool TStandInCatalog::RequestMedium(TImageItem* Image)
{
    Note(QStringLiteral("RequestMedium"));
    // Only an image on a named medium that is not fixed depends on MediaPresent.
    if (!Image || Image->MediumType() == mtFixed || Image->MediumName().isEmpty()) return true;
    return MediaPresent;
}

bool TStandInCatalog::FindVersionTypeInMainImage(TImageItem* Image, TCatalogVersionPlaceHolderType Type,
                                                 TCatalogItem* Result)
{
    Note(QStringLiteral("FindVersionTypeInMainImage"));
    TCatalogItem* main = Image ? Lookup(TMediumKey::Of(Image)) : nullptr;
    if (!main || IsVersion(main)) return false;
    TCatalogItem* found = VersionOfType(main, Type);
    Deliver(found, Result);
    return found != nullptr;
}

// ---- The data module ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TStandInDataModule)

TStandInDataModule::TStandInDataModule(TStandInCatalog* Catalog, TComponent* Owner)
    : TKVDM(Owner, false), FCatalog(Catalog)
{
}

bool TStandInDataModule::FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool SearchMain,
                                          TCatalogVersionPlaceHolderType PlaceHolder)
{
    return FCatalog->FindItemCombined(Key, Item, SearchMain, PlaceHolder);
}

void TStandInDataModule::StoreItemToDataBase(TCatalogItem* Item, int Auto)
{
    FCatalog->Note(QStringLiteral("StoreItemToDataBase"));
    FCatalog->LastStoredAuto = Auto;
    if (!Item) return;
    TCatalogItem* row = FCatalog->LookupGUID(Item->GUID());
    if (!row) {
        row = FCatalog->Table()->Add();
        // The row takes the item's GUID so that the next store finds it instead of adding another.
        // No facts are recorded here, so a new row counts as a main item.
        row->SetGUID(Item->GUID());
    }
    row->Assign(Item);
}

void TStandInDataModule::StoreItemFileFacts(TCatalogItem* Item)
{
    FCatalog->Note(QStringLiteral("StoreItemFileFacts"));
    TCatalogItem* row = Item ? FCatalog->LookupGUID(Item->GUID()) : nullptr;
    if (!row) {
        // An item without a row is stored whole, which logs a second call and sets LastStoredAuto
        // to 0; a null Item also ends here and adds no row.
        StoreItemToDataBase(Item, 0);
        return;
    }
    row->FileStamp = Item->FileStamp;
    row->FileSize = Item->FileSize;
    row->DateTimeStamp = Item->DateTimeStamp;
}

bool TStandInDataModule::ItemHasVersions(TCatalogItem* Item)
{
    FCatalog->Note(QStringLiteral("ItemHasVersions"));
    return FCatalog->HasVersions(Item ? FCatalog->LookupGUID(Item->GUID()) : nullptr);
}

// Goes by the item's key, whereas ItemHasVersions goes by its GUID.
bool TStandInDataModule::ItemIsVersion(TCatalogItem* Item)
{
    FCatalog->Note(QStringLiteral("ItemIsVersion"));
    return Item && FCatalog->IsVersion(FCatalog->Lookup(Item->Key()));
}

bool TStandInDataModule::IsItemPropped(TCatalogItem* Item) { return FCatalog->IsItemPropped(Item); }

bool TStandInDataModule::MustCatalog(const QString& FileName)
{
    FCatalog->Note(QStringLiteral("MustCatalog"));
    if (FileName.trimmed().isEmpty()) return false;
    for (const QString& folder : WatchFolders()->List()) {
        // The closing slash keeps the match to whole folder names: "/pics" covers "/Pics/a.jpg"
        // but not "/pics2/a.jpg".
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (FileName.startsWith(prefix, Qt::CaseInsensitive)) return true;
    }
    return false;
}

void TStandInDataModule::ReadPropsFromDatabase(TCatalogItemProps*) { FCatalog->Note(QStringLiteral("ReadPropsFromDatabase")); }

}  // namespace brs::standin
