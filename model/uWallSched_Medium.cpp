#include "uWallSched_Medium.h"

#include "uWallSched_Files.h"

#include <QDir>
#include <QFileInfo>

namespace brs {

namespace {

// The folders under which removable media are mounted.
const char* const SwapableRoots[] = {"/media", "/run/media", "/mnt"};

bool UnderFolder(const QString& Path, const QString& Folder)
{
    return Path == Folder || Path.startsWith(Folder + QLatin1Char('/'));
}

QString FolderOf(const QString& FileName) { return QFileInfo(FileName).absolutePath(); }

std::unique_ptr<TVolumeProvider>& InstalledProvider()
{
    static std::unique_ptr<TVolumeProvider> provider = std::make_unique<TSystemVolumeProvider>();
    return provider;
}

}  // namespace

QString TSystemVolumeProvider::MountPoint(const QString& FileName)
{
    const QString folder = FolderOf(FileName);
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
    const QString path = QDir::cleanPath(folder);
    for (const char* root : SwapableRoots)
        if (UnderFolder(path, QLatin1String(root))) return mtSwapable;
    return mtFixed;
}

TVolumeProvider& VolumeProvider() { return *InstalledProvider(); }

std::unique_ptr<TVolumeProvider> SetVolumeProvider(std::unique_ptr<TVolumeProvider> Provider)
{
    if (!Provider) Provider = std::make_unique<TSystemVolumeProvider>();
    std::swap(InstalledProvider(), Provider);
    return Provider;
}

bool VolumeInformation(const QString& FileName, TMediumType& MediumType, TVolumeInformation& Information)
{
    const std::lock_guard lock(ImageCritical());
    if (FileName.isEmpty()) return false;
    TVolumeProvider& provider = VolumeProvider();
    const QString drive = provider.MountPoint(FileName);
    if (drive.isEmpty()) return false;
    const std::lock_guard cacheLock(MediaCacheLock());
    if (UseMediaCache && FindDriveInMediaCache(drive, MediumType, Information)) return true;
    TVolumeInformation read;
    const bool ok = provider.ReadVolume(drive, read);
    if (ok && read.VolumeSerialNumber != 0) MediumType = provider.MediumType(FileName);
    AddDriveToMediaCache(drive, MediumType, read);
    if (ok) Information = read;
    return ok;
}

QString GetVolumeName(const QString& FileName)
{
    TMediumType type = mtFixed;
    TVolumeInformation info;
    return VolumeInformation(FileName, type, info) ? info.VolumeName.trimmed() : QString();
}

int32_t GetVolumeSerial(const QString& FileName)
{
    TMediumType type = mtFixed;
    TVolumeInformation info;
    return VolumeInformation(FileName, type, info) ? info.VolumeSerialNumber : 0;
}

}  // namespace brs
