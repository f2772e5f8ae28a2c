// The anymap format class: hand-built PBM, PGM and PPM files of every form, damaged ones, what we write,
// and files made and read by the Netpbm tools and ImageMagick.
#include "imaging/formats/ppm/EnPpmGr.h"

#include "imaging/formats/bmp/EnBmpGr.h"
#include "FormatTestSupport.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace brs {
namespace {

using testing::GreyDib;
using testing::LoadPage;
using testing::SaveToBytes;

std::unique_ptr<TPpmGraphic> Load(const QByteArray& bytes) { return LoadPage<TPpmGraphic>(bytes); }

// Gives the bytes of source written in one mode. The mode is set on the copy, after the copying
// and before the save, so source stays as it is and can be saved again in the other mode or
// compared with what is read back.
QByteArray Saved(const TDibGraphic& source, TPpmMode mode)
{
    auto g = testing::CopyAs<TPpmGraphic>(source);
    g->SetMode(mode);
    return SaveToBytes(*g);
}

// Every pixel's colour as "r,g,b r,g,b ..." row after row, for readable failures.
std::string Colours(const TDibGraphic& g)
{
    // Each pixel ends in a blank, the last one too, so expected strings need that trailing blank.
    // Rows run into each other without a mark, so a swap of width and height has to be caught by a
    // check of its own.
    std::string s;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            s += std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue) + " ";
        }
    return s;
}

// One file and what reading it must give. Format and Mode follow from the digit after the P: 1 to
// 3 are plain text, 4 to 6 raw, and within each three come bitmap, grey and colour.
struct TReadCase {
    const char* Name;
    QByteArray File;
    TImageFormat Format;
    TPpmMode Mode;
    std::string Colours;  // 2 x 2 pixels (or as wide as the file says)
};

TEST(PpmGraphic, EveryFormReadsToItsPixels)
{
    // In a PBM file 1 is black and 0 is white, so the digits 1 0 / 0 1 give black, white, white,
    // black. In the P4 case each row fills a byte of its own from the top bit: 80 is 1000 0000 and
    // 40 is 0100 0000, where only the first two bits are pixels.
    const std::string bw = "0,0,0 255,255,255 255,255,255 0,0,0 ";
    // Samples are scaled to 0-255 by the file's maxval and rounded: with maxval 15 a sample of 8
    // gives 8 * 255 / 15 = 136, and with 65535 a sample of 32768 gives 127.502, so 128, where
    // cutting off would give 127. Above maxval 255 a raw sample takes two bytes, high byte first.
    // The raw headers give their length without the closing zero, so that the raster follows the
    // last blank directly.
    const TReadCase cases[] = {
        {"P1", "P1\n2 2\n1 0\n0 1\n", ifBlackWhite, pmAscii, bw},
        {"P1 digits without blanks", "P1 2 2 1001", ifBlackWhite, pmAscii, bw},
        {"P1 comments", "P1# a comment\r\n2 # width\n2\n10 01", ifBlackWhite, pmAscii, bw},
        {"P4", QByteArray("P4\n2 2\n", 7) + QByteArray::fromHex("8040"), ifBlackWhite, pmBinary, bw},
        {"P2", "P2\n2 2\n255\n0 17 128 255\n", ifGray256, pmAscii, "0,0,0 17,17,17 128,128,128 255,255,255 "},
        {"P2 maxval 15", "P2\n2 2\n15\n0 1 8 15", ifGray256, pmAscii, "0,0,0 17,17,17 136,136,136 255,255,255 "},
        {"P5", QByteArray("P5 2 2 255\n", 11) + QByteArray::fromHex("001180ff"), ifGray256,
         pmBinary, "0,0,0 17,17,17 128,128,128 255,255,255 "},
        {"P5 16 bits", QByteArray("P5 2 1 65535\n", 13) + QByteArray::fromHex("0000ffff"), ifGray256, pmBinary,
         "0,0,0 255,255,255 "},
        {"P3", "P3\n2 1\n255\n255 0 0  1 2 3\n", ifTrueColor, pmAscii, "255,0,0 1,2,3 "},
        {"P3 maxval 65535", "P3\n2 1\n65535\n65535 0 257  0 32768 65535\n", ifTrueColor, pmAscii,
         "255,0,1 0,128,255 "},
        {"P6", QByteArray("P6\n2 1\n255\n", 11) + QByteArray::fromHex("ff0000010203"), ifTrueColor, pmBinary,
         "255,0,0 1,2,3 "},
        {"P6 16 bits", QByteArray("P6\n1 1\n65535\n", 13) + QByteArray::fromHex("ffff01018000"), ifTrueColor,
         pmBinary, "255,1,128 "},
        {"P6 ends after the raster", QByteArray("P6 1 1 255 ") + QByteArray::fromHex("0a0b0c"), ifTrueColor,
         pmBinary, "10,11,12 "},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto g = Load(c.File);
        EXPECT_EQ(g->ImageFormat(), c.Format);
        EXPECT_EQ(g->Mode(), c.Mode);
        EXPECT_EQ(Colours(*g), c.Colours);
    }
}

