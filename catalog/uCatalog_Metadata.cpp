// TCatalog's labels and rating in image files: the label texts (names for dc:subject, path texts for
// pvn:TagString), writing them with the rating into XMP and IPTC, reading the rating and mapped fields back,
// rebuilding labels from path texts and keyword lists, the catalogue rows of a file's metadata, and the
// entries of automatic cataloguing.
//
// TCatalog's labels and rating in image files: the label path text (each path element quoted, the item quoted once
// more) and name text (private categories left out), writing them with the rating into XMP (dc:subject one element
// per label, pvn:TagString, xap:Rating) and IPTC, reading the rating back (RatingFromText), rebuilding labels from
// path texts (checked whole first: 1,000 paths, 64 elements, 255 characters per name) and keyword lists, the
// metadata rows under the write right, the automatic-cataloguing entries.
#include "kvOperation.h"
#include "uCatalog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/FileVersionUtils.h"
#include "metadata/uXMP.h"
#include "model/uImageSave.h"
#include "model/uWallSched_IPTC.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace brs {

namespace {

const QString DcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString XapNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString SubjectName = QStringLiteral("dc:subject");
const QString RatingName = QStringLiteral("xap:Rating");
const QString TagStringName = QStringLiteral("pvn:TagString");

// A text in double quotes with its quotes doubled.
QString Quoted(const QString& Text)
{
    QString inner = Text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// A path item of a label path text: each element quoted, joined by ",", and the whole quoted once more.
QString PathItem(const QStringList& Elements)
{
    QStringList quoted;
    for (const QString& element : Elements) quoted << Quoted(element);
    return Quoted(quoted.join(QLatin1Char(',')));
}

// The label names the packet's label text says were written into its keywords: the last element of each
// label path.
QStringList WrittenLabelNames(TXMP& XMP)
{
    const QString text = XMP.QuickGetProperty(PvnNamespaceURI, TagStringName).ToString();
    QStringList names;
    if (!TCatalog::IsValidPathString(text)) return names;
    for (const QString& item : FromCommaText(text.mid(2)))
        if (const QStringList elements = FromCommaText(item); !elements.isEmpty()) names << elements.last();
    return names;
}

// The keywords (dc:subject) with the label names the catalogue wrote before and the item no longer has
// taken out and the item's label names added; the file's other keywords stay, in their order.
void MergeLabelNames(TXMP& XMP, const QStringList& Names)
{
    const QStringList written = WrittenLabelNames(XMP);
    TMacroParam* subject = XMP.FindDesignProperty(DcNamespace, SubjectName);
    if (!subject && Names.isEmpty()) return;
    if (!subject) subject = XMP.AddParamToDesign(XMP.FindModelProperty(DcNamespace, SubjectName), true);
    if (!subject) return;
    TMacroParams* elements = subject->ArrayContent();
    QSet<QString> held;
    for (int i = elements->Count() - 1; i >= 0; --i) {
        const QString text = elements->Items(i)->StrContent();
        if (written.contains(text) && !Names.contains(text))
            elements->Delete(i);
        else
            held.insert(text);
    }
    for (const QString& name : Names)
        if (!held.contains(name)) {
            subject->AddArrayElement(name);
            held.insert(name);
        }
}

// The record of the file with its file information read.
TOwnedPtr<TImageItem> ImageOfFile(const QString& FileName)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    image->UpdateFileInfo(true);
    return image;
}

// The record's XMP (the image, or its ".xmp" side file); ImportIPTC as the record can take metadata.
void LoadRecordXMP(TXMP& XMP, TImageItem& Image, bool ImportIPTC)
{
    XMP.KeepUnknown = true;
    XMP.Silent = true;
    XMP.Load(Image.XMPFileName(), Image.ExifFileName(), ImportIPTC && Image.CanUpdateExif());
}

// The elements of the packet's dc:subject array (a plain value as one element).
QStringList SubjectElements(TXMP& XMP)
{
    QStringList elements;
    TMacroParam* param = XMP.FindDesignProperty(DcNamespace, SubjectName);
    if (!param) return elements;
    if (!IsArrayType(param->ParamType)) {
        if (!param->StrContent().isEmpty()) elements << param->StrContent();
        return elements;
    }
    for (int i = 0; i < param->ArrayContent()->Count(); ++i) elements << param->ArrayContent()->Items(i)->StrContent();
    return elements;
}

}  // namespace

