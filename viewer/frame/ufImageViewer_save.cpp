// TfraImageViewer: the commands that write or remove files or hand the image to the host: Save Changes,
// Save Changes As... (a new file that becomes a catalogue version), the save question, Delete Image, E-Mail
// Image, Print Image and Set as Desktop Wall Paper. Every write goes through the data model's atomic saves,
// so a failed write leaves the file, the picture in memory and its undo steps as they were.
#include "ufImageViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "model/uImageSave.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Settings.h"
#include "shell/dialogDeleteImage.h"
#include "shell/uReader.h"
#include "viewer/uViewerLog.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QScreen>

#include <optional>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString ProgramName = QStringLiteral("Brisval");
// The proposal when the options name no mask: the image's own folder, name and extension.
const QString DefaultSaveAsMask = QStringLiteral("%FilePath\\%FileName.%FileExtension");
// The place-holder kind a saved copy registers with as a catalogue version.
constexpr TCatalogVersionPlaceHolderType SavedVersionKind = TCatalogVersionPlaceHolderType(2);

// Switches the processor's undo off for the scope, also when the scope ends by an error.
struct TUndoSwitchedOff {
    explicit TUndoSwitchedOff(TEffectProcessor& Processor) : Flag(Processor.UseUndo), Old(Processor.UseUndo)
    {
        Flag = false;
    }
    ~TUndoSwitchedOff() { Flag = Old; }
    TUndoSwitchedOff(const TUndoSwitchedOff&) = delete;
    TUndoSwitchedOff& operator=(const TUndoSwitchedOff&) = delete;
    bool& Flag;
    bool Old;
};

// The folder part of a file name ("" without one).
QString FolderPart(const QString& FileName)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

// A save over the shown image's own file says so and asks when the file is no longer the one the picture was
// read from: gone (the save would write the picture without the file's metadata) or changed since (the save
// would replace it with the picture shown). True when the file is as it was read or the user agrees.
bool SourceUnchangedOrAgreed(const TImageItem& Image)
{
    const QString& file = Image.FileName;
    QString question;
    if (!QFileInfo::exists(file))
        question = Format(Tr("The file %s is no longer there: it was moved or deleted after it was opened. Saving "
                             "writes the picture alone, without the file's Exif, IPTC and XMP data. Save it anyway?"),
                          {file});
    else if (FileStampGMT(file) != Image.FileStamp || TImageItem::FileSizeOf(SizeOfFile(file)) != Image.FileSize)
        question = Format(Tr("The file %s was changed on disk after it was opened. Saving replaces it with the "
                             "picture shown. Save it anyway?"),
                          {file});
    return question.isEmpty() || Ask(question, {mbYes, mbNo}, mtWarning) == mrYes;
}

}  // namespace

// ---- The save question ----------------------------------------------------------------------------------------

TModalResult TfraImageViewer::CheckSave(bool AllowCancel)
{
    if (!FImage) return mrYes;
    TModalResult result = FProcessor->EffectSaveCheck(this, AllowCancel);
    if (result == mrYes && !SaveImageAs(true)) result = mrCancel;
    return result;
}

// ---- Save Changes -------------------------------------------------------------------------------------------------

void TfraImageViewer::SaveChanges()
{
    if (!FImage) return;
    struct TBarsAtEnd {
        TfraImageViewer* Frame;
        ~TBarsAtEnd() { Frame->UpdateBars(); }
    } bars{this};
    if (!FImage->IsSaveable()) {
        SayOnce(QStringLiteral("Unsaveable"),
                Format(Tr("%s can not save to this file type. Please enter a different file extension."), {ProgramName}));
        SaveImageAs(false);
        return;
    }
    const QString question = Format(Tr("Are you sure to save the current changes to %s?"), {FImage->FileName}) +
                             QStringLiteral("\n\n") + Tr("This will overwrite your original file.");
    if (Ask(question, {mbYes, mbNo}, mtConfirmation) != mrYes) return;
    if (!SourceUnchangedOrAgreed(*FImage)) return;
    FProcessor->EffectSaveChanges(FImage);
    isbFull->setToolTip(FOptions->ThumbShowInfoTip ? FImage->GetHintText() : QString());
}

// ---- Save Changes As... -------------------------------------------------------------------------------------------

void TfraImageViewer::SaveChangesAs() { SaveImageAs(false); }

