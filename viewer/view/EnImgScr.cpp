// The image view: loading, zoom, rendering of the displayed copy, scrolling and painting.
#include "viewer/view/EnImgScr.h"

#include "imaging/core/EnForeignRead.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/view/EnImgScr_control.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QApplication>
#include <QScopeGuard>
#include <cmath>
#include <cstring>

namespace brs {

namespace {

// Calls Run(y, ring row, first column in the ring, from, count) for the runs of Area's rows that lie
// unbroken in a ring of Ring's size: (x, y) of the picture is (x mod width, y mod height) of the ring.
template <typename TRun>
void ForEachRingRun(const QImage& Ring, const QRect& Area, TRun Run)
{
    // Coordinates must not be negative, since % would then give a negative index, and Ring must
    // not be null, or the modulo divides by zero. An empty Area runs nothing.
    const int rw = Ring.width(), rh = Ring.height();
    for (int y = Area.top(); y <= Area.bottom(); ++y) {
        for (int x = Area.left(); x <= Area.right();) {
            const int rx = x % rw;
            // A run ends at the area's right edge or at the ring's, whichever comes first. With a
            // ring 300 wide and columns 250 to 399, the first run is 50 pixels from ring column
            // 250, the second 100 from ring column 0.
            const int count = std::min(Area.right() + 1 - x, rw - rx);
            Run(y, y % rh, rx, x, count);
            x += count;
        }
    }
}

// The scroll bar shown or hidden for good (the box sets its ranges itself).
void ShowBar(QAbstractScrollArea* Box, Qt::Orientation Which, bool Visible)
{
    // The policy is never left at "as needed", so it doubles as the record of whether the bar
    // shows; HorzScrollBarVisible and VertScrollBarVisible read it back.
    const Qt::ScrollBarPolicy policy = Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (Which == Qt::Horizontal)
        Box->setHorizontalScrollBarPolicy(policy);
    else
        Box->setVerticalScrollBarPolicy(policy);
}

}  // namespace

// ---- Creation -----------------------------------------------------------------------------------------

TImageScrollBox::TImageScrollBox(QWidget* Parent)
    : QAbstractScrollArea(Parent), FGraphic(std::make_unique<TDibGraphic>()),
      FDisplayedGraphic(std::make_unique<TDibGraphic>())
{
    setFrameShape(QFrame::NoFrame);
    resize(100, 100);
    // resizeEvent compares with this size, so an event that brings the starting size again causes
    // no redraw.
    FLastSize = size();
    ShowBar(this, Qt::Horizontal, false);
    ShowBar(this, Qt::Vertical, false);
    FImage = new TImageControl(this);
    FImage->hide();
    FOverlay = new TOverlayControl(this);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setTracking(true);
        bar->installEventFilter(this);
        // Qt emits actionTriggered for what the user does to the bar, not for setValue, so the
        // resets in Render don't count as scrolling.
        connect(bar, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(action); });
    }
    FAnnotations = std::make_unique<TAnnotationsEditor>();
    FAnnotations->SetDisplaySurface(FImage);
    // A picture may bring thousands of read-only marks: the image control draws them, not a control each.
    FAnnotations->SetDrawnAsLayer(true);
    FAnnotations->SetResolution(ScreenPixelsPerInch());
    SetMouseHandlerMode(mhNone);
    SetMouseHandlerMode(mhDrag);
}

TImageScrollBox::~TImageScrollBox()
{
    // The tool goes first, then the editor, which was given FImage as its display surface: child
    // widgets are deleted only in the QWidget destructor, so FImage still exists here.
    FreeMouseHandler();
    FAnnotations.reset();
    CancelReadAhead();
}

QWidget* TImageScrollBox::ImageControl() const { return FImage; }

// ---- Loading ------------------------------------------------------------------------------------------

void TImageScrollBox::SetFileName(const QString& Value)
{
    if (Value.isEmpty())
        Clear();
    else
        LoadFromFile(Value, 1);
}

