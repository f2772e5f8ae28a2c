/*
 * Edits one param that the frame keeps for its whole life, with the model's params as templates
 * and the model's functions as a stock of post functions to append. Initialize fills the option
 * tree and the function box from the model and then calls RefreshParam, which redraws the controls
 * from the param; picking an option assigns it to that same param and calls RefreshParam again.
 * Tree and combo items carry raw pointers to params and functions, so they must be refilled or
 * removed before those objects go. A host can lend its own editor frame, which sits on the second
 * tab until it is given back.
 */
#include "ufMacroParamEditor.h"

#include "RowDrag.h"
#include "dialogMacroParamEdit.h"
#include "uMacroParamEditorHandler.h"

#include "editors/uMacroParamEditorFrame.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs::editors {

using namespace macros;

namespace {

// Holds the object pointer of an item, for the tree rows as well as for the entries of the
// function box.
constexpr int ItemRole = Qt::UserRole + 1;
constexpr int FunctionColumnWidth = 150;
const QSize OptionTreeSize(260, 220);

// Makes a control that its Qt parent owns and deletes; the object name lets it be found by name.
template <class T>
T* Child(QWidget* Parent, const char* Name)
{
    auto* control = new T(Parent);
    control->setObjectName(QLatin1String(Name));
    return control;
}

// Only the hint is translated, the caption is shown as given. An empty hint leaves the button
// without a tooltip, and a null one is not allowed because its first character is read.
QToolButton* Button(QWidget* Parent, const char* Name, const char* Caption, const char* Hint)
{
    auto* button = Child<QToolButton>(Parent, Name);
    button->setText(QLatin1String(Caption));
    if (*Hint) button->setToolTip(TranslateText(QLatin1String(Hint)));
    return button;
}

// The pointer is stored as void*, so no type check happens here: T must be the type that was
// passed to Carry. A null item, or one that carries nothing, gives null.
template <class T>
T* Carried(const QTreeWidgetItem* Item)
{
    return Item ? static_cast<T*>(Item->data(0, ItemRole).value<void*>()) : nullptr;
}

void Carry(QTreeWidgetItem* Item, void* Object) { Item->setData(0, ItemRole, QVariant::fromValue(Object)); }

// Adds one node for each param and calls itself for the sub-params. Parent is null only for the
// outermost call, which puts its nodes at the top level of Tree; a null list ends the recursion.
void AddOptions(QTreeWidgetItem* Parent, QTreeWidget* Tree, const TMacroParams* Params)
{
    for (int i = 0; Params && i < Params->Count(); ++i) {
        TMacroParam* param = Params->Items(i);
        auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
        node->setText(0, param->ParamName);
        Carry(node, param);
        AddOptions(node, Tree, param->SubParamsIfAny());
    }
}

// Searches depth first, testing the node before its children, so of several params with the same
// name the one nearest the top of the tree's order wins. Case is ignored. Node must not be null.
QTreeWidgetItem* FindOption(QTreeWidgetItem* Node, const QString& Name)
{
    if (const TMacroParam* param = Carried<TMacroParam>(Node); param && param->ParamName.compare(Name, Qt::CaseInsensitive) == 0)
        return Node;
    for (int i = 0; i < Node->childCount(); ++i)
        if (QTreeWidgetItem* found = FindOption(Node->child(i), Name)) return found;
    return nullptr;
}

}  // namespace

// The param and the handler exist before the panels are made, because the signal handlers and
// later refreshes use them. MakePanels has to run before SetTargetComponent, since it creates
// pnlEditor.
TfraMacroParamEditor::TfraMacroParamEditor(QWidget* Parent)
    : QWidget(Parent), Beep(&QApplication::beep), FParam(NewObject<TMacroParam>(nullptr)),
      FHandler(std::make_unique<TMacroParamEditorHandler>())
{
    setObjectName(QStringLiteral("fraMacroParamEditor"));
    MakePanels();
    FHandler->SetOrigin(QPoint(8, 5));
    FHandler->SetTargetComponent(pnlEditor);
}

TfraMacroParamEditor::~TfraMacroParamEditor()
{
    // A lent editor goes back to its former parent first; left on tsMore, it would be deleted with
    // this frame's child widgets.
    SetCustomEditor(nullptr);
    // The value editors go before the param they are linked to.
    FHandler->Reset();
}

