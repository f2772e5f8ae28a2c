// The effect processor's frame: construction, the private folder of undo steps with its lock, the undo
// stack, saving with the unsaved-changes question, the conversion command, the unit's shared objects and
// its seams.
#include "uEffectProcessor.h"

#include "QelEnTransf_denoise.h"
#include "uEffectDispatch.h"
#include "uEffectProcessor_batch.h"

#include "model/uImageSave.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Thumbs.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcEffects, "brs.effects")

namespace brs {

// Creation and clean-up both build on this prefix. After a change, folders left behind under the
// old prefix are no longer found.
const char* const UndoFolderPrefix = "brs-undo-";

namespace {

// EnsureUndoFolder and RemoveStaleUndoFolders must use the same name, because a folder without
// this file is never removed.
constexpr const char* LockFileName = "lock";

// Returns the owning pointer by reference so that ResizeSettings can fill it and FinalizeEffects
// can empty it.
TOwnedPtr<TResizeSettings>& SharedResizeSettings()
{
    static TOwnedPtr<TResizeSettings> settings;
    return settings;
}

// Name with its extension (from the last dot of its file part) replaced by Extension (with its dot).
QString WithExtension(const QString& Name, const QString& Extension)
{
    // The dot counts only behind the last slash. In "/a.b/photo" the dot is at 2 and the slash at
    // 4, so the name stays whole and ".tif" gives "/a.b/photo.tif". With neither present both are
    // -1 and the extension is simply appended.
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? Name.left(dot) : Name) + Extension;
}

// Keeps the dot and the case: "photo.JPG" gives ".JPG". EffectSave therefore compares the results
// without regard to case.
QString ExtensionOf(const QString& Name)
{
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? Name.mid(dot) : QString();
}

}  // namespace

// ---- The unit ------------------------------------------------------------------------------------------

TResizeSettings* ResizeSettings()
{
    // Every caller gets the same object, and EffectSave resets and refills it, so values set here
    // must not be expected to survive a save.
    auto& settings = SharedResizeSettings();
    if (!settings) settings.reset(NewObject<TResizeSettings>(nullptr));
    return settings.get();
}

// Recursive, so a thread that already holds the lock can take it again without blocking itself.
std::recursive_mutex& ColorConversionLock()
{
    static std::recursive_mutex lock;
    return lock;
}

