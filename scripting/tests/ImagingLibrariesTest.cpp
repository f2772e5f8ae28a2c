// The image library's script libraries ("EnDiGrph", the format libraries, "EnMisc") on the program's
// scripter: what they register against the hand-made table and the counts of each library, every member
// and routine run from scripts against the C++ answer, the handle tokens, colour records, the formats'
// options and errors, events, and what a script keeps once the picture behind it is gone.
#include "ImagingLibrariesTable.h"
#include "RegistrationTable.h"
#include "ScriptRun.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "effects/EnRawGr.h"
#include "model/uCaptions.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnQuantz.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "testing/PeerTool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace brs::script::test {
namespace {

// A text as a Pascal string literal.
QString Quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// Gives the tests two pictures and a scripter that knows them as Pic and Pal. The scripter is
// handed their addresses, and S is declared last so that it is destroyed first, while both
// pictures still exist. A member added after S would be gone before the scripter, so objects
// handed to scripts belong above it.
class ImagingLibraries : public ::testing::Test {
protected:
    // Builds the pictures afresh for each test, so a test may write to Pic or Pal without
    // disturbing the next one. Expected values throughout rest on the sizes and colours set here.
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test writes files to a
        // folder that could not be made.
        ASSERT_TRUE(Temp.isValid());
        // The two resolutions differ so that a swap of the X and Y members shows up in the
        // scripts' answers.
        Pic.NewImage(4, 3, ifTrueColor, nullptr, 72, 96);
        // Red follows the column and green the row, so no two pixels are alike: (2, 1) holds 20 20
        // 200 and (1, 2) holds 10 40 200. Swapped coordinates therefore give a wrong colour.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) Pic.SetRGB(x, y, MakeRgb(uint8_t(10 * x), uint8_t(20 * y), 200));
        // The palette picture differs from Pic in width, height and pixel format, which lets a
        // test tell the two apart by any of these.
        Pal.NewImage(5, 2, ifColor256, nullptr, 0, 0);
        // Pixel (1, 1) has index 7; the tests of PaletteIndex and of the converter read this
        // pixel.
        Pal.SetPaletteIndex(1, 1, 7);
        // These names are what the script texts below use. Adding another object under a name of
        // its own leaves Pic and Pal in place.
        S.AddObject(QStringLiteral("Pic"), &Pic);
        S.AddObject(QStringLiteral("Pal"), &Pal);
    }
    // Places a file name inside the test's temporary folder, which QTemporaryDir removes with its
    // contents when the fixture is destroyed. Nothing written there needs deleting by hand.
    QString Path(const QString& name) const { return Temp.filePath(name); }
    QTemporaryDir Temp;
    TDibGraphic Pic;
    TDibGraphic Pal;
    TkvScripter S;
};

// ---- The registration table ----------------------------------------------------------------------------

const QStringList ImagingLibraryNames = {
    "EnDiGrph", "EnJpgGr", "EnWmfGr", "EnBmpGr", "EnDcxGr", "EnEpsGr", "EnIcoGr", "EnMisc", "EnPcxGr",
    "EnPngGr", "EnPpmGr", "EnPsdGr", "EnPspGr", "EnRawGr", "EnSTNGr", "EnTgaGr", "EnTifGr"};

// Each library's counts: classes (the unit scope not counted), methods, properties, constants.
struct TLibraryCounts {
    // Looked up by name in the table, so the order of the rows below does not matter.
    const char* Library;
    // The rows are filled by position: classes, methods, properties, constants. Routines count as
    // methods and unit variables as properties, as CountInTable adds them up.
    int Classes, Methods, Properties, Constants;
};
// These numbers are written by hand and checked against the table's own lines, so a line added to
// or dropped from the table has to be matched here. For example, {"EnPngGr", 2, 4, 9, 3} asks for
// 2 classes, 4 methods, 9 properties and 3 constants.
const TLibraryCounts LibraryCounts[] = {
    {"EnDiGrph", 3, 39, 25, 5}, {"EnJpgGr", 2, 3, 3, 0}, {"EnWmfGr", 1, 3, 1, 0}, {"EnBmpGr", 1, 2, 0, 0},
    {"EnDcxGr", 2, 6, 0, 0},    {"EnEpsGr", 1, 1, 0, 0}, {"EnIcoGr", 1, 3, 1, 0}, {"EnPcxGr", 1, 3, 0, 0},
    {"EnPngGr", 2, 4, 9, 3},    {"EnPpmGr", 1, 3, 1, 2}, {"EnPsdGr", 1, 2, 1, 0}, {"EnPspGr", 1, 2, 1, 0},
    {"EnRawGr", 1, 3, 5, 0},    {"EnSTNGr", 1, 2, 0, 0}, {"EnTgaGr", 2, 3, 0, 0}, {"EnTifGr", 3, 9, 15, 11},
    {"EnMisc", 1, 29, 0, 9},
};

// The counts of a library in the table (which the registration equals): its classes but the record
// classes, their M and P lines, its R, U, K and G entries.
TLibraryCounts CountInTable(const QString& library)
{
    // The Library field stays null: the caller already knows the name and reads the four counts
    // alone.
    TLibraryCounts n{nullptr, 0, 0, 0, 0};
    // Remembers the classes of this library met so far. M and P lines name a class and not a
    // library, so they can be assigned through this set only, and a class's C line has to stand
    // before its M and P lines or they go uncounted.
    std::set<QString> classes;
    for (const QString& line : QString::fromLatin1(ImagingLibrariesTable).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        // Skips empty lines and others with fewer than three fields, which also keeps the reads of
        // f[1] and f[2] below within the list.
        if (f.size() < 3) continue;
        const QString tag = f[0];
        // A class whose name ends in Wrapper is a record class. It stays out of the set, so its M
        // and P lines are left out of the counts as well.
        if (tag == QLatin1String("C") && f[1] == library && !f[2].endsWith(QLatin1String("Wrapper"))) {
            classes.insert(f[2]);
            ++n.Classes;
        }
        // Here f[1] is a class name. This and the next test must come before the comparison of
        // f[1] with the library, which would drop these lines.
        if (tag == QLatin1String("M") && classes.count(f[1])) ++n.Methods;
        if (tag == QLatin1String("P") && classes.count(f[1])) ++n.Properties;
        // From here on f[1] is a library name; lines of other libraries, and the M and P lines
        // already handled, end here.
        if (f[1] != library) continue;
        if (tag == QLatin1String("R")) ++n.Methods;
        if (tag == QLatin1String("U")) ++n.Properties;
        if (tag == QLatin1String("K")) ++n.Constants;
        // A G line holds a group of constants, one in each field after the tag and the library. A
        // line of five fields therefore adds 3.
        if (tag == QLatin1String("G")) n.Constants += int(f.size()) - 2;
    }
    return n;
}

// Compares the registration with the table, then the table with the hand-written counts. The
// second step catches a member taken out of both the registration and the table, which the first
// would accept.
TEST_F(ImagingLibraries, RegistrationEqualsTheTableBothWaysWithEachLibrarysCounts)
{
    const std::set<QString> adapters = ExpectRegistrationEqualsTable(S, ImagingLibrariesTable, ImagingLibraryNames,
                                                                             {QStringLiteral("TDibGraphic.OnProgress")});
    // Pairs the name of an event type with the C++ function signature its adapter must have. The
    // types are compared exactly, so bool& and bool, or uint8_t and int, count as different.
    const std::pair<const char*, std::type_index> signatures[] = {
        {"TGetGraphicMethod", typeid(TDibGraphic*(int, bool&))},
        {"TAcquireEvent", typeid(void(uint32_t, uint16_t, uint16_t, uint32_t))},
        {"TVavuvuroProgressEvent", typeid(void(TPersistent*, uint8_t))},
    };
    // The loop below looks up the listed names and would not notice one more in the returned set.
    // Comparing the sizes makes a fourth name fail here until it is given its signature.
    EXPECT_EQ(adapters.size(), std::size(signatures));
    for (const auto& [name, sig] : signatures) {
        const auto got = TatEventAdapters::SignatureOf(QString::fromLatin1(name));
        // Stops the test before the next line reads an optional that holds nothing.
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_TRUE(*got == sig) << name;
    }
    for (const TLibraryCounts& want : LibraryCounts) {
        SCOPED_TRACE(want.Library);
        const TLibraryCounts got = CountInTable(QString::fromLatin1(want.Library));
        EXPECT_EQ(got.Classes, want.Classes);
        EXPECT_EQ(got.Methods, want.Methods);
        EXPECT_EQ(got.Properties, want.Properties);
        EXPECT_EQ(got.Constants, want.Constants);
    }
    // The image library's block comes before the foundation's.
    QStringList order;
    // Picks three names out of the scripter's list in the order they stand there. A library absent
    // or present twice changes the resulting list, so the comparison catches that as well as a
    // wrong order.
    for (const auto& l : S.Libraries())
        if (l->Name() == QLatin1String("EnDiGrph") || l->Name() == QLatin1String("EnTifGr") || l->Name() == QLatin1String("omPublic"))
            order << l->Name();
    EXPECT_EQ(order, (QStringList{"EnDiGrph", "EnTifGr", "omPublic"}));
}

// ---- Every member and routine against the C++ answer ------------------------------------------------------

struct TCallRow {
    // The text is put between begin and end, so it may hold several statements but no
    // declarations. Left without an assignment to `result`, it answers an empty text.
    QString Script;       // the script's main block (variables a ... v declared); `result` is what it answers
    QString Want;         // the answer (from the C++ side), or "error: " and the start of the message
};

// Runs the rows one after another on the same scripter, so what a row writes to Pic, Pal or a
// global stays for the rows after it. The Want texts are built with the vector, before the first
// script runs: a row must not rely on an expected value that an earlier row's script changes.
void ExpectRows(TatPascalScripter& s, const std::vector<TCallRow>& rows)
{
    for (const TCallRow& row : rows) {
        // The variables a script may use are those declared here; a row needing another name has
        // to have it added. They carry no type, so one variable can hold a graphic, a stream, a
        // colour record or a number in turn.
        const QString source = QStringLiteral("var a, b, c, d, f, g, p, r, t, v, s, h;\nbegin\n%1\nend.").arg(row.Script);
        const std::string got = RunScriptText(s, source).toStdString();
        // rfind with position 0 asks whether the answer starts with the wanted text. A Want of
        // just "error: " thus accepts any script error, while "error: Invalid handle" also fixes
        // the start of the message.
        if (row.Want.startsWith(QLatin1String("error: "))) EXPECT_EQ(got.rfind(row.Want.toStdString(), 0), 0U) << row.Script.toStdString() << "\n  got: " << got;
        else EXPECT_EQ(got, row.Want.toStdString()) << row.Script.toStdString();
    }
}

