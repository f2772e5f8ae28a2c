// The ICC profile conversion: flag and format words, the conversion against ImageMagick's (lcms2 profiles
// made here), the cases that leave the image alone, embedded profile bytes, profile descriptions and the
// extraction of a JPEG's embedded profile against exiftool's.
#include "transforms/QelEnTransf.h"

#include "ICSTestProfiles.h"

#include "imaging/tests/TransformTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <thread>

using namespace brs;
using namespace brs::testing;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller comparing
// contents must make sure that the expected bytes are not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A chart: a 6 x 6 x 6 cube of colours on 36 x 6 pixels.
std::unique_ptr<TDibGraphic> Chart()
{
    auto image = MakeFilled(36, 6, ifTrueColor, CBlackRgb);
    // Red changes with every pixel, green with every sixth and blue with every row, in steps of 51
    // from 0 to 255. Pixel i = 100 lies at (28, 2): red 100 % 6 = 4 gives 204, green 16 % 6 = 4
    // gives 204, blue 2 gives 102.
    for (int i = 0; i < 216; ++i)
        image->SetRGB(i % 36, i / 36, MakeRgb(uint8_t(i % 6 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i / 36 * 51)));
    return image;
}

// Runs an external program and waits up to 60 seconds. A failure is recorded here without ending
// the test, so callers wrap the call in ASSERT_TRUE to stop before they use missing output.
bool RunPeer(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The order matters: a program that is missing or too slow fails in waitForFinished, a crash
    // shows in exitStatus, and exitCode means something only after a normal exit.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed or is missing: " << p.readAllStandardError().toStdString();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

}  // namespace

TEST(ICSTransform, FlagAndFormatWords)
{
    // These are lcms2 pixel format words: colour space from bit 16 up, 0x400 for reversed channel
    // order, the channel count shifted left by 3, and the bytes per channel. For ifBGR8 that is
    // 0x40000 + 0x400 + 3 * 8 + 1 = 0x40419; ifRGB8 lacks only the 0x400.
    EXPECT_EQ(ICSFormatWord(ifBGR8), 0x40419u);
    EXPECT_EQ(ICSFormatWord(ifRGB8), 0x40019u);
    EXPECT_EQ(ICSFormatWord(ifGRAY8), 0x30009u);
    EXPECT_EQ(ICSFormatWord(ifCMY8), 0x50019u);
    EXPECT_EQ(ICSFormatWord(ifCMYK8), 0x60021u);
    EXPECT_EQ(ICSFormatWord(ifKYMC8), 0x60421u);
    // Indexed by the value of TICSPrecalculation, so the entries must keep the order of that enum.
    // With p = 2, bpc = 1 and null = 0 the expected word is 0x400 | 0x2000 = 0x2400.
    const uint32_t precalculation[] = {0x100, 0, 0x400, 0x800};
    TICSTransform t;
    for (int p = 0; p < 4; ++p)
        for (int bpc = 0; bpc < 2; ++bpc)
            for (int null = 0; null < 2; ++null) {
                t.Precalculation = TICSPrecalculation(p), t.WBCompensation = bpc, t.NoTransForm = null;
                EXPECT_EQ(t.Flags(), precalculation[p] | (bpc ? 0x2000u : 0u) | (null ? 0x200u : 0u)) << p << bpc << null;
            }
}

