// Camera JPEGs with XMP side files copied through the clipboard from one folder collection to another: the
// text a copy writes pasted into an empty folder collection (files, side files and records), next to one
// `cp -p` of the same files into an empty folder (its start-up, a copy of one empty file, printed apart); the text
// read as a document and a paste into a gallery collection (no files) are printed beside.
// Target: no slower than cp. Usage: brs_bench_collection_paste [--count N] [--repeats R]   (1000, 3; medians)
#include "CameraJpegs.h"

#include "shell/uCollectionClipboard.h"

#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Model.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace brs;

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

TImageCollection* Folder(TOwnedPtr<TImageCollection>& Holder, const QString& Path)
{
    Holder.reset(NewObject<TImageCollection>(nullptr));
    Holder->SetGUID(NewGUID());
    Holder->SetFromExplorer(true);
    Holder->CollectionSource = Path;
    return Holder.get();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::TCameraBenchOptions options = bench::CameraBenchOptions(app);
    InitializeDataModel();
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/source");
    QDir().mkpath(source);
    const QStringList jpegs = bench::MakeCameraJpegs(source, options.Count);
    if (jpegs.isEmpty()) return 1;
    QStringList files;
    const QByteArray xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>\n");
    for (const QString& jpeg : jpegs) {
        const QString side = jpeg.chopped(4) + QStringLiteral(".xmp");
        QFile f(side);
        if (!f.open(QIODevice::WriteOnly) || f.write(xmp) != xmp.size()) return 1;
        files << jpeg << side;
    }
    TOwnedPtr<TImageCollection> from;
    TImageCollection* src = Folder(from, source);
    for (const QString& jpeg : jpegs) {
        TImageItem* image = src->Items()->Add();
        image->FileName = jpeg;
        image->SetGUID(NewGUID());
        image->SetMarked(true);
    }
    QElapsedTimer copyClock;
    copyClock.start();
    const QString text = CopySelection(src, QStringLiteral("C"));
    const double copyMs = copyClock.nsecsElapsed() / 1e6;

    std::vector<double> ours, cp, reading, records;
    int pasted = 0;
    for (int round = 0; round < options.Repeats; ++round) {
        const QString pasteTarget = dir.path() + QStringLiteral("/paste%1").arg(round);
        const QString cpTarget = dir.path() + QStringLiteral("/cp%1").arg(round);
        QDir().mkpath(pasteTarget);
        QDir().mkpath(cpTarget);
        auto runOurs = [&] {
            TOwnedPtr<TImageCollection> to;
            TImageCollection* target = Folder(to, pasteTarget);
            TPasteHost host;
            TCollectionPaste paste(host);
            QElapsedTimer clock;
            clock.start();
            paste.PasteText(text, target);
            ours.push_back(clock.nsecsElapsed() / 1e6);
            pasted = target->Images();
        };
        auto runCp = [&] {
            QElapsedTimer clock;
            clock.start();
            const bool done = bench::RunTool(QStringLiteral("cp"), QStringList{QStringLiteral("-p"), QStringLiteral("-t"), cpTarget} + files);
            cp.push_back(done ? clock.nsecsElapsed() / 1e6 : -1);
        };
        bench::InTurns(round, runCp, runOurs);
        {
            // Beside it, work that touches no file: the text read as a document model reads it (a scratch model
            // first), and a paste into a gallery collection (the text read, the records added).
            QElapsedTimer clock;
            clock.start();
            TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
            model->FromString(text);
            model.reset();
            reading.push_back(clock.nsecsElapsed() / 1e6);
            TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
            TPasteHost host;
            TCollectionPaste paste(host);
            clock.restart();
            paste.PasteText(text, gallery.get());
            gallery.reset();
            records.push_back(clock.nsecsElapsed() / 1e6);
        }
        QDir(pasteTarget).removeRecursively();
        QDir(cpTarget).removeRecursively();
    }
    const QString empty = dir.path() + QStringLiteral("/empty");
    QFile(empty).open(QIODevice::WriteOnly);
    const double startUp = bench::BestToolMs(QStringLiteral("cp"), {QStringLiteral("-p"), empty, empty + QStringLiteral("2")}, 3);
    std::printf("paste (copy) of %d camera JPEGs with XMP side files between folder collections, median of %d\n",
                int(jpegs.size()), options.Repeats);
    std::printf("  copy text written:  %8.1f ms (%lld characters)\n", copyMs, static_cast<long long>(text.size()));
    std::printf("  paste:              %8.1f ms (%d records)\n", Median(ours), pasted);
    std::printf("  text read as a document: %.1f ms; paste into a gallery (no files): %.1f ms\n", Median(reading),
                Median(records));
    std::printf("  cp -p:              %8.1f ms (start-up %.1f ms)\n", Median(cp), startUp);
    std::printf("  paste / cp:         %8.2f\n", Median(cp) > 0 ? Median(ours) / Median(cp) : 0.0);
    return 0;
}
