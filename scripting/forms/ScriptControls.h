// The controls of designed script forms: components in the platform's names (TControl, TWinControl, TForm
// and the palette's classes) over the Qt widgets that stand in for them. A control keeps its published
// values itself and shows them on its widget; the form owns every component, a control's parent holds it.
// The classes a form stream may create are listed in one registry (FormClassRegistry).
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/settings/Fonts.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcScriptForms)

class QDialog;

namespace brs::script {

class TWinControl;
class TPopupMenu;

// A reference to a component that something else owns and may free: it reads as none once that is gone.
template <class T>
class TComponentRef {
public:
    T* Get() const { return dynamic_cast<T*>(ResolveHandle(FHandle)); }
    void Set(T* Value) { FHandle = HandleOf(Value); }

private:
    TObjectHandle FHandle;
};

BRS_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)

using TCloseEvent = TEvent<void(TPersistent* Sender, TCloseAction& Action)>;
using TKeyPressEvent = TEvent<void(TPersistent* Sender, QString& Key)>;

// A control's font: the platform font, stored only where it differs from the default, and shown again on
// the control whenever a value changes.
class TControlFont : public TFont {
    BRS_CLASS(TControlFont, TFont)
public:
    TControlFont() = default;
    void Assign(TPersistent* Source) override;
    void SetCharset(TFontCharset v) { Charset = v; Changed(); }
    void SetColor(TColor v) { Color = v; Changed(); }
    void SetHeight(int v) { Height = v; Changed(); }
    void SetName(const QString& v) { Name = v; Changed(); }
    void SetStyle(TFontStyles v) { Style = v; Changed(); }
    void SetSizePoints(int v) { SetSize(v); Changed(); }
    // Sets or clears one style, leaving the others.
    void SetStyleFlag(TFontStyle flag, bool on);
    bool NameStored() const { return Name != QStringLiteral("MS Sans Serif"); }
    std::function<void()> OnChange;

private:
    void Changed() { if (OnChange) OnChange(); }
};

// Runs an event of a form's component from a widget signal: a script error is reported, never thrown into Qt.
// Afterwards the form's controls show what the script changed in their lists.
void FireEvent(TComponent& Sender, const TNotifyEvent& Event);

