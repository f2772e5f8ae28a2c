#include "uDiscBurner.h"

#include "uShellLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>

// libburn puts its declarations into a namespace of their own under C++, libisoburn names them globally: the
// header is read as C, globally, and the one name libisoburn looks for in that namespace is brought there.
#include <cstdint>
#define DOXYGEN
extern "C" {
#include <libburn/libburn.h>
}
#undef DOXYGEN
namespace burn {
using ::burn_disc_status;
}  // namespace burn
#include <libisofs/libisofs.h>
#include <libisoburn/libisoburn.h>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace brs {

namespace {

// Indexed directly by TMediumKind, so the order must follow that enum entry for entry: mkDVDRAM is
// 6 and names the seventh string. A new kind needs a name at the same position here.
const char* const KindNames[] = {"UNKNOWN", "CD-ROM", "CD-R", "CD-RW", "DVD-ROM", "DVD-R", "DVD-RAM", "DVD-RW",
                                 "DVD-RW", "DVD-RW", "DVD+RW", "DVD+R", "DDCD-ROM", "DDCD-R", "DDCD-RW"};

// MMC profiles to medium kinds. Blu-ray media take the DVD kind of the same recording type (read-only,
// write-once, rewritable), so that a read-only one is never offered for writing.
struct TProfileKind {
    int Profile;
    int Kind;
};
constexpr TProfileKind ProfileKinds[] = {
    {0x08, mkCDROM},           {0x09, mkCDR},   {0x0a, mkCDRW},          {0x10, mkDVDROM},
    {0x11, mkDVDR},            {0x12, mkDVDRAM}, {0x13, mkDVDRWRestricted}, {0x14, mkDVDRWSequential},
    {0x15, mkDVDR},            {0x16, mkDVDR},  {0x17, mkDVDRWDual},      {0x1a, mkDVDPlusRW},
    {0x1b, mkDVDPlusR},        {0x2a, mkDVDPlusRW}, {0x2b, mkDVDPlusR},   {0x40, mkDVDROM},
    {0x41, mkDVDR},            {0x42, mkDVDR},  {0x43, mkDVDRAM},         {0xffff, mkDVDRAM},
};

struct TPseudoDrive {
    QString FileName;
    // In bytes; ReadDiscInformation divides it by 2048, so 734003200 becomes 358400 blocks.
    int64_t MediumSize;
    int Profile;
};
std::mutex PseudoLock;
// Take PseudoLock before calling this and hold it while the reference is in use; the list is
// common to all burners.
std::vector<TPseudoDrive>& PseudoDrives()
{
    static std::vector<TPseudoDrive> drives;
    return drives;
}

// The drive letters of the last scan, for the burn list's volume serials.
std::mutex LetterLock;
QHash<QChar, QString>& LetterAddresses()
{
    static QHash<QChar, QString> letters;
    return letters;
}

// The result of the first call is kept for the whole process: later calls return it without
// starting anything, and a failed start is not tried again.
bool StartLibraries()
{
    static const bool started = [] {
        char message[1024] = {};
        if (!isoburn_initialize(message, 0)) {
            qCWarning(lcShell, "the drive libraries do not start: %s", message);
            return false;
        }
        // Messages from SORRY on are queued for the error texts; nothing is printed.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("burner: "));
        // libisofs takes the names it is given as UTF-8, which is why the tree methods pass
        // toUtf8() rather than the locale's encoding.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        return true;
    }();
    return started;
}

QString Trimmed(const char* Text) { return QString::fromLatin1(Text).trimmed(); }

}  // namespace

QString MediumKindName(int Kind)
{
    // A number outside the table is shown as "UNKNOWN" instead of reading past its end.
    if (Kind < 0 || Kind >= int(std::size(KindNames))) Kind = mkUnknown;
    return QString::fromLatin1(KindNames[Kind]);
}

// Looks the number up in ProfileKinds: 0x41 gives mkDVDR, while a number without an entry, such as
// 0, falls through to mkUnknown.
int MediumKindOfProfile(int Profile)
{
    for (const TProfileKind& entry : ProfileKinds)
        if (entry.Profile == Profile) return entry.Kind;
    return mkUnknown;
}

// ---- Devices and the image -------------------------------------------------------------------------------

struct TDiscBurner::TDevice {
    // The letter and the description, as in "D: Vendor Product". SelectDevice finds a device by
    // this text.
    QString Name;
    QString Address;
    // Vendor and product joined by one space, with the padding of libburn's fields trimmed off.
    QString Description;
    QChar Letter = QLatin1Char(' ');
    bool CanWrite = false;
    bool Recorder = false;
    int BufferSize = 0;         // bytes
    int MaxSpeed = 0;           // KB/s as scanned
    int64_t PseudoSize = -1;    // the chosen medium size of a pseudo-drive; -1 for a real drive
    int PseudoProfile = 0xffff;
};

