/*
 * Wraps a form in a dock widget so that it can float, sit in a main window's panel, or share a tab
 * or conjoined host with other forms. The form filters its dock client's events: closing leads to
 * DoClose, and moving with the left button held leads to drag tracking, which outlines a zone on
 * the form under the cursor. On release, the target's DockClientDropped joins the two. Placement
 * is loaded before the first show and saved on closing and destruction. While ShowModal runs, the
 * form is out of its dock client and FModal switches this handling off.
 */
#include "uDockForm.h"
#include "uConjoinHost.h"
#include "uTabHost.h"

#include "foundation/settings/omPublic.h"
#include "shell/uShellLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace brs {

namespace {

// A QPointer goes null by itself when the main form is destroyed, so callers get null and no stale
// address.
QPointer<QWidget>& MainForm()
{
    static QPointer<QWidget> form;
    return form;
}

// A rectangle from its edges (right and bottom outside it).
QRect Edges(int Left, int Top, int Right, int Bottom) { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }

// Both edges count as inside, matching the rectangles from Edges. An empty one, whose right is one
// less than its left, contains no point.
bool Contains(const QRect& R, const QPoint& P)
{
    return R.left() <= P.x() && P.x() <= R.right() && R.top() <= P.y() && P.y() <= R.bottom();
}

// The dock client's own title bar: the caption and a close button. Mouse presses go on to the dock client,
// which drags it.
class TDockTitleBar : public QWidget {
public:
    explicit TDockTitleBar(QDockWidget* Dock) : QWidget(Dock)
    {
        setObjectName(QStringLiteral("DockTitleBar"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 2, 2);
        Caption = new QLabel(Dock->windowTitle(), this);
        Caption->setObjectName(QStringLiteral("DockCaption"));
        // A press on the caption falls through to the title bar, which ignores it, and so reaches
        // the dock client for dragging.
        Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(Caption, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("DockClose"));
        close->setAutoRaise(true);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        layout->addWidget(close);
        // Closing the dock client brings its Close event to the form's eventFilter, and thereby to
        // DoClose.
        connect(close, &QToolButton::clicked, Dock, &QWidget::close);
        connect(Dock, &QWidget::windowTitleChanged, Caption, &QLabel::setText);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Mid);
    }
    QLabel* Caption;

protected:
    void mousePressEvent(QMouseEvent* Event) override { Event->ignore(); }
    void mouseMoveEvent(QMouseEvent* Event) override { Event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* Event) override { Event->ignore(); }
};

QList<TDockableForm*> AllDockableForms()
{
    QList<TDockableForm*> forms;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* form = qobject_cast<TDockableForm*>(w)) forms << form;
    return forms;
}

// The values kept beside the placement.
constexpr const char* ValueDockArea = "DockArea";

}  // namespace

TDockZone DockingZone(const QSize& Client, const QPoint& Pos, QRect& Rect)
{
    const int w = Client.width(), h = Client.height();
    // For a client of 503 by 300, w5 is 100 and h5 is 60. The left strip covers x 0 to 99, the
    // right one 400 to 502 with the remainder of the division, both at full height. Between them
    // the top covers y 0 to 59, the bottom 240 to 299 and the centre the rest. The point (50, 10)
    // is thus left, not top.
    const int w5 = w / 5, h5 = h / 5;
    const struct {
        QRect Test;
        QRect Result;
        TDockZone Zone;
    } zones[] = {
        {Edges(0, 0, w5, h), Edges(0, 0, w / 2, h), dzLeft},
        {Edges(w5, 0, w5 * 4, h5), Edges(0, 0, w, h / 2), dzTop},
        {Edges(w5 * 4, 0, w, h), Edges(w / 2, 0, w, h), dzRight},
        {Edges(w5, h5 * 4, w5 * 4, h), Edges(0, h / 2, w, h), dzBottom},
        {Edges(w5, h5, w5 * 4, h5 * 4), Edges(w5, h5, w5 * 4, h5 * 4), dzClient},
    };
    // The test areas do not overlap, so their order does not matter. Rect gets the larger area to
    // outline, half the client for a side, and stays untouched when the point is outside.
    for (const auto& z : zones)
        if (Contains(z.Test, Pos)) {
            Rect = z.Result;
            return z.Zone;
        }
    return dzNone;
}

void SetApplicationMainForm(QWidget* Form) { MainForm() = Form; }

QWidget* ApplicationMainForm() { return MainForm(); }

// ---- The tool window ---------------------------------------------------------------------------------------

