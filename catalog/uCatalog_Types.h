// The small types every catalogue signature shares: the category and version place-holder types, and the
// medium key (file name, medium type, medium name and serial) that names one file on one medium.
//
// The category and version place-holder types, TMediumKey (file name, medium type, name and serial: the one value
// every catalogue signature takes for a file), ECatalogError and the no-catalogue error, the logging category
// brs.catalog.
#pragma once

#include "model/uWallSched_ImageItem.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcCatalog)

namespace brs {

BRS_ENUM(TCatalogItemType, citOther, citEntity, citObject, citPlaces, citEvent, citStyle, citKeyWord, citAuto)
BRS_ENUM(TCatalogVersionPlaceHolderType, phtNone, phtAlbumDisplay, phtWebDisplay, phtSlideDisplay, phtEmail,
         phtPrint)
using TCatalogVersionPlaceHolderTypes = TSet<TCatalogVersionPlaceHolderType>;

// One file on one medium, as the catalogue looks files up. File names compare exactly, medium names
// without regard to case.
struct TMediumKey {
    QString FileName;
    TMediumType MediumType = mtFixed;
    QString MediumName;
    int32_t MediumSerial = 0;

    // The key of an image record's file; an empty key for none.
    static TMediumKey Of(const TImageItem* Image);
    bool Matches(const TMediumKey& Other) const;
};

// What every catalogue operation raises while no catalogue is open, and the catalogue's other errors.
class ECatalogError : public Exception {
public:
    using Exception::Exception;
};
// "No catalogue is open." (translated).
QString NoCatalogueMessage();
// Raises ECatalogError with NoCatalogueMessage().
[[noreturn]] void RaiseNoCatalogue();

}  // namespace brs
