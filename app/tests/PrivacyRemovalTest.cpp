// Removing a photo's personal data, road by road and format by format: the batch's Remove Exif Info step,
// a conversion with EXIF not kept, the Exif panel's Remove Exif, and the script routines behind them, on
// JPEG files (a camera's with a thumbnail and a maker note; one with a main directory only), TIFF, PNG and
// Photoshop files, each planted by exiftool with a GPS position in EXIF, in XMP at top level and inside a
// location structure, serial numbers in EXIF, exifEX and aux, owner and artist names, and a thumbnail with
// a GPS position and serial of its own. Afterwards exiftool shows none of it, no planted value is left in
// the file's bytes, and what the removal does not mean to change is kept.
#include "catalog/tests/CatalogFilesSupport.h"
#include "model/tests/ExifTestSupport.h"

#include "effects/uEffectProcessor_batch.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_ScriptObjects.h"
#include "scripting/SourceScriptRunner.h"
#include "shell/classify/dialogExif.h"
#include "shell/classify/ufExif.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <lcms2.h>

namespace brs::test {
namespace {

// The planted personal values: each one a text no other part of a file holds.
const char* const Planted[] = {
    "SN7531902468",   // EXIF BodySerialNumber
    "LS8642097531",   // EXIF LensSerialNumber
    "OWNERQMARSH",    // EXIF CameraOwnerName
    "ARTISTQMARSH",   // EXIF Artist
    "PLANTEDDATUM",   // EXIF GPSMapDatum
    "EXSN11223344",   // XMP exifEX:BodySerialNumber
    "EXOWNERQM",      // XMP exifEX:CameraOwnerName
    "AUXSN55667788",  // XMP aux:SerialNumber
    "AUXLENSQM",      // XMP aux:Lens
    "THUMBSN9988",    // the thumbnail's own serial
    "PSDTHUMBSN42",   // the serial in a Photoshop thumbnail's own EXIF
    "MAKERSN2468",    // inside the maker note
    "SHOWNCITYQM",    // a field beside the GPS position in the location structure (kept)
};
// Those a removal keeps (IPTC unless the road drops it, XMP outside the camera namespaces).
const QString KeptCity = QStringLiteral("SHOWNCITYQM");
const QString KeptByline = QStringLiteral("BYLINEKEPT");
const QString KeptRights = QStringLiteral("RIGHTSKEPT");

// Tag names exiftool gives the planted data; none may be listed afterwards.
const char* const PersonalTagNames[] = {"GPS", "SerialNumber", "OwnerName", "Artist", "MakerNote",
                                        "ThumbnailImage", "ThumbnailOffset", "Lens"};

enum class TKind { CameraJpeg, MainOnlyJpeg, Tiff, Png, Psd };

struct TFormat {
    const char* Name;
    TKind Kind;
    const char* Extension;
    bool CarriesIptc;   // exiftool plants IPTC datasets in it
    bool Lossless;      // a conversion keeps the pixels exactly
};

const TFormat Formats[] = {
    {"camera JPEG", TKind::CameraJpeg, "jpg", true, false},
    {"JPEG with a main directory only", TKind::MainOnlyJpeg, "jpg", true, false},
    {"TIFF", TKind::Tiff, "tif", true, true},
    {"PNG with eXIf and XMP", TKind::Png, "png", false, true},
    {"Photoshop", TKind::Psd, "psd", true, true},
};

enum class TRoad { BatchStep, ConvertWithoutExif, ExifPanel, ClassifyExifWindow, ScriptRemove, ScriptConvert };

struct TRoadRow {
    const char* Name;
    TRoad Road;
    bool InPlace;    // the road changes the file given it (else its source stays byte for byte)
    bool DropsIptc;  // Remove Exif takes the IPTC data too
    bool Reencodes;  // the pixels are encoded again
};

const TRoadRow Roads[] = {
    {"batch Remove Exif Info step", TRoad::BatchStep, false, true, false},
    {"conversion with EXIF not kept", TRoad::ConvertWithoutExif, false, false, true},
    {"Exif panel's Remove Exif", TRoad::ExifPanel, true, true, false},
    {"classify manager's Exif window", TRoad::ClassifyExifWindow, true, true, false},
    {"script RemoveExifAndIPTC", TRoad::ScriptRemove, true, true, false},
    {"script ConvertTo with EXIF not kept", TRoad::ScriptConvert, false, false, true},
};

// Cells that cannot apply, and why.
const char* WhyNotApplicable(const TRoadRow& Road, const TFormat& Format)
{
    if (Format.Kind == TKind::Psd && Road.Reencodes) return "Photoshop files are not written, only updated in place";
    return nullptr;
}

QByteArray Sha256(const QString& File) { return QCryptographicHash::hash(ReadBytes(File), QCryptographicHash::Sha256); }

class PrivacyRemoval : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        Fixtures = Files + QStringLiteral("/fixtures");
        Out = Files + QStringLiteral("/out");
        QDir().mkpath(Fixtures);
        Profile = Fixtures + QStringLiteral("/srgb.icc");
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsSaveProfileToFile(p, QFile::encodeName(Profile).constData());
        cmsCloseProfile(p);
    }

