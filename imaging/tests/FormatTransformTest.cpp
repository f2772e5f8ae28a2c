// Pixel-format conversion between every pair of formats, with and without error diffusion.
#include "TransformTestUtil.h"

#include <cmath>

using namespace brs;
using namespace brs::testing;

namespace {
// With Settings the caller's own transform does the work, so a test can preset TargetPalette and
// look at it again afterwards; format, diffusion and optimizing are overwritten from the arguments
// on every call. Without it a default transform lives just for this call.
std::unique_ptr<TDibGraphic> Convert(TDibGraphic& source, TImageFormat to, bool dither, bool optimize = false,
                                     TImageFormatTransform* settings = nullptr, TProgressLog* log = nullptr)
{
    TImageFormatTransform own;
    TImageFormatTransform& t = settings ? *settings : own;
    t.TargetFormat = to, t.ErrorDiffusion = dither, t.OptimizePalette = optimize;
    // The log has to be attached before the transform runs, or it would miss the first reports.
    if (log)
        log->Attach(t);
    return Transformed(t, source);
}

std::string Pair(TImageFormat from, TImageFormat to, bool dither)
{
    // This label goes into failure messages, since the loops over the formats would otherwise not
    // tell which pair failed.
    return (ImageFormatStr(from) + " -> " + ImageFormatStr(to) + (dither ? " dithered" : "")).toStdString();
}
}  // namespace

TEST(FormatConversion, EveryPairMapsEachPixelToItsNearestColourWithoutDiffusion)
{
    // The two loops also pair each format with itself, so a conversion that has nothing to change
    // must keep the pixels and report progress like the others.
    for (TImageFormat from : CAllFormats)
        for (TImageFormat to : CAllFormats) {
            // The odd width makes rows end inside a byte: 37 pixels are 4 bytes and 5 bits at 1
            // bit, and 18 and a half bytes at 4 bits.
            auto source = MakeNoise(37, 23, from);
            TProgressLog log;
            const auto dest = Convert(*source, to, false, false, nullptr, &log);
            const std::string what = Pair(from, to, false);
            ASSERT_EQ(dest->ImageFormat(), to) << what;
            ASSERT_EQ(dest->Width(), 37);
            ASSERT_EQ(dest->XDotsPerInch(), 96);
            ASSERT_EQ(dest->Palette()->palNumEntries, EntriesOf(to)) << what;
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x) {
                    const TRgb c = source->GetRGB(x, y);
                    // True colour has to keep the colour exactly. For a palette the index is
                    // compared rather than the colour, so between equally near entries the
                    // transform must choose the same one as NearestEntry.
                    if (to == ifTrueColor)
                        ASSERT_EQ(dest->GetRGB(x, y), c) << what;
                    else
                        ASSERT_EQ(dest->GetPaletteIndex(x, y), NearestEntry(*dest->Palette(), c)) << what;
                }
            log.ExpectConvention(what.c_str());
        }
}

TEST(FormatConversion, EveryPairWithDiffusionKeepsColoursThatThePaletteHas)
{
    // Colours the target can hold exactly leave no error to spread: diffusion changes nothing.
    for (TImageFormat from : CAllFormats)
        for (TImageFormat to : CAllFormats) {
            auto source = MakeNoise(29, 13, from);
            // The undithered result serves twice: as the source of colours that the target palette
            // certainly holds, and as the picture the dithered result must equal.
            const auto plain = Convert(*source, to, false);
            auto exact = std::make_unique<TDibGraphic>();
            exact->Assign(plain.get());
            // Going back to true colour removes the indices but not the colours, so the dithering
            // run has to find each entry again by its colour.
            auto trueColour = Convert(*exact, ifTrueColor, false);
            TProgressLog log;
            const auto dithered = Convert(*trueColour, to, true, false, nullptr, &log);
            EXPECT_TRUE(SamePixels(*dithered, *plain)) << Pair(from, to, true);
            log.ExpectConvention(Pair(from, to, true).c_str());
        }
}

TEST(FormatConversion, DiffusionSpreadsMidGrayIntoBlackAndWhite)
{
    // Grey 128 is 127 away from white and 128 away from black, so white is nearest by a single
    // step.
    auto gray = MakeFilled(64, 64, ifTrueColor, MakeRgb(128, 128, 128));
    const auto dest = Convert(*gray, ifBlackWhite, true);
    // The first row has no error from above: its first pixel is the nearest colour, white.
    EXPECT_EQ(dest->GetPaletteIndex(0, 0), 1);
    // White is index 1 and black 0, so the sum of the indices is the number of white pixels. The
    // tolerance of 0.04 lets it lie about 164 either side of 2056 out of 4096.
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            white += dest->GetPaletteIndex(x, y);
    // The mean tone is kept: about half the pixels are white.
    EXPECT_NEAR(white / 4096.0, 128 / 255.0, 0.04);
    // Without diffusion every pixel is the nearest colour, white.
    const auto plain = Convert(*gray, ifBlackWhite, false);
    EXPECT_EQ(plain->GetPaletteIndex(17, 33), 1);
}