struct TDiscBurner::TImage {
    // This object holds one reference of its own and gives it back in the destructor; Prepare
    // takes a second one for the drive.
    IsoImage* Image = nullptr;
    // The entries of each folder by their names without regard to case.
    QHash<IsoDir*, QHash<QString, IsoNode*>> Names;
    ~TImage()
    {
        if (Image) iso_image_unref(Image);
    }
};

// Only records the drive. It shows up in a burner's list at that burner's next ScanDevices, and
// the absolute path keeps it valid if the working directory changes in between.
void TDiscBurner::AddPseudoDrive(const QString& FileName, int64_t MediumSize, int Profile)
{
    if (!QFileInfo::exists(FileName)) {
        QFile file(FileName);
        if (file.open(QIODevice::WriteOnly)) file.close();
    }
    const std::lock_guard lock(PseudoLock);
    PseudoDrives().push_back({QFileInfo(FileName).absoluteFilePath(), MediumSize, Profile});
}

void TDiscBurner::ClearPseudoDrives()
{
    const std::lock_guard lock(PseudoLock);
    PseudoDrives().clear();
}

QString TDiscBurner::Version()
{
    int major = 0, minor = 0, micro = 0;
    isoburn_version(&major, &minor, &micro);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(micro);
}

// Answers from the table of the latest scan by any burner, so it needs no burner of its own. The
// letter may be given in either case.
QString TDiscBurner::AddressOfLetter(QChar Letter)
{
    const std::lock_guard lock(LetterLock);
    return LetterAddresses().value(Letter.toUpper());
}

TDiscBurner::TDiscBurner(QObject* Parent) : QObject(Parent), FPollTimer(new QTimer(this))
{
    FPollTimer->setInterval(500);
    connect(FPollTimer, &QTimer::timeout, this, &TDiscBurner::Poll);
}

// The order matters: Abort waits for a running job and still raises its done event, CancelPrepared
// needs the drive to be held, and Release gives the drive up last.
TDiscBurner::~TDiscBurner()
{
    if (FState != stIdle) Abort();
    CancelPrepared();
    Release(false);
}

bool TDiscBurner::InitializeDriveLayer()
{
    FInitialized = StartLibraries();
    if (FInitialized) ScanDevices();
    return FInitialized;
}

// Rebuilds the list from scratch, real drives first and pseudo-drives after them. The selection is
// carried over by name because indexes into FDevices do not survive, and since the name starts
// with the letter, a drive that moves from E: to D: is not found again and nothing is selected.
void TDiscBurner::ScanDevices()
{
    const QString selected = SelectedDevice();
    Release(false);
    FDevices.clear();
    FCurrent = -1;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs on a thread of libburn's and is asked until it is complete.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0) QThread::msleep(2);
    if (scanned > 0) {
        for (unsigned int i = 0; i < count; ++i) {
            TDevice device;
            char address[BURN_DRIVE_ADR_LEN] = {};
            // A drive without an address could not be grabbed later, so it is left out of the
            // list.
            if (burn_drive_get_adr(&infos[i], address) <= 0) continue;
            device.Address = QString::fromLocal8Bit(address);
            device.Description = (Trimmed(infos[i].vendor) + QLatin1Char(' ') + Trimmed(infos[i].product)).trimmed();
            device.CanWrite = infos[i].write_cdr || infos[i].write_cdrw || infos[i].write_dvdr || infos[i].write_dvdram;
            // Narrower than CanWrite: a drive that reports only DVD-RAM writing can write but does
            // not count as a recorder.
            device.Recorder = infos[i].write_cdr || infos[i].write_dvdr;
            // libburn reports the buffer in units of 1024 bytes.
            device.BufferSize = infos[i].buffer_size * 1024;
            device.MaxSpeed = burn_drive_get_write_speed(infos[i].drive);
            FDevices.push_back(device);
        }
        // Drives are grabbed by address when they are used: the scan holds none of them.
        for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
        burn_drive_info_free(infos);
    }
    {
        const std::lock_guard lock(PseudoLock);
        for (const TPseudoDrive& pseudo : PseudoDrives()) {
            TDevice device;
            device.Address = QStringLiteral("stdio:") + pseudo.FileName;
            device.Description = QStringLiteral("File pseudo-drive ") + QFileInfo(pseudo.FileName).fileName();
            device.CanWrite = device.Recorder = true;
            device.PseudoSize = pseudo.MediumSize;
            device.PseudoProfile = pseudo.Profile;
            FDevices.push_back(device);
        }
    }
    QHash<QChar, QString> letters;
    for (size_t i = 0; i < FDevices.size(); ++i) {
        TDevice& device = FDevices[i];
        // Index 0 gets D: and index 22 gets Z:; devices after that keep the blank letter.
        if (i < 23) device.Letter = QChar(char16_t(u'D' + i));
        device.Name = QString(device.Letter) + QStringLiteral(": ") + device.Description;
        letters.insert(device.Letter, device.Address);
    }
    {
        // The finished table replaces the old one under the lock, so AddressOfLetter sees either
        // the old scan or the new one, never a half-filled table.
        const std::lock_guard lock(LetterLock);
        LetterAddresses() = letters;
    }
    if (!selected.isEmpty()) SelectDevice(selected);
}

