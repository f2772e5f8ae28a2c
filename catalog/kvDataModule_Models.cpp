// The catalogue's stored image models: model, gallery and collection rows with their orders, the memberships of
// catalogue items in collections with the cover (hot) item, the display details of any collection (folder views
// included), and reading all of it back into image models. Stored parents come from outside data (dumps), so
// every walk over them keeps the collections it met and stops with an error where they run in a circle.
//
// TKVDM's stored image models: model, gallery and collection rows (a model keyed by its GUID and the current user;
// order columns ModelOrder, GalleryOrder or ParentOrder with -1 for the other, CollectionOrder), memberships with
// the cover (HotItem, else the item created first), a recursive store in one transaction with thumbnails written
// after it (an image joins as its file's item or a version's main item; with XMP its rows, a damaged packet
// raising with nothing stored), deleting a collection's whole subtree, display details keyed by a folder view's
// exact path or the GUID (by image name, ascending, icons without a row), reading models, galleries and collection
// content back (depth, limit, marks, place-holder type), the walks up to parent, gallery and model, and
// StoreEmptyImageModel (a new model with its main gallery for the current user, EmptyCatalog's last step). Every
// walk over stored parents keeps the collections it met and stops with ECatalogError where they run in a circle
// (or lie deeper than MaxStoredCollectionDepth), before anything changes.
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/system/omPublic_File.h"
#include "metadata/uXMP.h"
#include "model/uWallSched_Model.h"

#include <algorithm>
#include <QByteArray>
#include <QSet>

