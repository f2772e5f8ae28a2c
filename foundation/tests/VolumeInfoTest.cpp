/*
 * Checks what the program learns about drives and volumes: a small cache of drives seen, serial
 * numbers and file system names, and which volume holds a path. The cache and the source of mount
 * information are process-wide, so their fixtures reset or restore them around each test. Some
 * tests ask the real system about a temporary folder or a FAT image made on the spot, while the
 * mount tests answer from a fake list of volumes over real folders.
 */
#include "foundation/system/VolumeInfo.h"

#include "FakeMounts.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

TVolumeInformation Volume(const QString& name, int32_t serial)
{
    TVolumeInformation info;
    info.VolumeName = name;
    info.VolumeSerialNumber = serial;
    return info;
}

// Clears before as well as after, so that neither earlier tests nor these leave drives for others
// to find.
class MediaCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ClearMediaCache(); }
    void TearDown() override { ClearMediaCache(); }
};

TEST_F(MediaCacheTest, LookupIsExactButAddingMatchesWithoutCase)
{
    // Adding returns the slot of a drive that was already there, or -1 for a new one.
    EXPECT_EQ(AddDriveToMediaCache("c:\\", mtFixed, Volume("SYSTEM", 1)), -1);
    TMediumType type = mtSwapable;
    TVolumeInformation info;
    EXPECT_FALSE(FindDriveInMediaCache("C:\\", type, info));
    // Matches the entry "c:\" without regard to case, so its type and volume are replaced in slot
    // 0 and no second entry is made.
    EXPECT_EQ(AddDriveToMediaCache("C:\\", mtSwapable, Volume("DISC", 2)), 0);
    ASSERT_TRUE(FindDriveInMediaCache("c:\\", type, info));
    EXPECT_EQ(type, mtSwapable);
    EXPECT_EQ(info.VolumeName, "DISC");
    QString drive;
    ASSERT_TRUE(FindSerialInMediaCache(2, drive, type, info));
    EXPECT_EQ(drive, "c:\\");  // the text stays as first written
    // Serial 1 went with the volume that was replaced.
    EXPECT_FALSE(FindSerialInMediaCache(1, drive, type, info));
    // A name of spaces only is not stored, as the search for its serial confirms.
    EXPECT_EQ(AddDriveToMediaCache("  ", mtFixed, Volume("X", 3)), -1);
    EXPECT_FALSE(FindSerialInMediaCache(3, drive, type, info));
}

TEST_F(MediaCacheTest, KeepsTheElevenMostRecentDrivesAndClears)
{
    // Twelve drives for eleven slots: each new one goes in front, so d1 drops out and drive i ends
    // in slot 12 - i.
    for (int i = 1; i <= 12; ++i) AddDriveToMediaCache(QStringLiteral("/media/d%1").arg(i), mtSwapable, Volume({}, i));
    TMediumType type;
    TVolumeInformation info;
    QString drive;
    // Also shows that a name is compared whole, since d10, d11 and d12 begin with the same text.
    EXPECT_FALSE(FindDriveInMediaCache("/media/d1", type, info));
    for (int i = 2; i <= 12; ++i) EXPECT_TRUE(FindDriveInMediaCache(QStringLiteral("/media/d%1").arg(i), type, info)) << i;
    // The newest is slot 0, the oldest kept slot 10.
    EXPECT_EQ(AddDriveToMediaCache("/media/d12", mtSwapable, Volume({}, 12)), 0);
    EXPECT_EQ(AddDriveToMediaCache("/media/d2", mtSwapable, Volume({}, 2)), 10);
    // Two slots with one serial: the first in slot order wins.
    AddDriveToMediaCache("/media/copy", mtFixed, Volume({}, 5));
    ASSERT_TRUE(FindSerialInMediaCache(5, drive, type, info));
    EXPECT_EQ(drive, "/media/copy");

    ClearMediaCache();
    EXPECT_FALSE(FindDriveInMediaCache("/media/d12", type, info));
    EXPECT_FALSE(FindSerialInMediaCache(12, drive, type, info));  // a free slot's old values are not found
    // After clearing, the drive counts as new; the second call then finds it in slot 0 although
    // the case differs.
    EXPECT_EQ(AddDriveToMediaCache("/media/new", mtFixed, Volume({}, 7)), -1);
    EXPECT_EQ(AddDriveToMediaCache("/MEDIA/NEW", mtFixed, Volume({}, 7)), 0);
}

