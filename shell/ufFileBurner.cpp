/*
 * Burns a design of files to one or more discs, and erases discs, through the TDiscBurner
 * component mcdb. A burn is a chain of events rather than one call: BurnDisc waits for a disc,
 * assigns files, prepares the image and starts writing, WriteTimerTimer shows progress, and
 * WriteDone gives the files back or queues NextDisc, which calls BurnDisc again. They share each
 * file's DiscNumber, the set FLeftOut of files that could not be added, FWrittenDiscs and
 * FCurrentDisc. Drive and medium changes come in through DeviceChange, which ignores them during a
 * write or erase.
 */
#include "ufFileBurner.h"

#include "ufMultiProgress.h"
#include "uShellLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/VolumeInfo.h"
#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_Transfer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStorageInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

const QString Section = QStringLiteral("Burner");
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
// Bytes held back from a disc's free space, 1024 blocks of 2048; FreeSpaceOf subtracts them.
constexpr int64_t Reserve = 2097152;

}  // namespace

// Finds the folder where the drive's medium is mounted by comparing device paths. Both sides are
// made canonical first, because a device may be named through a symbolic link. The result is empty
// when the drive has no address, has a "stdio:" address, or no mounted volume matches.
QString BurnerDriveMount(QChar Letter)
{
    const QString address = TDiscBurner::AddressOfLetter(Letter);
    if (address.isEmpty() || address.startsWith(QLatin1String("stdio:"))) return QString();
    const QString device = QFileInfo(address).canonicalFilePath();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (QFileInfo(QString::fromLocal8Bit(volume.device())).canonicalFilePath() == device) return volume.rootPath();
    return QString();
}

// ---- Figures ----------------------------------------------------------------------------------------------

QString SpeedText(int Speed, bool CD)
{
    // The multiple is taken from KB/s, with 176.4 for a CD's 1X and 1385 for the other media: 7056
    // on a CD gives 40X, 5540 on a DVD gives 4.0X. SpeedFromText reads this text back, so the
    // number has to stay in front of the X.
    const QString multiple = CD ? FormatFloat(QStringLiteral("0X "), Speed / 176.4)
                                : FormatFloat(QStringLiteral("0.0X "), Speed / 1385.0);
    return multiple + FormatFloat(QStringLiteral("(#,##0 KB/s)"), Speed);
}

// Turns an entry of the speed box back into KB/s; only the number before the X counts. "Maximum",
// an empty text and a text without a number all give 0. A CD multiple is taken times 177, not
// 176.4, so 40X becomes 7080 and does not fall below the 7056 it was made from.
int SpeedFromText(const QString& Text, int MediumKind)
{
    if (Text.isEmpty() || Text == Tr("Maximum")) return 0;
    const qsizetype x = Text.indexOf(QLatin1Char('X'));
    bool ok = false;
    const double multiple = Text.left(x < 0 ? Text.size() : x).trimmed().toDouble(&ok);
    if (!ok) return 0;
    return Round(multiple * (IsCDKind(MediumKind) ? 177 : 1385));
}

// Usable bytes in a number of free 2048-byte blocks, less the reserve and never negative: 1000
// blocks give 0, 1025 blocks give 2048.
int64_t FreeSpaceOf(int64_t FreeBlocks) { return std::max<int64_t>(FreeBlocks * 2048 - Reserve, 0); }

// Counts discs by filling them in list order without rearranging, as AssignFilesToDisc does. With
// capacity 5, sizes 4, 3, 1, 2 need three discs (4, then 3 and 1, then 2), although a better
// packing would need two. The result is 0 when there is no capacity.
int EstimatedDiscs(const std::vector<int64_t>& Sizes, int64_t Capacity)
{
    if (Capacity <= 0) return 0;
    // Sizes above the capacity are dropped first. Such a size would fit no disc, so the inner loop
    // below would never step past it and the outer loop would not end.
    std::vector<int64_t> waiting;
    for (int64_t size : Sizes)
        if (size <= Capacity) waiting.push_back(size);
    int discs = 0;
    size_t next = 0;
    while (next < waiting.size()) {
        ++discs;
        int64_t total = 0;
        while (next < waiting.size() && total + waiting[next] <= Capacity) total += waiting[next++];
    }
    return discs;
}

// Percentage of the disc taken by its present content and the design together: 300 to add and 100
// used of 800 give 50. A design too large for the disc gives more than 100, which TLedBar cuts off
// when it draws.
int FillPosition(int64_t DesignSize, int64_t UsedBytes, int64_t TotalBytes)
{
    if (TotalBytes <= 0) return 0;
    return Round(double(DesignSize + UsedBytes) / double(TotalBytes) * 100.0);
}

// Name of one disc of a set, at most 32 characters with its suffix. Disc 1 keeps the plain name.
// For later discs the base is shortened rather than the suffix, so the number survives: a base of
// 32 characters on disc 12 keeps 29 and gains "_12".
QString DiscVolumeName(const QString& Base, int DiscNumber)
{
    if (DiscNumber <= 1) return Base.left(32);
    const QString suffix = QLatin1Char('_') + QString::number(DiscNumber);
    return Base.left(32 - suffix.size()) + suffix;
}

// ---- TLedBar ----------------------------------------------------------------------------------------------

TLedBar::TLedBar(QWidget* Parent) : QWidget(Parent) { setMinimumHeight(14); }

// Never below 1, because paintEvent divides by the count.
void TLedBar::SetCount(int Value)
{
    FCount = std::max(Value, 1);
    update();
}

// Never below 1, because LitCount divides by it.
void TLedBar::SetMax(int Value)
{
    FMax = std::max(Value, 1);
    update();
}

