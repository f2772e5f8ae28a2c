// The XMP packet: the built document against the hand-assembled text, reading the RDF forms of other
// writers into the tree, the round trip, merging, property access, history, Reset, strings and files.
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"
#include "testing/TestPrinters.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/FileVersionUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace brs::test {

using namespace macros;

namespace {

// Shows a value together with its kind, so that a float 12 and a text 12 give different lines and
// a test notices when a type is lost. An unassigned value gets its own mark, which keeps it apart
// from an empty string.
QString Value(TMacroParam* Param)
{
    const Variant& v = Param->ParamContent;
    if (v.IsEmpty()) return QStringLiteral("<unassigned>");
    // Dates are tested before floats, so a date is shown as a date whatever IsFloat says of it.
    // With a day counted as 1, six decimals resolve about 0.09 seconds, enough to compare times
    // given in whole seconds.
    if (v.VarType() == varDate) return QStringLiteral("<date %1>").arg(v.ToDouble(), 0, 'f', 6);
    // The default number format drops trailing zeros, so -3.0 is shown as -3.
    if (v.IsFloat()) return QStringLiteral("<float %1>").arg(v.ToDouble());
    return v.ToString();
}

// Walks a param depth first and adds one line per qualifier and per simple value, with the path
// growing on the way down. Arrays and structures give no line of their own: an empty one leaves no
// trace in the output unless it has a filled qualifier.
void Flatten(TMacroParam* Param, const QString& Path, QStringList& Out)
{
    // Qualifiers come before the value or the children and are read on arrays too. A title set to
    // one text therefore gives dc:title@xml:lang first, then dc:title[1]@xml:lang, then
    // dc:title[1].
    for (int i = 0; i < Param->Qualifiers()->Count(); ++i) {
        TMacroParam* q = Param->Qualifiers()->Items(i);
        // Empty qualifiers are left out, while an empty simple value is still listed further down,
        // as photoshop:Headline= is after a Reset.
        if (!q->ParamContent.IsEmptyOrNull() && !q->ParamContent.ToString().isEmpty())
            Out += Path + QLatin1Char('@') + q->ParamCommand + QLatin1Char('=') + Value(q);
    }
    // Items counts from 0 and the path from 1, so Items(0) of dc:subject is shown as
    // dc:subject[1].
    if (IsArrayType(Param->ParamType)) {
        for (int i = 0; i < Param->ArrayContent()->Count(); ++i)
            Flatten(Param->ArrayContent()->Items(i), Path + QStringLiteral("[%1]").arg(i + 1), Out);
    } else if (Param->ParamType == ptStructure) {
        // A field's command is joined with a slash. A structure inside an array gives both marks,
        // as in xapMM:History[1]/stEvt:action.
        for (int i = 0; i < Param->CustomParams()->Count(); ++i)
            Flatten(Param->CustomParams()->Items(i), Path + QLatin1Char('/') + Param->CustomParams()->Items(i)->ParamCommand,
                    Out);
    } else {
        Out += Path + QLatin1Char('=') + Value(Param);
    }
}

// The tree as lines: "ns prefix=URI" per group, "command[n]/field@qualifier=value" per value.
QStringList TreeValues(TXMP& X)
{
    // Group and property order is kept as the design holds it, so comparing two whole lists also
    // compares positions. A group without properties still gives its ns line.
    QStringList out;
    TMacroParams* top = X.XMPDesign()->Params();
    for (int g = 0; g < top->Count(); ++g) {
        TMacroParam* group = top->Items(g);
        out += QStringLiteral("ns %1=%2").arg(group->Id, group->ParamContent.ToString());
        for (int i = 0; i < group->SubParams()->Count(); ++i)
            Flatten(group->SubParams()->Items(i), group->SubParams()->Items(i)->ParamCommand, out);
    }
    return out;
}

// Turns a text joined with line feeds back into the list of lines that the load and import calls
// take.
QStringList Lines(const QString& Text) { return Text.split(QLatin1Char('\n')); }

// Rebuilds the XML from the tree before reading it, so the text reflects changes made since the
// last load or build.
QString Built(TXMP& X)
{
    X.BuildDocument();
    return X.XMLDocument()->Text();
}

// Wraps a body in the root and rdf:RDF elements. Both values go into one arg call, which replaces
// the markers in a single pass. A percent sequence inside the body, such as ISBN%2513, is
// therefore not taken for a marker, as it could be with two chained calls.
QString Packet(const QString& Body, const QString& Declarations = QString())
{
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" %1>%2</rdf:RDF></x:xmpmeta>")
        .arg(Declarations, Body);
}

// Gives each test a started XMP unit and scripted message dialogs, so that a message raised by a
// load is recorded in FDialogs.Requests and can be checked.
class XMPPacket : public XMPUnitTest {
protected:
    // The base fixture is set up first and Start follows, before a test body creates its first
    // packet. The dialog members already exist by then, because members are constructed before
    // SetUp runs.
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
    // Has to stay declared before FScope, which holds its address: members are destroyed in
    // reverse order, so the scope ends while the dialogs still exist.
    TScriptedMessageDialogs FDialogs;
    TMessageDialogsScope FScope{&FDialogs};
};

}  // namespace

// Compares the text exactly, so indentation, element order and the place of each namespace
// declaration count as much as the values.
TEST_F(XMPPacket, BuildsTheSampleDesignAsTheDocumentRulesSay)
{
    TXMP x(true);
    FillSampleDesign(x);
    EXPECT_EQ(Built(x), SampleDocumentText());
    EXPECT_TRUE(x.HasXMP());
    EXPECT_EQ(x.XMLDocument()->DocumentElementName, QStringLiteral("x:xmpmeta"));
}

