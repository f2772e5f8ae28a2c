// Derived values, summaries and dumps of documents, then the transfer between documents, the embedded
// colour profile and the removal of EXIF, IPTC, XMP and thumbnails, written and checked by exiftool.
#include "TifFixtures.h"
#include "TifSample.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include "foundation/helpers/DateFormat.h"
#include "foundation/base/SysUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <cmath>

namespace brs::test {
namespace {

// A document with IFD 0 and the EXIF pointer, so that it has EXIF.
TOwnedPtr<TTif> ExifDocument()
{
    // The pointer's value is 0 because nothing is read from a file; the tests fill ExifIFD()
    // directly. They also rely on IFD 0 being there as Items(0).
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    AddTag(*tif->IFDs()->Add(), cExifTag, tdfUnsignedLong, 0);
    return tif;
}

// A date counts days, so its fraction times 86400000 is the millisecond of the day. Rounding
// matters, because a double rarely holds the fraction exactly: 12:00:00.123 should give 43200123
// and so 123, where cutting off could give 122.
int Milliseconds(TDateTime t) { return int(std::lround((t - std::floor(t)) * 86400000.0)) % 1000; }

// Orientations 6 and 8 turn the picture by a quarter and swap the sides; 3 turns it by a half and
// leaves them. The last case takes the size from the EXIF directory while the orientation stays in
// IFD 0, so the two must be combined across directories.
TEST(TifSummary, DimensionsFollowTheOrientation)
{
    const struct {
        int Orientation;  // 0: none
        bool ExifSizes;
        const char* Expected;
    } cases[] = {{0, false, "3000x2000"}, {1, false, "3000x2000"}, {3, false, "3000x2000"},
                 {6, false, "2000x3000"}, {8, false, "2000x3000"}, {6, true, "2000x3000"}};
    for (const auto& c : cases) {
        const auto tif = ExifDocument();
        TTifIFD& target = c.ExifSizes ? *tif->ExifIFD() : *tif->IFDs()->Items(0);
        AddTag(target, c.ExifSizes ? 40962 : 256, tdfUnsignedLong, 3000);
        AddTag(target, c.ExifSizes ? 40963 : 257, tdfUnsignedLong, 2000);
        if (c.Orientation) AddTag(*tif->IFDs()->Items(0), 274, tdfUnsignedShort, c.Orientation);
        EXPECT_EQ(tif->Dimensions(), QLatin1String(c.Expected)) << c.Orientation << c.ExifSizes;
    }
    // With no size in either place the answer is an empty string, not "0x0".
    EXPECT_EQ(ExifDocument()->Dimensions(), QString());
}

// The date taken is asked first, then the digitized date, then the plain date of IFD 0. A date of
// zeros counts as missing, so the first case falls through to 2005:06:01. The sub-second text is a
// decimal fraction: "50" and "5" both mean 500 ms, and "abc" is dropped while the date stays.
TEST(TifSummary, PhotoDateCascadeAndSubSeconds)
{
    const struct {
        const char* Original;
        const char* Digitized;
        const char* DateTime;
        const char* SubSecond;  // of the date taken
        const char* Expected;
        int Milliseconds;
    } cases[] = {
        {"0000:00:00 00:00:00", nullptr, "2005:06:01 12:00:00", "50", "2005:06:01 12:00:00:50", 500},
        {"2004:01:02 03:04:05", "2005:01:01 00:00:00", nullptr, "123", "2004:01:02 03:04:05:123", 123},
        {nullptr, "2003:03:03 10:00:00", nullptr, "5", "2003:03:03 10:00:00:5", 500},
        {nullptr, nullptr, "2002:02:02 02:02:02", "abc", "2002:02:02 02:02:02", 0},
        {"0000:00:00 00:00:00", nullptr, nullptr, nullptr, "", 0},
    };
    for (const auto& c : cases) {
        const auto tif = ExifDocument();
        TTifIFD& exif = *tif->ExifIFD();
        // Each of the three dates has a sub-second tag of its own. This repeats the cascade to
        // choose the one that belongs to the expected date: in the first case the original is
        // zeros and no digitized date exists, which leaves 37520.
        const int subTag = c.Original && QByteArray(c.Original) != "0000:00:00 00:00:00" ? 37521
                           : c.Digitized                                                   ? 37522
                                                                                            : 37520;
        // A date of zeros is stored all the same, because skipping over it is what the case tests.
        if (c.Original) AddTag(exif, 36867, tdfAsciiString, QString::fromLatin1(c.Original));
        if (c.Digitized) AddTag(exif, 36868, tdfAsciiString, QString::fromLatin1(c.Digitized));
        if (c.DateTime) AddTag(*tif->IFDs()->Items(0), 306, tdfAsciiString, QString::fromLatin1(c.DateTime));
        if (c.SubSecond) AddTag(exif, subTag, tdfAsciiString, QString::fromLatin1(c.SubSecond));
        EXPECT_EQ(tif->PhotoDate(), QLatin1String(c.Expected)) << c.Expected;
        const TDateTime when = tif->PhotoExifDate();
        // A zero date-time and an empty text have to go together: neither may appear without the
        // other.
        EXPECT_EQ(when == 0, QByteArray(c.Expected).isEmpty()) << c.Expected;
        if (when != 0) EXPECT_EQ(Milliseconds(when), c.Milliseconds) << c.Expected;
    }
}

// The digits after the last colon are a fraction of a second, so ":5" and ":50" are both 500 ms
// while ":09" is 90. Month 13 and the suffix ":x" make the whole text invalid and give 0, whereas
// PhotoDate above leaves out a bad sub-second before any conversion.
TEST(TifSummary, ExifDatesAsDateTimes)
{
    const struct {
        const char* Text;
        int Milliseconds;  // -1: no date
    } cases[] = {{"2005:06:01 12:00:00", 0}, {"2005:06:01 12:00:00:5", 500}, {"2005:06:01 12:00:00:50", 500},
                 {"2005:06:01 12:00:00:09", 90}, {"2005:06:01 12:00:00:123", 123}, {"2005:13:01 12:00:00", -1},
                 {"garbage", -1}, {"", -1}, {"2005:06:01 12:00:00:x", -1}};
    for (const auto& c : cases) {
        const TDateTime t = ExifDateToDateTime(QLatin1String(c.Text));
        if (c.Milliseconds < 0) {
            EXPECT_EQ(t, 0) << c.Text;
            continue;
        }
        // Only whole seconds are compared here, as every valid case shares the same one; the
        // fraction is checked on its own below. In this pattern "nn" stands for the minutes and
        // "mm" for the month.
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t), QStringLiteral("2005-06-01 12:00:00")) << c.Text;
        EXPECT_EQ(Milliseconds(t), c.Milliseconds) << c.Text;
    }
    // "09" is less than "1" of a second: the order of the dates follows.
    EXPECT_LT(ExifDateToDateTime(QStringLiteral("2005:06:01 12:00:00:09")),
              ExifDateToDateTime(QStringLiteral("2005:06:01 12:00:00:1")));
}

