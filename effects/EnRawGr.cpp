// TRawGraphic: previews of RAW files, their development through the converter module and the corrections of
// their RAW settings; the unit's start and end.
#include "EnRawGr.h"

#include "uEffectProcessor.h"

#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "imaging/formats/jpeg/EnJpgScan.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched_Exif.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace brs {

// A copy of the path for others to read. Loading goes by ConverterPath, so writing to this string
// does not change which module is used.
QString dcRawFilename;
// A number of pixels in spite of its name: LoadFastPreview passes it as MinPixels. A 640 by 480
// picture (307200) is over it, one of 320 by 240 (76800) is under it.
int64_t MinEmbeddedJpgSize = 172800;

BRS_PUBLISHED(TRawGraphic, prop("QuickRead", &Self::QuickRead, &Self::SetQuickRead),
              prop("FastLoad", &Self::FastLoad, &Self::SetFastLoad),
              prop("ForcedHalfSize", &Self::ForcedHalfSize, &Self::SetForcedHalfSize))

namespace {

// The DNG previews step 3 looks for: a JPEG picture of 51200 bytes to 10 MB with more than 786432 pixels.
constexpr int64_t DngJpegMinSize = 51200;
constexpr int64_t DngJpegMaxSize = 10485760;
constexpr int64_t DngJpegMinPixels = 786432;

// The converter's exports.
using TReadRaw = int (*)(const char*, const char*, int, int, int, int, int, float, float, float, float, float);
using TUnpackThumb = int (*)(const char*, const char*);
using TReadRawLimits = void (*)(long long, long long);

// The converter the unit's start found: the reader's own copy, which scripts cannot change.
QString& ConverterPath()
{
    static QString path;
    return path;
}

// The converter module, loaded for one call and freed afterwards (the module itself stays mapped: it is
// linked not to be unloaded).
class TConverterModule {
public:
    TConverterModule()
    {
        const QString path = ConverterPath();
        // RTLD_NOW resolves the module's functions at once, so a missing dependency fails here and
        // not in the middle of a conversion; RTLD_LOCAL keeps its symbols out of the lookup of
        // other modules.
        if (!path.isEmpty()) FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            const char* reason = path.isEmpty() ? "no converter was found" : dlerror();
            qCWarning(lcEffects) << "the RAW converter" << path << "cannot be loaded:" << reason;
            throw Exception(TranslateText(QString::fromLatin1(NoRawConverterMessage)));
        }
    }
    // FHandle is not null here: when the constructor throws, no object exists and this destructor
    // does not run.
    ~TConverterModule() { dlclose(FHandle); }
    TConverterModule(const TConverterModule&) = delete;
    TConverterModule& operator=(const TConverterModule&) = delete;

    template <class F>
    F Symbol(const char* Name) const
    {
        // Null when the module has no such export, so each caller tests the pointer before calling
        // through it.
        return reinterpret_cast<F>(dlsym(FHandle, Name));
    }
    // Hands the image library's read limits to the converter when it takes them.
    void PassLimits() const
    {
        if (auto limits = Symbol<TReadRawLimits>("read_raw_limits")) {
            const TImageReadLimits l = ImageReadLimits();
            limits(l.MaxPixels, l.MaxBytes);
        }
    }

private:
    void* FHandle = nullptr;
};

