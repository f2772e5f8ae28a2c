/*
 * Shows a quick picture of one file in a frameless window that stays on top and does not take the
 * focus. PreviewFile replaces the waiting requests of the reader pool with the new file;
 * ReaderItemRead takes the delivery, checks that it is still wanted, decodes it and queues
 * LayOutAndShow, which sizes, places and shows the window. FPreviewItem's file name ties these
 * steps together: a delivery for another name, or one arriving while it is empty, is dropped. The
 * timer, a click on the picture and the close button all end in FadeOutOrHide.
 */
#include "formAlphaImagePreview.h"

#include "uReader.h"
#include "uShellLog.h"

#include "catalog/kvDataModule.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_Exif.h"
#include "model/uWallSched_Thumbs.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace brs {

namespace {

constexpr int DefaultShowTimerInterval = 5000;
constexpr int MinShowTimerInterval = 100;
constexpr int MinPreviewSize = 16;
constexpr int MinClientSide = 100;
constexpr int CloseButtonSize = 13;
// The picture's place in its panel, and what the panel adds around it.
constexpr int ImageInset = 4;
// With the picture at 4,4 this leaves 4 pixels on its right and 6 below: a 300 x 200 picture gets
// a 308 x 210 panel.
const QSize PanelExtra(8, 10);

// Empty until PreviewSize first works the value out, and again after ResetPreviewSize.
std::optional<int>& PreviewSizeValue()
{
    static std::optional<int> value;
    return value;
}

}  // namespace

TPreviewMagnifierFactory& PreviewMagnifierFactory()
{
    static TPreviewMagnifierFactory factory;
    return factory;
}

// Without a usable stored number the size is half the smaller screen side less 5 percent of it:
// 1920 x 1080 gives 540 - 54 = 486. A stored number counts from 16 up to the larger side, here
// 1920. The result is cached, so a changed setting or screen has no effect before
// ResetPreviewSize.
int PreviewSize()
{
    std::optional<int>& value = PreviewSizeValue();
    if (value) return *value;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const int smaller = std::min(size.width(), size.height());
    const int larger = std::max(size.width(), size.height());
    const int fallback = smaller / 2 - Round(smaller * 5 / 100.0);
    const int stored = ReadStoredNumber(QString(), QStringLiteral("PreviewSize")).value_or(fallback);
    value = stored < MinPreviewSize || stored > larger ? fallback : stored;
    return *value;
}

void ResetPreviewSize() { PreviewSizeValue().reset(); }

