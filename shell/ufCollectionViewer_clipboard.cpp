// The viewer's commands that change which objects are marked, move objects through the clipboard and open
// the focused image or sub-collection: Select All, Invert Selection, (De)Select, Copy, Cut, Paste (copied
// items or a bitmap as a new picture file), Open, Open With with its submenu and Send To, and the thumbnail
// popup that fills the submenus. The copy and paste logic itself is uCollectionClipboard's.
//
// The viewer's selection, clipboard and open commands: Select All (a fully marked set deselects; images only),
// Invert Selection, (De)Select, Copy and Cut (the marked objects as image-model text on the clipboard), Paste
// (copied items with a progress dialog and Cancel and one message naming what failed, or a bitmap written as a new
// picture file through the save settings editor and added once written), Open, Open With (the medium present or
// brought by the catalogue), OpenWithClick, SendToClick and the thumbnail popup that fills the Open With, Send To
// and Go to collection submenus once each.
#include "ufCollectionViewer.h"

#include "OpenWith.h"
#include "uViewerCommands.h"
#include "uCollectionClipboard.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/uCorvitForm.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Settings.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The paste as the viewer runs it: its model, catalogue, record look-up and events, and the progress
// dialog with its Cancel once more than one object is pasted.
class TViewerPasteHost : public TPasteHost {
public:
    explicit TViewerPasteHost(TfraCollectionViewer* Viewer) : FViewer(Viewer) {}

    TImageModel* Model() override { return FViewer->Model(); }
    TCatalog* Catalog() override { return FViewer->Catalog(); }
    TImageItem* FindOrAddImage(TImageCollection* Collection, const QString& FileName, TMediumType MediumType,
                               const QString& MediumName, int32_t MediumSerial) override
    {
        return FViewer->FindOrAddImage(Collection, FileName, MediumType, MediumName, MediumSerial);
    }
    void NewSubCollection(TImageCollection* Parent, TImageCollection* Sub) override
    {
        if (FViewer->OnNewSubCollection) FViewer->OnNewSubCollection(Parent, Sub);
    }
    void DeleteImage(TImageItem* Image, TImageCollection* Collection, bool& Handled) override
    {
        if (FViewer->OnDeleteImage) FViewer->OnDeleteImage(Image, Collection, Handled);
    }
    void DeleteCollection(TImageCollection* Collection) override
    {
        if (FViewer->OnDeleteCollection) FViewer->OnDeleteCollection(Collection);
    }
    bool Progress(int Done, int Total, const QString& Name) override
    {
        if (FViewer->PasteProgress) return FViewer->PasteProgress(Done, Total, Name);
        if (Total < 2) return true;
        if (!FDialog) {
            FDialog.reset(NewForm<TdlgProgress>(FViewer));
            FDialog->Animate1->hide();
            FDialog->pbProgress->show();
            FDialog->SetMax(Total);
            FDialog->show();
        }
        FDialog->SetPos(Done);
        FDialog->SetProgressText(Format(Tr("Pasting %s..."), {Name}));
        QApplication::processEvents();
        return !FDialog->Cancel();
    }
    void SetModified() override
    {
        if (TImageModel* model = FViewer->Model()) model->SetModified(true);
    }

private:
    TfraCollectionViewer* FViewer;
    std::unique_ptr<TdlgProgress> FDialog;
};

int MarkedImages(TImageItems* Images)
{
    int marked = 0;
    for (int i = 0; i < Images->Count(); ++i)
        if (Images->Items(i)->Marked()) ++marked;
    return marked;
}

}  // namespace

void TfraCollectionViewer::CreateClipboardCommands()
{
    SetHandler(QStringLiteral("actSelectAll"), [this] { actSelectAllExecute(); });
    SetHandler(QStringLiteral("actInvertSelection"), [this] { actInvertSelectionExecute(); });
    SetHandler(QStringLiteral("actSelected"), [this] { actSelectedExecute(); });
    SetHandler(QStringLiteral("actCopySelected"), [this] { CopySelection(QLatin1String(CopyMode)); });
    SetHandler(QStringLiteral("actCutSelected"), [this] { CopySelection(QLatin1String(CutMode)); });
    SetHandler(QStringLiteral("actPasteSelected"), [this] { actPasteSelectedExecute(); });
    SetHandler(QStringLiteral("actOpenImage"), [this] { actOpenImageExecute(); });
    SetHandler(QStringLiteral("actOpenWith"), [this] { actOpenWithExecute(); });
    connect(pmThumbImage, &QMenu::aboutToShow, this, &TfraCollectionViewer::pmThumbImagePopup);
    FFocusWatch = std::make_unique<QObject>();
    connect(qApp, &QApplication::focusChanged, FFocusWatch.get(), [this](QWidget* Old, QWidget* Now) {
        const auto isList = [this](QWidget* w) { return w && (w == ListView1 || w == ReportView1); };
        if (isList(Old) && !isList(Now)) ListView1Exit();
        if (isList(Now) && !isList(Old)) ListView1Enter();
    });
}

