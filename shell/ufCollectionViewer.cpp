/*
 * Shows one image collection as thumbnails, a list or a report, with the up entry, the
 * sub-collections and the images as one run of rows behind one table model. A row is only a
 * number: ObjectAtIndex finds its object and ListItemOf goes back. Selection is kept twice, in the
 * views and as marks on the objects, and FSyncing stops one from echoing into the other.
 * SetCollection empties the list, refills it and restarts the checker; its reports are queued in
 * the reader pool, whose results return through ReaderItemRead. FPoolLock covers the pool pointer
 * while it is swapped or a report is queued. Commands run through a table of handlers by name.
 */
#include "ufCollectionViewer.h"

#include "uPainter.h"
#include "uShellLog.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "transforms/VectorGraphics.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/TranslatePlural.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnMisc.h"
#include "model/uWallSched_Moved.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString ColumnSection = QStringLiteral("lvColViewer");
// One width per column in the order of ColumnCaptions: 200 pixels for the caption, 50 for the
// rating. ReadColumnWidths falls back on these. A new column needs an entry in both arrays, as an
// entry left out would silently become 0 here and a null caption there.
constexpr std::array<int, vcColumnCount> DefaultColumnWidths = {200, 100, 100, 100, 200, 100, 50, 50, 50};
constexpr std::array<const char*, vcColumnCount> ColumnCaptions = {
    "Caption", "File Date/Time", "Size", "Image Dimensions", "Location", "Photo Date/Time", "Rating", "In Cat.",
    "File Name"};
// The shared menu indicator's size: hMnu's fixed rectangle.
constexpr int MenuIndicatorSize = 16;
// The class library's hint pause and hint-hide pause (ms).
constexpr int HintPause = 500;
// The constructor runs timHint at twice this pause, so every 5000 ms.
constexpr int HintHidePause = 2500;
// How long typed letters add up to one search (ms).
constexpr int TypeAheadPause = 1000;

// A TColor can stand for a system colour, so it is resolved to a plain colour before Qt gets it.
QColor ToQColor(TColor Color) { return QtColor(ColorFromSysColor(Color)); }

// The one marked entry of a list, or none when none or several are marked.
template <class TList> auto SingleMarkedOf(TList* List) -> decltype(List->Items(0))
{
    // Items(0) only names the type here and is never called, so an empty list is no problem and
    // gives null.
    decltype(List->Items(0)) found = nullptr;
    for (int i = 0; i < List->Count(); ++i)
        if (List->Items(i)->Marked()) {
            // A second mark already settles the answer, so the scan ends here: with marks at 3 and
            // 7 in a list of 1000, eight entries are read.
            if (found) return nullptr;
            found = List->Items(i);
        }
    return found;
}

// Whether any entry of the list is marked.
bool AnyMarked(const TXOMClass* List)
{
    // The casts here and in UnMarkEvery are unchecked: the list may hold only entries derived from
    // TXOMObject.
    for (const TCollectionItem* item : List->ItemList())
        if (static_cast<const TXOMObject*>(item)->Marked()) return true;
    return false;
}

// Unmarks every entry of the list. Reading the marks first lets the reads of many entries overlap; only the
// marked ones are written.
void UnMarkEvery(const TXOMClass* List)
{
    for (TCollectionItem* item : List->ItemList())
        if (auto* object = static_cast<TXOMObject*>(item); object->Marked()) object->UnMark();
}

// Whether the clipboard holds what Paste takes: a bitmap, or the text form of an image model.
bool ClipboardHoldsPaste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasImage()) return true;
    // The cut of 18 characters is exactly the length of the literal. Change both together, because
    // texts of different length never compare equal.
    return data->hasText() && data->text().left(18) == QLatin1String("object TImageModel");
}

// A stamp kept in UTC as local date-time text (daylight saving applied for the stamp's own date).
QString LocalStampText(TDateTime Stamp)
{
    // Zero means no stamp; without this test the cell would show the zero day as if it were a real
    // date.
    if (Stamp == 0) return QString();
    const QDateTime wall = DateTimeToQDateTime(Stamp);
    // The digits are UTC but come back without saying so. They are relabelled as UTC unchanged and
    // only then converted: a stored 10:00 shows as 12:00 where local time is two hours ahead.
    const QDateTime utc(wall.date(), wall.time(), Qt::UTC);
    return DateTimeToStr(QDateTimeToDateTime(utc.toLocalTime()));
}

// Shared type-ahead of the two views: letters typed within the pause add up; the search starts at the
// current row and wraps.
void TypeAhead(QAbstractItemView* View, TfraCollectionViewer* Viewer, QString& Typed, QElapsedTimer& LastKey,
               const QString& Search)
{
    // Qt passes an empty string to start a new search, so the letters gathered so far are dropped.
    if (Search.isEmpty()) {
        Typed.clear();
        return;
    }
    // The clock is invalid until the first letter. "b" and then "e" 300 ms later search for "be";
    // with 1200 ms between them the second search is for "e" alone.
    if (!LastKey.isValid() || LastKey.elapsed() > TypeAheadPause) Typed.clear();
    LastKey.restart();
    Typed += Search;
    // Without a current row the index is -1 and the search starts at the top. The current row
    // itself is included, so a longer prefix that still fits it does not move the focus.
    const int start = std::max(View->currentIndex().row(), 0);
    const int hit = Viewer->ListView1DataFind(start, Typed, true);
    if (hit < 0) return;
    const QModelIndex index = View->model()->index(hit, 0);
    View->setCurrentIndex(index);
    View->scrollTo(index);
}

}  // namespace

// ---- The virtual list ----------------------------------------------------------------------------------------

TCollectionListModel::TCollectionListModel(TfraCollectionViewer* Viewer) : QAbstractTableModel(Viewer), FViewer(Viewer) {}

// A valid parent asks for the children of a cell, and a flat table must answer none, or a tree
// view would look for nested rows.
int TCollectionListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FCount; }

int TCollectionListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : vcColumnCount; }

QVariant TCollectionListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FCount) return {};
    switch (Role) {
    case Qt::DisplayRole:
        return FViewer->ItemText(Index.row(), Index.column());
    case Qt::EditRole:
        return FViewer->EditText(Index.row());
    // The number is the address of the TPersistent part. Whoever reads this role has to cast it
    // back to TPersistent* first and narrow it with dynamic_cast after that.
    case ObjectRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(FViewer->ObjectAtIndex(Index.row())));
    case Qt::DecorationRole: {
        // The picture goes with the caption column only; otherwise each report cell of the row
        // would carry it.
        if (Index.column() != vcCaption) return {};
        TPersistent* object = FViewer->ObjectAtIndex(Index.row());
        if (auto* image = dynamic_cast<TImageItem*>(object)) return Thumbnail(image);
        if (auto* collection = dynamic_cast<TImageCollection*>(object)) {
            // A sub-collection borrows the thumbnail of its hot item, but only if that item
            // already has one. The up entry and the rest get the folder icon.
            if (!collection->UpToParentEntry)
                if (TImageItem* hot = collection->FindHotItem(); hot && hot->HasThumb()) return Thumbnail(hot);
            return FViewer->style()->standardIcon(QStyle::SP_DirIcon);
        }
        return {};
    }
    default:
        return {};
    }
}

QVariant TCollectionListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= vcColumnCount)
        return {};
    return Tr(ColumnCaptions[static_cast<size_t>(Section)]);
}

Qt::ItemFlags TCollectionListModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid()) return Qt::NoItemFlags;
    // ItemNeverHasChildren spares the views from asking each row for children.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    // The caption is edited in place; the viewer decides when an edit may start (ListView1Editing).
    if (Index.column() == vcCaption) flags |= Qt::ItemIsEditable;
    return flags;
}

bool TCollectionListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (!Index.isValid() || Role != Qt::EditRole || Index.column() != vcCaption) return false;
    TPersistent* object = FViewer->ObjectAtIndex(Index.row());
    if (!object) return false;
    // The viewer decides what the new text does to the object. The row is then repainted from the
    // object, so the cell shows what was really stored, and true only says that the edit was
    // handed over.
    FViewer->ListView1Edited(object, Value.toString());
    RowChanged(Index.row());
    return true;
}

void TCollectionListModel::SetCount(int Count)
{
    // A model reset makes the attached views drop their selection and current row. The viewer
    // therefore comes here through ResetRows, which keeps the marks out of it.
    beginResetModel();
    // The sum in SetListCount can fall to -1, when UpOffset is -1 and the folder has no entries;
    // that counts as an empty list.
    FCount = std::max(Count, 0);
    endResetModel();
}

void TCollectionListModel::RowChanged(int Row)
{
    if (Row < 0 || Row >= FCount) return;
    // The cached picture has to go before dataChanged is sent, since the repaint would otherwise
    // fetch the old one again.
    if (auto* image = dynamic_cast<TImageItem*>(FViewer->ObjectAtIndex(Row))) ForgetThumbnail(image);
    emit dataChanged(index(Row, 0), index(Row, vcColumnCount - 1));
}

