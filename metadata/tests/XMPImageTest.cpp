// XMP packets in image files and side files, and the conversion between the tree and EXIF, TIFF and IPTC:
// the packet bytes against a segment assembled by hand, the files the peers make read and validated by
// exiftool, the Flash bits, the IIM dates, keywords with commas, refusals and failing writes.
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"
#include "metadata/uXMP.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <random>

namespace brs::test {
namespace {

using namespace macros;

const QString TiffURI = QStringLiteral("http://ns.adobe.com/tiff/1.0/");

// Fixture of the image tests. Names in the scratch folder are reused between loop passes, so
// whatever a test puts there has to replace what an earlier pass left behind.
class XMPImageTest : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
    // A copy of a file under a new name in the scratch folder, writable.
    static QString Copy(const QString& From, const QString& Name)
    {
        const QString path = ScratchDir() + QLatin1Char('/') + Name;
        // QFile::copy does not overwrite, so a copy left under this name would make it fail and
        // the test would go on with the old bytes. SaveToImageIsValidReadableAndLoadsBack relies
        // on this: its pass with sync starts from the peer's file again and not from the file its
        // pass without sync has saved.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(From, path)) << Name.toStdString();
        // QFile::copy takes the source's permissions along, so the copy of a read-only file could
        // not be written by the saves under test.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
};

// exiftool -j -G1 -struct (and -n when asked) of one file.
QJsonObject StructTags(const QString& File, bool Numbers = false)
{
    // The group names of -G1 make the keys the tests look up, such as "XMP-dc:Title" or
    // "IFD0:Artist". The -a keeps tags of one name from several groups: without it
    // IPTC:DateCreated and XMP-photoshop:DateCreated would compete for one place in the output.
    QStringList args{QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-struct"), QStringLiteral("-a")};
    if (Numbers) args << QStringLiteral("-n");
    const QJsonDocument doc = QJsonDocument::fromJson(RunPeer(QStringLiteral("exiftool"), args << File));
    // exiftool answers with an array of one object per file. Output that is no such array gives an
    // empty object, in which each lookup is an undefined value, so comparisons against an expected
    // text fail instead of crashing.
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().at(0).toObject() : QJsonObject();
}

// Brings exiftool's two ways of writing a list to one: a list of several values is a JSON array, a
// list of one is the bare value. Both "lake" and ["lake"] give a list of one text, and a missing
// tag gives an empty list. Going through QVariant keeps values that exiftool writes as JSON
// numbers, which QJsonValue::toString would turn into empty texts.
QStringList Texts(const QJsonValue& Value)
{
    QStringList out;
    if (Value.isArray())
        for (const QJsonValue& v : Value.toArray()) out << v.toVariant().toString();
    else if (!Value.isUndefined())
        out << Value.toVariant().toString();
    return out;
}

// The array elements of a property as texts, in their order. A null property, as
// FindDesignProperty gives for a missing one, reads as an empty list, so a missing property fails
// a comparison with expected elements instead of being dereferenced.
QStringList Elements(TMacroParam* Param)
{
    QStringList out;
    if (!Param) return out;
    for (int i = 0; i < Param->ArrayContent()->Count(); ++i) out << Param->ArrayContent()->Items(i)->ParamContent.ToString();
    return out;
}

// The tree as text, taken before and after a save that must fail, to show that the failure left
// the tree unchanged.
QStringList DesignText(TXMP& X)
{
    QStringList lines;
    X.SaveToStrings(lines);
    return lines;
}

// The XMP segment of a JPEG (marker and length included); empty when there is none.
QByteArray XmpSegmentOf(const QByteArray& Jpeg)
{
    // The identifier is 28 characters and a closing zero byte. The length is given because
    // QByteArray would otherwise stop at the zero and the comparison below would no longer cover
    // it.
    const QByteArray id("http://ns.adobe.com/xap/1.0/\0", 29);
    // Starts behind the two bytes of the start marker. The bound keeps all four bytes of a
    // segment's marker and length inside the data before they are read.
    for (qsizetype at = 2; at + 4 <= Jpeg.size();) {
        if (uint8_t(Jpeg[at]) != 0xFF) break;
        const int marker = uint8_t(Jpeg[at + 1]);
        const int length = (uint8_t(Jpeg[at + 2]) << 8) | uint8_t(Jpeg[at + 3]);
        // The length field counts its own two bytes but not the marker's two, hence 2 + length: a
        // field of 16 stands for a segment of 18 bytes. The step to the next segment below uses
        // the same sum.
        if (marker == 0xE1 && Jpeg.mid(at + 4, id.size()) == id) return Jpeg.mid(at, 2 + length);
        // After the start of scan comes compressed image data, which has no marker and length to
        // step by, so the walk ends here.
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return {};
}

// ---- The packet in a JPEG ------------------------------------------------------------------------------------

// The whole APP1 segment, assembled from the packet rules: identifier, header line, the document's lines
// each ended by CR LF, a line of one space only when the lines' bytes are odd in number, the trailer.
TEST_F(XMPImageTest, PacketSegmentOfOddAndEvenLength)
{
    // The save is expected to write the program's title and version as xap:CreatorTool. It is put
    // together here at run time, so its length, and with it the parity of the packet, changes with
    // the version.
    const QString agent = ProgramTitle() + QStringLiteral(" (") + ProgramVersionText() + QStringLiteral(")");
    bool seenOdd = false, seenEven = false;
    // The two values differ by one byte, so exactly one of the packets has an odd number of bytes
    // however long the version text is. Both branches of the padding rule are met, which the last
    // line of the test checks.
    for (const QString& source : {QStringLiteral("ab"), QStringLiteral("abc")}) {
        const QString file = WriteScratch(QStringLiteral("packet.jpg"), JpegWith({}));
        TXMP x(true);
        x.QuickSetProperty(DcURI, QStringLiteral("dc:source"), source);
        QString reason;
        ASSERT_TRUE(x.SaveToImage(file, false, &reason)) << reason.toStdString();

        // Only dc:source was set by the test. The dc:format and the xap:CreatorTool come from
        // SaveToImage, each placed in the description of its own namespace, so this list also pins
        // what a save adds.
        const QStringList lines = {
            R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:vskxmp="1.0">)",
            R"(  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)",
            R"(    <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">)",
            QStringLiteral("      <dc:source>%1</dc:source>").arg(source),
            R"(      <dc:format>image/jpeg</dc:format>)",
            R"(    </rdf:Description>)",
            R"(    <rdf:Description rdf:about="" xmlns:xap="http://ns.adobe.com/xap/1.0/">)",
            QStringLiteral("      <xap:CreatorTool>%1</xap:CreatorTool>").arg(agent),
            R"(    </rdf:Description>)",
            R"(  </rdf:RDF>)",
            R"(</x:xmpmeta>)",
        };
        QByteArray body;
        for (const QString& line : lines) body += line.toUtf8() + "\r\n";
        // Each CR LF adds two bytes and leaves the parity alone, so the UTF-8 bytes of the texts
        // decide it. The extra line of a space and CR LF is three bytes and makes an odd body
        // even.
        const bool odd = body.size() % 2 != 0;
        (odd ? seenOdd : seenEven) = true;
        QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29);
        payload += QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n");
        payload += body;
        if (odd) payload += " \r\n";
        payload += "<?xpacket end=\"w\"?>\r\n";
        // The segment's length field includes its own two bytes but not the marker. It is written
        // high byte first, as JPEG wants it whatever the byte order of the machine.
        const int length = int(payload.size()) + 2;
        const QByteArray expected = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
        EXPECT_EQ(XmpSegmentOf(ReadFile(file)), expected) << source.toStdString();
        // Saved again: the old header and trailer are not carried into the new packet.
        ASSERT_TRUE(x.SaveToImage(file, false));
        EXPECT_EQ(XmpSegmentOf(ReadFile(file)), expected) << source.toStdString();
    }
    EXPECT_TRUE(seenOdd && seenEven);
}

// XMPPacketLines takes out old xpacket lines in either case and blank lines, then frames what is
// left. In the odd case the lines come to 5 + 6 = 11 bytes with their CR LF, so a line of one
// space follows. The last case has 8 characters but 9 bytes: with CR LF that is 11 and odd, while
// counting characters would give 10 and no padding.
TEST(XMPPacketLines, OldFramingAndBlankLinesGo)
{
    const QString header = QString::fromUtf8(XMPPacketHeader), trailer = QString::fromUtf8(XMPPacketTrailer);
    const struct {
        const char* Case;
        QStringList In, Out;
    } cases[] = {
        {"even", {"<a>", "</a>x"}, {header, "<a>", "</a>x", trailer}},  // 5 + 8 bytes with CR LF
        {"odd", {"<a>", "</a>"}, {header, "<a>", "</a>", " ", trailer}},
        {"framed, padded", {"<?XPACKET begin='' id='x'?>", "<a/>", "<?xpacket end='w'?>", "  ", ""},
         {header, "<a/>", trailer}},
        {"utf-8 bytes count", {QString::fromUtf8("<a>\xC3\xA9</a>")}, {header, QString::fromUtf8("<a>\xC3\xA9</a>"), " ", trailer}},
    };
    for (const auto& c : cases) EXPECT_EQ(XMPPacketLines(c.In), c.Out) << c.Case;
}

// ---- Files the peers make ----------------------------------------------------------------------------------

struct TPeerFile {
    const char* Case;
    const char* Name;
    QStringList Convert;
    // Assignments for exiftool. When the list is empty, PeerFile puts -Software=peer in its place,
    // so that the file still gets a tag from the peer.
    QStringList Exiftool;
};

QString PeerFile(const TPeerFile& F)
{
    // A DNG is made as a TIFF under a .tif name and only then renamed. What sets it apart from the
    // plain TIFFs is the DNGVersion tag its list of assignments carries.
    QString path = MakeFile(QString::fromLatin1(F.Name).replace(QLatin1String(".dng"), QLatin1String(".tif")), F.Convert,
                            F.Exiftool.isEmpty() ? QStringList{QStringLiteral("-Software=peer")} : F.Exiftool);
    if (QString::fromLatin1(F.Name).endsWith(QLatin1String(".dng"))) {
        const QString dng = ScratchDir() + QLatin1Char('/') + QString::fromLatin1(F.Name);
        // QFile::rename fails when the new name exists, so the DNG of an earlier run has to go
        // first.
        QFile::remove(dng);
        EXPECT_TRUE(QFile::rename(path, dng));
        path = dng;
    }
    return path;
}

// Fills a tree with the values the save tests look for. Setting dc:subject creates the array with
// its first element, and the property returned takes the others. "Smith, John" is there to show a
// keyword split at its comma, and the date has a zone so that a lost or shifted zone is seen.
void FillPeerDesign(TXMP& X)
{
    X.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Evening Pier"));
    TMacroParam* subject = X.QuickSetProperty(DcURI, QStringLiteral("dc:subject"), QStringLiteral("alpha"));
    subject->AddArrayElement(QStringLiteral("Smith, John"));
    subject->AddArrayElement(QStringLiteral("gamma"));
    X.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QStringLiteral("A description"));
    X.QuickSetProperty(DcURI, QStringLiteral("dc:creator"), QStringLiteral("Ann Example"));
    X.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:Headline"), QStringLiteral("Headline text"));
    X.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated"), QStringLiteral("2024-01-02T10:11:12+01:00"));
}

