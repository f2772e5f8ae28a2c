#include "uFolderListing.h"

#include "uShellLog.h"

#include "foundation/system/uFileOperation.h"
#include "model/uWallSched_Files.h"

#include <QDir>
#include <QFileInfo>

namespace brs {

namespace {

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
    const QStringList entries =
        QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) names.insert(entry.toLower());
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
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            if (entry.lastIndexOf(QLatin1Char('.')) > 0 && IsPhantomFile(entry))
                sides[BaseOf(entry).toLower()] << dir.filePath(entry);
        found = FSides.insert(folder, sides);
    }
    QStringList sides = found->value(BaseOf(info.fileName()).toLower());
    sides.removeAll(FileName);
    return sides;
}

bool TFolderListing::Taken(const QString& Folder, const QString& Name, const QString& Base)
{
    const QSet<QString>& names = NamesIn(Folder);
    if (names.contains(Name.toLower())) return true;
    for (const QString& side : PhantomExtentions)
        if (names.contains((Base + side).toLower())) return true;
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
    names.insert(target.fileName().toLower());
    const QString base = target.dir().filePath(BaseOf(target.fileName()));
    for (const QString& side : sides) {
        const QString to = base + side.mid(side.lastIndexOf(QLatin1Char('.')));
        if (transfer(side, to))
            names.insert(QFileInfo(to).fileName().toLower());
        else
            qCWarning(lcShell) << "side file not transferred:" << side << "to" << to;
    }
    if (Move) FSides.remove(QFileInfo(Source).absolutePath());
    return true;
}

}  // namespace brs