    QString Magick(const QString& Target)
    {
        RunPeerTool(QStringLiteral("convert"), {"-size", "32x24", "gradient:red-blue", "-depth", "8", Target});
        return Target;
    }

    // The fixture of a format, made by ImageMagick and exiftool, in a folder of its own.
    QString MakeFixture(const TFormat& Format, const QString& Folder)
    {
        QDir().mkpath(Folder);
        const QString file = Folder + QStringLiteral("/planted.") + QLatin1String(Format.Extension);
        if (Format.Kind == TKind::CameraJpeg || Format.Kind == TKind::MainOnlyJpeg) WriteBytes(file, JpegBytes(32, 24));
        else Magick(file);

        QStringList tags{"-IFD0:Orientation=1", "-GPS:GPSLatitude=47.3712", "-GPS:GPSLatitudeRef=N",
                         "-GPS:GPSLongitude=8.5417", "-GPS:GPSLongitudeRef=E", "-GPS:GPSMapDatum=PLANTEDDATUM",
                         "-IFD0:Artist=ARTISTQMARSH",
                         "-XMP-exif:GPSLatitude=47.3712", "-XMP-exif:GPSLongitude=8.5417",
                         "-XMP-exifEX:SerialNumber=EXSN11223344", "-XMP-exifEX:OwnerName=EXOWNERQM",
                         "-XMP-aux:SerialNumber=AUXSN55667788", "-XMP-aux:Lens=AUXLENSQM",
                         "-XMP-iptcExt:LocationShownGPSLatitude=47.3712",
                         "-XMP-iptcExt:LocationShownGPSLongitude=8.5417",
                         "-XMP-iptcExt:LocationShownCity=SHOWNCITYQM",
                         "-XMP-iptcExt:LocationCreatedGPSLatitude=47.3712",
                         "-XMP-dc:Rights=RIGHTSKEPT", "-ICC_Profile<=" + Profile};
        if (Format.Kind != TKind::MainOnlyJpeg)
            tags << "-ExifIFD:SerialNumber=SN7531902468" << "-ExifIFD:LensSerialNumber=LS8642097531"
                 << "-ExifIFD:OwnerName=OWNERQMARSH";
        if (Format.CarriesIptc) tags << "-IPTC:By-line=BYLINEKEPT";
        SetTags(file, tags);

        if (Format.Kind == TKind::CameraJpeg) {
            // A thumbnail that carries a position and a serial of its own, and a maker note.
            const QString thumb = WriteBytes(Folder + QStringLiteral("/thumb.jpg"), JpegBytes(16, 12));
            SetTags(thumb, {"-GPS:GPSLatitude=47.3712", "-GPS:GPSLatitudeRef=N", "-ExifIFD:SerialNumber=THUMBSN9988"});
            SetTags(file, {"-ThumbnailImage<=" + thumb, "-IFD0:Make=NIKON CORPORATION"});
            QFile::remove(thumb);
            // A maker note of the camera's make in its type 3 form, with a TIFF structure of its own: one
            // entry, the serial number (0x001D), its text after the directory.
            const TOwnedPtr<TTif> tif(NewObject<TTif>());
            tif->FileName = file;
            tif->Load();
            TTifTag* note = tif->ExifIFD()->Tags()->Add();
            note->TagNumber = cMakerNoteTag;
            note->DataFormat = tdfUndefined;
            note->Data = QByteArray("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08\0\x01\0\x1D\0\x02\0\0\0\x0C\0\0\0\x1A\0\0\0\0", 36) +
                         QByteArray("MAKERSN2468\0", 12);
            note->Components = int(note->Data.size());
            tif->ParseMakerNotes(note);
            EXPECT_TRUE(tif->UpdateTags());
        }
        if (Format.Kind == TKind::Psd) {
            // Photoshop's own thumbnail, a JPEG with a position and a serial of its own.
            const QString thumb = WriteBytes(Folder + QStringLiteral("/thumb.jpg"), JpegBytes(16, 12));
            SetTags(thumb, {"-GPS:GPSLatitude=47.3712", "-GPS:GPSLatitudeRef=N", "-ExifIFD:SerialNumber=PSDTHUMBSN42"});
            SetTags(file, {"-PhotoshopThumbnail<=" + thumb});
            QFile::remove(thumb);
            EXPECT_TRUE(ReadBytes(file).contains("PSDTHUMBSN42"));
            EXPECT_TRUE(PsdThumbnailListing(file).contains(QLatin1String("[GPS]")));
        }
        // The fixture is what the row says.
        const QString listed = QString::fromUtf8(Exiftool({"-a", "-G1", "-ee", "-u", "-s", file}));
        EXPECT_TRUE(listed.contains(QLatin1String("[GPS]"))) << listed.toStdString();
        EXPECT_TRUE(listed.contains(QLatin1String("LocationShownGPSLatitude"))) << listed.toStdString();
        EXPECT_TRUE(listed.contains(QLatin1String("[XMP-exifEX]"))) << listed.toStdString();
        if (Format.Kind == TKind::MainOnlyJpeg) EXPECT_FALSE(listed.contains(QLatin1String("[ExifIFD]")));
        if (Format.Kind == TKind::CameraJpeg) {
            EXPECT_TRUE(listed.contains(QLatin1String("ThumbnailImage"))) << listed.toStdString();
            EXPECT_TRUE(listed.contains(QLatin1String("[Nikon]"))) << listed.toStdString();
            EXPECT_TRUE(ReadBytes(file).contains("MAKERSN2468"));
            EXPECT_TRUE(ReadBytes(file).contains("THUMBSN9988"));
        }
        if (Format.Kind == TKind::Png) EXPECT_TRUE(ReadBytes(file).contains("eXIf"));
        return file;
    }

