// The annotation text: marks written and read back, texts assembled by hand, damaged texts, and the marks'
// pictures.
#include "viewer/annotations/EnAnEdit.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Win1252.h"
#include "imaging/core/EnDiGrph.h"

#include <QPainter>
#include <QPointer>
#include <QTest>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace brs {
namespace {

// One mark, read in order: count 1, type 2 (rectangle), left 10, top 20, right 110, bottom 70,
// visible 1, colour 65280, highlight 1, filled 1, pen width 4. The colour is 0x00FF00, which is
// lime. Several tests below compare against this text byte for byte, so changing it changes what
// they expect.
const QString CExample = QStringLiteral("(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)");

// An editor over a 200 x 100 picture, its marks on a surface of their own.
class AnnotationText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image rectangle must be set before a text is loaded, because reading cuts each
        // mark's bounds to it. The sizes match, so at 100 % an image pixel is a surface pixel.
        surface.resize(200, 100);
        editor.SetDisplaySurface(&surface);
        editor.SetImageRect({0, 0, 200, 100});
    }
    // Returns the text written before the reload, not after it. A caller that wants to prove that
    // the reloaded marks write the same text has to call SaveToText once more.
    QString RoundTrip()
    {
        const QString text = editor.SaveToText();
        editor.LoadFromText(text);
        return text;
    }
    // Declared before the editor and therefore destroyed after it, so the editor does not outlive
    // the surface that SetUp gave it.
    QWidget surface;
    TAnnotationsEditor editor;
};

// A picture of the format with a few distinct pixels, as a packed DIB.
QByteArray PictureOf(TImageFormat Format)
{
    TDibGraphic g;
    g.NewImage(3, 2, Format, nullptr, 96, 96);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The six colours are distinct and stay within 24 bits: the pixel (2, 1) gets 0x306090
            // + 0x400000 = 0x706090.
            if (Format == ifTrueColor)
                g.SetRGB(x, y, TRgb::FromInteger(uint32_t(0x102030 * (x + 1) + 0x400000 * y)));
            else
                g.SetPaletteIndex(x, y, Format == ifBlackWhite ? (x + y) % 2 : 40 * x + 100 * y);
        }
    return g.AsDibHandle();
}

