// The writers byte by byte: TIFF structures in both byte orders, the order of the directories and of JPEG
// segments, Photoshop resource blocks and IIM datasets, maker notes rebuilt or kept, and what UpdateTags
// refuses or raises on. Expected bytes are written out here, not taken from the writer.
#include "TifFixtures.h"
#include "metadata/TifRead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace brs::test {
namespace {

// Adjacent string literals join before the call, so expected bytes can be grouped by field.
// fromHex skips characters that are not hex digits, so a typing slip shows up as a shorter array
// in the comparison and not as an error here.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

QByteArray Long32Intel(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Saves the directories into an empty buffer, so the offsets in the result count from its first
// byte and can be worked out by hand. The order is an argument, which lets one document be written
// both ways.
QByteArray Structure(TTif& tif, TTifByteOrder order)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    tif.SaveToStream(out, order, false);
    return bytes;
}

// Rewrites the document against the bytes it was loaded from, since whatever the document does not
// hold has to be copied out of them. A failed rewrite is recorded with EXPECT because ASSERT needs
// a void function; the caller then goes on with whatever was written. Pass reason to see the
// writer's explanation in the message.
QByteArray Rewritten(TTif& tif, const QByteArray& old, QString* reason = nullptr)
{
    QByteArray in = old, out;
    QBuffer from(&in), to(&out);
    from.open(QIODevice::ReadOnly);
    to.open(QIODevice::ReadWrite);
    EXPECT_TRUE(tif.RewriteStream(from, to, reason)) << (reason ? reason->toStdString() : std::string());
    return out;
}

// The buffer ends with this call, so whatever a test reads from the returned document must have
// been taken in during the load. The test that needs values left in the file loads a scratch file
// instead.
TOwnedPtr<TTif> LoadBytes(const QByteArray& bytes, const QString& extension)
{
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    tif->LoadFromStream(in, extension);
    return tif;
}

// The marker words of a JPEG's segments up to the scan.
QList<int> MarkerCodes(const QByteArray& jpeg)
{
    QList<int> codes;
    // Starts after the two bytes of the start-of-image marker. The bound of four bytes covers a
    // marker and its length field, so a truncated file ends the walk instead of reading past the
    // end.
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF;) {
        const int code = (uchar(jpeg[at]) << 8) | uchar(jpeg[at + 1]);
        codes << code;
        // The scan's code is listed, but the walk stops there: compressed data follows the scan
        // header, and it is not divided into segments with lengths.
        if (code == 0xFFDA) break;
        // The length field counts its own two bytes but not the marker, hence the extra 2. A
        // segment at 2 with length 16 puts the next one at 2 + 2 + 16 = 20.
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    return codes;
}

// ---- TIFF structures -------------------------------------------------------------------------------

TEST(TifWrite, OneDirectoryInBothByteOrders)
{
    TTif tif;
    TTifIFD* ifd0 = tif.IFDs()->Add();
    // The tags are added in falling order of number, so the expected bytes prove that the writer
    // sorts them.
    AddTag(*ifd0, 282, tdfUnsignedRational, 72);
    AddTag(*ifd0, 274, tdfUnsignedShort, 6);
    AddTag(*ifd0, 271, tdfAsciiString, QStringLiteral("Ab"));
    // Entries sorted by number; the rational lies after the directory, at 8 + 2 + 3 x 12 + 4 = 50.
    EXPECT_EQ(Structure(tif, tboIntel).toHex(), Hex("49492a00" "08000000"
                                                     "0300"
                                                     "0f010200" "03000000" "41620000"
                                                     "12010300" "01000000" "06000000"
                                                     "1a010500" "01000000" "32000000"
                                                     "00000000"
                                                     "48000000" "01000000").toHex());
    // A short sits at the start of its four-byte field, so 6 becomes 00060000 here and not
    // 00000006. The text keeps its bytes in both orders. The check after this one finds the
    // rational still held as low byte first, so swapping for this order must not touch the held
    // Data.
    EXPECT_EQ(Structure(tif, tboMotorola).toHex(), Hex("4d4d002a" "00000008"
                                                        "0003"
                                                        "010f0002" "00000003" "41620000"
                                                        "01120003" "00000001" "00060000"
                                                        "011a0005" "00000001" "00000032"
                                                        "00000000"
                                                        "00000048" "00000001").toHex());
    // Writing leaves the held values as they were.
    EXPECT_EQ(ifd0->FindTag(282)->Data, Hex("4800000001000000"));
}

TEST(TifWrite, InteroperabilityThenExifThenMainDirectoriesWithValuesAtEvenOffsets)
{
    TTif tif;
    // The pointer tags are added as 0 and get their offsets from the writer. Writing the innermost
    // directory first means that each offset is known by the time its pointer is written: 8 goes
    // into the EXIF directory and 26 (0x1a) into IFD 0.
    AddTag(*tif.IFDs()->Add(), cExifTag, tdfUnsignedLong, 0);
    AddTag(*tif.ExifIFD(), cExifInterTag, tdfUnsignedLong, 0);
    AddTag(*tif.ExifIFD(), cUserCommentTag, tdfUndefined, QStringLiteral("ABCDE"))->Components = 5;
    // Puts in exactly five bytes without a terminator, to match Components. The odd length is the
    // point: the value runs from 56 to 61, and one pad byte brings IFD 0 to the even offset 62
    // (0x3e) that the header names.
    tif.ExifIFD()->FindTag(cUserCommentTag)->Data = "ABCDE";
    AddTag(*tif.ExifInterIFD(), 1, tdfAsciiString, QStringLiteral("R98"));
    EXPECT_EQ(Structure(tif, tboIntel).toHex(), Hex("49492a00" "3e000000"
                                                     // Interoperability IFD at 8
                                                     "0100" "01000200" "04000000" "52393800" "00000000"
                                                     // EXIF IFD at 26, its 5-byte value at 56
                                                     "0200" "86920700" "05000000" "38000000"
                                                     "05a00400" "01000000" "08000000" "00000000"
                                                     "4142434445" "00"
                                                     // IFD 0 at 62
                                                     "0100" "69870400" "01000000" "1a000000" "00000000").toHex());
}

TEST(TifWrite, ThumbnailGetsItsPointerTagsAndTheChainIsLinked)
{
    TTif tif;
    AddTag(*tif.IFDs()->Add(), 274, tdfUnsignedShort, 1);
    TTifIFD* ifd1 = tif.IFDs()->Add();
    ifd1->ThumbStream = QByteArray("\xFF\xD8", 2) + QByteArray(10, 'j');
    TTifIFD* ifd2 = tif.IFDs()->Add();
    ifd2->ThumbStream = QByteArray("\xFF\xD8", 2);  // too short to be a thumbnail: no pointer tags
    // An old thumbnail offset with no usable thumbnail behind it. It must not reach the output,
    // where it would point at unrelated bytes.
    AddTag(*ifd2, 513, tdfUnsignedLong, 99);
    // IFD 0 takes 2 + 12 + 4 = 18 bytes from 8, so IFD 1 starts at 26 (0x1a). With two entries
    // that one takes 30 bytes, which puts its thumbnail at 56 (0x38) with length 12, and the next
    // directory at 68 (0x44). The last directory loses its one tag but stays in the chain with
    // zero entries.
    EXPECT_EQ(Structure(tif, tboIntel).toHex(), Hex("49492a00" "08000000"
                                                     "0100" "12010300" "01000000" "01000000" "1a000000"
                                                     "0200" "01020400" "01000000" "38000000"
                                                     "02020400" "01000000" "0c000000" "44000000"
                                                     "ffd86a6a6a6a6a6a6a6a6a6a"
                                                     "0000" "00000000").toHex());
}

TEST(TifWrite, MotorolaFileReadWrittenAndReadAgainKeepsEveryValue)
{
    const QByteArray small = SmallTiff();
    const auto first = LoadBytes(small, QStringLiteral("TIF"));
    QString reason;
    const QByteArray written = Rewritten(*first, small, &reason);
    // The comparison starts at 8 because the header's offset field, bytes 4 to 7, is changed to
    // point to the new directories.
    EXPECT_EQ(written.mid(8, small.size() - 8), small.mid(8));  // appended: the old structure stays in place
    const auto second = LoadBytes(written, QStringLiteral("TIF"));
    first->Assign(LoadBytes(small, QStringLiteral("TIF")).get());  // the write split the keywords
    for (TTifIFD* ifd : {first->ExifIFD(), first->ExifInterIFD(), first->MakerNotes(), first->IPTCIFD()})
        for (int i = 0; i < ifd->Tags()->Count(); ++i) {
            const TTifTag* tag = ifd->Tags()->Items(i);
            // The interoperability pointer and the raw maker note depend on where the write put
            // things, so they may differ. What they lead to is still compared, since both of those
            // directories are in the list.
            if (tag->IsExifInter() || tag->IsExifMarkerNotes()) continue;
            ASSERT_NE(second->FindTag(tag->TagNumber, AllIFDTypes), nullptr) << tag->TagNumber;
            EXPECT_EQ(second->TagValueRaw(tag->TagNumber, AllIFDTypes).ToString(), tag->Value().ToString()) << tag->TagNumber;
        }
    EXPECT_EQ(second->IFDs()->Items(0)->FindTag(258)->Value().ToString(), QStringLiteral("8,8,8"));
    EXPECT_EQ(second->IPTCIFD()->FindTag(25)->Value().ToString(), QStringLiteral("a,b"));
    // A rewrite of the rewrite writes the same directories again.
    const auto third = LoadBytes(Rewritten(*second, written), QStringLiteral("TIF"));
    // Rewriting appends, so the offsets in the two files differ. Saving both documents into empty
    // buffers gives them the same starting point, and the directories can then be compared byte
    // for byte.
    EXPECT_EQ(Structure(*third, tboMotorola), Structure(*second, tboMotorola));
}

TEST(TifWrite, GpsDirectoryIsWrittenAndRepointedOrDroppedWithItsPointer)
{
    TTiffBuilder b(true);
    // Tag 2 of the second directory has type 5 (rational) and count 3: 48/1, 30/1 and 0/1,
    // together 24 bytes. That is more than the four an entry holds, so the write has to move the
    // values as well as the directory.
    b.Directories = {{{b.Short(274, {1}), b.Pointer(cGpsTag, 1)}},
                     {{b.Ascii(1, "N"), TEntry{2, 5, 3, b.U32(48) + b.U32(1) + b.U32(30) + b.U32(1) + b.U32(0) + b.U32(1)}}}};
    const QByteArray tiff = b.Build();
    const auto tif = LoadBytes(tiff, QStringLiteral("TIF"));
    EXPECT_EQ(tif->FindTag(1, TTifIFDTypes{itGps}), nullptr);  // lookups never reach it
    ASSERT_EQ(tif->GpsIFD()->Tags()->Count(), 2);
    const QByteArray written = Rewritten(*tif, tiff);
    const auto again = LoadBytes(written, QStringLiteral("TIF"));
    ASSERT_EQ(again->GpsIFD()->Tags()->Count(), 2);
    EXPECT_EQ(again->GpsIFD()->FindTag(2)->Data, tif->GpsIFD()->FindTag(2)->Data);
    // The new directories are appended, so the pointer must lie at or beyond the old file's size.
    // A smaller value would mean that it still names the old GPS directory.
    EXPECT_GE(UnsignedTagValue(*again->IFDs()->Items(0)->FindTag(cGpsTag)), uint32_t(tiff.size()));

    // A pointer to nothing readable is not carried into the new directories.
    TTiffBuilder d(false);
    // The pointer has a valid type and count, but its offset lies far beyond the end of this small
    // file. The orientation tag beside it must survive, which shows that the pointer is dropped on
    // its own and not with its whole directory.
    d.Directories = {{{d.Short(274, {1}), d.Long(cGpsTag, {0x7FFFFF00})}}};
    const QByteArray dangling = d.Build();
    const auto broken = LoadBytes(dangling, QStringLiteral("TIF"));
    const auto rewritten = LoadBytes(Rewritten(*broken, dangling), QStringLiteral("TIF"));
    EXPECT_EQ(rewritten->IFDs()->Items(0)->FindTag(cGpsTag), nullptr);
    EXPECT_NE(rewritten->IFDs()->Items(0)->FindTag(274), nullptr);
}

// ---- Photoshop resources and IIM datasets ----------------------------------------------------------

TEST(TifWrite, ResourceBlocksPadNamesAndOddData)
{
    TIPTCResources resources;
    const auto add = [&](int code, const QString& name, const QByteArray& data) {
        TIPTCResource* r = resources.Add();
        r->Code = code;
        r->ResourceName = name;
        r->Data = data;
        return r;
    };
    // The pointer is kept to look at this resource again after the save.
    TIPTCResource* odd = add(1028, QString(), "abcde");
    add(1060, QStringLiteral("ab"), "xy");
    add(1000, QStringLiteral("abc"), {});
    add(1001, QString(QChar(0)), "zz");  // the empty name as the reader holds it
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    resources.SaveToStream(out, tboMotorola);
    // A name is a length byte and its characters, padded to an even total: "ab" takes 3 bytes and
    // gets a pad, "abc" takes 4 and gets none, and an empty name is two zero bytes. The data's
    // size field follows the name.
    EXPECT_EQ(bytes.toHex(), Hex("3842494d" "0404" "0000" "00000006" "616263646500"
                                 "3842494d" "0424" "02616200" "00000002" "7879"
                                 "3842494d" "03e8" "03616263" "00000000"
                                 "3842494d" "03e9" "0000" "00000002" "7a7a").toHex());
    // The pad byte is added to the held Data itself, and the size field counts it: 5 bytes go out
    // as size 6. That is why six bytes come back from the read below.
    EXPECT_EQ(odd->Data.size(), 6);
    // Read back: the same resources, the odd one with its pad byte.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TIPTCResources back;
    back.ParseFromStream(&in, tboMotorola);
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back.Items(0)->Data, QByteArray("abcde\0", 6));
    EXPECT_EQ(back.Items(1)->ResourceName, QStringLiteral("ab"));
    // The reader must have stepped over each name and its padding exactly; a miscounted pad would
    // leave the position short of the end or past it.
    EXPECT_EQ(in.pos(), bytes.size());
}

