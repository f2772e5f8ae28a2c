// The built-in XMP schema as XMPModel holds it after the unit's start: namespaces, properties, kinds, data
// and edit types, defaults, value lists, structures and language alternatives; and the tag mapping derived
// from it. The expected rows are written out here by hand.
#include "XMPSchemaFixture.h"

#include <QSet>
#include <vector>

namespace brs::macros {
namespace {

using test::FixedSchemaTime;
using test::XMPUnitTest;

class XMPSchema : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
    static TMacroParam* Property(const char* Prefix, const char* Name)
    {
        TMacroParam* p = XMPModel->FindIdCommand(QString::fromLatin1(Prefix), QString::fromLatin1(Name), false);
        EXPECT_NE(p, nullptr) << Name;
        return p;
    }
    // Caption and value of each value-list row.
    static std::vector<std::pair<QString, QString>> Values(const TMacroParam* Param)
    {
        std::vector<std::pair<QString, QString>> rows;
        for (int i = 0; i < Param->ValidValues()->Count(); ++i) {
            const TMacroParam* v = Param->ValidValues()->Items(i);
            rows.emplace_back(v->ParamName, v->ParamContent.IsEmpty() ? QStringLiteral("<unassigned>") : v->ParamContent.ToString());
        }
        return rows;
    }
    static QStringList Commands(TMacroParams* List)
    {
        QStringList names;
        for (int i = 0; i < List->Count(); ++i) names << List->Items(i)->ParamCommand;
        return names;
    }
};

TEST_F(XMPSchema, HasTheThirteenNamespacesInOrder)
{
    const struct {
        const char* Caption;
        const char* Prefix;
        const char* Uri;
        int Properties;
    } expected[] = {
        {"Dublin Core Schema", "dc", "http://purl.org/dc/elements/1.1/", 15},
        {"Photoshop Schema", "photoshop", "http://ns.adobe.com/photoshop/1.0/", 14},
        {"XMP Basic Schema", "xap", "http://ns.adobe.com/xap/1.0/", 11},
        {"XMP Right Management Schema", "xapRights", "http://ns.adobe.com/xap/1.0/rights/", 5},
        {"XMP Media Management Schema", "xapMM", "http://ns.adobe.com/xap/1.0/mm/", 13},
        {"XMP Basic Job Ticket Schema", "xapBJ", "http://ns.adobe.com/xap/1.0/bj/", 1},
        {"XMP Paged-Text Schema", "xapTPg", "http://ns.adobe.com/xap/1.0/t/pg/", 2},
        {"Adobe PDF Schema", "pdf", "http://ns.adobe.com/pdf/1.3/", 3},
        {"Tiff Properties Schema", "tiff", "http://ns.adobe.com/tiff/1.0/", 25},
        {"EXIF-specific Properties Schema", "exif", "http://ns.adobe.com/exif/1.0/", 53},
        {"EXIF-Additional Properties Schema", "aux", "http://ns.adobe.com/exif/1.0/aux/", 2},
        {"IPTC Core XMP Schema", "Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", 6},
        {"Tamsor Core Schema", "pvn", "urn:velkin:tamsor:core:1.0/", 2},
    };
    EXPECT_EQ(XMPModel->ModelName, "XMP - eXtensible Metadata Platform");
    ASSERT_EQ(XMPModel->Params()->Count(), 13);
    int total = 0;
    for (int i = 0; i < 13; ++i) {
        const TMacroParam* group = XMPModel->Params()->Items(i);
        EXPECT_EQ(group->ParamName, expected[i].Caption);
        EXPECT_EQ(group->ParamCommand, expected[i].Prefix);
        EXPECT_EQ(group->Id, expected[i].Prefix);
        EXPECT_EQ(group->ParamType, ptGroup);
        EXPECT_EQ(group->ParamContent.ToString(), expected[i].Uri);
        EXPECT_EQ(BuiltInNamespaceURI(expected[i].Prefix), expected[i].Uri);
        EXPECT_EQ(group->SubParams()->Count(), expected[i].Properties) << expected[i].Prefix;
        total += group->SubParams()->Count();
        for (int p = 0; p < group->SubParams()->Count(); ++p) {
            const TMacroParam* property = group->SubParams()->Items(p);
            EXPECT_TRUE(property->ParamCommand.startsWith(QString::fromLatin1(expected[i].Prefix) + ':'))
                << property->ParamCommand.toStdString();
            EXPECT_FALSE(property->ParamName.isEmpty()) << property->ParamCommand.toStdString();
        }
    }
    EXPECT_EQ(total, 152);
    EXPECT_EQ(QString::fromLatin1(PvnNamespaceURI), "urn:velkin:tamsor:core:1.0/");
}

// One row per kind, data type and edit type, with the columns the schema gives them.
TEST_F(XMPSchema, PropertiesHaveTheirKindsTypesAndTags)
{
    const struct {
        const char* Prefix;
        const char* Name;
        TMacroParamType Type;
        TMacroParamDataType Data;
        TMacroParamEditType Edit;
        const char* Id;
        int Tag;
    } rows[] = {
        {"dc", "dc:creator", ptSequence, dtString, etDefault, "dc", 80},
        {"dc", "dc:subject", ptBag, dtString, etDefault, "dc", 25},
        {"dc", "dc:title", ptAlternative, dtString, etDefault, "dc", 5},
        {"dc", "dc:description", ptAlternative, dtString, etMemo, "dc", 120},
        {"dc", "dc:date", ptSequence, dtDateTime, etDefault, "dc", 0},
        {"dc", "dc:format", ptVariable, dtString, etComboBoxText, "dc", 0},
        {"photoshop", "photoshop:Urgency", ptVariable, dtInteger, etDefault, "photoshop", 10},
        {"photoshop", "photoshop:DateCreated", ptVariable, dtDateTime, etDefault, "photoshop", 55},
        {"photoshop", "photoshop:Instructions", ptVariable, dtString, etMemo, "photoshop", 40},
        {"xap", "xap:BaseURL", ptVariable, dtString, etURL, "xap", 0},
        {"xap", "xap:Rating", ptVariable, dtInteger, etComboBox, "xap", 0},
        {"xap", "xap:Thumbnails", ptAlternative, dtUnknown, etDefault, "xapGImg", 0},
        {"xapRights", "xapRights:Marked", ptVariable, dtBoolean, etDefault, "xapRights", 0},
        {"xapMM", "xapMM:DocumentID", ptVariable, dtString, etURI, "xapMM", 0},
        {"xapMM", "xapMM:DerivedFrom", ptStructure, dtUnknown, etDefault, "stRef", 0},
        {"xapMM", "xapMM:History", ptSequence, dtUnknown, etDefault, "stEvt", 0},
        {"xapMM", "xapMM:RenditionClass", ptVariable, dtString, etComboBoxText, "xapMM", 0},
        {"xapBJ", "xapBJ:JobRef", ptStructure, dtUnknown, etDefault, "stJob", 0},
        {"xapTPg", "xapTPg:MaxPageSize", ptStructure, dtUnknown, etDefault, "stDim", 0},
        {"pdf", "pdf:Keywords", ptVariable, dtString, etCommaText, "pdf", 0},
        {"tiff", "tiff:XResolution", ptVariable, dtString, etRational, "tiff", 282},
        {"tiff", "tiff:WhitePoint", ptSequence, dtString, etRational, "tiff", 318},
        {"tiff", "tiff:YCbCrSubSampling", ptSequence, dtInteger, etComboBox, "tiff", 530},
        {"tiff", "tiff:Copyright", ptAlternative, dtString, etDefault, "tiff", 33432},
        {"exif", "exif:ExifVersion", ptVariable, dtString, etComboBoxText, "exif", 36864},
        {"exif", "exif:Flash", ptStructure, dtUnknown, etDefault, "exif", 37385},
        {"exif", "exif:MakerNote", ptVariable, dtString, etMemo, "exif", 0},
        {"exif", "exif:ISOSpeedRatings", ptSequence, dtInteger, etDefault, "exif", 34855},
        {"aux", "aux:Lens", ptVariable, dtString, etDefault, "aux", 0},
        {"Iptc4xmpCore", "Iptc4xmpCore:CreatorContactInfo", ptStructure, dtUnknown, etDefault, "Iptc4xmpCore", 0},
        {"Iptc4xmpCore", "Iptc4xmpCore:Scene", ptBag, dtString, etComboBox, "Iptc4xmpCore", 0},
        {"Iptc4xmpCore", "Iptc4xmpCore:SubjectCode", ptBag, dtString, etComboBoxText, "Iptc4xmpCore", 12},
        {"pvn", "pvn:TagStructure", ptBag, dtUnknown, etDefault, "pvn", 0},
    };
    for (const auto& r : rows) {
        const TMacroParam* p = Property(r.Prefix, r.Name);
        if (!p) continue;
        EXPECT_EQ(p->ParamType, r.Type) << r.Name;
        EXPECT_EQ(p->DataType, r.Data) << r.Name;
        EXPECT_EQ(p->EditType, r.Edit) << r.Name;
        EXPECT_EQ(p->Id, r.Id) << r.Name;
        EXPECT_EQ(p->Tag, r.Tag) << r.Name;
    }
    // Arrays of structures carry the structure's URI and make structure elements; the structures of exif
    // and IPTC Core have no URI of their own.
    EXPECT_EQ(Property("xapMM", "xapMM:History")->ParamContent.ToString(), "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#");
    EXPECT_EQ(Property("xapMM", "xapMM:History")->ArrayElementParamType, ptStructure);
    EXPECT_EQ(Property("xap", "xap:Thumbnails")->ParamContent.ToString(), "http://ns.adobe.com/xap/1.0/g/img/");
    EXPECT_EQ(Property("exif", "exif:Flash")->ParamContent.ToString(), "");
    EXPECT_EQ(Property("dc", "dc:creator")->ArrayElementParamType, ptVariable);
    // The Part's spelling of the e-mail field binds.
    EXPECT_NE(Property("Iptc4xmpCore", "Iptc4xmpCore:CreatorContactInfo")->CustomParams()->FindCommand("Iptc4xmpCore:CiEMailWork", false), nullptr);
}

TEST_F(XMPSchema, DefaultsFollowTheTypes)
{
    EXPECT_EQ(Property("photoshop", "photoshop:Urgency")->ParamContent.ToInt(), 1);
    EXPECT_EQ(Property("tiff", "tiff:Orientation")->ParamContent.ToInt(), 1);
    EXPECT_EQ(Property("tiff", "tiff:ImageWidth")->ParamContent.VarType(), varInteger);
    EXPECT_EQ(Property("tiff", "tiff:ImageWidth")->ParamContent.ToInt(), 0);
    EXPECT_TRUE(Property("xap", "xap:Rating")->ParamContent.IsEmpty());
    EXPECT_EQ(Property("Iptc4xmpCore", "Iptc4xmpCore:Scene")->ParamContent.ToString(), "011900");
    EXPECT_EQ(Property("xapMM", "xapMM:DocumentID")->ParamContent.ToString(), "uuid:");
    EXPECT_EQ(Property("xap", "xap:BaseURL")->ParamContent.ToString(), "http://");
    EXPECT_EQ(Property("dc", "dc:coverage")->ParamContent.ToString(), "");
    EXPECT_EQ(Property("xapRights", "xapRights:Marked")->ParamContent.ToBool(), false);
    const Variant created = Property("xap", "xap:CreateDate")->ParamContent;
    EXPECT_EQ(created.VarType(), varDate);
    EXPECT_DOUBLE_EQ(created.ToDouble(), FixedSchemaTime);
    // Structure fields: the rendition class and the unit have their own defaults.
    TMacroParam* ref = Property("xapMM", "xapMM:DerivedFrom");
    EXPECT_EQ(ref->CustomParams()->FindCommand("stRef:renditionClass", false)->ParamContent.ToString(), "default");
    EXPECT_EQ(ref->CustomParams()->FindCommand("stRef:instanceID", false)->ParamContent.ToString(), "uuid:");
    TMacroParam* size = Property("xapTPg", "xapTPg:MaxPageSize");
    EXPECT_EQ(size->CustomParams()->FindCommand("stDim:unit", false)->ParamContent.ToString(), "inch");
    EXPECT_EQ(size->CustomParams()->FindCommand("stDim:w", false)->ParamContent.VarType(), varDouble);
    TMacroParam* format = Property("xap", "xap:Thumbnails")->CustomParams()->FindCommand("xapGImg:format", false);
    EXPECT_EQ(format->ParamType, ptConstant);
    EXPECT_EQ(format->ParamContent.ToString(), "JPEG");
    // Default elements of the integer sequences.
    const auto elements = [](TMacroParam* p) {
        QStringList texts;
        for (int i = 0; i < p->ArrayContent()->Count(); ++i) texts << p->ArrayContent()->Items(i)->ParamContent.ToString();
        return texts.join(',');
    };
    EXPECT_EQ(elements(Property("tiff", "tiff:YCbCrSubSampling")), "2,2");
    EXPECT_EQ(elements(Property("exif", "exif:ComponentsConfiguration")), "4,5,6,0");
}

TEST_F(XMPSchema, ValueListsAreInTheirOrder)
{
    using Rows = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(Values(Property("xap", "xap:Rating")),
              (Rows{{"no rating", "<unassigned>"}, {"no star", "0"}, {"1 star", "1"}, {"2 stars", "2"},
                    {"3 stars", "3"}, {"4 stars", "4"}, {"5 stars", "5"}}));
    EXPECT_EQ(Values(Property("tiff", "tiff:Orientation")),
              (Rows{{"Normal", "1"}, {"Rotated 180°", "3"}, {"Counter Clockwise 90°", "6"}, {"Clockwise 90°", "8"},
                    {"Normal Flipped", "2"}, {"Rotated 180° Flipped", "4"}, {"Counter Clockwise 90° Flipped", "5"},
                    {"Clockwise 90° Flipped", "7"}}));
    const auto alike = [](std::initializer_list<const char*> names) {
        Rows rows;
        for (const char* n : names) rows.emplace_back(n, n);
        return rows;
    };
    TMacroParam* history = Property("xapMM", "xapMM:History");
    TMacroParam* action = history->CustomParams()->FindCommand("stEvt:action", false);
    EXPECT_EQ(Values(action), alike({"converted", "copied", "created", "cropped", "edited", "filtered", "formatted",
                                     "version_updated", "printed", "published", "managed", "produced", "resized"}));
    EXPECT_EQ(action->ValidValues()->Items(7)->ParamCommand, "version_updated");
    EXPECT_EQ(Values(Property("xapMM", "xapMM:RenditionClass")),
              alike({"default", "thumbnail", "screen", "proof", "draft", "low-res"}));
    EXPECT_EQ(Values(Property("xapTPg", "xapTPg:MaxPageSize")->CustomParams()->FindCommand("stDim:unit", false)),
              alike({"inch", "mm", "pixel", "pica", "point"}));
    TMacroParam* flash = Property("exif", "exif:Flash");
    EXPECT_EQ(Values(flash->CustomParams()->FindCommand("exif:Return", false)),
              (Rows{{"no strobe return detection", "0"}, {"strobe return light not detected", "2"},
                    {"strobe return light detected", "3"}}));
    EXPECT_EQ(Values(flash->CustomParams()->FindCommand("exif:Mode", false)),
              (Rows{{"unknown", "0"}, {"compulsory flash firing", "1"}, {"compulsory flash suppression", "2"},
                    {"auto mode", "3"}}));
    const Rows scenes = Values(Property("Iptc4xmpCore", "Iptc4xmpCore:Scene"));
    ASSERT_EQ(scenes.size(), 24u);
    EXPECT_EQ(scenes.front(), (std::pair<QString, QString>("headshot", "010100")));
    EXPECT_EQ(scenes[18], (std::pair<QString, QString>("action", "011900")));
    EXPECT_EQ(scenes.back(), (std::pair<QString, QString>("movie scene", "012400")));
    const Rows sensing = Values(Property("exif", "exif:SensingMethod"));
    EXPECT_EQ(sensing.front(), (std::pair<QString, QString>("Not defined", "1")));
    EXPECT_EQ(sensing[4], (std::pair<QString, QString>("Monoschrome linear area sensor", "5")));
    EXPECT_EQ(sensing.back(), (std::pair<QString, QString>("Color sequential linear sensor", "8")));
    EXPECT_EQ(Values(Property("exif", "exif:ColorSpace")),
              (Rows{{"sRGB", "1"}, {"AdobeRGB", "2"}, {"Uncalibrated", "65535"}}));
    EXPECT_EQ(Values(Property("exif", "exif:LightSource")).size(), 21u);
    EXPECT_EQ(Values(Property("tiff", "tiff:PlanarConfiguration")), (Rows{{"chunky", "1"}, {"planar", "2"}}));
    EXPECT_EQ(Values(Property("tiff", "tiff:ResolutionUnit")),
              (Rows{{"unspecified", "1"}, {"inches", "2"}, {"centimeters", "3"}}));
    EXPECT_EQ(Values(Property("exif", "exif:SubjectDistanceRange")),
              (Rows{{"Unknown", "0"}, {"Macro", "1"}, {"Close view", "2"}, {"Distant view", "3"}}));
    EXPECT_TRUE(Values(Property("dc", "dc:format")).empty());
    EXPECT_TRUE(Values(Property("Iptc4xmpCore", "Iptc4xmpCore:SubjectCode")).empty());
    // Rows of element lists: the sequence's elements.
    TMacroParam* sub = Property("tiff", "tiff:YCbCrSubSampling");
    ASSERT_EQ(sub->ValidValues()->Count(), 2);
    EXPECT_EQ(sub->ValidValues()->Items(0)->ParamName, "YCbCr4:2:2");
    EXPECT_EQ(sub->ValidValues()->Items(0)->ArrayContent()->CommaList(), "2,1");
    EXPECT_EQ(Property("exif", "exif:ComponentsConfiguration")->ValidValues()->Items(1)->ArrayContent()->CommaList(), "1,2,3,0");
    // Countries: name, three-letter command, two-letter value, by name.
    TMacroParam* country = Property("Iptc4xmpCore", "Iptc4xmpCore:CountryCode");
    ASSERT_GT(country->ValidValues()->Count(), 240);
    EXPECT_EQ(country->ValidValues()->Items(0)->ParamName, "Afghanistan");
    EXPECT_EQ(country->ValidValues()->Items(0)->ParamCommand, "AFG");
    EXPECT_EQ(country->ValidValues()->Items(0)->ParamContent.ToString(), "AF");
    const TMacroParam* last = country->ValidValues()->Items(country->ValidValues()->Count() - 1);
    EXPECT_EQ(last->ParamName, "Zimbabwe");
    EXPECT_EQ(last->ParamContent.ToString(), "ZW");
    TMacroParam* germany = country->ValidValues()->FindContent(QStringLiteral("DE"), false);
    ASSERT_NE(germany, nullptr);
    EXPECT_EQ(germany->ParamCommand, "DEU");
}

TEST_F(XMPSchema, StructuresHaveTheirFields)
{
    EXPECT_EQ(Commands(Property("exif", "exif:Flash")->CustomParams()),
              QStringList({"exif:Fired", "exif:Return", "exif:Mode", "exif:Function", "exif:RedEyeMode"}));
    TMacroParams* flash = Property("exif", "exif:Flash")->CustomParams();
    EXPECT_EQ(flash->Items(0)->DataType, dtBoolean);
    EXPECT_EQ(flash->Items(1)->DataType, dtInteger);
    EXPECT_EQ(flash->Items(1)->EditType, etComboBox);
    EXPECT_EQ(flash->Items(0)->Id, "exif");
    EXPECT_EQ(Commands(Property("exif", "exif:OECF")->CustomParams()),
              QStringList({"exif:Columns", "exif:Rows", "exif:Names", "exif:Values"}));
    EXPECT_EQ(Commands(Property("exif", "exif:CFAPattern")->CustomParams()),
              QStringList({"exif:Columns", "exif:Rows", "exif:Values"}));
    EXPECT_EQ(Property("exif", "exif:CFAPattern")->CustomParams()->Items(2)->DataType, dtInteger);
    EXPECT_EQ(Commands(Property("xap", "xap:Thumbnails")->CustomParams()),
              QStringList({"xapGImg:height", "xapGImg:width", "xapGImg:format", "xapGImg:image"}));
    // A version holds a resource event with its own prefix and URI.
    TMacroParam* versions = Property("xapMM", "xapMM:Versions");
    EXPECT_EQ(versions->Id, "stVer");
    TMacroParam* event = versions->CustomParams()->FindCommand("stVer:event", false);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->ParamType, ptStructure);
    EXPECT_EQ(event->Id, "stEvt");
    EXPECT_EQ(event->ParamContent.ToString(), "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#");
    EXPECT_EQ(event->CustomParams()->Count(), 5);
    EXPECT_EQ(event->CustomParams()->Items(0)->Id, "stEvt");
    EXPECT_EQ(Commands(Property("xapBJ", "xapBJ:JobRef")->CustomParams()), QStringList({"stJob:name", "stJob:id", "stJob:url"}));
    EXPECT_EQ(Property("xapBJ", "xapBJ:JobRef")->CustomParams()->Items(2)->EditType, etURL);
    // The label tree: sub-labels of sub-labels again, the inner array recursive.
    TMacroParam* tags = Property("pvn", "pvn:TagStructure");
    EXPECT_EQ(tags->ArrayElementParamType, ptStructure);
    EXPECT_EQ(Commands(tags->CustomParams()), QStringList({"pvn:ParentReference", "pvn:LabelName", "pvn:SubLabels"}));
    TMacroParam* sub = tags->CustomParams()->Items(2);
    EXPECT_EQ(sub->ParamType, ptBag);
    EXPECT_FALSE(sub->ArrayRecursive());
    EXPECT_EQ(Commands(sub->CustomParams()), QStringList({"pvn:LabelName", "pvn:SubLabels"}));
    TMacroParam* inner = sub->CustomParams()->Items(1);
    EXPECT_TRUE(inner->ArrayRecursive());
    // An element of the inner array takes the outer array's shape.
    TMacroParam* element = inner->AddArrayElement(Variant::Null());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->ParamType, ptStructure);
    EXPECT_EQ(Commands(element->CustomParams()), QStringList({"pvn:LabelName", "pvn:SubLabels"}));
}

