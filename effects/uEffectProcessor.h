// The effect processor: performs effects and commands on one image record at a time and keeps an undo
// stack of TIFF files in a private folder of its own. Every pixel operation stores one undo step (the
// image as it was), runs its transforms with the processor's progress event and then fires OnAfterEffect;
// undo and redo swap the image with a step's file. Also the unit's shared resize settings, the lock
// around every colour-profile conversion, and the seams the frame renderer, the noise reduction, the
// macro engine, the red-eye dialog and the catalogue fill. GUI thread only.
//
// The undo folder is made with mode 0700 and locked; the unit's start removes folders whose lock outlived
// their run. The unit's files: uEffectProcessor.cpp (undo, redo, saving, the unsaved-changes question,
// CommandConvert, the unit's start); uEffectProcessor_commands.cpp (renaming and saving under a name mask,
// names kept inside the image's folder, redating, the image properties and XMP import into the image or its
// side file with the catalogue's calls, removing EXIF, reloading); uEffectProcessor_ops.cpp (the simple and
// geometry operations, each with its undo step, hint and event); uEffectProcessor_overlays.cpp (the colour
// profile conversion under ColorConversionLock, frames, captions, watermarks, red eye and blending);
// uEffectProcessor_tone.cpp (the composite tone effects built from other operations, copies and masks:
// automatic colour correction with FindAvgImageColor, auto fix, shadow enriching, high key, glamour, film
// grain, the two polarizers, dynamic sharpening and the dynamic-range merge).
#pragma once

#include "model/uCaptions.h"
#include "model/uWallSched_Geometry.h"
#include "model/uWallSched_Effects.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Settings.h"
#include "model/uWallSched_Watermarks.h"

#include "transforms/BlendModes.h"
#include "transforms/QelEnTransf.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

// The effect processor's log.
Q_DECLARE_LOGGING_CATEGORY(lcEffects)

class QLockFile;
class QTemporaryDir;

