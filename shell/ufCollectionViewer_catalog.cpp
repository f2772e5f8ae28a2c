// The viewer's commands over the attached catalogue: removing images from it, adding a folder to a catalogue
// label, exchanging labels and rating with the images' XMP, rating, the image details dialog, the versions
// window and its notifications, the version detection wizard and the "Go to collection" menu. Long runs hold
// the readers stopped so that no reader thread touches the catalogue meanwhile.
//
// The viewer's catalogue commands: remove from the catalogue, add a folder to a catalogue label, labels and rating
// to and from the images' XMP, the rating menu (SetRating), Show Image Details (the image properties seam; several
// images through the IPTC step), the versions window (F7) and its four notifications (RefreshVersionTiles,
// TakeOverMainVersion), the version detection wizard, the "Go to collection" menu; the hooks HideVersionsOf and
// CatalogTargetAllowed.
#include "ufCollectionViewer.h"

#include "uShellLog.h"
#include "uViewerCommands.h"
#include "versions/dialogImageVersions.h"
#include "versions/dialogVersionDetection.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/ProgressSink.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Medium.h"
#include "model/uWallSched_Model.h"
#include "setup/uPublic.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <cstdio>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The marked images of the collection, the last first.
QList<TImageItem*> MarkedLastFirst(TImageCollection* Collection)
{
    // The pointers are gathered before the caller acts on them, so a caller that frees images as
    // it goes does not depend on the indexes of the live list.
    QList<TImageItem*> marked;
    TImageItems* images = Collection->Items();
    for (int i = images->Count() - 1; i >= 0; --i)
        if (images->Items(i)->Marked()) marked << images->Items(i);
    return marked;
}

// The marked images of the collection, the last first, once the user answered Yes to the question (whose %s
// is their number); none without a collection, without marked images or on No.
QList<TImageItem*> ConfirmedMarked(TImageCollection* Collection, const char* Question)
{
    // No collection, nothing marked and a refusal all end in the same empty list, so callers need
    // a single isEmpty test and nobody is asked about zero images.
    if (!Collection) return {};
    const QList<TImageItem*> marked = MarkedLastFirst(Collection);
    if (marked.isEmpty()) return {};
    if (Ask(Format(Tr(Question), {QString::number(marked.size())}), {mbYes, mbNo}, mtConfirmation) != mrYes) return {};
    return marked;
}

// The marked images in list order. The collection is used unchecked, so callers test it for null
// first.
QList<TImageItem*> MarkedInOrder(TImageCollection* Collection)
{
    QList<TImageItem*> marked;
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i)
        if (images->Items(i)->Marked()) marked << images->Items(i);
    return marked;
}

// The editor schema written to the file through a temporary file beside it, which replaces it in one rename.
void StoreSchema(TMetaSchemaModel* Schema)
{
    // Without a chosen schema file the schema goes to default.kvxmpes in the user data folder.
    const QString target =
        MetaSchemaEditFile.isEmpty() ? QDir(UserDataDir()).filePath(QStringLiteral("default.kvxmpes")) : MetaSchemaEditFile;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The temporary lies in the target's own folder because a rename cannot move a file from one
    // file system to another.
    const QString temporary = target + QStringLiteral(".tmp");
    try {
        Schema->Save(temporary, false);
        // QFile::rename refuses a target that exists; on POSIX systems std::rename replaces it in
        // one step, so a reader finds either the old schema or the new one, not half a file.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(temporary);
            qCWarning(lcShell) << "the editor schema could not replace" << target;
        }
    } catch (const Exception& e) {
        // A failed save removes its partial file and leaves the target untouched. The exception
        // ends here, so the image details command still goes on to refresh its tile.
        QFile::remove(temporary);
        qCWarning(lcShell) << "storing the editor schema to" << target << ":" << e.Message();
    }
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------------------

