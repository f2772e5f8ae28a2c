// Negative, brightness, contrast, gamma, gray and the 3 x 3 convolutions over TDibGraphic.
#include "TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;

// Negation works in two ways. Gray and bilevel images get new indices, i becoming 15 - i or 1 - i,
// while a colour palette image keeps its indices and has its palette inverted. The three index
// checks and the palette check below keep the two apart.
TEST(Negative, EachFormat)
{
    auto gray16 = MakeFilled(5, 2, ifGray16, CBlackRgb);
    // Two pixels share this byte, indices 3 and 12, and the negative swaps them to 12 and 3.
    gray16->ScanLine(1)[0] = 0x3C;
    TNegativeTransform t;
    TProgressLog log;
    log.Attach(t);
    t.Apply(gray16.get());
    EXPECT_EQ(gray16->ScanLine(1)[0], 0xC3);
    EXPECT_EQ(gray16->GetPaletteIndex(4, 0), 15);
    // The log has to be checked before the transform runs again. It stays attached and keeps
    // appending, so a second run would put a 0 after the 100 and break the rising order.
    log.ExpectConvention("negative");

    auto bw = MakeNoise(13, 3, ifBlackWhite);
    // MakeNoise gives the same pixels for the same arguments, so a second image serves as the
    // untouched copy of bw, which Apply changes in place.
    auto reference = MakeNoise(13, 3, ifBlackWhite);
    t.Apply(bw.get());
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(bw->GetPaletteIndex(x, 2), 1 - reference->GetPaletteIndex(x, 2));

    auto colour = MakeNoise(9, 4, ifTrueColor);
    const auto inverted = Transformed(t, *colour);
    const TRgb c = colour->GetRGB(7, 3), n = inverted->GetRGB(7, 3);
    EXPECT_EQ(n, MakeRgb(uint8_t(255 - c.Red), uint8_t(255 - c.Green), uint8_t(255 - c.Blue)));

    auto indexed = MakeNoise(11, 6, ifColor256);
    const auto negative = Transformed(t, *indexed);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) {
            ASSERT_EQ(negative->GetPaletteIndex(x, y), indexed->GetPaletteIndex(x, y));
            const TRgb a = indexed->GetRGB(x, y), b = negative->GetRGB(x, y);
            ASSERT_EQ(a.Red + b.Red, 255);
            ASSERT_EQ(a.Blue + b.Blue, 255);
        }
}

// Percent is clamped to -100..100. At either end the source no longer matters: the pixel must come
// out white or black in all six formats. The check reads colours, so it holds whether the
// transform rewrites pixels or palette entries.
TEST(Brightness, FullRangeAndBounds)
{
    TBrightnessTransform t;
    EXPECT_EQ(t.GetPercent(), 5.0);
    t.SetPercent(250);
    EXPECT_EQ(t.GetPercent(), 100.0);
    for (TImageFormat f : CAllFormats) {
        auto g = MakeNoise(10, 10, f);
        t.SetPercent(100);
        t.Apply(g.get());
        EXPECT_EQ(g->GetRGB(3, 7), CWhiteRgb) << ImageFormatStr(f).toStdString();
        t.SetPercent(-100);
        const auto black = Transformed(t, *MakeNoise(10, 10, f));
        EXPECT_EQ(black->GetRGB(9, 2), CBlackRgb) << ImageFormatStr(f).toStdString();
    }
    t.SetPercent(-300);
    EXPECT_EQ(t.GetPercent(), -100.0);
}

// Ten percent adds 0.1 to a lightness that runs from 0 to 1, leaving hue and saturation alone.
// (100, 50, 25) has lightness 0.245, so it moves to 0.345 and comes out near (141, 70, 35).
TEST(Brightness, ValuesFollowTheLightnessModel)
{
    auto g = MakeFilled(2, 2, ifTrueColor, MakeRgb(100, 50, 25));
    TBrightnessTransform t;
    t.SetPercent(10);
    t.Apply(g.get());
    float h, s, l;
    RgbToHsl(MakeRgb(100, 50, 25), h, s, l);
    EXPECT_EQ(g->GetRGB(1, 1), HslToRgb(h, s, l + 0.1f));
    // Hue also runs from 0 to 1, so 0.5 is half way round the circle, which is cyan.
    EXPECT_EQ(HslToRgb(0.5f, 1, 0.5f), MakeRgb(0, 255, 255));
}

