// The XMP unit's schema half: the process-wide schema tree XMPModel (namespaces, properties, structures,
// value lists and the EXIF/TIFF tag or IPTC dataset behind each property), built from the built-in table
// or loaded from a schema file; the tag mapping XMPMappingModel derived from it and cached in a file; the
// names of the schema, profile and mapping files; and the detail profiles (TMetaSchemaModel) that say which
// properties an editor shows, in which groups and with which captions.
//
// XMPModel and XMPMappingModel are read by reader threads too: hold XMPSchemaLock() shared while reading
// them. Building the schema, rebuilding the mapping and replacing the model take it exclusively.
//
// The XMP unit's schema half: the globals XMPModel, XMPMappingModel and the schema, profile and mapping file
// names, their lock XMPSchemaLock, InitializeXMPModel (built-in schema or schema file), RebuildXMPMapping and
// CheckXMPMapping, the schema clock, the unit's start and end (TXMPUnitSetup)
#pragma once

#include "metadata/uImageMetaMapping.h"
#include "metadata/uMacroParser.h"
#include "foundation/helpers/WriterFirstMutex.h"

#include <functional>
#include <shared_mutex>

namespace brs {

using macros::TMacroParam;
using macros::TMacroParamModel;

// ---- Globals of the unit ----
extern QString MetaSchemaEditFile;    // the image-properties editor's detail profile ("default.kvxmpes")
extern QString MetaSchemaDetailFile;  // the image-detail editor's detail profile ("detailprofile.kvxmpes")
extern QString MetaSchemaModelFile;   // a saved schema that replaces the built-in one ("default.kvxmpdef")
extern QString XMPMappingFile;        // the cached tag mapping ("xmpmapping.kvxmpmap")
extern TMacroParamModel* XMPModel;
extern TImageMetaMappingModel* XMPMappingModel;

// The lock of XMPModel and XMPMappingModel.
TWriterFirstMutex& XMPSchemaLock();

// The namespace URI that the built-in schema gives a prefix ("dc", "photoshop" ...); empty for an
// unknown prefix.
QString BuiltInNamespaceURI(const QString& Prefix);
// The pvn namespace: fixed for good, catalogued files carry it.
inline constexpr char PvnNamespaceURI[] = "urn:velkin:tamsor:core:1.0/";

// With ALoadFile and an existing MetaSchemaModelFile: XMPModel is loaded from it (its name and whole
// content; a damaged file raises). Otherwise XMPModel is cleared and filled with the built-in schema, dates
// taking the schema clock's time.
void InitializeXMPModel(bool ALoadFile);
// Clears the model and fills it with the built-in schema (what InitializeXMPModel(false) puts in XMPModel).
void FillBuiltInXMPModel(TMacroParamModel* Model);
// Appends to XMPMappingModel one row per tagged param of XMPModel (top-level params and, depth first, their
// sub-params): the tag as decimal text, no namespace, the param's command; then saves it to XMPMappingFile
// (a failing save is logged).
void RebuildXMPMapping();
// What an XMP document runs when it is constructed: an XMPMappingModel without rows is rebuilt.
void CheckXMPMapping();
// Puts Model in the place of XMPModel under the lock and returns the previous model (the caller's now).
TMacroParamModel* ReplaceXMPModel(TMacroParamModel* Model);

// The time that the schema's default dates take: the system clock unless tests set one (an empty clock
// restores the system clock).
TDateTime XMPSchemaNow();
std::function<TDateTime()> SetXMPSchemaClock(std::function<TDateTime()> Clock);

// The unit's start and end. Start: the profile file (seeded from InstalledDir's "default.kvxmpesinst" when
// the user has none), the file names, XMPMappingModel loaded from its file (errors ignored: it may stay
// empty or partly filled), XMPModel built by InitializeXMPModel(true); a damaged schema file gives the
// built-in schema and a logged warning, and is left as it is. End: both models freed, the names cleared.
// The first form uses the user's data folder and the installed defaults.
void InitializeXMPUnit();
void InitializeXMPUnit(const QString& DataDir, const QString& InstalledDir);
void FinalizeXMPUnit();
struct TXMPUnitSetup {
    TXMPUnitSetup() { InitializeXMPUnit(); }
    ~TXMPUnitSetup() { FinalizeXMPUnit(); }
    TXMPUnitSetup(const TXMPUnitSetup&) = delete;
    TXMPUnitSetup& operator=(const TXMPUnitSetup&) = delete;
};

// ---- Detail profiles ----

class TMetaSchemaItem : public TXOMObject {
    BRS_CLASS(TMetaSchemaItem, TXOMObject)
public:
    explicit TMetaSchemaItem(TCollection* Collection) : TXOMObject(Collection) {}
    QString MetaProperty;              // the XMP property: prefix, colon, name (matched without case)
    // The editor's param for the item and its mapped param: not owned, not stored, none once freed.
    TOMObjectRef Param;
    TOMObjectRef MappedParam;
    QString Caption;                   // empty: the property's own caption
    QString Description;
    bool IsReadOnly = false;
};

class TMetaSchemaItems : public TXOMClass {
    BRS_CLASS(TMetaSchemaItems, TXOMClass)
public:
    explicit TMetaSchemaItems(const QString& Name = QStringLiteral("Items"), TPersistent* Owner = nullptr);
    TMetaSchemaItem* GetItems(int Index) const override { return static_cast<TMetaSchemaItem*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TMetaSchemaItem* Items(int Index) const { return GetItems(Index); }
    TMetaSchemaItem* Add() override { return static_cast<TMetaSchemaItem*>(TXOMClass::Add()); }
};

class TMetaSchemaGroup : public TXOMObject {
    BRS_CLASS(TMetaSchemaGroup, TXOMObject)
public:
    explicit TMetaSchemaGroup(TCollection* Collection);
    ~TMetaSchemaGroup() override;
    QString GroupName;
    TMetaSchemaItems* Items() const { return FItems; }
    void SetItems(TMetaSchemaItems* Value) { FItems->Assign(Value); }

private:
    TMetaSchemaItems* FItems;
};

class TMetaSchemaGroups : public TXOMClass {
    BRS_CLASS(TMetaSchemaGroups, TXOMClass)
public:
    explicit TMetaSchemaGroups(const QString& Name = QStringLiteral("Groups"), TPersistent* Owner = nullptr);
    TMetaSchemaGroup* GetItems(int Index) const override { return static_cast<TMetaSchemaGroup*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TMetaSchemaGroup* Items(int Index) const { return GetItems(Index); }
    TMetaSchemaGroup* Add() override { return static_cast<TMetaSchemaGroup*>(TXOMClass::Add()); }
};

class TMetaSchemaModel : public TXOMModel {
    BRS_CLASS(TMetaSchemaModel, TXOMModel)
public:
    explicit TMetaSchemaModel(TComponent* Owner = nullptr);
    ~TMetaSchemaModel() override;
    TMetaSchemaGroups* Groups() const { return FGroups; }
    void SetGroups(TMetaSchemaGroups* Value) { FGroups->Assign(Value); }
    // Replaces the groups by the default detail profile; group names and captions are translated as they
    // are stored.
    void Initialize();
    // Loads a profile file; a missing or unreadable one gives the default profile instead (the file is
    // left as it is, a damaged one named in a logged warning). True when the file was read.
    bool LoadOrInitialize(const QString& FileName);

private:
    TMetaSchemaGroups* FGroups;
};

}  // namespace brs