namespace brs {

class TCatalog;
class TCatalogItem;
class TFrameDesign;
class TImageCollection;
class TImageDetail;
class TStrings;
class TXMP;

// ---- The unit's shared objects --------------------------------------------------------------------------

// The resize settings scripts see under this name; EffectSave uses them for thumbnails. Made at the
// unit's start, freed at its end; made on first use when the unit was not started.
TResizeSettings* ResizeSettings();
// Held around every colour-profile conversion, since the colour engine's caches are shared.
std::recursive_mutex& ColorConversionLock();

// The prefix of every processor's private folder of undo steps ("brs-undo-" + six random characters).
extern const char* const UndoFolderPrefix;
// Removes the undo folders below Base whose lock file is held by no running process (left by a run that
// crashed); folders of live processors, of this process or another, stay. Answers how many it removed.
int RemoveStaleUndoFolders(const QString& Base);

// The unit's start and end: the shared resize settings and the stale undo folders of the temporary folder
// removed; with TSeamFill::Fill (tests, benchmarks and fuzzers) InstallEffectOperations too, which the
// program's wiring does itself. The end clears the operations again.
void InitializeEffects(TSeamFill Seams = TSeamFill::Fill);
void FinalizeEffects();
// Fills the data model's hook tables with this unit's operations: the colour-management, caption and effect
// steps of thumbnails (ThumbHooks), the effect objects' Apply (SetEffectApplyHook: ApplyEffectObject), the
// noise reduction (TDeNoiseTransform) and the frame renderer (EffectHooks), with the caption and watermark
// operations it runs on a record (EffectOverlayHooks).
void InstallEffectOperations();
struct TEffectsSetup {
    explicit TEffectsSetup(TSeamFill Seams = TSeamFill::Fill) { InitializeEffects(Seams); }
    ~TEffectsSetup() { FinalizeEffects(); }
    TEffectsSetup(const TEffectsSetup&) = delete;
    TEffectsSetup& operator=(const TEffectsSetup&) = delete;
};

// ---- Seams that later units fill ------------------------------------------------------------------------

// The record's ParseMask (numbers from 1) with the options, the cache as its remembered answers.
QString RecordImageMacros(TImageItem& Item, const QString& Text, TOptions* Options, QStringList& Cache);

// The operations whose renderers live in units above this one. Unset, the operation raises an Exception
// naming the effect before anything changes.
struct TEffectHooks {
    // Renders Design around Source into Result (a new bitmap) with the options and, for the image macros
    // of its captions, the record.
    std::function<void(TFrameDesign& Design, TDibGraphic& Source, TDibGraphic& Result, TOptions& Options,
                       TImageItem* Item, const TVavuvuroProgressEvent& OnProgress)>
        Frame;
    // The noise reduction of Strength, in place; the unit's start installs TDeNoiseTransform.
    std::function<void(TDibGraphic& Graphic, int Strength, const TVavuvuroProgressEvent& OnProgress)> Denoise;
    // The record's macro expansion of a caption text; Cache holds the "%user:" answers shared by the
    // captions of one call. The result is final (the options' personal values are in it). By default the
    // record's ParseMask with the options; unset, the file variables "%FilePath", "%FileName" and
    // "%FileExtension" are expanded, then the options' macros.
    std::function<QString(TImageItem& Item, const QString& Text, TOptions* Options, QStringList& Cache)>
        ImageMacros = RecordImageMacros;
};
TEffectHooks& EffectHooks();
void ResetEffectHooks();

// The modal red-eye dialog of the viewer: it shows and edits GetGraphic; mrOk means the edit was accepted.
class IRedEyeDialog {
public:
    virtual ~IRedEyeDialog() = default;
    virtual TDibGraphic* GetGraphic() = 0;
    virtual TModalResult ShowModal() = 0;
};
// The viewer installs the factory; without one EffectRedEye is never accepted. Answers the one it replaces.
using TRedEyeDialogFactory = std::function<std::unique_ptr<IRedEyeDialog>()>;
TRedEyeDialogFactory SetRedEyeDialogFactory(TRedEyeDialogFactory Factory);

// The catalogue's calls the commands make, on the opaque catalogue of a processor. The catalogue model
// installs them; unset, a call does nothing and answers false.
struct TEffectCatalogCalls {
    // The image's catalogue item (added when absent and the user may add); false for a version. Item none: the
    // item answered stays the table's (valid until its next such call on the thread); the commands never free
    // it. Flag: keep the item's date.
    std::function<bool(TCatalog* Catalog, TImageItem* Image, TCatalogItem*& Item, bool Flag)> FindOrAddImageItem;
    std::function<void(TCatalog* Catalog, TImageItem* Source, TImageItem* Result, bool Flag)> AddVersionForImage;
    std::function<void(TCatalog* Catalog, const QString& SourceFileName, const QString& VersionFileName, bool Flag)>
        AddVersionFile;
    std::function<void(TCatalog* Catalog, const QString& OldName, TMediumType MediumType, const QString& NewName,
                       int32_t MediumSerial, const QString& MediumName)>
        RenameFileName;
    std::function<void(TCatalog* Catalog, TCatalogItem* Item, bool Flag)> StoreItemToDataBase;
    std::function<void(TCatalog* Catalog, TCatalogItem* Item, TXMP* XMP)> WriteXMPTagsForItem;
    std::function<void(TCatalogItem* Item, TImageItem* Image, bool Flag)> PopFromImage;
};
TEffectCatalogCalls& EffectCatalogCalls();
void ResetEffectCatalogCalls();

// ---- Names the file commands make ------------------------------------------------------------------------

// Whether a mask itself can give the name it makes an extension: a "." written in its last part, outside the
// script blocks. A value's dots ("DMC-FZ1000 Ver.1.0", "St. Moritz") never make an extension; an unknown
// mask (empty) is taken to give one.
bool MaskNamesExtension(const QString& Mask);

// The file a rename mask's expansion names: its last part ("/" and "\" separate), which must be a file name
// (not empty, "." or ".."; IsValidFileName), in the folder of FileName, with FileName's extension when it has
// none. Raises an Exception for any other part. A name's last "." gives its extension only where Mask (the
// text that was expanded) writes a "." in its last part, or where it is FileName's own extension: dots that
// come from values do not (an empty Mask: every last "." does).
QString RenameTargetName(const QString& FileName, const QString& Expanded, const QString& Mask = {});
// The file a save mask's expansion names below the folder of FileName: one leading separator dropped, every
// part a file name as above (so the result never leaves that folder), the last one with OutputFormat's
// extension (FileName's when that is empty), which replaces an extension the name has by the rule above and
// is added otherwise. Raises an Exception otherwise.
QString SaveTargetName(const QString& FileName, const QString& Expanded, const QString& OutputFormat,
                       const QString& Mask = {});

// ---- Named values of the operations ---------------------------------------------------------------------

// The undo hint of an effect kind: its display name as translated at start-up (English before that).
QString EffectHint(TEffect Effect);

// The opacity of the grey image's soft-darken blend over itself in EffectGray.
constexpr int GrayBlendOpacity(int Amount) { return Amount * 20 + 128; }
// The signed kernel of EffectEmboss (rows top to bottom), divisor 1.
inline constexpr int8_t EmbossKernel[3][3] = {{-4, -4, -4}, {-4, 20, 0}, {-4, 0, 0}};
// The Gaussian radius for an image of Width x Height: Radius scaled from a 640-pixel reference to the
// longer side, 0.01 when that is 0.
double GaussianBlurRadius(double Radius, int Width, int Height);

// ---- The processor --------------------------------------------------------------------------------------

class TEffectProcessor {
public:
    // With a model, its options apply (through the image records' ModelOptions hook) and the undo folder
    // lies in their TempLoc (when that folder exists); otherwise in the system's temporary folder. The
    // folder is made with the first undo step.
    TEffectProcessor(TImageModel* Model, bool UseUndo);
    ~TEffectProcessor();
    TEffectProcessor(const TEffectProcessor&) = delete;
    TEffectProcessor& operator=(const TEffectProcessor&) = delete;