// The rating a value text from a file gives: a number is rounded (halves to even) and kept within 0..5; any
// other text leaves the rating as it was.
int RatingFromText(const QString& Text, int Rating) { return StarsOfRatingText(Text).value_or(Rating); }

// ---- Label texts -----------------------------------------------------------------------------------------

QStringList TCatalog::PathElementsForProp(TCatalogItemProp* Prop)
{
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItemProp> row(NewObject<TCatalogItemProp>(nullptr));
    QStringList elements{module.EnumProp(Prop->GUID(), row.get()) ? row->PropName : Prop->PropName};
    TStringList ancestors;
    EnumParentGUIDsForProp(Prop, &ancestors);
    for (int i = 0; i < ancestors.Count(); ++i) {
        TOwnedPtr<TCatalogItemProp> parent(NewObject<TCatalogItemProp>(nullptr));
        if (module.EnumProp(ancestors[i], parent.get())) {
            elements.prepend(parent->PropName);
            continue;
        }
        TOwnedPtr<TCatalogItemProps> category(NewObject<TCatalogItemProps>(QString()));
        category->SetGUID(ancestors[i]);
        if (module.ReadPropsFromDatabase(category.get(), false)) elements.prepend(category->Name());
    }
    return elements;
}

QString TCatalog::PathNameForProp(TCatalogItemProp* Prop, const QString& Separator, bool LabelLast)
{
    if (!Prop) return QString();
    QStringList elements = PathElementsForProp(Prop);
    const QString name = elements.takeLast();
    if (elements.isEmpty()) return name;
    const QString path = elements.join(Separator);
    return LabelLast ? name + QStringLiteral(" (") + path + QLatin1Char(')') : path + Separator + name;
}

QStringList TCatalog::ItemLabelTexts(TCatalogItem* Item, bool NameMode, bool IncludeAutomatic)
{
    QStringList texts;
    if (!Item) return texts;
    TKVDM& module = RequireDataModule();
    if (NameMode) RefreshCategories();
    TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>(QString()));
    module.EnumPropsForItem(Item, labels.get(), false, true);
    for (int i = 0; i < labels->Count(); ++i) {
        TCatalogItemProp* label = labels->Items(i);
        if (label->PropValue.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0) continue;
        if (label->IsAutoProp() && !IncludeAutomatic) continue;
        if (NameMode) {
            const QStringList ancestors = module.AncestorGUIDs(label->GUID());
            const QString categoryGUID = ancestors.isEmpty() ? QString() : ancestors.last();
            bool hidden = false;
            for (TCatalogItemProps* category : Categories())
                if (category && SameGUID(category->GUID(), categoryGUID)) hidden = category->IsPrivate;
            if (!hidden) texts << label->PropName;
        } else {
            texts << PathItem(PathElementsForProp(label));
        }
    }
    return texts;
}

QString TCatalog::ItemPropsAsString(TCatalogItem* Item, bool NameMode, bool IncludeAutomatic)
{
    const QStringList texts = ItemLabelTexts(Item, NameMode, IncludeAutomatic);
    if (NameMode) return texts.join(QLatin1Char(','));
    if (texts.isEmpty()) return QString();
    return QString::number(std::clamp(Item->Rating, 0, 5)) + QLatin1Char(':') + texts.join(QStringLiteral(", "));
}

bool TCatalog::IsValidPathString(const QString& Text)
{
    return Text.size() >= 3 && Text.at(0).isDigit() && Text.at(0).unicode() < 128 && Text.at(1) == QLatin1Char(':');
}

// ---- Rebuilding labels -------------------------------------------------------------------------------------

TCatalogItemProps* TCatalog::CategoryNamed(const QString& Name) const
{
    for (TCatalogItemProps* category : Categories())
        if (category && category->Name() == Name) return category;
    return nullptr;
}