// The value is kept as given, even outside the range; LitCount limits it on reading, so position
// and maximum can be set in either order.
void TLedBar::SetPosition(int Value)
{
    FPosition = Value;
    update();
}

// Number of lit LEDs, rounded down: position 50 of 100 with 15 LEDs lights 7. The product is made
// in 64 bits so that a large position cannot overflow, and the result stays between 0 and the
// count.
int TLedBar::LitCount() const
{
    return std::clamp(int(int64_t(std::max(FPosition, 0)) * FCount / FMax), 0, FCount);
}

QSize TLedBar::sizeHint() const { return QSize(FCount * 12, 14); }

// Draws the LEDs side by side, sharing the width left after the gaps. The colour depends on an
// LED's place in the bar, not on the fill: of 20 LEDs, 1 to 16 are green, 17 and 18 yellow, 19 and
// 20 red.
void TLedBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int lit = LitCount();
    const double width = double(this->width() - (FCount - 1) * FSpacing) / FCount;
    for (int i = 0; i < FCount; ++i) {
        const double share = double(i + 1) / FCount;
        QColor colour = share > 0.9 ? QColor(0xE0, 0x20, 0x20) : share > 0.8 ? QColor(0xF0, 0xC0, 0x00)
                                                                            : QColor(0x20, 0xC0, 0x20);
        // Unlit LEDs keep their hue at a third of the brightness, so the warning zones show even
        // on an empty bar.
        if (i >= lit) colour = colour.darker(300);
        const QRectF led(i * (width + FSpacing), 1, width, height() - 2);
        painter.fillRect(led, colour);
    }
}

// ---- Construction ----------------------------------------------------------------------------------------

TfraFileBurner::TfraFileBurner(QWidget* Parent)
    : QWidget(Parent), FBurnFiles(std::make_unique<TBurnFiles>())
{
    setObjectName(QStringLiteral("fraFileBurner"));
    mcdb = new TDiscBurner(this);
    mcdb->setObjectName(QStringLiteral("mcdb"));
    mcdb->OnDeviceChange = [this] { ComponentDeviceChange(); };
    mcdb->OnWriteDone = [this](const QString& Error) { WriteDone(Error); };
    mcdb->OnFinalizingTrack = [this] { FinalizingTrack(); };
    mcdb->OnEraseDone = [this](bool Error) { EraseDone(Error); };
    // Has no parent that would delete it; the destructor does.
    OpenDialog1 = new TOpenDialog();
    OpenDialog1->Title = QStringLiteral("Select files to add...");
    OpenDialog1->Filter = QStringLiteral("All Files|*.*");
    OpenDialog1->Options = TOpenOptions{ofHideReadOnly, ofAllowMultiSelect, ofFileMustExist, ofEnableSizing};
    // Single shot: MountWaitTick starts it again itself for as long as it still has to wait.
    FMountWait = new QTimer(this);
    FMountWait->setSingleShot(true);
    connect(FMountWait, &QTimer::timeout, this, [this] { MountWaitTick(); });
    WriteTimer = new QTimer(this);
    WriteTimer->setInterval(500);
    connect(WriteTimer, &QTimer::timeout, this, &TfraFileBurner::WriteTimerTimer);
    BuildControls();
    BuildActions();
    lblBurnerVersion->setText(Tr("version %s").replace(QLatin1String("%s"), TDiscBurner::Version()));
    tvFolders->setMinimumWidth(0);
    // The width saved by the destructor replaces the splitter sizes set in BuildControls; 205 is
    // used until one has been saved.
    const int width = ReadFromRegistry(Section, QStringLiteral("FolderWidth"), 205).ToInt();
    if (auto* splitter = qobject_cast<QSplitter*>(tvFolders->parentWidget()))
        splitter->setSizes({width, std::max(this->width() - width, 300)});
    FUdevSource = NewUdevDeviceSource(this);
    // Null selects the udev source created just above, so that source must exist first.
    SetDeviceChangeSource(nullptr);
    // Comes after the handlers, controls and actions are in place, because choosing a drive may
    // report a device change, and ComponentDeviceChange then updates the actions.
    InitDevices();
    TranslateForm(this);
}

TfraFileBurner::~TfraFileBurner()
{
    // Signals of the children (a line edit losing focus, a selection emptied) and the application's focus
    // changes can fire while the widgets go; none may reach this frame's handlers once it is being destroyed.
    qApp->disconnect(this);
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    // A source given to SetDeviceChangeSource is not owned here and may outlive the frame, while
    // its callback holds this frame's pointer.
    if (FDeviceSource) FDeviceSource->OnChange = nullptr;
    WriteTimer->stop();
    // The done handlers go before Abort, so that an end reported by the abort cannot enter
    // WriteDone or EraseDone, which show messages and touch controls.
    if (mcdb->Writing() || mcdb->Erasing()) {
        mcdb->OnWriteDone = nullptr;
        mcdb->OnEraseDone = nullptr;
        mcdb->Abort();
    }
    mcdb->OnDeviceChange = nullptr;
    mcdb->OnWriteDone = nullptr;
    mcdb->OnFinalizingTrack = nullptr;
    mcdb->OnEraseDone = nullptr;
    // Still possible here: the child widgets are deleted later, by the QWidget destructor.
    WriteToRegistry(Section, QStringLiteral("FolderWidth"), tvFolders->width());
    delete OpenDialog1;
}

