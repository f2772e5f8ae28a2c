// Automatic corrections: the level arithmetic, auto contrast, auto levels and the per-channel levels,
// which also travel in model files.
#include "transforms/QelEnTransf.h"

#include "foundation/objects/ComponentStream.h"
#include "imaging/tests/TransformTestUtil.h"

#include <QTemporaryDir>

using namespace brs;
using namespace brs::testing;

namespace {

// A 10 x 10 image whose pixel i (row by row) is Colour (i).
std::unique_ptr<TDibGraphic> MakeRamp(const std::function<TRgb(int)>& Colour)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(10, 10, ifTrueColor, nullptr, 96, 72);
    for (int i = 0; i < 100; ++i)
        g->SetRGB(i % 10, i / 10, Colour(i));
    return g;
}

TRgb PixelOf(const TDibGraphic& g, int i) { return g.GetRGB(i % 10, i / 10); }

THistogram HistogramOf(std::initializer_list<std::pair<int, int>> counts)
{
    THistogram h;
    for (auto [level, count] : counts)
        h.Frequency[size_t(level)] = count;
    return h;
}

}  // namespace

// ---- Level arithmetic ------------------------------------------------------------------------------------------

TEST(LevelArithmetic, PercentileLevelIsTheFirstLevelReachingThePercentageAndNever255)
{
    struct {
        const char* Name;
        THistogram Histogram;
        double Percent;
        int Level;
    } cases[] = {
        {"all at 255", HistogramOf({{255, 40}}), 99, 254},
        {"all at 255, 0 %", HistogramOf({{255, 40}}), 0, 0},
        {"1 of 100 reaches 1 %", HistogramOf({{3, 1}, {9, 99}}), 1, 3},
        {"99 %", HistogramOf({{3, 1}, {9, 98}, {20, 1}}), 99, 9},
        {"100 % stops at 254", HistogramOf({{3, 1}, {255, 1}}), 100, 254},
        {"empty", THistogram(), 1, 254},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentileLevel(c.Histogram, c.Percent), c.Level) << c.Name;
}

TEST(LevelArithmetic, AdjustByPercentAndStretchLevel)
{
    EXPECT_DOUBLE_EQ(AdjustByPercent(-10, 2.0), 1.8);
    EXPECT_DOUBLE_EQ(AdjustByPercent(25, 2.0), 2.5);
    EXPECT_DOUBLE_EQ(AdjustByPercent(0, 3.5), 3.5);
    EXPECT_DOUBLE_EQ(AdjustByPercent(50, 200.0), 255.0);  // limited
    EXPECT_DOUBLE_EQ(AdjustByPercent(-200, 3.0), 0.0);

    struct {
        int V, Lo, Hi, Expected;
    } cases[] = {{0, 10, 200, 0}, {10, 10, 200, 0}, {105, 10, 200, 127}, {200, 10, 200, 255},
                 {100, 100, 100, 255}, {0, 0, 0, 0}, {1, 0, 2, 127}};
    for (const auto& c : cases)
        EXPECT_EQ(StretchLevel(c.V, c.Lo, c.Hi), c.Expected) << c.V << " in " << c.Lo << ".." << c.Hi;
}

// ---- Auto contrast -----------------------------------------------------------------------------------------

TEST(AutoContrast, StretchesEachChannelAndKeepsZero)
{
    // Red constant 100, green 10..200, blue 0..99.
    auto image = MakeRamp([](int i) { return MakeRgb(100, uint8_t(10 + i * 190 / 99), uint8_t(i)); });
    image->SetRGB(5, 0, MakeRgb(100, 105, 5));
    image->SetRGB(6, 0, MakeRgb(100, 200, 6));
    TAutoContrastTransform t;
    t.Apply(image.get());
    for (int i = 0; i < 100; ++i) {
        const TRgb c = PixelOf(*image, i);
        ASSERT_EQ(c.Red, 255) << i;  // a constant channel becomes 255 where it is not 0
        ASSERT_EQ(c.Blue, uint8_t(i * 255 / 99)) << i;
    }
    EXPECT_EQ(PixelOf(*image, 0).Green, 0);    // 10 -> 0
    EXPECT_EQ(PixelOf(*image, 5).Green, 127);  // 105 -> 127
    EXPECT_EQ(PixelOf(*image, 6).Green, 255);  // 200 -> 255
}