// Rows longer than the reader's buffer are read straight into the picture: every pixel lands in its
// place, a following image stays for the next read, and a raster cut short still fails.
TEST(PpmGraphic, WideRawRowsReadWholeAndStopAtTheirEnd)
{
    const int width = 3001, height = 3;  // 9003 bytes a row: more than two buffers
    QByteArray file = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    // Neighbouring bytes differ by 31 or 32 and the pattern repeats after 768 bytes. A row is 9003
    // bytes, 11 repeats and 555 bytes more, so a row read from the wrong offset or shifted by a
    // byte shows up as wrong colours.
    for (int i = 0; i < width * height * 3; ++i)
        file += char((i * 31 + i / 3) & 0xFF);
    const QByteArray next = "P5 1 1 255\n\x2a";
    // QBuffer works on the array it is pointed at and keeps no copy, so the joined bytes need a
    // variable that outlives the stream.
    QByteArray both = file + next;
    QBuffer in(&both);
    in.open(QIODevice::ReadOnly);
    TPpmGraphic g;
    g.LoadFromStream(in);
    ASSERT_EQ(g.Width(), width);
    ASSERT_EQ(g.Height(), height);
    // The header's length varies with the digits of the size, so it is found by taking the 27009
    // raster bytes from the whole.
    const int header = file.size() - width * height * 3;
    // Both ends of each row are checked, and the pixels around byte 4096 of it: pixel 1365 covers
    // bytes 4095 to 4097 and pixel 1366 starts at 4098.
    for (int y = 0; y < height; ++y)
        for (int x : {0, 1, 1365, 1366, 2999, 3000}) {
            const int at = header + (y * width + x) * 3;
            const TRgb c = g.GetRGB(x, y);
            EXPECT_EQ(c.Red, uint8_t(file[at])) << x << "," << y;
            EXPECT_EQ(c.Green, uint8_t(file[at + 1])) << x << "," << y;
            EXPECT_EQ(c.Blue, uint8_t(file[at + 2])) << x << "," << y;
        }
    // Not one byte of the second image may be taken: with the position further on, the next load
    // would miss its magic.
    EXPECT_EQ(in.pos(), file.size());
    TPpmGraphic second;
    second.LoadFromStream(in);
    EXPECT_EQ(second.GetRGB(0, 0).Green, 0x2a);

    // A cut of 2 leaves the last pixel with one byte, 5000 ends inside the last row, and width * 3
    // + 7 removes the last row and 7 bytes of the middle one.
    for (const int cut : {2, 5000, width * 3 + 7}) {
        SCOPED_TRACE(cut);
        QByteArray shortFile = file.left(file.size() - cut);
        QBuffer s(&shortFile);
        s.open(QIODevice::ReadOnly);
        TPpmGraphic h;
        // Stays empty when the load does not throw, so the check on its beginning fails in that
        // case too.
        QString message;
        try {
            h.LoadFromStream(s);
        } catch (const EImageFormatError& e) {
            message = e.Message();
        }
        // The rows a header claims are checked against the bytes present before any row is read.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Image data missing: %1 x %2 pixels claimed").arg(width).arg(height)))
            << message.toStdString();
    }
}

