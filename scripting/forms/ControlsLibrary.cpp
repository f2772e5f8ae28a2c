/*
 * Registers with the script engine the classes, members, events and constants through which
 * scripts build and drive forms. Each of the three Init functions fills the TatLibrary it is
 * given, working from base classes down, because a definition needs a reference to its parent's
 * TatScriptClass. InitControlsLibrary is the largest: it binds what all controls share at
 * TControl, then hands the TWinControl and TComponent definitions to the helpers for item views
 * and menus. At run time a bound member finds its native object through the call and passes the
 * work on to it.
 */
#include "ControlsLibrary.h"

#include "PaletteControls.h"
#include "SSEventSaver.h"
#include "model/kvOpenPictureDialog.h"
#include "scripting/ScriptEvents.h"
#include "scripting/ukvScripter.h"

namespace brs::script {

namespace {

// Registers the three root classes, each with the one before it as parent, and returns TComponent
// for further definitions. Both InitControlsLibrary and InitFormsLibrary call it first, so each
// library has the chain in place before a control or form hangs on it.
TatScriptClass& ComponentClass(TatLibrary& lib)
{
    // TObject gets neither a parent nor a native class; the native side of the chain begins with
    // TPersistent.
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), &object, &TPersistent::StaticClass());
    TatScriptClass& component = lib.DefineClass(QStringLiteral("TComponent"), &persistent, &TComponent::StaticClass());
    // Name, Owner and ComponentCount are defined with a getter alone, unlike Parent of TControl,
    // which also passes a setter.
    component.DefineProp(QStringLiteral("Name"), 0, [](TatCall& c) { c.Result = binding::Self<TComponent>(c).Name(); });
    component.DefineProp(QStringLiteral("Owner"), 0, [](TatCall& c) {
        // The owner is wrapped as its TPersistent base, the same pointer type that the Parent
        // getter of TControl puts into its result.
        c.Result = Variant(static_cast<TPersistent*>(binding::Self<TComponent>(c).Owner()));
    });
    component.DefineProp(QStringLiteral("ComponentCount"), 0,
                         [](TatCall& c) { c.Result = binding::Self<TComponent>(c).ComponentCount(); });
    // TForm.Create(nil), TButton.Create(Form) ...: forms and controls a script makes; one with an owner goes
    // with its owner.
    BindConstructor(component, true);
    return component;
}

// Registers T under the name its own StaticClass gives, so the script name and the native class
// cannot drift apart. The result is kept where members are bound to the class or other classes
// derive from it.
template <class T>
TatScriptClass& Define(TatLibrary& lib, const TatScriptClass& parent)
{
    return lib.DefineClass(T::StaticClass().ClassName(), &parent, &T::StaticClass());
}

// Classes that add nothing to their parent's members.
template <class... T>
void DefineEach(TatLibrary& lib, const TatScriptClass& parent)
{
    (Define<T>(lib, parent), ...);
}

