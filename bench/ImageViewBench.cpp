// The image view on a generated 6000 x 4000 photo in a 1280 x 1024 window, at fit, 100, 400 and 1000 %: the
// time from the zoom command to the first painted frame, 50 painted scroll steps of 64 pixels, and the
// memory the view adds beyond the picture it holds; next to a QGraphicsView showing a QGraphicsPixmapItem
// scaled by its transform, and a QLabel showing QPixmap::scaled (fast) in a QScrollArea (failing where that
// pixmap cannot be made).
// Targets: at fit at most 1.2 x the QLabel's first frame; from 100 % on, the first frame at most the
// QGraphicsView's, every scroll step under 16 ms, the memory added at most 1.5 x the picture's 72 MB.
// Each zoom runs in a process of its own, so that what one left allocated does not count for the next.
// Usage: brs_bench_image_view [zoom index 0..3: that zoom only, in this process]
#include "viewer/view/EnImgScr.h"

#include "BenchSummary.h"
#include "OffscreenSettings.h"

#include <QApplication>
#include <QProcess>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace brs;
using Clock = std::chrono::steady_clock;

constexpr int CPictureWidth = 6000, CPictureHeight = 4000;
constexpr QSize CWindow(1280, 1024);
constexpr int CSteps = 50, CStep = 64;
constexpr double CPictureMB = CPictureWidth * double(CPictureHeight) * 3 / 1e6;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Resident memory of the process in MB.
double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A photo-like picture: smooth gradients with fine texture.
QImage MakePhoto()
{
    QImage photo(CPictureWidth, CPictureHeight, QImage::Format_RGB888);
    for (int y = 0; y < CPictureHeight; ++y) {
        uchar* row = photo.scanLine(y);
        for (int x = 0; x < CPictureWidth; ++x) {
            const uint32_t n = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;
            row[3 * x] = uchar(x * 255 / CPictureWidth + n);
            row[3 * x + 1] = uchar(y * 255 / CPictureHeight);
            row[3 * x + 2] = uchar(128 + n * 3);
        }
    }
    return photo;
}

struct TFigures {
    double FirstFrame = -1, MeanStep = -1, MaxStep = -1, MemoryMB = -1;
    bool Failed = false;
};

// What one viewer offers the measurement: make it show the picture (unzoomed), apply a zoom, and the
// widget that paints and the scroll bars it scrolls with.
struct TViewer {
    std::function<void()> Show;
    std::function<bool(double Zoom)> Zoom;  // Zoom 0: fit; false when it cannot
    std::function<QWidget*()> Painted;
    std::function<QScrollBar*(Qt::Orientation)> Bar;
    double HeldMB = 0;  // the picture's own copy that the viewer holds as its picture (not as display)
};

// Paints Widget whole now and runs what the paint left queued.
void PaintNow(QWidget* Widget)
{
    Widget->repaint();
    QApplication::processEvents();
}

// Paints what a scroll step left to paint (each viewer scrolls its pixels and paints what comes into view).
void PaintPending()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

TFigures Measure(TViewer& Viewer, double Zoom)
{
    TFigures f;
    const double before = ResidentMB();
    Viewer.Show();
    QApplication::processEvents();
    const Clock::time_point start = Clock::now();
    if (!Viewer.Zoom(Zoom)) {
        f.Failed = true;
        return f;
    }
    PaintNow(Viewer.Painted());
    f.FirstFrame = Milliseconds(start);
    f.MemoryMB = ResidentMB() - before - Viewer.HeldMB;
    QScrollBar* bar = Viewer.Bar(Qt::Horizontal);
    if (bar->maximum() == 0)
        bar = Viewer.Bar(Qt::Vertical);
    double total = 0, most = 0;
    int direction = CStep;
    for (int i = 0; i < CSteps; ++i) {
        const Clock::time_point step = Clock::now();
        // Forward, and back once an end is reached.
        if (bar->value() + direction > bar->maximum() || bar->value() + direction < 0)
            direction = -direction;
        bar->setValue(bar->value() + direction);
        PaintPending();
        const double ms = Milliseconds(step);
        total += ms, most = std::max(most, ms);
    }
    f.MeanStep = total / CSteps, f.MaxStep = most;
    return f;
}

void Print(const char* Zoom, const char* Who, const TFigures& f)
{
    if (f.Failed) {
        std::printf("%-6s %-14s failed: its pixmap cannot be made\n", Zoom, Who);
        return;
    }
    std::printf("%-6s %-14s first frame %8.1f ms, scroll step mean %6.2f ms max %6.2f ms, memory added %7.1f MB\n",
                Zoom, Who, f.FirstFrame, f.MeanStep, f.MaxStep, f.MemoryMB);
}

}  // namespace

