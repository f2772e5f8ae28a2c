/*
 * Keeps one window alive for showing the versions of an image, working on its own record of that
 * image instead of the caller's object. Setting an image or showing the window restarts a short
 * timer; the refresh behind it replaces the record by the main version found in the catalogue,
 * renews the banner and hands the record to the embedded frame. Events of the frame travel the
 * other way, through the window's methods into the notifier lists and on to the subscribers. The
 * toolbar commands start from the same record, so they act on whatever the last refresh left
 * there.
 */
#include "dialogImageVersions.h"

#include "dialogVersionDetection.h"
#include "ufImageVersions.h"
#include "ufVersionDetection.h"

#include "model/uImageSave.h"
#include "shell/uShellLog.h"
#include "shell/ufCollectionViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/EnDiGrph.h"
#include "metadata/uXMP.h"
#include "metadata/ukvTif.h"
#include "model/uCaptions.h"
#include "model/uWallSched_ImageItem.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

TdlgImageVersions* TheWindow = nullptr;
// True while the constructor runs. TheWindow is still null then, so without this flag a call from
// inside the constructor would start making a second window.
bool Making = false;

// Runs as a Qt post routine when the application object is destroyed. If the window has gone
// before, it finds null and deletes nothing.
void FreeImageVersionsWindow()
{
    // Viewers going with the window find none.
    TdlgImageVersions* window = std::exchange(TheWindow, nullptr);
    delete window;
}

}  // namespace

TdlgImageVersions* ImageVersionsWindow()
{
    // A window that exists is returned even while the application ends; in the other cases here
    // the answer is null, so callers must check it.
    if (TheWindow || Making || ApplicationTerminating() || !QCoreApplication::instance()) return TheWindow;
    // The window's own viewer subscribes while the window is made: it then finds none.
    Making = true;
    try {
        TheWindow = NewForm<TdlgImageVersions>(nullptr);
    } catch (...) {
        // Without this reset a failed construction would leave the flag set, and no later call
        // could make the window.
        Making = false;
        throw;
    }
    Making = false;
    // Registered only after the window was made, so a failed attempt leaves no routine behind.
    qAddPostRoutine(FreeImageVersionsWindow);
    return TheWindow;
}

TdlgImageVersions* ExistingImageVersionsWindow() { return TheWindow; }

bool ReadVdwOption(const char* Key)
{
    // Only the value 1 counts as on: a stored 0 or 2 both read as false.
    return ReadFromRegistry(QStringLiteral("Vdw"), QLatin1String(Key), 1).ToInt() == 1;
}

void WriteVdwOption(const char* Key, bool Value)
{
    WriteToRegistry(QStringLiteral("Vdw"), QLatin1String(Key), Value ? 1 : 0);
}

// ---- The notifier lists -------------------------------------------------------------------------------------

TVersionNotifier* TVersionNotifiers::FindNotifier(const TVersionNotifyEvent& Handler)
{
    // The answer points into the vector, so it holds only until the next Add or Remove.
    for (TVersionNotifier& n : FItems)
        if (n.OnNotify == Handler) return &n;
    return nullptr;
}

void TVersionNotifiers::Add(const TVersionNotifyEvent& Handler)
{
    // Adding the same handler twice leaves one entry, so it is called once per pass and a single
    // Remove ends the subscription.
    if (ApplicationTerminating() || !Handler || FindNotifier(Handler)) return;
    FItems.push_back(TVersionNotifier{Handler});
}

void TVersionNotifiers::Remove(const TVersionNotifyEvent& Handler)
{
    // Add keeps handlers unique, so the first match is the only one. Returning right after the
    // erase also matters because the iterator is no longer valid.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->OnNotify == Handler) {
            FItems.erase(it);
            return;
        }
}

void TVersionNotifiers::Notify(TPersistent* Sender, TPersistent* Sender2)
{
    // A handler may unsubscribe (its viewer may go) during the pass: the pass runs over a copy.
    const std::vector<TVersionNotifier> items = FItems;
    // The try block surrounds the whole loop, not the single call: if the second of three handlers
    // throws, the third is not called. The exception is logged and does not reach the frame that
    // raised the event.
    try {
        for (const TVersionNotifier& n : items)
            if (n.OnNotify) n.OnNotify(Sender, Sender2);
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "a version notification ended early:" << e.what();
    } catch (...) {
        qCWarning(lcShell) << "a version notification ended early";
    }
}