// Registers the tree and list views with their collections and items. The item classes hang under
// TCollectionItem and the collections under TCollection, so that members bound to those two bases
// serve both views.
void InitItemViews(TatLibrary& lib, TatScriptClass& win)
{
    // Only the name is passed here: this counts on InitControlsLibrary having called
    // ComponentClass before, which gives TPersistent its parent and native class.
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"));
    TatScriptClass& collectionItem = lib.DefineClass(QStringLiteral("TCollectionItem"), &persistent, &TCollectionItem::StaticClass());
    BindProperty(collectionItem, QStringLiteral("Index"), &TCollectionItem::Index);
    TatScriptClass& collection = lib.DefineClass(QStringLiteral("TCollection"), &persistent, &TCollection::StaticClass());
    BindProperty(collection, QStringLiteral("Count"), &TCollection::Count);
    BindMethod(collection, QStringLiteral("Clear"), &TCollection::Clear);
    // Delete takes out a single item by index. On tree nodes it leaves the children of that node
    // in the collection, whereas DeleteNode below removes the whole branch.
    BindMethod(collection, QStringLiteral("Delete"), &TCollection::Delete);

    TatScriptClass& node = Define<TTreeNode>(lib, collectionItem);
    BindProperty(node, QStringLiteral("Parent"), &TTreeNode::Parent);
    BindProperty(node, QStringLiteral("Count"), &TTreeNode::Count);
    BindProperty(node, QStringLiteral("Item"), &TTreeNode::Item);
    // With Item as the default property a script can write Node[0] for Node.Item[0], the first
    // direct child.
    node.SetDefaultProperty(QStringLiteral("Item"));
    BindProperty(node, QStringLiteral("AbsoluteIndex"), &TTreeNode::AbsoluteIndex);
    TatScriptClass& nodes = Define<TTreeNodes>(lib, collection);
    BindProperty(nodes, QStringLiteral("Item"), &TTreeNodes::Item);
    nodes.SetDefaultProperty(QStringLiteral("Item"));
    // Without a sibling or parent (nil) the new node goes to the top level.
    BindSelfMethod(nodes, QStringLiteral("Add"), +[](TTreeNodes& n, TNilable<TTreeNode> sibling, QString s) { return n.Add(sibling, s); });
    // The unary plus turns the lambda into a plain function pointer, which is what BindSelfMethod
    // gets instead of a closure type. The lambda's first parameter is the object the script
    // called.
    BindSelfMethod(nodes, QStringLiteral("AddChild"), +[](TTreeNodes& n, TNilable<TTreeNode> parent, QString s) {
        return n.AddChild(parent, s);
    });
    BindMethod(nodes, QStringLiteral("DeleteNode"), &TTreeNodes::DeleteNode);
    TatScriptClass& tree = Define<TTreeView>(lib, win);
    // Selected yields nil while no node is current in the widget.
    BindProperty(tree, QStringLiteral("Selected"), &TTreeView::Selected);

    DefineEach<TListColumn, TListViewItem>(lib, collectionItem);
    TatScriptClass& columns = Define<TListColumns>(lib, collection);
    BindMethod(columns, QStringLiteral("Add"), &TListColumns::Add);
    // No default property is set for the columns, so scripts name Items here, while the list items
    // below can be indexed directly.
    BindProperty(columns, QStringLiteral("Items"), &TListColumns::Items);
    TatScriptClass& listItems = Define<TListItems>(lib, collection);
    BindMethod(listItems, QStringLiteral("Add"), &TListItems::Add);
    // Scripts see the name Item, while the native method behind it is TListItems::Items.
    BindProperty(listItems, QStringLiteral("Item"), &TListItems::Items);
    listItems.SetDefaultProperty(QStringLiteral("Item"));
    TatScriptClass& list = Define<TListView>(lib, win);
    // ItemIndex is -1 while no row is current.
    BindProperty(list, QStringLiteral("ItemIndex"), &TListView::ItemIndex);
}

// A menu's Items is itself a TMenuItem, the root of the menu's entries. Scripts therefore build a
// menu with the members bound to TMenuItem, as in Menu.Items.Add, and submenus work the same way
// one level down.
void InitMenus(TatLibrary& lib, TatScriptClass& component)
{
    TatScriptClass& item = Define<TMenuItem>(lib, component);
    BindEvent(item, QStringLiteral("OnClick"), &TMenuItem::OnClick, QStringLiteral("TNotifyEvent"));
    BindProperty(item, QStringLiteral("Count"), &TMenuItem::Count);
    BindProperty(item, QStringLiteral("Items"), &TMenuItem::Items);
    // As the default property, Items can be chained: Menu.Items[0][1] is the second entry in the
    // submenu of the menu's first entry.
    item.SetDefaultProperty(QStringLiteral("Items"));
    BindProperty(item, QStringLiteral("Parent"), &TMenuItem::Parent);
    BindMethod(item, QStringLiteral("Add"), &TMenuItem::Add);
    BindMethod(item, QStringLiteral("Remove"), &TMenuItem::Remove);
    BindMethod(item, QStringLiteral("IndexOf"), &TMenuItem::IndexOf);
    BindMethod(item, QStringLiteral("Click"), &TMenuItem::Click);
    TatScriptClass& menu = Define<TMenu>(lib, component);
    BindProperty(menu, QStringLiteral("Items"), &TMenu::Items);
    Define<TMainMenu>(lib, menu);
    // The popup menu gets Items from TMenu and adds only the method that opens it.
    TatScriptClass& popup = Define<TPopupMenu>(lib, menu);
    BindMethod(popup, QStringLiteral("Popup"), &TPopupMenu::Popup);
}

}  // namespace

