/*
 * Shows tree and list collections in a QTreeWidget and reports the current entry back. A tree is
 * kept flat: each node has only a level, and its parent, children and the end of its branch follow
 * from the levels and the order in the collection. Both views update in SyncWidget, which writes
 * all that would be visible into a list of strings and rebuilds the widget only if that differs
 * from FShown. Tree items carry their index in the collection, by which Selected finds the node
 * again.
 */
#include "ItemViews.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace brs::script {

// ---- Tree view -------------------------------------------------------------------------------------------

BRS_PUBLISHED(TTreeNode,
    prop("Text", &Self::Text),
    prop("ImageIndex", &Self::ImageIndex).Default(-1),
    prop("SelectedIndex", &Self::SelectedIndex).Default(-1),
    prop("StateIndex", &Self::StateIndex).Default(-1),
    prop("Level", &Self::Level, &Self::SetLevel).Default(0))

void TTreeNode::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TTreeNode*>(Source);
    if (!other) return TCollectionItem::Assign(Source);
    Text = other->Text;
    ImageIndex = other->ImageIndex;
    SelectedIndex = other->SelectedIndex;
    StateIndex = other->StateIndex;
    // The level goes through SetLevel because it depends on this node's place: the copy may end up
    // less deep than its source.
    SetLevel(other->FLevel);
}

// A node without a collection must not get here; SetLevel, Parent and EndOfBranch test
// Collection() first.
TTreeNodes& TTreeNode::Nodes() const { return *static_cast<TTreeNodes*>(Collection()); }

// Keeps the rule on which the other methods rest: a node is at most one level deeper than the one
// before it, and the first is on level 0. After a node of level 1 a value of 5 becomes 2, and a
// negative one becomes 0.
void TTreeNode::SetLevel(int Value)
{
    const int index = Collection() ? Index() : 0;
    const int most = index > 0 ? Nodes().Item(index - 1)->FLevel + 1 : 0;
    FLevel = std::clamp(Value, 0, most);
}

// The parent is the nearest earlier node with a lower level. With levels 0, 1, 2, 1 the last node
// passes over the two before it and finds the first.
TTreeNode* TTreeNode::Parent() const
{
    if (!Collection()) return nullptr;
    for (int i = Index() - 1; i >= 0; --i)
        if (Nodes().Item(i)->FLevel < FLevel) return Nodes().Item(i);
    return nullptr;
}

// Returns the index just behind the last descendant, which is also where a new last child belongs.
// With levels 0, 1, 2, 1 it is 4 for the first node and 3 for the second.
int TTreeNode::EndOfBranch() const
{
    if (!Collection()) return 0;
    int i = Index() + 1;
    while (i < Nodes().Count() && Nodes().Item(i)->FLevel > FLevel) ++i;
    return i;
}

// Counts direct children only: with levels 0, 1, 2, 1 the first node has two, as the node of level
// 2 belongs to the second.
int TTreeNode::Count() const
{
    int count = 0;
    for (int i = Index() + 1, end = EndOfBranch(); i < end; ++i) count += Nodes().Item(i)->FLevel == FLevel + 1;
    return count;
}

// Index counts direct children and is not a place in the collection. With levels 0, 1, 2, 1
// Item(1) of the first node is the node at index 3.
TTreeNode* TTreeNode::Item(int Index) const
{
    int n = 0;
    // A negative index skips the search and ends in the same error as one that is too large.
    if (Index >= 0)
        for (int i = this->Index() + 1, end = EndOfBranch(); i < end; ++i)
            if (Nodes().Item(i)->FLevel == FLevel + 1 && n++ == Index) return Nodes().Item(i);
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

BRS_PUBLISHED(TTreeNodes)

TTreeNode* TTreeNodes::InsertAt(int Index, int Level, const QString& S)
{
    auto* node = static_cast<TTreeNode*>(Insert(Index));
    node->Text = S;
    // Only after the insertion does the node have a predecessor, which SetLevel needs to limit the
    // level.
    node->SetLevel(Level);
    return node;
}

// The new node becomes the last child of the sibling's parent and does not follow the sibling
// directly. For a sibling on the top level it goes to the end of the collection.
TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const QString& S)
{
    TTreeNode* parent = Sibling ? Sibling->Parent() : nullptr;
    return parent ? AddChild(parent, S) : InsertAt(Count(), 0, S);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const QString& S)
{
    if (!Parent) return InsertAt(Count(), 0, S);
    // Inserting behind the whole branch keeps deeper descendants with their own parents. With
    // levels 0, 1, 2, 1, 0 a child of the first node goes to index 4 on level 1, before the next
    // top node.
    return InsertAt(Parent->EndOfBranch(), Parent->Level() + 1, S);
}

