/*
 * Manages a window that holds several dock clients next to each other, and dissolves it when only
 * one is left. AddClient docks a client and listens for it to float; ClientLeft then queues a
 * close, and closeEvent hands over to CloseHost, which either hides the host or floats the last
 * client and deletes the host. FOrder keeps the docking order and may still list clients that have
 * floated away, so DockClients filters it by the current parent and floating state.
 */
#include "uConjoinHost.h"

#include <QCloseEvent>
#include <QLayout>
#include <QDockWidget>
#include <QPointer>

namespace brs {

QList<TDockableForm*> DockHosts::Docked(const QMainWindow* Host, const QList<TDockableForm*>& Order)
{
    QList<TDockableForm*> docked;
    for (TDockableForm* form : Order)
        if (form->DockClient() && form->DockClient()->parentWidget() == Host && !form->DockClient()->isFloating())
            docked << form;
    return docked;
}

void DockHosts::CloseHost(QMainWindow* Host, QList<TDockableForm*>& Order)
{
    const QList<TDockableForm*> docked = Docked(Host, Order);
    // Several clients, or none, leave a hidden host that can be shown again; exactly one makes the
    // host pointless.
    if (docked.size() != 1) {
        Host->hide();
        return;
    }
    // Brings pending layout changes up to date, so that DoFloat reads the client's final position
    // and size.
    if (Host->layout()) Host->layout()->activate();
    // Every client leaves the host before it goes: the last one floats where it is, those that left floating
    // keep their places.
    for (TDockableForm* form : Order) {
        QDockWidget* dock = form->DockClient();
        if (!dock || dock->parentWidget() != Host) continue;
        // Floating the client would otherwise signal ClientLeft on a host that is being taken
        // apart.
        QObject::disconnect(dock, nullptr, Host, nullptr);
        TConjoinDockHost::DoFloat(form);
    }
    Order.clear();
    Host->hide();
    // Deferred, because this runs inside the host's own closeEvent.
    Host->deleteLater();
}

TConjoinDockHost::TConjoinDockHost(QWidget* Owner) : QMainWindow(Owner, Qt::Window | Qt::Tool)
{
    setObjectName(QStringLiteral("ConjoinDockHost"));
    setWindowTitle(QStringLiteral("ConjoinDockHost"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setDockOptions(QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    resize(606, 337);
}

void TConjoinDockHost::AddClient(TDockableForm* Form, TDockZone Zone)
{
    QDockWidget* dock = Form ? Form->DockClient() : nullptr;
    if (!dock) return;
    if (auto* old = qobject_cast<QMainWindow*>(dock->parentWidget()); old && old != this) old->removeDockWidget(dock);
    // Taken before the new client is added, so last() below is the neighbour to split with and not
    // the new client itself.
    const QList<TDockableForm*> docked = DockClients();
    addDockWidget(Qt::TopDockWidgetArea, dock);
    dock->setFloating(false);
    if (!docked.isEmpty()) {
        QDockWidget* beside = docked.last()->DockClient();
        // The second dock widget named lands to the right of or below the first. Left and top
        // therefore name the new client first, right and bottom its neighbour.
        switch (Zone) {
        case dzLeft: splitDockWidget(dock, beside, Qt::Horizontal); break;
        case dzTop: splitDockWidget(dock, beside, Qt::Vertical); break;
        case dzBottom: splitDockWidget(beside, dock, Qt::Vertical); break;
        case dzClient: tabifyDockWidget(beside, dock); break;
        case dzRight:
        case dzNone: splitDockWidget(beside, dock, Qt::Horizontal); break;
        }
    }
    dock->show();
    // A client added again moves to the end and is not listed twice.
    FOrder.removeAll(Form);
    FOrder << Form;
    connect(dock, &QDockWidget::topLevelChanged, this, [this, Form](bool Floating) {
        if (Floating) ClientLeft(Form);
    });
    // After a drop the caption follows the clients.
    UpdateCaption(nullptr);
}

QList<TDockableForm*> TConjoinDockHost::DockClients() const { return DockHosts::Docked(this, FOrder); }

void TConjoinDockHost::UpdateCaption(TDockableForm* Exclude)
{
    QString caption;
    for (TDockableForm* form : DockClients())
        if (form != Exclude && !form->DockClient()->isHidden()) caption += form->windowTitle() + QLatin1Char(' ');
    setWindowTitle(caption);
}

void TConjoinDockHost::DoFloat(TDockableForm* Control)
{
    QDockWidget* dock = Control ? Control->DockClient() : nullptr;
    if (!dock) return;
    // Position and visibility are read first, since removeDockWidget takes the client out of the
    // layout and hides it.
    const QRect place(dock->mapToGlobal(QPoint(0, 0)), dock->size());
    const bool shown = !dock->isHidden();
    auto* host = qobject_cast<QMainWindow*>(dock->parentWidget());
    QWidget* owner = host ? host->parentWidget() : nullptr;
    if (host) host->removeDockWidget(dock);
    // A main window that owned the host takes the client into its docking layout, so that it can
    // be docked there later.
    if (auto* site = qobject_cast<QMainWindow*>(owner)) {
        site->addDockWidget(Qt::RightDockWidgetArea, dock);
    } else {
        dock->setParent(owner ? owner->window() : nullptr);
    }
    dock->setFloating(true);
    dock->setGeometry(place);
    if (shown) dock->show();
}

void TConjoinDockHost::ClientLeft(TDockableForm* Form)
{
    QList<TDockableForm*> remaining = DockClients();
    remaining.removeAll(Form);
    // With two clients, one leaving gives a count of 1. The close is queued so that the client's
    // change to floating finishes before the host is dissolved.
    if (remaining.size() == 1) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    UpdateCaption(Form);
}

void TConjoinDockHost::closeEvent(QCloseEvent* Event)
{
    Event->accept();
    DockHosts::CloseHost(this, FOrder);
}

}  // namespace brs
