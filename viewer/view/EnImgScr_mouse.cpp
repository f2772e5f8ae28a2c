// The image view's mouse: the inner controls, the routing of Qt's events to the tool and the published
// events, the built-in tool modes, the cursor table, and the drag and quick-select tools.
#include "viewer/view/EnImgScr.h"

#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnnota.h"
#include "viewer/view/EnImgScr_control.h"
#include "viewer/view/EnRubber.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QScrollBar>
#include <array>
#include <map>

namespace brs {

// ---- Buttons, shift states, cursors -------------------------------------------------------------------

TMouseButton MouseButtonOf(Qt::MouseButton Button)
{
    return Button == Qt::RightButton ? mbRight : Button == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// On a release Qt's buttons() no longer holds the released button, so the set shows only those
// still down; the button itself comes from MouseButtonOf.
TShiftState ShiftStateOf(const QMouseEvent& Event)
{
    static constexpr std::pair<Qt::KeyboardModifier, TShiftStateItem> keys[] = {
        {Qt::ShiftModifier, ssShift}, {Qt::AltModifier, ssAlt}, {Qt::ControlModifier, ssCtrl}};
    static constexpr std::pair<Qt::MouseButton, TShiftStateItem> buttons[] = {
        {Qt::LeftButton, ssLeft}, {Qt::RightButton, ssRight}, {Qt::MiddleButton, ssMiddle}};
    TShiftState shift;
    for (auto [key, item] : keys)
        if (Event.modifiers() & key)
            shift.Include(item);
    for (auto [button, item] : buttons)
        if (Event.buttons() & button)
            shift.Include(item);
    if (Event.type() == QEvent::MouseButtonDblClick)
        shift.Include(ssDouble);
    return shift;
}

namespace {
// The pictures drawn by viewer/images/draw-cursors.py, and the standard cursors.
struct TCursorPicture {
    TCursor Cursor;
    const char* Resource;
    // The pixel of the picture that marks the pointer's position.
    QPoint HotSpot;
};
constexpr TCursorPicture CCursorPictures[] = {
    {crHandOpened, ":/brisval/viewer/HANDOPENEDCURSOR.xpm", {16, 16}},
    {crHandClosed, ":/brisval/viewer/HANDCLOSEDCURSOR.xpm", {16, 16}},
    {crSelectArea, ":/brisval/viewer/SELECT_AREA.xpm", {8, 8}},
    {crStraightenArea, ":/brisval/viewer/STRAIGHTEN_AREA.xpm", {8, 8}},
};
constexpr std::pair<TCursor, Qt::CursorShape> CCursorShapes[] = {
    {crDefault, Qt::ArrowCursor},    {crArrow, Qt::ArrowCursor},         {crCross, Qt::CrossCursor},
    {crIBeam, Qt::IBeamCursor},      {crSizeNESW, Qt::SizeBDiagCursor},  {crSizeNS, Qt::SizeVerCursor},
    {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},    {crSizeAll, Qt::SizeAllCursor},
    {crHourGlass, Qt::WaitCursor},   {crHandPoint, Qt::PointingHandCursor}, {crNo, Qt::ForbiddenCursor},
};
// The screen cursor now in force. Any value but crDefault stands for one override cursor pushed on
// Qt's stack by SetScreenCursor.
TCursor GScreenCursor = crDefault;
}  // namespace

// Looks in the cursors already drawn, then in the pictures, then in the standard shapes. Only
// cursors made from pictures are kept in the map, so each resource is loaded once.
QCursor CursorOf(TCursor Cursor)
{
    static std::map<TCursor, QCursor> drawn;
    if (const auto found = drawn.find(Cursor); found != drawn.end())
        return found->second;
    for (const TCursorPicture& p : CCursorPictures)
        if (p.Cursor == Cursor) {
            const QPixmap picture(QString::fromLatin1(p.Resource));
            // Thrown before anything is stored, so a later call tries the resource again.
            if (picture.isNull())
                throw EVavuvuroError(QStringLiteral("Cursor picture %1 is missing").arg(p.Resource));
            return drawn[Cursor] = QCursor(picture, p.HotSpot.x(), p.HotSpot.y());
        }
    for (auto [cursor, shape] : CCursorShapes)
        if (cursor == Cursor)
            return QCursor(shape);
    return QCursor(Qt::ArrowCursor);
}

TCursor ScreenCursor() { return GScreenCursor; }

void SetScreenCursor(TCursor Cursor)
{
    if (Cursor == GScreenCursor)
        return;
    // The earlier override is popped before a new one is pushed, so this function keeps at most
    // one on Qt's stack. Going from crHourGlass to crHandClosed is one restore and one set; going
    // back to crDefault is a restore alone.
    if (GScreenCursor != crDefault)
        QApplication::restoreOverrideCursor();
    GScreenCursor = Cursor;
    if (Cursor != crDefault)
        QApplication::setOverrideCursor(CursorOf(Cursor));
}

// ---- Inner controls -----------------------------------------------------------------------------------

TImageControl::TImageControl(TImageScrollBox* Box) : QWidget(Box->viewport()), FBox(Box)
{
    // Qt then does not erase the background before a paint, so paintEvent has to cover the exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking Qt reports moves only while a button is down, and OnImageMouseMove would
    // miss plain hovering.
    setMouseTracking(true);
}

// Paints from the bottom up: picture, read-only marks, then the annotation tool's marks if it
// draws them as a layer. The marks also get the bounds of the part of the control that is not
// clipped away.
void TImageControl::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    FBox->PaintImage(painter, Event->rect());
    // The picture's read-only marks, one layer over it.
    const QRect visible = visibleRegion().boundingRect();
    if (TAnnotationsEditor* marks = FBox->DisplayAnnotationsEditor())
        marks->PaintLayer(painter, Event->rect(), visible);
    // The annotation tool's marks, when it has too many for a control each.
    if (TAnnotationsEditor* edited = FBox->EditedAnnotationsEditor(); edited && edited->DrawnAsLayer())
        edited->PaintLayer(painter, Event->rect(), visible);
}

void TImageControl::mousePressEvent(QMouseEvent* Event) { FBox->RouteMouse(Event, this); }
void TImageControl::mouseReleaseEvent(QMouseEvent* Event) { FBox->RouteMouse(Event, this); }
void TImageControl::mouseMoveEvent(QMouseEvent* Event) { FBox->RouteMouse(Event, this); }
void TImageControl::mouseDoubleClickEvent(QMouseEvent* Event) { FBox->RouteMouse(Event, this); }

// The base class ignores the event, which lets Qt offer it to the parent widget when no mark took
// it.
void TImageControl::contextMenuEvent(QContextMenuEvent* Event)
{
    if (!FBox->RouteContextMenuToMark(Event))
        QWidget::contextMenuEvent(Event);
}

TOverlayControl::TOverlayControl(TImageScrollBox* Box) : QWidget(Box->viewport()), FBox(Box)
{
    // Presses and moves pass through to the inner image or the viewport below, which do the
    // routing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(Box->viewport()->rect());
}

void TOverlayControl::paintEvent(QPaintEvent*)
{
    if (TMouseHandler* tool = FBox->MouseHandler()) {
        QPainter painter(this);
        tool->PaintOverlay(painter);
    }
}

// ---- Routing ------------------------------------------------------------------------------------------

void TImageScrollBox::mousePressEvent(QMouseEvent* Event) { RouteMouse(Event, viewport()); }
void TImageScrollBox::mouseReleaseEvent(QMouseEvent* Event) { RouteMouse(Event, viewport()); }
void TImageScrollBox::mouseMoveEvent(QMouseEvent* Event) { RouteMouse(Event, viewport()); }
void TImageScrollBox::mouseDoubleClickEvent(QMouseEvent* Event) { RouteMouse(Event, viewport()); }

void TImageScrollBox::RouteMouse(QMouseEvent* Event, QWidget* Source)
{
    // An ignored mouse event would go on from the inner image to its parent, the viewport, and be
    // routed a second time.
    Event->accept();
    // What a mark takes reaches neither the tool nor the published events.
    if (RouteToMark(Event, Source))
        return;
    const QPoint p = Event->position().toPoint();
    const TShiftState shift = ShiftStateOf(*Event);
    // A move carries no button and gives mbLeft here, which the default branch does not use.
    const TMouseButton button = MouseButtonOf(Event->button());
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        FPressedOn = Source;
        ImageMouseDown(button, shift, p.x(), p.y());
        break;
    case QEvent::MouseButtonRelease: {
        // Worked out before FPressedOn is cleared and before the tool runs. Qt sends the release
        // to the control that was pressed even when the pointer has left it, hence the test of the
        // position.
        const bool click = FPressedOn == Source && Source->rect().contains(p) && button == mbLeft;
        FPressedOn = nullptr;
        ImageMouseUp(button, shift, p.x(), p.y());
        // The click follows the mouse-up, so the tool has finished its press by then.
        if (click)
            ImageClick();
        break;
    }
    case QEvent::MouseButtonDblClick:
        // As a double click comes from the system: the double click, then the press it replaces.
        FPressedOn = nullptr;
        // With FPressedOn cleared above, the release after a double click raises no further click.
        ImageDblClick();
        ImageMouseDown(button, shift, p.x(), p.y());
        break;
    default:
        ImageMouseMove(shift, p.x(), p.y());
    }
}

