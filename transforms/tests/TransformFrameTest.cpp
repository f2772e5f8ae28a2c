// What every transform of this library shares: progress 0 first and 100 last without repeats, the
// resolution kept, the same bytes on one thread and on several, settings untouched, empty graphics left
// alone, ApplyOnDest equal to Apply on a copy, palette images read by colour.
#include "transforms/EnConvolution.h"
#include "transforms/QelEnTransf.h"

#include "imaging/tests/TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;

namespace {

// Walks one table of configured transforms and checks, test by test, what callers of Apply and
// ApplyOnDest rely on. Each test makes its own objects from the factories, so a handler or thread
// limit set in one never reaches another. Noise images are made anew from the same arguments
// wherever an untouched original is needed for comparison. TrueColourOnly takes a case out of the
// palette test alone.
struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TImageTransform>()> Make;
    bool TrueColourOnly = false;
};

// Built on the first call and then shared by reference. The entries hold factories rather than
// transforms, so the table itself stays constant.
const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"auto contrast", [] { return std::make_unique<TAutoContrastTransform>(); }},
        {"auto levels", [] {
             auto t = std::make_unique<TAutoLevelTransform>();
             t->Level = 20;
             t->ColorValues()->SetLevel(alcGreen, -15);
             return t;
         }},
        {"gaussian blur", [] {
             auto t = std::make_unique<TGaussianBlurTransform>();
             t->Radius = 6.5;
             return t;
         }, true},
        {"horizontal blur", [] {
             auto t = std::make_unique<TGaussianBlurTransform>();
             t->Vertical = false;
             return t;
         }, true},
        {"vertical blur", [] {
             auto t = std::make_unique<TGaussianBlurTransform>();
             t->Horizontal = false;
             return t;
         }, true},
        {"noise", [] {
             auto t = std::make_unique<TNoiseTransform>();
             t->Seed = 99;
             return t;
         }},
        {"sepia", [] { return std::make_unique<TSephiaTransform>(); }},
        {"colour balance", [] {
             auto t = std::make_unique<TColorBalanceTransform>();
             t->ColorValues()->SetLevel(alcGreen, -30);
             return t;
         }},
        {"saturation up", [] {
             auto t = std::make_unique<TPellarkColorTransform>();
             t->Operation = 1;
             t->SetStrength(4);
             return t;
         }},
        {"mask", [] {
             auto t = std::make_unique<TMaskTransform>();
             t->Threshold = 128;
             return t;
         }, true},
        {"convolution 7 x 7", [] {
             auto t = std::make_unique<TConvolutionTransformEx>();
             t->FilterSize = 2;
             // The weights run 0, 1, 2 and sum to 48; over a divisor of 40 that is a gain of 1.2,
             // which takes a flat 255 to 306, beyond a byte.
             for (size_t i = 0; i < 49; ++i)
                 t->Kernel[i] = int16_t(i % 3);
             t->Divisor = 40;
             return t;
         }},
        {"blur standard", [] { return std::make_unique<TBlurTransform>(); }},
    };
    return cases;
}

}  // namespace

TEST(TransformFrame, ProgressResolutionAndThreads)
{
    for (const TCase& c : Cases()) {
        auto t = c.Make();
        auto image = MakeNoise(150, 230);  // 96 x 72 dots per inch
        TProgressLog log;
        log.Attach(*t);
        t->MaxThreads = 1;  // every row is reported on the calling thread
        t->Apply(image.get());
        log.ExpectConvention(c.Name);
        // Without repeats there are at most 101 values from 0 to 100, so more than 50 shows
        // reports spread over the 230 rows and not just at the ends.
        EXPECT_GT(log.Values.size(), 50u) << c.Name;  // reports along the rows
        // The two resolutions differ, so exchanged axes would show as well as a lost value.
        EXPECT_EQ(image->XDotsPerInch(), 96) << c.Name;
        EXPECT_EQ(image->YDotsPerInch(), 72) << c.Name;
        EXPECT_EQ(image->ImageFormat(), ifTrueColor) << c.Name;
        // The log comes off before the next runs, whose reports do not belong to the sequence
        // checked above.
        t->OnProgress = {};
        ExpectParallelMatchesSerial(*t, *MakeNoise(150, 230, ifTrueColor, 3), c.Name);
    }
}