// The extension with its dot, upper case.
QString UpperExtension(const QString& FileName)
{
    // The last suffix counts: "a.b.nef" gives ".NEF", and a name without a suffix gives an empty
    // string.
    const QString suffix = QFileInfo(FileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// The comparison is exact, so the names must be given in upper case with their dot, as
// UpperExtension returns them.
bool ExtensionIs(const QString& Extension, std::initializer_list<const char*> Names)
{
    for (const char* n : Names)
        if (Extension == QLatin1String(n)) return true;
    return false;
}

// A new GUID as 32 hexadecimal digits, the name of a private file.
QString GuidName()
{
    QString guid = TOMService::NewGUID();
    guid.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return guid;
}

// A private folder (mode 0700) for the converter's output; removed with everything in it.
std::unique_ptr<QTemporaryDir> PrivateFolder()
{
    // The caller must keep the pointer until the converter's output has been read, since its end
    // deletes the folder.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/brs-raw-XXXXXX"));
    if (!folder->isValid())
        throw Exception(QStringLiteral("No folder for the RAW conversion: %1").arg(folder->errorString()));
    return folder;
}

// The side file of the RAW settings: the file's name with the extension ".KVRAW" in any letter case.
QString SideFileOf(const QString& FileName)
{
    const QFileInfo info(FileName);
    const QString base = info.completeBaseName();
    const QString exact = info.absolutePath() + QLatin1Char('/') + base + QLatin1String(".KVRAW");
    // The exact spelling is tried first; it wins over other spellings and spares the search of the
    // folder.
    if (QFileInfo(exact).isFile()) return exact;
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        // 6 is the length of ".kvraw", so nothing may stand between the name and the extension.
        // The letter case is free in the extension only: for "img1.nef", "img1.KvRaw" is found and
        // "IMG1.kvraw" is not.
        if (name.size() == base.size() + 6 && name.startsWith(base) &&
            name.endsWith(QLatin1String(".kvraw"), Qt::CaseInsensitive))
            return folder.filePath(name);
    }
    return QString();
}

}  // namespace

// One lock for the whole process around loading the converter, passing its limits and calling it.
// It is recursive, so a thread that already holds it can still enter ConvertRaw or
// LoadConverterThumbnail.
std::recursive_mutex& RawLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// True means that the unit's start found a converter file; whether it can be loaded shows only
// when TConverterModule opens it.
bool RawSupported() { return !ConverterPath().isEmpty(); }

// ---- Loading ----------------------------------------------------------------------------------------------

void TRawGraphic::LoadFromFile(const QString& FileName)
{
    // Asked before the previews, so without a converter even a file with a readable preview
    // throws. A missing file, in contrast, returns quietly and leaves the image as it was.
    if (!RawSupported()) throw Exception(TranslateText(QString::fromLatin1(NoRawConverterMessage)));
    if (!QFileInfo(FileName).isFile()) return;
    if (FFastLoad && LoadFastPreview(FileName)) return;
    if (FQuickRead && LoadQuickPreview(FileName)) return;
    Develop(FileName);
}

// Tries the same previews in the same order as LoadFromFile, but ends with the converter's
// thumbnail instead of a development, and needs the converter for that last step only.
bool TRawGraphic::LoadPreviewFromFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile()) return false;
    if (FFastLoad && LoadFastPreview(FileName)) return true;
    if (FQuickRead && LoadQuickPreview(FileName)) return true;
    return RawSupported() && LoadConverterThumbnail(FileName);
}

bool TRawGraphic::LoadFastPreview(const QString& FileName)
{
    const QString ext = UpperExtension(FileName);
    // A NEF without QuickRead falls through to the search for an embedded JPEG at the end of the
    // method.
    if ((ext == QLatin1String(".NEF") && FQuickRead) || ext == QLatin1String(".TIF")) return ReadTiffPreview(FileName);
    if (ext == QLatin1String(".DNG")) {
        if (FQuickRead) return ReadTiffPreview(FileName);
        // The embedded JPEG comes first and the TIFF reader is the fallback when none fits the
        // limits.
        return LoadEmbeddedJpeg(FileName, DngJpegMinPixels, DngJpegMinSize, DngJpegMaxSize) ||
               ReadTiffPreview(FileName);
    }
    if (ExtensionIs(ext, {".X3F", ".RAW"})) return false;
    return LoadEmbeddedJpeg(FileName, MinEmbeddedJpgSize, -1, -1);
}

