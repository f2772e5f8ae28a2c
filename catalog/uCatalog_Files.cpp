// TCatalog's image files: finding the item of a file or record, adding and refreshing items, whole
// collections and folder trees, renames and moves, deletions (a version promoted first), ratings and media.
//
// TCatalog's image files: finding the item of a file or record, FindOrAddImageItem (versions refused, the write
// right, watched folders get the marker and the automatic flag), StoreItemToDataBase (false on any error), whole
// collections under AutoThreadLock and folder trees read into labels (each real folder once; committed in chunks
// and at Cancel; an image that fails is logged and passed over), renames (an entry under the new name goes first
// with its versions), deletions (the oldest version promoted first, rows in one transaction, thumbnails after it),
// ratings, media and RequestMedium; the progress-sink factory (SetCatalogProgressFactory)
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_Medium.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace brs {

namespace {

// How many operations of a bulk run go into one commit.
constexpr int BulkChunk = 200;

// A sink that shows nothing and is never cancelled.
class TSilentProgress : public TProgressSink {
public:
    void SetProgressText(const QString&) override {}
    bool Cancel() const override { return false; }
};

// The static is built on first call, so the slot exists however early a factory is set. It is
// returned by reference because SetCatalogProgressFactory exchanges its content in place.
TCatalogProgressFactory& ProgressFactory()
{
    static TCatalogProgressFactory factory;
    return factory;
}

// One transaction over a bulk run when none is open on the module (an inner run joins the outer one); what
// was done is committed at every exit, also when an error passes.
class TBulkScope {
public:
    explicit TBulkScope(TKVDM& Module) : FModule(Module)
    {
        // With a transaction already open FBatch stays empty. Step and the destructor then do
        // nothing, and the commit is left to whoever opened that transaction.
        if (Module.Db().TransactionDepth() == 0) FBatch.emplace(Module, BulkChunk);
    }
    // One image done: every BulkChunk images what was done is committed.
    void Step()
    {
        // The short circuit means steps are counted just while this scope owns a batch. With a
        // BulkChunk of 200, steps 1 to 199 return here and step 200 goes on to commit, since 200 %
        // 200 is 0.
        if (!FBatch || ++FSteps % BulkChunk != 0) return;
        FBatch->Commit();
        // The finished batch is destroyed before its successor is built, so two batches do not
        // overlap on one connection.
        FBatch.reset();
        FBatch.emplace(FModule, BulkChunk);
    }
    ~TBulkScope()
    {
        if (!FBatch) return;
        // An exception leaving a destructor would end the program, so a failed last commit is
        // logged here and the caller does not learn of it.
        try {
            FBatch->Commit();
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "A bulk catalogue run could not commit:" << e.Message();
        }
    }
    TBulkScope(const TBulkScope&) = delete;
    TBulkScope& operator=(const TBulkScope&) = delete;

private:
    TKVDM& FModule;
    std::optional<TCatalogBatch> FBatch;
    int FSteps = 0;
};

// The device and inode of a folder, links followed; none when it cannot be read.
std::optional<QPair<quint64, quint64>> FolderIdentity(const QString& Folder)
{
    // stat follows links, so a link to a folder yields the same pair as the folder itself.
    // ReadFolderInto relies on that to recognise a loop.
    struct stat info {};
    if (::stat(QFile::encodeName(Folder).constData(), &info) != 0) return std::nullopt;
    return qMakePair(quint64(info.st_dev), quint64(info.st_ino));
}

}  // namespace

TCatalogProgressFactory SetCatalogProgressFactory(TCatalogProgressFactory Factory)
{
    // The previous factory is handed back, so a caller can install its own for a while and put the
    // old one back afterwards.
    return std::exchange(ProgressFactory(), std::move(Factory));
}

std::unique_ptr<TProgressSink> NewCatalogProgress()
{
    // An installed factory may still return null. That case falls through to the silent sink, so
    // callers can use the result without a check.
    if (ProgressFactory())
        if (std::unique_ptr<TProgressSink> sink = ProgressFactory()()) return sink;
    return std::make_unique<TSilentProgress>();
}

// ---- Finding ------------------------------------------------------------------------------------------------

bool TCatalog::FindFileName(const TMediumKey& Key, TCatalogItem* Item, bool WithLinks)
{
    if (!Item) return false;
    TKVDM& module = RequireDataModule();
    // On a miss the method returns before the labels are read, so ReadItemDefinition runs just for
    // a row that was found.
    if (!module.FindFileName(Key, Item)) return false;
    if (WithLinks) module.ReadItemDefinition(Item);
    return true;
}

bool TCatalog::FindImage(TImageItem* Image, TCatalogItem* Item, bool WithLinks)
{
    return Image && FindFileName(TMediumKey::Of(Image), Item, WithLinks);
}

bool TCatalog::FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions)
{
    return Item && RequireDataModule().FindFileQuick(FileName, Item, AlsoVersions);
}

