// Files a few bytes long that claim 20000 x 20000 pixels: every reader refuses them with a format error
// before it takes memory for the claim. Each is loaded by a small program of its own, whose peak memory
// the test reads when it ends. Also the load budget, and a PCX cut short within what its runs can hold.
#include "imaging/formats/bmp/EnPcxGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include "FormatTestSupport.h"
#include "LayeredFileBuilders.h"
#include "MetafileTestSupport.h"
#include "PdfTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

extern char** environ;

namespace brs {
namespace {

using testing::BE16;
using testing::BE32;
using testing::LE16;
using testing::LE32;

constexpr uint32_t CHuge = 20000;
const QByteArray CFewBytes(30, '\x11');

// A PNG chunk with its length and CRC.
QByteArray PngChunk(const char* Type, const QByteArray& Data)
{
    QByteArray c;
    BE32(c, uint32_t(Data.size()));
    const QByteArray body = QByteArray(Type, 4) + Data;
    c += body;
    BE32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return c;
}

QByteArray HugePng(uint32_t Side = CHuge)
{
    QByteArray ihdr;
    BE32(ihdr, Side);
    BE32(ihdr, Side);
    ihdr += QByteArray::fromHex("0802000000");  // 8 bits, RGB, deflate, no filter, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", testing::Zlib(QByteArray(4, '\0'))) + PngChunk("IEND", {});
}

// A little-endian TIFF of one strip of 30 bytes.
QByteArray HugeTiff(uint16_t Compression, uint16_t Bits, uint16_t Photometric)
{
    QByteArray t("II*\0", 4);
    LE32(t, 8);
    const std::vector<std::array<uint32_t, 3>> tags = {
        {256, 4, CHuge}, {257, 4, CHuge}, {258, 3, Bits}, {259, 3, Compression}, {262, 3, Photometric},
        {273, 4, 8 + 2 + 9 * 12 + 4},  {277, 3, 1},     {278, 4, CHuge},   {279, 4, uint32_t(CFewBytes.size())}};
    LE16(t, uint32_t(tags.size()));
    for (const auto& [tag, type, value] : tags) {
        LE16(t, tag);
        LE16(t, type);
        LE32(t, 1);
        if (type == 3) {
            LE16(t, value);
            LE16(t, 0);
        } else {
            LE32(t, value);
        }
    }
    LE32(t, 0);
    return t + CFewBytes;
}

// A small JPEG whose frame header is made to claim the huge size.
QByteArray HugeJpeg()
{
    TPngGraphic source;
    source.NewImage(16, 16, ifTrueColor, nullptr, 72, 72);
    auto jpeg = testing::CopyAs<TJpegGraphic>(source);
    QByteArray bytes = testing::SaveToBytes(*jpeg);
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    QByteArray size;
    BE16(size, CHuge);
    BE16(size, CHuge);
    bytes.replace(sof + 5, 4, size);
    return bytes;
}

QByteArray HugeBmp(uint16_t Bits, uint32_t Compression)
{
    const uint32_t palette = Bits <= 8 ? 4u << Bits : 0;
    QByteArray b("BM");
    LE32(b, 54 + palette + uint32_t(CFewBytes.size()));
    LE32(b, 0);
    LE32(b, 54 + palette);
    LE32(b, 40);
    LE32(b, CHuge);
    LE32(b, CHuge);
    LE16(b, 1);
    LE16(b, Bits);
    LE32(b, Compression);
    b += QByteArray(20, '\0');
    return b + QByteArray(int(palette), '\0') + CFewBytes;
}

QByteArray HugeTga(uint8_t Type)
{
    QByteArray t(12, '\0');
    t[2] = char(Type);
    LE16(t, CHuge);
    LE16(t, CHuge);
    t.append(char(24)).append(char(0x20));
    return t + CFewBytes;
}

QByteArray HugePcx()
{
    QByteArray p(128, '\0');
    p[0] = 10;
    p[1] = 5;
    p[2] = 1;
    p[3] = 8;
    p[8] = char((CHuge - 1) & 0xFF);
    p[9] = char((CHuge - 1) >> 8);
    p[10] = p[8];
    p[11] = p[9];
    p[65] = 3;
    p[66] = char(CHuge & 0xFF);
    p[67] = char(CHuge >> 8);
    return p + CFewBytes;
}

QByteArray HugeDcx()
{
    QByteArray d;
    LE32(d, 0x3ADE68B1);
    LE32(d, 12);
    LE32(d, 0);
    return d + HugePcx();
}

QByteArray HugeGif()
{
    QByteArray g("GIF89a");
    LE16(g, CHuge);
    LE16(g, CHuge);
    g += QByteArray::fromHex("000000");
    g += ',';
    LE32(g, 0);
    LE16(g, CHuge);
    LE16(g, CHuge);
    g += QByteArray::fromHex("0008031122330000") + ';';
    return g;
}

QByteArray HugePsd(uint16_t Compression)
{
    QByteArray p("8BPS");
    BE16(p, 1);
    p += QByteArray(6, '\0');
    BE16(p, 3);
    BE32(p, CHuge);
    BE32(p, CHuge);
    BE16(p, 8);
    BE16(p, 3);
    BE32(p, 0);
    BE32(p, 0);
    BE32(p, 0);
    BE16(p, Compression);
    return p + CFewBytes;
}

QByteArray HugePsp(uint16_t Compression)
{
    testing::TPspFile f;
    f.Width = CHuge;
    f.Height = CHuge;
    f.Compression = Compression;
    f.Layers = {{0, {{1, CFewBytes}, {2, CFewBytes}, {3, CFewBytes}}}};
    return f.Bytes();
}

QByteArray HugeIco()
{
    QByteArray i;
    LE16(i, 0);
    LE16(i, 1);
    LE16(i, 1);
    i += QByteArray::fromHex("00000000");
    LE16(i, 1);
    LE16(i, 32);
    LE32(i, 40 + uint32_t(CFewBytes.size()));
    LE32(i, 22);
    LE32(i, 40);
    LE32(i, CHuge);
    LE32(i, 2 * CHuge);
    LE16(i, 1);
    LE16(i, 32);
    i += QByteArray(24, '\0');
    return i + CFewBytes;
}

// A DOS EPS header whose TIFF preview is the given file.
QByteArray HugeEps()
{
    const QByteArray tiff = HugeTiff(1, 8, 1);
    QByteArray e = QByteArray::fromHex("C5D0D3C6");
    LE32(e, 30);  // PostScript: none
    LE32(e, 0);
    LE32(e, 0);  // WMF: none
    LE32(e, 0);
    LE32(e, 30);
    LE32(e, uint32_t(tiff.size()));
    LE16(e, 0xFFFF);
    return e + tiff;
}

QByteArray HugePdf()
{
    return testing::OneImagePdf("/Width 20000 /Height 20000 /BitsPerComponent 8 /ColorSpace /DeviceRGB", CFewBytes);
}

// A placeable WMF whose box is 20000 x 20000 pixels at the screen's resolution, with no records.
QByteArray HugeWmf()
{
    QByteArray w;
    LE32(w, 0x9AC6CDD7);
    LE16(w, 0);
    LE16(w, 0);
    LE16(w, 0);
    LE16(w, CHuge);
    LE16(w, CHuge);
    LE16(w, uint32_t(DefaultImageXDpi()));
    LE32(w, 0);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= qFromLittleEndian<uint16_t>(w.constData() + 2 * i);
    LE16(w, sum);
    LE16(w, 1);
    LE16(w, 9);
    LE16(w, 0x300);
    LE32(w, 9 + 3);
    LE16(w, 0);
    LE32(w, 3);
    LE16(w, 0);
    LE32(w, 3);  // the end record
    LE16(w, 0);
    return w;
}

// An EMF whose frame (in 0.01 mm) is 20000 x 20000 pixels at the screen's resolution.
QByteArray HugeEmf()
{
    QByteArray e = testing::UemfEmf();
    const int32_t frame = int32_t(int64_t(CHuge) * 2540 / DefaultImageXDpi());
    qToLittleEndian<int32_t>(0, e.data() + 24);
    qToLittleEndian<int32_t>(0, e.data() + 28);
    qToLittleEndian<int32_t>(frame, e.data() + 32);
    qToLittleEndian<int32_t>(frame, e.data() + 36);
    return e;
}

struct THostileFile {
    const char* Name;
    const char* GraphicClass;
    std::function<QByteArray()> Bytes;
    bool Vector = false;  // the size is a drawing's: only the load budget holds it
};

std::vector<THostileFile> HostileFiles()
{
    return {
        {"ppm", "TPpmGraphic", [] { return QByteArray("P6\n20000 20000\n255\n") + CFewBytes; }},
        {"pgm", "TPpmGraphic", [] { return QByteArray("P5 20000 20000 65535\n") + CFewBytes; }},
        {"pbm", "TPpmGraphic", [] { return QByteArray("P4 20000 20000\n") + CFewBytes; }},
        {"plain ppm", "TPpmGraphic", [] { return QByteArray("P3 20000 20000 255\n1 2 3 4 5 6\n"); }},
        {"png", "TPngGraphic", [] { return HugePng(); }},
        {"pcx", "TPcxGraphic", HugePcx},
        {"dcx", "TDcxGraphic", HugeDcx},
        {"jpeg", "TJpegGraphic", HugeJpeg},
        {"jpeg image", "TJPEGImage", HugeJpeg},
        {"tga", "TTgaGraphic", [] { return HugeTga(2); }},
        {"tga rle", "TTgaGraphic", [] { return HugeTga(10); }},
        {"bmp", "TBitmapGraphic", [] { return HugeBmp(24, 0); }},
        {"bmp rle8", "TBitmapGraphic", [] { return HugeBmp(8, 1); }},
        {"bmp rle4", "TBitmapGraphic", [] { return HugeBmp(4, 2); }},
        {"tiff", "TTiffGraphic", [] { return HugeTiff(1, 8, 1); }},
        {"tiff lzw", "TTiffGraphic", [] { return HugeTiff(5, 8, 1); }},
        {"tiff deflate", "TTiffGraphic", [] { return HugeTiff(8, 8, 1); }},
        {"tiff packbits", "TTiffGraphic", [] { return HugeTiff(32773, 8, 1); }},
        {"tiff g4", "TTiffGraphic", [] { return HugeTiff(4, 1, 0); }},
        {"gif", "TGIFImage", HugeGif},
        {"psd", "TEnPsdGraphic", [] { return HugePsd(0); }},
        {"psd packbits", "TEnPsdGraphic", [] { return HugePsd(1); }},
        {"psd reader", "TPSDGraphic", [] { return HugePsd(0); }},
        {"psp", "TEnPspGraphic", [] { return HugePsp(0); }},
        {"psp run length", "TEnPspGraphic", [] { return HugePsp(1); }},
        {"psp lz77", "TPSPGraphic", [] { return HugePsp(2); }},
        {"ico", "TIconGraphic", HugeIco},
        {"eps", "TEPSGraphic", HugeEps},
        {"pdf", "TPdfGraphic", HugePdf},
        {"wmf", "TMetaFileGraphic", HugeWmf, true},
        {"emf", "TMetaFileGraphic", HugeEmf, true},
    };
}

struct TProbeResult {
    int ExitCode = -1;
    int64_t PeakKb = 0;
    int64_t FailedAllocations = -1;  // under an address space limit: the requests it refused
    QByteArray Output;
};

// Runs the probe program on File; its launcher reads the peak memory of the load from the kernel. With
// AddressSpaceMb the load runs under an address space limit of the probe's size once started plus that.
TProbeResult Probe(const char* GraphicClass, const QString& File, int64_t Budget = 0, int AddressSpaceMb = 0)
{
    QTemporaryDir dir;
    const QByteArray out = dir.filePath("out.txt").toLocal8Bit();
    const QByteArray path = File.toLocal8Bit(), budget = QByteArray::number(Budget);
    const QByteArray addressSpace = QByteArray::number(AddressSpaceMb);
    std::vector<char*> argv = {const_cast<char*>(BRS_IMAGING_LOAD_PROBE), const_cast<char*>("--measure")};
    if (AddressSpaceMb > 0) {
        argv.push_back(const_cast<char*>("--address-space-mb"));
        argv.push_back(const_cast<char*>(addressSpace.constData()));
    }
    argv.push_back(const_cast<char*>(GraphicClass));
    argv.push_back(const_cast<char*>(path.constData()));
    if (Budget > 0) argv.push_back(const_cast<char*>(budget.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TProbeResult r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, BRS_IMAGING_LOAD_PROBE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << BRS_IMAGING_LOAD_PROBE;
        return r;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "lost the probe";
        return r;
    }
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    QFile text(QString::fromLocal8Bit(out));
    if (text.open(QIODevice::ReadOnly)) {
        // The load's answer, then the launcher's line with the load's peak.
        QList<QByteArray> lines = text.readAll().trimmed().split('\n');
        if (!lines.isEmpty() && lines.last().startsWith("peak-kb ")) r.PeakKb = lines.takeLast().mid(8).toLongLong();
        if (!lines.isEmpty() && lines.last().startsWith("failed-allocations "))
            r.FailedAllocations = lines.takeLast().mid(19).toLongLong();
        r.Output = lines.join('\n').trimmed();
    }
    EXPECT_GT(r.PeakKb, 0) << "no peak from the launcher";
    return r;
}

constexpr int64_t CPeakLimitKb = 50 * 1024;

TEST(HostileSizes, TinyFilesClaimingHugeSizesFailCleanlyWithLittleMemory)
{
    QTemporaryDir dir;
    // Under AddressSanitizer the probe starts with tens of megabytes of its own (shadow memory and the
    // runtime): there the limit counts from the peak of a probe that loads a 1 x 1 picture.
    int64_t peakLimitKb = CPeakLimitKb;
#if defined(__SANITIZE_ADDRESS__)
    {
        const QString tiny = dir.filePath("tiny.ppm");
        QFile file(tiny);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("P6\n1 1\n255\n\x10\x20\x30", 14));
        file.close();
        const TProbeResult base = Probe("TPpmGraphic", tiny);
        ASSERT_EQ(base.ExitCode, 0) << base.Output.constData();
        peakLimitKb += base.PeakKb;
    }
#endif
    for (const THostileFile& f : HostileFiles()) {
        const QString path = dir.filePath(QString::fromLatin1(f.Name).replace(' ', '_'));
        const QByteArray bytes = f.Bytes();
        ASSERT_LT(bytes.size(), 4096) << f.Name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A drawing may be that large: the load budget stops it, here set under the peak allowed.
        const TProbeResult r = Probe(f.GraphicClass, path, f.Vector ? int64_t(32) << 20 : 0);
        EXPECT_EQ(r.ExitCode, 1) << f.Name << " (" << bytes.size() << " bytes): " << r.Output.constData();
        EXPECT_TRUE(r.Output.startsWith("format error: ")) << f.Name << ": " << r.Output.constData();
        EXPECT_LT(r.PeakKb, peakLimitKb) << f.Name << ": " << r.Output.constData();
    }
}

// The probe itself loads what is sound, and its memory is read: a file of 3000 x 3000 pixels shows.
TEST(HostileSizes, TheProbeLoadsASoundFileAndSeesItsMemory)
{
    QTemporaryDir dir;
    const auto png = testing::CopyAs<TPngGraphic>(*testing::MakeNoise(3000, 2000));
    const QString path = dir.filePath("sound.png");
    png->SaveToFile(path);
    const TProbeResult r = Probe("TPngGraphic", path);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.constData();
    EXPECT_EQ(r.Output, QByteArray("loaded 3000 x 2000"));
    EXPECT_GT(r.PeakKb, 3000 * 2000 * 3 / 1024);
    const TProbeResult budgeted = Probe("TPngGraphic", path, 16 << 20);
    EXPECT_EQ(budgeted.ExitCode, 1);
    EXPECT_EQ(budgeted.Output, QByteArray("format error: Image too large: the load needs more than 16 MB"));
}

// An icon of 385 bytes whose PNG entry holds, after its image, a tEXt chunk declaring 0x70000000 bytes.
const char* const CIconWithAHugeChunk =
    "AAABAAEAEBAAAAEAIABrAQAAFgAAAIlQTkcNChoKAAAADUlIRFIAAAAQAAAAEAQDAAAA7d3iUgAAAARnQU1BAACxjwv8YQUAAAAg"
    "Y0hSTQAAeiYAAICEAAD6AAAAgOgAAHUwAADqYAAAOpgAABdwnLpRPAAAABVQTFRFAAAAIKBAIKBAIKBAIKBAIKBA////eSkdugAA"
    "AAV0Uk5TABZ111vX43/tAAAAAWJLR0QGYWa4fQAAAAd0SU1FB+oMDhM0O0plD4wAAABCSURBVAjXY2DAAhiVgxXBDNfQ0FAHIM0C"
    "pENDgAxRECNUgIFBFcxQYGAwBTMMGBjAdGgAkghcDVwX3By4yQi7IAAAnlIVczKnp5QAAAAldEVYdGRhdGU6Y3JlYXRlADIwMjYt"
    "MTItMTRUMTk6NTI6NTkrMDA6MDCOaVpXcAAAAHRFWHRkYXRlOm1vZGlmeQAyMDI2LTEyLTE0VDE5OjUyOjU5KzAwOjAw/zTi6wAA"
    "AABJRU5ErkJggg==";

// The icon above and its PNG entry alone, each read in a probe under an address space limit of its start
// plus 64 MB: the icon is refused without asking for the memory its chunk claims; the PNG goes through our
// own PNG reader (the class the viewer and the thumbnail readers load .png files with), which never
// asks either. A sound icon reads under the same limit.
TEST(HostileSizes, ChunksClaimingGigabytesCostNoMoreThanTheirBytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the probe counts refused allocations only with the C library's allocator";
#endif
    const QByteArray icon = QByteArray::fromBase64(CIconWithAHugeChunk);
    ASSERT_EQ(icon.size(), 385);
    ASSERT_EQ(qFromLittleEndian<uint32_t>(icon.constData() + 18), 22u);
    const QByteArray png = icon.mid(22);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    ASSERT_EQ(png.size(), int(qFromLittleEndian<uint32_t>(icon.constData() + 14)));
    // The chunk is the last before IEND; its text ("date:modify" and a time) is 37 bytes long.
    const int chunk = int(png.indexOf(QByteArray::fromHex("70000000") + "tEXt"));
    ASSERT_EQ(chunk, png.size() - 12 - 12 - 37);
    // The same icon with the chunk's length put back: its CRC holds again.
    QByteArray soundIcon = icon;
    qToBigEndian<uint32_t>(37, soundIcon.data() + 22 + chunk);

    struct TCase {
        const char* Name;
        const char* GraphicClass;
        QByteArray Bytes;
        int ExitCode;  // 0 loaded, 1 refused as a format error
        QByteArray Output;
    };
    const TCase cases[] = {
        {"icon.ico", "TIconGraphic", icon, 1, "format error: Invalid icon"},
        {"icon-class.ico", "TIcon", icon, 1, "format error: Invalid icon"},
        {"sound.ico", "TIconGraphic", soundIcon, 0, "loaded 16 x 16"},
        {"entry.png", "TPngGraphic", png, 0, "loaded 16 x 16"},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        file.close();
        const TProbeResult r = Probe(c.GraphicClass, path, 0, 64);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Name << ": " << r.Output.constData();
        EXPECT_EQ(r.Output, c.Output) << c.Name;
        EXPECT_EQ(r.FailedAllocations, 0) << c.Name << ": the limit refused a request for memory";
        EXPECT_LT(r.PeakKb, CPeakLimitKb) << c.Name;
    }
}

// An EMF of 100 x 100 pixels whose one record stretches a 1-bit bitmap of Side x Side pixels over it.
QByteArray EmfWithOneBitmap(int Side, uint32_t Compression = U_BI_RGB, QByteArray Bits = {}, int DeclaredSide = 0)
{
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("b.emf").toLocal8Bit();
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    emf_start(name.constData(), 1 << 20, 1 << 20, &et);
    emf_htable_create(32, 32, &eht);
    const auto add = [&](char* record) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et, 1); };
    // A reference device of 96 dpi; the frame (0.01 mm) is 100 x 100 pixels.
    const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(99, 99));
    const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(2646, 2646));
    add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
    const int rowBytes = (Side + 31) / 32 * 4;
    QByteArray pixels = Compression == U_BI_RGB ? QByteArray(rowBytes * Side, '\x55') : Bits;
    const int declared = DeclaredSide ? DeclaredSide : Side;
    const U_BITMAPINFOHEADER header = bitmapinfoheader_set(declared, declared, 1, Compression == U_BI_RGB ? 1 : 0,
                                                           Compression, uint32_t(pixels.size()), 3780, 3780,
                                                           Compression == U_BI_RGB ? 2 : 0, 0);
    U_RGBQUAD colours[2] = {rgbquad_set(0, 0, 0, 0), rgbquad_set(255, 255, 255, 0)};
    PU_BITMAPINFO info = bitmapinfo_set(header, Compression == U_BI_RGB ? colours : nullptr);
    add(U_EMRSTRETCHDIBITS_set(bounds, pointl_set(0, 0), pointl_set(100, 100), pointl_set(0, 0),
                               pointl_set(Side, Side), U_DIB_RGB_COLORS, U_SRCCOPY, info, uint32_t(pixels.size()),
                               pixels.data()));
    std::free(info);
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    return testing::ReadFile(dir.filePath("b.emf"));
}

