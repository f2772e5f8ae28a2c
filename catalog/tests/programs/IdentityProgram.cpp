// Starts the catalogue's unit with the program's settings key, prints the installation's identity and ends.
#include "catalog/uCatalog.h"

#include "foundation/settings/omPublic.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brs::SetCompany(QStringLiteral("Velkin"));
    brs::SetApplicationCode(QStringLiteral("BRS"));
    brs::InitializeCatalog();
    std::printf("%s\n", qPrintable(brs::ComputerGUID));
    brs::FinalizeCatalog();
    return 0;
}
