// Positioned objects and captions: scaling and placement, descriptions, text routines, the caption lists'
// progress, word wrap, and captions drawn onto a generated picture (where pixels change, the box, border,
// outline and image colours, blended captions, turned captions, palette images and the pixel limit).
#include "ModelTestSupport.h"
#include "OverlayTestSupport.h"

#include "transforms/BlendModes.h"
#include "transforms/HistogramLibrary.h"
#include "foundation/helpers/omPublic_Color.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <set>
#include <thread>

namespace brs::test {

namespace {

using Captions = ModelTest;

// A picture of one colour, for tests that must know its median in advance or tell the caption's
// pixels from the rest by colour alone.
std::unique_ptr<TDibGraphic> Flat(TRgb Color, int w = 400, int h = 300)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    g->Fill(Color);
    return g;
}

TRgb Rgb(TColor c) { return MakeRgb(uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c))); }

// Right and Bottom lie one past the last pixel, so a box from 10 to 20 holds x = 10 to 19. Pixel
// checks on the far edges therefore read Right - 1 and Bottom - 1.
struct TBox {
    int Left, Top, Right, Bottom;
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

template <class E>
std::string Name(E Value)
{
    // The null pointer carries just the enumeration's type to the lookup of its type information;
    // there is no object behind it.
    return BrsTypeInfo(static_cast<E*>(nullptr)).GetEnumName(Value).toStdString();
}

QString Where(const QPoint& p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

// The caption's box on W x H by the placement table of captions, sizes unscaled: w the widest line, h the
// lines times the height of "X", P the border width plus the spacing.
TBox CaptionBox(const TImageCaption& c, int W, int H)
{
    const QFontMetrics m(CaptionQFont(*c.CaptionsFont(), c.CaptionsFont()->Size()));
    int w = 0;
    const QStringList lines = c.LayoutLines({W, H});
    for (const QString& line : lines) w = std::max(w, m.horizontalAdvance(line));
    const int h = int(lines.size()) * m.height();
    // P enters the width once, not once per side. With W = 400, w = 100, P = 11 and no offset, cx
    // is 150 - 11 = 139 and the right edge 139 + 111 = 250.
    const int P = c.CaptionsBorderWidth + c.CaptionSpacing, sx = c.CaptionOffsetX, sy = c.CaptionOffsetY;
    const int cx = (W - w) / 2 + sx - P;
    switch (c.CaptionsPosition) {
    case olUpperLeft: return {sx, sy, sx + w + P, sy + h + P};
    case olLowerLeft: return {sx, H - sy - h - P, sx + w + P, H - sy};
    case olUpperRight: return {W - sx - w - P, sy, W - sx, sy + h + P};
    case olLowerRight: return {W - sx - w - P, H - sy - h - P, W - sx, H - sy};
    case olCentered: return {cx, (H - h) / 2 + sy - P, cx + w + P, (H - h) / 2 + sy + h};
    case olUpperCentered: return {cx, sy, cx + w + P, sy + h + P};
    case olLowerCentered: return {cx, H - sy - h - P, cx + w + P, H - sy};
    }
    // Reached when the position is none of the seven above; the zero box contains no point, so a
    // changed pixel would then fail the check.
    return {};
}

// The assertion sits in a void helper, so the first stray pixel ends this function but not the
// calling test, which goes on to its next check.
void ExpectChangesInside(const TDibGraphic& before, const TDibGraphic& after, const TBox& box, bool someChange = true)
{
    const std::vector<QPoint> changed = Changed(before, after);
    // Without this check a caption that drew nothing would pass, since the loop below would have
    // no pixels to look at.
    if (someChange) EXPECT_FALSE(changed.empty());
    for (const QPoint& p : changed)
        ASSERT_TRUE(box.Contains(p.x(), p.y())) << Where(p).toStdString() << " outside (" << box.Left << ", "
                                                << box.Top << ")-(" << box.Right << ", " << box.Bottom << ")";
}

// Sets text and font size and leaves the remaining properties at their defaults, among them the
// upper right position, word wrap on and no border. Tests that depend on another value set it
// themselves.
TOwnedPtr<TImageCaption> Caption(const QString& Text, int Size = 14)
{
    auto c = MakeRecord<TImageCaption>();
    c->CaptionText()->SetText(Text);
    c->CaptionsFont()->SetSize(Size);
    return c;
}

}  // namespace

// ---- Scaling and placement ----------------------------------------------------------------------------

TEST_F(Captions, OffsetsAndSizesScaleFromTheReferenceSize)
{
    auto o = MakeRecord<TPositionedObject>();
    EXPECT_EQ(o->RelativityHeight, 768);  // the screen height of a run without a screen
    o->RelativityHeight = 480;
    o->RelativityWidth = 640;
    EXPECT_EQ(o->ScaleOffset({1280, 960}, 10), 10);  // RelativeSizes off
    o->RelativeSizes = true;
    struct Case { const char* what; int w, h, relW, relH, n, offset, vertical, average; };
    const Case cases[] = {
        {"landscape, 640 x 480 reference", 1280, 960, 640, 480, 10, 20, 20, 20},
        {"zero stays zero", 1280, 960, 640, 480, 0, 0, 0, 0},
        // portrait: offsets by the reference height, vertical sizes by the reference width
        {"portrait", 960, 1280, 640, 480, 10, 20, 20, 20},
        // Round (600 / 480 x 10 + 0.5) = Round (13.0); m = 700, b = 560: Round (13.0)
        {"landscape 800 x 600", 800, 600, 640, 480, 10, 13, 13, 13},
        {"width 0 falls back to the height", 800, 600, 0, 480, 10, 17, 13, 15},
        {"a reference of 0 scales nothing", 800, 600, 0, 0, 10, 10, 10, 10},
        {"a negative reference scales nothing", 800, 600, -5, -5, 10, 10, 10, 10},
    };
    // With a reference of 0 x 480 on 800 x 600, the height stands in for the missing width: the
    // offset is 800 / 480 x 10 + 0.5 = 17.17, so 17; the vertical size stays 13; the average uses
    // side 700, giving 15.08, so 15. The doubled cases reach 20.5 and expect 20, which means
    // halves round to the even number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o->RelativityWidth = c.relW;
        o->RelativityHeight = c.relH;
        EXPECT_EQ(o->ScaleOffset({c.w, c.h}, c.n), c.offset);
        EXPECT_EQ(o->ScaleVertical({c.w, c.h}, c.n), c.vertical);
        EXPECT_EQ(o->ScaleAverage({c.w, c.h}, c.n), c.average);
    }
    // With no reference width a single reference of 768 remains, and the sides average 1000 either
    // way round, so turning the picture from landscape to portrait must not change the average
    // size.
    o->RelativityWidth = 0;
    o->RelativityHeight = 768;
    EXPECT_EQ(o->ScaleAverage({1200, 800}, 12), o->ScaleAverage({800, 1200}, 12));
    // A rotation that is not a finite number has to read as no rotation, so that drawing code can
    // use the angle without testing it again.
    o->Rotation = std::nan("");
    EXPECT_EQ(o->EffectiveRotation(), 0.0);
    o->Rotation = INFINITY;
    EXPECT_EQ(o->EffectiveRotation(), 0.0);
}