QStringList TDiscBurner::Devices() const
{
    QStringList names;
    for (const TDevice& device : FDevices) names << device.Name;
    return names;
}

// Choosing the current device again keeps the drive grabbed and the medium's data. A change of
// device drops both first, because FDrive and the medium fields belong to the old one.
bool TDiscBurner::SelectDevice(const QString& Name)
{
    int found = -1;
    for (size_t i = 0; i < FDevices.size(); ++i)
        if (FDevices[i].Name == Name) found = int(i);
    if (found != FCurrent) {
        Release(false);
        ForgetMedium();
    }
    FCurrent = found;
    return found >= 0;
}

// Null when nothing is selected; the getters below turn that into an empty text, a blank letter or
// false. The pointer goes stale when ScanDevices rebuilds FDevices.
const TDiscBurner::TDevice* TDiscBurner::Current() const
{
    return FCurrent >= 0 && FCurrent < int(FDevices.size()) ? &FDevices[size_t(FCurrent)] : nullptr;
}

QString TDiscBurner::SelectedDevice() const { return Current() ? Current()->Name : QString(); }
QChar TDiscBurner::DriveLetter() const { return Current() ? Current()->Letter : QLatin1Char(' '); }
QString TDiscBurner::Description() const { return Current() ? Current()->Description : QString(); }
bool TDiscBurner::CanWrite() const { return Current() && Current()->CanWrite; }
bool TDiscBurner::IsRecorder() const { return Current() && Current()->Recorder; }

// ---- The medium ------------------------------------------------------------------------------------------

void TDiscBurner::ForgetMedium()
{
    FKind = mkUnknown;
    FErasable = FBlank = false;
    FTotalBlocks = FUsedBlocks = FFreeBlocks = 0;
}

// Opens the current device unless a drive is already held, so callers may call it freely. A held
// drive is not looked at again: to see a changed medium, Release must come first.
bool TDiscBurner::Grab()
{
    if (FDrive) return true;
    const TDevice* device = Current();
    if (!device) return false;
    QByteArray address = device->Address.toLocal8Bit();
    // The medium as it is: no tray movement, overwriteable media keep their emulated state.
    if (isoburn_drive_aquire(&FDriveInfo, address.data(), 0) <= 0) {
        FDriveInfo = nullptr;
        return false;
    }
    // FDrive points to the drive described by the first element of FDriveInfo, so the two are set
    // and cleared together.
    FDrive = FDriveInfo[0].drive;
    return true;
}

// Does nothing when no drive is held. That is why EjectMedium grabs first: without a held drive
// there would be nothing to eject.
void TDiscBurner::Release(bool Eject)
{
    if (!FDrive) return;
    isoburn_drive_release(FDrive, Eject ? 1 : 0);
    burn_drive_info_free(FDriveInfo);
    FDrive = nullptr;
    FDriveInfo = nullptr;
}

// Tries at least once, even with a timeout of 0, then every 250 ms, blocking the calling thread
// meanwhile. During a write or erase the drive must not be released, so the answer is then just
// whether one is held.
bool TDiscBurner::TestUnitReady(int TimeoutMs)
{
    if (FState != stIdle) return FDrive != nullptr;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A grabbed drive keeps reporting the medium it was grabbed with, so each try starts from
        // a fresh grab.
        Release(false);
        if (Grab()) {
            const burn_disc_status status = isoburn_disc_get_status(FDrive);
            if (status != BURN_DISC_EMPTY && status != BURN_DISC_UNREADY && status != BURN_DISC_UNSUITABLE)
                return true;
        }
        // A pseudo-drive gets a single try, since no tray or spin-up is worth waiting for.
        if (clock.elapsed() >= TimeoutMs || !Current() || Current()->PseudoSize >= 0) return false;
        QThread::msleep(250);
    }
}

