/*
 * Assembles a workspace of film strip, properties part, catalogue tree and image view around one
 * collection, and keeps them all on the same current image. Selections made in the strip or in the
 * view both end in SetCurrentImage, which hands the image to the properties, the view and the two
 * tool windows. The constructor builds the widgets. The owner then sets Catalog, calls SetModel
 * and after that Initialize, which copies the options SetModel took over and passes the catalogue
 * on. Label keys change the catalogue directly, while AfterApply carries an edited XMP packet into
 * the files of the other marked images.
 */
#include "ufClassifyManager.h"

#include "dialogExif.h"
#include "ufExif.h"
#include "dialogHistogram.h"
#include "dialogHotkeyLabels.h"
#include "uClassifyParts.h"

#include "model/uImageSave.h"
#include "shell/labels/uLabelCommands.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/uBrisval.h"
#include "shell/uShellLog.h"
#include "shell/ufCollectionViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/objects/Classes.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "model/uImagePropsPart.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Users.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The event that carries the click message through the frame's queue.
const QEvent::Type ClickViewEvent =
    static_cast<QEvent::Type>(QEvent::User + TfraClassifyManager::WM_CLASSIFY_CLICKVIEW);

// A stored size: its default when it is no number, then at least the minimum.
int StoredSize(const char* Name, int Default)
{
    bool ok = false;
    const QString section = QLatin1String(TfraClassifyManager::Section);
    // Text that is no number leaves ok false. For "DetailsWidth" with its default of 400, a stored
    // "abc" gives 400, "30" gives 50 and "300" stays 300.
    const int value = ReadFromRegistry(section, QLatin1String(Name), Default).ToString().toInt(&ok);
    return std::max(ok ? value : Default, TfraClassifyManager::MinimumSize);
}

// The twelve slots of a stored "HotKeys" value: fewer than twelve entries give twelve empty slots, more keep
// the first twelve, and an entry that is no GUID is an empty slot.
QStringList StoredHotLabels()
{
    TStringList stored;
    stored.SetCommaText(
        ReadFromRegistry(QLatin1String(TfraClassifyManager::Section), QStringLiteral("HotKeys"), QString()).ToString());
    // Starts with twelve empty strings, so an entry that fails the test below leaves its own slot
    // empty and the labels after it stay on their keys.
    QStringList hot(TfraClassifyManager::HotKeyCount, QString());
    if (stored.Count() < TfraClassifyManager::HotKeyCount) return hot;
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    for (int i = 0; i < TfraClassifyManager::HotKeyCount; ++i)
        if (guid.match(stored[i]).hasMatch()) hot[i] = stored[i];
    return hot;
}

}  // namespace

// The order matters: the sizes are read first because BuildComponents sets the splitters from
// them, the translation needs the finished widgets, and alClassifyUpdate at the end reads the
// actions and both tool windows.
TfraClassifyManager::TfraClassifyManager(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraClassifyManager"));
    // The application's help file is kept here and put back as the last step of the destructor.
    FHelpFile = ApplicationHelpFile();
    SetApplicationHelpFile(QString());
    FHotLabels = StoredHotLabels();
    ReadSizes();
    FOptions.reset(NewObject<TOptions>());
    FCollection.reset(NewObject<TImageCollection>(nullptr));
    BuildComponents();
    TranslateForm(this);
    dlgExif = NewForm<TdlgExif>(this, true, QStringLiteral("dlgClassifyExif"));
    // A field the Exif window writes into the file is read again by the details, whose packet would else
    // write the values it held before over it on the next Apply.
    dlgExif->fraExif1->OnFieldWritten = [this] {
        // The properties part is missing when no factory supplied one, so the pointer is tested at
        // each call.
        if (fraImageProps) fraImageProps->QueueRefresh();
    };
    dlgHistogram = NewForm<TdlgHistogram>(this, true, QStringLiteral("dlgClassifyHistogram"));
    fraCollectionViewer1->ClassifyAvailable = false;
    alClassifyUpdate();
}

