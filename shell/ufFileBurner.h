// TfraFileBurner: designs and burns a data CD or DVD. The design (TBurnFiles) is a tree of disc folders with
// the files that go into them, edited in a folder tree and a file list; the figures set it against the free
// space of the medium in the drive; "&Burn" spreads it over as many discs as it needs, one disc after the
// other, through the drive component (TDiscBurner). Rewritable media can be erased. The burn stages show in
// an embedded TfraMultiProgress. ufFileBurner_design.cpp holds the design editor (tree, list, commands,
// drag and drop).
//
// TfraFileBurner, designing and burning data discs: devices, speeds (SpeedText, SpeedFromText), the figures
// (FreeSpaceOf, EstimatedDiscs, FillPosition, the LED bar TLedBar), DiscReady, BurnDisc disc by disc with the
// staged rows, AssignFilesToDisc, AddFileToImage, the write timer and the component's events, the next disc
// (DiscVolumeName), erasing, the close query, NewVolumeName and device changes. ufFileBurner_design.cpp: the
// design editor (folder tree from the files' target folders, file list, the commands with their availability, Add
// Folder from Drive, renames, drops from a collection viewer and inside the frame)
#pragma once

#include "uDiscBurner.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {

class TBurnFile;
class TBurnFiles;
class TdlgProgress;
class TfraCollectionViewer;
class TfraMultiProgress;
class TOpenDialog;
class TProgressItem;

// The disc fill as a row of LEDs: green, yellow from 80 %, red from 90 % of Max.
class TLedBar : public QWidget {
    Q_OBJECT
public:
    explicit TLedBar(QWidget* Parent = nullptr);
    int Count() const { return FCount; }
    void SetCount(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Spacing() const { return FSpacing; }
    // LEDs lit at the position.
    int LitCount() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FCount = 20;
    int FMax = 100;
    int FPosition = 0;
    int FSpacing = 2;
};

// ---- Pure figures, for the frame and its tests ----
// The speed as the list shows it: "8X (1,411 KB/s)" for a CD, "4.0X (5,540 KB/s)" for a DVD.
QString SpeedText(int Speed, bool CD);
// KB/s of a speed text: 0 for "Maximum" (translated) or an empty text; otherwise the number before the
// first "X" times 177 (CD) or 1385 (DVD), rounded.
int SpeedFromText(const QString& Text, int MediumKind);
// Bytes a new image may take: free blocks x 2048 less a 2 MB reserve, never below 0.
int64_t FreeSpaceOf(int64_t FreeBlocks);
// The number of discs the disc-by-disc walk fills: each disc takes files in order while they fit and stops
// at the first that does not; files larger than a disc are left out. 0 without capacity.
int EstimatedDiscs(const std::vector<int64_t>& Sizes, int64_t Capacity);
// The LED bar position: round((design + used) / total x 100); 0 without a total.
int FillPosition(int64_t DesignSize, int64_t UsedBytes, int64_t TotalBytes);
// The volume name of disc N of a design named Base: Base for the first, Base + "_" + N after, within 32
// characters.
QString DiscVolumeName(const QString& Base, int DiscNumber);

// The mount point of a drive letter of the burner's list ("" for a file pseudo-drive or a letter no drive
// has); the program resolves the burn lists' drive letters through it.
QString BurnerDriveMount(QChar Letter);

class TfraFileBurner : public QWidget {
    Q_OBJECT

public:
    explicit TfraFileBurner(QWidget* Parent = nullptr);
    ~TfraFileBurner() override;

    // ---- The host's operations
    void AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID);
    QString VolumeName() const { return FVolumeName; }
    void SetVolumeName(const QString& Value);
    void ClearDesign();
    // "QCD_" and the next running number of "LastCDNr" (1 after 99999999), which is stored.
    static QString NewVolumeName();
    TBurnFiles* BurnFiles() const { return FBurnFiles.get(); }
    void BurnDisc(int DiscNumber);
    // Fills the lists once, when the host is first shown.
    void LoadDevices();
    // Whether the host may close: asks about a running write or unburned files.
    bool CloseQuery();
    // Whether at least one disc was really written.
    bool FilesBurned() const;

    // ---- Medium and figures
    bool DiscReady();
    void RebuildFigures();
    int64_t DesignSize(int DiscNumber = -1);  // -1: every file
    int64_t FreeSpace() const;
    int CurrentDisc() const { return FCurrentDisc; }
    bool MediumErasable() const { return FMediumErasable; }
    // The frame waits for a writable disc (the progress dialog is up).
    bool WaitingForDisc() const { return FWaiting; }
    void cbSpeedDropDown();
    void cbDrivesChange();

    // ---- Burning steps
    int AssignFilesToDisc(int DiscNumber, TProgressItem* Row, int64_t Capacity);
    bool AddFileToImage(TBurnFile* File);
    void NextDisc();
    void QuickErase();
    void FullErase();
    // A device change as the system reports it (and the component's own notice).
    void DeviceChange(const TDeviceChange& Change);
    // Listens to a source of device changes (none: the udev monitor); the frame does not own it.
    void SetDeviceChangeSource(TDeviceChangeSource* Source);