// The renderer decodes every bitmap of an EMF into a picture of its own beside the drawing: a 100 x 100
// drawing of one 4096 x 4096 bitmap (2 MB of 1-bit rows) needs 64 MB for it, which the load's budget counts
// before anything is drawn. Under a budget of 32 MB it is refused with little memory taken; under the
// default budget it loads.
TEST(HostileSizes, AnEmfsBitmapsCountAgainstTheLoadBudget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bitmap.emf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EmfWithOneBitmap(4096));
    file.close();
    int64_t peakLimitKb = CPeakLimitKb;
#if defined(__SANITIZE_ADDRESS__)
    peakLimitKb += 200 * 1024;  // the sanitizer's own memory
#endif
    const TProbeResult refused = Probe("TMetaFileGraphic", path, int64_t(32) << 20);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.constData();
    EXPECT_EQ(refused.Output, QByteArray("format error: Image too large: the load needs more than 32 MB"));
    EXPECT_LT(refused.PeakKb, peakLimitKb);
    const TProbeResult loaded = Probe("TMetaFileGraphic", path);
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Output.constData();
    EXPECT_EQ(loaded.Output, QByteArray("loaded 100 x 100"));
    EXPECT_GT(loaded.PeakKb, 64 * 1024) << "the bitmap was not decoded";
}