    // exiftool's listing of the Photoshop thumbnail of File (empty without one).
    QString PsdThumbnailListing(const QString& File)
    {
        const QByteArray thumb = Exiftool({"-b", "-PhotoshopThumbnail", File});
        if (thumb.isEmpty()) return QString();
        const QString path = WriteBytes(File + QStringLiteral(".thumb.jpg"), thumb);
        const QString listed = QString::fromUtf8(Exiftool({"-a", "-G1", "-ee", "-u", "-s", path}));
        QFile::remove(path);
        return listed;
    }

    // Runs the road on File; the file it leaves (File itself in place) and the error lines.
    QString RunRoad(const TRoadRow& Road, const QString& File, const QString& Target, QStringList& Lines)
    {
        switch (Road.Road) {
        case TRoad::BatchStep: {
            TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
            batch->Effects()->Add()->SetEffect(efRemoveExif);
            batch->OutputFolder = QFileInfo(Target).absolutePath();
            TImageItem* item = batch->Collection()->Items()->Add();
            item->FileName = File;
            TStringList results;
            batch->Apply(&results, true);
            for (int i = 0; i < batch->ErrorLog()->Count(); ++i) Lines << batch->ErrorLog()->Get(i);
            return results.Count() == 1 ? results.Get(0) : QString();
        }
        case TRoad::ConvertWithoutExif: {
            TOwnedPtr<TImageItem> image = Record(File);
            if (!image->ConvertTo(Target, true, QString(), 95, 0, false, true, TTiffCompression(0)))
                Lines << QStringLiteral("not converted");
            for (const QString& w : image->SaveWarnings()) Lines << w;
            return Target;
        }
        case TRoad::ExifPanel: {
            TOwnedPtr<TImageItem> image = Record(File);
            TfraExif panel;
            panel.ImageItem = image.get();
            panel.RefreshExif();
            EXPECT_TRUE(panel.actRemoveExif->isEnabled());
            Dialogs.Press(mbYes);
            Dialogs.Press(mbOK);
            panel.actRemoveExifExecute();
            if (Dialogs.Requests.empty() || Dialogs.Requests.back().Message != QStringLiteral("Exif is removed!"))
                Lines << (Dialogs.Requests.empty() ? QStringLiteral("no message") : Dialogs.Requests.back().Message);
            return File;
        }
        case TRoad::ClassifyExifWindow: {
            // The classify manager's Exif window holds a record of its own, pointed at the current image.
            TOwnedPtr<TImageItem> image = Record(File);
            TdlgExif window(nullptr, false, QStringLiteral("dlgClassifyExif"));
            window.ImageItem()->Assign(image.get());
            window.timRefreshTimer();
            EXPECT_TRUE(window.fraExif1->actRemoveExif->isEnabled());
            Dialogs.Press(mbYes);
            Dialogs.Press(mbOK);
            window.fraExif1->actRemoveExif->trigger();
            if (Dialogs.Requests.empty() || Dialogs.Requests.back().Message != QStringLiteral("Exif is removed!"))
                Lines << (Dialogs.Requests.empty() ? QStringLiteral("no message") : Dialogs.Requests.back().Message);
            return File;
        }
        case TRoad::ScriptRemove:
        case TRoad::ScriptConvert: {
            TOwnedPtr<TImageItem> image = Record(File);
            const TOwnedPtr<TCustomScriptObjects> objects(NewObject<TCustomScriptObjects>());
            objects->AddCustom(QStringLiteral("Img"), image.get());
            const QStringList source =
                Road.Road == TRoad::ScriptRemove
                    ? QStringList{"begin", "  if not Img.RemoveExifAndIPTC then Say('not removed');", "end."}
                    : QStringList{"begin",
                                  QStringLiteral("  if not Img.ConvertTo('%1', True, '', 95, 0, False, True, 0) then "
                                                 "Say('not converted');").arg(Target),
                                  "end."};
            try {
                script::SourceScriptRunner()(source, objects.get());
            } catch (const Exception& e) {
                Lines << e.Message();
            }
            for (const auto& request : Dialogs.Requests) Lines << request.Message;
            return Road.Road == TRoad::ScriptRemove ? File : Target;
        }
        }
        return QString();
    }