// Takes the workspace down in a fixed order: sizes while the splitters still exist, then the
// callbacks and image pointers, then the widgets, and the collection that owns the images after
// them.
TfraClassifyManager::~TfraClassifyManager()
{
    const QString section = QLatin1String(Section);
    // A frame that is not visible at this point writes back the size it read at the start, so
    // closing a hidden workspace does not lose the user's layout.
    WriteToRegistry(section, QStringLiteral("DetailsWidth"), DetailsWidth());
    WriteToRegistry(section, QStringLiteral("FilmStripHeight"), FilmStripHeight());
    WriteToRegistry(section, QStringLiteral("CatalogTreeHeight"), CatalogTreeHeight());
    fraCollectionViewer1->SetCollection(nullptr, false);
    if (fraImageProps) {
        // The callbacks capture this frame. They are cleared before the image is taken away, so
        // that nothing the part does while it is emptied can call back into a half dismantled
        // frame.
        fraImageProps->OnBeforeApply = nullptr;
        fraImageProps->OnAfterApply = nullptr;
        fraImageProps->SetImageItem(nullptr);
    }
    if (fraImageViewer1) fraImageViewer1->OnNewImageSelected = nullptr;
    // The histogram window holds a plain pointer to the current image, so it too has to go before
    // the collection.
    delete dlgExif;
    delete dlgHistogram;
    // The widgets that show the collection's images go before the collection.
    delete fraCollectionViewer1;
    // The parts are interfaces, so their widgets are what is deleted. Qt takes a deleted child out
    // of its parent, hence the base destructor does not meet it again.
    if (fraImageViewer1) delete fraImageViewer1->Widget();
    if (fraImageProps) delete fraImageProps->Widget();
    FCurrentImage = nullptr;
    FCollection.reset();
    SetApplicationHelpFile(FHelpFile);
}

void TfraClassifyManager::ReadSizes()
{
    FDetailsWidth = StoredSize("DetailsWidth", 400);
    FFilmStripHeight = StoredSize("FilmStripHeight", 160);
    FCatalogTreeHeight = StoredSize("CatalogTreeHeight", 262);
}

// Index 0 of Splitter1 is the details pane. A pane drawn 30 pixels wide is reported as 50. A
// collapsed pane, whose size is 0, or a frame that is not visible gives the width read from the
// settings.
int TfraClassifyManager::DetailsWidth() const
{
    return Splitter1->sizes().value(0) > 0 && isVisible() ? std::max(Splitter1->sizes().value(0), MinimumSize)
                                                          : FDetailsWidth;
}
int TfraClassifyManager::FilmStripHeight() const
{
    return Splitter2->sizes().value(0) > 0 && isVisible() ? std::max(Splitter2->sizes().value(0), MinimumSize)
                                                          : FFilmStripHeight;
}
// Here the index is 1, because the tree stands below the properties part. The empty widget that
// replaces a missing part keeps this index valid.
int TfraClassifyManager::CatalogTreeHeight() const
{
    return Splitter3->sizes().value(1) > 0 && isVisible() ? std::max(Splitter3->sizes().value(1), MinimumSize)
                                                          : FCatalogTreeHeight;
}

