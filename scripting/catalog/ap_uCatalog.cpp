// The script library "uCatalog": the catalogue model. This unit registers the library's classes in their
// order with their parents, the members of the ratings, labels, label categories, media and catalogue items,
// the unit's registration routine, its six variables and its constants; TCatalog's members come from the
// unit beside it. A catalogue a script makes gets a data module of its own, connected as the program's is.
#include "ap_uCatalog.h"

#include "scripting/ScriptStreams.h"
#include "scripting/ap_Libraries.h"
#include "scripting/model/ap_uWallSched.h"

#include "model/uWallSched.h"

#include <mutex>

namespace brs::script {

namespace catalogue {

// The result kind also decides whether the method is a function: "none" means no result, any other
// text means one and is recorded as its kind.
TatRoutine& DefineRawMethod(TatScriptClass& cls, const QString& name, int argCount, const QString& resultKind,
                            TatNativeProc proc, bool classMethod)
{
    TatRoutine& r = cls.DefineMethod(name, argCount, resultKind != QLatin1String("none"), std::move(proc), classMethod);
    r.ResultKind = resultKind;
    return r;
}

// Checked before the cast because a script can pass any integer; 2, for instance, raises an error
// that lists the two accepted values.
TMediumType MediumTypeOf(int mediumType)
{
    if (mediumType != mtFixed && mediumType != mtSwapable)
        throw EConvertError(QStringLiteral("%1 is no medium type (0 fixed, 1 swappable)").arg(mediumType));
    return static_cast<TMediumType>(mediumType);
}

// Braces fill the key by position, so the order here must match the members of TMediumKey. A wrong
// medium type throws before a key exists.
TMediumKey MediumKeyOf(const QString& fileName, int mediumType, const QString& mediumName, int mediumSerial)
{
    return {fileName, MediumTypeOf(mediumType), mediumName, mediumSerial};
}

}  // namespace catalogue

namespace {

using namespace catalogue;

// ---- Classes -------------------------------------------------------------------------------------------

struct TClassRow {
    const char* Name;
    // Looked up by name when the row is registered, so a row can also name a class that is not in
    // this table, such as TXOMObject.
    const char* Parent;
    const TClassInfo* Info;
};

// A parent that is in the table must stand above its children: TBaseCatalogItem precedes
// TCatalogItemProp, and TBaseCatalogItems precedes TCatalogItems. Otherwise the child's lookup
// would ask for a parent that has not yet been given its own parent and class information.
const TClassRow ClassRows[] = {
    {"TRatingObject", "TXOMObject", &TRatingObject::StaticClass()},
    {"TBaseCatalogItem", "TXOMObject", &TBaseCatalogItem::StaticClass()},
    {"TBaseCatalogItems", "TXOMClass", &TBaseCatalogItems::StaticClass()},
    {"TCatalogItemProp", "TBaseCatalogItem", &TCatalogItemProp::StaticClass()},
    {"TCatalogItemProps", "TBaseCatalogItems", &TCatalogItemProps::StaticClass()},
    {"TCatalogMedium", "TBaseCatalogItem", &TCatalogMedium::StaticClass()},
    {"TCatalogMediums", "TBaseCatalogItems", &TCatalogMediums::StaticClass()},
    {"TCatalogItem", "TBaseCatalogItem", &TCatalogItem::StaticClass()},
    {"TCatalogItems", "TBaseCatalogItems", &TCatalogItems::StaticClass()},
    {"TCatalog", "TXOMModel", &TCatalog::StaticClass()},
};

// Defining a class by name alone serves as the lookup here. It relies on the table having been
// registered first, and a misspelt name would not be reported at this point.
TatScriptClass& ClassOf(TatLibrary& lib, const char* name) { return lib.DefineClass(QString::fromLatin1(name)); }

// A collection's indexed Items: the data model library's binding.
using wallsched::BindItems;

// An object a class method makes: the script's (it frees it, or the run does).
Variant HandToScript(TatCall& call, TPersistent* object)
{
    // Noting the object lets the run free it if the script does not. A null object is not noted
    // and goes back as nil.
    if (object) call.Scripter().NoteCreated(object);
    return Variant(object);
}

// ---- Ratings -------------------------------------------------------------------------------------------

// Create(Value, Caption) through the class the script named: its value and caption, the value in braces as
// its GUID, no photo count yet.
void DefineRatingObject(TatScriptClass& cls)
{
    DefineRawMethod(cls, QStringLiteral("Create"), 2, QStringLiteral("object TRatingObject"), [](TatCall& call) {
        // The class the script wrote, which may be a descendant of TRatingObject; the instance is
        // made from that class's own information, so the script gets the type it asked for.
        const TatScriptClass* named = call.Class();
        const TClassInfo* info = named ? named->Info() : nullptr;
        // Covers a class without native information, one that cannot be created, and one of
        // another family. The last test is what makes the static_cast further down valid.
        if (!info || !info->CanCreate() || !info->InheritsFrom(&TRatingObject::StaticClass()))
            throw Exception(QStringLiteral("Class %1 cannot be created by scripts").arg(named ? named->Name() : QString()));
        // Both arguments are converted before the object is made, so a value that cannot be
        // converted raises its error without leaving a half-filled rating behind.
        const int value = binding::Conv<int>::From(call.Arg(0), 0);
        const QString caption = call.Arg(1).ToString();
        auto* made = static_cast<TRatingObject*>(info->CreateInstance(nullptr));
        made->Value = value;
        made->Caption = caption;
        made->PhotoCount = -1;
        // Create(3, 'Good') gets the GUID "{3}". Two ratings with the same value therefore share a
        // GUID.
        made->SetGUID(QStringLiteral("{%1}").arg(value));
        // Constructed is called last, when value, caption, count and GUID are already in place.
        call.Result = Variant(static_cast<TPersistent*>(Constructed(made)));
    }, true);
}

// ---- Labels and categories -----------------------------------------------------------------------------

// Create(Collection) through the class the script named: the new label belongs to the collection given (nil:
// to the script).
void DefineLabel(TatScriptClass& cls)
{
    DefineRawMethod(cls, QStringLiteral("Create"), 1, QStringLiteral("object TCatalogItemProp"), [](TatCall& call) {
        const TatScriptClass* named = call.Class();
        const TClassInfo* info = named ? named->Info() : nullptr;
        if (!info || !info->CanCreate() || !info->InheritsFrom(&TCatalogItemProp::StaticClass()))
            throw Exception(QStringLiteral("Class %1 cannot be created by scripts").arg(named ? named->Name() : QString()));
        // Nil is accepted and gives a null owner, which makes a label outside any collection.
        auto* owner = static_cast<TCatalogItemProps*>(
            binding::ToObjectArg(call.Arg(0), 0, TCatalogItemProps::StaticClass(), true));
        TPersistent* made = Constructed(info->CreateInstance(static_cast<TCollection*>(owner)));
        // Set before the early return below, so a label without a collection reaches the script as
        // well.
        call.Result = Variant(made);
        // With no collection to own it, the label keeps the engine's note and remains the script's
        // to free, or the run's.
        if (!owner) return;
        // The engine notes what a class method returns as the script's; a label in a collection is the
        // collection's once the run ends, so the note is taken back then.
        TatPascalScripter* s = &call.Scripter();
        // A handle and not the pointer, because the script or the collection may free the label
        // before the run ends. Resolving it then gives null and the callback does nothing, where a
        // stored pointer would dangle.
        const TObjectHandle h = HandleOf(made);
        s->AtRunEnd([s, h] {
            if (TPersistent* o = ResolveHandle(h)) s->ForgetCreated(o);
        });
    }, true);
    BindLifecycle(cls, {QStringLiteral("Destroy"), QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMethod(cls, QStringLiteral("IsAutoProp"), &TCatalogItemProp::IsAutoProp);
    BindField(cls, QStringLiteral("PhotoCount"), &TCatalogItemProp::PhotoCount);
}

QString PropListV(TCatalogItemProps& props) { return props.PropList(); }
// The nilable result lets a search that finds no label answer with nil.
TNilable<TCatalogItemProp> FindPropByGUIDV(TCatalogItemProps& props, QString guid, bool recursive)
{
    return props.FindPropByGUID(guid, recursive);
}

void DefineCategory(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("Destroy")});
    // BindSelfMethod takes a free function whose first parameter is the object; BindMethod, used
    // elsewhere here, takes the member function itself.
    BindSelfMethod(cls, QStringLiteral("FindPropByGUID"), &FindPropByGUIDV);
    BindSelfMethod(cls, QStringLiteral("PropList"), &PropListV);
    BindItems<TCatalogItemProps, TCatalogItemProp>(cls);
    BindField(cls, QStringLiteral("DefaultType"), &TCatalogItemProps::DefaultType);
    BindField(cls, QStringLiteral("Changed"), &TCatalogItemProps::Changed);
    BindField(cls, QStringLiteral("Visible"), &TCatalogItemProps::Visible);
}

// ---- Catalogue items -----------------------------------------------------------------------------------

bool SaveThumbToFileV(TCatalogItem& item, TNilable<TScriptStream> stream)
{
    // Nil selects the overload without an argument, which is a different request from passing a
    // stream that is empty: that one hands over zero bytes.
    if (!stream.Object) return item.SaveThumbToFile();
    // The bytes are held in a local because the item receives a pointer to them; the pointer is
    // good only until this function returns.
    const QByteArray bytes = stream.Object->WholeContent();
    return item.SaveThumbToFile(&bytes);
}
bool SaveSmallToFileV(TCatalogItem& item, TScriptStream* stream, QString fileName)
{
    // The stream is read without a test, so here, unlike in SaveThumbToFileV, it must not be nil.
    return item.SaveSmallToFile(stream->WholeContent(), fileName);
}
bool CreateThumbV(TCatalogItem& item, TNilable<TResizeSettings> settings) { return item.CreateThumb(settings); }
void PushToImageV(TCatalogItem& item, TImageItem* image, bool withThumb) { item.PushToImage(image, withThumb); }
void PopFromImageV(TCatalogItem& item, TImageItem* image, bool withThumb) { item.PopFromImage(image, withThumb); }
void AssignV(TCatalogItem& item, TPersistent* source)
{
    // Held for the whole copy. The ThumbStream setter takes the same lock, so a script cannot
    // replace an item's thumbnail bytes while another run is copying that item.
    std::lock_guard lock(ImageCritical());
    item.Assign(source);
}

// ThumbStream: a stream over the item's own thumbnail bytes; a write copies a stream's whole content into
// them, nil empties them.
void DefineThumbStream(TatScriptClass& cls)
{
    TatProperty& p = cls.DefineProp(
        QStringLiteral("ThumbStream"), 0,
        [](TatCall& call) {
            TCatalogItem& item = binding::Self<TCatalogItem>(call);
            // Each read makes a new stream object and hands it to the script. The item is passed
            // along with its bytes, since the stream works on data that belongs to the item.
            call.Result = HandToScript(call, new TBytesStream(&item, item.ThumbStream));
        },
        [](TatCall& call) {
            TCatalogItem& item = binding::Self<TCatalogItem>(call);
            auto* source = static_cast<TScriptStream*>(binding::ToObjectArg(call.Value(), 0, TScriptStream::StaticClass(), true));
            // The source is read in full before the lock is taken, so a long stream does not hold
            // up other users of the images. It also means a stream over this same item's bytes is
            // copied before they are replaced.
            QByteArray bytes = source ? source->WholeContent() : QByteArray();
            std::lock_guard lock(ImageCritical());
            // Only a move happens under the lock, which keeps the time it is held short.
            item.ThumbStream = std::move(bytes);
        });
    p.Kind = QStringLiteral("object TMemoryStream");
}

void DefineItem(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // Bound through the wrapper and not directly, because the wrapper takes the image lock around
    // the copy.
    BindSelfMethod(cls, QStringLiteral("Assign"), &AssignV);
    BindMethod(cls, QStringLiteral("ExifFileName"), &TCatalogItem::ExifFileName);
    BindMethod(cls, QStringLiteral("XMPFileName"), &TCatalogItem::XMPFileName);
    BindMethod(cls, QStringLiteral("CanUpdateExif"), &TCatalogItem::CanUpdateExif);
    BindMethod(cls, QStringLiteral("UpdateFileInfo"), &TCatalogItem::UpdateFileInfo);
    BindSelfMethod(cls, QStringLiteral("PushToImage"), &PushToImageV);
    BindSelfMethod(cls, QStringLiteral("PopFromImage"), &PopFromImageV);
    BindMethod(cls, QStringLiteral("IsFileChanged"), &TCatalogItem::IsFileChanged);
    BindMethod(cls, QStringLiteral("HasThumb"), &TCatalogItem::HasThumb);
    BindMethod(cls, QStringLiteral("HasSmall"), &TCatalogItem::HasSmall);
    BindMethod(cls, QStringLiteral("DeleteThumb"), &TCatalogItem::DeleteThumb);
    BindMethod(cls, QStringLiteral("LoadThumb"), &TCatalogItem::LoadThumb);
    BindSelfMethod(cls, QStringLiteral("SaveThumbToFile"), &SaveThumbToFileV);
    BindSelfMethod(cls, QStringLiteral("SaveSmallToFile"), &SaveSmallToFileV);
    BindSelfMethod(cls, QStringLiteral("CreateThumb"), &CreateThumbV);
    BindMethod(cls, QStringLiteral("MediumLoaded"), &TCatalogItem::MediumLoaded);
    BindMethod(cls, QStringLiteral("IsJpeg"), &TCatalogItem::IsJpeg);
    DefineThumbStream(cls);
    BindProperty(cls, QStringLiteral("ThumbFileName"), &TCatalogItem::ThumbFileName);
    BindProperty(cls, QStringLiteral("SmallFileName"), &TCatalogItem::SmallFileName);
    BindField(cls, QStringLiteral("HotItem"), &TCatalogItem::HotItem);
}

void EnumPhotosRatingV(TCatalogItems& items, int value, TNilable<TCatalogItems> target, bool unused, bool asNew)
{
    items.EnumPhotosRating(value, target, unused, asNew);
}
int CountRatingV(TCatalogItems& items, int value) { return items.CountRating(value); }
void PushToCollectionV(TCatalogItems& items, TImageCollection* collection) { items.PushToCollection(collection); }
void PopFromCollectionV(TCatalogItems& items, TImageCollection* collection) { items.PopFromCollection(collection); }
// The four values form one key, so the same file name on another medium is a different photo. A
// medium type other than 0 or 1 throws before the search; no match comes back as nil.
TNilable<TCatalogItem> FindFileNameV(TCatalogItems& items, QString fileName, int mediumType, QString mediumName,
                                     int mediumSerial)
{
    return items.FindFileName(MediumKeyOf(fileName, mediumType, mediumName, mediumSerial));
}
TNilable<TCatalogItem> FindPlaceHolderV(TCatalogItems& items, TCatalogVersionPlaceHolderType type)
{
    return items.FindPlaceHolder(type);
}
void PopulateFileNamesV(TCatalogItems& items, TStrings* list) { items.PopulateFileNames(list); }

void DefineItems(TatScriptClass& cls)
{
    BindSelfMethod(cls, QStringLiteral("EnumPhotosRating"), &EnumPhotosRatingV);
    BindSelfMethod(cls, QStringLiteral("CountRating"), &CountRatingV);
    BindSelfMethod(cls, QStringLiteral("PushToCollection"), &PushToCollectionV);
    BindSelfMethod(cls, QStringLiteral("PopFromCollection"), &PopFromCollectionV);
    BindSelfMethod(cls, QStringLiteral("FindFileName"), &FindFileNameV);
    BindSelfMethod(cls, QStringLiteral("FindPlaceHolder"), &FindPlaceHolderV);
    BindSelfMethod(cls, QStringLiteral("PopulateFileNames"), &PopulateFileNamesV);
    BindItems<TCatalogItems, TCatalogItem>(cls);
}

// ---- The unit scope ------------------------------------------------------------------------------------

// The unit's variables: a write changes the variable only (nothing reaches the settings, and the names set up
// from ComputerGUID at start keep their values).
template <class V>
void DefineValueVariable(TatLibrary& lib, const char* name, V& global)
{
    // The closures keep this address for as long as the library exists, so only variables with
    // static storage may be passed in.
    V* g = &global;
    TatRoutine& r = lib.DefineProp(
        QString::fromLatin1(name), [g](TatCall& call) { call.Result = binding::Conv<V>::To(*g); },
        [g](TatCall& call) { *g = binding::Conv<V>::From(call.Value(), 0); });
    // Derived from the variable's own type, so the kind shown to scripts follows if that type
    // changes.
    r.ResultKind = binding::KindOf<V>();
}

void DefineUnitScope(TatLibrary& lib)
{
    // The design-time registration has no hook in the running program.
    TatRoutine& reg = lib.DefineMethod(QStringLiteral("Register"), 0, false, [](TatCall&) {
        // A script that calls Register here gets an error, whereas the routine of the same name in
        // uPublic returns without doing anything.
        throw Exception(QStringLiteral("Components cannot be registered while the program runs"));
    });
    reg.ResultKind = QStringLiteral("none");
    DefineValueVariable(lib, "ComputerGUID", ComputerGUID);
    DefineValueVariable(lib, "SearchInclFileName", SearchInclFileName);
    DefineValueVariable(lib, "SearchExclFileName", SearchExclFileName);
    DefineValueVariable(lib, "SearchHavingFileName", SearchHavingFileName);
    DefineValueVariable(lib, "ImportCamFileName", ImportCamFileName);
    DefineValueVariable(lib, "CatalogStoreMetaForOffline", CatalogStoreMetaForOffline);
}

struct TConstantRow {
    const char* Name;
    // A Variant because the table mixes integers with texts such as the GUIDs and tag names.
    Variant Value;
};

void DefineConstants(TatLibrary& lib)
{
    // The pht and cit rows take their numbers from the model's enums and follow them. The star,
    // export and size rows are written out and must be kept in step by hand; cr3Stars, being 3, is
    // the value that gives a rating the GUID "{3}".
    const TConstantRow rows[] = {
        {"crNone", Variant(0)},
        {"cr1Star", Variant(1)},
        {"cr2Stars", Variant(2)},
        {"cr3Stars", Variant(3)},
        {"cr4Stars", Variant(4)},
        {"cr5Stars", Variant(5)},
        {"phtNone", Variant(int(phtNone))},
        {"phtAlbumDisplay", Variant(int(phtAlbumDisplay))},
        {"phtWebDisplay", Variant(int(phtWebDisplay))},
        {"phtSlideDisplay", Variant(int(phtSlideDisplay))},
        {"phtEmail", Variant(int(phtEmail))},
        {"phtPrint", Variant(int(phtPrint))},
        {"etCSV", Variant(0)},
        {"etACSII", Variant(1)},
        {"etXML", Variant(2)},
        {"citOther", Variant(int(citOther))},
        {"citEntity", Variant(int(citEntity))},
        {"citObject", Variant(int(citObject))},
        {"citPlaces", Variant(int(citPlaces))},
        {"citEvent", Variant(int(citEvent))},
        {"citStyle", Variant(int(citStyle))},
        {"citKeyWord", Variant(int(citKeyWord))},
        {"citAuto", Variant(int(citAuto))},
        {"CatalogIPTCTag", Variant(QStringLiteral("SubRef"))},
        {"CatalogShortIPTCTag", Variant(QStringLiteral("Keywords"))},
        {"TimeLineGUID", Variant(catalog_guids::TimeLine)},
        {"ExifGUID", Variant(catalog_guids::Exif)},
        {"IPTCGUID", Variant(catalog_guids::Iptc)},
        {"ExtensionsGUID", Variant(catalog_guids::Extensions)},
        {"CatalogGUID", Variant(catalog_guids::CollectionRoot)},
        {"MainVersionsGUID", Variant(catalog_guids::MainVersions)},
        {"VersionThumbSize", Variant(100)},
    };
    for (const TConstantRow& c : rows) lib.AddConstant(QString::fromLatin1(c.Name), c.Value);
}

// ---- The library ---------------------------------------------------------------------------------------

void InitUCatalog(TatLibrary& lib)
{
    // All classes are registered before any members are added, because the steps below fetch their
    // class by name alone. Parents are resolved row by row, which is why the table's order counts.
    for (const TClassRow& row : ClassRows) lib.DefineClass(QString::fromLatin1(row.Name), &ClassOf(lib, row.Parent), row.Info);
    DefineRatingObject(ClassOf(lib, "TRatingObject"));
    DefineLabel(ClassOf(lib, "TCatalogItemProp"));
    DefineCategory(ClassOf(lib, "TCatalogItemProps"));
    BindLifecycle(ClassOf(lib, "TCatalogMedium"), {QStringLiteral("AfterConstruction")});
    BindItems<TCatalogMediums, TCatalogMedium>(ClassOf(lib, "TCatalogMediums"));
    DefineItem(ClassOf(lib, "TCatalogItem"));
    DefineItems(ClassOf(lib, "TCatalogItems"));
    DefineCatalogMembers(ClassOf(lib, "TCatalog"));
    DefineUnitScope(lib);
    DefineConstants(lib);
}

// Its constructor runs during start-up and ties the name "uCatalog" to InitUCatalog.
const TatRegisteredLibrary TatuCatalogLibrary("uCatalog", InitUCatalog);

// A catalogue a script makes reaches the catalogue through a data module of its own, made as the program's
// worker threads make theirs and so connected as the program's is (to the catalogue file only while the
// setting opens the catalogue); the catalogue owns it. Its categories are then read as the program's are.
const bool CatalogueConstructionHook = [] {
    // Registered once at start-up for TCatalog. The hook runs for catalogues that scripts
    // construct, after the object exists, so it can call the catalogue's own methods.
    AddScriptConstructionHook(TCatalog::StaticClass(), [](TPersistent* made) {
        auto* catalog = static_cast<TCatalog*>(made);
        // A catalogue that already has a module keeps it, along with its connection; a second one
        // would replace it.
        if (catalog->DataModule()) return;
        TKVDM* module = catalog->NewThreadDataModule();
        // Ownership is settled before the module is put to use, so it is freed with the catalogue
        // even if a later step throws.
        catalog->InsertComponent(module);
        catalog->SetDataModule(module);
        // Without a connection there is nothing to read from, so the categories are left as the
        // constructor made them.
        if (module->Connected()) catalog->RefreshCategories();
    });
    return true;
}();

}  // namespace

// A reference to this empty function from another unit keeps this one in the linked program, so
// the library registration and the construction hook above take effect.
void LinkUCatalogLibrary() {}

}  // namespace brs::script
