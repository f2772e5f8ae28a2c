// What an edit of a file's metadata writes, over kinds of files: a packet read (with its IPTC imported, as
// the properties dialog, the batch step and scripts read it) and written back unchanged leaves every
// value exiftool and exiv2 read as it was, apart from the marks of a save; one edit changes that property
// and its IPTC and EXIF mirrors and nothing else. The files are made by exiftool.
#include "PeerReadings.h"
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"

#include "metadata/uXMP.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

using namespace macros;

class XMPEditTableTest : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
};

// Tags that say how the file is laid out, not what it holds, and the marks a save sets on purpose.
bool IsLayoutOrMark(const QString& Key)
{
    static const QSet<QString> marks{
        // exiftool
        "XMP-dc:Format", "XMP-xmp:CreatorTool", "XMP-x:XMPToolkit", "IFD1:ThumbnailOffset", "IFD1:ThumbnailLength",
        // exiv2
        "Xmp.dc.format", "Xmp.xmp.CreatorTool", "Exif.Image.ExifTag", "Exif.Image.GPSTag",
        "Exif.Photo.InteroperabilityTag", "Exif.Thumbnail.JPEGInterchangeFormat"};
    static const QStringList groups{"System:", "File:", "ExifTool:", "Composite:", "JFIF:"};
    return marks.contains(Key) || std::any_of(groups.begin(), groups.end(), [&](const QString& G) { return Key.startsWith(G); });
}

// exiftool -a -G1 -s: "[Group] Tag : value" lines.
TReading ExiftoolReading(const QString& File)
{
    static const QRegularExpression line(QStringLiteral(R"(^\[([^\]]+)\]\s+(\S+)\s*:\s?(.*)$)"));
    TReading reading;
    const QString text = QString::fromUtf8(RunPeer(QStringLiteral("exiftool"),
                                                   {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                                    QStringLiteral("-n"), QStringLiteral("-charset"),
                                                    QStringLiteral("iptc=UTF8"), File}));
    for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = line.match(row); m.hasMatch()) {
            const QString key = m.captured(1) + QLatin1Char(':') + m.captured(2);
            if (!IsLayoutOrMark(key)) reading[key] << m.captured(3);
        }
    return reading;
}

// exiv2 -pa: "Key Type Count Value" lines.
TReading Exiv2Reading(const QString& File)
{
    static const QRegularExpression line(QStringLiteral(R"(^(\S+)\s+\S+\s+\d+\s?(.*)$)"));
    TReading reading;
    const QString text = QString::fromUtf8(RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-pa"), File}));
    for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = line.match(row); m.hasMatch() && !IsLayoutOrMark(m.captured(1))) reading[m.captured(1)] << m.captured(2);
    return reading;
}

QStringList Elements(TXMP& X)
{
    QStringList texts;
    if (TMacroParam* param = X.FindDesignProperty(DcURI, QStringLiteral("dc:description")))
        for (int i = 0; i < param->ArrayContent()->Count(); ++i) texts << param->ArrayContent()->Items(i)->StrContent();
    return texts;
}

