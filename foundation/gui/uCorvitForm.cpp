#include "uCorvitForm.h"

#include "foundation/settings/omPublic.h"
#include "omPublic_translateform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QTextEdit>
#include <algorithm>
#include <climits>

namespace brs {

namespace {

const char* const ValueWindowState = "WindowState";
const char* const ValueTop = "Top";
const char* const ValueLeft = "Left";
const char* const ValueWidth = "Width";
const char* const ValueHeight = "Height";
const char* const ValuePosition = "Position";
const char* const ValueMonitor = "Monitor";

// A stored number; unset when the value is missing or cannot be read as a number.
std::optional<int> ReadNumber(const QString& section, const char* name)
{
    return ReadStoredNumber(section, QLatin1String(name));
}

// The size a stored length may have: positive and not beyond the whole desktop.
std::optional<int> SaneLength(std::optional<int> stored, int desktopLength)
{
    if (stored && (*stored <= 0 || *stored > desktopLength))
        return std::nullopt;
    return stored;
}

// How far a rectangle lies from an area (0 when they overlap), in the larger of the two directions.
int DistanceTo(const QRect& r, const QRect& area)
{
    const int dx = std::max({area.left() - r.right(), r.left() - area.right(), 0});
    const int dy = std::max({area.top() - r.bottom(), r.top() - area.bottom(), 0});
    return std::max(dx, dy);
}

// A start within [areaStart, areaEnd - length], or areaStart when the length does not fit.
int Clamp(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

constexpr int TitleBarHeight = 30;  // the height a window's title bar takes, at least
constexpr int TitleBarGrip = 60;    // how much of its width must show for the mouse to take it

// Whether the title bar of a frame lies within an area, from top to bottom and far enough across.
bool TitleBarShows(const QRect& frame, const QRect& area)
{
    const QRect bar(frame.left(), frame.top(), frame.width(), TitleBarHeight);
    return bar.top() >= area.top() && bar.bottom() <= area.bottom() &&
           bar.intersected(area).width() >= std::min(TitleBarGrip, frame.width());
}

// Moves a frame whose title bar shows on no available area onto the nearest one.
QRect KeepTitleBarVisible(const QRect& frame, const QList<QRect>& areas)
{
    if (areas.isEmpty() || std::any_of(areas.begin(), areas.end(), [&](const QRect& a) { return TitleBarShows(frame, a); }))
        return frame;
    const QRect nearest = *std::min_element(areas.begin(), areas.end(), [&](const QRect& a, const QRect& b) {
        return DistanceTo(frame, a) < DistanceTo(frame, b);
    });
    return {Clamp(frame.left(), frame.width(), nearest.left(), nearest.width()),
            Clamp(frame.top(), frame.height(), nearest.top(), nearest.height()), frame.width(), frame.height()};
}

TWindowState StateOf(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return wsMinimized;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

Qt::WindowStates QtStateOf(TWindowState state)
{
    switch (state) {
    case wsMinimized: return Qt::WindowMinimized;
    case wsMaximized: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
    }
}

QList<QRect> MonitorRects(bool available)
{
    QList<QRect> rects;
    for (const QScreen* s : QGuiApplication::screens())
        rects.push_back(available ? s->availableGeometry() : s->geometry());
    return rects;
}

int MonitorNumber(const QScreen* screen)
{
    return static_cast<int>(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen)));
}

bool IsDesigning(const QWidget* form) { return form->property(DesigningProperty).toBool(); }

// The component name a form without one gets: its class name without namespace and leading "T".
QString DefaultComponentName(const QObject* form)
{
    QString name = QString::fromLatin1(form->metaObject()->className());
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    if (name.startsWith(QLatin1Char('T')) && name.size() > 1)
        name.remove(0, 1);
    return name;
}

}  // namespace

TPlacementResult PlaceForm(const TFormPlacement& stored, const QRect& current, TWindowState currentState,
                           int currentMonitor, const QList<QRect>& monitors, int primaryMonitor,
                           const QList<QRect>& availableAreas, bool CurrentIsPlaced)
{
    TPlacementResult result;
    if (monitors.isEmpty())
        return result;
    int monitor = stored.Monitor.value_or(currentMonitor);
    if (monitor > monitors.size() - 1)
        monitor = std::max(primaryMonitor, 0);
    if (monitor < 0)
        return result;
    const QRect m = monitors[monitor];
    QRect desktop;
    for (const QRect& r : monitors)
        desktop |= r;

    const int width = SaneLength(stored.Width, desktop.width()).value_or(current.width());
    const int height = SaneLength(stored.Height, desktop.height()).value_or(current.height());
    // The sum is taken in 64 bits and clamped, so a damaged offset cannot overflow.
    auto offset = [](int origin, std::optional<int> value, int fallback) {
        const long long v = static_cast<long long>(origin) + value.value_or(fallback);
        return static_cast<int>(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2));
    };
    result.Apply = true;
    const int state = stored.WindowState.value_or(currentState);
    result.State = state >= wsNormal && state <= wsMaximized ? static_cast<TWindowState>(state) : currentState;
    if (!CurrentIsPlaced && !stored.Top && !stored.Left) {
        result.Move = false;
        result.Frame = QRect(current.topLeft(), QSize(width, height));
        return result;
    }
    int top = offset(m.top(), stored.Top, current.top());
    int left = offset(m.left(), stored.Left, current.left());
    if (top > m.top() + m.height())
        top = m.top() + m.height() - height;
    if (left > m.left() + m.width())
        left = m.left() + m.width() - width;