void TCollectionListModel::AllChanged()
{
    // Unlike RowChanged this leaves the cached thumbnails alone: texts and marks are drawn anew,
    // pictures are not rebuilt. An empty list has no last row to name, hence the test.
    if (FCount > 0) emit dataChanged(index(0, 0), index(FCount - 1, vcColumnCount - 1));
}

void TCollectionListModel::ForgetThumbnail(const TImageItem* Image)
{
    if (FViewer->Painter()) FViewer->Painter()->ThumbnailChanged(Image);
}

QIcon TCollectionListModel::Thumbnail(TImageItem* Image) const
{
    // The painter may not exist yet; the cell then simply has no picture.
    if (!FViewer->Painter()) return {};
    const QPixmap picture = FViewer->Painter()->Thumbnail(Image);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

// The report's columns without rows.
class TColumnsOnlyModel : public QAbstractTableModel {
public:
    // The row model is also the QObject parent, so it deletes this object and FRows cannot dangle.
    // Column count and captions are forwarded, so the header sees the same columns with either
    // model.
    explicit TColumnsOnlyModel(TCollectionListModel* Rows) : QAbstractTableModel(Rows), FRows(Rows) {}
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& Parent) const override { return FRows->columnCount(Parent); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        return FRows->headerData(Section, Orientation, Role);
    }

private:
    TCollectionListModel* FRows;
};

// ---- The views -----------------------------------------------------------------------------------------------

