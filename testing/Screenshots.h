// What the screenshot tests share: the folder named by BRS_SCREENSHOT_DIR (the tests skip without it) and
// saving the whole screen once the window system has drawn.
#pragma once

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace brs::test {

inline QString ShotFolder() { return qEnvironmentVariable("BRS_SCREENSHOT_DIR"); }

// Lets the window system draw, then saves the whole screen.
inline void SaveScreen(const QString& name)
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen->grabWindow(0).save(QDir(ShotFolder()).filePath(name)));
}

}  // namespace brs::test