// Clears the medium fields first, so after a failure they read as unknown and 0 rather than as the
// previous medium. It uses a drive that is already held; a caller that expects a changed medium
// must release it before, as Poll does after an erase.
bool TDiscBurner::ReadDiscInformation()
{
    if (FState != stIdle) return FDrive != nullptr;
    ForgetMedium();
    if (!Grab()) return false;
    const TDevice* device = Current();
    const burn_disc_status status = isoburn_disc_get_status(FDrive);
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNSUITABLE) return false;
    int profile = 0;
    char profileName[80] = {};
    burn_disc_get_profile(FDrive, &profile, profileName);
    // A pseudo-drive reports the profile chosen in AddPseudoDrive instead of the one libburn sees
    // for a file.
    if (device && device->PseudoSize >= 0) profile = device->PseudoProfile;
    FKind = MediumKindOfProfile(profile);
    FErasable = isoburn_disc_erasable(FDrive) != 0;
    FBlank = status == BURN_DISC_BLANK;
    // libisoburn counts in bytes; 734003200 free bytes are 358400 blocks.
    const int64_t available = int64_t(isoburn_disc_available_space(FDrive, nullptr)) / 2048;
    int64_t used = 0;
    if (!FBlank) {
        int lba = 0, nwa = 0;
        // On an appendable medium the next writable address marks the end of the used area: an
        // address of 12000 counts as 12000 used blocks. For other media holding data the read
        // capacity is taken.
        if (status == BURN_DISC_APPENDABLE && isoburn_disc_track_lba_nwa(FDrive, nullptr, 0, &lba, &nwa) > 0) {
            used = nwa;
        } else {
            int capacity = 0;
            if (burn_get_read_capacity(FDrive, &capacity, 0) > 0) used = capacity;
        }
    }
    if (device && device->PseudoSize >= 0) {
        // The chosen size stands in for the file system's free space that libburn reports.
        FTotalBlocks = device->PseudoSize / 2048;
        // mid(6) cuts the "stdio:" prefix off the address to get the file's path. A file of
        // 20480000 bytes counts as at least 10000 used blocks, and the next line caps the figure
        // at the chosen size.
        if (!FBlank) used = std::max<int64_t>(used, QFileInfo(device->Address.mid(6)).size() / 2048);
        FUsedBlocks = std::min(used, FTotalBlocks);
        FFreeBlocks = FBlank ? std::min(available, FTotalBlocks) : 0;
    } else {
        FUsedBlocks = used;
        FFreeBlocks = FBlank ? available : 0;
        // For a real drive the total is derived, not read: a blank medium's total is its free
        // space, and a medium holding data counts as exactly full.
        FTotalBlocks = FUsedBlocks + (FBlank ? available : 0);
    }
    return true;
}

// ---- Speeds and buffers ---------------------------------------------------------------------------------

int TDiscBurner::MaxWriteSpeed() const
{
    if (FDrive) return burn_drive_get_write_speed(FDrive);
    return Current() ? Current()->MaxSpeed : 0;
}

// Negative speeds become 0, the maximum. Without a held drive WriteSpeed simply repeats the wish;
// with one it takes the speed of the descriptor libburn finds best for it. StartWriting and Erase
// send the wish again, because the drive may have been released and grabbed since.
void TDiscBurner::SetWriteSpeed(int Speed)
{
    FWantedSpeed = std::max(Speed, 0);
    FActualSpeed = FWantedSpeed;
    if (!FDrive) return;
    burn_drive_set_speed(FDrive, 0, FWantedSpeed);
    burn_speed_descriptor* best = nullptr;
    if (burn_drive_get_best_speed(FDrive, FWantedSpeed > 0 ? FWantedSpeed : 0, &best, 0) > 0 && best)
        FActualSpeed = best->write_speed;
}

// While writing, the capacity libburn reports for the running job is preferred; otherwise, or when
// that is 0, the value from the scan is used.
int TDiscBurner::DeviceBufferSize() const
{
    if (FState == stWriting && FDrive) {
        burn_progress progress{};
        burn_drive_get_status(FDrive, &progress);
        if (progress.buffer_capacity > 0) return int(progress.buffer_capacity);
    }
    return Current() ? Current()->BufferSize : 0;
}

int TDiscBurner::DeviceFreeBufferSize() const
{
    // With no write running the whole buffer counts as free.
    if (FState != stWriting || !FDrive) return DeviceBufferSize();
    burn_progress progress{};
    burn_drive_get_status(FDrive, &progress);
    return int(progress.buffer_available);
}