// A packet of Count properties in a namespace of its own, for exiftool to copy in whole.
QString CustomPacketFile(int Count)
{
    QByteArray body;
    for (int i = 0; i < Count; ++i) body += QStringLiteral("<tst:p%1>value %1</tst:p%1>\n").arg(i).toUtf8();
    return WriteScratch(QStringLiteral("custom.xmp"),
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "<rdf:Description rdf:about=\"\" xmlns:tst=\"http://example.com/ns/test/1.0/\">\n" +
                            body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n");
}

struct TKind {
    const char* Name;
    std::function<QStringList()> Arguments;  // exiftool's, on a new JPEG
    bool Digest;                             // holds a matching IPTC digest
    QStringList Reconciled;                  // what reading it puts into the packet (a save writes it)
};

std::vector<TKind> Kinds()
{
    const QString accented = QString(16, QChar(0xE9));  // 32 bytes: City's whole length
    const QString cjk = QString(21, QChar(0x6771));      // 63 of ObjectName's 64 bytes
    return {
        {"155 XMP keywords, no IPTC",
         [] {
             QStringList args;
             for (int i = 0; i < 155; ++i) args << QStringLiteral("-XMP-dc:Subject=word %1").arg(i);
             return args;
         },
         false, {}},
        {"IPTC and XMP keywords differ, matching digest",
         [] {
             return QStringList{"-XMP-dc:Subject=lake", "-XMP-dc:Subject=Ouchy", "-IPTC:Keywords=Lausanne",
                                "-Photoshop:IPTCDigest=new"};
         },
         true, {}},
        {"IPTC and XMP keywords differ, no digest",
         [] { return QStringList{"-XMP-dc:Subject=lake", "-XMP-dc:Subject=Ouchy", "-IPTC:Keywords=Lausanne"}; }, false,
         {"XMP-dc:Subject"}},
        {"language alternatives",
         [] {
             return QStringList{"-XMP-dc:Description-x-default=Lake at dusk", "-XMP-dc:Description-en-US=Lake at dusk",
                                "-XMP-dc:Description-de-DE=See am Abend", "-IPTC:Caption-Abstract=Lake at dusk",
                                "-EXIF:ImageDescription=Lake at dusk"};
         },
         false, {}},
        {"a custom namespace of 900 properties", [] { return QStringList{"-XMP<=" + CustomPacketFile(900)}; }, false, {}},
        {"IPTC at its lengths in accented Latin and CJK",
         [accented, cjk] {
             return QStringList{"-IPTC:CodedCharacterSet=UTF8", "-IPTC:City=" + accented, "-XMP-photoshop:City=" + accented,
                                "-IPTC:ObjectName=" + cjk, "-XMP-dc:Title=" + cjk};
         },
         false, {}},
        {"no date anywhere", [] { return QStringList{"-XMP-dc:Title=Undated"}; }, false, {}},
        {"EXIF orientation 6, none in XMP",
         [] { return QStringList{"-EXIF:Orientation#=6", "-XMP-dc:Title=Turned"}; }, false, {}},
    };
}

struct TEdit {
    const char* Name;
    std::function<void(TXMP&)> Apply;
    QStringList Exiftool, Exiv2;  // what it changes (the originating program comes with any IPTC change)
};

std::vector<TEdit> Edits()
{
    const QStringList program{"IPTC:OriginatingProgram", "IPTC:ProgramVersion"};
    const QStringList exiv2Program{"Iptc.Application2.Program", "Iptc.Application2.ProgramVersion"};
    return {
        {"no edit", [](TXMP&) {}, {}, {}},
        {"the city",
         [](TXMP& X) { X.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:City"), QStringLiteral("Lausanne")); },
         QStringList{"XMP-photoshop:City", "IPTC:City"} + program,
         QStringList{"Xmp.photoshop.City", "Iptc.Application2.City"} + exiv2Program},
        {"the caption",
         [](TXMP& X) {
             TMacroParam* caption = X.FindDesignProperty(DcURI, QStringLiteral("dc:description"));
             if (caption && caption->ArrayContent()->Count() > 0)
                 caption->ArrayContent()->Items(0)->ParamContent = QStringLiteral("Lake at night");
             else
                 X.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QStringLiteral("Lake at night"));
         },
         QStringList{"XMP-dc:Description", "IPTC:Caption-Abstract", "IFD0:ImageDescription"} + program,
         QStringList{"Xmp.dc.description", "Iptc.Application2.Caption", "Exif.Image.ImageDescription"} + exiv2Program},
    };
}

TEST_F(XMPEditTableTest, AnEditChangesThatPropertyAndItsMirrorsOnly)
{
    int n = 0;
    for (const TKind& kind : Kinds()) {
        const QStringList arguments = kind.Arguments();
        for (const TEdit& edit : Edits()) {
            const std::string what = std::string(kind.Name) + ", " + edit.Name;
            const QString file = MakeFile(QStringLiteral("kind%1.jpg").arg(n++), {}, arguments);
            const TReading exiftoolBefore = ExiftoolReading(file), exiv2Before = Exiv2Reading(file);

            TXMP x(true);
            x.Silent = true;
            x.LoadFromImage(file, true);
            edit.Apply(x);
            QString reason;
            ASSERT_TRUE(x.SaveToImage(file, true, &reason)) << what << ": " << reason.toStdString();

            QStringList expected = edit.Exiftool + kind.Reconciled;
            QStringList expectedExiv2 = edit.Exiv2;
            if (!kind.Reconciled.isEmpty()) expectedExiv2 << QStringLiteral("Xmp.dc.subject");
            if (kind.Digest && !edit.Exiftool.isEmpty()) expected << QStringLiteral("Photoshop:IPTCDigest");
            // The main directory rewritten names the program that wrote it.
            if (edit.Exiftool.contains(QStringLiteral("IFD0:ImageDescription"))) {
                expected << QStringLiteral("IFD0:Software");
                expectedExiv2 << QStringLiteral("Exif.Image.Software");
            }
            // A file without EXIF gets the tags EXIF requires of the main directory with its first tag.
            const bool newExif = std::none_of(exiftoolBefore.keyBegin(), exiftoolBefore.keyEnd(),
                                              [](const QString& K) { return K.startsWith(QLatin1String("IFD0:")); });
            if (newExif && edit.Exiftool.contains(QStringLiteral("IFD0:ImageDescription")))
                for (const char* tag : {"XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning"}) {
                    expected << QStringLiteral("IFD0:") + QLatin1String(tag);
                    expectedExiv2 << QStringLiteral("Exif.Image.") + QLatin1String(tag);
                }
            expected.removeDuplicates();
            expected.sort();
            const TReading exiftoolAfter = ExiftoolReading(file), exiv2After = Exiv2Reading(file);
            EXPECT_EQ(ChangedKeys(exiftoolBefore, exiftoolAfter), expected) << what;
            for (const QString& key : ChangedKeys(exiv2Before, exiv2After))
                EXPECT_TRUE(expectedExiv2.contains(key)) << what << ": exiv2 reads " << key.toStdString() << " changed";
            for (const QString& key : edit.Exiv2)
                EXPECT_NE(exiv2Before.value(key), exiv2After.value(key)) << what << ": " << key.toStdString();

            // Language alternatives the user did not touch stay; the digest, when there was one, matches.
            if (exiftoolBefore.contains(QStringLiteral("XMP-dc:Description-de-DE"))) {
                EXPECT_EQ(exiftoolAfter.value(QStringLiteral("XMP-dc:Description-de-DE")), QStringList{"See am Abend"}) << what;
            }
            if (kind.Digest) {
                EXPECT_EQ(LoadTif(file)->IPTCDigestState(), TTif::TIPTCDigestState::Matches) << what;
            }
            // The mirrors hold the default text alone.
            if (QLatin1String(edit.Name) == QLatin1String("the caption")) {
                for (const char* key : {"XMP-dc:Description", "IPTC:Caption-Abstract", "IFD0:ImageDescription"})
                    EXPECT_EQ(exiftoolAfter.value(QLatin1String(key)), QStringList{"Lake at night"}) << what << " " << key;
            }
        }
    }
}

// A field of the editor schema or of the schema model, with its shape, the value an edit gives it and what
// the two witnesses read changed by that edit (the property and its IPTC and EXIF mirrors).
struct TField {
    const char* Prefix;
    const char* URI;
    const char* Name;
    char Shape;  // 's' a single value, 'b' a bag, 'q' a sequence, 'a' a language alternative, 't' a structure field
    const char* Value;
    QStringList Exiftool, Exiv2;
};

std::vector<TField> Fields()
{
    const char* dc = "http://purl.org/dc/elements/1.1/";
    const char* ps = "http://ns.adobe.com/photoshop/1.0/";
    const char* core = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
    return {
        // The editor schema's groups, in its order.
        {"dc", dc, "title", 'a', "New title", {"XMP-dc:Title", "IPTC:ObjectName", "IFD0:XPTitle"},
         {"Xmp.dc.title", "Iptc.Application2.ObjectName", "Exif.Image.XPTitle"}},
        {"photoshop", ps, "Headline", 's', "New headline",
         {"XMP-photoshop:Headline", "IPTC:Headline", "ExifIFD:UserComment"},
         {"Xmp.photoshop.Headline", "Iptc.Application2.Headline", "Exif.Photo.UserComment"}},
        {"dc", dc, "description", 'a', "New caption", {"XMP-dc:Description", "IPTC:Caption-Abstract", "IFD0:ImageDescription"},
         {"Xmp.dc.description", "Iptc.Application2.Caption", "Exif.Image.ImageDescription"}},
        {"dc", dc, "subject", 'b', "pier", {"XMP-dc:Subject", "IPTC:Keywords"}, {"Xmp.dc.subject", "Iptc.Application2.Keywords"}},
        {"xap", "http://ns.adobe.com/xap/1.0/", "Rating", 's', "3", {"XMP-xmp:Rating"}, {"Xmp.xmp.Rating"}},
        {"photoshop", ps, "CaptionWriter", 's', "Anna", {"XMP-photoshop:CaptionWriter", "IPTC:Writer-Editor"},
         {"Xmp.photoshop.CaptionWriter", "Iptc.Application2.Writer"}},
        {"photoshop", ps, "DateCreated", 's', "2019-07-08T09:10:11",
         {"XMP-photoshop:DateCreated", "IPTC:DateCreated", "IPTC:TimeCreated"},
         {"Xmp.photoshop.DateCreated", "Iptc.Application2.DateCreated", "Iptc.Application2.TimeCreated"}},
        {"dc", dc, "rights", 'a', "New rights", {"XMP-dc:Rights", "IPTC:CopyrightNotice", "IFD0:Copyright"},
         {"Xmp.dc.rights", "Iptc.Application2.Copyright", "Exif.Image.Copyright"}},
        {"photoshop", ps, "Source", 's', "Archive", {"XMP-photoshop:Source", "IPTC:Source"},
         {"Xmp.photoshop.Source", "Iptc.Application2.Source"}},
        {"dc", dc, "creator", 'q', "New Artist", {"XMP-dc:Creator", "IPTC:By-line", "IFD0:Artist"},
         {"Xmp.dc.creator", "Iptc.Application2.Byline", "Exif.Image.Artist"}},
        {"photoshop", ps, "AuthorsPosition", 's', "Editor", {"XMP-photoshop:AuthorsPosition", "IPTC:By-lineTitle"},
         {"Xmp.photoshop.AuthorsPosition", "Iptc.Application2.BylineTitle"}},
        {"Iptc4xmpCore", core, "CiAdrCity", 't', "Vevey", {"XMP-iptcCore:CreatorCity"},
         {"Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity"}},
        {"Iptc4xmpCore", core, "Scene", 'b', "011900", {"XMP-iptcCore:Scene"}, {"Xmp.iptc.Scene"}},
        {"Iptc4xmpCore", core, "SubjectCode", 'b', "15000000", {"XMP-iptcCore:SubjectCode", "IPTC:SubjectReference"},
         {"Xmp.iptc.SubjectCode", "Iptc.Application2.Subject"}},
        {"Iptc4xmpCore", core, "Location", 's', "Ouchy", {"XMP-iptcCore:Location", "IPTC:Sub-location"},
         {"Xmp.iptc.Location", "Iptc.Application2.SubLocation"}},
        {"photoshop", ps, "City", 's', "Lausanne", {"XMP-photoshop:City", "IPTC:City"}, {"Xmp.photoshop.City", "Iptc.Application2.City"}},
        {"photoshop", ps, "State", 's', "Vaud", {"XMP-photoshop:State", "IPTC:Province-State"},
         {"Xmp.photoshop.State", "Iptc.Application2.ProvinceState"}},
        {"photoshop", ps, "Country", 's', "Switzerland", {"XMP-photoshop:Country", "IPTC:Country-PrimaryLocationName"},
         {"Xmp.photoshop.Country", "Iptc.Application2.CountryName"}},
        {"photoshop", ps, "Credit", 's', "Agency", {"XMP-photoshop:Credit", "IPTC:Credit"},
         {"Xmp.photoshop.Credit", "Iptc.Application2.Credit"}},
        {"photoshop", ps, "Instructions", 's', "Embargo", {"XMP-photoshop:Instructions", "IPTC:SpecialInstructions"},
         {"Xmp.photoshop.Instructions", "Iptc.Application2.SpecialInstructions"}},
        {"Iptc4xmpCore", core, "IntellectualGenre", 's', "Feature",
         {"XMP-iptcCore:IntellectualGenre"}, {"Xmp.iptc.IntellectualGenre"}},  // 2:04 is no dataset of the dictionary
        {"xapRights", "http://ns.adobe.com/xap/1.0/rights/", "UsageTerms", 'a', "Print only", {"XMP-xmpRights:UsageTerms"},
         {"Xmp.xmpRights.UsageTerms"}},
        {"photoshop", ps, "TransmissionReference", 's', "J-42",
         {"XMP-photoshop:TransmissionReference", "IPTC:OriginalTransmissionReference"},
         {"Xmp.photoshop.TransmissionReference", "Iptc.Application2.TransmissionReference"}},
        // Mapped fields of the schema model beyond the editor schema.
        {"photoshop", ps, "Urgency", 's', "3", {"XMP-photoshop:Urgency", "IPTC:Urgency"},
         {"Xmp.photoshop.Urgency", "Iptc.Application2.Urgency"}},
        {"photoshop", ps, "Category", 's', "SPO", {"XMP-photoshop:Category", "IPTC:Category"},
         {"Xmp.photoshop.Category", "Iptc.Application2.Category"}},
        {"photoshop", ps, "SupplementalCategories", 'b', "Rowing",
         {"XMP-photoshop:SupplementalCategories", "IPTC:SupplementalCategories"},
         {"Xmp.photoshop.SupplementalCategories", "Iptc.Application2.SuppCategory"}},
        {"Iptc4xmpCore", core, "CountryCode", 's', "CHE", {"XMP-iptcCore:CountryCode", "IPTC:Country-PrimaryLocationCode"},
         {"Xmp.iptc.CountryCode", "Iptc.Application2.CountryCode"}},
    };
}

// A detail profile's packet holding the field alone, as the profile editor stores it.
QStringList ProfilePacket(const TField& F)
{
    const QString name = QLatin1String(F.Prefix) + QLatin1Char(':') + QLatin1String(F.Name);
    const QString value = QString::fromUtf8(F.Value);
    QString body;
    switch (F.Shape) {
    case 'a': body = QStringLiteral("<rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>").arg(value); break;
    case 'b': body = QStringLiteral("<rdf:Bag><rdf:li>%1</rdf:li></rdf:Bag>").arg(value); break;
    case 'q': body = QStringLiteral("<rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq>").arg(value); break;
    default: body = value;
    }
    const QString property = F.Shape == 't'
                                 ? QStringLiteral("<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\"><%1>%2</%1>"
                                                  "</Iptc4xmpCore:CreatorContactInfo>")
                                       .arg(name, value)
                                 : QStringLiteral("<%1>%2</%1>").arg(name, body);
    return {QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"),
            QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:%1=\"%2\">").arg(QLatin1String(F.Prefix), QLatin1String(F.URI)),
            property, QStringLiteral("</rdf:Description></rdf:RDF></x:xmpmeta>")};
}

