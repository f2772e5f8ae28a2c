// TDiscBurner: the drive component of the disc burning frame, over libisoburn (libburn finds and drives the
// recorders, libisofs lays out the disc image with Rock Ridge and Joliet). It offers exactly what the frame
// asks of a burner: devices and their capabilities, the medium (kind, emulated blank or holding-data state,
// blocks), speeds, buffers, the image's file tree, writing on libburn's thread, erasing and the tray.
// Everything is called on the GUI thread; a 500 ms timer polls the drive while it writes or erases and raises
// OnFinalizingTrack, OnWriteDone and OnEraseDone there. Blocks are 2048 bytes, speeds KB/s, progress percent.
//
// TDiscBurner, the drive component of the burning frame over libisoburn: devices from libburn's scan with drive
// letters from D: on (and the burn list's drive-letter resolver's addresses), the medium's kind from its MMC
// profile, blank or holding data as libisoburn emulates it, blocks, speeds and buffers, the image's file tree
// through libisofs (Rock Ridge and Joliet, names compared without case), writing on libburn's thread with a 500 ms
// poll raising OnFinalizingTrack and OnWriteDone (error texts from libburn's messages), erasing, the tray; the
// test seam AddPseudoDrive ("stdio:" drives of a chosen medium size and profile). uDiscBurner_udev.cpp: the
// optical drives' device and medium changes from a libudev monitor (TDeviceChangeSource; tests raise their own)
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
struct burn_disc;
struct burn_drive;
struct burn_drive_info;
struct burn_write_opts;

namespace brs {

// Medium kinds, numbered as the frame shows them (kinds below mkDVDROM count as CD).
enum TMediumKind {
    mkUnknown, mkCDROM, mkCDR, mkCDRW, mkDVDROM, mkDVDR, mkDVDRAM, mkDVDRWRestricted, mkDVDRWSequential,
    mkDVDRWDual, mkDVDPlusRW, mkDVDPlusR, mkDDCDROM, mkDDCDR, mkDDCDRW
};
// "UNKNOWN", "CD-ROM", ... "DDCD-RW"; the three DVD-RW kinds are all "DVD-RW".
QString MediumKindName(int Kind);
// The kind of an MMC profile number as libburn reports it (0xffff, a file pseudo-drive, is DVD-RAM).
int MediumKindOfProfile(int Profile);
inline bool IsCDKind(int Kind) { return Kind < mkDVDROM; }

// What the drive reports about a device change: a device node appeared or went (DevNodesChanged), a medium
// arrived (MediaArrival) or left (RemoveComplete). DevNode names the drive ("" for any).
struct TDeviceChange {
    enum TEvent { DevNodesChanged = 7, MediaArrival = 0x8000, RemoveComplete = 0x8004 };
    int Event = DevNodesChanged;
    QString DevNode;
    bool HasFileSystem = false;  // the arrived medium carries a mountable file system
};

// A source of device changes: the udev monitor in the program, a source of their own in tests.
class TDeviceChangeSource {
public:
    virtual ~TDeviceChangeSource() = default;
    std::function<void(const TDeviceChange&)> OnChange;
    void Raise(const TDeviceChange& Change)
    {
        if (OnChange) OnChange(Change);
    }
};
// Optical drives' device and medium changes from a libudev monitor, heard on the GUI thread; none when udev
// cannot be reached.
std::unique_ptr<TDeviceChangeSource> NewUdevDeviceSource(QObject* Parent);

class TDiscBurner : public QObject {
    Q_OBJECT

public:
    explicit TDiscBurner(QObject* Parent = nullptr);
    ~TDiscBurner() override;

    // ---- Test seam: file pseudo-drives ("stdio:" drives) of a chosen medium size, listed after the real
    // drives of every burner made or rescanned afterwards. The file is made empty when missing. Profile
    // stands in for the MMC profile the medium reports (0xffff: a file, counted as DVD-RAM).
    static void AddPseudoDrive(const QString& FileName, int64_t MediumSize, int Profile = 0xffff);
    static void ClearPseudoDrives();

    // libisoburn's version ("1.5.4").
    static QString Version();

    // ---- Devices
    // Starts the libraries and scans the drives; false when the drive layer cannot start.
    bool InitializeDriveLayer();
    bool ASPIInitialized() const { return FInitialized; }
    QStringList Devices() const;
    // Makes the named device the current one; false (and none current) for an unknown name.
    bool SelectDevice(const QString& Name);
    QString SelectedDevice() const;
    QChar DriveLetter() const;
    QString Description() const;
    bool CanWrite() const;   // any write capability
    bool IsRecorder() const; // its primary write capability (CD or DVD recording)
    // The device node or file of a drive letter of the list; empty for none.
    static QString AddressOfLetter(QChar Letter);

    // ---- The medium
    // Grabs the drive afresh and reads the medium; false when no medium answers within the time.
    bool TestUnitReady(int TimeoutMs);
    bool ReadDiscInformation();
    int MediumKind() const { return FKind; }
    bool Erasable() const { return FErasable; }
    bool Blank() const { return FBlank; }
    int64_t TotalBlocks() const { return FTotalBlocks; }
    int64_t UsedBlocks() const { return FUsedBlocks; }
    // Blocks a new image may take: 0 unless the medium is blank or erased.
    int64_t FreeBlocks() const { return FFreeBlocks; }

