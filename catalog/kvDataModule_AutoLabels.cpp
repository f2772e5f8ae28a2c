// The catalogue's automatic labels: the built-in roots, finding or making a label by name under a parent, the
// four classifiers (EXIF values, the time line of the photo date, IPTC values, file extensions) that link an
// item to the labels its file gives, linking a label with its sub labels and ancestors, and the item's
// automatic-cataloguing state.
//
// TKVDM's automatic labels: the built-in roots (a table: GUID, name, translated or not), find-or-make by name
// under a parent, the EXIF, time-line, IPTC and extension classifiers (each one transaction, values read before
// anything is written, the thumbnail read while the medium is absent), the IPTC field reader seam
// (SetIPTCValueReader), LinkPropToItem with sub labels and ancestors, SetAutoCataloged.
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/TagDictionary.h"
#include "metadata/ukvTif.h"

#include <QFileInfo>
#include <QSet>

namespace brs {

namespace {

// The built-in roots: made under the automatic-catalogue category the first time they are needed.
struct TAutoRoot {
    const QString& GUID;
    const char* Name;
    bool Translated;  // the name passes through the translation when the root is made
};

const TAutoRoot AutoRoots[] = {
    {catalog_guids::Exif, "Exif", false},
    {catalog_guids::TimeLine, "Time Line", true},
    {catalog_guids::Iptc, "Iptc", false},
    {catalog_guids::Extensions, "Extensions", true},
    {catalog_guids::MainVersions, "Main Versions", true},
    {catalog_guids::UnPropped, "Uncataloged", true},
};

// Values larger than this are not read from a file for a label (they then read as empty).
constexpr int LabelValueLimit = 1 << 16;

// The EXIF blocks the EXIF classifier looks a tag up in.
const TTifIFDTypes ExifBlocks{itBase, itExif, itInterExif};

// The record of the item's file: its name, medium and GUID, so that while the medium is absent its metadata
// file (ExifFileName) is the item's thumbnail file; the stored file stamp goes with it.
TOwnedPtr<TImageItem> ImageOf(const TCatalogItem& Item)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->SetGUID(Item.GUID());
    image->FileName = Item.FileName;
    image->SetMediumType(Item.MediumType);
    image->SetMediumName(Item.MediumName);
    image->SetMediumSerial(Item.MediumSerial);
    image->FileStamp = Item.FileStamp;
    return image;
}

// The metadata of the file a classifier reads (the record's ExifFileName). False, with nothing to label, for
// a file that is missing (quietly: an absent medium without a thumbnail) or whose metadata cannot be read
// (logged).
bool ReadMetadata(TImageItem& Image, TOwnedPtr<TTif>& Tif)
{
    const QString name = Image.ExifFileName();
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        qCDebug(lcCatalog).noquote() << "No file to classify for" << Image.FileName;
        return false;
    }
    Tif.reset(NewObject<TTif>(nullptr));
    Tif->FileName = name;
    Tif->DataSizeLimit = LabelValueLimit;
    try {
        Tif->Load(false, false);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The metadata of" << name << "cannot be read; no labels are made:"
                                       << e.Message();
        return false;
    }
}

// The default IPTC field reader: the record's own field value (repeated datasets as one list text).
QString ReadIPTCField(TImageItem& Image, const QString& FieldName) { return Image.IPTCValue(FieldName); }

struct TIPTCReaderSlot {
    std::mutex Lock;
    TIPTCValueReader Reader;
};

TIPTCReaderSlot& IPTCReaderSlot()
{
    static TIPTCReaderSlot slot;
    return slot;
}

// The label paths (caption, value) of the names whose value is not blank after trimming, all read before
// anything is written; a name whose reading fails is passed over (logged). ValueOf answers an empty list for
// a name the file does not carry.
template <class Read>
std::vector<QStringList> ValuePaths(const QStringList& Names, const char* Kind, const QString& FileName, Read ValueOf)
{
    std::vector<QStringList> paths;
    for (const QString& name : Names) {
        try {
            QStringList path = ValueOf(name);
            if (path.size() == 2 && !path[1].trimmed().isEmpty()) paths.push_back(std::move(path));
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "The" << Kind << "value" << name << "of" << FileName
                                           << "was passed over:" << e.Message();
        }
    }
    return paths;
}

