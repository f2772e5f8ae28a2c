// Compaction of a catalogue file: the file taken for one connection alone, copied whole and rebuilt into
// "temp.qvocat" beside it, the copy checked and synced, then renamed over the file. A crash at any point
// leaves the old file or the new one, each whole.
//
// CompactCatalogFile: the file held alone, VACUUM INTO "temp.qvocat" beside it (an old one removed first), the
// copy's integrity check, sync, rename over the file, sync of the folder.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include <QString>

namespace brs {

class TOffThreadWork;

// The name of the copy, beside the catalogue file.
inline const QString CompactCopyName = QStringLiteral("temp.qvocat");

// Compacts the file; an old copy is removed first and none is left. Raises ECatalogError (the file then as
// it was) when the file cannot be read, another connection holds it (waiting BusyTimeoutMs at most), or the
// copy cannot be made, checked or put in place. With Work, its Cancel stops the copy and its check: then the
// answer is false, the file as it was and no copy left; a Cancel taken once the copy is in place comes late.
bool CompactCatalogFile(const QString& FileName, int BusyTimeoutMs, const TOffThreadWork* Work = nullptr);

}  // namespace brs
