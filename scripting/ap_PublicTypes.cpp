// The script library "PublicTypes": the object model's shared enumerations and constants, its two stream
// types and the adapters of its event types. Enumeration members are constants with their ordinals; the
// groups below are data, each name one more than the one before it.
#include "ap_Libraries.h"

#include "foundation/objects/PublicTypes.h"
#include "scripting/ScriptEvents.h"

namespace brs::script {

namespace {

// Each group starts at 0.
const char* const OrdinalGroups[] = {
    "omCreated omInserted omUpdated omDeleted",
    "stOracle",
    "pHigh pMedium pLow",
    "dtSystem dtDataIn dtData dtDataOut dtPendingIn dtTemporary dtEmpty",
    "stpModel stpMemory stpString stpFile stpAudio stpVideo stpTag stpUndefined1 stpUndefined2 stpUndefined3 "
    "stpUndefined4 stpUndefined5 stpSecure",
    "dsPreStart dsStart dsProgress dsFinish dsPostFinish",
    "sDevelop sTest sDeploy",
    "bClient bRemoteClient bRemoteUS bUserServer",
    "pcNone pcInitMessages pcInitClientMessages pcClientStarted pcClientStopped pcClientError pcServerStarted "
    "pcServerStopped pcServerClientStarted pcServerClientStopped pcServerClientUnknown pcServerError "
    "pcPlugInRegistered pcPlugInUnRegistered",
    "dpYears dpMonths dpDays dpHours dpMinutes dpSeconds dpMilliSeconds",
    "dtUnknown dtAny dtString dtInteger dtBoolInt dtFloat dtDate dtDateTime dtTime dtDuration dtSet dtClass dtChar "
    "dtRecord dtArray dtEnum dtMethod dtPassword dtVariant dtInterface dtStringList dtBoolean dtColor dtXObject "
    "dtXDynaObject dtXLookupObject dtXClass",
    "xoInsert xoDelete xoValidated xoUpdate xopValidated xoDbBeforeStore xoDbAfterStore xcDbBeforeStore "
    "xcDbAfterStore xcDbBeforeLoad xcDbAfterLoad xcFree xuUdf1 xuUdf2 xuUdf3 xuUdf4 xuUdf5",
    "rtSource rtTarget rtTarget2",
    "riParentUpdateRestrict riParentDeleteRestrict riParentDeleteCascade",
    "ftBeginning ftPart ftEnding",
    "stAscending stDescending",
    "soCaseSensitive",
    "pctTime pctDate",
    "fcEquals fcSmallerThen fcSmallerEqualTo fcGreaterThen fcGreaterEqualTo",
    "ssChoose ssBytes ssKiloBytes ssMegaBytes ssGigaBytes",
};

// Constants whose values do not count up from 0. The Variants are built at start, and objects of
// one source file are built in the order they are written, so the table must stay above
// PublicTypesLibrary to be ready before it registers.
const struct {
    const char* Name;
    // The Variant's type is the constant's type in scripts: infinity is the largest 32-bit signed
    // integer, not a floating-point infinity.
    Variant Value;
} OtherConstants[] = {
    {"clOrange", Variant(0x0080FF)},
    {"infinity", Variant(2147483647)},
    {"roundingError", Variant(0.000000001)},
    {"PlanInName", Variant(QStringLiteral("Plan In"))},
    {"PlanOutName", Variant(QStringLiteral("Plan Out"))},
    {"RealInName", Variant(QStringLiteral("Real In"))},
    {"RealOutName", Variant(QStringLiteral("Real Out"))},
    {"mrcHandled", Variant(0)},
    {"mrtHandled", Variant(QStringLiteral("Message handled"))},
    {"mrcNotHandled", Variant(-1)},
    {"mrtNotHandled", Variant(QStringLiteral("Message not handled"))},
    {"mrcUnknownUser", Variant(204)},
    {"mrtUnknownUser", Variant(QStringLiteral("Unknown user"))},
    {"mrcUserAllreadyLoggedIn", Variant(205)},
    {"mrtUserAllreadyLoggedIn", Variant(QStringLiteral("User allready logged in"))},
    {"mrcUserNotLoggedIn", Variant(206)},
    {"mrtUserNotLoggedIn", Variant(QStringLiteral("User not logged in"))},
    {"mrcUserAllreadyRegistered", Variant(208)},
    {"mrtUserAllreadyRegistered", Variant(QStringLiteral("User allready registered"))},
};

// Fills the library from the two tables, so a new constant needs a table entry and no code here.
void InitPublicTypes(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    // Both streams are names under TObject, with no C++ class tied to them and no members defined
    // here.
    lib.DefineClass(QStringLiteral("TModelStream"), &object);
    lib.DefineClass(QStringLiteral("TAudioStream"), &object);
    for (const char* group : OrdinalGroups) {
        // Starts again for each group: pHigh, pMedium and pLow become 0, 1 and 2, and dtSystem in
        // the next group is 0 again.
        int ordinal = 0;
        // The split is at every single space, so a doubled space would make an empty name that
        // uses up an ordinal. A group written over several literals needs the space at each join;
        // with it stpUndefined4 is 10 and stpSecure is 12.
        for (const QString& name : QString::fromLatin1(group).split(QLatin1Char(' ')))
            lib.AddConstant(name, Variant(ordinal++));
    }
    for (const auto& c : OtherConstants) lib.AddConstant(QString::fromLatin1(c.Name), c.Value);
}

TatRegisteredLibrary PublicTypesLibrary("PublicTypes", InitPublicTypes);

// The constant exists so that its initialiser runs once at start and defines the adapters. Each
// signature has to match the C++ event type that scripts assign a handler to, in parameter order
// as well as in types.
const bool PublicTypesAdapters = [] {
    DefineEventAdapter<void()>(QStringLiteral("TCallback"));
    DefineEventAdapter<void(TPlugInChange)>(QStringLiteral("TNotifyCallBack"));
    // Three objects come first, then the text, then the kind of event; TRIEvent below has the kind
    // before the text.
    DefineEventAdapter<void(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent)>(
        QStringLiteral("TXOMNotifyEvent"));
    DefineEventAdapter<void(TPersistent*, TXOMEvent, const QString&)>(QStringLiteral("TRIEvent"));
    DefineEventAdapter<void()>(QStringLiteral("TPublishedMethod"));
    DefineEventAdapter<void(TPersistent*)>(QStringLiteral("TClassEvent"));
    DefineEventAdapter<void()>(QStringLiteral("TObjectEvent"));
    // Gives the constant a value to hold; the calls above are what matters.
    return true;
}();

}  // namespace

// Has to stay in this source file: the reference to it is what brings the file's start-up objects
// into the program when it is linked from a static library.
void LinkPublicTypesLibrary() {}

}  // namespace brs::script
