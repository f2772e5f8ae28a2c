// What the program installs of the image properties editors at start: the image properties part (a
// TfraImageProps behind IImagePropsPart) for the viewer window and the classify manager, the IPTC editor run,
// the collection viewer's image properties dialog, and the IPTC tag selection of its IPTC export.
#pragma once

#include <QStringList>

class QWidget;

namespace brs {
class TCatalog;
class TImageItem;
class TImageModel;
class TMetaSchemaModel;
}  // namespace brs

namespace brs::editors {

// The browser's image properties dialog for one image: true on OK. Schema takes the dialog's editor schema;
// SchemaGiven says whether it was read from its file or changed in the designer (only then is it worth
// storing: a missing or damaged file gave the default groups).
bool RunImagePropsDialog(QWidget* Owner, TImageModel* Model, TCatalog* Catalog, TImageItem* Image,
                         TMetaSchemaModel* Schema, bool& SchemaGiven);

// The part's factory, the IPTC editor run and the collection viewer's properties dialog.
void InstallImagePropsPart();
// The collection viewer's IPTC export asks its tags through the tag selection dialog.
void InstallIPTCExportTags();

}  // namespace brs::editors
