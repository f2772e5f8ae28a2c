// The Paint Shop Pro reader and format class: version 3 and 4 files built byte by byte (1, 4, 8 and 24 bits;
// uncompressed, run-length and LZ77 channels; palettes, layer types), the refused and damaged ones, and the
// quick read of an embedded JPEG preview.
#include "imaging/formats/jpeg/EnJpgScan.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/psd/GraphicCompression.h"
#include "imaging/formats/psd/GraphicEx.h"

#include "FormatTestSupport.h"
#include "LayeredFileBuilders.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs {
namespace {

using test::Message;
using testing::Colours;
using testing::TPspFile;
using TChannel = TPspFile::TChannel;
using TLayer = TPspFile::TLayer;

QByteArray Data(std::initializer_list<int> Bytes) { return testing::ByteList(Bytes); }

std::unique_ptr<TEnPspGraphic> Load(const QByteArray& Bytes) { return testing::LoadPage<TEnPspGraphic>(Bytes); }

// A 24-bit file of 3 x 2 pixels: red i, green 10 + i, blue 20 + i for pixel i.
TPspFile Rgb24(uint16_t Major, uint16_t Compression)
{
    TPspFile f;
    f.Major = Major;
    f.Width = 3;
    f.Height = 2;
    f.Compression = Compression;
    f.Layers = {{0,
                 {{1, Data({0, 1, 2, 3, 4, 5})},
                  {2, Data({10, 11, 12, 13, 14, 15})},
                  {3, Data({20, 21, 22, 23, 24, 25})}}}};
    return f;
}
const QString CRgb24Colours = "000a14 010b15 020c16 030d17 040e18 050f19";

TEST(PspReader, TwentyFourBitsInEveryVersionAndCompression)
{
    for (const uint16_t major : {3, 4, 5})
        for (const uint16_t compression : {0, 1, 2}) {
            const auto g = Load(Rgb24(major, compression).Bytes());
            EXPECT_EQ(g->ImageFormat(), ifTrueColor) << major << "/" << compression;
            EXPECT_EQ(Colours(*g), CRgb24Colours) << major << "/" << compression;
        }
}

TEST(PspReader, TheReaderGivesBlueGreenRedRows)
{
    QByteArray bytes = Rgb24(4, 1).Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSPGraphic reader;
    reader.LoadFromStream(in);
    EXPECT_EQ(reader.PixelFormat(), pf24bit);
    const uint8_t* row = reader.ScanLine(1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(row), 9), Data({23, 13, 3, 24, 14, 4, 25, 15, 5}));
}