    // ---- Fields ----
    const QString UndoPrefix;  // a new GUID text, unique per processor
    // The private folder of the undo files with a trailing "/"; empty until the first step is stored.
    const QString& TempFolder() const { return FTempFolder; }
    int UndoIndex = -1;
    TVavuvuroProgressEvent OnProgress;
    TImageModel* Model;
    TNotifyEvent OnAfterSave;
    bool UseUndo;
    TNotifyEvent OnAfterEffect;
    TImageCollection* UndoSteps() const { return FUndoSteps; }
    TCatalog* Catalog = nullptr;  // not owned
    // Asked by CommandSave with the source's file name and the final target before it writes; raising
    // refuses the write (a batch run keeps the files of its other images and of their results).
    std::function<void(const QString& SourceFileName, const QString& Target)> CheckSaveTarget;
    // The seed of the noise the add-noise and film-grain operations draw: the same seed gives the same
    // grain; 0 draws a fresh seed on every run.
    uint64_t NoiseSeed = 0;

    // The model's options when it has a model that answers them, else the processor's own.
    TOptions* Options() const;

    // ---- Undo stack ----
    // Drops the redo steps, then stores the graphic as a new step.
    void AddUndoGraphic(TDibGraphic* Graphic, const QString& Hint);
    // Stores the graphic as step UndoIndex + 1 (appended or reused) and raises UndoIndex; nothing (none
    // returned) unless UseUndo is on and the graphic holds pixels. The file is written through a temporary
    // file: when writing fails the step's older file, its record and UndoIndex stay as they were and the
    // error passes on.
    TImageItem* StoreUndoStep(TDibGraphic* Graphic, const QString& Hint);
    // Deletes the steps from the last down to Index with their files; UndoIndex := Index - 1.
    void DropUndoSteps(int Index);
    void Reset();
    bool CanUndo() const { return UndoIndex >= 0; }
    bool CanRedo() const;
    QString UndoHint() const;
    QString RedoHint() const;
    // The step's file name: TempFolder + UndoPrefix + Index + ".tif".
    QString UndoFileName(int Index) const;

    // Swaps the record's image with step Step (-1: UndoIndex); UndoIndex goes down by one. A step that
    // cannot be read or stored changes nothing (logged). OnAfterEffect fires in any case.
    void EffectUndo(TImageItem* Item, int Step = -1);
    // Swaps the record's image with step UndoIndex + 1 and raises UndoIndex; errors pass on. OnAfterEffect
    // fires in any case.
    void EffectRedo(TImageItem* Item);
    // Writes the record's graphic to its FileName with the save settings (converting first when the
    // extension changes or colour management is on); on success the stack is reset and OnAfterSave fires.
    void EffectSave(TImageItem* Item, TSaveSettings* Settings, bool RebuildThumbnail);
    // The viewer's Save Changes once the user agreed: the record's graphic written over its own file with
    // the default save settings (no colour management) and a new thumbnail, the windows' save-loss question
    // asked before a save that would lose what the file holds.
    void EffectSaveChanges(TImageItem* Item);
    // 0 without undo steps; else asks whether to save (Yes 6, No 7 which resets the stack, Cancel 2).
    TModalResult EffectSaveCheck(QObject* Owner, bool AllowCancel);

