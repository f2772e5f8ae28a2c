// libFuzzer target for pasted clipboard text (built with -DBRS_FUZZ=ON): any text pasted into a gallery
// collection and into a folder collection of a scratch tree. A source outside the tree is refused by the
// host, so a run reads and writes nothing else; afterwards nothing may have been made outside the target
// folder, and a text that the reader refuses leaves both collections as they were.
// Run: scripts/fuzz.sh 60 brs_fuzz_collection_paste
#include "shell/uCollectionClipboard.h"

#include "model/uWallSched_Files.h"
#include "model/uWallSched_Model.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace brs;

QTemporaryDir* Tree = nullptr;

QString TreePath(const QString& Relative) { return Tree->path() + QLatin1Char('/') + Relative; }

// Sources must lie in the tree (the file name as given, before anything resolves it).
class TTreeHost : public TPasteHost {
public:
    bool AllowSource(const QString& Path) override
    {
        const QString clean = QDir::cleanPath(Path);
        return clean.startsWith(Tree->path() + QLatin1Char('/'));
    }
    bool Progress(int Done, int, const QString&) override { return Done < 64; }
};

// Every entry of the tree outside the target folder.
QStringList Outside()
{
    QStringList entries;
    QDirIterator it(Tree->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QString target = TreePath(QStringLiteral("target"));
    while (it.hasNext()) {
        const QString entry = it.next();
        if (entry != target && !entry.startsWith(target + QLatin1Char('/'))) entries << entry;
    }
    entries.sort();
    return entries;
}

void Write(const QString& Relative, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(TreePath(Relative)).absolutePath());
    QFile file(TreePath(Relative));
    if (file.open(QIODevice::WriteOnly)) file.write(Bytes);
}

QStringList Before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    InitializeDataModel();
    Tree = new QTemporaryDir();
    // The sources the seeds name: the tree holds them under the same names on every run.
    Write(QStringLiteral("src/a.jpg"), QByteArray("\xFF\xD8\xFF\xD9", 4));
    Write(QStringLiteral("src/a.xmp"), QByteArray("<x/>"));
    Write(QStringLiteral("src/s1/b.jpg"), QByteArray("\xFF\xD8\xFF\xD9", 4));
    QDir().mkpath(TreePath(QStringLiteral("target")));
    Before = Outside();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Seeds name their sources below "@TREE@"; the run's tree stands in for it.
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    text.replace(QStringLiteral("@TREE@"), Tree->path());
    TTreeHost host;
    for (const bool folder : {false, true}) {
        QDir(TreePath(QStringLiteral("target"))).removeRecursively();
        QDir().mkpath(TreePath(QStringLiteral("target")));
        TOwnedPtr<TImageCollection> target(NewObject<TImageCollection>(nullptr));
        target->SetFromExplorer(folder);
        target->CollectionSource = TreePath(QStringLiteral("target"));
        TCollectionPaste paste(host);
        paste.MaxTextSize = 1 << 20;
        bool refused = false;
        try {
            paste.PasteText(text, target.get());
        } catch (const Exception&) {
            refused = true;
        }
        if (refused && (target->Images() != 0 || target->SubFolders()->Count() != 0)) std::abort();
        if (Outside() != Before) std::abort();  // nothing made or removed outside the target folder
    }
    ForgetOwnCut();
    return 0;
}
