// The marks: geometry at the view's zoom, the resizer of edit mode, the pictures of each kind and the
// mouse handed to the editor's events.
#include "viewer/annotations/EnAnEdit.h"

#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnMisc.h"
#include "viewer/uViewerLog.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brs {

namespace {

// Marks larger than this are drawn at a smaller scale (a 4096 x 4096 picture).
constexpr int64_t CMaxMarkPixels = int64_t(1) << 24;
// Display coordinates are kept within what a control can take.
constexpr double CMaxDisplayCoordinate = 1 << 24;

QRgb RgbOf(TColor Color)
{
    const uint32_t c = uint32_t(ColorFromSysColor(Color));
    return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

int Scaled(int Value, double Zoom)
{
    return int(RoundHalfEven(std::clamp(Value * Zoom / 100, -CMaxDisplayCoordinate, CMaxDisplayCoordinate)));
}

// The font of a mark for drawing at Points, without smoothing so that keyed colours stay exact.
QFont DrawingFont(const TFont& Font, int Points)
{
    QFont font = Font.ToQFont();
    font.setPointSize(std::max(1, Points));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

constexpr int CTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// The raster engine shares a raster operation's fill of about a hundred rows or more out among the GUI
// thread pool's threads and waits for them: for a thin band the hand-over costs a hundred times the pixels,
// and a layer of thousands of highlighting marks spent seconds a paint in it. Fills of at most this many
// device rows stay on the painting thread.
constexpr int CRowsPerFill = 64;

// Fills R (in Canvas's coordinates) as Canvas.fillRect does, in fills of at most CRowsPerFill device rows:
// the device rectangle is R mapped by the canvas's transform with its edges rounded, as the raster engine
// takes a rectangle under a transform that only scales and moves.
void FillInRows(QPainter& Canvas, const QRectF& R, const QColor& Colour)
{
    const QTransform t = Canvas.transform();
    if (t.type() > QTransform::TxScale) {
        Canvas.fillRect(R, Colour);
        return;
    }
    const QRectF d = t.mapRect(R);
    int left = qRound(d.left()), right = qRound(d.right()), top = qRound(d.top()), bottom = qRound(d.bottom());
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (bottom - top <= CRowsPerFill) {
        Canvas.fillRect(R, Colour);
        return;
    }
    Canvas.setWorldTransform(QTransform());
    for (int y = top; y < bottom; y += CRowsPerFill)
        Canvas.fillRect(QRect(left, y, right - left, std::min(CRowsPerFill, bottom - y)), Colour);
    Canvas.setWorldTransform(t);
}

}  // namespace

int ScreenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? Round(screen->logicalDotsPerInch()) : 96;
}

// ---- The base mark -------------------------------------------------------------------------------------

TGenericMark::TGenericMark(TAnnotationsEditor* Editor)
    : QWidget(Editor ? Editor->MarkParent() : nullptr),
      FEditor(Editor ? *Editor : throw Exception(TranslateText(QStringLiteral("Invalid Parent for Mark"))))
{
    FLimitRect = Editor->ImageRect();
    FResolution = Editor->Resolution();
    setAttribute(Qt::WA_NoSystemBackground);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

TGenericMark::~TGenericMark()
{
    delete FResizer.data();
    FEditor.Forget(this);
}

void TGenericMark::SetImageBounds(const TMarkRect& R)
{
    FImageBounds = R;
    if (!FLimitRect.IsEmpty()) {
        FImageBounds.Left = std::max(FImageBounds.Left, FLimitRect.Left);
        FImageBounds.Top = std::max(FImageBounds.Top, FLimitRect.Top);
        FImageBounds.Right = std::min(FImageBounds.Right, FLimitRect.Right);
        FImageBounds.Bottom = std::min(FImageBounds.Bottom, FLimitRect.Bottom);
    }
    PlaceAt(FZoom);
    update();
}

void TGenericMark::PlaceAt(double Zoom)
{
    // The marks live on the inner image, which scrolls with the picture: no scroll offset.
    const int l = Scaled(FImageBounds.Left, Zoom), t = Scaled(FImageBounds.Top, Zoom);
    const int r = Scaled(FImageBounds.Right, Zoom), b = Scaled(FImageBounds.Bottom, Zoom);
    const QRect before = geometry();
    setGeometry(l, t, std::max(0, r - l), std::max(0, b - t));
    FollowWithResizer();
    if (!FStandIn && FEditor.DrawnAsLayer() && Shown() && before != geometry()) {
        FEditor.LayerChanged(before);
        FEditor.LayerChanged(geometry());
    }
}

void TGenericMark::SetZoom(double Z)
{
    FZoom = Z;
    PlaceAt(Z);
}

void TGenericMark::SetResolution(int Value)
{
    if (Value == FResolution)
        return;
    FResolution = Value;
    Changed();
}

void TGenericMark::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Changed();
}

void TGenericMark::SetMarkVisible(bool Value)
{
    FMarkVisible = Value;
    ApplyVisibility();
}

bool TGenericMark::Shown() const { return FMarkVisible && FEditor.Visible(); }

void TGenericMark::ApplyVisibility()
{
    if (FStandIn)
        return;
    setVisible(Shown() && parentWidget() && !FEditor.DrawnAsLayer());
    if (FEditor.DrawnAsLayer())
        FEditor.LayerChanged(geometry());
    // A layer's mark is no control that shows: its resizer shows while the mark does.
    if (FResizer)
        FResizer->setVisible(FEditMode && (FEditor.DrawnAsLayer() ? Shown() : !isHidden()));
}

void TGenericMark::SetMarkEnabled(bool Value)
{
    setEnabled(Value);
    setAttribute(Qt::WA_TransparentForMouseEvents, !Value);
}

void TGenericMark::SetEditMode(bool On)
{
    if (On == FEditMode)
        return;
    FEditMode = On;
    // A layer's mark is edited on the display surface itself (hidden there), where its resizer shows.
    if (On && FEditor.DrawnAsLayer() && FEditor.DisplaySurface() && parentWidget() != FEditor.DisplaySurface()) {
        setParent(FEditor.DisplaySurface());
        hide();
        if (FResizer) {
            FResizer->SetTargetControl(nullptr);
            FResizer->SetTargetControl(this);
        }
    }
    if (On && !FResizer && parentWidget()) {
        FResizer = new TControlResizer(parentWidget());
        const auto changed = [this](TPersistent* s, QRect& o, QRect& n) { ResizerChanged(s, o, n); };
        FResizer->OnMoved = TControlResizerEvent::FromFunction(changed, this, 1);
        FResizer->OnResized = TControlResizerEvent::FromFunction(changed, this, 2);
        FResizer->Movable = FResizer->Resizable = true;
        FResizer->SetBoxColor(clBlue);
        FResizer->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(FResizer, &QWidget::customContextMenuRequested, FResizer, [this](const QPoint& p) {
            if (QMenu* menu = FEditor.PopupMenu())
                menu->popup(FResizer->mapToGlobal(p));
        });
        FResizer->SetTargetControl(this);
    }
    FollowWithResizer();
    ApplyVisibility();
}

void TGenericMark::FollowWithResizer()
{
    if (!FResizer || !FEditMode)
        return;
    const int box = FResizer->BoxSize();
    FResizer->SetBounds(geometry().adjusted(-box, -box, box, box));
    FResizer->raise();
}

void TGenericMark::ResizerChanged(TPersistent*, QRect&, QRect& NewBounds)
{
    FChangedByResizer = true;
    // The resizer stands BoxSize outside its target on every side.
    const int box = FResizer ? FResizer->BoxSize() : 0;
    const QRect r = NewBounds.adjusted(box, box, -box, -box);
    const auto image = [this](int v) { return int(RoundHalfEven(std::clamp(v / FZoom * 100, -2e9, 2e9))); };
    SetImageBounds({image(r.left()), image(r.top()), image(r.left() + r.width()), image(r.top() + r.height())});
}

void TGenericMark::Changed()
{
    if (FStandIn)
        return;
    if (FEditor.DrawnAsLayer())
        FEditor.LayerChanged(geometry());
    else
        update();
}

TGenericMark::TCanvasImage TGenericMark::NewMarkImage() const
{
    TCanvasImage c;
    c.W = FImageBounds.Right - FImageBounds.Left + 1;
    c.H = FImageBounds.Bottom - FImageBounds.Top + 1;
    if (c.W < 1 || c.H < 1)
        return c;
    const double pixels = double(c.W) * c.H;
    if (pixels > CMaxMarkPixels)
        c.Scale = std::sqrt(CMaxMarkPixels / pixels);
    c.Image = QImage(std::max(1, int(c.W * c.Scale)), std::max(1, int(c.H * c.Scale)), QImage::Format_RGB32);
    // Fonts are measured at 96 pixels per inch, as on the screen.
    c.Image.setDotsPerMeterX(3780);
    c.Image.setDotsPerMeterY(3780);
    return c;
}

QImage TGenericMark::ClearKey(QImage Image, QRgb Key)
{
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            if ((line[x] | 0xFF000000u) == (Key | 0xFF000000u))
                line[x] = 0;
    }
    return Image;
}