// Creates the widgets, then the actions, then the toolbar that shows them, and connects the events
// last. A splitter numbers its panes in the order they are created, and the size methods and
// stretch factors rely on those numbers, so the order of creation must be kept.
void TfraClassifyManager::BuildComponents()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);

    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    // Created before Splitter1, which makes the film strip pane 0 of Splitter2 and everything else
    // pane 1.
    fraCollectionViewer1 = new TfraCollectionViewer(Splitter2);
    fraCollectionViewer1->setObjectName(QStringLiteral("fraCollectionViewer1"));
    // The strip gets options of its own in Initialize, which differ from the model's in several
    // indicators.
    fraCollectionViewer1->UseModelOptions = false;
    Splitter1 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    pnlDetails = new QWidget(Splitter1);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    auto* details = new QVBoxLayout(pnlDetails);
    details->setContentsMargins(0, 0, 0, 0);
    Splitter3 = new QSplitter(Qt::Vertical, pnlDetails);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    details->addWidget(Splitter3);
    // The factory itself may be unset, and it may also return null. Either way fraImageProps stays
    // null and each later use tests it.
    if (const TImagePropsPartFactory& factory = ImagePropsPartFactory(); factory) fraImageProps = factory(Splitter3);
    if (fraImageProps) {
        fraImageProps->Widget()->setObjectName(QStringLiteral("fraImageProps"));
        Splitter3->addWidget(fraImageProps->Widget());
        fraImageProps->OnBeforeApply = [this](TImageItem* Image) { BeforeApply(Image); };
        fraImageProps->OnAfterApply = [this](TImageItem* Image) { AfterApply(Image); };
    } else {
        // An empty widget takes the place of the missing part, so that the catalogue tree is still
        // pane 1 of Splitter3.
        auto* none = new QWidget(Splitter3);
        none->setObjectName(QStringLiteral("fraImageProps"));
    }
    pnlCatalogTree = new QWidget(Splitter3);
    pnlCatalogTree->setObjectName(QStringLiteral("pnlCatalogTree"));
    auto* tree = new QVBoxLayout(pnlCatalogTree);
    tree->setContentsMargins(0, 0, 0, 0);
    fraCatalogTree1 = new TfraCatalogTree(pnlCatalogTree);
    fraCatalogTree1->setObjectName(QStringLiteral("fraCatalogTree1"));
    tree->addWidget(fraCatalogTree1);
    if (const TClassifyViewerFactory& factory = ClassifyViewerFactory(); factory) fraImageViewer1 = factory(Splitter1);
    if (fraImageViewer1) {
        fraImageViewer1->Widget()->setObjectName(QStringLiteral("fraImageViewer1"));
        Splitter1->addWidget(fraImageViewer1->Widget());
        fraImageViewer1->OnNewImageSelected = [this](TImageItem* Image) { ViewerImageSelected(Image); };
    } else {
        // As with the properties, an empty pane stands in for a missing view and gives the stretch
        // factor for pane 1 something to act on.
        auto* none = new QWidget(Splitter1);
        none->setObjectName(QStringLiteral("fraImageViewer1"));
    }
    // Splitters share out the real room in the proportion of these numbers. With the default sizes
    // they are 160 to 600 here, 400 to 800 for the details and the view, and 300 to 262 for the
    // properties and the tree.
    Splitter2->setSizes({FFilmStripHeight, std::max(600, FFilmStripHeight * 3)});
    Splitter1->setSizes({FDetailsWidth, std::max(600, FDetailsWidth * 2)});
    Splitter3->setSizes({std::max(300, FCatalogTreeHeight), FCatalogTreeHeight});
    // When the window grows, the added room goes to the image view here and to the lower half in
    // the next line, while the details and the strip hold their size.
    Splitter1->setStretchFactor(1, 1);
    Splitter2->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Splitter2, 1);

    // The actions.
    auto command = [this](const char* Name, const char* Caption, const char* Hint, const char* Key,
                          std::function<void()> Handler) {
        QAction* action = NewCommand(this, Name, Caption, Hint, Key, std::move(Handler));
        // With the window as context the keys work wherever the focus is inside it, also in the
        // film strip or the tree.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    // The key number is one above the slot: i = 0 makes actHotProp1 with Ctrl+F1 and calls
    // HotKey(0). The lambda copies i, as the loop variable is gone when the key is pressed.
    for (int i = 0; i < HotKeyCount; ++i) {
        const QByteArray name = QByteArray("actHotProp") + QByteArray::number(i + 1);
        const QByteArray key = QByteArray("Ctrl+F") + QByteArray::number(i + 1);
        actHotProp[i] = command(name.constData(), "", "", key.constData(), [this, i] { HotKey(i); });
    }
    for (int i = 0; i <= 5; ++i) {
        const QByteArray name = QByteArray("actRating") + QByteArray::number(i);
        const QByteArray key = QByteArray("Ctrl+") + QByteArray::number(i);
        actRating[i] = command(name.constData(), "", "", key.constData(), [this, i] { Rating(i); });
        // setShortcuts replaces the whole list, so the Ctrl key has to be named again beside the
        // Alt key. Rating 3 then answers to Ctrl+3 and Alt+3.
        actRating[i]->setShortcuts(
            {QKeySequence(QString::fromLatin1(key)), QKeySequence(QStringLiteral("Alt+%1").arg(i))});
    }
    actIPTCEditor = command("actIPTCEditor", "IPTC", "edit the IPTC labels of the selected image...", "",
                            [this] { actIPTCEditorExecute(); });
    actExif = command("actExif", "Exif", "", "Ctrl+E", [this] { actExifExecute(); });
    actExif->setCheckable(true);
    actHistogram = command("actHistogram", "Histogram", "show or hide the histogram...", "Ctrl+Alt+I",
                           [this] { actHistogramExecute(); });
    // Both keys are listed because this call replaces the one given at creation.
    actHistogram->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Alt+I")), QKeySequence(QStringLiteral("Ctrl+H"))});
    actHistogram->setCheckable(true);
    actDefineHotkeys = command("actDefineHotkeys", "Define Hotkeys",
                               "define the assignment of catalog labels to keys...", "",
                               [this] { actDefineHotkeysExecute(); });

    // The manager's keys win over the film strip's own: the strip's Ctrl+F2 (rename the original) and Ctrl+E
    // would otherwise make the hot key and the Exif toggle ambiguous while the strip has the focus.
    QList<QKeySequence> own;
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly)) own << action->shortcuts();
    for (QAction* action : fraCollectionViewer1->alCollection()) {
        // Qt triggers neither of two enabled actions that share a key in one context. An action of
        // the strip therefore loses just the keys found in own and keeps its others. This has to
        // run after the last command above, or a key added later would be missing from own.
        QList<QKeySequence> keep;
        for (const QKeySequence& key : action->shortcuts())
            if (!own.contains(key)) keep << key;
        if (keep.size() != action->shortcuts().size()) action->setShortcuts(keep);
    }

    // This is the strip's own action, not a copy, so the new text appears wherever else that
    // action is shown.
    if (QAction* add = fraCollectionViewer1->Action(QStringLiteral("actAddImagesFromDisk"))) {
        ToolBar1->addAction(add);
        add->setText(QStringLiteral("&Add Images"));
    }
    ToolBar1->addSeparator();
    if (fraImageViewer1) {
        if (QAction* previous = fraImageViewer1->PreviousAction()) ToolBar1->addAction(previous);
        if (QAction* next = fraImageViewer1->NextAction()) ToolBar1->addAction(next);
    }
    ToolBar1->addSeparator();
    ToolBar1->addAction(actIPTCEditor);
    ToolBar1->addAction(actExif);
    ToolBar1->addAction(actHistogram);
    ToolBar1->addSeparator();
    // The button stays without an action until Initialize gives it the one from the properties
    // part.
    tbDetailProfiles = new QToolButton(ToolBar1);
    tbDetailProfiles->setObjectName(QStringLiteral("tbDetailProfiles"));
    tbDetailProfiles->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbDetailProfiles->setAutoRaise(true);
    ToolBar1->addWidget(tbDetailProfiles);
    ToolBar1->addAction(actDefineHotkeys);

    // The film strip's, the view's and the tree's events.
    fraCollectionViewer1->OnNewImageSelected = TNotifyEvent(this, &TfraClassifyManager::FilmStripImageSelected);
    fraCollectionViewer1->OnAddToCatalogTree = TNotifyEvent(this, &TfraClassifyManager::AddToCatalogTree);
    fraCollectionViewer1->OnRemoveFromCatalogTree = TNotifyEvent(this, &TfraClassifyManager::RemoveFromCatalogTree);
    fraCollectionViewer1->OnAddSelectedToCatalogTree =
        TNotifyEvent(this, &TfraClassifyManager::AddSelectedToCatalogTree);
    fraCollectionViewer1->OnClearCatalogTree =
        TNotifyEvent::FromFunction([this](TPersistent*) { ClearCatalogTree(); }, this, 1);
    fraCollectionViewer1->OnItemUpdated = TNotifyEvent(this, &TfraClassifyManager::ItemUpdated);
    fraCatalogTree1->OnPropChanged = [this](TCatalogItemProp*) { PropChanged(); };

    // The states follow the program's idle moments and every switch of the current image.
    auto* states = new QTimer(this);
    // A tool window closed by its own title bar calls nothing in this frame. The timer notices it
    // and unchecks the button about a quarter of a second later at most. It also picks up a change
    // in the user's rights.
    states->setInterval(250);
    connect(states, &QTimer::timeout, this, [this] { alClassifyUpdate(); });
    states->start();
}

