/*
 * Lets fuzzed scripts use the program's own script libraries while calls that reach outside are
 * switched off or narrowed. An AddTo method first adds libraries to a scripter, then edits the
 * registered routine records in place: Proc becomes a no-op or a wrapper that checks paths or
 * sizes before calling the original, and Direct is cleared with it so that no direct entry
 * bypasses the new Proc. The fixtures hold the objects, scratch files and process-wide settings
 * that scripts work with and put settings back when destroyed, so a fixture must outlive the
 * scripts that use its objects.
 */
#include "FoundationFuzzStubs.h"

#include "scripting/ap_Libraries.h"

#include "imaging/core/Graphics.h"
#include "scripting/engine/RtlStreams.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_Settings.h"
#include "model/uWallSched_Transfer.h"
#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "metadata/ukvTif.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brs::script::test {

namespace {

// Unit routines that reach files, settings, dialogs, programs or the desktop.
const char* const OutsideRoutines[] = {
    "RunApp", "ShellDoExecute", "OpenHTTPAddress", "RegisterDLL", "UnregisterDLL", "WriteToRegistry",
    "DeleteFromRegistry", "ReadFromRegistry", "SetApplicationCode", "SetCompany", "BackupFile", "LoadFileAsString",
    "SizeOfFile", "FileStamp", "FileStampGMT", "FileMimeType", "GetFileIcon", "UniqueFileName", "GetLongFilename",
    "GetDefaultBrowser", "InternetConnected", "ForceForegroundWindow", "Enable", "Disable", "SetState",
    "SetMainMenuInToolbar", "EnumSubDirs", "SearchFolder", "SelectFolder", "AskOnce", "SayOnce", "ReadLanguage",
    "ReadSupportedExtentions", "GetVolumeInformation", "GetMediumType", "ShowSplash", "ReadProxySettingsFromWindows",
    "TemplateDir", "TextureDir", "MaskDir", "FramesDir", "FramesFile", "FramesInstFile", "CatalogDir", "CatalogFile",
    "OptionsFile", "DetailProfileFile", "SupportedExtentions", "ShowTipOfTheDay", "UseMediaCache",
    "CatalogThumbStorageLevel", "TimeZoneOffset", "ResourceFileBitmap", "FolderBitmap", "LockBitmap",
};

// Methods of classes that read or write files.
const char* const OutsideMethods[][2] = {{"TXOMModel", "Save"}, {"TXOMModel", "Load"}};

// The data model's routines that reach outside the process, and its globals (read, never written).
const char* const OutsideModelRoutines[] = {
    "StoreBlankThumb", "StoreTemplateToFile", "StoreDefaultTemplate", "ReadDefaultTemplate", "LoadTemplateFromFile",
    "VolumeInformation",
};
const char* const ModelGlobals[] = {
    "SupportedExtentions", "DoBreak", "SupportedMusicExtentions", "UnSaveableExtentions", "PhantomExtentions",
    "WaterMarkText", "ICMFolder", "AdobeICMFile", "sRGBICMFile", "AllEffects", "CurrentUser", "ImageIPTCMapping",
    "ImageXMPMapping", "AllowRAWMetaWriting",
};
const char* const OutsideModelMethods[][2] = {
    {"TImageItem", "MoveFile"}, {"TImageItem", "CopyFile"}, {"TImageItem", "RenameFile"}, {"TImageItem", "DeleteFile"},
    {"TImageItem", "FileReadOnly"}, {"TImageItem", "SaveGraphic"}, {"TImageItem", "SaveBase"}, {"TImageItem", "Save"},
    {"TImageItem", "ConvertTo"}, {"TImageItem", "StoreImage"}, {"TImageItem", "StoreThumb"},
    {"TImageItem", "StoreSmallImage"}, {"TImageItem", "AddWavToFile"}, {"TImageItem", "StoreWavToFile"},
    {"TImageItem", "RemoveWav"}, {"TImageItem", "PlayEmbeddedWav"}, {"TImageItem", "WriteExifComment"},
    {"TImageItem", "WriteExifDateTime"}, {"TImageItem", "RemoveExifAndIPTC"}, {"TImageItem", "WriteIPTC"},
    {"TImageItem", "WriteXMP"}, {"TImageItem", "AddIPTCValue"}, {"TImageItem", "RemoveIPTCValue"},
    {"TImageItem", "UpdateExifThumb"}, {"TImageItem", "UpdateExifThumbFromGraphic"},
    {"TImageItem", "UpdateExifRotationOrientation"}, {"TImageItem", "AutoRotateOnExif"},
    {"TImageItem", "AutoRotateOnTifExif"}, {"TImageItem", "DeleteFromDisk"}, {"TImageItem", "SetAsWindowsWallpaper"},
    {"TImageItem", "CreateThumb"}, {"TImageItem", "CreateSmall"}, {"TImageItem", "DefineImage"},
    {"TImageItem", "__ReaderDefineImage"}, {"TImageItem", "ParseMask"}, {"TImageItem", "LoadGraphic"},
    {"TImageItem", "Load"}, {"TImageItem", "UpdateFileInfoBase"}, {"TImageItem", "UpdateFileInfo"},
    {"TImageCollection", "DeleteImage"}, {"TImageCollection", "AddImage"}, {"TImageCollection", "DefineImage"},
    {"TImageCollection", "ReadFromFileList"}, {"TImageCollection", "ReadFromFolder"}, {"TImageCollection", "ReadFolder"},
    {"TImageCollection", "AutoRotateOnExif"}, {"TImageCollection", "ExportToFolder"},
    {"TImageCollection", "ImportFromFolder"}, {"TImageGallery", "ExportToFolder"}, {"TImageGallery", "ImportFromFolder"},
    {"TImageModel", "ExportToFolder"}, {"TImageModel", "ImportFromFolder"}, {"TImageModel", "Save"},
    {"TImageModel", "Load"},
    // The effect editors are windows; a sound item reads the file its entry names.
    {"TEffectObject", "AskEffectProps"}, {"TSlideShowModel", "AddSoundItem"},
};

// Stands in for a Proc or a Setter alike. It leaves the call's result as it was, so a stubbed
// function reports no value of its own.
void Nothing(TatCall&) {}

// The members of the program's libraries that write files, ask questions or run batches.
const char* const OutsideEffectMethods[][2] = {
    {"TEffectProcessor", "EffectSave"}, {"TEffectProcessor", "EffectSaveCheck"}, {"TEffectProcessor", "CommandRename"},
    {"TEffectProcessor", "CommandRedate"}, {"TEffectProcessor", "CommandConvert"}, {"TEffectProcessor", "CommandProperties"},
    {"TEffectProcessor", "CommandImportXMP"}, {"TEffectProcessor", "CommandRemoveExif"}, {"TEffectProcessor", "CommandSave"},
    {"TEffectProcessor", "CommandLoad"}, {"TBatchEffectProcessor", "Apply"}, {"TBatchEffectProcessor", "Save"},
    {"TBatchEffectProcessor", "Load"},
};
// Members and routines whose leading arguments name files: they act only inside the scratch folder.
const char* const PathMethods[][2] = {
    {"THTMLResource", "Store"}, {"THTMLResource", "Load"}, {"THTMLResources", "Store"},
    {"TSlideShowModel", "Load"}, {"TSlideShowModel", "AddSoundItemFromFile"}, {"TSlideShowModel", "SaveAsSelfRunningExe"},
    {"TSlideShowSoundFiles", "Merge"}, {"TFTPFileModel", "Save"}, {"TTemplateModel", "Load"}, {"TFrameDesignModel", "Load"},
    {"TIPTCTags", "ReadFromFile"}, {"TIPTCTags", "WriteToFile"},
};
const struct {
    const char* Name;
    // Copies, renames and moves have 2, because source and target must both lie in the scratch
    // folder; the others have 1. The number goes to InsideOnly as its count.
    int Paths;   // how many leading arguments name files
} PathRoutines[] = {
    {"kvCopyFile", 2}, {"kvDeleteFile", 1}, {"kvRenameFile", 2}, {"kvRenameFolder", 2}, {"kvMoveFile", 2},
    {"kvCopyFolder", 2}, {"kvMoveFolder", 2}, {"kvDeleteFolder", 1}, {"kvAddtoDocMenu", 1},
    {"kvNotifyCreateFile", 1}, {"kvNotifyUpdateFile", 1},
};
// The largest width or height let through, counted the same way for negative values: 256 and -256
// pass, 257 and -257 do not.
constexpr int MaxSide = 256;

// The path is made absolute and its ".." parts are folded before the prefix test, so dir must
// itself be absolute and cleaned. With dir /tmp/x, the path /tmp/x/../y becomes /tmp/y and fails.
// The added slash makes /tmp/xy/a fail too, and dir itself does not count as inside. An empty path
// is refused.
bool Inside(const QString& dir, const QString& path)
{
    return !path.isEmpty() && QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(dir + QLatin1Char('/'));
}

// The procedure, run only when the first count arguments that are texts all name something inside dir.
TatNativeProc InsideOnly(const QString& dir, int count, TatNativeProc proc)
{
    // The lambda keeps its own copies of dir and of the original procedure, so it stays valid
    // after the record's Proc has been overwritten with it.
    return [dir, count, proc](TatCall& c) {
        // A call may pass fewer arguments than count, so the loop stops at whichever is smaller.
        // Arguments past count are not looked at.
        for (int i = 0; i < std::min(count, c.ArgCount()); ++i)
            if (!Inside(dir, c.Arg(i).ToString())) {
                // The first path outside ends the call with False before the original procedure
                // has run, so a two-path routine never does half its work.
                c.Result = Variant(false);
                return;
            }
        proc(c);
    };
}

// The procedure, run only when the width and height arguments (or a settings object's) are small.
TatNativeProc SmallOnly(TatNativeProc proc)
{
    return [proc](TatCall& c) {
        const auto small = [](int64_t side) { return side >= -MaxSide && side <= MaxSide; };
        // With seven arguments, the ones at index 1 and 2 are the width and height. A width of 300
        // returns here with nothing done and the result untouched; other argument counts skip this
        // test.
        if (c.ArgCount() == 7 && !(small(c.Arg(1).ToInt64()) && small(c.Arg(2).ToInt64()))) return;
        // In the two-argument form the sizes come from a settings object. If the cast gives null,
        // there is nothing to measure and the call goes on to the original.
        if (c.ArgCount() == 2 && c.Arg(1).IsObject())
            if (auto* r = dynamic_cast<TResizeSettings*>(c.Arg(1).ToObject()); r && !(small(r->Width) && small(r->Height))) return;
        proc(c);
    };
}

}  // namespace

