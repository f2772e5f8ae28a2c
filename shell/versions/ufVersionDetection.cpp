/*
 * Finds possible versions of a list of images in a folder and stores them in the catalogue.
 * FImages holds the images, and FGroups holds one collection of matches per searched image, tied
 * to it by an equal GUID. Search scans the folder into candidates, MatchVersionCandidates picks
 * from them, and FillList rebuilds the rows and links images to groups. Rows and viewer keep raw
 * pointers into these collections, so DetachGroups has to run before the groups are cleared, and
 * FillList afterwards. Selecting a row shows its group after a short delay through timRefresh.
 */
#include "ufVersionDetection.h"

#include "ufVersionPlaceHolder.h"

#include "shell/uShellLog.h"
#include "shell/ufCollectionViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/ProgressSink.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/EnMisc.h"
#include "metadata/ukvTif.h"
#include "model/kvOpenPictureDialog.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Medium.h"
#include "setup/uPublic.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The row's caption: "&" doubled, at most its last 55 characters behind "...".
QString RowCaption(const QString& FileName)
{
    // The ampersands are doubled before the cut, so they count twice towards the limit. A
    // 60-character path without any becomes 58 characters: three dots and its last 55, which keep
    // the file name in sight.
    QString text = FileName;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (text.size() > 55) text = QStringLiteral("...") + text.right(55);
    return text;
}

}  // namespace

// Gives the date as the raw text of the tag, which is later compared as text, not as a time. An
// empty name, a missing file, an absent tag and a read error all give no value, so one damaged
// file does not stop a search.
std::optional<QString> DigitizedDateOf(const QString& ExifFileName)
{
    if (ExifFileName.isEmpty() || !QFileInfo(ExifFileName).isFile()) return std::nullopt;
    try {
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        tif->FileName = ExifFileName;
        tif->Load(true, true);  // the main and EXIF directories hold the date: no thumbnail, IPTC or XMP read
        if (!tif->IFDs() || tif->IFDs()->Count() == 0 || !tif->FindTag(36868, AllIFDTypes)) return std::nullopt;
        return tif->TagValueRaw(36868, AllIFDTypes).ToString();
    } catch (const Exception& e) {
        qCWarning(lcShell) << "reading the metadata of" << ExifFileName << ":" << e.Message();
        return std::nullopt;
    }
}

// Joins the results of two independent rules, name matches first, each in the order of the
// candidates. A null ImageDate switches the date rule off for this image, even with MatchExif set;
// with both rules off the list is empty.
QStringList MatchVersionCandidates(const QString& ImageFileName, const QString* ImageDate,
                                   const std::vector<TVersionCandidate>& Candidates, bool MatchFileNames,
                                   bool MatchExif)
{
    QStringList matches;
    if (MatchFileNames) {
        // A name that is empty without its extension (".jpg") would be found in every path: it finds none.
        const QString base = QFileInfo(ImageFileName).completeBaseName().toUpper();
        // The name is looked for in the whole upper-case path, folders included. For
        // "a/img_12.jpg" the base is "IMG_12", which is found in "B/IMG_12_EDIT.TIF" and also in
        // "B/IMG_12/X.JPG". A candidate without a prepared upper-case path is converted on the
        // spot.
        if (!base.isEmpty())
            for (const TVersionCandidate& c : Candidates)
                if ((c.UpperFileName.isEmpty() ? c.FileName.toUpper() : c.UpperFileName).contains(base))
                    matches << c.FileName;
    }
    // Dates must be equal character for character. HasDate keeps a candidate without a date from
    // matching an empty one, and the comparison of paths, which ignores case, keeps the image from
    // being its own version.
    if (MatchExif && ImageDate)
        for (const TVersionCandidate& c : Candidates)
            if (c.HasDate && c.DateTimeDigitized == *ImageDate &&
                c.FileName.compare(ImageFileName, Qt::CaseInsensitive) != 0)
                matches << c.FileName;
    return matches;
}

