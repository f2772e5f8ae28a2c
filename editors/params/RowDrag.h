// TRowDrag reorders the rows of a list by dragging with the left mouse button: a press on a row starts the
// drag (when the list allows it), a release over another row drops it there when the acceptance test (none:
// any other row) agrees; the moves in between belong to the drag, not to the selection, and show whether the row
// under the mouse would take the drop. MoveRow puts a row at another row's place and makes it the one selected
// row.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace brs::editors {

class TRowDrag : public QObject {
public:
    using TDrop = std::function<void(QTreeWidgetItem* Source, QTreeWidgetItem* Target)>;
    using TAccept = std::function<bool(QTreeWidgetItem* Source, QTreeWidgetItem* Target, const QPoint& At)>;
    TRowDrag(QTreeWidget* List, std::function<bool()> CanStart, TDrop Drop, TAccept Accept = {});

    bool Dragging() const { return FSource != nullptr; }
    QTreeWidgetItem* Source() const { return FSource; }
    // The keyboard modifiers held at the last left press.
    Qt::KeyboardModifiers PressModifiers() const { return FPressModifiers; }
    // Ends a drag without dropping.
    void Cancel();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Accepts(QTreeWidgetItem* Source, QTreeWidgetItem* Target, const QPoint& At) const;

    QTreeWidget* FList;
    std::function<bool()> FCanStart;
    TDrop FDrop;
    TAccept FAccept;
    QTreeWidgetItem* FSource = nullptr;
    Qt::KeyboardModifiers FPressModifiers;
};

void MoveRow(QTreeWidget* List, QTreeWidgetItem* Row, QTreeWidgetItem* Target);

}  // namespace brs::editors
