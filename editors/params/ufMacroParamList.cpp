/*
 * Shows a macro param collection as a three-column tree and rebuilds the whole tree after each
 * change it makes through its own Add and Edit. The Add and Edit actions go through RunAdd and
 * RunEdit, which prefer a host's handler and otherwise call AddExecute or EditExecute. Those two
 * edit through EditItem and then pass the param to RefreshList so that its row is selected again.
 * Rows are tied to params by pointer, which is how the focused row leads back to its param.
 * SetParam only stores the pointer, so RefreshList has to follow it before the tree shows the new
 * collection.
 */
#include "ufMacroParamList.h"

#include "ParamLists.h"
#include "RowDrag.h"
#include "dialogMacroParamEdit.h"

#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>

namespace brs::editors {

using namespace macros;

namespace {
constexpr int ColumnWidth = 150;
}  // namespace

TfraMacroParamList::TfraMacroParamList(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamList"));
    MakeParamList(this, "lvParams", {tbMain, lvParams, actAdd, actEdit, actDelete, actRefresh, actSelectAll});
    lvParams->setHeaderLabels({TranslateText(QStringLiteral("Name")), TranslateText(QStringLiteral("Command")),
                               TranslateText(QStringLiteral("Value"))});
    for (int i = 0; i < 3; ++i) lvParams->header()->resizeSection(i, ColumnWidth);
    FDrag = new TRowDrag(lvParams, [this] { return FParam != nullptr; },
                         [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { DropRowOn(lvParams, Source, Target); });
    connect(actAdd, &QAction::triggered, this, &TfraMacroParamList::RunAdd);
    connect(actEdit, &QAction::triggered, this, &TfraMacroParamList::RunEdit);
    connect(actDelete, &QAction::triggered, this, [this] { DeleteSelectedRows(lvParams, nullptr); });
    connect(actRefresh, &QAction::triggered, this, [this] { RefreshList(FocusedParam()); });
    EditOnDoubleClick(lvParams, [this] { RunEdit(); }, [this] { EndDrag(); });
}

TfraMacroParamList::~TfraMacroParamList() = default;

void TfraMacroParamList::UpdateActions() { UpdateFocusShortcuts(this); }

void TfraMacroParamList::RunAdd()
{
    if (FAddHandler)
        FAddHandler();
    else
        AddExecute();
}

void TfraMacroParamList::RunEdit()
{
    if (FEditHandler)
        FEditHandler();
    else
        EditExecute();
}

TMacroParam* TfraMacroParamList::FocusedParam() const { return ParamOfRow(lvParams->currentItem()); }

void TfraMacroParamList::RefreshList(TMacroParam* Select)
{
    lvParams->setUpdatesEnabled(false);
    // The blocker lasts until the method returns, so neither clearing the tree nor selecting the
    // row below sends signals to listeners.
    const QSignalBlocker quiet(lvParams);
    lvParams->clear();
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; FParam && i < FParam->Count(); ++i) {
        TMacroParam* param = FParam->Items(i);
        auto* row = new TParamRow({param->ParamName, param->ParamCommand, param->StrContent()}, param);
        rows << row;
        // Compared by address only, so null or a param from elsewhere simply leaves no row
        // selected.
        if (param == Select) selected = row;
    }
    lvParams->addTopLevelItems(rows);
    if (selected) {
        selected->setSelected(true);
        lvParams->setCurrentItem(selected);
        lvParams->scrollToItem(selected);
    }
    lvParams->setUpdatesEnabled(true);
}

bool TfraMacroParamList::EditItem(TMacroParam* Param) { return EditParamBeside(Param, this); }

void TfraMacroParamList::AddExecute()
{
    if (!FParam) return;
    TMacroParam* param = FParam->Add();
    // The new param is already in the collection while the dialog runs, so a cancel has to take it
    // out again. The tree needs no rebuild then, as it never showed the param.
    if (!EditItem(param)) {
        delete param;  // leaves the list as it goes
        return;
    }
    RefreshList(param);
    lvParams->setFocus();
}

void TfraMacroParamList::EditExecute()
{
    TMacroParam* param = FocusedParam();
    if (param && EditItem(param)) RefreshList(param);
}

void TfraMacroParamList::EndDrag() { FDrag->Cancel(); }

bool TfraMacroParamList::Dragging() const { return FDrag->Dragging(); }

}  // namespace brs::editors
