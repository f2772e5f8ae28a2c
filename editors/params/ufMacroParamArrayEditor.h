// TfraMacroParamArrayEditor lists the elements of an array param (sequence, bag, alternative) with a value
// column and one column per qualifier, and adds, edits (through the value editor dialog), deletes and, but for
// a sequence, reorders them by dragging. Insert, Delete and Enter reach its actions only while it has the focus.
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
class TRowDrag;

class TfraMacroParamArrayEditor : public QWidget {
    Q_OBJECT

public:
    explicit TfraMacroParamArrayEditor(QWidget* Parent = nullptr);
    ~TfraMacroParamArrayEditor() override;

    TMacroParam* Param() const { return FParam; }
    void SetParam(TMacroParam* Value) { FParam = Value; }
    TMacroParam* ExcludeParam() const { return FExcludeParam; }
    void SetExcludeParam(TMacroParam* Value) { FExcludeParam = Value; }
    // Called with the element added, edited or about to be deleted.
    std::function<void(TMacroParam*)> OnChange;

    // Rebuilds columns and rows from the param, selecting the element's row (none: no row).
    void RefreshList(TMacroParam* Select);
    // The value editor dialog on a copy of the element; on OK the copy is assigned back and OnChange called.
    bool EditElement(TMacroParam* Element);
    // The element a row carries.
    static TMacroParam* ElementOf(const QTreeWidgetItem* Row);
    // Enables the actions and gives Insert, Delete and Enter to them only while the frame has the focus.
    void UpdateActions();
    // Ends a drag the mouse press started, without dropping (queued after a double click).
    void EndDrag();
    bool Dragging() const;

    QToolBar* tbMain;
    QTreeWidget* lvParam;
    QAction* actAdd;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actRefresh;
    QAction* actSelectAll;

private:
    void AddExecute();
    void EditExecute();
    void DeleteExecute();
    void RefreshExecute();
    void DropOn(QTreeWidgetItem* Source, QTreeWidgetItem* Target);
    QTreeWidgetItem* NewRow(TMacroParam* Element) const;

    TMacroParam* FParam = nullptr;
    TMacroParam* FExcludeParam = nullptr;
    TRowDrag* FDrag;
};

}  // namespace brs::editors