void TImageScrollBox::LoadFromFile(const QString& FileName, int ImageIndex)
{
    // When the read-ahead supplies the picture, the file is neither opened nor decoded here.
    if (!TakeReadAhead(FileName)) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EVavuvuroError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, file.errorString()));
        LoadFromStream(file, FileName, ImageIndex);
    }
    // Reached only when the picture was taken or read: a failed open or read throws before it.
    FFileName = FileName;
}

void TImageScrollBox::LoadFromStream(QIODevice& Stream, const QString& FileName, int ImageIndex)
{
    ClearRubberbandSelection();
    // The old picture is released before the new one is read, so the two never take memory
    // together. If reading throws, an empty graphic takes its place, because the other methods use
    // FGraphic without a null check.
    FGraphic.reset();
    try {
        FGraphic = ReadGraphic(Stream, FileName, true, ImageIndex);
    } catch (...) {
        FGraphic = std::make_unique<TDibGraphic>();
        throw;
    }
    GraphicChanged(FGraphic.get());
    // True tells the tool of new content even when the zoom stays the same.
    Redraw(true);
}

void TImageScrollBox::ReportProgress(int Percent)
{
    ReportPercentProgress(this, Percent, 0, OnReadWriteProgress, 100, 255);
}

std::unique_ptr<TDibGraphic> TImageScrollBox::ReadGraphic(QIODevice& Stream, const QString& FileName,
                                                          bool ReportProgress, int ImageIndex)
{
    // The file name picks the reader. A class found for it reads the stream itself and reports its
    // own progress; other names fall through to Qt's reader below, which ignores ImageIndex.
    if (FindDibGraphicClass(FileName)) {
        std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(FileName);
        if (ReportProgress)
            graphic->OnProgress = OnReadWriteProgress;
        // An index other than 0 selects that single image; 0 switches to multi-load instead.
        if (ImageIndex != 0)
            graphic->SetImageToLoad(ImageIndex);
        else
            graphic->SetMultiLoad(true);
        graphic->LoadFromStream(Stream);
        return graphic;
    }
    // Formats without a class of ours: Qt's reader, what the file declares checked first.
    const auto report = [&](int percent) {
        // The bool parameter hides the method of the same name, hence the explicit this.
        if (ReportProgress)
            this->ReportProgress(percent);
    };
    report(0);
    report(25);
    QImage image;
    try {
        // The lower-case suffix goes along as the format, "jpg" for "Photo.JPG". Only format
        // errors are reworded with the file name; other exceptions pass through unchanged.
        image = ReadForeignImage(Stream, QFileInfo(FileName).suffix().toLatin1().toLower());
    } catch (const EImageFormatError& e) {
        throw EVavuvuroError(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, e.Message()));
    }
    report(90);
    auto graphic = std::make_unique<TDibGraphic>();
    TBitmap bitmap;
    // The conversion to RGB888 drops an alpha channel without blending the picture onto a
    // background, so transparent pixels show whatever colour they store.
    bitmap.AssignImage(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB888) : image);
    graphic->AssignFromBitmapHandle(bitmap);
    report(100);
    return graphic;
}

void TImageScrollBox::Clear()
{
    ClearRubberbandSelection();
    // The graphic is emptied but the object stays, so FGraphic remains non-null; the Redraw below
    // then takes its branch for an empty picture.
    FGraphic->ClearFrames();
    FGraphic->Clear();
    FFileName.clear();
    FAnnotationsText.clear();
    FAnnotations->ClearMarks();
    GraphicChanged(FGraphic.get());
    Redraw(true);
}

void TImageScrollBox::GraphicChanged(TDibGraphic* Graphic)
{
    if (OnNewGraphic)
        OnNewGraphic(Graphic);
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(Graphic))
        TakeAnnotationsText(tiff->AnnotationTag());
    // While the annotation tool is active the marks are not displayed anew from here.
    if (FShowAnnotations && FMouseHandlerMode != mhAnnotation)
        DisplayAnnotations();
}

// ---- Zoom and rendering ------------------------------------------------------------------------------