// The field's editor in the properties dialog: a single value or a language alternative's default text
// replaced, the first item of a list replaced (added to an empty one), a structure's field filled.
void EditField(TXMP& X, const TField& F)
{
    const QString name = QLatin1String(F.Prefix) + QLatin1Char(':') + QLatin1String(F.Name);
    if (F.Shape != 't') {
        X.QuickSetProperty(QLatin1String(F.URI), name, QString::fromUtf8(F.Value));
        return;
    }
    TMacroParam* contact = X.AddPropertyToDesign(QStringLiteral("Iptc4xmpCore:CreatorContactInfo"));
    ASSERT_NE(contact, nullptr);
    TMacroParam* field = contact->CustomParams()->FindCommand(name, false);
    ASSERT_NE(field, nullptr) << name.toStdString();
    field->ParamContent = QString::fromUtf8(F.Value);
}

// Each field of the editor schema and of the schema model, given a value through its editor in the
// properties dialog and through a detail profile that holds it alone, changes that field and its mirrors
// and nothing else, on a photo whose EXIF, IPTC and XMP already hold values of their own.
TEST_F(XMPEditTableTest, EachEditorFieldChangesItselfAndItsMirrorsOnly)
{
    const QStringList arguments{"-EXIF:Make=Camera", "-ExifIFD:ExposureTime=0.01", "-EXIF:Artist=Old Artist", "-EXIF:Copyright=Old rights",
                                "-XMP-dc:Creator=Old Artist", "-XMP-dc:Rights=Old rights", "-IPTC:By-line=Old Artist",
                                "-IPTC:CopyrightNotice=Old rights", "-IPTC:City=Bern", "-XMP-photoshop:City=Bern",
                                "-IPTC:Keywords=lake", "-XMP-dc:Subject=lake", "-XMP-dc:Title=Old title",
                                "-IPTC:ObjectName=Old title", "-XMP-photoshop:Country=Suisse",
                                "-IPTC:Country-PrimaryLocationName=Suisse", "-XMP-iptcCore:CreatorRegion=Vaud"};
    const QString base = MakeFile(QStringLiteral("fields.jpg"), {}, arguments);
    const TReading exiftoolBefore = ExiftoolReading(base), exiv2Before = Exiv2Reading(base);
    const QByteArray original = ReadFile(base);
    int n = 0;
    for (const TField& field : Fields()) {
        for (const bool profile : {false, true}) {
            const std::string what = std::string(field.Prefix) + ":" + field.Name + (profile ? ", a profile" : ", its editor");
            const QString file = WriteScratch(QStringLiteral("field%1.jpg").arg(n++), original);
            TXMP x(true);
            x.Silent = true;
            x.LoadFromImage(file, true);
            if (profile)
                x.MergeFilledFromStrings(ProfilePacket(field));
            else
                EditField(x, field);
            QString reason;
            ASSERT_TRUE(x.SaveToImage(file, true, &reason)) << what << ": " << reason.toStdString();

            QStringList expected = field.Exiftool, expectedExiv2 = field.Exiv2;
            if (std::any_of(expected.begin(), expected.end(), [](const QString& K) { return K.startsWith(QLatin1String("IPTC:")); })) {
                expected << QStringLiteral("IPTC:OriginatingProgram") << QStringLiteral("IPTC:ProgramVersion");
                expectedExiv2 << QStringLiteral("Iptc.Application2.Program") << QStringLiteral("Iptc.Application2.ProgramVersion");
                if (exiftoolBefore.contains(QStringLiteral("Photoshop:IPTCDigest"))) expected << QStringLiteral("Photoshop:IPTCDigest");
            }
            // The EXIF block rewritten names the program that wrote it.
            if (std::any_of(expected.begin(), expected.end(), [](const QString& K) {
                    return K.startsWith(QLatin1String("IFD0:")) || K.startsWith(QLatin1String("ExifIFD:"));
                })) {
                expected << QStringLiteral("IFD0:Software");
                expectedExiv2 << QStringLiteral("Exif.Image.Software");
            }
            expected.sort();
            const TReading exiftoolAfter = ExiftoolReading(file), exiv2After = Exiv2Reading(file);
            EXPECT_EQ(ChangedKeys(exiftoolBefore, exiftoolAfter), expected) << what;
            for (const QString& key : ChangedKeys(exiv2Before, exiv2After))
                EXPECT_TRUE(expectedExiv2.contains(key)) << what << ": exiv2 reads " << key.toStdString() << " changed";
            for (const QString& key : field.Exiv2)
                EXPECT_NE(exiv2Before.value(key), exiv2After.value(key)) << what << ": " << key.toStdString();
            // The value reached the packet as given.
            EXPECT_TRUE(exiftoolAfter.value(field.Exiftool.first()).join(QLatin1Char(',')).contains(QLatin1String(field.Value)) ||
                        field.Exiftool.first() == QLatin1String("XMP-photoshop:DateCreated"))
                << what << ": " << exiftoolAfter.value(field.Exiftool.first()).join(QLatin1Char('|')).toStdString();
        }
    }
}

