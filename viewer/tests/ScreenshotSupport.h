// What the viewer's screenshot tests share: whether an X server runs them (CTest's viewer.Xvfb), the folder
// the pictures go to (BRS_SCREENSHOT_DIR when set, else a scratch folder) and a picture of a screen area.
#pragma once

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace brs::test {

inline bool OnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

inline QString ScreenshotFolder(const QTemporaryDir& Temporary)
{
    const QString folder = qEnvironmentVariableIsSet("BRS_SCREENSHOT_DIR") ? qEnvironmentVariable("BRS_SCREENSHOT_DIR")
                                                                            : Temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// The screen's Area (global coordinates) once the X server has drawn what is shown, saved as Name.png in
// Folder: pictures of a window together with the popups over it.
inline QImage SaveScreenArea(const QRect& Area, const QString& Folder, const QString& Name)
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height()).toImage();
    EXPECT_TRUE(shot.save(QDir(Folder).filePath(Name + QStringLiteral(".png"))));
    return shot;
}

}  // namespace brs::test

#define BRS_NEEDS_X_SERVER() \
    if (!::brs::test::OnXServer()) GTEST_SKIP() << "needs an X server: CTest's viewer.Xvfb runs this under xvfb-run"
