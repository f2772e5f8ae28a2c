// TfraCollectionViewer: the thumbnail browser of one image collection. It shows the collection's
// sub-collections and images as one virtual list (no object per image: the rows are computed from the
// collection), keeps the thumbnails current through the reader pool and the checker, and offers every
// collection command through one action list and its popup menus.
//
// The list: TCollectionListModel has S + I + u rows (S sub-collections, I images, u the offset of the
// "Up (..)" entry) and nine columns. The icon, small-icon and list styles show it in a TCollectionListView,
// the report style in a tree view with a header; both share one selection model, and the frame shows the
// one the view style asks for. The objects' Marked flags are the selection; the views' selection mirrors them.
//
// Commands: each action has a handler slot (SetHandler). A command without a handler is never enabled, so a
// command whose handler is not installed yet is disabled rather than dead. UpdateActions applies the pure
// decision of ufCollectionViewer_actions.h to the actions.
//
// TfraCollectionViewer, the thumbnail browser of one collection: the virtual list (TCollectionListModel, S + I + u
// rows and nine columns, under TViewerListView for thumbs, small icons and list and TViewerReportView for details,
// one selection model; the report view holds the rows only while it shows them, else a model of the columns
// alone), SetCollection with the reader pool and checker, catalogue preloading, the status panels, type-ahead and
// the report's column widths; ufCollectionViewer_sort.cpp holds the sort commands and view styles,
// ufCollectionViewer_draw.cpp the drawing through the painter, the hot-spot clicks and tips, the item info tips
// with their two timers and the large preview (ShowPreviewAtCursor, double click)
#pragma once

#include "ufCollectionViewer_actions.h"
#include "uChecker.h"
#include "uReader.h"

#include "foundation/gui/uPublic_listview.h"
#include "foundation/objects/QtObjectRef.h"
#include "model/kvOpenPictureDialog.h"
#include "model/uWallSched_Events.h"
#include "model/uWallSched.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QTreeView>
#include <array>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace brs {

class TCatalog;
class TCatalogItem;
class TCatalogItemProp;
class TImageModel;
class TThumbPainter;
class TfraCollectionViewer;
class TfrmAlphaImagePreview;
class TdlgImportFolder;
class TdlgDeleteImage;
class TdlgProgress;
class TEffectProcessor;
class TdlgBatchProcessor;
class TdlgBurner;
class TCustomScriptObjects;
class TMetaSchemaModel;
class TdlgVersionDetection;
class TfrmClassifyManager;

// The events the viewer fires (an unassigned event is skipped).
using TNotifyEvent2 = TEvent<void(TPersistent* Sender, TPersistent* Sender2)>;
using TCloseQueryEvent = TEvent<void(TPersistent* Sender, bool& CanClose)>;
using TNotifyHandledEvent2 = TEvent<void(TPersistent* Sender, TPersistent* Sender2, bool& Handled)>;
using TViewerNotifyEvent = TEvent<void(QObject* Sender)>;
// TCollectionEvent, TImageItemsEvent and TCommandEvent are the data model's (model/uWallSched_Events.h); the
// viewer passes itself as the sender through its stand-in object (TQtObjectRef).

// The report columns, in order.
enum TViewerColumn {
    vcCaption, vcFileDate, vcSize, vcImageDimensions, vcLocation, vcPhotoDate, vcRating, vcInCatalog, vcFileName,
    vcColumnCount
};

// The virtual list: rows and texts come from the viewer; the thumbnails come from the painter's cache.
class TCollectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The object a row shows (TPersistent*, as quintptr).
    static constexpr int ObjectRole = Qt::UserRole + 1;

    explicit TCollectionListModel(TfraCollectionViewer* Viewer);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // A caption edited in place: the viewer's ListView1Edited.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

    // The row count, with the rows' thumbnails forgotten.
    void SetCount(int Count);
    int Count() const { return FCount; }
    // Repaints one row (its thumbnail read again), or every row.
    void RowChanged(int Row);
    void AllChanged();
    // The image's thumbnail is read again when next shown.
    void ForgetThumbnail(const TImageItem* Image);

private:
    QIcon Thumbnail(TImageItem* Image) const;

    TfraCollectionViewer* FViewer;
    int FCount = 0;
};