// ---- The window -----------------------------------------------------------------------------------------------

TdlgImageVersions::TdlgImageVersions(QWidget* Owner)
    : TCorvitForm(Owner, QStringLiteral("dlgImageVersions"), true, Qt::Tool | Qt::WindowStaysOnTopHint),
      FImage(NewObject<TImageItem>(nullptr))
{
    setObjectName(QStringLiteral("dlgImageVersions"));
    setWindowTitle(Tr("Versions..."));
    setSizeGripEnabled(true);
    resize(560, 640);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action gets its name, translated caption and hint here and joins the toolbar, so the
    // order of the calls below is the order of the buttons.
    auto action = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* a = new QAction(Tr(Caption), this);
        a->setObjectName(QLatin1String(Name));
        a->setToolTip(Tr(Hint));
        a->setStatusTip(Tr(Hint));
        ToolBar1->addAction(a);
        return a;
    };
    actViewMainImage = action("actViewMainImage", "Open Main Version", "open the main image for display...");
    actVersionDetection = action("actVersionDetection", "&Version Detection",
                                 "use the Version Detection Wizard to find duplicates for this image...");
    actAssignMetaToStack = action("actAssignMetaToStack", "&Cascade Meta",
                                  "assign the meta data (XMP/IPTC) from the selected item to every image in the stack...");
    connect(actViewMainImage, &QAction::triggered, this, &TdlgImageVersions::actViewMainImageExecute);
    connect(actVersionDetection, &QAction::triggered, this, &TdlgImageVersions::RunVersionDetection);
    connect(actAssignMetaToStack, &QAction::triggered, this, &TdlgImageVersions::actAssignMetaToStackExecute);

    AdvPanel1 = new QLabel(this);
    AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
    AdvPanel1->setTextFormat(Qt::RichText);
    AdvPanel1->setWordWrap(true);
    connect(AdvPanel1, &QLabel::linkActivated, this, &TdlgImageVersions::AdvPanel1AnchorClick);

    fraImageVersions1 = new TfraImageVersions(this);
    // The frame reports changes of the stack to these four methods, which pass them on to the
    // window's own subscribers.
    fraImageVersions1->OnMainVersionChanged = TVersionNotifyEvent(this, &TdlgImageVersions::MainVersionChanged);
    fraImageVersions1->OnVersionAdded = TVersionNotifyEvent(this, &TdlgImageVersions::VersionAdded);
    fraImageVersions1->OnVersionDeleted = TVersionNotifyEvent(this, &TdlgImageVersions::VersionDeleted);
    fraImageVersions1->OnPlaceHolderChanged = TVersionNotifyEvent(this, &TdlgImageVersions::PlaceHolderChanged);
    fraImageVersions1->SetMainImage(FImage);

    pnlOk = new QWidget(this);
    pnlOk->setObjectName(QStringLiteral("pnlOk"));
    OKBtn = new QPushButton(Tr("OK"), pnlOk);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* ok = new QHBoxLayout(pnlOk);
    ok->addStretch(1);
    ok->addWidget(OKBtn);
    // Hidden until ScheduleRefresh finds the window visible and modal; a tool window that is not
    // modal needs no OK button.
    pnlOk->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ToolBar1);
    layout->addWidget(AdvPanel1);
    layout->addWidget(fraImageVersions1, 1);
    layout->addWidget(pnlOk);

    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    // Being single shot and restarted by each request, the timer turns a burst into one refresh:
    // three SetImage calls within 200 ms give one catalogue lookup, 200 ms after the last.
    timRefresh->setInterval(200);
    timRefresh->setSingleShot(true);
    connect(timRefresh, &QTimer::timeout, this, &TdlgImageVersions::RefreshWindow);
    timRefresh->start();
    TranslateForm(this);
}

