// The readers on files built byte by byte for what the peers cannot make: the RAW containers, a
// mislabelled byte order, odd JPEG segments, the file kinds that read nothing, sidecars, every form of
// maker note, and Photoshop resource streams and IIM datasets.
#include "TifFixtures.h"
#include "metadata/TifRead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace brs::test {
namespace {

// A small Intel TIFF structure with a make of over four bytes.
QByteArray MakeTiff(bool motorola = false)
{
    TTiffBuilder b(motorola);
    b.Directories = {{{b.Ascii(271, "Minolta"), b.Short(274, {6}), b.Pointer(cExifTag, 1)}},
                     {{b.Rational(33437, 28, 10)}}};
    return b.Build();
}

TEST(TifRead, MrwIsReadFromItsTiffAt48AndKeepsTheHeaderPositionForReferencedValues)
{
    QByteArray mrw("\0MRM", 4);
    mrw = mrw.leftJustified(48, '\0') + MakeTiff();
    const QString file = WriteScratch(QStringLiteral("camera.mrw"), mrw);
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = file;
    tif->DataSizeLimit = 4;
    tif->Load(false, false);
    EXPECT_EQ(tif->TifHeaderPosition, 48);
    const TTifTag* make = tif->FindTag(271, AllIFDTypes);
    ASSERT_NE(make, nullptr);
    EXPECT_TRUE(make->Data.isEmpty());
    EXPECT_EQ(make->DataSource, file);
    EXPECT_EQ(mrw.mid(tif->TifHeaderPosition + make->DataOffset, 8), QByteArray("Minolta\0", 8));
    EXPECT_EQ(tif->TagValue(274, AllIFDTypes).isEmpty(), false);
    EXPECT_EQ(tif->ExifIFD()->FindTag(33437)->DataSource, file);
}

TEST(TifRead, RafIsReadFromItsEmbeddedJpeg)
{
    const QByteArray jpeg = JpegWith(ExifSegment(MakeTiff(true)));
    const QByteArray raf = QByteArray("FUJIFILMCCD-RAW 0201").leftJustified(160, '\0') + jpeg;
    const auto tif = LoadTif(WriteScratch(QStringLiteral("camera.raf"), raf));
    EXPECT_EQ(tif->CameraMake(), QStringLiteral("Minolta"));
    EXPECT_EQ(tif->TifHeaderPosition, 160 + 2 + 4 + 6);
}

TEST(TifRead, DirectoryCountTooLargeIsReadInTheOtherByteOrder)
{
    // A Motorola body under an Intel header: the count 3 reads as 0x0300.
    TTiffBuilder b(true);
    b.Directories = {{{b.Short(256, {640}), b.Short(257, {480}), b.Short(274, {3})}}};
    QByteArray tiff = b.Build();
    tiff.replace(0, 8, QByteArray("II\x2A\0\x08\0\0\0", 8));
    const auto tif = LoadTif(WriteScratch(QStringLiteral("mislabelled.tif"), tiff));
    ASSERT_EQ(tif->IFDs()->Count(), 1);
    EXPECT_EQ(tif->ByteOrder, tboIntel);
    EXPECT_EQ(tif->IFDs()->Items(0)->Tags()->Count(), 3);
    EXPECT_EQ(tif->TagValueRaw(256, AllIFDTypes).ToString(), QStringLiteral("640"));
}

TEST(TifRead, SegmentOfLengthTwoHasNoPayloadAndParsingGoesOn)
{
    const QByteArray jpeg = JpegWith(Segment(0xFFE3, {}) + ExifSegment(MakeTiff()));
    QBuffer stream;
    stream.setData(jpeg);
    stream.open(QIODevice::ReadOnly);
    stream.seek(2);
    TOwnedPtr<TJpgMarkers> markers(NewObject<TJpgMarkers>());
    ASSERT_GE(markers->ParseFromStream(stream), 2);
    EXPECT_EQ(markers->Items(0)->AppCode, 0xFFE3);
    EXPECT_TRUE(markers->Items(0)->Data.isEmpty());
    EXPECT_NE(markers->FindMarker(jaExifApp), nullptr);
    // The stream stays at the scan data, right after the start-of-scan segment.
    EXPECT_EQ(markers->Items(markers->Count() - 1)->AppCode, 0xFFDA);
    EXPECT_NE(uchar(jpeg[stream.pos()]), 0xFF);
    EXPECT_EQ(LoadTif(WriteScratch(QStringLiteral("empty-segment.jpg"), jpeg))->CameraMake(), QStringLiteral("Minolta"));
}

TEST(TifRead, FileKindsThatReadNothingOrFail)
{
    const QByteArray tiff = MakeTiff();
    for (const char* name : {"canon.crw", "CANON.CRW", "sigma.x3f", "SIGMA.X3F"}) {
        const auto tif = LoadTif(WriteScratch(QLatin1String(name), tiff));
        EXPECT_FALSE(tif->HasMetaData()) << name;
    }
    const struct {
        const char* Name;
        QByteArray Bytes;
    } bad[] = {
        {"short.tif", "II*\0"},
        {"badmagic.tif", QByteArray("II\x2B\0\x08\0\0\0", 8) + QByteArray(8, 0)},
        {"badexif.jpg", JpegWith(ExifSegment(QByteArray("MM\0\x2B\0\0\0\x08", 8) + QByteArray(8, 0)))},
    };
    for (const auto& c : bad) {
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = WriteScratch(QLatin1String(c.Name), c.Bytes);
        try {
            tif->Load(false, false);
            ADD_FAILURE() << c.Name << " loaded";
        } catch (const ETifError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid TIF file.")) << c.Name;
        }
        EXPECT_NO_THROW(tif->Load(true, false)) << c.Name;
    }
    // Unknown byte-order bytes read nothing and raise nothing; a missing file changes nothing.
    EXPECT_FALSE(LoadTif(WriteScratch(QStringLiteral("unknown.tif"), QByteArray("XX\x2A\0\x08\0\0\0", 8)))->HasMetaData());
    EXPECT_FALSE(LoadTif(ScratchDir() + QStringLiteral("/missing.jpg"))->HasMetaData());
}

TEST(TifRead, SidecarInAnyLetterCaseWhenTheFileHasNoXmp)
{
    const QByteArray packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF/>\n</x:xmpmeta>\n";
    const QString jpeg = WriteScratch(QStringLiteral("side.jpg"), JpegWith(ExifSegment(MakeTiff())));
    WriteScratch(QStringLiteral("side.xMp"), packet);
    const auto tif = LoadTif(jpeg);
    EXPECT_EQ(tif->XMPData()->Count(), 3);
    EXPECT_EQ(tif->XMPData()->Get(1), QStringLiteral("<rdf:RDF/>"));

    const QByteArray embedded = JpgMarkerIdentifier(jaXmpApp) + QByteArray("<embedded/>");
    const QString withXmp = WriteScratch(QStringLiteral("own.jpg"), JpegWith(Segment(0xFFE1, embedded)));
    WriteScratch(QStringLiteral("own.XMP"), packet);
    const auto own = LoadTif(withXmp);
    ASSERT_EQ(own->XMPData()->Count(), 1);
    EXPECT_EQ(own->XMPData()->Get(0), QStringLiteral("<embedded/>"));
}

// The side file is found through the folder's listing once the folder has not changed for a while: in any
// letter case, "XMP" before "xmp" when both are there, never a folder of that name, and a side file added,
// renamed or removed later is seen because the folder's time changes with it.
TEST(TifRead, SidecarOfAFolderLeftAloneIsFoundThroughItsListing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpeg = JpegWith(ExifSegment(MakeTiff()));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Sets the folder's time Seconds into the past, as if it had been left alone since.
    const auto age = [&](int Seconds) {
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= Seconds;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), times, 0), 0);
    };
    const auto packet = [](const char* element) {
        return QByteArray("<x:xmpmeta xmlns:x='adobe:ns:meta/'><") + element + "/></x:xmpmeta>";
    };
    const auto xmpOf = [&](const QString& image) {
        const QStringList lines = LoadTif(dir.filePath(image))->XMPData()->List();
        return lines.join(QLatin1Char('|'));
    };
    for (const char* image : {"a.jpg", "b.jpg", "c.jpg", "d.e.jpg"}) write(QLatin1String(image), jpeg);
    write(QStringLiteral("a.xMp"), packet("lower"));
    write(QStringLiteral("b.xmp"), packet("small"));
    write(QStringLiteral("b.XMP"), packet("capital"));
    write(QStringLiteral("d.e.Xmp"), packet("dotted"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("c.xmp")));
    age(3600);
    const struct {
        const char* Image;
        QByteArray Expected;
    } cases[] = {{"a.jpg", packet("lower")}, {"b.jpg", packet("capital")}, {"c.jpg", {}}, {"d.e.jpg", packet("dotted")}};
    for (const auto& c : cases) EXPECT_EQ(xmpOf(QLatin1String(c.Image)), QString::fromLatin1(c.Expected)) << c.Image;

    // Changes seen while the folder is fresh and once it has been left alone again.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("a.xMp")), dir.filePath(QStringLiteral("moved.txt"))));
    write(QStringLiteral("c.XmP"), packet("added"));
    for (const int seconds : {0, 1800}) {
        age(seconds);
        EXPECT_EQ(xmpOf(QStringLiteral("a.jpg")), QString()) << seconds;
        EXPECT_EQ(xmpOf(QStringLiteral("c.jpg")), QString::fromLatin1(packet("added"))) << seconds;
        EXPECT_EQ(xmpOf(QStringLiteral("b.jpg")), QString::fromLatin1(packet("capital"))) << seconds;
    }
}

