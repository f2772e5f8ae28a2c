// GIF frames and the GIF graphic: frames made from bitmaps, placement with its warnings, pixel access,
// rendering with masks, painting, the image's palette, defaults, copies and the picture registration.
#include "GifTestSupport.h"
#include "ImagingTestUtil.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "MetafileTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

using testing::SaveGif;
using testing::TLoadedGif;
using test::Message;

// A 24-bit bitmap of Colors distinct colours (one a pixel, then repeated).
std::unique_ptr<TBitmap> TrueColour(int w, int h, int colors)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    // Blue repeats after 256 values, but green rises every three, so 300 colours stay distinct.
    // Colour 1 is red 254, green 0, blue 7. The bytes of a 24-bit row are stored in the order
    // blue, green, red.
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = b->ScanLine(i / w) + 3 * (i % w);
        const int c = i % colors;
        p[0] = uint8_t(c * 7);
        p[1] = uint8_t(c / 3);
        p[2] = uint8_t(255 - c % 200);
    }
    return b;
}

// An 8-bit bitmap using Colors entries of its table, its transparent colour that of entry 0.
std::unique_ptr<TBitmap> Paletted(int colors)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf8bit);
    b->SetSize(16, 16);
    QList<QRgb> table;
    // Entry i is (i, 255 - i, i / 2), which makes all 256 entries distinct and entry 0 pure green.
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, 255 - i, i / 2);
    b->SetColorTable(table);
    // The 256 pixels run through the first entries in turn. With 200 colours, entries 200 to 255
    // are used by no pixel, which is the room a transparent index needs.
    for (int i = 0; i < 256; ++i)
        b->ScanLine(i / 16)[i % 16] = uint8_t(i % colors);
    b->SetTransparentColor(TColor(0 | 255 << 8 | 0 << 16));  // the colour of entry 0
    b->SetTransparent(true);
    return b;
}

TEST(GifImage, NewImageDefaults)
{
    // A new image has no frames and a 0 x 0 screen, yet it reports one animation frame, so callers
    // cannot take that count for the number of stored frames.
    TGIFImage image;
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.PaintOptions.Bits(), 0x060Fu);
    EXPECT_EQ(image.SpeedPercent, 100);
    EXPECT_EQ(image.ReductionMethod, prWeb216);
    EXPECT_EQ(image.DitherKind, dkNone);
    EXPECT_EQ(image.ReductionBitCount, 8);
    EXPECT_EQ(image.PaintBackground, clNone);
    EXPECT_FALSE(image.UsesDither());
    EXPECT_EQ(image.AnimationFrameCount(), 1);
}

TEST(GifImage, AppendingATrueColourBitmapReducesItToTheWebPalette)
{
    TLoadedGif gif;
    auto bitmap = TrueColour(20, 15, 300);
    // The result is the index of the new frame. The empty screen takes the bitmap's size without a
    // warning, and the bitmap itself must stay 24-bit: the reduction works on a copy.
    EXPECT_EQ(gif.Image->AppendFrame(bitmap.get()), 0);
    EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
    ASSERT_EQ(gif.Image->Images()->ItemCount(), 1);
    EXPECT_EQ(gif.Image->Width(), 20);
    EXPECT_EQ(gif.Image->Height(), 15);
    EXPECT_TRUE(gif.Warnings.isEmpty());
    TGIFColorMap* map = gif.Frame(0)->ColorMap();
    // The map may hold more than the 216 web colours, but these must come first and in web palette
    // order, because pixel indices are compared with web indices below.
    ASSERT_GE(map->Count(), 216);
    const TMaxLogPalette web = MakeWebPalette();
    for (int i = 0; i < 216; ++i)
        ASSERT_EQ(map->ColorAt(i), TColor(web.palPalEntry[i].peRed | web.palPalEntry[i].peGreen << 8 |
                                          web.palPalEntry[i].peBlue << 16)) << i;
    // Each pixel shows the web colour of the source's.
    const uint8_t* p = bitmap->ScanLine(3) + 3 * 5;
    uint8_t r, g, b;
    // The row stores blue first, so p[2], p[1], p[0] passes red, green, blue. Pixel (5, 3) is
    // number 3 x 20 + 5 = 65.
    EXPECT_EQ(gif.Frame(0)->PixelIndex(5, 3), TNetscapeColorLookup().MapColor(p[2], p[1], p[0], r, g, b));
    // Valid columns are 0 to 19, so 20 is the first one refused.
    EXPECT_EQ(Message([&] { gif.Frame(0)->PixelIndex(20, 0); }), "Invalid pixel coordinates");
    EXPECT_EQ(Message([&] { gif.Image->AppendFrame(gif.Image->Header()); }), "Object type not supported for operation");
}

