// Picture watermarks and the blending routines (opacity, place, relative size and rotation, GIF
// transparency, black overlays, the stamped text band), and the caption and watermark sets as model files.
#include "ModelTestSupport.h"
#include "OverlayTestSupport.h"

#include "transforms/BlendModes.h"
#include "foundation/base/Extended80.h"
#include "testing/PeerTool.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace brs::test {

namespace {

using Watermarks = DataModelTest;

bool SameBytes(const TDibGraphic& a, const TDibGraphic& b)
{
    return a.ImageFormat() == b.ImageFormat() && a.Width() == b.Width() && a.Height() == b.Height() &&
           a.XDotsPerInch() == b.XDotsPerInch() && a.DibBits() == b.DibBits();
}

QByteArray Png(int w, int h, QColor Color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A 2 x 2 GIF89a: colour 0 red and transparent, colour 1 white; pixels 0 1 / 1 0. The LZW data sends a
// clear code before every two pixels so that all codes stay 3 bits wide: 4 0 1 4 1 0 5.
QByteArray TransparentGif()
{
    return QByteArray::fromHex("474946383961" "0200" "0200" "80" "00" "00"  // header, 2 global colours
                               "ff0000" "ffffff"                             // red, white
                               "21f904" "01" "0000" "00" "00"                // control: transparent index 0
                               "2c" "0000" "0000" "0200" "0200" "00"         // image descriptor
                               "02" "03" "441814" "00"                       // code size 2, one block
                               "3b");
}

TOwnedPtr<TImageWatermark> Watermark(const QByteArray& Bytes, const QString& Extension = QStringLiteral(".png"))
{
    auto w = MakeRecord<TImageWatermark>();
    w->Resource()->SetData(Bytes);
    w->Resource()->SetExtension(Extension);
    return w;
}

struct TBox {
    int Left, Top, Right, Bottom;
    bool Contains(const QPoint& p) const { return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom; }
};

}  // namespace

// ---- Records ------------------------------------------------------------------------------------------

TEST_F(Watermarks, NewWatermarksAndTheOpacityLimits)
{
    auto w = MakeRecord<TImageWatermark>();
    EXPECT_TRUE(w->Watermarked);
    EXPECT_FALSE(w->RelativeSizes);
    EXPECT_EQ(w->RelativityWidth, 640);
    EXPECT_EQ(w->RelativityHeight, 480);
    EXPECT_EQ(w->CaptionOffsetX, 10);
    EXPECT_EQ(w->CaptionsPosition, olUpperRight);
    EXPECT_TRUE(w->Enabled);
    EXPECT_EQ(w->Opacity(), 256);
    const std::pair<int, int> cases[] = {{300, 256}, {-4, 0}, {0, 0}, {256, 256}, {80, 80}, {INT_MIN, 0}};
    for (const auto& [set, stored] : cases) {
        w->SetOpacity(set);
        EXPECT_EQ(w->Opacity(), stored) << set;
    }
    EXPECT_TRUE(UserWatermarksFile().endsWith("/Velkin/BRS/effwatermarks.qvowat"));
}

// ---- Drawing ------------------------------------------------------------------------------------------

TEST_F(Watermarks, OpacityBlendsTheAreaOfThePicture)
{
    const auto before = Picture();
    // Upper right with offsets 10: (350, 10) - (390, 30).
    const TBox area{350, 10, 390, 30};
    auto w = Watermark(Png(40, 20, Qt::white));
    w->SetOpacity(0);
    auto picture = Picture();
    w->ApplyTo(picture.get());
    EXPECT_TRUE(SameBytes(*before, *picture));

    w->SetOpacity(256);
    w->ApplyTo(picture.get());
    for (const QPoint& p : Changed(*before, *picture)) ASSERT_TRUE(area.Contains(p)) << p.x() << ", " << p.y();
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) ASSERT_EQ(picture->GetRGB(x, y), CWhiteRgb);
    EXPECT_EQ(picture->XDotsPerInch(), 72);

    // Half way: each channel between the picture and white, by the screen mode's rule.
    auto half = Picture();
    w->SetOpacity(128);
    w->ApplyTo(half.get());
    const TRgb a = before->GetRGB(360, 20);
    const TBlendFunction screen = TBlender::ModeFunction(bmScreen);
    const auto mix = [&](int v) { return uint8_t(v + 128 * (screen(v, 255) - v) / 256); };
    EXPECT_EQ(half->GetRGB(360, 20), MakeRgb(mix(a.Red), mix(a.Green), mix(a.Blue)));