QImage TGenericMark::CreateMarkBitmap() const { return NewMarkImage().Image; }

bool TGenericMark::DrawDirect(QPainter&, int, int) const { return false; }

namespace {

// Canvas set up for a mark's DrawDirect: image scale over the display bounds, clipped to them.
class TDirectScope {
public:
    TDirectScope(QPainter& Canvas, const QRect& Target, int W, int H) : FCanvas(Canvas)
    {
        FCanvas.save();
        FCanvas.setClipRect(Target, Qt::IntersectClip);
        FCanvas.translate(Target.topLeft());
        FCanvas.scale(double(Target.width()) / W, double(Target.height()) / H);
        FCanvas.setRenderHint(QPainter::Antialiasing, false);
        FCanvas.setRenderHint(QPainter::TextAntialiasing, false);
    }
    ~TDirectScope() { FCanvas.restore(); }
    TDirectScope(const TDirectScope&) = delete;
    TDirectScope& operator=(const TDirectScope&) = delete;

private:
    QPainter& FCanvas;
};

// A font of Points points as the mark's picture measures it (96 pixels per inch), whatever the canvas's
// own resolution.
QFont PictureFont(const TFont& Font, int Points)
{
    QFont font = DrawingFont(Font, Points);
    font.setPixelSize(std::max(1, Round(std::max(1, Points) * 96 / 72.0)));
    return font;
}

}  // namespace

