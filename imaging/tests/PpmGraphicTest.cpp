// The anymap format class: hand-built PBM, PGM and PPM files of every form, damaged ones, what we write,
// and files made and read by the Netpbm tools and ImageMagick.
#include "imaging/formats/ppm/EnPpmGr.h"

#include "FormatTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs {
namespace {

using testing::LoadPage;
using testing::SaveToBytes;

std::unique_ptr<TPpmGraphic> Load(const QByteArray& bytes) { return LoadPage<TPpmGraphic>(bytes); }

QByteArray Saved(const TDibGraphic& source, TPpmMode mode)
{
    auto g = testing::CopyAs<TPpmGraphic>(source);
    g->SetMode(mode);
    return SaveToBytes(*g);
}

// Every pixel's colour as "r,g,b r,g,b ..." row after row, for readable failures.
std::string Colours(const TDibGraphic& g)
{
    std::string s;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            s += std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue) + " ";
        }
    return s;
}

struct TReadCase {
    const char* Name;
    QByteArray File;
    TImageFormat Format;
    TPpmMode Mode;
    std::string Colours;  // 2 x 2 pixels (or as wide as the file says)
};

TEST(PpmGraphic, EveryFormReadsToItsPixels)
{
    const std::string bw = "0,0,0 255,255,255 255,255,255 0,0,0 ";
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

TEST(PpmGraphic, DamagedFilesFailAndLeaveTheGraphicAsItWas)
{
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
    EXPECT_EQ(Saved(*bw, pmBinary), "P4\n" + comment + "10 2\n" + QByteArray::fromHex("80400000"));
    EXPECT_EQ(Saved(*bw, pmAscii), "P1\n" + comment + "10 2\n1 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n");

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
    EXPECT_LE(longest, 69);
    EXPECT_GE(longest, 66);
}

TEST(PpmGraphic, EveryFormatReadsBackInBothModes)
{
    for (const TImageFormat f : {ifBlackWhite, ifGray256, ifColor16, ifColor256, ifTrueColor})
        for (const TPpmMode m : {pmAscii, pmBinary}) {
            SCOPED_TRACE(::testing::PrintToString(int(f)) + " " + ::testing::PrintToString(int(m)));
            auto source = testing::MakeNoise(37, 5, f);
            auto back = Load(Saved(*source, m));
            EXPECT_EQ(back->Mode(), m);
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
    const QByteArray ramp = Netpbm("pgmramp", {"-lr", "256", "3"});
    auto g = Load(ramp);
    ASSERT_EQ(g->Width(), 256);
    for (int x = 0; x < 256; x += 15) EXPECT_EQ(g->GetRGB(x, 1), MakeRgb(uint8_t(x), uint8_t(x), uint8_t(x)));

    const QByteArray deep = Netpbm("pamdepth", {"65535"}, ramp);
    EXPECT_EQ(testing::RgbBytes(*Load(deep)), testing::RgbBytes(*g));
    const QByteArray plainDeep = Netpbm("pamtopnm", {"-plain"}, deep);
    EXPECT_EQ(testing::RgbBytes(*Load(plainDeep)), testing::RgbBytes(*g));

    // Colour through ImageMagick at 16 bits, and a plain bitmap.
    auto noise = testing::MakeNoise(41, 17);
    ConvertFrom(*noise, {"-depth", "16"}, "ppm:" + Path("deep.ppm"));
    EXPECT_EQ(testing::MaxChannelDifference(*Load(testing::ReadFile(Path("deep.ppm"))), testing::RgbBytes(*noise)), 0);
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
            const QByteArray info = Netpbm("pamfile", {}, file);
            EXPECT_TRUE(info.contains("29 by 11")) << info.toStdString();
            testing::WriteFile(Path("ours.pnm"), file);
            EXPECT_EQ(testing::MaxChannelDifference(*source, PeerRgb(Path("ours.pnm"))), 0);
        }
}

}  // namespace
}  // namespace brs