TOwnedPtr<TCatalogItemProp> TCatalog::FindOrMakeLabel(const QString& ParentGUID, const QString& Name,
                                                      const QString& Value)
{
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    if (RequireDataModule().EnumPropName(ParentGUID, Name, label.get())) return label;
    label->SetGUID(TOMService::NewGUID());
    label->PropName = Name;
    label->PropValue = Value;
    StorePropToDatabase(label.get(), ParentGUID, true);
    return label;
}

bool TCatalog::ReConstructFromPathString(const QString& FileName, const QString& Text)
{
    if (Text.size() < 2 || !IsValidPathString(Text)) return false;
    // The whole text is read and checked before anything is made.
    const QStringList items = FromCommaText(Text.mid(2));
    if (items.size() > MaxPathTextItems) {
        qCWarning(lcCatalog).noquote() << "The label text of" << FileName << "holds more than" << MaxPathTextItems
                                       << "labels; nothing was read";
        return false;
    }
    std::vector<QStringList> paths;
    for (const QString& item : items) {
        const QStringList elements = FromCommaText(item);
        if (elements.size() > MaxPathTextElements ||
            std::any_of(elements.begin(), elements.end(),
                        [](const QString& e) { return e.size() > MaxPathTextNameLength; })) {
            qCWarning(lcCatalog).noquote() << "The label text of" << FileName << "holds a label path deeper than"
                                           << MaxPathTextElements << "or a name longer than"
                                           << MaxPathTextNameLength << "characters; nothing was read";
            return false;
        }
        paths.push_back(elements);
    }
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TImageItem> image = ImageOfFile(FileName);
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    Transaction applying(module.Db());
    if (!FindOrAddImageItem(image.get(), item.get(), false)) return false;
    item->Rating = std::min(Text.at(0).digitValue(), 5);
    module.StoreItemToDataBase(item.get(), 0);
    bool linked = false;
    for (const QStringList& path : paths) {
        TCatalogItemProps* category = path.size() >= 2 ? CategoryNamed(TranslateText(path.first())) : nullptr;
        if (!category) continue;
        // A blank name makes no label.
        if (std::any_of(path.begin() + 1, path.end(), [](const QString& e) { return e.trimmed().isEmpty(); }))
            continue;
        TOwnedPtr<TCatalogItemProp> label;
        QString parent = category->GUID();
        for (qsizetype i = 1; i < path.size(); ++i) {
            label = FindOrMakeLabel(parent, path.at(i), QString());
            parent = label->GUID();
        }
        AddPropToItem(item.get(), label.get(), false, false);
        linked = true;
    }
    applying.Commit();
    return linked;
}

void TCatalog::ReConstructFromKeywordList(TCatalogItem* Item, const QString& ParentGUID, const QStringList& Names)
{
    if (!Item) return;
    const QString parent = ParentGUID.isEmpty() ? catalog_guids::Keywords : ParentGUID;
    TKVDM& module = RequireDataModule();
    Transaction applying(module.Db());
    // The labels are found or made first and linked together afterwards: linking them one by one read the
    // item's links again for each, which took minutes for a file with thousands of keywords.
    QStringList labels;
    for (const QString& name : Names) {
        if (name.trimmed().isEmpty()) continue;
        if (name.size() > MaxPathTextNameLength) {
            qCWarning(lcCatalog).noquote() << "A keyword of" << Item->FileName << "longer than"
                                           << MaxPathTextNameLength << "characters was passed over";
            continue;
        }
        labels << FindOrMakeLabel(parent, name, QString())->GUID();
    }
    module.LinkPropsToItem(Item, labels);
    applying.Commit();
}

void TCatalog::ReConstructFromKeywords(TCatalogItem* Item, const QString& ParentGUID, const QString& Keywords)
{
    if (!Item || Keywords.trimmed().isEmpty()) return;
    ReConstructFromKeywordList(Item, ParentGUID, Keywords.split(QLatin1Char(',')));
}

void TCatalog::ReConstructFromIPTCKeywords(const QString& FileName, const QString& ParentGUID)
{
    TOwnedPtr<TImageItem> image = ImageOfFile(FileName);
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!FindOrAddImageItem(image.get(), item.get(), false)) return;
    // The repeated dataset's values, a value with a comma kept whole.
    const QString keywords = image->IPTCValue(QStringLiteral("Keywords"));
    if (!keywords.trimmed().isEmpty()) ReConstructFromKeywordList(item.get(), ParentGUID, IPTCListValues(keywords));
}