void TTreeNodes::DeleteNode(TTreeNode* Node)
{
    // A node that belongs to another tree is left alone, as its index would mean a different node
    // here.
    if (!Node || Node->Collection() != this) return;
    const int first = Node->Index();
    // Runs backwards, so that the indexes still to be deleted stay valid, and the node itself goes
    // last.
    for (int i = Node->EndOfBranch() - 1; i >= first; --i) Delete(i);
}

BRS_PUBLISHED(TTreeView,
    prop("Images", &Self::Images, &Self::SetImages),
    prop("Items", &Self::Items, &Self::SetItems),
    prop("StateImages", &Self::StateImages, &Self::SetStateImages))

namespace {

// The state picture and the picture side by side (either may be missing); null without both.
QPixmap ItemPixmap(const TImageList* States, int StateIndex, const TImageList* Images, int ImageIndex)
{
    // An index out of range, such as the default -1, gives a null image and so counts as no
    // picture.
    const QImage state = States ? States->Image(StateIndex) : QImage();
    const QImage image = Images ? Images->Image(ImageIndex) : QImage();
    if (state.isNull() && image.isNull()) return {};
    if (state.isNull()) return QPixmap::fromImage(image);
    if (image.isNull()) return QPixmap::fromImage(state);
    QPixmap both(state.width() + image.width(), std::max(state.height(), image.height()));
    // A new QPixmap has undefined content; without the fill the area beside the lower of the two
    // pictures would show it.
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawImage(0, 0, state);
    p.drawImage(state.width(), 0, image);
    return both;
}

// What an item view shows of an image list, for its record of what is shown.
QString Stamp(const TImageList* List) { return ImageListStamp(List) + QLatin1Char(';'); }

}  // namespace

TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 121, 97); }

QWidget* TTreeView::CreateWidget()
{
    auto* w = new QTreeWidget;
    w->setHeaderHidden(true);
    // The widget is also the context object, so the connection ends with it.
    QObject::connect(w, &QTreeWidget::itemClicked, w, [this] { Fire(OnClick); });
    return w;
}

// Reads the index that SyncWidget stored in the current item. The range test covers nodes that
// were removed since the widget was last filled.
TTreeNode* TTreeView::Selected() const
{
    auto* w = static_cast<QTreeWidget*>(const_cast<TTreeView*>(this)->Widget());
    const int index = w->currentItem() ? w->currentItem()->data(0, Qt::UserRole).toInt() : -1;
    return index >= 0 && index < FItems->Count() ? FItems->Item(index) : nullptr;
}

// Calling this without a change costs only the comparison. That matters to the user as well, since
// a rebuild loses the current item and opens every branch.
void TTreeView::SyncWidget()
{
    QStringList shown{Stamp(Images()) + Stamp(StateImages())};
    for (int i = 0; i < FItems->Count(); ++i) {
        const TTreeNode* node = FItems->Item(i);
        // The text comes after the numbers, so colons in it cannot be mistaken for separators.
        shown << QStringLiteral("%1:%2:%3:%4:").arg(node->Level()).arg(node->ImageIndex).arg(node->SelectedIndex).arg(node->StateIndex) +
                     node->Text;
    }
    if (shown == FShown) return;
    FShown = shown;
    auto* w = static_cast<QTreeWidget*>(Widget());
    w->clear();
    std::vector<QTreeWidgetItem*> path;   // the last item shown on each level
    for (int i = 0; i < FItems->Count(); ++i) {
        const TTreeNode* node = FItems->Item(i);
        // A node whose parent was taken out (a plain collection Delete) shows under the nearest level left.
        path.resize(std::min<size_t>(node->Level(), path.size()));
        // path was just cut to the node's level, so its last entry is the parent. With levels 0,
        // 1, 2, 1 it shrinks from three entries to one at the last node, which goes under the
        // first item.
        auto* item = path.empty() ? new QTreeWidgetItem(w) : new QTreeWidgetItem(path.back());
        item->setText(0, node->Text);
        item->setData(0, Qt::UserRole, i);
        QIcon icon(ItemPixmap(StateImages(), node->StateIndex, Images(), node->ImageIndex));
        // Without a SelectedIndex of its own the node keeps its normal picture when selected.
        if (node->SelectedIndex >= 0)
            icon.addPixmap(ItemPixmap(StateImages(), node->StateIndex, Images(), node->SelectedIndex), QIcon::Selected);
        item->setIcon(0, icon);
        path.push_back(item);
    }
    w->expandAll();
}

// ---- List view -------------------------------------------------------------------------------------------

BRS_PUBLISHED(TListColumn,
    prop("Caption", &Self::Caption),
    prop("Width", &Self::Width).Default(50))

void TListColumn::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TListColumn*>(Source);
    if (!other) return TCollectionItem::Assign(Source);
    Caption = other->Caption;
    Width = other->Width;
}

