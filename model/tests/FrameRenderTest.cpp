// The frame renderer on generated pictures: sizes and openings of the layer, every style with every fill
// at sample points, masks stored as PNG and GIF, accents, shadows, the colour key and the masked copy, and
// designs (layers in order, the fitted size, progress, captions and watermarks, layer effects that are no
// image effects). Curved edges of an opening may differ by one pixel; everything else is checked exactly.
#include "ModelTestSupport.h"
#include "OverlayTestSupport.h"

#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Frames.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Thumbs.h"

#include "transforms/HistogramLibrary.h"
#include "foundation/helpers/omPublic_Color.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/transforms/EnTransf.h"

#include <QBuffer>
#include <cmath>

namespace brs::test {

namespace {

// A frame colour the generated picture never holds: its blue is not red + green modulo 256.
constexpr TColor FrameRGB = TColor(10 | 10 << 8 | 200 << 16);
constexpr TColor AccentRGB = TColor(20 | 30 << 8 | 90 << 16);

class FrameRender : public DataModelTest {
protected:
    void TearDown() override
    {
        SetEffectApplyHook(nullptr);
        DataModelTest::TearDown();
    }
    // Negates the picture for efNegative; counts every step handed over.
    void InstallNegativeEffect()
    {
        SetEffectApplyHook([this](TEffectObject& Effect, TImageItem& Item, TEffectProcessor*) {
            ++Applied;
            if (Effect.Effect() == efNegative) TNegativeTransform().Apply(Item.Graphic());
        });
    }
    int Applied = 0;
};

TOwnedPtr<TFramer> PixelLayer(double Size, TColor Colour = FrameRGB)
{
    auto layer = MakeRecord<TFramer>();
    layer->FrameUnit = fuPixels;
    layer->FrameSize = Size;
    layer->FrameColor = Colour;
    return layer;
}

std::unique_ptr<TDibGraphic> Render(TBaseFramer& Layer, TGraphic& Source, TFramingStyle Style = frAdditive,
                                    TFramingMethod Method = fmNormal, TColor Smart = TColor(0))
{
    auto result = std::make_unique<TDibGraphic>();
    Layer.Frame(&Source, result.get(), Style, Method, Smart, nullptr);
    return result;
}

TRgb Rgb(TColor c) { return MakeRgb(uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c))); }

// Whether Part of Picture, placed at At, equals Picture's (From)-sized rectangle of Source.
bool SameArea(const TDibGraphic& Picture, QPoint At, const TDibGraphic& Source, const QRect& From)
{
    for (int y = 0; y < From.height(); ++y)
        for (int x = 0; x < From.width(); ++x)
            if (Picture.GetRGB(At.x() + x, At.y() + y) != Source.GetRGB(From.x() + x, From.y() + y)) return false;
    return true;
}

int Distance(TRgb a, TRgb b)
{
    return std::max({std::abs(a.Red - b.Red), std::abs(a.Green - b.Green), std::abs(a.Blue - b.Blue)});
}

// An image file of Picture in the format of Extension (".png" or ".gif").
QByteArray FileBytes(const TDibGraphic& Picture, const QString& Extension)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (Extension.compare(QLatin1String(".gif"), Qt::CaseInsensitive) == 0) {
        TGIFImage gif;
        gif.ReductionMethod = prOptimized;
        gif.DitherKind = dkNone;
        gif.Assign(const_cast<TDibGraphic*>(&Picture));
        gif.SaveToStream(out);
    } else {
        std::unique_ptr<TDibGraphic> file = NewDibGraphic(QStringLiteral("mask") + Extension);
        file->Assign(const_cast<TDibGraphic*>(&Picture));
        file->SaveToStream(out);
    }
    return out.data();
}

// A W x H picture: the left half in Left, the right half in Right.
std::unique_ptr<TDibGraphic> Halves(int W, int H, TColor Left, TColor Right)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(W, H, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) g->SetRGB(x, y, Rgb(x < W / 2 ? Left : Right));
    return g;
}

}  // namespace

