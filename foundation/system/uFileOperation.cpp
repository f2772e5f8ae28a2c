#include "uFileOperation.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace brs {


namespace fs = std::filesystem;

namespace {

fs::path PathOf(const QString& name) { return fs::path(QFile::encodeName(name).toStdString()); }
QString NameOf(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

// Asks a yes/no question unless the flags answer it with yes.
bool Confirmed(uint32_t flags, uint32_t answeringFlags, const QString& question, const QString& name)
{
    if (flags & answeringFlags) return true;
    return Ask(TranslateText(question).arg(name), {mbYes, mbNo}, mtConfirmation) == mrYes;
}

bool HasWildcard(const QString& source)
{
    const QString last = QFileInfo(source).fileName();
    return last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'));
}

// The items a source stands for: itself, or what its wildcard matches in its folder.
QStringList ExpandSource(const QString& source, uint32_t flags)
{
    if (!HasWildcard(source)) return {source};
    const QFileInfo info(source);
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!(flags & FOF_FILESONLY)) filters |= QDir::Dirs;
    QStringList items;
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList({info.fileName()}, filters, QDir::Name)) items << folder.filePath(name);
    return items;
}

// ---- Copies --------------------------------------------------------------------------------------------

// Copies a file (its bytes, permissions and last-write time) into a temporary file beside the target and
// renames that over the target: the target is never seen half written.
void CopyFileReplacing(const fs::path& source, const fs::path& target)
{
    const QString targetName = NameOf(target);
    QTemporaryFile temp(QFileInfo(targetName).absolutePath() + QStringLiteral("/.") + QFileInfo(targetName).fileName() +
                        QStringLiteral(".XXXXXX"));
    const QString tempName = temp.open() ? temp.fileName() : QString();
    if (tempName.isEmpty())
        throw fs::filesystem_error("cannot create a temporary file", target, std::make_error_code(std::errc::io_error));
    temp.close();
    const fs::path tempPath = PathOf(tempName);
    fs::copy_file(source, tempPath, fs::copy_options::overwrite_existing);
    fs::last_write_time(tempPath, fs::last_write_time(source));
    fs::rename(tempPath, target);
    temp.setAutoRemove(false);
}

void CopyItem(const fs::path& source, const fs::path& target)
{
    const fs::file_status status = fs::symlink_status(source);
    if (fs::is_symlink(status)) {
        if (fs::exists(fs::symlink_status(target))) fs::remove(target);
        fs::copy_symlink(source, target);
    } else if (fs::is_directory(status)) {
        fs::create_directories(target);
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            CopyItem(entry.path(), target / entry.path().filename());
    } else {
        CopyFileReplacing(source, target);
    }
}

