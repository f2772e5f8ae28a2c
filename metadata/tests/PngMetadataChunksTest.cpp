// A PNG's own metadata chunks read into the metadata document (eXIf as a TIFF structure, the XMP iTXt chunk
// plain or compressed, the iCCP profile) and written back: the EXIF data as an eXIf chunk and the packet as an
// iTXt chunk before the image data, every other chunk byte for byte. The files are assembled here byte by
// byte; exiftool, exiv2 and pngcheck read what the writer made.
#include "PngChunkBytes.h"

#include "metadata/uPngMetadata.h"
#include "metadata/ukvTif.h"
#include "testing/PeerTool.h"

#include <QFile>
#include <QTemporaryDir>

namespace brs::test {
namespace {

const QByteArray Packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                          "Quay at dusk</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
                          "<?xpacket end=\"w\"?>";

// zlib data as an iTXt or iCCP chunk holds it (qCompress puts the length before the zlib stream).
QByteArray Deflated(const QByteArray& Bytes) { return qCompress(Bytes).mid(4); }

// The iTXt chunk of the packet: keyword, zero, compression flag and method, empty language tag and
// translated keyword.
QByteArray XmpChunk(bool Compressed)
{
    const QByteArray head = QByteArray("XML:com.adobe.xmp\0", 18) + (Compressed ? QByteArray("\x01\0", 2) : QByteArray(2, '\0')) +
                            QByteArray(2, '\0');
    return Chunk("iTXt", head + (Compressed ? Deflated(Packet) : Packet));
}

// A stand-in profile: a header whose size field is the profile's size, colour space "RGB ", then filler.
QByteArray Profile()
{
    QByteArray profile(200, 'p');
    profile.replace(0, 4, Be32(200));
    profile.replace(16, 4, "RGB ");
    return profile;
}

QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
}

TEST(PngMetadataChunks, TheDocumentReadsTheExifXmpAndProfileChunksWhereverTheyStand)
{
    const TPicture p = Picture();
    const QByteArray exif = Chunk("eXIf", ExifPayload(6, "Ann Marsh"));
    const QByteArray iccp = Chunk("iCCP", QByteArray("ICC profile\0\0", 13) + Deflated(Profile()));
    const QByteArray text = Chunk("tEXt", QByteArray("Comment\0words", 13));
    struct TRow {
        const char* Case;
        QByteArray Bytes;
    };
    const TRow rows[] = {
        {"before the image data", Signature() + p.Ihdr + iccp + exif + text + XmpChunk(false) + p.Idat + p.Iend},
        {"compressed packet", Signature() + p.Ihdr + iccp + exif + XmpChunk(true) + p.Idat + p.Iend},
        {"after the image data", Signature() + p.Ihdr + iccp + p.Idat + text + exif + XmpChunk(false) + p.Iend},
    };
    QTemporaryDir dir;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        const QString file = WriteFile(dir, QStringLiteral("read.png"), row.Bytes);
        RunPeerTool(QStringLiteral("pngcheck"), {file});
        const TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = file;
        tif->Load(false, false);
        ASSERT_TRUE(tif->HasMetaData());
        const TTifTag* orientation = tif->FindTag(274, TTifIFDTypes{itBase});
        ASSERT_NE(orientation, nullptr);
        EXPECT_EQ(orientation->Value().ToInt(), 6);
        EXPECT_EQ(tif->TagValue(315, TTifIFDTypes{itBase}), QStringLiteral("Ann Marsh"));
        EXPECT_TRUE(tif->XMPData()->Text().contains(QStringLiteral("Quay at dusk")));
        ASSERT_TRUE(tif->HasEmbeddedColorProfile());
        QByteArray profile;
        QBuffer out(&profile);
        out.open(QIODevice::WriteOnly);
        tif->ExtractEmbeddedColorProfile(out);
        EXPECT_EQ(profile, Profile());
    }
}

TEST(PngMetadataChunks, ADamagedOrOversizedChunkIsLeftOutAndTheRestIsRead)
{
    const TPicture p = Picture();
    QByteArray badExif = Chunk("eXIf", ExifPayload(6, "Ann Marsh"));
    badExif[badExif.size() - 1] = char(badExif[badExif.size() - 1] ^ 1);
    // A compressed packet whose stream is cut short, and a profile that would inflate past its cap.
    QByteArray cutPacket = XmpChunk(true);
    cutPacket = Chunk("iTXt", cutPacket.mid(8, cutPacket.size() - 12 - 10));
    const QByteArray bomb = Chunk("iCCP", QByteArray("bomb\0\0", 6) + Deflated(QByteArray(80 * 1024 * 1024, '\0')));
    const QByteArray bytes = Signature() + p.Ihdr + badExif + cutPacket + bomb + p.Idat + p.Iend;
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TPngMetadata read;
    QString reason;
    EXPECT_TRUE(ReadPngMetadata(in, read, &reason)) << reason.toStdString();
    EXPECT_TRUE(read.Exif.isEmpty());
    EXPECT_TRUE(read.Xmp.isEmpty());
    EXPECT_TRUE(read.Profile.isEmpty());

    // Cut inside the image data: what came before is read, and the reason says where it ended.
    const QByteArray cut = (Signature() + p.Ihdr + Chunk("eXIf", ExifPayload(3, "A")) + p.Idat).chopped(3);
    copy = cut;
    TPngMetadata partial;
    EXPECT_FALSE(ReadPngMetadata(in, partial, &reason));
    EXPECT_EQ(partial.Exif, ExifPayload(3, "A"));
    EXPECT_EQ(partial.ExifPosition, 8 + p.Ihdr.size() + 8);
}