// Each kind of file is saved once without and once with the sync to EXIF and IPTC, then read by
// exiftool and by TXMP itself. Reading with both matters: TXMP alone would accept a mistake that
// its writer and its reader share.
TEST_F(XMPImageTest, SaveToImageIsValidReadableAndLoadsBack)
{
    const TPeerFile files[] = {
        {"JPEG", "peer.jpg", {}, {}},
        {"TIFF II", "peer-ii.tif", {QStringLiteral("-endian"), QStringLiteral("LSB")}, {}},
        {"TIFF MM", "peer-mm.tif", {QStringLiteral("-endian"), QStringLiteral("MSB")}, {}},
        {"PSD", "peer.psd", {}, {}},
        {"PSD without EXIF", "peer-bare.psd", {}, {QStringLiteral("-IPTC:City=Bern")}},
        {"DNG", "peer.dng", {}, {QStringLiteral("-DNGVersion=1.4.0.0"), QStringLiteral("-Software=peer")}},
    };
    for (const TPeerFile& f : files) {
        const QString source = PeerFile(f);
        // Without sync the packet alone may carry the values, so the tests for missing IPTC
        // keywords and XPTitle below are as much part of the rule as the values found with it.
        for (const bool sync : {false, true}) {
            const std::string what = std::string(f.Case) + (sync ? " with SyncMeta" : "");
            const QString target = Copy(source, QStringLiteral("saved-") + QFileInfo(source).fileName());
            TXMP x(true);
            FillPeerDesign(x);
            QString reason;
            ASSERT_TRUE(x.SaveToImage(target, sync, &reason)) << what << ": " << reason.toStdString();
            const QStringList warnings = NewWarnings(source, target);
            EXPECT_TRUE(warnings.isEmpty()) << what << ": " << warnings.join(QStringLiteral("; ")).toStdString();

            const QJsonObject tags = StructTags(target);
            EXPECT_EQ(tags.value("XMP-dc:Title").toString(), "Evening Pier") << what;
            EXPECT_EQ(Texts(tags.value("XMP-dc:Subject")), QStringList({"alpha", "Smith, John", "gamma"})) << what;
            // exiftool prints dates with colons and a blank, so 2024-01-02T10:11:12+01:00 in the
            // packet is expected as 2024:01:02 10:11:12+01:00.
            EXPECT_EQ(tags.value("XMP-photoshop:DateCreated").toString(), "2024:01:02 10:11:12+01:00") << what;
            EXPECT_EQ(tags.value("XMP-dc:Format").toString(), FileMimeType(target)) << what;
            if (sync) {
                // IPTC holds one dataset per keyword, so "Smith, John" must come back as one of
                // three and not as two of four.
                EXPECT_EQ(Texts(tags.value("IPTC:Keywords")), QStringList({"alpha", "Smith, John", "gamma"})) << what;
                // The one property photoshop:DateCreated is split over two IPTC datasets, the date
                // and the time with its zone.
                EXPECT_EQ(tags.value("IPTC:DateCreated").toString(), "2024:01:02") << what;
                EXPECT_EQ(tags.value("IPTC:TimeCreated").toString(), "10:11:12+01:00") << what;
                EXPECT_EQ(tags.value("IPTC:ObjectName").toString(), "Evening Pier") << what;
                EXPECT_EQ(tags.value("IPTC:OriginatingProgram").toString(), ProgramTitle()) << what;
                // A Photoshop file carries them in its EXIF resource.
                EXPECT_EQ(tags.value("IFD0:XPTitle").toString(), "Evening Pier") << what;
                EXPECT_EQ(tags.value("IFD0:ImageDescription").toString(), "A description") << what;
                EXPECT_EQ(tags.value("IFD0:Artist").toString(), "Ann Example") << what;
                EXPECT_EQ(tags.value("ExifIFD:UserComment").toString(), "Headline text") << what;
            } else {
                EXPECT_FALSE(tags.contains("IPTC:Keywords")) << what;
                EXPECT_FALSE(tags.contains("IFD0:XPTitle")) << what;
            }

            TXMP back(true);
            ASSERT_TRUE(back.LoadFromImage(target, false)) << what;
            EXPECT_EQ(back.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Evening Pier") << what;
            EXPECT_EQ(Elements(back.FindDesignProperty(DcURI, QStringLiteral("dc:subject"))),
                      QStringList({"alpha", "Smith, John", "gamma"}))
                << what;
            for (const auto& [ns, name] : {std::pair{DcURI, "dc:description"}, {DcURI, "dc:creator"}, {DcURI, "dc:format"},
                                           {PhotoshopURI, "photoshop:Headline"}, {XapURI, "xap:CreatorTool"}})
                EXPECT_EQ(back.QuickGetProperty(ns, QString::fromLatin1(name)).ToString(),
                          x.QuickGetProperty(ns, QString::fromLatin1(name)).ToString())
                    << what << " " << name;
            // The date comes back as a number of days and not as the text that was set, so it is
            // compared with the same text put through ISODateStringToDateTime.
            EXPECT_DOUBLE_EQ(back.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated")).ToDouble(),
                             ISODateStringToDateTime(QStringLiteral("2024-01-02T10:11:12+01:00")))
                << what;
        }
    }
}

// The values InitializeFromTif takes from EXIF, TIFF and IPTC agree with what exiftool copies into XMP.
TEST_F(XMPImageTest, InitializeFromTifAgreesWithExiftool)
{
    // A # after a tag name makes exiftool take the value as the raw number. The Flash value 25 is
    // 1 + 24: the lowest bit says the flash fired, and 24 >> 3 = 3 is the mode exiftool prints as
    // Auto, which is what the packet is checked for below.
    const QStringList assignments = {
        "-Make=Velkin", "-Model=BX 1", "-ExposureTime=1/125", "-FNumber=5.6", "-FocalLength=35", "-ISO=200",
        "-EXIF:Flash#=25", "-DateTimeOriginal=2024:01:02 10:11:12", "-Keywords=one",
        "-Keywords=Smith, John", "-ObjectName=Pier", "-By-line=Ann Example", "-City=Lund", "-Orientation#=6",
        "-ColorSpace#=1", "-ComponentsConfiguration#=1 2 3 0", "-ExposureProgram#=3"};
    const QString source = MakeFile(QStringLiteral("init.jpg"), {}, assignments);
    const QString ours = Copy(source, QStringLiteral("init-ours.jpg"));
    const QString peer = Copy(source, QStringLiteral("init-peer.jpg"));
    TXMP x(true);
    x.ImportMeta(ours, true, true, true);
    // Saved without sync, so the XMP that exiftool then finds in the file can only have come
    // through the tree ImportMeta filled.
    ASSERT_TRUE(x.SaveToImage(ours, false));
    RunPeer(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-tagsFromFile", "@", "-xmp:all<all", peer});

    const QJsonObject a = StructTags(ours), b = StructTags(peer);
    // What both make, compared below; then what exiftool's copy by tag name does not make (IPTC to Dublin Core).
    const QStringList both = {"XMP-tiff:Make", "XMP-tiff:Model", "XMP-tiff:Orientation", "XMP-exif:ExposureTime",
                              "XMP-exif:FNumber", "XMP-exif:FocalLength", "XMP-exif:DateTimeOriginal",
                              "XMP-exif:ColorSpace", "XMP-exif:ComponentsConfiguration", "XMP-exif:ExposureProgram",
                              "XMP-photoshop:City"};
    // The comparison further down passes over keys that one side lacks, so a value that was not
    // imported would go unnoticed there. These keys are therefore asked of both files first.
    for (const QString& key : both) {
        EXPECT_TRUE(a.contains(key)) << "ours lacks " << key.toStdString();
        EXPECT_TRUE(b.contains(key)) << "exiftool's lacks " << key.toStdString();
    }
    EXPECT_EQ(Texts(a.value("XMP-dc:Subject")), QStringList({"one", "Smith, John"}));
    EXPECT_EQ(a.value("XMP-dc:Title").toString(), "Pier");
    // exiftool's copy by name leaves the Flash structure out; ours reads as the EXIF value's composite.
    EXPECT_EQ(a.value("XMP-exif:Flash").toObject().value("Mode").toString(), "Auto");
    EXPECT_EQ(a.value("XMP-exif:Flash").toObject().value("Fired").toVariant().toString(), "true");
    EXPECT_EQ(Texts(a.value("XMP-dc:Creator")), QStringList({"Ann Example"}));
    // The source has no IPTC creation date, so the value expected here is that of
    // DateTimeOriginal. The first 19 characters are the date and time without the zone.
    EXPECT_EQ(a.value("XMP-photoshop:DateCreated").toString().left(19), "2024:01:02 10:11:12");
    EXPECT_FALSE(a.contains("XMP-exif:UserComment")) << "the JPEG reader's empty comment is no value";
    int compared = 0;
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!it.key().startsWith(QLatin1String("XMP-")) || !a.contains(it.key())) continue;
        // The toolkit names the program that wrote the packet, so it is bound to differ between
        // the two files.
        if (it.key() == QLatin1String("XMP-x:XMPToolkit")) continue;
        QJsonValue mine = a.value(it.key()), theirs = it.value();
        // A date-time taken from EXIF has no zone; ours carries the local one.
        if (it.key().contains(QLatin1String("Date")))
            EXPECT_EQ(mine.toString().left(19), theirs.toString().left(19)) << it.key().toStdString();
        else
            EXPECT_EQ(mine, theirs) << it.key().toStdString();
        ++compared;
    }
    // Keeps the loop from passing without having compared anything: at least the 11 keys listed in
    // "both" must have gone through it.
    EXPECT_GE(compared, both.size());
}

