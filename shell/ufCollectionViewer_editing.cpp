// The viewer's commands that change the marked images' files and records: delete, resize, rotate (lossless
// for right angles of JPEG files), redate, rename the caption, rename the file on disk, and rebuild the
// thumbnails. They use the template steps of AllEffects with their editors and work one image at a time on
// the GUI thread; the long ones hold the readers stopped, so that no reader touches a file while it changes.
//
// The viewer's commands on the marked images: delete (file first, the record only when the file went; the files
// that stay named in one message), resize with the "BulkResize" settings, RotateSelected (RotateImage: lossless
// for right angles of JPEG files, else through pixels saved in the file's own format; RotateImageOrCatalogThumb: a
// catalogued offline or RAW image has its catalogue thumbnail turned), free rotate, redate with the example
// image's dates, the caption of several images (headline into their XMP) or the in-place edit, the files renamed
// through a batch of copies, UpdateMarkedThumbs with RebuildThumb, RemoveImageFromList; resize, rotate and redate
// stop between images on Esc.
#include "ufCollectionViewer.h"

#include "dialogDeleteImage.h"
#include "uShellLog.h"
#include "uFolderListing.h"
#include "model/uImageSave.h"
#include "uViewerCommands.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <utility>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString BulkResizeSection = QStringLiteral("BulkResize");

// Puts the image's bitmap back to empty when the scope ends, unless it held pixels before.
class TLoadedForScope {
public:
    explicit TLoadedForScope(TImageItem* Image) : FImage(Image), FWasEmpty(Image->Graphic()->IsEmpty())
    {
        if (FWasEmpty) FImage->Load(0, 0);
    }
    ~TLoadedForScope()
    {
        if (FWasEmpty) FImage->Unload();
    }
    TLoadedForScope(const TLoadedForScope&) = delete;
    TLoadedForScope& operator=(const TLoadedForScope&) = delete;

private:
    TImageItem* FImage;
    bool FWasEmpty;
};

// The marked images of the collection, last first (the order the commands that free or rewrite work in).
QList<TImageItem*> MarkedLastFirst(TImageCollection* Collection)
{
    QList<TImageItem*> marked;
    TImageItems* images = Collection->Items();
    for (int i = images->Count() - 1; i >= 0; --i)
        if (images->Items(i)->Marked()) marked << images->Items(i);
    return marked;
}

// -180 turns as 180, -90 as 270 and -270 as 90; every other angle stays.
double NormalizedAngle(double Angle)
{
    if (Angle == -180) return 180;
    if (Angle == -90) return 270;
    if (Angle == -270) return 90;
    return Angle;
}

bool RightAngle(double Angle) { return Angle == 90 || Angle == 180 || Angle == 270; }

}  // namespace

void TfraCollectionViewer::CreateEditing()
{
    SetHandler(QStringLiteral("actDeleteSelected"), [this] { actDeleteSelectedExecute(); });
    SetHandler(QStringLiteral("actResizeSelected"), [this] { actResizeSelectedExecute(); });
    SetHandler(QStringLiteral("actRotateSelectedRight"), [this] { actRotateSelectedRightExecute(); });
    SetHandler(QStringLiteral("actRotateSelectedLeft"), [this] { actRotateSelectedLeftExecute(); });
    SetHandler(QStringLiteral("actFreeRotate"), [this] { actFreeRotateExecute(); });
    SetHandler(QStringLiteral("actRedate"), [this] { actRedateExecute(); });
    SetHandler(QStringLiteral("actRename"), [this] { actRenameExecute(); });
    SetHandler(QStringLiteral("actRenameOriginal"), [this] { actRenameOriginalExecute(); });
    SetHandler(QStringLiteral("actUpdateThumb"), [this] { actUpdateThumbExecute(); });
    SetHandler(QStringLiteral("actUpdateThumbs"), [this] { actUpdateThumbsExecute(); });
}

