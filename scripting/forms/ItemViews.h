// The tree and list views of designed forms with their items. Forms store the items as collections: a tree's
// nodes in display order, each with its level (a node's children follow it one level deeper), a list view's
// columns and its items with their sub-items. The widgets show the items again whenever a script changed them.
// Items show the pictures their indexes name in the view's image lists: the state picture, then the picture.
#pragma once

#include "ImageList.h"

namespace brs::script {

BRS_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)

class TTreeNodes;

// A node of a tree view; its place in the tree follows from the nodes before it and their levels.
class TTreeNode : public TCollectionItem {
    BRS_CLASS(TTreeNode, TCollectionItem)
public:
    explicit TTreeNode(TCollection* Collection) : TCollectionItem(Collection) {}
    void Assign(TPersistent* Source) override;

    QString Text;
    int ImageIndex = -1;
    int SelectedIndex = -1;   // the picture while the node is selected (-1: ImageIndex's)
    int StateIndex = -1;
    int Level() const { return FLevel; }
    // At most one deeper than the node before it (the first node is at level 0): a stream cannot break the tree.
    void SetLevel(int Value);

    // The node above, or none for a top-level node.
    TTreeNode* Parent() const;
    // The children, in order.
    int Count() const;
    TTreeNode* Item(int Index) const;   // EListError out of range
    // The index in the whole tree (display order).
    int AbsoluteIndex() const { return Index(); }
    // One past the last node below this one.
    int EndOfBranch() const;

private:
    TTreeNodes& Nodes() const;
    int FLevel = 0;
};

class TTreeNodes : public TCollection {
    BRS_CLASS(TTreeNodes, TCollection)
public:
    TTreeNodes() : TCollection(&TTreeNode::StaticClass()) {}
    // Every node in display order.
    TTreeNode* Item(int Index) const { return static_cast<TTreeNode*>(GetItem(Index)); }
    // A new last sibling of Sibling (a new last top-level node without one).
    TTreeNode* Add(TTreeNode* Sibling, const QString& S);
    // A new last child of Parent (a new last top-level node without one).
    TTreeNode* AddChild(TTreeNode* Parent, const QString& S);
    // Frees the node with every node below it.
    void DeleteNode(TTreeNode* Node);

private:
    TTreeNode* InsertAt(int Index, int Level, const QString& S);
};

class TTreeView : public TWinControl {
    BRS_CLASS(TTreeView, TWinControl)
public:
    explicit TTreeView(TComponent* AOwner);
    TTreeNodes* Items() const { return FItems.get(); }
    void SetItems(TTreeNodes* v) { FItems->Assign(v); }
    // The node the user chose, or none.
    TTreeNode* Selected() const;
    TImageList* Images() const { return FImages.Get(); }
    void SetImages(TImageList* v) { FImages.Set(v); SyncWidget(); }
    TImageList* StateImages() const { return FStateImages.Get(); }
    void SetStateImages(TImageList* v) { FStateImages.Set(v); SyncWidget(); }
    void SyncWidget() override;

protected:
    QWidget* CreateWidget() override;

private:
    std::unique_ptr<TTreeNodes> FItems = std::make_unique<TTreeNodes>();
    TComponentRef<TImageList> FImages;
    TComponentRef<TImageList> FStateImages;
    QStringList FShown;
};

class TListColumn : public TCollectionItem {
    BRS_CLASS(TListColumn, TCollectionItem)
public:
    explicit TListColumn(TCollection* Collection) : TCollectionItem(Collection) {}
    void Assign(TPersistent* Source) override;
    QString Caption;
    int Width = 50;
};

// A collection of items of class T, added and read as T.
template <class T>
class TTypedItems : public TCollection {
public:
    TTypedItems() : TCollection(&T::StaticClass()) {}
    T* Add() { return static_cast<T*>(AddItem()); }
    T* Items(int Index) const { return static_cast<T*>(GetItem(Index)); }
};

class TListColumns : public TTypedItems<TListColumn> {
    BRS_CLASS(TListColumns, TCollection)
};

// An item of a list view (named apart from the collection list view's TListItem of the "uPublic" library,
// whose caption scripts only read).
class TListViewItem : public TCollectionItem {
    BRS_CLASS(TListViewItem, TCollectionItem)
public:
    explicit TListViewItem(TCollection* Collection) : TCollectionItem(Collection) {}
    void Assign(TPersistent* Source) override;
    QString Caption;
    int ImageIndex = -1;
    int StateIndex = -1;
    TStringList* SubItems() const { return FSubItems.get(); }
    void SetSubItems(TStringList* v) { FSubItems->Assign(v); }

private:
    std::unique_ptr<TStringList> FSubItems = std::make_unique<TStringList>();
};

class TListItems : public TTypedItems<TListViewItem> {
    BRS_CLASS(TListItems, TCollection)
};

class TListView : public TWinControl {
    BRS_CLASS(TListView, TWinControl)
public:
    explicit TListView(TComponent* AOwner);
    TListColumns* Columns() const { return FColumns.get(); }
    void SetColumns(TListColumns* v) { FColumns->Assign(v); }
    TListItems* Items() const { return FItems.get(); }
    void SetItems(TListItems* v) { FItems->Assign(v); }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle v);
    // The index of the item the user chose (-1: none).
    int ItemIndex() const;
    // The pictures of the icon style, of the other styles, and the state pictures.
    TImageList* LargeImages() const { return FLargeImages.Get(); }
    void SetLargeImages(TImageList* v) { FLargeImages.Set(v); SyncWidget(); }
    TImageList* SmallImages() const { return FSmallImages.Get(); }
    void SetSmallImages(TImageList* v) { FSmallImages.Set(v); SyncWidget(); }
    TImageList* StateImages() const { return FStateImages.Get(); }
    void SetStateImages(TImageList* v) { FStateImages.Set(v); SyncWidget(); }
    void SyncWidget() override;

protected:
    QWidget* CreateWidget() override;

private:
    std::unique_ptr<TListColumns> FColumns = std::make_unique<TListColumns>();
    std::unique_ptr<TListItems> FItems = std::make_unique<TListItems>();
    TComponentRef<TImageList> FLargeImages;
    TComponentRef<TImageList> FSmallImages;
    TComponentRef<TImageList> FStateImages;
    TViewStyle FViewStyle = vsIcon;
    QStringList FShown;
};

}  // namespace brs::script