// The libraries are added first because the loops below look routines and classes up in the
// scripter. They walk all its libraries, including ones added before this call, so a listed name
// is stubbed wherever it turns up.
void AddStubbedFoundationLibraries(TatPascalScripter& s)
{
    LinkFoundationLibraries();
    for (const char* name : {"omPublic", "XOM", "PublicTypes", "uPeriods", "uPublic"}) s.AddLibrary(QString::fromLatin1(name));
    for (const auto& lib : s.Libraries())
        for (const char* name : OutsideRoutines)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) {
                { r->Proc = Nothing; r->Direct = nullptr; }
                r->Setter = Nothing;   // a global of the program stays as it is
            }
    // Names that are not found are passed over silently, so an entry has to match the registered
    // class and method names for its stub to apply.
    for (const auto& [cls, method] : OutsideMethods)
        if (const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls)))
            if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(method)))) { m->Proc = Nothing; m->Direct = nullptr; }
}

// The old XDG_DATA_HOME is read in the initialiser list, before the body replaces it, and the old
// drive resolver is kept as it is swapped out; the destructor needs both.
TDataModelFuzzFixture::TDataModelFuzzFixture()
    : FColl(NewObject<TImageCollection>(nullptr)), FItem(NewObject<TImageItem>(nullptr)), FPic(std::make_unique<TDibGraphic>()),
      FOldData(qgetenv("XDG_DATA_HOME"))
{
    // No drive letter names a drive: a burn list's disc serials read nothing of the machine.
    FOldDrives = SetDriveLetterResolver([](QChar) { return QString(); });
    // The trash the file routines use lies in the scratch folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("data"))));
    FItem->Graphic()->NewImage(16, 12, ifTrueColor, nullptr, 72, 72);
    FItem->Graphic()->Fill(MakeRgb(200, 40, 40));
    FPic->NewImage(12, 9, ifTrueColor, nullptr, 72, 72);
    TJpegGraphic jpeg;
    jpeg.NewImage(16, 12, ifTrueColor, nullptr, 72, 72);
    jpeg.SaveToFile(FDir.filePath(QStringLiteral("a.jpg")));
    QFile wav(FDir.filePath(QStringLiteral("a.WAV")));
    // The explicit length 12 is needed because the literal contains zero bytes: without it the
    // array would end after "RIFF".
    if (wav.open(QIODevice::WriteOnly)) wav.write(QByteArray("RIFF\0\0\0\0WAVE", 12));
    // Just a.jpg was written above, so the collection starts with one entry whose file exists and
    // one, b.png, whose file does not.
    for (const char* name : {"a.jpg", "b.png"}) FColl->Items()->Add()->FileName = FDir.filePath(QString::fromLatin1(name));
}

