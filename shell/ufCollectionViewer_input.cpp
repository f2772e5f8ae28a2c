// The collection viewer's mouse, keys, caption editing and drag and drop: the selection mirrored into the
// objects' Marked flags, Shift ranges over the images, moving an image with Ctrl and the arrow keys, captions
// renamed in place (and, when the user agrees, the files and folders behind them), dragging files out of the
// list, files dropped onto it, and the two scroll strips above and below the list.
//
// The viewer's mouse, keys, caption edits and drag and drop: the focus and selection mirrored into Marked, Shift
// ranges over the images, MoveItem (Ctrl with the arrow, Page, Home and End keys; drops of marked images onto a
// sub-collection or "Up (..)"), F3, captions renamed on disk when the user agrees (ListView1Edited; names refused
// by RefusedName), dragging the marked files out (DragFileList, DropFileSource1Drop), drops of text/uri-list local
// files (DropFileTarget1Drop; other URLs ignored) and of another viewer's marked items, and the two scroll strips.
#include "ufCollectionViewer.h"

#include "formAlphaImagePreview.h"
#include "uFolderListing.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/uFileOperation.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace brs {

namespace {

// Turns the raw input of the viewer's two list widgets into work on the current collection. The
// widgets' overridden handlers hand presses, keys, edit requests and drags to the viewer; presses
// and keys it declines go on to the Qt base class. Moves, ranges and outgoing drags work from the
// objects' Marked flags, and code that changes the flags calls SyncSelection afterwards to bring
// the views in line. Moves by key and by drop meet in MoveItem, which checks the lock and the
// user's right before it changes anything. CreateInput does the wiring and needs the widgets and
// their models to exist already.
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The keys that move the focus and, with Ctrl, the marked image.
bool IsMoveKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// The local files of a drag's data; other URLs are ignored.
QStringList LocalFilesOf(const QMimeData* Data)
{
    // An empty result covers null data, data without URLs and purely remote URLs alike, so callers
    // test for emptiness and need no other check.
    QStringList files;
    if (!Data || !Data->hasUrls()) return files;
    for (const QUrl& url : Data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    return files;
}

// Without a current user the right counts as missing; the null test also has to stand first, as
// Authorization is called through the pointer.
bool ImageWriteRight()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Image()->Write();
}

bool CatalogWriteRight()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Write();
}

// The viewer that shows a list, when the widget is one of a viewer's lists.
TfraCollectionViewer* ViewerOfList(QObject* Widget)
{
    // The walk starts at the widget itself and climbs the parents, so a viewer, one of its lists
    // or something deeper inside it gives the nearest viewer. Null gives null.
    for (QObject* o = Widget; o; o = o->parent())
        if (auto* viewer = qobject_cast<TfraCollectionViewer*>(o)) return viewer;
    return nullptr;
}

bool IsCollectionList(QObject* Widget)
{
    return qobject_cast<TViewerListView*>(Widget) || qobject_cast<TViewerReportView*>(Widget);
}

