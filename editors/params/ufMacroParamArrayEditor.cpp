#include "ufMacroParamArrayEditor.h"

#include "ParamActions.h"
#include "RowDrag.h"
#include "dialogMacroParamEdit.h"
#include "uMacroParamEditorHandler.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs::editors {

using namespace macros;

namespace {

// A row that carries its element (kept in the row itself: a role value would cost each row two allocations).
class TElementRow : public QTreeWidgetItem {
public:
    TElementRow(const QStringList& Texts, TMacroParam* Element) : QTreeWidgetItem(Texts, UserType), FElement(Element) {}
    TMacroParam* Element() const { return FElement; }

private:
    TMacroParam* FElement;
};
constexpr int ValueColumnWidth = 200;
constexpr int QualifierColumnWidth = 100;

int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

}  // namespace

TfraMacroParamArrayEditor::TfraMacroParamArrayEditor(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamArrayEditor"));
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    lvParam = new QTreeWidget(this);
    lvParam->setObjectName(QStringLiteral("lvParam"));
    lvParam->setRootIsDecorated(false);
    lvParam->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvParam->setUniformRowHeights(true);
    // A sequence keeps its order: its order is its meaning.
    FDrag = new TRowDrag(lvParam, [this] { return FParam && FParam->ParamType != ptSequence; },
                         [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { DropOn(Source, Target); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(lvParam, 1);
    MakeActions();
    connect(lvParam, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Row) {
        PostEndDrag();
        lvParam->setCurrentItem(Row);
        EditExecute();
        PostEndDrag();
    });
    connect(qApp, &QApplication::focusChanged, this, &TfraMacroParamArrayEditor::UpdateActions);
    connect(lvParam, &QTreeWidget::itemSelectionChanged, this, &TfraMacroParamArrayEditor::UpdateActions);
    UpdateActions();
}

TfraMacroParamArrayEditor::~TfraMacroParamArrayEditor() = default;

void TfraMacroParamArrayEditor::MakeActions()
{
    QAction** fields[ListActionCount] = {&actAdd, &actEdit, &actDelete, &actRefresh, &actSelectAll};
    for (int i = 0; i < ListActionCount; ++i) *fields[i] = MakeParamAction(this, ListActionRows[i]);
    for (QAction* action : {actAdd, actEdit, actDelete}) tbMain->addAction(action);
    tbMain->addSeparator();
    tbMain->addAction(actRefresh);
    connect(actAdd, &QAction::triggered, this, &TfraMacroParamArrayEditor::AddExecute);
    connect(actEdit, &QAction::triggered, this, &TfraMacroParamArrayEditor::EditExecute);
    connect(actDelete, &QAction::triggered, this, &TfraMacroParamArrayEditor::DeleteExecute);
    connect(actRefresh, &QAction::triggered, this, &TfraMacroParamArrayEditor::RefreshExecute);
    connect(actSelectAll, &QAction::triggered, lvParam, &QTreeWidget::selectAll);
}

void TfraMacroParamArrayEditor::UpdateActions() { UpdateFocusShortcuts(this); }

TMacroParam* TfraMacroParamArrayEditor::ElementOf(const QTreeWidgetItem* Row)
{
    return Row && Row->type() == QTreeWidgetItem::UserType ? static_cast<const TElementRow*>(Row)->Element() : nullptr;
}

QTreeWidgetItem* TfraMacroParamArrayEditor::NewRow(TMacroParam* Element) const
{
    QStringList texts{Element->StrContent()};
    const TMacroParams* qualifiers = Element->QualifiersIfAny();
    for (int i = 0; i < CountOf(qualifiers); ++i) texts << qualifiers->Items(i)->StrContent();
    return new TElementRow(texts, Element);
}

void TfraMacroParamArrayEditor::RefreshList(TMacroParam* Select)
{
    if (!FParam) return;
    TMacroParamEditorHandler::LinkParam(this, FParam);
    lvParam->setUpdatesEnabled(false);
    const QSignalBlocker quiet(lvParam);
    lvParam->clear();
    QStringList headers{TranslateText(QStringLiteral("Value"))};
    const TMacroParams* qualifiers = FParam->QualifiersIfAny();
    for (int i = 0; i < CountOf(qualifiers); ++i) headers << qualifiers->Items(i)->ParamName;
    lvParam->setColumnCount(static_cast<int>(headers.size()));
    lvParam->setHeaderLabels(headers);
    lvParam->header()->resizeSection(0, ValueColumnWidth);
    for (int i = 1; i < headers.size(); ++i) lvParam->header()->resizeSection(i, QualifierColumnWidth);
    const TMacroParams* elements = FParam->ArrayContentIfAny();
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; i < CountOf(elements); ++i) {
        TMacroParam* element = elements->Items(i);
        if (FExcludeParam && element->GUID().compare(FExcludeParam->GUID(), Qt::CaseInsensitive) == 0) continue;
        QTreeWidgetItem* row = NewRow(element);
        rows << row;
        if (element == Select) selected = row;
    }
    lvParam->addTopLevelItems(rows);
    if (selected) {
        selected->setSelected(true);
        lvParam->setCurrentItem(selected);
        lvParam->scrollToItem(selected);
    }
    lvParam->setUpdatesEnabled(true);
}

bool TfraMacroParamArrayEditor::EditElement(TMacroParam* Element)
{
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->SetKey(PlacementKey(Element, true));
    dialog->PlaceBeside(this);
    dialog->Param()->Assign(Element);
    if (dialog->exec() != mrOk) return false;
    Element->Assign(dialog->Param());
    if (OnChange) OnChange(Element);
    return true;
}

void TfraMacroParamArrayEditor::AddExecute()
{
    if (!FParam) return;
    TMacroParam* element = FParam->AddArrayElement(FParam->ParamContent);
    if (!element) return;
    if (!EditElement(element)) {
        delete element;
        return;
    }
    RefreshList(element);
    lvParam->setFocus();
}

void TfraMacroParamArrayEditor::EditExecute()
{
    TMacroParam* element = ElementOf(lvParam->currentItem());
    if (element && EditElement(element)) RefreshList(element);
}

void TfraMacroParamArrayEditor::DeleteExecute()
{
    const QList<QTreeWidgetItem*> selected = lvParam->selectedItems();
    if (selected.isEmpty()) return;
    const QString question =
        TranslateText(QStringLiteral("Are you sure you want to permanently remove the selected %d items from the list?"));
    if (MessageDlg(QString(question).replace(QStringLiteral("%d"), QString::number(selected.size())), mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
        return;
    for (int i = lvParam->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = lvParam->topLevelItem(i);
        TMacroParam* element = ElementOf(row);
        if (!row->isSelected() || !element) continue;
        if (OnChange) OnChange(element);
        delete lvParam->takeTopLevelItem(i);
        delete element;  // leaves ArrayContent as it goes
    }
}

void TfraMacroParamArrayEditor::RefreshExecute() { RefreshList(ElementOf(lvParam->currentItem())); }

void TfraMacroParamArrayEditor::PostEndDrag()
{
    QMetaObject::invokeMethod(this, &TfraMacroParamArrayEditor::EndDrag, Qt::QueuedConnection);
}

void TfraMacroParamArrayEditor::EndDrag() { FDrag->Cancel(); }

bool TfraMacroParamArrayEditor::Dragging() const { return FDrag->Dragging(); }

// Dropping moves the element to the index of the target's element; no change is reported.
void TfraMacroParamArrayEditor::DropOn(QTreeWidgetItem* Source, QTreeWidgetItem* Target)
{
    TMacroParam* element = ElementOf(Source);
    TMacroParam* over = ElementOf(Target);
    if (!element || !over) return;
    element->SetIndex(over->Index());
    MoveRow(lvParam, Source, Target);
}

}  // namespace brs::editors