void TDataModelFuzzFixture::AddTo(TatPascalScripter& s)
{
    LinkProgramLibraries();
    s.AddLibrary(QStringLiteral("uWallSched"));
    for (const auto& lib : s.Libraries()) {
        // Routine names are matched within uWallSched alone. SupportedExtentions, for one, is also
        // in the foundation list, and a routine of that name in another library is left as it
        // stands.
        if (lib->Name() != QLatin1String("uWallSched")) continue;
        for (const char* name : OutsideModelRoutines)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) { r->Proc = Nothing; r->Direct = nullptr; }
        // Just the setter is replaced: a script still reads the global's real value, while an
        // assignment to it is dropped.
        for (const char* name : ModelGlobals)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) r->Setter = Nothing;
    }
    for (const auto& [cls, method] : OutsideModelMethods)
        if (const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls)))
            if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(method)))) { m->Proc = Nothing; m->Direct = nullptr; }
    s.AddObject(QStringLiteral("Coll"), FColl.get());
    AddEffectLibraries(s);
}

// The resolver and the variable belong to the whole process, so they are put back for whatever
// runs next. A variable that was not set returns as an empty one, which the XDG rules treat the
// same way.
TDataModelFuzzFixture::~TDataModelFuzzFixture()
{
    SetDriveLetterResolver(std::move(FOldDrives));
    qputenv("XDG_DATA_HOME", FOldData);
}

