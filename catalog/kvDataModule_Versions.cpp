// The catalogue's versions: reading and writing version rows, finding the version or the main item of a file,
// the place-holder types that at most one version of a main item carries, adding a version (absorbing a file
// that was catalogued on its own) and deleting version rows.
//
// TKVDM's versions: version rows read and written (the place-holder set as its member names, NULL read as
// phtNone), the lookups (FindVersion under VersionLookupLock for an asynchronous module, FindMainVersion,
// FindVersionInMain, FindVersionTypeInMain with the album-display stand-in, FindItemCombined, FindFileQuick),
// AddVersionItem (one transaction: a catalogued file absorbed, place-holder types kept unique),
// UpdateVersionFromItem, AddMainVersionLabel, the deletions, and the item rows' version steps
// (DeleteVersionsOfFile, ReplaceByVersion)
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

namespace brs {

namespace {

// The set that holds phtNone is not the same as an empty set. AddVersionRow compares with this one
// to see whether a version claims a place-holder type.
const TCatalogVersionPlaceHolderTypes NoPlaceHolder{phtNone};

// The null pointer only carries the set's type, by which BrsTypeInfo is chosen.
const TTypeInfo& PlaceHolderSetType() { return BrsTypeInfo(static_cast<TCatalogVersionPlaceHolderTypes*>(nullptr)); }

// The set as the property getter writes it: member names joined by ",".
QString PlaceHolderText(TCatalogVersionPlaceHolderTypes Types)
{
    return SetToString(PlaceHolderSetType(), Types.Bits());
}

// A stored set: NULL reads as phtNone; brackets and blanks are allowed, names that are no member are passed over.
TCatalogVersionPlaceHolderTypes PlaceHoldersOf(const Statement& Row)
{
    const int column = Row.Column("kvPlaceHolder");
    if (Row.IsNull(column)) return NoPlaceHolder;
    QString text = Row.Text(column).trimmed();
    // A text such as "[a, b]" becomes "a, b" here; the split and the trimming of each part then
    // give "a" and "b". A text with only one of the two brackets is left as it is, so the name
    // next to that bracket is not recognised.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) text = text.mid(1, text.size() - 2);
    TCatalogVersionPlaceHolderTypes types;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int value = PlaceHolderSetType().CompType->GetEnumValue(part.trimmed());
        // A negative value marks a name that is no member. If the text is empty or no name is
        // known, the result is an empty set, not the phtNone that NULL gives.
        if (value >= 0) types.Include(TCatalogVersionPlaceHolderType(value));
    }
    return types;
}

// The columns a version row takes from an item.
Statement& BindVersionValues(Statement& Query, const TCatalogItem* Item)
{
    // The row's own GUID and the main item's GUID are not bound here; AddVersionRow and
    // UpdateVersionFromItem add them, each in its own way. The file name goes in through
    // StoredFileName, the form by which FindFileQuick looks files up.
    return Query.Bind("ADateCreated", Item->DateTimeStamp)
        .Bind("AVersionName", Item->ImageName)
        .Bind("AFileName", TKVDM::StoredFileName(Item->FileName))
        .Bind("AMediumType", MediumTypeText(Item->MediumType))
        .Bind("AMediumName", Item->MediumName)
        .Bind("AMediumSerial", qint64(Item->MediumSerial))
        .Bind("AFileSize", qint64(Item->FileSize))
        .Bind("AFileStamp", Item->FileStamp)
        .Bind("APlaceHolder", PlaceHolderText(Item->PlaceHolders));
}


}  // namespace

// ---- Reading -----------------------------------------------------------------------------------------------

