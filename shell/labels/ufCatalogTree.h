// TfraCatalogTree: the label tree of the catalogue. Its categories, labels and sub-labels, the five ratings and
// the uncatalogued images as one tree with optional image counts (browse mode), or, while the host has handed it
// the catalogue items of some images (SelectedItems), with a three-state box per label and rating that assigns
// or removes it for all of them (assignment mode). The frame owns its catalogue model over a data module of its
// own (made when the catalogue setting is on). Counts run on TCounterPool's threads.
// ufCatalogTree.cpp: structure, rendering, refresh, selection and search; ufCatalogTree_commands.cpp: the
// commands that change the catalogue; ufCatalogTree_counter.cpp: the counter threads.
#pragma once

#include <QSet>
#include <functional>

#include "foundation/objects/TypInfo.h"

#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace brs {

class THandoffReceiver;

class TBurnFiles;
class TCatalog;
class TCatalogItem;
class TCatalogItemProp;
class TCatalogItemProps;
class TCatalogItems;
class TdlgBurner;
class TdlgCatalogItem;
class TdlgCatalogProps;
class TdlgFindText;
class TdlgProgress;
class TdlgSelectCatalogProp;
class TImageItem;
class TImageModel;
class TKVDM;
class TParamTreeView;
class TPersistent;
class TRatingObject;

// ---- Counting ------------------------------------------------------------------------------------------------

// One count: what to count and the object that carries its identity. The result arrives in a copy of that
// object (its PhotoCount; -1 when the count failed).
struct TCountRequest {
    enum TKind { ckNothing, ckLabel, ckRating } Kind = ckNothing;
    QString GUID;
    int RatingValue = 0;
};

// Counts how many catalogue images carry a label (with the labels below it, for every user), the unlabelled
// marker (the current user's images without a label) or a rating, away from the GUI thread.
class TCounterThread {
public:
    // The number for the request over the module; -1 when the count fails.
    static int Count(TKVDM& Module, const TCountRequest& Request);
};

// The counter threads of one tree frame: at most eight (no more than the cores), each with a data module of the
// catalogue made on its own thread and kept for its next count. A result reaches the frame as a queued call on
// the GUI thread; a frame that is gone drops it. Destroying the pool drops the waiting requests and waits for
// the running counts.
class TCounterPool {
public:
    using TDone = std::function<void(const TCountRequest& Request, int Count)>;
    // Done runs on the GUI thread in Receiver's context.
    TCounterPool(const TCatalog* Catalog, QObject* Receiver, TDone Done);
    ~TCounterPool();
    TCounterPool(const TCounterPool&) = delete;
    TCounterPool& operator=(const TCounterPool&) = delete;

    void CreateForLabel(const TCatalogItemProp* Label);
    void CreateForRating(const TRatingObject* Rating);
    // Requests not yet taken by a thread, and counts running.
    int Pending() const;
    // Waits until every request has been counted and its result posted (tests and benchmarks).
    void WaitIdle();
    static int ThreadLimit();

private:
    void Queue(const TCountRequest& Request);
    void Run();
    const TCatalog* FCatalog;
    // The results' way to the GUI thread: posted calls, dropped with it (and so with the pool and the frame).
    std::unique_ptr<THandoffReceiver> FResults;
    TDone FDone;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TCountRequest> FQueue;
    std::vector<std::thread> FThreads;
    int FRunning = 0;
    bool FStopping = false;
};

// ---- The frame -----------------------------------------------------------------------------------------------

class TfraCatalogTree : public QWidget {
    Q_OBJECT

public:
    explicit TfraCatalogTree(QWidget* Parent = nullptr);
    ~TfraCatalogTree() override;