// Called at the end of AddTo, once the model library is present. The folder is cleaned here
// because Inside compares against it as plain text.
void TDataModelFuzzFixture::AddEffectLibraries(TatPascalScripter& s)
{
    const QString dir = QDir::cleanPath(FDir.path());
    for (const char* name : {"uResources", "uCaptions", "uEffectProcessor", "uFileOperation"}) s.AddLibrary(QString::fromLatin1(name));
    for (const auto& lib : s.Libraries()) {
        // The current Proc is passed to InsideOnly before the assignment happens, so the wrapper
        // holds the original and does not call itself.
        for (const auto& [name, paths] : PathRoutines)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) { r->Proc = InsideOnly(dir, paths, r->Proc); r->Direct = nullptr; }
        if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QStringLiteral("ResizeSettings")))) r->Setter = Nothing;
    }
    // Gives null when the class or the method is not registered, and the loops below skip such
    // entries. The const_cast is there because lookups hand out const records, while the stubs are
    // edited into them.
    const auto method = [&s](const char* cls, const char* name) -> TatRoutine* {
        const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls));
        return c ? const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(name))) : nullptr;
    };
    for (const auto& [cls, name] : OutsideEffectMethods)
        if (TatRoutine* m = method(cls, name)) { m->Proc = Nothing; m->Direct = nullptr; }
    for (const auto& [cls, name] : PathMethods)
        if (TatRoutine* m = method(cls, name)) { m->Proc = InsideOnly(dir, 1, m->Proc); m->Direct = nullptr; }
    // Both take their target size from the script, so the size check stands before the original is
    // entered.
    for (const char* name : {"EffectCanvasSize", "EffectResize"})
        if (TatRoutine* m = method("TEffectProcessor", name)) { m->Proc = SmallOnly(m->Proc); m->Direct = nullptr; }
    s.AddObject(QStringLiteral("Item"), FItem.get());
    s.AddObject(QStringLiteral("Pic"), FPic.get());
}

// ---- The image library's libraries --------------------------------------------------------------------