bool TCatalog::MustCatalog(const QString& FileName) { return RequireDataModule().MustCatalog(FileName); }

// ---- Adding and storing --------------------------------------------------------------------------------------

bool TCatalog::FindOrAddImageItem(TImageItem* Image, TCatalogItem* Item, bool KeepDate)
{
    // False has several meanings here: a null argument, a file stored as a version, or a new file
    // without the write right. True means Item now describes a stored row, whether it was found or
    // newly added.
    if (!Image || !Item) return false;
    TKVDM& module = RequireDataModule();
    const TMediumKey key = TMediumKey::Of(Image);
    if (FindVersion(key, Item)) return false;
    if (!FindFileName(key, Item, false)) {
        // The right is asked for just when a row would be added. A user who may not write still
        // gets an item that exists already.
        if (!MayWriteCatalogue()) return false;
        // Looked up again under the write lock: a thumbnail reader's connection may have added the file's row
        // since, and storing a new one by the same name would overwrite what the reader stored.
        Transaction adding(module.Db());
        if (FindVersion(key, Item)) return false;
        if (!FindFileName(key, Item, false)) {
            // A new row starts blank: a caller stepping through files with one item would otherwise give it the
            // last file's rating, and a rating equal to that one would look stored already.
            Item->Rating = 0;
            Item->PlaceHolders = TCatalogVersionPlaceHolderTypes{phtNone};
            Item->ThumbFile.clear();
            Item->SmallFile.clear();
            Item->MediumFile.clear();
            Item->ThumbStream.clear();
            // The GUID has to be set before PopFromImage, because that call may write the
            // thumbnail and the thumbnail's file name is built from the GUID. In the other order
            // the file would go under the item's earlier GUID.
            Item->SetGUID(TOMService::NewGUID());
            Item->PopFromImage(Image, true);
            module.StoreItemToDataBase(Item, 0);
            if (module.MustCatalog(Item->FileName)) {
                module.ResetToUnpropped(Item);
                module.SetAutoCataloged(Item, 1);
            }
        }
        // This is also reached when the second lookup found a row added in the meantime; nothing
        // has been written by this method in that case.
        adding.Commit();
    }
    // The stamp is refreshed in the item alone, after the commit, so a caller that wants it in the
    // row must store the item. KeepDate leaves the stamp as it was, and without the medium there
    // is no file to read it from.
    if (!KeepDate && Image->MediumLoaded()) Item->FileStamp = FileStampGMT(Item->FileName);
    return true;
}

bool TCatalog::StoreItemToDataBase(TCatalogItem* Item, bool WithLinks)
{
    if (!Item) return false;
    // The module is fetched inside the try, so an Exception thrown while getting it also ends as a
    // logged false. WithLinks decides whether the item's labels are stored along with its row.
    try {
        TKVDM& module = RequireDataModule();
        module.StoreItemToDataBase(Item, 0);
        if (WithLinks) module.StoreItemDefinition(Item);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The catalogue item of" << Item->FileName << "could not be stored:"
                                       << e.Message();
        return false;
    }
}

