// The collection viewer's drawing (through the thumbnail painter), the hot spots on its tiles, the info tips
// with their two timers, and the large preview window.
#include "ufCollectionViewer.h"

#include "formAlphaImagePreview.h"
#include "uPainter.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWaveFiles.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

QColor ToQColor(TColor Color) { return QtColor(ColorFromSysColor(Color)); }

// The info tip of each hot spot (hPrev's depends on the medium; hSpr has none).
const struct {
    const char* Name;
    const char* Tip;
} HotSpotTips[] = {
    {"hMnu", "click here to open the image's menu..."},
    {"hPen", "click here to describe the images..."},
    {"hVers", "click here to open the registered versions for this image..."},
    {"hRating", "click here to rate the image..."},
    {"hCat", "click here to open the image's catalog label assignments..."},
};

// The commands the hot spots run.
const struct {
    const char* Name;
    const char* Command;
} HotSpotCommands[] = {{"hPen", "actImageProps"}, {"hVers", "actShowVersions"}, {"hCat", "actCatalogSelected"}};

// Tells the painter when a view's paint begins.
class TPaintStarts : public QObject {
public:
    TPaintStarts(TThumbPainter* Painter, QObject* Parent) : QObject(Parent), FPainter(Painter) {}
    // Returning false lets the paint event go on to the viewport; the filter just resets the
    // painter's state beforehand.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) FPainter->NewPaint();
        return false;
    }

private:
    TThumbPainter* FPainter;
};

}  // namespace

// The rectangle comes from the painter's own static function, so the view and the drawing agree on
// where a tile's icon lies.
QRect TViewerListView::IconRect(const QModelIndex& Item) const
{
    return TThumbPainter::IconRectOf(visualRect(Item), ViewStyle(), iconSize());
}

void TfraCollectionViewer::CreateDrawing()
{
    FPainter = new TThumbPainter(FCatalog, Options(), FReaderPool.get(), FScaleFactor, hMnu, hPen, hCat, hSpr, hPrev,
                                 hVers, hRating, this);
    FPainter->ObjectAt = [this](int Row) { return ObjectAtIndex(Row); };
    // An up entry is either the viewer's own FUpEntry, known by its address, or a collection
    // flagged with UpToParentEntry.
    FPainter->IsUpEntry = [this](TImageCollection* Collection) {
        return Collection == FUpEntry.get() || Collection->UpToParentEntry;
    };
    ListView1->setItemDelegate(FPainter);
    // Each paint of a view gets the painter's whole decoding budget.
    auto* paints = new TPaintStarts(FPainter, this);
    // Item views receive their paint events on the viewport, so the filter has to sit there and
    // not on the view itself.
    ListView1->viewport()->installEventFilter(paints);
    ReportView1->viewport()->installEventFilter(paints);
    // In the report view the painter draws the caption column alone; the other columns keep the
    // view's delegate.
    ReportView1->setItemDelegateForColumn(vcCaption, FPainter);
    // A new fill may follow reset ratings: images not found are looked up again.
    connect(ListModel, &QAbstractItemModel::modelReset, FPainter, [this] {
        FPainter->ResetLookups();
        FPainter->ForgetFileFacts();
    });
    FPainter->OnFactsChanged = [this] {
        ListView1->viewport()->update();
        ReportView1->viewport()->update();
    };

    ListView1->OnHotSpotClick = TMyHotSpotEvent(this, &TfraCollectionViewer::ListView1HotSpotClick);
    ListView1->OnHotSpotInfoTip = TMyInfoTipEvent(this, &TfraCollectionViewer::ListView1HotSpotInfoTip);
    ListView1->OnHotSpotLeave = TMyHotSpotEvent(this, &TfraCollectionViewer::ListView1HotSpotLeave);
    ListView1->OnInfoTip = TLVInfoTipEvent(this, &TfraCollectionViewer::ListView1InfoTip);
    ListView1->OnMouseMove = TLVMouseMoveEvent(this, &TfraCollectionViewer::ListView1MouseMove);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TfraCollectionViewer::ListView1DblClick);
    connect(ReportView1, &QAbstractItemView::doubleClicked, this, &TfraCollectionViewer::ListView1DblClick);
    connect(timNewHint, &QTimer::timeout, this, &TfraCollectionViewer::timNewHintTimer);
    connect(timHint, &QTimer::timeout, this, &TfraCollectionViewer::timHintTimer);

    FPreview = new TfrmAlphaImagePreview(this);
    FPreview->MagnifierOn = true;
    FPreview->FrameOn = false;
    FPreview->SetZoomAutoSize(false);
    SyncPainter();
}

