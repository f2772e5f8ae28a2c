// What a save writes, as one table of roads against kinds of files: each cell runs the road on a file the
// test makes with ImageMagick and exiftool and checks the result with exiftool (-a -G1 -n, before and after),
// identify and the files' SHA-256. A road that writes over its source refuses (the source unchanged) where
// the target cannot hold what the file holds; beside the source it writes with a warning line; every
// property the road does not mean to change reads back as it was. Roads that edit a file's metadata in place
// (the classify manager's Exif window, a Redate step, the image properties' Apply) or copy it (a batch without
// pixel steps) run the record's calls their commands make and change only what they name (no block of
// metadata the file did not hold is made new but by an edit of it); a copy that changes nothing is the file's
// bytes. The viewer's Save Changes runs the processor call its command makes, with the windows' question
// answered No. The batch's Convert File runs as a batch of its own over the file. A file deleted or cut short
// after the record read it is saved only where the user was asked.
// Adding a road or a kind is one row.
#include "EffectTestSupport.h"
#include "testing/PeerTool.h"
#include "testing/SaveMatrixKinds.h"

#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/settings/omPublic.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"
#include "model/uWallSched_Files.h"

#include <cctype>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace brs::test {
namespace {

// ---- The roads ---------------------------------------------------------------------------------------------------

struct TRoad {
    const char* Name;
    const char* Target;  // the extension written; empty: over the source
    bool PixelStep;      // a step changes the pixels first
    // Why a kind's cell does not apply, or what it leaves unasserted ("" when it applies whole).
    std::function<QString(const TKind&)> Skip;
    bool KeepExif = true;  // the save keeps the EXIF data (else it and the packet's camera part go)
    bool Removal = false;  // Remove EXIF in place instead of a save (the file's EXIF and XMP chunks go)
    // A command that edits the file's metadata in place, or copies it, instead of a picture save: what the
    // command runs on the record; it returns the file it writes (empty: the file itself).
    std::function<QString(TImageItem&)> Edit = nullptr;
    // The keys the edit changes ("Group:Name") with the values it gives them (null: any value), from the file's
    // tags before; an in-place edit that changes nothing writes nothing. None: a copy, which writes and changes
    // nothing.
    std::function<QJsonObject(const QJsonObject&)> Changes = nullptr;
    // What the edit writes as the Software tag.
    TSoftware Software = TSoftware::Kept;
    // What else the edit may add, which this table does not assert (empty: nothing).
    const char* Adds = "";
    // The save is the viewer's Save Changes (over the file, the windows' question asked before a loss).
    bool Window = false;
    // exiv2, the second witness of an edit: the keys it reads holding the value the edit gave.
    QStringList Exiv2Keys = {};
    const char* Exiv2Value = "";
    // The save is a batch run of a Negative step and Convert File into the target's format, into the folder
    // "out" beside the file (the run reads the file itself); without a target, of the Negative step alone with
    // no output folder, over the file.
    bool Batch = false;
    // The JPEG's byte budget (the "file sized" saves of the viewer's Save Changes As and of the batch; 0 none).
    int64_t MaxSize = 0;
    // A write of the picture in place that the command makes on the record as it is (not loaded first)
    // instead of Save or ConvertTo; true when it wrote the file. A cell whose Skip says "cannot apply" writes
    // nothing.
    std::function<bool(TImageItem&)> Write = nullptr;
};

// The Exif window edits the metadata of JPEG and TIFF files in place; its rows are not editable for the others.
// A cell whose file lacks the tag the command edits (no such row) asserts that nothing is written.
QString InPlaceMetadata(const TKind& Kind)
{
    return IsPng(Kind) || IsGif(Kind) ? QStringLiteral("cannot apply: the file's metadata is not edited in place (no row is editable)")
                                      : QString();
}

// The Exif window's Orientation row: a relative quarter turn of the stored orientation (6 becomes 1, and the
// turn goes on 1, 8, 3, 6).
QJsonObject QuarterTurned(const QJsonObject& Before)
{
    static const QHash<int, int> next = {{1, 8}, {8, 3}, {3, 6}, {6, 1}};
    if (!Before.contains(QLatin1String("IFD0:Orientation"))) return {};
    return {{"IFD0:Orientation", next.value(Before.value("IFD0:Orientation").toInt())}};
}

const QString NewDate = QStringLiteral("2022:03:04 05:06:07");

// The Exif window's date rows: the date goes into the modification and original dates the file has.
QJsonObject Redated(const QJsonObject& Before)
{
    QJsonObject changes;
    for (const char* key : {"IFD0:ModifyDate", "ExifIFD:DateTimeOriginal"})
        if (Before.contains(QLatin1String(key))) changes.insert(QLatin1String(key), NewDate);
    return changes;
}

const QString DcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");

// A Redate step, of the batch or of the collection viewer's Redate, that shifts the dates by a day; the file's own
// date left as it is.
void RedateOneDayLater(TRedateSettings& Settings)
{
    Settings.ExifChangeStyle = csShifted;
    Settings.ExifShiftDays = 1;
    Settings.ChangeFileDate = false;
}

QJsonObject RedatedOneDayLater(const QJsonObject& Before)
{
    static const QHash<QString, QString> later = {{"2021:02:03 04:05:06", "2021:02:04 04:05:06"},
                                                  {"2020:01:02 03:04:05", "2020:01:03 03:04:05"}};
    QJsonObject changes;
    for (const char* key : {"IFD0:ModifyDate", "ExifIFD:DateTimeOriginal"})
        if (Before.contains(QLatin1String(key)))
            changes.insert(QLatin1String(key), later.value(Before.value(QLatin1String(key)).toString(), "(no value by hand)"));
    return changes;
}

// A batch run of Steps over the record's file into the folder "out" beside it; the file it wrote.
// A Redate step on a file whose EXIF cannot be written in place (a PNG's) leaves the copy as it is and says so in
// one line (ExifDateLine); every other cell runs without a line.
QString RunBatch(TImageItem& Item, std::initializer_list<TEffect> Steps, const std::function<void(TBatchEffectProcessor&)>& Set,
                 bool ExifDateLine = false)
{
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    for (TEffect kind : Steps) batch->Effects()->Add()->SetEffect(kind);
    batch->OutputFolder = QFileInfo(Item.FileName).path() + QStringLiteral("/out");
    if (Set) Set(*batch);
    batch->Collection()->Items()->Add()->FileName = Item.FileName;
    TStringList results;
    batch->Apply(&results, true);
    if (ExifDateLine) {
        EXPECT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
        EXPECT_TRUE(batch->ErrorLog()->Text().contains(u"was not changed: its EXIF data cannot be written into the file"))
            << batch->ErrorLog()->Text().toStdString();
    } else {
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
    }
    EXPECT_EQ(results.Count(), 1);
    return results.List().value(0, QStringLiteral("(no result)"));
}

// The image properties' Apply: the record's packet read as the frame reads it (with the XMP definitions; a
// file without a packet gives its EXIF and IPTC), a title typed, the packet written back as Apply writes it.
QString ApplyTitle(TImageItem& Item)
{
    const QString file = Item.XMPFileName();
    const bool sync = Item.CanUpdateExif();
    TXMP packet(true);
    packet.Load(file, Item.ExifFileName(), sync);
    if (!packet.HasXMP()) {
        packet.ImportMeta(Item.ExifFileName(), true, true, true);
        packet.RememberAsRead();
    }
    packet.QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Quay"));
    QString reason;
    EXPECT_TRUE(SaveXMPPacket(packet, file, Item.ExifFileName(), sync, &reason)) << reason.toStdString();
    return QString();
}

// The values of a file's EXIF and IPTC that its XMP packet mirrors, by exiftool key. A packet made new for a
// file without one takes them all from the file's tags (layout tags, such as sizes, samples and resolution,
// are none of them); a packet the file holds takes, on reading, the descriptive ones it lacks (Reconciled).
// The packet's colour description and components (Any) are written as fractions and lists where exiftool reads
// the EXIF as decimals and one text.
const struct {
    const char* From;
    const char* To;
    bool Reconciled;
    bool Any = false;
} PacketMirrors[] = {
    {"IFD0:Artist", "XMP-dc:Creator", true},
    {"IFD0:Artist", "XMP-tiff:Artist", false},
    {"IFD0:Copyright", "XMP-dc:Rights", true},
    {"IFD0:Copyright", "XMP-tiff:Copyright", false},
    {"IFD0:Make", "XMP-tiff:Make", false},
    {"IFD0:Software", "XMP-tiff:Software", false},
    {"IFD0:Orientation", "XMP-tiff:Orientation", false},
    {"IFD0:WhitePoint", "XMP-tiff:WhitePoint", false, true},
    {"IFD0:PrimaryChromaticities", "XMP-tiff:PrimaryChromaticities", false, true},
    {"ExifIFD:ExposureTime", "XMP-exif:ExposureTime", false},
    {"ExifIFD:ColorSpace", "XMP-exif:ColorSpace", false},
    {"ExifIFD:ExifVersion", "XMP-exif:ExifVersion", false},
    {"ExifIFD:FlashpixVersion", "XMP-exif:FlashpixVersion", false},
    {"ExifIFD:ComponentsConfiguration", "XMP-exif:ComponentsConfiguration", false, true},
    {"ExifIFD:DateTimeOriginal", "XMP-photoshop:DateCreated", true},
    {"IPTC:Keywords", "XMP-dc:Subject", true},
    {"IPTC:City", "XMP-photoshop:City", true},
};

// What the image properties' Apply of a typed title changes: the title with its IPTC mirror (and the
// originating program) and its EXIF mirror, the packet's own mark of its format, and the mirrors the packet
// lacked. A JPEG without a main directory is given one with the tags EXIF requires of it.
QJsonObject AppliedTitle(const QJsonObject& Before)
{
    QJsonObject changes{{"XMP-dc:Title", "Quay"}, {"XMP-dc:Format", Before.value("File:MIMEType")}, {"IPTC:ObjectName", "Quay"},
                        {"IFD0:XPTitle", "Quay"}};
    const QStringList keys = Before.keys();
    if (std::none_of(keys.begin(), keys.end(), [](const QString& K) { return K.startsWith(u"IFD0:"); }))
        for (const auto& [key, value] : {std::pair{"IFD0:XResolution", 72}, {"IFD0:YResolution", 72}, {"IFD0:ResolutionUnit", 2},
                                         {"IFD0:YCbCrPositioning", 1}})
            changes.insert(QLatin1String(key), value);
    const bool packet = std::any_of(keys.begin(), keys.end(), [](const QString& K) { return K.startsWith(u"XMP-"); });
    for (const auto& mirror : PacketMirrors) {
        const QString from = QLatin1String(mirror.From), to = QLatin1String(mirror.To);
        if (!Before.contains(from) || Before.contains(to) || (packet && !mirror.Reconciled)) continue;
        QJsonValue value = mirror.Any ? QJsonValue() : Before.value(from);
        // The original date as the packet's creation date: the same moment, in UTC where it names no zone.
        if (to.endsWith(u"DateCreated")) value = value.toString() + QStringLiteral("+00:00");
        changes.insert(to, value);
    }
    return changes;
}

QString TargetOf(const TRoad& Road, const QString& Source)
{
    if (!*Road.Target) return Source;
    return QFileInfo(Source).path() + "/out/" + QFileInfo(Source).completeBaseName() + "." + Road.Target;
}

QString GifWritesNoMetadata(const TKind& K)
{
    return IsGif(K) ? QStringLiteral("the GIF writer writes no metadata") : QString();
}

// A file whose orientation tag turns its picture (6 or 8).
QString TurnedByItsTag(const TKind& Kind)
{
    return Kind.Tags.contains(QStringLiteral("-IFD0:Orientation=6")) || Kind.Tags.contains(QStringLiteral("-IFD0:Orientation=8"))
               ? QString()
               : QStringLiteral("cannot apply: no orientation turns the picture, so nothing is written");
}

// The collection's Auto Rotate (scripts' TImageCollection.AutoRotateOnExif): each record turned upright by
// its EXIF orientation and written back, a JPEG kept unloaded.
bool TurnedUprightAndWrittenBack(TImageItem& Item)
{
    const QByteArray before = Sha256(Item.FileName);
    Item.AutoRotateOnExif(true, 90, Item.IsJpeg(), true);
    return Sha256(Item.FileName) != before;
}

const TRoad Roads[] = {
    {"a pixel step saved over the file", "", true, &GifWritesNoMetadata},
    {"the viewer's Save Changes after a pixel step", "", true, &GifWritesNoMetadata, true, false, nullptr, nullptr, TSoftware::Kept, "", true},
    {"Convert to JPEG", "jpg", true, [](const TKind&) { return QString(); }},
    {"Convert to TIFF", "tif", true, [](const TKind&) { return QString(); }},
    {.Name = "the batch's Convert File to TIFF after a pixel step", .Target = "tif", .PixelStep = true,
     .Skip = [](const TKind&) { return QString(); }, .Batch = true},
    {.Name = "the batch's Convert File to JPEG after a pixel step", .Target = "jpg", .PixelStep = true,
     .Skip = [](const TKind&) { return QString(); }, .Batch = true},
    {.Name = "the batch's Convert File to PNG after a pixel step", .Target = "png", .PixelStep = true,
     .Skip = [](const TKind&) { return QString(); }, .Batch = true},
    {.Name = "the batch's pixel step saved over the file (no output folder)", .Target = "", .PixelStep = true,
     .Skip = &GifWritesNoMetadata, .Batch = true},
    {.Name = "Convert to JPEG within a byte budget", .Target = "jpg", .PixelStep = true,
     .Skip = [](const TKind&) { return QString(); }, .MaxSize = 40000},
    {"Convert to PNG", "png", true, [](const TKind&) { return QString(); }},
    {"Convert to PNG with EXIF not kept", "png", true, [](const TKind&) { return QString(); }, false},
    {"Remove EXIF in place", "", false,
     [](const TKind& K) {
         return QString::fromLatin1(K.Name).endsWith(".png") && !K.Kept.isEmpty()
             ? QString()
             : QStringLiteral("cannot apply: the privacy table has the removal on the other formats");
     },
     false, true},
    {.Name = "the collection's Auto Rotate written back (turned upright by the EXIF orientation)", .Target = "",
     .PixelStep = false, .Skip = &TurnedByItsTag, .Write = &TurnedUprightAndWrittenBack},
    {"the classify manager's quarter turn (Exif window, Orientation row)", "", false, &InPlaceMetadata, true, false,
     [](TImageItem& Item) {
         Item.UpdateExifRotationOrientation(true, false, 90);
         return QString();
     },
     &QuarterTurned, TSoftware::Rewrite},
    {"the classify manager's date (Exif window, date rows)", "", false, &InPlaceMetadata, true, false,
     [](TImageItem& Item) {
         Item.WriteExifDateTime(QDateTimeToDateTime(QDateTime::fromString(NewDate, QStringLiteral("yyyy:MM:dd HH:mm:ss"))));
         return QString();
     },
     &Redated, TSoftware::Rewrite},
    {"a Redate step in place (the collection viewer's Redate)", "", false, &InPlaceMetadata, true, false,
     [](TImageItem& Item) {
         TOwnedPtr<TRedateSettings> settings(NewObject<TRedateSettings>(nullptr));
         RedateOneDayLater(*settings);
         TEffectProcessor processor(nullptr, true);
         // A file whose EXIF cannot be written in place (a PNG's) is left as it is, and the step says so.
         try {
             processor.CommandRedate(&Item, settings.get());
         } catch (const Exception& e) {
             EXPECT_TRUE(Item.FileName.endsWith(u".png")) << e.Message().toStdString();
         }
         return QString();
     },
     &RedatedOneDayLater, TSoftware::Rewrite},
    {"the batch copying with a rename step", "", false, [](const TKind&) { return QString(); }, true, false,
     [](TImageItem& Item) {
         return RunBatch(Item, {efRename}, [](TBatchEffectProcessor& Batch) {
             Batch.Effects()->Items(0)->RenameSettings()->Mask = QStringLiteral("r_%FileName");
         });
     }},
    {"the batch copying with a Redate step", "", false,
     [](const TKind& K) {
         return IsPng(K) ? QStringLiteral("a copy as it is: a PNG's EXIF dates are not edited in place") : QString();
     },
     true, false,
     [](TImageItem& Item) {
         return RunBatch(
             Item, {efRedate}, [](TBatchEffectProcessor& Batch) { RedateOneDayLater(*Batch.Effects()->Items(0)->RedateSettings()); },
             Item.FileName.endsWith(u".png") && Item.HasExif());
     },
     &RedatedOneDayLater, TSoftware::Rewrite},
    {"the image properties' Apply (a title typed)", "", false,
     [](const TKind& K) {
         return IsPng(K) || IsGif(K) ? QStringLiteral("the packet goes to a side file: the file is left as it is") : QString();
     },
     true, false, &ApplyTitle, &AppliedTitle, TSoftware::Rewrite, "", false, {"Xmp.dc.title", "Iptc.Application2.ObjectName", "Exif.Image.XPTitle"},
     "Quay"},
};

class SaveMatrix : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        RegisterModelGraphicFormats();
        // The XMP definitions the image properties read their packet with.
        if (FOwnXMPUnit) InitializeXMPUnit(Path(QStringLiteral("xmpdata")), Path(QStringLiteral("xmpinstalled")));
        WriteMarksConfig(QFileInfo(Path(QStringLiteral("marks.config"))).path());
    }
    void TearDown() override
    {
        if (FOwnXMPUnit) FinalizeXMPUnit();
        DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
        EffectTest::TearDown();
    }

    const bool FOwnXMPUnit = XMPModel == nullptr;
    void RunCell(const TRoad& Road, const TKind& Kind, const QString& Folder);
    void RunEdit(const TRoad& Road, const QString& Source, const QJsonObject& Before, const QString& Skip);
    QStringList FEdited;  // the cells in which an edit wrote its file
    void RunRemoval(const TKind& Kind, const QString& Source, const QJsonObject& Before);
    void RunBatchSave(const TRoad& Road, const TKind& Kind, const QString& Source, const QJsonObject& Before, const QString& Skip);
};