TEST(PpmGraphic, DamagedFilesFailAndLeaveTheGraphicAsItWas)
{
    // The limits are shared by later reads, so the old ones are kept and put back after the loop.
    // The checks in between are EXPECT, since a failing ASSERT would leave the test before that.
    const TImageReadLimits old = ImageReadLimits();
    SetImageReadLimits({1000, old.MaxBytes});
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", ""},
        {"no magic", "P7\n1 1\n"},
        {"other file", "GIF89a"},
        {"header cut", "P6\n2"},
        {"raster short", QByteArray("P6\n2 1\n255\n", 11) + QByteArray::fromHex("ff00")},
        {"plain short", "P2\n2 2\n255\n1 2 3"},
        {"sample over maxval", "P2\n1 1\n10\n11\n"},
        {"P1 digit 2", "P1\n1 1\n2\n"},
        {"letter in samples", "P3\n1 1\n255\n1 x 3\n"},
        {"maxval 0", "P5\n1 1\n0\n\0"},
        {"maxval over 65535", "P5\n1 1\n65536\n\0\0"},
        {"width 0", "P5\n0 1\n255\n"},
        {"width overflow", "P5\n99999999999 1\n255\n"},
        {"over the limits", "P5\n1000 1000\n255\n"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        TPpmGraphic g;
        // A state that a half-done load would disturb: size, format, resolution, one pixel and the
        // mode each have a value to be recognised afterwards. The raw mode matters for the P1, P2
        // and P3 cases, which would turn it to plain if it were set before the samples had been
        // read.
        g.NewImage(3, 2, ifGray256, nullptr, 150, 150);
        g.SetPaletteIndex(1, 1, 77);
        g.SetMode(pmBinary);
        QByteArray bytes = file;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QString message;
        try {
            g.LoadFromStream(in);
        } catch (const EImageFormatError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message == "Not a valid PPM file" || message.startsWith("Image too large") ||
                    message.startsWith("Image data missing"))
            << message.toStdString();
        EXPECT_EQ(g.Width(), 3);
        EXPECT_EQ(g.ImageFormat(), ifGray256);
        EXPECT_EQ(g.GetPaletteIndex(1, 1), 77);
        EXPECT_EQ(g.XDotsPerInch(), 150);
        EXPECT_EQ(g.Mode(), pmBinary);
    }
    SetImageReadLimits(old);
}

TEST(PpmGraphic, WritesTheHeaderAndRasterOfEachForm)
{
    const QByteArray comment = "# Created By Zovazevi Ridir Ivadadu\n";
    // A 10 x 2 bitmap: black at x 0 and 9 of the top row, the rest white.
    auto bw = test::MakeImage(ifBlackWhite, 10, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) bw->SetPaletteIndex(x, y, (y == 0 && (x == 0 || x == 9)) ? 0 : 1);
    // Ten pixels take two bytes a row, the last six bits being padding. Black at 0 and 9 makes
    // 1000 0000 0100 0000, so 80 40, and the white row is 00 00. The bits are the reverse of the
    // palette indices, as index 0 is black here and PBM black is 1.
    EXPECT_EQ(Saved(*bw, pmBinary), "P4\n" + comment + "10 2\n" + QByteArray::fromHex("80400000"));
    // Plain rows do not start on new lines: the 20 digits of both rows share one.
    EXPECT_EQ(Saved(*bw, pmAscii), "P1\n" + comment + "10 2\n1 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n");

    // The sixteen greys are written with maxval 255, not 15: index 1 becomes 17 and index 15
    // becomes 255. Pixel 0 keeps the index 0 of a new picture.
    auto gray16 = test::MakeImage(ifGray16, 3, 1);
    gray16->SetPaletteIndex(1, 0, 1);
    gray16->SetPaletteIndex(2, 0, 15);
    EXPECT_EQ(Saved(*gray16, pmAscii), "P2\n" + comment + "3 1\n255\n0 17 255\n");
    EXPECT_EQ(Saved(*gray16, pmBinary), "P5\n" + comment + "3 1\n255\n" + QByteArray::fromHex("0011ff"));

    auto colour = test::MakeImage(ifTrueColor, 2, 1);
    colour->SetRGB(0, 0, MakeRgb(1, 2, 3));
    colour->SetRGB(1, 0, MakeRgb(255, 128, 0));
    EXPECT_EQ(Saved(*colour, pmBinary), "P6\n" + comment + "2 1\n255\n" + QByteArray::fromHex("010203ff8000"));
    EXPECT_EQ(Saved(*colour, pmAscii), "P3\n" + comment + "2 1\n255\n1 2 3 255 128 0\n");
}

