/*
 * Publishes the two properties of a settings model and gives a new one its folder, description and
 * data type.
 */
#include "OMSettings.h"

#include <QDir>

namespace brs {

namespace {
QString WithTrailingSlash(const QString& Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}
}  // namespace

BRS_PUBLISHED(TOMSettings,
    prop("Path", &Self::Path),
    prop("Stage", &Self::Stage))

TOMSettings::TOMSettings(TComponent* AOwner, const QString& Description)
    : TOMModel(AOwner), Path(WithTrailingSlash(QDir::currentPath()))
{
    // The parameter hides the member of the same name, hence this.
    this->Description = Description;
    OMDataType = dtSystem;
}

}  // namespace brs