// The factor is clamped to 0..100. Only the direction of the change is tested, with one gray on
// either side of the middle, and factor 0 must change nothing even when contrast is being lowered.
TEST(Contrast, PullsAwayFromMiddleGray)
{
    TContrastTransform t;
    EXPECT_EQ(t.GetFactor(), 5);
    t.SetFactor(500);
    EXPECT_EQ(t.GetFactor(), 100);
    t.SetFactor(-3);
    EXPECT_EQ(t.GetFactor(), 0);
    t.SetFactor(5);
    auto dark = MakeFilled(3, 3, ifTrueColor, MakeRgb(64, 64, 64));
    auto light = MakeFilled(3, 3, ifTrueColor, MakeRgb(192, 192, 192));
    EXPECT_LT(Transformed(t, *dark)->GetRGB(1, 1).Red, 64);
    EXPECT_GT(Transformed(t, *light)->GetRGB(1, 1).Red, 192);
    t.IncreaseContrast = false;
    EXPECT_GT(Transformed(t, *dark)->GetRGB(1, 1).Red, 64);
    t.SetFactor(0);
    EXPECT_EQ(Transformed(t, *dark)->GetRGB(1, 1).Red, 64);
}

TEST(Gamma, TableAndBounds)
{
    TGammaTransform t;
    t.SetGamma(10);
    EXPECT_EQ(t.GetGamma(), 7.0);
    t.SetGamma(0);
    EXPECT_EQ(t.GetGamma(), 0.1);
    t.SetGamma(1.0);
    // A palette source comes back as true colour, so colours are compared here, not indices. Gamma
    // 1 must leave all 180 (20 x 9) pixels as they were.
    auto source = MakeNoise(20, 9, ifColor16);
    auto same = Transformed(t, *source);
    ASSERT_EQ(same->ImageFormat(), ifTrueColor);
    for (int i = 0; i < 180; ++i)
        ASSERT_EQ(same->GetRGB(i % 20, i / 20), source->GetRGB(i % 20, i / 20));
    t.SetGamma(2.0);
    auto g = MakeFilled(2, 2, ifTrueColor, MakeRgb(0, 64, 255));
    EXPECT_EQ(Transformed(t, *g)->GetRGB(0, 0), MakeRgb(0, 128, 255));  // sqrt (64 / 255) x 255 = 127.75
}

// The common weights 0.299, 0.587 and 0.114 give 76.2, 149.7 and 29.1 for pure red, green and
// blue. The expected 76, 149 and 29 drop the fraction, so a change to rounding would turn green
// into 150.
TEST(Gray, WeightsAndTargets)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(4, 1, ifTrueColor, nullptr, 96, 96);
    g->SetRGB(0, 0, MakeRgb(255, 0, 0));
    g->SetRGB(1, 0, MakeRgb(0, 255, 0));
    g->SetRGB(2, 0, MakeRgb(0, 0, 255));
    g->SetRGB(3, 0, MakeRgb(255, 255, 255));
    TConvertToGrayTransform t;
    const auto gray = Transformed(t, *g);
    ASSERT_EQ(gray->ImageFormat(), ifGray256);
    EXPECT_EQ(gray->GetPaletteIndex(0, 0), 76);
    EXPECT_EQ(gray->GetPaletteIndex(1, 0), 149);
    EXPECT_EQ(gray->GetPaletteIndex(2, 0), 29);
    EXPECT_EQ(gray->GetPaletteIndex(3, 0), 255);
    t.TargetFormat = ifBlackWhite;
    const auto bw = Transformed(t, *g);
    // Red at 76 falls to black and green at 149 rises to white, so the threshold lies somewhere
    // between them.
    EXPECT_EQ(bw->GetPaletteIndex(0, 0), 0);
    EXPECT_EQ(bw->GetPaletteIndex(1, 0), 1);
    t.TargetFormat = ifGray16;
    // Gray16 levels are 17 apart: 76 is 8 away from level 4 (68) and 9 away from level 5 (85).
    EXPECT_EQ(Transformed(t, *g)->GetPaletteIndex(0, 0), 4);  // 76 is nearest to 68
    t.TargetFormat = ifTrueColor;
    EXPECT_EQ(Transformed(t, *g)->GetRGB(1, 0), MakeRgb(149, 149, 149));
}

