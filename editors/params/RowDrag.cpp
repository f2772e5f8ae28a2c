/*
 * Drags list rows through an event filter on the viewport. The filter remembers the row under a
 * left press and swallows the moves that follow, so the list does not extend its selection. On
 * release it clears the drag and hands both rows to the drop callback, which may use MoveRow to
 * reorder them.
 */
#include "RowDrag.h"

#include <QMouseEvent>
#include <QTreeWidget>

namespace brs::editors {

TRowDrag::TRowDrag(QTreeWidget* List, std::function<bool()> CanStart, TDrop Drop, TAccept Accept)
    : QObject(List), FList(List), FCanStart(std::move(CanStart)), FDrop(std::move(Drop)), FAccept(std::move(Accept))
{
    List->viewport()->installEventFilter(this);
}

void TRowDrag::Cancel()
{
    FSource = nullptr;
    FList->viewport()->unsetCursor();
}

bool TRowDrag::eventFilter(QObject* Watched, QEvent* Event)
{
    const auto type = Event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        FPressModifiers = mouse->modifiers();
        FSource = FCanStart() ? FList->itemAt(at) : nullptr;
        return false;
    }
    if (!FSource) return false;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        QTreeWidgetItem* over = FList->itemAt(at);
        FList->viewport()->setCursor(Accepts(FSource, over, at) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        return true;
    }
    if (mouse->button() != Qt::LeftButton) return false;
    QTreeWidgetItem* source = FSource;
    // The drag ends before the callback runs, so a drop that rebuilds or frees rows leaves no
    // stale row in FSource.
    Cancel();
    QTreeWidgetItem* target = FList->itemAt(at);
    if (!Accepts(source, target, at)) return false;
    FDrop(source, target);
    return true;
}

bool TRowDrag::Accepts(QTreeWidgetItem* Source, QTreeWidgetItem* Target, const QPoint& At) const
{
    if (!Target || Target == Source) return false;
    return !FAccept || FAccept(Source, Target, At);
}

void MoveRow(QTreeWidget* List, QTreeWidgetItem* Row, QTreeWidgetItem* Target)
{
    // The target's index is read before the row is taken out. Dropping A on C in A B C D reads 2,
    // and inserting there gives B C A D; dropping D on B reads 1 and gives A D B C.
    const int index = List->indexOfTopLevelItem(Target);
    QTreeWidgetItem* moved = List->takeTopLevelItem(List->indexOfTopLevelItem(Row));
    List->insertTopLevelItem(index, moved);
    List->clearSelection();
    List->setCurrentItem(moved);
    moved->setSelected(true);
}

}  // namespace brs::editors