    auto black = Watermark(Png(40, 20, Qt::black));
    auto unchanged = Picture();
    black->ApplyTo(unchanged.get());
    EXPECT_TRUE(SameBytes(*before, *unchanged));
}

TEST_F(Watermarks, DisabledOrWithoutAPictureNothingChanges)
{
    const auto before = Picture();
    auto disabled = Watermark(Png(40, 20, Qt::white));
    disabled->Enabled = false;
    auto none = Watermark(QByteArray());
    for (TImageWatermark* w : {disabled.get(), none.get()}) {
        auto picture = Picture();
        w->ApplyTo(picture.get());
        EXPECT_TRUE(SameBytes(*before, *picture));
    }
    TDibGraphic empty;
    Watermark(Png(4, 4, Qt::white))->ApplyTo(&empty);
    EXPECT_TRUE(empty.IsEmpty());
    Watermark(Png(4, 4, Qt::white))->ApplyTo(nullptr);
}

TEST_F(Watermarks, RelativeSizeAndRotationLandAtTheirPlace)
{
    // 40 x 20 turned by 90 is 20 x 40; on 400 x 300 against 640 x 480: width Round (300 / 480 x 20 + 0.5) =
    // 13, height Round (350 / 560 x 40 + 0.5) = 26 (the ratio is kept), offsets MulDiv (10, 400, 640) = 6.
    const TBox area{381, 6, 394, 32};
    auto w = Watermark(Png(40, 20, Qt::white));
    w->RelativeSizes = true;
    w->Rotation = 90;
    const auto before = Picture();
    auto picture = Picture();
    w->ApplyTo(picture.get());
    for (const QPoint& p : Changed(*before, *picture)) ASSERT_TRUE(area.Contains(p)) << p.x() << ", " << p.y();
    for (int y = area.Top + 1; y < area.Bottom - 1; ++y)
        for (int x = area.Left + 1; x < area.Right - 1; ++x) ASSERT_EQ(picture->GetRGB(x, y), CWhiteRgb) << x << ", " << y;

    // Drawn over, not blended: the picture itself replaces the area.
    auto drawn = Watermark(Png(40, 20, QColor(10, 20, 30)));
    drawn->Watermarked = false;
    drawn->CaptionsPosition = olLowerLeft;
    auto over = Picture();
    drawn->ApplyTo(over.get());
    const TBox lowerLeft{10, 270, 50, 290};
    for (const QPoint& p : Changed(*before, *over)) ASSERT_TRUE(lowerLeft.Contains(p)) << p.x() << ", " << p.y();
    EXPECT_EQ(over->GetRGB(10, 270), MakeRgb(10, 20, 30));
    EXPECT_EQ(over->GetRGB(49, 289), MakeRgb(10, 20, 30));
}

TEST_F(Watermarks, AGifKeepsTheGroundWhereItIsTransparent)
{
    const auto before = Picture();
    for (const double rotation : {0.0, 90.0}) {
        SCOPED_TRACE(rotation);
        auto w = Watermark(TransparentGif(), QStringLiteral(".GIF"));
        w->Watermarked = false;
        w->Rotation = rotation;
        auto picture = Picture();
        w->ApplyTo(picture.get());
        // Upper right, offsets 10: (388, 10) - (390, 12).
        const TBox area{388, 10, 390, 12};
        int white = 0, ground = 0;
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) {
                white += picture->GetRGB(x, y) == CWhiteRgb;
                ground += picture->GetRGB(x, y) == before->GetRGB(x, y);
            }
        EXPECT_EQ(white, 2);
        EXPECT_EQ(ground, 2);
        for (const QPoint& p : Changed(*before, *picture)) ASSERT_TRUE(area.Contains(p)) << p.x() << ", " << p.y();
        if (rotation == 0) {
            EXPECT_EQ(picture->GetRGB(388, 10), before->GetRGB(388, 10));
            EXPECT_EQ(picture->GetRGB(389, 10), CWhiteRgb);
        }
    }
}

// A logo with a transparent ground as ImageMagick writes it (with a white bKGD chunk, as most tools do): a
// 60 x 40 picture, transparent but for an opaque red square at (20, 10) - (40, 30) and a half-transparent
// blue band in its last ten rows.
QByteArray TransparentLogo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    RunPeerTool(QStringLiteral("convert"),
                {"-size", "60x40", "xc:none", "-fill", "red", "-draw", "rectangle 20,10 39,29", "-fill",
                 "rgba(0,0,255,0.5)", "-draw", "rectangle 0,30 59,39", "-background", "white", path});
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "ImageMagick wrote no logo";
    return file.readAll();
}

