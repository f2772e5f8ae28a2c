// The wallpaper setter of the desktops, against stub desktop tools on PATH that record their arguments.
#include "ModelTestSupport.h"

#include "model/uWallSched_Wallpaper.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>

namespace brs::test {
namespace {

// Sets an environment variable for the life of the scope.
class TEnvScope {
public:
    // The old value and whether the variable existed are both read in the initialiser list, before
    // the body overwrites them. Reading them later would save the test's own value.
    TEnvScope(const char* Name, const QByteArray& Value) : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name))
    {
        qputenv(Name, Value);
    }
    ~TEnvScope()
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // FHad decides whether to put the value back or remove the variable.
        if (FHad) qputenv(FName, FOld); else qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name has to outlive the scope; the tests pass string
    // literals.
    const char* FName;
    QByteArray FOld;
    bool FHad;
};

// All stubs of a test append to one log, so a single list comparison checks the arguments, the
// number of calls and their order.
class WallpaperTest : public ModelTest {
protected:
    // A tool that appends its arguments, one a line, and "--" to the log; with Fail it exits 1.
    void Stub(const char* Name, bool Fail = false, const QByteArray& Output = {})
    {
        const QString path = Scratch.filePath(QStringLiteral("bin/") + QLatin1String(Name));
        QDir().mkpath(Scratch.filePath(QStringLiteral("bin")));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The quoted "$@" keeps an argument with spaces on one line. The log is written before the
        // exit code is chosen, so a failing call is recorded too.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + QFile::encodeName(Log()) +
                "\"; done\necho -- >> \"" + QFile::encodeName(Log()) + "\"\n");
        // The output is placed between single quotes in the script, so it must not contain one
        // itself; percent signs and backslashes pass through unchanged.
        if (!Output.isEmpty()) f.write("printf '%s' '" + Output + "'\n");
        f.write(Fail ? "exit 1\n" : "exit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Log() const { return Scratch.filePath(QStringLiteral("log.txt")); }
    QStringList Logged() const
    {
        // No log file means that no stub has run, which reads as an empty list.
        QFile f(Log());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The stub folder comes first, so a stub hides an installed tool of the same name.
    QByteArray Path() const { return QFile::encodeName(Scratch.filePath(QStringLiteral("bin"))) + ":/usr/bin:/bin"; }
};

TEST_F(WallpaperTest, TheBitmapLivesInThePerUserDataFolder)
{
    // On Linux, Qt takes the per-user data folder from this variable, so the bitmap lands in the
    // scratch folder and not in the real profile.
    TEnvScope data("XDG_DATA_HOME", QFile::encodeName(Scratch.filePath(QStringLiteral("data"))));
    EXPECT_EQ(WallpaperFileName(), Scratch.filePath(QStringLiteral("data/Velkin/BRS/tamsor_wallpaper.bmp")));
}

TEST_F(WallpaperTest, GnomeGetsTheImageCentredForLightAndDarkStyles)
{
    Stub("gsettings");
    TEnvScope path("PATH", Path());
    // The variable may hold several names separated by colons; here GNOME is found as the second
    // one.
    TEnvScope desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    TDesktopWallpaperSetter setter;
    ASSERT_TRUE(setter.Apply(QStringLiteral("/home/u/my 'wall'.bmp")));
    // The space becomes %20, while the quotes in the name get a backslash because the whole value
    // is itself a quoted string for gsettings.
    const QString uri = QStringLiteral("'file:///home/u/my%20\\'wall\\'.bmp'");
    EXPECT_EQ(Logged(), (QStringList{"set", "org.gnome.desktop.background", "picture-uri", uri, "--",
                                     "set", "org.gnome.desktop.background", "picture-uri-dark", uri, "--",
                                     "set", "org.gnome.desktop.background", "picture-options", "'centered'", "--"}));
}

TEST_F(WallpaperTest, PlasmaAndXfce)
{
    Stub("plasma-apply-wallpaperimage");
    Stub("xfconf-query", false,
         "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n/backdrop/screen0/monitorHDMI-1/workspace0/color-style\n");
    TEnvScope path("PATH", Path());
    // One setter serves both desktops: it is made before either scope, so Apply has to look at the
    // variable on each call.
    TDesktopWallpaperSetter setter;
    {
        TEnvScope desktop("XDG_CURRENT_DESKTOP", "KDE");
        ASSERT_TRUE(setter.Apply(QStringLiteral("/w.bmp")));
    }
    EXPECT_EQ(Logged(), (QStringList{"/w.bmp", "--"}));
    // The log only grows, so it is removed to keep the Plasma call out of the Xfce comparison.
    QFile::remove(Log());
    {
        TEnvScope desktop("XDG_CURRENT_DESKTOP", "XFCE");
        ASSERT_TRUE(setter.Apply(QStringLiteral("/w.bmp")));
    }
    const QString p = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/");
    // The listing names two properties, but only last-image leads to changes: the path is set on
    // it and the style on its sibling image-style. The color-style line causes no call.
    EXPECT_EQ(Logged(), (QStringList{"-c", "xfce4-desktop", "-l", "--",
                                     "-c", "xfce4-desktop", "-p", p + "last-image", "-s", "/w.bmp", "--",
                                     "-c", "xfce4-desktop", "-p", p + "image-style", "-s", "1", "--"}));
}

TEST_F(WallpaperTest, UnknownDesktopsAndFailingToolsGiveFalse)
{
    Stub("gsettings", true);
    TEnvScope path("PATH", Path());
    TDesktopWallpaperSetter setter;
    {
        TEnvScope desktop("XDG_CURRENT_DESKTOP", "SomethingElse");
        EXPECT_FALSE(setter.Apply(QStringLiteral("/w.bmp")));
        EXPECT_TRUE(Logged().isEmpty());
    }
    {
        TEnvScope desktop("XDG_CURRENT_DESKTOP", "GNOME");
        EXPECT_FALSE(setter.Apply(QStringLiteral("/w.bmp")));
        // One call logs set, the schema, the key, the value and the closing "--", which makes five
        // lines; a second call would make ten.
        EXPECT_EQ(Logged().size(), 5);  // stopped after the first failure
    }
    {
        TEnvScope desktop("XDG_CURRENT_DESKTOP", "KDE");  // the tool is missing
        EXPECT_FALSE(setter.Apply(QStringLiteral("/w.bmp")));
    }
}

// A setter that records the files it was given.
struct TRecordingSetter : TWallpaperSetter {
    // The list belongs to the test, while the setter itself is handed over to the model, so the
    // list must live as long as Apply can be called.
    QStringList* Applied;
    explicit TRecordingSetter(QStringList* List) : Applied(List) {}
    bool Apply(const QString& FileName) override
    {
        *Applied << FileName;
        return true;
    }
};

class RecordWallpaperTest : public DataModelTest {
protected:
    void TearDown() override
    {
        // The setter outlives the test body, so it is dropped here; otherwise a later test would
        // write through a pointer to a list that is gone.
        SetWallpaperSetter(nullptr);
        DataModelTest::TearDown();
    }
    QString Picture(int Width, int Height)
    {
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = Scratch.filePath(QStringLiteral("p%1x%2.png").arg(Width).arg(Height));
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

TEST_F(RecordWallpaperTest, WritesABitmapOfTheScreenSizeWithThePicturesRatio)
{
    TEnvScope data("XDG_DATA_HOME", QFile::encodeName(Scratch.filePath(QStringLiteral("data"))));
    QStringList applied;
    SetWallpaperSetter(std::make_unique<TRecordingSetter>(&applied));
    // Fitting uses the smaller scale: for 800 x 450 that is 1024 / 800 = 1.28 against 768 / 450 =
    // 1.71, giving 1024 x 576. Cropped to 4 : 3 first, it is 600 x 450 and fills 1024 x 768.
    const struct {
        int W, H;
        bool Keep, Crop;
        int TW, TH;
    } cases[] = {
        {800, 450, true, false, 1024, 576},   // wide: the width fills
        {300, 400, true, false, 576, 768},    // portrait: the height fills
        {400, 300, true, false, 1024, 768},   // the screen's ratio, enlarged
        {300, 400, false, false, 1024, 768},  // stretched
        {300, 400, true, true, 576, 768},     // cropped to 3 : 4 (turned), then fitted
        {800, 450, true, true, 1024, 768},    // cropped to 4 : 3
    };
    for (const auto& c : cases) {
        auto item = std::make_unique<TImageItem>(nullptr);
        item->FileName = Picture(c.W, c.H);
        ASSERT_TRUE(item->SetAsWindowsWallpaper(1024, 768, c.Keep, c.Crop)) << c.W << "x" << c.H;
        const QImage written(WallpaperFileName(), "BMP");
        EXPECT_EQ(written.size(), QSize(c.TW, c.TH)) << c.W << "x" << c.H << " keep " << c.Keep << " crop " << c.Crop;
        EXPECT_EQ(written.pixelColor(c.TW / 2, c.TH / 2), QColor(Qt::red));
    }
    EXPECT_EQ(applied.size(), 6);
    EXPECT_EQ(applied.value(0), Scratch.filePath(QStringLiteral("data/Velkin/BRS/tamsor_wallpaper.bmp")));
}

TEST_F(RecordWallpaperTest, ALoadedRecordGivesACopyOfItsPictureAndKeepsIt)
{
    TEnvScope data("XDG_DATA_HOME", QFile::encodeName(Scratch.filePath(QStringLiteral("data"))));
    QStringList applied;
    SetWallpaperSetter(std::make_unique<TRecordingSetter>(&applied));
    auto item = std::make_unique<TImageItem>(nullptr);
    item->FileName = Picture(300, 400);  // red on disk
    item->Load(0, 0);
    item->Graphic()->Fill(MakeRgb(0, 0, 255));  // blue in memory, as an edit leaves it
    // The address is kept to show later that the record still holds the same graphic, neither
    // replaced nor resized.
    const TDibGraphic* graphic = item->Graphic();
    ASSERT_TRUE(item->SetAsWindowsWallpaper(1024, 768, true, true));
    const QImage written(WallpaperFileName(), "BMP");
    EXPECT_EQ(written.size(), QSize(576, 768));
    // Blue shows that the picture in memory was used, since the file on disk is still red.
    EXPECT_EQ(written.pixelColor(288, 384), QColor(Qt::blue));
    EXPECT_EQ(item->Graphic(), graphic);
    EXPECT_EQ(QSize(graphic->Width(), graphic->Height()), QSize(300, 400));
    EXPECT_EQ(applied.size(), 1);
}

TEST_F(RecordWallpaperTest, UnknownDesktopOrUnreadablePictureGivesFalse)
{
    TEnvScope data("XDG_DATA_HOME", QFile::encodeName(Scratch.filePath(QStringLiteral("data"))));
    // No recording setter is installed yet, so the desktop named here decides the result.
    TEnvScope desktop("XDG_CURRENT_DESKTOP", "SomethingElse");
    auto item = std::make_unique<TImageItem>(nullptr);
    item->FileName = Picture(40, 30);
    EXPECT_FALSE(item->SetAsWindowsWallpaper(1024, 768, true, false));
    EXPECT_EQ(QImage(WallpaperFileName()).size(), QSize(1024, 768));  // written, not taken

    QStringList applied;
    // This setter would return true, so a false result below comes from reading the picture, and
    // the empty list confirms that the setter was not reached.
    SetWallpaperSetter(std::make_unique<TRecordingSetter>(&applied));
    QFile broken(Scratch.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // It starts with the first four bytes of a PNG, but what follows can't be decoded.
    broken.write("\x89PNG not really");
    broken.close();
    item->FileName = broken.fileName();
    EXPECT_FALSE(item->SetAsWindowsWallpaper(1024, 768, true, false));
    item->FileName = Scratch.filePath(QStringLiteral("missing.png"));
    EXPECT_FALSE(item->SetAsWindowsWallpaper(1024, 768, true, false));
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(QImage(WallpaperFileName()).size(), QSize(1024, 768));  // the last good one stays
}

}  // namespace
}  // namespace brs::test