// Passes the viewer's current catalogue, options, reader pool and scale to the painter and
// repaints both views. It has to run again after one of these changes, because the painter keeps
// its own copies of the pointers. Before CreateDrawing has made the painter it does nothing.
void TfraCollectionViewer::SyncPainter()
{
    if (!FPainter) return;
    TOptions* options = Options();
    FPainter->Catalog = FCatalog;
    FPainter->Options = options;
    FPainter->ReaderPool = FReaderPool.get();
    // A scale factor of 0 or below is raised to 1.
    FPainter->ScaleFactor = std::max(FScaleFactor, 1);
    PainterColors() = {ToQColor(options->ThumbHighlightColor), ToQColor(options->ThumbHighlightTextColor),
                       ToQColor(options->ThumbBorderColor)};
    ListView1->viewport()->update();
    ReportView1->viewport()->update();
}

// Runs the handler registered under the name; an unknown name or an empty handler is silently
// ignored.
void TfraCollectionViewer::RunCommand(const QString& Name)
{
    const auto handler = FHandlers.constFind(Name);
    if (handler != FHandlers.cend() && *handler) (*handler)();
}

// ---- Hot spots ------------------------------------------------------------------------------------------------

void TfraCollectionViewer::ListView1HotSpotClick(QObject*, TLVHotSpot* AHotSpot, const QModelIndex& AItem, int X,
                                                 int Y)
{
    if (!AHotSpot || !AItem.isValid()) return;
    // Sub-collections and the up entry fail this cast, so clicks on their tiles end here.
    auto* image = dynamic_cast<TImageItem*>(ObjectAtIndex(AItem.row()));
    if (!image) return;
    // Clicking an unmarked image makes it the sole marked one. Clicking an image that is already
    // marked keeps the whole marked set, so with three marked images the command that follows
    // still finds all three.
    if (!image->Marked()) {
        actDeSelectAllExecute();
        image->SetMarked(true);
        SyncSelection();
        ListView1->viewport()->update();
    }
    // NoUpdate moves the current item without touching the selection that was just synchronised.
    ListView1->selectionModel()->setCurrentIndex(ListModel->index(AItem.row(), 0), QItemSelectionModel::NoUpdate);
    UpdateActions();
    const QString& name = AHotSpot->Name;
    const QPoint global = ListView1->viewport()->mapToGlobal(QPoint(X, Y));
    if (name == QLatin1String("hMnu")) {
        if (OnNewImageSelected) OnNewImageSelected(image);
        UpdateStatus();
        pmThumbImage->popup(global);
    } else if (name == QLatin1String("hRating")) {
        pmRating->popup(global);
    } else if (name == QLatin1String("hSpr")) {
        PlaySoundComment(*image);
    } else if (name == QLatin1String("hPrev")) {
        // ShowPreviewAtCursor skips a file that is already current, so the name is cleared first
        // to make a click show the same image again.
        FPreview->ClearCurrentFile();
        PreviewFileName = image->FileName;
        PostShowPreview();
    } else {
        for (const auto& command : HotSpotCommands)
            if (name == QLatin1String(command.Name)) RunCommand(QLatin1String(command.Command));
    }
}