TfraVersionDetection::TfraVersionDetection(QWidget* Owner)
    : QFrame(Owner), FImages(NewObject<TImageCollection>(nullptr)),
      FGroups(NewObject<TImageCollections>(QStringLiteral("Groups"), nullptr)),
      FProgress(NewForm<TdlgProgress>(nullptr))
{
    setObjectName(QStringLiteral("fraVersionDetection"));
    auto action = [this](QAction*& Action, const char* Name, const char* Caption, const char* Hint,
                         const QKeySequence& Key = {}) {
        Action = new QAction(Tr(Caption), this);
        Action->setObjectName(QLatin1String(Name));
        if (*Hint) Action->setToolTip(Tr(Hint));
        if (!Key.isEmpty()) Action->setShortcut(Key);
        // Together with addAction on the frame, this limits keys such as Delete and F5 to times
        // when the focus is inside the frame, so they do not act in the rest of the window.
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(Action);
    };
    action(actStart, "actStart", "&Start", "start searching versions...", QKeySequence(Qt::Key_F9));
    action(actAdd, "actAdd", "&Add Images", "add images to the list...", QKeySequence(Qt::Key_Insert));
    action(actRefresh, "actRefresh", "&Refresh", "", QKeySequence(Qt::Key_F5));
    action(actDel, "actDel", "&Delete Images", "delete the selected images from the list...", QKeySequence(Qt::Key_Delete));
    action(actStoreAsVersion, "actStoreAsVersion", "&Store selected as version", "store the selected images as a version...");
    action(actStoreAll, "actStoreAll", "&Store All Versions", "store all found versions as ");
    action(actSelectAll, "actSelectAll", "&Select All", "", QKeySequence(Qt::CTRL | Qt::Key_A));
    action(actOpenImage, "actOpenImage", "&Open", "");
    action(actAddExistingVersions, "actAddExistingVersions", "&Add Existing Versions", "");
    connect(actStart, &QAction::triggered, this, &TfraVersionDetection::actStartExecute);
    connect(actAdd, &QAction::triggered, this, &TfraVersionDetection::actAddExecute);
    connect(actRefresh, &QAction::triggered, this, &TfraVersionDetection::FillList);
    connect(actDel, &QAction::triggered, this, &TfraVersionDetection::actDelExecute);
    connect(actStoreAsVersion, &QAction::triggered, this, &TfraVersionDetection::actStoreAsVersionExecute);
    connect(actStoreAll, &QAction::triggered, this, &TfraVersionDetection::actStoreAllExecute);
    connect(actOpenImage, &QAction::triggered, this, &TfraVersionDetection::actOpenImageExecute);
    connect(actSelectAll, &QAction::triggered, this, [this] { lvImages->selectAll(); });
    connect(actAddExistingVersions, &QAction::triggered, this, &TfraVersionDetection::actAddExistingVersionsExecute);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addActions({actAdd, actDel});
    tools->addSeparator();
    tools->addAction(actStart);
    tools->addSeparator();
    tools->addActions({actStoreAsVersion, actStoreAll});

    lvImages = new QTreeWidget(this);
    lvImages->setObjectName(QStringLiteral("lvImages"));
    lvImages->setColumnCount(3);
    lvImages->setHeaderLabels({Tr("Selected Images"), Tr("Result"), QString()});
    lvImages->setColumnWidth(0, 400);
    lvImages->setColumnWidth(1, 200);
    lvImages->setRootIsDecorated(false);
    lvImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImages->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvImages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvImages->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* pmImage = new QMenu(this);
    pmImage->setObjectName(QStringLiteral("pmImage"));
    pmImage->addAction(actOpenImage);
    pmImage->addSeparator();
    pmImage->addAction(actAddExistingVersions);
    connect(lvImages, &QWidget::customContextMenuRequested, this,
            [this, pmImage](const QPoint& P) { pmImage->popup(lvImages->viewport()->mapToGlobal(P)); });
    connect(lvImages, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenImageExecute(); });
    // This lambda uses timRefresh and, through UpdateActions, the viewer, both of which are
    // created further down. That works because the constructor adds no rows, so no row can become
    // current before they exist.
    connect(lvImages, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FFilling) timRefresh->start();
        UpdateActions();
    });
    connect(lvImages, &QTreeWidget::itemSelectionChanged, this, &TfraVersionDetection::UpdateActions);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    dfFolder = new QLineEdit(Panel1);
    dfFolder->setObjectName(QStringLiteral("dfFolder"));
    dfFolder->setReadOnly(true);
    dfFolder->setText(WindowsMyPicturesDir());
    pbSelectFolder = new QToolButton(Panel1);
    pbSelectFolder->setObjectName(QStringLiteral("pbSelectFolder"));
    pbSelectFolder->setText(QStringLiteral("..."));
    pbSelectFolder->setToolTip(Tr("select the search folder..."));
    connect(pbSelectFolder, &QToolButton::clicked, this, &TfraVersionDetection::pbSelectFolderClick);
    cbSearchSubs = new QCheckBox(Tr("search in sub folders also"), Panel1);
    cbSearchSubs->setObjectName(QStringLiteral("cbSearchSubs"));
    cbSearchSubs->setChecked(true);
    cbSearchFileNames = new QCheckBox(Tr("Match File Names"), Panel1);
    cbSearchFileNames->setObjectName(QStringLiteral("cbSearchFileNames"));
    cbSearchFileNames->setChecked(true);
    cbSearchExif = new QCheckBox(Tr("Match Exif"), Panel1);
    cbSearchExif->setObjectName(QStringLiteral("cbSearchExif"));
    // At least one rule is on: switching off the last one switches the file names on again.
    auto keepOne = [this] {
        if (!cbSearchFileNames->isChecked() && !cbSearchExif->isChecked()) cbSearchFileNames->setChecked(true);
    };
    connect(cbSearchFileNames, &QCheckBox::toggled, this, keepOne);
    connect(cbSearchExif, &QCheckBox::toggled, this, keepOne);
    auto* panel = new QVBoxLayout(Panel1);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(Tr("Search versions in folder"), Panel1));
    folderRow->addWidget(dfFolder, 1);
    folderRow->addWidget(pbSelectFolder);
    panel->addLayout(folderRow);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(cbSearchSubs);
    boxes->addWidget(cbSearchFileNames);
    boxes->addWidget(cbSearchExif);
    boxes->addStretch(1);
    panel->addLayout(boxes);

    fraCollectionViewer1 = new TfraCollectionViewer(this);
    fraCollectionViewer1->setObjectName(QStringLiteral("fraCollectionViewer1"));
    fraCollectionViewer1->OnOpenImageRequest = TNotifyEvent2::FromFunction(
        [this](TPersistent* Image, TPersistent*) {
            if (auto* image = dynamic_cast<TImageItem*>(Image)) OpenVersionImage(this, image, Catalog, nullptr);
        },
        this, 1);
    fraCollectionViewer1->OnDeleteImage = TNotifyHandledEvent2::FromFunction(
        [this](TPersistent* Image, TPersistent*, bool&) {
            if (auto* image = dynamic_cast<TImageItem*>(Image); image && Catalog) Catalog->DeleteVersion(image);
        },
        this, 2);

    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    // Starting a running timer restarts it, so moving quickly through ten rows loads the viewer
    // once, 200 ms after the last move, and not ten times.
    timRefresh->setInterval(200);
    timRefresh->setSingleShot(true);
    connect(timRefresh, &QTimer::timeout, this, &TfraVersionDetection::timRefreshTimer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(lvImages, 2);
    layout->addWidget(Panel1);
    auto* caption = new QLabel(Tr("  Versions"), this);
    layout->addWidget(caption);
    layout->addWidget(fraCollectionViewer1, 3);
    FProgress->SetAnimation(aviNone);
    UpdateActions();
}