// The sample must survive a read and a build in both modes. Without the model, a value such as
// +210.5 has no float definition behind it and still has to come out with its sign.
TEST_F(XMPPacket, SampleReadBackBuildsTheSameTextWithAndWithoutTheModel)
{
    for (bool model : {true, false}) {
        TXMP x(model);
        x.LoadFromStrings(Lines(SampleDocumentText()));
        EXPECT_TRUE(x.LastError.isEmpty()) << x.LastError.toStdString();
        EXPECT_EQ(Built(x), SampleDocumentText()) << "model " << model;
        // The tree is checked as well as the text, because the lines show where each value is
        // held: a language as a qualifier of its element, a document ID as a field of its
        // structure.
        const QStringList values = TreeValues(x);
        for (const char* expected :
             {"dc:title[1]@xml:lang=x-default", "dc:title[2]=Sonnenuntergang", "dc:title[2]@xml:lang=de-de",
              "dc:subject[2]=sea", "xap:Identifier[1]=978-3-16-148410-0", "xap:Identifier[1]@xmpidq:Scheme=ISBN",
              "xapMM:DerivedFrom/stRef:documentID=uuid:1234", "xapMM:History[1]/stEvt:action=created"})
            EXPECT_TRUE(values.contains(QString::fromUtf8(expected))) << expected << " model " << model << "\n"
                                                                      << values.join('\n').toStdString();
        // The tree holds the headline unescaped, with the plain less-than sign and ampersand,
        // although the packet text has entities there.
        EXPECT_TRUE(values.contains(QStringLiteral("photoshop:Headline=") + SampleHeadline));
    }
    // With the model, floats and dates come back as numbers and dates.
    TXMP x(true);
    // The model supplies the types. The text +210.5 must come back as the float 210.5, and the
    // date with its zone suffix as the same number that was written.
    x.LoadFromStrings(Lines(SampleDocumentText()));
    const QStringList values = TreeValues(x);
    EXPECT_TRUE(values.contains(QStringLiteral("xapTPg:MaxPageSize/stDim:w=<float 210.5>")));
    EXPECT_TRUE(values.contains(QStringLiteral("xap:CreateDate=<date %1>").arg(FixedSchemaTime, 0, 'f', 6)));
}

// Packets in the forms other writers use, read into the tree (with the model unless the case says not).
TEST_F(XMPPacket, ReadsTheRdfFormsOfOtherWriters)
{
    // One packet and the lines its tree must contain. Lines beyond the expected ones are allowed
    // and order is not checked, except that an empty list demands an empty tree.
    struct TCase {
        const char* Name;
        QString Text;
        // With the model, names move to the prefix the model uses for the namespace; without it,
        // prefixes and nesting stay as the packet has them.
        bool Model;
        QStringList Expected;
    };
    const QString dc = QStringLiteral("xmlns:dc=\"http://purl.org/dc/elements/1.1/\"");
    // Binds xmp to the namespace that the design calls xap, so each case using it also checks the
    // mapping: xmp:Label has to arrive as xap:Label.
    const QString xmp = QStringLiteral("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"");
    // Two cases form a pair about percent codes. Under the old root x:xmpdata the qualifier
    // ISBN%252013 is decoded once, giving ISBN%2013; a second pass would turn %20 into a space.
    // Under x:xmpmeta the qualifier ISBN%2513 is kept as written. In the case with a default
    // namespace, the unprefixed element is dropped and no group is left behind, so its list is
    // empty.
    const TCase cases[] = {
        {"attribute form", Packet(QStringLiteral("<rdf:Description rdf:about=\"\" %1 xmp:Label=\"Red\" "
                                                 "xmp:Nickname=\"n &amp; m\"/>").arg(xmp)),
         true, {"ns xap=http://ns.adobe.com/xap/1.0/", "xap:Label=Red", "xap:Nickname=n & m"}},
        {"namespaces on rdf:RDF",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\"><dc:format>image/jpeg</dc:format>"
                               "<photoshop:City>Bonn</photoshop:City></rdf:Description>"),
                dc + QStringLiteral(" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"")),
         true, {"dc:format=image/jpeg", "photoshop:City=Bonn"}},
        {"two namespaces on one description, merged with a later one",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" %1 %2><dc:format>a</dc:format>"
                               "<xmp:Label>b</xmp:Label></rdf:Description>"
                               "<rdf:Description rdf:about=\"\" %1><dc:source>c</dc:source></rdf:Description>")
                    .arg(dc, xmp)),
         true,
         {"ns dc=http://purl.org/dc/elements/1.1/", "dc:format=a", "dc:source=c",
          "ns xap=http://ns.adobe.com/xap/1.0/", "xap:Label=b"}},
        {"Dublin Core under another prefix",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:purl=\"http://purl.org/dc/elements/1.1/\">"
                               "<purl:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></purl:title>"
                               "</rdf:Description>")),
         true, {"ns dc=http://purl.org/dc/elements/1.1/", "dc:title[1]=T", "dc:title[1]@xml:lang=x-default"}},
        {"the old root: qualifier values decoded once",
         QStringLiteral("<x:xmpdata xmlns:x=\"adobe:ns:meta/\" x:vskxmp=\"1.0\"><rdf:RDF "
                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                        "xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\"><xap:Identifier><rdf:Bag>"
                        "<rdf:li xmpidq:Scheme=\"ISBN%252013\" "
                        "xmlns:xmpidq=\"http://ns.adobe.com/xmp/Identifier/qual/1.0/\">1</rdf:li>"
                        "</rdf:Bag></xap:Identifier></rdf:Description></rdf:RDF></x:xmpdata>"),
         true, {"xap:Identifier[1]=1", "xap:Identifier[1]@xmpidq:Scheme=ISBN%2013"}},
        {"an attribute qualifier under x:xmpmeta is taken as written",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" %1><xmp:Identifier><rdf:Bag>"
                               "<rdf:li xmlns:q=\"http://ns.adobe.com/xmp/Identifier/qual/1.0/\" "
                               "q:Scheme=\"ISBN%2513\">1</rdf:li></rdf:Bag></xmp:Identifier></rdf:Description>")
                    .arg(xmp)),
         true, {"xap:Identifier[1]@xmpidq:Scheme=ISBN%2513"}},
        {"the rdf:value form of a qualified value",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" %1><dc:source><rdf:Description>"
                               "<rdf:value>v</rdf:value><xmp:Label>why</xmp:Label></rdf:Description></dc:source>"
                               "</rdf:Description>")
                    .arg(dc + QLatin1Char(' ') + xmp)),
         true, {"dc:source=v", "dc:source@xap:Label=why"}},
        {"a blank prefix is dropped",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" xmlns=\"http://purl.org/dc/elements/1.1/\">"
                               "<format>f</format></rdf:Description>")),
         true, {}},
        {"a signless float and a structure in attribute form",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" "
                               "xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\" "
                               "xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\">"
                               "<xmpTPg:MaxPageSize stDim:w=\"210.5\" stDim:h=\"-3\" stDim:unit=\"mm\"/>"
                               "</rdf:Description>")),
         true,
         {"xapTPg:MaxPageSize/stDim:w=<float 210.5>", "xapTPg:MaxPageSize/stDim:h=<float -3>",
          "xapTPg:MaxPageSize/stDim:unit=mm"}},
        {"text items of an array of arrays are simple elements",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">"
                               "<exif:ComponentsConfiguration><rdf:Seq><rdf:li>1</rdf:li><rdf:li>2</rdf:li>"
                               "</rdf:Seq></exif:ComponentsConfiguration></rdf:Description>")),
         true, {"exif:ComponentsConfiguration[1]=1", "exif:ComponentsConfiguration[2]=2"}},
        {"a structure element in another namespace than its array's keeps its fields",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
                               "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\" xmlns:o=\"urn:other\">"
                               "<o:step>1</o:step></rdf:li></rdf:Seq></xmpMM:History></rdf:Description>")),
         true, {"xapMM:History[1]/o:step=1"}},
        {"unknown namespaces and nested structures without the model",
         Packet(QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:my=\"urn:my\"><my:s rdf:parseType=\"Resource\">"
                               "<my:a>1</my:a><my:b><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></my:b></my:s>"
                               "<my:r rdf:resource=\"http://example.com/\"/></rdf:Description>")),
         false, {"ns my=urn:my", "my:s/my:a=1", "my:s/my:b[1]=x", "my:r=http://example.com/"}},
    };
    for (const TCase& c : cases) {
        // Adds the case name to each failure below, including those of the second round.
        SCOPED_TRACE(c.Name);
        TXMP x(c.Model);
        x.LoadFromStrings(Lines(c.Text));
        EXPECT_TRUE(x.LastError.isEmpty()) << x.LastError.toStdString();
        const QStringList values = TreeValues(x);
        // The loop below checks nothing when the list is empty, so the empty tree needs a check of
        // its own.
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(values.isEmpty()) << values.join('\n').toStdString();
        }
        for (const QString& e : c.Expected)
            EXPECT_TRUE(values.contains(e)) << e.toStdString() << "\n" << values.join('\n').toStdString();
        // Read, build, read, build: the second build repeats the first, and the tree survives.
        const QString first = Built(x);
        // A fresh packet with the same model setting reads the built text, so nothing left over
        // from the first load can help it.
        TXMP again(c.Model);
        again.LoadFromStrings(Lines(first));
        EXPECT_EQ(Built(again), first);
        // Whole lists are compared here, so a lost line, an extra line or a changed order fails,
        // unlike in the contains checks above. The values were taken before the build, which ties
        // the second tree to the original packet.
        EXPECT_EQ(TreeValues(again), values);
    }
}