// Writes a number as the scripts' answers spell it: 12 gives "12" and 2.54 gives "2.54". Fifteen
// significant digits leave out the last binary rounding of a double.
QString Num(double v) { return QString::number(v, 'g', 15); }
// Red, green, blue, filler is the order in which the scripts list a colour in their Format calls,
// so the two texts can be compared directly.
QString Rgb(TRgb c) { return QStringLiteral("%1 %2 %3 %4").arg(c.Red).arg(c.Green).arg(c.Blue).arg(c.Filler); }

// The canvas draws with the platform's canvas members: the pen for lines and outlines, the brush for fills,
// kept for the picture between reads of Canvas. Each row draws on a white copy of the 4 x 3 picture and
// reads two pixels back ("r g b / r g b").
TEST_F(ImagingLibraries, TheCanvasDrawsWithItsPenAndBrush)
{
    // Drawing goes to a copy made by each script, which leaves Pic unchanged for the rows after
    // it.
    const QString start = QStringLiteral("g := TDibGraphic.Create; g.Assign(Pic); g.Fill(CWhiteRgb); ");
    // QString::arg replaces %1 to %4 and leaves %d alone, so the %d marks reach the script's own
    // Format.
    const QString read = QStringLiteral("; c := g.RGB[%1, %2]; d := g.RGB[%3, %4]; "
                                        "result := Format('%d %d %d / %d %d %d', [c.Red, c.Green, c.Blue, d.Red, d.Green, d.Blue])");
    struct TRow {
        const char* Draw;
        QPoint First, Second;
        const char* Want;
    };
    // Canvas colours hold red in the lowest byte: $0000FF reads back as 255 0 0 and $FF0000 as 0 0
    // 255. The colour records of RGB give the parts by name.
    const TRow rows[] = {
        // A red line along row 1: on it, and the row above untouched.
        {"g.Canvas.Pen.Color := $0000FF; g.Canvas.MoveTo(0, 1); g.Canvas.LineTo(3, 1)", {1, 1}, {1, 0}, "255 0 0 / 255 255 255"},
        // The pen position carries over from one line to the next.
        {"g.Canvas.Pen.Color := $FF0000; g.Canvas.MoveTo(0, 0); g.Canvas.LineTo(0, 2); g.Canvas.LineTo(3, 2)", {0, 1}, {2, 2},
         "0 0 255 / 0 0 255"},
        // A fill covers the rectangle, its right and bottom outside.
        {"g.Canvas.Brush.Color := $00FF00; g.Canvas.FillRect(Rect(1, 0, 3, 2))", {2, 1}, {3, 1}, "0 255 0 / 255 255 255"},
        // A rectangle: its outline in the pen's colour up to X2 - 1 and Y2 - 1, filled with the brush inside.
        {"g.Canvas.Pen.Color := 0; g.Canvas.Brush.Color := $00FFFF; g.Canvas.Rectangle(0, 0, 4, 3)", {3, 2}, {1, 1},
         "0 0 0 / 255 255 0"},
        // White on white: nothing changes.
        {"g.Canvas.Pen.Color := $FFFFFF; g.Canvas.MoveTo(0, 0); g.Canvas.LineTo(3, 0)", {0, 0}, {3, 0}, "255 255 255 / 255 255 255"},
    };
    for (const TRow& row : rows) {
        // The points are filled into the reading part before it is joined to the drawing part, so
        // a drawing text is not searched for place marks.
        const QString script = start + QString::fromLatin1(row.Draw) +
                               read.arg(row.First.x()).arg(row.First.y()).arg(row.Second.x()).arg(row.Second.y());
        ExpectRows(S, {{script, QString::fromLatin1(row.Want)}});
    }
    // The first row pins the pen and brush a new picture starts with and shows that a width set
    // through one read of Canvas is there at the next. The last two keep a canvas, or just its
    // pen, past the freeing of its graphic; using either must end in a script error and not reach
    // released memory.
    ExpectRows(S, {
        {"g := TDibGraphic.Create; g.Assign(Pic); result := IntToStr(g.Canvas.Pen.Width) + ' ' + IntToStr(g.Canvas.Pen.Color) + ' ' + "
         "IntToStr(g.Canvas.Brush.Color); g.Canvas.Pen.Width := 3; g.Canvas.Font.Color := $0000FF; "
         "result := result + ' ' + IntToStr(g.Canvas.Pen.Width) + ' ' + IntToStr(g.Canvas.Font.Color)",
         QStringLiteral("1 0 %1 3 %2").arg(int(clWhite)).arg(int(clRed))},
        {"result := (Pic.Canvas.TextWidth('Wide') > Pic.Canvas.TextWidth('i')) and (Pic.Canvas.TextHeight('i') > 0)", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); c := g.Canvas; g.Free; c.LineTo(1, 1)", "error: The object was freed"},
        {"g := TDibGraphic.Create; g.Assign(Pic); p := g.Canvas.Pen; g.Free; p.Color := $0000FF", "error: The object was freed"},
    });
}

// The box of the picture's pixels that are not white (empty when there are none).
QRect InkOf(const TDibGraphic& Picture)
{
    // A default QRect is empty, and uniting it with the first pixel's box gives that box. The
    // right() and bottom() of a QRect are the last column and row inside it, so the bounds read
    // from the result are pixel positions.
    QRect ink;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x)
            if (Picture.GetRGB(x, y) != CWhiteRgb) ink |= QRect(x, y, 1, 1);
    return ink;
}

// SetAngle on a picture's canvas turns every later TextOut on that picture (each read of Canvas is a new
// canvas object) until ResetAngle; another picture's text stays level. Angles in tenths of a degree,
// counter-clockwise about the text's start: 900 runs upwards from it, 2700 downwards, 1800 leftwards.
TEST_F(ImagingLibraries, SetAngleTurnsTheTextOfThePicturesCanvas)
{
    // Two pictures of their own, because the test needs room for long text and a second canvas
    // that must stay level.
    TDibGraphic turned, other;
    for (TDibGraphic* g : {&turned, &other}) {
        // The text starts at (120, 120), the middle, which leaves about 120 pixels in each of the
        // four directions it is turned to.
        g->NewImage(240, 240, ifTrueColor, nullptr, 0, 0);
        g->Fill(CWhiteRgb);
    }
    S.AddObject(QStringLiteral("Turned"), &turned);
    S.AddObject(QStringLiteral("Other"), &other);
    // Ten wide letters make a run far longer than it is high, so its direction can be told from
    // the box of its ink without knowing the font's exact measures.
    const QString text = QStringLiteral("'WWWWWWWWWW'");
    struct TRow {
        const char* Script;  // %1 is the text
        bool Upright;        // the run of text is taller than wide
        int Side;            // where the ink lies from (120, 120): 1 above, 2 below, 3 left of, 4 right of it
    };
    // The rows depend on their order. The second sets no angle and is upright only because the
    // first left 900 in force; the last shows that ResetAngle ends the 1800 of the row before it.
    const TRow rows[] = {
        {"SetAngle(Turned.Canvas, 900); Turned.Canvas.TextOut(120, 120, %1)", true, 1},
        // A later read of Canvas is another canvas object of the same picture: still turned.
        {"Turned.Canvas.TextOut(120, 120, %1)", true, 1},
        {"SetAngle(Turned.Canvas, 2700); Turned.Canvas.TextOut(120, 120, %1)", true, 2},
        {"SetAngle(Turned.Canvas, 1800); Turned.Canvas.TextOut(120, 120, %1)", false, 3},
        {"ResetAngle(Turned.Canvas); Turned.Canvas.TextOut(120, 120, %1)", false, 4},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Script);
        // Wipes the ink of the row before, so the box measures one text. It must leave the angle
        // alone, which the second row relies on.
        turned.Fill(CWhiteRgb);
        ExpectRows(S, {{QString::fromLatin1(row.Script).arg(text) + QStringLiteral("; result := 'drawn'"), "drawn"}});
        const QRect ink = InkOf(turned);
        // An empty box has no direction, and its edges would make the comparisons below
        // meaningless.
        ASSERT_FALSE(ink.isEmpty());
        // A factor of three separates a run from a roughly square blot. For upright text, a box 20
        // pixels wide has to be more than 60 high.
        if (row.Upright) EXPECT_GT(ink.height(), 3 * ink.width()) << ink.width() << " x " << ink.height();
        else EXPECT_GT(ink.width(), 3 * ink.height()) << ink.width() << " x " << ink.height();
        // One edge must lie at the start point, give or take a pixel, and the opposite one more
        // than about 60 pixels away from it. In case 1 the ink ends at row 121 or above and begins
        // above row 60, so the text really runs upwards from (120, 120).
        switch (row.Side) {
        case 1: EXPECT_LE(ink.bottom(), 121); EXPECT_LT(ink.top(), 60); break;
        case 2: EXPECT_GE(ink.top(), 119); EXPECT_GT(ink.bottom(), 180); break;
        case 3: EXPECT_LE(ink.right(), 121); EXPECT_LT(ink.left(), 60); break;
        case 4: EXPECT_GE(ink.left(), 119); EXPECT_GT(ink.right(), 180); break;
        }
    }
    // The turn belongs to the picture it was given: the other picture's text is level, drawn rightwards.
    ExpectRows(S, {{QStringLiteral("SetAngle(Turned.Canvas, 900); Other.Canvas.TextOut(120, 120, %1); result := 'drawn'").arg(text),
                    "drawn"}});
    // The other picture was filled white once and has been drawn on by this one script, so its ink
    // is the level text alone.
    const QRect level = InkOf(other);
    ASSERT_FALSE(level.isEmpty());
    EXPECT_GT(level.width(), 3 * level.height()) << level.width() << " x " << level.height();
    EXPECT_GE(level.left(), 119);
    // The angle is kept for the picture and not in the canvas object the script held, so it would
    // stay in force after that script's end; this takes it off again.
    ExpectRows(S, {{"ResetAngle(Turned.Canvas); result := 'reset'", "reset"}});
    // The canvas of a picture that is gone cannot be turned.
    ExpectRows(S, {{"g := TDibGraphic.Create; g.Assign(Pic); c := g.Canvas; g.Free; SetAngle(c, 900)", "error: The object was freed"}});
}