int TDiscBurner::BufferFill() const
{
    if (FState != stWriting || !FDrive) return 0;
    int size = 0, freeBytes = 0;
    char* text = nullptr;
    if (isoburn_get_fifo_status(FDrive, &size, &freeBytes, &text) < 0 || size <= 0) return 0;
    // Widened to 64 bits before multiplying, since a large fifo times 100 could exceed an int. A
    // size of 4194304 with 1048576 free gives 75.
    return int(int64_t(size - freeBytes) * 100 / size);
}

bool TDiscBurner::UnderrunProtectionSupported() const
{
    // libburn switches buffer underrun protection on only where the drive offers it.
    return Current() && Current()->PseudoSize < 0;
}

// ---- The file tree ---------------------------------------------------------------------------------------

void TDiscBurner::ResetFileTree(int Files, int Folders)
{
    Q_UNUSED(Files);
    Q_UNUSED(Folders);
    CancelPrepared();
    FImage = std::make_unique<TImage>();
    if (!StartLibraries() || iso_image_new("CD", &FImage->Image) < 0) FImage->Image = nullptr;
    FImageBlocks = 0;
}

TDiscBurner::TFolder TDiscBurner::RootFolder() const
{
    return FImage && FImage->Image ? iso_image_get_root(FImage->Image) : nullptr;
}

// Walks down one level at a time through the Names table, comparing case-folded names. Empty
// levels are skipped, so "\A\\B" and "A\B" lead to the same folder, and a file found on the way
// ends the search with null.
TDiscBurner::TFolder TDiscBurner::FindFolder(const QString& Path) const
{
    auto* folder = static_cast<IsoDir*>(RootFolder());
    for (const QString& level : Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (!folder) return nullptr;
        IsoNode* node = FImage->Names.value(folder).value(level.toCaseFolded());
        if (!node || iso_node_get_type(node) != LIBISO_DIR) return nullptr;
        folder = reinterpret_cast<IsoDir*>(node);
    }
    return folder;
}

// Returns null for a null parent, a name already taken in any case, or a refusal by libisofs. Each
// new node must also be entered in Names, because FindFolder and FileExists look only there.
TDiscBurner::TFolder TDiscBurner::CreateFolder(TFolder Parent, const QString& Name)
{
    auto* parent = static_cast<IsoDir*>(Parent);
    if (!parent || !FImage || FileExists(Parent, Name)) return nullptr;
    IsoDir* folder = nullptr;
    if (iso_image_add_new_dir(FImage->Image, parent, Name.toUtf8().constData(), &folder) < 0) return nullptr;
    iso_node_set_permissions(reinterpret_cast<IsoNode*>(folder), 0555);
    FImage->Names[parent].insert(Name.toCaseFolded(), reinterpret_cast<IsoNode*>(folder));
    return folder;
}

// Goes by the table and not by libisofs, which tells names apart by case: with "Readme.txt"
// present, "README.TXT" counts as taken.
bool TDiscBurner::FileExists(TFolder Folder, const QString& Name) const
{
    return FImage && FImage->Names.value(static_cast<IsoDir*>(Folder)).contains(Name.toCaseFolded());
}

bool TDiscBurner::InsertFile(TFolder Folder, const QString& SourceFile, const QString& Name)
{
    auto* folder = static_cast<IsoDir*>(Folder);
    if (!folder || !FImage || FileExists(Folder, Name)) return false;
    // A symbolic link is burned as the file it points to: a link on the disc would name this machine's path.
    const QString target = QFileInfo(SourceFile).canonicalFilePath();
    // The canonical path is empty for a missing file and for a link that leads nowhere.
    if (target.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(target);
    struct stat info {};
    // Checked here so that folders, devices and unreadable files are refused now and do not
    // surface as errors during the burn. libisofs reads the contents when the image is produced,
    // so the source must stay in place until the write has ended.
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.constData(), R_OK) != 0)
        return false;
    IsoNode* node = nullptr;
    if (iso_tree_add_new_node(FImage->Image, folder, Name.toUtf8().constData(), path.constData(), &node) < 0)
        return false;
    iso_node_set_permissions(node, 0444);
    FImage->Names[folder].insert(Name.toCaseFolded(), node);
    return true;
}