TEST(TifSummary, IsoFromTheTagOrTheMakerNotes)
{
    // Nikon: the larger of the two numbers of maker-note tag 2, read on demand after a quick load.
    const QString nikon = WriteScratch(QStringLiteral("iso-nikon.jpg"), JpegWithMakerNote("NIKON", [](int64_t) {
        TTiffBuilder b(true);
        b.Directories = {{{b.Undefined(1, "0210"), b.Short(2, {0, 200})}}};
        // The length 10 is given because the head contains zero bytes. A complete TIFF block
        // follows it, so the function ignores its position in the file, while the Canon note below
        // is a bare directory and has to pass that position on.
        return QByteArray("Nikon\0\x02\x10\0\0", 10) + b.Build();
    }));
    // The second argument asks for the quick load. The next line loads in full and looks the value
    // up by name, and both ways have to give the larger number of the pair 0 and 200.
    EXPECT_EQ(LoadTif(nikon, true)->ISOValue(), QStringLiteral("200"));
    EXPECT_EQ(LoadTif(nikon)->TagValueByName(QStringLiteral("ISO"), AllIFDTypes), QStringLiteral("200"));
    // Canon: through the dump of the shot-information array.
    const QString canon = WriteScratch(QStringLiteral("iso-canon.jpg"), JpegWithMakerNote("Canon", [](int64_t at) {
        TTiffBuilder b(true);
        return NoteDirectory(true, {b.Short(4, {8, 0, 160, 0, 0})}, 0, at);
    }));
    // None of the stored numbers is 100: the answer has to be converted from the array, not copied
    // out of it.
    EXPECT_EQ(LoadTif(canon)->ISOValue(), QStringLiteral("100"));
    // The EXIF tag comes first.
    const auto tif = ExifDocument();
    AddTag(*tif->ExifIFD(), 34855, tdfUnsignedShort, 400);
    EXPECT_EQ(tif->ISOValue(), QStringLiteral("400"));
}