// A drag out of a list: the viewer's files as URLs, once the viewer lets the drop go ahead.
void StartFileDrag(QAbstractItemView* View, TfraCollectionViewer* Viewer, Qt::DropActions Actions)
{
    // The list is built before anything is allocated: no files, or a veto from
    // DropFileSource1Drop, means that no drag starts at all.
    const QStringList files = Viewer->DragFileList();
    if (files.isEmpty() || !Viewer->DropFileSource1Drop(files)) return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // The view is the drag's parent, and setMimeData hands the data over to the drag, so neither
    // is deleted here.
    auto* drag = new QDrag(View);
    drag->setMimeData(data);
    // Copy, move and link are offered whatever the view itself supports, with copy as the default.
    // exec returns when the drag is over.
    drag->exec(Actions | Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

// What the views share over a drag: lists of other viewers may give their marked items, files are taken.
void ListDragEnter(TfraCollectionViewer* Viewer, QDropEvent* Event)
{
    // Serves both the enter and the move events. A drag that starts in this same viewer also
    // passes, because StartFileDrag gave it file URLs; that is how marked images can be dropped
    // onto an item of their own gallery.
    const QPoint p = Event->position().toPoint();
    if (!LocalFilesOf(Event->mimeData()).isEmpty() || Viewer->AcceptsListDrag(Event->source(), p))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void ListDrop(TfraCollectionViewer* Viewer, QDropEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    // Asked before the files are looked at: a drag from another viewer carries URLs too, and would
    // otherwise be handled as a plain file drop. Over an item AcceptsListDrag says no, and such a
    // drag does go on as files.
    if (Viewer->AcceptsListDrag(Event->source(), p)) {
        Event->acceptProposedAction();
        Viewer->ListView1DragDrop(ViewerOfList(Event->source()));
        return;
    }
    const QStringList files = LocalFilesOf(Event->mimeData());
    if (files.isEmpty()) {
        Event->ignore();
        return;
    }
    // Read before the event is accepted, since acceptProposedAction sets the event's drop action
    // to the proposed one.
    const Qt::DropAction action = Event->dropAction();
    Event->acceptProposedAction();
    Viewer->DropFileTarget1Drop(files, p, action);
}

}  // namespace

// ---- The views hand their input to the viewer -----------------------------------------------------------------

void TViewerListView::mousePressEvent(QMouseEvent* Event)
{
    // True means the viewer has done the marking itself. The base class must then not see the
    // press, or its own Shift selection would replace the range.
    if (FViewer->ListView1MouseDown(Event->button(), Event->modifiers(), Event->position().toPoint())) {
        Event->accept();
        return;
    }
    TCollectionListView::mousePressEvent(Event);
}

void TViewerListView::keyPressEvent(QKeyEvent* Event)
{
    // The base handler goes along as a callback because some keys need work both before and after
    // it. ListView1KeyDown returns false only on paths where it has not called it, so the base
    // sees a key at most once.
    if (!FViewer->ListView1KeyDown(Event, [this, Event] { TCollectionListView::keyPressEvent(Event); }))
        TCollectionListView::keyPressEvent(Event);
}

bool TViewerListView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event)
{
    // Qt calls edit with CurrentChanged when the focus moves and with NoEditTriggers for calls
    // that are no user request to edit. Those pass without asking the viewer; for other triggers
    // its veto keeps the editor closed.
    if (Trigger != NoEditTriggers && Trigger != CurrentChanged && !FViewer->ListView1Editing(Index.row()))
        return false;
    return TCollectionListView::edit(Index, Trigger, Event);
}

void TViewerListView::startDrag(Qt::DropActions Actions) { StartFileDrag(this, FViewer, Actions); }
void TViewerListView::dragEnterEvent(QDragEnterEvent* Event) { ListDragEnter(FViewer, Event); }
// The question is asked again on each move, because the answer for another viewer's drag depends
// on the row under the pointer.
void TViewerListView::dragMoveEvent(QDragMoveEvent* Event) { ListDragEnter(FViewer, Event); }
void TViewerListView::dropEvent(QDropEvent* Event) { ListDrop(FViewer, Event); }

// The report view repeats the list view's forwarding with QTreeView as its base, so a change to
// one set of handlers belongs in the other as well.
void TViewerReportView::mousePressEvent(QMouseEvent* Event)
{
    if (FViewer->ListView1MouseDown(Event->button(), Event->modifiers(), Event->position().toPoint())) {
        Event->accept();
        return;
    }
    QTreeView::mousePressEvent(Event);
}

void TViewerReportView::keyPressEvent(QKeyEvent* Event)
{
    if (!FViewer->ListView1KeyDown(Event, [this, Event] { QTreeView::keyPressEvent(Event); }))
        QTreeView::keyPressEvent(Event);
}

bool TViewerReportView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event)
{
    if (Trigger != NoEditTriggers && Trigger != CurrentChanged && !FViewer->ListView1Editing(Index.row()))
        return false;
    return QTreeView::edit(Index, Trigger, Event);
}

void TViewerReportView::startDrag(Qt::DropActions Actions) { StartFileDrag(this, FViewer, Actions); }
void TViewerReportView::dragEnterEvent(QDragEnterEvent* Event) { ListDragEnter(FViewer, Event); }
void TViewerReportView::dragMoveEvent(QDragMoveEvent* Event) { ListDragEnter(FViewer, Event); }
void TViewerReportView::dropEvent(QDropEvent* Event) { ListDrop(FViewer, Event); }

// ---- Wiring ---------------------------------------------------------------------------------------------------

