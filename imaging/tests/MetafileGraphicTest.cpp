// The metafile format class: WMF and EMF files written by libuemf read to their size and colours over
// any background (libwmf's wmf2svg as a second opinion on WMF sizes), damaged files refused before any
// renderer sees them, and our EMF writer checked field by field, record by record and read back.
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/metafile/EnWmfGr_metafile.h"

#include "FormatTestSupport.h"
#include "ImagingTestUtil.h"
#include "MetafileTestSupport.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>

#include <uemf.h>
#include <uemf_safe.h>
#include <uemf_utf.h>

namespace brs {
namespace {

using testing::CPictureHeight;
using testing::CPictureWidth;

enum class TFile { PlaceableWmf, PlainWmf, Emf, EmfInnerBounds };

QByteArray Picture(TFile kind)
{
    switch (kind) {
    case TFile::Emf: return testing::UemfEmf();
    case TFile::EmfInnerBounds: return testing::UemfEmf(QRect(QPoint(10, 10), QPoint(289, 189)));
    default: return testing::UemfWmf(kind == TFile::PlaceableWmf);
    }
}

const char* Name(TFile kind)
{
    switch (kind) {
    case TFile::Emf: return "EMF";
    case TFile::EmfInnerBounds: return "EMF with inner bounds";
    case TFile::PlaceableWmf: return "placeable WMF";
    default: return "plain WMF";
    }
}

QString LoadFailure(TMetaFileGraphic& g, QByteArray bytes)
{
    return test::Message([&] { testing::LoadFromBytes(g, bytes); });
}

// The number of text pixels in the picture's text area.
int TextPixels(const TDibGraphic& g)
{
    int text = 0;
    for (int y = testing::CTextArea.top(); y <= testing::CTextArea.bottom(); ++y)
        for (int x = testing::CTextArea.left(); x <= testing::CTextArea.right(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            text += testing::IsTextPixel(qRgb(c.Red, c.Green, c.Blue));
        }
    return text;
}

// The placeable WMF and the EMF say their size; the plain WMF is sized by its drawing's bounds below.
TEST(MetafileGraphic, PicturesLoadToTheirSizeAndColoursOverTheBackground)
{
    for (TFile kind : {TFile::PlaceableWmf, TFile::Emf, TFile::EmfInnerBounds}) {
        const QByteArray file = Picture(kind);
        for (TRgb background : {CWhiteRgb, CBlackRgb, MakeRgb(255, 255, 0)}) {
            SCOPED_TRACE(::testing::Message() << Name(kind) << " over " << std::hex << background.AsInteger());
            TMetaFileGraphic g;
            g.SetBackgroundColor(background);
            testing::LoadFromBytes(g, file);
            ASSERT_EQ(g.Width(), CPictureWidth);
            ASSERT_EQ(g.Height(), CPictureHeight);
            EXPECT_EQ(g.ImageFormat(), ifTrueColor);
            for (const testing::TSample& s : testing::CSamples) {
                const TRgb c = g.GetRGB(s.X, s.Y);
                const QRgb expected = s.Color ? s.Color : qRgb(background.Red, background.Green, background.Blue);
                if (s.Thin) {
                    // libemf2svg draws every pen 1 pixel wide, here across two rows: at least half of it.
                    EXPECT_LE(std::abs(int(c.Red) - qRed(expected)), 128) << "at " << s.X << ", " << s.Y;
                    EXPECT_LE(std::abs(int(c.Green) - qGreen(expected)), 128) << "at " << s.X << ", " << s.Y;
                    EXPECT_LE(std::abs(int(c.Blue) - qBlue(expected)), 128) << "at " << s.X << ", " << s.Y;
                } else {
                    EXPECT_EQ(qRgb(c.Red, c.Green, c.Blue), expected) << "at " << s.X << ", " << s.Y;
                }
            }
            EXPECT_GT(TextPixels(g), 30) << "the text is drawn";
        }
    }
}

// Sets the screen resolution for one test.
class TScreenDpi {
public:
    explicit TScreenDpi(uint16_t Dpi) : FX(DefaultImageXDpi()), FY(DefaultImageYDpi()) { SetDefaultImageDpi(Dpi, Dpi); }
    ~TScreenDpi() { SetDefaultImageDpi(FX, FY); }

private:
    uint16_t FX, FY;
};

// libwmf's own converter reads the same sizes: a placeable WMF's box at 96 dpi, and a plain WMF's drawing
// bounds, whose units it takes as points, at 72 dpi.
TEST(MetafileGraphic, WmfSizesAgreeWithWmf2svg)
{
    const QString tool = testing::Tool("wmf2svg");
    ASSERT_FALSE(tool.isEmpty()) << "wmf2svg (libwmf-bin) is not installed";
    QTemporaryDir dir;
    for (const auto& [kind, dpi] : {std::pair{TFile::PlaceableWmf, 96}, std::pair{TFile::PlainWmf, 72}}) {
        const QString in = dir.filePath("in.wmf"), out = dir.filePath("out.svg");
        testing::WriteFile(in, Picture(kind));
        const testing::TToolResult r = testing::RunTool(tool, {"-o", out, in});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(R"re(<svg width="(\d+)" height="(\d+)")re").match(QString::fromUtf8(testing::ReadFile(out)));
        ASSERT_TRUE(m.hasMatch());
        const TScreenDpi screen{uint16_t(dpi)};
        TMetaFileGraphic g;
        testing::LoadFromBytes(g, Picture(kind));
        // wmf2svg rounds up what we round down.
        EXPECT_NEAR(g.Width(), m.captured(1).toInt(), kind == TFile::PlainWmf ? 1 : 0) << Name(kind);
        EXPECT_NEAR(g.Height(), m.captured(2).toInt(), kind == TFile::PlainWmf ? 1 : 0) << Name(kind);
    }
}

// A plain WMF drawn over black: every colour of the drawing is there, and the background too.
TEST(MetafileGraphic, APlainWmfIsDrawnWithinItsBounds)
{
    TMetaFileGraphic g;
    g.SetBackgroundColor(CBlackRgb);
    testing::LoadFromBytes(g, Picture(TFile::PlainWmf));
    std::map<uint32_t, int> counts;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) ++counts[g.GetRGB(x, y).AsInteger()];
    for (uint32_t color : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0x000000u})
        EXPECT_GT(counts[color], 200) << std::hex << color;
}

// A pen as wide as the coordinates allow would keep libwmf stamping it for minutes: pens are drawn at most
// 16 pixels wide, so the line across the picture (5 wide, widened to 9000 units here) covers 16 rows.
TEST(MetafileGraphic, WmfPensAreDrawnAtMost16PixelsWide)
{
    QByteArray wmf = testing::UemfWmf(true);
    int pens = 0;
    for (int at = 22 + 18; at + 6 <= wmf.size();) {
        const uint32_t words = qFromLittleEndian<uint32_t>(wmf.constData() + at);
        if (qFromLittleEndian<uint16_t>(wmf.constData() + at + 4) == 0x02FA && ++pens == 2)
            qToLittleEndian<int16_t>(9000, wmf.data() + at + 8);
        if (words < 3) break;
        at += int(words) * 2;
    }
    ASSERT_EQ(pens, 2);
    TMetaFileGraphic g;
    testing::LoadFromBytes(g, wmf);
    int blue = 0;
    for (int y = 0; y < g.Height(); ++y) blue += g.GetRGB(150, y) == MakeRgb(0, 0, 255);
    EXPECT_GE(blue, 14);
    EXPECT_LE(blue, 18);
}

// A 264-byte WMF, found by fuzzing, on one record of which libwmf draws for minutes: loading it (and its
// mask, two more drawings) ends within seconds, refused with a clear message, and a plain picture still
// loads afterwards. Checked in a child process, which the test stops if it hangs.
TEST(MetafileGraphic, DrawingEndsWithinSecondsWhateverTheFileHolds)
{
    const QByteArray hostile = QByteArray::fromBase64(
        "183GmgAAAAAEACwByABgAAAAAACVVgEACQAAA4QAAAACACoAAAAAAAUAAAALAgAAAAAFAAAADALIACwBBwAAAPwCAAD/AAAAAAAEAAAALQEAAAgAAAD6"
        "AgAAASYAAAAA/wAEAAAALQEBAAcAAAAbBAC8Cm4ACgAABQAAABQCZAAAAAUAAAATAmQAKwEqAAAAQw8gAMwAAAACAAIABgAAANj/1/8UAMgAKAAAAAIA"
        "AAACAAAAAQAYAAAAAAAAAAAAxA4AAMQGAAAAAAAAAAAAAAD/AAD/AAAAAP8AAP8AAAAFAAAACQIAAAAABQAAAAIBAQAAAAcAAAAhBQIASGmWABQAAwAA"
        "AAAA");
    ASSERT_EQ(hostile.size(), 264);
    const QByteArray plain = testing::UemfWmf(true);
    const testing::TChildRun run = testing::RunInChild(
        [&] {
            TMetaFileGraphic g;
            const QString message = test::Message([&] { testing::LoadFromBytes(g, hostile); });
            if (!message.startsWith("Metafile is not valid")) return false;
            testing::LoadFromBytes(g, plain);
            return g.Width() == CPictureWidth && !g.UndrawnMask().isNull();
        },
        60, int64_t(2) << 30);
    EXPECT_TRUE(run.Exited) << "signal " << run.Signal;
    EXPECT_EQ(run.ExitCode, 0);
    // Each call into libwmf has a 5-second deadline of the wall clock: the load's drawing meets it.
    EXPECT_LT(run.Seconds, 30.0);
}

// libwmf fills a rectangle point by point over all of its extent: the two 264-byte files found by fuzzing
// hold one of about 28000 x 20000 and 28000 x 13000 pixels on a picture of 300 x 196, and are refused by
// the record check, before anything is drawn, with the rectangle's size. The same file with the rectangle
// over 3 x 3 pictures, or inside the picture, loads.
TEST(MetafileGraphic, ARectangleFarOverThePictureIsRefusedBeforeItIsDrawn)
{
    const QByteArray found = QByteArray::fromBase64(
        "183GmgAAAAAEACwByABgAAAAAACVVgEACQAAA4QAAAACACoAAAAAAAUAAAALAgAACgAFAAAADALIACwBBwAAAPwCAAD/AAAAAAAEAAAALQEAAAgAAAD6"
        "AgAAACYAAAAA/wAEAAAALQEBAAcAAAAbBAA8Cm4ACgAABQAAABQCZAAAAAUAAAATAmQAKwEqAAAAQw8gAMwAAAACAAIAAAAAACgAKAAUAMgAKAAAAAIA"
        "AAACAAAAAQAYAAAAAAAAAAAAxA4AAMQGAAAAAAAAAAAAAAD/AAAJAAAAAP8AAP8AAAAFAAAACQIAAAAABQAAAAIBAQAAAAcAAAAhBQIASGmWABQAAwAA"
        "AAAA");
    const QByteArray earlier = QByteArray::fromBase64(
        "183GmgAAAAAEACwByABgAAAAAACVVgEACQAAA4QAAAACACoAAAAAAAUAAAALAgAAAAAFAAAADALIACwBBwAAAPwCAAD/AAAAAAAEAAAALQEAAAgAAAD6"
        "AgAAASYAAAAA/wAEAAAALQEBAAcAAAAbBAC8Cm4ACgAABQAAABQCZAAAAAUAAAATAmQAKwEqAAAAQw8gAMwAAAACAAIABgAAANj/1/8UAMgAKAAAAAIA"
        "AAACAAAAAQAYAAAAAAAAAAAAxA4AAMQGAAAAAAAAAAAAAAD/AAD/AAAAAP8AAP8AAAAFAAAACQIAAAAABQAAAAIBAQAAAAcAAAAhBQIASGmWABQAAwAA"
        "AAAA");
    ASSERT_EQ(found.size(), 264);
    const qsizetype rectangle = found.indexOf(QByteArray::fromHex("070000001b04"));
    ASSERT_GT(rectangle, 0);
    // The rectangle's bottom, right, top and left.
    const auto withRectangle = [&](int16_t bottom, int16_t right, int16_t top, int16_t left) {
        QByteArray w = found;
        for (const auto& [at, value] : {std::pair{6, bottom}, std::pair{8, right}, std::pair{10, top}, std::pair{12, left}})
            qToLittleEndian<int16_t>(value, w.data() + rectangle + at);
        return w;
    };
    const struct {
        const char* Name;
        QByteArray Wmf;
        const char* Message;  // empty: it loads
    } cases[] = {
        {"found", found, "Metafile is not valid (a rectangle of 361 million pixels on a picture of 300 x 196)"},
        {"found earlier", earlier, "Metafile is not valid (a rectangle of 562 million pixels on a picture of 300 x 196)"},
        {"over 3 x 3 pictures", withRectangle(400, 600, -200, -300), ""},
        {"inside the picture", withRectangle(150, 250, 20, 10), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMetaFileGraphic g;
        const QString message = test::Message([&] { testing::LoadFromBytes(g, c.Wmf); });
        EXPECT_EQ(message.toStdString(), *c.Message ? c.Message : "<no exception>");
        EXPECT_EQ(g.Width(), *c.Message ? 0 : 300);
    }
}

TEST(MetafileGraphic, IsValidStreamKnowsEmfAndPlaceableWmf)
{
    QByteArray emf(100, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const std::pair<QByteArray, bool> cases[] = {
        {emf, true},
        {emf.left(44), true},
        {QByteArray::fromHex("d7cdc69a") + QByteArray(96, '\0'), true},
        {QByteArray::fromHex("d7cdc69a"), true},
        {testing::UemfWmf(false), false},  // a plain WMF has no signature
        {QByteArray(emf).replace(40, 4, "EMF "), false},
        {QByteArray(emf).replace(0, 1, "\2"), false},
        {QByteArray("\1\0\0", 3), false},
    };
    for (const auto& [bytes, valid] : cases) {
        QByteArray data = bytes;
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        TMetaFileGraphic g;
        EXPECT_EQ(g.IsValidStream(in), valid) << bytes.left(8).toHex().toStdString();
        EXPECT_EQ(in.pos(), 0);
    }
}

// Little-endian field writes into a copy of a file.
QByteArray Patched(QByteArray file, int at, uint32_t value, int size = 4)
{
    if (size == 4)
        qToLittleEndian<uint32_t>(value, file.data() + at);
    else
        qToLittleEndian<uint16_t>(uint16_t(value), file.data() + at);
    return file;
}

// The offset of the first WMF record with the function, or -1.
int WmfRecord(const QByteArray& file, uint16_t function)
{
    int at = file.startsWith(QByteArray::fromHex("d7cdc69a")) ? 22 + 18 : 18;
    while (at + 6 <= file.size()) {
        const uint32_t words = qFromLittleEndian<uint32_t>(file.constData() + at);
        if (qFromLittleEndian<uint16_t>(file.constData() + at + 4) == function) return at;
        if (words < 3) return -1;
        at += int(words) * 2;
    }
    return -1;
}

// The offset of the first EMF record of the type, or -1.
int EmfRecord(const QByteArray& file, uint32_t type)
{
    int at = 0;
    while (at + 8 <= file.size()) {
        if (qFromLittleEndian<uint32_t>(file.constData() + at) == type) return at;
        at += int(qFromLittleEndian<uint32_t>(file.constData() + at + 4));
    }
    return -1;
}

TEST(MetafileGraphic, DamagedFilesAreRefusedAndLeaveTheGraphicAsItWas)
{
    const QByteArray wmf = testing::UemfWmf(true), emf = testing::UemfEmf();
    const int rect = WmfRecord(wmf, 0x041B), dib = WmfRecord(wmf, 0x0F43), select = WmfRecord(wmf, 0x012D);
    const int text = WmfRecord(wmf, 0x0521), eof = WmfRecord(wmf, 0x0000);
    const int emfRect = EmfRecord(emf, 43), emfDib = EmfRecord(emf, 81);
    ASSERT_GT(rect, 0);
    ASSERT_GT(dib, 0);
    ASSERT_GT(text, 0);
    ASSERT_GT(emfDib, 0);
    const std::pair<QByteArray, const char*> cases[] = {
        {wmf.left(30), "a short header"},
        {wmf.left(eof), "no end record"},
        {wmf.left(rect + 8), "a record ends early"},
        {Patched(wmf, rect, 2), "a record of 2 words"},
        {Patched(wmf, rect, 0x7FFFFFFF), "a record of 2147483647 words"},
        {Patched(wmf, rect + 4, 0x0999, 2), "an unknown record 0x0999"},
        {Patched(wmf, 14, 0, 2), "no units per inch"},
        {Patched(wmf, 10, 0, 2), "an empty picture box"},
        {Patched(wmf, 22 + 2, 10, 2), "a wrong header"},
        {Patched(wmf, 22 + 10, 1, 2), "more objects than its header declares"},
        {Patched(wmf, select + 6, 77, 2), "object 77 out of range"},
        {Patched(wmf, text + 6, 400, 2), "record 0x0521 too short"},
        {Patched(wmf, dib + 6 + 22 + 4, 0), "a bitmap of 0 x 2 pixels"},
        {Patched(wmf, dib + 6 + 22 + 4, 5000), "bitmap rows past their record"},
        {Patched(wmf, dib + 6 + 22 + 14, 7, 2), "a bitmap of 7 bits per pixel"},
        {Patched(wmf, dib + 6 + 22, 20), "a bitmap header of 20 bytes"},
        {Patched(wmf, dib + 6 + 22, 64), "a bitmap header past its record"},
        {Patched(wmf, dib + 6 + 22 + 32, 300), "a colour table of 300 entries"},
        {Patched(wmf, dib + 6 + 22 + 14, 8, 2), "a colour table past its record"},
        {emf.left(EmfRecord(emf, 14)), "no end record"},
        {Patched(emf, emfRect + 4, 22), "a record of 22 bytes"},
        {Patched(emf, emfRect + 4, 4), "a record of 4 bytes"},
        {Patched(emf, emfRect, 200), "an unknown record 200"},
        {Patched(emf, emfRect, 1), "a misplaced header"},
        {Patched(emf, emfDib + 48, 0x7FFF0000), "a damaged record 81"},
        {Patched(emf, 72, 0), "no reference device"},
        {Patched(emf, EmfRecord(emf, 37) + 8, 7), "object 7 out of range"},
        {Patched(emf, EmfRecord(emf, 39) + 8, 0), "object 0 out of range"},
        {Patched(emf, 56, 1, 2), "object 1 out of range"},
        {Patched(emf, 32, 0), "an empty frame"},
        {Patched(emf, 32, 0x7FFFFFF0), "a picture of 81164736 x 200 pixels"},
    };
    for (const auto& [bytes, why] : cases) {
        TMetaFileGraphic g;
        g.NewImage(3, 2, ifGray256, nullptr, 0, 0);
        g.Fill(MakeRgb(9, 9, 9));
        EXPECT_EQ(LoadFailure(g, bytes).toStdString(),
                  QStringLiteral("Metafile is not valid (%1)").arg(QLatin1String(why)).toStdString());
        EXPECT_EQ(g.Width(), 3) << why;
        EXPECT_EQ(g.ImageFormat(), ifGray256) << why;
        EXPECT_EQ(g.GetRGB(2, 1), MakeRgb(9, 9, 9)) << why;
    }
}

// Text given as glyph indices would send libemf2svg to fontconfig, which it shuts down after: it is left
// out, and text drawn afterwards still shows.
TEST(MetafileGraphic, EmfTextOfGlyphIndicesIsLeftOut)
{
    QByteArray glyphs = testing::UemfEmf();
    const int text = EmfRecord(glyphs, 84);
    ASSERT_GT(text, 0);
    qToLittleEndian<uint32_t>(0x0010, glyphs.data() + text + 52);  // ETO_GLYPH_INDEX
    for (int i = 0; i < 3; ++i) {
        TMetaFileGraphic g;
        testing::LoadFromBytes(g, glyphs);
        EXPECT_EQ(TextPixels(g), 0);
        EXPECT_EQ(g.GetRGB(50, 35), MakeRgb(255, 0, 0));
        testing::LoadFromBytes(g, testing::UemfEmf());
        EXPECT_GT(TextPixels(g), 30);
    }
}

TEST(MetafileGraphic, LoadingReportsItsProgress)
{
    TMetaFileGraphic g;
    std::vector<int> reports;
    g.OnProgress = TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t p) { reports.push_back(p); }, &reports);
    testing::LoadFromBytes(g, testing::UemfEmf());
    EXPECT_EQ(reports, std::vector<int>({0, 95, 100}));
    reports.clear();
    testing::SaveToBytes(g);
    EXPECT_EQ(reports, std::vector<int>({0, 5, 100}));
}

// Our EMF of a 3 x 2 image at 96 dpi: the header, one 24-bit EMR_STRETCHDIBITS, EMR_EOF.
TEST(MetafileGraphic, SavingWritesOneBitmapAsAnEnhancedMetafile)
{
    TMetaFileGraphic g;
    g.NewImage(3, 2, ifTrueColor, nullptr, 0, 0);
    const TRgb colors[2][3] = {{MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255)},
                               {MakeRgb(1, 2, 3), MakeRgb(250, 251, 252), MakeRgb(128, 64, 32)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) g.SetRGB(x, y, colors[y][x]);
    const QByteArray file = testing::SaveToBytes(g);

    QByteArray expected;
    const auto u32 = [&](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        expected.append(b, 4);
    };
    const auto u16 = [&](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        expected.append(b, 2);
    };
    // EMR_HEADER: bounds (0, 0, 2, 1); frame 3 x 2 pixels at 96 dpi in 0.01 mm (79.375 -> 79, 52.9 -> 53);
    // " EMF", version 1.0, 88 + 144 + 20 bytes, 3 records, 1 handle; a device of 960 pixels in 254 mm.
    for (uint32_t v : {1u, 88u, 0u, 0u, 2u, 1u, 0u, 0u, 79u, 53u, 0x464D4520u, 0x10000u, 252u, 3u}) u32(v);
    u16(1);
    u16(0);
    for (uint32_t v : {0u, 0u, 0u, 960u, 960u, 254u, 254u}) u32(v);
    // EMR_STRETCHDIBITS: 80 + 40 + 2 rows of 12 bytes; to (0, 0) 3 x 2 from (0, 0) 3 x 2; bitmap header at
    // 80 (40 bytes), rows at 120 (24 bytes); DIB_RGB_COLORS, SRCCOPY.
    for (uint32_t v : {81u, 144u, 0u, 0u, 2u, 1u, 0u, 0u, 0u, 0u, 3u, 2u, 80u, 40u, 120u, 24u, 0u, 0x00CC0020u, 3u, 2u})
        u32(v);
    // BITMAPINFOHEADER: 3 x 2, 1 plane, 24 bits, BI_RGB, 24 bytes, 3780 pixels a metre (96 dpi).
    for (uint32_t v : {40u, 3u, 2u}) u32(v);
    u16(1);
    u16(24);
    for (uint32_t v : {0u, 24u, 3780u, 3780u, 0u, 0u}) u32(v);
    // Rows bottom-up, blue, green, red, padded to 12 bytes.
    expected += QByteArray::fromHex("030201" "fcfbfa" "204080" "000000");
    expected += QByteArray::fromHex("0000ff" "00ff00" "ff0000" "000000");
    // EMR_EOF: no palette entries, offset 16, size 20.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) u32(v);
    EXPECT_EQ(file.toHex().toStdString(), expected.toHex().toStdString());
}

TEST(MetafileGraphic, OurEmfPassesLibuemfAndReadsBackToTheSamePixels)
{
    auto source = testing::MakeNoise(37, 23);
    TMetaFileGraphic g;
    g.Assign(source.get());
    for (const char* name : {"out.emf", "out.wmf"}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(name));
        g.SaveToFile(path);
        const QByteArray file = testing::ReadFile(path);
        // An enhanced metafile also under a .wmf name.
        EXPECT_EQ(qFromLittleEndian<uint32_t>(file.constData()), 1u) << name;
        int records = 0;
        for (int at = 0; at < file.size(); ++records) {
            ASSERT_LE(at + 8, file.size());
            EXPECT_TRUE(U_emf_record_safe(file.constData() + at)) << "record " << records << " of " << name;
            at += int(qFromLittleEndian<uint32_t>(file.constData() + at + 4));
        }
        EXPECT_EQ(records, 3);
        TMetaFileGraphic back;
        back.SetBackgroundColor(MakeRgb(255, 0, 255));
        back.LoadFromFile(path);
        ASSERT_EQ(back.Width(), 37);
        ASSERT_EQ(back.Height(), 23);
        EXPECT_EQ(testing::RgbBytes(back), testing::RgbBytes(*source)) << name;
    }
}