void TGenericMark::DrawTo(QPainter& Canvas, int Dx, int Dy) const
{
    if (width() < 1 || height() < 1)
        return;
    const int w = FImageBounds.Right - FImageBounds.Left + 1, h = FImageBounds.Bottom - FImageBounds.Top + 1;
    if (w < 1 || h < 1)
        return;
    {
        TDirectScope scope(Canvas, QRect(Dx, Dy, width(), height()), w, h);
        if (DrawDirect(Canvas, w, h))
            return;
    }
    const QImage picture = CreateMarkBitmap();
    if (picture.isNull() || width() < 1 || height() < 1)
        return;
    Canvas.drawImage(QRect(Dx, Dy, width(), height()), picture);
}

void TGenericMark::paintEvent(QPaintEvent*)
{
    try {
        QPainter painter(this);
        DrawTo(painter, 0, 0);
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "painting an annotation:" << e.Message();
    }
}

void TGenericMark::mousePressEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    FPressed = Event->button() == Qt::LeftButton;
    if (FEditor.OnMarkMouseDown)
        FEditor.OnMarkMouseDown(this, MouseButtonOf(Event->button()), ShiftStateOf(*Event), p.x(), p.y());
}

void TGenericMark::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    const bool click = FPressed && Event->button() == Qt::LeftButton && rect().contains(p);
    FPressed = false;
    if (FEditor.OnMarkMouseUp)
        FEditor.OnMarkMouseUp(this, MouseButtonOf(Event->button()), ShiftStateOf(*Event), p.x(), p.y());
    if (click && FEditor.OnMarkClick)
        FEditor.OnMarkClick(this);
}

void TGenericMark::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    if (FEditor.OnMarkMouseMove)
        FEditor.OnMarkMouseMove(this, ShiftStateOf(*Event), p.x(), p.y());
}

void TGenericMark::mouseDoubleClickEvent(QMouseEvent* Event)
{
    FPressed = false;
    if (FEditor.OnMarkDblClick)
        FEditor.OnMarkDblClick(this);
    mousePressEvent(Event);
}

void TGenericMark::contextMenuEvent(QContextMenuEvent* Event)
{
    if (QMenu* menu = FEditor.PopupMenu())
        menu->popup(Event->globalPos());
}

// ---- Sticky note --------------------------------------------------------------------------------------

TStickNoteMark::TStickNoteMark(TAnnotationsEditor* Editor) : TGenericMark(Editor)
{
    FFont.Name = QStringLiteral("Arial");
    FFont.SetSize(12);
    SetColor(clYellow);
}

void TStickNoteMark::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    Changed();
}

void TStickNoteMark::SetFont(const TFont& Value)
{
    FFont.Assign(const_cast<TFont*>(&Value));
    Changed();
}