// ---- Delete -----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actDeleteSelectedExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    std::unique_ptr<TdlgDeleteImage> dialog(NewForm<TdlgDeleteImage>(this));
    // Whatever happens once the dialog exists, the host hears which image has the focus now.
    struct TTellFocus {
        TfraCollectionViewer* Viewer;
        ~TTellFocus()
        {
            if (Viewer->OnNewImageSelected) Viewer->OnNewImageSelected(Viewer->FocusedImage());
        }
    } tellFocus{this};
    dialog->SetPrompt(Format(Tr("Are you sure you want to delete the selected %s image(s)?"),
                             {QString::number(MarkedCount())}));
    // A folder collection mirrors its folder: its images always go from disk.
    dialog->SetDeleteFromDisk(c->FromExplorer());
    dialog->SetDiskChoiceEnabled(!c->FromExplorer());
    if (Options()->ConfirmDelete) {
        const int result = ExecDeleteImage ? ExecDeleteImage(dialog.get()) : dialog->exec();
        if (result != QDialog::Accepted) return;
    }
    repaint();
    const bool fromDisk = dialog->GetDeleteFromDisk();
    const bool toTrash = Options()->DeleteToTrashBin;
    if (fromDisk && !toTrash &&
        Ask(Tr("The original image(s) will be deleted from disk. Are you sure?"), {mbYes, mbNo}, mtWarning) != mrYes)
        return;

    QStringList kept;
    {
        const THourglassScope busy;
        TReadersStopped stopped(this);
        TListCountedAtEnd listAfter(this);
        for (TImageItem* image : MarkedLastFirst(c)) {
            // The file goes first; a record stays as long as its file does.
            if (fromDisk) {
                const QFileInfo file(image->FileName);
                const bool present = file.exists() || file.isSymLink();
                if (!image->MediumLoaded() || (present && !image->DeleteFile(false, toTrash))) {
                    kept << image->FileName;
                    continue;
                }
            }
            if (OnRemoveFromCatalogTree) OnRemoveFromCatalogTree(image);
            if (HideVersionsOf) HideVersionsOf(image);
            image->SetStateIndex(fromDisk ? 1 : 0);
            bool handled = false;
            if (OnDeleteImage) OnDeleteImage(image, c, handled);
            FReaderPool->RemoveItem(image);
            ListModel->ForgetThumbnail(image);
            if (LastSelected == image) LastSelected = nullptr;
            Free(image);
            SetModelModified();
        }
    }
    if (!kept.isEmpty())
        Inform(Tr("These files could not be deleted and stay in the collection:") + QLatin1Char('\n') +
               kept.join(QLatin1Char('\n')));
}

// ---- Edits saved over the file ------------------------------------------------------------------------------------

namespace {

// The record names the file a save writes for the life of the scope, then its own file again.
class TSavedAs {
public:
    TSavedAs(TImageItem* Image, const QString& Target) : FImage(Image), FOwn(Image->FileName)
    {
        FImage->FileName = Target;
    }
    ~TSavedAs() { FImage->FileName = FOwn; }
    TSavedAs(const TSavedAs&) = delete;
    TSavedAs& operator=(const TSavedAs&) = delete;

private:
    TImageItem* FImage;
    QString FOwn;
};

}  // namespace

QString TfraCollectionViewer::EditTarget(TImageItem* Image)
{
    const QString lost = LostBySavingOver(Image->FileName);
    if (lost.isEmpty()) return Image->FileName;
    const QFileInfo file(Image->FileName);
    TFolderListing listing;
    const QString other = listing.FreeImageName(file.absolutePath(), file.fileName());
    if (other.isEmpty()) {
        Inform(Format(Tr("%s holds %s, which saving the result over it would lose. It is left as it is."),
                      {file.fileName(), lost}));
        return QString();
    }
    bool saveAsNew = false;
    if (EditRun && EditRun->SaveAsNew) {
        saveAsNew = *EditRun->SaveAsNew;
    } else {
        const QString question = EditRun && EditRun->Concerned > 1
            ? Format(Tr("%s of the marked files hold more than saving the results over them would keep (%s holds %s). "
                        "Save each of these results under a new name beside its file (such as %s) instead?"),
                     {QString::number(EditRun->Concerned), file.fileName(), lost, QFileInfo(other).fileName()})
            : Format(Tr("%s holds %s, which saving the result over it would lose. Save the result as %s instead?"),
                     {file.fileName(), lost, QFileInfo(other).fileName()});
        saveAsNew = Ask(question, {mbYes, mbNo}) == mrYes;
        if (EditRun) EditRun->SaveAsNew = saveAsNew;
    }
    if (!saveAsNew) return QString();
    if (EditRun) EditRun->NewFiles << other;
    return other;
}

