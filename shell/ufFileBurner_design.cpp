// The disc design editor of TfraFileBurner: the folder tree derived from the files' target folders, the file
// list of the selected folder, the commands of both with their availability, reading a folder in from a
// drive, and drags from a collection viewer and between the frame's own list and tree.
#include "ufFileBurner.h"

#include "ufCollectionViewer.h"
#include "ufMultiProgress.h"
#include "uShellLog.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/objects/XOMSort.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Transfer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
// Fills the first %s only, so a text with two of them takes two nested calls, filled from left to
// right. Text is passed by value, which leaves the caller's string alone.
QString Fill(QString Text, const QString& Value) { return Text.replace(Text.indexOf(QLatin1String("%s")), 2, Value); }

constexpr int RootRole = Qt::UserRole + 1;
constexpr int TextRole = Qt::UserRole + 2;  // the text before an edit
// The address of the row's TBurnFile as a quintptr. The row does not own the file, so rows of a
// freed file have to go before anything reads this role again.
constexpr int FileRole = Qt::UserRole + 3;

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Whether Folder is Path or lies below it (without regard to case).
bool InFolder(const QString& Folder, const QString& Path)
{
    // The backslash added to Path keeps siblings with a common beginning apart: "Pics\2020" lies
    // in "Pics", "Pics2" does not.
    return SameText(Folder, Path) || Folder.startsWith(Path + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// The root's path is empty, so a folder directly below it gets no leading backslash: "" and "Pics"
// give "Pics", "Pics" and "2020" give "Pics\2020".
QString JoinPath(const QString& Parent, const QString& Name)
{
    return Parent.isEmpty() ? Name : Parent + QLatin1Char('\\') + Name;
}

// Climbs from the widget itself through its parents, because a drag may start in a child widget
// deep inside the viewer. Null when no viewer is among them.
TfraCollectionViewer* ViewerOf(QObject* Widget)
{
    for (QObject* o = Widget; o; o = o->parent())
        if (auto* viewer = qobject_cast<TfraCollectionViewer*>(o)) return viewer;
    return nullptr;
}

// The node is already in the tree when its data is set, so the tree reports itemChanged for it.
// Callers set FEditing or block the tree's signals first; otherwise FolderEdited would take the
// new node for a rename.
QTreeWidgetItem* NewFolderNode(QTreeWidgetItem* Parent, const QString& Text)
{
    auto* node = new QTreeWidgetItem(Parent, {Text});
    node->setData(0, TextRole, Text);
    node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    return node;
}

// Whether another child of Parent than Except is named Name (without regard to case); says so when one is.
bool RefuseTakenName(QTreeWidgetItem* Parent, const QString& Name, const QTreeWidgetItem* Except = nullptr)
{
    for (int i = 0; i < Parent->childCount(); ++i)
        if (Parent->child(i) != Except && SameText(Parent->child(i)->text(0), Name)) {
            Say(Fill(Tr("A folder named %s already exists."), Name));
            return true;
        }
    return false;
}

}  // namespace

// The folder exists as a tree node only; nothing is entered in FBurnFiles. Since RebuildFolderTree
// derives its nodes from the files' target folders, a folder without files lasts until the next
// rebuild.
QTreeWidgetItem* TfraFileBurner::AddFolderNode(QTreeWidgetItem* Parent, const QString& Name)
{
    if (RefuseTakenName(Parent, Name)) return nullptr;
    FEditing = true;
    QTreeWidgetItem* node = NewFolderNode(Parent, Name);
    FEditing = false;
    return node;
}

// ---- Actions ----------------------------------------------------------------------------------------------

void TfraFileBurner::BuildActions()
{
    // Creates an action owned by the frame. The key is stored in the action's data and not set as
    // its shortcut, because Del, F2 and F5 are each wanted by a tree action and a list action;
    // UpdateActions hands the key to the one that is enabled. Adding the action to the frame makes
    // the shortcut work anywhere within it.
    const auto action = [this](const char* Name, const char* Caption, const char* Key, auto Handler) {
        auto* a = new QAction(QString::fromUtf8(Caption), this);
        a->setObjectName(QLatin1String(Name));
        a->setData(QString::fromLatin1(Key));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, Handler);
        addAction(a);
        return a;
    };
    actNewFolder = action("actNewFolder", "&New Folder", "Ins", [this] { NewFolder(); });
    actDeleteFolder = action("actDeleteFolder", "&Delete Folder", "Del", [this] { DeleteFolder(); });
    actRenameFolder = action("actRenameFolder", "&Rename Folder", "F2", [this] {
        if (QTreeWidgetItem* node = SelectedFolder()) tvFolders->editItem(node);
    });
    actRenameCD = action("actRenameCD", "&Rename CD", "", [this] {
        if (tvFolders->topLevelItemCount() > 0) tvFolders->editItem(tvFolders->topLevelItem(0));
    });
    actDeleteFiles = action("actDeleteFiles", "&Delete Files", "Del", [this] { DeleteFiles(); });
    actRenameFile = action("actRenameFile", "&Rename File", "F2", [this] {
        if (QTreeWidgetItem* item = lvFiles->currentItem()) lvFiles->editItem(item, 0);
    });
    actClearEntireCD = action("actClearEntireCD", "&Clear Design", "", [this] { ClearEntireCD(); });
    actAddFilesFromMedia = action("actAddFilesFromMedia", "&Add Files from Drive", "", [this] { AddFilesFromMedia(); });
    actAddFolderFromMedia =
        action("actAddFolderFromMedia", "&Add Folder from Drive", "", [this] { AddFolderFromMedia(); });
    actRefreshFolderList = action("actRefreshFolderList", "&Refresh", "F5", [this] {
        RebuildFolderTree();
        if (tvFolders->topLevelItemCount() > 0) tvFolders->topLevelItem(0)->setExpanded(true);
    });
    actRefreshFilesList = action("actRefreshFilesList", "&Refresh", "F5", [this] { ShowFiles(); });
    actBurnDisc = action("actBurnDisc", "&Burn", "", [this] { BurnDisc(1); });
    actEraseDiscQuick = action("actEraseDiscQuick", "&Quick Erase", "", [this] { QuickErase(); });
    actEraseDiscFull = action("actEraseDiscFull", "&Full Erase", "", [this] { FullErase(); });

    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    pmFolders->addActions({actNewFolder, actRenameFolder, actDeleteFolder});
    pmFolders->addSeparator();
    pmFolders->addActions({actAddFilesFromMedia, actAddFolderFromMedia});
    pmFolders->addSeparator();
    pmFolders->addActions({actRenameCD, actClearEntireCD, actRefreshFolderList});
    pmFiles = new QMenu(this);
    pmFiles->setObjectName(QStringLiteral("pmFiles"));
    pmFiles->addActions({actRenameFile, actDeleteFiles});
    pmFiles->addSeparator();
    pmFiles->addActions({actAddFilesFromMedia, actAddFolderFromMedia, actRefreshFilesList});
    connect(tvFolders, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmFolders->popup(tvFolders->viewport()->mapToGlobal(P)); });
    connect(lvFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmFiles->popup(lvFiles->viewport()->mapToGlobal(P)); });

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbBurner"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->addActions({actAddFilesFromMedia, actAddFolderFromMedia, actNewFolder, actClearEntireCD});
    toolbar->addSeparator();
    toolbar->addActions({actBurnDisc, actEraseDiscQuick, actEraseDiscFull});
    // Needs the controls built beforehand: the toolbar goes on top of the first page, whose layout
    // must be a QVBoxLayout for this cast to hold.
    if (auto* page = pcBurner->widget(0)) static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, toolbar);

    // itemChanged comes for edits by the user and for changes made by code alike. FEditing marks
    // the latter, so that only real edits reach FolderEdited.
    connect(tvFolders, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Node) {
        if (!FEditing) FolderEdited(Node, Node->text(0));
    });
    connect(lvFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        // Only the caption in column 0 can rename a file; the columns for the source path and the
        // size are for display.
        if (FEditing || Column != 0) return;
        auto* file = reinterpret_cast<TBurnFile*>(Item->data(0, FileRole).value<quintptr>());
        if (file && !FileEdited(file, Item->text(0))) {
            // Without the block, putting the old caption back would raise itemChanged again and
            // run this handler for its own change.
            const QSignalBlocker block(lvFiles);
            Item->setText(0, Item->data(0, TextRole).toString());
        }
    });
    UpdateActions();
}