bool TRawGraphic::LoadQuickPreview(const QString& FileName)
{
    const QString ext = UpperExtension(FileName);
    if (ExtensionIs(ext, {".NEF", ".DNG", ".TIF"})) return ReadTiffPreview(FileName);
    if (ExtensionIs(ext, {".CR2", ".RAF", ".ORF", ".PEF", ".SRF"})) return LoadExifThumbnail(FileName);
    // A least pixel count of 0, so that small pictures are taken too, unlike in LoadFastPreview.
    if (ext == QLatin1String(".CRW")) return LoadEmbeddedJpeg(FileName, 0, -1, -1);
    return false;
}

bool TRawGraphic::ReadTiffPreview(const QString& FileName)
{
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        TTiffGraphic tiff;
        const int pages = tiff.GetImageCount(file);
        if (pages < 1) return false;
        // Counting has read from the file, so the load must start again at its beginning.
        file.seek(0);
        // The count itself is the number asked for: of three pictures, number 3.
        tiff.SetImageToLoad(pages);
        tiff.LoadFromStream(file);
        return TakePreview(tiff);
    } catch (const Exception& e) {
        // A file without a readable preview is an expected case: the false result sends the caller
        // on to its next source.
        qCDebug(lcEffects) << "no TIFF preview in" << FileName << e.Message();
        return false;
    }
}

bool TRawGraphic::TakePreview(TDibGraphic& Picture)
{
    // Refused before TakeImage, so an empty picture counts as a failed preview and the next source
    // is tried.
    if (Picture.IsEmpty()) return false;
    TakeImage(Picture);
    return true;
}

bool TRawGraphic::LoadEmbeddedJpeg(const QString& FileName, int64_t MinPixels, int64_t MinSize, int64_t MaxSize)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    TDibGraphic picture;
    int64_t start = 0, end = 0;
    return FindJpegInStream(file, start, end, &picture, MinPixels, false, MinSize, MaxSize) && TakePreview(picture);
}

bool TRawGraphic::LoadExifThumbnail(const QString& FileName)
{
    try {
        const TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = FileName;
        tif->Load(true);
        // The pointer comes from tif, which stays alive until the decoding below is done.
        const QByteArray* thumb = tif->HasExifThumb() ? tif->ThumbStream() : nullptr;
        if (!thumb) return false;
        TDibGraphic picture;
        DecodeJpegInto(*thumb, &picture);
        return TakePreview(picture);
    } catch (const Exception& e) {
        qCDebug(lcEffects) << "no EXIF thumbnail in" << FileName << e.Message();
        return false;
    }
}

bool TRawGraphic::LoadConverterThumbnail(const QString& FileName)
{
    try {
        const auto folder = PrivateFolder();
        const QString target = folder->filePath(GuidName() + QLatin1String(".thumb"));
        int result = -1;
        {
            // Lock and module live in this inner block: at its end the module is closed first and
            // the lock released after it, and the thumbnail is then decoded without holding up
            // other conversions.
            const std::lock_guard lock(RawLock());
            const TConverterModule converter;
            const auto unpack = converter.Symbol<TUnpackThumb>("unpack_thumb");
            if (!unpack) return false;
            converter.PassLimits();
            result = unpack(QFile::encodeName(FileName).constData(), QFile::encodeName(target).constData());
        }
        if (result != 0 || !QFileInfo(target).isFile()) return false;
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly)) return false;
        // FF D8 are the first bytes of a JPEG; other output is read as PPM. peek leaves the
        // position at 0, so either reader gets the whole file.
        if (file.peek(2) == QByteArray("\xFF\xD8", 2)) {
            TDibGraphic picture;
            DecodeJpegInto(file.readAll(), &picture);
            return TakePreview(picture);
        }
        TPpmGraphic picture;
        picture.LoadFromStream(file);
        return TakePreview(picture);
    } catch (const Exception& e) {
        qCDebug(lcEffects) << "no converter thumbnail of" << FileName << e.Message();
        return false;
    }
}

// ---- Development ------------------------------------------------------------------------------------------