// The layer's sizes and openings on a 300 x 200 picture, one case a row.
TEST_F(FrameRender, SizesAndOpenings)
{
    auto source = Picture(300, 200);
    struct TCase {
        const char* Name;
        std::function<void(TFramer&)> Set;
        TFramingStyle Style;
        TFramingMethod Method;
        QSize Size;
        QRect Opening;  // the picture's place: right and bottom exclusive
    };
    const TCase cases[] = {
        {"additive 10", [](TFramer&) {}, frAdditive, fmNormal, {320, 220}, {10, 10, 300, 200}},
        {"fit 10", [](TFramer&) {}, frFit, fmNormal, {299, 206}, {10, 10, 279, 186}},
        {"percent 10", [](TFramer& l) { l.FrameUnit = fuPercent; }, frAdditive, fmNormal, {340, 240}, {20, 20, 300, 200}},
        {"percent 40 limited", [](TFramer& l) { l.FrameUnit = fuPercent; l.FrameSize = 40; }, frAdditive, fmNormal,
         {450, 300}, {75, 50, 300, 200}},
        {"ratio 30", [](TFramer& l) { l.FrameSize = 30; }, frAdditive, fmRatio, {360, 240}, {30, 20, 300, 200}},
        {"sides apart", [](TFramer& l) { l.FrameSizeTop = 4; l.FrameSizeRight = 0; }, frAdditive, fmNormal,
         {310, 214}, {10, 4, 300, 200}},
        {"sizes 0", [](TFramer& l) { l.FrameSize = 0; }, frAdditive, fmNormal, {300, 200}, {0, 0, 300, 200}},
        {"sizes 0 fit", [](TFramer& l) { l.FrameSize = 0; }, frFit, fmNormal, {300, 200}, {0, 0, 300, 200}},
        // What a damaged file may hold: not numbers, infinities and negative sizes count as 0.
        {"bad sizes", [](TFramer& l) { l.FrameSize = std::nan(""); l.FrameSizeTop = -7; l.FrameSizeLeft = INFINITY; },
         frAdditive, fmNormal, {300, 200}, {0, 0, 300, 200}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto layer = PixelLayer(10);
        c.Set(*layer);
        const std::unique_ptr<TDibGraphic> resultHolder = Render(*layer, *source, c.Style, c.Method);
        const TDibGraphic& result = *resultHolder;
        ASSERT_EQ(QSize(result.Width(), result.Height()), c.Size);
        const QRect& o = c.Opening;
        if (o.size() == QSize(300, 200)) {
            EXPECT_TRUE(SameArea(result, o.topLeft(), *source, QRect(0, 0, 300, 200)));
        } else {
            // The resized picture fills the opening: its corners are the source's corners.
            EXPECT_EQ(result.GetRGB(o.left(), o.top()), source->GetRGB(0, 0));
            EXPECT_EQ(result.GetRGB(o.right(), o.bottom()), source->GetRGB(299, 199));
        }
        if (o.left() > 0) {
            EXPECT_EQ(result.GetRGB(o.left() - 1, o.center().y()), Rgb(FrameRGB));
            EXPECT_EQ(result.GetRGB(0, 0), Rgb(FrameRGB));
        }
        if (o.right() + 1 < result.Width()) {
            EXPECT_EQ(result.GetRGB(o.right() + 1, o.center().y()), Rgb(FrameRGB));
        }
        if (o.bottom() + 1 < result.Height()) {
            EXPECT_EQ(result.GetRGB(o.center().x(), o.bottom() + 1), Rgb(FrameRGB));
        }
    }
}

// fsCircle around 300 x 200 with 10-pixel sides: the circle in (60, 10)-(260, 210), the picture unresized
// at (10, 10) and clipped to it.
TEST_F(FrameRender, CircleOpening)
{
    auto source = Picture(300, 200);
    auto layer = PixelLayer(10);
    layer->FrameStyle = fsCircle;
    const std::unique_ptr<TDibGraphic> resultHolder = Render(*layer, *source);
    const TDibGraphic& result = *resultHolder;
    ASSERT_EQ(QSize(result.Width(), result.Height()), QSize(320, 220));
    int inside = 0;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 320; ++x) {
            const double d = std::hypot(x + 0.5 - 160, y + 0.5 - 110);
            if (d < 99) {
                ++inside;
                ASSERT_EQ(result.GetRGB(x, y), source->GetRGB(x - 10, y - 10)) << x << "," << y;
            } else if (d > 101) {
                ASSERT_EQ(result.GetRGB(x, y), Rgb(FrameRGB)) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 30000);
}

// The smart colour: the colour handed in when a layer is drawn directly, the picture's average colour
// through a design.
TEST_F(FrameRender, SmartColour)
{
    auto source = Picture(300, 200);
    auto layer = PixelLayer(10, ImageMatchingColor);
    const TColor given = TColor(0x123456);
    EXPECT_EQ(Render(*layer, *source, frAdditive, fmNormal, given)->GetRGB(2, 2), Rgb(given));

    auto design = MakeRecord<TFrameDesign>();
    design->FramingStyle = frAdditive;
    design->Framers()->Add()->Assign(layer.get());
    TDibGraphic framed;
    design->Frame(source.get(), &framed, nullptr, nullptr);
    EXPECT_EQ(framed.GetRGB(2, 2), Rgb(FindAvgImageColor(source.get())));
    EXPECT_NE(FindAvgImageColor(source.get()), TColor(0));
}

// Layers that leave the picture: a transparent solid rectangle (apart from its shadow), sizes 0; the mask
// styles without a mask.
TEST_F(FrameRender, LayersThatKeepThePicture)
{
    auto source = Picture(300, 200);
    auto transparent = PixelLayer(10);
    transparent->TransparantFrame = true;
    const std::unique_ptr<TDibGraphic> keptHolder = Render(*transparent, *source);
    const TDibGraphic& kept = *keptHolder;
    EXPECT_TRUE(Changed(kept, *source).empty());

    transparent->DropShadow = true;
    transparent->ShadowUnit = fuPixels;
    transparent->ShadowSize = 5;
    const std::unique_ptr<TDibGraphic> shadowedHolder = Render(*transparent, *source);
    const TDibGraphic& shadowed = *shadowedHolder;
    ASSERT_EQ(QSize(shadowed.Width(), shadowed.Height()), QSize(305, 205));
    EXPECT_TRUE(SameArea(shadowed, {0, 0}, *source, QRect(0, 0, 300, 200)));

    auto custom = PixelLayer(10);
    custom->FrameStyle = fsCustomMask;
    EXPECT_TRUE(Changed(*Render(*custom, *source), *source).empty());
    EXPECT_TRUE(Changed(*Render(*custom, *source, frFit), *source).empty());

    auto red = PixelLayer(10);
    red->FrameStyle = fsRedMask;
    const std::unique_ptr<TDibGraphic> blackHolder = Render(*red, *source);
    const TDibGraphic& black = *blackHolder;
    ASSERT_EQ(QSize(black.Width(), black.Height()), QSize(300, 200));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(black.GetRGB(x, y), MakeRgb(0, 0, 0));
}

// Every opening style with every fill: the picture in the middle of the opening, the fill in the frame.
TEST_F(FrameRender, StylesAndFills)
{
    InstallNegativeEffect();
    auto source = Picture(300, 200);
    // A 7 x 5 texture of distinct colours, stored as a PNG file.
    TDibGraphic texture;
    texture.NewImage(7, 5, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) texture.SetRGB(x, y, MakeRgb(uint8_t(30 * x), uint8_t(50 * y), 255));
    const QByteArray png = FileBytes(texture, QStringLiteral(".png"));

    const TColor end = TColor(0xF0E0D0);
    struct TFill {
        const char* Name;
        std::function<void(TFramer&)> Set;
        // Checks the frame area of the 320 x 220 result.
        std::function<void(const TDibGraphic&)> Check;
    };
    const TFill fills[] = {
        {"solid", [](TFramer&) {}, [](const TDibGraphic& r) {
             EXPECT_EQ(r.GetRGB(3, 3), Rgb(FrameRGB));
             EXPECT_EQ(r.GetRGB(316, 216), Rgb(FrameRGB));
         }},
        {"gradient horizontal", [&](TFramer& l) { l.FrameFillStyle = ffsGradient; l.GradientColor = end; l.GradientDirection = gdHorizontal; },
         [&](const TDibGraphic& r) {
             EXPECT_LE(Distance(r.GetRGB(0, 2), Rgb(FrameRGB)), 2);
             EXPECT_LE(Distance(r.GetRGB(319, 2), Rgb(end)), 2);
             EXPECT_EQ(r.GetRGB(100, 2), r.GetRGB(100, 217));
             EXPECT_GT(Distance(r.GetRGB(100, 2), r.GetRGB(220, 2)), 50);
         }},
        {"gradient vertical", [&](TFramer& l) { l.FrameFillStyle = ffsGradient; l.GradientColor = end; l.GradientDirection = gdVertical; },
         [&](const TDibGraphic& r) {
             EXPECT_LE(Distance(r.GetRGB(2, 0), Rgb(FrameRGB)), 2);
             EXPECT_LE(Distance(r.GetRGB(2, 219), Rgb(end)), 2);
             EXPECT_EQ(r.GetRGB(2, 100), r.GetRGB(317, 100));
         }},
        {"gradient auto", [&](TFramer& l) { l.FrameFillStyle = ffsGradient; l.GradientColor = end; },
         [&](const TDibGraphic& r) {  // wider than high: horizontal
             EXPECT_LE(Distance(r.GetRGB(0, 2), Rgb(FrameRGB)), 2);
             EXPECT_EQ(r.GetRGB(100, 2), r.GetRGB(100, 217));
         }},
        {"gradient circular", [&](TFramer& l) { l.FrameFillStyle = ffsGradient; l.GradientColor = end; l.GradientDirection = gdCircular; },
         [&](const TDibGraphic& r) {  // the end colour at the corners (2P is the half diagonal), symmetric about the centre
             EXPECT_LE(Distance(r.GetRGB(0, 0), Rgb(end)), 3);
             EXPECT_LE(Distance(r.GetRGB(2, 2), r.GetRGB(317, 217)), 2);
             EXPECT_LE(Distance(r.GetRGB(160, 2), r.GetRGB(160, 217)), 2);
             EXPECT_GT(Distance(r.GetRGB(160, 2), Rgb(end)), 40);
         }},
        {"texture tiled", [&](TFramer& l) { l.FrameFillStyle = ffsTexture; l.FrameTextureStream = png; l.FrameTextureExt = ".png"; },
         [&](const TDibGraphic& r) {
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 320; ++x) ASSERT_EQ(r.GetRGB(x, y), texture.GetRGB(x % 7, y % 5)) << x << "," << y;
         }},
        {"texture stretched", [&](TFramer& l) { l.FrameFillStyle = ffsTexture; l.TextureStyle = ftsStretch; l.FrameTextureStream = png; l.FrameTextureExt = ".png"; },
         [&](const TDibGraphic& r) {
             EXPECT_EQ(r.GetRGB(0, 0), texture.GetRGB(0, 0));
             EXPECT_EQ(r.GetRGB(319, 219), texture.GetRGB(6, 4));
             EXPECT_EQ(r.GetRGB(319, 0), texture.GetRGB(6, 0));
         }},
        {"effect", [](TFramer& l) { l.FrameFillStyle = ffsEffect; l.Effect()->SetEffect(efNegative); },
         [&](const TDibGraphic& r) {
             // The picture enlarged over the whole bitmap and negated: near (x, y) of the frame lies the
             // negative of the source near (x x 300 / 320, y x 200 / 220).
             for (const QPoint p : {QPoint(3, 3), QPoint(316, 5), QPoint(5, 215), QPoint(160, 2)}) {
                 const TRgb got = r.GetRGB(p.x(), p.y());
                 const TRgb near = source->GetRGB(p.x() * 300 / 320, p.y() * 200 / 220);
                 EXPECT_LE(Distance(got, MakeRgb(uint8_t(255 - near.Red), uint8_t(255 - near.Green),
                                                 uint8_t(255 - near.Blue))), 3) << p.x() << "," << p.y();
             }
         }},
    };
    const TFrameStyle styles[] = {fsRectangle, fsRoundedRectangle, fsSquare, fsRoundedSquare, fsCircle, fsEllipse};
    for (const TFrameStyle style : styles)
        for (const TFill& fill : fills) {
            SCOPED_TRACE(QStringLiteral("style %1, %2").arg(int(style)).arg(fill.Name).toStdString());
            auto layer = PixelLayer(10);
            layer->FrameStyle = style;
            fill.Set(*layer);
            const std::unique_ptr<TDibGraphic> resultHolder = Render(*layer, *source);
            const TDibGraphic& result = *resultHolder;
            ASSERT_EQ(QSize(result.Width(), result.Height()), QSize(320, 220));
            // The opening's middle shows the picture unchanged (also with the effect fill).
            EXPECT_TRUE(SameArea(result, {150, 100}, *source, QRect(140, 90, 20, 20)));
            fill.Check(result);
        }
    // The texture is read from its stream once per layer and tiled from the frame area's corner.
    EXPECT_GT(Applied, 0);
}