void TfraCollectionViewer::CreateInput()
{
    // Both views get the same settings, so input behaves alike whichever one is active. The casts
    // give the braced list a single element type.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1), static_cast<QAbstractItemView*>(ReportView1)}) {
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        // A caption opens with the edit key or with a click on an item that is already selected; a
        // double click is left free.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        connect(view, &QWidget::customContextMenuRequested, this, &TfraCollectionViewer::ListView1ContextPopup);
    }
    // The handlers here read and set the focus through ListView1's selection model, even where
    // ActiveView does the hit test. Setting a model on a view replaces its selection model, so the
    // model must be in place before this connection.
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ListView1Change(); });
    ListView1->OnRefreshContent = TLVNotifyEvent::FromFunction([this](QObject*) { ListView1RefreshContent(); }, this);
    SetHandler(QStringLiteral("actAddImagesFromDisk"), [this] { actAddImagesFromDiskExecute(); });
    SetHandler(QStringLiteral("actAddFolderAsSubCollection"), [this] { actAddFolderAsSubCollectionExecute(); });
    // The strips are plain widgets without handlers of their own; the event filter catches their
    // drag events.
    for (QWidget* strip : {pnlScrollUp, pnlScrollDown}) {
        strip->setAcceptDrops(true);
        strip->installEventFilter(this);
    }
}

