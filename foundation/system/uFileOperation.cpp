#include "uFileOperation.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "omPublic_File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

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

bool Exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// The items a source stands for: itself when an entry of that name exists (or when no expansion is asked
// for); otherwise what its pattern matches in its folder. Expanded tells which of the two it was.
QStringList ExpandSource(const QString& source, uint32_t flags, bool expand, bool& expanded)
{
    expanded = false;
    if (!expand || !HasWildcard(source) || Exists(PathOf(source))) return {source};
    expanded = true;
    const QFileInfo info(source);
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!(flags & FOF_FILESONLY)) filters |= QDir::Dirs;
    QStringList items;
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList({info.fileName()}, filters, QDir::Name)) items << folder.filePath(name);
    return items;
}

// Whether path is root or lies below it (both absolute and normal).
bool IsWithin(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Where a link points, as a normal absolute path (not followed any further). The folder holding the link
// is given in its canonical form.
fs::path LinkDestination(const fs::path& link, const fs::path& canonicalFolder)
{
    const fs::path text = fs::read_symlink(link);
    return (text.is_absolute() ? text : canonicalFolder / text).lexically_normal();
}

// ---- Other file systems inside a folder ------------------------------------------------------------------

std::optional<uint64_t> DeviceByLstat(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return std::nullopt;
    return uint64_t(st.st_dev);
}

TFolderDevice& FolderDevice()
{
    static TFolderDevice device = DeviceByLstat;
    return device;
}

// The mount points of the mount table, with its octal escapes (\040 for a blank) decoded.
std::vector<fs::path> MountPoints()
{
    std::vector<fs::path> points;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return points;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        const QByteArray& coded = fields[4];
        std::string point;
        for (qsizetype i = 0; i < coded.size(); ++i) {
            if (coded[i] == '\\' && i + 3 < coded.size()) {
                point += char(coded.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                point += coded[i];
            }
        }
        points.emplace_back(point);
    }
    return points;
}

// The first folder inside Folder (not Folder itself) on another file system than Folder, or a mount point
// inside it; empty when there is none. Links are not followed.
fs::path OtherFileSystemInside(const fs::path& folder)
{
    const fs::path root = fs::canonical(folder);
    for (const fs::path& point : MountPoints())
        if (point != root && IsWithin(point, root)) return point;
    const std::optional<uint64_t> device = FolderDevice()(NameOf(root));
    if (!device) return root;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink() || !it->is_directory()) continue;
        if (FolderDevice()(NameOf(it->path())) != device) return it->path();
    }
    return {};
}

// Throws when a folder holds another file system (the operation is refused before anything is touched).
void RefuseOtherFileSystemsInside(const fs::path& folder)
{
    const fs::path other = OtherFileSystemInside(folder);
    if (!other.empty())
        throw fs::filesystem_error("refused: another file system is mounted inside", folder, other,
                                   std::make_error_code(std::errc::device_or_resource_busy));
}

// ---- Copies --------------------------------------------------------------------------------------------

// Copies a file (its bytes, permissions and last-write time; a link is followed) into a temporary file
// beside the target and renames that over the target: the target is never seen half written, and a link
// at the target's name is replaced, never written through.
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

// One copy of a tree: where it comes from and goes to, and the folders already entered (by device and
// inode), so that links to folders outside the tree cannot make it endless.
class TTreeCopy {
public:
    TTreeCopy(const fs::path& sourceRoot, const fs::path& targetRoot)
        : FSourceRoot(fs::canonical(sourceRoot)), FTargetRoot(fs::absolute(targetRoot))
    {
    }