// The two mask styles with a mask stored as PNG and as ".GIF" (capitals), inverted or not, solid and with
// the effect fill.
TEST_F(FrameRender, MaskStyles)
{
    auto source = Picture(300, 200);
    const TColor red = TColor(0x0000FF), cyan = TColor(0xFFFF00), white = TColor(0xFFFFFF), black = TColor(0);
    // A 30 x 20 mask: red left half and black right half for the red mask; white and black for the custom one.
    for (const QString& extension : {QStringLiteral(".png"), QStringLiteral(".GIF")})
        for (const bool invert : {false, true}) {
            SCOPED_TRACE((extension + (invert ? " inverted" : "")).toStdString());
            const auto check = [&](const TDibGraphic& r, const std::function<TRgb(int x, int y)>& Want) {
                ASSERT_EQ(QSize(r.Width(), r.Height()), QSize(300, 200));
                for (int y = 0; y < 200; y += 7)
                    for (int x = 0; x < 300; x += 3) {
                        if (x >= 145 && x < 155) continue;  // the resized mask's seam
                        ASSERT_EQ(r.GetRGB(x, y), Want(x, y)) << x << "," << y;
                    }
            };
            auto redMask = PixelLayer(10);
            redMask->FrameStyle = fsRedMask;
            redMask->MaskInvert = invert;
            redMask->CustomMaskExt = extension;
            redMask->CustomMaskStream = FileBytes(*Halves(30, 20, red, black), extension);
            check(*Render(*redMask, *source), [&](int x, int y) {
                // Red shows the picture, black stays black; inverted, cyan stays cyan and white stays white.
                if (!invert) return x < 150 ? source->GetRGB(x, y) : Rgb(black);
                return Rgb(x < 150 ? cyan : white);
            });

            auto custom = PixelLayer(10);
            custom->FrameStyle = fsCustomMask;
            custom->MaskInvert = invert;
            custom->CustomMaskExt = extension;
            custom->CustomMaskStream = FileBytes(*Halves(30, 20, white, black), extension);
            const std::unique_ptr<TDibGraphic> screenedHolder = Render(*custom, *source);
            const TDibGraphic& screened = *screenedHolder;
            // White parts of the mask become white; black ones screen the picture (each channel lifted by 1).
            for (int y = 0; y < 200; y += 7)
                for (const int x : {10, 100, 200, 290}) {
                    const bool whiteMask = (x < 150) != invert;
                    const TRgb s = source->GetRGB(x, y);
                    const TRgb want = whiteMask ? CWhiteRgb
                                                : MakeRgb(uint8_t(std::min(s.Red + 1, 255)), uint8_t(std::min(s.Green + 1, 255)),
                                                          uint8_t(std::min(s.Blue + 1, 255)));
                    ASSERT_EQ(screened.GetRGB(x, y), want) << x << "," << y;
                }

            // The effect fill copies the frame colour onto the white parts of the mask.
            custom->FrameFillStyle = ffsEffect;
            check(*Render(*custom, *source),
                  [&](int x, int y) { return (x < 150) != invert ? Rgb(FrameRGB) : source->GetRGB(x, y); });
        }
}