void TCatalog::UpdateItemFromImageItem(TImageItem* Image, bool AddWhenMissing)
{
    if (!Image) return;
    const TMediumKey key = TMediumKey::Of(Image);
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The order matters: an item of its own is preferred, then a version, and FindOrAddImageItem
    // runs just when both lookups fail and adding was asked for.
    const bool found = FindFileName(key, item.get(), false) || FindVersion(key, item.get()) ||
                       (AddWhenMissing && FindOrAddImageItem(Image, item.get(), false));
    if (!found) return;
    item->PopFromImage(Image, true);
    StoreItemToDataBase(item.get(), false);
    // PopFromImage may already have written this thumbnail. Repeating the save is cheap, because
    // SaveSmallToFile returns without writing when the file holds the same bytes.
    if (item->ThumbStream.isEmpty() && !Image->ThumbStream.isEmpty()) item->SaveThumbToFile(&Image->ThumbStream);
}

// Brings a catalogued file's size, stamp and photo date up to date. It opens a module of its own
// instead of using TCatalog's, and gives up quietly when the setting is off or there is no
// connection.
void UpdateCatalogFileFacts(TImageItem& Image)
{
    if (Image.FileName.isEmpty() || !CatalogSettingOn()) return;
    try {
        TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
        if (!module->Connected()) return;
        // A write transaction of another module on this thread would hold the file: not waited for long.
        module->Db().SetBusyTimeout(2000);
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        // A file without a row is left alone; this function refreshes and does not add.
        if (!module->FindFileName(TMediumKey::Of(&Image), item.get())) return;
        // A fresh image record is filled from the name and medium, so the facts come from the file
        // as it is now and not from values Image may have held for some time.
        TOwnedPtr<TImageItem> file(NewObject<TImageItem>(nullptr));
        file->FileName = Image.FileName;
        file->SetMediumType(Image.MediumType());
        file->SetMediumName(Image.MediumName());
        file->SetMediumSerial(Image.MediumSerial());
        // With the medium away the file cannot be read, and going on would replace good facts in
        // the row with empty ones.
        if (!file->MediumLoaded()) return;
        file->UpdateFileInfo(false);
        item->FileSize = file->FileSize;
        item->FileStamp = file->FileStamp;
        item->DateTimeStamp = file->GetPhotoDate();
        module->StoreItemFileFacts(item.get());
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The catalogue row of" << Image.FileName << "was not brought up to date:"
                                       << e.Message();
    }
}

bool TCatalog::AddCollection(TImageCollection* Collection)
{
    if (!Collection) return false;
    TKVDM& module = RequireDataModule();
    // Sub collections are handled by calling this method again on the same thread while the lock
    // is held, so AutoThreadLock must be a mutex its owner can lock again.
    const std::lock_guard lock(AutoThreadLock());
    const std::unique_ptr<TProgressSink> progress = NewCatalogProgress();
    progress->SetCaption(TranslateText(QStringLiteral("Processing to catalog... ")) + Collection->CollectionName);
    TBulkScope bulk(module);
    TImageItems* images = Collection->Items();
    const int count = images->Count();
    for (int i = 0; i < count; ++i) {
        TImageItem* image = images->GetItems(i);
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        item->SetGUID(TOMService::NewGUID());
        // The third of four images shows as 75%, from (2 + 1) * 100.0 / 4. An empty collection
        // does not enter the loop, so count is not zero in the division.
        progress->SetProgressText(QStringLiteral("%1 (%2%)").arg(image->FileName).arg(Round((i + 1) * 100.0 / count)));
        try {
            // The result is ignored on purpose of the loop: a version or a missing write right
            // gives false, and the run goes on with the next image.
            FindOrAddImageItem(image, item.get(), false);
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "Cataloguing" << image->FileName << "failed:" << e.Message();
        }
        bulk.Step();
        // Cancel is asked after the image is done, so the current one stays added. What this
        // scope's batch holds is committed by its destructor on the way out.
        if (progress->Cancel()) return false;
    }
    TImageCollections* subs = Collection->SubFolders();
    // A false from a sub collection, as after Cancel, is passed up through the levels above, so
    // the whole run stops and not just one branch.
    for (int i = 0; i < subs->Count(); ++i)
        if (!AddCollection(subs->GetItems(i))) return false;
    return true;
}