void TfraCollectionViewer::CreateCatalogCommands()
{
    // Action names paired with the methods that carry them out. A new command of this kind needs
    // one more row here, as the loop below connects whatever the table holds.
    const std::pair<const char*, void (TfraCollectionViewer::*)()> commands[] = {
        {"actRemoveFromCatalog", &TfraCollectionViewer::actRemoveFromCatalogExecute},
        {"actAddFolderToCatalog", &TfraCollectionViewer::actAddFolderToCatalogExecute},
        {"actCatStoreSelectedToXMP", &TfraCollectionViewer::actCatStoreSelectedToXMPExecute},
        {"actCatReadSelectedFromXMP", &TfraCollectionViewer::actCatReadSelectedFromXMPExecute},
        {"actImageProps", &TfraCollectionViewer::actImagePropsExecute},
        {"actShowVersions", &TfraCollectionViewer::actShowVersionsExecute},
        {"actVersionDetection", &TfraCollectionViewer::actVersionDetectionExecute},
    };
    // The init capture method = method is needed because C++17 does not let a lambda capture a
    // structured binding directly.
    for (const auto& [name, method] : commands)
        SetHandler(QString::fromLatin1(name), [this, method = method] { (this->*method)(); });

    // The rating menu.
    static const char* const captions[6] = {"No Rating", "1 star", "2 stars", "3 stars", "4 stars", "5 stars"};
    // The index is the rating itself: entry 0 clears it and entry 3 gives 3 stars. pmRatingPopup
    // looks entries up by rating, so the order of captions must not change.
    for (int i = 0; i <= 5; ++i) {
        auto* entry = pmRating->addAction(Tr(captions[i]));
        entry->setObjectName(QStringLiteral("miRating%1").arg(i));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, i] { SetRating(i); });
        FRatingEntries[size_t(i)] = entry;
    }
    connect(pmRating, &QMenu::aboutToShow, this, &TfraCollectionViewer::pmRatingPopup);

    // The hooks of the delete command and of the availability rule.
    HideVersionsOf = [](TImageItem* Image) {
        // Only a visible window showing this very file is hidden; one that shows another image
        // stays open.
        TdlgImageVersions* window = ExistingImageVersionsWindow();
        if (window && Image && window->isVisible() && window->Image()->IsSameFileAs(Image)) window->hide();
    };
    CatalogTargetAllowed = [this](TImageCollection* Collection) {
        // Data carries the catalogue node behind the collection. Without a catalogue, or for a
        // collection that has no node, the answer is no.
        if (!FCatalog || !Collection || !Collection->FromCatalog() || !Collection->Data) return false;
        auto* node = static_cast<TPersistent*>(Collection->Data);
        // The node may be a label or a category, hence the two casts. A label is allowed unless it
        // is the one with the UnPropped GUID, a category unless it is the catalogue's AutoCat;
        // other kinds of node are refused.
        if (auto* label = dynamic_cast<TCatalogItemProp*>(node)) return label->GUID() != catalog_guids::UnPropped;
        if (auto* category = dynamic_cast<TCatalogItemProps*>(node)) return category != FCatalog->AutoCat();
        return false;
    };

    // The versions window's notifications: the changed stacks are drawn again.
    if (TdlgImageVersions* window = ImageVersionsWindow()) {
        // Each notifier added here has its counterpart in ReleaseCatalogCommands; keep the two
        // lists in step.
        window->AddVersionAddedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::RefreshVersionTiles));
        window->AddPlaceHolderChangedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::RefreshVersionTiles));
        window->AddMainVersionChangedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::TakeOverMainVersion));
        window->AddVersionDeletedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::VersionDeleted));
    }
}

// Makes the versions window let go of the catalogue Old. Null, or a catalogue the window does not
// hold, changes nothing, so a window already working on another one is left alone.
void TfraCollectionViewer::ReleaseVersionsCatalog(TCatalog* Old)
{
    // The catalogue may go once the viewer lets go of it: the versions window then holds it no longer.
    TdlgImageVersions* window = ExistingImageVersionsWindow();
    if (!Old || !window || window->GetCatalog() != Old) return;
    // Hidden first, so that the window is not on screen without a catalogue.
    window->hide();
    window->SetCatalog(nullptr);
}

