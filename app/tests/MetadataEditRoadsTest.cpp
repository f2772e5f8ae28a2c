// What the metadata edits outside the image properties dialog write: the IPTC editor's list written back,
// and the Exif window's comment and date. Each edit, on a photo whose EXIF, IPTC and XMP hold values of
// their own, changes the field the user edited and its mirrors, and nothing else exiftool reads.
#include "catalog/tests/CatalogFilesSupport.h"
#include "metadata/tests/PeerReadings.h"
#include "model/tests/ExifTestSupport.h"

#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace brs::test {
namespace {

// exiftool's reading of every tag but the file's layout and the marks of the tool.
TReading Reading(const QString& File)
{
    return ExiftoolTags(File, {"JFIF:", "XMP-x:XMPToolkit", "IFD1:ThumbnailOffset", "IFD1:ThumbnailLength"});
}

struct TEditRow {
    const char* Name;
    std::function<bool(TImageItem&)> Edit;  // true when the road says it wrote
    QStringList Changed;                    // exiftool's tags, by hand
    QMap<QString, QString> Values;          // tags and the value they read afterwards
};

class MetadataEditRoads : public CatalogFilesTest {};

TEST_F(MetadataEditRoads, EachEditChangesItsFieldAndItsMirrorsOnly)
{
    // The IPTC editor's write names the program, and puts the photo date the EXIF records into Date Created
    // (and so into the packet's creation date) when the file holds none.
    const QStringList program{"IPTC:OriginatingProgram", "IPTC:ProgramVersion", "IPTC:DateCreated", "IPTC:TimeCreated",
                              "XMP-photoshop:DateCreated"};
    const auto iptcEdit = [](const char* Name, const char* Value) {
        return [=](TImageItem& Image) {
            TIPTCTags tags;
            tags.ReadFromFile(Image.FileName, false);
            tags.UpdateIPTCValue(QLatin1String(Name), QString::fromUtf8(Value));
            return tags.WriteToFile(Image.FileName);
        };
    };
    const TEditRow rows[] = {
        {"IPTC editor, City", iptcEdit("City", "Lausanne"), QStringList{"IPTC:City", "XMP-photoshop:City"} + program,
         {{"IPTC:City", "Lausanne"}, {"XMP-photoshop:City", "Lausanne"}, {"IPTC:DateCreated", "2020:01:02"}}},
        {"IPTC editor, a keyword added", iptcEdit("Keywords", "lake,Ouchy"),
         QStringList{"IPTC:Keywords", "XMP-dc:Subject"} + program,
         {{"XMP-dc:Subject", "lake, pier, Ouchy"}}},
        {"IPTC editor, the caption", iptcEdit("ImageCaption", "Lake at night"),
         QStringList{"IPTC:Caption-Abstract", "XMP-dc:Description", "IFD0:ImageDescription", "IFD0:Software"} + program,
         {{"IPTC:Caption-Abstract", "Lake at night"}, {"XMP-dc:Description", "Lake at night"},
          {"IFD0:ImageDescription", "Lake at night"}}},
        {"Exif window, the comment", [](TImageItem& Image) { return Image.WriteExifComment(QStringLiteral("New comment")); },
         {"ExifIFD:UserComment", "IFD0:Software"}, {{"ExifIFD:UserComment", "New comment"}}},
        {"Exif window, the date",
         [](TImageItem& Image) { return Image.WriteExifDateTime(EncodeDate(2021, 6, 7) + EncodeTime(8, 9, 10, 0)); },
         {"IFD0:ModifyDate", "ExifIFD:DateTimeOriginal", "IFD0:Software"},
         {{"IFD0:ModifyDate", "2021:06:07 08:09:10"}, {"ExifIFD:DateTimeOriginal", "2021:06:07 08:09:10"}}},
    };
    const QStringList fixture{
        "-IFD0:Make=Camera",          "-IFD0:ModifyDate=2020:01:02 03:04:05", "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05",
        "-ExifIFD:UserComment=Old comment", "-IFD0:ImageDescription=Lake at dusk", "-IPTC:Caption-Abstract=Lake at dusk",
        "-XMP-dc:Description=Lake at dusk", "-IPTC:City=Bern", "-XMP-photoshop:City=Bern", "-IPTC:Keywords=lake",
        "-XMP-dc:Subject=lake",       "-XMP-dc:Subject=pier",  "-IPTC:ObjectName=Harbour", "-XMP-dc:Title=Harbour",
        "-IFD0:Artist=Ann Example",   "-IPTC:By-line=Ann Example", "-XMP-dc:Creator=Ann Example"};
    int n = 0;
    for (const TEditRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = Jpeg(QStringLiteral("edit%1.jpg").arg(n++), 32, 24);
        SetTags(file, fixture);
        const TReading before = Reading(file);
        ASSERT_EQ(before.value(QStringLiteral("ExifIFD:UserComment")), QStringList{"Old comment"});
        TOwnedPtr<TImageItem> image = Record(file);
        ASSERT_TRUE(row.Edit(*image));
        const TReading after = Reading(file);
        QStringList expected = row.Changed;
        expected.sort();
        EXPECT_EQ(ChangedKeys(before, after), expected);
        for (auto it = row.Values.cbegin(); it != row.Values.cend(); ++it)
            EXPECT_EQ(after.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
    }
}

// exiv2 -pa: key to values, the layout of the EXIF block left out.
TReading Exiv2Reading(const QString& File)
{
    static const QRegularExpression line(QStringLiteral(R"(^(\S+)\s+\S+\s+\d+\s?(.*)$)"));
    static const QSet<QString> layout{"Exif.Image.ExifTag", "Exif.Thumbnail.JPEGInterchangeFormat"};
    TReading reading;
    const QString text = QString::fromUtf8(RunPeerTool(QStringLiteral("exiv2"), {QStringLiteral("-pa"), File}));
    for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = line.match(row); m.hasMatch() && !layout.contains(m.captured(1))) reading[m.captured(1)] << m.captured(2).trimmed();
    return reading;
}

struct TDateRow {
    const char* Name;
    QStringList Tags;                  // exiftool's assignments besides the EXIF dates
    QMap<QString, QString> Exiftool;   // every tag exiftool reads changed, with its value afterwards
    QMap<QString, QString> Exiv2;      // every key exiv2 reads changed, with its value afterwards
};

// The Exif window's date: the new moment goes into the creation dates the file's IPTC and XMP already hold,
// each keeping the zone it stated; a mirror the file lacks is not made.
TEST_F(MetadataEditRoads, TheExifWindowsDateReachesTheMirrorsTheFileHoldsAndMakesNoOther)
{
    const QMap<QString, QString> exifDates{{"IFD0:ModifyDate", "2021:06:07 08:09:10"},
                                           {"ExifIFD:DateTimeOriginal", "2021:06:07 08:09:10"},
                                           {"IFD0:Software", "*"}};
    const QMap<QString, QString> exiv2Dates{{"Exif.Image.DateTime", "2021:06:07 08:09:10"},
                                            {"Exif.Photo.DateTimeOriginal", "2021:06:07 08:09:10"},
                                            {"Exif.Image.Software", "*"}};
    const auto with = [](QMap<QString, QString> Base, const QMap<QString, QString>& More) {
        Base.insert(More);
        return Base;
    };
    const TDateRow rows[] = {
        {"every mirror, IPTC and XMP with zones",
         {"-IPTC:DateCreated=2020:01:02", "-IPTC:TimeCreated=03:04:05+02:00",
          "-XMP-photoshop:DateCreated=2020:01:02 03:04:05+02:00", "-XMP-xmp:CreateDate=2020:01:02 03:04:05-05:00",
          "-XMP-exif:DateTimeOriginal=2020:01:02 03:04:05Z", "-XMP-xmp:ModifyDate=2020:01:02 03:04:05"},
         with(exifDates, {{"IPTC:DateCreated", "2021:06:07"},
                          {"IPTC:TimeCreated", "08:09:10+02:00"},
                          {"XMP-photoshop:DateCreated", "2021:06:07 08:09:10+02:00"},
                          {"XMP-xmp:CreateDate", "2021:06:07 08:09:10-05:00"},
                          {"XMP-exif:DateTimeOriginal", "2021:06:07 08:09:10Z"},
                          {"XMP-xmp:ModifyDate", "2021:06:07 08:09:10"}}),
         with(exiv2Dates, {{"Iptc.Application2.DateCreated", "2021-06-07"},
                           {"Iptc.Application2.TimeCreated", "08:09:10+02:00"},
                           {"Xmp.photoshop.DateCreated", "2021-06-07T08:09:10+02:00"},
                           {"Xmp.xmp.CreateDate", "2021-06-07T08:09:10-05:00"},
                           {"Xmp.exif.DateTimeOriginal", "2021:06:07 08:09:10"},  // exiv2 shows it as EXIF
                           {"Xmp.xmp.ModifyDate", "2021-06-07T08:09:10"}})},
        {"IPTC date without a time, XMP creation date without a zone",
         {"-IPTC:DateCreated=2020:01:02", "-XMP-photoshop:DateCreated=2020:01:02 03:04:05"},
         with(exifDates, {{"IPTC:DateCreated", "2021:06:07"}, {"XMP-photoshop:DateCreated", "2021:06:07 08:09:10"}}),
         with(exiv2Dates, {{"Iptc.Application2.DateCreated", "2021-06-07"},
                           {"Xmp.photoshop.DateCreated", "2021-06-07T08:09:10"}})},
        {"XMP of its own, no IPTC", {"-XMP-photoshop:DateCreated=2020:01:02", "-XMP-dc:Title=Harbour"},
         with(exifDates, {{"XMP-photoshop:DateCreated", "2021:06:07 08:09:10"}}),
         with(exiv2Dates, {{"Xmp.photoshop.DateCreated", "2021-06-07T08:09:10"}})},
        {"IPTC of its own, no XMP", {"-IPTC:DateCreated=2020:01:02", "-IPTC:TimeCreated=03:04:05-03:00", "-IPTC:City=Bern"},
         with(exifDates, {{"IPTC:DateCreated", "2021:06:07"}, {"IPTC:TimeCreated", "08:09:10-03:00"}}),
         with(exiv2Dates, {{"Iptc.Application2.DateCreated", "2021-06-07"},
                           {"Iptc.Application2.TimeCreated", "08:09:10-03:00"}})},
        {"no mirror at all", {"-IFD0:Artist=Ann Example"}, exifDates, exiv2Dates},
    };
    const auto expect = [](const TReading& Before, const TReading& After, const QMap<QString, QString>& Changed) {
        EXPECT_EQ(ChangedKeys(Before, After), Changed.keys());
        for (auto it = Changed.cbegin(); it != Changed.cend(); ++it)
            if (it.value() != QLatin1String("*"))
                EXPECT_EQ(After.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
    };
    int n = 0;
    for (const TDateRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = Jpeg(QStringLiteral("date%1.jpg").arg(n++), 32, 24);
        SetTags(file, QStringList{"-IFD0:Make=Camera", "-IFD0:ModifyDate=2020:01:02 03:04:05",
                                  "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05"} + row.Tags);
        const TReading before = Reading(file), exiv2Before = Exiv2Reading(file);
        TOwnedPtr<TImageItem> image = Record(file);
        ASSERT_TRUE(image->WriteExifDateTime(EncodeDate(2021, 6, 7) + EncodeTime(8, 9, 10, 0)));
        {
            SCOPED_TRACE("exiftool");
            expect(before, Reading(file), row.Exiftool);
        }
        {
            SCOPED_TRACE("exiv2");
            expect(exiv2Before, Exiv2Reading(file), row.Exiv2);
        }
    }
}

}  // namespace
}  // namespace brs::test