TEST(TifSummary, ShortAndLongStrings)
{
    const auto tif = ExifDocument();
    TTifIFD& ifd0 = *tif->IFDs()->Items(0);
    AddTag(ifd0, 271, tdfAsciiString, QStringLiteral("M"));
    AddTag(ifd0, 272, tdfAsciiString, QStringLiteral("X"));
    AddTag(ifd0, 306, tdfAsciiString, QStringLiteral("2005:06:01 12:00:00"));
    AddTag(*tif->ExifIFD(), 34855, tdfUnsignedShort, 100);
    // Without titles, maker and model are joined by a hyphen and the date loses its time. With
    // titles, the next check expects "ISO: 100" in place of "ISO-100".
    EXPECT_EQ(tif->ShortExifString(QStringLiteral(", "), false), QStringLiteral("M-X, 2005:06:01, ISO-100"));
    EXPECT_EQ(tif->ShortExifString(QStringLiteral(" | "), true),
              QStringLiteral("M-X | Date/Time: 2005:06:01 | ISO: 100"));
    // The content is no picture, which does not matter: the summary takes only the name without
    // its folder and the size from the file. 1536 bytes are 1.5 times 1024, hence "1.5 KB".
    tif->FileName = WriteScratch(QStringLiteral("long.jpg"), QByteArray(1536, 'x'));
    const QString text = tif->LongExifString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\r'));
    // Thirteen lines, each closed by a carriage return, split into fourteen parts with an empty
    // last one. The assertion has to stop the test here, since the checks below index the list
    // directly.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("File Name = long.jpg"));
    EXPECT_EQ(lines[1], QStringLiteral("File Size = 1.5 KB"));
    EXPECT_EQ(lines[3], QStringLiteral("Photo Date = 2005:06:01 12:00:00"));
    EXPECT_EQ(lines[4], QStringLiteral("Maker = M"));
    EXPECT_EQ(lines[11], QStringLiteral("ISO = 100"));
    EXPECT_TRUE(lines[13].isEmpty());
}

