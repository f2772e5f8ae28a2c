// The scrolling, zooming image view every viewer is built on (TImageScrollBox), the base of its pluggable
// mouse tools (TMouseHandler) with the drag-to-scroll and quick-select tools, the mouse types taken from
// Qt's events, the hand cursors and the background read-ahead of the next picture.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnMisc.h"
#include "imaging/transforms/EnTransf.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>

class QIODevice;
class QPainter;

namespace brs {

BRS_ENUM(TZoomMode, zmOriginalSize, zmFullPage, zmFitWidth, zmFitHeight, zmPercent, zmFitToPage)
BRS_ENUM(TMouseHandlerMode, mhDrag, mhQuickSelect, mhRubberband, mhAnnotation, mhNone)

// ---- Mouse buttons, shift states and cursors --------------------------------------------------------
BRS_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
BRS_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
using TShiftState = TSet<TShiftStateItem>;

// The button of a press or release (anything but right and middle counts as left).
TMouseButton MouseButtonOf(Qt::MouseButton Button);
// The keys and buttons held during an event (ssDouble for a double click).
TShiftState ShiftStateOf(const QMouseEvent& Event);

// The cursor table: the standard cursors and the two hand cursors drawn for the drag and pan tools.
constexpr TCursor crHandOpened = TCursor(100);
constexpr TCursor crHandClosed = TCursor(101);
// The cursors of the selection tools (EnQelPaintHandler): select an area, straighten the horizon.
constexpr TCursor crSelectArea = TCursor(50);
constexpr TCursor crStraightenArea = TCursor(51);
// The cursor of the table (the arrow for a number it does not hold).
QCursor CursorOf(TCursor Cursor);
// The screen cursor, over every window of the program (crDefault: each window shows its own).
TCursor ScreenCursor();
void SetScreenCursor(TCursor Cursor);

// ---- Events ------------------------------------------------------------------------------------------
using TZoomChangeEvent = TEvent<void(TPersistent* Sender, float Zoom)>;
using TRedrawEvent = TEvent<void(TDibGraphic* Graphic)>;
using TNewGraphicEvent = TEvent<void(TDibGraphic* Graphic)>;
// Rect: the area in displayed-image pixels; Graphic is freed when the event returns.
using TQuickSelectEvent = TEvent<void(TPersistent* Sender, TDibGraphic* Graphic, const QRect& Rect)>;
using TRubberbandChangeEvent = TEvent<void(const QRect& Rect)>;
using TMouseEvent = TEvent<void(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TPersistent* Sender, TShiftState Shift, int X, int Y)>;

class TImageScrollBox;
class TMouseHandler;
class TAnnotationsEditor;

// Makes the tool of a mode for a box: the fixed mode table (EnImgScr_mouse.cpp) holds drag, quick select,
// the rubber band and the annotation tool.
using TMouseHandlerFactory = TMouseHandler* (*)(TImageScrollBox* ScrollBox);

// ---- Mouse tools -------------------------------------------------------------------------------------
// One tool of an image view: the box calls the mouse operations before it raises its own events (X and Y
// relative to the control that received the event: the box's client area or the inner image, whose
// coordinates are displayed-image pixels), and BeforeRedraw / AfterRedraw around a render in which the
// picture or the zoom changed. PaintOverlay draws what the tool shows over the picture (in the box's client
// coordinates) each time the box paints; a tool asks for it with the box's UpdateOverlay.
class TMouseHandler {
public:
    explicit TMouseHandler(TImageScrollBox* ScrollBox) : FScrollBox(ScrollBox) {}
    TMouseHandler(const TMouseHandler&) = delete;
    TMouseHandler& operator=(const TMouseHandler&) = delete;
    virtual ~TMouseHandler() = default;

    virtual void BeforeRedraw() {}
    virtual void AfterRedraw() {}
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y) {}
    virtual void DblClick() {}
    virtual void Click() {}
    virtual void PaintOverlay(QPainter& Painter) {}
    // Whether PaintOverlay draws anything now.
    virtual bool HasOverlay() const { return false; }

    TImageScrollBox* ScrollBox() const { return FScrollBox; }
    bool ButtonDown() const { return FButtonDown; }

protected:
    TImageScrollBox* FScrollBox;
    bool FButtonDown = false;
};