// The extension of a file name with its dot, in upper case ("" without one).
QString UpperExtension(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

}  // namespace

TIPTCValueReader SetIPTCValueReader(TIPTCValueReader Reader)
{
    const std::lock_guard guard(IPTCReaderSlot().Lock);
    return std::exchange(IPTCReaderSlot().Reader, std::move(Reader));
}

TIPTCValueReader IPTCValueReader()
{
    const std::lock_guard guard(IPTCReaderSlot().Lock);
    return IPTCReaderSlot().Reader ? IPTCReaderSlot().Reader : TIPTCValueReader(ReadIPTCField);
}

// ---- Roots and labels by name ------------------------------------------------------------------------------

void TKVDM::InsertAutoProp(const QString& GUID, const QString& ParentGUID, const QString& Name)
{
    const QString owner = CurrentUserGUID();
    FDb->Named("Prop.Insert")
        .Bind("AGUID", GUID)
        .Bind("AParentGUID", ParentGUID)
        .Bind("AName", Name)
        .Bind("AValue", QStringLiteral("A"))
        .Bind("AQuick", qint64(0))
        .BindOptional("AUserGUID", owner.isEmpty() ? QString() : owner)
        .Execute();
}

bool TKVDM::EnumAutoRoot(const QString& GUID, TCatalogItemProp* Root)
{
    RequireCatalogue();
    RequireObject(Root, "label");
    for (const TAutoRoot& root : AutoRoots) {
        if (root.GUID.compare(GUID, Qt::CaseInsensitive) != 0) continue;
        if (EnumProp(root.GUID, Root)) return true;
        const QString name = QString::fromLatin1(root.Name);
        TOperation operation(*this);
        InsertAutoProp(root.GUID, AutoCatalogCategoryGUID, root.Translated ? TranslateText(name) : name);
        operation.Commit();
        return EnumProp(root.GUID, Root);
    }
    return false;
}

void TKVDM::EnumAutoProp(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop)
{
    RequireCatalogue();
    RequireObject(Prop, "label");
    if (EnumPropName(ParentGUID, Name, Prop)) return;
    const QString guid = TOMService::NewGUID();
    TOperation operation(*this);
    InsertAutoProp(guid, ParentGUID, Name);
    operation.Commit();
    EnumProp(guid, Prop);
}

void TKVDM::LinkAutoPath(TCatalogItem* Item, const QString& RootGUID, const QStringList& Path)
{
    try {
        TOperation operation(*this);
        TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
        QString parent = RootGUID;
        for (const QString& name : Path) {
            EnumAutoProp(parent, name, label.get());
            parent = label->GUID();
        }
        LinkPropToItem(Item, label.get(), false, false);
        operation.Commit();
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The automatic label" << Path.join(QStringLiteral(" > ")) << "of"
                                       << Item->FileName << "was not linked:" << e.Message();
    }
}

void TKVDM::LinkAutoPaths(TCatalogItem* Item, const QString& RootGUID, const std::vector<QStringList>& Paths)
{
    if (Paths.empty()) return;
    TOperation operation(*this);
    TOwnedPtr<TCatalogItemProp> root(NewObject<TCatalogItemProp>(nullptr));
    EnumAutoRoot(RootGUID, root.get());
    for (const QStringList& path : Paths) LinkAutoPath(Item, root->GUID(), path);
    operation.Commit();
}

// ---- The classifiers ---------------------------------------------------------------------------------------

void TKVDM::AutoStoreExifForItem(TCatalogItem* Item, const QStringList& TagNames)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOwnedPtr<TImageItem> image = ImageOf(*Item);
    TOwnedPtr<TTif> tif;
    if (!ReadMetadata(*image, tif) || !tif->HasExif()) return;
    const auto valueOf = [&](const QString& Name) -> QStringList {
        TTagEntry entry;
        if (!FindExifTagEntryByName(Name, entry)) return {};
        const TTifTag* tag = tif->FindTag(entry.Number, ExifBlocks);
        return tag ? QStringList{entry.Caption(), FormatTagValue(*tag, entry)} : QStringList();
    };
    LinkAutoPaths(Item, catalog_guids::Exif, ValuePaths(TagNames, "EXIF", tif->FileName, valueOf));
}