TViewerListView::TViewerListView(TfraCollectionViewer* Viewer) : TCollectionListView(Viewer), FViewer(Viewer)
{
    setObjectName(QStringLiteral("ListView1"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt measures one item and takes its size for all, which holds only while all cells are
    // equally large.
    setUniformItemSizes(true);
    // Items are laid out 100 at a time with the event loop running between the batches, so a
    // collection of 1050 rows takes eleven steps and the window still answers.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setFrameShape(QFrame::NoFrame);
    setWrapping(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TViewerListView::keyboardSearch(const QString& Search) { TypeAhead(this, FViewer, FTyped, FLastKey, Search); }

TViewerReportView::TViewerReportView(TfraCollectionViewer* Viewer) : QTreeView(Viewer), FViewer(Viewer)
{
    setObjectName(QStringLiteral("ReportView1"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // A stretched last column would report the width of the window's leftover space, and
    // WriteColumnWidths would store that as the user's choice.
    header()->setStretchLastSection(false);
}

void TViewerReportView::keyboardSearch(const QString& Search) { TypeAhead(this, FViewer, FTyped, FLastKey, Search); }

// ---- Construction and destruction ----------------------------------------------------------------------------

TfraCollectionViewer::TfraCollectionViewer(QWidget* Owner) : QFrame(Owner)
{
    setObjectName(QStringLiteral("fraCollectionViewer"));
    // 1-3: the frame's objects and settings.
    FSpareItems.reset(NewObject<TImageItems>(QStringLiteral("Items"), nullptr));
    FScaleFactor = 1;
    UseModelOptions = true;
    TwoPassReader = ReadFromRegistry(QString(), QStringLiteral("2Pass"), true).ToBool();
    // This entry belongs to no collection. FillList gives it the parent's details when a gallery
    // collection is shown, and UpOffset decides whether it has a row.
    FUpEntry.reset(NewObject<TImageCollection>(nullptr));
    FUpEntry->UpToParentEntry = true;
    // Options() falls back on this object, so it must exist before SetImageSizes and
    // SetIconSpacing ask for sizes.
    FOwnOptions.reset(NewObject<TOptions>(nullptr));

    // The order matters: CreateMenus looks the actions up by name, so CreateActions comes first,
    // and the two size methods need the views that CreateControls makes.
    CreateControls();
    CreateActions();
    CreateMenus();
    SetImageSizes();
    SetIconSpacing();

    // 4: the hot spots; all but hMnu are laid out when their indicator is first drawn.
    const std::array<const char*, 7> names = {"hMnu", "hPen", "hVers", "hRating", "hCat", "hSpr", "hPrev"};
    for (size_t i = 0; i < FHotSpots.size(); ++i) {
        FHotSpots[i].Name = QString::fromLatin1(names[i]);
        // A bottom of -1 marks a spot as not laid out yet. ApplyOptions sets it again after a
        // change of sizes.
        FHotSpots[i].Bottom = -1;
        // The list view keeps pointers into FHotSpots, so the array must stay where it is; the
        // destructor empties this list before the array goes.
        ListView1->HotSpots << &FHotSpots[i];
    }
    // The pointers follow the order of the names above; a name inserted there shifts all the
    // indexes after it.
    hMnu = &FHotSpots[0], hPen = &FHotSpots[1], hVers = &FHotSpots[2], hRating = &FHotSpots[3];
    hCat = &FHotSpots[4], hSpr = &FHotSpots[5], hPrev = &FHotSpots[6];
    *hMnu = TLVHotSpot{QStringLiteral("hMnu"), 5, 5, 5 + MenuIndicatorSize, 5 + MenuIndicatorSize};

    // 6: the reader pool.
    TReaderSettings settings;
    // No thumbnail size is known yet. SetModel and SetCollection give the pool the size from the
    // options.
    settings.ThumbSize = -1;
    settings.HotReading =
        ReadFromRegistry(QString(), QStringLiteral("HotReading"), Options()->JPGHotReading).ToBool();
    CreateReaderPool(settings);
    CreateDrawing();
    CreateInput();
    CreateEditing();
    CreateSubCollectionCommands();
    CreateClipboardCommands();
    CreateBatchCommands();
    // 9: the catalogue commands and the versions window's notifications.
    CreateCatalogCommands();
    CreateClassifyCommands();

    // 7-8: hints and the preview's zoom.
    timHint->setInterval(2 * HintHidePause);
    timNewHint->setInterval(HintPause);
    PreviewZoomRatio = ReadStoredNumber(QString(), QStringLiteral("ZoomRatio")).value_or(1);

    // 10: the column widths.
    ClassifyAvailable = true;
    // Widths are written back on destruction only if this flag has been switched on by then, so a
    // viewer nobody asked to remember them leaves the stored ones alone.
    StoreColumnSizes = false;
    ReadColumnWidths();

    // 13: the checker reports to the pool and resumes the readers after each pass.
    FChecker = std::make_unique<TChecker>();
    FChecker->OnReport = [this](const TCheckedImage& Image, uint8_t Pass) { QueueCheckedImage(Image, Pass); };
    FChecker->OnEnd = [this](TChecker*) { ResumeReaders(); };

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TfraCollectionViewer::UpdateClipboardState);
    // The signal tells only of later changes, so the present content of the clipboard is looked at
    // once here.
    UpdateClipboardState();
    TranslateForm(this);
    ShowViewStyle(vsIcon);
    // This comes last because the command states depend on which handlers are registered, and the
    // Create methods above register them.
    UpdateActions();
}

TfraCollectionViewer::~TfraCollectionViewer()
{
    ReleaseCatalogCommands();
    // The checker reaches the pool: it ends first.
    try {
        FChecker.reset();
    } catch (const Exception& e) {
        qCWarning(lcShell) << "ending the thumbnail checker:" << e.Message();
    }
    // The clipboard lives on after the frame; a change arriving during the teardown must not call
    // into a half dismantled object.
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    // An exception leaving a destructor would end the program, so failures here are only logged.
    try {
        // ClearList works on the reader pool, so it has to run before the pool is taken away
        // below.
        ClearList();
    } catch (const Exception& e) {
        qCWarning(lcShell) << "clearing the collection list:" << e.Message();
    }
    if (StoreColumnSizes) WriteColumnWidths();
    // The pool is moved out under the lock but destroyed after the lock is released, so the lock
    // is not held while the pool shuts down. Code that takes the lock afterwards finds a null
    // pointer and does nothing.
    std::unique_ptr<TReaderList> pool;
    {
        const std::lock_guard guard(FPoolLock);
        pool = std::move(FReaderPool);
    }
    pool.reset();
    // Members are destroyed before the child widgets, which go in the base class destructor.
    // Without this the list view would for a while hold pointers to hot spots that no longer
    // exist.
    ListView1->HotSpots.clear();
}

void TfraCollectionViewer::CreateControls()
{
    ListModel = new TCollectionListModel(this);
    ListView1 = new TViewerListView(this);
    ReportView1 = new TViewerReportView(this);
    ListView1->setModel(ListModel);
    // The report view holds the rows only while it shows them: a hidden tree view lays out every row when
    // the rows or the current row change. Meanwhile it holds the columns alone, so the header keeps its widths.
    FColumnsOnly = new TColumnsOnlyModel(ListModel);
    ReportView1->setModel(FColumnsOnly);
    // setModel creates the selection model, so the connection has to follow it; another setModel
    // on ListView1 would need a new connection.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) {
                // While the viewer itself sets the selection from the marks, the change must not
                // be written back to the marks.
                if (!FSyncing) ListSelectionChanged(s, d);
            });
    connect(ReportView1->header(), &QHeaderView::sectionClicked, this, &TfraCollectionViewer::ListView1ColumnClick);

    pnlList = new QStackedWidget(this);
    pnlList->addWidget(ListView1);
    pnlList->addWidget(ReportView1);

    // A named child widget; labels get the status panels' width.
    auto named = [](auto* Widget, const char* Name) {
        Widget->setObjectName(QLatin1String(Name));
        return Widget;
    };
    pnlScrollUp = named(new QWidget(this), "pnlScrollUp");
    pnlScrollUp->setFixedHeight(3);
    pnlScrollDown = named(new QWidget(this), "pnlScrollDown");
    pnlScrollDown->setFixedHeight(3);
    pnlBottom = named(new QWidget(this), "pnlBottom");
    pnlInfo = named(new QLabel(pnlBottom), "pnlInfo");
    pnlSelected = named(new QLabel(pnlBottom), "pnlSelected");
    pnlInfo2 = named(new QLabel(pnlBottom), "pnlInfo2");
    for (QLabel* panel : {pnlInfo, pnlSelected, pnlInfo2}) panel->setMinimumWidth(90);
    imgSize = new QToolButton(pnlBottom);
    imgSize->setObjectName(QStringLiteral("imgSize"));
    imgSize->setAutoRaise(true);
    imgSize->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    imgSize->setToolTip(QStringLiteral("show size of selection..."));
    connect(imgSize, &QToolButton::clicked, this, &TfraCollectionViewer::imgSizeClick);
    pbProgress = new QProgressBar(pnlBottom);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    pbProgress->setValue(0);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(2, 1, 2, 1);
    bottom->addWidget(pnlInfo);
    bottom->addWidget(imgSize);
    bottom->addWidget(pnlSelected);
    bottom->addWidget(pbProgress, 1);
    bottom->addWidget(pnlInfo2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlScrollUp);
    layout->addWidget(pnlList, 1);
    layout->addWidget(pnlScrollDown);
    layout->addWidget(pnlBottom);

    timHint = new QTimer(this);
    timHint->setObjectName(QStringLiteral("timHint"));
    timNewHint = new QTimer(this);
    timNewHint->setObjectName(QStringLiteral("timNewHint"));
    // A request whose file cannot be read is never delivered: the queue's count is brought up to date
    // twice a second, so that it empties when the readers are done.
    auto* queueWatch = new QTimer(this);
    queueWatch->setObjectName(QStringLiteral("timQueueCount"));
    connect(queueWatch, &QTimer::timeout, this, [this] {
        // This watch is created before the constructor makes the pool, hence the test.
        if (!FReaderPool) return;
        const QString text = Format(Tr("%d in queue"), {FReaderPool->QueuedCount()});
        // The label is touched only when the number changed, which saves a repaint twice a second
        // while nothing happens.
        if (pnlInfo2->text() != text) pnlInfo2->setText(text);
    });
    queueWatch->start(500);
}

void TfraCollectionViewer::CreateActions()
{
    for (const TViewerActionDef& def : ViewerActionDefs()) {
        auto* action = new QAction(this);
        const QString name = QString::fromLatin1(def.Name);
        action->setObjectName(name);
        action->setText(Tr(def.Caption));
        if (*def.Hint) action->setToolTip(Tr(def.Hint));
        action->setShortcuts(FixedShortcuts(def));
        // The shortcuts work only while the focus is inside this viewer, so two viewers in one
        // window do not compete for the same keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Every command waits for UpdateActions, but the one it leaves as made: "&Open With" (Ctrl+Enter).
        action->setEnabled(name == QLatin1String("actOpenWith"));
        // The handler is looked up when the command is triggered, not when it is made. SetHandler
        // may therefore come later or replace an earlier one, and a command without a handler does
        // nothing.
        connect(action, &QAction::triggered, this, [this, name] {
            const auto handler = FHandlers.constFind(name);
            if (handler != FHandlers.cend() && *handler) (*handler)();
        });
        FActions.insert(name, action);
        FActionList << action;
    }
    // Actions that sit only in menus get no key presses from this widget; adding them to the frame
    // makes their shortcuts work here.
    addActions(FActionList);
    for (const char* name : {"actViewThumbs", "actViewList", "actViewReport"}) Action(QLatin1String(name))->setCheckable(true);
    for (const auto& def : ViewerActionDefs())
        if (QLatin1String(def.Name).startsWith(QLatin1String("actSortBy")) || !qstrcmp(def.Name, "actSortNone") ||
            !qstrcmp(def.Name, "actSelected"))
            Action(QLatin1String(def.Name))->setCheckable(true);

    // The commands of this unit.
    const std::pair<const char*, TCollectionSort> sorts[] = {
        {"actSortByImageName", csImageName}, {"actSortByDate", csDate},         {"actSortBySize", csSize},
        {"actSortByImageSize", csImageSize}, {"actSortByLocation", csLocation}, {"actSortByPhotoDate", csPhotoDate},
        {"actSortByRating", csRating},       {"actSortByCataloged", csCataloged}, {"actSortByFileName", csFileName},
        {"actSortNone", csNone}};
    // The capture key = key makes a copy of its own, because a structured binding cannot be
    // captured by plain name before C++20.
    for (const auto& [name, key] : sorts) SetHandler(QLatin1String(name), [this, key = key] { SortImagesBy(key); });
    SetHandler(QStringLiteral("actViewThumbs"), [this] { ShowViewCommand(vsIcon); });
    SetHandler(QStringLiteral("actViewList"), [this] { ShowViewCommand(vsList); });
    SetHandler(QStringLiteral("actViewReport"), [this] { ShowViewCommand(vsReport); });
    SetHandler(QStringLiteral("actViewToggle"), [this] { actViewToggleExecute(); });
    SetHandler(QStringLiteral("actDeSelectAll"), [this] { actDeSelectAllExecute(); });
}

void TfraCollectionViewer::CreateMenus()
{
    auto menu = [this](const char* Name, const char* Title = "") {
        auto* m = new QMenu(Tr(Title), this);
        m->setObjectName(QString::fromLatin1(Name));
        return m;
    };
    // An empty name stands for a separator; the other names must be those of actions already in
    // FActions.
    auto add = [this](QMenu* Menu, std::initializer_list<const char*> Names) {
        for (const char* name : Names) {
            if (!*name)
                Menu->addSeparator();
            else
                Menu->addAction(Action(QLatin1String(name)));
        }
    };
    pmSort = menu("pmSort", "&Sort");
    add(pmSort, {"actSortByImageName", "actSortByDate", "actSortBySize", "actSortByImageSize", "actSortByLocation",
                 "actSortByPhotoDate", "actSortByRating", "actSortByCataloged", "actSortByFileName", "",
                 "actSortNone"});
    pmRating = menu("pmRating", "&Rating");
    pmOpenWith = menu("pmOpenWith", "&Open With");
    pmSendTo = menu("pmSendTo", "Send To");
    pmAlbumLoc = menu("pmAlbumLoc", "&Go to collection...");

    pmThumbImage = menu("pmThumbImage");
    add(pmThumbImage, {"actOpenImage", "actSelected", "", "actImageProps", "actShowVersions", "actShowExif",
                       "actShowHistogram", "", "actCopySelected", "actCutSelected", "actPasteSelected",
                       "actDeleteSelected", "", "actRename", "actRenameOriginal", "actRedate",
                       "actRotateSelectedRight", "actRotateSelectedLeft", "actFreeRotate", "actResizeSelected",
                       "actConvertTosRGB", "actUpdateThumb", "", "actCatalogSelected", "actRemoveFromCatalog",
                       "actCatStoreSelectedToXMP", "actCatReadSelectedFromXMP", "actVersionDetection",
                       "actClassifySelected", "", "actBatchSelected", "actScriptSelected", "actExportIPTC",
                       "actMailSelected", "actPrintSelected", "actPublishSelected", "actBurnToCD",
                       "actCreateCollectionFromSelected", "actAddSelectedToCollection"});
    // Open Image is entry 0 and actSelected entry 1, so the Rating menu lands between them. With
    // fewer than two entries value(1) would be null and the menu would go to the end.
    pmThumbImage->insertMenu(pmThumbImage->actions().value(1), pmRating);

    pmSubCollection = menu("pmSubCollection");
    add(pmSubCollection, {"actOpenImage", "", "actCreateSubCollection", "actRenameSubCollection",
                          "actDeleteSubCollection", "", "actCopySelected", "actCutSelected", "actPasteSelected", "",
                          "actUpdateThumb", "actBatchSelected", "actAddImagesFromDisk"});

    pmCollection = menu("pmCollection");
    add(pmCollection, {"actViewThumbs", "actViewList", "actViewReport", "actViewToggle", ""});
    // 5: the "&Sort" entry carries a copy of pmSort's entries.
    QMenu* sortCopy = pmCollection->addMenu(Tr("&Sort"));
    sortCopy->setObjectName(QStringLiteral("pmCollectionSort"));
    sortCopy->clear();
    // Both menus share the same QAction objects, so a check mark or an enabled state set once
    // shows in both; only the separators are made anew.
    for (QAction* entry : pmSort->actions()) {
        if (entry->isSeparator())
            sortCopy->addSeparator();
        else
            sortCopy->addAction(entry);
    }
    add(pmCollection, {"", "actSelectAll", "actDeSelectAll", "actInvertSelection", "", "actPasteSelected",
                       "actAddImagesFromDisk", "actAddFolderAsSubCollection", "actAddFolderToCatalog",
                       "actCreateSubCollection", "", "actRefresh", "actUpdateThumbs", "actBackToParent",
                       "actBackToGallery", "", "actSearchInCatalog", "actBatchSelected", "actBurnToCD"});
    // The states are worked out again as a menu opens, so it shows the present moment and not the
    // last refresh.
    for (QMenu* m : {pmThumbImage, pmSubCollection, pmCollection, pmSort, pmRating})
        connect(m, &QMenu::aboutToShow, this, &TfraCollectionViewer::UpdateActions);
}

void TfraCollectionViewer::CreateReaderPool(const TReaderSettings& Settings)
{
    // One reader thread unless the settings name another number.
    const int count = ReadStoredNumber(QString(), QStringLiteral("ReaderThreadCount")).value_or(1);
    // The new pool is built and fully set up before the lock is taken, so the lock is held only
    // for the exchange of two pointers.
    auto pool = std::make_unique<TReaderList>(
        tpNormal, count, Settings.HotReading,
        [this](TImageItem* Image, TCatalogItem* Item, uint8_t Pass) { ReaderItemRead(Image, Item, Pass); },
        Settings.ThumbSize, Settings.ReadCatalog, Settings.BufferToCatalog, FCatalog);
    pool->SetExifOrientated(Settings.ExifOrientated);
    pool->SetCatalogFolders(Settings.CatalogFolders);
    std::unique_ptr<TReaderList> old;
    {
        const std::lock_guard guard(FPoolLock);
        old = std::move(FReaderPool);
        FReaderPool = std::move(pool);
    }
    // The old pool is destroyed outside the lock, when new requests already go to the new one.
    // Nothing is moved from its queue to the new pool.
    old.reset();
    SyncPainter();
}

void TfraCollectionViewer::SetHandler(const QString& Name, std::function<void()> Handler)
{
    // An empty function removes the entry instead of storing it, since ActionState reports the
    // names in this table as the commands that have a handler.
    if (Handler)
        FHandlers.insert(Name, std::move(Handler));
    else
        FHandlers.remove(Name);
}

// ---- Settings and options -------------------------------------------------------------------------------------

void TfraCollectionViewer::ReadColumnWidths()
{
    QHeaderView* header = ReportView1->header();
    for (int i = 0; i < vcColumnCount; ++i) {
        // The stored names count from 1, so column 0 is "Col1" and the last of the nine "Col9".
        const std::optional<int> stored = ReadStoredNumber(ColumnSection, QStringLiteral("Col%1").arg(i + 1));
        // A stored 0 is kept as a width. Only a missing or negative value falls back to the
        // default, so without a "Col3" the size column gets 100.
        const int width = stored && *stored >= 0 ? *stored : DefaultColumnWidths[static_cast<size_t>(i)];
        header->resizeSection(i, width);
    }
}

void TfraCollectionViewer::WriteColumnWidths()
{
    // The destructor calls this, so a settings store that cannot be written must not throw any
    // further.
    try {
        const QList<int> widths = ColumnWidths();
        for (int i = 0; i < widths.size(); ++i)
            WriteToRegistry(ColumnSection, QStringLiteral("Col%1").arg(i + 1), widths[i]);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "storing the column widths:" << e.Message();
    }
}

QList<int> TfraCollectionViewer::ColumnWidths() const
{
    QList<int> widths;
    for (int i = 0; i < vcColumnCount; ++i) widths << ReportView1->header()->sectionSize(i);
    return widths;
}

TOptions* TfraCollectionViewer::Options() const
{
    // The model's options win if they are wanted, a model is set, the hook is installed and it
    // gives an object. If one of these fails the viewer's own options answer, so the result is not
    // null once the constructor has made them.
    if (UseModelOptions && FModel)
        if (const auto& modelOptions = ImageItemHooks().ModelOptions)
            if (TOptions* options = modelOptions(FModel)) return options;
    return FOwnOptions.get();
}

bool TfraCollectionViewer::ShowInfoTips() const { return Options()->ThumbShowInfoTip; }

// This writes to whichever options are in force, so with a model attached it can change the
// model's options and not just this viewer's.
void TfraCollectionViewer::SetShowInfoTips(bool Value) { Options()->ThumbShowInfoTip = Value; }

void TfraCollectionViewer::ApplyOptions()
{
    SetImageSizes();
    // These spots are laid out again when next drawn, because their places depend on the sizes.
    // hMnu is left out: its rectangle is fixed.
    for (TLVHotSpot* spot : {hPen, hVers, hRating, hCat, hSpr, hPrev}) spot->Bottom = -1;
    SetIconSpacing();
    ApplyColors();
    TOptions* options = Options();
    FReaderPool->SetExifOrientated(options->ThumbCreateExifOrientated);
    FReaderPool->SetHotReading(options->JPGHotReading);
    FReaderPool->SetThumbBufferToCatalog(options->ThumbBufferToCatalog);
    FReaderPool->SetCatalogFolders(options->CatalogFolders()->List());
    SyncPainter();
}

void TfraCollectionViewer::SetImageSizes()
{
    const TOptions* o = Options();
    const int sf = std::max(FScaleFactor, 1);
    // Each part is divided on its own and rounds down. A thumbnail of 120 with inner spacing 4
    // gives 128 at factor 1 and 60 + 2 * 2 = 64 at factor 2.
    const int large = o->ThumbSize / sf + (o->InnerThumbSpacing / sf) * 2;
    // The 2 extra pixels shrink with the factor too: 2 at factor 1, 1 at factor 2 and none from 3
    // on.
    const int small = o->MiniThumbSize / sf + 2 / sf;
    LargeThumbSizer = QSize(large, large);
    SmallThumbSizer = QSize(small, small);
    ListView1->setIconSize(FViewStyle == vsIcon ? LargeThumbSizer : SmallThumbSizer);
    ReportView1->setIconSize(SmallThumbSizer);
}

void TfraCollectionViewer::SetIconSpacing()
{
    const TOptions* o = Options();
    // A cell is the thumbnail with the inner and the outer spacing on both sides: 120 + 2 * 4 + 2
    // * 6 = 140. Unlike in SetImageSizes the sum is divided as a whole, giving 70 at factor 2.
    int horizontal = o->ThumbSize + 2 * o->InnerThumbSpacing + 2 * o->ThumbSpacing;
    int vertical = o->ThumbSize + 2 * o->InnerThumbSpacing + 2 * o->ThumbSpacingY;
    if (FScaleFactor > 1) {
        horizontal /= FScaleFactor;
        vertical /= FScaleFactor;
    }
    FIconSpacing = QSize(horizontal, vertical);
    // The spacing is always remembered but handed to the view only in the icon style, as the list
    // style does not use the large cells.
    if (FViewStyle == vsIcon) ListView1->IconSpacing(horizontal, vertical);
}

void TfraCollectionViewer::ApplyColors()
{
    const TOptions* o = Options();
    const QColor back = ToQColor(o->CollectionBackColor);
    QColor text = ToQColor(ColorInvert(ColorFromSysColor(o->CollectionBackColor)));
    // If inverting gives the background colour back, the captions would be invisible. Black is
    // then taken on a background lighter than 127 and white on the others.
    if (text == back) text = back.lightness() > 127 ? QColor(Qt::black) : QColor(Qt::white);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1), static_cast<QAbstractItemView*>(ReportView1)}) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, back);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Highlight, ToQColor(o->ThumbHighlightColor));
        palette.setColor(QPalette::HighlightedText, ToQColor(o->ThumbHighlightTextColor));
        view->setPalette(palette);
        view->viewport()->update();
    }
    SyncPainter();
}

