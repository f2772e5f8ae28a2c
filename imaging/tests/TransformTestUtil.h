// Small images and checks shared by the transform tests.
#pragma once

#include "imaging/transforms/EnTransf.h"
#include "ImagingTestUtil.h"

#include <gtest/gtest.h>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace brs::testing {

constexpr TImageFormat CAllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};

inline int EntriesOf(TImageFormat f)
{
    return f == ifBlackWhite ? 2 : (f == ifGray16 || f == ifColor16) ? 16 : f == ifTrueColor ? 0 : 256;
}

// A pseudo-random but repeatable value for pixel (x, y).
inline uint32_t Hash(int x, int y, int salt = 0)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A W x H image of the format whose every pixel differs from its neighbours: colours for true colour,
// indices for palette formats.
inline std::unique_ptr<TDibGraphic> MakeNoise(int w, int h, TImageFormat f = ifTrueColor, int salt = 0)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, f, nullptr, 96, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = Hash(x, y, salt);
            if (f == ifTrueColor)
                g->SetRGB(x, y, TRgb::FromInteger(v & 0xFFFFFF));
            else
                g->SetPaletteIndex(x, y, int(v % EntriesOf(f)));
        }
    return g;
}

inline std::unique_ptr<TDibGraphic> MakeFilled(int w, int h, TImageFormat f, TRgb c)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, f, nullptr, 96, 96);
    g->Fill(c);
    return g;
}

// The stored value of a pixel: its colour for true colour, its index otherwise.
inline uint32_t PixelKey(const TDibGraphic& g, int x, int y)
{
    return g.ImageFormat() == ifTrueColor ? g.GetRGB(x, y).AsInteger() : uint32_t(g.GetPaletteIndex(x, y));
}

inline bool SamePixels(const TDibGraphic& a, const TDibGraphic& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.ImageFormat() != b.ImageFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (PixelKey(a, x, y) != PixelKey(b, x, y))
                return false;
    return true;
}

// The index of the nearest palette entry (first of equally near ones), searched plainly.
inline int NearestEntry(const TMaxLogPalette& p, TRgb c)
{
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < p.palNumEntries; ++i) {
        const TPaletteEntry& e = p.palPalEntry[i];
        const int d = ColorDistance(e.peRed, e.peGreen, e.peBlue, c.Red, c.Green, c.Blue);
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// Records the progress a transform reports and checks the library's convention: 0 first, 100 last,
// never decreasing, no repeats, always on the thread that applied the transform.
class TProgressLog {
public:
    void Attach(TImageTransform& t)
    {
        t.OnProgress = TVavuvuroProgressEvent::FromFunction(
            [this, &t](TPersistent* sender, uint8_t percent) {
                EXPECT_EQ(sender, &t);
                EXPECT_EQ(QThread::currentThread(), FThread);
                Values.push_back(percent);
            },
            this);
    }
    void ExpectConvention(const char* what) const
    {
        ASSERT_FALSE(Values.empty()) << what;
        EXPECT_EQ(Values.front(), 0) << what;
        EXPECT_EQ(Values.back(), 100) << what;
        for (size_t i = 1; i < Values.size(); ++i)
            EXPECT_LT(Values[i - 1], Values[i]) << what << " at report " << i;
    }
    std::vector<int> Values;

private:
    QThread* FThread = QThread::currentThread();
};

// Runs the transform into a new graphic.
inline std::unique_ptr<TDibGraphic> Transformed(TImageTransform& t, TDibGraphic& source)
{
    auto dest = std::make_unique<TDibGraphic>();
    t.ApplyOnDest(&source, dest.get());
    return dest;
}

// The transform's result with one thread and with several must be the same.
inline void ExpectParallelMatchesSerial(TImageTransform& t, TDibGraphic& source, const char* what)
{
    t.MaxThreads = 1;
    const auto serial = Transformed(t, source);
    t.MaxThreads = 6;
    const auto parallel = Transformed(t, source);
    t.MaxThreads = 0;
    EXPECT_TRUE(SamePixels(*serial, *parallel)) << what;
}

}  // namespace brs::testing
