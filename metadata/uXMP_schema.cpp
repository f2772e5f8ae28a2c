// The XMP unit's schema half: the globals, building XMPModel from the built-in table (XMPSchemaTable, made
// at build time) or a schema file, the tag mapping and its cache file, and the unit's start and end.
#include "uXMP_schema.h"
#include "ukvTif.h"

#include "XMPSchemaTable.h"
#include "setup/uPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <vector>

namespace brs::macros {
namespace {

// A text of the table read as the data type.
Variant TypedValue(const QString& Text, TMacroParamDataType DataType)
{
    // Text that is not a whole number gives 0, as toInt reports failure through its result alone.
    // The Boolean test is exact: "true" and "1" count, while "True" or "yes" gives false.
    switch (DataType) {
    case dtInteger: return Text.toInt();
    case dtFloat: return ISOFloatStringToFloat(Text);
    case dtBoolean: return Text == QLatin1String("true") || Text == QLatin1String("1");
    case dtDate:
    case dtDateTime:
    case dtTime: return Variant::FromDate(ISODateStringToDateTime(Text));
    default: return Text;
    }
}

// The default of a param without one in the table: web addresses start with the scheme, URIs with
// "uuid:", numbers are 0, Booleans false, dates the time of the build, texts and structures empty.
Variant DerivedDefault(TMacroParamEditType EditType, TMacroParamDataType DataType, TDateTime BuildTime)
{
    // The edit type is looked at before the data type, so a web address stored as text starts with
    // its scheme and not with the empty text of the default branch.
    if (EditType == etURL) return QStringLiteral("http://");
    if (EditType == etURI) return QStringLiteral("uuid:");
    switch (DataType) {
    case dtInteger: return 0;
    case dtFloat: return 0.0;
    case dtBoolean: return false;
    case dtDate:
    case dtDateTime:
    case dtTime: return Variant::FromDate(BuildTime);
    default: return QString();
    }
}

// Splits at every comma, so an element cannot hold one itself: "a,b" gives two elements. An empty
// text gives one empty element, not an empty list.
QStringList Elements(const char* Text) { return QString::fromUtf8(Text).split(QLatin1Char(',')); }

Variant RowDefault(const TXMPSchemaRow& Row, TMacroParamDataType DataType, TDateTime BuildTime)
{
    switch (Row.DefaultKind) {
    case TXMPDefaultKind::Derived: return DerivedDefault(Row.EditType, DataType, BuildTime);
    case TXMPDefaultKind::Text: return TypedValue(QString::fromUtf8(Row.Default), DataType);
    // An unassigned Variant and a Null one are kept apart here: Null stands in for rows whose
    // content is a list, which AddElements fills in once the param exists.
    case TXMPDefaultKind::Unassigned: return Variant();
    case TXMPDefaultKind::Elements: return Variant::Null();
    }
    return Variant::Null();
}

// Every element is converted by the data type of Param, so that type must be set before the call.
void AddElements(TMacroParam* Param, const char* Text)
{
    for (const QString& element : Elements(Text)) Param->AddArrayElement(TypedValue(element, Param->DataType));
}

// The built-in schema into Params, row by row with the param-list add operations.
void BuildBuiltInSchema(TMacroParams* Params, TDateTime BuildTime)
{
    // The order of the rows carries the tree: a Namespace row opens a group, the Param rows after
    // it belong to that group, and a param of depth n needs one of depth n - 1 before it. A table
    // that breaks this order would use a null group or an index outside levels.
    TMacroParam* group = nullptr;
    std::vector<TMacroParam*> levels;  // the last param row of each depth
    for (const TXMPSchemaRow& row : XMPSchemaRows) {
        const QString caption = QString::fromUtf8(row.Caption);
        const QString name = QString::fromUtf8(row.Name);
        // The param added last, whatever its depth. Qualifier and Value rows attach to it, so they
        // must follow their Param row directly or after other such rows; right after a Namespace
        // row it is null.
        TMacroParam* last = levels.empty() ? nullptr : levels.back();
        switch (row.Kind) {
        case TXMPSchemaRowKind::Namespace:
            // The Default column of a Namespace row holds the URI, which becomes the group's
            // content; BuiltInNamespaceURI reads the same column. Clearing levels keeps the params
            // of the previous namespace from becoming parents in this one.
            group = Params->AddParam(caption, name, QString::fromUtf8(row.Default), ptGroup, name, dtString, etDefault);
            levels.clear();
            break;
        case TXMPSchemaRowKind::Param: {
            const Variant content = RowDefault(row, row.DataType, BuildTime);
            // Depth 0 goes into the group's sub-params under the group's Id; a deeper row becomes
            // a custom param of the latest param one level up.
            TMacroParam* param =
                row.Depth == 0
                    ? group->SubParams()->AddParam(caption, name, content, row.ParamType, group->Id, row.DataType, row.EditType)
                    : levels[row.Depth - 1]->AddCustomParam(caption, name, content, row.ParamType, row.DataType,
                                                            row.EditType);
            if (*row.Id) param->Id = QString::fromUtf8(row.Id);
            param->Tag = row.Tag;
            param->Description = QString::fromUtf8(row.Description);
            if (row.Flags & srfStructureElements) param->ArrayElementParamType = ptStructure;
            if (row.Flags & srfRecursive) param->SetArrayRecursive(true);
            if (row.Flags & srfLanguage) param->InitializeWithLanguageQualifier();
            if (row.DefaultKind == TXMPDefaultKind::Elements) AddElements(param, row.Default);
            // Runs after the parent was looked up, and drops the entries of this depth and deeper.
            // With A at depth 0, then B and C at depth 1, levels goes from {A} to {A, B} to {A,
            // C}: C hangs from A, and B can no longer be a parent.
            levels.resize(row.Depth);
            levels.push_back(param);
            break;
        }
        case TXMPSchemaRowKind::Qualifier:
            last->AddQualifier(caption, name, RowDefault(row, row.DataType, BuildTime), row.ParamType, row.DataType,
                               row.EditType);
            break;
        case TXMPSchemaRowKind::Value:
            // A valid value that is itself a list takes the param's own type and receives its
            // elements; a single value is a constant, read by the param's data type.
            if (row.DefaultKind == TXMPDefaultKind::Elements)
                AddElements(last->AddValidValue(caption, name, Variant::Null(), last->ParamType), row.Default);
            else
                last->AddValidValue(caption, name, RowDefault(row, last->DataType, BuildTime), ptConstant);
            break;
        }
    }
}

}  // namespace
}  // namespace brs::macros