TfrmAlphaImagePreview::TfrmAlphaImagePreview(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FPreviewItem(NewObject<TImageItem>(nullptr))
{
    setObjectName(QStringLiteral("frmAlphaImagePreview"));
    setWindowTitle(QStringLiteral("Preview..."));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(807, 376);
    ShowPosition = pos();

    pnlImage = new QFrame(this);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlImage->setLineWidth(2);
    Image1 = new QLabel(pnlImage);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(ImageInset, ImageInset);
    // Without tracking, Qt sends moves only while a button is held, and hovering would neither
    // restart the timer nor move the magnifier.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    pbClose = new QToolButton(pnlImage);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setAutoRaise(true);
    pbClose->setText(QStringLiteral("x"));
    pbClose->setFixedSize(CloseButtonSize, CloseButtonSize);
    connect(pbClose, &QToolButton::clicked, this, &TfrmAlphaImagePreview::HidePreview);
    pnlZoom = new QWidget(this);
    pnlZoom->setObjectName(QStringLiteral("pnlZoom"));
    pnlZoom->hide();

    FAlphaShow = std::make_unique<TAlphaShow>(this);
    AlphaShow1 = FAlphaShow.get();
    AlphaShow1->SetSpeedSetting(asNormal);
    AlphaShow1->Loaded();
    // Runs when a fade ends. FFadingOut tells a fade-out from other fades, so the window hides
    // only if the flag is still set and alpha has really reached 0.
    AlphaShow1->OnAfterAlpha = TNotifyEvent::FromFunction(
        [this](TPersistent*) {
            if (FFadingOut && AlphaShow1->Alpha() == 0) hide();
            FFadingOut = false;
        },
        this);

    ShowTimer = new QTimer(this);
    ShowTimer->setObjectName(QStringLiteral("ShowTimer"));
    ShowTimer->setSingleShot(false);
    const int interval = ReadStoredNumber(QStringLiteral("lvColViewer"), QStringLiteral("ShowTimerInterval"))
                             .value_or(DefaultShowTimerInterval);
    // A value that is too small falls back to the default instead of being raised to the minimum:
    // 50 gives 5000, not 100.
    ShowTimer->setInterval(interval < MinShowTimerInterval ? DefaultShowTimerInterval : interval);
    connect(ShowTimer, &QTimer::timeout, this, &TfrmAlphaImagePreview::ShowTimerTimer);

    FReaderPool = std::make_unique<TReaderList>(
        tpIdle, 1, false,
        [this](TImageItem* Image, TCatalogItem* Item, uint8_t Pass) { ReaderItemRead(Image, Item, Pass); },
        PreviewSize(), false, false, nullptr);
    FReaderPool->StopAll();

    // Both the factory and its result may be empty, which is why FMagnifier is tested before each
    // use elsewhere.
    if (const TPreviewMagnifierFactory& factory = PreviewMagnifierFactory()) {
        FMagnifier = factory(pnlZoom);
        if (FMagnifier) FMagnifier->Widget()->setParent(pnlZoom);
    }
}

TfrmAlphaImagePreview::~TfrmAlphaImagePreview()
{
    // The reader goes first: no delivery reaches a window being taken apart.
    FReaderPool.reset();
    FAlphaShow.reset();
    Image1->removeEventFilter(this);
}

QString TfrmAlphaImagePreview::CurrentFile() const { return FPreviewItem->FileName; }

// With the name empty, ReaderItemRead ignores a delivery that is still on its way.
void TfrmAlphaImagePreview::ClearCurrentFile() { FPreviewItem->FileName = QString(); }

void TfrmAlphaImagePreview::PreviewFile(const QString& FileName)
{
    ShowTimer->stop();
    FormHide();
    FPreviewItem->FileName = FileName;
    // A failure here is only logged; the file is queued all the same.
    try {
        FPreviewItem->UpdateFileInfo(false);
    } catch (const Exception& e) {
        qCDebug(lcShell) << "preview file information:" << e.Message();
    }
    // Every request still waiting is dropped and the one in work is not delivered: only this file shows.
    std::vector<TReaderThread*> paused;
    // The readers stay suspended while the queue is emptied and refilled, and must be resumed
    // afterwards or the new request would wait.
    FReaderPool->SuspendReaders(&paused);
    FReaderPool->CancelQueues(false);
    if (FReaderPool->QueuedCount() < 3) FReaderPool->QueueItem(FPreviewItem.get(), 0, true);
    FReaderPool->ResumeReaders();
}

void TfrmAlphaImagePreview::HidePreview()
{
    // Stopped first so that a timeout cannot start a second fade during this one.
    if (ShowTimer->isActive()) ShowTimer->stop();
    if (isVisible()) FadeOutOrHide();
}

void TfrmAlphaImagePreview::FadeOutOrHide()
{
    if (UseAlpha() && AlphaShow1->Form()) {
        // Set before the fade starts because the OnAfterAlpha handler reads it; that handler does
        // the actual hiding.
        FFadingOut = true;
        AlphaShow1->StartFade(true);
    } else {
        hide();
    }
}

void TfrmAlphaImagePreview::SetZoomRatio(double Value)
{
    if (FMagnifier) FMagnifier->SetZoomFactor(Value);
}

void TfrmAlphaImagePreview::SetZoomAutoSize(bool Value)
{
    if (FMagnifier) FMagnifier->SetZoomAutoSize(Value);
}

// Does not hide the window itself: it drops the item's pictures and empties the magnifier. Hiding
// the magnifier is queued, so when ReaderItemRead calls this, it happens before the LayOutAndShow
// queued later, and the magnifier is not hidden again after being shown.
void TfrmAlphaImagePreview::FormHide()
{
    FPreviewItem->ReplaceGraphic(nullptr);
    FPreviewItem->ClearThumb();
    if (FMagnifier) {
        FMagnifier->SetGraphic(QImage());
        QMetaObject::invokeMethod(
            this, [this] { if (FMagnifier) FMagnifier->HideMagnifier(); }, Qt::QueuedConnection);
    }
}

void TfrmAlphaImagePreview::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    FormHide();
}

void TfrmAlphaImagePreview::ReaderItemRead(TImageItem* Image, TCatalogItem*, uint8_t)
{
    if (ApplicationTerminating() || !Image || FPreviewItem->FileName.isEmpty()) return;
    FormHide();
    // Only the file asked for last is shown; a newer request still waiting wins. The count includes the
    // request in work, and the delivery can arrive before its reader has let go of it.
    if (FReaderPool->QueuedCount() > 1) return;
    // Paths that differ only in case count as the same file.
    if (Image->FileName.compare(FPreviewItem->FileName, Qt::CaseInsensitive) != 0) return;
    // A file that could not be read comes with the reader's stand-in picture: nothing is shown for it.
    if (Image->IsLoadPlaceholder() || !QFileInfo::exists(Image->FileName)) return;
    TJpegGraphic picture;
    try {
        DecodeJpegInto(Image->ThumbStream, &picture);
    } catch (const Exception& e) {
        qCDebug(lcShell) << "preview picture does not decode:" << e.Message();
        return;
    }
    Image->ClearThumb();
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    if (FMagnifier && MagnifierOn) {
        const TDibGraphic* full = Image->Graphic();
        const QImage fullPicture = full ? full->ToQImage() : QImage();
        FMagnifier->SetGraphic(fullPicture);
        // Preview width over full width: 400 shown from 4000 gives 0.1. Without a full picture the
        // scale is 1.0, which also avoids dividing by zero.
        FMagnifier->SetPreviewScale(fullPicture.isNull() || fullPicture.width() == 0
                                        ? 1.0
                                        : double(picture.Width()) / fullPicture.width());
    }
    if (FrameOn && FrameDesign)
        if (const auto& frame = ThumbHooks().Frame) {
            // A frame that fails is logged and the preview is still shown.
            try {
                frame(FrameDesign, *Image, picture);
            } catch (const Exception& e) {
                qCWarning(lcShell) << "framing the preview:" << e.Message();
            }
        }
    // Taken after framing, so the label and the later layout use the final size. LayOutAndShow
    // reads FPicture and must be queued after this.
    FPicture = picture.ToQImage();
    Image1->setPixmap(QPixmap::fromImage(FPicture));
    Image1->resize(FPicture.size());
    QMetaObject::invokeMethod(this, &TfrmAlphaImagePreview::LayOutAndShow, Qt::QueuedConnection);
}

