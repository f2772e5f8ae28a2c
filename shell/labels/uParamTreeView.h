// TParamTreeView: a tree whose node texts are a small HTML: "<img src="idx:N">" draws picture N of the tree's
// picture list, "<a href="p">...</a>" makes the enclosed text a parameter that a click reports, "<b>" and
// "<font color="clRed">" format text. Each node's text is laid out in a QTextDocument by the tree's delegate.
// A selection change is reported only once the selection has rested ChangeDelay milliseconds; the node that
// is about to become current is announced at once (and may be refused).
#pragma once

#include <QImage>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <vector>

class QTextDocument;

namespace brs {

// The pictures of the catalogue tree, 16 x 16, by index (0 category, 1 label, 2 unchecked box, 3 checked box,
// 6 half-checked box, 7 folder, 8 ratings, 14 to 19 and 24 to 29 the commands, 21 uncatalogued, 22 lookup,
// 27 private category). Drawn once.
const std::vector<QImage>& CatalogTreePictures();

class TParamTreeView : public QTreeWidget {
    Q_OBJECT

public:
    explicit TParamTreeView(QWidget* Parent = nullptr);
    ~TParamTreeView() override;

    // The node's mini-HTML; SetNodeText also keeps the plain text as the node's display text.
    static QString NodeText(const QTreeWidgetItem* Node);
    static void SetNodeText(QTreeWidgetItem* Node, const QString& Html);
    // The has-children mark (shown as the node's expansion indicator while it has no child nodes).
    static void SetHasChildren(QTreeWidgetItem* Node, bool Value);
    static bool HasChildren(const QTreeWidgetItem* Node);

    // The document of a node's text as drawn, and the parameter under a point of the viewport (empty: none).
    void LayoutNode(QTextDocument& Document, const QTreeWidgetItem* Node) const;
    QString ParamAt(const QPoint& ViewportPoint) const;

    // The nodes in absolute order (each node before its children).
    QTreeWidgetItem* FirstNode() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    static QTreeWidgetItem* NextNode(QTreeWidgetItem* Node);
    QTreeWidgetItem* LastNode() const;
    static QTreeWidgetItem* PrevNode(QTreeWidgetItem* Node);

    int ChangeDelay = 500;
    // Detached pictures draw nothing (the image list is taken off during a refresh).
    bool PicturesAttached = true;
    // Fires the selection change report now (the rest period ends at once); nothing when none is waiting.
    void FlushChange();
    QTimer* ChangeTimer() const { return FChangeTimer; }
    // While OnChanging runs: the node that was current before (the new one is current already).
    QTreeWidgetItem* ChangingFrom = nullptr;
    // Suppresses OnChange and OnChanging (GotoLabel's walk).
    bool HandlersDetached = false;

    std::function<void(QTreeWidgetItem* Node, const QString& Param)> OnParamClick;
    std::function<void(QTreeWidgetItem* Node)> OnChange;
    std::function<void(QTreeWidgetItem* Node, bool& AllowChange)> OnChanging;
    std::function<void(QTreeWidgetItem* Node)> OnExpanding;
    std::function<void(QTreeWidgetItem* Node)> OnExpanded;
    std::function<void(QTreeWidgetItem* Node)> OnCollapsed;
    std::function<void(QTreeWidgetItem* Node)> OnDblClick;
    std::function<void(QChar Key)> OnKeyPress;
    std::function<void(Qt::MouseButton Button, const QPoint& Pos)> OnMouseDown;
    // A drag of the current node starts (the press's button still held, the mouse moved past the threshold);
    // answer false to keep it from starting.
    std::function<bool()> OnStartDrag;
    // A drag of this tree's node or of files moves over and drops on the viewport.
    std::function<bool(QDragMoveEvent* Event)> OnDragOver;
    std::function<void(QDropEvent* Event)> OnDragDrop;

    bool Dragging() const { return state() == DraggingState; }
    bool Editing() const { return state() == EditingState; }
    void EndDrag();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    class TDelegate;
    void CurrentChanged(QTreeWidgetItem* Current, QTreeWidgetItem* Previous);
    QTimer* FChangeTimer;
    QPoint FPressPoint;
    bool FPressed = false;
    bool FReverting = false;
};

// Escapes a name for a node's HTML, so it shows literally and never becomes markup.
QString NodeHtmlEscaped(const QString& Text);

}  // namespace brs
