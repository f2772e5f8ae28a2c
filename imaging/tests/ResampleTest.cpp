// Resampling filters, contributor lists and the two-pass resampler over plain rows.
#include "imaging/transforms/EnResample.h"

#include "imaging/core/EnMisc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace brs;

namespace {

// Checks filter weights, contributor lists and the two-pass resampler on packed 24-bit rows, with
// no image class involved. A test fills a source image from a per-pixel function, builds one
// contributor list for the columns and one for the rows, and passes both to ResampleBgr, which
// pulls source rows through one callback and hands finished rows to another. The list tests stop
// before that step and inspect pixel numbers and weights directly. Expected values come from
// properties such as constancy, monotonic order and equality with a serial run, or from small
// averages worked out in the test. The last test leaves pixels aside and records the order in
// which source rows are requested.
struct TPlainImage {
    int Width, Height;
    std::vector<uint8_t> Bgr;
    // Rows are packed without padding, so row y starts at y * Width * 3. The size_t cast makes the
    // multiplication run in size_t rather than int.
    uint8_t* Row(int y) { return Bgr.data() + size_t(y) * Width * 3; }
    const uint8_t* Pixel(int x, int y) const { return Bgr.data() + (size_t(y) * Width + x) * 3; }
};

TPlainImage MakeImage(int w, int h, uint8_t (*value)(int x, int y, int ch))
{
    TPlainImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                img.Row(y)[3 * x + ch] = value(x, y, ch);
    return img;
}

// The source callback ignores the buffer it is offered and returns a pointer straight into src, so
// src must outlive the call. Finished rows are copied to their own place in out by row number, so
// the result doesn't depend on the order in which they arrive.
TPlainImage Resample(TPlainImage& src, const TContributorList& cols, const TContributorList& rows, int threads)
{
    TPlainImage out{cols.Count(), rows.Count(), std::vector<uint8_t>(size_t(cols.Count()) * rows.Count() * 3)};
    TBgrSource source{src.Width, src.Height, [&](int y, uint8_t*) -> const uint8_t* { return src.Row(y); }};
    ResampleBgr(source, cols, rows, [&](int y, const uint8_t* bgr) { std::memcpy(out.Row(y), bgr, out.Width * 3); },
                threads);
    return out;
}

TPlainImage ResampleWith(const TResampleFilter& f, TPlainImage& src, int dw, int dh, int threads = 1)
{
    return Resample(src, FilterContributors(f, src.Width, dw), FilterContributors(f, src.Height, dh), threads);
}

uint8_t Constant(int, int, int ch) { return uint8_t(90 + 60 * ch); }
// Meant for images up to 64 pixels wide: x = 1 gives 4 and x = 63 gives 255, while x = 64 would
// give 259 and wrap to 3, breaking the rising order the ramp test relies on.
uint8_t HorizontalRamp(int x, int, int) { return uint8_t(x * 255 / 63); }
// Keeps the top byte of a 32-bit unsigned product, so the value depends on position and channel
// alone and every run sees the same picture.
uint8_t Noise(int x, int y, int ch) { return uint8_t((x * 7919 + y * 104729 + ch * 31) * 2654435761u >> 24); }

struct TSize { int w, h; };
// Used for both source and destination, so the pairs also mix directions: 16x203 to 150x90
// enlarges the width and reduces the height in one call.
const TSize CSizes[] = {{7, 5}, {64, 64}, {150, 90}, {16, 203}, {2, 2}};

}  // namespace