bool TfraImageViewer::SaveImageAs(bool ClosingMode)
{
    if (!FImage) return false;
    TImageItem* image = FImage;
    TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));

    // The proposal: the mask expanded for the image; masks name folders the Windows way.
    QString mask = FOptions->SaveAsFileMask;
    if (mask.isEmpty()) mask = DefaultSaveAsMask;
    mask.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString proposal = image->ParseMask(mask, FOptions.get(), 1, 0, nullptr, nullptr);
    if (FolderPart(proposal).trimmed().isEmpty()) proposal = image->FileNamePath() + proposal;
    settings->SetFileName(proposal);
    if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(image->Graphic()))
        settings->TifCompression = tiff->Compression();
    const bool colorPage = FOptions->UseMonitorICS;
    if (colorPage) {
        settings->UseICM = true;
        settings->ICMSettings()->Assign(FOptions->ICSMonitorSettings());
        settings->ICMSettings()->SourceICSFile = FImageProfileName;
        settings->ICMSettings()->TargetICSFile = FImageProfileName;
    }
    if (EffectEditors().EditSaveAsSettings(*settings, colorPage, TEditorPlace{image, screen(), efNone}) != eaOK)
        return false;

    update();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (FImage != image) return false;
    QString target = settings->FileName();
    if (QFileInfo(target).suffix().isEmpty()) {
        while (target.endsWith(QLatin1Char('.'))) target.chop(1);
        target += settings->OutputFormat.toLower();
    }
    if (QFileInfo::exists(target) &&
        Ask(Format(Tr("The file %s already exists. Would you like to overwrite it?"), {target}), {mbYes, mbNo},
            mtConfirmation) != mrYes)
        return false;
    // Over the image's own file the save asks when that file changed or went since it was opened; a copy
    // elsewhere asks when it went (its Exif, IPTC and XMP data cannot go with the picture).
    const bool sourceGone = !image->FileName.isEmpty() && !QFileInfo::exists(image->FileName);
    if ((SameFile(target, image->FileName) || sourceGone) && !SourceUnchangedOrAgreed(*image))
        return false;

    bool written = false;
    std::optional<QString> error;  // a write that raised, reported once the hourglass is gone
    {
        const THourglassScope hourglass;
        const QString profile = settings->UseICM ? settings->ICMSettings()->TargetICSFile : QString();
        // The conversion works on the shown picture: a save that fails gives it back as it was.
        std::unique_ptr<TDibGraphic> before;
        try {
            if (settings->UseICM) {
                before = std::make_unique<TDibGraphic>();
                before->Assign(image->Graphic());
                const TUndoSwitchedOff undoOff(*FProcessor);
                if (settings->ICMSettings()->TargetICSFile == FImageProfileName)
                    settings->ICMSettings()->AutoInputProfile = true;
                QString source, used;
                FProcessor->EffectICSColors(image, settings->ICMSettings(), source, used, false);
            }
            const TWindowSaveLossAsked asked;
            written = image->ConvertTo(target, false, profile, settings->JPGSaveQuality,
                                       settings->JPGFileSized ? int64_t(settings->JPGMaxFileSize) : 0,
                                       settings->JPGKeepExif, settings->JPGKeepIPTC, settings->TifCompression);
        } catch (const Exception& e) {
            qCWarning(lcViewer) << "saving" << image->FileName << "as" << target << "failed:" << e.Message();
            if (before) image->Graphic()->Assign(before.get());
            error = e.Message();
        }
        if (!written && !error && before) {
            image->Graphic()->Assign(before.get());
        } else if (written) {
            FScratchImage->DefineImage(target, true, FOptions->ThumbSize, false, false, true);
            FScratchImage->SetImageName(QFileInfo(target).fileName());
            if (FCatalog) {
                try {
                    FCatalog->AddVersion(FCatalogItem.get(), FScratchImage.get(),
                                         TCatalogVersionPlaceHolderTypes{SavedVersionKind}, nullptr);
                } catch (const Exception& e) {
                    qCWarning(lcViewer) << "registering" << target << "as a version failed:" << e.Message();
                }
            }
            if (TImageCollection* collection = image->ImageCollection();
                collection && (IsGalleryCollection ? IsGalleryCollection(collection) : collection->FromGallery())) {
                image->FileName = target;
                image->UpdateFileInfo(false);
                TOwnedPtr<TResizeSettings> thumb(NewObject<TResizeSettings>(nullptr));
                thumb->Width = FOptions->ThumbSize;
                thumb->Height = FOptions->ThumbSize;
                thumb->Proportional = true;
                image->CreateThumb(thumb.get(), false, false, false, false);
            }
            FProcessor->Reset();
        }
    }
    if (error) {
        MessageDlg(*error, mtError, {mbOK});
        return false;
    }
    if (!written) {
        Say(Format(Tr("This image can not be saved as %s."), {target}), {mbOK}, mtInformation);
        return false;
    }

    if (!ClosingMode) {
        TImageCollection* collection = image->ImageCollection();
        const int index = IndexOf(image);
        TImageItem* next =
            collection && index >= 0 && index + 1 < collection->Items()->Count() ? collection->Items()->Items(index + 1)
                                                                                 : nullptr;
        bool skip = false;
        if (next)
            skip = AskOnce(QStringLiteral("skipPastSave"),
                           Format(Tr("Your image is saved as %s.<br>Would you like to skip to the next image now?"),
                                  {target.toHtmlEscaped()}),
                           {mbYes, mbNo}, 0) == mrYes;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ShowImageDelayed(skip ? next : FScratchImage.get(), false, false, true, false);
    }
    return true;
}

