/*
 * Builds a sample design through property calls on a packet and, separately, spells out the XML
 * that design must give, so that a test can compare the two. The text lists properties by
 * namespace, in the order in which the calls first touch each namespace, not in strict call order.
 * Both halves take the agent from the program's title and version and depend on FixedSchemaTime
 * for the date. A change to a value or to the order of calls has to be made in both halves. Tests
 * also load the text back, so it must stay a readable packet.
 */
#include "XMPPacketSample.h"

#include "XMPSchemaFixture.h"
#include "foundation/system/FileVersionUtils.h"


namespace brs::test {

using namespace macros;

namespace {

// Looks for a direct field of a structure. EXPECT_NE records a failure without stopping, and the
// callers use the result at once, so each field named here has to exist in the model's structure.
TMacroParam* Field(TMacroParam* Structure, const char* Command)
{
    TMacroParam* field = Structure->CustomParams()->FindCommand(QString::fromLatin1(Command), false);
    EXPECT_NE(field, nullptr) << Command;
    return field;
}

}  // namespace

// The order of calls shapes the result. UpdateHistory comes last because it adds xap:CreatorTool
// and xapMM:History, which the expected text has at the end of their groups.
void FillSampleDesign(TXMP& X)
{
    // Setting a plain string on a language alternative makes its first element, which the expected
    // text shows with the language x-default.
    TMacroParam* title = X.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Sunset"));
    TMacroParam* german = title->AddArrayElement(QStringLiteral("Sonnenuntergang"));
    // A new element already has an xml:lang qualifier, so it is found and overwritten here, not
    // created.
    german->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false)->ParamContent = QStringLiteral("de-de");
    X.QuickSetProperty(DcURI, QStringLiteral("dc:subject"), QStringLiteral("beach"))
        ->AddArrayElement(QStringLiteral("sea"));
    X.QuickSetProperty(DcURI, QStringLiteral("dc:creator"), QStringLiteral("Ann Example"));
    X.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:Headline"), SampleHeadline);
    // FromDate stores the number as a date, so it is written in date form and not as a signed
    // float.
    X.QuickSetProperty(XapURI, QStringLiteral("xap:CreateDate"), Variant::FromDate(FixedSchemaTime));
    TMacroParam* identifiers =
        X.QuickSetProperty(XapURI, QStringLiteral("xap:Identifier"), QStringLiteral("978-3-16-148410-0"));
    identifiers->ArrayContent()->Items(0)->Qualifiers()->FindCommand(QStringLiteral("xmpidq:Scheme"), false)->ParamContent =
        QStringLiteral("ISBN");
    // The whole structure is copied in with its defaults. One of nine fields is set; the other
    // eight appear in the text with values such as uuid: or default, or empty.
    TMacroParam* derived = X.AddPropertyToDesign(QStringLiteral("xapMM:DerivedFrom"));
    Field(derived, "stRef:documentID")->ParamContent = QStringLiteral("uuid:1234");
    TMacroParam* flash = X.AddPropertyToDesign(QStringLiteral("exif:Flash"));
    Field(flash, "exif:Fired")->ParamContent = true;
    Field(flash, "exif:Mode")->ParamContent = 1;
    TMacroParam* page = X.AddPropertyToDesign(QStringLiteral("xapTPg:MaxPageSize"));
    // Floats are written with a sign and no trailing zeros: 210.5 becomes +210.5 and 297.0 becomes
    // +297.
    Field(page, "stDim:w")->ParamContent = 210.5;
    Field(page, "stDim:h")->ParamContent = 297.0;
    Field(page, "stDim:unit")->ParamContent = QStringLiteral("mm");
    // Has to be set before UpdateHistory; with the flag off that call still writes the creator
    // tool but adds no event.
    X.AddHistory = true;
    X.UpdateHistory();
}

