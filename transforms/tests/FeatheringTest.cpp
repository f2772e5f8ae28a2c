// Feathering: mixing by masks, the feathered mask's rings (blurred, inverted), the colour mask in each
// mode, and drop shadows: the fitted south-east case, additive growth, picture positions and the shadow
// sides of every inner direction.
#include "transforms/Feathering.h"

#include "imaging/tests/TransformTestUtil.h"

#include <array>

using namespace brs;
using namespace brs::testing;

namespace {

TRgb Rgb(int r, int g, int b) { return TRgb{uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

}  // namespace

TEST(Feathering, MixByMask)
{
    auto first = MakeFilled(2, 2, ifTrueColor, Rgb(200, 100, 0));
    auto second = MakeFilled(2, 2, ifTrueColor, Rgb(0, 50, 255));
    struct TCase {
        int M;
        TRgb Expected;
    };
    // (m x first + (255 - m) x second) div 255; 255 copies the first.
    for (const TCase& c : {TCase{0, Rgb(0, 50, 255)}, TCase{128, Rgb(100, 75, 127)}, TCase{255, Rgb(200, 100, 0)}}) {
        auto mask = MakeFilled(2, 2, ifTrueColor, Rgb(c.M, 0, 0));
        TDibGraphic out;
        TFeathering::MixByMask(first.get(), second.get(), out, mask.get());
        EXPECT_EQ(out.GetRGB(1, 1), c.Expected) << c.M;
    }
}

TEST(Feathering, MixByMaskIntoOneOfItsInputs)
{
    // The output may be any of the three inputs, of the first's size or not, true colour or not: the
    // result is always the one a separate output gets.
    struct TCase {
        const char* Name;
        int Output;  // 0 first, 1 second, 2 mask
        int SecondWidth;
        TImageFormat FirstFormat;
    };
    const TCase cases[] = {{"first", 0, 30, ifTrueColor},    {"second", 1, 30, ifTrueColor},
                           {"mask", 2, 30, ifTrueColor},     {"smaller second", 1, 20, ifTrueColor},
                           {"palette first", 0, 30, ifColor256}, {"second, palette first", 1, 30, ifColor256}};
    for (const TCase& c : cases) {
        auto inputs = std::array{MakeNoise(30, 20, c.FirstFormat, 1), MakeNoise(c.SecondWidth, 20, ifTrueColor, 2),
                                 MakeNoise(30, 20, ifTrueColor, 3)};
        inputs[0]->SetXDotsPerInch(150);
        TDibGraphic separate;
        TFeathering::MixByMask(inputs[0].get(), inputs[1].get(), separate, inputs[2].get());
        TDibGraphic& output = *inputs[size_t(c.Output)];
        TFeathering::MixByMask(inputs[0].get(), inputs[1].get(), output, inputs[2].get());
        EXPECT_TRUE(SamePixels(output, separate)) << c.Name;
        EXPECT_EQ(output.XDotsPerInch(), 150) << c.Name;
    }
}

TEST(Feathering, FeatherMaskRings)
{
    // Rectangle (10, 10) - (20, 20), 4 steps: greys MulDiv (255, i, 4) = 64, 128, 191, 255 grown by 3, 2, 1, 0.
    TRectangleNode shape(clBlack, psSolid, 1, QPoint(10, 10), QPoint(20, 20));
    TVectorGraphicsList shapes;
    shapes.append(&shape);
    auto reference = MakeFilled(40, 40, ifTrueColor, Rgb(1, 2, 3));
    struct TCase {
        int X, Y, Grey;
    };
    const TCase rings[] = {{15, 15, 255}, {10, 15, 255}, {19, 15, 255}, {9, 15, 191}, {20, 15, 191},
                           {8, 15, 128}, {7, 15, 64}, {22, 15, 64}, {6, 15, 0}, {23, 15, 0}, {15, 6, 0}};
    for (bool invert : {false, true}) {
        TDibGraphic mask;
        TFeathering::FeatherMask(shapes, reference.get(), invert, false, 4, mask);
        ASSERT_EQ(mask.Width(), 40);
        for (const TCase& c : rings) {
            const int g = invert ? 255 - c.Grey : c.Grey;
            EXPECT_EQ(mask.GetRGB(c.X, c.Y), Rgb(g, g, g)) << c.X << "," << c.Y << " invert " << invert;
        }
    }
    // Blur in place: on a 4 x 3 mask with only (0, 0) white, (1, 1) = 255 div 9 = 28 and (2, 1) takes the
    // already averaged (1, 1): 28 div 9 = 3. The border stays.
    TRectangleNode corner(clBlack, psSolid, 1, QPoint(0, 0), QPoint(1, 1));
    TVectorGraphicsList one;
    one.append(&corner);
    auto small = MakeFilled(4, 3, ifTrueColor, Rgb(0, 0, 0));
    TDibGraphic blurred;
    TFeathering::FeatherMask(one, small.get(), false, true, 1, blurred);
    EXPECT_EQ(blurred.GetRGB(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(blurred.GetRGB(1, 1), Rgb(28, 28, 28));
    EXPECT_EQ(blurred.GetRGB(2, 1), Rgb(3, 3, 3));
    TFeathering::FeatherMask(one, small.get(), true, true, 1, blurred);
    EXPECT_EQ(blurred.GetRGB(1, 1), Rgb(227, 227, 227));
    EXPECT_EQ(blurred.GetRGB(0, 0), Rgb(0, 0, 0));
}

TEST(Feathering, ApplyColorMaskInEachMode)
{
    auto photo = MakeFilled(1, 1, ifTrueColor, Rgb(10, 20, 30));
    struct TCase {
        const char* Name;
        TRgb Mask;
        int Mode;
        TRgb Expected;
    };
    // Mask (200, 100, 50): grey y = 124200 div 1000 = 124.
    const TCase cases[] = {
        {"red: a = 200 - 75 = 125", Rgb(200, 100, 50), 0, Rgb(68, 73, 77)},
        {"green: a = 100", Rgb(200, 100, 50), 1, Rgb(79, 83, 87)},
        {"blue: a = 50", Rgb(200, 100, 50), 2, Rgb(101, 103, 105)},
        {"other mode: the grey", Rgb(200, 100, 50), 3, Rgb(124, 124, 124)},
        {"white: the grey copy", Rgb(255, 255, 255), 1, Rgb(255, 255, 255)},
        {"negative weight: the grey", Rgb(50, 200, 200), 0, Rgb(155, 155, 155)},
        {"red 0 keeps the mask colour", Rgb(0, 200, 100), 1, Rgb(7, 58, 45)},
    };
    for (const TCase& c : cases) {
        auto mask = MakeFilled(1, 1, ifTrueColor, c.Mask);
        TDibGraphic out;
        TFeathering::ApplyColorMask(photo.get(), mask.get(), c.Mode, out);
        EXPECT_EQ(out.GetRGB(0, 0), c.Expected) << c.Name;
    }
}

namespace {

const TRgb PictureColour = Rgb(255, 0, 0);

std::unique_ptr<TDibGraphic> Shadowed(int w, int h, TFramingStyle mode, TShadowPosition position,
                                      TWindDirection direction, int d)
{
    auto image = MakeFilled(w, h, ifTrueColor, PictureColour);
    auto out = std::make_unique<TDibGraphic>();
    TFeathering::DrawDropShadow(image.get(), out.get(), mode, position, direction, clBlack, clWhite, d);
    return out;
}

}  // namespace

TEST(DropShadow, FittedSouthEast)
{
    // 200 x 100, outer, south-east, fit, d = 10: the picture 190 x 90 at (0, 0), the shadow's core from
    // (10, 10) hidden under it, its rings fading to white over the last ten columns: at x = 190 + k the
    // grey of ring 9 - k, MulDiv (255, 9 - k, 10), over black gives 255 - grey.
    const auto shadowed = Shadowed(200, 100, frFit, spOuter, wdSE, 10);
    TDibGraphic& out = *shadowed;
    ASSERT_EQ(out.Width(), 200);
    ASSERT_EQ(out.Height(), 100);
    EXPECT_EQ(out.GetRGB(0, 0), PictureColour);
    EXPECT_EQ(out.GetRGB(189, 89), PictureColour);
    EXPECT_EQ(out.GetRGB(190, 50), Rgb(25, 25, 25));
    EXPECT_EQ(out.GetRGB(195, 50), Rgb(153, 153, 153));
    EXPECT_EQ(out.GetRGB(199, 50), Rgb(255, 255, 255));
    EXPECT_EQ(out.GetRGB(100, 90), Rgb(25, 25, 25));
}

TEST(DropShadow, OuterPicturePositionsAndAdditiveGrowth)
{
    // A 100 x 80 picture, d = 10, additive: the output grows by the margin (d diagonal, 2d otherwise).
    // The shape: (d, d) - (W - d, H - d) straight, (d, d) - (picture size) diagonal. Shadow black on white:
    // inside it 0, at s pixels outside the ring of the grey MulDiv (255, 10 - s, 10) shows 255 - grey
    // (s = 5: 127, s = 6: 153).
    struct TCase {
        TWindDirection Direction;
        int X, Y;
        std::vector<std::pair<QPoint, int>> Shadow;
    };
    const TCase cases[] = {
        {wdCenter, 10, 10, {{{5, 50}, 127}, {{115, 50}, 153}}},
        {wdN, 10, 20, {{{50, 15}, 0}, {{50, 5}, 127}}},
        {wdE, 0, 10, {{{105, 50}, 0}, {{115, 50}, 153}}},
        {wdS, 10, 0, {{{50, 85}, 0}, {{50, 95}, 153}}},
        {wdW, 20, 10, {{{15, 50}, 0}, {{5, 50}, 127}}},
        {wdNE, 0, 10, {{{105, 50}, 153}, {{50, 5}, 127}}},
        {wdSE, 0, 0, {{{105, 50}, 153}, {{50, 85}, 153}}},
        {wdSW, 10, 0, {{{5, 50}, 127}, {{50, 85}, 153}}},
        {wdNW, 10, 10, {{{5, 50}, 127}, {{50, 5}, 127}}},
    };
    for (const TCase& c : cases) {
        const bool diagonal = c.Direction >= wdNE;
        const auto shadowed = Shadowed(100, 80, frAdditive, spOuter, c.Direction, 10);
        TDibGraphic& out = *shadowed;
        const int margin = diagonal ? 10 : 20;
        ASSERT_EQ(out.Width(), 100 + margin) << int(c.Direction);
        ASSERT_EQ(out.Height(), 80 + margin) << int(c.Direction);
        EXPECT_EQ(out.GetRGB(c.X, c.Y), PictureColour) << int(c.Direction);
        EXPECT_EQ(out.GetRGB(c.X + 99, c.Y + 79), PictureColour) << int(c.Direction);
        // The pixels around the picture are shadow or ground.
        if (c.X > 0) {
            EXPECT_NE(out.GetRGB(c.X - 1, c.Y + 40), PictureColour) << int(c.Direction);
        }
        if (c.Y > 0) {
            EXPECT_NE(out.GetRGB(c.X + 50, c.Y - 1), PictureColour) << int(c.Direction);
        }
        if (c.X + 100 < out.Width()) {
            EXPECT_NE(out.GetRGB(c.X + 100, c.Y + 40), PictureColour) << int(c.Direction);
        }
        for (const auto& [p, g] : c.Shadow)
            EXPECT_EQ(out.GetRGB(p.x(), p.y()), Rgb(g, g, g)) << int(c.Direction) << " " << p.x() << "," << p.y();
    }
}

TEST(DropShadow, InnerShadowSides)
{
    // A 100 x 80 picture, d = 10: the picture stays inside the shape and turns black (the shadow colour)
    // at the image edges the shape leaves d pixels away from.
    struct TCase {
        TWindDirection Direction;
        std::vector<QPoint> Picture, Shadow;
    };
    const TCase cases[] = {
        {wdCenter, {{50, 40}, {10, 40}}, {{0, 40}, {50, 79}, {99, 40}, {50, 0}}},
        {wdN, {{50, 69}, {0, 40}, {50, 0}}, {{50, 79}}},
        {wdE, {{10, 40}, {99, 40}}, {{0, 40}}},
        {wdS, {{50, 10}, {50, 79}}, {{50, 0}}},
        {wdW, {{89, 40}, {0, 40}}, {{99, 40}}},
        {wdNE, {{50, 69}, {99, 40}}, {{0, 40}, {50, 79}}},
        {wdSE, {{50, 79}, {99, 40}}, {{0, 40}, {50, 0}}},
        {wdSW, {{0, 40}, {50, 79}}, {{99, 40}, {50, 0}}},
        {wdNW, {{50, 0}, {0, 40}}, {{99, 40}, {50, 79}}},
    };
    for (const TCase& c : cases) {
        const auto shadowed = Shadowed(100, 80, frAdditive, spInner, c.Direction, 10);
        TDibGraphic& out = *shadowed;
        ASSERT_EQ(out.Width(), 100);
        for (const QPoint& p : c.Picture)
            EXPECT_EQ(out.GetRGB(p.x(), p.y()), PictureColour) << int(c.Direction) << " " << p.x() << "," << p.y();
        for (const QPoint& p : c.Shadow)
            EXPECT_EQ(out.GetRGB(p.x(), p.y()), Rgb(0, 0, 0)) << int(c.Direction) << " " << p.x() << "," << p.y();
    }
    TDibGraphic untouched;
    TFeathering::DrawDropShadow(nullptr, &untouched, frFit, spOuter, wdSE, clBlack, clWhite, 10);
    TFeathering::DrawDropShadow(MakeFilled(4, 4, ifTrueColor, PictureColour).get(), nullptr, frFit, spOuter, wdSE,
                                clBlack, clWhite, 10);
    EXPECT_TRUE(untouched.IsEmpty());
}