void TfraFileBurner::BuildControls()
{
    auto* top = new QHBoxLayout;
    cbDrives = new QComboBox(this);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbDrives->setMinimumWidth(220);
    cbSpeed = new QComboBox(this);
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    cbFinalize = new QCheckBox(QStringLiteral("Finalize disc when burned"), this);
    cbFinalize->setObjectName(QStringLiteral("cbFinalize"));
    indBar = new TLedBar(this);
    indBar->setObjectName(QStringLiteral("indBar"));
    top->addWidget(cbDrives, 2);
    top->addWidget(cbSpeed, 1);
    top->addWidget(cbFinalize);

    pcBurner = new QTabWidget(this);
    pcBurner->setObjectName(QStringLiteral("pcBurner"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    tvFolders = new QTreeWidget(splitter);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setHeaderHidden(true);
    tvFolders->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    tvFolders->setDragDropMode(QAbstractItemView::DropOnly);
    // Mouse and drag events of an item view arrive at its viewport, so the filter is installed
    // there and not on the view; the same holds for lvFiles.
    tvFolders->viewport()->installEventFilter(this);
    lvFiles = new QTreeWidget(splitter);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setRootIsDecorated(false);
    lvFiles->setColumnCount(3);
    lvFiles->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Source Path"), QStringLiteral("Size")});
    lvFiles->setColumnWidth(0, 180);
    lvFiles->setColumnWidth(1, 100);
    lvFiles->header()->setStretchLastSection(true);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFiles->setDragEnabled(true);
    lvFiles->setDragDropMode(QAbstractItemView::DragDrop);
    lvFiles->viewport()->installEventFilter(this);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({205, 400});
    auto* designPage = new QWidget;
    auto* designLayout = new QVBoxLayout(designPage);
    designLayout->setContentsMargins(2, 2, 2, 2);
    designLayout->addWidget(splitter);
    pcBurner->addTab(designPage, QStringLiteral("Disc Design"));

    auto* progressPage = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressPage);
    fraMultiProgress1 = new TfraMultiProgress(progressPage);
    fraMultiProgress1->setObjectName(QStringLiteral("fraMultiProgress1"));
    PanelProgress = new QGroupBox(QStringLiteral(" Buffer "), progressPage);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    auto* buffers = new QFormLayout(PanelProgress);
    pBuf = new QProgressBar(PanelProgress);
    pBuf->setObjectName(QStringLiteral("pBuf"));
    pHBuf = new QProgressBar(PanelProgress);
    pHBuf->setObjectName(QStringLiteral("pHBuf"));
    for (QProgressBar* bar : {pBuf, pHBuf}) bar->setValue(0);
    buffers->addRow(new QLabel(QStringLiteral("Software buffer status"), PanelProgress), pBuf);
    buffers->addRow(new QLabel(QStringLiteral("Device buffer status"), PanelProgress), pHBuf);
    progressLayout->addWidget(fraMultiProgress1, 1);
    progressLayout->addWidget(PanelProgress);
    pcBurner->addTab(progressPage, QStringLiteral("Progress Info"));

    auto* figures = new QHBoxLayout;
    // Builds one labelled, read-only figure and returns its edit; RebuildFigures fills the three
    // of them.
    const auto figure = [this, figures](const char* Name, const char* Caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(Name));
        edit->setReadOnly(true);
        edit->setMaximumWidth(110);
        auto* label = new QLabel(QString::fromUtf8(Caption), this);
        label->setBuddy(edit);
        figures->addWidget(label);
        figures->addWidget(edit);
        return edit;
    };
    dfBurnSize = figure("dfBurnSize", "Burn Size");
    dfFreeSpace = figure("dfFreeSpace", "Free Space");
    dfRequiredDiscs = figure("dfRequiredDiscs", "Estimated Discs");
    figures->addStretch(1);
    lblBurnerVersion = new QLabel(this);
    lblBurnerVersion->setObjectName(QStringLiteral("lblBurnerVersion"));
    figures->addWidget(lblBurnerVersion);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(indBar);
    layout->addWidget(pcBurner, 1);
    layout->addLayout(figures);

    // The signal activated comes only from a choice by the user. Code that sets the current entry,
    // such as LoadDevices, has to call cbDrivesChange itself.
    connect(cbDrives, &QComboBox::activated, this, [this] { cbDrivesChange(); });
    connect(tvFolders, &QTreeWidget::currentItemChanged, this, [this] {
        ShowFiles();
        UpdateActions();
    });
    connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, &TfraFileBurner::UpdateActions);
    // The sender is the application object, not a child of the frame, which is why the destructor
    // disconnects it separately.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
}

// Chooses the drive to start with: the remembered one if it can still be selected, otherwise the
// first device that is a recorder.
void TfraFileBurner::InitDevices()
{
    if (!mcdb->InitializeDriveLayer()) {
        QString forum = ReadFromRegistry(QString(), QStringLiteral("SupportForum"), QString()).ToString();
        Say(Tr("Error initializing ASPI Layer, Please visit our support forum at ") + forum +
            Tr(" for more information."));
        return;
    }
    mcdb->SelectDevice(ReadFromRegistry(Section, QStringLiteral("LastDevice"), QString()).ToString());
    if (mcdb->SelectedDevice().isEmpty()) {
        for (const QString& name : mcdb->Devices()) {
            mcdb->SelectDevice(name);
            if (mcdb->IsRecorder()) break;
            // A device that is no recorder is deselected again, so that the search ends with no
            // drive chosen when none can write.
            mcdb->SelectDevice(QString());
        }
    }
}

// Switches to another source of device changes; null means the frame's own udev source. The old
// source is detached first, so that two sources never report at the same time. The udev source
// itself can be missing, hence the second check.
void TfraFileBurner::SetDeviceChangeSource(TDeviceChangeSource* Source)
{
    if (FDeviceSource) FDeviceSource->OnChange = nullptr;
    FDeviceSource = Source ? Source : FUdevSource.get();
    if (FDeviceSource) FDeviceSource->OnChange = [this](const TDeviceChange& Change) { DeviceChange(Change); };
}