TEST(TifWrite, KeywordsBecomeOneDatasetEachAfterTheRecordOneDatasets)
{
    TTifIFD ifd(nullptr);
    AddTag(ifd, 25, tdfAsciiString, QStringLiteral("a,b,c"));
    AddTag(ifd, 5, tdfAsciiString, QStringLiteral("T"));
    TIPTCResource resource(nullptr);
    // The resource starts with two datasets of record 1, in the order 90 then 0, around an old
    // title in record 2. The record 1 datasets must stay in that order, while the old title gives
    // way to the directory's value.
    resource.Data = Dataset(1, 90, "\x1B%G") + Dataset(2, 5, "old") + Dataset(1, 0, QByteArray("\0\x04", 2));
    // Builds Data anew from the directory. A dataset is the byte 1c, the record, the number, a
    // two-byte length and the value, so "T" becomes 1c 02 05 0001 54. Number 5 comes before 25
    // although it was added later, and the keyword list is split at its commas.
    resource.ParseFromIFD(&ifd, tboMotorola);
    EXPECT_EQ(resource.Data.toHex(), Hex("1c015a0003" "1b2547" "1c01000002" "0004"
                                         "1c02050001" "54"
                                         "1c02190001" "61" "1c02190001" "62" "1c02190001" "63").toHex());
    // The split keywords stay in the directory as tags of their own.
    EXPECT_EQ(ifd.Tags()->Count(), 4);
    TTifIFD back(nullptr);
    // The opposite direction: the three keyword datasets are joined into one comma-separated value
    // again.
    resource.ParseToIFD(&back, tboMotorola);
    EXPECT_EQ(back.FindTag(25)->Value().ToString(), QStringLiteral("a,b,c"));
    EXPECT_EQ(back.FindTag(5)->Value().ToString(), QStringLiteral("T"));

    TIPTCResource big(nullptr);
    // A standard dataset length goes up to 32767, because the top bit of its two-byte field marks
    // an extended length. 40000 bytes must therefore raise an error and not be written with a
    // wrong length.
    EXPECT_THROW(big.AddRawString(120, QByteArray(40000, 'x'), tboMotorola), ETifError);
}