void TKVDM::ReadVersionFromRow(TCatalogItem* Item, Statement& Row)
{
    RequireObject(Item, "catalogue item");
    Item->SetGUID(Row.Text("GUID"));
    Item->FileName = ReadFileName(TextOrEmpty(Row, "FileName"));
    Item->DateTimeStamp = Row.Double("DateCreated");
    Item->MediumType = MediumTypeOf(Row);
    Item->MediumName = TextOrEmpty(Row, "MediumName");
    Item->MediumSerial = int32_t(Row.Int("MediumSerial"));
    Item->ImageName = TextOrEmpty(Row, "VersionName");
    Item->PlaceHolders = PlaceHoldersOf(Row);
    // Size and stamp are not taken from the row. They are cleared because the item may have been
    // filled before: ReplaceByVersion reads the version into the main item itself, which would
    // otherwise keep the main file's size and stamp beside the version's file name.
    Item->FileSize = 0;
    Item->FileStamp = 0;
}

// Appends to Items without clearing it, so the result says whether this call added a version, not
// whether the list holds one.
bool TKVDM::EnumVersionsForItem(TCatalogItem* Main, TCatalogItems* Items)
{
    RequireCatalogue();
    if (!Main || !Items) return false;
    Statement& rows = FDb->Named("dsFileVersions").Bind("AMainImageGUID", Main->GUID());
    StatementScope scope(rows);
    bool added = false;
    while (rows.Step()) {
        ReadVersionFromRow(Items->Add(), rows);
        added = true;
    }
    return added;
}

void TKVDM::EnumAllVersions(TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    Statement& rows = FDb->Named("dsFileVersionsAll");
    StatementScope scope(rows);
    while (rows.Step()) ReadVersionFromRow(Items->Add(), rows);
}

bool TKVDM::ItemHasVersions(TCatalogItem* Item)
{
    RequireCatalogue();
    return Item && HasRow(FDb->Named("dsFileVersions").Bind("AMainImageGUID", Item->GUID()));
}

bool TKVDM::ItemIsVersion(TCatalogItem* Item)
{
    RequireCatalogue();
    // The test goes by the file's key, that is its name and medium, and not by the item's GUID;
    // VersionGUIDExists is the test by GUID.
    return Item && HasRow(BindKey(FDb->Named("dsFileVersion"), Item->Key()));
}

bool TKVDM::VersionGUIDExists(const QString& GUID)
{
    RequireCatalogue();
    return HasRow(FDb->Named("dsFileVersionGUID").Bind("AGuid", GUID));
}

// ---- Finding -----------------------------------------------------------------------------------------------

bool TKVDM::FindVersion(const TMediumKey& Key, TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    // The label counter's module looks versions up while the GUI thread's module may write them.
    std::unique_lock lock(VersionLookupLock(), std::defer_lock);
    // Only an asynchronous module takes the lock. It is declared before the statement scope and so
    // released after it, which keeps the row protected until it has been read and the statement is
    // finished.
    if (FAsyncConnect) lock.lock();
    Statement& row = BindKey(FDb->Named("dsFileVersion"), Key);
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadVersionFromRow(Item, row);
    return true;
}

bool TKVDM::FindMainVersion(const TMediumKey& Key, TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    Statement& row = BindKey(FDb->Named("dsFileMainVersion"), Key);
    StatementScope scope(row);
    if (!row.Step()) return false;
    // The row is read as a catalogue item, not as a version: Item becomes the main item.
    ReadItemFromRow(Item, row, false);
    return true;
}

bool TKVDM::FindVersionInMain(TCatalogItem* Main, const TMediumKey& Key, TCatalogItem* Version)
{
    RequireCatalogue();
    if (!Main || !Version) return false;
    Statement& row = BindKey(FDb->Named("dsFileVersionInMain"), Key).Bind("AMainGUID", Main->GUID());
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadVersionFromRow(Version, row);
    return true;
}