// Fills the controls from the drives found by InitDevices. cbDrivesChange runs before
// cbSpeedDropDown because the speeds depend on the selected drive and its medium. Only after
// FDevicesLoaded is set does DeviceChange refill the drive box.
void TfraFileBurner::LoadDevices()
{
    cbDrives->clear();
    cbDrives->addItems(mcdb->Devices());
    cbDrives->setCurrentIndex(cbDrives->findText(mcdb->SelectedDevice()));
    cbDrivesChange();
    cbSpeedDropDown();
    FEjectAfter = ReadFromRegistry(Section, QStringLiteral("EjectAfter"), true).ToBool();
    RebuildFolderTree();
    RebuildFigures();
    cbDrivesChange();
    FDevicesLoaded = true;
}

// With no current entry, mcdb keeps the drive it has. The medium is read before the figures, which
// are computed from mcdb's block counts.
void TfraFileBurner::cbDrivesChange()
{
    cbDrives->setToolTip(cbDrives->currentText());
    if (cbDrives->currentIndex() >= 0) mcdb->SelectDevice(cbDrives->currentText());
    ReadMediumFlags();
    RebuildFigures();
}

// Finds the speeds the drive supports by asking: each step sets a speed and reads back the one in
// effect, and equal texts are entered once. A CD drive with a maximum of 7056 is asked 41 times,
// from 7056 down to 16. The last speed tried stays set, so burning and erasing set the chosen one
// themselves.
void TfraFileBurner::cbSpeedDropDown()
{
    const int selected = cbSpeed->currentIndex();
    cbSpeed->clear();
    cbSpeed->addItem(Tr("Maximum"));
    const bool cd = IsCDKind(mcdb->MediumKind());
    const int step = cd ? 176 : 700;
    for (int speed = mcdb->MaxWriteSpeed(); speed > 0; speed -= step) {
        mcdb->SetWriteSpeed(speed);
        const QString text = SpeedText(mcdb->WriteSpeed(), cd);
        if (cbSpeed->findText(text) < 0) cbSpeed->addItem(text);
    }
    // The selection is restored by position, not by text; if the new list is too short for it,
    // "Maximum" is taken.
    cbSpeed->setCurrentIndex(selected >= 0 && selected < cbSpeed->count() ? selected : 0);
}

// Each call uses up a number, even if the name is not used afterwards, because the counter is
// saved at once. It starts with QCD_1 and returns to 1 after 99999999, so the name stays well
// within the 32 characters of SetVolumeName.
QString TfraFileBurner::NewVolumeName()
{
    int number = ReadFromRegistry(Section, QStringLiteral("LastCDNr"), 0).ToInt() + 1;
    if (number > 99999999) number = 1;
    WriteToRegistry(Section, QStringLiteral("LastCDNr"), number);
    return QStringLiteral("QCD_") + QString::number(number);
}

// The root of the folder tree shows the volume name; before RebuildFolderTree has run there may be
// no root to update.
void TfraFileBurner::SetVolumeName(const QString& Value)
{
    FVolumeName = Value.left(32);
    if (tvFolders->topLevelItemCount() > 0) tvFolders->topLevelItem(0)->setText(0, FVolumeName);
}

void TfraFileBurner::AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID)
{
    FBurnFiles->AddFile(TargetFolder, FileName, ReferenceID);
}

// FLeftOut holds pointers to files of the design, so it has to be emptied together with the list;
// otherwise a new file at an old address could count as left out.
void TfraFileBurner::ClearDesign()
{
    FBurnFiles->Clear();
    FLeftOut.clear();
    mcdb->ResetFileTree(600000, 20000);
    RebuildFolderTree();
    RebuildFigures();
}

// Both conditions are needed: files get their disc number before anything is written, and only
// WriteDone without an error adds a disc to FWrittenDiscs.
bool TfraFileBurner::FilesBurned() const
{
    return !FWrittenDiscs.isEmpty() && FBurnFiles->HasBurnedFiles();
}

// ---- Medium and figures ----------------------------------------------------------------------------------

void TfraFileBurner::ReadMediumFlags()
{
    FDiscReady = DiscReady();
    // DiscReady has already read the disc information when it returns true. When it is false the
    // information is read here, so that a full rewritable disc, which is not ready for writing, is
    // still recognised as erasable.
    FMediumErasable = FDiscReady || mcdb->ReadDiscInformation() ? mcdb->Erasable() : false;
    UpdateActions();
}

// True if the selected drive holds a disc that can take files now. The checks build on one
// another: a drive, a ready unit, disc information, and only then the values taken from that
// information. As FreeSpace already lacks the reserve, at least 1026 free blocks are needed.
bool TfraFileBurner::DiscReady()
{
    if (mcdb->Devices().isEmpty() || mcdb->SelectedDevice().isEmpty()) return false;
    if (!mcdb->TestUnitReady(5000) || !mcdb->ReadDiscInformation()) return false;
    if (!mcdb->CanWrite() || FreeSpace() <= 2048) return false;
    return mcdb->MediumKind() != mkCDROM && mcdb->MediumKind() != mkDVDROM;
}

int64_t TfraFileBurner::FreeSpace() const { return FreeSpaceOf(mcdb->FreeBlocks()); }

// Sum of the file sizes of one disc, or of the whole design when the number is negative. On the
// way it fills in each counted file's FileSize if that is still 0, and callers rely on this.
int64_t TfraFileBurner::DesignSize(int DiscNumber)
{
    int64_t total = 0;
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        TBurnFile* file = FBurnFiles->Items(i);
        if (DiscNumber >= 0 && file->DiscNumber != DiscNumber) continue;
        if (file->FileSize == 0) file->FileSize = SizeOfFile(file->FileName());
        total += file->FileSize;
    }
    return total;
}

