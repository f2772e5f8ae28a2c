// The script library "uXMP": the XMP packet (TXMP) with its parameter tree and XML document, the detail
// profiles (TMetaSchemaModel with its groups and items) and the unit's schema variables. Each member calls
// the operation of the same name. The program's schema model is never replaced by a script's object: a
// write of XMPModel copies the script's model into it under the schema lock.
#include "ap_Metadata.h"

#include "scripting/ap_Libraries.h"
#include "scripting/forms/MetaDataControls.h"

#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uImageSave.h"

#include <mutex>

namespace brs::script {

namespace {

using namespace metadata;
using macros::TMacroParams;

// ---- Detail profiles -----------------------------------------------------------------------------------

// The item's params are held weakly: nil once the param is gone.
TNilable<TMacroParam> ParamP(const TMetaSchemaItem& i) { return static_cast<TMacroParam*>(i.Param.Get()); }
// A nil from the script arrives with a null Object, which empties the weak reference; the param
// that was linked before is neither freed nor changed.
void SetParamP(TMetaSchemaItem& i, TNilable<TMacroParam> value) { i.Param = value.Object; }
TNilable<TMacroParam> MappedParamP(const TMetaSchemaItem& i) { return static_cast<TMacroParam*>(i.MappedParam.Get()); }
void SetMappedParamP(TMetaSchemaItem& i, TNilable<TMacroParam> value) { i.MappedParam = value.Object; }

// Weak references may name what a script made: the reference reads nil once the run frees it.
template <class Get, class Set>
void BindWeakParam(TatScriptClass& cls, const QString& name, Get get, Set set)
{
    // Binding with a getter alone gives a property without a setter, so the setter is put on the
    // returned property by hand. It fetches the item from the call and leaves the storing to the
    // function passed in.
    TatProperty& p = BindSelfProperty(cls, name, get);
    // The function is captured by value because this lambda is kept in the property and runs long
    // after BindWeakParam has returned; a reference to the parameter would dangle by then.
    p.Setter = [set](TatCall& call) {
        TMetaSchemaItem& item = binding::Self<TMetaSchemaItem>(call);
        set(item, binding::Conv<TNilable<TMacroParam>>::From(call.Value(), 0));
    };
}

// The two parents come from InitUXMP: single elements (item, group) descend from the object class
// and their lists from the collection class. Each list is tied to its element type through
// BindItems, so its two template arguments must be the matching pair. The native StaticClass given
// to DefineClass links the script class to the C++ one.
void DefineProfiles(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TMetaSchemaItem"), &object, &TMetaSchemaItem::StaticClass());
    BindLifecycle(item, {QStringLiteral("AfterConstruction")});
    BindWeakParam(item, QStringLiteral("MappedParam"), &MappedParamP, &SetMappedParamP);
    BindWeakParam(item, QStringLiteral("Param"), &ParamP, &SetParamP);
    TatScriptClass& items = lib.DefineClass(QStringLiteral("TMetaSchemaItems"), &collection, &TMetaSchemaItems::StaticClass());
    BindItems<TMetaSchemaItems, TMetaSchemaItem>(items);
    TatScriptClass& group = lib.DefineClass(QStringLiteral("TMetaSchemaGroup"), &object, &TMetaSchemaGroup::StaticClass());
    BindLifecycle(group, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    TatScriptClass& groups = lib.DefineClass(QStringLiteral("TMetaSchemaGroups"), &collection, &TMetaSchemaGroups::StaticClass());
    BindItems<TMetaSchemaGroups, TMetaSchemaGroup>(groups);
    // The parent is named here without a native class of its own, since only the name is needed to
    // place the model under it.
    TatScriptClass& model = lib.DefineClass(QStringLiteral("TMetaSchemaModel"), &lib.DefineClass(QStringLiteral("TXOMModel")),
                                            &TMetaSchemaModel::StaticClass());
    BindLifecycle(model, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(model, "Initialize", &TMetaSchemaModel::Initialize);
}

// ---- TXMP ----------------------------------------------------------------------------------------------

void InitializeFromTifV(TXMP& x, TTif* tif, bool main, bool exif, bool iptc) { x.InitializeFromTif(tif, main, exif, iptc); }
// The wrappers from here on give the binder plain functions with the packet as first argument.
// Where the result may be absent it is wrapped in TNilable, so a null pointer reaches the script
// as nil.
TNilable<TMacroParam> AddPropertyToDesignV(TXMP& x, QString name) { return x.AddPropertyToDesign(name); }
TNilable<TMacroParam> AddParamToDesignV(TXMP& x, TMacroParam* param, bool force) { return x.AddParamToDesign(param, force); }
bool LoadV(TXMP& x, QString fileName, QString imageFileName, bool importIPTC) { return x.Load(fileName, imageFileName, importIPTC); }
// Unlike Load, this does not call the packet's own method but goes through SaveXMPPacket, which
// gets the packet and both file names. A change to how packets are saved from scripts belongs
// there.
bool SaveV(TXMP& x, QString fileName, QString imageFileName, bool sync)
{
    return SaveXMPPacket(x, fileName, imageFileName, sync);
}
bool LoadFromImageV(TXMP& x, QString fileName, bool importIPTC) { return x.LoadFromImage(fileName, importIPTC); }
// The write is handed over as a callback, so RewriteImageMetadata decides when it runs and its
// answer is what the script gets. The file name is given twice, to the helper and to the write,
// and both must name the same image. The lambda captures by reference and must not be kept after
// the call.
bool SaveToImageV(TXMP& x, QString fileName, bool syncMeta)
{
    return RewriteImageMetadata(fileName, [&] { return x.SaveToImage(fileName, syncMeta); });
}
bool LoadFromFileV(TXMP& x, QString fileName) { return x.LoadFromFile(fileName); }
bool SaveToFileV(TXMP& x, QString fileName) { return x.SaveToFile(fileName); }
// The packet works on a QStringList and not on the script's list object, so the lines are copied
// out, passed through the packet and put back. The copy carries the existing lines in, so the
// packet sees what the list held before.
void SaveToStringsV(TXMP& x, TStrings* lines)
{
    QStringList list = lines->List();
    x.SaveToStrings(list);
    // Without this step the script's list would keep its old lines, because only the local copy
    // was changed.
    lines->SetList(list);
}
// Here the list is input only, so a copy of its lines is enough and nothing is written back.
void LoadFromStringsV(TXMP& x, TStrings* lines) { x.LoadFromStrings(lines->List()); }
bool ImportFromFileV(TXMP& x, QString fileName, bool skipEmpty) { return x.ImportFromFile(fileName, skipEmpty); }
bool ImportFromStringsV(TXMP& x, TStrings* lines, bool skipEmpty) { return x.ImportFromStrings(lines->List(), skipEmpty); }
bool ImportFromXMPV(TXMP& x, TXMP* other, bool skipEmpty) { return x.ImportFromXMP(other, skipEmpty); }
void ImportMetaV(TXMP& x, QString fileName, bool main, bool exif, bool iptc) { x.ImportMeta(fileName, main, exif, iptc); }
void ImportParamsV(TXMP& x, TMacroParams* params, bool force, bool skipEmpty, bool rebuild)
{
    x.ImportParams(params, force, skipEmpty, rebuild);
}
// The result is the param that took the value, or nil when the packet answers none; a script
// should test it before use.
TNilable<TMacroParam> QuickSetPropertyV(TXMP& x, QString nameSpace, QString name, Variant value)
{
    return x.QuickSetProperty(nameSpace, name, value);
}
Variant QuickGetPropertyV(TXMP& x, QString nameSpace, QString name) { return x.QuickGetProperty(nameSpace, name); }
// The packet is unnamed because the search is static and looks only at the model passed in; the
// instance is there just so that scripts can call it as a method.
TNilable<TMacroParam> FindPropertyV(TXMP&, TMacroParamModel* model, QString nameSpace, QString name)
{
    // The model handed in may be the program's own, which a script gets by reading XMPModel and
    // which another thread may be refilling. The lock is held for the whole search, up to the
    // return.
    const TXMPModelReadLock lock;
    return TXMP::FindProperty(model, nameSpace, name);
}
TNilable<TMacroParam> FindModelPropertyV(TXMP& x, QString nameSpace, QString name) { return x.FindModelProperty(nameSpace, name); }
TNilable<TMacroParam> FindDesignPropertyV(TXMP& x, QString nameSpace, QString name) { return x.FindDesignProperty(nameSpace, name); }
void ResetV(TXMP& x) { x.Reset(); }
// The answer is a pointer to the live tree, not a copy, so edits a script makes through it show in
// the packet at once.
TMacroParamModel* XMPDesignP(const TXMP& x) { return x.XMPDesign(); }
TXMLDocument* XMLDocumentP(const TXMP& x) { return x.XMLDocument(); }
bool HasXMPP(const TXMP& x) { return x.HasXMP(); }

// The constructor is written out by hand because it must choose the native class at run time. The
// methods are then bound by name to the wrappers above, and the properties come last: XMPDesign
// can be written, the other two are read-only.
void DefineXMP(TatLibrary& lib)
{
    TatScriptClass& xmp = lib.DefineClass(QStringLiteral("TXMP"), &lib.DefineClass(QStringLiteral("TObject")), &TXMP::StaticClass());
    // Create(AUseXMPModel): a packet of the class the script named; the script's to free.
    TatRoutine& create = xmp.DefineMethod(QStringLiteral("Create"), 1, true, [](TatCall& call) {
        // The flag is read before anything is created, so a bad argument fails with no half-made
        // packet left behind.
        const bool useModel = binding::Conv<bool>::From(call.Arg(0), 0);
        // This is the class in whose name the constructor was called, which may be a descendant of
        // TXMP; it may also be null, and then the plain packet below is made.
        const TatScriptClass* named = call.Class();
        const TClassInfo* info = named ? named->Info() : nullptr;
        TXMP* made = nullptr;
        // Only a true descendant that can be created goes this way. TXMP itself is excluded
        // because its constructor takes the flag directly, and the InheritsFrom test is what makes
        // the static_cast below valid.
        if (info && info != &TXMP::StaticClass() && info->CanCreate() && info->InheritsFrom(&TXMP::StaticClass())) {
            made = static_cast<TXMP*>(info->CreateInstance(nullptr));
            // CreateInstance has no place for the constructor's argument, so the flag is set
            // afterwards; leaving this out would lose the value the script passed for descendants.
            made->SetUseXMPModel(useModel);
        } else {
            // Reached for TXMP itself, and also when the named class has no native class info,
            // cannot be created or is not a descendant.
            made = new TXMP(useModel);
        }
        call.Result = HandToScript(call, made);
    }, true);
    // The result type is spelled out because the lambda writes into call.Result and has no C++
    // return type to read it from.
    create.ResultKind = QStringLiteral("object TXMP");
    BindLifecycle(xmp, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // The auto parameter lets one helper take wrappers of every signature; the script's argument
    // list follows from the function, so changing a wrapper's parameters changes what scripts must
    // pass.
    const auto m = [&xmp](const char* name, auto fn) { BindMember(xmp, name, fn); };
    m("InitializeFromTif", &InitializeFromTifV);
    m("AddPropertyToDesign", &AddPropertyToDesignV);
    m("AddParamToDesign", &AddParamToDesignV);
    m("Load", &LoadV);
    m("Save", &SaveV);
    m("LoadFromImage", &LoadFromImageV);
    m("SaveToImage", &SaveToImageV);
    m("LoadFromFile", &LoadFromFileV);
    m("SaveToFile", &SaveToFileV);
    m("SaveToStrings", &SaveToStringsV);
    m("LoadFromStrings", &LoadFromStringsV);
    m("ImportFromFile", &ImportFromFileV);
    m("ImportFromStrings", &ImportFromStringsV);
    m("ImportFromXMP", &ImportFromXMPV);
    m("ImportMeta", &ImportMetaV);
    m("ImportParams", &ImportParamsV);
    m("QuickSetProperty", &QuickSetPropertyV);
    m("QuickGetProperty", &QuickGetPropertyV);
    m("FindProperty", &FindPropertyV);
    m("FindModelProperty", &FindModelPropertyV);
    m("FindDesignProperty", &FindDesignPropertyV);
    m("Reset", &ResetV);
    // XMPDesign: the packet's own tree; a write copies the model given into it.
    TatProperty& design = BindSelfProperty(xmp, QStringLiteral("XMPDesign"), &XMPDesignP);
    // The value must be a TMacroParamModel, and the last argument false makes nil an error, as in
    // the XMPModel setter below. The type is checked before the static_cast relies on it.
    design.Setter = [](TatCall& call) {
        TXMP& x = binding::Self<TXMP>(call);
        x.SetXMPDesign(static_cast<TMacroParamModel*>(binding::ToObjectArg(call.Value(), 0, TMacroParamModel::StaticClass(), false)));
    };
    // No setter is given, so a script can work on the document but cannot put another one in its
    // place.
    BindSelfProperty(xmp, QStringLiteral("XMLDocument"), &XMLDocumentP);
    BindSelfProperty(xmp, QStringLiteral("HasXMP"), &HasXMPP);
}

// ---- The XML document ----------------------------------------------------------------------------------

void XMLLoadFromFileV(TXMLDocument& d, QString fileName) { LoadXMLDocumentFile(d, fileName); }
// Both file operations go through free functions and not through methods of the document, so the
// script's path handling is kept in one place.
void XMLSaveToFileV(TXMLDocument& d, QString fileName) { SaveXMLDocumentFile(d, fileName); }
QString XMLFileNameP(const TXMLDocument& d) { return d.FileName; }
// A write only stores the name; it neither loads nor saves the document.
void SetXMLFileNameP(TXMLDocument& d, QString value) { d.FileName = value; }

// TXMLDocument: the packet's XML form, and the document a designed form holds; its published Active,
// DocumentElementName and XML are reached as published properties.
void DefineXMLDocument(TatLibrary& lib)
{
    TatScriptClass& doc = lib.DefineClass(QStringLiteral("TXMLDocument"), &lib.DefineClass(QStringLiteral("TPersistent")),
                                          &TXMLDocument::StaticClass());
    BindMember(doc, "LoadFromFile", &XMLLoadFromFileV);
    BindMember(doc, "SaveToFile", &XMLSaveToFileV);
    BindSelfProperty(doc, QStringLiteral("FileName"), &XMLFileNameP, &SetXMLFileNameP);
}

// ---- The unit ------------------------------------------------------------------------------------------

void InitializeXMPModelV(bool loadFile) { InitializeXMPModel(loadFile); }

// The variable's address is a template argument, so each path gets its own pair of functions and
// the lambdas need no capture. For example, DefinePathVariable<&MetaSchemaEditFile> reads and
// writes just that string.
template <QString* Global>
void DefinePathVariable(TatLibrary& lib, const char* name)
{
    TatRoutine& r = lib.DefineProp(
        QString::fromLatin1(name),
        [](TatCall& call) {
            // A shared lock is enough for copying the string out, and readers do not hold each
            // other up; it keeps a writer from changing the string during the copy.
            const std::shared_lock lock(XMPSchemaLock());
            call.Result = Variant(*Global);
        },
        [](TatCall& call) {
            // The conversion to text is done before the exclusive lock is taken, so the lock
            // covers just the assignment and a failing conversion never holds it.
            const QString value = call.Value().ToString();
            const std::unique_lock lock(XMPSchemaLock());
            *Global = value;
        });
    r.ResultKind = QStringLiteral("variant");
}

// XMPModel reads as the program's model; a write copies the script's model into it (nil is refused), so
// the program never runs on an object a script's run frees.
void DefineModelVariable(TatLibrary& lib)
{
    TatRoutine& r = lib.DefineProp(
        QStringLiteral("XMPModel"), [](TatCall& call) { call.Result = Variant(static_cast<TPersistent*>(XMPModel)); },
        [](TatCall& call) {
            // The value is checked before the lock, so a nil or an object of another class is
            // refused with the model untouched and nobody kept waiting.
            auto* source = static_cast<TMacroParamModel*>(binding::ToObjectArg(call.Value(), 0, TMacroParamModel::StaticClass(), false));
            {
                // The inner braces end the lock before CheckXMPMapping runs. Should that call take
                // the schema lock itself, holding it here would make the thread wait for itself.
                const std::unique_lock lock(XMPSchemaLock());
                if (!XMPModel) throw Exception(QStringLiteral("XMPModel is not there"));
                // Assigning XMPModel to itself would copy the lists onto themselves, so it ends
                // here; the mapping is then neither cleared nor checked.
                if (source == XMPModel) return;
                // The existing object is filled and not swapped, so pointers to the model held
                // elsewhere stay valid. Name, params and functions change under one exclusive
                // lock, and a reader that takes the lock never sees a mix of old and new.
                XMPModel->ModelName = source->ModelName;
                XMPModel->SetParams(source->Params());
                XMPModel->SetFunctions(source->Functions());
                // The tag mapping follows the model again when the next packet is made.
                if (XMPMappingModel) XMPMappingModel->Mappings()->Clear();
            }
            CheckXMPMapping();
        });
    r.ResultKind = QStringLiteral("object TMacroParamModel");
}

// These are names of the unit itself, used in a script without an object: one routine and four
// variables.
void DefineUnit(TatLibrary& lib)
{
    BindRoutine(lib, QStringLiteral("InitializeXMPModel"), &InitializeXMPModelV);
    DefinePathVariable<&MetaSchemaModelFile>(lib, "MetaSchemaModelFile");
    DefinePathVariable<&MetaSchemaEditFile>(lib, "MetaSchemaEditFile");
    DefinePathVariable<&MetaSchemaDetailFile>(lib, "MetaSchemaDetailFile");
    DefineModelVariable(lib);
}

// The two base classes come first because DefineProfiles takes references to them as parents; the
// other steps fetch their parents by name.
void InitUXMP(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TXOMObject"));
    TatScriptClass& collection = lib.DefineClass(QStringLiteral("TXOMClass"));
    DefineProfiles(lib, object, collection);
    DefineXMP(lib);
    DefineXMLDocument(lib);
    DefineUnit(lib);
}

// Constructing this static object registers the name and the init function, so it happens before
// main or when the module is loaded.
TatRegisteredLibrary UXMPLibrary("uXMP", InitUXMP);

}  // namespace

// The empty body is enough: a call from elsewhere makes the linker keep this object file, and with
// it the static registration above, which nothing else refers to by name.
void LinkUXMPLibrary() {}

}  // namespace brs::script