// A DOS EPS of the given PostScript and previews (an empty one: none).
QByteArray Eps(const QByteArray& PostScript, const QByteArray& Wmf, const QByteArray& Tiff)
{
    QByteArray e = QByteArray::fromHex("C5D0D3C6");
    const uint32_t ps = 30, wmf = ps + uint32_t(PostScript.size()), tiff = wmf + uint32_t(Wmf.size());
    LE32(e, ps);
    LE32(e, uint32_t(PostScript.size()));
    LE32(e, Wmf.isEmpty() ? 0 : wmf);
    LE32(e, uint32_t(Wmf.size()));
    LE32(e, Tiff.isEmpty() ? 0 : tiff);
    LE32(e, uint32_t(Tiff.size()));
    LE16(e, 0xFFFF);
    return e + PostScript + Wmf + Tiff;
}

// A placeable WMF with no drawing records whose box is Units x Units at UnitsPerInch.
QByteArray PlaceableWmf(uint16_t Units, uint16_t UnitsPerInch)
{
    QByteArray w = HugeWmf();
    qToLittleEndian<uint16_t>(Units, w.data() + 10);
    qToLittleEndian<uint16_t>(Units, w.data() + 12);
    qToLittleEndian<uint16_t>(UnitsPerInch, w.data() + 14);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= qFromLittleEndian<uint16_t>(w.constData() + 2 * i);
    qToLittleEndian<uint16_t>(sum, w.data() + 20);
    return w;
}