void TImageScrollBox::ComputeZoom()
{
    // Both sizes are divisors, so the graphic must not be empty; Redraw returns before this call
    // when it is.
    const double w = FGraphic->Width(), h = FGraphic->Height();
    const auto fitPage = [&] {
        // A visible bar takes room from the viewport, so each bar is hidden before the side it
        // shortens is measured. The smaller ratio wins: a 1600 x 900 picture in an 800 x 600
        // viewport gives 0.5 and 0.67, so 50 percent.
        ShowBar(this, Qt::Vertical, false);
        const int cw = viewport()->width();
        ShowBar(this, Qt::Horizontal, false);
        const int ch = viewport()->height();
        const float a = float(cw / w), b = float(ch / h);
        return a >= b ? b * 100 : a * 100;
    };
    switch (FZoomMode) {
    case zmOriginalSize: FZoomPercent = 100; break;
    case zmFullPage: FZoomPercent = fitPage(); break;
    // Never enlarges: a 400 x 300 picture in an 800 x 600 viewport would fit at 200 percent but
    // stays at 100.
    case zmFitToPage: FZoomPercent = std::min(fitPage(), 100.0f); break;
    case zmFitWidth: FZoomPercent = float(viewport()->width() / w * 100); break;
    case zmFitHeight:
        ShowBar(this, Qt::Vertical, false);
        ShowBar(this, Qt::Horizontal, false);
        FZoomPercent = float(viewport()->height() / h * 100);
        break;
    case zmPercent: break;
    }
}

void TImageScrollBox::Redraw(bool ContentChanged)
{
    if (!parentWidget() || isHidden() || FRedrawing)
        return;
    // Showing or hiding bars and resetting their values below comes back through resizeEvent and
    // scrollContentsBy; the flag keeps those from redrawing or rendering in the middle of this.
    // The scope guard clears it also when rendering throws.
    FRedrawing = true;
    const auto done = qScopeGuard([this] { FRedrawing = false; });

    if (FGraphic->IsEmpty()) {
        FDisplayedGraphic->Clear();
        FSpareDisplay.reset();
        FPaintRing = {};
        FDisplayStale = false;
        FDisplayWindow = {};
        FDisplayedSize = {};
        ShowBar(this, Qt::Horizontal, false);
        ShowBar(this, Qt::Vertical, false);
        FImage->hide();
        return;
    }
    ComputeZoom();
    const bool changed = FPreviousZoom != FZoomPercent;
    if (changed && OnZoomChange)
        OnZoomChange(this, FZoomPercent);
    FPreviousZoom = FZoomPercent;
    // The tool is told only when the content or the zoom changed. Callers that alter something
    // else it depends on, such as the centering, wrap the call in RedrawAroundTool.
    const bool toolHears = FMouseHandler && (ContentChanged || changed);
    if (toolHears)
        FMouseHandler->BeforeRedraw();
    if (FGraphic->ImageFormat() == ifBlackWhite)
        ScaleBilevelToDisplay();
    else
        ScaleToDisplay();
    if (OnRedraw)
        OnRedraw(FGraphic.get());
    FImage->show();
    UpdateOverlay();
    // FMouseHandler is tested again because the OnRedraw handler may have removed the tool
    // meanwhile.
    if (toolHears && FMouseHandler)
        FMouseHandler->AfterRedraw();
    FAnnotations->SetZoom(FZoomPercent);
}

void TImageScrollBox::ScaleToDisplay()
{
    // The display keeps the picture's own format. MoveWindow depends on it: formats of whole bytes
    // per pixel can be copied, while black-and-white without anti-aliasing is rendered whole after
    // each move.
    FResize.ForceFormat = true;
    FResize.TargetFormat = FGraphic->ImageFormat();
    Render(FResize);
}

void TImageScrollBox::ScaleBilevelToDisplay()
{
    if (FAntiAliased)
        Render(FAntiAlias);
    else
        ScaleToDisplay();
}

