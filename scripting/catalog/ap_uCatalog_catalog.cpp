// The catalogue script library: TCatalog's members. Each calls the catalogue's operation of the same name; the
// wrappers here give the medium key as its four values, pass the fixed last parameters, take the script's
// lists as string lists and keep the count of the cataloguing locks a run takes, so that a lock the script
// leaves held is given back when the run ends.
#include "ap_uCatalog.h"

#include "foundation/planning/uPeriods.h"
#include "metadata/uXMP.h"
#include "model/uWallSched.h"

#include <QLoggingCategory>

#include <mutex>
#include <unordered_map>

// The warning in ReleaseLeftLocks is written under this category, so Qt's logging rules can filter
// it by the name "brs.script.catalog".
Q_LOGGING_CATEGORY(lcScriptCatalog, "brs.script.catalog")

namespace brs::script::catalogue {

namespace {

// ---- The cataloguing lock ------------------------------------------------------------------------------

// How often each scripter's current run holds the lock (a run and its lock stay on one thread).
std::mutex& HeldLocksMutex()
{
    // A local static is built on the first call, and C++ makes that first call thread-safe, so no
    // order of start-up between units matters. The mutex guards the table of counts only; it is a
    // different thing from the cataloguing lock that is being counted.
    static std::mutex m;
    return m;
}
std::unordered_map<const TatPascalScripter*, int>& HeldLocks()
{
    // The key is the scripter's address and the value the number of levels its run holds now.
    // LockAutoThreadProc creates an entry, UnLockAutoThreadProc may bring it down to 0 but leaves
    // it in place, and only ReleaseLeftLocks erases it. Each access must hold HeldLocksMutex,
    // since scripters on different threads share this one table.
    static std::unordered_map<const TatPascalScripter*, int> held;
    return held;
}

// At the run's end every level the script left held is released, with a warning: a lock left held would
// stop the thumbnail readers and every cataloguing command of the program for good.
void ReleaseLeftLocks(const TatPascalScripter* s)
{
    // The count is copied out inside the inner block, so that the mutex is free again before the
    // warning is written and the levels are given back.
    int left = 0;
    {
        const std::lock_guard guard(HeldLocksMutex());
        const auto it = HeldLocks().find(s);
        // A missing entry is normal. A run that locks, unlocks and locks again goes from 0 to 1
        // twice and so registers this routine twice; the first call erases the entry and the
        // second ends here, which keeps the levels from being released twice.
        if (it == HeldLocks().end()) return;
        left = it->second;
        // Erasing the entry lets the next run of the same scripter start from nothing. It also
        // keeps a later scripter that happens to get the same address from inheriting an old
        // count.
        HeldLocks().erase(it);
    }
    // A run that gave back each level it took leaves an entry of 0, which needs neither a warning
    // nor a release.
    if (left <= 0) return;
    // Without noquote the debug stream would put the text in quotation marks. As an example, a
    // script that locks three times and unlocks once leaves 2, so the message says 2 level(s) and
    // the loop below unlocks twice. The loop works on AutoThreadLock() itself because this routine
    // is handed only the scripter, not a catalogue object.
    qCWarning(lcScriptCatalog).noquote()
        << QStringLiteral("A script ended holding the cataloguing lock (%1 level(s)); it is released").arg(left);
    while (left-- > 0) AutoThreadLock().unlock();
}

// Needs the raw call rather than a plain wrapper, because the count is kept for each scripter and
// only the call gives access to it.
void LockAutoThreadProc(TatCall& call)
{
    TCatalog& catalog = binding::Self<TCatalog>(call);
    // The lock is taken before the count is touched and outside HeldLocksMutex. Waiting for it
    // with that mutex held would keep the holder's own UnLockAutoThread from getting at the table,
    // and neither could go on. If this call throws, nothing has been counted, so the run's end
    // will not release a level that was never taken.
    catalog.LockAutoThread();
    TatPascalScripter* s = &call.Scripter();
    bool first = false;
    {
        const std::lock_guard guard(HeldLocksMutex());
        // Indexing the map creates a missing entry with 0, and the old value is compared before it
        // is raised. The first lock finds 0, stores 1 and sets first; a nested second lock finds
        // 1, stores 2 and leaves first false.
        first = HeldLocks()[s]++ == 0;
    }
    // Registered only when the count rises from 0, so nested locks share one clean-up that
    // releases all levels together. The lambda holds the pointer by value and not a reference to
    // the local variable, which is gone by the time the run ends.
    if (first) s->AtRunEnd([s] { ReleaseLeftLocks(s); });
}

// Releasing a lock the run does not hold is refused: the lock belongs to whoever holds it.
void UnLockAutoThreadProc(TatCall& call)
{
    // The object is fetched before the count is changed, so a failure here leaves the count as it
    // was.
    TCatalog& catalog = binding::Self<TCatalog>(call);
    {
        // The test and the decrement happen under one guard, so no other thread can change the
        // table between them. The guard is also released when the exception below leaves the
        // block.
        const std::lock_guard guard(HeldLocksMutex());
        const auto it = HeldLocks().find(&call.Scripter());
        // Looks the scripter up with find and not by index, so that a refused call adds no entry.
        // An entry of 0, left by earlier balanced calls, counts as not held just as a missing one
        // does.
        if (it == HeldLocks().end() || it->second <= 0)
            throw Exception(QStringLiteral("The cataloguing lock is not held by this script"));
        // The entry stays even at 0: the clean-up registered by the first lock is still due and
        // will erase it.
        --it->second;
    }
    // Done after the block, with the mutex free. One call gives back one level, so a script that
    // locked twice must unlock twice before the lock is free for others.
    catalog.UnLockAutoThread();
}

// ---- Arguments whose C++ form differs from the script's -------------------------------------------------

// A script's list (a string list; nil for none) as the lines it holds.
QStringList LinesOf(const TStrings* list) { return list ? list->List() : QStringList(); }

// The conditions of a search over the stored XMP values, one a line: the comparison code (0-11), the
// property's qualified name, the value and the link to the next condition (1 and, 2 or), separated by tabs.
TXMPSearchConditions ConditionsOf(const TStrings* list)
{
    // One bad line throws and the conditions gathered so far are dropped, so a search never runs
    // with only part of what the script asked for. A nil or empty list gives no conditions and no
    // error.
    TXMPSearchConditions conditions;
    for (const QString& line : LinesOf(list)) {
        // Empty parts are kept, so a condition may have an empty value: a line ending in the tab
        // after the property name still gives three fields. An empty line gives a single field and
        // is refused below. The value itself cannot contain a tab, as that would be read as the
        // start of the link.
        const QStringList f = line.split(QLatin1Char('\t'));
        // Three fields are a condition without a link, four one with it. This test must come
        // first, since the code and the two texts are read by index afterwards.
        bool ok = f.size() >= 3 && f.size() <= 4;
        // toInt sets ok to false when the code is not a whole number, so one flag carries both the
        // field count and the number into the next test. With a wrong field count the conversion
        // is skipped and ok stays false.
        const int op = ok ? f[0].trimmed().toInt(&ok) : 0;
        // The upper bound comes from the count of comparisons and not from a literal, so the
        // accepted range follows that constant. Negative codes are refused as well.
        if (!ok || op < 0 || op >= LabelNameComparisonCount)
            throw EConvertError(QStringLiteral("'%1' is no search condition (code, property, value and link, separated by tabs)").arg(line));
        // A condition without a fourth field gets link 0, which is neither the and (1) nor the or
        // (2).
        const int link = f.size() == 4 ? f[3].trimmed().toInt() : 0;
        // Spaces around the two numbers are dropped, but the property name and the value go in
        // exactly as written, since spaces may be part of what is compared. The fields 3,
        // dc:title, Sea and 1 become the condition {3, "dc:title", "Sea", 1}.
        conditions.push_back({op, f[1], f[2], link});
    }
    return conditions;
}

// ---- Members -------------------------------------------------------------------------------------------

void ConvertFromFlatFileV(TCatalog& c) { c.ConvertFromFlatFile(); }
// A pointer to a member carries its whole parameter list and its result type, without default
// arguments. These small wrappers therefore settle the form the script sees, here no arguments and
// no result.
void EmptyCatalogV(TCatalog& c) { c.EmptyCatalog(); }
void ReorganizeCatalogV(TCatalog& c) { c.ReorganizeCatalog(); }
void RenameThumbsV(TCatalog& c) { c.RenameThumbs(); }
// The two counts are references, so what the operation stores reaches the script's variables;
// DefineCatalogMembers marks them as by-reference positions 0 and 1.
void CleanUpV(TCatalog& c, int& deletedItems, int& deletedProps) { c.CleanUp(deletedItems, deletedProps); }
void LoadV(TCatalog& c, QString fileName, bool compressed) { c.Load(fileName, compressed); }

// TNilable marks an object argument for which the script may give nil; the wrappers below use it
// the same way.
bool IsExistingPropNameV(TCatalog& c, QString parentGUID, QString name, TNilable<TCatalogItemProp> prop)
{
    return c.IsExistingPropName(parentGUID, name, prop);
}
QString PathNameForPropV(TCatalog& c, TCatalogItemProp* prop, QString separator)
{
    // The last argument is fixed to false and cannot be set by a script.
    return c.PathNameForProp(prop, separator, false);
}
// Scripts have no medium key type, so the key arrives as four values in the order file name, type,
// name, serial, and MediumKeyOf joins them. The wrappers below that address a file do the same;
// scripts pass arguments by position, so this order must not change.
void RemovePropV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                 TCatalogItemProp* prop)
{
    c.RemoveProp(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), prop);
}