// Every EXIF Flash value goes through the structure and back: exiftool's composite of the packet written.
TEST_F(XMPImageTest, FlashBitsRoundTripThroughThePacket)
{
    const QString source = WriteScratch(QStringLiteral("flash.jpg"), JpegWith({}));
    QStringList files;
    // The values 0 to 95 run through all 32 combinations of the five low bits three times: with
    // neither of bits 5 and 6, with bit 5, and with bit 6. Values with both bits set start at 96.
    for (int v = 0; v < 96; ++v) {
        TTif tif;
        AddTag(*tif.ExifIFD(), 37385, tdfUnsignedShort, v);
        TXMP x(true);
        x.ImportExifFromTif(&tif);
        const QString file = Copy(source, QStringLiteral("flash-%1.jpg").arg(v));
        ASSERT_TRUE(x.SaveToImage(file, false));
        files << file;
    }
    // One run of exiftool over all 96 files instead of a process for each. Its Flash composite
    // puts the fields of the packet's structure together into a single number again, which makes
    // it an independent check of the split.
    const QJsonDocument doc = QJsonDocument::fromJson(RunPeer(
        QStringLiteral("exiftool"), QStringList{"-j", "-n", "-Composite:Flash"} + files));
    ASSERT_EQ(doc.array().size(), 96);
    for (const QJsonValue& entry : doc.array()) {
        const QString file = entry.toObject().value("SourceFile").toString();
        // The expected value is taken from the file's name, "flash-37.jpg" giving 37, so the order
        // of exiftool's answers does not matter.
        const int v = QFileInfo(file).completeBaseName().section('-', 1).toInt();
        // The default of -1 makes a missing composite fail for the value 0 as well, where a
        // default of 0 would pass.
        EXPECT_EQ(entry.toObject().value("Flash").toInt(-1), v) << file.toStdString();
    }
}