namespace {

const char* const ImagingLibraries[] = {"EnDiGrph", "EnJpgGr", "EnWmfGr", "EnBmpGr", "EnDcxGr", "EnEpsGr",
                                        "EnIcoGr", "EnMisc",  "EnPcxGr", "EnPngGr", "EnPpmGr", "EnPsdGr",
                                        "EnPspGr", "EnRawGr", "EnSTNGr", "EnTgaGr", "EnTifGr"};
const char* const ImagingGlobals[] = {"ScreenGamma", "IgnorePNGWarnings", "dcRawFilename", "MinEmbeddedJpgSize"};
// A seed of each format, copied as "<folder>.<extension>" ("jpeg.jpg", "tiff.tif", "emf.emf" ...).
const char* const ImagingSeeds[] = {"bmp/b1.bmp",      "dcx/two.dcx",       "eps/tiff.eps", "ico/im16-32.ico",
                                    "jpeg/progressive.jpg",   "pcx/p8.pcx",        "png/g4.png",   "ppm/p3.ppm",
                                    "psd/rgb8rle.psd", "psp/v3_rle_24.psp", "tga/a32rle.tga", "tiff/mp.tif",
                                    "wmf/placeable.wmf", "emf/shapes.emf"};

}  // namespace

// The limits are read when this object is created. The constructor does that in its initialiser
// list, before lowering them, so Saved holds the earlier values.
struct TImagingFuzzFixture::TLimits {
    TImageReadLimits Saved = ImageReadLimits();
};

TImagingFuzzFixture::TImagingFuzzFixture() : FLimits(std::make_unique<TLimits>())
{
    const QDir seeds(QStringLiteral(BRS_IMAGING_SEEDS_DIR));
    for (const char* seed : ImagingSeeds) {
        const QString from = seeds.filePath(QString::fromLatin1(seed));
        const QString format = QString::fromLatin1(seed).section(QLatin1Char('/'), 0, 0);
        // A seed that cannot be copied gives a warning and the fixture carries on; Seed then
        // returns nil for that name. The folder part names the copy: tiff/mp.tif becomes tiff.tif.
        if (!QFile::copy(from, FDir.filePath(format + QLatin1Char('.') + QFileInfo(from).suffix())))
            qWarning("No imaging seed %s", seed);
    }
    TImageReadLimits low;
    // The limits are 1,048,576 pixels, such as 1024 by 1024, then 32 MiB and 64 MiB for the two
    // byte counts. The cast to int64_t comes before the shift, so the arithmetic is done in 64
    // bits.
    low.MaxPixels = 1 << 20;
    low.MaxBytes = int64_t(32) << 20;
    low.MaxLoadBytes = int64_t(64) << 20;
    SetImageReadLimits(low);
    // A request to run another program is counted in FAsked and answered with false; nothing is
    // started. The lambda captures this fixture, so the destructor has to put the previous runner
    // back.
    FRunner = SetExecWaitRunner([this](const QString&, const QStringList&, int&) {
        ++FAsked;
        return false;
    });
}

TImagingFuzzFixture::~TImagingFuzzFixture()
{
    SetExecWaitRunner(FRunner);
    SetImageReadLimits(FLimits->Saved);
}

void TImagingFuzzFixture::AddTo(TatPascalScripter& s)
{
    LinkProgramLibraries();
    for (const char* name : ImagingLibraries) s.AddLibrary(QString::fromLatin1(name));
    for (const auto& lib : s.Libraries())
        for (const char* name : ImagingGlobals)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) r->Setter = Nothing;
    if (const TatScriptClass* c = s.FindClass(QStringLiteral("TDibGraphic")))
        if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QStringLiteral("AppendToFile")))) { m->Proc = Nothing; m->Direct = nullptr; }
    // The value ends in a slash, so a script can append a bare file name to it.
    s.AddVariable(QStringLiteral("ImgDir"), Variant(FDir.path() + QLatin1Char('/')));
    // Seed('png.png'): a memory stream of that copy (the run time here has no files); nil for another name.
    const QString dir = FDir.path();
    // The folder is captured by value, so the function does not depend on the local variable.
    // fileName() drops any folder the script gives: "../x/png.png" is looked up as png.png in the
    // scratch folder.
    s.DefineMethod(QStringLiteral("Seed"), 1, true, [dir](TatCall& c) {
        const QString path = dir + QLatin1Char('/') + QFileInfo(c.Arg(0).ToString()).fileName();
        if (!QFileInfo(path).isFile()) {
            // The cast selects the Variant's object form, so the script receives a nil object and
            // can compare it as one.
            c.Result = Variant(static_cast<TPersistent*>(nullptr));
            return;
        }
        auto* stream = new TScriptMemoryStream;
        // The stream is made known to the scripter before it is filled, so it is already noted if
        // loading throws.
        c.Scripter().NoteCreated(stream);
        stream->LoadFromFile(path);
        c.Result = Variant(static_cast<TPersistent*>(stream));
    });
}

