// The RAW reader with our LibRaw converter module: size and orientation of what it develops, its PPM against
// dcraw_emu's for each option set, the corrections against their operations on the same PPM, the Fuji
// straightening, and damaged, cut and oversized files under every RAW extension.
#include "RawTestSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <QtEndian>

#include <dlfcn.h>

namespace brs::test {
namespace {

class RealConverter : public RawReaderFixture {
protected:
    void SetUp() override
    {
        RawReaderFixture::SetUp();
        Install(QStringLiteral(BRS_RAW_CONVERTER));
    }
};

// The read_raw arguments after the two names.
struct TRawArguments {
    int Ahd, Half, AutoWB, CustomWB, Quick;
    float Gamma, Brightness, Red, Green, Blue;
};

// Calls the converter module's read_raw directly.
int ReadRaw(const QString& In, const QString& Out, const TRawArguments& A)
{
    void* module = dlopen(BRS_RAW_CONVERTER, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module) return -1;
    using TReadRaw = int (*)(const char*, const char*, int, int, int, int, int, float, float, float, float, float);
    auto readRaw = reinterpret_cast<TReadRaw>(dlsym(module, "read_raw"));
    EXPECT_NE(readRaw, nullptr);
    const int result = readRaw ? readRaw(QFile::encodeName(In).constData(), QFile::encodeName(Out).constData(), A.Ahd,
                                         A.Half, A.AutoWB, A.CustomWB, A.Quick, A.Gamma, A.Brightness, A.Red, A.Green,
                                         A.Blue)
                               : -1;
    dlclose(module);
    return result;
}

// dcraw_emu (libraw-bin) with the given options writing Out; the test fails when it is missing or fails.
void DcrawEmu(const QString& In, const QString& Out, const QStringList& Options)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    ASSERT_FALSE(tool.isEmpty()) << "dcraw_emu (libraw-bin) is not installed";
    QProcess p;
    p.start(tool, Options + QStringList{QStringLiteral("-Z"), Out, In});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The default RAW settings as read_raw arguments: AHD, auto and custom balance, gamma 0.7.
constexpr TRawArguments DefaultArguments{1, 0, 1, 1, 0, 0.7f, 1.0f, 1.0f, 1.0f, 1.0f};

TEST_F(RealConverter, SizeOrientationAndHalfSize)
{
    WriteDng(File("a.DNG"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    const struct {
        int Switches;
        QSize Size;
    } cases[] = {{swNone, QSize(64, 48)}, {swForced, QSize(32, 24)}, {swFast, QSize(32, 24)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Switches);
        auto g = GraphicWith(c.Switches);
        g->LoadFromFile(File("a.DNG"));
        ASSERT_EQ(QSize(g->Width(), g->Height()), c.Size);
        // The red patch of the sensor's top-left quarter stays there; the rest is grey.
        const TRgb patch = g->GetRGB(c.Size.width() / 10, c.Size.height() / 10);
        EXPECT_GT(patch.Red, patch.Green + 60);
        EXPECT_GT(patch.Red, patch.Blue + 60);
        const TRgb rest = g->GetRGB(c.Size.width() * 7 / 8, c.Size.height() * 7 / 8);
        EXPECT_LT(std::abs(int(rest.Red) - int(rest.Green)), 24);
        EXPECT_LT(std::abs(int(rest.Blue) - int(rest.Green)), 24);
        EXPECT_TRUE(TempEmpty());
    }
}

// Our PPM equals dcraw_emu's for each set of options the settings map to.
TEST_F(RealConverter, SameBytesAsDcrawEmu)
{
    WriteDng(File("a.DNG"), {.Width = 96, .Height = 64, .Preview = TDngFixture::pvNone});
    const struct {
        const char* Name;
        TRawArguments Arguments;
        QStringList Options;
    } cases[] = {
        {"AHD, camera balance", {1, 0, 0, 0, 0, 0.5f, 1.0f, 1, 1, 1}, {"-q", "3", "-w", "-g", "2", "4.5", "-o", "1"}},
        {"quick, half, auto balance", {0, 1, 1, 0, 1, 0.5f, 1.0f, 1, 1, 1}, {"-q", "0", "-h", "-a", "-g", "2", "4.5"}},
        {"auto wins over custom", {1, 0, 1, 1, 0, 0.5f, 1.0f, 3, 1, 2}, {"-q", "3", "-a", "-g", "2", "4.5"}},
        {"PPG, custom balance", {0, 0, 0, 1, 0, 0.25f, 1.0f, 2.0f, 1.0f, 1.5f},
         {"-q", "2", "-r", "2", "1", "1.5", "1", "-g", "4", "4.5"}},
        {"brightness", {1, 0, 0, 0, 0, 0.25f, 1.5f, 1, 1, 1}, {"-q", "3", "-w", "-g", "4", "4.5", "-b", "1.5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString ours = File("ours.ppm"), theirs = File("theirs.ppm");
        QFile::remove(ours);
        QFile::remove(theirs);
        ASSERT_EQ(ReadRaw(File("a.DNG"), ours, c.Arguments), 0);
        DcrawEmu(File("a.DNG"), theirs, c.Options);
        const QByteArray a = Content(ours), b = Content(theirs);
        EXPECT_TRUE(a.startsWith("P6\n")) << a.left(20).toStdString();
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << "the PPMs differ";
    }
}

// Each correction of the settings gives what its operation gives on the converter's PPM.
TEST_F(RealConverter, CorrectionsAsTheirOperations)
{
    WriteDng(File("a.DNG"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    QFile::copy(File("a.DNG"), File("adobe.DNG"));
    SetTags(File("adobe.DNG"), {QStringLiteral("-ExifIFD:ColorSpace=2")});
    ASSERT_TRUE(QFileInfo(AdobeICMFile).isFile()) << AdobeICMFile.toStdString();
    ASSERT_TRUE(QFileInfo(sRGBICMFile).isFile()) << sRGBICMFile.toStdString();
    using TApply = std::function<void(TEffectProcessor&, TImageItem*, TRawSettings&)>;
    const auto ics = [](const QString& Target) {
        return [Target](TEffectProcessor& P, TImageItem* Item, TRawSettings& S) {
            TOwnedPtr<TICSSettings> settings(NewObject<TICSSettings>(nullptr));
            settings->Assign(S.ICMSettings());
            settings->TargetICSFile = Target;
            settings->AutoInputProfile = false;
            QString source, target;
            P.EffectICSColors(Item, settings.get(), source, target, false);
        };
    };
    const struct {
        const char* Name;
        const char* File;
        std::function<void(TRawSettings&)> Change;
        TApply Before;  // before the colour balance
        TApply After;   // after it
    } cases[] = {
        {"balance", "a.DNG", [](TRawSettings& s) { s.ColorBalance()->FindColor(alcRed)->FLevel = 30; }, nullptr, nullptr},
        {"after-brightness", "a.DNG", [](TRawSettings& s) { s.AfterBrightness = 25; }, nullptr,
         [](TEffectProcessor& P, TImageItem* I, TRawSettings&) { P.EffectBrightness(I, 25); }},
        {"levels", "a.DNG",
         [](TRawSettings& s) {
             s.UseLevels = true;
             s.LevelsValue = 5;
         },
         nullptr, [](TEffectProcessor& P, TImageItem* I, TRawSettings& S) { P.EffectAutoLevels(I, 5, S.LevelsColors()); }},
        {"colour bleeding", "a.DNG",
         [](TRawSettings& s) {
             s.ReduceColorBleeding = true;
             s.ColorBleedingValue = 40;
         },
         nullptr, [](TEffectProcessor& P, TImageItem* I, TRawSettings&) { P.EffectAutoColorCorrection(I, 40, TColor(-1), 0); }},
        {"sRGB target", "a.DNG", [](TRawSettings& s) { s.ICMSettings()->SourceICSFile = sRGBICMFile; },
         ics(sRGBICMFile), nullptr},
        {"AdobeRGB target", "adobe.DNG", [](TRawSettings& s) { s.ICMSettings()->SourceICSFile = sRGBICMFile; },
         ics(AdobeICMFile), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StoreSettings(QStringLiteral(".DNG"), c.Change);
        TOwnedPtr<TRawSettings> settings(NewObject<TRawSettings>(nullptr));
        c.Change(*settings);
        auto developed = GraphicWith(swNone);
        developed->LoadFromFile(File(QString::fromLatin1(c.File)));

        const QString ppm = File("reference.ppm");
        ASSERT_EQ(ReadRaw(File(QString::fromLatin1(c.File)), ppm, DefaultArguments), 0);
        auto picture = std::make_unique<TPpmGraphic>();
        picture->LoadFromFile(ppm);
        auto record = RecordFor(File(QString::fromLatin1(c.File)));
        record->ReplaceGraphic(std::move(picture));
        TEffectProcessor processor(nullptr, false);
        if (c.Before) c.Before(processor, record.get(), *settings);
        processor.EffectColorCorrection(record.get(), settings->ColorBalance());
        if (c.After) c.After(processor, record.get(), *settings);
        EXPECT_TRUE(SamePicture(*developed, *record->Graphic()));
        // The correction changed something (the profile conversion to sRGB aside).
        TDibGraphic plain;
        plain.LoadFromFile(ppm);
        if (std::string(c.Name) != "sRGB target") {
            EXPECT_FALSE(SamePicture(*developed, plain));
        }
    }
}

// A Fuji file of an ordinary sensor is developed as it stands: the picture of a DNG renamed ".RAF" equals the
// DNG's own development, at the full and at half size (LibRaw turns only SuperCCD pictures, once).
TEST_F(RealConverter, FujiFileOfAnOrdinarySensorDevelopsLikeItsDng)
{
    WriteDng(File("a.DNG"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    QFile::copy(File("a.DNG"), File("a.RAF"));
    for (int switches : {swNone, swForced}) {
        SCOPED_TRACE(switches);
        auto dng = GraphicWith(switches);
        dng->LoadFromFile(File("a.DNG"));
        auto raf = GraphicWith(switches);
        raf->LoadFromFile(File("a.RAF"));
        const QSize expected = switches == swNone ? QSize(64, 48) : QSize(32, 24);
        EXPECT_EQ(QSize(raf->Width(), raf->Height()), expected);
        EXPECT_TRUE(SamePicture(*raf, *dng));
    }
}

// The development is bounded by the pixel limit the other readers use: the converter refuses a claim over it
// from the sizes in the header, before LibRaw unpacks anything (its result 3 comes from that check alone), and
// the reader hands it the image library's limit as it stands.
TEST_F(RealConverter, ThePixelLimitOfTheOtherReadersBoundsTheDevelopment)
{
    const TImageReadLimits saved = ImageReadLimits();
    const auto restore = qScopeGuard([&] { SetImageReadLimits(saved); });
    WriteDng(File("claim.dng"), {.Preview = TDngFixture::pvNone, .ClaimWidth = 30000, .ClaimHeight = 20000});
    void* module = dlopen(BRS_RAW_CONVERTER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto limits = reinterpret_cast<void (*)(long long, long long)>(dlsym(module, "read_raw_limits"));
    ASSERT_NE(limits, nullptr);
    limits(saved.MaxPixels, saved.MaxBytes);
    EXPECT_EQ(ReadRaw(File("claim.dng"), File("claim.ppm"), DefaultArguments), 3);
    dlclose(module);

    WriteDng(File("a.dng"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    for (const int64_t maxPixels : {64 * 48 - 1, 64 * 48}) {
        SCOPED_TRACE(maxPixels);
        TImageReadLimits limited = saved;
        limited.MaxPixels = maxPixels;
        SetImageReadLimits(limited);
        auto g = GraphicWith(swNone);
        try {
            g->LoadFromFile(File("a.dng"));
            EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(64, 48));
            EXPECT_EQ(maxPixels, 64 * 48) << "a picture over the limit was developed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(RawConversionMessage));
            EXPECT_LT(maxPixels, 64 * 48);
        }
        EXPECT_TRUE(TempEmpty());
    }
}

// A raw plane within the limits that the file's bytes cannot hold is refused before LibRaw takes memory for
// it: uncompressed samples must all be there, coded ones at no more than deflate's 1032 samples a byte. A
// DNG of 278 bytes claiming 8000 x 6000 samples of 16 bits (a raw plane of 96 MB, and 384 MB more for the
// developed picture) gives result 3, stored as it is and marked lossless JPEG; a whole file develops.
TEST_F(RealConverter, ARawPlaneTheFileCannotHoldIsRefusedBeforeItIsUnpacked)
{
    WriteDng(File("claim.dng"), {.Preview = TDngFixture::pvNone, .ClaimWidth = 8000, .ClaimHeight = 6000});
    const QByteArray claim = Content(File("claim.dng"));
    ASSERT_LT(claim.size(), 1024);
    // The compression entry (259, SHORT, 1, none) made lossless JPEG (7).
    QByteArray jpegClaim = claim;
    const QByteArray none = QByteArray::fromHex("0301030001000000" "0100");
    const qsizetype at = jpegClaim.indexOf(none);
    ASSERT_GT(at, 0);
    jpegClaim[at + 8] = 7;
    WriteDng(File("whole.dng"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    const struct {
        const char* Name;
        QString File;
        int Result;
    } cases[] = {
        {"uncompressed claim", File("claim.dng"), 3},
        {"lossless JPEG claim", Put(File("jpeg-claim.dng"), jpegClaim), 3},
        {"whole file", File("whole.dng"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadRaw(c.File, File("out.ppm"), DefaultArguments), c.Result);
        QFile::remove(File("out.ppm"));
        auto g = GraphicWith(swNone);
        try {
            g->LoadFromFile(c.File);
            EXPECT_EQ(c.Result, 0) << "a claim was developed";
            EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(64, 48));
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(RawConversionMessage));
            EXPECT_NE(c.Result, 0);
        }
        EXPECT_TRUE(TempEmpty());
    }
}

// Calls the converter module's unpack_thumb directly, under the limits the reader passes it.
int UnpackThumb(const QString& In, const QString& Out)
{
    void* module = dlopen(BRS_RAW_CONVERTER, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module) return -1;
    using TLimits = void (*)(long long, long long);
    using TUnpack = int (*)(const char*, const char*);
    auto limits = reinterpret_cast<TLimits>(dlsym(module, "read_raw_limits"));
    auto unpack = reinterpret_cast<TUnpack>(dlsym(module, "unpack_thumb"));
    EXPECT_NE(limits, nullptr);
    EXPECT_NE(unpack, nullptr);
    int result = -1;
    if (limits && unpack) {
        limits(ImageReadLimits().MaxPixels, ImageReadLimits().MaxBytes);
        result = unpack(QFile::encodeName(In).constData(), QFile::encodeName(Out).constData());
    }
    dlclose(module);
    return result;
}

// Sets the value of entry Tag (a SHORT or LONG) in the little-endian TIFF directory number Ifd (0 first).
bool SetTiffEntry(QByteArray& Tiff, int Ifd, uint16_t Tag, uint32_t Value)
{
    const auto u16 = [&Tiff](qsizetype at) { return qFromLittleEndian<uint16_t>(Tiff.constData() + at); };
    const auto u32 = [&Tiff](qsizetype at) { return qFromLittleEndian<uint32_t>(Tiff.constData() + at); };
    if (Tiff.size() < 8 || !Tiff.startsWith("II")) return false;
    qsizetype ifd = u32(4);
    for (int n = 0; n < Ifd && ifd > 0 && ifd + 2 <= Tiff.size(); ++n) ifd = u32(ifd + 2 + 12 * u16(ifd));
    if (ifd <= 0 || ifd + 2 > Tiff.size()) return false;
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (entry + 12 > Tiff.size() || u16(entry) != Tag) continue;
        if (u16(entry + 2) == 3 && Value <= 0xFFFF) qToLittleEndian<uint16_t>(uint16_t(Value), Tiff.data() + entry + 8);
        else if (u16(entry + 2) == 4) qToLittleEndian<uint32_t>(Value, Tiff.data() + entry + 8);
        else return false;
        return true;
    }
    return false;
}

// The thumbnail LibRaw finds in a RAW file: a DNG's JPEG preview page is written as its bytes stand (with
// LibRaw's EXIF segment after the start marker) and becomes the reader's preview. A thumbnail whose length reaches past the end of the file, or whose size
// is over the pixel limit, gives result 3 before LibRaw takes memory for it; the reader then has no
// preview from the converter and leaves nothing behind.
TEST_F(RealConverter, TheThumbnailIsCheckedAgainstTheFileAndTheLimits)
{
    WriteDng(File("sound.dng"), {.Preview = TDngFixture::pvJpeg, .PreviewWidth = 32, .PreviewHeight = 24});
    const QByteArray sound = Content(File("sound.dng"));
    const QByteArray jpeg = NoisyJpeg(32, 24);
    ASSERT_TRUE(sound.contains(jpeg));
    QByteArray longStrip = sound, wide = sound, short_ = sound;
    ASSERT_TRUE(SetTiffEntry(longStrip, 1, 279, uint32_t(sound.size())));  // StripByteCounts: the whole file
    ASSERT_TRUE(SetTiffEntry(wide, 1, 256, 60000));                        // 60000 x 60000 pixels
    ASSERT_TRUE(SetTiffEntry(wide, 1, 257, 60000));
    ASSERT_TRUE(SetTiffEntry(short_, 1, 279, uint32_t(jpeg.size() - 1)));  // one byte less: still inside
    const struct {
        const char* Name;
        QString File;
        int Result;
        QByteArray Written;
    } cases[] = {
        {"sound preview", File("sound.dng"), 0, jpeg},
        {"strip past the end", Put(File("long.dng"), longStrip), 3, {}},
        {"60000 x 60000 preview", Put(File("wide.dng"), wide), 3, {}},
        {"strip a byte short", Put(File("short.dng"), short_), 0, jpeg.chopped(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString out = File("thumb.out");
        QFile::remove(out);
        EXPECT_EQ(UnpackThumb(c.File, out), c.Result);
        // LibRaw writes the JPEG with an EXIF segment of its own after the start marker.
        const QByteArray written = QFileInfo::exists(out) ? Content(out) : QByteArray();
        if (c.Written.isEmpty()) {
            EXPECT_TRUE(written.isEmpty());
        } else {
            ASSERT_GT(written.size(), 10);
            EXPECT_EQ(written.left(4), QByteArray("\xFF\xD8\xFF\xE1"));
            EXPECT_EQ(written.mid(6, 6), QByteArray("Exif\0\0", 6));
            const int segment = qFromBigEndian<uint16_t>(written.constData() + 4);
            EXPECT_EQ(written.mid(4 + segment), c.Written.mid(2));
        }
        if (c.Result == 0) continue;
        auto g = GraphicWith(swNone);
        EXPECT_FALSE(g->LoadPreviewFromFile(c.File));
        EXPECT_TRUE(TempEmpty());
    }
    // Through the reader: the converter's thumbnail is the preview.
    auto g = GraphicWith(swNone);
    ASSERT_TRUE(g->LoadPreviewFromFile(File("sound.dng")));
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(32, 24));
    EXPECT_TRUE(TempEmpty());
}

// Damaged, cut and oversized files under every RAW extension and switch set: a clean error or a picture,
// never a PPM left behind.
TEST_F(RealConverter, HostileFiles)
{
    WriteDng(File("whole.dng"));
    const QByteArray whole = Content(File("whole.dng"));
    QByteArray garbage(4096, 0);
    QRandomGenerator random(11);
    for (char& b : garbage) b = char(random.generate());
    TDngFixture huge;
    huge.ClaimWidth = huge.ClaimHeight = 100000;
    huge.Preview = TDngFixture::pvNone;
    WriteDng(File("huge.dng"), huge);
    const QByteArray hugeBytes = Content(File("huge.dng"));
    const struct {
        const char* Name;
        QByteArray Bytes;
    } contents[] = {{"garbage", garbage},
                    {"cut header", whole.left(40)},
                    {"cut data", whole.left(whole.size() / 2)},
                    {"empty", QByteArray()},
                    {"huge", hugeBytes}};
    const char* const extensions[] = {".CRW", ".CR2", ".NEF", ".PEF", ".RAW", ".X3F", ".MRW",
                                      ".ORF", ".DNG", ".RAF", ".DCR", ".SRF", ".TIF"};
    for (const auto& content : contents)
        for (const char* ext : extensions)
            for (int switches : {0, 1, 2, 3}) {  // none, QuickRead, FastLoad, both
                SCOPED_TRACE(std::string(content.Name) + ext + " " + std::to_string(switches));
                const QString name = Put(File(QStringLiteral("hostile") + QLatin1String(ext)), content.Bytes);
                auto g = GraphicWith(switches);
                try {
                    g->LoadFromFile(name);
                } catch (const Exception& e) {
                    EXPECT_FALSE(e.Message().isEmpty());
                }
                EXPECT_TRUE(TempEmpty());
            }
    // The oversized claim is refused by the converter.
    auto g = GraphicWith(swNone);
    try {
        g->LoadFromFile(File("huge.dng"));
        ADD_FAILURE() << "a 100000 x 100000 claim was loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QLatin1String(RawConversionMessage));
    }
}

}  // namespace
}  // namespace brs::test
