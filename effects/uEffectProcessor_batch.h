// The batch processor: a batch design (effect list, images, output folder, switches) as a model that is
// saved as a batch file, and the run of that design over every image of its collection and sub-folders
// (results into the output folder or in place, catalogue versions, one error line per failed image). The
// run stays on the GUI thread: reader threads decode the next images ahead, step threads run the pixel
// steps of several images at once, and save threads encode and write finished images while the next ones'
// steps run; what the run reports keeps the collection's order.
#pragma once

#include "effects/uBatchScriptConsent.h"
#include "effects/uEffectProcessor.h"

#include "foundation/dialogs/ProgressSink.h"
#include "foundation/objects/Classes.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectObjects.h"

#include <QSet>
#include <sys/types.h>
#include <utility>

namespace brs {

// What a file name leads to on disk (see FileKeyOf).
struct TFileKey {
    dev_t Device = 0;
    ino_t Inode = 0;
    QString Name;          // of a missing file: its name in that folder
    bool Missing = false;
    bool operator==(const TFileKey&) const = default;
};
size_t qHash(const TFileKey& Key, size_t Seed = 0);
// An existing file by its device and inode, a missing one by its folder's and its own name: every name of
// one file (symbolic links, bind mounts, hard links) gives one key.
TFileKey FileKeyOf(const QString& FileName);

class TImageModel;
class TImageDetails;
struct TBatchImagePass;

// What a run over the list needs to know of it, worked out once when it starts.
struct TBatchRunPlan {
    bool NeedsPixels = false;      // some step needs the picture's pixels
    bool StartsWithLoad = false;   // the first step loads the picture itself
    bool FirstStepResize = false;  // the first step is a resize (which may be made while a file is decoded)
    QSet<TEffect> PendingKinds;    // the kinds of the steps that wait for the written result
};
TBatchRunPlan PlanBatchRun(const TEffectObjects& Effects);
// Whether the run notes a step of the kind for the written result (each kind of the pending-metadata phase
// has a way), and whether it keeps something of a step once it ran (the save phase's kinds and a rename).
bool HasPendingNote(TEffect Effect);
bool HasBatchFollowUp(TEffect Effect);

// Whoever runs a batch: what the run reports and what it asks. The run never shows a window itself; it goes
// through its host. A processor without a host of its own runs with a TSinkBatchHost without a sink.
class IBatchHost {
public:
    virtual ~IBatchHost() = default;
    virtual void RunStarted() = 0;
    // Position 0: a collection of Count images starts; from 1: its image Position starts (Text: its file).
    virtual void Progress(int Position, int Count, const QString& Text) = 0;
    virtual void ImageStarted(TImageItem& Source) = 0;
    virtual void StepStarted(TEffectObject& Step) = 0;
    // Asked before every image: once it answers true no other image starts (the one in work was finished).
    virtual bool CancelRequested() = 0;
    // Called every 20-25 ms while the run waits for its other threads (an image read ahead, a save, an
    // image's steps), on the run's thread: a host with windows lets their events through.
    virtual void Waiting() {}
    // Asked before script code the batch file carries runs.
    virtual bool AgreeToScript(const TCarriedScript& Script) = 0;
    // What stopped the run before it began (the output folder could not be made).
    virtual void Inform(const QString& Message) = 0;
    virtual void RunEnded() = 0;
};

// A host that shows a run in a progress sink and reads its Cancel (no sink: shows nothing and never
// cancels), asks the user before carried script code runs and shows what stopped a run in a message window.
// Position 0 sets the bar's maximum to the collection's images; each image sets its position and its file
// as the text.
class TSinkBatchHost : public IBatchHost {
public:
    explicit TSinkBatchHost(TProgressSink* Sink = nullptr) : Sink(Sink) {}
    TProgressSink* Sink;  // not owned
    void RunStarted() override {}
    void Progress(int Position, int Count, const QString& Text) override;
    void ImageStarted(TImageItem&) override {}
    void StepStarted(TEffectObject&) override {}
    bool CancelRequested() override { return Sink && Sink->Cancel(); }
    bool AgreeToScript(const TCarriedScript& Script) override;
    void Inform(const QString& Message) override;
    void RunEnded() override {}
};

// What a run came to: every image was offered (failures are in the error log), the host cancelled it (or
// refused the script the file carries), or it did not start (its host was told why).
enum class TBatchOutcome { Finished, Canceled, NotStarted };

class TBatchEffectProcessor : public TXOMModel {
    BRS_CLASS(TBatchEffectProcessor, TXOMModel)
public:
    explicit TBatchEffectProcessor(TComponent* Owner = nullptr);
    ~TBatchEffectProcessor() override;

    // ---- Published: the content of a batch file, in this order ----
    TEffectObjects* Effects() const { return FEffects.get(); }
    void SetEffects(TEffectObjects* Value) { FEffects->Assign(Value); }
    TImageCollection* Collection() const { return FCollection.get(); }
    void SetCollection(TImageCollection* Value) { FCollection->Assign(Value); }
    QString OutputFolder;  // empty: in place
    bool StoreResultsAsVersion = false;
    bool SaveImages = false;  // whether a batch file holds the collection's images and sub-folders
    // The inner processor's model. Never written; a file's reference is not followed (see Load).
    TImageModel* Model() const;
    void SetModel(TImageModel* Value);