TEST(PspReader, PalettesDepthsAndLayers)
{
    const QList<QRgb> palette = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(9, 9, 9)};
    const auto indexed = [&](uint16_t Major, uint16_t Depth, uint32_t Width, const QByteArray& Composite) {
        TPspFile f;
        f.Major = Major;
        f.Width = Width;
        f.Height = 1;
        f.BitDepth = Depth;
        f.Compression = 1;
        f.Palette = palette;
        f.Layers = {{0, {{0, Composite}}}};
        return f;
    };
    TPspFile gray = indexed(4, 8, 3, Data({3, 0, 2}));
    gray.Grayscale = true;  // the indices are copied, the colours come from the palette block
    TPspFile fourBits = indexed(4, 4, 4, Data({0x12, 0x30, 0xFF}));  // width div 2 + 1 bytes a row
    fourBits.Height = 2;
    fourBits.Layers = {{0, {{0, Data({0x12, 0x30, 0xFF, 0x03, 0x21, 0xEE})}}}};
    TPspFile oneBit = indexed(3, 1, 10, Data({0b10000000, 0b01000000}));
    TPspFile layerTypes = indexed(4, 8, 2, Data({1, 1}));
    layerTypes.Layers = {{3, {{0, Data({2, 2})}}}, {2, {{0, Data({3, 3})}}}, {1, {{0, Data({1, 0})}}},
                         {0, {{0, Data({2, 2})}}}};
    TPspFile version3Types = indexed(3, 8, 2, Data({1, 1}));
    version3Types.Layers = {{1, {{0, Data({2, 2})}}}, {0, {{0, Data({0, 1})}}}};
    TPspFile longPalette = indexed(4, 8, 1, Data({255}));
    longPalette.Palette = QList<QRgb>(300, qRgb(1, 2, 3));
    longPalette.Palette[255] = qRgb(40, 50, 60);
    const struct {
        const char* Case;
        TPspFile File;
        TImageFormat Format;
        QString Expected;
    } cases[] = {
        {"8-bit palette before the layer", indexed(4, 8, 3, Data({1, 3, 0})), ifColor256, "00c800 090909 c80000"},
        {"gray flag: indices copied, palette from the file", gray, ifColor256, "090909 c80000 0000c8"},
        {"4 bits, even width: rows of width div 2 + 1 bytes", fourBits, ifColor16,
         "00c800 0000c8 090909 c80000 c80000 090909 0000c8 00c800"},
        {"1 bit", oneBit, ifBlackWhite, "00c800 c80000 c80000 c80000 c80000 c80000 c80000 c80000 c80000 00c800"},
        {"version 4 skips layer types 2 and above", layerTypes, ifColor256, "00c800 c80000"},
        {"version 3 skips layer types other than 0", version3Types, ifColor256, "c80000 00c800"},
        {"of a longer palette the first 256 entries", longPalette, ifColor256, "28323c"},
    };
    for (const auto& c : cases)
        for (const uint16_t compression : {0, 1, 2}) {
            TPspFile f = c.File;
            f.Compression = compression;
            const std::string name = c.Case + std::string(", compression ") + std::to_string(compression);
            testing::ExpectPicture<TEnPspGraphic>(name.c_str(), f.Bytes(), c.Format, c.Expected);
        }
}

TEST(PspReader, TheFirstLayerOnlyAndAFourthChannel)
{
    TPspFile two = Rgb24(4, 2);
    two.Layers.push_back({1, {{1, Data({9, 9, 9, 9, 9, 9})}, {2, Data({9, 9, 9, 9, 9, 9})}, {3, Data({9, 9, 9, 9, 9, 9})}}});
    EXPECT_EQ(Colours(*Load(two.Bytes())), CRgb24Colours);

    // Red, green, blue and a composite channel: a 32-bit reader bitmap (its fourth bytes not written).
    TPspFile four = Rgb24(4, 0);
    four.Layers[0].Channels.push_back({0, Data({200, 200, 200, 200, 200, 200})});
    QByteArray bytes = four.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSPGraphic reader;
    reader.LoadFromStream(in);
    EXPECT_EQ(reader.PixelFormat(), pf32bit);
    const QByteArray row(reinterpret_cast<const char*>(reader.ScanLine(0)), 8);
    EXPECT_EQ(row.left(3) + row.mid(4, 3), Data({20, 10, 0, 21, 11, 1}));
    const auto g = Load(bytes);
    EXPECT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(Colours(*g), CRgb24Colours);
}

