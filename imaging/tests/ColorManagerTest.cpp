// The colour manager: row conversions between schemes and depths with hand-computed values, pixel masks,
// palettes and the refused descriptions.
#include "ImagingTestUtil.h"
#include "imaging/formats/psd/GraphicColor.h"

#include <gtest/gtest.h>
#include <vector>

namespace brs {
namespace {

using test::Message;

// Members are filled by position in the tables below, so their order matters. SourceFlags may be
// left out and is then empty.
struct TDescription {
    TPixelScheme Source, Target;
    uint8_t SourceBits, TargetBits, SourceCount, TargetCount;
    TColorManagerOptions SourceFlags = {};
};

// Can be called again on the same manager: it replaces the schemes, depths, counts and source
// flags, but leaves TargetFlags as they were.
void Describe(TColorManager& cm, const TDescription& d)
{
    cm.SetSourceScheme(d.Source);
    cm.SetTargetScheme(d.Target);
    cm.SetSourceSampleBits(d.SourceBits);
    cm.SetTargetSampleBits(d.TargetBits);
    cm.SetSourceSampleCount(d.SourceCount);
    cm.SetTargetSampleCount(d.TargetCount);
    cm.SourceFlags = d.SourceFlags;
}

// One interleaved pixel converted to a 3-byte target.
std::vector<uint8_t> ConvertOne(const TDescription& d, std::vector<uint8_t> Source)
{
    TColorManager cm;
    Describe(cm, d);
    // For 8-bit targets this is one byte more than a three-sample pixel needs; the 0xEE filling
    // shows whether that byte was written.
    std::vector<uint8_t> target(d.TargetBits > 8 ? 8 : 4, 0xEE);
    // A single source pointer means interleaved samples; planar data passes one pointer per
    // sample.
    const uint8_t* sources[1] = {Source.data()};
    cm.ConvertPixels(sources, target.data(), 1, 0xFF);
    return target;
}

const TDescription CmykToBgr{scCMYK, scBGR, 8, 8, 4, 3};
// With cmSwapBytes the 16-bit samples in these tests are listed high byte first.
const TDescription Cmyk16ToBgr{scCMYK, scBGR, 16, 8, 4, 3, {cmSwapBytes}};
// With these flags L runs from 0 to 255 for 0 to 100, and a and b are stored with 128 as their
// zero.
const TDescription LabToBgr{scCIELab, scBGR, 8, 8, 3, 3, {cmLabL255, cmLabOffsetAB}};
// Without flags L is taken as 0 to 100 directly, and a and b are signed with zero as neutral.
const TDescription LabSignedToRgb{scCIELab, scRGB, 8, 8, 3, 3};
const TDescription Lab16ToBgr{scCIELab, scBGR, 16, 8, 3, 3, {cmLabL255, cmLabOffsetAB, cmSwapBytes}};
const TDescription Rgb16ToBgr{scRGB, scBGR, 16, 8, 3, 3, {cmSwapBytes}};
const TDescription Rgb16LittleToRgb{scRGB, scRGB, 16, 8, 3, 3};
const TDescription YccToBgr{scYCbCr, scBGR, 8, 8, 3, 3};
const TDescription PhotoYccToRgb{scPhotoYCC, scRGB, 8, 8, 3, 3};

TEST(ColorManager, PixelConversions)
{
    // The 16-bit rows scale by 255 / 65535 and drop the fraction: 65534 gives 254.996 and so 254,
    // and 32768 gives 127.502 and so 127. Taking the high byte would give 255 and 128 instead. In
    // the host-order row the bytes 01 01 are 257, which gives exactly 1.
    const struct {
        const char* Case;
        TDescription Description;
        std::vector<uint8_t> Source;
        // Listed in the target scheme's order, so BGR rows start with blue. Half cyan with half
        // black gives red 255 - 128 - 128 + 64 = 63, which stands last, while green and blue are
        // 255 - 128 = 127.
        std::vector<uint8_t> Expected;  // the first three target bytes
    } cases[] = {
        {"CMYK no ink is white", CmykToBgr, {0, 0, 0, 0}, {255, 255, 255}},
        {"CMYK full cyan: red 0, green and blue 255", CmykToBgr, {255, 0, 0, 0}, {255, 255, 0}},
        {"CMYK full black", CmykToBgr, {0, 0, 0, 255}, {0, 0, 0}},
        {"CMYK half cyan and half black: 255-128-128+64", CmykToBgr, {128, 0, 0, 128}, {127, 127, 63}},
        {"CMYK 16-bit no ink", Cmyk16ToBgr, {0, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 255}},
        {"CMYK 16-bit full magenta", Cmyk16ToBgr, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, {255, 0, 255}},
        {"Lab L 100 a b 0 is white (red 254.745)", LabToBgr, {255, 128, 128}, {255, 255, 255}},
        {"Lab L 0 is black", LabToBgr, {0, 128, 128}, {0, 0, 0}},
        // L 50: T = 66/116, Y = T^3 = 0.18419; X = Z = Y: blue 255 x 1.0 x Y = 46.97, green 255 x 1.0 x Y,
        // red 255 x 0.999 x Y = 46.92.
        {"Lab L 50 gray", LabSignedToRgb, {50, 0, 0}, {47, 47, 47}},
        // L 5 (below 7.9996): Y = 5 / 903.3 = 0.005535, X = Z = Y: each about 255 x Y = 1.41.
        {"Lab dark linear branch", LabSignedToRgb, {5, 0, 0}, {1, 1, 1}},
        {"Lab 16-bit white, a and b centred on 32768", Lab16ToBgr, {0xFF, 0xFF, 0x80, 0x00, 0x80, 0x00}, {255, 255, 255}},
        {"RGB 16-bit 65535 and 65534 and 32768, swapped", Rgb16ToBgr, {0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00},
         {127, 254, 255}},
        {"RGB 16-bit in the host's order", Rgb16LittleToRgb, {0x01, 0x01, 0xFF, 0xFF, 0, 0}, {1, 255, 0}},
        {"YCbCr neutral gray", YccToBgr, {128, 128, 128}, {128, 128, 128}},
        // Cr 255: red = 100 + round(1.402 x 127) = 278 -> 255; green = 100 - round(0.714136 x 127) = 9.
        {"YCbCr strong red clamps", YccToBgr, {100, 128, 255}, {100, 9, 255}},
        // PhotoYCC offsets 156 (C1) and 137 (C2): C1 156, C2 137 is gray.
        {"PhotoYCC neutral", PhotoYccToRgb, {90, 156, 137}, {90, 90, 90}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> got = ConvertOne(c.Description, c.Source);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 3), c.Expected) << c.Case;
        // The fourth byte must keep its filling, or a row of packed three-byte pixels would have
        // its next pixel overwritten.
        EXPECT_EQ(got[3], 0xEE) << c.Case << ": a 3-sample target takes three bytes";
    }
}

TEST(ColorManager, PlanarSourcesAndAlpha)
{
    TColorManager cm;
    Describe(cm, {scRGBA, scBGRA, 8, 8, 4, 4});
    const uint8_t r[2] = {10, 11}, g[2] = {20, 21}, b[2] = {30, 31}, a[2] = {40, 41};
    // The planes are passed in the source scheme's order, red first; the conversion reorders them
    // for the BGRA target.
    const uint8_t* planes[4] = {r, g, b, a};
    std::vector<uint8_t> target(8, 0);
    cm.ConvertPixels(planes, target.data(), 2, 0xFF);
    // Pixel 0 takes element 0 of each plane and pixel 1 element 1, so the output is blue, green,
    // red and alpha for each in turn.
    EXPECT_EQ(target, (std::vector<uint8_t>{30, 20, 10, 40, 31, 21, 11, 41}));

    // A source without alpha leaves the target's alpha byte alone; one with alpha into a 3-byte target skips it.
    Describe(cm, {scRGB, scBGRA, 8, 8, 3, 4});
    // A filling other than 0 or 255 tells an untouched alpha byte from one set to transparent or
    // opaque.
    target.assign(8, 0x77);
    // The span is cut to three planes to match the source's three samples.
    cm.ConvertPixels(std::span(planes, 3), target.data(), 2, 0xFF);
    EXPECT_EQ(target, (std::vector<uint8_t>{30, 20, 10, 0x77, 31, 21, 11, 0x77}));
    Describe(cm, {scRGBA, scRGB, 8, 8, 4, 3});
    const std::vector<uint8_t> interleaved = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t* one[1] = {interleaved.data()};
    target.assign(6, 0);
    cm.ConvertPixels(one, target.data(), 2, 0xFF);
    // The source still advances four bytes per pixel, so the second pixel starts at 5 and the
    // alpha values 4 and 8 are dropped.
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
}

TEST(ColorManager, MaskSelectsPixelsAndConsumesOnlyTheirSamples)
{
    TColorManager cm;
    Describe(cm, {scRGB, scRGB, 8, 8, 3, 3});
    const std::vector<uint8_t> source = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const uint8_t* sources[1] = {source.data()};
    std::vector<uint8_t> target(24, 0);
    // The count is in target pixels and the highest mask bit belongs to the first one. 0xAA
    // therefore selects pixels 0, 2, 4 and 6, and these take source pixels 0 to 3 in turn, so
    // twelve source bytes are enough for a count of eight.
    cm.ConvertPixels(sources, target.data(), 8, 0xAA);
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0, 3, 3, 3, 0, 0, 0, 4, 4, 4, 0, 0, 0}));

    // Indexed samples of 1 bit: pixels 0, 2, 4, 6 take the first four source bits 1, 0, 1, 1.
    Describe(cm, {scIndexed, scIndexed, 1, 1, 1, 1});
    const uint8_t bits = 0b10110000;
    const uint8_t* bitSource[1] = {&bits};
    // The bits of the unselected pixels 1, 3, 5 and 7 start as ones, so clearing them by mistake
    // would show.
    uint8_t packed = 0b01010101;
    cm.ConvertPixels(bitSource, &packed, 8, 0xAA);
    // The source bits 1, 0, 1, 1 land at positions 0, 2, 4 and 6 between the kept ones, which
    // gives 11 01 11 11.
    EXPECT_EQ(packed, 0b11011111);
}

