// The namespace URIs of the built-in schema checked by exiftool: one property per namespace, written under
// the URI that XMPModel holds, must land in the group exiftool gives that namespace.
#include "TifFixtures.h"
#include "XMPSchemaFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace brs::test {
namespace {

class XMPSchemaPeer : public XMPUnitTest {};

TEST_F(XMPSchemaPeer, ExiftoolKnowsEveryStandardNamespace)
{
    Start();
    const struct {
        const char* Prefix;
        const char* Property;  // without the prefix
        const char* Value;
        const char* Tag;  // exiftool's group and name
    } rows[] = {
        {"dc", "format", "image/jpeg", "XMP-dc:Format"},
        {"photoshop", "City", "Ghent", "XMP-photoshop:City"},
        {"xap", "Label", "Red", "XMP-xmp:Label"},
        {"xapRights", "WebStatement", "http://example.org/terms", "XMP-xmpRights:WebStatement"},
        {"xapMM", "DocumentID", "uuid:1234", "XMP-xmpMM:DocumentID"},
        {"xapTPg", "NPages", "3", "XMP-xmpTPg:NPages"},
        {"pdf", "Producer", "Press", "XMP-pdf:Producer"},
        {"tiff", "Make", "Maker", "XMP-tiff:Make"},
        {"exif", "PixelXDimension", "640", "XMP-exif:ExifImageWidth"},
        {"aux", "Lens", "50mm", "XMP-aux:Lens"},
        {"Iptc4xmpCore", "Location", "Harbour", "XMP-iptcCore:Location"},
    };
    QString namespaces;
    QString properties;
    for (const auto& r : rows) {
        const QString uri = XMPModel->FindID(QString::fromLatin1(r.Prefix), false)->ParamContent.ToString();
        namespaces += QStringLiteral(" xmlns:%1=\"%2\"").arg(QString::fromLatin1(r.Prefix), uri);
        properties += QStringLiteral("<%1:%2>%3</%1:%2>\n").arg(QString::fromLatin1(r.Prefix), QString::fromLatin1(r.Property),
                                                               QString::fromLatin1(r.Value));
    }
    // The job ticket holds structures of the job type, whose URI the schema gives the job reference.
    TMacroParam* job = XMPModel->FindIdCommand("xapBJ", "xapBJ:JobRef", false);
    namespaces += QStringLiteral(" xmlns:xapBJ=\"%1\" xmlns:stJob=\"%2\"")
                      .arg(XMPModel->FindID("xapBJ", false)->ParamContent.ToString(), job->ParamContent.ToString());
    properties += QStringLiteral("<xapBJ:JobRef><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stJob:name>Print</stJob:name>"
                                 "</rdf:li></rdf:Bag></xapBJ:JobRef>\n");
    const QString text = QStringLiteral(
        "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"%1>\n%2</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>\n")
                             .arg(namespaces, properties);
    const QString file = DataFile("peer.xmp");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();

    const QJsonObject tags = ExiftoolTags(file);
    for (const auto& r : rows) {
        EXPECT_TRUE(tags.contains(QString::fromLatin1(r.Tag))) << r.Tag << "\n" << text.toStdString();
        EXPECT_EQ(tags.value(QString::fromLatin1(r.Tag)).toObject().value("val").toVariant().toString(),
                  QString::fromLatin1(r.Value))
            << r.Tag;
    }
    EXPECT_EQ(tags.value("XMP-xmpBJ:JobRefName").toObject().value("val").toString(), "Print")
        << QJsonDocument(tags).toJson().toStdString();
}

}  // namespace
}  // namespace brs::test
