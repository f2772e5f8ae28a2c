// The catalogue tree's commands that change the catalogue or export from it: the node boxes, new, edit, delete
// and move of labels, file drops, copy and paste of a selection's labels, Purge to XMP, reading folders and
// the watched folders, and the disc backup.

#include "ufCatalogTree.h"

#include "dialogCatalogItem.h"
#include "dialogCatalogProps.h"
#include "uLabelCommands.h"
#include "uParamTreeView.h"

#include "model/uImageSave.h"
#include "shell/dialogBurner.h"
#include "shell/uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/core/EnMisc.h"
#include "metadata/uXMP.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <cmath>

namespace brs {

namespace {

// Translation happens at the call, not once at start-up, so a text built here follows the language
// that TranslateText serves at that moment.
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
QString NoWriteRight() { return Tr("You have no permissions to write to the catalog."); }
// The mime type tells a drag of a tree node from a drag of files. TreeDragOver and TreeDragDrop
// both test it before they look at file URLs, and both also require the drag to come from this
// very tree, since a node means nothing to another one.
const QString NodeMimeType = QStringLiteral("application/x-brisval-catalog-node");
const QString XapNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");
// The three items of a copied selection; the first carries the labels.
const char* const TransferGUIDs[] = {"{30D14E06-B328-4679-8277-2C9DEC94E4BC}", "{7425DDF2-D6D0-4CC1-AF29-8D2B60FD2C10}",
                                     "{53E19073-9240-483B-A13C-BB296CDA84C8}"};

// Halves away from zero (the uncatalogued reading's percentage is rounded so).
int RoundHalfAwayFromZero(double Value)
{
    // Adding a half to the magnitude and taking the floor rounds both signs alike: 12.5 gives
    // floor(13.0) = 13, and -12.5 gives -13. Going through floor on the raw negative value would
    // give -12.
    return int(Value < 0 ? -std::floor(-Value + 0.5) : std::floor(Value + 0.5));
}

// An image record of an existing file with its file information read (KeepMetadata: the quick form).
TOwnedPtr<TImageItem> ImageOf(const QString& FileName, bool KeepMetadata)
{
    // The caller receives ownership of the record, which has no parent collection and lives only
    // as long as the returned pointer. FileName must be set before UpdateFileInfo, which takes no
    // name of its own.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    image->UpdateFileInfo(KeepMetadata);
    return image;
}

// The progress texts are markup with line breaks and bold parts, so a file name must be escaped
// before it is joined to them. Otherwise an ampersand or an angle bracket in a name would be read
// as markup.
QString FileNameOnly(const QString& FileName) { return NodeHtmlEscaped(QFileInfo(FileName).fileName()); }

}  // namespace

// The dialog is created even when Show is false, so callers can use the pointer without a null
// test. OnProgressMade runs before the dialog is shown, which lets a handler connect to it ahead
// of any work. The frame is its parent, but the returned pointer normally destroys it first, when
// the command's scope ends.
std::unique_ptr<TdlgProgress> TfraCatalogTree::NewProgress(bool Show)
{
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    if (OnProgressMade) OnProgressMade(progress.get());
    if (Show) {
        progress->show();
        // This lets the dialog paint before the caller starts work that blocks the GUI thread.
        // Other queued events run here too, so state read before the call may have changed when it
        // returns.
        QCoreApplication::processEvents();
    }
    return progress;
}

// With Shown false the loop neither touches the dialog nor asks for a cancel, so it goes over the
// whole selection. With Shown true the cancel is asked after an image has been written. That image
// is therefore complete, the ones behind it keep their old metadata, and the assignment already
// made in the catalogue stays.
void TfraCatalogTree::WriteSelectedToXMP(TdlgProgress* Progress, bool Shown)
{
    if (Shown) {
        Progress->pbCancel->show();
        Progress->Animate1->hide();
        Progress->pbProgress->show();
        Progress->SetMax(FSelectedItems->Count());
        Progress->SetPos(0);
    }
    for (int i = 0; i < FSelectedItems->Count(); ++i) {
        TCatalogItem* item = FSelectedItems->Items(i);
        if (Shown) {
            Progress->SetPos(i + 1);
            Progress->SetProgressText(Tr("Auto storing assigments to XMP/IPTC...") + QStringLiteral("<br><br>") +
                                      FileNameOnly(item->FileName));
        }
        FModel->WriteItemToXMP(item, true);
        if (Shown && Progress->Cancel()) break;
    }
}

// ---- The node boxes --------------------------------------------------------------------------------------

void TfraCatalogTree::CheckBoxClick(QTreeWidgetItem* Node, const QString& Param, Qt::KeyboardModifiers Modifiers)
{
    // The node's data decides the kind of box: a label or a rating. Both pointers are null for a
    // category or the sentinel node, and such a click is ignored before the rights are even
    // checked.
    TPersistent* data = NodeData(Node);
    auto* label = dynamic_cast<TCatalogItemProp*>(data);
    auto* rating = dynamic_cast<TRatingObject*>(data);
    if (!label && !rating) return;
    if (!MayWrite()) {
        Say(NoWriteRight());
        return;
    }
    // The parameter names the state the box showed when it was clicked: c becomes 1, h becomes 0
    // and anything else -1. A click on -1 assigns, a click on 1 removes. A click on 0 also
    // removes, unless Ctrl is held with a label, which then goes to all selected images.
    const int state = Param == QLatin1String("c") ? 1 : Param == QLatin1String("h") ? 0 : -1;
    const THourglassScope hourglass;
    std::unique_ptr<TdlgProgress> progress = NewProgress(StoreAsXMP);
    // The assignment itself cannot be interrupted, so its button is hidden. WriteSelectedToXMP
    // shows it again for the part that asks for a cancel after each image.
    progress->pbCancel->hide();
    // The stored selection is brought up to date only after NewProgress, because the events
    // handled there can change the selection. Doing it earlier could link the label to a list that
    // is already out of date.
    if (label) {
        // The links go through the catalogue's list of the selection: it holds the selection as it is now.
        EnsureTempListStored();
        // Only this condition leads to adding. For example, state 0 without Ctrl falls to the
        // removal, and so does state 1 whatever keys are held.
        if (state == -1 || (state == 0 && (Modifiers & Qt::ControlModifier))) {
            if (StoreAsXMP) progress->SetProgressText(Tr("Assigning label(s) to selected image(s)..."));
            FModel->AddPropToItems(FSelectedItems.get(), label);
        } else {
            if (StoreAsXMP) progress->SetProgressText(Tr("Removing label(s) from selected image(s)..."));
            FModel->DeletePropFromItems(FSelectedItems.get(), label);
        }
        LabelsOfSelectionChanged();
        if (StoreAsXMP) WriteSelectedToXMP(progress.get(), true);
        // The same label can appear at several places of the tree, each node perhaps with its own
        // object, so nodes are matched by GUID and not by pointer. Each match is drawn again
        // without starting a count and without its children or ancestors.
        const QString guid = label->GUID();
        for (QTreeWidgetItem* node = tvCatalog->LastNode(); node; node = TParamTreeView::PrevNode(node))
            if (auto* shown = dynamic_cast<TCatalogItemProp*>(NodeData(node)); shown && shown->GUID() == guid)
                RenderLabelNode(node, shown, -1, false, false, false);
        if (OnPropChanged) OnPropChanged(label);
    } else {
        // An item's ImageDescription is used here as a comma list of rating digits. With the list
        // 1,3 a click on the set box of rating 3 leaves 1, and a click on the unset box of rating
        // 5 gives 1,3,5.
        const QString digit = QString::number(rating->Value);
        for (int i = 0; i < FSelectedItems->Count(); ++i) {
            TCatalogItem* item = FSelectedItems->Items(i);
            // The edit is made on a copy and handed back through SetImageDescription, and the item
            // is then stored. The index test keeps a digit from being added twice and makes
            // removal from an image without the digit a no-op.
            TOwnedPtr<TStringList> scratch(NewObject<TStringList>());
            scratch->SetCommaText(item->ImageDescription()->CommaText());
            const int at = scratch->IndexOf(digit);
            if (state == -1 && at < 0) scratch->Add(digit);
            if (state != -1 && at >= 0) scratch->Delete(at);
            item->SetImageDescription(scratch.get());
            FModel->StoreItemToDataBase(item, false);
        }
        RenderRatingNode(Node, rating, -1, true);
    }
}

// ---- New, edit, delete -----------------------------------------------------------------------------------

void TfraCatalogTree::NewProp()
{
    if (!HasCatalog()) return;
    TCatalogItemProps* list = SelectedCategory(false);
    // SelectedGUID supplies the parent of the new label, which is the selected category or label,
    // while the list is the category that holds it in memory. Without either of them, or without a
    // current node, nothing has been created yet and the command simply ends.
    const QString parent = SelectedGUID();
    QTreeWidgetItem* node = tvCatalog->currentItem();
    if (!list || parent.isEmpty() || !node) return;
    TCatalogItemProp* made = FModel->AddPropToProps(list, parent);
    FModel->StorePropToDatabase(made, parent, true);
    list->Changed = true;
    // The GUID is copied because expanding the node fills the list anew, after which the pointer
    // to the new label may no longer be valid. The label is looked up again by this GUID below.
    const QString guid = made->GUID();
    // The node must be marked as having children before it is expanded, as it may have been a leaf
    // until now. A node that is already open would send no expanding signal, so in that case
    // TreeExpanding is called directly.
    TParamTreeView::SetHasChildren(node, true);
    // Expanding reads the children again from the catalogue (the list is filled anew).
    if (node->isExpanded()) TreeExpanding(node);
    else node->setExpanded(true);
    TCatalogItemProp* label = list->FindPropByGUID(guid, false);
    QTreeWidgetItem* labelNode = FindNodeByData(label);
    if (!label || !labelNode) return;
    tvCatalog->clearSelection();
    tvCatalog->setCurrentItem(labelNode);
    tvCatalog->viewport()->update();
    // The label was stored before the dialog opened, so a cancelled dialog or a refused name has
    // to take it back. The node goes first because it refers to the label that DeleteProp then
    // removes.
    if (!EditNode(labelNode)) {
        delete labelNode;
        FModel->DeleteProp(label);
    }
}

bool TfraCatalogTree::EditNode(QTreeWidgetItem* Node)
{
    if (!Node || !HasCatalog()) return false;
    TPersistent* data = NodeData(Node);
    // A category is edited on the dialog's own copy and written back only when accepted, so a
    // cancel leaves name and privacy untouched. This branch returns by itself and does not reach
    // the queued end of a drag below.
    if (auto* category = dynamic_cast<TCatalogItemProps*>(data)) {
        std::unique_ptr<TdlgCatalogProps> dialog(NewForm<TdlgCatalogProps>(this));
        dialog->Props()->SetName(category->Name());
        dialog->Props()->IsPrivate = category->IsPrivate;
        dialog->ShowValues();
        const int result = ExecCatalogProps ? ExecCatalogProps(dialog.get()) : dialog->exec();
        if (result != QDialog::Accepted) return false;
        category->SetName(dialog->Props()->Name());
        category->IsPrivate = dialog->Props()->IsPrivate;
        FModel->StorePropsToDatabase(category);
        RenderNode(Node, true, -1, false, false);
        tvCatalog->viewport()->update();
        return true;
    }
    auto* label = dynamic_cast<TCatalogItemProp*>(data);
    // The label's collection is needed to mark it as changed later, so a label outside a list is
    // refused. The unlabelled marker is refused as well, since it must keep its fixed meaning.
    auto* list = label ? dynamic_cast<TCatalogItemProps*>(label->Collection()) : nullptr;
    if (!label || !list || label->GUID() == FModel->UnProppedGUID()) return false;
    bool stored = false;
    {
        std::unique_ptr<TdlgCatalogItem> dialog(NewForm<TdlgCatalogItem>(this));
        dialog->SetCatalog(FModel.get());
        dialog->Prop()->Assign(label);
        dialog->SetItem(nullptr);
        const QString parent = FModel->PropParentGUID(label);
        dialog->SetParentGUID(parent);
        dialog->SetStoreDirect(false);
        const int result = ExecCatalogItem ? ExecCatalogItem(dialog.get()) : dialog->exec();
        if (result == QDialog::Accepted) {
            // A name is refused when it is blank, longer than MaxLabelNameLength or already used
            // under the same parent. The label itself is passed along so that keeping its own name
            // does not count as a duplicate. After a refusal the result is false, which makes
            // NewProp remove the label it had just created.
            const QString& name = dialog->Prop()->PropName;
            if (name.trimmed().isEmpty() || name.size() > MaxLabelNameLength ||
                FModel->IsExistingPropName(parent, name, label)) {
                MessageDlg(Tr("Invalid or duplicate name specified."), mtError, {mbOK});
            } else {
                StoreEditedLabel(Node, label, parent, dialog->Prop());
                list->Changed = true;
                RenderNode(Node, false, -1, false, false);
                tvCatalog->viewport()->update();
                stored = true;
            }
        }
    }
    // The end of the drag is queued after the dialog has been destroyed, on acceptance and cancel
    // alike, because opening a dialog from the tree can leave a mouse press behind that would be
    // taken for a drag.
    PostEndTreeDrag();
    return stored;
}

// The edited tree is matched against the catalogue by GUID, one level per call. If the catalogue
// holds the sub-labels A and B and the edited label holds A and C, then B is deleted, A is
// updated, C is added, and the call repeats itself for A and C.
void TfraCatalogTree::StoreEditedLabel(QTreeWidgetItem* Node, TCatalogItemProp* Label, const QString& ParentGUID,
                                       TCatalogItemProp* Edited)
{
    if (!Label || !Edited) return;
    // The label's own values; its sub-labels follow below, one by one.
    Label->PropName = Edited->PropName;
    Label->PropValue = Edited->PropValue;
    Label->Quick = Edited->Quick;
    FModel->StorePropToDatabase(Label, ParentGUID, false);
    // The present sub-labels are read from the catalogue and not from the label in memory, whose
    // own list may not have been filled if the node was never expanded.
    TOwnedPtr<TCatalogItemProps> stored(NewObject<TCatalogItemProps>());
    FModel->EnumPropsForParent(Label->GUID(), stored.get(), false);
    TCatalogItemProps* edited = Edited->SubProps();
    // The loop runs backwards so that an entry leaving the list during its deletion does not shift
    // the ones still to be visited. FindNodeByGUID may find no node, and deleting a null pointer
    // does nothing.
    for (int i = stored->Count() - 1; i >= 0; --i) {
        TCatalogItemProp* old = stored->Items(i);
        if (edited->FindPropByGUID(old->GUID(), false)) continue;
        delete FindNodeByGUID(old->GUID());
        FModel->DeleteProp(old);
    }
    for (int i = edited->Count() - 1; i >= 0; --i) {
        TCatalogItemProp* sub = edited->Items(i);
        TCatalogItemProp* target = stored->FindPropByGUID(sub->GUID(), false);
        QTreeWidgetItem* subNode = nullptr;
        if (target) {
            // This stores the sub-label with the values it was read with, under this parent. Its
            // edited values follow in the recursive call below, which copies them from the
            // dialog's version and stores it once more.
            FModel->StorePropToDatabase(target, Label->GUID(), true);
            subNode = FindNodeByGUID(target->GUID());
        } else {
            target = static_cast<TCatalogItemProp*>(sub->CopyTo(Label->SubProps()));
            // The copy brings its own sub-labels along, but they are emptied here because the
            // recursive call adds them one by one. Left in place they would be there twice in
            // memory.
            target->SubProps()->Clear();
            FModel->StorePropToDatabase(target, Label->GUID(), true);
            if (Node) {
                subNode = AddNode(Node, NodeHtmlEscaped(target->PropName), target);
                RenderLabelNode(subNode, target, -1, ShowCount, false, false);
            }
        }
        // The sub-node may be null when that level is not shown in the tree. The recursion then
        // still stores everything but adds no nodes.
        StoreEditedLabel(subNode, target, Label->GUID(), sub);
    }
}

void TfraCatalogTree::DeleteProp()
{
    TCatalogItemProp* label = SelectedLabel();
    if (!HasCatalog() || !label || label->GUID() == FModel->UnProppedGUID()) return;
    if (Ask(Format(Tr("Are you sure you want to delete item %s?"), {label->PropName}), {mbYes, mbNo}) != mrYes) return;
    // PhotoCount is -1 while no count is known, and only then is the catalogue asked. A known 0 is
    // used as it is, so an unused label needs one confirmation and an assigned one needs two.
    const int count = label->PhotoCount >= 0 ? label->PhotoCount : FModel->CountPhotosForProp(label);
    if (count > 0 &&
        Ask(Format(Tr("This item is assigned to %s image(s). Deleting the item will remove it from all images."),
                   {QString::number(count)}) +
                QStringLiteral("\r\n\r\n") + Tr("Are you sure you want to continue?"),
            {mbYes, mbNo}) != mrYes)
        return;
    const THourglassScope hourglass;
    const QString guid = label->GUID();
    // From the last to the first, so a node's descendants go before it.
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItem* node = tvCatalog->FirstNode(); node; node = TParamTreeView::NextNode(node))
        if (auto* shown = dynamic_cast<TCatalogItemProp*>(NodeData(node)); shown && shown->GUID() == guid) nodes << node;
    // Deleting a tree item also deletes its children. Going from the front could therefore leave
    // pointers in the list to nodes already destroyed with their parent.
    for (int i = nodes.size() - 1; i >= 0; --i) delete nodes[i];
    // The label is deleted after its nodes, since they refer to it and could be painted or read in
    // between.
    FModel->DeleteProp(label);
}

