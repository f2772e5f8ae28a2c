// GIF optimization: the option bits of OptimizeFrames, merging with the frame underneath, cropping, and
// OptimizeColorMaps; an animation built from bitmaps, optimized and written, read back by giftext.
#include "GifTestSupport.h"
#include "ImagingTestUtil.h"
#include "JpegTestSupport.h"

#include <QRandomGenerator>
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
    // An empty rectangle contains no point, so a box of QRect() gives a bitmap of the fill colour
    // alone.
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

// Returns the extension, so that a caller can go on to set a transparent index on it.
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
    // Of the 24 pixels 2 are blue and 22 red. Sorting by use therefore puts red at index 0 and
    // blue at 1, although blue comes first in the picture.
    auto bitmap = Boxed(6, 4, qRgb(255, 0, 0), qRgb(0, 0, 255), QRect(0, 0, 2, 1));
    image.AppendFrame(bitmap.get());
    TGIFSubImage* frame = image.Images()->Frame(0);
    // Everything added here has no effect on a single still frame: a loop, a control without delay
    // or transparency, and a comment. The cleanup must remove all three.
    frame->Extensions()->AppendItem(new TGIFAppExtNSLoop(frame));
    AddControl(frame, 0, 1);
    auto* comment = new TGIFCommentExtension(frame);
    frame->Extensions()->AppendItem(comment);
    image.OptimizeFrames(foCleanup | foColorMaps);
    EXPECT_EQ(frame->Extensions()->ItemCount(), 0);
    EXPECT_EQ(frame->ControlExtension, nullptr);
    EXPECT_TRUE(frame->ColorMap()->Sorted());
    // The frame was reduced to the web palette when appended; only the two colours its pixels use
    // may remain.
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
    // The three controls differ in what they are still good for: the first has neither delay nor
    // disposal, the second has a delay, the third restores to the background.
    const int delays[] = {0, 5, 0};
    const int disposals[] = {0, 0, 2};
    for (int i = 0; i < 3; ++i) {
        auto* c = AddControl(image.Images()->Frame(i), delays[i], disposals[i]);
        // The frames use web colours, red at 5 x 36 = 180 and blue at 5, so no pixel holds 200 and
        // the transparency is without effect.
        c->SetTransparentIndex(200);
        c->SetTransparentColorFlag(true);
    }
    image.OptimizeFrames(foCleanup);
    ASSERT_EQ(image.Images()->ItemCount(), 3);
    EXPECT_EQ(image.Images()->Frame(0)->ControlExtension, nullptr);
    ASSERT_TRUE(image.Images()->Frame(1)->ControlExtension);
    // The delay keeps this control, but its unused transparency must be switched off.
    EXPECT_FALSE(image.Images()->Frame(1)->ControlExtension->TransparentColorFlag());
    ASSERT_TRUE(image.Images()->Frame(2)->ControlExtension);
    EXPECT_EQ(image.Images()->Frame(2)->ControlExtension->DisposalMethod(), 2);
}

TEST(GifOptimize, MergeThenCropRemovesARepeatedFrameAndKeepsItsDelay)
{
    TGIFImage image;
    // The two boxes do not touch: blue covers columns 1 to 2 and rows 1 to 2, green columns 5 to 6
    // and rows 2 to 4. Frames two and three are equal.
    auto first = Boxed(8, 6, qRgb(255, 0, 0), qRgb(0, 0, 255), QRect(1, 1, 2, 2));
    auto second = Boxed(8, 6, qRgb(255, 0, 0), qRgb(0, 255, 0), QRect(5, 2, 2, 3));
    image.AppendFrame(first.get());
    image.AppendFrame(second.get());
    image.AppendFrame(second.get());
    for (int i = 0; i < 3; ++i)
        AddControl(image.Images()->Frame(i), 10 * (i + 1));

    // The merge is first tried alone on a copy, because the crop later removes the frame in which
    // its result is seen best.
    TGIFImage merged;
    merged.Assign(&image);
    merged.OptimizeFrames(foColorMaps | foMergeFrames);
    TGIFSubImage* third = merged.Images()->Frame(2);
    ASSERT_TRUE(third->Transparent());
    const int t = third->ControlExtension->TransparentIndex();
    // The third frame changes nothing, so all its 8 x 6 = 48 pixels become transparent.
    EXPECT_EQ(std::count(third->PixelData().begin(), third->PixelData().end(), t), 48);
    TGIFSubImage* middle = merged.Images()->Frame(1);
    ASSERT_TRUE(middle->Transparent());
    // In the second frame the green box differs from the frame underneath and has to stay visible,
    // while the unchanged corner becomes transparent.
    EXPECT_EQ(middle->PixelIndex(5, 2) == middle->ControlExtension->TransparentIndex(), false);
    EXPECT_EQ(middle->PixelIndex(0, 0), middle->ControlExtension->TransparentIndex());

    image.OptimizeFrames(foColorMaps | foMergeFrames | foCropFrames);
    // A frame that is transparent throughout has nothing left after cropping and is removed. Its
    // 30 hundredths go to the frame before it, so the animation keeps its length.
    ASSERT_EQ(image.Images()->ItemCount(), 2);
    TGIFSubImage* cropped = image.Images()->Frame(1);
    // The second frame has to draw the green box and also paint red over the old blue one. The
    // rectangle around both reaches from column 1 to 6 and from row 1 to 4.
    EXPECT_EQ(cropped->ScreenRect(), QRect(1, 1, 6, 4));  // the changes of both boxes
    EXPECT_EQ(cropped->ControlExtension->DelayTime(), 20 + 30);
    EXPECT_EQ(image.Width(), 8);
}