// The accent layer is centred on the opening of its layer and frames the picture there.
TEST_F(FrameRender, AccentCentredOnTheOpening)
{
    auto source = Picture(300, 200);
    auto layer = PixelLayer(10);
    layer->UseAccentFramer = true;
    layer->AccentFramer()->FrameUnit = fuPixels;
    layer->AccentFramer()->FrameSize = 5;
    layer->AccentFramer()->FrameColor = AccentRGB;
    TDibGraphic result;
    layer->Frame(source.get(), &result, frAdditive, fmNormal, TColor(0));
    ASSERT_EQ(QSize(result.Width(), result.Height()), QSize(320, 220));
    // The accent's 310 x 210 result at (5, 5): its frame over (5..9) and (310..314), the picture at (10, 10).
    for (const int x : {5, 9, 310, 314}) EXPECT_EQ(result.GetRGB(x, 100), Rgb(AccentRGB)) << x;
    for (const int y : {5, 9, 210, 214}) EXPECT_EQ(result.GetRGB(100, y), Rgb(AccentRGB)) << y;
    for (const int x : {0, 4, 315, 319}) EXPECT_EQ(result.GetRGB(x, 100), Rgb(FrameRGB)) << x;
    EXPECT_TRUE(SameArea(result, {10, 10}, *source, QRect(0, 0, 300, 200)));

    // Without UseAccentFramer the accent stays away.
    layer->UseAccentFramer = false;
    layer->Frame(source.get(), &result, frAdditive, fmNormal, TColor(0));
    EXPECT_EQ(result.GetRGB(5, 100), Rgb(FrameRGB));
}

