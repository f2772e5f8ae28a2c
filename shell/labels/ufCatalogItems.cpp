/*
 * Shows the labels of Props as rows, one per label in the same order, and runs the commands on
 * them. RenderRow fills a row from its label and the catalogue, and the methods that change a
 * label call it or Fill afterwards, so a refused or failed change is replaced by the real state.
 * FRendering is set while the code itself changes rows; the change and selection handlers then
 * leave the labels alone. With an item set through SetItem, each row also gets a check box that
 * assigns the label to that item or takes it away. Store writes to the database only when
 * StoreDirect is on.
 */
#include "ufCatalogItems.h"

#include "dialogCatalogItem.h"
#include "uLabelCommands.h"

#include "shell/dialogBurner.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnMisc.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

// Holds the address of the row's label as a quintptr; the row does not own the label.
constexpr int PropRole = Qt::UserRole;
// Holds the box state last read from the catalogue, or nothing when the row has no box.
// CheckChanged compares the box with it.
constexpr int CheckedRole = Qt::UserRole + 1;
// A drag of a row carries this type only; the list accepts nothing else.
const QString RowMimeType = QStringLiteral("application/x-brisval-label-row");
// The keys that move the focus without the selection while Ctrl is held.
const Qt::Key CtrlMoveKeys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,   Qt::Key_Home,
                                Qt::Key_Left,   Qt::Key_Up,       Qt::Key_Right, Qt::Key_Down};
// The rows' pictures: a label, a quick label.
const QStyle::StandardPixmap RowPictures[] = {QStyle::SP_DirIcon, QStyle::SP_DialogYesButton};

// Null for a null row and for one that RenderRow has not filled yet.
TCatalogItemProp* PropOf(const QTreeWidgetItem* Row)
{
    return Row ? reinterpret_cast<TCatalogItemProp*>(Row->data(0, PropRole).value<quintptr>()) : nullptr;
}

// Sets the flag for the scope and puts the value before back.
class TFlagScope {
public:
    // Scopes may nest: Fill sets the flag and calls RenderRow, which sets it again. The inner
    // scope puts back true, not false, so the flag holds until Fill itself ends.
    explicit TFlagScope(bool& Flag) : FFlag(Flag), FBefore(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FBefore; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FBefore;
};

}  // namespace

// The list: a left press on a row drags it; it is dropped on another row than the focused one; Ctrl with one
// of the moving keys, released, reports the move of the focus.
class TfraCatalogItems::TList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void(QTreeWidgetItem* Target)> OnDrop;
    std::function<void()> OnCtrlMove;
    // The view's state is protected, so this class passes on what the frame needs to know.
    bool Editing() const { return state() == EditingState; }
    void EndDrag()
    {
        // Touches the state only during a drag, so an open name editor is not disturbed.
        if (state() == DraggingState) setState(NoState);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        if (!currentItem()) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // The payload is empty because only the format is tested; the dragged row is taken from
        // the list's current item.
        data->setData(RowMimeType, QByteArray());
        drag->setMimeData(data);
        // Returns when the drag is over, and its result is not used. The base class would remove
        // the dragged rows after a move, but here the rows stay and MoveRow gives them other
        // labels.
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* Event) override
    {
        // Tests the format only, since the pointer may still be over a place that is no target;
        // dragMoveEvent decides on each row.
        if (Event->mimeData()->hasFormat(RowMimeType)) Event->acceptProposedAction();
        else Event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* Event) override
    {
        if (DropTarget(Event)) Event->acceptProposedAction();
        else Event->ignore();
    }
    void dropEvent(QDropEvent* Event) override
    {
        // Asks for the target again at the drop point. The base class is not called, so Qt inserts
        // no row of its own.
        QTreeWidgetItem* target = DropTarget(Event);
        if (!target) {
            Event->ignore();
            return;
        }
        Event->acceptProposedAction();
        if (OnDrop) OnDrop(target);
    }
    void keyReleaseEvent(QKeyEvent* Event) override
    {
        QTreeWidget::keyReleaseEvent(Event);
        // Exactly Ctrl is required: with Shift held as well, the key extends the selection and
        // moves nothing.
        if (Event->modifiers() != Qt::ControlModifier) return;
        if (std::find(std::begin(CtrlMoveKeys), std::end(CtrlMoveKeys), Event->key()) == std::end(CtrlMoveKeys)) return;
        if (OnCtrlMove) OnCtrlMove();
    }

