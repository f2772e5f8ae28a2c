// Volume information from the mount table (QStorageInfo), the device's entry in /sys/class/block and the
// boot sector (FAT, NTFS) or the UUID links in /dev/disk/by-uuid; the medium cache as a fixed table of slots.
#include "VolumeInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <array>
#include <sys/statvfs.h>

namespace brs {
namespace {

// An empty Drive marks a free slot. The lookups test that first, so the other two fields of a free
// slot may hold old values.
struct TCacheSlot {
    QString Drive;
    TMediumType MediumType = mtFixed;
    TVolumeInformation Information;
};

// Hands out the table without locking. Callers take MediaCacheLock first and keep it while they
// use the reference.
std::array<TCacheSlot, MediaCacheSize>& MediaCache()
{
    static std::array<TCacheSlot, MediaCacheSize> cache;
    return cache;
}

// File systems whose medium is swapped or gone with the machine: optical, network and RAM.
const QStringList SwapableFileSystems = {"iso9660", "udf", "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs",
                                         "9p", "afs", "tmpfs", "ramfs"};

// Windows' names of the file systems it knows.
const QList<QPair<QString, QString>> FileSystemNames = {
    {"vfat", "FAT32"}, {"msdos", "FAT"}, {"fat", "FAT"}, {"ntfs", "NTFS"}, {"ntfs3", "NTFS"},
    {"exfat", "exFAT"}, {"iso9660", "CDFS"}, {"udf", "UDF"}};

// Folds every failure (empty path, missing path, file system not ready) into one invalid
// QStorageInfo, so callers need only test isValid.
QStorageInfo MountOf(const QString& Path)
{
    if (Path.isEmpty() || !QFileInfo::exists(Path)) return {};
    QStorageInfo storage(Path);
    return storage.isValid() && storage.isReady() ? storage : QStorageInfo();
}

// The whole-disk entry of a block device (a partition's parent), for its "removable" flag.
bool IsRemovableDevice(const QString& Device)
{
    if (!Device.startsWith(QLatin1String("/dev/"))) return false;
    // Resolving links first turns a device alias into the kernel's own name, the one
    // /sys/class/block lists.
    const QString name = QFileInfo(QFileInfo(Device).canonicalFilePath()).fileName();
    if (name.startsWith(QLatin1String("sr"))) return true;  // optical drives
    QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // The resolved entry of a partition lies inside that of its disk: sdb1 ends in
    // "block/sdb/sdb1" and holds a file "partition". The "removable" flag belongs to the disk, so
    // the path goes up one level to "block/sdb".
    if (QFileInfo::exists(block + QLatin1String("/partition"))) block = QFileInfo(block).path();
    QFile flag(block + QLatin1String("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// The UUID text udev knows for a device, or empty.
QString DeviceUuid(const QString& Device)
{
    const QString device = QFileInfo(Device).canonicalFilePath();
    // Without this test an empty path would equal the empty canonical path of a dangling link
    // below and return a wrong UUID.
    if (device.isEmpty()) return {};
    const QDir links(QStringLiteral("/dev/disk/by-uuid"));
    // The links lead to device nodes, which Qt lists only with QDir::System. The link's name is
    // the UUID, its target the device.
    for (const QFileInfo& link : links.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == device) return link.fileName();
    return {};
}

// Builds the value from the highest byte down: 78 56 34 12 gives 0x12345678. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended over the upper bits. At + 3 must lie within
// Bytes.
uint32_t LittleEndian32(const QByteArray& Bytes, int At)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(Bytes[At + i]);
    return value;
}

}  // namespace

TBootSector ReadBootSector(const QString& Device)
{
    QFile file(Device);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray sector = file.read(512);
    // A full sector is required, so the fixed offsets below need no range checks of their own.
    if (sector.size() < 512) return {};
    // Where each kind keeps its type text, serial and label.
    const struct {
        // The type texts are padded with blanks to the 8 bytes compared. A LabelAt of -1 means
        // that the kind has no label in this sector.
        int TypeAt;
        const char* Type;
        const char* Name;
        int SerialAt;
        int LabelAt;
    } kinds[] = {{0x52, "FAT32   ", "FAT32", 0x43, 0x47}, {0x36, "FAT12   ", "FAT", 0x27, 0x2B},
                 {0x36, "FAT16   ", "FAT", 0x27, 0x2B}, {0x03, "NTFS    ", "NTFS", 0x48, -1}};
    for (const auto& kind : kinds)
        if (sector.mid(kind.TypeAt, 8) == kind.Type) {
            const QString label = kind.LabelAt < 0 ? QString() : QString::fromLatin1(sector.mid(kind.LabelAt, 11)).trimmed();
            // For NTFS these are the low 4 bytes of its 8-byte serial, the same half that
            // VolumeSerialFromUuid takes from the UUID text, so both ways give one number.
            return {true, static_cast<int32_t>(LittleEndian32(sector, kind.SerialAt)),
                    label == QLatin1String("NO NAME") ? QString() : label, QString::fromLatin1(kind.Name)};
        }
    return {};
}

namespace {

constexpr uint32_t FsCaseSensitiveSearch = 0x1, FsCasePreservedNames = 0x2, FsUnicodeOnDisk = 0x4,
                   FsReadOnlyVolume = 0x80000;

// Name must be the Windows name, not the mount type. The prefix test covers "FAT" and "FAT32" but
// not "exFAT", which therefore is named separately. When writable, NTFS gives 0x6 and EXT4 gives
// 0x7.
uint32_t FileSystemFlagsOf(const QStorageInfo& Storage, const QString& Name)
{
    uint32_t flags = FsUnicodeOnDisk;
    if (!Name.startsWith(QLatin1String("FAT")) && Name != QLatin1String("CDFS")) flags |= FsCasePreservedNames;
    if (Name != QLatin1String("NTFS") && !Name.startsWith(QLatin1String("FAT")) && Name != QLatin1String("exFAT"))
        flags |= FsCaseSensitiveSearch;
    if (Storage.isReadOnly()) flags |= FsReadOnlyVolume;
    return flags;
}

}  // namespace

// Recursive, so that a caller already holding it to walk the cache can still call the routines
// that lock it themselves.
std::recursive_mutex& MediaCacheLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString ExtractFileDrive(const QString& Path) { return MountOf(Path).rootPath(); }

TMediumType GetMediumType(const QString& Path)
{
    std::lock_guard guard(MediaCacheLock());
    const QStorageInfo storage = MountOf(Path);
    if (!storage.isValid()) return mtFixed;
    const QString type = QString::fromLatin1(storage.fileSystemType());
    // The file-system type is tested first, so /sys is consulted only when the type alone does not
    // settle it.
    return SwapableFileSystems.contains(type) || IsRemovableDevice(QString::fromLocal8Bit(storage.device()))
               ? mtSwapable
               : mtFixed;
}

bool GetVolumeInformation(const QString& Path, TVolumeInformation& Information)
{
    std::lock_guard guard(MediaCacheLock());
    // Cleared before the lookup: after a false return the caller finds defaults, not the values of
    // an earlier volume.
    Information = {};
    const QStorageInfo storage = MountOf(Path);
    if (!storage.isValid()) return false;
    const QString device = QString::fromLocal8Bit(storage.device());
    // Only a device node: a virtual file system names no file ("tmpfs").
    const TBootSector boot = device.startsWith(QLatin1String("/dev/")) ? ReadBootSector(device) : TBootSector();
    Information.VolumeName = storage.name().isEmpty() ? boot.Label : storage.name();
    // The boot sector goes first because it tells FAT from FAT32. The mount type "vfat" covers
    // both and would come out as "FAT32".
    Information.FileSystemName =
        boot.Known ? boot.FileSystem : WindowsFileSystemName(QString::fromLatin1(storage.fileSystemType()));
    // When the boot sector cannot be read or is of another kind, the serial comes from the UUID
    // link; a device without one gives 0.
    Information.VolumeSerialNumber = boot.Known ? boot.Serial : VolumeSerialFromUuid(DeviceUuid(device));
    struct statvfs vfs {};
    // If the call fails, the length stays 0 from the reset above.
    if (::statvfs(QFile::encodeName(storage.rootPath()).constData(), &vfs) == 0)
        Information.MaximumComponentLength = static_cast<uint32_t>(vfs.f_namemax);
    Information.FileSystemFlags = FileSystemFlagsOf(storage, Information.FileSystemName);
    return true;
}

// "1A2B-3C4D" becomes 0x1A2B3C4D, which is 439041101. At most 8 hex digits reach the conversion,
// so it cannot overflow 32 bits; values from 0x80000000 up come out negative, "FFFF-FFFF" as -1.
int32_t VolumeSerialFromUuid(const QString& Uuid)
{
    static const QRegularExpression fat(QStringLiteral("^([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})$"));
    static const QRegularExpression ntfs(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    QString hex;
    if (const auto m = fat.match(Uuid); m.hasMatch()) hex = m.captured(1) + m.captured(2);
    else if (ntfs.match(Uuid).hasMatch()) hex = Uuid.right(8);
    else {
        // Skips the dashes, so a long UUID such as "0a1b2c3d-..." yields 0a1b2c3d.
        for (const QChar c : Uuid)
            if (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c)) hex += c;
        hex.truncate(8);
    }
    return hex.isEmpty() ? 0 : static_cast<int32_t>(hex.toUInt(nullptr, 16));
}

// The comparison is exact, so Type must be written as the mount table has it. An unlisted type is
// only capitalised: "ext4" gives "EXT4".
QString WindowsFileSystemName(const QString& Type)
{
    for (const auto& [type, name] : FileSystemNames)
        if (type == Type) return name;
    return Type.toUpper();
}

// On a miss both output parameters keep what the caller had in them.
bool FindDriveInMediaCache(const QString& Drive, TMediumType& MediumType, TVolumeInformation& Information)
{
    std::lock_guard guard(MediaCacheLock());
    for (const TCacheSlot& slot : MediaCache())
        if (!slot.Drive.isEmpty() && slot.Drive == Drive) {
            MediumType = slot.MediumType;
            Information = slot.Information;
            return true;
        }
    return false;
}

// Volumes without a serial are stored with 0, so a search for 0 finds the first of those. Among
// equal serials the most recently added drive wins, as new ones enter at slot 0.
bool FindSerialInMediaCache(int32_t Serial, QString& Drive, TMediumType& MediumType, TVolumeInformation& Information)
{
    std::lock_guard guard(MediaCacheLock());
    for (const TCacheSlot& slot : MediaCache())
        if (!slot.Drive.isEmpty() && slot.Information.VolumeSerialNumber == Serial) {
            Drive = slot.Drive;
            MediumType = slot.MediumType;
            Information = slot.Information;
            return true;
        }
    return false;
}

int AddDriveToMediaCache(const QString& Drive, TMediumType MediumType, const TVolumeInformation& Information)
{
    std::lock_guard guard(MediaCacheLock());
    if (Drive.trimmed().isEmpty()) return -1;
    auto& cache = MediaCache();
    for (int i = 0; i < MediaCacheSize; ++i)
        if (!cache[i].Drive.isEmpty() && cache[i].Drive.compare(Drive, Qt::CaseInsensitive) == 0) {
            // An update leaves the slot where it is: the order follows when drives were added, not
            // when they were last used.
            cache[i].MediumType = MediumType;
            cache[i].Information = Information;
            return i;
        }
    // Moves from the back so that no slot is overwritten before it has been moved on; the content
    // of slot 10 is lost.
    std::move_backward(cache.begin(), cache.end() - 1, cache.end());
    cache[0] = {Drive, MediumType, Information};
    return -1;
}

void ClearMediaCache()
{
    std::lock_guard guard(MediaCacheLock());
    // Emptying the drive text is enough to free a slot, since every search skips slots without
    // one.
    for (TCacheSlot& slot : MediaCache()) slot.Drive.clear();
}

// ---- Mounts ----------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TMountInformation>& InstalledMountInformation()
{
    static std::unique_ptr<TMountInformation> information = std::make_unique<TSystemMountInformation>();
    return information;
}

// The added slash keeps "/media/usb2" from counting as inside "/media/usb". "/" is tested
// separately, because with a slash added it would become "//" and match nothing. Both paths must
// already be clean, without a trailing slash.
bool Within(const QString& Path, const QString& Root)
{
    return Path == Root || Root == QLatin1String("/") || Path.startsWith(Root + QLatin1Char('/'));
}

}  // namespace

bool TSystemMountInformation::VolumeOf(const QString& ExistingPath, TMountedVolume& Volume)
{
    const QStorageInfo storage = MountOf(ExistingPath);
    if (!storage.isValid()) return false;
    TVolumeInformation information;
    // The result may be ignored: a failure leaves the defaults, so the volume gets an empty name
    // and serial 0.
    GetVolumeInformation(storage.rootPath(), information);
    Volume.MountPoint = storage.rootPath();
    Volume.Device = QString::fromLocal8Bit(storage.device());
    Volume.FileSystemType = QString::fromLatin1(storage.fileSystemType());
    Volume.MediumType = GetMediumType(storage.rootPath());
    Volume.VolumeName = information.VolumeName;
    Volume.VolumeSerialNumber = information.VolumeSerialNumber;
    return true;
}

// A table that cannot be opened gives an empty list, the same as one that names no mount points.
QStringList TSystemMountInformation::ConfiguredMountPoints()
{
    QStringList points;
    QFile table(QStringLiteral("/etc/fstab"));
    if (!table.open(QIODevice::ReadOnly)) return points;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!table.atEnd()) {
        const QString line = QString::fromLocal8Bit(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(blanks);
        // The leading slash rules out entries without a mount point, such as swap with "none".
        // Cleaning turns "/data/" into "/data", the form in which UnmountedMountPointAbove
        // compares the points.
        if (fields.size() >= 2 && fields[1].startsWith(QLatin1Char('/'))) points << QDir::cleanPath(fields[1]);
    }
    return points;
}

// The reference stays valid only as long as the installed object lives, so it should not be kept
// across SetMountInformation.
TMountInformation& MountInformation() { return *InstalledMountInformation(); }

std::unique_ptr<TMountInformation> SetMountInformation(std::unique_ptr<TMountInformation> Information)
{
    if (!Information) Information = std::make_unique<TSystemMountInformation>();
    // After the swap Information holds the former object, whose ownership passes to the caller,
    // who can install it again later.
    std::swap(InstalledMountInformation(), Information);
    return Information;
}

bool VolumeHoldingPath(const QString& Path, TMountedVolume& Volume)
{
    if (Path.isEmpty()) return false;
    QString part = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    // Climbs one folder at a time: for "/media/usb/2020/a.jpg" with only "/media/usb" present, the
    // volume of "/media/usb" is asked for. The root is its own parent, which ends the loop if
    // nothing exists.
    while (!QFileInfo::exists(part)) {
        const QString up = QFileInfo(part).path();
        if (up == part) return false;
        part = up;
    }
    return MountInformation().VolumeOf(part, Volume);
}

int32_t VolumeIdentity(const TMountedVolume& Volume)
{
    if (Volume.VolumeSerialNumber != 0) return Volume.VolumeSerialNumber;
    // FNV-1a over the texts: the same mount gives the same number in every process and version.
    uint32_t hash = 2166136261u;
    // The line breaks keep the texts apart, so that moving characters from one to the next changes
    // the input. Cleaning the mount point makes "/data/" and "/data" hash alike.
    const QByteArray text =
        (Volume.Device + QLatin1Char('\n') + Volume.FileSystemType + QLatin1Char('\n') + QDir::cleanPath(Volume.MountPoint)).toUtf8();
    for (const char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    // 0 stands for "no serial", so a hash that happens to be 0 is replaced by 1.
    return hash == 0 ? 1 : static_cast<int32_t>(hash);
}

bool UnmountedMountPointAbove(const QString& Folder, const QString& MountPoint, const QStringList& Configured)
{
    const QString folder = QDir::cleanPath(Folder);
    const QString mounted = QDir::cleanPath(MountPoint);
    // With "/mnt/photos" configured but only "/" mounted, the folder "/mnt/photos/2020" gives
    // true. Once that disk is mounted, the point equals the mount point and is passed over. Points
    // above the current mount point fail the second Within and do not count.
    for (const QString& point : Configured)
        if (point != mounted && Within(folder, point) && Within(point, mounted)) return true;
    return false;
}

}  // namespace brs