// A document asked only for its packet has the XMP lines a full read has, wherever they come from: the
// packet segment over the EXIF data's XMP tag, the side file when the segment is empty.
TEST(TifRead, PacketOnlyReadGivesTheXmpOfAFullRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTiffBuilder b(false);
    b.Directories = {{{b.Ascii(271, "Maker"), b.Undefined(700, "<inexif/>")}}};
    const QByteArray exif = ExifSegment(b.Build());
    const auto packetSegment = [](const QByteArray& text) {
        return Segment(0xFFE1, JpgMarkerIdentifier(jaXmpApp) + text);
    };
    const struct {
        const char* Name;
        QByteArray Segments;
        QByteArray Side;
        QStringList Expected;
    } cases[] = {
        {"both.jpg", exif + packetSegment("<segment/>\n<two/>"), "<side/>", {"<segment/>", "<two/>"}},
        {"empty-segment.jpg", exif + packetSegment(""), "<side/>", {"<side/>"}},
        {"exif-only.jpg", exif, "<side/>", {"<inexif/>"}},
        {"segment-only.jpg", packetSegment("<segment/>"), {}, {"<segment/>"}},
        {"nothing.jpg", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QLatin1String(c.Name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(JpegWith(c.Segments));
        out.close();
        if (!c.Side.isEmpty()) {
            QFile side(QString(file).replace(QLatin1String(".jpg"), QLatin1String(".xmp")));
            ASSERT_TRUE(side.open(QIODevice::WriteOnly));
            side.write(c.Side);
        }
        for (const bool packetOnly : {false, true}) {
            TOwnedPtr<TTif> tif(NewObject<TTif>());
            tif->FileName = file;
            tif->PacketOnly = packetOnly;
            tif->Load(true);
            EXPECT_EQ(tif->XMPData()->List(), c.Expected) << c.Name << (packetOnly ? " packet only" : "");
        }
    }
}

// ---- Maker notes ----

// One row of the make table: the note as the make writes it, the sub-format and one tag it must give.
struct TNoteCase {
    const char* Make;
    std::function<QByteArray(int64_t)> Note;
    const char* IFDType;
    int Tag;              // 0: no tags
    const char* Text;     // the tag's text (an ASCII value of over four bytes)
    bool Motorola = true;
};

QByteArray Header(const char* bytes, int size) { return QByteArray(bytes, size); }

std::vector<TEntry> NoteEntries(bool motorola)
{
    TTiffBuilder b(motorola);
    return {b.Ascii(6, "Note text value"), b.Long(16, {0x80000001})};
}

std::vector<TNoteCase> NoteCases()
{
    const auto enclosing = [](QByteArray header, bool motorola) {
        return [header, motorola](int64_t at) {
            return header + NoteDirectory(motorola, NoteEntries(motorola), header.size(), at);
        };
    };
    const auto selfContained = [](QByteArray header, bool motorola, int64_t base) {
        return [header, motorola, base](int64_t) {
            return header + NoteDirectory(motorola, NoteEntries(motorola), header.size(), -base);
        };
    };
    const auto fixed = [](QByteArray bytes) { return [bytes](int64_t) { return bytes; }; };
    QByteArray fuji = Header("FUJIFILM\x0C\0\0\0", 12);
    const auto nikonTiff = [](int64_t) {
        TTiffBuilder b(false);
        b.Directories = {{NoteEntries(false)}};
        return Header("Nikon\0\x02\x10\0\0", 10) + b.Build();
    };
    return {
        {"Canon", enclosing({}, true), "", 6, "Note text value"},
        {"OLYMPUS OPTICAL CO.,LTD", enclosing(Header("OLYMP\0\x01\0", 8), true), "", 6, "Note text value"},
        {"CASIO COMPUTER CO.,LTD.", enclosing(Header("QVC\0\0\0", 6), true), "2", 6, "Note text value"},
        {"CASIO", enclosing({}, true), "1", 6, "Note text value", true},
        {"CASIO", enclosing({}, true), "1", 6, "Note text value", false},  // Motorola whatever the file says
        {"FUJIFILM", selfContained(fuji, false, 0), "", 6, "Note text value"},
        {"SEIKO EPSON CORP.", selfContained(Header("EPSON\0\x01\0", 8), true, 0), "", 6, "Note text value"},
        {"SANYO Electric Co.,Ltd.", selfContained(Header("SANYO\0\x01\0", 8), true, 0), "", 6, "Note text value"},
        {"Minolta Co., Ltd.", fixed(Header("MLY0123456789", 13)), "1", 0, nullptr},
        {"KONICA MINOLTA", fixed(Header("KC01234567", 10)), "2", 0, nullptr},
        {"Minolta", fixed(Header("+M+M+M+M0000", 12)), "3", 0, nullptr},
        {"Minolta", fixed(Header("MINOLTA0000", 11)), "4", 0, nullptr},
        {"Minolta", enclosing({}, true), "5", 6, "Note text value"},
        {"NIKON CORPORATION", nikonTiff, "3", 6, "Note text value"},
        {"NIKON", enclosing(Header("Nikon\0\x01\0", 8), true), "1", 6, "Note text value"},
        {"NIKON", enclosing({}, true), "2", 6, "Note text value"},
        {"PENTAX Corporation", selfContained({}, true, 0), "", 6, "Note text value"},
        // Notes too short for their make's header read nothing.
        {"CASIO", fixed("QVC\0\0"), "", 0, nullptr},
        {"NIKON", fixed(Header("Nikon\0", 6)), "", 0, nullptr},
        {"Minolta", fixed("MLY0123"), "", 0, nullptr},
    };
}

TEST(TifRead, MakerNotesOfEveryForm)
{
    int n = 0;
    for (const TNoteCase& c : NoteCases()) {
        const QString file = WriteScratch(QStringLiteral("note%1.jpg").arg(n++), JpegWithMakerNote(c.Make, c.Note, c.Motorola));
        const auto tif = LoadTif(file);
        const TTifIFD* notes = tif->MakerNotes();
        const std::string what = std::string(c.Make) + " " + c.IFDType + (c.Motorola ? " MM" : " II");
        EXPECT_EQ(notes->CameraMake, QLatin1String(c.Make)) << what;
        EXPECT_EQ(notes->IFDType, QLatin1String(c.IFDType)) << what;
        if (!c.Tag) {
            EXPECT_EQ(notes->Tags()->Count(), 0) << what;
            continue;
        }
        ASSERT_NE(notes->FindTag(c.Tag), nullptr) << what;
        EXPECT_EQ(notes->FindTag(c.Tag)->Value().ToString(), QLatin1String(c.Text)) << what;
        EXPECT_EQ(notes->FindTag(16)->Value().ToInt64(), 0x80000001LL) << what;
        if (QLatin1String(c.Make) == QLatin1String("Canon"))  // formatted with the Canon table
            EXPECT_EQ(tif->TagValue(6, TTifIFDTypes{itMakerNotes}), QLatin1String(c.Text));
        // Quick reading leaves the notes alone.
        EXPECT_EQ(LoadTif(file, true)->MakerNotes()->Tags()->Count(), 0) << what;
    }
}

// ---- Photoshop resources and IIM datasets ----

TEST(TifRead, ResourceBlocksWithOddSizesEvenNamesAndTrailingBytes)
{
    const QByteArray iim = Dataset(1, 90, "\x1B%G") + Dataset(2, 25, "a") + Dataset(2, 25, "b ") + Dataset(2, 25, "c") +
                           Dataset(2, 105, "One") + Dataset(2, 105, "Two") + Dataset(2, 0, "zero") +
                           Dataset(2, 120, "cut off");
    const QByteArray stream = ResourceBlock(1028, {}, iim.left(iim.size() - 3)) + ResourceBlock(1000, "ab", "12345") +
                              ResourceBlock(1001, "abc", "xy") + ResourceBlock(1060, "", "<x/>", false) + "tail";
    QBuffer buffer;
    buffer.setData(QByteArray("head") + stream);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    TOwnedPtr<TIPTCResources> resources(NewObject<TIPTCResources>());
    resources->ParseFromStream(&buffer, tboMotorola);
    ASSERT_EQ(resources->Count(), 4);
    EXPECT_EQ(resources->Items(0)->ResourceName, QString(QChar(0)));
    EXPECT_EQ(resources->Items(1)->ResourceName, QStringLiteral("ab"));
    EXPECT_EQ(resources->Items(1)->Data, QByteArray("12345\0", 6));  // the pad byte is read with an odd size
    EXPECT_EQ(resources->Items(2)->ResourceName, QStringLiteral("abc"));
    EXPECT_EQ(resources->Items(2)->Data, QByteArray("xy"));
    EXPECT_EQ(resources->Items(3)->Code, 1060);
    EXPECT_EQ(buffer.peek(4), QByteArray("tail"));  // 1060's even size needs no pad: "tail" is no block
    // A size past the end is cut to the stream.
    QBuffer cut;
    cut.setData(ResourceBlock(1028, "", "abcdef").left(16));
    cut.open(QIODevice::ReadOnly);
    resources->Clear();
    resources->ParseFromStream(&cut, tboMotorola);
    ASSERT_EQ(resources->Count(), 1);
    EXPECT_EQ(resources->Items(0)->Data, QByteArray("abcd"));

    // Record 2 only; repetitions of 25 join (trimmed before each join); two 105s stay two; 0, the record
    // version, is kept as its bytes; the record-1 dataset stays in the resource's bytes.
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    TIPTCResource* iptc = tif->IPTCResources()->Add();
    iptc->Code = 1028;
    iptc->Data = iim.left(iim.size() - 3);
    tif->LoadResources();
    const TTifTags* tags = tif->IPTCIFD()->Tags();
    ASSERT_EQ(tags->Count(), 5);
    EXPECT_EQ(tags->Items(0)->Value().ToString(), QStringLiteral("a,b,c"));
    EXPECT_EQ(tags->Items(1)->Value().ToString(), QStringLiteral("One"));
    EXPECT_EQ(tags->Items(2)->Value().ToString(), QStringLiteral("Two"));
    EXPECT_EQ(tags->Items(3)->TagNumber, 0);
    EXPECT_EQ(tags->Items(3)->Data, QByteArray("zero"));
    EXPECT_EQ(tags->Items(4)->TagNumber, 120);
    EXPECT_EQ(tags->Items(4)->Value().ToString(), QStringLiteral("cut "));
    EXPECT_EQ(tags->Items(0)->IptcRepeats, (QList<QByteArray>{"a", "b ", "c"})) << "each keyword's bytes as read";
    EXPECT_TRUE(iptc->Data.startsWith(Dataset(1, 90, "\x1B%G")));
}

// IPTC text goes back as it was read: a no-op write changes no byte (keywords holding commas, the record
// version, UTF-8 and legacy text alike); text that needs UTF-8 is written so, declared by 1:90.
TEST(TifRead, IptcTextKeepsItsBytesAndDeclaresUtf8)
{
    const QByteArray utf8Marker = Dataset(1, 90, "\x1B%G");
    const struct {
        const char* Case;
        QByteArray Iim;
    } unchanged[] = {
        {"UTF-8", utf8Marker + Dataset(2, 0, QByteArray("\0\x04", 2)) + Dataset(2, 25, "Smith, John") +
                      Dataset(2, 25, "\xC5\x81\xC3\xB3" "d\xC5\xBA") + Dataset(2, 90, "Z\xC3\xBCrich")},
        {"legacy Latin-1", Dataset(2, 0, QByteArray("\0\x02", 2)) + Dataset(2, 25, "Z\xFCrich") + Dataset(2, 25, "a,b")},
        {"one keyword with a comma", Dataset(2, 25, "Smith, John")},
    };
    for (const auto& c : unchanged) {
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        TIPTCResource* iptc = tif->IPTCResources()->Add();
        iptc->Code = 1028;
        iptc->Data = c.Iim;
        tif->LoadResources();
        iptc->ParseFromIFD(tif->IPTCIFD(), tboMotorola);
        EXPECT_EQ(iptc->Data.toHex(' ').toStdString(), c.Iim.toHex(' ').toStdString()) << c.Case;
    }

    // A UTF-8 value put into a record without the declaration: 1:90 is added; with the declaration, a text
    // held in the Windows code page is written as UTF-8.
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    TIPTCResource* iptc = tif->IPTCResources()->Add();
    iptc->Code = 1028;
    iptc->Data = Dataset(2, 5, "Title");
    tif->LoadResources();
    tif->IPTCIFD()->FindTag(5)->SetValue(QStringLiteral("\u0141\u00f3d\u017a"));
    iptc->ParseFromIFD(tif->IPTCIFD(), tboMotorola);
    EXPECT_EQ(iptc->Data.toHex(' ').toStdString(), (utf8Marker + Dataset(2, 5, "\xC5\x81\xC3\xB3" "d\xC5\xBA")).toHex(' ').toStdString());
    iptc->Data = utf8Marker + Dataset(2, 90, "Bern");
    tif->IPTCIFD()->Tags()->Clear();
    tif->LoadResources();
    tif->IPTCIFD()->FindTag(90)->SetValue(QStringLiteral("Z\u00fcrich"));  // held as Windows-1252
    iptc->ParseFromIFD(tif->IPTCIFD(), tboMotorola);
    EXPECT_EQ(iptc->Data.toHex(' ').toStdString(), (utf8Marker + Dataset(2, 90, "Z\xC3\xBCrich")).toHex(' ').toStdString());
    // An edited keyword list is split at its commas again.
    iptc->Data = Dataset(2, 25, "a") + Dataset(2, 25, "b");
    tif->IPTCIFD()->Tags()->Clear();
    tif->LoadResources();
    tif->IPTCIFD()->FindTag(25)->SetValue(QStringLiteral("a,b,c"));
    iptc->ParseFromIFD(tif->IPTCIFD(), tboMotorola);
    EXPECT_EQ(iptc->Data, Dataset(2, 25, "a") + Dataset(2, 25, "b") + Dataset(2, 25, "c"));
}

TEST(TifRead, PhotoshopFileResourcesAndTheirXmp)
{
    const QByteArray psd = SmallPsd();
    const auto tif = LoadTif(WriteScratch(QStringLiteral("built.psd"), psd));
    EXPECT_EQ(tif->IPTCIFD()->FindTag(5)->Value().ToString(), QStringLiteral("Title"));
    EXPECT_EQ(tif->XMPData()->List(), QStringList({QStringLiteral("<a/>"), QStringLiteral("<b/>")}));
}

// What a load found: every directory's tags (number and bytes), the IPTC tags and the XMP lines.
QStringList LoadedSignature(const TTif& tif)
{
    QStringList out;
    const auto dir = [&](const QString& name, const TTifIFD* ifd) {
        if (!ifd) return;
        for (int i = 0; i < ifd->Tags()->Count(); ++i) {
            const TTifTag* tag = ifd->Tags()->Items(i);
            out << name + QLatin1Char(':') + QString::number(tag->TagNumber) + QLatin1Char('=') +
                       QString::fromLatin1(tag->Data.toHex());
        }
    };
    for (int i = 0; i < tif.IFDs()->Count(); ++i) dir(QStringLiteral("ifd%1").arg(i), tif.IFDs()->Items(i));
    dir(QStringLiteral("exif"), tif.ExifIFD());
    dir(QStringLiteral("iptc"), tif.IPTCIFD());
    out << tif.XMPData()->List();
    return out;
}

// Files are read through a window of their bytes: segments before, across and after its edges, large
// segments and files cut inside a segment load exactly as the same bytes from memory do.
TEST(TifRead, FilesLoadAsTheirBytesDoFromMemory)
{
    const QByteArray jpeg = SmallJpeg();
    const QByteArray xmp = Segment(0xFFE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>");
    const auto comment = [](int size) { return Segment(0xFFFE, QByteArray(size, 'c')); };
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    std::vector<TCase> cases = {
        {"small.jpg", jpeg.left(2) + xmp + jpeg.mid(2)},
        {"after-window.jpg", jpeg.left(2) + comment(65500) + xmp + jpeg.mid(2)},
        {"across-window.jpg", jpeg.left(2) + comment(65536 - 2 - 4 - 40) + jpeg.mid(2) + xmp},
        {"large-segments.jpg", jpeg.left(2) + comment(65000) + comment(65000) + comment(30000) + xmp + jpeg.mid(2)},
        {"cut.jpg", (jpeg.left(2) + comment(65500) + jpeg.mid(2) + xmp).chopped(10)},
        {"small.tif", SmallTiff()},
        {"small.psd", SmallPsd()},
    };
    // Every segment edge and every small read once at the window's last bytes.
    for (int size = 65533 - 420; size <= 65533; ++size)  // a segment holds at most 65533 bytes
        cases.push_back({nullptr, jpeg.left(2) + comment(size) + jpeg.mid(2) + xmp});
    // The same at the end of the first, smaller window, and of the window read after it.
    for (int size = 16384 - 420; size <= 16384 + 8; ++size)
        cases.push_back({nullptr, jpeg.left(2) + comment(size) + jpeg.mid(2) + xmp});
    // (The second window starts at the second comment's payload, 16010, and ends at 81546.)
    for (int size = 25532 - 400; size <= 25532 + 8; ++size)
        cases.push_back({nullptr, jpeg.left(2) + comment(16000) + comment(40000) + comment(size) + jpeg.mid(2) + xmp});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TCase& c = cases[i];
        const QByteArray name = c.Name ? QByteArray(c.Name) : "edge" + QByteArray::number(qulonglong(i)) + ".jpg";
        c.Name = name.constData();
        const QString file = WriteScratch(QString::fromLatin1(name), c.Bytes);
        TOwnedPtr<TTif> fromFile = LoadTif(file);
        QBuffer buffer;
        buffer.setData(c.Bytes);
        buffer.open(QIODevice::ReadOnly);
        TOwnedPtr<TTif> fromMemory(NewObject<TTif>());
        fromMemory->LoadFromStream(buffer, QFileInfo(file).suffix(), false, false);
        const QStringList expected = LoadedSignature(*fromMemory);
        EXPECT_GT(expected.size(), 1) << c.Name;
        EXPECT_EQ(LoadedSignature(*fromFile), expected) << c.Name;
    }
}

}  // namespace
}  // namespace brs::test
