// GIF optimization: the option bits of OptimizeFrames, merging with the frame underneath, cropping, and
// OptimizeColorMaps; an animation built from bitmaps, optimized and written, read back by giftext.
#include "GifTestSupport.h"
#include "ImagingTestUtil.h"
#include "JpegTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

using testing::SaveGif;
using test::Message;

// A 24-bit bitmap filled with one colour and a box of another.
std::unique_ptr<TBitmap> Boxed(int w, int h, QRgb fill, QRgb box, const QRect& where)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = where.contains(x, y) ? box : fill;
            uint8_t* p = b->ScanLine(y) + 3 * x;
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    return b;
}

TGIFGraphicControlExtension* AddControl(TGIFSubImage* frame, int delay, int disposal = 0)
{
    auto* c = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->AppendItem(c);
    c->SetDelayTime(uint16_t(delay));
    c->SetDisposalMethod(disposal);
    return c;
}

TEST(GifOptimize, CleanupAndColourMapsOnAOneFrameImage)
{
    TGIFImage image;
    auto bitmap = Boxed(6, 4, qRgb(255, 0, 0), qRgb(0, 0, 255), QRect(0, 0, 2, 1));
    image.AppendFrame(bitmap.get());
    TGIFSubImage* frame = image.Images()->Frame(0);
    frame->Extensions()->AppendItem(new TGIFAppExtNSLoop(frame));
    AddControl(frame, 0, 1);
    auto* comment = new TGIFCommentExtension(frame);
    frame->Extensions()->AppendItem(comment);
    image.OptimizeFrames(foCleanup | foColorMaps);
    EXPECT_EQ(frame->Extensions()->ItemCount(), 0);
    EXPECT_EQ(frame->ControlExtension, nullptr);
    EXPECT_TRUE(frame->ColorMap()->Sorted());
    EXPECT_EQ(frame->ColorMap()->Count(), 2);
    EXPECT_EQ(frame->ColorMap()->ColorAt(0), clRed);  // most used first
    EXPECT_EQ(frame->PixelIndex(0, 0), 1);
    EXPECT_EQ(SaveGif(image).left(6), "GIF89a");  // a sorted map needs 89a
}

TEST(GifOptimize, UnusedTransparencyIsDroppedAndControlsKeptOnlyWhenTheyMatter)
{
    TGIFImage image;
    auto bitmap = Boxed(4, 4, qRgb(255, 0, 0), qRgb(0, 0, 255), QRect(1, 1, 2, 2));
    for (int i = 0; i < 3; ++i)
        image.AppendFrame(bitmap.get());
    const int delays[] = {0, 5, 0};
    const int disposals[] = {0, 0, 2};
    for (int i = 0; i < 3; ++i) {
        auto* c = AddControl(image.Images()->Frame(i), delays[i], disposals[i]);
        c->SetTransparentIndex(200);
        c->SetTransparentColorFlag(true);
    }
    image.OptimizeFrames(foCleanup);
    ASSERT_EQ(image.Images()->ItemCount(), 3);
    EXPECT_EQ(image.Images()->Frame(0)->ControlExtension, nullptr);
    ASSERT_TRUE(image.Images()->Frame(1)->ControlExtension);
    EXPECT_FALSE(image.Images()->Frame(1)->ControlExtension->TransparentColorFlag());
    ASSERT_TRUE(image.Images()->Frame(2)->ControlExtension);
    EXPECT_EQ(image.Images()->Frame(2)->ControlExtension->DisposalMethod(), 2);
}

TEST(GifOptimize, MergeThenCropRemovesARepeatedFrameAndKeepsItsDelay)
{
    TGIFImage image;
    auto first = Boxed(8, 6, qRgb(255, 0, 0), qRgb(0, 0, 255), QRect(1, 1, 2, 2));
    auto second = Boxed(8, 6, qRgb(255, 0, 0), qRgb(0, 255, 0), QRect(5, 2, 2, 3));
    image.AppendFrame(first.get());
    image.AppendFrame(second.get());
    image.AppendFrame(second.get());
    for (int i = 0; i < 3; ++i)
        AddControl(image.Images()->Frame(i), 10 * (i + 1));

    TGIFImage merged;
    merged.Assign(&image);
    merged.OptimizeFrames(foColorMaps | foMergeFrames);
    TGIFSubImage* third = merged.Images()->Frame(2);
    ASSERT_TRUE(third->Transparent());
    const int t = third->ControlExtension->TransparentIndex();
    EXPECT_EQ(std::count(third->PixelData().begin(), third->PixelData().end(), t), 48);
    TGIFSubImage* middle = merged.Images()->Frame(1);
    ASSERT_TRUE(middle->Transparent());
    EXPECT_EQ(middle->PixelIndex(5, 2) == middle->ControlExtension->TransparentIndex(), false);
    EXPECT_EQ(middle->PixelIndex(0, 0), middle->ControlExtension->TransparentIndex());

    image.OptimizeFrames(foColorMaps | foMergeFrames | foCropFrames);
    ASSERT_EQ(image.Images()->ItemCount(), 2);
    TGIFSubImage* cropped = image.Images()->Frame(1);
    EXPECT_EQ(cropped->ScreenRect(), QRect(1, 1, 6, 4));  // the changes of both boxes
    EXPECT_EQ(cropped->ControlExtension->DelayTime(), 20 + 30);
    EXPECT_EQ(image.Width(), 8);
}