// ---- Moving labels and dropping files --------------------------------------------------------------------

bool TfraCatalogTree::AcceptsLabelDrop(QTreeWidgetItem* Target) const
{
    // The dragged label is taken from the current node and not from the drag's data. Top-level
    // nodes have no parent and cannot be moved.
    QTreeWidgetItem* dragged = tvCatalog->currentItem();
    if (!Target || !dragged || dragged == Target || !dragged->parent() || !NodeData(dragged) || !NodeData(Target))
        return false;
    auto* label = dynamic_cast<TCatalogItemProp*>(NodeData(dragged));
    // The unlabelled marker is no label of the tree: it is never moved, nor is anything moved into it.
    if (!label || label->GUID() == FModel->UnProppedGUID()) return false;
    // Only the categories registered with the model take labels. Other lists shown as nodes, such
    // as the quick labels or those of the selection, are of the same type but are no place to
    // store a label in.
    if (auto* category = dynamic_cast<TCatalogItemProps*>(NodeData(Target))) {
        for (TCatalogItemProps* registered : FModel->Categories())
            if (registered == category) return true;
        return false;
    }
    auto* target = dynamic_cast<TCatalogItemProp*>(NodeData(Target));
    // The comparison by GUID also catches the same label shown at another place of the tree, which
    // the node comparison above would let through. The last test refuses a target below the label
    // itself, as such a move would close the branch into a ring.
    if (!target || target->GUID() == FModel->UnProppedGUID() || target->GUID() == label->GUID()) return false;
    return !FModel->PropIsParentOf(label, target);
}

