// TConjoinDockHost, "ConjoinDockHost": a tool window holding tool windows side by side (dock clients split on
// a zone's side). Its caption lists the visible clients' captions, each followed by one blank. When one of
// two clients leaves it closes; closing with one client left floats that client and frees the host,
// otherwise the host only hides.
#pragma once

#include "uDockForm.h"

#include <QMainWindow>

namespace brs {

class TConjoinDockHost : public QMainWindow {
    Q_OBJECT
public:
    explicit TConjoinDockHost(QWidget* Owner);
    // Docks the tool window beside the one already there on the zone's side (the first one fills the host).
    void AddClient(TDockableForm* Form, TDockZone Zone);
    QList<TDockableForm*> DockClients() const;
    // The caption: the captions of the visible clients other than Exclude, each followed by one blank.
    void UpdateCaption(TDockableForm* Exclude);
    // Floats the tool window at its current screen position with its size.
    static void DoFloat(TDockableForm* Control);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ClientLeft(TDockableForm* Form);
    QList<TDockableForm*> FOrder;
};

// What both hosts share: the clients still docked in the host (in docking order), and the close rule.
namespace DockHosts {
QList<TDockableForm*> Docked(const QMainWindow* Host, const QList<TDockableForm*>& Order);
// With exactly one client left, floats it (and every client that already left) and frees the host; otherwise
// hides the host.
void CloseHost(QMainWindow* Host, QList<TDockableForm*>& Order);
}  // namespace DockHosts

}  // namespace brs
