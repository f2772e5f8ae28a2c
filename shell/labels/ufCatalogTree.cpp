/*
 * Shows the catalogue as a tree whose nodes carry pointers to labels, categories, ratings or
 * marker objects. While images are selected, label nodes show check boxes for how many of those
 * images carry the label; with none selected they can show image counts, which arrive later from a
 * counter pool. A refresh waits for a timer and, over a selection, runs in short slices that store
 * the selection's list and read its labels before RefreshTree draws the nodes. Label nodes below a
 * category are made when their parent is expanded and dropped when it is collapsed. Selection
 * changes pass through TreeChanging and TreeChange, where one timer thins out a quick series.
 * Adding or removing images does not redraw the tree; ScheduleRefresh does.
 */
#include "ufCatalogTree.h"

#include "dialogFindtext.h"
#include "dialogSelectCatalogProp.h"
#include "uLabelCommands.h"
#include "uParamTreeView.h"

#include "shell/uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnMisc.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Users.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace brs {

namespace {

// The item role under which a node keeps the address of its data object. AddNode writes it and
// NodeData reads it, so a node built by hand has to use it too.
constexpr int DataRole = Qt::UserRole + 42;
// Stands in a node's text for a count still being made. CounterDone searches the text for exactly
// this string, so both places must share it.
const QString RedStar = QStringLiteral("<font color=\"clRed\">*</font>");

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
QString Picture(int Index) { return QStringLiteral("<img src=\"idx:%1\">").arg(Index); }
// The link target is what ParamClick later receives as Param; "u", "c" and "h" are none of the
// names it handles itself, so they go on to CheckBoxClick.
QString Box(const char* Param, int Index)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(Param), Picture(Index));
}
// -1 means that the count is not known yet and gives the red star; 12 gives " (<b>12</b>)".
QString CountText(int Count) { return QStringLiteral(" (<b>%1</b>)").arg(Count == -1 ? RedStar : QString::number(Count)); }

// The cursor and the tree's drawing are put back however the scope ends.
class TTreeUpdateScope {
public:
    // Remembers the states it finds instead of assuming they were on. Scopes nest, as when
    // RefreshTree calls FillLabelChildren: the inner one finds drawing off and leaves it off, and
    // the outermost one turns it on again.
    explicit TTreeUpdateScope(TParamTreeView* Tree)
        : FTree(Tree), FUpdates(Tree->updatesEnabled()), FPictures(Tree->PicturesAttached)
    {
        FTree->setUpdatesEnabled(false);
        FTree->PicturesAttached = false;
    }
    ~TTreeUpdateScope()
    {
        // The picture flag goes back before drawing does, so that no repaint falls between the
        // two.
        FTree->PicturesAttached = FPictures;
        FTree->setUpdatesEnabled(FUpdates);
    }
    TTreeUpdateScope(const TTreeUpdateScope&) = delete;
    TTreeUpdateScope& operator=(const TTreeUpdateScope&) = delete;

private:
    TParamTreeView* FTree;
    bool FUpdates;
    bool FPictures;
};

}  // namespace

// The data of the Ratings node and of the Initial Selected Items node: markers without fields.
class TfraCatalogTree::TRatingObjects : public TPersistent {};
// Its address alone matters: SelectedItemsNode finds the node by comparing pointers.
class TfraCatalogTree::TSelectedSentinel : public TPersistent {};

// Without the catalogue setting or an open connection the frame is still built, with no data
// module of its own. FModel is created in either case, so the other methods use it without a null
// check and ask HasCatalog before they work on the data.
TfraCatalogTree::TfraCatalogTree(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraCatalogTree"));
    if (CatalogSettingOn()) {
        FDataModule.reset(NewObject<TKVDM>(nullptr, false));
        if (!FDataModule->Connected()) {
            qCWarning(lcShell) << "The catalogue tree found no open catalogue.";
            FDataModule.reset();
        }
    }
    FModel.reset(FDataModule ? NewObject<TCatalog>(nullptr, FDataModule.get()) : NewObject<TCatalog>(nullptr));
    FSelectedItems.reset(NewObject<TCatalogItems>());
    // The temporary list is stored under this GUID; RefreshSlice gives each of its chunks the same
    // one so that they end up in one list.
    FSelectedItems->SetGUID(ComputerGUID);
    FQuickProps.reset(NewObject<TCatalogItemProps>());
    FQuickProps->SetGUID(QStringLiteral("{EB7DA2DF-ADE0-419E-BA31-8BF3B6C47B31}"));
    FSelectedProps.reset(NewObject<TCatalogItemProps>());
    FSelectedProps->SetGUID(QStringLiteral("{AFEA29F3-C74C-41B0-AB54-33C88F815FAF}"));
    FUncatalogedProp.reset(NewObject<TCatalogItemProp>());
    // This GUID marks the entry for photos without a label. The other methods recognise the entry
    // by it and refuse to give it sub-labels or to offer it for editing or deleting.
    FUncatalogedProp->SetGUID(FModel->UnProppedGUID());
    FRatingObjects = std::make_unique<TRatingObjects>();
    FSelectedSentinel = std::make_unique<TSelectedSentinel>();
    // Each result comes back together with its request, whose GUID lets CounterDone find the node
    // again.
    FCounters = std::make_unique<TCounterPool>(FModel.get(), this,
                                               [this](const TCountRequest& Request, int Count) { CounterDone(Request, Count); });
    // Comes after the model and the lists, because its last step, alCatTreeUpdate, already reads
    // FModel and FSelectedItems.
    BuildComponents();
    TranslateForm(this);
}

// What the scheduled refresh has done over the selection so far.
struct TfraCatalogTree::TSlicedRefresh {
    // Handed to RefreshTree at the end: true builds the nodes anew, false renders those that
    // exist.
    bool Rebuild = false;
    quint64 Print = 0;  // the selection it works over
    int Stored = -1;    // selected items in the catalogue's list; -1: the list not cleared yet
    int Read = 0;       // selected items whose labels were read
    // Copies of the labels found on the selected items, one per GUID; FillSelectedItemLabels takes
    // them over when the run ends.
    TOwnedPtr<TCatalogItemProps> Labels{NewObject<TCatalogItemProps>()};
    QSet<QString> Seen;  // the GUIDs in Labels

    // For a changed selection: the stored list and the labels read both belong to the old one, so
    // both steps start again.
    void Restart(quint64 Value)
    {
        Print = Value;
        Stored = -1;
        ForgetLabels();
    }
    // Drops the labels but leaves Stored alone, since the stored list depends on which items are
    // selected and not on their labels.
    void ForgetLabels()
    {
        Read = 0;
        Labels->Clear();
        Seen.clear();
    }
};

// Makes a refresh under way read the labels of the selection again from the first item, without
// storing the list again. With no such refresh there is nothing to forget.
void TfraCatalogTree::LabelsOfSelectionChanged()
{
    if (FSliced) FSliced->ForgetLabels();
}

TfraCatalogTree::~TfraCatalogTree()
{
    // The counts first: no thread outlives the frame, and no result reaches it any more.
    FCounters.reset();
    // The tree is a child widget and is destroyed after the frame's members. Emptied here with its
    // handlers detached, it keeps no nodes pointing at labels that the members are about to free.
    tvCatalog->HandlersDetached = true;
    tvCatalog->clear();
}

