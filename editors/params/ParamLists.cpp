/*
 * Builds the toolbar, list and actions of a parameter list frame and carries out double-click,
 * delete and drop on its rows. MakeParamList comes first, as it creates the list the others work
 * on. Rows lead to their params through ParamOfRow, and deleting or dropping changes the row and
 * the param together, so the list and the model keep the same order.
 */
#include "ParamLists.h"

#include "RowDrag.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTreeWidget>
#include <QWidget>

namespace brs::editors {

// MakeParamList pairs these rows with its fields by position, so a row moved here needs the same
// move there.
const TParamActionRow ListActionRows[ListActionCount] = {
    {"actAdd", "&Add", "add a new item...", QKeySequence(Qt::Key_Insert), true},
    {"actEdit", "&Edit", "edit this item...", QKeySequence(Qt::Key_Return), true},
    {"actDelete", "&Delete", "delete the selected item...", QKeySequence(Qt::Key_Delete), true},
    {"actRefresh", "&Refresh", "refresh the list...", QKeySequence(Qt::Key_F5), false},
    {"actSelectAll", "&Select All", "", QKeySequence(Qt::CTRL | Qt::Key_A), false},
};

QAction* MakeParamAction(QWidget* Owner, const TParamActionRow& Row)
{
    auto* action = new QAction(TranslateText(QString::fromLatin1(Row.Caption)), Owner);
    action->setObjectName(QLatin1String(Row.Name));
    if (*Row.Hint) action->setToolTip(TranslateText(QString::fromLatin1(Row.Hint)));
    action->setShortcut(Row.Shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The QAction shortcut may be empty at times, so the full one is remembered here for
    // UpdateFocusShortcuts.
    action->setProperty("MacroShortcut", Row.Shortcut);
    action->setProperty("MacroFocusOnly", Row.FocusOnly);
    Owner->addAction(action);
    return action;
}

bool HasFocusWithin(const QWidget* Widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == Widget || Widget->isAncestorOf(focused));
}

void UpdateFocusShortcuts(QWidget* Owner)
{
    const bool focused = HasFocusWithin(Owner);
    for (QAction* action : Owner->actions())
        if (action->property("MacroFocusOnly").toBool())
            action->setShortcut(focused ? action->property("MacroShortcut").value<QKeySequence>() : QKeySequence());
}

// The members of Fields are references, so the widgets and actions made here land directly in the
// caller's variables although Fields is const.
void MakeParamList(QWidget* Owner, const char* ListName, const TParamListFields& Fields)
{
    auto* toolbar = Fields.Toolbar = new QToolBar(Owner);
    toolbar->setObjectName(QStringLiteral("tbMain"));
    QTreeWidget* list = Fields.List = new QTreeWidget(Owner);
    list->setObjectName(QLatin1String(ListName));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformRowHeights(true);
    auto* layout = new QVBoxLayout(Owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(list, 1);
    // Same order as ListActionRows: index 0 is Add, index 4 is Select All.
    QAction** actions[ListActionCount] = {&Fields.Add, &Fields.Edit, &Fields.Delete, &Fields.Refresh, &Fields.SelectAll};
    for (int i = 0; i < ListActionCount; ++i) *actions[i] = MakeParamAction(Owner, ListActionRows[i]);
    for (QAction* action : {Fields.Add, Fields.Edit, Fields.Delete}) toolbar->addAction(action);
    toolbar->addSeparator();
    toolbar->addAction(Fields.Refresh);
    QObject::connect(Fields.SelectAll, &QAction::triggered, list, &QTreeWidget::selectAll);
    // Owner is the context object, so the connection ends when it is destroyed and the lambda
    // can't run with a dangling pointer.
    QObject::connect(qApp, &QApplication::focusChanged, Owner, [Owner] { UpdateFocusShortcuts(Owner); });
    // The actions are born with their shortcuts set; this first call clears Insert, Enter and
    // Delete unless the focus is already inside.
    UpdateFocusShortcuts(Owner);
}

// Both functions must be set, as they are called without a test.
void EditOnDoubleClick(QTreeWidget* List, std::function<void()> Edit, std::function<void()> EndDrag)
{
    QObject::connect(List, &QTreeWidget::itemDoubleClicked, List, [List, Edit, EndDrag](QTreeWidgetItem* Row) {
        // Queued, so it runs once the event loop is reached: if Edit opens a modal dialog, that is
        // inside the dialog's loop. The second call below covers the time after Edit has returned.
        QMetaObject::invokeMethod(List, EndDrag, Qt::QueuedConnection);
        // Edit takes no argument, so the clicked row is made current for it to find.
        List->setCurrentItem(Row);
        Edit();
        QMetaObject::invokeMethod(List, EndDrag, Qt::QueuedConnection);
    });
}

macros::TMacroParam* ParamOfRow(const QTreeWidgetItem* Row)
{
    // The type test guards the cast: a row of type UserType must be a TParamRow, and a null or
    // other row gives null.
    return Row && Row->type() == QTreeWidgetItem::UserType ? static_cast<const TParamRow*>(Row)->Param() : nullptr;
}

void DeleteSelectedRows(QTreeWidget* List, const std::function<void(macros::TMacroParam*)>& BeforeDelete)
{
    const QList<QTreeWidgetItem*> selected = List->selectedItems();
    if (selected.isEmpty()) return;
    const QString question =
        TranslateText(QStringLiteral("Are you sure you want to permanently remove the selected %d items from the list?"));
    // The number is filled in after translation, so a translated text has to keep the %d.
    if (MessageDlg(QString(question).replace(QStringLiteral("%d"), QString::number(selected.size())), mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
        return;
    // Backwards, because taking a row out shifts those after it: with rows 1 and 3 selected, 3
    // goes first and 1 is still at 1.
    for (int i = List->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = List->topLevelItem(i);
        macros::TMacroParam* param = ParamOfRow(row);
        if (!row->isSelected() || !param) continue;
        // Called while both row and param still exist; the row then goes before the param, so no
        // row is left pointing to a deleted one.
        if (BeforeDelete) BeforeDelete(param);
        delete List->takeTopLevelItem(i);
        delete param;  // leaves its list as it goes
    }
}

void DropRowOn(QTreeWidget* List, QTreeWidgetItem* Source, QTreeWidgetItem* Target)
{
    macros::TMacroParam* param = ParamOfRow(Source);
    macros::TMacroParam* over = ParamOfRow(Target);
    // Without a param on both sides neither model nor list moves.
    if (!param || !over) return;
    // The dragged param takes the target's index, read before the move: dropped on the param at
    // index 3, it gets index 3. MoveRow then brings the row along.
    param->SetIndex(over->Index());
    MoveRow(List, Source, Target);
}

}  // namespace brs::editors
