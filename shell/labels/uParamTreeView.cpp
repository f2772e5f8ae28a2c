/*
 * A tree widget that draws its nodes from short HTML texts with pictures and links and leaves its
 * behaviour to handler functions. SetNodeText stores the HTML under a data role, and painting,
 * measuring and link lookup each build a fresh document from it through LayoutNode, so their
 * layouts agree. A change of the current node first passes OnChanging, which may refuse it, and
 * reaches OnChange through a timer. Drags and drops are decided by the handlers instead of the
 * base class.
 */
#include "uParamTreeView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <cmath>

namespace brs {

namespace {

// The HTML lives under its own role; the item's ordinary text holds only the plain words.
constexpr int HtmlRole = Qt::UserRole + 40;
constexpr int HasChildrenRole = Qt::UserRole + 41;
// Valid picture indexes run from 0 to 29. PictureOf must stay in step with this: a case of 30 or
// more would not be drawn.
constexpr int PictureCount = 30;
// A drag of a node inside the tree carries this type.
const QString NodeMimeType = QStringLiteral("application/x-brisval-catalog-node");

enum TShape { shNone, shBook, shLabel, shBox, shFolder, shStarBook, shPlus, shPen, shCross, shArrows, shDisc,
              shLens, shSheet, shXmp, shCopy };
struct TPicture {
    TShape Shape;
    QColor Colour;
    int Mark = 0;  // boxes: 0 empty, 1 tick, 2 half
};

// The pictures' roles, by index.
TPicture PictureOf(int Index)
{
    // Indexes without a case, such as 4, 5 or 9, become transparent pictures, so the gaps do not
    // shift the numbers of the others.
    switch (Index) {
    case 0: return {shBook, QColor(40, 80, 200)};
    case 1: return {shLabel, QColor(70, 140, 70)};
    case 2: return {shBox, Qt::black, 0};
    case 3: return {shBox, Qt::black, 1};
    case 6: return {shBox, Qt::black, 2};
    case 7: return {shFolder, QColor(220, 180, 60)};
    case 8: return {shStarBook, QColor(40, 80, 200)};
    case 14: return {shPlus, QColor(30, 130, 30)};
    case 15: return {shPen, QColor(120, 80, 40)};
    case 16: return {shCross, QColor(200, 30, 30)};
    case 17: return {shArrows, QColor(30, 110, 180)};
    case 18: return {shDisc, QColor(150, 150, 160)};
    case 19: case 22: return {shLens, QColor(60, 60, 60)};
    case 21: return {shSheet, QColor(200, 120, 40)};
    case 24: return {shFolder, QColor(90, 150, 220)};
    case 25: return {shSheet, QColor(90, 150, 220)};
    case 26: return {shXmp, QColor(120, 40, 160)};
    case 27: return {shBook, QColor(212, 170, 30)};
    case 28: return {shSheet, QColor(110, 110, 110)};
    case 29: return {shCopy, QColor(110, 110, 110)};
    default: return {shNone, Qt::transparent};
    }
}

// Places ten corners 36 degrees apart, starting at the top and alternating between the two radii.
// With centre (9, 8) and Outer 4.5 the first corner is (9, 3.5).
QPainterPath Star(QPointF Centre, double Outer, double Inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? Inner : Outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(Centre.x() + r * std::cos(a), Centre.y() + r * std::sin(a));
        if (i == 0) path.moveTo(p);
        else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The pen and brush set before the switch are defaults that single shapes replace. Half
// coordinates such as 3.5 centre a one-pixel line on a pixel, which keeps it sharp under
// antialiasing.
QImage DrawPicture(int Index)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const TPicture picture = PictureOf(Index);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(picture.Colour.darker(140), 1));
    p.setBrush(picture.Colour);
    switch (picture.Shape) {
    case shNone: break;
    case shBook:
    case shStarBook:
        p.drawRect(QRectF(3.5, 1.5, 10, 13));
        p.setBrush(picture.Colour.darker(150));
        p.drawRect(QRectF(2.5, 1.5, 2, 13));
        if (picture.Shape == shStarBook) {
            p.setBrush(QColor(255, 210, 0));
            p.setPen(Qt::NoPen);
            p.drawPath(Star({9, 8}, 4.5, 2));
        }
        break;
    case shLabel: {
        QPainterPath tag;
        tag.moveTo(1.5, 8);
        tag.lineTo(6, 3.5);
        tag.lineTo(14.5, 3.5);
        tag.lineTo(14.5, 12.5);
        tag.lineTo(6, 12.5);
        tag.closeSubpath();
        p.drawPath(tag);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(6, 8), 1.3, 1.3);
        break;
    }
    case shBox:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(Qt::black, 2));
        if (picture.Mark == 1) p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
        if (picture.Mark == 2) p.fillRect(QRectF(5, 5, 6, 6), QColor(90, 90, 90));
        break;
    case shFolder:
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    case shPlus:
        p.setPen(QPen(picture.Colour, 3));
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case shPen:
        p.setPen(QPen(picture.Colour, 3));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
        break;
    case shCross:
        p.setPen(QPen(picture.Colour, 3));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case shArrows:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(picture.Colour, 2));
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 30 degrees and sweeps
        // 300, leaving a gap of 60.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
        break;
    case shDisc:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case shLens:
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(picture.Colour, 3));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case shSheet:
    case shCopy:
        p.setBrush(Qt::white);
        // The rear sheet is drawn first so that the front one covers part of it.
        if (picture.Shape == shCopy) p.drawRect(QRectF(5.5, 1.5, 9, 11));
        p.drawRect(QRectF(2.5, 3.5, 9, 11));
        p.fillRect(QRectF(4, 6, 6, 2), picture.Colour);
        p.fillRect(QRectF(4, 10, 6, 2), picture.Colour);
        break;
    case shXmp:
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Sans"), 5, QFont::Bold));
        p.drawText(QRectF(1, 3, 14, 10), Qt::AlignCenter, QStringLiteral("XMP"));
        break;
    }
    return image;
}