// The text is well-formed XML, but rdf:RDF is itself the root and not a child of it. Such input
// empties the tree, in contrast to text that does not parse, which leaves the tree alone.
TEST_F(XMPPacket, RootWithoutRdfIsInvalidXmpWithAnEmptyTree)
{
    TXMP x(true);
    // Puts something into the tree first, so that the count of zero below shows that the load
    // cleared it.
    x.QuickSetProperty(DcURI, QStringLiteral("dc:format"), QStringLiteral("keep?"));
    x.LoadFromStrings({QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                      "<dc:format>f</dc:format></rdf:Description></rdf:RDF>")});
    EXPECT_EQ(x.XMPDesign()->Params()->Count(), 0);
    EXPECT_EQ(x.LastError, QStringLiteral("Invalid XMP."));
    // Asserts the count, because the next lines index the first request. Exactly one message is
    // expected, not one per problem found.
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].Message, QStringLiteral("Invalid XMP."));
    EXPECT_EQ(FDialogs.Requests[0].DlgType, mtInformation);
}

// A load away from the main thread must set LastError without asking for a dialog. The input
// parses but holds no rdf:RDF, so it takes the same Invalid XMP path as the test before.
TEST_F(XMPPacket, InvalidXmpOnAnotherThreadIsOnlyLogged)
{
    QString error;
    // The packet is created, used and destroyed inside the thread; just the error text leaves it.
    std::thread reader([&] {
        TXMP x(true);
        x.LoadFromStrings({QStringLiteral("<a><b/></a>")});
        error = x.LastError;
    });
    // Joining first makes it sound to read the captured string and the dialog requests afterwards.
    reader.join();
    EXPECT_EQ(error, QStringLiteral("Invalid XMP."));
    EXPECT_TRUE(FDialogs.Requests.empty());
}

// Each of the four texts fails as XML: an unfinished tag, bare text, tags that do not match, and
// two roots. A failed parse must report an error and leave the tree untouched.
TEST_F(XMPPacket, BadTextKeepsThePreviousTree)
{
    TXMP x(true);
    x.LoadFromStrings(Lines(SampleDocumentText()));
    const QStringList before = TreeValues(x);
    // Without this check, two empty trees would compare as equal and the loop would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (const QString& bad : {QStringLiteral("<x:xmpmeta"), QStringLiteral("not xml at all"),
                               QStringLiteral("<a></b>"), QStringLiteral("<a/><b/>")}) {
        // The same packet is used for all four texts, so the tree also has to survive several
        // failures in a row.
        x.LoadFromStrings({bad});
        EXPECT_FALSE(x.LastError.isEmpty()) << bad.toStdString();
        EXPECT_EQ(TreeValues(x), before) << bad.toStdString();
    }
}