namespace brs {

namespace {

// Holds the one hook that SetCatalogBeep and CatalogBeep share. As a static inside the function it
// is made at first use, so a call during the start of the program does not find it unconstructed.
TCatalogBeep& BeepHook()
{
    static TCatalogBeep hook;
    return hook;
}

// GUIDs compare without regard to letter case, as the catalogue's columns do.
QString GUIDKey(const QString& GUID) { return GUID.toUpper(); }

// Marks a collection met on a walk; raises when it was met before or the walk is too deep.
void Visit(QSet<QString>& Visited, const QString& GUID, int Level, const QString& Start)
{
    // Both tests come before the insert, since a GUID entered first would be found at once and
    // every walk would fail. The start has level 0, so level MaxStoredCollectionDepth is still
    // allowed. Start is there for the message alone.
    if (Level > MaxStoredCollectionDepth || Visited.contains(GUIDKey(GUID))) RaiseCollectionCircle(Start);
    Visited.insert(GUIDKey(GUID));
}

// A text column of the query's first row (empty for NULL); Found tells whether there was a row.
QString FirstText(Statement& Query, const char* Column, bool* Found = nullptr)
{
    // The scope closes with the function, so callers can run the same statement again at once, as
    // TopCollectionGUID does in its loop. Without Found, a missing row and a NULL column both look
    // like an empty text.
    StatementScope scope(Query);
    const bool row = Query.Step();
    if (Found) *Found = row;
    return row ? TextOrEmpty(Query, Column) : QString();
}

// A GUID as a bound value: NULL for none.
QString OrNull(const QString& GUID) { return GUID.isEmpty() ? QString() : GUID; }

// Models, galleries and collections share these three columns, and their statements use the same
// parameter names for them. The statement is returned so that the caller can execute it or bind
// more.
Statement& BindLastUsed(Statement& Query, const QString& Template, const QString& FTPDir, const QString& TargetDir)
{
    return Query.Bind("ATemplate", Template).Bind("AFTPDir", FTPDir).Bind("ATargetDir", TargetDir);
}

void FillModelFromRow(TImageModel* Model, const Statement& Row)
{
    Model->GUID = Row.Text("GUID");
    Model->ModelName = TextOrEmpty(Row, "ModelName");
    Model->LastUsedTemplate = TextOrEmpty(Row, "LastUsedTemplate");
    Model->LastUsedFTPDir = TextOrEmpty(Row, "LastUsedFTPDir");
    Model->LastUsedTargetDir = TextOrEmpty(Row, "LastUsedTargetDir");
}

void FillGalleryFromRow(TImageGallery* Gallery, const Statement& Row)
{
    Gallery->SetGUID(Row.Text("GUID"));
    Gallery->GalleryName = TextOrEmpty(Row, "GalleryName");
    Gallery->LastUsedTemplate = TextOrEmpty(Row, "LastUsedTemplate");
    Gallery->LastUsedFTPDir = TextOrEmpty(Row, "LastUsedFTPDir");
    Gallery->LastUsedTargetDir = TextOrEmpty(Row, "LastUsedTargetDir");
    Gallery->LastOpenState = Row.Int("LastOpenState") == 1;
}

// Fills a collection from a row of several queries: the collection itself, sub-collections, a
// gallery's collections and an item's collections. A query passed here has to supply all these
// columns. The parent and gallery GUIDs are not taken over; the walks up read them from the row
// when needed.
void FillCollectionFromRow(TImageCollection* Collection, const Statement& Row)
{
    Collection->SetGUID(Row.Text("GUID"));
    Collection->CollectionName = TextOrEmpty(Row, "CollectionName");
    Collection->CollectionDescription()->SetText(TextOrEmpty(Row, "CollectionDescription"));
    Collection->CollectionSource = TextOrEmpty(Row, "CollectionSource");
    Collection->SetLocked(Row.Int("Locked") == 1);
    Collection->Remark = TextOrEmpty(Row, "Remark");
    Collection->UDF1 = TextOrEmpty(Row, "UDF1");
    Collection->UDF2 = TextOrEmpty(Row, "UDF2");
    Collection->UDF3 = TextOrEmpty(Row, "UDF3");
    Collection->UDF4 = TextOrEmpty(Row, "UDF4");
    Collection->UDF5 = TextOrEmpty(Row, "UDF5");
    Collection->LastUsedTemplate = TextOrEmpty(Row, "LastUsedTemplate");
    Collection->LastUsedFTPDir = TextOrEmpty(Row, "LastUsedFTPDir");
    Collection->LastUsedTargetDir = TextOrEmpty(Row, "LastUsedTargetDir");
    const int created = Row.Column("kvCreated");
    // A row without a creation time gets the moment of reading, so the value can differ from one
    // read to the next until a time is stored.
    Collection->Created = Row.IsNull(created) ? Now() : Row.Double(created);
}

// A stored ordinal of a display detail, or the default for NULL and for a value outside the type.
template <typename T>
T StoredOrdinal(const Statement& Row, const char* Column, T Last, T Default)
{
    // The value is read as text so that a damaged one can be told from a real 0. With vsReport as
    // Last and vsIcon as Default, "abc", "-1" and any number above int(vsReport) all give vsIcon;
    // a cast without the range test could yield a value that is no member of the enumeration.
    const int index = Row.Column(Column);
    if (Row.IsNull(index)) return Default;
    bool ok = false;
    const int value = Row.Text(index).trimmed().toInt(&ok);
    return ok && value >= 0 && value <= int(Last) ? T(value) : Default;
}

// The gallery that holds the collection in memory (its own, or its top collection's), or none.
TImageGallery* GalleryInMemory(TImageCollection* Collection)
{
    // A nested collection may have no gallery of its own, so its top collection is asked next. The
    // cast gives null when there is no gallery, or when the interface is implemented by another
    // class, and callers must expect that.
    IImageGallery* gallery = Collection->Gallery();
    if (!gallery) {
        TImageCollection* top = Collection->TopCollection();
        if (top) gallery = top->Gallery();
    }
    return dynamic_cast<TImageGallery*>(gallery);
}

}  // namespace

void RaiseCollectionCircle(const QString& GUID)
{
    throw ECatalogError(QStringLiteral("The stored collection %1 lies in a circle of parent collections, or more than "
                                       "%2 levels deep; the catalogue's collections need repair")
                            .arg(GUID)
                            .arg(MaxStoredCollectionDepth));
}

// Returns the hook that was installed before, so a caller can put its own in for a while and
// restore the old one afterwards. An empty function brings back the log message.
TCatalogBeep SetCatalogBeep(TCatalogBeep Beep) { return std::exchange(BeepHook(), std::move(Beep)); }

void CatalogBeep()
{
    if (BeepHook())
        BeepHook()();
    else
        qCInfo(lcCatalog) << "The catalogue beeps (no beep installed)";
}

// Gives the key under which display details are kept. A folder view has no lasting GUID to go by,
// so its path in stored form is used; any other collection uses its GUID. An empty key means that
// there is nothing to look up or store, and both callers test for it.
QString TKVDM::CollectionDetailsKey(const TImageCollection* Collection)
{
    if (!Collection) return QString();
    if (!Collection->FromExplorer()) return Collection->GUID();
    return Collection->CollectionSource.isEmpty() ? QString() : StoredFileName(Collection->CollectionSource);
}

// ---- Owners ----------------------------------------------------------------------------------------------------

void TKVDM::RequireOwnModel(const QString& ModelGUID)
{
    // The model is looked up by GUID and user together, so a model of another user fails in the
    // same way as one that does not exist.
    if (!HasRow(FDb->Named("dsImageModel").Bind("AGUID", ModelGUID).Bind("AUserGUID", CurrentUserGUID())))
        throw ECatalogError(QStringLiteral("The image model %1 is not stored for the current user").arg(ModelGUID));
}

// ---- Storing ---------------------------------------------------------------------------------------------------

void TKVDM::WritePendingThumbs(const TPendingThumbs& Thumbs)
{
    // Runs after the commit, with the bytes collected during the store. Each thumbnail has its own
    // try block, so one that cannot be written does not keep the rest from being written, nor turn
    // a finished store into an error.
    for (const TPendingThumb& thumb : Thumbs) {
        try {
            // This item serves as a carrier for the GUID and the medium key. It is not read from
            // the catalogue, and its other fields keep their defaults.
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
            item->SetGUID(thumb.GUID);
            item->FileName = thumb.Key.FileName;
            item->MediumType = thumb.Key.MediumType;
            item->MediumName = thumb.Key.MediumName;
            item->MediumSerial = thumb.Key.MediumSerial;
            item->SaveThumbToFile(&thumb.Bytes);
        } catch (const Exception& e) {
            // The rows are committed; the thumbnail is made again from the file when it is next shown.
            qCWarning(lcCatalog).noquote() << "The thumbnail of" << thumb.Key.FileName << "was not written:" << e.Message();
        }
    }
}

void TKVDM::StoreModelToDatabase(TImageModel* Model, bool Recursive)
{
    RequireCatalogue();
    RequireObject(Model, "image model");
    // Thumbnails are gathered while the rows are written and go to disk after the commit. If a row
    // fails halfway, the exception passes the commit and the write below, so no thumbnail is left
    // for an item that was not stored.
    TPendingThumbs thumbs;
    TOperation operation(*this);
    StoreModelRows(Model, Recursive, thumbs);
    operation.Commit();
    WritePendingThumbs(thumbs);
}

// Stores the model's row and, with Recursive, everything below it. It neither opens an operation
// nor writes thumbnails; the caller does both. A model without a GUID is given one here, which
// stays on the object, so storing it again updates the same row.
void TKVDM::StoreModelRows(TImageModel* Model, bool Recursive, TPendingThumbs& Thumbs)
{
    if (Model->GUID.isEmpty()) Model->GUID = TOMService::NewGUID();
    const QString user = CurrentUserGUID();
    const auto bind = [&](Statement& Query) -> Statement& {
        return BindLastUsed(Query.Bind("AGUID", Model->GUID).Bind("AUserGUID", user).Bind("AName", Model->ModelName),
                            Model->LastUsedTemplate, Model->LastUsedFTPDir, Model->LastUsedTargetDir);
    };
    // The update is tried first, and its change count tells whether the row exists for this user.
    // Zero has two causes: no such model, or a model of another user. The second is ruled out
    // before the insert, so that the caller gets a clear message instead of a clash of keys.
    bind(FDb->Named("ImageModel.Update")).Execute();
    if (FDb->Changes() == 0) {
        if (HasRow(FDb->Named("ImageModel.AnyUser").Bind("AGUID", Model->GUID)))
            throw ECatalogError(QStringLiteral("The image model %1 belongs to another user of the catalogue; it was not "
                                               "stored")
                                    .arg(Model->GUID));
        bind(FDb->Named("ImageModel.Insert")).Execute();
    }
    if (!Recursive) return;
    // The model's row has to be in place by now, because StoreGalleryRows demands it through
    // RequireOwnModel.
    for (int i = 0; i < Model->Galleries()->Count(); ++i)
        StoreGalleryRows(Model->GUID, Model->Galleries()->Items(i), true, Thumbs);
}

void TKVDM::UpdateModelToDatabase(TImageModel* Model)
{
    RequireCatalogue();
    RequireObject(Model, "image model");
    TOperation operation(*this);
    // Just the model's own row is updated. If it is not stored for the current user, no row
    // matches and the call ends without an error; StoreModelToDatabase is the one that inserts.
    BindLastUsed(FDb->Named("ImageModel.Update")
                     .Bind("AGUID", Model->GUID)
                     .Bind("AUserGUID", CurrentUserGUID())
                     .Bind("AName", Model->ModelName),
                 Model->LastUsedTemplate, Model->LastUsedFTPDir, Model->LastUsedTargetDir)
        .Execute();
    operation.Commit();
}

void TKVDM::StoreGallery(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive)
{
    RequireCatalogue();
    RequireObject(Gallery, "gallery");
    TPendingThumbs thumbs;
    TOperation operation(*this);
    StoreGalleryRows(ModelGUID, Gallery, Recursive, thumbs);
    operation.Commit();
    WritePendingThumbs(thumbs);
}

void TKVDM::StoreGalleryRows(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive, TPendingThumbs& Thumbs)
{
    RequireOwnModel(ModelGUID);
    // A new gallery is inserted with its two keys alone, and UpdateGalleryDetails then fills in
    // the rest. New and known galleries thus get their values from one place.
    if (!HasRow(FDb->Named("dsImageGallery").Bind("AGUID", Gallery->GUID())))
        FDb->Named("ImageGallery.Insert").Bind("AGUID", Gallery->GUID()).Bind("AModelGUID", ModelGUID).Execute();
    UpdateGalleryDetails(ModelGUID, Gallery);
    if (!Recursive) return;
    TImageCollections* collections = Gallery->Collections();
    // The collections of a gallery are stored with no parent given and without XMP, so storing a
    // whole model does not read XMP data from the image files.
    for (int i = 0; i < collections->Count(); ++i)
        StoreCollectionRows(Gallery->GUID(), QString(), collections->Items(i), true, false, Thumbs);
}

void TKVDM::UpdateGalleryDetails(const QString& ModelGUID, TImageGallery* Gallery)
{
    RequireCatalogue();
    RequireObject(Gallery, "gallery");
    // An empty ModelGUID skips the owner test and is bound as no value. With a GUID given, the
    // model must belong to the current user, which keeps a gallery from being moved under somebody
    // else's model.
    if (!ModelGUID.isEmpty()) RequireOwnModel(ModelGUID);
    TOperation operation(*this);
    BindLastUsed(FDb->Named("ImageGallery.Update")
                     .Bind("AGUID", Gallery->GUID())
                     .BindOptional("AModelGUID", OrNull(ModelGUID))
                     .Bind("AName", Gallery->GalleryName)
                     .Bind("AOrder", Gallery->Index())
                     .Bind("AOpenState", Gallery->LastOpenState ? 1 : 0),
                 Gallery->LastUsedTemplate, Gallery->LastUsedFTPDir, Gallery->LastUsedTargetDir)
        .Execute();
    operation.Commit();
}

void TKVDM::StoreCollection(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                            bool Recursive, bool WithXMP)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    TPendingThumbs thumbs;
    TOperation operation(*this);
    // An empty gallery is allowed and passes through as no value; a GUID that is given must have a
    // row. The test stands before the first write, so a wrong gallery stores nothing.
    if (!GalleryGUID.isEmpty() && !HasRow(FDb->Named("dsImageGallery").Bind("AGUID", GalleryGUID)))
        throw ECatalogError(QStringLiteral("The gallery %1 is not stored in the catalogue").arg(GalleryGUID));
    StoreCollectionRows(GalleryGUID, ParentGUID, Collection, Recursive, WithXMP, thumbs);
    operation.Commit();
    WritePendingThumbs(thumbs);
}