void TImageScrollBox::Render(TImageTransform& Transform)
{
    // A side never drops below one pixel: 5 pixels at 10 percent come to 0.5, which is raised to
    // 1.
    const int w = int(std::max<int64_t>(1, SafeTrunc(FGraphic->Width() * double(FZoomPercent) / 100)));
    const int h = int(std::max<int64_t>(1, SafeTrunc(FGraphic->Height() * double(FZoomPercent) / 100)));
    FDisplayedSize = QSize(w, h);
    ShowBar(this, Qt::Horizontal, viewport()->width() < w);
    ShowBar(this, Qt::Vertical, viewport()->height() < h);
    FResize.TargetWidth = FAntiAlias.TargetWidth = w;
    FResize.TargetHeight = FAntiAlias.TargetHeight = h;
    // Points at one of the box's own transforms, FResize or FAntiAlias, and is not owned. It stays
    // set after this call, since scrolling and DisplayedPart render further pieces with it.
    FRenderer = &Transform;
    FImage->resize(w, h);
    for (auto [bar, size, page] : {std::tuple{horizontalScrollBar(), w, viewport()->width()},
                                   std::tuple{verticalScrollBar(), h, viewport()->height()}}) {
        // Not silenced: the scroll area keeps its own record of the positions it scrolled to.
        bar->setRange(0, std::max(0, size - page));
        bar->setPageStep(page);
        bar->setSingleStep(std::max(1, page / 20));
        bar->setValue(0);
    }
    if (FCentered)
        CenterImage(w, h);
    else
        FImageOffset = {0, 0};
    // Must come before the window is computed, because WindowAroundViewport reads the image
    // control's position.
    PlaceImage();
    RenderWindow(WindowAroundViewport());
    FImageRect = QRect(FImageOffset, QSize(w, h));
    FImage->update();
}

QRect TImageScrollBox::WindowAroundViewport() const
{
    const QRect whole(QPoint(0, 0), FDisplayedSize);
    // The product is taken in 64 bits: 60000 x 60000 pixels would already overflow an int.
    if (int64_t(FDisplayedSize.width()) * FDisplayedSize.height() <= CMaxWholeDisplayPixels)
        return whole;
    const QSize client = viewport()->size();
    // The control's negated position is the picture point at the viewport's corner. Half a
    // viewport is added on every side and the result clipped to the picture: an 800 x 600 viewport
    // at (1000, 2000) gives columns 600 to 2199 and rows 1700 to 2899.
    const QRect visible(-FImage->pos(), client);
    return visible.adjusted(-client.width() / 2, -client.height() / 2, client.width() / 2, client.height() / 2) &
           whole;
}

void TImageScrollBox::RenderWindow(const QRect& Window)
{
    // Null means that FAntiAlias is the renderer, as Render is given only these two. The window
    // goes to the active transform, with an empty rectangle standing for the whole output.
    auto* resize = dynamic_cast<TResizeTransform*>(FRenderer);
    const QRect whole(QPoint(0, 0), FDisplayedSize);
    (resize ? resize->OutputWindow : FAntiAlias.OutputWindow) = Window == whole ? QRect() : Window;
    // The spare is freed before rendering, so it does not add to the peak memory. The stale mark
    // goes too, because the display is filled completely here.
    FSpareDisplay.reset();
    FDisplayStale = false;
    FRenderer->ApplyOnDest(FGraphic.get(), FDisplayedGraphic.get());
    FDisplayWindow = Window;
    // The ring holds every window around the viewport of this client size.
    QSize ring = Window.size();
    if (Window.size() != FDisplayedSize) {
        // Same rounding as in WindowAroundViewport: a client width of 801 gives 400 * 2 + 801 =
        // 1601. A window clipped at the picture's edge is smaller, but the ring is made for the
        // full size, so it needs no new allocation when scrolling moves away from the edge.
        const QSize client = viewport()->size();
        ring = ring.expandedTo(QSize(client.width() / 2 * 2 + client.width(), client.height() / 2 * 2 + client.height()))
                   .boundedTo(FDisplayedSize);
    }
    if (FPaintRing.size() != ring)
        FPaintRing = QImage(ring, QImage::Format_RGB32);
    // QImage reports failed allocation by a null image, not an exception. Going on would divide by
    // a ring size of zero.
    if (FPaintRing.isNull())
        throw EVavuvuroError(QStringLiteral("Not enough memory to show the picture"));
    PutIntoRing(*FDisplayedGraphic, Window);
    // A windowed display below true colour keeps a second window's memory, touched now, for the moves that
    // follow the scroll.
    if (Window.size() != FDisplayedSize && FDisplayedGraphic->ImageFormat() != ifTrueColor) {
        FSpareDisplay = std::make_unique<TDibGraphic>();
        FSpareDisplay->NewImage(Window.width(), Window.height(), FDisplayedGraphic->ImageFormat(),
                                FDisplayedGraphic->Palette(), 0, 0);
    }
}