void TCatalog::ReadFolderIntoProp(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled, bool Automatic,
                                  bool WriteMetadata)
{
    TKVDM& module = RequireDataModule();
    // An empty or missing folder ends the call before the label is named or stored, so no label is
    // left behind for it.
    if (!Prop || Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
    const QString name = QDir(Folder).dirName();
    // The condition reads as (empty name or root) ? volume name : folder name. A root such as "/"
    // has no folder name of its own to use as a label.
    Prop->PropName = name.isEmpty() || QDir(Folder).isRoot() ? GetVolumeName(Folder) : name;
    if (Automatic) Prop->PropValue = QStringLiteral("A");
    // The top label is stored before the files are read, because items are linked to it and child
    // labels name it as their parent.
    StorePropToDatabase(Prop, PropParentGUID(Prop), false);
    const std::unique_ptr<TProgressSink> progress = NewCatalogProgress();
    TBulkScope bulk(module);
    QSet<QPair<quint64, quint64>> visited;
    // The starting folder is entered first, so a link further down that leads back to it is
    // recognised and not read again.
    if (const auto identity = FolderIdentity(Folder)) visited.insert(*identity);
    // The whole tree shares one progress sink, one set of visited folders and one bulk scope. The
    // commits therefore count files across folders: 150 files in one and 50 in the next make one
    // chunk of 200.
    ReadFolderInto(Folder, Prop, Cancelled, Automatic, WriteMetadata, *progress, visited, [&bulk] { bulk.Step(); });
}

void TCatalog::ReadFolderInto(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled, bool Automatic,
                              bool WriteMetadata, TProgressSink& Progress, QSet<QPair<quint64, quint64>>& Visited,
                              const std::function<void()>& FileDone)
{
    // The text is translated with its %s still in place and the value is put in afterwards. The
    // translation key thus stays constant, and a translation may place the name where its grammar
    // needs it.
    const auto say = [&](const char* Text, const QString& Value) {
        Progress.SetProgressText(TranslateText(QString::fromLatin1(Text)).replace(QStringLiteral("%s"), Value));
    };
    // Files of this folder come first, then each sub folder gets a child label and the method
    // calls itself. Cancelled is shared by reference, so a cancel deep in the tree ends the loops
    // of the levels above too.
    say("Searching folder %s", Folder);
    TStringList files;
    SearchFolderEx(Folder, SupportedExtentions.join(QLatin1Char(',')), files, 0, false, -1, {}, nullptr, QString());
    Cancelled = Progress.Cancel();
    Progress.SetMax(files.Count());
    Progress.SetPos(0);
    for (int i = 0; i < files.Count() && !Cancelled; ++i) {
        const QString file = files[i];
        say("Adding %s to catalog", file);
        Progress.SetPos(i + 1);
        // A cancel noticed here still lets the current file be finished; the loop condition stops
        // before the next one.
        Cancelled = Progress.Cancel();
        try {
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            image->FileName = file;
            image->UpdateFileInfo(false);
            TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
            bool found = FindItemCombined(TMediumKey::Of(image.get()), item.get(), true, phtNone);
            // Adding is tried just after a failed lookup, and its outcome is kept apart from
            // found, so metadata is written for new items and not for ones catalogued earlier.
            const bool added = !found && FindOrAddImageItem(image.get(), item.get(), false);
            found = found || added;
            if (added && WriteMetadata) {
                say("Writing meta inforation for %s", file);
                WriteXMPForItem(item.get());
            }
            if (found) AddPropToItem(item.get(), Prop, false, false);
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "Cataloguing" << file << "failed:" << e.Message();
        }
        // Called outside the try, so a file that failed also counts towards the chunk.
        FileDone();
    }
    say("Searching sub folders for folder %s", Folder);
    TStringList folders;
    EnumSubDirs(Folder, folders, false, 0);
    // The earlier value is kept by the or: a cancel seen during the files must not be lost if the
    // sink answers differently now.
    Cancelled = Cancelled || Progress.Cancel();
    for (int i = 0; i < folders.Count() && !Cancelled; ++i) {
        const QString sub = folders[i];
        say("Adding %s to catalog", sub);
        Cancelled = Progress.Cancel();
        if (Cancelled) break;
        // A folder met before (a link back up the tree) is read once.
        const auto identity = FolderIdentity(sub);
        // A sub folder that cannot be read is passed over as well. For example, a link
        // /photos/2020/back to /photos has the identity of /photos, which is already in the set.
        if (!identity || Visited.contains(*identity)) continue;
        // Entered before the recursion, so a link below this folder that points back to it is
        // caught while the folder is still being read.
        Visited.insert(*identity);
        const QString name = QDir(sub).dirName();
        TOwnedPtr<TCatalogItemProps> existing(NewObject<TCatalogItemProps>(QString()));
        if (FindPropsByName(name, existing.get(), Prop->GUID(), 0, true, 1)) continue;
        TCatalogItemProp* label = Prop->SubProps()->Add();
        label->SetGUID(TOMService::NewGUID());
        label->PropName = name;
        if (Automatic) label->PropValue = QStringLiteral("A");
        // The label needs its GUID before this point: the levels below pass it as the parent of
        // their own labels.
        StorePropToDatabase(label, Prop->GUID(), true);
        ReadFolderInto(sub, label, Cancelled, Automatic, WriteMetadata, Progress, Visited, FileDone);
    }
}

// Makes B a version of A's item. A must be catalogued as an item of its own, with B not in the
// catalogue yet; otherwise the result is false and nothing is added.
bool TCatalog::CopyImageLabels(TImageItem* A, TImageItem* B)
{
    if (!A || !B) return false;
    A->UpdateFileInfo(true);
    B->UpdateFileInfo(true);
    TOwnedPtr<TCatalogItem> itemA(NewObject<TCatalogItem>(nullptr));
    if (!FindItemCombined(TMediumKey::Of(A), itemA.get(), true, phtNone) || itemA->Name() == QLatin1String("V"))
        return false;
    TOwnedPtr<TCatalogItem> itemB(NewObject<TCatalogItem>(nullptr));
    if (FindItemCombined(TMediumKey::Of(B), itemB.get(), false, phtNone)) return false;
    B->ReadFromIPTC(false);
    itemB->PopFromImage(B, false);
    // PopFromImage was called without the thumbnail, so no file is written under this item, and
    // the bytes are handed on in memory for AddVersionItem.
    itemB->ThumbStream = B->ThumbStream;
    return AddVersionItem(itemA.get(), itemB.get()) == 1;
}

// ---- Renaming and moving -------------------------------------------------------------------------------------

void TCatalog::MoveItemTo(TCatalogItem* Item, const QString& OldFileName, const QString& NewFileName)
{
    // Worked out before the names change. An ImageName "a.jpg" follows a rename of a.jpg to b.jpg
    // and becomes "b.jpg", while a title such as "Sunset" is kept.
    const bool namedAfterFile = Item->ImageName == QFileInfo(OldFileName).fileName();
    Item->FileName = NewFileName;
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    // The item's fields make a round trip through an image record, so the file facts can be read
    // under the new name while the descriptive fields survive PopFromImage, which overwrites them.
    // Nothing is stored here; that is left to the caller.
    Item->PushToImage(image.get(), false);
    image->FileName = NewFileName;
    image->UpdateFileInfo(true);
    Item->PopFromImage(image.get(), true);
    if (namedAfterFile) Item->ImageName = QFileInfo(NewFileName).fileName();
}

void TCatalog::RemoveEntryWithVersions(const TMediumKey& Key)
{
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> entry(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>());
    // Versions and thumbnail names are gathered before the rows go, since they could not be looked
    // up afterwards. The files themselves are just noted in FThumbsToDelete.
    if (module.FindFileName(Key, entry.get())) module.EnumVersionsForItem(entry.get(), versions.get());
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    // The key may belong to a version of some other item; that version's thumbnail is collected
    // too.
    if (module.FindVersion(Key, version.get())) versions->Add()->Assign(version.get());
    module.DeleteItemRow(Key, true);
    // An empty GUID means the lookup found no entry, so there is no thumbnail name to note.
    if (!entry->GUID().isEmpty()) FThumbsToDelete << entry->ThumbFileName();
    for (int i = 0; i < versions->Count(); ++i) FThumbsToDelete << versions->Items(i)->ThumbFileName();
}

bool TCatalog::RenameFileName(const TMediumKey& OldKey, const QString& NewFileName)
{
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // Whether the row is an item or a version is remembered, because the two are written back by
    // different calls below.
    const bool isItem = module.FindFileName(OldKey, item.get());
    if (!isItem && !FindVersion(OldKey, item.get())) return false;
    MoveItemTo(item.get(), OldKey.FileName, NewFileName);
    // Names left from an earlier run that failed before its commit must not be deleted now, as
    // their rows may still exist.
    FThumbsToDelete.clear();
    Transaction moving(module.Db());
    // The item already carries the new name, so its key finds whatever stood under that name. With
    // an unchanged name this would remove the very entry being renamed.
    if (NewFileName != OldKey.FileName) RemoveEntryWithVersions(item->Key());
    if (isItem)
        module.StoreItemToDataBase(item.get(), 0);
    else
        module.UpdateVersionFromItem(item.get());
    moving.Commit();
    // Files cannot be brought back by a rollback, so they are removed once the rows are committed.
    DeleteCollectedThumbs();
    return true;
}

bool TCatalog::UpdateFileName(const TMediumKey& OldKey, const QString& NewFileName)
{
    return RenameFileName(OldKey, NewFileName);
}

void TCatalog::UpdateFileFolder(const QString& OldFolder, const QString& NewFolder, int& Count)
{
    RequireDataModule().UpdateFileFolder(OldFolder, NewFolder, Count);
}

void TCatalog::DeleteCollectedThumbs()
{
    for (const QString& file : std::as_const(FThumbsToDelete))
        if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
            qCWarning(lcCatalog).noquote() << "The thumbnail file" << file << "could not be deleted";
    // The list is emptied even when a file could not be removed; that file is logged and not tried
    // again.
    FThumbsToDelete.clear();
}

// ---- Deleting --------------------------------------------------------------------------------------------

bool TCatalog::DeleteItem(TImageItem* Image, bool WithVersionRow)
{
    if (!Image) return false;
    TKVDM& module = RequireDataModule();
    const TMediumKey key = TMediumKey::Of(Image);
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    if (!FindItemCombined(key, item.get(), false, phtNone)) return false;
    const bool isVersion = item->Name() == QLatin1String("V");
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>());
    // A version has no versions of its own, so the list stays empty for it and no promotion takes
    // place.
    if (!isVersion) module.EnumVersionsForItem(item.get(), versions.get());
    TCatalogItem* promoted = versions->Count() > 0 ? versions->Items(0) : nullptr;
    TThumbSwap swap;
    Transaction deleting(module.Db());
    // The swap comes before the row is deleted: the first version takes over as the main item, so
    // the remaining photos keep an item when the deleted file's row goes.
    if (promoted) SwapMainVersionRows(item.get(), promoted, swap);
    const bool deleted = module.DeleteItemRow(key, WithVersionRow);
    deleting.Commit();
    if (promoted) {
        WriteSwappedThumbs(item.get(), promoted, swap);
        // The version row that now named the deleted file went with it, and so does its thumbnail.
        TOwnedPtr<TCatalogItem> left(NewObject<TCatalogItem>(nullptr));
        if (!module.FindVersion(promoted->Key(), left.get())) promoted->DeleteThumb();
    } else {
        item->DeleteThumb();
    }
    return deleted;
}

