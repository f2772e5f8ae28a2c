// The Photoshop reader and format class: files built byte by byte for every colour mode (bitmap, gray,
// duotone, indexed, RGB, CMYK, multichannel, Lab; 1, 8 and 16 bits; raw and PackBits), the refused ones, and
// files written by ImageMagick read to ImageMagick's own pixels.
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/GraphicEx.h"

#include "FormatTestSupport.h"
#include "LayeredFileBuilders.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace brs {
namespace {

using test::Message;
using testing::Colours;
using testing::TPsdFile;

// A plane of Height rows from row-major bytes.
QByteArray Plane(std::initializer_list<int> Bytes) { return testing::ByteList(Bytes); }
// The same plane of 16-bit big-endian samples.
QByteArray Plane16(std::initializer_list<int> Samples)
{
    QByteArray p;
    for (int s : Samples) testing::BE16(p, uint32_t(s));
    return p;
}

std::unique_ptr<TEnPsdGraphic> Load(const QByteArray& Bytes) { return testing::LoadPage<TEnPsdGraphic>(Bytes); }

TEST(PsdReader, ColourModes)
{
    const QByteArray duotoneData(40, 'd');
    QByteArray palette(768, 0);
    palette[1] = char(200);        // entry 1: red 200
    palette[256 + 1] = char(100);  // green 100
    palette[512 + 1] = char(50);   // blue 50
    palette[512 + 2] = char(255);  // entry 2: blue 255
    const struct {
        const char* Case;
        TPsdFile File;
        TImageFormat Format;
        QString Expected;
    } cases[] = {
        {"bitmap mode: 1 is black, rows of (width + 7) div 8 bytes",
         {1, 0, 1, 10, 2, {}, 0, {Plane({0b10100000, 0b01000000, 0x00, 0xFF})}}, ifBlackWhite,
         "000000 ffffff 000000 ffffff ffffff ffffff ffffff ffffff ffffff 000000 "
         "ffffff ffffff ffffff ffffff ffffff ffffff ffffff ffffff 000000 000000"},
        {"gray", {1, 1, 8, 3, 1, {}, 0, {Plane({0, 128, 255})}}, ifColor256, "000000 808080 ffffff"},
        {"gray PackBits", {1, 1, 8, 5, 1, {}, 1, {Plane({9, 9, 9, 9, 1})}}, ifColor256,
         "090909 090909 090909 090909 010101"},
        {"duotone reads as gray, its data skipped", {1, 8, 8, 2, 1, duotoneData, 0, {Plane({7, 250})}}, ifColor256,
         "070707 fafafa"},
        {"16-bit gray reduced", {1, 1, 16, 3, 1, {}, 1, {Plane16({0xFFFF, 0x8000, 0x0101})}}, ifColor256,
         "ffffff 7f7f7f 010101"},
        {"gray with an extra channel reads the first", {1, 1, 8, 2, 1, {}, 0, {Plane({5, 6}), Plane({200, 201})}},
         ifColor256, "050505 060606"},
        {"indexed", {1, 2, 8, 3, 1, palette, 1, {Plane({1, 2, 0})}}, ifColor256, "c86432 0000ff 000000"},
        {"RGB", {1, 3, 8, 2, 1, {}, 0, {Plane({255, 1}), Plane({0, 2}), Plane({0, 3})}}, ifTrueColor,
         "ff0000 010203"},
        {"RGB PackBits", {1, 3, 8, 4, 1, {}, 1, {Plane({1, 1, 1, 1}), Plane({2, 2, 2, 9}), Plane({3, 4, 5, 6})}},
         ifTrueColor, "010203 010204 010205 010906"},
        {"RGBA: colours, alpha dropped", {1, 3, 8, 1, 1, {}, 0, {Plane({10}), Plane({20}), Plane({30}), Plane({0})}},
         ifTrueColor, "0a141e"},
        {"16-bit RGB: swapped and reduced", {1, 3, 16, 2, 1, {}, 0,
         {Plane16({0xFFFF, 0x0000}), Plane16({0xFFFE, 0x8000}), Plane16({0x0000, 0x0101})}}, ifTrueColor,
         "fffe00 007f01"},
        // Inks are stored inverted: 255 is no ink.
        {"CMYK white, cyan, black", {1, 4, 8, 3, 1, {}, 0,
         {Plane({255, 0, 255}), Plane({255, 255, 255}), Plane({255, 255, 255}), Plane({255, 255, 0})}}, ifTrueColor,
         "ffffff 00ffff 000000"},
        {"CMYK of five channels ignores the fifth", {1, 4, 8, 1, 1, {}, 1,
         {Plane({255}), Plane({0}), Plane({255}), Plane({255}), Plane({0})}}, ifTrueColor, "ff00ff"},
        {"16-bit CMYK", {1, 4, 16, 1, 1, {}, 0, {Plane16({0xFFFF}), Plane16({0xFFFF}), Plane16({0}), Plane16({0xFFFF})}},
         ifTrueColor, "ffff00"},
        {"Lab white and black", {1, 9, 8, 2, 1, {}, 0, {Plane({255, 0}), Plane({128, 128}), Plane({128, 128})}},
         ifTrueColor, "ffffff 000000"},
        {"Lab with an alpha channel", {1, 9, 8, 1, 1, {}, 1, {Plane({255}), Plane({128}), Plane({128}), Plane({7})}},
         ifTrueColor, "ffffff"},
        {"16-bit Lab white", {1, 9, 16, 1, 1, {}, 0, {Plane16({0xFFFF}), Plane16({0x8000}), Plane16({0x8000})}},
         ifTrueColor, "ffffff"},
        {"multichannel of three reads as RGB", {1, 7, 8, 1, 1, {}, 0, {Plane({1}), Plane({2}), Plane({3})}},
         ifTrueColor, "010203"},
        {"multichannel of two reads its first as gray", {1, 7, 8, 1, 1, {}, 0, {Plane({44}), Plane({99})}},
         ifColor256, "2c2c2c"},
    };
    for (const auto& c : cases) testing::ExpectPicture<TEnPsdGraphic>(c.Case, c.File.Bytes(), c.Format, c.Expected);
}

TEST(PsdReader, BitmapModeGivesAOneBitBitmapWhiteAtZero)
{
    TPsdFile f{1, 0, 1, 9, 1, {}, 0, {Plane({0x80, 0x80})}};
    QByteArray bytes = f.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSDGraphic reader;
    reader.LoadFromStream(in);
    EXPECT_EQ(reader.PixelFormat(), pf1bit);
    EXPECT_EQ(reader.ColorTable(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
    EXPECT_EQ(reader.ScanLine(0)[0], 0x80);
    EXPECT_EQ(reader.ScanLine(0)[1], 0x80);
    EXPECT_EQ(in.pos(), in.size());  // two bytes a row read
}

TEST(PsdReader, RefusedFiles)
{
    const TPsdFile rgb{1, 3, 8, 2, 1, {}, 0, {Plane({1, 2}), Plane({3, 4}), Plane({5, 6})}};
    const auto with = [&](auto Change) {
        TPsdFile f = rgb;
        Change(f);
        return f.Bytes();
    };
    const QString invalid = "Cannot load image. Invalid or unexpected PSD or PDD image format.";
    const struct {
        const char* Case;
        QByteArray Bytes;
        QString Message;
    } cases[] = {
        {"ZIP compression", with([](TPsdFile& f) { f.Compression = 2; }),
         "Photoshop files of this compression are not supported"},
        {"ZIP with prediction", with([](TPsdFile& f) { f.Compression = 3; }),
         "Photoshop files of this compression are not supported"},
        {"not a Photoshop file", QByteArray("GIF89a") + QByteArray(40, 0), invalid},
        {"lower-case signature", with([](TPsdFile&) {}).replace(0, 4, "8bps"), invalid},
        {"version 2", with([](TPsdFile& f) { f.Version = 2; }), "Photoshop files of version 2 are not supported"},
        {"colour mode 5", with([](TPsdFile& f) { f.Mode = 5; }), "Photoshop colour mode 5 is not supported"},
        {"RGB of two channels", with([](TPsdFile& f) { f.Planes.resize(2); }),
         "Photoshop colour mode 3 needs 4 channels, the file has 2"},
        {"CMYK of three channels", with([](TPsdFile& f) { f.Mode = 4; }),
         "Photoshop colour mode 4 needs 4 channels, the file has 3"},
        {"32 bits", with([](TPsdFile& f) { f.Depth = 32; }),
         "Photoshop files of 32 bits per channel in colour mode 3 are not supported"},
        {"1-bit RGB", with([](TPsdFile& f) { f.Depth = 1; }),
         "Photoshop files of 1 bits per channel in colour mode 3 are not supported"},
        {"pixel data cut short", with([](TPsdFile&) {}).chopped(1), "PSD file is truncated or damaged"},
        {"resources longer than the file", with([](TPsdFile& f) { f.Resources = QByteArray(8, 'r'); }).chopped(13),
         invalid},
        {"indexed without a palette", with([](TPsdFile& f) { f.Mode = 2; }),
         "The indexed Photoshop image has no palette"},
        {"16-bit indexed", with([](TPsdFile& f) { f.Mode = 2; f.Depth = 16; }),
         "Photoshop files of 16 bits per channel in colour mode 2 are not supported"},
        {"1-bit indexed", with([](TPsdFile& f) { f.Mode = 2; f.Depth = 1; }),
         "Photoshop files of 1 bits per channel in colour mode 2 are not supported"},
        {"zero width", with([](TPsdFile& f) { f.Width = 0; }), "Invalid image size: 0 x 1 pixels"},
        {"sizes near 2^32", with([](TPsdFile& f) { f.Width = f.Height = 0xFFFF0000; }),
         "Image too large: 4294901760 x 4294901760 pixels"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message([&] { Load(c.Bytes); }), c.Message) << c.Case;

    // Row counts claiming more bytes than the file holds.
    QByteArray packed = with([](TPsdFile& f) { f.Compression = 1; });
    const int counts = packed.size() - 3 * 3 - 3 * 2;  // 3 counts, then 3 rows packed as 3-byte literals
    packed[counts] = char(0x7F);
    EXPECT_EQ(Message([&] { Load(packed); }), "PSD file is truncated or damaged");
}

TEST(PsdReader, AFailedLoadKeepsThePicture)
{
    const TPsdFile gray{1, 1, 8, 2, 1, {}, 0, {Plane({30, 40})}};
    auto g = Load(gray.Bytes());
    QByteArray bad = gray.Bytes();
    bad[bad.size() - 1] = 0;
    bad.chop(1);
    QBuffer in(&bad);
    in.open(QIODevice::ReadOnly);
    EXPECT_THROW(g->LoadFromStream(in), EImageFormatError);
    EXPECT_EQ(Colours(*g), "1e1e1e 282828");

    QByteArray bytes = gray.Bytes();
    QBuffer readerIn(&bytes);
    readerIn.open(QIODevice::ReadOnly);
    TPSDGraphic reader;
    reader.LoadFromStream(readerIn);
    QBuffer badIn(&bad);
    badIn.open(QIODevice::ReadOnly);
    EXPECT_THROW(reader.LoadFromStream(badIn), EImageFormatError);
    EXPECT_EQ(reader.Width(), 2);
    EXPECT_EQ(reader.ScanLine(0)[1], 40);
}

TEST(PsdReader, PropertiesAndSignature)
{
    const TPsdFile cmyk{1, 4, 16, 7, 3, {}, 1, std::vector<QByteArray>(5, Plane16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))};
    QByteArray bytes = cmyk.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSDGraphic reader;
    EXPECT_TRUE(reader.CanLoadStream(in));
    EXPECT_EQ(in.pos(), 0);
    ASSERT_TRUE(reader.ReadProperties(in, 0));
    const TImageProperties& p = reader.Properties();
    EXPECT_TRUE(p.Flags.Contains(ipBigEndian));
    EXPECT_EQ(p.Scheme, scCMYK);
    EXPECT_EQ(p.SampleBits, 16);
    EXPECT_EQ(p.ChannelCount, 5);
    EXPECT_EQ(p.SampleCount, 4);
    EXPECT_EQ(p.PixelBits, 64);
    EXPECT_EQ(p.ImageWidth, 7u);
    EXPECT_EQ(p.ImageHeight, 3u);
    EXPECT_EQ(p.Packing, pkPackBits);
    EXPECT_FLOAT_EQ(p.StoredGamma, 1.0f);

    QByteArray lower = bytes;
    lower.replace(0, 4, "8bps");
    QBuffer lowerIn(&lower);
    lowerIn.open(QIODevice::ReadOnly);
    EXPECT_TRUE(reader.CanLoadStream(lowerIn));
    QByteArray version2 = bytes;
    version2[5] = 2;
    QBuffer version2In(&version2);
    version2In.open(QIODevice::ReadOnly);
    EXPECT_FALSE(reader.CanLoadStream(version2In));
    QByteArray shortFile = bytes.left(26);
    QBuffer shortIn(&shortFile);
    shortIn.open(QIODevice::ReadOnly);
    EXPECT_FALSE(reader.CanLoadStream(shortIn));
}

TEST(PsdReader, ProgressOfStagesAndRows)
{
    const TPsdFile rgb{1, 3, 8, 1, 4, {}, 0, {Plane({1, 2, 3, 4}), Plane({1, 2, 3, 4}), Plane({1, 2, 3, 4})}};
    QByteArray bytes = rgb.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSDGraphic reader;
    QStringList seen;
    reader.OnProgress = TProgressEvent::FromFunction(
        [&](TPersistent*, TProgressStage stage, uint8_t percent, bool redraw, const QRect& r, const QString& msg) {
            seen << QStringLiteral("%1 %2 %3 %4 %5").arg(int(stage)).arg(percent).arg(int(redraw)).arg(r.top()).arg(msg);
        },
        nullptr);
    reader.LoadFromStream(in);
    EXPECT_EQ(seen, (QStringList{"0 0 0 0 Preparing...", "2 0 0 0 Preparing...", "0 0 0 0 Loading data...",
                                 "2 0 0 0 Loading data...", "0 0 0 0 Transfering...", "1 0 1 0 Transfering...",
                                 "1 25 1 1 Transfering...", "1 50 1 2 Transfering...", "1 75 1 3 Transfering...",
                                 "2 0 0 4 Transfering..."}));
}

// Tests that register formats put the registry back.
class PsdFormatClass : public ::testing::Test {
protected:
    void TearDown() override { ResetDibGraphicRegistry(); }
};

TEST_F(PsdFormatClass, MissingFileQuickReadAndRegistration)
{
    TEnPsdGraphic g;
    EXPECT_THROW(g.LoadFromFile(QStringLiteral("/nonexistent/folder/picture.psd")), EFOpenError);
    EXPECT_TRUE(g.IsEmpty());

    const TPsdFile rgb{1, 3, 8, 2, 1, {}, 1, {Plane({255, 1}), Plane({0, 2}), Plane({0, 3})}};
    auto full = Load(rgb.Bytes());
    auto quick = std::make_unique<TEnPsdGraphic>();
    quick->SetQuickRead(true);
    QByteArray bytes = rgb.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    quick->LoadFromStream(in);
    EXPECT_TRUE(quick->QuickRead());
    EXPECT_TRUE(GraphicsIdentical(*full, *quick));

    EXPECT_THROW(testing::SaveToBytes(*full), EInvalidGraphic);

    // Registered by the program's start-up; here by the test.
    RegisterDibGraphicFormat(QStringLiteral("PSD"), QStringLiteral("Photoshop file"), &TEnPsdGraphic::StaticClass());
    RegisterDibGraphicFormat(QStringLiteral("PDD"), QStringLiteral("Photoshop file"), &TEnPsdGraphic::StaticClass());
    QTemporaryDir dir;
    const QString file = dir.filePath("picture.pdd");
    testing::WriteFile(file, bytes);
    std::unique_ptr<TDibGraphic> byName = NewDibGraphic(file);
    ASSERT_NE(dynamic_cast<TEnPsdGraphic*>(byName.get()), nullptr);
    byName->LoadFromFile(file);
    EXPECT_EQ(Colours(*byName), "ff0000 010203");
}

// ---- Files written by ImageMagick ----------------------------------------------------------------------------

class PsdPeerFiles : public testing::PeerFiles {};

TEST_F(PsdPeerFiles, LoadToImageMagicksPixels)
{
    // A picture with smooth gradients and an alpha ramp, as ImageMagick's source.
    TDibGraphic source;
    source.NewImage(37, 23, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.SetRGB(x, y, MakeRgb(uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 4)));
    // ImageMagick's own reading of the merged image of its indexed and transparent PSDs is off (it refuses
    // the indexed ones and composes the transparent ones oddly): for these its pixels come from a PNG written
    // with the same options.
    const struct {
        const char* Case;
        QStringList Options;
        TImageFormat Format;
        bool PngTwin = false;
    } cases[] = {
        {"gray 8 raw", {"-colorspace", "Gray", "-depth", "8", "-compress", "None"}, ifColor256},
        {"gray 16 RLE", {"-colorspace", "Gray", "-depth", "16", "-compress", "RLE"}, ifColor256},
        {"indexed raw", {"-colors", "40", "-type", "Palette", "-depth", "8", "-compress", "None"}, ifColor256, true},
        {"indexed RLE", {"-colors", "40", "-type", "Palette", "-depth", "8", "-compress", "RLE"}, ifColor256, true},
        {"RGB 8 raw", {"-type", "TrueColor", "-depth", "8", "-compress", "None"}, ifTrueColor},
        {"RGB 8 RLE", {"-type", "TrueColor", "-depth", "8", "-compress", "RLE"}, ifTrueColor},
        {"RGB 16 raw", {"-type", "TrueColor", "-depth", "16", "-compress", "None"}, ifTrueColor},
        {"RGB 16 RLE", {"-type", "TrueColor", "-depth", "16", "-compress", "RLE"}, ifTrueColor},
        {"RGBA 8 RLE", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "8",
                        "-compress", "RLE"}, ifTrueColor, true},
        {"RGBA 16 raw", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "16",
                         "-compress", "None"}, ifTrueColor, true},
        {"CMYK 8 raw", {"-colorspace", "CMYK", "-depth", "8", "-compress", "None"}, ifTrueColor},
        {"CMYK 8 RLE", {"-colorspace", "CMYK", "-depth", "8", "-compress", "RLE"}, ifTrueColor},
        {"CMYK 16 RLE", {"-colorspace", "CMYK", "-depth", "16", "-compress", "RLE"}, ifTrueColor},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString file = Path(QStringLiteral("peer%1.psd").arg(n++));
        ConvertFrom(source, c.Options, file);
        QString reference = file + "[0]";
        if (c.PngTwin) {
            reference = Path(QStringLiteral("peer%1.png").arg(n));
            ConvertFrom(source, c.Options, reference);
        }
        const QByteArray peer = PeerRgb(reference);
        std::unique_ptr<TEnPsdGraphic> g;
        try {
            g = Load(testing::ReadFile(file));
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Case << ": " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(g->ImageFormat(), c.Format) << c.Case;
        EXPECT_EQ(g->Width(), 37) << c.Case;
        EXPECT_LE(testing::MaxChannelDifference(*g, peer), 2) << c.Case;
        EXPECT_GE(testing::MaxChannelDifference(*g, peer), 0) << c.Case;
    }
}

}  // namespace
}  // namespace brs
