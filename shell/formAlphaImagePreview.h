// TfrmAlphaImagePreview: a frameless, stay-on-top tool window that shows a large preview of one image file
// near the mouse, with an optional magnifier beside it, and fades out again. It reads the picture through a
// reader pool of its own (one reader at idle priority), so the GUI never waits for a large picture; a new
// request cancels the one before it, so only the newest file is ever shown. The window stays inside the
// available area of the screen under its show position.
//
// The magnifier is reached through TPreviewMagnifier; until a factory is installed (the magnifier window's
// unit does that) "magnifier on" shows no magnifier panel.
//
// TfrmAlphaImagePreview, the large preview: a frameless stay-on-top tool window with its own one-reader pool (a
// new request cancels the older ones), layout beside the magnifier (TPreviewMagnifier, made by
// PreviewMagnifierFactory; none until the magnifier's unit installs one), placement on the screen under the show
// position, auto-hide timer and fading; "PreviewSize" and "ShowTimerInterval".
#pragma once

#include "foundation/gui/uAlphaShow.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace brs {

class TCatalogItem;
class TFrameDesign;
class TImageItem;
class TReaderList;

// What the preview needs of its magnifier.
class TPreviewMagnifier {
public:
    virtual ~TPreviewMagnifier() = default;
    virtual QWidget* Widget() = 0;
    // The picture to magnify (a null image: none).
    virtual void SetGraphic(const QImage& Picture) = 0;
    // Clamped to 0.2 .. 50 by the magnifier.
    virtual void SetZoomFactor(double Value) = 0;
    virtual void SetZoomAutoSize(bool Value) = 0;
    // The point of the preview picture the magnifier shows, and the preview's scale to the full picture.
    virtual void SetSourcePoint(const QPoint& Point) = 0;
    virtual QPoint SourcePoint() const = 0;
    virtual void SetPreviewScale(double Value) = 0;
    virtual void UpdateZoom() = 0;
    // Shows it when hidden; hides it with the zoom factor back to 1.
    virtual void ShowMagnifier() = 0;
    virtual void HideMagnifier() = 0;
};
using TPreviewMagnifierFactory = std::function<std::unique_ptr<TPreviewMagnifier>(QWidget* Parent)>;
// The factory the preview windows made from now on use; unset, they have no magnifier.
TPreviewMagnifierFactory& PreviewMagnifierFactory();

// The root setting "PreviewSize" (read once): the longer side of the preview picture. Below 16 or above the
// larger side of the primary screen, and by default: half the smaller screen side less 5 % of that side.
int PreviewSize();
void ResetPreviewSize();  // tests: read again on next use

class TfrmAlphaImagePreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAlphaImagePreview(QWidget* Owner = nullptr);
    ~TfrmAlphaImagePreview() override;

    QFrame* pnlImage;
    QLabel* Image1;
    QToolButton* pbClose;
    QWidget* pnlZoom;
    TAlphaShow* AlphaShow1;
    QTimer* ShowTimer;

    // Written by the owner before a preview.
    QPoint ShowPosition;
    bool AutoHide = true;
    bool MagnifierOn = false;
    bool FrameOn = true;
    // The two-layer frame design of the picture (not owned; none: no frame).
    TFrameDesign* FrameDesign = nullptr;

    // Reads the file on the preview's reader and shows it when read; the request before it is cancelled.
    void PreviewFile(const QString& FileName);
    // Stops the auto-hide timer and fades the window out (or hides it).
    void HidePreview();
    void SetZoomRatio(double Value);
    void SetZoomAutoSize(bool Value);

    // The file of the preview's current image; emptied, the next request for the same file shows it again.
    QString CurrentFile() const;
    void ClearCurrentFile();
    TReaderList* ReaderPool() const { return FReaderPool.get(); }
    TPreviewMagnifier* Magnifier() const { return FMagnifier.get(); }
    // The picture on show (tests).
    QImage Picture() const { return FPicture; }

    // The reader's delivery (GUI thread).
    void ReaderItemRead(TImageItem* Image, TCatalogItem* Item, uint8_t Pass);
    // Lays the window out for the picture and shows it at the show position (posted after a delivery).
    void LayOutAndShow();
    // Empties the preview item's picture and thumbnail and the magnifier's picture, and hides the magnifier.
    void FormHide();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void Image1MouseMove(const QPoint& Point);
    void ShowTimerTimer();
    void FadeOutOrHide();

    std::unique_ptr<TAlphaShow> FAlphaShow;
    std::unique_ptr<TReaderList> FReaderPool;
    TOwnedPtr<TImageItem> FPreviewItem;
    std::unique_ptr<TPreviewMagnifier> FMagnifier;
    QImage FPicture;
    bool FFadingOut = false;
};

}  // namespace brs