private:
    // The row under the drop point when it is another row than the focused one; none.
    QTreeWidgetItem* DropTarget(QDropEvent* Event) const
    {
        // Gives null for a foreign drag, for empty space and for the current row itself. With row
        // 2 current, the pointer over row 4 gives row 4, and over row 2 gives null.
        if (!Event->mimeData()->hasFormat(RowMimeType)) return nullptr;
        QTreeWidgetItem* target = itemAt(Event->position().toPoint());
        return target && currentItem() && target != currentItem() ? target : nullptr;
    }
};

// Only the name column is edited in place; the edited text goes to the frame, which decides.
class TfraCatalogItems::TNameDelegate : public QStyledItemDelegate {
public:
    TNameDelegate(TfraCatalogItems* Frame) : QStyledItemDelegate(Frame), FFrame(Frame) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The rows carry the editable flag for all columns, so the two count columns are kept from
        // editing here, by returning no editor.
        return Index.column() == 0 ? QStyledItemDelegate::createEditor(Parent, Option, Index) : nullptr;
    }
    // Writes nothing to the model. NameEdited checks the text, and RenderRow then shows whatever
    // name the label has.
    void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(Editor);
        QTreeWidgetItem* row = FFrame->lvItems->topLevelItem(Index.row());
        // With Props null, as after Release, the text of an editor that closes late is dropped.
        if (edit && row && FFrame->Props) FFrame->NameEdited(row, edit->text());
    }

private:
    TfraCatalogItems* FFrame;
};