void TfraMacroParamEditor::MakePanels()
{
    pcMain = Child<QTabWidget>(this, "pcMain");
    tsGeneric = Child<QWidget>(pcMain, "tsGeneric");
    tsMore = Child<QWidget>(pcMain, "tsMore");
    pcMain->addTab(tsGeneric, TranslateText(QStringLiteral("Generic Settings")));
    pcMain->addTab(tsMore, TranslateText(QStringLiteral("More Settings")));
    // The tab bar stays hidden until there is a custom editor to show on the second page.
    ShowTabs(false);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(pcMain);
    // SetCustomEditor adds the lent frame to this layout through tsMore->layout(), so it must
    // exist even while the page is empty.
    new QVBoxLayout(tsMore);

    auto* page = new QVBoxLayout(tsGeneric);
    pnlParam = Child<QWidget>(tsGeneric, "pnlParam");
    auto* paramRow = new QHBoxLayout(pnlParam);
    paramRow->addWidget(new QLabel(TranslateText(QStringLiteral("Parameter")), pnlParam));
    edtParam = Child<QLineEdit>(pnlParam, "edtParam");
    edtParam->setReadOnly(true);
    btnOptions = Button(pnlParam, "btnOptions", "v", "");
    paramRow->addWidget(edtParam, 1);
    paramRow->addWidget(btnOptions);
    pnlEditor = Child<QWidget>(tsGeneric, "pnlEditor");
    page->addWidget(pnlParam);
    page->addWidget(pnlEditor, 1);
    // Both panels are made here but take their place on the page only through the addWidget calls
    // that follow, which put them below the value editors.
    MakeFunctionsPanel(tsGeneric);
    MakeConditionPanel(tsGeneric);
    page->addWidget(pnlFunctions);
    page->addWidget(pnlCondition);

    // The option tree is a child of the frame and belongs to no layout, so it can float over the
    // panels like a drop-down list. DropOptions places it, and the event filter gives it its Enter
    // and Escape keys.
    tvOptions = Child<QTreeWidget>(this, "tvOptions");
    tvOptions->setHeaderHidden(true);
    tvOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvOptions->resize(OptionTreeSize);
    tvOptions->hide();
    tvOptions->installEventFilter(this);
    connect(btnOptions, &QToolButton::clicked, this, &TfraMacroParamEditor::DropOptions);
    connect(tvOptions, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Node) { PickOption(Node); });
}

void TfraMacroParamEditor::MakeFunctionsPanel(QWidget* Page)
{
    pnlFunctions = Child<QWidget>(Page, "pnlFunctions");
    auto* layout = new QVBoxLayout(pnlFunctions);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(TranslateText(QStringLiteral("Post functions...")), pnlFunctions));
    cbFunctions = Child<QComboBox>(pnlFunctions, "cbFunctions");
    auto* tree = new QTreeView(cbFunctions);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    FFunctionItems = new QStandardItemModel(cbFunctions);
    cbFunctions->setModel(FFunctionItems);
    cbFunctions->setView(tree);
    edtParameters = Child<QLineEdit>(pnlFunctions, "edtParameters");
    btnAddFunction = Button(pnlFunctions, "btnAddFunction", "+", "");
    row->addWidget(cbFunctions, 1);
    row->addWidget(edtParameters, 1);
    row->addWidget(btnAddFunction);
    layout->addLayout(row);
    lvFunctions = Child<QTreeWidget>(pnlFunctions, "lvFunctions");
    lvFunctions->setRootIsDecorated(false);
    lvFunctions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFunctions->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFunctions->setHeaderLabels({TranslateText(QStringLiteral("Function Name")), TranslateText(QStringLiteral("Parameters"))});
    lvFunctions->header()->resizeSection(0, FunctionColumnWidth);
    lvFunctions->header()->resizeSection(1, FunctionColumnWidth);
    lvFunctions->setMaximumHeight(100);
    lvFunctions->installEventFilter(this);
    // A dropped row is handed to MoveFunction, which changes the order of the param's functions
    // along with that of the rows.
    new TRowDrag(lvFunctions, [] { return true; },
                 [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { MoveFunction(Source, Target); });
    layout->addWidget(lvFunctions);
    // Typed parameters belong to the function chosen at the time, so choosing another one clears
    // them.
    connect(cbFunctions, &QComboBox::currentIndexChanged, edtParameters, &QLineEdit::clear);
    connect(btnAddFunction, &QToolButton::clicked, this, &TfraMacroParamEditor::AddFunction);
}