int RemoveStaleUndoFolders(const QString& Base)
{
    // QDir takes an empty path as the current directory, so without this line the sweep would run
    // there.
    if (Base.isEmpty()) return 0;
    int removed = 0;
    const QDir base(Base);
    // Links are left out, so a link with a matching name is not taken for an undo folder.
    const QStringList names = base.entryList({QString::fromLatin1(UndoFolderPrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString folder = base.filePath(name);
        const QString lockName = QDir(folder).filePath(QString::fromLatin1(LockFileName));
        // A folder without a lock file is being made right now (or is none of ours): it stays.
        if (!QFileInfo(lockName).isFile()) continue;
        // The lock file tells whether the owner still runs: a lock held by a live process cannot
        // be taken, one left by a dead process can.
        QLockFile lock(lockName);
        lock.setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
        if (!lock.tryLock(0)) continue;  // a live processor holds it
        // Released before the removal because the lock file lies inside the folder to be deleted.
        lock.unlock();
        if (QDir(folder).removeRecursively()) {
            ++removed;
            qCInfo(lcEffects) << "removed the undo folder of an ended run:" << folder;
        } else {
            qCWarning(lcEffects) << "could not remove the undo folder of an ended run:" << folder;
        }
    }
    return removed;
}

// Sweeps only the system's temporary folder. A model's own folder is swept when its processor
// first needs an undo folder.
void InitializeEffects(TSeamFill Seams)
{
    ResizeSettings();
    RemoveStaleUndoFolders(QDir::tempPath());
    if (Seams == TSeamFill::Fill) InstallEffectOperations();
}

// Handlers are plain assignments, so a second call just replaces them. Those that need a processor
// make one per call, without model or undo, and so share no state between calls.
void InstallEffectOperations()
{
    // The options argument is ignored; the conversion works from the settings alone.
    ThumbHooks().ColorManagement = [](TICSSettings* Settings, TImageItem& Item, TOptions*) {
        TEffectProcessor scratch(nullptr, false);
        QString source, target;
        scratch.EffectICSColors(&Item, Settings, source, target, false);
    };
    // The unnamed processor lives to the end of the statement, so it outlasts the call. The
    // caller's options are passed on instead of the processor's defaults.
    ThumbHooks().Captions = [](TImageCaptions* Captions, TImageItem& Item, TOptions* Options) {
        TEffectProcessor(nullptr, false).EffectCaptions(&Item, Captions, Options);
    };
    // Strength and progress handler have to be set before Apply, which changes the given graphic
    // in place.
    EffectHooks().Denoise = [](TDibGraphic& Graphic, int Strength, const TVavuvuroProgressEvent& OnProgress) {
        TDeNoiseTransform denoise;
        denoise.SetStrength(Strength);
        denoise.OnProgress = OnProgress;
        denoise.Apply(&Graphic);
    };
    SetEffectApplyHook(ApplyEffectObject);
    ThumbHooks().Effects = ApplyEffectsToCopy;
    EffectHooks().Frame = [](TFrameDesign& Design, TDibGraphic& Source, TDibGraphic& Result, TOptions& Options,
                             TImageItem* Item, const TVavuvuroProgressEvent& OnProgress) {
        Design.Frame(&Source, &Result, Item, &Options, OnProgress);
    };
    EffectOverlayHooks().Captions = [](TImageItem& Item, TImageCaptions* Captions, TOptions* Options) {
        TEffectProcessor scratch(nullptr, false);
        scratch.EffectCaptions(&Item, Captions, Options);
    };
    EffectOverlayHooks().Watermarks = [](TImageItem& Item, TImageWatermarks* Watermarks) {
        TEffectProcessor(nullptr, false).EffectWatermarks(&Item, Watermarks);
    };
}

// Takes back what InstallEffectOperations set and frees the shared resize settings. Other members
// of ThumbHooks and EffectHooks keep their values; only the overlay hooks are replaced as a whole.
void FinalizeEffects()
{
    ThumbHooks().ColorManagement = nullptr;
    ThumbHooks().Captions = nullptr;
    ThumbHooks().Effects = nullptr;
    EffectHooks().Denoise = nullptr;
    SetEffectApplyHook(nullptr);
    EffectHooks().Frame = nullptr;
    EffectOverlayHooks() = TEffectOverlayHooks();
    SharedResizeSettings().reset();
}

// Cache is both input and output: it fills the list ParseMask works with and is overwritten only
// after the parse, so an exception leaves it as it was.
QString RecordImageMacros(TImageItem& Item, const QString& Text, TOptions* Options, QStringList& Cache)
{
    TStringList remembered;
    remembered.SetList(Cache);
    const QString result = Item.ParseMask(Text, Options, 1, 0, &remembered, nullptr);
    Cache = remembered.List();
    return result;
}

// The one set of hooks, built on first use and returned by reference so that callers can assign
// single members.
TEffectHooks& EffectHooks()
{
    static TEffectHooks hooks;
    return hooks;
}

// Assigning a fresh object puts every member back to its default, including any added later.
void ResetEffectHooks() { EffectHooks() = TEffectHooks(); }

TEffectCatalogCalls& EffectCatalogCalls()
{
    static TEffectCatalogCalls calls;
    return calls;
}

void ResetEffectCatalogCalls() { EffectCatalogCalls() = TEffectCatalogCalls(); }

// ---- Construction -----------------------------------------------------------------------------------------

TEffectProcessor::TEffectProcessor(TImageModel* Model, bool UseUndo)
    : UndoPrefix(NewGUID()), Model(Model), UseUndo(UseUndo), FOptions(NewObject<TOptions>(nullptr)),
      FUndoSteps(NewObject<TImageCollection>(nullptr))
{
}

// An exception leaving a destructor would end the program, so a failure is only logged. The undo
// files go while the lock is still held; then the lock is released, since its file lies in the
// folder that goes last.
TEffectProcessor::~TEffectProcessor()
{
    try {
        DropUndoSteps(0);
    } catch (const Exception& e) {
        qCWarning(lcEffects) << "dropping the undo steps failed:" << e.Message();
    }
    Free(FUndoSteps);
    FLock.reset();
    FFolder.reset();  // removes the folder with whatever is left in it
}

// Falls back to the processor's own options when there is no model, no hook or no answer from the
// hook, so callers need no null check.
TOptions* TEffectProcessor::Options() const
{
    if (Model && ImageItemHooks().ModelOptions)
        if (TOptions* options = ImageItemHooks().ModelOptions(Model)) return options;
    return FOptions.get();
}

// A configured folder that does not exist is passed over in favour of the system's temporary
// folder.
QString TEffectProcessor::UndoBase() const
{
    if (Model) {
        const QString loc = Options()->TempLoc;
        if (!loc.isEmpty() && QFileInfo(loc).isDir()) return loc;
    }
    return QDir::tempPath();
}

// Runs on the first stored step, so a processor that stores none creates no folder. The place is
// then fixed: a later change of TempLoc does not move it.
void TEffectProcessor::EnsureUndoFolder()
{
    if (FFolder) return;
    const QString base = UndoBase();
    if (Model) RemoveStaleUndoFolders(base);
    // mkdtemp: a fresh name made with mode 0700, never an existing file or link.
    auto folder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QString::fromLatin1(UndoFolderPrefix) +
                                                                       QStringLiteral("XXXXXX")));
    if (!folder->isValid())
        throw Exception(TranslateText(QStringLiteral("Cannot create the folder of the undo steps in %1: %2"))
                            .arg(base, folder->errorString()));
    // Held for the processor's lifetime; it is what makes another processor's sweep leave this
    // folder alone.
    auto lock = std::make_unique<QLockFile>(folder->filePath(QString::fromLatin1(LockFileName)));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        throw Exception(TranslateText(QStringLiteral("Cannot lock the folder of the undo steps %1")).arg(folder->path()));
    // The members are set only after everything has worked. An earlier throw destroys the local
    // folder object and leaves FFolder null, so the next step tries again.
    FTempFolder = AddBackSlashToPath(folder->path());
    FFolder = std::move(folder);
    FLock = std::move(lock);
}