void TImageScrollBox::ImageMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (FMouseHandler)
        FMouseHandler->MouseDown(Button, Shift, X, Y);
    if (OnImageMouseDown)
        OnImageMouseDown(this, Button, Shift, X, Y);
}

// The tool's work on the release is done before OnImageMouseUp: a quick selection has already
// raised OnQuickSelect.
void TImageScrollBox::ImageMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (FMouseHandler)
        FMouseHandler->MouseUp(Button, Shift, X, Y);
    if (OnImageMouseUp)
        OnImageMouseUp(this, Button, Shift, X, Y);
}

// The event gets X and Y as they were measured before the tool ran; the drag tool may have
// scrolled the inner image since.
void TImageScrollBox::ImageMouseMove(TShiftState Shift, int X, int Y)
{
    if (FMouseHandler)
        FMouseHandler->MouseMove(Shift, X, Y);
    if (OnImageMouseMove)
        OnImageMouseMove(this, Shift, X, Y);
}

void TImageScrollBox::ImageClick()
{
    if (FMouseHandler)
        FMouseHandler->Click();
    if (OnImageClick)
        OnImageClick(this);
}

void TImageScrollBox::ImageDblClick()
{
    if (FMouseHandler)
        FMouseHandler->DblClick();
    if (OnImageDblClick)
        OnImageDblClick(this);
}