TRawGraphic::TSettingsPlace TRawGraphic::RawSettingsPlace(const QString& FileName)
{
    TSettingsPlace place;
    // The stored settings are kept per extension and not per file: "photo.nef" gives the section
    // "Raw\.NEF".
    place.Section = QStringLiteral("Raw\\") + UpperExtension(FileName);
    place.Key = QStringLiteral("Settings");
    if (FileName.isEmpty()) return place;
    place.SideFile = SideFileOf(FileName);
    // Without an existing side file the place names the one to be written: "/p/photo.nef" gives
    // "/p/photo.KVRAW".
    if (place.SideFile.isEmpty()) {
        const QFileInfo info(FileName);
        place.SideFile = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".KVRAW");
    }
    return place;
}

// The side file comes first, then the settings stored for the extension. When neither can be read,
// Settings keeps the values the caller passed in.
void TRawGraphic::ReadRawSettings(const QString& FileName, TRawSettings& Settings)
{
    const QString side = SideFileOf(FileName);
    if (!side.isEmpty()) {
        try {
            const TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
            // Loaded into a model of its own and assigned afterwards, so a file that fails halfway
            // leaves no mixed values in Settings.
            model->Load(side, false);
            Settings.Assign(model->Settings());
            return;
        } catch (const Exception& e) {
            qCWarning(lcEffects) << "the RAW settings" << side << "cannot be read, the stored ones are used:"
                                 << e.Message();
        }
    }
    const TSettingsPlace place = RawSettingsPlace(FileName);
    const QString text = ReadFromRegistry(place.Section, place.Key, QString()).ToString();
    if (text.isEmpty()) return;
    try {
        const TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
        model->FromString(text);
        Settings.Assign(model->Settings());
    } catch (const Exception& e) {
        qCWarning(lcEffects) << "the stored RAW settings of" << UpperExtension(FileName)
                             << "cannot be read, the defaults are used:" << e.Message();
    }
}

void TRawGraphic::ConvertRaw(const QString& RawFile, const QString& PpmFile, TRawSettings& Settings)
{
    // Taken before the module is loaded and so released after it is closed.
    const std::lock_guard lock(RawLock());
    // This changes the caller's object, so the half size remains set there after the call.
    if (FForcedHalfSize) Settings.HalfSize = true;
    const TConverterModule converter;
    const auto readRaw = converter.Symbol<TReadRaw>("read_raw");
    if (!readRaw) throw Exception(TranslateText(QString::fromLatin1(NoRawExportMessage)));
    converter.PassLimits();
    // Quick interpolation wins over AHD: with both set, the AHD argument is 0 and the quick one 1.
    const int result =
        readRaw(QFile::encodeName(RawFile).constData(), QFile::encodeName(PpmFile).constData(),
                Settings.AhdInterpolation && !Settings.QuickInterpolation ? 1 : 0, Settings.HalfSize ? 1 : 0,
                Settings.AutoWB ? 1 : 0, Settings.CustomWB ? 1 : 0, Settings.QuickInterpolation ? 1 : 0,
                Settings.Gamma, Settings.Brightness, Settings.RedScale, Settings.GreenScale, Settings.BlueScale);
    // Any result but 0 throws the same error; the value 3 differs only in what is logged.
    if (result != 0) {
        // 3: the sizes the file declares are over the read limits or more than its bytes can hold.
        if (result == 3)
            qCWarning(lcEffects) << "the RAW file" << RawFile
                                 << "is not developed: it declares a picture larger than the read limits or its bytes allow";
        else
            qCWarning(lcEffects) << "the RAW converter failed on" << RawFile << "with" << result;
        throw EImageFormatError(TranslateText(QString::fromLatin1(RawConversionMessage)));
    }
}

