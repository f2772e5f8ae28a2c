// The design surface: loading and saving a designed form, the palette and the placing of new components.
#include "uScripting.h"

#include "scripting/forms/FormStream.h"
#include "scripting/forms/MenuControls.h"
#include "scripting/forms/SSEventSaver.h"
#include "scripting/ukvScripter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

namespace brs::script {

// ---- TScriptDesign --------------------------------------------------------------------------------------------

BRS_PUBLISHED(TScriptDesign)

TScriptDesign::TScriptDesign(TComponent* AOwner) : TForm(AOwner)
{
    // The form refuses to close while designing is on, since the designer's filter, handles and
    // placeholders all work on this form's widget.
    CanClose = [this] { return !FormDesigner || !FormDesigner->Active(); };
    FormDesigner = new TFormDesigner(this);
    FormDesigner->Form = this;
    FormDesigner->OnMessage = [this](QWidget* clicked, QEvent* event) { return DesignerMessage(clicked, event); };
    // Select, ToggleSelection and SelectAll in the designer ask this, as does DesignerActivated,
    // so the scripter and event saver can be neither picked nor shown.
    FormDesigner->OnComponentEditable = [](TComponent* c) {
        return !dynamic_cast<TatPascalFormScripter*>(c) && !dynamic_cast<TSSEventSaver*>(c);
    };
    FormDesigner->OnSelectControl = [this](TComponent*) { Widget()->setFocus(); };
    RegisterFormClasses();
    CreateFreshContent();
}

TScriptDesign::~TScriptDesign()
{
    // Designing is switched off first, while the form is still whole: SetActive calls back into
    // DesignerActivated and repaints the surface.
    FormDesigner->SetActive(false);
    // The event saver goes before the scripter it points to.
    delete EventSaver;
    delete Scripter;
    // Once detached, the widget is no longer deleted by a Qt parent along with that parent's other
    // children.
    if (QWidget* w = Widget()) w->setParent(nullptr);
    // Without a Form the designer cannot call back into a form that is half destroyed.
    FormDesigner->Form = nullptr;
    delete FormDesigner;
}

void TScriptDesign::ClearContent()
{
    // Controls first (a control frees the controls it holds), then the rest that forms store.
    while (ControlCount() > 0) delete Controls(ControlCount() - 1);
    // Deleting one component may take others with it, so the index is checked against the current
    // count before use. Owned components that are not of a form class are spared.
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (i < ComponentCount() && IsFormClass(*Component(i))) delete Component(i);
    // Cleared because the loop may have deleted both objects; the load searches for them again
    // only while these pointers are null.
    Scripter = nullptr;
    EventSaver = nullptr;
}

void TScriptDesign::CreateFreshContent()
{
    // Expects a form without a scripter and event saver, as after ClearContent or in the
    // constructor, because the names given here are fixed rather than taken from NewComponentName.
    Scripter = NewObject<TkvScripter>(this);
    Scripter->SetName(QStringLiteral("Scripter"));
    EventSaver = NewObject<TSSEventSaver>(this);
    EventSaver->SetName(QStringLiteral("EventSaver"));
    EventSaver->Scripter = Scripter;
}

void TScriptDesign::LoadFromScriptItem(TScriptItem* AItem)
{
    if (!AItem) return;
    ClearContent();
    // An item without a stored form starts with just a scripter and an event saver.
    if (AItem->FormStream.isEmpty()) {
        CreateFreshContent();
    } else {
        try {
            ReadForm(AItem->FormStream, *this);
        } catch (const Exception&) {
            // A stream that fails halfway leaves some components behind. They are replaced with
            // fresh content before the exception goes on, so Scripter and EventSaver are valid for
            // the caller that catches it.
            ClearContent();
            CreateFreshContent();
            throw;
        }
    }
    // Reading may have changed the form's visibility, so it is hidden again after the stream is
    // in.
    SetVisible(false);
    for (int i = 0; i < ComponentCount() && !Scripter; ++i) Scripter = dynamic_cast<TkvScripter*>(Component(i));
    if (!Scripter) {
        ClearContent();
        CreateFreshContent();
        throw Exception(QStringLiteral("The form of script item \"%1\" has no scripter").arg(AItem->ItemName));
    }
    // The source text comes from the item and replaces whatever the form stream brought along in
    // its scripter.
    Scripter->SetSourceCode(AItem->SourceCode()->List());
    for (int i = 0; i < ComponentCount() && !EventSaver; ++i) EventSaver = dynamic_cast<TSSEventSaver*>(Component(i));
    if (!EventSaver) {
        EventSaver = NewObject<TSSEventSaver>(this);
        // A form stored without an event saver gets one here. The name is numbered, normally
        // EventSaver1, because the stream may already use the plain one.
        EventSaver->SetName(NewComponentName(QStringLiteral("TEventSaver")));
    }
    EventSaver->Scripter = Scripter;
    if (OnInitialize) OnInitialize(this);
}

void TScriptDesign::SaveToScriptItem(TScriptItem* AItem)
{
    if (!AItem) return;
    // Position and visibility are noted before the form is hidden for writing, and put back on
    // success and on failure alike.
    const int left = Left();
    const int top = Top();
    const bool visible = Visible();
    SetVisible(false);
    try {
        // The source is stored in the item separately from the form stream, matching
        // LoadFromScriptItem, which takes the text from there.
        AItem->SourceCode()->SetList(Scripter->SourceCode());
        AItem->FormStream.clear();
        AItem->FormStream = WriteForm(*this);
    } catch (const Exception&) {
        SetBounds(left, top, Width(), Height());
        SetVisible(visible);
        throw;
    }
    SetBounds(left, top, Width(), Height());
    SetVisible(visible);
}

QString TScriptDesign::NewComponentName(const QString& ClassName) const
{
    QSet<QString> taken;
    // The form is not in its own component list, so its name is added by hand. Names are compared
    // in lower case: an existing "button1" rules out "Button1".
    taken.insert(Name().toLower());
    for (int i = 0; i < ComponentCount(); ++i) taken.insert(Component(i)->Name().toLower());
    // The first letter of the class name is dropped: TEdit gives the stem Edit, and with Edit1 and
    // Edit3 taken the answer is Edit2.
    const QString stem = ClassName.mid(1);
    for (int n = 1; n <= 0x8000; ++n) {
        const QString name = stem + QString::number(n);
        if (!taken.contains(name.toLower())) return name;
    }
    // After 32768 taken numbers the answer is an empty string, which PlaceComponent and PasteBytes
    // test for.
    return {};
}

QWidget* TScriptDesign::Placeholder(TComponent* Component) const
{
    // Controls have a widget of their own on the surface, so they have no placeholder.
    if (!Component || dynamic_cast<TControl*>(Component)) return nullptr;
    // The square is found through the component's name, so a component must have its final name
    // before its placeholder is made; a later rename would lose it.
    return const_cast<TScriptDesign*>(this)->Widget()->findChild<QWidget*>(QStringLiteral("placeholder:") + Component->Name(),
                                                                          Qt::FindDirectChildrenOnly);
}

void TScriptDesign::DesignerActivated(bool Active)
{
    // Non-visual components show as small labelled squares while designing.
    QWidget* surface = Widget();
    // The list of children is a copy, so widgets can be deleted during the loop.
    for (QWidget* w : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(QStringLiteral("placeholder:")) && !Active) delete w;
    if (!Active) return;
    // May be called again while designing: components that already have a placeholder are skipped,
    // so it only adds the missing ones.
    int slot = 0;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Component(i);
        // Menu items show in their menu, not as components of their own.
        if (dynamic_cast<TControl*>(c) || dynamic_cast<TMenuItem*>(c) || !IsFormClass(*c) || Placeholder(c)) continue;
        // The form's scripter and event saver are not designed: they get no placeholder.
        if (!FormDesigner->ShowNonVisual() || (FormDesigner->OnComponentEditable && !FormDesigner->OnComponentEditable(c))) continue;
        auto* label = new QLabel(FormClassName(*c).mid(1, 2), surface);
        label->setObjectName(QStringLiteral("placeholder:") + c->Name());
        label->setToolTip(c->Name());
        label->setFrameStyle(QFrame::Box | QFrame::Raised);
        label->setAlignment(Qt::AlignCenter);
        // Eight squares to a row at a pitch of 36 pixels: slot 9 is column 1 of row 1, at 40, 40.
        label->setGeometry(4 + 36 * (slot % 8), 4 + 36 * (slot / 8), 32, 32);
        label->show();
        ++slot;
    }
}

