// The data model's event types: a sender and the gallery, collection, image record, command or image list
// the event is about. The collection browser raises them; scripts handle them through the data model's
// script library (a Qt sender reaches a script as its stand-in object).
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>

namespace brs {

class TImageGallery;
class TImageCollection;
class TImageItem;
class TImageItems;

using TGalleryEvent = TEvent<void(TPersistent* Sender, TImageGallery* AGallery)>;
using TCollectionEvent = TEvent<void(TPersistent* Sender, TImageCollection* ACollection)>;
using TImageEvent = TEvent<void(TPersistent* Sender, TImageItem* AImageItem)>;
using TCommandEvent = TEvent<void(TPersistent* Sender, const QString& ACommand)>;
using TImageItemsEvent = TEvent<void(TPersistent* Sender, TImageItems* AImages)>;

}  // namespace brs