// Undoes the links CreateCatalogCommands made to the versions window. The notifiers carry a
// pointer to this viewer, so they have to be withdrawn before it is destroyed, or the window would
// call into a dead object.
void TfraCollectionViewer::ReleaseCatalogCommands()
{
    ReleaseVersionsCatalog(FCatalog);
    if (TdlgImageVersions* window = ExistingImageVersionsWindow()) {
        window->RemoveVersionAddedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::RefreshVersionTiles));
        window->RemovePlaceHolderChangedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::RefreshVersionTiles));
        window->RemoveMainVersionChangedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::TakeOverMainVersion));
        window->RemoveVersionDeletedNotifier(TVersionNotifyEvent(this, &TfraCollectionViewer::VersionDeleted));
    }
}

// ---- Removing and adding ---------------------------------------------------------------------------------------

void TfraCollectionViewer::actRemoveFromCatalogExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!FCatalog || !c) return;
    const int marked = c->Items()->CountMarked();
    if (marked == 0) return;
    // A locked collection is refused before the question, so the user does not confirm something
    // that cannot be done.
    if (RefusedAsLocked(c)) return;
    if (Ask(Format(Tr("Are you sure you want to fully remove the selected %s images from the catalog?"),
                   {QString::number(marked)}),
            {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    // Locals are destroyed in reverse order: the cursor comes back first, then listAfter does its
    // closing work, and the readers are released last. Keep stopped as the first of the three.
    TReadersStopped stopped(this);
    TListCountedAtEnd listAfter(this);
    const THourglassScope busy;
    for (TImageItem* image : MarkedLastFirst(c)) {
        // Whatever may still refer to the image lets go of it before Free below: the reader pool,
        // the list model's thumbnail, the versions window, the catalogue and LastSelected. Moving
        // Free up would leave one of them with a dangling pointer.
        FReaderPool->RemoveItem(image);
        ListModel->ForgetThumbnail(image);
        // The file information is renewed only while the file can be reached; an image on an
        // unloaded medium, or whose file is gone, keeps what it has.
        if (image->MediumLoaded() && QFileInfo::exists(image->FileName)) image->UpdateFileInfo(true);
        if (HideVersionsOf) HideVersionsOf(image);
        FCatalog->DeleteItem(image, true);
        // LastSelected is a plain pointer kept between commands, so it must not outlive the image.
        if (LastSelected == image) LastSelected = nullptr;
        Free(image);
        SetModelModified();
    }
}

void TfraCollectionViewer::actAddFolderToCatalogExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!FCatalog || !c || !c->FromCatalog()) return;
    QString folder;
    // Leaving the folder dialog without a choice returns before the catalogue has been changed in
    // any way.
    if (!SelectFolder(Tr("Select a folder or disk"),
                      Tr("Here you can point to a folder or a drive for which images should be read to the catalog"),
                      QString(), false, folder))
        return;
    if (auto* category = c->Data ? dynamic_cast<TCatalogItemProps*>(static_cast<TPersistent*>(c->Data)) : nullptr) {
        // A category takes no images: a new label "Import" under it receives the folder.
        TCatalogItemProp* label = category->Add();
        // The label gets its GUID and name before it is stored under the category. Only then is
        // the collection pointed at it, so that AddFolder below works on the label and not on the
        // category.
        label->SetGUID(NewGUID());
        label->PropName = Tr("Import");
        FCatalog->StorePropToDatabase(label, category->GUID(), false);
        TCatalog::SetCollectionNode(c, label);
    }
    // AddFolder reports through this flag that the user stopped it. The change is then neither
    // announced nor confirmed by a message, but the view is refreshed either way.
    bool cancel = false;
    AddFolder(c, folder, 2, cancel, true);
    if (!cancel) {
        if (OnCatalogChanged) OnCatalogChanged(this);
        Inform(Format(Tr("Folder %s is added to selected catalog label %s."), {folder, c->CollectionName}));
    }
    Refresh();
}

// ---- Labels and rating in the images' XMP ------------------------------------------------------------------------