// Drags the picture under the cursor with the left or middle button while a scroll bar shows.
class TDragMouseHandler : public TMouseHandler {
public:
    explicit TDragMouseHandler(TImageScrollBox* ScrollBox);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    int FStartX = 0, FStartY = 0;
    TCursor FSavedCursor = crDefault;
};

// Selects an area of the displayed picture with a dotted outline; the release raises OnQuickSelect with
// that part of DisplayedGraphic. Does nothing while the picture is centred.
class TQuickSelectMouseHandler : public TMouseHandler {
public:
    explicit TQuickSelectMouseHandler(TImageScrollBox* ScrollBox);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void PaintOverlay(QPainter& Painter) override;
    bool HasOverlay() const override { return FButtonDown; }

private:
    // The outline's corners in the box's client coordinates.
    int FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
};

// ---- Read-ahead --------------------------------------------------------------------------------------
// One read-ahead: shared by the box and its thread, every field under Lock (the box's read-ahead lock,
// shared so that a thread outliving the box can still take it).
struct TReadAheadRequest {
    QString FileName;
    std::unique_ptr<TDibGraphic> Result;  // none until ready
    bool Cancelled = false;
    std::shared_ptr<std::mutex> Lock;
};

// Reads a request's file at idle priority and deletes itself when done; touches only the request.
class TReadGraphicThread : public QThread {
public:
    explicit TReadGraphicThread(std::shared_ptr<TReadAheadRequest> Request);
    ~TReadGraphicThread() override;
    // Threads started and not yet deleted, in the whole process.
    static int Count();

protected:
    void run() override;

private:
    std::shared_ptr<TReadAheadRequest> FRequest;
    // 0 not run, 1 running, 2 done: the deletion on the GUI thread waits for (and so follows) the end of run,
    // seen through this atomic rather than through Qt's own queue.
    std::atomic<int> FState{0};
};

// ---- The image view -----------------------------------------------------------------------------------
class TImageControl;
class TOverlayControl;

class TImageScrollBox : public QAbstractScrollArea, public TPersistent {
public:
    // A displayed picture above this many pixels is rendered only around the viewport (DisplayOrigin).
    static constexpr int64_t CMaxWholeDisplayPixels = int64_t(16) << 20;
    static constexpr double MaxZoomPercent = 1000;

    explicit TImageScrollBox(QWidget* Parent = nullptr);
    ~TImageScrollBox() override;