TEST_F(XMPSchema, LanguageAlternativesHaveTheLanguageQualifier)
{
    const QSet<QString> expected = {"dc:title", "dc:description", "dc:rights", "xapRights:UsageTerms",
                                    "tiff:ImageDescription", "tiff:Copyright", "exif:UserComment"};
    QSet<QString> found;
    for (int g = 0; g < XMPModel->Params()->Count(); ++g) {
        TMacroParams* properties = XMPModel->Params()->Items(g)->SubParams();
        for (int i = 0; i < properties->Count(); ++i) {
            TMacroParam* p = properties->Items(i);
            if (p->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false)) found << p->ParamCommand;
        }
    }
    EXPECT_EQ(found, expected);
    TMacroParam* title = Property("dc", "dc:title");
    const TMacroParam* lang = title->Qualifiers()->Items(0);
    EXPECT_EQ(lang->ParamContent.ToString(), "x-default");
    EXPECT_GT(lang->ValidValues()->Count(), 1);
    // The other qualifier of the schema.
    EXPECT_EQ(Commands(Property("xap", "xap:Identifier")->Qualifiers()), QStringList({"xmpidq:Scheme"}));
}

// The tag column in schema order, as the Part lists it; RebuildXMPMapping yields exactly these rows.
TEST_F(XMPSchema, MappingHasOneRowPerTaggedPropertyInSchemaOrder)
{
    const char* const expected =
        "80 dc:creator,120 dc:description,116 dc:rights,25 dc:subject,5 dc:title,"
        "85 photoshop:AuthorsPosition,122 photoshop:CaptionWriter,15 photoshop:Category,90 photoshop:City,"
        "101 photoshop:Country,110 photoshop:Credit,55 photoshop:DateCreated,105 photoshop:Headline,"
        "40 photoshop:Instructions,115 photoshop:Source,95 photoshop:State,20 photoshop:SupplementalCategories,"
        "103 photoshop:TransmissionReference,10 photoshop:Urgency,"
        "256 tiff:ImageWidth,257 tiff:ImageLength,258 tiff:BitsPerSample,259 tiff:Compression,"
        "262 tiff:PhotometricInterpretation,274 tiff:Orientation,277 tiff:SamplesPerPixel,"
        "284 tiff:PlanarConfiguration,530 tiff:YCbCrSubSampling,531 tiff:YCbCrPositioning,282 tiff:XResolution,"
        "283 tiff:YResolution,296 tiff:ResolutionUnit,301 tiff:TransferFunction,318 tiff:WhitePoint,"
        "319 tiff:PrimaryChromaticities,529 tiff:YCbCrCoefficients,532 tiff:ReferenceBlackWhite,306 tiff:DateTime,"
        "270 tiff:ImageDescription,271 tiff:Make,272 tiff:Model,305 tiff:Software,315 tiff:Artist,"
        "33432 tiff:Copyright,"
        "36864 exif:ExifVersion,40960 exif:FlashpixVersion,40961 exif:ColorSpace,37121 exif:ComponentsConfiguration,"
        "37122 exif:CompressedBitsPerPixel,40962 exif:PixelXDimension,40963 exif:PixelYDimension,"
        "37510 exif:UserComment,40964 exif:RelatedSoundFile,36867 exif:DateTimeOriginal,"
        "36868 exif:DateTimeDigitized,33434 exif:ExposureTime,33437 exif:FNumber,34850 exif:ExposureProgram,"
        "34852 exif:SpectralSensitivity,34855 exif:ISOSpeedRatings,34856 exif:OECF,37377 exif:ShutterSpeedValue,"
        "37378 exif:ApertureValue,37379 exif:BrightnessValue,37380 exif:ExposureBiasValue,"
        "37381 exif:MaxApertureValue,37382 exif:SubjectDistance,37383 exif:MeteringMode,37384 exif:LightSource,"
        "37385 exif:Flash,37386 exif:FocalLength,37396 exif:SubjectArea,41483 exif:FlashEnergy,"
        "41484 exif:SpatialFrequencyResponse,41486 exif:FocalPlaneXResolution,41487 exif:FocalPlaneYResolution,"
        "41488 exif:FocalPlaneResolutionUnit,41492 exif:SubjectLocation,41493 exif:ExposureIndex,"
        "41495 exif:SensingMethod,41728 exif:FileSource,41729 exif:SceneType,41730 exif:CFAPattern,"
        "41985 exif:CustomRendered,41986 exif:ExposureMode,41987 exif:WhiteBalance,41988 exif:DigitalZoomRatio,"
        "41989 exif:FocalLengthIn35mmFilm,41990 exif:SceneCaptureType,41991 exif:GainControl,41992 exif:Contrast,"
        "41993 exif:Saturation,41994 exif:Sharpness,41995 exif:DeviceSettingDescription,"
        "41996 exif:SubjectDistanceRange,42016 exif:ImageUniqueID,"
        "100 Iptc4xmpCore:CountryCode,4 Iptc4xmpCore:IntellectualGenre,92 Iptc4xmpCore:Location,"
        "12 Iptc4xmpCore:SubjectCode";
    CheckXMPMapping();
    TImageMetaMappings* rows = XMPMappingModel->Mappings();
    ASSERT_EQ(rows->Count(), 100);
    QStringList got;
    for (int i = 0; i < rows->Count(); ++i) {
        EXPECT_TRUE(rows->Items(i)->NameSpace.isEmpty());
        got << rows->Items(i)->ImageField + ' ' + rows->Items(i)->MetaField;
    }
    EXPECT_EQ(got.join(','), QString::fromLatin1(expected));
}

}  // namespace
}  // namespace brs::macros
