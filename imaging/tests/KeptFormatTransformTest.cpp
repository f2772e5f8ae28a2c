// Transforms whose destination belongs to a format class that keeps a pixel format of its own in NewImage:
// pixels arrive as colours (the nearest entry of that class's palette), never as bytes of another layout.
#include "TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;
using brs::test::TKeptFormatGraphic;

namespace {

// Every pixel of Actual is the colour of Expected's pixel mapped into Actual's palette.
void ExpectSameColours(const TDibGraphic& Expected, TDibGraphic& Actual, const std::string& What)
{
    // The sizes come first because the loops read Actual at Expected's coordinates. A fatal
    // assertion here leaves only this helper, so the caller still goes on to its next combination.
    ASSERT_EQ(Actual.Width(), Expected.Width()) << What;
    ASSERT_EQ(Actual.Height(), Expected.Height()) << What;
    for (int y = 0; y < Expected.Height(); ++y)
        for (int x = 0; x < Expected.Width(); ++x) {
            TRgb want = Expected.GetRGB(x, y);
            // A true colour destination must hold the exact colour. With a palette, the expected
            // colour is first replaced by its nearest entry: if the palette holds only black and
            // white, 250, 250, 250 is expected as 255, 255, 255.
            if (Actual.ImageFormat() != ifTrueColor) {
                const TPaletteEntry& e = Actual.Palette()->palPalEntry[NearestEntry(*Actual.Palette(), want)];
                want = MakeRgb(e.peRed, e.peGreen, e.peBlue);
            }
            ASSERT_EQ(Actual.GetRGB(x, y), want) << What << " at " << x << ", " << y;
        }
}

}  // namespace

TEST(KeptFormatDestination, GeometricTransformsDeliverColours)
{
    struct {
        const char* Name;
        // A factory rather than an object, so that each pairing with a kept format starts from a
        // fresh transform.
        std::function<std::unique_ptr<TImageTransform>()> Make;
        TImageFormat Source;
    } cases[] = {
        {"flip horizontal", [] { return std::make_unique<TFlipHorizontalTransform>(); }, ifColor256},
        {"flip vertical", [] { return std::make_unique<TFlipVerticalTransform>(); }, ifBlackWhite},
        {"rotate 90", [] { auto t = std::make_unique<TRotateTransform>(); t->RotateAngle = 90; return t; }, ifGray16},
        {"rotate 30", [] { auto t = std::make_unique<TRotateTransform>(); t->RotateAngle = 30; return t; }, ifColor16},
        {"crop", [] { auto t = std::make_unique<TCropTransform>(); t->CropLeft = 3; t->CropTop = 1; return t; },
         ifTrueColor},
        {"stretch", [] { auto t = std::make_unique<TResizeTransform>(); t->TargetWidth = 31; t->TargetHeight = 9; return t; },
         ifColor256},
        {"anti-alias", [] { auto t = std::make_unique<TAntiAliasTransform>(); t->TargetWidth = 7; return t; },
         ifBlackWhite},
    };
    // Seven transforms by three kept formats give 21 combinations. Source and destination layouts
    // mostly differ, so indices or rows copied as they are would show up as wrong colours.
    for (const auto& c : cases)
        for (TImageFormat kept : {ifTrueColor, ifBlackWhite, ifGray256}) {
            const std::string what = std::string(c.Name) + " into " + ImageFormatStr(kept).toStdString();
            auto source = MakeNoise(21, 6, c.Source);
            auto t = c.Make();
            // The reference comes from the same transform with the same settings, so what is
            // compared is how the pixels are delivered, not the geometry itself.
            const auto plain = Transformed(*t, *source);
            TKeptFormatGraphic dest;
            dest.Kept = kept;
            t->ApplyOnDest(source.get(), &dest);
            EXPECT_EQ(dest.ImageFormat(), kept) << what;
            ExpectSameColours(*plain, dest, what);
        }
}

TEST(KeptFormatDestination, NegativeOfAPaletteImageInvertsTheColours)
{
    TKeptFormatGraphic graphic;
    graphic.Kept = ifColor256;
    graphic.NewImage(19, 4, ifColor256, nullptr, 96, 96);
    auto reference = MakeNoise(19, 4, ifColor256);
    // Only indices are copied, so the expected colours below rely on both images having the same
    // 256-colour palette.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x) graphic.SetPaletteIndex(x, y, reference->GetPaletteIndex(x, y));
    // Switched only after the pixels are set: the image is still a palette one when the transform
    // starts, and its result must arrive as true colour.
    graphic.Kept = ifTrueColor;
    TNegativeTransform().Apply(&graphic);
    EXPECT_EQ(graphic.ImageFormat(), ifTrueColor);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x) {
            const TRgb c = reference->GetRGB(x, y);
            // No palette mapping is needed in true colour, so the match is exact: a red of 200
            // becomes 55.
            ASSERT_EQ(graphic.GetRGB(x, y), MakeRgb(uint8_t(255 - c.Red), uint8_t(255 - c.Green), uint8_t(255 - c.Blue)));
        }
}
