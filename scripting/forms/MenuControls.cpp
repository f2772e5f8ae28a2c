/*
 * Builds Qt menus from trees of menu items. Populate walks one item's list and hands its visible
 * entries to AddCommand or AddSubmenu, and AddSubmenu calls Populate again for the next level, so
 * the whole tree is followed. A triggered action finds its item through a handle and calls Click,
 * which updates the check and then fires OnClick. FParent and FItems describe the same link from
 * both ends, so Add, Remove and the destructor have to change them together.
 */
#include "MenuControls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <map>

namespace brs::script {

BRS_PUBLISHED(TMenuItem,
    prop("AutoCheck", &Self::AutoCheck).Default(false),
    prop("Caption", &Self::Caption),
    prop("Checked", &Self::Checked, &Self::SetChecked).Default(false),
    prop("Enabled", &Self::Enabled).Default(true),
    prop("GroupIndex", &Self::GroupIndex, &Self::SetGroupIndex).Default(0),
    prop("Hint", &Self::Hint),
    prop("ImageIndex", &Self::ImageIndex).Default(-1),
    prop("RadioItem", &Self::RadioItem, &Self::SetRadioItem).Default(false),
    prop("ShortCut", &Self::ShortCut).Default(0),
    prop("Visible", &Self::Visible).Default(true))

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// FItems refers to items without owning them, so a dying item unlinks itself in both directions;
// otherwise its parent and its children would keep pointers to freed memory.
TMenuItem::~TMenuItem()
{
    if (FParent) FParent->Remove(this);
    for (TMenuItem* item : FItems) item->FParent = nullptr;
}

TMenuItem* TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[Index];
}

// Adding an item that is already in this list moves it to the end, since it is removed first and
// appended afterwards.
void TMenuItem::Add(TMenuItem* Item)
{
    if (!Item) return;
    // Walks from this item up to the root, before anything is changed. If A holds B, then B.Add(A)
    // meets A on the way and is refused; such a cycle would make GetParentMenu and Populate run
    // without end.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == Item) throw Exception(QStringLiteral("A menu item cannot hold itself"));
    if (Item->FParent) Item->FParent->Remove(Item);
    Item->FParent = this;
    FItems.push_back(Item);
}

void TMenuItem::Remove(TMenuItem* Item)
{
    if (!Item || Item->FParent != this) return;
    std::erase(FItems, Item);
    Item->FParent = nullptr;
}

int TMenuItem::IndexOf(TMenuItem* Item) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Only a menu's root carries FMenu, so an item whose topmost parent is not such a root gets null.
TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* top = this;
    while (top->FParent) top = top->FParent;
    return top->FMenu;
}

void TMenuItem::SetChecked(bool Value)
{
    FChecked = Value;
    if (Value) TurnSiblingsOff();
}

// An item that is already checked when it becomes a radio item or changes its group takes the
// check from the one that had it there.
void TMenuItem::SetRadioItem(bool Value)
{
    FRadioItem = Value;
    if (FChecked) TurnSiblingsOff();
}

void TMenuItem::SetGroupIndex(uint8_t Value)
{
    FGroupIndex = Value;
    if (FChecked) TurnSiblingsOff();
}

// With three radio items of group 5 in a list, checking the third clears the first two; a radio
// item of group 6 and a checked plain item keep their checks. An item in no list has no siblings
// to clear.
void TMenuItem::TurnSiblingsOff()
{
    if (!FRadioItem || !FParent) return;
    for (TMenuItem* item : FParent->FItems)
        if (item != this && item->FRadioItem && item->FGroupIndex == FGroupIndex) item->FChecked = false;
}

void TMenuItem::Click()
{
    // A checked radio item stays checked: only another of its group takes the check away.
    if (AutoCheck) SetChecked(FRadioItem || !FChecked);
    FireEvent(*this, OnClick);
}