void TfraCollectionViewer::SetModel(TImageModel* Value)
{
    FModel = Value;
    // The options in force can be another object now that the model has changed, so the pool's
    // values are read again, and only after FModel is set.
    FReaderPool->SetExifOrientated(Options()->ThumbCreateExifOrientated);
    FReaderPool->SetThumbSize(Options()->ThumbSize);
    SyncPainter();
}

void TfraCollectionViewer::SetCatalog(TCatalog* Value)
{
    // The same catalogue again must not cost a new pool, since making one gives up the requests
    // still waiting in the old one.
    if (FCatalog == Value) return;
    // The pool takes its catalogue's data modules when it is made: a new catalogue gets a new pool. The
    // checker reports to the pool, so its walk is stopped first.
    FChecker->Abort();
    // This needs the old catalogue, so it comes before FCatalog changes.
    ReleaseVersionsCatalog(FCatalog);
    FCatalog = Value;
    // The new pool inherits the old one's settings except for the catalogue reading. FCatalog must
    // already be the new one here, because CreateReaderPool passes it on.
    TReaderSettings settings = FReaderPool->Settings();
    settings.ReadCatalog = Value != nullptr;
    CreateReaderPool(settings);
    SyncPainter();
}

void TfraCollectionViewer::SetScaleFactor(int Value)
{
    // Zero and negative factors become 1; the factor is used as a divisor.
    FScaleFactor = std::max(Value, 1);
    SetImageSizes();
    SetIconSpacing();
    LargeThumbSizer = QSize(Options()->ThumbSize / FScaleFactor, Options()->ThumbSize / FScaleFactor);
    SmallThumbSizer = QSize(Options()->MiniThumbSize / FScaleFactor, Options()->MiniThumbSize / FScaleFactor);
    ListView1->setIconSize(FViewStyle == vsIcon ? LargeThumbSizer : SmallThumbSizer);
    SyncPainter();
}