TfraCatalogItems::TfraCatalogItems(QWidget* Parent)
    : QWidget(Parent), FScratch(NewObject<TCatalogItemProps>())
{
    // Index 0 is the plain label and 1 the quick one, which is how RenderRow picks them.
    for (int i = 0; i < 2; ++i) FPictures[i] = style()->standardIcon(RowPictures[i]);
    setObjectName(QStringLiteral("fraCatalogItems"));
    auto* list = new TList(this);
    lvItems = list;
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setColumnCount(3);
    lvItems->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Subs"), QStringLiteral("Images")});
    lvItems->header()->resizeSection(0, 250);
    lvItems->setRootIsDecorated(false);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a row that is already selected opens the name editor; F2 goes through the rename
    // command instead.
    lvItems->setEditTriggers(QAbstractItemView::SelectedClicked);
    lvItems->setItemDelegate(new TNameDelegate(this));
    lvItems->setDragEnabled(true);
    lvItems->setAcceptDrops(true);
    lvItems->setDragDropMode(QAbstractItemView::DragDrop);
    lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    list->OnDrop = [this](QTreeWidgetItem* Target) {
        MoveRow(lvItems->currentItem(), Target);
        // Queued, so the drag state is ended from the event loop once the drop handler has
        // returned, not in the middle of it.
        QMetaObject::invokeMethod(this, [this] { EndListDrag(); }, Qt::QueuedConnection);
    };
    // Ctrl with a moving key shifts the focus and leaves the selection behind, and the selected
    // label is then brought to the focus. With row 2 selected, Ctrl+Down puts the focus on row 3
    // and the label moves there. Several selected rows move nothing.
    list->OnCtrlMove = [this] {
        const QList<QTreeWidgetItem*> selected = lvItems->selectedItems();
        QTreeWidgetItem* focused = lvItems->currentItem();
        if (selected.size() == 1 && focused && focused != selected.first()) MoveRow(selected.first(), focused);
    };

    actRenameProp = NewCommand(this, "actRenameProp", "&Rename Item", "change this item's name...", "F2",
                               [this] { RenameItem(); });
    actDeleteProp = NewCommand(this, "actDeleteProp", "&Delete Item", "delete the selected item...", "Del",
                               [this] { DeleteItem(); });
    actNewProp = NewCommand(this, "actNewProp", "&New Item", "create a new item...", "Ins", [this] { NewItem(); });
    actEditProp = NewCommand(this, "actEditProp", "&Edit Item", "change the selected item...", "Return",
                             [this] { EditItem(); });
    actCleanUp = NewCommand(this, "actCleanUp", "&Cleanup all Catalogs",
                            "clean up all cataloged items without any label assigned to it...", "",
                            [this] { CleanUp(); });
    actBackupToCD = NewCommand(this, "actBackupToCD", "&Backup Images to CD or DVD",
                               "backup all images in this category to a CD or DVD...", "", [this] { BackupToCD(); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addActions({actNewProp, actEditProp, actDeleteProp});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actCleanUp);
    pmProps = new QMenu(this);
    pmProps->setObjectName(QStringLiteral("pmProps"));
    pmProps->addActions({actNewProp, actEditProp, actDeleteProp});
    pmProps->addSeparator();
    pmProps->addAction(actRenameProp);
    pmProps->addSeparator();
    pmProps->addActions({actBackupToCD, actCleanUp});
    // Refreshes the states first, so the menu opens with those of the present selection.
    connect(lvItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateActions();
        pmProps->popup(lvItems->viewport()->mapToGlobal(P));
    });

    connect(lvItems, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Row, int Column) {
        // RenderRow's own writes raise this signal too and are skipped. The box is in column 0, so
        // changes of the counts do not matter.
        if (!FRendering && Column == 0) CheckChanged(Row);
    });
    // The labels' marks follow the selection, so that a row rendered again keeps it.
    connect(lvItems, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Skipped while rendering: the clear() in Fill drops the selection, and without this test
        // that would unmark the labels just before Fill reads their marks to restore it.
        if (!FRendering)
            for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
                if (TCatalogItemProp* prop = PropOf(lvItems->topLevelItem(i)))
                    prop->SetMarked(lvItems->topLevelItem(i)->isSelected());
        // Runs during rendering as well, since the commands depend on the selection however it
        // changed.
        UpdateActions();
    });
    connect(lvItems, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        // Triggers the action and not EditItem, so a double click respects the disabled state.
        if (actEditProp->isEnabled()) actEditProp->trigger();
        QMetaObject::invokeMethod(this, [this] { EndListDrag(); }, Qt::QueuedConnection);
    });
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar1);
    layout->addWidget(lvItems, 1);
    UpdateActions();
}

TfraCatalogItems::~TfraCatalogItems()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
}

// The cast holds because the constructor creates lvItems as a TList.
bool TfraCatalogItems::Editing() const { return static_cast<TList*>(lvItems)->Editing(); }

// Renders all rows again, because the item decides whether they have boxes and which are checked.
// Null takes the boxes away.
void TfraCatalogItems::SetItem(TCatalogItem* Value)
{
    FItem = Value;
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvItems->topLevelItem(i);
        RenderRow(row, PropOf(row));
    }
}

void TfraCatalogItems::Fill()
{
    // Without a list the rows stay as they are; Release is what empties them.
    if (!Props) return;
    const TFlagScope rendering(FRendering);
    lvItems->setUpdatesEnabled(false);
    lvItems->clear();
    // The rows are rendered before they join the list, all at once (one insertion instead of one per row).
    QList<QTreeWidgetItem*> rows;
    rows.reserve(Props->Count());
    for (int i = 0; i < Props->Count(); ++i) {
        rows << new QTreeWidgetItem;
        RenderRow(rows.last(), Props->Items(i));
    }
    lvItems->addTopLevelItems(rows);
    // A row can be selected only once it belongs to a tree, so the setSelected in RenderRow had no
    // effect on these new rows and the marks are applied now.
    for (int i = 0; i < Props->Count(); ++i)
        if (Props->Items(i)->Marked()) rows[i]->setSelected(true);
    lvItems->setUpdatesEnabled(true);
    UpdateActions();
}

// Forgets the labels and the item, and drops the rows that hold the labels' addresses. The flag is
// set first so that the selection lost in clear() does not write marks into labels the frame is
// letting go.
void TfraCatalogItems::Release()
{
    const TFlagScope rendering(FRendering);
    Props = nullptr;
    FItem = nullptr;
    lvItems->clear();
}

