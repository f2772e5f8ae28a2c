// Names and whole files of the public unit's file helpers: free names, name checks and cleaning, backups,
// dates, sizes, types and size texts.
#include "omPublic_File.h"
#include "FileFacts.h"

#include "foundation/base/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>
#include <array>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace brs {

namespace {

// A name is taken by a file, a folder or a link (a dangling one too: creating through it would follow it).
bool NameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Position of the extension's "." in the file-name part of a path, or -1.
qsizetype ExtensionDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Comparing the two last positions keeps a dot in a folder's name from counting: in
    // "a.b/readme" the dot is at 1 and the slash at 3, so the answer is -1. A leading dot does
    // count: ".profile" gives 0.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

constexpr int MaxUniqueNumber = 9999;

}  // namespace

QString UniqueFileName(const QString& FileName, int Style, const QString& Before, const QString& After)
{
    if (!NameTaken(FileName)) return FileName;
    const qsizetype dot = ExtensionDot(FileName);
    // The stem keeps the folder, so a candidate stays beside the taken file. "/a/x.tar.gz" splits
    // into "/a/x.tar" and ".gz", and its first candidate is "/a/x.tar(1).gz".
    const QString stem = dot < 0 ? FileName : FileName.left(dot);
    const QString extension = dot < 0 ? QString() : FileName.mid(dot);
    for (int n = 1; n <= MaxUniqueNumber; ++n) {
        // With Style 2 or above, 7 becomes "0007"; MaxUniqueNumber is the largest number those
        // four digits hold.
        const QString number = Style < 2 ? QString::number(n) : QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        const QString candidate = stem + Before + number + After + extension;
        if (!NameTaken(candidate)) return candidate;
    }
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". No free name is left.").arg(FileName));
}

// ---- Checking and cleaning names -------------------------------------------------------------------------

namespace {

// This set is narrower than Unsafe: a blank or "&" passes the check here, but CleanPart still
// replaces it.
bool IsForbiddenInName(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127 || QStringView(u"\"*/:<>?\\|").contains(c);
}

// Characters that become "_" in a cleaned name (besides control characters).
constexpr QStringView Unsafe = u" '\"^&?*#!$,;|+`:><%@{}[]\u00BF()/\\";

// Accented letters and their plain forms.
struct TPlainLetter {
    // The plain form is a string because one letter can become two ("ae"), so cleaning can
    // lengthen a name.
    char16_t Letter;
    const char* Plain;
};
constexpr TPlainLetter PlainLetters[] = {
    {u'\u00E9', "e"}, {u'\u00EA', "e"}, {u'\u00EB', "e"}, {u'\u00E8', "e"},
    {u'\u00EF', "i"}, {u'\u00EE', "i"}, {u'\u00EC', "i"}, {u'\u00ED', "i"},
    {u'\u00E7', "c"}, {u'\u00C7', "c"},
    {u'\u00FC', "u"}, {u'\u00FB', "u"}, {u'\u00F9', "u"}, {u'\u00FA', "u"},
    {u'\u00E2', "a"}, {u'\u00E4', "a"}, {u'\u00E0', "a"}, {u'\u00E5', "a"}, {u'\u00E1', "a"}, {u'\u00AA', "a"},
    {u'\u00C4', "A"}, {u'\u00C5', "A"}, {u'\u00C9', "E"}, {u'\u00E6', "ae"}, {u'\u00C6', "AE"},
    {u'\u00F4', "o"}, {u'\u00F6', "o"}, {u'\u00F2', "o"}, {u'\u00F3', "o"}, {u'\u00BA', "o"},
    {u'\u00FF', "y"}, {u'\u00D6', "O"}, {u'\u00DC', "U"}, {u'\u00A2', "c"}, {u'\u00A3', "L"}, {u'\u00A5', "Y"},
    {u'\u0192', "f"}, {u'\u00F1', "n"}, {u'\u00D1', "N"},
};

// Looks at each UTF-16 unit by itself. A "." is in neither table, so dots inside the base survive,
// and the halves of a surrogate pair pass through unchanged.
QString CleanPart(QStringView part)
{
    QString result;
    result.reserve(part.size());
    for (QChar c : part) {
        if (c.unicode() < 32 || c.unicode() == 127 || Unsafe.contains(c)) {
            result += QLatin1Char('_');
            continue;
        }
        const auto plain = std::find_if(std::begin(PlainLetters), std::end(PlainLetters),
                                        [c](const TPlainLetter& p) { return p.Letter == c.unicode(); });
        if (plain != std::end(PlainLetters))
            result += QLatin1String(plain->Plain);
        else
            result += c;
    }
    return result;
}

// A UTF-16 unit needs at most three bytes in UTF-8, so the longest cleaned name takes 64 * 3 + 1 +
// 16 * 3 = 241 bytes. Check that sum against 255 before raising either limit.
constexpr int MaxCleanBaseLength = 64;
// The extension (without its ".") is cut too, so that a cleaned name stays well inside the 255 bytes a
// file name may take on disk.
constexpr int MaxCleanExtensionLength = 16;

// The first Length UTF-16 units of Text, one less where the cut would split a surrogate pair.
QString CutAt(const QString& Text, int Length)
{
    if (Text.size() <= Length) return Text;
    // If units 63 and 64 form a pair, a cut at 64 would keep half of it, so 63 units are kept
    // instead. The size test above guarantees that Text.at(Length) exists.
    if (Length > 0 && Text.at(Length - 1).isHighSurrogate() && Text.at(Length).isLowSurrogate()) --Length;
    return Text.left(Length);
}

}  // namespace

