/*
 * Keeps a list of images, scaled to the list's size when they are added, and hands them out by
 * index. Adding, deleting, clearing and loading each end in Changed, whose counter goes into
 * ImageListStamp; the item views compare that stamp to see whether they must draw again. In a form
 * the images travel as one binary property, written by SavePictures and checked piece by piece in
 * LoadPictures. Adding and loading keep to the same limits, so a list built here can be read back.
 */
#include "ImageList.h"

#include "PaletteControls.h"
#include "foundation/objects/ComponentStream.h"
#include "imaging/core/EnForeignRead.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

namespace brs::script {

// The defaults must stay equal to the initial values of the fields: a stream that leaves out a
// property at its default counts on a new list having that value.
BRS_PUBLISHED(TImageList,
    prop("Height", &Self::Height).Default(16),
    prop("Width", &Self::Width).Default(16))

int TImageList::Add(TPicture* Image)
{
    if (!Image || Image->Image().isNull()) throw Exception(QStringLiteral("The picture is empty"));
    return AddImage(Image->Image());
}

int TImageList::AddImage(const QImage& Image)
{
    if (Image.isNull()) throw Exception(QStringLiteral("The picture is empty"));
    if (Count() >= MaxImageListCount) throw Exception(QStringLiteral("An image list holds at most %1 pictures").arg(MaxImageListCount));
    // Width and Height are plain fields that can hold any number, so they are brought into range
    // here: 0 becomes 1 and 5000 becomes 1024.
    const QSize size(std::clamp(Width, 1, MaxImageListSide), std::clamp(Height, 1, MaxImageListSide));
    // The sum is checked before the new image is made. At 1024 by 1024 pixels 16 pictures fill the
    // limit exactly and the 17th raises.
    if (Pixels() + qint64(size.width()) * size.height() > MaxImageListPixels)
        throw Exception(QStringLiteral("An image list holds at most %1 pixels").arg(MaxImageListPixels));
    QImage fitted(size, QImage::Format_ARGB32_Premultiplied);
    fitted.fill(Qt::transparent);
    // A picture of 32 by 16 in a list of 16 by 16 is scaled to 16 by 8 and drawn 4 pixels down,
    // with transparent stripes above and below.
    const QImage scaled = Image.size() == size ? Image : Image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&fitted).drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    FImages.push_back(std::move(fitted));
    Changed();
    return Count() - 1;
}

void TImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // Later pictures move down by one, so an ImageIndex behind the deleted one now shows the next
    // picture.
    FImages.erase(FImages.begin() + Index);
    Changed();
}

void TImageList::Clear()
{
    FImages.clear();
    Changed();
}

// Adds up the real sizes and not Count times the list's size, as loaded pictures keep the size
// they were stored with.
qint64 TImageList::Pixels() const
{
    qint64 pixels = 0;
    for (const QImage& image : FImages) pixels += qint64(image.width()) * image.height();
    return pixels;
}

QImage TImageList::Image(int Index) const { return Index >= 0 && Index < Count() ? FImages[Index] : QImage(); }

QIcon TImageList::Icon(int Index) const
{
    const QImage image = Image(Index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TImageList::DefineProperties(TFiler& Filer)
{
    // The last argument tells the filer whether there is anything to store; an empty list writes
    // no Pictures property.
    Filer.DefineBinaryProperty(
        QStringLiteral("Pictures"), [this](const QByteArray& data) { LoadPictures(data); }, [this] { return SavePictures(); },
        !FImages.empty());
}

// A list with one picture whose PNG has 200 bytes gives 208 bytes: 4 for the count, 4 for the
// length and the file.
QByteArray TImageList::SavePictures() const
{
    QByteArray out;
    const auto put = [&out](quint32 value) {
        const quint32 le = qToLittleEndian(value);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    put(static_cast<quint32>(FImages.size()));
    for (const QImage& image : FImages) {
        // The PNG is made in memory first because its length has to go in front of it.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        put(static_cast<quint32>(png.size()));
        out += png;
    }
    return out;
}

// Pictures gather in a local vector that replaces FImages only at the very end, so a failed load
// leaves the list as it was.
void TImageList::LoadPictures(const QByteArray& Data)
{
    const QString owner = Name().isEmpty() ? ClassName() : Name();
    const auto damaged = [&](const QString& why) {
        return EReadError(QStringLiteral("The pictures of %1 are damaged: %2").arg(owner, why));
    };
    qsizetype pos = 0;
    const auto take = [&](const char* what, int index) -> quint32 {
        if (Data.size() - pos < 4) throw damaged(QStringLiteral("the %1 of picture %2 is missing").arg(QLatin1String(what)).arg(index));
        const quint32 value = qFromLittleEndian<quint32>(Data.constData() + pos);
        pos += 4;
        return value;
    };
    // The count is read without take, whose message would speak of a picture.
    if (Data.size() < 4) throw damaged(QStringLiteral("the count is missing"));
    const quint32 count = qFromLittleEndian<quint32>(Data.constData());
    pos = 4;
    if (count > quint32(MaxImageListCount)) throw damaged(QStringLiteral("%1 pictures (at most %2)").arg(count).arg(MaxImageListCount));
    std::vector<QImage> images;
    qint64 pixels = 0;
    for (quint32 i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        const quint32 length = take("length", index);
        // Both sides are unsigned here, so even a length near the 32-bit maximum compares
        // correctly with the bytes left. Only after this test may pos move on.
        if (length > quint64(Data.size() - pos)) throw damaged(QStringLiteral("picture %1 runs past the end").arg(index));
        const QByteArray picture = Data.mid(pos, length);
        QBuffer buffer;
        buffer.setData(picture);
        pos += length;
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        // A size error from the check is turned into an EReadError that names the list and the
        // picture.
        try {
            CheckForeignImage(picture, reader);
        } catch (const EImageSizeError& e) {
            throw damaged(QStringLiteral("picture %1: %2").arg(index).arg(e.Message()));
        }
        // The size comes from the PNG's header, so the limits on side and total pixels apply
        // before memory for the decoded image is taken.
        const QSize size = reader.size();
        if (!size.isValid()) throw damaged(QStringLiteral("picture %1 is no PNG image").arg(index));
        if (size.width() > MaxImageListSide || size.height() > MaxImageListSide)
            throw damaged(QStringLiteral("picture %1 is larger than %2 pixels").arg(index).arg(MaxImageListSide));
        pixels += qint64(size.width()) * size.height();
        if (pixels > MaxImageListPixels)
            throw damaged(QStringLiteral("the pictures up to %1 have more than %2 pixels").arg(index).arg(MaxImageListPixels));
        QImage image = reader.read();
        if (image.isNull()) throw damaged(QStringLiteral("picture %1 does not decode: %2").arg(index).arg(reader.errorString()));
        images.push_back(std::move(image));
    }
    if (pos != Data.size()) throw damaged(QStringLiteral("%1 bytes follow the last picture").arg(Data.size() - pos));
    FImages = std::move(images);
    Changed();
}

QString ImageListStamp(const TImageList* List)
{
    // The handle tells lists apart whose counters happen to be equal, so exchanging one list for
    // another changes the stamp too.
    return List ? QStringLiteral("%1/%2").arg(HandleOf(List).Bits()).arg(List->ChangeCount()) : QString();
}

}  // namespace brs::script