    // Copies the root: a link there stands for what it points to.
    void CopyRoot()
    {
        const fs::file_status status = fs::status(FSourceRoot);
        if (fs::is_directory(status))
            CopyFolder(FSourceRoot, FTargetRoot);
        else
            CopyFile(FSourceRoot, status, FTargetRoot);
    }

private:
    void CopyFolder(const fs::path& source, const fs::path& target)
    {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0)
            throw fs::filesystem_error("cannot read folder", source, std::error_code(errno, std::generic_category()));
        if (!FEntered.insert({st.st_dev, st.st_ino}).second) return;  // a link led back to a folder copied already
        fs::create_directories(target);
        if (::stat(target.c_str(), &st) == 0) FEntered.insert({st.st_dev, st.st_ino});  // never into the copy itself
        const fs::path folder = fs::canonical(source);
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            CopyEntry(entry.path(), folder, target / entry.path().filename());
    }

    void CopyEntry(const fs::path& source, const fs::path& canonicalFolder, const fs::path& target)
    {
        const fs::file_status status = fs::symlink_status(source);
        if (fs::is_symlink(status)) return CopyLink(source, canonicalFolder, target);
        if (fs::is_directory(status)) return CopyFolder(source, target);
        CopyFile(source, status, target);
    }

    // Only plain files have content to copy: a pipe, socket or device is refused (reading a pipe would wait).
    static void CopyFile(const fs::path& source, const fs::file_status& status, const fs::path& target)
    {
        if (!fs::is_regular_file(status))
            throw fs::filesystem_error("not a plain file", source, std::make_error_code(std::errc::not_supported));
        CopyFileReplacing(source, target);
    }

    // A link into the tree stays a link (an absolute one is pointed at the same place in the copy); a link
    // out of it is replaced by a copy of what it points to; a dangling one keeps pointing where it did.
    void CopyLink(const fs::path& source, const fs::path& canonicalFolder, const fs::path& target)
    {
        const fs::path text = fs::read_symlink(source);
        const fs::path destination = LinkDestination(source, canonicalFolder);
        if (Exists(target)) fs::remove(target);
        if (IsWithin(destination, FSourceRoot)) {
            fs::create_symlink(text.is_absolute() ? FTargetRoot / destination.lexically_relative(FSourceRoot) : text, target);
        } else if (!fs::exists(fs::status(source))) {
            qCWarning(lcFoundation) << "Link" << NameOf(source) << "points to nothing; copied as a link";
            fs::create_symlink(destination, target);
        } else if (fs::is_directory(fs::status(source))) {
            CopyFolder(source, target);
        } else {
            CopyFile(source, fs::status(source), target);
        }
    }

    fs::path FSourceRoot, FTargetRoot;
    std::set<std::pair<dev_t, ino_t>> FEntered;
};

void CopyItem(const fs::path& source, const fs::path& target) { TTreeCopy(source, target).CopyRoot(); }

// Whether a rename of the folder would break a link in it: a relative one that points out of it, or an
// absolute one that points into it.
bool RenameBreaksLinks(const fs::path& folder)
{
    const fs::path root = fs::canonical(folder);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink()) continue;
        const bool relative = fs::read_symlink(it->path()).is_relative();
        if (relative != IsWithin(LinkDestination(it->path(), it->path().parent_path()), root)) return true;
    }
    return false;
}

// Removes a target that did not exist before, unless told to keep it: a failed copy leaves nothing behind.
class TNewTargetGuard {
public:
    explicit TNewTargetGuard(const fs::path& target) : FTarget(target), FNew(!Exists(target)) {}
    ~TNewTargetGuard()
    {
        std::error_code error;
        if (FNew) fs::remove_all(FTarget, error);
    }
    TNewTargetGuard(const TNewTargetGuard&) = delete;
    TNewTargetGuard& operator=(const TNewTargetGuard&) = delete;
    void Keep() { FNew = false; }

private:
    fs::path FTarget;
    bool FNew;
};

