/*
 * Implements controls that hold their own property values and copy them to Qt widgets created on
 * first use. Widget events travel the other way: the event filter or a widget signal calls Fire,
 * the script's handler runs, and the owning form then refreshes its controls. Forms add a modal
 * dialog, a menu bar that shifts the child widgets down, and one common question before closing.
 * The rest maps class names to creators for form streams, and colours and script objects to their
 * Qt counterparts.
 */
#include "ScriptControls.h"

#include "foundation/dialogs/DialogDeadline.h"

#include "MenuControls.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/QtObjectRef.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMutex>
#include <QPalette>

Q_LOGGING_CATEGORY(lcScriptForms, "brs.script.forms")

namespace brs::script {

// ---- TControlFont ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TControlFont,
    prop("Charset", &Self::Charset, &Self::SetCharset).Default(DEFAULT_CHARSET),
    prop("Color", &Self::Color, &Self::SetColor).Default(clWindowText),
    prop("Height", &Self::Height, &Self::SetHeight).Default(-11),
    prop("Name", &Self::Name, &Self::SetName).Stored(&Self::NameStored),
    prop("Size", &Self::Size, &Self::SetSizePoints).Stored(false),
    prop("Style", &Self::Style, &Self::SetStyle).Default(0))

void TControlFont::Assign(TPersistent* Source)
{
    TFont::Assign(Source);
    Changed();
}

void TControlFont::SetStyleFlag(TFontStyle flag, bool on)
{
    // Style is altered in place, which no setter sees, so Changed has to be called here for the
    // widget to follow.
    if (on) Style.Include(flag);
    else Style.Exclude(flag);
    Changed();
}

// ---- Widget events -----------------------------------------------------------------------------------------

// Focus, keys and double clicks of a control's widget, as the control's events.
class TControlEventFilter : public QObject {
public:
    // The filter gets no QObject parent, so the control must delete it.
    explicit TControlEventFilter(TControl* control) : FControl(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: FControl->Fire(FControl->OnEnter); break;
        case QEvent::FocusOut: FControl->Fire(FControl->OnExit); break;
        case QEvent::MouseButtonDblClick: FControl->Fire(FControl->OnDblClick); break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keys that produce no text, such as the arrows or Shift, go straight to the widget
            // without reaching the script.
            if (!FControl->OnKeyPress || key->text().isEmpty()) break;
            QString text = key->text();
            try {
                FControl->OnKeyPress(FControl, text);
            } catch (const Exception& e) {
                qCWarning(lcScriptForms) << "OnKeyPress of" << FControl->Name() << "failed:" << e.Message();
                MessageDlg(e.Message(), mtError, {mbOK});
            }
            // This event does not pass through Fire, so the refresh that Fire would do is done
            // here, also after a failed handler.
            FControl->SyncForm();
            if (text.isEmpty()) return true;   // the script swallowed the key
            break;
        }
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TControl* FControl;
};

// ---- TControl ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TControl,
    prop("Left", &Self::Left, &Self::SetLeft),
    prop("Top", &Self::Top, &Self::SetTop),
    prop("Width", &Self::Width, &Self::SetWidth),
    prop("Height", &Self::Height, &Self::SetHeight),
    prop("Color", &Self::Color, &Self::SetColor).Default(clDefault),
    prop("Enabled", &Self::Enabled, &Self::SetEnabled).Default(true),
    prop("Font", &Self::Font, &Self::SetFont),
    prop("Hint", &Self::Hint, &Self::SetHint),
    prop("PopupMenu", &Self::PopupMenu, &Self::SetPopupMenu),
    prop("Visible", &Self::Visible, &Self::SetVisible).Default(true))

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TControlFont>())
{
    // Each font setter ends in this callback. Until the widget exists ApplyFont returns at once,
    // and SetUpWidget applies the font later.
    FFont->OnChange = [this] { ApplyFont(); };
}

