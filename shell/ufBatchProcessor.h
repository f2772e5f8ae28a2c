// TfraBatchProcessor: the batch design screen. The batch's images in a collection viewer, its effect list in
// the effect selector, the output folder above them and a status strip below; the frame owns the batch,
// reads and writes batch files through a model engine and runs the batch on the GUI thread with the
// progress dialog showing. The frame is the batch's host: the run reports to it and asks it, and the
// frame's commands follow what it hears (off while a run goes on). The main window and TdlgBatchProcessor
// both embed it.
#pragma once

#include "effects/uEffectProcessor_batch.h"
#include "foundation/objects/Classes.h"

#include <QElapsedTimer>
#include <QFrame>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;

namespace brs {

class TBatchEffectProcessor;
class TCatalog;
class TDibGraphic;
class TImageCollection;
class TImageItem;
class TImageModel;
class TModelEngine;
class TSaveDialog;
class TdlgProgress;
class TInputGate;
class TfraBatchEffectSelector;
class TfraCollectionViewer;

// Shows an image in the full viewer window, modally, with Owner as its owner; the window takes the
// catalogue and the model's options (either may be none) before it shows the image. Until a full viewer is
// installed the batch frame leaves the viewer's open-image request unassigned, so a double click runs the
// viewer's Open With instead. Setting one answers the one it replaces.
using TOpenImageWindow = std::function<void(QWidget* Owner, TImageItem* Image, TCatalog* Catalog, TImageModel* Model)>;
TOpenImageWindow SetOpenImageWindow(TOpenImageWindow Window);
// The one installed (empty while none is).
const TOpenImageWindow& InstalledOpenImageWindow();

// The least and the greatest height of the embedded viewer: at least 25, then at most the client height less
// the top panels and 10 pixels (which wins in a frame too small for both).
int ClampCollectionHeight(int Wanted, int ClientHeight, int TopPanels);

class TfraBatchProcessor : public QFrame, public IBatchHost {
    Q_OBJECT
public:
    explicit TfraBatchProcessor(QWidget* Owner = nullptr);
    // Stores the viewer's height under "Batch" / "CollHeight" + the owner's name: the height the user made
    // or the one read last, never a height a smaller frame cut it to.
    ~TfraBatchProcessor() override;

    // Wires the viewer's events, shows the batch's collection, effects and output settings.
    void Initialize();
    void SetModel(TImageModel* Model);
    // The output-version box is shown exactly when the batch then has a catalogue.
    void SetCatalog(TCatalog* Catalog);
    TImageCollection* GetCollection() const;
    TBatchEffectProcessor* Batch() const { return FBatch.get(); }
    TModelEngine* ModelEngine1() const { return FModelEngine.get(); }
    TdlgProgress* ProgressDialog() const { return FProgressDialog; }
    // The name that keys the viewer height ("CollHeight" + it); empty: the window's object name.
    QString OwnerName;
    QString CollHeightKey() const;
    // Whether the collection is the batch's own or one of its sub-collections (not a gallery).
    bool IsBatchCollection(TImageCollection* Collection) const;

    // ---- Commands ----
    // New and Open keep the batch when the unsaved-changes question is cancelled (or its save is); both
    // answer whether they were carried out.
    bool actNewBatchExecute();
    bool actOpenBatchExecute();
    // True when the batch was written to a file the user chose.
    bool actSaveBatchExecute();
    bool actSaveBatchAsExecute();
    // Runs the batch; refused while a run is going on.
    void actApplyExecute();
    // True while Run Batch runs: New, Open and closing wait for it (they are refused).
    bool Running() const { return FRunning; }
    // Run Batch with images and effects only, Add Images and Add Folder as the viewer's commands; while a run
    // goes on these, New Batch and Open Batch are off.
    void UpdateActions();
    // The hosts' close question: with unsaved changes a New on the batch (the question); false when the user
    // kept the batch (Cancel, or a save that did not happen) and while the batch runs.
    bool CloseQuery();

    // ---- Viewer callbacks ----
    void ImageSelected(TPersistent* Sender);
    // The viewer's open request: the image first, then a second object that is not used.
    void OpenImage(TPersistent* Image, TPersistent* Unused);
    void OpenCollection(TPersistent* Collection);

