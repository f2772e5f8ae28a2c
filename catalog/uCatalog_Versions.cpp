// TCatalog's image versions: adding versions of a main image, finding and listing them, deleting them, and
// promoting a version to main image (the files behind the item and the version row change places).
//
// TCatalog's versions: adding (never the main item's own file; "Main Versions" linked), the lookups,
// AskVersionNameForImage through the input dialog, deleting (the label unlinked with the last version),
// UpdateMainVersion (rows in one transaction, the two thumbnail files swapped after it)
#include "kvOperation.h"
#include "uCatalog.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QFile>
#include <QFileInfo>

namespace brs {

namespace {

// The bytes of a thumbnail file; empty when there is none.
QByteArray ThumbBytes(const QString& FileName)
{
    QFile file(FileName);
    // A file that cannot be opened counts the same as a missing one. Both give empty bytes, which
    // PutThumb later turns into a delete.
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The file fields a main item and a version exchange.
void TakeFileOf(TCatalogItem* Target, const TCatalogItem* Source)
{
    // The GUID, the place-holder roles and the thumbnail stream are left alone, so the target
    // stays the same record and only the file behind it changes.
    Target->FileName = Source->FileName;
    Target->MediumName = Source->MediumName;
    Target->MediumType = Source->MediumType;
    Target->MediumSerial = Source->MediumSerial;
    Target->ImageName = Source->ImageName;
    Target->FileSize = Source->FileSize;
    Target->FileStamp = Source->FileStamp;
}

// The thumbnail file of the item takes the bytes; no bytes delete it.
void PutThumb(TCatalogItem* Item, const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        Item->DeleteThumb();
    else
        Item->SaveThumbToFile(&Bytes);
}

}  // namespace

// ---- Adding ------------------------------------------------------------------------------------------------

bool TCatalog::AddVersion(TCatalogItem* Main, TImageItem* Image, TCatalogVersionPlaceHolderTypes Roles,
                          TCatalogItem* Result)
{
    if (!Main || !Image || Main->Key().Matches(TMediumKey::Of(Image))) return false;
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    version->PopFromImage(Image, false);
    // AddVersionItem writes a thumbnail file only when this stream is not empty, so the image's
    // stream is handed over before the call.
    version->ThumbStream = Image->ThumbStream;
    version->PlaceHolders = Roles;
    if (AddVersionItem(Main, version.get()) == 0) return false;
    if (Result) {
        Result->Assign(version.get());
        // Set after Assign, so that the caller's item ends with the GUID that AddVersionItem took
        // from the stored row.
        Result->SetGUID(version->GUID());
    }
    return true;
}

// Returns 1 when the row was stored and 0 when the pair was refused or the module raised. A
// storing error is logged, not passed on, but the module is fetched outside the try, so the error
// for a closed catalogue still reaches the caller.
int TCatalog::AddVersionItem(TCatalogItem* Main, TCatalogItem* Version)
{
    if (!Main || !Version || Main->Key().Matches(Version->Key())) return 0;
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> stored(NewObject<TCatalogItem>(nullptr));
    try {
        module.AddVersionItem(Main, Version, stored.get());
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The version" << Version->FileName << "could not be stored:" << e.Message();
        return 0;
    }
    // The module reports the row back in stored. Its GUID and roles replace those in Version, so
    // the caller goes on with the values of the row.
    Version->SetGUID(stored->GUID());
    Version->PlaceHolders = stored->PlaceHolders;
    if (!Version->ThumbStream.isEmpty()) Version->SaveThumbToFile();
    // Reached only once the row is stored. DeleteVersion takes the label off again with the last
    // version.
    module.AddMainVersionLabel(Main);
    return 1;
}

bool TCatalog::AddVersionForImage(TImageItem* Main, TImageItem* Version, TCatalogVersionPlaceHolderTypes Roles)
{
    if (!Main || !Version) return false;
    TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
    // If Main's file is itself stored as a version, the new version goes to that version's main
    // item instead of hanging below a version. Only when that lookup fails is Main looked up, or
    // added, as an item of its own.
    if (!FindMainVersion(TMediumKey::Of(Main), main.get()) && !FindOrAddImageItem(Main, main.get(), false))
        return false;
    return AddVersion(main.get(), Version, Roles, nullptr);
}

bool TCatalog::AddVersionFile(const QString& MainFileName, const QString& VersionFileName,
                              TCatalogVersionPlaceHolderTypes Roles)
{
    // A directory or a missing path fails isFile, so nothing is looked up or added for it.
    if (!QFileInfo(MainFileName).isFile() || !QFileInfo(VersionFileName).isFile()) return false;
    TOwnedPtr<TImageItem> main(NewObject<TImageItem>(nullptr));
    main->FileName = MainFileName;
    main->UpdateFileInfo(false);
    TOwnedPtr<TImageItem> version(NewObject<TImageItem>(nullptr));
    version->FileName = VersionFileName;
    version->UpdateFileInfo(false);
    AddVersionForImage(main.get(), version.get(), Roles);
    return false;
}

bool TCatalog::AskVersionNameForImage(TImageItem* Image)
{
    if (!Image) return false;
    QString value = Image->GetImageName();
    // The file name is put in after translation, so a translated text can place %s where its
    // grammar needs it.
    const QString prompt = TranslateText(QStringLiteral("Please enter a version name for image %s"))
                               .replace(QStringLiteral("%s"), Image->FileNameOnly());
    if (!InputQuery(TranslateText(QStringLiteral("Enter version name")), prompt, value)) return false;
    // Blank input falls back to the present name. Otherwise the text is kept as typed, outer
    // spaces included, and cut to its first 255 characters, so 300 typed characters lose the last
    // 45.
    if (value.trimmed().isEmpty()) value = Image->GetImageName();
    Image->SetImageName(value.left(255));
    return true;
}

// ---- Finding -----------------------------------------------------------------------------------------------

bool TCatalog::FindVersion(const TMediumKey& Key, TCatalogItem* Item)
{
    // The tests run from left to right: an empty file name or a null Item gives false before the
    // data module is asked for, so such a call does not raise even with no catalogue open.
    return !Key.FileName.isEmpty() && Item && RequireDataModule().FindVersion(Key, Item);
}

bool TCatalog::FindVersionImage(TImageItem* Image, TCatalogItem* Item)
{
    return Image && FindVersion(TMediumKey::Of(Image), Item);
}

bool TCatalog::FindMainVersion(const TMediumKey& Key, TCatalogItem* Item)
{
    return !Key.FileName.isEmpty() && Item && RequireDataModule().FindMainVersion(Key, Item);
}

bool TCatalog::FindVersionInMain(TCatalogItem* Main, const TMediumKey& Key, TCatalogItem* Result)
{
    return !Key.FileName.isEmpty() && Main && Result && RequireDataModule().FindVersionInMain(Main, Key, Result);
}

bool TCatalog::FindVersionTypeInMain(TCatalogItem* Main, TCatalogVersionPlaceHolderType Type, TCatalogItem* Result)
{
    return Main && Result && RequireDataModule().FindVersionTypeInMain(Main, Type, Result);
}

bool TCatalog::FindVersionTypeInMainImage(TImageItem* Image, TCatalogVersionPlaceHolderType Type,
                                          TCatalogItem* Result)
{
    if (!Image) return false;
    TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
    return FindImage(Image, main.get(), false) && FindVersionTypeInMain(main.get(), Type, Result);
}

bool TCatalog::ImageHasVersions(TImageItem* Image)
{
    if (!Image) return false;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    return FindImage(Image, item.get(), false) && RequireDataModule().ItemHasVersions(item.get());
}

bool TCatalog::ItemHasVersions(TCatalogItem* Item) { return Item && RequireDataModule().ItemHasVersions(Item); }

bool TCatalog::ItemIsVersion(TCatalogItem* Item) { return Item && RequireDataModule().ItemIsVersion(Item); }

bool TCatalog::ImageIsVersion(TImageItem* Image)
{
    // Called only for its error. FindVersionImage answers false for a null image without asking
    // for the module, and this line makes a closed catalogue raise in that case too.
    RequireDataModule();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    return FindVersionImage(Image, item.get());
}

bool TCatalog::EnumVersionsForItem(TCatalogItem* Main, TCatalogItems* Items)
{
    return Main && Items && RequireDataModule().EnumVersionsForItem(Main, Items);
}

bool TCatalog::EnumVersionsForImage(TImageItem* Image, TCatalogItems* Items)
{
    if (!Image) return false;
    TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
    // When the image has no catalogue item, the second call is skipped and Items stays as the
    // caller passed it.
    return FindItemCombined(TMediumKey::Of(Image), main.get(), false, phtNone) &&
           EnumVersionsForItem(main.get(), Items);
}

void TCatalog::EnumAllVersions(TCatalogItems* Items)
{
    if (Items) RequireDataModule().EnumAllVersions(Items);
}

// ---- Changing ----------------------------------------------------------------------------------------------

bool TCatalog::DeleteVersion(TImageItem* Image)
{
    if (!Image) return false;
    TKVDM& module = RequireDataModule();
    const TMediumKey key = TMediumKey::Of(Image);
    TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    // Both lookups go by the version's key and so must come before the delete. Afterwards the row
    // that leads to the main item and to the thumbnail is gone.
    const bool hasMain = FindMainVersion(key, main.get());
    const bool hasRow = FindVersion(key, version.get());
    const bool deleted = module.DeleteVersion(Image);
    // With two versions, deleting the first leaves the label in place, and deleting the second
    // removes it.
    if (deleted && hasMain && !module.ItemHasVersions(main.get()))
        module.RemovePropGUIDFromItem(main.get(), catalog_guids::MainVersions);
    if (deleted && hasRow) version->DeleteThumb();
    return deleted;
}

// Expects the caller's transaction to be open. It changes both items in place and only reads the
// thumbnail files, leaving their bytes in Swap for WriteSwappedThumbs.
void TCatalog::SwapMainVersionRows(TCatalogItem* Main, TCatalogItem* Version, TThumbSwap& Swap)
{
    TKVDM& module = RequireDataModule();
    // Must come first: once Main has taken over the version's file, this key would also name the
    // row stored for Main.
    module.DeleteItemRow(Version->Key(), false);
    // Keeps Main's file fields, which the next exchange overwrites. With Main on a.jpg and Version
    // on b.jpg, former holds a.jpg, Main becomes b.jpg, and Version then takes a.jpg from former.
    TOwnedPtr<TCatalogItem> former(NewObject<TCatalogItem>(nullptr));
    TakeFileOf(former.get(), Main);
    Swap.MainBytes = ThumbBytes(Main->ThumbFileName());
    Swap.VersionBytes = ThumbBytes(Version->ThumbFileName());
    TakeFileOf(Main, Version);
    module.StoreItemToDataBase(Main, 0);
    TakeFileOf(Version, former.get());
    module.UpdateVersionFromItem(Version);
}

void TCatalog::WriteSwappedThumbs(TCatalogItem* Main, TCatalogItem* Version, const TThumbSwap& Swap)
{
    // The bytes go crosswise. Where one side had no thumbnail, the other loses its file rather
    // than keep a picture of the wrong image.
    PutThumb(Main, Swap.VersionBytes);
    PutThumb(Version, Swap.MainBytes);
}

bool TCatalog::UpdateMainVersion(TCatalogItem* Main, TCatalogItem* Version)
{
    if (!Main || !Version || Main->Key().Matches(Version->Key())) return false;
    TKVDM& module = RequireDataModule();
    TThumbSwap swap;
    Transaction swapping(module.Db());
    SwapMainVersionRows(Main, Version, swap);
    swapping.Commit();
    // File writes are not part of the database transaction, so they wait for the commit. An
    // exception before it leaves both thumbnail files as they were.
    WriteSwappedThumbs(Main, Version, swap);
    return true;
}

void TCatalog::UpdateVersionFromItem(TCatalogItem* Version)
{
    if (Version) RequireDataModule().UpdateVersionFromItem(Version);
}

bool TCatalog::UpdateVersionFromImage(TImageItem* OldImage, TImageItem* NewImage)
{
    if (!OldImage) return false;
    OldImage->UpdateFileInfo(true);
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    // The row is looked up by OldImage's file, so this has to happen before NewImage's fields
    // replace the key.
    if (!FindVersionImage(OldImage, version.get())) return false;
    if (NewImage) {
        version->FileName = NewImage->FileName;
        version->MediumType = NewImage->MediumType();
        version->MediumName = NewImage->MediumName();
        version->MediumSerial = NewImage->MediumSerial();
        version->ImageName = NewImage->GetImageName();
        UpdateVersionFromItem(version.get());
    }
    // The thumbnail comes from OldImage even when NewImage supplied the file fields, and it is
    // also refreshed when NewImage is null.
    if (!OldImage->ThumbStream.isEmpty()) version->SaveThumbToFile(&OldImage->ThumbStream);
    return false;
}

}  // namespace brs