// sRGB -> AdobeRGB of the chart for every intent, with and without black-point compensation, within one
// level of ImageMagick's conversion with the same profiles.
TEST(ICSTransform, ConversionMatchesImageMagick)
{
    TProfiles profiles;
    auto chart = Chart();
    QFile ppm(profiles.Path("chart.ppm"));
    ASSERT_TRUE(ppm.open(QIODevice::WriteOnly));
    // A binary PPM: width, height and maximum value as text, then three raw bytes per pixel in the
    // order red, green, blue, rows from the top.
    ppm.write("P6\n36 6\n255\n");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 36; ++x) {
            const TRgb c = chart->GetRGB(x, y);
            const char rgb[3] = {char(c.Red), char(c.Green), char(c.Blue)};
            ppm.write(rgb, 3);
        }
    // Flushes the pixels to disk; without it the other process could read a truncated chart.
    ppm.close();
    // The position in this list is cast to TICSIntent below, so the names have to follow the order
    // of that enum.
    const char* intents[] = {"Perceptual", "Relative", "Saturation", "Absolute"};
    // Without precalculation the engine computes each pixel as ImageMagick does: within one level. The
    // precalculated 8-bit table of pcNormal interpolates: within two.
    for (int precalculation : {int(pcNone), int(pcNormal)})
    for (int intent = 0; intent < 4; ++intent)
        for (int bpc = 0; bpc < 2; ++bpc) {
            // The PPM carries no profile, so the first -profile only assigns sRGB and the second
            // one converts. Intent and black-point compensation are settings for what follows them
            // and must stand before the second -profile.
            QStringList args = {profiles.Path("chart.ppm"), QStringLiteral("-profile"), profiles.Path("srgb.icc"),
                                QStringLiteral("-intent"), QString::fromLatin1(intents[intent])};
            if (bpc)
                args << QStringLiteral("-black-point-compensation");
            args << QStringLiteral("-profile") << profiles.Path("adobe.icc") << QStringLiteral("-depth")
                 << QStringLiteral("8") << QStringLiteral("rgb:-");
            QByteArray peer;
            ASSERT_TRUE(RunPeer(QStringLiteral("convert"), args, &peer));
            // rgb:- writes bare samples without a header, so the size is exactly 648 bytes and
            // pixel i starts at byte 3 * i.
            ASSERT_EQ(peer.size(), 36 * 6 * 3);
            // Convert changes the image in place, so every combination of settings starts from a
            // fresh chart.
            auto image = Chart();
            TICSTransform t;
            t.SourceICSFile = profiles.Path("srgb.icc"), t.TargetICSFile = profiles.Path("adobe.icc");
            t.Intent = TICSIntent(intent), t.WBCompensation = bpc, t.Precalculation = TICSPrecalculation(precalculation);
            const QString error = t.Convert(image.get());
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            int worst = 0;
            for (int i = 0; i < 216; ++i) {
                const TRgb c = image->GetRGB(i % 36, i / 36);
                const uint8_t* p = reinterpret_cast<const uint8_t*>(peer.constData()) + 3 * i;
                // Keeps the largest difference of any channel over the whole chart, so one failure
                // line per combination tells how far off it is. Pixel 40, for example, is (4, 1)
                // in the image and bytes 120 to 122 of the peer's output.
                worst = std::max({worst, std::abs(c.Red - p[0]), std::abs(c.Green - p[1]), std::abs(c.Blue - p[2])});
            }
            EXPECT_LE(worst, precalculation == pcNone ? 1 : 2) << intents[intent] << " bpc " << bpc << " precalculation " << precalculation;
        }
    // By hand: pure sRGB red lies inside AdobeRGB at about 219 red (the other two channels near 0, lifted a
    // little by the 2.2 curve); white stays white.
    auto image = MakeFilled(2, 1, ifTrueColor, MakeRgb(255, 0, 0));
    // The relative intent maps the white of one profile to the white of the other, so this pixel
    // has to come out exactly, without a tolerance.
    image->SetRGB(1, 0, CWhiteRgb);
    TICSTransform t;
    t.SourceICSFile = profiles.Path("srgb.icc"), t.TargetICSFile = profiles.Path("adobe.icc"), t.Intent = iiRelative;
    t.Apply(image.get());
    EXPECT_NEAR(image->GetRGB(0, 0).Red, 219, 1);
    EXPECT_LE(image->GetRGB(0, 0).Green, 4);
    EXPECT_LE(image->GetRGB(0, 0).Blue, 4);
    EXPECT_EQ(image->GetRGB(1, 0), CWhiteRgb);
}

