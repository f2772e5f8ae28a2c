/*
 * Shows a design's params as a tree and carries the user's adding, editing, deleting and dragging
 * over to the model. RefreshTree builds the tree from the design; after that each operation
 * changes the params first or alongside and patches just the nodes concerned, so tree order and
 * list order must be kept in step by hand. Nodes point at params without owning them, and the
 * selected node decides what an action works on. Edits run in a dialog on a copy, which EditDone
 * assigns back on OK. A host can step in through the callbacks before and after an operation, or
 * replace the add and edit actions.
 */
#include "ufMacroParamDesigner.h"

#include "ParamLists.h"
#include "RowDrag.h"
#include "dialogMacroParamEdit.h"
#include "dialogMacroParamEditor.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace brs::editors {

using namespace macros;

namespace {

// A node that carries its object (the design's Params at the root, else one param) and the element mark.
class TParamNode : public QTreeWidgetItem {
public:
    // Both constructors pass UserType because AsNode tests for it before its static cast; a node
    // made without it would be treated as carrying nothing.
    explicit TParamNode(TPersistent* Object) : QTreeWidgetItem(UserType), FObject(Object) {}
    TParamNode(TPersistent* Object, const QString& Text, bool IsElement)
        : QTreeWidgetItem(QStringList{Text}, UserType), Element(IsElement), FObject(Object)
    {
    }
    TPersistent* Object() const { return FObject; }
    void SetObject(TPersistent* Value) { FObject = Value; }
    bool Element = false;

private:
    // Not owned: deleting a node leaves its object alone, so whoever deletes the object must also
    // see that its node goes.
    TPersistent* FObject;
};

TParamNode* AsNode(const QTreeWidgetItem* Item)
{
    return Item && Item->type() == QTreeWidgetItem::UserType ? static_cast<TParamNode*>(const_cast<QTreeWidgetItem*>(Item))
                                                              : nullptr;
}

int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

// The designer's actions: enabled by the focus of the tree (and a selected node for Edit and Delete).
struct TDesignerAction {
    // A pointer to member lets one static table serve every designer instance, both for making the
    // actions and for enabling them.
    QAction* TfraMacroParamDesigner::*Field;
    TParamActionRow Row;
    bool NeedsNode;
};

const TDesignerAction DesignerActions[] = {
    {&TfraMacroParamDesigner::actAdd, {"actAdd", "&Add", "add a new item...", QKeySequence(Qt::Key_Insert), false}, false},
    {&TfraMacroParamDesigner::actEdit, {"actEdit", "&Edit", "edit selected item...", QKeySequence(Qt::Key_Return), false}, true},
    {&TfraMacroParamDesigner::actDelete,
     {"actDelete", "&Delete", "delete selected item...", QKeySequence(Qt::Key_Delete), false}, true},
    {&TfraMacroParamDesigner::actRefresh,
     {"actRefresh", "&Refresh", "refresh the content...", QKeySequence(Qt::Key_F5), false}, false},
};

// A node counts as its own descendant here, so this one test refuses a drop on the dragged node
// itself as well as on anything below it.
bool DescendsFrom(const QTreeWidgetItem* Node, const QTreeWidgetItem* Ancestor)
{
    for (const QTreeWidgetItem* n = Node; n; n = n->parent())
        if (n == Ancestor) return true;
    return false;
}

}  // namespace

