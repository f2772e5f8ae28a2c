#include "InputGate.h"

#include "foundation/base/Handoff.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

namespace brs {

namespace {

// Every gate up: a window one of them opens is open for all of them (a progress dialog inside a command's gate).
std::vector<const TInputGate*>& GatesUp()
{
    static std::vector<const TInputGate*> gates;
    return gates;
}

// The events the user makes; the rest (timers, paints, posted calls, resizes) pass.
bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease: case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
    case QEvent::Wheel: case QEvent::ContextMenu:
    case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
    case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd:
    case QEvent::TabletPress: case QEvent::TabletRelease: case QEvent::TabletMove:
    case QEvent::HoverEnter: case QEvent::HoverMove: case QEvent::ToolTip: case QEvent::WhatsThis:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// The window an event is meant for: a widget's window; for a shortcut (its receiver is an action or a
// shortcut object) the window of the widget that owns it, else the active window.
QWidget* TargetWindow(QObject* Receiver, QEvent::Type Type)
{
    QObject* owner = Receiver;
    if (Type == QEvent::Shortcut && (qobject_cast<QAction*>(Receiver) || qobject_cast<QShortcut*>(Receiver)))
        owner = Receiver->parent();
    if (auto* widget = qobject_cast<QWidget*>(owner)) return widget->window();
    return Type == QEvent::Shortcut ? QApplication::activeWindow() : nullptr;
}

}  // namespace

TInputGate::TInputGate(std::initializer_list<QWidget*> Open)
{
    for (QWidget* window : Open)
        if (window) FOpen.emplace_back(window);
    GatesUp().push_back(this);
    QCoreApplication::instance()->installEventFilter(this);
}

TInputGate::~TInputGate()
{
    QCoreApplication::instance()->removeEventFilter(this);
    std::erase(GatesUp(), this);
}

void TInputGate::Open(QWidget* Window)
{
    if (Window) FOpen.emplace_back(Window);
}

void TInputGate::OpenAllButThoseShown()
{
    FAllButBehind = true;
    FBehind.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) FBehind.emplace_back(window);
}

bool TInputGate::Active() { return !GatesUp().empty(); }

bool TInputGate::Opens(const QWidget* Top) const
{
    if (FAllButBehind && Top &&
        std::none_of(FBehind.begin(), FBehind.end(), [Top](const QPointer<QWidget>& behind) { return behind == Top; }))
        return true;
    return std::any_of(FOpen.begin(), FOpen.end(),
                       [Top](const QPointer<QWidget>& open) { return open && open->window() == Top; });
}

bool TInputGate::IsOpenWindow(QWidget* Top)
{
    if (!Top) return false;
    // A modal window is a question of the operation (or of an open window); a popup belongs to the window
    // that opened it.
    if (Top->windowModality() != Qt::NonModal) return true;
    if (Top->windowType() == Qt::Popup) return Top->parentWidget() && IsOpenWindow(Top->parentWidget()->window());
    const auto& gates = GatesUp();
    return std::any_of(gates.begin(), gates.end(), [Top](const TInputGate* gate) { return gate->Opens(Top); });
}

bool TInputGate::eventFilter(QObject* Watched, QEvent* Event)
{
    HandoffAcquire(PostedEventsChannel());  // an event another thread posted is read here before its receiver
    // Events for the window system's windows reach their widgets next and are judged there. A close the
    // program asks for itself passes; the user's (the window's close box) does not.
    if (!IsUserInput(Event->type()) || qobject_cast<QWindow*>(Watched) ||
        (Event->type() == QEvent::Close && !Event->spontaneous()) ||
        IsOpenWindow(TargetWindow(Watched, Event->type())))
        return QObject::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape)
        FEscPressed = true;
    // A refused close keeps the window; any other event is simply dropped.
    Event->ignore();
    return true;
}

}  // namespace brs