    QRect frame(left, top, width, height);
    // The whole form lies on the monitor's available area: a stored size larger than it (kept on a larger
    // screen) is cut to it, and a form partly above, below or beside it is moved onto it, so that neither its
    // title bar nor any edge is out of reach.
    const QRect room = monitor < availableAreas.size() ? availableAreas[monitor] : m;
    if (!room.isEmpty()) {
        frame.setSize(frame.size().boundedTo(room.size()));
        frame.moveLeft(std::clamp(frame.left(), room.left(), room.right() - frame.width() + 1));
        frame.moveTop(std::clamp(frame.top(), room.top(), room.bottom() - frame.height() + 1));
    }
    result.Frame = KeepTitleBarVisible(frame, availableAreas);
    return result;
}

TCorvitForm::TCorvitForm(QWidget* Owner, Qt::WindowFlags Flags) : QDialog(Owner, Flags) {}

TCorvitForm::TCorvitForm(QWidget* Owner, const QString& Key, bool StoreToRegistry, Qt::WindowFlags Flags)
    : QDialog(Owner, Flags), FStoreToRegistry(StoreToRegistry), FKey(Key)
{
}

TCorvitForm::~TCorvitForm()
{
    if (isWindow() && FConstructed)
        SaveFormSettings();
}

QString TCorvitForm::SettingsSection(const QString& Key) { return QStringLiteral("Forms\\") + Key; }

void TCorvitForm::SetKey(const QString& Value)
{
    FKey = Value;
    if (!FKey.isEmpty())
        LoadFormSettings();
}

void TCorvitForm::AfterConstruction()
{
    if (FConstructed)
        return;
    FConstructed = true;
    if (IsDesigning(this))
        return;
    if (objectName().isEmpty())
        setObjectName(DefaultComponentName(this));
    if (FKey.isEmpty())
        FKey = objectName();
    LoadFormSettings();
}

QRect TCorvitForm::FramePlacement() const
{
    // A maximized or minimized form stores the place it returns to.
    const QRect normal = normalGeometry();
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen) && normal.isValid())
        return QRect(normal.topLeft() + (pos() - geometry().topLeft()), normal.size());
    return QRect(pos(), size());
}

void TCorvitForm::SaveFormSettings()
{
    if (IsDesigning(this) || !FStoreToRegistry)
        return;
    try {
        const QString section = SettingsSection(FKey);
        const QScreen* monitor = MonitorOf(this);
        const QRect origin = monitor->geometry();
        const QRect frame = FramePlacement();
        WriteToRegistry(section, QLatin1String(ValueWindowState), Variant::FromByte(StateOf(windowState())));
        WriteToRegistry(section, QLatin1String(ValueTop), frame.top() - origin.top());
        WriteToRegistry(section, QLatin1String(ValueLeft), frame.left() - origin.left());
        WriteToRegistry(section, QLatin1String(ValueWidth), frame.width());
        WriteToRegistry(section, QLatin1String(ValueHeight), frame.height());
        WriteToRegistry(section, QLatin1String(ValuePosition), Variant::FromByte(FormPosition(this)));
        WriteToRegistry(section, QLatin1String(ValueMonitor), MonitorNumber(monitor));
    } catch (const std::exception& e) {
        // a placement that cannot be stored is not worth an error at close
        qCWarning(lcFoundation).noquote() << "The window placement could not be stored:" << QString::fromUtf8(e.what());
    }
}

