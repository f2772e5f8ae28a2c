// Decoding and encoding throughput of the JPEG format class on generated 12-megapixel pictures, next to
// libjpeg-turbo's djpeg and cjpeg on the same files (their process start-up measured on a 1 x 1 file and
// taken off). Prints one line per picture; the ratio is ours / theirs in time (below 1.15 is the goal).
// Usage: brs_bench_jpeg [repeats]
#include "EnJpgGr.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace brs;

namespace {

constexpr int CWidth = 4000, CHeight = 3000, CQuality = 90;

struct TBenchPicture {
    const char* Name;
    TImageFormat Format;
    double Detail;  // amount of fine texture: more detail, bigger files, slower coding
};

const TBenchPicture CPictures[] = {
    {"colour, smooth", ifTrueColor, 4},
    {"colour, textured", ifTrueColor, 24},
    {"grey, textured", ifGray256, 24},
};

// Gradients, waves and noise, so the files are about as dense as photographs.
void Paint(TJpegGraphic& g, const TBenchPicture& p)
{
    g.NewImage(CWidth, CHeight, p.Format, nullptr, 300, 300);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, p.Detail);
    const int channels = p.Format == ifTrueColor ? 3 : 1;
    for (int y = 0; y < CHeight; ++y) {
        uint8_t* row = g.ScanLine(y);
        for (int x = 0; x < CWidth; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = 128 + 80 * std::sin(x / (150.0 + 40 * c)) * std::cos(y / 190.0) + 30.0 * x / CWidth +
                           noise(random);
                row[x * channels + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
}

double BestMs(int repeats, const std::function<void()>& work)
{
    double best = 1e100;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

double ToolMs(int repeats, const QString& tool, const QStringList& args)
{
    return BestMs(repeats, [&] {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(tool), p.readAllStandardError().constData());
    });
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// The picture as PPM or PGM, cjpeg's input.
QByteArray Netpbm(TJpegGraphic& g)
{
    const bool grey = g.ImageFormat() == ifGray256;
    QByteArray out = QByteArray(grey ? "P5\n" : "P6\n") + QByteArray::number(g.Width()) + " " +
                     QByteArray::number(g.Height()) + "\n255\n";
    for (int y = 0; y < g.Height(); ++y) {
        const uint8_t* row = g.ScanLine(y);
        if (grey) {
            out.append(reinterpret_cast<const char*>(row), g.Width());
            continue;
        }
        for (int x = 0; x < g.Width(); ++x) {
            const char rgb[3] = {char(row[3 * x + 2]), char(row[3 * x + 1]), char(row[3 * x])};
            out.append(rgb, 3);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    QTemporaryDir dir;

    double djpegStart = 0, cjpegStart = 0;
    if (!djpeg.isEmpty() && !cjpeg.isEmpty()) {
        TJpegGraphic tiny;
        tiny.NewImage(1, 1, ifTrueColor, nullptr, 72, 72);
        QString jpg = dir.filePath("tiny.jpg"), ppm = dir.filePath("tiny.ppm");
        tiny.SaveToFile(jpg);
        WriteFile(ppm, Netpbm(tiny));
        djpegStart = ToolMs(repeats, djpeg, {"-outfile", "/dev/null", jpg});
        cjpegStart = ToolMs(repeats, cjpeg, {"-quality", "90", "-outfile", "/dev/null", ppm});
    } else {
        std::printf("djpeg/cjpeg not installed (package libjpeg-turbo-progs): only our numbers\n");
    }

    std::printf("%-18s %6s | %9s %9s %6s | %9s %9s %6s\n", "picture", "MB", "decode ms", "djpeg ms", "ratio",
                "encode ms", "cjpeg ms", "ratio");
    int n = 0;
    for (const TBenchPicture& p : CPictures) {
        TJpegGraphic g;
        Paint(g, p);
        g.SetSaveQuality(CQuality);
        QByteArray file;
        double encode = BestMs(repeats, [&] {
            file.clear();
            QBuffer out(&file);
            out.open(QIODevice::WriteOnly);
            g.SaveToStream(out);
        });
        double decode = BestMs(repeats, [&] {
            QBuffer in(&file);
            in.open(QIODevice::ReadOnly);
            TJpegGraphic back;
            back.LoadFromStream(in);
        });
        double theirDecode = 0, theirEncode = 0;
        if (!djpeg.isEmpty() && !cjpeg.isEmpty()) {
            QString jpg = dir.filePath(QString("p%1.jpg").arg(n)), pnm = dir.filePath(QString("p%1.pnm").arg(n));
            ++n;
            WriteFile(jpg, file);
            WriteFile(pnm, Netpbm(g));
            theirDecode = ToolMs(repeats, djpeg, {"-outfile", "/dev/null", jpg}) - djpegStart;
            theirEncode = ToolMs(repeats, cjpeg, {"-quality", "90", "-outfile", "/dev/null", pnm}) - cjpegStart;
        }
        std::printf("%-18s %6.2f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f\n", p.Name, file.size() / 1e6, decode,
                    theirDecode, theirDecode > 0 ? decode / theirDecode : 0, encode, theirEncode,
                    theirEncode > 0 ? encode / theirEncode : 0);
    }
    std::printf("(%d x %d pixels, quality %d, best of %d runs; tool times without their start-up: %.1f / %.1f ms)\n",
                CWidth, CHeight, CQuality, repeats, djpegStart, cjpegStart);
    return 0;
}
