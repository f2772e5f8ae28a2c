#include "ufMacroParamList.h"

#include "ParamLists.h"
#include "RowDrag.h"
#include "dialogMacroParamEdit.h"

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
constexpr int ColumnWidth = 150;
}  // namespace

TfraMacroParamList::TfraMacroParamList(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamList"));
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    lvParams = new QTreeWidget(this);
    lvParams->setObjectName(QStringLiteral("lvParams"));
    lvParams->setRootIsDecorated(false);
    lvParams->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvParams->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvParams->setUniformRowHeights(true);
    lvParams->setHeaderLabels({TranslateText(QStringLiteral("Name")), TranslateText(QStringLiteral("Command")),
                               TranslateText(QStringLiteral("Value"))});
    for (int i = 0; i < 3; ++i) lvParams->header()->resizeSection(i, ColumnWidth);
    FDrag = new TRowDrag(lvParams, [this] { return FParam != nullptr; },
                         [this](QTreeWidgetItem* Source, QTreeWidgetItem* Target) { DropRowOn(lvParams, Source, Target); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbMain);
    layout->addWidget(lvParams, 1);
    MakeActions();
    connect(lvParams, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Row) {
        PostEndDrag();
        lvParams->setCurrentItem(Row);
        RunEdit();
        PostEndDrag();
    });
    connect(qApp, &QApplication::focusChanged, this, &TfraMacroParamList::UpdateActions);
    UpdateActions();
}

TfraMacroParamList::~TfraMacroParamList() = default;

void TfraMacroParamList::MakeActions()
{
    QAction** fields[ListActionCount] = {&actAdd, &actEdit, &actDelete, &actRefresh, &actSelectAll};
    for (int i = 0; i < ListActionCount; ++i) *fields[i] = MakeParamAction(this, ListActionRows[i]);
    for (QAction* action : {actAdd, actEdit, actDelete}) tbMain->addAction(action);
    tbMain->addSeparator();
    tbMain->addAction(actRefresh);
    connect(actAdd, &QAction::triggered, this, &TfraMacroParamList::RunAdd);
    connect(actEdit, &QAction::triggered, this, &TfraMacroParamList::RunEdit);
    connect(actDelete, &QAction::triggered, this, [this] { DeleteSelectedRows(lvParams, nullptr); });
    connect(actRefresh, &QAction::triggered, this, [this] { RefreshList(FocusedParam()); });
    connect(actSelectAll, &QAction::triggered, lvParams, &QTreeWidget::selectAll);
}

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
    const QSignalBlocker quiet(lvParams);
    lvParams->clear();
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; FParam && i < FParam->Count(); ++i) {
        TMacroParam* param = FParam->Items(i);
        auto* row = new TParamRow({param->ParamName, param->ParamCommand, param->StrContent()}, param);
        rows << row;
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

void TfraMacroParamList::PostEndDrag()
{
    QMetaObject::invokeMethod(this, &TfraMacroParamList::EndDrag, Qt::QueuedConnection);
}

void TfraMacroParamList::EndDrag() { FDrag->Cancel(); }

bool TfraMacroParamList::Dragging() const { return FDrag->Dragging(); }

}  // namespace brs::editors