TEST(TifSummary, DumpOfAnExiftoolFile)
{
    const QString file = MakeFile(QStringLiteral("dump.jpg"), {}, ExifArguments + IptcXmpArguments);
    const auto tif = LoadTif(file);
    TStringList dump;
    tif->DumpExif(dump, AllIFDTypes);
    const QStringList lines = dump.List();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("Motorola Byte Order"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Artist = Someone"))) << lines.join(QLatin1Char('|')).toStdString();
    // The entry is matched whole, so its leading space and its own line break are part of what the
    // dump has to give.
    EXPECT_TRUE(lines.contains(QStringLiteral(" IPTC Segment Available!\r\n")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Image headline = Head line"))) << lines.join(QLatin1Char('|')).toStdString();
    // A Nikon file whose ExifVersion is no number is dumped with the first Nikon table.
    const auto nikon = ExifDocument();
    AddTag(*nikon->IFDs()->Items(0), 271, tdfAsciiString, QStringLiteral("NIKON"));
    // The text "0x2" cannot be read as a version number, so the choice of a Nikon table has to
    // manage without one and must not throw.
    AddTag(*nikon->ExifIFD(), 36864, tdfUndefined, QStringLiteral("0x2"));
    AddTag(*nikon->MakerNotes(), 2, tdfAsciiString, QStringLiteral("ISO 200"));
    TStringList nikonDump;
    EXPECT_NO_THROW(nikon->DumpExif(nikonDump, AllIFDTypes));
    EXPECT_TRUE(nikonDump.List().contains(QStringLiteral(" ")));
}

// Summaries of every document the reader seeds and their damaged forms give values or nothing, never an
// exception; so do those of a JPEG whose EXIF is cut inside a value.
TEST(TifSummary, DamagedDocumentsSummarise)
{
    QByteArray jpeg = SmallJpeg();
    const qsizetype make = jpeg.indexOf("Canon");
    // Cutting two bytes after the start of "Canon" leaves "Ca", so the directory entry promises
    // more text than the file has.
    const QList<QByteArray> files = {jpeg, jpeg.left(make + 2), SmallTiff(), SmallTiff().left(40), SmallPsd()};
    for (const QByteArray& bytes : files) {
        QByteArray copy = bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        const TOwnedPtr<TTif> tif(NewObject<TTif>());
        // The last argument makes the load silent, so damaged bytes raise nothing here. Everything
        // that does not begin like a JPEG is loaded as TIF, the Photoshop sample included.
        tif->LoadFromStream(in, bytes.startsWith("\xFF\xD8") ? QStringLiteral("JPG") : QStringLiteral("TIF"), true);
        TStringList dump;
        EXPECT_NO_THROW({
            tif->DumpExif(dump, AllIFDTypes);
            (void)tif->ShortExifString(QStringLiteral(", "), true);
            (void)tif->LongExifString();
            (void)tif->PhotoExifDate();
            (void)tif->Dimensions();
            (void)tif->LensInformation();
            (void)tif->ExposureTime();
        });
    }
}

// Every file of the readers' and the writers' fuzz seeds, whole and cut short at every 13th byte, loaded
// as each kind of file: its summaries and dump give values or nothing, never an exception.
TEST(TifSummary, FuzzSeedsAndTheirCutFormsSummarise)
{
    QStringList seeds;
    for (const char* folder : {"load", "markers", "rewrite"}) {
        // The corpus folder is a macro that has to expand to a string literal, because it is
        // joined with "/" at compile time.
        const QDir dir(QStringLiteral(BRS_METADATA_CORPUS "/") + QLatin1String(folder));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) seeds << dir.filePath(name);
    }
    // An empty or misplaced corpus folder would let the loops below pass without testing anything.
    ASSERT_GE(seeds.size(), 8);
    for (const QString& seed : seeds) {
        QFile file(seed);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(seed);
        const QByteArray whole = file.readAll();
        // Starts with the whole file and goes down while a byte is left: a seed of 40 bytes is
        // tried at 40, 27, 14 and 1.
        for (qsizetype length = whole.size(); length > 0; length -= 13) {
            for (const QString& kind : {QStringLiteral("JPG"), QStringLiteral("TIF"), QStringLiteral("PSD")}) {
                QByteArray copy = whole.left(length);
                QBuffer in(&copy);
                in.open(QIODevice::ReadOnly);
                const TOwnedPtr<TTif> tif(NewObject<TTif>());
                TStringList dump;
                // The inner try lets the loader refuse a file, but only with its own error type.
                // The document is then summarised in whatever state the load left it, and any
                // other exception fails the check with the seed, length and kind in its message.
                EXPECT_NO_THROW({
                    try {
                        tif->LoadFromStream(in, kind, true);
                    } catch (const ETifError&) {
                    }
                    tif->DumpExif(dump, AllIFDTypes);
                    (void)tif->ShortExifString(QStringLiteral(", "), true);
                    (void)tif->LongExifString();
                    (void)tif->PhotoDate();
                    (void)tif->PhotoExifDate();
                    (void)tif->Dimensions();
                    (void)tif->CameraModel();
                    (void)tif->ISOValue();
                    (void)tif->LensInformation();
                    (void)tif->ExposureTime();
                }) << qPrintable(seed) << " cut to " << length << " as " << qPrintable(kind);
            }
        }
    }
}

// ---- Colour profiles, removal and transfer ---------------------------------------------------------

TEST(TifTransfer, ProfileExtractedAsExiftoolGivesIt)
{
    const QString icc = WriteScratch(QStringLiteral("extract.icc"), LargeProfile());
    const QString file = MakeFile(QStringLiteral("extract.jpg"), {}, {QStringLiteral("-Make=Canon"), QStringLiteral("-ICC_Profile<=") + icc});
    const auto tif = LoadTif(file);
    ASSERT_TRUE(tif->HasEmbeddedColorProfile());
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Bytes already in the target must be replaced: the comparison below would fail if the profile
    // were appended to them or left some of them behind.
    out.write("old bytes");
    tif->ExtractEmbeddedColorProfile(out);
    EXPECT_EQ(out.data(), RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), file}));

    // Eight bytes in 50833 are asked first and are too few: nothing, although 34675 is whole.
    TTifTag* shot = tif->IFDs()->Items(0)->Tags()->Add();
    // The tag is filled field by field. Undefined data has one byte per component, so Components
    // has to be 8 to match the eight bytes.
    shot->TagNumber = 50833;
    shot->DataFormat = tdfUndefined;
    shot->Data = QByteArray(8, 'a');
    shot->Components = 8;
    // The same buffer still holds the profile from before, so an empty result also shows that the
    // target is cleared when nothing can be extracted.
    tif->ExtractEmbeddedColorProfile(out);
    EXPECT_TRUE(out.data().isEmpty());
    EXPECT_TRUE(tif->HasEmbeddedColorProfile());
    tif->RemoveEmbeddedColorProfile();
    EXPECT_FALSE(tif->HasEmbeddedColorProfile());
    // The removal leaves 50833 in place, and although the tag is still there, the document no
    // longer counts as having a profile.
    EXPECT_NE(tif->FindTag(50833, AllIFDTypes), nullptr);
}