// Result may be the same object as Main, as ReplaceByVersion and FindItemCombined use it. Without
// a match Result stays untouched.
bool TKVDM::FindVersionTypeInMain(TCatalogItem* Main, TCatalogVersionPlaceHolderType Type, TCatalogItem* Result)
{
    RequireCatalogue();
    if (!Main || !Result) return false;
    const bool albumStandsIn = Type == phtWebDisplay || Type == phtSlideDisplay || Type == phtEmail || Type == phtPrint;
    for (const TCatalogVersionPlaceHolderType wanted : {Type, phtAlbumDisplay}) {
        if (wanted != Type && !albumStandsIn) break;
        Statement& rows = FDb->Named("dsFileVersions").Bind("AMainImageGUID", Main->GUID());
        StatementScope scope(rows);
        while (rows.Step()) {
            if (!PlaceHoldersOf(rows).Contains(wanted)) continue;
            // Returning right after this call matters: if Result is Main, its GUID is now that of
            // the version, and Main no longer names the main item.
            ReadVersionFromRow(Result, rows);
            return true;
        }
    }
    return false;
}

bool TKVDM::ReplaceByVersion(TCatalogItem* Item, TCatalogVersionPlaceHolderType Type)
{
    return FindVersionTypeInMain(Item, Type, Item);
}

// Tries the catalogue items first. If that fails, SearchMain decides the second lookup: true looks
// for the main item of the file, false for the version itself. With SearchMain set, a version is
// therefore never returned as such, only through PlaceHolder.
bool TKVDM::FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool SearchMain,
                             TCatalogVersionPlaceHolderType PlaceHolder)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    if (FindFileName(Key, Item) || (SearchMain && FindMainVersion(Key, Item))) {
        // A name left from an earlier lookup must not make a catalogue item read as a version.
        Item->SetName(QString());
        // The result is ignored on purpose: without a fitting version the item found stays as it
        // is and still counts as found. If a version does replace it, the name stays empty, so the
        // "V" below marks only items found by FindVersion.
        if (PlaceHolder != phtNone) FindVersionTypeInMain(Item, PlaceHolder, Item);
        return true;
    }
    if (SearchMain || !FindVersion(Key, Item)) return false;
    // The name "V" is how a caller tells that the item was read from a version row and that its
    // GUID belongs to that row.
    Item->SetName(QStringLiteral("V"));
    return true;
}

bool TKVDM::FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    const QString stored = StoredFileName(FileName);
    {
        // The lookup goes by file name alone, without the medium, so the first row wins if several
        // media hold the same name. The block closes this statement before the versions are
        // searched.
        Statement& row = FDb->Named("dsFilesFileName").Bind("AFileName", stored);
        StatementScope scope(row);
        if (row.Step()) {
            ReadItemFromRow(Item, row, false);
            return true;
        }
    }
    if (!AlsoVersions) return false;
    Statement& row = FDb->Named("dsFileVersionFileName").Bind("AFileName", stored);
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadVersionFromRow(Item, row);
    return true;
}

// ---- Adding and updating -----------------------------------------------------------------------------------

bool TKVDM::AddVersionItem(TCatalogItem* Main, TCatalogItem* Version, TCatalogItem* Result)
{
    RequireCatalogue();
    RequireObject(Main, "main item");
    RequireObject(Version, "version item");
    RequireObject(Result, "result item");
    // One operation spans the absorbing, the place-holder changes and the version row, so that
    // they are committed together. AddVersionRow and AbsorbItem rely on it and open none
    // themselves.
    TOperation operation(*this);
    QStringList absorbing;
    AddVersionRow(Main, Version, Result, absorbing);
    operation.Commit();
    return true;
}