// Grabs the drive, attaches the tree to it and has libisoburn lay out the session as FDisc.
// Nothing is written yet, but the drive must stay held until StartWriting. An earlier prepared
// image is dropped first, and without a tree an empty one is made.
bool TDiscBurner::Prepare()
{
    CancelPrepared();
    FLastError.clear();
    if (!FImage || !FImage->Image) ResetFileTree();
    if (!FImage->Image || !Grab()) {
        FLastError = QStringLiteral("The drive does not answer.");
        return false;
    }
    // Empties the message queue, so that the error texts taken below belong to this preparation.
    TakeErrorMessages();
    // Despite its name this yields UTF-8, the charset set in StartLibraries.
    const auto latin = [](const QString& Text) { return Text.toUtf8(); };
    // A volume identifier in ISO 9660 has room for 32 characters; a longer one is cut.
    iso_image_set_volume_id(FImage->Image, latin(IdVolume.left(32)).constData());
    iso_image_set_publisher_id(FImage->Image, latin(IdPublisher).constData());
    iso_image_set_data_preparer_id(FImage->Image, latin(IdPreparer).constData());
    iso_image_set_application_id(FImage->Image, latin(IdApplication).constData());
    // The drive gets a reference of its own with the attached image. Without it, giving up the
    // drive would also free the tree that FImage still uses; when attaching fails the reference is
    // taken back.
    iso_image_ref(FImage->Image);
    if (isoburn_attach_image(FDrive, FImage->Image) <= 0) {
        iso_image_unref(FImage->Image);
        FLastError = TakeErrorMessages();
        return false;
    }
    isoburn_imgen_opts* options = nullptr;
    isoburn_igopt_new(&options, 0);
    // Interchange level 3 lets a file span several extents, which files of 4 GiB and more need.
    isoburn_igopt_set_level(options, 3);
    isoburn_igopt_set_extensions(options, isoburn_igopt_rockridge | isoburn_igopt_joliet);
    isoburn_igopt_set_relaxed(options, isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_long_names |
                                           isoburn_igopt_always_gmt);
    isoburn_igopt_set_out_charset(options, const_cast<char*>("UTF-8"));
    const int result = isoburn_prepare_disc(FDrive, &FDisc, options);
    isoburn_igopt_destroy(&options, 0);
    if (result <= 0 || !FDisc) {
        FDisc = nullptr;
        FLastError = TakeErrorMessages();
        return false;
    }
    FImageBlocks = 0;
    int sessions = 0;
    burn_session** sessionList = burn_disc_get_sessions(FDisc, &sessions);
    for (int s = 0; s < sessions; ++s) {
        int tracks = 0;
        burn_track** trackList = burn_session_get_tracks(sessionList[s], &tracks);
        // The image size is the sum over all tracks of all sessions, in sectors of 2048 bytes.
        for (int t = 0; t < tracks; ++t) FImageBlocks += burn_track_get_sectors(trackList[t]);
    }
    return true;
}

// May be called at any time; without a prepared image it does nothing. The write is cancelled
// through the drive before the disc object is freed, so it has to run before Release.
void TDiscBurner::CancelPrepared()
{
    if (!FDisc) return;
    if (FDrive) isoburn_cancel_prepared_write(FDrive, nullptr, 0);
    burn_disc_free(FDisc);
    FDisc = nullptr;
}

// ---- Writing and erasing ---------------------------------------------------------------------------------

namespace {

QString JoinedMessages(const QString& First, const QString& Second)
{
    if (First.isEmpty()) return Second;
    return Second.isEmpty() ? First : First + QLatin1Char('\n') + Second;
}

}  // namespace

// Each message obtained leaves libburn's queue, so a call whose result is ignored serves to clear
// it. Repeated lines are joined into one, and a system error is added in brackets, as in "...
// (Input/output error)".
QString TDiscBurner::TakeErrorMessages() const
{
    QStringList texts;
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) > 0) {
        QString line = QString::fromLocal8Bit(text).trimmed();
        if (osErrno != 0) line += QStringLiteral(" (") + QString::fromLocal8Bit(strerror(osErrno)) + QLatin1Char(')');
        if (!texts.contains(line)) texts << line;
    }
    return texts.join(QLatin1Char('\n'));
}

// Needs a successful Prepare and the drive still held. FWriteOpts and FDisc stay alive until
// FinishWrite, as libburn uses them while the job runs.
bool TDiscBurner::StartWriting()
{
    FLastError.clear();
    if (!FDisc || !FDrive) {
        FLastError = QStringLiteral("No image is prepared.");
        return false;
    }
    FWriteOpts = burn_write_opts_new(FDrive);
    burn_write_opts_set_perform_opc(FWriteOpts, PerformOPC ? 1 : 0);
    burn_write_opts_set_underrun_proof(FWriteOpts, UnderrunProtection ? 1 : 0);
    burn_write_opts_set_simulate(FWriteOpts, TestWrite ? 1 : 0);
    // Media whose sessions libisoburn emulates (overwriteable ones, files) have none to keep open.
    burn_write_opts_set_multi(FWriteOpts, FinalizeDisc || isoburn_needs_emulation(FDrive) != 0 ? 0 : 1);
    char reasons[BURN_REASONS_LEN] = {};
    // Lets libburn choose a write type that fits the medium, the options above and the prepared
    // disc, so it comes after them. When none fits, the prepared image is dropped and Prepare has
    // to run again before another attempt.
    if (burn_write_opts_auto_write_type(FWriteOpts, FDisc, reasons, 0) == BURN_WRITE_NONE) {
        FLastError = QString::fromLocal8Bit(reasons).trimmed();
        burn_write_opts_free(FWriteOpts);
        FWriteOpts = nullptr;
        CancelPrepared();
        return false;
    }
    burn_drive_set_speed(FDrive, 0, FWantedSpeed);
    // Clears older messages, because Launch judges the start by what is in the queue afterwards.
    TakeErrorMessages();
    FFinalizing = false;
    FState = stWriting;
    FStartMessages.clear();
    FStartClock.start();
    // A refused start still counts as started for the caller: Poll repeats it, and a final failure
    // arrives through OnWriteDone.
    FStartPending = !Launch();
    FPollTimer->start();
    return true;
}