    QString Fixtures, Out, Profile;
};

TEST_F(PrivacyRemoval, EveryRoadLeavesNothingPersonalInAnyFormat)
{
    int cell = 0;
    for (const TRoadRow& road : Roads)
        for (const TFormat& format : Formats) {
            const std::string name = std::string(road.Name) + " x " + format.Name;
            SCOPED_TRACE(name);
            if (const char* why = WhyNotApplicable(road, format)) {
                std::printf("[ cell    ] %s: cannot apply: %s\n", name.c_str(), why);
                continue;
            }
            Dialogs.Requests.clear();
            const QString folder = Fixtures + QStringLiteral("/%1").arg(++cell);
            const QString source = MakeFixture(format, folder);
            const QByteArray sourceHash = Sha256(source);
            const QString pixelsBefore = PeerToolText(QStringLiteral("identify"), {"-format", "%#", source});
            const QString outFolder = Out + QStringLiteral("/%1").arg(cell);
            QDir().mkpath(outFolder);
            const QString target = outFolder + QStringLiteral("/result.") + QLatin1String(format.Extension);

            QStringList lines;
            const QString result = RunRoad(road, source, target, lines);
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
            ASSERT_FALSE(result.isEmpty());
            ASSERT_TRUE(QFileInfo(result).isFile()) << result.toStdString();
            if (!road.InPlace) EXPECT_EQ(Sha256(source), sourceHash) << "the source was changed";

            // Nothing personal, as exiftool lists the file (every group, embedded images, unknown tags)...
            const QString listed = QString::fromUtf8(Exiftool({"-a", "-G1", "-ee", "-u", "-s", result}));
            for (const char* tag : PersonalTagNames)
                EXPECT_FALSE(listed.contains(QLatin1String(tag))) << tag << " is left:\n" << listed.toStdString();
            // ... and in the bytes.
            const QByteArray bytes = ReadBytes(result);
            for (const char* value : Planted)
                if (KeptCity != QLatin1String(value)) EXPECT_FALSE(bytes.contains(value)) << value << " is left";

            // What the removal does not mean to change. A removal on a PNG takes its whole XMP chunk; a PNG
            // encoded again keeps the packet's other parts, as other formats do. The pixels of a PNG encoded
            // again are the save contract's matrix's matter.
            const bool newPng = format.Kind == TKind::Png && road.Reencodes;
            EXPECT_FALSE(TagOf(result, QStringLiteral("ICC_Profile:ProfileDescription")).isEmpty()) << "the profile went";
            if (format.Kind != TKind::Png)
                EXPECT_EQ(TagOf(result, QStringLiteral("IFD0:Orientation")), QStringLiteral("1"));
            if (format.Kind != TKind::Png || road.Reencodes) {
                EXPECT_EQ(TagOf(result, QStringLiteral("XMP-dc:Rights")), KeptRights);
                EXPECT_EQ(TagOf(result, QStringLiteral("XMP-iptcExt:LocationShownCity")), KeptCity);
            }
            if (format.CarriesIptc && !road.DropsIptc)
                EXPECT_EQ(TagOf(result, QStringLiteral("IPTC:By-line")), KeptByline);
            if (!newPng && (!road.Reencodes || format.Lossless))
                EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%#", result}), pixelsBefore)
                    << "the pixels changed";
            if (format.Kind == TKind::Png) RunPeerTool(QStringLiteral("pngcheck"), {result});
            // A Photoshop thumbnail stays, without the position and serial of its own EXIF.
            if (format.Kind == TKind::Psd) {
                const QString thumb = PsdThumbnailListing(result);
                EXPECT_FALSE(thumb.isEmpty()) << "the thumbnail went";
                for (const char* tag : PersonalTagNames)
                    EXPECT_FALSE(thumb.contains(QLatin1String(tag))) << tag << " is left in the thumbnail:\n" << thumb.toStdString();
            }
        }
}

