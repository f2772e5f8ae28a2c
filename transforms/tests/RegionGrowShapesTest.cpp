// Region grow (visiting order, tolerance, marks, very large regions, a tiny starting queue) and the vector
// shapes (grown rectangles in both corner orders, handle hit tests).
#include "transforms/MagicWand.h"
#include "transforms/VectorGraphics.h"

#include "imaging/tests/TransformTestUtil.h"

#include <QPainter>

using namespace brs;
using namespace brs::testing;

namespace {

// The mask is a list of columns: it is indexed mask[x][y], and h is the length of each column.
TWandMask MaskFor(int w, int h)
{
    return TWandMask(size_t(w), std::vector<bool>(size_t(h), false));
}

// Packs red into the lowest byte: red 1, green 2, blue 3 give 0x030201.
TColor ColorOf(const TDibGraphic& g, int x, int y)
{
    const TRgb c = g.GetRGB(x, y);
    return TColor(c.Red | c.Green << 8 | c.Blue << 16);
}

// Counts the mask independently of MagicWandFill, so that its return value can be checked against
// what it really marked.
int Marks(const TWandMask& m)
{
    int n = 0;
    for (const auto& column : m)
        for (bool b : column)
            n += b;
    return n;
}

}  // namespace

TEST(MagicWandFill, SmallCases)
{
    struct TCase {
        const char* Name;
        int W, H;
        int Expected;
    };
    // The start pixel is not marked on its own account: alone in a 1 x 1 image it gives 0, while
    // in the uniform square its neighbours bring it in and the count is the full 100.
    for (const TCase& c : {TCase{"1 x 1: no neighbours", 1, 1, 0}, TCase{"uniform 10 x 10", 10, 10, 100}}) {
        auto g = MakeFilled(c.W, c.H, ifTrueColor, TRgb{40, 50, 60, 0});
        TWandMask mask = MaskFor(c.W, c.H);
        EXPECT_EQ(MagicWandFill(*g, 0, 0, mask, 0.0, ColorOf(*g, 0, 0), 80000), c.Expected) << c.Name;
        EXPECT_EQ(Marks(mask), c.Expected) << c.Name;
    }
}

TEST(MagicWandFill, ToleranceFactorTimes150)
{
    // 0.05 x 150 = 7.5: a difference of 7 in any channel joins, 8 does not.
    struct TCase {
        int Channel, Difference;
        bool Joins;
    };
    for (const TCase& c : {TCase{0, 7, true}, TCase{1, 7, true}, TCase{2, 7, true}, TCase{0, 8, false},
                           TCase{1, 8, false}, TCase{2, 8, false}}) {
        auto g = MakeFilled(3, 1, ifTrueColor, TRgb{100, 100, 100, 0});
        TRgb odd{100, 100, 100, 0};
        (&odd.Blue)[c.Channel] = uint8_t(100 + c.Difference);
        // The odd pixel is the last of the row, so the first two always join and the count is 3 or
        // 2 depending on this pixel alone.
        g->SetRGB(2, 0, odd);
        TWandMask mask = MaskFor(3, 1);
        EXPECT_EQ(MagicWandFill(*g, 0, 0, mask, 0.05, ColorOf(*g, 0, 0)), c.Joins ? 3 : 2)
            << c.Channel << " " << c.Difference;
        EXPECT_EQ(mask[2][0], c.Joins);
    }
}

TEST(MagicWandFill, PremarkedPixelIsNeitherEnteredNorCounted)
{
    auto g = MakeFilled(3, 1, ifTrueColor, TRgb{9, 9, 9, 0});
    TWandMask mask = MaskFor(3, 1);
    mask[1][0] = true;  // cuts the row in two: the right pixel stays unreachable
    // The only neighbour of the start is already marked, so nothing can be entered and even the
    // start stays unmarked.
    EXPECT_EQ(MagicWandFill(*g, 0, 0, mask, 0.1, ColorOf(*g, 0, 0)), 0);
    EXPECT_FALSE(mask[0][0]);
    EXPECT_FALSE(mask[2][0]);
    // The mask is used again, which works because the call before left it without new marks. Now
    // the left two pixels join, and the mark at the right end is not counted.
    mask[1][0] = false;
    mask[2][0] = true;
    EXPECT_EQ(MagicWandFill(*g, 0, 0, mask, 0.1, ColorOf(*g, 0, 0)), 2);
}