// Reads the members of a bitmap, and runs the operations that make or change one, against the same
// calls in C++. Rows that change a picture first make their own g, so Pic and Pal still match the
// values taken from them here.
TEST_F(ImagingLibraries, BitmapMembersAnswerAsTheirOperations)
{
    // The expected index is asked from the converter and not written as 7: the converter goes from
    // a colour to an entry, and need not return 7 if another entry has the same colour.
    const int palIndex = Pal.RgbToPaletteConverter()->GetIndex(Pal.GetRGB(1, 1));
    // Some answers join several numbers without a space. "1424" is the bit depths 1, 4 and 24, and
    // "04" is tpTopLeft 0 followed by tpUseTransparentColor 4. VarType 0 means an empty variant,
    // which is how Palette reads. In the frames row the second added frame has Pal's format, so
    // reading frame 2 proves that frames count from 1 in the order they were added.
    ExpectRows(S, {
        {"result := Pic.ScanLineSize", Num(Pic.ScanLineSize())},
        {"result := Pic.ImageFormat = ifTrueColor", "True"},
        {"result := Pal.ImageFormat", Num(ifColor256)},
        {"result := IntToStr(Pic.XDotsPerInch) + ' ' + IntToStr(Pic.YDotsPerInch)", "72 96"},
        {"c := Pic.RGB[2, 1]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(Pic.GetRGB(2, 1))},
        {"result := Pal.PaletteIndex[1, 1]", "7"},
        {"result := Pal.RgbToPaletteConverter.GetIndex(Pal.RGB[1, 1])", Num(palIndex)},
        {"result := Pic.RgbToPaletteConverter = nil", "True"},
        {"result := VarType(Pic.Palette)", "0"},
        {"result := Pic.BitmapInfo.ClassName", "TBitmapInfoWrapper"},
        {"result := Pic.Canvas.ClassName", "TCanvas"},
        {"result := IntToStr(Pic.ImageToLoad) + ' ' + IntToStr(Pic.ImageDelay) + ' ' + IntToStr(Pic.FrameCount) + ' ' + IntToStr(Pic.CurrentFrame)",
         QStringLiteral("%1 %2 %3 %4").arg(Pic.ImageToLoad()).arg(Pic.ImageDelay()).arg(Pic.FrameCount()).arg(Pic.CurrentFrame())},
        {"result := (Pic.MultiLoad = False) and (Pic.Animated = False)", "True"},
        {"result := Pic.TransparentPixel = tpBottomLeft", "True"},
        {"c := Pic.TransparentColor; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(Pic.TransparentColor())},
        {"result := Pic.IsEmpty", "False"},
        {"g := TDibGraphic.Create; result := g.ClassName + ' ' + BoolToStr(g.IsEmpty, True)", "TDibGraphic True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); result := g.RGB[3, 2].Green", Num(Pic.GetRGB(3, 2).Green)},
        {"g := TDibGraphic.Create; Pic.AssignTo(g); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Assign(nil); result := g.IsEmpty", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Clear; result := g.IsEmpty", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Fill(CBlackRgb); Pic.Draw(g.Canvas, Rect(0, 0, 4, 3)); "
         "result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(Pic.AsDibHandle); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.AssignFromBitmapHandle(Pic.BitmapHandle); result := GraphicsIdentical(g, Pic)", "True"},
        {"Pic.SaveToClipboardFormat(f, d, p); g := TDibGraphic.Create; g.LoadFromClipboardFormat(f, d, p); "
         "result := IntToStr(f) + ' ' + BoolToStr(GraphicsIdentical(g, Pic), True)", QStringLiteral("%1 True").arg(CF_BITMAP)},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Fill(CBlackRgb); "
         "StretchBltTransparent(g.DC, 0, 0, 4, 3, Pic.DC, 0, 0, 4, 3, $00FF00FF); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pal); g.PaletteHandle := Pal.PaletteHandle; g.DestroyOptimizedPalette; "
         "g.CreateOptimizedPalette; result := g.IsEmpty", "False"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.AddFrame(Pic); g.AddFrame(Pal); g.CurrentFrame := 2; "
         "result := IntToStr(g.FrameCount) + ' ' + IntToStr(g.CurrentFrame) + ' ' + IntToStr(g.Frames[2].ImageFormat)",
         QStringLiteral("2 2 %1").arg(int(ifColor256))},
        {"g := TDibGraphic.Create; g.AddFrame(Pic); g.ClearFrames; result := g.FrameCount", "0"},
        {"result := EffectiveTransparentColor(Pic)", Num(EffectiveTransparentColor(Pic))},
        {"c := MakeRgb(1, 2, 3); result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(MakeRgb(1, 2, 3))},
        {"result := IntToStr(GetBitDepth(ifBlackWhite)) + IntToStr(GetBitDepth(ifColor16)) + IntToStr(GetBitDepth(ifTrueColor))", "1424"},
        {"result := ImageFormatStr(ifGray16)", ImageFormatStr(ifGray16)},
        {"result := GraphicsIdentical(Pic, Pal)", "False"},
        {"g := NewDibGraphic('photo.png'); result := g.ClassName", "TPngGraphic"},
        {"result := IntToStr(CWhiteRgb.Red) + ' ' + IntToStr(CBlackRgb.Red)", "255 0"},
        {"result := ScreenGamma", Num(ScreenGamma)},
        {"result := IntToStr(tpTopLeft) + IntToStr(tpUseTransparentColor)", "04"},
    });
}

// Writes through a script and reads back in C++, on Pic and Pal themselves. The steps build on one
// another: Fill sets the picture that the quantizer part then works on.
TEST_F(ImagingLibraries, BitmapWritesReachThePicture)
{
    // The first row makes two writes, of which the second fails because a true-colour picture has
    // no palette. The first write stands: a script error does not undo what ran before it.
    ExpectRows(S, {
        {"Pic.RGB[0, 0] := MakeRgb(1, 2, 3); Pic.PaletteIndex[0, 0] := 0", "error: "},
        {"Pal.PaletteIndex[2, 0] := 9; Pic.XDotsPerInch := 300; Pic.YDotsPerInch := 150; Pic.ImageToLoad := 3; "
         "Pic.ImageDelay := 40; Pic.MultiLoad := True; Pic.Animated := True; Pic.TransparentPixel := tpUseTransparentColor; "
         "Pic.TransparentColor := MakeRgb(9, 8, 7); Pic.BitmapInfo := Pic.BitmapInfo", ""},
    });
    EXPECT_EQ(Pic.GetRGB(0, 0), MakeRgb(1, 2, 3));
    EXPECT_EQ(Pal.GetPaletteIndex(2, 0), 9);
    EXPECT_EQ(Pic.XDotsPerInch(), 300);
    EXPECT_EQ(Pic.YDotsPerInch(), 150);
    EXPECT_EQ(Pic.ImageToLoad(), 3);
    EXPECT_EQ(Pic.ImageDelay(), 40);
    EXPECT_TRUE(Pic.MultiLoad());
    EXPECT_TRUE(Pic.Animated());
    EXPECT_EQ(Pic.TransparentPixel(), tpUseTransparentColor);
    EXPECT_EQ(Pic.TransparentColor(), MakeRgb(9, 8, 7));
    // Writing the record that carries nothing leaves the header as it was.
    EXPECT_EQ(Pic.Width(), 4);
    // Four pixels of three bytes each make 12, so the width and the pixel format are both still
    // those of SetUp.
    EXPECT_EQ(Pic.ScanLineSize(), 12);
    // Fill with a record of Red 255 fills with the 32-bit colour 16711680.
    ExpectRows(S, {{"c := MakeRgb(0, 0, 0); c.Red := 255; Pic.Fill(c)", ""}});
    // 16711680 is 255 * 65536: in this 32-bit form red sits in the third byte, unlike the canvas
    // colours, which have it in the lowest.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pic.GetRGB(x, y).AsInteger(), 16711680U);
    // The quantizer runs on the script's thread and leaves the optimized palette in the picture.
    Pic.SetRGB(1, 1, MakeRgb(0, 255, 0));
    // The palette to expect is built straight from the same pixels, now red but for one green at
    // (1, 1). It has to be built after SetRGB and before the script, so that both calls see one
    // picture.
    TMaxLogPalette want{};
    uint8_t last = 255;
    BuildOptimizedPalette(Pic, want, 256, last, {});
    // Connected after the last change made by the test itself, so the counter takes in what the
    // quantizer reports and nothing earlier.
    int changes = 0;
    Pic.OnChange = TNotifyEvent::FromFunction([&changes](TPersistent*) { ++changes; }, &changes);
    ExpectRows(S, {{"t := TQuantizeThread.Create(Pic); t.Execute", ""}});
    // Checked with ASSERT because the loop below reads as many entries of the picture's palette as
    // `want` has.
    ASSERT_EQ(Pic.PaletteHandle().size(), want.palNumEntries);
    // qRgb gives an alpha of 255, so the entries must be opaque as well as equal in red, green and
    // blue.
    for (int i = 0; i < want.palNumEntries; ++i)
        EXPECT_EQ(Pic.PaletteHandle()[i], qRgb(want.palPalEntry[i].peRed, want.palPalEntry[i].peGreen, want.palPalEntry[i].peBlue));
    // The new palette is announced once for the whole run of the quantizer, not once for each
    // entry.
    EXPECT_EQ(changes, 1);
}

// Shows that RGB hands out a record of its own with each read, and that the palette routines can
// be called without effect.
TEST_F(ImagingLibraries, ColourRecordsAndPaletteRoutinesAsThePartSays)
{
    ExpectRows(S, {
        // Two reads of one pixel: two records with equal bytes.
        {"a := Pic.RGB[1, 1]; b := Pic.RGB[1, 1]; r := (a.Red = b.Red) and (a.Green = b.Green) and (a.Blue = b.Blue); "
         "a.Red := 99; result := BoolToStr(r, True) + ' ' + IntToStr(a.Red) + ' ' + IntToStr(b.Red)",
         QStringLiteral("True 99 %1").arg(Pic.GetRGB(1, 1).Red)},
        // Registered without behaviour: the variable stays, the converter's Create makes nothing.
        {"v := 42; SetGray256Palette(v); SetBWPalette(v); result := v", "42"},
        {"v := 5; TRgbToPaletteConverter.Create(v); result := v", "5"},
    });
    // The script set Red to 99 in a record it had read from this pixel. The pixel still has the
    // colour given in SetUp, since just an assignment to Pic.RGB writes to the picture.
    EXPECT_EQ(Pic.GetRGB(1, 1), MakeRgb(10, 20, 200));
}

// Feeds members values outside their range, of the wrong kind or empty, and expects a script error
// each time. Every row is a run of its own, so an error in one does not stop the next.
TEST_F(ImagingLibraries, BadArgumentsAreScriptErrors)
{
    // The positions are the first ones past an edge: Pic is 4 x 3, so column 4 and row 3 are
    // already outside, and Pal ends at column 4. Tokens are tied to a kind, so a bitmap's is
    // refused where a DIB's is wanted and a palette's where a DC is. GetBitDepth(6) is one above
    // ifTrueColor, which is 5.
    ExpectRows(S, {
        {"result := Pic.RGB[4, 0].Red", "error: Pixel (4, 0) lies outside"},
        {"result := Pic.RGB[0, -1].Red", "error: Pixel (0, -1) lies outside"},
        {"Pic.RGB[0, 3] := CWhiteRgb", "error: Pixel (0, 3) lies outside"},
        {"result := Pal.PaletteIndex[5, 0]", "error: Pixel (5, 0) lies outside"},
        {"result := Pic.PaletteIndex[0, 0]", "error: The image does not have a palette"},
        {"g := TDibGraphic.Create; result := g.RGB[0, 0].Red", "error: Pixel (0, 0) lies outside"},
        {"result := Pic.Frames[1].IsEmpty", "error: Frame 1 does not exist"},
        {"g := TDibGraphic.Create; g.AddFrame(Pic); g.ClearFrames; result := g.Frames[0].IsEmpty", "error: Frame 0 does not exist"},
        {"Pic.Fill(nil)", "error: "},
        {"Pic.Fill(5)", "error: "},
        {"Pic.Draw(Pic, Rect(0, 0, 1, 1))", "error: "},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(12345)", "error: Invalid handle"},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(Pic.BitmapHandle)", "error: Invalid handle"},
        {"Pic.PaletteHandle := Pic.AsDibHandle", "error: Invalid handle"},
        {"StretchBltTransparent(Pic.DC, 0, 0, 1, 1, Pic.PaletteHandle, 0, 0, 1, 1, 0)", "error: Invalid handle"},
        {"g := TDibGraphic.Create; result := g.AsDibHandle", "error: Graphic is empty"},
        {"Pic.SaveToClipboardFormat(2, d, p)", "error: "},
        {"result := GetBitDepth(6)", "error: Internal error: Invalid image format"},
        {"g := NewDibGraphic('photo.zzz')", "error: Graphic files of"},
        {"t := TQuantizeThread.Create(nil)", "error: "},
        {"t := TTiffGraphic.Create; result := t.CustomTags[20].ClassName", "error: Custom tag 20 does not exist"},
        {"t := TTiffGraphic.Create; result := t.CustomTags[0].ClassName", "error: Custom tag 0 does not exist"},
        {"s := TMemoryStream.Create; g := TJpegGraphic.Create; g.LoadFromStream(nil)", "error: "},
    });
}

// ---- Pictures of each format, files of each format -----------------------------------------------------

TEST_F(ImagingLibraries, PicturesOfEachPixelFormatReadAsInCpp)
{
    // The formats run from 0 (ifBlackWhite) to 5 (ifTrueColor) without a gap, so counting through
    // them reaches all six.
    for (int format = ifBlackWhite; format <= ifTrueColor; ++format) {
        SCOPED_TRACE(format);
        TDibGraphic g;
        // Seven pixels do not fill whole bytes in the small formats: 7 bits a row at one bit each,
        // 28 bits at four. Column 6, the last one, therefore lies in a byte that is partly used.
        g.NewImage(7, 2, TImageFormat(format), nullptr, 0, 0);
        // A format with few colours cannot hold these values exactly. The rows below expect what
        // C++ reads back from the picture, not the colours written here.
        g.SetRGB(3, 1, MakeRgb(250, 240, 230));
        g.SetRGB(6, 0, MakeRgb(10, 128, 30));
        // Each round replaces the object behind the name Img before a script uses it, because the
        // picture of the round before has already been destroyed.
        S.AddObject(QStringLiteral("Img"), &g);
        // The true-colour picture has no palette, so there reading an index must fail; the other
        // five formats must give the same index as in C++.
        const QString palette = format == ifTrueColor ? QStringLiteral("error: The image does not have a palette")
                                                      : Num(g.GetPaletteIndex(3, 1));
        // The last row sends the picture through a DIB token and back, which has to keep both the
        // pixels and the format.
        ExpectRows(S, {
            {"result := Img.ImageFormat", Num(format)},
            {"result := Img.ScanLineSize", Num(g.ScanLineSize())},
            {"result := GetBitDepth(Img.ImageFormat)", Num(GetBitDepth(format))},
            {"c := Img.RGB[3, 1]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(g.GetRGB(3, 1))},
            {"c := Img.RGB[6, 0]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(g.GetRGB(6, 0))},
            {"result := Img.PaletteIndex[3, 1]", palette},
            {"h := TDibGraphic.Create; h.AssignFromDIBHandle(Img.AsDibHandle); result := IntToStr(h.ImageFormat) + ' ' + "
             "BoolToStr(GraphicsIdentical(h, Img), True)", QStringLiteral("%1 True").arg(format)},
        });
    }
}

// A file of the format: written by the format class from the test picture, or a seed of the image
// library's fuzz corpus for the formats that are only read.
struct TFormatFile {
    // The class is named by text because the same name is used to create the C++ graphic and
    // inside the script.
    const char* Class;
    const char* Name;     // a file name, or a seed below the corpus folder
    // True where the file is read from the corpus folder; false where the test writes it first,
    // which needs a class that can save.
    bool Seed;
};
const TFormatFile FormatFiles[] = {
    {"TJpegGraphic", "a.jpg", false},   {"TPngGraphic", "a.png", false},     {"TTiffGraphic", "a.tif", false},
    {"TBitmapGraphic", "a.bmp", false}, {"TPcxGraphic", "a.pcx", false},     {"TDcxGraphic", "a.dcx", false},
    {"TTgaGraphic", "a.tga", false},    {"TPpmGraphic", "a.ppm", false},     {"TIconGraphic", "a.ico", false},
    {"TMetaFileGraphic", "wmf/placeable.wmf", true}, {"TEPSGraphic", "eps/tiff.eps", true},
    {"TEnPsdGraphic", "psd/rgb8rle.psd", true},      {"TEnPspGraphic", "psp/v3_rle_24.psp", true},
};

// A new graphic of the class of that name, as scripts make it.
std::unique_ptr<TDibGraphic> NewOfClass(const char* name)
{
    // Looks the class up by the name it is registered under. The result is null for an unknown
    // name or a class that is not a TDibGraphic, and otherwise belongs to the caller.
    TClass cls = FindClassInfo(QLatin1String(name));
    return std::unique_ptr<TDibGraphic>(cls ? dynamic_cast<TDibGraphic*>(cls->CreateInstance(nullptr)) : nullptr);
}

// Built from a folder fixed when the tests are compiled, so it does not depend on the directory
// they are started from. It ends in a slash, and a seed's relative name can be added directly.
QString CorpusDir() { return QStringLiteral(BRS_BINDING_SEEDS_DIR "/../../../imaging/fuzz/corpus/"); }

// Loads a file of each format twice in a script, by LoadFromStream and by SingleLoadFromStream for
// page 1, and compares the result with a C++ load of the same file.
TEST_F(ImagingLibraries, FilesOfEachFormatLoadAsTheirClassLoadsThem)
{
    for (const TFormatFile& file : FormatFiles) {
        SCOPED_TRACE(file.Class);
        const QString path = file.Seed ? CorpusDir() + QLatin1String(file.Name) : Path(QLatin1String(file.Name));
        if (!file.Seed) {
            std::unique_ptr<TDibGraphic> writer = NewOfClass(file.Class);
            writer->Assign(&Pic);
            writer->SaveToFile(path);
        }
        // A seed that is not there is reported with its path, before a loader can fail on it with
        // a less telling message.
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // The comparison is with a loaded picture and not with Pic, because a format may change
        // pixels on saving, as JPEG does.
        std::unique_ptr<TDibGraphic> want = NewOfClass(file.Class);
        want->LoadFromFile(path);
        S.AddObject(QStringLiteral("Want"), want.get());
        // The stream is freed before the pictures are compared, so a graphic that still needed its
        // file after loading would fail here.
        ExpectRows(S, {
            {QStringLiteral("f := TFileStream.Create(%1, fmOpenRead); g := %2.Create; g.LoadFromStream(f); f.Free; "
                            "result := g.ClassName + ' ' + BoolToStr(GraphicsIdentical(g, Want), True)")
                 .arg(Quoted(path), QLatin1String(file.Class)),
             QStringLiteral("%1 True").arg(QLatin1String(file.Class))},
            {QStringLiteral("f := TFileStream.Create(%1, fmOpenRead); g := %2.Create; g.SingleLoadFromStream(f, 1); f.Free; "
                            "result := GraphicsIdentical(g, Want)")
                 .arg(Quoted(path), QLatin1String(file.Class)),
             QStringLiteral("True")},
        });
    }
}

// A placeable WMF of a few dozen bytes whose drawing is Size x Size pixels at the screen's resolution.
QByteArray PlaceableWmf(uint16_t Size)
{
    QByteArray w;
    // Appends the low `bytes` bytes of v, lowest first, as WMF stores its numbers: le(0x300, 2)
    // adds 00 and then 03.
    const auto le = [&w](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w += char((v >> (8 * i)) & 0xFF);
    };
    // The key that marks a placeable WMF; a reader looks for it at the very start of the file.
    le(0x9AC6CDD7, 4);
    le(0, 2);  // handle
    le(0, 2);  // left
    le(0, 2);  // top
    // The right edge, followed by the bottom edge. With left and top at 0 they are the width and
    // height in the file's units.
    le(Size, 2);
    le(Size, 2);
    // As many units to the inch as the screen has dots, so one unit comes out as one pixel and
    // Size needs no conversion.
    le(DefaultImageXDpi(), 2);  // units an inch
    le(0, 4);
    // The checksum is the exclusive-or of the ten 16-bit words written so far, 20 bytes in all. It
    // must be computed after the last of them and before it is itself appended; a field added
    // above would change the number of words.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= uint16_t(uint8_t(w[2 * i]) | uint8_t(w[2 * i + 1]) << 8);
    le(sum, 2);
    le(1, 2);      // in memory
    le(9, 2);      // header words
    le(0x300, 2);  // version
    // The length counts 16-bit words from the header on, without the 22 bytes of the placeable
    // part: 9 for the header and 3 for the end record.
    le(9 + 3, 4);  // file words
    le(0, 2);      // objects
    // The end record is the one record here and so also the largest: a four-byte size and a
    // two-byte function number, 3 words.
    le(3, 4);      // largest record
    le(0, 2);
    le(3, 4);  // the end record
    // Function number 0 closes the drawing. The whole file has 22 + 18 + 6 = 46 bytes whatever
    // Size is, so a drawing of any size costs nothing to write.
    le(0, 2);
    return w;
}

// A script's loads run under the per-load budget whichever member it calls: a drawing of 6000 x 6000
// pixels (its bitmaps need about 280 MB) is refused under a budget of 64 MB before anything is drawn,
// through SingleLoadFromStream (any page number) as through LoadFromStream; a small drawing still loads.
TEST_F(ImagingLibraries, ScriptLoadsAreHeldByTheLoadBudget)
{
    // Sets the limits for as long as the object lives. They are global to the program, and the
    // destructor puts them back even when an ASSERT leaves the test early.
    struct TLimitsScope {
        // Old is initialised before the body runs, so it holds the limits from before the change.
        explicit TLimitsScope(TImageReadLimits limits) : Old(ImageReadLimits()) { SetImageReadLimits(limits); }
        ~TLimitsScope() { SetImageReadLimits(Old); }
        TImageReadLimits Old;
    };
    // Starts from the limits in force, so the budget is the one value that differs.
    TImageReadLimits limits = ImageReadLimits();
    // 64 shifted left by 20 is 67108864 bytes, the 64 MB named in the message expected below.
    limits.MaxLoadBytes = int64_t(64) << 20;
    const TLimitsScope scope(limits);
    const QString huge = Path(QStringLiteral("huge.wmf")), small = Path(QStringLiteral("small.wmf"));
    // The file object closes at the end of each round, which puts its bytes on disk before a
    // script opens them.
    for (const auto& [path, size] : {std::pair{huge, uint16_t(6000)}, std::pair{small, uint16_t(40)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PlaceableWmf(size));
    }
    const QString refused = QStringLiteral("error: Image too large: the load needs more than 64 MB");
    // Builds a script that differs just in the load call, so the rows compare the members under
    // equal conditions. Both place marks are filled in one call, and the %d marks are left for the
    // script's Format.
    const auto load = [](const QString& path, const char* how) {
        return QStringLiteral("f := TFileStream.Create(%1, fmOpenRead); g := TMetaFileGraphic.Create; %2; f.Free; "
                              "result := Format('%d x %d', [g.Width, g.Height])")
            .arg(Quoted(path), QLatin1String(how));
    };
    // The small drawing comes from the same function as the huge one and loads as 40 x 40. That
    // rules out a malformed file as the reason for the refusals.
    ExpectRows(S, {
        {load(huge, "g.SingleLoadFromStream(f, 1)"), refused},
        {load(huge, "g.SingleLoadFromStream(f, 0)"), refused},
        {load(huge, "g.LoadFromStream(f)"), refused},
        {load(small, "g.SingleLoadFromStream(f, 1)"), "40 x 40"},
        {load(small, "g.LoadFromStream(f)"), "40 x 40"},
    });
}

// Saves a page, appends others and counts them, for TIFF and DCX. The stream goes back to position
// 0 before counting, since after writing it stands at the end.
TEST_F(ImagingLibraries, MultiPageFormatsAppendAndCountPages)
{
    const QString tif = Path(QStringLiteral("pages.tif"));
    // In the file row page 1 is Pic and page 2 is Pal. SingleLoadFromStream with 2 has to return
    // Pal, which shows that page numbers start at 1. PNG holds a single picture, so appending to
    // it must be an error.
    ExpectRows(S, {
        {"t := TTiffGraphic.Create; t.Assign(Pic); s := TMemoryStream.Create; t.SaveToStream(s); t.AppendToStream(s); "
         "s.Position := 0; result := t.GetImageCount(s)", "2"},
        {"t := TDcxGraphic.Create; t.Assign(Pic); s := TMemoryStream.Create; t.SaveToStream(s); t.AppendToStream(s); "
         "t.AppendToStream(s); s.Position := 0; result := t.GetImageCount(s)", "3"},
        {QStringLiteral("t := TTiffGraphic.Create; t.Assign(Pic); f := TFileStream.Create(%1, fmCreate); t.SaveToStream(f); f.Free; "
                        "t.Assign(Pal); t.AppendToFile(%1); f := TFileStream.Create(%1, fmOpenRead); g := TTiffGraphic.Create; "
                        "g.SingleLoadFromStream(f, 2); f.Free; result := GraphicsIdentical(g, Pal)").arg(Quoted(tif)),
         "True"},
        {"g := TPngGraphic.Create; g.AppendToStream(TMemoryStream.Create)", "error: The "},
    });
    // Counts the pages of the script's file once more in C++, so the script's own count is not the
    // sole witness.
    TTiffGraphic read;
    QFile f(tif);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.GetImageCount(f), 2);
}

TEST_F(ImagingLibraries, FormatOptionsStartAtTheClassDefaultsAndWriteThrough)
{
    // Fresh C++ objects supply the expected defaults. A default changed in a class is then
    // followed here without an edit, while a script class that starts differently fails.
    const TJpegGraphic jpeg;
    const TPngGraphic png;
    const TTiffGraphic tiff;
    const TPpmGraphic ppm;
    const TRawGraphic raw;
    // Options are set to values that can be told apart, so crossed accessors show. The ten TIFF
    // text tags get a letter each and read back as "dimopstahn". A RowsPerStrip of 0 reads back as
    // 1. In "0.25 2 True False True True 3 4", pcHigh is 2, and the last two are the blue of the
    // background and the red of the transparent colour. "0201060" is seven constants of one digit
    // each.
    ExpectRows(S, {
        {"g := TJpegGraphic.Create; result := g.ClassName + Format(' %d %s %s', [g.SaveQuality, BoolToStr(g.SaveProgressive, True), "
         "BoolToStr(g.OptimizedHuffmanCodes, True)])",
         QStringLiteral("TJpegGraphic %1 %2 %3").arg(jpeg.SaveQuality()).arg(jpeg.SaveProgressive() ? "True" : "False")
             .arg(jpeg.OptimizedHuffmanCodes() ? "True" : "False")},
        {"g := TJpegGraphic.Create; g.SaveQuality := 75; g.SaveProgressive := True; g.OptimizedHuffmanCodes := True; "
         "result := Format('%d %s %s', [g.SaveQuality, BoolToStr(g.SaveProgressive, True), BoolToStr(g.OptimizedHuffmanCodes, True)])",
         "75 True True"},
        {"g := TPngGraphic.Create; result := Format('%g %d %s %s %s %s', [g.ImageGamma, g.CompressionLevel, "
         "BoolToStr(g.OverwriteFileBackground, True), BoolToStr(g.SaveProgressive, True), BoolToStr(g.SaveTransparent, True), "
         "BoolToStr(g.SaveWithBackground, True)])",
         QStringLiteral("%1 %2 %3 %4 %5 %6").arg(png.ImageGamma()).arg(int(png.CompressionLevel()))
             .arg(png.OverwriteFileBackground() ? "True" : "False").arg(png.SaveProgressive() ? "True" : "False")
             .arg(png.SaveTransparent() ? "True" : "False").arg(png.SaveWithBackground() ? "True" : "False")},
        {"g := TPngGraphic.Create; g.ImageGamma := 0.25; g.CompressionLevel := pcHigh; g.OverwriteFileBackground := True; "
         "g.SaveProgressive := False; g.SaveTransparent := True; g.SaveWithBackground := True; g.BackgroundColor := MakeRgb(1, 2, 3); "
         "g.TransparentColor := MakeRgb(4, 5, 6); result := Format('%g %d %s %s %s %s %d %d', [g.ImageGamma, g.CompressionLevel, "
         "BoolToStr(g.OverwriteFileBackground, True), BoolToStr(g.SaveProgressive, True), BoolToStr(g.SaveTransparent, True), "
         "BoolToStr(g.SaveWithBackground, True), g.BackgroundColor.Blue, g.TransparentColor.Red])",
         "0.25 2 True False True True 3 4"},
        {"g := TMetaFileGraphic.Create; h := TIconGraphic.Create; result := Format('%d %d', [g.BackgroundColor.Red, h.BackgroundColor.Red])",
         QStringLiteral("%1 %2").arg(TMetaFileGraphic().BackgroundColor().Red).arg(TIconGraphic().BackgroundColor().Red)},
        {"g := TMetaFileGraphic.Create; g.BackgroundColor := MakeRgb(7, 0, 0); h := TIconGraphic.Create; h.BackgroundColor := MakeRgb(8, 0, 0); "
         "result := Format('%d %d', [g.BackgroundColor.Red, h.BackgroundColor.Red])", "7 8"},
        {"g := TPpmGraphic.Create; r := g.Mode; g.Mode := pmBinary; result := Format('%d %d', [r, g.Mode])",
         QStringLiteral("%1 1").arg(int(ppm.Mode()))},
        {"g := TEnPsdGraphic.Create; h := TEnPspGraphic.Create; r := BoolToStr(g.QuickRead, True) + BoolToStr(h.QuickRead, True); "
         "g.QuickRead := True; h.QuickRead := True; result := r + ' ' + BoolToStr(g.QuickRead and h.QuickRead, True)", "FalseFalse True"},
        {"g := TRawGraphic.Create; r := Format('%s %s %s', [BoolToStr(g.QuickRead, True), BoolToStr(g.FastLoad, True), "
         "BoolToStr(g.ForcedHalfSize, True)]); g.QuickRead := not g.QuickRead; g.FastLoad := not g.FastLoad; "
         "g.ForcedHalfSize := not g.ForcedHalfSize; result := r + Format(' %s %s %s', [BoolToStr(g.QuickRead, True), "
         "BoolToStr(g.FastLoad, True), BoolToStr(g.ForcedHalfSize, True)])",
         QStringLiteral("%1 %2 %3 %4 %5 %6").arg(raw.QuickRead() ? "True" : "False").arg(raw.FastLoad() ? "True" : "False")
             .arg(raw.ForcedHalfSize() ? "True" : "False").arg(raw.QuickRead() ? "False" : "True")
             .arg(raw.FastLoad() ? "False" : "True").arg(raw.ForcedHalfSize() ? "False" : "True")},
        {"g := TTiffGraphic.Create; result := Format('%d %d %d %s', [g.Compression, g.RowsPerStrip, g.JpegQuality, "
         "BoolToStr(g.FillOrderLSB2MSB, True)])",
         QStringLiteral("%1 %2 %3 %4").arg(int(tiff.Compression())).arg(tiff.RowsPerStrip()).arg(tiff.JpegQuality())
             .arg(tiff.FillOrderLSB2MSB() ? "True" : "False")},
        // Compression's write accessor checks the picture; JpegQuality only stores.
        {"g := TTiffGraphic.Create; g.Assign(Pic); g.Compression := tcGroup4", QStringLiteral("error: ") + TiffCompressionStr(tcGroup4)},
        {"g := TTiffGraphic.Create; g.Assign(Pic); g.Compression := tcLZW; g.JpegQuality := 5; g.RowsPerStrip := 0; "
         "g.FillOrderLSB2MSB := True; result := Format('%d %d %d %s', [g.Compression, g.JpegQuality, g.RowsPerStrip, "
         "BoolToStr(g.FillOrderLSB2MSB, True)])", "7 5 1 True"},
        {"g := TTiffGraphic.Create; g.DocumentNameTag := 'd'; g.ImageDescriptionTag := 'i'; g.ScannerMakeTag := 'm'; "
         "g.ScannerModelTag := 'o'; g.PageNameTag := 'p'; g.SoftwareTag := 's'; g.DateTimeTag := 't'; g.ArtistTag := 'a'; "
         "g.HostComputerTag := 'h'; g.AnnotationTag := 'n'; result := g.DocumentNameTag + g.ImageDescriptionTag + "
         "g.ScannerMakeTag + g.ScannerModelTag + g.PageNameTag + g.SoftwareTag + g.DateTimeTag + g.ArtistTag + "
         "g.HostComputerTag + g.AnnotationTag", "dimopstahn"},
        {"g := TTiffGraphic.Create; c := g.CustomTags[CMaxCustomTag]; result := c.ClassName + ' ' + IntToStr(CMinCustomTag)",
         "TCustomTiffTag 1"},
        {"result := TiffCompressionStr(tcLZW)", TiffCompressionStr(tcLZW)},
        {"RaiseTiffError('bad strip')", "error: ETiffError bad strip"},
        {"try RaiseTiffError('bad strip') except on E: ETiffError do result := E.ClassName + ': ' + E.Message; end",
         "ETiffError: ETiffError bad strip"},
        {"result := IntToStr(pcLow) + IntToStr(pcHigh) + IntToStr(pmAscii) + IntToStr(pmBinary) + IntToStr(tcNone) + "
         "IntToStr(tcJPEG) + IntToStr(CAnnotationTag)", "0201060"},
        {"result := MinEmbeddedJpgSize", Num(double(MinEmbeddedJpgSize))},
    });
}

// These names stand for the program's own global variables, not for copies: what a script writes
// is seen in C++ and would stay for later tests, so the old values are kept and put back.
TEST_F(ImagingLibraries, UnitVariablesOfTheFormatsReadAndWriteTheProgramsOwn)
{
    const QString rawName = dcRawFilename;
    const bool ignore = IgnorePNGWarnings;
    const int64_t minJpg = MinEmbeddedJpgSize;
    // Starts without a converter name, whatever the program has set, so that the first row can
    // expect False.
    dcRawFilename.clear();
    // The second row names a converter that does not exist and still expects RawSupported to be
    // True: the answer depends on a name being set, not on the file behind it.
    ExpectRows(S, {
        {"result := BoolToStr(RawSupported, True) + ' [' + dcRawFilename + ']'", "False []"},
        {"dcRawFilename := '/no/such/converter.so'; result := BoolToStr(RawSupported, True) + ' ' + dcRawFilename",
         "True /no/such/converter.so"},
        {"IgnorePNGWarnings := not IgnorePNGWarnings; MinEmbeddedJpgSize := 1234", ""},
    });
    EXPECT_EQ(dcRawFilename, QStringLiteral("/no/such/converter.so"));
    EXPECT_EQ(IgnorePNGWarnings.load(), !ignore);
    EXPECT_EQ(MinEmbeddedJpgSize, 1234);
    // The checks above are EXPECTs, which carry on after a failure, so these lines also run when
    // one of them does not hold.
    dcRawFilename = rawName;
    IgnorePNGWarnings = ignore;
    MinEmbeddedJpgSize = minJpg;
}

// ---- "EnMisc" ---------------------------------------------------------------------------------------------

TEST_F(ImagingLibraries, MiscRoutinesAnswerAsTheImageLibrarysRoutines)
{
    // Used for its folder alone. The two calls in the script may give other file names, so just
    // the folder and the extension are compared.
    const QString tempName = GetTempFileName(QStringLiteral("brs"), QStringLiteral(".png"));
    // A script passes the date first and the format second, the reverse of the C++ routines, so
    // the arguments change places between a row and its answer. IncWrap goes from the top, 10, to
    // 0, and DecWrap from 0 to 10. AreFlagsSet(4, 5) is False because 5 needs bits 4 and 1
    // together. In the errors on by-reference arguments the count starts at 0: the second argument
    // is "argument 1".
    ExpectRows(S, {
        {"result := DateToDateStr(45356.25, 'dd/mm/yyyy')", DateToDateStr(QStringLiteral("dd/mm/yyyy"), 45356.25)},
        {"result := TimeToTimeStr(45356.25, 'hh:nn')", TimeToTimeStr(QStringLiteral("hh:nn"), 45356.25)},
        {"result := IntToStr(MinInteger(3, -2)) + ' ' + IntToStr(MaxInteger(3, -2))", "-2 3"},
        {"result := FloatToStr(MinFloat(1.5, 2.5)) + ' ' + FloatToStr(MaxFloat(1.5, 2.5))", "1.5 2.5"},
        {"result := RoundFloat(2.345, 2)", Num(RoundFloat(2.345, 2))},
        {"result := Power(2, 10)", Num(Power(2, 10))},
        {"result := FloatToStr(BoundFloat(5.5, 0, 3)) + ' ' + IntToStr(BoundInteger(-1, 0, 10))", "3 0"},
        {"result := IntToStr(IncWrap(10, 0, 10)) + ' ' + IntToStr(IncWrap(4, 0, 10)) + ' ' + IntToStr(DecWrap(0, 0, 10))", "0 5 10"},
        {"result := SafeTrunc(-2.7)", "-2"},
        {"result := SafeTrunc(1e30)", "error: EnMisc unit: Error in SafeTrunc."},
        {"result := BoolToStr(IsOdd(3), True) + ' ' + BoolToStr(IsOdd(4), True)", "True False"},
        {"result := BoolToStr(AreFlagsSet(7, 5), True) + ' ' + BoolToStr(AreFlagsSet(4, 5), True)", "True False"},
        {"result := FloatToStr(InchesToCm(2)) + ' ' + FloatToStr(CmToInches(5.08))", Num(InchesToCm(2)) + ' ' + Num(CmToInches(5.08))},
        {"result := IntToStr(InchesToPixels(1.5, 300)) + ' ' + FloatToStr(PixelsToInches(450, 300))",
         QStringLiteral("%1 %2").arg(InchesToPixels(1.5, 300)).arg(Num(PixelsToInches(450, 300)))},
        {"result := PixelsToInches(450, 0)", "error: "},
        {"result := IntToStr(Ceiling(1.2)) + ' ' + IntToStr(Floor(-1.2))", "2 -2"},
        // The record's Right and Bottom belong to the rectangle.
        {"result := IntToStr(RectWidth(Rect(0, 0, 10, 10))) + ' ' + IntToStr(RectHeight(Rect(0, 5, 3, 9)))",
         QStringLiteral("%1 %2").arg(RectWidth(QRect(QPoint(0, 0), QPoint(10, 10)))).arg(RectHeight(QRect(QPoint(0, 5), QPoint(3, 9))))},
        {"result := RectWidth(nil)", "error: "},
        {"result := AddBackSlashToPath('/tmp') + ' ' + AddBackSlashToPath('/tmp/')", "/tmp/ /tmp/"},
        {"result := ExtractFilePath(GetTempFileName('brs', '.png')) + ' ' + ExtractFileExt(GetTempFileName('brs', '.png'))",
         QFileInfo(tempName).absolutePath() + QStringLiteral("/ .png")},
        {"a := 1; b := 2; SwapIntegers(a, b); result := IntToStr(a) + IntToStr(b)", "21"},
        // A constant in a by-reference place: the routine runs, the write-back is refused.
        {"a := 1; SwapIntegers(a, 2)", "error: Method expects argument 1 as variable reference"},
        {"a := 1; try SwapIntegers(a, 2) except end; result := IntToStr(a)", "1"},
        {"result := (CInchesPerMeter = 1 / 0.0254) and (CInchesPerMeter <> 39.37)", "True"},
        {"result := FloatToStr(CCentimetersPerInch) + ' ' + FloatToStr(CMetersPerInch)", "2.54 0.0254"},
        {"result := IntToStr(ifBlackWhite) + IntToStr(ifGray16) + IntToStr(ifGray256) + IntToStr(ifColor16) + "
         "IntToStr(ifColor256) + IntToStr(ifTrueColor)", "012345"},
        {"try raise EVavuvuroError.Create('x') except on E: EVavuvuroError do result := E.ClassName; end", "EVavuvuroError"},
    });
}

// The nesting count belongs to the whole program, so the test compares with the count it found and
// leaves it as it was.
TEST_F(ImagingLibraries, HourglassNestsAsTheLibraryDefinesAndARunClosesWhatItLeftOpen)
{
    const int before = HourglassCount();
    // Two Begins and one End leave one level open, yet the count afterwards equals `before`: the
    // end of the run closes it.
    ExpectRows(S, {{"BeginHourglass; BeginHourglass; EndHourglass", ""}});
    EXPECT_EQ(HourglassCount(), before);
    // The binding adds no balancing: an End without a Begin counts down as the library does.
    ExpectRows(S, {{"EndHourglass", ""}});
    // The end of a run closes levels left open but does not make up for an End too many, so the
    // count stays one lower.
    EXPECT_EQ(HourglassCount(), before - 1);
    // Makes up for the script's extra End, so that later tests find the count they expect.
    BeginHourglass();
    EXPECT_EQ(HourglassCount(), before);
}

// First puts a recording function in place of the real start to see how the command line is split,
// then runs real programs to see the answers for a normal exit, a failed start and a killed
// program.
TEST_F(ImagingLibraries, ExecWaitRunsTheProgramWithoutAShellAndWritesItsExitCode)
{
    std::vector<QStringList> started;
    // Notes the program and its arguments, starts nothing and reports exit code 7. The call
    // returns the runner that was in place, which has to be kept for putting it back.
    const TExecWaitRunner previous = SetExecWaitRunner([&started](const QString& program, const QStringList& args, int& exitCode) {
        started.push_back(QStringList{program} + args);
        exitCode = 7;
        return true;
    });
    ExpectRows(S, {{"c := 0; r := ExecWait('convert \"my file.png\" out.jpg; rm -rf x', True, c); "
                    "result := BoolToStr(r, True) + ' ' + IntToStr(c)", "True 7"}});
    // The recorder refers to the local list `started` and must not stay installed. The rows
    // further down also need the real runner.
    SetExecWaitRunner(previous);
    ASSERT_EQ(started.size(), 1U);
    // Quotes hold "my file.png" together and are removed. The semicolon has no special meaning: it
    // stays on "out.jpg;", and rm arrives as a plain argument of convert and not as a command.
    EXPECT_EQ(started[0], (QStringList{"convert", "my file.png", "out.jpg;", "rm", "-rf", "x"}));
    const QString marker = Path(QStringLiteral("ran"));
    // The first row gets a shell because the script names sh itself, and its exit code 3 reaches
    // c. If the program cannot start, or a signal ends it, the answer is False and c keeps its 5.
    // A constant as the exit code is refused.
    ExpectRows(S, {
        {QStringLiteral("c := 0; r := ExecWait('sh -c \"touch %1; exit 3\"', False, c); result := BoolToStr(r, True) + ' ' + IntToStr(c)")
             .arg(marker),
         "True 3"},
        {"c := 5; r := ExecWait('/no/such/program', False, c); result := BoolToStr(r, True) + ' ' + IntToStr(c)", "False 5"},
        {"c := 5; r := ExecWait('sh -c \"kill -9 $$\"', False, c); result := BoolToStr(r, True) + ' ' + IntToStr(c)", "False 5"},
        {"r := ExecWait('true', False, 4)", "error: Method expects argument 2 as variable reference"},
    });
    // The file was made by the program started in the first row, so that row ran a real process
    // and did not just report one.
    EXPECT_TRUE(QFileInfo::exists(marker));
    // With a constant for the exit code the program still runs; the write-back is what is refused.
    const QString second = Path(QStringLiteral("ran-too"));
    ExpectRows(S, {{QStringLiteral("ExecWait('touch %1', False, 4)").arg(second),
                    "error: Method expects argument 2 as variable reference"}});
    EXPECT_TRUE(QFileInfo::exists(second));
}

// The run's end (here its time limit) ends the wait; the program goes on and is not waited for.
TEST_F(ImagingLibraries, TheRunsEndEndsTheWaitOfExecWaitAndTheProgramGoesOn)
{
    // The program creates this file after its sleep, so its presence would show that the run
    // waited to the end.
    const QString marker = Path(QStringLiteral("late"));
    S.TimeLimitMs = 200;
    // The program sleeps for 5 seconds against a limit of 200 milliseconds. By the time it wakes,
    // the temporary folder may be gone, and the error of touch is then thrown away and not printed
    // among the test results.
    S.SetSourceText(QStringLiteral("var c; begin ExecWait('sh -c \"sleep 5; touch %1 2>/dev/null\"', False, c); end.").arg(marker));
    try {
        // Has to end in the time limit's exception; coming back normally would mean that the wait
        // had run its course or the limit had no effect.
        S.Execute();
        ADD_FAILURE() << "the run was not ended";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("time limit"))) << e.Message().toStdString();
    }
    // Execute came back while the program was still asleep, so the file cannot be there yet.
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// ---- Events ----------------------------------------------------------------------------------------------

TEST_F(ImagingLibraries, AProgressRoutineRunsDuringALoadWithRisingPercentages)
{
    TJpegGraphic jpeg;
    // Three hundred rows give the loader several points at which to report progress; the checks
    // below need at least three reports.
    jpeg.NewImage(64, 300, ifTrueColor, nullptr, 0, 0);
    jpeg.Fill(MakeRgb(9, 99, 199));
    const QString path = Path(QStringLiteral("tall.jpg"));
    jpeg.SaveToFile(path);
    // The routine adds each percentage with a space before it. Trim removes the first space, which
    // would otherwise become an empty first entry when the text is split.
    const QString source = QStringLiteral(
        "var seen;\n"
        "procedure Progress(Sender: TObject; Percent: Integer);\n"
        "begin seen := seen + ' ' + IntToStr(Percent); end;\n"
        "var g, f;\n"
        "begin\n"
        "  seen := '';\n"
        "  g := TJpegGraphic.Create; g.OnProgress := @Progress;\n"
        "  f := TFileStream.Create(%1, fmOpenRead); g.LoadFromStream(f); f.Free;\n"
        "  result := Trim(seen);\n"
        "end.").arg(Quoted(path));
    const QStringList seen = RunScriptText(S, source).split(QLatin1Char(' '));
    // At least one report must come between the 0 and the 100. If the script failed, the list
    // holds the words of its error, which are printed here.
    ASSERT_GE(seen.size(), 3) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seen.first(), QStringLiteral("0"));
    EXPECT_EQ(seen.last(), QStringLiteral("100"));
    // Strictly greater: a percentage reported twice fails as much as one that goes back.
    for (int i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].toInt(), seen[i - 1].toInt()) << seen.join(QLatin1Char(' ')).toStdString();
}

