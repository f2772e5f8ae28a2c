// The XMP packet against the peers: our side file of the sample design passes exiftool's validation and
// gives every value to exiftool and exiv2; packets that exiftool and exiv2 write read into our tree.
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"
#include "testing/TestPrinters.h"

#include "foundation/system/FileVersionUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace brs::test {

using namespace macros;

namespace {

// Both tests exchange files with the command-line tools through FDir. The base SetUp runs before
// Start, and googletest builds a fresh fixture for each test, so file names need to be distinct
// only within one test.
class XMPPeer : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
    // Deleted with its contents when the fixture is destroyed, so nothing written here outlasts
    // the test.
    QTemporaryDir FDir;
};

// A JSON value as text: arrays as "a|b", objects by "key:value" sorted, numbers as JSON writes them.
QString JsonText(const QJsonValue& Value)
{
    // Recursive, so arrays inside structures work too: ["beach","sea"] gives "beach|sea". A
    // one-element array gives the same text as the bare element, so this comparison can't tell the
    // two apart.
    if (Value.isArray()) {
        QStringList items;
        for (const QJsonValue& v : Value.toArray()) items += JsonText(v);
        return items.join(QLatin1Char('|'));
    }
    if (Value.isObject()) {
        QStringList items;
        const QJsonObject o = Value.toObject();
        // QJsonObject iterates its keys in sorted order, so expected structure strings must list
        // their fields that way, e.g. Action before InstanceID before When.
        for (auto it = o.begin(); it != o.end(); ++it) items += it.key() + QLatin1Char(':') + JsonText(it.value());
        return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (Value.isBool()) return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // QString::number keeps six significant digits, so 1 gives "1" but a longer number would be
    // rounded. Signed values such as "+210.5" arrive as JSON strings and keep their plus sign
    // through the last return.
    if (Value.isDouble()) return QString::number(Value.toDouble());
    // A null or undefined value gives an empty text here, so a tag that is absent from exiftool's
    // output fails against any expected text that isn't empty.
    return Value.toString();
}

// The values of a property: a simple value, the elements of an array, or "field=value" of a structure.
QStringList TreeLine(TXMP& X, const char* Command)
{
    QStringList out;
    TMacroParam* p = X.XMPDesign()->FindCommand(QString::fromLatin1(Command), true);
    // The marker keeps an absent property apart from one that is present but empty, which gives a
    // single empty string.
    if (!p) return {QStringLiteral("<missing>")};
    if (IsArrayType(p->ParamType)) {
        for (int i = 0; i < p->ArrayContent()->Count(); ++i) out += p->ArrayContent()->Items(i)->ParamContent.ToString();
    } else if (p->ParamType == ptStructure) {
        // Each field carries its own prefix, so a DerivedFrom structure gives entries like
        // "stRef:documentID=uuid:1".
        for (int i = 0; i < p->CustomParams()->Count(); ++i)
            out += p->CustomParams()->Items(i)->ParamCommand + QLatin1Char('=') +
                   p->CustomParams()->Items(i)->ParamContent.ToString();
    } else {
        out += p->ParamContent.ToString();
    }
    return out;
}

// A std::string lets googletest print readable text on a mismatch. An empty list and a single
// empty value both become "".
std::string Joined(const QStringList& List) { return List.join(QLatin1Char('|')).toStdString(); }

}  // namespace

