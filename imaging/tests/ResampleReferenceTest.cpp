// The resampler's passes against a plain scalar form of the same sums: for every filter, the nearest and
// area lists, enlarging and reducing, 1-pixel, odd and very wide sizes, colour and grey rows, one thread
// and all, and every pixel format (grey and colour palettes, forced formats) through the resize transform,
// the bytes are the same.
#include "imaging/transforms/EnResample.h"
#include "imaging/transforms/EnTransf.h"
#include "TransformTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace brs {
namespace {

using namespace brs::testing;

// Rows of Channels bytes a pixel: blue, green, red (3) or grey (1).
struct TRows {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Bgr;
    int Channels = 3;
    uint8_t* Row(int y) { return Bgr.data() + size_t(y) * Width * Channels; }
    const uint8_t* Row(int y) const { return Bgr.data() + size_t(y) * Width * Channels; }
};

TRows NoiseRows(int w, int h, int channels = 3)
{
    TRows rows{w, h, std::vector<uint8_t>(size_t(w) * h * channels), channels};
    for (size_t i = 0; i < rows.Bgr.size(); ++i) {
        const uint32_t v = Hash(int(i % 3000), int(i / 3000), 5);
        // Mostly noise, with runs of 0 and 255 so that bounding and rounding are both exercised.
        rows.Bgr[i] = v % 7 == 0 ? 0 : v % 7 == 1 ? 255 : uint8_t(v >> 8);
    }
    return rows;
}

// One value: bounded to 0..255, rounded halves to even.
uint8_t ClampRound(float v)
{
    if (v >= 255.0f)
        return 255;
    if (v <= 0.0f)
        return 0;
    return uint8_t(std::nearbyint(v));
}

// The two passes as plain loops: each channel of each pixel summed in single precision over the
// contributors in their order, the horizontal pass into bytes, then the vertical pass over those.
TRows ReferenceResample(const TRows& src, const TContributorList& cols, const TContributorList& rows)
{
    const int n = src.Channels;
    TRows work{cols.Count(), src.Height, std::vector<uint8_t>(size_t(cols.Count()) * src.Height * n), n};
    for (int y = 0; y < src.Height; ++y)
        for (int i = 0; i < cols.Count(); ++i)
            for (int ch = 0; ch < n; ++ch) {
                float sum = 0.0f;
                for (const TContributor* c = cols.Begin(i); c != cols.End(i); ++c)
                    sum += float(src.Row(y)[n * c->Pixel + ch]) * c->Weight;
                work.Row(y)[n * i + ch] = ClampRound(sum);
            }
    TRows out{cols.Count(), rows.Count(), std::vector<uint8_t>(size_t(cols.Count()) * rows.Count() * n), n};
    for (int y = 0; y < rows.Count(); ++y)
        for (int x = 0; x < out.Width * n; ++x) {
            float sum = 0.0f;
            for (const TContributor* c = rows.Begin(y); c != rows.End(y); ++c)
                sum += float(work.Row(c->Pixel)[x]) * c->Weight;
            out.Row(y)[x] = ClampRound(sum);
        }
    return out;
}

TRows FastResample(const TRows& src, const TContributorList& cols, const TContributorList& rows, int threads)
{
    const int n = src.Channels;
    TRows out{cols.Count(), rows.Count(), std::vector<uint8_t>(size_t(cols.Count()) * rows.Count() * n), n};
    const TBgrSource source{src.Width, src.Height, [&](int y, uint8_t*) { return src.Row(y); }, n};
    ResampleBgr(source, cols, rows, [&](int y, const uint8_t* bgr) { std::memcpy(out.Row(y), bgr, out.Width * n); },
                threads);
    return out;
}

struct TSizeCase {
    const char* Name;
    int SourceWidth, SourceHeight, DestWidth, DestHeight;
};

const TSizeCase CSizeCases[] = {
    {"quarter", 401, 203, 100, 51},       {"enlarge", 37, 29, 150, 70},     {"slight_reduce", 120, 90, 113, 81},
    {"one_pixel_source", 1, 1, 9, 4},     {"one_column", 1, 57, 3, 20},     {"one_row_dest", 90, 40, 33, 2},
    {"very_wide", 6001, 3, 1499, 2},      {"very_tall", 3, 900, 2, 301},    {"odd", 45, 37, 17, 23},
    {"tiny_dest", 350, 260, 2, 2},        {"two_to_many", 2, 2, 77, 5},       {"grey_group_rows", 203, 17, 61, 9},
    // Tall enough for several bands of destination rows per thread, reducing and enlarging.
    {"tall_quarter", 61, 1203, 17, 300},  {"tall_enlarge", 13, 400, 20, 901},
};

// Which contributor lists a case uses: a filter (index), or the nearest or area lists.
constexpr int CNearest = CResampleFilterCount, CArea = CResampleFilterCount + 1;

TContributorList ListFor(int kind, int sourceSize, int destSize)
{
    if (kind == CNearest)
        return NearestContributors(sourceSize, destSize);
    if (kind == CArea)
        return AreaContributors(sourceSize, destSize);
    return FilterContributors(ResampleFilters[kind], sourceSize, destSize);
}

std::string KindName(int kind)
{
    return kind == CNearest ? "nearest" : kind == CArea ? "area" : ResampleFilters[kind].Name;
}

class ResamplerAgainstReference : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(ResamplerAgainstReference, GivesTheSameBytesForEveryListWithOneThreadAndWithAll)
{
    const TSizeCase& s = GetParam();
    for (int channels : {3, 1}) {
        const TRows src = NoiseRows(s.SourceWidth, s.SourceHeight, channels);
        for (int kind = 0; kind <= CArea; ++kind) {
            const TContributorList cols = ListFor(kind, s.SourceWidth, s.DestWidth);
            const TContributorList rows = ListFor(kind, s.SourceHeight, s.DestHeight);
            const TRows expected = ReferenceResample(src, cols, rows);
            for (int threads : {1, 0, 3, 8}) {
                const TRows actual = FastResample(src, cols, rows, threads);
                ASSERT_EQ(actual.Bgr, expected.Bgr) << KindName(kind) << ", channels " << channels << ", threads " << threads;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResamplerAgainstReference, ::testing::ValuesIn(CSizeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The runs of a list sum exactly the list's contributors: every weight of the list sits at its pixel's
// place in its run, every other place of the run is 0, and mirrored outputs keep the list.
TEST(WeightRuns, HoldTheListsWeightsAtTheirPixelsAndZeroElsewhere)
{
    for (int kind = 0; kind <= CArea; ++kind)
        for (auto [sourceSize, destSize] : {std::pair{401, 100}, {37, 150}, {6001, 1499}, {5, 2}}) {
            const TContributorList list = ListFor(kind, sourceSize, destSize);
            const TWeightRuns runs = MakeWeightRuns(list, sourceSize);
            ASSERT_LE(runs.Taps, sourceSize);
            for (int i = 0; i < list.Count(); ++i) {
                if (runs.First[i] < 0)
                    continue;
                std::vector<float> expected(runs.Taps, 0.0f);
                for (const TContributor* c = list.Begin(i); c != list.End(i); ++c) {
                    ASSERT_GE(c->Pixel, runs.First[i]) << KindName(kind) << " " << i;
                    ASSERT_LT(c->Pixel - runs.First[i], runs.Taps) << KindName(kind) << " " << i;
                    expected[c->Pixel - runs.First[i]] = c->Weight;
                }
                const std::vector<float> actual(runs.Weights.begin() + ptrdiff_t(i) * runs.Taps,
                                                runs.Weights.begin() + ptrdiff_t(i + 1) * runs.Taps);
                ASSERT_EQ(actual, expected) << KindName(kind) << " " << i;
            }
        }
}

// Every pixel format through the resize transform, kept or forced to another, and grey formats whose
// palette holds colours: the source's colours resampled as the reference does, then stored as the
// destination format stores colours.
struct TFormatCase {
    TImageFormat Source;
    bool Force;
    TImageFormat Target;
    bool ColouredGreyPalette;  // a grey format given a palette with colours
};

const TFormatCase CFormatCases[] = {
    {ifBlackWhite, false, ifTrueColor, false}, {ifGray16, false, ifTrueColor, false},
    {ifGray256, false, ifTrueColor, false},    {ifColor16, false, ifTrueColor, false},
    {ifColor256, false, ifTrueColor, false},   {ifTrueColor, false, ifTrueColor, false},
    {ifGray256, true, ifTrueColor, false},     {ifGray16, true, ifColor16, false},
    {ifBlackWhite, true, ifGray256, false},    {ifColor256, true, ifGray256, false},
    {ifTrueColor, true, ifGray16, false},      {ifGray256, false, ifTrueColor, true},
    {ifGray256, true, ifTrueColor, true},
};

TEST(ResizeTransformAgainstReference, EveryPixelFormatGivesTheReferenceResult)
{
    for (const TFormatCase& f : CFormatCases)
        for (int filter = 0; filter < CResampleFilterCount; ++filter) {
            auto source = MakeNoise(61, 23, f.Source, 3);
            if (f.ColouredGreyPalette) {
                TMaxLogPalette palette = *source->Palette();
                palette.palPalEntry[200].peBlue = uint8_t(palette.palPalEntry[200].peBlue ^ 0x40);
                auto coloured = std::make_unique<TDibGraphic>();
                coloured->NewImage(61, 23, f.Source, &palette, 96, 72);
                for (int y = 0; y < 23; ++y)
                    for (int x = 0; x < 61; ++x)
                        coloured->SetPaletteIndex(x, y, source->GetPaletteIndex(x, y));
                source = std::move(coloured);
            }
            TResizeTransform resize;
            resize.TargetWidth = 17, resize.TargetHeight = 40, resize.Resample = true;
            resize.FilterIndex = uint8_t(filter);
            resize.ForceFormat = f.Force, resize.TargetFormat = f.Target;
            TDibGraphic actual;
            resize.ApplyOnDest(source.get(), &actual);

            // The source's colours read pixel by pixel.
            TRows src{source->Width(), source->Height(), std::vector<uint8_t>(size_t(source->Width()) * source->Height() * 3)};
            for (int y = 0; y < src.Height; ++y)
                for (int x = 0; x < src.Width; ++x) {
                    const TRgb c = source->GetRGB(x, y);
                    src.Row(y)[3 * x] = c.Blue, src.Row(y)[3 * x + 1] = c.Green, src.Row(y)[3 * x + 2] = c.Red;
                }
            const TRows reference = ReferenceResample(src, FilterContributors(ResampleFilters[filter], 61, 17),
                                                      FilterContributors(ResampleFilters[filter], 23, 40));
            const TImageFormat format = f.Force ? f.Target : f.Source;
            TDibGraphic expected;
            expected.NewImage(17, 40, format, format == f.Source ? source->Palette() : nullptr, 96, 72);
            for (int y = 0; y < 40; ++y)
                transform_rows::WriteBgrRow(&expected, y, reference.Row(y));
            EXPECT_TRUE(SamePixels(actual, expected))
                << int(f.Source) << " -> " << int(format) << (f.ColouredGreyPalette ? " coloured" : "") << " "
                << ResampleFilters[filter].Name;
        }
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

// The rows the resampler reads are the colours GetRGB gives, for every format at widths that end inside
// a byte, also with palettes of colours at 1 and 4 bits a pixel.
TEST(BgrRows, GiveTheColoursOfEveryPixelInEveryFormat)
{
    for (TImageFormat format : CAllFormats)
        for (int width : {1, 7, 9, 61})
            for (bool coloured : {false, true}) {
                auto source = MakeNoise(width, 5, format, 11);
                if (coloured && format != ifTrueColor) {
                    TMaxLogPalette palette = *source->Palette();
                    for (int i = 0; i < 256; ++i)
                        palette.palPalEntry[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13), 0};
                    auto recoloured = std::make_unique<TDibGraphic>();
                    recoloured->NewImage(width, 5, format, &palette, 96, 96);
                    for (int y = 0; y < 5; ++y)
                        for (int x = 0; x < width; ++x)
                            recoloured->SetPaletteIndex(x, y, source->GetPaletteIndex(x, y));
                    source = std::move(recoloured);
                }
                const TBgrSource rows = transform_rows::BgrRowsOf(source.get());
                std::vector<uint8_t> scratch(size_t(width) * 3);
                for (int y = 0; y < 5; ++y) {
                    const uint8_t* row = rows.Row(y, scratch.data());
                    for (int x = 0; x < width; ++x) {
                        const TRgb c = source->GetRGB(x, y);
                        ASSERT_EQ((std::array<int, 3>{row[3 * x], row[3 * x + 1], row[3 * x + 2]}),
                                  (std::array<int, 3>{c.Blue, c.Green, c.Red}))
                            << ImageFormatStr(format).toStdString() << " width " << width << " at " << x << "," << y;
                    }
                }
            }
}

}  // namespace
}  // namespace brs