// Covers the first set, which creates an element, and later sets, which change the first element
// and leave the others alone.
TEST_F(XMPPacket, QuickSetPropertyOnALanguageAlternative)
{
    TXMP x(true);
    TMacroParam* title = x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("first"));
    ASSERT_NE(title, nullptr);
    // Stops here when the element is missing, since the code below reads Items(0).
    ASSERT_EQ(title->ArrayContent()->Count(), 1);
    // The default language appears twice because the array param has the qualifier as well as its
    // element. Joining the lines into one string makes a mismatch readable in the test output.
    EXPECT_EQ(TreeValues(x).join('\n').toStdString(),
              QStringList({QStringLiteral("ns dc=") + DcURI, QStringLiteral("dc:title@xml:lang=x-default"),
                           QStringLiteral("dc:title[1]@xml:lang=x-default"), QStringLiteral("dc:title[1]=first")})
                  .join('\n')
                  .toStdString());
    EXPECT_TRUE(Built(x).contains(QStringLiteral("<rdf:li xml:lang=\"x-default\">first</rdf:li>")));
    // With elements the first one changes, whatever its language.
    title->ArrayContent()->Items(0)->Qualifiers()->Items(0)->ParamContent = QStringLiteral("fr-fr");
    // By now the first element is fr-fr and there is no x-default element left. The next set must
    // still change that first element and not add a new default one.
    title->AddArrayElement(QStringLiteral("second"));
    // A blank namespace still finds the property by its full name. The call returns the array
    // param, not the element it changed, so the result equals the earlier pointer.
    EXPECT_EQ(x.QuickSetProperty(QStringLiteral(" "), QStringLiteral("dc:title"), QStringLiteral("changed")), title);
    EXPECT_EQ(title->ArrayContent()->Count(), 2);
    // Reading an array property gives the content of its first element.
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), QStringLiteral("changed"));
    EXPECT_EQ(title->ArrayContent()->Items(1)->ParamContent.ToString(), QStringLiteral("second"));
    // Unknown properties change nothing.
    EXPECT_EQ(x.QuickSetProperty(DcURI, QStringLiteral("dc:nothing"), 1), nullptr);
    // Reading an unknown property gives an empty value and raises nothing; a name without a colon
    // does raise, as the next test shows.
    EXPECT_TRUE(x.QuickGetProperty(DcURI, QStringLiteral("dc:nothing")).IsEmpty());
}

// The namespace decides the lookup and the prefix in the name is replaced to suit it, so callers
// may pass whatever prefix a packet used.
TEST_F(XMPPacket, FindPropertyMapsThePrefixAndRefusesNamesWithoutColon)
{
    TXMP x(true);
    x.QuickSetProperty(DcURI, QStringLiteral("dc:format"), QStringLiteral("image/png"));
    // For the Dublin Core namespace, purl:format is looked up as dc:format, so both calls must
    // return the same param.
    EXPECT_EQ(x.FindDesignProperty(DcURI, QStringLiteral("purl:format")), x.FindDesignProperty(DcURI, QStringLiteral("dc:format")));
    // The property exists in the dc group, but the given namespace is another one, so the dc:
    // prefix in the name does not help.
    EXPECT_EQ(x.FindDesignProperty(XapURI, QStringLiteral("dc:format")), nullptr);
    // The model is searched with the same mapping: xmpMM:History finds xapMM:History.
    EXPECT_NE(x.FindModelProperty(XapMMURI, QStringLiteral("xmpMM:History")), nullptr);
    // A try block is used instead of EXPECT_THROW because the message text is compared too.
    try {
        x.QuickGetProperty(DcURI, QStringLiteral("format"));
        FAIL() << "no exception";
    } catch (const EXMPError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The specified tag does not contain the mandatory \":\" separator"));
    }
}

// Adding a property by its command creates the group and the property when they are missing and
// returns the existing param when they are there. Callers can therefore repeat the call without
// making duplicates.
TEST_F(XMPPacket, MergingBuildsTheChainOnceAndReusesIt)
{
    TXMP x(true);
    // A null param gives null back, even with the force flag set.
    EXPECT_EQ(x.AddParamToDesign(nullptr, true), nullptr);
    TMacroParam* flash = x.AddPropertyToDesign(QStringLiteral("exif:Flash"));
    ASSERT_NE(flash, nullptr);
    // The same pointer is expected, which shows that the existing structure was found and not
    // replaced by a new copy.
    EXPECT_EQ(x.AddPropertyToDesign(QStringLiteral("exif:Flash")), flash);
    TMacroParam* fnumber = x.AddPropertyToDesign(QStringLiteral("exif:FNumber"));
    ASSERT_NE(fnumber, nullptr);
    // The second exif property must join the group that the first one made, so one group holds
    // both.
    ASSERT_EQ(x.XMPDesign()->Params()->Count(), 1);
    TMacroParam* group = x.XMPDesign()->Params()->Items(0);
    EXPECT_EQ(group->ParamCommand, QStringLiteral("exif"));
    EXPECT_EQ(group->SubParams()->Count(), 2);
    EXPECT_EQ(flash->ParentParam(), group);
    // Copies from the model share its GUIDs and its fields.
    EXPECT_EQ(flash->GUID(), XMPModel->FindCommand(QStringLiteral("exif:Flash"), true)->GUID());
    // The whole structure is copied, not just the param itself: Fired, Return, Mode, Function and
    // RedEyeMode.
    EXPECT_EQ(flash->CustomParams()->Count(), 5);
    // A command that the model does not define gives null; no untyped param is made for it.
    EXPECT_EQ(x.AddPropertyToDesign(QStringLiteral("exif:NoSuchTag")), nullptr);

    // Without Force and with the model, the model's definition takes the param's content.
    TXMP source(false);
    // The source has no model, so its page count carries no model definition. Merging must take
    // the integer type and the readable name from the target's model and the content 12 from the
    // source.
    source.LoadFromStrings(Lines(Packet(QStringLiteral(
        "<rdf:Description rdf:about=\"\" xmlns:xapTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\">"
        "<xapTPg:NPages>12</xapTPg:NPages></rdf:Description>"))));
    TMacroParam* pages = source.XMPDesign()->FindCommand(QStringLiteral("xapTPg:NPages"), true);
    ASSERT_NE(pages, nullptr);
    TMacroParam* merged = x.AddParamToDesign(pages, false);
    EXPECT_EQ(merged->DataType, macros::dtInteger);
    EXPECT_EQ(merged->ParamName, QStringLiteral("Number of Pages"));
    EXPECT_EQ(merged->ParamContent.ToString(), QStringLiteral("12"));
    // The exif group was there already and the merged property brought the xapTPg group, which
    // makes two.
    EXPECT_EQ(x.XMPDesign()->Params()->Count(), 2);
}