    // ---- Members ----
    TEffectProcessor* Processor() const { return FProcessor.get(); }
    TStringList* ErrorLog() const { return FErrorLog.get(); }
    TImageCollection* SpareCollection() const { return FSpareCollection.get(); }
    TCatalog* Catalog() const;
    void SetCatalog(TCatalog* Value);
    // Whether reader threads decode the next images while one is processed (the results are the same).
    bool ReadAhead = true;
    // How many readers decode at once when the list's first resize is made while decoding (0: one for each
    // processor the run may use). Whole pictures are read one ahead by one reader.
    int ReadAheadReaders = 0;
    // Whether a list that starts by shrinking a JPEG makes that resize while the file is decoded, holding
    // only the small picture (the results are the same).
    bool ResizeOnLoad = true;
    // Whether that resize, when it shrinks a JPEG to a quarter of its sides or less, starts from the codec's
    // reduced DCT scale (TJpegGraphic::TReducedPlan): much less to decode, a result close to the
    // full decode's but not the same bytes. The run with and without read ahead gives the same bytes.
    bool ReducedDecode = true;
    // How many images of the last run took that resize.
    int ResizedOnLoad() const { return FResizedOnLoad; }
    // How many images are in work at once (0: from the processors the run may use, see
    // DefaultImagesInWork). Above 1 the final save of a finished image (its encode and write) is handed to a
    // save thread while the next images' steps run, at most this many less one saves at a time; their
    // error lines, results and the checks of later targets keep the collection's order, and every save
    // handed over is done before the run ends; large pictures are saved one at a time. When every step of
    // the list only works on the picture, the steps of as many images run at once on step threads as well
    // (see SteppedAside). 1: one image at a time, its steps and save on the run's thread.
    int ImagesInWork = 0;
    // How many images of the last run were saved on a save thread, and the most saves held at once.
    int SavedAside() const { return FSavedAside; }
    int MostSavesAside() const { return FMostSavesAside; }
    // With images in work above 1 the steps of several images run at once, each image through all of its
    // steps on a step thread (at most the images in work less one), when every step of the list only works
    // on the picture (see MayStepAside); the host hears every step start on the run's thread, in the list's
    // order, and the step runs with the settings it had then; what the images give is taken in the
    // collection's order. How many images of the last run had their steps on a step thread, and the most
    // held at once.
    int SteppedAside() const { return FSteppedAside; }
    int MostStepsAside() const { return FMostStepsAside; }

    // The host the next runs report to and ask (not owned; null: a TSinkBatchHost without a sink); answers
    // the one it replaces.
    IBatchHost* SetHost(IBatchHost* Host) { return std::exchange(FHost, Host); }
    IBatchHost* Host() const { return FHost; }
    // Every transform of a run reports to the event.
    void SetOnProgress(const TVavuvuroProgressEvent& Value);
    // Sets the collection's images and sub-folders aside (dropping those set aside before), empties the
    // design, clears Modified.
    void Reset() override;
    // With SaveImages off the file holds an empty collection; the one in memory is kept.
    void Save(const QString& FileName, bool Compressed) override;
    // Reads the whole file into a fresh batch first: a damaged file raises with the reader's message and
    // changes nothing. Then the design is taken over; a file with images replaces the collection (the
    // set-aside images are dropped), a file without brings the set-aside images back. Model and Catalog stay.
    void Load(const QString& FileName, bool Compressed) override;

    // Script code the last batch file read carries (none after Reset, or for a batch composed here).
    const std::optional<TCarriedScript>& CarriedScript() const { return FCarriedScript; }