QImage TStickNoteMark::CreateMarkBitmap() const
{
    TCanvasImage c = NewMarkImage();
    if (c.Image.isNull())
        return {};
    const int w = c.W, h = c.H;
    const QRgb key = Color() == clGray ? qRgb(255, 255, 255) : qRgb(128, 128, 128);
    c.Image.fill(key);
    {
        QPainter p(&c.Image);
        p.scale(c.Scale, c.Scale);
        const int grow = Zoom() > 100 ? 1 : 0;
        p.fillRect(QRect(0, 0, w - 1 + grow, h - 1 + grow), QColor(key));
        const int s = Round(w * 0.025);
        p.fillRect(QRect(QPoint(s, s), QPoint(w - 1, h - 1)), Qt::black);
        p.fillRect(QRect(0, 0, w - s, h - s), QColor(RgbOf(Color())));
        p.setFont(DrawingFont(FFont, Round(FFont.Size() * Resolution() / 72.0)));
        p.setPen(QColor(RgbOf(FFont.Color)));
        p.drawText(QRect(0, 0, w - s, h - s), CTextFlags, FText);
    }
    return ClearKey(c.Image, key);
}

bool TStickNoteMark::DrawDirect(QPainter& Canvas, int W, int H) const
{
    const QRgb key = Color() == clGray ? qRgb(255, 255, 255) : qRgb(128, 128, 128);
    const QRgb sheet = RgbOf(Color()), letters = RgbOf(FFont.Color);
    // Letters (or a sheet) in the left-out colour are left out: only the picture does that.
    if (letters == key || sheet == key)
        return false;
    const int s = Round(W * 0.025);
    Canvas.fillRect(QRect(QPoint(s, s), QPoint(W - 1, H - 1)), Qt::black);
    Canvas.fillRect(QRect(0, 0, W - s, H - s), QColor(sheet));
    Canvas.setFont(PictureFont(FFont, Round(FFont.Size() * Resolution() / 72.0)));
    Canvas.setPen(QColor(letters));
    Canvas.drawText(QRect(0, 0, W - s, H - s), CTextFlags, FText);
    return true;
}

// ---- Rectangle ----------------------------------------------------------------------------------------

TRectangleMark::TRectangleMark(TAnnotationsEditor* Editor) : TGenericMark(Editor) { SetColor(clLime); }

void TRectangleMark::SetHighlight(bool Value)
{
    if (Value == FHighlight)
        return;
    FHighlight = Value;
    Changed();
}

void TRectangleMark::SetFilled(bool Value)
{
    if (Value == FFilled)
        return;
    FFilled = Value;
    Changed();
}

void TRectangleMark::SetPenWidth(int Value)
{
    if (Value == FPenWidth)
        return;
    FPenWidth = Value;
    Changed();
}

QImage TRectangleMark::CreateMarkBitmap() const
{
    TCanvasImage c = NewMarkImage();
    if (c.Image.isNull())
        return {};
    if (FFilled) {
        c.Image.fill(RgbOf(Color()));
        return c.Image;
    }
    const QRgb key = Color() == clWhite ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    c.Image.fill(key);
    {
        QPainter p(&c.Image);
        p.scale(c.Scale, c.Scale);
        p.setPen(QPen(QColor(RgbOf(Color())), FPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, c.W - 1, c.H - 1));
    }
    return ClearKey(c.Image, key);
}

bool TRectangleMark::DrawDirect(QPainter& Canvas, int W, int H) const
{
    const QColor colour(RgbOf(Color()));
    // Highlighting ANDs the colour with what is below; the rest of the mark leaves it as it is.
    if (FHighlight)
        Canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    // A plain copy of a solid colour is filled on the thread however tall; an AND is filled in rows.
    const auto fill = [&](const QRectF& R) {
        if (FHighlight)
            FillInRows(Canvas, R, colour);
        else
            Canvas.fillRect(R, colour);
    };
    if (FFilled) {
        if (FHighlight)
            FillInRows(Canvas, QRectF(0, 0, W, H), colour);
        else
            Canvas.fillRect(QRect(0, 0, W, H), colour);
        return true;
    }
    // The outline as the square-capped, mitred pen of FPenWidth draws it around (0, 0) - (W - 1, H - 1), as
    // four filled bands: no stroke is computed, which for thousands of marks costs far more than the pixels.
    const double half = FPenWidth / 2.0, w = W - 1, h = H - 1;
    fill(QRectF(-half, -half, w + FPenWidth, FPenWidth));
    fill(QRectF(-half, h - half, w + FPenWidth, FPenWidth));
    fill(QRectF(-half, half, FPenWidth, h - FPenWidth));
    fill(QRectF(w - half, half, FPenWidth, h - FPenWidth));
    return true;
}

void TRectangleMark::DrawTo(QPainter& Canvas, int Dx, int Dy) const { TGenericMark::DrawTo(Canvas, Dx, Dy); }

// ---- Line ---------------------------------------------------------------------------------------------

TLineMark::TLineMark(TAnnotationsEditor* Editor) : TGenericMark(Editor) { SetColor(clNavy); }

