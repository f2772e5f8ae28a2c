/*
 * Shows an editor schema as a tool box with one page per group and lets the user add, edit,
 * delete, reorder and move its items, and create, rename, delete, load, save or reset groups. A
 * single items panel serves the pages: it is moved into the page that becomes current and its rows
 * are refilled from that group. Page index, group index and position in the move-to-group menu are
 * the same number, so a change to the set of groups goes through RebuildGroups. Rows and menu
 * entries hold bare pointers into the schema, which is why rows are dropped before the items
 * behind them are freed or replaced.
 */
#include "ufMetaSchemaEditor.h"

#include "dialogMetaSchemaItem.h"
#include "editors/params/ParamLists.h"
#include "editors/params/RowDrag.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP_schema.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcSchemaEditor, "brs.editors.metaschema")

const QString SchemaFilter = QStringLiteral("All Editor Schemas|*.kvxmpes|All Files|*.*");
const QString SchemaExt = QStringLiteral("kvxmpes");

// A row of the item list, carrying its item.
class TSchemaItemRow : public QTreeWidgetItem {
public:
    // The type value UserType + 1 marks rows of this class; ItemOfRow tests it before its cast, so
    // both places must keep the same number. The item is borrowed: deleting a row leaves it alive.
    explicit TSchemaItemRow(TMetaSchemaItem* Item) : QTreeWidgetItem(UserType + 1), FItem(Item) {}
    TMetaSchemaItem* Item() const { return FItem; }

private:
    TMetaSchemaItem* FItem;
};

// Describes one action as data for MakeActions. Action is the frame's member that receives the new
// QAction, and Operation is the method its trigger calls, or null when the connection is made by
// hand. Hint is dereferenced unchecked, so a row without a tooltip needs "" and not null. Caption
// and Hint stay untranslated here and are translated when a frame is built.
struct TActionRow {
    QAction* TfraMetaSchemaEditor::*Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
    void (TfraMetaSchemaEditor::*Operation)();
};

const TActionRow ActionRows[] = {
    {&TfraMetaSchemaEditor::actAddItem, "actAddItem", "&Add Item", "add a new item to this group...",
     QKeySequence(Qt::Key_Insert), &TfraMetaSchemaEditor::AddItemExecute},
    {&TfraMetaSchemaEditor::actEditItem, "actEditItem", "&Edit Item", "change the selected item...",
     QKeySequence(Qt::Key_Return), &TfraMetaSchemaEditor::EditItemExecute},
    {&TfraMetaSchemaEditor::actDeleteItem, "actDeleteItem", "&Delete Item", "delete the selected item(s)...",
     QKeySequence(Qt::Key_Delete), &TfraMetaSchemaEditor::DeleteItemExecute},
    {&TfraMetaSchemaEditor::actRefresh, "actRefresh", "&Refresh", "refresh the list...", QKeySequence(Qt::Key_F5),
     &TfraMetaSchemaEditor::RefreshItems},
    {&TfraMetaSchemaEditor::actSelectAll, "actSelectAll", "&Select All", "", QKeySequence(), nullptr},
    {&TfraMetaSchemaEditor::actRenameGroup, "actRenameGroup", "&Rename Meta Group", "rename the current meta group...",
     QKeySequence(Qt::Key_F2), &TfraMetaSchemaEditor::RenameGroupExecute},
    {&TfraMetaSchemaEditor::actDeleteGroup, "actDeleteGroup", "&Delete Group", "delete the current meta group...",
     QKeySequence(), &TfraMetaSchemaEditor::DeleteGroupExecute},
    {&TfraMetaSchemaEditor::actNewGroup, "actNewGroup", "&New Group", "create a new meta group...", QKeySequence(),
     &TfraMetaSchemaEditor::NewGroupExecute},
    {&TfraMetaSchemaEditor::actResetGroups, "actResetGroups", "&Reset Groups", "reset all the groups to default...",
     QKeySequence(), &TfraMetaSchemaEditor::ResetGroupsExecute},
    {&TfraMetaSchemaEditor::actSave, "actSave", "&Save", "save the currect editor schema...",
     QKeySequence(Qt::CTRL | Qt::Key_S), &TfraMetaSchemaEditor::SaveExecute},
    {&TfraMetaSchemaEditor::actLoad, "actLoad", "&Load", "load an editor schema from file...",
     QKeySequence(Qt::CTRL | Qt::Key_O), &TfraMetaSchemaEditor::LoadExecute},
};

