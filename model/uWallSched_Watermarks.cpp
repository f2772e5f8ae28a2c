#include "uWallSched_Watermarks.h"

#include "uWallSched_Files.h"

#include "transforms/BlendModes.h"
#include "foundation/helpers/omPublic_Color.h"
#include "setup/uPublic.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/transforms/EnTransf.h"

#include <QBuffer>
#include <QFontMetrics>

#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// Copies Source's pixels onto Dest (true colour) with Source's top-left corner at (X, Y), clipped.
void PutPixels(const TDibGraphic& Source, TDibGraphic& Dest, int X, int Y)
{
    const int64_t x0 = std::max<int64_t>(0, -int64_t(X)), y0 = std::max<int64_t>(0, -int64_t(Y));
    const int64_t x1 = std::min<int64_t>(Source.Width(), int64_t(Dest.Width()) - X);
    const int64_t y1 = std::min<int64_t>(Source.Height(), int64_t(Dest.Height()) - Y);
    if (x0 >= x1) return;
    const bool trueColor = Source.ImageFormat() == ifTrueColor;
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* to = Dest.ScanLine(int(Y + y)) + 3 * (X + x0);
        if (trueColor) {
            std::copy_n(Source.ScanLine(int(y)) + 3 * x0, 3 * (x1 - x0), to);
            continue;
        }
        for (int64_t x = x0; x < x1; ++x, to += 3) {
            const TRgb c = Source.GetRGB(int(x), int(y));
            to[0] = c.Blue;
            to[1] = c.Green;
            to[2] = c.Red;
        }
    }
}

// Screen-blends Overlay into Graphic with its top-left corner at (X, Y) at Opacity, black as the key colour:
// the screen mode's rounding would lighten a pixel under black by up to one level, and black must leave the
// graphic as it is. So this is the blend of the whole graphic with a black bitmap that holds the overlay
// there, done on the covered part only. The graphic becomes true colour and keeps its resolution.
void ScreenOnto(TDibGraphic* Graphic, const TDibGraphic& Overlay, int X, int Y, int Opacity)
{
    if (Graphic->ImageFormat() != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.Apply(Graphic);
    }
    const int64_t left = std::max<int64_t>(X, 0), top = std::max<int64_t>(Y, 0);
    const int64_t right = std::min<int64_t>(int64_t(X) + Overlay.Width(), Graphic->Width());
    const int64_t bottom = std::min<int64_t>(int64_t(Y) + Overlay.Height(), Graphic->Height());
    if (left >= right || top >= bottom) return;
    const int w = int(right - left), h = int(bottom - top);
    TDibGraphic base, cover, result;
    base.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    cover.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < h; ++y)
        std::copy_n(Graphic->ScanLine(int(top) + y) + 3 * left, 3 * int64_t(w), base.ScanLine(y));
    PutPixels(Overlay, cover, int(X - left), int(Y - top));
    TBlender blender;
    blender.Blend(bmScreen, &base, &cover, result, Opacity, 7, clBlack, NoColor);
    for (int y = 0; y < h; ++y)
        std::copy_n(result.ScanLine(y), 3 * int64_t(w), Graphic->ScanLine(int(top) + y) + 3 * left);
}

// The picture as a bitmap: a GIF's first frame with its transparent colour as a colour.
void PictureBitmap(TGraphic* Picture, TDibGraphic& Dest)
{
    if (auto* gif = dynamic_cast<TGIFImage*>(Picture)) {
        if (TBitmap* first = gif->ImageBitmap()) {
            Dest.Assign(first);
            return;
        }
    }
    Dest.Assign(Picture);
}