// A packet written by hand (exiftool writes the categories only as a bag): a title, a city and the categories
// as List, an rdf:Seq or rdf:Alt element.
QString CategoriesPacketFile(const QString& Name, const QString& List)
{
    return WriteScratch(Name, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                              "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                              "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
                              "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>\n"
                              "<photoshop:City>Bern</photoshop:City>\n"
                              "<photoshop:SupplementalCategories>" + List.toUtf8() + "</photoshop:SupplementalCategories>\n"
                              "</rdf:Description></rdf:RDF></x:xmpmeta>\n");
}

// The categories as exiftool reads them from the file: the list element its reader walks (exiftool -v3 names the
// path of each item; its -X listing states every list as a bag), the items in order (-X) and the language the
// packet gives each (exiftool -b -XMP, the packet itself): "Alt: Regatta (x-default) | Ruderregatta (de-DE)".
QString CategoriesAsExiftoolSees(const QString& File)
{
    const auto run = [&](const QStringList& Options) {
        return QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), Options + QStringList{File}));
    };
    const QRegularExpression::PatternOption all = QRegularExpression::DotMatchesEverythingOption;
    const QRegularExpression listed(QStringLiteral(R"(<XMP-photoshop:SupplementalCategories>\s*<rdf:Bag>(.*?)</rdf:Bag>)"), all);
    const QRegularExpression walked(QStringLiteral(R"(photoshop:SupplementalCategories/rdf:(\w+)/rdf:li)"));
    const QRegularExpression stored(QStringLiteral(R"(<photoshop:SupplementalCategories>(.*?)</photoshop:SupplementalCategories>)"), all);
    const QRegularExpression item(QStringLiteral(R"(<rdf:li(?:\s+xml:lang=['"]([^'"]*)['"])?\s*>([^<]*)</rdf:li>)"));
    const auto items = [&](const QString& Text, int Group) {
        QStringList found;
        for (auto it = item.globalMatch(Text); it.hasNext();) found << it.next().captured(Group);
        return found;
    };
    QStringList forms;
    for (auto it = walked.globalMatch(run({QStringLiteral("-v3")})); it.hasNext();) forms << it.next().captured(1);
    forms.removeDuplicates();
    const QStringList texts = items(listed.match(run({QStringLiteral("-X"), QStringLiteral("-XMP-photoshop:SupplementalCategories")})).captured(1), 2);
    const QStringList languages = items(stored.match(run({QStringLiteral("-b"), QStringLiteral("-XMP")})).captured(1), 1);
    QStringList described;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString language = languages.value(i);
        described << texts[i] + (language.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(language));
    }
    if (languages.size() != texts.size()) described << QStringLiteral("%1 items in the packet").arg(languages.size());
    return forms.join(QLatin1Char('/')) + QStringLiteral(": ") + described.join(QLatin1String(" | "));
}

