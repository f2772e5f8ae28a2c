#include "ufMacroParamArrayEditor.h"

#include "ParamLists.h"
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
    return ParamOfRow(Row);
}

QTreeWidgetItem* TfraMacroParamArrayEditor::NewRow(TMacroParam* Element) const
{
    QStringList texts{Element->StrContent()};
    const TMacroParams* qualifiers = Element->QualifiersIfAny();
    for (int i = 0; i < CountOf(qualifiers); ++i) texts << qualifiers->Items(i)->StrContent();
    return new TParamRow(texts, Element);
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
    if (!EditParamBeside(Element, this)) return false;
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

void TfraMacroParamArrayEditor::DeleteExecute() { DeleteSelectedRows(lvParam, OnChange); }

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
    DropRowOn(lvParam, Source, Target);
}

}  // namespace brs::editors