TControl::~TControl()
{
    // Leaving the parent first takes this control out of the parent's list, which TWinControl's
    // destructor relies on to finish its loop. The filter goes before the widget so that events
    // sent while the widget is destroyed no longer reach this control. If Qt has already deleted
    // the widget, the QPointer is null and the last delete does nothing.
    SetParent(nullptr);
    delete FFilter;
    delete FWidget.data();
}

QWidget* TControl::Widget()
{
    if (!FWidget) {
        // FWidget must be set before SetUpWidget runs, because CaptionChanged may call Widget()
        // again, as TForm's does, and would otherwise create a second widget without end.
        // CreateWidget is virtual, so the constructor cannot do this work.
        FWidget = CreateWidget();
        SetUpWidget();
    }
    return FWidget;
}

// Replays onto the new widget what was set while there was none; the setters only store their
// values until then.
void TControl::SetUpWidget()
{
    FFilter = new TControlEventFilter(this);
    FWidget->installEventFilter(FFilter);
    FWidget->setGeometry(WidgetGeometry());
    FWidget->setEnabled(FEnabled);
    FWidget->setToolTip(FHint);
    ApplyFont();
    ApplyColor();
    CaptionChanged();
    // The widget is also the context object, so the connection ends with it. Qt sends this signal
    // only under the custom policy that ApplyPopupMenu chooses.
    QObject::connect(FWidget, &QWidget::customContextMenuRequested, FWidget, [this](const QPoint& pos) {
        // The menu may have been freed since the policy was set, so the reference is resolved
        // again at each click.
        if (TPopupMenu* menu = PopupMenu()) {
            const QPoint global = FWidget->mapToGlobal(pos);
            menu->Popup(global.x(), global.y());
        }
    });
    ApplyPopupMenu();
}

TPopupMenu* TControl::PopupMenu() const { return FPopupMenu.Get(); }

void TControl::SetPopupMenu(TPopupMenu* Value)
{
    FPopupMenu.Set(Value);
    ApplyPopupMenu();
}