// Builds the tree first, then the actions, the tool bar and menu that show them, the strips, the
// timers and the layout. The order matters: the timer connections need the tree, and the closing
// alCatTreeUpdate needs the actions.
void TfraCatalogTree::BuildComponents()
{
    tvCatalog = new TParamTreeView(this);
    tvCatalog->setObjectName(QStringLiteral("tvCatalog"));
    tvCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
    tvCatalog->OnParamClick = [this](QTreeWidgetItem* Node, const QString& Param) {
        ParamClick(Node, Param, QApplication::keyboardModifiers());
    };
    tvCatalog->OnChange = [this](QTreeWidgetItem* Node) { TreeChange(tvCatalog, Node); };
    tvCatalog->OnChanging = [this](QTreeWidgetItem* Node, bool& Allow) { TreeChanging(tvCatalog, Node, Allow); };
    tvCatalog->OnExpanding = [this](QTreeWidgetItem* Node) { TreeExpanding(Node); };
    // An expansion outside a drag posts the end of a drag, and MayStartDrag refuses until that has
    // run; so the click that opened the node does not begin dragging it.
    tvCatalog->OnExpanded = [this](QTreeWidgetItem*) {
        if (!tvCatalog->Dragging()) PostEndTreeDrag();
    };
    tvCatalog->OnCollapsed = [this](QTreeWidgetItem* Node) { TreeCollapsed(Node); };
    // Works on the current node, not on the one passed in, and asks for the label only when that
    // node has no child nodes. The cast gives null for categories, ratings and markers, so a
    // double-click on those asks for nothing.
    tvCatalog->OnDblClick = [this](QTreeWidgetItem*) {
        QTreeWidgetItem* node = tvCatalog->currentItem();
        auto* label = dynamic_cast<TCatalogItemProp*>(NodeData(node));
        if (node && node->childCount() == 0 && label && OnPropRequest) OnPropRequest(label);
    };
    tvCatalog->OnKeyPress = [this](QChar Key) { HotSearchKey(Key); };
    tvCatalog->OnMouseDown = [this](Qt::MouseButton Button, const QPoint&) { TreeMouseDown(Button); };
    tvCatalog->OnStartDrag = [this] { return MayStartDrag(); };
    tvCatalog->OnDragOver = [this](QDragMoveEvent* Event) { return TreeDragOver(Event); };
    tvCatalog->OnDragDrop = [this](QDropEvent* Event) { TreeDragDrop(Event); };

    // Image is an index into CatalogTreePictures, and an empty Key stands for no shortcut.
    auto action = [this](const char* Name, const char* Caption, const char* Hint, int Image, const char* Key,
                         std::function<void()> Handler) {
        QAction* a = NewCommand(this, Name, Caption, Hint, Key, std::move(Handler));
        a->setIcon(QIcon(QPixmap::fromImage(CatalogTreePictures()[Image])));
        return a;
    };
    actNewProp = action("actNewProp", "&New Item", "add a new item beneath the selected item...", 14, "Ins",
                        [this] { NewProp(); });
    actEditProp = action("actEditProp", "&Edit Item", "edit the selected item...", 15, "Return",
                         [this] { EditNode(tvCatalog->currentItem()); });
    actDeleteProp = action("actDeleteProp", "&Delete Item", "remove the selected item...", 16, "Del",
                           [this] { DeleteProp(); });
    actRefresh = action("actRefresh", "&Refresh", "refresh the catalog tree...", 17, "F5",
                        [this] { ScheduleRefresh(true); });
    actBackupToCD = action("actBackupToCD", "Backup To CD or DVD", "backup all items in this category to CD or DVD...",
                           18, "", [this] { BackupToCD(); });
    actSearchTree = action("actSearchTree", "&Search Item", "find a specific catalog item inside the tree...", 19, "",
                           [this] { SearchTree(); });
    actPurgeToXMP = action("actPurgeToXMP", "&Purge to XMP",
                           "store all assigned labels as IPTC keywords for the currently selected images...", 26, "",
                           [this] { PurgeToXMP(); });
    actReadFolderIntoProp = action("actReadFolderIntoProp", "&Add Folder or Disk to Catalog",
                                   "read an existing folder or disc into this selected label...", 24, "",
                                   [this] { ReadFolderIntoProp(); });
    actReadUncataloged = action("actReadUncataloged", "&Read Uncataloged",
                                "read all new and uncataloged images from the watched folder (asked for at the first use; hold Shift "
                                "to choose another)...",
                                25, "", [this] { ReadUncataloged(); });
    actCopySelections = action("actCopySelections", "&Copy Selections", "copy the current selection to clipboard...",
                               29, "", [this] { CopySelections(); });
    actPasteSelection = action("actPasteSelection", "&Paste Selection", "paste the current selection from clipboard...",
                               28, "", [this] { PasteSelection(); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addActions({actNewProp, actEditProp, actDeleteProp});
    sepCopyPaste = ToolBar1->addSeparator();
    // The same action under a second name, not a copy: showing or enabling tbCopy changes
    // actCopySelections as well. This also holds for tbPaste, tbReadUncataloged and tbAddFolder.
    tbCopy = actCopySelections;
    tbPaste = actPasteSelection;
    ToolBar1->addActions({tbCopy, tbPaste});
    ToolBar1->addSeparator();
    // An action of its own, so that the button can carry a longer tool tip than the command; a
    // click is passed on to actPurgeToXMP. Its visibility has to be set separately, which
    // alCatTreeUpdate does.
    tbIPTC = new QAction(actPurgeToXMP->icon(), actPurgeToXMP->text(), this);
    tbIPTC->setObjectName(QStringLiteral("tbIPTC"));
    tbIPTC->setToolTip(Tr("store all assigned labels to XMP/IPTC keywords for the currently selected set of images..."));
    connect(tbIPTC, &QAction::triggered, actPurgeToXMP, &QAction::trigger);
    ToolBar1->addAction(tbIPTC);
    sepIPTC = ToolBar1->addSeparator();
    tbSearchInCatalog = new QAction(this);
    tbSearchInCatalog->setObjectName(QStringLiteral("tbSearchInCatalog"));
    tbSearchInCatalog->setVisible(false);
    ToolBar1->addAction(tbSearchInCatalog);
    ToolBar1->addAction(actSearchTree);
    tbReadUncataloged = actReadUncataloged;
    tbAddFolder = actReadFolderIntoProp;
    ToolBar1->addActions({tbReadUncataloged, tbAddFolder});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actRefresh);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actBackupToCD);

    pmCatTree = new QMenu(this);
    pmCatTree->setObjectName(QStringLiteral("pmCatTree"));
    pmCatTree->addActions({actNewProp, actEditProp, actDeleteProp});
    pmCatTree->addSeparator();
    pmCatTree->addAction(actRefresh);
    pmCatTree->addSeparator();
    pmCatTree->addAction(actBackupToCD);
    // The states are brought up to date before the menu opens, because a right click can come
    // before the delayed update of timActions has run.
    connect(tvCatalog, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        alCatTreeUpdate();
        pmCatTree->popup(tvCatalog->viewport()->mapToGlobal(P));
    });

    pnlCount = new QLabel(this);
    pnlCount->setObjectName(QStringLiteral("pnlCount"));
    QFont bold = pnlCount->font();
    bold.setBold(true);
    pnlCount->setFont(bold);
    pnlCount->hide();
    // The strips scroll the tree while a drag rests over them.
    auto strip = [this](const char* Name, int Step) {
        auto* panel = new QWidget(this);
        panel->setObjectName(QLatin1String(Name));
        panel->setFixedHeight(3);
        // Without accepting drops the strip would get no drag events, and eventFilter would have
        // nothing to work on.
        panel->setAcceptDrops(true);
        panel->installEventFilter(this);
        // The direction that eventFilter multiplies with the scroll bar's single step: -1 moves
        // up, 1 moves down.
        panel->setProperty("scrollStep", Step);
        return panel;
    };
    pnlScrollUp = strip("pnlScrollUp", -1);
    pnlScrollDown = strip("pnlScrollDown", 1);

    // Holds back a quick series of selection changes. TreeChange sets its interval and starts it,
    // and WalkerTimer stops it, so it fires once per start although it is not a single-shot timer.
    timWalker = new QTimer(this);
    timWalker->setSingleShot(false);
    connect(timWalker, &QTimer::timeout, this, [this] { WalkerTimer(); });
    // Started again by each key, so the search begins one second after the last one typed.
    timHotSearch = new QTimer(this);
    timHotSearch->setInterval(1000);
    connect(timHotSearch, &QTimer::timeout, this, [this] { HotSearchTimer(); });
    // ScheduleRefresh restarts it on each call, so calls that follow one another within 300 ms
    // lead to one refresh.
    timRefresh = new QTimer(this);
    timRefresh->setInterval(300);
    timRefresh->setSingleShot(true);
    connect(timRefresh, &QTimer::timeout, this, [this] { StartRefresh(RebuildPending); });
    // An interval of zero lets the event loop handle waiting events between two slices, which
    // keeps the window responsive. It is started again for as long as RefreshSlice reports work
    // left.
    timRefreshSlice = new QTimer(this);
    timRefreshSlice->setInterval(0);
    timRefreshSlice->setSingleShot(true);
    connect(timRefreshSlice, &QTimer::timeout, this, [this] {
        if (RefreshSlice()) timRefreshSlice->start();
    });
    DragOverTimer = new QTimer(this);
    DragOverTimer->setInterval(1500);
    connect(DragOverTimer, &QTimer::timeout, this, [this] { DragOverTimerFired(); });
    // The action states follow the selection, the focus and the clipboard; the timer coalesces the requests.
    timActions = new QTimer(this);
    timActions->setSingleShot(true);
    timActions->setInterval(0);
    connect(timActions, &QTimer::timeout, this, [this] { alCatTreeUpdate(); });
    // currentItemChanged carries arguments; the overload of start without parameters is named
    // here, so they are dropped and the interval of zero stays.
    connect(tvCatalog, &QTreeWidget::currentItemChanged, timActions, qOverload<>(&QTimer::start));
    connect(qApp, &QApplication::focusChanged, timActions, qOverload<>(&QTimer::start));
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, timActions, qOverload<>(&QTimer::start));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(pnlCount);
    layout->addWidget(pnlScrollUp);
    layout->addWidget(tvCatalog, 1);
    layout->addWidget(pnlScrollDown);
    alCatTreeUpdate();
}