// The icon, small-icon and list styles; type-ahead runs through the viewer.
class TViewerListView : public TCollectionListView {
    Q_OBJECT
public:
    explicit TViewerListView(TfraCollectionViewer* Viewer);
    void keyboardSearch(const QString& Search) override;
    bool Editing() const { return state() == EditingState; }
    bool Dragging() const { return state() == DraggingState; }
    // Where the painter draws the item's icon (ufCollectionViewer_draw.cpp).
    QRect IconRect(const QModelIndex& Item) const override;
    using TCollectionListView::edit;

protected:
    // The viewer's mouse, keys, caption edits and drag and drop (ufCollectionViewer_input.cpp).
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TfraCollectionViewer* FViewer;
    QString FTyped;
    QElapsedTimer FLastKey;
};

// The report style.
class TViewerReportView : public QTreeView {
    Q_OBJECT
public:
    explicit TViewerReportView(TfraCollectionViewer* Viewer);
    void keyboardSearch(const QString& Search) override;
    bool Editing() const { return state() == EditingState; }
    using QTreeView::edit;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TfraCollectionViewer* FViewer;
    QString FTyped;
    QElapsedTimer FLastKey;
};

class TfraCollectionViewer : public QFrame {
    Q_OBJECT

public:
    explicit TfraCollectionViewer(QWidget* Owner = nullptr);
    ~TfraCollectionViewer() override;

    // ---- Controls ----
    TViewerListView* ListView1;
    TViewerReportView* ReportView1;
    TCollectionListModel* ListModel;
    QStackedWidget* pnlList;  // shows ListView1 or ReportView1
    QWidget* pnlScrollUp;
    QWidget* pnlScrollDown;
    QWidget* pnlBottom;
    QLabel* pnlInfo;
    QLabel* pnlSelected;
    QToolButton* imgSize;
    QProgressBar* pbProgress;
    QLabel* pnlInfo2;
    QMenu* pmThumbImage;
    QMenu* pmSubCollection;
    QMenu* pmCollection;
    QMenu* pmSort;
    QMenu* pmRating;
    QMenu* pmOpenWith;
    QMenu* pmSendTo;
    QMenu* pmAlbumLoc;
    QTimer* timHint;
    QTimer* timNewHint;
    QSize LargeThumbSizer;
    QSize SmallThumbSizer;
    // The seven hot spots, in the list view's order: hMnu, hPen, hVers, hRating, hCat, hSpr, hPrev.
    TLVHotSpot* hMnu;
    TLVHotSpot* hPen;
    TLVHotSpot* hVers;
    TLVHotSpot* hRating;
    TLVHotSpot* hCat;
    TLVHotSpot* hSpr;
    TLVHotSpot* hPrev;

    // ---- The action list ----
    // The action of that name (none for an unknown name), and every action in the list's order.
    QAction* Action(const QString& Name) const { return FActions.value(Name); }
    const QList<QAction*>& alCollection() const { return FActionList; }
    // Installs the command's handler; an empty handler removes it (the command is then disabled).
    void SetHandler(const QString& Name, std::function<void()> Handler);
    bool HasHandler(const QString& Name) const { return FHandlers.contains(Name); }

    // ---- Published ----
    TImageModel* Model() const { return FModel; }
    void SetModel(TImageModel* Value);
    TCatalog* Catalog() const { return FCatalog; }
    void SetCatalog(TCatalog* Value);
    int ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(int Value);
    bool TwoPassReader = true;
    bool ShowInfoTips() const;
    void SetShowInfoTips(bool Value);
    bool AcceptForeignDragDrop = false;
    bool StoreColumnSizes = false;

    TNotifyEvent OnNewCollection;
    TNotifyEvent OnNewImageSelected;
    TNotifyEvent OnNewCollectionSelected;
    TNotifyEvent2 OnOpenImageRequest;
    TNotifyEvent OnOpenCollectionRequest;
    TNotifyEvent OnItemUpdated;
    TNotifyEvent2 OnItemReplaced;
    TCloseQueryEvent OnNewImageAdded;
    TCollectionEvent OnMailImages;
    TCollectionEvent OnPrintImages;
    TNotifyHandledEvent2 OnDeleteImage;
    TNotifyEvent OnDeleteCollection;
    TImageItemsEvent OnPublishImages;
    TViewerNotifyEvent OnCatalogChanged;
    TNotifyEvent OnFilesBurned;  // Sender: the burning dialog's burn list
    TNotifyEvent OnCreateCollection;
    TCommandEvent OnCommand;
    TCollectionEvent OnCollectionChanged;
    TNotifyEvent2 OnNewSubCollection;
    TNotifyEvent OnAddToCatalogTree;
    TNotifyEvent OnRemoveFromCatalogTree;
    TNotifyEvent OnAddSelectedToCatalogTree;
    TNotifyEvent OnClearCatalogTree;
    TViewerNotifyEvent OnOpenCatalogTree;
    TNotifyEvent2 OnOpenAlbumCollection;

