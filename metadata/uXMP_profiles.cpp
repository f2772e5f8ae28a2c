// Detail profiles: which XMP properties an editor shows, grouped, with their captions; and the default
// profile as data.
//
// Detail profiles: TMetaSchemaModel, TMetaSchemaGroup(s), TMetaSchemaItem(s), the default profile as data
// (Initialize, translated), LoadOrInitialize.
#include "uXMP_schema.h"

#include "ukvTif.h"

#include "foundation/settings/omPublic_translate.h"

#include <QFileInfo>

namespace brs {

// Builds the content of a detail profile as a tree: a model holds groups, and a group holds items
// that pair a caption with a property name and a read-only flag. The model creates its group
// collection in its constructor and frees it in its destructor, and a group does the same with its
// items. LoadOrInitialize is the entry that prefers a stored profile and falls back to Initialize,
// which fills the same tree from the built-in table.
BRS_PUBLISHED(TMetaSchemaItem,
    prop("Caption", &Self::Caption),
    prop("Description", &Self::Description),
    prop("MetaProperty", &Self::MetaProperty),
    prop("IsReadOnly", &Self::IsReadOnly).Default(false))

BRS_PUBLISHED(TMetaSchemaItems)

TMetaSchemaItems::TMetaSchemaItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TMetaSchemaItem::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TMetaSchemaGroup,
    prop("GroupName", &Self::GroupName),
    prop("Items", &Self::Items, &Self::SetItems))

TMetaSchemaGroup::TMetaSchemaGroup(TCollection* Collection)
    : TXOMObject(Collection), FItems(NewObject<TMetaSchemaItems>(QStringLiteral("Items"), this))
{
}

TMetaSchemaGroup::~TMetaSchemaGroup() { Free(FItems); }

BRS_PUBLISHED(TMetaSchemaGroups)

TMetaSchemaGroups::TMetaSchemaGroups(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TMetaSchemaGroup::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TMetaSchemaModel,
    prop("Groups", &Self::Groups, &Self::SetGroups))

TMetaSchemaModel::TMetaSchemaModel(TComponent* Owner)
    : TXOMModel(Owner), FGroups(NewObject<TMetaSchemaGroups>(QStringLiteral("Groups"), this))
{
}

TMetaSchemaModel::~TMetaSchemaModel() { Free(FGroups); }

namespace {

// The default detail profile: a row with a group name starts a group; the other rows are its items
// (caption, property, read-only). An empty caption stays empty: the editor shows the property's own.
const struct {
    // Non-null marks a heading row, whose other fields are not read. The first row must be a
    // heading, because item rows go into the group started last.
    const char* Group;
    const char* Caption;
    // Taken over as is, without translation, since it identifies the property and is not display
    // text.
    const char* Property;
    bool ReadOnly;
} DefaultProfile[] = {
    {"Descriptions", nullptr, nullptr, false},
    {nullptr, "Title", "dc:title", false},
    {nullptr, "", "photoshop:headline", false},
    {nullptr, "Description", "dc:description", false},
    {nullptr, "Keywords", "dc:subject", false},
    {nullptr, "Rating", "xap:rating", false},
    {nullptr, "Description Writer", "photoshop:CaptionWriter", false},
    {nullptr, "Date Content Created", "photoshop:DateCreated", false},
    {"Copyright", nullptr, nullptr, false},
    {nullptr, "Copyright Notice", "dc:rights", false},
    {nullptr, "Source / Original Copyrights", "photoshop:Source", false},
    {"Creator", nullptr, nullptr, false},
    {nullptr, "", "dc:creator", false},
    {nullptr, "Creator Job Title", "photoshop:AuthorsPosition", false},
    {nullptr, "", "Iptc4xmpCore:CreatorContactInfo", false},
    {"Image Content", nullptr, nullptr, false},
    {nullptr, "", "Iptc4xmpCore:Scene", false},
    {nullptr, "", "Iptc4xmpCore:SubjectCode", false},
    {nullptr, "", "Iptc4xmpCore:Location", false},
    {nullptr, "", "photoshop:City", false},
    {nullptr, "", "photoshop:State", false},
    {nullptr, "", "photoshop:Country", false},
    {nullptr, "Provider / Credits", "photoshop:Credit", false},
    {"Additional", nullptr, nullptr, false},
    {nullptr, "", "photoshop:instructions", false},
    {nullptr, "", "Iptc4xmpCore:IntellectualGenre", false},
    {nullptr, "", "xapRights:UsageTerms", false},
    {nullptr, "Job Identifier", "photoshop:TransmissionReference", false},
    {"Technical", nullptr, nullptr, false},
    {nullptr, "", "tiff:Make", true},
    {nullptr, "", "tiff:Model", true},
    {nullptr, "", "exif:FNumber", true},
    {nullptr, "", "exif:FocalLength", true},
    {nullptr, "", "exif:ExposureTime", true},
    {nullptr, "", "exif:ISOSpeedRatings", true},
    {nullptr, "", "exif:ColorSpace", true},
    {nullptr, "", "tiff:Orientation", true},
    {nullptr, "", "aux:Lens", true},
    {nullptr, "", "exif:Flash", true},
};

// The translation of a caption; the empty caption stays empty.
QString Translated(const char* Text)
{
    // A null pointer also gives an empty string here. Empty text returns before TranslateText, so
    // it never reaches the translation lookup.
    const QString text = QString::fromUtf8(Text);
    return text.isEmpty() ? text : TranslateText(text);
}

}  // namespace

void TMetaSchemaModel::Initialize()
{
    // Without this, a repeated call would append the default groups after the existing ones.
    FGroups->Clear();
    // Kept across iterations: it is the group that receives the item rows until the next heading.
    TMetaSchemaGroup* group = nullptr;
    for (const auto& row : DefaultProfile) {
        if (row.Group) {
            group = FGroups->Add();
            group->GroupName = Translated(row.Group);
            continue;
        }
        // Relies on an earlier heading row having set the group; there is no null check.
        TMetaSchemaItem* item = group->Items()->Add();
        item->Caption = Translated(row.Caption);
        item->MetaProperty = QString::fromLatin1(row.Property);
        item->IsReadOnly = row.ReadOnly;
    }
}

// Returns true only when the profile came from the file. False means the default profile is in
// place, whether the file was missing or unreadable; only the second case logs a warning.
bool TMetaSchemaModel::LoadOrInitialize(const QString& FileName)
{
    if (QFileInfo::exists(FileName)) {
        try {
            Load(FileName, true);
            return true;
        } catch (const Exception& e) {
            qCWarning(lcMetadata) << "The detail profile" << FileName << "cannot be read; the default profile is used:"
                                  << e.Message();
        }
    }
    // Reached for a missing file and after a caught Exception. Initialize clears the groups first,
    // so any that a failed load left behind do not mix with the defaults.
    Initialize();
    return false;
}

}  // namespace brs