void MoveItem(const fs::path& source, const fs::path& target)
{
    const fs::file_status status = fs::symlink_status(source);
    if (fs::is_symlink(status)) {  // what it points to goes to the target; the link itself goes away
        CopyItem(source, target);
        fs::remove(source);
        return;
    }
    const bool isFolder = fs::is_directory(status);
    const bool mergeFolders = isFolder && fs::is_directory(fs::symlink_status(target));
    if (!mergeFolders && !(isFolder && RenameBreaksLinks(source))) {
        std::error_code error;
        fs::rename(source, target, error);
        if (!error) return;
        if (error != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", source, target, error);
    }
    // Another file system, into an existing folder, or links to keep: the source goes only when the copy
    // is complete (a failed copy throws before, and what it made of a new target goes again).
    if (isFolder) RefuseOtherFileSystemsInside(source);
    TNewTargetGuard guard(target);
    CopyItem(source, target);
    guard.Keep();
    fs::remove_all(source);
}

// ---- One item -------------------------------------------------------------------------------------------

// Where a copied or moved item goes: into Target when it is a folder or is named as one (a trailing
// slash: a folder that may not exist yet).
fs::path Destination(const QString& item, const QString& target, bool intoFolder)
{
    const fs::path to = PathOf(target);
    if (intoFolder || target.endsWith(QLatin1Char('/')) || fs::is_directory(to)) return to / PathOf(item).filename();
    return to;
}

// A folder (followed through a link) copied or moved to itself or below itself.
bool IntoItself(const fs::path& source, const fs::path& destination)
{
    if (!fs::is_directory(fs::status(source))) return false;
    return IsWithin(fs::weakly_canonical(fs::absolute(destination)), fs::canonical(source));
}

bool TransferItem(const QString& item, const QString& target, int operation, uint32_t flags, bool intoFolder)
{
    const fs::path source = PathOf(item);
    const fs::path destination = Destination(item, target, intoFolder);
    if (!fs::exists(fs::status(source))) {
        qCWarning(lcFoundation) << "Link" << item << "points to nothing";
        return false;
    }
    if (IntoItself(source, destination)) {
        qCWarning(lcFoundation) << "Folder" << item << "cannot go into itself:" << NameOf(destination);
        return false;
    }
    const fs::path parent = destination.parent_path();
    if (!parent.empty() && !fs::exists(parent)) {
        if (!Confirmed(flags, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR,
                       QStringLiteral("The folder \"%1\" does not exist. Do you want to create it?"), NameOf(parent)))
            return false;
        fs::create_directories(parent);
    }
    const fs::file_status there = fs::symlink_status(destination);
    if (fs::exists(there)) {
        if (fs::equivalent(source, destination)) {
            qCWarning(lcFoundation) << item << "cannot be copied or moved onto itself";
            return false;
        }
        const bool sourceIsFolder = fs::is_directory(fs::status(source));
        if (sourceIsFolder != fs::is_directory(there)) {
            qCWarning(lcFoundation) << (sourceIsFolder ? "Folder" : "File") << item << "cannot replace the"
                                    << (sourceIsFolder ? "file" : "folder") << NameOf(destination);
            return false;
        }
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

// ---- Deleting -------------------------------------------------------------------------------------------

// A path in the trash's percent-encoding: every byte but letters, digits, "-._~" and "/" as %XX.
QByteArray TrashEncoded(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }

// Qt writes the original path of a trashed item into its info file as it is; the trash's readers decode
// it, so a name holding "%20" would come back as a blank. The line is written again, encoded, when it holds
// the plain absolute path or the plain path relative to the trash's top folder; anything else is left.
void EncodeTrashInfoPath(const QString& original, const QString& inTrash)
{
    const QFileInfo trashed(inTrash);
    const QString infoName = trashed.dir().filePath(QStringLiteral("../info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
    QFile info(infoName);
    if (!info.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "Trash info" << infoName << "cannot be read:" << info.errorString();
        return;
    }
    QList<QByteArray> lines = info.readAll().split('\n');
    info.close();
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path=")) continue;
        const QString written = QString::fromUtf8(line.mid(5));
        if (written != original && !original.endsWith(QLatin1Char('/') + written)) break;
        const QByteArray encoded = "Path=" + TrashEncoded(written);
        changed = encoded != line;
        line = encoded;
        break;
    }
    if (!changed) return;
    try {
        WriteFileAtomically(infoName, [&lines](QIODevice& out) { out.write(lines.join('\n')); });
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "Trash info" << infoName << "cannot be written:" << e.Message();
    }
}

bool MoveToTrash(const QString& item)
{
    // The home trash lives in the data folder, which a new account may not have yet. An item on the home
    // file system can only go there: when that trash cannot be made, the item stays where it is (Qt would
    // otherwise file it below the working folder).
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const bool homeTrash = QDir().mkpath(dataHome + QStringLiteral("/Trash"));
    const QString original = QDir::cleanPath(QFileInfo(item).absoluteFilePath());
    if (!homeTrash && QStorageInfo(original) == QStorageInfo(QDir::home())) {
        qCWarning(lcFoundation) << "No trash can be made in" << dataHome << "for" << original;
        return false;
    }
    QString inTrash;
    if (!QFile::moveToTrash(item, &inTrash)) return false;
    if (QFileInfo(inTrash).isRelative()) {
        // Not a trash at all: the item goes back.
        const QString misplaced = QFileInfo(inTrash).absoluteFilePath();
        QFile::remove(QFileInfo(misplaced).dir().filePath(QStringLiteral("../info/")) + QFileInfo(misplaced).fileName() +
                      QStringLiteral(".trashinfo"));
        if (!QFile::rename(misplaced, original))
            qCWarning(lcFoundation) << original << "was moved to" << misplaced << "and could not be moved back";
        qCWarning(lcFoundation) << "No trash could be found for" << original;
        return false;
    }
    EncodeTrashInfoPath(original, inTrash);
    return true;
}

bool IsMountPoint(const fs::path& folder)
{
    struct stat own {}, parent {};
    if (::stat(folder.c_str(), &own) != 0 || ::stat(folder.parent_path().c_str(), &parent) != 0) return true;
    if (own.st_dev != parent.st_dev || own.st_ino == parent.st_ino) return true;
    const QStorageInfo storage(NameOf(folder));
    return storage.isValid() && PathOf(storage.rootPath()) == folder;
}

// The name without trailing slashes, which would make a link to a folder stand for the folder.
QString WithoutTrailingSlashes(QString name)
{
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
    return name;
}

bool DeleteItem(const QString& named, uint32_t flags)
{
    const QString item = WithoutTrailingSlashes(named);
    if (IsDeletionRefused(item)) {
        qCWarning(lcFoundation) << "Deleting" << item << "is refused";
        return false;
    }
    const fs::path path = PathOf(item);
    if (fs::is_directory(fs::symlink_status(path))) RefuseOtherFileSystemsInside(path);
    const bool toTrash = flags & FOF_ALLOWUNDO;
    const QString question = toTrash ? QStringLiteral("Do you want to move \"%1\" to the trash?")
                                     : QStringLiteral("Do you want to delete \"%1\" permanently?");
    if (!Confirmed(flags, FOF_NOCONFIRMATION, question, item)) return false;
    if (toTrash) return MoveToTrash(item);
    fs::remove_all(PathOf(item));
    return true;
}

bool OperateOn(const QString& item, const QString& target, int operation, uint32_t flags, bool intoFolder)
{
    if (!Exists(PathOf(item))) return false;
    switch (operation) {
    case FO_MOVE:
    case FO_COPY: return TransferItem(item, target, operation, flags, intoFolder);
    case FO_RENAME: return RenameItem(item, target);
    case FO_DELETE: return DeleteItem(item, flags);
    default: return false;
    }
}

bool FileOperation(const QString& Source, const QString& Target, int Operation, uint32_t Flags, bool Expand)
{
    try {
        if (Source.isEmpty() || (Operation != FO_DELETE && Target.isEmpty())) return false;
        bool expanded = false;
        const QStringList items = ExpandSource(Source, Flags, Expand, expanded);
        if (items.isEmpty()) return false;
        bool done = true;
        for (const QString& item : items) done = OperateOn(item, Target, Operation, Flags, expanded) && done;
        return done;
    } catch (const fs::filesystem_error& e) {
        qCWarning(lcFoundation) << "File operation" << Operation << "on" << Source << "failed:" << e.what();
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "File operation" << Operation << "on" << Source << "failed:" << e.Message();
    }
    return false;
}


// ---- Copies and moves that never replace -------------------------------------------------------------------

// A descriptor closed at the end of its scope.
class TDescriptor {
public:
    explicit TDescriptor(int Fd = -1) : FFd(Fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// Copies what is left of In to Out from their offsets: in the kernel where both file systems allow it, else
// through a buffer. 0 or the errno of the failure.
int CopyContent(int In, int Out)
{
    bool copied = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0 && copied) return 0;
        if (n < 0 && errno == EINTR) continue;
        // Nothing copied yet (a file system that reports no content this way), or no kernel copy between these
        // two: the rest goes through the buffer.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            break;
        return errno;
    }
    std::vector<char> buffer(size_t(256) * 1024);
    for (;;) {
        const ssize_t n = ::read(In, buffer.data(), buffer.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(Out, buffer.data() + written, size_t(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += w;
        }
    }
}

// Gives the copy the source's permissions and times.
int CopyAttributes(int Out, const struct stat& Source)
{
    if (::fchmod(Out, Source.st_mode & 07777) != 0) return errno;
    const struct timespec times[2] = {Source.st_atim, Source.st_mtim};
    if (::futimens(Out, times) != 0) return errno;
    return 0;
}

QByteArray FolderOf(const QByteArray& Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : Path.left(slash);
}

// Renames without replacing; a file system that does not know the flag gets a hard link and the old name
// removed. 0 or the errno.
int RenameNoReplace(const char* From, const char* To)
{
    if (::renameat2(AT_FDCWD, From, AT_FDCWD, To, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(From, To) != 0) return errno;
    ::unlink(From);
    return 0;
}

// The copy through a hidden temporary file beside the target, for a file system without unnamed files.
int CopyThroughTemporary(int In, const struct stat& Source, const QByteArray& Target)
{
    const qsizetype slash = Target.lastIndexOf('/');
    QByteArray pattern = Target.left(slash + 1) + '.' + Target.mid(slash + 1) + ".XXXXXX";
    TDescriptor out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (out.Fd() < 0) return errno;
    int error = CopyContent(In, out.Fd());
    if (!error) error = CopyAttributes(out.Fd(), Source);
    if (!error) error = RenameNoReplace(pattern.constData(), Target.constData());
    if (error) ::unlink(pattern.constData());
    return error;
}

// 0 or the errno of the failure; the target is there only on success.
int CopyNoReplace(const QByteArray& Source, const QByteArray& Target)
{
    TDescriptor in(::open(Source.constData(), O_RDONLY | O_CLOEXEC));
    if (in.Fd() < 0) return errno;
    struct stat st {};
    if (::fstat(in.Fd(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Written unnamed, then linked in: the name appears only with the whole content, a taken name fails
    // the link, and an interrupted copy leaves nothing at all.
    TDescriptor out(::open(FolderOf(Target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.Fd() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return CopyThroughTemporary(in.Fd(), st, Target);
        return errno;
    }
    if (const int error = CopyContent(in.Fd(), out.Fd())) return error;
    if (const int error = CopyAttributes(out.Fd(), st)) return error;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out.Fd());
    if (::linkat(AT_FDCWD, self, AT_FDCWD, Target.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: linking the descriptor itself needs a privilege the user may have.
    if (::linkat(out.Fd(), "", AT_FDCWD, Target.constData(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

int MoveNoReplace(const QByteArray& Source, const QByteArray& Target)
{
    struct stat st {};
    if (::lstat(Source.constData(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // A link stands for what it points to: that is copied, then the link goes.
    if (!S_ISLNK(st.st_mode)) {
        const int error = RenameNoReplace(Source.constData(), Target.constData());
        if (error != EXDEV) return error;
    }
    if (const int error = CopyNoReplace(Source, Target)) return error;
    if (::unlink(Source.constData()) != 0) {
        // The source stays: so does nothing else.
        const int error = errno;
        ::unlink(Target.constData());
        return error;
    }
    return 0;
}

bool Reported(int Error, const char* What, const QString& Source, const QString& Target)
{
    if (Error == 0) return true;
    qCWarning(lcFoundation) << What << Source << "to" << Target << "failed:" << std::strerror(Error);
    errno = Error;
    return false;
}
}  // namespace

bool ShellFileOperation(const QString& Source, const QString& Target, int Operation, uint32_t Flags)
{
    return FileOperation(Source, Target, Operation, Flags, true);
}

bool IsDeletionRefused(const QString& Item)
{
    const QString name = WithoutTrailingSlashes(Item);
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) return true;
    std::error_code error;
    const fs::path path = PathOf(name);
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || fs::is_symlink(status) || !fs::is_directory(status)) return false;
    const fs::path folder = fs::canonical(path, error);
    if (error) return true;
    const fs::path home = fs::weakly_canonical(PathOf(QDir::homePath()), error);
    if (folder == folder.root_path() || (!error && IsWithin(home, folder))) return true;
    return IsMountPoint(folder);
}

TFolderDevice SetFolderDevice(TFolderDevice Device)
{
    TFolderDevice old = std::move(FolderDevice());
    FolderDevice() = Device ? std::move(Device) : TFolderDevice(DeviceByLstat);
    return old;
}

bool kvDeleteFile(const QString& FileName, bool Confirm, bool ToRecycleBin)
{
    return FileOperation(FileName, {}, FO_DELETE, (ToRecycleBin ? FOF_ALLOWUNDO : 0) | (Confirm ? 0 : FOF_NOCONFIRMATION), false);
}

bool kvRenameFile(const QString& OldName, const QString& NewName)
{
    if (OldName == NewName) return true;
    if (!QFileInfo::exists(OldName)) return false;
    return FileOperation(OldName, NewName, FO_RENAME, 0, false);
}

bool kvRenameFolder(const QString& OldName, const QString& NewName) { return kvRenameFile(OldName, NewName); }

bool kvMoveFile(const QString& Source, const QString& Target, bool Silent)
{
    if (Source == Target) return false;
    return FileOperation(Source, Target, FO_MOVE, Silent ? FOF_SILENTSET : 0, false);
}

bool kvCopyFile(const QString& Source, const QString& Target, bool Silent)
{
    return FileOperation(Source, Target, FO_COPY, Silent ? FOF_SILENTSET : 0, false);
}

bool CopyFileNoReplace(const QString& Source, const QString& Target)
{
    return Reported(CopyNoReplace(QFile::encodeName(Source), QFile::encodeName(Target)), "Copying", Source, Target);
}

bool MoveFileNoReplace(const QString& Source, const QString& Target)
{
    return Reported(MoveNoReplace(QFile::encodeName(Source), QFile::encodeName(Target)), "Moving", Source, Target);
}

bool kvCopyFolder(const QString& Source, const QString& Target) { return ShellFileOperation(Source, Target, FO_COPY, FOF_FILESONLY); }
bool kvMoveFolder(const QString& Source, const QString& Target) { return ShellFileOperation(Source, Target, FO_MOVE, FOF_FILESONLY); }

bool kvDeleteFolder(const QString& Folder, bool ToRecycleBin)
{
    return FileOperation(Folder, {}, FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION | (ToRecycleBin ? FOF_ALLOWUNDO : 0), false);
}

void kvAddtoDocMenu(const QString& FileName) {}
void kvNotifyCreateFile(const QString& FileName) {}
void kvNotifyUpdateFile(const QString& FileName) {}

}  // namespace brs