BRS_PUBLISHED(TListColumns)

BRS_PUBLISHED(TListViewItem,
    prop("Caption", &Self::Caption),
    prop("ImageIndex", &Self::ImageIndex).Default(-1),
    prop("StateIndex", &Self::StateIndex).Default(-1),
    prop("SubItems", &Self::SubItems, &Self::SetSubItems))

void TListViewItem::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TListViewItem*>(Source);
    if (!other) return TCollectionItem::Assign(Source);
    Caption = other->Caption;
    ImageIndex = other->ImageIndex;
    StateIndex = other->StateIndex;
    // Copies the strings into this item's own list, so that the two items do not share one.
    FSubItems->Assign(other->SubItems());
}

BRS_PUBLISHED(TListItems)

BRS_PUBLISHED(TListView,
    prop("Columns", &Self::Columns, &Self::SetColumns),
    prop("Items", &Self::Items, &Self::SetItems),
    prop("LargeImages", &Self::LargeImages, &Self::SetLargeImages),
    prop("SmallImages", &Self::SmallImages, &Self::SetSmallImages),
    prop("StateImages", &Self::StateImages, &Self::SetStateImages),
    prop("ViewStyle", &Self::ViewStyle, &Self::SetViewStyle).Default(vsIcon))

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 250, 150); }

QWidget* TListView::CreateWidget()
{
    auto* w = new QTreeWidget;
    // Without the decoration for branches a tree widget of top-level items looks like a plain
    // list.
    w->setRootIsDecorated(false);
    w->setHeaderHidden(true);
    QObject::connect(w, &QTreeWidget::itemClicked, w, [this] { Fire(OnClick); });
    return w;
}

void TListView::SetViewStyle(TViewStyle v)
{
    FViewStyle = v;
    // The record built in SyncWidget has at least one string, so it cannot equal the emptied
    // FShown and the widget is rebuilt in any case.
    FShown.clear();
    SyncWidget();
}

// Rows are added as top-level items in the order of FItems, so the row number is the item's index
// as well.
int TListView::ItemIndex() const
{
    auto* w = static_cast<QTreeWidget*>(const_cast<TListView*>(this)->Widget());
    return w->currentItem() ? w->indexOfTopLevelItem(w->currentItem()) : -1;
}

void TListView::SyncWidget()
{
    // Columns and sub-items show in the report style only, as one line per item in the others.
    const bool report = FViewStyle == vsReport;
    // Only the icon style uses the large pictures; the other styles take the small ones.
    const TImageList* images = FViewStyle == vsIcon ? LargeImages() : SmallImages();
    QStringList shown{QString::number(static_cast<int>(FViewStyle)) + Stamp(images) + Stamp(StateImages())};
    // The letters c and i keep an entry for a column from looking like one for an item.
    for (int i = 0; i < FColumns->Count(); ++i)
        shown << QStringLiteral("c%1:").arg(FColumns->Items(i)->Width) + FColumns->Items(i)->Caption;
    for (int i = 0; i < FItems->Count(); ++i)
        shown << QStringLiteral("i%1:%2:").arg(FItems->Items(i)->ImageIndex).arg(FItems->Items(i)->StateIndex) +
                     FItems->Items(i)->Caption
              << FItems->Items(i)->SubItems()->List();
    if (shown == FShown) return;
    FShown = shown;
    auto* w = static_cast<QTreeWidget*>(Widget());
    w->clear();
    // The report style without columns still gets one, so that the captions show; its header stays
    // hidden.
    const int columns = report ? std::max(FColumns->Count(), 1) : 1;
    w->setColumnCount(columns);
    w->setHeaderHidden(!report || FColumns->Count() == 0);
    QStringList headers;
    for (int i = 0; i < FColumns->Count(); ++i) {
        headers << FColumns->Items(i)->Caption;
        w->setColumnWidth(i, FColumns->Items(i)->Width);
    }
    if (report) w->setHeaderLabels(headers);
    if (images) w->setIconSize(QSize(images->Width, images->Height));
    for (int i = 0; i < FItems->Count(); ++i) {
        const TListViewItem* entry = FItems->Items(i);
        auto* item = new QTreeWidgetItem(w);
        item->setText(0, entry->Caption);
        item->setIcon(0, QIcon(ItemPixmap(StateImages(), entry->StateIndex, images, entry->ImageIndex)));
        // Column 0 holds the caption, so sub-item 0 goes into column 1. With 3 columns and 4
        // sub-items c takes the values 1 and 2, and the last two sub-items are not shown.
        for (int c = 1; report && c < columns && c - 1 < entry->SubItems()->Count(); ++c)
            item->setText(c, (*entry->SubItems())[c - 1]);
    }
}

}  // namespace brs::script
