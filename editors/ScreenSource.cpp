/*
 * Picks the source of screen colours for the Qt platform in use and implements the X11 one.
 * ScreenSource prefers an installed source and otherwise builds the platform's once and keeps it.
 * The X11 methods look up the screen under the pointer anew on each call and convert between Qt's
 * device-independent units and device pixels.
 */
#include "ScreenSource.h"

#include "PortalColorPick.h"

#include "foundation/settings/omPublic_translate.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtMath>
#include <memory>

namespace brs::editors {

namespace {

IScreenSource* Installed = nullptr;

QScreen* ScreenUnderPointer()
{
    // No screen is found when the pointer lies outside them all; the primary one stands in, and
    // that too can be null.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

std::unique_ptr<IScreenSource> PlatformSource()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return std::make_unique<TX11ScreenSource>();
    // A prefix test, so variants such as "wayland-egl" match as well.
    if (platform.startsWith(QLatin1String("wayland"))) return std::make_unique<TPortalScreenSource>();
    return std::make_unique<TNoScreenSource>(
        TranslateText(QStringLiteral("Screen colors cannot be read on this display (%1): it is neither X11 nor "
                                     "a desktop with a color picker portal."))
            .arg(platform));
}

}  // namespace

QString TX11ScreenSource::Unavailable() const
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return TranslateText(QStringLiteral("Screen colors can be read only on an X11 display."));
    if (!QGuiApplication::primaryScreen()) return TranslateText(QStringLiteral("There is no screen to read."));
    return {};
}

// Positions are the screen's origin plus the offset on it in device pixels.
QPoint TX11ScreenSource::CursorPos() const
{
    QScreen* screen = ScreenUnderPointer();
    if (!screen) return {};
    const QPoint origin = screen->geometry().topLeft();
    // Only the offset is scaled, as the origin is kept in Qt's own units. With origin (1920, 0),
    // ratio 2 and the pointer at (2020, 50) the result is (2120, 100).
    return origin + (QCursor::pos() - origin) * screen->devicePixelRatio();
}

QSize TX11ScreenSource::ScreenSize() const
{
    QScreen* screen = ScreenUnderPointer();
    // A screen of 1280 x 720 units at ratio 1.5 gives 1920 x 1080.
    return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
}

QImage TX11ScreenSource::Square(QPoint TopLeft, int N)
{
    QScreen* screen = ScreenUnderPointer();
    if (!screen || N <= 0) return {};
    const qreal ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const QRect onScreen(origin, screen->geometry().size() * ratio);
    const QRect wanted(TopLeft, QSize(N, N));
    // Clips the request to the screen. At ratio 1 with origin (0, 0), a 9-pixel square at (-3, 0)
    // leaves a part 6 wide and 9 high, painted at (3, 0), so the three left columns stay black.
    const QRect part = wanted.intersected(onScreen);
    QImage square(N, N, QImage::Format_RGB32);
    square.fill(Qt::black);
    // A square wholly off the screen is a valid black image; a null image is kept for a screen
    // that cannot be read.
    if (part.isEmpty()) return square;
    // grabWindow takes coordinates relative to the screen in device-independent pixels.
    const QPoint offset = part.topLeft() - origin;
    // Sizes are rounded up so that the capture is not narrower than the part: 9 device pixels at
    // ratio 2 ask for 5 units, which is 10 pixels.
    const QPixmap grabbed = screen->grabWindow(0, qRound(offset.x() / ratio), qRound(offset.y() / ratio),
                                               qCeil(part.width() / ratio), qCeil(part.height() / ratio));
    if (grabbed.isNull()) return {};
    QPainter painter(&square);
    painter.drawImage(part.topLeft() - TopLeft, grabbed.toImage(), QRect(QPoint(0, 0), part.size()));
    return square;
}

IScreenSource& ScreenSource()
{
    if (Installed) return *Installed;
    // Built on the first call that finds nothing installed, so a run with its own source need not
    // create the platform's. The platform name is read at that moment, so QGuiApplication must
    // exist by then.
    static const std::unique_ptr<IScreenSource> platform = PlatformSource();
    return *platform;
}

IScreenSource* SetScreenSource(IScreenSource* Source)
{
    IScreenSource* previous = Installed;
    Installed = Source;
    return previous;
}

}  // namespace brs::editors