// The order matters. The timer stops first so that no refresh meets a half destroyed window, and
// TheWindow is cleared in case the window is deleted by something other than the post routine. The
// frame goes before FImage, which it was given as its main image; its pointer is already null
// while it is being deleted, so GetCatalog then answers null.
TdlgImageVersions::~TdlgImageVersions()
{
    timRefresh->stop();
    if (TheWindow == this) TheWindow = nullptr;
    delete std::exchange(fraImageVersions1, nullptr);
    Free(FImage);
}

void TdlgImageVersions::SetModel(TImageModel* Value) { fraImageVersions1->Model = Value; }

void TdlgImageVersions::SetCatalog(TCatalog* Value) { fraImageVersions1->SetCatalog(Value); }

TCatalog* TdlgImageVersions::GetCatalog() const { return fraImageVersions1 ? fraImageVersions1->Catalog() : nullptr; }

void TdlgImageVersions::SetImage(TImageItem* Image)
{
    // A null image is ignored and the former one stays; it does not empty the window.
    if (!Image) return;
    FImage->Graphic()->Clear();
    FImage->Assign(Image);
    ScheduleRefresh();
}

void TdlgImageVersions::ScheduleRefresh()
{
    // Decided anew on each call, since the same window may be shown modally one time and not the
    // next. showEvent comes through here for that reason.
    pnlOk->setVisible(isModal() && isVisible());
    timRefresh->stop();
    timRefresh->start();
}

// Reached through the timer or directly from MainVersionChanged; stopping the timer first drops a
// pending refresh that this one makes needless.
void TdlgImageVersions::RefreshWindow()
{
    timRefresh->stop();
    if (ApplicationTerminating()) return;
    TCatalog* catalog = GetCatalog();
    // The image set may be any member of a stack. If b.jpg is set and the catalogue names a.jpg as
    // its main version, FImage describes a.jpg from here on, and so do the banner and the
    // commands.
    if (catalog && !FImage->FileName.isEmpty()) {
        TOwnedPtr<TCatalogItem> main(NewObject<TCatalogItem>(nullptr));
        try {
            if (catalog->FindMainVersion(TMediumKey::Of(FImage), main.get())) {
                // Emptied first so that the thumbnail of the former image cannot remain beside the
                // data of the main version.
                FImage->ThumbStream.clear();
                main->PushToImage(FImage, true);
            }
        } catch (const Exception& e) {
            // A failed lookup does not end the refresh: the banner and the stack are still renewed
            // from FImage.
            qCWarning(lcShell) << "looking up the main version of" << FImage->FileName << ":" << e.Message();
        }
    }
    if (!FImage->FileName.isEmpty()) {
        UpdateBanner();
    } else {
        setWindowTitle(Tr("Versions..."));
        AdvPanel1->setText(QStringLiteral("<b>%1</b>").arg(Tr("No image selected")));
    }
    // The frame must have the new main image before it is told to refresh its stack.
    fraImageVersions1->SetMainImage(FImage);
    fraImageVersions1->RefreshStack();
    // A hidden window leaves the focus alone.
    if (isVisible()) fraImageVersions1->fraCollectionViewer1->ActiveView()->setFocus(Qt::OtherFocusReason);
}

void TdlgImageVersions::UpdateBanner()
{
    // Resizing also leads here; with no image the "No image selected" text must stay.
    if (FImage->FileName.isEmpty()) return;
    setWindowTitle(Format(Tr("Versions for %s"), {FImage->GetImageName()}));
    // Lower limits for a narrow or not yet laid out label: a width of 80 is measured as 200, and
    // the name is given a length of at least 10.
    const int length = std::max(10, CalculateTextLength(std::max(AdvPanel1->width(), 200)));
    const QString name = ShortStringStyle(FImage->FileName, length, false, QStringLiteral("..."));
    const QString format = QStringLiteral("<a href=\"viewMainImage\">%s</a><br><br><FONT color=\"#0000FF\"><P align=\"center\">") +
                           Tr("Add versions by dragging thumbnails to this window.") + QLatin1Char(' ') +
                           Tr("You can also drag and drop images from the Windows Explorer to this window.") +
                           QStringLiteral("</P></FONT>");
    // The label shows rich text, so characters such as & or < in a file name must be escaped. This
    // happens after the shortening, which could otherwise cut an entity in two. The link's target
    // is the word AdvPanel1AnchorClick compares with.
    AdvPanel1->setText(Format(format, {name.toHtmlEscaped()}));
}