    // ---- Published properties ----
    QString FileName() const { return FFileName; }
    // Loads the file (LoadFromFile(Name, 1)); an empty name clears the view.
    void SetFileName(const QString& Value);
    QString ReadAheadFileName() const { return FReadAheadFileName; }
    // Starts reading Value ahead, replacing any earlier read-ahead (even of the same name).
    void SetReadAheadFileName(const QString& Value);
    bool AntiAliased() const { return FAntiAliased; }
    void SetAntiAliased(bool Value);
    TZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TZoomMode Value);
    float ZoomPercent() const { return FZoomPercent; }
    void SetZoomPercent(float Value);
    bool Centered() const { return FCentered; }
    void SetCentered(bool Value);
    bool MouseHandlerOwnership() const { return FMouseHandlerOwnership; }
    void SetMouseHandlerOwnership(bool Value) { FMouseHandlerOwnership = Value; }
    // Set by an owner that changes DisplayedGraphic's pixels after each render (on OnRedraw): a window that
    // follows the viewport is then rendered whole, since a part kept from the window before would be changed
    // twice.
    bool RenderMovedWindowWhole() const { return FRenderMovedWindowWhole; }
    void SetRenderMovedWindowWhole(bool Value) { FRenderMovedWindowWhole = Value; }

    TZoomChangeEvent OnZoomChange;
    TRedrawEvent OnRedraw;
    TNewGraphicEvent OnNewGraphic;
    TQuickSelectEvent OnQuickSelect;
    TRubberbandChangeEvent OnRubberbandChange;
    TMouseEvent OnImageMouseDown, OnImageMouseUp;
    TMouseMoveEvent OnImageMouseMove;
    TNotifyEvent OnImageClick, OnImageDblClick;
    TVavuvuroProgressEvent OnReadWriteProgress;
    TNotifyEvent OnBeginScroll, OnEndScroll;

    // ---- Operations ----
    // ImageIndex 0: every image of a multi-image file as frames; n > 0 the n-th image. Raises what reading
    // raises: Graphic is then empty and FileName stays.
    void LoadFromFile(const QString& FileName, int ImageIndex);
    // FileName only selects the reader by its extension.
    void LoadFromStream(QIODevice& Stream, const QString& FileName, int ImageIndex);
    void Clear();
    TDibGraphic* Graphic() const { return FGraphic.get(); }
    // The rendered copy: the whole displayed picture, or above CMaxWholeDisplayPixels the part of it that
    // starts at DisplayOrigin. Its pixels may be changed in place; DisplayedGraphicChanged then shows them.
    TDibGraphic* DisplayedGraphic() const;
    // After a change to DisplayedGraphic's pixels made outside the view: what is painted takes them.
    void DisplayedGraphicChanged();
    QPoint DisplayOrigin() const { return FDisplayWindow.topLeft(); }
    // The size of the whole displayed picture.
    QSize DisplayedSize() const { return FDisplayedSize; }
    // Rect (displayed-picture pixels, inside it) of the displayed picture as a new graphic: a copy of that part
    // of DisplayedGraphic, or rendered afresh where DisplayedGraphic holds only a window without all of it.
    std::unique_ptr<TDibGraphic> DisplayedPart(const QRect& Rect);
    virtual void Redraw(bool ContentChanged);
    // The inner image's bounds after the last render (scroll positions 0).
    QRect ImageRect() const { return FImageRect; }
    // The inner image control: its position in the client area moves with the scroll.
    QWidget* ImageControl() const;

    TMouseHandlerMode MouseHandlerMode() const { return FMouseHandlerMode; }
    void SetMouseHandlerMode(TMouseHandlerMode Mode);
    TMouseHandler* MouseHandler() const { return FMouseHandler; }
    void SetMouseHandler(TMouseHandler* Handler);
    // Repaints what the tool draws over the picture.
    void UpdateOverlay();
    // Zooms and scrolls so that the rubber band's selection fills the view (the band is removed).
    // EVavuvuroError "Rubberband mouse handler not active" when the tool is no rubber band (EnRubber), its
    // ERubberbandError without a band.
    void ZoomToSelection();
    // Stretches Source into the band's rectangle of Graphic; raises as ZoomToSelection. The caller redraws.
    void PasteIntoSelection(TDibGraphic* Source);

    // Raises OnNewGraphic; a TIFF's annotation tag becomes AnnotationsText (other classes leave it), shown
    // when ShowAnnotations is on outside the annotation mode.
    virtual void GraphicChanged(TDibGraphic* Graphic);

    // ---- Annotations ----
    // The annotation text of the current picture; written also into the annotation tool's editor.
    QString AnnotationsText() const { return FAnnotationsText; }
    void SetAnnotationsText(const QString& Text);
    // Shows the annotations read-only over the picture (outside the annotation mode).
    bool ShowAnnotations() const { return FShowAnnotations; }
    void SetShowAnnotations(bool Value);
    // The editor of the read-only marks, whose surface is the inner image.
    TAnnotationsEditor* DisplayAnnotationsEditor() const { return FAnnotations.get(); }
    // The annotation tool's editor in the annotation mode; nil otherwise.
    TAnnotationsEditor* EditedAnnotationsEditor() const;
    // Loads AnnotationsText into the read-only marks (none without a picture or text, or in the annotation
    // mode). A damaged text is logged and shows the marks read before the damage.
    void DisplayAnnotations();
    // A new mark near the top-left of what is shown, in the annotation mode with a picture only.
    void AddStickNoteMark();
    void AddRectangleMark();
    void AddLineMark();
    void AddImageMark();
    // Paints the read-only marks into DisplayedGraphic (the rubber band's press).
    void DrawAnnotationsOnDisplay();

    // Scroll bars: shown or not, and their positions.
    bool HorzScrollBarVisible() const;
    bool VertScrollBarVisible() const;
    int HorzPosition() const;
    int VertPosition() const;
    void SetHorzPosition(int Value);
    void SetVertPosition(int Value);

    // Reads a picture from Stream: the class registered for FileName's extension, else Qt's image reader.
    std::unique_ptr<TDibGraphic> ReadGraphic(QIODevice& Stream, const QString& FileName, bool ReportProgress,
                                             int ImageIndex);

    // The mouse routing: the tool first, then the published event (Source the control that received it).
    void ImageMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageMouseMove(TShiftState Shift, int X, int Y);
    void ImageClick();
    void ImageDblClick();