void TfraCollectionViewer::actCatStoreSelectedToXMPExecute()
{
    if (!FCatalog) return;
    const QList<TImageItem*> marked =
        ConfirmedMarked(CurrentCollection, "Are you sure you want to store the catalog info to XMP for the selected %s images?");
    if (marked.isEmpty()) return;
    // Writing XMP alters the image files, so the user needs the right to write images; a missing
    // user counts as having none.
    TkvUser* user = CurrentUser();
    if (!user || !user->Authorization()->Image()->Write()) {
        Inform(Tr("You have no permissions to write to images."));
        return;
    }
    TReadersStopped stopped(this);
    const THourglassScope busy;
    // One item serves the whole loop and is filled again by the lookup for each image.
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->show();
    for (TImageItem* image : marked) {
        progress->SetProgressText(Format(Tr("Storing labels for \"%s\" to XMP..."), {image->FileName.toHtmlEscaped()}));
        // The image is looked up first and added only if that fails. Where both calls fail,
        // nothing is written for it and the loop goes on.
        if (FCatalog->FindItemCombined(TMediumKey::Of(image), item.get(), false, phtNone) ||
            FCatalog->FindOrAddImageItem(image, item.get(), true))
            FCatalog->WriteItemToXMP(item.get(), true);
        // The hook runs before Cancel is read, so a cancel it sets on the dialog already stops
        // this step. Images handled before a cancel keep what was written.
        if (ProgressStepped) ProgressStepped(progress.get());
        if (progress->Cancel()) break;
    }
}

void TfraCollectionViewer::actCatReadSelectedFromXMPExecute()
{
    if (!FCatalog) return;
    const QList<TImageItem*> marked =
        ConfirmedMarked(CurrentCollection, "Are you sure you want to read the catalog info from XMP for the selected %s images?");
    if (marked.isEmpty()) return;
    TReadersStopped stopped(this);
    const THourglassScope busy;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->show();
    for (TImageItem* image : marked) {
        progress->SetProgressText(Format(Tr("Reading catalog info for %s from XMP"), {image->FileName.toHtmlEscaped()}));
        // An image the catalogue can neither find nor add is skipped, but still counts as a
        // progress step.
        if (FCatalog->FindOrAddImageItem(image, item.get(), true)) {
            FCatalog->ReadXMPForItem(item.get());
            // The keywords are tried only if ReConstructFromXMP reports failure; the GUID of the
            // catalogue's Keywords node goes with that call.
            if (!FCatalog->ReConstructFromXMP(image->FileName))
                FCatalog->ReConstructFromXMPKeywords(image->FileName, FCatalog->Keywords()->GUID());
            // Real ratings run from 0 to 5. The -1 discards the value held by the image, which may
            // no longer match what was just read.
            image->SetRating(-1);
            RefreshItem(image);
        }
        if (ProgressStepped) ProgressStepped(progress.get());
        if (progress->Cancel()) break;
    }
}

// ---- Rating ------------------------------------------------------------------------------------------------------

void TfraCollectionViewer::pmRatingPopup()
{
    // The entries are checkable one by one and belong to no exclusive group, so the old tick has
    // to be taken away by hand.
    for (QAction* entry : FRatingEntries) entry->setChecked(false);
    if (TImageItem* image = SingleMarkedImage()) {
        const int rating = image->Rating();
        // A rating of 4 ticks the fourth star entry; values outside 1 to 5, such as the -1 of a
        // reset rating, tick "No Rating". Without a single marked image no entry is ticked.
        FRatingEntries[size_t(rating >= 1 && rating <= 5 ? rating : 0)]->setChecked(true);
    }
}

