// The object model's public types: the change states of items, the kinds of notifications, the data types
// of property definitions, the kinds of data a model holds, collection options, sort and filter words, and
// the event types passed around the object model. Enumerations are declared with their names so that model
// files, text forms and editors show them by name.
#pragma once

#include "TypInfo.h"

#include <QBuffer>

namespace brs {

// Change state of an item: unchanged since creation, load or commit; added; changed; marked for deletion.
BRS_ENUM(TObjectState, omCreated, omInserted, omUpdated, omDeleted)

// The kind of data a model holds; the object model gives the values no further meaning.
BRS_ENUM(TOMDataType, dtSystem, dtDataIn, dtData, dtDataOut, dtPendingIn, dtTemporary, dtEmpty)

// Kinds of notifications. The framework sends xoInsert, xoDelete, xoValidated, xoUpdate, xopValidated and
// xcFree; the others are for users.
BRS_ENUM(TXOMEvent, xoInsert, xoDelete, xoValidated, xoUpdate, xopValidated, xoDbBeforeStore, xoDbAfterStore,
         xcDbBeforeStore, xcDbAfterStore, xcDbBeforeLoad, xcDbAfterLoad, xcFree, xuUdf1, xuUdf2, xuUdf3, xuUdf4,
         xuUdf5)

// Data types of property definitions (what editors, validation and value texts make of a property).
BRS_ENUM(TPropDataType, dtUnknown, dtAny, dtString, dtInteger, dtBoolInt, dtFloat, dtDate, dtDateTime, dtTime,
         dtDuration, dtSet, dtClass, dtChar, dtRecord, dtArray, dtEnum, dtMethod, dtPassword, dtVariant,
         dtInterface, dtStringList, dtBoolean, dtColor, dtXObject, dtXDynaObject, dtXLookupObject, dtXClass)
using TPropDataTypes = TSet<TPropDataType>;

// Options of a collection: a filter object, relation bookkeeping, a subscription list.
BRS_ENUM(TClassOption, coUseFiltering, coUseRelationships, coUseNotification)
using TClassOptions = TSet<TClassOption>;

BRS_ENUM(TSortType, stAscending, stDescending)
BRS_ENUM(TFilterCondition, fcEquals, fcSmallerThen, fcSmallerEqualTo, fcGreaterThen, fcGreaterEqualTo)
BRS_ENUM(TStage, sDevelop, sTest, sDeploy)
// How a list shows its items: large icons, small icons, a list, the report (details) view.
BRS_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)

// A subscriber of a collection: told the sender, the item (or collection) concerned, the collection, the
// property's name (empty when none) and the kind of change.
using TXOMNotifyEvent = TEvent<void(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass,
                                    const QString& APropName, TXOMEvent AChangeType)>;
using TRIEvent = TEvent<void(TPersistent* AObject, TXOMEvent AObjectEvent, const QString& AComment)>;
using TClassEvent = TEvent<void(TPersistent* AObject)>;
using TObjectEvent = TEvent<void()>;
// The type of published command properties (data type dtMethod).
using TPublishedMethod = TEvent<void()>;
using TCallback = TEvent<void()>;

// What changed in the program's plug-in host (messages set up, a client or server started or stopped, a
// plug-in registered ...), as a plug-in callback is told. Its names live in a namespace of their own, as
// "pcNone" means another thing in the transforms.
namespace plugin {
BRS_ENUM(TPlugInChange, pcNone, pcInitMessages, pcInitClientMessages, pcClientStarted, pcClientStopped,
         pcClientError, pcServerStarted, pcServerStopped, pcServerClientStarted, pcServerClientStopped,
         pcServerClientUnknown, pcServerError, pcPlugInRegistered, pcPlugInUnRegistered)
}  // namespace plugin
using plugin::TPlugInChange;
using TNotifyCallBack = TEvent<void(TPlugInChange AChangeType)>;

// The in-memory stream that carries a model's binary form: a byte buffer, open for reading and writing.
class TModelStream : public QBuffer {
public:
    TModelStream() { open(QIODevice::ReadWrite); }
};

}  // namespace brs