// Writes one collection and, with Recursive, its sub-collections and images. Rows go from the top
// down: a child needs its parent's row and an image needs its collection's. Like the other methods
// of its kind it relies on the caller for the operation and the thumbnails.
void TKVDM::StoreCollectionRows(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                                bool Recursive, bool WithXMP, TPendingThumbs& Thumbs)
{
    bool stored = false;
    const QString storedParent =
        FirstText(FDb->Named("dsImageCollection").Bind("AGUID", Collection->GUID()), "ParentGUID", &stored);
    // A collection stored again without a parent keeps the parent of its row.
    const QString parent = ParentGUID.isEmpty() ? storedParent : ParentGUID;
    // This also catches a row that already names itself as parent, since the stored parent may
    // have been taken over just above. It comes before the insert, so a refused new collection
    // leaves no bare row.
    if (SameGUID(parent, Collection->GUID()))
        throw ECatalogError(QStringLiteral("The collection \"%1\" cannot be stored as its own parent")
                                .arg(Collection->CollectionName));
    if (!stored) FDb->Named("ImageCollection.Insert").Bind("AGUID", Collection->GUID()).Execute();
    // The place among its siblings goes to one of two order columns. A collection at index 2
    // without a parent gets gallery order 2 and parent order -1; below a parent it gets -1 and 2.
    // The test uses the parent settled above, not the argument, so a nested collection stored
    // again without a parent keeps its place in the parent's order.
    const int index = Collection->Index();
    Statement& update = FDb->Named("ImageCollection.Update");
    update.Bind("AGUID", Collection->GUID())
        .BindOptional("AGalleryGUID", OrNull(GalleryGUID))
        .BindOptional("AParentGUID", OrNull(parent))
        .Bind("AGalleryOrder", parent.isEmpty() ? index : -1)
        .Bind("AParentOrder", parent.isEmpty() ? -1 : index)
        .Bind("AName", Collection->CollectionName)
        .Bind("ADescription", Collection->CollectionDescription()->Text())
        .Bind("ASource", Collection->CollectionSource)
        .Bind("ALocked", Collection->Locked() ? 1 : 0)
        .Bind("ARemark", Collection->Remark)
        .Bind("AUDF1", Collection->UDF1)
        .Bind("AUDF2", Collection->UDF2)
        .Bind("AUDF3", Collection->UDF3)
        .Bind("AUDF4", Collection->UDF4)
        .Bind("AUDF5", Collection->UDF5);
    BindLastUsed(update, Collection->LastUsedTemplate, Collection->LastUsedFTPDir, Collection->LastUsedTargetDir).Execute();
    if (!Recursive) return;
    TImageCollections* subs = Collection->SubFolders();
    for (int i = 0; i < subs->Count(); ++i) {
        // An "Up (..)" entry of a folder view stands for the parent folder; it is no collection of its own.
        if (subs->Items(i)->UpToParentEntry) continue;
        // Each level passes its own GUID down as the parent and the gallery unchanged, so nested
        // collections carry the GUID of their gallery too.
        StoreCollectionRows(GalleryGUID, Collection->GUID(), subs->Items(i), true, WithXMP, Thumbs);
    }
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i) AddItemRows(images->Items(i), Collection, WithXMP, Thumbs);
}

