/*
 * Finds the volume and medium type of a file's drive through one replaceable provider.
 * VolumeInformation turns the file name into a mount point, tries the shared medium cache and
 * otherwise reads the volume and stores the result there; the label and serial functions build on
 * it. Between these steps and the provider sits a table per thread, which exists while a
 * TVolumeLookupScope lives. Without a scope the look-ups go straight to the provider.
 */
#include "uWallSched_Medium.h"

#include "uWallSched_Files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace brs {

namespace {

// The folders under which removable media are mounted.
const char* const SwapableRoots[] = {"/media", "/run/media", "/mnt"};

bool UnderFolder(const QString& Path, const QString& Folder)
{
    // The added slash keeps "/media2/a" from counting as lying under "/media", while "/media/usb"
    // does.
    return Path == Folder || Path.startsWith(Folder + QLatin1Char('/'));
}

QString FolderOf(const QString& FileName) { return QFileInfo(FileName).absolutePath(); }

std::unique_ptr<TVolumeProvider>& InstalledProvider()
{
    // Made on first use. The reference lets SetVolumeProvider exchange the pointer in place.
    static std::unique_ptr<TVolumeProvider> provider = std::make_unique<TSystemVolumeProvider>();
    return provider;
}

// What a TVolumeLookupScope remembers: by folder its mount point and medium type, by mount point its volume.
struct TVolumeLookups {
    struct TFolder {
        QString MountPoint;
        // The type is asked for later than the mount point; until this is true, Type is only a
        // default.
        bool TypeKnown = false;
        TMediumType Type = mtFixed;
    };
    struct TVolume {
        // False also records a failed read, so an unreadable volume is asked for once per scope.
        bool Read = false;
        TVolumeInformation Information;
    };
    QHash<QString, TFolder> Folders;
    QHash<QString, TVolume> Volumes;
};

// Each thread has its own table, so it needs no lock; null means that no scope is open on this
// thread.
thread_local TVolumeLookups* Lookups = nullptr;

QString LookupMountPoint(TVolumeProvider& Provider, const QString& FileName)
{
    if (!Lookups) return Provider.MountPoint(FileName);
    // The folder is the key: "/a/x.jpg" and "/a/y.jpg" ask the provider once.
    const QString folder = FolderOf(FileName);
    if (const auto known = Lookups->Folders.constFind(folder); known != Lookups->Folders.cend()) return known->MountPoint;
    QString mount = Provider.MountPoint(FileName);
    // A folder not there yet may be made during the batch: asked again then.
    if (!mount.isEmpty()) Lookups->Folders.insert(folder, {mount});
    return mount;
}

bool LookupVolume(TVolumeProvider& Provider, const QString& MountPoint, TVolumeInformation& Information)
{
    if (!Lookups) return Provider.ReadVolume(MountPoint, Information);
    auto known = Lookups->Volumes.find(MountPoint);
    if (known == Lookups->Volumes.end()) {
        TVolumeLookups::TVolume volume;
        volume.Read = Provider.ReadVolume(MountPoint, volume.Information);
        known = Lookups->Volumes.insert(MountPoint, volume);
    }
    // After a failed read the caller's Information stays untouched.
    if (known->Read) Information = known->Information;
    return known->Read;
}

TMediumType LookupMediumType(TVolumeProvider& Provider, const QString& FileName)
{
    if (!Lookups) return Provider.MediumType(FileName);
    // Only folders whose mount point is known: a missing folder's answer may change once it is made.
    const auto known = Lookups->Folders.find(FolderOf(FileName));
    // Only LookupMountPoint enters folders, so a type asked for before the mount point is not
    // remembered.
    if (known == Lookups->Folders.end()) return Provider.MediumType(FileName);
    if (!known->TypeKnown) {
        known->Type = Provider.MediumType(FileName);
        known->TypeKnown = true;
    }
    return known->Type;
}

}  // namespace

TVolumeLookupScope::TVolumeLookupScope() : FOwner(!Lookups)
{
    // A nested scope finds the table there and does not own it. The table belongs to the thread,
    // so a scope must end on the thread that opened it.
    if (FOwner) Lookups = new TVolumeLookups;
}

TVolumeLookupScope::~TVolumeLookupScope()
{
    if (!FOwner) return;
    delete Lookups;
    Lookups = nullptr;
}

TMediumType FileMediumType(const QString& FileName)
{
    return LookupMediumType(VolumeProvider(), FileName);
}

QString TSystemVolumeProvider::MountPoint(const QString& FileName)
{
    const QString folder = FolderOf(FileName);
    // The empty result makes VolumeInformation report an unknown drive.
    if (!QFileInfo(folder).isDir()) return {};
    return ExtractFileDrive(folder);
}

bool TSystemVolumeProvider::ReadVolume(const QString& MountPoint, TVolumeInformation& Information)
{
    return GetVolumeInformation(MountPoint, Information);
}

TMediumType TSystemVolumeProvider::MediumType(const QString& FileName)
{
    const QString folder = FolderOf(FileName);
    if (QFileInfo(folder).isDir()) return GetMediumType(folder);
    // Cleaned first, so that "/mnt/../home" is not taken for a folder under "/mnt".
    const QString path = QDir::cleanPath(folder);
    for (const char* root : SwapableRoots)
        if (UnderFolder(path, QLatin1String(root))) return mtSwapable;
    return mtFixed;
}

TVolumeProvider& VolumeProvider() { return *InstalledProvider(); }

std::unique_ptr<TVolumeProvider> SetVolumeProvider(std::unique_ptr<TVolumeProvider> Provider)
{
    if (!Provider) Provider = std::make_unique<TSystemVolumeProvider>();
    // After the exchange Provider holds the former one for the caller. References got from
    // VolumeProvider() earlier still point to that one and last only as long as it does.
    std::swap(InstalledProvider(), Provider);
    return Provider;
}

bool VolumeInformation(const QString& FileName, TMediumType& MediumType, TVolumeInformation& Information)
{
    const std::lock_guard lock(ImageCritical());
    if (FileName.isEmpty()) return false;
    TVolumeProvider& provider = VolumeProvider();
    const QString drive = LookupMountPoint(provider, FileName);
    if (drive.isEmpty()) return false;
    // Taken after ImageCritical; code that needs both locks must keep this order, or two threads
    // can block each other.
    const std::lock_guard cacheLock(MediaCacheLock());
    if (UseMediaCache && FindDriveInMediaCache(drive, MediumType, Information)) return true;
    TVolumeInformation read;
    const bool ok = LookupVolume(provider, drive, read);
    // With a failed read or a serial of 0 the caller's MediumType stays, and that value goes into
    // the cache below.
    if (ok && read.VolumeSerialNumber != 0) MediumType = LookupMediumType(provider, FileName);
    AddDriveToMediaCache(drive, MediumType, read);
    if (ok) Information = read;
    return ok;
}

QString GetVolumeName(const QString& FileName)
{
    // This start value can reach the medium cache, when the volume's serial is 0 or its read
    // fails.
    TMediumType type = mtFixed;
    TVolumeInformation info;
    return VolumeInformation(FileName, type, info) ? info.VolumeName.trimmed() : QString();
}

int32_t GetVolumeSerial(const QString& FileName)
{
    TMediumType type = mtFixed;
    TVolumeInformation info;
    // 0 stands both for a failed look-up and for a volume whose serial is 0.
    return VolumeInformation(FileName, type, info) ? info.VolumeSerialNumber : 0;
}

}  // namespace brs