TEST(GifOptimize, CustomReductionIsRefusedWithoutCleanup)
{
    TGIFImage image;
    // The box is empty, so the image has a single colour.
    auto bitmap = Boxed(2, 2, qRgb(1, 2, 3), qRgb(1, 2, 3), QRect());
    image.AppendFrame(bitmap.get());
    EXPECT_EQ(Message([&] { image.OptimizeFrames(foReduceColors, prCustomPalette); }), "Invalid reduction method");
    // The same reduction method is accepted when the cleanup bit is set as well.
    EXPECT_EQ(Message([&] { image.OptimizeFrames(foReduceColors | foCleanup, prCustomPalette); }), "<no exception>");
    TGIFImage empty;
    // Without frames there is nothing to reduce. The call has no expectation of its own; an
    // exception would fail the test.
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
        // The first frame takes colours 0 to 199 and the second 140 to 239, so 140 to 199 are in
        // both.
        const int colors = n == 0 ? 200 : 100, first = n == 0 ? 0 : 140;
        for (int i = 0; i < colors; ++i)
            frame->ColorMap()->AddColor(TColor(((first + i) * 0x010203) & 0xFFFFFF));
        for (int i = 0; i < 200; ++i)
            frame->PixelData()[size_t(i)] = uint8_t(i % colors);
        if (n == 1 && transparentPixel) {
            // Black is also colour 0 of the first frame. The transparent entry must nevertheless
            // get a place of its own in the joined map, as its index stands for no colour.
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
        // What the frames show is recorded first, because the optimization changes the image in
        // place.
        const QByteArray before0 = testing::ScreenRgb(*image, 0), before1 = testing::ScreenRgb(*image, 1);
        image->OptimizeColorMaps();
        TGIFColorMap* global = image->Header()->ColorMap();
        // 200 + 100 - 60 shared colours make 240; the transparent index takes one more.
        EXPECT_EQ(global->Count(), transparent ? 241 : 240);
        EXPECT_TRUE(global->Sorted());
        EXPECT_EQ(image->Images()->Frame(0)->ColorMap()->Count(), 0);
        EXPECT_EQ(image->Images()->Frame(1)->ColorMap()->Count(), 0);
        EXPECT_EQ(testing::ScreenRgb(*image, 0), before0);
        // With transparency only the index is checked for the second frame: it comes after the 240
        // real colours.
        if (!transparent)
            EXPECT_EQ(testing::ScreenRgb(*image, 1), before1);
        else
            EXPECT_EQ(image->Images()->Frame(1)->ControlExtension->TransparentIndex(), 240);
    }
}

