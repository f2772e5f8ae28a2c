// The folder search: one listing per folder in name order, masks matched without case, a hash of the
// list's names for the duplicate check and the (device, inode) pairs of the folders already searched, so
// that a folder link back up the tree ends.
#include "FolderSearch.h"

#include "omPublic_File.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

namespace brs {
namespace {

QString WithSlash(const QString& Folder) { return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/'); }

// The entries of a folder in name order (without case), or none when it cannot be read.
QFileInfoList ListFolder(const QString& Folder)
{
    return QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
}

// The mask list as patterns: ".tif" means "*.tif", "*.*" every name.
QList<QRegularExpression> MaskPatterns(const QString& Masks)
{
    QList<QRegularExpression> patterns;
    for (QString mask : FromCommaText(Masks)) {
        mask = mask.trimmed();
        if (mask.isEmpty()) continue;
        if (mask.startsWith(QLatin1Char('.'))) mask.prepend(QLatin1Char('*'));
        if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                       QRegularExpression::CaseInsensitiveOption);
    }
    return patterns;
}

// What a whole search shares: the list's names as it compares them, and the folders already searched.
class TSearch {
public:
    explicit TSearch(TStrings& List) : FList(List) { Rehash(); }

    bool Contains(const QString& Name)
    {
        if (FList.Count() != FCount) Rehash();  // a callback changed the list
        return FNames.contains(Name.toCaseFolded());
    }
    void Add(const QString& Name)
    {
        FList.Add(Name);
        FNames.insert(Name.toCaseFolded());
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
        for (const QString& name : FList.List()) FNames.insert(name.toCaseFolded());
        FCount = FList.Count();
    }

    TStrings& FList;
    QSet<QString> FNames;
    int FCount = 0;
    QSet<QPair<dev_t, ino_t>> FVisited;
};

struct TSearchArgs {
    QList<QRegularExpression> Masks;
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
    const QFileInfoList entries = ListFolder(folder);
    for (const QRegularExpression& mask : Args.Masks) {
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() || !mask.match(entry.fileName()).hasMatch()) continue;
            const QString name = folder + entry.fileName();
            if (!IsNewEnough(name, Args.MinDate) || Search.Contains(name)) continue;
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
    for (const QFileInfo& entry : entries) {
        const QString name = folder + entry.fileName();
        if (entry.isDir()) subFolders << name;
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
    for (const QFileInfo& entry : ListFolder(folder)) {
        const QString name = folder + entry.fileName();
        if (!entry.isDir() || !IsNewEnough(name, MinDate) || Search.Contains(name)) continue;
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