// The order matters: first a catalogue item of the same file is absorbed, then place-holder types
// are taken from Main's other versions, then the row is written and read back. AbsorbItem calls
// this method again for each version of the absorbed item, and Absorbing carries the GUIDs already
// in work through that recursion.
void TKVDM::AddVersionRow(TCatalogItem* Main, TCatalogItem* Version, TCatalogItem* Result, QStringList& Absorbing)
{
    const TMediumKey key = Version->Key();
    {
        TOwnedPtr<TCatalogItem> catalogued(NewObject<TCatalogItem>(nullptr));
        if (FindFileName(key, catalogued.get())) {
            // Without this check the main item would be absorbed into itself, and its row deleted
            // at the end of AbsorbItem.
            if (SameGUID(catalogued->GUID(), Main->GUID()))
                throw ECatalogError(QStringLiteral("The file %1 is the main item itself; it cannot be a version of it")
                                        .arg(key.FileName));
            // This ends the recursion. If item A is being absorbed and one of its versions names
            // A's own file, the lookup still finds A, whose row goes last; its GUID is in the
            // list, so it is not absorbed a second time.
            if (!Absorbing.contains(catalogued->GUID(), Qt::CaseInsensitive))
                AbsorbItem(Main, catalogued.get(), Absorbing);
        }
    }
    if (Version->PlaceHolders != NoPlaceHolder) TakePlaceHoldersAway(Main, Version);
    // The key decides between insert and update. A file that already has a version row keeps that
    // row and its GUID, and the row is written with Main as its main item; a file without one gets
    // a new GUID.
    QString rowGUID = FirstGUID(BindKey(FDb->Named("dsFileVersion"), key));
    Statement& write = FDb->Named(rowGUID.isEmpty() ? "ImageVersion.Insert" : "ImageVersion.Update");
    if (rowGUID.isEmpty()) rowGUID = TOMService::NewGUID();
    BindVersionValues(write, Version).Bind("AGUID", rowGUID).Bind("AMainImageGUID", Main->GUID()).Execute();
    // Result is filled from the stored row rather than copied from Version, so it carries the GUID
    // of the row, which can differ from the GUID Version came with.
    Statement& row = FDb->Named("dsFileVersionGUID").Bind("AGuid", rowGUID);
    StatementScope scope(row);
    if (!row.Step()) throw ECatalogError(QStringLiteral("The version row of %1 was not written").arg(key.FileName));
    ReadVersionFromRow(Result, row);
}

void TKVDM::AbsorbItem(TCatalogItem* Main, TCatalogItem* Absorbed, QStringList& Absorbing)
{
    // The GUID must be listed before the versions are moved, since the calls of AddVersionRow
    // below check it.
    Absorbing << Absorbed->GUID();
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>());
    // The versions are read to the end into a list before any is moved, because AddVersionRow
    // changes rows of the kind being read.
    EnumVersionsForItem(Absorbed, versions.get());
    TOwnedPtr<TCatalogItem> moved(NewObject<TCatalogItem>(nullptr));
    for (int i = 0; i < versions->Count(); ++i) {
        // The moved versions lose their place-holder types, so they take none from the versions
        // Main already has. AddVersionRow then skips TakePlaceHoldersAway for them.
        versions->Items(i)->PlaceHolders = NoPlaceHolder;
        AddVersionRow(Main, versions->Items(i), moved.get(), Absorbing);
    }
    if (IsItemPropped(Absorbed)) {
        TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
        EnumPropsForItem(Absorbed, labels.get(), false, true);
        // The marker follows the main item's own labels (a stale one on the absorbed item stays behind).
        for (int i = 0; i < labels->Count(); ++i)
            if (!SameGUID(labels->Items(i)->GUID(), UnproppedLabelGUID)) AddPropToItem(Main, labels->Items(i));
    }
    // The collection entries are pointed to the main item while the absorbed item's row still
    // exists; the row is deleted last, when versions and labels have been handed over too.
    FDb->Named("CollectionItem.Repoint").Bind("AMainGUID", Main->GUID()).Bind("AItemGUID", Absorbed->GUID()).Execute();
    DeleteItemRow(Absorbed->Key(), false);
}

