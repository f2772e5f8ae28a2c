/*
 * Checks BuildOptimizedPalette in two ways: small images whose palette can be worked out by hand,
 * and noisy images whose result must match a slow reference byte for byte. Both builders read the
 * same graphic, sort its colours into 32768 cells, drop the rare ones and pick a spread-out set
 * that starts nearest to white. Build makes the plain call for most tests, while the progress test
 * calls the function directly to listen to its event.
 */
#include "imaging/core/EnQuantz.h"

#include <gtest/gtest.h>
#include <random>

using namespace brs;

namespace {

TRgb Entry(const TMaxLogPalette& p, int i)
{
    return MakeRgb(p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue);
}

TMaxLogPalette Build(const TDibGraphic& g, int count)
{
    TMaxLogPalette p;
    uint8_t last = 255;
    BuildOptimizedPalette(g, p, static_cast<uint16_t>(count), last, TVavuvuroProgressEvent());
    return p;
}

// The palette as the choice is described, scoring every candidate afresh for every pick (quadratic), with
// the score sum held in 64 bits. The fast version must give exactly this.
TMaxLogPalette ReferencePalette(const TDibGraphic& g, int count, int& candidates)
{
    // A palette has room for 256 entries, so a request for 300 is treated as 256.
    count = std::min(count, 256);
    std::vector<int> hist(32768, 0);
    int distinct = 0;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            // Each channel keeps its upper five bits. (200, 100, 50) gives 25 + 32 * 12 + 1024 * 6
            // = cell 6553, which the list below turns back into (200, 96, 48).
            int& n = hist[c.Red / 8 + 32 * (c.Green / 8) + 1024 * (c.Blue / 8)];
            // The count stops at 65535, and a cell adds to distinct only on its first pixel.
            if (n < 65535 && ++n == 1) ++distinct;
        }
    // The limit is exclusive: with threshold 2 a cell needs at least three pixels to become a
    // candidate.
    const int threshold = distinct < 1250 ? 2 : distinct < 2500 ? 5 : distinct < 5000 ? 10 : distinct < 10000 ? 15 : 20;
    std::vector<TRgb> list;
    // Candidates are listed by rising cell number. That order settles ties, and it is the final
    // order when there are no more candidates than entries.
    for (int cell = 0; cell < 32768; ++cell)
        if (hist[cell] > threshold) list.push_back(MakeRgb((cell % 32) * 8, (cell / 32 % 32) * 8, (cell / 1024) * 8));
    const int n = static_cast<int>(list.size());
    candidates = n;
    auto dist = [](TRgb a, TRgb b) { return ColorDistance(a.Red, a.Green, a.Blue, b.Red, b.Green, b.Blue); };
    if (n > count) {
        int pick = 0;
        for (int j = 1; j < n; ++j)
            if (dist(list[j], CWhiteRgb) < dist(list[pick], CWhiteRgb)) pick = j;
        // After the swap list[0..i] holds the picks and the rest are still candidates. The swap
        // also moves a candidate to the pick's old place, which can decide later ties, so it is
        // part of the result.
        for (int i = 0; i < count; ++i) {
            std::swap(list[i], list[pick]);
            int best = -1;
            int64_t bestScore = int64_t(1) << 30;
            for (int c = i + 1; c < n; ++c) {
                // Up to 256 terms of at most 2^30 can reach 2^38, too much for 32 bits.
                int64_t score = 0;
                for (int k = 0; k <= i; ++k) {
                    const int d = dist(list[k], list[c]);
                    // A candidate at distance 0 from a pick would divide by zero. It gets 2^30
                    // instead, which is not below the starting bestScore, so it cannot win the
                    // comparison.
                    if (d == 0) {
                        score = int64_t(1) << 30;
                        break;
                    }
                    // Near picks weigh heavily: distance 4 adds 268435456, distance 1024 only
                    // 1048576. The lowest sum wins, which spreads the palette out.
                    score += (int64_t(1) << 30) / d;
                }
                if (score < bestScore) {
                    bestScore = score;
                    best = c;
                }
            }
            // If no score was below 2^30, the next candidate in the list is taken. Index i + 1
            // exists because n is greater than count.
            pick = best >= 0 ? best : i + 1;
        }
    }
    // Zeroing everything makes unused entries black and lets the whole struct be compared with
    // memcmp.
    TMaxLogPalette p{};
    p.palVersion = 0x300;
    p.palNumEntries = static_cast<uint16_t>(count);
    for (int i = 0; i < std::min(count, n); ++i) p.palPalEntry[i] = {list[i].Red, list[i].Green, list[i].Blue, 0};
    return p;
}

// A photo-like test image: smooth gradients with noise, so many cells pass the threshold.
std::unique_ptr<TDibGraphic> PhotoLike(int w, int h, unsigned seed, TImageFormat format = ifTrueColor)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, format, nullptr, 72, 72);
    // A fixed seed repeats the same noise on each run of the same build.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-4, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
            // Red and green reach the ends of the range, where noise could give -4; without the
            // clamp that would wrap to 252.
            g->SetRGB(x, y, MakeRgb(clamp(x * 255 / w + noise(rng)), clamp(y * 255 / h + noise(rng)),
                                    clamp((x + y) * 128 / (w + h) + 60 + noise(rng))));
        }
    return g;
}

}  // namespace

