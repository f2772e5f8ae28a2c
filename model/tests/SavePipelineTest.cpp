// A camera photo through what a batch run does with it (load, resize, save to JPEG and TIFF) under every
// keep-EXIF/keep-IPTC combination and both open-time rotation settings, checked with exiftool and
// ImageMagick: it shows upright, the position goes with the EXIF data, the IPTC text reads back byte for
// byte, and exiftool's validation finds nothing the source did not have.
#include "testing/PeerTool.h"
#include "ExifTestSupport.h"

#include "uWallSched_Geometry.h"

#include "foundation/settings/omPublic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace brs::test {
namespace {

QByteArray RunPeer(const QString& Program, const QStringList& Arguments) { return RunPeerTool(Program, Arguments); }

// exiftool's tags of a file, "Group:Name" -> value, numbers as numbers, every duplicate.
QJsonObject Tags(const QString& File)
{
    const QJsonArray all =
        QJsonDocument::fromJson(Exiftool({"-j", "-G1", "-n", "-a", "-struct", File})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// The warnings of "exiftool -validate", without the "[minor]" kind exiftool puts before some.
QSet<QString> ValidationWarnings(const QString& File)
{
    QSet<QString> warnings;
    const QString out = QString::fromUtf8(Exiftool({"-validate", "-warning", "-a", "-s3", File}));
    for (QString line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1String("] "))) line = line.section(QLatin1String("] "), 1);
        // The summary line ("OK", "2 Warnings") counts them; the texts are what is compared.
        static const QRegularExpression summary(QStringLiteral("^(OK|\\d+ (Warning|Error)s?.*)$"));
        if (!line.isEmpty() && !summary.match(line).hasMatch()) warnings.insert(line);
    }
    return warnings;
}

QStringList Strings(const QJsonValue& Value)
{
    if (Value.isArray()) {
        QStringList list;
        for (const QJsonValue& v : Value.toArray()) list << v.toVariant().toString();
        return list;
    }
    return Value.isUndefined() ? QStringList() : QStringList{Value.toVariant().toString()};
}

const QStringList Keywords = {QStringLiteral("Zürich"), QStringLiteral("Łódź"), QStringLiteral("Smith, John")};
constexpr int StoredWidth = 640, StoredHeight = 428;

class SavePipelineTest : public ExifTest {
protected:
    void TearDown() override
    {
        DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
        ExifTest::TearDown();
    }

