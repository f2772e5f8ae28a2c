// File helpers of the public unit: safe writing of a whole file through a temporary file beside it, so a
// failure never truncates or loses the file that was there.
#pragma once

#include "SysUtils.h"

#include <QIODevice>
#include <QString>
#include <functional>

namespace brs {

// Writes a file safely: Write fills a temporary file in FileName's folder (opened for reading and writing;
// with StartWithOriginal it first holds a copy of the existing file, positioned at 0), which then replaces
// FileName in one rename. On any exception the temporary file is removed and FileName is left as it was.
// A symbolic link is followed: the file it points to is replaced and the link stays.
// Raises EFCreateError (or EFOpenError for a missing original) with the file name and the system's reason.
void WriteFileAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write,
                         bool StartWithOriginal = false);

}  // namespace brs