    // Runs the effect list over the collection and its sub-folders. Results names the files written (none:
    // not kept); SaveAtEnd off writes only what the list's efSave steps write. Script code a file carries
    // runs only once the host agreed; without that nothing runs and the run counts as cancelled.
    TBatchOutcome Apply(TStrings* Results, bool SaveAtEnd);
    // The file the result of Source is written to: below the output folder (sub-path kept, folders made)
    // when that names an existing folder, else Source's own file.
    QString TargetFileName(TImageItem* Source, const QString& SubPath) const;
    // True without output folder, or when Source's file lies directly in the output folder as named (a
    // file below it, or in it through another name of the folder, is copied, never moved or replaced).
    bool IsInPlace(TImageItem* Source) const;
    // True without output folder, or when Target names Source's own file as written.
    bool IsInPlace(TImageItem* Source, const QString& Target) const;

protected:
    // Also notes the model a file names, which Load resolves.
    void ReadPlainForm(const QByteArray& Data) override;

private:
    struct TRun;
    struct TSaveJob;
    class TSaver;
    struct TStepJob;
    class TStepper;
    void ApplyToCollection(TRun& Run, TImageCollection* Collection, const QString& SubPath);
    void ApplyToImage(TRun& Run, TImageCollection* Collection, int Index, const QString& SubPath);
    // One step of the list by its batch phase, then what the pass keeps of it. FirstResize: the list's first
    // step, a resize, on a picture the run loaded (see ApplyFirstResize).
    void RunStep(TBatchImagePass& Pass, TEffectObject& Step, bool FirstResize);
    // The pending-metadata steps on the written result.
    void FinishPending(TBatchImagePass& Pass, const QString& Result);
    // Adds the line now, or after the saves still on a save thread (whose images come first).
    void AddErrorLine(const QString& FileName, const QString& Message);
    // Raises unless Target may take the result of SourceName: never another image of the run, nor a file
    // the run wrote for another image, and inside the output folder unless the image is in place. A save
    // on a save thread that may reach the same file is waited for first.
    void CheckTarget(TRun& Run, const QString& SourceName, const QString& Target, bool InPlace);
    // Whether the final save of the image may go to a save thread, and handing it over.
    bool MaySaveAside(const TRun& Run, const TBatchImagePass& Pass, const QString& Result) const;
    void SaveAside(TRun& Run, TBatchImagePass& Pass, const QString& Result);
    // Takes in the saves a save thread finished, in the order they were handed over (All: waits for every
    // one): their lines, results and what the images after them left.
    void RetireSaves(TRun& Run, bool All);
    void Retire(TRun& Run, TSaveJob& Job);
    // Whether the steps of the image may run on a step thread (the list's steps as they are for it), and
    // handing them over; then, in the collection's order, what the image gives once they ran (All: waits
    // for every image handed over).
    bool MayStepAside(const TRun& Run, TImageItem& Work) const;
    // The run's transform progress event for the transforms of a step thread (none: the run has none).
    std::function<void(int)> RunProgress() const;
    // What the run does while it waits for its other threads: the host's Waiting.
    std::function<void()> RunWaiting() const;
    template <class TJob>
    std::function<void(const TJob&)> RunWaitingFor() const
    {
        return [this](const TJob&) { RunHost().Waiting(); };
    }
    void FinishSteps(TRun& Run, bool All);
    void FinishStepped(TRun& Run, TStepJob& Job);
    // The final save of a work copy whose steps ran: on a save thread when MayGo and it may go there (true:
    // it went), else here with its warnings and catalogue version.
    bool SaveResult(TRun& Run, TBatchImagePass& Pass, const QString& Result, bool MayGo);
    bool CancelRead();
    IBatchHost& RunHost() const { return FHost ? *FHost : *FPlainHost; }
    // The resize a JPEG load makes on the way for the current list and settings (the list starts with a
    // shrinking resize), or none.
    // OnReader: for a read ahead (made on a reader thread, whatever the transforms' threads).
    std::function<bool(int, int, TResizeTransform&)> ResizePlan(bool OnReader) const;
    // The plan for one image: none for a picture stored turned, which is resized after it is turned upright.
    std::function<bool(int, int, TResizeTransform&)> ResizePlanFor(TImageItem& Item, bool OnReader) const;
    // Queues the images after Index for the read ahead while its hold has room.
    void QueueReadAhead(TRun& Run, TImageItems* Items, int Index) const;
    // The list's first step, a resize, on a picture that may have been resized while it was loaded.
    void ApplyFirstResize(TEffectObject* Effect, TImageItem* Work, const QString& SourceName);
    void MoveImages(TImageCollection* From, TImageCollection* To);

    TOwnedPtr<TEffectObjects> FEffects;
    TOwnedPtr<TImageCollection> FCollection;
    TOwnedPtr<TImageCollection> FSpareCollection;
    TOwnedPtr<TStringList> FErrorLog;
    std::unique_ptr<IBatchHost> FPlainHost;
    IBatchHost* FHost = nullptr;
    bool FCanceled = false;  // of the run going on
    std::unique_ptr<TEffectProcessor> FProcessor;  // last: it goes first
    int FResizedOnLoad = 0;
    int FSavedAside = 0;
    int FMostSavesAside = 0;
    int FSteppedAside = 0;
    int FMostStepsAside = 0;
    TRun* FRun = nullptr;  // the run going on
    QString FStoredModelName;  // the model the file last read names (the reader passes it over)
    std::optional<TCarriedScript> FCarriedScript;
};

// Runs the effect list over Copy (whose graphic holds the picture) on a temporary batch whose output
// folder is Folder, with Results as its result list and the final save off: what the web images use.
void ApplyEffectsToCopy(TEffectObjects* Effects, TImageItem& Copy, const QString& Folder, TStrings* Results);

// The images a run keeps in work at once on a machine whose transforms may use Threads threads: one on
// one thread (the run then takes no second processor), else one for every two threads and one more (two to
// eight): the steps and saves of those beside the run's thread are a small share of the work next to the
// decodes the readers make, and a thread that waits costs nothing, while one too few leaves the readers
// waiting for room on a busy machine.
int DefaultImagesInWork(int Threads);

}  // namespace brs