// photoshop:SupplementalCategories is a text in our schema and a bag in files: a bag the file holds or a
// profile brings keeps its form and its items; a profile's items join those the file holds (as with any
// list), and the IPTC datasets follow the list whenever it changes. A sequence or a language alternative
// the file holds keeps its form, its items and their languages while another property is edited.
TEST_F(XMPEditTableTest, AnArrayWhereTheSchemaHasATextKeepsItsFormAndItsItems)
{
    const TField category{"photoshop", "http://ns.adobe.com/photoshop/1.0/", "SupplementalCategories", 'b', "Regatta", {}, {}};
    TField asText = category;
    asText.Shape = 's';
    TField twoItems = category;
    twoItems.Value = "Regatta</rdf:li><rdf:li>Rowing";
    TField sequence = twoItems;
    sequence.Shape = 'q';
    const QStringList held{"-XMP-photoshop:SupplementalCategories=Rowing", "-XMP-photoshop:SupplementalCategories=Sailing",
                           "-IPTC:SupplementalCategories=Rowing", "-IPTC:SupplementalCategories=Sailing",
                           "-XMP-dc:Title=Harbour", "-IPTC:ObjectName=Harbour"};
    struct TRow {
        const char* Name;
        QStringList Tags;
        const TField* Profile;  // none: the packet read and saved as it is
        QString Items;          // the list exiftool reads from the packet and from IPTC afterwards
        bool Changes;           // the list and its datasets are written
        const char* Form = "Bag";
        const char* Packet = nullptr;  // the file's list of categories, in a packet written by hand
        const char* Seen = nullptr;    // what exiftool reads of it before and after (CategoriesAsExiftoolSees)
    };
    const TRow rows[] = {
        {"a bag held, read and saved", held, nullptr, "Rowing, Sailing", false},
        {"a bag held, a profile's bag", held, &category, "Rowing, Sailing, Regatta", true},
        {"a bag held, a profile's text", held, &asText, "Rowing, Sailing, Regatta", true},
        {"a bag held, a profile's bag with an item held", held, &twoItems, "Rowing, Sailing, Regatta", true},
        {"none held, a profile's bag of two", {"-XMP-dc:Title=Harbour"}, &twoItems, "Regatta, Rowing", true},
        {"none held, a profile's sequence of two", {"-XMP-dc:Title=Harbour"}, &sequence, "Regatta, Rowing", true, "Seq"},
        {"a sequence held, the city edited", {"-IPTC:City=Bern", "-IPTC:ObjectName=Harbour"}, nullptr, "Regatta, Rowing",
         false, "Seq", "<rdf:Seq><rdf:li>Regatta</rdf:li><rdf:li>Rowing</rdf:li></rdf:Seq>", "Seq: Regatta | Rowing"},
        {"a language alternative held, the city edited", {"-IPTC:City=Bern", "-IPTC:ObjectName=Harbour"}, nullptr,
         "Regatta, Ruderregatta", false, "Alt",
         "<rdf:Alt><rdf:li xml:lang=\"x-default\">Regatta</rdf:li><rdf:li xml:lang=\"de-DE\">Ruderregatta</rdf:li></rdf:Alt>",
         "Alt: Regatta (x-default) | Ruderregatta (de-DE)"},
    };
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString name = QStringLiteral("categories%1").arg(n++);
        QStringList tags = row.Tags;
        if (row.Packet) tags << "-XMP<=" + CategoriesPacketFile(name + QStringLiteral(".xmp"), QString::fromUtf8(row.Packet));
        const QString file = MakeFile(name + QStringLiteral(".jpg"), {}, tags);
        const TReading before = ExiftoolReading(file);
        if (row.Seen) {
            ASSERT_EQ(CategoriesAsExiftoolSees(file).toStdString(), row.Seen) << "the file made";
        }
        TXMP x(true);
        x.Silent = true;
        x.LoadFromImage(file, true);
        if (row.Profile) x.MergeFilledFromStrings(ProfilePacket(*row.Profile));
        if (row.Packet) x.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:City"), QStringLiteral("Lausanne"));
        QString reason;
        ASSERT_TRUE(x.SaveToImage(file, true, &reason)) << reason.toStdString();
        const TReading after = ExiftoolReading(file);
        QStringList changed;
        if (row.Changes || row.Packet) {
            changed = {"IPTC:OriginatingProgram", "IPTC:ProgramVersion"};
            if (row.Changes) changed << "IPTC:SupplementalCategories" << "XMP-photoshop:SupplementalCategories";
            if (row.Packet) changed << "IPTC:City" << "XMP-photoshop:City";
            if (before.contains(QStringLiteral("Photoshop:IPTCDigest"))) changed << QStringLiteral("Photoshop:IPTCDigest");
            changed.sort();
        }
        EXPECT_EQ(ChangedKeys(before, after), changed);
        EXPECT_EQ(after.value(QStringLiteral("XMP-photoshop:SupplementalCategories")).join(QLatin1String(", ")), row.Items);
        if (row.Seen) {
            EXPECT_EQ(CategoriesAsExiftoolSees(file).toStdString(), row.Seen);
        }
        // IPTC holds one dataset per item (none for a list only the packet holds, which no edit changed).
        EXPECT_EQ(QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"),
                                                                         QStringLiteral(", "),
                                                                         QStringLiteral("-IPTC:SupplementalCategories"), file}))
                      .trimmed(),
                  row.Packet ? QString() : row.Items);
        // The packet states the list in the form it had.
        const QString packet = QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), file}));
        const QRegularExpression form(QStringLiteral(R"(<photoshop:SupplementalCategories>\s*<rdf:%1>)").arg(QLatin1String(row.Form)));
        EXPECT_TRUE(form.match(packet).hasMatch()) << packet.toStdString();
    }
}