// libburn refuses a job while a thread of its own for the drive has not ended yet: the last write's or
// erase's thread lives on for a while after the drive went idle (it still frees the image's sources), and a
// scan's until the scan is collected. Such a refusal leaves the drive idle, and Poll tries again.
bool TDiscBurner::Launch()
{
    if (FState == stWriting) isoburn_disc_write(FWriteOpts, FDisc);
    else isoburn_disc_erase(FDrive, FQuickErase ? 1 : 0);
    if (burn_drive_get_status(FDrive, nullptr) != BURN_DRIVE_IDLE) return true;
    FStartMessages = TakeErrorMessages();
    return !FStartMessages.contains(QLatin1String("A drive operation is still going on"));
}

int64_t TDiscBurner::BytesWritten() const
{
    if (FState != stWriting || !FDrive) return 0;
    burn_progress progress{};
    burn_drive_get_status(FDrive, &progress);
    // Widened first: from sector 1048576 on, the byte count no longer fits into a 32-bit int.
    return int64_t(progress.sector) * 2048;
}

// One step of the running job. A pending start is tried again and nothing else happens in that
// step; otherwise the drive's status decides whether to announce the closing phase or to end the
// job, an idle drive meaning that it is over.
void TDiscBurner::Poll()
{
    if (FState == stIdle || !FDrive) {
        FPollTimer->stop();
        return;
    }
    if (FStartPending) {
        // How long a refused start is tried again before it counts as failed.
        constexpr qint64 StartPatienceMs = 30000;
        if (Launch()) {
            FStartPending = false;
        } else if (FStartClock.elapsed() > StartPatienceMs) {
            if (FState == stWriting) {
                FinishWrite(false);
            } else {
                // Set before StopErase, whose done event may make the handler ask for LastError.
                FLastError = std::exchange(FStartMessages, QString());
                StopErase();
            }
        }
        return;
    }
    burn_progress progress{};
    const burn_drive_status status = burn_drive_get_status(FDrive, &progress);
    if (FState == stWriting) {
        if ((status == BURN_DRIVE_CLOSING_TRACK || status == BURN_DRIVE_CLOSING_SESSION ||
             status == BURN_DRIVE_WRITING_LEADOUT) && !FFinalizing) {
            // Several closing phases can follow one another over many polls; the flag keeps the
            // event to one per write.
            FFinalizing = true;
            if (OnFinalizingTrack) OnFinalizingTrack();
        }
        if (status == BURN_DRIVE_IDLE) FinishWrite(false);
    } else if (FState == stErasing && status == BURN_DRIVE_IDLE) {
        FPollTimer->stop();
        // Idle has to be set before the medium is read again, because ReadDiscInformation returns
        // early while a job runs.
        FState = stIdle;
        // The grabbed drive keeps the state it was grabbed with: the erased medium is read afresh.
        FLastError = JoinedMessages(std::exchange(FStartMessages, QString()), TakeErrorMessages());
        Release(false);
        // An erase counts as successful only if the freshly read medium is blank; messages libburn
        // left along the way are then dropped.
        const bool error = !ReadDiscInformation() || !FBlank;
        if (!error) FLastError.clear();
        if (OnEraseDone) OnEraseDone(error);
    }
}