TEST(ColorManager, IndexAndGrayDepths)
{
    // Samples narrower than a byte are packed from the high bit down. Going from 8 to 4 bits
    // divides by 17 and drops the fraction: 255, 17, 16 and 0 become 15, 1, 0 and 0, packed as F1
    // 00. Going from 4 to 8 bits multiplies by 17, so 3 becomes 51.
    const struct {
        const char* Case;
        TDescription Description;
        std::vector<uint8_t> Source;
        // Counted in pixels, not bytes: four 4-bit pixels fill only two target bytes.
        int Count;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {"1 to 8 bits: 0 and 1 become 0 and 255", {scGray, scGray, 1, 8, 1, 1}, {0b01000000}, 2, {0, 255}},
        {"4 to 8 bits scales by 17", {scIndexed, scIndexed, 4, 8, 1, 1}, {0x3F}, 2, {51, 255}},
        {"8 to 4 bits", {scIndexed, scIndexed, 8, 4, 1, 1}, {255, 17, 16, 0}, 4, {0xF1, 0x00}},
        {"2 to 2 bits copies", {scGray, scGray, 2, 2, 1, 1}, {0b11100100}, 4, {0b11100100}},
        {"16-bit gray 65535, 65534, 32768 swapped to 8", {scGray, scGray, 16, 8, 1, 1, {cmSwapBytes}},
         {0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00}, 3, {255, 254, 127}},
        {"gray with alpha skips the alpha sample", {scGrayAlpha, scGray, 8, 8, 2, 1}, {9, 200, 8, 100}, 2, {9, 8}},
        {"16-bit index to 8 bits", {scIndexed, scIndexed, 16, 8, 1, 1, {cmSwapBytes}}, {0xFF, 0xFF, 0x01, 0x01}, 2,
         {255, 1}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.Description);
        std::vector<uint8_t> target(c.Expected.size(), 0);
        const uint8_t* sources[1] = {c.Source.data()};
        cm.ConvertPixels(sources, target.data(), c.Count, 0xFF);
        EXPECT_EQ(target, c.Expected) << c.Case;
    }
}