// A nil list reaches the operation as an empty one, through LinesOf; the same holds for the IPTC
// fields and the extensions.
void AutoStoreExifForItemV(TCatalog& c, TCatalogItem* item, TNilable<TStrings> fields)
{
    c.AutoStoreExifForItem(item, LinesOf(fields));
}
void AutoStoreIPTCForItemV(TCatalog& c, TCatalogItem* item, TNilable<TStrings> fields)
{
    c.AutoStoreIPTCForItem(item, LinesOf(fields));
}
void AutoStoreExtensionsForItemV(TCatalog& c, TCatalogItem* item, TNilable<TStrings> extensions)
{
    c.AutoStoreExtensionsForItem(item, LinesOf(extensions));
}

bool FindFileNameV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                   TCatalogItem* item, bool withLinks)
{
    return c.FindFileName(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), item, withLinks);
}
bool FindItemCombinedV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                       TCatalogItem* item, bool mainForVersion, TCatalogVersionPlaceHolderType placeHolder)
{
    return c.FindItemCombined(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), item, mainForVersion,
                              placeHolder);
}
bool UpdateFileNameV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                     QString newFileName)
{
    return c.UpdateFileName(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), newFileName);
}
bool DeleteFileItemV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                     bool withVersionRow)
{
    return c.DeleteFileItem(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), withVersionRow);
}
bool RenameFileNameV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                     QString newFileName)
{
    return c.RenameFileName(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), newFileName);
}

