// What a packet read from an image file may write back: reads stopped at a cap and packets too large to read
// are never rebuilt, hostile side files are refused before the XML reader sees them, the extended XMP of a
// JPEG is read and never left stale, and the values written carry their text exactly (line breaks, UTF-8 in
// the ASCII tags, IPTC lengths) in files exiftool and exiv2 accept.
#include "TifFixtures.h"
#include "XMPPacketSample.h"
#include "XMPSchemaFixture.h"

#include "metadata/TifRead.h"
#include "metadata/uXMP.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brs::test {
namespace {

using namespace macros;

const QString XmpNoteURI = QStringLiteral("http://ns.adobe.com/xmp/note/");

class XMPWriteBackTest : public XMPUnitTest {
protected:
    void SetUp() override
    {
        XMPUnitTest::SetUp();
        Start();
    }
};

// A packet as a file would hold it: the header, one rdf:Description with the dc and photoshop namespaces
// (and Extra declarations) holding Body, the trailer.
QByteArray Packet(const QByteArray& Body, const QByteArray& Extra = {})
{
    return QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                      " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"") +
           Extra + ">\n" + Body + "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

QByteArray Credits()
{
    return "<photoshop:Credit>Agency</photoshop:Credit>\n"
           "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Ann Example</rdf:li></rdf:Alt></dc:rights>";
}

// A bag of Count document ancestors, as layout tools leave them, before the credit and the rights.
QByteArray AncestorPacket(int Count)
{
    QByteArray body = "<photoshop:DocumentAncestors><rdf:Bag>\n";
    for (int i = 0; i < Count; ++i) body += "<rdf:li>xmp.did:" + QByteArray::number(i) + "</rdf:li>\n";
    return Packet(body + "</rdf:Bag></photoshop:DocumentAncestors>\n" + Credits());
}

QString Exiftool(const QStringList& Arguments) { return QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), Arguments)); }