TEST(TransformFrame, ApplyOnDestEqualsApplyOnACopyAndLeavesTheSource)
{
    for (const TCase& c : Cases()) {
        auto t = c.Make();
        auto source = MakeNoise(40, 30);
        // dest starts with another size, format and content, so a transform that kept any of them
        // would fail the comparison below.
        auto dest = MakeFilled(3, 3, ifGray16, CWhiteRgb);
        t->ApplyOnDest(source.get(), dest.get());
        EXPECT_TRUE(SamePixels(*source, *MakeNoise(40, 30))) << c.Name;
        auto copy = MakeNoise(40, 30);
        // This is the second run of the same object and must equal the first: the noise, for one,
        // may not carry on from where the earlier run ended.
        t->Apply(copy.get());
        EXPECT_TRUE(SamePixels(*dest, *copy)) << c.Name;
        EXPECT_EQ(dest->XDotsPerInch(), 96) << c.Name;
        EXPECT_EQ(dest->YDotsPerInch(), 72) << c.Name;
    }
}

TEST(TransformFrame, EmptyGraphicsStayEmptyWithoutProgress)
{
    for (const TCase& c : Cases()) {
        auto t = c.Make();
        TDibGraphic empty;
        TProgressLog log;
        log.Attach(*t);
        t->Apply(&empty);
        EXPECT_TRUE(empty.IsEmpty()) << c.Name;
        TDibGraphic dest;
        t->ApplyOnDest(&empty, &dest);
        EXPECT_TRUE(dest.IsEmpty()) << c.Name;
        // Null is an error, unlike an empty graphic. The log is still attached, so the check below
        // covers this call too.
        EXPECT_THROW(t->Apply(nullptr), EVavuvuroError) << c.Name;
        // The convolutions report nothing for an image too small for their kernel; the others return first.
        EXPECT_TRUE(log.Values.empty()) << c.Name;
    }
}

TEST(TransformFrame, PaletteImagesAreReadByColourIntoTrueColour)
{
    for (const TCase& c : Cases()) {
        if (c.TrueColourOnly)
            continue;
        auto t = c.Make();
        auto palette = MakeNoise(37, 21, ifColor256);
        auto trueColour = MakeFilled(37, 21, ifTrueColor, CBlackRgb);
        trueColour->SetXDotsPerInch(96), trueColour->SetYDotsPerInch(72);
        // The twin has to be filled before Apply, which turns the palette image itself into true
        // colour.
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                trueColour->SetRGB(x, y, palette->GetRGB(x, y));
        t->Apply(palette.get());
        t->Apply(trueColour.get());
        EXPECT_EQ(palette->ImageFormat(), ifTrueColor) << c.Name;
        EXPECT_TRUE(SamePixels(*palette, *trueColour)) << c.Name;
        EXPECT_EQ(palette->XDotsPerInch(), 96) << c.Name;
    }
}

TEST(TransformFrame, FailingProgressLeavesTheGraphicAsItWas)
{
    for (const TCase& c : Cases()) {
        auto t = c.Make();
        t->MaxThreads = 1;
        // A plain counter is enough, since with one thread the reports come on the calling thread.
        int reports = 0;
        t->OnProgress = TVavuvuroProgressEvent::FromFunction(
            [&](TPersistent*, uint8_t percent) {
                // By the fifth report the work is under way, so a transform writing its rows
                // straight into the graphic would leave some of them changed. The exception must
                // also pass through Apply to the caller.
                if (++reports == 5)
                    throw EAbort(QStringLiteral("stopped"));
            },
            &reports);
        auto image = MakeNoise(64, 200);
        EXPECT_THROW(t->Apply(image.get()), EAbort) << c.Name;
        EXPECT_TRUE(SamePixels(*image, *MakeNoise(64, 200))) << c.Name;
    }
}