void TfraFileBurner::RebuildFigures()
{
    // Has to come first: it fills the FileSize values that are collected for the disc estimate
    // below.
    const int64_t design = DesignSize();
    const int64_t free = FreeSpace();
    dfBurnSize->setText(GetSizeString(design, 0, true));
    dfBurnSize->setStyleSheet(design > free ? QStringLiteral("color: red;") : QStringLiteral("color: palette(highlight);"));
    dfFreeSpace->setText(GetSizeString(free, 0, true));
    std::vector<int64_t> sizes;
    for (int i = 0; i < FBurnFiles->Count(); ++i)
        if (!FLeftOut.contains(FBurnFiles->Items(i))) sizes.push_back(FBurnFiles->Items(i)->FileSize);
    // Left empty without free space, since no number of discs can be given then.
    dfRequiredDiscs->setText(free > 0 ? QString::number(EstimatedDiscs(sizes, free)) : QString());
    indBar->SetMax(100);
    const int64_t total = mcdb->TotalBlocks() * 2048;
    // Without a known total the bar keeps its last position.
    if (total > 0) indBar->SetPosition(FillPosition(design, mcdb->UsedBlocks() * 2048, total));
}

void TfraFileBurner::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The number of LEDs follows the width, about 15 pixels and a gap for each: a width of 340
    // with a gap of 2 gives 20.
    indBar->SetCount(std::max(1, Round(double(indBar->width()) / (indBar->Spacing() + 15))));
}

// ---- Burning ---------------------------------------------------------------------------------------------

bool TfraFileBurner::HasFilesToBurn() const
{
    // Files in FLeftOut do not count as waiting. If they did, one unreadable file would make
    // WriteDone ask for another disc after every burn.
    for (int i = 0; i < FBurnFiles->Count(); ++i)
        if (!FBurnFiles->Items(i)->IsBurned() && !FLeftOut.contains(FBurnFiles->Items(i))) return true;
    return false;
}

// The row pointers are cleared together with the rows. The timer and the done handlers can run
// without a burn's rows, so they test each pointer before using it.
void TfraFileBurner::ResetStageRows()
{
    fraMultiProgress1->ClearItems();
    FRowClearing = FRowAdding = FRowPreparing = FRowBurning = FRowFinalizing = FRowErase = nullptr;
}

// Burns one disc of the set, up to the point where writing has started; it returns then, and
// WriteDone carries on. From the assignment of files on, each failure or refusal gives the disc's
// files back through UndoDisc, so that they count as unburned again.
void TfraFileBurner::BurnDisc(int DiscNumber)
{
    // Without a drive no disc can ever be inserted: say so rather than wait for one.
    if (mcdb->Devices().isEmpty() || mcdb->SelectedDevice().isEmpty()) {
        Say(Tr("No writable drive was found."));
        return;
    }
    {
        std::unique_ptr<TdlgProgress> dialog(NewForm<TdlgProgress>(this));
        dialog->SetAnimation(aviCopyFiles);
        // Set only while the loop below runs, in which events are processed and other handlers of
        // the window can therefore be called.
        FWaiting = true;
        while (!DiscReady() && !dialog->Cancel()) {
            if (!dialog->isVisible()) dialog->show();
            dialog->SetProgressText(Tr("Please insert writable disc (%s)...").replace(QLatin1String("%s"),
                                                                                      QString::number(DiscNumber)));
            QElapsedTimer wait;
            wait.start();
            // Spreads the questions to the drive to about one in 200 ms, and handles events in
            // between so that the Cancel button works.
            while (wait.elapsed() < 200 && !dialog->Cancel()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QThread::msleep(10);
            }
        }
        FWaiting = false;
        if (dialog->Cancel()) {
            Say(Tr("Burn process cancelled."));
            return;
        }
    }
    if (!DiscReady()) {
        Say(Tr("Device is not ready to burn. Replace the disc with an empty disc and try again."));
        return;
    }
    // For disc 1 only an empty design is refused here. Its files may still carry the marks of an
    // earlier burn, which AssignFilesToDisc removes when disc 1 starts, so HasFilesToBurn would
    // answer too early.
    if ((DiscNumber > 1 && !HasFilesToBurn()) || FBurnFiles->Count() == 0) {
        Say(Tr("No files available to burn."));
        return;
    }
    // A file larger than a whole disc can never be burned: say which, and burn nothing.
    const int64_t capacity = FreeSpace();
    QStringList oversize;
    // Called for its side effect only: the sizes compared below are filled in by it.
    DesignSize();
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        const TBurnFile* file = FBurnFiles->Items(i);
        if (!file->IsBurned() && file->FileSize > capacity) oversize << QDir::toNativeSeparators(file->FileName());
    }
    if (!oversize.isEmpty()) {
        Say(Tr("These files are larger than the free space of the disc and cannot be burned:") +
            QLatin1String("\r\n\r\n") + oversize.join(QLatin1String("\r\n")));
        return;
    }
    mcdb->UnderrunProtection = mcdb->UnderrunProtectionSupported();
    // At least 1, because a QProgressBar whose range is 0 to 0 shows a busy animation instead of a
    // value.
    pHBuf->setMaximum(std::max(mcdb->DeviceBufferSize(), 1));
    // With nothing selected the first entry is used, which is "Maximum" and gives speed 0.
    mcdb->SetWriteSpeed(SpeedFromText(cbSpeed->currentIndex() >= 0 ? cbSpeed->currentText() : cbSpeed->itemText(0),
                                      mcdb->MediumKind()));
    mcdb->FinalizeDisc = cbFinalize->isChecked();
    QCoreApplication::processEvents();
    pcBurner->setCurrentIndex(1);
    ResetStageRows();
    const auto addRow = [this](const char* Caption) {
        TProgressItem* row = fraMultiProgress1->AddItem();
        row->SetCaption(Tr(Caption));
        return row;
    };
    FRowClearing = addRow("Clearing existing items");
    FRowAdding = addRow("Adding files to disc");
    FRowPreparing = addRow("Preparing disc");
    FRowBurning = addRow("Disc burning");
    FRowFinalizing = addRow("Finalizing session");
    mcdb->IdVolume = FVolumeName;

    FRowClearing->Start();
    FRowClearing->SetPosition(30);
    mcdb->ResetFileTree(600000, 20000);
    mcdb->ResetFileTree();
    FRowClearing->SetPosition(100);
    FRowClearing->Finish();

    FRowAdding->Start();
    FRowAdding->SetPosition(0);
    const int taken = AssignFilesToDisc(DiscNumber, FRowAdding, capacity);
    FRowAdding->SetPosition(FRowAdding->Max());
    FRowAdding->Finish();
    // Nothing went into the image, so there is nothing to prepare or to give back.
    if (taken == 0) {
        ResetStageRows();
        Say(Tr("No files available to burn."));
        return;
    }

    FRowPreparing->Start();
    FRowPreparing->SetPosition(30);
    // The files were already given this disc's number by the assignment; without UndoDisc they
    // would pass for burned.
    if (!mcdb->Prepare()) {
        UndoDisc(DiscNumber);
        ResetStageRows();
        Say(Tr("write/burn CD process finished with error: %s").replace(QLatin1String("%s"), mcdb->LastError()));
        RebuildFigures();
        return;
    }
    FRowPreparing->SetPosition(100);
    FRowPreparing->Finish();

    FRowBurning->Start();
    // The row counts in int, so a larger image size is cut to INT_MAX.
    FRowBurning->SetMax(int(std::min<int64_t>(mcdb->ImageSize(), INT_MAX)));
    const QString question = Tr("Ready to start writing %s to device \"%s\".");
    // The two placeholders are filled one at a time, since replacing all of them at once would put
    // the size in both. The second is looked for from the place of the first onwards.
    const qsizetype first = question.indexOf(QLatin1String("%s"));
    QString text = question;
    text.replace(first, 2, GetSizeString(DesignSize(DiscNumber), 0, true));
    text.replace(text.indexOf(QLatin1String("%s"), first), 2, mcdb->Description());
    text += QLatin1String("\r\n\r\n") +
            Tr("Do you want to burn the %s now?").replace(QLatin1String("%s"), MediumKindName(mcdb->MediumKind()));
    // The last chance to stop without touching the disc: the prepared image is dropped and the
    // files wait again.
    if (Ask(text, {mbYes, mbNo}) != mrYes) {
        mcdb->CancelPrepared();
        UndoDisc(DiscNumber);
        ResetStageRows();
        RebuildFigures();
        return;
    }
    // Set before writing starts, because WriteDone needs it to know which disc to record or to
    // undo.
    FCurrentDisc = DiscNumber;
    if (!mcdb->StartWriting()) {
        UndoDisc(DiscNumber);
        ResetStageRows();
        Say(Tr("write/burn CD process finished with error: %s").replace(QLatin1String("%s"), mcdb->LastError()));
        RebuildFigures();
        return;
    }
    WriteTimer->start();
}

