// TfraImageViewer, the single-image viewer frame: shows one image record of a collection in an image view,
// moves through the collection with a coalescing 300 ms request, reads the neighbouring image ahead on a
// one-thread reader pool, zooms, switches to a borderless full-screen view and enables its commands from the
// pure decision of ufImageViewer_actions. It saves the edited picture (over its file or as a new file, which
// becomes a catalogue version), deletes, mails, prints and sets the image as wallpaper, lists the catalogue
// versions, relocates missing files, shows the colour-profile and information labels and adjusts the
// on-screen bitmap only. Its hosts are the viewer window and the classify manager.
//
// Its components: the editing bar, the view isbFull, the colour-profile and information labels, the caption
// bar with tbLeft2, tbRight2 and the versions list, the zoom label and the progress bar; its three action
// lists, with the enabling rules applied every 250 ms and after each command. The files:
// ufImageViewer.cpp (state, construction and destruction, the published events); ufImageViewer_show.cpp
// (ShowImageDelayed: one 300 ms timer, only the last request of a burst shown; ShowImage with the view's
// annotations on and a TIFF's annotation tag shown read-only; the save check, the read-ahead of one neighbour
// and the navigation commands); ufImageViewer_view.cpp (zoom in, out, full size, best, to the selection, the
// zoom label, the posted messages 1269 to 1275, each "once" message posted again only after it ran, full
// screen in a frameless modal window and back, the bars, the wheel, and the mouse in the view: double click,
// right drag of the file, right click for pmImage); ufImageViewer_edit.cpp (ApplyEffect and the effect
// commands, one undo step each; Resize and Change Canvas Size with "CanvasSizeColor" and
// "CanvasSizePosition"; Caption Titles and Watermarks over "effcaptions.qvocap" and "effwatermarks.qvowat", a
// set that cannot be read reported and kept; Undo and Redo; the pan, selection, red-eye and straighten tools
// and the magnifier's Alt+Z; Crop and StartCropToRatio with tbCropToRatio, pmCroppingOptions and
// pmCropToRegionSwitch; copy and paste through the clipboard exchange; the hosted TAudioCommentCommands; the
// editing bar's five tool bars; Dynamic Range and RAW Conversion); ufImageViewer_info.cpp (the versions
// list, the information and colour-profile labels, the image menu); ufImageViewer_save.cpp (Save Changes,
// Save Changes As..., Delete, E-Mail, Print and Set as Desktop Wall Paper).
#pragma once

#include "effects/uEffectProcessor.h"
#include "model/uWallSched.h"
#include "viewer/frame/ufImageViewer_actions.h"
#include "viewer/view/EnImgScr.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QStyledItemDelegate;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;

namespace brs {

class TZoomMouseHandler;
class TAudioCommentCommands;
class TdlgVoiceRecording;
class TEffectObject;

class TCatalog;
class TCatalogItem;
class TCatalogItems;
class TICSSettings;
class TOpenDialog;
class TPaintHandler;
class TdlgDeleteImage;
class TReaderList;

using TNotifyHandledEvent2 = TEvent<void(TPersistent* Sender, TPersistent* Sender2, bool& Handled)>;
using TCollectionEvent = TEvent<void(TPersistent* Sender, TImageCollection* ACollection)>;
using TCommandEvent = TEvent<void(TPersistent* Sender, const QString& ACommand)>;

// The messages the frame posts to itself.
enum TImageViewerMessage {
    WM_IV_PANTOOL = 1269,        // executes Mouse Pan Tool
    WM_IV_NEWIMAGE = 1270,       // raises OnNewImageSelected (once)
    WM_IV_REFRESH = 1271,        // RefreshView (once)
    WM_IV_ADJUST = 1272,         // ApplyViewAdjustments (once)
    WM_IV_FULLSCREEN = 1273,     // toggles full screen
    WM_IV_RESUMEREADERS = 1275,  // lets the read-ahead pool continue (once)
};

// The zoom percentage Zoom In and Zoom Out make of Percent (Percent itself where they do nothing).
double ZoomedIn(double Percent);
double ZoomedOut(double Percent);

// The rotation Straighten Horizon proposes for a line drawn from Start to End (view coordinates, y grows
// downwards) whose band is Band (image pixels): the band's angle folded to 0..45 degrees, with the sign
// that levels the line. None for a band without width or height.
std::optional<double> StraightenAngle(QSize Band, QPoint Start, QPoint End);

class TfraImageViewer : public QWidget, public TPersistent {
public:
    static constexpr int RefreshInterval = 300;       // ms between the last request and the display
    static constexpr int ActionsInterval = 250;       // ms between two runs of the enabling rules
    static constexpr int ReadAheadThumbSize = 170;    // above 160: the reader loads the whole picture
    static constexpr const char* HelpKeyword = "Image Viewer";