// A graphic a script routine hands the program stays the script's, whatever FreeGraphic says.
TEST_F(ImagingLibraries, AGetGraphicRoutineHandsItsGraphicAndNeverItsOwnership)
{
    // `made` is a global of the script, so the graphic survives the call that created it and a
    // later call can hand out the same one. The main block is empty; the routine is called from
    // C++ below.
    S.SetSourceText(QStringLiteral(
        "var made, asked;\n"
        "function Page(ImageNo: Integer; FreeGraphic: Boolean): TDibGraphic;\n"
        "begin asked := ImageNo; if FreeGraphic then made := TDibGraphic.Create; made.Assign(Pic); result := made; end;\n"
        "begin end."));
    S.Execute();
    // The adapter is found by the C++ signature of the event, the same one that the registration
    // test ties to TGetGraphicMethod.
    const TatEventAdapter* adapter = TatEventAdapters::Find(std::type_index(typeid(TDibGraphic*(int, bool&))));
    ASSERT_NE(adapter, nullptr);
    // Turns the script's routine, given by name, into an event that C++ calls like one of its own.
    const TGetGraphicMethod event = TGetGraphicMethod::FromMethod((*adapter)(S, QStringLiteral("Page")));
    // Goes in as true, which sends the routine into the branch that creates the graphic. It must
    // come back false, or the caller would free a graphic that the script still holds.
    bool freeGraphic = true;
    TDibGraphic* page = event(3, freeGraphic);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(freeGraphic);
    EXPECT_TRUE(GraphicsIdentical(*page, Pic));
    // Asked with FreeGraphic false, the routine hands the graphic it made before.
    std::vector<Variant> args{Variant(1), Variant(false)};
    // Comparing the pointers shows that the second call returned the very graphic of the first and
    // not an equal copy.
    EXPECT_EQ(S.ExecuteSubroutine(QStringLiteral("Page"), args).ToObject(), page);
}