void TfraMacroParamEditor::MakeConditionPanel(QWidget* Page)
{
    pnlCondition = Child<QWidget>(Page, "pnlCondition");
    auto* row = new QHBoxLayout(pnlCondition);
    cbConditional = Child<QCheckBox>(pnlCondition, "cbConditional");
    cbConditional->setText(TranslateText(QStringLiteral("Conditional?")));
    cbConditionType = Child<QComboBox>(pnlCondition, "cbConditionType");
    cbConditionType->addItems({QStringLiteral("="), QStringLiteral("<>")});
    edtCondition = Child<QLineEdit>(pnlCondition, "edtCondition");
    edtCondition->setReadOnly(true);
    btnCondition = Button(pnlCondition, "btnCondition", "...", "edit the condition...");
    row->addWidget(cbConditional);
    row->addWidget(cbConditionType);
    row->addWidget(edtCondition, 1);
    row->addWidget(btnCondition);
    // Switching the condition on or off changes the param first; RefreshCondition then shows or
    // hides the other condition controls from the param's new state.
    connect(cbConditional, &QCheckBox::toggled, this, [this](bool Checked) {
        FParam->SetIsCondition(Checked);
        RefreshCondition();
    });
    // The activated signal comes only from a choice by the user, so the setCurrentIndex call in
    // RefreshCondition does not write back to the param. Index 1 is "<>" and gives ctNegative;
    // index 0 is "=" and gives ctPositive.
    connect(cbConditionType, &QComboBox::activated, this, [this](int Index) {
        FParam->ConditionType = Index == 1 ? ctNegative : ctPositive;
    });
    connect(btnCondition, &QToolButton::clicked, this, &TfraMacroParamEditor::EditCondition);
}

void TfraMacroParamEditor::ShowTabs(bool Show) { pcMain->tabBar()->setVisible(Show); }

// Without a model there is nothing to choose from, so the param row, the condition and the
// functions are hidden and just the value editors remain. The function panel also needs at least
// one function in the model. RefreshParam comes after these settings because it narrows the
// visibility of the condition panel further for the current param.
void TfraMacroParamEditor::Initialize()
{
    const bool withModel = FModel != nullptr;
    pnlParam->setVisible(withModel);
    pnlCondition->setVisible(withModel);
    pnlFunctions->setVisible(withModel && FModel->Functions()->Count() > 0);
    if (withModel) {
        FillOptions();
        FillFunctions();
    }
    RefreshParam();
    if (QTreeWidgetItem* top = tvOptions->topLevelItem(0)) top->setExpanded(true);
}

// The nodes point at the model's own params, so Initialize must run again when the model or its
// params are replaced.
void TfraMacroParamEditor::FillOptions()
{
    tvOptions->clear();
    AddOptions(nullptr, tvOptions, FModel->Params());
    if (QTreeWidgetItem* first = tvOptions->topLevelItem(0)) tvOptions->setCurrentItem(first);
}

void TfraMacroParamEditor::FillFunctions()
{
    // With the signals blocked, refilling the box does not clear the parameters the user has
    // typed.
    const QSignalBlocker quiet(cbFunctions);
    FFunctionItems->clear();
    const TMacroParamFunctions* functions = FModel->Functions();
    for (int i = 0; i < functions->Count(); ++i) {
        auto* item = new QStandardItem(functions->Items(i)->CaptionText());
        item->setData(QVariant::fromValue(static_cast<void*>(functions->Items(i))), ItemRole);
        FFunctionItems->appendRow(item);
    }
    // An empty list selects -1, which AddFunction takes as no function.
    cbFunctions->setCurrentIndex(functions->Count() > 0 ? 0 : -1);
}

// Brings the whole frame in line with FParam and must run after any change to the param as a
// whole. Structures and arrays cannot be conditional, so their condition panel is hidden; for
// other types the param's AllowConditional decides, provided there is a model. A custom editor
// gets the param again and is told to reread it.
void TfraMacroParamEditor::RefreshParam()
{
    edtParam->setText(FParam->CaptionText());
    const bool conditionable = !(FParam->ParamType == ptStructure || IsArrayType(FParam->ParamType));
    if (!conditionable) pnlCondition->hide();
    LayOutEditors();
    RefreshFunctions(nullptr);
    if (FModel && conditionable) pnlCondition->setVisible(FParam->AllowConditional);
    RefreshCondition();
    if (FCustomEditor) {
        FCustomEditor->SetParam(FParam.get());
        FCustomEditor->RefreshContent();
        ShowTabs(true);
    }
}