// A Photoshop file: header, mode data, the resource blocks, then layer data.
QByteArray PsdWith(const QByteArray& blocks)
{
    QByteArray psd = QByteArray("8BPS\0\x01", 6).leftJustified(26, '\0');
    // The mode data is deliberately not empty, so a reader or writer that assumes a fixed place
    // for the resource section lands on the wrong bytes.
    psd += QByteArray("\0\0\0\x04", 4) + "mode";
    const uint32_t size = uint32_t(blocks.size());
    // The section length is written high byte first, whatever byte order the EXIF resource inside
    // uses.
    for (int i = 3; i >= 0; --i) psd += char((size >> (8 * i)) & 0xFF);
    return psd + blocks + QByteArray("layers..", 8);
}

// The data of each resource block of a Photoshop file by code, walked by hand.
std::map<int, QByteArray> PsdResources(const QByteArray& psd)
{
    const auto be32 = [&](qsizetype at) { return qFromBigEndian<uint32_t>(psd.constData() + at); };
    std::map<int, QByteArray> blocks;
    // Skips the 26-byte header and the mode data with its length field. With the four bytes from
    // PsdWith that is 26 + 4 + 4 = 34, where the length of the resource section lies; the blocks
    // start at 38.
    qsizetype at = 26 + 4 + be32(26);
    const qsizetype end = at + 4 + be32(at);
    // Twelve bytes are the smallest block: signature 4, code 2, empty name 2 and size 4. The walk
    // ends at the section's end or at the first bytes that are not a block, so the layer data is
    // not taken for one.
    for (at += 4; at + 12 <= end && psd.mid(at, 4) == "8BIM";) {
        const int code = qFromBigEndian<uint16_t>(psd.constData() + at + 4);
        // The length byte counts as part of the name field, which is padded to an even size: an
        // empty name gives 1 and is stepped over as 2.
        const int nameField = 1 + uchar(psd[at + 6]);
        at += 6 + nameField + nameField % 2;
        const uint32_t size = be32(at);
        blocks[code] = psd.mid(at + 4, size);
        // The size field holds the unpadded length, so an odd block needs one more byte to reach
        // the next signature.
        at += 4 + size + size % 2;
    }
    return blocks;
}