void Inform(const QString& Message) { MessageDlg(Message, mtInformation, {mbOK}); }

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The whole row list of a group's page: the items panel sits in its layout.
QWidget* NewGroupPage(QToolBox* Bar)
{
    // The page gets an empty layout because PlaceItems later calls page->layout()->addWidget()
    // without a null check.
    auto* page = new QWidget(Bar);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

}  // namespace

TfraMetaSchemaEditor::TfraMetaSchemaEditor(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMetaSchemaEditor"));
    nbGroups = new QToolBox(this);
    nbGroups->setObjectName(QStringLiteral("nbGroups"));
    btnGroupMenu = new QToolButton(this);
    btnGroupMenu->setObjectName(QStringLiteral("btnGroupMenu"));
    btnGroupMenu->setArrowType(Qt::DownArrow);
    btnGroupMenu->setAutoRaise(true);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addStretch(1);
    header->addWidget(btnGroupMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(nbGroups, 1);

    // The panel starts hidden and parented to the frame, outside the tool box, until PlaceItems
    // puts it on a page.
    pnlItems = new QWidget(this);
    pnlItems->setObjectName(QStringLiteral("pnlItems"));
    pnlItems->hide();
    tbItems = new QToolBar(pnlItems);
    tbItems->setObjectName(QStringLiteral("tbItems"));
    lvItems = new QTreeWidget(pnlItems);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setRootIsDecorated(false);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setUniformRowHeights(true);
    lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    lvItems->setToolTip(Tr("add a new group by clicking the drop down icon in the right hand upper corner..."));
    lvItems->setHeaderLabels({Tr("XMP Property"), Tr("Caption"), Tr("Description")});
    lvItems->header()->resizeSection(0, 220);
    lvItems->header()->resizeSection(1, 150);
    lvItems->header()->resizeSection(2, 150);
    auto* itemsLayout = new QVBoxLayout(pnlItems);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(0);
    itemsLayout->addWidget(tbItems);
    itemsLayout->addWidget(lvItems, 1);

    // The actions come after the toolbar and list, which MakeActions uses, and before the menus,
    // which are filled with the finished actions.
    MakeActions();
    MakeMenus();
    // A drop changes the schema and the view separately: the dragged item takes the target's index
    // in its group, then the row is moved to match. The list is therefore not refilled, and both
    // steps are needed to keep row order equal to item order. Without a schema the first callback
    // refuses the drag.
    FDrag = new TRowDrag(
        lvItems, [this] { return FMetaSchema != nullptr; },
        [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) {
            TMetaSchemaItem* item = ItemOfRow(Source);
            TMetaSchemaItem* over = ItemOfRow(Target);
            if (!item || !over) return;
            item->SetIndex(over->Index());
            MoveRow(lvItems, Source, Target);
        });
    EditOnDoubleClick(lvItems, [this] { EditItemExecute(); }, [this] { EndDrag(); });
    connect(nbGroups, &QToolBox::currentChanged, this, &TfraMetaSchemaEditor::ActiveGroupChange);
    connect(lvItems, &QTreeWidget::currentItemChanged, this, &TfraMetaSchemaEditor::UpdateActions);
    // Enabling depends on where the focus is, so it is worked out again at each focus change in
    // the application, not just when the current row changes.
    connect(qApp, &QApplication::focusChanged, this, &TfraMetaSchemaEditor::UpdateActions);
    UpdateActions();
}

TfraMetaSchemaEditor::~TfraMetaSchemaEditor()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
    // The focus signal must not reach a half-destroyed frame.
    disconnect(qApp, nullptr, this, nullptr);
}