// ---- Bad input ------------------------------------------------------------------------------------------

struct TDamagedFile {
    // Names the format class, the file extension and the exact error class that a cut file must
    // raise.
    const char* Class;
    const char* Extension;
    const char* ErrorClass;
    // Null unless a row gives a fourth value; the test then writes the file with the class itself.
    const char* Seed = nullptr;   // the file to cut for the formats that are only read
};
// JPEG, PNG, TIFF, DCX and TGA raise an error class of their own, the other formats
// EVavuvuroError. The script answers with the name of the class it caught, so another class
// derived from the wanted one does not pass.
const TDamagedFile DamagedFiles[] = {
    {"TJpegGraphic", "jpg", "EJpegError"},   {"TPngGraphic", "png", "EPNGError"},   {"TTiffGraphic", "tif", "ETiffError"},
    {"TDcxGraphic", "dcx", "EDcxError"},     {"TTgaGraphic", "tga", "ETgaError"},   {"TBitmapGraphic", "bmp", "EVavuvuroError"},
    {"TPcxGraphic", "pcx", "EVavuvuroError"}, {"TPpmGraphic", "ppm", "EVavuvuroError"}, {"TIconGraphic", "ico", "EVavuvuroError"},
    {"TMetaFileGraphic", "wmf", "EVavuvuroError", "wmf/placeable.wmf"}, {"TEPSGraphic", "eps", "EVavuvuroError", "eps/tiff.eps"},
    {"TEnPsdGraphic", "psd", "EVavuvuroError", "psd/rgb8rle.psd"}, {"TEnPspGraphic", "psp", "EVavuvuroError", "psp/v3_rle_24.psp"},
};