TfraVersionDetection::~TfraVersionDetection()
{
    timRefresh->stop();
    DetachGroups();
}

// Cuts the raw pointers that rows, images and viewer hold, so that FGroups and FImages can be
// cleared or destroyed. Afterwards ImageOfRow gives null for the existing rows, and the list is
// unusable until FillList builds it again. The destructor needs this too, because the child
// widgets outlive the collections.
void TfraVersionDetection::DetachGroups()
{
    timRefresh->stop();
    for (int i = 0; i < lvImages->topLevelItemCount(); ++i) lvImages->topLevelItem(i)->setData(0, Qt::UserRole, QVariant());
    for (int i = 0; i < FImages->Images(); ++i) FImages->Items()->Items(i)->Versions = nullptr;
    fraCollectionViewer1->SetCollection(nullptr, false);
}

void TfraVersionDetection::SetSearchFolder(const QString& Folder) { dfFolder->setText(Folder); }
QString TfraVersionDetection::SearchFolder() const { return dfFolder->text(); }
bool TfraVersionDetection::MatchExif() const { return cbSearchExif->isChecked(); }
void TfraVersionDetection::SetMatchExif(bool Value) { cbSearchExif->setChecked(Value); }
bool TfraVersionDetection::MatchFileNames() const { return cbSearchFileNames->isChecked(); }
// The order of the two setters matters, because the boxes do not allow both rules to be off. From
// the initial state, SetMatchExif(true) and then SetMatchFileNames(false) leaves Exif alone
// switched on; the other way round, the name rule switches itself back on at once and both end up
// on.
void TfraVersionDetection::SetMatchFileNames(bool Value) { cbSearchFileNames->setChecked(Value); }

