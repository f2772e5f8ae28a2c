/*
 * Shows the steps of a batch beside the available effects and turns the user's actions into
 * changes of the batch itself. The batch is the model and the lists are only views: a command that
 * adds, moves or deletes works on the effect behind the selected row, marks the batch modified and
 * rebuilds the left list, which also notifies OnEffectsChanged. Rows hold plain addresses of
 * effects they do not own, so a list has to be refilled after an effect is freed. Until Batch is
 * set, the filling and changing commands return without doing anything.
 */
#include "ufBatchEffectSelector.h"

#include "effects/uEffectProcessor_batch.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The role under which a row keeps its effect's address as a number. The address is good only as
// long as the effect lives.
constexpr int EffectRole = Qt::UserRole + 1;

QTreeWidget* NewEffectList(QWidget* Parent, const char* Name, const char* Column)
{
    auto* list = new QTreeWidget(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setColumnCount(1);
    list->setHeaderLabels({QString::fromUtf8(Column)});
    list->header()->setStretchLastSection(true);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformRowHeights(true);
    return list;
}

QAction* NewAction(QObject* Parent, const char* Name, const char* Caption, const char* Hint, QStyle::StandardPixmap Icon)
{
    auto* action = new QAction(QString::fromUtf8(Caption), Parent);
    action->setObjectName(QLatin1String(Name));
    action->setToolTip(QString::fromUtf8(Hint));
    action->setStatusTip(QString::fromUtf8(Hint));
    action->setIcon(QApplication::style()->standardIcon(Icon));
    return action;
}

// Rebuilds the rows in the order of the effects, with repainting held back meanwhile. Clearing
// drops the selection, so a caller that wants a row selected afterwards has to select it again.
void FillList(QTreeWidget* List, TEffectObjects* Effects)
{
    List->setUpdatesEnabled(false);
    List->clear();
    for (int i = 0; i < Effects->Count(); ++i) {
        TEffectObject* effect = Effects->Items(i);
        auto* row = new QTreeWidgetItem(List, {effect->EffectName()});
        row->setData(0, EffectRole, QVariant::fromValue(quintptr(effect)));
    }
    List->setUpdatesEnabled(true);
}

TEffectObject* EffectOf(const QTreeWidget* List)
{
    const QTreeWidgetItem* row = List->currentItem();
    // Qt can keep a row current after it was deselected, so being current is not enough to count
    // as the user's choice.
    if (!row || !row->isSelected()) return nullptr;
    return reinterpret_cast<TEffectObject*>(row->data(0, EffectRole).value<quintptr>());
}

}  // namespace