// Handles drags over the two scroll strips; events of other watched objects, and other events of
// the strips, go to the base class.
bool TfraCatalogTree::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != pnlScrollUp && Watched != pnlScrollDown) return QWidget::eventFilter(Watched, Event);
    if (Event->type() == QEvent::DragEnter) {
        // Taken, so that the moves over the strip keep coming; a drop is never accepted.
        static_cast<QDragEnterEvent*>(Event)->accept();
        return true;
    }
    if (Event->type() == QEvent::DragMove) {
        QScrollBar* bar = tvCatalog->verticalScrollBar();
        // Each move event scrolls by one single step. The scroll bar limits the value to its
        // range, so at either end nothing more happens.
        bar->setValue(bar->value() + Watched->property("scrollStep").toInt() * bar->singleStep());
        // Ignoring the event tells the drag that nothing can be dropped here; returning true still
        // ends its handling.
        static_cast<QDragMoveEvent*>(Event)->ignore();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- Modes, data and nodes -------------------------------------------------------------------------------

bool TfraCatalogTree::HasCatalog() const { return FModel && FModel->DataModule() && FModel->DataModule()->Connected(); }

// One selected item is enough to switch the whole tree to check boxes. Nodes drawn earlier keep
// their old look until they are rendered again.
bool TfraCatalogTree::AssignmentMode() const { return FSelectedItems->Count() > 0; }

// Null for a null node and for one added without data, such as Quick Items. The node does not own
// the object, so the pointer is good for as long as the list or member that holds the object keeps
// it.
TPersistent* TfraCatalogTree::NodeData(const QTreeWidgetItem* Node)
{
    return Node ? reinterpret_cast<TPersistent*>(Node->data(0, DataRole).value<quintptr>()) : nullptr;
}

// A null Parent makes a top-level node; Html has to be escaped by the caller where it contains a
// name.
QTreeWidgetItem* TfraCatalogTree::AddNode(QTreeWidgetItem* Parent, const QString& Html, TPersistent* Data)
{
    auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvCatalog);
    node->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
    TParamTreeView::SetNodeText(node, Html);
    return node;
}

// Null while the tree has no such node, as after a rebuild with nothing selected.
QTreeWidgetItem* TfraCatalogTree::SelectedItemsNode() const
{
    return FindNodeByData(FSelectedSentinel.get());
}

// May also return the entry for photos without a label; callers that need a real label compare its
// GUID with UnProppedGUID.
TCatalogItemProp* TfraCatalogTree::SelectedLabel() const
{
    return dynamic_cast<TCatalogItemProp*>(NodeData(tvCatalog->currentItem()));
}

// Returns the selected category or, unless ExactOnly, the list of sub-labels of the selected
// label, which is where a new label would go. The entry for photos without a label has no such
// list to offer.
TCatalogItemProps* TfraCatalogTree::SelectedCategory(bool ExactOnly) const
{
    TPersistent* data = NodeData(tvCatalog->currentItem());
    if (auto* category = dynamic_cast<TCatalogItemProps*>(data)) return category;
    if (ExactOnly) return nullptr;
    auto* label = dynamic_cast<TCatalogItemProp*>(data);
    if (label && label->GUID() != FModel->UnProppedGUID()) return label->SubProps();
    return nullptr;
}

TRatingObject* TfraCatalogTree::SelectedRating() const
{
    return dynamic_cast<TRatingObject*>(NodeData(tvCatalog->currentItem()));
}

// Empty for a node that is neither category nor label. FindNodeByGUID reads an empty GUID as the
// first node, so passing the result back leads to the top of the tree in that case.
QString TfraCatalogTree::SelectedGUID() const
{
    TPersistent* data = NodeData(tvCatalog->currentItem());
    if (auto* category = dynamic_cast<TCatalogItemProps*>(data)) return category->GUID();
    if (auto* label = dynamic_cast<TCatalogItemProp*>(data)) return label->GUID();
    return QString();
}

// Compares addresses, not GUIDs: two copies of one label in different lists count as different
// objects. StartNode itself is tested too.
QTreeWidgetItem* TfraCatalogTree::FindNodeByData(TPersistent* Object, QTreeWidgetItem* StartNode) const
{
    if (!Object) return nullptr;
    for (QTreeWidgetItem* node = StartNode ? StartNode : tvCatalog->FirstNode(); node; node = TParamTreeView::NextNode(node))
        if (NodeData(node) == Object) return node;
    return nullptr;
}

// One label can have several nodes, for instance below Quick Items and below its own category. The
// first in tree order is returned, so a caller that wants the one in a certain branch passes that
// branch as StartNode, as GotoLabel does.
QTreeWidgetItem* TfraCatalogTree::FindNodeByGUID(const QString& GUID, QTreeWidgetItem* StartNode, bool IncludeStart) const
{
    if (GUID.isEmpty()) return tvCatalog->FirstNode();
    QTreeWidgetItem* node = StartNode ? (IncludeStart ? StartNode : TParamTreeView::NextNode(StartNode)) : tvCatalog->FirstNode();
    for (; node; node = TParamTreeView::NextNode(node)) {
        TPersistent* data = NodeData(node);
        // Collections such as categories and single objects such as labels get their GUID from
        // different base classes, hence the two casts.
        if (auto* collection = dynamic_cast<TOMClass*>(data); collection && collection->GUID() == GUID) return node;
        if (auto* object = dynamic_cast<TOMObject*>(data); object && object->GUID() == GUID) return node;
    }
    return nullptr;
}

// ---- Host operations -------------------------------------------------------------------------------------

void TfraCatalogTree::AddImage(TImageItem* Image) { AddImageKnowing(Image, nullptr); }

void TfraCatalogTree::AddImages(const QList<TImageItem*>& Images, const std::function<bool(int)>& Step)
{
    if (!HasCatalog()) return;
    // The selected GUIDs are gathered once, so that the test for duplicates does not search the
    // list again for each image.
    QSet<QString> selected;
    for (int i = 0; i < FSelectedItems->Count(); ++i) selected.insert(FSelectedItems->Items(i)->GUID());
    for (int i = 0; i < Images.size(); ++i) {
        // Step gets the index before the image is added; when it returns false the loop ends, and
        // the images added so far stay selected.
        if (Step && !Step(i)) return;
        AddImageKnowing(Images[i], &selected);
    }
}

// Looks for the catalogue item in three ways, from cheap to costly: by the image's GUID, by its
// file, then by its main version. An image found by none of them is left out. Selected, when
// given, replaces the search in the list for duplicates.
void TfraCatalogTree::AddImageKnowing(TImageItem* Image, QSet<QString>* Selected)
{
    if (!HasCatalog() || !Image) return;
    try {
        const bool present = Image->MediumLoaded();
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>());
        // Most records name their item: the file's facts are read again only for a record the catalogue has
        // to find (or add) by its file.
        bool found = FModel->FindItemByGUID(Image->GUID(), item.get());
        bool refreshed = false;
        if (!found) {
            if (present) Image->UpdateFileInfo(true);
            // Set even when the medium is not loaded; it keeps the file's facts from being read a
            // second time for the date below.
            refreshed = true;
            found = FModel->FindOrAddImageItem(Image, item.get(), true);
        }
        if (!found) found = FModel->FindMainVersion(TMediumKey::Of(Image), item.get());
        if (!found) return;
        // A stamp of zero or less counts as no date; the photo's date is then filled in, provided
        // the file can be reached.
        if (item->DateTimeStamp <= 0 && present) {
            if (!refreshed) Image->UpdateFileInfo(true);
            item->DateTimeStamp = Image->GetPhotoDate();
        }
        // Different images can lead to the same item, for example two versions with one main
        // version, so the test is made on the item found and not on the image.
        if (Selected ? Selected->contains(item->GUID()) : FSelectedItems->FindByGUID(item->GUID()) != nullptr) return;
        // The list gets an item of its own, because the one used for the search is freed at the
        // end of this block.
        TCatalogItem* copy = FSelectedItems->Add();
        copy->Assign(item.get());
        // Lets a later image of the same batch see this one as already selected.
        if (Selected) Selected->insert(copy->GUID());
    } catch (const Exception& e) {
        // The exception ends here, so one image that fails does not stop the batch in AddImages.
        qCWarning(lcShell) << "an image was not added to the catalogue tree:" << e.Message();
    }
}