namespace brs {

using macros::TMacroParams;

QString MetaSchemaEditFile;
QString MetaSchemaDetailFile;
QString MetaSchemaModelFile;
QString XMPMappingFile;
// Both models are null until InitializeXMPUnit creates them and again after FinalizeXMPUnit, which
// frees them.
TMacroParamModel* XMPModel = nullptr;
TImageMetaMappingModel* XMPMappingModel = nullptr;

namespace {

const QString BuiltInModelName = QStringLiteral("XMP - eXtensible Metadata Platform");
// Schema and mapping files are stored compressed (the other form is read too).
constexpr bool FilesCompressed = true;

// A local static is built on first use, so the clock can be set or read whatever the order in
// which the program's globals are initialised.
std::function<TDateTime()>& SchemaClock()
{
    static std::function<TDateTime()> clock;
    return clock;
}
// A lock apart from XMPSchemaLock, because the schema is built, and XMPSchemaNow called, while
// that one is already held exclusively.
std::mutex SchemaClockLock;

// Expects XMPSchemaLock held exclusively and XMPModel created. An exception from Load passes to
// the caller; InitializeXMPUnit answers it with a second call that skips the file.
void InitializeUnlocked(bool ALoadFile)
{
    if (ALoadFile && !MetaSchemaModelFile.isEmpty() && QFileInfo::exists(MetaSchemaModelFile)) {
        XMPModel->Load(MetaSchemaModelFile, FilesCompressed);
        return;
    }
    FillBuiltInXMPModel(XMPModel);
}

// Depth first over a param's sub-params.
void AddTaggedMappings(TMacroParams* Params, TImageMetaMappings* Mappings)
{
    for (int i = 0; i < Params->Count(); ++i) {
        TMacroParam* param = Params->Items(i);
        // Tag 0 means that no tag stands behind the param. The walk follows the sub-params and
        // does not enter custom params, where the built-in table puts its rows of depth 1 and
        // more.
        if (param->Tag != 0) Mappings->AddMapping(QString::number(param->Tag), QString(), param->ParamCommand);
        AddTaggedMappings(param->SubParams(), Mappings);
    }
}

void RebuildUnlocked()
{
    // Rows are appended to those already there, which is why CheckXMPMapping makes sure that the
    // mapping is empty first.
    AddTaggedMappings(XMPModel->Params(), XMPMappingModel->Mappings());
    if (XMPMappingFile.isEmpty()) return;
    // The file is just a cache: when it cannot be written, the rows in memory serve all the same.
    try {
        XMPMappingModel->Save(XMPMappingFile, FilesCompressed);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "The XMP mapping file" << XMPMappingFile << "could not be written:" << e.Message();
    }
}

// A model whose notifications stay off: the schema models are read from several threads.
template <class T>
T* NewQuietModel()
{
    T* model = NewObject<T>();
    model->UseNotification = false;
    return model;
}

}  // namespace

TWriterFirstMutex& XMPSchemaLock()
{
    static TWriterFirstMutex lock;
    return lock;
}

QString BuiltInNamespaceURI(const QString& Prefix)
{
    using macros::TXMPSchemaRowKind;
    // Reads the built-in table and not XMPModel, so it needs no lock and a loaded schema file does
    // not change its answer. The prefix is compared with case.
    for (const macros::TXMPSchemaRow& row : macros::XMPSchemaRows)
        if (row.Kind == TXMPSchemaRowKind::Namespace && Prefix == QLatin1String(row.Name))
            return QString::fromUtf8(row.Default);
    return {};
}

TDateTime XMPSchemaNow()
{
    // The clock runs while the lock is held, so a clock that itself calls XMPSchemaNow or
    // SetXMPSchemaClock would deadlock.
    const std::lock_guard lock(SchemaClockLock);
    return SchemaClock() ? SchemaClock()() : Now();
}

std::function<TDateTime()> SetXMPSchemaClock(std::function<TDateTime()> Clock)
{
    const std::lock_guard lock(SchemaClockLock);
    return std::exchange(SchemaClock(), std::move(Clock));
}

void FillBuiltInXMPModel(TMacroParamModel* Model)
{
    // Without the clearing, a second call would append every namespace again. The time is read
    // once and passed down, so all date defaults of one build are equal.
    Model->Clear();
    Model->ModelName = BuiltInModelName;
    macros::BuildBuiltInSchema(Model->Params(), XMPSchemaNow());
}

void InitializeXMPModel(bool ALoadFile)
{
    const std::unique_lock lock(XMPSchemaLock());
    // An existing model is refilled in place, so pointers to the model itself stay valid, though
    // not those to its params.
    if (!XMPModel) XMPModel = NewQuietModel<TMacroParamModel>();
    InitializeUnlocked(ALoadFile);
}

void RebuildXMPMapping()
{
    const std::unique_lock lock(XMPSchemaLock());
    if (!XMPModel || !XMPMappingModel) return;
    RebuildUnlocked();
}

void CheckXMPMapping()
{
    {
        // A shared lock is enough for the usual case, a filled mapping, so documents being
        // constructed do not shut each other out.
        const std::shared_lock lock(XMPSchemaLock());
        if (!XMPModel || !XMPMappingModel || XMPMappingModel->Mappings()->Count() > 0) return;
    }
    const std::unique_lock lock(XMPSchemaLock());
    // The shared lock was given up before the exclusive one was taken, and another thread may have
    // filled the mapping or ended the unit in between. Without the second test the rows could be
    // added twice.
    if (XMPModel && XMPMappingModel && XMPMappingModel->Mappings()->Count() == 0) RebuildUnlocked();
}

TMacroParamModel* ReplaceXMPModel(TMacroParamModel* Model)
{
    const std::unique_lock lock(XMPSchemaLock());
    // From here on the unit owns Model: FinalizeXMPUnit frees whatever XMPModel points to by then.
    return std::exchange(XMPModel, Model);
}

void InitializeXMPUnit() { InitializeXMPUnit(UserDataDir(), InstalledDataDir()); }

void InitializeXMPUnit(const QString& DataDir, const QString& InstalledDir)
{
    const QDir data(DataDir);
    QDir().mkpath(DataDir);
    MetaSchemaEditFile = data.filePath(QStringLiteral("default.kvxmpes"));
    const QString install = InstalledDir.isEmpty() ? QString() : QDir(InstalledDir).filePath(QStringLiteral("default.kvxmpesinst"));
    // The profile is seeded once; a file the user already has is not touched.
    if (!QFileInfo::exists(MetaSchemaEditFile) && !install.isEmpty() && QFileInfo::exists(install))
        QFile::copy(install, MetaSchemaEditFile);  // a failing copy leaves the editor on the default profile
    MetaSchemaDetailFile = data.filePath(QStringLiteral("detailprofile.kvxmpes"));
    XMPMappingFile = data.filePath(QStringLiteral("xmpmapping.kvxmpmap"));

    const std::unique_lock lock(XMPSchemaLock());
    if (!XMPMappingModel) XMPMappingModel = NewQuietModel<TImageMetaMappingModel>();
    try {
        // A failed load is no more than a note, since CheckXMPMapping rebuilds a mapping that has
        // no rows.
        XMPMappingModel->Load(XMPMappingFile, FilesCompressed);
    } catch (const Exception& e) {
        qCInfo(lcMetadata) << "The XMP mapping file" << XMPMappingFile << "was not read:" << e.Message();
    }
    // Must be set before InitializeUnlocked, which looks for the schema file under this name.
    MetaSchemaModelFile = data.filePath(QStringLiteral("default.kvxmpdef"));
    if (!XMPModel) XMPModel = NewQuietModel<TMacroParamModel>();
    try {
        InitializeUnlocked(true);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "The XMP schema file" << MetaSchemaModelFile
                              << "cannot be read; the built-in schema is used instead:" << e.Message();
        // The built-in fill clears the model first, so nothing of a half-read schema file remains.
        InitializeUnlocked(false);
    }
}

void FinalizeXMPUnit()
{
    // The exclusive lock waits for readers to finish. The pointers are set to null so that
    // CheckXMPMapping returns early afterwards and a new start creates fresh models.
    const std::unique_lock lock(XMPSchemaLock());
    if (XMPMappingModel) Free(XMPMappingModel);
    if (XMPModel) Free(XMPModel);
    XMPMappingModel = nullptr;
    XMPModel = nullptr;
    MetaSchemaEditFile.clear();
    MetaSchemaDetailFile.clear();
    MetaSchemaModelFile.clear();
    XMPMappingFile.clear();
}

}  // namespace brs