void TfraMetaSchemaEditor::MakeActions()
{
    for (const TActionRow& row : ActionRows) {
        auto* action = new QAction(Tr(row.Caption), this);
        action->setObjectName(QLatin1String(row.Name));
        if (*row.Hint) action->setToolTip(Tr(row.Hint));
        action->setShortcut(row.Shortcut);
        // The shortcuts work while the focus is in this frame or one of its children, so keys such
        // as Delete or F2 stay free for the rest of the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        if (row.Operation) connect(action, &QAction::triggered, this, row.Operation);
        // Stores the action through the member pointer, for example into actAddItem for the first
        // table row. The code after the loop and MakeMenus rely on these members being set.
        this->*row.Action = action;
    }
    // Select All has no Operation in the table because its receiver is the list, not the frame.
    connect(actSelectAll, &QAction::triggered, lvItems, &QTreeWidget::selectAll);
    for (QAction* action : {actAddItem, actEditItem, actDeleteItem}) tbItems->addAction(action);
    tbItems->addSeparator();
    tbItems->addAction(actRefresh);
}

void TfraMetaSchemaEditor::MakeMenus()
{
    pmGroups = new QMenu(this);
    pmGroups->setObjectName(QStringLiteral("pmGroups"));
    pmGroups->addAction(actRenameGroup);
    pmGroups->addSeparator();
    pmGroups->addAction(actNewGroup);
    pmGroups->addAction(actDeleteGroup);
    pmGroups->addSeparator();
    miManage = pmGroups->addMenu(Tr("&Manage"));
    miManage->setObjectName(QStringLiteral("miManage"));
    miManage->addAction(actLoad);
    miManage->addAction(actSave);
    miManage->addSeparator();
    miManage->addAction(actResetGroups);
    // The states are brought up to date just before the menu opens.
    connect(btnGroupMenu, &QToolButton::clicked, this, [this] {
        UpdateActions();
        pmGroups->popup(QCursor::pos());
    });

    pmItems = new QMenu(this);
    pmItems->setObjectName(QStringLiteral("pmItems"));
    pmItems->addAction(actAddItem);
    pmItems->addAction(actEditItem);
    pmItems->addAction(actDeleteItem);
    pmItems->addSeparator();
    miMoveToGroup = pmItems->addMenu(Tr("&Move to Group"));
    miMoveToGroup->setObjectName(QStringLiteral("miMoveToGroup"));
    connect(lvItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        UpdateActions();
        pmItems->popup(lvItems->viewport()->mapToGlobal(At));
    });
}

// The item commands need the focus in the list, and Edit and Delete also need a current row. Since
// a disabled action ignores its shortcut, Delete pressed elsewhere in the frame removes no rows.
// The other group commands are not switched here; their handlers check for a schema or active
// group themselves.
void TfraMetaSchemaEditor::UpdateActions()
{
    const bool listFocused = lvItems->hasFocus();
    const bool rowFocused = listFocused && lvItems->currentItem();
    actAddItem->setEnabled(listFocused);
    actEditItem->setEnabled(rowFocused);
    actDeleteItem->setEnabled(rowFocused);
    actSelectAll->setEnabled(listFocused);
    actRenameGroup->setEnabled(HasFocusWithin(this) && ActiveGroup());
}

// Gives null for a null row or one of another type, so callers can pass currentItem() straight in
// and test the result.
TMetaSchemaItem* TfraMetaSchemaEditor::ItemOfRow(const QTreeWidgetItem* Row)
{
    return Row && Row->type() == QTreeWidgetItem::UserType + 1 ? static_cast<const TSchemaItemRow*>(Row)->Item()
                                                               : nullptr;
}

TMetaSchemaItem* TfraMetaSchemaEditor::FocusedItem() const { return ItemOfRow(lvItems->currentItem()); }

// Maps the current page to the group with the same index. Without a schema or a page (index -1),
// or when the index is past the last group, the result is null, and the callers treat that as
// nothing to do.
TMetaSchemaGroup* TfraMetaSchemaEditor::ActiveGroup() const
{
    if (!FMetaSchema) return nullptr;
    const int index = nbGroups->currentIndex();
    TMetaSchemaGroups* groups = FMetaSchema->Groups();
    return index >= 0 && index < groups->Count() ? groups->Items(index) : nullptr;
}

// Adding the panel to the page's layout also reparents it, which takes it off the page it was on.
// An index without a page, such as -1, changes nothing.
void TfraMetaSchemaEditor::PlaceItems(int Index)
{
    QWidget* page = nbGroups->widget(Index);
    if (!page) return;
    page->layout()->addWidget(pnlItems);
    pnlItems->show();
}

