/*
 * Plays a small looping picture built from the style's icons. The chosen animation selects a row
 * of a scene table, which names the motion and the icons, and the frame number alone decides where
 * everything stands, so painting keeps no state between frames. The timer and the setters change
 * the frame or the scene and request a repaint; the drawing itself happens in the paint event.
 * Icons are fetched on first use and kept until the style changes.
 */
#include "Animate.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>
#include <numbers>

namespace brs {

namespace {

// How the moving picture goes: a magnifier circling over the source; pictures flying from the source to
// the target along an arc; or pictures leaving the source and fading out on the way.
enum TMotion { mtNone, mtSearch, mtTravel, mtFade };

// The search motion returns before the loop that reads Movers, so its rows hold 0 there.
struct TAviScene {
    TMotion Motion;
    QStyle::StandardPixmap Source;
    QStyle::StandardPixmap Target;  // mtTravel only
    int Movers;                     // pictures on the way at once
};

constexpr QStyle::StandardPixmap Dir = QStyle::SP_DirIcon, File = QStyle::SP_FileIcon,
                                 Computer = QStyle::SP_ComputerIcon, Trash = QStyle::SP_TrashIcon;

// One scene per standard animation, in TCommonAVI order.
const TAviScene Scenes[] = {
    {mtNone, File, File, 0},        // aviNone
    {mtSearch, Dir, Dir, 0},        // aviFindFolder
    {mtSearch, File, File, 0},      // aviFindFile
    {mtSearch, Computer, Dir, 0},   // aviFindComputer
    {mtTravel, Dir, Dir, 3},        // aviCopyFiles
    {mtTravel, Dir, Dir, 1},        // aviCopyFile
    {mtTravel, Dir, Trash, 1},      // aviRecycleFile
    {mtFade, Trash, Trash, 3},      // aviEmptyRecycle
    {mtFade, Dir, Dir, 1},          // aviDeleteFile
};

// The lens has a third of the size as radius and the handle starts at 0.7 of it on both axes,
// which is on the rim at the lower right. Save and restore keep pen and brush from leaking into
// later drawing.
void DrawMagnifier(QPainter& p, QPointF centre, double size)
{
    p.save();
    p.setPen(QPen(QColor(64, 64, 64), std::max(2.0, size / 10)));
    p.setBrush(QColor(200, 230, 255, 140));
    const double r = size / 3;
    p.drawEllipse(centre, r, r);
    const QPointF grip = centre + QPointF(r * 0.7, r * 0.7);
    p.drawLine(grip, grip + QPointF(r, r));
    p.restore();
}

QRectF Centred(QPointF centre, double size) { return {centre.x() - size / 2, centre.y() - size / 2, size, size}; }

}  // namespace

TAnimate::TAnimate(QWidget* parent) : QWidget(parent)
{
    FTimer.setInterval(FrameInterval);
    connect(&FTimer, &QTimer::timeout, this, [this] { SetFrame((FFrame + 1) % FrameCount); });
}

void TAnimate::SetCommonAVI(TCommonAVI Value)
{
    // The paint event indexes the scene table with this value unchecked, so one past the last
    // becomes aviNone.
    FCommonAVI = Value <= aviDeleteFile ? Value : aviNone;
    FFrame = 0;
    update();
}

void TAnimate::SetActive(bool Value)
{
    // Without this return, activating a running animation again would throw it back to frame 0.
    if (Value == Active())
        return;
    if (Value) {
        FFrame = 0;
        FTimer.start();
    } else {
        FTimer.stop();
    }
    update();
}

void TAnimate::SetFrame(int Value)
{
    // The second modulo brings negative values into range: -1 gives -1, then 23.
    FFrame = ((Value % FrameCount) + FrameCount) % FrameCount;
    update();
}

const QIcon& TAnimate::StandardIcon(QStyle::StandardPixmap Which)
{
    auto found = FIcons.find(Which);
    if (found == FIcons.end()) found = FIcons.insert(Which, style()->standardIcon(Which, nullptr, this));
    return *found;
}

void TAnimate::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) FIcons.clear();
    QWidget::changeEvent(event);
}

void TAnimate::paintEvent(QPaintEvent*)
{
    const TAviScene& scene = Scenes[FCommonAVI];
    if (scene.Motion == mtNone)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The icon side stays between 8 and 32 pixels; a height of 30 gives 22.
    const double size = std::max(8, std::min(32, height() - 8));
    const double phase = static_cast<double>(FFrame) / FrameCount;
    const QPointF centre = QRectF(rect()).center();
    auto picture = [&](QStyle::StandardPixmap which, QPointF at, double side) {
        StandardIcon(which).paint(&p, Centred(at, side).toAlignedRect());
    };

    if (scene.Motion == mtSearch) {
        picture(scene.Source, centre, size);
        const double angle = 2 * std::numbers::pi * phase;
        DrawMagnifier(p, centre + QPointF(std::cos(angle), std::sin(angle)) * (size / 2), size);
        return;
    }
    const QPointF from(size, centre.y()), to(width() - size, centre.y());
    picture(scene.Source, from, size);
    if (scene.Motion == mtTravel)
        picture(scene.Target, to, size);
    for (int k = 0; k < scene.Movers; ++k) {
        // Movers are spread evenly over the path: at frame 12 of 24, three of them stand at 0.5,
        // 0.83 and 0.17.
        const double t = std::fmod(phase + static_cast<double>(k) / scene.Movers, 1.0);
        // The sine is 0 at both ends and lifts the picture by 30% of the height halfway.
        const QPointF at = from + (to - from) * t - QPointF(0, std::sin(std::numbers::pi * t) * height() * 0.3);
        p.setOpacity(scene.Motion == mtFade ? 1.0 - t : 1.0);
        picture(QStyle::SP_FileIcon, at, size * 0.75);
    }
}

}  // namespace brs
