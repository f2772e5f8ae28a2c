// What a save writes, as one table of roads against kinds of files: each cell runs the road on a file the
// test makes with ImageMagick and exiftool and checks the result with exiftool (-a -G1 -n, before and after),
// identify and the files' SHA-256. A road that writes over its source refuses (the source unchanged) where
// the target cannot hold what the file holds; beside the source it writes with a warning line; every
// property the road does not mean to change reads back as it was. Adding a road or a kind is one row.
#include "EffectTestSupport.h"
#include "testing/PeerTool.h"

#include "effects/uEffectProcessor.h"
#include "foundation/settings/omPublic.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace brs::test {
namespace {

QByteArray Sha256(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QJsonObject Tags(const QString& File)
{
    const QJsonArray all = QJsonDocument::fromJson(Exiftool({"-j", "-G1", "-n", "-a", File})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// ---- The kinds of files ----------------------------------------------------------------------------------------

struct TKind {
    const char* Name;          // the file's name (its extension chooses the format)
    QStringList Make;          // ImageMagick's arguments before the name
    QStringList Tags;          // exiftool's assignments after it
    QStringList Kept;          // exiftool keys ("Group:Name") a save keeps where the target holds them
    const char* Lost;          // what a save of one 8-bit picture loses ("" when nothing)
};

const QString AdobeRgb = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
const QStringList Landscape = {"-size", "64x48", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 15,11", "-depth", "8"};

QList<TKind> Kinds()
{
    return {
        {"camera.jpg", Landscape + QStringList{"-profile", AdobeRgb},
         {"-Make=Velkin", "-Model=V1", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06", "-ExifIFD:ExposureTime=0.01",
          "-GPSLatitude=47.5", "-GPSLatitudeRef=N", "-GPSLongitude=8.5", "-GPSLongitudeRef=E", "-IPTC:Keywords=harbour",
          "-XMP-dc:Title=Harbour", "-ThumbnailImage<=@THUMB@"},
         {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime", "GPS:GPSLatitude",
          "GPS:GPSLongitude", "IPTC:Keywords", "XMP-dc:Title", "ICC-header:ProfileDescription"},
         ""},
        {"main.jpg", Landscape, {"-all=", "-IFD0:Artist=Ann", "-IFD0:Copyright=(c) Ann", "-IFD0:Make=Velkin"},
         {"IFD0:Artist", "IFD0:Copyright", "IFD0:Make"}, ""},
        {"xmponly.jpg", Landscape, {"-all=", "-XMP-dc:Title=Only", "-XMP-dc:Creator=Ann"}, {"XMP-dc:Title", "XMP-dc:Creator"}, ""},
        {"iptconly.jpg", Landscape, {"-all=", "-IPTC:Keywords=quay", "-IPTC:City=Bern"}, {"IPTC:Keywords", "IPTC:City"}, ""},
        {"turned6.jpg", Landscape, {"-all=", "-IFD0:Orientation=6", "-ExifIFD:ExposureTime=0.01"}, {"ExifIFD:ExposureTime"}, ""},
        {"turned8.jpg", Landscape, {"-all=", "-IFD0:Orientation=8", "-IFD0:Artist=Ann"}, {"IFD0:Artist"}, ""},
        {"pages.tif", {"-size", "32x24", "xc:red", "xc:green", "xc:blue", "-depth", "8"}, {}, {}, "3 pages"},
        {"deep.tif", {"-size", "32x24", "gradient:red-blue", "-depth", "16"}, {}, {}, "16-bit samples"},
        {"deep.png", {"-size", "32x24", "gradient:red-blue", "-depth", "16"}, {}, {}, "16-bit samples"},
        {"alpha.png", {"-size", "32x24", "gradient:rgba(255,0,0,0.2)-rgba(0,0,255,0.9)", "-depth", "8"}, {}, {}, "transparency"},
        {"frames.gif", {"-size", "32x24", "xc:red", "xc:green", "xc:blue"}, {}, {}, "3 frames"},
        {"camera.png", Landscape + QStringList{"-profile", AdobeRgb, "-define", "png:color-type=2"},
         {"-IFD0:Make=Velkin", "-IFD0:Artist=Ann", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06",
          "-GPS:GPSLatitude=47.5", "-GPS:GPSLatitudeRef=N", "-XMP-dc:Title=Harbour", "-XMP-dc:Creator=Ann"},
         {"IFD0:Make", "IFD0:Artist", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude", "XMP-dc:Title", "XMP-dc:Creator",
          "ICC-header:ProfileDescription"},
         ""},
    };
}

// ---- The roads ---------------------------------------------------------------------------------------------------

struct TRoad {
    const char* Name;
    const char* Target;  // the extension written; empty: over the source
    bool PixelStep;      // a step changes the pixels first
    // Why a kind's cell does not apply, or what it leaves unasserted ("" when it applies whole).
    std::function<QString(const TKind&)> Skip;
    bool KeepExif = true;  // the save keeps the EXIF data (else it and the packet's camera part go)
    bool Removal = false;  // Remove EXIF in place instead of a save (the file's EXIF and XMP chunks go)
};

// The exiftool groups of EXIF data, which a save with EXIF not kept leaves out.
bool IsExifKey(const QString& Key)
{
    return Key.startsWith(u"IFD0:") || Key.startsWith(u"ExifIFD:") || Key.startsWith(u"GPS:") || Key.startsWith(u"IFD1:");
}

QString TargetOf(const TRoad& Road, const QString& Source)
{
    if (!*Road.Target) return Source;
    return QFileInfo(Source).path() + "/out/" + QFileInfo(Source).completeBaseName() + "." + Road.Target;
}

const TRoad Roads[] = {
    {"a pixel step saved over the file", "", true,
     [](const TKind& K) {
         return QString::fromLatin1(K.Name).endsWith(".gif") ? QStringLiteral("the GIF writer writes no metadata") : QString();
     }},
    {"Convert to JPEG", "jpg", true, [](const TKind&) { return QString(); }},
    {"Convert to TIFF", "tif", true, [](const TKind&) { return QString(); }},
    {"Convert to PNG", "png", true, [](const TKind&) { return QString(); }},
    {"Convert to PNG with EXIF not kept", "png", true, [](const TKind&) { return QString(); }, false},
    {"Remove EXIF in place", "", false,
     [](const TKind& K) {
         return QString::fromLatin1(K.Name).endsWith(".png") && !K.Kept.isEmpty()
             ? QString()
             : QStringLiteral("cannot apply: the privacy table has the removal on the other formats");
     },
     false, true},
};

class SaveMatrix : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        RegisterModelGraphicFormats();
    }
    void TearDown() override
    {
        DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
        EffectTest::TearDown();
    }

    QString MakeKind(const TKind& Kind, const QString& Folder)
    {
        QDir().mkpath(Folder + "/out");
        const QString file = Folder + "/" + Kind.Name;
        RunPeerTool(QStringLiteral("convert"), QStringList(Kind.Make) << file);
        if (!Kind.Tags.isEmpty()) {
            const QString thumb = Folder + "/thumb.jpg";
            RunPeerTool(QStringLiteral("convert"), {"-size", "32x24", "xc:gray60", thumb});
            QStringList tags = Kind.Tags;
            tags.replaceInStrings(QStringLiteral("@THUMB@"), thumb);
            Exiftool(QStringList{"-q", "-overwrite_original", "-n"} + tags + QStringList{file});
        }
        return file;
    }

    void RunCell(const TRoad& Road, const TKind& Kind, const QString& Folder);
    void RunRemoval(const TKind& Kind, const QString& Source, const QJsonObject& Before);
};

// Remove EXIF on a PNG: its EXIF data and XMP packet go, through the save path's recorder; the pixels and
// the profile stay.
void SaveMatrix::RunRemoval(const TKind& Kind, const QString& Source, const QJsonObject& Before)
{
    const QString pixels = PeerToolText(QStringLiteral("identify"), {"-format", "%#", Source});
    QStringList recorded;
    const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) { recorded << Write.Target; });
    auto item = RecordFor(Source);
    const bool removed = item->RemoveExifAndIPTC();
    SetImageWriteRecorder(old);
    ASSERT_TRUE(removed);
    EXPECT_EQ(recorded, QStringList{Source});
    const QJsonObject after = Tags(Source);
    for (const QString& key : Kind.Kept) {
        if (key.startsWith(u"ICC"))
            EXPECT_EQ(after.value(key), Before.value(key)) << key.toStdString();
        else
            EXPECT_FALSE(after.contains(key)) << key.toStdString() << " was kept";
    }
    EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%#", Source}), pixels) << "the pixels changed";
    RunPeerTool(QStringLiteral("pngcheck"), {Source});
}

// The size the file shows its picture at: the stored size of its first picture (identify) turned by its
// orientation tag.
QSize ShownSize(const QString& File, const QJsonObject& Tags)
{
    const QStringList size = PeerToolText(QStringLiteral("identify"), {"-format", "%w %h", File + "[0]"}).split(' ');
    const int orientation = Tags.value("IFD0:Orientation").toInt(1);
    const int w = size.value(0).toInt(), h = size.value(1).toInt();
    return orientation >= 5 && orientation <= 8 ? QSize(h, w) : QSize(w, h);
}

void SaveMatrix::RunCell(const TRoad& Road, const TKind& Kind, const QString& Folder)
{
    const QString source = MakeKind(Kind, Folder);
    const QJsonObject before = Tags(source);
    const QByteArray original = Sha256(source);
    const QSize shown = ShownSize(source, before);
    const QString target = TargetOf(Road, source);
    const bool inPlace = target == source;
    const QString lost = QString::fromLatin1(Kind.Lost);
    const QString skip = Road.Skip(Kind);

    if (Road.Removal) {
        if (!skip.isEmpty()) return;
        RunRemoval(Kind, source, before);
        return;
    }
    auto item = RecordFor(source);
    item->Load(0, 0);
    TEffectProcessor processor(FakeModel(), false);
    if (Road.PixelStep) processor.EffectNegative(item.get());

    bool written = false;
    QString error;
    try {
        written = inPlace ? item->Save(90, 0, QString(), Road.KeepExif, true, false, tcLZW)
                          : item->ConvertTo(target, false, QString(), 90, 0, Road.KeepExif, true, tcLZW);
    } catch (const Exception& e) {
        error = e.Message();
    }

    if (inPlace && !lost.isEmpty()) {
        EXPECT_FALSE(written);
        EXPECT_EQ(error, QFileInfo(source).fileName() + " holds " + lost +
                             ", which saving the result over it would lose. It is left as it is.");
        EXPECT_EQ(Sha256(source), original) << "the source was changed";
        return;
    }
    ASSERT_TRUE(written) << error.toStdString();
    if (!inPlace) {
        EXPECT_EQ(Sha256(source), original) << "the source was changed";
        if (!lost.isEmpty())
            EXPECT_TRUE(item->SaveWarnings().contains(QFileInfo(source).fileName() + " holds " + lost + ", which " +
                                                      QFileInfo(target).fileName() + " does not keep"))
                << item->SaveWarnings().join('\n').toStdString();
    }

    const QJsonObject after = Tags(target);
    // The picture shows as the source showed it (pixels turned upright carry Orientation 1).
    EXPECT_EQ(ShownSize(target, after), shown);
    if (!skip.isEmpty()) return;  // the cell's remaining properties, as the road's row says
    // A PNG holds EXIF data and XMP in chunks of their own, and no IPTC datasets: a line says they were left out.
    const bool png = QString(Road.Target) == u"png";
    bool iptcLeftOut = false;
    for (const QString& key : Kind.Kept) {
        if (png && key.startsWith(u"IPTC:")) {
            EXPECT_FALSE(after.contains(key)) << key.toStdString();
            iptcLeftOut = true;
        } else if (!Road.KeepExif && IsExifKey(key)) {
            EXPECT_FALSE(after.contains(key)) << key.toStdString() << " was kept";
        } else {
            EXPECT_EQ(after.value(key), before.value(key)) << key.toStdString();
        }
    }
    if (iptcLeftOut)
        EXPECT_TRUE(item->SaveWarnings().join('\n').contains(QStringLiteral("Can not write IPTC to this file type .png")))
            << item->SaveWarnings().join('\n').toStdString();
    if (png) {
        RunPeerTool(QStringLiteral("pngcheck"), {target});
        // No thumbnail of the picture before the save.
        EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailOffset")));
    }
    // One picture of at most 8 bits is what every road writes.
    const QStringList frames = PeerToolText(QStringLiteral("identify"), {"-format", "%z\n", target}).split('\n');
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.value(0).toInt(), 8);
}

TEST_F(SaveMatrix, EveryRoadAgainstEveryKindOfFile)
{
    const QList<TKind> kinds = Kinds();
    int cell = 0;
    for (const TRoad& road : Roads)
        for (const TKind& kind : kinds) {
            SCOPED_TRACE(::testing::Message() << road.Name << " x " << kind.Name);
            RunCell(road, kind, Path(QStringLiteral("cell%1").arg(++cell)));
        }
}

}  // namespace
}  // namespace brs::test