// A later save of a file saved with EXIF not kept brings none of the removed values back from the IPTC
// By-line, the creator or the rights statement that mirror them, and those mirrors stay.
TEST_F(PrivacyRemoval, ALaterSaveDoesNotRecreateWhatTheRemovalTook)
{
    const QString source = MakeFixture(Formats[0], Fixtures + QStringLiteral("/later"));
    SetTags(source, {"-IFD0:Copyright=COPYRIGHTQM", "-XMP-dc:Creator=CREATORKEPT"});
    QDir().mkpath(Out);
    const QString cleaned = Out + QStringLiteral("/cleaned.jpg");
    const QString later = Out + QStringLiteral("/later.jpg");
    TOwnedPtr<TImageItem> image = Record(source);
    ASSERT_TRUE(image->ConvertTo(cleaned, true, QString(), 95, 0, false, true, TTiffCompression(0)));
    TOwnedPtr<TImageItem> again = Record(cleaned);
    ASSERT_TRUE(again->ConvertTo(later, true, QString(), 95, 0, true, true, TTiffCompression(0)));
    for (const QString& file : {cleaned, later}) {
        SCOPED_TRACE(file.toStdString());
        for (const char* tag : {"IFD0:Artist", "IFD0:Copyright", "GPS:GPSLatitude", "ExifIFD:SerialNumber"})
            EXPECT_EQ(TagOf(file, QLatin1String(tag)), QString()) << tag;
        EXPECT_FALSE(ReadBytes(file).contains("COPYRIGHTQM"));
        EXPECT_EQ(TagOf(file, QStringLiteral("IPTC:By-line")), KeptByline);
        EXPECT_EQ(TagOf(file, QStringLiteral("XMP-dc:Rights")), KeptRights);
        EXPECT_EQ(TagOf(file, QStringLiteral("XMP-dc:Creator")), QStringLiteral("CREATORKEPT"));
    }
}

