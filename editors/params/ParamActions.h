// The actions of the macro-param lists and trees, made from rows of a table: caption, hint and shortcut, and
// whether the shortcut belongs to the action only while its frame has the focus (Insert, Delete and Enter,
// which the fields beside a list need for themselves).
#pragma once

#include <QKeySequence>

class QAction;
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

}  // namespace brs::editors