// A copy of the peer-made file that the test may write.
QString Writable(const QString& From, const QString& Name)
{
    const QString path = ScratchDir() + QLatin1Char('/') + Name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(From, path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// A read that stops at the params cap holds part of the packet: nothing may rebuild the packet from it. The
// image keeps its packet, with the credit and the rights that came after the ancestors.
TEST_F(XMPWriteBackTest, ACappedReadIsNeverWrittenBack)
{
    const QString packet = WriteScratch(QStringLiteral("ancestors.xmp"), AncestorPacket(60'000));
    const QString file = MakeFile(QStringLiteral("ancestors.tif"), {}, {QStringLiteral("-XMP<=") + packet});
    const QByteArray before = ReadFile(file);
    ASSERT_EQ(Exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-photoshop:Credit"), file}).trimmed(), "Agency");

    TXMP x(false);
    x.Silent = true;
    EXPECT_TRUE(x.LoadFromImage(file, false));
    EXPECT_TRUE(x.Incomplete());
    EXPECT_TRUE(x.LastError.contains(QStringLiteral("stopped"))) << x.LastError.toStdString();
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Edited"));
    for (const bool sync : {false, true}) {
        QString reason;
        EXPECT_FALSE(x.SaveToImage(file, sync, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(ReadFile(file), before) << "sync " << sync;
    }
    const QString side = ScratchDir() + QStringLiteral("/ancestors-side.xmp");
    EXPECT_FALSE(x.SaveToFile(side));
    EXPECT_FALSE(QFileInfo::exists(side));

    // The side file read the same way is as incomplete.
    TXMP fromFile(false);
    fromFile.Silent = true;
    EXPECT_TRUE(fromFile.LoadFromFile(packet));
    EXPECT_TRUE(fromFile.Incomplete());

    // The document-level writers keep the packet lines as they were.
    TOwnedPtr<TTif> tif = LoadTif(file);
    const QStringList lines = tif->XMPData()->List();
    SetXMPOrientation(*tif, 6);
    EXPECT_EQ(tif->XMPData()->List(), lines);
    TXMP y(false);
    y.LoadFromTif(tif.get(), false);
    EXPECT_FALSE(y.StorePacket(tif.get()));
    EXPECT_EQ(tif->XMPData()->List(), lines);

    // A clean read after it is whole again.
    y.LoadFromStrings(QString::fromUtf8(Packet(Credits())).split(QLatin1Char('\n')));
    EXPECT_FALSE(y.Incomplete());
    EXPECT_TRUE(y.LastError.isEmpty());
}

// A packet over the side-file cap: a description of the cap's size, then the credit and the rights.
QByteArray PacketOverTheCap()
{
    return Packet("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + QByteArray(int(MaxXMPSideFileSize), 'd') +
                  "</rdf:li></rdf:Alt></dc:description>\n" + Credits());
}

// A TIFF by exiftool (Artist "Ann") with Packet put into tag 700 as bytes.
QString TiffWithPacket(const QString& Name, const QByteArray& Packet)
{
    const QString source = MakeFile(Name, {}, {QStringLiteral("-Artist=Ann")});
    TOwnedPtr<TTif> tif = LoadTif(source);
    TTifTag* tag = tif->IFDs()->Items(0)->Tags()->Add();
    tag->TagNumber = cXMPTag;
    tag->DataFormat = tdfUnsignedByte;
    tag->Data = Packet;
    tag->Components = int(Packet.size());
    EXPECT_TRUE(tif->UpdateTags());
    return source;
}

// A packet over the side-file cap inside a TIFF is not read (the readers would take gigabytes for it) and is
// written back as it was by every write.
TEST_F(XMPWriteBackTest, APacketOverTheCapInATiffIsKeptUnread)
{
    const QByteArray big = PacketOverTheCap();
    const QString file = Writable(TiffWithPacket(QStringLiteral("big-packet.tif"), big), QStringLiteral("big-packet-copy.tif"));

    TOwnedPtr<TTif> tif = LoadTif(file);
    EXPECT_EQ(tif->XMPData()->Count(), 0);
    EXPECT_FALSE(tif->XMPUnread.isEmpty());
    EXPECT_EQ(XMPPhotoDate(*tif), 0);

    TXMP x(false);
    x.Silent = true;
    x.LoadFromImage(file, true);
    EXPECT_TRUE(x.Incomplete());
    QString reason;
    EXPECT_FALSE(x.SaveToImage(file, true, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("larger"))) << reason.toStdString();

    // A write of other values keeps the packet's bytes.
    SetXMPOrientation(*tif, 3);
    AddTag(*tif->IFDs()->Items(0), 305, tdfAsciiString, QStringLiteral("Other"));
    ASSERT_TRUE(tif->UpdateTags());
    const QByteArray kept = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), file});
    EXPECT_EQ(kept.size(), big.size());
    EXPECT_TRUE(kept == big);
    EXPECT_EQ(Exiftool({QStringLiteral("-s3"), QStringLiteral("-IFD0:Artist"), file}).trimmed(), "Ann");
}

// The XML reader checks an element's attributes pair by pair: a tag with more than the cap is refused before
// it gets there, in a side file and in strings; a description with thousands of attribute properties reads.
TEST_F(XMPWriteBackTest, AttributesOfOneTagAreBounded)
{
    const auto description = [](int Count) {
        QByteArray attrs;
        for (int i = 0; i < Count; ++i) attrs += " a:p" + QByteArray::number(i) + "=\"v\"";
        return Packet("<photoshop:Credit>Agency</photoshop:Credit>", " xmlns:a=\"urn:example:a/\"" + attrs);
    };
    const QByteArray hostile = description(200'000);
    const QString side = WriteScratch(QStringLiteral("hostile.xmp"), hostile);
    TXMP file(false);
    file.Silent = true;
    EXPECT_TRUE(file.LoadFromFile(side));
    EXPECT_TRUE(file.LastError.contains(QStringLiteral("attributes"))) << file.LastError.toStdString();
    EXPECT_EQ(file.XMPDesign()->Params()->Count(), 0);

    TXMP strings(false);
    strings.Silent = true;
    strings.LoadFromStrings(QString::fromUtf8(hostile).split(QLatin1Char('\n')));
    EXPECT_TRUE(strings.LastError.contains(QStringLiteral("attributes")));
    EXPECT_EQ(strings.XMPDesign()->Params()->Count(), 0);

    // Quoted values may hold "=" and ">"; comments and instructions count nothing.
    TXMP many(false);
    many.LoadFromStrings(QString::fromUtf8(description(3'000) + "<!-- a=b a=b --><?pi a=b?>").split(QLatin1Char('\n')));
    EXPECT_TRUE(many.LastError.isEmpty()) << many.LastError.toStdString();
    EXPECT_EQ(many.QuickGetProperty(QStringLiteral("urn:example:a/"), QStringLiteral("a:p2999")).ToString(), "v");
    TXMP quoted(false);
    quoted.LoadFromStrings(QString::fromUtf8(Packet("<photoshop:Credit>a=b&gt;c</photoshop:Credit>",
                                                    " xmlns:q=\"urn:q/\" q:v=\"x=y>z\""))
                               .split(QLatin1Char('\n')));
    EXPECT_EQ(quoted.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:Credit")).ToString(), "a=b>c");
}

// The extended XMP of a JPEG: APP1 segments of the extension namespace, the GUID (the MD5 of the extension in
// hexadecimal), the whole length and the offset of each part, big-endian.
QByteArray ExtensionSegments(const QByteArray& Extension, const QByteArray& Guid, int Parts)
{
    QByteArray segments;
    const int step = int((Extension.size() + Parts - 1) / Parts);
    for (int offset = 0; offset < Extension.size(); offset += step) {
        QByteArray numbers(8, '\0');
        qToBigEndian<uint32_t>(uint32_t(Extension.size()), numbers.data());
        qToBigEndian<uint32_t>(uint32_t(offset), numbers.data() + 4);
        segments += Segment(0xFFE1, QByteArray("http://ns.adobe.com/xmp/extension/", 35) + Guid + numbers +
                                        Extension.mid(offset, step));
    }
    return segments;
}

// The packet with Blanks blanks and a line break before its closing instruction, which gets Mode.
QByteArray Padded(QByteArray Packet, qsizetype Blanks, const QByteArray& Mode = "\"w\"")
{
    Packet.replace("<?xpacket end=\"w\"?>", QByteArray(Blanks, ' ') + "\n<?xpacket end=" + Mode + "?>");
    return Packet;
}

QByteArray ExtendedJpeg(bool Whole, qsizetype Blanks = 0)
{
    const QByteArray extension =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
        "<photoshop:Instructions>From the extension</photoshop:Instructions>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const QByteArray guid = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray main = Packet("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Main</rdf:li></rdf:Alt></dc:title>",
                                   " xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:HasExtendedXMP=\"" + guid + "\"");
    QByteArray parts = ExtensionSegments(extension, guid, 3);
    if (!Whole) parts = ExtensionSegments(extension, guid, 3).left(parts.size() / 2);  // a part missing
    return JpegWith(Segment(0xFFE1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + Padded(main, Blanks)) + parts);
}

TEST_F(XMPWriteBackTest, ExtendedXMPIsReadAndNeverLeftStale)
{
    const QString file = WriteScratch(QStringLiteral("extended.jpg"), ExtendedJpeg(true));
    ASSERT_EQ(Exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-photoshop:Instructions"), file}).trimmed(),
              "From the extension");

    TXMP x(false);
    ASSERT_TRUE(x.LoadFromImage(file, false));
    EXPECT_FALSE(x.Incomplete());
    EXPECT_EQ(x.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:Instructions")).ToString(), "From the extension");
    EXPECT_EQ(x.FindDesignProperty(XmpNoteURI, QStringLiteral("xmpNote:HasExtendedXMP")), nullptr);

    x.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:Instructions"), QStringLiteral("Changed"));
    QString reason;
    ASSERT_TRUE(x.SaveToImage(file, false, &reason)) << reason.toStdString();
    const QString tags = Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), file});
    EXPECT_TRUE(tags.contains(QStringLiteral("Instructions                    : Changed"))) << tags.toStdString();
    EXPECT_FALSE(tags.contains(QStringLiteral("From the extension"))) << tags.toStdString();
    EXPECT_FALSE(tags.contains(QStringLiteral("HasExtendedXMP"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-dc]        Title                           : Main"))) << tags.toStdString();
    EXPECT_FALSE(ReadFile(file).contains("http://ns.adobe.com/xmp/extension/"));
    const QString packet = QString::fromUtf8(RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-pX"), file}));
    EXPECT_TRUE(packet.contains(QStringLiteral("Changed"))) << packet.toStdString();

    // Parts missing: the packet is not whole and is never rebuilt.
    const QString broken = WriteScratch(QStringLiteral("extended-broken.jpg"), ExtendedJpeg(false));
    const QByteArray before = ReadFile(broken);
    TXMP y(false);
    y.Silent = true;
    y.LoadFromImage(broken, false);
    EXPECT_TRUE(y.Incomplete());
    EXPECT_FALSE(y.SaveToImage(broken, true, &reason));
    EXPECT_EQ(ReadFile(broken), before);
}

// A packet too large for one JPEG segment goes out as extended XMP: the largest properties in extension
// segments of the GUID (the MD5 of the extension) the main packet names, each part with the whole length and
// its offset. exiftool reads back exactly what was set; a rewrite of the file keeps the extension.
TEST_F(XMPWriteBackTest, APacketOverASegmentIsWrittenAsExtendedXMP)
{
    const QString file = MakeFile(QStringLiteral("extended-write.jpg"), {}, {});
    QStringList ancestors;
    for (int i = 0; i < 9'000; ++i) ancestors << QStringLiteral("xmp.did:%1").arg(i);
    const QString instructions = QString(70'000, QLatin1Char('i'));  // one value over a segment
    TXMP x(false);
    x.LoadFromStrings(QString::fromUtf8(AncestorPacket(9'000)).split(QLatin1Char('\n')));
    ASSERT_FALSE(x.Incomplete());
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("Kept in the main packet"));
    x.QuickSetProperty(PhotoshopURI, QStringLiteral("photoshop:Instructions"), instructions);
    QString reason;
    ASSERT_TRUE(x.SaveToImage(file, false, &reason)) << reason.toStdString();

    // The segments, walked by hand: one main packet within a segment, and parts that cover the extension.
    const QByteArray bytes = ReadFile(file);
    const QByteArray mainId("http://ns.adobe.com/xap/1.0/", 29), extId("http://ns.adobe.com/xmp/extension/", 35);
    QByteArray mainPacket, extension, guid;
    qsizetype covered = 0;
    for (qsizetype at = 2; at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF && uchar(bytes[at + 1]) != 0xDA;) {
        const int length = qFromBigEndian<quint16>(bytes.constData() + at + 2);
        const QByteArray payload = bytes.mid(at + 4, length - 2);
        if (payload.startsWith(mainId)) mainPacket = payload.mid(mainId.size());
        if (payload.startsWith(extId)) {
            guid = payload.mid(35, 32);
            const quint32 whole = qFromBigEndian<quint32>(payload.constData() + 67);
            const quint32 offset = qFromBigEndian<quint32>(payload.constData() + 71);
            if (extension.isEmpty()) extension = QByteArray(qsizetype(whole), '\0');
            ASSERT_EQ(qsizetype(whole), extension.size());
            ASSERT_EQ(qsizetype(offset), covered);
            extension.replace(offset, payload.size() - 75, payload.mid(75));
            covered += payload.size() - 75;
        }
        at += 2 + length;
    }
    ASSERT_FALSE(mainPacket.isEmpty());
    EXPECT_EQ(covered, extension.size());
    EXPECT_EQ(guid, QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper());
    EXPECT_TRUE(mainPacket.contains("HasExtendedXMP")) << mainPacket.left(2000).toStdString();
    EXPECT_TRUE(mainPacket.contains(guid));
    EXPECT_TRUE(mainPacket.contains("Kept in the main packet"));
    EXPECT_TRUE(extension.contains("xmp.did:8999"));

    const auto checkPeer = [&](const char* Step) {
        EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP-photoshop:Instructions"), file}),
                  instructions.toUtf8()) << Step;
        const QString tags = Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                       QStringLiteral("-XMP-dc:Title"), QStringLiteral("-XMP-xmpNote:all"), file});
        EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-dc]        Title                           : Kept in the main packet")))
            << Step << tags.toStdString();
        const QString list = Exiftool({QStringLiteral("-m"), QStringLiteral("-sep"), QStringLiteral("|"), QStringLiteral("-s3"),
                                       QStringLiteral("-XMP-photoshop:DocumentAncestors"), file}).trimmed();
        EXPECT_EQ(list, ancestors.join(QLatin1Char('|'))) << Step;
        const QString warnings = Exiftool({QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"), file});
        EXPECT_FALSE(warnings.contains(QStringLiteral("XMP"))) << Step << warnings.toStdString();
    };
    checkPeer("written");
    // exiv2 reads the main packet only (it has no extended XMP): the title and the extension's name.
    const QString exiv2 = QString::fromUtf8(RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-px"), file}));
    EXPECT_TRUE(exiv2.contains(QStringLiteral("Kept in the main packet"))) << exiv2.left(3000).toStdString();
    EXPECT_TRUE(exiv2.contains(QStringLiteral("Xmp.xmpNote.HasExtendedXMP"))) << exiv2.left(3000).toStdString();
    EXPECT_TRUE(exiv2.contains(QString::fromLatin1(guid))) << exiv2.left(3000).toStdString();

    TXMP back(false);
    ASSERT_TRUE(back.LoadFromImage(file, false));
    EXPECT_FALSE(back.Incomplete());
    EXPECT_EQ(back.QuickGetProperty(PhotoshopURI, QStringLiteral("photoshop:Instructions")).ToString(), instructions);
    EXPECT_EQ(back.FindDesignProperty(XmpNoteURI, QStringLiteral("xmpNote:HasExtendedXMP")), nullptr);

    // A write of other metadata keeps the extension as it is.
    TOwnedPtr<TTif> tif = LoadTif(file);
    ASSERT_FALSE(tif->XMPExtension.isEmpty());
    if (tif->IFDs()->Count() == 0) tif->IFDs()->Add();
    AddTag(*tif->IFDs()->Items(0), 315, tdfAsciiString, QStringLiteral("Ann"));
    ASSERT_TRUE(tif->UpdateTags());
    checkPeer("rewritten");
}

// The batch copy of a JPEG's metadata carries its extended XMP: a JPEG gets the extension segments again, a
// TIFF the extension merged into its one packet.
TEST_F(XMPWriteBackTest, TheBatchCopyCarriesExtendedXMP)
{
    const QString source = WriteScratch(QStringLiteral("extended-source.jpg"), ExtendedJpeg(true));
    TOwnedPtr<TTif> tif = LoadTif(source);
    ASSERT_FALSE(tif->XMPExtension.isEmpty());
    AddTag(*tif->IPTC(), 5, tdfAsciiString, QStringLiteral("Harbour"));
    for (const char* name : {"extended-target.jpg", "extended-target.tif"}) {
        const QString target = MakeFile(QString::fromLatin1(name), {}, {QStringLiteral("-Artist=Bob")});
        QString reason;
        ASSERT_TRUE(tif->WriteToFile(target, &reason)) << name << reason.toStdString();
        const QString tags = Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), target});
        EXPECT_TRUE(tags.contains(QStringLiteral("Instructions                    : From the extension"))) << name << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-dc]        Title                           : Main"))) << name;
        EXPECT_TRUE(tags.contains(QStringLiteral("[IPTC]          ObjectName                      : Harbour"))) << name;
    }
    EXPECT_FALSE(ReadFile(ScratchDir() + QStringLiteral("/extended-target.tif")).contains("HasExtendedXMP"));
}

// The batch copy of a packet too large to read: a JPEG gets it whole as extended XMP, named by a main packet of
// its own, and a copy of that JPEG into another JPEG carries the segments again. A TIFF cannot take an extension
// it cannot merge unread into its one packet: the write says so and the file stays as it was.
TEST_F(XMPWriteBackTest, TheBatchCopyCarriesAPacketTooLargeToRead)
{
    const QByteArray big = PacketOverTheCap();
    TOwnedPtr<TTif> source = LoadTif(TiffWithPacket(QStringLiteral("unread-source.tif"), big));
    ASSERT_FALSE(source->XMPUnread.isEmpty());
    AddTag(*source->IPTC(), 5, tdfAsciiString, QStringLiteral("Harbour"));
    // The extension is the packet without its wrapper; its GUID is the MD5 of those bytes.
    const QByteArray body = big.mid(big.indexOf("<x:xmpmeta"), big.indexOf("<?xpacket end") - big.indexOf("<x:xmpmeta") - 1);
    ASSERT_TRUE(body.endsWith("</x:xmpmeta>"));
    const QByteArray guid = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().toUpper();

    const auto checkJpeg = [&](const QString& Target) {
        const QString tags = Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                       QStringLiteral("-XMP-photoshop:Credit"), QStringLiteral("-XMP-dc:Rights"),
                                       QStringLiteral("-XMP-xmpNote:HasExtendedXMP"), Target});
        EXPECT_TRUE(tags.contains(QStringLiteral("Credit                          : Agency"))) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("Rights                          : (c) Ann Example"))) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QString::fromLatin1(guid))) << tags.toStdString();
        const QString description =
            Exiftool({QStringLiteral("-s3"), QStringLiteral("-b"), QStringLiteral("-XMP-dc:Description"), Target});
        EXPECT_EQ(description, QString(int(MaxXMPSideFileSize), QLatin1Char('d')));
        // Read back: the extension is whole and held unread.
        TOwnedPtr<TTif> back = LoadTif(Target);
        EXPECT_FALSE(back->XMPUnread.isEmpty());
        EXPECT_TRUE(back->XMPExtension == body);
        EXPECT_EQ(NamedXMPExtension(back->XMPData()->List()), guid);
    };
    const QString first = MakeFile(QStringLiteral("unread-target.jpg"), {}, {QStringLiteral("-Artist=Bob")});
    QString reason;
    ASSERT_TRUE(source->WriteToFile(first, &reason)) << reason.toStdString();
    checkJpeg(first);

    TOwnedPtr<TTif> jpeg = LoadTif(first);
    const QString second = MakeFile(QStringLiteral("unread-again.jpg"), {}, {QStringLiteral("-Artist=Carl")});
    ASSERT_TRUE(jpeg->WriteToFile(second, &reason)) << reason.toStdString();
    checkJpeg(second);

    const QString tiff = MakeFile(QStringLiteral("unread-target.tif"), {}, {QStringLiteral("-Artist=Dora")});
    const QByteArray before = ReadFile(tiff);
    try {
        jpeg->WriteToFile(tiff, &reason);
        ADD_FAILURE() << "no error for an extension the TIFF cannot take";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("extended XMP"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(tiff), before);
}

// The parser is handed a packet a piece at a time (from the bytes read, or from the lines' text): characters
// of two and four bytes (and surrogate pairs) cut by a piece's end, the blanks that pad a packet, zero bytes
// after it and an encoding the packet declares (it is read as UTF-8, as its lines are) all read exactly.
TEST_F(XMPWriteBackTest, PacketsReadInPiecesKeepEveryCharacter)
{
    const QString pattern = QStringLiteral("a\u00E4\u20AC\U0001D11E");  // 1, 2, 3 and 4 bytes in UTF-8
    struct TCase {
        const char* Name;
        QByteArray Before, After;  // around the packet's description
        QString Value;
    };
    const auto description = [](const QString& Value) {
        return "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Value.toUtf8() +
               "</rdf:li></rdf:Alt></dc:description>";
    };
    std::vector<TCase> cases;
    for (int shift = 0; shift < 4; ++shift)
        cases.push_back({"long value", {}, {}, QString(shift, QLatin1Char('x')) + pattern.repeated(20'000)});
    cases.push_back({"padding and zero bytes", {}, QByteArray(4000, ' ') + "<?xpacket end=\"w\"?>" + QByteArray(3, '\0'),
                     QStringLiteral("Padded \u00E4")});
    cases.push_back({"declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", {}, QStringLiteral("Caf\u00E9")});
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        const QByteArray xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
                               description(c.Value) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
        const QByteArray packet = c.Before + xml + c.After;
        const QString file = TiffWithPacket(QStringLiteral("pieces-%1.tif").arg(i), packet);
        TXMP fromImage(false);
        ASSERT_TRUE(fromImage.LoadFromImage(file, false)) << c.Name;
        EXPECT_TRUE(fromImage.LastError.isEmpty()) << c.Name << ": " << fromImage.LastError.toStdString();
        EXPECT_TRUE(fromImage.QuickGetProperty(DcURI, QStringLiteral("dc:description")).ToString() == c.Value) << c.Name;
        TXMP fromLines(false);
        fromLines.LoadFromStrings(XmpLines(packet));
        EXPECT_TRUE(fromLines.LastError.isEmpty()) << c.Name << ": " << fromLines.LastError.toStdString();
        EXPECT_TRUE(fromLines.QuickGetProperty(DcURI, QStringLiteral("dc:description")).ToString() == c.Value) << c.Name;
    }
}

// Writes that change only the packet or the datasets leave the EXIF as the file had it: its byte order and
// the program that wrote it. A write that changes a tag names this program, in the file's byte order.
TEST_F(XMPWriteBackTest, PacketAndDatasetWritesLeaveTheExifAsItWas)
{
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Write;
        bool SoftwareKept;
    };
    const TCase cases[] = {
        {"xmp", [](const QString& File) {
             TXMP x(false);
             x.LoadFromImage(File, false);
             x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QStringLiteral("New title"));
             ASSERT_TRUE(x.SaveToImage(File, false));
         }, true},
        {"iptc", [](const QString& File) {
             TOwnedPtr<TTif> tif = LoadTif(File);
             AddTag(*tif->IPTC(), 5, tdfAsciiString, QStringLiteral("Harbour"));
             ASSERT_TRUE(tif->UpdateTags());
         }, true},
        {"exif", [](const QString& File) {
             TOwnedPtr<TTif> tif = LoadTif(File);
             tif->IFDs()->Items(0)->FindTag(315)->SetValue(QStringLiteral("Carl"));
             ASSERT_TRUE(tif->UpdateTags());
         }, false},
    };
    for (const char* order : {"MM", "II"}) {
        for (const TCase& c : cases) {
            const QString file = MakeFile(QStringLiteral("order-%1-%2.jpg").arg(QLatin1String(order), QLatin1String(c.Name)), {},
                                          {QStringLiteral("-ExifByteOrder=") + QLatin1String(order),
                                           QStringLiteral("-Software=Camera 1.0"), QStringLiteral("-Artist=Ann")});
            ASSERT_TRUE(ReadFile(file).contains(QByteArray("Exif\0\0", 6) + order));
            c.Write(file);
            EXPECT_TRUE(ReadFile(file).contains(QByteArray("Exif\0\0", 6) + order)) << order << " " << c.Name;
            const QString software = Exiftool({QStringLiteral("-s3"), QStringLiteral("-IFD0:Software"), file}).trimmed();
            if (c.SoftwareKept) EXPECT_EQ(software, "Camera 1.0") << order << " " << c.Name;
            else EXPECT_EQ(software, SoftwareTagText()) << order << " " << c.Name;
        }
    }
}

// A TIFF's Photoshop resources (tag 34377) hold the IPTC digest: a write of the datasets sets it to the MD5
// of the datasets in tag 33723 without the tag's zero padding (as exiftool writes it), so that readers
// comparing the two see IPTC and XMP in step.
TEST_F(XMPWriteBackTest, TheTiffIPTCDigestFollowsTheDatasets)
{
    const QString file = MakeFile(QStringLiteral("digest.tif"), {},
                                  {QStringLiteral("-IPTC:ObjectName=Old"), QStringLiteral("-Photoshop:IPTCDigest=new")});
    const auto stored = [&file] {
        return Exiftool({QStringLiteral("-s3"), QStringLiteral("-Photoshop:IPTCDigest"), file}).trimmed();
    };
    const auto ofDatasets = [&file] {
        QByteArray datasets = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-IFD0:IPTC-NAA"), file});
        while (datasets.endsWith('\0')) datasets.chop(1);
        return QString::fromLatin1(QCryptographicHash::hash(datasets, QCryptographicHash::Md5).toHex());
    };
    ASSERT_EQ(stored(), ofDatasets());  // exiftool's own rule
    TOwnedPtr<TTif> tif = LoadTif(file);
    tif->IPTC()->FindTag(5)->SetValue(QStringLiteral("A new object name"));
    ASSERT_TRUE(tif->UpdateTags());
    EXPECT_EQ(Exiftool({QStringLiteral("-s3"), QStringLiteral("-IPTC:ObjectName"), file}).trimmed(), "A new object name");
    EXPECT_EQ(stored(), ofDatasets());
}

// A value's line breaks reach the file as they are: CR as a character reference, so that no reader (nor
// the packet's own CR LF line ends) makes an extra line of it.
TEST_F(XMPWriteBackTest, LineBreaksInValuesAreCarriedExactly)
{
    const QString file = MakeFile(QStringLiteral("lines.jpg"), {}, {});
    TXMP x(true);
    x.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QStringLiteral("first\r\nsecond\rthird\nfourth"));
    QString reason;
    ASSERT_TRUE(x.SaveToImage(file, false, &reason)) << reason.toStdString();
    const QByteArray value = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP-dc:Description"), file});
    EXPECT_EQ(value, QByteArray("first\r\nsecond\rthird\nfourth"));
    const QByteArray packet = RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-pX"), file});
    EXPECT_TRUE(packet.contains("first&#xD;&#xA;second&#xD;third&#xA;fourth")) << packet.toStdString();
    const QByteArray tags = RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-px"), file});
    EXPECT_TRUE(tags.contains("first\r\nsecond\rthird\nfourth")) << tags.toStdString();

    TXMP back(true);
    ASSERT_TRUE(back.LoadFromImage(file, false));
    EXPECT_EQ(back.QuickGetProperty(DcURI, QStringLiteral("dc:description")).ToString(),
              QStringLiteral("first\r\nsecond\rthird\nfourth"));
}

// Synchronised values in the EXIF and IPTC of a JPEG that had none: the ASCII tags in UTF-8, IFD 0 with the
// tags a JPEG's EXIF requires, IPTC datasets cut to their lengths at a character boundary; exiftool finds
// nothing new to warn about.
TEST_F(XMPWriteBackTest, SyncedTextsAreUtf8WithinTheirLengthsInAValidFile)
{
    const QString source = MakeFile(QStringLiteral("bare.jpg"), {QStringLiteral("-strip")}, {});
    const QString file = Writable(source, QStringLiteral("bare-synced.jpg"));
    const QString title = QString(30, QChar(0x65E5));  // 90 bytes of UTF-8
    TXMP x(true);
    x.QuickSetProperty(DcURI, QStringLiteral("dc:description"), QStringLiteral("Café crème"));
    x.QuickSetProperty(DcURI, QStringLiteral("dc:creator"), QStringLiteral("Zoë"));
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), title);
    QString reason;
    ASSERT_TRUE(x.SaveToImage(file, true, &reason)) << reason.toStdString();

    const auto raw = [&](const char* Tag) {
        return RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                    QStringLiteral("-b"), QString::fromLatin1(Tag), file});
    };
    EXPECT_EQ(raw("-IFD0:ImageDescription"), QStringLiteral("Café crème").toUtf8());
    EXPECT_EQ(raw("-IFD0:Artist"), QStringLiteral("Zoë").toUtf8());
    EXPECT_EQ(raw("-IFD0:XResolution"), "72");
    EXPECT_EQ(raw("-IFD0:ResolutionUnit"), "2");
    // 21 characters are the most of three bytes each within 64.
    EXPECT_EQ(raw("-IPTC:ObjectName"), title.left(21).toUtf8());
    const QStringList warnings = NewWarnings(source, file);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("; ")).toStdString();
}

