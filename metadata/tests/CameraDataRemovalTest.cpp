// Taking the camera's data out of files: the EXIF and XMP chunks of a PNG assembled here byte by byte
// (every other chunk kept as it was, pngcheck and exiftool as oracles), and the camera properties of an XMP
// packet at any depth, a packet too large to read going whole.
#include "PngChunkBytes.h"
#include "XMPSchemaFixture.h"

#include "metadata/uPngMetadata.h"
#include "metadata/uXMP.h"
#include "metadata/ukvTif.h"
#include "testing/PeerTool.h"

#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>

namespace brs::test {
namespace {

// Returns the path of a file that is already closed, as f goes out of scope here, so the tools and
// functions that open it next find all bytes. A file of the same name is overwritten. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
QString WriteFile(const QTemporaryDir& Dir, const char* Name, const QByteArray& Bytes)
{
    const QString path = Dir.filePath(QLatin1String(Name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
}

QByteArray ReadFile(const QString& Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A small complete packet with one camera property. It serves as the text of an iTXt chunk and,
// stretched with blanks before its closing rdf:RDF tag, as the packet that is too large.
const QByteArray XmpPacket = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                             "xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" aux:SerialNumber=\"AUXSN1\"/></rdf:RDF>"
                             "</x:xmpmeta><?xpacket end=\"w\"?>";

TEST(PngExifChunks, TheExifAndXmpChunksGoAndEveryOtherChunkStaysByteForByte)
{
    const TPicture p = Picture();
    ASSERT_FALSE(p.Ihdr.isEmpty());
    ASSERT_FALSE(p.Idat.isEmpty());
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 7 for the keyword, 1 for the zero and 10 for the words make 18.
    const QByteArray comment = Chunk("tEXt", QByteArray("Comment\0kept words", 18));
    const QByteArray time = Chunk("tIME", QByteArray("\x07\xE6\x05\x04\x0D\x0E\x0F", 7));
    // Bytes behind the end chunk belong to no chunk, and the removal in memory has to carry them
    // over too.
    const QByteArray trailing("after the end");
    struct TRow {
        const char* Case;
        QByteArray Chunk;
    };
    // Each row is a different way for a PNG to carry EXIF or XMP. The explicit lengths keep the
    // zero bytes that end the keyword and, in iTXt, the two compression bytes and the empty
    // language and translated keyword: 17 + 5 = 22.
    const TRow removed[] = {
        {"eXIf", Chunk("eXIf", ExifPayload(1, "ARTISTSECRET"))},
        {"XMP in iTXt", Chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + XmpPacket)},
        {"raw EXIF profile in zTXt", Chunk("zTXt", QByteArray("Raw profile type exif\0\0", 23) + "x\x9c\x03\0\0\0\0\x01")},
        {"raw APP1 profile in tEXt", Chunk("tEXt", QByteArray("Raw profile type APP1\0", 22) + "exif 4 45786966")},
        {"keyword exif in tEXt", Chunk("tEXt", QByteArray("exif\0", 5) + "ARTISTSECRET")},
    };
    // Kept chunks stand before and after the removed ones, so a removal that takes too much or
    // changes the order shows in the comparison with expected.
    QByteArray planted = Signature() + p.Ihdr + time;
    for (const TRow& row : removed) planted += row.Chunk;
    planted += comment + p.Idat + p.Iend + trailing;
    const QByteArray expected = Signature() + p.Ihdr + time + comment + p.Idat + p.Iend + trailing;

    QByteArray out;
    int count = 0;
    QString reason;
    ASSERT_TRUE(StripPngExifChunks(planted, out, count, &reason)) << reason.toStdString();
    EXPECT_EQ(count, int(std::size(removed)));
    EXPECT_EQ(out, expected);

    QTemporaryDir dir;
    // The file goes without the trailing bytes, since pngcheck objects to data after the end
    // chunk.
    const QString file = WriteFile(dir, "p.png", planted.left(planted.size() - trailing.size()));
    // Run before the removal as well, so that a failure afterwards can be put down to the removal
    // and not to the planted file.
    RunPeerTool(QStringLiteral("pngcheck"), {file});
    ASSERT_TRUE(RemovePngExifChunks(file, count, &reason)) << reason.toStdString();
    EXPECT_EQ(count, int(std::size(removed)));
    EXPECT_EQ(ReadFile(file), expected.left(expected.size() - trailing.size()));
    RunPeerTool(QStringLiteral("pngcheck"), {file});
}

TEST(PngExifChunks, AnOrientationOtherThanOneStaysInAnExifChunkOfItsOwn)
{
    const TPicture p = Picture();
    QTemporaryDir dir;
    // 1 is the upright default and needs no tag; 6 and 8 turn the picture, so losing them would
    // change how it is shown.
    for (const int orientation : {1, 6, 8}) {
        SCOPED_TRACE(orientation);
        const QString file = WriteFile(dir, "o.png", Signature() + p.Ihdr + Chunk("eXIf", ExifPayload(orientation, "ARTISTSECRET")) +
                                                         p.Idat + p.Iend);
        // Shows that the planted chunk is readable and holds the orientation, without which the
        // empty results below would prove nothing.
        EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-n", "-Orientation", file}), QString::number(orientation));
        int count = 0;
        QString reason;
        ASSERT_TRUE(RemovePngExifChunks(file, count, &reason)) << reason.toStdString();
        // The old chunk counts as removed even where a new one with just the orientation takes its
        // place.
        EXPECT_EQ(count, 1);
        const QByteArray bytes = ReadFile(file);
        // The raw search also finds text left in bytes that no tag refers to, which exiftool's
        // answer for Artist below could miss.
        EXPECT_FALSE(bytes.contains("ARTISTSECRET"));
        EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-n", "-Orientation", file}),
                  orientation == 1 ? QString() : QString::number(orientation));
        EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-Artist", file}), QString());
        RunPeerTool(QStringLiteral("pngcheck"), {file});
    }
}

TEST(PngExifChunks, ADamagedOrForeignFileIsRefusedAndLeftAsItWas)
{
    const TPicture p = Picture();
    const QByteArray exif = Chunk("eXIf", ExifPayload(1, "ARTISTSECRET"));
    // A chunk ends with its CRC, so flipping one bit of the last byte leaves type, length and data
    // intact and spoils the checksum alone.
    QByteArray badCrc = exif;
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 1);
    struct TRow {
        const char* Case;
        QByteArray Bytes;
        const char* Reason;
    };
    // Reason is a fragment of the expected message. The cut row keeps 20 bytes of the eXIf chunk:
    // 4 of length, 4 of type and 12 of data, fewer than the length announces. The row with the
    // huge length has only 8 data bytes behind its type.
    const TRow rows[] = {
        {"a CRC that does not fit", Signature() + p.Ihdr + badCrc + p.Idat + p.Iend, "CRC"},
        {"cut inside a chunk", (Signature() + p.Ihdr + exif + p.Idat).left(8 + p.Ihdr.size() + 20), "longer"},
        {"no end chunk", Signature() + p.Ihdr + exif + p.Idat, "ends inside"},
        {"a length past the end", Signature() + p.Ihdr + Be32(0x7FFFFFF0u) + "eXIf" + QByteArray(8, 'x'), "longer"},
        {"no PNG", QByteArray("GIF89a") + QByteArray(40, '\0'), "no PNG"},
    };
    QTemporaryDir dir;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // Both start with leftovers, so the checks below prove that a refusal resets them and does
        // not merely leave them alone.
        QByteArray out("left over");
        int count = 7;
        QString reason;
        EXPECT_FALSE(StripPngExifChunks(row.Bytes, out, count, &reason));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(reason.contains(QLatin1String(row.Reason))) << reason.toStdString();
        const QString file = WriteFile(dir, "d.png", row.Bytes);
        EXPECT_FALSE(RemovePngExifChunks(file, count, &reason));
        // A refused file must keep its bytes, with no partly written result in its place.
        EXPECT_EQ(ReadFile(file), row.Bytes);
    }
}

class CameraXMPRemoval : public XMPUnitTest {
protected:
    void SetUp() override
    {
        // This override replaces the base fixture's SetUp, so it has to call it itself, and does
        // so before Start.
        XMPUnitTest::SetUp();
        Start();
    }
};

TEST_F(CameraXMPRemoval, CameraPropertiesGoAtAnyDepthAndTheRestStays)
{
    // GPSLatitude occurs at the top level, in a structure inside a bag and in a plain structure,
    // so a removal that stops at the first level or the first hit fails. Artist and Orientation
    // share the tiff namespace but only the first goes: the choice is made by property, not by
    // namespace.
    const QStringList packet{
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
        "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
        " xmlns:exifEX=\"http://cipa.jp/exif/1.0/\" xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\""
        " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\">",
        "<exif:GPSLatitude>47,22.272N</exif:GPSLatitude>",
        "<exifEX:BodySerialNumber>EXSN1</exifEX:BodySerialNumber>",
        "<exifEX:CameraOwnerName>EXOWNER1</exifEX:CameraOwnerName>",
        "<aux:SerialNumber>AUXSN1</aux:SerialNumber>",
        "<tiff:Artist>TIFFARTIST1</tiff:Artist>",
        "<tiff:Orientation>6</tiff:Orientation>",
        "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">RIGHTSKEPT</rdf:li></rdf:Alt></dc:rights>",
        "<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType=\"Resource\">",
        "<Iptc4xmpExt:City>CITYKEPT</Iptc4xmpExt:City>",
        "<exif:GPSLatitude>47,22.272N</exif:GPSLatitude>",
        "<exif:GPSLongitude>8,32.502E</exif:GPSLongitude>",
        "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>",
        "<Iptc4xmpExt:LocationCreated rdf:parseType=\"Resource\">",
        "<exif:GPSLatitude>47,22.272N</exif:GPSLatitude>",
        "<Iptc4xmpExt:Sublocation>SUBKEPT</Iptc4xmpExt:Sublocation>",
        "</Iptc4xmpExt:LocationCreated>",
        "</rdf:Description>", "</rdf:RDF>", "</x:xmpmeta>"};
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->XMPData()->SetList(XMPPacketLines(packet));
    // An empty text means there is nothing to report, in contrast to the note for a packet that
    // cannot be read.
    EXPECT_EQ(RemoveCameraXMP(*tif), QString());
    const QString text = tif->XMPData()->List().join(QLatin1Char('\n'));
    // The last two entries are parts of namespace URIs, so the declarations have to go along with
    // the properties. The exif URI is also the beginning of the aux one, and one search covers
    // both.
    for (const char* gone : {"GPSLatitude", "GPSLongitude", "EXSN1", "EXOWNER1", "AUXSN1", "TIFFARTIST1", "cipa.jp",
                             "ns.adobe.com/exif/1.0/"})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone << "\n" << text.toStdString();
    // The city and sublocation sit beside removed coordinates, so their structures must survive
    // the loss of some fields.
    for (const char* kept : {"RIGHTSKEPT", "CITYKEPT", "SUBKEPT", "tiff:Orientation"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    EXPECT_TRUE(tif->CompactOnWrite);
}

TEST_F(CameraXMPRemoval, APacketTooLargeToReadGoesWholeWithANote)
{
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    // The note is expected to name the file, so the document needs a name although nothing is
    // loaded from disk.
    tif->FileName = QStringLiteral("big.tif");
    QByteArray packet = XmpPacket;
    // The blanks alone reach the limit and the packet's own text takes it past. Blanks between
    // elements keep the XML well formed, so size is the only thing wrong with it.
    packet.insert(packet.indexOf("</rdf:RDF>"), QByteArray(MaxXMPSideFileSize, ' '));
    tif->TakePacket(packet);
    // The precondition of this test: the packet was taken but left unread. Otherwise the removal
    // would go property by property as in the test above.
    ASSERT_FALSE(tif->XMPUnread.isEmpty());
    const QString note = RemoveCameraXMP(*tif);
    EXPECT_TRUE(note.contains(QLatin1String("big.tif"))) << note.toStdString();
    // Properties that cannot be read cannot be picked out, so the document must end up with no
    // packet at all, neither one to write nor the one read.
    EXPECT_FALSE(tif->CarriesXMPPacket());
    EXPECT_TRUE(tif->XMPPacketRead.isEmpty());
}

}  // namespace
}  // namespace brs::test
