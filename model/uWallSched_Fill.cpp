// Filling collections from the file system, rebuilding their thumbnails, and copying a collection tree with
// its image files out to a folder structure and back.
//
// A folder is listed in one pass of readdir: the entry's type comes from the listing (a link or an unknown
// type is asked once), names that begin with "." are hidden, and each folder is identified by its device and
// inode so that one reached again through a link is not read twice. The medium of the files is asked once
// per folder; each image file is asked once for its size and time.
//
// Filling collections from folders (one listing pass, dot files hidden, folders reached through links read once, a
// cancel check) and file lists (the medium asked once per folder), RefreshThumbs, and the export of a collection
// tree with its files into "Coll" folders and its import back (every copy through a temporary file renamed into
// place; no linked folder or file followed, read-only files spared)
#include "uWallSched_Collections.h"
#include "uWallSched_Exchange.h"
#include "uWallSched_Files.h"
#include "uWallSched_Medium.h"
#include "uWallSched_Moved.h"
#include "uWallSched_Settings.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/FileFacts.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <optional>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

const QLatin1Char Separator('/');

// The folder without trailing separators ("/" stays "/").
QString WithoutSeparator(const QString& Folder)
{
    QString f = Folder;
    while (f.size() > 1 && f.endsWith(Separator)) f.chop(1);
    return f;
}

QString Join(const QString& Folder, const QString& Name)
{
    return Folder.endsWith(Separator) ? Folder + Name : Folder + Separator + Name;
}

// The folder above Folder ("/a" gives "/"), empty for the root.
QString ParentFolder(const QString& Folder)
{
    if (Folder == QLatin1String("/")) return {};
    const qsizetype at = Folder.lastIndexOf(Separator);
    if (at < 0) return {};
    return at == 0 ? QStringLiteral("/") : Folder.left(at);
}

// The part of a stored file name after its last "/" or "\" (models made on Windows hold "\"); empty for a
// part that cannot name a file in a folder ("", "." and "..").
QString StoredNamePart(const QString& FileName)
{
    const qsizetype at = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = FileName.mid(at + 1);
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId& Other) const { return Device == Other.Device && Inode == Other.Inode; }
};
size_t qHash(const TFileId& Id, size_t Seed = 0) { return qHashMulti(Seed, quint64(Id.Device), quint64(Id.Inode)); }

bool IdOf(const QString& Path, TFileId& Id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0) return false;
    Id = {st.st_dev, st.st_ino};
    return true;
}

// Whether two names are one file: the same path, or the same device and inode.
bool IsSameFileOnDisk(const QString& A, const QString& B)
{
    if (A == B) return true;
    TFileId a, b;
    return IdOf(A, a) && IdOf(B, b) && a == b;
}

// No write bit for anyone (as FileReadOnly sets it; root can write any file, so access() would not tell).
bool IsReadOnlyFile(const QString& FileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(FileName).constData(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// A regular file that is not a link (an import copies only such a file over a user's image).
bool IsPlainFile(const QString& FileName)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(FileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies Source over Target through a temporary file beside Target, renamed over it once complete, with
// Source's last-write time. False (logged) on any failure; Target is then as it was and no temporary is left.
bool CopyFileSafely(const QString& Source, const QString& Target)
{
    try {
        QFile in(Source);
        if (!in.open(QIODevice::ReadOnly)) {
            qCWarning(lcModel) << "cannot read" << Source << in.errorString();
            return false;
        }
        TAtomicFile out(Target);
        QFile& device = out.Device();
        QByteArray block;
        while (!(block = in.read(1 << 20)).isEmpty())
            if (device.write(block) != block.size())
                throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(Target, device.errorString()));
        if (in.error() != QFile::NoError)
            throw EReadError(QStringLiteral("Cannot read \"%1\": %2").arg(Source, in.errorString()));
        if (!device.flush())
            throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(Target, device.errorString()));
        device.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
        out.Commit();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "copy of" << Source << "to" << Target << "failed:" << e.Message();
        return false;
    }
}

// The medium of the files of one folder, asked of the volume once and then given to each record.
class TFolderMedium {
public:
    void Apply(TImageItem& Scratch)
    {
        const QString folder = Scratch.FileName.left(std::max<qsizetype>(Scratch.FileName.lastIndexOf(Separator), 0));
        if (!FKnown || folder != FFolder) {
            Scratch.UpdateFileInfoBase();
            FFolder = folder;
            FType = Scratch.MediumType();
            FName = Scratch.MediumName();
            FSerial = Scratch.MediumSerial();
            FKnown = true;
            return;
        }
        Scratch.SetMediumType(FType);
        Scratch.SetMediumName(FName);
        Scratch.SetMediumSerial(FSerial);
    }

private:
    bool FKnown = false;
    QString FFolder;
    TMediumType FType = mtFixed;
    QString FName;
    int32_t FSerial = 0;
};

// FileSize and FileStamp of the record's file from one look at it: the values SizeOfFile and FileStamp give
// (local time, even seconds).
void TakeFileFacts(TImageItem& Item)
{
    const TFileFacts facts = ReadFileFacts(Item.FileName);
    Item.FileSize = TImageItem::FileSizeOf(facts.FileBytes);
    Item.FileStamp = facts.Stamp;
}

}  // namespace