TEST(AutoContrast, TenToTwoHundredBecomesZeroToFull)
{
    auto image = MakeFilled(3, 1, ifTrueColor, MakeRgb(10, 10, 10));
    image->SetRGB(1, 0, MakeRgb(105, 105, 105));
    image->SetRGB(2, 0, MakeRgb(200, 200, 200));
    TAutoContrastTransform t;
    t.Apply(image.get());
    EXPECT_EQ(image->GetRGB(0, 0), MakeRgb(0, 0, 0));
    EXPECT_EQ(image->GetRGB(1, 0), MakeRgb(127, 127, 127));
    EXPECT_EQ(image->GetRGB(2, 0), MakeRgb(255, 255, 255));
}

TEST(AutoContrast, AConstantZeroChannelStaysZero)
{
    auto image = MakeFilled(5, 5, ifTrueColor, MakeRgb(0, 50, 0));
    TAutoContrastTransform t;
    t.Apply(image.get());
    EXPECT_TRUE(SamePixels(*image, *MakeFilled(5, 5, ifTrueColor, MakeRgb(0, 255, 0))));
}

// ---- Auto levels -------------------------------------------------------------------------------------------------

// Gray 0..99, one pixel each: every plane has black point 0 (1 %) and white point 98 (99 %), so with the
// default Stretch every factor is 255 / 98.
TEST(AutoLevels, LevelMinusTenScalesTheIntensityFactorBeforeTheMean)
{
    auto image = MakeRamp([](int i) { return MakeRgb(uint8_t(i), uint8_t(i), uint8_t(i)); });
    TAutoLevelTransform t;
    t.Level = -10;
    t.Apply(image.get());
    // out = Round ((0.9 f + f) / 2 x v) = Round (0.95 x 255 / 98 x v).
    const std::pair<int, int> expected[] = {{0, 0}, {10, 25}, {50, 124}, {98, 242}, {99, 245}};
    for (auto [v, out] : expected)
        EXPECT_EQ(PixelOf(*image, v), MakeRgb(uint8_t(out), uint8_t(out), uint8_t(out))) << v;
}

TEST(AutoLevels, EachChannelUsesItsOwnPlaneAndTheIntensityPlane)
{
    // Red 0..99, green and blue 0. Intensity r div 3: black 0, white 32, factor 255 / 32; red factor 255 / 98;
    // green and blue have no range: factor 1.
    auto image = MakeRamp([](int i) { return MakeRgb(uint8_t(i), 0, 0); });
    TAutoLevelTransform t;
    t.Apply(image.get());
    // Red: Round ((255 / 32 + 255 / 98) / 2 x r) = Round (5.2853954 x r).
    const std::pair<int, int> expected[] = {{10, 53}, {20, 106}, {48, 254}, {49, 255}, {99, 255}};
    for (auto [r, out] : expected)
        EXPECT_EQ(PixelOf(*image, r), MakeRgb(uint8_t(out), 0, 0)) << r;
}

TEST(AutoLevels, TheFirstEntryOfAChannelCountsAndOthersFallBackToLevel)
{
    auto image = MakeRamp([](int i) { return MakeRgb(uint8_t(i), uint8_t(i), uint8_t(i)); });
    TAutoLevelTransform t;
    TAutoLevelColorValue* first = t.ColorValues()->Add();
    first->FColor = alcRed, first->FLevel = -10;
    TAutoLevelColorValue* second = t.ColorValues()->Add();
    second->FColor = alcRed, second->FLevel = 50;
    t.Apply(image.get());
    // Red with -10 as above; green and blue with Level 0: Round (255 / 98 x v).
    EXPECT_EQ(PixelOf(*image, 50), MakeRgb(124, 130, 130));
    EXPECT_EQ(PixelOf(*image, 98), MakeRgb(242, 255, 255));
    EXPECT_EQ(t.ColorValues()->Count(), 2);  // the settings are only read
}