TEST(PspReader, RefusedAndDamagedFiles)
{
    const auto with = [](auto Change) {
        TPspFile f = Rgb24(4, 2);
        Change(f);
        return f.Bytes();
    };
    const QString invalid = "Cannot load image. Invalid or unexpected PSP image format.";
    QByteArray damagedZlib = with([](TPspFile&) {});
    damagedZlib[damagedZlib.size() - 2] = char(damagedZlib[damagedZlib.size() - 2] ^ 0x5A);  // its checksum
    const struct {
        const char* Case;
        QByteArray Bytes;
        QString Message;
    } cases[] = {
        {"JPEG-coded channels", with([](TPspFile& f) { f.Compression = 3; }), "JPEG-compressed PSP files are not supported"},
        {"compression 7", with([](TPspFile& f) { f.Compression = 7; }), "PSP files of this compression are not supported"},
        {"16 bits", with([](TPspFile& f) { f.BitDepth = 16; }), "Invalid color format in PSP file."},
        {"version 2", with([](TPspFile& f) { f.Major = 2; }), invalid},
        {"not a PSP file", QByteArray("8BPS") + QByteArray(60, 0), invalid},
        {"damaged LZ77 data", damagedZlib, "LZ77 decompression error."},
        {"LZ77 data ending early",
         with([](TPspFile& f) { f.Layers[0].Channels[2].UnpackedLength = 6; f.Layers[0].Channels[2].Data.chop(2); }),
         "LZ77 decompression error."},
        {"a channel shorter than the image", with([](TPspFile& f) { f.Layers[0].Channels[0].Data.chop(1); }),
         "A PSP channel holds fewer bytes (5) than the image needs (6)"},
        {"a missing green channel", with([](TPspFile& f) { f.Layers[0].Channels.erase(f.Layers[0].Channels.begin() + 1); }),
         "A colour channel of the PSP layer is missing"},
        {"no layer", with([](TPspFile& f) { f.Layers.clear(); }), "The PSP file holds no raster layer"},
        {"only skipped layers", with([](TPspFile& f) { f.Layers[0].Type = 5; }), "The PSP file holds no raster layer"},
        {"cut in a channel", with([](TPspFile&) {}).chopped(3), "PSP file is truncated or damaged"},
        {"zero height", with([](TPspFile& f) { f.Height = 0; }), "Invalid image size: 3 x 0 pixels"},
        {"sizes near 2^32", with([](TPspFile& f) { f.Width = f.Height = 0xFFFFF000; }),
         "Image too large: 4294963200 x 4294963200 pixels"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message([&] { Load(c.Bytes); }), c.Message) << c.Case;
    EXPECT_THROW(Load(damagedZlib), EGraphicCompression);

    // Too large for the read limits: refused before anything is taken.
    const TImageReadLimits saved = ImageReadLimits();
    SetImageReadLimits({5, saved.MaxBytes});
    EXPECT_EQ(Message([&] { Load(Rgb24(4, 0).Bytes()); }), "Image too large: 3 x 2 pixels");
    SetImageReadLimits(saved);
}

// The read limit counts the channels kept and the bitmap: 4 x 2 pixels take 3 channels of 8 bytes and a
// bitmap of 24 bytes (32 once a fourth channel switches it to 32 bits a pixel).
TEST(PspReader, TheBitmapAndItsThirtyTwoBitSwitchCountAgainstTheReadLimit)
{
    TPspFile three;
    three.Width = 4;
    three.Height = 2;
    three.Layers = {{0, {{1, QByteArray(8, 1)}, {2, QByteArray(8, 2)}, {3, QByteArray(8, 3)}}}};
    TPspFile four = three;
    four.Layers[0].Channels.push_back({0, QByteArray(8, 9)});
    const TImageReadLimits saved = ImageReadLimits();
    const struct {
        const char* Case;
        const TPspFile& File;
        int64_t MaxBytes;
        bool Loads;
    } cases[] = {{"three channels within 48 bytes", three, 48, true},
                 {"three channels over 47 bytes", three, 47, false},
                 {"four channels within 56 bytes", four, 56, true},
                 {"four channels over 55 bytes", four, 55, false}};
    for (const auto& c : cases) {
        SetImageReadLimits({saved.MaxPixels, c.MaxBytes});
        EXPECT_EQ(Message([&] { Load(c.File.Bytes()); }), c.Loads ? "<no exception>" : "Image too large: 4 x 2 pixels")
            << c.Case;
    }
    SetImageReadLimits(saved);
}

// A layer that repeats its channel blocks thousands of times (each claiming a whole 16 MB channel) is read
// in bounded time and memory: each channel type is taken once, from its first block. Checked in a child,
// whose address space may grow by 2 GB (room for the worker threads' arenas) and whose resident memory
// must stay within the channels, the bitmap and their copy.
TEST(PspReader, RepeatedChannelBlocksAreReadOnce)
{
    TPspFile f;
    f.Width = 4000;
    f.Height = 4000;
    f.Compression = 1;
    const int channelBytes = 4000 * 4000;
    f.Layers = {{0, {{1, QByteArray(channelBytes, char(10))}, {2, QByteArray(channelBytes, char(20))},
                     {3, QByteArray(channelBytes, char(30))}}}};
    for (int i = 0; i < 20000; ++i) f.Layers[0].Channels.push_back({uint16_t(1 + i % 3), QByteArray(1, char(99)), channelBytes});
    const QByteArray bytes = f.Bytes();
    ASSERT_LT(bytes.size(), 2 << 20);
    const testing::TChildRun run = testing::RunInChild(
        [&] {
            const auto g = Load(bytes);
            return g->Width() == 4000 && g->GetRGB(0, 0) == MakeRgb(10, 20, 30) && g->GetRGB(3999, 3999) == MakeRgb(10, 20, 30);
        },
        120, int64_t(2) << 30);
    EXPECT_TRUE(run.Exited) << "signal " << run.Signal;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_LT(run.CpuSeconds, 10.0 * test::ThreadSanitizerBoundFactor());
    EXPECT_LT(run.GrowthBytes, (int64_t(400) << 20) * test::ThreadSanitizerBoundFactor());
}

TEST(PspReader, PropertiesAndSignature)
{
    QTemporaryDir dir;
    testing::WriteFile(dir.filePath("a.psp"), Rgb24(3, 0).Bytes());
    testing::WriteFile(dir.filePath("b.psp"), QByteArray(100, 'x'));
    EXPECT_TRUE(TPSPGraphic().CanLoadFile(dir.filePath("a.psp")));
    EXPECT_FALSE(TPSPGraphic().CanLoadFile(dir.filePath("b.psp")));
    EXPECT_FALSE(TPSPGraphic().CanLoadFile(dir.filePath("missing.psp")));

    TPspFile f = Rgb24(5, 2);
    f.Resolution = 40;
    f.ResolutionUnit = 2;
    QByteArray bytes = f.Bytes();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPSPGraphic reader;
    EXPECT_TRUE(reader.CanLoadStream(in));
    EXPECT_EQ(in.pos(), 0);
    ASSERT_TRUE(reader.ReadProperties(in, 0));
    const TImageProperties& p = reader.Properties();
    EXPECT_EQ(p.FormatVersion, 5u);
    EXPECT_EQ(p.Scheme, scRGB);
    EXPECT_EQ(p.SampleBits, 8);
    EXPECT_EQ(p.SampleCount, 3);
    EXPECT_EQ(p.PixelBits, 24);
    EXPECT_EQ(p.Packing, pkLZ77);
    EXPECT_FLOAT_EQ(p.DotsPerInchX, 101.6f);
    EXPECT_FLOAT_EQ(p.DotsPerInchY, 101.6f);

    QByteArray upper = bytes;
    upper.replace(0, 25, "PAINT SHOP PRO IMAGE FILE");
    QBuffer upperIn(&upper);
    upperIn.open(QIODevice::ReadOnly);
    EXPECT_TRUE(reader.CanLoadStream(upperIn));
    QByteArray old = bytes;
    old[32] = 2;
    QBuffer oldIn(&old);
    oldIn.open(QIODevice::ReadOnly);
    EXPECT_FALSE(reader.CanLoadStream(oldIn));
}

// ---- The format class and its quick read ----------------------------------------------------------------------

QByteArray Jpeg(int Width, int Height)
{
    testing::TPixels p = testing::MakePicture(Width, Height, 3);
    return testing::Encode(p);
}

class PspFormatClass : public ::testing::Test {
protected:
    void TearDown() override { ResetDibGraphicRegistry(); }
    static std::unique_ptr<TEnPspGraphic> LoadQuick(const QByteArray& Bytes)
    {
        QByteArray copy = Bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        auto g = std::make_unique<TEnPspGraphic>();
        g->SetQuickRead(true);
        g->LoadFromStream(in);
        return g;
    }
};

TEST_F(PspFormatClass, QuickReadTakesAPreviewOfMoreThan9600Pixels)
{
    const struct {
        const char* Case;
        int Width, Height;
        bool Preview;
    } cases[] = {
        {"120 x 81 (9720 pixels) is taken", 120, 81, true},
        {"100 x 90 (9000 pixels) is read past", 100, 90, false},
        {"120 x 80 (exactly 9600) is read past", 120, 80, false},
    };
    for (const auto& c : cases) {
        TPspFile f = Rgb24(5, 1);
        f.ExtraBlock = Jpeg(c.Width, c.Height);
        const auto g = LoadQuick(f.Bytes());
        EXPECT_EQ(g->Width(), c.Preview ? c.Width : 3) << c.Case;
        EXPECT_EQ(g->Height(), c.Preview ? c.Height : 2) << c.Case;
        if (!c.Preview) {
            EXPECT_EQ(Colours(*g), CRgb24Colours) << c.Case;
        }
        // Without QuickRead the layer is read.
        EXPECT_EQ(Colours(*Load(f.Bytes())), CRgb24Colours) << c.Case;
    }
    // A file without any preview.
    EXPECT_EQ(Colours(*LoadQuick(Rgb24(4, 0).Bytes())), CRgb24Colours);
}

TEST_F(PspFormatClass, MissingFileAndRegistration)
{
    TEnPspGraphic g;
    g.SetQuickRead(true);
    EXPECT_THROW(g.LoadFromFile(QStringLiteral("/nonexistent/folder/picture.pspimage")), EFOpenError);
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_THROW(testing::SaveToBytes(*Load(Rgb24(4, 0).Bytes())), EInvalidGraphic);

    for (const char* ext : {"PSP", "PSPIMAGE"})
        RegisterDibGraphicFormat(QString::fromLatin1(ext), QStringLiteral("PaintshopPro file"), &TEnPspGraphic::StaticClass());
    QTemporaryDir dir;
    const QString file = dir.filePath("picture.pspimage");
    TPspFile f = Rgb24(4, 2);
    f.ExtraBlock = Jpeg(120, 81);
    testing::WriteFile(file, f.Bytes());
    std::unique_ptr<TDibGraphic> byName = NewDibGraphic(file);
    auto* psp = dynamic_cast<TEnPspGraphic*>(byName.get());
    ASSERT_NE(psp, nullptr);
    EXPECT_FALSE(psp->QuickRead());
    psp->LoadFromFile(file);
    EXPECT_EQ(Colours(*psp), CRgb24Colours);
    psp->SetQuickRead(true);
    psp->LoadFromFile(file);
    EXPECT_EQ(psp->Width(), 120);
}

TEST(JpegScan, AFalseResultLeavesNoRejectedPicture)
{
    const QByteArray small = Jpeg(8, 6);
    const struct {
        const char* Case;
        QByteArray Data;
        bool Prefilled;
        int Width;  // of the graphic afterwards
    } cases[] = {
        {"a too small picture is not left behind", QByteArray(100, 1) + small, false, 0},
        {"nor over an earlier picture", small, true, 0},
        {"no candidate leaves the graphic as it was", QByteArray(100, 1), true, 5},
    };
    for (const auto& c : cases) {
        QByteArray data = c.Data;
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        TDibGraphic g;
        if (c.Prefilled) g.NewImage(5, 5, ifTrueColor, nullptr, 72, 72);
        int64_t start = 0, end = 0;
        EXPECT_FALSE(FindJpegInStream(in, start, end, &g, 48, false, -1, -1)) << c.Case;
        EXPECT_EQ(g.Width(), c.Width) << c.Case;
    }
}

TEST(JpegScan, APictureOverTheReadLimitsIsRefusedUndecoded)
{
    QByteArray data = QByteArray(10, 1) + Jpeg(8, 6);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    const TImageReadLimits saved = ImageReadLimits();
    SetImageReadLimits({47, saved.MaxBytes});
    TDibGraphic g;
    int64_t start = 0, end = 0;
    const bool found = FindJpegInStream(in, start, end, &g, 0, false, -1, -1);
    SetImageReadLimits(saved);
    EXPECT_FALSE(found);
    EXPECT_TRUE(g.IsEmpty());
    in.seek(0);
    EXPECT_TRUE(FindJpegInStream(in, start, end, &g, 0, false, -1, -1));
    EXPECT_EQ(g.Width(), 8);
}

}  // namespace
}  // namespace brs