    // ---- Commands (uEffectProcessor_commands.cpp) ----
    // They act on the record's file rather than its pixels: none stores an undo step or fires OnAfterEffect,
    // each does nothing without a record. Names made from masks expand the record's macros as file-name
    // parts with the processor's own options (never the model's) and compare exactly.
    //
    // Prepares a conversion: the record's FileName gets OutputFormat's extension (also when the colour
    // conversion raises), after the colour conversion from the source file's profile when UseICM is on.
    void CommandConvert(TImageItem* Item, TSaveSettings* Settings);
    // Renames the file and its side files to the mask's file name in the record's own folder (folders in
    // the mask are dropped; no extension: the record's), made unique when asked; an existing file of that
    // name is replaced only when the user says Yes to the question. Then the catalogue learns the rename and
    // the record takes the new name and its file facts; a record whose file does not exist only takes the
    // name (the batch run's work copy). A name the mask makes that is no file name ("..", control
    // characters) raises, and so does a rename of an existing file that fails (the record keeps its name).
    void CommandRename(TImageItem* Item, TRenameSettings* Settings);
    // Writes the photo date shifted (or the settings' date) into the EXIF date tags, then stamps the file
    // with that date (FileDateAsExif) or the settings' file date; the record's FileStamp and photo date
    // follow. A file without a photo date keeps its EXIF as it is.
    void CommandRedate(TImageItem* Item, TRedateSettings* Settings);
    // Copies the detail's fields into the record (with SkipEmpty, only those whose text is not empty) and
    // merges the detail's XMP lines, without their "tiff", "exif" and "aux" groups, into the record's
    // packet: into OutputLines when given (the file untouched), else written back where it was read and,
    // with a catalogue, into the record's catalogue item. The record's GUID is kept in every case. A packet
    // that cannot be read, or cannot be written, raises. Unused has no effect.
    void CommandProperties(TImageItem* Item, TImageDetail* Detail, bool SkipEmpty, bool Unused, TStrings* OutputLines);
    // Merges the XMP side file FileName into the record's packet (overwriting) and writes it back; nothing
    // when the file does not exist.
    void CommandImportXMP(TImageItem* Item, const QString& FileName);
    // Removes EXIF and IPTC from the record's file (RemoveExifAndIPTCChecked); raises when the file still holds
    // EXIF data or camera XMP that could not be removed.
    void CommandRemoveExif(TImageItem* Item);
    // Saves the record under the rename settings' mask with the save settings' format, relative to the
    // record's folder (sub-folders are made). A target outside that folder (a "..", "." or empty part, a
    // part that is no file name) or a folder that cannot be made raises before anything is written; the
    // record's own file is never the target while AllowOverwrite is off (nothing happens). An existing
    // target is replaced by the save's one atomic write. The record's Remark names the target, and its
    // FileName is the save settings' SourceFileName again afterwards (the record's name when that is empty).
    void CommandSave(TImageItem* Item, TSaveSettings* Settings, TRenameSettings* RenameSettings);
    // Reloads the pixels from FileName (QuickLoad: the RAW reader's fast load) when that file exists; the
    // record keeps its FileName and refreshes its file facts.
    void CommandLoad(TImageItem* Item, const QString& FileName, bool QuickLoad);