void TCatalog::ReConstructFromXMPKeywords(const QString& FileName, const QString& ParentGUID)
{
    TOwnedPtr<TImageItem> image = ImageOfFile(FileName);
    if (!image->MediumLoaded()) return;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!FindOrAddImageItem(image.get(), item.get(), false)) return;
    TXMP xmp(true);
    LoadRecordXMP(xmp, *image, false);
    // Each array element is one keyword, a keyword with a comma kept whole.
    ReConstructFromKeywordList(item.get(), ParentGUID, SubjectElements(xmp));
}

bool TCatalog::ReConstructFromXMP(const QString& FileName)
{
    TOwnedPtr<TImageItem> image = ImageOfFile(FileName);
    if (!image->MediumLoaded()) return false;
    TXMP xmp(true);
    LoadRecordXMP(xmp, *image, false);
    const QString text = xmp.QuickGetProperty(PvnNamespaceURI, TagStringName).ToString();
    return IsValidPathString(text) && ReConstructFromPathString(FileName, text);
}

bool TCatalog::ReConstructFromIPTC(const QString& FileName)
{
    TOwnedPtr<TImageItem> image = ImageOfFile(FileName);
    if (!image->MediumLoaded()) return false;
    return ReConstructFromPathString(FileName, image->IPTCValue(QStringLiteral("SubRef")));
}

// ---- Writing and reading files -----------------------------------------------------------------------------

bool TCatalog::WriteItemToXMP(TCatalogItem* Item, bool WithLabels)
{
    if (!Item) return false;
    TOwnedPtr<TImageItem> image = ImageOfFile(Item->FileName);
    if (!image->MediumLoaded()) return false;
    const QStringList names = WithLabels ? ItemLabelTexts(Item, true, false) : QStringList();
    const QString pathText = WithLabels ? ItemPropsAsString(Item, false, true) : QString();
    // An item whose labels are all private leaves the keywords as they are.
    const bool onlyPrivate = WithLabels && names.isEmpty() && !ItemLabelTexts(Item, false, false).isEmpty();
    const auto setValues = [&](TXMP& XMP) {
        if (WithLabels) {
            if (!onlyPrivate) MergeLabelNames(XMP, names);
            XMP.QuickSetProperty(PvnNamespaceURI, TagStringName, pathText);
        }
        XMP.QuickSetProperty(XapNamespace, RatingName, Item->Rating);
    };
    // The file's own packet gets the labels and rating and nothing else: no IPTC values carried over, no
    // marks of this program. Of the mirrors only the EXIF rating tags the image holds follow the rating, also
    // when the packet lives in a side file (other programs read the stars from the image).
    TXMP xmp(true);
    LoadRecordXMP(xmp, *image, false);
    xmp.StampSaves = false;
    xmp.SyncRating = image->CanUpdateExif();
    setValues(xmp);
    // A packet kept beside the catalogue's copy of an image that cannot take it may need its folder.
    const QString target = image->XMPFileName();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString reason;
    if (!SaveXMPPacket(xmp, target, image->ExifFileName(), false, &reason))
        qCWarning(lcCatalog).noquote() << "The labels and rating of" << Item->FileName << "were not written:" << reason;
    // The catalogue's rows take in the image's IPTC values as well, as a packet loaded to be read does.
    TXMP rows(true);
    LoadRecordXMP(rows, *image, true);
    setValues(rows);
    WriteXMPTagsForItem(Item, &rows);
    return false;
}

bool TCatalog::WriteItemToIPTC(TCatalogItem* Item)
{
    if (!Item) return false;
    TOwnedPtr<TImageItem> image = ImageOfFile(Item->FileName);
    if (!image->CanUpdateExif() || !image->MediumLoaded()) return false;
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    if (!tags->ReadFromFile(image->ExifFileName(), false)) return false;
    tags->AddIPTCValue(QStringLiteral("OriginatingProgram"), ProgramTitle());
    tags->AddIPTCValue(QStringLiteral("ProgramVersion"), VersionCode);
    tags->AddIPTCValue(QStringLiteral("Urgency"), QString::number(Item->Rating));
    if (!tags->WriteToFile(image->FileName))
        qCWarning(lcCatalog).noquote() << "The rating of" << Item->FileName << "was not written to its IPTC data";
    return false;
}