void TKVDM::AddItemToCollection(TImageItem* Image, TImageCollection* Collection, bool WithXMP)
{
    RequireCatalogue();
    RequireObject(Image, "image record");
    RequireObject(Collection, "collection");
    TPendingThumbs thumbs;
    TOperation operation(*this);
    AddItemRows(Image, Collection, WithXMP, thumbs);
    operation.Commit();
    WritePendingThumbs(thumbs);
}

// Makes an image a member of a stored collection. A file the catalogue knows is joined through its
// item; an unknown one is first stored as a new item. In both cases the image object ends up with
// the GUID of the item that was linked, which may differ from the one it came with.
void TKVDM::AddItemRows(TImageItem* Image, TImageCollection* Collection, bool WithXMP, TPendingThumbs& Thumbs)
{
    if (!HasRow(FDb->Named("dsImageCollection").Bind("AGUID", Collection->GUID())))
        throw ECatalogError(QStringLiteral("The collection \"%1\" is not stored in the catalogue")
                                .arg(Collection->CollectionName));
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The search goes by the medium key, that is the file, not by the image's GUID. When it
    // succeeds, the item's row, XMP data and thumbnail are left alone and just the membership is
    // written.
    if (!FindItemCombined(TMediumKey::Of(Image), item.get(), true, phtNone)) {
        item->PopFromImage(Image, false);
        // The record's GUID names the new item, unless an item or version row of another file holds it.
        QString guid = Image->GUID();
        // Both tables are asked because the GUID must be free among items and among versions. A
        // record copied from another file could otherwise take over that file's row.
        if (guid.isEmpty() || ItemGUIDExists(guid) || VersionGUIDExists(guid)) guid = TOMService::NewGUID();
        item->SetGUID(guid);
        StoreItemToDataBase(item.get(), MustCatalog(item->FileName) ? 1 : 0);
        if (WithXMP) {
            TXMP xmp(false);
            // The packet is loaded silently, so a damaged one is noticed through LastError below.
            // The item's row has been written by then; the exception leaves the operation before
            // its commit.
            xmp.Silent = true;
            xmp.Load(item->XMPFileName(), item->ExifFileName(), item->CanUpdateExif());
            if (!xmp.LastError.isEmpty())
                throw ECatalogError(QStringLiteral("The XMP data of \"%1\" cannot be read (%2); the image was not added "
                                                   "to the collection")
                                        .arg(item->FileName, xmp.LastError));
            WriteXMPTagsForItem(item.get(), &xmp);
        }
        // Just a newly stored item with thumbnail bytes is queued. The GUID and key are taken now,
        // because the item object is gone when WritePendingThumbs runs.
        if (!Image->ThumbStream.isEmpty()) Thumbs.push_back({item->GUID(), item->Key(), Image->ThumbStream});
    }
    // Later calls find the item by this GUID first, as RemoveItemFromCollection does.
    Image->SetGUID(item->GUID());
    const auto bind = [&](Statement& Query) -> Statement& {
        return Query.Bind("ACollGUID", Collection->GUID())
            .Bind("AItemGUID", item->GUID())
            .Bind("AOrder", Image->Index())
            .Bind("AHot", Image->HotItem() ? 1 : 0);
    };
    // Adding an image twice does not make two memberships: the second time the update matches, and
    // just its order and cover flag change. The insert follows when no row was touched.
    bind(FDb->Named("CollectionItem.Update")).Execute();
    if (FDb->Changes() == 0) bind(FDb->Named("CollectionItem.Insert")).Execute();
}

