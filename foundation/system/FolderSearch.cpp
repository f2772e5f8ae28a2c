// The folder search: one listing per folder in name order, masks matched without case, a hash of the
// list's names (exact, and case-folded for folders on a file system that ignores case) for the duplicate check and the (device, inode) pairs of the folders already searched, so
// that a folder link back up the tree ends.
#include "FolderSearch.h"

#include "omPublic_File.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace brs {
namespace {

QString WithSlash(const QString& Folder) { return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/'); }

struct TEntry {
    QString Name;
    bool IsDir;
};

// The entries of a folder in name order (without case), or none when it cannot be read. The type comes
// from the listing itself; only links and unknown types are looked up.
std::vector<TEntry> ListFolder(const QString& Folder)
{
    std::vector<TEntry> entries;
    const QByteArray folder = QFile::encodeName(Folder);
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::stat((folder + name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({QFile::decodeName(name), isDir});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        const int order = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    return entries;
}

// Whether the folder's file system ignores case (a vfat stick, a case-folding folder): some entry is found
// under its name with the case of its letters swapped. A folder without such an entry counts as
// case-sensitive.
bool IgnoresCase(const QString& Folder, const std::vector<TEntry>& Entries)
{
    for (const TEntry& entry : Entries) {
        QString swapped = entry.Name;
        for (QChar& c : swapped) c = c.isUpper() ? c.toLower() : c.toUpper();
        if (swapped == entry.Name) continue;
        struct stat own {}, other {};
        if (::lstat(QFile::encodeName(Folder + entry.Name).constData(), &own) != 0) continue;
        return ::lstat(QFile::encodeName(Folder + swapped).constData(), &other) == 0 && own.st_dev == other.st_dev &&
               own.st_ino == other.st_ino;
    }
    return false;
}

// One mask: "*.ext" compares the end of the name, anything else goes through a wildcard pattern.
class TMask {
public:
    explicit TMask(const QString& Mask)
    {
        const QString tail = Mask.mid(1);
        if (Mask.startsWith(QLatin1Char('*')) && !tail.contains(QLatin1Char('*')) && !tail.contains(QLatin1Char('?'))
            && !tail.contains(QLatin1Char('[')))
            FSuffix = tail;
        else
            FPattern = QRegularExpression(QRegularExpression::wildcardToRegularExpression(Mask),
                                          QRegularExpression::CaseInsensitiveOption);
    }
    bool Matches(const QString& Name) const
    {
        return FSuffix ? Name.endsWith(*FSuffix, Qt::CaseInsensitive) : FPattern.match(Name).hasMatch();
    }

private:
    std::optional<QString> FSuffix;
    QRegularExpression FPattern;
};

// The mask list: ".tif" means "*.tif", "*.*" every name.
std::vector<TMask> MaskPatterns(const QString& Masks)
{
    std::vector<TMask> patterns;
    for (QString mask : FromCommaText(Masks)) {
        mask = mask.trimmed();
        if (mask.isEmpty()) continue;
        if (mask.startsWith(QLatin1Char('.'))) mask.prepend(QLatin1Char('*'));
        if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
        patterns.emplace_back(mask);
    }
    return patterns;
}

// What a whole search shares: the list's names, compared as the folder's file system compares them
// (exactly on a case-sensitive one, where IMG_0001.JPG and img_0001.jpg are two files), and the folders
// already searched.
class TSearch {
public:
    explicit TSearch(TStrings& List) : FList(List) { Rehash(); }

    bool Contains(const QString& Name, bool IgnoreCase)
    {
        if (FList.Count() != FCount) Rehash();  // a callback changed the list
        if (FNames.contains(Name)) return true;
        if (!IgnoreCase) return false;
        if (!FFoldedKept) {  // the first folder that ignores case: the folded names from now on
            for (const QString& name : FList.List()) FFolded.insert(name.toCaseFolded());
            FFoldedKept = true;
        }
        return FFolded.contains(Name.toCaseFolded());
    }
    void Add(const QString& Name)
    {
        FList.Add(Name);
        FNames.insert(Name);
        if (FFoldedKept) FFolded.insert(Name.toCaseFolded());
        FCount = FList.Count();
    }
    // False when the folder (followed through links) was searched before.
    bool Enter(const QString& Folder)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(Folder).constData(), &st) != 0) return false;
        return !FVisited.contains({st.st_dev, st.st_ino}) && (FVisited.insert({st.st_dev, st.st_ino}), true);
    }
    TStrings& List() { return FList; }

private:
    void Rehash()
    {
        FNames.clear();
        FFolded.clear();
        FFoldedKept = false;
        for (const QString& name : FList.List()) FNames.insert(name);
        FCount = FList.Count();
    }

    TStrings& FList;
    QSet<QString> FNames, FFolded;  // the folded names only once a folder ignoring case is searched
    bool FFoldedKept = false;
    int FCount = 0;
    QSet<QPair<dev_t, ino_t>> FVisited;
};

struct TSearchArgs {
    std::vector<TMask> Masks;
    TDateTime MinDate;
    bool Recursive;
    int MaxCount;
    const TSearchFolderCallback& Callback;
    TProgressSink* Progress;
    const QString& ProgressFormat;
};

bool IsNewEnough(const QString& Name, TDateTime MinDate) { return MinDate <= 0 || FileStamp(Name) >= MinDate; }

// The entry's name as the progress shows it: relative to the folder of the search text (a folder text
// without a trailing slash counts itself in).
QString RelativeName(const QString& FolderText, const QString& FullName)
{
    const qsizetype base = FolderText.lastIndexOf(QLatin1Char('/')) + 1;
    return FullName.mid(base);
}

// One progress step: the text, pending events, Cancel. True when the search must stop.
bool ProgressStep(const TSearchArgs& Args, const QString& FolderText, const QString& FullName)
{
    if (!Args.Progress) return false;
    if (!Args.ProgressFormat.isEmpty())
        Args.Progress->SetProgressText(Format(Args.ProgressFormat, {RelativeName(FolderText, FullName)}));
    QCoreApplication::processEvents();
    return Args.Progress->Cancel();
}

bool Full(TSearch& Search, const TSearchArgs& Args) { return Args.MaxCount != -1 && Search.List().Count() >= Args.MaxCount; }

enum class TOutcome { Done, Stopped, Full };

TOutcome SearchOneFolder(TSearch& Search, const QString& FolderText, const TSearchArgs& Args)
{
    if (!Search.Enter(FolderText)) return TOutcome::Done;
    const QString folder = WithSlash(FolderText);
    const std::vector<TEntry> entries = ListFolder(folder);
    const bool ignoreCase = IgnoresCase(folder, entries);
    for (const TMask& mask : Args.Masks) {
        for (const TEntry& entry : entries) {
            if (entry.IsDir || !mask.Matches(entry.Name)) continue;
            const QString name = folder + entry.Name;
            if (!IsNewEnough(name, Args.MinDate) || Search.Contains(name, ignoreCase)) continue;
            Search.Add(name);
            bool stop = false;
            if (Args.Callback) Args.Callback(Search.List(), name, stop);
            if (!stop) stop = ProgressStep(Args, FolderText, name);
            if (stop) return TOutcome::Stopped;
            if (Full(Search, Args)) return TOutcome::Full;
        }
    }
    if (!Args.Recursive) return TOutcome::Done;
    QStringList subFolders;
    for (const TEntry& entry : entries) {
        const QString name = folder + entry.Name;
        if (entry.IsDir) subFolders << name;
        if (ProgressStep(Args, FolderText, name)) return TOutcome::Stopped;
    }
    for (const QString& sub : subFolders) {
        const TOutcome outcome = SearchOneFolder(Search, sub, Args);
        if (outcome != TOutcome::Done) return outcome;
    }
    return TOutcome::Done;
}

void EnumOneFolder(TSearch& Search, const QString& FolderText, bool Recursive, TDateTime MinDate)
{
    if (!Search.Enter(FolderText)) return;
    const QString folder = WithSlash(FolderText);
    QStringList added;
    const std::vector<TEntry> entries = ListFolder(folder);
    const bool ignoreCase = IgnoresCase(folder, entries);
    for (const TEntry& entry : entries) {
        const QString name = folder + entry.Name;
        if (!entry.IsDir || !IsNewEnough(name, MinDate) || Search.Contains(name, ignoreCase)) continue;
        Search.Add(name);
        added << name;
    }
    if (Recursive)
        for (const QString& sub : added) EnumOneFolder(Search, sub, true, MinDate);
}

}  // namespace

bool SearchFolderEx(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                    bool Recursive, int MaxCount, const TSearchFolderCallback& Callback,
                    TProgressSink* Progress, const QString& ProgressFormat)
{
    TSearch search(List);
    const TSearchArgs args{MaskPatterns(Masks), MinDate, Recursive, MaxCount, Callback, Progress, ProgressFormat};
    return SearchOneFolder(search, Folder, args) != TOutcome::Stopped;
}

bool SearchFolder(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                  bool Recursive, int MaxCount)
{
    return SearchFolderEx(Folder, Masks, List, MinDate, Recursive, MaxCount, {}, nullptr, {});
}

void EnumSubDirs(const QString& Folder, TStrings& List, bool Recursive, TDateTime MinDate)
{
    TSearch search(List);
    EnumOneFolder(search, Folder, Recursive, MinDate);
}

}  // namespace brs
