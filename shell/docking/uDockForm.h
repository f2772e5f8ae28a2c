// TDockableForm, the base of the program's tool windows. The form (a TCorvitForm: placement under "Forms\" +
// Key, translation) lives inside its dock client, a QDockWidget named after the key that floats when made.
// The client can be docked into a dock site of its top-level window by Qt's own docking (the main window's
// areas); dropped on the centre of another floating tool window both become pages of a tabbed host
// (TTabDockHost), dropped on one of its edges both are placed side by side in a joined host
// (TConjoinDockHost). A closed tool window is hidden, not freed.
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QDockWidget;
class QMainWindow;
class QRubberBand;

namespace brs {

class TDockableForm;

// Docking zones, as alignment values.
enum TDockZone { dzNone = 0, dzTop = 1, dzBottom = 2, dzLeft = 3, dzRight = 4, dzClient = 5 };

// The zone of a point in a client area of the given size, and the rectangle (client coordinates) a window
// docked there would take; Rect is left unchanged for dzNone.
TDockZone DockingZone(const QSize& Client, const QPoint& Pos, QRect& Rect);

// A window told about tool windows docked into its panels (the main window). Shown: a tool window became
// the only visible client of a panel; not shown (Window null): a tool window docked in a panel closed.
class TDockPanelHost {
public:
    virtual ~TDockPanelHost() = default;
    virtual void DockPanelChanged(bool Shown, TDockableForm* Window) = 0;
};

// The application's main form, which tool windows take as their host form.
void SetApplicationMainForm(QWidget* Form);
QWidget* ApplicationMainForm();

class TDockableForm : public TCorvitForm {
    Q_OBJECT
public:
    // Owner: the window the tool window belongs to (its top-level window hosts the dock client).
    TDockableForm(QWidget* Owner, bool StorePosition, const QString& Key);
    ~TDockableForm() override;

    // The form to notify about docking into panels: the application's main form, taken when still unset.
    QWidget* HostForm();
    QDockWidget* DockClient() const { return FDockClient; }
    // The zone of a point (client coordinates of the dock client) with DockRect in screen coordinates.
    TDockZone ComputeDockingRect(QRect& DockRect, const QPoint& MousePos) const;
    // The dock-client step: Dropped was released over this window at MousePos (client coordinates).
    void DockClientDropped(TDockableForm* Dropped, const QPoint& MousePos);

    // Where the client is: floating, docked in a panel (a window that is no host), or in a host.
    bool Floating() const;
    QMainWindow* DockSite() const;
    bool DockedInPanel() const;
    // The host window holding the client (a TTabDockHost or TConjoinDockHost), or none.
    QMainWindow* Host() const;

    // Shows the window plainly (its dock client too) and raises it.
    void ShowForm();
    // The floating client's size at its first showing when no placement is stored.
    void SetFloatingSize(const QSize& Size) { FFloatingSize = Size; }
    // Closes the window: its dock client hides (the close step runs).
    void CloseForm();
    // Runs the window modally outside its dock client and puts it back afterwards.
    int ShowModal();
    bool ShownModal() const { return FModal; }

    // The stored dock state: 0 floating, else a Qt dock area (left 1, right 2, bottom 8); another stored
    // value (a missing one included) gives right.
    int StoredDockArea() const;
    void SaveFormSettings() override;
    void LoadFormSettings() override;

    // What a descendant does when shown and closed (after the base's steps).
    virtual void FormShow() {}
    virtual void FormClose(bool& Free) { (void)Free; }

    // Tests: the zone outline shown while a client is dragged over this window.
    QRubberBand* ZoneOutline() const { return FOutline; }
    // Shows (or hides, for dzNone) the outline of a drag at a screen point over this window.
    TDockZone TrackDrag(const QPoint& GlobalPos);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void DoShow();
    void DoClose();
    void DragMoved();
    void DragReleased();
    static TDockableForm* FloatingFormAt(const QPoint& GlobalPos, const TDockableForm* Except);

    QPointer<QWidget> FHostForm;
    QDockWidget* FDockClient = nullptr;
    QRubberBand* FOutline = nullptr;
    QPointer<TDockableForm> FDragTarget;
    bool FModal = false;
    bool FClosing = false;
    QRect FFloatingGeometry;
    // The floating client's place until its first showing: the stored one (FStoredMove: with its position),
    // else its own size, centred on the screen when the form's position rule says so. Showing a floating
    // dock widget the first time gives it a place of the layout's own, so it is placed again after.
    bool FFirstShown = false;
    QSize FFloatingSize;
    std::optional<QRect> FStoredFrame;
    bool FStoredMove = false;
};

}  // namespace brs