void TControl::ApplyPopupMenu()
{
    if (FWidget) FWidget->setContextMenuPolicy(PopupMenu() ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

void TControl::SetParent(TWinControl* Value)
{
    // Setting the same parent again keeps the control's index; a new parent appends it at the end
    // of its list.
    if (Value == FParent) return;
    if (FParent) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Detaching the widget keeps it from being deleted along with the old parent's widget.
        if (FWidget) FWidget->setParent(nullptr);
    }
    FParent = Value;
    if (!FParent) return;
    FParent->FControls.push_back(this);
    QWidget* w = Widget();
    // Qt hides a widget when its parent changes, so visibility is set again below. The geometry is
    // set again too, since the new parent may start its client area at another height.
    w->setParent(FParent->ClientWidget());
    w->setGeometry(WidgetGeometry());
    w->setVisible(FVisible);
}

void TControl::SetBounds(int l, int t, int w, int h)
{
    FBounds = QRect(l, t, std::max(w, 0), std::max(h, 0));
    if (FWidget) FWidget->setGeometry(WidgetGeometry());
}

// The offset is added only here, so scripts never see it: with a menu bar 22 pixels high, a Top of
// 10 puts the widget at 32 while Top() still returns 10.
QRect TControl::WidgetGeometry() const { return FParent ? FBounds.translated(0, FParent->ClientTop()) : FBounds; }

void TControl::SetVisible(bool v)
{
    FVisible = v;
    // A widget without a parent is a window of its own to Qt, and showing it here would make it
    // pop up. Forms therefore appear through ShowModal, and other controls once SetParent applies
    // FVisible.
    if (FWidget && FParent) FWidget->setVisible(v);
}

void TControl::SetEnabled(bool v)
{
    FEnabled = v;
    if (FWidget) FWidget->setEnabled(v);
}

void TControl::SetHint(const QString& v)
{
    FHint = v;
    if (FWidget) FWidget->setToolTip(v);
}

void TControl::SetColor(TColor v)
{
    FColor = v;
    ApplyColor();
}

void TControl::SetCaption(const QString& v)
{
    FCaption = v;
    // While FUpdatingWidget is set the text is stored but not written to the widget, just as
    // WidgetChanged ignores the widget's signals, so a value is not echoed back and forth.
    if (FWidget && !FUpdatingWidget) CaptionChanged();
}

void TControl::ApplyFont()
{
    if (!FWidget) return;
    QFont f = FWidget->font();
    f.setBold(FFont->Style.Contains(fsBold));
    f.setItalic(FFont->Style.Contains(fsItalic));
    f.setUnderline(FFont->Style.Contains(fsUnderline));
    f.setStrikeOut(FFont->Style.Contains(fsStrikeOut));
    // With the default name and height the widget keeps its own family and size. Otherwise the
    // height becomes a pixel size without its sign, so -16 gives 16, and 0 is raised to 1 because
    // Qt accepts only sizes above zero.
    if (FFont->Height != -11 || FFont->NameStored()) {
        const QFont q = FFont->ToQFont();
        if (FFont->NameStored()) f.setFamily(q.family());
        f.setPixelSize(std::max(1, std::abs(FFont->Height)));
    }
    FWidget->setFont(f);
    if (FFont->Color != clWindowText) {
        // Widgets draw their text with different roles: labels use WindowText, edit fields Text
        // and buttons ButtonText. Setting all three covers each kind.
        QPalette p = FWidget->palette();
        p.setColor(QPalette::WindowText, WidgetColor(FFont->Color));
        p.setColor(QPalette::Text, WidgetColor(FFont->Color));
        p.setColor(QPalette::ButtonText, WidgetColor(FFont->Color));
        FWidget->setPalette(p);
    }
}

void TControl::ApplyColor()
{
    if (!FWidget || FColor == clDefault || FColor == clNone) return;
    QPalette p = FWidget->palette();
    p.setColor(QPalette::Window, WidgetColor(FColor));
    p.setColor(QPalette::Base, WidgetColor(FColor));
    p.setColor(QPalette::Button, WidgetColor(FColor));
    FWidget->setPalette(p);
    // A child widget does not paint its Window colour by itself; without this a coloured label
    // would still show its parent's background.
    FWidget->setAutoFillBackground(true);
}

void TControl::WidgetChanged()
{
    if (FUpdatingWidget) return;
    // The value is read before the event fires, so that the OnChange handler sees the new one.
    ReadWidgetValue();
    Fire(OnChange);
}

namespace {

// Lets the form that owns the component (at the top of its owners) show what scripts changed; false when
// there is none.
bool SyncOwningForm(TComponent* component)
{
    // A form that itself has an owner is passed over and the search goes on upwards, so one
    // refresh covers the outermost form.
    for (TComponent* c = component; c; c = c->Owner())
        if (auto* form = dynamic_cast<TForm*>(c); form && !form->Owner()) {
            form->SyncControls();
            return true;
        }
    return false;
}

}  // namespace

void FireEvent(TComponent& Sender, const TNotifyEvent& Event)
{
    // Without a handler no script code ran, so the refresh is skipped too.
    if (!Event) return;
    try {
        Event(&Sender);
    } catch (const Exception& e) {
        // Qt's event loop must not see exceptions: the error is shown and the form goes on.
        qCWarning(lcScriptForms) << "Event of" << Sender.Name() << "failed:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
    // This also runs after an error, since the handler may have changed lists before it failed. A
    // control outside any form refreshes only itself.
    if (!SyncOwningForm(&Sender))
        if (auto* control = dynamic_cast<TControl*>(&Sender)) control->SyncWidget();
}

void TControl::Fire(const TNotifyEvent& event) { FireEvent(*this, event); }

void TControl::SyncForm()
{
    if (!SyncOwningForm(this)) SyncWidget();
}

// ---- TWinControl ------------------------------------------------------------------------------------------

BRS_PUBLISHED(TWinControl,
    prop("TabOrder", &Self::TabOrder, &Self::SetTabOrder).Default(-1))

TWinControl::~TWinControl()
{
    // A control goes with the controls it holds (each leaves the list as it is freed), before its widget.
    while (!FControls.empty()) delete FControls.back();
}

TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FControls[static_cast<size_t>(Index)];
}

// ---- TForm --------------------------------------------------------------------------------------------------

// The window of a form: closing asks the form first.
class TFormDialog : public QDialog {
public:
    explicit TFormDialog(TForm* form) : FForm(form) {}
    void closeEvent(QCloseEvent* e) override
    {
        if (FForm->QueryClose()) QDialog::closeEvent(e);
        else e->ignore();
    }
    void reject() override
    {
        // Escape reaches a dialog as reject() without a close event, so the form has to be asked
        // here as well.
        if (FForm->QueryClose()) QDialog::reject();
    }

private:
    TForm* FForm;
};

BRS_PUBLISHED(TForm,
    prop("Caption", &Self::Caption, &Self::SetCaption))

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 400, 300);
}

