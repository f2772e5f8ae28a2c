// Reading a file that holds the same values in XMP, IPTC and EXIF: while the IPTC digest matches its
// datasets the packet's values stand; without one, or when it does not match, a mirror that says otherwise
// is taken and lists are merged, never replaced. The files are made by exiftool, which also computes the
// digests.
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"

#include "metadata/uXMP.h"

#include <QSet>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

using namespace macros;

class XMPReconcileTest : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
};

QStringList Elements(TXMP& X, const QString& Name)
{
    QStringList texts;
    if (TMacroParam* param = X.FindDesignProperty(DcURI, Name))
        for (int i = 0; i < param->ArrayContent()->Count(); ++i) texts << param->ArrayContent()->Items(i)->StrContent();
    return texts;
}

// The language of each element of a language alternative, with its text.
QStringList Alternatives(TXMP& X, const QString& Name)
{
    QStringList texts;
    if (TMacroParam* param = X.FindDesignProperty(DcURI, Name))
        for (int i = 0; i < param->ArrayContent()->Count(); ++i) {
            TMacroParam* element = param->ArrayContent()->Items(i);
            TMacroParam* language = element->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false);
            texts << (language ? language->ParamContent.ToString() : QString()) + QLatin1Char('=') + element->StrContent();
        }
    return texts;
}

QStringList XmpKeywords(int Count)
{
    QStringList words;
    for (int i = 1; i <= Count; ++i) words << QStringLiteral("kw%1").arg(i, 3, 10, QLatin1Char('0'));
    return words;
}

enum class TDigest { None, Matching, Stale };

// A JPEG with 155 XMP keywords and a title, two IPTC keywords (one also in XMP) and an object name.
QString KeywordFile(const QString& Name, TDigest Digest)
{
    QStringList args;
    for (const QString& word : XmpKeywords(155)) args << QStringLiteral("-XMP-dc:Subject=") + word;
    args << QStringLiteral("-XMP-dc:Title=XMP title kept") << QStringLiteral("-IPTC:Keywords=kw001")
         << QStringLiteral("-IPTC:Keywords=Ouchy") << QStringLiteral("-IPTC:ObjectName=IPTC name");
    if (Digest == TDigest::Matching) args << QStringLiteral("-Photoshop:IPTCDigest=new");
    if (Digest == TDigest::Stale) args << QStringLiteral("-Photoshop:IPTCDigest=00112233445566778899aabbccddeeff");
    return MakeFile(Name, {}, args);
}

TEST_F(XMPReconcileTest, TheDigestStateOfPeerMadeFiles)
{
    const struct {
        const char* Name;
        TDigest Digest;
        TTif::TIPTCDigestState Expected;
    } cases[] = {
        {"none.jpg", TDigest::None, TTif::TIPTCDigestState::NoDigest},
        {"matching.jpg", TDigest::Matching, TTif::TIPTCDigestState::Matches},
        {"stale.jpg", TDigest::Stale, TTif::TIPTCDigestState::Differs},
        {"none.tif", TDigest::None, TTif::TIPTCDigestState::NoDigest},
        {"matching.tif", TDigest::Matching, TTif::TIPTCDigestState::Matches},
        {"stale.tif", TDigest::Stale, TTif::TIPTCDigestState::Differs},
    };
    for (const auto& c : cases) {
        const QString file = KeywordFile(QString::fromLatin1(c.Name), c.Digest);
        EXPECT_EQ(LoadTif(file)->IPTCDigestState(), c.Expected) << c.Name;
    }
    // exiftool changing the IPTC afterwards leaves the digest stale.
    const QString file = KeywordFile(QStringLiteral("changed.jpg"), TDigest::Matching);
    RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-IPTC:City=Lausanne"), file});
    EXPECT_EQ(LoadTif(file)->IPTCDigestState(), TTif::TIPTCDigestState::Differs);
}