TDockableForm::TDockableForm(QWidget* Owner, bool StorePosition, const QString& Key)
    : TCorvitForm(nullptr, Key, StorePosition), FHostForm(ApplicationMainForm())
{
    QWidget* ownerWindow = Owner ? Owner->window() : nullptr;
    FDockClient = new QDockWidget(ownerWindow);
    FDockClient->setObjectName(Key);
    FDockClient->setAttribute(Qt::WA_DeleteOnClose, false);
    FDockClient->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                             QDockWidget::DockWidgetFloatable);
    FDockClient->setTitleBarWidget(new TDockTitleBar(FDockClient));
    FDockClient->setWidget(this);
    FDockClient->installEventFilter(this);
    // Another owner may destroy the dock client first; the methods that use it test this pointer
    // and then treat the form as an ordinary window.
    connect(FDockClient, &QObject::destroyed, this, [this] { FDockClient = nullptr; });
    // The title travels from the form to the dock client, and from there to the caption in its
    // title bar.
    connect(this, &QWidget::windowTitleChanged, FDockClient, &QWidget::setWindowTitle);
    // Adding the client to the main window first makes it known to that window's docking layout;
    // it then floats and stays hidden until ShowForm.
    if (auto* site = qobject_cast<QMainWindow*>(ownerWindow)) site->addDockWidget(Qt::RightDockWidgetArea, FDockClient);
    FDockClient->setFloating(true);
    FDockClient->hide();
    // Has no parent, so it is a window of its own that can lie over other forms, and the
    // destructor must delete it.
    FOutline = new QRubberBand(QRubberBand::Rectangle);
    FOutline->setObjectName(QStringLiteral("DockZoneOutline"));
}

TDockableForm::~TDockableForm()
{
    delete FOutline;
    if (!FDockClient) return;
    // Saved while the dock client still exists, since its geometry and area are what gets stored.
    SaveFormSettings();
    QDockWidget* dock = FDockClient;
    FDockClient = nullptr;
    dock->removeEventFilter(this);
    // The form is a child of its dock client. Without leaving it first, deleting the client would
    // delete the form a second time.
    setParent(nullptr);
    delete dock;
}

QWidget* TDockableForm::HostForm()
{
    // Looked up again while null, for forms made before the main form was set.
    if (!FHostForm) FHostForm = ApplicationMainForm();
    return FHostForm;
}

TDockZone TDockableForm::ComputeDockingRect(QRect& DockRect, const QPoint& MousePos) const
{
    QRect rect = DockRect;
    const TDockZone zone = DockingZone(size(), MousePos, rect);
    // The zone is worked out in the form's own coordinates, but the outline is a separate window
    // and needs screen coordinates. DockRect stays as it was when no zone is hit.
    if (zone != dzNone) DockRect = QRect(mapToGlobal(rect.topLeft()), rect.size());
    return zone;
}

bool TDockableForm::Floating() const { return FDockClient && FDockClient->isFloating(); }

QMainWindow* TDockableForm::DockSite() const
{
    return FDockClient ? qobject_cast<QMainWindow*>(FDockClient->parentWidget()) : nullptr;
}

QMainWindow* TDockableForm::Host() const
{
    QMainWindow* site = DockSite();
    return qobject_cast<TTabDockHost*>(site) || qobject_cast<TConjoinDockHost*>(site) ? site : nullptr;
}

bool TDockableForm::DockedInPanel() const { return !Floating() && DockSite() && !Host(); }