// A Photoshop file converted with EXIF not kept: the picture written carries nothing personal, neither from
// the file's EXIF nor from its thumbnail's own.
TEST_F(PrivacyRemoval, APhotoshopFileConvertedWithoutExifCarriesNoneOfItsThumbnailsExif)
{
    const QString source = MakeFixture(Formats[4], Fixtures + QStringLiteral("/psdconvert"));
    QDir().mkpath(Out);
    for (const char* extension : {"jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const QString target = Out + QStringLiteral("/from-psd.") + QLatin1String(extension);
        TOwnedPtr<TImageItem> image = Record(source);
        ASSERT_TRUE(image->ConvertTo(target, true, QString(), 95, 0, false, true, TTiffCompression(0)));
        const QByteArray bytes = ReadBytes(target);
        for (const char* value : Planted)
            if (KeptCity != QLatin1String(value)) EXPECT_FALSE(bytes.contains(value)) << value << " is left";
        const QString listed = QString::fromUtf8(Exiftool({"-a", "-G1", "-ee", "-u", "-s", target}));
        for (const char* tag : PersonalTagNames)
            EXPECT_FALSE(listed.contains(QLatin1String(tag))) << tag << " is left:\n" << listed.toStdString();
        EXPECT_FALSE(PsdThumbnailListing(target).contains(QLatin1String("GPS")));
    }
}

// A file already cleaned holds nothing to remove: a second removal says so and leaves the file byte for
// byte as it was, in every format.
TEST_F(PrivacyRemoval, ASecondRemovalFindsNothingAndLeavesTheFileAsItWas)
{
    int n = 0;
    for (const TFormat& format : Formats) {
        SCOPED_TRACE(format.Name);
        const QString file = MakeFixture(format, Fixtures + QStringLiteral("/again%1").arg(++n));
        TOwnedPtr<TImageItem> image = Record(file);
        QString failure;
        EXPECT_TRUE(image->RemoveExifAndIPTCChecked(failure)) << failure.toStdString();
        const QByteArray cleaned = Sha256(file);
        TOwnedPtr<TImageItem> again = Record(file);
        EXPECT_FALSE(again->RemoveExifAndIPTCChecked(failure));
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(Sha256(file), cleaned);
    }
}

// A camera's preview picture after the main one (named by a multi-picture segment) carries EXIF data of its
// own: a removal takes the segment and the picture, the main picture stays as it was.
TEST_F(PrivacyRemoval, ThePreviewPictureAfterTheJpegGoesWithIt)
{
    const QString file = MakeFixture(Formats[0], Fixtures + QStringLiteral("/preview"));
    const QString pixels = PeerToolText(QStringLiteral("identify"), {"-format", "%#", file});
    const QString preview = WriteBytes(Fixtures + QStringLiteral("/preview/p.jpg"), JpegBytes(16, 12));
    SetTags(preview, {"-GPS:GPSLatitude=47.3712", "-GPS:GPSLatitudeRef=N", "-ExifIFD:SerialNumber=PREVIEWSN77"});
    QByteArray bytes = ReadBytes(file);
    const QByteArray mpf = QByteArray("MPF\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 18);
    bytes.insert(2, QByteArray("\xFF\xE2", 2) + char(0) + char(mpf.size() + 2) + mpf);
    bytes += ReadBytes(preview);
    WriteBytes(file, bytes);
    ASSERT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%#", file}), pixels);
    TOwnedPtr<TImageItem> image = Record(file);
    QString failure;
    ASSERT_TRUE(image->RemoveExifAndIPTCChecked(failure)) << failure.toStdString();
    const QByteArray cleaned = ReadBytes(file);
    EXPECT_FALSE(cleaned.contains("PREVIEWSN77"));
    EXPECT_FALSE(cleaned.contains(QByteArray("MPF\0", 4)));
    EXPECT_TRUE(cleaned.endsWith(QByteArray("\xFF\xD9", 2)));
    EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%#", file}), pixels);
    const QString listed = QString::fromUtf8(Exiftool({"-a", "-G1", "-ee", "-u", "-s", file}));
    EXPECT_FALSE(listed.contains(QLatin1String("GPS"))) << listed.toStdString();
}

// A file the removal cannot clean is said, never passed over: a PNG whose EXIF chunk fails its CRC check
// gets an error line from the batch step.
TEST_F(PrivacyRemoval, AFileThatCannotBeCleanedGivesAnErrorLine)
{
    const QString png = MakeFixture(Formats[3], Fixtures + QStringLiteral("/damaged"));
    QByteArray bytes = ReadBytes(png);
    const qsizetype exif = bytes.indexOf("eXIf");
    ASSERT_GT(exif, 0);
    bytes[exif + 8] = char(bytes[exif + 8] ^ 0x55);  // a value byte: the chunk's CRC no longer fits
    WriteBytes(png, bytes);
    QStringList lines;
    QDir().mkpath(Out);
    const QString result = RunRoad(Roads[0], png, Out + QStringLiteral("/damaged.png"), lines);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("CRC"))) << lines[0].toStdString();
}

}  // namespace
}  // namespace brs::test
