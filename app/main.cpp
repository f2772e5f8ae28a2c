// Brisval's executable: starts the application and shows the main window.
#include "omPublic.h"
#include "omPublic_dialogs.h"
#include "uPublic.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisval"));
    QApplication::setOrganizationName(QStringLiteral("Velkin"));
    brs::UseWidgetMessageDialogs();
    brs::SetCompany(QStringLiteral("Velkin"));
    brs::SetApplicationCode(QStringLiteral("BRS"));
    const brs::TPublicSetup setup;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brisval"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