// ---- The collection ------------------------------------------------------------------------------------------

void TfraCollectionViewer::SetCollection(TImageCollection* Collection, bool ResetRatings)
{
    const THourglassScope hourglass;
    try {
        // The rows go while CurrentCollection is still the old one, as ObjectAtIndex reads them
        // through it. With the order reversed, old row numbers would be looked up in the new
        // collection.
        ClearList();
    } catch (const Exception& e) {
        qCWarning(lcShell) << "clearing the collection list:" << e.Message();
    }
    if (!ApplicationTerminating()) pnlInfo2->setText(Format(Tr("%d in queue"), {FReaderPool->QueuedCount()}));
    CurrentCollection = Collection;
    UpdateActions();
    if (OnNewCollection) OnNewCollection(Collection);
    if (OnClearCatalogTree) OnClearCatalogTree(nullptr);
    pnlInfo->clear();
    pnlSelected->clear();
    if (!Collection) {
        // The guard object further down does not exist yet on this way out, so the readers are
        // resumed by hand.
        ResumeReaders();
        return;
    }
    if (FCatalog) {
        try {
            FCatalog->EnumCollectionDetails(Collection);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "reading the collection's stored details:" << e.Message();
        }
    }
    // Sorting comes before FillList because a row is just a position in the collection's lists;
    // sorting afterwards would leave the rows showing other objects than the ones marked.
    Collection->ReSort();
    FReaderPool->SetThumbSize(Options()->ThumbSize);
    if (Collection->FromExplorer() || Collection->FromCatalog()) {
        // -1 stands for all images. That is what remains when spot reading is on; otherwise only
        // about one screenful is looked up before the list shows.
        int n = -1;
        if (!Options()->ThumbSpotReading) {
            const QSize client = ListView1->viewport()->size();
            // At least 1 each way, because both values are divisors in the next line.
            const QSize large(std::max(LargeThumbSizer.width(), 1), std::max(LargeThumbSizer.height(), 1));
            // Whole cells only, and never fewer than 20. An area of 800 x 600 with cells of 128
            // holds 6 * 4 = 24 images; one of 300 x 200 holds 2 * 1 and is raised to 20.
            n = std::max((client.width() / large.width()) * (client.height() / large.height()), 20);
        }
        PreloadCatalogInfo(Collection, n);
    }
    struct TResume {
        TfraCollectionViewer* Viewer;
        // This runs on every way out of the function, exceptions included, so a failing FillList
        // cannot leave the readers paused.
        ~TResume() { Viewer->ResumeReaders(); }
    } resume{this};
    FillList(Collection, ResetRatings);
    RestartChecker(Collection);
    // FillList left only the first row marked.
    UpdateStatus(dynamic_cast<TImageItem*>(ObjectAtIndex(0)) ? 1 : 0);
}