// A batch run of a Negative step and Convert File into the road's format over the kind's file, into "out": its
// result and its warning lines checked as a record's own save is.
void SaveMatrix::RunBatchSave(const TRoad& Road, const TKind& Kind, const QString& Source, const QJsonObject& Before,
                              const QString& Skip)
{
    const QByteArray original = Sha256(Source);
    const QSize shown = ShownSize(Source, Before);
    const QString target = TargetOf(Road, Source);
    const bool inPlace = target == Source;
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->Effects()->Add()->SetEffect(efNegative);
    if (!inPlace) {
        TEffectObject* convert = batch->Effects()->Add();
        convert->SetEffect(efConvertFile);
        TSaveSettings* save = convert->SaveSettings();
        save->OutputFormat = QStringLiteral(".") + QLatin1String(Road.Target);
        save->JPGSaveQuality = 90;
        save->JPGKeepExif = Road.KeepExif;
        save->JPGKeepIPTC = true;
        save->TifCompression = tcLZW;
        batch->OutputFolder = QFileInfo(Source).path() + QStringLiteral("/out");
    }
    batch->Collection()->Items()->Add()->FileName = Source;
    TStringList results;
    batch->Apply(&results, true);
    // The run's lines: "<file>: Warning: <what the save said> (0)" for each warning; over the file, a refusal
    // is the one line "<file>: <why> (0)" and no result.
    const QString warning = Source + QStringLiteral(": Warning: ");
    QStringList warnings, others;
    for (const QString& line : batch->ErrorLog()->List()) {
        if (line.startsWith(warning) && line.endsWith(u" (0)")) warnings << line.mid(warning.size()).chopped(4);
        else others << line;
    }
    const bool written = results.Count() == 1 && QFileInfo::exists(target);
    QString error = others.join('\n');
    if (inPlace && !written && others.size() == 1 && error.startsWith(Source + QStringLiteral(": ")) && error.endsWith(u" (0)")) {
        error = error.mid(Source.size() + 2).chopped(4);
    } else {
        EXPECT_EQ(others, QStringList());
    }
    if (written) {
        EXPECT_EQ(results.List(), QStringList{target});
    }
    CheckPictureSave({Kind, Source, target, Before, original, shown, Road.KeepExif, written, error, warnings, Skip});
}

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