// Writes everything a row shows, so it can be called at any time to bring a row back in line with
// its label. A null row or label is ignored, which lets callers pass the result of RowOf
// unchecked.
void TfraCatalogItems::RenderRow(QTreeWidgetItem* Row, TCatalogItemProp* Prop)
{
    if (!Row || !Prop) return;
    const TFlagScope rendering(FRendering);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                          Qt::ItemIsDropEnabled;
    // A box makes sense only with an item that can carry the label.
    if (FItem) flags |= Qt::ItemIsUserCheckable;
    Row->setFlags(flags);
    Row->setData(0, PropRole, QVariant::fromValue(reinterpret_cast<quintptr>(Prop)));
    Row->setIcon(0, FPictures[Prop->Quick ? 1 : 0]);
    Row->setText(0, Prop->PropName);
    const bool attached = Catalog && Catalog->DataModule();
    if (attached) {
        // FScratch is reused from row to row, so it has to be emptied first; only its count is
        // used.
        FScratch->Clear();
        Catalog->EnumPropsForParent(Prop->GUID(), FScratch.get(), false);
        // Without a data module the two counts keep whatever the row showed before.
        Row->setText(1, QString::number(FScratch->Count()));
        Row->setText(2, QString::number(Catalog->CountPhotos(Prop)));
    }
    if (FItem && attached) {
        // Receives the label that was found; only the yes or no of the search is used here.
        TOwnedPtr<TCatalogItemProp> found(NewObject<TCatalogItemProp>(nullptr));
        const bool carried = Catalog->FindPropForItem(FItem, Prop, found.get());
        // Kept next to the box so that CheckChanged can tell a click from other changes of the
        // row.
        Row->setData(0, CheckedRole, carried);
        Row->setCheckState(0, carried ? Qt::Checked : Qt::Unchecked);
    } else {
        // An invalid value here makes CheckChanged ignore the row, and an invalid check state
        // below makes the view draw no box at all.
        Row->setData(0, CheckedRole, QVariant());
        Row->setData(0, Qt::CheckStateRole, QVariant());
    }
    // The mark lives in the label, so the selection follows a label that MoveRow shows in another
    // row.
    Row->setSelected(Prop->Marked());
}

// With several rows selected the topmost counts, so the commands for one label work on that one.
TCatalogItemProp* TfraCatalogItems::SelectedProp() const
{
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
        if (lvItems->topLevelItem(i)->isSelected()) return PropOf(lvItems->topLevelItem(i));
    return nullptr;
}

// Compares addresses, not names, and gives null when the label has no row.
QTreeWidgetItem* TfraCatalogItems::RowOf(TCatalogItemProp* Prop) const
{
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
        if (PropOf(lvItems->topLevelItem(i)) == Prop) return lvItems->topLevelItem(i);
    return nullptr;
}

void TfraCatalogItems::MoveRow(QTreeWidgetItem* Row, QTreeWidgetItem* Target)
{
    if (!Row || !Target || !Props) return;
    const int from = lvItems->indexOfTopLevelItem(Row);
    const int to = lvItems->indexOfTopLevelItem(Target);
    // The row index is also used as the label's index in Props, so both positions have to exist
    // there; a drop on the same place changes nothing.
    if (from < 0 || to < 0 || from == to || from >= Props->Count() || to >= Props->Count()) return;
    Props->Items(from)->SetIndex(to);
    {
        const TFlagScope rendering(FRendering);
        // The row objects stay where they are and take over the labels now at their places. Moving
        // index 1 to 3 turns the labels A B C D into A C D B, so rows 1 to 3 are rendered again
        // and row 0 is left alone.
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) RenderRow(lvItems->topLevelItem(i), Props->Items(i));
    }
    // Row now shows another label, and Target shows the moved one, so the selection goes over to
    // Target. This is outside the rendering scope, so the labels' marks follow.
    Row->setSelected(false);
    Target->setSelected(true);
    // NoUpdate moves the focus alone; the default would also change the selection.
    lvItems->setCurrentItem(Target, 0, QItemSelectionModel::NoUpdate);
    lvItems->viewport()->update();
}