// Sets availability and shortcuts together from the focus, the selection and the medium, so it has
// to run again whenever one of these changes. With the focus in the tree on a folder below the
// root, Del belongs to actDeleteFolder; with the focus in the list and a file selected, it belongs
// to actDeleteFiles.
void TfraFileBurner::UpdateActions()
{
    const bool treeFocus = tvFolders->hasFocus();
    const bool listFocus = lvFiles->hasFocus();
    QTreeWidgetItem* node = tvFolders->currentItem();
    const bool belowRoot = node && node->parent();
    const auto set = [](QAction* Action, bool Enabled) {
        Action->setEnabled(Enabled);
        // A disabled action gives up its key entirely. Two actions holding the same key in one
        // frame would make it ambiguous to Qt, and neither would be triggered.
        Action->setShortcut(Enabled ? QKeySequence(Action->data().toString()) : QKeySequence());
    };
    set(actBurnDisc, true);
    set(actEraseDiscQuick, FMediumErasable);
    set(actEraseDiscFull, FMediumErasable);
    const bool filesSelected = listFocus && !lvFiles->selectedItems().isEmpty();
    set(actDeleteFiles, filesSelected);
    set(actRefreshFilesList, filesSelected);
    set(actDeleteFolder, treeFocus && belowRoot);
    set(actRenameFolder, treeFocus && belowRoot);
    set(actNewFolder, treeFocus && node);
    set(actRefreshFolderList, treeFocus && node);
    set(actRenameCD, tvFolders->topLevelItemCount() > 0);
    set(actRenameFile, listFocus && lvFiles->currentItem() && lvFiles->currentItem()->isSelected());
    set(actClearEntireCD, true);
    set(actAddFilesFromMedia, true);
    set(actAddFolderFromMedia, true);
}

