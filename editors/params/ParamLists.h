// What the macro-param lists and trees share: their actions, made from rows of a table (caption, hint,
// shortcut, and whether the shortcut belongs to the action only while its frame has the focus: Insert, Delete
// and Enter, which the fields beside a list need for themselves), the rows that carry a param, deleting the
// selected rows' params and moving a param by dropping its row on another.
#pragma once

#include "metadata/uMacroParser.h"

#include <QKeySequence>
#include <QTreeWidgetItem>
#include <functional>

class QAction;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace brs::editors {

struct TParamActionRow {
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
    bool FocusOnly;
};

// Add, Edit, Delete, Refresh and Select All of the element and parameter lists, in that order.
inline constexpr int ListActionCount = 5;
extern const TParamActionRow ListActionRows[ListActionCount];

// A translated action of the row, added to the owner with a shortcut for the owner and its children.
QAction* MakeParamAction(QWidget* Owner, const TParamActionRow& Row);
// Whether the focus is on the widget or inside it.
bool HasFocusWithin(const QWidget* Widget);
// Gives the focus-only actions of the owner their shortcuts while the focus is inside it, and takes them
// away otherwise.
void UpdateFocusShortcuts(QWidget* Owner);

// A tool bar over a read-only, multi-select list of whole rows, filling the owner, and the list actions on the
// owner (Add, Edit, Delete, a separator and Refresh on the tool bar), put into the owner's fields; Select All
// selects every row, and the focus rule follows the focus. The owner connects Add, Edit, Delete and Refresh.
struct TParamListFields {
    QToolBar*& Toolbar;
    QTreeWidget*& List;
    QAction*& Add;
    QAction*& Edit;
    QAction*& Delete;
    QAction*& Refresh;
    QAction*& SelectAll;
};
void MakeParamList(QWidget* Owner, const char* ListName, const TParamListFields& Fields);
// A double click edits the row it is on, between two queued calls of EndDrag, so that no drag the press began
// outlives the edit.
void EditOnDoubleClick(QTreeWidget* List, std::function<void()> Edit, std::function<void()> EndDrag);

// A list row that carries its param (kept in the row itself: a role value would cost each row two allocations).
class TParamRow : public QTreeWidgetItem {
public:
    TParamRow(const QStringList& Texts, macros::TMacroParam* Param) : QTreeWidgetItem(Texts, UserType), FParam(Param) {}
    macros::TMacroParam* Param() const { return FParam; }

private:
    macros::TMacroParam* FParam;
};
// The param a row carries; none for another row.
macros::TMacroParam* ParamOfRow(const QTreeWidgetItem* Row);
// Asks whether the selected rows' params are to be removed (with their count); on Yes frees each, from the last
// row to the first, with its row, calling BeforeDelete (when given) while it is still in its list.
void DeleteSelectedRows(QTreeWidget* List, const std::function<void(macros::TMacroParam*)>& BeforeDelete);
// The source row's param takes the index of the target row's, and the row moves there selected.
void DropRowOn(QTreeWidget* List, QTreeWidgetItem* Source, QTreeWidgetItem* Target);

}  // namespace brs::editors