namespace {

// The picture of an item from its menu's image list, or none.
QIcon ItemIcon(const TMenuItem& Item)
{
    const TMenu* menu = Item.GetParentMenu();
    return menu && menu->Images() ? menu->Images()->Icon(Item.ImageIndex) : QIcon();
}

// The action of an item without a list, added to a menu or a menu bar. Radio items show as such: each group
// of a list is one exclusive action group.
void AddCommand(QWidget& Menu, TMenuItem& Item, std::map<int, QActionGroup*>* Groups = nullptr)
{
    auto* action = new QAction(ItemIcon(Item), Item.Caption, &Menu);
    action->setEnabled(Item.Enabled);
    action->setCheckable(Item.Checked() || Item.AutoCheck || Item.RadioItem());
    action->setChecked(Item.Checked());
    action->setToolTip(Item.Hint);
    action->setShortcut(Item.KeySequence());
    if (Item.RadioItem() && Groups) {
        QActionGroup*& group = (*Groups)[Item.GroupIndex()];
        if (!group) {
            group = new QActionGroup(&Menu);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        group->addAction(action);
    }
    // The action keeps a handle, not a pointer: a script may free the item while the action still
    // exists, and the click then does nothing.
    QObject::connect(action, &QAction::triggered, action, [handle = HandleOf(&Item)] {
        if (auto* live = dynamic_cast<TMenuItem*>(ResolveHandle(handle))) live->Click();
    });
    Menu.addAction(action);
}

// A submenu for an item with a list: filled each time it opens, so that it shows the items as they are then.
void AddSubmenu(QWidget& Parent, TMenuItem& Item)
{
    auto* sub = new QMenu(Item.Caption, &Parent);
    sub->setIcon(ItemIcon(Item));
    sub->setEnabled(Item.Enabled);
    // Filled now as well as on opening, because the shortcuts of the actions below work only once
    // those actions exist.
    Item.Populate(*sub);
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, handle = HandleOf(&Item)] {
        auto* live = dynamic_cast<TMenuItem*>(ResolveHandle(handle));
        // clear() deletes the actions the submenu owns but not its action groups and nested menus,
        // so without the two loops each opening would leave another set behind.
        sub->clear();
        for (QActionGroup* group : sub->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete group;
        for (QMenu* menu : sub->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete menu;
        if (live) live->Populate(*sub);
    });
    Parent.addAction(sub->menuAction());
}

}  // namespace

void TMenuItem::Populate(QMenu& Menu)
{
    // One map for each list being filled, so equal group numbers in different lists do not affect
    // each other.
    std::map<int, QActionGroup*> groups;
    for (TMenuItem* item : FItems) {
        if (!item->Visible) continue;
        if (item->Caption == QLatin1String("-")) {
            Menu.addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            AddSubmenu(Menu, *item);
            continue;
        }
        AddCommand(Menu, *item, &groups);
    }
}

// For example 0x4053 has the low byte 0x53, the letter S, and the bit 0x4000, which gives Ctrl+S.
// A key outside the handled ranges yields an empty sequence, whatever its shift bits.
QKeySequence TMenuItem::KeySequence() const
{
    if (ShortCut == 0) return {};
    // The key code's low byte is a virtual key: letters and digits as their characters, F1 at 0x70.
    const int vk = ShortCut & 0xFF;
    int key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = vk;
    else if (vk >= 0x70 && vk <= 0x87) key = Qt::Key_F1 + (vk - 0x70);
    else if (vk == 0x2E) key = Qt::Key_Delete;
    else if (vk == 0x2D) key = Qt::Key_Insert;
    else if (vk == 0x0D) key = Qt::Key_Return;
    else return {};
    int modifiers = 0;
    if (ShortCut & 0x2000) modifiers |= Qt::SHIFT;
    if (ShortCut & 0x4000) modifiers |= Qt::CTRL;
    if (ShortCut & 0x8000) modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

BRS_PUBLISHED(TMenu, prop("Images", &Self::Images, &Self::SetImages))

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(NewObject<TMenuItem>(nullptr))
{
    // The way back from the items to the menu: GetParentMenu climbs to this root, and through it
    // ItemIcon finds the image list.
    FItems->FMenu = this;
}

TMenu::~TMenu() = default;

BRS_PUBLISHED(TMainMenu)

void TMainMenu::FillMenuBar(QMenuBar& Bar)
{
    // Only the submenus refill themselves; a change to the top-level items shows after the next
    // call.
    Bar.clear();
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        if (!item->Visible) continue;
        if (item->Count() == 0) {
            // A top-level item without a list is a command of the bar itself.
            AddCommand(Bar, *item);
            continue;
        }
        AddSubmenu(Bar, *item);
    }
}

BRS_PUBLISHED(TPopupMenu)

void TPopupMenu::Popup(int X, int Y)
{
    QMenu menu;
    Items()->Populate(menu);
    menu.exec(QPoint(X, Y));
}

}  // namespace brs::script