bool TScriptDesign::DesignerMessage(QWidget* Clicked, QEvent* Event)
{
    auto* mouse = static_cast<QMouseEvent*>(Event);
    // False lets the event go on to the widget, true swallows it, because the designer's Filter
    // returns this answer to Qt.
    if (mouse->button() != Qt::LeftButton) return false;
    // The press before a double click has already placed the component, so the second click must
    // not place another.
    if (Event->type() == QEvent::MouseButtonDblClick) return true;
    QWidget* surface = Widget();
    if (Clicked != surface && !surface->isAncestorOf(Clicked)) return false;
    // The target: the surface, or the clicked control or its nearest ancestor that takes controls.
    TWinControl* target = nullptr;
    // The walk goes upward from the clicked widget, so the innermost container wins: a click on a
    // label inside a panel places into the panel.
    for (QWidget* w = Clicked; w && !target; w = w->parentWidget()) {
        if (w == surface) {
            target = this;
            break;
        }
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* win = dynamic_cast<TWinControl*>(Component(i));
            if (win && win->AcceptsControls() && (win->Widget() == w || win->ClientWidget() == w)) {
                target = win;
                break;
            }
        }
    }
    // With no class chosen nothing is placed, yet the palette still returns to the pointer below.
    if (target && !PaletteClass.isEmpty()) {
        const QPoint point = Clicked->mapTo(target->ClientWidget(), mouse->position().toPoint());
        PlaceComponent(*target, point);
    }
    // One choice in the palette serves one placement; the next click selects again.
    PressPointerButtons();
    return true;
}