// Takes back what AssignFilesToDisc noted for this disc. Files with another number stay as they
// are, so discs already written in the same set are not lost.
void TfraFileBurner::UndoDisc(int DiscNumber)
{
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        TBurnFile* file = FBurnFiles->Items(i);
        if (file->DiscNumber != DiscNumber) continue;
        file->DiscNumber = 0;
        file->DiscVolumeName.clear();
        file->DriveLetter = QLatin1Char(' ');
    }
}

// Puts waiting files into the image in design order until one no longer fits, and returns how many
// were taken. With capacity 5 and files of 4, 3 and 1, only the 4 is taken. Files that cannot be
// added are left out and reported together at the end, so one message covers them all.
int TfraFileBurner::AssignFilesToDisc(int DiscNumber, TProgressItem* Row, int64_t Capacity)
{
    // Disc 1 begins a new set, so all marks of the previous one go. The volume name is kept aside
    // because NextDisc overwrites FVolumeName; built from the current name, the third disc would
    // be called NAME_2_3 instead of NAME_3.
    if (DiscNumber == 1) {
        FBurnFiles->Reset();
        FWrittenDiscs.clear();
        FLeftOut.clear();  // a new burn tries every file again
        FDesignVolumeName = FVolumeName;
    }
    if (Row) Row->SetMax(FBurnFiles->Count());
    int64_t total = 0;
    int taken = 0;
    QStringList leftOut;
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        TBurnFile* file = FBurnFiles->Items(i);
        if (Row) Row->SetPosition(i);
        if ((file->DiscNumber != 0 && file->DiscNumber != DiscNumber) || FLeftOut.contains(file)) continue;
        if (file->FileSize == 0) file->FileSize = SizeOfFile(file->FileName());
        // Stops instead of looking for a smaller file further down, which keeps the design's order
        // across the discs and agrees with EstimatedDiscs.
        if (total + file->FileSize > Capacity) break;
        // The file keeps disc number 0 and does not count towards the total; its entry in FLeftOut
        // keeps later discs from trying it again.
        if (!AddFileToImage(file)) {
            FLeftOut.insert(file);
            leftOut << QDir::toNativeSeparators(file->FileName());
            continue;
        }
        file->DiscNumber = DiscNumber;
        file->DiscVolumeName = FVolumeName;
        file->DriveLetter = mcdb->DriveLetter();
        file->DiscSerial = 0;
        total += file->FileSize;
        ++taken;
    }
    mcdb->FinishInserting();
    RebuildFigures();
    if (!leftOut.isEmpty())
        Say(Tr("These files cannot be read and are left out of the disc:") + QLatin1String("\r\n\r\n") +
            leftOut.join(QLatin1String("\r\n")));
    return taken;
}