// Searches the selection by the image's file first and then by the file of its main version,
// because AddImageKnowing may have put the main version there in place of the image.
void TfraCatalogTree::RemoveImage(TImageItem* Image)
{
    if (!HasCatalog() || !Image) return;
    try {
        TCatalogItem* found = FSelectedItems->FindFileName(TMediumKey::Of(Image));
        if (!found) {
            TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>());
            if (FModel->FindMainVersion(TMediumKey::Of(Image), main.get())) found = FSelectedItems->FindFileName(main->Key());
        }
        if (found) Free(found);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "an image was not removed from the catalogue tree:" << e.Message();
    }
}

// Leaves the selection empty and so ends assignment mode.
void TfraCatalogTree::ClearImages()
{
    if (HasCatalog()) FSelectedItems->Clear();
}

void TfraCatalogTree::ScheduleRefresh(bool Rebuild)
{
    // A refresh under way is dropped: the one scheduled does all of it.
    if (FSliced) Rebuild = Rebuild || FSliced->Rebuild;
    FSliced.reset();
    timRefreshSlice->stop();
    timRefresh->stop();
    RebuildPending = Rebuild;
    timRefresh->start();
}

void TfraCatalogTree::EndTreeDrag() { tvCatalog->EndDrag(); }

// The end of the drag is queued, so it runs after the tree has finished the event it is in. With
// the frame as context object, Qt drops the call if the frame is destroyed first.
void TfraCatalogTree::PostEndTreeDrag()
{
    FEndDragPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FEndDragPosted = false;
            EndTreeDrag();
        },
        Qt::QueuedConnection);
}

// ---- Refresh ---------------------------------------------------------------------------------------------

quint64 TfraCatalogTree::SelectionPrint() const
{
    // A hash over the list's GUID and the items' GUIDs in their order; equal prints are taken to
    // mean the same selection. The count is mixed in from bit 40 upwards, and the lowest bit is
    // set last, so a selection with items does not give 0.
    const int count = FSelectedItems->Count();
    if (count == 0) return 0;
    size_t seed = qHash(FSelectedItems->GUID());
    for (int i = 0; i < count; ++i) seed = qHashMulti(seed, FSelectedItems->Items(i)->GUID());
    // 0 stands for "not known"
    return (quint64(seed) ^ (quint64(count) << 40)) | 1;
}

void TfraCatalogTree::StoreTempList()
{
    // Cleared first, so that an exception between removing and storing leaves the print at "not
    // known" and the next EnsureTempListStored stores the list again.
    FStoredPrint = 0;
    FModel->RemoveItemsFromTempList(FSelectedItems.get());
    FModel->StoreItemsToTempList(FSelectedItems.get());
    FStoredPrint = SelectionPrint();
}

// Called before a label's check box is worked out. It compares the print of the list stored last
// with that of the selection and stores the list when they differ, for instance when a node is
// expanded before a scheduled refresh has run.
void TfraCatalogTree::EnsureTempListStored()
{
    // RefreshTree stores the list before it shows the nodes.
    if (FInRefresh || !HasCatalog() || !AssignmentMode()) return;
    const quint64 print = SelectionPrint();
    if (FStoredPrint == print) return;
    StoreTempList();
    // A refresh in slices over the same selection need not store it again; with Stored at the full
    // count it goes straight on to reading labels.
    if (FSliced && FSliced->Print == print) FSliced->Stored = FSelectedItems->Count();
}

// Without a catalogue or a selection there is nothing to read ahead, so the tree is refreshed at
// once. Otherwise the first slice runs here, and a small selection may be finished without the
// timer.
void TfraCatalogTree::StartRefresh(bool Rebuild)
{
    timRefreshSlice->stop();
    FSliced.reset();
    if (!HasCatalog() || !AssignmentMode()) {
        RefreshTree(Rebuild);
        return;
    }
    FSliced = std::make_unique<TSlicedRefresh>();
    FSliced->Rebuild = Rebuild;
    FSliced->Restart(SelectionPrint());
    if (RefreshSlice()) timRefreshSlice->start();
}

// Does steps of the refresh until RefreshSliceMs has passed, in this order: remove the old stored
// list, store the selection in chunks, read the labels item by item, draw the tree. Returns true
// while another slice is needed; the caller then starts timRefreshSlice.
bool TfraCatalogTree::RefreshSlice()
{
    if (!FSliced) return false;
    // The selection may have been emptied between two slices; then there are no labels to collect,
    // and the plain refresh takes over.
    if (!HasCatalog() || !AssignmentMode()) {
        const bool rebuild = FSliced->Rebuild;
        FSliced.reset();
        RefreshTree(rebuild);
        return false;
    }
    TSlicedRefresh& run = *FSliced;
    // The selection changed since the last slice: its work starts over.
    if (const quint64 print = SelectionPrint(); print != run.Print) run.Restart(print);
    const int count = FSelectedItems->Count();
    QElapsedTimer slice;
    slice.start();
    try {
        // The time is checked after a step, so each slice does at least one and the work moves on
        // even when a single step takes longer than the limit.
        do {
            if (run.Stored < 0) {
                // From here until the last chunk is stored the list is incomplete. A node rendered
                // between two slices therefore makes EnsureTempListStored write the whole list.
                FStoredPrint = 0;
                FModel->RemoveItemsFromTempList(FSelectedItems.get());
                run.Stored = 0;
            } else if (run.Stored < count) {
                // The list takes the next items by their GUIDs under the selection's own list GUID.
                TOwnedPtr<TCatalogItems> chunk(NewObject<TCatalogItems>());
                chunk->SetGUID(FSelectedItems->GUID());
                // With 250 items and a chunk size of 100 the ends are 100, 200 and 250. The lower
                // bound of 1 keeps the loop moving should the chunk size be zero or negative.
                const int end = std::min(count, run.Stored + std::max(1, TempListChunk));
                for (int i = run.Stored; i < end; ++i) chunk->Add()->SetGUID(FSelectedItems->Items(i)->GUID());
                FModel->StoreItemsToTempList(chunk.get());
                run.Stored = end;
                // The print is set once the last chunk is in, so a partly stored list is not taken
                // for a complete one.
                if (run.Stored == count) FStoredPrint = run.Print;
            } else if (run.Read < count) {
                TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
                FModel->EnumPropsForItem(FSelectedItems->Items(run.Read), labels.get(), false, false);
                for (int j = 0; j < labels->Count(); ++j) {
                    TCatalogItemProp* label = labels->Items(j);
                    // Several selected images often share a label, which is kept once.
                    if (run.Seen.contains(label->GUID())) continue;
                    run.Seen.insert(label->GUID());
                    // Copied, since the list read for this item is freed at the end of the step.
                    label->CopyTo(run.Labels.get());
                }
                ++run.Read;
            } else {
                break;
            }
        } while (slice.elapsed() < RefreshSliceMs);
    } catch (const Exception& e) {
        // The refresh itself does it all again and says what failed.
        qCWarning(lcShell) << "the catalogue tree's refresh in slices failed:" << e.Message();
        FStoredPrint = 0;
        // Taken out first, because the reset below frees the object that run refers to.
        const bool rebuild = run.Rebuild;
        FSliced.reset();
        RefreshTree(rebuild);
        return false;
    }
    // Reading starts after all items are stored, so this one test covers both steps.
    if (run.Read < count) return true;
    // The last step: the tree itself, over the list stored and the labels read.
    std::unique_ptr<TSlicedRefresh> done = std::move(FSliced);
    FPrepared = done.get();
    const auto clear = qScopeGuard([this] { FPrepared = nullptr; });
    RefreshTree(done->Rebuild);
    return false;
}