// ---- The tree and the list ----------------------------------------------------------------------------------

QString TfraFileBurner::FolderPath(QTreeWidgetItem* Node) const
{
    // The loop stops before the root, whose text is the volume name and no part of a path. Under a
    // root "CD", the node "2020" in "Pics" gives "Pics\2020"; the root itself and a null node give
    // an empty path.
    QStringList levels;
    for (QTreeWidgetItem* n = Node; n && n->parent(); n = n->parent()) levels.prepend(n->text(0));
    return levels.join(QLatin1Char('\\'));
}

// The reverse of FolderPath, without regard to case. An empty path has no levels and so yields the
// root; null means that the tree is empty or that some level of the path has no node.
QTreeWidgetItem* TfraFileBurner::FindFolderNode(const QString& Path) const
{
    if (tvFolders->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem* node = tvFolders->topLevelItem(0);
    for (const QString& level : Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < node->childCount() && !child; ++i)
            if (SameText(node->child(i)->text(0), level)) child = node->child(i);
        if (!child) return nullptr;
        node = child;
    }
    return node;
}

QTreeWidgetItem* TfraFileBurner::SelectedFolder() const { return tvFolders->currentItem(); }

// Builds the tree anew from the target folders of the files and leaves the root selected. The old
// nodes are destroyed, so callers must not keep node pointers across this call; to restore a
// selection they remember the path and look it up with FindFolderNode.
void TfraFileBurner::RebuildFolderTree()
{
    const QSignalBlocker block(tvFolders);
    FEditing = true;
    tvFolders->clear();
    auto* root = new QTreeWidgetItem(tvFolders, {FVolumeName});
    root->setData(0, RootRole, true);
    root->setData(0, TextRole, FVolumeName);
    root->setFlags(root->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    // Sorts the design itself, not a copy. This sets the order in which ShowFiles lists the files
    // and in which folders first appear in the tree.
    TXOMQuickSort().Sort(FBurnFiles.get(), {QStringLiteral("FileName")}, stAscending, {soCaseSensitive});
    QSet<QString> seen;
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        const QString folder = FBurnFiles->Items(i)->TargetFolder();
        // Each distinct folder is walked once. Case is folded, so with "Pics" and "pics" the first
        // spelling met names the node and both share it.
        if (folder.isEmpty() || seen.contains(folder.toCaseFolded())) continue;
        seen.insert(folder.toCaseFolded());
        QTreeWidgetItem* node = root;
        for (const QString& level : folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            QTreeWidgetItem* child = nullptr;
            for (int c = 0; c < node->childCount() && !child; ++c)
                if (SameText(node->child(c)->text(0), level)) child = node->child(c);
            // Levels in between are created as needed: a single file in "Pics\2020" produces both
            // "Pics" and, below it, "2020".
            node = child ? child : NewFolderNode(node, level);
        }
    }
    root->setExpanded(true);
    FEditing = false;
    // The tree's signals are still blocked here, so nobody hears of the new selection; the list
    // and the actions are therefore updated by hand.
    tvFolders->setCurrentItem(root);
    ShowFiles();
    UpdateActions();
}