void TfraCollectionViewer::ListView1HotSpotInfoTip(QObject*, TLVHotSpot* AHotSpot, const QModelIndex& Item,
                                                   QString& InfoTip)
{
    // An empty text means no tip; it stays empty for tiles that are not images and for hot spots
    // missing from the table.
    InfoTip.clear();
    auto* image = Item.isValid() ? dynamic_cast<TImageItem*>(ObjectAtIndex(Item.row())) : nullptr;
    if (!image || !AHotSpot) return;
    const QString& name = AHotSpot->Name;
    for (const auto& tip : HotSpotTips)
        if (name == QLatin1String(tip.Name)) InfoTip = Tr(tip.Tip);
    if (name != QLatin1String("hPrev")) return;
    if (image->MediumLoaded()) {
        InfoTip = Tr("see a preview of this image... (F3)");
        PreviewFileName = image->FileName;
        // With this option set, hovering is enough to open the preview; otherwise it takes a click
        // on the hot spot.
        if (Options()->ThumbShowPreviewPaused) PostShowPreview();
    } else {
        // The medium's name is escaped because tips may be rendered as rich text, where a "<" in
        // it would start a tag.
        InfoTip = Format(Tr("this image is currently offline. Load medium %s to see the preview..."),
                         {image->MediumName().toHtmlEscaped()});
    }
}

void TfraCollectionViewer::ListView1HotSpotLeave(QObject*, TLVHotSpot*, const QModelIndex&, int, int)
{
    if (Options()->ThumbShowPreviewPaused) ResetPreview();
}

// ---- Info tips ------------------------------------------------------------------------------------------------

void TfraCollectionViewer::ListView1InfoTip(QObject*, const QModelIndex& Item, QString& InfoTip)
{
    InfoTip.clear();
    auto* image = Item.isValid() ? dynamic_cast<TImageItem*>(ObjectAtIndex(Item.row())) : nullptr;
    if (!image || !ShowInfoTips()) return;
    QString tip = image->GetHintText();
    if (FModel && EnumCollectionsForImage) {
        const QList<TImageCollection*> collections = EnumCollectionsForImage(FModel, image);
        // This break and the one that starts each entry leave a blank line between the image's
        // hint and the first collection.
        if (!collections.isEmpty()) tip += QLatin1String("<br>");
        for (TImageCollection* collection : collections)
            tip += QLatin1String("<br><b>") + Tr("Collection").toHtmlEscaped() + QLatin1String(":</b> ") +
                   QLatin1String("<a href=\"toCol\">") + collection->CollectionName.toHtmlEscaped() +
                   QLatin1String("</a>");
    }
    // For an image whose medium is absent, the catalogue's record is tried. The scratch item takes
    // the thumbnail's file name with the recorded size and stamp, and its hint goes in front of
    // the text built so far. An exception is logged and leaves that text as it was.
    if (FCatalog && !image->MediumLoaded()) {
        try {
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
            if (FCatalog->FindItemCombined(TMediumKey::Of(image), item.get(), false, phtNone) && item->HasThumb()) {
                TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
                scratch->FileName = item->ThumbFileName();
                scratch->FileSize = item->FileSize;
                scratch->FileStamp = item->FileStamp;
                tip = scratch->GetHintText() + QLatin1String("<br><br>") + tip;
            }
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the catalogue's tip for" << image->FileName << ":" << e.Message();
        }
    }
    // Until timNewHint has fired the request yields no tip; timNewHintTimer then sets the flag and
    // asks again.
    if (!HintsAllowed) return;
    // The timer is not restarted while it runs, so repeated requests for the same item don't
    // prolong the tip's time.
    if (!timHint->isActive()) timHint->start();
    // Rich text, whatever the first characters are.
    InfoTip = QLatin1String("<qt>") + tip + QLatin1String("</qt>");
}