TEST(AutoLevels, NoRangeLeavesFactorOneAroundTheBlackPoint)
{
    auto image = MakeFilled(4, 4, ifTrueColor, MakeRgb(90, 60, 30));
    TAutoLevelTransform t;
    t.Apply(image.get());
    // Each plane: black = white = its value, factor 1; out = v - (intensity black + own black) / 2.
    // Intensity 60: red 90 - 75 = 15, green 60 - 60 = 0, blue 30 - 45 < 0 -> 0.
    EXPECT_EQ(image->GetRGB(2, 2), MakeRgb(15, 0, 0));
}

// ---- Per-channel levels --------------------------------------------------------------------------------------

TEST(AutoLevelColorValues, FindColorAndSetLevel)
{
    TOwnedPtr<TAutoLevelColorValues> values(NewObject<TAutoLevelColorValues>());
    EXPECT_EQ(values->FindColor(alcGreen), nullptr);
    values->SetLevel(alcGreen, 12);
    values->SetLevel(alcBlue, -3);
    values->SetLevel(alcGreen, 40);  // changes the entry it has
    ASSERT_EQ(values->Count(), 2);
    EXPECT_EQ(values->FindColor(alcGreen), values->Items(0));
    EXPECT_EQ(values->Items(0)->FLevel, 40);
    EXPECT_EQ(values->FindColor(alcBlue)->FLevel, -3);
    EXPECT_EQ(values->FindColor(alcRed), nullptr);

    TAutoLevelTransform t;
    t.SetColorValues(values.get());  // a copy
    values->SetLevel(alcBlue, 0);
    EXPECT_EQ(t.ColorValues()->FindColor(alcBlue)->FLevel, -3);
}

namespace {

// A model carrying a level list as an effect object does.
class TLevelsModel : public TXOMModel {
    BRS_CLASS(TLevelsModel, TXOMModel)
public:
    explicit TLevelsModel(TComponent* Owner = nullptr)
        : TXOMModel(Owner), FLevels(NewObject<TAutoLevelColorValues>(QStringLiteral("AutoLevelColors"), this)) {}
    ~TLevelsModel() override { Free(FLevels); }
    TAutoLevelColorValues* AutoLevelColors() const { return FLevels; }
    void SetAutoLevelColors(TAutoLevelColorValues* Value) { FLevels->Assign(Value); }

private:
    TAutoLevelColorValues* FLevels;
};

BRS_PUBLISHED(TLevelsModel, prop("AutoLevelColors", &Self::AutoLevelColors, &Self::SetAutoLevelColors))

}  // namespace

TEST(AutoLevelColorValues, RoundTripInAModelFile)
{
    QTemporaryDir dir;
    TOwnedPtr<TLevelsModel> original(NewObject<TLevelsModel>());
    original->AutoLevelColors()->SetLevel(alcBlue, -25);
    original->AutoLevelColors()->SetLevel(alcRed, 0);  // both values at their defaults
    original->AutoLevelColors()->SetLevel(alcGreen, 300);
    for (const bool compressed : {false, true}) {
        const QString file = dir.filePath(compressed ? "levels.z" : "levels.plain");
        original->Save(file, compressed);
        TOwnedPtr<TLevelsModel> copy(NewObject<TLevelsModel>());
        copy->Load(file, compressed);
        const TAutoLevelColorValues* levels = copy->AutoLevelColors();
        ASSERT_EQ(levels->Count(), 3);
        const std::pair<TAutoLevelColor, int> expected[] = {{alcBlue, -25}, {alcRed, 0}, {alcGreen, 300}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(levels->Items(i)->FColor, expected[i].first) << i;
            EXPECT_EQ(levels->Items(i)->FLevel, expected[i].second) << i;
        }
        EXPECT_EQ(WriteComponentToBytes(*copy), WriteComponentToBytes(*original));
    }
}