bool TfraCollectionViewer::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == pnlScrollUp || Watched == pnlScrollDown) {
        switch (Event->type()) {
        case QEvent::DragEnter:
            // Taken, so that the moves over the strip arrive; the drop itself is refused.
            static_cast<QDragEnterEvent*>(Event)->accept();
            return true;
        case QEvent::DragMove:
            ScrollStripDragOver(static_cast<QWidget*>(Watched));
            // Ignored after the scroll step, so that the pointer shows that nothing can be dropped
            // here.
            static_cast<QDragMoveEvent*>(Event)->ignore();
            return true;
        case QEvent::Drop:
            static_cast<QDropEvent*>(Event)->ignore();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

void TfraCollectionViewer::ScrollStripDragOver(QWidget* Strip)
{
    // One single step per move event, on whichever view is showing. triggerAction stays within the
    // bar's range, so nothing happens at either end.
    QScrollBar* bar = ActiveView()->verticalScrollBar();
    bar->triggerAction(Strip == pnlScrollUp ? QAbstractSlider::SliderSingleStepSub
                                            : QAbstractSlider::SliderSingleStepAdd);
}

void TfraCollectionViewer::Beep()
{
    if (BeepHook)
        BeepHook();
    else
        QApplication::beep();
}

void TfraCollectionViewer::SetModelModified()
{
    if (FModel) FModel->SetModified(true);
}

// ---- Focus, selection and the mouse -------------------------------------------------------------------------

void TfraCollectionViewer::ListView1Change()
{
    // While the list is dragging, focus changes are not reported. Otherwise the callbacks run when
    // the focused object differs from LastSelected, not when the row does: an image that moves
    // from row 3 to row 5 and keeps the focus is not announced again.
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    if (!current.isValid() || ListView1->Dragging()) return;
    TPersistent* object = ObjectAtIndex(current.row());
    if (object && object != LastSelected) {
        if (dynamic_cast<TImageItem*>(object)) {
            if (OnNewImageSelected) OnNewImageSelected(object);
        } else if (dynamic_cast<TImageCollection*>(object)) {
            if (OnNewCollectionSelected) OnNewCollectionSelected(object);
        }
        LastSelected = object;
        PostEndDrag();
    }
    UpdateActions();
}

void TfraCollectionViewer::MarkImageRange(TImageItem* From, TImageItem* To)
{
    // Both images must belong to CurrentCollection, which must not be null; the callers check
    // this. Marks set earlier stay, so callers who want just the range deselect first.
    TImageItems* images = CurrentCollection->Items();
    const int a = From->Index(), b = To->Index();
    // Works in either direction: From at index 7 and To at index 3 mark 3 to 7, both ends
    // included.
    for (int i = std::min(a, b); i <= std::max(a, b) && i < images->Count(); ++i) images->Items(i)->SetMarked(true);
    if (OnAddSelectedToCatalogTree) OnAddSelectedToCatalogTree(CurrentCollection);
    SyncSelection();
    ListModel->AllChanged();
    UpdateStatus();
}

bool TfraCollectionViewer::ListView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Point)
{
    const QModelIndex item = ActiveView()->indexAt(Point);
    // A press on empty space drops the selection whatever the button or modifier, and false still
    // lets the base class see the press.
    if (!item.isValid()) {
        actDeSelectAllExecute();
        return false;
    }
    if ((Button != Qt::LeftButton && Button != Qt::RightButton) || !(Shift & Qt::ShiftModifier)) return false;
    // Shift: a range of images from the first marked one, or (without one) the focus alone moves.
    auto* image = dynamic_cast<TImageItem*>(ObjectAtIndex(item.row()));
    // Fetched before the deselect below, which would leave no marked image to start the range
    // from.
    TImageItem* first = FirstMarkedImage();
    if (first && CurrentCollection && image) {
        actDeSelectAllExecute();
        MarkImageRange(first, image);
    }
    // NoUpdate moves the focus without touching the selection that SyncSelection has just set. The
    // resulting focus change still reaches ListView1Change.
    ListView1->selectionModel()->setCurrentIndex(ListModel->index(item.row(), 0), QItemSelectionModel::NoUpdate);
    return true;
}

QMenu* TfraCollectionViewer::PopupMenuAt(const QPoint& Point) const
{
    // A null object fails both casts, so empty space falls through to the menu of the collection
    // itself.
    const QModelIndex item = ActiveView()->indexAt(Point);
    TPersistent* object = item.isValid() ? ObjectAtIndex(item.row()) : nullptr;
    if (dynamic_cast<TImageItem*>(object)) return pmThumbImage;
    if (dynamic_cast<TImageCollection*>(object)) return pmSubCollection;
    return pmCollection;
}

void TfraCollectionViewer::ListView1ContextPopup(const QPoint& Point)
{
    QMenu* menu = PopupMenuAt(Point);
    const QModelIndex item = ActiveView()->indexAt(Point);
    if (TPersistent* object = item.isValid() ? ObjectAtIndex(item.row()) : nullptr) {
        if (auto* image = dynamic_cast<TImageItem*>(object)) {
            // An image that is already marked keeps the whole marked set, so the menu can act on
            // several images; an unmarked one becomes the selection.
            if (!image->Marked()) SelectImage(image);
            ListView1->selectionModel()->setCurrentIndex(ListModel->index(item.row(), 0), QItemSelectionModel::NoUpdate);
            // Called directly, because ListView1Change stays silent when the object under the
            // pointer is already LastSelected.
            if (OnNewImageSelected) OnNewImageSelected(image);
        } else if (auto* sub = dynamic_cast<TImageCollection*>(object)) {
            // The "Up" entry takes the focus but is not selected, which keeps it out of actions on
            // marked sub-collections.
            if (!sub->Marked() && sub != FUpEntry.get()) SelectSubCollection(sub);
            ListView1->selectionModel()->setCurrentIndex(ListModel->index(item.row(), 0), QItemSelectionModel::NoUpdate);
            if (OnNewCollectionSelected) OnNewCollectionSelected(sub);
        }
        LastSelected = object;
    }
    // Runs after the marks and LastSelected are set and before the menu opens, so the menu's
    // actions match the object that was clicked.
    UpdateActions();
    menu->popup(ActiveView()->viewport()->mapToGlobal(Point));
}

// ---- Keys -----------------------------------------------------------------------------------------------------

bool TfraCollectionViewer::ListView1KeyDown(QKeyEvent* Event, const std::function<void()>& Base)
{
    // While a caption is open the keys belong to the base class; an arrow must not move images
    // then.
    if (Editing()) return false;
    const int key = Event->key();
    // Drops other modifiers such as the keypad flag, since the tests below compare for equality.
    // Ctrl with Left on the keypad arrives as Control plus Keypad and has to count as Ctrl alone.
    const Qt::KeyboardModifiers mods =
        Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Escape) {
        Base();
        PostUpdateActions();
        return true;
    }
    // A plain F3 is consumed even when no image has the focus. With a modifier it is no move key
    // either and goes to the base class.
    if (key == Qt::Key_F3 && mods == Qt::NoModifier) {
        if (TImageItem* image = FocusedImage()) {
            FPreview->ClearCurrentFile();
            PreviewFileName = image->FileName;
            PostShowPreview();
        }
        return true;
    }
    // Plain arrows stay with the base class and its normal selection. Ctrl and Shift together
    // equal neither value, so that combination goes there too.
    if (!IsMoveKey(key) || (mods != Qt::ControlModifier && mods != Qt::ShiftModifier)) return false;

    // The view moves the focus; its own selection change is not copied into the marks.
    TImageItem* moving = mods == Qt::ControlModifier ? SingleMarkedImage() : nullptr;
    TImageItem* first = mods == Qt::ShiftModifier ? FirstMarkedImage() : nullptr;
    // The old value is put back instead of false, so that a sync already under way further up
    // stays protected.
    const bool syncing = FSyncing;
    FSyncing = true;
    Base();
    FSyncing = syncing;
    if (mods == Qt::ControlModifier && moving) {
        // Base has already moved the focus, so the focused row tells where the image should go.
        // This leaves the meaning of Page, Home and End to the view's own layout.
        TPersistent* target = ObjectAtIndex(ListView1->selectionModel()->currentIndex().row());
        // A sub-collection in focus stands for the front of the images. With Ctrl and Home the
        // image at index 4 goes to index 0; if it is already the first one, target equals moving
        // and nothing is moved.
        if (dynamic_cast<TImageCollection*>(target))
            target = CurrentCollection->Items()->Count() > 0 ? CurrentCollection->Items()->Items(0) : nullptr;
        if (target && target != moving) {
            MoveItem(moving, target, false);
            // Leaves the moved image as the sole mark, so the next Ctrl key finds it again through
            // SingleMarkedImage. This also runs when MoveItem refused, and takes the focus back
            // from the target to the image.
            CurrentCollection->Items()->UnMarkAll();
            CurrentCollection->SubFolders()->UnMarkAll();
            const int row = ListItemOf(moving);
            if (row >= 0) MarkAndFocus(row, moving);
            ListModel->AllChanged();
            UpdateStatus();
            return true;
        }
    } else if (mods == Qt::ShiftModifier) {
        TImageItem* focused = FocusedImage();
        if (first && focused) {
            actDeSelectAllExecute();
            MarkImageRange(first, focused);
            return true;
        }
    }
    // Reached when no move or range came about. Base may have changed the view's selection while
    // FSyncing held back the copying, so the unchanged marks are written over it.
    SyncSelection();
    return true;
}