// Compares GUIDs one by one, so the link survives a rebuild of the rows. Null means that no group
// has been made for this image yet, which is not the same as an empty group, made by a search
// without matches.
TImageCollection* TfraVersionDetection::GroupOf(TImageItem* Image) const
{
    if (!Image) return nullptr;
    for (int i = 0; i < FGroups->Count(); ++i)
        if (auto* group = static_cast<TImageCollection*>(FGroups->GetItem(i)); group->GUID() == Image->GUID())
            return group;
    return nullptr;
}

// The row lends its image and does not own it. A row whose data DetachGroups has cleared reads as
// zero and gives null, so callers have to check the result.
TImageItem* TfraVersionDetection::ImageOfRow(QTreeWidgetItem* Row) const
{
    if (!Row) return nullptr;
    return reinterpret_cast<TImageItem*>(Row->data(0, Qt::UserRole).value<quintptr>());
}

// Rebuilds the rows from FImages and links each image to its group again. FFilling holds back the
// timer while rows come and go; it is started once at the end, so the viewer is loaded a single
// time.
void TfraVersionDetection::FillList()
{
    const int focused = lvImages->currentItem() ? lvImages->indexOfTopLevelItem(lvImages->currentItem()) : -1;
    FFilling = true;
    lvImages->setUpdatesEnabled(false);
    lvImages->clear();
    QFont bold = lvImages->font();
    bold.setBold(true);
    for (int i = 0; i < FImages->Images(); ++i) {
        TImageItem* image = FImages->Items()->Items(i);
        auto* row = new QTreeWidgetItem(lvImages);
        row->setText(0, RowCaption(image->FileName));
        TImageCollection* group = GroupOf(image);
        image->Versions = group;
        // An empty cell means the image has not been searched, while "0 versions" means a search
        // found nothing. Bold and highlighted text needs at least one match.
        if (group) row->setText(1, Format(Tr("%s versions"), {QString::number(group->Images())}));
        row->setData(0, Qt::UserRole, quintptr(image));
        const bool found = group && group->Images() > 0;
        const QBrush back = i % 2 == 0 ? QBrush(QColor(0xE0, 0xE0, 0xE0)) : palette().base();
        for (int c = 0; c < 3; ++c) {
            row->setBackground(c, back);
            if (found) {
                row->setFont(c, bold);
                row->setForeground(c, palette().highlight());
            }
        }
    }
    lvImages->setUpdatesEnabled(true);
    // Returns to the former row number, not the former image. With row 4 focused before and three
    // rows left, the choice falls back to row 0; an empty list gives null and nothing is selected.
    QTreeWidgetItem* current = lvImages->topLevelItem(focused >= 0 && focused < lvImages->topLevelItemCount() ? focused : 0);
    if (current) {
        lvImages->setCurrentItem(current);
        current->setSelected(true);
    }
    FFilling = false;
    timRefresh->start();
    UpdateActions();
}