void TCorvitForm::LoadFormSettings()
{
    if (IsDesigning(this) || !FStoreToRegistry)
        return;
    const QString section = SettingsSection(FKey);
    TFormPlacement stored;
    stored.Monitor = ReadNumber(section, ValueMonitor);
    stored.Top = ReadNumber(section, ValueTop);
    stored.Left = ReadNumber(section, ValueLeft);
    stored.Width = ReadNumber(section, ValueWidth);
    stored.Height = ReadNumber(section, ValueHeight);
    stored.WindowState = ReadNumber(section, ValueWindowState);
    // A form never moved nor shown has no place yet: unless one is stored, the window system gives it one.
    const bool placed = testAttribute(Qt::WA_Moved) || isVisible();
    const TPlacementResult place =
        PlaceForm(stored, QRect(pos(), size()), StateOf(windowState()), MonitorNumber(MonitorOf(this)),
                  MonitorRects(false), MonitorNumber(QGuiApplication::primaryScreen()), MonitorRects(true), placed);
    if (!place.Apply)
        return;
    if (place.Move)
        move(place.Frame.topLeft());
    resize(place.Frame.size());
    const Qt::WindowStates sizing = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    setWindowState((windowState() & ~sizing) | QtStateOf(place.State));
    if (place.Move)
        SetFormPosition(this, poDesigned);
}

bool TCorvitForm::KeyBelongsToEditor(const QWidget* Focused, int Key)
{
    if (!Focused || Key == Qt::Key_Tab || Key == Qt::Key_Backtab)
        return false;
    if (qobject_cast<const QLineEdit*>(Focused) || qobject_cast<const QTextEdit*>(Focused) ||
        qobject_cast<const QPlainTextEdit*>(Focused) || qobject_cast<const QAbstractSpinBox*>(Focused))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(Focused);
    return combo && combo->isEditable();
}

bool TCorvitForm::event(QEvent* Event)
{
    // A shortcut key reaches the form when no child took it: one typed into an editor stays the editor's.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (KeyBelongsToEditor(QApplication::focusWidget(), key->key())) {
            key->accept();
            return true;
        }
    }
    return QDialog::event(Event);
}

void TCorvitForm::showEvent(QShowEvent* Event)
{
    AfterConstruction();
    QDialog::showEvent(Event);
    if (!FPositioned && !Event->spontaneous()) {
        FPositioned = true;
        ApplyPositionRule();
    }
    // The window system's frame (title bar and borders) is known only once the window is up: then the whole
    // frame is brought onto the screen the form opened on.
    if (!Event->spontaneous()) {
        QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
        QTimer::singleShot(OnScreenCheckDelayMs, this, [this] { KeepOnScreen(); });
    }
}

void TCorvitForm::KeepOnScreen()
{
    if (!isWindow() || !isVisible() || IsDesigning(this) ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen* monitor = screen();
    if (!monitor)
        return;
    const QRect room = monitor->availableGeometry();
    const QRect frame = frameGeometry();
    if (room.isEmpty() || room.contains(frame))
        return;
    const QRect client = geometry();
    const QSize margins(frame.width() - client.width(), frame.height() - client.height());
    const QSize fits = (room.size() - margins).expandedTo(minimumSize()).boundedTo(maximumSize());
    if (client.width() > fits.width() || client.height() > fits.height())
        resize(size().boundedTo(fits));
    const QSize outer = size() + margins;
    move(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - outer.width() + 1)),
         std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - outer.height() + 1)));
}

void TCorvitForm::ApplyPositionRule()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    switch (FormPosition(this)) {
    case poScreenCenter:
        move(CentreOnMonitor(frameGeometry().size(), (owner ? MonitorOf(owner) : ActiveMonitor())->geometry()));
        break;
    case poDesktopCenter:
        move(CentreOnMonitor(frameGeometry().size(), QGuiApplication::primaryScreen()->virtualGeometry()));
        break;
    case poMainFormCenter:
    case poOwnerFormCenter:
        move(CentreOnMonitor(frameGeometry().size(),
                             owner ? owner->frameGeometry() : ActiveMonitor()->geometry()));
        break;
    default:
        break;
    }
}

}  // namespace brs
