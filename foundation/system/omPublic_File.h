// File helpers of the public unit: safe writing of a whole file through a temporary file beside it, so a
// failure never truncates or loses the file that was there; free names for copies, backups, file dates,
// sizes and types, file-name checks and cleaning, whole files as text, size texts, and line-wise and
// search access to streams. None of them keeps state, so none takes the helper lock.
#pragma once

#include "foundation/base/SysUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class QTemporaryFile;

namespace brs {

// Writes a file safely: Write fills a temporary file in FileName's folder (opened for reading and writing;
// with StartWithOriginal it first holds a copy of the existing file, positioned at 0), which then replaces
// FileName in one rename. On any exception the temporary file is removed and FileName is left as it was.
// A symbolic link is followed: the file it points to is replaced and the link stays.
// Raises EFCreateError (or EFOpenError for a missing original) with the file name and the system's reason.
// The same as an object, for writers that outlive one call: a temporary file in FileName's folder, open
// for reading and writing, that Commit renames over FileName (keeping its permissions); destroyed
// without Commit, the temporary file is removed and FileName stays as it was. Links are followed as above.
class TAtomicFile {
public:
    explicit TAtomicFile(const QString& FileName);   // EFCreateError when no temporary file can be made
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    const QString& FileName() const { return FFileName; }   // the target, links resolved
    QFile& Device();
    void Commit();   // EFCreateError with the system's reason; once only

private:
    QString FFileName;
    std::unique_ptr<QTemporaryFile> FTemp;
};

void WriteFileAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write,
                         bool StartWithOriginal = false);

// ---- Names ---------------------------------------------------------------------------------------------

// FileName when no file of that name exists; otherwise the first free folder + base + Before + n + After +
// extension for n = 1 .. 9999 (n plain for Style below 2, else four digits with leading zeros), so
// IMG_0001.jpg gives IMG_0001(1).jpg. Raises EFCreateError when all 9999 are taken. The name is free only
// when tested: callers create the file exclusively.
QString UniqueFileName(const QString& FileName, int Style = -1, const QString& Before = QStringLiteral("("),
                       const QString& After = QStringLiteral(")"));
// Whether a name can be used as one file name: not empty, not "." or "..", no character below 32, no
// '"' '*' '/' ':' '<' '>' '?' '\' '|' and no code 127, in the extension as well.
bool IsValidFileName(const QString& Name);
// A name made usable as one file name: blanks and the characters " ' ^ & ? * # ! $ , ; | + ` : > < % @ { } [ ]
// ¿ ( ) / \ and control characters become "_", accented Latin letters become plain ones; the part before
// the extension (from the last ".") is cut to 64 UTF-16 units; the extension is cleaned the same way with its
// leading "." kept and cut to 16 units. A cut never splits a surrogate pair (it takes one unit less). A
// result of "." or ".." becomes "_". A clean name of those lengths comes back unchanged.
QString BuildValidFileName(const QString& Name);
// The canonical path of an existing file or folder (links and "." / ".." resolved); any other name unchanged.
QString GetLongFilename(const QString& FileName);

// ---- Files ---------------------------------------------------------------------------------------------

// Copies the file to <folder>/<name>~ (Folder empty: the file's own folder; created with missing parents),
// README to README.~; an existing backup is replaced (a link at that name is removed first, never written
// through). Nothing when the file does not exist. Raises
// EFOpenError or EFCreateError with the system's reason; the source is never changed.
void BackupFile(const QString& FileName, const QString& Folder);
// The last-write time of a file or folder in local time, truncated to even seconds as file dates keep it;
// 0 for an empty name, a missing file or any error. FileStampGMT gives the same value.
TDateTime FileStamp(const QString& FileName);
TDateTime FileStampGMT(const QString& FileName);
// FileStamp with the answer whether anything exists at that name (one system call).
bool TryFileStamp(const QString& FileName, TDateTime& Stamp);
// Reads the stamps of many files one after another, as FileStamp gives them, with one system call each: the
// folder of the last file stays open and the next file of that folder is looked up relative to it (as find
// does), not through its whole path again. Not shared between threads.
class TFileStamps {
public:
    TFileStamps() = default;
    TFileStamps(const TFileStamps&) = delete;
    TFileStamps& operator=(const TFileStamps&) = delete;
    ~TFileStamps();
    // False when nothing exists at that name (Stamp then 0); a file or folder that exists gives its stamp,
    // 0 when its time cannot be given in local time.
    bool Read(const QString& FileName, TDateTime& Stamp);

private:
    void CloseFolder();
    QByteArray FFolder;
    int FFolderHandle = -1;
};
// Sets a file's last-write time to Value taken as local time (truncated to even seconds); false when the
// file does not exist or the time cannot be set.
bool SetFileStamp(const QString& FileName, TDateTime Value);
// The size in bytes; 0 when the file does not exist.
int64_t SizeOfFile(const QString& FileName);
// The whole content of a file as text of the system code page; empty when the file does not exist.
// Raises EFOpenError when it exists but cannot be read.
QString LoadFileAsString(const QString& FileName);
// The MIME type belonging to the name's extension; "application/octet-stream" when there is no extension
// or none is known for it.
QString FileMimeType(const QString& FileName);
// A size for display with the pattern "#,##0.#": Unit 1 bytes, 2 KB, 3 MB, 4 GB; Unit 0 picks the largest
// unit the size exceeds (a negative size counts as bytes). ShowUnit appends a blank and "KB", "MB" or
// "GB" (nothing for bytes): 1536 gives "1.5 KB", 1024 gives "1,024".
QString GetSizeString(int64_t Size, int Unit, bool ShowUnit);

// ---- Streams -------------------------------------------------------------------------------------------

// The text ReadLine gives at the end of a stream.
inline const QString ReadLineEOF = QStringLiteral("RVN: EOF");
// The next line: bytes up to a carriage return (a line feed alone ends nothing), then everything up to and
// including the next line feed is skipped. ReadLineEOF when the stream is at its end and nothing was read.
QString ReadLine(QIODevice& Stream);
// The text's bytes followed by CR LF.
void WriteLine(QIODevice& Stream, const QString& Text);
// Reads from the stream's start line by line until a line contains Text (case-sensitive): true with the
// stream after that line; false at the end (a line that is exactly ReadLineEOF counts as the end).
bool SeekInFile(QIODevice& Stream, const QString& Text);
// Searches the stream's bytes for Text (its system code-page bytes). Forwards: the Occurrence-th match
// (counting from 1) that begins at or after Start; backwards: the Occurrence-th match that begins at or
// before Start, counting towards the stream's start. True with Position at the match's first byte; false
// (Position = Start) for an empty text, no such match or a read error.
bool FindStringInStream(QIODevice& Stream, const QByteArray& Text, int64_t& Position, int64_t Start,
                        bool Backwards, int Occurrence = 1);
bool FindStringInStream(QIODevice& Stream, const QString& Text, int64_t& Position, int64_t Start,
                        bool Backwards, int Occurrence = 1);
// As FindStringInStream, reading BlockSize bytes at a time (raised to twice the text's length), so tests
// can put block borders anywhere.
bool FindStringInStreamBlocks(QIODevice& Stream, const QByteArray& Text, int64_t& Position, int64_t Start,
                              bool Backwards, int Occurrence, int64_t BlockSize);

}  // namespace brs