TEST(TifTransfer, TheProfileOfAJpegWithoutExifIsReadAndWrittenBackAlone)
{
    const QString icc = WriteScratch(QStringLiteral("alone.icc"), LargeProfile());
    const QString file = MakeFile(QStringLiteral("alone.jpg"), {}, {QStringLiteral("-all="), QStringLiteral("-ICC_Profile<=") + icc});
    const QByteArray expected = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), file});
    // Without this, a file that never got its profile would pass, since two empty results are
    // equal.
    ASSERT_FALSE(expected.isEmpty());
    const auto tif = LoadTif(file);
    // The profile sits in a directory of the document, yet that alone must not count as EXIF. The
    // write below depends on the distinction, or it would add an EXIF block.
    EXPECT_FALSE(tif->HasExif());
    ASSERT_TRUE(tif->HasEmbeddedColorProfile());
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    tif->ExtractEmbeddedColorProfile(out);
    EXPECT_EQ(out.data(), expected);
    // Written back: the profile stays, and no EXIF block appears for the directory that held it.
    ASSERT_TRUE(tif->UpdateTags());
    EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), file}), expected);
    const QJsonObject tags = ExiftoolTags(file);
    // Software is the one main directory tag that may appear after the update; any other would
    // mean that the directory holding the profile was written out as EXIF.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        EXPECT_FALSE(it.key().startsWith(QLatin1String("IFD0:")) && it.key() != QLatin1String("IFD0:Software"))
            << it.key().toStdString();
}

TEST(TifTransfer, RemovedExifIptcAndXmpAreGoneFromTheWrittenFile)
{
    const QString file = MakeFile(QStringLiteral("remove.jpg"), {},
                                  ExifArguments + IptcXmpArguments + QStringList{QStringLiteral("-ThumbnailImage<=") + ThumbnailFile()});
    // An extra resource that must stay.
    {
        // The block limits the life of this document: it is written and released before the file
        // is loaded again, so the removals start from what is really on disk.
        const auto tif = LoadTif(file);
        TIPTCResource* other = tif->IPTCResources()->Add();
        other->Code = 4000;
        other->Data = "other resource";
        ASSERT_TRUE(tif->UpdateTags());
    }
    const auto tif = LoadTif(file);
    EXPECT_TRUE(tif->RemoveExif());
    EXPECT_TRUE(tif->RemoveIptc());
    // A second removal answers false because nothing is left to take. RemoveThumbnail answers
    // false for a similar reason: RemoveExif has already taken the thumbnail along.
    EXPECT_FALSE(tif->RemoveIptc());
    EXPECT_FALSE(tif->RemoveThumbnail());
    ASSERT_TRUE(tif->UpdateTags());
    const QJsonObject tags = ExiftoolTags(file);
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        EXPECT_FALSE(it.key().startsWith(QLatin1String("IPTC:"))) << it.key().toStdString();
        EXPECT_FALSE(it.key().contains(QLatin1String("Thumbnail"))) << it.key().toStdString();
        EXPECT_FALSE(it.key().startsWith(QLatin1String("ExifIFD:"))) << it.key().toStdString();
        EXPECT_FALSE(it.key().startsWith(QLatin1String("GPS:"))) << "the position goes with EXIF: " << it.key().toStdString();
        EXPECT_FALSE(it.key().startsWith(QLatin1String("IFD1:"))) << "no empty IFD1 shell: " << it.key().toStdString();
    }
    const auto again = LoadTif(file);
    EXPECT_EQ(again->ThumbStream(), nullptr);
    // Removing IPTC drops its own resource, 1028, and must leave the neighbouring ones such as
    // 4000.
    EXPECT_NE(again->IPTCResources()->FindResource(4000), nullptr);
    EXPECT_EQ(again->IPTCResources()->FindResource(1028), nullptr);
    // True here also shows that the XMP outlived the removal of EXIF and IPTC and the write that
    // followed.
    EXPECT_TRUE(again->RemoveXMP());
    ASSERT_TRUE(again->UpdateTags());
    EXPECT_FALSE(LoadTif(file)->HasXMP());
}