// Common end of a write that ran, was aborted or never got started. The result is judged first,
// while the drive still holds it, then the image and options are freed, and OnWriteDone comes
// last, with the burner idle and the drive released, so that its handler may begin something new.
void TDiscBurner::FinishWrite(bool Cancelled)
{
    FPollTimer->stop();
    // A short closing phase can fall between two polls. The event is then made up for here, so
    // that it still comes before OnWriteDone.
    if (!FFinalizing && !Cancelled && OnFinalizingTrack) {
        FFinalizing = true;
        OnFinalizingTrack();
    }
    // Read before the flag is cleared; it decides below how the prepared image is taken down.
    const bool started = !FStartPending;
    const QString early = std::exchange(FStartMessages, QString());
    FStartPending = false;
    QString error;
    if (Cancelled) {
        error = QStringLiteral("The write was aborted.");
    } else if (!started) {
        error = early;
    } else if (!isoburn_drive_wrote_well(FDrive)) {
        error = JoinedMessages(early, TakeErrorMessages());
        // Callers take an empty text as success, so a failure without any message from libburn
        // gets a text of its own.
        if (error.isEmpty()) error = QStringLiteral("The write failed.");
    } else if (isoburn_activate_session(FDrive) <= 0) {
        error = JoinedMessages(early, TakeErrorMessages());
        if (error.isEmpty()) error = QStringLiteral("The session could not be closed.");
    }
    if (started) {
        // Waits until libisofs has ended its side of the write; only then is the disc object
        // freed.
        isoburn_sync_after_write(FDrive, nullptr, 0);
        burn_disc_free(FDisc);
        FDisc = nullptr;
    } else {
        CancelPrepared();  // the image's producer thread still waits for a reader
    }
    burn_write_opts_free(FWriteOpts);
    FWriteOpts = nullptr;
    FState = stIdle;
    TakeErrorMessages();
    // The medium now holds what was written: read it afresh on the next check.
    Release(false);
    ForgetMedium();
    if (OnWriteDone) OnWriteDone(error);
}

// Blocks the calling thread until the drive is idle, for at most 60 seconds. A start that is still
// pending has no job to cancel, and its image is dropped in FinishWrite.
void TDiscBurner::Abort()
{
    if (FState == stIdle || !FDrive) return;
    if (!FStartPending) burn_drive_cancel(FDrive);
    QElapsedTimer clock;
    clock.start();
    burn_progress progress{};
    while (burn_drive_get_status(FDrive, &progress) != BURN_DRIVE_IDLE && clock.elapsed() < 60000)
        QThread::msleep(20);
    if (FState == stWriting) FinishWrite(true);
    else StopErase();
}

void TDiscBurner::StopErase()
{
    FPollTimer->stop();
    FState = stIdle;
    FStartPending = false;
    if (OnEraseDone) OnEraseDone(true);
}

// When a job is running or the drive cannot be grabbed, the failure is still reported through
// OnEraseDone, before this returns. A prepared image is given up, since it was laid out for the
// medium as it was before.
void TDiscBurner::Erase(bool Quick)
{
    if (FState != stIdle || !Grab()) {
        if (OnEraseDone) OnEraseDone(true);
        return;
    }
    CancelPrepared();
    TakeErrorMessages();
    FState = stErasing;
    FQuickErase = Quick;
    burn_drive_set_speed(FDrive, 0, FWantedSpeed);
    FStartMessages.clear();
    FStartClock.start();
    FStartPending = !Launch();
    FPollTimer->start();
}

int TDiscBurner::EraseProgress() const
{
    if (FState != stErasing || !FDrive) return 0;
    burn_progress progress{};
    burn_drive_get_status(FDrive, &progress);
    // Until libburn knows the number of sectors the progress stays 0, which also avoids a division
    // by zero.
    return progress.sectors > 0 ? int(int64_t(progress.sector) * 100 / progress.sectors) : 0;
}

// Differs from Grab in the flag 1, which lets libburn pull the tray in. The drive stays held
// afterwards, and ReadDiscInformation must be called to fill the medium fields again.
void TDiscBurner::LoadMedium()
{
    if (FState != stIdle || !Current()) return;
    Release(false);
    QByteArray address = Current()->Address.toLocal8Bit();
    if (isoburn_drive_aquire(&FDriveInfo, address.data(), 1) > 0) FDrive = FDriveInfo[0].drive;
    else FDriveInfo = nullptr;
    ForgetMedium();
}

void TDiscBurner::EjectMedium()
{
    if (FState != stIdle) return;
    if (!FDrive) Grab();
    Release(true);
    ForgetMedium();
}

// During a write or erase a change is dropped without any event, because a rescan or release would
// take the drive from the running job. Otherwise a medium change just releases the drive, so that
// the next grab sees the new medium.
void TDiscBurner::DeviceChanged(const TDeviceChange& Change)
{
    if (FState != stIdle) return;
    if (Change.Event == TDeviceChange::DevNodesChanged) ScanDevices();
    else Release(false);
    if (OnDeviceChange) OnDeviceChange();
}

}  // namespace brs
