// TCatalog's stored image models, galleries and collections and its label shares: thin hand-overs to the data
// module, the cover of a stored collection, a membership's order and hot flag from its record, and the stored
// path of a collection.
//
// TCatalog's stored models, galleries and collections and its label shares: hand-overs to the data module (a nil
// first object answers nothing), StoreHotItemForCollection (the record's item made the cover in one transaction;
// false outside the collection), UpdateCollectionItem (order and hot flag from the record; a record outside a list
// keeps the stored place), PathNameForCollection (model, gallery, parents and name, joined)
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "model/uWallSched_Model.h"

#include <QSet>

namespace brs {

// ---- Models and galleries --------------------------------------------------------------------------------------

void TCatalog::StoreModelToDatabase(TImageModel* Model)
{
    // The null test comes first, so a null model returns before RequireDataModule is called. The
    // hand-overs below keep the same order.
    if (Model) RequireDataModule().StoreModelToDatabase(Model, true);
}

bool TCatalog::ReadModelFromDatabase(TImageModel* Model, bool WithGalleries, bool LoadItems, bool Recursive, int Depth,
                                     TCatalogVersionPlaceHolderType PlaceHolder)
{
    // For a null model && stops before the data module is asked for, and the answer is false, the
    // same as for a read that did not succeed.
    return Model && RequireDataModule().ReadModelFromDatabase(Model, WithGalleries, LoadItems, Recursive, Depth,
                                                              PlaceHolder);
}

void TCatalog::UpdateModelToDatabase(TImageModel* Model)
{
    if (Model) RequireDataModule().UpdateModelToDatabase(Model);
}

void TCatalog::DeleteModelFromDatabase(TImageModel* Model)
{
    if (Model) RequireDataModule().DeleteModelFromDatabase(Model);
}

// Appends the stored models to Models and, if either flag is set, reads each appended model in a
// second pass. Entries the caller already had in the list are not read again.
void TCatalog::EnumModels(TImageModelItems* Models, bool WithGalleries, bool WithContent)
{
    if (!Models) return;
    TKVDM& module = RequireDataModule();
    // Taken before the list grows: with 2 models already held and 3 appended, the loop below
    // covers indexes 2 to 4.
    const int first = Models->Count();
    module.EnumModels(Models);
    if (!WithGalleries && !WithContent) return;
    // The result of each read is not looked at, so a model that could not be read keeps its place
    // in the list and the loop goes on to the next.
    for (int i = first; i < Models->Count(); ++i)
        module.ReadModelFromDatabase(Models->Items(i)->Model(), WithGalleries, WithContent, true, -1, phtNone);
}

void TCatalog::StoreGallery(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive)
{
    if (Gallery) RequireDataModule().StoreGallery(ModelGUID, Gallery, Recursive);
}

void TCatalog::UpdateGalleryDetails(const QString& ModelGUID, TImageGallery* Gallery)
{
    if (Gallery) RequireDataModule().UpdateGalleryDetails(ModelGUID, Gallery);
}

void TCatalog::DeleteGallery(TImageGallery* Gallery)
{
    // Only the GUID is handed over. The gallery object stays with the caller and is not changed
    // here.
    if (Gallery) RequireDataModule().DeleteGallery(Gallery->GUID());
}

void TCatalog::ReadGalleryFromDatabase(TImageGallery* Gallery, bool LoadItems, TCatalogVersionPlaceHolderType PlaceHolder)
{
    if (Gallery) RequireDataModule().ReadGalleryFromDatabase(Gallery, LoadItems, true, -1, PlaceHolder);
}

// ---- Collections -----------------------------------------------------------------------------------------------

void TCatalog::StoreCollection(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                               bool Recursive, bool WithXMP)
{
    if (Collection) RequireDataModule().StoreCollection(GalleryGUID, ParentGUID, Collection, Recursive, WithXMP);
}

bool TCatalog::ReadCollectionFromDatabase(TImageCollection* Collection, bool LoadItems,
                                          TCatalogVersionPlaceHolderType PlaceHolder)
{
    return Collection && RequireDataModule().ReadCollectionFromDatabase(Collection, LoadItems, true, -1, PlaceHolder);
}

void TCatalog::DeleteCollection(TImageCollection* Collection)
{
    if (Collection) RequireDataModule().DeleteCollection(Collection->GUID());
}

bool TCatalog::EnumCollectionContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                                     TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit)
{
    return Collection &&
           RequireDataModule().EnumCollectionContent(Collection, LoadItems, Recursive, Depth, PlaceHolder, Marks, Limit);
}

bool TCatalog::EnumCollectionItem(const QString& CollectionGUID, const QString& ItemGUID, TImageItem* Image)
{
    return Image && RequireDataModule().EnumCollectionItem(CollectionGUID, ItemGUID, Image);
}

void TCatalog::AddItemToCollection(TImageItem* Image, TImageCollection* Collection, bool WithXMP)
{
    if (Image && Collection) RequireDataModule().AddItemToCollection(Image, Collection, WithXMP);
}

int TCatalog::AddItemsToCollection(TImageCollection* Collection, int From, bool WithXMP,
                                   const std::function<bool()>& Enough)
{
    // A null collection gives 0 without Enough being called.
    return Collection ? RequireDataModule().AddItemsToCollection(Collection, From, WithXMP, Enough) : 0;
}

void TCatalog::RemoveItemFromCollection(TImageItem* Image, TImageCollection* Collection)
{
    if (Image && Collection) RequireDataModule().RemoveItemFromCollection(Image, Collection);
}