bool IsValidFileName(const QString& Name)
{
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..")) return false;
    return std::none_of(Name.begin(), Name.end(), IsForbiddenInName);
}

QString BuildValidFileName(const QString& Name)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    const QStringView base = dot < 0 ? QStringView(Name) : QStringView(Name).left(dot);
    const QStringView extension = dot < 0 ? QStringView() : QStringView(Name).mid(dot + 1);
    // Cutting comes after cleaning, because "ae" for one letter may push a part over its limit.
    QString result = CutAt(CleanPart(base), MaxCleanBaseLength);
    if (dot >= 0) result += QLatin1Char('.') + CutAt(CleanPart(extension), MaxCleanExtensionLength);
    // Dots pass CleanPart, so the names "." and ".." arrive here whole; as file names they would
    // mean the folder itself and its parent.
    if (result == QLatin1String(".") || result == QLatin1String("..")) return QStringLiteral("_");
    return result;
}

QString GetLongFilename(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists()) return FileName;
    // The canonical path is empty when the file vanishes after the test above; the caller then
    // gets its own name back.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? FileName : canonical;
}

// ---- Whole files -------------------------------------------------------------------------------------------

void BackupFile(const QString& FileName, const QString& Folder)
{
    const QFileInfo info(FileName);
    // A folder is skipped as well as a missing file, and this happens before mkpath, so no backup
    // folder is made for nothing.
    if (!info.isFile()) return;
    const QString folder = Folder.isEmpty() ? info.absolutePath() : Folder;
    if (!QDir().mkpath(folder))
        throw EFCreateError(QStringLiteral("Cannot create folder \"%1\".").arg(folder));
    const QString suffix = info.fileName().contains(QLatin1Char('.')) ? QStringLiteral("~") : QStringLiteral(".~");
    const QString backup = QDir(folder).filePath(info.fileName() + suffix);
    // A link at the backup's name goes first, so the backup is never written through it (the file it points
    // to stays as it is); a plain old backup is replaced in one rename below.
    if (QFileInfo(backup).isSymLink() && !QFile::remove(backup))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The link there cannot be removed.").arg(backup));
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, source.errorString()));
    // Copies in pieces of 1 MiB, so a large file is not held in memory whole. A throw in here
    // leaves the earlier backup in place, because the rename has not happened yet.
    WriteFileAtomically(backup, [&source, &FileName](QIODevice& target) {
        QByteArray chunk;
        while (!(chunk = source.read(1 << 20)).isEmpty())
            if (target.write(chunk) != chunk.size()) throw EWriteError(target.errorString());
        // An empty read means either the end or a failure. Without this test a source that fails
        // halfway would replace a good backup with a shortened one.
        if (source.error() != QFile::NoError)
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, source.errorString()));
    });
}

namespace {

// A local time cut to the even second below, as file dates keep it.
QDateTime ToEvenSeconds(const QDateTime& value)
{
    // Second 37 becomes 36, and milliseconds go too, since the new time is built without them.
    const QTime t = value.time();
    return QDateTime(value.date(), QTime(t.hour(), t.minute(), t.second() - t.second() % 2), value.timeSpec());
}

// A last-write time in seconds since 1970 as a local date and time, truncated to even seconds.
TDateTime LocalEvenSeconds(time_t Seconds)
{
    struct tm local {};
    if (!localtime_r(&Seconds, &local)) return 0;
    const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const TDateTime time = EncodeTime(local.tm_hour, local.tm_min, local.tm_sec - local.tm_sec % 2, 0);
    // Before day zero the date is negative while the fraction still counts forward through the
    // day, so it is subtracted: day -2 at 06:00 is -2.25. Adding would give -1.75, which reads as
    // day -1 at 18:00.
    return date >= 0 ? date + time : date - time;
}

}  // namespace

