// Searches a generated tree of 100 000 files (a quarter of them JPEGs, names in mixed case) for "*.jpg"
// with SearchFolder and prints the time next to `find <dir> -iname '*.jpg'`.
// Usage: brs_bench_folder_search [files=100000] [repeats=3]
#include "foundation/system/FolderSearch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// 100 files per folder, folders ten to a parent, so the tree is a few levels deep.
void MakeTree(const QString& root, int files)
{
    static const char* const extensions[] = {".jpg", ".JPG", ".tif", ".png", ".txt", ".nef", ".xmp", ".cr2"};
    for (int i = 0; i < files; ++i) {
        const int folder = i / 100;
        const QString dir = QStringLiteral("%1/d%2/d%3").arg(root).arg(folder / 10).arg(folder % 10);
        if (i % 100 == 0) QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/IMG_%2%3").arg(dir).arg(i, 6, 10, QLatin1Char('0')).arg(extensions[i % 8]));
        f.open(QIODevice::WriteOnly);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    MakeTree(dir.path(), files);

    double ours = 1e9, peer = 1e9;
    qsizetype found = 0, peerFound = 0;
    for (int r = 0; r < repeats; ++r) {
        brs::TStringList list;
        auto start = Clock::now();
        brs::SearchFolder(dir.path(), QStringLiteral("*.jpg"), list, 0, true, -1);
        ours = std::min(ours, Seconds(start));
        found = list.Count();

        QProcess find;
        start = Clock::now();
        find.start(QStringLiteral("find"), {dir.path(), QStringLiteral("-iname"), QStringLiteral("*.jpg")});
        find.waitForFinished(-1);
        peer = std::min(peer, Seconds(start));
        peerFound = find.readAllStandardOutput().count('\n');
    }
    std::printf("%d files: SearchFolder %.3f s (%lld found), find -iname %.3f s (%lld found), ratio %.2f\n", files,
                ours, static_cast<long long>(found), peer, static_cast<long long>(peerFound), ours / peer);
    return found == peerFound ? 0 : 1;
}