// ---- Selection ----------------------------------------------------------------------------------------------

void TfraCollectionViewer::actSelectAllExecute()
{
    if (!CurrentCollection) return;
    TImageItems* images = CurrentCollection->Items();
    // Whether every image was marked is decided before the first image is focused, so that focusing it
    // never makes a collection of one image count as fully marked.
    const bool allMarked = images->Count() > 0 && MarkedImages(images) == images->Count();
    if (!FocusedImage() && images->Count() > 0) SelectImage(images->Items(0));
    if (allMarked)
        actDeSelectAllExecute();
    else
        images->MarkAll();
    FUpEntry->SetMarked(false);
    CurrentCollection->SubFolders()->UnMarkAll();
    SyncSelection();
    ListModel->AllChanged();
    if (OnAddSelectedToCatalogTree) OnAddSelectedToCatalogTree(CurrentCollection);
    UpdateStatus();
}

void TfraCollectionViewer::actInvertSelectionExecute()
{
    if (!CurrentCollection) return;
    TImageItems* images = CurrentCollection->Items();
    for (int i = 0; i < images->Count(); ++i) images->Items(i)->SetMarked(!images->Items(i)->Marked());
    SyncSelection();
    ListModel->AllChanged();
    if (OnAddSelectedToCatalogTree) OnAddSelectedToCatalogTree(CurrentCollection);
    UpdateStatus();
}

void TfraCollectionViewer::actSelectedExecute()
{
    TImageItem* image = FocusedImage();
    if (!image) return;
    image->SetMarked(!image->Marked());
    SyncSelection();
    RepaintItem(ListItemOf(image), image);
    UpdateStatus();
}

// ---- Clipboard ----------------------------------------------------------------------------------------------

void TfraCollectionViewer::CopySelection(const QString& Mode)
{
    const THourglassScope busy;
    const QString text = brs::CopySelection(CurrentCollection, Mode);
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    try {
        clipboard->SetAsText(text);
    } catch (const Exception&) {
        clipboard->Close();
        throw;
    }
    clipboard->Close();
    UpdateClipboardState();
    UpdateActions();
}

void TfraCollectionViewer::actPasteSelectedExecute()
{
    if (!CurrentCollection || RefusedAsLocked(CurrentCollection)) return;
    {
        const THourglassScope busy;
        TClipboard* clipboard = Clipboard();
        clipboard->Open();
        struct TClose {
            TClipboard* Clipboard;
            ~TClose() { Clipboard->Close(); }
        } close{clipboard};
        try {
            const QString text = clipboard->HasFormat(CF_TEXT) ? clipboard->AsText() : QString();
            // Only the text form of an image model is read; any other text leaves a bitmap to paste.
            if (IsImageModelText(text))
                PasteCopiedItems(text);
            else if (clipboard->HasFormat(CF_DIB))
                PasteBitmap();
        } catch (const Exception& e) {
            Say(e.Message(), {mbOK}, mtError);
        }
    }
    SetListCount();
    SyncSelection();
    ActiveView()->viewport()->update();
    UpdateStatus();
}

void TfraCollectionViewer::PasteCopiedItems(const QString& Text)
{
    const THourglassScope busy;
    QStringList failures;
    {
        // The paste pumps events for its progress: the windows take no input meanwhile.
        TInputGate gate;
        TReadersStopped stopped(this);
        TViewerPasteHost host(this);
        TCollectionPaste paste(host);
        if (!paste.PasteText(Text, CurrentCollection)) return;
        failures = paste.Failures;
        SetModelModified();
    }
    SetCollection(CurrentCollection, false);
    if (!failures.isEmpty())
        Say(Tr("These files and folders could not be pasted:") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
            {mbOK}, mtWarning);
}