// IPTC lengths count bytes: accented Latin text (two bytes a character in UTF-8) is cut within them at a
// character boundary, and so is a Windows code-page value the file held once the block turns to UTF-8.
TEST_F(XMPWriteBackTest, IPTCTextsAreCutInBytesAtACharacterBoundary)
{
    const struct {
        const char* Case;
        const char* Property;
        const char* Tag;
        QString Text;
        QString Written;
    } cases[] = {
        {"City of 32 accented", "photoshop:City", "-IPTC:City", QString(32, QChar(0xE0)), QString(16, QChar(0xE0))},
        {"ObjectName of 40 accented", "dc:title", "-IPTC:ObjectName", QString(40, QChar(0xE9)), QString(32, QChar(0xE9))},
        {"Caption of 2124 bytes", "dc:description", "-IPTC:Caption-Abstract", QString(1062, QChar(0xE9)),
         QString(1000, QChar(0xE9))},
        {"a character cut in two", "photoshop:City", "-IPTC:City", QStringLiteral("a") + QString(20, QChar(0xE9)),
         QStringLiteral("a") + QString(15, QChar(0xE9))},
    };
    for (const auto& c : cases) {
        const QString file = Writable(MakeFile(QStringLiteral("latin.jpg"), {QStringLiteral("-strip")}, {}),
                                      QStringLiteral("latin-cut.jpg"));
        TXMP x(true);
        const QString ns = QString::fromLatin1(c.Property).startsWith(QLatin1String("dc:")) ? DcURI : PhotoshopURI;
        x.QuickSetProperty(ns, QString::fromLatin1(c.Property), c.Text);
        ASSERT_TRUE(x.SaveToImage(file, true)) << c.Case;
        const QByteArray raw = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                                    QStringLiteral("-b"), QString::fromLatin1(c.Tag), file});
        EXPECT_EQ(raw, c.Written.toUtf8()) << c.Case;
    }
    // A City held in the Windows code page (32 bytes, no character set named), then a title beyond it: the
    // block turns to UTF-8 and the City is cut to its 32 bytes.
    const QString file = MakeFile(QStringLiteral("cp1252.jpg"), {},
                                  {QStringLiteral("-charset"), QStringLiteral("iptc=Latin"),
                                   QStringLiteral("-IPTC:City=") + QString(32, QChar(0xE9))});
    TXMP x(true);
    x.Silent = true;
    x.LoadFromImage(file, true);
    x.QuickSetProperty(DcURI, QStringLiteral("dc:title"), QString(3, QChar(0x6771)));
    ASSERT_TRUE(x.SaveToImage(file, true));
    const QByteArray city = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                                 QStringLiteral("-b"), QStringLiteral("-IPTC:City"), file});
    EXPECT_EQ(city, QString(16, QChar(0xE9)).toUtf8());
}