void TfraCollectionViewer::EndEditRun(TImageCollection* Collection)
{
    TEditRun* run = std::exchange(EditRun, nullptr);
    if (!run || run->NewFiles.isEmpty() || !Collection) return;
    TListCountedAtEnd listAfter(this);
    for (const QString& file : run->NewFiles)
        if (TImageItem* image = AddImageByFileName(file, Collection)) QueueImageForUpdate(image, false, true);
    SetModelModified();
}

namespace {

// An edit run for the life of the scope: it counts the marked files the run's question concerns, and ends the
// run when it goes.
class TEditRunScope {
public:
    TEditRunScope(TfraCollectionViewer* Viewer, TImageCollection* Collection, const QList<TImageItem*>& Marked)
        : FViewer(Viewer), FCollection(Collection)
    {
        for (TImageItem* image : Marked)
            if (image->MediumLoaded() && !LostBySavingOver(image->FileName).isEmpty()) ++FRun.Concerned;
        FViewer->EditRun = &FRun;
    }
    ~TEditRunScope() { FViewer->EndEditRun(FCollection); }
    TEditRunScope(const TEditRunScope&) = delete;
    TEditRunScope& operator=(const TEditRunScope&) = delete;

private:
    TfraCollectionViewer* FViewer;
    TImageCollection* FCollection;
    TfraCollectionViewer::TEditRun FRun;
};

}  // namespace

// ---- Resize -----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actResizeSelectedExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || c->Items()->CountMarked() == 0) return;
    TEffectObject* resize = AllEffects() ? AllEffects()->FindEffect(efResize) : nullptr;
    if (!resize) return;
    TResizeSettings* settings = resize->ResizeSettings();
    settings->Width = ReadFromRegistry(BulkResizeSection, QStringLiteral("Width"), 640).ToInt();
    settings->Height = ReadFromRegistry(BulkResizeSection, QStringLiteral("Height"), 480).ToInt();
    settings->Proportional = ReadFromRegistry(BulkResizeSection, QStringLiteral("Proportional"), true).ToBool();
    settings->Resolution = ReadFromRegistry(BulkResizeSection, QStringLiteral("Resolution"), 96.0).ToDouble();
    if (!resize->AskEffectProps(nullptr, true)) return;

    const THourglassScope busy;
    WriteToRegistry(BulkResizeSection, QStringLiteral("Width"), settings->Width);
    WriteToRegistry(BulkResizeSection, QStringLiteral("Height"), settings->Height);
    WriteToRegistry(BulkResizeSection, QStringLiteral("Proportional"), settings->Proportional);
    WriteToRegistry(BulkResizeSection, QStringLiteral("Resolution"), settings->Resolution);
    const QList<TImageItem*> marked = MarkedLastFirst(c);
    struct TShowAgain {
        TfraCollectionViewer* Viewer;
        ~TShowAgain() { Viewer->SetCollection(Viewer->CurrentCollection, false); }
    } showAgain{this};
    TProgressRun progress(pbProgress, marked.size());
    TReadersStopped stopped(this);
    TEscWatch esc;
    const TEditRunScope run(this, c, marked);
    try {
        for (TImageItem* image : marked) {
            const QString target = EditTarget(image);
            if (!target.isEmpty()) {
                TLoadedForScope loaded(image);
                resize->Apply(image, nullptr);
                const TSavedAs savedAs(image, target);
                image->Save(Options()->JPGSaveQuality, 0, QString(), true, true, true, tcLZW);
            }
            progress.Step();
            if (esc.Pressed()) break;
        }
    } catch (const Exception& e) {
        Inform(e.Message());
    }
}

// ---- Rotate -----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actRotateSelectedRightExecute() { RotateSelected(CurrentCollection, true, 90); }

