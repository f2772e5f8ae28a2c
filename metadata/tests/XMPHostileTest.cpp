// Hostile XMP: document types and entities, deep nesting, huge arrays, oversized side files, broken UTF-8
// and every truncation of a packet. Reading stays bounded, never crashes, and bad text keeps the tree.
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"
#include "testing/TestPrinters.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/ukvTif.h"

#include <QDir>
#include <QFile>
#include <random>
#include <gtest/gtest.h>

namespace brs::test {

using namespace macros;

namespace {

const QString RdfOpen = QStringLiteral(
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
const QString RdfClose = QStringLiteral("</rdf:Description></rdf:RDF></x:xmpmeta>");

class XMPHostile : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
    // A packet with one known value, so that a refused text can be seen to keep the tree.
    void LoadKnown(TXMP& X)
    {
        X.LoadFromStrings({RdfOpen + QStringLiteral("<dc:format>known</dc:format>") + RdfClose});
        ASSERT_EQ(X.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("known"));
    }
    TScriptedMessageDialogs FDialogs;
    TMessageDialogsScope FScope{&FDialogs};
};

}  // namespace

TEST_F(XMPHostile, DocumentTypesAreRefusedAndNoEntityIsExpandedOrOpened)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET-CONTENT");
    }
    QString laughs = QStringLiteral("<!DOCTYPE x:xmpmeta [<!ENTITY l0 \"lol\">");
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]>");
    const QString external = QStringLiteral("<!DOCTYPE x:xmpmeta [<!ENTITY ext SYSTEM \"file://%1\">]>").arg(secret);
    for (const auto& [prolog, value] : {std::pair{laughs, QStringLiteral("&l9;")}, std::pair{external, QStringLiteral("&ext;")}}) {
        TXMP x(true);
        LoadKnown(x);
        x.LoadFromStrings({prolog + RdfOpen + QStringLiteral("<dc:source>") + value + QStringLiteral("</dc:source>") + RdfClose});
        EXPECT_FALSE(x.LastError.isEmpty());
        EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("known"));
        EXPECT_EQ(x.XMPDesign()->FindCommand(QStringLiteral("dc:source"), true), nullptr);
    }
}

// The blanks that pad a packet before its closing instruction are left out of the parse; what decides
// whether a packet is read stays the same: text outside the root, an unclosed root or a second instruction
// after the padding are refused as they are without it.
TEST_F(XMPHostile, PaddedPacketsAreReadOrRefusedAsWithoutPadding)
{
    const QString header = QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    const QString trailer = QStringLiteral("<?xpacket end=\"w\"?>");
    const QString body = RdfOpen + QStringLiteral("<dc:format>padded</dc:format>") + RdfClose;
    const QString padding = (QString(100, QLatin1Char(' ')) + QLatin1Char('\n')).repeated(24);
    const struct {
        const char* Case;
        QStringList Lines;
        bool Read;
    } cases[] = {
        {"padded", {header, body, padding, trailer}, true},
        {"padded, blanks after the trailer", {header, body, padding + trailer, QStringLiteral("  \t"), QString()}, true},
        {"tabs and returns", {header, body, QStringLiteral("\t\r").repeated(100), trailer}, true},
        {"text in the padding", {header, body, padding + QStringLiteral("x") + padding, trailer}, false},
        {"root not closed", {header, RdfOpen, padding, trailer}, false},
        {"element after the padding", {header, body, padding, QStringLiteral("<a/>") + trailer}, false},
        {"two instructions", {header, body, padding, QStringLiteral("<?xpacket end=\"r\"?><?xpacket end=\"w\"?>")}, true},
        {"instruction not closed", {header, body, padding, QStringLiteral("<?xpacket end=\"w\"")}, false},
    };
    for (const auto& c : cases) {
        TXMP x(true);
        LoadKnown(x);
        x.LoadFromStrings(c.Lines);
        EXPECT_EQ(x.LastError.isEmpty(), c.Read) << c.Case << ": " << x.LastError.toStdString();
        EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(),
                  c.Read ? QStringLiteral("padded") : QStringLiteral("known"))
            << c.Case;
        // The document's text is the text as given, padding and all.
        if (c.Read)
            EXPECT_EQ(x.XMLDocument()->XML()->Text().count(QLatin1Char(' ')), c.Lines.join(QLatin1Char('\n')).count(QLatin1Char(' ')))
                << c.Case;
    }
}

// An attribute name with a character XML does not allow in names (the XML reader lets a NUL through there) is
// left out on reading, and only it: a save could not write it back, and the description's other properties read.
TEST_F(XMPHostile, PropertyNamesThatCannotBeWrittenAreLeftOutOnReading)
{
    const QString nul(QChar(0));
    TXMP x(true);
    x.KeepUnknown = true;
    x.LoadFromStrings({RdfOpen.chopped(1) + QStringLiteral(" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:HasExte") +
                       nul + QStringLiteral("dedXMP=\"10F4\" dc:format=\"kept\"><dc:source>also kept</dc:source>") + RdfClose});
    ASSERT_TRUE(x.LastError.isEmpty()) << x.LastError.toStdString();
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("kept"));
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:source")).ToString(), QStringLiteral("also kept"));
    const TMacroParams* groups = x.XMPDesign()->Params();
    for (int g = 0; g < groups->Count(); ++g)
        for (int i = 0; groups->Items(g)->SubParamsIfAny() && i < groups->Items(g)->SubParams()->Count(); ++i)
            EXPECT_FALSE(groups->Items(g)->SubParams()->Items(i)->ParamCommand.contains(nul));
    QStringList built;
    x.SaveToStrings(built);
    EXPECT_FALSE(built.join(QLatin1Char('\n')).contains(nul));
    TXMP back(true);
    back.LoadFromStrings(built);
    EXPECT_EQ(back.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("kept"));
    EXPECT_EQ(back.QuickGetProperty(DcURI, QStringLiteral("dc:source")).ToString(), QStringLiteral("also kept"));
}