TComponent* TScriptDesign::PlaceComponent(TWinControl& Target, QPoint Point)
{
    const TFormClass* cls = FindFormClass(PaletteClass);
    if (!cls) return nullptr;
    // The form owns the new component whatever container it lands in; Target only becomes its
    // parent.
    TComponent* c = cls->Create(this);
    const QString name = NewComponentName(PaletteClass);
    if (name.isEmpty()) {
        qCWarning(lcScriptForms) << "No free name for a new" << PaletteClass;
        delete c;
        return nullptr;
    }
    c->SetName(name);
    // Snapped in the coordinates of the target's client area, so a control in a container follows
    // a grid counted from that container's corner.
    const QPoint at = FormDesigner->Snap(Point);
    if (auto* control = dynamic_cast<TControl*>(c)) {
        control->SetParent(&Target);
        control->SetBounds(at.x(), at.y(), control->Width(), control->Height());
        control->Widget()->show();
        // A label without text would show nothing to click on, so it gets its name as caption.
        if (QLabel* label = qobject_cast<QLabel*>(control->Widget()); label && control->Caption().isEmpty())
            control->SetCaption(name);
    } else {
        // Makes the placeholder for the new component, which then moves from its default slot to
        // the clicked point. There is none when ShowNonVisual is off.
        DesignerActivated(FormDesigner->Active());
        if (QWidget* placeholder = Placeholder(c)) placeholder->move(Target.ClientWidget()->mapTo(Widget(), at));
    }
    FormDesigner->Select(c);
    return c;
}

void TScriptDesign::ChoosePaletteClass(const QString& ClassName)
{
    PaletteClass = ClassName;
    // Placing makes the designer's Filter send presses to DesignerMessage instead of selecting and
    // dragging.
    FormDesigner->Placing = !ClassName.isEmpty();
}

void TScriptDesign::PressPointerButtons()
{
    // Checking a button in code does not emit clicked, so the chosen class is cleared by hand
    // afterwards.
    for (QAbstractButton* b : FPointerButtons) b->setChecked(true);
    ChoosePaletteClass(QString());
}

void TScriptDesign::SetPalettePages(QTabWidget* APageControl)
{
    PalettePageControl = APageControl;
    // Null just forgets the page control and its pointer buttons, leaving PressPointerButtons with
    // none to check.
    FPointerButtons.clear();
    if (!APageControl) return;
    for (const TPaletPage& page : PalettePages()) {
        auto* tab = new QWidget;
        auto* row = new QHBoxLayout(tab);
        row->setContentsMargins(2, 2, 2, 2);
        // A group is exclusive within its own tab only, which is why PressPointerButtons has to go
        // through the pointer buttons of all pages.
        auto* group = new QButtonGroup(tab);
        auto* pointer = new QToolButton(tab);
        pointer->setText(QStringLiteral("\u2196"));
        pointer->setToolTip(QStringLiteral("Pointer"));
        pointer->setObjectName(QStringLiteral("pointer"));
        pointer->setCheckable(true);
        pointer->setChecked(true);
        group->addButton(pointer);
        row->addWidget(pointer);
        QObject::connect(pointer, &QToolButton::clicked, pointer, [this] { ChoosePaletteClass(QString()); });
        FPointerButtons.push_back(pointer);
        for (const QString& cls : page.Classes) {
            auto* button = new QToolButton(tab);
            button->setText(cls.mid(1));
            button->setToolTip(cls);
            button->setObjectName(cls);
            button->setCheckable(true);
            group->addButton(button);
            row->addWidget(button);
            // The class name is captured by value, as the loop variable is gone by the time of the
            // click.
            QObject::connect(button, &QToolButton::clicked, button, [this, cls] { ChoosePaletteClass(cls); });
        }
        row->addStretch();
        APageControl->addTab(tab, page.PageName);
    }
}

}  // namespace brs::script