void TfraCollectionViewer::actRotateSelectedLeftExecute() { RotateSelected(CurrentCollection, true, -90); }

void TfraCollectionViewer::RotateSelected(TImageCollection* Collection, bool Lossless, double Angle)
{
    if (!Collection) return;
    const QList<TImageItem*> marked = MarkedLastFirst(Collection);
    const QString question =
        Format(Tr("Are you sure you want to rotate the selected %s image(s) with %s degrees?"),
               {QString::number(marked.size()), QString::number(Angle)}) +
        QStringLiteral("\r\n\r\n") + Tr("Please note that the result will be saved instantly.");
    if (AskOnce(QStringLiteral("Rotate"), question, {mbYes, mbNo}, mrYes) != mrYes) return;

    TEffectProcessor processor(FModel, false);
    const THourglassScope busy;
    TProgressRun progress(pbProgress, marked.size());
    TReadersStopped stopped(this);
    TEscWatch esc;
    const TEditRunScope run(this, Collection, marked);
    for (TImageItem* image : marked) {
        if (image->MediumLoaded() && !image->IsRaw())
            RotateImage(image, &processor, Lossless, Angle);
        else
            RotateImageOrCatalogThumb(image, &processor, Lossless, Angle);
        RefreshItem(image);
        if (OnItemUpdated) OnItemUpdated(image);
        progress.Step();
        if (esc.Pressed()) break;
    }
}

void TfraCollectionViewer::RotateImage(TImageItem* Image, TEffectProcessor* Processor, bool Lossless, double Angle)
{
    const double angle = NormalizedAngle(Angle);
    // The request holds for this image only when it can be met here.
    const bool lossless = Lossless && RightAngle(angle) && Image->IsJpeg();
    const TColor white = RGB(255, 255, 255);
    try {
        if (lossless) {
            Processor->EffectRotate(Image, true, angle, white);
            return;
        }
        const QString target = EditTarget(Image);
        if (target.isEmpty()) return;
        TLoadedForScope loaded(Image);
        Processor->EffectRotate(Image, false, angle, white);
        // Saved in the file's own format: the settings' source is the file itself.
        const TOwnedPtr<TSaveSettings> save(NewObject<TSaveSettings>(nullptr));
        save->SourceFileName = Image->FileName;
        const TSavedAs savedAs(Image, target);
        Processor->EffectSave(Image, save.get(), true);
    } catch (const Exception& e) {
        Inform(e.Message());
    }
}

void TfraCollectionViewer::RotateImageOrCatalogThumb(TImageItem* Image, TEffectProcessor* Processor, bool Lossless,
                                                     double Angle)
{
    if (!FCatalog) {
        RotateImage(Image, Processor, Lossless, Angle);
        return;
    }
    try {
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        const bool catalogued = FCatalog->FindFileName(TMediumKey::Of(Image), item.get(), false);
        if (!catalogued) {
            if (Image->MediumLoaded()) RotateImage(Image, Processor, Lossless, Angle);
            return;
        }
        // A catalogued file stays as it is (a RAW file is never rewritten): its catalogue thumbnail turns.
        if (!item->HasThumb()) return;
        TOwnedPtr<TImageItem> thumb(NewObject<TImageItem>(nullptr));
        thumb->FileName = item->ThumbFileName();
        RotateImage(thumb.get(), Processor, Lossless, Angle);
        if (item->LoadThumb()) Image->ThumbStream = item->ThumbStream;
    } catch (const Exception& e) {
        Inform(e.Message());
    }
}

void TfraCollectionViewer::actFreeRotateExecute()
{
    double angle = 0;
    if (EffectEditors().EditFreeRotate(angle, false, TEditorPlace{FocusedImage(), nullptr}) != eaOK) return;
    RotateSelected(CurrentCollection, true, angle);
}