void TKVDM::AutoStoreTimeLineForItem(TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOwnedPtr<TImageItem> image = ImageOf(*Item);
    const bool present = image->MediumLoaded();
    // While the medium is absent the thumbnail file stands in for the image: none, no date.
    if (!present && !QFileInfo(image->ExifFileName()).isFile()) return;
    TDateTime date = image->GetPhotoDate();
    if (date == 0 && !present) date = Item->FileStamp;
    if (date == 0) return;
    // One day gives one label, whatever the time separator: the colons are literal.
    LinkAutoPaths(Item, catalog_guids::TimeLine,
                  {{FormatDateTime(QStringLiteral("yyyy"), date), FormatDateTime(QStringLiteral("mm (mmm)"), date),
                    FormatDateTime(QStringLiteral("yyyy':'mm':'dd"), date)}});
}

void TKVDM::AutoStoreIPTCForItem(TCatalogItem* Item, const QStringList& FieldNames)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOwnedPtr<TImageItem> image = ImageOf(*Item);
    TOwnedPtr<TTif> tif;
    if (!ReadMetadata(*image, tif) || !tif->HasIPTC()) return;
    const TIPTCValueReader read = IPTCValueReader();
    const auto valueOf = [&](const QString& Name) { return QStringList{IPTCTagDescription(Name), read(*image, Name)}; };
    // Every value is read before anything is written.
    const std::vector<QStringList> paths = ValuePaths(FieldNames, "IPTC", tif->FileName, valueOf);
    TOperation operation(*this);
    TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
    EnumPropsForItem(Item, labels.get(), false, true);
    for (int i = 0; i < labels->Count(); ++i)
        if (PropIsChildOf(labels->Items(i), catalog_guids::Iptc, true)) RemovePropFromItem(Item, labels->Items(i));
    LinkAutoPaths(Item, catalog_guids::Iptc, paths);
    operation.Commit();
}

void TKVDM::AutoStoreExtensionsForItem(TCatalogItem* Item, const QStringList& Extensions)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    const QString extension = UpperExtension(Item->FileName);
    if (extension.isEmpty()) return;
    for (const QString& listed : Extensions) {
        if (extension.compare(listed, Qt::CaseInsensitive) != 0) continue;
        LinkAutoPaths(Item, catalog_guids::Extensions, std::vector<QStringList>{QStringList{extension}});
        return;
    }
}

// ---- Links and the cataloguing state -----------------------------------------------------------------------

bool TKVDM::LinkPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool SubProps, bool Ancestors)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    if (!Prop) return false;
    if (Prop->GUID().compare(UnproppedLabelGUID, Qt::CaseInsensitive) == 0) {
        ResetToUnpropped(Item);
        return true;
    }
    TOperation operation(*this);
    QSet<QString> done;
    LinkPropTree(Item, Prop->GUID(), SubProps, done);
    if (Ancestors) {
        // From the nearest parent upwards, as far as there are label rows (a category has none).
        for (const QString& parent : AncestorGUIDs(Prop->GUID())) {
            if (!HasRow(FDb->Named("dsPropGUID").Bind("AGUID", parent))) break;
            LinkPropTree(Item, parent, SubProps, done);
        }
    }
    operation.Commit();
    return true;
}

void TKVDM::LinkPropTree(TCatalogItem* Item, const QString& GUID, bool SubProps, QSet<QString>& Done)
{
    QStringList labels{GUID};
    if (SubProps) labels << DescendantGUIDs(GUID);
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    for (const QString& guid : labels) {
        const QString key = guid.toUpper();
        if (Done.contains(key)) continue;
        Done.insert(key);
        label->SetGUID(guid);
        if (guid.compare(UnproppedLabelGUID, Qt::CaseInsensitive) == 0)
            ResetToUnpropped(Item);
        else
            AddPropToItem(Item, label.get());
    }
}

void TKVDM::SetAutoCataloged(TCatalogItem* Item, int State)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    TOperation operation(*this);
    BindKey(FDb->Named("Item.SetAutoCataloged"), Item->Key()).Bind("AState", qint64(State != 0 ? 1 : 0)).Execute();
    operation.Commit();
}

}  // namespace brs