// A node's document: pictures resolved from the tree's list, "clRed" read as red.
class TNodeDocument : public QTextDocument {
public:
    explicit TNodeDocument(bool Pictures) : FPictures(Pictures) {}

protected:
    QVariant loadResource(int Type, const QUrl& Name) override
    {
        // An image source such as idx:3 has the scheme idx and the path 3, which is the index into
        // the picture list.
        if (Type == QTextDocument::ImageResource && Name.scheme() == QLatin1String("idx")) {
            bool ok = false;
            const int index = Name.path().toInt(&ok);
            const std::vector<QImage>& pictures = CatalogTreePictures();
            // A blank has the same 16 by 16 size as a picture, so the text keeps its place when
            // pictures are switched off or the index is unusable.
            if (!FPictures || !ok || index < 0 || index >= int(pictures.size())) {
                QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
                blank.fill(Qt::transparent);
                return blank;
            }
            return pictures[index];
        }
        // Nothing outside the picture list is ever loaded (no files, no network).
        return QVariant();
    }

private:
    bool FPictures;
};

QString DocumentHtml(const QString& Html)
{
    QString html = Html;
    // Only this exact spelling, with double quotes, is replaced; Qt's HTML reader does not know
    // the colour name.
    html.replace(QLatin1String("color=\"clRed\""), QLatin1String("color=\"#ff0000\""));
    return html;
}

}  // namespace

const std::vector<QImage>& CatalogTreePictures()
{
    // Drawn on the first call and kept until the program ends, so the returned reference stays
    // valid. One picture contains text, so the application object must exist by then.
    static const std::vector<QImage> pictures = [] {
        std::vector<QImage> list;
        for (int i = 0; i < PictureCount; ++i) list.push_back(DrawPicture(i));
        return list;
    }();
    return pictures;
}

// Plain text must pass through here before it goes into a node's HTML, or characters such as < and
// & in a name would be read as markup.
QString NodeHtmlEscaped(const QString& Text) { return Text.toHtmlEscaped(); }