TEST_F(XMPImageTest, FlashFieldsFromTheBits)
{
    // Bit 0 is Fired, bits 1 and 2 are Return, bits 3 and 4 are Mode, bit 5 is Function and bit 6
    // is RedEyeMode. So 95 = 64 + 24 + 6 + 1 gives red eye, mode 3, return 3 and fired, and 16
    // alone gives mode 16 >> 3 = 2.
    const struct {
        int Value;
        bool Fired;
        int Return, Mode;
        bool Function, RedEye;
    } cases[] = {{65, true, 0, 0, false, true}, {16, false, 0, 2, false, false}, {32, false, 0, 0, true, false},
                 {95, true, 3, 3, false, true}, {0, false, 0, 0, false, false}};
    for (const auto& c : cases) {
        TTif tif;
        AddTag(*tif.ExifIFD(), 37385, tdfUnsignedShort, c.Value);
        TXMP x(true);
        x.ImportExifFromTif(&tif);
        TMacroParam* flash = x.FindDesignProperty(ExifURI, QStringLiteral("exif:Flash"));
        ASSERT_NE(flash, nullptr) << c.Value;
        TMacroParams* f = flash->CustomParams();
        EXPECT_EQ(f->FindCommand("exif:Fired", false)->ParamContent.ToBool(), c.Fired) << c.Value;
        EXPECT_EQ(f->FindCommand("exif:Return", false)->ParamContent.ToInt(), c.Return) << c.Value;
        EXPECT_EQ(f->FindCommand("exif:Mode", false)->ParamContent.ToInt(), c.Mode) << c.Value;
        EXPECT_EQ(f->FindCommand("exif:Function", false)->ParamContent.ToBool(), c.Function) << c.Value;
        EXPECT_EQ(f->FindCommand("exif:RedEyeMode", false)->ParamContent.ToBool(), c.RedEye) << c.Value;
    }
}

// Tags whose bytes the import takes one by one, and the tags it turns into numbers or language texts.
TEST_F(XMPImageTest, ByteTagsOfBothByteOrders)
{
    for (const bool motorola : {false, true}) {
        TTiffBuilder b(motorola);
        TDirectory ifd0, exif;
        ifd0.Entries = {b.Short(274, {6}), b.Pointer(cExifTag, 1)};
        // Four bytes of an undefined type fit into the value field of the directory entry itself.
        // Taken as one number they would come out in opposite orders for the two byte orders, so
        // 1, 2, 3, 0 is expected from both files.
        exif.Entries = {b.Undefined(37121, QByteArray("\x01\x02\x03\x00", 4)), b.Undefined(41728, QByteArray("\x03", 1)),
                        b.Undefined(cUserCommentTag, QByteArray("ASCII\0\0\0A comment", 17))};
        // The pointer entry above names the EXIF directory by its index, 1, in this list, so ifd0
        // has to stay first.
        b.Directories = {ifd0, exif};
        const QString file = WriteScratch(motorola ? QStringLiteral("bytes-mm.tif") : QStringLiteral("bytes-ii.tif"), b.Build());
        TXMP x(true);
        x.ImportExifFromFile(file);
        const std::string what = motorola ? "MM" : "II";
        EXPECT_EQ(Elements(x.FindDesignProperty(ExifURI, QStringLiteral("exif:ComponentsConfiguration"))),
                  QStringList({"1", "2", "3", "0"}))
            << what;
        EXPECT_EQ(x.QuickGetProperty(ExifURI, QStringLiteral("exif:FileSource")).ToInt(), 3) << what;
        // The tag holds 17 bytes: eight that name the character code and nine of text. Only the
        // text may reach the property.
        EXPECT_EQ(x.QuickGetProperty(ExifURI, QStringLiteral("exif:UserComment")).ToString(), "A comment") << what;
        EXPECT_EQ(x.QuickGetProperty(TiffURI, QStringLiteral("tiff:Orientation")).ToInt(), 6) << what;
        // Nothing in the file gives a title, and the import then takes the file's name without its
        // extension, here "bytes-mm" or "bytes-ii".
        EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), QFileInfo(file).completeBaseName())
            << what;
    }
}