QWidget* TForm::CreateWidget()
{
    auto* dialog = new TFormDialog(this);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    return dialog;
}

// The cast relies on CreateWidget returning a QDialog; an override in a derived form must keep to
// that.
QDialog* TForm::Dialog() { return static_cast<QDialog*>(Widget()); }

void TForm::CaptionChanged() { Widget()->setWindowTitle(Caption()); }

void TForm::SyncControls()
{
    SyncWidget();
    // This goes through the owned components rather than the child controls, so controls nested
    // inside other controls are reached as well.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Component(i))) control->SyncWidget();
}

int TForm::ShowModal()
{
    SyncControls();
    QDialog* d = Dialog();
    // The menu comes first because it determines FMenuHeight. The window grows by that amount to
    // leave the controls their full area: a height of 300 with a 22 pixel bar makes a window of
    // 322.
    ShowMenu();
    d->setGeometry(Left(), Top(), Width(), Height() + FMenuHeight);
    // OnShow runs before exec() makes the dialog visible, so what it changes is there from the
    // first display.
    Fire(OnShow);
    CloseAtDialogDeadline(d, [d] { d->reject(); });   // a script run's time limit
    return d->exec();
}

void TForm::ShowMenu()
{
    QDialog* d = Dialog();
    // Removes the bar of the previous show, if there was one. Only direct children count, so a
    // menu bar deeper inside the form is left alone.
    delete d->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    // Back to zero first, so a form whose menus are now empty gets no offset.
    FMenuHeight = 0;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* menu = dynamic_cast<TMainMenu*>(Component(i))) {
            if (menu->Items()->Count() == 0) continue;
            auto* bar = new QMenuBar(d);
            menu->FillMenuBar(*bar);
            // The height is known only once the entries are in, so the bar is filled before it is
            // measured.
            FMenuHeight = bar->sizeHint().height();
            bar->setGeometry(0, 0, Width(), FMenuHeight);
            bar->show();
            break;
        }
    // Direct children move to the new client top; controls nested deeper move along with their
    // parent's widget.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Widget()->setGeometry(Controls(i)->WidgetGeometry());
}

bool TForm::QueryClose()
{
    if (CanClose && !CanClose()) return false;
    // Closing is the default, so an OnClose that fails before choosing an action does not keep the
    // window open. Only caNone refuses; the other actions all let the dialog close.
    TCloseAction action = caHide;
    if (OnClose) {
        try {
            OnClose(this, action);
        } catch (const Exception& e) {
            qCWarning(lcScriptForms) << "OnClose of" << Name() << "failed:" << e.Message();
            MessageDlg(e.Message(), mtError, {mbOK});
        }
        SyncControls();
    }
    return action != caNone;
}

void TForm::Close()
{
    if (!QueryClose()) return;
    QDialog* d = Dialog();
    // done() bypasses reject(), so the form is not asked a second time. A form that is not showing
    // has been asked, but there is nothing to hide.
    if (d->isVisible()) d->done(QDialog::Rejected);
}

// ---- The registry ------------------------------------------------------------------------------------------

