/*
 * Paints the version that fills one purpose as a thumbnail and lets the user open it, drag it out
 * as a file or take the purpose off it. SetVersion just records the item and adjusts the button
 * and tool tip, while RefreshDisplay draws, so a change of version needs both calls, in that
 * order. Mouse input on the picture comes in through an event filter on the label. A removal is
 * stored in the catalogue first; then Removed empties the holder and tells the listener.
 */
#include "ufVersionPlaceHolder.h"

#include "shell/OpenWith.h"
#include "shell/uShellLog.h"
#include "shell/ufBatchProcessor.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Templates.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

}  // namespace

void OpenVersionImage(QWidget* Owner, TImageItem* Image, TCatalog* Catalog, TImageModel* Model)
{
    if (!Image || Image->FileName.isEmpty()) return;
    // An installed hook takes precedence and gets the catalogue and the model as well; the desktop
    // fallback is given just the path.
    if (const TOpenImageWindow& window = InstalledOpenImageWindow()) {
        window(Owner, Image, Catalog, Model);
        return;
    }
    if (!OpenWithDefaultApplication(Image->FileName))
        qCWarning(lcShell) << "no application opened" << Image->FileName;
}

TfraVersionPlaceHolder::TfraVersionPlaceHolder(QWidget* Owner) : QFrame(Owner)
{
    setObjectName(QStringLiteral("fraVersionPlaceHolder"));
    setFixedWidth(120);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::RichText);
    lblCaption->setStyleSheet(QStringLiteral("color: white"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(110, 90);
    // The picture is a plain QLabel, so its presses, moves and double clicks are caught in
    // eventFilter.
    Image1->installEventFilter(this);
    actRemove = new QAction(Tr("remove"), this);
    actRemove->setObjectName(QStringLiteral("actRemove"));
    actRemove->setToolTip(Tr("remove this item..."));
    connect(actRemove, &QAction::triggered, this, &TfraVersionPlaceHolder::actRemoveExecute);
    pbRemove = new QToolButton(this);
    pbRemove->setObjectName(QStringLiteral("pbRemove"));
    pbRemove->setAutoRaise(true);
    pbRemove->setDefaultAction(actRemove);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(lblCaption);
    layout->addWidget(Image1, 1);
    layout->addWidget(pbRemove, 0, Qt::AlignRight);
    SetVersion(nullptr);
}

// The pointer is borrowed: whoever frees the item must first pass null or another item here,
// because later clicks, drags and repaints read through it.
void TfraVersionPlaceHolder::SetVersion(TCatalogItem* Value)
{
    FVersion = Value;
    pbRemove->setVisible(FVersion != nullptr);
    actRemove->setEnabled(FVersion != nullptr);
    setToolTip(FVersion ? FVersion->FileName : QString());
}

void TfraVersionPlaceHolder::SetPlaceHolderType(TCatalogVersionPlaceHolderType Value)
{
    FType = Value;
    const QString caption = PlaceHolderTypeCaptions.value(int(Value));
    // The label is in rich text mode, so a character such as & or < in the caption has to be
    // escaped or it would be read as markup.
    lblCaption->setText(QStringLiteral("<p align=\"center\">%1</p>").arg(caption.toHtmlEscaped()));
}

void TfraVersionPlaceHolder::RefreshDisplay()
{
    // A width of 10 or less counts as not laid out yet and gives 110 by 90, the label's minimum
    // size. The size matters just for the drawn text picture; a loaded thumbnail keeps its own.
    const QSize size = Image1->size().isValid() && Image1->width() > 10 ? Image1->size() : QSize(110, 90);
    QImage picture;
    QString text = Tr("drop image here");
    if (FVersion) {
        text = QFileInfo(FVersion->FileName).fileName();
        try {
            FVersion->LoadThumb();
            // Still empty after loading means there is no thumbnail yet: one is made with 100 by
            // 100 settings and loaded by a second LoadThumb.
            if (FVersion->ThumbStream.isEmpty()) {
                TResizeSettings* settings = ResizeSettings()->Reset();
                settings->Proportional = true;
                settings->Width = 100;
                settings->Height = 100;
                FVersion->CreateThumb(settings);
                FVersion->LoadThumb();
            }
        } catch (const Exception& e) {
            // A failure is logged and not passed on; with an empty stream the file name is drawn
            // instead.
            qCWarning(lcShell) << "the thumbnail of" << FVersion->FileName << ":" << e.Message();
        }
        if (!FVersion->ThumbStream.isEmpty()) picture.loadFromData(FVersion->ThumbStream, "JPEG");
    }
    QPixmap bitmap = picture.isNull() ? QPixmap(size) : QPixmap::fromImage(picture);
    // Also reached when the stream holds data that does not decode as JPEG.
    if (picture.isNull()) {
        bitmap.fill(Qt::black);
        QPainter painter(&bitmap);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(7);
        painter.setFont(font);
        painter.setPen(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        // The outline covers one pixel more than the rectangle's width and height, so a 110 by 90
        // bitmap needs 109 by 89 to keep its right and bottom edges.
        painter.drawRect(bitmap.rect().adjusted(0, 0, -1, -1));
        painter.drawText(bitmap.rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
    }
    Image1->setPixmap(bitmap);
}

void TfraVersionPlaceHolder::actRemoveExecute()
{
    if (!FVersion || !Catalog) return;
    // The purpose leaves the item in memory before storing and is not put back on failure, so the
    // retry has only to store again.
    FVersion->PlaceHolders.Exclude(FType);
    try {
        Catalog->UpdateVersionFromItem(FVersion);
        Removed();
    } catch (const Exception& e) {
        // One more try a little later (the catalogue may be busy with another connection's write); a
        // second failure reaches the program's error handler.
        qCWarning(lcShell) << "storing the version's purposes:" << e.Message() << "- trying again";
        // With this as context the retry is dropped if the holder is destroyed within the 100 ms.
        // The pointers are tested again because the holder may have been emptied meanwhile.
        QTimer::singleShot(100, this, [this] {
            if (!FVersion || !Catalog) return;
            Catalog->UpdateVersionFromItem(FVersion);
            Removed();
        });
    }
}

void TfraVersionPlaceHolder::Removed()
{
    // Kept aside because SetVersion clears the field; the listener is called last and finds the
    // holder already empty.
    TCatalogItem* version = FVersion;
    SetVersion(nullptr);
    RefreshDisplay();
    if (OnRemoved) OnRemoved(version);
}

void TfraVersionPlaceHolder::Image1DblClick()
{
    if (!FVersion) return;
    // The viewer takes a TImageItem, so a temporary one is filled from the version. It is freed on
    // return, so the hook must not keep the pointer.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    FVersion->PushToImage(image.get(), false);
    OpenVersionImage(this, image.get(), Catalog, nullptr);
    RefreshDisplay();
}

bool TfraVersionPlaceHolder::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != Image1) return QFrame::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonDblClick:
        // Qt sends a double click in place of the second press, so disarming here keeps it from
        // turning into a drag.
        FPressed = false;
        Image1DblClick();
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        FPressed = mouse->button() == Qt::LeftButton && FVersion;
        FPressAt = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // The distance is the sum of both axes: with a start distance of 10, a press at (20, 20)
        // and a move to (26, 25) give 6 + 5 = 11 and start the drag.
        if (FPressed && FVersion &&
            (mouse->position().toPoint() - FPressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Disarmed before exec, which blocks until the drop ends and may swallow the button
            // release.
            FPressed = false;
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(FVersion->FileName)});
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            // Move is not offered, so a drop target cannot ask to take the file away from its
            // folder.
            drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        FPressed = false;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(Watched, Event);
}

}  // namespace brs