// Adds one file to the image, creating its target folder if needed. It returns false when a folder
// cannot be created or the file cannot be inserted.
bool TfraFileBurner::AddFileToImage(TBurnFile* File)
{
    TDiscBurner::TFolder folder = mcdb->RootFolder();
    if (!File->TargetFolder().isEmpty()) {
        folder = mcdb->FindFolder(QLatin1Char('\\') + File->TargetFolder());
        if (!folder) {
            folder = mcdb->RootFolder();
            QString path;
            // Walks down the path and creates only the levels that are missing. For A\B it looks
            // for \A, then for \A\B, each new folder being made inside the one before.
            for (const QString& level : File->TargetFolder().split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
                path += QLatin1Char('\\') + level;
                TDiscBurner::TFolder next = mcdb->FindFolder(path);
                folder = next ? next : mcdb->CreateFolder(folder, level);
                if (!folder) return false;
            }
        }
    }
    const QString name = File->TargetName.isEmpty() ? QFileInfo(File->FileName()).fileName() : File->TargetName;
    if (!mcdb->FileExists(folder, name)) return mcdb->InsertFile(folder, File->FileName(), name);
    // A name already taken in the folder gets a number in front, which leaves the extension alone:
    // a.jpg becomes 1a.jpg, then 2a.jpg, until one is free.
    for (int n = 1;; ++n) {
        const QString other = QString::number(n) + name;
        if (!mcdb->FileExists(folder, other)) return mcdb->InsertFile(folder, File->FileName(), other);
    }
}

// Shows the progress of a write or erase. The timer is stopped during the work and started again
// only while the drive is still busy, so ticks do not overlap and the polling ends by itself.
void TfraFileBurner::WriteTimerTimer()
{
    WriteTimer->stop();
    try {
        if (mcdb->Erasing()) {
            if (FRowErase) FRowErase->SetPosition(mcdb->EraseProgress());
        } else if (mcdb->Writing()) {
            if (FRowBurning) FRowBurning->SetPosition(int(mcdb->BytesWritten() / 2048));
            pBuf->setValue(mcdb->BufferFill());
            const int size = mcdb->DeviceBufferSize();
            const int free = mcdb->DeviceFreeBufferSize();
            // The fill is the size less the free part: 2000 with 500 free shows 1500. The two
            // values are read one after the other, so a pair that would give a negative fill is
            // skipped.
            if (size >= free) pHBuf->setValue(std::min(size - free, pHBuf->maximum()));
            fraMultiProgress1->update();
            update();
        }
    } catch (const Exception& e) {
        // Only logged: a failed reading must not leave the timer's handler as an exception, and
        // the next tick tries again.
        qCWarning(lcShell, "burn progress: %s", qUtf8Printable(e.Message()));
    }
    if (mcdb->Writing() || mcdb->Erasing()) WriteTimer->start();
}

void TfraFileBurner::FinalizingTrack()
{
    // Finalizing reports no progress of its own here, so the row stands at 30 until WriteDone
    // fills it.
    if (FRowFinalizing) {
        FRowFinalizing->Start();
        FRowFinalizing->SetPosition(30);
    }
    if (FRowBurning) FRowBurning->Finish();
}

// End of a write; an empty Error means success. The disc is recorded as written, and if files
// still wait the next disc is started, otherwise the set is finished with the tray moved and a
// message.
void TfraFileBurner::WriteDone(const QString& Error)
{
    WriteTimer->stop();
    ClearMediaCache();
    for (TProgressItem* row : {FRowFinalizing, FRowBurning})
        if (row) {
            row->SetPosition(row->Max());
            row->Finish();
        }
    pBuf->setValue(0);
    pHBuf->setValue(0);
    if (!Error.isEmpty()) {
        // Nothing of this disc was burned: its files wait again, and no further disc is started.
        UndoDisc(FCurrentDisc);
        Say(Tr("write/burn CD process finished with error: %s").replace(QLatin1String("%s"), Error));
        RebuildFigures();
        return;
    }
    FWrittenDiscs.insert(FCurrentDisc);
    mcdb->ClearArchiveAttributes();
    const bool more = HasFilesToBurn();
    // Queued rather than called, so that this handler returns to mcdb before BurnDisc waits for a
    // disc and uses mcdb again.
    if (more) QMetaObject::invokeMethod(this, &TfraFileBurner::NextDisc, Qt::QueuedConnection);
    RebuildFigures();
    if (!more) {
        ResetStageRows();
        MoveTray();
        QApplication::beep();
        Say(Tr("Write/burn CD process done."));
    }
}

void TfraFileBurner::MoveTray()
{
    // FEjectAfter comes from the EjectAfter setting, read in LoadDevices.
    if (FEjectAfter) mcdb->EjectMedium();
    else mcdb->LoadMedium();
}

// The written disc is ejected first, so that BurnDisc waits for a new one. The name is made from
// the design's own name: disc 2 of QCD_7 becomes QCD_7_2.
void TfraFileBurner::NextDisc()
{
    mcdb->EjectMedium();
    const int next = FCurrentDisc + 1;
    SetVolumeName(DiscVolumeName(FDesignVolumeName, next));
    BurnDisc(next);
}

// ---- Erasing ---------------------------------------------------------------------------------------------