// The transparent colour of the GIF's first frame, when it has one.
std::optional<TColor> GifTransparentColor(TGraphic* Picture)
{
    auto* gif = dynamic_cast<TGIFImage*>(Picture);
    if (!gif || gif->Images()->ItemCount() == 0) return std::nullopt;
    TGIFSubImage* frame = gif->Images()->Frame(0);
    if (!frame->Transparent()) return std::nullopt;
    TGIFColorMap* map = frame->UsedColorMap();
    const int index = frame->ControlExtension->TransparentIndex();
    if (!map || index >= map->Count()) return std::nullopt;
    return map->ColorAt(index);
}

// A PNG's colours composited onto black (OverBlack) and onto white (OverWhite) from the same file: where
// the two agree the picture is opaque, where they differ by 255 it is transparent, so the pair carries the
// alpha that the bitmaps cannot hold. Empty when the picture has no transparency or cannot be read.
struct TAlphaPair {
    TDibGraphic OverBlack, OverWhite;
    bool Valid = false;
    bool Empty() const { return !Valid; }
};

void ReadAlphaPair(const QByteArray& Data, TAlphaPair& pair)
{
    const auto load = [&](TDibGraphic& Into, TRgb Ground) {
        TPngGraphic png;
        png.SetOverwriteFileBackground(true);
        png.SetBackgroundColor(Ground);
        QByteArray bytes(Data);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        png.LoadFromStream(buffer);
        Into.Assign(&png);
        if (Into.ImageFormat() != ifTrueColor) {
            TImageFormatTransform convert;
            convert.TargetFormat = ifTrueColor;
            convert.Apply(&Into);
        }
    };
    try {
        load(pair.OverBlack, CBlackRgb);
        load(pair.OverWhite, CWhiteRgb);
    } catch (const Exception& e) {
        qCWarning(lcModel) << "Watermark: the PNG's transparency could not be read:" << e.Message();
        return;
    }
    pair.Valid = pair.OverBlack.Width() == pair.OverWhite.Width() && pair.OverBlack.Height() == pair.OverWhite.Height() &&
                 !pair.OverBlack.IsEmpty() && pair.OverBlack.DibBits() != pair.OverWhite.DibBits();
}

bool IsPng(const QByteArray& Data) { return Data.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)); }

// Draws the picture held by Pair onto Graphic at (X, Y) by its alpha: each channel becomes
// OverBlack + ground x (OverWhite - OverBlack) / 255, the ground where the picture is transparent.
void DrawByAlpha(TDibGraphic* Graphic, const TAlphaPair& Pair, int X, int Y)
{
    if (Graphic->ImageFormat() != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.Apply(Graphic);
    }
    const TDibGraphic& black = Pair.OverBlack;
    const TDibGraphic& white = Pair.OverWhite;
    const int64_t x0 = std::max<int64_t>(0, -int64_t(X)), y0 = std::max<int64_t>(0, -int64_t(Y));
    const int64_t x1 = std::min<int64_t>(black.Width(), int64_t(Graphic->Width()) - X);
    const int64_t y1 = std::min<int64_t>(black.Height(), int64_t(Graphic->Height()) - Y);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* b = black.ScanLine(int(y)) + 3 * x0;
        const uint8_t* w = white.ScanLine(int(y)) + 3 * x0;
        uint8_t* to = Graphic->ScanLine(int(Y + y)) + 3 * (X + x0);
        for (int64_t i = 0; i < 3 * (x1 - x0); ++i) {
            const int through = std::max(0, int(w[i]) - int(b[i]));
            to[i] = uint8_t(std::min(255, int(b[i]) + (int(to[i]) * through + 127) / 255));
        }
    }
}

}  // namespace

// ---- TImageWatermark ------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageWatermark,
    prop("Resource", &Self::Resource, &Self::SetResource),
    prop("Opacity", &Self::Opacity, &Self::SetOpacity).Default(256))

TImageWatermark::TImageWatermark(TCollection* Collection)
    : TPositionedObject(Collection), FResource(NewObject<THTMLResource>(nullptr))
{
    Watermarked = true;
    RelativeSizes = false;
    RelativityWidth = 640;
    RelativityHeight = 480;
}

