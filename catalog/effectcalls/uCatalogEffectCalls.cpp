// The effect processor's catalogue table over TCatalog.
#include "uCatalogEffectCalls.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"

namespace brs {

void InstallCatalogEffectCalls()
{
    TEffectCatalogCalls& calls = EffectCatalogCalls();
    calls.FindOrAddImageItem = [](TCatalog* Catalog, TImageItem* Image, TCatalogItem*& Item, bool KeepDate) {
        if (!Catalog || !Image) return false;
        if (!Item) {
            // The commands cannot free a catalogue item: one made here lives until the next such call on this
            // thread (the last one stays; it is not freed at the thread's end, after the object model's).
            static thread_local TCatalogItem* made = nullptr;
            if (made) Free(made);
            made = NewObject<TCatalogItem>(nullptr);
            Item = made;
        }
        return Catalog->FindOrAddImageItem(Image, Item, KeepDate);
    };
    calls.AddVersionForImage = [](TCatalog* Catalog, TImageItem* Source, TImageItem* Result, bool) {
        if (Catalog) Catalog->AddVersionForImage(Source, Result, TCatalogVersionPlaceHolderTypes{phtNone});
    };
    calls.AddVersionFile = [](TCatalog* Catalog, const QString& SourceFileName, const QString& VersionFileName,
                              bool) {
        if (Catalog)
            Catalog->AddVersionFile(SourceFileName, VersionFileName, TCatalogVersionPlaceHolderTypes{phtNone});
    };
    calls.RenameFileName = [](TCatalog* Catalog, const QString& OldName, TMediumType MediumType,
                              const QString& NewName, int32_t MediumSerial, const QString& MediumName) {
        if (Catalog) Catalog->RenameFileName({OldName, MediumType, MediumName, MediumSerial}, NewName);
    };
    calls.StoreItemToDataBase = [](TCatalog* Catalog, TCatalogItem* Item, bool WithLinks) {
        if (Catalog) Catalog->StoreItemToDataBase(Item, WithLinks);
    };
    calls.WriteXMPTagsForItem = [](TCatalog* Catalog, TCatalogItem* Item, TXMP* XMP) {
        if (Catalog) Catalog->WriteXMPTagsForItem(Item, XMP);
    };
    calls.PopFromImage = [](TCatalogItem* Item, TImageItem* Image, bool WithThumb) {
        if (Item) Item->PopFromImage(Image, WithThumb);
    };
}

}  // namespace brs