void TfraCatalogTree::MoveLabel(QTreeWidgetItem* Target)
{
    if (!AcceptsLabelDrop(Target)) return;
    QTreeWidgetItem* draggedNode = tvCatalog->currentItem();
    // The plain casts here and below rest on AcceptsLabelDrop, which has just established that the
    // dragged node holds a label and that the target holds either a category or a label.
    auto* label = static_cast<TCatalogItemProp*>(NodeData(draggedNode));
    TCatalogItemProps* destination;
    QString parent;
    if (auto* category = dynamic_cast<TCatalogItemProps*>(NodeData(Target))) {
        destination = category;
        parent = category->GUID();
    } else {
        auto* target = static_cast<TCatalogItemProp*>(NodeData(Target));
        destination = target->SubProps();
        parent = target->GUID();
    }
    // The order matters: the label first changes its list in memory, then its new parent is
    // stored, and then a new node is made from the old node's text. Only after that may the old
    // node be deleted.
    label->MoveTo(destination);
    FModel->StorePropToDatabase(label, parent, true);
    QTreeWidgetItem* node = AddNode(Target, TParamTreeView::NodeText(draggedNode), label);
    // The old node's children are not carried over. The new node is only marked as having some if
    // the catalogue knows sub-labels.
    TParamTreeView::SetHasChildren(node, FModel->PropHasSubs(label) > 0);
    RenderNode(node, true, -1, false, false);
    TParamTreeView::SetHasChildren(Target, true);
    delete draggedNode;
    tvCatalog->setCurrentItem(node);
    tvCatalog->viewport()->update();
}

