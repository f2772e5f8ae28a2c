// Collecting file and folder names from the file system: the files of a folder tree that match a list of
// masks (optionally newer than a date, reported one by one, with progress and Cancel), and the
// sub-folders of a folder. The current directory is never changed; folder links are followed once, and only
// those that lead to a folder inside the searched one.
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/dialogs/ProgressSink.h"
#include "foundation/base/SysUtils.h"

#include <functional>
#include <string_view>

namespace brs {

// Called for each name just added to the list; setting Stop ends the search with false.
using TSearchFolderCallback = std::function<void(TStrings& List, const QString& FileName, bool& Stop)>;

// Adds to List (as full names, each once; names compare as the folder's file system compares them: exactly
// on a case-sensitive one, so IMG_0001.JPG and img_0001.jpg are both listed, without case on one that
// ignores case) the files of Folder that match
// Masks (comma text; ".tif" stands for "*.tif"; case is ignored) and, when Recursive, those of all its
// sub-folders, in natural name order (without case, runs of digits by their value: img2 before img10). MinDate > 0 keeps only files written at or after it; MaxCount != -1 ends
// the search once the list holds that many names. Each added name goes to Callback; with a Progress sink
// a non-empty ProgressFormat shows Format(ProgressFormat, [name relative to Folder]) and Cancel is read
// after every step. False when the callback or Cancel stopped the search, true otherwise. A folder that
// cannot be read adds nothing; an exception of the callback reaches the caller.
// SkipHidden leaves out the files and folders whose names begin with ".".
bool SearchFolderEx(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                    bool Recursive, int MaxCount, const TSearchFolderCallback& Callback,
                    TProgressSink* Progress, const QString& ProgressFormat, bool SkipHidden = false);
bool SearchFolder(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                  bool Recursive, int MaxCount);

// A file the search just added, with what one look at it relative to its open folder gave.
struct TFoundFile {
    const QString& Folder;    // its folder as searched, with a trailing "/" (one text for all files of the folder)
    const QString& FileName;  // the full name, as added to the list
    int64_t Size;             // the size of a regular file (links followed); 0 for anything else or when it is gone;
                              // -1 when the search was asked not to look
    std::string_view RawName; // the name part as the system gave it (valid during the call only)
};
// Called for each file just added; setting Stop ends the search with false.
using TSearchFoundCallback = std::function<void(const TFoundFile& File, bool& Stop)>;

// SearchFolder without a date or a limit, each added file going to Found with its size (WithSizes) or
// without (Size -1: a caller that looks at the sizes itself, e.g. on several threads).
bool SearchFolderFiles(const QString& Folder, const QString& Masks, TStrings& List, bool Recursive,
                       const TSearchFoundCallback& Found, bool WithSizes = true);

// Adds the sub-folders of Folder (each once, compared as above; with MinDate > 0 only those written at or after it) and,
// when Recursive, theirs; a folder skipped by the date, or a link leading out of Folder, is not searched.
void EnumSubDirs(const QString& Folder, TStrings& List, bool Recursive, TDateTime MinDate);

}  // namespace brs
