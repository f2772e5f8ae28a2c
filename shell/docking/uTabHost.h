// TTabDockHost, "TabDockHost": a tool window whose pages are tool windows (dock clients tabified in one area).
// It belongs to the top-level window it was made from. When one of two pages leaves it closes; closing with
// one page left floats that page where it is and frees the host, otherwise the host only hides.
#pragma once

#include <QMainWindow>

namespace brs {

class TDockableForm;

class TTabDockHost : public QMainWindow {
    Q_OBJECT
public:
    explicit TTabDockHost(QWidget* Owner);
    // Docks the tool window as a page (the first one fills the host, later ones are tabbed with it).
    void AddPage(TDockableForm* Form);
    // The tool windows docked as pages, in docking order.
    QList<TDockableForm*> DockClients() const;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ClientLeft(TDockableForm* Form);
    QList<TDockableForm*> FOrder;
};

}  // namespace brs