// Gives the marked images a rating from 0 to 5, where 0 means none; other values are ignored. For
// each image the catalogue entry is stored first, then the XMP is written from that entry, and
// last the tile is brought up to date.
void TfraCollectionViewer::SetRating(int Rating)
{
    TImageCollection* c = CurrentCollection;
    if (!FCatalog || !c || Rating < 0 || Rating > 5) return;
    const QList<TImageItem*> marked = MarkedInOrder(c);
    if (marked.isEmpty()) return;
    const THourglassScope busy;
    const TVolumeLookupScope volumes;  // the mount table read once per folder, not several times per file
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->SetAnimation(aviNone);
    progress->SetMax(int(marked.size()));
    progress->SetPos(0);
    // done counts each image tried, found only those the catalogue knows, including those whose
    // rating was already right.
    int found = 0, done = 0;
    // The dialog is painted (and events let through) at most every 100 ms, and for the last file: painting
    // its text costs more than rating a file.
    TThrottledProgress throttled(*progress);
    for (TImageItem* image : marked) {
        ++done;
        // Passing true for the last file forces a paint, so the dialog ends on the full count even
        // if less than the interval has passed.
        const bool paint = throttled.Step(done == int(marked.size()));
        if (paint) {
            progress->show();
            progress->SetMax(int(marked.size()));
            progress->SetPos(done);
            throttled.SetProgressText(image->FileName.toHtmlEscaped());
        }
        // If the image can be neither found nor added as an item of its own, the main version of
        // its stack is taken and receives the rating.
        const bool known = FCatalog->FindOrAddImageItem(image, item.get(), true) ||
                           FCatalog->FindMainVersion(TMediumKey::Of(image), item.get());
        if (known) {
            ++found;
            // An equal rating costs no database or file write. Giving 4 to images rated 4, 2 and 0
            // writes the last two only.
            if (item->Rating != Rating) {
                item->Rating = Rating;
                item->DateTimeStamp = image->GetPhotoDate();
                FCatalog->StoreItemToDataBase(item.get(), false);
                if (paint)
                    throttled.SetProgressText(image->FileName.toHtmlEscaped() + QStringLiteral("<br><br><font size=\"7\">") +
                                              Tr("Updating meta information (XMP/IPTC)...") + QStringLiteral("</font>"));
                FCatalog->WriteItemToXMP(item.get(), true);
                image->SetRating(Rating);
                RefreshItem(image);
            }
        }
        if (ProgressStepped) ProgressStepped(progress.get());
        // With all images known, found reaches the total at the last one: 3 marked and 3 found end
        // the loop at the third. If one is unknown, found stays at 2 and the list simply runs out.
        if (found >= marked.size() || progress->Cancel()) break;
    }
}

// ---- Image details -----------------------------------------------------------------------------------------------