void TfraCatalogTree::TrackDragOver(QTreeWidgetItem* Node)
{
    // The timer restarts only when the pointer reaches another node. Drag events keep coming while
    // the mouse moves within one node, and restarting on each of them would keep the branch from
    // opening.
    if (Node != DragOverNode) {
        DragOverTimer->stop();
        DragOverNode = Node;
        DragOverTimer->start();
    }
}

void TfraCatalogTree::DragOverTimerFired()
{
    DragOverTimer->stop();
    QTreeWidgetItem* node = DragOverNode;
    // The remembered node may have been deleted since the timer was started, for instance by a
    // refresh. It is only compared with the nodes now in the tree and used once it has been found
    // among them.
    for (QTreeWidgetItem* n = tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n)) {
        if (n != node) continue;
        if (TParamTreeView::HasChildren(n) && !n->isExpanded()) n->setExpanded(true);
        tvCatalog->viewport()->update();
        return;
    }
}

bool TfraCatalogTree::TreeDragOver(QDragMoveEvent* Event)
{
    QTreeWidgetItem* node = tvCatalog->itemAt(Event->position().toPoint());
    if (Event->mimeData()->hasFormat(NodeMimeType)) {
        if (!MayWrite() || Event->source() != tvCatalog) return false;
        // Hovering is tracked before the target is judged, so a closed branch opens even when its
        // own node refuses the drop, and the user can reach a node inside it.
        TrackDragOver(node);
        return AcceptsLabelDrop(node);
    }
    // Files are accepted over any node here. Whether the node can use them, and whether the user
    // may write, is decided by DropFiles at the drop.
    if (!Event->mimeData()->hasUrls() || !node) return false;
    TrackDragOver(node);
    tvCatalog->viewport()->update();
    return true;
}

