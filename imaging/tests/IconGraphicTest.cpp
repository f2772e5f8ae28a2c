// The icon format: which entry of an icon file is read, BMP entries of every depth and PNG entries as
// ImageMagick reads them, icons ImageMagick makes, damaged files, the icon we write, the signature test
// and the progress steps.
#include "FormatTestSupport.h"

#include "imaging/formats/icon/EnIcoGr.h"

#include <QtEndian>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// A BMP icon entry of Size x Size pixels and Bits bits: pixel colours from a hash (palette indices for up
// to 8 bits), transparent where (7x + 3y) mod 5 is 0 (the AND mask; 32-bit entries also in alpha when
// Alpha). Fill, when given, colours every pixel.
QByteArray BmpEntry(int size, int bits, bool alpha = false, std::optional<QRgb> fill = std::nullopt)
{
    const int colors = bits <= 8 ? 1 << bits : 0;
    const int colorRow = (size * bits + 31) / 32 * 4, maskRow = (size + 31) / 32 * 4;
    QByteArray e(40, '\0');
    auto* p = reinterpret_cast<uint8_t*>(e.data());
    qToLittleEndian<uint32_t>(40, p);
    qToLittleEndian<int32_t>(size, p + 4);
    qToLittleEndian<int32_t>(2 * size, p + 8);
    qToLittleEndian<uint16_t>(1, p + 12);
    qToLittleEndian<uint16_t>(uint16_t(bits), p + 14);
    for (int i = 0; i < colors; ++i) {
        const QRgb c = fill && i == 1 ? *fill : qRgb((i * 53 + 20) & 255, (i * 97 + 90) & 255, (i * 151 + 5) & 255);
        const char q[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        e.append(q, 4);
    }
    QByteArray rows(colorRow * size, '\0'), masks(maskRow * size, '\0');
    for (int y = 0; y < size; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(rows.data()) + (size - 1 - y) * colorRow;
        uint8_t* mask = reinterpret_cast<uint8_t*>(masks.data()) + (size - 1 - y) * maskRow;
        for (int x = 0; x < size; ++x) {
            const uint32_t v = fill ? (bits <= 8 ? 1 : *fill) : Hash(x, y, std::min(bits, 24));
            const bool transparent = (7 * x + 3 * y) % 5 == 0;
            if (transparent) mask[x >> 3] |= uint8_t(0x80 >> (x & 7));
            switch (bits) {
            case 1: if (v & 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7)); break;
            case 4: row[x >> 1] |= uint8_t((v & 15) << (x & 1 ? 0 : 4)); break;
            case 8: row[x] = uint8_t(v); break;
            default:
                row[x * bits / 8] = uint8_t(qBlue(v));
                row[x * bits / 8 + 1] = uint8_t(qGreen(v));
                row[x * bits / 8 + 2] = uint8_t(qRed(v));
                if (bits == 32) row[x * 4 + 3] = alpha && transparent ? 0 : alpha ? 255 : 0;
            }
        }
    }
    return e + rows + masks;
}

