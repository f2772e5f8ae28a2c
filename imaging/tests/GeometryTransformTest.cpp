// Flips, turns, free rotation, crop and anti-alias over TDibGraphic.
#include "TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;

namespace {

// Where destination pixel (c, r) comes from, for an exact geometric transform of a W x H source.
using TSourceOf = std::function<std::pair<int, int>(int c, int r, int W, int H)>;

// One row of the exact-transform table. Make is a factory, not an instance, so each run starts
// from a newly built transform with no state left over from the previous size or format.
struct TExactCase {
    const char* Name;
    std::function<std::unique_ptr<TImageTransform>()> Make;
    // True for quarter turns: a W x H source then gives an H x W destination.
    bool SwapsSize;
    TSourceOf SourceOf;
};

// Returns the base pointer so that rotations can stand in the table and in mixed lists next to the
// other transforms.
std::unique_ptr<TImageTransform> Rotation(double angle)
{
    auto t = std::make_unique<TRotateTransform>();
    t->RotateAngle = angle;
    return t;
}

// Clockwise quarter turn. For a 7 x 5 source the destination is 5 x 7, and its top right pixel (4,
// 0) reads source (0, 5 - 1 - 4) = (0, 0).
const TSourceOf CTurn90 = [](int c, int r, int W, int H) { return std::pair{r, H - 1 - c}; };
const TSourceOf CTurn180 = [](int c, int r, int W, int H) { return std::pair{W - 1 - c, H - 1 - r}; };
// Counter-clockwise quarter turn. For a 7 x 5 source, destination (0, 6) at the bottom left reads
// source (7 - 1 - 6, 0) = (0, 0).
const TSourceOf CTurn270 = [](int c, int r, int W, int H) { return std::pair{W - 1 - r, c}; };
const TSourceOf CSame = [](int c, int r, int, int) { return std::pair{c, r}; };

// Angles that differ by full turns share one mapping: -270 equals 90, -90 equals 270 and 720
// equals 0. The rows with 90.004 and 0.001 require an angle very close to a whole quarter turn to
// give the exact result, without resampling.
const TExactCase CExactCases[] = {
    {"flip horizontal", [] { return std::make_unique<TFlipHorizontalTransform>(); }, false,
     [](int c, int r, int W, int) { return std::pair{W - 1 - c, r}; }},
    {"flip vertical", [] { return std::make_unique<TFlipVerticalTransform>(); }, false,
     [](int c, int r, int, int H) { return std::pair{c, H - 1 - r}; }},
    {"rotate 90", [] { return Rotation(90); }, true, CTurn90},
    {"rotate 90.004", [] { return Rotation(90.004); }, true, CTurn90},
    {"rotate -270", [] { return Rotation(-270); }, true, CTurn90},
    {"rotate 180", [] { return Rotation(180); }, false, CTurn180},
    {"rotate 270", [] { return Rotation(270); }, true, CTurn270},
    {"rotate -90", [] { return Rotation(-90); }, true, CTurn270},
    {"rotate 720", [] { return Rotation(720); }, false, CSame},
    {"rotate 0.001", [] { return Rotation(0.001); }, false, CSame},
};

}  // namespace

TEST(ExactGeometry, EveryPixelLandsWhereItShouldInEveryFormat)
{
    // The sizes are odd, one pixel wide or one pixel high, so formats that pack several pixels
    // into a byte end their rows with a partly used byte. At 33 pixels a 1-bit row needs one bit
    // more than a 32-bit unit holds.
    for (const auto& k : CExactCases)
        for (TImageFormat f : CAllFormats)
            for (auto [w, h] : {std::pair{7, 5}, {1, 4}, {9, 1}, {33, 17}}) {
                auto source = MakeNoise(w, h, f);
                auto t = k.Make();
                TProgressLog log;
                // The log has to be attached before the transform runs, since it collects the
                // progress reported during the run.
                log.Attach(*t);
                const auto dest = Transformed(*t, *source);
                const std::string what = std::string(k.Name) + " " + ImageFormatStr(f).toStdString() + " " +
                                         std::to_string(w) + "x" + std::to_string(h);
                // The size checks are fatal because the pixel loops below take their bounds from
                // the destination; a wrong size would make the mapping point outside the source.
                ASSERT_EQ(dest->Width(), k.SwapsSize ? h : w) << what;
                ASSERT_EQ(dest->Height(), k.SwapsSize ? w : h) << what;
                ASSERT_EQ(dest->ImageFormat(), f) << what;
                EXPECT_EQ(dest->XDotsPerInch(), 96) << what;  // resolution kept, not exchanged
                EXPECT_EQ(dest->YDotsPerInch(), 72) << what;
                for (int r = 0; r < dest->Height(); ++r)
                    for (int c = 0; c < dest->Width(); ++c) {
                        // The mapping takes the source's w and h, not the destination's. Turning 7
                        // x 5 by 90 degrees, destination (4, 6) must equal source (6, 0).
                        const auto [sx, sy] = k.SourceOf(c, r, w, h);
                        ASSERT_EQ(PixelKey(*dest, c, r), PixelKey(*source, sx, sy)) << what << " at " << c << "," << r;
                    }
                // Images of a single row or column are left out of the progress check; their
                // pixels are still compared above.
                if (w > 1 && h > 1)
                    log.ExpectConvention(what.c_str());
            }
}