TEST(ColorManager, PixelFormatFor)
{
    // Two bits are promoted to the 4-bit format, and 16-bit samples get the same format as 8-bit
    // ones. Combinations without a matching format give pfCustom.
    const struct {
        uint8_t Bits, Count;
        TPixelFormat Expected;
    } cases[] = {
        {1, 1, pf1bit},  {2, 1, pf4bit},  {4, 1, pf4bit},   {8, 1, pf8bit},   {16, 1, pf8bit},
        {5, 3, pf15bit}, {1, 3, pf15bit}, {8, 3, pf24bit},  {16, 3, pf24bit}, {8, 4, pf32bit},
        {16, 4, pf32bit}, {4, 4, pfCustom}, {8, 2, pfCustom},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        cm.SetTargetSampleBits(c.Bits);
        cm.SetTargetSampleCount(c.Count);
        // Source and target get the same description, so both values of the argument below have to
        // give the same format.
        cm.SetSourceSampleBits(c.Bits);
        cm.SetSourceSampleCount(c.Count);
        EXPECT_EQ(cm.PixelFormatFor(true), c.Expected) << int(c.Bits) << " x " << int(c.Count);
        EXPECT_EQ(cm.PixelFormatFor(false), c.Expected) << int(c.Bits) << " x " << int(c.Count);
    }
}