TEST(MetafileGraphic, TheMetafileIsKeptForItsMaskUntilANewImage)
{
    TMetaFileGraphic g;
    EXPECT_TRUE(g.UndrawnMask().isNull());
    testing::LoadFromBytes(g, testing::UemfEmf());
    const QImage mask = g.UndrawnMask();
    ASSERT_EQ(mask.size(), QSize(CPictureWidth, CPictureHeight));
    for (const testing::TSample& s : testing::CSamples) {
        if (s.Thin) continue;
        EXPECT_EQ(mask.pixelIndex(s.X, s.Y), s.Color ? 0 : 1) << s.X << ", " << s.Y;
    }
    TMetaFileGraphic copy;
    copy.Assign(&g);
    EXPECT_EQ(copy.UndrawnMask(), mask);
    // A failed load keeps it.
    EXPECT_NE(LoadFailure(g, QByteArray::fromHex("d7cdc69a")), "<no exception>");
    EXPECT_EQ(g.UndrawnMask(), mask);
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    EXPECT_TRUE(g.UndrawnMask().isNull());
}

// The data model registers WMF and EMF; loading by name then reads either kind.
TEST(MetafileGraphic, RegisteredExtensionsLoadBothKinds)
{
    struct TRegistryReset {
        ~TRegistryReset() { ResetDibGraphicRegistry(); }
    } reset;
    RegisterDibGraphicFormat("WMF", "Windows meta file", &TMetaFileGraphic::StaticClass());
    RegisterDibGraphicFormat("EMF", "Enhanced meta file", &TMetaFileGraphic::StaticClass());
    QTemporaryDir dir;
    for (const auto& [name, kind] : {std::pair{"a.wmf", TFile::PlaceableWmf}, std::pair{"b.EMF", TFile::Emf}}) {
        const QString path = dir.filePath(QLatin1String(name));
        testing::WriteFile(path, Picture(kind));
        std::unique_ptr<TDibGraphic> g = NewDibGraphic(path);
        ASSERT_NE(dynamic_cast<TMetaFileGraphic*>(g.get()), nullptr);
        g->LoadFromFile(path);
        EXPECT_EQ(g->Width(), CPictureWidth) << name;
    }
}