bool TryFileStamp(const QString& FileName, TDateTime& Stamp)
{
    Stamp = 0;
    struct stat info {};
    // stat follows links, so a link gives the stamp of its target and a dangling link counts as
    // missing.
    if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &info) != 0) return false;
    Stamp = LocalEvenSeconds(info.st_mtim.tv_sec);
    return true;
}

// Existence, stamp and size come from a single stat call, so they describe the same moment. The
// size is filled in for regular files only; a folder keeps the default.
TFileFacts ReadFileFacts(const QString& FileName)
{
    TFileFacts facts;
    struct stat info {};
    if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &info) != 0) return facts;
    facts.Exists = true;
    facts.Stamp = LocalEvenSeconds(info.st_mtim.tv_sec);
    if (S_ISREG(info.st_mode)) facts.FileBytes = info.st_size;
    return facts;
}

TDateTime FileStamp(const QString& FileName)
{
    TDateTime stamp = 0;
    TryFileStamp(FileName, stamp);
    return stamp;
}

TFileStamps::~TFileStamps() { CloseFolder(); }

void TFileStamps::CloseFolder()
{
    if (FFolderHandle >= 0) ::close(FFolderHandle);
    FFolderHandle = -1;
    FFolder.clear();
}

bool TFileStamps::Read(const QString& FileName, TDateTime& Stamp)
{
    Stamp = 0;
    if (FileName.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(FileName);
    const qsizetype slash = path.lastIndexOf('/');
    // Names with no folder part, names directly under the root (slash at 0) and names ending in a
    // slash leave no usable folder and file pair, so they take the whole-path call.
    if (slash <= 0 || slash + 1 >= path.size()) return TryFileStamp(FileName, Stamp);
    const QByteArray folder = path.left(slash);
    // A new folder closes the previous handle first, so at most one is open. FFolder is set only
    // after a successful open; after a failure it stays empty and the next file tries again.
    if (folder != FFolder) {
        CloseFolder();
        FFolderHandle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFolderHandle >= 0) FFolder = folder;
    }
    // A folder may allow lookups but not reading; opening it then fails while stat on the full
    // path can still succeed.
    if (FFolderHandle < 0) return TryFileStamp(FileName, Stamp);
    struct stat info {};
    // The tail of path after the slash is already zero-terminated, so no copy is needed. Flags of
    // 0 follow links, matching TryFileStamp.
    if (::fstatat(FFolderHandle, path.constData() + slash + 1, &info, 0) != 0) return false;
    Stamp = LocalEvenSeconds(info.st_mtim.tv_sec);
    return true;
}

TDateTime FileStampGMT(const QString& FileName) { return FileStamp(FileName); }

bool SetFileStamp(const QString& FileName, TDateTime Value)
{
    QFile file(FileName);
    // setFileTime works on an open file; reading is enough, as the content is not touched. Folders
    // are refused by the isFile test.
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    const QDateTime local = DateTimeToQDateTime(Value);
    return local.isValid() && file.setFileTime(ToEvenSeconds(local), QFileDevice::FileModificationTime);
}

int64_t SizeOfFile(const QString& FileName) { return ReadFileFacts(FileName).FileBytes; }

QString LoadFileAsString(const QString& FileName)
{
    QFile file(FileName);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return just part of the content, so the
    // error state is what tells a complete read.
    if (file.error() != QFile::NoError)
        throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    return TextFromAnsiBytes(bytes);
}

QString FileMimeType(const QString& FileName)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    if (ExtensionDot(FileName) < 0) return fallback;
    // MatchExtension judges by the name alone, so the file need not exist and is not opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : fallback;
}

// ---- Size texts ------------------------------------------------------------------------------------------

namespace {

struct TSizeUnit {
    double Divisor;
    const char* Name;
};
constexpr std::array<TSizeUnit, 4> SizeUnits{{{1, ""}, {1024, "KB"}, {1048576, "MB"}, {1073741824, "GB"}}};

int UnitForSize(int64_t size)
{
    // The comparison is strict, so a size equal to a unit stays one unit lower: 1048576 shows as
    // "1,024 KB". Negative sizes pass no test and end as bytes.
    for (int unit = 4; unit > 1; --unit)
        if (size > int64_t(SizeUnits[unit - 1].Divisor)) return unit;
    return 1;
}

}  // namespace

QString GetSizeString(int64_t Size, int Unit, bool ShowUnit)
{
    // Keeps the index below within the table: 0 chooses by size, and other values outside 1 to 4
    // count as bytes.
    if (Unit < 1 || Unit > 4) Unit = Unit == 0 ? UnitForSize(Size) : 1;
    const TSizeUnit& unit = SizeUnits[Unit - 1];
    QString text = FormatFloat(QStringLiteral("#,##0.#"), double(Size) / unit.Divisor);
    if (ShowUnit && Unit > 1) text += QLatin1Char(' ') + QLatin1String(unit.Name);
    return text;
}

}  // namespace brs