// The mapping lists IPTC dataset numbers beside TIFF/EXIF tag numbers: an EXIF directory's tags 5 and 90
// (whole, or in a directory whose count runs past the file) are no object name or city, while the IPTC
// datasets of those numbers are; and the file rewritten reads back with what the first read took.
TEST_F(XMPImageTest, DirectoriesTakeOnlyTheMappingsOfTheirOwnKind)
{
    for (const bool damaged : {false, true}) {
        TTiffBuilder b(true);
        TDirectory ifd0, exif;
        ifd0.Entries = {b.Ascii(271, "Canon"), b.Pointer(cExifTag, 1),
                        b.Undefined(cIptcTag, Dataset(2, 90, "Lausanne") + Dataset(2, 25, "lake"))};
        exif.Entries = {b.Ascii(5, "Exif five"), b.Ascii(90, "Exif ninety"), b.Ascii(42016, "ID42")};
        b.Directories = {ifd0, exif};
        QByteArray bytes = b.Build();
        // A directory begins with its number of entries in two bytes. The builder writes
        // big-endian here, so 08 00 is read as 2048 instead of the three entries present, and 2048
        // entries of 12 bytes reach far past the end of the file. The patch comes after Build,
        // when the bytes it changes exist.
        if (damaged) bytes.replace(b.DirectoryOffset(1), 2, QByteArray("\x08\x00", 2));  // 2048 entries
        const std::string what = damaged ? "damaged" : "whole";

        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->LoadFromStream(in, QStringLiteral("TIF"), true, false);
        TXMP x(true);
        x.Silent = true;
        x.LoadFromTif(tif.get(), true);
        x.InitializeFromTif(tif.get(), true, true, true);
        // An ASCII tag numbered 5 stands in the EXIF directory and no dataset 5 in the IPTC block.
        // A title found here would mean that the IPTC mapping had been applied to the EXIF
        // directory.
        EXPECT_EQ(x.FindDesignProperty(DcURI, QStringLiteral("dc:title")), nullptr) << what;
        EXPECT_EQ(x.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:City")).ToString(), "Lausanne") << what;
        EXPECT_EQ(Elements(x.FindDesignProperty(DcURI, QStringLiteral("dc:subject"))), QStringList{"lake"}) << what;
        if (!damaged) EXPECT_EQ(x.QuickGetProperty(ExifURI, QStringLiteral("exif:ImageUniqueID")).ToString(), "ID42");
        EXPECT_EQ(x.QuickGetProperty(TiffURI, QStringLiteral("tiff:Make")).ToString(), "Canon") << what;
        // The byte put in front chooses the kind of file in ExerciseXMPImageInput, where 1 % 3
        // picks "TIF". The rest is the file. That function aborts the process when a rewrite loses
        // a property, so the call needs no expectation around it.
        sample::ExerciseXMPImageInput(QByteArray(1, '\1') + bytes);
    }
}

// ---- IPTC ---------------------------------------------------------------------------------------------------

TEST_F(XMPImageTest, LoadFromImageWithoutPacketStillImportsIPTC)
{
    const QString file = MakeFile(QStringLiteral("iptc.jpg"), {},
                                  {"-Keywords=one", "-Keywords=two", "-Keywords=three", "-Keywords=Smith, John",
                                   "-ObjectName=Pier", "-DateCreated=2024:01:02", "-TimeCreated=10:11:12+01:00"});
    TXMP x(true);
    // The result tells whether a packet was found, not whether anything was read: it is false here
    // although the tree now holds the IPTC values. With false as the second argument, as for the
    // other tree below, the IPTC values are left out too and the tree stays empty.
    EXPECT_FALSE(x.LoadFromImage(file, true));
    EXPECT_EQ(Elements(x.FindDesignProperty(DcURI, QStringLiteral("dc:subject"))),
              QStringList({"one", "two", "three", "Smith, John"}));
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Pier");
    const Variant created = x.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated"));
    EXPECT_DOUBLE_EQ(created.ToDouble(), ISODateStringToDateTime(QStringLiteral("2024-01-02T10:11:12+01:00")));
    TXMP none(true);
    EXPECT_FALSE(none.LoadFromImage(file, false));
    EXPECT_EQ(none.XMPDesign()->Params()->Count(), 0);
}

// IIM dates are read in both forms; content that is no date leaves the datasets; a text without a time
// leaves dataset 60.
TEST_F(XMPImageTest, DateCreatedInTheIIMForms)
{
    // A text with a time but no seconds gets 00 for them, so 10:11-05:30 becomes 101100-0530. A
    // year alone is written with zeros for the month and day. A text or date without a zone gets
    // the local zone's offset on that day, which is computed here so that the test holds wherever
    // it runs.
    const struct {
        const char* Case;
        Variant Content;
        QString Date, Time;  // expected datasets 55 and 60 (both start as "20000101", "000000+0000")
    } cases[] = {
        {"zoned text", QStringLiteral("2024-01-02T10:11:12+01:00"), "20240102", "101112+0100"},
        {"UTC", QStringLiteral("2024-01-02T10:11:12Z"), "20240102", "101112+0000"},
        {"minutes only", QStringLiteral("2024-01-02T10:11-05:30"), "20240102", "101100-0530"},
        {"date only", QStringLiteral("2024-01-02"), "20240102", "000000+0000"},
        {"year only", QStringLiteral("2024"), "20240000", "000000+0000"},
        {"no T, no date", QStringLiteral("yesterday"), "20000101", "000000+0000"},
        {"EXIF text", QStringLiteral("2024:01:02 10:11:12"), "20240102",
         "101112" + QString(TimeZoneSuffix(EncodeDate(2024, 1, 2))).remove(':')},
        {"unassigned", Variant(), "20000101", "000000+0000"},
        {"a date", Variant::FromDate(EncodeDate(2023, 5, 6) + EncodeTime(7, 8, 9, 0)), "20230506",
         "070809" + QString(TimeZoneSuffix(EncodeDate(2023, 5, 6))).remove(':')},
    };
    for (const auto& c : cases) {
        TTif tif;
        // Both datasets start with values that no case writes as its date, so "left as it was" can
        // be told from "written".
        AddTag(*tif.IPTCIFD(), 55, tdfAsciiString, QStringLiteral("20000101"));
        AddTag(*tif.IPTCIFD(), 60, tdfAsciiString, QStringLiteral("000000+0000"));
        TXMP x(true);
        TMacroParam* created = x.AddPropertyToDesign(QStringLiteral("photoshop:DateCreated"));
        created->ParamContent = c.Content;
        EXPECT_TRUE(x.WriteToTif(&tif)) << c.Case;
        EXPECT_EQ(tif.IPTCIFD()->FindTag(55)->Value().ToString(), c.Date) << c.Case;
        EXPECT_EQ(tif.IPTCIFD()->FindTag(60)->Value().ToString(), c.Time) << c.Case;

        // Read back, in either form, as the same moment.
        if (c.Time == QLatin1String("000000+0000")) continue;
        TXMP back(true);
        back.ImportIPTCFromTif(&tif);
        const TDateTime expected = c.Content.IsStr() ? ISODateStringToDateTime(c.Content.ToString()) : c.Content.ToDouble();
        // The tolerance is in days: 1e-6 of a day is about 0.09 seconds. That allows for rounding
        // on the way through texts of whole seconds but not for an error of a second or of a zone.
        EXPECT_NEAR(back.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated")).ToDouble(), expected, 1e-6)
            << c.Case;
    }
    // The form older files hold reads as well.
    TTif old;
    AddTag(*old.IPTCIFD(), 55, tdfAsciiString, QStringLiteral("2024-01-02"));
    AddTag(*old.IPTCIFD(), 60, tdfAsciiString, QStringLiteral("10:11:12+01:00"));
    TXMP x(true);
    x.ImportIPTCFromTif(&old);
    EXPECT_DOUBLE_EQ(x.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated")).ToDouble(),
                     ISODateStringToDateTime(QStringLiteral("2024-01-02T10:11:12+01:00")));
}

// A packet's creation date survives an IPTC import from a file without one.
TEST_F(XMPImageTest, IPTCImportWithoutDateKeepsThePacketDate)
{
    TTif tif;
    AddTag(*tif.IPTCIFD(), 5, tdfAsciiString, QStringLiteral("Pier"));
    TXMP x(true);
    // Days with a fraction, so the .5 is noon. The number is exact in a double and has a time part
    // that would show a date cut to whole days.
    x.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated"), Variant::FromDate(40000.5));
    x.ImportIPTCFromTif(&tif);
    EXPECT_DOUBLE_EQ(x.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:DateCreated")).ToDouble(), 40000.5);
    EXPECT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Pier");
}

TEST_F(XMPImageTest, EmptyTitleRemovesXPTitle)
{
    TTif tif;
    TTifIFD* ifd0 = tif.IFDs()->Add();
    AddTag(*ifd0, 270, tdfAsciiString, QStringLiteral("kept"));
    TXMP x(true);
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("T\u00eftle"));
    ASSERT_TRUE(x.WriteToTif(&tif));
    const TTifTag* title = ifd0->FindTag(40091);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->DataFormat, tdfUnsignedByte);
    // Five UTF-16 code units with the low byte first and a zero unit to end them: 6 * 2 = 12
    // bytes. The length is given because the literal has zero bytes inside. The second letter lies
    // outside ASCII and would show a text written in UTF-8.
    EXPECT_EQ(title->Data, QByteArray("T\0\xEF\0t\0l\0e\0\0\0", 12));
    EXPECT_EQ(tif.ExifIFD()->FindTag(cUserCommentTag), nullptr) << "no headline, no user comment";
    // An empty title takes the tag out, where a property the tree does not have leaves its tag
    // alone: dc:description was not set, so tag 270 keeps its text through both writes.
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QString());
    ASSERT_TRUE(x.WriteToTif(&tif));
    EXPECT_EQ(ifd0->FindTag(40091), nullptr);
    EXPECT_EQ(ifd0->FindTag(270)->Value().ToString(), "kept");
}