// Rebuilds pages, menu entries and rows from the schema and ends on the first group. It must run
// after groups are added, removed or replaced, because the old menu entries still hold the
// previous group pointers.
void TfraMetaSchemaEditor::RebuildGroups()
{
    // Removing and adding pages makes the tool box emit currentChanged; the flag keeps
    // ActiveGroupChange from acting on a half-built set of pages. Both ways out of this method
    // must clear it.
    FRebuilding = true;
    pnlItems->hide();
    // The panel may sit on one of the pages deleted below and would be destroyed with it, so it
    // goes back to the frame first.
    pnlItems->setParent(this);
    while (nbGroups->count() > 0) {
        QWidget* page = nbGroups->widget(0);
        nbGroups->removeItem(0);
        // removeItem takes the page out of the tool box but does not delete the widget.
        delete page;
    }
    miMoveToGroup->clear();
    TMetaSchemaGroups* groups = FMetaSchema ? FMetaSchema->Groups() : nullptr;
    if (!groups || groups->Count() == 0) {
        // With no groups there is no page to carry the panel, so it stays hidden. The rows are
        // cleared here because RefreshItems is not reached on this path.
        FRebuilding = false;
        lvItems->clear();
        return;
    }
    for (int g = 0; g < groups->Count(); ++g) {
        TMetaSchemaGroup* group = groups->Items(g);
        QWidget* page = NewGroupPage(nbGroups);
        page->setObjectName(QStringLiteral("pnlGroup%1").arg(g));
        nbGroups->addItem(page, group->GroupName);
        nbGroups->setItemToolTip(g, Tr("Meta Panel Group:") + QLatin1Char(' ') + group->GroupName);
        QAction* entry = miMoveToGroup->addAction(group->GroupName);
        // The entry captures the group itself, not its index, and so is valid just as long as that
        // group lives; clearing the menu above drops the entries of earlier groups.
        connect(entry, &QAction::triggered, this, [this, group] { MoveToGroup(group); });
    }
    // The bar's commands act on the list and are enabled by its focus: a click on the bar leaves the focus
    // there, instead of handing it to the page's scroll area around the bar.
    for (QScrollArea* area : nbGroups->findChildren<QScrollArea*>()) area->setFocusPolicy(Qt::NoFocus);
    nbGroups->setCurrentIndex(0);
    // Done by hand because the change signal is ignored while FRebuilding is set.
    PlaceItems(0);
    FRebuilding = false;
    RefreshItems();
    UpdateActions();
}

void TfraMetaSchemaEditor::ActiveGroupChange(int Index)
{
    if (FRebuilding) return;
    PlaceItems(Index);
    RefreshItems();
    // The item commands are enabled by the list's focus, so they can be used right after switching
    // groups.
    lvItems->setFocus();
    UpdateActions();
}

void TfraMetaSchemaEditor::FillRow(QTreeWidgetItem* Row, const TMetaSchemaItem* Item) const
{
    // A blank or whitespace-only text is displayed as "<default>"; the item keeps its own value.
    const auto shown = [](const QString& Text) { return Text.trimmed().isEmpty() ? Tr("<default>") : Text; };
    Row->setText(0, Item->MetaProperty);
    Row->setText(1, shown(Item->Caption));
    Row->setText(2, shown(Item->Description));
}

void TfraMetaSchemaEditor::RefreshItems()
{
    lvItems->setUpdatesEnabled(false);
    // Silences currentItemChanged while the rows are replaced, which is why UpdateActions is
    // called explicitly at the end.
    const QSignalBlocker quiet(lvItems);
    lvItems->clear();
    QList<QTreeWidgetItem*> rows;
    if (TMetaSchemaGroup* group = ActiveGroup()) {
        TMetaSchemaItems* items = group->Items();
        for (int i = 0; i < items->Count(); ++i) {
            auto* row = new TSchemaItemRow(items->Items(i));
            FillRow(row, items->Items(i));
            rows << row;
        }
    }
    lvItems->addTopLevelItems(rows);
    lvItems->setUpdatesEnabled(true);
    UpdateActions();
}

