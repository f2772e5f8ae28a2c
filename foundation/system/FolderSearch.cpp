// The folder search: one listing per folder in name order, masks matched without case, a duplicate check of
// the list's names (exact, and case-folded for folders on a file system that ignores case) and the (device,
// inode) pairs of the folders already searched, so that a folder link back up the tree ends; a folder link
// leading out of the searched folder is not followed. Files are looked at relative to their open folder.
#include "FolderSearch.h"

#include "omPublic_File.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brs {
namespace {

QString WithSlash(const QString& Folder) { return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/'); }

bool IsDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsZero(QChar C) { return C.unicode() == '0'; }
bool IsZero(char C) { return C == '0'; }
// Runs of text: Qt's order without case (a surrogate pair is never split), or bytes already lowered.
int CompareText(QStringView A, QStringView B) { return A.compare(B, Qt::CaseInsensitive); }
int CompareText(std::string_view A, std::string_view B) { return A.compare(B) < 0 ? -1 : A == B ? 0 : 1; }
QStringView Part(QStringView V, size_t Pos, size_t N) { return V.mid(qsizetype(Pos), qsizetype(N)); }
std::string_view Part(std::string_view V, size_t Pos, size_t N) { return V.substr(Pos, N); }

// The order people expect of file names: the runs of text without case, the runs of digits by their value,
// so that img2 comes before img10 (equal values, such as 01 and 1, tie: the caller breaks ties). Works on
// names and on ASCII names lowered beforehand.
template <class View>
int CompareNaturally(View A, View B)
{
    size_t i = 0, j = 0;
    const size_t na = size_t(A.size()), nb = size_t(B.size());
    while (i < na && j < nb) {
        size_t ei = i, ej = j;
        if (IsDigit(A[i]) && IsDigit(B[j])) {
            while (i < na && IsZero(A[i])) ++i;
            while (j < nb && IsZero(B[j])) ++j;
            ei = i, ej = j;
            while (ei < na && IsDigit(A[ei])) ++ei;
            while (ej < nb && IsDigit(B[ej])) ++ej;
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
        } else {
            while (ei < na && !IsDigit(A[ei])) ++ei;
            while (ej < nb && !IsDigit(B[ej])) ++ej;
            // A run of text against a number: their first characters decide, as they would in plain order.
            if (ei == i || ej == j) return CompareText(Part(A, i, 1), Part(B, j, 1));
        }
        if (const int order = CompareText(Part(A, i, ei - i), Part(B, j, ej - j)); order != 0) return order;
        i = ei, j = ej;
    }
    return i < na ? 1 : j < nb ? -1 : 0;
}

struct TEntry {
    QStringView Name;  // in the listing's decoded names
    bool IsDir;
    bool IsLink;
    uint32_t RawName;  // where the name's bytes start in the listing's raw names
};

// The folder and a name in it, made in one piece.
QString Joined(const QString& Folder, QStringView Name)
{
    QString name(Folder.size() + Name.size(), Qt::Uninitialized);
    std::copy(Folder.cbegin(), Folder.cend(), name.begin());
    std::copy(Name.cbegin(), Name.cend(), name.begin() + Folder.size());
    return name;
}

// A folder's entries in name order (without case); none when it cannot be read. The folder stays open while
// the listing lives, so that its files are looked at relative to it rather than through their whole path.
// The type comes from the listing itself; only links and unknown types are looked up. The names are decoded
// as QFile::decodeName decodes them, into one block for the whole folder.
class TFolderListing {
public:
    explicit TFolderListing(const QString& Folder) : FDir(::opendir(QFile::encodeName(Folder).constData()))
    {
        if (!FDir) return;
        struct TRaw {
            size_t Start, Length;
            bool IsDir, IsLink;
        };
        std::vector<TRaw> raw;
        while (const dirent* entry = ::readdir(FDir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool isDir = entry->d_type == DT_DIR;
            bool isLink = entry->d_type == DT_LNK;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isLink = ::fstatat(::dirfd(FDir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            }
            if (isLink || entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::fstatat(::dirfd(FDir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            const size_t length = std::strlen(name);
            raw.push_back({FRawNames.size(), length, isDir, isLink});
            FRawNames.append(name, length + 1);
        }
        // A name of n bytes decodes to at most n UTF-16 units.
        FNames.resize(FRawNames.size());
        QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        QChar* out = FNames.data();
        FEntries.reserve(raw.size());
        bool allAscii = true;
        for (const TRaw& r : raw) {
            QChar* start = out;
            const char* bytes = FRawNames.data() + r.Start;
            const bool ascii = std::all_of(bytes, bytes + r.Length, [](char c) { return (c & 0x80) == 0; });
            if (ascii) out = std::transform(bytes, bytes + r.Length, out, [](char c) { return QChar(char16_t(c)); });
            else out = decoder.appendToBuffer(out, QByteArrayView(bytes, qsizetype(r.Length)));
            allAscii = allAscii && ascii;
            FEntries.push_back({QStringView(start, out - start), r.IsDir, r.IsLink, uint32_t(r.Start)});
        }
        if (allAscii) SortAscii();
        else
            std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) {
                const int order = CompareNaturally(a.Name, b.Name);
                return order != 0 ? order < 0 : a.Name.compare(b.Name) < 0;
            });
    }
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;
    ~TFolderListing() { Close(); }

    const std::vector<TEntry>& Entries() const { return FEntries; }
    std::string_view RawName(const TEntry& Entry) const
    {
        const char* name = FRawNames.data() + Entry.RawName;
        return {name, std::strlen(name)};
    }
    // The size of the entry if it is a regular file (links followed); 0 for anything else or when it is gone.
    int64_t SizeOf(const TEntry& Entry) const
    {
        struct stat st {};
        if (!FDir || ::fstatat(::dirfd(FDir), FRawNames.data() + Entry.RawName, &st, 0) != 0) return 0;
        return S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    }
    // Closed before the search goes down into the sub-folders, so that a deep tree holds one folder open.
    void Close()
    {
        if (FDir) ::closedir(FDir);
        FDir = nullptr;
    }

private:
    // The same order for a folder of ASCII names only: each name lowered once instead of letter by letter in
    // every comparison, then compared naturally as bytes, ties broken by the names as they are.
    void SortAscii()
    {
        std::string lowered = FRawNames;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        const auto view = [&](const std::string& Names, const TEntry& Entry) {
            return std::string_view(Names.data() + Entry.RawName, size_t(Entry.Name.size()));
        };
        std::sort(FEntries.begin(), FEntries.end(), [&](const TEntry& a, const TEntry& b) {
            const int order = CompareNaturally(view(lowered, a), view(lowered, b));
            return order != 0 ? order < 0 : view(FRawNames, a) < view(FRawNames, b);
        });
    }

    DIR* FDir;
    std::string FRawNames;     // the names as the system gave them, each ended by a zero
    std::vector<QChar> FNames;  // the decoded names, one after another
    std::vector<TEntry> FEntries;
};

// Whether the folder's file system ignores case (a vfat stick, a case-folding folder): some entry is found
// under its name with the case of its letters swapped. A folder without such an entry counts as
// case-sensitive.
bool IgnoresCase(const QString& Folder, const std::vector<TEntry>& Entries)
{
    for (const TEntry& entry : Entries) {
        QString swapped = entry.Name.toString();
        for (QChar& c : swapped) c = c.isUpper() ? c.toLower() : c.toUpper();
        if (swapped == entry.Name) continue;
        struct stat own {}, other {};
        if (::lstat(QFile::encodeName(Joined(Folder, entry.Name)).constData(), &own) != 0) continue;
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
    bool Matches(QStringView Name) const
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

// What a whole search shares: the duplicate check of the list's names, compared as the folder's file system
// compares them (exactly on a case-sensitive one, where IMG_0001.JPG and img_0001.jpg are two files), and the
// folders already searched. Each folder is searched once and names its entries once, so a name the search
// finds again can only come from the same folder (a second mask matching it), which the folder tells itself:
// the names are hashed only for a list that did not start empty or that a callback changed, and folded only
// once a folder ignoring case is met.
class TSearch {
public:
    TSearch(TStrings& List, const QString& Root) : FList(List), FRoot(RealPath(Root))
    {
        if (FList.Count() > 0) KeepNames();
        FCount = FList.Count();
    }

    // Whether the list holds Name already; FoundInFolder: the folder's search added it (under another mask).
    bool Contains(const QString& Name, bool IgnoreCase, bool FoundInFolder)
    {
        if (FoundInFolder) return true;
        if (FList.Count() != FCount) KeepNames();  // a callback changed the list
        if (!IgnoreCase) return FNamesKept && FNames.contains(Name);
        if (!FFoldedKept) {  // the first folder that ignores case: the folded names from now on
            for (const QString& name : FList.List()) FFolded.insert(name.toCaseFolded());
            FFoldedKept = true;
        }
        return FFolded.contains(Name.toCaseFolded());
    }
    void Add(const QString& Name)
    {
        FList.Add(Name);
        if (FNamesKept) FNames.insert(Name);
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
    // Whether the sub-folder Entry of Folder is searched: a folder, and when a link, one that leads to a
    // folder inside the search's own folder (a link to "/" or to a sibling tree is not followed).
    bool Descends(const QString& Path, const TEntry& Entry) const
    {
        if (!Entry.IsDir) return false;
        if (!Entry.IsLink) return true;
        const QString real = RealPath(Path);
        return !real.isEmpty() && !FRoot.isEmpty() &&
               (real == FRoot || real.startsWith(FRoot.endsWith(QLatin1Char('/')) ? FRoot : FRoot + QLatin1Char('/')));
    }

private:
    static QString RealPath(const QString& Path)
    {
        char* real = ::realpath(QFile::encodeName(Path).constData(), nullptr);
        if (!real) return {};
        const QString path = QFile::decodeName(real);
        std::free(real);
        return path;
    }

    void KeepNames()
    {
        FNames.clear();
        FFolded.clear();
        FFoldedKept = false;
        for (const QString& name : FList.List()) FNames.insert(name);
        FNamesKept = true;
        FCount = FList.Count();
    }

    TStrings& FList;
    const QString FRoot;  // the search's folder, links resolved
    QSet<QString> FNames, FFolded;
    bool FNamesKept = false, FFoldedKept = false;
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
    const TSearchFoundCallback* Found = nullptr;
    bool FoundSizes = true;
    bool SkipHidden = false;
};

bool IsHidden(const TEntry& Entry) { return Entry.Name.startsWith(QLatin1Char('.')); }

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
    TFolderListing listing(folder);
    const std::vector<TEntry>& entries = listing.Entries();
    const bool ignoreCase = IgnoresCase(folder, entries);
    // The entries this folder added, once a second mask may meet them again.
    std::vector<bool> added(Args.Masks.size() > 1 ? entries.size() : 0);
    for (const TMask& mask : Args.Masks) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const TEntry& entry = entries[i];
            if (entry.IsDir || !mask.Matches(entry.Name) || (Args.SkipHidden && IsHidden(entry))) continue;
            const QString name = Joined(folder, entry.Name);
            if (!IsNewEnough(name, Args.MinDate) || Search.Contains(name, ignoreCase, !added.empty() && added[i]))
                continue;
            Search.Add(name);
            if (!added.empty()) added[i] = true;
            bool stop = false;
            if (Args.Callback) Args.Callback(Search.List(), name, stop);
            if (Args.Found && !stop)
                (*Args.Found)(TFoundFile{folder, name, Args.FoundSizes ? listing.SizeOf(entry) : -1,
                                         listing.RawName(entry)},
                              stop);
            if (!stop) stop = ProgressStep(Args, FolderText, name);
            if (stop) return TOutcome::Stopped;
            if (Full(Search, Args)) return TOutcome::Full;
        }
    }
    listing.Close();
    if (!Args.Recursive) return TOutcome::Done;
    QStringList subFolders;
    for (const TEntry& entry : entries) {
        if (!entry.IsDir && !Args.Progress) continue;  // a file only counts as a progress step
        if (Args.SkipHidden && IsHidden(entry)) continue;
        const QString name = Joined(folder, entry.Name);
        if (Search.Descends(name, entry)) subFolders << name;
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
    TFolderListing listing(folder);
    listing.Close();
    const std::vector<TEntry>& entries = listing.Entries();
    const bool ignoreCase = IgnoresCase(folder, entries);
    for (const TEntry& entry : entries) {
        const QString name = Joined(folder, entry.Name);
        if (!entry.IsDir || !IsNewEnough(name, MinDate) || Search.Contains(name, ignoreCase, false)) continue;
        Search.Add(name);
        if (Search.Descends(name, entry)) added << name;
    }
    if (Recursive)
        for (const QString& sub : added) EnumOneFolder(Search, sub, true, MinDate);
}

}  // namespace

bool SearchFolderEx(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                    bool Recursive, int MaxCount, const TSearchFolderCallback& Callback,
                    TProgressSink* Progress, const QString& ProgressFormat, bool SkipHidden)
{
    TSearch search(List, Folder);
    TSearchArgs args{MaskPatterns(Masks), MinDate, Recursive, MaxCount, Callback, Progress, ProgressFormat};
    args.SkipHidden = SkipHidden;
    return SearchOneFolder(search, Folder, args) != TOutcome::Stopped;
}

bool SearchFolder(const QString& Folder, const QString& Masks, TStrings& List, TDateTime MinDate,
                  bool Recursive, int MaxCount)
{
    return SearchFolderEx(Folder, Masks, List, MinDate, Recursive, MaxCount, {}, nullptr, {});
}

bool SearchFolderFiles(const QString& Folder, const QString& Masks, TStrings& List, bool Recursive,
                       const TSearchFoundCallback& Found, bool WithSizes)
{
    TSearch search(List, Folder);
    const TSearchFolderCallback noCallback;
    const QString noFormat;
    TSearchArgs args{MaskPatterns(Masks), 0, Recursive, -1, noCallback, nullptr, noFormat};
    if (Found) args.Found = &Found;
    args.FoundSizes = WithSizes;
    return SearchOneFolder(search, Folder, args) != TOutcome::Stopped;
}

void EnumSubDirs(const QString& Folder, TStrings& List, bool Recursive, TDateTime MinDate)
{
    TSearch search(List, Folder);
    EnumOneFolder(search, Folder, Recursive, MinDate);
}

}  // namespace brs
