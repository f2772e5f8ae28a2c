/*
 * Shows the version stack of one main image and turns drops, deletions and edits into catalogue
 * changes. RefreshStack is the hub: it detaches the viewer, draws the main thumbnail, lets
 * FillVersions load the catalogue's versions into FVersions, then attaches that collection again.
 * FMainImage is borrowed, while FMainItem is the frame's own catalogue row and is lent to the
 * place holders. Drops on the list or on a holder pass through AcceptNewVersion; drops on the main
 * thumbnail arrive in eventFilter and lead to PromoteToMainVersion or DropOnMainThumb. The
 * catalogue and main image must be set before RefreshStack.
 */
#include "ufImageVersions.h"

#include "ufVersionPlaceHolder.h"
#include "ufVersionPlaceHolders.h"

#include "shell/uShellLog.h"
#include "shell/ufCollectionViewer.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Templates.h"
#include "model/uWallSched_Users.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
const QString CatalogSection = QStringLiteral("Catalog");

// Null data gives an empty list, and so do URLs that are not local files; the drop handler then
// looks for a dragged thumbnail instead.
QStringList LocalFiles(const QMimeData* Data)
{
    QStringList files;
    if (Data)
        for (const QUrl& url : Data->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

// A panel with a caption button that folds it to the caption's height.
QFrame* CollapsiblePanel(QWidget* Parent, const char* Name, const char* Caption, QToolButton*& Button, bool Collapsed,
                         QWidget*& Body)
{
    auto* panel = new QFrame(Parent);
    panel->setObjectName(QLatin1String(Name));
    Button = new QToolButton(panel);
    Button->setObjectName(QLatin1String(Name) + QStringLiteral("Caption"));
    Button->setText(Tr(Caption));
    Button->setCheckable(true);
    Button->setChecked(!Collapsed);
    Button->setArrowType(Collapsed ? Qt::RightArrow : Qt::DownArrow);
    Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button->setAutoRaise(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Button);
    Body = new QWidget(panel);
    layout->addWidget(Body, 1);
    Body->setVisible(!Collapsed);
    // Button and Body are reference parameters, but the lambda copies the pointers they hold, so
    // it stays valid after the caller's local variables are gone.
    QObject::connect(Button, &QToolButton::toggled, Body, [Button, Body](bool Open) {
        Body->setVisible(Open);
        Button->setArrowType(Open ? Qt::DownArrow : Qt::RightArrow);
    });
    return panel;
}

}  // namespace

TfraImageVersions::TfraImageVersions(QWidget* Owner)
    : QFrame(Owner), FVersions(NewObject<TImageCollection>(nullptr)), FMainItem(NewObject<TCatalogItem>(nullptr))
{
    setObjectName(QStringLiteral("fraImageVersions"));
    FVersions->IsStatic = true;
    QWidget* thumbBody = nullptr;
    QWidget* holdersBody = nullptr;
    // The stored value means folded, not open: without an entry the default false gives an open
    // panel. The call also fills pnlThumbCaption and thumbBody, so the label below has to come
    // after it.
    pnlThumb = CollapsiblePanel(this, "pnlThumb", "Main Version", pnlThumbCaption,
                                ReadFromRegistry(CatalogSection, QStringLiteral("VersionThumb"), false).ToBool(),
                                thumbBody);
    imgThumb = new QLabel(thumbBody);
    imgThumb->setObjectName(QStringLiteral("imgThumb"));
    imgThumb->setAlignment(Qt::AlignCenter);
    imgThumb->setMinimumHeight(120);
    // Both filters end in eventFilter: the label handles double clicks and outgoing drags, the
    // panel takes the drops. Qt passes a drag over the label on to the panel, as the label itself
    // accepts none.
    imgThumb->installEventFilter(this);
    (new QVBoxLayout(thumbBody))->addWidget(imgThumb);
    pnlThumb->setAcceptDrops(true);
    pnlThumb->installEventFilter(this);

    fraCollectionViewer1 = new TfraCollectionViewer(this);
    fraCollectionViewer1->setObjectName(QStringLiteral("fraCollectionViewer1"));
    fraCollectionViewer1->UseModelOptions = false;
    TOptions* options = fraCollectionViewer1->Options();
    options->ThumbSize = 100;
    options->InnerThumbSpacing = 10;
    options->ThumbCreateExifOrientated = true;
    options->ThumbShowSpeakerInd = false;
    options->ThumbShowVersionInd = false;
    options->ThumbShowCatalogInd = false;
    options->ThumbShowInfoTip = true;
    fraCollectionViewer1->ApplyOptions();
    fraCollectionViewer1->AcceptForeignDragDrop = true;

    pnlPlaceHolders = CollapsiblePanel(this, "pnlPlaceHolders", "Version Place Holders", pnlPlaceHoldersCaption,
                                       ReadFromRegistry(CatalogSection, QStringLiteral("VersionPlaceHolders"), false).ToBool(),
                                       holdersBody);
    fraVersionPlaceHolders1 = new TfraVersionPlaceHolders(holdersBody);
    (new QVBoxLayout(holdersBody))->addWidget(fraVersionPlaceHolders1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlThumb);
    layout->addWidget(fraCollectionViewer1, 1);
    layout->addWidget(pnlPlaceHolders);

    fraCollectionViewer1->OnNewImageAdded = TCloseQueryEvent(this, &TfraImageVersions::AcceptNewVersion);
    fraCollectionViewer1->OnOpenImageRequest = TNotifyEvent2(this, &TfraImageVersions::ViewerOpenImageRequest);
    fraCollectionViewer1->OnDeleteImage = TNotifyHandledEvent2(this, &TfraImageVersions::ViewerDeleteImage);
    fraCollectionViewer1->OnItemUpdated = TNotifyEvent(this, &TfraImageVersions::ViewerItemUpdated);
    fraVersionPlaceHolders1->OnBeforeAssign = [this](TImageItem* Image, bool& Accept) { AcceptNewVersion(Image, Accept); };
    fraVersionPlaceHolders1->OnChanged = [this](TCatalogItem* Version) { PlaceHoldersChanged(Version); };
}

// Saves the folded states while the caption buttons still exist. The viewer is a child widget that
// the base class deletes after the members, so without detaching it would outlive FVersions and
// keep a dangling pointer.
TfraImageVersions::~TfraImageVersions()
{
    WriteToRegistry(CatalogSection, QStringLiteral("VersionThumb"), !pnlThumbCaption->isChecked());
    WriteToRegistry(CatalogSection, QStringLiteral("VersionPlaceHolders"), !pnlPlaceHoldersCaption->isChecked());
    // The viewer lets go of the versions collection before it goes.
    fraCollectionViewer1->SetCollection(nullptr, false);
}

void TfraImageVersions::SetCatalog(TCatalog* Value)
{
    FCatalog = Value;
    fraCollectionViewer1->SetCatalog(Value);
}

bool TfraImageVersions::CanWriteCatalog()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Write();
}