TImageWatermark::~TImageWatermark() { Free(FResource); }

void TImageWatermark::ApplyTo(TDibGraphic* Graphic)
{
    if (!Enabled || !Graphic || Graphic->IsEmpty() || FResource->Data().isEmpty()) return;
    const QSize canvas(Graphic->Width(), Graphic->Height());
    TPicture picture;
    FResource->EnumPicture(&picture);
    TGraphic* shown = picture.Graphic();
    if (!shown || shown->Empty()) return;

    TDibGraphic placed;
    PictureBitmap(shown, placed);
    // A PNG with transparency travels as its two composites, turned and sized alike; the corners a turn
    // adds are transparent (black under black, white under white).
    TAlphaPair alpha;
    if (IsPng(FResource->Data())) ReadAlphaPair(FResource->Data(), alpha);
    const double rotation = EffectiveRotation();
    if (rotation != 0) {
        if (alpha.Empty()) {
            RotateGraphic(&placed, rotation, clWhite);
        } else {
            RotateGraphic(&alpha.OverBlack, rotation, clBlack);
            RotateGraphic(&alpha.OverWhite, rotation, clWhite);
        }
    }
    const TDibGraphic& sized = alpha.Empty() ? placed : alpha.OverBlack;
    if (RelativeSizes) {
        TResizeSettings settings(nullptr);
        settings.Width = ScaleVertical(canvas, sized.Width());
        settings.Height = ScaleAverage(canvas, sized.Height());
        // A relative size stays inside the picture: scaled for a canvas of another shape, a logo could
        // otherwise cover more than the whole image.
        if (settings.Width > canvas.width() || settings.Height > canvas.height()) {
            const double fit = std::min(double(canvas.width()) / std::max(1, int(settings.Width)),
                                        double(canvas.height()) / std::max(1, int(settings.Height)));
            settings.Width = std::max(1, int(settings.Width * fit));
            settings.Height = std::max(1, int(settings.Height * fit));
        }
        settings.Proportional = false;
        settings.MaintainRatio = true;
        settings.Interpolated = true;
        settings.Filter = sized.Width() < settings.Width || sized.Height() < settings.Height ? ifBSpline : ifLanczos3;
        if (alpha.Empty()) {
            ResizeGraphic(&placed, settings);
        } else {
            const int width = settings.Width, height = settings.Height;
            ResizeGraphic(&alpha.OverBlack, settings);
            settings.Width = width, settings.Height = height;
            ResizeGraphic(&alpha.OverWhite, settings);
        }
    }
    const TGeometryRect place = PlaceRect(canvas, sized.Width(), sized.Height());

    if (!alpha.Empty()) {
        // Screen-blending the picture composited onto black leaves the image as it was wherever the picture
        // is transparent; drawn over, the image shows through by the alpha.
        if (Watermarked) ScreenOnto(Graphic, alpha.OverBlack, place.Left, place.Top, FOpacity);
        else DrawByAlpha(Graphic, alpha, place.Left, place.Top);
        return;
    }
    if (Watermarked) {
        ScreenOnto(Graphic, placed, place.Left, place.Top, FOpacity);
        return;
    }
    TDibGraphic result;
    result.Assign(Graphic);
    {
        TDibCanvas drawing = result.Canvas();
        const QRect target(place.Left, place.Top, place.Right - place.Left, place.Bottom - place.Top);
        if (RelativeSizes || rotation != 0) {
            if (FResource->Extension().compare(QStringLiteral(".GIF"), Qt::CaseInsensitive) == 0) {
                try {
                    if (const std::optional<TColor> key = GifTransparentColor(shown)) {
                        placed.SetTransparentPixel(tpUseTransparentColor);
                        placed.SetTransparentColor(MakeRgb(uint8_t(GetRValue(*key)), uint8_t(GetGValue(*key)),
                                                           uint8_t(GetBValue(*key))));
                        placed.SetTransparent(true);
                    }
                } catch (const Exception& e) {
                    qCWarning(lcModel) << "Watermark: the GIF's transparent colour could not be read:" << e.Message();
                }
            }
            placed.Draw(*drawing, target);
        } else {
            shown->Draw(*drawing, target);
        }
    }
    Graphic->Assign(&result);
}