TEST(ResampleFilters, AreZeroAtTheirSupportAndOneAtTheCentreWhereInterpolating)
{
    // The comparison with zero is exact: a filter that left a tiny remainder at or beyond its
    // support would fail here.
    for (const auto& f : ResampleFilters) {
        EXPECT_EQ(f.Function(f.Support), 0.0f) << f.Name;
        EXPECT_EQ(f.Function(f.Support + 0.5f), 0.0f) << f.Name;
    }
    EXPECT_FLOAT_EQ(ResampleFilters[0].Function(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(ResampleFilters[1].Function(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ResampleFilters[2].Function(1.0f), 0.125f);
    // Here and for filter 5 the centre value is below 1 (2/3 and 16/18), so these two don't
    // interpolate: a source pixel is blended with neighbours even where a destination pixel falls
    // exactly on it.
    EXPECT_FLOAT_EQ(ResampleFilters[3].Function(0.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(ResampleFilters[4].Function(0.0f), 1.0f);
    // A tolerance is used because the zero at distance 1 comes from floating-point arithmetic and
    // may miss 0 by a rounding error.
    EXPECT_NEAR(ResampleFilters[4].Function(1.0f), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(ResampleFilters[5].Function(0.0f), 16.0f / 18.0f);
}

TEST(ContributorLists, WeightsOfEveryDestinationPixelAddUpToOne)
{
    for (const auto& f : ResampleFilters)
        for (auto [sn, dn] : {std::pair{4, 8}, {1, 10}, {400, 100}, {3, 1000}, {1000, 3}, {5, 5}}) {
            // The initializer list keeps its three lists alive as long as the variable itself, so
            // the loop below can refer to them.
            const auto lists = {FilterContributors(f, sn, dn), NearestContributors(sn, dn), AreaContributors(sn, dn)};
            for (const auto& list : lists) {
                ASSERT_EQ(list.Count(), dn);
                for (int i = 0; i < dn; ++i) {
                    float sum = 0;
                    for (auto c = list.Begin(i); c != list.End(i); ++c) {
                        // The range check comes first because the resampler uses Pixel as an index
                        // into the source; positions beyond an edge must already have been brought
                        // back inside.
                        ASSERT_GE(c->Pixel, 0);
                        ASSERT_LT(c->Pixel, sn);
                        sum += c->Weight;
                    }
                    // The tolerance absorbs float rounding, which builds up when a strong
                    // reduction such as 1000 to 3 adds hundreds of small weights.
                    EXPECT_NEAR(sum, 1.0f, 1e-5) << f.Name << " " << sn << "->" << dn << " at " << i;
                }
            }
        }
}

TEST(ContributorLists, APartIsThatSliceOfTheWholeList)
{
    // Source and destination sizes, and the part: enlarging, reducing, at both ends, one pixel, all of it.
    struct Case {
        int Source, Dest, First, Count;
    };
    const Case cases[] = {{600, 6000, 2980, 128}, {600, 6000, 0, 64}, {600, 6000, 5936, 64}, {4000, 999, 500, 1},
                          {33, 7, 0, 7},          {1, 10, 3, 5},      {5, 5, 4, 1}};
    // Weights are compared exactly, without tolerance: a part has to be computed from the same
    // positions as the whole, or tiles of one picture could differ from the full result.
    const auto same = [](const TContributorList& part, const TContributorList& slice) {
        if (part.Count() != slice.Count()) return false;
        for (int i = 0; i < part.Count(); ++i) {
            // Equal lengths are established first, since the loop below only watches the end of
            // part and would otherwise run past the end of slice.
            if (part.End(i) - part.Begin(i) != slice.End(i) - slice.Begin(i)) return false;
            for (auto a = part.Begin(i), b = slice.Begin(i); a != part.End(i); ++a, ++b)
                if (a->Pixel != b->Pixel || a->Weight != b->Weight) return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Source << "->" << c.Dest << " from " << c.First << ", " << c.Count);
        for (const auto& f : ResampleFilters)
            EXPECT_TRUE(same(FilterContributors(f, c.Source, c.Dest, c.First, c.Count),
                             FilterContributors(f, c.Source, c.Dest).Slice(c.First, c.Count)))
                << f.Name;
        EXPECT_TRUE(same(AreaContributors(c.Source, c.Dest, c.First, c.Count),
                         AreaContributors(c.Source, c.Dest).Slice(c.First, c.Count)));
        EXPECT_TRUE(same(NearestContributors(c.Source, c.Dest, c.First, c.Count),
                         NearestContributors(c.Source, c.Dest).Slice(c.First, c.Count)));
    }
    // A part raises where the whole list would.
    EXPECT_THROW(AreaContributors(5, 1 << 26, 0, 10), EVavuvuroError);
}

TEST(ContributorLists, GrowBeyondTheNominalFilterWidth)
{
    // A reduction by a factor that is not whole touches more pixels than 2 x radius + 1 for some centres.
    const auto list = FilterContributors(ResampleFilters[4], 4000, 999);
    // 4000 / 999 is about 4.004, so filter centres drift against the source grid and the number of
    // pixels touched varies from one destination pixel to the next; the largest count is what
    // matters.
    size_t most = 0;
    for (int i = 0; i < list.Count(); ++i)
        most = std::max<size_t>(most, list.End(i) - list.Begin(i));
    EXPECT_GE(most, 24u);
}

TEST(ContributorLists, ExtremeSizesAreBoundedInsteadOfOverflowing)
{
    // A reduction so strong that the widened filter reaches billions of pixels past the image: only the
    // positions that mirror back into it are visited, and a list past the cap is refused.
    const auto wide = FilterContributors(ResampleFilters[0], 3000, 2);
    // Each destination pixel spans 1500 source pixels, so the triangle around the first centre,
    // near 750, reaches from about -750 to 2250. The negative part must be mirrored into 0..2999.
    for (int i = 0; i < wide.Count(); ++i)
        for (const TContributor* c = wide.Begin(i); c != wide.End(i); ++c)
            ASSERT_TRUE(c->Pixel >= 0 && c->Pixel < 3000);
    const struct {
        const char* Name;
        // Building is deferred to a callable so that each refusal is raised inside the try block
        // below.
        std::function<void()> Build;
    } refused[] = {
        {"Lanczos over 2e9 pixels", [] { FilterContributors(ResampleFilters[4], 2000000000, 2); }},
        {"triangle to 2^26 pixels", [] { FilterContributors(ResampleFilters[0], 3, 1 << 26); }},
        {"nearest to 2^26 pixels", [] { NearestContributors(5, 1 << 26); }},
        {"area to 2^26 pixels", [] { AreaContributors(5, 1 << 26); }},
    };
    for (const auto& r : refused) {
        // Stays empty if nothing is raised, so a list that gets built by mistake fails the
        // comparison as well.
        QString message;
        try {
            r.Build();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "Image too large to resize") << r.Name;
    }
}

TEST(Resampler, EveryFilterKeepsAConstantImageConstant)
{
    for (const auto& f : ResampleFilters)
        for (const auto& from : CSizes)
            for (const auto& to : CSizes) {
                auto src = MakeImage(from.w, from.h, Constant);
                const auto out = ResampleWith(f, src, to.w, to.h);
                // Equality is exact: weights that add up to 1 must bring 90, 150 and 210 back
                // after rounding in both passes.
                for (int y = 0; y < to.h; ++y)
                    for (int x = 0; x < to.w; ++x)
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(out.Pixel(x, y)[ch], Constant(0, 0, ch))
                                << f.Name << " " << from.w << "x" << from.h << " -> " << to.w << "x" << to.h;
            }
}

TEST(Resampler, EveryFilterKeepsARampMonotonic)
{
    auto src = MakeImage(64, 4, HorizontalRamp);
    for (const auto& f : ResampleFilters)
        for (int dw : {16, 37, 64, 100, 251}) {
            const auto out = ResampleWith(f, src, dw, 3);
            for (int y = 0; y < out.Height; ++y)
                for (int x = 1; x < dw; ++x)
                    ASSERT_LE(out.Pixel(x - 1, y)[0], out.Pixel(x, y)[0]) << f.Name << " to " << dw << " at " << x;
            // Leaves room for averaging at the ends. With 16 columns the first one covers source
            // values 0, 4, 8 and 12, whose plain average is 6; the last covers 242, 246, 250 and
            // 255, about 248.
            EXPECT_LE(out.Pixel(0, 0)[0], 8) << f.Name;
            EXPECT_GE(out.Pixel(dw - 1, 0)[0], 247) << f.Name;
        }
}

TEST(Resampler, TriangleEnlargementReproducesTheCorners)
{
    auto src = MakeImage(4, 4, Noise);
    const auto out = ResampleWith(ResampleFilters[0], src, 8, 8);
    for (auto [sx, sy, dx, dy] : {std::array{0, 0, 0, 0}, {3, 0, 7, 0}, {0, 3, 0, 7}, {3, 3, 7, 7}})
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(out.Pixel(dx, dy)[ch], src.Pixel(sx, sy)[ch]);
}

TEST(Resampler, OnePixelSourceFillsTheDestination)
{
    // The only valid contributor is pixel 0, so whatever part of a filter lies outside the image
    // has to fold back onto it.
    auto src = MakeImage(1, 1, Constant);
    for (const auto& f : ResampleFilters) {
        const auto out = ResampleWith(f, src, 10, 10);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(out.Pixel(i % 10, i / 10)[2], Constant(0, 0, 2)) << f.Name;
    }
}

TEST(Resampler, ParallelRowsGiveTheSerialResult)
{
    // Odd dimensions that don't divide evenly among five threads; the two targets below cover a
    // reduction and an enlargement.
    auto src = MakeImage(301, 217, Noise);
    for (const auto& f : ResampleFilters)
        for (auto [dw, dh] : {std::pair{75, 54}, {640, 480}}) {
            const auto serial = ResampleWith(f, src, dw, dh, 1);
            const auto parallel = ResampleWith(f, src, dw, dh, 5);
            ASSERT_EQ(serial.Bgr, parallel.Bgr) << f.Name;
        }
}

TEST(StretchContributors, NearestReplicatesPixelsAndAreaAveragesBlocks)
{
    auto src = MakeImage(6, 4, Noise);
    // Whole factors make the mapping plain: each source pixel fills a block 3 wide and 2 high, so
    // destination (5, 3) shows source (1, 1).
    const auto big = Resample(src, NearestContributors(6, 18), NearestContributors(4, 8), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(std::memcmp(big.Pixel(x, y), src.Pixel(x / 3, y / 2), 3), 0);

    const auto half = Resample(src, AreaContributors(6, 3), AreaContributors(4, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                // Two passes each round their averages: compare with the same two-stage rounding.
                auto pairAverage = [&](int yy) {
                    // Rounding after the horizontal step matters: for a block of 1, 2 over 1, 1
                    // the row averages become 2 and 1, then 1.5 rounds to 2, whereas averaging all
                    // four at once gives 1.25 and so 1.
                    const float avg = (src.Pixel(2 * x, yy)[ch] + src.Pixel(2 * x + 1, yy)[ch]) * 0.5f;
                    return float(std::nearbyint(avg));
                };
                const int expected = int(std::nearbyint((pairAverage(2 * y) + pairAverage(2 * y + 1)) * 0.5f));
                EXPECT_EQ(half.Pixel(x, y)[ch], expected);
            }
}

TEST(StretchContributors, ReduceToOnePixelAndKeepConstants)
{
    auto src = MakeImage(33, 32, Constant);
    for (auto [dw, dh] : {std::pair{1, 100}, {1, 1}, {5, 3}, {70, 64}}) {
        for (bool area : {false, true}) {
            const auto out = area ? Resample(src, AreaContributors(33, dw), AreaContributors(32, dh), 1)
                                  : Resample(src, NearestContributors(33, dw), NearestContributors(32, dh), 1);
            ASSERT_EQ(out.Width, dw);
            ASSERT_EQ(out.Height, dh);
            // Since rows have no padding, the index modulo 3 is the channel across the whole
            // buffer.
            for (size_t i = 0; i < out.Bgr.size(); ++i)
                ASSERT_EQ(out.Bgr[i], Constant(0, 0, int(i % 3)));
        }
    }
}

namespace {

// On one thread the resampler asks for source rows from the top down within ResampleRowWindow rows of the
// lowest row asked so far, for every filter, reduction and enlargement, odd sizes and area lists alike.
TEST(Resample, OneThreadAsksForRowsInOrderWithinTheWindow)
{
    struct TCase {
        int SourceHeight, DestHeight;
    } cases[] = {{3000, 750}, {3001, 751}, {757, 190}, {1500, 372}, {200, 2}, {311, 300}, {905, 90}, {64, 200},
                 {5, 3}, {2, 7}, {4000, 41}};
    for (const TCase& c : cases)
        for (int f = 0; f <= CResampleFilterCount; ++f) {
            SCOPED_TRACE(testing::Message() << c.SourceHeight << " -> " << c.DestHeight << " filter " << f);
            const TContributorList rows = f < CResampleFilterCount
                                              ? FilterContributors(ResampleFilters[f], c.SourceHeight, c.DestHeight)
                                              : AreaContributors(c.SourceHeight, c.DestHeight);
            // Columns are kept tiny because only the vertical order of requests is under test.
            const TContributorList cols = FilterContributors(ResampleFilters[4], 9, 5);
            const int window = ResampleRowWindow(rows, c.SourceHeight);
            std::vector<uint8_t> row(9 * 3, 128);
            int lowest = -1, behind = 0;
            TBgrSource source{9, c.SourceHeight, [&](int y, uint8_t*) -> const uint8_t* {
                                  // Measured before lowest moves on: after row 10, a request for
                                  // row 8 gives 2, while a request for row 11 gives -1 and changes
                                  // nothing.
                                  behind = std::max(behind, lowest - y);
                                  lowest = std::max(lowest, y);
                                  return row.data();
                              }};
            ResampleBgr(source, cols, rows, [](int, const uint8_t*) {}, 1);
            // Strictly less, because a window of n rows ending at lowest reaches back n - 1 rows:
            // with 12 rows and lowest at 50, row 39 is the oldest still held.
            EXPECT_LT(behind, window);
            // The last source row must be requested too, so a source that produces rows in
            // sequence is read to its end.
            EXPECT_EQ(lowest, c.SourceHeight - 1);
        }
}

}  // namespace