TEST(GifImage, KeptTrueColourOfTooManyColoursOverflows)
{
    // Without reduction each distinct colour needs an entry of its own, and a GIF colour table
    // holds at most 256.
    TGIFImage image;
    image.ReductionMethod = prKeepTrueColor;
    auto bitmap = TrueColour(20, 15, 300);
    EXPECT_EQ(Message([&] { image.AppendFrame(bitmap.get()); }), "Color table overflow");
    // The failed append must leave no half-built frame behind.
    EXPECT_EQ(image.Images()->ItemCount(), 0);
    auto few = TrueColour(20, 15, 30);
    image.AppendFrame(few.get());
    EXPECT_EQ(image.Images()->Frame(0)->ColorMap()->Count(), 30);
    // Entries are added in the order in which the pixels first show them: colour 1, the second
    // pixel, becomes entry 1. A TColor has red in its low byte, so this one is (254, 0, 7).
    EXPECT_EQ(image.Images()->Frame(0)->ColorMap()->ColorAt(1), TColor((255 - 1) | 0 << 8 | 7 << 16));
}

TEST(GifImage, TransparentPalettedBitmapsGainATransparentIndexWhenThereIsRoom)
{
    // With 256 colours in use no index is free for transparency, and the frame stays opaque rather
    // than giving up a colour.
    for (auto [colors, expectTransparency] : {std::pair{256, false}, std::pair{200, true}}) {
        TGIFImage image;
        auto bitmap = Paletted(colors);
        image.AppendFrame(bitmap.get());
        TGIFSubImage* frame = image.Images()->Frame(0);
        EXPECT_EQ(image.HasTransparency(), expectTransparency) << colors;
        if (!expectTransparency)
            continue;
        ASSERT_TRUE(frame->ControlExtension);
        const int t = frame->ControlExtension->TransparentIndex();
        // The 200 used colours occupy at most indices 0 to 199, so the transparent index is 200 at
        // the latest.
        EXPECT_LE(t, 200);
        EXPECT_EQ(frame->PixelIndex(0, 0), t);
        EXPECT_EQ(frame->PixelIndex(1, 0) == t, false);
        EXPECT_TRUE(frame->MaskAvailable());
        // The mask has one bit a pixel, the leftmost pixel in the highest bit.
        EXPECT_EQ(frame->Mask()->ScanLine(0)[0] & 0xC0, 0x80);  // pixel 0 masked, pixel 1 not
    }
}

TEST(GifFrame, PlacementGrowsTheScreenWithWarnings)
{
    struct TCase {
        // With 40 the screen has a size that the frame outgrows, which brings the two warnings;
        // with 0 it has none yet and grows silently.
        int ScreenWidth;
        QStringList Warnings;
    } cases[] = {{40, {"Image width too small for contained frames", "Image exceeds Logical Screen size"}}, {0, {}}};
    for (const TCase& c : cases) {
        TLoadedGif gif;
        gif.Image->Header()->Width = uint16_t(c.ScreenWidth);
        gif.Image->Header()->Height = 10;
        auto* frame = new TGIFSubImage(gif.Image.get());
        gif.Image->Images()->AppendItem(frame);
        frame->SetPlacement(5, 0, 10, 10);
        // The first placement may have changed the screen width, so it is set back to the case's
        // value before the step under test.
        gif.Image->Header()->Width = uint16_t(c.ScreenWidth);
        // Marks one pixel, so that the check for all zeros proves that a change of size discards
        // the old pixels.
        frame->PixelData()[3] = 9;
        // Placement values count from 1: value 1 is the left edge, 5, and value 3 is the width. A
        // width of 50 makes the frame end at column 5 + 50 = 55 and hold 50 x 10 = 500 pixels.
        frame->SetPlacementValue(3, 50);
        EXPECT_EQ(gif.Warnings, c.Warnings) << c.ScreenWidth;
        EXPECT_EQ(gif.Image->Width(), 55);
        EXPECT_EQ(frame->PixelData(), std::vector<uint8_t>(500, 0));
        EXPECT_EQ(frame->Placement(1), 5);
        // The screen may not become narrower than the right edge of its frames. The refusal leaves
        // the width as it was.
        EXPECT_EQ(Message([&] { gif.Image->SetWidth(54); }), "Image width too small for contained frames");
        EXPECT_EQ(gif.Image->Width(), 55);
    }
}

