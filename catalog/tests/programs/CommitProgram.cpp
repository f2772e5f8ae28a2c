// Works on the catalogue named first until it is killed, printing the number of each step once it has
// returned (for the crash tests): with a number second, commits one row after another (a category per commit,
// numbered from it); with "compact" second, compacts the file again and again.
#include "kvCompact.h"
#include "kvSqlite.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const bool compact = std::strcmp(argv[2], "compact") == 0;
    try {
        brs::Database db;
        if (!compact) db.Open(file, 30000);
        for (int i = compact ? 1 : std::atoi(argv[2]); i < 100000000; ++i) {
            if (compact) {
                brs::CompactCatalogFile(file, 30000);
            } else {
                brs::Transaction transaction(db);
                db.Named("PropCategory.Insert")
                    .Bind("AGUID", QStringLiteral("{commit-%1}").arg(i))
                    .Bind("AName", QStringLiteral("Commit %1").arg(i))
                    .Bind("AIsPrivate", 0)
                    .Execute();
                transaction.Commit();
            }
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    } catch (const brs::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