TEST(ICSTransform, CasesThatLeaveTheImageAlone)
{
    TProfiles profiles;
    struct {
        const char* Name;
        QString Source, Target;
        TICSFormat In, Out;
        // Tells the two ways of doing nothing apart: false when Convert skips the work silently,
        // as for a missing file, and true when it returns a message, as for a damaged profile or a
        // format it refuses.
        bool Error;
    } const cases[] = {
        {"no source", QString(), profiles.Path("adobe.icc"), ifBGR8, ifBGR8, false},
        {"same file", profiles.Path("srgb.icc"), profiles.Path("SRGB.icc").replace(QStringLiteral("SRGB"), QStringLiteral("srgb")).toUpper(), ifBGR8, ifBGR8, false},
        {"missing file", profiles.Path("srgb.icc"), profiles.Path("none.icc"), ifBGR8, ifBGR8, false},
        {"equal descriptions", profiles.Path("srgb.icc"), profiles.Path("srgb-copy.icc"), ifBGR8, ifBGR8, false},
        {"grey format", profiles.Path("srgb.icc"), profiles.Path("adobe.icc"), ifGRAY8, ifBGR8, true},
        {"CMYK format", profiles.Path("srgb.icc"), profiles.Path("adobe.icc"), ifBGR8, ifCMYK8, true},
        {"damaged profile", profiles.Path("damaged.icc"), profiles.Path("adobe.icc"), ifBGR8, ifBGR8, true},
        {"grey profile for RGB rows", profiles.Path("srgb.icc"), profiles.Path("grey.icc"), ifBGR8, ifBGR8, true},
    };
    // Each case must leave the pixels as they were, whether or not it reports an error; c.Name in
    // the output tells which one failed.
    for (const auto& c : cases) {
        auto image = Chart();
        TICSTransform t;
        t.SourceICSFile = c.Source, t.TargetICSFile = c.Target, t.InputFormat = c.In, t.OutputFormat = c.Out;
        const QString error = t.Convert(image.get());
        EXPECT_TRUE(SamePixels(*image, *Chart())) << c.Name;
        EXPECT_EQ(!error.isEmpty(), c.Error) << c.Name << ": " << error.toStdString();
    }
    TICSTransform t;
    t.SourceICSFile = profiles.Path("damaged.icc"), t.TargetICSFile = profiles.Path("adobe.icc");
    auto image = Chart();
    const QString error = t.Convert(image.get());
    EXPECT_TRUE(error.startsWith(QStringLiteral(
        "Color management found errors in one or more of your existing color profiles.\n\n")));
    // The fixed beginning is 79 characters long including its two line breaks, so a size above 81
    // means that at least three characters of detail follow it.
    EXPECT_GT(error.size(), 81);
    t.Apply(image.get());  // the same, logged
    // Neither the Convert nor the Apply above may leave its message in the object; the caller of
    // Convert has it as the return value.
    EXPECT_TRUE(t.LastError.isEmpty());
    TDibGraphic empty;
    // Replaces the damaged source, so that the next call has two good profiles and the empty image
    // is the only special thing about it.
    t.SourceICSFile = profiles.Path("srgb.icc");
    t.Apply(&empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ICSTransform, EmbeddedProfileBytesAndReuseMatchTheFile)
{
    TProfiles profiles;
    TICSTransform fromFile, fromData;
    fromFile.SourceICSFile = profiles.Path("srgb.icc"), fromFile.TargetICSFile = profiles.Path("adobe.icc");
    // SourceICSFile stays unset here: the bytes alone have to identify the source profile.
    fromData.SourceProfileData = ReadAll(profiles.Path("srgb.icc")), fromData.TargetICSFile = profiles.Path("adobe.icc");
    auto a = Chart(), b = Chart();
    fromFile.Apply(a.get());
    fromData.Apply(b.get());
    // Without this check the next one would also pass if both transforms had left the chart alone.
    EXPECT_FALSE(SamePixels(*a, *Chart()));
    EXPECT_TRUE(SamePixels(*a, *b));
    // A second image through the same transform, on several threads.
    auto c = MakeNoise(40, 300), d = MakeNoise(40, 300);
    // fromData has already converted the chart; one thread and then six on equal noise must give
    // equal bytes, however the rows are divided.
    fromData.MaxThreads = 1;
    fromData.Apply(c.get());
    fromData.MaxThreads = 6;
    fromData.Apply(d.get());
    EXPECT_TRUE(SamePixels(*c, *d));
    // Embedded bytes with the target's description: nothing.
    fromData.SourceProfileData = ReadAll(profiles.Path("adobe.icc"));
    auto e = Chart();
    fromData.Apply(e.get());
    EXPECT_TRUE(SamePixels(*e, *Chart()));
}

TEST(ICSProfileDescription, FilesAndNames)
{
    TProfiles profiles;
    EXPECT_EQ(GetICSProfileDescription(profiles.Path("adobe.icc")), QStringLiteral("Test AdobeRGB"));
    // The path does not exist, so the file name adobe.icc is looked up in the folder given as the
    // second argument.
    EXPECT_EQ(GetICSProfileDescription(QStringLiteral("/nowhere/adobe.icc"), profiles.Dir.path()),
              QStringLiteral("Test AdobeRGB"));
    // A file that cannot be read as a profile answers with its file name without the folder, be it
    // plain text or a cut-off profile.
    EXPECT_EQ(GetICSProfileDescription(profiles.Path("notes.txt")), QStringLiteral("notes.txt"));
    EXPECT_EQ(GetICSProfileDescription(profiles.Path("damaged.icc")), QStringLiteral("damaged.icc"));
    // The CMYK link and the grey profile do carry descriptions, "Test CMYK" and "Test grey", yet
    // the expected answer is "Unnamed", the same as for an empty name below.
    EXPECT_EQ(GetICSProfileDescription(profiles.Path("cmyk.icc")), QStringLiteral("Unnamed"));
    EXPECT_EQ(GetICSProfileDescription(profiles.Path("grey.icc")), QStringLiteral("Unnamed"));
    EXPECT_EQ(GetICSProfileDescription(QString()), QStringLiteral("Unnamed"));
    // Bytes that are no profile fall back to the file part of the name passed along with them.
    EXPECT_EQ(GetICSProfileDescriptionOfData(QByteArray("junk"), QStringLiteral("/x/embedded.icm")),
              QStringLiteral("embedded.icm"));
}

// One transform serves two threads: each gets the bytes of a serial run, the fields stay as they were,
// and a failing conversion on one thread (a damaged profile of a second transform) answers that thread
// alone. A transform with other settings (the null transform) runs on the same threads in between.
TEST(ICSTransform, TwoThreadsShareOneTransform)
{
    TProfiles profiles;
    // The images differ in size as well as in content, so results swapped between the threads
    // could not compare equal.
    const auto a = MakeNoise(200, 150, ifTrueColor, 1), b = MakeNoise(150, 220, ifTrueColor, 2);
    // Convert works in place, so each run gets its own TDibGraphic and the sources serve all
    // rounds and both threads. The result is the raw pixel buffer, compared byte for byte.
    const auto converted = [](TICSTransform& t, const TDibGraphic& source, QString* error = nullptr) {
        TDibGraphic copy;
        copy.Assign(const_cast<TDibGraphic*>(&source));
        const QString e = t.Convert(&copy);
        if (error) *error = e;
        // Widened before the multiplication, and counted in whole scan lines, so any bytes at the
        // end of a row are compared too.
        return QByteArray(reinterpret_cast<const char*>(copy.Bits()), qsizetype(copy.ScanLineSize()) * copy.Height());
    };
    const auto make = [&](bool Null) {
        auto t = std::make_unique<TICSTransform>();
        t->SourceICSFile = profiles.Path("srgb.icc"), t->TargetICSFile = profiles.Path("adobe.icc");
        t->NoTransForm = Null;
        return t;
    };
    auto serialConverting = make(false), serialNull = make(true);
    // One thread makes these two the serial reference; shared and other below keep the default
    // thread count.
    serialConverting->MaxThreads = serialNull->MaxThreads = 1;
    const QByteArray expectA = converted(*serialConverting, *a), expectB = converted(*serialConverting, *b);
    const QByteArray expectNullA = converted(*serialNull, *a);
    // If the null transform gave the same bytes as the real one, a mix-up of the two settings
    // between threads would go unnoticed.
    ASSERT_NE(expectA, expectNullA);
    // Not used before the threads start, so in the first round both threads meet a transform that
    // has done no work yet; the later rounds test its reuse.
    auto shared = make(false), other = make(true);
    TICSTransform damaged;
    damaged.SourceICSFile = profiles.Path("damaged.icc"), damaged.TargetICSFile = profiles.Path("adobe.icc");
    for (int round = 0; round < 4; ++round) {
        QByteArray gotA, gotB, gotNull;
        QString errorA, errorB, errorDamaged;
        // Each thread writes only to its own result and error strings, and they are read after
        // both joins, so the test itself needs no lock.
        std::thread first([&] {
            gotA = converted(*shared, *a, &errorA);
            gotNull = converted(*other, *a);
        });
        std::thread second([&] {
            gotB = converted(*shared, *b, &errorB);
            // The pixels are dropped, as only the error matters. It runs after the shared
            // transform on this thread and may overlap the work of the other thread, whose errors
            // must stay empty.
            converted(damaged, *b, &errorDamaged);
        });
        first.join();
        second.join();
        EXPECT_EQ(gotA, expectA) << round;
        EXPECT_EQ(gotB, expectB) << round;
        EXPECT_EQ(gotNull, expectNullA) << round;
        EXPECT_TRUE(errorA.isEmpty() && errorB.isEmpty()) << errorA.toStdString() << errorB.toStdString();
        EXPECT_FALSE(errorDamaged.isEmpty());
    }
    // Checked after all rounds: a conversion must not store settings or messages in the object
    // that the threads share.
    EXPECT_FALSE(shared->NoTransForm);
    EXPECT_TRUE(shared->LastError.isEmpty());
    EXPECT_TRUE(damaged.LastError.isEmpty());
}

TEST(ICSTransform, ExtractProfileGivesExiftoolsBytes)
{
    TProfiles profiles;
    const QString jpeg = profiles.Path("photo.jpg"), plain = profiles.Path("plain.jpg");
    ASSERT_TRUE(RunPeer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"),
                                                    QStringLiteral("xc:orange"), plain}));
    // Copied before exiftool touches it, so that plain stays a JPEG without a profile for the
    // negative case below.
    QFile::copy(plain, jpeg);
    // The <= form sets the tag from the contents of a file. The Make entry adds Exif data as well,
    // so the profile is not the only metadata the extraction has to read past. -overwrite_original
    // avoids a backup file.
    ASSERT_TRUE(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"),
                                                     QStringLiteral("-Make=Test"), QStringLiteral("-icc_profile<=") + profiles.Path("adobe.icc"), jpeg}));
    QByteArray expected;
    ASSERT_TRUE(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), jpeg}, &expected));
    // ReadAll gives an empty array for a missing file, so an empty expectation would let a failed
    // extraction pass.
    ASSERT_FALSE(expected.isEmpty());
    const QString out = profiles.Path("out.icm");
    EXPECT_TRUE(TICSTransform::ExtractProfile(jpeg, out));
    EXPECT_EQ(ReadAll(out), expected);
    const QString none = profiles.Path("none.icm");
    // Both a JPEG without a profile and a file that is no JPEG must return false and must not
    // leave an output file behind.
    EXPECT_FALSE(TICSTransform::ExtractProfile(plain, none));
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_FALSE(TICSTransform::ExtractProfile(profiles.Path("notes.txt"), none));
    EXPECT_FALSE(QFile::exists(none));
}

