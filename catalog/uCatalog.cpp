// The catalogue model: construction with its categories and switches, loading, the category refresh, the
// operations that need no catalogue, and the unit's globals with its start and end.
#include "uCatalog.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "model/uWallSched_Thumbs.h"
#include "model/uWallSched_Users.h"

namespace brs {

// Builds the model that holds the catalogue's items and its eight label categories, and keeps the
// process-wide values derived from the installation's identity. Database work is handed to an
// attached data module; operations that cannot do without one reach it through RequireDataModule,
// which raises when there is none. Construction and loading both end in RefreshCategories, which
// stamps the fixed GUIDs and, with a module, reads the category rows. InitializeCatalog fills the
// globals and FinalizeCatalog empties them, under the same lock. While the application terminates,
// the constructor and the start return early, so later code has to cope with null pointers.
QString ComputerGUID;
QString SearchInclFileName;
QString SearchExclFileName;
QString SearchHavingFileName;
QString ImportCamFileName;
bool CatalogStoreMetaForOffline = false;
std::array<TRatingObject*, 6> CatalogRatings{};
QStringList PlaceHolderTypeCaptions;

// ---- The model ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TCatalog,
    prop("CatalogItems", &Self::CatalogItems, &Self::SetCatalogItems),
    prop("Entities", &Self::Entities, &Self::SetEntities),
    prop("Objects", &Self::Objects, &Self::SetObjects),
    prop("Places", &Self::Places, &Self::SetPlaces),
    prop("Events", &Self::Events, &Self::SetEvents),
    prop("Styles", &Self::Styles, &Self::SetStyles),
    prop("Keywords", &Self::Keywords, &Self::SetKeywords),
    prop("Others", &Self::Others, &Self::SetOthers),
    prop("AutoCat", &Self::AutoCat, &Self::SetAutoCat),
    prop("Initialized", &Self::Initialized),
    prop("AutoTimeLine", &Self::AutoTimeLine),
    prop("AutoExif", &Self::AutoExif),
    prop("AutoExifList", &Self::AutoExifList, &Self::SetAutoExifList),
    prop("AutoIPTC", &Self::AutoIPTC),
    prop("AutoIPTCList", &Self::AutoIPTCList, &Self::SetAutoIPTCList),
    prop("AutoLabel", &Self::AutoLabel),
    prop("AutoLabelList", &Self::AutoLabelList, &Self::SetAutoLabelList),
    prop("AutoExt", &Self::AutoExt),
    prop("AutoExtList", &Self::AutoExtList, &Self::SetAutoExtList),
    prop("AutoStoreXMP", &Self::AutoStoreXMP),
    prop("ThumbSpotReading", &Self::ThumbSpotReading),
    prop("WatchFolders", &Self::WatchFolders),
    prop("DBASyncConnect", &Self::DBASyncConnect, &Self::SetDBASyncConnect))

TCatalog::TCatalog(TComponent* Owner) : TCatalog(Owner, nullptr) {}

// FDataModule is set before the body runs, so the RefreshCategories call below already reads the
// category rows when a module was given. Without one that call sets only the GUIDs.
TCatalog::TCatalog(TComponent* Owner, TKVDM* DataModule) : TXOMModel(Owner), FDataModule(DataModule)
{
    UseNotification = false;
    // Leaves every collection and list pointer null; the destructor, RefreshCategories and Load
    // test for that.
    if (ApplicationTerminating()) return;
    Loading = false;
    ThumbSpotReading = false;
    FCatalogItems = NewObject<TCatalogItems>(QStringLiteral("Items"), this);
    FEntities = MakeCategory("Persons", citEntity);
    FEvents = MakeCategory("Events", citEvent);
    FKeywords = MakeCategory("Keywords", citKeyWord);
    FObjects = MakeCategory("Objects", citObject);
    FStyles = MakeCategory("Styles", citStyle);
    FOthers = MakeCategory("Others", citOther);
    FPlaces = MakeCategory("Places", citPlaces);
    FAutoCat = MakeCategory("Auto Catalog", citAuto);
    RefreshCategories();
    AutoExif = AutoIPTC = AutoLabel = AutoExt = false;
    AutoStoreXMP = AutoTimeLine = true;
    FAutoExifList = NewObject<TStringList>();
    FAutoIPTCList = NewObject<TStringList>();
    FAutoLabelList = NewObject<TStringList>();
    FAutoExtList = NewObject<TStringList>();
    Initialized = false;
}

// Each pointer is tested because a constructor that returned early made none of these objects. The
// data module is left alone, since it belongs to whoever attached it.
TCatalog::~TCatalog()
{
    for (TPersistent* list : {FAutoExtList, FAutoLabelList, FAutoIPTCList, FAutoExifList})
        if (list) Free(list);
    for (TCatalogItemProps* category : Categories())
        if (category) Free(category);
    if (FCatalogItems) Free(FCatalogItems);
}

