// Catalogue models for the damaged-file tests and the catalogue-model fuzz target: the seeds (a filled
// model plain and compressed, and deeply nested sub-labels) and the check every input goes through.
#pragma once

#include "catalog/uCatalog.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace brs::sample {

// A catalogue with items (thumbnail, description, place-holders, label links), labels with sub-labels in
// several categories and the automatic-cataloguing lists.
void FillCatalog(TCatalog& Catalog);
// Depth labels, each the only sub-label of the one before, under the persons.
void NestLabels(TCatalog& Catalog, int Depth);
// The seeds by file name: "catalog.bin", "catalog.z", "nested-60.bin", "nested-250.bin" (past the stream's nesting limit).
QList<QPair<QString, QByteArray>> CatalogSeeds();

// One fuzz input, read as a plain and as a compressed catalogue model: a failed read leaves the model as it
// was; whatever was read writes and reads back without a change, keeps the fixed category identities and
// answers the records' questions. Writes no file. A fault goes to ReportFault.
void ExerciseCatalogModelInput(QByteArrayView Data);

}  // namespace brs::sample