void TfraCatalogTree::TreeDragDrop(QDropEvent* Event)
{
    QTreeWidgetItem* node = tvCatalog->itemAt(Event->position().toPoint());
    // The timer is stopped first, so that a branch does not spring open after the drop, when the
    // move may already have deleted the node it was started for.
    DragOverTimer->stop();
    if (Event->mimeData()->hasFormat(NodeMimeType)) {
        if (Event->source() == tvCatalog && MayWrite()) RunReported([&] { MoveLabel(node); });
        return;
    }
    QStringList files;
    for (const QUrl& url : Event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    RunReported([&] { DropFiles(node, files); });
}

void TfraCatalogTree::DropFiles(QTreeWidgetItem* Target, const QStringList& FileNames)
{
    if (!HasCatalog()) return;
    if (!MayWrite()) {
        Say(NoWriteRight());
        return;
    }
    if (!Target) return;
    TPersistent* data = NodeData(Target);
    if (auto* label = dynamic_cast<TCatalogItemProp*>(data)) {
        // For dropped files the model's option decides about writing metadata, not the frame's
        // StoreAsXMP. Without an image model nothing is written to the files.
        const bool storeXMP = ImageModel && ImageModel->Options()->CatalogStoreAsIPTC;
        for (const QString& fileName : FileNames) {
            if (!QFileInfo(fileName).isFile()) continue;
            TOwnedPtr<TImageItem> image = ImageOf(fileName, false);
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>());
            // A file new to the catalogue is added. If that yields no item, the main version of
            // the image is looked for, and a file with neither is skipped while the rest go on.
            if (!FModel->FindOrAddImageItem(image.get(), item.get(), false) &&
                !FModel->FindMainVersion(TMediumKey::Of(image.get()), item.get()))
                continue;
            FModel->AddPropToItem(item.get(), label, false, false);
            if (storeXMP) FModel->WriteItemToXMP(item.get(), true);
        }
    } else if (auto* rating = dynamic_cast<TRatingObject*>(data)) {
        TOwnedPtr<TXMP> xmp(NewObject<TXMP>(false));
        for (const QString& fileName : FileNames) {
            if (!QFileInfo(fileName).isFile()) continue;
            TOwnedPtr<TImageItem> image = ImageOf(fileName, false);
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>());
            // Unlike a label, a rating does not bring a file into the catalogue: one without an
            // item there is passed over.
            if (!FModel->FindItemCombined(TMediumKey::Of(image.get()), item.get(), true, phtNone)) continue;
            item->Rating = rating->Value;
            FModel->StoreItemToDataBase(item.get(), false);
            xmp->Load(image->XMPFileName(), image->ExifFileName(), image->CanUpdateExif());
            xmp->QuickSetProperty(XapNamespace, QStringLiteral("xap:Rating"), rating->Value);
            QString reason;
            // The rating is already stored in the catalogue at this point. A failed write to the
            // file is logged and changes neither that nor the treatment of the files that follow.
            if (!SaveXMPPacket(*xmp, image->XMPFileName(), image->ExifFileName(), image->CanUpdateExif(), &reason))
                qCWarning(lcShell) << "the rating was not written into" << fileName << ":" << reason;
        }
    } else {
        // Any other node takes no files, so there is nothing to refresh.
        return;
    }
    ScheduleRefresh(false);
}

// ---- Copy and paste of a selection's labels --------------------------------------------------------------

void TfraCatalogTree::CopySelections()
{
    if (!HasCatalog()) return;
    try {
        const THourglassScope hourglass;
        TOwnedPtr<TCatalog> transfer(NewObject<TCatalog>(nullptr));
        for (const char* guid : TransferGUIDs) transfer->CatalogItems()->Add()->SetGUID(QLatin1String(guid));
        TCatalogItemProps* labels = transfer->CatalogItems()->Items(0)->Definition();
        // The labels of all selected images are merged by GUID. One image with A and B and another
        // with B and C put A, B and C on the clipboard, so a paste gives each target image the
        // union and not the labels of a particular source.
        for (int i = 0; i < FSelectedItems->Count(); ++i) {
            TOwnedPtr<TCatalogItemProps> carried(NewObject<TCatalogItemProps>());
            FModel->EnumPropsForItem(FSelectedItems->Items(i), carried.get(), false, true);
            for (int j = 0; j < carried->Count(); ++j)
                if (!labels->FindByGUID(carried->Items(j)->GUID())) carried->Items(j)->CopyTo(labels);
        }
        // The confirmation comes after the clipboard call within the same try block, so it does
        // not appear when collecting or writing the text throws. Such an error goes to the log
        // alone.
        Clipboard()->SetAsText(transfer->AsString());
        SayOnce(QStringLiteral("labelCopy"), Tr("Current selection is copied to clipboard."));
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the selection's labels were not copied:" << e.Message();
    }
}

