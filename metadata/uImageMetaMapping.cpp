// Field mappings: the records, their list and model, the default rows of the image record's two lists and
// the lists themselves.
#include "uImageMetaMapping.h"
#include "uXMP_schema.h"

#include <mutex>

namespace brs {

// Pairs fields of the image record with metadata fields and keeps two process-wide lists of such
// pairs, one for IPTC and one for XMP. Both lists hang on static pointers under one mutex:
// whichever function needs them first builds the two together and fills them from constant rows.
// The schema prefixes in those rows are turned into namespace URIs while filling, so the records
// hold URIs.
BRS_PUBLISHED(TImageMetaMapping,
    prop("ImageField", &Self::ImageField),
    prop("NameSpace", &Self::NameSpace),
    prop("MetaField", &Self::MetaField))

BRS_PUBLISHED(TImageMetaMappings)

TImageMetaMappings::TImageMetaMappings(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageMetaMapping::StaticClass(), Name, {}, Owner)
{
}

TImageMetaMapping* TImageMetaMappings::AddMapping(const QString& ImageField, const QString& NameSpace,
                                                  const QString& MetaField)
{
    TImageMetaMapping* mapping = Add();
    mapping->ImageField = ImageField;
    mapping->NameSpace = NameSpace;
    mapping->MetaField = MetaField;
    return mapping;
}

// A field may be mapped more than once. With the default IPTC rows "udf2" finds the ByLine row and
// not the later ImageCredit row, so a caller that wants each target has to walk the list itself.
TImageMetaMapping* TImageMetaMappings::FindImageField(const QString& ImageField) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ImageField.compare(ImageField, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

BRS_PUBLISHED(TImageMetaMappingModel,
    prop("Mappings", &Self::Mappings, &Self::SetMappings))

TImageMetaMappingModel::TImageMetaMappingModel(TComponent* Owner)
    : TXOMModel(Owner), FMappings(NewObject<TImageMetaMappings>(QStringLiteral("Mappings"), this))
{
}

TImageMetaMappingModel::~TImageMetaMappingModel() { Free(FMappings); }

namespace {

// The default rows: record field, schema prefix (empty for IPTC), metadata field.
const struct {
    const char* ImageField;
    const char* Prefix;
    const char* MetaField;
} IPTCDefaults[] = {{"ImageName", "", "ObjectName"},
                    {"ImageDescription", "", "ImageCaption"},
                    {"UDF1", "", "Copyright"},
                    {"UDF2", "", "ByLine"},
                    {"UDF2", "", "ImageCredit"}},
  XMPDefaults[] = {{"ImageName", "photoshop", "photoshop:headline"},
                   {"ImageDescription", "dc", "dc:description"},
                   {"UDF1", "dc", "dc:rights"},
                   {"UDF2", "photoshop", "photoshop:credit"},
                   {"UDF2", "dc", "dc:creator"}};

// Guards the two pointers, not the lists behind them. The accessors release it on return, so no
// caller may keep a list beyond FreeImageMappings.
std::mutex ImageMappingsLock;
TImageMetaMappings* IPTCList = nullptr;
TImageMetaMappings* XMPList = nullptr;

void CreateUnlocked()
{
    // The lists are made and cleared together, so testing one is enough. The caller holds
    // ImageMappingsLock, and a std::mutex must not be locked again by the same thread.
    if (IPTCList) return;
    IPTCList = NewObject<TImageMetaMappings>(QStringLiteral("ImageIPTCMapping"), nullptr);
    XMPList = NewObject<TImageMetaMappings>(QStringLiteral("ImageXMPMapping"), nullptr);
    FillDefaultImageMappings(IPTCList, XMPList);
}

}  // namespace

// Rows are only appended, so a second call on the same lists doubles them.
void FillDefaultImageMappings(TImageMetaMappings* IPTCMapping, TImageMetaMappings* XMPMapping)
{
    for (const auto& row : IPTCDefaults)
        IPTCMapping->AddMapping(QString::fromLatin1(row.ImageField), QString(), QString::fromLatin1(row.MetaField));
    for (const auto& row : XMPDefaults)
        XMPMapping->AddMapping(QString::fromLatin1(row.ImageField),
                               BuiltInNamespaceURI(QString::fromLatin1(row.Prefix)),
                               QString::fromLatin1(row.MetaField));
}

TImageMetaMappings* ImageIPTCMapping()
{
    const std::lock_guard lock(ImageMappingsLock);
    CreateUnlocked();
    return IPTCList;
}

TImageMetaMappings* ImageXMPMapping()
{
    const std::lock_guard lock(ImageMappingsLock);
    CreateUnlocked();
    return XMPList;
}

void CreateImageMappings()
{
    const std::lock_guard lock(ImageMappingsLock);
    CreateUnlocked();
}

void FreeImageMappings()
{
    const std::lock_guard lock(ImageMappingsLock);
    if (IPTCList) Free(IPTCList);
    if (XMPList) Free(XMPList);
    // With both pointers at null a later accessor builds new lists instead of returning freed
    // ones.
    IPTCList = XMPList = nullptr;
}

}  // namespace brs