// A packet that fits the room the old one had (its blanks included) is written over it: the same file (no
// rename), the same size, every byte outside the packet as it was, the new packet padded to the old length.
// Anything else is written the whole-file way: a packet grown beyond the room, one marked read-only, a JPEG
// without a packet, one with extended XMP. Either way the file is valid for exiftool, exiv2 reads the rating
// and the title, and so do we; the modification time is the write's.
TEST_F(XMPWriteBackTest, APacketThatFitsItsRoomIsWrittenInPlace)
{
    const QByteArray id("http://ns.adobe.com/xap/1.0/", 29);
    const QByteArray title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Main</rdf:li></rdf:Alt></dc:title>";
    const QByteArray comment = Segment(0xFFFE, "after the packet");
    const auto packetJpeg = [&](qsizetype Blanks, const QByteArray& Mode) {
        return JpegWith(Segment(0xFFE1, id + Padded(Packet(title), Blanks, Mode)) + comment);
    };
    const struct {
        const char* Case;
        QByteArray Jpeg;
        bool InPlace;
        bool Titled;
    } cases[] = {
        {"room enough", packetJpeg(2048, "\"w\""), true, true},
        {"room enough, single quotes", packetJpeg(2048, "'w'"), true, true},
        {"too little room", packetJpeg(0, "\"w\""), false, true},
        {"packet marked read-only", packetJpeg(2048, "\"r\""), false, true},
        // The reader takes the segment's bytes after the packet for part of it and refuses the old packet, so
        // the file is rewritten whole with the new property alone.
        {"bytes after the packet in its segment",
         JpegWith(Segment(0xFFE1, id + Padded(Packet(title), 2048, "\"w\"") + "\xFF\xE1 not blank") + comment), false,
         false},
        {"a second closing instruction after the packet",
         JpegWith(Segment(0xFFE1, id + Padded(Packet(title), 2048, "\"w\"") + " <?xpacket end=\"w\"?>") + comment), false,
         true},
        {"no packet", JpegWith(comment), false, false},
        {"extended XMP", ExtendedJpeg(true, 4096), false, true},
    };
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.Case).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
        const QString source = WriteScratch(name + QStringLiteral("-source.jpg"), c.Jpeg);
        const QString file = WriteScratch(name + QStringLiteral(".jpg"), c.Jpeg);
        {
            QFile touch(file);
            ASSERT_TRUE(touch.open(QIODevice::ReadWrite) && touch.setFileTime(old, QFileDevice::FileModificationTime));
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

        TXMP x(true);
        x.KeepUnknown = true;
        x.Silent = true;
        x.LoadFromImage(file, false);
        x.StampSaves = false;
        x.QuickSetProperty(XapURI, QStringLiteral("xap:Rating"), 4);
        QString reason;
        ASSERT_TRUE(x.SaveToImage(file, false, &reason)) << c.Case << ": " << reason.toStdString();

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.InPlace) << c.Case;
        EXPECT_GT(QFileInfo(file).lastModified(), old) << c.Case;
        const QByteArray was = c.Jpeg, now = ReadFile(file);
        if (c.InPlace) {
            ASSERT_EQ(now.size(), was.size()) << c.Case;
            const qsizetype begin = was.indexOf("<?xpacket begin");
            const qsizetype end = was.indexOf("?>", was.lastIndexOf("<?xpacket end=")) + 2;
            EXPECT_EQ(now.left(begin), was.left(begin)) << c.Case;
            EXPECT_EQ(now.mid(end), was.mid(end)) << c.Case;
            const QByteArray packet = now.mid(begin, end - begin);
            EXPECT_TRUE(packet.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n")) << c.Case;
            EXPECT_TRUE(packet.endsWith("<?xpacket end=\"w\"?>")) << c.Case;
            const qsizetype body = packet.indexOf("</x:xmpmeta>\r\n") + 14;
            ASSERT_GT(body, 14) << c.Case;
            EXPECT_TRUE(packet.mid(body, packet.size() - body - 19).trimmed().isEmpty()) << c.Case << ": only blanks pad it";
        } else {
            EXPECT_NE(now, was) << c.Case;
        }
        EXPECT_EQ(now.contains("http://ns.adobe.com/xmp/extension/"), false) << c.Case;

        const QStringList warnings = NewWarnings(source, file);
        EXPECT_TRUE(warnings.isEmpty()) << c.Case << ": " << warnings.join(QStringLiteral("; ")).toStdString();
        const QString exiv2 = QString::fromUtf8(RunPeer(QStringLiteral("exiv2"), {QStringLiteral("-pa"), file}));
        EXPECT_TRUE(exiv2.contains(QRegularExpression(QStringLiteral("Xmp\\.xmp\\.Rating +XmpText +1 +4\\n")))) << c.Case << exiv2.toStdString();
        if (c.Titled) {
            EXPECT_TRUE(exiv2.contains(QStringLiteral("lang=\"x-default\" Main"))) << c.Case << exiv2.toStdString();
        }
        if (std::string(c.Case) == "extended XMP") {
            EXPECT_EQ(Exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-photoshop:Instructions"), file}).trimmed(),
                      "From the extension");
        }

        TXMP back(true);
        ASSERT_TRUE(back.LoadFromImage(file, false)) << c.Case;
        EXPECT_FALSE(back.Incomplete()) << c.Case;
        EXPECT_EQ(back.QuickGetProperty(XapURI, QStringLiteral("xap:Rating")).ToString(), "4") << c.Case;
        if (c.Titled) {
            EXPECT_EQ(back.QuickGetProperty(DcURI, QStringLiteral("dc:title")).ToString(), "Main") << c.Case;
        }
    }
}


