// The menus of designed forms: TMainMenu, TPopupMenu and their TMenuItem trees. Menu items are components of
// the form like any other (named, so scripts reach them, with their OnClick); each sits in the item list of
// its menu or of the item above it, and forms store them nested in that record. A form in run mode shows its
// main menu as a menu bar; a popup menu shows at a point.
#pragma once

#include "ImageList.h"

#include <QKeySequence>

class QMenu;
class QMenuBar;

namespace brs::script {

class TMenu;

class TMenuItem : public TComponent {
    BRS_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* AOwner);
    // Leaves the list it is in; the items in its own list stay with the form, in no list.
    ~TMenuItem() override;

    QString Caption;
    bool Enabled = true;
    bool Visible = true;
    QString Hint;
    int ShortCut = 0;   // the platform's key code with its shift bits (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt)
    // A click checks the item (a radio item) or turns its check over before OnClick runs.
    bool AutoCheck = false;
    // The picture of the item: an index into the Images of its menu (-1: none).
    int ImageIndex = -1;
    TNotifyEvent OnClick;

    // Checking a radio item unchecks the radio items of its group in the same list.
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    uint8_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(uint8_t Value);

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at Index of this item's list; EListError out of range.
    TMenuItem* Items(int Index) const;
    // Appends Item to this list (taking it out of the list it was in). An item cannot go below itself.
    void Add(TMenuItem* Item);
    // Takes Item out of this list.
    void Remove(TMenuItem* Item);
    int IndexOf(TMenuItem* Item) const;
    // The item whose list holds this one (a menu's root item for the top level), or none.
    TMenuItem* Parent() const { return FParent; }
    // The menu at the top of the tree, or none.
    TMenu* GetParentMenu() const;
    // Runs OnClick as a click on the menu does.
    void Click();
    // The key sequence ShortCut stands for (letters, digits, F1 to F24, Insert, Delete and Return).
    QKeySequence KeySequence() const;
    // Fills Menu with the visible items of this list: a caption "-" is a separator, an item with a list a
    // submenu, any other an action that runs the item's OnClick (when the item still lives).
    void Populate(QMenu& Menu);

private:
    friend class TMenu;
    // Unchecks the other checked radio items of this item's group in its list.
    void TurnSiblingsOff();
    bool FChecked = false;
    bool FRadioItem = false;
    uint8_t FGroupIndex = 0;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;   // set on a menu's root item only
    std::vector<TMenuItem*> FItems;
};

// A menu: the unnamed root item whose list holds the top-level items.
class TMenu : public TComponent {
    BRS_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    TMenuItem* Items() const { return FItems.get(); }
    // The pictures of the items (ImageIndex), or none.
    TImageList* Images() const { return FImages.Get(); }
    void SetImages(TImageList* Value) { FImages.Set(Value); }

private:
    TOwnedPtr<TMenuItem> FItems;
    TComponentRef<TImageList> FImages;
};

class TMainMenu : public TMenu {
    BRS_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // Fills Bar with the top-level items.
    void FillMenuBar(QMenuBar& Bar);
};

class TPopupMenu : public TMenu {
    BRS_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // Shows the menu at the screen point and returns when it closes (after the chosen item's OnClick).
    void Popup(int X, int Y);
};

}  // namespace brs::script