// An edit in place or a copy, run on the record and checked by CheckEdit.
void SaveMatrix::RunEdit(const TRoad& Road, const QString& Source, const QJsonObject& Before, const QString& Skip)
{
    TEditCheck check{Source, QString(), Before, Sha256(Source), Pictures(Source)};
    const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) { check.Recorded << Write.Target; });
    {
        auto item = RecordFor(Source);
        check.Target = Road.Edit(*item);
    }
    SetImageWriteRecorder(old);
    check.Applies = Skip.isEmpty();
    if (Road.Changes) check.Changes = Road.Changes(Before);
    check.Adds = Road.Adds;
    check.Software = Road.Software;
    check.Exiv2Keys = Road.Exiv2Keys;
    check.Exiv2Value = Road.Exiv2Value;
    if (CheckEdit(check)) FEdited << QString::fromLatin1(Road.Name) + " x " + QFileInfo(Source).fileName();
}

void SaveMatrix::RunCell(const TRoad& Road, const TKind& Kind, const QString& Folder)
{
    const QString source = MakeKind(Kind, Folder);
    const QJsonObject before = Tags(source);
    const QByteArray original = Sha256(source);
    const QSize shown = ShownSize(source, before);
    const QString target = TargetOf(Road, source);
    const bool inPlace = target == source;
    const bool tiffTarget = target.endsWith(u".tif");
    const QString lost = QString::fromLatin1(*Kind.Lost || tiffTarget ? Kind.Lost : Kind.LostOutsideTiff);
    const QString skip = Road.Skip(Kind);

    if (Kind.Damage && (Road.Edit || Road.Removal || Road.Batch)) return;  // see the kind
    if (Road.Batch) {
        RunBatchSave(Road, Kind, source, before, skip);
        return;
    }
    if (Road.Edit) {
        RunEdit(Road, source, before, skip);
        return;
    }
    if (Road.Removal) {
        if (!skip.isEmpty()) return;
        RunRemoval(Kind, source, before);
        return;
    }
    if (Kind.Damage && Road.Write) return;  // the command reads the file when it runs
    auto item = RecordFor(source);
    if (!Road.Write) item->Load(0, 0);
    TEffectProcessor processor(FakeModel(), false);
    if (Road.PixelStep) processor.EffectNegative(item.get());
    const QStringList pictures = Pictures(source);
    if (Kind.Damage == 'd') ASSERT_TRUE(QFile::remove(source));
    if (Kind.Damage == 't') ASSERT_TRUE(QFile(source).resize(QFileInfo(source).size() / 2));
    const QByteArray damaged = Sha256(source);

    bool written = false;
    QString error;
    QStringList asked;  // the windows' question, answered No
    try {
        if (Road.Write) {
            written = Road.Write(*item);
        } else if (Road.Window) {
            const TSaveLossQuestion old = SetWindowSaveLossQuestion([&](const QString& File, const QString& Lost) {
                asked << QFileInfo(File).fileName() + ": " + Lost;
                return false;
            });
            processor.EffectSaveChanges(item.get());
            SetWindowSaveLossQuestion(old);
            written = asked.isEmpty();
        } else {
            written = inPlace ? item->Save(90, Road.MaxSize, QString(), Road.KeepExif, true, false, tcLZW)
                              : item->ConvertTo(target, false, QString(), 90, Road.MaxSize, Road.KeepExif, true, tcLZW);
        }
    } catch (const Exception& e) {
        error = e.Message();
    }

    if (Road.Write && skip.startsWith(u"cannot apply")) {
        EXPECT_FALSE(written) << error.toStdString();
        EXPECT_EQ(Sha256(source), original) << "the file was written";
        return;
    }
    if (Kind.Damage == 'd' && !Road.Window) {
        // The file's metadata cannot go with the picture: nothing is written, and the message says why.
        EXPECT_FALSE(written);
        EXPECT_EQ(error, "The file " + source + " is no longer there: it was moved or deleted after it was read. Nothing was written.");
        EXPECT_FALSE(QFileInfo::exists(target)) << "a file was written";
        return;
    }
    if (Kind.Damage) {
        // The viewer asked before it saved (it says what goes); a file cut short after the read is replaced by
        // the whole picture, with the metadata its start still holds, and a copy elsewhere leaves it as it is.
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(Pictures(target).size(), pictures.size());
        EXPECT_EQ(ShownSize(target, Tags(target)), shown);
        if (!inPlace) EXPECT_EQ(Sha256(source), damaged) << "the source was changed";
        if (Kind.Damage == 'd') return;
    } else if (Road.Window) {
        // The question names what the file holds; No leaves it as it is.
        EXPECT_EQ(asked, lost.isEmpty() ? QStringList() : QStringList{QFileInfo(source).fileName() + ": " + lost});
        if (!lost.isEmpty()) {
            EXPECT_EQ(Sha256(source), original) << "the source was changed";
            return;
        }
        EXPECT_NE(Sha256(source), original) << "nothing was written";
    }
    CheckPictureSave({Kind, source, target, before, damaged, shown, Road.KeepExif, written, error, item->SaveWarnings(), skip});
    // A budget is met with the metadata in the file.
    if (Road.MaxSize > 0 && written) {
        EXPECT_LE(QFileInfo(target).size(), Road.MaxSize);
    }
}

