// Label path texts for the rebuilding tests and the path-text fuzz target: the seeds, and the check every
// input goes through on an open catalogue.
#pragma once

#include "catalog/uCatalog.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace brs::sample {

// The seeds by file name (the golden text of two paths, a name with quotes and a comma, texts beyond the caps).
QList<QPair<QString, QByteArray>> PathTextSeeds();

// Applies one input (UTF-8) as the label path text of FileName through the model: afterwards every label
// lies below a registered category, no deeper than the element cap and no name longer than the name cap.
// The catalogue's labels, links and items are then emptied. A fault goes to ReportFault.
void ExercisePathTextInput(TCatalog& Catalog, const QString& FileName, QByteArrayView Data);

}  // namespace brs::sample