TEST_F(Captions, PlaceRectFollowsTheAnchor)
{
    auto o = MakeRecord<TPositionedObject>();
    struct Case { TOffSetLocation at; TGeometryRect rect; };
    // The offsets are the default 10 in both directions. At a right or lower edge they are
    // subtracted, as in 400 - 10 = 390; in a centred direction they are added, as in (400 - 100) /
    // 2 + 10 = 160.
    const Case cases[] = {
        {olUpperLeft, {10, 10, 110, 60}},     {olLowerLeft, {10, 240, 110, 290}},
        {olUpperRight, {290, 10, 390, 60}},   {olLowerRight, {290, 240, 390, 290}},
        {olCentered, {160, 135, 260, 185}},   {olUpperCentered, {160, 10, 260, 60}},
        {olLowerCentered, {160, 240, 260, 290}},
    };
    for (const Case& c : cases) {
        o->CaptionsPosition = c.at;
        const TGeometryRect r = o->PlaceRect({400, 300}, 100, 50);
        EXPECT_EQ(r, c.rect) << Name(c.at) << ": " << r.Left << ", " << r.Top << " - " << r.Right
                             << ", " << r.Bottom;
    }
    o->CaptionsPosition = olCentered;
    // Odd remainders are cut before the offset is added: (400 - 101) / 2 gives 149, plus 10 is
    // 159, and (300 - 51) / 2 gives 124, plus 10 is 134. The size itself is kept, so the right
    // edge is 159 + 101 = 260.
    EXPECT_EQ(o->PlaceRect({400, 300}, 101, 51), (TGeometryRect{159, 134, 260, 185}));  // div truncates
}