// ---- TImageWatermarks -----------------------------------------------------------------------------------

BRS_PUBLISHED(TImageWatermarks)

TImageWatermarks::TImageWatermarks(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageWatermark::StaticClass(), Name, {}, Owner)
{
}

void TImageWatermarks::ApplyTo(TDibGraphic* Graphic)
{
    for (int i = 0; i < Count(); ++i) Items(i)->ApplyTo(Graphic);
}

// ---- TImageWatermarkModel -------------------------------------------------------------------------------

BRS_PUBLISHED(TImageWatermarkModel, prop("Watermarks", &Self::Watermarks, &Self::SetWatermarks))

TImageWatermarkModel::TImageWatermarkModel(TComponent* Owner)
    : TXOMModel(Owner), FWatermarks(NewObject<TImageWatermarks>(QStringLiteral("Watermarks"), this))
{
}

TImageWatermarkModel::~TImageWatermarkModel() { Free(FWatermarks); }

QString UserWatermarksFile() { return UserDataDir() + QStringLiteral("effwatermarks.qvowat"); }

// ---- Blending routines ------------------------------------------------------------------------------------

void AddWatermark(TDibGraphic* Base, TGraphic* Overlay, int X, int Y)
{
    if (!Base || Base->IsEmpty() || !Overlay || Overlay->Empty()) return;
    Overlay->SetTransparent(true);
    if (auto* dib = dynamic_cast<TDibGraphic*>(Overlay)) {
        // Onto black, a bitmap drawn with black as its transparent colour is the bitmap itself; keying out
        // any other colour (a corner pixel's) would drop letters or a box of that colour.
        ScreenOnto(Base, *dib, X, Y, 256);
        return;
    }
    TDibGraphic drawn;
    drawn.NewImage(Overlay->Width(), Overlay->Height(), ifTrueColor, nullptr, 0, 0);
    {
        TDibCanvas drawing = drawn.Canvas();
        Overlay->Draw(*drawing, QRect(0, 0, drawn.Width(), drawn.Height()));
    }
    ScreenOnto(Base, drawn, X, Y, 256);
}

void ApplyWatermark(TDibGraphic* Graphic, const QString& Text)
{
    if (!Graphic || Graphic->IsEmpty()) return;
    const QString text = Text.isEmpty() ? WaterMarkText : Text;
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.Color = clBlack;
    int size = 20;
    while (QFontMetrics(CaptionQFont(font, size)).horizontalAdvance(text) > Graphic->Width() && size > 8) --size;
    const QFont drawn = CaptionQFont(font, size);
    const QFontMetrics metrics(drawn);

    // Only the band differs from black: it is the stamp.
    const int W = Graphic->Width(), H = Graphic->Height(), t = metrics.height();
    const int bandTop = Round(H / 2.0 - t / 2.0), bandBottom = Round(t / 2.0 + H / 2.0);
    if (bandBottom <= bandTop) return;
    TDibGraphic band;
    band.NewImage(W, bandBottom - bandTop, ifTrueColor, nullptr, 0, 0);
    {
        TDibCanvas drawing = band.Canvas();
        QPainter& painter = *drawing;
        const QColor bandColor(0x1F, 0x1F, 0x1F);
        painter.fillRect(QRect(0, 0, W, band.Height()), bandColor);
        painter.setFont(drawn);
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(bandColor);
        CenterText(painter, text, bandTop, QRect(0, -bandTop, W, H));
    }
    ScreenOnto(Graphic, band, 0, bandTop, 256);
}

}  // namespace brs
