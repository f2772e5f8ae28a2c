// Reading a 6000 x 4000 16-bit binary PPM (what RAW converters write) with the anymap format class, next
// to ImageMagick reading the same file: brs_bench_ppm [repeats]
#include "PeerTools.h"

#include "imaging/formats/ppm/EnPpmGr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <vector>

// Writes a generated picture to a temporary folder, loads it repeatedly in this process, then has
// TimePeer run ImageMagick's convert on the same file, and prints the best time of each. The
// peer's figure includes its process start-up, ours only the object and the load. A failed peer
// shows as -1 and does not change the exit status.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    constexpr int w = 6000, h = 4000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.ppm"));
    {
        // The block closes the file, so all rows are written out before the first load.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QByteArray("P6\n6000 4000\n65535\n"));
        // Three samples of two bytes per pixel, high byte first as PPM requires above a maximum of
        // 255.
        std::vector<uint8_t> row(size_t(w) * 6);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    qToBigEndian<uint16_t>(uint16_t((x * 11 + y * 7 + c * 3000 + (x * y) % 97) & 0xFFFF), &row[size_t(6 * x + 2 * c)]);
            f.write(reinterpret_cast<const char*>(row.data()), qint64(row.size()));
        }
    }
    double ours = 1e9;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        brs::TPpmGraphic g;
        g.LoadFromFile(path);
        ours = std::min(ours, t.nsecsElapsed() / 1e9);
    }
    const double peer = brs::bench::TimePeer({QStringLiteral("convert"), path, QStringLiteral("null:")}, QDir(dir.path()), repeats);
    std::printf("6000 x 4000 16-bit P6, best of %d\n  ours        %.3f s\n  ImageMagick %.3f s (convert file null:)\n",
                repeats, ours, peer);
    return 0;
}