bool FindVersionV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                  TCatalogItem* item)
{
    return c.FindVersion(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), item);
}
// The key follows the main record here instead of leading, so the script gives main first, then
// the four values, then the record for the result.
bool FindVersionInMainV(TCatalog& c, TCatalogItem* main, QString fileName, int mediumType, QString mediumName,
                        int mediumSerial, TCatalogItem* result)
{
    return c.FindVersionInMain(main, MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), result);
}
bool FindMainVersionV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial,
                      TCatalogItem* item)
{
    return c.FindMainVersion(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial), item);
}

// No file is involved, so no key is built: the number is turned into the medium type by
// MediumTypeOf and the name and serial go on as they are.
QString AlternateNameForMediumV(TCatalog& c, int mediumType, QString mediumName, int mediumSerial)
{
    return c.AlternateNameForMedium(MediumTypeOf(mediumType), mediumName, mediumSerial);
}

void RemoveRatingV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial)
{
    c.RemoveRating(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial));
}
int FindRatingForV(TCatalog& c, QString fileName, int mediumType, QString mediumName, int mediumSerial)
{
    return c.FindRatingFor(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial));
}

// The closing true is fixed here, so a script gives only four arguments.
void EnumPhotosV(TCatalog& c, TCatalogItemProp* prop, TCatalogItems* items, bool subProps, bool light)
{
    c.EnumPhotos(prop, items, subProps, light, true);
}
// As in EnumPhotosV the last argument is fixed to true; light is still the script's choice.
void EnumPhotosPropsV(TCatalog& c, TNilable<TCatalogItemProps> props, QString propGUID, TCatalogItems* items,
                      bool subProps, bool matchAny, bool light)
{
    c.EnumPhotosProps(props, propGUID, items, subProps, matchAny, light, true);
}
// The two unused flags stay in the parameter list and are handed on, because dropping one would
// shift the arguments of existing scripts.
void EnumPhotosRatingsV(TCatalog& c, TNilable<TStrings> ratings, TCatalogItems* items, bool unused1, bool matchAny,
                        bool unused2)
{
    c.EnumPhotosRatings(LinesOf(ratings), items, unused1, matchAny, unused2);
}
// A script gives 13 arguments and the fixed true follows them. Ratings come as plain strings here,
// unlike in EnumPhotosRatings, which takes a list. The period may be nil, and usePeriod is handed
// on beside it.
void EnumPhotosSearchV(TCatalog& c, TNilable<TCatalogItemProps> include, TNilable<TCatalogItemProps> exclude,
                       TNilable<TCatalogItemProps> having, QString includeRatings, QString excludeRatings,
                       QString havingRatings, TCatalogItems* items, bool includeSubProps, bool excludeSubProps,
                       bool havingSubProps, bool matchAny, bool usePeriod, TNilable<TPeriod> period)
{
    c.EnumPhotosSearch(include, exclude, having, includeRatings, excludeRatings, havingRatings, items, includeSubProps,
                       excludeSubProps, havingSubProps, matchAny, usePeriod, period, true);
}
// The words go on as the script's own list object, not as a copy of its lines made by LinesOf. The
// unused text keeps its place so that light and maximum stay at their positions.
int EnumPhotosSearchDescV(TCatalog& c, TStrings* words, TCatalogItems* items, bool descriptions, bool names,
                          bool usePeriod, TNilable<TPeriod> period, bool fileNames, QString unused, bool light,
                          int maximum)
{
    return c.EnumPhotosSearchDesc(words, items, descriptions, names, usePeriod, period, fileNames, unused, light,
                                  maximum);
}
void EnumPhotosSearchXMPV(TCatalog& c, TNilable<TStrings> search, TCatalogItems* items, bool usePeriod,
                          TNilable<TPeriod> period, bool light)
{
    // The conditions are built before the operation is entered, so a malformed line raises
    // EConvertError and no search has started.
    c.EnumPhotosSearchXMP(ConditionsOf(search), items, usePeriod, period, light);
}
// Category, property and rating may each be nil, while the collection to fill is a plain pointer.
void ReadCatalogIntoCollectionV(TCatalog& c, TNilable<TCatalogItemProps> category, TNilable<TCatalogItemProp> prop,
                                TNilable<TRatingObject> rating, TImageCollection* collection, bool expand, bool flat,
                                bool fillSubs)
{
    c.ReadCatalogIntoCollection(category, prop, rating, collection, expand, flat, fillSubs);
}
bool EnumCollectionContentV(TCatalog& c, TImageCollection* collection, bool loadItems, bool recursive, int depth,
                            TCatalogVersionPlaceHolderType placeHolder)
{
    // The closing false and -1 are fixed; a script chooses only as far as the placeholder.
    return c.EnumCollectionContent(collection, loadItems, recursive, depth, placeHolder, false, -1);
}