    // ---- The design editor (ufFileBurner_design.cpp)
    void RebuildFolderTree();
    QString FolderPath(QTreeWidgetItem* Node) const;
    QTreeWidgetItem* FindFolderNode(const QString& Path) const;
    QTreeWidgetItem* SelectedFolder() const;
    void ShowFiles();
    void UpdateActions();
    void NewFolder();
    void DeleteFolder();
    void DeleteFiles();
    void ClearEntireCD();
    void AddFilesFromMedia();
    void AddFolderFromMedia();
    // Node text edits: the root renames the disc, a folder moves its files.
    void FolderEdited(QTreeWidgetItem* Node, const QString& NewText);
    // A file caption edit: a valid name becomes the file's name on the disc.
    bool FileEdited(TBurnFile* File, const QString& NewText);
    // Drops: the marked images of a collection viewer, or the selected files of lvFiles.
    bool AcceptsTreeDrop(QObject* Source, QTreeWidgetItem* Node) const;
    void TreeDrop(QObject* Source, QTreeWidgetItem* Node);
    bool AcceptsListDrop(QObject* Source) const;
    void ListDrop(QObject* Source);
    QList<TBurnFile*> SelectedFiles() const;

    // ---- Controls
    QTabWidget* pcBurner;
    QComboBox* cbDrives;
    QComboBox* cbSpeed;
    QCheckBox* cbFinalize;
    TLedBar* indBar;
    QTreeWidget* tvFolders;
    QTreeWidget* lvFiles;
    QLineEdit* dfBurnSize;
    QLineEdit* dfFreeSpace;
    QLineEdit* dfRequiredDiscs;
    QLabel* lblBurnerVersion;
    QGroupBox* PanelProgress;
    QProgressBar* pBuf;
    QProgressBar* pHBuf;
    TfraMultiProgress* fraMultiProgress1;
    QTimer* WriteTimer;
    TOpenDialog* OpenDialog1;
    TDiscBurner* mcdb;
    QMenu* pmFolders;
    QMenu* pmFiles;
    QAction* actNewFolder;
    QAction* actDeleteFolder;
    QAction* actRenameFolder;
    QAction* actRenameCD;
    QAction* actDeleteFiles;
    QAction* actRenameFile;
    QAction* actClearEntireCD;
    QAction* actAddFilesFromMedia;
    QAction* actAddFolderFromMedia;
    QAction* actRefreshFolderList;
    QAction* actRefreshFilesList;
    QAction* actBurnDisc;
    QAction* actEraseDiscQuick;
    QAction* actEraseDiscFull;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    void BuildActions();
    void InitDevices();
    void WriteTimerTimer();
    void WriteDone(const QString& Error);
    void FinalizingTrack();
    void EraseDone(bool Error);
    void ComponentDeviceChange();
    void ReadMediumFlags();
    // The figures of the drive read again after a device change: the flags, the media cache and the totals.
    void MediumChanged();
    // A tick of the wait for an arrived medium's folder: once the desktop has mounted it (or after
    // MountWaitTicks ticks) the figures are read.
    void MountWaitTick();
    void MoveTray();
    void ResetStageRows();
    void UndoDisc(int DiscNumber);
    bool HasFilesToBurn() const;
    void AddImagesOf(TfraCollectionViewer* Viewer, const QString& Folder);
    void MoveSelectedFilesTo(const QString& Folder);
    // A new folder node under Parent; none (and a message) when Parent has a folder of that name.
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* Parent, const QString& Name);

    std::unique_ptr<TBurnFiles> FBurnFiles;
    QString FVolumeName = QStringLiteral("CD");
    QString FDesignVolumeName;  // the name of the design's first disc; later discs add their number
    int FCurrentDisc = 0;
    bool FMediumErasable = false;
    bool FDiscReady = false;
    bool FEjectAfter = true;
    bool FWaiting = false;
    bool FDevicesLoaded = false;
    bool FEditing = false;
    // Discs written successfully in this session, and files that could not go into an image.
    QSet<int> FWrittenDiscs;
    QSet<TBurnFile*> FLeftOut;
    TProgressItem* FRowClearing = nullptr;
    TProgressItem* FRowAdding = nullptr;
    TProgressItem* FRowPreparing = nullptr;
    TProgressItem* FRowBurning = nullptr;
    TProgressItem* FRowFinalizing = nullptr;
    TProgressItem* FRowErase = nullptr;
    std::unique_ptr<TDeviceChangeSource> FUdevSource;
    TDeviceChangeSource* FDeviceSource = nullptr;
    // The wait for an arrived medium's folder, a tick every MountWaitMs; the window goes on meanwhile.
    QTimer* FMountWait = nullptr;
    int FMountWaitTicks = 0;
    static constexpr int MountWaitMs = 100;
    static constexpr int MountWaitTicks = 20;
};

}  // namespace brs
