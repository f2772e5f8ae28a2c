// TPngGraphic: files made by ImageMagick in every depth and colour type, compositing, gamma,
// resolution, the chunks written, round trips checked by pngcheck, and damaged files.
#include "imaging/formats/png/EnCLib_png.h"
#include "imaging/formats/png/EnPngGr.h"
#include "FormatTestSupport.h"

#include <QtEndian>
#include <cmath>
#include <zlib.h>

namespace brs {
namespace {

using namespace brs::testing;

struct TChunk {
    QByteArray Type;
    QByteArray Data;
};

std::vector<TChunk> ListChunks(const QByteArray& png)
{
    std::vector<TChunk> chunks;
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        chunks.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

const TChunk* FindChunk(const std::vector<TChunk>& chunks, const char* type)
{
    for (const TChunk& c : chunks)
        if (c.Type == type)
            return &c;
    return nullptr;
}

// Depth and colour type from the header.
std::pair<int, int> HeaderOf(const QByteArray& png) { return {uint8_t(png[24]), uint8_t(png[25])}; }

// ImageMagick's alpha of a file, one byte a pixel.
QByteArray PeerAlpha(const QString& file)
{
    const TToolResult r = RunTool(Tool("convert"), {file, "-alpha", "extract", "-depth", "8", "gray:-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return r.Out;
}

const QStringList CNoGamma{"-define", "png:exclude-chunks=gAMA,cHRM,sRGB,iCCP,date,tIME,bKGD"};

void ExpectPngcheckAccepts(const QByteArray& png)
{
    if (Tool("pngcheck").isEmpty())
        return;
    QTemporaryDir dir;
    WriteFile(dir.filePath("x.png"), png);
    const TToolResult r = RunTool(Tool("pngcheck"), {"-v", dir.filePath("x.png")});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString();
}

// ---- files made by ImageMagick ---------------------------------------------------------------------

struct PeerCase {
    const char* Name;
    TImageFormat Source;
    QStringList Options;
    int Depth, ColorType;
    TImageFormat Expected;
};

QStringList Typed(int depth, int type, QStringList extra = {})
{
    return extra + CNoGamma +
           QStringList{"-define", QStringLiteral("png:bit-depth=%1").arg(depth), "-define",
                       QStringLiteral("png:color-type=%1").arg(type)};
}

const PeerCase CPeerCases[] = {
    {"grey1", ifBlackWhite, Typed(1, 0, {"-colorspace", "gray"}), 1, 0, ifBlackWhite},
    {"grey2", ifGray16, Typed(2, 0, {"-colorspace", "gray"}), 2, 0, ifGray16},
    {"grey4", ifGray16, Typed(4, 0, {"-colorspace", "gray"}), 4, 0, ifGray16},
    {"grey8", ifGray256, Typed(8, 0, {"-colorspace", "gray"}), 8, 0, ifGray256},
    {"grey16", ifGray256, Typed(16, 0, {"-colorspace", "gray"}), 16, 0, ifGray256},
    {"palette1", ifColor16, Typed(1, 3, {"-colors", "2"}), 1, 3, ifBlackWhite},
    {"palette2", ifColor16, Typed(2, 3, {"-colors", "4"}), 2, 3, ifColor16},
    {"palette4", ifColor16, Typed(4, 3, {"-colors", "16"}), 4, 3, ifColor16},
    {"palette8", ifColor256, Typed(8, 3, {"-colors", "200"}), 8, 3, ifColor256},
    {"rgb8", ifTrueColor, Typed(8, 2), 8, 2, ifTrueColor},
    {"rgb16", ifTrueColor, Typed(16, 2), 16, 2, ifTrueColor},
    {"interlaced_rgb", ifTrueColor, Typed(8, 2, {"-interlace", "PNG"}), 8, 2, ifTrueColor},
    {"interlaced_grey2", ifGray16, Typed(2, 0, {"-colorspace", "gray", "-interlace", "PNG"}), 2, 0, ifGray16},
    {"interlaced_palette4", ifColor16, Typed(4, 3, {"-colors", "16", "-interlace", "PNG"}), 4, 3, ifColor16},
};

class PngPeerFiles : public PeerFiles, public ::testing::WithParamInterface<PeerCase> {
protected:
    std::unique_ptr<TPngGraphic> Load(const QString& file)
    {
        return LoadPage<TPngGraphic>(ReadFile(file));
    }
};

TEST_P(PngPeerFiles, ReadAsImageMagickReadsThem)
{
    const PeerCase& c = GetParam();
    ConvertFrom(*MakeNoise(37, 21, c.Source, 3), c.Options, Path("peer.png"));
    const QByteArray file = ReadFile(Path("peer.png"));
    ASSERT_EQ(HeaderOf(file), std::make_pair(c.Depth, c.ColorType));
    auto g = Load(Path("peer.png"));
    EXPECT_EQ(g->ImageFormat(), c.Expected);
    EXPECT_EQ(MaxChannelDifference(*g, PeerRgb(Path("peer.png"))), 0);
    if (c.Depth == 2 && c.ColorType == 0) {  // grey levels 0..3 become indices 0, 5, 10, 15
        for (int x = 0; x < g->Width(); ++x)
            EXPECT_EQ(g->GetPaletteIndex(x, 5) % 5, 0);
    }
    EXPECT_EQ(g->SrgbIntent(), -1);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, PngPeerFiles, ::testing::ValuesIn(CPeerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The expected composite of a colour over a background. A file without gAMA is taken as gamma 0.5 and
// converted to the screen gamma 2.0, so libpng composites in linear light: squares in, square root out.
uint8_t Over(int colour, int alpha, int background)
{
    const double a = alpha / 255.0, fg = colour / 255.0, bg = background / 255.0;
    return uint8_t(std::lround(255 * std::sqrt(a * fg * fg + (1 - a) * bg * bg)));
}

TEST_F(PeerFiles, AlphaIsCompositedOntoTheBackgroundColour)
{
    auto source = MakeNoise(29, 13, ifTrueColor, 8);
    for (const bool grey : {false, true}) {
        // The alpha channel comes from the noise's green channel.
        ConvertFrom(*source,
                    QStringList{"(", "+clone", "-channel", "G", "-separate", ")", "-alpha", "off", "-compose",
                                "CopyOpacity", "-composite"} +
                        (grey ? QStringList{"-colorspace", "gray"} : QStringList{}) + CNoGamma,
                    Path("alpha.png"));
        const QByteArray file = ReadFile(Path("alpha.png"));
        ASSERT_EQ(HeaderOf(file).second, grey ? 4 : 6);
        const TToolResult rgba = RunTool(Tool("convert"), {Path("alpha.png"), "-depth", "8", "rgba:-"});
        ASSERT_EQ(rgba.ExitCode, 0);
        for (const TRgb background : {CBlackRgb, MakeRgb(255, 255, 255)}) {
            TPngGraphic g;
            g.SetBackgroundColor(background);
            QByteArray copy = file;
            QBuffer in(&copy);
            in.open(QIODevice::ReadOnly);
            g.SingleLoadFromStream(in, 1);
            ASSERT_EQ(g.ImageFormat(), grey ? ifGray256 : ifTrueColor);
            // libpng's 8-bit linear tables are coarse near black; opaque and clear pixels are exact.
            int worst = 0, worstEnds = 0;
            for (int y = 0; y < g.Height(); ++y)
                for (int x = 0; x < g.Width(); ++x) {
                    const uint8_t* p = reinterpret_cast<const uint8_t*>(rgba.Out.constData()) + 4 * (y * g.Width() + x);
                    const TRgb c = g.GetRGB(x, y);
                    const int d = std::max({std::abs(c.Red - Over(p[0], p[3], background.Red)),
                                            std::abs(c.Green - Over(p[1], p[3], background.Green)),
                                            std::abs(c.Blue - Over(p[2], p[3], background.Blue))});
                    (p[3] == 0 || p[3] == 255 ? worstEnds : worst) = std::max(p[3] == 0 || p[3] == 255 ? worstEnds : worst, d);
                }
            EXPECT_EQ(worstEnds, 0) << (grey ? "grey" : "rgb") << " onto " << int(background.Red);
            EXPECT_LE(worst, 12) << (grey ? "grey" : "rgb") << " onto " << int(background.Red);
            EXPECT_FALSE(g.SaveTransparent());
        }
    }
}

TEST_F(PeerFiles, FileBackgroundIsUsedUnlessOverwritten)
{
    TDibGraphic picture;
    picture.NewImage(8, 2, ifTrueColor, nullptr, 0, 0);
    picture.Fill(MakeRgb(0, 0, 0));  // opaque black, and transparent pixels below
    picture.SetRGB(1, 0, MakeRgb(255, 0, 0));  // so that a palette holds the background colour
    for (const QString type : {"PNG32:", "PNG8:"}) {
        ConvertFrom(picture,
                    {"-alpha", "set", "-region", "4x2+4+0", "-alpha", "transparent", "+region", "-background", "#ff0000",
                     "-define", "png:exclude-chunks=gAMA,cHRM,sRGB,date,tIME"},
                    type + Path("bkgd.png"));
        const QByteArray file = ReadFile(Path("bkgd.png"));
        ASSERT_NE(FindChunk(ListChunks(file), "bKGD"), nullptr);
        const bool palette = type == "PNG8:";
        for (const bool overwrite : {false, true}) {
            TPngGraphic g;
            g.SetOverwriteFileBackground(overwrite);
            g.SetBackgroundColor(MakeRgb(255, 255, 255));
            QByteArray copy = file;
            QBuffer in(&copy);
            in.open(QIODevice::ReadOnly);
            g.SingleLoadFromStream(in, 1);
            EXPECT_EQ(g.GetRGB(0, 0), CBlackRgb);
            EXPECT_EQ(g.GetRGB(7, 1), overwrite ? MakeRgb(255, 255, 255) : MakeRgb(255, 0, 0));
            EXPECT_EQ(g.BackgroundColor(), MakeRgb(255, 0, 0));
            EXPECT_TRUE(g.SaveWithBackground());
            // Only a tRNS chunk (the palette file has one) makes the next save transparent, never bKGD.
            EXPECT_EQ(g.SaveTransparent(), palette);
            if (palette)
                continue;
            const std::vector<TChunk> saved = ListChunks(SaveToBytes(g));
            EXPECT_EQ(FindChunk(saved, "tRNS"), nullptr);
            ASSERT_NE(FindChunk(saved, "bKGD"), nullptr);
            EXPECT_EQ(FindChunk(saved, "bKGD")->Data, QByteArray("\0\xff\0\0\0\0", 6));
        }
    }
}

TEST_F(PeerFiles, TransparentColourChunksAreAppliedAndKeptForSaving)
{
    TDibGraphic picture;
    picture.NewImage(6, 3, ifTrueColor, nullptr, 0, 0);
    picture.Fill(MakeRgb(10, 200, 30));
    picture.SetRGB(2, 1, MakeRgb(0, 0, 255));
    for (const char* type : {"PNG24:", "PNG8:"}) {
        ConvertFrom(picture, QStringList{"-transparent", "#0000ff"} + CNoGamma, type + Path("trns.png"));
        const QByteArray file = ReadFile(Path("trns.png"));
        ASSERT_NE(FindChunk(ListChunks(file), "tRNS"), nullptr) << type;
        TPngGraphic g;
        g.SetBackgroundColor(MakeRgb(1, 2, 3));
        QByteArray copy = file;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        g.SingleLoadFromStream(in, 1);
        EXPECT_EQ(g.GetRGB(2, 1), MakeRgb(1, 2, 3)) << type;
        EXPECT_EQ(g.GetRGB(0, 0), MakeRgb(10, 200, 30)) << type;
        EXPECT_TRUE(g.SaveTransparent()) << type;
        EXPECT_EQ(g.TransparentColor(), MakeRgb(0, 0, 255)) << type;
        // A palette file saved again: the same pixel is the one transparent pixel.
        if (QString::fromLatin1(type) == QLatin1String("PNG8:")) {
            WriteFile(Path("again.png"), SaveToBytes(*CopyAs<TPngGraphic>(g)));
            EXPECT_EQ(PeerAlpha(Path("again.png")), PeerAlpha(Path("trns.png"))) << type;
        }
    }
}

TEST_F(PeerFiles, PaletteTransparencyStaysOnItsEntryThroughLoadAndSave)
{
    // Colours that crowd the background (black) and the transparent entry's own colour.
    const TRgb colours[] = {MakeRgb(255, 255, 255), MakeRgb(0, 0, 0),     MakeRgb(128, 96, 64), MakeRgb(255, 0, 0),
                            MakeRgb(250, 250, 250), MakeRgb(8, 8, 8),     MakeRgb(130, 96, 64), MakeRgb(0, 0, 255)};
    TDibGraphic picture;
    picture.NewImage(32, 24, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            picture.SetRGB(x, y, colours[(x / 4 + y / 3) % 8]);
    const struct {
        const char* Name;
        QString Colour;
        TRgb Background;
    } cases[] = {
        {"white", "white", CBlackRgb},
        {"black", "black", CBlackRgb},
        {"mid colour", "#806040", CBlackRgb},
        {"mid colour onto white", "#806040", MakeRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ConvertFrom(picture, {"-transparent", c.Colour, "-define", "png:exclude-chunks=bKGD"}, "PNG8:" + Path("q.png"));
        const QByteArray file = ReadFile(Path("q.png"));
        ASSERT_EQ(HeaderOf(file).second, 3);
        ASSERT_NE(FindChunk(ListChunks(file), "tRNS"), nullptr);
        const QByteArray alpha = PeerAlpha(Path("q.png"));
        ASSERT_EQ(alpha.count(char(0)), 96) << "an eighth of the pixels are clear";
        TPngGraphic loaded;
        loaded.SetBackgroundColor(c.Background);
        QByteArray copy = file;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        loaded.SingleLoadFromStream(in, 1);
        auto saved = CopyAs<TPngGraphic>(loaded);
        WriteFile(Path("saved.png"), SaveToBytes(*saved));
        EXPECT_EQ(PeerAlpha(Path("saved.png")), alpha);
        // The opaque pixels keep their colours.
        const QByteArray before = PeerRgb(Path("q.png")), after = PeerRgb(Path("saved.png"));
        ASSERT_EQ(before.size(), after.size());
        for (int i = 0; i < alpha.size(); ++i)
            if (alpha[i] != 0)
                EXPECT_EQ(before.mid(3 * i, 3), after.mid(3 * i, 3)) << i;
    }
}

// ---- colour-key transparency of grey and RGB files, files made here byte by byte ----------------------

// A chunk: its length, type, data and the CRC of type and data.
QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const auto bigEndian = [&chunk](uint32_t v) {
        chunk.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    bigEndian(uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    bigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

// A PNG of 1, 2, 4, 8 or 16-bit samples, grey (type 0) or RGB (type 2), not interlaced and without gamma: IHDR,
// tRNS, one IDAT of the rows (filter byte 0, samples of fewer than 8 bits packed from the high bit) and IEND.
// Pixels: the samples of each pixel, row by row.
QByteArray HandMadePng(int width, int height, int depth, int colourType, const std::vector<std::vector<uint16_t>>& pixels,
                       const QByteArray& trns)
{
    QByteArray header;
    for (const int v : {width, height})
        header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    header.append(char(depth)).append(char(colourType)).append(3, '\0');
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        if (depth < 8) {
            QByteArray row((width * depth + 7) / 8, '\0');
            for (int x = 0; x < width; ++x)
                row[x * depth / 8] = char(uint8_t(row[x * depth / 8]) | (pixels[size_t(y * width + x)][0] << (8 - depth - x * depth % 8)));
            raw += row;
            continue;
        }
        for (int x = 0; x < width; ++x)
            for (const uint16_t sample : pixels[size_t(y * width + x)]) {
                if (depth == 16) raw.append(char(sample >> 8));
                raw.append(char(sample & 0xFF));
            }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(int(packedSize), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
    packed.resize(int(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("tRNS", trns) + Chunk("IDAT", packed) +
           Chunk("IEND", {});
}

// The file's samples of a grey or RGB tRNS colour: two bytes each, big-endian.
QByteArray KeyChunk(const std::vector<uint16_t>& key)
{
    QByteArray data;
    for (const uint16_t v : key) data.append(char(v >> 8)).append(char(v & 0xFF));
    return data;
}

struct TColourKeyCase {
    const char* Name;
    int Depth, ColourType;
    std::vector<uint16_t> Key;
    std::vector<std::vector<uint16_t>> Opaque;  // the other pixels' samples, used in turn
    int SavedColourType;
    QByteArray SavedTrns;  // the tRNS chunk the save writes; none when it writes alpha
};

// Grey and RGB files whose tRNS colour makes every third pixel transparent, loaded (composited onto black),
// assigned and saved, then loaded and saved once more: the transparent pixels are those of the file (ImageMagick
// reads the alpha, pngcheck accepts the file), the opaque ones keep their colours, cut to 8 bits. The key
// written is the file's own colour when no opaque pixel holds it once cut to 8 bits, else the colour loading
// gave the transparent pixels (black), else the first colour no pixel holds; alpha when every grey level is taken
// (that file, loaded again, is composited as any file with alpha).
TEST_F(PeerFiles, ColourKeyTransparencyOfGreyAndRgbFilesIsKeptThroughLoadAndSave)
{
    ASSERT_FALSE(Tool("pngcheck").isEmpty()) << "pngcheck is not installed";
    ASSERT_FALSE(Tool("identify").isEmpty()) << "ImageMagick's identify is not installed";
    std::vector<std::vector<uint16_t>> everyLevel;
    for (int v = 0; v < 256; ++v) everyLevel.push_back({uint16_t(v * 257)});
    const TColourKeyCase cases[] = {
        {"rgb 8 bit", 8, 2, {0, 0, 255}, {{10, 200, 30}, {0, 0, 0}, {255, 255, 255}, {0, 0, 254}}, 2,
         QByteArray("\0\0\0\0\0\xff", 6)},
        // Opaque 12FF 56FF 9AFF is 12 56 9A in 8 bits, as the key is; black is taken too: 0 0 1 is free.
        {"rgb 16 bit", 16, 2, {0x1234, 0x5678, 0x9ABC}, {{0x12FF, 0x56FF, 0x9AFF}, {0, 0, 0}, {0xFFFF, 0x8000, 0x0101}}, 2,
         QByteArray("\0\0\0\0\0\x01", 6)},
        {"grey 8 bit", 8, 0, {200}, {{0}, {100}, {255}, {199}}, 0, QByteArray("\0\xc8", 2)},
        // 80FF is 80 in 8 bits, as the key is; black is taken: level 1 is free.
        {"grey 16 bit", 16, 0, {0x8000}, {{0x80FF}, {0}, {0xFFFF}}, 0, QByteArray("\0\x01", 2)},
        {"grey 16 bit, every level taken", 16, 0, {0x0700}, everyLevel, 4, QByteArray()},
    };
    for (const TColourKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int width = 24, height = int(c.Opaque.size() * 3 + 23) / 24;
        std::vector<std::vector<uint16_t>> pixels;
        QByteArray alpha;
        QByteArray opaqueRgb;  // what the opaque pixels are in 8 bits, red, green and blue
        for (int i = 0, next = 0; i < width * height; ++i) {
            const bool clear = i % 3 == 1;
            const std::vector<uint16_t>& p = clear ? c.Key : c.Opaque[size_t(next++) % c.Opaque.size()];
            pixels.push_back(p);
            alpha.append(clear ? '\0' : '\xff');
            for (int ch = 0; ch < 3; ++ch) {
                const uint16_t v = p[size_t(c.ColourType == 2 ? ch : 0)];
                opaqueRgb.append(char(c.Depth == 16 ? v >> 8 : v));
            }
        }
        WriteFile(Path("key.png"), HandMadePng(width, height, c.Depth, c.ColourType, pixels, KeyChunk(c.Key)));
        ASSERT_EQ(PeerAlpha(Path("key.png")), alpha) << "ImageMagick reads the hand-made file as it was made";

        QByteArray file = ReadFile(Path("key.png"));
        // A file saved with alpha is composited when it is loaded again, as every alpha file is: one round.
        const int rounds = c.SavedTrns.isEmpty() ? 1 : 2;
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE(round);
            auto loaded = LoadPage<TPngGraphic>(file);
            ASSERT_EQ(loaded->ImageFormat(), c.ColourType == 2 ? ifTrueColor : ifGray256);
            EXPECT_TRUE(loaded->SaveTransparent());
            EXPECT_EQ(loaded->GetRGB(1, 0), CBlackRgb) << "a transparent pixel shows the background";
            file = SaveToBytes(*CopyAs<TPngGraphic>(*loaded));
            WriteFile(Path("saved.png"), file);
            const TToolResult check = RunTool(Tool("pngcheck"), {"-v", Path("saved.png")});
            EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString();
            EXPECT_EQ(HeaderOf(file), std::make_pair(8, c.SavedColourType));
            const std::vector<TChunk> chunks = ListChunks(file);
            const TChunk* trns = FindChunk(chunks, "tRNS");
            if (c.SavedTrns.isEmpty()) {
                EXPECT_EQ(trns, nullptr);
            } else {
                ASSERT_NE(trns, nullptr);
                EXPECT_EQ(trns->Data, c.SavedTrns);
            }
            const TToolResult identify = RunTool(Tool("identify"), {"-format", "%[opaque]", Path("saved.png")});
            EXPECT_EQ(identify.Out.trimmed().toLower(), "false") << "identify finds transparent pixels";
            EXPECT_EQ(PeerAlpha(Path("saved.png")), alpha);
            const QByteArray rgb = PeerRgb(Path("saved.png"));
            ASSERT_EQ(rgb.size(), opaqueRgb.size());
            for (int i = 0; i < alpha.size(); ++i)
                if (alpha[i] != 0) EXPECT_EQ(rgb.mid(3 * i, 3).toHex(), opaqueRgb.mid(3 * i, 3).toHex()) << "pixel " << i;
        }
    }
}

// Grey files of 1, 2 and 4 bits whose tRNS level makes every third pixel transparent, loaded (composited onto
// black), assigned and saved, then loaded and saved once more: the file written is grey of the bitmap's depth
// (2-bit levels become 4-bit ones, 0 5 10 15) with a tRNS level; its transparent pixels are those of the file
// (ImageMagick's alpha, identify -verbose), the opaque ones keep their levels. A picture whose every level is
// taken by an opaque pixel (one painted in the key's level after loading) is written in 8 bits with a free level.
TEST_F(PeerFiles, ColourKeyTransparencyOfLowDepthGreyFilesIsKeptThroughLoadAndSave)
{
    ASSERT_FALSE(Tool("pngcheck").isEmpty()) << "pngcheck is not installed";
    ASSERT_FALSE(Tool("identify").isEmpty()) << "ImageMagick's identify is not installed";
    struct TLowGreyCase {
        const char* Name;
        int Depth;
        uint16_t Key;
        std::vector<uint16_t> Opaque;  // the other pixels' samples, used in turn
        TImageFormat Format;
        bool PaintKeyLevel;  // after loading, pixel (0, 0) (opaque) is painted in the key's level
        int SavedDepth;
        QByteArray SavedTrns;
    };
    const TLowGreyCase cases[] = {
        {"1 bit, white transparent", 1, 1, {0}, ifBlackWhite, false, 1, QByteArray("\0\x01", 2)},
        {"1 bit, black transparent", 1, 0, {1}, ifBlackWhite, false, 1, QByteArray("\0\x00", 2)},
        // Level 2 of 2 bits is 10 of 4 bits (170 in 8).
        {"2 bit", 2, 2, {0, 1, 3}, ifGray16, false, 4, QByteArray("\0\x0a", 2)},
        {"4 bit", 4, 7, {0, 15, 8, 6, 1}, ifGray16, false, 4, QByteArray("\0\x07", 2)},
        // Black and white both taken: 8 bits, where 255 (the key) and 0 (the fill) are taken and 1 is free.
        {"1 bit, both levels taken", 1, 1, {0}, ifBlackWhite, true, 8, QByteArray("\0\x01", 2)},
        // All 16 levels taken: 8 bits; 119 (the key, 7 x 17) and 0 are taken, 1 is free.
        {"4 bit, every level taken", 4, 7, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}, ifGray16, true, 8,
         QByteArray("\0\x01", 2)},
    };
    for (const TLowGreyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int width = 21, height = 5;
        const int top = (1 << c.Depth) - 1;
        std::vector<std::vector<uint16_t>> pixels;
        QByteArray alpha, grey;  // ImageMagick's alpha and grey level of each pixel, 8 bits
        for (int i = 0, next = 0; i < width * height; ++i) {
            const bool clear = i % 3 == 1;
            uint16_t v = clear ? c.Key : c.Opaque[size_t(next++) % c.Opaque.size()];
            pixels.push_back({v});
            if (i == 0 && c.PaintKeyLevel) v = c.Key;
            alpha.append(clear ? '\0' : '\xff');
            grey.append(char(v * 255 / top));
        }
        WriteFile(Path("low.png"), HandMadePng(width, height, c.Depth, 0, pixels, QByteArray(1, '\0') + char(c.Key)));
        ASSERT_EQ(PeerAlpha(Path("low.png")), alpha) << "ImageMagick reads the hand-made file as it was made";

        QByteArray file = ReadFile(Path("low.png"));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            auto loaded = LoadPage<TPngGraphic>(file);
            ASSERT_EQ(loaded->ImageFormat(), round == 1 || c.SavedDepth < 8 ? c.Format : ifGray256);
            EXPECT_TRUE(loaded->SaveTransparent());
            EXPECT_EQ(loaded->GetRGB(1, 0), CBlackRgb) << "a transparent pixel shows the background";
            if (round == 1 && c.PaintKeyLevel)
                loaded->SetPaletteIndex(0, 0, c.Format == ifGray16 ? c.Key * (c.Depth == 2 ? 5 : 1) : c.Key);
            file = SaveToBytes(*CopyAs<TPngGraphic>(*loaded));
            WriteFile(Path("saved.png"), file);
            const TToolResult check = RunTool(Tool("pngcheck"), {"-v", Path("saved.png")});
            EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString();
            EXPECT_EQ(HeaderOf(file), std::make_pair(c.SavedDepth, 0));
            const std::vector<TChunk> chunks = ListChunks(file);
            const TChunk* trns = FindChunk(chunks, "tRNS");
            ASSERT_NE(trns, nullptr);
            EXPECT_EQ(trns->Data.toHex(), c.SavedTrns.toHex());
            const TToolResult verbose = RunTool(Tool("identify"), {"-verbose", Path("saved.png")});
            EXPECT_EQ(verbose.ExitCode, 0) << verbose.Err.toStdString();
            EXPECT_TRUE(verbose.Out.contains("Alpha:")) << "identify -verbose finds an alpha channel";
            EXPECT_EQ(PeerAlpha(Path("saved.png")), alpha);
            const QByteArray rgb = PeerRgb(Path("saved.png"));
            ASSERT_EQ(rgb.size(), 3 * grey.size());
            for (int i = 0; i < alpha.size(); ++i)
                if (alpha[i] != 0)
                    EXPECT_EQ(rgb.mid(3 * i, 3).toHex(), QByteArray(3, grey[i]).toHex()) << "pixel " << i;
        }
    }
}

// The pixels kept as transparent are dropped when they no longer hold the colour loading gave them, when the
// colour is set anew and when another kind of graphic is assigned, and not written at all when SaveTransparent
// is turned off.
TEST(PngGraphic, ColourKeyPixelsAreMarkedOnlyWhileTheyAreAsLoaded)
{
    std::vector<std::vector<uint16_t>> pixels;
    for (int i = 0; i < 12; ++i) pixels.push_back(i % 4 == 0 ? std::vector<uint16_t>{9, 9, 9} : std::vector<uint16_t>{50, 60, 70});
    const QByteArray file = HandMadePng(4, 3, 8, 2, pixels, KeyChunk({9, 9, 9}));
    const QByteArray key("\0\x09\0\x09\0\x09", 6);
    // Pixel (0, 0) of a saved file, loaded onto a background of 1 1 1: that colour when it is transparent.
    const auto firstPixel = [](const QByteArray& png) {
        TPngGraphic g;
        g.SetBackgroundColor(MakeRgb(1, 1, 1));
        QByteArray copy = png;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        g.SingleLoadFromStream(in, 1);
        return g.GetRGB(0, 0);
    };
    auto g = LoadPage<TPngGraphic>(file);
    ASSERT_EQ(g->GetRGB(0, 0), CBlackRgb);
    EXPECT_EQ(FindChunk(ListChunks(SaveToBytes(*g)), "tRNS")->Data, key);
    EXPECT_EQ(firstPixel(SaveToBytes(*g)), MakeRgb(1, 1, 1));
    // The same pixels in another kind of graphic assigned: only the colour is written; black stays black.
    {
        TDibGraphic plain;
        plain.Assign(g.get());
        TPngGraphic assigned;
        assigned.SetSaveTransparent(true);
        assigned.Assign(g.get());
        assigned.Assign(&plain);
        EXPECT_EQ(firstPixel(SaveToBytes(assigned)), CBlackRgb);
    }
    // A transparent pixel painted over: the pixels are no longer those loaded; the colour alone is written.
    g->SetRGB(0, 0, MakeRgb(200, 0, 0));
    const QByteArray painted = SaveToBytes(*g);
    EXPECT_EQ(FindChunk(ListChunks(painted), "tRNS")->Data, key);
    EXPECT_EQ(firstPixel(painted), MakeRgb(200, 0, 0));
    EXPECT_EQ(firstPixel(SaveToBytes(*LoadPage<TPngGraphic>(file))), MakeRgb(1, 1, 1));
    auto fresh = LoadPage<TPngGraphic>(file);
    fresh->SetTransparentColor(MakeRgb(50, 60, 70));
    EXPECT_EQ(FindChunk(ListChunks(SaveToBytes(*fresh)), "tRNS")->Data, QByteArray("\0\x32\0\x3c\0\x46", 6));
    EXPECT_EQ(firstPixel(SaveToBytes(*fresh)), CBlackRgb);
    auto off = LoadPage<TPngGraphic>(file);
    off->SetSaveTransparent(false);
    EXPECT_EQ(FindChunk(ListChunks(SaveToBytes(*off)), "tRNS"), nullptr);
    // A grey picture whose file's pixels are no longer behind it still cannot be saved transparent.
    std::vector<std::vector<uint16_t>> greys(12, std::vector<uint16_t>{40});
    auto grey = LoadPage<TPngGraphic>(HandMadePng(4, 3, 8, 0, greys, KeyChunk({7})));
    EXPECT_TRUE(grey->SaveTransparent());
    grey->SetTransparentColor(MakeRgb(40, 40, 40));
    EXPECT_THROW(SaveToBytes(*grey), EPNGError);
}

// A copy of a PNG with a gAMA chunk of gamma x 100000 put in after IHDR, its CRC computed by zlib.
QByteArray WithGammaChunk(const QByteArray& png, uint32_t gamma)
{
    QByteArray chunk("\0\0\0\4gAMA", 8);
    chunk.append(char(gamma >> 24)).append(char(gamma >> 16)).append(char(gamma >> 8)).append(char(gamma));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 8);
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return png.left(8 + 25) + chunk + png.mid(8 + 25);
}

TEST_F(PeerFiles, GammaFilesKeepTheirSamplesThroughLoadsAndSaves)
{
    TDibGraphic picture;
    picture.NewImage(16, 4, ifTrueColor, nullptr, 0, 0);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 4; ++y)
            picture.SetRGB(x, y, MakeRgb(x * 17, 128, 255 - x * 16 - y));
    ConvertFrom(picture, CNoGamma, "PNG24:" + Path("plain.png"));
    const QByteArray plain = ReadFile(Path("plain.png"));
    ASSERT_EQ(FindChunk(ListChunks(plain), "gAMA"), nullptr);
    // ImageMagick shows a file of the sRGB gamma as it is, a linear one through the sRGB curve, which libpng's
    // power of 1 / 2.2 follows within a few levels on these samples.
    const struct {
        uint32_t Gamma;
        int Tolerance;
    } cases[] = {{45455, 0}, {100000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Gamma);
        WriteFile(Path("gamma.png"), WithGammaChunk(plain, c.Gamma));
        ExpectPngcheckAccepts(ReadFile(Path("gamma.png")));
        const QByteArray peer = PeerRgb(Path("gamma.png"));
        // PNG -> PNG -> PNG: the first load shows what ImageMagick shows, every later one the same pixels, and
        // ImageMagick shows every saved file as it was loaded.
        QByteArray file = ReadFile(Path("gamma.png"));
        QByteArray first;
        for (int generation = 0; generation < 3; ++generation) {
            auto loaded = LoadPage<TPngGraphic>(file);
            if (generation == 0) {
                first = RgbBytes(*loaded);
                EXPECT_LE(MaxChannelDifference(*loaded, peer), c.Tolerance);
            } else {
                EXPECT_EQ(RgbBytes(*loaded), first) << generation;
            }
            auto saved = CopyAs<TPngGraphic>(*loaded);
            file = SaveToBytes(*saved);
            const std::vector<TChunk> chunks = ListChunks(file);
            const TChunk* written = FindChunk(chunks, "gAMA");
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(qFromBigEndian<quint32>(written->Data.constData()), 45455u) << generation;
            WriteFile(Path("again.png"), file);
            EXPECT_EQ(PeerRgb(Path("again.png")), first) << generation;
        }
    }
}

// A file with an sRGB chunk (and the gAMA that goes with it) is taken as it is; its intent is kept.
TEST(PngGraphic, SrgbFilesAreNotGammaConverted)
{
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::WriteOnly);
    {
        TPngWriter w(out);
        w.Guard([&] {
            png_set_IHDR(w.Png(), w.Info(), 16, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_sRGB_gAMA_and_cHRM(w.Png(), w.Info(), PNG_sRGB_INTENT_RELATIVE);
            png_write_info(w.Png(), w.Info());
        });
        png_byte row[16];
        for (int x = 0; x < 16; ++x)
            row[x] = png_byte(x * 17);
        w.Guard([&] {
            png_write_row(w.Png(), row);
            png_write_end(w.Png(), w.Info());
        });
    }
    auto g = LoadPage<TPngGraphic>(file);
    EXPECT_EQ(g->SrgbIntent(), PNG_sRGB_INTENT_RELATIVE);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(g->GetPaletteIndex(x, 0), x * 17);
    EXPECT_EQ(g->ImageGamma(), 0.5);  // untouched
}

TEST_F(PeerFiles, ResolutionInPixelsPerMetreBecomesDotsPerInch)
{
    auto source = MakeNoise(4, 4, ifTrueColor);
    ConvertFrom(*source, {"-units", "PixelsPerInch", "-density", "300x150"}, Path("dpi.png"));
    auto g = LoadPage<TPngGraphic>(ReadFile(Path("dpi.png")));
    EXPECT_EQ(g->XDotsPerInch(), 300);
    EXPECT_EQ(g->YDotsPerInch(), 150);
    ConvertFrom(*source, {"-define", "png:exclude-chunks=pHYs"}, Path("none.png"));
    auto none = LoadPage<TPngGraphic>(ReadFile(Path("none.png")));
    EXPECT_GT(none->XDotsPerInch(), 0);  // the screen's
}

// ---- what we write ---------------------------------------------------------------------------------

TEST(PngGraphic, NewGraphicWritesInterlacedWithGammaAndNothingElse)
{
    auto g = CopyAs<TPngGraphic>(*MakeNoise(30, 20, ifTrueColor));
    g->SetXDotsPerInch(300);
    const QByteArray file = SaveToBytes(*g);
    EXPECT_EQ(uint8_t(file[28]), 1);  // Adam7
    const std::vector<TChunk> chunks = ListChunks(file);
    ASSERT_NE(FindChunk(chunks, "gAMA"), nullptr);
    EXPECT_EQ(qFromBigEndian<quint32>(FindChunk(chunks, "gAMA")->Data.constData()), 50000u);
    ASSERT_NE(FindChunk(chunks, "pHYs"), nullptr);
    EXPECT_EQ(qFromBigEndian<quint32>(FindChunk(chunks, "pHYs")->Data.constData()), 11811u);
    EXPECT_EQ(FindChunk(chunks, "bKGD"), nullptr);
    EXPECT_EQ(FindChunk(chunks, "tRNS"), nullptr);
    ExpectPngcheckAccepts(file);
    // zlib level 5 by default: between the levels 1 and 9.
    g->SetCompressionLevel(pcLow);
    const int low = SaveToBytes(*g).size();
    g->SetCompressionLevel(pcHigh);
    const int high = SaveToBytes(*g).size();
    EXPECT_GE(low, file.size());
    EXPECT_GE(file.size(), high);
}

struct SaveCase {
    TImageFormat Format;
    bool Progressive;
};

class PngRoundTrip : public ::testing::TestWithParam<SaveCase> {};

std::string SaveCaseName(const ::testing::TestParamInfo<SaveCase>& info)
{
    const char* const names[] = {"BlackWhite", "Gray16", "Gray256", "Color16", "Color256", "TrueColor"};
    return std::string(names[info.param.Format]) + (info.param.Progressive ? "_interlaced" : "_plain");
}

TEST_P(PngRoundTrip, ReadsBackWhatWasWrittenAndPeersAccept)
{
    auto g = CopyAs<TPngGraphic>(*MakeNoise(41, 23, GetParam().Format, 6));
    g->SetSaveProgressive(GetParam().Progressive);
    g->SetImageGamma(1 / ScreenGamma);  // no conversion when read back
    const QByteArray file = SaveToBytes(*g);
    auto loaded = LoadPage<TPngGraphic>(file);
    EXPECT_TRUE(SamePixels(*g, *loaded));
    EXPECT_TRUE(GraphicsIdentical(*g, *loaded));
    ExpectPngcheckAccepts(file);
    if (!Tool("convert").isEmpty()) {
        QTemporaryDir dir;
        WriteFile(dir.filePath("x.png"), file);
        const TToolResult r = RunTool(Tool("convert"), {dir.filePath("x.png"), "-depth", "8", "rgb:-"});
        EXPECT_EQ(MaxChannelDifference(*loaded, r.Out), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, PngRoundTrip,
                         ::testing::Values(SaveCase{ifBlackWhite, true}, SaveCase{ifGray16, false},
                                           SaveCase{ifGray256, true}, SaveCase{ifColor16, false},
                                           SaveCase{ifColor256, true}, SaveCase{ifTrueColor, false},
                                           SaveCase{ifTrueColor, true}),
                         SaveCaseName);

TEST(PngGraphic, BackgroundAndTransparencyChunksFollowTheFormat)
{
    auto c256 = CopyAs<TPngGraphic>(*MakeNoise(8, 8, ifColor256));
    c256->SetSaveTransparent(true);
    c256->SetTransparentColor(MakeRgb(255, 0, 0));
    c256->SetSaveWithBackground(true);
    c256->SetBackgroundColor(MakeRgb(0, 0, 170));
    std::vector<TChunk> chunks = ListChunks(SaveToBytes(*c256));
    ASSERT_NE(FindChunk(chunks, "tRNS"), nullptr);
    const QByteArray alpha = FindChunk(chunks, "tRNS")->Data;
    ASSERT_EQ(alpha.size(), 256);
    const int index = NearestEntry(*c256->Palette(), MakeRgb(255, 0, 0));
    EXPECT_EQ(alpha.count('\0'), 1);
    EXPECT_EQ(alpha[index], '\0');
    EXPECT_EQ(FindChunk(chunks, "bKGD")->Data, QByteArray(1, char(NearestEntry(*c256->Palette(), MakeRgb(0, 0, 170)))));

    // A 16-colour image whose palette holds only 4 entries gets 4 alpha values.
    TMaxLogPalette four{0x300, 4, {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}};
    TPngGraphic c16;
    c16.NewImage(4, 4, ifColor16, &four, 0, 0);
    c16.SetSaveTransparent(true);
    c16.SetTransparentColor(MakeRgb(0, 250, 0));
    const QByteArray c16File = SaveToBytes(c16);
    EXPECT_EQ(FindChunk(ListChunks(c16File), "tRNS")->Data, QByteArray("\xff\xff\0\xff", 4));
    ExpectPngcheckAccepts(c16File);

    auto rgb = CopyAs<TPngGraphic>(*MakeNoise(8, 8, ifTrueColor));
    rgb->SetSaveTransparent(true);
    rgb->SetTransparentColor(MakeRgb(1, 2, 3));
    rgb->SetSaveWithBackground(true);
    rgb->SetBackgroundColor(MakeRgb(4, 5, 6));
    chunks = ListChunks(SaveToBytes(*rgb));
    EXPECT_EQ(FindChunk(chunks, "tRNS")->Data, QByteArray("\0\x01\0\x02\0\x03", 6));
    EXPECT_EQ(FindChunk(chunks, "bKGD")->Data, QByteArray("\0\x04\0\x05\0\x06", 6));

    // Grey images cannot be saved transparent; nothing is written.
    auto grey = CopyAs<TPngGraphic>(*MakeNoise(8, 8, ifGray256));
    grey->SetSaveTransparent(true);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    try {
        grey->SaveToStream(out);
        FAIL();
    } catch (const EPNGError& e) {
        EXPECT_EQ(e.Message(), "Gray scale transparent PNG images are not supported.\r"
                               "Use the ifColor16 or ifColor256 image format instead.");
    }
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(PngGraphic, TwoColourImagesKeepTheirColours)
{
    TMaxLogPalette colours{0x300, 2, {{200, 30, 40, 0}, {10, 20, 250, 0}}};
    TPngGraphic g;
    g.NewImage(13, 3, ifBlackWhite, &colours, 0, 0);
    for (int x = 0; x < 13; x += 3)
        g.SetPaletteIndex(x, 1, 1);
    const QByteArray file = SaveToBytes(g);
    EXPECT_EQ(HeaderOf(file), std::make_pair(1, 3));
    auto loaded = LoadPage<TPngGraphic>(file);
    EXPECT_EQ(loaded->ImageFormat(), ifBlackWhite);
    EXPECT_TRUE(GraphicsIdentical(g, *loaded));
    // Plain black and white is written as 1-bit grey.
    TPngGraphic bw;
    bw.NewImage(13, 3, ifBlackWhite, nullptr, 0, 0);
    EXPECT_EQ(HeaderOf(SaveToBytes(bw)), std::make_pair(1, 0));
}

TEST(PngGraphic, OptionsAreCopiedByAssignAndPublished)
{
    TPngGraphic a;
    a.SetImageGamma(0.8);
    a.SetBackgroundColor(MakeRgb(1, 2, 3));
    a.SetTransparentColor(MakeRgb(4, 5, 6));
    a.SetOverwriteFileBackground(true);
    a.SetCompressionLevel(pcHigh);
    a.SetSaveProgressive(false);
    a.SetSaveWithBackground(true);
    a.SetSaveTransparent(true);
    a.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    TPngGraphic b;
    b.Assign(&a);
    EXPECT_EQ(b.ImageGamma(), 0.8);
    EXPECT_EQ(b.BackgroundColor(), MakeRgb(1, 2, 3));
    EXPECT_EQ(b.TransparentColor(), MakeRgb(4, 5, 6));
    EXPECT_TRUE(b.OverwriteFileBackground());
    EXPECT_EQ(b.CompressionLevel(), pcHigh);
    EXPECT_FALSE(b.SaveProgressive());
    EXPECT_TRUE(b.SaveWithBackground());
    EXPECT_TRUE(b.SaveTransparent());
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(GetPropValue(b, "BackgroundColor").ToInt(), 0x010203);
    SetPropValue(b, "CompressionLevel", Variant(QStringLiteral("pcLow")));
    EXPECT_EQ(b.CompressionLevel(), pcLow);
    EXPECT_EQ(FindDibGraphicClass("*.PNG"), &TPngGraphic::StaticClass());
    EXPECT_EQ(FindDibGraphicClass("png"), &TPngGraphic::StaticClass());
}

TEST(PngGraphic, ProgressGoesFromZeroTo100AcrossPasses)
{
    auto g = CopyAs<TPngGraphic>(*MakeNoise(50, 300, ifTrueColor));
    ExpectProgressOfSaveAndLoad(*g, true);
}

// ---- damaged files ---------------------------------------------------------------------------------

TEST(PngGraphic, DamagedFilesRaiseErrorsWithLibpngsWords)
{
    auto g = CopyAs<TPngGraphic>(*MakeNoise(40, 30, ifTrueColor, 4));
    const QByteArray good = SaveToBytes(*g);
    std::vector<std::pair<QByteArray, QString>> cases = {
        {QByteArray(), "PNG file is not valid or corrupted"},
        {QByteArray("GIF89a............"), "PNG file is not valid or corrupted"},
        {good.left(8), "Read Error"},
    };
    for (int cut = 9; cut < good.size(); cut += 97)
        cases.push_back({good.left(cut), QString()});
    const int idat = good.indexOf("IDAT");
    QByteArray badData = good;
    badData[idat + 20] = char(badData[idat + 20] ^ 0x55);
    cases.push_back({badData, QString()});
    QByteArray badCrc = good;
    const int crc = idat + 4 + int(qFromBigEndian<quint32>(good.constData() + idat - 4));
    badCrc[crc] = char(badCrc[crc] ^ 0x55);
    cases.push_back({badCrc, "IDAT: CRC error"});
    QByteArray badHeader = good;
    badHeader[16] = char(0x80);  // a width beyond the format's limit
    cases.push_back({badHeader, QString()});
    for (const auto& [file, expected] : cases) {
        try {
            LoadPage<TPngGraphic>(file);
            ADD_FAILURE() << "loaded " << file.size() << " bytes";
        } catch (const EPNGError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            if (!expected.isEmpty()) {
                EXPECT_TRUE(e.Message().startsWith(expected)) << e.Message().toStdString();
            }
        }
    }
}

// Warnings of a load (libpng's) and of a save (the profile left out) are kept, not shown; with
// IgnorePNGWarnings set none are kept, and the picture is the same.
TEST(PngGraphic, WarningsAreKeptNotShown)
{
    const bool before = IgnorePNGWarnings;
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "kept");
        IgnorePNGWarnings = ignore;
        auto g = CopyAs<TPngGraphic>(*MakeNoise(5, 5, ifTrueColor));
        g->SetSaveProgressive(false);
        QByteArray file = SaveToBytes(*g);
        // An ancillary text chunk with a wrong CRC before the image data.
        QByteArray text("\0\0\0\x05tEXtab\0cd\xde\xad\xbe\xef", 17);
        file.insert(file.indexOf("IDAT") - 4, text);
        auto loaded = LoadPage<TPngGraphic>(file);
        EXPECT_TRUE(SamePixels(*g, *loaded));
        if (ignore) {
            EXPECT_TRUE(loaded->Warnings().isEmpty()) << loaded->Warnings().join(" ").toStdString();
        } else {
            ASSERT_FALSE(loaded->Warnings().isEmpty());
            EXPECT_TRUE(loaded->Warnings().join(" ").contains("CRC")) << loaded->Warnings().join(" ").toStdString();
        }
        // A damaged profile is left out of the file it writes.
        g->SetIccProfile(QByteArray("not a profile"));
        const QByteArray written = SaveToBytes(*g);
        EXPECT_EQ(written.indexOf("iCCP"), -1);
        EXPECT_EQ(g->Warnings(), ignore ? QStringList()
                                        : QStringList{QStringLiteral("The colour profile is damaged and was not written")});
    }
    IgnorePNGWarnings = before;
}

}  // namespace
}  // namespace brs