// A 252-byte EMF (one bitmap) whose header puts its description, of no characters, at the end of the
// file: renderers convert a description wherever the header says it lies.
const char* const CEmfDescriptionAtTheEnd =
    "AQAAAFgAAAAAAAAAAAAAAAIAAAABAAAAAAAAAAAAAABPAAAANQAAACBFTUYAAAEA/AAAAAMAAAABAAAAAAAAAPwAAAAAAAAAwAMAAMADAAD+AAAA"
    "/gAAAFEAAACQAAAAAAAAAAAAAAACAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAADAAAAAgAAAFAAAAAoAAAAeAAAABgAAAAAAAAAIADMAAMAAAACAAAA"
    "KAAAAAMAAAACAAAAAQAYAAAAAAAYAAAAxA4AAMQOAAAAAAAAAAAAAAMCAfz7+iBAgAAAAAAA/wD/AP8AAAAAAA4AAAAUAAAAAAAAABAAAAAUAAAA";

// Our test picture with a header that libuemf writes with a description of Text (two strings, each
// ended by a zero, then one zero more).
QByteArray EmfWithDescription(const char* Text, size_t Length)
{
    const QByteArray emf = testing::UemfEmf();
    size_t units = 0;
    uint16_t* description = U_Utf8ToUtf16le(Text, Length, &units);
    char* header = U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(299, 199)),
                                   rectl_set(pointl_set(0, 0), pointl_set(7938, 5292)), nullptr, U_CBSTR(Length), description,
                                   sizel_set(960, 960), sizel_set(254, 254), 0);
    const uint32_t headerSize = qFromLittleEndian<uint32_t>(header + 4);
    QByteArray file(header, int(headerSize));
    free(header);
    free(description);
    file.replace(56, 2, emf.mid(56, 2));  // the object table's size, which the records need
    return file + emf.mid(int(qFromLittleEndian<uint32_t>(emf.constData() + 4)));
}