// An icon file (type 1 unless given) of these entries, each listed with the width and height given.
QByteArray IcoFile(const QList<QPair<int, QByteArray>>& entries, int type = 1)
{
    QByteArray f(6 + 16 * entries.size(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    qToLittleEndian<uint16_t>(uint16_t(type), p + 2);
    qToLittleEndian<uint16_t>(uint16_t(entries.size()), p + 4);
    for (int i = 0; i < entries.size(); ++i) {
        uint8_t* e = p + 6 + 16 * i;
        e[0] = e[1] = uint8_t(entries[i].first & 255);
        qToLittleEndian<uint16_t>(1, e + 4);
        qToLittleEndian<uint32_t>(uint32_t(entries[i].second.size()), e + 8);
    }
    for (int i = 0; i < entries.size(); ++i) {
        qToLittleEndian<uint32_t>(uint32_t(f.size()), p + 6 + 16 * i + 12);
        f.append(entries[i].second);
        p = reinterpret_cast<uint8_t*>(f.data());
    }
    return f;
}

std::unique_ptr<TIconGraphic> LoadIcon(const QByteArray& file, TRgb background = CWhiteRgb)
{
    auto g = std::make_unique<TIconGraphic>();
    g->SetBackgroundColor(background);
    LoadFromBytes(*g, file);
    return g;
}

TEST(IconGraphic, ReadsThe32EntryWithMostColoursElseTheNearestSizeLargerFirst)
{
    const QRgb a = qRgb(200, 0, 0), b = qRgb(0, 200, 0), c = qRgb(0, 0, 200), d = qRgb(90, 90, 0);
    const struct {
        const char* Name;
        QList<QPair<int, QByteArray>> Entries;
        int Size;
        QRgb Color;
    } cases[] = {
        {"MostColoursAt32", {{16, BmpEntry(16, 32, false, a)}, {32, BmpEntry(32, 4, false, b)},
                             {32, BmpEntry(32, 24, false, c)}, {48, BmpEntry(48, 32, false, d)}}, 32, c},
        {"EqualDistanceTakesTheLarger", {{16, BmpEntry(16, 8, false, a)}, {48, BmpEntry(48, 8, false, b)}}, 48, b},
        {"NearerSmallerBeatsFartherLarger", {{64, BmpEntry(64, 8, false, a)}, {24, BmpEntry(24, 8, false, b)}}, 24, b},
        {"OneEntry", {{16, BmpEntry(16, 1, false, c)}}, 16, c},
    };
    for (const auto& t : cases) {
        const auto g = LoadIcon(IcoFile(t.Entries));
        EXPECT_EQ(g->Width(), t.Size) << t.Name;
        EXPECT_EQ(g->ImageFormat(), ifTrueColor) << t.Name;
        EXPECT_EQ(g->GetRGB(1, 0).AsInteger(), t.Color & 0xFFFFFF) << t.Name;  // (0, 0) is transparent
        EXPECT_EQ(g->GetRGB(0, 0), CWhiteRgb) << t.Name;
    }
}

class IconPeer : public PeerFiles {
protected:
    // ImageMagick's reading of an icon file over white.
    QByteArray PeerOnWhite(const QByteArray& file, const QString& frame = {})
    {
        WriteFile(Path("peer.ico"), file);
        const TToolResult r = RunTool(Tool("convert"), {Path("peer.ico") + frame, "-background", "white", "-flatten",
                                                        "-depth", "8", "rgb:-"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return r.Out;
    }
};

TEST_F(IconPeer, BmpEntriesOfEveryDepthReadAsImageMagickReadsThem)
{
    // A 32-bit entry whose alpha is 0 everywhere shows through its AND mask, as its 24-bit twin does
    // (ImageMagick takes such alpha as it is), so it is compared with that twin.
    const struct {
        const char* Name;
        int Bits;
        bool Alpha;
        int PeerBits;
    } cases[] = {{"OneBit", 1, false, 1}, {"FourBits", 4, false, 4}, {"EightBits", 8, false, 8},
                 {"TwentyFourBits", 24, false, 24}, {"ThirtyTwoBitsWithAlpha", 32, true, 32},
                 {"ThirtyTwoBitsMaskOnly", 32, false, 24}};
    for (const auto& c : cases) {
        const QByteArray file = IcoFile({{32, BmpEntry(32, c.Bits, c.Alpha)}});
        const auto g = LoadIcon(file);
        EXPECT_EQ(MaxChannelDifference(*g, PeerOnWhite(IcoFile({{32, BmpEntry(32, c.PeerBits, c.Alpha)}}))), 0) << c.Name;
        // The mask: transparent where the entry's AND mask (or alpha) says so.
        ASSERT_EQ(g->IconMask().size(), QSize(32, 32)) << c.Name;
        EXPECT_EQ(g->IconMask().pixelIndex(0, 0), 1) << c.Name;
        EXPECT_EQ(g->IconMask().pixelIndex(1, 0), 0) << c.Name;
    }
}

TEST_F(IconPeer, IconsMadeByImageMagickShowTheBackgroundWhereTransparent)
{
    Convert({"-size", "40x40", "xc:none", "-fill", "red", "-draw", "rectangle 8,8 31,31", "-fill", "#3080C0",
             "-draw", "rectangle 0,20 39,25", "-define", "icon:auto-resize=16,32,48,256", Path("made.ico")});
    const QByteArray file = ReadFile(Path("made.ico"));
    const auto white = LoadIcon(file);
    ASSERT_EQ(white->Width(), 32);
    ASSERT_EQ(white->Height(), 32);
    EXPECT_EQ(white->GetRGB(0, 0), CWhiteRgb);
    EXPECT_LE(MaxChannelDifference(*white, PeerOnWhite(file, "[1]")), 1);
    EXPECT_EQ(white->IconMask().pixelIndex(0, 0), 1);
    EXPECT_EQ(white->IconMask().pixelIndex(12, 12), 0);
    const auto black = LoadIcon(file, CBlackRgb);
    EXPECT_EQ(black->GetRGB(0, 0), CBlackRgb);
    EXPECT_EQ(black->GetRGB(12, 12), white->GetRGB(12, 12));

    // An icon of one 256 x 256 PNG entry.
    Convert({"-size", "256x256", "xc:none", "-fill", "#20A040", "-draw", "circle 128,128 128,40",
             "-define", "icon:auto-resize=256", Path("png.ico")});
    const QByteArray png = ReadFile(Path("png.ico"));
    const auto fromPng = LoadIcon(png);
    ASSERT_EQ(fromPng->Width(), 256);
    // Half-transparent edge pixels are recovered from two 8-bit composites: within 3 levels.
    EXPECT_LE(MaxChannelDifference(*fromPng, PeerOnWhite(png)), 3);
    EXPECT_EQ(fromPng->IconMask().pixelIndex(0, 0), 1);
    EXPECT_EQ(fromPng->IconMask().pixelIndex(128, 128), 0);
}

// A PNG entry is shown as its samples stand: a gAMA chunk without sRGB changes no pixel. Each entry is
// opaque noise with a transparent 8 x 8 corner, compared with netpbm's pngtopnm over white (which applies
// no gamma unless asked) and with ImageMagick (except at gamma 1.0, which ImageMagick takes for linear
// light and converts).
TEST_F(IconPeer, PngEntriesKeepTheirSamplesWhateverTheirGamma)
{
    const QString pngtopnm = Tool("pngtopnm"), ppmtoppm = Tool("ppmtoppm");
    ASSERT_FALSE(pngtopnm.isEmpty() || ppmtoppm.isEmpty()) << "netpbm is not installed";
    for (const char* gamma : {"1.0", "0.3", "0.6"}) {
        ConvertFrom(*MakeNoise(32, 32, ifTrueColor, 6),
                    {"-alpha", "set", "-region", "8x8+0+0", "-alpha", "transparent", "+region", "-define",
                     "png:exclude-chunks=sRGB,cHRM,iCCP,bKGD,date,tIME", "-set", "gamma", gamma},
                    "PNG32:" + Path("entry.png"));
        const QByteArray png = ReadFile(Path("entry.png"));
        ASSERT_TRUE(png.contains("gAMA")) << gamma;
        ASSERT_FALSE(png.contains("sRGB")) << gamma;
        const QByteArray file = IcoFile({{32, png}});
        const auto g = LoadIcon(file);
        ASSERT_EQ(g->Width(), 32) << gamma;
        const TToolResult mixed = RunTool(pngtopnm, {"-mix", "-background", "white", Path("entry.png")});
        ASSERT_EQ(mixed.ExitCode, 0) << mixed.Err.toStdString();
        const QByteArray ppm = RunTool(ppmtoppm, {}, mixed.Out).Out;
        ASSERT_TRUE(ppm.startsWith("P6\n32 32\n255\n")) << gamma;
        EXPECT_EQ(MaxChannelDifference(*g, ppm.mid(13)), 0) << gamma;
        if (std::string(gamma) != "1.0") {
            EXPECT_EQ(MaxChannelDifference(*g, PeerOnWhite(file)), 0) << gamma;
        }
        EXPECT_EQ(g->GetRGB(0, 0), CWhiteRgb) << gamma;
        EXPECT_EQ(g->IconMask().pixelIndex(7, 7), 1) << gamma;
        EXPECT_EQ(g->IconMask().pixelIndex(8, 8), 0) << gamma;
    }
}

TEST_F(IconPeer, ImagesSaveAsASystemSizeIconOfTheirTopLeftCorner)
{
    const auto source = MakeNoise(100, 80, ifTrueColor, 9);
    TIconGraphic icon;
    icon.Assign(source.get());
    const QByteArray file = SaveToBytes(icon);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(file.constData() + 6 + 6), 24);  // one 24-bit entry
    WriteFile(Path("saved.ico"), file);
    const TToolResult r = RunTool(Tool("identify"), {"-format", "%wx%h %[channels]\\n", Path("saved.ico")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith("32x32")) << r.Out.toStdString();
    auto corner = std::make_unique<TDibGraphic>();
    corner->NewImage(32, 32, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) corner->SetRGB(x, y, source->GetRGB(x, y));
    EXPECT_EQ(MaxChannelDifference(*corner, PeerRgb(Path("saved.ico"))), 0);
    const auto back = LoadIcon(file, CBlackRgb);
    EXPECT_TRUE(GraphicsIdentical(*back, *corner));
    EXPECT_EQ(back->IconMask().pixelIndex(0, 0), 0);  // every pixel opaque

    // A smaller image covers the top-left part of a black icon.
    const auto small = MakeFilled(10, 5, ifColor16, MakeRgb(255, 255, 255));
    icon.Assign(small.get());
    const auto smallBack = LoadIcon(SaveToBytes(icon));
    EXPECT_EQ(smallBack->Width(), 32);
    EXPECT_EQ(smallBack->GetRGB(9, 4), CWhiteRgb);
    EXPECT_EQ(smallBack->GetRGB(10, 4), CBlackRgb);
}

TEST(IconGraphic, DamagedIconsRaiseInvalidIconAndKeepTheImage)
{
    const QByteArray good = IcoFile({{32, BmpEntry(32, 8)}});
    const auto patched16 = [&](int at, uint16_t v) {
        QByteArray f = good;
        qToLittleEndian<uint16_t>(v, f.data() + at);
        return f;
    };
    const auto patched32 = [&](int at, uint32_t v) {
        QByteArray f = good;
        qToLittleEndian<uint32_t>(v, f.data() + at);
        return f;
    };
    const struct {
        const char* Name;
        QByteArray File;
    } cases[] = {
        {"Empty", {}},
        {"Cursor", patched16(2, 2)},
        {"TypeZero", patched16(2, 0)},
        {"NoEntries", patched16(4, 0)},
        {"DirectoryCutShort", good.left(12)},
        {"EntryOffsetBeyondTheFile", patched32(6 + 12, uint32_t(good.size()))},
        {"EntryBytesBeyondTheFile", patched32(6 + 8, uint32_t(good.size()))},
        {"EntryOfNoBytes", patched32(6 + 8, 0)},
        {"SevenBits", patched16(22 + 14, 7)},
        {"Compressed", patched32(22 + 16, 1)},
        {"HugeWidth", patched32(22 + 4, 0x7FFFFFF0)},
        {"ColourRowsCutShort", IcoFile({{32, BmpEntry(32, 24).left(40 + 32 * 96 - 1)}})},
        {"MaskMissingFrom24Bits", IcoFile({{32, BmpEntry(32, 24).left(40 + 32 * 96)}})},
        {"PngEntryDamaged", IcoFile({{0, QByteArray("\x89PNG\r\n\x1a\nnonsense", 16)}})},
    };
    const auto before = LoadIcon(IcoFile({{16, BmpEntry(16, 4)}}));
    for (const auto& c : cases) {
        auto g = LoadIcon(IcoFile({{16, BmpEntry(16, 4)}}));
        EXPECT_EQ(Message([&] { LoadFromBytes(*g, c.File); }), "Invalid icon") << c.Name;
        EXPECT_TRUE(GraphicsIdentical(*g, *before)) << c.Name;
        EXPECT_EQ(g->IconMask(), before->IconMask()) << c.Name;
    }
    try {
        LoadIcon(patched16(2, 2));
        ADD_FAILURE() << "a cursor loaded";
    } catch (const EInvalidGraphic&) {
    }
    // A 32-bit entry may leave out its mask and keep its transparency in alpha alone.
    const auto alphaOnly = LoadIcon(IcoFile({{32, BmpEntry(32, 32, true).left(40 + 32 * 128)}}));
    EXPECT_EQ(alphaOnly->IconMask().pixelIndex(0, 0), 1);
}

TEST(IconGraphic, SignatureTestAcceptsIconsOf16To64Pixels)
{
    const QByteArray icon32 = IcoFile({{32, BmpEntry(32, 4)}});
    // The first entry's width and height bytes, or the type or count word, changed.
    const auto with = [&](int at, int width, int height) {
        QByteArray f = icon32;
        f[at] = char(width);
        if (height >= 0) f[at + 1] = char(height);
        return f;
    };
    const struct {
        const char* Name;
        QByteArray File;
        bool Valid;
    } cases[] = {{"Icon32", icon32, true},
                 {"Icon16", with(6, 16, 16), true},
                 {"Icon64", with(6, 64, 64), true},
                 {"Mixed16By64", with(6, 16, 64), true},
                 {"First48", IcoFile({{48, BmpEntry(48, 4)}, {32, BmpEntry(32, 4)}}), false},
                 {"Width48", with(6, 48, 32), false},
                 {"Cursor", with(2, 2, 0), false},
                 {"NoEntries", with(4, 0, 0), false},
                 {"Short", icon32.left(21), false}};
    for (const auto& c : cases) {
        QByteArray file = c.File;
        QBuffer in(&file);
        in.open(QIODevice::ReadOnly);
        TIconGraphic g;
        EXPECT_EQ(g.IsValidStream(in), c.Valid) << c.Name;
        EXPECT_EQ(in.pos(), 0) << c.Name;
    }
}

TEST(IconGraphic, ReportsItsProgressSteps)
{
    TIconGraphic g;
    std::vector<int> seen;
    g.OnProgress = TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t p) { seen.push_back(p); }, nullptr);
    LoadFromBytes(g, IcoFile({{32, BmpEntry(32, 8)}}));
    EXPECT_EQ(seen, (std::vector<int>{0, 95, 100}));
    seen.clear();
    SaveToBytes(g);
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 100}));
}

}  // namespace
}  // namespace brs
