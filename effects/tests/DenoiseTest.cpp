// Noise reduction: strength and level, the reduction factor, the region mask against a literal
// per-pixel transcription of its rule, flat and detailed areas, resolution, progress, threads, the effect
// processor's operation and a picture that is not true colour.
#include "EffectTestSupport.h"

#include "effects/QelEnTransf_denoise.h"
#include "transforms/MagicWand.h"

#include <random>
#include <thread>

namespace brs::test {

namespace {

class Denoise : public EffectTest {};

TColor ColourAt(const TDibGraphic& g, int x, int y)
{
    const TRgb c = g.GetRGB(x, y);
    return TColor(c.Red | c.Green << 8 | c.Blue << 16);
}

// The region mask as the rule reads: a fresh region array for every unmarked seed of rows 1 .. h - 2 and
// columns 1 .. w - 1; a region of more than max (m, 5) pixels is marked; marked pixels are black.
std::unique_ptr<TDibGraphic> LiteralMask(const TDibGraphic& Source, int SmallestRegion)
{
    const int w = Source.Width(), h = Source.Height();
    auto mask = std::make_unique<TDibGraphic>();
    mask->NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    mask->Fill(CWhiteRgb);
    std::vector<std::vector<bool>> marks(size_t(w + 5), std::vector<bool>(size_t(h + 5), false));
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 1; ++x) {
            if (marks[size_t(x)][size_t(y)]) continue;
            TWandMask region(size_t(w + 5), std::vector<bool>(size_t(h + 5), false));
            const int count = MagicWandFill(Source, x, y, region, 0.05, ColourAt(Source, x, y));
            if (count > std::max(SmallestRegion, 5))
                for (int i = 0; i < w + 5; ++i)
                    for (int j = 0; j < h + 5; ++j)
                        if (region[size_t(i)][size_t(j)]) marks[size_t(i)][size_t(j)] = true;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (marks[size_t(x)][size_t(y)]) mask->SetRGB(x, y, CBlackRgb);
    return mask;
}

// Random colours with flat patches (each patch one colour with noise of +-Noise) on a noisy ground.
std::unique_ptr<TDibGraphic> Patches(int Width, int Height, unsigned Seed, int Noise = 3)
{
    std::mt19937 random(Seed);
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 150, 300);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) g->SetRGB(x, y, TRgb::FromInteger(random() & 0xFFFFFF));
    std::uniform_int_distribution<int> side(2, std::max(3, Width / 3)), noise(-Noise, Noise);
    for (int patch = 0; patch < 6; ++patch) {
        const int pw = side(random), ph = side(random);
        const int px = int(random() % unsigned(Width)), py = int(random() % unsigned(Height));
        const uint32_t base = random() & 0xFFFFFF;
        for (int y = py; y < std::min(Height, py + ph); ++y)
            for (int x = px; x < std::min(Width, px + pw); ++x) {
                auto channel = [&](int shift) {
                    return uint8_t(std::clamp(int(base >> shift & 0xFF) + noise(random), 0, 255));
                };
                g->SetRGB(x, y, MakeRgb(channel(16), channel(8), channel(0)));
            }
    }
    return g;
}

// A flat grey picture with noise of +-2 in every channel.
std::unique_ptr<TDibGraphic> FlatNoisy(int Width, int Height)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-2, 2);
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 150, 300);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            g->SetRGB(x, y, MakeRgb(uint8_t(120 + noise(random)), uint8_t(130 + noise(random)), uint8_t(90 + noise(random))));
    return g;
}

std::unique_ptr<TDibGraphic> Denoised(const TDibGraphic& Picture, int Strength)
{
    auto g = CopyOf(&Picture);
    TDeNoiseTransform t;
    t.SetStrength(Strength);
    t.Apply(g.get());
    return g;
}

}  // namespace

TEST_F(Denoise, StrengthAndLevel)
{
    const TDeNoiseTransform fresh;
    EXPECT_EQ(fresh.Strength(), 3);
    EXPECT_EQ(fresh.Level(), 24);
    const struct {
        int Value, Strength, Level;
    } cases[] = {{-4, 2, 8}, {1, 2, 8}, {2, 2, 8}, {3, 3, 12}, {20, 20, 80}, {25, 20, 80}};
    for (const auto& c : cases) {
        TDeNoiseTransform t;
        t.SetStrength(c.Value);
        EXPECT_EQ(t.Strength(), c.Strength) << c.Value;
        EXPECT_EQ(t.Level(), c.Level) << c.Value;
    }
}

TEST_F(Denoise, ReductionByTheShorterSide)
{
    const struct {
        int Width, Height, Factor;
    } cases[] = {{1000, 374, 1}, {375, 2000, 1}, {749, 900, 1}, {750, 750, 2}, {4000, 3000, 8}, {1, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TDeNoiseTransform::ReductionFactor(c.Width, c.Height), c.Factor) << c.Width << " x " << c.Height;
}

// The mask equals the literal transcription on random pictures with flat patches, for several smallest
// region sizes.
TEST_F(Denoise, MaskEqualsTheLiteralRule)
{
    for (unsigned seed = 1; seed <= 12; ++seed)
        for (const int smallest : {0, 5, 6, 12, 40}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " smallest " << smallest);
            auto picture = Patches(40, 30, seed, seed % 2 ? 3 : 5);
            TDeNoiseTransform t;
            TDibGraphic mask;
            t.BuildMask(*picture, mask, smallest);
            EXPECT_TRUE(SamePicture(mask, *LiteralMask(*picture, smallest)));
        }
}