TEST_F(XMPHostile, DeepNestingAndHugeArraysStopAtTheCaps)
{
    {
        TXMP x(false);
        x.LoadFromStrings({RdfOpen + QStringLiteral("<dc:s>") + QStringLiteral("<dc:a rdf:parseType=\"Resource\">").repeated(100'000)});
        x.LoadFromStrings({RdfOpen + QStringLiteral("<dc:format>f</dc:format><dc:s rdf:parseType=\"Resource\">") +
                           QStringLiteral("<dc:a rdf:parseType=\"Resource\">").repeated(100'000) +
                           QStringLiteral("</dc:a>").repeated(100'000) + QStringLiteral("</dc:s>") + RdfClose});
        // What was read before the cap stays; the nesting below it is cut.
        EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("f"));
        x.BuildDocument();
        EXPECT_LE(x.XMLDocument()->XML()->Count(), 2 * MaxXMPNestingDepth + 20);
    }
    {
        TXMP x(true);
        x.LoadFromStrings({RdfOpen + QStringLiteral("<dc:subject><rdf:Bag>") +
                           QStringLiteral("<rdf:li/>").repeated(1'000'000) + QStringLiteral("</rdf:Bag></dc:subject>") +
                           RdfClose});
        TMacroParam* subject = x.XMPDesign()->FindCommand(QStringLiteral("dc:subject"), true);
        ASSERT_NE(subject, nullptr);
        EXPECT_GT(subject->ArrayContent()->Count(), 1000);
        EXPECT_LE(subject->ArrayContent()->Count(), MaxXMPReadParams);
    }
}

TEST_F(XMPHostile, OversizedSideFilesAreNotRead)
{
    QTemporaryDir dir;
    const QString side = dir.filePath(QStringLiteral("photo.xmp"));
    {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray body = (RdfOpen + QStringLiteral("<dc:format>big</dc:format><dc:source>")).toUtf8();
        body += QByteArray(20 * 1024 * 1024, 'x');
        body += (QStringLiteral("</dc:source>") + RdfClose).toUtf8();
        f.write(body);
    }
    TXMP x(true);
    LoadKnown(x);
    EXPECT_TRUE(x.LoadFromFile(side));
    EXPECT_EQ(x.XMPDesign()->Params()->Count(), 0);
    EXPECT_FALSE(x.LastError.isEmpty());

    // The metadata document does not read it beside its image either.
    const QString image = dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallJpeg());
    }
    TOwnedPtr<TTif> tif = LoadTif(image);
    EXPECT_EQ(tif->XMPData()->Count(), 0);
}

TEST_F(XMPHostile, BrokenUtf8AndEveryTruncationNeverCrash)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.xmp"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((RdfOpen + QStringLiteral("<dc:format>")).toUtf8() + QByteArray("\xff\xfe\xc3(\xe2\x82") +
                (QStringLiteral("</dc:format>") + RdfClose).toUtf8());
    }
    TXMP bad(true);
    EXPECT_TRUE(bad.LoadFromFile(file));
    bad.BuildDocument();
    TXMP again(true);
    again.LoadFromStrings(bad.XMLDocument()->XML()->List());
    EXPECT_TRUE(again.LastError.isEmpty()) << again.LastError.toStdString();

    const QString sample = SampleDocumentText();
    TXMP x(true);
    LoadKnown(x);
    for (qsizetype n = 0; n < sample.size(); ++n) {
        x.LoadFromStrings({sample.left(n)});
        if (!x.LastError.isEmpty()) {
            ASSERT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:format")).ToString(), QStringLiteral("known")) << n;
        } else {
            // A prefix the parser takes (only trailing blanks cut) reads the whole sample.
            x.BuildDocument();
            EXPECT_EQ(x.XMLDocument()->Text(), sample) << n;
            LoadKnown(x);
        }
    }
}

}  // namespace brs::test

namespace brs::test {

// The fuzz body over its seeds and damaged forms of them: the rebuilt text always parses and repeats.
TEST_F(XMPHostile, FuzzBodyHoldsOverDamagedSeeds)
{
    QDir seeds(QStringLiteral(BRS_METADATA_CORPUS "/xmp"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    std::mt19937 rng(58);
    for (const QString& name : names) {
        const QByteArray seed = ReadFile(seeds.filePath(name));
        sample::ExerciseXMPInput(seed);
        for (int i = 0; i < 60; ++i) {
            QByteArray b = seed;
            const qsizetype at = qsizetype(rng() % b.size());
            switch (rng() % 3) {
            case 0: b[at] = "<>/\"='&:x \n"[rng() % 11]; break;
            case 1: b.remove(at, qsizetype(1 + rng() % 40)); break;
            default: b.insert(at, b.mid(qsizetype(rng() % b.size()), 30)); break;
            }
            sample::ExerciseXMPInput(b);
        }
    }
}

}  // namespace brs::test