// A component with a place on a form: bounds, visibility, text, colour, font and the common events.
class TControl : public TComponent {
    BRS_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The widget, made on first use.
    QWidget* Widget();
    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* Value);

    int Left() const { return FBounds.x(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    int Top() const { return FBounds.y(); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    int Width() const { return FBounds.width(); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    int Height() const { return FBounds.height(); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    virtual void SetBounds(int l, int t, int w, int h);
    // Where the widget goes in its parent's widget: the bounds, below the parent's menu bar.
    QRect WidgetGeometry() const;
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TControlFont* Font() const { return FFont.get(); }
    void SetFont(TControlFont* v) { FFont->Assign(v); }
    // The menu a right click on the control shows in run mode (none: the widget's own, if any).
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* Value);
    // Caption or Text, whichever the class publishes.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;

    // Runs an event of this control from a widget signal: a script error is reported, never thrown into Qt.
    // Afterwards the form's controls show what the script changed in their lists.
    void Fire(const TNotifyEvent& event);
    // Shows values the script may have changed behind the control's back (the lines of its lists).
    virtual void SyncWidget() {}
    // Runs SyncWidget on every control of the form that owns this one.
    void SyncForm();

protected:
    virtual QWidget* CreateWidget() = 0;
    // Shows the caption on the widget (a class whose widget shows text overrides it).
    virtual void CaptionChanged() {}
    // The widget's own value changed (typing, clicking): the control takes it over.
    void WidgetChanged();
    virtual void ReadWidgetValue() {}
    void ApplyFont();
    void ApplyColor();
    bool FUpdatingWidget = false;

private:
    void SetUpWidget();
    void ApplyPopupMenu();
    TWinControl* FParent = nullptr;
    TComponentRef<TPopupMenu> FPopupMenu;
    QPointer<QWidget> FWidget;
    QRect FBounds{0, 0, 75, 25};
    bool FVisible = true;
    bool FEnabled = true;
    QString FHint;
    TColor FColor = clDefault;
    QString FCaption;
    std::unique_ptr<TControlFont> FFont;
    class TControlEventFilter* FFilter = nullptr;
};

// A control that holds other controls, in index order.
class TWinControl : public TControl {
    BRS_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}
    ~TWinControl() override;
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    // The child control at Index; EListError out of range.
    TControl* Controls(int Index) const;
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }
    // Whether the designer may drop controls into it.
    virtual bool AcceptsControls() const { return false; }
    // The widget children go into, and how far down in it their area begins.
    virtual QWidget* ClientWidget() { return Widget(); }
    virtual int ClientTop() const { return 0; }

private:
    friend class TControl;
    std::vector<TControl*> FControls;
    int FTabOrder = -1;
};

// A form: a top-level window that can be shown modally and closed, with its close event.
class TForm : public TWinControl {
    BRS_CLASS(TForm, TWinControl)
public:
    explicit TForm(TComponent* AOwner = nullptr);
    bool AcceptsControls() const override { return true; }
    // Shows the form modally; returns when it closes.
    int ShowModal();
    // Asks OnCloseQuery-like CanClose, runs OnClose and hides the form unless the action says otherwise.
    void Close();
    // Whether the user may close the form now (the design surface refuses while designing).
    std::function<bool()> CanClose;
    TCloseEvent OnClose;
    TNotifyEvent OnShow;
    QDialog* Dialog();
    // Runs SyncWidget on every control the form owns.
    void SyncControls();
    // The controls lie below the menu bar while the form shows its main menu.
    int ClientTop() const override { return FMenuHeight; }

protected:
    QWidget* CreateWidget() override;
    void CaptionChanged() override;

private:
    friend class TFormDialog;
    bool QueryClose();
    // Shows the first main menu the form owns as the dialog's menu bar (rebuilt at each show).
    void ShowMenu();
    int FMenuHeight = 0;
};

// ---- The registry of classes a form stream may create -----------------------------------------------

struct TFormClass {
    QString Name;
    TClass Info;
    std::function<TComponent*(TComponent* owner)> Create;
};

// Registers a class for form streams (again: replaces). Thread-safe; done at start.
void RegisterFormClass(const QString& name, TClass info, std::function<TComponent*(TComponent*)> create);
template <class T>
void RegisterFormClass()
{
    RegisterFormClass(T::StaticClass().ClassName(), &T::StaticClass(),
                      [](TComponent* owner) -> TComponent* { return NewObject<T>(owner); });
}
// The class of that name (ignoring case), or null when forms may not create it.
const TFormClass* FindFormClass(const QString& name);
// The name under which forms store the component's class (mostly its class name; a wrapper of a program
// object stores the object's name); empty when forms do not store the class (the designer, say).
QString FormClassName(const TComponent& component);
// Whether a component's class is one forms store.
bool IsFormClass(const TComponent& component);

// The palette's pages in order: the page name and its class names.
struct TPaletPage {
    QString PageName;
    QStringList Classes;
};
const std::vector<TPaletPage>& PalettePages();

// Registers every class of the palette, TkvScripter and TSSEventSaver for form streams (once).
void RegisterFormClasses();

// The colour as the widget shows it: fixed colours as they are, system colours after the palette.
QColor WidgetColor(TColor color);

// The widget a script object stands for: a designed control's widget (a form's dialog), the menu bar a shown
// form makes of its main menu, the Qt widget of a Qt object's stand-in, or the object itself when it is a
// widget; null for any other object. The program's scripts resolve their control arguments through it.
QWidget* ScriptObjectWidget(TPersistent* Object);

}  // namespace brs::script
