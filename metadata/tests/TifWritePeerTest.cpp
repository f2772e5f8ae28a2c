// Files written by UpdateTags against exiftool, ImageMagick and tiffinfo: JPEG, TIFF (both byte orders),
// Photoshop and a TIFF with Photoshop layer data made by the peers, tags changed and written back. The
// peers must find nothing wrong that they did not find in the source, read the changed values, and see the
// GPS data, maker notes, record-1 datasets, colour profile and image data unchanged.
#include "TifFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <functional>

namespace brs::test {
namespace {

QString Copy(const QString& file, const QString& name)
{
    const QString path = ScratchDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(file, path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString PeerValue(const QJsonObject& tags, const QString& key)
{
    const QJsonValue v = tags.value(key).toObject().value(QStringLiteral("val"));
    if (v.isArray()) {
        QStringList items;
        for (const QJsonValue& item : v.toArray()) items << item.toVariant().toString();
        return items.join(QLatin1Char(','));
    }
    return v.toVariant().toString();
}

// The tags of a group as exiftool reads them: name to value.
std::map<QString, QString> Group(const QJsonObject& tags, const QString& group)
{
    std::map<QString, QString> out;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().startsWith(group + QLatin1Char(':'))) out[it.key()] = PeerValue(tags, it.key());
    return out;
}

// The JPEG bytes from the first start-of-scan marker to the end.
QByteArray ScanData(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0xDA)
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    return jpeg.mid(at);
}

QByteArray Pixels(const QString& file)
{
    return RunPeer(QStringLiteral("convert"), {file + QStringLiteral("[0]"), QStringLiteral("rgb:-")});
}

void SetText(TTif& tif, int number, const QString& text)
{
    TTifTag* tag = tif.FindTag(number, AllIFDTypes);
    ASSERT_NE(tag, nullptr) << number;
    tag->SetValue(text);
}

TEST(TifWritePeer, JpegWithEverythingIsRewrittenCleanly)
{
    const QString icc = WriteScratch(QStringLiteral("big.icc"), LargeProfile());
    const QString source = MakeFile(QStringLiteral("full.jpg"), {},
                                    ExifArguments + IptcXmpArguments +
                                        QStringList{QStringLiteral("-ThumbnailImage<=") + ThumbnailFile(),
                                                    QStringLiteral("-ICC_Profile<=") + icc,
                                                    QStringLiteral("-IPTC:CodedCharacterSet=UTF8")});
    const QString file = Copy(source, QStringLiteral("full-written.jpg"));
    const auto tif = LoadTif(file);
    SetText(*tif, 315, QStringLiteral("Changed Artist"));
    SetText(*tif, 105, QStringLiteral("New headline"));
    QString reason;
    ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();

    EXPECT_EQ(NewWarnings(source, file).join(QLatin1Char('\n')).toStdString(), "");
    const QJsonObject before = ExiftoolTags(source);
    const QJsonObject after = ExiftoolTags(file);
    EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Artist")), QStringLiteral("Changed Artist"));
    EXPECT_EQ(PeerValue(after, QStringLiteral("IPTC:Headline")), QStringLiteral("New headline"));
    EXPECT_EQ(PeerValue(after, QStringLiteral("IPTC:Keywords")), QStringLiteral("alpha,beta,gamma"));
    EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Software")), SoftwareTagText());
    EXPECT_EQ(Group(after, QStringLiteral("GPS")), Group(before, QStringLiteral("GPS")));
    for (const char* record1 : {"IPTC:CodedCharacterSet", "IPTC:EnvelopeRecordVersion"}) {
        EXPECT_FALSE(PeerValue(before, QLatin1String(record1)).isEmpty()) << record1;
        EXPECT_EQ(PeerValue(after, QLatin1String(record1)), PeerValue(before, QLatin1String(record1))) << record1;
    }
    EXPECT_EQ(Group(after, QStringLiteral("XMP-dc")), Group(before, QStringLiteral("XMP-dc")));
    EXPECT_EQ(Group(after, QStringLiteral("ExifIFD")), Group(before, QStringLiteral("ExifIFD")));
    const QStringList iccArgs = {QStringLiteral("-icc_profile"), QStringLiteral("-b")};
    EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), iccArgs + QStringList{file}),
              RunPeer(QStringLiteral("exiftool"), iccArgs + QStringList{source}));
    EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file}),
              ReadFile(ThumbnailFile()));
    EXPECT_EQ(ScanData(ReadFile(file)), ScanData(ReadFile(source)));
    EXPECT_EQ(Pixels(file), Pixels(source));
    // Read back by our reader: the change and what the writer took out of the document.
    const auto again = LoadTif(file);
    EXPECT_EQ(again->TagValueRaw(315, AllIFDTypes).ToString(), QStringLiteral("Changed Artist"));
    EXPECT_EQ(again->FindTag(cICCTag, AllIFDTypes)->Data, ReadFile(icc));
    EXPECT_EQ(tif->FindTag(cICCTag, AllIFDTypes), nullptr);
}