// Adds the images from index From on in one operation and stops early when Enough says so, which
// lets a long import run in batches. With 15 images, From 10 and Enough true after the third,
// images 10, 11 and 12 are added and 3 is returned; the next call starts at 13.
int TKVDM::AddItemsToCollection(TImageCollection* Collection, int From, bool WithXMP,
                                const std::function<bool()>& Enough)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    TImageItems* images = Collection->Items();
    // A negative start counts as 0, here and in the result. A start at or past the end returns 0
    // without opening an operation, which tells the caller that nothing is left.
    int i = std::max(0, From);
    if (i >= images->Count()) return 0;
    TPendingThumbs thumbs;
    TOperation operation(*this);
    // Enough is asked after an image, not before, so each call moves on by at least one and a
    // caller that loops until 0 comes to an end. Without an Enough function the batch runs to the
    // last image. An exception drops the whole batch, not just the image that failed.
    do {
        AddItemRows(images->Items(i), Collection, WithXMP, thumbs);
        ++i;
    } while (i < images->Count() && !(Enough && Enough()));
    operation.Commit();
    WritePendingThumbs(thumbs);
    return i - std::max(0, From);
}

void TKVDM::UpdateCollectionItem(TCatalogItem* Item, TImageCollection* Collection, bool Hot, int Order)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    RequireObject(Collection, "collection");
    TOperation operation(*this);
    // Changes an existing membership and nothing else: if the item is not in the collection, no
    // row matches and no error is raised. Other cover flags of the collection stay as they are;
    // ClearCollectionHotItems is the call that removes those.
    FDb->Named("CollectionItem.Update")
        .Bind("ACollGUID", Collection->GUID())
        .Bind("AItemGUID", Item->GUID())
        .Bind("AOrder", Order)
        .Bind("AHot", Hot ? 1 : 0)
        .Execute();
    operation.Commit();
}

void TKVDM::ClearCollectionHotItems(const QString& CollectionGUID)
{
    RequireCatalogue();
    TOperation operation(*this);
    FDb->Named("CollectionItem.ClearHot").Bind("ACollGUID", CollectionGUID).Execute();
    operation.Commit();
}

void TKVDM::RemoveItemFromCollection(TImageItem* Image, TImageCollection* Collection)
{
    RequireCatalogue();
    RequireObject(Image, "image record");
    RequireObject(Collection, "collection");
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The GUID is tried first. If it names no item, the file's main version is looked up, since a
    // membership belongs to the main item when the image shows a version. If neither is found, the
    // call returns without an error and without opening an operation.
    if (!FindItemByGUID(Image->GUID(), item.get()) && !FindMainVersion(TMediumKey::Of(Image), item.get())) return;
    TOperation operation(*this);
    FDb->Named("CollectionItem.Delete").Bind("ACollGUID", Collection->GUID()).Bind("AItemGUID", item->GUID()).Execute();
    operation.Commit();
}

// ---- Deleting --------------------------------------------------------------------------------------------------

void TKVDM::CollectSubtree(const QString& CollectionGUID, QSet<QString>& Visited, int Level, QStringList& Subtree)
{
    Visit(Visited, CollectionGUID, Level, CollectionGUID);
    // The rows are read first: each child's walk runs the same statement.
    const QStringList children = ColumnTexts(FDb->Named("dsSubCollections").Bind("AGUID", CollectionGUID), "GUID");
    // Children are walked before their parent is added, so the list runs from the deepest level
    // up. For A with children B and C, and D below B, it is D, B, C, A. Deleting in that order
    // takes no parent away before its children.
    for (const QString& child : children) CollectSubtree(child, Visited, Level + 1, Subtree);
    Subtree << CollectionGUID;
}

QStringList TKVDM::CollectionSubtree(const QString& CollectionGUID)
{
    QSet<QString> visited;
    QStringList subtree;
    CollectSubtree(CollectionGUID, visited, 0, subtree);
    return subtree;
}

// Belongs inside the caller's operation. A GUID without a row does no harm: its subtree is the
// GUID alone, and the delete matches nothing.
void TKVDM::DeleteCollectionRows(const QString& CollectionGUID)
{
    // The whole tree is walked before the first row goes, so a circle deletes nothing.
    for (const QString& guid : CollectionSubtree(CollectionGUID))
        FDb->Named("ImageCollection.Delete").Bind("AGUID", guid).Execute();
}

void TKVDM::DeleteCollection(const QString& CollectionGUID)
{
    RequireCatalogue();
    TOperation operation(*this);
    DeleteCollectionRows(CollectionGUID);
    operation.Commit();
}

void TKVDM::DeleteGallery(const QString& GalleryGUID)
{
    RequireCatalogue();
    // One operation spans all the collections. A circle found in the third one raises after the
    // first two were deleted, and just because the commit is not reached do these come back.
    TOperation operation(*this);
    for (const QString& guid : ColumnTexts(FDb->Named("dsGalleryCollections").Bind("AGUID", GalleryGUID), "GUID"))
        DeleteCollectionRows(guid);
    FDb->Named("ImageGallery.Delete").Bind("AGUID", GalleryGUID).Execute();
    operation.Commit();
}

void TKVDM::DeleteModelFromDatabase(TImageModel* Model)
{
    RequireCatalogue();
    RequireObject(Model, "image model");
    const QString user = CurrentUserGUID();
    TOperation operation(*this);
    // The test protects the models of other users: without it the loops below, which go by the
    // model's GUID alone, would delete their collections. Nothing has been written when it returns
    // early.
    if (!HasRow(FDb->Named("dsImageModel").Bind("AGUID", Model->GUID).Bind("AUserGUID", user))) return;
    // Collections are deleted one subtree at a time before the model's own row, since they are
    // found through the galleries of that model.
    for (const QString& gallery : ColumnTexts(FDb->Named("dsModelGalleries").Bind("AGUID", Model->GUID), "GUID"))
        for (const QString& guid : ColumnTexts(FDb->Named("dsGalleryCollections").Bind("AGUID", gallery), "GUID"))
            DeleteCollectionRows(guid);
    FDb->Named("ImageModel.Delete").Bind("AGUID", Model->GUID).Bind("AUserGUID", user).Execute();
    operation.Commit();
}