TEST(GifFrame, ScaledBoundsRoundWithMulDiv)
{
    TGIFImage image;
    image.Header()->Width = 3;
    image.Header()->Height = 3;
    TGIFSubImage frame(&image);
    frame.SetPlacement(1, 1, 1, 2);
    // The edges are scaled and rounded, not the sizes. The frame's columns 1 to 2 of 3 go to 10 +
    // 3 = 13 and 10 + 7 = 17, since 2 x 10 / 3 = 6.67 rounds up. QRect corners are inclusive, so
    // the last column is 16.
    EXPECT_EQ(frame.ScaledBounds(QRect(10, 20, 10, 10)), QRect(QPoint(13, 23), QPoint(16, 29)));
}

TEST(GifFrame, RenderingPlainDitheredAndThroughTheMask)
{
    TLoadedGif gif;
    testing::TGifBytes g;
    // Transparent index 0 covers the red pixel on the left. With a code size of 2, code 4 clears
    // the table and 5 ends the data, each 3 bits wide; in between stand the two pixels, 0 and 1.
    g.Header(2, 1, {0xFF0000, 0x336699}).Control(1, 0, 0).Descriptor(0, 0, 2, 1).Data(2, testing::PackCodes({{4, 3}, {0, 3}, {1, 3}, {5, 3}})).Trailer();
    ASSERT_EQ(gif.Load(g.Bytes), "");
    TGIFSubImage* frame = gif.Frame(0);
    TBitmap* plain = frame->FrameBitmap();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->PixelFormat(), pf8bit);
    EXPECT_EQ(plain->Pixel(1, 0), qRgb(0x33, 0x66, 0x99));
    ASSERT_TRUE(frame->MaskAvailable());

    // Painted through the mask: the transparent pixel keeps what was there.
    QImage canvas(2, 1, QImage::Format_RGB32);
    canvas.fill(Qt::green);
    {
        QPainter p(&canvas);
        gif.Image->Draw(p, QRect(0, 0, 2, 1));
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0x33, 0x66, 0x99));

    // Dithered: web colours, the transparent pixel holds the web index of its colour plus one.
    gif.Image->PaintOptions.Exclude(gpoAutoDither);
    EXPECT_TRUE(gif.Image->UsesDither());
    // The frame keeps its palette and its rendered bitmap. Both have to be dropped, or FrameBitmap
    // would return the picture made before the option changed.
    frame->ResetFramePalette();
    frame->FreeBitmap();
    TBitmap* dithered = frame->FrameBitmap();
    // A web index is red x 36 + green x 6 + blue, in steps of 0x33. Colour 0x336699 has steps 1,
    // 2, 3 and gives 51.
    EXPECT_EQ(dithered->ScanLine(0)[1], 1 * 36 + 2 * 6 + 3);
    // Red has steps 5, 0, 0 and index 180, so the transparent pixel holds 181, which keeps it
    // apart from opaque red pixels.
    EXPECT_EQ(dithered->ScanLine(0)[0], 5 * 36 + 1);
    EXPECT_EQ(dithered->Pixel(1, 0), qRgb(0x33, 0x66, 0x99));
}

TEST(GifImage, PaletteWithoutAnyColoursRaises)
{
    TGIFImage image;
    auto* frame = new TGIFSubImage(&image);
    frame->SetSize(1, 1);
    image.Images()->AppendItem(frame);
    // The frame has no local map and the global one is empty, so there is no palette to return.
    // One colour in the global map is enough to cure that.
    EXPECT_EQ(Message([&] { image.GetPalette(); }), "No global or local color table defined");
    image.Header()->ColorMap()->AddColor(clRed);
    ASSERT_TRUE(image.GetPalette());
    EXPECT_EQ(image.GetPalette()->palNumEntries, 1);
}

