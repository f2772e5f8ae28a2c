// What the RAW reader's tests share: RAW-like fixtures written with libtiff (a minimal DNG with a 16-bit CFA
// page and an RGB or JPEG preview page, multi-page TIFFs) and a TIFF with an EXIF thumbnail assembled by
// hand; the converter module or a stand-in installed under a scratch program folder.
#pragma once

#include "DngPages.h"
#include "EffectTestSupport.h"

#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Settings.h"

#include "effects/EnRawGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/tests/JpegTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <tiffio.h>

#include <vector>

namespace brs::test {

// Sizes and content of a generated DNG.
struct TDngFixture {
    int Width = 64;
    int Height = 48;
    enum TPreview { pvNone, pvRgb, pvJpeg } Preview = pvRgb;
    int PreviewWidth = 32, PreviewHeight = 24;
    // The size the raw page claims; 0 for Width x Height (a larger claim writes only a few bytes of data).
    uint32_t ClaimWidth = 0, ClaimHeight = 0;
};

// The CFA sample at (x, y) of an RGGB sensor: a red patch over the top-left quarter, grey elsewhere.
inline uint16_t CfaSample(int x, int y, int Width, int Height)
{
    const int colour = (y % 2) * 2 + (x % 2);  // 0 red, 1 and 2 green, 3 blue
    const bool patch = x < Width / 4 && y < Height / 4;
    if (!patch) return 20000;
    return colour == 0 ? 60000 : 3000;
}

// A JPEG of Width x Height noisy enough to be far over 51200 bytes.
inline QByteArray NoisyJpeg(int Width, int Height)
{
    TJpegGraphic g;
    g.NewImage(Width, Height, ifTrueColor, nullptr, 72, 72);
    QRandomGenerator random(7);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint32_t v = random.generate();
            g.SetRGB(x, y, MakeRgb(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)));
        }
    g.SetSaveQuality(95);
    return testing::SaveToBytes(g);
}

inline void WriteRgbPage(TIFF* Tif, int Width, int Height, TRgb Colour, bool Preview)
{
    SetColourPageFields(Tif, Width, Height, Preview, PHOTOMETRIC_RGB, COMPRESSION_NONE);
    std::vector<uint8_t> rows(size_t(Width) * Height * 3);
    for (size_t i = 0; i < rows.size(); i += 3) {
        rows[i] = Colour.Red;
        rows[i + 1] = Colour.Green;
        rows[i + 2] = Colour.Blue;
    }
    TIFFWriteEncodedStrip(Tif, 0, rows.data(), tmsize_t(rows.size()));
    TIFFWriteDirectory(Tif);
}

// A minimal DNG: page 1 the 16-bit CFA data (DNGVersion, CFARepeatPatternDim, CFAPattern), page 2 the
// preview the fixture asks for.
inline QString WriteDng(const QString& FileName, const TDngFixture& F = {})
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FileName).constData(), "w");
    EXPECT_NE(tif, nullptr) << FileName.toStdString();
    if (!tif) return FileName;
    const uint32_t w = F.ClaimWidth ? F.ClaimWidth : uint32_t(F.Width);
    const uint32_t h = F.ClaimHeight ? F.ClaimHeight : uint32_t(F.Height);
    std::function<uint16_t(uint32_t, uint32_t)> sample;
    if (!F.ClaimWidth && !F.ClaimHeight)
        sample = [w, h](uint32_t x, uint32_t y) { return CfaSample(int(x), int(y), int(w), int(h)); };
    EXPECT_TRUE(WriteCfaPage(tif, w, h, sample, "Test Sensor"));
    if (F.Preview == TDngFixture::pvRgb) {
        WriteRgbPage(tif, F.PreviewWidth, F.PreviewHeight, MakeRgb(0, 0, 255), true);
    } else if (F.Preview == TDngFixture::pvJpeg) {
        EXPECT_TRUE(WriteJpegPreviewPage(tif, F.PreviewWidth, F.PreviewHeight, NoisyJpeg(F.PreviewWidth, F.PreviewHeight)));
    }
    TIFFClose(tif);
    return FileName;
}

// A TIFF of the given pages, each one colour.
inline QString WritePages(const QString& FileName, const std::vector<std::pair<QSize, TRgb>>& Pages)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FileName).constData(), "w");
    EXPECT_NE(tif, nullptr) << FileName.toStdString();
    if (!tif) return FileName;
    for (const auto& [size, colour] : Pages) WriteRgbPage(tif, size.width(), size.height(), colour, false);
    TIFFClose(tif);
    return FileName;
}