void TLineMark::SetPenWidth(int Value)
{
    if (Value == FPenWidth)
        return;
    FPenWidth = Value;
    Changed();
}

void TLineMark::SetLineKind(uint8_t Value)
{
    if (Value == FLineKind)
        return;
    FLineKind = Value;
    Changed();
}

QImage TLineMark::CreateMarkBitmap() const
{
    TCanvasImage c = NewMarkImage();
    if (c.Image.isNull())
        return {};
    const int w = c.W, h = c.H;
    const QRgb key = Color() == clWhite ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    c.Image.fill(key);
    {
        QPainter p(&c.Image);
        p.scale(c.Scale, c.Scale);
        p.setPen(QPen(QColor(RgbOf(Color())), FPenWidth));
        const int o = Resizer() ? Resizer()->BoxSize() : 5;
        switch (FLineKind) {
        case 0: p.drawLine(0, o, w, o); break;
        case 1: p.drawLine(w - o, 0, w - o, h); break;
        case 2: p.drawLine(0, 0, w, h); break;
        case 3: p.drawLine(0, h, w, 0); break;
        default: break;
        }
    }
    return ClearKey(c.Image, key);
}

bool TLineMark::DrawDirect(QPainter& Canvas, int W, int H) const
{
    Canvas.setPen(QPen(QColor(RgbOf(Color())), FPenWidth));
    const int o = Resizer() ? Resizer()->BoxSize() : 5;
    switch (FLineKind) {
    case 0: Canvas.drawLine(0, o, W, o); break;
    case 1: Canvas.drawLine(W - o, 0, W - o, H); break;
    case 2: Canvas.drawLine(0, 0, W, H); break;
    case 3: Canvas.drawLine(0, H, W, 0); break;
    default: break;
    }
    return true;
}

// ---- Text ---------------------------------------------------------------------------------------------

TTextMark::TTextMark(TAnnotationsEditor* Editor) : TGenericMark(Editor)
{
    FFont.Name = QStringLiteral("Arial");
    FFont.SetSize(12);
    SetColor(clYellow);
}

void TTextMark::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    Changed();
}

void TTextMark::SetFont(const TFont& Value)
{
    FFont.Assign(const_cast<TFont*>(&Value));
    Changed();
}

QImage TTextMark::CreateMarkBitmap() const
{
    TCanvasImage c = NewMarkImage();
    if (c.Image.isNull())
        return {};
    const QRgb ground = RgbOf(FFont.Color) == qRgb(255, 255, 255) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    c.Image.fill(ground);
    {
        QPainter p(&c.Image);
        p.scale(c.Scale, c.Scale);
        p.setFont(DrawingFont(FFont, FFont.Size() * Round(Resolution() / 96.0)));
        p.setPen(QColor(RgbOf(FFont.Color)));
        p.drawText(QRect(0, 0, c.W, c.H), CTextFlags, FText);
    }
    return ClearKey(c.Image, RgbOf(Color()));
}

bool TTextMark::DrawDirect(QPainter& Canvas, int W, int H) const
{
    const QRgb letters = RgbOf(FFont.Color), key = RgbOf(Color());
    const QRgb ground = letters == qRgb(255, 255, 255) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    if (letters == key)
        return false;  // the letters themselves are left out: only the picture does that
    if (ground != key)
        Canvas.fillRect(QRect(0, 0, W, H), QColor(ground));
    Canvas.setFont(PictureFont(FFont, FFont.Size() * Round(Resolution() / 96.0)));
    Canvas.setPen(QColor(letters));
    Canvas.drawText(QRect(0, 0, W, H), CTextFlags, FText);
    return true;
}

// ---- Picture ------------------------------------------------------------------------------------------

TImageMark::TImageMark(TAnnotationsEditor* Editor) : TGenericMark(Editor) { SetColor(clBlack); }

void TImageMark::SetPicture(const QByteArray& Dib)
{
    if (Dib == FPicture)
        return;
    FPicture = Dib;
    Changed();
}

QImage TImageMark::CreateMarkBitmap() const
{
    QImage image;
    if (!FPicture.isEmpty()) {
        TDibGraphic picture;
        picture.AssignFromDIBHandle(FPicture);
        image = picture.ToQImage().convertToFormat(QImage::Format_RGB32);
    } else {
        TCanvasImage c = NewMarkImage();
        if (c.Image.isNull())
            return {};
        c.Image.fill(RgbOf(Color()));
        image = c.Image;
    }
    // The left-out colour is the lower-left pixel's.
    return FTransparent ? ClearKey(image, image.pixel(0, image.height() - 1)) : image;
}

}  // namespace brs