    // ---- State ----
    TImageCollection* CurrentCollection = nullptr;  // not owned
    TImageCollection* UpEntry() const { return FUpEntry.get(); }
    bool UseModelOptions = true;
    // The model's options when UseModelOptions is set and a model is attached, else the viewer's own.
    TOptions* Options() const;
    TReaderList* ReaderPool() const { return FReaderPool.get(); }
    TChecker* Checker() const { return FChecker.get(); }
    TPersistent* LastSelected = nullptr;
    QString HoverIndex;
    QString PreviewFileName;
    bool HintsAllowed = true;
    bool ClassifyAvailable = true;
    int PreviewZoomRatio = 1;  // the large preview's zoom ratio (root setting "ZoomRatio")
    TImageItems* SpareItems() const { return FSpareItems.get(); }
    // The stand-ins for what the catalogue interface will answer: whether the catalogue holds any item
    // (unset: its item list is not empty), and whether the catalogue object a catalogue collection stands for
    // may take a folder (unset: no).
    std::function<bool(TCatalog*)> CatalogHasItems;
    std::function<bool(TImageCollection*)> CatalogTargetAllowed;

    // ---- Options ----
    void ApplyOptions();
    void SetImageSizes();
    void SetIconSpacing();
    void ApplyColors();

    // ---- The collection and the list ----
    void SetCollection(TImageCollection* Collection, bool ResetRatings);
    void RefreshList(bool KeepFocus, bool ResetRatings);
    virtual void Refresh();
    void ClearList();
    void PreloadCatalogInfo(TImageCollection* Collection, int N);
    void FillList(TImageCollection* Collection, bool ResetRatings);
    void SetListCount();
    // A batch run puts each image's work copy into the collection it runs over: while the rows are held, the
    // list shows the objects it showed at HoldRows, each once, whatever the collection holds meanwhile.
    // ReleaseRows shows the collection again.
    void HoldRows();
    void ReleaseRows();
    // The offset u of the list: +1, -1 or 0.
    int UpOffset() const;
    // The object of a list index (none beyond the list), and the list index of an object (-1: not listed).
    TPersistent* ObjectAtIndex(int Index) const;
    int ListItemOf(TPersistent* Object) const;
    // The text of a report cell.
    QString ItemText(int Index, int Column) const;
    // Type-ahead: the list index of the first item from Start whose name begins with Text; -1 for none.
    int ListView1DataFind(int Start, const QString& Text, bool Wrap) const;
    // The view style on show.
    TViewStyle ViewStyle() const { return FViewStyle; }
    // The list widget on show.
    QAbstractItemView* ActiveView() const;
    // The report columns' widths.
    QList<int> ColumnWidths() const;

    // ---- Readers and checker ----
    void RestartChecker(TImageCollection* Collection);
    // From the checker's thread: queues the image with the pass flag and catalogue details.
    void QueueCheckedImage(const TCheckedImage& Image, uint8_t Pass);
    // A thumbnail read by the pool (on the GUI thread).
    void ReaderItemRead(TImageItem* Image, TCatalogItem* Item, uint8_t Pass);
    void RefreshItem(TImageItem* Image);
    void StopReaders();
    void ResumeReaders();
    // Stops the readers for its life (long commands).
    class TReadersStopped {
    public:
        explicit TReadersStopped(TfraCollectionViewer* Viewer) : FViewer(Viewer) { FViewer->StopReaders(); }
        ~TReadersStopped() { FViewer->ResumeReaders(); }
        TReadersStopped(const TReadersStopped&) = delete;
        TReadersStopped& operator=(const TReadersStopped&) = delete;

    private:
        TfraCollectionViewer* FViewer;
    };

    // ---- Selection and focus ----
    void SelectImage(TImageItem* Image);
    void SelectSubCollection(TImageCollection* Collection);
    TImageItem* FocusedImage() const;
    TImageCollection* FocusedCollection() const;
    TImageItem* SingleMarkedImage() const;
    TImageItem* FirstMarkedImage() const;
    TImageCollection* SingleMarkedSubCollection() const;
    int MarkedCount() const;
    void RepaintItem(int Index, TPersistent* Object);
    // The views' selection made equal to the objects' Marked flags.
    void SyncSelection();