void TfraVersionDetection::timRefreshTimer()
{
    timRefresh->stop();
    TImageItem* image = ImageOfRow(lvImages->currentItem());
    fraCollectionViewer1->SetCollection(image ? GroupOf(image) : nullptr, false);
    UpdateActions();
}

void TfraVersionDetection::UpdateActions()
{
    TImageItem* focused = ImageOfRow(lvImages->currentItem());
    bool anyGroup = false, selectedGroup = false;
    for (int i = 0; i < FGroups->Count(); ++i)
        if (static_cast<TImageCollection*>(FGroups->GetItem(i))->Images() > 0) anyGroup = true;
    for (QTreeWidgetItem* row : lvImages->selectedItems())
        if (TImageCollection* g = GroupOf(ImageOfRow(row)); g && g->Images() > 0) selectedGroup = true;
    TImageCollection* shown = fraCollectionViewer1->CurrentCollection;
    actStoreAsVersion->setEnabled((shown && shown->Items()->CountMarked() > 0 && focused) || selectedGroup);
    actStoreAll->setEnabled(!lvImages->selectedItems().isEmpty() && anyGroup);
    actOpenImage->setEnabled(focused != nullptr);
    actDel->setEnabled(!lvImages->selectedItems().isEmpty());
}

// FillList runs whatever Search returns, because DetachGroups has emptied the rows. If the search
// stops before it clears FGroups, the results of the previous one appear again.
void TfraVersionDetection::actStartExecute()
{
    DetachGroups();
    Search();
    FillList();
    UpdateActions();
}

// Works in three stages: list the files, read their details into scan, then match every image
// against scan. Until the third stage begins, a missing folder, a failed listing or a cancel
// returns false and leaves FGroups untouched. A cancel while matching keeps the groups made so far
// and returns true.
bool TfraVersionDetection::Search()
{
    const QString folder = dfFolder->text();
    if (folder.isEmpty()) return false;
    FProgress->show();
    FProgress->SetCancel(false);
    // Hides the progress window on each way out of the method, the early returns and exceptions
    // included.
    struct THide {
        TdlgProgress* P;
        ~THide() { P->hide(); }
    } hide{FProgress.get()};
    FProgress->SetCaption(Tr("searching folder for images..."));
    QStringList masks;
    for (const QString& extension : SupportedExtentions) masks << QLatin1Char('*') + extension;
    TStringList files;
    TThrottledProgress progress(*FProgress);  // the text painted at most every 100 ms
    if (!SearchFolderEx(folder, masks.join(QLatin1Char(',')), files, 0, cbSearchSubs->isChecked(), -1, {}, &progress,
                        QStringLiteral("%s")) ||
        FProgress->Cancel())
        return false;
    FProgress->SetCaption(Tr("populating exif info..."));
    std::vector<TVersionCandidate> scan;
    // Read once, so that the scan and the matching agree: without it no candidate gets a date, and
    // the date rule stays off.
    const bool exif = cbSearchExif->isChecked();
    const QDir root(folder);
    TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
    const TVolumeLookupScope volumes;  // the mount table read once per folder, not once per file
    const TSideFileLookupScope sides;  // each folder listed once for the side files, not looked up per file
    for (int i = 0; i < files.Count(); ++i) {
        if (progress.Step()) {
            // Counts from one, so the last file gives 100. Halves are rounded up: the first of 8
            // files is 12.5 and is shown as 13.
            const int percent = int(std::lround((i + 1) * 100.0 / files.Count()));
            progress.SetProgressText(Format(QStringLiteral("%s <br>(%s%%)"),
                                            {root.relativeFilePath(files[i]).toHtmlEscaped(), QString::number(percent)}));
        }
        if (FProgress->Cancel()) return false;
        scratch->FileName = files[i];
        scratch->UpdateFileInfo(true);
        // Images that are in the list themselves do not become candidates, so neither an image nor
        // its neighbours in the list turn up as versions. Checking before the metadata is read
        // also saves opening those files.
        if (FImages->FindFileName(scratch->FileName, scratch->MediumType(), scratch->MediumName(),
                                  scratch->MediumSerial(), true, false))
            continue;
        TVersionCandidate candidate;
        candidate.FileName = files[i];
        candidate.ExifFileName = scratch->ExifFileName();
        candidate.UpperFileName = files[i].toUpper();  // the file-name rule compares it for every image
        if (exif)
            if (std::optional<QString> date = DigitizedDateOf(candidate.ExifFileName)) {
                candidate.HasDate = true;
                candidate.DateTimeDigitized = *date;
            }
        scan.push_back(candidate);
    }
    // The viewer and the images' Versions pointers must let go of the groups before Clear empties
    // the list.
    DetachGroups();
    FGroups->Clear();
    FProgress->SetCaption(Tr("finding versions..."));
    for (int i = 0; i < FImages->Images(); ++i) {
        TImageItem* image = FImages->Items()->Items(i);
        if (progress.Step()) progress.SetProgressText(image->FileName.toHtmlEscaped());
        auto* group = static_cast<TImageCollection*>(FGroups->Add());
        // The shared GUID is what GroupOf looks for. The group is made before matching, so an
        // image without matches still gets one and shows a count of zero.
        group->SetGUID(image->GUID());
        group->IsStatic = true;
        std::optional<QString> date;
        if (exif) date = DigitizedDateOf(image->ExifFileName());
        for (const QString& match : MatchVersionCandidates(image->FileName, date ? &*date : nullptr, scan,
                                                           cbSearchFileNames->isChecked(), exif)) {
            TImageItem* candidate = group->Items()->Add();
            candidate->FileName = match;
            candidate->SetGUID(NewGUID());
        }
        if (FProgress->Cancel()) break;
    }
    return true;
}

