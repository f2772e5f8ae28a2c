#include "uFolderListing.h"

#include "uShellLog.h"

#include "foundation/system/uFileOperation.h"
#include "model/uWallSched_Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace brs {

namespace {

// The names in the folder but "." and "..", hidden ones too; with FilesOnly no folder (nor a link to one). One
// pass of readdir: a link or an entry of unknown type is asked once, relative to the open folder. Unreadable:
// none.
QStringList EntriesOf(const QString& Folder, bool FilesOnly)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!dir) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        if (FilesOnly) {
            bool isDir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::fstatat(::dirfd(dir), raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) continue;
        }
        names << QFile::decodeName(raw);
    }
    return names;
}

// The text in lower case; ASCII (nearly every file name) without the Unicode tables, with the same result.
QString Lower(QStringView Text)
{
    QString lower(Text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= 0x80) return Text.toString().toLower();
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return lower;
}

// The name without its extension (a leading dot is no extension).
QString BaseOf(const QString& Name)
{
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? Name.left(dot) : Name;
}

}  // namespace

QSet<QString>& TFolderListing::NamesIn(const QString& Folder)
{
    auto found = FNames.find(Folder);
    if (found != FNames.end()) return *found;
    QSet<QString> names;
    for (const QString& entry : EntriesOf(Folder, false)) names.insert(Lower(entry));
    return *FNames.insert(Folder, names);
}

QStringList TFolderListing::SideFilesOf(const QString& FileName)
{
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath();
    auto found = FSides.find(folder);
    if (found == FSides.end()) {
        QHash<QString, QStringList> sides;
        const QDir dir(folder);
        // Each image's few side files are put in name order below.
        for (const QString& entry : EntriesOf(folder, true))
            if (entry.lastIndexOf(QLatin1Char('.')) > 0 && IsPhantomFile(entry))
                sides[Lower(BaseOf(entry))] << dir.filePath(entry);
        for (QStringList& group : sides)
            if (group.size() > 1) std::sort(group.begin(), group.end());
        found = FSides.insert(folder, sides);
    }
    QStringList sides = found->value(Lower(BaseOf(info.fileName())));
    sides.removeAll(FileName);
    return sides;
}

bool TFolderListing::Taken(const QString& Folder, const QString& Name, const QString& Base)
{
    const QSet<QString>& names = NamesIn(Folder);
    if (names.contains(Lower(Name))) return true;
    // The base in lower case once; each side file's name is that and the extension in lower case.
    const QString base = Lower(Base);
    QString candidate;
    for (const QString& side : PhantomExtentions) {
        candidate.reserve(base.size() + side.size());
        candidate.resize(0);
        candidate += base;
        candidate += Lower(side);
        if (names.contains(candidate)) return true;
    }
    return false;
}

bool TFolderListing::Transfer(const QString& Source, const QString& Target, bool Move)
{
    // The side files are found before the image leaves its place.
    const QStringList sides = SideFilesOf(Source);
    auto transfer = [Move](const QString& From, const QString& To) {
        return Move ? MoveFileNoReplace(From, To) : CopyFileNoReplace(From, To);
    };
    if (!transfer(Source, Target)) return false;
    const QFileInfo target(Target);
    QSet<QString>& names = NamesIn(target.absolutePath());
    names.insert(Lower(target.fileName()));
    const QString base = target.dir().filePath(BaseOf(target.fileName()));
    for (const QString& side : sides) {
        const QString to = base + side.mid(side.lastIndexOf(QLatin1Char('.')));
        if (transfer(side, to))
            names.insert(Lower(QFileInfo(to).fileName()));
        else
            qCWarning(lcShell) << "side file not transferred:" << side << "to" << to;
    }
    if (Move) FSides.remove(QFileInfo(Source).absolutePath());
    return true;
}

}  // namespace brs
