// The one save path seen from the roads of the data model and the effect processor: every road that writes an
// image file reports each file it changed to the path's recorder (a road writing any other way fails the
// table); what a target cannot hold of its source is a warning line beside it and, over the source, a
// refusal or the window's question; pixels turned upright (by the load, a step or the user's Rotate) are
// saved with Orientation 1 in every shape of EXIF and in XMP, stored pixels keep their tag. exiftool,
// identify and the files' SHA-256 are the oracles; every file is made by ImageMagick and exiftool.
#include "EffectTestSupport.h"
#include "testing/PeerTool.h"

#include "effects/uEffectProcessor.h"
#include "foundation/settings/omPublic.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <functional>

namespace brs::test {
namespace {

QByteArray Sha256(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The SHA-256 of every file below Folder (hidden ones too), by canonical path.
QMap<QString, QByteArray> Snapshot(const QString& Folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QFileInfo(it.next()).canonicalFilePath();
        files.insert(file, Sha256(file));
    }
    return files;
}

// The image files that are new or changed between two snapshots (side files and undo files left out).
QSet<QString> ChangedImages(const QMap<QString, QByteArray>& Before, const QMap<QString, QByteArray>& After)
{
    QSet<QString> changed;
    for (auto it = After.cbegin(); it != After.cend(); ++it) {
        const QString suffix = QFileInfo(it.key()).suffix().toLower();
        if (suffix == u"xmp" || suffix == u"wav" || suffix == u"thm" || !IsSupportedImageFile(it.key())) continue;
        if (Before.value(it.key()) != it.value()) changed.insert(it.key());
    }
    return changed;
}

// exiftool's tags of a file: "Group:Name" -> value, numbers as numbers, every duplicate.
QJsonObject Tags(const QString& File)
{
    const QJsonArray all = QJsonDocument::fromJson(Exiftool({"-j", "-G1", "-n", "-a", File})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

class SavePath : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        RegisterModelGraphicFormats();
        FOldRecorder = SetImageWriteRecorder([this](const TImageWrite& Write) {
            const QString canonical = QFileInfo(Write.Target).canonicalFilePath();
            Recorded.insert(canonical.isEmpty() ? Write.Target : canonical);
        });
    }
    void TearDown() override
    {
        SetImageWriteRecorder(FOldRecorder);
        DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
        EffectTest::TearDown();
    }

    // An ImageMagick picture (Arguments before the name) filled by exiftool (Tags, none: as made).
    QString Make(const QString& Name, const QStringList& Arguments, const QStringList& Tags = {})
    {
        const QString file = Path(Name);
        RunPeerTool(QStringLiteral("convert"), QStringList(Arguments) << file);
        if (!Tags.isEmpty()) Exiftool(QStringList{"-q", "-overwrite_original"} + Tags + QStringList{file});
        return file;
    }
    // A 64 x 48 landscape photo with a blue top-left corner in its stored pixels.
    QString Photo(const QString& Name, const QStringList& Tags)
    {
        return Make(Name, {"-size", "64x48", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 15,11", "-depth", "8"}, Tags);
    }

    QSet<QString> Recorded;

private:
    TImageWriteRecorder FOldRecorder;
};

// ---- Every road reports what it writes ---------------------------------------------------------------------

TEST_F(SavePath, EveryRoadOfTheModelAndTheProcessorWritesImageFilesThroughThePath)
{
    const QStringList camera = {"-Make=Velkin", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06",
                                "-ExifIFD:UserComment=old", "-IFD0:Orientation#=6", "-IPTC:Keywords=harbour",
                                "-XMP-dc:Title=Harbour"};
    struct TRoad {
        const char* Name;
        const char* Source;  // made as a camera photo
        std::function<void(TImageItem&, TEffectProcessor&, const QString& Folder)> Run;
    };
    const TRoad roads[] = {
        {"a pixel step saved over the file", "step.jpg",
         [](TImageItem& Item, TEffectProcessor& P, const QString&) {
             Item.Load(0, 0);
             P.EffectNegative(&Item);
             ASSERT_TRUE(Item.Save(90, 0, QString(), true, true, false, tcLZW));
         }},
        {"Convert to PNG", "convert.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString& Folder) {
             ASSERT_TRUE(Item.ConvertTo(Folder + "/converted.png", true, QString(), 90, 0, true, true, tcLZW));
         }},
        {"the processor's save to TIFF", "save.jpg",
         [](TImageItem& Item, TEffectProcessor& P, const QString& Folder) {
             Item.Load(0, 0);
             P.EffectFlip(&Item, true, false);
             TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));
             settings->OutputFormat = ".TIF";
             settings->SourceFileName = Item.FileName;
             Item.FileName = Folder + "/saved.tif";
             P.EffectSave(&Item, settings.get(), false);
         }},
        {"a lossless quarter turn", "lossless.jpg",
         [](TImageItem& Item, TEffectProcessor& P, const QString&) { P.EffectRotate(&Item, true, 90, clWhite); }},
        {"turned by its EXIF and written back", "exifturn.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString&) { Item.AutoRotateOnExif(true, 90, false, true); }},
        {"the photo date", "date.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString&) {
             ASSERT_TRUE(Item.WriteExifDateTime(EncodeDate(2022, 3, 4) + EncodeTime(5, 6, 7, 0)));
         }},
        {"the EXIF comment", "comment.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString&) { ASSERT_TRUE(Item.WriteExifComment("new")); }},
        {"an IPTC value", "iptc.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString&) {
             ASSERT_TRUE(Item.AddIPTCValue(QStringLiteral("City"), QStringLiteral("Bern")));
         }},
        {"EXIF removed from a PNG", "removal.png",
         [](TImageItem& Item, TEffectProcessor&, const QString&) { ASSERT_TRUE(Item.RemoveExifAndIPTC()); }},
        {"a copy", "copy.jpg",
         [](TImageItem& Item, TEffectProcessor&, const QString& Folder) {
             ASSERT_TRUE(Item.CopyFile(Folder + "/copied.jpg", true, false));
         }},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Name);
        QDir(Path(QString())).mkpath(QString::fromLatin1(road.Source) + ".d");
        const QString folder = Path(QString::fromLatin1(road.Source) + ".d");
        const QString source = Photo(QString::fromLatin1(road.Source) + ".d/" + road.Source, camera);
        const auto before = Snapshot(folder);
        Recorded.clear();
        auto item = RecordFor(source);
        TEffectProcessor processor(FakeModel(), false);
        road.Run(*item, processor, folder);
        QSet<QString> changed = ChangedImages(before, Snapshot(folder));
        EXPECT_FALSE(changed.isEmpty()) << "the road wrote nothing";
        EXPECT_TRUE(changed.subtract(Recorded).isEmpty())
            << "written outside the save path: " << QStringList(changed.values()).join(", ").toStdString();
    }
}