// The EXIF resource is a TIFF structure whose offsets count from its first byte, in either byte order; a
// write puts the document's directories back into it in that order and leaves the other resources and the
// layer data as they were.
TEST(TifWrite, PhotoshopExifResourceIsReadAndWrittenInItsByteOrder)
{
    const struct {
        const char* Case;
        bool Motorola;
        QByteArray Header;
    } cases[] = {{"Motorola", true, Hex("4d4d002a")}, {"Intel", false, Hex("49492a00")}};
    for (const auto& c : cases) {
        TTiffBuilder b(c.Motorola);
        b.Directories = {{{b.Ascii(271, "A maker of cameras"), b.Short(274, {6}), b.Pointer(cExifTag, 1)}},
                         {{b.Rational(33434, 1, 250), b.Undefined(37121, Hex("01020300"))}}};
        const QByteArray exif = b.Build();
        const QByteArray psd = PsdWith(ResourceBlock(1028, {}, Dataset(2, 5, "Title")) + ResourceBlock(1058, {}, exif) +
                                       ResourceBlock(1060, {}, "<a/>"));
        // Values over a few bytes stay in the file: the write copies them from where the resource lies.
        const QString file = WriteScratch(QStringLiteral("exif-%1.psd").arg(QLatin1String(c.Case)), psd);
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = file;
        // Keeps the load from taking in long values. The 18 characters of the maker text exceed
        // the limit, so the tag holds a DataSource instead, as checked below. The write then has
        // to find the value through the resource's place in the file.
        tif->DataSizeLimit = 8;
        tif->Load(false);
        ASSERT_NE(tif->FindTag(271, AllIFDTypes), nullptr) << c.Case;
        EXPECT_FALSE(tif->FindTag(271, AllIFDTypes)->DataSource.isEmpty()) << c.Case;
        EXPECT_EQ(tif->ByteOrder, c.Motorola ? tboMotorola : tboIntel) << c.Case;
        ASSERT_EQ(tif->IFDs()->Count(), 1) << c.Case;
        EXPECT_EQ(tif->TagValueRaw(274, AllIFDTypes).ToString(), QStringLiteral("6")) << c.Case;
        ASSERT_NE(tif->ExifIFD()->FindTag(37121), nullptr) << c.Case;
        EXPECT_EQ(tif->ExifIFD()->FindTag(37121)->Data, Hex("01020300")) << c.Case;
        EXPECT_EQ(tif->IPTCIFD()->FindTag(5)->Value().ToString(), QStringLiteral("Title")) << c.Case;
        EXPECT_EQ(tif->XMPData()->List(), QStringList{QStringLiteral("<a/>")}) << c.Case;

        // Changes a directory, so that the write has something new to put into the EXIF resource
        // and also adds its Software tag, which is checked after reading back.
        AddTag(*tif->IFDs()->Items(0), 315, tdfAsciiString, QStringLiteral("Ann"));
        QString reason;
        ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
        const QByteArray written = ReadFile(file);
        const auto blocks = PsdResources(written);
        ASSERT_TRUE(blocks.count(1058)) << c.Case;
        // The first four bytes carry the order mark and the magic number, so they show directly
        // whether the resource kept its own byte order.
        EXPECT_EQ(blocks.at(1058).left(4), c.Header) << c.Case;
        EXPECT_EQ(blocks.at(1028), Dataset(2, 5, "Title")) << c.Case;
        EXPECT_EQ(blocks.at(1060), QByteArray("<a/>")) << c.Case;  // the packet as the file held it
        EXPECT_TRUE(written.endsWith("layers..")) << c.Case;
        const auto back = LoadBytes(written, QStringLiteral("PSD"));
        EXPECT_EQ(back->TagValueRaw(271, AllIFDTypes).ToString(), QStringLiteral("A maker of cameras")) << c.Case;
        EXPECT_EQ(back->TagValueRaw(315, AllIFDTypes).ToString(), QStringLiteral("Ann")) << c.Case;
        EXPECT_EQ(back->TagValueRaw(305, AllIFDTypes).ToString(), SoftwareTagText()) << c.Case;
        ASSERT_NE(back->ExifIFD()->FindTag(33434), nullptr) << c.Case;
        EXPECT_EQ(back->ExifIFD()->FindTag(33434)->Data, tif->ExifIFD()->FindTag(33434)->Data) << c.Case;

        // Without its EXIF data the resource holds what IFD 0 keeps (the orientation; the artist is EXIF data
        // and goes); without any directory there is none.
        ASSERT_TRUE(back->RemoveExif());
        const QByteArray removed = Rewritten(*back, written);
        const auto kept = LoadBytes(removed, QStringLiteral("PSD"));
        EXPECT_EQ(kept->ExifIFD()->Tags()->Count(), 0) << c.Case;
        EXPECT_EQ(kept->FindTag(271, AllIFDTypes), nullptr) << c.Case;
        EXPECT_EQ(kept->FindTag(315, AllIFDTypes), nullptr) << c.Case;
        EXPECT_EQ(kept->TagValueRaw(274, AllIFDTypes).ToString(), QStringLiteral("6")) << c.Case;
        kept->IFDs()->Clear();
        const auto without = PsdResources(Rewritten(*kept, removed));
        EXPECT_FALSE(without.count(1058)) << c.Case;
        EXPECT_TRUE(without.count(1028) && without.count(1060)) << c.Case;
    }
}