// With no user logged in the answer is no.
bool TfraClassifyManager::MayWriteImages()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Image()->Write();
}

// Hands the model to the parts and takes a private copy of its options, so the thumbnail size of
// 80 set here does not touch the model's. Later changes to the model's options arrive when this is
// called again and, for the strip and the view, followed by Initialize. A null model leaves the
// options and the tree's settings as they were.
void TfraClassifyManager::SetModel(TImageModel* Model)
{
    FModel = Model;
    if (Model) {
        FOptions->Assign(Model->Options());
        FOptions->ThumbSize = 80;
    }
    if (fraImageProps) fraImageProps->SetModel(Model);
    fraCollectionViewer1->SetModel(Model);
    fraCatalogTree1->ImageModel = Model;
    if (Model) {
        fraCatalogTree1->StoreAsXMP = Model->Options()->CatalogStoreAsIPTC;
        fraCatalogTree1->ShowCount = Model->Options()->CatalogShowCount;
        fraCatalogTree1->ShowSelectedFullQualified = Model->Options()->CatalogShowQualified;
        fraCatalogTree1->ShowUnCataloged = false;
    }
}

// Catalog and SetModel have to come first, since this passes on whatever they left. It may run
// again; an image that is already current is then not loaded anew.
void TfraClassifyManager::Initialize()
{
    TOptions* strip = fraCollectionViewer1->Options();
    // Assign overwrites the strip's options, so the settings special to the strip follow it, and
    // ApplyOptions comes after the last of them.
    strip->Assign(FOptions.get());
    strip->ThumbShowCatalogInd = false;
    strip->ThumbShowSpeakerInd = true;
    strip->ThumbShowPreviewInd = false;
    strip->ThumbShowVersionInd = false;
    strip->ThumbShowPreviewPaused = false;
    strip->ThumbShowInfoTip = false;
    strip->ThumbShowMenuInd = false;
    strip->CatalogShowBestStar = true;
    fraCollectionViewer1->ApplyOptions();
    if (fraImageViewer1) {
        // This object is freed at the end of the block, so the view has to take over its values
        // during SetOptions and must not keep the pointer.
        TOwnedPtr<TOptions> view(NewObject<TOptions>());
        view->Assign(FOptions.get());
        view->FastRAWLoading = true;
        fraImageViewer1->SetOptions(view.get());
        fraImageViewer1->SetViewColor(FOptions->ImageBackColor);
    }
    if (fraImageProps) {
        fraImageProps->SetCatalog(Catalog);
        if (QAction* profiles = fraImageProps->DetailProfilesAction()) tbDetailProfiles->setDefaultAction(profiles);
    }
    fraCollectionViewer1->SetCatalog(Catalog);
    fraCollectionViewer1->SetCollection(FCollection.get(), true);
    TImageItems* images = FCollection->Items();
    // An empty collection makes no image current, which empties the parts if one was current
    // before.
    SetCurrentImage(images->Count() > 0 ? images->Items(0) : nullptr);
}