// The caption is translated, so a category's name depends on the language in use; its lasting
// identity is the GUID that RefreshCategories gives it.
TCatalogItemProps* TCatalog::MakeCategory(const char* Caption, TCatalogItemType Type)
{
    return NewObject<TCatalogItemProps>(&TCatalogItemProp::StaticClass(), TranslateText(QString::fromLatin1(Caption)),
                                        Type, this);
}

void TCatalog::DefineProps()
{
    // Runs for every catalogue made: a definition hidden already is only read.
    if (TOMProp* items = AddPropDefinition(QStringLiteral("CatalogItems"), dtXClass); items && items->Visible)
        items->Visible = false;
    if (TOMProp* initialized = AddPropDefinition(QStringLiteral("Initialized"), dtBoolean); initialized && initialized->Visible)
        initialized->Visible = false;
}

// The order is a contract with the GUID table in RefreshCategories, which pairs the two by index.
// Entries are null when the constructor returned early.
std::array<TCatalogItemProps*, 8> TCatalog::Categories() const
{
    return {FEntities, FEvents, FKeywords, FObjects, FStyles, FOthers, FPlaces, FAutoCat};
}

TStringList* TCatalog::WatchFolders() const { return FDataModule ? FDataModule->WatchFolders() : nullptr; }

bool TCatalog::DBASyncConnect() const { return FDataModule && FDataModule->AsyncConnect(); }

void TCatalog::SetDBASyncConnect(bool Value)
{
    if (FDataModule) FDataModule->SetAsyncConnect(Value);
}

TkvUser* TCatalog::CatUser() const { return CurrentUser(); }

void TCatalog::RefreshCategories()
{
    // Must list the GUIDs in the order of Categories(): index 6, for example, is Places in both.
    // Changing one order alone would give categories each other's identity.
    static const QString* const guids[8] = {&catalog_guids::Entities, &catalog_guids::Events,
                                            &catalog_guids::Keywords, &catalog_guids::Objects,
                                            &catalog_guids::Styles,   &catalog_guids::Others,
                                            &catalog_guids::Places,   &catalog_guids::AutoCatalog};
    const std::array<TCatalogItemProps*, 8> categories = Categories();
    // All GUIDs are set before the first row is read, and they are set even when no module is
    // attached.
    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i]) categories[i]->SetGUID(*guids[i]);
    if (!FDataModule) return;
    for (TCatalogItemProps* category : categories)
        if (category) FDataModule->ReadPropsFromDatabase(category);
}

void TCatalog::Load(const QString& FileName, bool Compressed)
{
    // The base load comes first because the test below looks at the loaded Entities. If it raises,
    // ModelFileName keeps its former value.
    TXOMModel::Load(FileName, Compressed);
    ModelFileName = FileName;
    if (!Initialized && FEntities && FEntities->Count() == 0) DoInitialize();
    // A missing setting counts as 0 and asks for nothing. The request is cleared only after
    // DoInitialize has returned, so an override that raises leaves it standing for the next load.
    if (ReadStoredNumber(QString(), QStringLiteral("ReinitCatalog")).value_or(0) != 0) {
        DoInitialize();
        WriteToRegistry(QString(), QStringLiteral("ReinitCatalog"), Variant(false));
    }
    RefreshCategories();
}

void TCatalog::ReadPlainForm(const QByteArray& Data)
{
    TXOMModel::ReadPlainForm(Data);
    RefreshCategories();
}

void TCatalog::DoInitialize() { CatalogStoreMetaForOffline = false; }

// True for a newly made model, because AutoTimeLine and AutoStoreXMP start switched on; all six
// switches must be off for false.
bool TCatalog::MustAutoCatalog() const
{
    return AutoExif || AutoTimeLine || AutoIPTC || AutoLabel || AutoExt || AutoStoreXMP;
}

// No guard object holds this lock: the caller must reach UnLockAutoThread on every path,
// exceptions included.
void TCatalog::LockAutoThread() { AutoThreadLock().lock(); }

void TCatalog::UnLockAutoThread() { AutoThreadLock().unlock(); }

QString TCatalog::CatalogFileName() const { return DefaultCatalogFileName(); }

TKVDM* TCatalog::NewThreadDataModule() const { return NewObject<TKVDM>(nullptr, false); }

// Checks only that a module is attached, not that its database is open. The dereference relies on
// RaiseNoCatalogue not returning.
TKVDM& TCatalog::RequireDataModule() const
{
    if (!FDataModule) RaiseNoCatalogue();
    return *FDataModule;
}

void TCatalog::CloseCatalogDatabase()
{
    if (FDataModule) FDataModule->CloseDatabase();
}