// Builds the tree anew or renders the nodes it has. Rendering in place keeps the expanded nodes
// and the current one; an empty tree is built in any case.
void TfraCatalogTree::RefreshTree(bool Rebuild)
{
    if (!HasCatalog()) return;
    const int selected = FSelectedItems->Count();
    pnlCount->setText(Format(Tr("%d selected"), {selected}));
    pnlCount->setVisible(selected > 0);
    const bool rebuild = Rebuild || tvCatalog->topLevelItemCount() == 0;
    const bool assignment = AssignmentMode();
    {
        const THourglassScope hourglass;
        const TTreeUpdateScope updates(tvCatalog);
        // Keeps EnsureTempListStored from hashing the whole selection again for each label
        // rendered; the list is brought up to date once, just below.
        FInRefresh = true;
        const auto over = qScopeGuard([this] { FInRefresh = false; });
        // Storing is skipped when the slices worked on this same selection and the stored list is
        // still theirs. A direct call without prepared work stores it here.
        if (assignment && !(FPrepared && FPrepared->Print == SelectionPrint() && FStoredPrint == FPrepared->Print))
            StoreTempList();
        if (rebuild) {
            // The handlers are detached so that emptying the tree is not taken for a change of
            // selection while its nodes are being deleted.
            tvCatalog->HandlersDetached = true;
            tvCatalog->clear();
            tvCatalog->HandlersDetached = false;
            // These hold pointers to nodes that clear has just deleted, as does DragOverNode.
            FPendingChange = {};
            FPendingChanging = {};
            DragOverNode = nullptr;
            QTreeWidgetItem* root = AddNode(nullptr, QString(), FModel.get());
            RenderNode(root, false, -1, false, false);
            if (assignment) {
                // Has no data object, so RenderNode passes it by and the text given here stays.
                QTreeWidgetItem* quick = AddNode(root, Picture(7) + QLatin1Char(' ') + Tr("Quick Items"), nullptr);
                FillQuickItems(quick);
                TParamTreeView::SetHasChildren(quick, FQuickProps->Count() > 0);
                quick->setExpanded(true);
                QTreeWidgetItem* initial =
                    AddNode(root, Picture(7) + QLatin1Char(' ') + Tr("Initial Selected Items"), FSelectedSentinel.get());
                FillSelectedItemLabels(initial);
                TParamTreeView::SetHasChildren(initial, FSelectedProps->Count() > 0);
                initial->setExpanded(true);
            }
            for (TCatalogItemProps* category : FModel->Categories()) {
                if (!category->Visible || (category == FModel->AutoCat() && !ShowAutoCat)) continue;
                // Reads the labels right below the category, but no nodes are made for them yet;
                // TreeExpanding does that when the category is opened.
                FModel->ReadPropsFromDatabase(category);
                QTreeWidgetItem* node = AddNode(root, QString(), category);
                TParamTreeView::SetHasChildren(node, FModel->PropsHasSubs(category));
                RenderNode(node, false, -1, false, false);
            }
            if (!assignment && ShowRatings) {
                QTreeWidgetItem* ratings = AddNode(root, Picture(8) + QLatin1Char(' ') + Tr("Ratings"), FRatingObjects.get());
                // Ratings run from 1 to 5 and serve as the index into CatalogRatings. Their counts
                // are not started here but when the Ratings node is expanded.
                for (int value = 1; value <= 5; ++value) {
                    QTreeWidgetItem* node = AddNode(ratings, QString(), CatalogRatings[value]);
                    RenderRatingNode(node, CatalogRatings[value], -1, false);
                }
            }
            if (!assignment && ShowUnCataloged) {
                QTreeWidgetItem* node = AddNode(root, QString(), FUncatalogedProp.get());
                RenderNode(node, false, -1, false, false);
            }
        } else {
            QTreeWidgetItem* top = tvCatalog->FirstNode();
            if (assignment && top) {
                QTreeWidgetItem* initial = SelectedItemsNode();
                // A tree built with nothing selected lacks this node. It is added as the first
                // child when images have been selected since, which saves a rebuild.
                if (!initial && top->childCount() > 0) {
                    initial = new QTreeWidgetItem;
                    // Built by hand and not with AddNode, which appends at the end, while this
                    // node has to come first.
                    initial->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(FSelectedSentinel.get())));
                    TParamTreeView::SetNodeText(initial, Picture(7) + QLatin1Char(' ') + Tr("Initial Selected Items"));
                    top->insertChild(0, initial);
                }
                if (initial) {
                    FillSelectedItemLabels(initial);
                    TParamTreeView::SetHasChildren(initial, FSelectedProps->Count() > 0);
                    initial->setExpanded(true);
                }
            }
            // Asks for new counts as well: outside assignment mode the label nodes go back to the
            // red star where counts are shown, until their results arrive.
            for (QTreeWidgetItem* node = tvCatalog->FirstNode(); node; node = TParamTreeView::NextNode(node))
                RenderNode(node, false, -1, true, false);
        }
        if (QTreeWidgetItem* top = tvCatalog->FirstNode(); top && !top->isExpanded()) top->setExpanded(true);
    }
    update();
    // The connection stays open: the frame's data module does not reconnect on its own once closed.
    alCatTreeUpdate();
}

void TfraCatalogTree::FillQuickItems(QTreeWidgetItem* Node)
{
    FQuickProps->Clear();
    FModel->EnumQuickProps(FQuickProps.get());
    // The path replaces the name in this list's own labels, which serve the display; for a label
    // Birds below Nature the text would read like "Nature :: Birds".
    if (ShowSelectedFullQualified)
        for (int i = 0; i < FQuickProps->Count(); ++i)
            FQuickProps->Items(i)->PropName = FModel->PathNameForProp(FQuickProps->Items(i), QStringLiteral(" :: "), true);
    // Sorted after the names were extended, so that the order matches what is shown.
    FQuickProps->Sort({QStringLiteral("PropName")}, stAscending);
    FillLabelChildren(Node, FQuickProps.get(), true, QString());
}

// Collects the labels carried by at least one selected item, each once, and shows them below Node.
// Labels read ahead by the slices are used when they cover this same selection in full; otherwise
// each item is read here.
void TfraCatalogTree::FillSelectedItemLabels(QTreeWidgetItem* Node)
{
    FSelectedProps->Clear();
    // Read already by the refresh in slices, for this selection.
    const bool read = FPrepared && FPrepared->Print == SelectionPrint() && FPrepared->Read == FSelectedItems->Count();
    if (read)
        for (int i = 0; i < FPrepared->Labels->Count(); ++i) FPrepared->Labels->Items(i)->CopyTo(FSelectedProps.get());
    for (int i = 0; !read && i < FSelectedItems->Count(); ++i) {
        TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
        FModel->EnumPropsForItem(FSelectedItems->Items(i), labels.get(), false, false);
        for (int j = 0; j < labels->Count(); ++j) {
            TCatalogItemProp* label = labels->Items(j);
            // The same label on another selected item is skipped, so three images that share one
            // label give one node.
            if (FSelectedProps->FindByGUID(label->GUID())) continue;
            label->CopyTo(FSelectedProps.get());
        }
    }
    if (ShowSelectedFullQualified)
        for (int i = 0; i < FSelectedProps->Count(); ++i)
            FSelectedProps->Items(i)->PropName =
                FModel->PathNameForProp(FSelectedProps->Items(i), QStringLiteral(" :: "), true);
    FSelectedProps->Sort({QStringLiteral("PropName")}, stAscending);
    FillLabelChildren(Node, FSelectedProps.get(), true, QString());
}