// ---- Moving objects -------------------------------------------------------------------------------------------

void TfraCollectionViewer::MoveItem(TPersistent* Moving, TPersistent* Target, bool Into)
{
    TImageCollection* shown = CurrentCollection;
    if (shown && RefusedAsLocked(shown)) return;
    if (!ImageWriteRight()) {
        Beep();
        return;
    }
    // Comes before the indexes are read further down, so from and to are positions in the list
    // without a sort order.
    if (shown) SortImagesBy(csNone);
    if (!shown || !Moving || !Target) return;
    auto* image = dynamic_cast<TImageItem*>(Moving);
    auto* targetCollection = dynamic_cast<TImageCollection*>(Target);
    if (image && targetCollection) {
        // The key handler passes false, so an image enters a sub-collection by a drop and not by
        // an arrow key.
        if (!Into) return;
        TImageCollection* destination = Target == FUpEntry.get() ? shown->ParentCollection() : targetCollection;
        // Fetched before SetCollection, after which the record would name its new home.
        // OnItemReplaced needs the collection that was left.
        TImageCollection* left = CollectionOfRecord(*image);
        if (!destination || destination == left) return;
        if (shown->FromExplorer() && targetCollection->FromExplorer()) {
            // The file follows the record into the destination's folder; the user is asked before a file
            // there is replaced, and a refused or failed move leaves record and file where they were.
            const QString target =
                ImageTargetBesideSideFiles(QDir(destination->CollectionSource).filePath(image->FileNameOnly()));
            if (!target.isEmpty() && target != image->FileName) {
                // The key is taken while FileName still holds the old path, which is what the
                // catalogue knows the image by.
                const TMediumKey oldKey = TMediumKey::Of(image);
                if (!image->MoveFile(target, false)) return;
                image->FileName = target;
                if (FCatalog) {
                    // By now the file has moved, so a catalogue error is logged and the record
                    // still follows its file; turning back here would leave the record with the
                    // wrong folder.
                    try {
                        FCatalog->UpdateFileName(oldKey, target);
                    } catch (const Exception& e) {
                        qCWarning(lcShell) << "moving the catalogue's file name:" << e.Message();
                    }
                }
            }
        }
        // Unmarked first, so the image does not arrive marked in its new collection. SetCollection
        // takes it out of the shown list, which is why the rows are counted again below.
        image->SetMarked(false);
        image->SetCollection(destination->Items());
        if (OnItemReplaced) OnItemReplaced(image, left);
        SetModelModified();
        SetListCount();
        SyncSelection();
        return;
    }
    // The "Up" entry has no place in the order, so it can neither be moved nor serve as a
    // position.
    if (Moving == FUpEntry.get() || Target == FUpEntry.get()) return;
    auto* movingCollection = dynamic_cast<TImageCollection*>(Moving);
    auto* targetImage = dynamic_cast<TImageItem*>(Target);
    if ((image && !targetImage) || (movingCollection && !targetCollection)) return;
    auto* item = static_cast<TCollectionItem*>(dynamic_cast<TXOMObject*>(Moving));
    auto* place = static_cast<TCollectionItem*>(dynamic_cast<TXOMObject*>(Target));
    // An index has meaning within one list, so both objects must have the same owner.
    if (!item || !place || item->Collection() != place->Collection()) return;
    const int from = item->Index(), to = place->Index();
    item->SetIndex(to);
    if (image && OnItemReplaced) {
        // The objects between the two positions shift as well. Moving index 5 to 2 pushes 2, 3 and
        // 4 to 3, 4 and 5, so images 2 to 5 are reported.
        TImageItems* images = shown->Items();
        for (int i = std::min(from, to); i <= std::max(from, to) && i < images->Count(); ++i)
            OnItemReplaced(images->Items(i), shown);
    }
    SetModelModified();
    SyncSelection();
    ListModel->AllChanged();
}