TEST_F(Watermarks, APngKeepsTheGroundWhereItIsTransparent)
{
    const QByteArray logo = TransparentLogo();
    ASSERT_FALSE(logo.isEmpty());
    const auto before = Picture();
    // Upper right, offsets 10, on 400 x 300: the logo at (330, 10) - (390, 50).
    const QPoint at(330, 10);
    struct TCase {
        const char* Name;
        bool Watermarked;
        double Rotation;
    };
    for (const TCase c : {TCase{"screen-blended", true, 0}, TCase{"drawn over", false, 0},
                          TCase{"screen-blended, turned", true, 180}, TCase{"drawn over, turned", false, 180}}) {
        SCOPED_TRACE(c.Name);
        auto w = Watermark(logo);
        w->Watermarked = c.Watermarked;
        w->Rotation = c.Rotation;
        auto picture = Picture();
        w->ApplyTo(picture.get());
        const bool turned = c.Rotation != 0;
        // The transparent ground: rows 0-9 of the logo, and columns 0-19 of rows 10-29 (mirrored when turned).
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 60; ++x) {
                const QPoint p = at + (turned ? QPoint(59 - x, 39 - y) : QPoint(x, y));
                ASSERT_EQ(picture->GetRGB(p.x(), p.y()), before->GetRGB(p.x(), p.y())) << x << ", " << y;
            }
        for (int y = 10; y < 30; ++y)
            for (int x = 0; x < 20; ++x) {
                const QPoint p = at + (turned ? QPoint(59 - x, 39 - y) : QPoint(x, y));
                ASSERT_EQ(picture->GetRGB(p.x(), p.y()), before->GetRGB(p.x(), p.y())) << x << ", " << y;
            }
        // The red square: red over the picture (screen: red full, the rest kept up to the screen mode's one
        // level of rounding; drawn: red itself).
        const QPoint mid = at + (turned ? QPoint(59 - 30, 39 - 20) : QPoint(30, 20));
        const TRgb under = before->GetRGB(mid.x(), mid.y());
        const TRgb red = picture->GetRGB(mid.x(), mid.y());
        EXPECT_EQ(red.Red, 255);
        EXPECT_NEAR(red.Green, c.Watermarked ? under.Green : 0, 1);
        EXPECT_NEAR(red.Blue, c.Watermarked ? under.Blue : 0, 1);
        // The half-transparent blue band: drawn over, between the picture and blue (nearer the blue in the
        // light-linear mix the PNG reader composites in); screen-blended, bluer and otherwise as it was.
        const QPoint band = at + (turned ? QPoint(59 - 5, 39 - 35) : QPoint(5, 35));
        const TRgb b = picture->GetRGB(band.x(), band.y()), g = before->GetRGB(band.x(), band.y());
        ASSERT_GT(g.Red, 40);
        EXPECT_GT(b.Blue, g.Blue);
        if (!c.Watermarked) {
            EXPECT_LT(b.Red, g.Red - 10);
            EXPECT_GT(b.Red, g.Red / 4);
        } else {
            EXPECT_NEAR(b.Red, g.Red, 1);
        }
        for (const QPoint& p : Changed(*before, *picture))
            ASSERT_TRUE(QRect(at, QSize(60, 40)).contains(p)) << p.x() << ", " << p.y();
    }
}

TEST_F(Watermarks, ARelativeSizeStaysInsideThePicture)
{
    // A 600 x 200 logo on a 200 x 600 portrait picture, sized against 640 x 480: by the relative rule alone
    // it would be 563 pixels wide, far wider than the picture. It is kept inside, with its ratio.
    auto w = Watermark(Png(600, 200, Qt::white));
    w->RelativeSizes = true;
    w->CaptionOffsetX = 0;
    w->CaptionOffsetY = 0;
    const auto before = Picture(200, 600);
    auto picture = Picture(200, 600);
    w->ApplyTo(picture.get());
    QRect changed;
    for (const QPoint& p : Changed(*before, *picture)) changed |= QRect(p, QSize(1, 1));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LE(changed.width(), 200);
    EXPECT_LE(changed.height(), 600);
    EXPECT_NEAR(changed.width(), 3 * changed.height(), 3);
}