void TfraFileBurner::ShowFiles()
{
    // Filling the rows raises itemChanged for column 0, and FEditing is not set here. The block is
    // what keeps the handler from treating the new rows as renames.
    const QSignalBlocker block(lvFiles);
    lvFiles->clear();
    QTreeWidgetItem* node = SelectedFolder();
    // Without a current node the root's files are shown, matching the empty path that FolderPath
    // returns for a null node.
    if (!node && tvFolders->topLevelItemCount() > 0) node = tvFolders->topLevelItem(0);
    if (!node) return;
    const QString path = FolderPath(node);
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        TBurnFile* file = FBurnFiles->Items(i);
        // Compares for equality and not with InFolder: files in subfolders appear only when their
        // own folder is selected.
        if (!SameText(file->TargetFolder(), path)) continue;
        const QFileInfo info(file->FileName());
        // An empty TargetName means that the file keeps its source name on the disc; FileEdited
        // relies on the same convention.
        const QString caption = file->TargetName.isEmpty() ? info.fileName() : file->TargetName;
        // The size is read from disk on first display and kept in the file. 0 stands for "not read
        // yet", so an empty file is looked up each time it is shown.
        if (file->FileSize == 0) file->FileSize = SizeOfFile(file->FileName());
        auto* item = new QTreeWidgetItem(lvFiles, {caption, QDir::toNativeSeparators(info.path()),
                                                   GetSizeString(file->FileSize, 0, true)});
        item->setData(0, FileRole, QVariant::fromValue(quintptr(file)));
        item->setData(0, TextRole, caption);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    }
}

// Returns a list of its own, so callers may free files while going through it. The pointers come
// from the rows and are good only as long as the list matches FBurnFiles.
QList<TBurnFile*> TfraFileBurner::SelectedFiles() const
{
    QList<TBurnFile*> files;
    for (QTreeWidgetItem* item : lvFiles->selectedItems())
        files << reinterpret_cast<TBurnFile*>(item->data(0, FileRole).value<quintptr>());
    return files;
}

// ---- Commands -------------------------------------------------------------------------------------------------

void TfraFileBurner::NewFolder()
{
    QTreeWidgetItem* node = SelectedFolder();
    if (!node) return;
    QString name;
    if (!InputQuery(Fill(Tr("New folder in %s"), FolderPath(node)), Tr("New Folder"), name)) return;
    name = name.trimmed();
    if (name.isEmpty()) {
        Say(Tr("No name specified. The folder will not be created."));
        return;
    }
    if (AddFolderNode(node, name)) node->setExpanded(true);
}

void TfraFileBurner::DeleteFolder()
{
    QTreeWidgetItem* node = SelectedFolder();
    if (!node || !node->parent()) return;
    const QString path = FolderPath(node);
    if (Ask(Fill(Tr("Are you sure you want to remove the selected folder %s and all of its contents from the composed disc?"),
                 path)) == mrNo)
        return;
    for (int i = FBurnFiles->Count() - 1; i >= 0; --i)
        if (InFolder(FBurnFiles->Items(i)->TargetFolder(), path)) Free(FBurnFiles->Items(i));
    // Takes the subfolders' nodes along. Removing just this node, instead of rebuilding the tree,
    // keeps other new folders that have no files yet. The path had to be read before this point.
    delete node;
    ShowFiles();
    RebuildFigures();
}

void TfraFileBurner::DeleteFiles()
{
    const QList<TBurnFile*> files = SelectedFiles();
    if (files.isEmpty()) return;
    if (Ask(Tr("Are you sure you want to remove the selected items from the composed disc?")) == mrNo) return;
    for (TBurnFile* file : files) {
        // FLeftOut holds plain pointers, so the file is taken out before it is freed; otherwise
        // the set would keep the address of a destroyed file.
        FLeftOut.remove(file);
        Free(file);
    }
    // Until this refill the rows still carry the addresses of the freed files.
    ShowFiles();
    RebuildFigures();
}

void TfraFileBurner::ClearEntireCD()
{
    if (Ask(Tr("Are you sure you want to clear everything for this disc design?")) == mrNo) return;
    ClearDesign();
}

void TfraFileBurner::AddFilesFromMedia()
{
    if (!OpenDialog1->Execute()) return;
    // Read before the rebuild, which moves the selection to the root. With nothing selected the
    // path is empty and the files go into the root.
    const QString folder = FolderPath(SelectedFolder());
    const QStringList files = OpenDialog1->Files.isEmpty() ? QStringList{OpenDialog1->FileName} : OpenDialog1->Files;
    for (const QString& file : files) AddFile(folder, file, QString());
    const QString selected = folder;
    RebuildFolderTree();
    // The folder is found again if at least one file lies in it or below it; if not, the root
    // stays selected.
    if (QTreeWidgetItem* node = FindFolderNode(selected)) tvFolders->setCurrentItem(node);
    RebuildFigures();
}