// ---- Redate -----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actRedateExecute()
{
    TImageCollection* c = CurrentCollection;
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    if (!c || !current.isValid()) return;
    if (c->Items()->CountMarked() == 0)
        if (auto* focused = dynamic_cast<TImageItem*>(ObjectAtIndex(current.row()))) MarkAndFocus(current.row(), focused);
    TImageItem* example = FirstMarkedImage();
    TEffectObject* redate = AllEffects() ? AllEffects()->FindEffect(efRedate) : nullptr;
    if (!example || !redate) return;
    // The dialog starts from the example's dates as the file has them now.
    example->UpdateFileInfo(true);
    example->SetPhotoDate(-1);
    TRedateSettings* settings = redate->RedateSettings();
    settings->FileDate = std::floor(example->FileStamp);
    settings->FileTime = example->FileStamp - std::floor(example->FileStamp);
    settings->ExifDateTime = example->GetPhotoDate();
    settings->ExifChangeStyle = csShifted;
    if (!redate->AskEffectProps(example, true)) return;

    const THourglassScope busy;
    TReadersStopped stopped(this);
    TEscWatch esc;
    QList<TImageItem*> marked = MarkedLastFirst(c);
    std::reverse(marked.begin(), marked.end());
    // An image the step cannot redate (its EXIF cannot be written in place, say) is named at the end; the
    // images after it are still redated.
    QStringList failures;
    for (TImageItem* image : marked) {
        try {
            redate->Apply(image, nullptr);
        } catch (const Exception& e) {
            failures << e.Message();
        }
        RefreshItem(image);
        if (OnItemUpdated) OnItemUpdated(image);
        if (esc.Pressed()) break;
    }
    if (!failures.isEmpty()) Inform(failures.join(QLatin1Char('\n')));
}

// ---- Rename the caption, rename the file --------------------------------------------------------------------------

void TfraCollectionViewer::actRenameExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    if (MarkedCount() > 1) {
        QString headline;
        if (InputQuery(Tr("Rename All Selected Images"), Tr("Please enter a new \"headline\" for the selected images"),
                       headline)) {
            QList<TImageItem*> marked = MarkedLastFirst(c);
            std::reverse(marked.begin(), marked.end());
            for (TImageItem* image : marked) {
                image->SetImageName(headline);
                if (OnItemUpdated) OnItemUpdated(image);
                try {
                    image->WriteXMP();
                } catch (const Exception& e) {
                    qCWarning(lcShell) << "writing the XMP data of" << image->FileName << ":" << e.Message();
                }
            }
        }
    } else if (const QModelIndex current = ListView1->selectionModel()->currentIndex(); current.isValid()) {
        ActiveView()->edit(current);
    }
    ListModel->AllChanged();
}

void TfraCollectionViewer::actRenameOriginalExecute()
{
    TImageCollection* c = CurrentCollection;
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    if (!c || !current.isValid()) return;
    if (c->Items()->CountMarked() == 0)
        if (auto* focused = dynamic_cast<TImageItem*>(ObjectAtIndex(current.row()))) MarkAndFocus(current.row(), focused);
    TEffectObject* rename = AllEffects() ? AllEffects()->FindEffect(efRename) : nullptr;
    if (!rename || c->Items()->CountMarked() == 0) return;
    if (!rename->AskEffectProps(SingleMarkedImage(), true)) return;

    // The batch renames copies of the records; the records follow their copies afterwards.
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->SetModel(FModel);
    batch->Effects()->Add()->Assign(rename);
    TImageItems* images = c->Items();
    for (int i = 0; i < images->Count(); ++i)
        if (TImageItem* image = images->Items(i); image->Marked() && image->MediumLoaded())
            batch->Collection()->Items()->Add()->Assign(image);
    {
        const THourglassScope busy;
        TReadersStopped stopped(this);
        batch->Apply(nullptr, true);
    }
    TImageItems* copies = batch->Collection()->Items();
    for (int i = 0; i < copies->Count(); ++i) {
        TImageItem* copy = copies->Items(i);
        TImageItem* image = c->FindItem(copy->GUID());
        if (!image || !image->MediumLoaded() || !QFileInfo::exists(copy->FileName) || ListItemOf(image) < 0) continue;
        if (copy->FileName == image->FileName) continue;
        const TMediumKey oldKey = TMediumKey::Of(image);
        const QString newName = QFileInfo(copy->FileName).fileName();
        if (image->GetImageName().compare(image->FileNameOnly(), Qt::CaseInsensitive) == 0) {
            image->SetImageName(newName);
            if (OnItemUpdated) OnItemUpdated(image);
        }
        if (FCatalog) {
            try {
                FCatalog->RenameFileName(oldKey, copy->FileName);
            } catch (const Exception& e) {
                qCWarning(lcShell) << "renaming the catalogue's file name of" << oldKey.FileName << ":" << e.Message();
            }
        }
        image->FileName = copy->FileName;
        RefreshItem(image);
        SetModelModified();
    }
    if (batch->ErrorLog()->Count() > 0) Inform(batch->ErrorLog()->Text());
}