// Draws a node in two layers: the style paints the row's background and selection, then the node's
// HTML document is drawn on top. Size hints come from the same document layout.
class TParamTreeView::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TParamTreeView* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        // The item's plain text would otherwise be drawn by the style underneath the document.
        option.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
        QTreeWidgetItem* node = FTree->itemFromIndex(Index);
        if (!node) return;
        TNodeDocument document(FTree->PicturesAttached);
        FTree->LayoutNode(document, node);
        Painter->save();
        // The document draws from its own origin, so the painter moves to the row's corner; the
        // clip rectangle below therefore starts at (0, 0).
        Painter->translate(Option.rect.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = Option.palette;
        // Only text without a colour of its own follows this; coloured passages keep theirs on a
        // selected row.
        if (Option.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, Option.palette.color(QPalette::HighlightedText));
        Painter->setClipRect(QRect(QPoint(0, 0), Option.rect.size()));
        document.documentLayout()->draw(Painter, context);
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QTreeWidgetItem* node = FTree->itemFromIndex(Index);
        if (!node) return QStyledItemDelegate::sizeHint(Option, Index);
        // Blanks are as large as pictures, so measuring works without them.
        TNodeDocument document(false);
        FTree->LayoutNode(document, node);
        // Fractions are rounded up and a row is at least 18 pixels high: an ideal width of 80.3
        // and a height of 16.5 give 83 by 18.
        return QSize(int(std::ceil(document.idealWidth())) + 2, std::max(18, int(std::ceil(document.size().height()))));
    }

private:
    TParamTreeView* FTree;
};

TParamTreeView::TParamTreeView(QWidget* Parent) : QTreeWidget(Parent), FChangeTimer(new QTimer(this))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setItemDelegate(new TDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row heights follow each node's HTML; uniform heights would size the rows from a single one.
    setUniformRowHeights(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setExpandsOnDoubleClick(true);
    FChangeTimer->setSingleShot(true);
    // The current node is read when the timer fires, so after quick moves through several nodes
    // only the last is reported.
    connect(FChangeTimer, &QTimer::timeout, this, [this] {
        if (!HandlersDetached && OnChange) OnChange(currentItem());
    });
    connect(this, &QTreeWidget::currentItemChanged, this, &TParamTreeView::CurrentChanged);
    // Expanding loads a node's children: the handler runs as the node opens, whoever opens it.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Node) {
        // The node is already open when this signal arrives, so the handler can add children but
        // cannot refuse the opening.
        if (OnExpanding) OnExpanding(Node);
        if (OnExpanded) OnExpanded(Node);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* Node) {
        if (OnCollapsed) OnCollapsed(Node);
    });
}

TParamTreeView::~TParamTreeView()
{
    // The nodes go before the handlers that might look at them.
    OnChange = nullptr;
    OnChanging = nullptr;
    OnCollapsed = nullptr;
    // The base class destroys the nodes after this body; with signals blocked, the connections
    // made in the constructor no longer run.
    blockSignals(true);
}

QString TParamTreeView::NodeText(const QTreeWidgetItem* Node)
{
    return Node ? Node->data(0, HtmlRole).toString() : QString();
}

void TParamTreeView::SetNodeText(QTreeWidgetItem* Node, const QString& Html)
{
    if (!Node) return;
    Node->setData(0, HtmlRole, Html);
    // Pictures are irrelevant here, since only the words are taken from the document.
    TNodeDocument document(false);
    document.setHtml(DocumentHtml(Html));
    // The shown text without the pictures' placeholders.
    QString plain = document.toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    // Qt's keyboard search reads this text; the delegate does not draw it.
    Node->setText(0, plain.trimmed());
}