// Above 256 colours a colour that does not fit takes the kept colour nearest to it in RGB: (250, 0, 0)
// becomes (240, 0, 0), not (0, 0, 250), whose channel sum is the same.
TEST(GifOptimize, ColoursThatDoNotFitTakeTheNearestKeptColour)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = 32;
    image->Header()->Height = 16;
    auto* many = new TGIFSubImage(image.get());
    many->SetSize(32, 16);
    // These 254 colours and the two below fill the 256 places. Each is used by two of the 512
    // pixels.
    for (int i = 0; i < 254; ++i)
        many->ColorMap()->AddColor(TColor(i | (255 - i) << 8 | 128 << 16));
    many->ColorMap()->AddColor(TColor(250 << 16));  // (0, 0, 250)
    many->ColorMap()->AddColor(TColor(240));        // (240, 0, 0)
    for (int i = 0; i < 512; ++i)
        many->PixelData()[size_t(i)] = uint8_t(i % 256);
    image->Images()->AppendItem(many);
    // The colour of this frame is used once, less than any other, so it is the one left over when
    // the places are given out.
    auto* one = new TGIFSubImage(image.get());
    one->SetSize(1, 1);
    one->ColorMap()->AddColor(TColor(250));  // (250, 0, 0), used once
    image->Images()->AppendItem(one);
    image->OptimizeColorMaps();
    ASSERT_EQ(image->Header()->ColorMap()->Count(), 256);
    // (240, 0, 0) is 10 away in red alone, while (0, 0, 250) differs by 250 in two channels.
    EXPECT_EQ(image->Header()->ColorMap()->ColorAt(one->PixelData()[0]), TColor(240));
}

// Sorting the global map by use keeps the screen's background colour, used by no pixel, and its index.
TEST(GifOptimize, SortingTheGlobalMapKeepsTheBackgroundColour)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = 4;
    image->Header()->Height = 1;
    // Yellow is entry 0 and the background, but no pixel uses it. Blue is used three times and red
    // once, so sorting moves blue to the front.
    for (TColor c : {clYellow, clRed, clBlue})
        image->Header()->ColorMap()->AddColor(c);
    image->Header()->BackgroundColorIndex = 0;
    auto* frame = new TGIFSubImage(image.get());
    frame->SetSize(4, 1);
    frame->PixelData() = {2, 2, 1, 2};
    image->Images()->AppendItem(frame);
    image->OptimizeFrames(foColorMaps);
    EXPECT_EQ(image->Header()->ColorMap()->ColorAt(0), clBlue);
    // The colour is asked for, not the index: since blue took place 0, the background index has to
    // move along with yellow.
    EXPECT_EQ(image->ScreenBackgroundColor(), clYellow);
}

// ---- What an optimized animation shows, next to ImageMagick's coalesced frames ----------------------

// One frame of a test animation: its rectangle, disposal, delay, transparent index (-1: none), local
// colours (none: the global map) and pixels.
struct TAnimFrame {
    QRect Where;
    // Disposal 1 leaves the frame in place, 2 restores the background and 3 restores what was
    // there before the frame.
    int Disposal = 1;
    int Delay = 5;
    int Transparent = -1;
    // When this is not empty, the values in Pixels and Transparent are indices into it, not into
    // the global map.
    std::vector<TColor> Local;
    // Row by row, and exactly as many as Where covers: the vector replaces the frame's pixel
    // buffer as a whole.
    std::vector<uint8_t> Pixels;
};

// The cases below refer to these colours by number, for instance 0 red, 1 lime, 2 blue and 3
// white, the background.
const std::vector<TColor> CGlobal = {clRed, clLime, clBlue, clWhite, clBlack, clYellow, clAqua, clFuchsia};

// An 8 x 6 animation of the frames, looping for ever, the background index 3.
std::unique_ptr<TGIFImage> BuildAnimation(const std::vector<TAnimFrame>& frames)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = 8;
    image->Header()->Height = 6;
    image->Header()->BackgroundColorIndex = 3;
    for (TColor c : CGlobal)
        image->Header()->ColorMap()->AddColor(c);
    for (const TAnimFrame& spec : frames) {
        auto* frame = new TGIFSubImage(image.get());
        // The placement has to come first, since it sizes and clears the buffer that the pixels
        // then replace.
        frame->SetPlacement(spec.Where.left(), spec.Where.top(), spec.Where.width(), spec.Where.height());
        for (TColor c : spec.Local)
            frame->ColorMap()->AddColor(c);
        frame->PixelData() = spec.Pixels;
        // The list is still empty while the first frame is being built, as a frame is appended
        // only at the end of the loop. So the loop extension goes into the first frame alone.
        if (image->Images()->ItemCount() == 0)
            frame->Extensions()->AppendItem(new TGIFAppExtNSLoop(frame));
        auto* control = AddControl(frame, spec.Delay, spec.Disposal);
        if (spec.Transparent >= 0) {
            control->SetTransparentIndex(spec.Transparent);
            control->SetTransparentColorFlag(true);
        }
        image->Images()->AppendItem(frame);
    }
    return image;
}