void TfraCatalogItems::EndListDrag()
{
    // A drag still under way (started by the press of a double click) ends.
    static_cast<TList*>(lvItems)->EndDrag();
}

void TfraCatalogItems::UpdateActions()
{
    // Rename, Delete, Backup and Edit need the list's focus, so their keys do not act while the
    // user types elsewhere.
    const bool focused = lvItems->hasFocus();
    const bool selected = SelectedProp() != nullptr;
    const bool editing = Editing();
    SetCommandEnabled(actRenameProp, selected && focused);
    SetCommandEnabled(actDeleteProp, selected && focused);
    SetCommandEnabled(actBackupToCD, selected && focused);
    SetCommandEnabled(actNewProp, true);
    // New stays enabled for the menu and the toolbar, so its key is taken away instead; Ins
    // pressed in a text field then creates no label.
    if (!focused || editing) actNewProp->setShortcut(QKeySequence());
    // Return also ends the name editor, so Edit is disabled while that is open.
    SetCommandEnabled(actEditProp, selected && focused && !editing);
    // The user is asked for only with a data module present; without one Cleanup is disabled, as
    // it is for a user who is no administrator.
    TkvUser* user = Catalog && Catalog->DataModule() ? Catalog->CatUser() : nullptr;
    SetCommandEnabled(actCleanUp, user && user->IsAdmin());
}

// ---- Commands ------------------------------------------------------------------------------------------------

void TfraCatalogItems::Store(TCatalogItemProp* Prop)
{
    // With StoreDirect off the change stays in the label in memory and nothing is written here.
    if (StoreDirect && Catalog) Catalog->StorePropToDatabase(Prop, ParentGUID, true);
}

bool TfraCatalogItems::NameRefused(const QString& Name, const TCatalogItemProp* Except) const
{
    // A name of spaces only counts as empty, and one of exactly MaxLabelNameLength characters
    // still passes.
    if (Name.trimmed().isEmpty() || Name.size() > MaxLabelNameLength) return true;
    // Except is left out of the comparison, so EditItem can accept a label that keeps its name.
    // Without a catalogue only the tests above apply.
    return Catalog && Catalog->IsExistingPropName(ParentGUID, Name, Except);
}

void TfraCatalogItems::NewItem()
{
    if (!Props || !Catalog) return;
    TCatalogItemProp* prop = Catalog->AddPropToProps(Props, ParentGUID);
    Props->Changed = true;
    // Stored before the name is asked for, so cancelling the question below leaves the new label
    // in place with the name it was created with.
    Store(prop);
    auto* row = new QTreeWidgetItem(lvItems);
    RenderRow(row, prop);
    // RenameItem takes the topmost selected row, so a selection left further up would get the new
    // name instead of this row.
    lvItems->clearSelection();
    lvItems->setCurrentItem(row);
    row->setSelected(true);
    lvItems->setFocus();
    RenameItem();
}

void TfraCatalogItems::RenameItem()
{
    TCatalogItemProp* prop = SelectedProp();
    if (!prop) return;
    QString name = prop->PropName;
    if (!InputQuery(TranslateText(QStringLiteral("Catalog Item")),
                    TranslateText(QStringLiteral("Enter the new name for this item")), name))
        return;
    // A refused name changes nothing in the label; the message is shown and the question is not
    // repeated.
    if (NameRefused(name, nullptr)) {
        MessageDlg(TranslateText(QStringLiteral("Invalid or duplicate name specified.")), mtError, {mbOK});
    } else {
        prop->PropName = name;
        Store(prop);
        Props->Changed = true;
    }
    // Runs after a refusal too, and then simply shows the old name again.
    RenderRow(RowOf(prop), prop);
}

// Takes the text of the in-place editor, which has not been written to the row yet.
void TfraCatalogItems::NameEdited(QTreeWidgetItem* Row, const QString& Name)
{
    TCatalogItemProp* prop = PropOf(Row);
    if (!prop) return;
    RunReported([&] {
        if (NameRefused(Name, nullptr)) {
            MessageDlg(TranslateText(QStringLiteral("Invalid name specified.")), mtError, {mbOK});
        } else {
            prop->PropName = Name;
            Store(prop);
        }
    });
    // Puts the label's name into the row: the new one if it was accepted, the old one otherwise.
    RenderRow(Row, prop);
}