void TfraCollectionViewer::ListView1MouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y)
{
    if (ListView1->Dragging()) return;
    const QPoint point(X, Y);
    const QModelIndex item = ListView1->GetItemAtPoint(point);
    if (item.isValid()) {
        const QString index = QString::number(item.row());
        // Moving within one row, say from one pixel of row 3 to the next, compares "3" with "3"
        // and leaves both timers alone. Going on to row 4 stops the hide timer and starts the
        // delay afresh.
        if (index != HoverIndex) {
            // A new item: its tip waits for the full delay again.
            timHint->stop();
            HintsAllowed = false;
            timNewHint->start();
            HoverIndex = index;
        }
        return;
    }
    // Over empty space all hover state is dropped, so coming back to the same item counts as a new
    // hover. Clearing PreviewFileName also turns a preview call that is still queued into a no-op.
    HoverIndex.clear();
    PreviewFileName.clear();
    HintsAllowed = false;
    timHint->stop();
    timNewHint->stop();
    // A hot spot can lie where no item is hit; its tip is left showing.
    if (!ListView1->IsInHotSpot(point)) QToolTip::hideText();
    if (Options()->ThumbShowPreviewPaused) ResetPreview();
}

void TfraCollectionViewer::timNewHintTimer()
{
    // The flag has to be set before the event below is sent, because ListView1InfoTip tests it
    // while that event is handled.
    HintsAllowed = true;
    timNewHint->stop();
    // The list asks for the tip again at the cursor, one pixel lower.
    QWidget* viewport = ListView1->viewport();
    const QPoint local = viewport->mapFromGlobal(QCursor::pos()) + QPoint(0, 1);
    // The cursor may have left the list during the delay; then no tip is requested.
    if (!viewport->rect().contains(local)) return;
    QHelpEvent help(QEvent::ToolTip, local, viewport->mapToGlobal(local));
    // sendEvent delivers synchronously, so the event can live on the stack.
    QCoreApplication::sendEvent(viewport, &help);
}

// Ends the tip once its time is up. HoverIndex is kept, so the tip does not return while the
// cursor stays on the same item; moving to another item or over empty space arms the delay again.
void TfraCollectionViewer::timHintTimer()
{
    HintsAllowed = false;
    timHint->stop();
    QToolTip::hideText();
}

// ---- The large preview ----------------------------------------------------------------------------------------

void TfraCollectionViewer::ShowPreviewAtCursor()
{
    // Runs from the event queue, so the name may have been cleared since the call was posted. The
    // comparison ignores case and keeps a file that is already shown from being loaded again.
    if (PreviewFileName.isEmpty() || PreviewFileName.compare(FPreview->CurrentFile(), Qt::CaseInsensitive) == 0)
        return;
    FPreview->AutoHide = Options()->ThumbShowPreviewPaused;
    FPreview->ShowPosition = QCursor::pos();
    // Placement, zoom and auto-hide are set before PreviewFile, which is the call that brings up
    // the image.
    FPreview->SetZoomRatio(PreviewZoomRatio);
    FPreview->PreviewFile(PreviewFileName);
}

void TfraCollectionViewer::ResetPreview()
{
    // Forgetting the file lets the next hover or click on the same image open the preview again.
    FPreview->ClearCurrentFile();
    FPreview->HidePreview();
}

void TfraCollectionViewer::ListView1DblClick()
{
    ResetPreview();
    // A sub-collection opens through Open; an image through Open when a window takes it, else Open With.
    const bool open = OnOpenImageRequest || FocusedCollection();
    RunCommand(open ? QStringLiteral("actOpenImage") : QStringLiteral("actOpenWith"));
    PostEndDrag();
}

void TfraCollectionViewer::PostShowPreview()
{
    // Queued, so the preview opens after the mouse or tip handler that asked for it has returned.
    QMetaObject::invokeMethod(this, &TfraCollectionViewer::ShowPreviewAtCursor, Qt::QueuedConnection);
}

void TfraCollectionViewer::PostEndDrag()
{
    // The drag is cancelled once the double-click has been fully handled; cancelling it at once
    // would still be inside the list's own mouse handling.
    QMetaObject::invokeMethod(ListView1, [this] { ListView1->CancelDrag(); }, Qt::QueuedConnection);
}

}  // namespace brs