TEST(ColorManager, RefusedDescriptionsAndConversions)
{
    TColorManager cm;
    const QString bits = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
    const QString count = "Sample count per pixel does not correspond to the given color scheme.";
    // Message returns the text of the exception that the callable throws, or "<no exception>" when
    // it throws none.
    EXPECT_EQ(Message([&] { cm.SetSourceSampleBits(0); }), bits);
    EXPECT_EQ(Message([&] { cm.SetTargetSampleBits(17); }), bits);
    EXPECT_EQ(Message([&] { cm.SetSourceSampleCount(5); }), count);
    EXPECT_EQ(Message([&] { cm.SetTargetSampleCount(0); }), count);
    // These are also the values a new manager starts with; the conversions further down rely on
    // them when they set only part of a description.
    EXPECT_EQ(cm.SourceSampleBits(), 8);  // unchanged by the refusals
    EXPECT_EQ(cm.SourceSampleCount(), 3);
    EXPECT_EQ(cm.SourceScheme(), scRGB);
    EXPECT_EQ(cm.TargetScheme(), scBGR);

    const uint8_t data[16] = {};
    const uint8_t* sources[1] = {data};
    uint8_t target[16];
    // A new manager for each call keeps one refused conversion from affecting the next. The sample
    // counts are not set here.
    const auto convert = [&](TPixelScheme s, TPixelScheme t, uint8_t sb = 8, uint8_t tb = 8) {
        TColorManager m;
        m.SetSourceScheme(s);
        m.SetTargetScheme(t);
        m.SetSourceSampleBits(sb);
        m.SetTargetSampleBits(tb);
        return Message([&] { m.ConvertPixels(sources, target, 1, 0xFF); });
    };
    const QString mixed = "Conversion between indexed and non-indexed pixel formats is not supported.";
    const QString none = "Color conversion failed. Could not find a proper method.";
    // Gray counts as an indexed format in this check, so gray to BGR is refused with the same
    // message as RGB to indexed.
    EXPECT_EQ(convert(scGray, scBGR), mixed);
    EXPECT_EQ(convert(scRGB, scIndexed), mixed);
    EXPECT_EQ(convert(scCMY, scBGR), none);
    EXPECT_EQ(convert(scUnknown, scRGB), none);
    EXPECT_EQ(convert(scRGB, scCMYK), none);
    // Both sides are gray, so the indexed check passes, but there is no method from 16 to 4 bits.
    EXPECT_EQ(convert(scGray, scGray, 16, 4), none);
    // The counterpart to the refusals: a supported pair goes through the same helper without an
    // exception.
    EXPECT_EQ(convert(scRGB, scBGR), "<no exception>");

    // Too few planes for the scheme.
    TColorManager m;
    // The new manager expects three source samples, and two pointers are neither one interleaved
    // row nor three planes.
    const uint8_t* two[2] = {data, data};
    EXPECT_EQ(Message([&] { m.ConvertPixels(two, target, 1, 0xFF); }), count);
    EXPECT_THROW(m.ConvertPixels(two, target, 1, 0xFF), EColorConversionError);
}