void TfraCollectionViewer::RefreshList(bool KeepFocus, bool ResetRatings)
{
    if (!KeepFocus) {
        SetCollection(CurrentCollection, ResetRatings);
        return;
    }
    // The object is remembered, not the row, because refilling may renumber the rows. It has to be
    // fetched before FillList empties them.
    TPersistent* focused = ObjectAtIndex(ActiveView()->currentIndex().row());
    FillList(CurrentCollection, ResetRatings);
    const int row = ListItemOf(focused);
    // NoUpdate moves the focus and leaves the selection as FillList made it. If the object is no
    // longer listed, the focus stays on the first row.
    if (row >= 0) ListView1->selectionModel()->setCurrentIndex(ListModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TfraCollectionViewer::Refresh()
{
    TImageCollection* collection = CurrentCollection;
    if (collection && collection->FromExplorer()) {
        try {
            collection->ReadFolder(collection->CollectionSource, false);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "reading the folder again:" << e.Message();
        }
    } else if (collection) {
        // Files renamed or deleted outside the list: the records follow the ones that can be told apart and
        // let the others go.
        try {
            const TReadersStopped stopped(this);   // records may go
            if (FollowMovedFiles(*collection) > 0) SetModelModified();
        } catch (const Exception& e) {
            qCWarning(lcShell) << "looking for the files again:" << e.Message();
        }
    }
    // Both ways end in a full refill with the ratings reset, even if the re-reading above failed
    // and was only logged.
    SetCollection(collection, true);
    UpdateActions();
}

void TfraCollectionViewer::ClearList()
{
    try {
        ResetRows(0);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "emptying the list:" << e.Message();
    }
    // While the application ends, the readers are just allowed to go on. Otherwise the waiting
    // requests are dropped, since the rows they were meant for are gone.
    if (ApplicationTerminating())
        FReaderPool->ResumeReaders();
    else
        FReaderPool->ClearQueues();
}

void TfraCollectionViewer::PreloadCatalogInfo(TImageCollection* Collection, int N)
{
    if (!FCatalog || !Collection) return;
    const bool bestStar = Options()->CatalogShowBestStar;
    // One record object is reused for every image in the loop; FindItemCombined fills it anew for
    // each one it finds.
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    TImageItems* images = Collection->Items();
    const int count = N < 0 ? images->Count() : std::min(N, images->Count());
    for (int i = 0; i < count; ++i) {
        TImageItem* image = images->Items(i);
        // The exceptions are caught for each image, so one bad record does not keep the rest from
        // being read.
        try {
            if (!FCatalog->FindItemCombined(TMediumKey::Of(image), item.get(), false, phtNone)) continue;
            item->PushToImage(image, false);
            // This replaces the rating that came with PushToImage by the one in the record itself.
            if (bestStar) image->SetRating(item->Rating);
            // The two marks exclude each other. An image that has versions counts as a main
            // version even if it is itself a version of another, and the second question is then
            // not even asked.
            const bool hasVersions = FCatalog->ImageHasVersions(image);
            image->SetIsMainVersion(hasVersions);
            image->SetIsVersion(!hasVersions && FCatalog->ImageIsVersion(image));
            image->SetIsPropped(FCatalog->IsItemPropped(item.get()));
        } catch (const Exception& e) {
            qCWarning(lcShell) << "reading the catalogue details of" << image->FileName << ":" << e.Message();
        }
    }
}

void TfraCollectionViewer::FillList(TImageCollection* Collection, bool ResetRatings)
{
    if (CurrentCollection) {
        UnMarkEvery(CurrentCollection->Items());
        UnMarkEvery(CurrentCollection->SubFolders());
    }
    FUpEntry->SetMarked(false);
    // The rows are emptied before the view style changes, so the views do not lay out the old rows
    // in the new style.
    ResetRows(0);
    if (Collection) {
        ShowViewStyle(Collection->ViewStyle);
        SetImageSizes();
        if (Collection->FromGallery())
            if (TImageCollection* parent = Collection->ParentCollection()) {
                // The parent's details are copied first. The flag and the caption must follow, or
                // the row would show the parent's own name.
                FUpEntry->BaseAssign(parent, false);
                FUpEntry->UpToParentEntry = true;
                FUpEntry->CollectionName = Tr("Up (..)");
            }
        if (ResetRatings)
            for (int i = 0; i < Collection->Items()->Count(); ++i) Collection->Items()->Items(i)->SetRating(-1);
    }
    SetListCount();
    if (ListModel->Count() > 0) {
        TPersistent* first = ObjectAtIndex(0);
        auto* object = dynamic_cast<TXOMObject*>(first);
        // The up entry can have the focus but is never marked, so commands on the selection do not
        // reach the parent.
        const bool marked = object && first != FUpEntry.get();
        if (marked) object->SetMarked(true);
        if (Collection == CurrentCollection) {
            // Every other mark was just removed: the selection is the first row or nothing.
            FSyncing = true;
            QItemSelection selection;
            // The range covers all the columns, because the report view selects whole rows.
            if (marked) selection.select(ListModel->index(0, 0), ListModel->index(0, vcColumnCount - 1));
            ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            FSyncing = false;
        } else {
            SyncSelection();
        }
        // The focus goes to the first row even when that is the up entry and nothing is selected.
        ListView1->selectionModel()->setCurrentIndex(ListModel->index(0, 0), QItemSelectionModel::NoUpdate);
    }
}

void TfraCollectionViewer::ResetRows(int Count)
{
    // The views' selection goes with the rows; the marks stay.
    const bool syncing = FSyncing;
    FSyncing = true;
    ListModel->SetCount(Count);
    // The earlier value is put back instead of false, because a caller may be in the middle of
    // syncing itself.
    FSyncing = syncing;
}

// Gives the shift between row numbers and the collection's lists. 1 puts the up entry in front, -1
// hides the first sub-folder of a folder from disk, and 0 shows the lists as they are. With three
// sub-folders and ten images that makes 14, 12 or 13 rows. The option is read on each call, so
// when it changes SetListCount has to run before the rows are used again.
int TfraCollectionViewer::UpOffset() const
{
    TImageCollection* c = CurrentCollection;
    if (!c) return 0;
    if (!c->FromExplorer() && c->ParentCollection() && Options()->ShowUpFolder) return 1;
    if (c->FromExplorer() && c->ParentCollection() && !Options()->ShowUpFolder) return -1;
    return 0;
}

void TfraCollectionViewer::SetListCount()
{
    // While rows are held their number comes from the held list, whatever happens to the
    // collection meanwhile.
    if (FHeldRows) {
        ResetRows(int(FHeldRows->size()));
        return;
    }
    if (!CurrentCollection) {
        ResetRows(0);
        return;
    }
    ResetRows(CurrentCollection->SubFolders()->Count() + CurrentCollection->Images() + UpOffset());
}

void TfraCollectionViewer::HoldRows()
{
    // The list is built from the objects as they are shown now, so that rows stay still while the
    // collection changes underneath. It holds bare pointers: the objects must live until
    // ReleaseRows.
    QList<TPersistent*> rows;
    for (int i = 0; i < ListModel->Count(); ++i) rows << ObjectAtIndex(i);
    FHeldRows = rows;
}

void TfraCollectionViewer::ReleaseRows()
{
    if (!FHeldRows) return;
    // The held list has to go before SetListCount, which would otherwise take its size again.
    FHeldRows.reset();
    SetListCount();
    ListModel->AllChanged();
    SyncSelection();
    ActiveView()->viewport()->update();
}

// Maps a row to its object. With an up entry, three sub-collections and ten images, row 0 is the
// up entry, rows 1 to 3 the sub-collections and row 5 is image 5 - 1 - 3 = 1. With an offset of
// -1, row 0 is the second sub-folder and row 2 the first image.
TPersistent* TfraCollectionViewer::ObjectAtIndex(int Index) const
{
    // QList::value gives null for an index out of range, negative ones included, so held rows need
    // no test of their own.
    if (FHeldRows) return FHeldRows->value(Index);
    TImageCollection* c = CurrentCollection;
    if (!c || Index < 0) return nullptr;
    const int u = UpOffset();
    const int s = c->SubFolders()->Count();
    const int images = c->Images();
    if (Index > s + images + u - 1) return nullptr;
    if (Index == 0 && u == 1) return FUpEntry.get();
    if (Index - u < s) return Index - u >= 0 ? c->SubFolders()->Items(Index - u) : nullptr;
    const int image = Index - u - s;
    return image >= 0 && image < images ? c->Items()->Items(image) : nullptr;
}

// The reverse of ObjectAtIndex: the row is worked out from the object's own index and then
// checked. Gives -1 for null, for an object of another collection and for a sub-folder hidden by
// UpOffset.
int TfraCollectionViewer::ListItemOf(TPersistent* Object) const
{
    TImageCollection* c = CurrentCollection;
    if (!c || !Object) return -1;
    const int u = UpOffset();
    int guess = -1;
    if (Object == FUpEntry.get()) {
        if (u != 1) return -1;
        guess = 0;
    } else if (auto* image = dynamic_cast<TImageItem*>(Object)) {
        if (image->Collection() == c->Items()) guess = image->Index() + u + c->SubFolders()->Count();
    } else if (auto* sub = dynamic_cast<TImageCollection*>(Object)) {
        if (sub->Collection() == c->SubFolders()) guess = sub->Index() + u;
    }
    // The guess counts only if the row really shows this object. Held rows, for one, can have an
    // order that differs from the collection's.
    if (guess >= 0 && guess < ListModel->Count() && ObjectAtIndex(guess) == Object) return guess;
    // A stale index: the list is searched by data.
    for (int i = 0; i < ListModel->Count(); ++i)
        if (ObjectAtIndex(i) == Object) return i;
    return -1;
}

QString TfraCollectionViewer::ItemText(int Index, int Column) const
{
    TPersistent* object = ObjectAtIndex(Index);
    if (auto* collection = dynamic_cast<TImageCollection*>(object)) {
        // Sub-collections fill just the caption and location columns; their other cells stay
        // empty.
        if (Column == vcCaption) return collection->CollectionName;
        return Column == vcLocation ? collection->CollectionSource : QString();
    }
    auto* image = dynamic_cast<TImageItem*>(object);
    if (!image) return QString();
    const bool report = FViewStyle == vsReport;
    switch (Column) {
    case vcCaption:
        // The report names the file while the other styles show the image's own name, so the same
        // column changes its text with the style.
        return report ? image->FileNameOnly() : image->GetImageName();
    case vcFileDate:
        return LocalStampText(image->FileStamp);
    case vcSize:
        return GetSizeString(image->FileSize, 0, true);
    case vcImageDimensions:
        return image->ImageSize;
    case vcLocation:
        return image->FileNamePath();
    case vcPhotoDate:
        // The photo date is shown as stored, with no conversion from UTC as for the file date
        // above. Zero or less means unknown and leaves the cell empty.
        return image->CleanExifPhotoDate() > 0 ? DateTimeToStr(image->CleanExifPhotoDate()) : QString();
    case vcRating:
        return QString::number(image->Rating());
    case vcInCatalog:
        return image->IsPropped() ? QStringLiteral("Y") : QStringLiteral("N");
    case vcFileName:
        return image->FileNameOnly();
    default:
        return QString();
    }
}

// Finds the first row whose name starts with Text, ignoring case, and returns a row number or -1.
// Type-ahead relies on getting a row, not an index into the images.
int TfraCollectionViewer::ListView1DataFind(int Start, const QString& Text, bool Wrap) const
{
    TImageCollection* c = CurrentCollection;
    if (!c || Text.isEmpty()) return -1;
    const int u = UpOffset();
    const int s = c->SubFolders()->Count();
    // Sub-collections are searched only when the collection has no images; with even one image
    // their names are passed over.
    if (c->Images() == 0) {
        // The sub-collections by name; their list index is their index + u.
        auto matches = [&](int Index) {
            TPersistent* object = ObjectAtIndex(Index);
            auto* sub = dynamic_cast<TImageCollection*>(object);
            return sub && sub->CollectionName.startsWith(Text, Qt::CaseInsensitive);
        };
        const int count = ListModel->Count();
        for (int i = std::max(Start, 0); i < count; ++i)
            if (matches(i)) return i;
        if (Wrap)
            for (int i = 0; i < std::min(Start, count); ++i)
                if (matches(i)) return i;
        return -1;
    }
    // The images only, from the start index made relative to the first image's list item.
    const int first = s + u;
    const int images = c->Images();
    // A start before the images becomes 0 and one past the end becomes their count. With three
    // sub-collections and an up entry the first image is row 4, so a start at row 6 begins with
    // image 2, and a hit there returns 4 + 2.
    const int relative = std::clamp(Start - first, 0, images);
    auto matches = [&](int Image) {
        return c->Items()->Items(Image)->GetImageName().startsWith(Text, Qt::CaseInsensitive);
    };
    for (int i = relative; i < images; ++i)
        if (matches(i)) return first + i;
    if (Wrap)
        for (int i = 0; i < std::min(relative + 1, images); ++i)
            if (matches(i)) return first + i;
    return -1;
}

QAbstractItemView* TfraCollectionViewer::ActiveView() const
{
    return FViewStyle == vsReport ? static_cast<QAbstractItemView*>(ReportView1)
                                  : static_cast<QAbstractItemView*>(ListView1);
}

// ---- Readers and checker --------------------------------------------------------------------------------------

void TfraCollectionViewer::RestartChecker(TImageCollection* Collection)
{
    // Copied in slices from the event loop once the list is on screen; the walk follows the copy.
    FChecker->RestartInSlices(Collection, TwoPassReader ? 1 : 0);
}

// The request carries copied facts and the GUID, not a pointer to the image. A record deleted
// while its request waits is then simply not found on delivery.
void TfraCollectionViewer::QueueCheckedImage(const TCheckedImage& Image, uint8_t Pass)
{
    TReaderItem item;
    item.GUID = Image.GUID;
    item.FileName = Image.Facts.FileName;
    item.MediumName = Image.MediumName;
    item.MediumSerial = Image.MediumSerial;
    item.MediumType = Image.MediumType;
    item.Pass = Pass;
    item.Details = true;
    const std::lock_guard guard(FPoolLock);
    // Without a pool the request is dropped.
    if (FReaderPool) FReaderPool->QueueItem(std::move(item));
}

// Takes over what a reader found. Image is the reader's own object, not a record of the list; its
// values are copied into the matching record, which is then repainted.
void TfraCollectionViewer::ReaderItemRead(TImageItem* Image, TCatalogItem* Item, uint8_t Pass)
{
    if (ApplicationTerminating() || !Image) return;
    // The request now being delivered is taken off the count, which is kept from going below zero.
    pnlInfo2->setText(Format(Tr("%d in queue"), {std::max(FReaderPool->QueuedCount() - 1, 0)}));
    if (!CurrentCollection) return;
    // The record is looked up by its key in the collection shown now, so a late result for a
    // collection the user has left ends here without effect.
    TImageItem* image = CurrentCollection->FindItem(Image->Remark);
    if (!image) return;
    image->SetRating(Image->Rating());
    image->SetIsMainVersion(Image->IsMainVersion());
    image->SetIsVersion(Image->IsVersion());
    image->SetIsPropped(Image->IsPropped());
    if (Item) {
        // Assign would also replace the record's GUID with the one of the reader's object, so it
        // is saved and put back.
        const QString guid = image->GUID();
        image->Assign(Image);
        image->SetGUID(guid);
    } else {
        // Without a catalogue record only what was read from the file is taken, and the rest of
        // the image's data stays. The photo date and the dimensions fill gaps and do not replace
        // known values.
        image->ThumbStream = Image->ThumbStream;
        image->FileStamp = Image->FileStamp;
        image->FileSize = Image->FileSize;
        image->SetImageName(Image->GetImageName());
        // What the reader read from the file's metadata is not read again here.
        if (image->CleanExifPhotoDate() <= 0 && Image->CleanExifPhotoDate() > 0)
            image->SetPhotoDate(Image->CleanExifPhotoDate());
        if (image->ImageSize.isEmpty()) image->ImageSize = Image->ImageSize;
    }
    try {
        // Set only by a result of pass 1 while TwoPassReader is off; every other result clears it.
        image->Expired = Pass == 1 && !TwoPassReader;
        if (!image->Expired && image->CleanExifPhotoDate() <= 0) image->GetPhotoDate();
        RefreshItem(image);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "taking the thumbnail of" << image->FileName << ":" << e.Message();
    }
}

void TfraCollectionViewer::RefreshItem(TImageItem* Image)
{
    if (!Image || !CurrentCollection) return;
    // The cached picture goes before the row is looked for, because the image may be drawn as the
    // picture of a sub-collection and have no row of its own.
    ListModel->ForgetThumbnail(Image);
    const int row = ListItemOf(Image);
    if (row >= 0) {
        RepaintItem(row, Image);
        return;
    }
    // An image without a row here may be the hot item of one or more sub-collections, so each of
    // those rows is repainted.
    TImageCollections* subs = CurrentCollection->SubFolders();
    for (int i = 0; i < subs->Count(); ++i)
        if (subs->Items(i)->FindHotItem() == Image) RepaintItem(ListItemOf(subs->Items(i)), subs->Items(i));
}

void TfraCollectionViewer::StopReaders()
{
    // This blocks until the readers are idle, so records may be changed or deleted after it.
    // ResumeReaders sets them going again; at the end of the application neither does anything.
    if (!ApplicationTerminating()) FReaderPool->WaitUntilIdle();
}

void TfraCollectionViewer::ResumeReaders()
{
    if (ApplicationTerminating()) return;
    const std::lock_guard guard(FPoolLock);
    if (FReaderPool) FReaderPool->ResumeReaders();
}

// ---- Selection and focus --------------------------------------------------------------------------------------

void TfraCollectionViewer::SyncSelection()
{
    // Runs of marked rows, walked over the collection's lists rather than row by row.
    QItemSelection selection;
    // The first row of the run still open, or -1. Marks on rows 2, 3 and 5 become the ranges 2-3
    // and 5-5, so a fully marked list is one range and not thousands.
    int first = -1;
    auto row = [&](int Row, bool Marked) {
        if (Marked && first < 0) first = Row;
        if (!Marked && first >= 0) {
            selection.select(ListModel->index(first, 0), ListModel->index(Row - 1, vcColumnCount - 1));
            first = -1;
        }
    };
    if (TImageCollection* c = CurrentCollection; c && ListModel->Count() > 0) {
        const int u = UpOffset();
        if (u == 1) row(0, false);
        TImageCollections* subs = c->SubFolders();
        // With an offset of -1 the loop starts at sub-folder 1, which is row 0. Starting at 0
        // would give row -1.
        for (int i = std::max(-u, 0); i < subs->Count(); ++i) row(i + u, subs->Items(i)->Marked());
        TImageItems* images = c->Items();
        const int offset = subs->Count() + u;
        // Images beyond the rows the model announced are left out, since the collection may have
        // grown since the last count.
        for (int i = 0; i < images->Count() && i + offset < ListModel->Count(); ++i)
            row(i + offset, images->Items(i)->Marked());
        // An unmarked row after the last one closes a run that reaches the end of the list.
        row(ListModel->Count(), false);
    }
    // Selecting sends selectionChanged at once. The flag keeps ListSelectionChanged from writing
    // the marks back and from telling the catalogue tree about each image.
    FSyncing = true;
    ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    FSyncing = false;
}

void TfraCollectionViewer::ListSelectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected)
{
    // The rows become marks on their objects, with the up entry left out. The catalogue tree hears
    // about images only, not about sub-collections.
    auto mark = [this](const QItemSelection& Rows, bool Value) {
        for (const QItemSelectionRange& range : Rows)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (auto* object = dynamic_cast<TXOMObject*>(ObjectAtIndex(row)); object && object != FUpEntry.get()) {
                    object->SetMarked(Value);
                    if (dynamic_cast<TImageItem*>(object)) {
                        if (Value && OnAddToCatalogTree) OnAddToCatalogTree(object);
                        if (!Value && OnRemoveFromCatalogTree) OnRemoveFromCatalogTree(object);
                    }
                }
    };
    mark(Deselected, false);
    mark(Selected, true);
    // A selection without a focused row: the first selected row takes the focus.
    if (!ListView1->selectionModel()->currentIndex().isValid() && !Selected.isEmpty())
        ListView1->selectionModel()->setCurrentIndex(ListModel->index(Selected.first().top(), 0),
                                                     QItemSelectionModel::NoUpdate);
    UpdateStatus();
    // Posted, although UpdateStatus has just refreshed the commands: Qt sends the selection change
    // before it moves the current row, so states that depend on the focused image are right only
    // after this event.
    PostUpdateActions();
}

void TfraCollectionViewer::SelectImage(TImageItem* Image)
{
    actDeSelectAllExecute();
    if (Image && CurrentCollection) {
        // The caller may hold another object for the same file. If it has no row, the collection's
        // record with the same file name and medium is used, and the mark goes on that record.
        // Null or an unknown image just leaves nothing selected.
        int row = ListItemOf(Image);
        if (row < 0)
            if (TImageItem* found = CurrentCollection->FindFileName(Image->FileName, Image->MediumType(),
                                                                    Image->MediumName(), Image->MediumSerial(), true,
                                                                    false))
                row = ListItemOf(Image = found);
        if (row >= 0) MarkAndFocus(row, Image);
    }
    UpdateStatus();
}

void TfraCollectionViewer::SelectSubCollection(TImageCollection* Collection)
{
    actDeSelectAllExecute();
    if (Collection && CurrentCollection) {
        int row = ListItemOf(Collection);
        if (row < 0) {
            TImageCollections* subs = CurrentCollection->SubFolders();
            // As in SelectImage an equal entry will do: a sub-collection is matched by GUID,
            // without regard to case, and the collection's own object gets the mark.
            for (int i = 0; i < subs->Count() && row < 0; ++i)
                if (subs->Items(i)->GUID().compare(Collection->GUID(), Qt::CaseInsensitive) == 0)
                    row = ListItemOf(Collection = subs->Items(i));
        }
        if (row >= 0) MarkAndFocus(row, Collection);
    }
    UpdateStatus();
}

// Adds one mark and shows it. Both callers have cleared the others first; without that the object
// would join the old selection.
void TfraCollectionViewer::MarkAndFocus(int Row, TXOMObject* Object)
{
    Object->SetMarked(true);
    SyncSelection();
    const QModelIndex index = ListModel->index(Row, 0);
    // The selection is already right, so only the focus moves; NoUpdate keeps Qt from changing it.
    ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    ActiveView()->scrollTo(index);
}

TImageItem* TfraCollectionViewer::FocusedImage() const
{
    // The focused row need not be an image. On a sub-collection or the up entry the cast gives
    // null, so FocusedImage and FocusedCollection are never both set.
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    return current.isValid() ? dynamic_cast<TImageItem*>(ObjectAtIndex(current.row())) : nullptr;
}

TImageCollection* TfraCollectionViewer::FocusedCollection() const
{
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    return current.isValid() ? dynamic_cast<TImageCollection*>(ObjectAtIndex(current.row())) : nullptr;
}

TImageItem* TfraCollectionViewer::SingleMarkedImage() const
{
    // With nothing selected the answer is known without walking over all the images.
    if (!CurrentCollection || !ListView1->selectionModel()->hasSelection()) return nullptr;
    return SingleMarkedOf(CurrentCollection->Items());
}

TImageItem* TfraCollectionViewer::FirstMarkedImage() const
{
    if (!CurrentCollection || !ListView1->selectionModel()->hasSelection()) return nullptr;
    TImageItems* images = CurrentCollection->Items();
    // Unlike SingleMarkedImage, several marks are no obstacle here: the first in the collection's
    // order is returned.
    for (int i = 0; i < images->Count(); ++i)
        if (images->Items(i)->Marked()) return images->Items(i);
    return nullptr;
}

TImageCollection* TfraCollectionViewer::SingleMarkedSubCollection() const
{
    if (!CurrentCollection || !ListView1->selectionModel()->hasSelection()) return nullptr;
    return SingleMarkedOf(CurrentCollection->SubFolders());
}

int TfraCollectionViewer::MarkedCount() const
{
    return CurrentCollection ? CurrentCollection->Items()->CountMarked() : 0;
}

void TfraCollectionViewer::RepaintItem(int Index, TPersistent* Object)
{
    // A row of -1 is ignored, so callers can pass the result of ListItemOf without a test.
    if (Index >= 0 && Object) ListModel->RowChanged(Index);
}

// ---- Commands and status ---------------------------------------------------------------------------------------

bool TfraCollectionViewer::ListHasFocus() const { return ListView1->hasFocus() || ReportView1->hasFocus(); }

bool TfraCollectionViewer::Editing() const
{
    return ListView1->Editing() || ReportView1->Editing();
}

// The answer is kept until the clipboard changes, so the frequent updates of the commands do not
// read the clipboard each time.
void TfraCollectionViewer::UpdateClipboardState() { FClipboardHasPaste = ClipboardHoldsPaste(); }

// Gathers in one value all that the commands' states depend on. The rules themselves are in the
// free function brs::UpdateActions, which works from this value, so a new condition needs a field
// here first.
TViewerState TfraCollectionViewer::ActionState() const
{
    TViewerState s;
    TImageCollection* c = CurrentCollection;
    s.S = c != nullptr;
    if (c) {
        s.N = c->Images();
        s.HasSubCollections = c->SubFolders()->Count() > 0;
        // The commands ask only whether anything is marked: the first mark found ends the search.
        s.M = AnyMarked(c->Items()) ? 1 : 0;
        s.MS = AnyMarked(c->SubFolders()) ? 1 : 0;
        s.FromCat = c->FromCatalog();
        s.FromDisk = c->FromExplorer();
        s.Up = c->ParentCollection() != nullptr;
        s.LastSort = c->LastSort;
    }
    s.Vis = isVisible();
    s.Foc = ListHasFocus();
    s.Ed = Editing();
    TImageItem* focusedImage = FocusedImage();
    s.FI = focusedImage != nullptr;
    s.FC = FocusedCollection() != nullptr;
    s.FocusedMarked = focusedImage && focusedImage->Marked();
    s.Cat = FCatalog != nullptr;
    if (FCatalog) {
        // An installed hook answers in place of the count of the catalogue's items.
        s.CatHasItems = CatalogHasItems ? CatalogHasItems(FCatalog) : FCatalog->CatalogItems()->Count() > 0;
        s.CatTargetAllowed = c && CatalogTargetAllowed && CatalogTargetAllowed(c);
    }
    s.ModelAttached = FModel != nullptr;
    s.ClassifyAvailable = ClassifyAvailable;
    // Without a user the rights keep the defaults of TViewerState.
    if (TkvUser* user = CurrentUser()) {
        TUserAuthorization* rights = user->Authorization();
        s.ImgR = rights->Image()->Read();
        s.ImgW = rights->Image()->Write();
        s.ImgD = rights->Image()->Delete();
        s.CatW = rights->Catalog()->Write();
        s.CatD = rights->Catalog()->Delete();
    }
    s.ClipboardHasPaste = FClipboardHasPaste;
    s.IPTCTagSelection = HasIPTCExportTagsAsker();
    s.ViewStyle = FViewStyle;
    s.OnMailImages = OnMailImages.Assigned();
    s.OnPrintImages = OnPrintImages.Assigned();
    s.OnPublishImages = OnPublishImages.Assigned();
    s.OnOpenImageRequest = OnOpenImageRequest.Assigned();
    s.OnOpenCollectionRequest = OnOpenCollectionRequest.Assigned();
    s.OnOpenCatalogTree = OnOpenCatalogTree.Assigned();
    s.OnCreateCollection = OnCreateCollection.Assigned();
    s.OnCommand = OnCommand.Assigned();
    for (auto it = FHandlers.cbegin(); it != FHandlers.cend(); ++it) s.Handlers.insert(it.key());
    return s;
}

void TfraCollectionViewer::UpdateActions()
{
    // During a drag the commands keep their states; the early return also skips OnActionsUpdated.
    if (ApplicationTerminating() || ListView1->Dragging()) return;
    try {
        // The qualifier is needed: inside the class the plain name means the member functions,
        // which hide the free one.
        const TActionStates states = brs::UpdateActions(ActionState());
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            QAction* action = Action(it.key());
            // A state for a name this viewer has no action for is passed over.
            if (!action) continue;
            const TActionState& st = it.value();
            action->setEnabled(st.Enabled);
            action->setVisible(st.Visible);
            // Check mark, shortcuts and caption are optional: what the rules leave unset keeps its
            // present value, while enabled and visible are always set.
            if (st.Checked) action->setChecked(*st.Checked);
            if (st.Shortcuts) action->setShortcuts(*st.Shortcuts);
            if (st.Caption) action->setText(TranslateText(*st.Caption));
        }
    } catch (const Exception& e) {
        qCWarning(lcShell) << "updating the commands:" << e.Message();
    }
    // Called even when the update above failed, so listeners can rely on it after each attempt.
    if (OnActionsUpdated) OnActionsUpdated();
}