// Loads a shortened file into a graphic that already holds Pic. Two things are checked: the class
// of the error, and that the failed load left the old picture whole.
TEST_F(ImagingLibraries, ADamagedFileEndsInItsFormatsErrorClassAndLeavesTheGraphicAsItWas)
{
    for (const TDamagedFile& d : DamagedFiles) {
        SCOPED_TRACE(d.Class);
        // The format's own file, cut off after its first 40 bytes.
        QBuffer whole;
        whole.open(QIODevice::ReadWrite);
        // Takes the complete file from the corpus for classes that are only read, and from the
        // class's own SaveToStream for the others.
        if (d.Seed) {
            QFile seed(CorpusDir() + QLatin1String(d.Seed));
            ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
            whole.write(seed.readAll());
        } else {
            std::unique_ptr<TDibGraphic> writer = NewOfClass(d.Class);
            ASSERT_NE(writer, nullptr);
            // Large enough that the saved file is longer than 40 bytes; a shorter one would
            // survive the cut and load without an error.
            writer->NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
            writer->Fill(MakeRgb(1, 2, 3));
            writer->SaveToStream(whole);
        }
        const QString path = Path(QStringLiteral("cut.") + QLatin1String(d.Extension));
        QFile cut(path);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.data().left(40));
        // Puts the 40 bytes on disk before the script opens the file by its path.
        cut.close();
        // The stream is freed after the try block, so it is closed whether or not the load failed.
        // A load that succeeds answers 'loaded', and an error of another class leaves the script
        // as "error: ..."; neither matches the expected text.
        ExpectRows(S, {
            {QStringLiteral("g := %1.Create; g.Assign(Pic); f := TFileStream.Create(%2, fmOpenRead); "
                            "try g.LoadFromStream(f); result := 'loaded'; except on E: %3 do result := E.ClassName; end; f.Free; "
                            "result := result + ' ' + BoolToStr(GraphicsIdentical(g, Pic), True)")
                 .arg(QLatin1String(d.Class), Quoted(path), QLatin1String(d.ErrorClass)),
             QStringLiteral("%1 True").arg(QLatin1String(d.ErrorClass))},
        });
    }
}

