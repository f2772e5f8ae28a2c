#include "ControlsLibrary.h"

#include "PaletteControls.h"
#include "SSEventSaver.h"
#include "model/kvOpenPictureDialog.h"
#include "scripting/ScriptEvents.h"
#include "scripting/ukvScripter.h"

namespace brs::script {

namespace {

TatScriptClass& ComponentClass(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), &object, &TPersistent::StaticClass());
    TatScriptClass& component = lib.DefineClass(QStringLiteral("TComponent"), &persistent, &TComponent::StaticClass());
    component.DefineProp(QStringLiteral("Name"), 0, [](TatCall& c) { c.Result = binding::Self<TComponent>(c).Name(); });
    component.DefineProp(QStringLiteral("Owner"), 0, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(binding::Self<TComponent>(c).Owner()));
    });
    component.DefineProp(QStringLiteral("ComponentCount"), 0,
                         [](TatCall& c) { c.Result = binding::Self<TComponent>(c).ComponentCount(); });
    return component;
}

template <class T>
TatScriptClass& Define(TatLibrary& lib, const TatScriptClass& parent)
{
    return lib.DefineClass(T::StaticClass().ClassName(), &parent, &T::StaticClass());
}

}  // namespace

void InitControlsLibrary(TatLibrary& lib)
{
    DefineEventAdapter<void(TPersistent*)>(QStringLiteral("TNotifyEvent"));
    DefineEventAdapter<void(TPersistent*, QString&)>(QStringLiteral("TKeyPressEvent"));

    TatScriptClass& component = ComponentClass(lib);
    TatScriptClass& control = Define<TControl>(lib, component);
    BindEvent(control, QStringLiteral("OnClick"), &TControl::OnClick, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnDblClick"), &TControl::OnDblClick, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnChange"), &TControl::OnChange, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnEnter"), &TControl::OnEnter, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnExit"), &TControl::OnExit, QStringLiteral("TNotifyEvent"));
    BindEvent(control, QStringLiteral("OnKeyPress"), &TControl::OnKeyPress, QStringLiteral("TKeyPressEvent"));
    control.DefineProp(QStringLiteral("Parent"), 0, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(binding::Self<TControl>(c).Parent()));
    });
    control.DefineMethod(QStringLiteral("Show"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).SetVisible(true); });
    control.DefineMethod(QStringLiteral("Hide"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).SetVisible(false); });
    control.DefineMethod(QStringLiteral("SetFocus"), 0, false, [](TatCall& c) { binding::Self<TControl>(c).Widget()->setFocus(); });
    TatScriptClass& win = Define<TWinControl>(lib, control);

    Define<TMainMenu>(lib, component);
    Define<TPopupMenu>(lib, component);
    Define<TLabel>(lib, control);
    TatScriptClass& edit = Define<TEdit>(lib, win);
    Define<TMemo>(lib, win);
    TatScriptClass& button = Define<TButton>(lib, win);
    BindMethod(button, QStringLiteral("Click"), &TButton::Click);
    Define<TCheckBox>(lib, win);
    Define<TRadioButton>(lib, win);
    TatScriptClass& items = Define<TItemsControl>(lib, win);
    Define<TRadioGroup>(lib, items);
    Define<TListBox>(lib, items);
    Define<TComboBox>(lib, items);
    Define<TGroupBox>(lib, win);
    Define<TPanel>(lib, win);

    Define<TBitBtn>(lib, button);
    Define<TSpeedButton>(lib, control);
    Define<TMaskEdit>(lib, edit);
    TatScriptClass& image = Define<TImage>(lib, control);
    BindMethod(image, QStringLiteral("LoadFromFile"), &TImage::LoadFromFile);
    Define<TShape>(lib, control);
    Define<TBevel>(lib, control);
    Define<TScrollBox>(lib, win);
    Define<TSplitter>(lib, control);
    Define<TStaticText>(lib, win);
    Define<TBoundLabel>(lib, lib.DefineClass(QStringLiteral("TPersistent")));
    Define<TLabeledEdit>(lib, edit);
    Define<TColorBox>(lib, win);
    Define<TChartTitle>(lib, lib.DefineClass(QStringLiteral("TPersistent")));
    Define<TChart>(lib, win);

    Define<TImageList>(lib, component);
    TatScriptClass& range = Define<TRangeControl>(lib, win);
    Define<TTrackBar>(lib, range);
    Define<TProgressBar>(lib, range);
    Define<TDateTimePicker>(lib, win);
    Define<TTreeView>(lib, win);
    Define<TListView>(lib, win);
    Define<TStatusBar>(lib, win);

    // The dialogs: Execute answers whether the user confirmed.
    TatScriptClass& open = Define<TOpenDialog>(lib, component);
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
}

void InitFormsLibrary(TatLibrary& lib)
{
    DefineEventAdapter<void(TPersistent*, TCloseAction&)>(QStringLiteral("TCloseEvent"));
    for (int i = 0; i < 4; ++i)
        lib.AddConstant(BrsTypeInfo(static_cast<TCloseAction*>(nullptr)).GetEnumName(i), i);
    TatScriptClass& component = ComponentClass(lib);
    TatScriptClass& control = lib.DefineClass(QStringLiteral("TControl"), &component, &TControl::StaticClass());
    TatScriptClass& win = lib.DefineClass(QStringLiteral("TWinControl"), &control, &TWinControl::StaticClass());
    TatScriptClass& form = Define<TForm>(lib, win);
    BindMethod(form, QStringLiteral("ShowModal"), &TForm::ShowModal);
    BindMethod(form, QStringLiteral("Close"), &TForm::Close);
    BindEvent(form, QStringLiteral("OnClose"), &TForm::OnClose, QStringLiteral("TCloseEvent"));
    BindEvent(form, QStringLiteral("OnShow"), &TForm::OnShow, QStringLiteral("TNotifyEvent"));
}

void InitGraphicsLibrary(TatLibrary& lib)
{
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), nullptr, &TPersistent::StaticClass());
    TatScriptClass& font = lib.DefineClass(QStringLiteral("TFont"), &persistent, &TFont::StaticClass());
    lib.DefineClass(QStringLiteral("TControlFont"), &font, &TControlFont::StaticClass());
    const std::pair<const char*, int> styles[] = {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                                  {"fsStrikeOut", fsStrikeOut}};
    for (const auto& [name, value] : styles) lib.AddConstant(QString::fromLatin1(name), value);
}

}  // namespace brs::script
