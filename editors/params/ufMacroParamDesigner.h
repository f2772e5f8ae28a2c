// TfraMacroParamDesigner shows a parameter design (a TMacroParamModel) as a tree and adds, edits, deletes,
// moves and copies its params. Edits go through the workflow item editor (EditorKind 0) or the value editor
// dialog (EditorKind 1). The root node carries the design's Params, every other node one param; with
// ShowArrayContent the elements of arrays show as element nodes "[n] value". Hosts adapt it through the
// events and may re-point Add and Edit (SetAddHandler, SetEditHandler).
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParamModel;
class TMacroParamEditorFrame;
class TRowDrag;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

class TfraMacroParamDesigner : public QWidget {
    Q_OBJECT

public:
    using TEditEvent = std::function<void(TMacroParam* Param, TMacroParamEditorFrame*& Editor, bool& Cancel)>;
    using TParamEvent = std::function<void(TMacroParam* Param)>;
    using TDragOverEvent = std::function<void(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target, int X, int Y,
                                              TDragState State, bool& Accept)>;

    explicit TfraMacroParamDesigner(QWidget* Parent = nullptr);
    ~TfraMacroParamDesigner() override;

    // The design shown and the template model (its name captions the root); neither is owned.
    TMacroParamModel* Design() const { return FDesign; }
    void SetDesign(TMacroParamModel* Value) { FDesign = Value; }
    TMacroParamModel* Model() const { return FModel; }
    void SetModel(TMacroParamModel* Value) { FModel = Value; }
    // 0: the workflow item editor, 1: the value editor dialog.
    int EditorKind = 0;
    bool AllowDrag = true;
    bool ShowArrayContent = false;
    // Whether Ctrl was held at the last left press: a drop then copies instead of moving.
    bool CopyMode() const;

    TEditEvent OnBeforeEdit;
    TParamEvent OnAfterEdit;
    // The frame reference is passed for the host's use; the designer ignores it.
    TEditEvent OnBeforeDelete;
    TParamEvent OnAfterDelete;
    // Asked during a drag after the designer's own test; its answer replaces the designer's.
    TDragOverEvent OnParamDragOver;
    // The beep of an edit that has nothing to edit.
    std::function<void()> Beep;

    // Rebuilds the tree; selects the node carrying the object (a param or the design's Params), else expands
    // the root one level. Raises EMacroParamError without a design, leaving the tree as it was.
    void RefreshTree(const TPersistent* Select = nullptr);
    // Sets the node's param and text, and rebuilds its children from the sub-params and, with array content
    // shown, the elements. An element node shows "[n] value" and carries the element mark.
    void UpdateNode(QTreeWidgetItem* Node, TMacroParam* Param, bool Element);
    // The param of the selected node; none for the root or no selection.
    TMacroParam* SelectedParam() const;
    // The param under which Add inserts (none: the design's Params) and its node (none: a top-level insert).
    TMacroParam* SelectedParentParam(QTreeWidgetItem*& Node) const;
    // Edits the param in the dialog of the editor kind; whether the edit ended with OK.
    bool EditParam(TMacroParam* Param);

    // The designer's own Add and Edit, and the handlers the actions run (none: the own ones).
    void AddExecute();
    void EditExecute();
    void SetAddHandler(std::function<void()> Handler);
    void SetEditHandler(std::function<void()> Handler);

    static TMacroParam* ParamOf(const QTreeWidgetItem* Node);
    static bool IsElementNode(const QTreeWidgetItem* Node);
    QTreeWidgetItem* RootNode() const;
    // The node carrying the object (a linear search); none when no node does.
    QTreeWidgetItem* NodeOf(const TPersistent* Object) const;
    QTreeWidgetItem* SelectedNode() const;

    // Whether a drop of the dragged node on the target would be taken.
    bool CanDrop(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target, const QPoint& At);
    // Moves or copies the dragged node's param onto the target as the copy mode says.
    void DropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target);
    // Ends a drag the mouse press started, without dropping (queued after each edit).
    void EndDrag();
    bool Dragging() const;
    void UpdateActions();

    QTreeWidget* tvParams;
    QMenu* pmParams;
    QAction* actAdd;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actRefresh;

private:
    void MakeActions();
    void RunEdit();
    void DeleteExecute();
    void RefreshExecute();
    void PostEndDrag();
    bool EditInWorkflowEditor(TMacroParam* Param, TMacroParamEditorFrame* Editor);
    bool EditInValueEditor(TMacroParam* Param);
    void EditDone(TMacroParam* Param, TMacroParam* Edited);
    void InsertAddedNode(TMacroParam* Added, TMacroParam* Parent, QTreeWidgetItem* ParentNode,
                         QTreeWidgetItem* SiblingNode);
    void PlaceDroppedNode(QTreeWidgetItem* Node, TMacroParam* Dropped, QTreeWidgetItem* Target);

    TMacroParamModel* FDesign = nullptr;
    TMacroParamModel* FModel = nullptr;
    std::function<void()> FAddHandler;
    std::function<void()> FEditHandler;
    TRowDrag* FDrag;
};

}  // namespace brs::editors