QString SampleDocumentText()
{
    // The clock part is a literal that has to match FixedSchemaTime; just the zone suffix is
    // worked out at run time.
    const QString date = QStringLiteral("2006-05-04T13:14:15") + TimeZoneSuffix(FixedSchemaTime);
    const QString agent = ProgramTitle() + QStringLiteral(" (") + ProgramVersionText() + QStringLiteral(")");
    const QStringList lines = {
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:vskxmp="1.0">)",
        R"(  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)",
        R"(    <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">)",
        R"(      <dc:title>)",
        R"(        <rdf:Alt>)",
        R"(          <rdf:li xml:lang="x-default">Sunset</rdf:li>)",
        R"(          <rdf:li xml:lang="de-de">Sonnenuntergang</rdf:li>)",
        R"(        </rdf:Alt>)",
        R"(      </dc:title>)",
        R"(      <dc:subject>)",
        R"(        <rdf:Bag>)",
        R"(          <rdf:li>beach</rdf:li>)",
        R"(          <rdf:li>sea</rdf:li>)",
        R"(        </rdf:Bag>)",
        R"(      </dc:subject>)",
        R"(      <dc:creator>)",
        R"(        <rdf:Seq>)",
        R"(          <rdf:li>Ann Example</rdf:li>)",
        R"(        </rdf:Seq>)",
        R"(      </dc:creator>)",
        R"(    </rdf:Description>)",
        R"(    <rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/">)",
        QStringLiteral("      <photoshop:Headline>a&lt;b &amp; 100% \u00e9</photoshop:Headline>"),
        R"(    </rdf:Description>)",
        R"(    <rdf:Description rdf:about="" xmlns:xap="http://ns.adobe.com/xap/1.0/">)",
        QStringLiteral("      <xap:CreateDate>%1</xap:CreateDate>").arg(date),
        R"(      <xap:Identifier>)",
        R"(        <rdf:Bag>)",
        R"(          <rdf:li rdf:parseType="Resource">)",
        R"(            <rdf:value>978-3-16-148410-0</rdf:value>)",
        R"(            <xmpidq:Scheme xmlns:xmpidq="http://ns.adobe.com/xmp/Identifier/qual/1.0/">ISBN</xmpidq:Scheme>)",
        R"(          </rdf:li>)",
        R"(        </rdf:Bag>)",
        R"(      </xap:Identifier>)",
        QStringLiteral("      <xap:CreatorTool>%1</xap:CreatorTool>").arg(agent),
        R"(    </rdf:Description>)",
        R"(    <rdf:Description rdf:about="" xmlns:xapMM="http://ns.adobe.com/xap/1.0/mm/">)",
        R"(      <xapMM:DerivedFrom>)",
        R"(        <rdf:Description rdf:about="" xmlns:stRef="http://ns.adobe.com/xap/1.0/sType/ResourceRef#">)",
        R"(          <stRef:instanceID>uuid:</stRef:instanceID>)",
        R"(          <stRef:documentID>uuid:1234</stRef:documentID>)",
        R"(          <stRef:manageTo>uuid:</stRef:manageTo>)",
        R"(          <stRef:manageUI>uuid:</stRef:manageUI>)",
        R"(          <stRef:versionID/>)",
        R"(          <stRef:renditionClass>default</stRef:renditionClass>)",
        R"(          <stRef:renditionParams/>)",
        R"(          <stRef:manager/>)",
        R"(          <stRef:managerVariant/>)",
        R"(        </rdf:Description>)",
        R"(      </xapMM:DerivedFrom>)",
        R"(      <xapMM:History>)",
        R"(        <rdf:Seq>)",
        R"(          <rdf:li>)",
        R"(            <rdf:Description rdf:about="" xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#">)",
        R"(              <stEvt:action>created</stEvt:action>)",
        R"(              <stEvt:instanceID>uuid:</stEvt:instanceID>)",
        R"(              <stEvt:parameters/>)",
        QStringLiteral("              <stEvt:softwareAgent>%1</stEvt:softwareAgent>").arg(agent),
        QStringLiteral("              <stEvt:when>%1</stEvt:when>").arg(date),
        R"(            </rdf:Description>)",
        R"(          </rdf:li>)",
        R"(        </rdf:Seq>)",
        R"(      </xapMM:History>)",
        R"(    </rdf:Description>)",
        R"(    <rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/">)",
        R"(      <exif:Flash rdf:parseType="Resource">)",
        R"(        <exif:Fired>True</exif:Fired>)",
        R"(        <exif:Return>0</exif:Return>)",
        R"(        <exif:Mode>1</exif:Mode>)",
        R"(        <exif:Function>False</exif:Function>)",
        R"(        <exif:RedEyeMode>False</exif:RedEyeMode>)",
        R"(      </exif:Flash>)",
        R"(    </rdf:Description>)",
        R"(    <rdf:Description rdf:about="" xmlns:xapTPg="http://ns.adobe.com/xap/1.0/t/pg/">)",
        R"(      <xapTPg:MaxPageSize>)",
        R"(        <rdf:Description rdf:about="" xmlns:stDim="http://ns.adobe.com/xap/1.0/sType/Dimensions#">)",
        R"(          <stDim:w>+210.5</stDim:w>)",
        R"(          <stDim:h>+297</stDim:h>)",
        R"(          <stDim:unit>mm</stDim:unit>)",
        R"(        </rdf:Description>)",
        R"(      </xapTPg:MaxPageSize>)",
        R"(    </rdf:Description>)",
        R"(  </rdf:RDF>)",
        R"(</x:xmpmeta>)",
    };
    // There is no line break after the last line, which matches what the document's Text gives;
    // saving to a file adds one.
    return lines.join(QLatin1Char('\n'));
}

}  // namespace brs::test