// ---- What a target cannot hold -------------------------------------------------------------------------------

TEST_F(SavePath, WhatTheTargetCannotHoldIsAWarningBesideAndARefusalOrAQuestionInPlace)
{
    const struct {
        const char* Name;
        QStringList Arguments;
        const char* Lost;
    } kinds[] = {
        {"pages.tif", {"-size", "16x12", "xc:red", "xc:green", "xc:blue", "-depth", "8"}, "3 pages"},
        {"frames.gif", {"-size", "16x12", "xc:red", "xc:green", "xc:blue"}, "3 frames"},
        {"deep.tif", {"-size", "16x12", "gradient:red-blue", "-depth", "16"}, "16-bit samples"},
        {"deep.png", {"-size", "16x12", "gradient:red-blue", "-depth", "16"}, "16-bit samples"},
        {"alpha.png", {"-size", "16x12", "xc:rgba(255,0,0,0.5)", "-depth", "8"}, "transparency"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const QString source = Make(QString::fromLatin1(kind.Name), kind.Arguments);
        const QByteArray original = Sha256(source);
        auto item = RecordFor(source);
        item->Load(0, 0);
        TEffectProcessor processor(FakeModel(), false);
        processor.EffectFlip(item.get(), true, false);

        // The batch's in-place save: refused with the line the run writes.
        try {
            item->Save(90, 0, QString(), true, true, false, tcLZW);
            ADD_FAILURE() << "the save over the source was not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(kind.Name) + " holds " + kind.Lost +
                                       ", which saving the result over it would lose. It is left as it is.");
        }
        EXPECT_EQ(Sha256(source), original);

        // A window's save: the question, and "No" leaves the file.
        QStringList asked;
        {
            const TAskBeforeSaveLoss question([&](const QString&, const QString& Lost) {
                asked << Lost;
                return false;
            });
            EXPECT_FALSE(item->Save(90, 0, QString(), true, true, false, tcLZW));
        }
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(kind.Lost)});
        EXPECT_EQ(Sha256(source), original);

        // Beside the source: written, with the warning line.
        const QString beside = Path(QString::fromLatin1(kind.Name) + ".copy.jpg");
        ASSERT_TRUE(item->ConvertTo(beside, false, QString(), 90, 0, true, true, tcLZW));
        EXPECT_TRUE(item->SaveWarnings().contains(QString::fromLatin1(kind.Name) + " holds " + kind.Lost + ", which " +
                                                  QFileInfo(beside).fileName() + " does not keep"))
            << item->SaveWarnings().join('\n').toStdString();
        EXPECT_EQ(Sha256(source), original);

        // "Yes" to the question: written over the source.
        {
            const TAskBeforeSaveLoss question([](const QString&, const QString&) { return true; });
            EXPECT_TRUE(item->Save(90, 0, QString(), true, true, false, tcLZW));
        }
        EXPECT_NE(Sha256(source), original);
    }
}

