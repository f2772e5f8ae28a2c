// The schema upgrade's step runner: numbered steps of statement groups, run in order while the recorded
// version is below a step's number, each step with its version statement. Guards: an unguarded group's
// error ends the upgrade (the version of the last finished step stays recorded); a guarded group stops at
// its first error and the step goes on; a statement with a guard of its own swallows its error.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include <functional>
#include <vector>

namespace brs {

struct TSchemaStatement {
    const char* Name;        // a name of the statement table
    bool OwnGuard = false;   // S: its error is swallowed and the group goes on
};

struct TSchemaGroup {
    bool Guarded = false;    // G (true) or U (false)
    std::vector<TSchemaStatement> Statements;
};

struct TSchemaStep {
    int Number;
    std::vector<TSchemaGroup> Groups;
};

struct TSchemaActions {
    std::function<void(const char* Name)> Execute;
    // The step's version statement (always unguarded).
    std::function<void(int Version)> RecordVersion;
    // Runs a step's body so that it lands whole or not at all; none: the body runs as it is.
    std::function<void(const std::function<void()>& Body)> Atomically;
};

// Runs the steps above Version; answers the version reached. An unguarded error goes to the caller.
int RunSchemaSteps(const std::vector<TSchemaStep>& Steps, int Version, const TSchemaActions& Actions);

class Database;
// Refuses (EDatabaseError) a file that is not a catalogue of this program: tables without a version table
// (Version 0), or a version below CatalogSchemaVersion other than 0.
void CheckCatalogVersion(Database& Db, int Version);

// The program's steps: one, CatalogSchemaVersion, that makes the whole schema on a file without tables.
const std::vector<TSchemaStep>& CatalogSchemaSteps();

}  // namespace brs