TfraMacroParamDesigner::TfraMacroParamDesigner(QWidget* Parent) : QWidget(Parent), Beep(&QApplication::beep)
{
    setObjectName(QStringLiteral("fraMacroParamDesigner"));
    tvParams = new QTreeWidget(this);
    tvParams->setObjectName(QStringLiteral("tvParams"));
    tvParams->setHeaderHidden(true);
    tvParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvParams->setSelectionMode(QAbstractItemView::SingleSelection);
    tvParams->setUniformRowHeights(true);
    tvParams->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvParams);
    // The three callbacks answer whether a drag may start, carry out the drop, and tell whether a
    // given target is acceptable.
    FDrag = new TRowDrag(
        tvParams, [this] { return AllowDrag; },
        [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { DropOn(Source, Target); },
        [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target, const QPoint& At) { return CanDrop(Source, Target, At); });
    // Has to come before UpdateActions below, which uses the action pointers this call fills in.
    MakeActions();
    connect(tvParams, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmParams->popup(tvParams->viewport()->mapToGlobal(At)); });
    connect(tvParams, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Node) {
        // A node with children is left to the tree's own double-click behaviour, which expands or
        // collapses it.
        if (Node->childCount() == 0) RunEdit();
    });
    // The actions depend on where the focus is, and it can move to or from widgets outside this
    // frame, hence the application-wide signal.
    connect(qApp, &QApplication::focusChanged, this, &TfraMacroParamDesigner::UpdateActions);
    connect(tvParams, &QTreeWidget::itemSelectionChanged, this, &TfraMacroParamDesigner::UpdateActions);
    UpdateActions();
}

TfraMacroParamDesigner::~TfraMacroParamDesigner()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
}

void TfraMacroParamDesigner::MakeActions()
{
    pmParams = new QMenu(this);
    pmParams->setObjectName(QStringLiteral("pmParams"));
    for (const TDesignerAction& a : DesignerActions) this->*a.Field = MakeParamAction(this, a.Row);
    pmParams->addAction(actAdd);
    pmParams->addSeparator();
    pmParams->addAction(actEdit);
    pmParams->addAction(actDelete);
    pmParams->addSeparator();
    pmParams->addAction(actRefresh);
    // The handler is looked up when the action fires, so a host may set or clear it at any time
    // after construction.
    connect(actAdd, &QAction::triggered, this, [this] {
        if (FAddHandler)
            FAddHandler();
        else
            AddExecute();
    });
    connect(actEdit, &QAction::triggered, this, &TfraMacroParamDesigner::RunEdit);
    connect(actDelete, &QAction::triggered, this, &TfraMacroParamDesigner::DeleteExecute);
    connect(actRefresh, &QAction::triggered, this, &TfraMacroParamDesigner::RefreshExecute);
}

void TfraMacroParamDesigner::RunEdit()
{
    if (FEditHandler)
        FEditHandler();
    else
        EditExecute();
}

void TfraMacroParamDesigner::SetAddHandler(std::function<void()> Handler) { FAddHandler = std::move(Handler); }
void TfraMacroParamDesigner::SetEditHandler(std::function<void()> Handler) { FEditHandler = std::move(Handler); }

void TfraMacroParamDesigner::UpdateActions()
{
    const bool focused = HasFocusWithin(tvParams);
    // The root counts as a node too, so Edit and Delete are enabled on it; EditExecute then beeps
    // and DeleteExecute returns, as the root has no param.
    const bool node = SelectedNode() != nullptr;
    for (const TDesignerAction& a : DesignerActions) (this->*a.Field)->setEnabled(focused && (!a.NeedsNode || node));
}

bool TfraMacroParamDesigner::CopyMode() const { return FDrag->PressModifiers().testFlag(Qt::ControlModifier); }

// Callers read the null result for the root as the top level of the design: DropOn and AddExecute
// then work on the design's own Params.
TMacroParam* TfraMacroParamDesigner::ParamOf(const QTreeWidgetItem* Node)
{
    const TParamNode* node = AsNode(Node);
    // The root carries the design's Params; only the nodes below it carry a param.
    return node && Node->parent() ? static_cast<TMacroParam*>(node->Object()) : nullptr;
}

bool TfraMacroParamDesigner::IsElementNode(const QTreeWidgetItem* Node)
{
    const TParamNode* node = AsNode(Node);
    return node && node->Element;
}