void TfraCollectionViewer::UpdateStatus() { UpdateStatus(MarkedCount()); }

// Takes the number of marks from a caller that already knows it, as SetCollection does with 0 or 1
// after a fill, and so saves counting a large collection. The commands are refreshed at the end,
// so callers need not do it themselves.
void TfraCollectionViewer::UpdateStatus(int Marked)
{
    pnlInfo2->setText(Format(Tr("%d in queue"), {FReaderPool->QueuedCount()}));
    const int images = CurrentCollection ? CurrentCollection->Images() : 0;
    pnlInfo->setText(Format(TranslatePlural(QStringLiteral("%s image"), QStringLiteral("%s images"), images),
                            {QString::number(images)}));
    pnlSelected->setText(Format(Tr("%s selected"), {QString::number(Marked)}));
    for (QWidget* panel : {static_cast<QWidget*>(pnlInfo2), static_cast<QWidget*>(pnlInfo),
                           static_cast<QWidget*>(pnlSelected)})
        panel->update();
    UpdateActions();
}

void TfraCollectionViewer::imgSizeClick()
{
    if (!CurrentCollection) return;
    int64_t total = 0;
    int count = 0;
    TImageItems* images = CurrentCollection->Items();
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* image = images->Items(i);
        if (!image->Marked()) continue;
        ++count;
        // A file within reach is measured on disk as it is now. If its medium is not loaded, the
        // size kept in the record is used, so images on an absent disc still count.
        total += image->MediumLoaded() ? SizeOfFile(image->FileName) : int64_t(image->FileSize);
    }
    Inform(Format(Tr("%d images selected with a total file size of %s"), {count, GetSizeString(total, 0, true)}));
}

