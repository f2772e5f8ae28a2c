// What the program does after an image record's file took changed metadata in place (the EXIF date, comment,
// orientation or thumbnail): it brings the file's catalogue row up to date. Nothing by default; the program
// installs its answer at start, tests their own.
//
// The hook called after a record's file took changed metadata in place (the EXIF writes above); the program
// installs the catalogue's row update.
#pragma once

#include <functional>

namespace brs {

class TImageItem;

using TMetadataWrittenHook = std::function<void(TImageItem&)>;
TMetadataWrittenHook SetMetadataWrittenHook(TMetadataWrittenHook Hook);
const TMetadataWrittenHook& MetadataWrittenHook();

}  // namespace brs
