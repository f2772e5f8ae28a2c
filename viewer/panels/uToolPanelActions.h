// TAdvToolPanelActionHandler: fills a tool panel with one section per action category (sorted by name, after the
// sections the panel already had) and one item per action, keeps the items' hints, enabled state and captions in step
// with their actions, and runs an item's action when it is clicked. The categories and their items are object-model
// collections (TCatPanels of TCatPanel, each with TPanelItems of TPanelItem).
#pragma once

#include "foundation/objects/OM.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;

namespace brs {

class TAdvToolPanel;

// One action of a category: Name is its cleaned caption.
class TPanelItem : public TOMObject {
    BRS_CLASS(TPanelItem, TOMObject)
public:
    explicit TPanelItem(TCollection* Collection) : TOMObject(Collection) {}
    QPointer<QAction> Action;
};

class TPanelItems : public TOMClass {
    BRS_CLASS(TPanelItems, TOMClass)
public:
    explicit TPanelItems(TPersistent* Owner = nullptr);
    TPanelItem* Items(int Index) const { return static_cast<TPanelItem*>(GetItem(Index)); }
    TPanelItem* Add(const QString& Name, QAction* Action);
};

// One category: Name is the category's name.
class TCatPanel : public TOMObject {
    BRS_CLASS(TCatPanel, TOMObject)
public:
    explicit TCatPanel(TCollection* Collection);
    ~TCatPanel() override;
    TPanelItems* PanelItems() const { return FPanelItems; }
    void SetPanelItems(TPanelItems* Value);

private:
    TPanelItems* FPanelItems;
};

class TCatPanels : public TOMClass {
    BRS_CLASS(TCatPanels, TOMClass)
public:
    explicit TCatPanels(TPersistent* Owner = nullptr);
    TCatPanel* Items(int Index) const { return static_cast<TCatPanel*>(GetItem(Index)); }
    // The category of that name (letter case aside), made at the end when there is none.
    TCatPanel* FindOrAdd(const QString& Name);
    // Sorts the categories by name, letter case aside.
    void SortByName();
};

// A caption as an item shows it: "&&" becomes "&", every other "&" goes.
QString CleanActionCaption(const QString& Caption);

class TAdvToolPanelActionHandler : public QObject, public TPersistent {
public:
    explicit TAdvToolPanelActionHandler(QObject* Owner = nullptr);
    ~TAdvToolPanelActionHandler() override;

    // Setting the panel keeps its item-click handler aside (never called) and installs the handler's own.
    TAdvToolPanel* ToolPanel() const { return FToolPanel; }
    void SetToolPanel(TAdvToolPanel* Value);
    const QList<QAction*>& ActionList() const { return FActionList; }
    void SetActionList(const QList<QAction*>& Value) { FActionList = Value; }
    // Whether actions without a category are listed.
    bool ShowEmptyCategory = true;
    // Whether the generated sections start expanded.
    bool SectionsExpanded = false;
    // The node style of the generated sections (the section panel draws one style only).
    bool NodeTyped = true;

    // Fills the panel once; nothing when built already or without panel or actions.
    void Build();
    // Copies the actions' hints, enabled state and visibility to their items; builds first when needed.
    void Refresh();
    // The item click: runs the action of the item at (Section - section offset, Item).
    void ItemClick(TPersistent* Sender, int Section, int Item);

    bool Built() const { return FBuilt; }
    // The number of sections the panel had before building.
    int SectionOffset() const { return FSectionOffset; }
    TCatPanels* Categories() const { return FCategories; }

private:
    QPointer<TAdvToolPanel> FToolPanel;
    QList<QAction*> FActionList;
    TCatPanels* FCategories;
    TEvent<void(TPersistent*, int, int)> FOldItemClick;
    int FSectionOffset = 0;
    bool FBuilt = false;
};

}  // namespace brs