// ---- Filling from a list of files --------------------------------------------------------------------

void TImageCollection::ReadFromFileList(TStrings* FileList) { ReadFileList(FileList, {}); }

void TImageCollection::ReadFileList(TStrings* FileList, const TFillCancelCheck& Cancelled)
{
    if (!FileList) return;
    TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
    TFolderMedium medium;
    for (int i = 0; i < FileList->Count(); ++i) {
        if (Cancelled && Cancelled()) break;
        try {
            const QString name = (*FileList)[i];
            if (!IsSupportedImageFile(name)) continue;
            scratch->FileName = name;
            medium.Apply(*scratch);
            TakeFileFacts(*scratch);
            if (!FFromExplorer && FindFileName(scratch->FileName, scratch->MediumType(), scratch->MediumName(),
                                               scratch->MediumSerial(), true, false))
                continue;
            TImageItem* item = FItems->Add();
            item->FileName = scratch->FileName;
            item->SetMediumName(scratch->MediumName());
            item->SetMediumType(scratch->MediumType());
            item->SetMediumSerial(scratch->MediumSerial());
            item->FileSize = scratch->FileSize;
            item->FileStamp = scratch->FileStamp;
            if (auto* carried = dynamic_cast<TImageItem*>(FileList->Objects(i))) {
                if (SearchCollection) {
                    item->SetOriginal(carried);
                } else {
                    TOMObject* original = item->Original();
                    const QString guid = item->GUID();
                    const QString file = item->FileName;
                    item->BaseAssign(carried, true);
                    item->SetOriginal(original);
                    item->SetGUID(guid);
                    item->FileName = file;
                }
            }
        } catch (const Exception& e) {
            qCWarning(lcModel) << "file list entry skipped:" << e.Message();
        }
    }
}

// ---- Filling from a folder -------------------------------------------------------------------------

struct TImageCollection::TFolderRead {
    TFillCancelCheck Cancelled;
    QSet<TFileId> Visited;
    bool Stopped() { return Cancelled && Cancelled(); }
};

