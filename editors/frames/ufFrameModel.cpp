/*
 * Lets the user browse, create, delete, re-categorise and reorder the frame designs of a library,
 * and shows the chosen one applied to a sample picture. The designs are listed twice, in a pair of
 * combo boxes and in a tree; both hold bare design pointers, and the page in front decides which
 * of the two SelectedDesign and SelectedCategory read. A change of selection goes through
 * SelectionChanged, which hands the design to the embedded designer and then redraws the example.
 * Edits made in the designer come back through DesignChanged, which marks the model modified and
 * redraws as well. RefreshTree fills both lists and does nothing until Model is set.
 */
#include "ufFrameModel.h"

#include "FrameCommands.h"
#include "dialogFrameCategory.h"
#include "ufFrameDesigner.h"
#include "imaging/core/EnMisc.h"
#include "editors/uSettingsDialog.h"
#include "effects/uEffectProcessor.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/transforms/EnTransf.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"
#include "transforms/VectorGraphics.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFrameModel, "brs.editors.framemodel")

namespace brs::editors {

namespace {

// Only design nodes carry this role. The root and the category nodes leave it unset, so NodeDesign
// returns null for them, and that null is how the code tells a category from a design.
constexpr int DesignRole = Qt::UserRole;
// Marks the node of designs without a category. It is recognised by this flag and not by its text,
// which is a translated title.
constexpr int DefaultNodeRole = Qt::UserRole + 1;

// The tree of the library, whose drops follow the frame's rules.
class TFrameTree : public QTreeWidget {
public:
    TFrameTree(TfraFrameModel* Frame, QWidget* Parent) : QTreeWidget(Parent), FFrame(Frame)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::InternalMove);
    }

protected:
    // The base handler is not called, so CanDropOn alone decides where a drop is offered. The
    // dragged node is not passed along: the frame takes it to be the tree's current item.
    void dragMoveEvent(QDragMoveEvent* Event) override
    {
        if (FFrame->CanDropOn(itemAt(Event->position().toPoint())))
            Event->acceptProposedAction();
        else
            Event->ignore();
    }
    void dropEvent(QDropEvent* Event) override
    {
        QTreeWidgetItem* target = itemAt(Event->position().toPoint());
        // After a drag that ends as a move, the view removes the dragged row itself. DropOn has by
        // then rebuilt the nodes from the model, so that removal would take out a row that belongs
        // there; reporting IgnoreAction prevents it.
        Event->setDropAction(Qt::IgnoreAction);
        Event->accept();
        if (FFrame->CanDropOn(target)) FFrame->DropOn(target);
    }

private:
    TfraFrameModel* FFrame;
};



// The cast is only valid for pointers stored through DataOf, which go in as TFrameDesign pointers.
// Missing data gives a null design.
TFrameDesign* DesignOf(const QVariant& Data) { return static_cast<TFrameDesign*>(Data.value<void*>()); }

// Stores the address without owning the design, so an entry must be gone before its design is
// freed and its data read again. Equal addresses make equal data, which is what lets findData
// locate a design in the combo box.
QVariant DataOf(TFrameDesign* Design) { return QVariant::fromValue<void*>(Design); }

// Scales Source so that its longer side is Side (the other rounded), into Dest.
void ResizeLongerSide(TDibGraphic* Source, TDibGraphic* Dest, int Side)
{
    const int width = Source->Width(), height = Source->Height();
    // A square counts as landscape. With Side 200, an 800 x 600 picture becomes 200 x 150 and a
    // 600 x 800 one 150 x 200. The divisor is the longer side, which is above zero because the
    // caller only comes here when that side exceeds Side.
    const bool landscape = width >= height;
    TResizeTransform resize;
    resize.TargetWidth = landscape ? Side : Round(double(width) * Side / height);
    resize.TargetHeight = landscape ? Round(double(height) * Side / width) : Side;
    resize.ForceFormat = true;
    resize.TargetFormat = ifTrueColor;
    resize.ApplyOnDest(Source, Dest);
}

}  // namespace