// ---- Undo stack -----------------------------------------------------------------------------------------

QString TEffectProcessor::UndoFileName(int Index) const
{
    // The name depends only on the slot, so storing into a slot again replaces its file.
    // FTempFolder must be set first, hence EnsureUndoFolder.
    return FTempFolder + UndoPrefix + QString::number(Index) + QStringLiteral(".tif");
}

// UndoIndex is the newest step that can be undone; slots above it hold redo images. With three
// slots and one undo done it is 1, and 1 < 2 allows a redo.
bool TEffectProcessor::CanRedo() const { return UndoIndex < FUndoSteps->Images() - 1; }

QString TEffectProcessor::UndoHint() const
{
    if (UndoIndex < 0 || UndoIndex >= FUndoSteps->Images()) return {};
    return FUndoSteps->Items()->Items(UndoIndex)->GetImageName();
}

QString TEffectProcessor::RedoHint() const
{
    // A negative argument to DropUndoSteps can leave UndoIndex below -1; the second test keeps the
    // slot number from going negative.
    if (!CanRedo() || UndoIndex + 1 < 0) return {};
    return FUndoSteps->Items()->Items(UndoIndex + 1)->GetImageName();
}

// A new change ends the redo branch: with slots 0 to 3 and UndoIndex 1, slots 3 and 2 are dropped
// and the new image goes into slot 2.
void TEffectProcessor::AddUndoGraphic(TDibGraphic* Graphic, const QString& Hint)
{
    DropUndoSteps(UndoIndex + 1);
    StoreUndoStep(Graphic, Hint);
}

// Writes to the slot after UndoIndex and moves UndoIndex there, leaving later slots alone;
// EffectUndo and EffectRedo depend on that. Returns null and leaves the stack untouched when undo
// is off or there is no image.
TImageItem* TEffectProcessor::StoreUndoStep(TDibGraphic* Graphic, const QString& Hint)
{
    if (!UseUndo || !Graphic || Graphic->IsEmpty()) return nullptr;
    EnsureUndoFolder();
    const int index = std::max(UndoIndex + 1, 0);
    const QString fileName = UndoFileName(index);
    {
        // The step's pixels live only in its file. A compression every pixel format takes, so that each
        // one comes back bit for bit.
        std::unique_ptr<TDibGraphic> step = NewDibGraphic(QStringLiteral("*.tif"));
        // Works on a copy, so the choice of compression does not touch the caller's graphic.
        step->Assign(Graphic);
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(step.get()))
            tiff->SetCompression(TiffCompressionAllowed(tiff->ImageFormat(), tcLZW) ? tcLZW : tcNone);
        step->SaveToFile(fileName);  // through a temporary file: a failure keeps the older step
    }
    // The list changes only after the file has been written, so a failed save adds no record.
    TImageItems* items = FUndoSteps->Items();
    while (items->Count() <= index) items->Add();
    TImageItem* record = items->Items(index);
    record->FileName = fileName;
    record->SetImageName(Hint);
    record->Graphic()->Clear();
    UndoIndex = index;
    return record;
}