// A frame of the rectangle whose pixels Pixel(x, y) gives.
TAnimFrame Frame(const QRect& where, int disposal, int delay, int transparent,
                 const std::function<int(int x, int y)>& pixel, std::vector<TColor> local = {})
{
    TAnimFrame f{where, disposal, delay, transparent, std::move(local), {}};
    // The function receives coordinates inside the rectangle, starting at (0, 0), not positions on
    // the screen.
    for (int y = 0; y < where.height(); ++y)
        for (int x = 0; x < where.width(); ++x)
            f.Pixels.push_back(uint8_t(pixel(x, y)));
    return f;
}

// Random frames of every disposal, with transparent borders and pixels, local maps, and colours repeated
// from frame to frame.
std::vector<TAnimFrame> RandomFrames(uint32_t seed)
{
    // The generator starts from the given seed, so a failing case can be repeated by its number.
    QRandomGenerator random(seed);
    std::vector<TAnimFrame> frames;
    for (int k = 0; k < 5; ++k) {
        QRect where(0, 0, 8, 6);
        // With an even seed the first frame covers the whole screen; with an odd one it may leave
        // part of it undrawn.
        if (k > 0 || seed % 2) {
            const int x = random.bounded(6), y = random.bounded(4);
            where = QRect(x, y, 2 + random.bounded(7 - x), 2 + random.bounded(5 - y));
        }
        std::vector<TColor> local;
        // About one frame in three has local colours. The first is picked from the global ones and
        // may repeat a later entry, and 0x204080 is not in the global map at all.
        if (random.bounded(3) == 0)
            local = {CGlobal[size_t(random.bounded(8))], clRed, TColor(0x204080), clLime, clBlue};
        const int colors = local.empty() ? 8 : 5;
        const int transparent = random.bounded(2) ? random.bounded(colors) : -1;
        // Five consecutive values modulo 4 give every animation all four disposals, starting at a
        // different one for each seed.
        const int disposal = int(k + seed) % 4;
        frames.push_back(Frame(where, disposal, 1 + random.bounded(5), transparent, [&](int x, int y) {
            const bool border = x == 0 || y == 0 || x == where.width() - 1;
            // Transparent pixels are frequent on the left, top and right borders, which gives
            // cropping something to cut off, and rarer inside.
            if (transparent >= 0 && (border ? random.bounded(3) > 0 : random.bounded(5) == 0))
                return transparent;
            // Two pixels in three follow a fixed pattern, so consecutive frames agree in many
            // places and merging has work to do.
            return random.bounded(3) == 0 ? random.bounded(colors) : (x + y) % 3;
        }, local));
    }
    return frames;
}

// The animations as ImageMagick shows them, all in one run: each one's coalesced frames (RGBA, transparent
// pixels as 0), each with its delay, consecutive equal frames joined.
using TShown = std::vector<std::pair<QByteArray, int>>;
std::vector<TShown> Shown(const std::vector<TGIFImage*>& images, const QTemporaryDir& dir)
{
    QStringList args;
    qsizetype total = 0;
    for (size_t k = 0; k < images.size(); ++k) {
        const QString file = dir.filePath(QStringLiteral("a%1.gif").arg(k));
        testing::WriteFile(file, SaveGif(*images[k]));
        // The parentheses confine -coalesce to one file; without them the frames of all animations
        // would be treated as a single sequence.
        args << "(" << file << "-coalesce" << ")";
        // Coalesced frames have the size of the screen, 4 bytes a pixel, so an 8 x 6 image gives
        // 192 bytes a frame.
        total += qsizetype(images[k]->Width()) * images[k]->Height() * 4 * images[k]->Images()->ItemCount();
    }
    args << "-depth" << "8" << "rgba:-";
    const testing::TToolResult r = testing::RunTool(testing::Tool("convert"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.size(), total);
    std::vector<TShown> result;
    qsizetype at = 0;
    for (TGIFImage* image : images) {
        const int size = image->Width() * image->Height() * 4;
        TShown shown;
        // The output carries no separators. It is cut by each image's own frame count, which
        // optimization may have lowered; the second condition ends the loop if the output is too
        // short.
        for (int i = 0; i < image->Images()->ItemCount() && at + size <= r.Out.size(); ++i, at += size) {
            QByteArray rgba = r.Out.mid(at, size);
            // The colour of a fully transparent pixel is not visible, so it is set to zero and
            // cannot count as a difference.
            for (qsizetype p = 0; p < rgba.size(); p += 4)
                if (rgba[p + 3] == 0)
                    rgba[p] = rgba[p + 1] = rgba[p + 2] = 0;
            const TGIFSubImage* f = image->Images()->Frame(i);
            // The raw pixels have no timing, so the delay is taken from the frame itself.
            const int delay = f->ControlExtension ? f->ControlExtension->DelayTime() : 0;
            // Joining equal neighbours makes a removed frame comparable: frames shown for 20 and
            // 30 equal a single one shown for 50.
            if (!shown.empty() && shown.back().first == rgba)
                shown.back().second += delay;
            else
                shown.emplace_back(rgba, delay);
        }
        result.push_back(std::move(shown));
    }
    return result;
}

// Looks in the first frame's extensions only. The result -1 means that there is no loop, as
// against 0, which loops for ever.
int LoopCount(const TGIFImage& image)
{
    if (image.Images()->ItemCount() == 0)
        return -1;
    const TGIFExtensionList* e = image.Images()->Frame(0)->Extensions();
    for (int i = 0; i < e->ItemCount(); ++i)
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e->Extension(i)))
            return loop->LoopCount;
    return -1;
}

