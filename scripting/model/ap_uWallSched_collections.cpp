// The data model's script library: collections and their lists, galleries, the image model, the list of
// image models and the named script objects. Each member calls the object's operation of the same name.
#include "ap_uWallSched.h"

#include "foundation/planning/uPeriods.h"
#include "model/uWallSched.h"

namespace brs::script::wallsched {

namespace {

// ---- Shared wrappers -----------------------------------------------------------------------------------

// The images of a period into the target's list; nothing without a period or a target. The target goes back
// unchanged.
template <class T>
void EnumImagesForPeriodV(T& self, TNilable<TPeriod> period, TNilable<TImageCollection>& target)
{
    // The parameter is a reference because registrations name target as by-reference position 1,
    // but nothing here assigns it. A script's variable therefore still refers to the same object
    // after the call, and only that object's contents can change. The test has to come first,
    // since it is what keeps a nil period or target from reaching the operation.
    if (period && target) self.EnumImagesForPeriod(period, target);
}

template <class T>
bool SearchTitleV(T& self, QString text, TStrings* result, bool usePeriod, TNilable<TPeriod> period)
{
    // Unlike the period enumeration above, a nil period does not end the call: it is passed on
    // together with usePeriod, and the operation's own result goes back to the script.
    return self.SearchTitle(text, result, usePeriod, period);
}
template <class T>
bool SearchDescriptionV(T& self, QString text, TStrings* result, bool usePeriod, TNilable<TPeriod> period)
{
    return self.SearchDescription(text, result, usePeriod, period);
}

// ---- TImageCollection ----------------------------------------------------------------------------------

void ReadFromFolderV(TImageCollection& c, QString folder, bool recursive, bool flat, int maxImages, int maxLevels,
                     int level, bool addParentEntry)
{
    c.ReadFromFolder(folder, recursive, flat, maxImages, maxLevels, level, addParentEntry);
}
void ExportCollectionV(TImageCollection& c, QString folder, TNilable<TImageCollection> target)
{
    // A nil target is passed on rather than tested here, so the collection's own operation decides
    // what it means. The import wrapper below treats its source in the same way.
    c.ExportToFolder(folder, target);
}
void ImportCollectionV(TImageCollection& c, QString folder, TNilable<TImageCollection> source, QString passed)
{
    c.ImportFromFolder(folder, source, passed);
}
// The owner comes back from the collection under a type that needs a checked cast, so a collection
// with no owner, or with an owner of another class, reads as nil instead of as a wrongly typed
// object.
TNilable<TImageGallery> GalleryP(const TImageCollection& c) { return dynamic_cast<TImageGallery*>(c.Gallery()); }
// Moves the collection into the gallery's list.
void SetGalleryP(TImageCollection& c, TImageGallery* gallery) { c.SetGallery(gallery); }
// Data keeps the object's handle: it reads as nil once the object is gone.
TNilable<TPersistent> DataP(const TImageCollection& c)
{
    // The pointer-sized Data field holds handle bits, not an address, so it must never be
    // dereferenced or cast straight to an object. The bits are turned back into a handle first,
    // and resolving that handle yields the object or nil.
    return ResolveHandle(TObjectHandle::FromBits(reinterpret_cast<uintptr_t>(c.Data)));
}

void DefineData(TatScriptClass& cls)
{
    // Only the getter is bound through the helper. The setter and the kind are filled in by hand
    // on the returned property, because the write has to turn an object into handle bits.
    TatProperty& p = BindSelfProperty(cls, QStringLiteral("Data"), &DataP);
    p.Setter = [](TatCall& call) {
        TImageCollection& c = binding::Self<TImageCollection>(call);
        // The final true lets a script assign nil, where the object variables of the shared header
        // pass false and refuse it. Any TPersistent descendant is accepted, whatever its class.
        TPersistent* object = binding::ToObjectArg(call.Value(), 0, TPersistent::StaticClass(), true);
        // Must mirror the conversion in DataP exactly: object to handle to bits to void pointer
        // here, and the reverse there. Only the bits are stored, so the collection does not become
        // the owner of the object and does not keep it alive.
        c.Data = reinterpret_cast<void*>(static_cast<uintptr_t>(HandleOf(object).Bits()));
    };
    p.Kind = QStringLiteral("object TObject");
}

void DefineImageCollection(TatScriptClass& cls)
{
    using C = TImageCollection;
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // One short form for both sorts of binding: BindMember picks at compile time. For example,
    // &C::Clear is a member pointer and goes to BindMethod, while &ReadFromFolderV is a free
    // function and goes to BindSelfMethod. In the second case the first parameter is the object
    // itself, so a script passes seven arguments to ReadFromFolder, not eight.
    const auto m = [&cls](const char* name, auto fn, std::initializer_list<int> byRef = {}) { BindMember(cls, name, fn, byRef); };
    m("BuildNewGUIDs", &C::BuildNewGUIDs);
    m("ClearThumbs", &C::ClearThumbs);
    m("TopCollection", &C::TopCollection);
    m("HasImages", &C::HasImages);
    m("DeleteImage", &C::DeleteImage);
    m("AddImage", &C::AddImage);
    m("DefineImage", &C::DefineImage);
    m("FindFileName", &C::FindFileName);
    m("CountFileName", &C::CountFileName);
    m("FindItem", &C::FindItem);
    m("FindCollection", &C::FindCollection);
    m("FindFile", &C::FindFile);
    m("FindHotItem", &C::FindHotItem);
    m("Clear", &C::Clear);
    m("ReSort", &C::ReSort);
    // By-reference positions count from 0 as the script sees them, without the object: period is 0
    // and target is 1, although target is the third parameter of the C++ function. Adding a
    // parameter before target means changing this number as well.
    m("EnumImagesForPeriod", &EnumImagesForPeriodV<C>, {1});
    m("EnumAllImages", &C::EnumAllImages);
    m("ReadFromFileList", &C::ReadFromFileList);
    m("ReadFromFolder", &ReadFromFolderV);
    m("ReadFolder", &C::ReadFolder);
    m("AutoRotateOnExif", &C::AutoRotateOnExif);
    m("SearchDescription", &SearchDescriptionV<C>);
    m("SearchTitle", &SearchTitleV<C>);
    m("ParentCollection", &C::ParentCollection);
    m("CleanUpParentEntries", &C::CleanUpParentEntries);
    m("CleanUpEmptyFolders", &C::CleanUpEmptyFolders);
    m("UpdateFileName", &C::UpdateFileName);
    m("DeleteFileName", &C::DeleteFileName);
    m("UpdateFolderName", &C::UpdateFolderName);
    m("ExportToFolder", &ExportCollectionV);
    m("ImportFromFolder", &ImportCollectionV);
    // Assigning this property is more than storing a pointer: the setter calls SetGallery, so the
    // collection changes lists. The property of the same name on the collection list has no
    // setter.
    BindSelfProperty(cls, QStringLiteral("Gallery"), &GalleryP, &SetGalleryP);
    BindField(cls, QStringLiteral("SearchCollection"), &C::SearchCollection);
    DefineData(cls);
}

// ---- TImageCollections ---------------------------------------------------------------------------------

int CountFilledV(TImageCollections& l) { return l.CountFilled(); }
int CountRelevantV(TImageCollections& l) { return l.CountRelevant(); }
TNilable<TImageCollection> FindSourceV(TImageCollections& l, QString folder) { return l.FindSource(folder); }
TNilable<TImageCollection> FindNamedV(TImageCollections& l, QString name) { return l.FindNamed(name); }
// The wrappers that look up a collection have different C++ names for the list, the gallery and
// the gallery list. With one overloaded name, taking its address would give the binding template
// no single function type to deduce. The script still sees FindCollection on each of them.
TNilable<TImageCollection> FindCollectionInListV(TImageCollections& l, QString guid) { return l.FindCollection(guid); }
QString UniqueCollectionNameV(TImageCollections& l, TNilable<TImageCollection> c, QString defaultName)
{
    // Both the collection and the default name are passed on, and the collection may be nil. The
    // gallery's version further down takes the collection alone, so a script calls the two with
    // different argument counts.
    return l.UniqueCollectionName(c, defaultName);
}
// The owners of the list are not written by scripts: the list would sit in a tree that does not hold it.
TNilable<TImageGallery> ListGalleryP(const TImageCollections& l) { return dynamic_cast<TImageGallery*>(l.Gallery); }
TNilable<TImageCollection> ListParentP(const TImageCollections& l) { return l.ParentCollection; }

void DefineImageCollections(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction")});
    BindMethod(cls, QStringLiteral("BuildNewGUIDs"), &TImageCollections::BuildNewGUIDs);
    BindSelfMethod(cls, QStringLiteral("CountFilled"), &CountFilledV);
    BindSelfMethod(cls, QStringLiteral("CountRelevant"), &CountRelevantV);
    BindSelfMethod(cls, QStringLiteral("FindSource"), &FindSourceV);
    BindSelfMethod(cls, QStringLiteral("FindNamed"), &FindNamedV);
    BindSelfMethod(cls, QStringLiteral("FindCollection"), &FindCollectionInListV);
    BindSelfMethod(cls, QStringLiteral("EnumImagesForPeriod"), &EnumImagesForPeriodV<TImageCollections>, {1});
    BindSelfMethod(cls, QStringLiteral("UniqueCollectionName"), &UniqueCollectionNameV);
    BindItems<TImageCollections, TImageCollection>(cls);
    // Bound with a getter alone, as is ParentCollection below, which keeps a script from changing
    // where the list belongs.
    BindSelfProperty(cls, QStringLiteral("Gallery"), &ListGalleryP);
    BindSelfProperty(cls, QStringLiteral("ParentCollection"), &ListParentP);
}

// ---- Galleries and the model ---------------------------------------------------------------------------

template <class T>
void ExportToFolderV(T& self, QString folder, TNilable<T> target)
{
    // The target has the same class as the object itself, so a gallery exports with a gallery and
    // a model with a model. Nil is passed on for the operation to handle.
    self.ExportToFolder(folder, target);
}
template <class T>
void ImportFromFolderV(T& self, QString folder, TNilable<T> source, QString passed)
{
    self.ImportFromFolder(folder, source, passed);
}
template <class T>
void EnumAllImagesV(T& self, TNilable<TImageCollection> target)
{
    // The target is the only thing needed here, so a nil target makes the call do nothing. It is
    // taken by value, which is why this method is registered without a by-reference position.
    if (target) self.EnumAllImages(target);
}
TNilable<TImageCollection> FindGalleryCollectionV(TImageGallery& g, QString guid) { return g.FindCollection(guid); }
QString UniqueGalleryCollectionNameV(TImageGallery& g, TNilable<TImageCollection> c) { return g.UniqueCollectionName(c); }
int FilledCollectionsP(const TImageGallery& g) { return g.FilledCollections(); }

// The members a gallery and the model share by name.
template <class T>
void BindTreeMembers(TatScriptClass& cls)
{
    // Instantiated for both TImageGallery and TImageModel, so a member added here must exist in
    // both classes or the build fails. Members found in one of them, or needing a wrapper of their
    // own, belong in that class's define function.
    BindMethod(cls, QStringLiteral("BuildNewGUIDs"), &T::BuildNewGUIDs);
    BindMethod(cls, QStringLiteral("FindFileName"), &T::FindFileName);
    BindSelfMethod(cls, QStringLiteral("EnumAllImages"), &EnumAllImagesV<T>);
    BindMethod(cls, QStringLiteral("UpdateFileName"), &T::UpdateFileName);
    BindMethod(cls, QStringLiteral("UpdateFolderName"), &T::UpdateFolderName);
    BindMethod(cls, QStringLiteral("DeleteFileName"), &T::DeleteFileName);
    BindSelfMethod(cls, QStringLiteral("ExportToFolder"), &ExportToFolderV<T>);
    BindSelfMethod(cls, QStringLiteral("ImportFromFolder"), &ImportFromFolderV<T>);
}

void DefineImageGallery(TatScriptClass& cls)
{
    using G = TImageGallery;
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindTreeMembers<G>(cls);
    BindSelfMethod(cls, QStringLiteral("FindCollection"), &FindGalleryCollectionV);
    BindMethod(cls, QStringLiteral("FindItem"), &G::FindItem);
    BindMethod(cls, QStringLiteral("FindHotItem"), &G::FindHotItem);
    BindSelfMethod(cls, QStringLiteral("SearchDescription"), &SearchDescriptionV<G>);
    BindSelfMethod(cls, QStringLiteral("SearchTitle"), &SearchTitleV<G>);
    BindSelfMethod(cls, QStringLiteral("UniqueCollectionName"), &UniqueGalleryCollectionNameV);
    // A property to the script but a method call underneath: the count is asked for again on each
    // read, and with no setter it cannot be assigned.
    BindSelfProperty(cls, QStringLiteral("FilledCollections"), &FilledCollectionsP);
}

TNilable<TImageCollection> FindGalleriesCollectionV(TImageGalleries& g, QString guid) { return g.FindCollection(guid); }

void DefineImageGalleries(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction")});
    BindMethod(cls, QStringLiteral("InitMainGallery"), &TImageGalleries::InitMainGallery);
    BindMethod(cls, QStringLiteral("BuildNewGUIDs"), &TImageGalleries::BuildNewGUIDs);
    BindSelfMethod(cls, QStringLiteral("FindCollection"), &FindGalleriesCollectionV);
    BindMethod(cls, QStringLiteral("FindFileName"), &TImageGalleries::FindFileName);
    BindItems<TImageGalleries, TImageGallery>(cls);
}

void SaveModelV(TImageModel& m, QString fileName, bool compressed) { m.Save(fileName, compressed); }
void LoadModelV(TImageModel& m, QString fileName, bool compressed) { m.Load(fileName, compressed); }
// The collections holding the image's file, copied into the target list; nothing without both.
void EnumCollectionsForImageV(TImageModel& m, TNilable<TImageItem> item, TNilable<TImageCollections>& target)
{
    // Item is position 0 and target position 1, matching the {1} in the registration. As with the
    // period enumeration, the target variable itself is never reassigned.
    if (item && target) m.EnumCollectionsForImage(item, target);
}
QString UniqueGalleryNameV(TImageModel& m, TNilable<TImageGallery> g) { return m.UniqueGalleryName(g); }
int FilledGalleriesP(const TImageModel& m) { return m.FilledGalleries(); }

void DefineImageModel(TatScriptClass& cls)
{
    using M = TImageModel;
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindTreeMembers<M>(cls);
    BindSelfMethod(cls, QStringLiteral("Save"), &SaveModelV);
    BindSelfMethod(cls, QStringLiteral("Load"), &LoadModelV);
    BindMethod(cls, QStringLiteral("FindItem"), &M::FindItem);
    BindSelfMethod(cls, QStringLiteral("EnumImagesForPeriod"), &EnumImagesForPeriodV<M>, {1});
    BindSelfMethod(cls, QStringLiteral("EnumCollectionsForImage"), &EnumCollectionsForImageV, {1});
    BindSelfMethod(cls, QStringLiteral("UniqueGalleryName"), &UniqueGalleryNameV);
    BindSelfProperty(cls, QStringLiteral("FilledGalleries"), &FilledGalleriesP);
    BindField(cls, QStringLiteral("FileName"), &M::FileName, true);
}

// ---- Image model list and named script objects ---------------------------------------------------------

TNilable<TImageModelItem> FindModelGUIDV(TImageModelItems& l, QString guid) { return l.FindModelGUID(guid); }
TNilable<TCustomScriptObject> FindCustomV(TCustomScriptObjects& l, QString name) { return l.FindCustom(name); }

// AddCustom keeps the object's address: an object the script made may go into a list the script made (they
// go together), never into one of the program's, which would keep it past the run.
void AddCustomProc(TatCall& call)
{
    // Written as a raw procedure because it needs call.Scripter() to learn who made the objects,
    // which a typed wrapper receiving only the object and its arguments cannot ask.
    TCustomScriptObjects& list = binding::Self<TCustomScriptObjects>(call);
    TPersistent* object = binding::ToObjectArg(call.Arg(1), 1, TPersistent::StaticClass(), true);
    // Tested before AddCustom, since the list keeps the address from then on. Script object into
    // program list is refused; script object into script list, program object into either list,
    // and nil all pass.
    if (object && call.Scripter().CreatedByScript(object) && !call.Scripter().CreatedByScript(&list))
        binding::RefuseScriptObject(call, object);
    // The entry returned by AddCustom is given to the script as a plain object value, not through
    // HandToScript, so this call does not make the script its owner.
    call.Result = Variant(static_cast<TPersistent*>(list.AddCustom(call.Arg(0).ToString(), object)));
}

void DefineModelItemsAndScriptObjects(TatLibrary& lib)
{
    BindLifecycle(lib.DefineClass(QStringLiteral("TImageModelItem")),
                  {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    TatScriptClass& models = lib.DefineClass(QStringLiteral("TImageModelItems"));
    BindSelfMethod(models, QStringLiteral("FindModelGUID"), &FindModelGUIDV);
    BindItems<TImageModelItems, TImageModelItem>(models);
    BindLifecycle(lib.DefineClass(QStringLiteral("TCustomScriptObject")), {QStringLiteral("AfterConstruction")});
    TatScriptClass& objects = lib.DefineClass(QStringLiteral("TCustomScriptObjects"));
    BindSelfMethod(objects, QStringLiteral("FindCustom"), &FindCustomV);
    // A raw procedure has no C++ signature to take these from, so they are stated by hand. The
    // count of 2 must agree with the Arg(0) and Arg(1) read in AddCustomProc, and the empty list
    // means neither is by reference.
    DefineRawMethod(objects, QStringLiteral("AddCustom"), 2, QStringLiteral("object TCustomScriptObject"), {}, &AddCustomProc);
    BindItems<TCustomScriptObjects, TCustomScriptObject>(objects);
}

}  // namespace

// The single way into these bindings: the wrappers and define functions above sit in an unnamed
// namespace and cannot be called from another unit. A further class needs its define function
// called from here, or scripts will not see its members.
void DefineCollectionMembers(TatLibrary& lib)
{
    DefineImageCollection(lib.DefineClass(QStringLiteral("TImageCollection")));
    DefineImageCollections(lib.DefineClass(QStringLiteral("TImageCollections")));
    DefineImageGallery(lib.DefineClass(QStringLiteral("TImageGallery")));
    DefineImageGalleries(lib.DefineClass(QStringLiteral("TImageGalleries")));
    DefineImageModel(lib.DefineClass(QStringLiteral("TImageModel")));
    DefineModelItemsAndScriptObjects(lib);
}

}  // namespace brs::script::wallsched