TEST(TifTransfer, SyncToADocumentWithoutIfdAndWriteToFile)
{
    const QString source = MakeFile(QStringLiteral("sync-src.jpg"), {}, ExifArguments + IptcXmpArguments);
    const auto from = LoadTif(source);
    // The target starts without any directory, so the transfer has to create IFD 0 itself before
    // it can place the tags and the GPS pointer there.
    TOwnedPtr<TTif> bare(NewObject<TTif>());
    from->SyncToTif(bare.get());
    ASSERT_EQ(bare->IFDs()->Count(), 1);
    EXPECT_EQ(bare->CameraMake(), QStringLiteral("Canon"));
    EXPECT_EQ(bare->GpsIFD()->Tags()->Count(), from->GpsIFD()->Tags()->Count());
    EXPECT_NE(bare->IFDs()->Items(0)->FindTag(cGpsTag), nullptr);

    // Into a TIFF made without metadata and into a JPEG without EXIF: exiftool finds the source's tags.
    for (const char* name : {"sync-target.tif", "sync-target.jpg"}) {
        const QString target = MakeFile(QLatin1String(name), {}, {QStringLiteral("-all=")});
        QString reason;
        ASSERT_TRUE(from->WriteToFile(target, &reason)) << name << reason.toStdString();
        const QJsonObject tags = ExiftoolTags(target);
        // A key that exiftool did not report ends up as an empty string, so a missing tag fails
        // the comparison instead of stopping the test.
        const auto value = [&tags](const char* key) {
            return tags.value(QLatin1String(key)).toObject().value(QStringLiteral("val")).toVariant().toString();
        };
        EXPECT_EQ(value("IFD0:Make"), QStringLiteral("Canon")) << name;
        EXPECT_EQ(value("IPTC:Headline"), QStringLiteral("Head line")) << name;
        EXPECT_EQ(value("ExifIFD:ISO"), QStringLiteral("200")) << name;
        EXPECT_FALSE(value("GPS:GPSLatitude").isEmpty()) << name;
        RunPeer(QStringLiteral("identify"), {target});
    }
    // Writing into other files must not make the document belong to them: its name still points to
    // the source.
    EXPECT_EQ(from->FileName, source);
}

}  // namespace
}  // namespace brs::test

// ---- Saving a graphic with the metadata ------------------------------------------------------------

namespace brs::test {
namespace {

// A picture of the kind: smooth gradients (a photo) or noise.
std::unique_ptr<TJpegGraphic> Picture(bool noise, int w = 160, int h = 120)
{
    auto g = std::make_unique<TJpegGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    // The seed is fixed, so the noise, and with it every encoded size the budget test depends on,
    // is the same in each run. The unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = g->ScanLine(y);
        for (int x = 0; x < 3 * w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Noise takes the top byte, as the low bits of such a generator repeat quickly.
            // Otherwise the row position is scaled to 0..254 and mixed with the row number: with
            // 480 bytes per row, position 240 in row 0 gives 240 * 255 / 480 = 127.
            row[x] = noise ? uint8_t(seed >> 24) : uint8_t((x * 255) / (3 * w) ^ (y * 2));
        }
    }
    return g;
}

// The quality the scan from 100 down to 20 keeps, written out literally; 0 when none fits.
int ScannedQuality(TDibGraphic& graphic, int64_t budget)
{
    TJpegGraphic jpeg;
    jpeg.Assign(&graphic);
    // Going down from 100, the first quality that fits is also the highest one that does. The
    // picture is assigned once and encoded anew from it in each round, so losses do not add up. A
    // budget below zero fits nothing and ends in 0.
    for (int quality = 100; quality >= 20; --quality) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        jpeg.SetSaveQuality(quality);
        jpeg.SaveToStream(out);
        if (bytes.size() <= budget) return quality;
    }
    return 0;
}