// Which kinds accept which profile: the device class one of them stands for (all five for pkAll), RGB only.
TEST(ICSProfileKinds, AcceptRgbProfilesOfTheirClasses)
{
    const struct {
        cmsColorSpaceSignature Space;
        cmsProfileClassSignature Class;
        TICSProfileKinds Accepting;  // the single kinds (besides pkAll) that accept it
        // The expected answer for pkAll and equally for the five single kinds passed together.
        bool All;
    } cases[] = {
        {cmsSigRgbData, cmsSigInputClass, {pkInput}, true},
        {cmsSigRgbData, cmsSigDisplayClass, {pkDisplay}, true},
        {cmsSigRgbData, cmsSigColorSpaceClass, {pkColorSpace}, true},
        {cmsSigRgbData, cmsSigOutputClass, {pkOutput}, true},
        {cmsSigRgbData, cmsSigAbstractClass, {pkAbstract}, true},
        {cmsSigRgbData, cmsSigLinkClass, {}, false},
        {cmsSigRgbData, cmsSigNamedColorClass, {}, false},
        {cmsSigCmykData, cmsSigOutputClass, {}, false},
        {cmsSigGrayData, cmsSigDisplayClass, {}, false},
        {cmsSigLabData, cmsSigAbstractClass, {}, false},
    };
    for (const auto& c : cases) {
        // An sRGB profile serves as the body; only the colour space and class in its header are
        // replaced. The tags need not suit the new class, since the test looks at those two header
        // fields alone.
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsSetColorSpace(p, c.Space);
        cmsSetDeviceClass(p, c.Class);
        cmsUInt32Number size = 0;
        // The first call, with no buffer, only reports the size needed; the second one fills the
        // array allocated from it.
        cmsSaveProfileToMem(p, nullptr, &size);
        QByteArray bytes(int(size), '\0');
        cmsSaveProfileToMem(p, bytes.data(), &size);
        cmsCloseProfile(p);
        TICSProfileInfo info;
        ASSERT_TRUE(ReadICSProfileInfoOfData(bytes, info));
        EXPECT_EQ(info.ColorSpace, uint32_t(c.Space));
        EXPECT_EQ(info.DeviceClass, uint32_t(c.Class));
        // Goes through the single kinds by number, which needs pkInput to pkAbstract to be
        // consecutive and pkAll to lie outside that range.
        for (int kind = pkInput; kind <= pkAbstract; ++kind)
            EXPECT_EQ(ICSProfileAccepted(info, {TICSProfileKind(kind)}), c.Accepting.Contains(TICSProfileKind(kind)))
                << std::hex << uint32_t(c.Class) << " kind " << kind;
        EXPECT_EQ(ICSProfileAccepted(info, {pkAll}), c.All);
        EXPECT_EQ(ICSProfileAccepted(info, {pkInput, pkDisplay, pkColorSpace, pkOutput, pkAbstract}), c.All);
        // An empty set accepts nothing, so it is not a shorthand for all kinds.
        EXPECT_FALSE(ICSProfileAccepted(info, {}));
    }
    TICSProfileInfo info;
    EXPECT_FALSE(ReadICSProfileInfoOfData(QByteArray(), info));
    // 200 bytes are more than the 128 of an ICC header, so it is the content and not the length
    // that has to be rejected.
    EXPECT_FALSE(ReadICSProfileInfoOfData(QByteArray(200, 'x'), info));
}