// The checks every rewritten file passes: nothing new for exiftool, ImageMagick reads the same pixels,
// the changed tag reads back, and the groups written unchanged are unchanged.
void ExpectCleanRewrite(const QString& source, const QString& file, const QStringList& keptGroups)
{
    EXPECT_EQ(NewWarnings(source, file).join(QLatin1Char('\n')).toStdString(), "") << file.toStdString();
    EXPECT_EQ(Pixels(file), Pixels(source)) << file.toStdString();
    const QJsonObject before = ExiftoolTags(source);
    const QJsonObject after = ExiftoolTags(file);
    for (const QString& group : keptGroups) {
        EXPECT_FALSE(Group(before, group).empty()) << group.toStdString();
        EXPECT_EQ(Group(after, group), Group(before, group)) << file.toStdString() << " " << group.toStdString();
    }
}

TEST(TifWritePeer, TiffInBothOrdersGrowsByOneDirectorySetPerUpdate)
{
    const struct {
        const char* Name;
        const char* Endian;
    } cases[] = {{"intel-w.tif", "tiff:endian=lsb"}, {"motorola-w.tif", "tiff:endian=msb"}};
    for (const auto& c : cases) {
        const QString source = MakeFile(QLatin1String(c.Name), {QStringLiteral("-define"), QLatin1String(c.Endian)},
                                        ExifArguments + IptcXmpArguments);
        const QString file = Copy(source, QStringLiteral("w-") + QLatin1String(c.Name));
        qint64 size = QFileInfo(file).size();
        for (const char* artist : {"First", "Second"}) {
            const auto tif = LoadTif(file);
            SetText(*tif, 315, QLatin1String(artist));
            SetText(*tif, 105, QLatin1String(artist));
            QString reason;
            ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
            EXPECT_GT(QFileInfo(file).size(), size) << c.Name;
            size = QFileInfo(file).size();
            const QJsonObject after = ExiftoolTags(file);
            EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Artist")), QLatin1String(artist)) << c.Name;
            EXPECT_EQ(PeerValue(after, QStringLiteral("IPTC:Headline")), QLatin1String(artist)) << c.Name;
            EXPECT_EQ(PeerValue(after, QStringLiteral("IPTC:Keywords")), QStringLiteral("alpha,beta,gamma")) << c.Name;
        }
        ExpectCleanRewrite(source, file, {QStringLiteral("GPS"), QStringLiteral("ExifIFD"), QStringLiteral("XMP-dc"),
                                          QStringLiteral("InteropIFD")});
        RunPeer(QStringLiteral("tiffinfo"), {file});
        RunPeer(QStringLiteral("identify"), {file});
        EXPECT_EQ(LoadTif(file)->ByteOrder, LoadTif(source)->ByteOrder);
    }
}

TEST(TifWritePeer, PhotoshopFileGetsNewResources)
{
    const QString source = MakeFile(QStringLiteral("layers-w.psd"), {}, IptcXmpArguments);
    const QString file = Copy(source, QStringLiteral("layers-written.psd"));
    const auto tif = LoadTif(file);
    SetText(*tif, 105, QStringLiteral("PSD headline"));
    QString reason;
    ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
    ExpectCleanRewrite(source, file, {QStringLiteral("XMP-dc")});
    EXPECT_EQ(PeerValue(ExiftoolTags(file), QStringLiteral("IPTC:Headline")), QStringLiteral("PSD headline"));
    RunPeer(QStringLiteral("identify"), {file});
}