// ---- The metadata libraries ----------------------------------------------------------------------------

namespace {

// The extension a load seed's first byte picks (as the metadata fuzz targets read them).
const char* const MetadataLoadExtensions[] = {"jpg", "tif", "mrw", "raf", "psd", "nef", "crw", "x3f"};
// Members whose first argument names a file written (or read and written).
const char* const MetadataPathMethods[][2] = {
    {"TTif", "SaveToFile"}, {"TTif", "WriteToFile"}, {"TXMP", "SaveToImage"}, {"TXMP", "SaveToFile"},
    {"TXMLDocument", "SaveToFile"},
};
// Members that write the document's own file.
const char* const MetadataDocumentWrites[][2] = {{"TTif", "Save"}, {"TTif", "UpdateTags"}};
// Members that evaluate trees in a scripter of their own, or write files by two names or into a folder.
const char* const MetadataQuietMethods[][2] = {
    {"TMacroParam", "ParseToValue"}, {"TMacroParams", "Parse"}, {"TMacroParamFunction", "Execute"},
    {"TMacroParamFunctions", "Execute"}, {"TXMP", "Save"}, {"TTif", "WriteGraphicFile"}, {"TMacroParser", "ParseResources"},
};
const char* const MetadataGlobals[] = {"MetaSchemaModelFile", "MetaSchemaEditFile", "MetaSchemaDetailFile", "XMPModel"};
const char* const MetadataQuietRoutines[] = {"JPGSaveMaxSize", "InitializeXMPModel"};

}  // namespace

TMetadataFuzzFixture::TMetadataFuzzFixture()
{
    const QDir seeds(QStringLiteral(BRS_METADATA_SEEDS_DIR));
    // Sorting by name gives a seed the same number, and so the same file name, on every run over
    // the same folder.
    const QStringList loads = QDir(seeds.filePath(QStringLiteral("load"))).entryList(QDir::Files, QDir::Name);
    for (int i = 0; i < loads.size(); ++i) {
        QFile f(seeds.filePath(QStringLiteral("load/") + loads[i]));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (bytes.isEmpty()) continue;
        // The first byte modulo 8 picks the extension: a byte of 10 gives index 2, "mrw". The
        // order of the table therefore decides what a seed is loaded as.
        const char* ext = MetadataLoadExtensions[uchar(bytes[0]) % std::size(MetadataLoadExtensions)];
        // The number is the seed's place in the sorted list, so an unreadable or empty seed leaves
        // a gap and does not shift the later names.
        QFile out(FDir.filePath(QStringLiteral("load%1.%2").arg(i).arg(QLatin1String(ext))));
        // The selector byte is not part of the image, so the copy starts at the second byte.
        if (out.open(QIODevice::WriteOnly)) out.write(bytes.mid(1));
    }
    for (const QString& name : QDir(seeds.filePath(QStringLiteral("xmp"))).entryList(QDir::Files))
        QFile::copy(seeds.filePath(QStringLiteral("xmp/") + name), FDir.filePath(name));
}

void TMetadataFuzzFixture::AddTo(TatPascalScripter& s)
{
    LinkProgramLibraries();
    for (const char* name : {"ukvTif", "uXMP", "uMacroParser"}) s.AddLibrary(QString::fromLatin1(name));
    const QString dir = QDir::cleanPath(FDir.path());
    const auto method = [&s](const char* cls, const char* name) -> TatRoutine* {
        const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls));
        return c ? const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(name))) : nullptr;
    };
    for (const auto& [cls, name] : MetadataPathMethods)
        if (TatRoutine* m = method(cls, name)) { m->Proc = InsideOnly(dir, 1, m->Proc); m->Direct = nullptr; }
    for (const auto& [cls, name] : MetadataDocumentWrites)
        if (TatRoutine* m = method(cls, name)) {
            // These methods write to the document's own file, so the wrapper checks the FileName
            // the object has at the moment of the call. An object that is not a TTif, or a name
            // outside the folder, gives False.
            m->Proc = [dir, proc = m->Proc](TatCall& c) {
                auto* tif = dynamic_cast<TTif*>(c.Object());
                if (tif && Inside(dir, tif->FileName)) proc(c);
                else c.Result = Variant(false);
            };
            m->Direct = nullptr;
        }
    for (const auto& [cls, name] : MetadataQuietMethods)
        if (TatRoutine* m = method(cls, name)) { m->Proc = Nothing; m->Direct = nullptr; }
    for (const auto& lib : s.Libraries()) {
        for (const char* name : MetadataGlobals)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) r->Setter = Nothing;
        for (const char* name : MetadataQuietRoutines)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) { r->Proc = Nothing; r->Direct = nullptr; }
    }
    s.AddVariable(QStringLiteral("MetaDir"), Variant(dir + QLatin1Char('/')));
}

}  // namespace brs::script::test