// ---- Caption editing ------------------------------------------------------------------------------------------

bool TfraCollectionViewer::ListView1Editing(int Row)
{
    bool allowed = CurrentCollection && !CurrentCollection->Locked() && ImageWriteRight();
    // The "Up" entry blocks editing both as the single marked sub-collection and, below, as the
    // row itself.
    if (allowed)
        if (TImageCollection* single = SingleMarkedSubCollection(); single && single->UpToParentEntry) allowed = false;
    TPersistent* object = ObjectAtIndex(Row);
    if (object == FUpEntry.get() || (dynamic_cast<TImageCollection*>(object) &&
                                     static_cast<TImageCollection*>(object)->UpToParentEntry))
        allowed = false;
    // Posted whatever the answer, since a refused request can leave the actions out of date too. A
    // row without an object is refused in the return.
    PostUpdateActions();
    return allowed && object;
}

QString TfraCollectionViewer::EditText(int Row) const
{
    // An image is edited under its file name without the folder, and the typed text comes back
    // through ListView1Edited.
    TPersistent* object = ObjectAtIndex(Row);
    if (auto* image = dynamic_cast<TImageItem*>(object)) return image->FileNameOnly();
    if (auto* collection = dynamic_cast<TImageCollection*>(object)) return collection->CollectionName;
    return QString();
}

bool TfraCollectionViewer::RefusedName(const QString& Folder, const QString& Typed, const QString& Name)
{
    // Typed is tested as well as Name because an added suffix can hide a bad entry: ".." typed for
    // a .jpg file becomes "...jpg", which is no longer "..". Refusing "/" keeps the target inside
    // Folder.
    auto unusable = [](const QString& N) {
        return N.isEmpty() || N == QLatin1String(".") || N == QLatin1String("..") || N.contains(QLatin1Char('/')) ||
               !IsValidFileName(N);
    };
    QString why;
    // isSymLink is needed beside exists, which follows the link and is false when the link's
    // target is gone.
    if (unusable(Typed) || unusable(Name))
        why = Format(Tr("The name \"%s\" can not be used for a file or folder."), {Typed});
    else if (const QFileInfo target(QDir(Folder).filePath(Name)); target.exists() || target.isSymLink())
        why = Format(Tr("A file or folder named \"%s\" exists already."), {Name});
    if (why.isEmpty()) return false;
    Inform(why);
    return true;
}