void TfraMacroParamEditor::LayOutEditors()
{
    // The previous editors are dropped and the origin is set back to (8, 5), so the new editor
    // starts at the top of the panel. If the placement then ends at y = 65, for example, the panel
    // gets a minimum height of 70.
    FHandler->Reset();
    FHandler->SetOrigin(QPoint(8, 5));
    FHandler->CreateEditor(FParam.get());
    // The panel is as high as the editors laid out on it.
    pnlEditor->setMinimumHeight(FHandler->Placement().y() + 5);
    FHandler->FocusFirstControl();
}

// Rebuilds the rows from the param's functions; a param without a list leaves the view empty. The
// row of Select becomes current, while null selects none.
void TfraMacroParamEditor::RefreshFunctions(TMacroParamFunction* Select)
{
    lvFunctions->clear();
    const TMacroParamFunctions* functions = FParam->ParamPostFunctionsIfAny();
    for (int i = 0; functions && i < functions->Count(); ++i) {
        TMacroParamFunction* function = functions->Items(i);
        auto* row = new QTreeWidgetItem(lvFunctions, {function->CaptionText(), function->ParameterText()});
        Carry(row, function);
        if (function == Select) lvFunctions->setCurrentItem(row);
    }
}

void TfraMacroParamEditor::RefreshCondition()
{
    const bool conditional = FParam->GetIsCondition();
    {
        // Without the block, setChecked would raise toggled, whose handler sets the condition and
        // calls this method again.
        const QSignalBlocker quiet(cbConditional);
        cbConditional->setChecked(conditional);
    }
    // The condition param is read only while the condition is on; otherwise the field is emptied.
    edtCondition->setText(conditional ? FParam->ConditionParam()->CaptionText() : QString());
    cbConditionType->setCurrentIndex(FParam->ConditionType == ctNegative ? 1 : 0);
    for (QWidget* control : {static_cast<QWidget*>(cbConditionType), static_cast<QWidget*>(edtCondition),
                             static_cast<QWidget*>(btnCondition)})
        control->setVisible(conditional);
}

// Takes the host's editor in exchange for the one shown now, or just gives the current one back
// when Editor is null.
void TfraMacroParamEditor::SetCustomEditor(TMacroParamEditorFrame* Editor)
{
    if (FCustomEditor) {
        // The old editor lets go of the param before it leaves. Its visibility is restored last
        // because setParent hides a widget.
        FCustomEditor->SetParam(nullptr);
        FCustomEditor->setParent(FCustomParent);
        FCustomEditor->setGeometry(FCustomGeometry);
        FCustomEditor->setVisible(FCustomVisible);
    }
    FCustomEditor = Editor;
    if (!Editor) {
        ShowTabs(false);
        return;
    }
    // Parent, visibility and geometry are noted before the move, since setParent and the layout
    // change all three.
    FCustomParent = Editor->parentWidget();
    FCustomVisible = Editor->isVisible();
    FCustomGeometry = Editor->geometry();
    Editor->setParent(tsMore);
    tsMore->layout()->addWidget(Editor);
    Editor->SetParam(FParam.get());
    Editor->RefreshContent();
    ShowTabs(true);
}

// Works as a toggle: a second click on the button closes the tree.
void TfraMacroParamEditor::DropOptions()
{
    if (tvOptions->isVisible()) {
        tvOptions->hide();
        return;
    }
    // The tree opens right under the param field and is shifted left when it would stick out on
    // the right. In a frame 400 wide with a tree of 260, a field at x = 180 gives min(180, 140) =
    // 140. In a frame narrower than the tree the result would be negative, so it is held at 0.
    const QPoint below = edtParam->mapTo(this, QPoint(0, edtParam->height()));
    const int left = std::max(0, std::min(below.x(), width() - tvOptions->width()));
    tvOptions->move(left, below.y());
    tvOptions->raise();
    tvOptions->show();
    tvOptions->setFocus();
    // Puts the cursor on the option named like the current param; without a match the earlier
    // selection stays.
    for (int i = 0; i < tvOptions->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = FindOption(tvOptions->topLevelItem(i), FParam->ParamName)) {
            tvOptions->setCurrentItem(found);
            break;
        }
}