// ---- The catalogue's library ---------------------------------------------------------------------------

namespace brs::script::test {

namespace {

// Members that write image files or files the script names, open other databases or read model files.
const char* const OutsideCatalogueMethods[][2] = {
    {"TCatalog", "CatalogDatabaseFileName"}, {"TCatalog", "WriteItemToXMP"}, {"TCatalog", "WriteItemToIPTC"},
    {"TCatalog", "WriteIPTCTagsToImage"}, {"TCatalog", "WriteXMPTagsToImage"}, {"TCatalog", "SyncIPTC"},
    {"TCatalog", "ReadFolderIntoProp"}, {"TCatalog", "Load"}, {"TCatalog", "AskVersionNameForImage"},
    {"TCatalogItem", "SaveSmallToFile"}, {"TCatalogItem", "UpdateFileInfo"},
};

// Every dialog answers Cancel (an input query is cancelled).
class TCancellingDialogs : public IMessageDialogs {
public:
    TModalResult ShowMessageDialog(const TMessageDialogRequest&) override { return mrCancel; }
    // The text passed by reference is left as the caller set it.
    bool ShowInputQuery(const QString&, const QString&, QString&) override { return false; }
    TAskOnceAnswer ShowAskOnce(const TAskOnceRequest&) override { return {}; }
};

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Members are destroyed in reverse order, so the order matters: Catalog goes before the Module it
// was built on, and the temporary folder goes last. SavedCatalogDir takes the global's value at
// construction, before the fixture's constructor changes it.
struct TCatalogueFuzzFixture::TState {
    QTemporaryDir Dir;
    QString SavedCatalogDir = CatalogDir;
    TCancellingDialogs Dialogs;
    IMessageDialogs* SavedDialogs = nullptr;
    QByteArray TemplateBytes;
    TOwnedPtr<TKVDM> Module;
    TOwnedPtr<TCatalog> Catalog;
    QString Template() const { return Dir.filePath(QStringLiteral("template/tamsor.qvocat")); }
    QString Work() const { return Dir.filePath(QStringLiteral("work")); }
    // Closes the catalogue and lets the next module open a file anew.
    void Close()
    {
        // The catalogue was created on the module, so it has to be released first.
        Catalog.reset();
        Module.reset();
        SetRememberedConnectionString(QString());
        SetRememberedCatalogFile(QString());
    }
};

TCatalogueFuzzFixture::TCatalogueFuzzFixture() : F(std::make_unique<TState>())
{
    // The cancelling dialogs are installed before any setup, so a question asked while the
    // template is being made cannot wait for a user.
    F->SavedDialogs = SetMessageDialogs(&F->Dialogs);
    InitializeDataModule();
    InitializeCatalog();
    if (!CurrentUser()) CreateCurrentUser();
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    // Nothing here creates a file of this name.
    SetCatalogTemplateFileName(F->Dir.filePath(QStringLiteral("no-template.empty")));
    // The template: two labels, three images of the folder (one with a version), made through the catalogue.
    CatalogDir = F->Dir.filePath(QStringLiteral("template"));
    const QString images = F->Dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    {
        TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        TCatalogItemProp* anna = catalog->Entities()->Add();
        anna->PropName = QStringLiteral("Anna");
        catalog->StorePropToDatabase(anna, catalog->Entities()->GUID(), false);
        TCatalogItemProp* sea = catalog->Keywords()->Add();
        sea->PropName = QStringLiteral("Sea");
        catalog->StorePropToDatabase(sea, catalog->Keywords()->GUID(), false);
        // Images 1 to 3 become items of their own: i1 is labelled Anna, i2 and i3 Sea. Image 4 is
        // stored as a version of i1, so i1 has to be in the catalogue before it.
        for (int n = 1; n <= 4; ++n) {
            TJpegGraphic jpeg;
            jpeg.NewImage(8, 6, ifTrueColor, nullptr, 72, 72);
            jpeg.Fill(MakeRgb(40 * n, 40, 40));
            const QString file = QDir(images).filePath(QStringLiteral("i%1.jpg").arg(n));
            jpeg.SaveToFile(file);
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            image->FileName = file;
            // The file information is filled in from the saved file before the image is handed to
            // the catalogue.
            image->UpdateFileInfo(true);
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
            if (n == 4) {
                TOwnedPtr<TImageItem> main(NewObject<TImageItem>(nullptr));
                main->FileName = QDir(images).filePath(QStringLiteral("i1.jpg"));
                catalog->AddVersionForImage(main.get(), image.get(), {phtAlbumDisplay});
            } else if (catalog->FindOrAddImageItem(image.get(), item.get(), false)) {
                catalog->AddPropToItem(item.get(), n == 1 ? anna : sea, false, false);
            }
        }
        // The catalogue is released early, ahead of the end of the scope, so that it no longer
        // uses the database when the module closes it.
        catalog.reset();
        module->CloseDatabase();
    }
    // Module and Catalog are still empty here; the call matters for the remembered connection and
    // file, which would otherwise still point at the template.
    F->Close();
    // The snapshot is taken after the database has been closed, as the reference for
    // TemplateUnchanged.
    F->TemplateBytes = FileBytes(F->Template());
}

// The work catalogue is closed while its module and settings are still in place. The dialogs
// object lives inside F, so the previous one must be set again before F is freed. The two
// finalisers run in the opposite order to the initialisers.
TCatalogueFuzzFixture::~TCatalogueFuzzFixture()
{
    F->Close();
    DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
    SetCatalogTemplateFileName(QString());
    SetMessageDialogs(F->SavedDialogs);
    CatalogDir = F->SavedCatalogDir;
    FinalizeCatalog();
    FinalizeDataModule();
}

bool TCatalogueFuzzFixture::TemplateUnchanged() const
{
    // FileBytes returns an empty array for a file it cannot open, so without the first test a
    // template that was never made would count as unchanged.
    return !F->TemplateBytes.isEmpty() && FileBytes(F->Template()) == F->TemplateBytes;
}

// Every call drops the catalogue of the call before it, so a scripter from an earlier input must
// not use its Cat object any more. The template itself is just copied, which keeps one script's
// changes from reaching the next.
void TCatalogueFuzzFixture::AddTo(TatPascalScripter& s)
{
    // A fresh copy of the template for this input.
    F->Close();
    // The whole folder goes, including anything the last script left beside the database. This
    // also makes the copy below possible, since QFile::copy does not overwrite an existing file.
    QDir(F->Work()).removeRecursively();
    QDir().mkpath(F->Work());
    CatalogDir = F->Work();
    QFile::copy(F->Template(), F->Work() + QStringLiteral("/tamsor.qvocat"));
    // CatalogDir has to name the work folder, with the copy in it, before the module is created.
    F->Module.reset(NewObject<TKVDM>(nullptr, false));
    F->Catalog.reset(NewObject<TCatalog>(nullptr, F->Module.get()));
    LinkProgramLibraries();
    s.AddLibrary(QStringLiteral("uCatalog"));
    for (const auto& [cls, method] : OutsideCatalogueMethods)
        if (const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls)))
            if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(method)))) {
                m->Proc = Nothing;
                m->Direct = nullptr;
            }
    // The script's SQL stays in the catalogue: no other database file is attached or written.
    if (const TatScriptClass* c = s.FindClass(QStringLiteral("TCatalog")))
        if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QStringLiteral("DBExecuteSQL")))) {
            m->Proc = [run = m->Proc](TatCall& call) {
                // Lower case makes the test independent of how the script writes the words. It
                // looks for them anywhere in the text, so a harmless statement that mentions
                // 'Attachment' in a string is refused too.
                const QString sql = call.Arg(0).ToString().simplified().toLower();
                if (sql.contains(QLatin1String("attach")) || sql.contains(QLatin1String("vacuum")) ||
                    sql.contains(QLatin1String("pragma")))
                    throw Exception(QStringLiteral("Refused in the fuzz target"));
                run(call);
            };
            m->Direct = nullptr;
        }
    s.AddObject(QStringLiteral("Cat"), F->Catalog.get());
}

}  // namespace brs::script::test