void TfrmAlphaImagePreview::LayOutAndShow()
{
    if (FPicture.isNull()) return;
    const QSize picture = FPicture.size();
    pnlImage->setGeometry(0, 0, picture.width() + PanelExtra.width(), picture.height() + PanelExtra.height());
    const bool magnifier = MagnifierOn && FMagnifier;
    if (magnifier) {
        pnlZoom->show();
        FMagnifier->Widget()->setGeometry(0, 0, picture.width(), picture.height());
        pnlZoom->resize(picture);
    } else {
        pnlZoom->hide();
        // At zero size the hidden panel adds nothing to the client size computed below.
        pnlZoom->resize(0, 0);
    }
    QSize client;
    // The magnifier goes beside a tall picture and below a wide or square one. A 300 x 400 picture
    // has a 308 x 410 panel and gives a 608 x 410 client; 400 x 300 has 408 x 310 and gives 408 x
    // 610.
    if (picture.width() < picture.height()) {
        pnlZoom->move(pnlImage->width(), 0);
        // The taller of the two panels (the magnifier's bottom alone would cut the picture without one).
        client = QSize(pnlImage->width() + pnlZoom->width(), std::max(pnlZoom->geometry().bottom() + 1, pnlImage->height()));
    } else {
        pnlZoom->move(0, pnlImage->height());
        client = QSize(pnlImage->width(), pnlImage->height() + pnlZoom->height());
    }
    pbClose->move(pnlImage->width() - CloseButtonSize - 10, ImageInset);
    client = client.expandedTo(QSize(MinClientSide, MinClientSide));
    resize(client);
    if (magnifier) {
        FMagnifier->SetSourcePoint(QPoint(0, 0));
        FMagnifier->UpdateZoom();
        // Queued so that it runs after the show() below.
        QMetaObject::invokeMethod(
            this, [this] { if (FMagnifier) FMagnifier->ShowMagnifier(); }, Qt::QueuedConnection);
        FMagnifier->Widget()->setGeometry(pnlZoom->rect());
    }
    // Inside the available area of the screen under the show position.
    QScreen* screen = QGuiApplication::screenAt(ShowPosition);
    // A show position outside every screen falls back to the primary one; with no screen at all
    // the position is used as it is.
    if (!screen) screen = QGuiApplication::primaryScreen();
    QPoint at = ShowPosition;
    if (screen) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1920 and a client 608 wide, x = 1500 becomes 1312. The left edge
        // is applied last, so it wins when the window is wider than the area; the top edge does
        // the same for height.
        at.setX(std::max(std::min(at.x(), area.left() + area.width() - client.width()), area.left()));
        at.setY(std::max(std::min(at.y(), area.top() + area.height() - client.height()), area.top()));
    }
    move(at);
    // A fade-out still running for the previous picture would otherwise hide the new one when it
    // ends.
    FFadingOut = false;
    show();
    if (AutoHide) ShowTimer->start();
}

bool TfrmAlphaImagePreview::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Image1) {
        if (Event->type() == QEvent::MouseMove) {
            Image1MouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
        } else if (Event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            HidePreview();
            // The release is consumed here, while moves go on to the label.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmAlphaImagePreview::Image1MouseMove(const QPoint& Point)
{
    // Starting a running timer restarts its countdown, so the window stays while the mouse keeps
    // moving over the picture.
    if (AutoHide)
        ShowTimer->start();
    else
        ShowTimer->stop();
    if (!MagnifierOn || !FMagnifier) return;
    // The same point needs no new zoom unless the magnifier has been hidden meanwhile.
    if (Point == FMagnifier->SourcePoint() && FMagnifier->Widget()->isVisible()) return;
    FMagnifier->SetSourcePoint(Point);
    Image1->setCursor(Qt::CrossCursor);
    if (!FMagnifier->Widget()->isVisible())
        QMetaObject::invokeMethod(
            this, [this] { if (FMagnifier) FMagnifier->ShowMagnifier(); }, Qt::QueuedConnection);
    FMagnifier->UpdateZoom();
}

void TfrmAlphaImagePreview::ShowTimerTimer()
{
    // The timer repeats, so it is stopped here to keep later timeouts from restarting the fade.
    ShowTimer->stop();
    FadeOutOrHide();
}

}  // namespace brs
