// Commits one row after another to the catalogue named first (a category per commit, numbered from the
// second argument) and prints each number once its commit has returned, until it is killed.
#include "kvSqlite.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    try {
        brs::Database db;
        db.Open(QString::fromLocal8Bit(argv[1]), 30000);
        for (int i = std::atoi(argv[2]); i < 100000000; ++i) {
            brs::Transaction transaction(db);
            db.Named("PropCategory.Insert")
                .Bind("AGUID", QStringLiteral("{commit-%1}").arg(i))
                .Bind("AName", QStringLiteral("Commit %1").arg(i))
                .Bind("AIsPrivate", 0)
                .Execute();
            transaction.Commit();
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    } catch (const brs::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