TEST(PpmGraphic, PlainLinesStayWithin69Characters)
{
    auto wide = testing::MakeNoise(157, 3);
    const QList<QByteArray> lines = Saved(*wide, pmAscii).split('\n');
    int longest = 0;
    for (const QByteArray& l : lines) longest = std::max(longest, int(l.size()));
    // The lower bound shows that lines are filled and not merely short. A sample takes at most
    // three digits and a blank, so after 65 characters another always fits (65 + 4 = 69); a line
    // may break only from 66 on.
    EXPECT_LE(longest, 69);
    EXPECT_GE(longest, 66);
}

TEST(PpmGraphic, EveryFormatReadsBackInBothModes)
{
    for (const TImageFormat f : {ifBlackWhite, ifGray256, ifColor16, ifColor256, ifTrueColor})
        for (const TPpmMode m : {pmAscii, pmBinary}) {
            // The leading :: reaches GoogleTest's own namespace, as plain testing here means the
            // one with the support helpers.
            SCOPED_TRACE(::testing::PrintToString(int(f)) + " " + ::testing::PrintToString(int(m)));
            auto source = testing::MakeNoise(37, 5, f);
            auto back = Load(Saved(*source, m));
            EXPECT_EQ(back->Mode(), m);
            // Colours are compared, not image formats: an anymap holds black and white, grey or
            // full colour, so a picture with a colour palette cannot come back in its own format.
            EXPECT_EQ(testing::RgbBytes(*back), testing::RgbBytes(*source));
        }
}

TEST(PpmGraphic, IsValidStreamLooksAtTheMagicOnly)
{
    for (const auto& [bytes, valid] : std::vector<std::pair<QByteArray, bool>>{
             {"P1", true}, {"P6\n", true}, {"P0", false}, {"P7", false}, {"p6", false}, {"P", false}}) {
        QByteArray b = bytes;
        QBuffer in(&b);
        in.open(QIODevice::ReadOnly);
        TPpmGraphic g;
        EXPECT_EQ(g.IsValidStream(in), valid) << bytes.toStdString();
        // The look must put the position back, for refused and too short streams as well, so that
        // a load or another format's check can start from the magic.
        EXPECT_EQ(in.pos(), 0);
    }
}

TEST(PpmGraphic, ProgressRunsFromZeroToHundred)
{
    auto g = testing::CopyAs<TPpmGraphic>(*testing::MakeNoise(20, 120));
    testing::ExpectProgressOfSaveAndLoad(*g);
}

// Netpbm and ImageMagick as peers, both ways.
class PpmPeerFiles : public testing::PeerFiles {
protected:
    // Runs one tool with input on its standard input and returns its standard output, so calls can
    // be nested as a pipe. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value; after a failure the caller goes on with whatever came out.
    QByteArray Netpbm(const QString& tool, const QStringList& args, const QByteArray& input = {})
    {
        const QString path = testing::Tool(tool);
        EXPECT_FALSE(path.isEmpty()) << tool.toStdString() << " is not installed (netpbm)";
        const testing::TToolResult r = testing::RunTool(path, args, input);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return r.Out;
    }
};

