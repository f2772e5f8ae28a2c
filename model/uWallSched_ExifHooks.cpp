// The EXIF answers that loading and saving ask of an image record, kept small until the record's EXIF
// access replaces this unit: which file holds the metadata, whether it has EXIF or IPTC, whether it may be
// written in place; rebuilding the EXIF thumbnail and turning the picture by the EXIF orientation do
// nothing here yet.
#include "uWallSched_ImageItem.h"

#include "metadata/ukvTif.h"

#include <QFileInfo>

namespace brs {

namespace {

// The metadata document of the record's EXIF file with values up to 5120 bytes; none on an absent medium.
TOwnedPtr<TTif> OpenExif(TImageItem& Item)
{
    if (!Item.MediumLoaded()) return nullptr;
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = Item.ExifFileName();
    tif->DataSizeLimit = 5120;
    tif->Load(true);
    return tif;
}

bool HasExtension(const QString& FileName, std::initializer_list<const char*> Extensions)
{
    const QString suffix = QLatin1Char('.') + QFileInfo(FileName).suffix();
    for (const char* e : Extensions)
        if (suffix.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QString TImageItem::ExifFileName()
{
    if (MediumLoaded())
        for (const QString& side : SideFilesOf(FileName))
            if (HasExtension(side, {".thm"})) return side;
    return FileName;
}

bool TImageItem::HasExif()
{
    const TOwnedPtr<TTif> tif = OpenExif(*this);
    return tif && tif->HasExif();
}

bool TImageItem::HasIPTC()
{
    const TOwnedPtr<TTif> tif = OpenExif(*this);
    return tif && tif->HasIPTC();
}

bool TImageItem::CanUpdateExif()
{
    if (!MediumLoaded()) return false;
    if (IsJpeg() || IsTif() || ExifFileName() != FileName || HasExtension(FileName, {".dng", ".psd"})) return true;
    return AllowRAWMetaWriting && HasExtension(FileName, {".nef", ".orf", ".cr2"});
}

void TImageItem::UpdateExifThumb(bool) {}

void TImageItem::AutoRotateOnExif(bool, int, bool, bool) {}

}  // namespace brs