std::unique_ptr<TDibGraphic> TImageScrollBox::DisplayedPart(const QRect& Rect) { return DisplayedPart(Rect, true); }

void TImageScrollBox::PutIntoRing(const TDibGraphic& From, const QRect& Area)
{
    // The first pixel of From belongs at Area's top left, and Area must not exceed the ring, or
    // its pixels would overwrite each other. True colour is packed straight from BGR bytes: 0x10,
    // 0x20, 0x30 become 0xFF302010.
    if (From.ImageFormat() == ifTrueColor) {
        ForEachRingRun(FPaintRing, Area, [&](int y, int ry, int rx, int x, int count) {
            const uint8_t* bgr = From.ScanLine(y - Area.top()) + size_t(x - Area.left()) * 3;
            auto* out = reinterpret_cast<uint32_t*>(FPaintRing.scanLine(ry)) + rx;
            for (int i = 0; i < count; ++i, bgr += 3)
                out[i] = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        });
        return;
    }
    const QImage rgb = From.ToQImage();
    ForEachRingRun(FPaintRing, Area, [&](int y, int ry, int rx, int x, int count) {
        // Copies four bytes a pixel, so it relies on ToQImage giving 32-bit pixels in the ring's
        // layout.
        std::memcpy(reinterpret_cast<uint32_t*>(FPaintRing.scanLine(ry)) + rx,
                    reinterpret_cast<const uint32_t*>(rgb.constScanLine(y - Area.top())) + (x - Area.left()),
                    size_t(count) * 4);
    });
}

TDibGraphic* TImageScrollBox::DisplayedGraphic() const
{
    // Only true-colour moves in MoveWindow set this mark, so the copy is rebuilt on demand rather
    // than at every scroll. The box keeps ownership, and a later move may swap the object for
    // another, so callers should not hold on to the pointer.
    if (FDisplayStale) {
        // The window moved in the ring only: its rows come back from there.
        FDisplayStale = false;
        const QRect& window = FDisplayWindow;
        FDisplayedGraphic->NewImageToOverwrite(window.width(), window.height(), ifTrueColor, nullptr, 0, 0);
        ForEachRingRun(FPaintRing, window, [&](int y, int ry, int rx, int x, int count) {
            const auto* in = reinterpret_cast<const uint32_t*>(FPaintRing.constScanLine(ry)) + rx;
            uint8_t* bgr = FDisplayedGraphic->ScanLine(y - window.top()) + size_t(x - window.left()) * 3;
            for (int i = 0; i < count; ++i, bgr += 3) {
                bgr[0] = uint8_t(in[i]), bgr[1] = uint8_t(in[i] >> 8), bgr[2] = uint8_t(in[i] >> 16);
            }
        });
    }
    return FDisplayedGraphic.get();
}

void TImageScrollBox::DisplayedGraphicChanged()
{
    // For callers that drew into the displayed graphic: painting reads the ring, so their pixels
    // must be copied there. Having fetched the graphic through DisplayedGraphic, they already
    // cleared the stale mark, and this call does not overwrite their changes. The graphic must
    // still have the window's size.
    TDibGraphic* shown = DisplayedGraphic();
    if (shown->IsEmpty() || FPaintRing.isNull())
        return;
    PutIntoRing(*shown, FDisplayWindow);
    FImage->update();
}