TEST_F(PpmPeerFiles, NetpbmFilesReadToTheirPixels)
{
    // The ramp runs from left to right over 256 columns, so column x has grey x in each of its
    // three rows.
    const QByteArray ramp = Netpbm("pgmramp", {"-lr", "256", "3"});
    auto g = Load(ramp);
    ASSERT_EQ(g->Width(), 256);
    for (int x = 0; x < 256; x += 15) EXPECT_EQ(g->GetRGB(x, 1), MakeRgb(uint8_t(x), uint8_t(x), uint8_t(x)));

    // Going from 255 to 65535 multiplies each sample by 257, so 77 becomes 19789 and must come
    // back as exactly 77. The same picture can thus serve as the reference for the raw and the
    // plain deep file.
    const QByteArray deep = Netpbm("pamdepth", {"65535"}, ramp);
    EXPECT_EQ(testing::RgbBytes(*Load(deep)), testing::RgbBytes(*g));
    const QByteArray plainDeep = Netpbm("pamtopnm", {"-plain"}, deep);
    EXPECT_EQ(testing::RgbBytes(*Load(plainDeep)), testing::RgbBytes(*g));

    // Colour through ImageMagick at 16 bits, and a plain bitmap.
    auto noise = testing::MakeNoise(41, 17);
    ConvertFrom(*noise, {"-depth", "16"}, "ppm:" + Path("deep.ppm"));
    EXPECT_EQ(testing::MaxChannelDifference(*Load(testing::ReadFile(Path("deep.ppm"))), testing::RgbBytes(*noise)), 0);
    // With no compression ImageMagick writes the plain form of the bitmap. Turning noise into
    // black and white changes its pixels, so the result is compared with the peer's reading of the
    // same file and not with the noise.
    ConvertFrom(*noise, {"-monochrome", "-compress", "none"}, "pbm:" + Path("plain.pbm"));
    auto mono = Load(testing::ReadFile(Path("plain.pbm")));
    EXPECT_EQ(mono->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(testing::MaxChannelDifference(*mono, PeerRgb(Path("plain.pbm"))), 0);
}

TEST_F(PpmPeerFiles, PeersReadEveryFileWeWrite)
{
    for (const TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor256, ifTrueColor})
        for (const TPpmMode m : {pmAscii, pmBinary}) {
            SCOPED_TRACE(::testing::PrintToString(int(f)) + " " + ::testing::PrintToString(int(m)));
            auto source = testing::MakeNoise(29, 11, f);
            const QByteArray file = Saved(*source, m);
            // The header is checked apart from the pixels. At 29 pixels a raw bitmap row ends in
            // three padding bits, which the size must keep out of the picture.
            const QByteArray info = Netpbm("pamfile", {}, file);
            EXPECT_TRUE(info.contains("29 by 11")) << info.toStdString();
            testing::WriteFile(Path("ours.pnm"), file);
            EXPECT_EQ(testing::MaxChannelDifference(*source, PeerRgb(Path("ours.pnm"))), 0);
        }
}