// The EXIF rating tags (Rating, RatingPercent) of a document's main directory, each holding 1 star.
TOwnedPtr<TTif> RatedDocument()
{
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    TTifIFD* ifd0 = tif->IFDs()->Add();
    for (const int number : {18246, 18249}) {
        TTifTag* tag = ifd0->Tags()->Add();
        tag->TagNumber = number;
        tag->DataFormat = tdfUnsignedShort;
        tag->Components = 1;
        tag->Data = QByteArray("\x01\x00", 2);
    }
    return tif;
}

// A rating tag's value; -1 when the tag is gone.
int RatingTag(const TTif& Tif, int Number)
{
    const TTifTag* tag = Tif.FindTag(Number, TTifIFDTypes{itBase, itExif});
    return tag && tag->Data.size() == 2 ? qFromLittleEndian<quint16>(tag->Data.constData()) : -1;
}

// Every road from a number to stars takes one rule: the nearest whole star, a value exactly halfway going to
// the even one, kept within 0..5; what is no number gives none. The same table through the value, its text,
// a packet's rating held as a number or a text, and the EXIF rating tags that rating is written into (stars
// and the percentage they stand for).
TEST_F(XMPWriteBackTest, ARatingBecomesStarsByOneRuleOnEveryRoad)
{
    const struct {
        const char* Text;
        int Stars;
    } values[] = {
        {"0", 0}, {"0.5", 0}, {"1", 1}, {"1.5", 2}, {"2.5", 2}, {"2.51", 3}, {"3.5", 4}, {"4.49", 4}, {"4.5", 4},
        {"5", 5},
        // Out of range: above five stars gives five, below none gives none.
        {"10", 5}, {"12.5", 5}, {"25", 5}, {"37.5", 5}, {"50", 5}, {"62.5", 5}, {"75", 5}, {"87.5", 5}, {"99", 5},
        {"100", 5}, {"5.5", 5}, {"-0.5", 0}, {"-1", 0}, {"-7.5", 0},
    };
    const int percent[] = {0, 1, 25, 50, 75, 99};
    const QString xap = QStringLiteral("http://ns.adobe.com/xap/1.0/");
    for (const auto& v : values) {
        SCOPED_TRACE(v.Text);
        const QString text = QString::fromLatin1(v.Text);
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(StarsOfRating(number), std::optional<int>(v.Stars));
        EXPECT_EQ(StarsOfRatingText(text), std::optional<int>(v.Stars));
        EXPECT_EQ(StarsOfRatingText(QStringLiteral(" %1 ").arg(text)), std::optional<int>(v.Stars));
        EXPECT_EQ(StarsOfRatingValue(Variant(number)), std::optional<int>(v.Stars));
        EXPECT_EQ(StarsOfRatingValue(Variant(text)), std::optional<int>(v.Stars));
        for (const bool asText : {false, true}) {
            TXMP x(true);
            ASSERT_NE(x.QuickSetProperty(xap, QStringLiteral("xap:Rating"), asText ? Variant(text) : Variant(number)), nullptr);
            TOwnedPtr<TTif> tif = RatedDocument();
            EXPECT_EQ(x.WriteRatingToTif(tif.get()), v.Stars != 1) << asText;
            EXPECT_EQ(RatingTag(*tif, 18246), v.Stars) << asText;
            EXPECT_EQ(RatingTag(*tif, 18249), percent[v.Stars]) << asText;
        }
    }
    // No number: no stars, and the packet's rating takes the EXIF rating tags away.
    for (const char* text : {"", " ", "abc", "2.5.1", "1e3", "--1", "3-", "0x3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(StarsOfRatingText(QString::fromLatin1(text)).has_value());
        TXMP x(true);
        x.QuickSetProperty(xap, QStringLiteral("xap:Rating"), QString::fromLatin1(text));
        TOwnedPtr<TTif> tif = RatedDocument();
        x.WriteRatingToTif(tif.get());
        EXPECT_EQ(RatingTag(*tif, 18246), -1);
        EXPECT_EQ(RatingTag(*tif, 18249), -1);
    }
    EXPECT_FALSE(StarsOfRating(std::nan("")).has_value());
    EXPECT_FALSE(StarsOfRatingValue(Variant()).has_value());
}

}  // namespace
}  // namespace brs::test