TEST(OptimizedPalette, OneColourImage)
{
    TDibGraphic g;
    g.NewImage(100, 100, ifTrueColor, nullptr, 0, 0);
    g.Fill(MakeRgb(200, 100, 50));
    const TMaxLogPalette p = Build(g, 16);
    EXPECT_EQ(p.palVersion, 0x300);
    EXPECT_EQ(p.palNumEntries, 16);
    // 100 and 50 are rounded down to multiples of 8, while 200 already is one.
    EXPECT_EQ(Entry(p, 0), MakeRgb(200, 96, 48));
    for (int i = 1; i < 256; ++i) EXPECT_EQ(Entry(p, i), CBlackRgb) << i;
}

TEST(OptimizedPalette, RareColoursNeverReachThePalette)
{
    // Every colour twice, fewer than 1250 cells: nothing passes the threshold 2.
    TDibGraphic g;
    g.NewImage(40, 20, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // 800 pixels in pairs make cells 0 to 399.
            const int cell = (y * 40 + x) / 2;
            g.SetRGB(x, y, MakeRgb((cell % 32) * 8, (cell / 32) * 8, 0));
        }
    const TMaxLogPalette p = Build(g, 256);
    EXPECT_EQ(p.palNumEntries, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Entry(p, i), CBlackRgb);
}

TEST(OptimizedPalette, ThresholdFollowsTheNumberOfDistinctCells)
{
    // D cells each seen three times: 3 passes threshold 2 (D < 1250) but not 5 (D >= 1250).
    for (const auto& [cells, passes] : {std::pair{1249, true}, std::pair{1250, false}}) {
        TDibGraphic g;
        g.NewImage(cells, 3, ifTrueColor, nullptr, 0, 0);
        // Each column is one cell, so the image width is the number of distinct cells. Column 1249
        // becomes (8, 56, 8).
        for (int x = 0; x < cells; ++x)
            for (int y = 0; y < 3; ++y) g.SetRGB(x, y, MakeRgb((x % 32) * 8, (x / 32 % 32) * 8, (x / 1024) * 8));
        const TMaxLogPalette p = Build(g, 256);
        bool any = false;
        // Cell 0 is itself black, so only the other cells can show that something passed.
        for (int i = 0; i < 256; ++i) any |= Entry(p, i) != CBlackRgb;
        EXPECT_EQ(any, passes) << cells;
    }
}

TEST(OptimizedPalette, FirstEntryIsNearestToWhite)
{
    auto g = PhotoLike(200, 150, 1);
    // 200 white pixels exceed even the highest threshold, 20, so the white cell is sure to be a
    // candidate.
    for (int x = 0; x < 200; ++x) g->SetRGB(x, 0, CWhiteRgb);
    const TMaxLogPalette p = Build(*g, 16);
    EXPECT_EQ(Entry(p, 0), MakeRgb(248, 248, 248));
}

TEST(OptimizedPalette, SameAsTheDescribedChoice)
{
    struct {
        int Width, Height;
        unsigned Seed;
        int Count;
        TImageFormat Format;
    } cases[] = {
        {400, 300, 7, 256, ifTrueColor}, {160, 120, 8, 16, ifTrueColor}, {640, 480, 9, 256, ifTrueColor},
        {300, 200, 10, 300, ifTrueColor}, {100, 80, 11, 32, ifColor256}, {64, 64, 12, 2, ifTrueColor},
    };
    for (const auto& c : cases) {
        auto g = PhotoLike(c.Width, c.Height, c.Seed, c.Format);
        int candidates = 0;
        const TMaxLogPalette fast = Build(*g, c.Count), reference = ReferencePalette(*g, c.Count, candidates);
        EXPECT_GT(candidates, 2 * std::min(c.Count, 256));  // the reduction has work to do
        EXPECT_EQ(fast.palNumEntries, std::min(c.Count, 256));
        // This covers the header, all 256 entries and their flag bytes, so unused entries must be
        // zero in both.
        EXPECT_EQ(std::memcmp(&fast, &reference, sizeof fast), 0) << c.Width << "x" << c.Height << " seed " << c.Seed;
    }
}

TEST(OptimizedPalette, ReportsProgressWithoutSender)
{
    auto g = PhotoLike(120, 90, 3);
    std::vector<int> percents;
    bool senderNil = true;
    const auto event = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* s, uint8_t p) {
            senderNil &= s == nullptr;
            percents.push_back(p);
        },
        &percents);
    TMaxLogPalette p;
    // 255 differs from the first report of 0; after the call it must have been replaced by the
    // latest percentage.
    uint8_t last = 255;
    BuildOptimizedPalette(*g, p, 16, last, event);
    // Stops here on an empty list, since front and back below need an element.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(senderNil);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(last, percents.back());
    // Strictly rising, so a percentage is not reported twice.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
}

TEST(OptimizedPalette, EmptyGraphicGivesBlackEntries)
{
    TDibGraphic g;
    const TMaxLogPalette p = Build(g, 8);
    EXPECT_EQ(p.palNumEntries, 8);
    EXPECT_EQ(Entry(p, 0), CBlackRgb);
}