// ---- Records ------------------------------------------------------------------------------------------

TEST_F(Captions, NewRecordsCarryTheirDefaults)
{
    auto c = MakeRecord<TImageCaption>();
    EXPECT_EQ(c->CaptionsFont()->Name, "Arial");
    EXPECT_EQ(c->CaptionsFont()->Color, clWhite);
    EXPECT_EQ(c->CaptionsColor, clNone);
    EXPECT_EQ(c->CaptionsBorder, bsNone);
    EXPECT_EQ(c->TextAlignment, taCenter);
    EXPECT_TRUE(c->WordWrap);
    EXPECT_EQ(c->CaptionsPosition, olUpperRight);
    auto m = MakeRecord<TImageCaptionModel>();
    EXPECT_EQ(m->Font1()->Size(), 28);
    EXPECT_TRUE(m->Font1()->Style.Contains(fsBold));
    EXPECT_EQ(m->Font2()->Size(), 22);
    EXPECT_EQ(m->Font3()->Size(), 18);
    // The end of the path is compared and not the whole, because the folder in front of it depends
    // on the user and the machine.
    EXPECT_TRUE(UserCaptionsFile().endsWith("/Velkin/BRS/effcaptions.qvocap"));

    auto copy = MakeRecord<TImageCaption>();
    c->CaptionText()->SetText(QStringLiteral("copied"));
    c->CaptionsFont()->SetSize(30);
    c->Outlined = true;
    copy->Assign(c.get());
    // The text comes back with a line break after its last line, although it was set without one;
    // comparisons with Text() have to allow for that.
    EXPECT_EQ(copy->CaptionText()->Text(), "copied\r\n");
    EXPECT_EQ(copy->CaptionsFont()->Size(), 30);
    EXPECT_TRUE(copy->Outlined);
    // Assign must copy the lines into the target's own text object. If both records held the same
    // one, editing one caption would change the other.
    EXPECT_NE(copy->CaptionText(), c->CaptionText());
}

TEST_F(Captions, DescriptionIsTheTrimmedTextAndTheFont)
{
    struct Case { QString text; int size; const char* description; };
    // Trimming touches the two ends and leaves the break between the lines. The cut comes after 40
    // characters: 45 letters become 40 and three dots, while exactly 40 stay whole without dots.
    const Case cases[] = {
        {QStringLiteral("Hello"), 12, "Hello(Arial 12pt)"},
        {QStringLiteral("  two\r\nlines \r\n"), 8, "two\r\nlines(Arial 8pt)"},
        {QString(45, QLatin1Char('a')), 10, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...(Arial 10pt)"},
        {QString(40, QLatin1Char('b')), 10, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb(Arial 10pt)"},
    };
    for (const Case& c : cases) {
        auto caption = Caption(c.text, c.size);
        EXPECT_EQ(caption->Description(), QString::fromLatin1(c.description));
    }
}

TEST_F(Captions, TextLengthCountsAverageCharacters)
{
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.Height = -15;  // an "X" of the metric-compatible face is 10 pixels wide at 15 pixels
    // The counts below are worked out for this width, so a machine that substitutes another face
    // stops here instead of failing with misleading numbers.
    ASSERT_EQ(QFontMetrics(font.ToQFont()).horizontalAdvance(QStringLiteral("X")), 10);
    EXPECT_EQ(CalculateTextLength(100, &font), 10);
    // A character that does not fit whole is not counted: 99 / 10 gives 9.
    EXPECT_EQ(CalculateTextLength(99, &font), 9);
    EXPECT_EQ(CalculateTextLength(0, &font), 0);
    // Called without a font, the function measures with the application's font, so the expected
    // count is derived from that font's own "X" and holds for whichever font is set.
    const int x = QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("X"));
    EXPECT_EQ(CalculateTextLength(50 * x), 50);
}

TEST_F(Captions, ProgressReportsZeroThenOnceBeforeEachCaptionThenHundred)
{
    TImageCaptions list;
    for (int i = 0; i < 3; ++i) list.Add()->CaptionText()->SetText(QStringLiteral("x"));
    std::vector<int> seen;
    std::set<TPersistent*> senders;
    const auto progress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* Sender, uint8_t Value) {
            senders.insert(Sender);
            seen.push_back(Value);
        },
        &seen);
    auto picture = Picture(100, 80);
    list.AddCaptions(picture.get(), progress);
    // The first 0 marks the start. Then comes the share done before each of the three captions, 0,
    // 33.3 and 66.7 percent rounded to 0, 33 and 67, and 100 closes the run.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 33, 67, 100}));
    EXPECT_EQ(senders, (std::set<TPersistent*>{&list}));
    TImageCaptions empty;
    seen.clear();
    // An empty list still reports its start and end, so a progress display is closed and no share
    // of zero captions is computed.
    empty.AddCaptions(picture.get(), progress);
    EXPECT_EQ(seen, (std::vector<int>{0, 100}));
}