// Every optimization bit and every combination of them keeps the frames ImageMagick coalesces, with their
// delays and the loop, over animations of each disposal, transparency and local maps, and ones made for
// what optimization used to lose.
TEST(GifOptimize, OptimizedAnimationsShowWhatTheirInputShows)
{
    ASSERT_FALSE(testing::Tool("convert").isEmpty()) << "ImageMagick is not installed";
    // Makes a pixel function with the same value everywhere, for frames of one colour.
    const auto all = [](int v) { return [v](int, int) { return v; }; };
    struct TCase {
        std::string Name;
        std::vector<TAnimFrame> Frames;
    };
    std::vector<TCase> cases = {
        {"transparent first frame with the loop and a delay",
         {Frame(QRect(0, 0, 8, 6), 1, 7, 4, all(4)), Frame(QRect(1, 1, 3, 3), 1, 4, -1, all(0)),
          Frame(QRect(2, 2, 4, 3), 1, 4, -1, all(1))}},
        {"transparent frame after a disposed one",
         {Frame(QRect(0, 0, 8, 6), 1, 3, -1, all(5)), Frame(QRect(1, 1, 4, 3), 2, 4, -1, all(0)),
          Frame(QRect(2, 2, 2, 2), 1, 6, 3, all(3)), Frame(QRect(0, 0, 3, 3), 1, 4, -1, all(2))}},
        {"cropping a frame restoring to the background",
         {Frame(QRect(0, 0, 8, 6), 1, 3, -1, all(0)),
          Frame(QRect(1, 1, 6, 4), 2, 4, 3, [](int x, int y) { return x == 2 && y == 1 ? 1 : 3; }),
          Frame(QRect(0, 0, 2, 2), 1, 4, -1, all(2))}},
        {"disposal before a frame restoring to previous",
         {Frame(QRect(0, 0, 8, 6), 1, 3, -1, all(0)), Frame(QRect(2, 2, 3, 2), 2, 4, -1, all(1)),
          Frame(QRect(0, 0, 8, 6), 3, 4, -1, all(2)), Frame(QRect(6, 5, 2, 1), 1, 4, -1, all(5))}},
        {"merging where another frame's transparent index is shown",
         {Frame(QRect(0, 0, 8, 6), 1, 3, -1, all(3)),
          Frame(QRect(0, 0, 8, 6), 1, 4, 2, [](int x, int) { return x < 4 ? 2 : 0; }),
          Frame(QRect(0, 0, 8, 6), 1, 4, -1, [](int x, int) { return x < 4 ? 2 : 0; })}},
    };
    for (uint32_t seed = 1; seed <= 8; ++seed)
        cases.push_back({"random " + std::to_string(seed), RandomFrames(seed)});
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        std::vector<std::unique_ptr<TGIFImage>> images;
        images.push_back(BuildAnimation(c.Frames));
        // There are four option bits, so 1 to 15 covers each combination. Each starts from a newly
        // built animation, because OptimizeFrames changes its image.
        for (int options = 1; options < 16; ++options) {
            images.push_back(BuildAnimation(c.Frames));
            images.back()->OptimizeFrames(options);
        }
        std::vector<TGIFImage*> list;
        for (auto& image : images)
            list.push_back(image.get());
        // All 16 images of a case go through one run of the tool. Place 0 is the untouched
        // animation, and the others stand at the number of their options.
        const std::vector<TShown> shown = Shown(list, dir);
        ASSERT_EQ(shown.size(), 16u);
        const TShown& expected = shown[0];
        // A case showing fewer than two different frames would compare next to nothing.
        ASSERT_GE(expected.size(), 2u) << c.Name;
        for (int options = 1; options < 16; ++options) {
            SCOPED_TRACE(c.Name + ", options " + std::to_string(options));
            EXPECT_EQ(LoopCount(*images[size_t(options)]), 0);
            const TShown& got = shown[size_t(options)];
            EXPECT_EQ(got.size(), expected.size());
            // The counts are compared without stopping the test, so the loop has to keep to the
            // shorter list.
            for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
                EXPECT_EQ(got[i].first.toHex(), expected[i].first.toHex()) << "frame " << i;
                EXPECT_EQ(got[i].second, expected[i].second) << "delay of frame " << i;
            }
        }
    }
}