// A caption the user empties goes from XMP, IPTC and EXIF, in every language, and does not come back from
// a mirror on the next save.
TEST_F(XMPEditTableTest, AnEmptiedCaptionLeavesEveryMirror)
{
    const TKind kind = Kinds()[3];
    ASSERT_EQ(QLatin1String(kind.Name), QLatin1String("language alternatives"));
    const QString file = MakeFile(QStringLiteral("emptied.jpg"), {}, kind.Arguments());
    const TReading before = ExiftoolReading(file);
    {
        TXMP x(true);
        x.Silent = true;
        x.LoadFromImage(file, true);
        x.FindDesignProperty(DcURI, QStringLiteral("dc:description"))->ArrayContent()->Clear();
        ASSERT_TRUE(x.SaveToImage(file, true));
    }
    const QStringList expected{"IFD0:ImageDescription", "IFD0:Software", "IPTC:Caption-Abstract", "IPTC:OriginatingProgram",
                               "IPTC:ProgramVersion", "XMP-dc:Description", "XMP-dc:Description-de-DE",
                               "XMP-dc:Description-en-US"};
    const TReading after = ExiftoolReading(file);
    EXPECT_EQ(ChangedKeys(before, after), expected);
    for (const QString& key : expected.mid(0, 1) + expected.mid(2, 1) + expected.mid(5))
        EXPECT_FALSE(after.contains(key)) << key.toStdString();
    // Read and saved again: nothing comes back.
    TXMP again(true);
    again.Silent = true;
    again.LoadFromImage(file, true);
    EXPECT_TRUE(Elements(again).isEmpty());
    ASSERT_TRUE(again.SaveToImage(file, true));
    EXPECT_EQ(ChangedKeys(after, ExiftoolReading(file)), QStringList());
}