    explicit TfraImageViewer(QWidget* Parent = nullptr);
    ~TfraImageViewer() override;

    // ---- Components ----
    QWidget* pnlEffectTools = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnlFullImage = nullptr;
    TImageScrollBox* isbFull = nullptr;
    QLabel* ICSLabel = nullptr;
    QLabel* lblInfo = nullptr;
    // Shown when the picture asks for more annotations than are shown.
    QLabel* lblAnnotationsCapped = nullptr;
    QWidget* pnlFullImageCaption = nullptr;
    QToolBar* Toolbar3 = nullptr;
    QToolButton* tbLeft2 = nullptr;
    QToolButton* tbRight2 = nullptr;
    QWidget* pnlVersions = nullptr;
    QLabel* lblVersions = nullptr;
    QComboBox* cmbVersions = nullptr;
    QWidget* pnlProgress = nullptr;
    QLabel* pnlImageZoom = nullptr;
    QProgressBar* pbEffect = nullptr;
    QMenu* pmImage = nullptr;
    QMenu* pmOpenWith = nullptr;
    QMenu* pmSendTo = nullptr;
    TOpenDialog* OpenPictureDialog1 = nullptr;
    TPaintHandler* phRedEye = nullptr;
    TPaintHandler* phStraightenHorizon = nullptr;
    QTimer* timRefresh = nullptr;

    // ---- Events ----
    TNotifyEvent OnNewImageSelected;
    TNotifyEvent OnNoNewImage;
    TNotifyHandledEvent2 OnAfterImageDeleted;
    TCollectionEvent OnMailImages, OnPrintImages;
    TNotifyEvent OnCloseRequest;
    TNotifyEvent OnCatalogChanged;
    TNotifyEvent OnDoRequestPauseReader, OnDoRequestResumeReader;
    TNotifyEvent OnActionsUpdated;
    TCommandEvent OnCommand;
    // Shows the delete dialog modally and answers its result (QDialog::Accepted to delete); tests set it.
    std::function<int(TdlgDeleteImage* Dialog)> ExecDeleteImage;
    // Whether a collection is a gallery, whose record takes the name of the file Save Changes As... wrote; by
    // default FromGallery. The host that shows a collection of its own (the batch's) says which are not.
    std::function<bool(TImageCollection* Collection)> IsGalleryCollection;
    // Kept in the main effect processor.
    TNotifyEvent& OnAfterSave();
    TNotifyEvent& OnAfterEffect();

    // ---- Operations ----
    // Stores the request and (re)starts the 300 ms timer; only the last request of a burst is shown.
    void ShowImageDelayed(TImageItem* Item, bool OnlyIfNew, bool GoFullScreen, bool Notify, bool FullRaw);
    // Shows the image at once; a load failure empties the view (delayed) and raises.
    void ShowImage(TImageItem* Item, bool OnlyIfNew, bool GoFullScreen, bool Notify, bool FullRaw);
    void SetViewColor(TColor Color);
    TOptions* GetOptions() const { return FOptions.get(); }
    TCatalog* Catalog() const { return FCatalog; }
    void SetCatalog(TCatalog* Value);
    bool IsModified() const;
    // 6 (Yes) without an image; else the processor's save check, whose Yes saves under a new name
    // (SaveImageAs in closing mode); a save that did not happen turns the answer into Cancel.
    TModalResult CheckSave(bool AllowCancel);
    // Asks for the save settings and writes the edited picture to a new file, which becomes a catalogue
    // version of the image; true when the file was written. Outside ClosingMode the frame then moves on.
    bool SaveImageAs(bool ClosingMode);
    // Refills the caption bar's versions list for the current image (only with a catalogue).
    void FillVersions();
    // Asks for the missing file's new place and relocates it and its missing siblings of the same folder.
    bool RelocateImage();
    // Refills the colour-profile label and the information label.
    void UpdateInfoLabels();
    void RefreshView();
    // The magnifier tool when it is the view's tool, else nil.
    TZoomMouseHandler* ZoomTool() const;
    void UpdateActions();
    void UpdateZoomLabel();
    void UpdateBars();