// An image of one colour a frame (colours: 0xRRGGBB), each frame covering the screen, in a global map.
std::unique_ptr<TGIFImage> SolidFrames(int w, int h, const std::vector<TColor>& colors)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = uint16_t(w);
    image->Header()->Height = uint16_t(h);
    for (TColor c : colors) {
        // The frames have no map of their own, so the index returned by the global map is the
        // value of their pixels.
        const int index = image->Header()->ColorMap()->AddColor(c);
        auto* frame = new TGIFSubImage(image.get());
        // The placement comes before the fill because it gives the pixel buffer its size, w x h,
        // and sets it to zero.
        frame->SetPlacement(0, 0, w, h);
        std::fill(frame->PixelData().begin(), frame->PixelData().end(), uint8_t(index));
        // Frames and extensions are created with plain new and handed to the lists they are
        // appended to; nothing here deletes them.
        auto* control = new TGIFGraphicControlExtension(frame);
        frame->Extensions()->AppendItem(control);
        control->SetDelayTime(5);
        image->Images()->AppendItem(frame);
    }
    return image;
}

// What a running animation and the cached picture showed of the old frames is gone once new frames are
// loaded, and a new screen size gives a new cached picture.
TEST(GifImage, LoadingAndResizingDropThePaintersAndTheCachedPicture)
{
    // Two frames make the image an animation, so drawing it leaves a painter behind that must not
    // survive the load.
    auto image = SolidFrames(2, 2, {clRed, clLime});
    QImage canvas(2, 2, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    ASSERT_EQ(image->Painters().size(), 1u);
    // Asking for the picture here creates the cache, showing the red first frame. Without this
    // step there would be nothing stale to drop.
    ASSERT_EQ(image->ImageBitmap()->Pixel(0, 0), qRgb(255, 0, 0));
    auto blue = SolidFrames(3, 2, {clBlue});
    QByteArray file = SaveGif(*blue);
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    image->LoadFromStream(in);
    EXPECT_TRUE(image->Painters().empty());
    EXPECT_EQ(image->ActivePainter(), nullptr);
    ASSERT_TRUE(image->ImageBitmap());
    // The new picture is 3 wide, and (2, 1) lies outside the old 2 x 2 one, so a cached picture
    // left over from before cannot pass.
    EXPECT_EQ(image->ImageBitmap()->Width(), 3);
    EXPECT_EQ(image->ImageBitmap()->Pixel(2, 1), qRgb(0, 0, 255));
    {
        QPainter p(&canvas);
        // The canvas still shows the old animation, so a blue pixel can come only from the newly
        // loaded frame.
        image->Draw(p, canvas.rect());
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 255));

    // Each change of size is followed by a request for the picture, which has to be rebuilt with
    // the new dimension.
    image->SetWidth(5);
    EXPECT_EQ(image->ImageBitmap()->Width(), 5);
    image->SetHeight(4);
    EXPECT_EQ(image->ImageBitmap()->Height(), 4);
    QCoreApplication::processEvents();  // frees the halted painter
}

// The cached picture made from a first frame with colours of its own gives the image its palette.
TEST(GifImage, PaletteIsTheCachedPicturesFirst)
{
    auto image = SolidFrames(2, 1, {clRed});
    // The frame's pixels hold index 0. Once it has a local map that index means blue, while in the
    // global map it means red, which tells the two palettes apart.
    TGIFSubImage* first = image->Images()->Frame(0);
    first->ColorMap()->AddColor(clBlue);
    first->ColorMap()->AddColor(clWhite);
    // This must come before the call of ImageBitmap, which fills the cache and so changes the
    // answer of GetPalette.
    ASSERT_EQ(image->GetPalette()->palPalEntry[0].peRed, 255);  // the global map while nothing is cached
    ASSERT_TRUE(image->ImageBitmap());
    const TMaxLogPalette* palette = image->GetPalette();
    ASSERT_TRUE(palette);
    EXPECT_GE(palette->palNumEntries, 2);
    EXPECT_EQ(palette->palPalEntry[0].peRed, 0);
    EXPECT_EQ(palette->palPalEntry[0].peBlue, 255);
    EXPECT_EQ(palette->palPalEntry[1].peGreen, 255);
}