void TImageCollection::ReadFromFolder(const QString& Folder, bool Recursive, bool Flat, int MaxImages,
                                      int MaxLevels, int Level, bool AddParentEntry, const TFillCancelCheck& Cancelled)
{
    if (Folder.isEmpty()) return;
    TFolderRead read{Cancelled, {}};
    // The caller's folder must be readable: its failure is the caller's to hear.
    const QString folder = WithoutSeparator(Folder);
    if (DIR* probe = ::opendir(QFile::encodeName(folder).constData())) ::closedir(probe);
    else
        throw Exception(QStringLiteral("Cannot read the folder \"%1\": %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    ReadFolderLevel(read, folder, Recursive, Flat, MaxImages, MaxLevels, Level, AddParentEntry);
}

void TImageCollection::ReadFolderLevel(TFolderRead& Read, const QString& Folder, bool Recursive, bool Flat,
                                       int MaxImages, int MaxLevels, int Level, bool AddParentEntry)
{
    if (Folder.isEmpty()) return;
    const bool recursive = Recursive && !FFromExplorer;
    const QString folder = WithoutSeparator(Folder);
    const QByteArray encoded = QFile::encodeName(folder);

    TFileId id;
    if (IdOf(folder, id)) {
        if (Read.Visited.contains(id)) return;  // reached again through a link
        Read.Visited.insert(id);
    }
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        qCWarning(lcModel) << "folder skipped:" << folder << std::strerror(errno);
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);

    CollectionDescription()->Clear();
    const QString namePart = folder == QLatin1String("/") ? QString() : folder.mid(folder.lastIndexOf(Separator) + 1);
    if (FFromExplorer) {
        CollectionName = namePart;
    } else if (CollectionName.isEmpty()) {
        CollectionName = namePart;
        if (CollectionName.isEmpty()) {
            TVolumeInformation info;
            if (GetVolumeInformation(folder, info)) CollectionName = info.VolumeName.trimmed();
        }
        if (CollectionName.isEmpty()) CollectionName = folder;
    }
    CollectionSource = folder;

    TStringList files;
    QStringList folders;
    const bool explorerFolders = FFromExplorer && MaxImages == -1;
    while (const dirent* entry = ::readdir(dir)) {
        if (Read.Stopped()) break;
        const char* raw = entry->d_name;
        const bool dot = std::strcmp(raw, ".") == 0;
        const bool dotdot = std::strcmp(raw, "..") == 0;
        if (raw[0] == '.' && !dot && !dotdot) continue;  // hidden
        const QString name = QFile::decodeName(raw);
        const QString path = Join(folder, name);
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (explorerFolders && isDir) {
            if (dot) continue;
            QString target;
            if (dotdot) {
                if (AddParentEntry) target = ParentFolder(folder);
            } else {
                target = path;
            }
            if (target.isEmpty() || SubFolders()->FindSource(target)) continue;
            TImageCollection* sub = SubFolders()->Add();
            if (dotdot) {
                sub->CollectionName = TranslateText(QStringLiteral("Up (..)"));
                sub->UpToParentEntry = true;
            } else {
                sub->CollectionName = name;
            }
            sub->CollectionSource = target;
            sub->SetFromExplorer(true);
            if (!dotdot) {
                TStringList found;
                SearchFolderEx(target, ToCommaText(SupportedExtentions), found, 0,
                               MaxLevels == -1 && RecursiveFolderLoad, -1, {}, nullptr, QString(), true);
                if (found.Count() > 0) sub->ReadFileList(&found, Read.Cancelled);
            }
            continue;
        }
        if (dot || dotdot) continue;
        if (!isDir && IsSupportedImageFile(name)) files.Add(path);
        else if (isDir) folders << path;
        if (MaxImages != -1 && files.Count() + TotalImages() >= MaxImages) break;
    }

    ReadFileList(&files, Read.Cancelled);

    const bool roomLeft = MaxImages == -1 || TotalImages() < MaxImages;
    if (!roomLeft || !recursive || folders.isEmpty() || (MaxLevels != -1 && Level >= MaxLevels)) return;
    for (const QString& sub : std::as_const(folders)) {
        if (Read.Stopped()) break;
        TImageCollection* target = this;
        if (!Flat) {
            target = SubFolders()->Add();
            target->SetFromExplorer(FFromExplorer);
            target->SetFromCatalog(FFromCatalog);
            target->SetFromGallery(FromGallery());
        }
        target->ReadFolderLevel(Read, sub, Recursive, Flat, MaxImages, MaxLevels, Level + 1, true);
        const bool full = MaxImages != -1 && TotalImages() >= MaxImages;
        if (!Flat && target->TotalImages() == 0) Free(target);
        if (full) break;
    }
}

void TImageCollection::ReadFolder(const QString& Folder, bool Recursive)
{
    ReadFromFolder(Folder, Recursive, false, -1, -1, 1, true);
}

// ---- Files that went -----------------------------------------------------------------------------------

TFileTrail TrailOf(const QString& FileName)
{
    TFileTrail trail;
    trail.Facts = ReadFileFacts(FileName);
    TFileId id;
    if (trail.Facts.Exists && IdOf(FileName, id)) {
        trail.Device = uint64_t(id.Device);
        trail.Inode = uint64_t(id.Inode);
    }
    return trail;
}

int FollowMovedFiles(TImageCollection& Collection, const QHash<const TImageItem*, TFileTrail>& Known)
{
    TImageItems* items = Collection.Items();
    QSet<QString> listed;   // the names the own records hold
    for (int i = 0; i < items->Count(); ++i) listed.insert(items->Items(i)->FileName);
    // A record's stamp is the file's local time when a folder read it, its UTC time when it was updated on
    // its own (UpdateFileInfo): a candidate carries both.
    struct TCandidate {
        QString Path;
        TFileFacts Facts;
        TFileId Id;
        TDateTime StampGMT;
    };
    // The image files of each folder looked at that no record names, read once; none for a folder that
    // cannot be read.
    QHash<QString, std::optional<std::vector<TCandidate>>> folders;
    const auto unlisted = [&](const QString& Folder) -> std::optional<std::vector<TCandidate>>& {
        auto it = folders.find(Folder);
        if (it != folders.end()) return *it;
        std::optional<std::vector<TCandidate>> found;
        DIR* dir = ::opendir(QFile::encodeName(Folder).constData());
        if (dir) {
            const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
            found.emplace();
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                const QString path = Join(Folder, QFile::decodeName(entry->d_name));
                if (listed.contains(path) || !IsSupportedImageFile(path)) continue;
                const TFileFacts facts = ReadFileFacts(path);
                TFileId id;
                if (facts.Exists && QFileInfo(path).isFile() && IdOf(path, id)) found->push_back({path, facts, id, FileStampGMT(path)});
            }
        }
        return *folders.insert(Folder, std::move(found));
    };
    int changed = 0;
    for (int i = items->Count() - 1; i >= 0; --i) {
        TImageItem* item = items->Items(i);
        const QString name = item->FileName;
        if (name.isEmpty() || !item->MediumLoaded() || ReadFileFacts(name).Exists) continue;
        const qsizetype cut = name.lastIndexOf(Separator);
        if (cut < 0) continue;
        const QString folder = cut == 0 ? QStringLiteral("/") : name.left(cut);
        const auto trail = Known.constFind(item);
        const TFileFacts was = trail != Known.cend() ? trail->Facts : TFileFacts{true, item->FileStamp, item->FileSize};
        const auto same = [&was](const TFileFacts& Facts, TDateTime StampGMT) {
            return Facts.Exists && was.Stamp > 0 && (Facts.Stamp == was.Stamp || StampGMT == was.Stamp) &&
                   TImageItem::FileSizeOf(Facts.FileBytes) == TImageItem::FileSizeOf(was.FileBytes);
        };
        QString moved;
        if (trail != Known.cend() && !trail->NewName.isEmpty() && trail->NewName != name &&
            !listed.contains(trail->NewName) && QFileInfo(trail->NewName).isFile() && same(ReadFileFacts(trail->NewName), FileStampGMT(trail->NewName)))
            moved = trail->NewName;
        std::optional<std::vector<TCandidate>>& candidates = unlisted(folder);
        if (moved.isEmpty()) {
            if (!candidates) continue;   // the folder cannot be read: nothing is known of the file
            const bool identified = trail != Known.cend() && trail->Inode != 0;
            int matches = 0;
            for (const TCandidate& c : *candidates)
                if (identified ? uint64_t(c.Id.Device) == trail->Device && uint64_t(c.Id.Inode) == trail->Inode
                               : same(c.Facts, c.StampGMT)) {
                    ++matches;
                    moved = c.Path;
                }
            if (matches > 1) continue;   // which one it became cannot be told
        }
        ++changed;
        if (moved.isEmpty()) {
            Free(item);
            continue;
        }
        // A name that was the file's (as the thumbnail reader sets it) follows the file.
        if (item->GetImageName() == QFileInfo(name).fileName()) item->SetImageName(QFileInfo(moved).fileName());
        item->FileName = moved;
        item->SetHintText(QString());
        listed.insert(moved);
        if (candidates)
            std::erase_if(*candidates, [&moved](const TCandidate& c) { return c.Path == moved; });
    }
    return changed;
}