namespace {

struct TRegistry {
    QMutex Lock;
    QHash<QString, TFormClass> Classes;   // by lower-case name
    QHash<TClass, QString> Names;          // the stored name of each class
};

TRegistry& Registry()
{
    // Created on first use and never deleted, so the registry can still be used while other static
    // objects are being destroyed.
    static TRegistry* r = new TRegistry;
    return *r;
}

}  // namespace

void RegisterFormClass(const QString& name, TClass info, std::function<TComponent*(TComponent*)> create)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    // Both tables change under one lock. A class that held this name before keeps its entry in
    // Names, and FormClassName sorts that out.
    r.Classes.insert(name.toLower(), TFormClass{name, info, std::move(create)});
    r.Names.insert(info, name);
}

const TFormClass* FindFormClass(const QString& name)
{
    // This must come before the lock: registering takes the same mutex, which is not recursive,
    // and would wait for itself.
    RegisterFormClasses();
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    auto it = r.Classes.constFind(name.toLower());
    // The pointer leads into the table and is used after the lock is released, so it holds only
    // until a later registration changes the table.
    return it == r.Classes.constEnd() ? nullptr : &it.value();
}

QString FormClassName(const TComponent& component)
{
    RegisterFormClasses();
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    // The lookup is by exact class, so a descendant that is not registered itself gets no name
    // from its ancestor.
    const QString name = r.Names.value(&component.ClassType());
    // Registered again under another name: the name no longer creates this class.
    auto it = r.Classes.constFind(name.toLower());
    // If class A was registered as "X" and class B later took "X", Names still gives "X" for A,
    // but the entry's Info is B, so A yields an empty name.
    return it != r.Classes.constEnd() && it->Info == &component.ClassType() ? name : QString();
}

bool IsFormClass(const TComponent& component) { return !FormClassName(component).isEmpty(); }

QColor WidgetColor(TColor color)
{
    const auto value = static_cast<uint32_t>(color);
    // A top byte of FF marks a system colour, whose low byte is an index into the roles:
    // 0xFF000005 is entry 5, Base. An index past the table falls back to Window.
    if ((value & 0xFF000000U) == 0xFF000000U) {
        static const QPalette::ColorRole roles[] = {
            QPalette::Base, QPalette::Window, QPalette::Highlight, QPalette::Window, QPalette::Window,
            QPalette::Base, QPalette::Shadow, QPalette::Text, QPalette::Text, QPalette::HighlightedText,
            QPalette::Window, QPalette::Window, QPalette::Dark, QPalette::Highlight, QPalette::HighlightedText,
            QPalette::Button, QPalette::Mid, QPalette::PlaceholderText, QPalette::ButtonText, QPalette::Text,
            QPalette::Light, QPalette::Shadow, QPalette::Midlight, QPalette::ToolTipText, QPalette::ToolTipBase};
        const uint32_t index = value & 0xFFU;
        const QPalette p = QApplication::palette();
        return index < std::size(roles) ? p.color(roles[index]) : p.color(QPalette::Window);
    }
    // Red is in the lowest byte, the reverse of Qt's usual hex order: 0x00FF8000 becomes red 0,
    // green 128, blue 255.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// ---- The widgets script objects stand for -------------------------------------------------------------------

QWidget* ScriptObjectWidget(TPersistent* Object)
{
    if (!Object) return nullptr;
    // Asking for a control's widget creates it if needed, so a control yields one even before its
    // form is shown.
    if (auto* control = dynamic_cast<TControl*>(Object)) return control->Widget();
    // A main menu is the menu bar its form shows (none before the form shows it).
    if (auto* menu = dynamic_cast<TMainMenu*>(Object)) {
        auto* form = dynamic_cast<TForm*>(menu->Owner());
        return form ? form->Dialog()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    if (auto* ref = dynamic_cast<TQtObjectRef*>(Object)) return qobject_cast<QWidget*>(ref->Object());
    // This cast goes sideways, and succeeds for an object whose class derives from both
    // TPersistent and QWidget.
    return dynamic_cast<QWidget*>(Object);
}

}  // namespace brs::script
