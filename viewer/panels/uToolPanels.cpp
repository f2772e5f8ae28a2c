/*
 * Builds dock panels that hold a scrolled column of sections or one control, and the tabbed strip
 * that carries them. AddPanel must come first for a panel: it places the panel and passes its
 * becoming visible on to OnSlideOut. ShowPanel brings a floating or removed panel back into the
 * strip and then relies on OpenPanel to raise and size it. SaveLayout and RestoreLayout pair Qt's
 * dock state with a list of locked panels, both matched by object name, so panels need distinct,
 * stable names and must be added before a layout is read.
 */
#include "uToolPanels.h"

#include "viewer/panels/uSectionPanel.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>

namespace brs {

namespace {
const QString LayoutGroup = QStringLiteral("ToolPanels");
const QString StateKey = QStringLiteral("State");
const QString LockedKey = QStringLiteral("Locked");
// The version of the layout the file holds; a file of another version counts as damaged.
constexpr int LayoutVersion = 1;
}  // namespace

// ---- Panel --------------------------------------------------------------------------------------------------

TAdvToolPanel::TAdvToolPanel(const QString& Caption, QWidget* Parent) : QDockWidget(Caption, Parent)
{
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    FSections = new TSectionPanel(FScroll);
    FScroll->setWidget(FSections);
    setWidget(FScroll);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    UpdateFeatures();
}

TAdvToolPanel::~TAdvToolPanel() = default;

void TAdvToolPanel::SetControl(QWidget* Control)
{
    // The scroll area gives the sections back; the control fills the panel instead.
    delete FScroll;
    // The sections died with the scroll area that owned them, so both pointers are cleared; a null
    // FScroll is also how Control() knows that a control has replaced them.
    FScroll = nullptr;
    FSections = nullptr;
    setWidget(Control);
}

QWidget* TAdvToolPanel::Control() const { return FScroll ? nullptr : widget(); }

void TAdvToolPanel::SetOpenWidth(int Value)
{
    FOpenWidth = Value;
    resize(Value, height());
}

void TAdvToolPanel::SetLocked(bool Value)
{
    FLocked = Value;
    // Floating ends before the features go, since a locked panel gives the user no means to dock
    // it again.
    if (Value && isFloating()) setFloating(false);
    UpdateFeatures();
}

// The toggle action stays checked while the panel lies behind another tab, so a panel on a back
// tab counts as shown.
bool TAdvToolPanel::Shown() const { return toggleViewAction()->isChecked(); }

void TAdvToolPanel::UpdateFeatures()
{
    setFeatures(FLocked ? QDockWidget::NoDockWidgetFeatures
                        : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable |
                              QDockWidget::DockWidgetMovable);
    setToolTip(FLocked ? UnlockHint : CloseHint);
}

// ---- Tab strip ----------------------------------------------------------------------------------------------

TAdvToolPanelTab::TAdvToolPanelTab(QWidget* Parent) : QMainWindow(Parent)
{
    // A widget inside its host, not a window of its own.
    setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    setDocumentMode(true);
}

TAdvToolPanelTab::~TAdvToolPanelTab() = default;

void TAdvToolPanelTab::AddPanel(TAdvToolPanel* Panel)
{
    // Tabbing needs a panel that is already in the layout, so the first one is docked and later
    // ones are tabbed onto it.
    if (FPanels.isEmpty())
        addDockWidget(Qt::LeftDockWidgetArea, Panel);
    else
        tabifyDockWidget(FPanels.first(), Panel);
    FPanels << Panel;
    connect(Panel, &QDockWidget::visibilityChanged, this, [this, Panel](bool Visible) {
        if (Visible && OnSlideOut) OnSlideOut(this, Panel);
    });
}

void TAdvToolPanelTab::OpenPanel(TAdvToolPanel* Panel)
{
    Panel->show();
    Panel->raise();
    resizeDocks({Panel}, {Panel->OpenWidth()}, Qt::Horizontal);
}

void TAdvToolPanelTab::ShowPanel(TAdvToolPanel* Panel)
{
    if (Panel->isFloating()) {
        QRect frame = Panel->geometry();
        // A frame at left -30 with width 10 becomes 20 wide and then moves to left 0; moving keeps
        // the width just set.
        frame.setWidth(std::max(frame.width(), 20));
        frame.moveLeft(std::max(frame.left(), 0));
        frame.moveTop(std::max(frame.top(), 0));
        Panel->setGeometry(frame);
        Panel->setFloating(false);
    }
    if (dockWidgetArea(Panel) == Qt::NoDockWidgetArea) {
        // Closed panels keep their place in the strip; one taken out of it goes back behind the first.
        for (TAdvToolPanel* other : FPanels)
            if (other != Panel && dockWidgetArea(other) == Qt::LeftDockWidgetArea) {
                tabifyDockWidget(other, Panel);
                break;
            }
    }
    OpenPanel(Panel);
    // An open width of 5 leaves the panel too narrow, so 20 is asked for instead.
    if (Panel->width() < 20) resizeDocks({Panel}, {std::max(20, Panel->OpenWidth())}, Qt::Horizontal);
}

bool TAdvToolPanelTab::SaveLayout() const
{
    if (PersistenceFile.isEmpty()) return false;
    QSettings file(PersistenceFile, QSettings::IniFormat);
    file.clear();
    file.beginGroup(LayoutGroup);
    file.setValue(QStringLiteral("Version"), LayoutVersion);
    file.setValue(StateKey, saveState(LayoutVersion));
    QStringList locked;
    for (const TAdvToolPanel* panel : FPanels)
        if (panel->Locked()) locked << panel->objectName();
    file.setValue(LockedKey, locked);
    file.endGroup();
    // Writing now, not in the destructor, lets the status below tell whether the file was really
    // written.
    file.sync();
    return file.status() == QSettings::NoError;
}

bool TAdvToolPanelTab::RestoreLayout()
{
    if (PersistenceFile.isEmpty() || !QFileInfo(PersistenceFile).isFile()) return false;
    QSettings file(PersistenceFile, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) return false;
    file.beginGroup(LayoutGroup);
    // A missing version reads as 0 and is refused like a foreign one.
    if (file.value(QStringLiteral("Version")).toInt() != LayoutVersion) return false;
    const QByteArray state = file.value(StateKey).toByteArray();
    const QStringList locked = file.value(LockedKey).toStringList();
    // restoreState checks the state's own marker and version and leaves the layout alone when they differ.
    if (state.isEmpty() || !restoreState(state, LayoutVersion)) return false;
    // Locks change only after the dock state was accepted, so a refused file alters neither.
    // Panels not listed are unlocked, and a locked one left floating is docked.
    for (TAdvToolPanel* panel : FPanels) panel->SetLocked(locked.contains(panel->objectName()));
    return true;
}

void TAdvToolPanelTab::contextMenuEvent(QContextMenuEvent* Event)
{
    if (!PopupMenu) {
        QMainWindow::contextMenuEvent(Event);
        return;
    }
    PopupMenu->popup(Event->globalPos());
    Event->accept();
}

}  // namespace brs