// Runs the refresh from the event loop after the current handler has returned, for callers still
// working with records that RefreshStack clears. If the frame is deleted before then, Qt drops the
// call.
void TfraImageVersions::PostRefreshStack()
{
    QMetaObject::invokeMethod(this, &TfraImageVersions::RefreshStack, Qt::QueuedConnection);
}

// An empty file name counts as no selection and hides the viewer. The collection is detached first
// and attached last, so the viewer does not show FVersions while FillVersions empties and refills
// it.
void TfraImageVersions::RefreshStack()
{
    const bool selected = FMainImage && !FMainImage->FileName.isEmpty();
    fraCollectionViewer1->setVisible(selected);
    fraCollectionViewer1->SetCollection(nullptr, false);
    fraCollectionViewer1->pnlScrollUp->setVisible(false);
    fraCollectionViewer1->pnlScrollDown->setVisible(false);
    imgThumb->clear();
    if (selected) {
        QImage picture;
        if (!FMainImage->ThumbStream.isEmpty()) picture.loadFromData(FMainImage->ThumbStream);
        // Stored thumbnail bytes come first, the thumbnail embedded in the file second. Bytes that
        // fail to decode leave the picture null too, so they also lead to the second source.
        if (picture.isNull()) {
            auto bitmap = std::make_unique<TDibGraphic>();
            try {
                if (FMainImage->EnumExifThumb(bitmap.get())) picture = bitmap->ToQImage();
            } catch (const Exception& e) {
                qCWarning(lcShell) << "the embedded thumbnail of" << FMainImage->FileName << ":" << e.Message();
            }
        }
        // Fits the picture into a 160 by 160 box in both directions: 320 by 240 shrinks to 160 by
        // 120, and 100 by 75 grows to the same size.
        if (!picture.isNull()) imgThumb->setPixmap(QPixmap::fromImage(picture.scaled(160, 160, Qt::KeepAspectRatio)));
    }
    FillVersions();
    fraCollectionViewer1->SetCollection(FVersions.get(), false);
}

