/*
 * Shows the elements of one param as list rows and turns the user's actions into changes of that
 * param. A row holds texts taken when it was made plus a pointer to its element, so after adding
 * or editing the list is rebuilt by RefreshList, not patched. Both actions first go through
 * EditElement, which runs the dialog and reports the change. A host has to call SetParam and then
 * RefreshList, since setting the param alone leaves the old rows standing.
 */
#include "ufMacroParamArrayEditor.h"

#include "ParamLists.h"
#include "RowDrag.h"
#include "dialogMacroParamEdit.h"
#include "uMacroParamEditorHandler.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>

namespace brs::editors {

using namespace macros;

namespace {

constexpr int ValueColumnWidth = 200;
constexpr int QualifierColumnWidth = 100;

// A null list counts as empty, so the loops below can run over the result of an IfAny getter
// without testing it first.
int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

}  // namespace

TfraMacroParamArrayEditor::TfraMacroParamArrayEditor(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamArrayEditor"));
    MakeParamList(this, "lvParam", {tbMain, lvParam, actAdd, actEdit, actDelete, actRefresh, actSelectAll});
    // A sequence keeps its order: its order is its meaning.
    FDrag = new TRowDrag(lvParam, [this] { return FParam && FParam->ParamType != ptSequence; },
                         [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { DropOn(Source, Target); });
    connect(actAdd, &QAction::triggered, this, &TfraMacroParamArrayEditor::AddExecute);
    connect(actEdit, &QAction::triggered, this, &TfraMacroParamArrayEditor::EditExecute);
    connect(actDelete, &QAction::triggered, this, &TfraMacroParamArrayEditor::DeleteExecute);
    connect(actRefresh, &QAction::triggered, this, &TfraMacroParamArrayEditor::RefreshExecute);
    EditOnDoubleClick(lvParam, [this] { EditExecute(); }, [this] { EndDrag(); });
}

TfraMacroParamArrayEditor::~TfraMacroParamArrayEditor() = default;

void TfraMacroParamArrayEditor::UpdateActions() { UpdateFocusShortcuts(this); }

TMacroParam* TfraMacroParamArrayEditor::ElementOf(const QTreeWidgetItem* Row)
{
    return ParamOfRow(Row);
}

QTreeWidgetItem* TfraMacroParamArrayEditor::NewRow(TMacroParam* Element) const
{
    // Cells meet their columns by position alone: the value comes first, then the element's own
    // qualifiers in list order, while the headers come from the qualifiers of the array param.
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
    // Clearing and refilling would otherwise send selection signals while the list is half built;
    // the block lasts until the method returns.
    const QSignalBlocker quiet(lvParam);
    lvParam->clear();
    QStringList headers{TranslateText(QStringLiteral("Value"))};
    const TMacroParams* qualifiers = FParam->QualifiersIfAny();
    // A param with two qualifiers gets three headers, "Value" and the two names, with widths 200,
    // 100 and 100.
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
        // The match is by GUID, ignoring case, not by address, so a different object with the same
        // GUID is left out too. If Select itself is left out, no row gets selected.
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
    // The element joins the array before the dialog opens, so a cancelled dialog has to delete it
    // again.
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

// The current element is read before RefreshList clears the rows, and its new row is then
// selected.
void TfraMacroParamArrayEditor::RefreshExecute() { RefreshList(ElementOf(lvParam->currentItem())); }

void TfraMacroParamArrayEditor::EndDrag() { FDrag->Cancel(); }

bool TfraMacroParamArrayEditor::Dragging() const { return FDrag->Dragging(); }

// Dropping moves the element to the index of the target's element; no change is reported.
void TfraMacroParamArrayEditor::DropOn(QTreeWidgetItem* Source, QTreeWidgetItem* Target)
{
    DropRowOn(lvParam, Source, Target);
}

}  // namespace brs::editors