    // ---- Posted work (queued invocations on the GUI thread) ----
    // Focus the list when the viewer is visible; empty SpareItems; UpdateActions.
    void PostFocusList();
    void PostEmptySpareItems();
    void PostUpdateActions();

    // ---- Commands, status ----
    TViewerState ActionState() const;
    // Sets the commands' states, then tells OnActionsUpdated (a frame that embeds the viewer follows them).
    void UpdateActions();
    std::function<void()> OnActionsUpdated;
    void UpdateStatus();
    // The selection-size box.
    void imgSizeClick();
    void actDeSelectAllExecute();

    // ---- Drawing, hot spots, info tips and the large preview (ufCollectionViewer_draw.cpp) ----
    TThumbPainter* Painter() const { return FPainter; }
    TfrmAlphaImagePreview* Preview() const { return FPreview; }
    // The collections of the model that hold the image, for its info tip (unset: none).
    std::function<QList<TImageCollection*>(TImageModel* Model, TImageItem* Image)> EnumCollectionsForImage;
    // The painter given the viewer's catalogue, options, reader pool, scale factor and colours.
    void SyncPainter();
    void ListView1HotSpotClick(QObject* Sender, TLVHotSpot* AHotSpot, const QModelIndex& AItem, int X, int Y);
    void ListView1HotSpotInfoTip(QObject* Sender, TLVHotSpot* AHotSpot, const QModelIndex& Item, QString& InfoTip);
    void ListView1HotSpotLeave(QObject* Sender, TLVHotSpot* AHotSpot, const QModelIndex& AItem, int X, int Y);
    void ListView1InfoTip(QObject* Sender, const QModelIndex& Item, QString& InfoTip);
    void ListView1MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void ListView1DblClick();
    void timNewHintTimer();
    void timHintTimer();
    // Shows PreviewFileName in the large preview at the cursor, unless it is on show already.
    void ShowPreviewAtCursor();
    // Posted: ShowPreviewAtCursor; the list ends a drag it started.
    void PostShowPreview();
    void PostEndDrag();
    // Empties the preview's current file and hides it.
    void ResetPreview();

    // ---- Sorting and view styles ----
    void SortImagesBy(TCollectionSort Key);
    void ListView1ColumnClick(int Column);
    void SortSubCollections(TImageCollection* Collection);
    void SetLastSort(TCollectionSort Key);
    void SetViewStyle(TViewStyle Style);
    // The view commands: the style shown, then recorded.
    void ShowViewCommand(TViewStyle Style);
    void actViewToggleExecute();
    // The sort key of a report column.
    static TCollectionSort ColumnSortKey(int Column);
    // The property a sort key sorts on; empty for csNone.
    static QString SortProperty(TCollectionSort Key);
    // A folder read from disk comes in the file system's order: its images are sorted by file name, ascending
    // (kept as the collection's sort), and its sub-collections by name, all the way down.
    static void SortAsRead(TImageCollection* Collection);