    TImageItem* CurrentImage() const { return FImage; }
    int CurrentIndex() const { return FIndex; }
    TEffectProcessor* EffectProcessor() const { return FProcessor.get(); }
    bool FullScreen() const { return FFullScreen; }
    bool ViewBars() const { return FViewBars; }
    const TICSSettings* MonitorSettings() const { return FMonitorSettings.get(); }
    const TImageItem* ReadAheadImage() const { return FReadAheadImage.get(); }
    TImageItem* ScratchImage() const { return FScratchImage.get(); }
    TCatalogItem* MainCatalogItem() const { return FCatalogItem.get(); }
    TCatalogItems* VersionItems() const { return FCatalogItems.get(); }
    const QString& ImageProfileName() const { return FImageProfileName; }
    const QString& MonitorProfileName() const { return FMonitorProfileName; }
    int SharpenAmount() const { return FSharpenAmount; }
    TReaderList* ReadAheadPool() const { return FReadAhead.get(); }
    QAction* Action(const QString& Name) const { return FActions.value(Name); }
    QList<QAction*> ImageActions() const { return FImageActions; }
    QList<QAction*> ImageEffectActions() const { return FEffectActions; }
    QList<QAction*> AnnotationActions() const { return FAnnotationActions; }
    // The state the enabling rules look at now.
    TImageViewerState ActionState() const;
    // How often each message was handled (a message posted once runs once however often it was asked for).
    int MessagesHandled(int Message) const { return FHandled.value(Message); }

    // ---- Commands ----
    void FirstImage();
    void PreviousImage();
    void NextImage();
    void LastImage();
    void ZoomIn();
    void ZoomOut();
    void ViewFull();
    void ViewBest();
    void ZoomToSelection();
    void ViewFullScreen();
    void CloseFullScreen();
    void CloseImageViewer();
    void ToggleBars();
    void MousePanTool();
    void ViewSharpened();
    void SaveChanges();
    void SaveChangesAs();
    void DeleteImage();
    void EMailImage();
    void PrintImage();
    void SetAsWallPaper();

    // ---- Editing commands (ufImageViewer_edit.cpp) ----
    // Asks the effect's parameters (Effect none: AllEffects' effect of Kind) and applies it to the shown
    // image as one undo step; false when nothing was applied.
    bool ApplyEffect(TEffect Kind, TEffectObject* Effect = nullptr);
    void Resize();
    void CanvasSize();
    void Captions();
    void Watermarks();
    void Undo();
    void Redo();
    void SelectionTool();
    void RedEyeTool();
    void StraightenTool();
    void ViewZoomWindow();
    void Crop();
    // Puts the crop-to-ratio band on the view: width A to height B.
    void StartCropToRatio(int A, int B);
    // 0: the user drags a band of the ratio; 1: a centred band of the ratio over the whole picture.
    int CropToRatioMode() const { return FCropToRatioMode; }
    void SetCropToRatioMode(int Mode);
    void CopyToClipboard();
    void PasteFromClipboard();
    void DynamicRange();
    void RAWConversion();
    TAudioCommentCommands* AudioComments() const { return FAudio; }

    QToolButton* tbCropToRatio = nullptr;
    QMenu* pmCroppingOptions = nullptr;
    QMenu* pmCropToRegionSwitch = nullptr;
    // The five tool bars of the editing bar.
    QList<QToolBar*> EffectToolBars;
    // Runs a modal dialog of the frame's own (dynamic range, RAW settings) and answers its result; tests
    // set it (unset: exec()).
    std::function<int(QDialog* Dialog)> ExecDialog;
    // Where Caption Titles and Watermarks keep their sets (empty: the user's files).
    QString CaptionsFile, WatermarksFile;