// The actions are built before the controls because the buttons, tool bar and context menu take
// them. A sample picture that fails to load is only logged, so the frame still opens.
TfraFrameModel::TfraFrameModel(QWidget* Parent) : QFrame(Parent), FExampleBitmap(std::make_unique<TDibGraphic>())
{
    setObjectName(QStringLiteral("fraFrameModel"));
    DefaultCategory = TranslateText(QStringLiteral("Custom Frames"));
    try {
        EnumSampleGraphic(FExampleBitmap.get());
    } catch (const Exception& e) {
        qCWarning(lcFrameModel) << "the sample picture:" << e.Message();
    }
    BuildActions();
    BuildControls();
    fraFrameDesigner1->OnChange = [this](TPersistent* Changed) { DesignChanged(Changed); };
    UpdateActions();
}

TfraFrameModel::~TfraFrameModel()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
}

void TfraFrameModel::BuildActions()
{
    actNewFrame = NewFrameAction(this, "actNewFrame", "New Frame", "create a new frame in the selected category...");
    actReplaceFrame = NewFrameAction(this, "actReplaceFrame", "Replace", "replace this frame to a different category...");
    actDeleteFrame = NewFrameAction(this, "actDeleteFrame", "&Delete Frame", "delete the selected frame...");
    actRefresh = NewFrameAction(this, "actRefresh", "&Refresh", "");
    actRefresh->setShortcut(Qt::Key_F5);
    actRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actExample = NewFrameAction(this, "actExample", "&Update Example", "");
    ConnectFrameCommands({
        {actNewFrame, [this] { NewFrame(); }},         {actReplaceFrame, [this] { ReplaceFrame(); }},
        {actDeleteFrame, [this] { DeleteFrame(); }},   {actRefresh, [this] { Refresh(); }},
        {actExample, [this] { UpdateExample(); }},
    });
}