// An import overwrites what it names and keeps the rest. The packet has one property the target
// holds, one empty bag and one property in a foreign namespace.
TEST_F(XMPPacket, ImportParamsMergesContentAndSkipsEmptyParams)
{
    TXMP target(true);
    target.QuickSetProperty(DcURI, QStringLiteral("dc:format"), QStringLiteral("old"));
    target.QuickSetProperty(DcURI, QStringLiteral("dc:source"), QStringLiteral("kept"));
    const QString text = Packet(QStringLiteral(
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:my=\"urn:my\"><dc:format>new</dc:format><dc:subject><rdf:Bag/></dc:subject>"
        "<my:p>q</my:p></rdf:Description>"));
    // The skip flag affects just the empty bag: with true dc:subject must not appear in the
    // design, with false it must be there without elements.
    for (bool skip : {true, false}) {
        TXMP x(true);
        // Each round starts from a copy of the same target, so the first import cannot influence
        // the second.
        x.ImportFromXMP(&target, false);
        // The result is expected to be false although the values checked below do arrive, so false
        // is no sign here that the merge failed.
        EXPECT_FALSE(x.ImportFromStrings(Lines(text), skip));
        const QStringList values = TreeValues(x);
        EXPECT_TRUE(values.contains(QStringLiteral("dc:format=new")));
        EXPECT_TRUE(values.contains(QStringLiteral("dc:source=kept")));
        EXPECT_TRUE(values.contains(QStringLiteral("my:p=q")));
        EXPECT_EQ(x.XMPDesign()->FindCommand(QStringLiteral("dc:subject"), true) != nullptr, !skip) << skip;
    }
    TXMP x(true);
    // A file that does not exist gives false and leaves the empty design empty.
    EXPECT_FALSE(x.ImportFromFile(QDir::temp().filePath(QStringLiteral("no-such-brs-file.xmp")), false));
    EXPECT_EQ(x.XMPDesign()->Params()->Count(), 0);
}

namespace {

// Attributes Prefix:<Name><i>="<Value><i>" for i in [From, To).
QString Attributes(const QString& Prefix, const QString& Name, const QString& Value, int From, int To)
{
    // From is included and To is not, so 0 and 2 give a:p0="v0" a:p1="v1". Each attribute starts
    // with a space, which lets several runs be joined, or put after a declaration, without a
    // separator. Values are not escaped and must hold no markup characters.
    QString text;
    for (int i = From; i < To; ++i)
        text += QLatin1Char(' ') + Prefix + QLatin1Char(':') + Name + QString::number(i) + QStringLiteral("=\"") + Value +
                QString::number(i) + QLatin1Char('"');
    return text;
}

// The tree lines of those attributes: "<Prefix>:<Name><i>=<Value><i>".
QStringList AttributeValues(const QString& Prefix, const QString& Name, const QString& Value, int From, int To)
{
    // Takes the same arguments as Attributes, so a test can state input and expectation with
    // matching ranges. A replaced range is expressed by splitting it: old from 0 to 100, then new
    // from 100 to 250.
    QStringList lines;
    for (int i = From; i < To; ++i)
        lines += Prefix + QLatin1Char(':') + Name + QString::number(i) + QLatin1Char('=') + Value + QString::number(i);
    return lines;
}

// Puts no space between declarations and attributes, because each run of attributes brings its
// own. The single arg call again keeps percent signs in the inserted texts from being read as
// markers.
QString Description(const QString& Declarations, const QString& Attrs, const QString& Elements = QString())
{
    return QStringLiteral("<rdf:Description rdf:about=\"\" %1%2>%3</rdf:Description>").arg(Declarations, Attrs, Elements);
}

}  // namespace