    // The camera-like photo: stored 640 x 428 with orientation 6 (shown as portrait), a blue top-left
    // corner in the stored pixels, an Adobe RGB profile, GPS, UTF-8 IPTC, XMP and a 160 x 107 thumbnail.
    QString MakeCameraPhoto()
    {
        const QString photo = Path("camera.jpg"), thumb = Path("thumb.jpg");
        RunPeer(QStringLiteral("convert"),
                {"-size", QStringLiteral("%1x%2").arg(StoredWidth).arg(StoredHeight), "gradient:red-yellow", "-fill",
                 "blue", "-draw", "rectangle 0,0 159,106", "-profile",
                 "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "-quality", "92", photo});
        RunPeer(QStringLiteral("convert"), {"-size", "160x107", "xc:gray60", thumb});
        QStringList tags = {"-Make=Panasonic", "-Model=DMC-GX8", "-Orientation#=6",
                            "-DateTimeOriginal=2024:05:06 07:08:09", "-GPSLatitude=47.3769",
                            "-GPSLatitudeRef=N", "-GPSLongitude=8.5417", "-GPSLongitudeRef=E",
                            "-IPTC:CodedCharacterSet=UTF8", "-IPTC:City=Zürich", "-XMP-dc:Title=Harbour",
                            "-ThumbnailImage<=" + thumb};
        for (const QString& k : Keywords) tags << "-IPTC:Keywords=" + k;
        Exiftool(QStringList{"-q", "-overwrite_original", "-charset", "iptc=UTF8"} + tags + QStringList{photo});
        return photo;
    }
};

TEST_F(SavePipelineTest, CameraPhotoComesOutUprightWithWhatIsKept)
{
    const QString source = MakeCameraPhoto();
    const QJsonObject original = Tags(source);
    ASSERT_EQ(original["IFD0:Orientation"].toInt(), 6);
    ASSERT_EQ(Strings(original["IPTC:Keywords"]), Keywords);
    ASSERT_TRUE(original.contains("IPTC:ApplicationRecordVersion"));
    ASSERT_TRUE(original.contains("GPS:GPSLatitude"));
    // What exiftool's validation already finds in the source, and in a TIFF it makes itself from it (a
    // JPEG's EXIF data carries tags a TIFF does not want); the image library's annotation tag (40000, a
    // private tag written by design) is unknown to it.
    const QSet<QString> sourceWarnings = ValidationWarnings(source);
    const QString peerTiff = Path("peer.tif");
    RunPeer(QStringLiteral("convert"), {source, "-strip", peerTiff});
    Exiftool({"-q", "-overwrite_original", "-tagsfromfile", source, "-all:all", peerTiff});
    const QSet<QString> tiffWarnings =
        ValidationWarnings(peerTiff) + QSet<QString>{QStringLiteral("Unknown IFD0 tag 0x9c40")};

    for (const int autoRotate : {0, 1}) {
        WriteToRegistry(QString(), QStringLiteral("AutoRotateOnOpen"), autoRotate);
        auto item = RecordFor(source);
        item->Load(0, 0);
        auto resize = TOwnedPtr<TResizeSettings>(NewObject<TResizeSettings>(nullptr));
        resize->Width = 320;
        resize->Height = 320;
        resize->Proportional = true;
        ResizeGraphic(item->Graphic(), *resize);
        for (const char* ext : {"jpg", "tif"})
            for (const bool keepExif : {false, true})
                for (const bool keepIptc : {false, true}) {
                    const QString target = Path(QStringLiteral("out%1%2%3.%4")
                                                    .arg(autoRotate)
                                                    .arg(keepExif)
                                                    .arg(keepIptc)
                                                    .arg(QLatin1String(ext)));
                    SCOPED_TRACE(target.toStdString());
                    ASSERT_TRUE(item->ConvertTo(target, false, QString(), 90, 0, keepExif, keepIptc, tcLZW));
                    const QJsonObject tags = Tags(target);

                    // Upright: the orientation and the stored size together show a portrait picture whose
                    // blue corner comes out at the top right.
                    int orientation = 1;
                    for (const char* key : {"IFD0:Orientation", "XMP-tiff:Orientation"})
                        if (tags.contains(key)) {
                            orientation = tags[key].toInt();
                            break;
                        }
                    const int w = tags["File:ImageWidth"].isUndefined() ? tags["IFD0:ImageWidth"].toInt()
                                                                        : tags["File:ImageWidth"].toInt();
                    const int h = tags["File:ImageHeight"].isUndefined() ? tags["IFD0:ImageHeight"].toInt()
                                                                         : tags["File:ImageHeight"].toInt();
                    const bool swapped = orientation >= 5 && orientation <= 8;
                    EXPECT_LT(swapped ? h : w, swapped ? w : h) << "orientation " << orientation << ", " << w << "x" << h;
                    const auto shown = PpmPicture(RunPeer(QStringLiteral("convert"), {target, "-auto-orient", "ppm:-"}));
                    ASSERT_TRUE(shown);
                    EXPECT_LT(shown->Width(), shown->Height());
                    EXPECT_GT(shown->GetRGB(shown->Width() - 5, 5).Blue, 180) << "blue corner at the top right";
                    EXPECT_LT(shown->GetRGB(5, 5).Blue, 100) << "not at the top left";

                    // The position where the photo was taken is there exactly when EXIF is kept.
                    EXPECT_EQ(tags.contains("GPS:GPSLatitude"), keepExif);
                    EXPECT_EQ(tags.contains("IFD0:Make"), keepExif);
                    EXPECT_FALSE(tags.contains("IFD1:Compression") && !tags.contains("IFD1:ThumbnailLength"))
                        << "no empty IFD1";

                    // The IPTC text reads back as it was, the record version with it.
                    if (keepIptc) {
                        EXPECT_EQ(Strings(tags["IPTC:Keywords"]), Keywords);
                        EXPECT_EQ(tags["IPTC:City"].toString(), QStringLiteral("Zürich"));
                        EXPECT_TRUE(tags.contains("IPTC:ApplicationRecordVersion"));
                        EXPECT_EQ(tags["XMP-dc:Title"].toString(), QStringLiteral("Harbour"));
                    } else {
                        EXPECT_FALSE(tags.contains("IPTC:Keywords"));
                    }

                    // The colour profile goes with the picture whatever metadata is kept.
                    EXPECT_EQ(tags["ICC_Profile:ProfileDescription"].toString(),
                              QStringLiteral("Compatible with Adobe RGB (1998)"));

                    // exiftool's validation finds nothing new.
                    const QSet<QString>& known = QLatin1String(ext) == QLatin1String("tif") ? tiffWarnings : sourceWarnings;
                    for (const QString& warning : ValidationWarnings(target))
                        EXPECT_TRUE(known.contains(warning)) << warning.toStdString();
                }

        // A PNG's picture is turned upright (not every reader turns a PNG by its EXIF, ImageMagick among them),
        // its EXIF orientation says so, and the profile is its iCCP chunk.
        const QString png = Path(QStringLiteral("out%1.png").arg(autoRotate));
        ASSERT_TRUE(item->ConvertTo(png, false, QString(), 90, 0, true, true, tcLZW));
        const QJsonObject tags = Tags(png);
        EXPECT_EQ(tags["IFD0:Orientation"].toInt(), 1) << png.toStdString();
        EXPECT_TRUE(tags.contains("GPS:GPSLatitude")) << png.toStdString();
        EXPECT_EQ(tags["ICC_Profile:ProfileDescription"].toString(), QStringLiteral("Compatible with Adobe RGB (1998)"))
            << png.toStdString();
        const auto shown = PpmPicture(RunPeer(QStringLiteral("convert"), {png, "-auto-orient", "ppm:-"}));
        ASSERT_TRUE(shown);
        EXPECT_LT(shown->Width(), shown->Height()) << png.toStdString();
        EXPECT_GT(shown->GetRGB(shown->Width() - 5, 5).Blue, 180) << png.toStdString();
        const QString check = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
        ASSERT_FALSE(check.isEmpty()) << "pngcheck is not installed";
        QProcess pngcheck;
        pngcheck.start(check, {png});
        pngcheck.waitForFinished(60000);
        EXPECT_EQ(pngcheck.exitCode(), 0) << pngcheck.readAllStandardOutput().toStdString();
    }
}

}  // namespace
}  // namespace brs::test
