// Saving a graphic together with a document's metadata: the JPEG that fits a file-size budget (the
// highest quality from 100 down to 20 whose file, metadata included, stays within it) and the graphic
// written once, with the document's EXIF, IPTC and XMP carried into the encoded bytes before the one
// atomic write.
//
// Saving a graphic with the metadata: JPGSaveMaxSize (the quality the scan from 100 down to 20 keeps, found by a
// search and a check) and WriteGraphicFile (encoded once into memory, the metadata written into those bytes, one
// atomic write)
#include "ukvTif.h"

#include "TifRead.h"
#include "uPngMetadata.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QBuffer>
#include <QFileInfo>
#include <optional>

namespace brs {

namespace {

bool IsJpegExtension(const QString& suffix)
{
    for (const char* ext : {"jpg", "jpeg", "jpe"})
        if (suffix.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The name a budgeted JPEG is written under: a JPEG extension stays as given, any other becomes ".JPG".
QString JpegName(const QString& name)
{
    const QFileInfo info(name);
    if (IsJpegExtension(info.suffix())) return name;
    const QString stem = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    return stem + QStringLiteral(".JPG");
}

// What the metadata adds to a file: three times the size of its TIFF structure.
int64_t MetadataAllowance(TTif* tif)
{
    if (!tif) return 0;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    tif->SaveToStream(out, tboIntel, true);
    return 3 * int64_t(bytes.size());
}

// The first encoding, from quality 100 down to 20, that fits the budget; none when no quality fits. A
// JPEG's size does not always grow with its quality, so every quality above the one kept is tried.
std::optional<QByteArray> FitToBudget(TDibGraphic& graphic, int64_t budget)
{
    if (budget <= 0) return std::nullopt;
    TJpegGraphic jpeg;
    jpeg.Assign(&graphic);
    for (int quality = 100; quality >= 20; --quality) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        jpeg.SetSaveQuality(quality);
        jpeg.SaveToStream(out);
        if (bytes.size() <= budget) return bytes;
    }
    return std::nullopt;
}

// Finds a tag in any directory, or adds it to the directory given (none: not added).
TTifTag* TagFor(TTif& tif, int number, TTifIFD* addTo, TTifTagDataFormat format)
{
    if (TTifTag* tag = tif.FindTag(number, AllIFDTypes)) return tag;
    if (!addTo) return nullptr;
    TTifTag* tag = addTo->Tags()->Add();
    tag->TagNumber = number;
    tag->DataFormat = format;
    return tag;
}

}  // namespace

bool JPGSaveMaxSize(TDibGraphic* Graphic, const QString& FileName, uint32_t MaxSize, TTif* Tif)
{
    if (!Graphic) return false;
    const std::optional<QByteArray> bytes = FitToBudget(*Graphic, int64_t(MaxSize) - MetadataAllowance(Tif));
    if (!bytes) return false;
    WriteFileAtomically(JpegName(FileName), [&](QIODevice& out) { WriteBytes(out, *bytes); });
    return true;
}

QString TTif::WriteGraphicFile(TDibGraphic* Graphic, const QString& Name, bool UpdateDimensions, int Dpi, int MaxSize,
                               QStringList* Warnings)
{
    QString target = Name;
    QByteArray encoded;
    if (MaxSize > 1 && dynamic_cast<TJpegGraphic*>(Graphic)) {
        if (const auto fitted = FitToBudget(*Graphic, int64_t(MaxSize) - MetadataAllowance(this))) {
            encoded = *fitted;
            target = JpegName(Name);
        } else if (Warnings) {
            *Warnings << QStringLiteral("No JPEG quality keeps \"%1\" within %2 bytes; it was saved with its own quality")
                             .arg(Name)
                             .arg(MaxSize);
        }
    }
    if (encoded.isEmpty()) {
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        Graphic->SaveToStream(out);
    }

    // Resolution and pixel size, in this document and in the one the encoder wrote (a TIFF's IFD 0).
    // A PNG's EXIF data describes its picture as a JPEG's does: the pixel size goes in the Exif sub-directory.
    const bool jpeg = dynamic_cast<TJpegGraphic*>(Graphic) != nullptr || IsPngSignature(encoded);
    const auto setImageTags = [&](TTif& tif) {
        // A document holding only a colour profile gets no EXIF block for these.
        TTifIFD* ifd0 = tif.IFDs()->Count() > 0 && !tif.HoldsOnlySegmentTags() ? tif.IFDs()->Items(0) : nullptr;
        if (Dpi > 0) {
            if (TTifTag* unit = TagFor(tif, 296, ifd0, tdfUnsignedShort)) unit->SetValue(2);
            for (int number : {282, 283})
                if (TTifTag* tag = TagFor(tif, number, ifd0, tdfUnsignedRational)) tag->SetValue(Dpi);
        }
        if (UpdateDimensions) {
            // The pixel size lives in IFD 0 of a TIFF and in the EXIF directory of a JPEG; neither file
            // gets the other's tags.
            const std::pair<int, int> sizes[] = {{256, Graphic->Width()}, {257, Graphic->Height()}};
            for (const auto& [number, value] : sizes)
                if (TTifTag* tag = TagFor(tif, number, jpeg ? nullptr : ifd0, tdfUnsignedLong)) tag->SetValue(value);
            if (!jpeg) {
                for (int number : {40962, 40963}) tif.RemoveTag(number, TTifIFDTypes{itExif});
                return;
            }
            // Into the Exif sub-directory when there is one; a main directory alone gets none made for them.
            const bool subDirectory = tif.FindTag(cExifTag, AllIFDTypes) || tif.ExifIFD()->Tags()->Count() > 0;
            TTifIFD* exif = subDirectory ? tif.ExifIFD() : nullptr;
            const std::pair<int, int> exifSizes[] = {{40962, Graphic->Width()}, {40963, Graphic->Height()}};
            for (const auto& [number, value] : exifSizes)
                if (TTifTag* tag = TagFor(tif, number, exif, tdfUnsignedLong)) tag->SetValue(value);
        }
    };
    setImageTags(*this);

    // The metadata goes into the encoded bytes, as WriteToFile would put it into the written file.
    QByteArray result = encoded;
    if (HasExif() || HasIPTC() || HasXMP() || HasEmbeddedColorProfile()) {
        QBuffer in(&encoded);
        in.open(QIODevice::ReadOnly);
        QBuffer out(&result);
        out.open(QIODevice::ReadWrite | QIODevice::Truncate);
        const TOwnedPtr<TTif> written(NewObject<TTif>());
        written->FileName = target;
        written->LoadFromStream(in, QFileInfo(target).suffix(), true, false);
        TTif* carrier = written.get();
        // A TIFF's own directories take the metadata; a PNG, like a JPEG, is rewritten with this document.
        if (written->IFDs()->Count() > 0 && !IsPngSignature(encoded)) {
            SyncToTif(written.get());
            setImageTags(*written);
        } else {
            carrier = this;
        }
        const QString own = FileName;
        const int64_t header = TifHeaderPosition;
        FileName = target;
        bool rewritten = false;
        try {
            rewritten = carrier->RewriteStream(in, out);
        } catch (...) {
            FileName = own;
            TifHeaderPosition = header;
            throw;
        }
        FileName = own;
        TifHeaderPosition = header;
        if (!rewritten) result = encoded;
    }
    WriteFileAtomically(target, [&](QIODevice& out) { WriteBytes(out, result); });
    return target;
}

}  // namespace brs