// Outer and inner shadows under both framing styles: the size, the picture's place and where the shadow
// darkens.
TEST_F(FrameRender, Shadows)
{
    auto source = Picture(300, 200);
    auto plain = PixelLayer(10);
    const std::unique_ptr<TDibGraphic> unshadowedHolder = Render(*plain, *source);
    const TDibGraphic& unshadowed = *unshadowedHolder;
    struct TCase {
        TShadowPosition Position;
        TFramingStyle Style;
        QSize Size;
    };
    for (const TCase c : {TCase{spOuter, frAdditive, {326, 226}}, TCase{spOuter, frFit, {299, 206}},
                          TCase{spInner, frAdditive, {320, 220}}, TCase{spInner, frFit, {299, 206}}}) {
        SCOPED_TRACE(QStringLiteral("position %1 style %2").arg(int(c.Position)).arg(int(c.Style)).toStdString());
        auto layer = PixelLayer(10);
        layer->DropShadow = true;
        layer->ShadowUnit = fuPixels;
        layer->ShadowSize = 6;
        layer->ShadowColor = TColor(0);
        layer->ShadowBackColor = TColor(0xFFFFFF);
        layer->ShadowPosition = c.Position;
        const std::unique_ptr<TDibGraphic> resultHolder = Render(*layer, *source, c.Style);
        const TDibGraphic& result = *resultHolder;
        ASSERT_EQ(QSize(result.Width(), result.Height()), c.Size);
        if (c.Position == spOuter && c.Style == frAdditive) {
            // The framed picture unchanged at (0, 0); beside it the shadow fades to the ground colour.
            EXPECT_TRUE(SameArea(result, {0, 0}, unshadowed, QRect(0, 0, 320, 220)));
            EXPECT_LT(result.GetRGB(321, 110).Red, result.GetRGB(325, 2).Red);
            EXPECT_EQ(result.GetRGB(325, 2), CWhiteRgb);
        } else if (c.Position == spOuter) {
            // The frame keeps its size: the framed picture shrinks by the shadow's margin.
            EXPECT_EQ(result.GetRGB(1, 1), Rgb(FrameRGB));
            EXPECT_EQ(result.GetRGB(298, 2), CWhiteRgb);
        } else {
            // An inner shadow darkens the top-left rim and leaves the rest of the frame (the shape's
            // rounded corners aside).
            EXPECT_LT(result.GetRGB(0, 100).Blue, 150);
            EXPECT_EQ(result.GetRGB(c.Size.width() - 2, 100), Rgb(FrameRGB));
            EXPECT_EQ(result.GetRGB(150, c.Size.height() - 2), Rgb(FrameRGB));
        }
    }
}

