// Works on the catalogue named first until it is killed, printing the number of each step once it has
// returned (for the crash tests): with a number second, commits one row after another (a category per commit,
// numbered from it); with "compact" second, compacts the file again and again (a number third: that many
// milliseconds between two compactions); with "rounds" second, commits
// rounds of ratings and labels (each round one transaction: every item's rating set to the round's number
// modulo 6, and 40 labels of the round with long names linked to every item), numbered from the third.
#include "kvCompact.h"
#include "kvSqlite.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

void CommitCategory(brs::Database& Db, int Number)
{
    Db.Named("PropCategory.Insert")
        .Bind("AGUID", QStringLiteral("{commit-%1}").arg(Number))
        .Bind("AName", QStringLiteral("Commit %1").arg(Number))
        .Bind("AIsPrivate", 0)
        .Execute();
}

void CommitRound(brs::Database& Db, int Number)
{
    Db.Direct(QStringLiteral("UPDATE kvCatalogItem SET Rating = :ARating"))->Bind("ARating", Number % 6).Execute();
    const std::unique_ptr<brs::Statement> label =
        Db.Direct(QStringLiteral("INSERT INTO kvProp (GUID, ParentGUID, PropName) VALUES (:AGUID, :AParent, :AName)"));
    const std::unique_ptr<brs::Statement> links = Db.Direct(
        QStringLiteral("INSERT INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) SELECT :AGUID, GUID FROM kvCatalogItem"));
    for (int k = 0; k < 40; ++k) {
        const QString guid = QStringLiteral("{round-%1-%2}").arg(Number).arg(k);
        label->Reset();
        label->Bind("AGUID", guid)
            .Bind("AParent", QStringLiteral("{EF40C002-483E-4816-8A5D-8FDEBE0A4914}"))
            .Bind("AName", QStringLiteral("Round %1 label %2 ").arg(Number).arg(k) + QString(900, QLatin1Char('r')))
            .Execute();
        links->Reset();
        links->Bind("AGUID", guid).Execute();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const bool compact = std::strcmp(argv[2], "compact") == 0;
    const bool rounds = std::strcmp(argv[2], "rounds") == 0;
    if (rounds && argc < 4) return 2;
    try {
        brs::Database db;
        if (!compact) db.Open(file, 30000);
        for (int i = compact ? 1 : std::atoi(argv[rounds ? 3 : 2]); i < 100000000; ++i) {
            if (compact) {
                if (argc > 3) QThread::msleep(unsigned(std::atoi(argv[3])));
                brs::CompactCatalogFile(file, 30000);
            } else {
                brs::Transaction transaction(db);
                if (rounds)
                    CommitRound(db, i);
                else
                    CommitCategory(db, i);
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
