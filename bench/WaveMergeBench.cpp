// Merging three large PCM waves into one: MergeWaveFiles next to "sox a.wav b.wav c.wav out.wav", which does
// the same concatenation. Prints the best time of each and the ratio sox / ours (at least 2 is the goal).
// Usage: brs_bench_wave_merge [--megabytes N (300)] [--repeats R (3)]
#include "PeerTools.h"

#include "model/uWaveFiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace brs;

namespace {

void AppendLe32(QByteArray& Bytes, uint32_t Value)
{
    for (int i = 0; i < 4; ++i) Bytes.append(char((Value >> (8 * i)) & 0xFF));
}

// A canonical 44-byte header for 44100 Hz stereo 16-bit PCM with Size bytes of data, then the data.
bool WriteWave(const QString& FileName, int64_t Size, int Seed)
{
    QByteArray head("RIFF");
    AppendLe32(head, uint32_t(Size + 36));
    head += "WAVEfmt ";
    AppendLe32(head, 16);
    head += QByteArray::fromHex("01000200");
    AppendLe32(head, 44100);
    AppendLe32(head, 44100 * 4);
    head += QByteArray::fromHex("04001000");
    head += "data";
    AppendLe32(head, uint32_t(Size));
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size()) return false;
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i) block[i] = char((i * 31 + Seed * 7) & 0xFF);
    for (int64_t left = Size; left > 0; left -= block.size())
        if (f.write(block.constData(), std::min<int64_t>(left, block.size())) < 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("megabytes"), QStringLiteral("size of each input"), QStringLiteral("N"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("runs of each side"), QStringLiteral("R"), QStringLiteral("3")});
    parser.process(app);
    const int64_t size = std::clamp<int64_t>(parser.value(QStringLiteral("megabytes")).toLongLong(), 1, 1300) << 20;
    const int repeats = std::clamp(parser.value(QStringLiteral("repeats")).toInt(), 1, 20);

    QTemporaryDir dir(bench::ScratchDirTemplate(QStringLiteral("wave-merge")));
    const QStringList inputs{dir.filePath("a.wav"), dir.filePath("b.wav"), dir.filePath("c.wav")};
    for (int i = 0; i < 3; ++i)
        if (!WriteWave(inputs[i], size, i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(inputs[i]));
            return 1;
        }
    bench::PrintLoadAverage("before");
    double ours = 1e9;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        MergeWaveFiles(inputs, dir.filePath("ours.wav"), true);
        ours = std::min(ours, timer.nsecsElapsed() / 1e9);
        QFile::remove(dir.filePath("ours.wav"));
    }
    const double sox = bench::TimePeer({QStringLiteral("sox"), inputs[0], inputs[1], inputs[2], dir.filePath("sox.wav")},
                                       QDir(dir.path()), repeats);
    bench::PrintLoadAverage("after");
    std::printf("merge of 3 x %lld MB: ours %.3f s, sox %.3f s, ratio sox / ours %.2f\n", (long long)(size >> 20), ours,
                sox, sox > 0 ? sox / ours : 0.0);
    return sox > 0 ? 0 : 1;
}