void TfraFileBurner::AddFolderFromMedia()
{
    if (!SelectedFolder() && tvFolders->topLevelItemCount() > 0) tvFolders->setCurrentItem(tvFolders->topLevelItem(0));
    QTreeWidgetItem* node = SelectedFolder();
    if (!node) return;
    const QString target = FolderPath(node);
    QString source;
    // The leading backslash is for display: the root reads as "\" and the folder "Pics" as
    // "\Pics". The path used for the files has none.
    if (!SelectFolder(Fill(Tr("Select a folder to add to folder %s of the design"), QLatin1Char('\\') + target),
                      QString(), QString(), false, source))
        return;
    QString question = Fill(Tr("Are you sure you want to read folder %s into the disc folder %s?"),
                            QDir::toNativeSeparators(source));
    if (Ask(Fill(question, QLatin1Char('\\') + target)) != mrYes) return;
    // Redraws the frame at once, since reading the folder may hold up the event loop after the
    // question has closed.
    repaint();
    // cleanPath removes a trailing slash, after which fileName would be empty: "/media/disc/Pics/"
    // becomes "/media/disc/Pics" and gives "Pics".
    const QString name = QFileInfo(QDir::cleanPath(source)).fileName();
    // Done before the reading mainly for its check: a name already taken at this level ends the
    // command before any file is added. The node itself is replaced by the rebuild below.
    if (!AddFolderNode(node, name)) return;
    const QString path = JoinPath(target, name);
    bool cancelled = false;
    {
        std::unique_ptr<TdlgProgress> dialog(NewForm<TdlgProgress>(this));
        dialog->show();
        FBurnFiles->AddFolder(source, path, QStringLiteral("*.*"), true,
                              [&](TPersistent*, const QString& Text, bool& Cancel) {
                                  dialog->SetProgressText(Text);
                                  // The one assignment both tells AddFolder to stop and remembers
                                  // the cancellation for the message after the dialog has gone.
                                  Cancel = cancelled = dialog->Cancel();
                              });
    }
    if (cancelled) Say(Tr("Cancelled."));
    // Also runs after a cancellation, so that the tree shows whatever the design holds at that
    // moment.
    RebuildFolderTree();
    if (QTreeWidgetItem* added = FindFolderNode(path)) tvFolders->setCurrentItem(added);
    RebuildFigures();
}

// ---- Edits --------------------------------------------------------------------------------------------------

void TfraFileBurner::FolderEdited(QTreeWidgetItem* Node, const QString& NewText)
{
    // When itemChanged arrives, the node's text is already the new one. The old name, needed for
    // reverting and for finding the files, survives only in TextRole.
    const QString before = Node->data(0, TextRole).toString();
    const auto revert = [&] {
        const QSignalBlocker block(tvFolders);
        Node->setText(0, before);
    };
    const QString name = NewText.trimmed();
    // The root has no folder path, so its edit changes the volume name and leaves the files'
    // target folders as they are.
    if (!Node->parent()) {
        if (name.isEmpty()) return revert();
        SetVolumeName(name);
        const QSignalBlocker block(tvFolders);
        Node->setData(0, TextRole, FVolumeName);
        return;
    }
    // A backslash separates the levels of a path, so a name such as "A\B" would turn into two
    // folders at the next rebuild.
    if (name.isEmpty() || name.contains(QLatin1Char('\\'))) {
        Say(Tr("No name specified. The folder will not be created."));
        return revert();
    }
    QTreeWidgetItem* parent = Node->parent();
    // The node itself is excepted, which allows a change of case alone, such as "pics" to "Pics".
    if (RefuseTakenName(parent, name, Node)) return revert();
    const QString parentPath = FolderPath(parent);
    const QString oldPath = JoinPath(parentPath, before);
    const QString newPath = JoinPath(parentPath, name);
    for (int i = 0; i < FBurnFiles->Count(); ++i) {
        TBurnFile* file = FBurnFiles->Items(i);
        if (InFolder(file->TargetFolder(), oldPath))
            file->SetTargetFolder(newPath + file->TargetFolder().mid(oldPath.size()));
    }
    const QSignalBlocker block(tvFolders);
    // Writes the trimmed name back, so that the node's text, TextRole and the files' paths agree;
    // the next rename searches by this stored name.
    Node->setText(0, name);
    Node->setData(0, TextRole, name);
}