TEST_F(AnnotationText, TheRectangleExampleReadsAndWritesBackByteForByte)
{
    editor.LoadFromText(CExample);
    ASSERT_EQ(editor.MarkCount(), 1);
    // The cast checks the mark's kind as well as giving access to the rectangle's own properties;
    // the assertion after it stops the test before a null pointer is used.
    auto* rect = dynamic_cast<TRectangleMark*>(editor.Marks(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->ImageBounds(), (TMarkRect{10, 20, 110, 70}));
    EXPECT_TRUE(rect->MarkVisible());
    EXPECT_EQ(rect->Color(), clLime);
    EXPECT_TRUE(rect->Highlight());
    EXPECT_TRUE(rect->Filled());
    EXPECT_EQ(rect->PenWidth(), 4);
    EXPECT_EQ(editor.SaveToText(), CExample);
}

TEST_F(AnnotationText, NoMarksIsTheEmptyTextBothWays)
{
    EXPECT_EQ(editor.SaveToText(), QString());
    // A mark is loaded first so that the empty text has something to remove. Loading replaces the
    // former marks, and having none is written as an empty text, not as a count of 0.
    editor.LoadFromText(CExample);
    editor.LoadFromText(QString());
    EXPECT_EQ(editor.MarkCount(), 0);
    EXPECT_EQ(editor.SaveToText(), QString());
}

TEST_F(AnnotationText, EveryKindIsWrittenAsAssembledByHand)
{
    auto* note = editor.AddStickNote();
    note->SetImageBounds({1, 2, 30, 40});
    // The brackets and the line break need no escaping, because the string's length stands in
    // front of it: a ) ( b CR LF c é ? makes the 9 bytes expected below.
    note->SetText(QStringLiteral("a)(b\r\nc\u00e9\u4e2d"));
    TFont font;
    font.Name = QStringLiteral("Times");
    font.SetSize(9);
    font.Color = clRed;
    font.Style = {fsBold, fsItalic};
    note->SetFont(font);
    auto* line = editor.AddLine();
    line->SetImageBounds({5, 6, 7, 8});
    line->SetMarkVisible(false);
    // As 32 bits this value is 0xFF000008, which is negative when signed, so the text must carry
    // the minus sign and reading must accept it.
    line->SetColor(TColor(-16777208));
    line->SetPenWidth(3);
    line->SetLineKind(1);
    auto* text = editor.AddText();
    text->SetImageBounds({0, 0, 9, 9});
    // The note's font set bold and italic, this one sets the other two styles. Together they show
    // each of the four style flags once as 1 and once as 0, so a flag written in the wrong place
    // cannot go unseen.
    font.Style = {fsUnderline, fsStrikeOut};
    font.Color = clBlack;
    text->SetFont(font);
    auto* picture = editor.AddImage();
    picture->SetImageBounds({0, 0, 9, 9});
    picture->SetTransparent(true);
    // A note's text counts bytes (the é is one; a character the code page lacks becomes "?").
    const QString expected = QStringLiteral(
        "(4)"
        "(1)(1)(2)(30)(40)(1)(65535)(9)a)(b\r\nc\u00e9?(255)(5)Times(9)(1)(0)(0)(1)"
        "(3)(5)(6)(7)(8)(0)(-16777208)(3)(1)"
        "(4)(0)(0)(9)(9)(1)(65535)(4)Text(0)(5)Times(9)(0)(1)(1)(0)"
        "(5)(0)(0)(9)(9)(1)(0)(1)(0)");
    EXPECT_EQ(editor.SaveToText(), expected);
    // This compares the text written from the marks made by hand; the next line compares the one
    // written from the marks read back.
    EXPECT_EQ(RoundTrip(), expected);
    EXPECT_EQ(editor.SaveToText(), expected);
    auto* back = dynamic_cast<TStickNoteMark*>(editor.Marks(0));
    ASSERT_NE(back, nullptr);
    // The character that the code page lacks is lost for good: the reloaded note holds the
    // question mark, which then survives further writing unchanged.
    EXPECT_EQ(back->Text(), QStringLiteral("a)(b\r\nc\u00e9?"));
    EXPECT_EQ(back->Font().Style, (TFontStyles{fsBold, fsItalic}));
    EXPECT_FALSE(editor.Marks(1)->MarkVisible());
}

TEST_F(AnnotationText, PicturesKeepTheirPixelsThroughThePlainAnymap)
{
    struct Case {
        const char* name;
        TImageFormat format;
        const char* magic;
    };
    // The magic is the one of the plain, readable anymap formats: P1 for bitmaps, P2 for gray and
    // P3 for colour. It shows that each picture is written in the form that fits its depth.
    const Case cases[] = {{"1 bit", ifBlackWhite, "P1"}, {"8 bit gray", ifGray256, "P2"}, {"24 bit", ifTrueColor, "P3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.ClearMarks();
        auto* mark = editor.AddImage();
        mark->SetImageBounds({0, 0, 50, 50});
        const QByteArray dib = PictureOf(c.format);
        mark->SetPicture(dib);
        // Loading replaces the marks, so from here on the picture is taken from Marks(0) and the
        // pointer to the mark added above is not used again.
        const QString text = RoundTrip();
        // Count, type, header, transparent, has picture, then n and the string of n bytes.
        EXPECT_TRUE(text.startsWith(QStringLiteral("(1)(5)(0)(0)(50)(50)(1)(0)(0)(1)("))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.magic))) << text.toStdString();
        ASSERT_EQ(editor.MarkCount(), 1);
        TDibGraphic before, after;
        before.AssignFromDIBHandle(dib);
        after.AssignFromDIBHandle(dynamic_cast<TImageMark*>(editor.Marks(0))->Picture());
        ASSERT_EQ(after.Width(), 3);
        ASSERT_EQ(after.Height(), 2);
        // Only the low 24 bits of each pixel are compared, since the top byte is no part of the
        // colour.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(after.GetRGB(x, y).AsInteger() & 0xFFFFFFu, before.GetRGB(x, y).AsInteger() & 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(AnnotationText, ReadingCutsBoundsAndKeepsValuesThatCouldStallPainting)
{
    // The rectangle reaches from (-50, 20) to (900, 700) and is cut to the 200 x 100 picture,
    // giving (0, 20, 200, 100). Its pen of 2147483647 falls to the largest allowed, the line's pen
    // of 0 rises to the smallest, and the text's font size of 99999 is lowered to its limit.
    editor.LoadFromText(QStringLiteral("(3)(2)(-50)(20)(900)(700)(1)(255)(0)(0)(2147483647)"
                                       "(3)(1)(1)(5)(5)(1)(0)(0)(2)"
                                       "(4)(0)(0)(9)(9)(1)(0)(1)x(0)(5)Arial(99999)(0)(0)(0)(0)"));
    ASSERT_EQ(editor.MarkCount(), 3);
    auto* rect = dynamic_cast<TRectangleMark*>(editor.Marks(0));
    EXPECT_EQ(rect->ImageBounds(), (TMarkRect{0, 20, 200, 100}));
    EXPECT_EQ(rect->PenWidth(), CMaxMarkPen);
    EXPECT_EQ(dynamic_cast<TLineMark*>(editor.Marks(1))->PenWidth(), CMinMarkPen);
    EXPECT_EQ(dynamic_cast<TTextMark*>(editor.Marks(2))->Font().Size(), CMaxMarkFontSize);
}

TEST_F(AnnotationText, DamagedTextsRaiseAClearErrorAndKeepTheMarksReadBefore)
{
    struct Case {
        const char* name;
        QString text;
        const char* message;  // empty: a conversion error; "*": the picture reader's error
        int marks;
    };
    // The mark being read when the damage is met counts too: once its type is known it exists, so
    // "(1)(2)()" leaves one mark, while "(x)" fails in the count and leaves none. 4294967296 is 2
    // to the power of 32 and must be refused, not wrapped to 0.
    const Case cases[] = {
        {"truncated", QStringLiteral("(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)"), "Invalid position in ReadInteger", 1},
        {"open bracket at the end", QStringLiteral("(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4"),
         "Invalid position in ReadInteger", 1},
        {"leading digit", QStringLiteral("1(2)"), "( expected in ReadInteger", 0},
        {"no number", QStringLiteral("(x)"), "", 0},
        {"empty number", QStringLiteral("(1)(2)()"), "", 1},
        {"beyond 32 bits", QStringLiteral("(1)(2)(4294967296)"), "", 1},
        {"second mark damaged", QStringLiteral("(2)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)(2)(1)(2)(3)x"),
         "( expected in ReadInteger", 2},
        {"huge count on a short text", QStringLiteral("(99999999)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)"),
         "Invalid position in ReadInteger", 1},
        {"string longer than the text", QStringLiteral("(1)(1)(0)(0)(9)(9)(1)(0)(2147483647)abc"),
         "Invalid position in ReadInteger", 1},
        {"picture that is no anymap", QStringLiteral("(1)(5)(0)(0)(9)(9)(1)(0)(0)(1)(3)(3)abc"), "*", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // All cases share one editor. A case that expects 0 marks after one that left a mark
            // therefore also shows that loading drops the old marks before it reads.
            editor.LoadFromText(c.text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError&) {
            // A number that cannot be converted ends here, so a case that names a message fails if
            // it is reported as a conversion error.
            EXPECT_STREQ(c.message, "");
        } catch (const Exception& e) {
            if (QLatin1String(c.message) == QLatin1String("*"))
                EXPECT_FALSE(e.Message().isEmpty());
            else
                EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
        // Checked after the error was caught, because the marks read up to the damage must still
        // be usable.
        EXPECT_EQ(editor.MarkCount(), c.marks);
    }
}

TEST_F(AnnotationText, UnknownTypesAreSkippedAndNegativeLengthsTakeNothing)
{
    // Three marks are announced, but types 9 and 0 are unknown. Each uses up its type number and
    // nothing more, so the rectangle between them is read from the right place.
    editor.LoadFromText(QStringLiteral("(3)(9)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)(0)"));
    ASSERT_EQ(editor.MarkCount(), 1);
    EXPECT_EQ(editor.SaveToText(), CExample);
    // A length below zero never moves the reading back (which could read the same marks for ever).
    editor.LoadFromText(QStringLiteral("(2)(4)(0)(0)(9)(9)(1)(0)(-40)(0)(-9)(12)(0)(0)(0)(0)(9)"));
    ASSERT_EQ(editor.MarkCount(), 1);
    EXPECT_EQ(dynamic_cast<TTextMark*>(editor.Marks(0))->Text(), QString());
}

TEST_F(AnnotationText, APictureTakesOnlyTheBytesTheTextHolds)
{
    // n claims far more than the string that follows; the anymap is read from what is there.
    editor.LoadFromText(QStringLiteral("(1)(5)(0)(0)(9)(9)(1)(0)(0)(1)(99999999)(11)P1\n2 1\n0 1\n"));
    ASSERT_EQ(editor.MarkCount(), 1);
    TDibGraphic picture;
    picture.AssignFromDIBHandle(dynamic_cast<TImageMark*>(editor.Marks(0))->Picture());
    EXPECT_EQ(picture.Width(), 2);
    // In a plain bitmap 0 stands for white and 1 for black, the reverse of what the numbers
    // suggest.
    EXPECT_EQ(picture.GetRGB(0, 0).AsInteger() & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(picture.GetRGB(1, 0).AsInteger() & 0xFFFFFFu, 0u);
}

TEST(AnnotationMarks, ANullEditorIsRefused)
{
    try {
        // The constructor has to throw before the mark is complete; reaching the next line is the
        // failure.
        TRectangleMark mark(nullptr);
        ADD_FAILURE() << "made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Parent for Mark"));
    }
}

TEST_F(AnnotationText, EachKindPaintsItsPictureWithTheLeftOutColourTransparent)
{
    // A value of 0 can stand for transparent because qRgb sets the alpha byte to 255: even black
    // is 0xFF000000 and is not mistaken for it.
    struct Probe {
        QPoint at;
        QRgb rgb;  // 0: transparent
    };
    struct Case {
        const char* name;
        // Called in the loop below, after the marks of the previous case were cleared, so each
        // case works on a fresh mark with the default values it does not set itself.
        std::function<TGenericMark*()> make;
        std::vector<Probe> probes;
    };
    const QRgb lime = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0), navy = qRgb(0, 0, 128), red = qRgb(255, 0, 0);
    const Case cases[] = {
        {"filled rectangle", [&] { return editor.AddRectangle(); }, {{{0, 0}, lime}, {{20, 20}, lime}}},
        {"outlined rectangle", [&] {
             auto* m = editor.AddRectangle();
             m->SetFilled(false);
             return m;
         }, {{{0, 0}, lime}, {{20, 20}, 0}}},
        {"line from the top left", [&] { return editor.AddLine(); }, {{{1, 1}, navy}, {{39, 1}, 0}}},
        {"line from the bottom left", [&] {
             auto* m = editor.AddLine();
             // Kind 3 runs from the bottom left corner upwards, so its colour is found at (1, 39)
             // and the top left corner stays empty.
             m->SetLineKind(3);
             return m;
         }, {{{1, 39}, navy}, {{1, 1}, 0}}},
        {"note with its shadow", [&] {
             auto* m = editor.AddStickNote();
             m->SetText(QString());
             return m;
         },
         {{{2, 35}, yellow}, {{40, 40}, qRgb(0, 0, 0)}, {{40, 0}, 0}}},
        {"text on a left-out white ground", [&] {
             auto* m = editor.AddText();
             m->SetColor(clWhite);
             return m;
         }, {{{38, 38}, 0}}},
        {"picture mark without a picture", [&] {
             auto* m = editor.AddImage();
             m->SetColor(clRed);
             return m;
         }, {{{5, 5}, red}}},
        {"transparent picture mark", [&] {
             auto* m = editor.AddImage();
             m->SetColor(clRed);
             // The same red mark as in the case before, but now its colour is the one left out, so
             // the probe finds nothing where it found red.
             m->SetTransparent(true);
             return m;
         }, {{{5, 5}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.ClearMarks();
        TGenericMark* mark = c.make();
        mark->SetImageBounds({10, 10, 50, 50});
        const QImage picture = mark->CreateMarkBitmap();
        // The bounds run from 10 to 50 with both ends included, which makes 41 pixels each way,
        // one more than the 40 of the display bounds used further down.
        ASSERT_EQ(picture.size(), QSize(41, 41));
        for (const Probe& p : c.probes)
            EXPECT_EQ(picture.pixel(p.at), p.rgb ? (p.rgb | 0xFF000000u) : 0u) << p.at.x() << "," << p.at.y();
        // Drawn onto a canvas (as the view's layer draws it, the rectangle and line kinds straight, without a
        // picture of their own): the same pixels over the mark's 40 x 40 display bounds, the left-out ones
        // showing the canvas, a highlight ANDed with it.
        const QRgb ground = qRgb(200, 100, 50);
        QImage canvas(60, 60, QImage::Format_RGB32);
        canvas.fill(ground);
        {
            QPainter painter(&canvas);
            mark->DrawTo(painter, mark->x(), mark->y());
        }
        auto* rectangle = dynamic_cast<TRectangleMark*>(mark);
        const bool anded = rectangle && rectangle->Highlight();
        for (const Probe& p : c.probes) {
            // Carries the middle of a pixel of the 41 wide picture over to the 40 wide display and
            // adds the mark's corner at 10. For 20 this is 41 * 40 / 82 = 20, so the canvas is
            // probed at 30; for 40 it is 81 * 40 / 82 = 39, so at 49, still inside the mark.
            const QPoint at(10 + (2 * p.at.x() + 1) * 40 / 82, 10 + (2 * p.at.y() + 1) * 40 / 82);
            // The order of the choices matters: a left-out pixel shows the ground even in a
            // highlight. Lime ANDed with the ground (200, 100, 50) gives (0, 100, 0).
            const QRgb want = !p.rgb ? ground : anded ? (p.rgb & ground) : p.rgb;
            EXPECT_EQ(QColor(canvas.pixel(at)), QColor(want)) << "drawn at " << at.x() << "," << at.y();
        }
        EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(ground)) << "drawn outside the mark";
    }
}

TEST_F(AnnotationText, TheLayerDrawsTheShownMarksThatMeetThePaintedArea)
{
    // Three filled, not highlighting rectangles: red at 10-20, green at 40-50, blue at 70-80 (x and y).
    const QString text = QStringLiteral("(3)"
                                        "(2)(10)(10)(20)(20)(1)(255)(0)(1)(4)"
                                        "(2)(40)(40)(50)(50)(1)(65280)(0)(1)(4)"
                                        "(2)(70)(70)(80)(80)(1)(16711680)(0)(1)(4)");
    editor.SetDrawnAsLayer(true);
    editor.LoadFromText(text);
    ASSERT_EQ(editor.MarkCount(), 3);
    // Asking for a mark gives a control even in layer mode, but it must stay hidden, or it would
    // appear a second time on top of the layer.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor.Marks(i)->isHidden()) << "a mark is a control of its own";
    editor.Marks(2)->SetMarkVisible(false);
    QImage canvas(100, 100, QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255);
    canvas.fill(white);
    {
        QPainter painter(&canvas);
        // The green mark begins at 40, outside this area of 30 x 30, so its place must still be
        // white after this paint.
        editor.DrawLayer(painter, QRect(0, 0, 30, 30));  // meets the red one only
    }
    EXPECT_EQ(QColor(canvas.pixel(15, 15)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(canvas.pixel(45, 45)), QColor(white));
    {
        QPainter painter(&canvas);
        editor.DrawLayer(painter, canvas.rect());
    }
    EXPECT_EQ(QColor(canvas.pixel(45, 45)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(canvas.pixel(75, 75)), QColor(white)) << "a hidden mark was drawn";
    // Hiding the editor keeps its marks but stops the layer from drawing them, including those
    // whose own visible flag is set.
    editor.SetVisible(false);
    canvas.fill(white);
    {
        QPainter painter(&canvas);
        editor.DrawLayer(painter, canvas.rect());
    }
    EXPECT_EQ(QColor(canvas.pixel(15, 15)), QColor(white)) << "drawn while the editor is hidden";
}

TEST_F(AnnotationText, ATextAskingForMoreMarksThanTheCapGetsTheFirstOnes)
{
    struct Case {
        const char* name;
        int asked, present;
        int marks;
        bool capped;
    };
    // The asked count decides whether the editor is capped, not the marks present. In the last
    // case the text holds just CMaxMarks marks although 2000000000 are asked for; reading stops at
    // the cap, so it never runs into the end of the text and raises no error.
    const Case cases[] = {
        {"at the cap", CMaxMarks, CMaxMarks, CMaxMarks, false},
        {"one over", CMaxMarks + 1, CMaxMarks + 1, CMaxMarks, true},
        {"a count far beyond what it holds", 2000000000, CMaxMarks, CMaxMarks, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QStringLiteral("(%1)").arg(c.asked);
        for (int i = 0; i < c.present; ++i) text += QStringLiteral("(3)(1)(1)(9)(9)(1)(128)(4)(2)");
        editor.LoadFromText(text);
        EXPECT_EQ(editor.MarkCount(), c.marks);
        EXPECT_EQ(editor.AskedMarks(), c.asked);
        EXPECT_EQ(editor.Capped(), c.capped);
    }
    editor.LoadFromText(QString());
    // The flag belongs to the last text read, so loading an empty one has to reset it.
    EXPECT_FALSE(editor.Capped());
}

TEST_F(AnnotationText, AHighlightANDsItsColourWithThePictureBelow)
{
    editor.LoadFromText(CExample);
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(qRgb(200, 100, 50));
    {
        QPainter painter(&canvas);
        editor.DrawMarks(painter);
    }
    // Inside the mark, lime keeps the green of 100 and clears red and blue. The second probe at
    // (5, 5) lies left of and above the mark and must be unchanged.
    EXPECT_EQ(canvas.pixel(50, 40), qRgb(0, 100, 0));
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(200, 100, 50));
}

// A highlight ANDs its colour into every pixel it covers, however tall: lime over (200, 100, 50) leaves
// (0, 100, 0). The mark (10, 10, 40, 290) shows at (10, 10)-(40, 290) x zoom / 100; an outline's pen of 4 is
// centred on the mark's edge, so two image columns of it lie inside the mark (four display columns at 200 %).
TEST_F(AnnotationText, ATallHighlightANDsEveryRowItCoversAndNoOther)
{
    struct Case {
        const char* name;
        double zoom;
        bool filled;
        int left, top, right, bottom;  // the display pixels the left edge's fill covers (right, bottom outside)
    };
    const Case cases[] = {
        {"filled at 100 %", 100, true, 10, 10, 40, 290},
        {"filled at 200 %", 200, true, 20, 20, 80, 580},
        {"filled at 50 %", 50, true, 5, 5, 20, 145},
        {"outline at 100 %", 100, false, 10, 10, 12, 290},
        {"outline at 200 %", 200, false, 20, 20, 24, 580},
    };
    const QRgb ground = qRgb(200, 100, 50), anded = qRgb(0, 100, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's picture is only 100 high and would cut the mark's bottom edge of 290, so a
        // larger one is set before the text is loaded.
        editor.SetImageRect({0, 0, 400, 600});
        editor.SetZoom(c.zoom);
        editor.LoadFromText(QStringLiteral("(1)(2)(10)(10)(40)(290)(1)(65280)(1)(%1)(4)").arg(c.filled ? 1 : 0));
        ASSERT_EQ(editor.MarkCount(), 1);
        QImage canvas(100, 700, QImage::Format_RGB32);
        canvas.fill(ground);
        {
            QPainter painter(&canvas);
            editor.DrawMarks(painter);
        }
        int missed = 0, strayed = 0;
        // For an outline only the first two columns are walked, even at 200 % where four are
        // covered; the last covered column is probed separately below.
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < (c.filled ? c.right : c.left + 2); ++x)
                missed += canvas.pixel(x, y) != anded;
        EXPECT_EQ(missed, 0) << "pixels of the mark left as they were";
        for (int y = 0; y < canvas.height(); ++y) {
            // The column left of the mark must be untouched in each row. The mark's own first
            // column is checked only above and below it, which finds a highlight that runs on too
            // far.
            strayed += canvas.pixel(c.left - 1, y) != ground;
            if (y < c.top || y >= c.bottom)
                strayed += canvas.pixel(c.left, y) != ground;
        }
        EXPECT_EQ(strayed, 0) << "pixels outside the mark changed";
        // For a filled mark this is the first column to the right of it, for an outline the first
        // one inside its frame; neither may be coloured.
        EXPECT_EQ(QColor(canvas.pixel(c.right, (c.top + c.bottom) / 2)), QColor(ground));
        if (!c.filled) {
            EXPECT_EQ(QColor(canvas.pixel(c.right - 1, (c.top + c.bottom) / 2)), QColor(anded));
            EXPECT_EQ(QColor(canvas.pixel(c.right, (c.top + c.bottom) / 2)), QColor(ground)) << "the outline is filled";
        }
    }
}

// Marks drawn as a layer are no controls of the display surface; when they stop being a layer they are its
// children again and show; either way they follow the surface they are given.
TEST_F(AnnotationText, LayerMarksAreNoControlsOfTheSurfaceUntilTheyStopBeingALayer)
{
    editor.SetDrawnAsLayer(true);
    editor.LoadFromText(QStringLiteral("(2)(2)(10)(10)(20)(20)(1)(255)(0)(1)(4)(2)(40)(40)(50)(50)(1)(255)(0)(1)(4)"));
    ASSERT_EQ(editor.MarkCount(), 2);
    // Looks at direct children only. In layer mode the marks still descend from the surface, as
    // isAncestorOf shows below, but through another widget, so they are not counted here.
    const auto surfaceMarks = [&](const QWidget& Surface) {
        int n = 0;
        for (const QWidget* w : Surface.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            n += dynamic_cast<const TGenericMark*>(w) != nullptr;
        return n;
    };
    EXPECT_EQ(surfaceMarks(surface), 0);
    // At most one direct child is allowed: the widget that holds the layer's marks, however many
    // marks there are.
    EXPECT_LE(surface.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(editor.Marks(i)->isHidden());
        EXPECT_TRUE(surface.isAncestorOf(editor.Marks(i)));
    }
    editor.SetDrawnAsLayer(false);
    EXPECT_EQ(surfaceMarks(surface), 2);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(editor.Marks(i)->isHidden()) << "a mark of its own is not shown";

    QWidget other;
    editor.SetDrawnAsLayer(true);
    // The surface is changed while the marks are a layer, so they have to move to the new one
    // without becoming its direct children.
    editor.SetDisplaySurface(&other);
    EXPECT_EQ(surfaceMarks(surface), 0);
    EXPECT_EQ(surfaceMarks(other), 0);
    EXPECT_TRUE(surface.findChildren<TGenericMark*>().isEmpty()) << "marks left on the former surface";
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(other.isAncestorOf(editor.Marks(i)));
    // A QPointer turns null when its object is destroyed, so the check after ClearMarks shows that
    // the mark was deleted at once and not just taken out of the list.
    const QPointer<TGenericMark> first = editor.Marks(0);
    editor.ClearMarks();
    EXPECT_EQ(editor.MarkCount(), 0);
    EXPECT_TRUE(first.isNull()) << "a cleared mark was not freed";
    EXPECT_TRUE(other.findChildren<TGenericMark*>().isEmpty());
    editor.LoadFromText(CExample);
    EXPECT_TRUE(other.isAncestorOf(editor.Marks(0)));
}

// A layer's marks are no controls until one is asked for; the text written back is the text read, each
// mark limited to the image (the rectangle reaching past the 200 x 100 picture is cut there).
TEST_F(AnnotationText, ALayerKeepsItsMarksAsTheirTextUntilOneIsAskedFor)
{
    const QString note = QStringLiteral("(1)(5)(5)(60)(40)(1)(65535)(5)a(b)c(0)(5)Arial(12)(0)(0)(0)(1)");
    const QString line = QStringLiteral("(3)(0)(0)(100)(100)(0)(8388608)(4)(1)");
    const QString text = QStringLiteral("(4)(20)(20)(120)(60)(1)(16777215)(4)Text(255)(5)Arial(12)(1)(0)(0)(0)");
    // Differs from the written text in the rectangle alone: its right and bottom of 260 and 130
    // become 200 and 100.
    const QString read = QStringLiteral("(4)") + note + QStringLiteral("(2)(150)(50)(260)(130)(1)(255)(0)(0)(3)") + line + text;
    const QString written = QStringLiteral("(4)") + note + QStringLiteral("(2)(150)(50)(200)(100)(1)(255)(0)(0)(3)") + line + text;
    // Searches at every depth, because a layer's marks are not direct children of the surface.
    const auto controls = [&] {
        int n = 0;
        for (const QWidget* w : surface.findChildren<QWidget*>())
            n += dynamic_cast<const TGenericMark*>(w) != nullptr;
        return n;
    };
    editor.SetDrawnAsLayer(true);
    editor.LoadFromText(read);
    ASSERT_EQ(editor.MarkCount(), 4);
    EXPECT_EQ(controls(), 0) << "marks made as controls while read";
    EXPECT_EQ(editor.SaveToText(), written);

    // Asking for this mark makes it and no other, which the count of 1 below shows. The saving
    // just before must not have made controls either.
    auto* rect = dynamic_cast<TRectangleMark*>(editor.Marks(1));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(controls(), 1);
    EXPECT_EQ(editor.IndexOfMark(rect), 1);
    EXPECT_EQ(rect->ImageBounds(), (TMarkRect{150, 50, 200, 100}));
    EXPECT_EQ(rect->Color(), TColor(255));
    EXPECT_FALSE(rect->Highlight());
    EXPECT_FALSE(rect->Filled());
    EXPECT_EQ(rect->PenWidth(), 3);
    EXPECT_EQ(editor.Marks(1), rect) << "made twice";
    auto* first = dynamic_cast<TStickNoteMark*>(editor.Marks(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Text(), QStringLiteral("a(b)c"));
    EXPECT_FALSE(editor.Marks(2)->MarkVisible());

    // A mark made and changed is written as it is now, the others as read.
    rect->SetPenWidth(7);
    // Three of the marks are controls by now, but the last one is still kept as text; both sorts
    // have to be written in their old order.
    EXPECT_EQ(editor.SaveToText(), QStringLiteral("(4)") + note + QStringLiteral("(2)(150)(50)(200)(100)(1)(255)(0)(0)(7)") + line + text);
    // The higher index goes first, since deleting mark 1 would move the last one down to 2. One of
    // the two is still text and the other is a control, so both ways of deleting are used.
    editor.DeleteMark(3);
    editor.DeleteMark(1);
    EXPECT_EQ(editor.SaveToText(), QStringLiteral("(2)") + note + line);
    editor.ClearMarks();
    EXPECT_EQ(editor.MarkCount(), 0);
    EXPECT_EQ(controls(), 0);
}

// The layer kept between paints shows, over any picture, exactly what drawing each mark onto it shows: for
// every kind, highlights over copies and copies over highlights, at several zooms, after a mark changes, and
// for a layer too large for one paint, once its slices are done. The highlight of lime over (200, 100, 50)
// leaves (0, 100, 0).
TEST_F(AnnotationText, TheKeptLayerShowsWhatDrawingEachMarkShows)
{
    surface.resize(400, 300);
    editor.SetImageRect({0, 0, 400, 300});
    editor.SetDrawnAsLayer(true);
    // A fixed seed gives the same numbers on each run, so a difference found once can be found
    // again.
    std::mt19937 random(163);
    const auto n = [&](int Below) { return QString::number(int(random() % unsigned(Below))); };
    // The numbers up to the colour, common to all kinds. The left edge is at most 379 and the
    // width at most 204, so a mark may reach past the 400 wide picture and is then cut when read.
    const auto header = [&](int Type) {
        const int l = int(random() % 380), t = int(random() % 280);
        return QStringLiteral("(%1)(%2)(%3)(%4)(%5)(1)(%6)")
            .arg(Type)
            .arg(l)
            .arg(t)
            .arg(l + 5 + int(random() % 200))
            .arg(t + 5 + int(random() % 150))
            .arg(int(random() % 0x1000000));
    };
    const auto marks = [&](int Count, bool Varied) {
        // A lime highlight comes first in each text, hence the count of one more than asked. It
        // gives later steps a Marks(0) whose kind is known.
        QString text = QStringLiteral("(%1)(2)(10)(10)(60)(60)(1)(65280)(1)(1)(4)").arg(Count + 1);
        for (int i = 0; i < Count; ++i) {
            const int type = Varied ? std::array{1, 2, 4}[random() % 3] : 2;
            QString mark = header(type);
            switch (type) {
            case 1: mark += QStringLiteral("(0)(%1)(5)Arial(%2)(0)(0)(0)(1)").arg(n(0x1000000), n(30)); break;
            case 2: mark += QStringLiteral("(%1)(%2)(%3)").arg(n(2), Varied ? n(2) : QStringLiteral("0"), n(9)); break;
            case 3: mark += QStringLiteral("(%1)(%2)").arg(n(9), n(4)); break;
            default: mark += QStringLiteral("(0)(%1)(5)Arial(%2)(0)(1)(0)(0)").arg(n(0x1000000), n(30)); break;
            }
            text += mark;
        }
        return text;
    };
    QImage ground(400, 300, QImage::Format_RGB32);
    // With random pixels below, a mark that is copied where it should be ANDed, or the reverse, is
    // very likely to show as a difference.
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, 0xFF000000u | uint32_t(random() & 0xFFFFFF));
    // A paint of the kept layer once it is whole (a busy machine may need more than one paint for it).
    const auto paintKept = [&](QImage& Canvas, const QRect& Exposed) {
        {
            // The first paint goes to a copy that is thrown away. It starts the kept layer, which
            // may not be whole yet, and an unfinished picture must not get into the canvas that is
            // compared.
            QImage first = Canvas.copy();
            QPainter painter(&first);
            editor.PaintLayer(painter, Exposed, surface.rect());
        }
        // Waiting this way keeps events running, so the remaining slices can be painted. The limit
        // is 60000 milliseconds, after which the test fails instead of hanging.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.LayerPainted(); }, 60000)) << "the slices never ended";
        QPainter painter(&Canvas);
        painter.setClipRect(Exposed);
        editor.PaintLayer(painter, Exposed, surface.rect());
    };
    // Counts the pixels in which the two ways of painting differ. Both start from the same ground
    // and use the same clip, so 0 means that they agree inside the exposed part and that neither
    // painted outside it.
    const auto differing = [&](const QRect& Exposed) {
        QImage drawn = ground.copy(), kept = ground.copy();
        {
            QPainter painter(&drawn);
            painter.setClipRect(Exposed);
            editor.DrawLayer(painter, Exposed);
        }
        paintKept(kept, Exposed);
        int n = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                n += drawn.pixel(x, y) != kept.pixel(x, y);
        return n;
    };

    editor.LoadFromText(marks(300, true));
    ASSERT_EQ(editor.MarkCount(), 301);
    // The zoom returns to 100 at the end, so a layer kept from the first round or from 50 % would
    // be caught if it were wrongly used again.
    for (const double zoom : {100.0, 150.0, 50.0, 100.0}) {
        SCOPED_TRACE(zoom);
        editor.SetZoom(zoom);
        EXPECT_EQ(differing(surface.rect()), 0);
    }
    // Only the picture's part in view is painted.
    EXPECT_EQ(differing(QRect(30, 40, 100, 50)), 0);
    // The layer was whole before this change, so it has to be made anew; the old one would still
    // show the lime highlight.
    editor.Marks(0)->SetColor(clRed);
    EXPECT_EQ(differing(surface.rect()), 0) << "a changed mark";
    // Letters and lines are drawn straight onto each paint (their edges may be blended with what is below).
    for (int i = 1; i < editor.MarkCount(); ++i)
        if (auto* note = dynamic_cast<TStickNoteMark*>(editor.Marks(i))) {
            // One note is enough, so the search ends at the first one. Its new letters must appear
            // although the rest of the layer can stay as it is.
            note->SetText(QStringLiteral("Some letters"));
            break;
        }
    EXPECT_EQ(differing(surface.rect()), 0) << "letters";
    editor.AddLine()->SetImageBounds({20, 30, 200, 150});
    EXPECT_EQ(differing(surface.rect()), 0) << "a line";

    // An even ground lets the expected colours be worked out by hand instead of by comparing two
    // paints.
    ground.fill(qRgb(200, 100, 50));
    editor.LoadFromText(QStringLiteral("(2)(2)(10)(10)(60)(60)(1)(65280)(1)(1)(4)(2)(40)(40)(90)(90)(1)(255)(0)(1)(4)"));
    QImage kept = ground.copy();
    paintKept(kept, kept.rect());
    EXPECT_EQ(QColor(kept.pixel(20, 20)), QColor(0, 100, 0));
    // This point lies in both rectangles. The red one comes later in the text and does not
    // highlight, so it covers the lime one fully.
    EXPECT_EQ(QColor(kept.pixel(50, 50)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(kept.pixel(5, 5)), QColor(200, 100, 50));

    // Highlighting outlines over all of the picture, more than a paint draws.
    editor.LoadFromText(marks(CMaxMarks - 1, false));
    ASSERT_EQ(editor.MarkCount(), CMaxMarks);
    EXPECT_EQ(differing(surface.rect()), 0);
}

TEST_F(AnnotationText, MarksFollowTheZoomAndAHugeMarkIsDrawnSmaller)
{
    editor.LoadFromText(CExample);
    TGenericMark* mark = editor.Marks(0);
    EXPECT_EQ(mark->geometry(), QRect(10, 20, 100, 50));
    editor.SetZoom(50);
    // Position and size both follow the zoom: at 50 % (10, 20) with 100 x 50 becomes (5, 10) with
    // 50 x 25. The same mark object is used at each zoom.
    EXPECT_EQ(mark->geometry(), QRect(5, 10, 50, 25));
    editor.SetZoom(250);
    EXPECT_EQ(mark->geometry(), QRect(25, 50, 250, 125));
    // Without an image rectangle the bounds are not cut; within 200 x 100 the mark could never
    // become large enough for this check.
    editor.SetImageRect({});
    mark->SetImageBounds({0, 0, 100000, 100000});
    const QImage picture = mark->CreateMarkBitmap();
    // At full size the picture would have about ten thousand million pixels, too many for 32 bits,
    // hence the 64-bit product. The limit is 16777216 pixels, as many as 4096 x 4096.
    EXPECT_LE(int64_t(picture.width()) * picture.height(), int64_t(1) << 24);
    // Keeps a null or tiny picture from passing the size check above.
    EXPECT_GT(picture.width(), 1000);
}

}  // namespace
}  // namespace brs