void TDockableForm::DockClientDropped(TDockableForm* Dropped, const QPoint& MousePos)
{
    if (!Dropped || Dropped == this || !FDockClient || !Dropped->FDockClient) return;
    QRect rect;
    const TDockZone zone = DockingZone(size(), MousePos, rect);
    if (DockedInPanel()) {
        // Beside this window in its panel: on the zone's side, or as a page for the centre.
        QMainWindow* site = DockSite();
        QDockWidget* mine = FDockClient;
        QDockWidget* theirs = Dropped->FDockClient;
        if (QMainWindow* old = qobject_cast<QMainWindow*>(theirs->parentWidget()); old && old != site)
            old->removeDockWidget(theirs);
        // Joins the area this form occupies. That alone is the result for dzNone; the other zones
        // then place it relative to this form.
        site->addDockWidget(site->dockWidgetArea(mine), theirs);
        theirs->setFloating(false);
        switch (zone) {
        case dzClient: site->tabifyDockWidget(mine, theirs); break;
        case dzLeft: site->splitDockWidget(theirs, mine, Qt::Horizontal); break;
        case dzRight: site->splitDockWidget(mine, theirs, Qt::Horizontal); break;
        case dzTop: site->splitDockWidget(theirs, mine, Qt::Vertical); break;
        case dzBottom: site->splitDockWidget(mine, theirs, Qt::Vertical); break;
        case dzNone: break;
        }
        theirs->show();
        return;
    }
    // Read before either client moves, so that the new host appears exactly where this window
    // stood.
    const QRect bounds = FDockClient->frameGeometry();
    QWidget* owner = FDockClient->parentWidget() ? FDockClient->parentWidget()->window() : nullptr;
    // The new host belongs to the old host's owner, not to the old host, and so does not depend on
    // that one's lifetime.
    if (Host()) owner = Host()->parentWidget();
    QMainWindow* host;
    if (zone == dzClient) {
        auto* tabs = new TTabDockHost(owner);
        tabs->setGeometry(bounds);
        tabs->AddPage(this);
        tabs->AddPage(Dropped);
        host = tabs;
    } else {
        auto* joined = new TConjoinDockHost(owner);
        joined->setGeometry(bounds);
        // The zone has no effect for the first client, as there is no neighbour yet. The dropped
        // client then goes on its zone's side, with dzNone treated as right.
        joined->AddClient(this, dzNone);
        joined->AddClient(Dropped, zone);
        host = joined;
    }
    host->show();
}

void TDockableForm::ShowForm()
{
    if (!FDockClient) {
        show();
        return;
    }
    // CloseHost or DoClose may have hidden the host, and a client shown inside a hidden host would
    // stay invisible.
    if (QMainWindow* host = Host(); host && host->isHidden()) host->show();
    // Only the first show while floating places the window; later shows leave it where the user
    // put it.
    const bool first = !FFirstShown && Floating();
    FFirstShown = true;
    const QSize own = FFloatingSize.isValid() ? FFloatingSize : FDockClient->size();
    FDockClient->show();
    if (isHidden()) show();
    if (first) {
        // Placed at once and again once the client's first layout and the window system's placement have
        // come through the event loop (each gives the client a place of its own).
        const auto place = [this, own] {
            if (!FDockClient || !Floating()) return;
            // A stored frame wins over the form's position rule. Its size is applied in any case,
            // its position only when loading allowed the move.
            if (FStoredFrame) {
                if (FStoredMove) FDockClient->move(FStoredFrame->topLeft());
                FDockClient->resize(FStoredFrame->size());
                return;
            }
            FDockClient->resize(own);
            if (FormPosition(this) != poScreenCenter) return;
            const QScreen* screen = FDockClient->screen() ? FDockClient->screen() : QGuiApplication::primaryScreen();
            if (screen) FDockClient->move(CentreOnMonitor(FDockClient->frameGeometry().size(), screen->availableGeometry()));
        };
        place();
        // The dock client is the timers' context: they lapse when it is deleted, so the captured
        // form pointer is not used after the destructor.
        QTimer::singleShot(0, FDockClient, place);
        QTimer::singleShot(100, FDockClient, place);
    }
    FDockClient->raise();
}

void TDockableForm::CloseForm()
{
    if (FDockClient)
        FDockClient->close();
    else
        close();
}

int TDockableForm::ShowModal()
{
    if (!FDockClient) return exec();
    QDockWidget* dock = FDockClient;
    const bool dockShown = !dock->isHidden();
    QWidget* owner = dock->parentWidget() ? dock->parentWidget()->window() : nullptr;
    dock->hide();
    // Taking the form out of the dock client as a dialog lets exec run it in a window of its own.
    setParent(owner, Qt::Dialog);
    // While set, closing goes to the ordinary dialog code, and closing the dock client does not
    // run DoClose.
    FModal = true;
    int result = Rejected;
    try {
        result = exec();
    } catch (...) {
        FModal = false;
        // The form returns to its dock client even when exec throws; the exception then goes on to
        // the caller.
        dock->setWidget(this);
        throw;
    }
    FModal = false;
    dock->setWidget(this);
    // exec leaves the form hidden, so it is shown again inside the client, whose own visibility is
    // restored separately.
    show();
    if (dockShown) dock->show();
    return result;
}

int TDockableForm::StoredDockArea() const
{
    const std::optional<int> area = ReadStoredNumber(SettingsSection(Key()), QLatin1String(ValueDockArea));
    // 0 means floating or in a shared host, as SaveFormSettings writes it. A missing number, the
    // top area (4) or an unknown value becomes the right area.
    if (!area) return Qt::RightDockWidgetArea;
    switch (*area) {
    case 0:
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
    case Qt::BottomDockWidgetArea: return *area;
    default: return Qt::RightDockWidgetArea;
    }
}