    // ---- The batch's host ----
    void RunStarted() override;
    void Progress(int Position, int Count, const QString& Text) override;
    void ImageStarted(TImageItem& Source) override;
    void StepStarted(TEffectObject& Step) override;
    // The progress dialog's Cancel.
    bool CancelRequested() override;
    void Waiting() override;
    bool AgreeToScript(const TCarriedScript& Script) override;
    void Inform(const QString& Message) override;
    void RunEnded() override;

    // ---- Batch callbacks ----
    void BatchStarted(TPersistent* Sender);
    void BatchImageStarted(TPersistent* Image);
    void BatchEffectStarted(TPersistent* Effect);
    void BatchProgress(TPersistent* Sender, uint8_t Percent);
    void BatchEnded(TPersistent* Sender);

    // ---- Output folder ----
    void dfOutputFolderExit();
    void pbSelectDirClick();
    void pbDeleteOutputFolderClick();

    // The viewer's height from the settings, clamped, and cut so that the viewer and the effect list below it
    // each keep their smallest height.
    void FrameResize();
    void SetCollectionHeight(int Height);
    int CollectionHeight() const;
    // Height within what the splitter's room leaves between the two panes' smallest heights.
    int FitBetweenMinimums(int Height) const;

    // ---- Controls ----
    QWidget* CoolBar1;
    QToolBar* ToolBar1;
    QWidget* Panel3;
    QLineEdit* dfOutputFolder;
    QToolButton* pbSelectDir;
    QToolButton* pbDeleteOutputFolder;
    QCheckBox* cbSaveImages;
    QCheckBox* cbStoreAsVersion;
    QSplitter* Splitter1;
    TfraCollectionViewer* fraCollectionViewer1;
    TfraBatchEffectSelector* fraBatchEffectSelector1;
    QWidget* Panel4;
    QLabel* pnlFile;
    QLabel* pnlEffect;
    QProgressBar* pbProgress;
    QAction* actNewBatch;
    QAction* actOpenBatch;
    QAction* actSaveBatch;
    QAction* actSaveBatchAs;
    QAction* actAddImages;
    QAction* actAddFolder;
    QAction* actApply;
    // The error log's save dialog.
    TSaveDialog* SaveDialogTxt() const { return FSaveDialogTxt.get(); }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void CreateControls();
    void CreateActions();
    // The transforms' progress reaches the bar.
    void AttachProgress();
    // Lets the pending events through now and then while a run works on one image, so the window repaints
    // and its progress dialog answers between the image starts.
    void PassEvents();
    // The run itself with the input gate and the hourglass; false when it stopped with an error (said).
    bool RunBatch();
    void ModelEngine1BeforeNew(bool& Cancel);
    void ModelEngine1AfterNew();
    void ModelEngine1AfterLoad();
    // Says how the run ended with its error lines; offers to save the lines to a file.
    void OfferErrorLog(const QString& Outcome);
    void SaveErrorLog(const QString& FileName);
    void ResetStatus();

    TOwnedPtr<TBatchEffectProcessor> FBatch;
    TOwnedPtr<TModelEngine> FModelEngine;
    TOwnedPtr<TSaveDialog> FSaveDialogTxt;
    TdlgProgress* FProgressDialog = nullptr;
    std::unique_ptr<TDibGraphic> FSample;
    int FTotal = 0;
    int FDone = 0;
    bool FStarted = false;   // the last run started
    bool FCanceled = false;  // the last run was cancelled (or its script refused)
    std::unique_ptr<TInputGate> FEscGate;  // while a run goes on: sees an Esc meant for another window
    bool FEscTaken = false;                 // the run took that Esc
    QElapsedTimer FRunClock;
    qint64 FEventsPassed = 0;     // when PassEvents last let them through (on the run's clock)
    static constexpr qint64 PassEventsInterval = 40;  // ms
    bool FRunning = false;
    // The viewer's height before the frame was first laid out.
    static constexpr int DesignCollectionHeight = 260;
    bool FHeightSet = false;
    // The height the user dragged to or the one read from the settings last; -1 before either.
    int FWantedHeight = -1;
};

}  // namespace brs