    // ---- Published ----
    TCatalog* Model() const { return FModel.get(); }
    TImageModel* ImageModel = nullptr;
    bool StoreAsXMP = false;
    bool ShowCount = false;
    bool ShowSelectedFullQualified = false;
    bool ShowAutoCat = true;
    bool ShowRatings = true;
    bool ShowUnCataloged = true;
    bool RecursiveBehaviour = false;
    bool ParentRecursiveBehaviour = false;
    std::function<void(QObject* Sender, QTreeWidgetItem* Node)> OnItemChange;
    std::function<void(QObject* Sender, QTreeWidgetItem* Node, bool& AllowChange)> OnItemChanging;
    std::function<void(TCatalogItemProp* Label)> OnPropRequest;
    std::function<void(TBurnFiles* BurnFiles)> OnFilesBurned;
    std::function<void(TCatalogItemProp* Label)> OnPropChanged;
    std::function<void(QObject* Sender, Qt::MouseButton Button)> OnUserClick;

    // ---- State ----
    TCatalogItems* SelectedItems() const { return FSelectedItems.get(); }
    TCatalogItemProps* QuickProps() const { return FQuickProps.get(); }
    TCatalogItemProps* SelectedProps() const { return FSelectedProps.get(); }
    TCatalogItemProp* UncatalogedProp() const { return FUncatalogedProp.get(); }
    QString HotSearchText;
    bool RebuildPending = false;
    QTreeWidgetItem* DragOverNode = nullptr;
    // Whether the frame has a catalogue to work on (a model over an open data module).
    bool HasCatalog() const;
    bool AssignmentMode() const;

    // ---- Operations the hosts call ----
    void AddImage(TImageItem* Image);
    // AddImage for each image in turn; Step runs before image i and stops the rest when it answers false
    // (what was added stays). Several thousand images take a while: the caller's Step shows the progress.
    void AddImages(const QList<TImageItem*>& Images, const std::function<bool(int)>& Step);
    void RemoveImage(TImageItem* Image);
    void ClearImages();
    void ScheduleRefresh(bool Rebuild);
    // Message 1825: Rebuild is its LParam 1.
    void RefreshTree(bool Rebuild);
    // The scheduled refresh: with images selected, the work over each of them (the catalogue's list of the
    // selection stored, their labels read) goes a slice of about RefreshSliceMs at a time, the events let
    // through between slices, and RefreshTree ends it without doing that work again. A change of the
    // selection meanwhile starts the work over; ScheduleRefresh drops it.
    void StartRefresh(bool Rebuild);
    // One slice of the refresh started; false once none is under way.
    bool RefreshSlice();
    bool Refreshing() const { return FSliced != nullptr; }
    int RefreshSliceMs = 25;
    // The selected items stored in the catalogue's list by one statement.
    int TempListChunk = 250;
    // Message 1824: a drag of the tree in progress ends without a drop. PostEndTreeDrag queues it.
    void EndTreeDrag();
    void PostEndTreeDrag();