// A flat image survives a kernel only if the kernel's sum equals its divisor. With 37 in the
// centre and divisor 25, the eight neighbours of the sharpen preset must add up to -12.
TEST(Convolution, PresetsOnFlatAndSmallImages)
{
    TSharpenTransform sharpen;
    EXPECT_EQ(sharpen.Strength, 10);
    auto flat = MakeFilled(9, 7, ifColor256, MakeRgb(85, 255, 85));
    TProgressLog log;
    log.Attach(sharpen);
    auto sharpened = Transformed(sharpen, *flat);
    EXPECT_EQ(sharpen.Kernel[1][1], 37);  // the preset, not changed by the run
    EXPECT_EQ(sharpen.KernelDivisor, 25);
    ASSERT_EQ(sharpened->ImageFormat(), ifTrueColor);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(sharpened->GetRGB(i % 9, i / 9), MakeRgb(85, 255, 85));
    log.ExpectConvention("sharpen");

    TEmbossTransform emboss;
    auto embossed = Transformed(emboss, *flat);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(embossed->GetRGB(i % 9, i / 9), MakeRgb(85, 255, 85));

    TConvolutionTransform identity;
    // An image two pixels wide is all border, so no kernel is applied. SamePixels compares formats
    // too, so the result must also stay ifGray16, unlike the flat palette image above, which
    // became true colour.
    auto thin = MakeNoise(2, 10, ifGray16);
    // The casts give the list a single element type, without which the loop would not compile.
    for (TConvolutionTransform* t : {&identity, static_cast<TConvolutionTransform*>(&sharpen),
                                     static_cast<TConvolutionTransform*>(&emboss)}) {
        const auto copy = Transformed(*t, *thin);
        EXPECT_TRUE(SamePixels(*copy, *thin));
    }
}

// Border pixels have no full 3 x 3 neighbourhood and are copied from the source. The two runs
// check this on all four sides: top and bottom rows first, left and right columns later.
TEST(Convolution, KernelSumsBordersAndDivisor)
{
    auto source = MakeNoise(6, 5, ifTrueColor);
    TConvolutionTransform t;
    const int8_t blur[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    std::memcpy(t.Kernel, blur, sizeof blur);
    t.KernelDivisor = 0;
    const auto dest = Transformed(t, *source);
    EXPECT_EQ(t.KernelDivisor, 0);  // taken as 1, but the setting stays
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(dest->GetRGB(x, 0), source->GetRGB(x, 0));
        EXPECT_EQ(dest->GetRGB(x, 4), source->GetRGB(x, 4));
    }
    t.KernelDivisor = 9;
    const auto blurred = Transformed(t, *source);
    // The expected value is summed from the source, not from the result, so pixels already blurred
    // must not feed into their neighbours. The division by 9 drops the remainder.
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += source->GetRGB(3 + dx, 2 + dy).Green;
    EXPECT_EQ(blurred->GetRGB(3, 2).Green, sum / 9);
    EXPECT_EQ(blurred->GetRGB(0, 2), source->GetRGB(0, 2));
    EXPECT_EQ(blurred->GetRGB(5, 3), source->GetRGB(5, 3));
}

// Rows shared among threads must not depend on each other. The three formats cover three bytes a
// pixel, one byte a pixel and eight pixels to a byte. The source is reused for the serial and the
// parallel run of all seven transforms, so none of them may modify it.
TEST(ToneTransforms, ParallelRowsGiveTheSerialResult)
{
    TBrightnessTransform brightness;
    brightness.SetPercent(-20);
    TContrastTransform contrast;
    TGammaTransform gamma;
    gamma.SetGamma(1.8);
    TConvertToGrayTransform gray;
    gray.TargetFormat = ifGray16;
    TSharpenTransform sharpen;
    TEmbossTransform emboss;
    TNegativeTransform negative;
    TImageTransform* all[] = {&brightness, &contrast, &gamma, &gray, &sharpen, &emboss, &negative};
    for (TImageFormat f : {ifTrueColor, ifColor256, ifBlackWhite}) {
        auto source = MakeNoise(240, 200, f);
        for (TImageTransform* t : all)
            ExpectParallelMatchesSerial(*t, *source, t->ClassName().toUtf8().constData());
    }
}