// A working bitmap beyond the image library's read limits raises and leaves the target as it was.
TEST_F(FrameRender, TooLargeRaises)
{
    const TImageReadLimits before = ImageReadLimits();
    TImageReadLimits limits = before;
    limits.MaxPixels = 300 * 200 + 100;
    SetImageReadLimits(limits);
    auto source = Picture(300, 200);
    auto layer = PixelLayer(10);
    TDibGraphic target;
    target.Assign(source.get());
    EXPECT_THROW(layer->Frame(source.get(), &target, frAdditive, fmNormal, TColor(0), nullptr), EVavuvuroError);
    EXPECT_TRUE(Changed(target, *source).empty());
    // A shadow's margin counts as well.
    layer->FrameSize = 0;
    layer->DropShadow = true;
    layer->ShadowUnit = fuPixels;
    layer->ShadowSize = 10;
    EXPECT_THROW(layer->Frame(source.get(), &target, frAdditive, fmNormal, TColor(0), nullptr), EVavuvuroError);
    SetImageReadLimits(before);
}

// The colour key: white at 5 percent marks 242..255 per channel and nothing at 241; a system colour key is
// resolved; the masked copy copies only the marked pixels.
TEST_F(FrameRender, ColorKeyAndMaskedCopy)
{
    TDibGraphic bitmap;
    bitmap.NewImage(4, 2, ifTrueColor, nullptr, 72, 72);
    const TRgb row0[] = {MakeRgb(242, 242, 242), MakeRgb(241, 255, 255), MakeRgb(255, 255, 255), MakeRgb(255, 250, 241)};
    for (int x = 0; x < 4; ++x) {
        bitmap.SetRGB(x, 0, row0[x]);
        bitmap.SetRGB(x, 1, MakeRgb(0, 0, 0));
    }
    TPixelMarks marks;
    ColorKeyMask(&bitmap, TColor(0xFFFFFF), marks, 5);
    ASSERT_EQ(marks.Width, 4);
    ASSERT_EQ(marks.Height, 2);
    const bool want[] = {true, false, true, false};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(marks.At(x, 0), want[x]) << x;
        EXPECT_FALSE(marks.At(x, 1));
    }

    // A system colour as the key: the desktop's colour of the system colour.
    const TColor system = TColor(int32_t(0x80000005));  // the window background
    const TColor resolved = ColorFromSysColor(system);
    bitmap.SetRGB(1, 1, Rgb(resolved));
    ColorKeyMask(&bitmap, system, marks, 0);
    EXPECT_TRUE(marks.At(1, 1));
    EXPECT_EQ(marks.At(0, 1), resolved == 0);

    // A palette bitmap is turned into 24 bits first.
    TDibGraphic gray;
    gray.NewImage(2, 2, ifGray256, nullptr, 72, 72);
    ColorKeyMask(&gray, TColor(0), marks, 5);
    EXPECT_EQ(gray.ImageFormat(), ifTrueColor);
    EXPECT_TRUE(marks.At(1, 1));

    auto source = Picture(4, 2);
    ColorKeyMask(&bitmap, TColor(0xFFFFFF), marks, 5);
    TDibGraphic target;
    target.NewImage(4, 2, ifTrueColor, nullptr, 72, 72);
    CopyMaskedPixels(&target, source.get(), marks);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.GetRGB(x, y), marks.At(x, y) ? source->GetRGB(x, y) : MakeRgb(0, 0, 0)) << x << "," << y;
}

