// The histogram frame's UpdateHistogram with all four channels (intensity, red, green, blue) on a generated
// 24-megapixel true-colour picture, next to libvips computing four histograms of the same pixels in this
// process: vips_hist_find of the picture (its three bands) and of its vips_bandmean form, the same integer
// average of the three channels as our intensity (libvips rounds it, ours truncates: the same work). Both at the
// same thread count (the imaging library's automatic count, then one thread); libvips' operation cache off.
// Every figure is the fastest of the repeats.
//
//   brs_bench_histogram [--repeats N] [--width W] [--height H]
// libvips first: its GLib headers use the word Qt defines as "signals".
#include <vips/vips.h>

#include "PeerTools.h"

#include "editors/ufHistogram.h"
#include "imaging/core/EnParallel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

double TimeOurs(editors::TfraHistogram& Frame, int Repeats)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        Frame.UpdateHistogram();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    if (Frame.crtHistogram->Series().size() != 4) qFatal("the chart does not hold four series");
    return best;
}

double TimeVips(VipsImage* Picture, int Repeats, int64_t Pixels)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        VipsImage* bands = nullptr;
        VipsImage* gray = nullptr;
        VipsImage* intensity = nullptr;
        if (vips_hist_find(Picture, &bands, nullptr) || vips_bandmean(Picture, &gray, nullptr) ||
            vips_hist_find(gray, &intensity, nullptr))
            qFatal("libvips: %s", vips_error_buffer());
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        // Every pixel counted once per band.
        double total = 0;
        if (vips_avg(intensity, &total, nullptr)) qFatal("libvips: %s", vips_error_buffer());
        if (std::llround(total * 256) != Pixels) qFatal("libvips counted %f pixels", total * 256);
        g_object_unref(bands);
        g_object_unref(gray);
        g_object_unref(intensity);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) qFatal("libvips does not start");
    vips_cache_set_max(0);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("UpdateHistogram next to libvips' vips_hist_find"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    TBenchSize size = SizeOptions(parser);
    if (!parser.isSet(QStringLiteral("width")) && !parser.isSet(QStringLiteral("height"))) {
        size.Width = 6000;
        size.Height = 4000;
    }
    const int w = size.Width, h = size.Height;

    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_histogram")));
    const QString ppm = QDir(work.path()).filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, w, h, 0)) qFatal("cannot write %s", qPrintable(ppm));
    const std::unique_ptr<TDibGraphic> picture = ReadPhotoPpm(ppm, w, h);

    // The same pixels for libvips, as packed RGB in memory.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* bgr = picture->ScanLine(y);
        uint8_t* out = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = bgr[3 * x + 2];
            out[3 * x + 1] = bgr[3 * x + 1];
            out[3 * x + 2] = bgr[3 * x];
        }
    }
    VipsImage* raw = vips_image_new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    VipsImage* srgb = nullptr;
    if (!raw || vips_copy(raw, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr))
        qFatal("libvips: %s", vips_error_buffer());

    editors::TfraHistogram frame;
    for (QCheckBox* box : {frame.cbRGB, frame.cbRed, frame.cbGreen, frame.cbBlue}) box->setChecked(true);
    frame.Graphic = picture.get();

    std::printf("%d x %d true colour, fastest of %d runs; libvips: vips_hist_find of the picture and of its vips_bandmean form\n",
                w, h, size.Repeats);
    std::printf("\n%-8s %11s %11s %10s\n", "threads", "Brisval ms", "libvips ms", "vips/ours");
    const int automatic = DefaultImagingThreads();
    for (int threads : {automatic, 1}) {
        SetImagingThreadLimit(threads);
        vips_concurrency_set(threads);
        const double ours = TimeOurs(frame, size.Repeats);
        const double vips = TimeVips(srgb, size.Repeats, int64_t(w) * h);
        std::printf("%-8d %11.1f %11.1f %10.2f\n", threads, 1000 * ours, 1000 * vips, vips / ours);
        const QByteArray row = QStringLiteral("UpdateHistogram, four channels, %1 thread(s)").arg(threads).toUtf8();
        PrintSummary(row.constData(), "libvips in process: vips_hist_find of the picture and of vips_bandmean, same threads",
                     ours, vips, "s");
        std::fflush(stdout);
        if (threads == 1) break;
    }
    g_object_unref(srgb);
    g_object_unref(raw);
    vips_shutdown();
    return 0;
}