// An EXIF resource that holds no readable directory is written back as it was; the other resources are read.
TEST(TifWrite, PhotoshopExifResourceThatCannotBeReadIsKept)
{
    TTiffBuilder b(true);
    b.Directories = {{{b.Ascii(271, "A maker of cameras"), b.Short(274, {6})}}};
    // Four ways to be unreadable: no TIFF header at all, a directory offset beyond the end, a real
    // structure cut off two bytes into its first entry (8 + 2 + 2 = 12), and a bare order mark.
    const QByteArray cases[] = {QByteArray("XX not a TIFF structure"), Hex("4d4d002afffffff0"), b.Build().left(12),
                                Hex("4d4d")};
    for (const QByteArray& exif : cases) {
        const QByteArray psd = PsdWith(ResourceBlock(1028, {}, Dataset(2, 5, "Title")) + ResourceBlock(1058, {}, exif));
        const auto tif = LoadBytes(psd, QStringLiteral("PSD"));
        EXPECT_EQ(tif->IPTCIFD()->FindTag(5)->Value().ToString(), QStringLiteral("Title")) << exif.toHex().toStdString();
        EXPECT_EQ(tif->ByteOrder, tboMotorola) << exif.toHex().toStdString();
        // Edits a different resource, so the section has to be rebuilt while the unreadable block
        // is carried along.
        tif->IPTCIFD()->FindTag(5)->SetValue(QStringLiteral("Other"));
        const auto blocks = PsdResources(Rewritten(*tif, psd));
        ASSERT_TRUE(blocks.count(1058)) << exif.toHex().toStdString();
        // The first case has 23 bytes and comes back as 24, because odd data gets a pad byte that
        // the size counts. The other cases are even and return unchanged.
        EXPECT_EQ(blocks.at(1058), exif + QByteArray(exif.size() % 2, '\0')) << exif.toHex().toStdString();
        EXPECT_EQ(blocks.at(1028), Dataset(2, 5, "Other")) << exif.toHex().toStdString();
    }
}

// ---- JPEG segments ---------------------------------------------------------------------------------

TEST(TifWrite, JpegSegmentsAreWrittenInKindOrderAndTheScanIsCopied)
{
    TTiffBuilder b(false);
    b.Directories = {{{b.Ascii(271, "Maker")}}};
    // The length is given because the identifier ends in a zero byte, at which a plain C string
    // would stop. The 29 bytes are 28 characters and that zero.
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";
    // The segments go in far from the order expected below, with the EXIF segment last, so copying
    // them as they come would fail the test.
    const QByteArray jpeg = JpegWith(Segment(0xFFFE, "comment") + Segment(0xFFEE, "Adobe\0\x64\0\0\0\0\x01") +
                                     Segment(0xFFE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(128, 'p')) +
                                     Segment(0xFFED, QByteArray("Photoshop 3.0\0", 14) + ResourceBlock(1028, {}, Dataset(2, 5, "T"))) +
                                     Segment(0xFFE1, xmp) + Segment(0xFFE3, "META\0\0") +
                                     Segment(0xFFE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)) +
                                     ExifSegment(b.Build()));
    const auto tif = LoadBytes(jpeg, QStringLiteral("JPG"));
    const QByteArray written = Rewritten(*tif, jpeg);
    const QList<int> before = MarkerCodes(jpeg), after = MarkerCodes(written);
    // There are two 0xFFE0 because the image brings a JFIF segment of its own besides the one
    // added here. 0xFFE1 also appears twice: EXIF before the Photoshop segment, XMP after it.
    const QList<int> expectedStart = {0xFFE0, 0xFFE0, 0xFFE1, 0xFFED, 0xFFE1, 0xFFE2, 0xFFE3, 0xFFEE, 0xFFFE};
    ASSERT_GE(after.size(), expectedStart.size());
    EXPECT_EQ(after.mid(0, expectedStart.size()), expectedStart);
    // The first APP0 is the JFIF segment; then the EXIF segment.
    EXPECT_EQ(written.mid(6, 4), QByteArray("JFIF"));
    QList<int> tablesBefore = before, tablesAfter = after;
    // Dropping the application and comment segments leaves the tables, the frame and the scan. The
    // decoder depends on these, so their sequence must come through unchanged.
    tablesBefore.removeIf([](int c) { return c >= 0xFFE0; });
    tablesAfter.removeIf([](int c) { return c >= 0xFFE0; });
    EXPECT_EQ(tablesAfter, tablesBefore);
    EXPECT_EQ(written.mid(written.indexOf("\xFF\xDA")), jpeg.mid(jpeg.indexOf("\xFF\xDA")));
    // The profile tag, XMP and IPTC went into their segments and out of the document.
    EXPECT_EQ(tif->FindTag(cICCTag, AllIFDTypes), nullptr);
    const auto again = LoadBytes(written, QStringLiteral("JPG"));
    EXPECT_EQ(again->FindTag(cICCTag, AllIFDTypes)->Data, QByteArray(128, 'p'));
    EXPECT_EQ(again->IPTCIFD()->FindTag(5)->Value().ToString(), QStringLiteral("T"));
    EXPECT_EQ(again->XMPData()->List(), QStringList{QStringLiteral("<x:xmpmeta/>")});
    EXPECT_EQ(again->CameraMake(), QStringLiteral("Maker"));
    // Nothing in the directories changed: no Software tag names this program as the writer.
    EXPECT_EQ(again->IFDs()->Items(0)->FindTag(305), nullptr);
    // A rewrite of the rewrite gives the same bytes.
    EXPECT_EQ(Rewritten(*again, written), written);
}

