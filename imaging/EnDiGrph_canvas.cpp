// TDibGraphic's canvas (a QPainter over the pixels or over a true-colour copy of a palette image), drawing
// the graphic onto another painter, and the true-colour QImage copy.
#include "EnDiGrph.h"

namespace brs {

// The painter shared by every open TDibCanvas of one graphic. Owner is cleared when the graphic ends the
// canvas, so handles that outlive it see a closed canvas.
struct TDibCanvasState {
    TDibGraphic* Owner = nullptr;
    // Either a view of the graphic's own pixels or a 32-bit copy. It stands before Painter so that
    // it is destroyed after it, since a painter must not outlive its device.
    QImage Target;
    QPainter Painter;
    // Open handles sharing the painter; the canvas ends when this falls to 0.
    int Users = 0;
    // True when Target is a copy whose changes must be turned back into palette indices.
    bool MapsBack = false;
};

// ---- TDibCanvas ---------------------------------------------------------------------------------------------

TDibCanvas::TDibCanvas(std::shared_ptr<TDibCanvasState> State) : FState(std::move(State)) {}

// The source is left without a state, so its destructor does not lower Users a second time.
TDibCanvas::TDibCanvas(TDibCanvas&& Other) noexcept : FState(std::move(Other.FState)) {}

TDibCanvas& TDibCanvas::operator=(TDibCanvas&& Other) noexcept
{
    if (this != &Other) {
        // The handle's present canvas must be given up first; overwriting FState alone would leave
        // Users too high and that canvas would not end.
        Close();
        FState = std::move(Other.FState);
    }
    return *this;
}

TDibCanvas::~TDibCanvas() { Close(); }

bool TDibCanvas::IsOpen() const { return FState && FState->Owner; }

QPainter& TDibCanvas::Painter() const
{
    if (!IsOpen()) throw EVavuvuroError(QStringLiteral("The canvas is closed"));
    return FState->Painter;
}

void TDibCanvas::Close()
{
    if (!FState) return;
    // Emptying FState first makes a second Close do nothing, and the local pointer keeps the state
    // alive through EndCanvas. With two handles, the first Close lowers Users to 1 and the second
    // to 0, which ends the canvas.
    const std::shared_ptr<TDibCanvasState> state = std::move(FState);
    if (state->Owner && --state->Users == 0) state->Owner->EndCanvas();
}

// ---- The graphic's side -----------------------------------------------------------------------------------------

TDibCanvas TDibGraphic::Canvas()
{
    if (IsEmpty()) throw EVavuvuroError(QStringLiteral("Cannot draw on an empty image"));
    if (!FCanvas) {
        auto state = std::make_shared<TDibCanvasState>();
        if (FImageFormat == ifTrueColor) {
            // Wraps the pixels without copying, so painting changes the graphic at once and the
            // buffer must stay in place while the canvas is open.
            state->Target = QImage(FBits.get(), Width(), Height(), FScanLineSize, QImage::Format_BGR888);
        } else {
            state->Target = ToQImage();
            state->MapsBack = true;
        }
        if (state->Target.isNull()) throw Exception(QStringLiteral("Out of resources"));
        if (!state->Painter.begin(&state->Target))
            throw EVavuvuroError(QStringLiteral("Cannot draw on this image"));
        state->Owner = this;
        // Stored only once the painter has begun, so an exception above leaves the graphic with no
        // canvas.
        FCanvas = std::move(state);
    }
    ++FCanvas->Users;
    return TDibCanvas(FCanvas);
}

void TDibGraphic::EndCanvas()
{
    if (!FCanvas) return;
    // Handles still open see a closed canvas from here on. The painter must end before the copy is
    // read back.
    const std::shared_ptr<TDibCanvasState> state = std::move(FCanvas);
    state->Owner = nullptr;
    state->Painter.end();
    if (state->MapsBack) MapCanvasBack(state->Target);
}

// Unlike EndCanvas, throws away what was painted on the copy of a palette image.
void TDibGraphic::AbandonCanvas()
{
    if (!FCanvas) return;
    FCanvas->Owner = nullptr;
    FCanvas->Painter.end();
    FCanvas.reset();
}

void TDibGraphic::MapCanvasBack(const QImage& Drawn)
{
    const int w = Width(), h = Height();
    for (int y = 0; y < h; ++y) {
        const auto* drawn = reinterpret_cast<const QRgb*>(Drawn.constScanLine(y));
        uint8_t* row = ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t color = drawn[x] & 0xFFFFFFU;
            const TPaletteEntry& e = FPalette.palPalEntry[FReader(row, x)];
            // A pixel that still shows its entry's colour keeps its index. This matters when a
            // palette holds a colour twice: with entries 3 and 9 both black, an untouched 9 must
            // not turn into 3.
            if (color != (uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue))
                FWriter(row, x, FConverter->GetIndex(TRgb::FromInteger(color)));
        }
    }
}

QImage TDibGraphic::ToQImage() const
{
    if (IsEmpty()) return {};
    const int w = Width(), h = Height();
    // Four bytes a pixel: a small palette image may still need far more than its own memory.
    if (int64_t(w) * h * 4 > MaxImageBytes)
        throw EVavuvuroError(QStringLiteral("The image of %1 x %2 pixels is too large to copy").arg(w).arg(h));
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) throw Exception(QStringLiteral("Out of resources"));
    std::vector<TRgb> line(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        ReadRgbRow(y, line.data());
        auto* dest = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xFF.
        for (int x = 0; x < w; ++x) dest[x] = 0xFF000000U | (line[x].AsInteger() & 0xFFFFFFU);
    }
    return image;
}

void TDibGraphic::Draw(QPainter& Canvas, const QRect& Rect)
{
    if (!IsEmpty()) {
        const QImage source = FImageFormat == ifTrueColor
                                  ? QImage(static_cast<const uchar*>(FBits.get()), Width(), Height(), FScanLineSize,
                                           QImage::Format_BGR888)
                                  : ToQImage();
        Canvas.save();
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);  // colour on colour: nearest pixel
        Canvas.drawImage(Rect, source);
        Canvas.restore();
    }
    // Called for an empty image too, when nothing was drawn.
    if (OnDrawn) OnDrawn(this);
}

}  // namespace brs