TfraBatchEffectSelector::TfraBatchEffectSelector(QWidget* Owner)
    : QFrame(Owner), FPreviewItem(NewObject<TImageItem>(nullptr))
{
    setObjectName(QStringLiteral("fraBatchEffectSelector"));
    FPreviewItem->FileName = QStringLiteral("/sample.jpg");

    actEditEffect = NewAction(this, "actEditEffect", "&Edit Effect", "change effect settings...", QStyle::SP_FileDialogDetailedView);
    actMoveUp = NewAction(this, "actMoveUp", "&Move Up", "move up...", QStyle::SP_ArrowUp);
    actMoveDown = NewAction(this, "actMoveDown", "&Move Down", "move down...", QStyle::SP_ArrowDown);
    actDeleteEffect = NewAction(this, "actDeleteEffect", "&Delete Effect", "delete the selected effect...", QStyle::SP_TrashIcon);
    actTo = NewAction(this, "actTo", "&Select", "add this effect...", QStyle::SP_ArrowLeft);
    actFrom = NewAction(this, "actFrom", "Deselect", "remove this effect...", QStyle::SP_ArrowRight);
    connect(actEditEffect, &QAction::triggered, this, [this] { actEditEffectExecute(); });
    connect(actMoveUp, &QAction::triggered, this, [this] { actMoveUpExecute(); });
    connect(actMoveDown, &QAction::triggered, this, [this] { actMoveDownExecute(); });
    connect(actDeleteEffect, &QAction::triggered, this, [this] { actDeleteEffectExecute(); });
    connect(actTo, &QAction::triggered, this, [this] { actToExecute(); });
    connect(actFrom, &QAction::triggered, this, [this] { actFromExecute(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlSelectedActions = new QWidget(this);
    pnlSelectedActions->setObjectName(QStringLiteral("pnlSelectedActions"));
    auto* left = new QVBoxLayout(pnlSelectedActions);
    left->setContentsMargins(0, 0, 0, 0);
    ToolBar2 = new QToolBar(pnlSelectedActions);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar2->addAction(actEditEffect);
    ToolBar2->addAction(actDeleteEffect);
    ToolBar2->addSeparator();
    ToolBar2->addAction(actMoveUp);
    ToolBar2->addAction(actMoveDown);
    left->addWidget(ToolBar2);
    lvSelected = NewEffectList(pnlSelectedActions, "lvSelected", "Selected Effects");
    left->addWidget(lvSelected);
    layout->addWidget(pnlSelectedActions);

    pnlCtrl = new QWidget(this);
    pnlCtrl->setObjectName(QStringLiteral("pnlCtrl"));
    pnlCtrl->setMinimumWidth(85);
    // The two buttons are put into no layout: they get their size of 75 by 48 here, and
    // FrameResize places them by hand.
    for (auto [button, action, name] : {std::tuple{&pbTo, actTo, "pbTo"}, std::tuple{&pbFrom, actFrom, "pbFrom"}}) {
        *button = new QToolButton(pnlCtrl);
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setDefaultAction(action);
        (*button)->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        (*button)->setAutoRaise(true);
        (*button)->resize(75, 48);
    }
    // The only stretching panel, so it takes the width that the fixed side panels leave.
    layout->addWidget(pnlCtrl, 1);

    pnlUnselectedActions = new QWidget(this);
    pnlUnselectedActions->setObjectName(QStringLiteral("pnlUnselectedActions"));
    auto* right = new QVBoxLayout(pnlUnselectedActions);
    right->setContentsMargins(0, 0, 0, 0);
    lvUnSelected = NewEffectList(pnlUnselectedActions, "lvUnSelected", "Available Effects");
    right->addWidget(lvUnSelected);
    layout->addWidget(pnlUnselectedActions);

    pmSelected = new QMenu(this);
    pmSelected->setObjectName(QStringLiteral("pmSelected"));
    pmSelected->addAction(actEditEffect);
    pmSelected->addSeparator();
    pmSelected->addAction(actMoveUp);
    pmSelected->addAction(actMoveDown);
    lvSelected->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item view reports the point in viewport coordinates, below its header, so it is mapped
    // through the viewport and not through the list.
    connect(lvSelected, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Point) { pmSelected->popup(lvSelected->viewport()->mapToGlobal(Point)); });
    connect(lvSelected, &QTreeWidget::itemDoubleClicked, this, [this] { actEditEffectExecute(); });
    connect(lvUnSelected, &QTreeWidget::itemDoubleClicked, this, [this] { actToExecute(); });
    // Only the left selection is watched, since no action's enabling depends on the right list.
    connect(lvSelected, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });

    // The captions above are set untranslated; the frame is handed over once all its actions,
    // lists and menus exist.
    TranslateForm(this);
    UpdateActions();
}

// Defined here, where TImageItem is a complete type; the header only declares it.
TfraBatchEffectSelector::~TfraBatchEffectSelector() = default;

// Replaces the record instead of changing it, so a pointer taken earlier from PreviewItem() no
// longer refers to the current preview. With a null Picture the new record is left without an
// assigned picture.
void TfraBatchEffectSelector::ResetPreview(TPersistent* Picture)
{
    FPreviewItem.reset(NewObject<TImageItem>(nullptr));
    FPreviewItem->FileName = QStringLiteral("/sample.jpg");
    if (Picture) FPreviewItem->Graphic()->Assign(Picture);
}

void TfraBatchEffectSelector::Fill()
{
    if (!Batch) return;
    FillSelected();
    FillUnSelected();
    // The side widths follow the frame's width, so they are set here as well and do not wait for
    // the next resize.
    FrameResize();
}

void TfraBatchEffectSelector::FillSelected()
{
    FillList(lvSelected, Batch->Effects());
    // The refill left no row selected, so the actions that need a step are disabled here until one
    // is selected again.
    UpdateActions();
    if (OnEffectsChanged) OnEffectsChanged();
}

// Effects already used in the batch are not filtered out, so one effect can be added as several
// steps.
void TfraBatchEffectSelector::FillUnSelected() { FillList(lvUnSelected, AllEffects()); }

TEffectObject* TfraBatchEffectSelector::SelectedEffect() const { return EffectOf(lvSelected); }

TEffectObject* TfraBatchEffectSelector::SelectedAvailable() const { return EffectOf(lvUnSelected); }

void TfraBatchEffectSelector::SelectRow(QTreeWidget* List, int Index)
{
    // An index outside the list gives no item, and the selection then stays as it is.
    QTreeWidgetItem* row = List->topLevelItem(Index);
    if (!row) return;
    List->setCurrentItem(row);
    // EffectOf asks for a row that is both current and selected, so both are set.
    row->setSelected(true);
    List->scrollToItem(row);
    UpdateActions();
}

void TfraBatchEffectSelector::MarkModified()
{
    if (Batch) Batch->SetModified(true);
}

void TfraBatchEffectSelector::actToExecute()
{
    TEffectObject* available = SelectedAvailable();
    if (!Batch || !available) return;
    // The editor works on the available effect itself, so that the values entered last are offered again.
    if (available->AskEffectProps(FPreviewItem.get(), true)) {
        auto* copy = static_cast<TEffectObject*>(available->CopyTo(Batch->Effects(), true));
        // Gives the step an identity of its own, so that adding the same available effect twice
        // does not leave two steps sharing one.
        copy->GetNewGUID();
        MarkModified();
    }
    // Runs after a cancelled editor too, and leaves no step selected.
    FillSelected();
}

// The editor works directly on the batch's step. The list is not refilled afterwards, so the row
// stays selected and OnEffectsChanged is not called.
void TfraBatchEffectSelector::actEditEffectExecute()
{
    TEffectObject* effect = SelectedEffect();
    if (!effect) return;
    if (effect->AskEffectProps(FPreviewItem.get(), false)) MarkModified();
}

void TfraBatchEffectSelector::MoveSelected(int Delta)
{
    TEffectObject* effect = SelectedEffect();
    if (!Batch || !effect) return;
    const int index = effect->Index();
    const int target = index + Delta;
    // With three steps, moving the last one down gives target 3, which is not below the count of
    // 3: the order stays and the batch is not marked. Moving it up gives target 1 and is carried
    // out.
    if (target >= 0 && target < Batch->Effects()->Count()) {
        effect->SetIndex(target);
        // A reordered batch runs differently: it is a change to save.
        MarkModified();
    }
    FillSelected();
    // The effect outlives the rows that showed it, so its index is read anew after the refill and
    // the selection follows it to its new place. Repeated moves therefore act on the same step.
    SelectRow(lvSelected, effect->Index());
}

void TfraBatchEffectSelector::actMoveUpExecute() { MoveSelected(-1); }

void TfraBatchEffectSelector::actMoveDownExecute() { MoveSelected(+1); }

void TfraBatchEffectSelector::actDeleteEffectExecute()
{
    TEffectObject* effect = SelectedEffect();
    if (!Batch || !effect) return;
    if (Ask(Format(Tr("Are you sure to remove effect %s from the batch?"), {effect->EffectName()})) == mrNo) return;
    // The question above needs the effect's name, so freeing comes after it. The row still holds
    // the old address until FillSelected rebuilds the list, and nothing may follow that address in
    // between.
    Free(effect);
    MarkModified();
    FillSelected();
}

void TfraBatchEffectSelector::actFromExecute() { actDeleteEffectExecute(); }

void TfraBatchEffectSelector::UpdateActions()
{
    // The address is only compared with null and not followed, as this also runs from the
    // selection change while a list is being cleared, when the effect of a row may already be
    // gone.
    const bool selected = SelectedEffect() != nullptr;
    for (QAction* action : {actEditEffect, actDeleteEffect, actMoveUp, actMoveDown}) action->setEnabled(selected);
    // Select and Deselect stay enabled without a selection; their commands then return without
    // changing the batch.
    actTo->setEnabled(true);
    actFrom->setEnabled(true);
}

void TfraBatchEffectSelector::FrameResize()
{
    // At a width of 801 each side gets 400 - 42 = 358, which leaves 85 for the middle panel, its
    // minimum. Below a width of 84 the result would be negative and is held at 0.
    const int side = std::max(0, width() / 2 - 42);
    pnlSelectedActions->setFixedWidth(side);
    pnlUnselectedActions->setFixedWidth(side);
    // Applies the new widths at once; otherwise the height read next could still be the one from
    // before the resize.
    if (QLayout* l = layout()) l->activate();
    const int middle = pnlCtrl->height() / 2;
    // In a middle panel 200 high, with buttons 48 high, the upper one starts at 100 - 48 - 2 = 50
    // and the lower one at 102, which leaves a gap of 4 between them.
    pbTo->setGeometry(5, middle - pbTo->height() - 2, 75, pbTo->height());
    pbFrom->setGeometry(5, middle + 2, 75, pbFrom->height());
}

void TfraBatchEffectSelector::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    FrameResize();
}

}  // namespace brs