    // The read-ahead pool's delivery.
    void ReadAheadDone(TImageItem* Image, TCatalogItem* Item);

protected:
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    struct TRequest {
        QPointer<QObject> Guard;
        TImageItem* Item = nullptr;
        bool OnlyIfNew = false, GoFullScreen = false, Notify = false, FullRaw = false;
    };
    void BuildComponents();
    void BuildActions();
    void AddHandler(const char* Name, void (TfraImageViewer::*Handler)());
    void ApplyActionStates(const TImageViewerActionStates& States);
    void TimerFired();
    // Posts Message; with Once, not while the same message waits.
    void Post(int Message, bool Once);
    void Handle(int Message);
    void ApplyViewAdjustments();
    void BuildImageMenu();
    void ImageMenuAboutToShow();
    void RunImageMenuItem(QAction* Item, bool SendTo);
    void VersionChosen(int Index);
    void LabelLinkActivated(const QString& Link);
    // Mail and print: a collection with a copy of the shown image and its edited picture for the host.
    void HandOverImage(TCollectionEvent& Event, bool NameAfterImage);
    // Points the record at the new file and refreshes its file facts and catalogue name (relocation).
    void RelocateItem(TImageItem* Item, const QString& NewFileName);
    void ShowTarget(int Index);
    TImageCollection* CurrentCollection() const;
    static int IndexOf(TImageItem* Item);
    // Steps 10 and 11 of showing: the picture into the record, then the RAW notices.
    void LoadCurrent(bool FullRaw);
    void QueueNeighbour(bool Forward);
    void EmptyView();
    void ToggleFullScreen();
    // The right button on the picture: a file drag beyond the drag distance, else the image menu.
    void ImageMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageMouseMove(TPersistent* Sender, TShiftState Shift, int X, int Y);
    void ImageMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImageDblClick(TPersistent* Sender);
    void ViewZoomChanged(TPersistent* Sender, float Zoom);
    void ViewRedrawn(TDibGraphic* Graphic);
    void StartFileDrag();
    void BuildEditing();
    void BuildEffectTools();
    // Releases the view's tool and installs Tool (none: no tool).
    void InstallTool(TMouseHandler* Tool);
    void CheckTool(const char* Name);
    void RedEyeExecute(TPaintHandler* Sender, bool& ApplyChanges);
    void RedEyeAfterProcessing(TMouseHandler* Sender);
    void StraightenSelectionMade(TMouseHandler* Sender, bool& Handled);
    // Caption Titles and Watermarks: the set's file, read before and rewritten after the dialog.
    template <class TModel, class TItems>
    void EditOverlaySet(TEffect Kind, const QString& FileName, TItems* (TFrameDesign::*Items)() const,
                        TItems* (TModel::*ModelItems)() const);
    int ExecModal(QDialog* Dialog);

    TImageItem* FImage = nullptr;
    int FIndex = -1;
    TRequest FRequest;
    std::unique_ptr<TEffectProcessor> FProcessor;
    std::unique_ptr<TEffectProcessor> FViewProcessor;
    TOwnedPtr<TOptions> FOptions;
    TOwnedPtr<TICSSettings> FMonitorSettings;
    TCatalog* FCatalog = nullptr;
    QString FImageProfileName, FMonitorProfileName;
    int FSharpenAmount = 0;
    bool FViewBars = false;
    bool FFullScreen = false;
    QSize FInfoSize;  // the picture's size when the information line was made
    int FCropToRatioMode = 0;
    TOwnedPtr<TImageItem> FScratchImage;
    TOwnedPtr<TCatalogItem> FCatalogItem;
    TOwnedPtr<TCatalogItems> FCatalogItems;
    std::unique_ptr<TReaderList> FReadAhead;
    TOwnedPtr<TImageItem> FReadAheadImage;
    bool FMovingForward = true;
    bool FClipboardHasPicture = false;
    QHash<QString, QAction*> FActions;
    QList<QAction*> FImageActions, FEffectActions, FAnnotationActions;
    QSet<QString> FHandlers;
    QTimer* FActionsTimer = nullptr;
    QSet<int> FWaiting;
    QHash<int, int> FHandled;
    QPointer<QDialog> FFullScreenForm;
    bool FDestroying = false;
    TAudioCommentCommands* FAudio = nullptr;
    bool FToolBusy = false;  // a tool's selection is being processed
    QList<QAction*> FNavigationButtons;  // the tool bar's places of tbLeft2 and tbRight2
    bool FRightDown = false;
    QPoint FRightDownAt;
};

}  // namespace brs
