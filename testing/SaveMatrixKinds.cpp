// The kinds of files of the save matrices, the files made of them and the oracles that read results back.
#include "testing/SaveMatrixKinds.h"
#include "testing/PeerTool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace brs::test {

namespace {

// Holds one path for the whole process and hands it out by reference: WriteMarksConfig assigns it
// and WithMarksConfig reads it. It starts empty, and as long as it is empty exiftool runs without
// the config, so WriteMarksConfig has to come before MakeKind or Tags deals with marks.tif.
QString& MarksConfig()
{
    static QString file;
    return file;
}

QByteArray Exiftool(const QStringList& Arguments) { return RunPeerTool(QStringLiteral("exiftool"), Arguments); }

// A TIFF of 8 x 6 RGB pixels in one strip whose XMP (tag 700, BYTE) has an odd length and lies at an odd
// offset, as some writers leave it: little-endian, the directory's entries in tag order.
QByteArray OddXmpTiff()
{
    QByteArray xmp = QByteArrayLiteral(
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Odd</rdf:li>"
        "</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    // A space after the packet is harmless white space, and it turns an even length into an odd
    // one, whatever the text above is edited to.
    if (xmp.size() % 2 == 0) xmp.append(' ');
    // The header takes 8 bytes, the directory 2 + 10 * 12 + 4, so bitsAt is 134. The three bit
    // depths take 6 bytes and one filler byte follows, so xmpAt is 141, which is odd. An odd
    // packet length then puts the strip at an even offset. The bytes appended below must follow
    // exactly this order and these sizes.
    const int entries = 10, bitsAt = 8 + 2 + entries * 12 + 4, xmpAt = bitsAt + 6 + 1, stripAt = xmpAt + int(xmp.size());
    const int strip = 8 * 6 * 3;
    // Byte order mark, the number 42 and the offset 8 of the first directory. The length is passed
    // because the literal holds zero bytes.
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](int V) { bytes.append(char(V & 0xff)).append(char((V >> 8) & 0xff)); };
    const auto put32 = [&](int V) { put16(V & 0xffff), put16((V >> 16) & 0xffff); };
    // A single SHORT (type 3) sits in the first two bytes of the four-byte value field and is
    // padded with zeros. Everything else is written as 32 bits: a LONG itself, or the offset of
    // data too long for the field, such as the three bit depths (6 bytes) and the XMP.
    const auto entry = [&](int Tag, int Type, int Count, int Value) {
        put16(Tag), put16(Type), put32(Count);
        if (Type == 3 && Count == 1) put16(Value), put16(0);
        else put32(Value);
    };
    put16(entries);
    // The calls here and on the next line must stay in ascending tag order and number exactly
    // `entries`, because the count is already written and all later offsets rest on it.
    entry(256, 3, 1, 8), entry(257, 3, 1, 6), entry(258, 3, 3, bitsAt), entry(259, 3, 1, 1), entry(262, 3, 1, 2);
    entry(273, 4, 1, stripAt), entry(277, 3, 1, 3), entry(278, 3, 1, 6), entry(279, 4, 1, strip), entry(700, 1, int(xmp.size()), xmpAt);
    // Zero as the offset of the next directory: the file has one picture.
    put32(0);
    put16(8), put16(8), put16(8);
    bytes.append('\0');  // the packet starts at an odd offset
    bytes.append(xmp);
    for (int i = 0; i < strip; ++i) bytes.append(char(i % 3 == 0 ? 0xc0 : 0x20));
    return bytes;
}

const QString AdobeRgb = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
// The sides differ, so a turn by a quarter shows in the size: with Orientation 6 or 8 the 64 x 48
// pixels are shown as 48 x 64.
const QStringList Landscape = {"-size", "64x48", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 15,11", "-depth", "8"};

const QString SoftwareKey = QStringLiteral("IFD0:Software");

}  // namespace

// Goes by the group that exiftool's -G1 puts before the colon, so keys must come from Tags or be
// spelled like its keys. IFD0:Make is true; XMP-dc:Title, IPTC:City and
// ICC-header:ProfileDescription are false. Both checks use it to decide which Software value to
// expect.
bool IsExifKey(const QString& Key)
{
    return Key.startsWith(u"IFD0:") || Key.startsWith(u"ExifIFD:") || Key.startsWith(u"GPS:") || Key.startsWith(u"IFD1:");
}

// An unreadable file gives an empty array, which never equals the 32 bytes of a real digest.
QByteArray Sha256(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Gives tag 0x9c40 of IFD0 a name and makes it writable as a string, so that exiftool can both set
// and list it as AnnotationMarks. The file must stay in Folder as long as MakeKind, Tags or the
// checks are called, since each later exiftool run that goes through WithMarksConfig reads it
// again.
void WriteMarksConfig(const QString& Folder)
{
    MarksConfig() = Folder + QStringLiteral("/marks.config");
    QFile config(MarksConfig());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("%Image::ExifTool::UserDefined = ('Image::ExifTool::Exif::Main' => {\n"
                 "    0x9c40 => { Name => 'AnnotationMarks', Writable => 'string', WriteGroup => 'IFD0' },\n});\n1;\n");
}

// exiftool accepts -config only as its first option, so it goes in front of the caller's arguments
// and nothing may be put before the result.
QStringList WithMarksConfig(const QStringList& Arguments)
{
    return MarksConfig().isEmpty() ? Arguments : QStringList{"-config", MarksConfig()} + Arguments;
}

// The options fix the form the checks rely on: -G1 gives keys such as IFD0:Make, and -n gives raw
// values, so Orientation is the number 6 and not a phrase. exiftool's JSON is an array with one
// object a file; output that does not parse gives an empty object.
QJsonObject Tags(const QString& File)
{
    const QJsonArray all = QJsonDocument::fromJson(Exiftool(WithMarksConfig({"-j", "-G1", "-n", "-a", File}))).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

QList<TKind> Kinds()
{
    // A row gives the name, convert's arguments, exiftool's assignments, the keys a save must
    // carry over, then what any save loses and what only a target other than TIFF loses. Where the
    // assignments begin with -all=, exiftool first clears what convert wrote, so xmponly.jpg holds
    // XMP but no EXIF data. An empty list of kept keys means CheckPictureSave compares none of
    // them.
    return {
        {"camera.jpg", Landscape + QStringList{"-profile", AdobeRgb},
         {"-Make=Velkin", "-Model=V1", "-Software=Velkin Firmware 1.2", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06",
          "-ExifIFD:ExposureTime=0.01", "-GPSLatitude=47.5", "-GPSLatitudeRef=N", "-GPSLongitude=8.5", "-GPSLongitudeRef=E",
          "-IPTC:Keywords=harbour", "-XMP-dc:Title=Harbour", "-ThumbnailImage<=@THUMB@"},
         {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime", "GPS:GPSLatitude",
          "GPS:GPSLongitude", "IPTC:Keywords", "XMP-dc:Title", "ICC-header:ProfileDescription"},
         ""},
        {"main.jpg", Landscape, {"-all=", "-IFD0:Artist=Ann", "-IFD0:Copyright=(c) Ann", "-IFD0:Make=Velkin"},
         {"IFD0:Artist", "IFD0:Copyright", "IFD0:Make"}, ""},
        {"xmponly.jpg", Landscape, {"-all=", "-XMP-dc:Title=Only", "-XMP-dc:Creator=Ann"}, {"XMP-dc:Title", "XMP-dc:Creator"}, ""},
        {"iptconly.jpg", Landscape, {"-all=", "-IPTC:Keywords=quay", "-IPTC:City=Bern"}, {"IPTC:Keywords", "IPTC:City"}, ""},
        {"turned6.jpg", Landscape, {"-all=", "-IFD0:Orientation=6", "-IFD0:Software=Editor 7", "-ExifIFD:ExposureTime=0.01"},
         {"ExifIFD:ExposureTime"}, ""},
        {"turned8.jpg", Landscape, {"-all=", "-IFD0:Orientation=8", "-IFD0:Artist=Ann"}, {"IFD0:Artist"}, ""},
        {"pages.tif", {"-size", "32x24", "xc:red", "xc:green", "xc:blue", "-depth", "8"},
         {"-IFD0:ModifyDate=2020:01:02 03:04:05", "-IFD0:Artist=Ann", "-IFD0:Software=Scanner 3", "-XMP-dc:Title=Pages"}, {},
         "3 pages"},
        {"deep.tif", {"-size", "32x24", "gradient:red-blue", "-depth", "16"}, {"-IFD0:Orientation=6", "-IFD0:Artist=Ann"},
         {}, "16-bit samples"},
        {"deep.png", {"-size", "32x24", "gradient:red-blue", "-depth", "16"}, {}, {}, "16-bit samples"},
        {"alpha.png", {"-size", "32x24", "gradient:rgba(255,0,0,0.2)-rgba(0,0,255,0.9)", "-depth", "8"}, {}, {}, "transparency"},
        {"frames.gif", {"-size", "32x24", "xc:red", "xc:green", "xc:blue"}, {}, {}, "3 frames"},
        {"marks.tif", {"-size", "32x24", "xc:red", "-depth", "8"}, {"-IFD0:AnnotationMarks=Line 2 2 20 14; Text 4 4 Pier", "-IFD0:Artist=Ann"},
         {"IFD0:AnnotationMarks", "IFD0:Artist"}, "", "annotation marks"},
        {"oddxmp.tif", {}, {}, {"XMP-dc:Title"}, "", "", &OddXmpTiff},
        {"gone.jpg", Landscape, {"-all=", "-IFD0:Artist=Ann", "-ExifIFD:ExposureTime=0.01"}, {"IFD0:Artist", "ExifIFD:ExposureTime"},
         "", "", nullptr, 'd'},
        {"cut.jpg", Landscape, {"-all=", "-IFD0:Artist=Ann", "-ExifIFD:ExposureTime=0.01"}, {"IFD0:Artist", "ExifIFD:ExposureTime"},
         "", "", nullptr, 't'},
        {"camera.png", Landscape + QStringList{"-profile", AdobeRgb, "-define", "png:color-type=2"},
         {"-IFD0:Make=Velkin", "-IFD0:Artist=Ann", "-IFD0:Software=Velkin Firmware 1.2", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06",
          "-GPS:GPSLatitude=47.5", "-GPS:GPSLatitudeRef=N", "-XMP-dc:Title=Harbour", "-XMP-dc:Creator=Ann"},
         {"IFD0:Make", "IFD0:Artist", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude", "XMP-dc:Title", "XMP-dc:Creator",
          "ICC-header:ProfileDescription"},
         ""},
    };
}

// Makes the picture first, from the kind's own bytes where it has a function for them and with
// convert otherwise, then lets exiftool write the tags into it. Folder and its subfolder out are
// created when missing. Failures are reported to the test, but the path is returned all the same.
QString MakeKind(const TKind& Kind, const QString& Folder)
{
    QDir().mkpath(Folder + "/out");
    const QString file = Folder + "/" + Kind.Name;
    if (Kind.Bytes) {
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(Kind.Bytes()) > 0);
    } else {
        RunPeerTool(QStringLiteral("convert"), QStringList(Kind.Make) << file);
    }
    // oddxmp.tif has no tags and so skips this step; a rewrite by exiftool could move its packet
    // away from the odd offset.
    if (!Kind.Tags.isEmpty()) {
        // The thumbnail must exist before exiftool runs, because the assignment with <= reads its
        // content from that file.
        const QString thumb = Folder + "/thumb.jpg";
        RunPeerTool(QStringLiteral("convert"), {"-size", "32x24", "xc:gray60", thumb});
        QStringList tags = Kind.Tags;
        tags.replaceInStrings(QStringLiteral("@THUMB@"), thumb);
        // Without -overwrite_original exiftool would leave a backup copy beside the file. With -n
        // it takes raw numbers, as in Orientation=6.
        Exiftool(WithMarksConfig(QStringList{"-q", "-overwrite_original", "-n"} + tags + QStringList{file}));
    }
    return file;
}

bool IsPng(const TKind& Kind) { return QString::fromLatin1(Kind.Name).endsWith(u".png"); }
bool IsGif(const TKind& Kind) { return QString::fromLatin1(Kind.Name).endsWith(u".gif"); }

// One line for each frame: a hash of its pixels, its size and its depth. Comparing two such lists
// notices a changed pixel as well as a lost, added or reordered page; pages.tif gives three lines.
QStringList Pictures(const QString& File)
{
    return PeerToolText(QStringLiteral("identify"), {"-format", "%# %wx%h %z\n", File}).split('\n', Qt::SkipEmptyParts);
}

// Orientations 5 to 8 include a quarter turn, so width and height change places: turned6.jpg is
// stored as 64 x 48 and gives 48 x 64. A missing tag counts as 1, upright. Only the first frame is
// measured.
QSize ShownSize(const QString& File, const QJsonObject& Tags)
{
    const QStringList size = PeerToolText(QStringLiteral("identify"), {"-format", "%w %h", File + "[0]"}).split(' ');
    const int orientation = Tags.value("IFD0:Orientation").toInt(1);
    const int w = size.value(0).toInt(), h = size.value(1).toInt();
    return orientation >= 5 && orientation <= 8 ? QSize(h, w) : QSize(w, h);
}

// Keys that may differ after a rewrite without any metadata having changed: facts about the file
// itself, values exiftool derives, and positions such as IFD0:StripOffsets. CheckEdit leaves them
// out of its comparisons.
bool Layout(const QString& Key)
{
    if (Key == u"SourceFile") return true;
    for (const char* group : {"System:", "File:", "ExifTool:", "Composite:"})
        if (Key.startsWith(QLatin1String(group))) return true;
    return Key.endsWith(u"Offset") || Key.endsWith(u"Offsets");
}

// Lets the program put its own name into XMP and IPTC when it rewrites them. A key that has
// vanished arrives as an undefined value, whose string is empty, so it is not excused and
// CheckEdit still reports it.
bool PacketStamp(const QString& Key, const QJsonValue& After)
{
    if (Key == u"XMP-xmp:CreatorTool" || Key == u"IPTC:OriginatingProgram") return After.toString().startsWith(u"Brisval");
    return Key == u"IPTC:ProgramVersion" && !After.toString().isEmpty();
}

// A JSON document holds only an array or an object, hence the wrapping. The type stays visible:
// the number 6 gives [6] and the string gives ["6"], so the two do not compare equal. A missing
// value gives (none), which lets a check expect that a key is absent.
std::string Text(const QJsonValue& Value)
{
    return Value.isUndefined() ? std::string("(none)") : QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact).toStdString();
}

// QStringLiteral takes only a literal, so BRS_VERSION_TEXT must be a macro that expands to a
// quoted string.
QString RewriteSoftware() { return QStringLiteral("Brisval %1").arg(QStringLiteral(BRS_VERSION_TEXT)); }

QString TiffWriterSoftware() { return QStringLiteral("Brisval") + QStringLiteral(" - ") + QStringLiteral("Image Batch Processor"); }

// Judges one save by its outcome. A save over the source that would lose something must be refused
// with the source untouched, and the check ends there. Any other save must have been written; then
// the shown size, the Software tag, the kept keys and the single 8-bit picture are checked against
// the source's tags read beforehand.
void CheckPictureSave(const TPictureCheck& Check)
{
    const TKind& kind = Check.Kind;
    const QString& source = Check.Source;
    const QString& target = Check.Target;
    // The paths are compared as text, so a save over the source must be given with both spelled
    // the same.
    const bool inPlace = target == source;
    const bool tiffTarget = target.endsWith(u".tif");
    // What every target loses comes first. pages.tif gives "3 pages" even for a TIFF, while
    // marks.tif gives "annotation marks" for a JPEG and nothing for a TIFF.
    const QString lost = QString::fromLatin1(*kind.Lost || tiffTarget ? kind.Lost : kind.LostOutsideTiff);
    if (inPlace && !lost.isEmpty()) {
        EXPECT_FALSE(Check.Written);
        EXPECT_EQ(Check.Error, QFileInfo(source).fileName() + " holds " + lost +
                                   ", which saving the result over it would lose. It is left as it is.");
        EXPECT_EQ(Sha256(source), Check.Original) << "the source was changed";
        return;
    }
    ASSERT_TRUE(Check.Written) << Check.Error.toStdString();
    // A save to another file may go ahead despite a loss, but it must leave the source's bytes
    // alone and name the loss in a warning.
    if (!inPlace) {
        EXPECT_EQ(Sha256(source), Check.Original) << "the source was changed";
        if (!lost.isEmpty())
            EXPECT_TRUE(Check.Warnings.contains(QFileInfo(source).fileName() + " holds " + lost + ", which " +
                                                QFileInfo(target).fileName() + " does not keep"))
                << Check.Warnings.join('\n').toStdString();
    }
    const QJsonObject& before = Check.Before;
    const QJsonObject after = Tags(target);
    // The picture shows as the source showed it (pixels turned upright carry Orientation 1).
    EXPECT_EQ(ShownSize(target, after), Check.Shown);
    if (!Check.Skip.isEmpty()) return;  // the cell's remaining properties, as the road's row says
    // The Software tag: a PNG's EXIF data is the source's own (none where it is not kept); every TIFF names
    // the program's full title, as the TIFF writer puts it (the metadata carried in and the thumbnail's
    // refresh after the save leave it); a JPEG that takes the source's EXIF data names the program as a
    // rewrite of directories does; a JPEG without EXIF data has none.
    const QStringList keys = before.keys();
    const bool exif = std::any_of(keys.begin(), keys.end(), IsExifKey);
    // The target's type is asked before the source's EXIF data, so pages.tif saved as TIFF must
    // carry the writer's title and not its own Scanner 3. An undefined value means that the tag
    // must be absent.
    const QJsonValue software = target.endsWith(u".png") ? (Check.KeepExif ? before.value(SoftwareKey) : QJsonValue(QJsonValue::Undefined))
                                : tiffTarget ? QJsonValue(TiffWriterSoftware())
                                : exif       ? QJsonValue(RewriteSoftware())
                                             : QJsonValue(QJsonValue::Undefined);
    EXPECT_EQ(Text(after.value(SoftwareKey)), Text(software)) << "IFD0:Software";
    // A PNG holds EXIF data and XMP in chunks of their own, and no IPTC datasets: a line says they were left out.
    const bool png = target.endsWith(u".png") && !inPlace;
    // Set only when the kind has an IPTC key to lose, so the warning is demanded just in those
    // cases.
    bool iptcLeftOut = false;
    // The first branch that fits decides. The cases in which a key must be gone come before the
    // comparison, which asks for the value the source had.
    for (const QString& key : kind.Kept) {
        if (png && key.startsWith(u"IPTC:")) {
            EXPECT_FALSE(after.contains(key)) << key.toStdString();
            iptcLeftOut = true;
        } else if (key == u"IFD0:AnnotationMarks" && !tiffTarget) {
            EXPECT_FALSE(after.contains(key)) << "the marks went into " << QFileInfo(target).fileName().toStdString();
        } else if (!Check.KeepExif && IsExifKey(key)) {
            EXPECT_FALSE(after.contains(key)) << key.toStdString() << " was kept";
        } else {
            EXPECT_EQ(after.value(key), before.value(key)) << key.toStdString();
        }
    }
    if (iptcLeftOut)
        EXPECT_TRUE(Check.Warnings.join('\n').contains(QStringLiteral("Can not write IPTC to this file type .png")))
            << Check.Warnings.join('\n').toStdString();
    if (png) {
        // The output is not needed: RunPeerTool itself fails the test when pngcheck exits with an
        // error.
        RunPeerTool(QStringLiteral("pngcheck"), {target});
        // No thumbnail of the picture before the save.
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailOffset")));
    }
    // The annotation tag goes only where the file had marks: never empty (which every libtiff read warns about).
    const QString marks = QStringLiteral("IFD0:AnnotationMarks");
    if (!before.contains(marks)) EXPECT_FALSE(after.contains(marks)) << "an annotation tag was written: " << Text(after.value(marks));
    // One picture of at most 8 bits is what every road writes.
    const QStringList frames = PeerToolText(QStringLiteral("identify"), {"-format", "%z\n", target}).split('\n');
    // The output arrives trimmed, so one picture gives one entry. Empty output also splits into
    // one entry, an empty string, which the depth check below then catches because it reads as 0.
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.value(0).toInt(), 8);
}

