// The tool panel set of the viewer window: captioned panels (TAdvToolPanel, each a dock widget holding a section panel)
// tabbed in a strip on the left of a tab host (TAdvToolPanelTab, an inner main window). A locked panel can be neither
// closed nor floated; a panel may be floated outside the strip ("docked"); a panel opens when its tab is chosen, which
// the host reports as a slide-out. The layout (places, sizes, which panels show, which are locked) is written to and
// read from an INI file; a missing or damaged file leaves the layout as it is.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QDockWidget>
#include <QList>
#include <QMainWindow>
#include <QString>

class QMenu;
class QScrollArea;

namespace brs {

class TSectionPanel;

class TAdvToolPanel : public QDockWidget, public TPersistent {
public:
    TAdvToolPanel(const QString& Caption, QWidget* Parent = nullptr);
    ~TAdvToolPanel() override;

    // The panel's column of sections.
    TSectionPanel* Sections() const { return FSections; }
    // A control of the caller's in place of the sections (the panel takes it over).
    void SetControl(QWidget* Control);
    QWidget* Control() const;

    // The width the panel opens with.
    int OpenWidth() const { return FOpenWidth; }
    void SetOpenWidth(int Value);
    // Locked: always open in the strip, neither closed nor floated.
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value);
    // Floated outside the tab strip.
    bool Docked() const { return isFloating(); }
    // Shown: open in the strip or floating (not closed by the user).
    bool Shown() const;
    // Set when the window hid the panel with itself, so that it is shown again with the window.
    bool Marked = false;

    QString CloseHint, LockHint, UnlockHint;

private:
    void UpdateFeatures();

    QScrollArea* FScroll = nullptr;
    TSectionPanel* FSections = nullptr;
    int FOpenWidth = 250;
    bool FLocked = false;
};

using TToolPanelEvent = TEvent<void(TPersistent* Sender, TAdvToolPanel* Panel)>;

class TAdvToolPanelTab : public QMainWindow, public TPersistent {
public:
    explicit TAdvToolPanelTab(QWidget* Parent = nullptr);
    ~TAdvToolPanelTab() override;

    // Puts the panel into the strip, as a tab behind the panels already there.
    void AddPanel(TAdvToolPanel* Panel);
    const QList<TAdvToolPanel*>& Panels() const { return FPanels; }
    // Brings the panel's tab to the front and opens the panel.
    void OpenPanel(TAdvToolPanel* Panel);
    // The panel back in the strip, open, at least 20 pixels wide and not left of or above its host.
    void ShowPanel(TAdvToolPanel* Panel);

    // The INI file the layout is kept in.
    QString PersistenceFile;
    // Writes the layout to the file; false when it could not be written.
    bool SaveLayout() const;
    // Reads the layout from the file; false (and the layout unchanged) when the file is missing or damaged.
    bool RestoreLayout();

    // The strip's menu (shown on a right click over the panels).
    QMenu* PopupMenu = nullptr;
    // A panel opened (its tab chosen, or shown floating).
    TToolPanelEvent OnSlideOut;

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    QList<TAdvToolPanel*> FPanels;
};

}  // namespace brs
