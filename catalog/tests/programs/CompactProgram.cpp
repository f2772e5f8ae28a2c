// Compacts the catalogue named first again and again and prints the number of each compaction once it has
// returned, until it is killed (for the crash test).
#include "kvCompact.h"
#include "kvSqlite.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    try {
        for (int i = 1; i < 100000000; ++i) {
            brs::CompactCatalogFile(QString::fromLocal8Bit(argv[1]), 30000);
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    } catch (const brs::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