TEST(TifGraphic, MaxSizeQualityIsTheScansAndTheFileFits)
{
    const QString source = MakeFile(QStringLiteral("budget-src.jpg"), {}, ExifArguments);
    const auto tif = LoadTif(source);
    for (const bool noise : {false, true}) {
        const auto picture = Picture(noise);
        for (const int budget : {3000, 6000, 9000, 15000, 40000, 200000, 2000}) {
            const QString file = ScratchDir() + QStringLiteral("/budget.jpeg");
            // A file from the round before would otherwise still be there if this round saved
            // nothing.
            QFile::remove(file);
            const bool saved = JPGSaveMaxSize(picture.get(), file, uint32_t(budget), tif.get());
            QByteArray metadata;
            QBuffer out(&metadata);
            out.open(QIODevice::WriteOnly);
            tif->SaveToStream(out, tboIntel, true);
            // Three times the size of the metadata is set aside before the picture gets its share:
            // with 1000 bytes of metadata, a budget of 6000 would leave 3000 for the picture.
            const int expected = ScannedQuality(*picture, budget - 3 * metadata.size());
            EXPECT_EQ(saved, expected > 0) << noise << " " << budget;
            if (!saved) continue;
            const QByteArray written = ReadFile(file);  // the ".jpeg" name is kept
            EXPECT_LE(written.size(), budget);
            TJpegGraphic check;
            check.Assign(picture.get());
            check.SetSaveQuality(expected);
            QByteArray reference;
            QBuffer ref(&reference);
            ref.open(QIODevice::WriteOnly);
            check.SaveToStream(ref);
            // The file equals the picture encoded on its own, so the document passed in only
            // reduces the room; its metadata is not in the file at this point.
            EXPECT_EQ(written, reference) << noise << " " << budget << " quality " << expected;
        }
    }
    EXPECT_FALSE(JPGSaveMaxSize(Picture(false).get(), ScratchDir() + QStringLiteral("/none.png"), 100, nullptr));
    // With no document nothing is set aside and the whole budget goes to the picture. The name
    // given ends in ".png", but the file is written with ".JPG" in its place, as the next line
    // checks.
    EXPECT_TRUE(JPGSaveMaxSize(Picture(false).get(), ScratchDir() + QStringLiteral("/other.png"), 100000, nullptr));
    EXPECT_FALSE(ReadFile(ScratchDir() + QStringLiteral("/other.JPG")).isEmpty());
}

TEST(TifGraphic, WrittenGraphicCarriesTheSourceMetadata)
{
    const QString source = MakeFile(QStringLiteral("graphic-src.jpg"), {}, ExifArguments + IptcXmpArguments);
    // 0 sets no limit that the test checks, 1 is a size no JPEG can meet and 400000 is ample; in
    // all of them the file must still be written without warnings. -1 is this test's own mark for
    // the TIFF case.
    for (const int maxSize : {0, 1, 400000, -1}) {
        const auto tif = LoadTif(source);
        std::unique_ptr<TDibGraphic> picture = Picture(false, 200, 100);
        QString file = ScratchDir() + QStringLiteral("/graphic-%1.jpeg").arg(maxSize);
        if (maxSize < 0) {  // a TIFF target, whose encoder writes an IFD 0 of its own
            auto tiff = std::make_unique<TTiffGraphic>();
            // The copy has to be made before the pointer is replaced, because the move releases
            // the JPEG picture it is taken from.
            tiff->Assign(picture.get());
            picture = std::move(tiff);
            file = ScratchDir() + QStringLiteral("/graphic.tif");
        }
        QStringList warnings;
        const QString written = tif->WriteGraphicFile(picture.get(), file, true, 300, maxSize, &warnings);
        EXPECT_EQ(written, file);
        EXPECT_TRUE(warnings.isEmpty());
        const QJsonObject tags = ExiftoolTags(file);
        const auto value = [&tags](const char* key) {
            return tags.value(QLatin1String(key)).toObject().value(QStringLiteral("val")).toVariant().toString();
        };
        EXPECT_EQ(value("IFD0:Make"), QStringLiteral("Canon"));
        // The value comes from the 300 passed to WriteGraphicFile, not from the picture, which was
        // made with 72. Unit 2 means inches in TIFF.
        EXPECT_EQ(value("IFD0:XResolution"), QStringLiteral("300"));
        EXPECT_EQ(value("IFD0:ResolutionUnit"), QStringLiteral("2"));
        // The pixel size where each format has it (exiftool's validation allows no other place): IFD 0 of
        // a TIFF, the EXIF directory of a JPEG.
        const bool tiff = maxSize < 0;
        // An absent tag reads as an empty string, so comparing with QString() demands that the
        // size is missing from the directory where the format does not keep it.
        EXPECT_EQ(value("IFD0:ImageWidth"), tiff ? QStringLiteral("200") : QString());
        EXPECT_EQ(value("IFD0:ImageHeight"), tiff ? QStringLiteral("100") : QString());
        EXPECT_EQ(value("ExifIFD:ExifImageWidth"), tiff ? QString() : QStringLiteral("200"));
        EXPECT_EQ(value("ExifIFD:ExifImageHeight"), tiff ? QString() : QStringLiteral("100"));
        EXPECT_EQ(value("IPTC:Headline"), QStringLiteral("Head line"));
        EXPECT_FALSE(value("GPS:GPSLatitude").isEmpty());
        EXPECT_FALSE(value("XMP-dc:Title").isEmpty());
        RunPeer(QStringLiteral("identify"), {file});
        if (maxSize < 0) RunPeer(QStringLiteral("tiffinfo"), {file});
    }
}