// With a ParentGUID, List is cleared and read anew from the catalogue; with an empty one it is
// shown as it stands, which is how the quick and the selected labels come in. Recursive goes on
// through the sub-labels and ends at labels that have none.
void TfraCatalogTree::FillLabelChildren(QTreeWidgetItem* Node, TCatalogItemProps* List, bool Recursive,
                                        const QString& ParentGUID)
{
    if (!Node || !List) return;
    // The child nodes are deleted before List is cleared below, because their data point at labels
    // in it.
    qDeleteAll(Node->takeChildren());
    if (!ParentGUID.isEmpty()) {
        List->Clear();
        FModel->EnumPropsForParent(ParentGUID, List, false);
    }
    const TTreeUpdateScope updates(tvCatalog);
    for (int i = 0; i < List->Count(); ++i) {
        TCatalogItemProp* label = List->Items(i);
        // The entry for photos without a label has its own node at the top level and is not
        // repeated among the labels.
        if (label->GUID() == FModel->UnProppedGUID()) continue;
        QTreeWidgetItem* child = AddNode(Node, NodeHtmlEscaped(label->PropName), label);
        // Shows the expand mark for a label whose sub-labels have no nodes yet.
        TParamTreeView::SetHasChildren(child, FModel->PropHasSubs(label) > 0);
        RenderLabelNode(child, label, -1, ShowCount, false, false);
        if (Recursive) FillLabelChildren(child, label->SubProps(), true, label->GUID());
    }
}

// ---- Rendering -------------------------------------------------------------------------------------------

void TfraCatalogTree::RenderNode(QTreeWidgetItem* Node, bool Children, int ShowCountOverride, bool StartCount,
                                 bool Ancestors)
{
    // The kind of data object decides the text. Quick Items has no object, and the marker of
    // Initial Selected Items matches no branch, so both keep the text they were built with.
    // Children, Ancestors and the like take effect for labels, not for categories.
    TPersistent* data = NodeData(Node);
    if (!Node || !data) return;
    if (auto* label = dynamic_cast<TCatalogItemProp*>(data)) {
        RenderLabelNode(Node, label, ShowCountOverride, StartCount, Ancestors, Children);
    } else if (auto* rating = dynamic_cast<TRatingObject*>(data)) {
        RenderRatingNode(Node, rating, ShowCountOverride, StartCount);
    } else if (data == FModel.get()) {
        TParamTreeView::SetNodeText(Node, Picture(0) + QLatin1Char(' ') + Tr("Catalog"));
    } else if (auto* category = dynamic_cast<TCatalogItemProps*>(data)) {
        TParamTreeView::SetNodeText(Node, QStringLiteral("<img src=\"idx:%1\"> ").arg(category->IsPrivate ? 27 : 0) +
                                              NodeHtmlEscaped(category->Name()));
    } else if (data == FRatingObjects.get()) {
        TParamTreeView::SetNodeText(Node, Picture(8) + QLatin1Char(' ') + Tr("Ratings"));
    }
}

void TfraCatalogTree::RenderLabelNode(QTreeWidgetItem* Node, TCatalogItemProp* Label, int ShowCountOverride,
                                      bool StartCount, bool Ancestors, bool Children)
{
    if (!Node || !Label || !HasCatalog()) return;
    const bool assignment = AssignmentMode();
    QString text;
    if (assignment) {
        // The stored list has to match the selection before the photos are counted over it.
        EnsureTempListStored();
        const int carried = FModel->CountPhotosForItems(FSelectedItems.get(), Label);
        // With 5 images selected, 0 carrying the label give "u", 3 give "h" and 5 give "c". A
        // label whose sub-labels are loaded gets "c" as soon as one image carries it.
        if (carried <= 0) text = Box("u", 2);
        else if (Label->SubProps()->Count() > 0 || carried >= FSelectedItems->Count()) text = Box("c", 3);
        else text = Box("h", 6);
        // The node of the photos without a label has no name of its own: its check box goes with its caption.
        if (Label->GUID() == FModel->UnProppedGUID()) text += QLatin1Char(' ') + Tr("Uncataloged");
    } else if (Label->GUID() == FModel->UnProppedGUID()) {
        text = Picture(21) + QLatin1Char(' ') + Tr("Uncataloged");
    } else {
        text = Picture(1);
    }
    text += QLatin1Char(' ');
    // The lookup link appears directly below Initial Selected Items, where a label stands outside
    // its own branch. Labels of the automatic category get none while that category is hidden, as
    // there would be no node to go to.
    QTreeWidgetItem* initial = SelectedItemsNode();
    if (initial && Node->parent() == initial &&
        (ShowAutoCat || !FModel->PropIsChildOf(Label, FModel->AutoCat()->GUID(), true)))
        text += QStringLiteral("<a href=\"lookup\">%1</a> ").arg(Picture(22));
    text += NodeHtmlEscaped(Label->PropName);
    if (!assignment) {
        if (StartCount) {
            // Shows the red star until CounterDone brings the result.
            Label->PhotoCount = -1;
            FCounters->CreateForLabel(Label);
        }
        // An override of 1 shows the count, -1 follows the setting, and another value such as 0
        // hides it.
        if (ShowCountOverride == 1 || (ShowCountOverride == -1 && ShowCount)) text += CountText(Label->PhotoCount);
    }
    TParamTreeView::SetNodeText(Node, text);
    if (Children)
        for (int i = 0; i < Node->childCount(); ++i) RenderNode(Node->child(i), true, -1, false, false);
    // Goes up from parent to parent and stops at the first one that is not a label. Children are
    // not rendered again on the way, so the call does not come back down.
    if (Ancestors)
        if (auto* parent = dynamic_cast<TCatalogItemProp*>(NodeData(Node->parent())))
            RenderLabelNode(Node->parent(), parent, -1, false, true, false);
    tvCatalog->viewport()->update();
}

void TfraCatalogTree::RenderRatingNode(QTreeWidgetItem* Node, TRatingObject* Rating, int ShowCountOverride,
                                       bool StartCount)
{
    if (!Node || !Rating) return;
    QString text;
    if (AssignmentMode()) {
        // An item has a rating when its ImageDescription holds the value as an entry, for example
        // "3".
        const QString digit = QString::number(Rating->Value);
        int having = 0;
        for (int i = 0; i < FSelectedItems->Count(); ++i)
            if (FSelectedItems->Items(i)->ImageDescription()->IndexOf(digit) >= 0) ++having;
        // The selection is not empty in this mode, so this cannot hold as 0 equal to 0.
        if (having == FSelectedItems->Count()) text = Box("c", 3);
        else if (having > 0) text = Box("h", 6);
        else text = Box("u", 2);
    } else {
        text = Picture(8);
    }
    text += QLatin1Char(' ') + NodeHtmlEscaped(Rating->Caption);
    if (StartCount) {
        Rating->PhotoCount = -1;
        FCounters->CreateForRating(Rating);
    }
    // Without the setting, the current node offers a link to count on demand, and the other rating
    // nodes show neither link nor number.
    if (ShowCountOverride == 1 || (ShowCountOverride == -1 && ShowCount))
        text += CountText(Rating->PhotoCount);
    else if (Node == tvCatalog->currentItem())
        text += QStringLiteral(" <a href=\"catShowCount\">%1</a> ").arg(Tr("count"));
    TParamTreeView::SetNodeText(Node, text);
    tvCatalog->viewport()->update();
}

void TfraCatalogTree::CounterDone(const TCountRequest& Request, int Count)
{
    if (ApplicationTerminating()) return;
    // The tree may have been rebuilt or a branch collapsed since the count was asked for. The node
    // is therefore looked up by GUID now, and a result without a node is dropped.
    QTreeWidgetItem* node = FindNodeByGUID(Request.GUID);
    if (!node) return;
    if (Request.Kind == TCountRequest::ckLabel) {
        auto* label = dynamic_cast<TCatalogItemProp*>(NodeData(node));
        if (!label) return;
        label->PhotoCount = Count;
        QString html = TParamTreeView::NodeText(node);
        // Puts the number in place of the star and leaves the rest of the text, such as links
        // added for the current node. Where no count is shown nothing is replaced, but PhotoCount
        // keeps the number for the next rendering.
        html.replace(RedStar, QString::number(Count));
        TParamTreeView::SetNodeText(node, html);
        tvCatalog->viewport()->update();
    } else if (Request.Kind == TCountRequest::ckRating) {
        auto* rating = dynamic_cast<TRatingObject*>(NodeData(node));
        if (!rating) return;
        rating->PhotoCount = Count;
        // Shown whether ShowCount is on or the node's "count" link asked for it: rendered by the setting alone,
        // a count asked for through the link would give way to the link again.
        RenderRatingNode(node, rating, 1, false);
    }
}

// ---- Expanding and collapsing ----------------------------------------------------------------------------

