/*
 * Serves the image library's clipboard requests from Qt's system clipboard. Reads look up the
 * current QMimeData anew on each call and keep nothing here, while publishing builds one QMimeData
 * out of a whole set of formats and hands it over in a single step. Bitmaps and packed DIBs are
 * converted into each other through TBitmap and TDibGraphic. Reading and publishing both throw
 * unless a QGuiApplication exists, so that has to be created first.
 */
#include "ClipbrdQt.h"

#include "imaging/core/EnDiGrph.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace brs {

BRS_PUBLISHED(TQtClipboard)

namespace {

QClipboard* System()
{
    // The cast gives null both without an application and for a plain QCoreApplication, which has
    // no clipboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw EClipboardException(QStringLiteral("Cannot open clipboard"));
    return QGuiApplication::clipboard();
}

const QMimeData* Contents() { return System()->mimeData(); }

QImage ClipboardImage()
{
    const QMimeData* data = Contents();
    return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
}

}  // namespace

bool TQtClipboard::HasFormat(uint16_t Format) const
{
    const QMimeData* data = Contents();
    if (!data) return false;
    if (Format == CF_BITMAP || Format == CF_DIB) return data->hasImage();
    if (Format == CF_TEXT) return data->hasText();
    const QString mime = ClipboardFormatMimeType(Format);
    return !mime.isEmpty() && data->hasFormat(mime);
}

TClipboardData TQtClipboard::GetAsHandle(uint16_t Format) const
{
    if (Format == CF_BITMAP || Format == CF_DIB) {
        const QImage image = ClipboardImage();
        if (image.isNull()) return {};
        auto bitmap = std::make_shared<TBitmap>();
        bitmap->AssignImage(image);
        if (Format == CF_BITMAP) return {std::move(bitmap), {}};
        TDibGraphic dib;
        dib.AssignFromBitmapHandle(*bitmap);
        return {nullptr, dib.AsDibHandle()};
    }
    if (Format == CF_TEXT) {
        const QMimeData* text = Contents();
        return text && text->hasText() ? TClipboardData{nullptr, text->text().toUtf8()} : TClipboardData{};
    }
    const QString mime = ClipboardFormatMimeType(Format);
    const QMimeData* data = Contents();
    if (mime.isEmpty() || !data || !data->hasFormat(mime)) return {};
    return {nullptr, data->data(mime)};
}

void TQtClipboard::Publish(const std::map<uint16_t, TClipboardData>& Formats)
{
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, data] : Formats) {
        if (format == CF_BITMAP && data.Bitmap) {
            // Image() can be a view of the bitmap's own rows, so the clipboard gets a deep copy
            // that outlives them.
            mime->setImageData(data.Bitmap->Image().copy());
        } else if (format == CF_DIB && !Formats.count(CF_BITMAP)) {
            // Both image formats would fill the same slot, so the DIB is used only when CF_BITMAP
            // is not among the formats.
            TDibGraphic dib;
            dib.AssignFromDIBHandle(data.Bytes);
            mime->setImageData(dib.ToQImage());
        } else if (format == CF_TEXT) {
            mime->setText(QString::fromUtf8(data.Bytes));
        } else if (const QString type = ClipboardFormatMimeType(format); !type.isEmpty()) {
            mime->setData(type, data.Bytes);
        }
    }
    // The clipboard takes ownership and drops its old contents. An exception thrown above leaves
    // it untouched.
    System()->setMimeData(mime.release());
}

void UseQtClipboard()
{
    // SetClipboard receives a bare pointer, so the object has to outlive this call.
    static TQtClipboard clipboard;
    SetClipboard(&clipboard);
}

}  // namespace brs