TEST_F(XMPPeer, SampleSideFileValidatesAndGivesEveryValueToExiftoolAndExiv2)
{
    TXMP x(true);
    FillSampleDesign(x);
    x.BuildDocument();
    const QString file = FDir.filePath(QStringLiteral("sample.xmp"));
    {
        // The inner scope closes the file, which flushes its buffer to disk before exiftool opens
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(x.XMLDocument()->Bytes());
    }

    // With -warning and -a each warning is printed as a further line, duplicates included.
    // Comparing the whole output with the single OK line therefore fails on any warning;
    // simplified() only removes the column padding.
    const QByteArray validation = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                                      QStringLiteral("-a"), file});
    EXPECT_EQ(validation.simplified(), QByteArray("Validate : OK"));

    // -struct keeps structures as nested objects instead of flattened tags, -G1 puts the group
    // such as XMP-dc in front of the key, and -n gives raw values, so the flash mode is 1 and not
    // a description. The output is an array with one object per file, hence at(0).
    const QByteArray json = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-struct"),
                                                                QStringLiteral("-G1"), QStringLiteral("-n"), file});
    const QJsonObject tags = QJsonDocument::fromJson(json).array().at(0).toObject();
    const QString date = QStringLiteral("2006:05:04 13:14:15") + TimeZoneSuffix(FixedSchemaTime);
    const QString agent = ProgramTitle() + QStringLiteral(" (") + ProgramVersionText() + QStringLiteral(")");
    // The same moment as date, in the form the packet stores: exiv2 prints it unchanged, while
    // exiftool turns the dashes into colons and the T into a space.
    const QString exiv2Date = QStringLiteral("2006-05-04T13:14:15") + TimeZoneSuffix(FixedSchemaTime);

    // exiftool's tag, its value; exiv2's key, its value.
    const std::pair<QString, QString> exiftool[] = {
        {"XMP-dc:Title", "Sunset"},
        {"XMP-dc:Title-de-DE", "Sonnenuntergang"},
        {"XMP-dc:Subject", "beach|sea"},
        {"XMP-dc:Creator", "Ann Example"},
        {"XMP-photoshop:Headline", SampleHeadline},
        {"XMP-xmp:CreateDate", date},
        {"XMP-xmp:Identifier", "978-3-16-148410-0"},
        {"XMP-xmp:IdentifierScheme", "ISBN"},
        {"XMP-xmp:CreatorTool", agent},
        {"XMP-xmpMM:DerivedFrom", "{DocumentID:uuid:1234,InstanceID:uuid:,ManageTo:uuid:,ManageUI:uuid:,Manager:,"
                                  "ManagerVariant:,RenditionClass:default,RenditionParams:,VersionID:}"},
        {"XMP-xmpMM:History", "{Action:created,InstanceID:uuid:,Parameters:,SoftwareAgent:" + agent + ",When:" + date + "}"},
        {"XMP-exif:Flash", "{Fired:true,Function:false,Mode:1,RedEyeMode:false,Return:0}"},
        {"XMP-xmpTPg:MaxPageSize", "{H:+297,Unit:mm,W:+210.5}"},
    };
    for (const auto& [tag, value] : exiftool) EXPECT_EQ(JsonText(tags.value(tag)).toStdString(), value.toStdString()) << tag.toStdString();

    const QString px = QString::fromUtf8(RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-px"), file}));
    QMap<QString, QString> keys;
    // The columns are key, type, count and value. Exactly two spaces are taken after the count, so
    // the value keeps its own spaces: a row ending in "2  beach, sea" gives "beach, sea".
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+(\\S+)\\s+(\\d+)  (.*)$"));
    // Lines that don't fit the pattern are skipped, and a key that occurs twice keeps its last
    // value.
    for (const QString& line : px.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const QRegularExpressionMatch m = row.match(line); m.hasMatch()) keys.insert(m.captured(1), m.captured(4));
    const std::pair<QString, QString> exiv2[] = {
        {"Xmp.dc.title", R"(lang="x-default" Sunset, lang="de-DE" Sonnenuntergang)"},
        {"Xmp.dc.subject", "beach, sea"},
        {"Xmp.dc.creator", "Ann Example"},
        {"Xmp.photoshop.Headline", SampleHeadline},
        {"Xmp.xmp.CreateDate", exiv2Date},
        {"Xmp.xmp.Identifier[1]", "978-3-16-148410-0"},
        {"Xmp.xmp.Identifier[1]/?xmpidq:Scheme", "ISBN"},
        {"Xmp.xmp.CreatorTool", agent},
        {"Xmp.xmpMM.DerivedFrom/stRef:documentID", "uuid:1234"},
        {"Xmp.xmpMM.DerivedFrom/stRef:renditionClass", "default"},
        {"Xmp.xmpMM.History[1]/stEvt:action", "created"},
        {"Xmp.xmpMM.History[1]/stEvt:softwareAgent", agent},
        {"Xmp.xmpMM.History[1]/stEvt:when", exiv2Date},
        {"Xmp.exif.Flash/exif:Fired", "True"},
        {"Xmp.exif.Flash/exif:Mode", "1"},
        {"Xmp.xmpTPg.MaxPageSize/stDim:w", "+210.5"},
        {"Xmp.xmpTPg.MaxPageSize/stDim:unit", "mm"},
    };
    for (const auto& [key, value] : exiv2)
        EXPECT_EQ(keys.value(key, QStringLiteral("<missing>")).toStdString(), value.toStdString()) << key.toStdString();
}