// ---- Word wrap ----------------------------------------------------------------------------------------

TEST_F(Captions, WrapSplitsAtBlanksOnlyAndAlwaysEnds)
{
    auto c = Caption(QString(), 14);
    const QFontMetrics m(CaptionQFont(*c->CaptionsFont(), 14));
    const int P = 11;  // border 1 + spacing 10
    struct Case { const char* what; QString text; int width; QStringList lines; };
    const QString commas = QStringLiteral("a, b");
    // The room for text is the width less P on both sides, so this leaves the width of "a," and
    // one spare pixel.
    const int commasRoom = m.horizontalAdvance(QStringLiteral("a,")) + 2 * P + 1;  // "a," fits, "a, b" not
    const Case cases[] = {
        {"a short line stays", QStringLiteral("short"), 400, {QStringLiteral("short")}},
        {"a comma and its blank are kept", commas, commasRoom, {QStringLiteral("a,"), QStringLiteral("b")}},
        {"one long word keeps its line", QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis"), 120,
         {QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis")}},
        {"a long word between others", QStringLiteral("ab Pneumonoultramicroscopicsilicovolcanoconiosis cd"), 120,
         {QStringLiteral("ab"), QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis"), QStringLiteral("cd")}},
        {"quotes stay as typed", QStringLiteral("\"quoted words\" end"), m.horizontalAdvance(QStringLiteral("\"quoted words\"")) + 2 * P + 1,
         {QStringLiteral("\"quoted words\""), QStringLiteral("end")}},
    };
    // At width 120 the room is 120 - 22 = 98 pixels. A word wider than that is neither cut nor
    // dropped: it takes a line of its own and runs over, which is also what lets the wrapping end.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->CaptionText()->SetText(k.text);
        EXPECT_EQ(c->LayoutLines({k.width, 300}), k.lines);
    }
    // A long line of words: every line fits, and together they are the words in order.
    QStringList words;
    for (int i = 0; i < 60; ++i) words << QStringLiteral("word%1").arg(i);
    c->CaptionText()->SetText(words.join(QLatin1Char(' ')));
    const QStringList lines = c->LayoutLines({300, 300});
    // Makes sure that the text really wrapped, since the width check below says little about a
    // text left on one or two lines.
    EXPECT_GT(lines.size(), 3);
    // A line takes its last word when the line followed directly by it (without the blank) fits.
    for (const QString& line : lines) {
        // For a line "word0 word1" the width measured is that of "word0word1", which must be at
        // most 300 - 22 = 278. The line with its blank may be slightly wider than the room, and
        // that is accepted.
        QString joined = line;
        const qsizetype blank = joined.lastIndexOf(QLatin1Char(' '));
        if (blank > 0) joined.remove(blank, 1);
        EXPECT_LE(m.horizontalAdvance(joined), 300 - 2 * P) << line.toStdString();
    }
    // Joining with single blanks restores the input exactly, so no word is lost, doubled or moved,
    // and the blank at a break belongs to neither line.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), words.join(QLatin1Char(' ')));
    c->WordWrap = false;
    EXPECT_EQ(c->LayoutLines({300, 300}).size(), 1);
    // Turned by 90 degrees the room is the height.
    c->WordWrap = true;
    c->Rotation = 90;
    // The room is now about 2000 pixels instead of 300, so the same words need fewer lines.
    // Measuring against the width in spite of the rotation would give the same count and fail.
    EXPECT_LT(c->LayoutLines({300, 2000}).size(), lines.size());
}

// ---- Drawing ------------------------------------------------------------------------------------------

TEST_F(Captions, BlankTextDisabledCaptionsAndNoGraphicDrawNothing)
{
    const auto before = Picture();
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral(" \r\n\t\r\n ")}) {
        auto c = Caption(text);
        // Border and fill are set so that a box drawn around blank text would show up as changed
        // pixels.
        c->CaptionsBorder = bsRectangle;
        c->CaptionsColor = clRed;
        auto picture = Picture();
        c->AddCaption(picture.get());
        EXPECT_TRUE(Changed(*before, *picture).empty());
    }
    auto c = Caption(QStringLiteral("text"));
    c->Enabled = false;
    auto picture = Picture();
    // The Enabled flag is tested through ApplyTo, while the other drawing tests call AddCaption
    // directly.
    c->ApplyTo(picture.get());
    EXPECT_TRUE(Changed(*before, *picture).empty());
    // Switched on again so that the two calls below meet the missing and the empty picture, and
    // cannot pass merely because the caption is disabled. Both must return without an exception.
    c->Enabled = true;
    c->AddCaption(nullptr);
    TDibGraphic empty;
    c->AddCaption(&empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(Captions, EveryPositionShapeAndAlignmentChangesOnlyItsBox)
{
    // One untouched picture serves as the reference for the 84 combinations. This relies on
    // Picture() producing the same pixels on each call.
    const auto before = Picture();
    for (const TOffSetLocation at : {olUpperLeft, olLowerLeft, olUpperRight, olLowerRight, olCentered,
                                     olUpperCentered, olLowerCentered})
        for (const TBorderStyle shape : {bsRounded, bsRectangle, bsEllipse, bsNone})
            for (const TAlignment align : {taLeftJustify, taRightJustify, taCenter}) {
                SCOPED_TRACE(Name(at) + " " + Name(shape) + " " + Name(align));
                auto c = Caption(QStringLiteral("Brisval\r\nthe second, longer line"), 12);
                c->CaptionsPosition = at;
                c->CaptionsBorder = shape;
                c->TextAlignment = align;
                c->CaptionsColor = clNavy;
                // The two offsets differ from each other and from the default 10, so swapping them
                // or ignoring them moves the caption out of the expected box.
                c->CaptionOffsetX = 7;
                c->CaptionOffsetY = 12;
                auto picture = Picture();
                c->AddCaption(picture.get());
                ExpectChangesInside(*before, *picture, CaptionBox(*c, 400, 300));
            }
}

TEST_F(Captions, BoxFillBorderAndOutlineColours)
{
    auto c = Caption(QStringLiteral("HI"), 40);  // letters wide enough to keep white inside the outline
    c->CaptionsPosition = olUpperLeft;
    c->CaptionsBorder = bsRectangle;
    c->CaptionsBorderWidth = 2;
    c->CaptionsBorderColor = clBlue;
    c->CaptionsColor = clRed;
    c->Outlined = true;
    c->OutlineColor = clLime;
    c->OutlineWidth = 4;
    auto picture = Picture();
    c->AddCaption(picture.get());
    const TBox box = CaptionBox(*c, 400, 300);
    EXPECT_EQ(box.Left, 10);
    EXPECT_EQ(box.Top, 10);
    // Halfway down, the straight box, the rounded box and the ellipse all reach the left edge, so
    // one row serves the three shapes.
    const int midY = (box.Top + box.Bottom) / 2;
    // The border (2 pixels) along the edges, the fill inside it away from the letters.
    EXPECT_EQ(picture->GetRGB(box.Left, midY), Rgb(clBlue));
    EXPECT_EQ(picture->GetRGB(box.Right - 1, midY), Rgb(clBlue));
    EXPECT_EQ(picture->GetRGB((box.Left + box.Right) / 2, box.Top), Rgb(clBlue));
    // Three pixels in is past the border of 2 and still in the margin before the text. Right - 4
    // is the mirror image, as the last column is Right - 1.
    EXPECT_EQ(picture->GetRGB(box.Left + 3, box.Top + 3), Rgb(clRed));
    EXPECT_EQ(picture->GetRGB(box.Right - 4, box.Bottom - 4), Rgb(clRed));
    int outline = 0, text = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) {
            // Counts exact matches; pixels where smoothing mixes two colours count for neither, so
            // the limits below are set low.
            outline += picture->GetRGB(x, y) == Rgb(clLime);
            text += picture->GetRGB(x, y) == Rgb(clWhite);
        }
    EXPECT_GT(outline, 20);
    EXPECT_GT(text, 10);
    ExpectChangesInside(*Picture(), *picture, box);

    // Rounded corners and an ellipse leave the box's corners to the picture.
    for (const TBorderStyle shape : {bsRounded, bsEllipse}) {
        c->CaptionsBorder = shape;
        auto shaped = Picture();
        c->AddCaption(shaped.get());
        // The expected colour is that of the generated picture at (10, 10), the corner of the box,
        // which these shapes do not cover.
        EXPECT_EQ(shaped->GetRGB(box.Left, box.Top), MakeRgb(10, 10, 20)) << Name(shape);
        EXPECT_EQ(shaped->GetRGB(box.Left + 3, midY), Rgb(clRed)) << Name(shape);
    }
}

TEST_F(Captions, TransparentOutlinedLettersKeepTheirInside)
{
    // A single "I" centred in its box: the middle of its stem.
    auto c = Caption(QStringLiteral("I"), 60);
    c->CaptionsPosition = olCentered;
    c->CaptionOffsetX = c->CaptionOffsetY = 0;
    c->Outlined = true;
    c->OutlineColor = clRed;
    c->OutlineWidth = 4;  // at least the three pixels that become one
    const TBox box = CaptionBox(*c, 400, 300);
    const QFontMetrics m(CaptionQFont(*c->CaptionsFont(), 60));
    const int inset = c->CaptionsBorderWidth + c->CaptionSpacing;
    const int stemX = box.Left + (box.Right - box.Left) / 2;
    // The text starts half the inset below the top of the box, here 11 / 2 = 5. Adding the ascent
    // leads to the baseline, and going up half a capital's height leads to the middle of the stem.
    const int stemY = box.Top + inset / 2 + m.ascent() - m.capHeight() / 2;
    auto filled = Picture();
    c->AddCaption(filled.get());
    // This first drawing is the control: it proves that the point is covered by the letter,
    // without which the hollow check below could pass by looking beside it.
    EXPECT_EQ(filled->GetRGB(stemX, stemY), Rgb(clWhite));  // the point lies inside the letter

    c->TransparentFont = true;
    auto hollow = Picture();
    const auto before = Picture();
    c->AddCaption(hollow.get());
    // A block of 3 x 7 pixels around the point must equal the untouched picture, so neither the
    // letter's colour nor the outline may reach the inside of the stem.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(hollow->GetRGB(stemX + dx, stemY + dy), before->GetRGB(stemX + dx, stemY + dy));
    int outline = 0;
    for (const QPoint& p : Changed(*before, *hollow)) outline += hollow->GetRGB(p.x(), p.y()) == Rgb(clRed);
    EXPECT_GT(outline, 30);
    ExpectChangesInside(*before, *hollow, box);
}

TEST_F(Captions, TheImageColourAsksForTheFourthMatchingColourOfTheMedian)
{
    auto picture = Flat(MakeRgb(200, 100, 50));
    // The median of one level v is v + 1 (see the histogram statistics).
    const TColor median = RGB(201, 101, 51);
    // The expected colour is derived from this median, so the test stops here if the median is not
    // the assumed one.
    ASSERT_EQ(FindAvgImageColor(picture.get()), median);
    const TRgb expected = Rgb(GetMatchingColors(median)[3]);
    auto c = Caption(QStringLiteral("M"), 60);
    // This value is a marker and not a colour to paint with: it is replaced during drawing by a
    // colour computed from the picture. The picture must still be flat at that moment for the
    // expected colour to hold.
    c->CaptionsFont()->Color = ImageMatchingColor;
    c->AddCaption(picture.get());
    int hits = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) hits += picture->GetRGB(x, y) == expected;
    EXPECT_GT(hits, 50);
}

TEST_F(Captions, AWatermarkedCaptionScreenBlendsItsLettersAndBoxOnly)
{
    auto c = Caption(QStringLiteral("Blend"), 30);
    c->Watermarked = true;
    c->CaptionsBorder = bsRectangle;
    c->CaptionsColor = RGB(40, 40, 40);
    c->CaptionsBorderColor = RGB(90, 90, 90);
    c->CaptionsPosition = olLowerLeft;
    const auto before = Picture();
    auto picture = Picture();
    c->AddCaption(picture.get());
    const TBox box = CaptionBox(*c, 400, 300);
    ExpectChangesInside(*before, *picture, box);
    const TBlendFunction screen = TBlender::ModeFunction(bmScreen);
    // In the fill away from the letters each channel is the screen of the picture with the fill colour.
    for (const QPoint p : {QPoint(box.Left + 3, box.Top + 3), QPoint(box.Right - 4, box.Bottom - 4)}) {
        // Screening combines the inverted channels: a picture value of 100 under the fill's 40
        // gives 255 - 155 x 215 / 255, about 124. Both points lie inside the border of 1 pixel and
        // outside the letters.
        const TRgb a = before->GetRGB(p.x(), p.y()), got = picture->GetRGB(p.x(), p.y());
        EXPECT_EQ(got, MakeRgb(screen(a.Red, 40), screen(a.Green, 40), screen(a.Blue, 40))) << Where(p).toStdString();
    }
    // Screening never darkens.
    for (const QPoint& p : Changed(*before, *picture)) {
        const TRgb a = before->GetRGB(p.x(), p.y()), b = picture->GetRGB(p.x(), p.y());
        ASSERT_TRUE(b.Red >= a.Red && b.Green >= a.Green && b.Blue >= a.Blue) << Where(p).toStdString();
    }
    // Without a box only the letters change.
    c->CaptionsBorder = bsNone;
    // The box computed earlier stays valid, because CaptionBox uses the border's width and not its
    // style.
    auto letters = Picture();
    c->AddCaption(letters.get());
    const std::vector<QPoint> changed = Changed(*before, *letters);
    EXPECT_FALSE(changed.empty());
    // A filled box would change nearly its whole area, so staying below half of it shows that the
    // fill is gone too.
    EXPECT_LT(changed.size(), size_t((box.Right - box.Left) * (box.Bottom - box.Top)) / 2);
    ExpectChangesInside(*before, *letters, box);
}

TEST_F(Captions, TurnedCaptionsStayInsideTheirTurnedBox)
{
    for (const double angle : {30.0, 90.0}) {
        for (const TOffSetLocation at : {olUpperLeft, olLowerRight, olCentered, olLowerCentered}) {
            SCOPED_TRACE(std::to_string(angle) + " " + Name(at));
            auto c = Caption(QStringLiteral("Turned text"), 16);
            c->Rotation = angle;
            c->CaptionsPosition = at;
            c->CaptionsBorder = bsRectangle;
            c->CaptionsColor = clYellow;
            const TBox box = CaptionBox(*c, 400, 300);
            // The turned size of the background at three times the box's size.
            TDibGraphic probe;
            probe.NewImage(3 * (box.Right - box.Left), 3 * (box.Bottom - box.Top), ifTrueColor, nullptr, 72, 72);
            // Turning changes the probe's size to the one that encloses the turned box. The real
            // routine is used here, so the test follows its rounding instead of repeating the
            // trigonometry.
            RotateGraphic(&probe, angle, clWhite);
            const int rw = probe.Width(), rh = probe.Height();
            TBox turned = box;
            // The anchored corner or edge stays where the unturned box had it, and the rest grows
            // away from it. In centred directions the turned box sits on the middle of the
            // picture, 200 or 150, without the offset of 10. A box of 100 x 30 turned by 90
            // degrees gives about 30 x 100, so it spans x = 185 to 215 when centred.
            switch (at) {
            case olUpperLeft: turned = {box.Left, box.Top, box.Left + rw / 3, box.Top + rh / 3}; break;
            case olLowerRight: turned = {box.Right - rw / 3, box.Bottom - rh / 3, box.Right, box.Bottom}; break;
            case olCentered: turned = {200 - rw / 6, 150 - rh / 6, 200 - rw / 6 + rw / 3, 150 - rh / 6 + rh / 3}; break;
            default: turned = {200 - rw / 6, box.Bottom - rh / 3, 200 - rw / 6 + rw / 3, box.Bottom}; break;
            }
            const auto before = Picture();
            auto picture = Picture();
            c->AddCaption(picture.get());
            ExpectChangesInside(*before, *picture, turned);
            int yellow = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) yellow += picture->GetRGB(x, y) == Rgb(clYellow);
            // Shows that the fill itself was drawn; a few smoothed edge pixels would satisfy the
            // box check as well.
            EXPECT_GT(yellow, 100);
            // The caption is white and yellow, so a changed pixel in pure magenta would be a
            // filler colour from the turning that was left in the picture.
            for (const QPoint& p : Changed(*before, *picture))
                ASSERT_NE(picture->GetRGB(p.x(), p.y()), MakeRgb(255, 0, 255)) << Where(p).toStdString();
        }
    }
}