void TfraCatalogItems::EditItem()
{
    TCatalogItemProp* prop = SelectedProp();
    if (!prop) return;
    std::unique_ptr<TdlgCatalogItem> dialog(NewForm<TdlgCatalogItem>(this));
    dialog->SetCatalog(Catalog);
    // The dialog works on its own copy, so a cancelled dialog or a refused name leaves this
    // label's fields untouched.
    dialog->Prop()->Assign(prop);
    dialog->SetItem(FItem);
    dialog->SetParentGUID(ParentGUID);
    dialog->SetStoreDirect(StoreDirect);
    // A set ExecCatalogItem takes the place of the modal dialog and supplies the result.
    const int result = ExecCatalogItem ? ExecCatalogItem(dialog.get()) : dialog->exec();
    if (result == QDialog::Accepted) {
        // Passes the label itself as the exception, because its present name is in use by itself
        // and would otherwise be refused as a duplicate.
        if (NameRefused(dialog->Prop()->PropName, prop)) {
            MessageDlg(TranslateText(QStringLiteral("Invalid or duplicate name specified.")), mtError, {mbOK});
        } else {
            prop->Assign(dialog->Prop());
            Store(prop);
            Props->Changed = true;
        }
    }
    // Runs whatever the answer was, so the counts of sub-labels and images are read again as well.
    RenderRow(RowOf(prop), prop);
}

void TfraCatalogItems::DeleteItem()
{
    TCatalogItemProp* prop = SelectedProp();
    if (!prop) return;
    const QString question = TranslateText(QStringLiteral("Are you sure to delete item %s?"));
    if (Ask(Format(question, {prop->PropName}), {mbYes, mbNo}) != mrYes) return;
    {
        // The row goes while its label still lives: the selection that moves on reads the rows' labels.
        const TFlagScope rendering(FRendering);
        delete RowOf(prop);
    }
    try {
        if (StoreDirect && Catalog) {
            // The catalogue removes the label here; in the other branch the label is only freed in
            // memory and the list is noted as changed.
            Catalog->DeleteProp(prop);
        } else {
            if (Props) Props->Changed = true;
            Free(prop);
        }
    } catch (const Exception&) {
        Fill();  // the label stays: so does its row
        throw;
    }
    // The view has made another row current after the deletion. Selecting it outside the rendering
    // scope marks its label too, and the next command has something to work on.
    if (QTreeWidgetItem* focused = lvItems->currentItem()) focused->setSelected(true);
    UpdateActions();
}

// Asks up to three times: twice before the search, and once more through confirm, when it is known
// how many images would go. Only after CleanUp returns true are the rows filled again and the
// totals reported.
void TfraCatalogItems::CleanUp()
{
    if (!Catalog) return;
    if (Ask(TranslateText(QStringLiteral("This will remove all files in all the catalog labels that no longer exist "
                                         "and remove all label items without any images assigned to it.")),
            {mbYes, mbNo}) != mrYes)
        return;
    const QString warning =
        TranslateText(QStringLiteral("Are you sure to start cleaning the catalog now? This is not reversable.")) +
        QStringLiteral("\r\n\r\n") +
        TranslateText(QStringLiteral("This can take up to 15 minutes to complete, depending on your catalog's size. "
                                     "Please do not terminate or kill the application while the cleanup is in "
                                     "process."));
    if (AskOnce(QStringLiteral("CatCleanUp"), warning, {mbYes, mbNo}, 0) == mrNo) return;
    int items = 0;
    int props = 0;
    {
        // The block ends the hourglass and the progress display before the closing message
        // appears.
        const THourglassScope hourglass;
        std::unique_ptr<TProgressSink> progress = NewCatalogProgress();
        // Before anything is removed: how many images of which volume.
        const auto confirm = [](const std::vector<TCleanUpVolume>& Volumes) {
            // Adds up the volumes and gives each its own line: 3 images on one and 5 on another
            // make a total of 8 and two lines.
            int total = 0;
            QString lines;
            for (const TCleanUpVolume& volume : Volumes) {
                total += volume.Items;
                lines += QStringLiteral("\r\n") + Format(TranslateText(QStringLiteral("%s images on the volume %s")),
                                                          {QString::number(volume.Items), volume.Volume});
            }
            const QString question =
                Format(TranslateText(QStringLiteral("The files of %s catalogued images no longer exist:")),
                       {QString::number(total)}) +
                lines + QStringLiteral("\r\n\r\n") + TranslateText(QStringLiteral("Remove these images from the catalog?"));
            return Ask(question, {mbYes, mbNo}) == mrYes;
        };
        // False ends the command with no refill and no closing message.
        if (!Catalog->CleanUp(items, props, progress.get(), confirm)) return;
    }
    // The counts in the rows may have changed with the removed images.
    Fill();
    Say(Format(TranslateText(QStringLiteral(
                   "Finished cleaning the catalog. %s images were removed. %s Label items were removed.")),
               {QString::number(items), QString::number(props)}));
}