// ---- Side files ------------------------------------------------------------------------------------------------

TEST_F(XMPImageTest, SideFiles)
{
    const QString dir = ScratchDir();
    const QString side = dir + QStringLiteral("/Side.XMP");
    QFile::remove(side);
    {
        TXMP x(true);
        x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Side"));
        // Sync asked, no image beside: only the side file is written.
        const QString image = dir + QStringLiteral("/no-such-image.jpg");
        // A missing image is no failure of the save: it returns true for the side file, and the
        // image must not be created on the way.
        EXPECT_TRUE(x.Save(side, image, true));
        EXPECT_FALSE(QFileInfo::exists(image));
    }
    TXMP y(true);
    EXPECT_TRUE(y.Load(side, QString(), false));
    EXPECT_EQ(y.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Side");

    // A packet written on one line is re-indented when saved back under its name.
    const QString flat = dir + QStringLiteral("/flat.xmp");
    {
        QFile f(flat);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:source>s</dc:source>)"
                R"(</rdf:Description></rdf:RDF></x:xmpmeta>)");
    }
    TXMP z(true);
    ASSERT_TRUE(z.Load(flat, QString(), false));
    ASSERT_TRUE(z.Save(flat, QString(), false));
    const QString text = QString::fromUtf8(ReadFile(flat));
    // The elements are indented by two spaces per level, so rdf:RDF stands at two and a property,
    // three levels down, at six.
    EXPECT_TRUE(text.contains(QLatin1String("\n  <rdf:RDF"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\n      <dc:source>s</dc:source>\n"))) << text.toStdString();

    // With Sync and an image beside it, the image gets the values too.
    const QString image = WriteScratch(QStringLiteral("beside.jpg"), JpegWith({}));
    z.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Synced"));
    ASSERT_TRUE(z.Save(flat, image, true));
    const QJsonObject tags = StructTags(image);
    EXPECT_EQ(tags.value("IPTC:ObjectName").toString(), "Synced");
    EXPECT_EQ(tags.value("IFD0:XPTitle").toString(), "Synced");
    EXPECT_FALSE(tags.contains("XMP-dc:Title")) << "the packet itself stays in the side file";
    // The image's IPTC imported when the side file is loaded.
    TXMP w(true);
    // Only the side file holds dc:source, as the sync wrote no packet into the image. Finding it
    // shows that the IPTC import added to what the side file gave and did not replace it.
    EXPECT_TRUE(w.Load(flat, image, true));
    EXPECT_EQ(w.QuickGetProperty(DcURI, QStringLiteral("dc:source")).ToString(), "s");
}

// An image without a packet of its own whose packet lies in the side file beside it: every write of the image's
// tags in place (a tag edited, a quarter turn's orientations, the photo date's mirrors, the side file saved with
// Sync) leaves the image without a packet and the side file as it was (the Sync save writes only the side file's
// own change); a save into the image takes the packet in.
TEST_F(XMPImageTest, ASideFilesPacketStaysOutOfTheImageOnEveryWriteInPlace)
{
    // The title exists in this packet alone, while the orientation and the date repeat what the
    // image's own tags say. A title or other XMP tag found in the image therefore came from here.
    const QByteArray sidePacket =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
        R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" tiff:Orientation="6")"
        R"( photoshop:DateCreated="2020-05-01T10:00:00+02:00"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">Side title</rdf:li>)"
        R"(</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>)";
    using TWrite = std::function<bool(const QString& Image, const QString& Side)>;
    // Makes a write out of an edit: the document is loaded, changed in memory and its tags written
    // back into the same image. The side file's path is not used, but all the roads share one
    // signature so that the loop can run them alike.
    const auto inPlace = [](const std::function<void(TTif&)>& Edit) {
        return [Edit](const QString& Image, const QString&) {
            TTif tif;
            tif.FileName = Image;
            tif.Load(true);
            Edit(tif);
            return tif.UpdateTags();
        };
    };
    // One way of writing the image's tags. SideChanges says whether the road may alter the side
    // file: if not, the file is compared byte for byte afterwards, otherwise only its title has to
    // survive.
    struct TRoad {
        const char* Name;
        TWrite Write;
        bool SideChanges;
    };
    const std::vector<TRoad> roads = {
        {"a tag edited", inPlace([](TTif& T) { T.FindTag(315, AllIFDTypes)->SetValue(QStringLiteral("Edited artist")); }), false},
        {"a quarter turn's orientations", inPlace([](TTif& T) {
             // A turn sets the orientation in both places that hold it, the packet and the EXIF
             // tag. The first of these is the one that could carry the side file's packet into the
             // image.
             SetXMPOrientation(T, 1);
             T.FindTag(274, AllIFDTypes)->SetValue(1);
         }),
         false},
        {"the photo date's mirrors", inPlace([](TTif& T) { SetPhotoDateMirrors(T, ComposeDateTime(EncodeDate(2021, 6, 2), EncodeTime(11, 30, 0, 0)), true); }),
         false},
        {"the side file saved with Sync",
         [](const QString& Image, const QString& Side) {
             TXMP x(true);
             if (!x.Load(Side, Image, false)) return false;
             x.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QStringLiteral("Synced"));
             return x.Save(Side, Image, true);
         },
         true},
    };
    for (const char* kind : {"jpg", "tif"}) {
        for (const TRoad& road : roads) {
            SCOPED_TRACE(std::string(kind) + ": " + road.Name);
            // The road's index in the list makes the name, so each road has an image and a side
            // file of its own. Image and side file share the base name, which is what makes them
            // belong together. MakeFile must give the image an Artist and an Orientation tag,
            // since the edits above use what FindTag returns without a test for null.
            const QString base = QStringLiteral("besideside-%1").arg(&road - roads.data());
            const QString image = MakeFile(base + QLatin1Char('.') + QLatin1String(kind), {},
                                           {QStringLiteral("-Artist=Camera artist"), QStringLiteral("-Orientation#=6"),
                                            QStringLiteral("-DateTimeOriginal=2020:05:01 10:00:00")});
            const QString side = WriteScratch(base + QStringLiteral(".xmp"), sidePacket);
            // Checks the starting point: were there a packet in the fixture, the image would have
            // XMP tags after the write for a reason that has nothing to do with the side file.
            ASSERT_FALSE(StructTags(image).keys().join(' ').contains(QLatin1String("XMP-"))) << "the fixture holds a packet";
            ASSERT_TRUE(road.Write(image, side));
            const QJsonObject after = StructTags(image);
            for (const QString& key : after.keys()) EXPECT_FALSE(key.startsWith(QLatin1String("XMP-"))) << key.toStdString();
            if (!road.SideChanges) EXPECT_EQ(ReadFile(side), sidePacket) << "the side file changed";
            else EXPECT_EQ(StructTags(side).value("XMP-dc:Title").toString(), "Side title");
        }
    }
    // A save into the image makes the packet its own.
    const QString image = MakeFile(QStringLiteral("intoimage.jpg"), {}, {QStringLiteral("-Artist=Camera artist")});
    WriteScratch(QStringLiteral("intoimage.xmp"), sidePacket);
    TXMP x(true);
    // True although the image itself has no packet: the one in the side file of the same base name
    // counts, and its title is in the tree afterwards.
    ASSERT_TRUE(x.LoadFromImage(image, false));
    ASSERT_EQ(x.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Side title");
    ASSERT_TRUE(x.SaveToImage(image, false));
    EXPECT_EQ(StructTags(image).value("XMP-dc:Title").toString(), "Side title");
}

// ---- Refusals and failing writes -----------------------------------------------------------------------------

TEST_F(XMPImageTest, ReadOnlyMissingAndNeverWrittenTargets)
{
    const QString readOnly = WriteScratch(QStringLiteral("readonly.jpg"), JpegWith({}));
    QFile(readOnly).setPermissions(QFile::ReadOwner | QFile::ReadGroup);
    // The bytes are those of an ordinary JPEG, so the refusal can only come from the file's
    // extension.
    const QString raf = WriteScratch(QStringLiteral("never.raf"), JpegWith({}));
    const QString missing = ScratchDir() + QStringLiteral("/missing.jpg");
    QFile::remove(missing);
    for (const QString& file : {readOnly, raf, missing}) {
        const QByteArray before = ReadFile(file);
        TXMP x(true);
        FillPeerDesign(x);
        // A successful save adds dc:format and the creator tool. The tree is compared afterwards
        // because a refused save must not leave such additions in it.
        const QStringList tree = DesignText(x);
        QString reason;
        EXPECT_FALSE(x.SaveToImage(file, true, &reason)) << file.toStdString();
        EXPECT_FALSE(reason.isEmpty()) << file.toStdString();
        EXPECT_FALSE(x.SyncImageFile(file)) << file.toStdString();
        EXPECT_EQ(DesignText(x), tree) << file.toStdString();
        EXPECT_EQ(ReadFile(file), before) << file.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(XMPImageTest, OversizedPacketFailsWithTheFileAsItWas)
{
    const QString file = WriteScratch(QStringLiteral("oversized.jpg"), JpegWith({}));
    const QByteArray before = ReadFile(file);
    // The folder is listed before and after, so that a temporary file left behind by the failed
    // write is noticed as well as a change to the image.
    const QStringList entries = FolderEntries(file);
    TXMP x(true);
    // Over a segment a packet goes out as extended XMP, whose size is capped as a side file's is.
    x.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QString(int(MaxXMPSideFileSize) + 70000, QLatin1Char('a')));
    const QStringList tree = DesignText(x);
    try {
        // This failure arrives as an exception and not as the false with a reason that the refused
        // targets above give. Reaching the line after the call is therefore itself the error.
        x.SaveToImage(file, false);
        ADD_FAILURE() << "no error for a packet over the extended XMP's size";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(file) || e.Message().contains(QLatin1String("XMP"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FolderEntries(file), entries);
    EXPECT_EQ(DesignText(x), tree);
}

// In a child process, so that the limit and its signal stay there: the temporary file cannot be completed.
TEST_F(XMPImageTest, FailingWriteLeavesTheFile)
{
    const QString file = MakeFile(QStringLiteral("limited.jpg"), {}, {"-Keywords=one"});
    const QByteArray before = ReadFile(file);
    const QStringList entries = FolderEntries(file);
    TXMP x(true);
    FillPeerDesign(x);
    // Half of the file's size is too little for a full rewritten copy. The lambda runs in the
    // child process, where a failed expectation would not reach this test, so its outcome travels
    // as the exit code. The file and its folder are then checked here in the parent.
    const int code = InChildWithFileSizeLimit(before.size() / 2, [&] {
        try {
            x.SaveToImage(file, true);
        } catch (const Exception& e) {
            return e.Message().contains(file) ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0) << "(2: the error does not name the file, 3: no error, -1: no normal exit)";
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FolderEntries(file), entries);
}

// ---- The record's questions -----------------------------------------------------------------------------------

TEST_F(XMPImageTest, PhotoDateAndOrientationOfADocument)
{
    const QString file = MakeFile(QStringLiteral("dated.jpg"), {},
                                  {"-XMP-photoshop:DateCreated=2021:03:04 05:06:07", "-XMP-tiff:Orientation#=1"});
    TOwnedPtr<TTif> tif = LoadTif(file);
    EXPECT_DOUBLE_EQ(XMPPhotoDate(*tif), EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0));
    // Changes the packet in memory only. UpdateTags writes it to the file, which is then read
    // afresh, so that the new orientation and the untouched date are both checked on disk.
    SetXMPOrientation(*tif, 8);
    EXPECT_TRUE(tif->UpdateTags());
    // Asked with -n, since exiftool otherwise prints an orientation as words and toInt would give
    // 0.
    EXPECT_EQ(StructTags(file, true).value("XMP-tiff:Orientation").toInt(), 8);
    EXPECT_DOUBLE_EQ(XMPPhotoDate(*LoadTif(file)), EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0));

    // Holds two different dates to settle which one counts: exif:DateTimeOriginal goes before
    // photoshop:DateCreated.
    const QString original = MakeFile(QStringLiteral("original.jpg"), {},
                                      {"-XMP-exif:DateTimeOriginal=2020:01:01 01:01:01", "-XMP-photoshop:DateCreated=2021:03:04"});
    EXPECT_DOUBLE_EQ(XMPPhotoDate(*LoadTif(original)), EncodeDate(2020, 1, 1) + EncodeTime(1, 1, 1, 0));
    TTif bad;
    bad.XMPData()->SetList({"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><broken"});
    // A packet that does not parse has no date, which is reported as 0 and not as an exception.
    EXPECT_EQ(XMPPhotoDate(bad), 0);
    SetXMPOrientation(bad, 6);
    EXPECT_EQ(bad.XMPData()->Count(), 1) << "a packet that does not parse stays as it is";
}

// A TIFF without a packet whose EXIF gives the tree its values: its rewrite keeps them where they came from,
// and the file read again as the first read was holds every one (a seed of the fuzz target).
TEST_F(XMPImageTest, ATiffsImportedValuesAreKeptThroughItsRewrite)
{
    // There is nothing to expect here, because ExerciseXMPImageInput returns nothing: a property
    // lost in the rewrite ends the process with a message that names it. Coming back from the call
    // is the pass.
    sample::ExerciseXMPImageInput(QByteArray::fromBase64(
        "AU1NACoAAAAIAAQBDwACAAAAAhkAAWIAAgIBAAQAAAABAAAAAAICAAUAAAABAAAABAAAAAAAA4KaAAUAAAABAAAAnqAFAAQAAAABAAAAuJJ8"
        "AAcAAAASAAAApgAAAACAAAABAAAA+gABAAYAArAAAARFe3t7e3t7e3t7e3t7e3t7e3t7e3t7e3t7e3t7e09TAAAAAAAAAQABAAAAAAAEUjk4"
        "AAAAAAA="));
}


// A JPEG whose only IPTC dataset is an object name of one zero byte: the title is shown, not written, and the
// rewrite is not expected to bring it back (a seed of the fuzz target).
TEST_F(XMPImageTest, ATitleShownOnlyIsNotExpectedBackFromTheRewrite)
{
    // The final comparison in ExerciseXMPImageInput passes over properties for which IsLeftOut is
    // true. Without that rule the title would be reported as lost, since the second read does not
    // find it.
    sample::ExerciseXMPImageInput(QByteArray::fromBase64(
        "AP/Y/+0AJlBob3Rvc2hvcCAzLjAAOEJJTQQEAAAAAAAKHAIFAAEAAAAAQ2Fub24gaW1hZ2UgdHlwZQAA/+AAEEpGSUYAAQEAAAEAAQAA/9sA"
        "QwADAgICAgIDAgICAwMDAwQGBAQEBAQIBgYFBgkICgoJCAkJCgwPDAoLDgsJCQ0RDQ4PEBAREAoMEhMSEBMPEBAQ/9sAQwEDAwMEAwQIBAQI"
        "EAsJCxAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBBYAAACgpoABQAAAAEAAABeknwABwAAADAAAABmAAAAAAAAAAEAAAD6AAIABgACAAAA"
        "EQAAAIQAEAAEAAAAAQAAAAEAAAAAQ2Fub24gaW1hZwAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABwn/xAAUEQEAAAAAAAAABgAAAAAAAAAA"
        "/9oADAMBAAIRAxEAPwA6AxVN/9k="));
}

// The fuzz body over small files of each kind and damaged copies of them: never a crash or an abort.
TEST_F(XMPImageTest, DamagedImagesThroughTheImageOperations)
{
    // The leading bytes 0, 1 and 2 choose JPG, TIF and PSD in ExerciseXMPImageInput and are not
    // part of the files.
    const QByteArray seeds[] = {QByteArray(1, '\0') + SmallJpeg(), QByteArray(1, '\1') + SmallTiff(),
                                QByteArray(1, '\2') + SmallPsd()};
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(59);
    for (const QByteArray& seed : seeds) {
        sample::ExerciseXMPImageInput(seed);
        for (int i = 0; i < 40; ++i) {
            // Each round starts from the whole seed again, so an input carries one damage only and
            // the damages do not pile up.
            QByteArray b = seed;
            // The position runs from 1 to the last byte. The leading byte is left out so that the
            // damaged input is still read as the kind of file it is a copy of.
            const qsizetype at = 1 + qsizetype(rng() % (b.size() - 1));
            switch (rng() % 3) {
            case 0: b[at] = char(rng()); break;
            // Takes out 1 to 64 bytes, which shifts what follows and leaves stored offsets and
            // lengths pointing elsewhere. QByteArray cuts the count at the end of the data, so a
            // position near the end needs no check.
            case 1: b.remove(at, qsizetype(1 + rng() % 64)); break;
            // Inserts up to 32 bytes copied from elsewhere in the same input, so the added piece
            // may hold valid-looking markers or entries in the wrong place.
            default: b.insert(at, b.mid(qsizetype(rng() % b.size()), 32)); break;
            }
            sample::ExerciseXMPImageInput(b);
        }
    }
}

}  // namespace
}  // namespace brs::test