    // ---- Speeds (KB/s) and buffers
    int MaxWriteSpeed() const;
    // The speed asked for (0: the device's maximum); WriteSpeed then tells the speed the device will use.
    void SetWriteSpeed(int Speed);
    int WriteSpeed() const { return FActualSpeed; }
    int DeviceBufferSize() const;      // bytes
    int DeviceFreeBufferSize() const;  // bytes
    int BufferFill() const;            // the software buffer's fill in percent
    bool UnderrunProtectionSupported() const;

    // ---- The image's file tree. Folder handles stay valid until the next reset.
    using TFolder = void*;
    // An empty tree with a root; Files and Folders are the room asked for (a hint only).
    void ResetFileTree(int Files = 65535, int Folders = 8191);
    TFolder RootFolder() const;
    // The folder at a path of "\"-separated levels ("\" or "" is the root); none when it does not exist.
    TFolder FindFolder(const QString& Path) const;
    TFolder CreateFolder(TFolder Parent, const QString& Name);
    // Whether the folder holds an entry of that name, compared without regard to case.
    bool FileExists(TFolder Folder, const QString& Name) const;
    // Inserts a readable local file under Name; false when it is missing or unreadable or the name is taken.
    bool InsertFile(TFolder Folder, const QString& SourceFile, const QString& Name);
    void FinishInserting() {}
    // Lays the image out; false (LastError says why) when it cannot. ImageSize then tells its blocks.
    bool Prepare();
    int64_t ImageSize() const { return FImageBlocks; }
    // Drops a prepared image that will not be written.
    void CancelPrepared();

    // ---- Write settings, applied to the next write
    QString IdVolume;
    QString IdPublisher = QStringLiteral("Tamsor");
    QString IdPreparer = QStringLiteral("Tamsor");
    QString IdApplication = QStringLiteral("Tamsor");
    bool FinalizeDisc = false;
    bool UnderrunProtection = true;
    bool TestWrite = false;
    bool PerformOPC = true;

    // ---- Writing and erasing
    // Starts writing the prepared image and returns at once; false (LastError) when it cannot start.
    bool StartWriting();
    // Stops a write or erase; its done event follows before this returns.
    void Abort();
    bool Writing() const { return FState == stWriting; }
    bool Erasing() const { return FState == stErasing; }
    int64_t BytesWritten() const;
    void Erase(bool Quick);
    int EraseProgress() const;
    // No stand-in exists for the archive attribute: nothing is done.
    void ClearArchiveAttributes() {}
    void LoadMedium();
    void EjectMedium();
    QString LastError() const { return FLastError; }

    // ---- Events (on the GUI thread)
    std::function<void()> OnDeviceChange;
    std::function<void(const QString& Error)> OnWriteDone;
    std::function<void()> OnFinalizingTrack;
    std::function<void(bool Error)> OnEraseDone;

    // A device change heard by the frame: rescans the list when nodes changed, then OnDeviceChange.
    void DeviceChanged(const TDeviceChange& Change);
    // Polls the drive once (the timer does it every 500 ms while writing or erasing).
    void Poll();

private:
    struct TDevice;
    struct TImage;
    enum TState { stIdle, stWriting, stErasing };
    void ScanDevices();
    const TDevice* Current() const;
    bool Grab();
    void Release(bool Eject);
    void ForgetMedium();
    void FinishWrite(bool Cancelled);
    // An erase that ends without erasing (aborted, or never started): idle again, done with an error.
    void StopErase();
    QString TakeErrorMessages() const;
    // Hands the prepared image, or the erase, to libburn; false when libburn refused it because one of its
    // threads for the drive is still ending. Other messages of a start that ended at once go to FStartMessages.
    bool Launch();

    bool FInitialized = false;
    std::vector<TDevice> FDevices;
    int FCurrent = -1;
    ::burn_drive_info* FDriveInfo = nullptr;
    ::burn_drive* FDrive = nullptr;
    std::unique_ptr<TImage> FImage;
    ::burn_disc* FDisc = nullptr;
    ::burn_write_opts* FWriteOpts = nullptr;
    TState FState = stIdle;
    bool FFinalizing = false;
    // A write or erase that libburn refused while busy, started again by Poll until FStartClock runs out.
    bool FStartPending = false;
    bool FQuickErase = false;
    QElapsedTimer FStartClock;
    QString FStartMessages;
    int FKind = mkUnknown;
    bool FErasable = false;
    bool FBlank = false;
    int64_t FTotalBlocks = 0;
    int64_t FUsedBlocks = 0;
    int64_t FFreeBlocks = 0;
    int64_t FImageBlocks = 0;
    int FWantedSpeed = 0;
    int FActualSpeed = 0;
    QString FLastError;
    QTimer* FPollTimer;
};

}  // namespace brs