void TfraImageVersions::FillVersions()
{
    if (!FCatalog) return;
    fraCollectionViewer1->SetCollection(nullptr, false);
    FVersions->Items()->Clear();
    FVersions->SubFolders()->Clear();
    const bool found = FMainImage && !FMainImage->FileName.isEmpty() &&
                       FCatalog->FindFileName(TMediumKey::Of(FMainImage), FMainItem.get(), false);
    if (!found) {
        // A main image the catalogue does not hold has no stack: the row shows no other stack's purposes.
        fraVersionPlaceHolders1->Catalog = FCatalog;
        fraVersionPlaceHolders1->MainItem = nullptr;
        fraVersionPlaceHolders1->Clear();
        return;
    }
    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>(QStringLiteral("Versions"), nullptr));
    FCatalog->EnumVersionsForItem(FMainItem.get(), versions.get());
    for (int i = 0; i < versions->Count(); ++i) {
        TImageItem* image = FVersions->Items()->Add();
        versions->Items(i)->PushToImage(image, true);
        image->Expired = false;
        image->FileSize = 1;
    }
    fraVersionPlaceHolders1->Catalog = FCatalog;
    fraVersionPlaceHolders1->MainItem = FMainItem.get();
    fraVersionPlaceHolders1->RebuildPlaceHolders();
}

// Accept is set to false on a refusal; on success it keeps the value the caller passed in. The
// main image's catalogue row is found or created first, because AddVersion needs FMainItem filled
// as the owner of the stack.
void TfraImageVersions::AcceptNewVersion(TPersistent* Sender, bool& Accept)
{
    auto* image = dynamic_cast<TImageItem*>(Sender);
    if (!image || !FCatalog || !FMainImage || FMainImage->FileName.isEmpty()) {
        Accept = false;
        return;
    }
    if (!FCatalog->FindFileName(TMediumKey::Of(FMainImage), FMainItem.get(), false) &&
        !FCatalog->FindOrAddImageItem(FMainImage, FMainItem.get(), true)) {
        Accept = false;
        return;
    }
    if (FCatalog->ImageHasVersions(image)) {
        const QString question =
            Tr("You have requested to store an image which has versions itself to be stored as a version for a "
               "different main image. When you continue, all versions of the selected image will be added as a "
               "version of the new main image.") +
            QStringLiteral("\n\n") + Tr("Are you sure you want to continue?");
        if (Ask(question, {mbYes, mbNo}, mtConfirmation) != mrYes) {
            Accept = false;
            return;
        }
        // Posted rather than called, since the record is still in use below; the later refresh
        // then also sees what AddVersion has stored.
        PostRefreshStack();
    }
    // A record marked as a placeholder, an absent medium or a missing file gives nothing to draw
    // from, so no thumbnail is made but the version is still added. A failing thumbnail is logged
    // and does not stop the adding.
    if (image->Remark != QLatin1String("placeholder") && image->MediumLoaded() && QFileInfo::exists(image->FileName)) {
        TResizeSettings* settings = ResizeSettings()->Reset();
        settings->Width = fraCollectionViewer1->Options()->ThumbSize;
        settings->Height = settings->Width;
        settings->Proportional = true;
        try {
            image->CreateThumb(settings, true, false, false, false);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the thumbnail of" << image->FileName << ":" << e.Message();
        }
    }
    TOwnedPtr<TCatalogItem> found(NewObject<TCatalogItem>(nullptr));
    // An image already in this stack is left as it is: Accept stays unchanged and OnVersionAdded
    // does not fire.
    if (FCatalog->FindVersionInMain(FMainItem.get(), TMediumKey::Of(image), found.get())) return;
    if (FCatalog->AddVersion(FMainItem.get(), image, {phtNone}, found.get())) {
        if (OnVersionAdded) OnVersionAdded(FMainImage, image);
    } else {
        Accept = false;
    }
}

// Makes a thumbnail within Size by Size pixels and stores it for Item, using Image's own
// ThumbStream as the buffer. A missing medium or file is passed over silently, while exceptions
// from CreateThumb reach the caller.
void TfraImageVersions::SaveThumbOf(TImageItem* Image, TCatalogItem* Item, int Size, bool Orient)
{
    if (!Image->MediumLoaded() || !QFileInfo::exists(Image->FileName)) return;
    TResizeSettings* settings = ResizeSettings()->Reset();
    settings->Width = Size;
    settings->Height = Size;
    settings->Proportional = true;
    Image->CreateThumb(settings, Orient, false, false, false);
    Item->SaveThumbToFile(&Image->ThumbStream);
}