void TfraCatalogTree::PasteSelection()
{
    if (!HasCatalog()) return;
    if (!MayWrite()) {
        Say(NoWriteRight());
        return;
    }
    PasteSelectionText(Clipboard()->AsText());
}

void TfraCatalogTree::PasteSelectionText(const QString& Text)
{
    // The rights are tested again because this method can be called without PasteSelection. The
    // prefix has exactly 15 characters, and a text without it is ignored silently, since any
    // ordinary clipboard content ends up here.
    if (!HasCatalog() || !MayWrite() || Text.left(15) != QLatin1String("object TCatalog")) return;
    // The length is checked before the text is parsed, with a limit of 16 * 1024 * 1024 = 16777216
    // characters. The number in the message is capped at INT_MAX because the format takes an int.
    if (Text.size() > MaxPasteText) {
        Say(Format(Tr("The clipboard text is too large to paste as a selection (%d characters)."),
                   {int(std::min<qsizetype>(Text.size(), INT_MAX))}), {mbOK}, mtError);
        return;
    }
    TOwnedPtr<TCatalog> transfer(NewObject<TCatalog>(nullptr));
    transfer->MaxStreamSize = MaxPasteText;
    try {
        transfer->FromString(Text);
    } catch (const Exception& e) {
        Say(Tr("The clipboard holds no readable label selection: ") + e.Message(), {mbOK}, mtError);
        return;
    }
    if (transfer->CatalogItems()->Count() == 0) return;
    TCatalogItemProps* pasted = transfer->CatalogItems()->Items(0)->Definition();
    if (pasted->Count() == 0) return;
    // Each label is linked to each selected image by a call of its own, so 10000 labels on 50
    // images already mean 500000 calls. The limit refuses the paste as a whole and does not cut
    // the list short.
    if (pasted->Count() > MaxPasteLabels) {
        Say(Format(Tr("The clipboard's selection holds %d labels; a paste links at most %d."),
                   {pasted->Count(), MaxPasteLabels}), {mbOK}, mtError);
        return;
    }
    // Only labels that the catalogue has are linked, each once, as the catalogue stores them; the unlabelled
    // marker is never pasted (linking it would take the images' labels away).
    TOwnedPtr<TCatalogItemProps> known(NewObject<TCatalogItemProps>());
    for (int i = 0; i < pasted->Count(); ++i) {
        const QString guid = pasted->Items(i)->GUID();
        if (guid.isEmpty() || guid == FModel->UnProppedGUID() || known->FindByGUID(guid)) continue;
        TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>());
        // A label found in the catalogue passes from its own pointer to the list, which owns it
        // from then on. One that is not found stays with the pointer and is freed at the end of
        // this round.
        if (FModel->EnumProp(guid, label.get())) label.release()->MoveTo(known.get());
    }
    std::unique_ptr<TdlgProgress> progress = NewProgress(StoreAsXMP);
    if (StoreAsXMP) {
        progress->Animate1->hide();
        progress->pbProgress->show();
        progress->SetMax(FSelectedItems->Count());
        progress->SetPos(0);
    }
    bool cancelled = false;
    for (int i = 0; i < FSelectedItems->Count(); ++i) {
        TCatalogItem* item = FSelectedItems->Items(i);
        if (StoreAsXMP) {
            progress->SetPos(i + 1);
            progress->SetProgressText(Tr("Auto storing assigments to XMP/IPTC...") + QStringLiteral("<br><br>") +
                                      FileNameOnly(item->FileName));
        }
        for (int j = 0; j < known->Count(); ++j) FModel->AddPropToItem(item, known->Items(j), false, false);
        if (StoreAsXMP) FModel->WriteItemToXMP(item, true);
        // A cancel is possible only while metadata is written, and it takes effect after an image
        // is complete. Images already handled keep their new labels, which is why the tree is
        // refreshed in both cases.
        if (StoreAsXMP && progress->Cancel()) {
            cancelled = true;
            break;
        }
    }
    ScheduleRefresh(true);
    if (cancelled) Say(QStringLiteral("Canceled"));
    else SayOnce(QStringLiteral("labelPaste"), Tr("Selection from clipboard is pasted."));
}

// ---- Purge to XMP ----------------------------------------------------------------------------------------

void TfraCatalogTree::PurgeToXMP()
{
    if (!HasCatalog()) return;
    if (Ask(Tr("Are you sure you want to write the catalog labels for all currently selected images to XMP/IPTC?"),
            {mbYes, mbNo}) == mrNo)
        return;
    std::unique_ptr<TdlgProgress> progress = NewProgress(true);
    progress->SetAnimation(aviCopyFiles);
    progress->pbProgress->show();
    const int count = FSelectedItems->Count();
    progress->SetMax(count);
    bool cancelled = false;
    {
        const THourglassScope hourglass;
        // With three images the text shows 33, 67 and 100 percent. With none selected the loop
        // does not run, so the division by count is never reached and the closing message appears
        // at once.
        for (int i = 0; i < count; ++i) {
            TCatalogItem* item = FSelectedItems->Items(i);
            progress->SetPos(i + 1);
            progress->SetProgressText(NodeHtmlEscaped(item->FileName) + QStringLiteral("<br><br>(") +
                                      QString::number(Round((i + 1) * 100.0 / count)) + QStringLiteral("%)"));
            FModel->WriteItemToXMP(item, true);
            if (progress->Cancel()) {
                cancelled = true;
                break;
            }
        }
    }
    Say(cancelled ? Tr("Writing XMP/IPTC labels is canceled.") : Tr("Finished writing catalog labels to XMP/IPTC."));
}

