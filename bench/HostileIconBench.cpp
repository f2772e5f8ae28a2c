// What a hostile icon costs: a 385-byte icon whose PNG entry holds a text chunk claiming 0x70000000 bytes
// (the icon fuzz target's seed png-text-chunk-claiming-1.9gb.ico),
// read with the icon class (the time of a read, the process's peak memory before and after), then a folder
// of 30 copies thumbnailed by the thumbnail reader pool with one reader per processor (the time to the last
// delivery, the peak after it). No peer: the figures are what such files cost (goal: a read in
// milliseconds, no peak growth beyond a few MB).
//
//   brs_bench_hostile_icon [--count N] [--reads N]
#include "PeerTools.h"

#include "foundation/system/omPublic_Shell.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "model/uWallSched.h"
#include "shell/uReader.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace brs;
using namespace brs::bench;

namespace {

double PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("count"), QStringLiteral("Icons in the folder (30)."), QStringLiteral("N"),
                      QStringLiteral("30")});
    parser.addOption({QStringLiteral("reads"), QStringLiteral("Reads of the one icon (100)."), QStringLiteral("N"),
                      QStringLiteral("100")});
    parser.process(app);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 1000);
    const int reads = std::clamp(parser.value(QStringLiteral("reads")).toInt(), 1, 100000);
    const TDataModelSetup model;
    PrintLoadAverage("before");

    QFile seed(QStringLiteral(BRS_HOSTILE_ICON));
    if (!seed.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", BRS_HOSTILE_ICON);
        return 1;
    }
    QByteArray icon = seed.readAll();
    const double startPeak = PeakMb();
    QElapsedTimer clock;
    clock.start();
    int refused = 0;
    for (int i = 0; i < reads; ++i) {
        QBuffer in(&icon);
        in.open(QIODevice::ReadOnly);
        TIconGraphic g;
        try {
            g.LoadFromStream(in);
        } catch (const EImageFormatError&) {
            ++refused;
        }
    }
    const double readMs = clock.nsecsElapsed() / 1e6 / reads;
    const double readPeak = PeakMb();
    std::printf("the icon (%lld bytes) read %d times, %d refused: %.3f ms a read; peak %.1f MB before, %.1f MB after\n",
                static_cast<long long>(icon.size()), reads, refused, readMs, startPeak, readPeak);

    QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_hostile_icon")));
    std::vector<TOwnedPtr<TImageItem>> images;
    for (int i = 0; i < count; ++i) {
        const QString name = QDir(dir.path()).filePath(QStringLiteral("icon%1.ico").arg(i, 3, 10, QLatin1Char('0')));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(icon) != icon.size()) return 1;
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        image->FileName = name;
        image->SetGUID(NewGUID());
        images.push_back(std::move(image));
    }
    const int readers = std::clamp(QThread::idealThreadCount(), 1, 16);
    int delivered = 0;
    clock.restart();
    {
        TReaderList pool(tpNormal, readers, true, [&](TImageItem*, TCatalogItem*, uint8_t) { ++delivered; }, 160,
                         false, false);
        for (const auto& image : images) pool.QueueItem(image.get(), 0, false);
        pool.ResumeReaders();
        while (delivered < count) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double folderMs = clock.nsecsElapsed() / 1e6;
    const double folderPeak = PeakMb();
    std::printf("%d such icons thumbnailed on %d reader threads: %.1f ms to the last delivery; peak %.1f MB after\n",
                count, readers, folderMs, folderPeak);
    PrintLoadAverage("after");
    return 0;
}
