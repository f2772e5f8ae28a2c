/*
 * Drives the set-up routines through their public functions and checks the globals, folders,
 * settings and streams they leave behind. InitializePublic fills the shared globals and
 * FinalizePublic empties them, so the tests that use them run the two as a pair. Changes to
 * http_proxy and TZ touch the whole process, which is why each test that makes them puts the old
 * value back at its end.
 */
#include "foundation/system/VolumeInfo.h"
#include "foundation/settings/omPublic.h"
#include "foundation/tests/ScratchFolder.h"
#include "imaging/core/EnDiGrph.h"
#include "testing/TestPrinters.h"
#include "setup/SharedPictures.h"
#include "setup/uPublic.h"

#include <QBuffer>
#include <QDir>
#include <ctime>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(ApplicationSetup, ProxyTexts)
{
    // With an equals sign the text is a list by scheme and only the "http=" entry counts. In the
    // third text "http=" is found at index 18, right after the semicolon; "https=" at the start
    // does not match, because an s stands where the equals sign should be. Without a port the
    // result is 80, with an unusable one 0.
    const struct {
        const char* text;
        bool found;
        const char* host;
        int port;
    } cases[] = {
        {"proxyhost:8080", true, "proxyhost", 8080},
        {"http=proxy:3128;https=proxy:3129", true, "proxy", 3128},
        {"https=secure:3129;http=plain:3128", true, "plain", 3128},
        {"socks=s:1080", false, "", 80},  // names no http proxy
        {"proxyhost", true, "proxyhost", 80},
        {"proxyhost:port", true, "proxyhost", 0},
        {"proxyhost:-99", true, "proxyhost", 0},
        {"proxyhost:70000", true, "proxyhost", 0},
        {"", false, "", 80},
    };
    for (const auto& c : cases) {
        // The start values are ones no case expects, so a parser that left either output alone on
        // failure would be noticed.
        QString host = "stale";
        int port = -1;
        EXPECT_EQ(ParseProxyText(c.text, host, port), c.found) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }

    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://cache.example:3128");
    bool use = false;
    // The password starts filled to show that the call clears it and does not merely leave it.
    QString host, user, password = "secret";
    int port = 0;
    ReadProxySettingsFromWindows(use, host, port, user, password);
    EXPECT_TRUE(use);
    EXPECT_EQ(host, "cache.example");
    EXPECT_EQ(port, 3128);
    EXPECT_EQ(password, "");
    qunsetenv("http_proxy");
    // Without the variable no HTTP proxy is reported, so the outputs keep the values they are
    // reset to on entry.
    ReadProxySettingsFromWindows(use, host, port, user, password);
    EXPECT_FALSE(use);
    // A null array means the variable was not set before; it is unset already, so nothing needs
    // restoring.
    if (!saved.isNull()) qputenv("http_proxy", saved);
}

TEST(ApplicationSetup, TimeZoneOffsetInWholeHoursTowardZero)
{
    const QByteArray saved = qgetenv("TZ");
    // POSIX zone texts: the sign is west of Greenwich, so "UTC-1" is one hour east.
    const QPair<const char*, int> zones[] = {{"UTC-1", 1}, {"UTC+5", -5}, {"UTC-5:30", 5}, {"UTC+3:30", -3}, {"UTC0", 0}};
    for (const auto& [zone, hours] : zones) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read; changing the variable takes effect reliably
        // only after this call.
        tzset();
        // Half hours are cut toward zero on both sides: 19800 s / 3600 gives 5, and -12600 s /
        // 3600 gives -3 where rounding down would give -4.
        EXPECT_EQ(SystemTimeZoneOffset(), hours) << zone;
    }
    saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved);
    tzset();
}

class UserFolders : public ::testing::Test, protected TScratchFolder {};

TEST_F(UserFolders, SeedingCopiesOnlyMissingFiles)
{
    Make("installed/frames.fmd", "installed frames");
    Make("installed/frames.inst", "installed list");
    Make("installed/Wood/oak.png", "oak");
    // The one file present on both sides; its text differs, so an overwrite would show.
    Make("user/frames.fmd", "the user's frames");
    SeedFolder(Path("installed"), Path("user"));
    EXPECT_EQ(Read("user/frames.fmd"), "the user's frames");
    EXPECT_EQ(Read("user/frames.inst"), "installed list");
    EXPECT_EQ(Read("user/Wood/oak.png"), "oak");
    SeedFolder(Path("missing"), Path("empty/Masks"));  // no installed data: the folder only
    EXPECT_TRUE(QFileInfo(Path("empty/Masks")).isDir());
}