// ---- Reading folders -------------------------------------------------------------------------------------

void TfraCatalogTree::ReadFolderIntoProp()
{
    if (!HasCatalog()) return;
    TCatalogItemProp* label = SelectedLabel();
    if (label && label->GUID() == FModel->UnProppedGUID()) return;
    bool made = false;
    if (!label) {
        // Only a category node that is itself selected counts here. The import then gets a new
        // label directly below it, while a selected label is used as the target itself.
        TCatalogItemProps* category = SelectedCategory(true);
        if (!category) return;
        label = FModel->AddPropToProps(category, category->GUID());
        label->PropName = Tr("Import");
        // A second import into the category gets a name of its own ("Import(1)" ...).
        label->PropName = category->UniquePropName(label);
        try {
            FModel->StorePropToDatabase(label, category->GUID(), false);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the import label was not stored:" << e.Message();
            // The label exists only in memory when storing fails, so it is freed there and needs
            // no deletion from the catalogue.
            Free(label);
            QApplication::beep();
            return;
        }
        made = true;
    }
    const QString name = label->PropName;
    if (FModel->PropHasSubs(label) > 0 &&
        Ask(Format(Tr("The selected label %s already has sub labels defined for it. Are you sure you want to read "
                      "into this label?"),
                   {name}),
            {mbYes, mbNo}) == mrNo)
        return;
    QString folder;
    if (SelectFolder(Tr("Select a folder..."),
                     Format(Tr("Select the folder or disc you would like to import to label %s..."), {NodeHtmlEscaped(name)}),
                     QLatin1String(RootDesktop), false, folder)) {
        bool cancelled = false;
        FModel->ReadFolderIntoProp(folder, label, cancelled, false, true);
        Say(cancelled ? Tr("Canceled.") : Format(Tr("Import from %s to catalog has finished."), {folder}));
        // The refresh also follows a cancelled import, because the images read up to then may
        // already be linked to the label.
        actRefresh->trigger();
    } else if (made) {
        // Without a chosen folder the label created above would stay behind empty, so it is
        // removed again. A label that the user had selected is left alone.
        FModel->DeleteProp(label);
    }
}

void TfraCatalogTree::ReadUncataloged()
{
    if (!HasCatalog() || !ImageModel) return;
    // No window sets the watched folders: with none yet (or with Shift held), the command asks for the folder
    // and keeps it as the one watched.
    TStringList* folders = ImageModel->Options()->CatalogFolders();
    if (folders->Count() == 0 || (QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        QString folder;
        if (!SelectFolder(Tr("Select a folder..."),
                          Tr("Select the folder to watch for new images that are not in the catalog yet (hold Shift "
                             "when you choose Read Uncataloged to pick another one later)..."),
                          folders->Count() > 0 ? (*folders)[0] : QLatin1String(RootDesktop), false, folder))
            return;
        // The list is replaced only once a folder has been chosen, so cancelling the dialog keeps
        // the folders watched before. With Shift, one new folder takes the place of all earlier
        // ones.
        folders->Clear();
        folders->Add(folder);
    }
    // Every lock needs its unlock, also when the reading throws. The catch block releases it and
    // passes the exception on, and the normal path releases it after the block.
    FModel->LockAutoThread();
    try {
        ReadUncatalogedImages();
    } catch (...) {
        FModel->UnLockAutoThread();
        throw;
    }
    FModel->UnLockAutoThread();
}

void TfraCatalogTree::ReadUncatalogedImages()
{
    std::unique_ptr<TdlgProgress> progress = NewProgress(true);
    progress->SetCaption(Tr("Find uncataloged images..."));
    TOwnedPtr<TStringList> files(NewObject<TStringList>());
    TStringList* folders = ImageModel->Options()->CatalogFolders();
    const QString masks = SupportedExtentions.join(QLatin1Char(','));
    bool cancelled = false;
    for (int i = 0; i < folders->Count(); ++i) {
        const QString folder = (*folders)[i];
        progress->SetProgressText(Format(Tr("Searching folder for images...<br><b>%s...</b>"), {NodeHtmlEscaped(folder)}));
        // A folder that does not exist at the moment, such as one on a removed drive, is skipped
        // without a message and stays in the list of watched folders.
        if (QFileInfo(folder).isDir()) SearchFolderEx(folder, masks, *files, 0, true, -1, {}, progress.get(), QString());
        if (progress->Cancel()) {
            cancelled = true;
            break;
        }
    }
    int found = 0;
    if (!cancelled) {
        const int count = files->Count();
        for (int j = 0; j < count; ++j) {
            const QString fileName = (*files)[j];
            // The percentage counts the file in hand as done: the first of 8 files shows 12.5
            // rounded to 13. The number of images found does not include that file yet.
            progress->SetProgressText(Format(Tr("Processing image %s (%s%%)<br><b>Found %s new images...</b>"),
                                             {FileNameOnly(fileName), QString::number(RoundHalfAwayFromZero((j + 1) * 100.0 / count)),
                                              QString::number(found)}));
            TOwnedPtr<TImageItem> image = ImageOf(fileName, true);
            const TMediumKey key = TMediumKey::Of(image.get());
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>());
            // An image counts as new only if neither its file name nor a version of it is known
            // and adding it succeeds. The tests run in this order and stop at the first hit, so a
            // known image is never added.
            if (!FModel->FindFileName(key, item.get(), false) && !FModel->FindVersion(key, item.get()) &&
                FModel->FindOrAddImageItem(image.get(), item.get(), false))
                ++found;
            if (progress->Cancel()) {
                cancelled = true;
                break;
            }
        }
    }
    // The progress dialog is destroyed before the result is shown, so that it does not stay on
    // screen behind the message.
    progress.reset();
    Say(Format((cancelled ? Tr("Canceled.") : Tr("Finished.")) +
                   Tr(" Found %s new images which were stored to the uncataloged section."),
               {QString::number(found)}));
    ScheduleRefresh(true);
}

