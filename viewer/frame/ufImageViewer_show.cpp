// TfraImageViewer: showing an image, the read-ahead of its neighbour, navigation and the save check.
#include "ufImageViewer.h"

#include "viewer/annotations/EnAnEdit.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "shell/uReader.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

}  // namespace

// Null both when no image is shown and when the shown image belongs to no collection, so callers
// need a single test before they reach Items().
TImageCollection* TfraImageViewer::CurrentCollection() const { return FImage ? FImage->ImageCollection() : nullptr; }

// Gives -1 for a null item and for one outside a collection, so Index() is asked only of an item
// that has a collection around it.
int TfraImageViewer::IndexOf(TImageItem* Item)
{
    return Item && Item->ImageCollection() ? Item->Index() : -1;
}

// Holds one request at a time: a newer call overwrites FRequest and restarts the timer, so of
// several quick calls only the last is shown. FIndex moves to the requested item at once, before
// the picture changes. With image 3 shown, two quick NextImage calls set it to 4 and then 5, and
// only image 5 is loaded.
void TfraImageViewer::ShowImageDelayed(TImageItem* Item, bool OnlyIfNew, bool GoFullScreen, bool Notify, bool FullRaw)
{
    timRefresh->stop();
    FRequest = TRequest{QPointer<QObject>(), Item, OnlyIfNew, GoFullScreen, Notify, FullRaw};
    FIndex = IndexOf(Item);
    timRefresh->start();
}