void TfraCollectionViewer::actImagePropsExecute()
{
    TImageItem* focused = FocusedImage();
    TImageCollection* c = CurrentCollection;
    if (!focused || !c) return;
    const int marked = c->Items()->CountMarked();
    if (marked == 0) return;
    // One marked image opens the properties dialog, which is given the focused image; several go
    // through the IPTC effect and a batch run.
    if (marked == 1) {
        TImagePropsDialogRun run = ImagePropsDialog();
        if (!run) {
            qCWarning(lcShell) << "no image properties dialog is installed";
            return;
        }
        TOwnedPtr<TMetaSchemaModel> schema(NewObject<TMetaSchemaModel>(nullptr));
        // The dialog sets this when it has filled the schema; otherwise the stored schema file is
        // left as it is.
        bool schemaGiven = false;
        if (!run(this, FModel, FCatalog, focused, schema.get(), schemaGiven)) return;
        if (schemaGiven) StoreSchema(schema.get());
        // The dialog may have changed the rating, so the held value is dropped before the tile is
        // drawn again.
        focused->SetRating(-1);
        RefreshItem(focused);
        if (OnItemUpdated) OnItemUpdated(focused);
        return;
    }
    TEffectObject* iptc = AllEffects() ? AllEffects()->FindEffect(efIPTC) : nullptr;
    // The properties are asked for once, with the first marked image as the model, and then apply
    // to all of them.
    if (!iptc || !iptc->AskEffectProps(FirstMarkedImage(), true)) return;
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->SetModel(FModel);
    batch->SetCatalog(FCatalog);
    batch->Effects()->Add()->Assign(iptc);
    // The batch gets its own image objects, filled from the marked ones, so the collection's list
    // is not handed over to it.
    for (TImageItem* image : MarkedInOrder(c)) batch->Collection()->Items()->Add()->Assign(image);
    if (batch->Collection()->Images() == 0) return;
    if (Ask(Format(Tr("Are you sure you want to apply these properties to all %d selected images?"),
                   {batch->Collection()->Images()}),
            {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->SetAnimation(aviNone);
    progress->show();
    TSinkBatchHost host(progress.get());
    batch->SetHost(&host);
    TBatchOutcome outcome;
    {
        // The inner block ends the busy cursor and releases the readers before the closing message
        // waits for the user.
        const THourglassScope busy;
        TReadersStopped stopped(this);
        outcome = batch->Apply(nullptr, true);
    }
    // The progress dialog goes first, so that it does not stand beside the message.
    progress.reset();
    Inform(outcome == TBatchOutcome::Canceled ? Tr("Canceled.") : Tr("Finished."));
}

// ---- Versions ----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actShowVersionsExecute()
{
    TImageItem* focused = FocusedImage();
    if (!focused || !FCatalog) return;
    TdlgImageVersions* window = ImageVersionsWindow();
    if (!window) return;
    window->SetModel(FModel);
    window->SetCatalog(FCatalog);
    window->SetImage(focused);
    // A window already open keeps its place and only reloads; a hidden one is shown and brought to
    // the front.
    if (window->isVisible()) {
        window->ScheduleRefresh();
    } else {
        window->show();
        window->raise();
    }
}

// Draws again the tile that stands for the stack of MainImage; the second argument is not used.
// Collections from the explorer are left alone, as are images the catalogue does not know.
void TfraCollectionViewer::RefreshVersionTiles(TPersistent* MainImage, TPersistent*)
{
    auto* main = dynamic_cast<TImageItem*>(MainImage);
    TImageCollection* c = CurrentCollection;
    if (!main || !FCatalog || !c || c->FromExplorer()) return;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    item->PopFromImage(main, false);
    if (!FCatalog->FindImage(main, item.get(), false)) return;
    TOwnedPtr<TCatalogItem> shown(NewObject<TCatalogItem>(nullptr));
    shown->Assign(item.get());
    for (int t = int(phtAlbumDisplay); t <= int(phtPrint); ++t)
        if (FCatalog->FindVersionTypeInMain(item.get(), TCatalogVersionPlaceHolderType(t), shown.get())) break;
    // Drops the old thumbnail data, copies the catalogue's values for the main image into the
    // tile's image and has its rating determined anew before the redraw.
    auto refresh = [&](TImageItem* Image) {
        Image->ThumbStream.clear();
        item->PushToImage(Image, true);
        Image->SetRating(-1);
        RefreshItem(Image);
    };
    // File name and medium together identify an image, since the same path can exist on two media.
    // If the main image is in the list, its tile is the only one refreshed.
    if (TImageItem* own = c->FindFileName(main->FileName, main->MediumType(), main->MediumName(), main->MediumSerial(), true, false)) {
        refresh(own);
        return;
    }
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>(QStringLiteral("Versions"), nullptr));
    FCatalog->EnumVersionsForImage(main, versions.get());
    // The main image is not in this list, so the tiles of its versions are refreshed instead, each
    // with the main image's data.
    for (int i = 0; i < versions->Count(); ++i) {
        TCatalogItem* v = versions->Items(i);
        if (TImageItem* image = c->FindFileName(v->FileName, v->MediumType, v->MediumName, v->MediumSerial, true, false))
            refresh(image);
    }
}

// After a change of main version, each image in the list that belongs to the stack takes over the
// data of the new main one: a tile that stood for A.jpg now stands for B.jpg.
void TfraCollectionViewer::TakeOverMainVersion(TPersistent* NewMain, TPersistent*)
{
    auto* main = dynamic_cast<TImageItem*>(NewMain);
    TImageCollection* c = CurrentCollection;
    if (!main || !FCatalog || !c || c->FromExplorer()) return;
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>(QStringLiteral("Versions"), nullptr));
    FCatalog->EnumVersionsForImage(main, versions.get());
    bool any = false;
    for (int i = 0; i < versions->Count(); ++i) {
        TCatalogItem* v = versions->Items(i);
        if (TImageItem* image = c->FindFileName(v->FileName, v->MediumType, v->MediumName, v->MediumSerial, true, false)) {
            image->Assign(main);
            // Without this the model would go on drawing the thumbnail of the former main version.
            ListModel->ForgetThumbnail(image);
            any = true;
        }
    }
    // The view is told once after the loop rather than once per image, and not at all when the
    // list holds none of the versions.
    if (any) ListModel->AllChanged();
}

// The arguments are not looked at: instead of finding the images touched by the deletion, it
// resets the ratings of the whole list and redraws it.
void TfraCollectionViewer::VersionDeleted(TPersistent*, TPersistent*)
{
    TImageCollection* c = CurrentCollection;
    if (!c) return;
    try {
        for (int i = 0; i < c->Items()->Count(); ++i) c->Items()->Items(i)->SetRating(-1);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "resetting the ratings after a version went:" << e.Message();
    }
    // Outside the try block, so the list is redrawn even if resetting a rating failed.
    ListModel->AllChanged();
}

void TfraCollectionViewer::actVersionDetectionExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || !ActiveView()->currentIndex().isValid()) return;
    std::unique_ptr<TdlgVersionDetection> wizard(NewForm<TdlgVersionDetection>(this));
    wizard->SetCatalog(FCatalog);
    // With nothing marked the wizard gets the whole collection: of 200 images with 3 marked it
    // gets 3, with none marked all 200.
    const bool none = c->Items()->CountMarked() == 0;
    for (int i = 0; i < c->Items()->Count(); ++i) {
        TImageItem* image = c->Items()->Items(i);
        if (!none && !image->Marked()) continue;
        TImageItem* copy = wizard->GetImages()->Items()->Add();
        // The wizard works on copies. A missing GUID is made up on the copy alone, so the
        // collection's own image is not altered.
        copy->Assign(image);
        if (copy->GUID().isEmpty()) copy->SetGUID(NewGUID());
    }
    if (c->FromExplorer()) wizard->SetSearchFolder(c->CollectionSource);
    wizard->SetMatchExif(ReadVdwOption("SearchExif"));
    wizard->SetMatchFileNames(ReadVdwOption("SearchFileNames"));
    // An installed hook takes the place of the modal dialog.
    if (ExecVersionDetection)
        ExecVersionDetection(wizard.get());
    else
        wizard->exec();
    // Both choices are remembered however the wizard was closed.
    WriteVdwOption("SearchExif", wizard->GetMatchExif());
    WriteVdwOption("SearchFileNames", wizard->GetMatchFileNames());
}