// EXIF transferred from a TIFF into a JPEG or a Photoshop file carries the descriptive tags, never the TIFF's
// own picture layout (compression, samples, strips, predictor, extra samples): exiftool finds none of it, and
// its validation has nothing to say of the main directory. Both ways metadata goes from a TIFF: written with a
// new picture, and written into an existing file.
TEST(TifTransfer, ATiffsLayoutTagsNeverReachAJpeg)
{
    // The source is made with alpha, 16-bit samples, LZW and a predictor so that it has many
    // layout tags that could be carried over by mistake.
    const QString source = MakeFile(QStringLiteral("layout-src.tif"),
                                    {QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-depth"),
                                     QStringLiteral("16"), QStringLiteral("-compress"), QStringLiteral("LZW"),
                                     QStringLiteral("-define"), QStringLiteral("tiff:predictor=2")},
                                    {QStringLiteral("-Artist=Ann"), QStringLiteral("-Make=Canon"),
                                     QStringLiteral("-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05")});
    // If the source had no predictor tag, its absence from the JPEG would prove nothing.
    ASSERT_TRUE(ExiftoolTags(source).contains(QStringLiteral("IFD0:Predictor"))) << "the source lacks its layout";
    const struct {
        const char* Road;
        bool IntoExisting;
    } roads[] = {{"written with a new picture", false}, {"written into an existing JPEG", true}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        // Loaded afresh for each way, so that changes made to the document by one write cannot
        // influence the other.
        const auto tif = LoadTif(source);
        const QString file = ScratchDir() + QStringLiteral("/layout-%1.jpg").arg(int(road.IntoExisting));
        TJpegGraphic jpeg;
        jpeg.Assign(Picture(false, 64, 48).get());
        if (road.IntoExisting) {
            // WriteToFile works on a file that is already there, so the picture is saved first;
            // the other way lets the document write picture and metadata together.
            jpeg.SaveToFile(file);
            QString reason;
            ASSERT_TRUE(tif->WriteToFile(file, &reason)) << reason.toStdString();
        } else {
            tif->WriteGraphicFile(&jpeg, file, true, 0, 0);
        }
        const QJsonObject tags = ExiftoolTags(file);
        // The descriptive tags are checked first: a transfer that carried nothing would also pass
        // the search for layout tags below.
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:Artist")).toObject().value(QStringLiteral("val")).toString(),
                  QStringLiteral("Ann"));
        EXPECT_TRUE(tags.contains(QStringLiteral("ExifIFD:DateTimeOriginal")));
        for (const char* layout : {"Compression", "BitsPerSample", "SamplesPerPixel", "StripOffsets", "RowsPerStrip",
                                   "StripByteCounts", "Predictor", "ExtraSamples", "PlanarConfiguration",
                                   "PhotometricInterpretation", "ImageWidth", "ImageHeight"})
            EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:") + QLatin1String(layout))) << layout;
        const QString warnings = QString::fromUtf8(
            RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                 QStringLiteral("-a"), QStringLiteral("-s"), file}));
        // (A picture made here has no resolution: the missing tags it names are not the transfer's.)
        EXPECT_FALSE(warnings.contains(QStringLiteral("Non-standard"))) << warnings.toStdString();
        EXPECT_FALSE(warnings.contains(QStringLiteral("StripOffsets"))) << warnings.toStdString();
        RunPeer(QStringLiteral("identify"), {file});
    }
}

}  // namespace
}  // namespace brs::test