// ---- Thumbnails ---------------------------------------------------------------------------------------------------

void TfraCollectionViewer::actUpdateThumbsExecute() { UpdateThumbs(CurrentCollection, false, false, false, true); }

void TfraCollectionViewer::actUpdateThumbExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || RefusedAsLocked(c)) return;
    UpdateMarkedThumbs(c);
    if ((c->Items()->CountMarked() > 0) || c->SubFolders()->CountMarked() > 0)
        SayOnce(QStringLiteral("tmbsUpdated"), Tr("Selected thumbs are updated."));
}

void TfraCollectionViewer::UpdateMarkedThumbs(TImageCollection* Collection)
{
    if (!Collection) return;
    SetModelModified();
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->show();
    progress->raise();
    progress->SetProgressText(Tr("Updating thumbnails..."));
    bool cancelled = false;
    {
        const THourglassScope busy;
        TReadersStopped stopped(this);
        TImageItems* images = Collection->Items();
        {
            // The frame's bar is set and the events go through a few times a second, not for each image: a
            // bar repaints itself whenever its position moves, and over thousands of unmarked images that took
            // seconds with no event let through. The dialog's input gate holds the user's input meanwhile.
            constexpr int BarInterval = 25;
            TProgressRun bar(pbProgress, images->Count());
            QElapsedTimer slice;
            slice.start();
            for (int i = 0; i < images->Count() && !cancelled; ++i) {
                if (images->Items(i)->Marked()) RebuildThumb(images->Items(i), progress.get());
                if (slice.elapsed() >= BarInterval) {
                    pbProgress->setValue(i + 1);
                    pbProgress->repaint();
                    QCoreApplication::processEvents();
                    slice.start();
                }
                cancelled = progress->Cancel();
            }
        }
        std::function<void(TImageCollection*)> rebuildAll = [&](TImageCollection* Sub) {
            for (int i = 0; i < Sub->Items()->Count() && !cancelled; ++i) {
                RebuildThumb(Sub->Items()->Items(i), progress.get());
                cancelled = progress->Cancel();
            }
            for (int i = 0; i < Sub->SubFolders()->Count() && !cancelled; ++i) rebuildAll(Sub->SubFolders()->Items(i));
        };
        TImageCollections* subs = Collection->SubFolders();
        for (int i = 0; i < subs->Count() && !cancelled; ++i)
            if (TImageCollection* sub = subs->Items(i); sub->Marked() && !sub->UpToParentEntry) rebuildAll(sub);
    }
    progress.reset();
    if (cancelled) Inform(Tr("Canceled"));
}

void TfraCollectionViewer::RebuildThumb(TImageItem* Image, TdlgProgress* Progress)
{
    if (!Image->MediumLoaded() || !QFileInfo::exists(Image->FileName)) return;
    if (Progress) Progress->SetProgressText(Image->FileName);
    TResizeSettings* settings = ResizeSettings()->Reset();
    settings->Width = Options()->ThumbSize;
    settings->Height = Options()->ThumbSize;
    settings->Proportional = true;
    Image->CreateThumb(settings, Options()->ThumbCreateExifOrientated, false, false, false);
    RefreshItem(Image);
    if (OnItemUpdated) OnItemUpdated(Image);
}

// ---- The list -----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::RemoveImageFromList(TPersistent* Object)
{
    if (auto* image = dynamic_cast<TImageItem*>(Object)) {
        FReaderPool->RemoveItem(image);
        ListModel->ForgetThumbnail(image);
    }
    ListView1PrepareDelete(Object);
}

}  // namespace brs
