// BMP, PCX, DCX and TGA files written by ImageMagick read to ImageMagick's pixels, and every file we
// write is read by ImageMagick and by netpbm's pcxtoppm and tgatoppm with our pixels. The tools are
// required: a missing one fails the test.
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/bmp/EnDcxGr.h"
#include "imaging/formats/bmp/EnTgaGr.h"
#include "FormatTestSupport.h"

namespace brs {
namespace {

using namespace brs::testing;

class GbmPeers : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    static QString Required(const char* name)
    {
        const QString path = Tool(QString::fromLatin1(name));
        EXPECT_FALSE(path.isEmpty()) << name << " is not installed (scripts/packages.txt lists it)";
        return path;
    }
    void Run(const char* tool, const QStringList& args, QByteArray* out = nullptr)
    {
        const QString path = Required(tool);
        ASSERT_FALSE(path.isEmpty());
        const TToolResult r = RunTool(path, args);
        ASSERT_EQ(r.ExitCode, 0) << tool << ": " << r.Err.toStdString();
        if (out)
            *out = r.Out;
    }
    // Our colours handed to convert, written as Target with Options.
    void ConvertFrom(const TDibGraphic& g, const QStringList& options, const QString& target)
    {
        WriteFile(Path("source.rgb"), RgbBytes(g));
        Run("convert", QStringList{"-size", QStringLiteral("%1x%2").arg(g.Width()).arg(g.Height()), "-depth", "8",
                                   "rgb:" + Path("source.rgb")} + options + QStringList{target});
    }
    QByteArray ImageMagickRgb(const QString& file)
    {
        QByteArray rgb;
        // ImageMagick keeps a TGA's rows in file order and the origin as the picture's orientation:
        // -auto-orient applies it, which gives the picture upright.
        Run("convert", {file, "-auto-orient", "-alpha", "off", "-depth", "8", "rgb:-"}, &rgb);
        return rgb;
    }
    // The pixels of a binary PPM (P6, maxval 255) as red, green, blue bytes.
    static QByteArray PpmPixels(const QByteArray& ppm)
    {
        int fields = 0, i = 0;
        while (fields < 4 && i < ppm.size()) {
            while (i < ppm.size() && QChar(ppm[i]).isSpace())
                ++i;
            while (i < ppm.size() && !QChar(ppm[i]).isSpace())
                ++i;
            ++fields;
        }
        return ppm.mid(i + 1);
    }
    QByteArray NetpbmRgb(const char* tool, const QString& file)
    {
        QByteArray pnm;
        Run(tool, {file}, &pnm);
        // Bilevel and grey pictures come out as PBM or PGM: ppmtoppm makes them PPM.
        const TToolResult ppm = RunTool(Required("ppmtoppm"), {}, pnm);
        EXPECT_TRUE(ppm.Out.startsWith("P6")) << tool;
        return PpmPixels(ppm.Out);
    }
    template <class G>
    std::unique_ptr<G> LoadFile(const QString& file)
    {
        return LoadPage<G>(ReadFile(file), 1);
    }
    QTemporaryDir Dir;
};

// ---- Files ImageMagick writes -------------------------------------------------------------------------

struct PeerFile {
    const char* Name;
    TImageFormat Source;
    QStringList Options;
    const char* Target;  // convert's output, coder prefix included
};

const PeerFile CBmpFiles[] = {
    {"bmp2_palette", ifColor256, {"-type", "palette"}, "BMP2:%1"},
    {"bmp2_truecolor", ifTrueColor, {"-type", "truecolor"}, "BMP2:%1"},
    {"bmp3_bilevel", ifBlackWhite, {"-type", "bilevel"}, "BMP3:%1"},
    {"bmp3_palette16", ifColor16, {"-type", "palette", "-colors", "16"}, "BMP3:%1"},
    {"bmp3_truecolor", ifTrueColor, {"-type", "truecolor"}, "BMP3:%1"},
    {"rle8", ifColor256, {"-type", "palette", "-compress", "RLE"}, "BMP3:%1"},
    {"rgb565", ifTrueColor, {"-define", "bmp:subtype=RGB565"}, "BMP:%1"},
    {"v5_32bit", ifTrueColor, {"-alpha", "set", "-define", "bmp:format=bmp4"}, "BMP:%1"},
};

const PeerFile CPcxFiles[] = {
    {"pcx_1bit", ifBlackWhite, {"-type", "bilevel"}, "PCX:%1"},
    {"pcx_8bit", ifColor256, {"-type", "palette"}, "PCX:%1"},
    {"pcx_24bit", ifTrueColor, {"-type", "truecolor"}, "PCX:%1"},
};

const PeerFile CTgaFiles[] = {
    {"tga_8bit", ifColor256, {"-type", "palette"}, "TGA:%1"},
    {"tga_24bit", ifTrueColor, {"-type", "truecolor"}, "TGA:%1"},
    {"tga_32bit", ifTrueColor, {"-alpha", "set"}, "TGA:%1"},
    {"tga_8bit_rle", ifColor256, {"-type", "palette", "-compress", "RLE"}, "TGA:%1"},
    {"tga_24bit_rle", ifTrueColor, {"-type", "truecolor", "-compress", "RLE"}, "TGA:%1"},
    {"tga_32bit_rle", ifTrueColor, {"-alpha", "set", "-compress", "RLE"}, "TGA:%1"},
    {"tga_grey", ifGray256, {"-colorspace", "gray", "-type", "grayscale"}, "TGA:%1"},
};

template <class G>
void ExpectReadAsImageMagickReadsIt(GbmPeers& t, const PeerFile& c)
{
    auto source = MakeNoise(45, 37, c.Source, 5);
    const QString target = QString::fromLatin1(c.Target);
    const QString file = t.Path(QString::fromLatin1(c.Name) + "." + target.left(3).toLower());
    t.ConvertFrom(*source, c.Options, target.arg(file));
    auto g = t.LoadFile<G>(file);
    EXPECT_EQ(RgbBytes(*g), t.ImageMagickRgb(file)) << c.Name;
}

TEST_F(GbmPeers, ImageMagickBmpFilesReadToItsPixels)
{
    for (const PeerFile& c : CBmpFiles)
        ExpectReadAsImageMagickReadsIt<TBitmapGraphic>(*this, c);
}

TEST_F(GbmPeers, ImageMagickPcxFilesReadToItsPixels)
{
    for (const PeerFile& c : CPcxFiles)
        ExpectReadAsImageMagickReadsIt<TPcxGraphic>(*this, c);
}

// Every TGA image type with either row origin (ImageMagick writes the bottom-left origin, descriptor bit 5
// clear, unless told -orient TopLeft), read as ImageMagick shows it and as netpbm's tgatoppm reads it.
TEST_F(GbmPeers, ImageMagickTgaFilesReadToItsPixels)
{
    for (const bool top : {false, true})
        for (const PeerFile& tga : CTgaFiles) {
            PeerFile c = tga;
            const std::string name = std::string(tga.Name) + (top ? "_top_left" : "_bottom_left");
            c.Name = name.c_str();
            if (top)
                c.Options << "-orient" << "TopLeft";
            ExpectReadAsImageMagickReadsIt<TTgaGraphic>(*this, c);
            const QString path = Path(QString::fromStdString(name) + ".tga");
            const QByteArray file = ReadFile(path);
            ASSERT_GT(file.size(), 18);
            EXPECT_EQ((uint8_t(file[17]) & 0x20) != 0, top) << name;
            EXPECT_EQ(RgbBytes(*LoadFile<TTgaGraphic>(path)), NetpbmRgb("tgatoppm", path)) << name;
        }
}

// netpbm's ppmtotga writes the bottom row first (descriptor bit 5 clear) as the format defines it, in every
// image type: red stacked over blue loads with red on top, and every file reads as tgatoppm and
// ImageMagick read it. (ImageMagick 6's own bottom-left files hold their top row first: read by the
// format's rule, as tgatoppm and ImageMagick's -auto-orient read them, they stand upside down.)
TEST_F(GbmPeers, NetpbmTgaFilesOfEveryTypeStandUpright)
{
    Run("convert", {"-size", "5x3", "xc:red", "(", "-size", "5x3", "xc:blue", ")", "-append", "-depth", "8",
                    "ppm:" + Path("stack.ppm")});
    auto noise = MakeNoise(23, 11, ifTrueColor, 7);
    WriteFile(Path("noise.ppm"), QStringLiteral("P6\n23 11\n255\n").toLatin1() + RgbBytes(*noise));
    const struct {
        const char* Name;
        QStringList Options;
        int Type;
    } kinds[] = {{"cmap_rle", {"-cmap"}, 9},      {"rgb_rle", {"-rgb"}, 10},   {"mono_rle", {"-mono"}, 11},
                 {"cmap", {"-cmap", "-norle"}, 1}, {"rgb", {"-rgb", "-norle"}, 2}, {"mono", {"-mono", "-norle"}, 3}};
    for (const auto& k : kinds)
        for (const char* source : {"stack", "noise"}) {
            QByteArray tga;
            Run("ppmtotga", k.Options + QStringList{Path(QString::fromLatin1(source) + ".ppm")}, &tga);
            ASSERT_GT(tga.size(), 18) << k.Name;
            EXPECT_EQ(uint8_t(tga[2]), k.Type) << k.Name;
            EXPECT_EQ(uint8_t(tga[17]) & 0x20, 0) << k.Name;
            const QString path = Path(QStringLiteral("%1_%2.tga").arg(QLatin1String(k.Name), QLatin1String(source)));
            WriteFile(path, tga);
            auto g = LoadFile<TTgaGraphic>(path);
            EXPECT_EQ(RgbBytes(*g), NetpbmRgb("tgatoppm", path)) << k.Name << " " << source;
            EXPECT_EQ(RgbBytes(*g), ImageMagickRgb(path)) << k.Name << " " << source;
            if (std::string(source) == "stack" && std::string(k.Name).find("mono") == std::string::npos) {
                EXPECT_EQ(g->GetRGB(0, 0), MakeRgb(255, 0, 0)) << k.Name;
                EXPECT_EQ(g->GetRGB(4, 5), MakeRgb(0, 0, 255)) << k.Name;
            }
        }
}

// 1-bit BMPs keep a palette other than white, black as it stands (red and black here), and a BMP of the
// 12-byte OS/2 1.x header (ImageMagick's BMP2) has no resolution fields: it keeps the default one.
TEST_F(GbmPeers, ImageMagickTwoColourAndOs2BmpFiles)
{
    auto source = MakeNoise(29, 7, ifBlackWhite, 3);
    const QString file = Path("red_black.bmp");
    ConvertFrom(*source, {"-fill", "red", "-opaque", "white", "-type", "palette"}, "BMP3:" + file);
    ASSERT_EQ(uint8_t(ReadFile(file)[28]), 1) << "ImageMagick wrote no 1-bit BMP";
    auto g = LoadFile<TBitmapGraphic>(file);
    EXPECT_EQ(g->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(RgbBytes(*g), ImageMagickRgb(file));

    for (const TImageFormat f : {ifBlackWhite, ifColor256, ifTrueColor}) {
        const QString os2 = Path(QStringLiteral("os2_%1.bmp").arg(int(f)));
        ConvertFrom(*MakeNoise(31, 9, f, 4), {"-density", "300"}, "BMP2:" + os2);
        ASSERT_EQ(uint8_t(ReadFile(os2)[14]), 12) << "not an OS/2 1.x header";
        auto old = LoadFile<TBitmapGraphic>(os2);
        EXPECT_EQ(RgbBytes(*old), ImageMagickRgb(os2)) << int(f);
        EXPECT_EQ(old->XDotsPerInch(), DefaultImageXDpi()) << int(f);
        EXPECT_EQ(old->YDotsPerInch(), DefaultImageYDpi()) << int(f);
    }
}

// ImageMagick writes no 1-bit or 4-bit PCX: netpbm's ppmtopcx writes them (one bit plane for two colours,
// four bit planes for sixteen).
TEST_F(GbmPeers, NetpbmBitPlanePcxFilesReadToTheirPixels)
{
    const struct {
        const char* Name;
        TImageFormat Source;
        QStringList Options;
        int BitsPerPlane, Planes;
    } cases[] = {{"1bit", ifBlackWhite, {"-packed"}, 1, 1}, {"4planes", ifColor16, {"-planes", "4"}, 1, 4}};
    for (const auto& c : cases) {
        auto source = MakeNoise(29, 13, c.Source, 3);
        const QByteArray header =
            QStringLiteral("P6\n%1 %2\n255\n").arg(source->Width()).arg(source->Height()).toLatin1();
        const QByteArray ppm = header + RgbBytes(*source);
        const TToolResult r = RunTool(Required("ppmtopcx"), c.Options, ppm);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(uint8_t(r.Out[3]), c.BitsPerPlane) << c.Name;
        EXPECT_EQ(uint8_t(r.Out[65]), c.Planes) << c.Name;
        EXPECT_EQ(RgbBytes(*LoadPage<TPcxGraphic>(r.Out)), RgbBytes(*source)) << c.Name;
    }
}

TEST_F(GbmPeers, ImageMagickThreePageDcxReadsEveryPage)
{
    QStringList pages;
    for (int n = 0; n < 3; ++n) {
        auto source = MakeNoise(20 + n, 11, n == 1 ? ifColor256 : ifTrueColor, n);
        pages << Path(QStringLiteral("p%1.png").arg(n));
        ConvertFrom(*source, {}, pages.back());
    }
    Run("convert", pages + QStringList{Path("three.dcx")});
    QByteArray bytes = ReadFile(Path("three.dcx"));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TDcxGraphic g;
    ASSERT_EQ(g.GetImageCount(in), 3);
    for (int n = 1; n <= 3; ++n) {
        in.seek(0);
        g.SingleLoadFromStream(in, n);
        EXPECT_EQ(RgbBytes(g), ImageMagickRgb(QStringLiteral("%1[%2]").arg(Path("three.dcx")).arg(n - 1))) << n;
    }
}

// ---- Files we write ------------------------------------------------------------------------------------

struct OurFile {
    const char* Name;
    TImageFormat Format;
    const char* Netpbm;  // reader of netpbm, or nullptr
    // ImageMagick 6.9 shows every 1-bit PCX inverted (netpbm's own ppmtopcx files too), unlike pcxtoppm
    // and the PCX format: those files are checked by netpbm alone.
    bool ImageMagick = true;
};

template <class G>
void ExpectPeersReadWhatWeWrite(GbmPeers& t, const OurFile& c, const char* extension)
{
    auto source = MakeNoise(37, 29, c.Format, 9);
    auto g = CopyAs<G>(*source);
    const QString file = t.Path(QString::fromLatin1(c.Name) + "." + extension);
    WriteFile(file, SaveToBytes(*g));
    const QByteArray ours = RgbBytes(*source);
    if (c.ImageMagick) {
        EXPECT_EQ(t.ImageMagickRgb(file), ours) << c.Name << " (ImageMagick)";
    }
    if (c.Netpbm) {
        EXPECT_EQ(t.NetpbmRgb(c.Netpbm, file), ours) << c.Name << " (" << c.Netpbm << ")";
    }
    EXPECT_EQ(RgbBytes(*t.LoadFile<G>(file)), ours) << c.Name << " (ours)";
}

TEST_F(GbmPeers, PcxFilesWeWriteReadTheSameElsewhere)
{
    const OurFile cases[] = {{"bw", ifBlackWhite, "pcxtoppm", false},
                             {"colour16", ifColor16, "pcxtoppm"},
                             {"grey256", ifGray256, "pcxtoppm"},
                             {"colour256", ifColor256, "pcxtoppm"},
                             {"truecolour", ifTrueColor, "pcxtoppm"}};
    for (const OurFile& c : cases)
        ExpectPeersReadWhatWeWrite<TPcxGraphic>(*this, c, "pcx");
}

TEST_F(GbmPeers, TgaFilesWeWriteReadTheSameElsewhere)
{
    const OurFile cases[] = {{"grey256", ifGray256, "tgatoppm"},
                             {"colour256", ifColor256, "tgatoppm"},
                             {"truecolour", ifTrueColor, "tgatoppm"}};
    for (const OurFile& c : cases)
        ExpectPeersReadWhatWeWrite<TTgaGraphic>(*this, c, "tga");
}

TEST_F(GbmPeers, BmpAndDcxFilesWeWriteReadTheSameElsewhere)
{
    const OurFile bmp[] = {{"bw", ifBlackWhite, "bmptopnm"},
                           {"colour16", ifColor16, "bmptopnm"},
                           {"colour256", ifColor256, "bmptopnm"},
                           {"truecolour", ifTrueColor, "bmptopnm"}};
    for (const OurFile& c : bmp)
        ExpectPeersReadWhatWeWrite<TBitmapGraphic>(*this, c, "bmp");
    ExpectPeersReadWhatWeWrite<TDcxGraphic>(*this, {"page", ifColor256, nullptr}, "dcx");
}

}  // namespace
}  // namespace brs