// Sizes a file declares beyond its pictures' own headers, through the PDF, EPS and metafile roads, each
// loaded in a probe: page and bounding boxes far over any picture only set a resolution or are not read,
// and metafile frames of about 100000 x 100000 pixels, alone or as an EPS preview, are refused by the size
// they declare. None takes more than a little memory.
TEST(HostileSizes, BoxesAndFramesDeclaringHugeSizesCostLittle)
{
    TTiffGraphic two;
    two.NewImage(2, 2, ifTrueColor, nullptr, 72, 72);
    const QByteArray smallTiff = testing::SaveToBytes(two);
    const QByteArray hugeBox = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2000000000 2000000000\n";
    // An EMF whose frame (0.01 mm) is 2540000 wide and high: 96000 x 96000 pixels at 96 dpi.
    QByteArray hugeEmf = testing::UemfEmf();
    qToLittleEndian<int32_t>(0, hugeEmf.data() + 24);
    qToLittleEndian<int32_t>(0, hugeEmf.data() + 28);
    qToLittleEndian<int32_t>(2540000, hugeEmf.data() + 32);
    qToLittleEndian<int32_t>(2540000, hugeEmf.data() + 36);
    const int64_t emfSide = (2540000 * int64_t(DefaultImageXDpi()) + 1270) / 2540;  // 96000 at 96 dpi
    // A placeable box of 32000 units at 30 units an inch: 102400 pixels at 96 dpi.
    const int64_t wmfSide = (32000 * int64_t(DefaultImageXDpi()) + 15) / 30;
    const struct {
        const char* Name;
        const char* GraphicClass;
        QByteArray Bytes;
        QByteArray Output;
    } cases[] = {
        {"pdf.pdf", "TPdfGraphic",
         testing::OneImagePdf("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", QByteArray(4, '\x40'),
                              "/MediaBox [0 0 2000000000 2000000000]"),
         "loaded 2 x 2"},
        {"box.eps", "TEPSGraphic", Eps(hugeBox, {}, smallTiff), "loaded 2 x 2"},
        {"wmf-preview.eps", "TEPSGraphic", Eps(hugeBox, PlaceableWmf(32000, 30), {}),
         "format error: Metafile is not valid (a picture of " + QByteArray::number(wmfSide) + " x " +
             QByteArray::number(wmfSide) + " pixels)"},
        {"frame.wmf", "TMetaFileGraphic", PlaceableWmf(32000, 30),
         "format error: Metafile is not valid (a picture of " + QByteArray::number(wmfSide) + " x " +
             QByteArray::number(wmfSide) + " pixels)"},
        {"frame.emf", "TMetaFileGraphic", hugeEmf,
         "format error: Metafile is not valid (a picture of " + QByteArray::number(emfSide) + " x " +
             QByteArray::number(emfSide) + " pixels)"},
    };
    int64_t peakLimitKb = CPeakLimitKb;
#if defined(__SANITIZE_ADDRESS__)
    peakLimitKb += 200 * 1024;  // the sanitizer's own memory
#endif
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        file.close();
        const TProbeResult r = Probe(c.GraphicClass, path);
        EXPECT_EQ(r.Output, c.Output);
        EXPECT_EQ(r.ExitCode, c.Output.startsWith("loaded") ? 0 : 1);
        EXPECT_LT(r.PeakKb, peakLimitKb);
    }
}