TEST(GifOptimize, CustomReductionIsRefusedWithoutCleanup)
{
    TGIFImage image;
    auto bitmap = Boxed(2, 2, qRgb(1, 2, 3), qRgb(1, 2, 3), QRect());
    image.AppendFrame(bitmap.get());
    EXPECT_EQ(Message([&] { image.OptimizeFrames(foReduceColors, prCustomPalette); }), "Invalid reduction method");
    EXPECT_EQ(Message([&] { image.OptimizeFrames(foReduceColors | foCleanup, prCustomPalette); }), "<no exception>");
    TGIFImage empty;
    empty.OptimizeFrames(foReduceColors, prCustomPalette);
}

// Two frames of 200 and 100 colours, 60 shared; the second optionally with a transparent pixel.
std::unique_ptr<TGIFImage> SharedColours(bool transparentPixel)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = 20;
    image->Header()->Height = 10;
    for (int n : {0, 1}) {
        auto* frame = new TGIFSubImage(image.get());
        frame->SetSize(20, 10);
        const int colors = n == 0 ? 200 : 100, first = n == 0 ? 0 : 140;
        for (int i = 0; i < colors; ++i)
            frame->ColorMap()->AddColor(TColor(((first + i) * 0x010203) & 0xFFFFFF));
        for (int i = 0; i < 200; ++i)
            frame->PixelData()[size_t(i)] = uint8_t(i % colors);
        if (n == 1 && transparentPixel) {
            frame->ColorMap()->AddColor(clBlack);
            auto* c = AddControl(frame, 0);
            c->SetTransparentIndex(100);
            c->SetTransparentColorFlag(true);
            frame->PixelData()[199] = 100;
        }
        image->Images()->AppendItem(frame);
    }
    return image;
}

TEST(GifOptimize, ColourMapsBecomeOneSortedGlobalMap)
{
    for (bool transparent : {false, true}) {
        auto image = SharedColours(transparent);
        const QByteArray before0 = testing::ScreenRgb(*image, 0), before1 = testing::ScreenRgb(*image, 1);
        image->OptimizeColorMaps();
        TGIFColorMap* global = image->Header()->ColorMap();
        EXPECT_EQ(global->Count(), transparent ? 241 : 240);
        EXPECT_TRUE(global->Sorted());
        EXPECT_EQ(image->Images()->Frame(0)->ColorMap()->Count(), 0);
        EXPECT_EQ(image->Images()->Frame(1)->ColorMap()->Count(), 0);
        EXPECT_EQ(testing::ScreenRgb(*image, 0), before0);
        if (!transparent)
            EXPECT_EQ(testing::ScreenRgb(*image, 1), before1);
        else
            EXPECT_EQ(image->Images()->Frame(1)->ControlExtension->TransparentIndex(), 240);
    }
}

TEST(GifOptimize, ThreeBitmapsWithLoopAndDelaysGiveTheExpectedBlocks)
{
    ASSERT_FALSE(testing::Tool("giftext").isEmpty()) << "giftext is not installed (scripts/packages.txt)";
    TGIFImage image;
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        auto bitmap = Boxed(10, 8, colours[i], qRgb(255, 255, 255), QRect(i, i, 3, 3));
        TGIFSubImage* frame = image.Images()->Frame(image.AppendFrame(bitmap.get()));
        if (i == 0) {
            auto* loop = new TGIFAppExtNSLoop(frame);
            loop->LoopCount = 4;
            frame->Extensions()->AppendItem(loop);
        }
        AddControl(frame, 25);
    }
    image.OptimizeFrames(foCleanup | foColorMaps);
    const QByteArray file = SaveGif(image);
    EXPECT_EQ(file.left(6), "GIF89a");
    EXPECT_EQ(uint8_t(file[10]), 0 << 4 | 0);  // no global table; two colours a frame: size and resolution 0
    const QByteArray loop = QByteArray("!\xFF\x0B" "NETSCAPE2.0\x03\x01\x04\x00\x00", 19);
    EXPECT_EQ(file.mid(13, 19), loop);
    const QByteArray control = QByteArray("!\xF9\x04\x00\x19\x00\x00\x00", 8);
    EXPECT_EQ(file.mid(32, 8), control);
    EXPECT_EQ(file.count(control), 3);
    EXPECT_EQ(uint8_t(file[40 + 9]), 0x80 | 0x20 | 0);  // local table, sorted, 2 entries
    EXPECT_EQ(file.mid(40 + 10, 6), QByteArray::fromHex("ff0000ffffff"));
    EXPECT_EQ(file[40 + 16], 2);  // code size
    EXPECT_EQ(uint8_t(file[40 + 18]) & 0x07, 4);  // the data begins with the clear code
    EXPECT_TRUE(file.endsWith(";"));

    QTemporaryDir dir;
    testing::WriteFile(dir.filePath("a.gif"), file);
    const testing::TToolResult text = testing::RunTool(testing::Tool("giftext"), {dir.filePath("a.gif")});
    EXPECT_EQ(text.ExitCode, 0) << text.Err.toStdString();
    EXPECT_EQ(text.Out.count("Image #"), 3);
    EXPECT_EQ(text.Out.count("DelayTime: 25"), 3) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("Image Has Color Map")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("application block")) << text.Out.toStdString();
}

}  // namespace
}  // namespace brs