TEST_F(Watermarks, ABlackOverlayLeavesTheBase)
{
    const auto before = Picture();
    auto picture = Picture();
    TDibGraphic overlay;
    overlay.NewImage(50, 40, ifTrueColor, nullptr, 72, 72);
    AddWatermark(picture.get(), &overlay, 30, 20);
    EXPECT_TRUE(SameBytes(*before, *picture));
    EXPECT_TRUE(overlay.Transparent());  // the overlay keeps its switched-on transparency

    // A grey overlay lightens its own area only, also where it hangs over the edge.
    overlay.Fill(MakeRgb(60, 60, 60));
    AddWatermark(picture.get(), &overlay, 380, -10);
    for (const QPoint& p : Changed(*before, *picture))
        ASSERT_TRUE(p.x() >= 380 && p.y() < 30) << p.x() << ", " << p.y();
    const TBlendFunction screen = TBlender::ModeFunction(bmScreen);
    const TRgb a = before->GetRGB(390, 5);
    EXPECT_EQ(picture->GetRGB(390, 5), MakeRgb(screen(a.Red, 60), screen(a.Green, 60), screen(a.Blue, 60)));
}

TEST_F(Watermarks, TheStampedTextSitsOnABandAcrossTheMiddle)
{
    auto grey = std::make_unique<TDibGraphic>();
    grey->NewImage(100, 60, ifTrueColor, nullptr, 72, 72);
    grey->Fill(MakeRgb(100, 100, 100));
    TDibGraphic before;
    before.Assign(grey.get());
    ApplyWatermark(grey.get(), QStringLiteral("a text far too long for a picture only one hundred pixels wide"));
    // The font stops at 8 points: the band is as high as its "X", from Round (30 - t / 2) to Round (t / 2 + 30).
    TFont arial;
    arial.Name = QStringLiteral("Arial");
    const int t = QFontMetrics(CaptionQFont(arial, 8)).height();
    const int top = Round(30 - t / 2.0), bottom = Round(t / 2.0 + 30);
    const TBlendFunction screen = TBlender::ModeFunction(bmScreen);
    const TRgb band = MakeRgb(screen(100, 0x1F), screen(100, 0x1F), screen(100, 0x1F));
    int bandPixels = 0, letters = 0, kept = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const TRgb c = grey->GetRGB(x, y);
            if (y < top || y >= bottom) {
                ASSERT_EQ(c, before.GetRGB(x, y)) << x << ", " << y;
                continue;
            }
            bandPixels += c == band;
            letters += c != band;
            kept += c == before.GetRGB(x, y);
        }
    EXPECT_GT(bandPixels, 100 * t / 3);
    EXPECT_GT(letters, 50);
    EXPECT_GT(kept, 0);  // the letters' black leaves the picture as it was

    // Without a text of its own it stamps the model's watermark text.
    const QString saved = WaterMarkText;
    WaterMarkText = QStringLiteral("WWWW");
    TDibGraphic stamped;
    stamped.Assign(&before);
    ApplyWatermark(&stamped, QString());
    WaterMarkText = saved;
    TDibGraphic explicitText;
    explicitText.Assign(&before);
    ApplyWatermark(&explicitText, QStringLiteral("WWWW"));
    EXPECT_TRUE(SameBytes(stamped, explicitText));
}

TEST_F(Watermarks, AListAppliesEveryWatermarkInOrder)
{
    TImageWatermarks list;
    list.Add()->SetResource(Watermark(Png(10, 10, Qt::white))->Resource());
    TImageWatermark* second = list.Add();
    second->SetResource(list.Items(0)->Resource());
    second->CaptionsPosition = olLowerLeft;
    const auto before = Picture();
    auto picture = Picture();
    list.ApplyTo(picture.get());
    EXPECT_EQ(picture->GetRGB(385, 15), CWhiteRgb);
    EXPECT_EQ(picture->GetRGB(15, 285), CWhiteRgb);
    EXPECT_EQ(Changed(*before, *picture).size(), 200u);
}

// ---- Model files ----------------------------------------------------------------------------------------

namespace {

// A font as its published values give it: character set and colour by name, the height, the name, the style.
void Font(TBytes& b, const QByteArray& Path, const QByteArray& Color, int Height, std::initializer_list<const char*> Style)
{
    b.Name(Path + ".Charset").Ident("DEFAULT_CHARSET").Name(Path + ".Color").Ident(Color);
    b.Name(Path + ".Height").Raw({vaInt8, Height & 0xFF}).Name(Path + ".Name").Str("Arial");
    b.Name(Path + ".Style").Raw({vaSet});
    for (const char* s : Style) b.Short(s);
    b.Raw({0});
}

template <class TModel>
QByteArray Saved(TModel& Model, const QString& File)
{
    Model.Save(File, false);
    return Content(File);
}

}  // namespace