// ---- Lifetime -------------------------------------------------------------------------------------------

TEST_F(ImagingLibraries, WhatAScriptKeepsOfAFreedGraphicIsAScriptError)
{
    // A frame, a canvas, a converter, a quantizer and a DC token all depend on the graphic behind
    // them and must report that it was freed. The DC is passed as the source and not the target,
    // so the check has to cover that argument too.
    ExpectRows(S, {
        {"g := TDibGraphic.Create; g.Assign(Pic); g.AddFrame(Pic); f := g.Frames[1]; g.Free; result := f.IsEmpty",
         "error: The object was freed"},
        {"g := TDibGraphic.Create; g.Assign(Pic); c := g.Canvas; g.Free; Pic.Draw(c, Rect(0, 0, 1, 1))", "error: The object was freed"},
        {"g := TDibGraphic.Create; g.Assign(Pal); c := g.RgbToPaletteConverter; g.Free; result := c.GetIndex(CWhiteRgb)",
         "error: The object was freed"},
        {"g := TDibGraphic.Create; g.Assign(Pic); t := TQuantizeThread.Create(g); g.Free; t.Execute", "error: The object was freed"},
        {"g := TDibGraphic.Create; g.Assign(Pic); h := g.DC; g.Free; StretchBltTransparent(Pic.DC, 0, 0, 1, 1, h, 0, 0, 1, 1, 0)",
         "error: The object was freed"},
        // A colour record is the colour itself: it stays readable.
        {"g := TDibGraphic.Create; g.Assign(Pic); c := g.RGB[1, 2]; g.Free; result := c.Green", Num(Pic.GetRGB(1, 2).Green)},
    });
    // Pic was added as a frame to another graphic and handed to several calls; it has gained no
    // frames of its own.
    EXPECT_EQ(Pic.FrameCount(), 0);
}