    // ---- Shared by the tree's parts ----
    TCatalogItemProp* SelectedLabel() const;
    TCatalogItemProps* SelectedCategory(bool ExactOnly) const;
    TRatingObject* SelectedRating() const;
    QString SelectedGUID() const;
    QTreeWidgetItem* FindNodeByData(TPersistent* Object, QTreeWidgetItem* StartNode = nullptr) const;
    QTreeWidgetItem* FindNodeByGUID(const QString& GUID, QTreeWidgetItem* StartNode = nullptr,
                                    bool IncludeStart = false) const;
    void GotoLabel(TCatalogItemProp* Label);
    void FillQuickItems(QTreeWidgetItem* Node);
    void FillSelectedItemLabels(QTreeWidgetItem* Node);
    void FillLabelChildren(QTreeWidgetItem* Node, TCatalogItemProps* List, bool Recursive, const QString& ParentGUID);
    // ShowCountOverride -1: ShowCount decides; 0 and 1 force the count off or on.
    void RenderNode(QTreeWidgetItem* Node, bool Children, int ShowCountOverride, bool StartCount, bool Ancestors);
    void RenderLabelNode(QTreeWidgetItem* Node, TCatalogItemProp* Label, int ShowCountOverride, bool StartCount,
                         bool Ancestors, bool Children);
    void RenderRatingNode(QTreeWidgetItem* Node, TRatingObject* Rating, int ShowCountOverride, bool StartCount);
    // A count has arrived (the counted object's copy).
    void CounterDone(const TCountRequest& Request, int Count);
    // The data of a node, and the sentinel behind Initial Selected Items.
    static TPersistent* NodeData(const QTreeWidgetItem* Node);
    QTreeWidgetItem* SelectedItemsNode() const;
    // A click on a parameter of a node's text.
    void ParamClick(QTreeWidgetItem* Node, const QString& Param, Qt::KeyboardModifiers Modifiers);
    // The action states (run on idle by the action list).
    void alCatTreeUpdate();
    // Search Item, and the hot search's timer step.
    void SearchTree();
    void HotSearchKey(QChar Key);
    void HotSearchTimer();
    // The walker's step: the recorded changing and change are replayed.
    void WalkerTimer();

    // ---- Commands ----
    void NewProp();
    bool EditNode(QTreeWidgetItem* Node);
    void StoreEditedLabel(QTreeWidgetItem* Node, TCatalogItemProp* Label, const QString& ParentGUID,
                          TCatalogItemProp* Edited);
    void DeleteProp();
    // Whether the selected label may be dropped on the node, and the move itself.
    bool AcceptsLabelDrop(QTreeWidgetItem* Target) const;
    void MoveLabel(QTreeWidgetItem* Target);
    // Files dropped on a node (local files).
    void DropFiles(QTreeWidgetItem* Target, const QStringList& FileNames);
    void CopySelections();
    void PasteSelection();
    // The clipboard text of the paste (its transfer model is read with caps); also the fuzz target's door.
    void PasteSelectionText(const QString& Text);
    void PurgeToXMP();
    void ReadFolderIntoProp();
    void ReadUncataloged();
    void BackupToCD();
    bool AddNodeToDisc(TdlgBurner* Burner, const QString& ParentFolder, TPersistent* Object, TdlgProgress* Progress);

    // ---- How the modal windows run (default: exec); tests answer them ----
    std::function<int(TdlgFindText*)> ExecFindText;
    std::function<int(TdlgSelectCatalogProp*)> ExecSelectProp;
    std::function<int(TdlgCatalogProps*)> ExecCatalogProps;
    std::function<int(TdlgCatalogItem*)> ExecCatalogItem;
    std::function<int(TdlgBurner*)> ExecBurner;
    // The progress dialog of a command was made (tests press its Cancel).
    std::function<void(TdlgProgress*)> OnProgressMade;

    // ---- Components ----
    TParamTreeView* tvCatalog = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QLabel* pnlCount = nullptr;
    QWidget* pnlScrollUp = nullptr;
    QWidget* pnlScrollDown = nullptr;
    QMenu* pmCatTree = nullptr;
    QTimer* timWalker = nullptr;
    QTimer* timHotSearch = nullptr;
    QTimer* timRefresh = nullptr;
    QTimer* DragOverTimer = nullptr;
    QTimer* timActions = nullptr;
    QAction* actNewProp = nullptr;
    QAction* actEditProp = nullptr;
    QAction* actDeleteProp = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actBackupToCD = nullptr;
    QAction* actSearchTree = nullptr;
    QAction* actPurgeToXMP = nullptr;
    QAction* actReadFolderIntoProp = nullptr;
    QAction* actReadUncataloged = nullptr;
    QAction* actCopySelections = nullptr;
    QAction* actPasteSelection = nullptr;
    QAction* sepCopyPaste = nullptr;
    QAction* tbCopy = nullptr;
    QAction* tbPaste = nullptr;
    QAction* tbIPTC = nullptr;
    QAction* sepIPTC = nullptr;
    QAction* tbSearchInCatalog = nullptr;
    QAction* tbReadUncataloged = nullptr;
    QAction* tbAddFolder = nullptr;
    TCounterPool* Counters() const { return FCounters.get(); }