void TfraMacroParamEditor::PickOption(QTreeWidgetItem* Node)
{
    TMacroParam* option = OptionOf(Node);
    const QTreeWidgetItem* selected = tvOptions->currentItem();
    // An option with children only groups others and cannot be picked. The test looks at the
    // current item, which is also what the Enter key passes in.
    if (!option || (selected && selected->childCount() > 0)) return;
    // The option is assigned to the existing param rather than put in its place, so pointers to
    // FParam held elsewhere stay valid. The controls still show the old contents until
    // RefreshParam.
    FParam->CleanAssignParam(option);
    RefreshParam();
    tvOptions->hide();
}

void TfraMacroParamEditor::AddFunction()
{
    const int index = cbFunctions->currentIndex();
    auto* source = index >= 0 ? static_cast<TMacroParamFunction*>(FFunctionItems->item(index)->data(ItemRole).value<void*>())
                              : nullptr;
    if (!source) return;
    // The new function is added to the param's own list and filled from the model's one, which
    // stays as it is. The typed parameters are set after the assignment, which could otherwise
    // overwrite them.
    TMacroParamFunction* copy = FParam->ParamPostFunctions()->Add();
    copy->AssignButGUID(source);
    copy->Parameters = Variant(edtParameters->text());
    RefreshFunctions(copy);
}

void TfraMacroParamEditor::DeleteFunction()
{
    QTreeWidgetItem* row = lvFunctions->currentItem();
    TMacroParamFunction* function = FunctionOf(row);
    if (!function) return;
    const QString question = TranslateText(QStringLiteral("Are you sure you want to delete function \"%s\"?"));
    // The name is put in after the translation, so the lookup sees the fixed text. Any answer but
    // Yes keeps the function.
    if (MessageDlg(QString(question).replace(QStringLiteral("%s"), function->CaptionText()), mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
        return;
    // The row goes first, so no row is left carrying a pointer to a deleted function.
    delete row;
    delete function;  // leaves ParamPostFunctions as it goes
}

// Dropping a row on itself, or where either row has no function, changes nothing. Otherwise the
// function takes the index of the one it was dropped on: dragging the row at 0 onto the row at 2
// asks for index 2. The row is then moved to match, without a rebuild of the list.
void TfraMacroParamEditor::MoveFunction(QTreeWidgetItem* Source, QTreeWidgetItem* Target)
{
    TMacroParamFunction* function = FunctionOf(Source);
    TMacroParamFunction* over = FunctionOf(Target);
    if (!function || !over || function == over) return;
    function->SetIndex(over->Index());
    MoveRow(lvFunctions, Source, Target);
    lvFunctions->setFocus();
}

void TfraMacroParamEditor::EditCondition()
{
    if (!FParam->GetIsCondition()) {
        if (Beep) Beep();
        return;
    }
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->PlaceBeside(this);
    // The dialog works on its own param, filled from the current condition. Any result but mrOk
    // returns before SetConditionParam, so cancelling leaves the condition as it was.
    dialog->Param()->Assign(FParam->ConditionParam());
    if (dialog->exec() != mrOk) return;
    FParam->SetConditionParam(dialog->Param());
    edtCondition->setText(FParam->ConditionParam()->CaptionText());
}

TMacroParamFunction* TfraMacroParamEditor::FunctionOf(const QTreeWidgetItem* Row) { return Carried<TMacroParamFunction>(Row); }
TMacroParam* TfraMacroParamEditor::OptionOf(const QTreeWidgetItem* Node) { return Carried<TMacroParam>(Node); }

// Tells the event filter whether the key was used. Enter counts as used even when PickOption
// refuses the node, so the tree never sees it.
bool TfraMacroParamEditor::OptionsKey(int Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        PickOption(tvOptions->currentItem());
        return true;
    }
    if (Key == Qt::Key_Escape) {
        tvOptions->hide();
        return true;
    }
    return false;
}

// The event type is tested before the cast to QKeyEvent, which is valid only for key events.
// Returning true keeps the key from the watched widget; everything else goes on to the base class.
bool TfraMacroParamEditor::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == tvOptions && Event->type() == QEvent::KeyPress && OptionsKey(static_cast<QKeyEvent*>(Event)->key()))
        return true;
    if (Watched == lvFunctions && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        DeleteFunction();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace brs::editors