// ---- Properties ----------------------------------------------------------------------------------------

int TotalImagesP(const TCatalog& c) { return const_cast<TCatalog&>(c).TotalImages(); }
// The result is nilable too, so a catalogue without a user can be read as nil.
TNilable<TkvUser> CatUserP(const TCatalog& c) { return c.CatUser(); }

}  // namespace

// Fills the script class with one entry for each member. The names are what scripts call, so
// renaming one breaks the scripts that use it, even where the C++ function keeps its name.
void DefineCatalogMembers(TatScriptClass& cls)
{
    // Lets the table below register catalogue members and the wrappers above in the same way. The
    // byRef positions count the script's arguments from 0 and leave out the catalogue object that
    // a wrapper takes first. The routine is returned so that late can set a flag on it.
    const auto m = [&cls](const char* name, auto fn, std::initializer_list<int> byRef = {}) -> TatRoutine& {
        // The choice is made at compile time from the type of fn, so only the fitting binder is
        // instantiated for each entry: a pointer to a member goes to BindMethod, a wrapper taking
        // the catalogue first goes to BindSelfMethod.
        if constexpr (std::is_member_function_pointer_v<decltype(fn)>)
            return BindMethod(cls, QString::fromLatin1(name), fn, byRef);
        else
            return BindSelfMethod(cls, QString::fromLatin1(name), fn, byRef);
    };
    // A by-reference position given a value is refused once the operation ran, when its results go back.
    const auto late = [](TatRoutine& r) { r.ByRefCheckedAfterCall = true; };

    // The catalogue object and its database.
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // Calls BindMethod directly, so the choice made in m does not apply to this entry.
    BindMethod(cls, QStringLiteral("IsValidPathString"), &TCatalog::IsValidPathString);
    m("ConvertFromFlatFile", &ConvertFromFlatFileV);
    m("EmptyCatalog", &EmptyCatalogV);
    m("CloseCatalogDatabase", &TCatalog::CloseCatalogDatabase);
    m("CatalogDatabaseFileName", &TCatalog::CatalogDatabaseFileName);
    m("CatalogAlterDatabase", &TCatalog::CatalogAlterDatabase);
    m("CatalogFileName", &TCatalog::CatalogFileName);
    m("DoInitialize", &TCatalog::DoInitialize);
    m("DBVersion", &TCatalog::DBVersion);
    m("DBExecuteSQL", &TCatalog::DBExecuteSQL);
    m("MustCatalog", &TCatalog::MustCatalog);
    m("MustAutoCatalog", &TCatalog::MustAutoCatalog);
    m("ReorganizeCatalog", &ReorganizeCatalogV);
    m("RenameThumbs", &RenameThumbsV);
    // Both lock members are raw procedures without arguments, as they must reach the scripter
    // through the call. Binding TCatalog's own lock members instead would bypass the count, and a
    // lock left held would outlive the run.
    DefineRawMethod(cls, QStringLiteral("LockAutoThread"), 0, QStringLiteral("none"), &LockAutoThreadProc);
    DefineRawMethod(cls, QStringLiteral("UnLockAutoThread"), 0, QStringLiteral("none"), &UnLockAutoThreadProc);
    m("Load", &LoadV);
    m("ExportToCSV", &TCatalog::ExportToCSV);
    m("ImportFromCSV", &TCatalog::ImportFromCSV);
    m("CompactAndRepairDatabase", &TCatalog::CompactAndRepairDatabase);

    // Labels.
    m("FindPropByGUID", &TCatalog::FindPropByGUID);
    m("FindPropsByName", &TCatalog::FindPropsByName);
    m("PropsHasSubs", &TCatalog::PropsHasSubs);
    m("ReadPropsFromDatabase", &TCatalog::ReadPropsFromDatabase);
    m("StorePropsToDatabase", &TCatalog::StorePropsToDatabase);
    m("AddPropToItems", &TCatalog::AddPropToItems);
    m("CountPhotosForItems", &TCatalog::CountPhotosForItems);
    m("DeletePropFromItems", &TCatalog::DeletePropFromItems);
    m("AddPropToItem", &TCatalog::AddPropToItem);
    m("AddPropToUser", &TCatalog::AddPropToUser);
    m("EnumDefinitionForItem", &TCatalog::EnumDefinitionForItem);
    m("ItemHasProp", &TCatalog::ItemHasProp);
    m("FindPropForItem", &TCatalog::FindPropForItem);
    m("ItemPropsAsString", &TCatalog::ItemPropsAsString);
    m("RemovePropFromItem", &TCatalog::RemovePropFromItem);
    m("RemovePropFromUser", &TCatalog::RemovePropFromUser);
    m("IsItemPropped", &TCatalog::IsItemPropped);
    m("CopyItemLabels", &TCatalog::CopyItemLabels);
    m("CopyImageLabels", &TCatalog::CopyImageLabels);
    m("BuildNewPropNameForProp", &TCatalog::BuildNewPropNameForProp);
    m("PathNameForProp", &PathNameForPropV);
    m("PropHasSubs", &TCatalog::PropHasSubs);
    m("PropIsChildOf", &TCatalog::PropIsChildOf);
    m("PropIsParentOf", &TCatalog::PropIsParentOf);
    m("PropParentGUID", &TCatalog::PropParentGUID);
    m("StorePropToDatabase", &TCatalog::StorePropToDatabase);
    m("EnumParentGUIDsForProp", &TCatalog::EnumParentGUIDsForProp);
    m("TopParentGUIDForProp", &TCatalog::TopParentGUIDForProp);
    m("CountPhotosForProp", &TCatalog::CountPhotosForProp);
    m("AddPropToProps", &TCatalog::AddPropToProps);
    m("RemoveProp", &RemovePropV);
    // Position 2 is the third argument of the script's call.
    late(m("ReadFolderIntoProp", &TCatalog::ReadFolderIntoProp, {2}));
    m("DeleteTimeLine", &TCatalog::DeleteTimeLine);
    m("EnumPropsForParent", &TCatalog::EnumPropsForParent);
    m("EnumQuickProps", &TCatalog::EnumQuickProps);
    m("EnumProp", &TCatalog::EnumProp);
    m("EnumPropName", &TCatalog::EnumPropName);
    m("EnumCategoryNamed", &TCatalog::EnumCategoryNamed);
    m("EnumPropsForItem", &TCatalog::EnumPropsForItem);
    m("EnumPropsForUser", &TCatalog::EnumPropsForUser);
    m("EnumProps", &TCatalog::EnumProps);
    m("IsExistingPropName", &IsExistingPropNameV);
    m("DeleteProp", &TCatalog::DeleteProp);
    m("EnumUnproppedLabel", &TCatalog::EnumUnproppedLabel);

    // Automatic cataloguing and metadata.
    m("AutoStoreExifForItem", &AutoStoreExifForItemV);
    m("AutoStoreIPTCForItem", &AutoStoreIPTCForItemV);
    m("AutoStoreTimeLineForItem", &TCatalog::AutoStoreTimeLineForItem);
    m("AutoStoreExtensionsForItem", &AutoStoreExtensionsForItemV);
    m("WriteItemToIPTC", &TCatalog::WriteItemToIPTC);
    m("WriteItemToXMP", &TCatalog::WriteItemToXMP);
    m("SyncIPTC", &TCatalog::SyncIPTC);
    m("ReadIPTCForItem", &TCatalog::ReadIPTCForItem);
    m("ReadXMPForItem", &TCatalog::ReadXMPForItem);
    m("EnumIPTCTagsForItem", &TCatalog::EnumIPTCTagsForItem);
    m("WriteIPTCTagsForItem", &TCatalog::WriteIPTCTagsForItem);
    m("WriteXMPForItem", &TCatalog::WriteXMPForItem);
    m("WriteXMPTagsForItem", &TCatalog::WriteXMPTagsForItem);
    m("WriteIPTCTagsToImage", &TCatalog::WriteIPTCTagsToImage);
    m("WriteXMPTagsToImage", &TCatalog::WriteXMPTagsToImage);
    m("ReConstructFromIPTC", &TCatalog::ReConstructFromIPTC);
    m("ReConstructFromXMP", &TCatalog::ReConstructFromXMP);
    m("ReConstructFromKeywords", &TCatalog::ReConstructFromKeywords);
    m("ReConstructFromIPTCKeywords", &TCatalog::ReConstructFromIPTCKeywords);
    m("ReConstructFromXMPKeywords", &TCatalog::ReConstructFromXMPKeywords);

    // Image records and files.
    m("FindItemByGUID", &TCatalog::FindItemByGUID);
    m("StoreItemToDataBase", &TCatalog::StoreItemToDataBase);
    m("RemoveItemsFromTempList", &TCatalog::RemoveItemsFromTempList);
    m("StoreItemsToTempList", &TCatalog::StoreItemsToTempList);
    m("FindImage", &TCatalog::FindImage);
    m("FindFileName", &FindFileNameV);
    m("FindFileQuick", &TCatalog::FindFileQuick);
    m("FindItemCombined", &FindItemCombinedV);
    m("UpdateFileName", &UpdateFileNameV);
    late(m("UpdateFileFolder", &TCatalog::UpdateFileFolder, {2}));
    m("DeleteItem", &TCatalog::DeleteItem);
    m("DeleteFileName", &TCatalog::DeleteFileName);
    m("DeleteFileItem", &DeleteFileItemV);
    m("DeleteFolder", &TCatalog::DeleteFolder);
    m("ItemHasType", &TCatalog::ItemHasType);
    m("RenameFileName", &RenameFileNameV);
    m("UpdateItemFromImageItem", &TCatalog::UpdateItemFromImageItem);
    // Positions 0 and 1 are deletedItems and deletedProps, although they are the second and third
    // parameters of CleanUpV, because the catalogue object is not counted.
    late(m("CleanUp", &CleanUpV, {0, 1}));

    // Versions.
    m("AddVersionItem", &TCatalog::AddVersionItem);
    m("AddVersion", &TCatalog::AddVersion);
    m("AddVersionFile", &TCatalog::AddVersionFile);
    m("AddVersionForImage", &TCatalog::AddVersionForImage);
    m("DeleteVersion", &TCatalog::DeleteVersion);
    m("ItemHasVersions", &TCatalog::ItemHasVersions);
    m("ItemIsVersion", &TCatalog::ItemIsVersion);
    m("ImageIsVersion", &TCatalog::ImageIsVersion);
    m("ImageHasVersions", &TCatalog::ImageHasVersions);
    m("UpdateVersionFromImage", &TCatalog::UpdateVersionFromImage);
    m("UpdateVersionFromItem", &TCatalog::UpdateVersionFromItem);
    m("EnumVersionsForItem", &TCatalog::EnumVersionsForItem);
    m("EnumVersionsForImage", &TCatalog::EnumVersionsForImage);
    m("AskVersionNameForImage", &TCatalog::AskVersionNameForImage);
    m("UpdateMainVersion", &TCatalog::UpdateMainVersion);
    m("EnumAllVersions", &TCatalog::EnumAllVersions);
    m("FindVersion", &FindVersionV);
    m("FindVersionInMain", &FindVersionInMainV);
    m("FindVersionTypeInMain", &TCatalog::FindVersionTypeInMain);
    m("FindVersionTypeInMainImage", &TCatalog::FindVersionTypeInMainImage);
    m("FindVersionImage", &TCatalog::FindVersionImage);
    m("FindMainVersion", &FindMainVersionV);

    // Media.
    m("EnumAllMedia", &TCatalog::EnumAllMedia);
    m("EnumMediumItems", &TCatalog::EnumMediumItems);
    m("AlternateNameForMedium", &AlternateNameForMediumV);
    m("UpdateMedium", &TCatalog::UpdateMedium);
    m("RequestMedium", &TCatalog::RequestMedium);

    // Ratings, photo lists and searches.
    m("RemoveRating", &RemoveRatingV);
    m("FindRatingFor", &FindRatingForV);
    m("EnumPhotosForItems", &TCatalog::EnumPhotosForItems);
    m("EnumPhotos", &EnumPhotosV);
    m("EnumPhotosForFolder", &TCatalog::EnumPhotosForFolder);
    m("EnumPhotosRating", &TCatalog::EnumPhotosRating);
    m("EnumPhotosProps", &EnumPhotosPropsV);
    m("EnumPhotosRatings", &EnumPhotosRatingsV);
    m("EnumPhotosSearch", &EnumPhotosSearchV);
    m("EnumPhotosSearchDesc", &EnumPhotosSearchDescV);
    // The script gives its conditions as lines of text here; ConditionsOf describes their form.
    m("EnumPhotosSearchXMP", &EnumPhotosSearchXMPV);
    m("EnumPhotosAll", &TCatalog::EnumPhotosAll);
    m("EnumPhotosWithoutProp", &TCatalog::EnumPhotosWithoutProp);
    m("CountPhotos", &TCatalog::CountPhotos);
    m("CountRating", &TCatalog::CountRating);
    m("EnumAllItems", &TCatalog::EnumAllItems);
    m("ReadCatalogIntoCollection", &ReadCatalogIntoCollectionV);

    // Collections, galleries and models.
    m("AddCollection", &TCatalog::AddCollection);
    m("RemoveImagesInCollection", &TCatalog::RemoveImagesInCollection);
    m("UpdateCollectionDetails", &TCatalog::UpdateCollectionDetails);
    m("EnumCollectionDetails", &TCatalog::EnumCollectionDetails);
    m("StoreModelToDatabase", &TCatalog::StoreModelToDatabase);
    m("ReadModelFromDatabase", &TCatalog::ReadModelFromDatabase);
    m("DeleteModelFromDatabase", &TCatalog::DeleteModelFromDatabase);
    m("UpdateModelToDatabase", &TCatalog::UpdateModelToDatabase);
    m("ReadGalleryFromDatabase", &TCatalog::ReadGalleryFromDatabase);
    m("ReadCollectionFromDatabase", &TCatalog::ReadCollectionFromDatabase);
    m("EnumModels", &TCatalog::EnumModels);
    m("EnumCollectionContent", &EnumCollectionContentV);
    m("AddItemToCollection", &TCatalog::AddItemToCollection);
    m("RemoveItemFromCollection", &TCatalog::RemoveItemFromCollection);
    m("UpdateCollectionItem", &TCatalog::UpdateCollectionItem);
    m("StoreCollection", &TCatalog::StoreCollection);
    m("DeleteCollection", &TCatalog::DeleteCollection);
    m("EnumCollectionItem", &TCatalog::EnumCollectionItem);
    m("EnumHotItemForCollection", &TCatalog::EnumHotItemForCollection);
    m("StoreHotItemForCollection", &TCatalog::StoreHotItemForCollection);
    m("UpdateGalleryDetails", &TCatalog::UpdateGalleryDetails);
    m("StoreGallery", &TCatalog::StoreGallery);
    m("DeleteGallery", &TCatalog::DeleteGallery);

    // Properties.
    BindSelfProperty(cls, QStringLiteral("CatUser"), &CatUserP);
    // This and Loading are bound to the data members themselves, without a getter function in
    // between.
    BindField(cls, QStringLiteral("ModelFileName"), &TCatalog::ModelFileName);
    BindField(cls, QStringLiteral("Loading"), &TCatalog::Loading);
    // The getter form takes a constant catalogue, so TotalImagesP casts the const away in order to
    // call TotalImages.
    BindSelfProperty(cls, QStringLiteral("TotalImages"), &TotalImagesP);
    BindProperty(cls, QStringLiteral("AutoCatalogGUID"), &TCatalog::AutoCatalogGUID);
    BindProperty(cls, QStringLiteral("UnProppedGUID"), &TCatalog::UnProppedGUID);
}

}  // namespace brs::script::catalogue