    // ---- Simple operations (each: one undo step, its hint, OnAfterEffect) ----
    void EffectBrightness(TImageItem* Item, int Amount);  // 0: nothing at all
    void EffectContrast(TImageItem* Item, int Amount);
    void EffectGamma(TImageItem* Item, double Gamma);
    void EffectLighten(TImageItem* Item, int Amount);  // 0: nothing at all
    void EffectFillFlash(TImageItem* Item, int Opacity);
    void EffectDarkenBackground(TImageItem* Item, int Opacity);
    void EffectEnhContrast(TImageItem* Item);
    void EffectCrop(TImageItem* Item, const TGeometryRect& Rect);
    void EffectSharpen(TImageItem* Item, uint8_t Factor);
    void EffectSmooth(TImageItem* Item, int Bias);
    void EffectGaussianBlur(TImageItem* Item, bool Horizontal, double Radius, bool Vertical);
    void EffectGray(TImageItem* Item, int Amount);
    void EffectMono(TImageItem* Item, uint8_t Value);
    void EffectSepia(TImageItem* Item, TAutoLevelColorValues* Levels);
    void EffectColorCorrection(TImageItem* Item, TAutoLevelColorValues* Levels);
    void EffectSaturate(TImageItem* Item, int Amount);  // 0: nothing at all
    void EffectEmboss(TImageItem* Item);
    void EffectNegative(TImageItem* Item);
    // EffectGray (0) first, with its own step and event.
    void EffectAntiAlias(TImageItem* Item);
    void EffectAutoLevels(TImageItem* Item, int Value, TAutoLevelColorValues* Levels);
    void EffectDenoise(TImageItem* Item, int Strength);
    void EffectAddNoise(TImageItem* Item, uint8_t Amount);
    // Fires no event.
    void EffectMask(TImageItem* Item, uint8_t Threshold);
    void EffectFlip(TImageItem* Item, bool Horizontal, bool Vertical);

    // ---- Geometry ----
    // A right angle of a writable JPEG file with Lossless turns the file itself (no undo step, OnAfterSave
    // twice); everything else turns the pixels.
    void EffectRotate(TImageItem* Item, bool Lossless, double Angle, TColor Background);
    // With ResizedFrom, the picture was resized by Settings while it was loaded from a file of that size:
    // the step's undo, settings, resolution and event as for that picture, its pixels as they are.
    void EffectResize(TImageItem* Item, TResizeSettings* Settings, QSize ResizedFrom = {});
    void EffectCanvasSize(TImageItem* Item, int Width, int Height, TColor Fill, TWindDirection Direction,
                          bool FitOnly, bool AlwaysFit);
    TGeometryRect RatioRect(TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart, double HeightPart) const;
    void EffectCropToRatio(TImageItem* Item, bool TurnForPortrait, double WidthPart, double HeightPart);

    // ---- Colour profile and overlays ----
    // Converts between the settings' profiles (the image's embedded profile, or the one its EXIF colour
    // space names, with AutoInputProfile) under ColorConversionLock; answers the profiles used. A
    // conversion the colour engine refuses raises, the pixels unchanged.
    void EffectICSColors(TImageItem* Item, TICSSettings* Settings, QString& SourceProfile, QString& TargetProfile,
                         bool Swap);
    void EffectFrame(TImageItem* Item, TFrameDesign* Design, TOptions* FrameOptions = nullptr);
    void EffectCaption(TImageItem* Item, TImageCaption* Caption);
    void EffectCaptions(TImageItem* Item, TImageCaptions* Captions, TOptions* CaptionOptions);
    void EffectWatermarks(TImageItem* Item, TImageWatermarks* Watermarks);
    // Shows a copy of Bitmap in the red-eye dialog; on OK one undo step of the record's graphic and the
    // dialog's result copied into Bitmap (not into the record).
    void EffectRedEye(TImageItem* Item, TDibGraphic* Bitmap, bool& Accepted);
    // No undo step, no event.
    void EffectBlend(TImageItem* Item, TDibGraphic* Layer, uint8_t BlendMode, TColor KeyColor, int Opacity);