TEST(GifImage, AssignCopiesTheTreeButNotTheCompression)
{
    TLoadedGif source;
    testing::TGifBytes g;
    // The raw part is a comment extension: introducer and label, a block of 2 bytes, and the
    // terminating zero. It makes the copied tree contain more than frames and controls.
    g.Header(2, 1, {0xFF0000, 0x336699}).Raw("!\xFE").Byte(2).Raw("hi").Byte(0).Control(1, 7, 1);
    g.Descriptor(0, 0, 2, 1).Data(2, testing::PackCodes({{4, 3}, {0, 3}, {1, 3}, {5, 3}})).Trailer();
    ASSERT_EQ(source.Load(g.Bytes), "");
    // Three settings move away from their defaults to show which are copied: the compression and
    // the speed stay at the defaults in the copy, while the painter priority follows the source.
    source.Image->CompressionKind = 1;
    source.Image->PainterPriority = tpLowest;
    source.Image->SpeedPercent = 50;
    TGIFImage copy;
    copy.Assign(source.Image.get());
    EXPECT_EQ(copy.CompressionKind, 0);
    EXPECT_EQ(copy.SpeedPercent, 100);
    EXPECT_EQ(copy.PainterPriority, tpLowest);
    // Event handlers belong to the object they were set on, so the copy has none.
    EXPECT_FALSE(copy.OnGIFWarning.Assigned());
    EXPECT_FALSE(copy.OnProgress.Assigned());
    // The copy has compression 0. The source has to match it before saving, or the two files could
    // differ in their data although the trees are equal.
    source.Image->CompressionKind = 0;
    EXPECT_EQ(SaveGif(copy), SaveGif(*source.Image));
    ASSERT_TRUE(copy.Images()->Frame(0)->ControlExtension);
    EXPECT_EQ(copy.Images()->Frame(0)->ControlExtension->DelayTime(), 7);
    // A copied extension must refer to the copied frame; pointing at the source's frame, it would
    // outlive its target when the source goes.
    EXPECT_EQ(copy.Images()->Frame(0)->ControlExtension->ParentFrame(), copy.Images()->Frame(0));

    TBitmap bitmap;
    bitmap.Assign(&copy);
    EXPECT_EQ(bitmap.Width(), 2);
    TBitmap rendered;
    rendered.Assign(copy.ImageBitmap());
    EXPECT_EQ(rendered.Pixel(1, 0), qRgb(0x33, 0x66, 0x99));
    EXPECT_EQ(copy.ImageBitmap()->Pixel(1, 0), qRgb(0x33, 0x66, 0x99));
}