void TfraFileBurner::QuickErase()
{
    const QString kind = MediumKindName(mcdb->MediumKind());
    if (Ask(Tr("All data on the %s will be lost. Are you sure you want to quick erase the disc?")
                .replace(QLatin1String("%s"), kind)) != mrYes)
        return;
    // DVD-RAM is let through even if the drive does not report it as erasable; FullErase makes no
    // such exception.
    if (!mcdb->Erasable() && mcdb->MediumKind() != mkDVDRAM) {
        Say(Tr("Disc is not erasable."));
        return;
    }
    pcBurner->setCurrentIndex(1);
    ResetStageRows();
    FRowErase = fraMultiProgress1->AddItem();
    FRowErase->SetCaption(Tr("Quick erasing disc"));
    FRowErase->SetMax(100);
    FRowErase->SetPosition(30);
    FRowErase->Start();
    // Started before Erase, so that an EraseDone that comes during that call still stops it
    // afterwards.
    WriteTimer->start();
    mcdb->SetWriteSpeed(SpeedFromText(cbSpeed->currentText(), mcdb->MediumKind()));
    mcdb->Erase(true);
}

void TfraFileBurner::FullErase()
{
    const QString kind = MediumKindName(mcdb->MediumKind());
    if (Ask(Tr("All data as stored on the %s will be lost. Are you sure you want to completely erase the disc?")
                .replace(QLatin1String("%s"), kind)) != mrYes)
        return;
    if (!mcdb->Erasable()) {
        ShowMessage(Tr("Disc is not erasable."));
        return;
    }
    pcBurner->setCurrentIndex(1);
    ResetStageRows();
    FRowErase = fraMultiProgress1->AddItem();
    FRowErase->SetCaption(Tr("Fully erasing disc"));
    FRowErase->SetMax(100);
    FRowErase->Start();
    WriteTimer->start();
    mcdb->SetWriteSpeed(SpeedFromText(cbSpeed->currentText(), mcdb->MediumKind()));
    mcdb->Erase(false);
}

// Ends the erase on screen and reads the medium again, since its free space and flags have
// changed. The tray moves only after a success; after an error the disc stays where it is.
void TfraFileBurner::EraseDone(bool Error)
{
    ClearMediaCache();
    WriteTimer->stop();
    if (FRowErase) {
        FRowErase->SetPosition(FRowErase->Max());
        FRowErase->Finish();
    }
    ReadMediumFlags();
    RebuildFigures();
    if (!Error) MoveTray();
}

// ---- Closing and device changes ----------------------------------------------------------------------------

bool TfraFileBurner::CloseQuery()
{
    // A running timer counts as work too, since it is started before an erase begins. Agreeing
    // here aborts the drive at once, without the second question about unburned files.
    if (WriteTimer->isActive() || mcdb->Writing() || mcdb->Erasing()) {
        if (Ask(Tr("This will cancel the current burning process. Are you sure you want to close this window?")) != mrYes)
            return false;
        WriteTimer->stop();
        mcdb->Abort();
        return true;
    }
    if (FBurnFiles->HasUnburnedFiles())
        return Ask(Tr("There are still unburned files in your design. Are you sure you want to close this window?"),
                   {mbYes, mbCancel}) != mrCancel;
    return true;
}

void TfraFileBurner::ComponentDeviceChange()
{
    ReadMediumFlags();
    // Only a recorder is remembered, so that the next start does not return to a drive that cannot
    // write.
    if (mcdb->IsRecorder()) WriteToRegistry(Section, QStringLiteral("LastDevice"), mcdb->SelectedDevice());
}

void TfraFileBurner::MediumChanged()
{
    ReadMediumFlags();
    ClearMediaCache();
    RebuildFigures();
}

// Waits for the desktop to mount a new medium, then calls MediumChanged once. It also gives up
// after MountWaitTicks checks and calls it anyway, since a medium may never be mounted. The first
// check is made at once, so the wait lasts at most one interval less than the number of checks.
void TfraFileBurner::MountWaitTick()
{
    // A write or erase started meanwhile reads the drive itself.
    if (mcdb->Writing() || mcdb->Erasing()) return;
    const QString mount = BurnerDriveMount(mcdb->DriveLetter());
    if ((!mount.isEmpty() && QFileInfo::exists(mount)) || ++FMountWaitTicks >= MountWaitTicks) {
        MediumChanged();
        return;
    }
    FMountWait->start(MountWaitMs);
}

// Changes during a write or erase are dropped, not kept for later. Otherwise mcdb is told first,
// so that the drive box below is filled from its updated list.
void TfraFileBurner::DeviceChange(const TDeviceChange& Change)
{
    if (mcdb->Writing() || mcdb->Erasing()) return;
    mcdb->DeviceChanged(Change);
    if (Change.Event == TDeviceChange::DevNodesChanged && FDevicesLoaded) {
        // Refilling the box must not look like a choice of drive; the selection is only matched to
        // what mcdb has selected.
        const QSignalBlocker block(cbDrives);
        cbDrives->clear();
        cbDrives->addItems(mcdb->Devices());
        cbDrives->setCurrentIndex(cbDrives->findText(mcdb->SelectedDevice()));
    }
    // A later change replaces the wait for an earlier medium's folder.
    FMountWait->stop();
    switch (Change.Event) {
    case TDeviceChange::MediaArrival:
        // A medium with a file system is mounted by the desktop: its folder is waited for a little, on a
        // timer, so that the window goes on meanwhile.
        if (Change.HasFileSystem) {
            FMountWaitTicks = 0;
            MountWaitTick();
            break;
        }
        MediumChanged();
        break;
    case TDeviceChange::DevNodesChanged:
        MediumChanged();
        break;
    case TDeviceChange::RemoveComplete:
        // The medium is gone, so the flags are cleared directly instead of asking the drive.
        FMediumErasable = FDiscReady = false;
        ClearMediaCache();
        UpdateActions();
        break;
    default:
        break;
    }
}

}  // namespace brs
