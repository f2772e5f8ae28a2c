// The folders that an export of collections writes and an import reads: "Gall<k>" for the galleries of an
// image model, "Coll<k>" for collections, below the folder the user chose.
#pragma once

#include <QString>

namespace brs {

// The folder Prefix + Index (e.g. "Coll0") below Folder, made (with missing parents) when Make is set.
// Empty, logged, when it is a link (an export or import never leaves the chosen folder through one) or
// cannot be made.
QString ExchangeSubFolder(const QString& Folder, const char* Prefix, int Index, bool Make);

}  // namespace brs