void TfraCatalogItems::BackupToCD()
{
    TCatalogItemProp* prop = SelectedProp();
    if (!prop || !Catalog) return;
    std::unique_ptr<TdlgBurner> burner(NewForm<TdlgBurner>(this));
    {
        const THourglassScope hourglass;
        // Starts with an empty parent folder, so the label's own folder lies directly under the
        // root of the disc.
        AddLabelToDisc(burner.get(), QString(), prop);
        // The model file goes to the root and is left out when no name is set.
        if (!Catalog->ModelFileName.isEmpty()) burner->AddFile(QString(), Catalog->ModelFileName, QStringLiteral("0"));
    }
    // A set ExecBurner takes the place of the modal dialog.
    if (ExecBurner) ExecBurner(burner.get());
    else burner->exec();
}

// Adds the label's images in a folder named after it, then calls itself for each sub-label with
// that folder as the parent. The recursion ends at labels without sub-labels.
void TfraCatalogItems::AddLabelToDisc(TdlgBurner* Burner, const QString& ParentFolder, TCatalogItemProp* Label)
{
    if (!Burner || !Label || !Catalog) return;
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
    Catalog->EnumPhotosForItems(Catalog->CatalogItems(), Label, items.get(), false, false);
    QString name = BuildValidFileName(Label->PropName);
    // A label name that cannot be made into a valid file name gets this fixed folder name.
    if (!IsValidFileName(name)) name = QStringLiteral("CatalogItem");
    // A label Trips with a sub-label Rome gives the folders \Trips and \Trips\Rome.
    const QString folder = ParentFolder + QLatin1Char('\\') + name;
    for (int i = 0; i < items->Count(); ++i) Burner->AddFile(folder, items->Items(i)->FileName, QStringLiteral("0"));
    TCatalogItemProps* subs = Label->SubProps();
    for (int i = 0; i < subs->Count(); ++i) AddLabelToDisc(Burner, folder, subs->Items(i));
}

// Called for changes in column 0 that did not come from rendering, which need not be clicks on the
// box, so it first finds out whether the box really changed.
void TfraCatalogItems::CheckChanged(QTreeWidgetItem* Row)
{
    TCatalogItemProp* prop = PropOf(Row);
    const QVariant shown = Row->data(0, CheckedRole);
    // No stored state means that the row was rendered without a box.
    if (!prop || !FItem || !Catalog || !shown.isValid()) return;
    const bool checked = Row->checkState(0) == Qt::Checked;
    // Box and stored state agree, so something else in the row changed and the catalogue is left
    // alone. A stored false with the box now checked goes on and assigns the label.
    if (checked == shown.toBool()) return;
    RunReported([&] {
        if (checked) Catalog->AddPropToItem(FItem, prop, false, false);
        else Catalog->RemovePropFromItem(FItem, prop, true, false);
    });
    // The box shows what the catalogue holds now (also after a failure).
    RenderRow(Row, prop);
}

}  // namespace brs
