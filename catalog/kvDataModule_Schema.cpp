// The schema version, its upgrade and the administrator row.
//
// TKVDM.DBVersion, AlterDatabase, EnsureAdminUser; the schema step runner with its guards (U, G, S) and the one
// step that makes a new catalogue.
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSchema.h"
#include "kvSqlite.h"
#include "kvStatements.h"

#include "model/uWallSched_Users.h"

namespace brs {

// Steps must be listed in ascending order, because Version moves up to each step's number once it
// has run and a later entry with an equal or lower number is skipped. From version 3, steps 2, 4
// and 5 skip 2, run 4 and 5, and return 5; if no step runs, the incoming version comes back.
int RunSchemaSteps(const std::vector<TSchemaStep>& Steps, int Version, const TSchemaActions& Actions)
{
    for (const TSchemaStep& step : Steps) {
        if (Version >= step.Number) continue;
        const auto body = [&] {
            for (const TSchemaGroup& group : step.Groups) {
                try {
                    for (const TSchemaStatement& statement : group.Statements) {
                        // A statement with its own guard may fail and the next one still runs; a
                        // failure in any other statement ends its group.
                        if (!statement.OwnGuard) {
                            Actions.Execute(statement.Name);
                            continue;
                        }
                        try {
                            Actions.Execute(statement.Name);
                        } catch (const Exception& e) {
                            qCDebug(lcCatalog).noquote() << "Schema step" << step.Number << "passed over" << statement.Name
                                                         << ":" << e.Message();
                        }
                    }
                } catch (const Exception& e) {
                    // Rethrowing from an unguarded group keeps the version from being recorded and
                    // stops later steps. A guarded group loses only its remaining statements: the
                    // following groups run and the step still counts as done.
                    if (!group.Guarded) throw;
                    qCDebug(lcCatalog).noquote() << "Schema step" << step.Number << "left the rest of a group:"
                                                 << e.Message();
                }
            }
            // Recording the version inside the body lets Atomically cover it together with the
            // changes it stands for.
            Actions.RecordVersion(step.Number);
        };
        if (Actions.Atomically)
            Actions.Atomically(body);
        else
            body();
        Version = step.Number;
    }
    return Version;
}

const std::vector<TSchemaStep>& CatalogSchemaSteps()
{
    static const std::vector<TSchemaStep> steps = [] {
        TSchemaGroup group;
        // No statement gets its own guard here, so the first failure ends the whole group.
        for (const char* name : SchemaStatementNames()) group.Statements.push_back({name, false});
        return std::vector<TSchemaStep>{{CatalogSchemaVersion, {group}}};
    }();
    return steps;
}

void CheckCatalogVersion(Database& Db, int Version)
{
    // Version 0 is accepted only for a file without tables, which is then ready to be filled.
    // Above that, only versions lower than CatalogSchemaVersion are refused; a higher one passes.
    if (Version == 0) {
        Statement& count = Db.Named("Connection.TableCount");
        const qint64 tables = count.Step() ? count.Int(0) : 0;
        count.Reset();
        if (tables == 0) return;
        throw EDatabaseError(QStringLiteral("The file holds tables but no catalogue version: it is not a catalogue "
                                            "of this program"));
    }
    if (Version < CatalogSchemaVersion)
        throw EDatabaseError(QStringLiteral("The catalogue's version %1 is older than this program reads (%2)")
                                 .arg(Version)
                                 .arg(CatalogSchemaVersion));
}

int TKVDM::DBVersion()
{
    try {
        Statement& rows = FDb->Named("dsVersionNr");
        // A readable table without a row gives EmptyVersionTable, kept apart from the 0 returned
        // when the read throws.
        const int version = rows.Step() ? int(rows.Int("VersionNr")) : EmptyVersionTable;
        rows.Reset();
        return version;
    } catch (const Exception& e) {
        qCDebug(lcCatalog).noquote() << "No catalogue version can be read:" << e.Message();
        return 0;
    }
}

void TKVDM::AlterDatabase()
{
    Database& db = *FDb;
    // The version is read inside the write transaction: another process that made the tables meanwhile has
    // committed them before this one may begin, and its steps are then passed over.
    Transaction whole(db);
    const int version = DBVersion();
    // EmptyVersionTable goes straight to the steps, without the version check.
    if (version != EmptyVersionTable) CheckCatalogVersion(db, version);
    const TSchemaActions actions{
        [&](const char* Name) { db.Execute(Name); },
        [&](int Version) { db.Named("Version.Update").Bind("AVersion", Version).Execute(); },
        [&](const std::function<void()>& Body) {
            Transaction transaction(db);
            Body();
            transaction.Commit();
        },
    };
    RunSchemaSteps(CatalogSchemaSteps(), version, actions);
    // This runs even when every step was skipped, so a current catalogue lacking the administrator
    // row still gets one.
    EnsureAdminUser();
    whole.Commit();
}

void TKVDM::EnsureAdminUser() { EnsureAdministrator(*FDb); }

void EnsureAdministrator(Database& Db)
{
    Statement& rows = Db.Named("dsUser");
    rows.Bind("AGUID", AdministratorGUID);
    const bool present = rows.Step();
    // The answer is saved before the reset gives up the row; an existing administrator is left
    // unchanged.
    rows.Reset();
    if (!present) Db.Named("User.InsertAdministrator").Bind("AGUID", AdministratorGUID).Execute();
}

}  // namespace brs