// Goes from the last slot down, so a deletion does not shift the slots still to be visited. A file
// that cannot be deleted is only logged, and its record goes all the same.
void TEffectProcessor::DropUndoSteps(int Index)
{
    TImageItems* items = FUndoSteps->Items();
    for (int i = items->Count() - 1; i >= std::max(Index, 0); --i) {
        const QString fileName = items->Items(i)->FileName;
        if (!fileName.isEmpty() && QFile::exists(fileName) && !QFile::remove(fileName))
            qCWarning(lcEffects) << "could not delete the undo file" << fileName;
        items->Delete(i);
    }
    UndoIndex = Index - 1;
}

// Empties undo and redo but keeps the folder and its lock for the next step.
void TEffectProcessor::Reset()
{
    DropUndoSteps(0);
    UndoIndex = -1;
}

// Throws for a slot out of range. EffectUndo catches and logs that, while EffectRedo lets it pass
// to its caller.
std::unique_ptr<TDibGraphic> TEffectProcessor::LoadStep(int Index) const
{
    if (Index < 0 || Index >= FUndoSteps->Images())
        throw Exception(TranslateText(QStringLiteral("Undo step %1 does not exist")).arg(Index));
    std::unique_ptr<TDibGraphic> loaded = NewDibGraphic(QStringLiteral("*.tif"));
    loaded->LoadFromFile(FUndoSteps->Items()->Items(Index)->FileName);
    return loaded;
}

void TEffectProcessor::AssignKeepingResolution(TImageItem* Item, TDibGraphic* Loaded)
{
    TDibGraphic* graphic = Item->Graphic();
    // Read before Assign, which brings in the stored step's resolution. The setters take 16 bits:
    // 70000 is limited to 65535, where a bare cast would give 4464. A value of 0 or less leaves
    // the loaded resolution in place.
    const int x = graphic->XDotsPerInch(), y = graphic->YDotsPerInch();
    graphic->Assign(Loaded);
    if (x > 0) graphic->SetXDotsPerInch(uint16_t(std::min(x, 65535)));
    if (y > 0) graphic->SetYDotsPerInch(uint16_t(std::min(y, 65535)));
}

// Swaps the image with its slot. With UndoIndex 2 and Step -1, slot 2 is loaded, the current image
// takes its place and UndoIndex becomes 1, so a redo finds the newer image in slot 2.
void TEffectProcessor::EffectUndo(TImageItem* Item, int Step)
{
    if (!Item) return;
    if (CanUndo()) {
        const int current = UndoIndex;
        try {
            const int step = Step == -1 ? current : Step;
            // Has to come before StoreUndoStep, which overwrites the file of the slot being
            // undone.
            std::unique_ptr<TDibGraphic> loaded = LoadStep(step);
            const QString hint = FUndoSteps->Items()->Items(step)->GetImageName();
            // The current image goes into the slot being undone, so that redo brings it back.
            UndoIndex = current - 1;
            StoreUndoStep(Item->Graphic(), hint);
            // StoreUndoStep has moved the index up to the slot it wrote, so it is set back once
            // more.
            UndoIndex = current - 1;
            AssignKeepingResolution(Item, loaded.get());
        } catch (const Exception& e) {
            UndoIndex = current;
            qCWarning(lcEffects) << "undo failed, the image stays as it is:" << e.Message();
        }
    }
    // Reached also when there was nothing to undo or the undo failed.
    AfterEffect(Item);
}

void TEffectProcessor::EffectRedo(TImageItem* Item)
{
    if (!Item) return;
    // The destructor reports on every way out below, including the early return and an exception.
    struct TFire {
        TEffectProcessor* Self;
        TImageItem* Item;
        ~TFire() { Self->AfterEffect(Item); }
    } fire{this, Item};
    if (!CanRedo()) return;
    const int next = UndoIndex + 1;
    // Loaded first, because the current image is about to be stored in this same slot.
    std::unique_ptr<TDibGraphic> loaded = LoadStep(next);
    const int current = UndoIndex;
    StoreUndoStep(Item->Graphic(), FUndoSteps->Items()->Items(next)->GetImageName());
    try {
        AssignKeepingResolution(Item, loaded.get());
    } catch (...) {
        UndoIndex = current;
        throw;
    }
    // StoreUndoStep has normally moved the index here already, but not when the current image was
    // empty.
    UndoIndex = next;
}