// Packets of hundreds of properties imported into a packet with the model: what each property becomes
// (assigned to the param of its name at its own place in the design, a top-level property to the top-level
// one and a field to its structure's field, structures merged field by field, else added at the end of its
// namespace's group) and the order of every group and property.
TEST_F(XMPPacket, ImportOfManyPropertiesKeepsEachInItsPlace)
{
    // Made-up namespaces, so these properties get their names, order and nesting from the packets
    // themselves.
    const QString a = QStringLiteral("xmlns:a=\"urn:a/\"");
    const QString b = QStringLiteral("xmlns:b=\"urn:b/\"");
    const QString x = QStringLiteral("xmlns:x=\"urn:x/\"");
    struct TCase {
        // Each case is a target state, an optional removal, an import and the complete tree that
        // must result.
        const char* Name;
        QString Held;          // the packet the target holds first; none when empty
        // Null means that nothing is removed.
        const char* Removed;   // a property taken out of the target before the import
        QString Imported;
        // Compared as a whole and in order. When the held packet has p0 to p149 and the import
        // brings p100 to p249, the lines are old for 0 to 99, then new for 100 to 249: the first
        // 50 imported values replace in place, the other 100 are appended.
        QStringList Expected;  // TreeValues of the target afterwards
    };
    // Groups are matched by prefix: when urn:two/ also uses a, its p100 to p199 replace held
    // values, p200 to p299 are appended, and the group keeps urn:a/. Names are compared without
    // regard to case, one character at a time: the Kelvin sign matches k, but the sharp s does not
    // match SS, so a:STRASSE is added as a new property. A held list is replaced, not extended:
    // one and two give way to three, with no second item left.
    const TCase cases[] = {
        {"a custom namespace into an empty packet", {}, nullptr,
         Packet(Description(a, Attributes("a", "p", "v", 0, 400), QStringLiteral("<a:last>end</a:last>"))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "v", 0, 400) + QStringList{"a:last=end"}},
        {"one prefix for two namespaces: the second namespace's names join the group of the first",
         {}, nullptr,
         Packet(Description(a, Attributes("a", "p", "one", 0, 200)) +
                Description(QStringLiteral("xmlns:a=\"urn:two/\""), Attributes("a", "p", "two", 100, 300))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "one", 0, 100) +
             AttributeValues("a", "p", "two", 100, 300)},
        {"held namespaces: values replaced in place, new names at the end of their group",
         Packet(Description(a + QLatin1Char(' ') + b, Attributes("a", "p", "old", 0, 150) + Attributes("b", "q", "old", 0, 150))),
         nullptr,
         Packet(Description(b + QLatin1Char(' ') + a, Attributes("b", "q", "new", 100, 250) + Attributes("a", "p", "new", 100, 250))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "old", 0, 100) +
             AttributeValues("a", "p", "new", 100, 250) + QStringList{QStringLiteral("ns b=urn:b/")} +
             AttributeValues("b", "q", "old", 0, 100) + AttributeValues("b", "q", "new", 100, 250)},
        {"names that differ in case only are one property",
         Packet(Description(a, Attributes("a", "p", "old", 0, 100) +
                                   QStringLiteral(" a:\u00e9mile=\"old\" a:\u212Aey=\"old\" a:stra\u00dfe=\"old\""))),
         nullptr,
         Packet(Description(a, QStringLiteral(" a:\u00c9MILE=\"new\" a:key=\"new\" a:STRASSE=\"new\" a:P99=\"new\""))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "old", 0, 99) +
             QStringList{QStringLiteral("a:p99=new"), QStringLiteral("a:\u00e9mile=new"), QStringLiteral("a:\u212Aey=new"),
                         QStringLiteral("a:stra\u00dfe=old"), QStringLiteral("a:STRASSE=new")}},
        {"a property removed from the target comes back at the end of its group",
         Packet(Description(a, Attributes("a", "p", "old", 0, 300))), "a:p50",
         Packet(Description(a, QStringLiteral(" a:p50=\"back\" a:p0=\"new0\""))),
         QStringList{QStringLiteral("ns a=urn:a/"), QStringLiteral("a:p0=new0")} + AttributeValues("a", "p", "old", 1, 50) +
             AttributeValues("a", "p", "old", 51, 300) + QStringList{QStringLiteral("a:p50=back")}},
        {"nested structures merged field by field; a top-level property of a field's name stays top-level",
         Packet(Description(x, Attributes("x", "f", "old", 0, 200),
                            QStringLiteral("<x:S rdf:parseType=\"Resource\"><x:a>1</x:a></x:S><x:a>top</x:a>"))),
         nullptr,
         Packet(Description(x, Attributes("x", "f", "new", 150, 350),
                            QStringLiteral("<x:S rdf:parseType=\"Resource\"><x:a>2</x:a><x:T rdf:parseType=\"Resource\">"
                                           "<x:u>3</x:u><x:v>5</x:v></x:T></x:S><x:u>4</x:u><x:a>7</x:a><x:w>6</x:w>"))),
         QStringList{QStringLiteral("ns x=urn:x/")} + AttributeValues("x", "f", "old", 0, 150) +
             AttributeValues("x", "f", "new", 150, 200) +
             QStringList{QStringLiteral("x:S/x:a=2"), QStringLiteral("x:S/x:T/x:u=3"), QStringLiteral("x:S/x:T/x:v=5"),
                         QStringLiteral("x:a=7")} +
             AttributeValues("x", "f", "new", 200, 350) + QStringList{QStringLiteral("x:u=4"), QStringLiteral("x:w=6")}},
        {"a name held at the top and in two structures: each of the three keeps its own value",
         Packet(Description(a + QLatin1Char(' ') + b, Attributes("a", "p", "old", 0, 100) + Attributes("b", "q", "old", 0, 100))),
         nullptr,
         Packet(Description(a + QLatin1Char(' ') + b, QString(),
                            QStringLiteral("<b:S rdf:parseType=\"Resource\"><a:z>1</a:z></b:S>"
                                           "<a:T rdf:parseType=\"Resource\"><a:z>2</a:z></a:T><a:z>3</a:z>"))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "old", 0, 100) +
             QStringList{QStringLiteral("a:T/a:z=2"), QStringLiteral("a:z=3"), QStringLiteral("ns b=urn:b/")} +
             AttributeValues("b", "q", "old", 0, 100) + QStringList{QStringLiteral("b:S/a:z=1")}},
        {"a structure's own field and the field of a structure nested in it are two fields",
         Packet(Description(x, QString(),
                            QStringLiteral("<x:S rdf:parseType=\"Resource\"><x:T rdf:parseType=\"Resource\"><x:u>1</x:u>"
                                           "</x:T></x:S><x:u>top</x:u>"))),
         nullptr,
         Packet(Description(x, QString(), QStringLiteral("<x:S rdf:parseType=\"Resource\"><x:u>9</x:u></x:S>"))),
         QStringList{QStringLiteral("ns x=urn:x/"), QStringLiteral("x:S/x:T/x:u=1"), QStringLiteral("x:S/x:u=9"),
                     QStringLiteral("x:u=top")}},
        {"lists: a held list takes the imported items, new lists come whole",
         Packet(Description(a, Attributes("a", "p", "old", 0, 100),
                            QStringLiteral("<a:bag><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Bag></a:bag>"))),
         nullptr,
         Packet(Description(a + QLatin1Char(' ') + b, Attributes("b", "q", "new", 0, 100),
                            QStringLiteral("<a:bag><rdf:Bag><rdf:li>three</rdf:li></rdf:Bag></a:bag>"
                                           "<b:seq><rdf:Seq><rdf:li>1st</rdf:li><rdf:li>2nd</rdf:li></rdf:Seq></b:seq>"
                                           "<b:alt><rdf:Alt><rdf:li xml:lang=\"x-default\">hi</rdf:li>"
                                           "<rdf:li xml:lang=\"de\">hallo</rdf:li></rdf:Alt></b:alt>"))),
         QStringList{QStringLiteral("ns a=urn:a/")} + AttributeValues("a", "p", "old", 0, 100) +
             QStringList{QStringLiteral("a:bag[1]=three"), QStringLiteral("ns b=urn:b/")} +
             AttributeValues("b", "q", "new", 0, 100) +
             QStringList{QStringLiteral("b:seq[1]=1st"), QStringLiteral("b:seq[2]=2nd"),
                         QStringLiteral("b:alt[1]@xml:lang=x-default"), QStringLiteral("b:alt[1]=hi"),
                         QStringLiteral("b:alt[2]@xml:lang=de"), QStringLiteral("b:alt[2]=hallo")}},
    };
    for (const TCase& c : cases) {
        TXMP target(true);
        // An empty text means that the target starts without a packet; it is not loaded.
        if (!c.Held.isEmpty()) {
            target.LoadFromStrings(Lines(c.Held));
            // Stops the whole test, since comparing after a failed load would just report
            // misleading differences.
            ASSERT_TRUE(target.LastError.isEmpty()) << c.Name << ": " << target.LastError.toStdString();
        }
        // The removal comes after the load and before the import, so the import meets a group with
        // a gap. The old position must not be reused: a:p50 has to come back after a:p299.
        if (c.Removed) {
            TMacroParam* removed = target.XMPDesign()->FindCommand(QLatin1String(c.Removed), true);
            ASSERT_NE(removed, nullptr) << c.Name;
            // Freeing the param also takes it out of its group, so the design no longer lists it.
            Free(removed);
        }
        EXPECT_FALSE(target.ImportFromStrings(Lines(c.Imported), false));
        // Equality of whole lists is what checks the order; a right value in the wrong place fails
        // as well.
        EXPECT_EQ(TreeValues(target), c.Expected) << c.Name;
    }
}

