/*
 * Holds the data model's shared state and the code that sets it up and clears it.
 * InitializeDataModel fills the lists, paths and switches in a fixed order, because later steps
 * read what earlier ones set; FinalizeDataModel empties them again. In between, the extension
 * tests and NewGraphic read the lists under ImageCritical, while the saving and loading flags work
 * without a lock. Code that supplies hooks must set them before the start, which reads them as it
 * runs.
 */
#include "uWallSched_Files.h"
#include "uWallSched_Macros.h"

#include "metadata/uImageMetaMapping.h"

#include "uWallSched_EffectObjects.h"
#include "uWallSched_Effects.h"
#include "uWallSched_Users.h"

#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "metadata/uImageMetaMapping.h"
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/ppm/EnSTNGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/core/Graphics.h"

#include <csignal>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>

namespace brs {

QStringList UnSaveableExtentions;
QStringList PhantomExtentions;
QStringList SupportedMusicExtentions;
QString ICMFolder;
QString AdobeICMFile;
QString sRGBICMFile;
bool AllowRAWMetaWriting = false;
bool DoBreak = false;
QString WaterMarkText;
// Holds until InitializeDataModel reads the setting, and agrees with that setting's default of 1.
bool RecursiveFolderLoad = true;

namespace {

// The lists' entries, in this order.
const char* const UnSaveableList[] = {".EPS", ".CRW", ".CR2", ".NEF", ".PEF", ".RAW", ".X3F", ".MRW",
                                      ".ORF", ".DNG", ".RAF", ".DCR", ".PSD", ".PDD", ".PSP", ".PSPIMAGE",
                                      ".JFIF", ".RLE", ".DIB", ".SRF", ".STN", ".AI"};
// ".WAV" and ".MP3" are on the phantom list too, so "a.wav" passes both IsSupportedMusicFile and
// IsPhantomFile, while "a.mp2" passes only the first.
const char* const MusicList[] = {".MP3", ".WAV", ".MP2"};
const char* const PhantomList[] = {".THM", ".WAV", ".MP3", ".XMP", ".XML", ".EXIF", ".KVRAW"};

// N is deduced from the array itself, so an entry can be added to a list without keeping a count
// in step.
template <size_t N>
QStringList ListOf(const char* const (&Entries)[N])
{
    QStringList list;
    for (const char* e : Entries) list << QString::fromLatin1(e);
    return list;
}

// Where a profile is looked for after ICMFolder: Debian's icc-profiles-free, then colord's.
constexpr const char* DistributionProfiles = "/usr/share/color/icc/";

// The order of Candidates is the order of preference. A folder of that name does not count as a
// hit. When nothing exists the first entry is returned although no such file is there, so
// Candidates must not be empty and callers must cope with a missing file.
QString FirstExisting(const QStringList& Candidates)
{
    for (const QString& c : Candidates)
        if (QFileInfo(c).isFile()) return c;
    return Candidates.first();
}

// The function-local static is built on first use, so the clock can be set or asked for during the
// static initialisation of another unit.
std::function<TDateTime()>& ModelClock()
{
    static std::function<TDateTime()> clock;
    return clock;
}

// Atomic because any thread may ask for these flags without holding ImageCritical.
std::atomic<bool> GlobalModelSaving{false};
std::atomic<bool> GlobalModelLoading{false};
thread_local bool CopyingRecord = false;

// The extension with its dot, upper case; empty when the name has none.
QString UpperExtension(const QString& FileName)
{
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
    // "/a.b/pic" gives an empty result, "/a.b/pic.tar.gz" gives ".GZ", and a bare ".thm" gives
    // ".THM".
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

// A name without extension is in no list. For the three positive tests that means no, and for
// IsSaveableImageFile, which negates the answer, it means yes.
bool ListHolds(const QStringList& List, const QString& FileName)
{
    // ReadModelExtensions refills SupportedExtentions under the same lock, so a lookup never meets
    // a half-filled list.
    const std::lock_guard lock(ImageCritical());
    const QString ext = UpperExtension(FileName);
    return !ext.isEmpty() && List.contains(ext, Qt::CaseInsensitive);
}

}  // namespace

std::recursive_mutex& ImageCritical()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& ThumbCritical()
{
    static std::recursive_mutex lock;
    return lock;
}

TDateTime ModelNow() { return ModelClock() ? ModelClock()() : Now(); }
std::function<TDateTime()> SetModelClock(std::function<TDateTime()> Clock)
{
    // Hands back the clock that was set before, so a caller can put it back when done.
    return std::exchange(ModelClock(), std::move(Clock));
}

// The calling thread's copy bracket or the process-wide flag is enough; setting the global flag to
// false does not hide an open bracket.
bool ModelSaving() { return CopyingRecord || GlobalModelSaving.load(); }
bool ModelLoading() { return CopyingRecord || GlobalModelLoading.load(); }
void SetModelSaving(bool Value) { GlobalModelSaving = Value; }
void SetModelLoading(bool Value) { GlobalModelLoading = Value; }

// Keeping the earlier value lets brackets nest: an inner one stores true and restores true, and
// only the outermost returns the thread to false. The flag is per thread, so a bracket must end on
// the thread that opened it.
TModelCopyBracket::TModelCopyBracket() : FPrevious(CopyingRecord) { CopyingRecord = true; }
TModelCopyBracket::~TModelCopyBracket() { CopyingRecord = FPrevious; }

bool IsSupportedImageFile(const QString& FileName) { return ListHolds(SupportedExtentions, FileName); }
bool IsPhantomFile(const QString& FileName) { return ListHolds(PhantomExtentions, FileName); }
bool IsSupportedMusicFile(const QString& FileName) { return ListHolds(SupportedMusicExtentions, FileName); }
// Before the start and after the end the list is empty, so every file then counts as saveable.
bool IsSaveableImageFile(const QString& FileName) { return !ListHolds(UnSaveableExtentions, FileName); }

std::unique_ptr<TGraphic> NewGraphic(const QString& FileName)
{
    // Held over both the test and the creation. IsSupportedImageFile takes the lock again on this
    // thread, which works only because the mutex is recursive.
    const std::lock_guard lock(ImageCritical());
    if (!IsSupportedImageFile(FileName)) return nullptr;
    // GIF files get their class here without asking NewDibGraphic, but only after passing the
    // supported test above. suffix() carries no dot, unlike the list entries.
    if (QFileInfo(FileName).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TGIFImage>();
    return NewDibGraphic(FileName);
}

QString UNCFileName(const QString& FileName) { return FileName; }

QString DefaultAdobeICMFile()
{
    const QString dir = QLatin1String(DistributionProfiles);
    // The names are joined without a separator, so ICMFolder must already be set and end in "/".
    // While it is empty, the first candidate is a bare name looked up in the working directory.
    return FirstExisting({ICMFolder + QLatin1String("adod6522.icm"), dir + QLatin1String("compatibleWithAdobeRGB1998.icc"),
                          dir + QLatin1String("colord/AdobeRGB1998.icc")});
}

QString DefaultsRGBICMFile()
{
    const QString dir = QLatin1String(DistributionProfiles);
    return FirstExisting({ICMFolder + QLatin1String("sRGB Color Space Profile.icm"), dir + QLatin1String("sRGB.icc"),
                          dir + QLatin1String("colord/sRGB.icc")});
}

TRawGraphicFormat& RawGraphicFormat()
{
    static TRawGraphicFormat format;
    return format;
}

TDataModelHooks& DataModelHooks()
{
    static TDataModelHooks hooks;
    return hooks;
}

void RegisterModelGraphicFormats()
{
    DibGraphicRegistry();  // the image library's own formats first
    const TRawGraphicFormat& raw = RawGraphicFormat();
    // Only the registrations below count for these classes in the picture class's list.
    for (TClass c : {&TBitmapGraphic::StaticClass(), &TIconGraphic::StaticClass(), &TMetaFileGraphic::StaticClass(),
                     raw.GraphicClass, &TStnGraphic::StaticClass(), &TPdfGraphic::StaticClass(),
                     &TEnPsdGraphic::StaticClass(), &TEnPspGraphic::StaticClass()})
        if (c) TPicture::UnregisterGraphicClass(c);
    struct TRow {
        const char* Extension;
        const char* Description;
        TClass GraphicClass;
    };
    const TRow rows[] = {
        {"BMP", "Bitmap file", &TBitmapGraphic::StaticClass()},
        {"ICO", "Windows icon", &TIconGraphic::StaticClass()},
        {"PSD", "Photoshop file", &TEnPsdGraphic::StaticClass()},
        {"PDD", "Photoshop file", &TEnPsdGraphic::StaticClass()},
        {"PSP", "PaintshopPro file", &TEnPspGraphic::StaticClass()},
        {"PSPIMAGE", "PaintshopPro file", &TEnPspGraphic::StaticClass()},
        {"STN", "Fractal File", &TStnGraphic::StaticClass()},
    };
    // The camera-RAW rows, registered only when the converter is present.
    const TRow rawRows[] = {
        {"CRW", "Canon RAW file", raw.GraphicClass},    {"CR2", "Canon RAW v2 file", raw.GraphicClass},
        {"NEF", "Nikon RAW file", raw.GraphicClass},    {"PEF", "Pentax RAW file", raw.GraphicClass},
        {"RAW", "RAW file", raw.GraphicClass},          {"X3F", "Sigma RAW file", raw.GraphicClass},
        {"MRW", "Minolta RAW file", raw.GraphicClass},  {"ORF", "Olympus RAW file", raw.GraphicClass},
        {"DNG", "Digital Negative", raw.GraphicClass},  {"RAF", "Fuji RAW file", raw.GraphicClass},
        {"DCR", "Kodak RAW file", raw.GraphicClass},    {"SRF", "Sony RAW file", raw.GraphicClass},
    };
    // A row whose class is already the registered one (a start after an end in the same process) only goes
    // back into the picture class's list.
    const auto registerRow = [](const QString& Extension, const QString& Description, TClass GraphicClass) {
        // There is a third case: when another class already holds the extension, the row is
        // dropped and the earlier registration wins. If "*.BMP" belongs to some other class, the
        // BMP row changes nothing.
        const TClass known = FindDibGraphicClass(QStringLiteral("*.") + Extension);
        if (!known)
            RegisterDibGraphicFormat(Extension, Description, GraphicClass);
        else if (known == GraphicClass)
            TPicture::RegisterFileFormat(Extension, Description, GraphicClass);
    };
    for (const TRow& row : rows)
        registerRow(QString::fromLatin1(row.Extension), QString::fromLatin1(row.Description), row.GraphicClass);
    // Both metafile kinds, as the WMF row decides.
    const TClass wmf = FindDibGraphicClass(QStringLiteral("*.WMF"));
    // When another class holds WMF, EMF is not registered here either, even if it is still free.
    // Otherwise registerRow still checks each extension for itself.
    if (!wmf || wmf == &TMetaFileGraphic::StaticClass()) {
        registerRow(QStringLiteral("WMF"), QStringLiteral("Windows meta file"), &TMetaFileGraphic::StaticClass());
        registerRow(QStringLiteral("EMF"), QStringLiteral("Enhanced meta file"), &TMetaFileGraphic::StaticClass());
    }
    // PDF files are pictures of the program only when the setting asks for them.
    if (ReadFromRegistry(QString(), QStringLiteral("PDFSupport"), 0).ToInt() == 1)
        registerRow(QStringLiteral("PDF"), QStringLiteral("Adobe PDF Files"), &TPdfGraphic::StaticClass());
    // The order of the tests matters: calling an empty std::function throws, so Supported is
    // checked for being set before it is called.
    if (raw.GraphicClass && raw.Supported && raw.Supported())
        for (const TRow& row : rawRows)
            registerRow(QString::fromLatin1(row.Extension), QString::fromLatin1(row.Description), row.GraphicClass);
}

void ReadModelExtensions()
{
    const std::lock_guard lock(ImageCritical());
    ReadSupportedExtentions();
}

namespace {
void ReportStep(const char* Step)
{
    // Runs while the start or end holds InitCritical and ImageCritical, so an observer that waits
    // for another thread needing either lock would hang.
    if (DataModelHooks().Step) DataModelHooks().Step(Step);
}
}  // namespace

void InitializeDataModel(TSeamFill Seams)
{
    // InitCritical is taken before ImageCritical here and in FinalizeDataModel; taking them the
    // other way round elsewhere could deadlock. Both are held to the end of the function, so
    // extension tests on other threads wait until the whole start is done.
    const std::lock_guard startLock(InitCritical());
    const std::lock_guard lock(ImageCritical());
    ReportStep("Switches");
    // Set again despite the initialisers, because a second start in the same process would
    // otherwise inherit what was switched on during the first.
    AllowRAWMetaWriting = false;
    DoBreak = false;
    OMService();  // the object service scripts reach under this name
    // Saves past the file-size limit fail with the save error (the target left as it was) rather than
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ReportStep("CurrentUser");
    CreateCurrentUser();
    ReportStep("RecursiveFolderLoad");
    // Only the value 1 switches it on; a stored 2 gives false just as 0 does.
    RecursiveFolderLoad = ReadFromRegistry(QString(), QStringLiteral("RecursiveFolderLoad"), 1).ToInt() == 1;
    ReportStep("ColorProfiles");
    // Must come before the two profile lines, whose defaults are built from this folder, and needs
    // its closing "/". Those defaults are worked out on each start, even when a setting is stored,
    // and a stored name is used without checking that the file exists.
    ICMFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/icc/");
    AdobeICMFile = ReadFromRegistry(QStringLiteral("ICM"), QStringLiteral("AdobeFileName"), DefaultAdobeICMFile()).ToString();
    sRGBICMFile = ReadFromRegistry(QStringLiteral("ICM"), QStringLiteral("sRGBFileName"), DefaultsRGBICMFile()).ToString();
    ReportStep("Mappings");
    CreateImageMappings();
    ReportStep("Formats");
    // Has to precede ReadModelExtensions, which collects the extensions of the registered formats.
    // The other way round, a newly registered format such as PSD would be missing from
    // SupportedExtentions and NewGraphic would return null for it.
    RegisterModelGraphicFormats();
    ReadModelExtensions();
    UnSaveableExtentions = ListOf(UnSaveableList);
    PhantomExtentions = ListOf(PhantomList);
    SupportedMusicExtentions = ListOf(MusicList);
    ReportStep("ModelFlags");
    SetModelSaving(false);
    SetModelLoading(false);
    ReportStep("EffectNames");
    InitEffectNames();
    ReportStep("AllEffects");
    BuildAllEffects();
    if (DataModelHooks().CreateAllEffects) DataModelHooks().CreateAllEffects();
    if (Seams == TSeamFill::Fill) InstallModelMacros();
}

void FinalizeDataModel()
{
    const std::lock_guard startLock(InitCritical());
    const std::lock_guard lock(ImageCritical());
    ReportStep("FreeExtensionLists");
    // SupportedExtentions is not cleared here. The formats registered at the start are not taken
    // back either, which is why registerRow has a case for a class it finds already in place.
    UnSaveableExtentions.clear();
    PhantomExtentions.clear();
    ReportStep("FreeMappings");
    FreeImageMappings();
    ReportStep("FreeAllEffects");
    FreeAllEffects();
    // Runs after the effect list has been freed, so the hook must not rely on its entries.
    if (DataModelHooks().FreeAllEffects) DataModelHooks().FreeAllEffects();
    ReportStep("FreeCurrentUser");
    FreeCurrentUser();
    ReportStep("ClearStrings");
    SupportedMusicExtentions.clear();
    ICMFolder.clear();
    AdobeICMFile.clear();
    sRGBICMFile.clear();
    WaterMarkText.clear();
    ClearEffectNames();
}

}  // namespace brs