// Runs each zoom in a child process of this program; true when all met their targets.
bool RunEachZoomApart(const char* Program, int Zooms)
{
    bool allMet = true;
    for (int i = 0; i < Zooms; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(Program), {QString::number(i)});
        child.waitForFinished(-1);
        allMet = allMet && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }
    return allMet;
}

int main(int argc, char** argv)
{
    brs::bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    if (argc < 2)
        return RunEachZoomApart(argv[0], 4) ? 0 : 1;
    const int only = std::atoi(argv[1]);
    const QImage photo = MakePhoto();
    TBitmap bitmap;
    bitmap.AssignImage(photo);
    TDibGraphic picture;
    picture.AssignFromBitmapHandle(bitmap);

    const std::pair<const char*, double> zooms[] = {{"fit", 0}, {"100 %", 100}, {"400 %", 400}, {"1000 %", 1000}};
    bool allMet = true;
    for (auto [name, zoom] : zooms) {
        if (zooms[only].first != name)
            continue;
        TFigures ours, scene, label;
        {
            // The view holds its own copy of the picture before the zoom, as the viewer frames assign theirs.
            QWidget window;
            window.resize(CWindow);
            auto* box = new TImageScrollBox(&window);
            box->setGeometry(QRect(QPoint(0, 0), CWindow));
            TViewer viewer{[&] {
                               box->Graphic()->Assign(&picture);
                               window.show();
                           },
                           [&](double z) {
                               if (z == 0)
                                   box->SetZoomMode(zmFitToPage);
                               else if (z == 100)
                                   box->Redraw(true);
                               else
                                   box->SetZoomPercent(float(z));
                               return true;
                           },
                           [&] { return box->viewport(); },
                           [&](Qt::Orientation o) { return o == Qt::Horizontal ? box->horizontalScrollBar() : box->verticalScrollBar(); },
                           CPictureMB};
            ours = Measure(viewer, zoom);
        }
        {
            QGraphicsScene graphics;
            QGraphicsView view(&graphics);
            view.resize(CWindow);
            QGraphicsPixmapItem* item = nullptr;
            TViewer viewer{[&] { view.show(); },
                           [&](double z) {
                               item = graphics.addPixmap(QPixmap::fromImage(photo));
                               const double scale = z == 0 ? std::min(double(CWindow.width()) / CPictureWidth,
                                                                      double(CWindow.height()) / CPictureHeight)
                                                           : z / 100;
                               view.setTransform(QTransform::fromScale(scale, scale));
                               return true;
                           },
                           [&] { return view.viewport(); },
                           [&](Qt::Orientation o) { return o == Qt::Horizontal ? view.horizontalScrollBar() : view.verticalScrollBar(); }};
            scene = Measure(viewer, zoom);
        }
        {
            QScrollArea area;
            area.resize(CWindow);
            auto* shown = new QLabel;
            area.setWidget(shown);
            TViewer viewer{[&] { area.show(); },
                           [&](double z) {
                               const double scale = z == 0 ? std::min(double(CWindow.width()) / CPictureWidth,
                                                                      double(CWindow.height()) / CPictureHeight)
                                                           : z / 100;
                               const QSize size(int(CPictureWidth * scale), int(CPictureHeight * scale));
                               // A pixmap above 2 GiB cannot be made.
                               if (int64_t(size.width()) * size.height() * 4 >= (int64_t(1) << 31))
                                   return false;
                               const QPixmap scaled = QPixmap::fromImage(photo).scaled(size, Qt::IgnoreAspectRatio,
                                                                                       Qt::FastTransformation);
                               if (scaled.isNull())
                                   return false;
                               shown->setPixmap(scaled);
                               shown->resize(size);
                               return true;
                           },
                           [&] { return area.viewport(); },
                           [&](Qt::Orientation o) { return o == Qt::Horizontal ? area.horizontalScrollBar() : area.verticalScrollBar(); }};
            label = Measure(viewer, zoom);
        }
        Print(name, "TImageScrollBox", ours);
        Print(name, "QGraphicsView", scene);
        Print(name, "QLabel", label);
        brs::bench::PrintSummary((std::string("image view first frame ") + name).c_str(), "QGraphicsView",
                                 ours.FirstFrame, scene.FirstFrame, "ms");
        bool met = ours.MemoryMB <= 1.5 * CPictureMB;
        if (zoom == 0)
            met = met && (label.Failed || ours.FirstFrame <= 1.2 * label.FirstFrame);
        else
            met = met && ours.FirstFrame <= scene.FirstFrame && ours.MaxStep < 16;
        std::printf("%-6s targets %s\n", name, met ? "met" : "NOT met");
        allMet = allMet && met;
    }
    return allMet ? 0 : 1;
}