TEST(ColorManager, ChangingTheDescriptionChoosesAgain)
{
    TColorManager cm;
    const uint8_t rgb[3] = {1, 2, 3};
    const uint8_t* sources[1] = {rgb};
    uint8_t target[4] = {};
    cm.ConvertPixels(sources, target, 1, 0xFF);
    EXPECT_EQ(target[0], 3);  // RGB to BGR after creation
    // A conversion has already run, so the setter has to make the manager drop the method it
    // chose; otherwise byte 0 would still receive blue.
    cm.SetTargetScheme(scRGB);
    cm.ConvertPixels(sources, target, 1, 0xFF);
    EXPECT_EQ(target[0], 1);
    // The flags are changed in place with no setter to notice it, so the conversion has to look at
    // them on each call.
    cm.TargetFlags.Include(cmGamma);  // read per row
    cm.ConvertPixels(sources, target, 1, 0xFF);
    // Red is 1 in the source, so byte 0 now holds the table's entry for 1 instead of 1 itself.
    EXPECT_EQ(target[0], cm.GammaTable()[1]);
}

TEST(ColorManager, GammaTable)
{
    const TColorManager cm;
    // With a source gamma of 1.0 and a monitor gamma of 2.2 the table's exponent is 1 / 2.2.
    EXPECT_FLOAT_EQ(cm.SourceGamma(), 1.0f);
    EXPECT_FLOAT_EQ(cm.MonitorGamma(), 2.2f);
    // 255 x (i / 255)^(1 / 2.2): 0, 255, 128 -> 186.07, 1 -> 20.59, 64 -> 136.0
    EXPECT_EQ(cm.GammaTable()[0], 0);
    EXPECT_EQ(cm.GammaTable()[255], 255);
    EXPECT_EQ(cm.GammaTable()[128], 186);
    // The table rounds to the nearest value: 20.59 becomes 21, where dropping the fraction would
    // give 20.
    EXPECT_EQ(cm.GammaTable()[1], 21);
    EXPECT_EQ(cm.GammaTable()[64], 136);
}