void InitControlsLibrary(TatLibrary& lib)
{
    // The adapters tie an event type's name to its native signature. They come before the
    // BindEvent calls that use these names, in this function and in InitMenus.
    DefineEventAdapter<void(TPersistent*)>(QStringLiteral("TNotifyEvent"));
    // The key is passed by reference, so that what a handler stores in it can reach the control.
    DefineEventAdapter<void(TPersistent*, QString&)>(QStringLiteral("TKeyPressEvent"));

    TatScriptClass& component = ComponentClass(lib);
    TatScriptClass& control = Define<TControl>(lib, component);
    // The events are bound at TControl and not at the single controls, so that the classes
    // registered below it inherit them: TButton, for example, gets OnClick by way of TWinControl.
    BindEvent(control, QStringLiteral("OnClick"), &TControl::OnClick, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnDblClick"), &TControl::OnDblClick, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnChange"), &TControl::OnChange, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnEnter"), &TControl::OnEnter, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnExit"), &TControl::OnExit, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnKeyPress"), &TControl::OnKeyPress, QStringLiteral("TKeyPressEvent"));
    control.DefineProp(QStringLiteral("Parent"), 0,
                       [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(binding::Self<TControl>(c).Parent())); },
                       [](TatCall& c) {
                           // The class given here is the rule for a container: only a TWinControl
                           // may hold controls. The static_cast on the next line relies on this
                           // check, as it does none of its own.
                           TPersistent* parent = binding::ToObjectArg(c.Value(), 0, TWinControl::StaticClass(), true);
                           binding::Self<TControl>(c).SetParent(static_cast<TWinControl*>(parent));
                       });
    // The false marks a method without a result, and the lambda sets none; Execute of TOpenDialog
    // passes true and fills c.Result.
    control.DefineMethod(QStringLiteral("Show"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).SetVisible(true); });
    control.DefineMethod(QStringLiteral("Hide"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).SetVisible(false); });
    // Qt gives the focus at once only if the widget's window is active; otherwise the widget gets
    // it when the window becomes active.
    control.DefineMethod(QStringLiteral("SetFocus"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).Widget()->setFocus(); });
    TatScriptClass& win = Define<TWinControl>(lib, control);

    TatScriptClass& edit = Define<TEdit>(lib, win);
    TatScriptClass& button = Define<TButton>(lib, win);
    BindMethod(button, QStringLiteral("Click"), &TButton::Click);
    TatScriptClass& items = Define<TItemsControl>(lib, win);
    TatScriptClass& image = Define<TImage>(lib, control);
    BindMethod(image, QStringLiteral("LoadFromFile"), &TImage::LoadFromFile);
    // TPicture hangs under TPersistent, so it has no Name or Owner and does not inherit the
    // constructor bound in ComponentClass.
    TatScriptClass& picture = Define<TPicture>(lib, lib.DefineClass(QStringLiteral("TPersistent")));
    BindMethod(picture, QStringLiteral("LoadFromFile"), &TPicture::LoadFromFile);
    BindProperty(picture, QStringLiteral("Width"), &TPicture::Width);
    BindProperty(picture, QStringLiteral("Height"), &TPicture::Height);
    TatScriptClass& range = Define<TRangeControl>(lib, win);
    // These are registered under TControl itself, without TWinControl in between, which is the
    // class the Parent setter above asks of a container.
    DefineEach<TLabel, TSpeedButton, TShape, TBevel, TSplitter>(lib, control);
    DefineEach<TMemo, TCheckBox, TRadioButton, TGroupBox, TPanel, TScrollBox, TStaticText, TColorBox, TChart,
               TDateTimePicker, TStatusBar>(lib, win);
    DefineEach<TRadioGroup, TListBox, TComboBox>(lib, items);
    // Under TButton, TBitBtn gets the Click method as well as the events of TControl.
    DefineEach<TBitBtn>(lib, button);
    DefineEach<TMaskEdit, TLabeledEdit>(lib, edit);
    DefineEach<TTrackBar, TProgressBar>(lib, range);
    DefineEach<TBoundLabel, TChartTitle>(lib, lib.DefineClass(QStringLiteral("TPersistent")));
    TatScriptClass& imageList = Define<TImageList>(lib, component);
    BindProperty(imageList, QStringLiteral("Count"), &TImageList::Count);
    // Scripts add a picture through a TPicture. AddImage, which does the work and takes a QImage,
    // is not bound.
    BindMethod(imageList, QStringLiteral("Add"), &TImageList::Add);
    BindMethod(imageList, QStringLiteral("Delete"), &TImageList::Delete);
    BindMethod(imageList, QStringLiteral("Clear"), &TImageList::Clear);
    InitItemViews(lib, win);
    InitMenus(lib, component);

    // The dialogs: Execute answers whether the user confirmed.
    TatScriptClass& open = Define<TOpenDialog>(lib, component);
    // Defined once at TOpenDialog, Execute reaches the save and picture dialogs too, as they are
    // registered below it.
    open.DefineMethod(QStringLiteral("Execute"), 0, true, [](TatCall& c) { c.Result = binding::Self<TOpenDialog>(c).Execute(); });
    TatScriptClass& save = Define<TSaveDialog>(lib, open);
    Define<TkvOpenPictureDialog>(lib, open);
    Define<TSavePictureDialog>(lib, save);
    TatScriptClass& fontDialog = Define<TFontDialog>(lib, component);
    BindMethod(fontDialog, QStringLiteral("Execute"), &TFontDialog::Execute);
    TatScriptClass& colorDialog = Define<TColorDialog>(lib, component);
    BindMethod(colorDialog, QStringLiteral("Execute"), &TColorDialog::Execute);
    TatScriptClass& printDialog = Define<TPrintDialog>(lib, component);
    BindMethod(printDialog, QStringLiteral("Execute"), &TPrintDialog::Execute);

    Define<TSSEventSaver>(lib, component);
    // The "Meta Data" page's components reach scripts as the documents they hold ("ukvTif", "uXMP").
}