    // ---- Mouse, keys, caption editing and drag and drop (ufCollectionViewer_input.cpp) ----
    // The focus moved to another row.
    void ListView1Change();
    // A press on the list: true when the viewer took it whole (a Shift range); the view handles the rest.
    bool ListView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Point);
    // The popup menu for a point of the list's viewport: pmCollection, pmThumbImage or pmSubCollection.
    QMenu* PopupMenuAt(const QPoint& Point) const;
    // A right click: the menu for the point, and the item under it selected, focused and reported.
    void ListView1ContextPopup(const QPoint& Point);
    // A key of the list: Base runs the view's own handling (the focus moves there); true when handled.
    bool ListView1KeyDown(QKeyEvent* Event, const std::function<void()>& Base);
    // Moves an image or sub-collection onto the target's place, or (Into) an image into the target collection.
    void MoveItem(TPersistent* Moving, TPersistent* Target, bool Into);
    // Whether the caption of the row may be edited now; the text the editor starts with.
    bool ListView1Editing(int Row);
    QString EditText(int Row) const;
    // The caption of the object edited to Text (and, when the user agrees, the file or folder renamed).
    void ListView1Edited(TPersistent* Object, const QString& Text);
    void ListView1RefreshContent();
    void ListView1PrepareDelete(TPersistent* Object);
    // The files a drag out of the list carries: the marked images' files and the marked sub-collections'
    // folders (or their present images' files).
    QStringList DragFileList();
    // Whether a drag of those files may end in a drop: several always; one when its medium is present or,
    // with a catalogue, once the catalogue has had it inserted.
    bool DropFileSource1Drop(const QStringList& Files);
    // A drop of local files at a point of the list's viewport, with the drop's action.
    void DropFileTarget1Drop(const QStringList& Files, const QPoint& Point, Qt::DropAction Action);
    // A drop from another collection list onto the empty area: its marked items added by file name.
    bool AcceptsListDrag(QObject* Source, const QPoint& Point) const;
    void ListView1DragDrop(TfraCollectionViewer* Source);
    // A drag over a scroll strip: the list scrolls one line.
    void ScrollStripDragOver(QWidget* Strip);
    // A beep; tests count them through BeepHook.
    void Beep();
    std::function<void()> BeepHook;

    // ---- File and folder import (ufCollectionViewer_import.cpp) ----
    // Mode: 0 copy, 1 move, 2 link. OnDisk: the file lies on a mounted file system.
    void AddImageFile(TImageCollection* Collection, const QString& FileName, int Mode, bool& Cancel, bool OnDisk);
    void AddFolder(TImageCollection* Collection, const QString& Folder, int Mode, bool& Cancel, bool OnDisk);
    // Row: the list row under the drop point, or -1.
    void ImportDroppedFiles(int Row, const QStringList& Files, Qt::DropAction Action);
    void AddImagesFromDisk(TImageCollection* Collection);
    // Into the collection given (none: CurrentCollection).
    TImageItem* AddImageByFileName(const QString& FileName, TImageCollection* Collection = nullptr);
    TImageItem* FindOrAddImage(TImageCollection* Collection, const QString& FileName, TMediumType MediumType,
                               const QString& MediumName, int32_t MediumSerial);
    TImageCollection* NewSubCollection();
    TImageCollection* NewSubCollectionOf(TImageCollection* Parent);
    // Makes a sub-folder of Parent; an empty Name is asked for. Name becomes the new folder's path.
    bool CreateFolder(const QString& Parent, QString& Name);
    void actAddImagesFromDiskExecute();
    void actAddFolderAsSubCollectionExecute();
    // Renews the thumbnails of the collection's images on the readers.
    void UpdateThumbs(TImageCollection* Collection, bool KeepThumbs, bool Recurse, bool ReadDetails, bool EmptyQueues);
    void QueueCollectionForUpdate(TImageCollection* Collection, bool KeepThumbs, bool ReadDetails);
    void QueueImageForUpdate(TImageItem* Image, bool KeepThumbs, bool ReadDetails);
    // The picture dialog of "Add Images from Disk".
    TkvOpenPictureDialog* OpenPictureDialog1 = nullptr;
    // Shows the import folder dialog; answers its modal result (unset: exec). Tests fill it in place of a user.
    std::function<int(TdlgImportFolder* Dialog)> ExecImportFolder;
    // Whether the collection stands for a batch processor's (unset: no).
    std::function<bool(TImageCollection*)> CollectionOfBatchProcessor;

    // ---- Editing commands on the marked images (ufCollectionViewer_editing.cpp) ----
    // Delete: the marked images' records, and their files when the dialog says so. A file that cannot be
    // deleted keeps its record; one message names those files at the end.
    void actDeleteSelectedExecute();
    // Resize, rotate and redate work image by image and stop between two images on Esc.
    void actResizeSelectedExecute();
    // Angle in degrees, positive clockwise; Lossless is a request that only right angles of JPEG files meet.
    void RotateSelected(TImageCollection* Collection, bool Lossless, double Angle);
    void RotateImage(TImageItem* Image, TEffectProcessor* Processor, bool Lossless, double Angle);
    // Where an edit of the image is saved: its own file, or when that holds more than one picture of 8 bits
    // a sample keeps (pages, frames, deeper samples), the free name beside it the user agreed to; empty:
    // nothing is saved (the user said no, or no name is free, which is said).
    QString EditTarget(TImageItem* Image);
    // A resize or rotate run over the marked images: EditTarget asks its question once for the run, naming how
    // many files it concerns, and the results saved under new names join the collection when the run ends.
    struct TEditRun {
        int Concerned = 0;
        std::optional<bool> SaveAsNew;
        QStringList NewFiles;
    };
    TEditRun* EditRun = nullptr;
    // Ends the run: the files it saved under new names join the collection, their thumbnails queued.
    void EndEditRun(TImageCollection* Collection);
    // An image whose medium is absent or that is a RAW file: with a catalogue, a catalogued one has only its
    // catalogue thumbnail turned.
    void RotateImageOrCatalogThumb(TImageItem* Image, TEffectProcessor* Processor, bool Lossless, double Angle);
    void actRotateSelectedRightExecute();
    void actRotateSelectedLeftExecute();
    void actFreeRotateExecute();
    void actRedateExecute();
    void actRenameExecute();
    void actRenameOriginalExecute();
    void actUpdateThumbExecute();
    void actUpdateThumbsExecute();
    // Rebuilds the thumbnails of the marked images and of every image of the marked sub-collections.
    void UpdateMarkedThumbs(TImageCollection* Collection);
    void RebuildThumb(TImageItem* Image, TdlgProgress* Progress);
    // The object's row removed from the list (an image's queued reads first).
    void RemoveImageFromList(TPersistent* Object);
    // Shows the delete dialog; answers its modal result (unset: exec). Tests fill it in place of a user.
    std::function<int(TdlgDeleteImage* Dialog)> ExecDeleteImage;
    // Hides the image versions window when it shows the image (unset: there is no such window yet).
    std::function<void(TImageItem* Image)> HideVersionsOf;

    // ---- Sub-collection commands (ufCollectionViewer_subcoll.cpp) ----
    void actCreateSubCollectionExecute();
    void actRenameSubCollectionExecute();
    void actDeleteSubCollectionExecute();
    // The row shows the sub-collection again: caption, location and selection from its Marked flag.
    void RefreshCollectionItem(int Row, TImageCollection* Collection);
    // ---- Selection, clipboard and open commands (ufCollectionViewer_clipboard.cpp) ----
    void actSelectAllExecute();
    void actInvertSelectionExecute();
    // (De)Select: the focused image's mark flipped.
    void actSelectedExecute();
    // The marked sub-collections and images on the clipboard as text; Mode "C" (copy) or "X" (cut).
    void CopySelection(const QString& Mode);
    // Paste: copied items (text), else a bitmap.
    void actPasteSelectedExecute();
    void PasteCopiedItems(const QString& Text);
    void PasteBitmap();
    void actOpenImageExecute();
    void actOpenWithExecute();
    void OpenWithClick(QAction* Item);
    void SendToClick(QAction* Item);
    void ListView1Enter();
    void ListView1Exit();
    // Before pmThumbImage opens: the Open With, Send To and Go to collection submenus.
    void pmThumbImagePopup();
    // Shows the progress of a paste and answers false on Cancel (unset: the progress dialog).
    std::function<bool(int Done, int Total, const QString& Name)> PasteProgress;

    // ---- Batch, script, export, conversion, hand-off and disc commands (ufCollectionViewer_batch.cpp) ----
    // The marked objects (nothing marked: all of them) into the batch dialog's collection.
    void actBatchSelectedExecute();
    // A copy of Source in Target's sub-collections, as a gallery collection; a folder's images read from disk.
    void AddSubCollectionToBatch(TImageCollection* Target, TImageCollection* Source);
    void actScriptSelectedExecute();
    // The marked images' IPTC values as comma text lines, UTF-8 with CR LF line ends.
    void actExportIPTCExecute();
    void actConvertTosRGBExecute();
    void actCreateCollectionFromSelectedExecute();
    void actAddSelectedToCollectionExecute();
    void actShowExifExecute();
    void actShowHistogramExecute();
    void actBackToGalleryExecute();
    void actBackToParentExecute();
    void actRefreshExecute();
    void actPrintSelectedExecute();
    void actMailSelectedExecute();
    void actPublishSelectedExecute();
    // "&Catalog Selected Images": the host's label editor for the marked images, with the readers stopped.
    void actCatalogSelectedExecute();
    // Collection's sub-collections as disc folders below Folder ("\"-separated; empty: the root) and its images
    // with their side files; MarkedOnly: only the marked objects of Collection itself.
    void AddCollectionToDisc(TdlgBurner* Burner, TImageCollection* Collection, bool MarkedOnly, const QString& Folder);
    // "&Backup to CD or DVD": the collection (none: CurrentCollection) as a disc design in the burning dialog.
    void BackupToDisc(TImageCollection* Collection = nullptr);
    // Shows the batch dialog and the burning dialog; answer their modal results (unset: exec). Tests fill them
    // in place of a user.
    std::function<int(TdlgBatchProcessor* Dialog)> ExecBatchProcessor;
    std::function<int(TdlgBurner* Dialog)> ExecBurner;
    // Called after each image of the IPTC export and of the sRGB conversion with their progress dialog; tests
    // press Cancel through it.
    std::function<void(TdlgProgress* Progress)> ProgressStepped;
    // "&Classify Manager": the classify manager over copies of the marked images, shown modally; then the
    // list refreshed keeping the focus (ufCollectionViewer_classify.cpp).
    void actClassifySelectedExecute();
    // Runs the classify manager modally (unset: exec). Tests fill it in place of a user.
    std::function<int(TfrmClassifyManager* Window)> ExecClassifyManager;

    // ---- Catalogue, rating and version commands (ufCollectionViewer_catalog.cpp) ----
    void actRemoveFromCatalogExecute();
    void actAddFolderToCatalogExecute();
    void actCatStoreSelectedToXMPExecute();
    void actCatReadSelectedFromXMPExecute();
    void actImagePropsExecute();
    void actShowVersionsExecute();
    void actVersionDetectionExecute();
    // The rating menu as it opens: the single marked image's rating checked, or none.
    void pmRatingPopup();
    // Rates the marked images 0 (none) to 5 in the catalogue and their XMP; an equal rating writes nothing.
    void SetRating(int Rating);
    // The rating menu's entry of a rating 0 ("No Rating") to 5.
    QAction* RatingEntry(int Rating) const { return FRatingEntries[size_t(Rating)]; }
    // The versions window's notifications.
    void RefreshVersionTiles(TPersistent* MainImage, TPersistent* Second);
    void TakeOverMainVersion(TPersistent* NewMain, TPersistent* Second);
    void VersionDeleted(TPersistent* MainImage, TPersistent* Second);
    // "Go to collection": the stored collections that hold the image, and the choice of one.
    void BuildAlbumMenu(TImageItem* Image);
    void AlbumMenuClick(QAction* Entry);
    // Shows the version detection wizard and answers its modal result (unset: exec). Tests fill it in place of
    // a user.
    std::function<int(TdlgVersionDetection* Dialog)> ExecVersionDetection;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The views' selection changed by the user: copied into the objects' Marked flags.
    virtual void ListSelectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected);