// The signals are connected at the end, once all the widgets exist: the handlers reach across the
// combo boxes, the tree, the designer and the example, and choosing the first tab here should not
// run them.
void TfraFrameModel::BuildControls()
{
    auto* left = NewControl<QWidget>(this, "pnlLeft");
    pcFrames = NewControl<QTabWidget>(left, "pcFrames");

    tsCombo = NewControl<QWidget>(pcFrames, "tsCombo");
    cmbCategories = NewControl<QComboBox>(tsCombo, "cmbCategories");
    cmbCatFrames = NewControl<QComboBox>(tsCombo, "cmbCatFrames");
    auto* quickButtons = new QHBoxLayout;
    for (QAction* action : {actNewFrame, actReplaceFrame}) {
        auto* button = new QToolButton(tsCombo);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        quickButtons->addWidget(button);
    }
    quickButtons->addStretch();
    auto* quick = new QFormLayout(tsCombo);
    quick->addRow(QStringLiteral("Category"), cmbCategories);
    quick->addRow(QStringLiteral("Frame"), cmbCatFrames);
    quick->addRow(quickButtons);
    pcFrames->addTab(tsCombo, QStringLiteral("&Quick"));

    tsTree = NewControl<QWidget>(pcFrames, "tsTree");
    tvModel = new TFrameTree(this, tsTree);
    tvModel->setObjectName(QStringLiteral("tvModel"));
    tvModel->setHeaderHidden(true);
    tvModel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvModel->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adding the actions to the tree fills its context menu and also ties the F5 shortcut of
    // actRefresh to it, since that shortcut works only while a widget holding the action, or a
    // child of it, has the focus.
    tvModel->addActions({actNewFrame, actDeleteFrame, actRefresh});
    auto* treeBar = NewControl<QToolBar>(tsTree, "tbTree");
    treeBar->addActions({actNewFrame, actDeleteFrame});
    auto* tree = new QVBoxLayout(tsTree);
    tree->addWidget(treeBar);
    tree->addWidget(tvModel, 1);
    pcFrames->addTab(tsTree, QStringLiteral("&Tree"));
    pcFrames->setCurrentWidget(tsCombo);

    pnlExample = NewControl<QWidget>(left, "pnlExample");
    pnlExample->setAutoFillBackground(true);
    pnlExample->setBackgroundRole(QPalette::Base);
    imgExample = NewControl<QLabel>(pnlExample, "imgExample");
    imgExample->setAlignment(Qt::AlignCenter);
    imgExample->setCursor(Qt::PointingHandCursor);
    imgExample->setToolTip(QStringLiteral("click this image for a larger preview..."));
    // The place is at least as large as the limit ShowExampleImage scales to, so a picture at that
    // limit fits in it.
    imgExample->setMinimumSize(ExampleSide, ExampleSide);
    imgExample->installEventFilter(this);
    auto* hint = new QLabel(QStringLiteral("click for larger preview"), pnlExample);
    hint->setObjectName(QStringLiteral("lblLargePreview"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: grey; font-style: italic"));
    auto* example = new QVBoxLayout(pnlExample);
    example->addWidget(imgExample, 1);
    example->addWidget(hint);
    cbShowExample = NewControl<QCheckBox>(left, "cbShowExample", QStringLiteral("Show Example"));
    cbShowExample->setChecked(true);

    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(pcFrames, 1);
    leftLayout->addWidget(pnlExample);
    leftLayout->addWidget(cbShowExample);

    fraFrameDesigner1 = new TfraFrameDesigner(this);
    fraFrameDesigner1->setObjectName(QStringLiteral("fraFrameDesigner1"));
    fraFrameDesigner1->pnlBottom->hide();
    fraFrameDesigner1->hide();

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(fraFrameDesigner1);
    // Only the designer has a stretch factor, so it takes the extra width when the window grows
    // and the left side keeps its own.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    connect(cmbCategories, &QComboBox::currentIndexChanged, this, [this] { FillCategoryFrames(); });
    // Without a model there is nothing to select, so changes of the index are ignored until one is
    // set.
    connect(cmbCatFrames, &QComboBox::currentIndexChanged, this, [this] {
        if (Model) SelectionChanged(false);
    });
    connect(tvModel, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(true); });
    connect(pcFrames, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    // Refresh acts on the tree while it has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        if (Old == tvModel || Now == tvModel) UpdateActions();
    });
    connect(cbShowExample, &QCheckBox::toggled, this, [this](bool On) { SetShowExample(On); });
}