void TdlgImageVersions::AddVersionAddedNotifier(const TVersionNotifyEvent& H) { FVersionAdded.Add(H); }
void TdlgImageVersions::RemoveVersionAddedNotifier(const TVersionNotifyEvent& H) { FVersionAdded.Remove(H); }
void TdlgImageVersions::AddPlaceHolderChangedNotifier(const TVersionNotifyEvent& H) { FPlaceHolderChanged.Add(H); }
void TdlgImageVersions::RemovePlaceHolderChangedNotifier(const TVersionNotifyEvent& H) { FPlaceHolderChanged.Remove(H); }
void TdlgImageVersions::AddMainVersionChangedNotifier(const TVersionNotifyEvent& H) { FMainVersionChanged.Add(H); }
void TdlgImageVersions::RemoveMainVersionChangedNotifier(const TVersionNotifyEvent& H) { FMainVersionChanged.Remove(H); }
void TdlgImageVersions::AddVersionDeletedNotifier(const TVersionNotifyEvent& H) { FVersionDeleted.Add(H); }
void TdlgImageVersions::RemoveVersionDeletedNotifier(const TVersionNotifyEvent& H) { FVersionDeleted.Remove(H); }

void TdlgImageVersions::VersionAdded(TPersistent* Sender, TPersistent* Sender2) { FVersionAdded.Notify(Sender, Sender2); }
void TdlgImageVersions::VersionDeleted(TPersistent* Sender, TPersistent* Sender2) { FVersionDeleted.Notify(Sender, Sender2); }
void TdlgImageVersions::PlaceHolderChanged(TPersistent* Sender, TPersistent* Sender2)
{
    FPlaceHolderChanged.Notify(Sender, Sender2);
}

void TdlgImageVersions::MainVersionChanged(TPersistent* Sender, TPersistent* Sender2)
{
    // Anything but an image, null included, is dropped without a notification.
    auto* image = dynamic_cast<TImageItem*>(Sender);
    if (!image) return;
    FImage->Assign(image);
    // Subscribers receive the window's own record, not the sender's object, and they receive it
    // before the refresh, which may replace its content by what the catalogue holds.
    FMainVersionChanged.Notify(FImage, Sender2);
    RefreshWindow();
}

void TdlgImageVersions::AdvPanel1AnchorClick(const QString& Anchor)
{
    // Links trigger the toolbar's actions instead of calling the methods, so a disabled action
    // also disables its link.
    if (Anchor == QLatin1String("versionDetection")) actVersionDetection->trigger();
    if (Anchor == QLatin1String("viewMainImage")) actViewMainImage->trigger();
}

void TdlgImageVersions::actViewMainImageExecute() { fraImageVersions1->OpenInViewer(FImage); }

void TdlgImageVersions::RunVersionDetection()
{
    // Although the window is its parent, the wizard is freed at the end of this method and does
    // not pile up with each run.
    std::unique_ptr<TdlgVersionDetection> wizard(NewForm<TdlgVersionDetection>(this));
    TImageItem* copy = wizard->GetImages()->Items()->Add();
    copy->Assign(FImage);
    // The new GUID goes to the wizard's copy only; FImage keeps its empty one.
    if (copy->GUID().isEmpty()) copy->SetGUID(NewGUID());
    // Catalogue and options must be set before the wizard is shown, because it fills its list on
    // showing.
    wizard->SetCatalog(GetCatalog());
    wizard->SetMatchExif(ReadVdwOption("SearchExif"));
    wizard->SetMatchFileNames(ReadVdwOption("SearchFileNames"));
    if (ExecVersionDetection)
        ExecVersionDetection(wizard.get());
    else
        wizard->exec();
    // The modal result is not looked at, so the two options are remembered even when the wizard
    // was cancelled.
    WriteVdwOption("SearchExif", wizard->GetMatchExif());
    WriteVdwOption("SearchFileNames", wizard->GetMatchFileNames());
}