// ---- Disc backup -----------------------------------------------------------------------------------------

void TfraCatalogTree::BackupToCD()
{
    if (!HasCatalog()) return;
    std::unique_ptr<TdlgBurner> burner(NewForm<TdlgBurner>(this));
    burner->SetVolumeName(burner->NewVolumeName());
    bool added;
    {
        std::unique_ptr<TdlgProgress> progress = NewProgress(true);
        progress->SetCaption(Tr("Adding images to disc design"));
        const THourglassScope hourglass;
        // The most specific selection wins: a label, then a rating, then a category node. If none
        // applies the object stays null, which AddNodeToDisc takes as the whole catalogue.
        TPersistent* object = SelectedLabel();
        if (!object) object = SelectedRating();
        if (!object) object = SelectedCategory(true);
        added = AddNodeToDisc(burner.get(), QString(), object, progress.get());
    }
    if (!added) {
        Say(Tr("Backup is cancelled."));
        return;
    }
    // The progress dialog and the hourglass have ended with the block above, so the burner window
    // opens with a normal cursor. The files are reported as burned only if that window was
    // accepted and a handler is set.
    const int result = ExecBurner ? ExecBurner(burner.get()) : burner->exec();
    if (result == QDialog::Accepted && OnFilesBurned) OnFilesBurned(burner->BurnFiles());
}

// The method calls itself down the label tree, and the disc folders repeat that tree. The result
// is false after a cancel, which each level hands up so that the whole walk ends.
bool TfraCatalogTree::AddNodeToDisc(TdlgBurner* Burner, const QString& ParentFolder, TPersistent* Object,
                                    TdlgProgress* Progress)
{
    // The path grows by one backslash and one name per level: an empty parent and the name Travel
    // give \Travel, and its sub-label Rome gives \Travel\Rome. The fallback is used when the
    // cleaned name is still no valid file name.
    auto folderOf = [&](const QString& Name, const QString& Fallback) {
        QString name = BuildValidFileName(Name);
        if (!Fallback.isEmpty() && !IsValidFileName(name)) name = Fallback;
        return ParentFolder + QLatin1Char('\\') + name;
    };
    if (auto* category = dynamic_cast<TCatalogItemProps*>(Object)) {
        const QString folder = folderOf(category->Name(), QString());
        TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>());
        FModel->EnumPropsForParent(category->GUID(), labels.get(), false);
        for (int i = 0; i < labels->Count(); ++i)
            if (!AddNodeToDisc(Burner, folder, labels->Items(i), Progress)) return false;
    } else if (auto* rating = dynamic_cast<TRatingObject*>(Object)) {
        // A rating whose caption gives no usable folder name falls back to its value, so rating 4
        // goes into Rating4.
        const QString folder = folderOf(rating->Caption, QStringLiteral("Rating") + QString::number(rating->Value));
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
        FModel->EnumPhotosRating(rating->Value, items.get());
        for (int i = 0; i < items->Count(); ++i) {
            Progress->SetCaption(items->Items(i)->FileName);
            if (Progress->Cancel()) return false;
            Burner->AddFile(folder, items->Items(i)->FileName, QStringLiteral("0"));
        }
    } else if (auto* label = dynamic_cast<TCatalogItemProp*>(Object)) {
        const QString folder = folderOf(label->PropName, QStringLiteral("CatalogItem"));
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
        FModel->EnumPhotos(label, items.get(), false, true, true);
        for (int i = 0; i < items->Count(); ++i) {
            Progress->SetProgressText(NodeHtmlEscaped(label->PropName) + QStringLiteral(" > ") +
                                      FileNameOnly(items->Items(i)->FileName));
            // The break leaves only the loop over the files. The cancel is still reported, either
            // by a sub-label's call or by the return at the end.
            if (Progress->Cancel()) break;
            Burner->AddFile(folder, items->Items(i)->FileName, QStringLiteral("0"));
        }
        TOwnedPtr<TCatalogItemProps> subs(NewObject<TCatalogItemProps>());
        FModel->EnumPropsForParent(label->GUID(), subs.get(), false);
        for (int i = 0; i < subs->Count(); ++i)
            if (!AddNodeToDisc(Burner, folder, subs->Items(i), Progress)) return false;
    } else if (!Object) {
        // The categories are placed directly under the given parent folder, without a level for
        // the catalogue itself. The automatic category is left out here, but selecting it and
        // calling the backup still works through the category branch.
        for (TCatalogItemProps* category : FModel->Categories())
            if (category != FModel->AutoCat() && !AddNodeToDisc(Burner, ParentFolder, category, Progress)) return false;
    }
    return !Progress->Cancel();
}

}  // namespace brs