void TRawGraphic::Develop(const QString& FileName)
{
    const TOwnedPtr<TRawSettings> settings(NewObject<TRawSettings>(nullptr));
    ReadRawSettings(FileName, *settings);
    const auto folder = PrivateFolder();
    const QString ppm = folder->filePath(GuidName() + QLatin1String(".ppm"));
    // Set after ReadRawSettings, whose Assign would otherwise overwrite it.
    if (FQuickRead || FFastLoad) settings->HalfSize = true;
    ConvertRaw(FileName, ppm, *settings);
    if (!QFileInfo(ppm).isFile()) return;
    auto developed = std::make_unique<TPpmGraphic>();
    try {
        developed->TGraphic::LoadFromFile(ppm);
    } catch (const Exception&) {
        QFile::remove(ppm);
        throw;
    }
    // Removed now and not with the folder, which lives until the end of Develop, so the picture
    // takes no disk space during the corrections.
    QFile::remove(ppm);

    const TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->FileName = FileName;
    // The record owns the picture from here on and developed is empty; the corrections work on the
    // record's graphic.
    record->ReplaceGraphic(std::move(developed));
    // A SuperCCD picture comes straightened from the converter (LibRaw turns it by its sensor layout); every
    // other picture, a Fuji one included, is taken as it was developed.
    TEffectProcessor processor(nullptr, false);
    TICSSettings* ics = settings->ICMSettings();
    if (!ics->SourceICSFile.isEmpty()) {
        const bool adobe =
            record->ExifValue(QStringLiteral("ColorSpace")).compare(QLatin1String("AdobeRGB"), Qt::CaseInsensitive) == 0;
        // The target follows the colour space in the EXIF data: AdobeRGB in any letter case
        // selects the Adobe profile, and any other or no value selects sRGB.
        ics->TargetICSFile = adobe ? AdobeICMFile : sRGBICMFile;
        ics->AutoInputProfile = false;
        QString source, target;
        processor.EffectICSColors(record.get(), ics, source, target, false);
    }
    // The order matters, as each correction works on the result of the one before: colour balance,
    // brightness, levels, then colour bleeding.
    processor.EffectColorCorrection(record.get(), settings->ColorBalance());
    if (settings->AfterBrightness != 0) processor.EffectBrightness(record.get(), settings->AfterBrightness);
    if (settings->UseLevels) processor.EffectAutoLevels(record.get(), settings->LevelsValue, settings->LevelsColors());
    if (settings->ReduceColorBleeding)
        processor.EffectAutoColorCorrection(record.get(), settings->ColorBleedingValue,
                                            TColor(settings->ColorBleedingColor), 0);
    // This object's image is replaced only here, so an exception in any step above leaves it
    // unchanged.
    TakeImage(*record->Graphic());
}

// ---- The unit's start and end -----------------------------------------------------------------------------

void InitializeRawReader(const QString& ProgramFolder)
{
    const std::lock_guard start(InitCritical());
    // Called for its static alone: the mutex is created now and not at its first use.
    RawLock();
    MinEmbeddedJpgSize = 172800;
    const QString folder = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
    // Cleared first, so that a repeated start which finds no converter does not keep the former
    // path.
    ConverterPath().clear();
    if (!folder.isEmpty()) {
        const QString name = QString::fromLatin1(RawConverterLibrary);
        // The copy under tools/raw wins over one lying directly in the program folder.
        for (const QString& candidate : {folder + QLatin1String("/tools/raw/") + name, folder + QLatin1Char('/') + name}) {
            if (QFileInfo(candidate).isFile()) {
                // An absolute path makes dlopen take exactly this file, without a search of the
                // library folders and whatever the working folder is later.
                ConverterPath() = QFileInfo(candidate).absoluteFilePath();
                break;
            }
        }
    }
    dcRawFilename = ConverterPath();
    // Support is given as a function, so each question is answered from the present ConverterPath.
    RawGraphicFormat() = {&TRawGraphic::StaticClass(), [] { return RawSupported(); }};
}

void FinalizeRawReader()
{
    const std::lock_guard start(InitCritical());
    // The format is withdrawn before the path is cleared; after that RawSupported is false and
    // LoadFromFile throws.
    RawGraphicFormat() = {};
    ConverterPath().clear();
    dcRawFilename.clear();
}

}  // namespace brs