std::unique_ptr<TDibGraphic> TImageScrollBox::DisplayedPart(const QRect& Rect, bool FromWindow)
{
    auto part = std::make_unique<TDibGraphic>();
    if (FromWindow && FDisplayWindow.contains(Rect)) {
        // Called for its effect: it brings a stale FDisplayedGraphic up to date before the crop
        // reads it.
        DisplayedGraphic();
        TCropTransform crop;
        crop.CropAsRect = true;
        // Crop coordinates count from the window's corner, with right and bottom exclusive. For a
        // window at (600, 1700), a 50 x 40 part at (700, 1800) becomes left 100, top 100, right
        // 150, bottom 140.
        const QRect r = Rect.translated(-FDisplayWindow.topLeft());
        crop.CropLeft = r.left(), crop.CropTop = r.top();
        crop.CropRight = r.left() + r.width(), crop.CropBottom = r.top() + r.height();
        crop.ApplyOnDest(FDisplayedGraphic.get(), part.get());
        return part;
    }
    auto* resize = dynamic_cast<TResizeTransform*>(FRenderer);
    // The part is rendered from the source picture by lending the renderer another output window.
    // The old one is put back on success and on failure, since the transform is shared with the
    // main display. FRenderer must have been set by an earlier Render.
    const QRect window = resize ? resize->OutputWindow : FAntiAlias.OutputWindow;
    (resize ? resize->OutputWindow : FAntiAlias.OutputWindow) = Rect;
    try {
        FRenderer->ApplyOnDest(FGraphic.get(), part.get());
    } catch (...) {
        (resize ? resize->OutputWindow : FAntiAlias.OutputWindow) = window;
        throw;
    }
    (resize ? resize->OutputWindow : FAntiAlias.OutputWindow) = window;
    return part;
}

void TImageScrollBox::CenterImage(int W, int H)
{
    if (FMouseHandler)
        FMouseHandler->BeforeRedraw();
    // A side that fills the box gets no offset. A picture 401 wide in a box of 1000 leaves 299.5,
    // cut to 299.
    FImageOffset = QPoint(W < width() ? int(SafeTrunc((width() - W) / 2.0)) : 0,
                          H < height() ? int(SafeTrunc((height() - H) / 2.0)) : 0);
    if (FMouseHandler)
        FMouseHandler->AfterRedraw();
}

void TImageScrollBox::PlaceImage()
{
    // Derived afresh from the offset and the bar values, so repeated calls don't accumulate
    // errors. Scrolled by 300 without an offset, the control sits at -300.
    FImage->move(FImageOffset - QPoint(HorzPosition(), VertPosition()));
}

// ---- Property writers --------------------------------------------------------------------------------

void TImageScrollBox::SetZoomMode(TZoomMode Value)
{
    if (Value == FZoomMode)
        return;
    FZoomMode = Value;
    Redraw(false);
}

void TImageScrollBox::SetZoomPercent(float Value)
{
    // The same percentage is still accepted in a fitting mode, because the call then fixes the
    // zoom there and ends the fitting. Values up to 0.1 and calls without a picture are ignored.
    if ((FZoomMode == zmPercent && Value == FZoomPercent) || FGraphic->IsEmpty() || Value <= 0.1f)
        return;
    FPreviousZoom = FZoomPercent;
    FZoomPercent = float(std::min<double>(Value, MaxZoomPercent));
    FZoomMode = zmPercent;
    RedrawAroundTool();
    if (OnZoomChange)
        OnZoomChange(this, FZoomPercent);
    // Redraw returns early while the box is hidden, so the editor gets the new zoom here as well.
    FAnnotations->SetZoom(FZoomPercent);
}

void TImageScrollBox::SetAntiAliased(bool Value)
{
    if (Value == FAntiAliased)
        return;
    FAntiAliased = Value;
    // Anti-aliasing is used for black-and-white pictures alone; others look the same either way.
    if (FGraphic->ImageFormat() == ifBlackWhite)
        Redraw(false);
}

void TImageScrollBox::SetCentered(bool Value)
{
    if (Value == FCentered)
        return;
    FCentered = Value;
    RedrawAroundTool();
}

void TImageScrollBox::RedrawAroundTool()
{
    // Redraw and CenterImage may notify the tool themselves within this pair, so a tool has to
    // cope with nested BeforeRedraw and AfterRedraw calls.
    if (FMouseHandler)
        FMouseHandler->BeforeRedraw();
    Redraw(false);
    if (FMouseHandler)
        FMouseHandler->AfterRedraw();
}

// ---- Scrolling, resizing, painting --------------------------------------------------------------------

