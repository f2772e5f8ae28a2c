/*
 * Gathers tool windows as tabs by docking their dock clients into the top area of one QMainWindow.
 * FOrder keeps the docking order and goes to DockHosts::Docked whenever the pages are needed. A
 * client that starts floating reaches ClientLeft, which may close the host, and closeEvent passes
 * the rest to DockHosts::CloseHost.
 */
#include "uTabHost.h"
#include "uConjoinHost.h"
#include "uDockForm.h"

#include <QCloseEvent>
#include <QDockWidget>

namespace brs {

TTabDockHost::TTabDockHost(QWidget* Owner) : QMainWindow(Owner, Qt::Window | Qt::Tool)
{
    setObjectName(QStringLiteral("TabDockHost"));
    setWindowTitle(QStringLiteral("TabDockHost"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    resize(461, 277);
}

void TTabDockHost::AddPage(TDockableForm* Form)
{
    QDockWidget* dock = Form ? Form->DockClient() : nullptr;
    if (!dock) return;
    // Removing a dock widget from its main window also hides it, hence the show() further down.
    if (auto* old = qobject_cast<QMainWindow*>(dock->parentWidget()); old && old != this) old->removeDockWidget(dock);
    const QList<TDockableForm*> docked = DockHosts::Docked(this, FOrder);
    addDockWidget(Qt::TopDockWidgetArea, dock);
    dock->setFloating(false);
    if (!docked.isEmpty()) tabifyDockWidget(docked.first()->DockClient(), dock);
    dock->show();
    dock->raise();
    FOrder.removeAll(Form);
    FOrder << Form;
    connect(dock, &QDockWidget::topLevelChanged, this, [this, Form](bool Floating) {
        if (Floating) ClientLeft(Form);
    });
}

QList<TDockableForm*> TTabDockHost::DockClients() const { return DockHosts::Docked(this, FOrder); }

void TTabDockHost::ClientLeft(TDockableForm* Form)
{
    // One of two pages leaving for somewhere else than this host: the host closes.
    QList<TDockableForm*> remaining = DockClients();
    remaining.removeAll(Form);
    // Three pages losing one leave two, so the host stays. The close is queued to run after the
    // dock's topLevelChanged signal has returned.
    if (remaining.size() == 1) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TTabDockHost::closeEvent(QCloseEvent* Event)
{
    Event->accept();
    DockHosts::CloseHost(this, FOrder);
}

}  // namespace brs