TEST_F(UserFolders, SetUpNamesTheFoldersAndTearDownWritesTheTip)
{
    const QString data = UserDataDir();
    EXPECT_EQ(data, qEnvironmentVariable("XDG_DATA_HOME") + "/Velkin/BRS/");
    // InitializePublic sets these same two names before it reads any setting, so the values
    // written below are stored under the names they are read back with.
    SetCompany("Velkin");
    SetApplicationCode("BRS");
    // The folder does not exist, so the set-up must fall back to "Catalog" below the user's data,
    // and it must not create that folder either.
    WriteToRegistry({}, "CatalogDir", Path("gone"));
    WriteToRegistry("Tips", "Show", false);
    // Converting this text to a number raises an exception inside ReadSetting, which then returns
    // the default, 3.
    WriteToRegistry("Catalog", "CatalogThumbStorageLevel", QStringLiteral("not a number"));
    InitializePublic();
    EXPECT_EQ(CatalogDir, data + "Catalog");
    EXPECT_FALSE(QFileInfo::exists(CatalogDir));
    EXPECT_EQ(CatalogThumbStorageLevel, 3);
    EXPECT_FALSE(ShowTipOfTheDay);
    for (const QString& dir : {TemplateDir, TextureDir, MaskDir, FramesDir}) {
        EXPECT_TRUE(dir.startsWith(data)) << dir.toStdString();
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    }
    EXPECT_EQ(FramesFile, data + "Frames/frames.fmd");
    EXPECT_EQ(FramesInstFile, data + "Frames/frames.inst");
    EXPECT_EQ(OptionsFile, data + "Options.vsk");
    EXPECT_EQ(DetailProfileFile, data + "details.kvprofiles");
    EXPECT_TRUE(SupportedExtentions.contains(".JPG"));
    EXPECT_EQ(SupportedExtentions.count(".JPG"), 1);
    for (const QString& extension : SupportedExtentions) EXPECT_EQ(extension, "." + extension.mid(1).toUpper());

    // A stored catalogue folder that exists is kept.
    QDir().mkpath(Path("catalogs"));
    WriteToRegistry({}, "CatalogDir", Path("catalogs"));
    // The opposite of the stored false, so reading true afterwards proves that the tear-down wrote
    // it.
    ShowTipOfTheDay = true;
    UseMediaCache = true;
    FinalizePublic();
    EXPECT_FALSE(UseMediaCache);
    EXPECT_TRUE(ReadFromRegistry("Tips", "Show", false).ToBool());
    // The global is empty now, so the folder found after the next InitializePublic can only come
    // from the settings.
    EXPECT_EQ(CatalogDir, "");
    InitializePublic();
    EXPECT_EQ(CatalogDir, Path("catalogs"));
    FinalizePublic();
}

TEST(ApplicationSetup, NamedResources)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    LoadResourceStream("SAMPLEIMAGE", "BINARY", &stream);
    // The position is back at the start, so a caller can read the stream at once.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(stream.data().startsWith("\xFF\xD8"));
    EXPECT_TRUE(stream.data().contains("Exif"));
    LoadResourceStream("SAMPLEIMAGE", "BINARY", nullptr);  // no stream: nothing happens
    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    // An unknown name leaves the stream as it was, whereas LoadResourceString empties its text in
    // that case.
    LoadResourceStream("NOSUCH", "BINARY", &untouched);
    EXPECT_EQ(untouched.size(), 0);

    QString text = "stale";
    LoadResourceString("NOSUCH", true, text);
    EXPECT_EQ(text, "");
    LoadResourceString("README", false, text);
    EXPECT_EQ(text, "Plain resource text\nsecond line");
    LoadResourceString("LICENCE", true, text);
    EXPECT_EQ(text, "Licence text for the tests");
    LoadResourceString("LICENCE", false, text);  // no plain text of that name
    EXPECT_EQ(text, "");

    TDibGraphic sample;
    EnumSampleGraphic(&sample);
    // Large enough for a caption, a watermark or a frame drawn on it to be read in the editors' previews.
    EXPECT_EQ(sample.Width(), 640);
    EXPECT_EQ(sample.Height(), 480);
    EnumSampleGraphic(nullptr);
}

TEST(ApplicationSetup, SharedPicturesAndCursors)
{
    InitializePublic();
    // Transparent pictures lose their lower-left colour; the others keep it.
    const struct {
        // A reference to the global, not a copy.
        const QImage& picture;
        int width;
        bool transparent;
    } pictures[] = {{FolderBitmap, 16, true}, {SelectedBitmap, 16, false}, {RatingStar5, 80, true}, {OnlineBitmap, 16, true}};
    for (const auto& p : pictures) {
        // Stops here on a null image, which has no pixel to ask for below.
        ASSERT_FALSE(p.picture.isNull());
        EXPECT_EQ(p.picture.width(), p.width);
        EXPECT_EQ(qAlpha(p.picture.pixel(0, p.picture.height() - 1)), p.transparent ? 0 : 255);
        // Samples the middle column in row 8: pixel 8, 8 for a width of 16 and 40, 8 for a width
        // of 80.
        EXPECT_EQ(qAlpha(p.picture.pixel(p.width / 2, 8)), 255);  // the glyph itself is drawn
    }
    EXPECT_THROW(LoadResourceBitmap("NOSUCH", true), EFOpenError);
    EXPECT_EQ(SharedCursor(crFootprint).shape(), Qt::BitmapCursor);
    EXPECT_EQ(SharedCursor(crNoCursor).shape(), Qt::BitmapCursor);
    EXPECT_EQ(SharedCursor(5).shape(), Qt::ArrowCursor);
    FinalizePublic();
    EXPECT_TRUE(FolderBitmap.isNull());
}

}  // namespace
}  // namespace brs
