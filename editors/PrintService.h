// The print service: how a window gets its printer. The program's service asks the user with Qt's print
// dialog; tests and unattended work install one that answers without a window (a PDF file, say).
#pragma once

class QPrinter;
class QWidget;

namespace brs::editors {

class IPrintService {
public:
    virtual ~IPrintService() = default;
    // Sets Printer up for one print job (the user's choice of printer, pages and copies); false when the user
    // cancelled and nothing is to be printed.
    virtual bool SetupPrinter(QPrinter& Printer, QWidget* Parent) = 0;
};

// The service in use (not owned); without one installed, the print dialog's.
IPrintService& PrintService();
// Installs a service (null: the print dialog's again) and answers the one it replaces.
IPrintService* SetPrintService(IPrintService* Service);

// Installs a service for the life of the scope and puts the one before back.
class TPrintServiceScope {
public:
    explicit TPrintServiceScope(IPrintService* Service) : FPrevious(SetPrintService(Service)) {}
    ~TPrintServiceScope() { SetPrintService(FPrevious); }
    TPrintServiceScope(const TPrintServiceScope&) = delete;
    TPrintServiceScope& operator=(const TPrintServiceScope&) = delete;

private:
    IPrintService* FPrevious;
};

}  // namespace brs::editors