void TfraImageViewer::TimerFired()
{
    // Stopped before ShowImage runs, because the questions asked in there run an event loop in
    // which the timer could otherwise fire again.
    timRefresh->stop();
    const TRequest request = FRequest;
    // The timer is the caller: a failure reaches the user as the GUI's message box.
    try {
        ShowImage(request.Item, request.OnlyIfNew, request.GoFullScreen, request.Notify, request.FullRaw);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

// An undo step is the only measure of a change, so after the processor has nothing left to undo
// the image counts as unmodified.
bool TfraImageViewer::IsModified() const { return FImage && FProcessor->CanUndo(); }

void TfraImageViewer::ShowImage(TImageItem* Item, bool OnlyIfNew, bool GoFullScreen, bool Notify, bool FullRaw)
{
    if (!FImage && !Item) return;
    isbFull->SetAntiAliased(FOptions->UseAntiAliasing);
    isbFull->SetShowAnnotations(true);
    if (OnlyIfNew && Item == FImage) return;

    const bool readAhead = FOptions->UseReadAhead;
    // The direction decides which neighbour is read ahead. It stays forward unless both images
    // have an index: going from 5 to 4 gives backward, and so does showing 5 again, since 5 > 5 is
    // false.
    if (readAhead) {
        FMovingForward = true;
        const int from = IndexOf(FImage), to = IndexOf(Item);
        if (from >= 0 && to >= 0) FMovingForward = to > from;
        FReadAhead->ClearQueues();
    }
    // The save question must come while FImage is still the old image, because CheckSave works on
    // that member. Cancel leaves the old image in place. A failed unload is only logged, so it
    // does not stop the change to the new image.
    if (FImage) {
        if (CheckSave(true) == mrCancel) return;
        try {
            FImage->Unload();
        } catch (const Exception& e) {
            qCWarning(lcViewer) << "unloading the shown image:" << e.Message();
        }
    }
    // The reset waits until the save question is settled, since CheckSave puts that question
    // through this same processor.
    FProcessor->Reset();
    FImage = Item;
    FIndex = IndexOf(Item);
    UpdateActions();
    cmbVersions->setCurrentIndex(-1);
    cmbVersions->update();

    // A null item is the way to empty the viewer: the old image is already asked about and
    // unloaded above, so only the zoom window, the picture read ahead and the view remain to be
    // cleared.
    if (!Item) {
        if (TZoomMouseHandler* tool = ZoomTool()) tool->ZoomWindow()->hide();
        FReadAheadImage->Unload();
        EmptyView();
        if (Notify && OnNewImageSelected) OnNewImageSelected(nullptr);
        return;
    }
    // RequestMedium is asked only when the medium is not loaded and there is a catalogue. If it
    // refuses, the frame ends up with no current image and nothing is read from disk.
    if (!Item->MediumLoaded() && FCatalog && !FCatalog->RequestMedium(Item)) {
        FImage = nullptr;
        FIndex = -1;
        if (OnNoNewImage) OnNoNewImage(this);
        return;
    }
    if (!QFileInfo::exists(Item->FileName) &&
        MessageDlg(Format(Tr("The original image %s can not be found. Do you wish to relocate it?"), {Item->FileName}),
                   mtConfirmation, {mbOK, mbCancel}) == mrOk)
        RelocateImage();

    // Tested again because RelocateImage may have run since the first test. When the file is still
    // absent, control passes to the last block, which queues an empty view.
    if (QFileInfo::exists(Item->FileName)) {
        {
            // No events run while the picture loads: a request or message handled now would show another
            // image inside this one.
            const THourglassScope hourglass;
            try {
                LoadCurrent(FullRaw);
            } catch (const Exception&) {
                // The empty view is only queued here; the rethrown error reaches its caller first,
                // which for a timed request is the message box in TimerFired.
                ShowImageDelayed(nullptr, false, false, true, false);
                throw;
            }
            isbFull->Clear();
            isbFull->Graphic()->Assign(Item->Graphic());
            // The view holds a plain copy of the picture: a TIFF's annotations come from the item's graphic.
            if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(Item->Graphic()))
                isbFull->SetAnnotationsText(tiff->AnnotationTag());
            if (isbFull->ShowAnnotations())
                isbFull->DisplayAnnotations();
            {
                // Asked after DisplayAnnotations, and Capped() is read only while annotations are
                // shown. The label's visibility is set for each loaded picture, so the notice of
                // an earlier one does not linger.
                const TAnnotationsEditor* marks = isbFull->DisplayAnnotationsEditor();
                const bool capped = isbFull->ShowAnnotations() && marks->Capped();
                if (capped)
                    lblAnnotationsCapped->setText(
                        Format(Tr("This picture holds %d annotations: only the first %d are shown."),
                               {marks->AskedMarks(), CMaxMarks}));
                lblAnnotationsCapped->setVisible(capped);
            }
            isbFull->SetZoomMode(zmFitToPage);
            Post(WM_IV_REFRESH, true);
            // The view's hint shows only with the option's info tips.
            isbFull->setToolTip(FOptions->ThumbShowInfoTip ? Item->GetHintText() : QString());
            if (TZoomMouseHandler* tool = ZoomTool()) tool->ShowZoomWindow();
            UpdateZoomLabel();
            FillVersions();
            // Queued only after LoadCurrent has used up and emptied the read-ahead image. The
            // collection test is needed because QueueNeighbour uses the collection unchecked.
            if (readAhead && Item->ImageCollection()) QueueNeighbour(FMovingForward);
        }
        if (Notify) Post(WM_IV_NEWIMAGE, true);
        if (GoFullScreen && !FFullScreen) Post(WM_IV_FULLSCREEN, false);
        // A JPEG whose data ends early shows what was decoded: the user hears that the rest is missing.
        if (const auto* jpeg = dynamic_cast<const TJpegGraphic*>(Item->Graphic()); jpeg && jpeg->DataIncomplete())
            Say(Format(Tr("The data of %s ends early: the picture is incomplete"), {Item->FileName}), {mbOK}, mtWarning);
    }
    if (!QFileInfo::exists(Item->FileName)) {
        ShowImageDelayed(nullptr, false, false, true, false);
        if (OnNoNewImage) OnNoNewImage(this);
    }
}

// Loads into FImage, so ShowImage sets that member first. The picture read ahead is taken only if
// its file name matches, ignoring case, and its graphic is not empty; otherwise the item reads its
// own file.
void TfraImageViewer::LoadCurrent(bool FullRaw)
{
    TImageItem* item = FImage;
    const bool fast = FOptions->FastRAWLoading;
    // The picture read ahead goes to the record whole: its graphic (a TIFF's annotations with it) and what
    // its load found (a picture turned upright, data that ended early).
    if (FOptions->UseReadAhead && fast && !FReadAheadImage->Graphic()->IsEmpty() &&
        FReadAheadImage->FileName.compare(item->FileName, Qt::CaseInsensitive) == 0) {
        FReadAheadImage->MoveGraphicTo(*item);
        // The file's facts when the picture was read: a save compares them with the file's.
        item->FileStamp = FReadAheadImage->FileStamp;
        item->FileSize = FReadAheadImage->FileSize;
    } else {
        // The second argument is 1 only with fast loading on and no full RAW requested; FullRaw
        // turns it to 0 even when the option is on.
        item->Load(0, fast && !FullRaw ? 1 : 0);
    }
    // Emptied whether or not it was used, so a picture read ahead for another image cannot match a
    // later request.
    FReadAheadImage->FileName = QString();
    FReadAheadImage->Unload();
    if (item->IsLoadPlaceholder()) {
        // The message is fetched before Unload, and the placeholder is dropped before the throw so
        // that it does not stay in the record as its picture.
        const QString message = item->LoadMessage();
        item->Unload();
        throw Exception(item->FileName + QLatin1String(": ") + message);
    }
    if (!item->IsRaw()) return;
    const bool shown =
        fast ? SayOnce(QStringLiteral("rawNotifyFast"),
                       Tr("\"Fast RAW Viewing\" is switched on. This is intended to give you a fast impression of "
                          "your RAW image. You can switch \"Fast RAW Viewing\" off in the options dialog "
                          "(Tools->Options)."))
             : SayOnce(QStringLiteral("rawNotify"),
                       Tr("You can customize your RAW conversion settings by selecting \"RAW Conversion\" from the "
                          "Actions panel at the far left side."));
    if (shown) repaint();
}

// Falls back to the previous image at the end of the collection: of 10 images, moving forward onto
// index 9 queues index 8. At index 0 going backward nothing is queued.
void TfraImageViewer::QueueNeighbour(bool Forward)
{
    TImageItems* items = FImage->ImageCollection()->Items();
    const int index = FImage->Index();
    if (Forward && index + 1 < items->Count())
        FReadAhead->QueueItem(items->Items(index + 1), 1, true);
    else if (index > 0)
        FReadAhead->QueueItem(items->Items(index - 1), 1, true);
    Post(WM_IV_RESUMEREADERS, true);
}

// Keeps one picture: the previous one is dropped before the new one is judged, so a refused result
// leaves the slot empty and LoadCurrent reads the file itself. For the same reason an error here
// is only logged.
void TfraImageViewer::ReadAheadDone(TImageItem* Image, TCatalogItem*)
{
    try {
        if (!FImage || !Image) return;
        FReadAheadImage->FileName = QString();
        FReadAheadImage->Unload();
        // A file the decoder refused is not kept: showing it reads it again and reports that read's error,
        // so that the reader's placeholder is never shown or saved as the picture.
        if (Image->IsLoadPlaceholder() || Image->Graphic()->IsEmpty()) return;
        FReadAheadImage->SetGUID(Image->GUID());
        FReadAheadImage->FileName = Image->FileName;
        FReadAheadImage->FileStamp = Image->FileStamp;
        FReadAheadImage->FileSize = Image->FileSize;
        Image->MoveGraphicTo(*FReadAheadImage);
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "keeping the image read ahead:" << e.Message();
    }
}

// Clears the view alone; FImage and FIndex stay as they are and are the caller's to set.
void TfraImageViewer::EmptyView()
{
    isbFull->Clear();
    isbFull->setToolTip(QString());
    UpdateZoomLabel();
}

// ---- Navigation ---------------------------------------------------------------------------------------------

void TfraImageViewer::ShowTarget(int Index)
{
    // Indexes outside the collection are ignored, so callers may pass a computed one unchecked.
    TImageCollection* collection = CurrentCollection();
    if (!collection || Index < 0 || Index >= collection->Items()->Count()) return;
    ShowImageDelayed(collection->Items()->Items(Index), false, false, true, false);
}

void TfraImageViewer::FirstImage()
{
    if (CurrentCollection() && CurrentCollection()->Items()->Count() > 0) ShowTarget(0);
}

void TfraImageViewer::LastImage()
{
    // An empty collection yields -1 here, which ShowTarget ignores.
    if (CurrentCollection()) ShowTarget(CurrentCollection()->Items()->Count() - 1);
}

void TfraImageViewer::PreviousImage()
{
    // Steps from FIndex, the image last requested, so that repeated calls add up before the timer
    // fires.
    if (FIndex - 1 >= 0) ShowTarget(FIndex - 1);
}

void TfraImageViewer::NextImage()
{
    if (CurrentCollection() && FIndex < CurrentCollection()->Items()->Count() - 1) ShowTarget(FIndex + 1);
}

}  // namespace brs