// ---- Orientation ---------------------------------------------------------------------------------------------

// The orientation a file shows with: IFD 0's, else the XMP's, else 1; and the stored size.
struct TShown {
    int Orientation = 1;
    int XmpOrientation = 0;  // 0: no XMP tiff:Orientation
    int Width = 0, Height = 0;
};

TShown ShownOf(const QString& File)
{
    const QJsonObject tags = Tags(File);
    TShown shown;
    shown.Orientation = tags.value("IFD0:Orientation").toInt(1);
    shown.XmpOrientation = tags.value("XMP-tiff:Orientation").toInt(0);
    if (!tags.contains("IFD0:Orientation") && shown.XmpOrientation) shown.Orientation = shown.XmpOrientation;
    const QStringList size = PeerToolText(QStringLiteral("identify"), {"-format", "%w %h", File + "[0]"}).split(' ');
    shown.Width = size.value(0).toInt();
    shown.Height = size.value(1).toInt();
    return shown;
}

TEST_F(SavePath, PixelsTurnedUprightAreSavedWithOrientationOneInEveryShapeOfExif)
{
    const struct {
        const char* Name;
        QStringList Tags;
        bool Xmp;  // the source has an XMP tiff:Orientation
    } kinds[] = {
        {"sub6.jpg", {"-IFD0:Orientation#=6", "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06"}, false},
        {"main6.jpg", {"-IFD0:Orientation#=6", "-IFD0:Artist=Ann"}, false},
        {"main8.jpg", {"-IFD0:Orientation#=8"}, false},
        {"xmp6.jpg", {"-IFD0:Orientation#=6", "-XMP-tiff:Orientation#=6", "-XMP-dc:Title=T"}, true},
    };
    const struct {
        const char* Name;
        int AutoRotate;
        std::function<void(TImageItem&, TEffectProcessor&)> Edit;
        bool Upright;  // the saved pixels stand upright (else as stored)
    } roads[] = {
        {"turned on opening, then a batch step", 1,
         [](TImageItem& Item, TEffectProcessor& P) { P.EffectFlip(&Item, true, false); }, true},
        {"stored view, the user's Rotate", 0,
         [](TImageItem& Item, TEffectProcessor& P) { P.EffectRotate(&Item, false, 90, clWhite); }, true},
        {"stored view, a step that turns nothing", 0,
         [](TImageItem& Item, TEffectProcessor& P) { P.EffectNegative(&Item); }, false},
    };
    for (const auto& kind : kinds)
        for (const auto& road : roads) {
            SCOPED_TRACE(::testing::Message() << kind.Name << ", " << road.Name);
            WriteToRegistry(QString(), QStringLiteral("AutoRotateOnOpen"), road.AutoRotate);
            const QString source = Photo(QString::fromLatin1(kind.Name), QStringList{"-all="} + kind.Tags);
            const int stored = ShownOf(source).Orientation;
            for (const char* ext : {"jpg", "tif"}) {
                SCOPED_TRACE(ext);
                auto item = RecordFor(source);
                item->Load(0, 0);
                TEffectProcessor processor(FakeModel(), false);
                road.Edit(*item, processor);
                const QString target = Path(QStringLiteral("out.") + QLatin1String(ext));
                QFile::remove(target);
                ASSERT_TRUE(item->ConvertTo(target, false, QString(), 90, 0, true, true, tcLZW));
                const TShown shown = ShownOf(target);
                if (road.Upright) {
                    EXPECT_EQ(shown.Orientation, 1);
                    EXPECT_EQ(shown.Width, 48);
                    EXPECT_EQ(shown.Height, 64);
                } else {
                    EXPECT_EQ(shown.Orientation, stored);
                    EXPECT_EQ(shown.Width, 64);
                    EXPECT_EQ(shown.Height, 48);
                }
                if (kind.Xmp) EXPECT_EQ(shown.XmpOrientation, shown.Orientation);
                else EXPECT_EQ(shown.XmpOrientation, 0) << "an XMP orientation was added";
            }
            QFile::remove(source);
        }
}

// With the default settings a camera photo opens upright.
TEST_F(SavePath, APhotoOpensUprightByDefault)
{
    DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
    for (const char* name : {"sub.jpg", "main.jpg"}) {
        SCOPED_TRACE(name);
        const QStringList tags = QString::fromLatin1(name) == u"sub.jpg"
                                     ? QStringList{"-IFD0:Orientation#=6", "-ExifIFD:ExposureTime=1/100"}
                                     : QStringList{"-IFD0:Orientation#=6"};
        auto item = RecordFor(Photo(QString::fromLatin1(name), QStringList{"-all="} + tags));
        item->Load(0, 0);
        EXPECT_EQ(item->Graphic()->Width(), 48);
        EXPECT_EQ(item->Graphic()->Height(), 64);
    }
}

}  // namespace
}  // namespace brs::test