// ---- Delete Image -----------------------------------------------------------------------------------------------

void TfraImageViewer::DeleteImage()
{
    if (!FImage) return;
    TImageItem* image = FImage;
    TImageCollection* collection = image->ImageCollection();
    const std::unique_ptr<TdlgDeleteImage> dialog(NewForm<TdlgDeleteImage>(this));
    if (collection && collection->Locked()) {
        Say(Tr("This collection is currently locked."), {mbOK}, mtInformation);
        return;
    }
    if (collection) {
        dialog->SetPrompt(Format(collection->FromCatalog() ? Tr("Are you sure to delete image %s from this catalog?")
                                                           : Tr("Are you sure to delete image %s from this collection?"),
                                 {image->GetImageName()}));
        dialog->SetDeleteFromDisk(collection->FromExplorer());
        dialog->SetDiskChoiceEnabled(!collection->FromExplorer());
    } else {
        dialog->SetDeleteFromDisk(true);
        dialog->SetDiskChoiceEnabled(true);
    }
    if (FOptions->ConfirmDelete) {
        const int result = ExecDeleteImage ? ExecDeleteImage(dialog.get()) : dialog->exec();
        if (result != QDialog::Accepted) return;
    }
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (FImage != image) return;
    const bool fromDisk = dialog->GetDeleteFromDisk();
    const bool toTrash = FOptions->DeleteToTrashBin;
    if (fromDisk && !toTrash &&
        Ask(Tr("The original image(s) will be deleted from disk. Are you sure?"), {mbYes, mbNo}, mtWarning) != mrYes)
        return;

    TImageItem* next = nullptr;
    if (collection) {
        const int index = image->Index();
        TImageItems* items = collection->Items();
        next = index + 1 < items->Count() ? items->Items(index + 1) : index > 0 ? items->Items(index - 1) : nullptr;
    }
    image->SetStateIndex(fromDisk ? 1 : 0);
    bool handled = false;
    if (OnAfterImageDeleted) OnAfterImageDeleted(image, collection, handled);
    if (fromDisk && FCatalog) FCatalog->DeleteItem(image, true);

    // The record leaves the frame before it goes: nothing may reach it afterwards.
    FReadAhead->ClearQueues();
    FProcessor->Reset();
    FImage = nullptr;
    FIndex = -1;
    if (collection) image->SetCollection(nullptr);
    if (next) {
        ShowImageDelayed(next, false, false, true, false);
    } else {
        EmptyView();
        if (OnNoNewImage) OnNoNewImage(this);
    }
    struct TFreeAtEnd {
        TImageItem* Image;
        ~TFreeAtEnd() { Free(Image); }
    } freeAtEnd{image != FScratchImage.get() ? image : nullptr};
    if (fromDisk) image->DeleteFromDisk(toTrash);
}

// ---- E-Mail and Print ---------------------------------------------------------------------------------------------

void TfraImageViewer::HandOverImage(TCollectionEvent& Event, bool NameAfterImage)
{
    if (!FImage) return;
    if (OnDoRequestPauseReader) OnDoRequestPauseReader(this);
    struct TResumeAtEnd {
        TfraImageViewer* Frame;
        ~TResumeAtEnd()
        {
            if (Frame->OnDoRequestResumeReader) Frame->OnDoRequestResumeReader(Frame);
        }
    } resume{this};
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    auto* copy = static_cast<TImageItem*>(FImage->CopyTo(collection->Items(), true));
    copy->Graphic()->Assign(FImage->Graphic());
    if (NameAfterImage) collection->CollectionName = FImage->GetImageName();
    if (Event) Event(this, collection.get());
}

void TfraImageViewer::EMailImage() { HandOverImage(OnMailImages, false); }

void TfraImageViewer::PrintImage() { HandOverImage(OnPrintImages, true); }

// ---- Set as Desktop Wall Paper ------------------------------------------------------------------------------------

void TfraImageViewer::SetAsWallPaper()
{
    if (!FImage) return;
    bool done = false;
    {
        const THourglassScope hourglass;
        const TModalResult answer = Ask(Tr("Would you like to crop the image to fully fit the screen size?"),
                                        {mbYes, mbNo, mbCancel}, mtConfirmation);
        if (answer == mrCancel) return;
        const QSize size = screen()->size();
        done = FImage->SetAsWindowsWallpaper(size.width(), size.height(), true, answer == mrYes);
    }
    if (done)
        Say(Tr("The image is set as the active Windows wallpaper."), {mbOK}, mtInformation);
    else
        Say(Tr("The image could not be set as the desktop wallpaper: this desktop does not take a wallpaper from "
               "the program."),
            {mbOK}, mtError);
}

}  // namespace brs