bool TCatalog::DeleteFileName(const QString& FileName, bool WithVersionRow)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    image->UpdateFileInfo(true);
    DeleteItem(image.get(), WithVersionRow);
    return false;
}

bool TCatalog::DeleteFileItem(const TMediumKey& Key, bool WithVersionRow)
{
    TOwnedPtr<TImageItem> image(TemporaryImageOf(Key));
    DeleteItem(image.get(), WithVersionRow);
    return false;
}

bool TCatalog::DeleteFolder(const QString& Folder)
{
    TKVDM& module = RequireDataModule();
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
    module.EnumPhotosForFolder(Folder, items.get());
    // The items were listed beforehand, so deleting rows does not disturb the loop. Going through
    // DeleteFileItem gives every photo the same treatment of versions and thumbnails as a single
    // deletion.
    for (int i = 0; i < items->Count(); ++i) DeleteFileItem(items->Items(i)->Key(), true);
    module.DeleteFolder(Folder);
    return false;
}

bool TCatalog::RemoveImagesInCollection(TImageCollection* Collection)
{
    if (!Collection) return false;
    bool result = false;
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i) result = DeleteItem(images->GetItems(i), true);
    return result;
}

// ---- Ratings and media ---------------------------------------------------------------------------------------

int TCatalog::FindRatingFor(const TMediumKey& Key)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // Zero stands both for an unrated item and for a file without one, so the result does not tell
    // whether the file is catalogued.
    return FindFileName(Key, item.get(), false) ? item->Rating : 0;
}