// Loads the bytes into g through LoadFromStream.
void LoadInto(TDibGraphic& g, QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    g.LoadFromStream(in);
}

struct TLimitsScope {
    explicit TLimitsScope(TImageReadLimits limits) : Old(ImageReadLimits()) { SetImageReadLimits(limits); }
    ~TLimitsScope() { SetImageReadLimits(Old); }
    TImageReadLimits Old;
};

// The budget covers one load, all its pages together; the next load starts afresh.
TEST(HostileSizes, TheLoadBudgetCoversAllPagesOfOneLoad)
{
    TTiffGraphic page;
    page.NewImage(100, 100, ifTrueColor, nullptr, 72, 72);  // 30 000 bytes a page
    QByteArray twoPages = testing::SaveToBytes(page);
    {
        QBuffer out(&twoPages);
        out.open(QIODevice::ReadWrite);
        page.AppendToStream(out);
    }
    TImageReadLimits limits = ImageReadLimits();
    limits.MaxLoadBytes = 50000;
    const TLimitsScope scope(limits);
    for (int repeat = 0; repeat < 2; ++repeat) {
        TTiffGraphic one;
        EXPECT_NO_THROW(LoadInto(one, twoPages)) << repeat;
        EXPECT_EQ(one.Width(), 100);
    }
    TTiffGraphic all;
    all.NewImage(3, 3, ifGray256, nullptr, 72, 72);
    all.SetMultiLoad(true);
    EXPECT_THROW(LoadInto(all, twoPages), EImageSizeError);
    EXPECT_EQ(all.Width(), 3);  // the graphic stays as it was
    EXPECT_EQ(all.FrameCount(), 0);
}