// Null until RefreshTree has filled the tree for the first time.
QTreeWidgetItem* TfraMacroParamDesigner::RootNode() const { return tvParams->topLevelItem(0); }

QTreeWidgetItem* TfraMacroParamDesigner::SelectedNode() const
{
    const QList<QTreeWidgetItem*> selected = tvParams->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Searches the whole tree and compares by address, so a copy of a param is not found; the design's
// Params object finds the root.
QTreeWidgetItem* TfraMacroParamDesigner::NodeOf(const TPersistent* Object) const
{
    if (!Object) return nullptr;
    for (QTreeWidgetItemIterator it(tvParams); *it; ++it)
        if (const TParamNode* node = AsNode(*it); node && node->Object() == Object) return *it;
    return nullptr;
}

void TfraMacroParamDesigner::RefreshTree(const TPersistent* Select)
{
    // Thrown before anything is cleared, so a failed refresh leaves the old tree as it was.
    if (!FDesign) throw EMacroParamError(TranslateText(QStringLiteral("No design specified")));
    tvParams->setUpdatesEnabled(false);
    // Blocks itemSelectionChanged while the tree is rebuilt, which is why UpdateActions has to be
    // called explicitly at the end.
    const QSignalBlocker quiet(tvParams);
    tvParams->clear();
    auto* root = new TParamNode(FDesign->Params());
    root->setText(0, FModel ? FModel->ModelName : QString());
    TMacroParams* params = FDesign->Params();
    QList<QTreeWidgetItem*> children;
    for (int i = 0; i < params->Count(); ++i) {
        auto* node = new TParamNode(params->Items(i));
        UpdateNode(node, params->Items(i), false);
        children << node;
    }
    root->addChildren(children);
    tvParams->addTopLevelItem(root);
    tvParams->setCurrentItem(root);
    // NodeOf walks the widget, so the search works only once the root has been added. If nothing
    // is found, the root stays current and is opened to show the first level.
    if (QTreeWidgetItem* node = Select ? NodeOf(Select) : nullptr)
        tvParams->setCurrentItem(node);
    else
        root->setExpanded(true);
    tvParams->setUpdatesEnabled(true);
    UpdateActions();
}

namespace {

// A node's text: the param's caption, or for an array element its place (Index, from 0, given by the caller:
// looked up for each of thousands of elements it would cost the square of their number) and value.
QString NodeText(const TMacroParam* Param, bool Element, int Index)
{
    if (!Element) return Param->CaptionText();
    // Index counts from 0 and the label from 1: index 0 with the content abc gives "[1] abc".
    return QLatin1Char('[') + QString::number(Index + 1) + QStringLiteral("] ") + Param->StrContent();
}

}  // namespace

// Work through a stack of nodes rather than by recursion: designs may nest as deep as the model files allow.
// Each child is made with its text, as a plain tree item is, and then takes its own children in turn.
void TfraMacroParamDesigner::UpdateNode(QTreeWidgetItem* Node, TMacroParam* Param, bool Element)
{
    TParamNode* top = AsNode(Node);
    if (!top) return;
    // Only the top node has to look up its index; the nodes below get theirs from the loop
    // counter.
    top->setText(0, NodeText(Param, Element, Element ? Param->Index() : 0));
    top->SetObject(Param);
    top->Element = Element;
    if (top->childCount() > 0) qDeleteAll(top->takeChildren());
    // The last node pushed is handled first, but the order on screen is unaffected, since each
    // node's children are attached together in list order.
    std::vector<TParamNode*> pending{top};
    while (!pending.empty()) {
        TParamNode* node = pending.back();
        pending.pop_back();
        auto* param = static_cast<TMacroParam*>(node->Object());
        const TMacroParams* subs = param->SubParamsIfAny();
        // Content is listed only if the elements are not arrays themselves, so an array of arrays
        // shows no element nodes.
        const TMacroParams* elements =
            ShowArrayContent && !IsArrayType(param->ArrayElementParamType) ? param->ArrayContentIfAny() : nullptr;
        const int count = CountOf(subs) + CountOf(elements);
        if (count == 0) continue;
        QList<QTreeWidgetItem*> children;
        children.reserve(count);
        // Sub-params come before elements: two sub-params and three elements give five children,
        // the last three labelled [1] to [3].
        for (const TMacroParams* list : {subs, elements}) {
            const bool asElements = list == elements;
            for (int i = 0; i < CountOf(list); ++i) {
                auto* child = new TParamNode(list->Items(i), NodeText(list->Items(i), asElements, i), asElements);
                children << child;
                pending.push_back(child);
            }
        }
        node->addChildren(children);
    }
}

TMacroParam* TfraMacroParamDesigner::SelectedParam() const { return ParamOf(SelectedNode()); }

// Finds where a new param belongs. A selected condition is itself the parent; any other param
// yields the parent of its node. For a param directly under the root both Node and the result are
// null, and with the root or nothing selected the result is null as well, meaning the design's own
// list.
TMacroParam* TfraMacroParamDesigner::SelectedParentParam(QTreeWidgetItem*& Node) const
{
    QTreeWidgetItem* selected = SelectedNode();
    TMacroParam* param = ParamOf(selected);
    if (!param || param->GetIsCondition()) {
        Node = selected;
        return param;
    }
    Node = selected->parent() == RootNode() ? nullptr : selected->parent();
    return ParamOf(Node);
}

bool TfraMacroParamDesigner::EditParam(TMacroParam* Param)
{
    if (!Param) return false;
    TMacroParamEditorFrame* editor = nullptr;
    bool cancel = false;
    // The handler may supply an editor frame or cancel. The frame is used by the workflow editor
    // only, which runs when EditorKind is 0.
    if (OnBeforeEdit) OnBeforeEdit(Param, editor, cancel);
    if (cancel) return false;
    const bool ok = EditorKind == 0 ? EditInWorkflowEditor(Param, editor) : EditInValueEditor(Param);
    PostEndDrag();
    return ok;
}

bool TfraMacroParamDesigner::EditInWorkflowEditor(TMacroParam* Param, TMacroParamEditorFrame* Editor)
{
    std::unique_ptr<TdlgMacroParamEditor> dialog(NewForm<TdlgMacroParamEditor>(this));
    dialog->SetModel(FModel);
    // The dialog works on a copy, so cancelling leaves Param untouched; the copy lives in the
    // dialog, so EditDone must run before the dialog is freed.
    dialog->Param()->Assign(Param);
    dialog->SetCustomEditor(Editor);
    const bool ok = dialog->exec() == mrOk;
    if (ok) EditDone(Param, dialog->Param());
    // The host's editor goes back where it came from before the dialog goes.
    dialog->SetCustomEditor(nullptr);
    return ok;
}

bool TfraMacroParamDesigner::EditInValueEditor(TMacroParam* Param)
{
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->SetKey(PlacementKey(Param, false));
    dialog->Param()->Assign(Param);
    if (dialog->exec() != mrOk) return false;
    EditDone(Param, dialog->Param());
    return true;
}

void TfraMacroParamDesigner::EditDone(TMacroParam* Param, TMacroParam* Edited)
{
    // Events still queued are handled while Param holds its old content.
    QApplication::processEvents();
    Param->Assign(Edited);
    // The handler runs before the node is rebuilt, so whatever it changes in the param shows in
    // the tree. A param that is just being added has no node yet; InsertAddedNode makes it later.
    if (OnAfterEdit) OnAfterEdit(Param);
    if (QTreeWidgetItem* node = NodeOf(Param)) UpdateNode(node, Param, IsElementNode(node));
}

void TfraMacroParamDesigner::AddExecute()
{
    if (!FDesign) return;
    QTreeWidgetItem* parentNode = nullptr;
    TMacroParam* parent = SelectedParentParam(parentNode);
    TMacroParam* sibling = SelectedParam();
    // From here the selection plays one of two parts. A condition or an array takes the new param
    // inside itself; any other param is a sibling, before which the new one is placed.
    if (sibling && sibling->GetIsCondition()) sibling = nullptr;
    if (sibling && IsArrayType(sibling->ParamType)) {
        parent = sibling;
        parentNode = SelectedNode();
        sibling = nullptr;
    }
    TMacroParam* added = nullptr;
    if (!parent) {
        added = FDesign->Params()->Add();
    } else if (!IsArrayType(parent->ParamType)) {
        added = parent->SubParams()->Add();
        // A new sub-param starts as a copy of the model's first param, if the model has one.
        if (FModel && FModel->Params()->Count() > 0) added->Assign(FModel->Params()->Items(0));
    } else {
        added = parent->AddArrayElement(parent->ParamContent);
    }
    if (!added) return;
    // An element node's param sits in another list than the new one: no place to take there.
    if (sibling && sibling->Collection() != added->Collection()) sibling = nullptr;
    // With the sibling at index 2 the new param takes 2 and the sibling moves to 3.
    if (sibling) added->SetIndex(sibling->Index());
    QTreeWidgetItem* siblingNode = sibling ? SelectedNode() : nullptr;
    // False also comes from an OnBeforeEdit handler that cancels, so the param added above is
    // removed in that case too.
    if (!EditParam(added)) {
        delete added;  // leaves its list as it goes
        return;
    }
    InsertAddedNode(added, parent, parentNode, siblingNode);
}

void TfraMacroParamDesigner::InsertAddedNode(TMacroParam* Added, TMacroParam* Parent, QTreeWidgetItem* ParentNode,
                                             QTreeWidgetItem* SiblingNode)
{
    auto* node = new TParamNode(Added);
    UpdateNode(node, Added, Parent && IsArrayType(Parent->ParamType));
    QTreeWidgetItem* under = SiblingNode ? SiblingNode->parent() : ParentNode ? ParentNode : RootNode();
    // Without a root there is nowhere to show the node; the param itself stays in the model.
    if (!under) {
        delete node;
        return;
    }
    if (SiblingNode)
        under->insertChild(under->indexOfChild(SiblingNode), node);
    else
        under->addChild(node);
    if (under->childCount() > 0 && !under->isExpanded()) under->setExpanded(true);
}

void TfraMacroParamDesigner::EditExecute()
{
    TMacroParam* param = SelectedParam();
    // Covers the root and an empty selection as well as a fixed condition.
    if (!param || param->FixedCondition) {
        if (Beep) Beep();
        return;
    }
    EditParam(param);
}

void TfraMacroParamDesigner::DeleteExecute()
{
    TMacroParam* param = SelectedParam();
    if (!param) return;
    const QString question = TranslateText(QStringLiteral("Are you sure you want to delete parameter %s?"));
    if (MessageDlg(QString(question).replace(QStringLiteral("%s"), param->CaptionText()), mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
        return;
    TMacroParamEditorFrame* ignored = nullptr;
    bool cancel = false;
    if (OnBeforeDelete) OnBeforeDelete(param, ignored, cancel);
    if (cancel) return;
    // The order matters: the node goes while its param still exists, then the param leaves its
    // list, so OnAfterDelete sees a param that is alive but no longer part of the design. It must
    // not keep the pointer, which dies right after.
    delete SelectedNode();
    param->SetCollection(nullptr);
    if (OnAfterDelete) OnAfterDelete(param);
    delete param;
    UpdateActions();
}

// The error of a refresh without a design is the user's to see: the action has no caller to pass it to.
void TfraMacroParamDesigner::RefreshExecute()
{
    try {
        RefreshTree(nullptr);
    } catch (const EMacroParamError& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

void TfraMacroParamDesigner::PostEndDrag()
{
    // Queued, so the drag ends only after the event being handled now is finished; Qt drops the
    // call if this frame is destroyed first.
    QMetaObject::invokeMethod(this, &TfraMacroParamDesigner::EndDrag, Qt::QueuedConnection);
}

void TfraMacroParamDesigner::EndDrag() { FDrag->Cancel(); }

bool TfraMacroParamDesigner::Dragging() const { return FDrag->Dragging(); }

bool TfraMacroParamDesigner::CanDrop(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target, const QPoint& At)
{
    // The root cannot be dragged, having no param, but it is a valid target. OnParamDragOver has
    // the last word and may overrule the result either way; DropOn still checks for descendants
    // itself.
    bool accept = ParamOf(Dragged) && AsNode(Target) && !DescendsFrom(Target, Dragged);
    if (OnParamDragOver) OnParamDragOver(Dragged, Target, At.x(), At.y(), dsDragMove, accept);
    return accept;
}

void TfraMacroParamDesigner::DropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target)
{
    TMacroParam* param = ParamOf(Dragged);
    if (!param || !FDesign || Dragged == Target || DescendsFrom(Target, Dragged)) return;
    const bool copying = CopyMode();
    TMacroParam* over = ParamOf(Target);
    TMacroParam* dropped = nullptr;
    if (!over) {
        TMacroParams* params = FDesign->Params();
        dropped = static_cast<TMacroParam*>(copying ? param->CopyTo(params, true) : param->MoveTo(params, true));
        if (dropped) dropped->SetIndex(params->Count() - 1);
    } else if (!copying && over->GetIsCondition()) {
        // Last, also for a param that was in the condition already.
        TMacroParams* subs = over->SubParams();
        dropped = static_cast<TMacroParam*>(param->MoveTo(subs, true));
        if (dropped) dropped->SetIndex(subs->Count() - 1);
    } else {
        auto* list = static_cast<TOMClass*>(over->Collection());
        // Read before the move, which can shift the target. Moving index 0 onto index 3 of the
        // same list puts the target at 2 and the param at 3, after it; moving 3 onto 1 puts the
        // param at 1 and the target at 2.
        const int index = over->Index();
        dropped = static_cast<TMacroParam*>(copying ? param->CopyTo(list, true) : param->MoveTo(list, true));
        if (dropped) dropped->SetIndex(index);
    }
    if (!dropped) return;
    auto* node = new TParamNode(dropped);
    node->setText(0, Dragged->text(0));
    node->Element = IsElementNode(Dragged);
    // A moved param keeps its sub-tree; a copy shows its children once the tree is refreshed.
    if (!copying) {
        // The children must be taken out before the old node is deleted, as a tree item deletes
        // its children with it. The old node must be gone before PlaceDroppedNode counts
        // positions.
        node->addChildren(Dragged->takeChildren());
        delete Dragged;
    }
    PlaceDroppedNode(node, dropped, Target);
    tvParams->setCurrentItem(node);
}

// The new node goes where the model put its param: last under the root or under a condition it moved into,
// else beside the target, on the side its index took.
void TfraMacroParamDesigner::PlaceDroppedNode(QTreeWidgetItem* Node, TMacroParam* Dropped, QTreeWidgetItem* Target)
{
    TMacroParam* over = ParamOf(Target);
    // Lists that differ mean the param went into the condition it was dropped on, so the node
    // belongs under the target, not beside it.
    if (!over || Dropped->Collection() != over->Collection()) {
        Target->addChild(Node);
        return;
    }
    QTreeWidgetItem* under = Target->parent();
    const int at = under->indexOfChild(Target);
    // With A, B, C, D and A dropped on D, the old node is already gone, so D stands at 2. A has
    // index 3 and D index 2 in the model, so A is inserted at 3, giving B, C, D, A in both.
    under->insertChild(Dropped->Index() < over->Index() ? at : at + 1, Node);
}

}  // namespace brs::editors