TEST(VolumeInfo, SerialsAndFileSystemNamesAsWindowsReportsThem)
{
    const struct {
        const char* uuid;
        uint32_t serial;
    } serials[] = {
        {"1234-ABCD", 0x1234ABCD},                              // FAT: the number itself
        {"0123456789ABCDEF", 0x89ABCDEF},                       // NTFS: the low 32 bits
        {"6f1c0e5a-2b7d-4c1e-9f00-1a2b3c4d5e6f", 0x6F1C0E5A},   // ext4 and others: the first 8 digits
        {"2019-05-06-12-00-00-00", 0x20190506},                 // ISO 9660: its date, digits only
        {"", 0},
    };
    // Compared without sign, because a serial such as 0x89ABCDEF does not fit a positive int32_t.
    for (const auto& c : serials)
        EXPECT_EQ(static_cast<uint32_t>(VolumeSerialFromUuid(c.uuid)), c.serial) << c.uuid;

    // "udf" and "ext4" come out as the same name in capitals, while "exfat" has a spelling of its
    // own.
    const QPair<QString, QString> names[] = {{"vfat", "FAT32"}, {"ntfs3", "NTFS"}, {"iso9660", "CDFS"},
                                             {"udf", "UDF"}, {"ext4", "EXT4"}, {"exfat", "exFAT"}};
    for (const auto& [type, name] : names) EXPECT_EQ(WindowsFileSystemName(type), name) << type.toStdString();
}

TEST(VolumeInfo, MissingPathsAnswerAtOnce)
{
    // Starts with old values to show that a failed call empties them instead of leaving them for
    // the caller.
    TVolumeInformation info = Volume("stale", 9);
    EXPECT_FALSE(GetVolumeInformation("/no/such/drive", info));
    EXPECT_EQ(info.VolumeName, "");
    EXPECT_EQ(info.VolumeSerialNumber, 0);
    EXPECT_EQ(GetMediumType("/no/such/drive"), mtFixed);
    EXPECT_EQ(ExtractFileDrive("/no/such/drive"), "");

    // The file system under the temporary folder depends on the machine, so only the presence of
    // an answer is checked, not its text.
    QTemporaryDir temp;
    ASSERT_TRUE(GetVolumeInformation(temp.path(), info));
    EXPECT_FALSE(info.FileSystemName.isEmpty());
    EXPECT_GT(info.MaximumComponentLength, 0u);
    EXPECT_FALSE(ExtractFileDrive(temp.path()).isEmpty());
}

TEST(VolumeInfo, FatImageGivesLabelAndSerialAlsoLoopMounted)
{
    // The folders are given because the sbin ones are often not in an ordinary user's PATH.
    const QString mkfs = QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin", "/usr/bin"});
    ASSERT_FALSE(mkfs.isEmpty()) << "mkfs.fat (dosfstools) is missing";
    QTemporaryDir temp;
    const QString image = temp.filePath("fat.img"), mount = temp.filePath("mnt");
    ASSERT_TRUE(QDir().mkpath(mount));
    {
        // The block closes the file before mkfs.fat opens it. Resizing is enough to give the image
        // its 2 MiB.
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(2 * 1024 * 1024));
    }
    QProcess format;
    format.start(mkfs, {"-n", "PHOTOS", "-i", "1234ABCD", image});
    ASSERT_TRUE(format.waitForFinished() && format.exitCode() == 0) << format.readAllStandardError().toStdString();
    // Read straight from the image file, so this half needs no right to mount.
    const TBootSector boot = ReadBootSector(image);
    EXPECT_TRUE(boot.Known);
    EXPECT_EQ(boot.Label, "PHOTOS");
    EXPECT_EQ(static_cast<uint32_t>(boot.Serial), 0x1234ABCDu);
    EXPECT_EQ(boot.FileSystem, "FAT");  // a 2 MB image is FAT12
    // A folder has no boot sector to read, and the answer says so through Known.
    EXPECT_FALSE(ReadBootSector(mount).Known);

    QProcess mounting;
    mounting.start("mount", {"-o", "loop,ro", image, mount});
    // Mounting usually needs special rights, so a refusal skips the rest; the checks on the image
    // itself have already run.
    if (!mounting.waitForFinished() || mounting.exitCode() != 0) GTEST_SKIP() << "mounting is refused here";
    TVolumeInformation info;
    // The result is kept and checked only after unmounting, because a failed ASSERT returns at
    // once and would leave the image mounted inside the temporary folder.
    const bool read = GetVolumeInformation(mount + "/", info);
    QProcess::execute("umount", {mount});
    ASSERT_TRUE(read);
    EXPECT_EQ(info.VolumeName, "PHOTOS");
    EXPECT_EQ(static_cast<uint32_t>(info.VolumeSerialNumber), 0x1234ABCDu);
    EXPECT_EQ(info.FileSystemName, "FAT");  // a 2 MB image is FAT12
}