// A QLabel has no click signal, so the release of a mouse button over the example stands for the
// click. It is consumed here and does not reach the label.
bool TfraFrameModel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == imgExample && Event->type() == QEvent::MouseButtonRelease) {
        RunFrameCommand([this] { ShowLargeExample(); });
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

bool TfraFrameModel::OnTreePage() const { return pcFrames->currentWidget() == tsTree; }

// Enabled states depend on the page in front, the selection and the focus, so this has to run
// after a change of any of them, and also after a list was refilled with its signals blocked.
void TfraFrameModel::UpdateActions()
{
    const bool category = !SelectedCategory().isEmpty();
    actNewFrame->setEnabled(category);
    actReplaceFrame->setEnabled(category);
    actDeleteFrame->setEnabled(SelectedDesign() != nullptr);
    actRefresh->setEnabled(tvModel->hasFocus() && tvModel->currentItem() != nullptr);
}

// Turns a category as shown into the form a design stores: the default category is stored as an
// empty string, so the designs in it do not depend on the translated title. SelectedCategory goes
// the other way.
QString TfraFrameModel::StoredCategory(const QString& Category) const
{
    return Category == DefaultCategory ? QString() : Category;
}

// ---- Selection -------------------------------------------------------------------------------------------

TFrameDesign* TfraFrameModel::NodeDesign(const QTreeWidgetItem* Node)
{
    return Node ? DesignOf(Node->data(0, DesignRole)) : nullptr;
}

QTreeWidgetItem* TfraFrameModel::RootNode() const { return tvModel->topLevelItem(0); }

// A given Node is read whichever page is in front. Without one, the tree's current item counts on
// the tree page and the frame combo box on the quick page. The result is null when a category, the
// root or nothing is selected.
TFrameDesign* TfraFrameModel::SelectedDesign(QTreeWidgetItem* Node) const
{
    if (OnTreePage() || Node) return NodeDesign(Node ? Node : tvModel->currentItem());
    return cmbCatFrames->currentIndex() < 0 ? nullptr : DesignOf(cmbCatFrames->currentData());
}

// An empty result means that no category is selected, as with the root or an empty selection. This
// differs from the empty Category of a design, which means the default category and is returned
// here under its title.
QString TfraFrameModel::SelectedCategory(QTreeWidgetItem* Node) const
{
    if (OnTreePage() || Node) {
        QTreeWidgetItem* node = Node ? Node : tvModel->currentItem();
        if (!node || node == RootNode()) return {};
        if (TFrameDesign* design = NodeDesign(node)) return design->Category.isEmpty() ? DefaultCategory : design->Category;
        return node->text(0);
    }
    return cmbCategories->currentIndex() < 0 ? QString() : cmbCategories->currentText();
}

// FromTree reads the tree's current item even while the quick page is in front; otherwise the page
// decides. A null design is passed on too: it empties the designer and hides it.
void TfraFrameModel::SelectionChanged(bool FromTree)
{
    TFrameDesign* design = FromTree ? NodeDesign(tvModel->currentItem()) : SelectedDesign();
    fraFrameDesigner1->Design = design;
    if (FromTree) fraFrameDesigner1->SampleBitmap = FExampleBitmap.get();
    fraFrameDesigner1->ShowDesign();
    fraFrameDesigner1->setVisible(design != nullptr);
    UpdateActions();
    RunFrameCommand([this] { UpdateExample(); });
}

// Selects the design in both lists, so it is chosen whichever page is in front. Returns false
// without a model or when the GUID is unknown; true means the design exists, even if no node was
// found for it.
bool TfraFrameModel::SelectDesign(const QString& GUID)
{
    if (!Model) return false;
    auto* design = static_cast<TFrameDesign*>(Model->FrameDesigns()->FindByGUID(GUID));
    if (!design) return false;
    for (QTreeWidgetItemIterator it(tvModel); *it; ++it) {
        if (NodeDesign(*it) == design) {
            tvModel->setCurrentItem(*it);
            break;
        }
    }
    // A design without category is listed under the default category.
    const QString category = design->Category.isEmpty() ? DefaultCategory : design->Category;
    // The order matters: changing the category refills the frame box at once through its signal,
    // and only then can findData find the design there. MatchFixedString ignores case, as the
    // listing of the designs does.
    cmbCategories->setCurrentIndex(cmbCategories->findText(category, Qt::MatchFixedString));
    cmbCatFrames->setCurrentIndex(cmbCatFrames->findData(DataOf(design)));
    return true;
}

// ---- Filling ---------------------------------------------------------------------------------------------

void TfraFrameModel::RefreshTree()
{
    if (!Model) return;
    // This refills the quick page as well and resets it to the first category, so a selection made
    // there is not kept.
    FillCategories();
    {
        // Clearing and filling would otherwise report changes of the current item and run
        // SelectionChanged on a half-built tree. Because the signals are held back, UpdateActions
        // is called explicitly at the end.
        const QSignalBlocker blocker(tvModel);
        tvModel->setUpdatesEnabled(false);
        tvModel->clear();
        auto* root = new QTreeWidgetItem(tvModel, {TranslateText(QStringLiteral("Frames"))});
        // The root and the categories cannot be dragged; only designs can.
        root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
        for (const QString& category : Model->Categories()->List())
            FillCategoryNode(new QTreeWidgetItem(root), category);
        auto* custom = new QTreeWidgetItem(root, {DefaultCategory});
        custom->setData(0, DefaultNodeRole, true);
        // The empty category selects the designs that have none and leaves the translated title of
        // the node as it is.
        FillCategoryNode(custom, QString());
        root->setExpanded(true);
        tvModel->setUpdatesEnabled(true);
    }
    UpdateActions();
}

void TfraFrameModel::FillCategories()
{
    const QSignalBlocker blocker(cmbCategories);
    cmbCategories->clear();
    if (Model) cmbCategories->addItems(Model->Categories()->List());
    // Added even without a model, so the box has at least one entry and index 0 is valid.
    cmbCategories->addItem(DefaultCategory);
    cmbCategories->setCurrentIndex(0);
    // The index was set with the signals blocked, so the frames have to be filled by hand.
    FillCategoryFrames();
}

// Lists the designs of the chosen category, comparing names without regard to case; designs
// without a category appear under the default one. Signals stay blocked while the box is filled
// and SelectionChanged is called once afterwards, because index 0 may now stand for another design
// although the number is the same.
void TfraFrameModel::FillCategoryFrames()
{
    {
        const QSignalBlocker blocker(cmbCatFrames);
        cmbCatFrames->clear();
        if (Model) {
            const QString selected = cmbCategories->currentIndex() < 0 ? QString() : cmbCategories->currentText();
            const bool isDefault = cmbCategories->currentIndex() >= 0 && selected == DefaultCategory;
            for (int i = 0; i < Model->FrameDesigns()->Count(); ++i) {
                TFrameDesign* design = Model->FrameDesigns()->Items(i);
                const bool listed = cmbCategories->currentIndex() >= 0 &&
                                    (design->Category.compare(selected, Qt::CaseInsensitive) == 0 ||
                                     (design->Category.isEmpty() && isDefault));
                if (listed) cmbCatFrames->addItem(design->FrameName, DataOf(design));
            }
        }
        // An empty category gets index -1, for which SelectedDesign returns null.
        cmbCatFrames->setCurrentIndex(cmbCatFrames->count() > 0 ? 0 : -1);
    }
    if (Model) SelectionChanged(false);
}

// Rebuilds the children of one category node in the order of the model. The former child nodes are
// deleted, so callers must not use pointers to them afterwards. An empty Category stands for
// designs without one.
void TfraFrameModel::FillCategoryNode(QTreeWidgetItem* Node, const QString& Category)
{
    qDeleteAll(Node->takeChildren());
    if (!Category.isEmpty()) Node->setText(0, Category);
    Node->setFlags((Node->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled);
    for (int i = 0; i < Model->FrameDesigns()->Count(); ++i) {
        TFrameDesign* design = Model->FrameDesigns()->Items(i);
        const bool listed = Category.isEmpty() ? design->Category.isEmpty()
                                               : design->Category.compare(Category, Qt::CaseInsensitive) == 0;
        if (!listed) continue;
        auto* child = new QTreeWidgetItem(Node, {design->FrameName});
        child->setData(0, DesignRole, DataOf(design));
    }
}

// Accepts a category node or a design in it; the root and null are ignored. Category is
// disregarded for the default node, so callers may pass its displayed title. If Node is a design
// it is deleted here, and since signals are blocked, callers set the current item themselves where
// it matters.
void TfraFrameModel::RefillCategoryNode(QTreeWidgetItem* Node, const QString& Category)
{
    if (!Node || Node == RootNode()) return;
    QTreeWidgetItem* categoryNode = NodeDesign(Node) ? Node->parent() : Node;
    const bool isDefault = categoryNode->data(0, DefaultNodeRole).toBool();
    const QSignalBlocker blocker(tvModel);
    FillCategoryNode(categoryNode, isDefault ? QString() : Category);
}

// ---- Example ---------------------------------------------------------------------------------------------

void TfraFrameModel::SetShowExample(bool Value)
{
    FShowExample = Value;
    pnlExample->setVisible(Value);
    // The check box calls this method when toggled, so its signal is blocked while it is brought
    // in line with Value.
    const QSignalBlocker blocker(cbShowExample);
    cbShowExample->setChecked(Value);
}

void TfraFrameModel::SetExampleImage(TGraphic* Graphic)
{
    // Only the pointer is kept, and MakeLargeExample reads the full-size picture through it later.
    // Graphic therefore has to live until another one, or null, is set. Null makes the large
    // preview use the small sample, which stays unchanged.
    FSampleSource = Graphic;
    if (!Graphic) return;
    FExampleBitmap->Assign(Graphic);
    FitExampleBitmap();
    // Scaling already yields true colour, so this converts only pictures that were small enough to
    // be left at their size.
    if (FExampleBitmap->ImageFormat() != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.Apply(FExampleBitmap.get());
    }
    FExampleImage = FExampleBitmap->ToQImage();
    ShowExampleImage();
    SelectionChanged(true);
}

void TfraFrameModel::SetTexturesFolder(const QString& Folder) { fraFrameDesigner1->TexturesFolder = Folder; }

void TfraFrameModel::SetMasksFolder(const QString& Folder) { fraFrameDesigner1->MasksFolder = Folder; }

void TfraFrameModel::FitExampleBitmap()
{
    if (std::max(FExampleBitmap->Width(), FExampleBitmap->Height()) <= ExampleSide) return;
    TDibGraphic fitted;
    ResizeLongerSide(FExampleBitmap.get(), &fitted, ExampleSide);
    FExampleBitmap->Assign(&fitted);
}

void TfraFrameModel::ShowExampleImage()
{
    // A frame that adds to the picture makes the example larger than its place: it is scaled down to fit,
    // whole, never cut at the place's edges.
    QImage shown = FExampleImage;
    if (shown.width() > ExampleSide || shown.height() > ExampleSide)
        shown = shown.scaled(ExampleSide, ExampleSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgExample->setPixmap(QPixmap::fromImage(shown));
}

// Frames the small sample with the selected design. FExampleBitmap is the source each time and the
// result goes only into FExampleImage, so frames do not pile up from one call to the next.
void TfraFrameModel::UpdateExample()
{
    if (!FShowExample) return;
    // Once an example has been shown, it is first set back to the bare sample. That is what stays
    // visible when no design is selected, or when framing throws.
    if (!FExampleImage.isNull() && FExampleImage.width() > 0 && !FExampleBitmap->IsEmpty()) {
        FExampleImage = FExampleBitmap->ToQImage();
        ShowExampleImage();
    }
    TFrameDesign* design = SelectedDesign();
    if (!design) return;
    const THourglassScope wait;
    // Needed for the built-in sample, which the constructor loads without scaling. For a picture
    // from SetExampleImage this returns at once.
    FitExampleBitmap();
    TDibGraphic framed;
    design->Frame(FExampleBitmap.get(), &framed, nullptr, nullptr);
    FExampleImage = framed.ToQImage();
    ShowExampleImage();
}

// Builds the large preview without showing it: the framed picture, a client size that fits
// ScreenSize and a background colour. Without a design the picture is the bare source.
TLargeExample TfraFrameModel::MakeLargeExample(QSize ScreenSize) const
{
    TGraphic* source = FSampleSource ? FSampleSource : FExampleBitmap.get();
    TFrameDesign* design = SelectedDesign();
    TDibGraphic picture;
    if (!design) {
        picture.Assign(source);
    } else if (std::max(source->Width(), source->Height()) <= LargeSide) {
        design->Frame(source, &picture, nullptr, nullptr);
    } else {
        // A larger source is copied into a temporary item and reduced there before framing, so the
        // host's picture keeps its size.
        TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
        record->Graphic()->Assign(source);
        TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
        size->Width = LargeSide;
        size->Height = LargeSide;
        TEffectProcessor processor(nullptr, false);
        processor.EffectResize(record.get(), size.get());
        design->Frame(record->Graphic(), &picture, nullptr, nullptr);
    }
    TLargeExample example;
    example.Picture = picture.ToQImage();
    const int width = picture.Width(), height = picture.Height();
    // The size is only reduced, to at most three quarters of the screen, height first and then
    // width. On a 1920 x 1080 screen the limits are 1440 and 810: a 2000 x 1000 picture goes to
    // 1620 x 810 and then to 1440 x 720. The second step can only lower the height further, so the
    // first limit still holds. The tests for zero protect the divisions for an empty picture.
    QSize client(width, height);
    const int maxHeight = Round(0.75 * ScreenSize.height());
    if (client.height() > maxHeight && height > 0) client = QSize(Round(double(maxHeight) * width / height), maxHeight);
    const int maxWidth = Round(0.75 * ScreenSize.width());
    if (client.width() > maxWidth && width > 0) client = QSize(maxWidth, Round(double(maxWidth) * height / width));
    example.ClientSize = client;
    example.Background = Qt::black;
    // When the last layer drops a shadow, the dialog takes that shadow's back colour, so the area
    // around the picture matches it; otherwise it is black.
    if (design && design->Framers()->Count() > 0) {
        TFramer* last = design->Framers()->Items(design->Framers()->Count() - 1);
        if (last->DropShadow) example.Background = QtColor(last->ShadowBackColor);
    }
    return example;
}

void TfraFrameModel::ShowLargeExample()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    TLargeExample example;
    {
        // The inner block ends the wait scope before the modal dialog opens, so it covers only the
        // rendering.
        const THourglassScope wait;
        example = MakeLargeExample(screen ? screen->size() : QSize(1024, 768));
    }
    QDialog form(this);
    form.setObjectName(QStringLiteral("frmLargeExample"));
    form.setWindowTitle(TranslateText(QStringLiteral("Framing Example")) + QStringLiteral("..."));
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, example.Background);
    form.setPalette(palette);
    form.setAutoFillBackground(true);
    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("imgLarge"));
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(QPixmap::fromImage(
        example.Picture.scaled(example.ClientSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    form.resize(example.ClientSize);
    if (screen) form.move(screen->geometry().center() - QPoint(example.ClientSize.width() / 2, example.ClientSize.height() / 2));
    form.exec();
}

// ---- Commands --------------------------------------------------------------------------------------------

void TfraFrameModel::NewFrame()
{
    if (!Model) return;
    const QString category = SelectedCategory();
    if (category.isEmpty()) return;
    TFrameDesign* design = Model->FrameDesigns()->Add();
    design->Category = StoredCategory(category);
    Model->SetModified(true);
    if (OnTreePage()) {
        QTreeWidgetItem* selected = tvModel->currentItem();
        // The category node is found first because refilling deletes its children, among them the
        // selected node when that is a design.
        QTreeWidgetItem* categoryNode = NodeDesign(selected) ? selected->parent() : selected;
        RefillCategoryNode(categoryNode, category);
        categoryNode->setExpanded(true);
        for (int i = 0; i < categoryNode->childCount(); ++i)
            if (NodeDesign(categoryNode->child(i)) == design) tvModel->setCurrentItem(categoryNode->child(i));
    } else {
        FillCategoryFrames();
        cmbCatFrames->setCurrentIndex(cmbCatFrames->findData(DataOf(design)));
    }
}

// Asks first, and then removes the references to the design before freeing it: the designer lets
// go of it, and the current entries of the lists are taken out with their signals blocked.
// RefreshTree finally rebuilds both lists from the model.
void TfraFrameModel::DeleteFrame()
{
    TFrameDesign* design = SelectedDesign();
    if (!design) return;
    if (Ask(TranslateText(QStringLiteral("Are you sure to delete frame design %1?")).arg(design->FrameName),
            {mbYes, mbNo}) != mrYes)
        return;
    fraFrameDesigner1->Design = nullptr;
    fraFrameDesigner1->ShowDesign();
    {
        const QSignalBlocker quick(cmbCatFrames);
        cmbCatFrames->removeItem(cmbCatFrames->findData(DataOf(design)));
        const QSignalBlocker tree(tvModel);
        if (NodeDesign(tvModel->currentItem()) == design) delete tvModel->currentItem();
    }
    Free(design);
    Model->SetModified(true);
    RefreshTree();
}

// Refreshing the root rebuilds everything; on a category or a design only that category is filled
// again.
void TfraFrameModel::Refresh()
{
    QTreeWidgetItem* selected = tvModel->currentItem();
    if (!selected) return;
    if (selected == RootNode()) {
        RefreshTree();
        return;
    }
    RefillCategoryNode(selected, SelectedCategory(selected));
    // The current item is fetched again because the refill deletes the selected node when it was a
    // design.
    if (QTreeWidgetItem* current = tvModel->currentItem()) tvModel->expandRecursively(tvModel->indexFromItem(current));
}

void TfraFrameModel::ReplaceFrame()
{
    TFrameDesign* design = SelectedDesign();
    if (!design) return;
    TdlgFrameCategory dialog(this);
    dialog.SetCategories(Model->Categories()->List());
    dialog.SetCategory(design->Category);
    if (dialog.exec() != mrOk) return;
    design->Category = dialog.GetCategory();
    Model->SetModified(true);
}

// A design may go to another category, or onto another design of its own category to take that
// place in the order. Dropping it on itself or on its own category node is refused, as nothing
// would change, and so is the root.
bool TfraFrameModel::CanDropOn(QTreeWidgetItem* Target) const
{
    QTreeWidgetItem* dragged = tvModel->currentItem();
    TFrameDesign* design = NodeDesign(dragged);
    if (!design || !Target || Target == RootNode()) return false;
    TFrameDesign* onto = NodeDesign(Target);
    return SelectedCategory(Target) != SelectedCategory(dragged) || (onto && onto != design);
}

// Relies on CanDropOn having been asked first, which keeps the root out. The nodes are not moved:
// the model is changed and the affected categories are refilled from it.
void TfraFrameModel::DropOn(QTreeWidgetItem* Target)
{
    QTreeWidgetItem* dragged = tvModel->currentItem();
    TFrameDesign* design = NodeDesign(dragged);
    if (!design || !Target) return;
    // Parent and target node are worked out before the first refill, which may delete both dragged
    // and Target.
    QTreeWidgetItem* formerParent = dragged->parent();
    const QString oldCategory = design->Category;
    const QString newCategory = SelectedCategory(Target);
    design->Category = StoredCategory(newCategory);
    // Dropped on a design, the dragged one takes its index in the library; dropped on a category,
    // it keeps its own index.
    if (TFrameDesign* onto = NodeDesign(Target)) design->SetIndex(onto->Index());
    design->Changed(design, nullptr);
    Model->SetModified(true);
    QTreeWidgetItem* targetNode = NodeDesign(Target) ? Target->parent() : Target;
    RefillCategoryNode(targetNode, newCategory);
    // The former category is refilled only if the design really left it. Within one category, the
    // refill of the target node has already covered the new order.
    if (oldCategory != design->Category && formerParent != targetNode) RefillCategoryNode(formerParent, oldCategory);
    // The design has a new node after the refill, so it is looked up by its pointer and made
    // current again.
    for (int i = 0; i < targetNode->childCount(); ++i)
        if (NodeDesign(targetNode->child(i)) == design) tvModel->setCurrentItem(targetNode->child(i));
}

// Receives either a layer or a design from the designer. A changed layer only marks the model
// modified, while a change of the selected design also updates its name in the list in front. The
// example is redrawn in both cases.
void TfraFrameModel::DesignChanged(TPersistent* Changed)
{
    if (Model && dynamic_cast<TFramer*>(Changed)) Model->SetModified(true);
    TFrameDesign* design = SelectedDesign();
    if (design && Changed == design) {
        if (OnTreePage()) {
            if (QTreeWidgetItem* node = tvModel->currentItem()) node->setText(0, design->FrameName);
        } else if (cmbCatFrames->currentIndex() >= 0) {
            const QSignalBlocker blocker(cmbCatFrames);
            cmbCatFrames->setItemText(cmbCatFrames->currentIndex(), design->FrameName);
        }
        if (Model) Model->SetModified(true);
    }
    UpdateExample();
}

}  // namespace brs::editors
