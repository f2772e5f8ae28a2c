#include "RowDrag.h"

#include <QMouseEvent>
#include <QTreeWidget>

namespace brs::editors {

TRowDrag::TRowDrag(QTreeWidget* List, std::function<bool()> CanStart, TDrop Drop)
    : QObject(List), FList(List), FCanStart(std::move(CanStart)), FDrop(std::move(Drop))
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
        if (mouse->button() == Qt::LeftButton) FSource = FCanStart() ? FList->itemAt(at) : nullptr;
        return false;
    }
    if (!FSource) return false;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        FList->viewport()->setCursor(Qt::DragMoveCursor);
        return true;
    }
    if (mouse->button() != Qt::LeftButton) return false;
    QTreeWidgetItem* source = FSource;
    Cancel();
    QTreeWidgetItem* target = FList->itemAt(at);
    if (!target || target == source) return false;
    FDrop(source, target);
    return true;
}

void MoveRow(QTreeWidget* List, QTreeWidgetItem* Row, QTreeWidgetItem* Target)
{
    const int index = List->indexOfTopLevelItem(Target);
    QTreeWidgetItem* moved = List->takeTopLevelItem(List->indexOfTopLevelItem(Row));
    List->insertTopLevelItem(index, moved);
    List->clearSelection();
    List->setCurrentItem(moved);
    moved->setSelected(true);
}

}  // namespace brs::editors