// Gives a node its expander before its children are loaded, so that OnExpanding can add them on
// opening. False does not hide real children: the expander still shows once there is one.
void TParamTreeView::SetHasChildren(QTreeWidgetItem* Node, bool Value)
{
    if (!Node) return;
    Node->setData(0, HasChildrenRole, Value);
    Node->setChildIndicatorPolicy(Value ? QTreeWidgetItem::ShowIndicator
                                        : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Also true for a node whose children are announced but not yet loaded; false for null.
bool TParamTreeView::HasChildren(const QTreeWidgetItem* Node)
{
    return Node && (Node->childCount() > 0 || Node->data(0, HasChildrenRole).toBool());
}

// Painting, measuring and link lookup must all set up their documents here, or links would not lie
// where they are drawn. No text width is set, so long text is not wrapped.
void TParamTreeView::LayoutNode(QTextDocument& Document, const QTreeWidgetItem* Node) const
{
    Document.setDocumentMargin(1);
    Document.setDefaultFont(font());
    Document.setHtml(DocumentHtml(NodeText(Node)));
}

QString TParamTreeView::ParamAt(const QPoint& ViewportPoint) const
{
    QTreeWidgetItem* node = itemAt(ViewportPoint);
    if (!node) return QString();
    const QRect rect = visualItemRect(node);
    TNodeDocument document(true);
    LayoutNode(document, node);
    // The point is made relative to the row's corner: a click at (50, 70) in a row starting at
    // (40, 60) looks at (10, 10). Where there is no link the result is empty.
    return document.documentLayout()->anchorAt(QPointF(ViewportPoint - rect.topLeft()));
}

// Walks the whole tree in depth-first order, collapsed branches included: first child, else next
// sibling, else the next sibling of the nearest ancestor that has one. If A holds B and C and is
// followed by D, the order is A, B, C, D and then null. The node must already be in a tree.
QTreeWidgetItem* TParamTreeView::NextNode(QTreeWidgetItem* Node)
{
    if (!Node) return nullptr;
    if (Node->childCount()) return Node->child(0);
    for (QTreeWidgetItem* n = Node; n; n = n->parent()) {
        QTreeWidgetItem* parent = n->parent();
        const int index = parent ? parent->indexOfChild(n) : n->treeWidget()->indexOfTopLevelItem(n);
        const int count = parent ? parent->childCount() : n->treeWidget()->topLevelItemCount();
        if (index + 1 < count) return parent ? parent->child(index + 1) : n->treeWidget()->topLevelItem(index + 1);
    }
    return nullptr;
}

// The end of NextNode's walk: the last top-level node, then the last child at each level down. An
// empty tree gives null.
QTreeWidgetItem* TParamTreeView::LastNode() const
{
    if (!topLevelItemCount()) return nullptr;
    QTreeWidgetItem* node = topLevelItem(topLevelItemCount() - 1);
    while (node->childCount()) node = node->child(node->childCount() - 1);
    return node;
}

// The reverse of NextNode: the last descendant of the previous sibling, or the parent for a first
// child. In the example there, D leads back to C and B to A; the first top-level node gives null.
QTreeWidgetItem* TParamTreeView::PrevNode(QTreeWidgetItem* Node)
{
    if (!Node) return nullptr;
    QTreeWidgetItem* parent = Node->parent();
    const int index = parent ? parent->indexOfChild(Node) : Node->treeWidget()->indexOfTopLevelItem(Node);
    if (index == 0) return parent;
    QTreeWidgetItem* prev = parent ? parent->child(index - 1) : Node->treeWidget()->topLevelItem(index - 1);
    while (prev->childCount()) prev = prev->child(prev->childCount() - 1);
    return prev;
}

// Delivers a waiting OnChange now instead of after the delay. Nothing happens when none is
// waiting, and stopping the timer first prevents a second report of the same change.
void TParamTreeView::FlushChange()
{
    if (!FChangeTimer->isActive()) return;
    FChangeTimer->stop();
    if (!HandlersDetached && OnChange) OnChange(currentItem());
}

void TParamTreeView::CurrentChanged(QTreeWidgetItem* Current, QTreeWidgetItem* Previous)
{
    // FReverting covers the setCurrentItem below, whose own signal would otherwise ask OnChanging
    // again.
    if (FReverting || HandlersDetached) return;
    bool allow = true;
    // The current node is already the new one at this point, so the handler learns from
    // ChangingFrom which one is being left. It is set only during that call.
    ChangingFrom = Previous;
    if (OnChanging) OnChanging(Current, allow);
    ChangingFrom = nullptr;
    // A refused change starts no timer, but one still running from an earlier change goes on and
    // reports the restored node.
    if (!allow) {
        FReverting = true;
        setCurrentItem(Previous);
        FReverting = false;
        return;
    }
    // Starting a running timer begins the delay anew, which merges quick changes into one report.
    FChangeTimer->start(ChangeDelay);
}

// Leaves the base class's dragging state and forgets the press, so further movement is ignored
// until the left button goes down again.
void TParamTreeView::EndDrag()
{
    if (state() == DraggingState) setState(NoState);
    FPressed = false;
}

void TParamTreeView::mousePressEvent(QMouseEvent* Event)
{
    const QPoint point = Event->position().toPoint();
    QTreeWidgetItem* node = itemAt(point);
    QTreeWidget::mousePressEvent(Event);
    FPressPoint = point;
    FPressed = Event->button() == Qt::LeftButton;
    // Runs for every button and on empty space too, unlike OnParamClick, which needs the left
    // button, a node and a link under the pointer.
    if (OnMouseDown) OnMouseDown(Event->button(), point);
    if (Event->button() != Qt::LeftButton || !node || !OnParamClick) return;
    const QString param = ParamAt(point);
    if (!param.isEmpty()) OnParamClick(node, param);
}

void TParamTreeView::mouseMoveEvent(QMouseEvent* Event)
{
    // Without a remembered left press the base class does not see the movement and so cannot begin
    // a drag from it.
    if (!FPressed) {
        Event->ignore();
        return;
    }
    QTreeWidget::mouseMoveEvent(Event);
}

void TParamTreeView::mouseReleaseEvent(QMouseEvent* Event)
{
    FPressed = false;
    QTreeWidget::mouseReleaseEvent(Event);
}

void TParamTreeView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTreeWidget::mouseDoubleClickEvent(Event);
    // The base class has handled the click by now, including any expanding. The handler gets the
    // current node, which can be null.
    if (OnDblClick) OnDblClick(currentItem());
}

void TParamTreeView::keyPressEvent(QKeyEvent* Event)
{
    // Only printable characters typed without Ctrl or Alt are reported; the key goes on to the
    // base class either way, so navigation keeps working.
    if (OnKeyPress && !Event->text().isEmpty() && Event->text().at(0).isPrint() &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        OnKeyPress(Event->text().at(0));
    QTreeWidget::keyPressEvent(Event);
}

void TParamTreeView::startDrag(Qt::DropActions)
{
    // The button's release ends the drag and may not arrive as an ordinary release event, so the
    // press is forgotten here.
    FPressed = false;
    // OnStartDrag refuses the drag by returning false; without a handler it is allowed.
    if (!currentItem() || (OnStartDrag && !OnStartDrag())) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The data is empty because the type alone marks a node drag; the node itself is not carried
    // along.
    data->setData(NodeMimeType, QByteArray());
    drag->setMimeData(data);
    // The base class would remove the moved rows itself after a completed move. Here the result is
    // ignored, and changing the tree is left to the drop's handler.
    drag->exec(Qt::MoveAction);
}

void TParamTreeView::dragEnterEvent(QDragEnterEvent* Event)
{
    // Only the kind of data is checked here; whether the place under the pointer will do is
    // decided on each move.
    if (Event->mimeData()->hasFormat(NodeMimeType) || Event->mimeData()->hasUrls()) Event->acceptProposedAction();
    else Event->ignore();
}

void TParamTreeView::dragMoveEvent(QDragMoveEvent* Event)
{
    QTreeWidget::dragMoveEvent(Event);  // scrolling near the edges
    // The handler's answer replaces the base class's verdict; without a handler every position is
    // refused.
    if (OnDragOver && OnDragOver(Event)) Event->acceptProposedAction();
    else Event->ignore();
}

void TParamTreeView::dropEvent(QDropEvent* Event)
{
    // The base class's dropEvent is not called, as it would insert items on its own. Its return to
    // the idle state is therefore made up for at the end.
    Event->acceptProposedAction();
    if (OnDragDrop) OnDragDrop(Event);
    setState(NoState);
}

}  // namespace brs