// The one place where FCurrentImage changes while the frame lives. Null is allowed and means that
// no image is shown.
void TfraClassifyManager::SetCurrentImage(TImageItem* Image)
{
    if (Image == FCurrentImage) return;
    // Set before the parts are told. If one of them reports the same image back, the nested call
    // returns at the test above and the round trip ends.
    FCurrentImage = Image;
    // Each step has its own try block, so that a properties part failing on a damaged file, for
    // instance, does not keep the view or the tool windows on the previous image.
    auto passOver = [](const char* Step, const std::function<void()>& Work) {
        try {
            Work();
        } catch (const Exception& e) {
            qCDebug(lcShell) << "classify manager:" << Step << "failed:" << e.Message();
        } catch (const std::exception& e) {
            qCDebug(lcShell) << "classify manager:" << Step << "failed:" << e.what();
        }
    };
    if (fraImageProps)
        passOver("properties", [&] {
            fraImageProps->SetImageItem(Image);
            fraImageProps->QueueRefresh();
        });
    if (fraImageViewer1) passOver("view", [&] { fraImageViewer1->ShowImageDelayed(Image); });
    passOver("exif", [&] {
        // A hidden Exif window is passed over here; actExifExecute gives it the current image when
        // it opens.
        if (dlgExif->DockClient()->isVisible()) {
            if (Image)
                dlgExif->ImageItem()->Assign(Image);
            else
                dlgExif->ImageItem()->FileName.clear();
            dlgExif->ScheduleRefresh();
        }
    });
    passOver("histogram", [&] {
        // The pointer follows the current image even while the window is hidden, so it does not
        // keep pointing at an image left behind. Just the costly redraw waits for visibility.
        dlgHistogram->Image = Image;
        if (dlgHistogram->DockClient()->isVisible()) dlgHistogram->ScheduleRefresh();
    });
    PostClickView();
    alClassifyUpdate();
}