// Edits a copy held by the dialog and copies it back on OK, so with any other result Item is
// unchanged and the method returns false. Editing is passed on to the dialog: false for a new
// item, true for an existing one.
bool TfraMetaSchemaEditor::EditItem(TMetaSchemaItem* Item, bool Editing)
{
    std::unique_ptr<TdlgMetaSchemaItem> dialog(NewForm<TdlgMetaSchemaItem>(this));
    dialog->Item()->Assign(Item);
    dialog->Editing = Editing;
    dialog->SetXMP(FXMP);
    if (dialog->exec() != mrOk) return false;
    Item->Assign(dialog->Item());
    return true;
}

void TfraMetaSchemaEditor::AddItemExecute()
{
    TMetaSchemaGroup* group = ActiveGroup();
    if (!group) return;
    // The item joins the group before the dialog opens, so a cancelled dialog has to free it
    // again. No row exists for it yet at that point.
    TMetaSchemaItem* item = group->Items()->Add();
    if (!EditItem(item, false)) {
        Free(item);
        return;
    }
    RefreshItems();
    // RefreshItems has created new rows, so the new item's row is found by comparing item
    // pointers.
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i)
        if (ItemOfRow(lvItems->topLevelItem(i)) == item) lvItems->setCurrentItem(lvItems->topLevelItem(i));
    lvItems->setFocus();
}

void TfraMetaSchemaEditor::EditItemExecute()
{
    QTreeWidgetItem* row = lvItems->currentItem();
    TMetaSchemaItem* item = ItemOfRow(row);
    if (!item) return;
    EditItem(item, true);
    // The row is rewritten in place, which keeps the selection and scroll position; after a cancel
    // it gets the same texts again.
    FillRow(row, item);
}

void TfraMetaSchemaEditor::DeleteItemExecute()
{
    const QList<QTreeWidgetItem*> selected = lvItems->selectedItems();
    if (selected.isEmpty()) return;
    const QString question =
        Format(Tr("Are you sure you want to permanently remove the selected %d items from the list?"),
               {Variant(int(selected.size()))});
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
    // Runs from the bottom because taking a row shifts those below it. With rows 1 and 3 of 0 to 4
    // selected, removing 3 moves row 4 to 3, which was already visited, and row 1 keeps its index.
    for (int i = lvItems->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = lvItems->topLevelItem(i);
        TMetaSchemaItem* item = ItemOfRow(row);
        if (!row->isSelected() || !item) continue;
        // The row goes first, so that no row is left pointing to a freed item.
        delete lvItems->takeTopLevelItem(i);
        Free(item);  // leaves its group as it goes
    }
    UpdateActions();
}

void TfraMetaSchemaEditor::MoveToGroup(TMetaSchemaGroup* Group)
{
    TMetaSchemaGroup* active = ActiveGroup();
    // Moving to the group already shown is refused, since the loop would take the rows away while
    // their items stayed in this group.
    if (!active || !Group || Group == active) return;
    for (int i = lvItems->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = lvItems->topLevelItem(i);
        TMetaSchemaItem* item = ItemOfRow(row);
        if (!row->isSelected() || !item) continue;
        item->MoveTo(Group->Items());
        // Just the row is deleted; the item lives on in the target group and gets a new row when
        // that group is shown.
        delete lvItems->takeTopLevelItem(i);
    }
    UpdateActions();
}

void TfraMetaSchemaEditor::RenameGroupExecute()
{
    TMetaSchemaGroup* group = ActiveGroup();
    if (!group) return;
    QString name = group->GroupName;
    if (!InputQuery(Tr("Rename Meta Group"), Tr("Enter the group name"), name)) return;
    if (name.trimmed().isEmpty()) {
        Inform(Tr("No name entered. Please enter a name for the group."));
        return;
    }
    group->GroupName = name;
    // The set and order of groups stay the same, so title, tooltip and menu entry are updated at
    // the shared index without a rebuild, and the user stays on this page.
    const int index = nbGroups->currentIndex();
    nbGroups->setItemText(index, name);
    nbGroups->setItemToolTip(index, Tr("Meta Panel Group:") + QLatin1Char(' ') + name);
    if (QAction* entry = miMoveToGroup->actions().value(index)) entry->setText(name);
}