// Checks the right, asks, finds the main row, finds or adds the candidate as a version, then lets
// UpdateMainVersion swap the two. FMainImage is not reassigned here and nothing is redrawn;
// OnMainVersionChanged hands the new main image to the owner, which has to do both.
bool TfraImageVersions::PromoteToMainVersion(TImageItem* Candidate)
{
    if (!Candidate || !FCatalog || !FMainImage || !CanWriteCatalog()) return false;
    if (AskOnce(QStringLiteral("ChangemainVersion"),
                Format(Tr("Are you sure you want to set image \"%s\" as the main version for this stack?"),
                       {Candidate->GetImageName().toHtmlEscaped()}),
                {mbYes, mbNo}, mrYes) != mrYes)
        return false;
    TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
    if (!FCatalog->FindImage(FMainImage, main.get(), false)) return false;
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    // Looks for the candidate in any stack, unlike FindVersionInMain below, which looks in this
    // one. A hit here that is missing there belongs elsewhere; no hit at all means the candidate
    // is new and is added first.
    if (FCatalog->FindVersion(TMediumKey::Of(Candidate), version.get())) {
        // A version of another stack is not swapped across stacks.
        TOwnedPtr<TCatalogItem> inThis(NewObject<TCatalogItem>(nullptr));
        if (!FCatalog->FindVersionInMain(main.get(), TMediumKey::Of(Candidate), inThis.get())) {
            qCWarning(lcShell) << Candidate->FileName << "is a version of another stack; it does not become the main"
                               << "image of" << FMainImage->FileName;
            return false;
        }
    } else if (!FCatalog->AddVersion(main.get(), Candidate, {phtNone}, version.get())) {
        return false;
    }
    TOwnedPtr<TImageItem> oldMain(NewObject<TImageItem>(nullptr));
    // A scratch copy of the old main image, because SaveThumbOf overwrites the thumbnail stream of
    // the record it is given and FMainImage belongs to the owner.
    oldMain->Assign(FMainImage);
    if (!FCatalog->UpdateMainVersion(main.get(), version.get())) return false;
    try {
        // The old main image is a version now: the version row holds its file.
        SaveThumbOf(oldMain.get(), version.get(), fraCollectionViewer1->Options()->ThumbSize, true);
        if (Model) SaveThumbOf(Candidate, main.get(), Model->Options()->ThumbSize, Model->Options()->ThumbCreateExifOrientated);
    } catch (const Exception& e) {
        // The swap is already stored at this point, so a failed thumbnail is logged and the method
        // still reports success.
        qCWarning(lcShell) << "the thumbnails after the main version changed:" << e.Message();
    }
    if (OnMainVersionChanged) OnMainVersionChanged(Candidate, nullptr);
    return true;
}

// Of several files the first one counts. Its path is compared exactly, case included, with the
// versions on show; a match is promoted after the usual question, and any other path is written
// into the owner's own record.
void TfraImageVersions::DropOnMainThumb(const QStringList& Files)
{
    if (Files.isEmpty() || !CanWriteCatalog() || !FMainImage) return;
    const QString file = Files.first();
    for (int i = 0; i < FVersions->Images(); ++i) {
        TImageItem* version = FVersions->Items()->Items(i);
        if (version->FileName == file) {
            TOwnedPtr<TImageItem> candidate(NewObject<TImageItem>(nullptr));
            // Promotion raises OnMainVersionChanged, and a refresh by its handler would clear
            // FVersions together with this record, so a copy is passed.
            candidate->Assign(version);
            PromoteToMainVersion(candidate.get());
            return;
        }
    }
    FMainImage->FileName = file;
    // RefreshStack prefers stored bytes to the embedded picture, so the former file's bytes have
    // to go or they would be shown for the new one.
    FMainImage->ThumbStream.clear();
    FMainImage->UpdateFileInfo(true);
    RefreshStack();
}

// Handled is set once the record is off the list, even when there is no catalogue or it deletes
// nothing. The holders are rebuilt and OnVersionDeleted fires after an actual deletion.
void TfraImageVersions::ViewerDeleteImage(TPersistent* Image, TPersistent*, bool& Handled)
{
    auto* image = dynamic_cast<TImageItem*>(Image);
    if (!image) return;
    fraCollectionViewer1->RemoveImageFromList(image);
    Handled = true;
    if (FCatalog && FCatalog->DeleteVersion(image)) {
        fraVersionPlaceHolders1->RebuildPlaceHolders();
        if (OnVersionDeleted) OnVersionDeleted(FMainImage, image);
    }
}