// ---- "Go to collection" ------------------------------------------------------------------------------------------

void TfraCollectionViewer::BuildAlbumMenu(TImageItem* Image)
{
    // Title and clearing come before the early returns, so an image without catalogue data gets an
    // empty menu and not the entries of the image before it.
    pmAlbumLoc->setTitle(Tr("&Go to collection..."));
    pmAlbumLoc->clear();
    if (!FCatalog || !OnOpenAlbumCollection || !Image) return;
    try {
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        if (!FCatalog->FindItemCombined(TMediumKey::Of(Image), item.get(), false, phtNone)) return;
        // The collections live only until this method returns, so each entry keeps the GUID and
        // not a pointer.
        TOwnedPtr<TImageCollections> collections(NewObject<TImageCollections>(QStringLiteral("Collections"), nullptr));
        FCatalog->EnumCollectionsForItem(item.get(), collections.get());
        for (int i = 0; i < collections->Count(); ++i) {
            auto* collection = static_cast<TImageCollection*>(collections->GetItem(i));
            QAction* entry = pmAlbumLoc->addAction(FCatalog->PathNameForCollection(collection, QStringLiteral(" > ")));
            entry->setToolTip(collection->GUID());
            entry->setData(collection->GUID());
            connect(entry, &QAction::triggered, this, [this, entry] { AlbumMenuClick(entry); });
        }
    } catch (const Exception& e) {
        // A failing catalogue does not keep the menu from opening; entries added before the
        // failure remain.
        qCWarning(lcShell) << "the collections holding" << Image->FileName << ":" << e.Message();
    }
}

void TfraCollectionViewer::AlbumMenuClick(QAction* Entry)
{
    // The image is the one focused at the moment of the click, not a pointer kept from when the
    // menu was built.
    TImageItem* image = FocusedImage();
    if (!Entry || !image || !OnOpenAlbumCollection) return;
    // A temporary collection carries nothing but the GUID to the handler. It is freed when this
    // method returns, so the handler may use it during the call but must not keep it.
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    collection->SetGUID(Entry->data().toString());
    OnOpenAlbumCollection(image, collection.get());
}

}  // namespace brs