TEST_F(Captions, PaletteImagesAndTheirCopiesTakeTheCaption)
{
    // The picture is black throughout, so the white pixels counted at the end can come from the
    // letters alone.
    auto picture = Flat(MakeRgb(0, 0, 0), 200, 100);
    TImageFormatTransform toPalette;
    toPalette.TargetFormat = ifColor256;
    toPalette.OptimizePalette = false;
    toPalette.Apply(picture.get());
    ASSERT_EQ(picture->ImageFormat(), ifColor256);
    auto c = Caption(QStringLiteral("WW"), 30);
    c->CaptionsPosition = olUpperLeft;
    c->AddCaption(picture.get());
    // The caption must not leave the picture in another format, even though its letters are drawn
    // in full colour.
    EXPECT_EQ(picture->ImageFormat(), ifColor256);
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) white += picture->GetRGB(x, y) == CWhiteRgb;
    EXPECT_GT(white, 30);
}

TEST_F(Captions, ACaptionPastThePixelLimitFailsAndLeavesTheImage)
{
    auto c = Caption(QString(200, QLatin1Char('W')), 2000);
    // With wrapping off the text stays on one line of 200 very large letters, which asks for a
    // drawing area far past the limit.
    c->WordWrap = false;
    const auto before = Picture(64, 48);
    auto picture = Picture(64, 48);
    EXPECT_THROW(c->AddCaption(picture.get()), EVavuvuroError);
    // The failure has to come before the first pixel is written, so that a caller who catches the
    // exception still has the picture as it was.
    EXPECT_TRUE(Changed(*before, *picture).empty());
}