void TfraVersionDetection::actAddExecute()
{
    TkvOpenPictureDialog dialog;
    dialog.Options.Include(ofAllowMultiSelect);
    dialog.Options.Include(ofFileMustExist);
    if (!dialog.Execute()) return;
    TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
    for (const QString& file : dialog.Files) {
        if (!IsSupportedImageFile(file)) continue;
        // A fresh GUID for each file, because scratch is reused and GroupOf tells images apart by
        // GUID; two images with the same one would share a group.
        scratch->SetGUID(NewGUID());
        scratch->FileName = file;
        scratch->UpdateFileInfo(true);
        if (!FImages->FindFileName(scratch->FileName, scratch->MediumType(), scratch->MediumName(),
                                   scratch->MediumSerial(), true, false))
            FImages->Items()->Add()->Assign(scratch.get());
    }
    // The next search starts where the images came from: the folder of the first chosen file
    // replaces the search folder.
    if (!dialog.Files.isEmpty()) dfFolder->setText(QFileInfo(dialog.Files.first()).absolutePath());
    FillList();
}

void TfraVersionDetection::actDelExecute()
{
    if (Ask(Tr("Are you sure to delete the selected images from the search list?"), {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    // Goes backwards so that taking a row does not shift those still to be checked: with rows 1
    // and 3 selected, 3 goes first and 1 keeps its number.
    for (int i = lvImages->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = lvImages->topLevelItem(i);
        if (!row->isSelected()) continue;
        TImageItem* image = ImageOfRow(row);
        if (image && fraCollectionViewer1->CurrentCollection && fraCollectionViewer1->CurrentCollection == GroupOf(image))
            fraCollectionViewer1->SetCollection(nullptr, false);
        // The row goes before the image is freed. Taking it can change the current row and run
        // UpdateActions, which reads the image pointers of the remaining rows.
        delete lvImages->takeTopLevelItem(i);
        if (image) Free(image);
    }
    UpdateActions();
}

// The focused row supplies the main image and the marked thumbnails in the viewer become its
// versions. File details are refreshed before storing, since the records made by Search start with
// just a file name and a GUID.
void TfraVersionDetection::actStoreAsVersionExecute()
{
    TImageCollection* shown = fraCollectionViewer1->CurrentCollection;
    TImageItem* main = ImageOfRow(lvImages->currentItem());
    if (!Catalog || !shown || !main) return;
    main->UpdateFileInfo(true);
    const int marked = shown->Items()->CountMarked();
    if (Ask(Format(Tr("Are you sure to store the selected %s images as a version for image %s?"),
                   {QString::number(marked), main->FileName}),
            {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    {
        // The inner block ends the busy cursor before the closing message waits for the user.
        const THourglassScope busy;
        for (int i = 0; i < shown->Images(); ++i) {
            TImageItem* image = shown->Items()->Items(i);
            if (!image->Marked()) continue;
            image->UpdateFileInfo(true);
            Catalog->AddVersionForImage(main, image, {phtNone});
        }
    }
    Say(Tr("Done."), {mbOK}, mtInformation);
}

void TfraVersionDetection::actStoreAllExecute()
{
    if (!Catalog) return;
    if (Ask(Tr("Are you sure to store all found \"possible\" versions as versions for the images?"), {mbYes, mbNo},
            mtConfirmation) != mrYes)
        return;
    {
        const THourglassScope busy;
        // Goes through the whole list, not just the selected rows; images without a group or with
        // an empty one are passed over.
        for (int i = 0; i < FImages->Images(); ++i) {
            TImageItem* image = FImages->Items()->Items(i);
            TImageCollection* group = GroupOf(image);
            if (!group || group->Images() == 0) continue;
            image->UpdateFileInfo(true);
            for (int j = 0; j < group->Images(); ++j) {
                TImageItem* candidate = group->Items()->Items(j);
                candidate->UpdateFileInfo(true);
                Catalog->AddVersionForImage(image, candidate, {phtNone});
            }
        }
    }
    FillList();
    Say(Tr("Done."), {mbOK}, mtInformation);
}

// Merges the versions the catalogue already knows into the groups of the selected rows, making a
// group where no search has done so. An image that cannot be found or added in the catalogue is
// skipped, and the others still follow.
void TfraVersionDetection::actAddExistingVersionsExecute()
{
    if (!Catalog) return;
    for (QTreeWidgetItem* row : lvImages->selectedItems()) {
        TImageItem* image = ImageOfRow(row);
        if (!image) continue;
        image->UpdateFileInfo(true);
        TImageCollection* group = GroupOf(image);
        if (!group) {
            group = static_cast<TImageCollection*>(FGroups->Add());
            group->SetGUID(image->GUID());
            group->IsStatic = true;
        }
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        if (!Catalog->FindOrAddImageItem(image, item.get(), true)) continue;
        TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>(QStringLiteral("Versions"), nullptr));
        Catalog->EnumVersionsForItem(item.get(), versions.get());
        for (int i = 0; i < versions->Count(); ++i) {
            TCatalogItem* version = versions->Items(i);
            // A file the search has already found is updated in place, so it does not appear twice
            // in the group; a new record gets its own GUID.
            TImageItem* record =
                group->FindFileName(version->FileName, version->MediumType, version->MediumName, version->MediumSerial, true, false);
            if (!record) {
                record = group->Items()->Add();
                record->SetGUID(NewGUID());
            }
            version->PushToImage(record, true);
        }
    }
    // The groups may have grown while one was on show. Detaching first makes the timer started by
    // FillList attach the current group afresh.
    DetachGroups();
    FillList();
}

void TfraVersionDetection::actOpenImageExecute()
{
    if (TImageItem* image = ImageOfRow(lvImages->currentItem())) OpenVersionImage(this, image, Catalog, nullptr);
}

void TfraVersionDetection::pbSelectFolderClick()
{
    // SelectFolder gets the starting folder and returns the choice in the same variable; the field
    // changes only when it reports success.
    QString folder = dfFolder->text().isEmpty() ? WindowsMyPicturesDir() : dfFolder->text();
    if (SelectFolder(Tr("Select Search Location"), Tr("Select the folder which should be searched for versions..."),
                     QString(), false, folder))
        dfFolder->setText(folder);
}

}  // namespace brs