bool TCatalog::FindOrAddItemOf(TImageItem* Image, TCatalogItem* Item)
{
    return FindItemCombined(TMediumKey::Of(Image), Item, false, phtNone) || FindOrAddImageItem(Image, Item, false);
}

bool TCatalog::WriteXMPTagsToImage(TImageItem* Image)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (Image && FindOrAddItemOf(Image, item.get())) WriteItemToXMP(item.get(), true);
    return false;
}

bool TCatalog::WriteIPTCTagsToImage(TImageItem* Image)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (Image && FindOrAddItemOf(Image, item.get())) WriteItemToIPTC(item.get());
    return false;
}

bool TCatalog::ReadXMPForItem(TCatalogItem* Item)
{
    if (!Item) return false;
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    Item->PushToImage(image.get(), false);
    if (!image->MediumLoaded()) return false;
    TXMP xmp(true);
    LoadRecordXMP(xmp, *image, true);
    xmp.ImportExifFromFile(image->ExifFileName());
    image->MapFromXMP(&xmp, false);
    Item->PopFromImage(image.get(), true);
    const Variant rating = xmp.QuickGetProperty(XapNamespace, RatingName);
    Item->Rating = RatingFromText(rating.IsEmpty() || rating.IsNull() ? QStringLiteral("0") : rating.ToString(),
                                  Item->Rating);
    StoreItemToDataBase(Item, false);
    WriteXMPTagsForItem(Item, &xmp);
    return false;
}

bool TCatalog::ReadIPTCForItem(TCatalogItem* Item)
{
    if (!Item) return false;
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    Item->PushToImage(image.get(), false);
    if (!image->MediumLoaded()) return false;
    const bool read = image->ReadFromIPTC(false);
    Item->PopFromImage(image.get(), true);
    Item->Rating = RatingFromText(image->IPTCValue(QStringLiteral("Urgency")), Item->Rating);
    StoreItemToDataBase(Item, false);
    return read;
}

// ---- Catalogue rows of a file's metadata ----------------------------------------------------------------------

bool TCatalog::WriteXMPTagsForItem(TCatalogItem* Item, TXMP* XMP)
{
    if (!Item || !XMP || !MayWriteCatalogue()) return false;
    return RequireDataModule().WriteXMPTagsForItem(Item, XMP);
}

bool TCatalog::WriteXMPForItem(TCatalogItem* Item)
{
    if (!Item || !MayWriteCatalogue()) return false;
    TXMP xmp(false);
    xmp.Silent = true;
    xmp.Load(Item->XMPFileName(), Item->ExifFileName(), Item->CanUpdateExif());
    WriteXMPTagsForItem(Item, &xmp);
    return false;
}

bool TCatalog::WriteIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags)
{
    if (!Item || !Tags || !MayWriteCatalogue()) return false;
    return RequireDataModule().WriteIPTCTagsForItem(Item, Tags);
}

bool TCatalog::EnumIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags)
{
    return Item && Tags && RequireDataModule().EnumIPTCTagsForItem(Item, Tags);
}

void TCatalog::SyncIPTC() { RequireDataModule().SyncIPTC(); }

// ---- Automatic cataloguing ----------------------------------------------------------------------------------

void TCatalog::AutoStoreExifForItem(TCatalogItem* Item, const QStringList& FieldList)
{
    if (Item) RequireDataModule().AutoStoreExifForItem(Item, FieldList);
}

void TCatalog::AutoStoreTimeLineForItem(TCatalogItem* Item)
{
    if (Item) RequireDataModule().AutoStoreTimeLineForItem(Item);
}

void TCatalog::AutoStoreIPTCForItem(TCatalogItem* Item, const QStringList& FieldList)
{
    if (Item) RequireDataModule().AutoStoreIPTCForItem(Item, FieldList);
}

void TCatalog::AutoStoreExtensionsForItem(TCatalogItem* Item, const QStringList& Extensions)
{
    if (Item) RequireDataModule().AutoStoreExtensionsForItem(Item, Extensions);
}

}  // namespace brs
