// The shared pictures as a table: each global with its resource name and whether it is transparent.
#include "SharedPictures.h"

#include "foundation/base/SysUtils.h"

#include <QPixmap>

namespace brs {

// Null until LoadSharedPictures fills them and null again after FreeSharedPictures; a new picture
// also needs a row in the table below.
QImage FolderBitmap, FolderUpBitmap, SelectedBitmap, UnSelectedBitmap, CatalogBitmap;
QImage RatingStar0, RatingStar1, RatingStar2, RatingStar3, RatingStar4, RatingStar5;
QImage MenuBumpBitmap, PenBitmap, LockBitmap, CheckBitmap, SpeakerBitmap, PreviewBitmap, VersionBitmap, OfflineBitmap,
    OnlineBitmap;

namespace {

const struct {
    QImage* Picture;
    const char* Resource;
    bool Transparent;
} SharedPictureTable[] = {
    {&FolderBitmap, "FOLDER", true},         {&FolderUpBitmap, "FOLDERUP", true},
    {&SelectedBitmap, "SELECTED", false},    {&UnSelectedBitmap, "UNSELECTED", false},
    {&CatalogBitmap, "CATALOG", true},       {&RatingStar0, "RATINGSTAR_0", true},
    {&RatingStar1, "RATINGSTAR_1", true},    {&RatingStar2, "RATINGSTAR_2", true},
    {&RatingStar3, "RATINGSTAR_3", true},    {&RatingStar4, "RATINGSTAR_4", true},
    {&RatingStar5, "RATINGSTAR_5", true},    {&MenuBumpBitmap, "MENUBUMP", true},
    {&PenBitmap, "PEN", true},               {&LockBitmap, "LOCK", true},
    {&CheckBitmap, "CHECK", true},           {&SpeakerBitmap, "SPEAKER", true},
    {&PreviewBitmap, "PREVIEW", true},       {&VersionBitmap, "VERSION", true},
    {&OfflineBitmap, "OFFLINE", true},       {&OnlineBitmap, "ONLINE", true},
};

const struct {
    int Index;
    const char* Resource;
} SharedCursorTable[] = {{crFootprint, "FOOTPRINT"}, {crNoCursor, "NOCURSOR"}};

}  // namespace

QImage LoadResourceBitmap(const QString& Name, bool Transparent)
{
    QImage image(QStringLiteral(":/brisval/BITMAP/%1.png").arg(Name));
    if (image.isNull()) throw EFOpenError(QStringLiteral("Resource %1 not found").arg(Name));
    if (!Transparent) return image;
    // The key colour and the pixels are compared as 32-bit values, so a picture stored with a
    // palette or 24 bits must be converted before either is read.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this very pixel. The match is exact, alpha included, and
    // takes in pixels of that colour inside the drawing too.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

// Stops at the first missing resource with LoadResourceBitmap's exception: pictures before it in
// the table are loaded, those after it keep their former value.
void LoadSharedPictures()
{
    for (const auto& entry : SharedPictureTable)
        *entry.Picture = LoadResourceBitmap(QLatin1String(entry.Resource), entry.Transparent);
}

void FreeSharedPictures()
{
    // Assigning a null image gives up this global's share of the pixels; copies held elsewhere
    // stay valid, because QImage counts its references.
    for (const auto& entry : SharedPictureTable) *entry.Picture = QImage();
}

QCursor SharedCursor(int Index)
{
    for (const auto& entry : SharedCursorTable)
        if (entry.Index == Index) {
            const QPixmap pixmap(QStringLiteral(":/brisval/CURSOR/%1.png").arg(QLatin1String(entry.Resource)));
            // The hot spot lies at pixel 2, 2 of the picture; a missing file gives the arrow
            // instead.
            return pixmap.isNull() ? QCursor() : QCursor(pixmap, 2, 2);
        }
    return QCursor();
}

}  // namespace brs