// A top-level property and a structure's field of the same name are two properties: the look-ups, the fill-in
// of a profile's details and an added param each reach the one at their own place, whichever comes first.
TEST_F(XMPPacket, ATopLevelPropertyAndAFieldOfItsNameAreTwoProperties)
{
    // The structure stands before the top-level property of the same name. A plain depth-first
    // search for x:a would therefore meet the field first, which makes the packet a useful test of
    // lookups by place.
    const QString x = QStringLiteral("xmlns:x=\"urn:x/\"");
    const QString held = Packet(Description(
        x, QString(), QStringLiteral("<x:S rdf:parseType=\"Resource\"><x:a>field</x:a><x:b>only</x:b></x:S><x:a>top</x:a>")));
    // ASSERT_TRUE needs a function that returns void, which this lambda is. When it fails it
    // leaves the lambda, not the test.
    const auto loaded = [&](TXMP& Target) {
        Target.LoadFromStrings(Lines(held));
        ASSERT_TRUE(Target.LastError.isEmpty()) << Target.LastError.toStdString();
    };
    {
        TXMP target(true);
        loaded(target);
        // The top-level value wins although the field comes earlier in the tree.
        EXPECT_EQ(target.QuickGetProperty(QStringLiteral("urn:x/"), QStringLiteral("x:a")).ToString(), QStringLiteral("top"));
        // A name held only as a field still finds the field.
        EXPECT_EQ(target.QuickGetProperty(QStringLiteral("urn:x/"), QStringLiteral("x:b")).ToString(), QStringLiteral("only"));
        // A top-level param of the name, added to the design, is the design's top-level property.
        TXMP given(false);
        // This packet is read without the model and holds x:a at the top, with no structure around
        // it.
        given.LoadFromStrings(Lines(Packet(Description(x, QString(), QStringLiteral("<x:a>given</x:a>")))));
        // A property of that name exists at the top level already, so it is the one returned. Its
        // content stays top and is not overwritten with given, even with the force flag set.
        TMacroParam* added = target.AddParamToDesign(given.XMPDesign()->FindCommand(QStringLiteral("x:a"), true), true);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->ParamContent.ToString(), QStringLiteral("top"));
        // Checked before the next line reads through the pointer.
        ASSERT_NE(added->ParentParam(), nullptr);
        // The parent tells the two apart: a group for the top-level property, the structure x:S
        // for the field.
        EXPECT_EQ(added->ParentParam()->ParamType, macros::ptGroup);
    }
    // Each entry fills one detail and lists the complete tree afterwards, so the property that was
    // not meant must be shown unchanged.
    const struct {
        const char* Name;
        const char* Filled;    // the details filled in (MergeFilledFromStrings)
        QStringList Expected;  // TreeValues afterwards
    } fills[] = {
        {"the top-level property filled", "<x:a>new</x:a>",
         {"ns x=urn:x/", "x:S/x:a=field", "x:S/x:b=only", "x:a=new"}},
        {"the structure filled", "<x:S rdf:parseType=\"Resource\"><x:a>new</x:a></x:S>",
         {"ns x=urn:x/", "x:S/x:a=new", "x:S/x:b=only", "x:a=top"}},
        {"a top-level property of the name held only as a field", "<x:b>top b</x:b>",
         {"ns x=urn:x/", "x:S/x:a=field", "x:S/x:b=only", "x:a=top", "x:b=top b"}},
    };
    // Every case loads its own target, so one fill cannot affect the next.
    for (const auto& c : fills) {
        TXMP target(true);
        loaded(target);
        // Filling goes by place, not by name alone. When x:b is filled at the top and held just as
        // a field, the field keeps only and a new top-level x:b is added at the end.
        target.MergeFilledFromStrings(Lines(Packet(Description(x, QString(), QString::fromUtf8(c.Filled)))));
        EXPECT_EQ(TreeValues(target), c.Expected) << c.Name;
    }
}

