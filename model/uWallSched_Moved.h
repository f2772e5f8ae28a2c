// Records whose files went: renamed or moved files followed, deleted ones let go.
#pragma once

#include "foundation/system/FileFacts.h"

#include <QHash>
#include <QString>

namespace brs {

class TImageCollection;
class TImageItem;

// What a caller watched of a record's file: the facts it had, which file it was (device and inode; 0 when
// unknown), and a name it may have now.
struct TFileTrail {
    TFileFacts Facts;
    uint64_t Device = 0, Inode = 0;
    QString NewName;
};
// The trail of the file as it is now.
TFileTrail TrailOf(const QString& FileName);

// The collection's own records whose files are gone from their folders: a record whose folder holds exactly
// one supported image file that no own record names, with the record's size and last-write time (a rename
// keeps both), is given that file's name (and its ImageName too when that was the file's name); the other
// gone records are freed. Known gives, for records a caller watched, the facts their files had (in place of
// the record's FileSize and FileStamp) and a name the file may have now, taken first when that file has
// those facts; a watched file found again by its device and inode in its folder is taken whatever its facts.
// A record on an absent medium, or whose folder cannot be read, stays as it is, and so does one that several
// files match. Answers how many records were renamed or freed.
int FollowMovedFiles(TImageCollection& Collection, const QHash<const TImageItem*, TFileTrail>& Known = {});

}  // namespace brs