TEST(TifWrite, ExifGoesAfterJfifAndOnlyWithAMainDirectory)
{
    const QByteArray jpeg = JpegWith({});  // the image's own JFIF segment only
    const auto bare = LoadBytes(jpeg, QStringLiteral("JPG"));
    EXPECT_EQ(MarkerCodes(Rewritten(*bare, jpeg)), MarkerCodes(jpeg));  // no IFD 0: no EXIF segment

    const auto tif = LoadBytes(jpeg, QStringLiteral("JPG"));
    AddTag(*tif->IFDs()->Add(), 271, tdfAsciiString, QStringLiteral("Maker"));
    const QByteArray written = Rewritten(*tif, jpeg);
    const QList<int> codes = MarkerCodes(written);
    ASSERT_GE(codes.size(), 2);
    EXPECT_EQ(codes.mid(0, 2), (QList<int>{0xFFE0, 0xFFE1}));
    // The identifier lies after the start marker (2), the JFIF segment (18, marker included) and
    // the EXIF segment's own marker and length (4).
    EXPECT_EQ(written.mid(2 + 18 + 4, 6), QByteArray("Exif\0\0", 6));
    EXPECT_EQ(LoadBytes(written, QStringLiteral("JPG"))->CameraMake(), QStringLiteral("Maker"));
}