// ---- Thumbnails ----------------------------------------------------------------------------------------

void TImageCollection::RefreshThumbs(bool Recursive, const TRefreshThumbsEvent& Callback, void* CallbackData)
{
    TOwnedPtr<TResizeSettings> settings(NewObject<TResizeSettings>());
    for (int i = FItems->Count() - 1; i >= 0; --i) {
        TImageItem* item = FItems->Items(i);
        if (QFileInfo::exists(item->FileName)) {
            if (Callback) Callback(CallbackData, item);
            settings->Reset();
            settings->Width = item->ThumbWidth();
            item->CreateThumb(settings.get(), false, false, false, false);
        } else if (item->MediumLoaded()) {
            Free(item);
        }
    }
    if (Recursive)
        for (int i = FSubFolders->Count() - 1; i >= 0; --i)
            FSubFolders->Items(i)->RefreshThumbs(true, Callback, CallbackData);
}

// ---- Export and import -----------------------------------------------------------------------------------

void TImageCollection::ExportToFolder(const QString& Folder, TImageCollection* Target)
{
    if (!Target || Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
    const QString folder = WithoutSeparator(Folder);
    Target->BaseAssign(this, false);
    QSet<QString> written;  // the copies this export made in the folder
    for (int i = 0; i < FItems->Count(); ++i) {
        TImageItem* item = FItems->Items(i);
        const QString name = StoredNamePart(item->FileName);
        if (name.isEmpty()) continue;
        QString target = Join(folder, name);
        if (written.contains(target)) target = UniqueFileName(target);
        auto* copy = static_cast<TImageItem*>(item->CopyTo(Target->Items(), false));
        const QString source = item->FileName;
        copy->FileName = target;
        if (IsSameFileOnDisk(source, target)) continue;
        // A read-only file already there is left alone, as the import leaves one, and so is a link (the copy
        // would replace the file it leads to); the record is not exported then.
        if (!IsReadOnlyFile(target) && !QFileInfo(target).isSymLink() && CopyFileSafely(source, target)) {
            written.insert(target);
            copy->UpdateFileInfo(false);
        } else {
            Free(copy);
        }
    }
    for (int k = 0; k < FSubFolders->Count(); ++k) {
        const QString sub = ExchangeSubFolder(folder, "Coll", k, true);
        TImageCollection* into = Target->SubFolders()->Add();
        if (!sub.isEmpty()) FSubFolders->Items(k)->ExportToFolder(sub, into);
    }
}

void TImageCollection::ImportFromFolder(const QString& Folder, TImageCollection* Source, const QString& Passed)
{
    if (!Source) return;
    const QString folder = WithoutSeparator(Folder);
    BaseAssign(Source, false);
    for (int i = 0; i < Source->Items()->Count(); ++i) {
        TImageItem* record = Source->Items()->Items(i);
        const QString name = StoredNamePart(record->FileName);
        if (name.isEmpty()) continue;
        const QString offered = Join(folder, name);
        auto* own = static_cast<TImageItem*>(FItems->FindByGUID(record->GUID()));
        const QString target = own ? QString(own->FileName) : offered;
        TImageItem* item = own ? own : FItems->Add();
        item->BaseAssign(record, false);
        item->FileName = target;
        item->UpdateFileInfo(false);
        if (!item->MediumLoaded()) continue;
        if (IsPlainFile(offered) && !IsSameFileOnDisk(target, offered) && !IsReadOnlyFile(target) &&
            CopyFileSafely(offered, target))
            item->UpdateFileInfo(false);
    }
    for (int k = 0; k < Source->SubFolders()->Count(); ++k) {
        const QString sub = ExchangeSubFolder(folder, "Coll", k, false);
        if (sub.isEmpty()) continue;
        TImageCollection* from = Source->SubFolders()->Items(k);
        auto* into = static_cast<TImageCollection*>(FSubFolders->FindByGUID(from->GUID()));
        if (!into) into = FSubFolders->Add();
        into->ImportFromFolder(sub, from, Passed);
    }
}

QString ExchangeSubFolder(const QString& Folder, const char* Prefix, int Index, bool Make)
{
    const QString path = Join(WithoutSeparator(Folder), QLatin1String(Prefix) + QString::number(Index));
    if (QFileInfo(path).isSymLink()) {
        qCWarning(lcModel) << "a linked folder is left out of the export or import:" << path;
        return {};
    }
    if (Make && !QDir().mkpath(path)) {
        qCWarning(lcModel) << "the folder of an export cannot be made:" << path;
        return {};
    }
    return path;
}

}  // namespace brs