TEST_F(ImagingLibraries, ATokenIsSpentWhenItsRunEnds)
{
    // One script, run twice. The global variables keep their values between the runs: `runs` tells
    // which run it is, and `h` still has the first run's token when the second tries it.
    S.SetSourceText(QStringLiteral(
        "var h, runs;\n"
        "var g;\n"
        "begin\n"
        "  runs := runs + 1;\n"
        "  if runs = 1 then begin h := Pic.AsDibHandle; g := TDibGraphic.Create; g.AssignFromDIBHandle(h); result := 'made'; end\n"
        "  else begin g := TDibGraphic.Create; g.AssignFromDIBHandle(h); end;\n"
        "end."));
    // In the run that created it the token is good, so the refusal below comes from the end of
    // that run and not from a bad token.
    EXPECT_EQ(S.Execute().ToString(), QStringLiteral("made"));
    try {
        S.Execute();
        ADD_FAILURE() << "a spent token was taken";
    } catch (const EScriptError& e) {
        // Execute is called directly here, so the message comes without the "error: " that
        // RunScriptText puts in front.
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid handle"));
    }
}

// ---- Threads ----------------------------------------------------------------------------------------------

TEST_F(ImagingLibraries, AGraphicFreedWhileItsOptimizedPaletteIsMadeWaitsForIt)
{
    // A setting for the whole program, put back to false below. ExpectRows does not leave the test
    // on a failure, so the second call is reached then too.
    SetPaletteScreen(true);
    ExpectRows(S, {{"g := TDibGraphic.Create; g.Assign(Pic); g.CreateOptimizedPalette; g.Free; "
                    "g := TDibGraphic.Create; g.Assign(Pic); g.CreateOptimizedPalette; g.Clear; result := g.IsEmpty", "True"}});
    SetPaletteScreen(false);
}

// ---- Peers --------------------------------------------------------------------------------------------------

TEST_F(ImagingLibraries, PeersReadWhatTheFormatOptionsWrote)
{
    const QString jpg = Path(QStringLiteral("q.jpg"));
    const QString tif = Path(QStringLiteral("t.tif"));
    const QString ppm = Path(QStringLiteral("p.ppm"));
    const QString source = QStringLiteral(
        "var g, f;\n"
        "begin\n"
        "  g := TJpegGraphic.Create; g.Assign(Pic); g.SaveQuality := 75;\n"
        "  f := TFileStream.Create(%1, fmCreate); g.SaveToStream(f); f.Free;\n"
        "  g := TTiffGraphic.Create; g.Assign(Pic); g.Compression := tcLZW; g.ImageDescriptionTag := 'Harbour at dawn';\n"
        "  g.ArtistTag := 'R. Ivadadu';\n"
        "  f := TFileStream.Create(%2, fmCreate); g.SaveToStream(f); f.Free;\n"
        "  g := TPpmGraphic.Create; g.Assign(Pic); g.Mode := pmAscii;\n"
        "  f := TFileStream.Create(%3, fmCreate); g.SaveToStream(f); f.Free;\n"
        "end.").arg(Quoted(jpg), Quoted(tif), Quoted(ppm));
    // The script sets no result, so an empty answer means it ran to its end; an error would stand
    // here as text, and the files would not be worth reading.
    ASSERT_EQ(RunScriptText(S, source), QString());
    // ImageMagick works the quality out from the JPEG's own tables, so the 75 must have shaped the
    // file and not just the property.
    EXPECT_EQ(brs::test::PeerToolText(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), jpg}),
              QStringLiteral("75"));
    const QString info = brs::test::PeerToolText(QStringLiteral("tiffinfo"), {tif});
    EXPECT_TRUE(info.contains(QLatin1String("Compression Scheme: LZW"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("ImageDescription: Harbour at dawn"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Artist: R. Ivadadu"))) << info.toStdString();
    QFile file(ppm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Makes sure the lines read below exist before they are indexed.
    ASSERT_GE(lines.size(), 3);
    // P3 marks the text form of a PPM, which is what pmAscii asks for.
    EXPECT_EQ(lines[0], QByteArray("P3"));
    EXPECT_EQ(lines[1], QByteArray("# Created By Zovazevi Ridir Ivadadu"));
    // ImageMagick reads the same pixels: red, green and blue bytes of each, row by row.
    QByteArray want;
    for (int y = 0; y < Pic.Height(); ++y)
        for (int x = 0; x < Pic.Width(); ++x) {
            // Collects 4 x 3 pixels of three bytes, 36 in all, in the order of the raw rgb output
            // requested below.
            const TRgb c = Pic.GetRGB(x, y);
            want += char(c.Red);
            want += char(c.Green);
            want += char(c.Blue);
        }
    // Compared as hexadecimal text, so that a difference can be read in the failure message.
    EXPECT_EQ(brs::test::RunPeerTool(QStringLiteral("convert"), {ppm, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")}).toHex(),
              want.toHex());
}

// ---- Basic-syntax scripts ----------------------------------------------------------------------------------

TEST_F(ImagingLibraries, BasicScriptsReachTheSameMembers)
{
    // The language is set on this test's own scripter, so the other tests go on in Pascal.
    S.SetLanguage(slBasic);
    // Whole scripts with their own Dim lines: ExpectRows cannot be used, as it wraps its rows in a
    // Pascal main block. The rows cover what differs in the syntax, such as Set for objects, round
    // brackets for an indexed property and calls without brackets.
    const struct {
        const char* Case;
        QString Script;
        QString Want;
    } cases[] = {
        {"a colour record", "Dim c\nSet c = Pic.RGB(2, 1)\nResult = CStr(c.Red) & \" \" & CStr(c.Blue)",
         QStringLiteral("%1 %2").arg(Pic.GetRGB(2, 1).Red).arg(Pic.GetRGB(2, 1).Blue)},
        {"a format class and its options", "Dim g\nSet g = TTiffGraphic.Create\ng.Assign Pic\ng.Compression = tcLZW\n"
                                           "Result = CStr(g.Compression) & \" \" & TiffCompressionStr(g.Compression)",
         QStringLiteral("7 ") + TiffCompressionStr(tcLZW)},
        {"by reference", "Dim a, b\na = 1\nb = 2\nSwapIntegers a, b\nResult = CStr(a) & CStr(b)", "21"},
        {"a constant by reference", "Dim d, p\nPic.SaveToClipboardFormat 2, d, p", "error: "},
        {"a handle", "Dim g\nSet g = TDibGraphic.Create\ng.AssignFromDIBHandle Pic.AsDibHandle\nResult = CStr(GraphicsIdentical(g, Pic))",
         "True"},
    };
    for (const auto& c : cases) {
        const std::string got = RunScriptText(S, c.Script).toStdString();
        // An expected "error: " accepts any message; other answers must match in full.
        if (c.Want == QLatin1String("error: ")) EXPECT_EQ(got.rfind("error: ", 0), 0U) << c.Case << ": " << got;
        else EXPECT_EQ(got, c.Want.toStdString()) << c.Case;
    }
}

// ---- The members the call table above leaves out ---------------------------------------------------------

TEST_F(ImagingLibraries, FileLoadersDestructorsAndTheCanvasRoutines)
{
    // These two formats are only read, so their files come from the corpus; the STN file is
    // written by hand below.
    const QString psd = CorpusDir() + QStringLiteral("psd/rgb8rle.psd");
    const QString psp = CorpusDir() + QStringLiteral("psp/v3_rle_24.psp");
    const QString stn = Path(QStringLiteral("a.stn"));
    QFile stnFile(stn);
    ASSERT_TRUE(stnFile.open(QIODevice::WriteOnly));
    stnFile.write("STN");
    // Closed before the loaders open the same path, so that they find the three bytes.
    stnFile.close();
    // Goes with `files` by position: loader i reads file i, so the two lists must keep the same
    // order and length.
    const char* const loaders[] = {"TEnPsdGraphic", "TEnPspGraphic", "TStnGraphic"};
    const QString files[] = {psd, psp, stn};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(loaders[i]);
        // Lives for one round. The name Want is given the new graphic at the start of each round,
        // before the script compares with it.
        std::unique_ptr<TDibGraphic> want = NewOfClass(loaders[i]);
        want->LoadFromFile(files[i]);
        S.AddObject(QStringLiteral("Want"), want.get());
        ExpectRows(S, {{QStringLiteral("g := %1.Create; g.LoadFromFile(%2); result := GraphicsIdentical(g, Want)")
                            .arg(QLatin1String(loaders[i]), Quoted(files[i])),
                        "True"}});
    }
    // RAW: as the reader answers without a converter, or with it.
    QString rawWant = QStringLiteral("loaded");
    // The file does not exist, and what the reader says depends on whether a converter is set. The
    // C++ reader is asked first, and the script must give the same message or load as it did.
    try {
        TRawGraphic raw;
        raw.LoadFromFile(Path(QStringLiteral("none.cr2")));
    } catch (const Exception& e) {
        rawWant = QStringLiteral("error: ") + e.Message();
    }
    InstallCanvasResolver();  // as the program's wiring does
    // The C++ call draws its text on this copy, so Pic is still unmarked when the scripts start.
    TDibGraphic canvasCopy;
    canvasCopy.Assign(&Pic);
    int centered = 0;
    {
        // The block ends the canvas's life before the scripts run; just the number returned by
        // CenterText is kept for the comparison.
        TDibCanvas canvas = canvasCopy.Canvas();
        centered = CenterText(*canvas, QStringLiteral("Hi"), 1, QRect(0, 0, 4, 3));
    }
    // The script changes the program's own ScreenGamma, so its value is kept here and put back at
    // the end of the test.
    const double gamma = ScreenGamma;
    // Destroy works on graphics the script made itself but is refused for Pic, which belongs to
    // the program. CenterText gets the same text, mode and rectangle as the C++ call above and
    // must return the same number.
    ExpectRows(S, {
        {QStringLiteral("g := TRawGraphic.Create; g.LoadFromFile(%1); result := 'loaded'").arg(Quoted(Path(QStringLiteral("none.cr2")))),
         rawWant},
        {"g := TDibGraphic.Create; g.Destroy; h := TDcxGraphic.Create; h.Destroy; t := TTiffGraphic.Create; t.Destroy; result := 1", "1"},
        {"g := TPngGraphic.Create; g.Assign(Pic); result := GraphicsIdentical(g, Pic)", "True"},
        {"Pic.Destroy", "error: Destroy refused"},
        {"result := CenterText(Pic.Canvas, 'Hi', 1, Rect(0, 0, 4, 3))", Num(centered)},
        {"ScreenGamma := 1.5; result := ScreenGamma", "1.5"},
    });
    // Read in C++ after the run: the script's assignment reached the variable itself and not a
    // copy held by the scripter.
    EXPECT_EQ(ScreenGamma, 1.5);
    ScreenGamma = gamma;
}

}  // namespace
}  // namespace brs::script::test
