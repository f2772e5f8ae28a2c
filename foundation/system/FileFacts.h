// What a folder read needs to know of one file, from one system call.
#pragma once

#include "foundation/base/SysUtils.h"

#include <QString>
#include <cstdint>

namespace brs {

struct TFileFacts {
    bool Exists = false;    // anything at that name (links followed)
    TDateTime Stamp = 0;    // as FileStamp gives it: local time, even seconds; 0 when nothing exists
    int64_t FileBytes = 0;  // the size of a regular file; 0 for anything else
};

// The facts of FileName, links followed; all empty for an empty name or when nothing exists there.
TFileFacts ReadFileFacts(const QString& FileName);

}  // namespace brs