void TfraCatalogTree::TreeExpanding(QTreeWidgetItem* Node)
{
    if (!HasCatalog()) return;
    const THourglassScope hourglass;
    TPersistent* data = NodeData(Node);
    if (data == FModel.get()) {
        // The node for photos without a label was built without starting its count, so the count
        // is asked for when the root opens.
        if (ShowCount) FCounters->CreateForLabel(FUncatalogedProp.get());
    } else if (auto* label = dynamic_cast<TCatalogItemProp*>(data)) {
        // Reads the sub-labels from the catalogue at each expansion, one level deep; deeper levels
        // follow when their own nodes are opened.
        if (label->GUID() != FModel->UnProppedGUID()) FillLabelChildren(Node, label->SubProps(), false, label->GUID());
    } else if (auto* category = dynamic_cast<TCatalogItemProps*>(data)) {
        FillLabelChildren(Node, category, false, category->GUID());
    } else if (data == FRatingObjects.get()) {
        // The five counts start when the Ratings node is opened, which spares the work while it
        // stays closed.
        for (int i = 0; i < Node->childCount(); ++i)
            if (auto* rating = dynamic_cast<TRatingObject*>(NodeData(Node->child(i))))
                RenderRatingNode(Node->child(i), rating, -1, true);
    }
}

// Drops the child nodes of a category or label, so that the next expansion reads them anew.
void TfraCatalogTree::TreeCollapsed(QTreeWidgetItem* Node)
{
    TPersistent* data = NodeData(Node);
    // The children of these nodes are made by RefreshTree and not by TreeExpanding; if they were
    // dropped here, opening the node again would show nothing.
    if (!data || data == FRatingObjects.get() || data == FModel.get() || data == FSelectedSentinel.get()) return;
    const bool current = tvCatalog->currentItem() && tvCatalog->currentItem() != Node &&
                         [&] {
                             for (QTreeWidgetItem* n = tvCatalog->currentItem()->parent(); n; n = n->parent())
                                 if (n == Node) return true;
                             return false;
                         }();
    // The current node is about to be deleted with its branch, so the selection moves to the
    // collapsed node first.
    if (current) tvCatalog->setCurrentItem(Node);
    qDeleteAll(Node->takeChildren());
    // Keeps the expand mark although the nodes are gone; without it the branch could not be opened
    // again.
    TParamTreeView::SetHasChildren(Node, true);
}

// ---- Selection -------------------------------------------------------------------------------------------

namespace {
// Compares addresses and does not look into Node, so it may be asked about a node that has been
// deleted in the meantime.
bool NodeAlive(TParamTreeView* Tree, QTreeWidgetItem* Node)
{
    for (QTreeWidgetItem* n = Tree->FirstNode(); n; n = TParamTreeView::NextNode(n))
        if (n == Node) return true;
    return false;
}
}  // namespace

// Adds the links "count" and "show all" to the current node; "count" is left out when counts are
// shown anyway, and "show all" is for nodes with something below them. TreeChanging renders the
// node without these links when the selection leaves it.
void TfraCatalogTree::AppendSelectionLinks(QTreeWidgetItem* Node)
{
    TPersistent* data = NodeData(Node);
    auto* label = dynamic_cast<TCatalogItemProp*>(data);
    auto* category = dynamic_cast<TCatalogItemProps*>(data);
    const bool branch = data == FModel.get() || (category && FModel->PropsHasSubs(category)) ||
                        (label && FModel->PropHasSubs(label) > 0);
    QString html;
    if (branch) {
        RenderNode(Node, false, -1, false, false);
        html = TParamTreeView::NodeText(Node);
        if (!ShowCount) html += QStringLiteral(" <a href=\"catShowCount\">%1</a> ").arg(Tr("count"));
        html += QStringLiteral(" <a href=\"catShow\">%1</a>").arg(Tr("show all"));
    } else {
        html = TParamTreeView::NodeText(Node);
        if (!ShowCount) html += QStringLiteral(" <a href=\"catShowCount\">%1</a> ").arg(Tr("count"));
    }
    TParamTreeView::SetNodeText(Node, html);
    tvCatalog->viewport()->update();
}

// Handles the first change of a series at once and starts timWalker. Further changes while it runs
// overwrite each other in FPendingChange, so when the time is up the last one is handled: of A, B,
// C and D in quick succession, the host hears of A and D.
void TfraCatalogTree::TreeChange(QObject* Sender, QTreeWidgetItem* Node)
{
    if (ApplicationTerminating()) return;
    if (timWalker->isActive()) {
        FPendingChange = {true, Sender, Node};
        return;
    }
    timWalker->setInterval(tvCatalog->ChangeDelay);
    FPendingChange = {};
    FPendingChanging = {};
    timWalker->start();
    try {
        if (Node && HasCatalog() && ImageModel && !ImageModel->Options()->CatalogShowSubs && !AssignmentMode())
            AppendSelectionLinks(Node);
        if (OnItemChange) OnItemChange(Sender, Node);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the catalogue tree's selection change failed:" << e.Message();
    }
}

void TfraCatalogTree::TreeChanging(QObject* Sender, QTreeWidgetItem* Node, bool& AllowChange)
{
    if (ApplicationTerminating()) return;
    // Keeps the first step of a series, whereas FPendingChange keeps the last.
    if (!FPendingChanging.Set) FPendingChanging = {true, Sender, Node};
    try {
        // ChangingFrom, when set, names the node being left; currentItem is the fallback.
        QTreeWidgetItem* current = tvCatalog->ChangingFrom ? tvCatalog->ChangingFrom : tvCatalog->currentItem();
        if (HasCatalog() && ImageModel && !ImageModel->Options()->CatalogShowSubs && !AssignmentMode() && current &&
            (TParamTreeView::HasChildren(current) || !ShowCount)) {
            RenderNode(current, false, -1, false, false);
            tvCatalog->viewport()->update();
        }
        // While the timer runs the host is not asked; WalkerTimer makes up for it with the node
        // noted above.
        if (!timWalker->isActive() && OnItemChanging) OnItemChanging(Sender, Node, AllowChange);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the catalogue tree's selection change failed:" << e.Message();
    }
}

void TfraCatalogTree::WalkerTimer()
{
    // Stopped first, because TreeChanging and TreeChange both act differently while the timer is
    // active.
    timWalker->stop();
    // Both are copied, since TreeChange clears the members while it works.
    const TPending changing = FPendingChanging;
    const TPending change = FPendingChange;
    if (changing.Set && (!changing.Node || NodeAlive(tvCatalog, changing.Node))) {
        // The tree has already moved on by now, so the host's answer has no effect here.
        bool allow = true;
        TreeChanging(changing.Sender, changing.Node, allow);
    }
    // TreeChange clears both pending steps. When it is not called, the noted first step is dropped
    // in the other branch, so that it does not count as the start of the next series.
    if (change.Set && (!change.Node || NodeAlive(tvCatalog, change.Node))) TreeChange(change.Sender, change.Node);
    else FPendingChanging = {};
}

void TfraCatalogTree::ParamClick(QTreeWidgetItem* Node, const QString& Param, Qt::KeyboardModifiers Modifiers)
{
    if (!HasCatalog()) return;
    QTreeWidgetItem* current = tvCatalog->currentItem();
    if (Param == QLatin1String("catShow")) {
        timWalker->stop();
        // Replays a selection of the current node: both steps are noted, and the timer hands them
        // to the host as if the node had been newly selected. Sender is the frame here, where a
        // selection by the user passes the tree.
        FPendingChanging = {true, this, current};
        FPendingChange = {true, this, current};
        timWalker->start(tvCatalog->ChangeDelay);
    } else if (Param == QLatin1String("catShowCount")) {
        // The override shows the count for this node even though the setting is off.
        RenderNode(current, false, 1, true, false);
    } else if (Param == QLatin1String("lookup")) {
        if (auto* label = dynamic_cast<TCatalogItemProp*>(NodeData(Node ? Node : current))) {
            // The label lives in the list that the walk may refill: it is looked up by a copy.
            TOwnedPtr<TCatalogItemProp> copy(NewObject<TCatalogItemProp>());
            copy->Assign(label);
            GotoLabel(copy.get());
        }
    } else if (AssignmentMode()) {
        // What remains are the check boxes, whose Param tells the state that was shown when the
        // box was clicked.
        RunReported([&] { CheckBoxClick(Node ? Node : current, Param, Modifiers); });
    }
}

void TfraCatalogTree::TreeMouseDown(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton) return;
    if (OnUserClick) OnUserClick(this, Button);
}