TEST(TifWrite, ClearedXmpAndRemovedProfileLoseTheirSegments)
{
    const QByteArray jpeg = SmallJpeg();
    // The packet goes right behind the start marker. Its 33 bytes are the 29-byte identifier and
    // four of XML.
    const QByteArray withXmp = jpeg.left(2) + Segment(0xFFE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<a/>", 33)) + jpeg.mid(2);
    const auto tif = LoadBytes(withXmp, QStringLiteral("JPG"));
    ASSERT_TRUE(tif->HasXMP());
    // The profile is held as a tag while the document is loaded, so removing that tag is what
    // takes its segment out of the next write.
    ASSERT_TRUE(tif->RemoveTag(cICCTag, AllIFDTypes));
    tif->XMPData()->Clear();
    const QList<int> codes = MarkerCodes(Rewritten(*tif, withXmp));
    EXPECT_FALSE(codes.contains(0xFFE2));
    EXPECT_EQ(codes.count(0xFFE1), 1);  // EXIF only
}

TEST(TifWrite, LargeProfileIsSplitIntoNumberedChunks)
{
    // 100000 bytes do not fit in one segment. A segment length goes up to 65535, less 2 for the
    // length field and 14 for the chunk header, which leaves 65519; the second chunk takes the
    // remaining 34481. The altered first bytes let the final comparison catch chunks joined in the
    // wrong order.
    const QByteArray profile = QByteArray(100000, 'q').replace(0, 4, "prof");
    const QByteArray jpeg = SmallJpeg();
    const auto tif = LoadBytes(jpeg, QStringLiteral("JPG"));
    QBuffer stream;
    stream.setData(profile);
    stream.open(QIODevice::ReadOnly);
    tif->UpdateEmbeddedColorProfile(&stream);
    const QByteArray written = Rewritten(*tif, jpeg);
    const qsizetype first = written.indexOf("ICC_PROFILE");
    const qsizetype second = written.indexOf("ICC_PROFILE", first + 1);
    ASSERT_GT(second, first);
    // The identifier and its zero byte take 12 bytes; the chunk's number, counted from 1, and the
    // number of chunks follow.
    EXPECT_EQ(written.mid(first + 12, 2), QByteArray("\x01\x02", 2));
    EXPECT_EQ(written.mid(second + 12, 2), QByteArray("\x02\x02", 2));
    EXPECT_EQ(uchar(written[first - 2]) << 8 | uchar(written[first - 1]), 65535);  // 65519 profile bytes
    EXPECT_EQ(LoadBytes(written, QStringLiteral("JPG"))->FindTag(cICCTag, AllIFDTypes)->Data, profile);
}

// ---- Maker notes -----------------------------------------------------------------------------------

TEST(TifWrite, EditedCanonNoteHasItsValuesAfterItsDirectoryCountedFromTheExifHeader)
{
    // The callback gets the note's offset and passes it on to the directory builder, because this
    // note's value offsets count from the EXIF header and not from the note itself.
    const QByteArray jpeg = JpegWithMakerNote("Canon", [](int64_t at) {
        TTiffBuilder b(true);
        return NoteDirectory(true, {b.Ascii(6, "Canon image type"), b.Long(16, {1})}, 0, at);
    });
    const auto tif = LoadBytes(jpeg, QStringLiteral("JPG"));
    // The new text takes 18 bytes with its terminator where the old one took 17, so the note
    // cannot simply be patched in place with the old count.
    tif->MakerNotes()->FindTag(6)->SetValue(QStringLiteral("Edited image type"));
    const QByteArray written = Rewritten(*tif, jpeg);
    const auto again = LoadBytes(written, QStringLiteral("JPG"));
    EXPECT_EQ(again->MakerNotes()->FindTag(6)->Value().ToString(), QStringLiteral("Edited image type"));
    EXPECT_EQ(again->MakerNotes()->FindTag(16)->Value().ToInt64(), 1);
    // The note is written in the byte order of the file's EXIF block (Motorola here); its first value lies
    // right after its directory of two entries, at the note's offset + 2 + 24 + 4.
    const TTifTag* note = again->ExifIFD()->FindTag(cMakerNoteTag);
    const int64_t noteAt = note->DataOffset;
    // Cut at the TIFF header, so that offsets stored in the file can be used directly as indexes
    // into this array.
    const QByteArray tiff = written.mid(again->TifHeaderPosition);
    EXPECT_TRUE(tiff.startsWith("MM"));
    EXPECT_EQ(tiff.mid(noteAt, 2), Hex("0002"));
    // The entry's tag 6, type 2 (text) and count 18 (0x12), which is the length of the edited text
    // and not of the old one.
    EXPECT_EQ(tiff.mid(noteAt + 2, 8), Hex("0006000200000012"));
    QByteArray valueAt(4, '\0');
    qToBigEndian<uint32_t>(uint32_t(noteAt + 30), valueAt.data());
    EXPECT_EQ(tiff.mid(noteAt + 10, 4), valueAt);
    EXPECT_EQ(tiff.mid(noteAt + 30, 18), QByteArray("Edited image type\0", 18));
}

TEST(TifWrite, SanyoAndSeikoNotesAreKeptByteForByte)
{
    for (const char* make : {"SANYO Electric", "SEIKO EPSON"}) {
        QByteArray original;
        // The note is made while the file is being built, so its bytes are captured here for the
        // comparison at the end. Its eight leading bytes, five of the maker's name and three more,
        // explain the 8 handed to NoteDirectory.
        const QByteArray jpeg = JpegWithMakerNote(make, [&](int64_t) {
            TTiffBuilder b(true);
            original = QByteArray(make).left(5) + QByteArray("\0\x01\0", 3) +
                       NoteDirectory(true, {b.Ascii(0x200, "Special mode text"), b.Short(0x201, {2})}, 8, 0);
            return original;
        });
        const auto tif = LoadBytes(jpeg, QStringLiteral("JPG"));
        ASSERT_GT(tif->MakerNotes()->Tags()->Count(), 0) << make;
        // The edit must have no effect on the file: these notes are written back from their raw
        // bytes and not rebuilt from the parsed tags. The count checked above shows that the tags
        // were really read.
        tif->MakerNotes()->FindTag(0x201)->SetValue(7);
        const auto again = LoadBytes(Rewritten(*tif, jpeg), QStringLiteral("JPG"));
        EXPECT_EQ(again->ExifIFD()->FindTag(cMakerNoteTag)->Data, original) << make;
    }
}

// ---- UpdateTags ------------------------------------------------------------------------------------

QStringList FolderEntries(const QString& file)
{
    // Hidden files are listed too, so a temporary file left behind by a failed write shows up even
    // under a dot name.
    return QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(TifWrite, FilesThatAreNotWrittenStayAsTheyAre)
{
    const QByteArray tiff = SmallTiff();
    const QString readOnly = WriteScratch(QStringLiteral("readonly.tif"), tiff);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Five reasons to refuse: a raw camera file with a TIFF structure inside, a GIF, a TIFF with
    // the BigTIFF version number 43 (0x2B), a file without write permission, and one that does not
    // exist.
    const QString files[] = {
        WriteScratch(QStringLiteral("camera.MRW"), QByteArray("\0MRM", 4).leftJustified(48, '\0') + tiff),
        WriteScratch(QStringLiteral("image.gif"), QByteArray("GIF89a").leftJustified(64, '\0')),
        WriteScratch(QStringLiteral("big.tif"), QByteArray("II\x2B\0\x08\0\0\0", 8) + tiff.mid(8)),
        readOnly,
        ScratchDir() + QStringLiteral("/missing.jpg"),
    };
    for (const QString& file : files) {
        const struct {
            QString File;
        } c{file};
        const QByteArray before = ReadFile(c.File);
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = c.File;
        tif->Load(true, false);
        // Files that yield no directory get one, so in every case there is a pending change and
        // the refusal cannot come from having nothing to write.
        if (tif->IFDs()->Count() == 0) tif->IFDs()->Add();
        AddTag(*tif->IFDs()->Items(0), 315, tdfAsciiString, QStringLiteral("changed"));
        QString reason;
        // A refusal is a false result with a reason, not an exception. The next test covers the
        // other kind of failure, where content does not fit its segment and UpdateTags raises an
        // error.
        EXPECT_FALSE(tif->UpdateTags(&reason)) << c.File.toStdString();
        EXPECT_FALSE(reason.isEmpty()) << c.File.toStdString();
        EXPECT_EQ(ReadFile(c.File), before) << c.File.toStdString();
    }
}

TEST(TifWrite, OversizedXmpStopsTheUpdateAndLeavesTheFile)
{
    const QString file = WriteScratch(QStringLiteral("bigxmp.jpg"), SmallJpeg());
    const QByteArray before = ReadFile(file);
    const QStringList entries = FolderEntries(file);
    const auto tif = LoadTif(file);
    // The segment would need 70000 + 29 for the identifier + 2 for the length field = 70031 bytes,
    // over the limit of 65535. The error message must name that total.
    tif->XMPData()->Add(QString(70000, QLatin1Char('x')));
    try {
        tif->UpdateTags();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("XMP"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("70031"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(file), before);
    // A failed update must not leave a half-written file beside the original.
    EXPECT_EQ(FolderEntries(file), entries);
    // The document is still whole: the profile tag stays until a write succeeds.
    EXPECT_NE(tif->FindTag(cICCTag, AllIFDTypes), nullptr);
}

TEST(TifWrite, OversizedThumbnailAndMakerNoteAreDroppedWithWarnings)
{
    const QString file = WriteScratch(QStringLiteral("bigthumb.jpg"), SmallJpeg());
    const auto tif = LoadTif(file);
    TTifIFD* ifd1 = tif->IFDs()->Add();
    ifd1->ThumbStream = QByteArray("\xFF\xD8", 2) + QByteArray(70000, 't');
    TTifTag* note = tif->ExifIFD()->FindTag(cMakerNoteTag);
    // The note's Data and Components are changed together so that the tag stays consistent, and
    // its length alone passes the segment limit.
    note->Data = QByteArray(70000, 'n');
    note->Components = 70000;
    // With the parsed note tags gone, the oversized raw bytes are all that is left of the note for
    // the writer to use.
    tif->MakerNotes()->Clear();
    QStringList warnings;
    // Unlike oversized XMP, these two can be left out and the rest still written: the update
    // succeeds and gives one warning for each.
    ASSERT_TRUE(tif->UpdateTags(nullptr, &warnings));
    EXPECT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('|')).toStdString();
    const auto again = LoadTif(file);
    EXPECT_EQ(again->ExifIFD()->FindTag(cMakerNoteTag), nullptr);
    EXPECT_EQ(again->ThumbStream(), nullptr);
    EXPECT_TRUE(ifd1->ThumbStream.isEmpty());
}

// The type of entry Number of IFD 0 of a little-endian TIFF's bytes set to Type (a type no reader knows).
QByteArray WithEntryType(QByteArray Tiff, int Number, uint16_t Type)
{
    EXPECT_TRUE(Tiff.startsWith("II")) << "the helper reads little-endian files only";
    // The header keeps the offset of IFD 0 in bytes 4 to 7. The array is a parameter by value, so
    // the patch below leaves the caller's bytes alone.
    const uint32_t ifd = qFromLittleEndian<uint32_t>(Tiff.constData() + 4);
    const int count = qFromLittleEndian<uint16_t>(Tiff.constData() + ifd);
    for (int i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the two-byte count; the type lies two bytes into
        // the entry, after the tag number. Count and offset stay as they were, so the type alone
        // makes the entry unreadable.
        const qsizetype at = ifd + 2 + 12 * i;
        if (qFromLittleEndian<uint16_t>(Tiff.constData() + at) != Number) continue;
        qToLittleEndian<uint16_t>(Type, Tiff.data() + at + 2);
        return Tiff;
    }
    ADD_FAILURE() << "no entry " << Number;
    return Tiff;
}

// A TIFF whose XMP or IPTC tag has a type outside 1 to 12 (its bytes unreadable): new values written into it go
// as bytes, and exiftool reads them back.
TEST(TifWrite, APacketTagOfAnUnknownTypeIsRewrittenAsBytes)
{
    const QString made = MakeFile(QStringLiteral("odd-type.tif"), {},
                                  {QStringLiteral("-XMP-dc:Title=Old"), QStringLiteral("-IPTC:City=Old")});
    const struct {
        const char* Kind;
        int Tag;
        std::function<void(TTif&)> Set;
        const char* Read;
        const char* Expected;
    } cases[] = {
        {"XMP", cXMPTag,
         [](TTif& Tif) {
             Tif.XMPData()->SetText(QStringLiteral(
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                 "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                 "photoshop:City=\"Ghent\"/></rdf:RDF></x:xmpmeta>"));
         },
         "-XMP-photoshop:City", "Ghent"},
        {"IPTC", cIptcTag, [](TTif& Tif) { AddTag(*Tif.IPTCIFD(), 90, tdfAsciiString, QStringLiteral("Bruges")); },
         "-IPTC:City", "Bruges"},
    };
    // Both cases start from the same made file and damage one tag each, so the other packet stays
    // readable. The tag number in the scratch name keeps the two files apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const QString file =
            WriteScratch(QStringLiteral("odd-type-%1.tif").arg(c.Tag), WithEntryType(ReadFile(made), c.Tag, 99));
        const auto tif = LoadTif(file);
        c.Set(*tif);
        ASSERT_TRUE(tif->UpdateTags());
        // The value is read by an independent program, so an error shared by this library's reader
        // and writer cannot hide. The option -s3 prints the bare value, and trimming removes the
        // line end.
        EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QString::fromLatin1(c.Read), file}).trimmed(),
                  QByteArray(c.Expected));
        RunPeer(QStringLiteral("tiffinfo"), {file});
        RunPeer(QStringLiteral("identify"), {file});
    }
}

}  // namespace
}  // namespace brs::test