TEST(MagicWandFill, RejectsWhatItCannotRead)
{
    auto g = MakeFilled(4, 4, ifTrueColor, TRgb{});
    // One row short of the 4 x 4 image, so marking the bottom row would run past the end of a
    // column.
    TWandMask small = MaskFor(4, 3);
    EXPECT_EQ(MagicWandFill(*g, 0, 0, small, 1.0, clBlack), 0);
    TWandMask mask = MaskFor(4, 4);
    // x = 4 is the first column outside the image. The image is black, like the colour asked for,
    // so the result 0 can only come from the position.
    EXPECT_EQ(MagicWandFill(*g, 4, 0, mask, 1.0, clBlack), 0);
    EXPECT_EQ(MagicWandFill(*g, -1, 0, mask, 1.0, clBlack), 0);
    EXPECT_EQ(Marks(mask), 0);
}

TEST(MagicWandFill, LargeRegionsWithAnyStartingCapacity)
{
    // A region larger than the old fixed queue, and the same marks from a queue that starts tiny.
    auto g = MakeFilled(4000, 3000, ifTrueColor, TRgb{1, 2, 3, 0});
    TWandMask big = MaskFor(4000, 3000);
    EXPECT_EQ(MagicWandFill(*g, 2000, 1500, big, 0.0, ColorOf(*g, 0, 0)), 4000 * 3000);

    // Grey with a quarter of the pixels noise: an irregular region with holes.
    auto n = MakeNoise(300, 200);
    // Three pixels in four become the grey of the start; the others keep their noise and join only
    // where they happen to lie within 0.3 x 150 = 45 of it.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (Hash(x, y, 5) % 4 != 0)
                n->SetRGB(x, y, TRgb{128, 128, 128, 0});
    // The hash may have left noise at the start position, so it is made grey explicitly.
    n->SetRGB(150, 100, TRgb{128, 128, 128, 0});
    TWandMask a = MaskFor(300, 200), b = MaskFor(300, 200);
    const TColor seed = ColorOf(*n, 150, 100);
    const int countA = MagicWandFill(*n, 150, 100, a, 0.3, seed, 80000);
    // Guards the comparison below: the region must have left pixels out and must have grown well
    // beyond the start, otherwise equal masks would prove little.
    EXPECT_LT(countA, 300 * 200);
    EXPECT_GT(countA, 1000);
    // The last argument is the starting capacity of the queue. With 1 it has to grow many times,
    // without losing or repeating a pixel.
    EXPECT_EQ(MagicWandFill(*n, 150, 100, b, 0.3, seed, 1), countA);
    EXPECT_EQ(a, b);
}

TEST(MagicWandFill, ReportsExactlyThePixelsItMarks)
{
    // Greys with a third of the pixels noise; a pre-marked pixel stays out of the report.
    auto n = MakeNoise(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (Hash(x, y, 9) % 3 != 0)
                n->SetRGB(x, y, TRgb{90, 90, 90, 0});
    // Starts in two opposite corners and in the middle. Each start pixel is made grey first, since
    // the noise may have hit it.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{30, 20}, std::pair{59, 39}}) {
        n->SetRGB(x, y, TRgb{90, 90, 90, 0});
        TWandMask plain = MaskFor(60, 40), reported = MaskFor(60, 40);
        // This pixel is the right-hand neighbour of the second start, (30, 20), so there the fill
        // meets it at once.
        plain[31][20] = reported[31][20] = true;
        std::vector<TWandPoint> marked{{-1, -1}};  // what the caller had stays in front
        const int count = MagicWandFill(*n, x, y, reported, 0.05, ColorOf(*n, x, y), marked);
        EXPECT_EQ(count, MagicWandFill(*n, x, y, plain, 0.05, ColorOf(*n, x, y)));
        EXPECT_EQ(reported, plain);
        ASSERT_EQ(marked.size(), size_t(count) + 1);
        EXPECT_EQ(marked[0].X, -1);
        TWandMask fromList = MaskFor(60, 40);
        // Set by hand because the report must not contain this pixel while the mask does. It also
        // makes the loop below fail if the pixel is reported after all.
        fromList[31][20] = true;
        for (size_t i = 1; i < marked.size(); ++i) {
            EXPECT_FALSE(fromList[size_t(marked[i].X)][size_t(marked[i].Y)]) << "reported twice";
            fromList[size_t(marked[i].X)][size_t(marked[i].Y)] = true;
        }
        // Together with the check for repeats this shows that the list and the new marks in the
        // mask are the same set.
        EXPECT_EQ(fromList, plain);
    }
}