void TCatalog::CatalogDatabaseFileName(const QString& FileName)
{
    // Fetched first, so that a missing module raises before anything is closed. The old connection
    // is then closed before the new one is tried; after a failed connect the former file is not
    // reopened here.
    TKVDM& module = RequireDataModule();
    module.CloseDatabase();
    // A module whose setting keeps the catalogue closed reports success without a connection.
    if (module.ConnectDatabase(FileName) && module.Connected()) module.AlterDatabase();
}

void TCatalog::CatalogAlterDatabase() { RequireDataModule().AlterDatabase(); }

int TCatalog::DBVersion() { return RequireDataModule().DBVersion(); }

void TCatalog::DBExecuteSQL(const QString& SQL) { RequireDataModule().DBExecuteSQL(SQL); }

int TCatalog::TotalImages() { return RequireDataModule().TotalImages(); }

// ---- What the shell asks -------------------------------------------------------------------------------------

bool TCatalog::FindItemByGUID(const QString& GUID, TCatalogItem* Item)
{
    return RequireDataModule().FindItemByGUID(GUID, Item);
}

bool TCatalog::FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool MainForVersion,
                                TCatalogVersionPlaceHolderType PlaceHolder)
{
    return RequireDataModule().FindItemCombined(Key, Item, MainForVersion, PlaceHolder);
}

// A null item answers false without asking for the module, so it raises nothing even when no
// module is attached.
bool TCatalog::IsItemPropped(TCatalogItem* Item) { return Item && RequireDataModule().IsItemPropped(Item); }


// ---- The unit's start and end ------------------------------------------------------------------------------

namespace {

// The installation's identity: the stored "ReferenceID" when it is a GUID, else a new one; written back.
QString ReadComputerGUID()
{
    QString guid;
    // A failed read is logged and leaves guid as it was, so the form check below replaces it with
    // a new GUID and the start goes on.
    try {
        guid = ReadFromRegistry(QString(), QStringLiteral("ReferenceID"), QString()).ToString();
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The setting ReferenceID cannot be read:" << e.Message();
    }
    if (!IsGUIDForm(guid)) guid = TOMService::NewGUID();
    // If the write fails, the identity still serves this run, but a new one is made at the next
    // start when the stored setting is still no GUID.
    try {
        WriteToRegistry(QString(), QStringLiteral("ReferenceID"), guid);
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The setting ReferenceID cannot be written:" << e.Message();
    }
    return guid;
}

}  // namespace

void InitializeCatalog()
{
    const std::lock_guard startLock(InitCritical());
    if (ApplicationTerminating()) return;
    // Must come before the four names below, which append it: an identity {X} gives
    // "incl_search{X}".
    ComputerGUID = ReadComputerGUID();
    SearchInclFileName = QStringLiteral("incl_search") + ComputerGUID;
    SearchExclFileName = QStringLiteral("excl_search") + ComputerGUID;
    SearchHavingFileName = QStringLiteral("having_search") + ComputerGUID;
    ImportCamFileName = QStringLiteral("imp_camera") + ComputerGUID;
    CatalogStoreMetaForOffline = false;
    static const char* const ratings[6] = {"(none)", "One Star", "Two Stars", "Three Stars", "Four Stars",
                                           "Five Stars"};
    // The index is the rating value, so slot 3 holds "Three Stars". Objects from an earlier start
    // are freed first, which makes pointers kept to them invalid.
    for (int i = 0; i < 6; ++i) {
        if (CatalogRatings[i]) Free(CatalogRatings[i]);
        CatalogRatings[i] = NewObject<TRatingObject>(i, TranslateText(QString::fromLatin1(ratings[i])));
    }
    // Without this a second start would append six more captions to the list, twelve in all.
    PlaceHolderTypeCaptions.clear();
    // The captions' order matters, as they are looked up by the place-holder type's ordinal:
    // "none" is 0 and "printing" is 5.
    for (const char* caption : {"none", "album display", "web display", "slide shows", "e-mailing", "printing"})
        PlaceHolderTypeCaptions << TranslateText(QString::fromLatin1(caption));
}

// Does not test for termination, so it also runs after a start that returned early; null slots are
// skipped.
void FinalizeCatalog()
{
    const std::lock_guard startLock(InitCritical());
    // Taken by reference so that FreeAndNil clears the array slot itself; a stale pointer left
    // there would be freed again by the next InitializeCatalog.
    for (TRatingObject*& rating : CatalogRatings)
        if (rating) FreeAndNil(rating);
    PlaceHolderTypeCaptions.clear();
    ComputerGUID.clear();
    SearchInclFileName.clear();
    SearchExclFileName.clear();
    SearchHavingFileName.clear();
    ImportCamFileName.clear();
}

}  // namespace brs