void TEffectProcessor::AfterEffect(TImageItem* Item)
{
    if (OnAfterEffect) OnAfterEffect(Item);
}

void TEffectProcessor::AfterSave(TImageItem* Item)
{
    if (OnAfterSave) OnAfterSave(Item);
}

// ---- Saving ---------------------------------------------------------------------------------------------

void TEffectProcessor::EffectSave(TImageItem* Item, TSaveSettings* Settings, bool RebuildThumbnail)
{
    if (!Item || !Settings) return;
    const THourglassScope hourglass;
    // Changes the caller's settings: from here on SourceFileName is the file written.
    if (Settings->SourceFileName.isEmpty()) Settings->SourceFileName = Settings->FileName();
    // Conversion is needed for a new file type or a colour profile; ".JPG" against ".jpg" is no
    // new type.
    if (ExtensionOf(Item->FileName).compare(ExtensionOf(Settings->SourceFileName), Qt::CaseInsensitive) != 0 ||
        Settings->UseICM)
        CommandConvert(Item, Settings);
    const QString profile = Settings->UseICM ? Settings->ICMSettings()->TargetICSFile : QString();
    const int64_t maxSize = Settings->JPGFileSized ? int64_t(Settings->JPGMaxFileSize) : 0;
    // When SaveBase answers false, the undo steps stay and AfterSave is not called.
    if (!Item->SaveBase(Settings->SourceFileName, profile, Settings->JPGSaveQuality, maxSize, Settings->JPGKeepExif,
                        Settings->JPGKeepIPTC, true, Settings->TifCompression))
        return;
    if (RebuildThumbnail) {
        TResizeSettings* thumb = ResizeSettings()->Reset();
        thumb->Width = Options()->ThumbSize;
        Item->CreateThumb(thumb, false, false, false, false);
        Item->UpdateFileInfo(false);
    }
    // The steps go only after a successful save, so a failed one can still be undone.
    Reset();
    Item->SetHintText(QString());
    AfterSave(Item);
}

// Source and item have the same name and UseICM is off, so EffectSave skips the conversion.
void TEffectProcessor::EffectSaveChanges(TImageItem* Item)
{
    if (!Item) return;
    TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));
    settings->SetFileName(Item->FileName);
    settings->SourceFileName = Item->FileName;
    settings->UseICM = false;
    const TWindowSaveLossAsked asked;
    EffectSave(Item, settings.get(), true);
}

// Does not save: on mrYes that is left to the caller. mrNo discards the steps, mrCancel keeps
// them, and mrNone means there was nothing to ask about.
TModalResult TEffectProcessor::EffectSaveCheck(QObject* Owner, bool AllowCancel)
{
    Q_UNUSED(Owner);
    if (!CanUndo()) return mrNone;
    TMsgDlgButtons buttons{mbYes, mbNo};
    if (AllowCancel) buttons = TMsgDlgButtons{mbYes, mbNo, mbCancel};
    const TModalResult answer =
        Ask(TranslateText(QStringLiteral("Changes to the image have not been saved yet. Save them now?")), buttons,
            mtConfirmation);
    if (answer == mrNo) Reset();
    return answer;
}

void TEffectProcessor::CommandConvert(TImageItem* Item, TSaveSettings* Settings)
{
    if (!Item || !Settings) return;
    // Worked out before FileName is replaced below. "photo.png" with OutputFormat ".jpg" gives
    // "photo.jpg".
    const QString newName = WithExtension(Item->FileName, Settings->OutputFormat);
    // Sets the new name on every exit, also when the conversion raises. It holds a reference to
    // newName, which must be declared first to outlive it.
    struct TRename {
        TImageItem* Item;
        const QString& Name;
        ~TRename() { Item->FileName = Name; }
    } rename{Item, newName};
    // The source file's name, so that the colour conversion finds its embedded profile.
    Item->FileName = Settings->SourceFileName;
    if (Settings->UseICM && Item->Graphic() && !Item->Graphic()->IsEmpty()) {
        const TUndoOff undoOff(*this);
        QString source, target;
        EffectICSColors(Item, Settings->ICMSettings(), source, target, false);
    }
}

}  // namespace brs