// The filter only observes: the event goes on to the scroll bar, which handles the release after
// EndScroll has run.
bool TImageScrollBox::eventFilter(QObject* Watched, QEvent* Event)
{
    // The release that ends a thumb drag, an arrow or a page action on a scroll bar ends the scroll.
    if (Watched == horizontalScrollBar() || Watched == verticalScrollBar()) {
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
            FBarPressed = true;
        if (Event->type() == QEvent::MouseButtonRelease) {
            FBarPressed = false;
            EndScroll();
        }
    }
    return QAbstractScrollArea::eventFilter(Watched, Event);
}

// ---- Tool modes ----------------------------------------------------------------------------------------

namespace {
const std::map<TMouseHandlerMode, TMouseHandlerFactory>& MouseHandlerFactories()
{
    // Built on the first call. mhNone has no entry, as SetMouseHandlerMode deals with it before
    // looking here.
    static const std::map<TMouseHandlerMode, TMouseHandlerFactory> factories{
        {mhDrag, [](TImageScrollBox* box) -> TMouseHandler* { return new TDragMouseHandler(box); }},
        {mhQuickSelect, [](TImageScrollBox* box) -> TMouseHandler* { return new TQuickSelectMouseHandler(box); }},
        {mhRubberband, [](TImageScrollBox* box) -> TMouseHandler* { return new TRubberbandMouseHandler(box); }},
        {mhAnnotation, [](TImageScrollBox* box) -> TMouseHandler* { return new TAnnotationMouseHandler(box); }},
    };
    return factories;
}
}  // namespace