    // The biggest clipboard text a paste reads, and the most labels it links.
    static constexpr qsizetype MaxPasteText = 16 * 1024 * 1024;
    static constexpr int MaxPasteLabels = 10000;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    class TRatingObjects;
    class TSelectedSentinel;
    void BuildComponents();
    void TreeChange(QObject* Sender, QTreeWidgetItem* Node);
    void TreeChanging(QObject* Sender, QTreeWidgetItem* Node, bool& AllowChange);
    void TreeExpanding(QTreeWidgetItem* Node);
    void TreeCollapsed(QTreeWidgetItem* Node);
    void TreeMouseDown(Qt::MouseButton Button);
    bool MayStartDrag() const;
    bool TreeDragOver(QDragMoveEvent* Event);
    void TreeDragDrop(QDropEvent* Event);
    void TrackDragOver(QTreeWidgetItem* Node);
    void DragOverTimerFired();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* Parent, const QString& Html, TPersistent* Data);
    void SetSelected(QTreeWidgetItem* Node);
    void AppendSelectionLinks(QTreeWidgetItem* Node);
    void CheckBoxClick(QTreeWidgetItem* Node, const QString& Param, Qt::KeyboardModifiers Modifiers);
    // The rights of the current catalogue user on the catalogue.
    static bool MayWrite();
    static bool MayDelete();
    static bool IsOwner();
    // A progress dialog owned by the caller; shown when Show.
    std::unique_ptr<TdlgProgress> NewProgress(bool Show);
    void WriteSelectedToXMP(TdlgProgress* Progress, bool Shown);
    void ReadUncatalogedImages();
    // The labels of the name (FindPropsByName) into the list.
    void FindLabels(const QString& Text, int Style, int Maximum, TCatalogItemProps* Found);

    TOwnedPtr<TKVDM> FDataModule;
    TOwnedPtr<TCatalog> FModel;
    TOwnedPtr<TCatalogItems> FSelectedItems;
    // AddImage with the GUIDs of the selection at hand (none: looked up in the selection).
    void AddImageKnowing(TImageItem* Image, QSet<QString>* Selected);
    TOwnedPtr<TCatalogItemProps> FQuickProps;
    TOwnedPtr<TCatalogItemProps> FSelectedProps;
    TOwnedPtr<TCatalogItemProp> FUncatalogedProp;
    std::unique_ptr<TRatingObjects> FRatingObjects;
    std::unique_ptr<TSelectedSentinel> FSelectedSentinel;
    std::unique_ptr<TCounterPool> FCounters;
    // The sliced refresh under way, and the one whose last step RefreshTree is.
    struct TSlicedRefresh;
    std::unique_ptr<TSlicedRefresh> FSliced;
    TSlicedRefresh* FPrepared = nullptr;
    QTimer* timRefreshSlice = nullptr;
    // What the catalogue's list of the selection was last stored from (SelectionPrint; 0: not known).
    quint64 FStoredPrint = 0;
    bool FInRefresh = false;
    quint64 SelectionPrint() const;
    // The catalogue's list holds the selection as it is now (stored again when it may not): before anything
    // reads the list.
    void EnsureTempListStored();
    // The selected images' labels changed: a refresh under way reads them again.
    void LabelsOfSelectionChanged();
    void StoreTempList();
    // The throttle's records.
    struct TPending {
        bool Set = false;
        QObject* Sender = nullptr;
        QTreeWidgetItem* Node = nullptr;
    };
    TPending FPendingChange;
    TPending FPendingChanging;
    bool FEndDragPosted = false;
    bool FDragStarted = false;
};

}  // namespace brs
