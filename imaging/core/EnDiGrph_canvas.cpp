// TDibGraphic's canvas (a QPainter over the pixels or over a true-colour copy of a palette image), drawing
// the graphic onto another painter, and the true-colour QImage copy.
#include "EnDiGrph.h"

#include <algorithm>

namespace brs {

// The painter shared by every open TDibCanvas of one graphic. Owner is cleared when the graphic ends the
// canvas, so handles that outlive it see a closed canvas.
struct TDibCanvasState {
    TDibGraphic* Owner = nullptr;
    QImage Target;
    QPainter Painter;
    int Users = 0;
    bool MapsBack = false;
};

// ---- TDibCanvas ---------------------------------------------------------------------------------------------

TDibCanvas::TDibCanvas(std::shared_ptr<TDibCanvasState> State) : FState(std::move(State)) {}

TDibCanvas::TDibCanvas(TDibCanvas&& Other) noexcept : FState(std::move(Other.FState)) {}

TDibCanvas& TDibCanvas::operator=(TDibCanvas&& Other) noexcept
{
    if (this != &Other) {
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
            state->Target = QImage(FBits.get(), Width(), Height(), FScanLineSize, QImage::Format_BGR888);
        } else {
            state->Target = ToQImage();
            state->MapsBack = true;
        }
        if (state->Target.isNull()) throw Exception(QStringLiteral("Out of resources"));
        if (!state->Painter.begin(&state->Target))
            throw EVavuvuroError(QStringLiteral("Cannot draw on this image"));
        state->Owner = this;
        FCanvas = std::move(state);
    }
    ++FCanvas->Users;
    return TDibCanvas(FCanvas);
}

void TDibGraphic::EndCanvas()
{
    if (!FCanvas) return;
    const std::shared_ptr<TDibCanvasState> state = std::move(FCanvas);
    state->Owner = nullptr;
    state->Painter.end();
    if (state->MapsBack) MapCanvasBack(state->Target);
}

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
    // Rows of bytes or bits are converted by Qt through a view of them; the palette's every entry is taken, as
    // the row reader does, so that an index past the used entries gives the same colour either way.
    if (FImageFormat == ifTrueColor || FImageFormat == ifBlackWhite || FImageFormat == ifGray256 ||
        FImageFormat == ifColor256) {
        QImage view;
        if (FImageFormat == ifTrueColor) {
            view = QImage(FBits.get(), w, h, FScanLineSize, QImage::Format_BGR888);
        } else {
            const bool mono = FImageFormat == ifBlackWhite;
            view = QImage(FBits.get(), w, h, FScanLineSize, mono ? QImage::Format_Mono : QImage::Format_Indexed8);
            QList<QRgb> table(mono ? 2 : 256);
            for (int i = 0; i < table.size(); ++i) {
                const TPaletteEntry& e = FPalette.palPalEntry[i];
                table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
            }
            view.setColorTable(table);
        }
        QImage image = view.convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) throw Exception(QStringLiteral("Out of resources"));
        return image;
    }
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) throw Exception(QStringLiteral("Out of resources"));
    std::vector<TRgb> line(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        ReadRgbRow(y, line.data());
        auto* dest = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) dest[x] = 0xFF000000U | (line[x].AsInteger() & 0xFFFFFFU);
    }
    return image;
}

QImage TDibGraphic::DisplayImage() const
{
    const int w = Width(), h = Height();
    uchar* bits = FBits.get();
    switch (FImageFormat) {
    case ifTrueColor: return QImage(bits, w, h, FScanLineSize, QImage::Format_BGR888);
    case ifBlackWhite:
    case ifGray256:
    case ifColor256: {
        // The rows as they are, with the palette as colour table (indices past its entries show black).
        QImage view(bits, w, h, FScanLineSize, FImageFormat == ifBlackWhite ? QImage::Format_Mono : QImage::Format_Indexed8);
        QList<QRgb> table(FImageFormat == ifBlackWhite ? 2 : 256, qRgb(0, 0, 0));
        for (int i = 0; i < std::min<int>(FPalette.palNumEntries, table.size()); ++i) {
            const TPaletteEntry& e = FPalette.palPalEntry[i];
            table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
        }
        view.setColorTable(table);
        return view;
    }
    default: {
        // Qt has no 4-bit format: the rows become bytes.
        QImage view(w, h, QImage::Format_Indexed8);
        if (view.isNull()) throw Exception(QStringLiteral("Out of resources"));
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = ScanLine(y);
            uint8_t* dest = view.scanLine(y);
            for (int x = 0; x + 1 < w; x += 2) {
                dest[x] = row[x >> 1] >> 4;
                dest[x + 1] = row[x >> 1] & 0x0F;
            }
            if (w & 1) dest[w - 1] = row[w >> 1] >> 4;
        }
        QList<QRgb> table(16, qRgb(0, 0, 0));
        for (int i = 0; i < std::min<int>(FPalette.palNumEntries, 16); ++i) {
            const TPaletteEntry& e = FPalette.palPalEntry[i];
            table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
        }
        view.setColorTable(table);
        return view;
    }
    }
}