// A second save of an unchanged packet changes nothing more, and a date the file never held is not made.
TEST_F(XMPEditTableTest, SavingTwiceChangesNothingAndMakesNoDate)
{
    for (const TKind& kind : Kinds()) {
        const QString file = MakeFile(QStringLiteral("twice.jpg"), {}, kind.Arguments());
        for (int pass = 0; pass < 2; ++pass) {
            TXMP x(true);
            x.Silent = true;
            x.LoadFromImage(file, true);
            ASSERT_TRUE(x.SaveToImage(file, true)) << kind.Name;
        }
        const TReading once = ExiftoolReading(file);
        TXMP x(true);
        x.Silent = true;
        x.LoadFromImage(file, true);
        ASSERT_TRUE(x.SaveToImage(file, true)) << kind.Name;
        EXPECT_EQ(ChangedKeys(once, ExiftoolReading(file)), QStringList()) << kind.Name;
        if (QLatin1String(kind.Name) == QLatin1String("no date anywhere")) {
            for (const QString& key : once.keys())
                EXPECT_FALSE(key.contains(QLatin1String("Date"))) << key.toStdString();
        }
        if (QLatin1String(kind.Name).startsWith(QLatin1String("EXIF orientation"))) {
            EXPECT_FALSE(once.contains(QStringLiteral("XMP-tiff:Orientation")));
        }
    }
}

}  // namespace
}  // namespace brs::test