// Registers TForm with its chain of base classes. TControl and TWinControl are defined here by
// name, parent and native class only; their events and methods are bound in InitControlsLibrary.
void InitFormsLibrary(TatLibrary& lib)
{
    // TCloseAction goes by reference, so that a handler's choice can reach the form that is
    // closing.
    DefineEventAdapter<void(TPersistent*, TCloseAction&)>(QStringLiteral("TCloseEvent"));
    // The constants 0 to 3 take their names from the enum's type information, so the script
    // spelling follows the native one. A further value in TCloseAction would need a higher bound
    // here.
    for (int i = 0; i < 4; ++i)
        lib.AddConstant(BrsTypeInfo(static_cast<TCloseAction*>(nullptr)).GetEnumName(i), i);
    TatScriptClass& component = ComponentClass(lib);
    TatScriptClass& control = lib.DefineClass(QStringLiteral("TControl"), &component, &TControl::StaticClass());
    TatScriptClass& win = lib.DefineClass(QStringLiteral("TWinControl"), &control, &TWinControl::StaticClass());
    TatScriptClass& form = Define<TForm>(lib, win);
    BindMethod(form, QStringLiteral("ShowModal"), &TForm::ShowModal);
    BindMethod(form, QStringLiteral("Close"), &TForm::Close);
    BindEvent(form, QStringLiteral("OnClose"), &TForm::OnClose, QStringLiteral("TCloseEvent"));
    // The adapter for TNotifyEvent is registered in InitControlsLibrary, that for TCloseEvent at
    // the top of this function.
    BindEvent(form, QStringLiteral("OnShow"), &TForm::OnShow, QStringLiteral("TNotifyEvent"));
}

void InitGraphicsLibrary(TatLibrary& lib)
{
    // TPersistent is the root in this library: the null parent leaves out the TObject that
    // ComponentClass puts above it.
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), nullptr, &TPersistent::StaticClass());
    TatScriptClass& font = lib.DefineClass(QStringLiteral("TFont"), &persistent, &TFont::StaticClass());
    lib.DefineClass(QStringLiteral("TControlFont"), &font, &TControlFont::StaticClass());
    // The values come from the native style constants, so a number a script passes means the same
    // style on both sides.
    const std::pair<const char*, int> styles[] = {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                                  {"fsStrikeOut", fsStrikeOut}};
    for (const auto& [name, value] : styles) lib.AddConstant(QString::fromLatin1(name), value);
}

}  // namespace brs::script