TEST(PngMetadataChunks, TheChunksAreWrittenBeforeTheImageDataInPlaceOfTheOldOnes)
{
    const TPicture p = Picture();
    const QByteArray time = Chunk("tIME", QByteArray("\x07\xE6\x05\x04\x0D\x0E\x0F", 7));
    const QByteArray oldExif = Chunk("eXIf", ExifPayload(1, "OLDARTIST"));
    const QByteArray oldText = Chunk("tEXt", QByteArray("Raw profile type exif\0stale", 27));
    const QByteArray newExif = ExifPayload(8, "Ann Marsh");
    const QByteArray iTXt = Chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + Packet);
    const QByteArray source = Signature() + p.Ihdr + time + oldExif + p.Idat + oldText + p.Iend;
    const QByteArray expected = Signature() + p.Ihdr + time + Chunk("eXIf", newExif) + iTXt + p.Idat + p.Iend;

    QByteArray out;
    QString reason;
    qsizetype exifAt = 0;
    ASSERT_TRUE(PutPngMetadata(source, newExif, Packet, out, &reason, &exifAt)) << reason.toStdString();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(exifAt, 8 + p.Ihdr.size() + time.size() + 8);

    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("written.png"), out);
    const QString chunks = PeerToolText(QStringLiteral("pngcheck"), {"-v", file});
    EXPECT_LT(chunks.indexOf(QLatin1String("chunk eXIf")), chunks.indexOf(QLatin1String("chunk IDAT"))) << chunks.toStdString();
    EXPECT_LT(chunks.indexOf(QLatin1String("chunk iTXt")), chunks.indexOf(QLatin1String("chunk IDAT"))) << chunks.toStdString();
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-n", "-IFD0:Orientation", file}), QStringLiteral("8"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-IFD0:Artist", file}), QStringLiteral("Ann Marsh"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-XMP-dc:Title", file}), QStringLiteral("Quay at dusk"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiv2"), {"-q", "-K", "Exif.Image.Artist", "-Pv", file}), QStringLiteral("Ann Marsh"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiv2"), {"-q", "-K", "Xmp.dc.title", "-Pv", file}),
              QStringLiteral("lang=\"x-default\" Quay at dusk"));
    EXPECT_FALSE(out.contains("OLDARTIST"));
    EXPECT_FALSE(out.contains("stale"));

    // Nothing to put: the old chunks go and nothing takes their place.
    ASSERT_TRUE(PutPngMetadata(source, {}, {}, out, &reason));
    EXPECT_EQ(out, Signature() + p.Ihdr + time + p.Idat + p.Iend);
    // A damaged file is refused.
    EXPECT_FALSE(PutPngMetadata(source.chopped(5), newExif, Packet, out, &reason));
    EXPECT_TRUE(out.isEmpty());
}

// The document read from a PNG and written back into it through RewriteStream: the same EXIF values and
// packet, every other chunk as it was.
TEST(PngMetadataChunks, ADocumentWrittenBackIntoItsPngKeepsWhatItRead)
{
    const TPicture p = Picture();
    const QByteArray iccp = Chunk("iCCP", QByteArray("ICC profile\0\0", 13) + Deflated(Profile()));
    QByteArray source = Signature() + p.Ihdr + iccp + Chunk("eXIf", ExifPayload(6, "Ann Marsh")) + XmpChunk(true) + p.Idat + p.Iend;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->LoadFromStream(in, QStringLiteral("PNG"), false, false);
    tif->FindTag(315, TTifIFDTypes{itBase})->SetValue(Variant(QStringLiteral("Bo Lind")));
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::ReadWrite);
    QString reason;
    ASSERT_TRUE(tif->RewriteStream(in, out, &reason)) << reason.toStdString();

    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("back.png"), written);
    RunPeerTool(QStringLiteral("pngcheck"), {file});
    EXPECT_TRUE(written.startsWith(Signature() + p.Ihdr + iccp)) << "the chunks before the metadata changed";
    EXPECT_TRUE(written.endsWith(p.Idat + p.Iend));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-n", "-IFD0:Orientation", file}), QStringLiteral("6"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-IFD0:Artist", file}), QStringLiteral("Bo Lind"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-XMP-dc:Title", file}), QStringLiteral("Quay at dusk"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiv2"), {"-q", "-K", "Exif.Image.Orientation", "-Pv", file}), QStringLiteral("6"));
    // The profile stays in its own chunk, not in the EXIF data.
    EXPECT_EQ(written.count("iCCP"), 1);
    EXPECT_FALSE(written.mid(written.indexOf("eXIf")).contains(Profile().mid(20, 40)));
}

// An edit written back in place (UpdateTags) would drop the IPTC data it was asked to write: it is refused,
// with the reason, and the file stays byte for byte.
TEST(PngMetadataChunks, AnEditInPlaceOfAPngIsRefusedAndLeavesTheFile)
{
    const TPicture p = Picture();
    const QByteArray bytes = Signature() + p.Ihdr + Chunk("eXIf", ExifPayload(6, "Ann Marsh")) + p.Idat + p.Iend;
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("edit.png"), bytes);
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = file;
    tif->Load(false, false);
    tif->FindTag(315, TTifIFDTypes{itBase})->SetValue(Variant(QStringLiteral("Bo Lind")));
    QString reason;
    EXPECT_FALSE(tif->UpdateTags(&reason));
    EXPECT_EQ(reason, QStringLiteral("Metadata is not written into PNG files in place"));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), bytes);
}

}  // namespace
}  // namespace brs::test