// A flat picture with noise of +-2 is one flat region: an all-black mask, and the result is exactly the
// effect processor's Gaussian blur of radius 0.8 (the reduction here is 2).
TEST_F(Denoise, FlatPictureIsBlurredAll)
{
    auto picture = FlatNoisy(800, 760);
    TDeNoiseTransform t;
    TDibGraphic mask;
    t.BuildMask(*picture, mask, 10);
    EXPECT_TRUE(SamePicture(mask, *LiteralMask(*FlatNoisy(800, 760), 10)));
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) ASSERT_EQ(mask.GetRGB(x, y), CBlackRgb) << x << "," << y;

    auto blurred = RecordWith(*picture);
    TEffectProcessor p(nullptr, false);
    p.EffectGaussianBlur(blurred.get(), true, 0.8, true);
    auto result = Denoised(*picture, 3);
    EXPECT_TRUE(SamePicture(*result, *blurred->Graphic()));
    EXPECT_EQ(result->XDotsPerInch(), 150);
    EXPECT_EQ(result->YDotsPerInch(), 300);
}

// Detail stays: where the picture is noise far from any flat area, the pixels come through unchanged;
// the flat half changes.
TEST_F(Denoise, DetailStaysFlatAreasChange)
{
    auto picture = FlatNoisy(400, 300);
    std::mt19937 random(5);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) picture->SetRGB(x, y, TRgb::FromInteger(random() & 0xFFFFFF));
    auto result = Denoised(*picture, 3);
    int flatChanged = 0;
    for (int y = 20; y < 280; ++y) {
        for (int x = 260; x < 380; ++x) ASSERT_EQ(result->GetRGB(x, y), picture->GetRGB(x, y)) << x << "," << y;
        for (int x = 20; x < 140; ++x) flatChanged += result->GetRGB(x, y) != picture->GetRGB(x, y);
    }
    EXPECT_GT(flatChanged, 260 * 120 / 2);
}

// Progress: 0 first and 100 last, never going back, always from the transform; the processor's operation
// reports through it.
TEST_F(Denoise, ProgressFromZeroToHundred)
{
    auto picture = Patches(120, 90, 3);
    TDeNoiseTransform t;
    std::vector<int> reports;
    t.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* Sender, uint8_t Percent) {
            EXPECT_EQ(Sender, &t);
            reports.push_back(Percent);
        },
        this);
    t.Apply(picture.get());
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

// Eight threads, each denoising its own picture with its own transform, give the serial bytes.
TEST_F(Denoise, ThreadsGiveTheSerialBytes)
{
    std::vector<std::unique_ptr<TDibGraphic>> pictures, serial(8), parallel(8);
    for (unsigned i = 0; i < 8; ++i) pictures.push_back(Patches(420 + int(i) * 10, 380, 100 + i, 4));
    for (size_t i = 0; i < 8; ++i) serial[i] = Denoised(*pictures[i], 2 + int(i));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { parallel[i] = Denoised(*pictures[i], 2 + int(i)); });
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(SamePicture(*parallel[i], *serial[i])) << i;
}

// The effect processor's "Noise Removal" runs the transform with the strength after the unit's start.
TEST_F(Denoise, NoiseRemovalOperation)
{
    auto picture = Patches(200, 150, 8);
    auto item = RecordWith(*picture);
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    int reports = 0;
    p.OnProgress = TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t) { ++reports; }, this);
    p.EffectDenoise(item.get(), 6);
    EXPECT_TRUE(SamePicture(*item->Graphic(), *Denoised(*picture, 6)));
    EXPECT_FALSE(SamePicture(*item->Graphic(), *picture));
    EXPECT_EQ(StepHints(p), QStringList{"Noise Removal"});
    EXPECT_EQ(events.Effects, 1);
    EXPECT_GT(reports, 0);
}

// A picture that is not true colour is refused with the blur's message and left as it was; an empty one is
// left alone.
TEST_F(Denoise, PictureNotTrueColour)
{
    for (TImageFormat format : {ifColor256, ifGray256, ifBlackWhite}) {
        auto picture = FormatPicture(format, 60, 40);
        auto before = CopyOf(picture.get());
        TDeNoiseTransform t;
        try {
            t.Apply(picture.get());
            ADD_FAILURE() << "no error for format " << int(format);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "GBlur only works for 24-bit bitmaps");
        }
        EXPECT_TRUE(SamePicture(*picture, *before));
    }
    TDibGraphic empty;
    TDeNoiseTransform t;
    EXPECT_NO_THROW(t.Apply(&empty));
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace brs::test