void TCatalog::RemoveRating(const TMediumKey& Key)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // A file without an item is left as it is; clearing a rating does not add a row.
    if (!FindFileName(Key, item.get(), false)) return;
    item->Rating = 0;
    StoreItemToDataBase(item.get(), false);
}

QString TCatalog::AlternateNameForMedium(TMediumType MediumType, const QString& MediumName, int32_t MediumSerial)
{
    const QString stored = RequireDataModule().AlternateNameForMedium(MediumType, MediumName, MediumSerial);
    // Without a stored name the medium is described by its own data: name "HOLIDAY" with serial
    // 1234 gives "HOLIDAY 1234".
    return stored.isEmpty() ? MediumName + QLatin1Char(' ') + QString::number(MediumSerial) : stored;
}

void TCatalog::UpdateMedium(TCatalogMedium* Medium)
{
    if (Medium) RequireDataModule().UpdateMedium(Medium);
}

bool TCatalog::RequestMedium(TImageItem* Image)
{
    RequireDataModule();
    // A fixed medium or one without a name cannot be asked for, so the answer is true without
    // testing whether the file can be reached.
    if (!Image || Image->MediumType() == mtFixed || Image->MediumName().isEmpty()) return true;
    const QString blank = QStringLiteral("\r\n\r\n");
    while (!Image->MediumLoaded()) {
        QString medium = AlternateNameForMedium(Image->MediumType(), Image->MediumName(), Image->MediumSerial());
        // The real name and serial follow the alternate one, as in "Backup 3 (HOLIDAY 1234)", so
        // the user can tell which disc is meant.
        if (Image->MediumSerial() != 0)
            medium += QStringLiteral(" (%1 %2)").arg(Image->MediumName()).arg(Image->MediumSerial());
        const QString text = Image->FileName + blank +
                             TranslateText(QStringLiteral("Please insert/attach disk or medium named:")) + blank +
                             medium + blank + TranslateText(QStringLiteral("and click OK to continue."));
        // OK leads to another test of the medium and, if it is still missing, to the same question
        // again. Any other answer ends the loop.
        if (Ask(text, {mbOK, mbCancel}, mtWarning) != mrOk) break;
    }
    // Tested once more, so a disc inserted just before Cancel still counts as loaded.
    return Image->MediumLoaded();
}

// ---- Helpers -----------------------------------------------------------------------------------------------

bool TCatalog::MayWriteCatalogue() const
{
    TkvUser* user = CatUser();
    // Without a current user there is no write right.
    return user && user->Authorization()->Catalog()->Write();
}

// The caller owns the result. Just the four parts of the key are filled in; file size, stamp and
// the rest are not read.
TImageItem* TCatalog::TemporaryImageOf(const TMediumKey& Key)
{
    auto* image = NewObject<TImageItem>(nullptr);
    image->FileName = Key.FileName;
    image->SetMediumType(Key.MediumType);
    image->SetMediumName(Key.MediumName);
    image->SetMediumSerial(Key.MediumSerial);
    return image;
}

}  // namespace brs
