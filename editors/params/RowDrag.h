// TRowDrag reorders the rows of a list by dragging with the left mouse button: a press on a row starts the
// drag (when the list allows it), a release over another row drops it there; the moves in between belong to
// the drag, not to the selection. MoveRow puts a row at another row's place and makes it the one selected row.
#pragma once

#include <QObject>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace brs::editors {

class TRowDrag : public QObject {
public:
    using TDrop = std::function<void(QTreeWidgetItem* Source, QTreeWidgetItem* Target)>;
    TRowDrag(QTreeWidget* List, std::function<bool()> CanStart, TDrop Drop);

    bool Dragging() const { return FSource != nullptr; }
    // Ends a drag without dropping.
    void Cancel();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QTreeWidget* FList;
    std::function<bool()> FCanStart;
    TDrop FDrop;
    QTreeWidgetItem* FSource = nullptr;
};

void MoveRow(QTreeWidget* List, QTreeWidgetItem* Row, QTreeWidgetItem* Target);

}  // namespace brs::editors