bool TImageScrollBox::HorzScrollBarVisible() const
{
    return horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

bool TImageScrollBox::VertScrollBarVisible() const { return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }
int TImageScrollBox::HorzPosition() const { return horizontalScrollBar()->value(); }
int TImageScrollBox::VertPosition() const { return verticalScrollBar()->value(); }
void TImageScrollBox::SetHorzPosition(int Value) { horizontalScrollBar()->setValue(Value); }
void TImageScrollBox::SetVertPosition(int Value) { verticalScrollBar()->setValue(Value); }

void TImageScrollBox::scrollContentsBy(int Dx, int Dy)
{
    // The client area's pixels move with the picture; only what comes into view is painted.
    viewport()->scroll(Dx, Dy);
    PlaceImage();
    // A windowed display follows the viewport: once the window around it has moved by more than a few scroll
    // steps (or the viewport left the window), the display renders the new window.
    if (!FRedrawing && FRenderer && FDisplayWindow.size() != FDisplayedSize) {
        const QRect wanted = WindowAroundViewport();
        const QRect visible = QRect(-FImage->pos(), viewport()->size()) & QRect(QPoint(0, 0), FDisplayedSize);
        const QPoint moved = wanted.topLeft() - FDisplayWindow.topLeft();
        // The half viewport of margin hides small moves, so they cost no rendering. A changed
        // window size, as when it is clipped at the picture's edge, also triggers the update.
        if (!FDisplayWindow.contains(visible) || std::abs(moved.x()) > CWindowSlack ||
            std::abs(moved.y()) > CWindowSlack || wanted.size() != FDisplayWindow.size()) {
            if (FRenderMovedWindowWhole)
                RenderWindow(wanted);
            else
                MoveWindow(wanted);
            if (OnRedraw)
                OnRedraw(FGraphic.get());
        }
    }
    UpdateOverlay();
}

void TImageScrollBox::MoveWindow(const QRect& Window)
{
    // If the old window covers rows 1700 to 2899 and the new one 1800 to 2999 in the same columns,
    // rows 1800 to 2899 are kept and only the 100 rows below them are rendered; the other three
    // bands are empty.
    const QRect kept = FDisplayWindow & Window;
    const TImageFormat format = FDisplayedGraphic->ImageFormat();
    const int depth = GetBitDepth(format);
    // Pictures of less than a byte a pixel, a jump past the old window, and a window the ring cannot hold
    // render the whole new window.
    if (kept.isEmpty() || depth < 8 || Window.width() > FPaintRing.width() || Window.height() > FPaintRing.height()) {
        RenderWindow(Window);
        return;
    }
    // The new parts: the bands above and below what is kept, and those left and right of it.
    const QRect bands[] = {QRect(Window.left(), Window.top(), Window.width(), kept.top() - Window.top()),
                           QRect(QPoint(Window.left(), kept.bottom() + 1), Window.bottomRight()),
                           QRect(QPoint(Window.left(), kept.top()), QPoint(kept.left() - 1, kept.bottom())),
                           QRect(QPoint(kept.right() + 1, kept.top()), QPoint(Window.right(), kept.bottom()))};
    // The bands are small: on this thread, since waking helpers on a busy machine costs more than they save.
    const int threads = FRenderer->MaxThreads;
    FRenderer->MaxThreads = 1;
    const auto restore = qScopeGuard([&] { FRenderer->MaxThreads = threads; });
    // In the ring a picture pixel keeps its place while the window moves, so the kept part needs
    // no copying. The bands land on places the old window gave up, which holds because the new
    // window fits in the ring.
    if (format == ifTrueColor) {
        // Only the ring takes the bands; DisplayedGraphic follows when it is asked for.
        for (const QRect& band : bands)
            if (!band.isEmpty())
                PutIntoRing(*DisplayedPart(band, false), band);
        FDisplayWindow = Window;
        FDisplayStale = true;
        return;
    }
    const int bytes = depth / 8;
    // The window before the last move lends its memory: fresh memory costs more to touch than to fill.
    std::unique_ptr<TDibGraphic> next = FSpareDisplay ? std::move(FSpareDisplay) : std::make_unique<TDibGraphic>();
    // The old contents need no clearing: the kept part and the four bands together cover the
    // window exactly, so each pixel is written below.
    next->NewImageToOverwrite(Window.width(), Window.height(), format, FDisplayedGraphic->Palette(), 0, 0);
    // origin is the picture position of the first pixel in from; both offsets are relative to it.
    // Whole bytes per pixel are assured by the depth test above.
    const auto copy = [&](const TDibGraphic& from, QPoint origin, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(next->ScanLine(y - Window.top()) + size_t(area.left() - Window.left()) * bytes,
                        from.ScanLine(y - origin.y()) + size_t(area.left() - origin.x()) * bytes,
                        size_t(area.width()) * bytes);
    };
    copy(*FDisplayedGraphic, FDisplayWindow.topLeft(), kept);
    for (const QRect& band : bands)
        if (!band.isEmpty()) {
            const std::unique_ptr<TDibGraphic> part = DisplayedPart(band, false);
            copy(*part, band.topLeft(), band);
            PutIntoRing(*part, band);
        }
    // The old display becomes the spare for the next move. The window must change together with
    // the graphic, as its corner is the origin for reading it.
    FSpareDisplay = std::exchange(FDisplayedGraphic, std::move(next));
    FDisplayWindow = Window;
}

void TImageScrollBox::ScrollAction(int Action)
{
    if (Action == QAbstractSlider::SliderNoAction)
        return;
    // A drag of the bar brings many actions but reports one beginning; the flag holds until
    // EndScroll.
    if (!FScrolling) {
        FScrolling = true;
        if (OnBeginScroll)
            OnBeginScroll(this);
    }
    // A key or the wheel on the bar: the action is the whole scroll.
    if (!FBarPressed)
        EndScroll();
}

void TImageScrollBox::EndScroll()
{
    if (!FScrolling)
        return;
    // Cleared before the handler runs, so a handler that leads back here does not report the end
    // twice.
    FScrolling = false;
    if (OnEndScroll)
        OnEndScroll(this);
}

void TImageScrollBox::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // Done before the size test, because the overlay must also follow a viewport that changed only
    // through its bars.
    FOverlay->setGeometry(viewport()->rect());
    // The viewport's own resizes (a scroll bar shown or hidden) come here too: only the box's count.
    if (size() == FLastSize)
        return;
    FLastSize = size();
    if (!FRedrawing)
        Redraw(false);
}