bool TfraCollectionViewer::RefusedForSideFiles(const QString& Source, const QString& Target)
{
    // A side file that both names share is the image's own and must not block the rename. The
    // first foreign one ends the search, so the user gets one message.
    const QStringList own = TImageItem::SideFilesOf(Source);
    for (const QString& side : TImageItem::SideFilesOf(Target)) {
        if (own.contains(side)) continue;
        Inform(Format(Tr("A file or folder named \"%s\" exists already."), {QFileInfo(side).fileName()}));
        return true;
    }
    return false;
}

void TfraCollectionViewer::ListView1Edited(TPersistent* Object, const QString& Text)
{
    if (auto* image = dynamic_cast<TImageItem*>(Object)) {
        // The caption changes at once and stays, whether or not the file on disk is renamed
        // afterwards.
        image->SetImageName(Text);
        if (OnItemUpdated) OnItemUpdated(image);
        if (CurrentCollection && CurrentCollection->FromExplorer() &&
            AskOnce(QStringLiteral("renPhysical"), Tr("Do you want to rename the file on disk also?"), {mbYes, mbNo},
                    mrNone) == mrYes) {
            const QFileInfo old(image->FileName);
            const QString suffix = old.suffix().isEmpty() ? QString() : QLatin1Char('.') + old.suffix();
            // Keeps the file's type when the user leaves it out: for cat.jpg, "dog" becomes
            // dog.jpg, while "dog.JPG" is taken as typed.
            const QString name =
                suffix.isEmpty() || Text.endsWith(suffix, Qt::CaseInsensitive) ? Text : Text + suffix;
            // The checks run from left to right and stop at the first refusal. An unchanged name
            // ends it without a message.
            if (name != old.fileName() && !RefusedName(old.path(), Text, name) &&
                !RefusedForSideFiles(image->FileName, QDir(old.path()).filePath(name))) {
                const QString target = QDir(old.path()).filePath(name);
                // FileName follows after a successful rename, so a failure leaves the record
                // pointing at the file that still exists.
                if (image->RenameFile(target)) {
                    image->FileName = target;
                    if (OnItemUpdated) OnItemUpdated(image);
                    // Written once FileName holds the new path. A failure is logged and the rename
                    // stands.
                    try {
                        image->WriteXMP();
                    } catch (const Exception& e) {
                        qCWarning(lcShell) << "writing the XMP data of" << target << ":" << e.Message();
                    }
                }
            }
        }
    } else if (auto* collection = dynamic_cast<TImageCollection*>(Object)) {
        collection->CollectionName = Text;
        if (collection->FromExplorer() && !collection->CollectionSource.isEmpty() &&
            AskOnce(QStringLiteral("renPhysicalFolder"), Tr("Do you want to rename the folder on disk also?"),
                    {mbYes, mbNo}, mrNone) == mrYes) {
            const QFileInfo old(collection->CollectionSource);
            // A folder has no suffix to add, so the typed text serves as both arguments.
            if (Text != old.fileName() && !RefusedName(old.path(), Text, Text)) {
                const QString target = QDir(old.path()).filePath(Text);
                if (kvRenameFolder(collection->CollectionSource, target)) collection->CollectionSource = target;
            }
        }
        // Reported even when the folder kept its name, since the caption has changed in either
        // case.
        if (OnCollectionChanged) OnCollectionChanged(TQtObjectRef::Of(this), collection);
    }
    PostUpdateActions();
}

void TfraCollectionViewer::ListView1RefreshContent() { RefreshList(false, false); }

void TfraCollectionViewer::ListView1PrepareDelete(TPersistent* Object)
{
    // LastSelected is a bare pointer used for comparison. Left in place, it could match a new
    // object at the same address, which would then not be announced.
    if (!Object || !CurrentCollection) return;
    // The rows are computed from the collection: the object is forgotten, the list counted again and the
    // marks copied into the views.
    if (LastSelected == Object) LastSelected = nullptr;
    SetListCount();
    SyncSelection();
    ActiveView()->viewport()->update();
}

// ---- Dragging out ---------------------------------------------------------------------------------------------