// The EXIF data exiftool puts into a Photoshop file's EXIF resource is read and written back: the changed
// tag reads back, the directories left alone are as they were.
TEST(TifWritePeer, PhotoshopFileExifResourceIsReadAndWritten)
{
    const QString source = MakeFile(QStringLiteral("exif-w.psd"), {}, ExifArguments + IptcXmpArguments);
    const QString file = Copy(source, QStringLiteral("exif-written.psd"));
    const auto tif = LoadTif(file);
    EXPECT_EQ(tif->TagValueRaw(271, AllIFDTypes).ToString(), QStringLiteral("Canon"));
    EXPECT_EQ(tif->TagValueRaw(315, AllIFDTypes).ToString(), QStringLiteral("Someone"));
    ASSERT_NE(tif->ExifIFD()->FindTag(33434), nullptr);
    SetText(*tif, 315, QStringLiteral("PSD artist"));
    QString reason;
    ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
    ExpectCleanRewrite(source, file, {QStringLiteral("ExifIFD"), QStringLiteral("GPS"), QStringLiteral("InteropIFD"),
                                      QStringLiteral("XMP-dc"), QStringLiteral("IPTC")});
    const QJsonObject after = ExiftoolTags(file);
    EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Artist")), QStringLiteral("PSD artist"));
    EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Make")), QStringLiteral("Canon"));
    EXPECT_EQ(PeerValue(after, QStringLiteral("IFD0:Orientation")), QStringLiteral("6"));
    RunPeer(QStringLiteral("identify"), {file});
}

// A TIFF with Photoshop layer data is written whole: the strips of every page are carried into the new
// file, the layer data is copied from the old one.
TEST(TifWritePeer, TiffWithLayerDataIsRewrittenWhole)
{
    const QString blob = WriteScratch(QStringLiteral("layers.bin"), QByteArray("Adobe Photoshop Document Data Block\0", 36) +
                                                                        QByteArray(5000, 'L'));
    const struct {
        const char* Name;
        const char* Endian;
    } cases[] = {{"layers-ii.tif", "tiff:endian=lsb"}, {"layers-mm.tif", "tiff:endian=msb"}};
    for (const auto& c : cases) {
        const QString source = ScratchDir() + QLatin1Char('/') + QLatin1String(c.Name);
        RunPeer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:red-blue"),
                                            QStringLiteral("-size"), QStringLiteral("32x16"), QStringLiteral("plasma:"),
                                            QStringLiteral("-compress"), QStringLiteral("none"), QStringLiteral("-define"),
                                            QStringLiteral("tiff:rows-per-strip=8"), QStringLiteral("-define"),
                                            QLatin1String(c.Endian), source});
        RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-ImageSourceData<=") + blob, QStringLiteral("-Artist=Before"),
                                             source});
        const QString file = Copy(source, QStringLiteral("w-") + QLatin1String(c.Name));
        const auto tif = LoadTif(file);
        ASSERT_NE(tif->FindTag(37724, AllIFDTypes), nullptr);
        SetText(*tif, 315, QStringLiteral("After"));
        QString reason;
        ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
        EXPECT_LT(QFileInfo(file).size(), QFileInfo(source).size() + 1024) << c.Name;  // not appended to
        ExpectCleanRewrite(source, file, {});
        EXPECT_EQ(RunPeer(QStringLiteral("convert"), {file + QStringLiteral("[1]"), QStringLiteral("rgb:-")}),
                  RunPeer(QStringLiteral("convert"), {source + QStringLiteral("[1]"), QStringLiteral("rgb:-")}));
        EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ImageSourceData"), file}),
                  ReadFile(blob));
        EXPECT_EQ(PeerValue(ExiftoolTags(file), QStringLiteral("IFD0:Artist")), QStringLiteral("After"));
        RunPeer(QStringLiteral("tiffinfo"), {file});
        RunPeer(QStringLiteral("identify"), {file});
        // Written again, from the document the first write left.
        SetText(*tif, 315, QStringLiteral("Again"));
        ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
        ExpectCleanRewrite(source, file, {});
        EXPECT_EQ(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ImageSourceData"), file}),
                  ReadFile(blob));
    }
}

// Sub-directories point into the old file in ways the whole rewrite does not follow: it refuses.
TEST(TifWritePeer, TiffWithLayerDataAndSubDirectoriesIsNotWritten)
{
    TTiffBuilder b(false);
    b.Directories = {{{b.Short(256, {2}), b.Short(257, {1}), b.Short(258, {8}), b.Short(262, {1}),
                       b.Long(273, {8}), b.Short(277, {1}), b.Long(278, {1}), b.Long(279, {2}),
                       b.Long(330, {8}), b.Undefined(37724, QByteArray(16, 'L'))}}};
    const QString file = WriteScratch(QStringLiteral("subifd.tif"), b.Build());
    const QByteArray before = ReadFile(file);
    const auto tif = LoadTif(file);
    QString reason;
    EXPECT_FALSE(tif->UpdateTags(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("330"))) << reason.toStdString();
    EXPECT_EQ(ReadFile(file), before);
}

