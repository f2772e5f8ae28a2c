// Brisval's executable: starts the application and shows the main window.
#include "ProgramStart.h"

#include "shell/uBrisval.h"

#include <QApplication>

int main(int argc, char** argv)
{
    brs::app::PrepareProcess();
    QApplication app(argc, argv);
    const brs::app::TProgramStart start;
    if (!start.Started()) return 1;
    brs::TfrmBrisval window;
    window.show();
    return app.exec();
}
