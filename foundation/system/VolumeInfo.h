// The medium that holds a file: whether it can be swapped (removable, optical, network, RAM), the
// volume's label, serial and file system, and a small cache of the drives seen, so that slow drives are
// not asked again and again. A drive is the mount point of a path. All routines hold MediaCacheLock.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace brs {

enum TMediumType { mtFixed = 0, mtSwapable = 1 };

struct TVolumeInformation {
    QString VolumeName;
    int32_t VolumeSerialNumber = 0;
    uint32_t MaximumComponentLength = 0;
    uint32_t FileSystemFlags = 0;
    QString FileSystemName;  // "NTFS", "FAT32", "CDFS", "UDF", else the type in capitals
};

// Whether the image records' volume lookup goes through the medium cache; scripts switch it.
inline std::atomic<bool> UseMediaCache{false};

// The lock of the medium routines; scripts that walk the cache take it too.
std::recursive_mutex& MediaCacheLock();

// The mount point of a path ("/", "/media/usb"), empty when the path does not exist.
QString ExtractFileDrive(const QString& Path);

// mtSwapable for removable devices, optical, network and RAM file systems; mtFixed for fixed disks and
// paths that do not exist.
TMediumType GetMediumType(const QString& Path);
// The volume information of the drive of a path; false at once when it does not exist or is not mounted.
bool GetVolumeInformation(const QString& Path, TVolumeInformation& Information);

// What the boot sector of a FAT or NTFS volume says: the serial Windows reports, the label ("NO NAME" is
// none) and the file system ("FAT" for FAT12 and FAT16, "FAT32", "NTFS"). Known is false for anything else
// or a device that cannot be read.
struct TBootSector {
    bool Known = false;
    int32_t Serial = 0;
    QString Label;
    QString FileSystem;
};
TBootSector ReadBootSector(const QString& Device);

// The serial number Windows reports for a volume of this UUID text: FAT's "XXXX-XXXX" as its number,
// NTFS's 16 hex digits by their low 32 bits, else the first 8 hex digits; 0 when there are none.
int32_t VolumeSerialFromUuid(const QString& Uuid);
// A file-system type as Windows names it ("vfat" gives "FAT32", "iso9660" "CDFS").
QString WindowsFileSystemName(const QString& Type);

// The medium cache: 11 slots, slot 0 the most recently added drive.
constexpr int MediaCacheSize = 11;
// A slot whose drive text equals Drive exactly.
bool FindDriveInMediaCache(const QString& Drive, TMediumType& MediumType, TVolumeInformation& Information);
// The first slot (in slot order) with this serial number.
bool FindSerialInMediaCache(int32_t Serial, QString& Drive, TMediumType& MediumType, TVolumeInformation& Information);
// Updates the slot of Drive (compared without case; its text stays as first written) and returns its
// index, or puts Drive into slot 0, moving the others down and dropping the last, and returns -1. A blank
// drive changes nothing (-1).
int AddDriveToMediaCache(const QString& Drive, TMediumType MediumType, const TVolumeInformation& Information);
void ClearMediaCache();

// ---- Mounts ----------------------------------------------------------------------------------------------

// A file system mounted now.
struct TMountedVolume {
    QString MountPoint;      // "/", "/media/usb"
    QString Device;          // "/dev/sdb1", "tmpfs"
    QString FileSystemType;  // as the mount table names it: "ext4", "vfat", "tmpfs"
    TMediumType MediumType = mtFixed;
    QString VolumeName;
    int32_t VolumeSerialNumber = 0;  // as GetVolumeInformation reads it; 0 for none
};

// What the system says about its mounts. The system's own answers by default; tests install their own.
class TMountInformation {
public:
    virtual ~TMountInformation() = default;
    // The mounted volume that holds a path that exists (the one of the deepest mount point above it).
    virtual bool VolumeOf(const QString& ExistingPath, TMountedVolume& Volume) = 0;
    // The mount points the system's file-system table names (its second field).
    virtual QStringList ConfiguredMountPoints() = 0;
};

// The system's mount information: QStorageInfo, the medium routines above and /etc/fstab.
class TSystemMountInformation : public TMountInformation {
public:
    bool VolumeOf(const QString& ExistingPath, TMountedVolume& Volume) override;
    QStringList ConfiguredMountPoints() override;
};

TMountInformation& MountInformation();
// Installs Information (none: the system's) and returns the one it replaces.
std::unique_ptr<TMountInformation> SetMountInformation(std::unique_ptr<TMountInformation> Information);

// The volume that holds a path now: the one of the path's deepest part that exists. A disk that is not
// mounted leaves the empty folder of its mount point on the disk above, so its files' paths lead there.
// False when not even the root is there.
bool VolumeHoldingPath(const QString& Path, TMountedVolume& Volume);

// A volume's identity as the catalogue records it for a fixed disk: its serial, else a number made from its
// device, file-system type and mount point (a RAM disk, a file system without UUID); never 0.
int32_t VolumeIdentity(const TMountedVolume& Volume);

// Whether a configured mount point (Configured) lies between Folder and the mount point Folder lies on now
// (MountPoint): that disk is not mounted, and Folder is only its empty mount folder or below it.
bool UnmountedMountPointAbove(const QString& Folder, const QString& MountPoint, const QStringList& Configured);

}  // namespace brs