// One test per road (each within a test's time limit, the roads side by side), every kind of file in each.
class SaveMatrixRoad : public SaveMatrix, public ::testing::WithParamInterface<int> {};

TEST_P(SaveMatrixRoad, AgainstEveryKindOfFile)
{
    const TRoad& road = Roads[GetParam()];
    const QList<TKind> kinds = Kinds();
    int cell = 0;
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(::testing::Message() << road.Name << " x " << kind.Name);
        RunCell(road, kind, Path(QStringLiteral("cell%1").arg(++cell)));
    }
    // The edits wrote where the file has what they edit: the turn where it has an orientation, the dates where it
    // has a date, the title into every JPEG and TIFF.
    const QStringList edited = {
        "the classify manager's quarter turn (Exif window, Orientation row) x turned6.jpg",
        "the classify manager's quarter turn (Exif window, Orientation row) x turned8.jpg",
        "the classify manager's quarter turn (Exif window, Orientation row) x pages.tif",
        "the classify manager's quarter turn (Exif window, Orientation row) x deep.tif",
        "the classify manager's date (Exif window, date rows) x camera.jpg",
        "the classify manager's date (Exif window, date rows) x pages.tif",
        "a Redate step in place (the collection viewer's Redate) x camera.jpg",
        "a Redate step in place (the collection viewer's Redate) x pages.tif",
        "the batch copying with a Redate step x camera.jpg",
        "the batch copying with a Redate step x pages.tif",
    };
    const QString prefix = QString::fromLatin1(road.Name) + QStringLiteral(" x ");
    for (const QString& written : edited)
        if (written.startsWith(prefix)) EXPECT_TRUE(FEdited.contains(written)) << written.toStdString();
    if (prefix.contains(QLatin1String("Apply"))) EXPECT_EQ(FEdited.size(), 10) << FEdited.join('\n').toStdString();
}