void TfraCollectionViewer::Inform(const QString& Text) { Say(Text, {mbOK}, mtInformation); }

void TfraCollectionViewer::actDeSelectAllExecute()
{
    if (!CurrentCollection) return;
    FUpEntry->SetMarked(false);
    CurrentCollection->Items()->UnMarkAll();
    CurrentCollection->SubFolders()->UnMarkAll();
    // The tree is cleared in one call, because SyncSelection below keeps the separate notice for
    // each image from being sent.
    if (OnClearCatalogTree) OnClearCatalogTree(nullptr);
    SyncSelection();
    ListModel->AllChanged();
    UpdateStatus();
}

void TfraCollectionViewer::PostFocusList()
{
    // The call waits for the event loop, and visibility is tested when it runs, not now. Qt drops
    // it if the frame is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible()) ActiveView()->setFocus();
        },
        Qt::QueuedConnection);
}

void TfraCollectionViewer::PostEmptySpareItems()
{
    // Clearing is put off until the event loop runs again, so objects in this list stay usable for
    // the code that is handling the present event.
    QMetaObject::invokeMethod(this, [this] { FSpareItems->Clear(); }, Qt::QueuedConnection);
}

void TfraCollectionViewer::PostUpdateActions()
{
    // Each call posts its own update; several in a row are not merged.
    QMetaObject::invokeMethod(this, [this] { UpdateActions(); }, Qt::QueuedConnection);
}

void TfraCollectionViewer::showEvent(QShowEvent* Event)
{
    // ActionState asks isVisible, so showing and hiding the frame both change the commands and
    // refresh them.
    QFrame::showEvent(Event);
    UpdateActions();
}

void TfraCollectionViewer::hideEvent(QHideEvent* Event)
{
    QFrame::hideEvent(Event);
    UpdateActions();
}

}  // namespace brs