TEST(ExactGeometry, ParallelRowsGiveTheSerialResult)
{
    // One format each of 1, 16 and 24 bits a pixel. The width 301 leaves 5 bits in the last byte
    // of a 1-bit row, so mistakes at row ends have a place to show.
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifTrueColor}) {
        auto source = MakeNoise(301, 211, f);
        for (const auto& k : CExactCases)
            ExpectParallelMatchesSerial(*k.Make(), *source, k.Name);
    }
}

TEST(ExactGeometry, ApplyInPlaceReplacesTheImageAndDropsFrames)
{
    // MakeNoise gives the same pixels for the same arguments. The test depends on that: reference
    // stands for the content g had before it was changed in place.
    auto g = MakeNoise(6, 4);
    auto frame = MakeNoise(6, 4);
    g->AddFrame(std::move(frame));
    auto reference = MakeNoise(6, 4);
    // No angle is set, so this also fixes the default: the expectations below are those of a
    // clockwise quarter turn, 6 x 4 becoming 4 x 6.
    TRotateTransform t;
    t.Apply(g.get());
    EXPECT_EQ(g->Width(), 4);
    EXPECT_EQ(g->Height(), 6);
    EXPECT_EQ(g->FrameCount(), 0);
    EXPECT_EQ(PixelKey(*g, 3, 0), PixelKey(*reference, 0, 0));  // the top-left pixel goes to the top right
}

TEST(FreeRotation, SizeFillAndTheWholeAngleRule)
{
    // Turned by 45 degrees, a 100 x 50 rectangle spans (100 + 50) x 0.7071, about 106 pixels each
    // way. The expected 105 x 106 fixes how the transform rounds that to whole pixels.
    auto source = MakeFilled(100, 50, ifTrueColor, MakeRgb(10, 20, 30));
    TRotateTransform t;
    t.RotateAngle = 45;
    t.FillColor = MakeRgb(1, 2, 3);
    TProgressLog log;
    log.Attach(t);
    const auto dest = Transformed(t, *source);
    ASSERT_EQ(dest->Width(), 105);
    ASSERT_EQ(dest->Height(), 106);
    // The four corners of the enlarged image lie outside the turned rectangle and must show the
    // fill colour; (52, 53), near the middle, must still show the source.
    for (auto [x, y] : {std::pair{0, 0}, {104, 0}, {0, 105}, {104, 105}})
        EXPECT_EQ(dest->GetRGB(x, y), MakeRgb(1, 2, 3));
    EXPECT_EQ(dest->GetRGB(52, 53), MakeRgb(10, 20, 30));
    log.ExpectConvention("rotate 45");

    // 90.006 degrees is no longer a whole angle: the free rotation turns about the rounded centre, which
    // for an even size differs from the exact turn by a pixel.
    auto noise = MakeNoise(8, 6);
    t.RotateAngle = 90;
    const auto exact = Transformed(t, *noise);
    t.RotateAngle = 90.006;
    const auto free = Transformed(t, *noise);
    EXPECT_FALSE(SamePixels(*exact, *free));
    // Together with the 90.006 above, this brackets the tolerance around a whole angle. It also
    // shows that a transform object can be reused after a free rotation without its earlier run
    // influencing the result.
    t.RotateAngle = 90.004;
    EXPECT_TRUE(SamePixels(*exact, *Transformed(t, *noise)));
}

TEST(FreeRotation, PaletteImagesFillWithTheNearestEntry)
{
    // The source colour (0, 0, 170) is entry 1 of the 16 colours, which is what the centre pixel
    // is checked for at the end.
    auto source = MakeFilled(20, 10, ifColor16, MakeRgb(0, 0, 170));
    TRotateTransform t;
    t.RotateAngle = 30;
    t.FillColor = MakeRgb(250, 90, 80);  // nearest of the 16 colours: (255, 85, 85), index 12
    // The fill has no exact match in the palette. Its squared distance to (255, 85, 85) is 25 + 25
    // + 25 = 75, so the uncovered corner must hold index 12.
    const auto dest = Transformed(t, *source);
    EXPECT_EQ(dest->ImageFormat(), ifColor16);
    EXPECT_EQ(dest->GetPaletteIndex(0, 0), 12);
    EXPECT_EQ(dest->GetPaletteIndex(dest->Width() / 2, dest->Height() / 2), 1);
}