protected:
    void ComputeZoom();
    void ScaleToDisplay();
    void ScaleBilevelToDisplay();
    void CenterImage(int W, int H);

    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TImageControl;
    friend class TOverlayControl;
    // Paints Rect (displayed-picture pixels) of the displayed picture at its place.
    void PaintImage(QPainter& Painter, const QRect& Rect) const;
    // Redraw(False) with the tool's BeforeRedraw and AfterRedraw around it.
    void RedrawAroundTool();
    void Render(TImageTransform& Transform);
    // The part of the displayed picture to render: all of it, or the viewport and half of it each side.
    QRect WindowAroundViewport() const;
    void RenderWindow(const QRect& Window);
    // Moves the window to Window: what both hold is copied, only the rest is rendered.
    void MoveWindow(const QRect& Window);
    std::unique_ptr<TDibGraphic> DisplayedPart(const QRect& Rect, bool FromWindow);
    // Writes From, which holds Area of the displayed picture, into the painted ring.
    void PutIntoRing(const TDibGraphic& From, const QRect& Area);
    // How far the window may lag behind the viewport before it follows.
    static constexpr int CWindowSlack = 64;
    void PlaceImage();
    void ScrollAction(int Action);
    void EndScroll();
    // Reports every step (the last value is not kept).
    void ReportProgress(int Percent);
    bool TakeReadAhead(const QString& FileName);
    void CancelReadAhead();
    void FreeMouseHandler();
    // A rubber band's selection removed (a new picture comes).
    void ClearRubberbandSelection();
    // AnnotationsText from a picture or a mode change: stored even when damaged, whose damage is logged (the
    // annotation tool then holds the marks read before it).
    void TakeAnnotationsText(const QString& Text);
    // The routing of one Qt event from the client area or the inner image (X, Y in that control).
    void RouteMouse(QMouseEvent* Event, QWidget* Source);
    // A press on the inner image over a mark the annotation tool draws as a layer goes to that mark, as do
    // the moves and the release that follow it; true when the event went to a mark.
    bool RouteToMark(QMouseEvent* Event, QWidget* Source);
    // The context menu over such a mark is the mark's; true when it went to one.
    bool RouteContextMenuToMark(QContextMenuEvent* Event);

    std::unique_ptr<TDibGraphic> FGraphic;
    std::unique_ptr<TDibGraphic> FDisplayedGraphic;
    std::unique_ptr<TDibGraphic> FSpareDisplay;  // the window before the last move (below true colour)
    // What is painted: the window's pixels in the painter's own format, so that a paint only copies them. A
    // ring: displayed-picture pixel (x, y) sits at (x mod width, y mod height), so the pixels a moving window
    // keeps stay where they are and only those that come into it are written.
    QImage FPaintRing;
    // A true-colour window that moved is written into the ring alone; DisplayedGraphic is made from the ring
    // when it is asked for.
    mutable bool FDisplayStale = false;
    QRect FDisplayWindow;        // the part of the displayed picture DisplayedGraphic holds
    QSize FDisplayedSize;        // the whole displayed picture
    QPoint FImageOffset;         // where the picture's top-left sits at scroll positions 0
    TImageControl* FImage = nullptr;
    TOverlayControl* FOverlay = nullptr;
    TImageTransform* FRenderer = nullptr;  // the transform of the last render
    TResizeTransform FResize;
    TAntiAliasTransform FAntiAlias;
    QRect FImageRect;
    QString FFileName, FReadAheadFileName;
    bool FAntiAliased = false;
    TZoomMode FZoomMode = zmOriginalSize;
    float FZoomPercent = 100, FPreviousZoom = 100;
    bool FCentered = false;
    bool FMouseHandlerOwnership = true;
    bool FRenderMovedWindowWhole = false;
    bool FRedrawing = false, FScrolling = false;
    bool FBarPressed = false;  // a mouse button is down on a scroll bar
    QSize FLastSize;
    TMouseHandler* FMouseHandler = nullptr;
    TMouseHandlerMode FMouseHandlerMode = mhNone;
    QWidget* FPressedOn = nullptr;  // the control a press started on, for the click
    QPointer<QWidget> FMarkPressed;  // the layer's mark a press went to, until its release
    std::shared_ptr<std::mutex> FReadAheadLock = std::make_shared<std::mutex>();
    std::shared_ptr<TReadAheadRequest> FReadAhead;
    std::unique_ptr<TAnnotationsEditor> FAnnotations;
    QString FAnnotationsText;
    bool FShowAnnotations = false;
};

}  // namespace brs