bool TfraFileBurner::FileEdited(TBurnFile* File, const QString& NewText)
{
    if (!IsValidFileName(NewText)) {
        Say(Fill(Tr("%s is not a valid file name."), NewText));
        return false;
    }
    // Typing the source name again clears TargetName instead of storing a copy. The comparison is
    // case sensitive, so a change of case alone is kept as a name of its own.
    File->TargetName = NewText == QFileInfo(File->FileName()).fileName() ? QString() : NewText;
    return true;
}

// ---- Drag and drop ------------------------------------------------------------------------------------------

bool TfraFileBurner::AcceptsTreeDrop(QObject* Source, QTreeWidgetItem* Node) const
{
    // Refuses a drop beside the nodes and one on the current folder. The files in the list are
    // already there, and images from a viewer reach that folder through the list.
    if (!Node || Node == tvFolders->currentItem()) return false;
    return Source == lvFiles || Source == lvFiles->viewport() || (Source && ViewerOf(Source) && ViewerOf(Source) != nullptr);
}

bool TfraFileBurner::AcceptsListDrop(QObject* Source) const
{
    // Rows dragged within the list are refused, as they already belong to the folder shown. The
    // source can be the list or its viewport, so both are compared.
    return Source && Source != lvFiles && Source != lvFiles->viewport() && ViewerOf(Source);
}

void TfraFileBurner::AddImagesOf(TfraCollectionViewer* Viewer, const QString& Folder)
{
    TImageCollection* collection = Viewer ? Viewer->CurrentCollection : nullptr;
    if (!collection) return;
    TImageItems* items = collection->Items();
    for (int i = 0; i < items->Count(); ++i) {
        auto* image = static_cast<TImageItem*>(items->GetItem(i));
        // The image's GUID goes along as the reference ID; files added from a drive get an empty
        // one.
        if (image->Marked()) AddFile(Folder, image->FileName, image->GUID());
    }
}

void TfraFileBurner::MoveSelectedFilesTo(const QString& Folder)
{
    for (TBurnFile* file : SelectedFiles()) {
        file->SetTargetFolder(Folder);
        // Asked after the move, because the file has to be judged in its new folder. If it is a
        // duplicate there, the moved one is dropped and the one already present stays.
        if (FBurnFiles->IsDuplicate(file)) {
            FLeftOut.remove(file);
            Free(file);
        }
    }
    // The moved files no longer belong to the folder shown, and some rows may point to files just
    // freed, so the selected rows are removed here and no ShowFiles is needed.
    qDeleteAll(lvFiles->selectedItems());
}

void TfraFileBurner::TreeDrop(QObject* Source, QTreeWidgetItem* Node)
{
    if (!AcceptsTreeDrop(Source, Node)) return;
    const QString folder = FolderPath(Node);
    if (Source == lvFiles || Source == lvFiles->viewport()) MoveSelectedFilesTo(folder);
    else AddImagesOf(ViewerOf(Source), folder);
    // The list needs no refill: the target is never the current folder, and moved rows are already
    // gone.
    RebuildFigures();
}

void TfraFileBurner::ListDrop(QObject* Source)
{
    if (!AcceptsListDrop(Source)) return;
    AddImagesOf(ViewerOf(Source), FolderPath(SelectedFolder()));
    // Here the images went into the folder on display, so the list has to be filled again to show
    // them.
    ShowFiles();
    RebuildFigures();
}

bool TfraFileBurner::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(Watched, Event);
    // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so this cast holds for all
    // three types let through above.
    auto* drop = static_cast<QDropEvent*>(Event);
    if (Watched == tvFolders->viewport()) {
        // The event was sent to the viewport, so its position is already in the coordinates that
        // itemAt expects.
        QTreeWidgetItem* node = tvFolders->itemAt(drop->position().toPoint());
        if (!AcceptsTreeDrop(drop->source(), node)) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        if (type == QEvent::Drop) TreeDrop(drop->source(), node);
        // Returning true keeps the event from the tree's own drop handling, which could otherwise
        // move the nodes or rows itself without touching the design.
        return true;
    }
    if (Watched == lvFiles->viewport()) {
        if (!AcceptsListDrop(drop->source())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        if (type == QEvent::Drop) ListDrop(drop->source());
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace brs
