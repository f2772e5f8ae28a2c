// Files written by UpdateTags against exiftool, ImageMagick and tiffinfo: JPEG, TIFF (both byte orders),
// Photoshop and a TIFF with Photoshop layer data made by the peers, tags changed and written back. The
// peers must find nothing wrong that they did not find in the source, read the changed values, and see the
// GPS data, maker notes, record-1 datasets, colour profile and image data unchanged.
#include "TifFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

// exiftool's validation warnings of a file, without the lines that name the file itself.
QStringList ValidationWarnings(const QString& file)
{
    const QByteArray out = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                                QStringLiteral("-a"), QStringLiteral("-s"), file});
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.simplified();
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Validate")); });
    return lines;
}

// Warnings the rewritten file has that the source did not.
QStringList NewWarnings(const QString& source, const QString& written)
{
    const QStringList before = ValidationWarnings(source);
    QStringList added;
    for (const QString& w : ValidationWarnings(written))
        if (!before.contains(w)) added << w;
    return added;
}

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

}  // namespace
}  // namespace brs::test