// A 6 x 4 icon of three colours whose mask marks the pixels with x + y == 3 (or none).
std::unique_ptr<TIcon> MaskedIcon(bool anyMasked)
{
    QImage color(6, 4, QImage::Format_ARGB32);
    QImage mask(6, 4, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // QImage does not initialize its pixels, so the mask must be cleared before single pixels are
    // set.
    mask.fill(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Two columns each of red, blue and green. The masked diagonal is (3, 0), (2, 1), (1,
            // 2) and (0, 3), so it crosses the red and blue columns and leaves pixels of each
            // colour visible.
            color.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : x < 4 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
            if (anyMasked && x + y == 3)
                mask.setPixel(x, y, 1);
        }
    auto icon = std::make_unique<TIcon>();
    icon->SetPicture(color, mask);
    return icon;
}

TEST(GifFrame, IconsGiveTheirMaskAsTheTransparentIndex)
{
    struct Case {
        const char* Name;
        bool ThroughIconFile;
        bool AnyMasked;
    };
    for (const Case c : {Case{"icon", false, true}, Case{"icon file", true, true}, Case{"opaque icon", false, false}}) {
        SCOPED_TRACE(c.Name);
        auto icon = MaskedIcon(c.AnyMasked);
        // Declared outside the branch because source may point to it until the frame has been
        // appended.
        TIconGraphic iconFile;
        TGraphic* source = icon.get();
        if (c.ThroughIconFile) {
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            icon->SaveToStream(stream);
            // The buffer's position is at the end after writing, so it has to go back to the start
            // before the icon is read.
            stream.seek(0);
            iconFile.LoadFromStream(stream);
            ASSERT_FALSE(iconFile.IconMask().isNull());
            source = &iconFile;
        }
        TGIFImage image;
        image.AppendFrame(source);
        TGIFSubImage* frame = image.Images()->Frame(0);
        ASSERT_EQ(frame->Width, 6);
        ASSERT_EQ(frame->Height, 4);
        EXPECT_EQ(image.HasTransparency(), c.AnyMasked);
        // An icon without masked pixels must stay opaque: no index is spent on transparency and no
        // control extension is added.
        if (!c.AnyMasked) {
            EXPECT_FALSE(frame->ControlExtension);
            continue;
        }
        ASSERT_TRUE(frame->ControlExtension);
        const int t = frame->ControlExtension->TransparentIndex();
        // The comparison works in both directions: masked pixels hold the transparent index, and
        // no other pixel does, not even one that had the same colour.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(frame->PixelIndex(x, y) == t, x + y == 3) << x << "," << y;
        // The opaque pixels keep their colours.
        EXPECT_EQ(frame->ColorMap()->ColorAt(frame->PixelIndex(0, 0)) & 0xFFFFFF, TColor(0x0000FF));
        EXPECT_EQ(frame->ColorMap()->ColorAt(frame->PixelIndex(5, 3)) & 0xFFFFFF, TColor(0x00FF00));
        ASSERT_TRUE(frame->MaskAvailable());
        // Bit 0x10 belongs to pixel 3, the only one in row 0 with x + y = 3.
        EXPECT_EQ(frame->Mask()->ScanLine(0)[0] & 0xF0, 0x10);  // row 0: only pixel 3 masked
    }
}

// A metafile becomes a frame whose transparent pixels are those it leaves undrawn: the drawing over white
// and over black differ there.
TEST(GifFrame, MetafilesGiveWhatTheyLeaveUndrawnAsTheTransparentIndex)
{
    for (const bool emf : {true, false}) {
        SCOPED_TRACE(emf ? "EMF" : "WMF");
        TMetaFileGraphic metafile;
        testing::LoadFromBytes(metafile, emf ? testing::UemfEmf() : testing::UemfWmf(true));
        TGIFImage image;
        image.AppendFrame(&metafile);
        TGIFSubImage* frame = image.Images()->Frame(0);
        ASSERT_EQ(frame->Width, testing::CPictureWidth);
        ASSERT_EQ(frame->Height, testing::CPictureHeight);
        ASSERT_TRUE(frame->ControlExtension);
        ASSERT_TRUE(image.HasTransparency());
        const int t = frame->ControlExtension->TransparentIndex();
        for (const testing::TSample& s : testing::CSamples) {
            // Thin samples are left out here; the comparison of all pixels below includes their
            // positions.
            if (s.Thin) continue;
            EXPECT_EQ(frame->PixelIndex(s.X, s.Y) == t, s.Color == 0) << s.X << ", " << s.Y;
        }
        // The second check is complete: every pixel of the frame is compared with the mask the
        // metafile computes for itself.
        const QImage mask = metafile.UndrawnMask();
        int transparent = 0;
        for (int y = 0; y < frame->Height; ++y)
            for (int x = 0; x < frame->Width; ++x) {
                ASSERT_EQ(frame->PixelIndex(x, y) == t, mask.pixelIndex(x, y) == 1) << x << ", " << y;
                transparent += frame->PixelIndex(x, y) == t;
            }
        // More than half of the picture has to be transparent, so a mask and a frame that agree on
        // being entirely opaque do not pass.
        EXPECT_GT(transparent, frame->Width * frame->Height / 2);
    }
}

TEST(GifImage, PicturesLoadGifFilesThroughTheGifClass)
{
    // Starts from the registry's initial state, so that registrations made by other tests cannot
    // influence the lookup at the end.
    ResetDibGraphicRegistry();
    QTemporaryDir dir;
    auto bitmap = TrueColour(4, 3, 5);
    TGIFImage image;
    image.AppendFrame(bitmap.get());
    image.AppendFrame(bitmap.get());
    image.SaveToFile(dir.filePath("two.gif"));
    TPicture picture;
    picture.LoadFromFile(dir.filePath("two.gif"));
    // The picture has to hold the GIF class itself, since only that keeps both frames.
    auto* loaded = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->AnimationFrameCount(), 2);
    // The DIB registry must not know the extension; the load above therefore went by the picture's
    // own registration.
    EXPECT_EQ(DibGraphicRegistry().Find("x.gif"), nullptr);
}

}  // namespace
}  // namespace brs