namespace {

// The part of Rect the painter can show (its device and clip), in the painter's coordinates; empty when
// the painter's transform does more than move, or nothing of Rect shows.
QRect VisiblePart(const QPainter& Canvas, const QRect& Rect)
{
    if (Rect.width() <= 0 || Rect.height() <= 0 || Canvas.transform().type() > QTransform::TxTranslate) return {};
    QRect area = Rect;
    if (const QPaintDevice* device = Canvas.device())
        area &= Canvas.transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (Canvas.hasClipping()) area &= Canvas.clipBoundingRect().toAlignedRect();
    return area;
}

// For each of Count places from First on a side of Length stretched from Size pixels: the source pixel
// whose centre is nearest (the pixel under the place's centre).
std::vector<int> NearestPixels(int First, int Count, int Length, int Size)
{
    std::vector<int> map(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        map[i] = std::clamp(int((int64_t(2 * (First + i) + 1) * Size) / (int64_t(2) * Length)), 0, Size - 1);
    return map;
}

}  // namespace

QImage TDibGraphic::SampleForDisplay(const QRect& Rect, const QRect& Visible, const TRgb* Transparent) const
{
    const std::vector<int> columns = NearestPixels(Visible.x() - Rect.x(), Visible.width(), Rect.width(), Width());
    const std::vector<int> rows = NearestPixels(Visible.y() - Rect.y(), Visible.height(), Rect.height(), Height());
    QImage shown(Visible.size(), Transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (shown.isNull()) throw Exception(QStringLiteral("Out of resources"));
    const uint32_t key = Transparent ? Transparent->AsInteger() & 0xFFFFFFU : 0;
    const auto shownColor = [&](uint32_t rgb) -> QRgb {
        return Transparent && rgb == key ? 0 : 0xFF000000U | rgb;
    };
    QRgb table[256];
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = FPalette.palPalEntry[i];
        table[i] = i < FPalette.palNumEntries ? shownColor(uint32_t(e.peRed) << 16 | e.peGreen << 8 | e.peBlue)
                                              : shownColor(0);
    }
    for (int y = 0; y < Visible.height(); ++y) {
        const uint8_t* row = ScanLine(rows[y]);
        auto* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
        const int w = Visible.width();
        switch (FImageFormat) {
        case ifTrueColor:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + 3 * int64_t(columns[x]);
                out[x] = shownColor(uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
            }
            break;
        case ifGray256:
        case ifColor256:
            for (int x = 0; x < w; ++x) out[x] = table[row[columns[x]]];
            break;
        default:
            for (int x = 0; x < w; ++x) out[x] = table[FReader(row, columns[x])];
            break;
        }
    }
    return shown;
}

void TDibGraphic::Draw(QPainter& Canvas, const QRect& Rect)
{
    if (!IsEmpty()) {
        // On a palette screen the display palette is prepared; a QPainter realises none, so what follows
        // draws the same either way.
        if (IsPaletteScreen()) CreateOptimizedPalette();
        TRgb key;
        if (Transparent()) {
            const TColor c = EffectiveTransparentColor(*this);
            key = MakeRgb(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
        }
        // Palette images and transparent drawing sample only the pixels that show; true colour is
        // stretched by Qt straight from the pixel memory; a painter that scales or turns gets the whole
        // picture.
        const QRect visible = FImageFormat != ifTrueColor || Transparent() ? VisiblePart(Canvas, Rect) : QRect();
        if (!visible.isEmpty()) {
            Canvas.drawImage(visible.topLeft(), SampleForDisplay(Rect, visible, Transparent() ? &key : nullptr));
        } else if (Canvas.transform().type() > QTransform::TxTranslate || FImageFormat == ifTrueColor) {
            const QImage source = DisplayImage();
            if (Transparent()) {
                StretchBltTransparent(Canvas, Rect.left(), Rect.top(), Rect.width(), Rect.height(), source, 0, 0,
                                      Width(), Height(), TColor(key.Red | key.Green << 8 | key.Blue << 16));
            } else {
                Canvas.save();
                Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);  // colour on colour: nearest pixel
                Canvas.drawImage(Rect, source);
                Canvas.restore();
            }
        }
    }
    if (OnDrawn) OnDrawn(this);
}

TColor EffectiveTransparentColor(const TDibGraphic& Graphic)
{
    const int right = Graphic.Width() - 1, bottom = Graphic.Height() - 1;
    TRgb c;
    switch (Graphic.TransparentPixel()) {
    case tpTopLeft: c = Graphic.GetRGB(0, 0); break;
    case tpTopRight: c = Graphic.GetRGB(right, 0); break;
    case tpBottomLeft: c = Graphic.GetRGB(0, bottom); break;
    case tpBottomRight: c = Graphic.GetRGB(right, bottom); break;
    case tpUseTransparentColor: c = Graphic.TransparentColor(); break;
    default: throw Exception(QStringLiteral("Invalid TransparentPixel"));
    }
    return TColor(c.Red | c.Green << 8 | c.Blue << 16);
}

void StretchBltTransparent(QPainter& Dest, int X, int Y, int Width, int Height, const QImage& Source, int SourceX,
                           int SourceY, int SourceWidth, int SourceHeight, TColor TransparentColor)
{
    // The source area with the transparent colour's pixels made fully transparent; stretched nearest
    // pixel, so every destination pixel is either the source's colour or left alone.
    const QRect area = QRect(SourceX, SourceY, SourceWidth, SourceHeight).intersected(Source.rect());
    if (area.isEmpty() || Width == 0 || Height == 0) return;
    QImage masked = Source.copy(area).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(TransparentColor & 0xFF, (TransparentColor >> 8) & 0xFF, (TransparentColor >> 16) & 0xFF);
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if (row[x] == key) row[x] = 0;
    }
    Dest.save();
    Dest.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Dest.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Dest.drawImage(QRect(X, Y, Width, Height), masked,
                   QRect(SourceX - area.x(), SourceY - area.y(), SourceWidth, SourceHeight));
    Dest.restore();
}

}  // namespace brs