// ---- Display details -------------------------------------------------------------------------------------------

bool TKVDM::EnumCollectionDetails(TImageCollection* Collection)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    // A folder view has no collection row, so the first lookup is skipped for it. The result tells
    // whether a collection row was read, not whether display details exist, and is therefore false
    // for a folder view even when its details were found.
    const bool folderView = Collection->FromExplorer();
    bool found = false;
    if (!folderView) {
        Statement& row = FDb->Named("dsImageCollection").Bind("AGUID", Collection->GUID());
        StatementScope scope(row);
        if (row.Step()) {
            FillCollectionFromRow(Collection, row);
            found = true;
        }
    }
    const QString key = CollectionDetailsKey(Collection);
    if (folderView) Collection->Created = FileStamp(Collection->CollectionSource);
    // The defaults are set before the early returns below. Otherwise an object used for a second
    // collection would keep the sort order and view style of the first when that one has no
    // details.
    Collection->LastSort = csImageName;
    Collection->LastSortOrder = stAscending;
    Collection->ViewStyle = vsIcon;
    if (key.isEmpty()) return found;
    Statement& details = FDb->Named("dsCollectionSource").Bind("ASource", key);
    StatementScope scope(details);
    if (!details.Step()) return found;
    // For a folder view the details row is the source of the name and description. For a stored
    // collection both have just come from its own row, and the copies in the details must not
    // replace them.
    if (folderView) {
        Collection->CollectionName = TextOrEmpty(details, "CollectionName");
        Collection->CollectionDescription()->SetText(TextOrEmpty(details, "CollectionDescription"));
    }
    Collection->LastSort = StoredOrdinal(details, "LastSort", csFileName, csImageName);
    Collection->LastSortOrder = StoredOrdinal(details, "LastSortOrder", stDescending, stAscending);
    Collection->ViewStyle = StoredOrdinal(details, "ViewStyle", vsReport, vsIcon);
    return found;
}

// Stores the display details under the collection's key and, unless it is a folder view, the
// collection's own row without its content. The details are written even when no gallery can be
// found; then the row is left out and the user hears a beep.
void TKVDM::UpdateCollectionDetails(TImageCollection* Collection)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    TPendingThumbs thumbs;
    // The beep is just noted here and given after the commit, so the installed hook does not run
    // inside the open operation.
    bool beep = false;
    TOperation operation(*this);
    const QString key = CollectionDetailsKey(Collection);
    if (!key.isEmpty()) {
        const auto bind = [&](Statement& Query) -> Statement& {
            return Query.Bind("ASource", key)
                .Bind("AName", Collection->CollectionName)
                .Bind("ADescription", Collection->CollectionDescription()->Text())
                .Bind("ALastSort", int(Collection->LastSort))
                .Bind("ALastSortOrder", int(Collection->LastSortOrder))
                .Bind("AViewStyle", int(Collection->ViewStyle));
        };
        bind(FDb->Named("CollectionInfo.Update")).Execute();
        // A details row is found by its source key, so its own GUID matters for the insert alone
        // and is not bound to the update.
        if (FDb->Changes() == 0) bind(FDb->Named("CollectionInfo.Insert")).Bind("AGUID", TOMService::NewGUID()).Execute();
    }
    if (!Collection->FromExplorer()) {
        // The gallery that holds the collection in memory when it is stored, else the stored one of its top
        // collection; the parent in memory when it is stored, else the row's own.
        QString gallery;
        if (TImageGallery* held = GalleryInMemory(Collection);
            held && HasRow(FDb->Named("dsImageGallery").Bind("AGUID", held->GUID())))
            gallery = held->GUID();
        TOwnedPtr<TImageGallery> stored(NewObject<TImageGallery>(nullptr));
        // The stored tree is asked just when memory gave no gallery with a row. The order lets a
        // collection that was moved in memory go to its new gallery.
        if (gallery.isEmpty() && FindGalleryOfCollection(Collection, stored.get())) gallery = stored->GUID();
        // If no parent in memory has a row, this stays empty, and StoreCollectionRows then keeps
        // the parent that is stored.
        QString parent;
        if (TImageCollection* held = Collection->ParentCollection();
            held && HasRow(FDb->Named("dsImageCollection").Bind("AGUID", held->GUID())))
            parent = held->GUID();
        if (gallery.isEmpty())
            beep = true;
        else
            StoreCollectionRows(gallery, parent, Collection, false, false, thumbs);
    }
    operation.Commit();
    if (beep) CatalogBeep();
}

// ---- Reading ---------------------------------------------------------------------------------------------------

void TKVDM::EnumModels(TImageModelItems* Models)
{
    RequireCatalogue();
    RequireObject(Models, "model list");
    Statement& rows = FDb->Named("dsAllImageModels").Bind("AUserGUID", CurrentUserGUID());
    StatementScope scope(rows);
    while (rows.Step()) FillModelFromRow(Models->Add()->Model(), rows);
}

// Reads a model of the current user. For a missing model, or one of another user, the result is
// false and the object keeps its galleries. Without WithGalleries the galleries in memory also
// stay as they are, and just the model's own fields are refreshed.
bool TKVDM::ReadModelFromDatabase(TImageModel* Model, bool WithGalleries, bool LoadItems, bool Recursive, int Depth,
                                  TCatalogVersionPlaceHolderType PlaceHolder)
{
    RequireCatalogue();
    RequireObject(Model, "image model");
    {
        Statement& row = FDb->Named("dsImageModel").Bind("AGUID", Model->GUID).Bind("AUserGUID", CurrentUserGUID());
        StatementScope scope(row);
        if (!row.Step()) return false;
        FillModelFromRow(Model, row);
    }
    if (!WithGalleries) return true;
    TImageGalleries* galleries = Model->Galleries();
    // The list is emptied because the rows are appended; a second read would otherwise show each
    // gallery twice.
    galleries->Clear();
    {
        Statement& rows = FDb->Named("dsModelGalleries").Bind("AGUID", Model->GUID);
        StatementScope scope(rows);
        while (rows.Step()) FillGalleryFromRow(galleries->Add(), rows);
    }
    // The galleries are filled in a loop of their own, after the rows are closed, because each of
    // them runs further queries.
    for (int i = 0; i < galleries->Count(); ++i)
        ReadGalleryFromDatabase(galleries->Items(i), LoadItems, Recursive, Depth, PlaceHolder);
    return true;
}