void TfraCollectionViewer::PasteBitmap()
{
    QString folder = CurrentCollection->CollectionSource;
    if (folder.isEmpty())
        folder = ReadFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("LastSaveAsLocation"),
                                  WindowsMyPicturesDir())
                     .ToString();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));
    settings->SetFileName(UniqueFileName(folder + QLatin1Char('/') + Tr("newphoto.jpg"), -1, QStringLiteral("("),
                                         QStringLiteral(")")));
    settings->UseICM = false;
    TEditorPlace place;
    if (EffectEditors().EditNewFileSaveSettings(*settings, place) != eaOK) return;
    const QString fileName = settings->FileName();
    if (fileName.isEmpty()) return;
    if (QFileInfo::exists(fileName) &&
        Ask(Format(Tr("The file \"%s\" already exists. Do you want to replace it?"), {fileName}), {mbYes, mbNo}) !=
            mrYes)
        return;

    // A GIF name takes the pixels as a bitmap; the save writes the GIF with its colours reduced.
    std::unique_ptr<TDibGraphic> graphic =
        NewDibGraphic(QFileInfo(fileName).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0
                          ? QStringLiteral("*.bmp")
                          : fileName);
    try {
        graphic->AssignFromDIBHandle(Clipboard()->GetAsHandle(CF_DIB).Bytes);
    } catch (const Exception& e) {
        qCInfo(lcShell) << "no bitmap read from the clipboard:" << e.Message();
        return;
    }
    // The record joins the collection only once its file is written.
    TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
    scratch->FileName = fileName;
    scratch->Graphic()->Assign(graphic.get());
    const bool sized = settings->JPGFileSized;
    // The picture comes from the clipboard, not from the file it replaces: saved without a source file, it
    // takes none of that file's metadata (its camera tags, position, orientation or profile).
    const bool saved = scratch->SaveBase(QString(), settings->UseICM ? settings->ICMSettings()->TargetICSFile : QString(),
                                         Options()->JPGSaveQuality, sized ? int64_t(settings->JPGMaxFileSize) : 0,
                                         settings->JPGKeepExif, settings->JPGKeepIPTC, true, settings->TifCompression);
    scratch->Unload();
    if (!saved) return;
    TImageItem* image = CurrentCollection->FromExplorer() ? CurrentCollection->FindFile(fileName) : nullptr;
    if (!image) {
        image = CurrentCollection->Items()->Add();
        image->Assign(scratch.get());
        image->SetGUID(NewGUID());
    }
    image->Expired = true;
    SetModelModified();
    QueueImageForUpdate(image, false, true);
}

// ---- Open -------------------------------------------------------------------------------------------------------

bool TfraCollectionViewer::MediumAvailable(TImageItem* Image)
{
    if (Image->MediumLoaded()) return true;
    if (!FCatalog) return false;
    try {
        return FCatalog->RequestMedium(Image);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "medium of" << Image->FileName << "not requested:" << e.Message();
        return false;
    }
}

void TfraCollectionViewer::actOpenImageExecute()
{
    if (TImageItem* image = FocusedImage()) {
        QCoreApplication::processEvents();
        if (OnOpenImageRequest) OnOpenImageRequest(image, nullptr);
        // The window the image was shown in may have deleted images of the collection: the counters are read anew.
        UpdateStatus();
    } else if (TImageCollection* collection = FocusedCollection()) {
        if (OnOpenCollectionRequest) OnOpenCollectionRequest(collection);
    }
}

void TfraCollectionViewer::actOpenWithExecute()
{
    TImageItem* image = FocusedImage();
    if (image && MediumAvailable(image)) OpenWithDefaultApplication(image->FileName);
}

void TfraCollectionViewer::OpenWithClick(QAction* Item)
{
    TImageItem* image = FocusedImage();
    if (!image || !Item || !MediumAvailable(image)) return;
    RunOpenWithItem(image, Item);
}

void TfraCollectionViewer::SendToClick(QAction* Item)
{
    TImageItem* image = FocusedImage();
    if (!image || !Item || !MediumAvailable(image)) return;
    RunSendToItem(image, Item);
}

void TfraCollectionViewer::ListView1Enter() { UpdateActions(); }

void TfraCollectionViewer::ListView1Exit() { UpdateActions(); }

void TfraCollectionViewer::pmThumbImagePopup()
{
    if (TImageItem* image = FocusedImage()) {
        BuildOpenWithMenu(pmOpenWith, image->FileName, [this](QAction* Item) { OpenWithClick(Item); }, this);
        BuildSendToMenu(pmSendTo, [this](QAction* Item) { SendToClick(Item); }, this);
        BuildAlbumMenu(image);
    }
    // Each submenu once, below "&Open": Open With, Send To, Go to collection.
    for (QMenu* sub : {pmAlbumLoc, pmSendTo, pmOpenWith}) {
        bool there = false;
        for (QAction* entry : pmThumbImage->actions())
            if (entry->text() == sub->menuAction()->text()) there = true;
        if (!there) pmThumbImage->insertMenu(pmThumbImage->actions().value(1), sub);
    }
    // A submenu without entries is hidden rather than shown empty: a Send To folder without entries leaves
    // nothing to choose.
    for (QMenu* sub : {pmAlbumLoc, pmOpenWith, pmSendTo, pmRating}) sub->menuAction()->setVisible(!sub->isEmpty());
    // The rating entries act on the catalogue only.
    if (!FCatalog) pmRating->menuAction()->setVisible(false);
    UpdateActions();
}

}  // namespace brs