TEST_F(Captions, CenterTextCentresClipsAndGivesTheSamePixelsOnEveryThread)
{
    // The picture, painter and font are created inside the call, so calls running at the same time
    // share none of them.
    const auto draw = [](const QString& text) {
        QImage image(160, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TFont font;
        font.Name = QStringLiteral("Arial");
        font.SetSize(14);
        painter.setFont(font.ToQFont());
        painter.setPen(Qt::black);
        const int x = CenterText(painter, text, 5, QRect(20, 0, 120, 40));
        // The painter must let go of the picture before the picture is handed out.
        painter.end();
        return std::make_pair(x, image);
    };
    const QString text = QStringLiteral("Centred");
    const auto [x, serial] = draw(text);
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.SetSize(14);
    const QFontMetrics m(font.ToQFont());
    // The result counts from the left edge of the rectangle and not of the picture, which is why
    // the cell below starts at 20 + x.
    EXPECT_EQ(x, (120 - m.horizontalAdvance(text)) / 2);
    // Nothing outside the text's own cell.
    const QRect cell(20 + x, 5, m.horizontalAdvance(text), m.height());
    bool inked = false;
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 160; ++px)
            if (serial.pixel(px, py) != qRgb(255, 255, 255)) {
                inked = true;
                ASSERT_TRUE(cell.contains(px, py)) << px << ", " << py;
            }
    EXPECT_TRUE(inked);
    // A text wider than the rectangle: x is negative and the drawing is clipped to its cell.
    EXPECT_LT(draw(QString(60, QLatin1Char('m'))).first, 0);

    // The vector has its full size before the threads start, so each thread writes to its own
    // element and nothing is moved in memory; no lock is needed.
    std::vector<QImage> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[size_t(i)] = draw(text).second; });
    // The results may be read only after the last thread has ended.
    for (std::thread& t : threads) t.join();
    for (const QImage& image : results) EXPECT_EQ(image, serial);
}

}  // namespace brs::test