bool TCatalog::EnumHotItemForCollection(TImageCollection* Collection, TImageItem* Image)
{
    return Collection && RequireDataModule().EnumHotItemForCollection(Collection, Image);
}

bool TCatalog::EnumCollectionDetails(TImageCollection* Collection)
{
    return Collection && RequireDataModule().EnumCollectionDetails(Collection);
}

void TCatalog::UpdateCollectionDetails(TImageCollection* Collection)
{
    if (Collection) RequireDataModule().UpdateCollectionDetails(Collection);
}

bool TCatalog::EnumCollectionsForItem(TCatalogItem* Item, TImageCollections* Collections)
{
    return Item && Collections && RequireDataModule().EnumCollectionsForItem(Item, Collections);
}

// Makes Image the cover of Collection. Image is also an output: it is filled from the catalogue
// item and then from the membership, so values the caller had set in it may be replaced. False
// means that the catalogue does not find the image or that it is not in the collection; in both
// cases no mark has been changed.
bool TCatalog::StoreHotItemForCollection(TImageCollection* Collection, TImageItem* Image)
{
    if (!Collection || !Image) return false;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!FindImage(Image, item.get(), false)) return false;
    item->PushToImage(Image, true);
    // Clearing the old marks and setting the new one belong to one transaction, so that a failure
    // between them does not leave the collection without its cover.
    Transaction marking(module.Db());
    if (!module.EnumCollectionItem(Collection->GUID(), item->GUID(), Image)) return false;
    // Set after the membership has been read into Image, so that the read cannot overwrite the
    // flag. UpdateCollectionItem takes it from the record.
    Image->SetHotItem(true);
    // Must come before the update: clearing afterwards would take away the new mark as well.
    module.ClearCollectionHotItems(Collection->GUID());
    UpdateCollectionItem(Image, Collection);
    marking.Commit();
    return true;
}

// Writes the hot flag and the order together from Image. A caller that means to change one of them
// must have the current value of the other in the record, or that is stored too.
void TCatalog::UpdateCollectionItem(TImageItem* Image, TImageCollection* Collection)
{
    if (!Image || !Collection) return;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The record's GUID decides first; the main version of its medium is looked up only when the
    // GUID finds nothing. If both fail, the membership stays as it is.
    if (!module.FindItemByGUID(Image->GUID(), item.get()) && !FindMainVersion(TMediumKey::Of(Image), item.get())) return;
    module.UpdateCollectionItem(item.get(), Collection, Image->HotItem(), Image->Index());
}

// Builds the path from the inside out, putting each name found in front of the earlier ones. A
// collection Rome under Italy in gallery Travel of model Home gives Home/Travel/Italy/Rome with
// "/" as separator. Names are joined unchanged, so one that contains the separator cannot be told
// apart in the result.
QString TCatalog::PathNameForCollection(TImageCollection* Collection, const QString& Separator)
{
    if (!Collection) return QString();
    TKVDM& module = RequireDataModule();
    QStringList parts{Collection->CollectionName};
    // The parents are read into objects of their own, the nearest first; a parent met twice is a circle.
    std::vector<TOwnedPtr<TImageCollection>> parents;
    // Starting with the collection's own GUID catches a collection stored as its own parent at the
    // first step. Upper case makes the comparison ignore the case of the GUIDs.
    QSet<QString> visited{Collection->GUID().toUpper()};
    TImageCollection* current = Collection;
    for (;;) {
        TOwnedPtr<TImageCollection> parent(NewObject<TImageCollection>(nullptr));
        if (!module.FindParentCollection(current, parent.get())) break;
        const QString key = parent->GUID().toUpper();
        // The count is tested before the new parent is added, so exactly MaxStoredCollectionDepth
        // parents are accepted and one more is reported like a circle, under the GUID of the
        // collection first asked about.
        if (visited.contains(key) || int(parents.size()) >= MaxStoredCollectionDepth)
            RaiseCollectionCircle(Collection->GUID());
        visited.insert(key);
        parts.prepend(parent->CollectionName);
        parents.push_back(std::move(parent));
        // The vector owns the parent now and the local pointer has been moved from. current points
        // to the object itself, not to the vector's slot, so it stays valid when the vector grows.
        current = parents.back().get();
    }
    TOwnedPtr<TImageGallery> gallery(NewObject<TImageGallery>(nullptr));
    // current is now the topmost collection, or Collection itself if it has no parent, and the
    // gallery is looked up for that one. Without a gallery the model is not looked up either, and
    // the path begins with the topmost collection.
    if (module.FindGalleryOfCollection(current, gallery.get())) {
        parts.prepend(gallery->GalleryName);
        TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
        if (module.FindModelOfGallery(gallery.get(), model.get())) parts.prepend(model->ModelName);
    }
    return parts.join(Separator);
}

// ---- Label shares ----------------------------------------------------------------------------------------------

void TCatalog::EnumPropsForUser(TkvUser* User, TCatalogItemProps* Props, bool GUIDsOnly)
{
    if (User && Props) RequireDataModule().EnumPropsForUser(User, Props, GUIDsOnly);
}

bool TCatalog::AddPropToUser(TkvUser* User, TCatalogItemProp* Prop, TDateTime ExpirationDate)
{
    return User && RequireDataModule().AddPropToUser(User, Prop, ExpirationDate);
}

bool TCatalog::RemovePropFromUser(TkvUser* User, TCatalogItemProp* Prop)
{
    if (!User || !Prop) return false;
    RequireDataModule().RemovePropFromUser(User, Prop);
    // True says that both objects were given and the removal was handed over, not that a share
    // existed.
    return true;
}

}  // namespace brs