// Maker notes rebuilt from their directories read back in exiftool with the edited value, and exiftool
// finds nothing new: Canon (values counted from the EXIF header), Nikon with its own TIFF structure and
// Nikon without a header.
TEST(TifWritePeer, EditedMakerNotesReadBackInExiftool)
{
    const struct {
        const char* Make;
        const char* Key;
        int Tag;
        std::function<QByteArray(int64_t)> Note;
    } cases[] = {
        {"Canon", "Canon:CanonImageType", 6,
         [](int64_t at) {
             TTiffBuilder b(true);
             return NoteDirectory(true, {b.Ascii(6, "Image type text"), b.Ascii(7, "Firmware 1.0"), b.Long(16, {0x80000001})}, 0, at);
         }},
        {"NIKON CORPORATION", "Nikon:Quality", 4,
         [](int64_t) {
             TTiffBuilder b(true);
             b.Directories = {{{b.Undefined(1, "0210"), b.Short(2, {0, 200}), b.Ascii(4, "FINE  "), b.Ascii(5, "AUTO        ")}}};
             return QByteArray("Nikon\0\x02\x10\0\0", 10) + b.Build();
         }},
        {"NIKON", "Nikon:Quality", 4,
         [](int64_t at) {
             TTiffBuilder b(true);
             return NoteDirectory(true, {b.Ascii(4, "NORMAL"), b.Ascii(5, "AUTO        ")}, 0, at);
         }},
        // A make the note table does not list, whose directory follows a header and counts from the TIFF
        // header: rebuilt at its new place like the listed ones.
        {"Panasonic", "Panasonic:LensType", 0x51,
         [](int64_t at) {
             TTiffBuilder b(true);
             return QByteArray("Panasonic\0\0\0", 12) +
                    NoteDirectory(true, {b.Short(1, {2}), b.Ascii(0x51, "LUMIX G VARIO 12-35/F2.8"),
                                         b.Ascii(0x52, "XA0123456789")}, 12, at);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString source = WriteScratch(QStringLiteral("note-src%1.jpg").arg(n), JpegWithMakerNote(c.Make, c.Note));
        const QString file = Copy(source, QStringLiteral("note-w%1.jpg").arg(n++));
        const auto tif = LoadTif(file);
        ASSERT_NE(tif->MakerNotes()->FindTag(c.Tag), nullptr) << c.Make;
        tif->MakerNotes()->FindTag(c.Tag)->SetValue(QStringLiteral("EDITED value"));
        QString reason;
        ASSERT_TRUE(tif->UpdateTags(&reason)) << reason.toStdString();
        EXPECT_EQ(NewWarnings(source, file).join(QLatin1Char('\n')).toStdString(), "") << c.Make;
        EXPECT_EQ(PeerValue(ExiftoolTags(file), QLatin1String(c.Key)), QStringLiteral("EDITED value")) << c.Make;
        const auto again = LoadTif(file);
        EXPECT_EQ(again->MakerNotes()->Tags()->Count(), tif->MakerNotes()->Tags()->Count()) << c.Make;
        EXPECT_EQ(again->MakerNotes()->IFDType, tif->MakerNotes()->IFDType) << c.Make;
    }
}

// A maker note of a make the table does not list that is no directory: nothing says where its offsets count
// from, so it is left out with a warning rather than moved; the rest of the EXIF data is written.
TEST(TifWritePeer, AnUnknownMakerNoteThatIsNoDirectoryIsLeftOutWithAWarning)
{
    const QString source = WriteScratch(QStringLiteral("opaque-src.jpg"), JpegWithMakerNote("Velkin", [](int64_t) {
        return QByteArray("VLK\x01\x00\x00\x00\x20opaque data with offsets inside", 40);
    }));
    const QString file = Copy(source, QStringLiteral("opaque.jpg"));
    const auto tif = LoadTif(file);
    QString reason;
    QStringList warnings;
    ASSERT_TRUE(tif->UpdateTags(&reason, &warnings)) << reason.toStdString();
    EXPECT_TRUE(warnings.join(QLatin1Char('\n')).contains(QLatin1String("maker note"))) << warnings.join(QLatin1Char('\n')).toStdString();
    const QJsonObject tags = ExiftoolTags(file);
    for (auto it = tags.begin(); it != tags.end(); ++it) EXPECT_FALSE(it.key().contains(QLatin1String("MakerNote"))) << it.key().toStdString();
    EXPECT_EQ(PeerValue(tags, QLatin1String("ExifIFD:ExposureTime")), QStringLiteral("0.004"));
}

}  // namespace
}  // namespace brs::test
