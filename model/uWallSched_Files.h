// The data model's process-wide values: the unit's locks, the lists of extensions that say which files the
// program reads, cannot write, plays or carries along as side files, the tests built on them, the creation
// of a graphic for a file, the colour-profile file names, the switches scripts and the image model set, and
// the unit's start and end.
//
// The unit's locks, the extension lists and file tests, NewGraphic, the colour-profile names, the switches
// (ModelSaving, ModelLoading ...), the unit's start (with the registration of the program's graphic formats, the
// RAW rows through the hook RawGraphicFormat that the RAW reader installs) and end in their order, with the
// AllEffects steps and a step observer as hooks (DataModelHooks)
#pragma once

#include "setup/uPublic.h"  // SupportedExtentions, the foundation's list this unit reads
#include "imaging/formats/jpeg/EnJpgScan.h"          // FindJpegInStream, the embedded-JPEG scan of the readers
#include "imaging/core/Graphics.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace brs {

// The unit's lock: re-entrant, guarding what thumbnail reader threads share with the GUI thread (copying
// records, volume information, bitmap release, the picture of a missing image, graphic creation).
std::recursive_mutex& ImageCritical();
// A second re-entrant lock, offered to scripts; the program's own code does not take it.
std::recursive_mutex& ThumbCritical();

// Extensions with their dot, upper case, filled at the unit's start and read-only afterwards; looked up
// without regard to case. SupportedExtentions (readable formats) is the foundation's list.
extern QStringList UnSaveableExtentions;      // readable but not writable
extern QStringList PhantomExtentions;         // side files that travel with an image
extern QStringList SupportedMusicExtentions;  // playable sound files

// The folder of the user's colour profiles ($XDG_DATA_HOME/icc/, created only when a profile is written
// there) and the profile files of the settings "AdobeFileName" and "sRGBFileName" of section "ICM".
extern QString ICMFolder;
extern QString AdobeICMFile;
extern QString sRGBICMFile;
extern bool AllowRAWMetaWriting;   // metadata may be written into RAW files; false
extern bool DoBreak;               // a stop flag for scripts; the program does not read it
extern QString WaterMarkText;      // the watermark text drawn when none is given; scripts set it
extern bool RecursiveFolderLoad;   // the setting "RecursiveFolderLoad" (default 1) is 1

// Set by the image model for the duration of a save (load). A record being copied sees both as true on
// its own thread only, so a copy made by a reader thread never switches off a save on the GUI thread.
bool ModelSaving();
bool ModelLoading();
void SetModelSaving(bool Value);
void SetModelLoading(bool Value);
// Both flags true on the calling thread for as long as it lives (the copy bracket of record assignment).
class TModelCopyBracket {
public:
    TModelCopyBracket();
    ~TModelCopyBracket();
    TModelCopyBracket(const TModelCopyBracket&) = delete;
    TModelCopyBracket& operator=(const TModelCopyBracket&) = delete;

private:
    bool FPrevious;
};

// The moment the data model takes its date defaults from: the system clock unless a clock is set (tests).
TDateTime ModelNow();
std::function<TDateTime()> SetModelClock(std::function<TDateTime()> Clock);  // an empty clock restores the system clock

// The tests by extension, each under ImageCritical. A name without extension is not supported, not a side
// file, not music, and saveable; so is any extension no list holds.
bool IsSupportedImageFile(const QString& FileName);
bool IsPhantomFile(const QString& FileName);
bool IsSupportedMusicFile(const QString& FileName);
bool IsSaveableImageFile(const QString& FileName);
// A new, empty graphic of the image library's class for a supported image file; none for any other file.
// Errors of the creation pass through after the lock is released.
std::unique_ptr<TGraphic> NewGraphic(const QString& FileName);
// The file name unchanged.
QString UNCFileName(const QString& FileName);

// The default profile files: the customary names in ICMFolder when present, else the distribution's
// profiles (icc-profiles-free, then colord), else the customary name in ICMFolder.
QString DefaultAdobeICMFile();
QString DefaultsRGBICMFile();
// Registers the program's further graphic formats with the image library, each extension only when no class
// is registered for it yet.
void RegisterModelGraphicFormats();
// Refills SupportedExtentions from every registered picture format (".JPG", ".PNG", ".GIF" ..., each once).
void ReadModelExtensions();

// The camera-RAW reader's part of the format registration, installed by that reader's unit before the data
// model starts (the data model links no effect code): its graphic class, taken off the picture list with
// the other classes registered here, and whether its converter is present, which the RAW rows need.
// Unset (no class), nothing of RAW is registered.
struct TRawGraphicFormat {
    TClass GraphicClass = nullptr;
    std::function<bool()> Supported;
};
TRawGraphicFormat& RawGraphicFormat();

// Observers of the start and end: the effect list AllEffects is built after the effect names and freed
// after the mapping lists, and CreateAllEffects/FreeAllEffects, when set, run right after those steps.
// Step, when set, hears the name of each step as it runs ("Mappings", "Formats", "AllEffects", ...).
struct TDataModelHooks {
    std::function<void()> CreateAllEffects;
    std::function<void()> FreeAllEffects;
    std::function<void(const char* Step)> Step;
};
TDataModelHooks& DataModelHooks();

// Whether a unit's start fills the seams its unit serves itself (Fill: tests, benchmarks and fuzzers) or
// leaves them to the program's wiring (ByWiring: app/ProgramWiring.cpp installs them before the starts).
enum class TSeamFill { Fill, ByWiring };

// The unit's start and end, under the foundation's start-up lock: the switches, the colour profiles, the
// extension lists, the current user and the effect names; with TSeamFill::Fill also InstallModelMacros. The
// end clears them again. main() holds a TDataModelSetup.
void InitializeDataModel(TSeamFill Seams = TSeamFill::Fill);
void FinalizeDataModel();
struct TDataModelSetup {
    explicit TDataModelSetup(TSeamFill Seams = TSeamFill::Fill) { InitializeDataModel(Seams); }
    ~TDataModelSetup() { FinalizeDataModel(); }
    TDataModelSetup(const TDataModelSetup&) = delete;
    TDataModelSetup& operator=(const TDataModelSetup&) = delete;
};

}  // namespace brs