TEST_F(XMPReconcileTest, IPTCImportFollowsTheDigest)
{
    QStringList merged = XmpKeywords(155);
    merged << QStringLiteral("Ouchy");
    const struct {
        const char* Name;
        TDigest Digest;
        QStringList Keywords;
        const char* Title;
    } cases[] = {
        {"matching.jpg", TDigest::Matching, XmpKeywords(155), "XMP title kept"},
        {"stale.jpg", TDigest::Stale, merged, "IPTC name"},
        {"none.jpg", TDigest::None, merged, "IPTC name"},
        {"matching.tif", TDigest::Matching, XmpKeywords(155), "XMP title kept"},
        {"none.tif", TDigest::None, merged, "IPTC name"},
    };
    for (const auto& c : cases) {
        const QString file = KeywordFile(QString::fromLatin1(c.Name), c.Digest);
        for (const bool model : {true, false}) {
            TXMP x(model);
            x.Silent = true;
            ASSERT_TRUE(x.LoadFromImage(file, true)) << c.Name;
            const QStringList keywords = Elements(x, QStringLiteral("dc:subject"));
            EXPECT_EQ(QSet<QString>(keywords.begin(), keywords.end()), QSet<QString>(c.Keywords.begin(), c.Keywords.end()))
                << c.Name << " model " << model;
            EXPECT_EQ(keywords.size(), c.Keywords.size()) << c.Name << ": no keyword twice";
            EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), QString::fromLatin1(c.Title))
                << c.Name << " model " << model;
        }
    }
}

// A caption held in several languages keeps them when a mirror says the same as its default text, and
// when a mirror differs it replaces the default text only.
TEST_F(XMPReconcileTest, LanguageAlternativesSurviveTheirMirrors)
{
    const QStringList packet{QStringLiteral("-XMP-dc:Description-x-default=Lake at dusk"),
                             QStringLiteral("-XMP-dc:Description-en-US=Lake at dusk"),
                             QStringLiteral("-XMP-dc:Description-de-DE=See am Abend")};
    const struct {
        const char* Name;
        const char* Mirror;
        QStringList Expected;
    } cases[] = {
        {"same.jpg", "Lake at dusk", {"x-default=Lake at dusk", "en-US=Lake at dusk", "de-DE=See am Abend"}},
        {"other.jpg", "Lake at night", {"x-default=Lake at night", "en-US=Lake at dusk", "de-DE=See am Abend"}},
    };
    for (const auto& c : cases) {
        for (const char* mirror : {"-IPTC:Caption-Abstract=", "-EXIF:ImageDescription="}) {
            const QString file = MakeFile(QString::fromLatin1(c.Name), {},
                                          packet + QStringList{QString::fromLatin1(mirror) + QString::fromLatin1(c.Mirror)});
            TXMP x(true);
            x.Silent = true;
            ASSERT_TRUE(x.LoadFromImage(file, true));
            QStringList held = Alternatives(x, QStringLiteral("dc:description")), expected = c.Expected;
            held.sort();
            expected.sort();
            EXPECT_EQ(held, expected) << c.Name << " " << mirror;
        }
    }
}

// An IPTC object name cut to its 64 bytes says the same as the longer XMP title.
TEST_F(XMPReconcileTest, ACutMirrorIsTheSameText)
{
    const QString title = QString(40, QChar(0xE9));  // 80 bytes in UTF-8
    const QString file = MakeFile(QStringLiteral("cut.jpg"), {},
                                  {QStringLiteral("-XMP-dc:Title=") + title, QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
                                   QStringLiteral("-IPTC:ObjectName=") + QString(32, QChar(0xE9))});
    TXMP x(true);
    x.Silent = true;
    ASSERT_TRUE(x.LoadFromImage(file, true));
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), title);
}

// A creation date the packet holds keeps its zone when EXIF says the same moment.
TEST_F(XMPReconcileTest, AZonedDateStaysWhenTheMirrorAgrees)
{
    const QString file = MakeFile(QStringLiteral("date.jpg"), {},
                                  {QStringLiteral("-XMP-photoshop:DateCreated=2024:01:02 10:11:12+05:30"),
                                   QStringLiteral("-EXIF:DateTimeOriginal=2024:01:02 10:11:12")});
    TXMP x(true);
    x.Silent = true;
    ASSERT_TRUE(x.LoadFromImage(file, true));
    x.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:City"), QStringLiteral("Lausanne"));
    ASSERT_TRUE(x.SaveToImage(file, true));
    const auto tag = [&file](const char* Name) {
        return QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QString::fromLatin1(Name), file})).trimmed();
    };
    EXPECT_EQ(tag("-XMP-photoshop:DateCreated"), QStringLiteral("2024:01:02 10:11:12+05:30"));
    EXPECT_EQ(tag("-IPTC:DateCreated"), QString());  // the date was not edited: no mirror made
    EXPECT_EQ(tag("-IPTC:City"), QStringLiteral("Lausanne"));
}

}  // namespace
}  // namespace brs::test