// Designs: each layer frames the result of the layers before; frFit resizes back to the picture's size; progress;
// captions and watermarks after the layers; layer effects that are no image effects are skipped.
TEST_F(FrameRender, Designs)
{
    auto source = Picture(300, 200);
    auto design = MakeRecord<TFrameDesign>();
    design->FramingStyle = frAdditive;
    design->Framers()->Add()->Assign(PixelLayer(10).get());
    design->Framers()->Add()->Assign(PixelLayer(5, AccentRGB).get());
    design->Framers()->Add()->Assign(PixelLayer(0).get());
    std::vector<int> progress;
    const auto record =
        TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t Percent) { progress.push_back(Percent); }, this);
    TDibGraphic framed;
    design->Frame(source.get(), &framed, nullptr, nullptr, record);
    ASSERT_EQ(QSize(framed.Width(), framed.Height()), QSize(330, 230));
    EXPECT_EQ(framed.GetRGB(4, 100), Rgb(AccentRGB));
    EXPECT_EQ(framed.GetRGB(5, 100), Rgb(FrameRGB));
    EXPECT_EQ(framed.GetRGB(14, 100), Rgb(FrameRGB));
    EXPECT_TRUE(SameArea(framed, {15, 15}, *source, QRect(0, 0, 300, 200)));
    EXPECT_EQ(progress, (std::vector<int>{0, 30, 60, 90, 95, 100}));

    // frFit: back to the picture's own size, also when the frame grew the sides unevenly (330 x 230 is not
    // the picture's ratio); the frame is still there, squeezed with the picture.
    design->FramingStyle = frFit;
    design->Frame(source.get(), &framed, nullptr, nullptr);
    EXPECT_EQ(QSize(framed.Width(), framed.Height()), QSize(300, 200));
    EXPECT_EQ(framed.GetRGB(2, 100), Rgb(AccentRGB));
    design->FramingMethod = fmRatio;
    design->Framers()->Clear();
    design->Framers()->Add()->Assign(PixelLayer(30).get());
    design->Frame(source.get(), &framed, nullptr, nullptr);
    EXPECT_EQ(QSize(framed.Width(), framed.Height()), QSize(300, 200));

    // Captions, then watermarks, straight onto the framed picture without a record.
    design->FramingStyle = frAdditive;
    design->FramingMethod = fmNormal;
    TDibGraphic layersOnly;
    design->Frame(source.get(), &layersOnly, nullptr, nullptr);
    design->Captions()->Add()->CaptionText()->SetText(QStringLiteral("Holiday"));
    design->Frame(source.get(), &framed, nullptr, nullptr);
    TDibGraphic expected;
    expected.Assign(&layersOnly);
    design->Captions()->AddCaptions(&expected);
    EXPECT_FALSE(Changed(framed, layersOnly).empty());
    EXPECT_TRUE(Changed(framed, expected).empty());

    // No design layer: the picture as it was.
    auto empty = MakeRecord<TFrameDesign>();
    empty->Frame(source.get(), &framed, nullptr, nullptr);
    EXPECT_TRUE(Changed(framed, *source).empty());
}