// A little-endian TIFF assembled by hand: IFD 0 an 8 x 8 grey picture, IFD 1 the JPEG thumbnail (tags 259 = 6,
// 513 and 514), the way cameras store it.
inline QString WriteTiffWithThumbnail(const QString& FileName, const QByteArray& Jpeg)
{
    QByteArray b;
    const auto u16 = [&b](uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    const auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
        u16(Tag);
        u16(Type);
        u32(Count);
        u32(Value);
    };
    const uint32_t ifd0 = 8, entries0 = 8;
    const uint32_t ifd1 = ifd0 + 2 + entries0 * 12 + 4, entries1 = 3;
    const uint32_t pixels = ifd1 + 2 + entries1 * 12 + 4;
    const uint32_t thumb = pixels + 64;
    b.append("II", 2);
    u16(42);
    u32(ifd0);
    u16(entries0);
    entry(256, 3, 1, 8);
    entry(257, 3, 1, 8);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixels);
    entry(278, 3, 1, 8);
    entry(279, 4, 1, 64);
    u32(ifd1);
    u16(entries1);
    entry(259, 3, 1, 6);
    entry(513, 4, 1, thumb);
    entry(514, 4, 1, uint32_t(Jpeg.size()));
    u32(0);
    b.append(QByteArray(64, char(0x80)));
    b.append(Jpeg);
    QFile f(FileName);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << FileName.toStdString();
    f.write(b);
    return FileName;
}

// The reader's tests: a private temporary folder (TMPDIR) that must be empty after every load, the stand-in's
// log, and a converter module installed under a scratch program folder.
class RawReaderFixture : public EffectTest {
protected:
    void SetUp() override
    {
        FTemp = Scratch.filePath(QStringLiteral("tmp"));
        QDir().mkpath(FTemp);
        FOldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FTemp));
        qputenv("BRS_RAW_STANDIN_LOG", QFile::encodeName(Scratch.filePath(QStringLiteral("calls.log"))));
        for (const char* name : {"BRS_RAW_STANDIN_RESULT", "BRS_RAW_STANDIN_THUMB", "BRS_RAW_STANDIN_SIZE"})
            qunsetenv(name);
        EffectTest::SetUp();
        QDir().mkpath(Scratch.filePath(QStringLiteral("files")));
    }
    void TearDown() override
    {
        EffectTest::TearDown();
        FinalizeRawReader();
        ResetDibGraphicRegistry();
        qputenv("TMPDIR", FOldTemp);
        qunsetenv("BRS_RAW_STANDIN_LOG");
    }
    // Puts Module where the program looks for its converter and starts the reader and the data model again.
    void Install(const QString& Module)
    {
        const QString folder = Scratch.filePath(QStringLiteral("program"));
        QDir().mkpath(folder + QLatin1String("/tools/raw"));
        const QString target = folder + QLatin1String("/tools/raw/") + QLatin1String(RawConverterLibrary);
        QFile::remove(target);
        if (!Module.isEmpty()) {
            ASSERT_TRUE(QFile::copy(Module, target));
        }
        FinalizeDataModel();
        InitializeRawReader(folder);
        InitializeDataModel();
    }
    void InstallStandIn() { Install(QStringLiteral(BRS_RAW_STANDIN)); }
    QString File(const QString& Name) const { return Scratch.filePath(QStringLiteral("files/") + Name); }
    // The converter's calls so far, one line each ("read_raw|in|out|ahd|half|...").
    QStringList Calls() const
    {
        QFile f(Scratch.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList ReadRawCalls() const { return Calls().filter(QRegularExpression(QStringLiteral("^read_raw\\|"))); }
    // Nothing left in the temporary folder.
    bool TempEmpty() const
    {
        return QDir(FTemp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty();
    }
    // The fields of the one read_raw call.
    QStringList OnlyReadRaw() const
    {
        const QStringList calls = ReadRawCalls();
        EXPECT_EQ(calls.size(), 1) << calls.join(QLatin1Char('\n')).toStdString();
        return calls.isEmpty() ? QStringList() : calls.first().split(QLatin1Char('|'));
    }
    // Stores RAW settings text for the extension (".NEF") in the settings store.
    static void StoreSettings(const QString& Extension, const std::function<void(TRawSettings&)>& Change)
    {
        TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
        Change(*model->Settings());
        WriteToRegistry(QStringLiteral("Raw\\") + Extension, QStringLiteral("Settings"), model->AsString());
    }

private:
    QString FTemp;
    QByteArray FOldTemp;
};

enum TSwitch { swNone = 0, swQuick = 1, swFast = 2, swForced = 4 };

inline std::unique_ptr<TRawGraphic> GraphicWith(int Switches)
{
    auto g = std::make_unique<TRawGraphic>();
    g->SetQuickRead(Switches & swQuick);
    g->SetFastLoad(Switches & swFast);
    g->SetForcedHalfSize(Switches & swForced);
    return g;
}

}  // namespace brs::test
