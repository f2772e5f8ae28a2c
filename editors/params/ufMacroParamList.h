// TfraMacroParamList lists the members of one TMacroParams collection with their name, command and value,
// and adds, edits (through the value editor dialog), deletes and reorders them by dragging. Insert, Delete and
// Enter reach its actions only while it has the focus. A host may replace what Add and Edit do.
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>
#include <functional>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParams;
class TRowDrag;

class TfraMacroParamList : public QWidget {
    Q_OBJECT

public:
    explicit TfraMacroParamList(QWidget* Parent = nullptr);
    ~TfraMacroParamList() override;

    // The collection listed (not owned; none at first).
    TMacroParams* Param() const { return FParam; }
    void SetParam(TMacroParams* Value) { FParam = Value; }

    // Rebuilds the rows (none without a collection), selecting, focusing and showing the param's row.
    void RefreshList(TMacroParam* Select);
    // The value editor dialog on a copy of the param beside the frame; on OK the param takes the copy.
    bool EditItem(TMacroParam* Param);
    // The param of the focused row.
    TMacroParam* FocusedParam() const;
    // The frame's own Add and Edit, and the handlers the actions run (none: the own ones).
    void AddExecute();
    void EditExecute();
    void SetAddHandler(std::function<void()> Handler) { FAddHandler = std::move(Handler); }
    void SetEditHandler(std::function<void()> Handler) { FEditHandler = std::move(Handler); }
    void UpdateActions();
    // Ends a drag the mouse press started, without dropping (queued around a double click's edit).
    void EndDrag();
    bool Dragging() const;

    QToolBar* tbMain;
    QTreeWidget* lvParams;
    QAction* actAdd;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actRefresh;
    QAction* actSelectAll;

private:
    void RunAdd();
    void RunEdit();

    TMacroParams* FParam = nullptr;
    std::function<void()> FAddHandler;
    std::function<void()> FEditHandler;
    TRowDrag* FDrag;
};

}  // namespace brs::editors