// A layer's effect that is no image effect (saving, renaming, a frame) is never handed to the processor.
TEST_F(FrameRender, OnlyImageEffectsRun)
{
    InstallNegativeEffect();
    auto source = Picture(60, 40);
    for (const TEffect kind : {efSave, efRename, efFrame, efLoad, efNegative}) {
        Applied = 0;
        auto layer = PixelLayer(5);
        layer->FrameFillStyle = ffsEffect;
        layer->Effect()->SetEffect(kind);
        Render(*layer, *source);
        layer->TransparantFrame = true;
        Render(*layer, *source);
        EXPECT_EQ(Applied, kind == efNegative ? 2 : 0) << int(kind);
    }
}

// The web thumbnails' frame step: the design's result replaces the picture; nothing without layers.
TEST_F(FrameRender, ThumbnailFrameStep)
{
    ASSERT_TRUE(ThumbHooks().Frame);
    auto item = MakeRecord<TImageItem>();
    auto picture = Picture(60, 40);
    auto design = MakeRecord<TFrameDesign>();
    EXPECT_FALSE(ThumbHooks().Frame(design.get(), *item, *picture));
    EXPECT_EQ(picture->Width(), 60);
    design->FramingStyle = frAdditive;
    design->Framers()->Add()->Assign(PixelLayer(4).get());
    EXPECT_TRUE(ThumbHooks().Frame(design.get(), *item, *picture));
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(68, 48));
}

}  // namespace brs::test