void TdlgImageVersions::actAssignMetaToStackExecute()
{
    if (FImage->FileName.isEmpty()) return;
    TImageItem* source = FImage;
    TImageItem* selected = fraImageVersions1->fraCollectionViewer1->FirstMarkedImage();
    if (selected) {
        const QString question =
            Format(Tr("You have selected image \"%s\" which is not the main version. Are you sure you want to assign "
                      "this image's meta information to all images in the stack?"),
                   {selected->FileName.toHtmlEscaped()});
        // Any answer but Yes does not cancel the command: it goes on with the main image as the
        // source. The confirmation further down is where the user can stop it.
        if (AskOnce(QStringLiteral("cascadeVersion"), question, {mbYes, mbNo}, mrYes) == mrYes) source = selected;
    }
    TCatalog* catalog = GetCatalog();
    // The source's files must be readable: if its medium is not loaded, the catalogue has to
    // obtain it, and without a catalogue the command ends here.
    if (!source->MediumLoaded() && !(catalog && catalog->RequestMedium(source))) return;
    if (Ask(Format(Tr("Are you sure you want to assign all meta data for image %s to all other images in this "
                      "version stack?\n\nThis is not undoable."),
                   {source->FileName}),
            {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    // The metadata is read once, after the confirmation, and then serves every target.
    TXMP xmp(true);
    xmp.Load(source->XMPFileName(), source->ExifFileName(), source->CanUpdateExif());
    TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
    tif->FileName = source->ExifFileName();
    tif->Load(true);
    TImageCollection* versions = fraImageVersions1->VersionsCollection();
    for (int i = 0; i < versions->Images(); ++i) {
        TImageItem* target = versions->Items()->Items(i);
        // The source may itself be in the list and must not be written onto itself.
        if (target->IsSameFileAs(source)) continue;
        AssignMetaToImage(source, target, &xmp, tif.get(), false);
    }
    // With main image M and A marked among the versions A and B, the loop skips A and writes B's
    // files; M follows here, the one target whose catalogue item is updated as well. With M as the
    // source this step is left out.
    if (source != FImage) AssignMetaToImage(source, FImage, &xmp, tif.get(), true);
}

void TdlgImageVersions::AssignMetaToImage(TImageItem* Source, TImageItem* Target, TXMP* XMP, TTif* Tif,
                                          bool CatalogUpdate)
{
    // Decides both how the XMP is saved and whether EXIF is written at all.
    const bool canUpdate = Target->CanUpdateExif();
    SaveXMPPacket(*XMP, Target->XMPFileName(), Target->ExifFileName(), canUpdate);
    if (canUpdate && Tif->HasExif()) {
        TOwnedPtr<TTif> target(NewObject<TTif>(nullptr));
        target->FileName = Target->ExifFileName();
        // The target's own tags are loaded first, and the source's are then synced into them
        // before saving. A failed save is logged and the catalogue part still follows.
        target->Load(true);
        Tif->SyncToTif(target.get());
        QString reason;
        if (!UpdateImageTags(*target, &reason)) qCWarning(lcShell) << "writing the EXIF of" << Target->FileName << ":" << reason;
    }
    TCatalog* catalog = GetCatalog();
    if (!CatalogUpdate || !catalog) return;
    TOwnedPtr<TCatalogItem> sourceItem(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TCatalogItem> targetItem(NewObject<TCatalogItem>(nullptr));
    const bool sourceFound = catalog->FindItemCombined(TMediumKey::Of(Source), sourceItem.get(), false, phtNone);
    // A target the catalogue does not know gets no rows. A missing source is milder: the target
    // keeps its name and description there, but its XMP rows are still written.
    if (!catalog->FindItemCombined(TMediumKey::Of(Target), targetItem.get(), false, phtNone)) return;
    if (sourceFound) {
        targetItem->ImageName = sourceItem->ImageName;
        targetItem->SetImageDescription(sourceItem->ImageDescription());
        catalog->StoreItemToDataBase(targetItem.get(), false);
    }
    catalog->WriteXMPTagsForItem(targetItem.get(), XMP);
}

void TdlgImageVersions::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    ScheduleRefresh();
}

void TdlgImageVersions::resizeEvent(QResizeEvent* Event)
{
    TCorvitForm::resizeEvent(Event);
    // The banner's file name is shortened to fit the label's width, so a new width needs a new
    // text.
    UpdateBanner();
}

}  // namespace brs