void TfraMetaSchemaEditor::NewGroupExecute()
{
    if (!FMetaSchema) return;
    QString name = Tr("<new group>");
    if (!InputQuery(Tr("New Meta Group"), Tr("Enter the group name"), name)) return;
    if (name.trimmed().isEmpty()) {
        Inform(Tr("No name entered. Please enter a name for the group."));
        return;
    }
    TMetaSchemaGroup* group = FMetaSchema->Groups()->Add();
    group->GroupName = name;
    RebuildGroups();
    // RebuildGroups ends on page 0, so the new group is selected afterwards; the resulting signal
    // moves the panel there. If it is the first group, page 0 is already the right one and no
    // signal is needed.
    nbGroups->setCurrentIndex(group->Index());
}

void TfraMetaSchemaEditor::DeleteGroupExecute()
{
    TMetaSchemaGroup* group = ActiveGroup();
    if (!group) return;
    // At least one group has to remain, because the items panel needs a page to sit on.
    if (FMetaSchema->Groups()->Count() == 1) {
        Inform(Tr("It is not allowed to delete the last available group."));
        return;
    }
    const QString question =
        Format(Tr("Are you sure you want to delete meta group \"%s\"?"), {Variant(group->GroupName)});
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrNo) return;
    // The rows let go of the group's items before they are freed.
    lvItems->clear();
    Free(group);  // leaves the schema as it goes
    // Has to follow directly: until then the freed group's page and its menu entry, with the
    // captured pointer, still exist.
    RebuildGroups();
}

void TfraMetaSchemaEditor::ResetGroupsExecute()
{
    if (!FMetaSchema) return;
    const QString question =
        Tr("Are you sure you wish to revert the groups to the default state as it was during installation?");
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrNo) return;
    // The rows point to the present items, so they go before Initialize resets the groups.
    lvItems->clear();
    FMetaSchema->Initialize();
    RebuildGroups();
}

// Starting folder for the load and save dialogs: that of MetaSchemaEditFile, or the program's
// folder when no such file is set.
QString TfraMetaSchemaEditor::SchemaFolder() const
{
    return MetaSchemaEditFile.isEmpty() ? QCoreApplication::applicationDirPath()
                                        : QFileInfo(MetaSchemaEditFile).absolutePath();
}

void TfraMetaSchemaEditor::SaveExecute()
{
    if (!FMetaSchema) return;
    TSaveDialog dialog;
    dialog.Title = Tr("Save the current editor schema...");
    dialog.Filter = SchemaFilter;
    dialog.DefaultExt = SchemaExt;
    dialog.InitialDir = SchemaFolder();
    dialog.Options.Include(ofOverwritePrompt);
    if (!dialog.Execute()) return;
    // A failed save is logged and shown, and the return skips the success message below.
    try {
        FMetaSchema->Save(dialog.FileName, false);
    } catch (const Exception& e) {
        qCWarning(lcSchemaEditor) << "The editor schema was not saved to" << dialog.FileName << ":" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    Inform(Format(Tr("The current editor schema is saved as %s."), {Variant(dialog.FileName)}));
}

void TfraMetaSchemaEditor::LoadExecute()
{
    if (!FMetaSchema) return;
    TOpenDialog dialog;
    dialog.Title = Tr("Open an existing editor schema...");
    dialog.Filter = SchemaFilter;
    dialog.DefaultExt = SchemaExt;
    dialog.InitialDir = SchemaFolder();
    if (!dialog.Execute()) return;
    // Read into a model of its own first: a damaged file changes nothing.
    TOwnedPtr<TMetaSchemaModel> loaded(NewObject<TMetaSchemaModel>());
    loaded->UseNotification = false;
    try {
        loaded->Load(dialog.FileName, false);
    } catch (const Exception& e) {
        qCWarning(lcSchemaEditor) << "The editor schema" << dialog.FileName << "cannot be read:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    // Reached after a successful read. The rows are dropped before SetGroups changes the groups
    // they point into, and RebuildGroups then shows the loaded ones.
    lvItems->clear();
    FMetaSchema->SetGroups(loaded->Groups());
    RebuildGroups();
}

// Handed to EditOnDoubleClick in the constructor, so that a drag begun by the clicks can be
// cancelled. FDrag has to exist before it is called.
void TfraMetaSchemaEditor::EndDrag() { FDrag->Cancel(); }

}  // namespace brs::editors