TEST(FormatConversion, DiffusionKeepsTheMeanToneOfAGradient)
{
    auto ramp = std::make_unique<TDibGraphic>();
    // Column x gets grey x in every row, so the expected mean of a group of columns follows from
    // the column numbers alone.
    ramp->NewImage(256, 32, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 256; ++x)
            ramp->SetRGB(x, y, MakeRgb(uint8_t(x), uint8_t(x), uint8_t(x)));
    for (TImageFormat to : {ifBlackWhite, ifGray16, ifColor16}) {
        const auto dest = Convert(*ramp, to, true);
        // Mean of each band of 32 columns against the source's.
        for (int band = 1; band < 7; ++band) {
            // Bands 0 and 7, the darkest and the lightest end of the ramp, are not measured; bands
            // 1 to 6 cover columns 32 to 223.
            double sum = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = band * 32; x < band * 32 + 32; ++x)
                    sum += dest->GetRGB(x, y).Green;
            // A band has 32 x 32 = 1024 pixels. Band 1 holds greys 32 to 63, whose mean is 32 +
            // 15.5 = 47.5; the dithered mean may differ by 10. Green stands for the tone because
            // the source is grey.
            EXPECT_NEAR(sum / 1024, band * 32 + 15.5, 10) << ImageFormatStr(to).toStdString() << " band " << band;
        }
    }
}

TEST(FormatConversion, ApplyLeavesAGraphicOfTheTargetFormatUntouched)
{
    auto g = MakeNoise(8, 8, ifGray16);
    // The extra frame shows whether Apply did any work: it survives when the format already
    // matches, and is gone after a real conversion.
    g->AddFrame(MakeNoise(3, 3, ifGray16));
    TImageFormatTransform t;
    t.TargetFormat = ifGray16;
    t.Apply(g.get());
    EXPECT_EQ(g->FrameCount(), 1);
    // This relies on MakeNoise giving the same pixels whenever it gets the same arguments.
    EXPECT_TRUE(SamePixels(*g, *MakeNoise(8, 8, ifGray16)));
    t.TargetFormat = ifGray256;
    t.Apply(g.get());
    EXPECT_EQ(g->ImageFormat(), ifGray256);
    EXPECT_EQ(g->FrameCount(), 0);
}

TEST(FormatConversion, FixedAndOptimizedPalettes)
{
    auto source = MakeNoise(20, 20);
    TImageFormatTransform t;
    const auto fixed = Convert(*source, ifColor256, false, false, &t);
    EXPECT_EQ(t.TargetPalette.palNumEntries, 0);  // the transform's settings stay as set
    // The whole palette structure is compared, with its version, its count and its unused entries,
    // not just the colours in use.
    EXPECT_EQ(std::memcmp(fixed->Palette(), DefaultPalette(ifColor256), sizeof t.TargetPalette), 0);

    // A palette set by the caller is used as it is; entries beyond the format's are ignored.
    TImageFormatTransform custom;
    // Entry 3 lies within the 16 entries of the target and entry 30 beyond them, while the count
    // of 40 is more than the format can hold.
    custom.TargetPalette.palVersion = 0x300;
    custom.TargetPalette.palNumEntries = 40;
    custom.TargetPalette.palPalEntry[3] = {200, 10, 10, 0};
    custom.TargetPalette.palPalEntry[30] = {10, 200, 10, 0};
    auto red = MakeFilled(4, 4, ifTrueColor, MakeRgb(190, 0, 0));
    const auto mapped = Convert(*red, ifColor16, true, false, &custom);
    EXPECT_EQ(mapped->Palette()->palNumEntries, 16);
    // The colour (190, 0, 0) is 10 away from entry 3 in each channel. Diffusion is on, but so
    // small an error does not push the pixel to another entry.
    EXPECT_EQ(mapped->GetPaletteIndex(2, 2), 3);

    // One colour gives one optimized entry (its 15-bit cell) and black for the rest.
    auto one = MakeFilled(100, 100, ifTrueColor, MakeRgb(200, 100, 50));
    TImageFormatTransform optimized;
    TProgressLog log;
    const auto dest = Convert(*one, ifColor16, true, true, &optimized, &log);
    const TPaletteEntry& e = dest->Palette()->palPalEntry[0];
    // A cell keeps the upper five bits of a channel: 200 is 25 x 8 and stays, 100 falls to 12 x 8
    // = 96 and 50 to 6 x 8 = 48.
    EXPECT_EQ((std::array<int, 3>{e.peRed, e.peGreen, e.peBlue}), (std::array<int, 3>{200, 96, 48}));
    EXPECT_EQ(dest->Palette()->palNumEntries, 16);
    // The optimized palette belongs to the result only. Were it stored in the settings, the next
    // image converted with them would get this image's colours.
    EXPECT_EQ(optimized.TargetPalette.palNumEntries, 0);
    EXPECT_EQ(dest->GetPaletteIndex(50, 50), 0);
    log.ExpectConvention("optimized");
}

TEST(FormatConversion, OnePixelWideImages)
{
    auto source = MakeNoise(1, 9);
    for (TImageFormat to : CAllFormats) {
        // Diffusion is on, yet each pixel must be the entry nearest to its own source colour: in a
        // column one pixel wide no error may be carried from one row to the next.
        const auto dest = Convert(*source, to, true);
        for (int y = 0; y < 9; ++y)
            if (to != ifTrueColor)
                ASSERT_EQ(dest->GetPaletteIndex(0, y), NearestEntry(*dest->Palette(), source->GetRGB(0, y)));
            else
                ASSERT_EQ(dest->GetRGB(0, y), source->GetRGB(0, y));
    }
}

TEST(FormatConversion, ParallelRowsGiveTheSerialResult)
{
    TImageFormatTransform t;
    // Without diffusion a pixel depends on its own colour alone, so rows can be converted in any
    // order. With it, a pixel also depends on errors left by others.
    t.ErrorDiffusion = false;
    for (TImageFormat to : {ifBlackWhite, ifColor16, ifColor256}) {
        t.TargetFormat = to;
        ExpectParallelMatchesSerial(t, *MakeNoise(300, 240), ImageFormatStr(to).toUtf8().constData());
    }
}