// Reset returns values to their defaults but leaves params in the design, so the shape built up by
// the sample is still there afterwards.
TEST_F(XMPPacket, ResetKeepsTheShapeAndBuildsDefaultsWithoutEmptyContainers)
{
    TXMP x(true);
    FillSampleDesign(x);
    x.Reset();
    const QStringList values = TreeValues(x);
    // The headline stays as a param with an empty text; its line would be missing altogether if
    // the param had been removed.
    EXPECT_TRUE(values.contains(QStringLiteral("photoshop:Headline=")));
    EXPECT_TRUE(values.contains(QStringLiteral("exif:Flash/exif:Fired=False")));
    // The default is the bare prefix uuid:, so 1234 is gone while the field is not simply emptied.
    EXPECT_TRUE(values.contains(QStringLiteral("xapMM:DerivedFrom/stRef:documentID=uuid:")));
    EXPECT_NE(x.XMPDesign()->FindCommand(QStringLiteral("dc:title"), true), nullptr);
    // The title stays in the design but loses both its elements; arrays are emptied and not reset
    // element by element.
    EXPECT_EQ(x.XMPDesign()->FindCommand(QStringLiteral("dc:title"), true)->ArrayContent()->Count(), 0);
    const QString text = Built(x);
    // The subject and identifier bags have no items left, and an array without items is not
    // written at all.
    EXPECT_FALSE(text.contains(QStringLiteral("rdf:Bag"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("rdf:Alt")));
    EXPECT_FALSE(text.contains(QStringLiteral("xmlns:dc=")));  // a group with nothing to write is left out
    // An empty simple value is written as an empty element, unlike an empty array.
    EXPECT_TRUE(text.contains(QStringLiteral("<photoshop:Headline/>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<stRef:renditionClass>default</stRef:renditionClass>")));
}

// Calls UpdateHistory twice with a change in between, with and without history, to separate what
// it does to the creator tool from what it does to the event list.
TEST_F(XMPPacket, UpdateHistoryCreatesThenEdits)
{
    const QString agent = ProgramTitle() + QStringLiteral(" (") + ProgramVersionText() + QStringLiteral(")");
    for (bool history : {false, true}) {
        TXMP x(true);
        x.AddHistory = history;
        // Set before the first update, because the event copies the instance ID as it is at that
        // moment.
        x.QuickSetProperty(XapMMURI, QStringLiteral("xapMM:InstanceID"), QStringLiteral("uuid:77"));
        // On a packet without a history the first event is created; the next call finds that event
        // and adds edited.
        x.UpdateHistory();
        // Simulates a packet last named by another program. The second update must leave this
        // value alone, while the new event still names this program as its agent.
        x.QuickSetProperty(XapURI, QStringLiteral("xap:CreatorTool"), QStringLiteral("Other 1.0"));
        x.UpdateHistory();
        const QStringList values = TreeValues(x);
        EXPECT_TRUE(values.contains(QStringLiteral("xap:CreatorTool=Other 1.0")));
        TMacroParam* events = x.XMPDesign()->FindCommand(QStringLiteral("xapMM:History"), true);
        if (!history) {
            // With the flag off, no history property may exist, not even an empty one.
            EXPECT_EQ(events, nullptr);
            continue;
        }
        ASSERT_NE(events, nullptr);
        // The schema clock stands still in these tests, so the event time can be compared exactly.
        const QString when = QStringLiteral("<date %1>").arg(FixedSchemaTime, 0, 'f', 6);
        for (const QString& e :
             {QStringLiteral("xapMM:History[1]/stEvt:action=created"), QStringLiteral("xapMM:History[2]/stEvt:action=edited"),
              QStringLiteral("xapMM:History[1]/stEvt:instanceID=uuid:77"),
              QStringLiteral("xapMM:History[1]/stEvt:softwareAgent=") + agent,
              QStringLiteral("xapMM:History[2]/stEvt:softwareAgent=") + agent,
              QStringLiteral("xapMM:History[2]/stEvt:when=") + when})
            EXPECT_TRUE(values.contains(e)) << e.toStdString() << "\n" << values.join('\n').toStdString();
    }
}

// Follows one packet through a string list, a file and back, and covers a missing file and a
// folder that does not exist.
TEST_F(XMPPacket, StringsAndFiles)
{
    TXMP x(true);
    FillSampleDesign(x);
    QStringList lines{QStringLiteral("before")};
    // Appends to the list and keeps what was there. No event is added on this way out: the text
    // still equals the sample with its single created event.
    x.SaveToStrings(lines);
    EXPECT_EQ(lines.first(), QStringLiteral("before"));
    EXPECT_EQ(lines.mid(1).join(QLatin1Char('\n')), SampleDocumentText());

    // The folder and its contents are removed when the object goes out of scope, also when an
    // assertion ends the test early.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("side.xmp"));
    EXPECT_TRUE(x.SaveToFile(file));  // the history gains an "edited" event first
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The file holds the built text in UTF-8 plus one closing line feed. Reading the document
    // after the save gives the text with the extra event, so both sides include it.
    EXPECT_EQ(written, x.XMLDocument()->Text().toUtf8() + '\n');
    EXPECT_TRUE(written.contains("<stEvt:action>created</stEvt:action>"));
    EXPECT_TRUE(written.contains("<stEvt:action>edited</stEvt:action>"));

    TXMP back(true);
    // Loading adds no event, so rebuilding what was read must repeat the saved text.
    EXPECT_TRUE(back.LoadFromFile(file));
    EXPECT_EQ(Built(back).toStdString(), x.XMLDocument()->Text().toStdString());
    // A missing file returns false and empties the packet, although it held a tree from the load
    // before. Text that does not parse behaves differently and keeps the tree.
    EXPECT_FALSE(back.LoadFromFile(dir.filePath(QStringLiteral("missing.xmp"))));
    EXPECT_EQ(back.XMPDesign()->Params()->Count(), 0);
    // A file that cannot be written raises.
    EXPECT_THROW(x.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/side.xmp"))), Exception);
}

// Checks both settings of StampSaves with packets that do and do not name a toolkit. Unstamped,
// the toolkit name follows the packet read last and no creator tool is added; stamped, the foreign
// name goes and this program's mark is added.
TEST_F(XMPPacket, AnUnstampedSaveWritesTheTreeAsReadWithTheToolkitReadLast)
{
    // Another writer's packet: its toolkit named on the root, one value.
    const QString body = QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
                                        "<photoshop:City>Bonn</photoshop:City></rdf:Description>");
    // Inserts the toolkit attribute by replacing the exact opening tag that Packet writes. If that
    // tag's text changes, this search text has to change with it, or nothing is replaced.
    const QString withToolkit = Packet(body).replace(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"),
                                                     QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" "
                                                                    "x:xmptk=\"Hand Kit 2.1\">"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("side.xmp"));
    // Saves and returns the bytes read back from disk, so the checks look at the file itself. Each
    // call writes the same path again.
    const auto saved = [&](TXMP& X) {
        EXPECT_TRUE(X.SaveToFile(file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    TXMP x(true);
    x.LoadFromStrings({withToolkit});
    // Turned off before the first save; otherwise the save would add CreatorTool and drop the
    // toolkit name.
    x.StampSaves = false;
    QByteArray written = saved(x);
    EXPECT_TRUE(written.contains("x:xmptk=\"Hand Kit 2.1\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("<photoshop:City>Bonn</photoshop:City>"));
    // The tree had no creator tool when read, and an unstamped save must not add one.
    EXPECT_FALSE(written.contains("CreatorTool")) << written.toStdString();
    // The next packet read names no toolkit: none is written.
    x.LoadFromStrings({Packet(body)});
    // The toolkit name from the earlier load must not carry over to a packet that has none.
    EXPECT_FALSE(saved(x).contains("xmptk"));
    // A stamped save writes the packet as this program's.
    x.LoadFromStrings({withToolkit});
    // The packet with the foreign toolkit is loaded again first, so that there is a name for the
    // stamped save to drop.
    x.StampSaves = true;
    written = saved(x);
    EXPECT_FALSE(written.contains("xmptk"));
    EXPECT_TRUE(written.contains("CreatorTool"));
}

}  // namespace brs::test
