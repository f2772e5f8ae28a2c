// TStnGraphic: the placeholder picture of fractal files, a BMP among the library's resources.
#include "EnSTNGr.h"

#include <QFile>

namespace brs {

BRS_PUBLISHED(TStnGraphic)

void TStnGraphic::LoadFromFile(const QString&)
{
    QFile resource(QStringLiteral(":/brisval/imaging/STNBITMAP.bmp"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(QStringLiteral("The resource STNBITMAP is missing"));
    constexpr int CFileHeaderSize = 14;
    AssignFromDIBHandle(resource.readAll().mid(CFileHeaderSize));
}

}  // namespace brs