// Switches in a fixed order: save the edited marks, replace the tool, store the mode, then show or
// hide the read-only marks and fill the new annotation editor. The text must be saved first,
// because the editor is reached through the old tool.
void TImageScrollBox::SetMouseHandlerMode(TMouseHandlerMode Mode)
{
    if (Mode == FMouseHandlerMode)
        return;
    // Leaving the annotation mode keeps the edited marks as the picture's annotation text.
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        FAnnotationsText = tool->Editor()->SaveToText();
    if (Mode == mhNone) {
        FreeMouseHandler();
        FImage->setCursor(CursorOf(crDefault));
    } else {
        const auto found = MouseHandlerFactories().find(Mode);
        if (found == MouseHandlerFactories().end())
            throw EVavuvuroError(QStringLiteral("Mouse tool mode %1 is not available").arg(int(Mode)));
        // The new tool is constructed before SetMouseHandler frees the old one, so its constructor
        // can already set the inner image's cursor.
        SetMouseHandler(found->second(this));
        // Set only after the swap: until then the flag speaks for the old tool, and setting it
        // earlier would delete a tool that belongs to someone else.
        FMouseHandlerOwnership = true;
    }
    // Must precede DisplayAnnotations, which returns early while the stored mode is mhAnnotation;
    // on leaving that mode the marks would otherwise stay hidden.
    FMouseHandlerMode = Mode;
    if (FShowAnnotations && Mode != mhAnnotation)
        DisplayAnnotations();
    else
        FAnnotations->SetVisible(false);
    // Hands the kept text to the new tool's editor; a damaged text is logged here and does not
    // stop the mode change.
    if (dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        TakeAnnotationsText(FAnnotationsText);
}

// The ownership flag decides whether the old tool is deleted, and from then on applies to Handler.
// The stored mode is left as it is.
void TImageScrollBox::SetMouseHandler(TMouseHandler* Handler)
{
    if (Handler == FMouseHandler)
        return;
    FreeMouseHandler();
    FMouseHandler = Handler;
    // Clears what the old tool had drawn over the picture.
    UpdateOverlay();
}

void TImageScrollBox::FreeMouseHandler()
{
    // The member is emptied before the deletion, so code reached from the tool's destructor finds
    // no tool in the box.
    TMouseHandler* old = std::exchange(FMouseHandler, nullptr);
    if (FMouseHandlerOwnership)
        delete old;
}

// ---- Tools ---------------------------------------------------------------------------------------------

void TMouseHandler::MouseDown(TMouseButton, TShiftState, int, int) { FButtonDown = true; }
void TMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) { FButtonDown = false; }

TDragMouseHandler::TDragMouseHandler(TImageScrollBox* ScrollBox) : TMouseHandler(ScrollBox)
{
    ScrollBox->ImageControl()->setCursor(CursorOf(crHandOpened));
}

void TDragMouseHandler::MouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    // With no scroll bar there is nothing to drag. FButtonDown then stays false, and the move and
    // the release are ignored too.
    if ((!FScrollBox->HorzScrollBarVisible() && !FScrollBox->VertScrollBarVisible()) || Button == mbRight)
        return;
    FButtonDown = true;
    FStartX = X, FStartY = Y;
    // Some other screen cursor may be in force, so it is remembered and not assumed to be
    // crDefault.
    FSavedCursor = ScreenCursor();
    SetScreenCursor(crHandClosed);
}

void TDragMouseHandler::MouseMove(TShiftState, int X, int Y)
{
    if (!FButtonDown)
        return;
    // X and Y are relative to the inner image, which moves with the scroll: the grabbed point stays put.
    FScrollBox->SetHorzPosition(FScrollBox->HorzPosition() + FStartX - X);
    // Grabbed at Y = 200 and moved up 15 pixels, Y reads 185 and the position grows by 15. The
    // picture moves up by the same amount, the pointer is over 200 again, and FStartY needs no
    // update.
    FScrollBox->SetVertPosition(FScrollBox->VertPosition() + FStartY - Y);
    // Paints at once, where update() would wait for the event loop, so the picture keeps up with
    // the pointer.
    FScrollBox->viewport()->repaint();
}