// The description of an EMF header is kept when it lies inside the header record and dropped (both its
// length and its offset zero) when it does not, before any renderer sees the data; the picture loads
// either way.
TEST(MetafileGraphic, AnEmfDescriptionOutsideItsHeaderIsDropped)
{
    const QByteArray atTheEnd = QByteArray::fromBase64(CEmfDescriptionAtTheEnd);
    ASSERT_EQ(atTheEnd.size(), 252);
    ASSERT_EQ(qFromLittleEndian<uint32_t>(atTheEnd.constData() + 4), 88u);  // the header record's size
    const auto patched = [&](uint32_t Count, uint32_t Offset) {
        QByteArray b = atTheEnd;
        qToLittleEndian<uint32_t>(Count, b.data() + 60);
        qToLittleEndian<uint32_t>(Offset, b.data() + 64);
        return b;
    };
    static const char CText[] = "Brisval\0test picture\0";
    const QByteArray described = EmfWithDescription(CText, sizeof CText);
    const uint32_t describedSize = qFromLittleEndian<uint32_t>(described.constData() + 4);
    const uint32_t describedCount = qFromLittleEndian<uint32_t>(described.constData() + 60);
    const uint32_t describedOffset = qFromLittleEndian<uint32_t>(described.constData() + 64);
    ASSERT_EQ(describedCount, sizeof CText);
    ASSERT_LE(describedOffset + 2 * describedCount, describedSize);
    struct TCase {
        const char* Name;
        QByteArray File;
        uint32_t Count, Offset;  // what the checked data's header says
    };
    const TCase cases[] = {
        {"an offset at the end of the file, no length", atTheEnd, 0, 0},
        {"an offset past the end of the file", patched(0, 4000), 0, 0},
        {"a length at the end of the header", patched(2, 88), 0, 0},
        {"a length running past the header", patched(6, 80), 0, 0},
        {"a length near 2^32", patched(0x80000000u, 88), 0, 0},
        {"a length without an offset", patched(3, 0), 0, 0},
        {"no description", patched(0, 0), 0, 0},
        {"a description inside the header", described, describedCount, describedOffset},
    };
    for (const TCase& c : cases) {
        QByteArray bytes = c.File;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        const metafile::TMetafile m = metafile::ReadMetafile(in, 96);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(m.Data.constData() + 60), c.Count) << c.Name;
        EXPECT_EQ(qFromLittleEndian<uint32_t>(m.Data.constData() + 64), c.Offset) << c.Name;
        TMetaFileGraphic g;
        EXPECT_NO_THROW(testing::LoadFromBytes(g, c.File)) << c.Name;
        EXPECT_GT(g.Width(), 0) << c.Name;
    }
    // The kept description is the text written.
    QByteArray bytes = described;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const metafile::TMetafile m = metafile::ReadMetafile(in, 96);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(m.Data.constData() + describedOffset), describedCount),
              QString::fromUtf8(CText, sizeof CText));
}

}  // namespace
}  // namespace brs