void TDockableForm::SaveFormSettings()
{
    if (!FDockClient || FModal) {
        TCorvitForm::SaveFormSettings();
        return;
    }
    if (!StoreToRegistry()) return;
    try {
        const QString section = SettingsSection(Key());
        // A docked form stores its last floating frame, kept up to date by eventFilter, so that it
        // can float there again. If there is none yet, only the area is written.
        QRect frame = Floating() ? FDockClient->geometry() : FFloatingGeometry;
        const QScreen* monitor = FDockClient->screen() ? FDockClient->screen() : QGuiApplication::primaryScreen();
        if (frame.isValid() && monitor) {
            const QRect origin = monitor->geometry();
            // Stored relative to the monitor: on one that starts at x 1920, a frame at x 2000 is
            // stored as Left 80.
            WriteToRegistry(section, QStringLiteral("Top"), frame.top() - origin.top());
            WriteToRegistry(section, QStringLiteral("Left"), frame.left() - origin.left());
            WriteToRegistry(section, QStringLiteral("Width"), frame.width());
            WriteToRegistry(section, QStringLiteral("Height"), frame.height());
            WriteToRegistry(section, QStringLiteral("Monitor"),
                            static_cast<int>(QGuiApplication::screens().indexOf(const_cast<QScreen*>(monitor))));
        }
        int area = 0;
        if (!Floating() && DockSite() && !Host()) area = DockSite()->dockWidgetArea(FDockClient);
        WriteToRegistry(section, QLatin1String(ValueDockArea), area);
    } catch (const Exception& e) {
        qCWarning(lcShell).noquote() << "The tool window's placement could not be stored:" << e.Message();
    }
}

void TDockableForm::LoadFormSettings()
{
    if (!FDockClient) {
        TCorvitForm::LoadFormSettings();
        return;
    }
    if (!StoreToRegistry()) return;
    const QString section = SettingsSection(Key());
    auto number = [&](const char* Name) { return ReadStoredNumber(section, QLatin1String(Name)); };
    TFormPlacement stored;
    stored.Monitor = number("Monitor");
    stored.Top = number("Top");
    stored.Left = number("Left");
    stored.Width = number("Width");
    stored.Height = number("Height");
    // Nothing stored yet: the client keeps the size its form gives it, placed by the form's position rule when
    // it first shows.
    if (!stored.Width || !stored.Height) return;
    QList<QRect> monitors, areas;
    for (const QScreen* s : QGuiApplication::screens()) {
        monitors << s->geometry();
        areas << s->availableGeometry();
    }
    if (monitors.isEmpty()) return;
    const QScreen* current = FDockClient->screen() ? FDockClient->screen() : QGuiApplication::primaryScreen();
    const TPlacementResult place =
        PlaceForm(stored, FDockClient->geometry(), wsNormal,
                  static_cast<int>(QGuiApplication::screens().indexOf(const_cast<QScreen*>(current))), monitors,
                  static_cast<int>(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen())), areas,
                  stored.Top.has_value() && stored.Left.has_value());
    if (!place.Apply) return;
    // Kept for a later save while docked; FStoredFrame is what ShowForm applies at the first show.
    // A docked client is not moved here, because its layout decides its place.
    FFloatingGeometry = place.Frame;
    FStoredFrame = place.Frame;
    FStoredMove = place.Move;
    if (Floating()) {
        if (place.Move) FDockClient->move(place.Frame.topLeft());
        FDockClient->resize(place.Frame.size());
    }
}

void TDockableForm::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Spontaneous show events come from the window system, for instance after minimizing, and do
    // not count as opening the form.
    if (!Event->spontaneous()) DoShow();
}

void TDockableForm::closeEvent(QCloseEvent* Event)
{
    // Inside its dock client the window closes as the client does.
    if (FDockClient && !FModal && parentWidget() == FDockClient) {
        // The event is ignored so that the form stays shown within its client, which is closed in
        // its place. FClosing stops a second round when FormClose itself closes the form.
        Event->ignore();
        if (!FClosing) FDockClient->close();
        return;
    }
    TCorvitForm::closeEvent(Event);
}

