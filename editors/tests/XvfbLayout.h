// What the tests on a real X server share: the skip under any other platform, the layout check of a shown
// window and saving its picture.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace brs::editors {

inline bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
#define BRS_NEEDS_X11()                                                                                         \
    if (!OnX11()) GTEST_SKIP() << "needs an X server: CTest's editors.Xvfb runs this under xvfb-run"

// Every visible label, button and check box shows its whole text, and no two visible sibling controls
// overlap. Qt's own parts of a control are left out, and so are the controls named in FixedSize for their
// width and height (a size the window's design sets, whatever the style asks for).
inline void CheckLayout(QWidget* Window, const QString& Name, const QStringList& FixedSize = {})
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    QList<QWidget*> shown;
    for (QWidget* w : Window->findChildren<QWidget*>())
        if (w->isVisible() && !w->objectName().startsWith(QLatin1String("qt_")) && !w->isWindow()) shown << w;
    ASSERT_FALSE(shown.isEmpty());
    for (QWidget* w : shown) {
        const QString what = Name + ": " + w->metaObject()->className() + " " + w->objectName();
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !FixedSize.contains(w->objectName())) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << qPrintable(what + " is cut");
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << qPrintable(what + " is cut");
        }
        for (QWidget* other : shown) {
            if (other != w && other->parentWidget() == w->parentWidget()) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << qPrintable(what + " overlaps " + other->objectName());
            }
        }
    }
}

// Where the pictures go: BRS_SCREENSHOT_DIR when set (made when missing), else the temporary folder.
inline QString ShotFolder(const QTemporaryDir& Temporary)
{
    const QString folder =
        qEnvironmentVariableIsSet("BRS_SCREENSHOT_DIR") ? qEnvironmentVariable("BRS_SCREENSHOT_DIR") : Temporary.path();
    QDir().mkpath(folder);
    return folder;
}

inline void Save(QWidget* Window, const QString& Folder, const QString& Name)
{
    EXPECT_TRUE(Window->grab().save(QDir(Folder).filePath(Name + ".png")));
}

}  // namespace brs::editors