// A drag needs a selected label, the owner's right and no posted end of a drag still waiting,
// which would break off the new one.
bool TfraCatalogTree::MayStartDrag() const
{
    return SelectedLabel() && IsOwner() && !FEndDragPosted;
}

// Opens the label's ancestors from the top down and then selects the label itself. Each level has
// to be expanded before the next is searched, because the nodes below it may not exist until then.
void TfraCatalogTree::GotoLabel(TCatalogItemProp* Label)
{
    if (!Label || !HasCatalog()) return;
    TOwnedPtr<TStringList> guids(NewObject<TStringList>());
    FModel->EnumParentGUIDsForProp(Label, guids.get());
    const QString target = Label->GUID();
    QTreeWidgetItem* last = nullptr;
    tvCatalog->HandlersDetached = true;
    try {
        // The list is walked from its end, with each search starting at the ancestor found last.
        // That way the search stays in the label's own branch and does not stop at the same label
        // below Quick Items.
        for (int i = guids->Count() - 1; i >= 0; --i) {
            const QString guid = (*guids)[i];
            if (guid.isEmpty()) continue;
            QTreeWidgetItem* node = FindNodeByGUID(guid, last, true);
            if (!node) continue;
            tvCatalog->setCurrentItem(node);
            node->setExpanded(true);
            last = node;
        }
    } catch (...) {
        // The handlers have to be attached again on this way out as well, or the tree would stay
        // silent from then on.
        tvCatalog->HandlersDetached = false;
        throw;
    }
    tvCatalog->HandlersDetached = false;
    // Done with the handlers attached again, so that this final selection is reported like one
    // made by the user.
    if (QTreeWidgetItem* node = FindNodeByGUID(target, last, true)) {
        tvCatalog->setCurrentItem(node);
        tvCatalog->scrollToItem(node);
    }
}

// ---- Search ----------------------------------------------------------------------------------------------

void TfraCatalogTree::FindLabels(const QString& Text, int Style, int Maximum, TCatalogItemProps* Found)
{
    FModel->FindPropsByName(Text, Found, QString(), Style, false, Maximum);
}

void TfraCatalogTree::SearchTree()
{
    if (!HasCatalog()) return;
    std::unique_ptr<TdlgFindText> dialog(NewForm<TdlgFindText>(this));
    dialog->SetSearchStyle(2);
    const int result = ExecFindText ? ExecFindText(dialog.get()) : dialog->exec();
    const QString text = dialog->GetSearchText();
    if (result != QDialog::Accepted || text.isEmpty()) return;
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    // At most 50 labels are fetched, which also limits the number named in the message below.
    FindLabels(text, dialog->GetSearchStyle(), 50, found.get());
    if (found->Count() == 0) {
        Say(Format(Tr("No item available that matches %s."), {text}));
    } else if (found->Count() == 1) {
        // The message is shown as HTML, so a name with characters such as < has to be escaped.
        SayOnce(QStringLiteral("foundCatItem"), Format(Tr("Found item %s."), {found->Items(0)->PropName.toHtmlEscaped()}));
        GotoLabel(found->Items(0));
    } else {
        SayOnce(QStringLiteral("foundCatItem2"), Format(Tr("Found %s items."), {QString::number(found->Count())}));
        // The dialog borrows the list found above. It is declared later and so destroyed earlier,
        // and the label chosen in it is still there for GotoLabel.
        std::unique_ptr<TdlgSelectCatalogProp> chooser(NewForm<TdlgSelectCatalogProp>(this));
        chooser->Catalog = FModel.get();
        chooser->Props = found.get();
        chooser->FillList();
        const int chosen = ExecSelectProp ? ExecSelectProp(chooser.get()) : chooser->exec();
        if (chosen == QDialog::Accepted && chooser->SelectedProp()) GotoLabel(chooser->SelectedProp());
    }
}

void TfraCatalogTree::HotSearchKey(QChar Key)
{
    timHotSearch->stop();
    // Keys add up to one search text until a pause of one second, when HotSearchTimer takes it and
    // starts over.
    HotSearchText += Key;
    timHotSearch->start();
}

void TfraCatalogTree::HotSearchTimer()
{
    const QString text = HotSearchText;
    // Cleared before the search, so that the next key begins a new text whatever comes of this
    // one.
    HotSearchText.clear();
    timHotSearch->stop();
    if (!HasCatalog() || text.isEmpty()) return;
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    // One match is enough, as the tree jumps to the first; a failing search is reported and leaves
    // the list empty.
    RunReported([&] { FindLabels(text, 4, 1, found.get()); });
    if (found->Count() > 0) GotoLabel(found->Items(0));
}

// ---- Action states ---------------------------------------------------------------------------------------

bool TfraCatalogTree::MayWrite()
{
    // Without a current user there is no right at all; the other two checks follow the same rule.
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Write();
}

bool TfraCatalogTree::MayDelete()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Delete();
}

bool TfraCatalogTree::IsOwner()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Owner();
}

// Works out each command's state from the selection, the focus, the user's rights, the mode and
// the clipboard. It runs after a refresh, before the context menu opens and through timActions,
// and it changes nothing but the actions.
void TfraCatalogTree::alCatTreeUpdate()
{
    try {
        const bool focused = tvCatalog->hasFocus();
        TCatalogItemProp* label = SelectedLabel();
        const bool marker = label && label->GUID() == FModel->UnProppedGUID();
        const bool realLabel = label && !marker;
        TCatalogItemProps* category = SelectedCategory(false);
        const bool assignment = AssignmentMode();
        const bool catalogue = HasCatalog();
        SetCommandEnabled(actDeleteProp, catalogue && realLabel && focused && MayDelete());
        // For a selected label, category is its list of sub-labels, so a new label can be added
        // below a label as well as below a category.
        SetCommandEnabled(actNewProp, catalogue && category && focused && MayWrite());
        // Disabled while a name is edited in place, since its shortcut is the Return key that ends
        // such an edit.
        actEditProp->setEnabled(catalogue && (category || realLabel) && focused &&
                                !tvCatalog->Editing() && IsOwner());
        actRefresh->setEnabled(true);
        // The key is taken away while the focus is elsewhere, so that F5 stays free for other
        // parts of the window; the button keeps working.
        actRefresh->setShortcut(focused ? QKeySequence(Qt::Key_F5) : QKeySequence());
        // Accepts a category, a real label, a rating or the root, which stands for the whole
        // catalogue.
        actBackupToCD->setEnabled(focused && (SelectedCategory(true) || realLabel || SelectedRating() ||
                                              (tvCatalog->currentItem() && tvCatalog->currentItem() == tvCatalog->FirstNode())));
        actBackupToCD->setVisible(bool(OnFilesBurned));
        actSearchTree->setEnabled(true);
        const bool purge = catalogue && assignment && IsOwner();
        actPurgeToXMP->setEnabled(purge);
        actPurgeToXMP->setVisible(purge);
        tbIPTC->setVisible(purge);
        sepIPTC->setVisible(purge);
        // The clipboard is read in assignment mode alone; outside it the paste command is hidden
        // further down, so its state does not matter.
        if (assignment) {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            const QString text = clipboard ? clipboard->text() : QString();
            // The first 15 characters are exactly as long as "object TCatalog", so text for
            // classes whose names begin that way, such as TCatalogItems, is accepted too.
            actPasteSelection->setEnabled(catalogue && text.left(15) == QLatin1String("object TCatalog"));
        }
        actCopySelections->setEnabled(catalogue && assignment);
        sepCopyPaste->setVisible(assignment);
        tbCopy->setVisible(assignment);
        tbPaste->setVisible(assignment);
        // Any real label or category can take the folder except the automatic category itself.
        const bool readFolder = catalogue && ShowUnCataloged &&
                                (realLabel || (category && category->GUID() != FModel->AutoCatalogGUID())) && IsOwner();
        actReadFolderIntoProp->setEnabled(readFolder);
        actReadFolderIntoProp->setVisible(ShowUnCataloged);
        const bool uncataloged = catalogue && ImageModel && ShowUnCataloged && IsOwner();
        actReadUncataloged->setEnabled(uncataloged);
        actReadUncataloged->setVisible(uncataloged);
        tbSearchInCatalog->setVisible(false);
    } catch (const Exception& e) {
        // This runs from timers and signals, so an error is logged here and does not reach the
        // event loop; states not yet set keep their old values.
        qCWarning(lcShell) << "the catalogue tree's command states failed:" << e.Message();
    }
}

}  // namespace brs