// A JPEG whose sides are not whole blocks of its sampling (70 x 52 in 4:2:0), stored sideways and turned
// upright by its orientation with the result written back: every pixel is kept (a lossless turn of the file
// would cut the part blocks off one side), the picture shows as it did, with Orientation 1 and its tags.
TEST_F(SaveMatrix, TurnedUprightAndWrittenBackAJpegOfPartBlocksKeepsEveryPixel)
{
    const QString file = Path(QStringLiteral("partblocks/turned.jpg"));
    QDir().mkpath(QFileInfo(file).path());
    RunPeerTool(QStringLiteral("convert"), {"-size", "70x52", "xc:red", "-sampling-factor", "2x2", "-quality", "90", file});
    Exiftool({"-q", "-overwrite_original", "-n", "-IFD0:Orientation=6", "-IFD0:Artist=Ann", file});
    ASSERT_FALSE(HasFailure());
    {
        auto item = RecordFor(file);
        item->AutoRotateOnExif(true, 90, item->IsJpeg(), true);
    }
    const QJsonObject after = Tags(file);
    EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%wx%h", file}), "52x70");
    EXPECT_EQ(after.value("IFD0:Orientation").toInt(1), 1);
    EXPECT_EQ(after.value("IFD0:Artist").toString(), "Ann");
}

// The road's name in words run together ("the viewer's Save Changes": TheViewersSaveChanges).
std::string RoadTestName(const ::testing::TestParamInfo<int>& Info)
{
    std::string name;
    bool start = true;
    for (const char c : std::string(Roads[Info.param].Name)) {
        if (c == '\'') continue;  // "the viewer's" stays one word
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            start = true;
            continue;
        }
        name += start ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SaveMatrixRoad, ::testing::Range(0, int(std::size(Roads))), RoadTestName);

}  // namespace
}  // namespace brs::test
