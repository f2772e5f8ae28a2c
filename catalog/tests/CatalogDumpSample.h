// Catalogue dumps for the restore tests and the dump fuzz target: the seeds (the dump of a small catalogue,
// one in the original platform's formats and code page) and the check every input goes through.
#pragma once

#include "catalog/kvDataModule.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace brs::sample {

// The seeds by file name: "small.dump" (this program's writer) and "windows.dump" ("dd.MM.yyyy", "hh:nn:ss",
// "," and Windows-1252 bytes).
QList<QPair<QString, QByteArray>> DumpSeeds();

// Restores one input (lines split at LF, a CR before it dropped, UTF-8) into the module's open catalogue: a
// refusal must be an ECatalogError and leave the module's dump as it was; after a restore the content before
// is restored again. A fault goes to ReportFault.
void ExerciseDumpInput(TKVDM& Module, QByteArrayView Data);

}  // namespace brs::sample