// Replaces the gallery's collections by the stored ones. It goes in three passes: the rows, then
// the cover of each collection, then the content. The rows are read to the end first because the
// later passes run queries for each collection.
void TKVDM::ReadGalleryFromDatabase(TImageGallery* Gallery, bool LoadItems, bool Recursive, int Depth,
                                    TCatalogVersionPlaceHolderType PlaceHolder)
{
    RequireCatalogue();
    RequireObject(Gallery, "gallery");
    TImageCollections* collections = Gallery->Collections();
    collections->Clear();
    {
        Statement& rows = FDb->Named("dsGalleryCollections").Bind("AGUID", Gallery->GUID());
        StatementScope scope(rows);
        while (rows.Step()) {
            TImageCollection* collection = collections->Add();
            FillCollectionFromRow(collection, rows);
            collection->SetFromCatalog(false);
            collection->SetFromGallery(true);
        }
    }
    // With no image given, the cover is added to the collection's own images. Without LoadItems it
    // stays there as the one image, enough to show the collection.
    for (int i = 0; i < collections->Count(); ++i) EnumHotItemForCollection(collections->Items(i), nullptr);
    for (int i = 0; i < collections->Count(); ++i) {
        TImageCollection* collection = collections->Items(i);
        // The cover from the pass before is among the items that are loaded now, so the list is
        // emptied to keep it from appearing twice.
        if (LoadItems) {
            collection->Items()->Clear();
            collection->SubFolders()->Clear();
        }
        EnumCollectionContent(collection, LoadItems, Recursive, Depth, PlaceHolder, false, -1);
    }
}

bool TKVDM::ReadCollectionFromDatabase(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                                       TCatalogVersionPlaceHolderType PlaceHolder)
{
    return EnumCollectionContent(Collection, LoadItems, Recursive, Depth, PlaceHolder, false, -1);
}

bool TKVDM::EnumCollectionContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                                  TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    // Each call begins with an empty set of visited collections. Sharing one set between calls
    // would make a collection that is read twice in turn look like a circle.
    QSet<QString> visited;
    return ReadContent(Collection, LoadItems, Recursive, Depth, PlaceHolder, Marks, Limit, visited, 0);
}

// Adds the sub-collections, then the images, then goes down into the subs. Visit stands first, so
// a circle raises before the repeated collection is read again. Nothing is cleared here: a caller
// that reads into a collection already filled empties its lists first, as ReadGalleryFromDatabase
// does.
bool TKVDM::ReadContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                        TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit, QSet<QString>& Visited,
                        int Level)
{
    Visit(Visited, Collection->GUID(), Level, Collection->GUID());
    // The subs found in this call are remembered, so the descent leaves out sub-folders the object
    // held before. It starts after the scope is closed, since each level uses the same statement.
    std::vector<TImageCollection*> subs;
    {
        Statement& rows = FDb->Named("dsSubCollections").Bind("AGUID", Collection->GUID());
        StatementScope scope(rows);
        while (rows.Step()) {
            subs.push_back(Collection->SubFolders()->Add());
            FillCollectionFromRow(subs.back(), rows);
        }
    }
    if (LoadItems) ReadCollectionImages(Collection, Limit, Marks, PlaceHolder);
    // Depth counts the levels to enter, and -1 means no end. With Depth 1 the direct subs are
    // entered with Depth 0: their images and the rows of their own subs are read, and there it
    // stops. Marks and Limit hold for the starting collection alone; the subs are read without
    // marks and without a limit.
    if (Recursive && (Depth > 0 || Depth == -1))
        for (TImageCollection* sub : subs)
            ReadContent(sub, LoadItems, true, Depth == -1 ? -1 : Depth - 1, PlaceHolder, false, -1, Visited, Level + 1);
    // Complete means all images were asked for, not that all were found: with Limit 10 the result
    // is false even if the collection holds just three. The state of the subs plays no part in it.
    const bool complete = LoadItems && Limit == -1;
    if (complete) Collection->ContentRead = true;
    return complete;
}

void TKVDM::ReadCollectionImages(TImageCollection* Collection, int Limit, bool Marks,
                                 TCatalogVersionPlaceHolderType PlaceHolder)
{
    // The items are gathered first and turned into images later, because the version, label and
    // rating steps run queries of their own for each item.
    std::vector<TOwnedPtr<TCatalogItem>> items;
    {
        // For a limit of 1 the cover is wanted, not the first in order, so another query is used.
        Statement& rows = FDb->Named(Limit == 1 ? "dsCollectionHotItem" : "dsCollectionItems")
                              .Bind("ACollGUID", Collection->GUID());
        StatementScope scope(rows);
        while (rows.Step()) {
            items.emplace_back(NewObject<TCatalogItem>(nullptr));
            ReadItemFromRow(items.back().get(), rows, false);
            // The test comes after the item is added, so Limit 5 stops at the fifth row. A limit
            // of -1 is not reached by any size, and all rows are read.
            if (int(items.size()) == Limit) break;
        }
    }
    for (const TOwnedPtr<TCatalogItem>& owned : items) {
        TCatalogItem* item = owned.get();
        // The item is passed both as the main item and as the target, so a version of the wanted
        // type replaces it in place. The first test saves the query for items when no place-holder
        // is asked for.
        if (PlaceHolder != phtNone && ItemHasVersions(item)) FindVersionTypeInMain(item, PlaceHolder, item);
        TImageItem* image = Collection->Items()->Add();
        item->PushToImage(image, false);
        image->SetGUID(item->GUID());
        // The marks cost several queries for each image, so they are left out unless the caller
        // wants them.
        if (!Marks) continue;
        image->SetRating(item->Rating);
        const bool hasVersions = ItemHasVersions(item);
        image->SetIsMainVersion(hasVersions);
        // An item that has versions counts as a main version and not as a version too, so an image
        // does not carry both marks.
        image->SetIsVersion(!hasVersions && ItemIsVersion(item));
        image->SetIsPropped(IsItemPropped(item));
    }
}