QStringList TfraCollectionViewer::DragFileList()
{
    QStringList files;
    TImageCollection* c = CurrentCollection;
    if (!c) return files;
    TImageItems* images = c->Items();
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* image = images->Items(i);
        // In a folder collection an image that is not loaded is left out; in other collections the
        // mark is enough.
        if (image->Marked() && (!c->FromExplorer() || image->MediumLoaded())) files << image->FileName;
    }
    TImageCollections* subs = c->SubFolders();
    for (int i = 0; i < subs->Count(); ++i) {
        TImageCollection* sub = subs->Items(i);
        if (!sub->Marked() || sub == FUpEntry.get() || sub->UpToParentEntry) continue;
        // A folder goes out as one path. Other sub-collections have no folder to give, so their
        // loaded images go instead, marked or not: three images with two loaded give two files.
        if (sub->FromExplorer()) {
            if (!sub->CollectionSource.isEmpty()) files << sub->CollectionSource;
            continue;
        }
        for (int k = 0; k < sub->Items()->Count(); ++k)
            if (TImageItem* image = sub->Items()->Items(k); image->MediumLoaded()) files << image->FileName;
    }
    return files;
}

bool TfraCollectionViewer::DropFileSource1Drop(const QStringList& Files)
{
    // Availability is checked for a single file alone. A path that FindFile does not know, such as
    // a dragged folder, passes.
    if (Files.size() != 1) return !Files.isEmpty();
    TImageItem* image = CurrentCollection ? CurrentCollection->FindFile(Files.first()) : nullptr;
    return !image || MediumAvailable(image);
}

// ---- Dropping -------------------------------------------------------------------------------------------------

bool TfraCollectionViewer::AcceptsListDrag(QObject* Source, const QPoint& Point) const
{
    // The source is null when the drag comes from another application, so those drags are handled
    // by their files.
    if (!Source || !IsCollectionList(Source) || !AcceptForeignDragDrop) return false;
    TfraCollectionViewer* from = ViewerOfList(Source);
    return from && from != this && !ActiveView()->indexAt(Point).isValid();
}

void TfraCollectionViewer::ListView1DragDrop(TfraCollectionViewer* Source)
{
    if (!Source || !Source->CurrentCollection) return;
    TImageCollection* from = Source->CurrentCollection;
    // Images are added here by file name; the source viewer's records and marks are left as they
    // are.
    for (int i = 0; i < from->Items()->Count(); ++i)
        if (TImageItem* image = from->Items()->Items(i); image->Marked()) AddImageByFileName(image->FileName);
    // Sub-collections are not taken over; each marked one gives a beep.
    for (int i = 0; i < from->SubFolders()->Count(); ++i)
        if (from->SubFolders()->Items(i)->Marked()) Beep();
    RefreshList(false, false);
    update();
}

void TfraCollectionViewer::DropFileTarget1Drop(const QStringList& Files, const QPoint& Point, Qt::DropAction Action)
{
    TImageCollection* c = CurrentCollection;
    // Lock and rights are settled before the drop position matters, so a refusal changes nothing.
    if (!c || RefusedAsLocked(c)) return;
    if (c->FromCatalog() && !CatalogWriteRight()) {
        Inform(Tr("You have no permissions to write to the catalog."));
        return;
    }
    if (!ImageWriteRight()) {
        Inform(Tr("You have no permissions to write images."));
        return;
    }
    const QModelIndex item = ActiveView()->indexAt(Point);
    // Row -1 tells ImportDroppedFiles that the drop hit empty space. A folder collection imports
    // even over an item.
    if (!item.isValid() || c->FromExplorer()) {
        ImportDroppedFiles(item.isValid() ? item.row() : -1, Files, Action);
        return;
    }
    // Onto an item of a gallery: the marked images move onto it (into it when it is a sub-collection).
    TPersistent* target = ObjectAtIndex(item.row());
    // Collected before the first move, because MoveItem takes images out of this list or reorders
    // it, and a loop over the live list would miss some. A target that is itself marked is skipped
    // below.
    QList<TImageItem*> marked;
    for (int i = 0; i < c->Items()->Count(); ++i)
        if (c->Items()->Items(i)->Marked()) marked << c->Items()->Items(i);
    for (int i = marked.size() - 1; i >= 0; --i)
        if (marked[i] != target) MoveItem(marked[i], target, true);
    SetListCount();
    SyncSelection();
    ActiveView()->viewport()->update();
}

}  // namespace brs