void MoveItem(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    const bool mergeFolders = fs::is_directory(fs::symlink_status(source)) && fs::is_directory(fs::symlink_status(target));
    if (!mergeFolders) {
        fs::rename(source, target, error);
        if (!error) return;
        if (error != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", source, target, error);
    }
    CopyItem(source, target);  // another file system, or into an existing folder
    fs::remove_all(source);
}

// ---- One item -------------------------------------------------------------------------------------------

// Where a copied or moved item goes.
fs::path Destination(const QString& item, const QString& target, bool intoFolder)
{
    const fs::path to = PathOf(target);
    if (intoFolder || fs::is_directory(to)) return to / PathOf(item).filename();
    return to;
}

bool TransferItem(const QString& item, const QString& target, int operation, uint32_t flags, bool intoFolder)
{
    const fs::path source = PathOf(item);
    const fs::path destination = Destination(item, target, intoFolder);
    const fs::path parent = destination.parent_path();
    if (!parent.empty() && !fs::exists(parent)) {
        if (!Confirmed(flags, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR,
                       QStringLiteral("The folder \"%1\" does not exist. Do you want to create it?"), NameOf(parent)))
            return false;
        fs::create_directories(parent);
    }
    const fs::file_status there = fs::symlink_status(destination);
    if (fs::exists(there)) {
        if (fs::equivalent(source, destination)) return false;  // onto itself
        const bool sourceIsFolder = fs::is_directory(fs::symlink_status(source));
        if (sourceIsFolder != fs::is_directory(there)) return false;
        const QString question = sourceIsFolder
            ? QStringLiteral("The folder \"%1\" already exists. Do you want to copy into it and replace its files?")
            : QStringLiteral("The file \"%1\" already exists. Do you want to replace it?");
        if (!Confirmed(flags, FOF_NOCONFIRMATION, question, NameOf(destination))) return false;
    }
    if (operation == FO_MOVE)
        MoveItem(source, destination);
    else
        CopyItem(source, destination);
    return true;
}

bool RenameItem(const QString& item, const QString& target)
{
    const fs::path source = PathOf(item), destination = PathOf(target);
    // A name taken by another item is refused; the same item under another spelling is renamed.
    if (fs::exists(fs::symlink_status(destination)) && !fs::equivalent(source, destination)) return false;
    fs::rename(source, destination);
    return true;
}

bool DeleteItem(const QString& item, uint32_t flags)
{
    const bool toTrash = flags & FOF_ALLOWUNDO;
    const QString question = toTrash ? QStringLiteral("Do you want to move \"%1\" to the trash?")
                                     : QStringLiteral("Do you want to delete \"%1\" permanently?");
    if (!Confirmed(flags, FOF_NOCONFIRMATION, question, item)) return false;
    if (toTrash) {
        // The home trash lives in the data folder, which a new account may not have yet.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        return QFile::moveToTrash(item);
    }
    fs::remove_all(PathOf(item));
    return true;
}

bool OperateOn(const QString& item, const QString& target, int operation, uint32_t flags, bool intoFolder)
{
    if (!fs::exists(fs::symlink_status(PathOf(item)))) return false;
    switch (operation) {
    case FO_MOVE:
    case FO_COPY: return TransferItem(item, target, operation, flags, intoFolder);
    case FO_RENAME: return RenameItem(item, target);
    case FO_DELETE: return DeleteItem(item, flags);
    default: return false;
    }
}

}  // namespace

bool ShellFileOperation(const QString& Source, const QString& Target, int Operation, uint32_t Flags)
{
    try {
        if (Source.isEmpty() || (Operation != FO_DELETE && Target.isEmpty())) return false;
        const QStringList items = ExpandSource(Source, Flags);
        if (items.isEmpty()) return false;
        const bool intoFolder = HasWildcard(Source);
        bool done = true;
        for (const QString& item : items) done = OperateOn(item, Target, Operation, Flags, intoFolder) && done;
        return done;
    } catch (const fs::filesystem_error& e) {
        qCWarning(lcFoundation) << "File operation" << Operation << "on" << Source << "failed:" << e.what();
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "File operation" << Operation << "on" << Source << "failed:" << e.Message();
    }
    return false;
}

bool kvDeleteFile(const QString& FileName, bool Confirm, bool ToRecycleBin)
{
    return ShellFileOperation(FileName, {}, FO_DELETE, (ToRecycleBin ? FOF_ALLOWUNDO : 0) | (Confirm ? 0 : FOF_NOCONFIRMATION));
}

bool kvRenameFile(const QString& OldName, const QString& NewName)
{
    if (OldName == NewName) return true;
    if (!QFileInfo::exists(OldName)) return false;
    return ShellFileOperation(OldName, NewName, FO_RENAME, 0);
}

bool kvRenameFolder(const QString& OldName, const QString& NewName) { return kvRenameFile(OldName, NewName); }

bool kvMoveFile(const QString& Source, const QString& Target, bool Silent)
{
    if (Source == Target) return false;
    return ShellFileOperation(Source, Target, FO_MOVE, Silent ? FOF_SILENTSET : 0);
}

bool kvCopyFile(const QString& Source, const QString& Target, bool Silent)
{
    return ShellFileOperation(Source, Target, FO_COPY, Silent ? FOF_SILENTSET : 0);
}

bool kvCopyFolder(const QString& Source, const QString& Target) { return ShellFileOperation(Source, Target, FO_COPY, FOF_FILESONLY); }
bool kvMoveFolder(const QString& Source, const QString& Target) { return ShellFileOperation(Source, Target, FO_MOVE, FOF_FILESONLY); }

bool kvDeleteFolder(const QString& Folder, bool ToRecycleBin)
{
    return ShellFileOperation(Folder, {}, FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION | (ToRecycleBin ? FOF_ALLOWUNDO : 0));
}

void kvAddtoDocMenu(const QString& FileName) {}
void kvNotifyCreateFile(const QString& FileName) {}
void kvNotifyUpdateFile(const QString& FileName) {}

}  // namespace brs