// Reads the cover of a collection into Image, or into a new image of the collection when Image is
// null. An empty collection gives false, and no image is added.
bool TKVDM::EnumHotItemForCollection(TImageCollection* Collection, TImageItem* Image)
{
    RequireCatalogue();
    RequireObject(Collection, "collection");
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    {
        Statement& row = FDb->Named("dsCollectionHotItem").Bind("ACollGUID", Collection->GUID());
        StatementScope scope(row);
        if (!row.Step()) return false;
        ReadItemFromRow(item.get(), row, false);
    }
    ReplaceByVersion(item.get(), phtAlbumDisplay);
    if (!Image) Image = Collection->Items()->Add();
    item->PushToImage(Image, true);
    // The flag is set here and not taken from the row, because the query may have chosen the item
    // for want of a flagged one.
    Image->SetHotItem(true);
    return true;
}

bool TKVDM::EnumCollectionItem(const QString& CollectionGUID, const QString& ItemGUID, TImageItem* Image)
{
    RequireCatalogue();
    // A missing image object gives false here, while an unknown membership also gives false and
    // leaves Image as it was.
    if (!Image) return false;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    {
        Statement& row =
            FDb->Named("dsCollectionItemImage").Bind("ACollGUID", CollectionGUID).Bind("AItemGUID", ItemGUID);
        StatementScope scope(row);
        if (!row.Step()) return false;
        ReadItemFromRow(item.get(), row, false);
    }
    item->PushToImage(Image, false);
    return true;
}

bool TKVDM::EnumCollectionsForItem(TCatalogItem* Item, TImageCollections* Collections)
{
    RequireCatalogue();
    if (!Item || !Collections) return false;
    Statement& rows = FDb->Named("dsItemCollections").Bind("AItemGUID", Item->GUID());
    StatementScope scope(rows);
    bool any = false;
    while (rows.Step()) {
        FillCollectionFromRow(Collections->Add(), rows);
        any = true;
    }
    return any;
}

// ---- Walking up ------------------------------------------------------------------------------------------------

bool TKVDM::FindParentCollection(TImageCollection* Collection, TImageCollection* Parent)
{
    RequireCatalogue();
    if (!Collection || !Parent) return false;
    const QString parent =
        FirstText(FDb->Named("dsImageCollection").Bind("AGUID", Collection->GUID()), "ParentGUID");
    if (parent.isEmpty()) return false;
    // The parent gets its GUID first because EnumCollectionDetails finds the row by it. If the
    // stored parent has no row, the result is false, but Parent has the GUID and the default
    // display settings by then.
    Parent->SetGUID(parent);
    return EnumCollectionDetails(Parent);
}

// Follows the stored parents up to the last collection that has a row. For A below B, whose parent
// C has no row, the result is B; if the start itself is not stored, it is empty. The loop has no
// end condition of its own, so Visit is what stops it in a circle.
QString TKVDM::TopCollectionGUID(const QString& CollectionGUID)
{
    QSet<QString> visited;
    QString current = CollectionGUID;
    QString top;
    for (int level = 0;; ++level) {
        Visit(visited, current, level, CollectionGUID);
        bool found = false;
        const QString parent = FirstText(FDb->Named("dsImageCollection").Bind("AGUID", current), "ParentGUID", &found);
        if (!found) return top;
        top = current;
        if (parent.isEmpty()) return top;
        current = parent;
    }
}

bool TKVDM::FindGalleryOfCollection(TImageCollection* Collection, TImageGallery* Gallery)
{
    RequireCatalogue();
    if (!Collection || !Gallery) return false;
    // The gallery is taken from the top collection's row, so the answer is the same for each
    // collection of one tree, whatever gallery a nested row names.
    const QString top = TopCollectionGUID(Collection->GUID());
    if (top.isEmpty()) return false;
    const QString gallery = FirstText(FDb->Named("dsImageCollection").Bind("AGUID", top), "GalleryGUID");
    if (gallery.isEmpty()) return false;
    Statement& row = FDb->Named("dsImageGallery").Bind("AGUID", gallery);
    StatementScope scope(row);
    if (!row.Step()) return false;
    FillGalleryFromRow(Gallery, row);
    return true;
}

bool TKVDM::FindModelOfGallery(TImageGallery* Gallery, TImageModel* Model)
{
    RequireCatalogue();
    if (!Gallery || !Model) return false;
    const QString model = FirstText(FDb->Named("dsImageGallery").Bind("AGUID", Gallery->GUID()), "ModelGUID");
    if (model.isEmpty()) return false;
    // The current user is part of the lookup, so a gallery that belongs to another user's model
    // gives false and Model is not changed.
    Statement& row = FDb->Named("dsImageModel").Bind("AGUID", model).Bind("AUserGUID", CurrentUserGUID());
    StatementScope scope(row);
    if (!row.Step()) return false;
    FillModelFromRow(Model, row);
    return true;
}

// ---- The empty catalogue's model -------------------------------------------------------------------------------

void TKVDM::StoreEmptyImageModel()
{
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    // The recursive store brings along the galleries a newly made model holds. StoreModelRows
    // gives the model a GUID if it has none and ties it to the current user.
    StoreModelToDatabase(model.get(), true);
}

}  // namespace brs
