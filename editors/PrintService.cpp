/*
 * Decides how a printer gets set up: by the service installed, or else by Qt's print dialog, which
 * writes the user's choices into the given QPrinter.
 */
#include "PrintService.h"

#include <QPrintDialog>
#include <QPrinter>

namespace brs::editors {
namespace {

class TDialogPrintService : public IPrintService {
public:
    bool SetupPrinter(QPrinter& Printer, QWidget* Parent) override
    {
        QPrintDialog dialog(&Printer, Parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

TDialogPrintService DialogService;
IPrintService* Installed = nullptr;

}  // namespace

IPrintService& PrintService() { return Installed ? *Installed : DialogService; }

IPrintService* SetPrintService(IPrintService* Service)
{
    // Handed back so that the caller can reinstall it; null stands for the dialog.
    IPrintService* previous = Installed;
    Installed = Service;
    return previous;
}

}  // namespace brs::editors