// Compares the tags before and after an edit in both directions: the requested changes must be
// there, and everything else must be as it was. The answer is false when an edit in place had
// nothing to change and the file was rightly left alone, and true when a written file was
// examined; failures are reported to the test, not through the answer.
bool CheckEdit(const TEditCheck& Check)
{
    // An empty Target stands for an edit of the source in place.
    const bool copy = !Check.Target.isEmpty();
    const QString target = copy ? Check.Target : Check.Source;
    // A copy whose edit does not apply is asserted as a copy.
    const QJsonObject changes = Check.Applies ? Check.Changes : QJsonObject();
    if (!copy && changes.isEmpty()) {
        EXPECT_EQ(Check.Recorded, QStringList());
        EXPECT_EQ(Sha256(Check.Source), Check.Original) << "the file was written";
        return false;
    }
    if (copy) {
        EXPECT_EQ(Sha256(Check.Source), Check.Original) << "the source was changed";
        EXPECT_FALSE(Check.Recorded.isEmpty());
        // filter keeps the entries that contain the target's path, so equal sizes mean that no
        // entry speaks of another file.
        EXPECT_EQ(Check.Recorded.filter(target).size(), Check.Recorded.size()) << Check.Recorded.join('\n').toStdString();
        // A copy that changes nothing is the file's bytes.
        if (changes.isEmpty()) EXPECT_EQ(Sha256(target), Check.Original) << "the copy differs from its file";
    } else {
        EXPECT_EQ(Check.Recorded, QStringList{Check.Source});
    }
    const QJsonObject& before = Check.Before;
    const QJsonObject after = Tags(target);
    // The values are compared as JSON text, so a change must give a number where exiftool prints a
    // number and a string where it prints a string.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it.value().isNull())  // any value
            EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString();
        else
            EXPECT_EQ(Text(after.value(it.key())), Text(it.value())) << it.key().toStdString();
    // The Software tag: a rewrite of the directories (an edit of an EXIF value) names the program; anything
    // else keeps the file's own.
    const QStringList changed = changes.keys();
    // Only an edit of an EXIF value counts here. After an edit of XMP or IPTC alone, the Software
    // value from before is expected.
    const bool directoriesChanged = std::any_of(changed.begin(), changed.end(), IsExifKey);
    const QJsonValue software = Check.Software == TSoftware::Rewrite && directoriesChanged ? QJsonValue(RewriteSoftware())
                                                                                           : before.value(SoftwareKey);
    EXPECT_EQ(Text(after.value(SoftwareKey)), Text(software)) << "IFD0:Software";
    // A key that disappeared reads as (none) and fails here like a changed one.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!Layout(it.key()) && it.key() != SoftwareKey && !changes.contains(it.key()) && !PacketStamp(it.key(), after.value(it.key())))
            EXPECT_EQ(Text(after.value(it.key())), Text(it.value())) << it.key().toStdString() << " changed";
    // The other direction: keys that were not there before. A non-empty Adds switches this scan
    // off, and the check for new blocks below still applies.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!*Check.Adds && !Layout(it.key()) && it.key() != SoftwareKey && !changes.contains(it.key()) && !before.contains(it.key()) &&
            !PacketStamp(it.key(), it.value()))
            ADD_FAILURE() << it.key().toStdString() << " was added: " << Text(it.value());
    if (!Check.Exiv2Keys.isEmpty()) {
        QHash<QString, QString> read;
        // exiv2 prints key, type, count and value in columns. The key is the text up to the first
        // space and the value is everything from the fourth column on, so a value with spaces
        // stays whole: "Exif.Image.Artist  Ascii  4  Ann" gives Ann. Of a repeated key the last
        // line stays.
        for (const QString& line : PeerToolText(QStringLiteral("exiv2"), {"-pa", target}).split('\n'))
            read.insert(line.section(' ', 0, 0), line.section(QRegularExpression(QStringLiteral("\\s+")), 3));
        for (const QString& key : Check.Exiv2Keys)
            EXPECT_TRUE(read.value(key).endsWith(QLatin1String(Check.Exiv2Value)))
                << "exiv2 reads " << key.toStdString() << " as " << read.value(key, "(none)").toStdString();
    }
    // A block of metadata the file did not hold (EXIF, IPTC, XMP) is written only by an edit of it.
    const auto groupOf = [](const QString& Key) {
        // All XMP namespaces form one block, so XMP-dc:Title and XMP-xmp:CreatorTool both give
        // XMP. Other groups stand for themselves: IFD0, ExifIFD and GPS are told apart.
        const QString group = Key.section(':', 0, 0);
        return group.startsWith(u"XMP-") ? QStringLiteral("XMP") : group;
    };
    QSet<QString> held, edited;
    for (const QString& key : before.keys()) held.insert(groupOf(key));
    for (const QString& key : changes.keys()) edited.insert(groupOf(key));
    for (const QString& key : after.keys())
        if (!Layout(key) && !held.contains(groupOf(key)) && !edited.contains(groupOf(key)))
            ADD_FAILURE() << "a new " << groupOf(key).toStdString() << " block was written: " << key.toStdString();
    // Holds for copies and edits in place alike: an edit of metadata must leave the pixels, sizes
    // and number of the pictures as they were.
    EXPECT_EQ(Pictures(target), Check.Pictures) << "a picture changed";
    return true;
}

}  // namespace brs::test