private:
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    void CreateReaderPool(const TReaderSettings& Settings);
    void CreateDrawing();
    // Runs the command's handler, when it has one.
    void RunCommand(const QString& Name);
    // UpdateStatus with the number of marked images already known.
    void UpdateStatus(int Marked);
    // Marks the object of the row, and focuses the row and scrolls it into view.
    void MarkAndFocus(int Row, TXOMObject* Object);
    // The list's row count, the views' selection changes not copied into the marks.
    void ResetRows(int Count);
    void ReadColumnWidths();
    void WriteColumnWidths();
    // Shows the style in the widgets without recording it.
    void ShowViewStyle(TViewStyle Style);
    // The report view given the rows (with the shared selection) or only the columns.
    void AttachReportRows(bool Rows);
    void UpdateClipboardState();
    bool ListHasFocus() const;
    bool Editing() const;
    void Inform(const QString& Text);
    // Says once which files an import left out because their format is not read (More: there were more), and
    // which of the pictures it added cannot be read (Damaged: they show the red cross), in one message.
    void SayLeftOut(const QStringList& Files, bool More = false, const QStringList& Damaged = {});
    // Marks the images of the shown collection between the first marked image and the image (both included).
    void MarkImageRange(TImageItem* From, TImageItem* To);
    void CreateInput();
    void CreateEditing();
    void CreateSubCollectionCommands();
    void CreateClipboardCommands();
    void CreateBatchCommands();
    // The catalogue commands, the rating menu, the two hooks and the versions window's subscriptions; the
    // subscriptions end in the destructor.
    void CreateCatalogCommands();
    void ReleaseCatalogCommands();
    // The versions window lets go of the catalogue when it is the one given (the viewer's, as it goes).
    void ReleaseVersionsCatalog(TCatalog* Old);
    void CreateClassifyCommands();
    // Whether the image's medium is present, or a catalogue had it inserted.
    bool MediumAvailable(TImageItem* Image);
    // Whether a name the user typed (Typed, giving the file or folder Name in Folder) is refused: one that no
    // file name can be, or one taken in the folder. The refusal is said in an information box.
    bool RefusedName(const QString& Folder, const QString& Typed, const QString& Name);
    // Whether renaming the image file Source to Target is refused because a side file of Target's base name
    // that is not Source's own lies there (said as for a taken name).
    bool RefusedForSideFiles(const QString& Source, const QString& Target);
    void SetModelModified();
    // A locked collection: the information box, and true.
    bool RefusedAsLocked(TImageCollection* Collection);
    // AddFolder into a catalogue collection that stands for a label: the folder becomes a new label under it,
    // with its photos linked; a Cancel in the catalogue's progress sets Cancel.
    void ReadFolderIntoNewLabel(const QString& Folder, TCatalogItemProp* Parent, bool& Cancel);

    TImageModel* FModel = nullptr;
    TCatalog* FCatalog = nullptr;
    std::optional<QList<TPersistent*>> FHeldRows;  // set: the rows HoldRows saw
    int FScaleFactor = 1;
    TViewStyle FViewStyle = vsIcon;
    QSize FIconSpacing;
    QAbstractItemModel* FColumnsOnly = nullptr;  // the report's columns without rows
    TOwnedPtr<TImageCollection> FUpEntry;
    TOwnedPtr<TOptions> FOwnOptions;
    TOwnedPtr<TImageItems> FSpareItems;
    std::array<TLVHotSpot, 7> FHotSpots;
    TThumbPainter* FPainter = nullptr;
    TfrmAlphaImagePreview* FPreview = nullptr;
    // The pool is replaced when the catalogue changes; the checker's thread reaches it under this lock.
    std::mutex FPoolLock;
    std::unique_ptr<TReaderList> FReaderPool;
    std::unique_ptr<TChecker> FChecker;
    QHash<QString, QAction*> FActions;
    QList<QAction*> FActionList;
    QHash<QString, std::function<void()>> FHandlers;
    bool FClipboardHasPaste = false;
    bool FSyncing = false;
    std::unique_ptr<TkvOpenPictureDialog> FPictureDialog;
    // The context of the list's focus watch (ufCollectionViewer_clipboard.cpp): it goes first, so the watch
    // never reaches a frame being destroyed.
    std::unique_ptr<QObject> FFocusWatch;
    std::array<QAction*, 6> FRatingEntries{};
};

