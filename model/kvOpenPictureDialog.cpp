/*
 * Supplies a picture-opening dialog with its file filter and its preview images, both taken from
 * the image library. The constructor touches the format registry first, because the filter is read
 * from the formats registered there. The dialog later gets previews through a free function that
 * keeps no state between calls.
 */
#include "kvOpenPictureDialog.h"

#include "uWallSched_ImageItem.h"

#include "imaging/core/EnDiGrph.h"
#include "imaging/core/Graphics.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <memory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

BRS_PUBLISHED(TkvOpenPictureDialog)

std::optional<QImage> PicturePreview(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile()) return std::nullopt;
    try {
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->FileName = FileName;
        item->Load(1, 1);
        const TDibGraphic* graphic = item->Graphic();
        if (!graphic || graphic->IsEmpty()) return std::nullopt;
        return graphic->ToQImage();
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the preview of" << FileName << "failed:" << e.Message();
        return std::nullopt;
    }
}

QString DialogFilterOf(const QString& GraphicFilter)
{
    // Anchored to the end of the entry, so brackets inside a description are passed over: "Raw
    // (old) (*.raw)" yields "*.raw".
    static const QRegularExpression masksAtEnd(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QStringList parts;
    for (const QString& entry : GraphicFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = masksAtEnd.match(entry);
        if (!match.hasMatch()) continue;
        const QStringList masks = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (masks.isEmpty()) continue;
        // Description and masks go in as a pair; skipping an entry drops both, so the alternation
        // survives the join.
        parts << entry.trimmed() << masks.join(QLatin1Char(';'));
    }
    return parts.join(QLatin1Char('|'));
}

TkvOpenPictureDialog::TkvOpenPictureDialog(TComponent* Owner) : TOpenDialog(Owner)
{
    DibGraphicRegistry();  // the image library registers its formats on first use
    Filter = DialogFilterOf(TPicture::GraphicFilter());
}

}  // namespace brs