TEST(VectorShapes, GrownRectangleInBothCornerOrders)
{
    // (10, 10) - (50, 40) grown by 3 steps of pen width 1: (7, 7) - (53, 43), right and bottom excluded.
    for (const auto& corners : {std::pair{QPoint(10, 10), QPoint(50, 40)}, std::pair{QPoint(50, 40), QPoint(10, 10)}}) {
        // The shape's own colour is black like the background, so the white pixels checked below
        // come from the painter's pen and brush.
        TRectangleNode shape(clBlack, psSolid, 1, corners.first, corners.second);
        QImage image(60, 50, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The painter lives in a block of its own, so that it has finished with the image
            // before pixels are read.
            QPainter p(&image);
            p.setPen(Qt::white);
            p.setBrush(Qt::white);
            shape.Draw(p, 3);
        }
        auto white = [&](int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); };
        // The filled pixels run from 7 to 52 across and from 7 to 42 down; the four negative
        // checks each lie one pixel beyond one side.
        EXPECT_TRUE(white(7, 7));
        EXPECT_TRUE(white(52, 42));
        EXPECT_TRUE(white(30, 25));
        EXPECT_FALSE(white(6, 7));
        EXPECT_FALSE(white(7, 6));
        EXPECT_FALSE(white(53, 42));
        EXPECT_FALSE(white(52, 43));
    }
}

TEST(VectorShapes, HandleAtCornersAndEdges)
{
    TRectangleNode shape(clBlack, psSolid, 1, QPoint(10, 10), QPoint(50, 40));
    struct TCase {
        int X, Y, Expected;
    };
    const int s = 3;
    // A handle covers corner - s up to but not including corner + s, so around 10 it takes 7 to 12
    // and 13 misses. The answers are 1 for TopLeft, 2 for BottomRight, 3 for bottom left, 4 for
    // top right and 0 for no handle.
    for (const TCase& c : {TCase{10 - s, 10 - s, 1}, TCase{10 + s, 10, 0}, TCase{10 + s - 1, 10 + s - 1, 1},
                           TCase{50, 40, 2}, TCase{10, 40, 3}, TCase{50, 10, 4}, TCase{50, 40 + s, 0},
                           TCase{30, 25, 0}})
        EXPECT_EQ(shape.HandleAt(c.X, c.Y, s), c.Expected) << c.X << "," << c.Y;
    // Handles: pen of width 1 around a brush square (x - s, y - s) - (x + s, y + s), right and bottom excluded.
    QImage image(60, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        shape.DrawHandles(p, clRed, clBlue, s);
    }
    // The square around (10, 10) spans 7 to 12 in both directions: red pen on the outermost
    // pixels, blue brush inside, and 13 is background again.
    EXPECT_EQ(image.pixel(7, 7), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(13, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 37), qRgb(255, 0, 0));  // the fourth corner (50, 10) and the second (50, 40)
    EXPECT_EQ(image.pixel(47, 7), qRgb(255, 0, 0));
    // Moves both corners, to (15, 5) and (55, 35), and the handles have to follow.
    shape.Offset(QPoint(5, -5));
    EXPECT_EQ(shape.HandleAt(15, 5, s), 1);
    EXPECT_EQ(shape.TopLeft, QPoint(15, 5));
    EXPECT_EQ(shape.BottomRight, QPoint(55, 35));
}

TEST(VectorShapes, PenStylesMapToQt)
{
    EXPECT_EQ(QtPenStyle(psSolid), Qt::SolidLine);
    EXPECT_EQ(QtPenStyle(psDash), Qt::DashLine);
    EXPECT_EQ(QtPenStyle(psClear), Qt::NoPen);
    // The lowest byte of a TColor is red, so 0x0000FF is pure red and not blue as in the usual RGB
    // notation.
    EXPECT_EQ(QtColor(TColor(0x0000FF)), QColor(255, 0, 0));
}