TEST(FreeRotation, ParallelRowsGiveTheSerialResult)
{
    TRotateTransform t;
    // A negative angle with a fraction keeps this on the free rotation path, away from the exact
    // turns tested above.
    t.RotateAngle = -33.3;
    for (TImageFormat f : {ifBlackWhite, ifColor256, ifTrueColor})
        ExpectParallelMatchesSerial(t, *MakeNoise(257, 190, f), "free rotation");
}

TEST(Crop, MarginsAndRectangles)
{
    // The same four numbers mean margins or a rectangle, depending on asRect. As margins, 5, 7,
    // 11, 13 leave 100 - 7 - 13 = 80 columns and 100 - 5 - 11 = 84 rows. As a rectangle, bottom
    // and right are exclusive, so 99, 99, 100, 100 is a single pixel.
    auto source = MakeNoise(100, 100, ifGray16);
    struct Case {
        int top, left, bottom, right;
        bool asRect;
        int x0, y0, w, h;  // expected region of the source
    } cases[] = {
        {0, 0, 0, 0, false, 0, 0, 100, 100},
        {5, 7, 11, 13, false, 7, 5, 80, 84},
        {10, 10, 20, 5000, true, 10, 10, 90, 10},  // top, left, bottom, right: right beyond the image
        {-5, -9, 30, 40, true, 0, 0, 40, 30},      // clipped at the top left
        {-5, -5, -5, -5, false, 0, 0, 100, 100},   // negative margins clip to the whole image
        {99, 99, 100, 100, true, 99, 99, 1, 1},
    };
    for (const auto& c : cases) {
        TCropTransform t;
        t.CropTop = c.top, t.CropLeft = c.left, t.CropBottom = c.bottom, t.CropRight = c.right;
        t.CropAsRect = c.asRect;
        TProgressLog log;
        log.Attach(t);
        const auto dest = Transformed(t, *source);
        ASSERT_EQ(dest->Width(), c.w);
        ASSERT_EQ(dest->Height(), c.h);
        // Noise makes a shifted region visible: each pixel is compared with the source at the
        // offset x0, y0 of the expected region.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(PixelKey(*dest, x, y), PixelKey(*source, x + c.x0, y + c.y0));
        log.ExpectConvention("crop");
    }
}

TEST(Crop, EmptyResultsAreRefused)
{
    auto source = MakeNoise(100, 100);
    // Each row leaves nothing: margins adding up to the full 100 in one direction, a rectangle
    // with top equal to bottom, one that starts at the right edge, and one entirely above and left
    // of the image.
    struct Case { int top, left, bottom, right; bool asRect; } cases[] = {
        {0, 50, 0, 50, false},   {60, 0, 40, 0, false}, {0, 0, 0, 100, false},
        {10, 10, 10, 20, true},  {0, 100, 50, 150, true}, {-20, -20, -10, -10, true},
    };
    for (const auto& c : cases) {
        TCropTransform t;
        t.CropTop = c.top, t.CropLeft = c.left, t.CropBottom = c.bottom, t.CropRight = c.right;
        t.CropAsRect = c.asRect;
        // A destination with content of its own shows whether the parameters are checked before it
        // is changed; its width must still be 3 after the exception.
        auto dest = MakeNoise(3, 3);
        EXPECT_EQ(test::Message([&] { t.ApplyOnDest(source.get(), dest.get()); }), "Invalid crop parameters")
            << c.top << "," << c.left << "," << c.bottom << "," << c.right;
        EXPECT_EQ(dest->Width(), 3);  // untouched
    }
}