// ---- What the viewer's batch and script commands ask of the program's higher units -------------------------
// The IPTC tag selection: the names preselected in, the chosen names out; false on Cancel. While none is
// installed the IPTC export is hidden. Each setter answers the one it replaces (an empty one removes it).
using TIPTCExportTagsAsker = std::function<bool(const QStringList& Preselected, QStringList& Chosen)>;
TIPTCExportTagsAsker SetAskIPTCExportTags(TIPTCExportTagsAsker Asker);
bool HasIPTCExportTagsAsker();
// The syntax a collection script is written in.
enum class TScriptSyntax { Pascal, Basic };
// The editor of the collection script: the caption, the lines and their syntax in, the edited lines and the
// syntax chosen out; true on OK. Without one the script command opens nothing.
using TScriptTextEditor = std::function<bool(const QString& Caption, QStringList& Lines, TScriptSyntax& Syntax)>;
TScriptTextEditor SetCollectionScriptEditor(TScriptTextEditor Editor);
// Runs a script's lines in their syntax without a form, with the named objects; script errors reach the caller.
using TCollectionScriptRunner =
    std::function<void(const QStringList& Source, TScriptSyntax Syntax, TCustomScriptObjects* Objects)>;
TCollectionScriptRunner SetCollectionScriptRunner(TCollectionScriptRunner Runner);
// The image properties dialog for one image, run modally with the model and catalogue (either may be none):
// true on OK. Schema receives the editor schema the dialog ended with, and SchemaGiven says whether it was read
// or changed there (only then does the caller store it). Without one "Show Image Details" with one image logs and
// does nothing.
using TImagePropsDialogRun = std::function<bool(QWidget* Owner, TImageModel* Model, TCatalog* Catalog,
                                                TImageItem* Image, TMetaSchemaModel* Schema, bool& SchemaGiven)>;
TImagePropsDialogRun SetImagePropsDialog(TImagePropsDialogRun Run);
TImagePropsDialogRun ImagePropsDialog();

}  // namespace brs