TEST_F(XMPPeer, ReadsPacketsThatExiftoolAndExiv2Write)
{
    const QString made = FDir.filePath(QStringLiteral("exiftool.xmp"));
    // No source file is named, so exiftool creates the packet from the assignments alone.
    // Repeating dc:Subject adds a second element, which is why "a|b" is expected below.
    RunPeer(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-o"), made, QStringLiteral("-XMP-dc:Title=T"), QStringLiteral("-XMP-dc:Subject=a"),
             QStringLiteral("-XMP-dc:Subject=b"), QStringLiteral("-XMP-photoshop:City=Bonn"),
             QStringLiteral("-XMP-xmpMM:DerivedFromDocumentID=uuid:1"), QStringLiteral("-XMP-exif:FlashFired=True"),
             QStringLiteral("-XMP-xmp:Label=Red"), QStringLiteral("-XMP-xmpMM:HistoryAction=saved")});
    const QString edited = FDir.filePath(QStringLiteral("exiv2.xmp"));
    {
        // exiv2 modifies an existing file, so it gets a packet with an empty RDF element to fill.
        // The scope closes the file before exiv2 runs.
        QFile f(edited);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></rdf:RDF></x:xmpmeta>");
    }
    // The History commands go from the outside in: first the sequence, then its element 1 as a
    // structure, then the field in it. exiv2 counts elements from 1, whereas Items below counts
    // from 0.
    RunPeer(QStringLiteral("exiv2"),
            {QStringLiteral("-Mset Xmp.dc.title lang=x-default T"), QStringLiteral("-Mset Xmp.dc.subject a"),
             QStringLiteral("-Mset Xmp.dc.subject b"), QStringLiteral("-Mset Xmp.photoshop.City Bonn"),
             QStringLiteral("-Mset Xmp.xmpMM.DerivedFrom/stRef:documentID uuid:1"),
             QStringLiteral("-Mset Xmp.exif.Flash/exif:Fired True"), QStringLiteral("-Mset Xmp.xmp.Label Red"),
             QStringLiteral("-Mset Xmp.xmpMM.History XmpText type=Seq"),
             QStringLiteral("-Mset Xmp.xmpMM.History[1] XmpText type=Struct"),
             QStringLiteral("-Mset Xmp.xmpMM.History[1]/stEvt:action saved"), edited});
    for (const QString& file : {made, edited}) {
        SCOPED_TRACE(file.toStdString());
        // Each packet is read with and without the model, so the checks below run four times and
        // must hold for both tools' ways of writing the same values.
        for (bool model : {true, false}) {
            TXMP x(model);
            ASSERT_TRUE(x.LoadFromFile(file));
            EXPECT_TRUE(x.LastError.isEmpty()) << x.LastError.toStdString();
            // Without the model, the document's prefixes stay.
            const char* mm = model ? "xapMM" : "xmpMM";
            // The same label is looked up as xap:Label with the model and as xmp:Label without it.
            const char* xap = model ? "xap:Label" : "xmp:Label";
            EXPECT_EQ(Joined(TreeLine(x, "dc:title")), "T");
            EXPECT_EQ(Joined(TreeLine(x, "dc:subject")), "a|b");
            EXPECT_EQ(Joined(TreeLine(x, "photoshop:City")), "Bonn");
            EXPECT_EQ(Joined(TreeLine(x, xap)), "Red");
            // Only the one field is looked for, so other fields in the structure do no harm. The
            // temporary byte array behind constData() lives until the end of the full expression,
            // so the pointer is valid during the call.
            EXPECT_TRUE(TreeLine(x, QStringLiteral("%1:DerivedFrom").arg(QLatin1String(mm)).toLatin1().constData())
                            .contains(QStringLiteral("stRef:documentID=uuid:1")));
            EXPECT_TRUE(TreeLine(x, "exif:Flash").contains(QStringLiteral("exif:Fired=True")));
            // The elements of History are structures, and TreeLine gives only an element's own
            // content, so the path from array to element to field is walked by hand. The ASSERT
            // checks stop the test before a null pointer or a missing element is used.
            TMacroParam* history = x.XMPDesign()->FindCommand(QStringLiteral("%1:History").arg(mm), true);
            ASSERT_NE(history, nullptr);
            ASSERT_EQ(history->ArrayContent()->Count(), 1);
            TMacroParam* action = history->ArrayContent()->Items(0)->CustomParams()->FindCommand(QStringLiteral("stEvt:action"), false);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->ParamContent.ToString(), QStringLiteral("saved"));
            // What we write of it exiftool validates.
            const QString out = FDir.filePath(QStringLiteral("out.xmp"));
            // Every pass writes to the same out.xmp, so saving has to replace the previous pass's
            // file for the validation to judge the current one.
            x.SaveToFile(out);
            EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                          QStringLiteral("-a"), out})
                          .simplified(),
                      QByteArray("Validate : OK"));
        }
    }
}

}  // namespace brs::test