// Joins clicks together: five image switches before the event loop runs again leave one event in
// the queue, because the flag stays set until event() handles it.
void TfraClassifyManager::PostClickView()
{
    if (FClickPending) return;
    FClickPending = true;
    QCoreApplication::postEvent(this, new QEvent(ClickViewEvent));
}

bool TfraClassifyManager::event(QEvent* Event)
{
    if (Event->type() != ClickViewEvent) return QWidget::event(Event);
    // Cleared before anything else, so that a switch set off from here on can queue the next
    // click.
    FClickPending = false;
    ++FClickHandled;
    if (QWidget* view = fraImageViewer1 ? fraImageViewer1->View() : nullptr) {
        const QPointF origin(0, 0);
        // The click goes to the view's top left corner. Press and release differ in the buttons
        // argument, which gives the state after the event: left held for the press, none for the
        // release. Both events belong to Qt's queue once posted.
        QCoreApplication::postEvent(view, new QMouseEvent(QEvent::MouseButtonPress, origin, view->mapToGlobal(origin),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(view, new QMouseEvent(QEvent::MouseButtonRelease, origin, view->mapToGlobal(origin),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    return true;
}

// With two or more marked images the current one stays, so building up a selection does not change
// which image the details edit. With one marked image, or none current, the clicked image becomes
// current.
void TfraClassifyManager::FilmStripImageSelected(TPersistent* Sender)
{
    auto* image = dynamic_cast<TImageItem*>(Sender);
    if (!image) return;
    if (fraCollectionViewer1->MarkedCount() < 2 || !FCurrentImage) SetCurrentImage(image);
}

void TfraClassifyManager::ViewerImageSelected(TImageItem* Image)
{
    try {
        // The strip is moved first. Its own event may leave the current image alone when several
        // are marked, so SetCurrentImage is called explicitly; if the strip has already switched,
        // that call returns at once.
        if (Image) fraCollectionViewer1->SelectImage(Image);
        SetCurrentImage(Image);
    } catch (const Exception& e) {
        qCDebug(lcShell) << "classify manager: the view's image not selected:" << e.Message();
    }
}

void TfraClassifyManager::HotKey(int Slot)
{
    if (Slot < 0 || Slot >= FHotLabels.size()) return;
    RunReported([&] { ToggleHotLabel(FHotLabels[Slot]); });
}

// Decides by what the catalogue holds at this moment, not by what the tree shows, so pressing the
// same key twice restores the first state. An image the catalogue does not know is not added to
// it.
void TfraClassifyManager::ToggleHotLabel(const QString& GUID)
{
    if (GUID.isEmpty() || !Catalog || !FCurrentImage) return;
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    // A key can still hold the GUID of a label that is no longer in the catalogue; it then does
    // nothing.
    if (!Catalog->EnumProp(GUID, label.get())) return;
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    // The main version is looked up when the image itself has no entry, so an image with an entry
    // of its own gets the label there.
    if (!Catalog->FindImage(FCurrentImage, item.get(), false) &&
        !Catalog->FindMainVersion(TMediumKey::Of(FCurrentImage), item.get()))
        return;
    if (Catalog->ItemHasProp(item.get(), label.get()))
        Catalog->RemovePropFromItem(item.get(), label.get(), false, false);
    else
        Catalog->AddPropToItem(item.get(), label.get(), false, false);
    // The change went past the tree, so the tree has to be told to read again.
    fraCatalogTree1->ScheduleRefresh(false);
}

// The rating is left to the properties part's own action. Triggering a disabled action has no
// effect, so the part also decides whether rating is possible at the moment.
void TfraClassifyManager::Rating(int Value)
{
    if (!fraImageProps) return;
    if (QAction* rating = fraImageProps->RatingAction(Value)) rating->trigger();
}

void TfraClassifyManager::actIPTCEditorExecute()
{
    // Tested again although the action is disabled in these cases: its state can lag behind by one
    // timer tick, and the method is public.
    if (!FCurrentImage || !MayWriteImages()) return;
    const TIPTCEditorRun& run = IPTCEditorRun();
    if (!run) return;
    RunReported([&] {
        // The editor call stands first in the condition, so it opens even without a properties
        // part. The refresh follows when it returns true.
        if (run(this, FCurrentImage, fraCollectionViewer1->Options()) && fraImageProps) fraImageProps->QueueRefresh();
    });
}

// Goes by the window's visibility rather than the action's check mark, which Qt has already
// flipped when the command runs. alClassifyUpdate then sets the mark to match the window.
void TfraClassifyManager::actExifExecute()
{
    QDockWidget* client = dlgExif->DockClient();
    if (client->isVisible()) {
        dlgExif->CloseForm();
    } else {
        dlgExif->ShowForm();
        if (FCurrentImage) dlgExif->ImageItem()->Assign(FCurrentImage);
        dlgExif->ScheduleRefresh();
        PostClickView();
    }
    alClassifyUpdate();
}

void TfraClassifyManager::actHistogramExecute()
{
    QDockWidget* client = dlgHistogram->DockClient();
    if (client->isVisible()) {
        dlgHistogram->CloseForm();
        // While closed by this command the window holds no image, until the next switch or opening
        // sets one.
        dlgHistogram->Image = nullptr;
    } else {
        dlgHistogram->Image = FCurrentImage;
        dlgHistogram->ShowForm();
        dlgHistogram->ScheduleRefresh();
        PostClickView();
    }
    alClassifyUpdate();
}

void TfraClassifyManager::actDefineHotkeysExecute()
{
    // The dialog has a parent but is owned here, so it goes when the method returns rather than
    // with the frame.
    std::unique_ptr<TdlgHotkeyLabels> dialog(NewForm<TdlgHotkeyLabels>(this));
    dialog->Catalog = Catalog;
    dialog->SetSlots(FHotLabels);
    const int result = ExecHotkeyLabels ? ExecHotkeyLabels(dialog.get()) : dialog->exec();
    // The dialog works on its own slots, so leaving it any other way changes neither the keys nor
    // the settings.
    if (result != QDialog::Accepted) return;
    FHotLabels = dialog->Slots();
    TStringList stored;
    // Empty slots must stay in the list as entries. StoredHotLabels counts them, and a list
    // shorter than twelve would come back as twelve empty slots.
    stored.SetList(FHotLabels);
    WriteToRegistry(QLatin1String(Section), QStringLiteral("HotKeys"), stored.CommaText());
}

// Can be called at any time after construction, as it just reads state. Setting a check mark makes
// Qt emit toggled but not triggered.
void TfraClassifyManager::alClassifyUpdate()
{
    actIPTCEditor->setEnabled(FCurrentImage && MayWriteImages());
    actExif->setChecked(dlgExif && dlgExif->DockClient()->isVisible());
    actHistogram->setChecked(dlgHistogram && dlgHistogram->DockClient()->isVisible());
    // A key without a label is enabled too; ToggleHotLabel returns at once for an empty GUID.
    for (QAction* hot : actHotProp) hot->setEnabled(FCurrentImage != nullptr);
}

void TfraClassifyManager::AddToCatalogTree(TPersistent* Sender)
{
    if (auto* image = dynamic_cast<TImageItem*>(Sender)) {
        fraCatalogTree1->AddImage(image);
        fraCatalogTree1->ScheduleRefresh(false);
    }
}

void TfraClassifyManager::RemoveFromCatalogTree(TPersistent* Sender)
{
    if (auto* image = dynamic_cast<TImageItem*>(Sender)) {
        fraCatalogTree1->RemoveImage(image);
        fraCatalogTree1->ScheduleRefresh(false);
    }
}

void TfraClassifyManager::ClearCatalogTree()
{
    fraCatalogTree1->ClearImages();
    fraCatalogTree1->ScheduleRefresh(true);
}

// Replaces the tree's images by the marked ones of the collection. The clearing comes first, so a
// sender that is no collection leaves the tree empty.
void TfraClassifyManager::AddSelectedToCatalogTree(TPersistent* Sender)
{
    auto* collection = dynamic_cast<TImageCollection*>(Sender);
    fraCatalogTree1->ClearImages();
    if (collection) {
        TImageItems* images = collection->Items();
        std::unique_ptr<TdlgProgress> progress;
        // Twenty marked images are added without a progress window, twenty-one with one. It has no
        // Cancel button, since the loop cannot be stopped.
        if (images->CountMarked() > 20) {
            progress.reset(NewForm<TdlgProgress>(this));
            progress->pbCancel->setVisible(false);
            progress->show();
        }
        for (int i = 0; i < images->Count(); ++i) {
            TImageItem* image = images->Items(i);
            if (!image->Marked()) continue;
            if (progress)
                progress->SetProgressText(Format(Tr("Adding selected thumbnails to the catalog tree...<br><br>%s"),
                                                 {image->FileName.toHtmlEscaped()}));
            fraCatalogTree1->AddImage(image);
        }
    }
    // One refresh for all added images, after the progress window has gone.
    fraCatalogTree1->ScheduleRefresh(true);
}

void TfraClassifyManager::ItemUpdated(TPersistent* Sender)
{
    // Compares identity: an update of another image in the strip leaves the details and what is
    // being typed there alone.
    if (Sender && Sender == FCurrentImage && fraImageProps) fraImageProps->QueueRefresh();
}

void TfraClassifyManager::PropChanged()
{
    // With StoreAsXMP off, a label change does not make the details read the image again.
    if (fraCatalogTree1->StoreAsXMP && fraImageProps) fraImageProps->QueueRefresh();
}

void TfraClassifyManager::BeforeApply(TImageItem*)
{
    update();
    if (fraImageViewer1 && fraImageViewer1->View()) fraImageViewer1->View()->update();
}

// Runs after the part has applied its changes to Image. With A edited and A, B and C marked, B and
// C are written and A is skipped. Below two marked images there is nothing to copy.
void TfraClassifyManager::AfterApply(TImageItem* Image)
{
    if (!Image || !fraImageProps || FCollection->Items()->CountMarked() < 2) return;
    TXMP* edited = fraImageProps->GetXMP();
    if (!edited) return;
    QStringList lines;
    // The edited packet is turned into lines once, and the same lines then go into each file.
    edited->SaveToStrings(lines);
    QStringList failed;
    TImageItems* images = FCollection->Items();
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* other = images->Items(i);
        if (!other->Marked() || other->GUID() == Image->GUID()) continue;
        // The try block is inside the loop, so a file that cannot be read or written is noted and
        // the remaining ones still get their turn.
        try {
            TXMP xmp(false);
            const bool update = other->CanUpdateExif();
            // The file's own packet is loaded before the edited lines are put in. Loading and
            // saving get the same update flag, so both treat the file in the same way.
            xmp.Load(other->FileName, other->ExifFileName(), update);
            xmp.LoadFromStrings(lines);
            QString reason;
            if (!SaveXMPPacket(xmp, other->FileName, other->ExifFileName(), update, &reason)) {
                qCWarning(lcShell) << "XMP not copied to" << other->FileName << reason;
                failed << other->FileName;
            }
        } catch (const Exception& e) {
            qCWarning(lcShell) << "XMP not copied to" << other->FileName << e.Message();
            failed << other->FileName;
        }
    }
    if (!failed.isEmpty()) {
        QStringList names;
        // The message is shown as HTML, so a name containing "&" or "<" has to be escaped.
        for (const QString& name : failed) names << name.toHtmlEscaped();
        Say(Format(Tr("The properties could not be written into these files:<br>%s"),
                   {names.join(QStringLiteral("<br>"))}),
            {mbOK}, mtWarning);
    }
}

}  // namespace brs