TEST(GifOptimize, ThreeBitmapsWithLoopAndDelaysGiveTheExpectedBlocks)
{
    ASSERT_FALSE(testing::Tool("giftext").isEmpty()) << "giftext is not installed (scripts/packages.txt)";
    TGIFImage image;
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        // The box is white and moves by one pixel a frame. It covers 9 of the 80 pixels, so the
        // fill colour comes first in each sorted map.
        auto bitmap = Boxed(10, 8, colours[i], qRgb(255, 255, 255), QRect(i, i, 3, 3));
        TGIFSubImage* frame = image.Images()->Frame(image.AppendFrame(bitmap.get()));
        if (i == 0) {
            auto* loop = new TGIFAppExtNSLoop(frame);
            loop->LoopCount = 4;
            frame->Extensions()->AppendItem(loop);
        }
        AddControl(frame, 25);
    }
    // With three frames the loop has an effect, so the cleanup has to keep it; the block is looked
    // for below.
    image.OptimizeFrames(foCleanup | foColorMaps);
    const QByteArray file = SaveGif(image);
    EXPECT_EQ(file.left(6), "GIF89a");
    // Byte 10 follows 6 bytes of signature and 2 each for width and height. The screen descriptor
    // ends at byte 13, where, for want of a global table, the first extension begins.
    EXPECT_EQ(uint8_t(file[10]), 0 << 4 | 0);  // no global table; two colours a frame: size and resolution 0
    // The length is given because the block contains zero bytes, at which a plain string would
    // end. The loop count 4 is stored with the low byte first.
    const QByteArray loop = QByteArray("!\xFF\x0B" "NETSCAPE2.0\x03\x01\x04\x00\x00", 19);
    EXPECT_EQ(file.mid(13, 19), loop);
    const QByteArray control = QByteArray("!\xF9\x04\x00\x19\x00\x00\x00", 8);
    // The loop block takes 19 bytes, 13 + 19 = 32. The delay 25 is 0x19, and the control takes 8
    // bytes, which puts the image descriptor at 40.
    EXPECT_EQ(file.mid(32, 8), control);
    EXPECT_EQ(file.count(control), 3);
    // The flags are the last of the descriptor's 10 bytes. The colour table follows with 2 x 3 = 6
    // bytes, so the code size is at 40 + 16, then a block length, then the data.
    EXPECT_EQ(uint8_t(file[40 + 9]), 0x80 | 0x20 | 0);  // local table, sorted, 2 entries
    EXPECT_EQ(file.mid(40 + 10, 6), QByteArray::fromHex("ff0000ffffff"));
    EXPECT_EQ(file[40 + 16], 2);  // code size
    // Code size 2 means that codes begin with 3 bits, packed from the low end; the clear code is 1
    // << 2 = 4.
    EXPECT_EQ(uint8_t(file[40 + 18]) & 0x07, 4);  // the data begins with the clear code
    EXPECT_TRUE(file.endsWith(";"));

    QTemporaryDir dir;
    testing::WriteFile(dir.filePath("a.gif"), file);
    // A separate program reads the file as well, so the result does not rest on this library's own
    // idea of the format.
    const testing::TToolResult text = testing::RunTool(testing::Tool("giftext"), {dir.filePath("a.gif")});
    EXPECT_EQ(text.ExitCode, 0) << text.Err.toStdString();
    EXPECT_EQ(text.Out.count("Image #"), 3);
    EXPECT_EQ(text.Out.count("DelayTime: 25"), 3) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("Image Has Color Map")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("application block")) << text.Out.toStdString();
}

}  // namespace
}  // namespace brs