// A PCX that ends within what its runs could still hold loads: the rest of the picture is bytes of 255,
// and the graphic says its data was incomplete. A whole file does not.
TEST(HostileSizes, APcxCutShortLoadsFilledAndSaysSo)
{
    TPcxGraphic source;
    source.NewImage(64, 40, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) source.SetRGB(x, y, MakeRgb(uint8_t(x * 3), uint8_t(y * 5), uint8_t(x + y)));
    const QByteArray whole = testing::SaveToBytes(source);
    TPcxGraphic full;
    LoadInto(full, whole);
    EXPECT_FALSE(full.DataIncomplete());
    EXPECT_EQ(full.GetRGB(63, 39), MakeRgb(189, 195, 102));

    // About the first quarter of the rows.
    TPcxGraphic partial;
    LoadInto(partial, whole.left(128 + (whole.size() - 128) / 4));
    EXPECT_TRUE(partial.DataIncomplete());
    EXPECT_EQ(partial.GetRGB(5, 0), MakeRgb(15, 0, 5));
    EXPECT_EQ(partial.GetRGB(0, 39), MakeRgb(255, 255, 255));
    EXPECT_EQ(partial.GetRGB(63, 39), MakeRgb(255, 255, 255));
}

// An EMF bitmap stored as PNG is held to the read limits by the larger of the sizes its bitmap header and
// its PNG header declare, before the renderer or Qt's PNG reader sees it.
TEST(HostileSizes, AnEmfsPngBitmapIsHeldToTheReadLimitsByWhatItsHeadersDeclare)
{
    const QByteArray png = HugePng(30000);
    const struct {
        const char* Name;
        QByteArray Emf;
    } cases[] = {
        {"PNG header", EmfWithOneBitmap(1, U_BI_PNG, png, 1)},
        {"bitmap header", EmfWithOneBitmap(1, U_BI_PNG, HugePng().left(33), 30000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMetaFileGraphic g;
        g.NewImage(3, 2, ifTrueColor, nullptr, 72, 72);
        try {
            LoadInto(g, c.Emf);
            ADD_FAILURE() << "loaded";
        } catch (const EImageFormatError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Metafile is not valid (a bitmap of 30000 x 30000 pixels)"));
        }
        EXPECT_EQ(g.Width(), 3);
    }
}

}  // namespace
}  // namespace brs
