// The viewer's sub-collection commands: create, rename and delete the sub-collections of the shown
// collection. In a folder collection each one mirrors a folder, which is made, renamed or moved to the
// trash with it; in a gallery only the records change. A folder that cannot be renamed or deleted leaves
// its sub-collection as the disk has it.
//
// The sub-collection commands: create (a gallery's "sub folder" with its caption edit, or a new folder), rename (a
// folder renamed on disk first; names that are no folder name refused), delete (each marked one asked for, content
// asked for again, folders to the trash or kept and named), RefreshCollectionItem.
#include "ufCollectionViewer.h"

#include "uShellLog.h"
#include "uViewerCommands.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "foundation/system/uFileOperation.h"

#include <QDir>
#include <QFileInfo>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The question with "Are you sure you want to continue?" below an empty line; true for Yes.
bool Confirmed(const QString& Question)
{
    return Ask(Question + QStringLiteral("\r\n\r\n") + Tr("Are you sure you want to continue?"), {mbYes, mbNo},
               mtConfirmation) == mrYes;
}

// A name that can stand for one folder inside another: no separator, not "." or "..".
bool UsableFolderName(const QString& Name)
{
    return !Name.contains(QLatin1Char('/')) && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           IsValidFileName(Name);
}

}  // namespace

void TfraCollectionViewer::CreateSubCollectionCommands()
{
    SetHandler(QStringLiteral("actCreateSubCollection"), [this] { actCreateSubCollectionExecute(); });
    SetHandler(QStringLiteral("actRenameSubCollection"), [this] { actRenameSubCollectionExecute(); });
    SetHandler(QStringLiteral("actDeleteSubCollection"), [this] { actDeleteSubCollectionExecute(); });
}

void TfraCollectionViewer::RefreshCollectionItem(int Row, TImageCollection* Collection)
{
    if (Row < 0 || !Collection || ObjectAtIndex(Row) != Collection) return;
    // Caption and location are read from the collection; the row's selection follows its mark.
    ListModel->RowChanged(Row);
    SyncSelection();
}

void TfraCollectionViewer::actCreateSubCollectionExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    if (!c->FromExplorer()) {
        TImageCollection* sub = NewSubCollection();
        SelectSubCollection(sub);
        ActiveView()->viewport()->update();
        if (const int row = ListItemOf(sub); row >= 0) {
            actDeSelectAllExecute();
            MarkAndFocus(row, sub);
            ActiveView()->edit(ListModel->index(row, 0));
        }
        return;
    }
    QString folder;
    if (!CreateFolder(c->CollectionSource, folder)) return;
    TImageCollection* sub = c->SubFolders()->Add();
    sub->SetGUID(NewGUID());
    sub->CollectionSource = folder;
    sub->CollectionName = QFileInfo(folder).fileName();
    sub->SetFromGallery(false);
    sub->SetFromExplorer(true);
    SortSubCollections(c);
    SetListCount();
    SelectSubCollection(sub);
    ActiveView()->viewport()->update();
}

void TfraCollectionViewer::actRenameSubCollectionExecute()
{
    TImageCollection* sub = FocusedCollection();
    // The "Up (..)" entry stands for the parent, which is not renamed from here.
    if (!sub || sub == FUpEntry.get() || sub->UpToParentEntry || RefusedAsLocked(sub)) return;
    QString name = sub->CollectionName;
    if (!InputQuery(Tr("Collection Name"), Tr("Please enter a new name for this collection"), name)) return;
    repaint();
    if (name.isEmpty()) {
        Inform(Tr("No name specified. The collection name remains unchanged."));
        return;
    }
    if (sub->FromExplorer()) {
        // The folder is renamed first; the sub-collection takes the name only once the disk has it.
        if (!UsableFolderName(name)) {
            Inform(Format(Tr("%s is not a valid file name."), {name}));
            return;
        }
        const QString oldSource = QDir::cleanPath(sub->CollectionSource);
        const QString newSource = QDir(QFileInfo(oldSource).path()).filePath(name);
        if (!kvRenameFolder(oldSource, newSource)) {
            Refresh();
            return;
        }
        sub->CollectionName = name;
        if (OnCollectionChanged) OnCollectionChanged(TQtObjectRef::Of(this), sub);
        sub->CollectionSource = newSource;
    } else {
        sub->CollectionName = name;
    }
    if (OnCollectionChanged) OnCollectionChanged(TQtObjectRef::Of(this), sub);
    RefreshCollectionItem(ListItemOf(sub), sub);
    SetModelModified();
}

void TfraCollectionViewer::actDeleteSubCollectionExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    if (c->Items()->CountMarked() == 0)
        if (const QModelIndex current = ListView1->selectionModel()->currentIndex(); current.isValid())
            if (auto* focused = dynamic_cast<TXOMObject*>(ObjectAtIndex(current.row())); focused && focused != FUpEntry.get())
                MarkAndFocus(current.row(), focused);
    QStringList kept;
    {
        TListCountedAtEnd listAfter(this);
        TImageCollections* subs = c->SubFolders();
        for (int i = subs->Count() - 1; i >= 0; --i) {
            TImageCollection* sub = subs->Items(i);
            if (!sub->Marked() || sub->UpToParentEntry) continue;
            if (!Confirmed(Format(Tr("This will permanently remove collection %s from collection %s?"),
                                  {sub->CollectionName, c->CollectionName})))
                continue;
            // A folder's content counts whether it was read into the sub-collection or not.
            const bool mirrored = sub->FromExplorer() && !sub->CollectionSource.isEmpty() &&
                                  QFileInfo(sub->CollectionSource).isDir();
            const bool holds = sub->Images() + sub->SubFolders()->Count() > 0 ||
                               (mirrored && !QDir(sub->CollectionSource).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                   QDir::Hidden | QDir::System));
            if (holds && !Confirmed(Format(Tr("The collection %s is not empty. Deleting it will also remove all its content."),
                                           {sub->CollectionName})))
                continue;
            if (mirrored && !kvDeleteFolder(sub->CollectionSource, true)) {
                kept << sub->CollectionSource;
                continue;
            }
            if (OnDeleteCollection) OnDeleteCollection(sub);
            if (LastSelected == sub) LastSelected = nullptr;
            Free(sub);
            SetModelModified();
        }
    }
    if (!kept.isEmpty())
        Inform(Tr("These folders could not be moved to the trash and stay in the collection:") + QLatin1Char('\n') +
               kept.join(QLatin1Char('\n')));
}

}  // namespace brs