void TDockableForm::DoShow()
{
    if (auto* joined = qobject_cast<TConjoinDockHost*>(Host())) {
        joined->UpdateCaption(nullptr);
    } else if (DockedInPanel() && HostForm()) {
        QMainWindow* site = DockSite();
        const Qt::DockWidgetArea area = site->dockWidgetArea(FDockClient);
        int visible = 0;
        for (QDockWidget* d : site->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!d->isFloating() && !d->isHidden() && site->dockWidgetArea(d) == area) ++visible;
        // A count of 1 means this form is the only visible one in its area, so the main form is
        // told that the panel has opened. Further forms in the same area change nothing there.
        if (visible == 1)
            if (auto* panelHost = dynamic_cast<TDockPanelHost*>(HostForm())) panelHost->DockPanelChanged(true, this);
    }
    FormShow();
}

void TDockableForm::DoClose()
{
    FClosing = true;
    if (auto* joined = qobject_cast<TConjoinDockHost*>(Host())) {
        joined->UpdateCaption(this);
        int visible = 0;
        for (TDockableForm* f : joined->DockClients())
            if (f->FDockClient && !f->FDockClient->isHidden()) ++visible;
        // The filter sees the Close event before the dock client is hidden, so this form still
        // counts: 1 means no other client is visible and the host can go too.
        if (visible <= 1) joined->hide();
    } else if (DockedInPanel() && HostForm()) {
        if (auto* panelHost = dynamic_cast<TDockPanelHost*>(HostForm())) panelHost->DockPanelChanged(false, nullptr);
    }
    bool free = false;
    FormClose(free);
    SaveFormSettings();
    FClosing = false;
    // Deferred, because the dock client is still handling the Close event that led here.
    if (free && FDockClient) deleteLater();
}

TDockableForm* TDockableForm::FloatingFormAt(const QPoint& GlobalPos, const TDockableForm* Except)
{
    for (TDockableForm* form : AllDockableForms()) {
        if (form == Except || !form->FDockClient || !form->Floating() || !form->FDockClient->isVisible()) continue;
        // Tests the form's own area in screen coordinates, the same area in which DockingZone
        // looks for a zone; the client's title bar is not part of it.
        if (QRect(form->mapToGlobal(QPoint(0, 0)), form->size()).contains(GlobalPos)) return form;
    }
    return nullptr;
}

TDockZone TDockableForm::TrackDrag(const QPoint& GlobalPos)
{
    QRect rect;
    const TDockZone zone = ComputeDockingRect(rect, mapFromGlobal(GlobalPos));
    if (zone == dzNone) {
        FOutline->hide();
    } else {
        FOutline->setGeometry(rect);
        FOutline->show();
        FOutline->raise();
    }
    return zone;
}

void TDockableForm::DragMoved()
{
    TDockableForm* target = FloatingFormAt(QCursor::pos(), this);
    // The drag has moved on to another form or to none, so the former target must drop its
    // outline.
    if (FDragTarget && FDragTarget != target) FDragTarget->FOutline->hide();
    FDragTarget = target;
    if (target) target->TrackDrag(QCursor::pos());
}

void TDockableForm::DragReleased()
{
    QPointer<TDockableForm> target = FDragTarget;
    FDragTarget = nullptr;
    if (!target) return;
    target->FOutline->hide();
    // Taken at the moment of release, since the cursor may have moved on by the time the timer
    // fires.
    const QPoint at = target->mapFromGlobal(QCursor::pos());
    QPointer<TDockableForm> self = this;
    // After the dock client has ended its own drag (which may have docked it into the main window).
    QTimer::singleShot(0, target, [target, self, at] {
        // Either form may be gone by now, which the QPointers show. If the client's own drag has
        // docked it in the main window, it no longer floats and the drop is left out.
        if (target && self && self->Floating()) target->DockClientDropped(self, at);
    });
}

bool TDockableForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FDockClient) {
        switch (Event->type()) {
        case QEvent::Close:
            // Runs before the dock client handles the event, which is not consumed here and goes
            // on to close it.
            if (!FModal) DoClose();
            break;
        case QEvent::Move:
            if (FDockClient->isFloating()) {
                // Recorded only while floating, so that positions inside a layout do not overwrite
                // the frame to return to.
                FFloatingGeometry = FDockClient->geometry();
                // A move with the left button held is taken as the user's drag; moves made by
                // code, as in ShowForm, normally come without it.
                if (QGuiApplication::mouseButtons() & Qt::LeftButton) DragMoved();
            }
            break;
        case QEvent::Resize:
            if (FDockClient->isFloating()) FFloatingGeometry = FDockClient->geometry();
            break;
        case QEvent::MouseButtonRelease: DragReleased(); break;
        default: break;
        }
    }
    return TCorvitForm::eventFilter(Watched, Event);
}

}  // namespace brs