// The mount information of a test in place of the system's while it lives.
class MountsTest : public ::testing::Test {
protected:
    // Ownership of the fake passes to SetMountInformation, and Mounts is a plain pointer kept to
    // steer it. It is usable only while the fake is installed, so not after TearDown has put the
    // previous source back.
    void SetUp() override
    {
        auto mounts = std::make_unique<test::TFakeMounts>();
        Mounts = mounts.get();
        Previous = SetMountInformation(std::move(mounts));
        ASSERT_TRUE(Scratch.isValid());
    }
    void TearDown() override { SetMountInformation(std::move(Previous)); }
    // Makes a real folder, with its parents, below the scratch folder and returns its full path.
    // The look-up tests which parts of a path exist, so fake mounts alone would not do.
    QString Made(const QString& Relative)
    {
        const QString path = Scratch.path() + QLatin1Char('/') + Relative;
        QDir().mkpath(path);
        return path;
    }
    QTemporaryDir Scratch;
    test::TFakeMounts* Mounts = nullptr;
    std::unique_ptr<TMountInformation> Previous;
};

TEST_F(MountsTest, APathIsHeldByTheVolumeOfItsDeepestPartThatIsThere)
{
    const QString disk = Made("mnt/disk");
    Made("mnt/disk/photos");
    Mounts->Add("/", "/dev/vda", "ext4");
    Mounts->Add(disk, "/dev/loop0", "ext4");
    // Neither "gone" nor "diskette" is ever made. For "mnt/disk/gone/deeper/a.jpg" the search
    // therefore climbs to "mnt/disk", which the disk holds. "mnt/diskette" merely begins with the
    // same letters as the disk's folder; its deepest existing part is "mnt", which belongs to "/".
    const struct {
        const char* Path;  // below the scratch folder
        bool DiskMounted;
        const char* MountPoint;  // "disk" for the disk's, else "/"
        const char* Asked;       // the part asked about
    } cases[] = {
        {"mnt/disk/photos/a.jpg", true, "disk", "mnt/disk/photos"},
        {"mnt/disk/photos/a.jpg", false, "/", "mnt/disk/photos"},
        {"mnt/disk/gone/deeper/a.jpg", true, "disk", "mnt/disk"},
        {"mnt/disk/a.jpg", false, "/", "mnt/disk"},
        {"mnt/diskette/a.jpg", true, "/", "mnt"},
    };
    for (const auto& c : cases) {
        Mounts->SetMounted(disk, c.DiskMounted);
        // Emptied for each case, so the check below proves that one single question was asked,
        // about the deepest existing part.
        Mounts->Asked.clear();
        TMountedVolume volume;
        ASSERT_TRUE(VolumeHoldingPath(Scratch.path() + "/" + c.Path, volume)) << c.Path;
        EXPECT_EQ(volume.MountPoint, QLatin1String(c.MountPoint) == "disk" ? disk : QStringLiteral("/")) << c.Path;
        EXPECT_EQ(Mounts->Asked, QStringList{Scratch.path() + "/" + c.Asked}) << c.Path;
    }
    TMountedVolume none;
    EXPECT_FALSE(VolumeHoldingPath(QString(), none));
}

TEST_F(MountsTest, AVolumeIsKnownByItsSerialElseByDeviceTypeAndMountPoint)
{
    TMountedVolume serial;
    serial.VolumeSerialNumber = -123456;
    serial.Device = "/dev/sdb1";
    // A serial other than zero is the identity as it stands, sign included.
    EXPECT_EQ(VolumeIdentity(serial), -123456);

    TMountedVolume ram;
    ram.MountPoint = "/mnt/ram";
    ram.Device = "tmpfs";
    ram.FileSystemType = "tmpfs";
    const int32_t identity = VolumeIdentity(ram);
    EXPECT_NE(identity, 0);
    // FNV-1a of "tmpfs\ntmpfs\n/mnt/ram": fixed, so that rows written by one run are known by the next.
    uint32_t hash = 2166136261u;
    // The exclusive-or comes before the multiplication, and the unsigned product wraps at 32 bits
    // as the hash requires. A changed separator or order of fields would give other identities
    // than those already written.
    for (const char c : QByteArray("tmpfs\ntmpfs\n/mnt/ram")) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    EXPECT_EQ(static_cast<uint32_t>(identity), hash);
    const struct {
        const char* Name;
        void (*Change)(TMountedVolume&);
    } others[] = {
        {"mount point", [](TMountedVolume& v) { v.MountPoint = "/mnt/ram2"; }},
        {"device", [](TMountedVolume& v) { v.Device = "/dev/loop1"; }},
        {"type", [](TMountedVolume& v) { v.FileSystemType = "ext4"; }},
    };
    // Each change is made to a fresh copy of ram, so a single field differs and must by itself
    // alter the identity.
    for (const auto& other : others) {
        TMountedVolume changed = ram;
        other.Change(changed);
        EXPECT_NE(VolumeIdentity(changed), identity) << other.Name;
    }
    TMountedVolume trailing = ram;
    // The closing slash is left out of the hash, so both spellings of the mount point name one
    // volume.
    trailing.MountPoint = "/mnt/ram/";
    EXPECT_EQ(VolumeIdentity(trailing), identity);
}

}  // namespace
}  // namespace brs