TEST(ColorManager, GrayPalettes)
{
    // The entries are spread evenly from 0 to 255: two bits give four entries in steps of 255 / 3
    // = 85. MinimumIsWhite reverses the order.
    const struct {
        uint8_t Bits, Count;
        bool MinimumIsWhite;
        QList<QRgb> Expected;
    } cases[] = {
        {1, 1, true, {qRgb(255, 255, 255), qRgb(0, 0, 0)}},
        {1, 1, false, {qRgb(0, 0, 0), qRgb(255, 255, 255)}},
        {2, 1, false, {qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170), qRgb(255, 255, 255)}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        cm.SetTargetSampleBits(c.Bits);
        cm.SetTargetSampleCount(c.Count);
        EXPECT_EQ(cm.MakeGrayPalette(c.MinimumIsWhite), c.Expected) << int(c.Bits) << c.MinimumIsWhite;
    }
    TColorManager cm;
    cm.SetTargetSampleBits(8);
    cm.SetTargetSampleCount(1);
    const QList<QRgb> gray = cm.MakeGrayPalette(false);
    ASSERT_EQ(gray.size(), 256);
    // With 256 entries the step is 1, so each index is its own gray value.
    EXPECT_EQ(gray[77], qRgb(77, 77, 77));
    cm.SetTargetSampleCount(3);  // 24 bits are capped at 8: 256 entries
    EXPECT_EQ(cm.MakeGrayPalette(true).size(), 256);
    EXPECT_EQ(cm.MakeGrayPalette(true)[0], qRgb(255, 255, 255));
}

TEST(ColorManager, RawPalettes)
{
    TColorManager cm;
    cm.SetSourceSampleBits(8);
    cm.SetTargetSampleBits(8);
    const std::vector<uint8_t> quads = {1, 2, 3, 99, 4, 5, 6, 99};
    const uint8_t* one[1] = {quads.data()};
    // The last argument swaps red and blue: the bytes 1, 2, 3 are read as blue, green, red. The
    // fourth byte of each quad, 99, is skipped.
    EXPECT_EQ(cm.MakeRawPalette(one, plInterleaved8Quad, 2, true), (QList<QRgb>{qRgb(3, 2, 1), qRgb(6, 5, 4)}));
    // The same bytes read as triples: the second entry now starts at the first 99, which shows
    // that the layout sets the step.
    EXPECT_EQ(cm.MakeRawPalette(one, plInterleaved8Triple, 2, false), (QList<QRgb>{qRgb(1, 2, 3), qRgb(99, 4, 5)}));
    const uint8_t r[2] = {10, 11}, g[2] = {20, 21}, b[2] = {30, 31};
    const uint8_t* planes[3] = {r, g, b};
    EXPECT_EQ(cm.MakeRawPalette(planes, plPlanar8Triple, 2, false), (QList<QRgb>{qRgb(10, 20, 30), qRgb(11, 21, 31)}));
    // 16-bit components, big-endian.
    cm.SourceFlags = {cmSwapBytes};
    const std::vector<uint8_t> wide = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    const uint8_t* w[1] = {wide.data()};
    // 0x8000 gives 127 here too, the same scaling with a dropped fraction as in the pixel
    // conversions.
    EXPECT_EQ(cm.MakeRawPalette(w, plInterleaved16Triple, 1, false), (QList<QRgb>{qRgb(255, 127, 0)}));
    // More than 256 entries give 256.
    std::vector<uint8_t> many(300 * 3, 7);
    const uint8_t* m[1] = {many.data()};
    EXPECT_EQ(cm.MakeRawPalette(m, plInterleaved8Triple, 300, false).size(), 256);
    // A 1-bit target of an 8-bit source is re-indexed to two entries: source entries 0 and 255.
    std::vector<uint8_t> ramp(256 * 3);
    // Entry n becomes the gray (n, n, n), so the colours in the result tell which source entries
    // were picked.
    for (int i = 0; i < 256 * 3; ++i) ramp[size_t(i)] = uint8_t(i / 3);
    const uint8_t* rampSource[1] = {ramp.data()};
    cm.SourceFlags = {};
    // Two target entries have to span 256 source entries, so index 0 maps to source entry 0 and
    // index 1 to entry 255, not to entry 1.
    cm.SetTargetSampleBits(1);
    EXPECT_EQ(cm.MakeRawPalette(rampSource, plInterleaved8Triple, 256, false),
              (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
}

}  // namespace
}  // namespace brs