void TfraImageVersions::ViewerItemUpdated(TPersistent* Image)
{
    auto* image = dynamic_cast<TImageItem*>(Image);
    if (!image || !FCatalog) return;
    FCatalog->UpdateVersionFromImage(image, image);
    fraVersionPlaceHolders1->RebuildPlaceHolders();
}

void TfraImageVersions::ViewerOpenImageRequest(TPersistent* Image, TPersistent*)
{
    if (auto* image = dynamic_cast<TImageItem*>(Image)) OpenInViewer(image);
}

// Listeners get a temporary record that is freed after the event, so they must copy what they want
// to keep. Without a Version the event is skipped, but the stack is still refreshed.
void TfraImageVersions::PlaceHoldersChanged(TCatalogItem* Version)
{
    if (OnPlaceHolderChanged && Version) {
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        Version->PushToImage(image.get(), false);
        OnPlaceHolderChanged(FMainImage, image.get());
    }
    RefreshStack();
}

// Image may be a record of FVersions, which the refresh clears, so callers must not use it after
// this call.
void TfraImageVersions::OpenInViewer(TImageItem* Image)
{
    OpenVersionImage(this, Image, FCatalog, Model);
    RefreshStack();
}

bool TfraImageVersions::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == imgThumb) {
        if (Event->type() == QEvent::MouseButtonDblClick && FMainImage && !FMainImage->FileName.isEmpty()) {
            OpenInViewer(FMainImage);
            return true;
        }
        if (Event->type() == QEvent::MouseButtonPress && FMainImage && QFileInfo::exists(FMainImage->FileName) &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(FMainImage->FileName)});
            auto* drag = new QDrag(imgThumb);
            drag->setMimeData(data);
            drag->exec(Qt::CopyAction, Qt::CopyAction);
            return true;
        }
    } else if (Watched == pnlThumb) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        // One cast serves both events, since QDragEnterEvent derives from QDragMoveEvent.
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(Event);
            bool accept = CanWriteCatalog() && FCatalog;
            if (accept && !drag->mimeData()->hasUrls()) {
                // A thumbnail from a list: exactly one selected image that is not the main image.
                auto* view = qobject_cast<QAbstractItemView*>(drag->source());
                accept = view && view->selectionModel() && view->selectionModel()->selectedRows().size() == 1;
                if (accept) {
                    // The model hands out the object's address as an integer. It is read as
                    // TPersistent and then narrowed by dynamic_cast, so a row with another kind of
                    // object, or none, gives null and is refused.
                    auto* object = reinterpret_cast<TPersistent*>(
                        view->selectionModel()->selectedRows().first().data(TCollectionListModel::ObjectRole).value<quintptr>());
                    auto* image = dynamic_cast<TImageItem*>(object);
                    accept = image && FMainImage && image->GUID() != FMainImage->GUID();
                }
            }
            if (accept)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(Event);
            if (!CanWriteCatalog()) return true;
            const QStringList files = LocalFiles(drop->mimeData());
            TImageItem* dragged = nullptr;
            if (files.isEmpty())
                if (auto* view = qobject_cast<QAbstractItemView*>(drop->source()))
                    if (view->selectionModel() && view->selectionModel()->selectedRows().size() == 1)
                        dragged = dynamic_cast<TImageItem*>(reinterpret_cast<TPersistent*>(
                            view->selectionModel()->selectedRows().first().data(TCollectionListModel::ObjectRole).value<quintptr>()));
            drop->acceptProposedAction();
            if (!files.isEmpty()) {
                QMetaObject::invokeMethod(this, [this, files] { DropOnMainThumb(files); }, Qt::QueuedConnection);
            } else if (dragged) {
                TOwnedPtr<TImageItem> candidate(NewObject<TImageItem>(nullptr));
                candidate->Assign(dragged);
                // Queued so that the drop event ends before the question box opens. The shared_ptr
                // makes the lambda copyable and frees the record through Free; being a copy, the
                // record no longer depends on the source list.
                QMetaObject::invokeMethod(
                    this, [this, c = std::shared_ptr<TImageItem>(candidate.release(), [](TImageItem* I) { Free(I); })] {
                        PromoteToMainVersion(c.get());
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

}  // namespace brs