TEST_F(Watermarks, ACaptionSetIsItsGoldenModelFileAndReadsBack)
{
    TOwnedPtr<TImageCaptionModel> model(NewObject<TImageCaptionModel>());
    TImageCaption* c = model->Captions()->Add();
    c->SetGUID(QStringLiteral("C1"));
    c->CaptionText()->SetText(QStringLiteral("Hello"));
    c->Rotation = 30;
    c->CaptionsColor = TColor(0x123456);
    c->CaptionsBorder = bsRounded;
    c->TextAlignment = taLeftJustify;

    const QByteArray expected = ModelStream("TImageCaptionModel", [](TBytes& b) {
        b.Name("Captions").Raw({vaCollection, vaList});
        b.Identity("", "C1", "omInserted");
        b.Name("RelativityHeight").Raw({vaInt16, 0x00, 0x03});  // 768, always written
        b.Name("Rotation").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x03, 0x40});  // 30 = 1.875 x 2^4
        b.Name("CaptionText.Strings").Raw({vaList}).Str("Hello").Raw({0});
        Font(b, "CaptionsFont", "clWhite", -11, {});
        b.Name("CaptionsColor").Raw({vaInt32, 0x56, 0x34, 0x12, 0x00});
        b.Name("CaptionsBorder").Ident("bsRounded");
        b.Name("TextAlignment").Ident("taLeftJustify");
        b.Raw({0, 0});  // end of the item, end of the collection
        Font(b, "Font1", "clWindowText", -37, {"fsBold"});
        Font(b, "Font2", "clWindowText", -29, {});
        Font(b, "Font3", "clWindowText", -24, {});
    });
    const QString file = Scratch.filePath(QStringLiteral("captions.qvocap"));
    const QByteArray written = Saved(*model, file);
    EXPECT_EQ(written.toHex(' '), expected.toHex(' '));

    TOwnedPtr<TImageCaptionModel> loaded(NewObject<TImageCaptionModel>());
    loaded->Load(file, false);
    ASSERT_EQ(loaded->Captions()->Count(), 1);
    EXPECT_EQ(loaded->Captions()->Items(0)->Rotation, 30.0);
    EXPECT_EQ(loaded->Captions()->Items(0)->Description(), "Hello(Arial 8pt)");
    EXPECT_EQ(Saved(*loaded, Scratch.filePath(QStringLiteral("again.qvocap"))).toHex(' '), expected.toHex(' '));
}

TEST_F(Watermarks, AWatermarkSetIsItsGoldenModelFileAndReadsBack)
{
    const QByteArray png = Png(3, 2, Qt::white);
    TOwnedPtr<TImageWatermarkModel> model(NewObject<TImageWatermarkModel>());
    TImageWatermark* w = model->Watermarks()->Add();
    w->SetGUID(QStringLiteral("W1"));
    w->Resource()->SetGUID(QStringLiteral("R1"));
    w->Resource()->SetResourceName(QStringLiteral("logo"));
    w->Resource()->SetExtension(QStringLiteral(".png"));
    w->Resource()->SetData(png);
    w->SetOpacity(128);

    const QByteArray expected = ModelStream("TImageWatermarkModel", [&](TBytes& b) {
        b.Name("Watermarks").Raw({vaCollection, vaList});
        b.Identity("", "W1", "omInserted");
        b.Name("RelativityHeight").Raw({vaInt16, 0xE0, 0x01});  // 480
        b.Name("RelativityWidth").Raw({vaInt16, 0x80, 0x02});   // 640
        b.Name("Watermarked").Raw({vaTrue});
        b.Identity("Resource.", "R1");
        b.Name("Resource.ResourceName").Str("logo");
        b.Name("Resource.Extension").Str(".png");
        b.Name("Resource.ResourceData").Binary(png);
        b.Name("Opacity").Raw({vaInt16, 0x80, 0x00});
        b.Raw({0, 0});
    });
    const QString file = Scratch.filePath(QStringLiteral("watermarks.qvowat"));
    EXPECT_EQ(Saved(*model, file).toHex(' '), expected.toHex(' '));

    TOwnedPtr<TImageWatermarkModel> loaded(NewObject<TImageWatermarkModel>());
    loaded->Load(file, false);
    ASSERT_EQ(loaded->Watermarks()->Count(), 1);
    EXPECT_EQ(loaded->Watermarks()->Items(0)->Opacity(), 128);
    EXPECT_EQ(loaded->Watermarks()->Items(0)->Resource()->Data(), png);
    EXPECT_EQ(Saved(*loaded, Scratch.filePath(QStringLiteral("again.qvowat"))).toHex(' '), expected.toHex(' '));
}

}  // namespace brs::test