// Palette pictures are written by what their palettes show, as netpbm's bmptopnm reads the same bitmap:
// ImageMagick's bilevel BMP (palette white, black) as PBM, and grey DIBs whose palettes are not the 0-255
// ramp as PGM, each in both modes. Both files are made PPM by ppmtoppm and compared whole.
TEST_F(PpmPeerFiles, PalettePicturesAreWrittenAsNetpbmReadsTheirBitmap)
{
    ConvertFrom(*testing::MakeNoise(37, 9), {"-type", "bilevel"}, "bmp:" + Path("bilevel.bmp"));
    auto bilevel = testing::LoadPage<TBitmapGraphic>(testing::ReadFile(Path("bilevel.bmp")));
    ASSERT_EQ(bilevel->ImageFormat(), ifBlackWhite);
    ASSERT_EQ(bilevel->Palette()->palPalEntry[0].peRed, 255);  // the case at issue: white is entry 0

    // In the reversed ramp index 0 is white and 255 black; the squares run 0, 1, 4 up to 225,
    // unevenly and without reaching white. A writer that put out indices, or indices stretched to
    // 0-255, would differ in both.
    std::vector<int> reversed(256), squares(16);
    for (int i = 0; i < 256; ++i) reversed[size_t(i)] = 255 - i;
    for (int i = 0; i < 16; ++i) squares[size_t(i)] = i * i;
    const struct {
        const char* Name;
        QByteArray Dib;
        TImageFormat Format;
    } greys[] = {{"reversed ramp", GreyDib(23, 7, 8, reversed), ifGray256},
                 {"five greys", GreyDib(23, 7, 8, {200, 10, 128, 77, 255}), ifGray256},
                 {"sixteen squares", GreyDib(23, 7, 4, squares), ifGray16}};

    // A picture for our writer and the BMP file of the same bitmap for netpbm. The picture is
    // owned here, so cases are moved into the list and bilevel is empty from then on.
    struct TCase {
        std::string Name;
        std::unique_ptr<TDibGraphic> Image;
        QString Bmp;
    };
    std::vector<TCase> cases;
    cases.push_back({"bilevel", std::move(bilevel), Path("bilevel.bmp")});
    for (const auto& g : greys) {
        auto image = std::make_unique<TDibGraphic>();
        image->AssignFromDIBHandle(g.Dib);
        ASSERT_EQ(image->ImageFormat(), g.Format) << g.Name;
        const QString bmp = Path(QString::fromLatin1(g.Name) + ".bmp");
        QFile file(bmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        DibHandleToBmpStream(g.Dib, file);
        // Closing writes out what is still buffered, before bmptopnm opens the file by its name.
        file.close();
        cases.push_back({g.Name, std::move(image), bmp});
    }
    for (const TCase& c : cases) {
        const QByteArray expected = Netpbm("ppmtoppm", {}, Netpbm("bmptopnm", {c.Bmp}));
        // Had the tools given nothing on both sides, two empty results would compare equal; asking
        // for P6 here rules that out.
        ASSERT_TRUE(expected.startsWith("P6")) << c.Name;
        for (const TPpmMode m : {pmAscii, pmBinary}) {
            const QByteArray ours = Saved(*c.Image, m);
            const bool bitmap = c.Image->ImageFormat() == ifBlackWhite;
            // The form has to be checked on our own bytes, because ppmtoppm turns each of them
            // into P6 and so hides whether a bitmap was written as grey or colour.
            EXPECT_EQ(ours.left(2), QByteArray(bitmap ? (m == pmAscii ? "P1" : "P4") : (m == pmAscii ? "P2" : "P5")))
                << c.Name;
            EXPECT_EQ(Netpbm("ppmtoppm", {}, ours), expected) << c.Name << " mode " << int(m);
        }
    }
}

// The writer's rules on their own: a bitmap pixel is black (1) when its palette colour is darker than
// middle grey, a grey picture's sample is its palette entry's grey.
TEST(PpmGraphic, PaletteColoursDecideTheSamples)
{
    auto bw = test::MakeImage(ifBlackWhite, 2, 1);
    // A reference, so the entries below change the picture's own palette. The fourth value of each
    // is its flags, not a colour.
    TMaxLogPalette& pal = *bw->Palette();
    pal.palPalEntry[0] = {255, 0, 0, 0};      // red: dark
    pal.palPalEntry[1] = {255, 255, 200, 0};  // pale yellow: light
    bw->SetPaletteIndex(1, 0, 1);
    const QByteArray comment = "# Created By Zovazevi Ridir Ivadadu\n";
    // Pixel 0 keeps index 0, the red, and is written as 1; pixel 1 is the yellow and is written as
    // 0. Neither entry is pure black or white, so a test for exact colours would not do.
    EXPECT_EQ(Saved(*bw, pmAscii), "P1\n" + comment + "2 1\n1 0\n");
    EXPECT_EQ(Saved(*bw, pmBinary), "P4\n" + comment + "2 1\n" + QByteArray::fromHex("80"));

    auto grey = test::MakeImage(ifGray256, 3, 1);
    // Entry i shows grey 255 - i, so indices 0, 1 and 200 must give 255, 254 and 55, in hex ff, fe
    // and 37. Writing the indices themselves would give 0, 1 and 200.
    for (int i = 0; i < 256; ++i) grey->Palette()->palPalEntry[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
    grey->SetPaletteIndex(1, 0, 1);
    grey->SetPaletteIndex(2, 0, 200);
    EXPECT_EQ(Saved(*grey, pmAscii), "P2\n" + comment + "3 1\n255\n255 254 55\n");
    EXPECT_EQ(Saved(*grey, pmBinary), "P5\n" + comment + "3 1\n255\n" + QByteArray::fromHex("fffe37"));
}

}  // namespace
}  // namespace brs