    // ---- Composite tone effects (each: one undo step, OnAfterEffect unless said otherwise) ----
    // A layer of the inverted colour (Color -1: the picture's median colour), lifted by its grey of
    // GrayMethod 0..2 (3 leaves it), overlaid on the picture at Opacity 0..256.
    void EffectAutoColorCorrection(TImageItem* Item, int Opacity, TColor Color, int GrayMethod);
    // The colour of the picture's red, green and blue medians; no undo step, no event.
    TColor FindAvgImageColor(TGraphic* Graphic);
    // Lighten (1), auto levels (-10) and auto colour correction (60, median colour, method 0) as one step
    // "Auto Fix-Up"; the inner operations fire their own events.
    void EffectAutoFix(TImageItem* Item);
    // A sepia copy with every channel at 255 - Amount per cent multiplied over the picture.
    void EffectEnrichShadow(TImageItem* Item, int Amount);
    // A sepia copy with every channel at Amount per cent screened over the picture.
    void EffectHighKey(TImageItem* Item, int Amount);
    // A blurred, brightened and flattened copy overlaid at Amount per cent.
    void EffectGlamour(TImageItem* Item, int Amount);
    // Grey blurred noise (drawn from NoiseSeed) overlaid at Amount per cent.
    void EffectFilmGrain(TImageItem* Item, int Amount);
    // The picture multiplied by a vertical gradient from the settings' "PolarizerFrom" to "PolarizerTo"
    // colours (section "Effects"), Amount per cent of the height.
    void EffectPolarize(TImageItem* Item, int Amount);
    // The polarized picture where the sky mask of the picture is white, the picture elsewhere. Fires no
    // event.
    void EffectPolarizeAdv(TImageItem* Item, int Amount);
    // The sharpened picture along its edges, the picture elsewhere; a resolution of 0 becomes 96.
    void EffectDynamicSharpen(TImageItem* Item, uint8_t Factor);
    // Into Item: A (B with Swap) where a blurred threshold mask of it is white, the other picture elsewhere
    // (the mask inverted with Swap). The other record is resized in place to the base's size when they
    // differ. Two pictures are needed (Exception before anything changes otherwise).
    void EffectDynamicRange(TImageItem* Item, TImageItem* A, TImageItem* B, uint8_t Threshold, double Radius,
                            bool Swap);

private:
    // Switches UseUndo off for its lifetime.
    class TUndoOff {
    public:
        explicit TUndoOff(TEffectProcessor& Processor) : FFlag(Processor.UseUndo), FOld(Processor.UseUndo)
        {
            FFlag = false;
        }
        ~TUndoOff() { FFlag = FOld; }
        TUndoOff(const TUndoOff&) = delete;
        TUndoOff& operator=(const TUndoOff&) = delete;

    private:
        bool& FFlag;
        bool FOld;
    };

    // The undo step (when UseUndo) with the effect's display name.
    void BeginEffect(TImageItem* Item, TEffect Hint);
    void AfterEffect(TImageItem* Item);
    void AfterSave(TImageItem* Item);
    // Runs the transform in place with OnProgress.
    void Run(TImageTransform& Transform, TDibGraphic* Graphic);
    // Operation on Graphic; a greyscale picture goes through it as a true-colour copy and comes back grey
    // (for the operations whose transforms take true colour only).
    void OnTrueColour(TDibGraphic* Graphic, const std::function<void(TDibGraphic*)>& Operation);
    // The frame of a one-transform operation: undo step, the transform in place, OnAfterEffect.
    void RunSimple(TImageItem* Item, TEffect Hint, TImageTransform& Transform);
    // The picture blended over itself in Mode at Opacity, with an undo step and OnAfterEffect.
    void SelfBlend(TImageItem* Item, TEffect Hint, TBlendMode Mode, int Opacity);
    void EnsureUndoFolder();
    QString UndoBase() const;
    // The step file's graphic, read from disk.
    std::unique_ptr<TDibGraphic> LoadStep(int Index) const;
    // Puts Loaded's pixels into the record's graphic, keeping the record's resolution.
    static void AssignKeepingResolution(TImageItem* Item, TDibGraphic* Loaded);
    // A sepia copy of the picture with every channel at Level per cent (on a scratch processor with
    // Progress) blended over it in Mode at full opacity.
    void SepiaBlend(TImageItem* Item, TEffect Hint, int Level, TBlendMode Mode, const TVavuvuroProgressEvent& Progress);
    // Source multiplied by the polarizer's gradient into Destination.
    void PolarizeInto(TDibGraphic* Source, TDibGraphic* Destination, int Amount);
    // Moves Result's pixels into the record's graphic (no copy), keeping the graphic's resolution.
    static void TakeIntoRecord(TImageItem* Item, TDibGraphic& Result);

    QString FTempFolder;
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<QLockFile> FLock;
    TOwnedPtr<TOptions> FOptions;
    TImageCollection* FUndoSteps;
};

}  // namespace brs