void TKVDM::TakePlaceHoldersAway(TCatalogItem* Main, TCatalogItem* Version)
{
    // The sets are collected first and written after the scope has ended, so that no update runs
    // while the same rows are being read.
    std::vector<std::pair<QString, TCatalogVersionPlaceHolderTypes>> others;
    {
        Statement& rows = FDb->Named("dsFileVersions").Bind("AMainImageGUID", Main->GUID());
        StatementScope scope(rows);
        while (rows.Step())
            if (!SameGUID(rows.Text("GUID"), Version->GUID()))
                others.emplace_back(rows.Text("GUID"), PlaceHoldersOf(rows));
    }
    for (auto& [guid, types] : others) {
        // The loop relies on the members running without a gap from phtNone to phtPrint; a type
        // added after phtPrint would not be kept unique. Example: if Version holds phtEmail,
        // another version with phtEmail and phtPrint is left with phtNone and phtPrint. Include
        // must follow Exclude, or a shared phtNone would be lost.
        for (int t = phtNone; t <= phtPrint; ++t)
            if (Version->PlaceHolders.Contains(TCatalogVersionPlaceHolderType(t)))
                types.Exclude(TCatalogVersionPlaceHolderType(t)).Include(phtNone);
        FDb->Named("ImageVersion.SetPlaceHolder")
            .Bind("APlaceHolder", PlaceHolderText(types))
            .Bind("AGUID", guid)
            .Execute();
    }
}

bool TKVDM::UpdateVersionFromItem(TCatalogItem* Item)
{
    RequireCatalogue();
    if (!Item) return false;
    TOperation operation(*this);
    // Item must carry the GUID of a version row, as ReadVersionFromRow sets it. For the GUID of a
    // catalogue item the answer is false and nothing is written.
    if (!HasRow(FDb->Named("dsFileVersionGUID").Bind("AGuid", Item->GUID()))) return false;
    // Only the version is at hand here, so the main item's GUID is bound as NULL, whereas
    // AddVersionRow binds that of Main to the same statement.
    BindVersionValues(FDb->Named("ImageVersion.Update"), Item)
        .Bind("AGUID", Item->GUID())
        .BindNull("AMainImageGUID")
        .Execute();
    operation.Commit();
    return true;
}

void TKVDM::AddMainVersionLabel(TCatalogItem* Main)
{
    RequireCatalogue();
    RequireObject(Main, "main item");
    TOperation operation(*this);
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    // EnumAutoRoot fills the label for the fixed GUID, and it must run first because AddPropToItem
    // needs that label. Both steps are in one operation.
    EnumAutoRoot(catalog_guids::MainVersions, label.get());
    AddPropToItem(Main, label.get());
    operation.Commit();
}

// ---- Deleting ----------------------------------------------------------------------------------------------

bool TKVDM::DeleteVersion(TImageItem* Image)
{
    RequireCatalogue();
    RequireObject(Image, "image");
    TOperation operation(*this);
    // The rows are chosen by the file's key, not by a GUID. The result is true even if the file
    // had no version row.
    BindKey(FDb->Named("ImageVersion.DeleteOfFile"), TMediumKey::Of(Image)).Execute();
    operation.Commit();
    return true;
}

bool TKVDM::DeleteVersionRowsOfItem(TImageItem* Image)
{
    RequireCatalogue();
    RequireObject(Image, "image");
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The rows to delete are bound by their main item's GUID, so the file's own catalogue item has
    // to be found first. A file that is not catalogued as an item has nothing deleted here.
    if (!FindFileName(TMediumKey::Of(Image), item.get())) return false;
    TOperation operation(*this);
    FDb->Named("ImageVersion.DeleteOfMain").Bind("AMainImageGUID", item->GUID()).Execute();
    operation.Commit();
    return false;
}

void TKVDM::DeleteVersionsOfFile(const TMediumKey& Key)
{
    // Both deletions take an image, so one is built that carries nothing but the parts of the key.
    // The first removes the rows in which the file is a version, the second those in which it is
    // the main item. Each commits its own operation.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = Key.FileName;
    image->SetMediumType(Key.MediumType);
    image->SetMediumName(Key.MediumName);
    image->SetMediumSerial(Key.MediumSerial);
    DeleteVersion(image.get());
    DeleteVersionRowsOfItem(image.get());
}

}  // namespace brs