TEST(AntiAlias, GrayLevelsFromBlocks)
{
    TAntiAliasTransform t;
    // No target size has been set yet, so this run covers the defaults on the smallest possible
    // image.
    auto white = MakeFilled(1, 1, ifBlackWhite, CWhiteRgb);
    auto dest = Transformed(t, *white);
    ASSERT_EQ(dest->ImageFormat(), ifGray256);
    EXPECT_EQ(dest->GetPaletteIndex(0, 0), 255);

    auto black = MakeFilled(16, 16, ifBlackWhite, CBlackRgb);
    t.TargetWidth = 2, t.TargetHeight = 2;
    dest = Transformed(t, *black);
    ASSERT_EQ(dest->Width(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dest->GetPaletteIndex(i % 2, i / 2), 0);

    // 8 x 9 white image to 1 x 1: the block is rows 0..8 and columns 0..6 (63 pixels); k black pixels in
    // it give the rule's levels.
    struct Case { int black; int gray; } cases[] = {{0, 255}, {1, 255},  {6, 255}, {7, 226}, {8, 222},
                                                   {55, 32}, {56, 28}, {57, 0},  {63, 0}};
    // From 7 to 56 black pixels the level is 255 x white / 63, rounded down: 7 black give 255 x 56
    // / 63 = 226, and 56 black give 255 x 7 / 63 = 28. Fewer than 7 pixels of either colour are
    // ignored, so 6 black still give 255 and 57 black, with 6 white left, give 0.
    for (const auto& c : cases) {
        auto g = MakeFilled(8, 9, ifBlackWhite, CWhiteRgb);
        // Blackens the block row by row, 7 pixels a row, so column 7 stays white; it lies outside
        // the block and must not affect the count.
        for (int k = 0; k < c.black; ++k)
            g->SetPaletteIndex(k % 7, k / 7, 0);
        t.TargetWidth = 1, t.TargetHeight = 1;
        EXPECT_EQ(Transformed(t, *g)->GetPaletteIndex(0, 0), c.gray) << c.black << " black";
    }
}

TEST(AntiAlias, WhiteFirstPalettesCountTheOtherBit)
{
    // Entry 0 is white here, the reverse of the images above, where index 0 is black. The
    // transform has to consult the palette rather than take a set bit for white.
    TMaxLogPalette inverted{0x300, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    TDibGraphic g;
    g.NewImage(16, 16, ifBlackWhite, &inverted, 96, 96);  // all bits 0: all white
    TAntiAliasTransform t;
    t.TargetWidth = 4, t.TargetHeight = 4;
    EXPECT_EQ(Transformed(t, g)->GetPaletteIndex(1, 1), 255);
}

TEST(AntiAlias, OtherFormatsAreLeftAlone)
{
    auto g = MakeNoise(5, 5, ifGray256);
    auto reference = MakeNoise(5, 5, ifGray256);
    TAntiAliasTransform t;
    // A target width is set on purpose: for a format other than black and white it must be ignored
    // too, both in place and into another image.
    t.TargetWidth = 2;
    t.Apply(g.get());
    EXPECT_TRUE(SamePixels(*g, *reference));
    EXPECT_TRUE(SamePixels(*Transformed(t, *g), *reference));
}

TEST(AntiAlias, ParallelRowsGiveTheSerialResult)
{
    TAntiAliasTransform t;
    // Neither 400 / 97 nor 300 / 61 is a whole number, so the source blocks fall at uneven
    // positions and each row has to work out its own.
    t.TargetWidth = 97, t.TargetHeight = 61;
    ExpectParallelMatchesSerial(t, *MakeNoise(400, 300, ifBlackWhite), "anti-alias");
}

TEST(TransformBase, RefusesWhatItCannotDo)
{
    TImageTransform base;
    auto g = MakeNoise(2, 2);
    TDibGraphic d;
    EXPECT_EQ(test::Message([&] { base.ApplyOnDest(g.get(), &d); }),
              "Method \"ApplyOnDest\" not implemented for TImageTransform class");
    // Source and destination must be two different images, and the source must exist; both
    // violations raise the library's own exception.
    TFlipVerticalTransform flip;
    EXPECT_THROW(flip.ApplyOnDest(g.get(), g.get()), EVavuvuroError);
    EXPECT_THROW(flip.ApplyOnDest(nullptr, &d), EVavuvuroError);
}

TEST(TransformBase, EmptySourcesGiveEmptyResults)
{
    TDibGraphic empty;
    // The list mixes geometric, colour, filter and format transforms. The angle 12.5 takes the
    // free rotation path, which 90 would not reach.
    std::vector<std::unique_ptr<TImageTransform>> transforms;
    transforms.push_back(std::make_unique<TFlipHorizontalTransform>());
    transforms.push_back(std::make_unique<TFlipVerticalTransform>());
    transforms.push_back(Rotation(90));
    transforms.push_back(Rotation(12.5));
    transforms.push_back(std::make_unique<TAntiAliasTransform>());
    transforms.push_back(std::make_unique<TNegativeTransform>());
    transforms.push_back(std::make_unique<TGammaTransform>());
    transforms.push_back(std::make_unique<TSharpenTransform>());
    transforms.push_back(std::make_unique<TImageFormatTransform>());
    for (auto& t : transforms) {
        // The destination starts with 2 x 2 pixels, so it is empty afterwards only if the
        // transform emptied it.
        auto dest = MakeNoise(2, 2);
        t->ApplyOnDest(&empty, dest.get());
        EXPECT_TRUE(dest->IsEmpty()) << t->ClassName().toStdString();
    }
}