void TImageScrollBox::paintEvent(QPaintEvent* Event)
{
    QPainter painter(viewport());
    // Background only; the picture's pixels are drawn by PaintImage.
    painter.fillRect(Event->rect(), palette().window());
}

void TImageScrollBox::PaintImage(QPainter& Painter, const QRect& Rect) const
{
    // Rect in displayed-picture pixels; the ring holds the window's, in at most four pieces for a rectangle.
    const QRect area = Rect & FDisplayWindow;
    if (area.isEmpty() || FPaintRing.isNull())
        return;
    const int rw = FPaintRing.width(), rh = FPaintRing.height();
    for (int y = area.top(); y <= area.bottom();) {
        const int ry = y % rh, h = std::min(area.bottom() + 1 - y, rh - ry);
        for (int x = area.left(); x <= area.right();) {
            // With a ring 1600 wide, columns 1500 to 1899 are drawn as 100 pixels from ring column
            // 1500 and 300 from ring column 0.
            const int rx = x % rw, w = std::min(area.right() + 1 - x, rw - rx);
            Painter.drawImage(QPoint(x, y), FPaintRing, QRect(rx, ry, w, h));
            x += w;
        }
        y += h;
    }
}

void TImageScrollBox::UpdateOverlay()
{
    // Shown only while the tool draws: a scroll then moves the client area's pixels without repainting them.
    const bool shown = FMouseHandler && FMouseHandler->HasOverlay();
    if (shown) {
        FOverlay->setGeometry(viewport()->rect());
        // Raised each time, so that it stays above sibling widgets.
        FOverlay->raise();
        FOverlay->update();
    }
    FOverlay->setVisible(shown);
}

}  // namespace brs