void TDragMouseHandler::MouseUp(TMouseButton, TShiftState, int, int)
{
    if (!FButtonDown)
        return;
    // A cursor that other code set during the drag is left alone.
    if (ScreenCursor() == crHandClosed)
        SetScreenCursor(FSavedCursor);
    FButtonDown = false;
}

TQuickSelectMouseHandler::TQuickSelectMouseHandler(TImageScrollBox* ScrollBox) : TMouseHandler(ScrollBox)
{
    // Removes the open hand a drag tool leaves on the inner image.
    ScrollBox->ImageControl()->setCursor(CursorOf(crDefault));
}

void TQuickSelectMouseHandler::MouseDown(TMouseButton, TShiftState, int X, int Y)
{
    if (FScrollBox->Centered())
        return;
    FButtonDown = true;
    const QPoint image = FScrollBox->ImageControl()->pos();
    // The corners are kept in client coordinates, as the overlay needs them: with the image
    // scrolled to -300, X = 350 becomes 50.
    FX1 = FX2 = X + image.x();
    FY1 = FY2 = Y + image.y();
    FScrollBox->UpdateOverlay();
}

void TQuickSelectMouseHandler::MouseMove(TShiftState Shift, int X, int Y)
{
    if (!FButtonDown || !Shift.Contains(ssLeft))
        return;
    const QPoint image = FScrollBox->ImageControl()->pos();
    const QSize shown = FScrollBox->DisplayedSize();
    // Holds the corner on the picture's pixels when the pointer leaves it: an image at -300 that
    // is 1000 wide allows -300 to 699.
    FX2 = BoundInteger(X + image.x(), image.x(), image.x() + shown.width() - 1);
    FY2 = BoundInteger(Y + image.y(), image.y(), image.y() + shown.height() - 1);
    FScrollBox->UpdateOverlay();
}

void TQuickSelectMouseHandler::MouseUp(TMouseButton, TShiftState, int X, int Y)
{
    if (!FButtonDown)
        return;
    // Cleared before the repaint is asked for, since PaintOverlay draws the outline only while the
    // flag is set.
    FButtonDown = false;
    FScrollBox->UpdateOverlay();
    const QPoint image = FScrollBox->ImageControl()->pos();
    const QSize shown = FScrollBox->DisplayedSize();
    // The upper limit is the full width or height, not one less, because the larger corner is
    // exclusive in the rectangle below.
    const int x = BoundInteger(X, 0, shown.width()), y = BoundInteger(Y, 0, shown.height());
    // Back from client to displayed-picture coordinates, with the image's position at the time of
    // the release.
    const int x1 = FX1 - image.x(), y1 = FY1 - image.y();
    // Works for a drag in any direction. QRect counts both corners in, hence the -1: a press at 40
    // and a release at 100 give columns 40 to 99, a width of 60.
    const QRect r(QPoint(std::min(x1, x), std::min(y1, y)), QPoint(std::max(x1, x) - 1, std::max(y1, y) - 1));
    // A press and release in the same column or row gives a width or height of 0, so a plain click
    // selects nothing.
    if (r.width() < 1 || r.height() < 1)
        return;
    const std::unique_ptr<TDibGraphic> part = FScrollBox->DisplayedPart(r);
    if (FScrollBox->OnQuickSelect)
        FScrollBox->OnQuickSelect(FScrollBox, part.get(), r);
}

void TQuickSelectMouseHandler::PaintOverlay(QPainter& Painter)
{
    if (!FButtonDown)
        return;
    // Inverted dots, seen on any picture.
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White has all colour bits set, so the exclusive-or flips each channel: 32 becomes 223.
    Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // The first corner is repeated because drawPolyline does not close the outline.
    const QPoint corners[] = {{FX1, FY1}, {FX2, FY1}, {FX2, FY2}, {FX1, FY2}, {FX1, FY1}};
    Painter.drawPolyline(corners, 5);
}

}  // namespace brs
