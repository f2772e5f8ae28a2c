/*
 * Edits one frame design in place: its layers, framing style and method, captions, watermarks and
 * name, with export to and import from a file. Design has to be set before ShowDesign, which fills
 * the controls from it. List items hold raw pointers to the design's layers, so the list must be
 * rebuilt whenever layers go away. Commands run through ConnectFrameCommands, and those that alter
 * the design report it through Notify. FShowing marks changes made by the code itself, so that
 * only the user's edits in the list count as renames.
 */
#include "ufFrameDesigner.h"

#include "FrameCommands.h"
#include "dialogFramer.h"
#include "editors/captions/dialogImageCaptions.h"
#include "editors/captions/dialogImageWatermarks.h"
#include "editors/uSettingsDialog.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "setup/uPublic.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFrameDesigner, "brs.editors.framedesigner")

namespace brs::editors {

namespace {

const QString FramerSection = QStringLiteral("Framer");
// Default widths, indexed by column; the loops over two columns rely on both entries.
constexpr int DesignColumnWidths[] = {200, 150};
// An entry's position is cast to TFramingStyle, and in the next list to TFramingMethod, so the
// order of both lists must follow those enums.
constexpr const char* StyleNames[] = {"Keep frame within size of original image", "Add frame to the original image"};
constexpr const char* MethodNames[] = {"Normal; frames are not related to the image's aspect ratio",
                                       "Ratio; the frames are sized in the same ratio as the original image"};
const QString FrameFileFilter = QStringLiteral("All Frame Files|*.vskfrm|All Files|*.*");

QString ColumnKey(int Column) { return QStringLiteral("col%1").arg(Column); }

// An Exception while reading or converting the stored value is logged and answered with the
// default width, so a bad setting does not stop the frame from being built.
int StoredColumnWidth(int Column)
{
    try {
        return ReadFromRegistry(FramerSection, ColumnKey(Column), DesignColumnWidths[Column]).ToInt();
    } catch (const Exception& e) {
        qCWarning(lcFrameDesigner) << "the column width" << ColumnKey(Column) << e.Message();
        return DesignColumnWidths[Column];
    }
}



// Shadow size and unit of a layer set for its icon, put back when the scope ends.
class TIconShadowScope {
public:
    explicit TIconShadowScope(TFramer* Layer) : FLayer(Layer), FSize(Layer->ShadowSize), FUnit(Layer->ShadowUnit)
    {
        // A fixed size in pixels gives each icon the same shadow, whatever size and unit the layer
        // itself uses.
        Layer->ShadowSize = 8;
        Layer->ShadowUnit = fuPixels;
    }
    // Runs also when the rendering throws, so a failed icon does not leave the layer with the
    // icon's shadow.
    ~TIconShadowScope()
    {
        FLayer->ShadowSize = FSize;
        FLayer->ShadowUnit = FUnit;
    }

private:
    TFramer* FLayer;
    int FSize;
    TFrameUnit FUnit;
};

}  // namespace

TfraFrameDesigner::TfraFrameDesigner(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fraFrameDesigner"));
    // The actions come first because BuildControls puts them into the list, the tool bar and the
    // rename button; UpdateActions reads the list and therefore comes last.
    BuildActions();
    BuildControls();
    UpdateActions();
}

TfraFrameDesigner::~TfraFrameDesigner()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
    for (int column = 0; column < 2; ++column) {
        // Each column has its own try, so a failed write does not skip the other column and the
        // Exception does not leave the destructor.
        try {
            WriteToRegistry(FramerSection, ColumnKey(column), lvFramers->columnWidth(column));
        } catch (const Exception& e) {
            qCWarning(lcFrameDesigner) << "the column width" << ColumnKey(column) << e.Message();
        }
    }
}

void TfraFrameDesigner::BuildActions()
{
    actAddNewFramer = NewFrameAction(this, "actAddNewFramer", "&Add Frame Layer", "create and add a new frame layer...");
    actEditFramer = NewFrameAction(this, "actEditFramer", "&Edit Frame Layer", "modify this frame layer...");
    actDeleteFramer = NewFrameAction(this, "actDeleteFramer", "&Delete Frame Layer", "delete the selected frame layer...");
    actMoveUp = NewFrameAction(this, "actMoveUp", "&Move Up", "move the selected frame up...");
    actMoveDown = NewFrameAction(this, "actMoveDown", "&Move Down", "move the selected frame down...");
    actRename = NewFrameAction(this, "actRename", "&Rename", "rename this item...");
    actRename->setShortcut(Qt::Key_F2);
    // With this context F2 works only while a widget carrying the action, such as the layer list,
    // or one of its children has the focus.
    actRename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actRenameFrame = NewFrameAction(this, "actRenameFrame", "...", "rename this frame design...");
    actCaptions = NewFrameAction(this, "actCaptions", "&Captions", "add caption titles to the frame design...");
    actWatermarks = NewFrameAction(this, "actWatermarks", "&Watermarks", "add watermarks to the frame design...");
    actExportFrame = NewFrameAction(this, "actExportFrame", "&Export Frame", "export the current frame to file...");
    actImportFrame = NewFrameAction(this, "actImportFrame", "&Import Frame", "import a frame from file...");

    // The lambdas keep a raw this pointer. That holds because the actions are children of the
    // frame and their connections end with them.
    ConnectFrameCommands({
        {actAddNewFramer, [this] { AddLayer(); }},
        {actEditFramer, [this] { EditLayer(); }},
        {actDeleteFramer, [this] { DeleteLayer(); }},
        {actMoveUp, [this] { MoveLayer(-1); }},
        {actMoveDown, [this] { MoveLayer(1); }},
        {actRename, [this] { if (QTreeWidgetItem* item = lvFramers->currentItem()) lvFramers->editItem(item, 0); }},
        {actRenameFrame, [this] { RenameDesign(); }},
        {actCaptions, [this] { EditCaptions(); }},
        {actWatermarks, [this] { EditWatermarks(); }},
        {actExportFrame,
         [this] {
             TOwnedPtr<TSaveDialog> dialog(NewObject<TSaveDialog>(nullptr));
             dialog->Title = TranslateText(QStringLiteral("Select a frame file"));
             dialog->Filter = FrameFileFilter;
             dialog->DefaultExt = QStringLiteral("vskfrm");
             dialog->Options.Include(ofOverwritePrompt);
             if (dialog->Execute()) ExportDesign(dialog->FileName);
         }},
        {actImportFrame,
         [this] {
             TOwnedPtr<TOpenDialog> dialog(NewObject<TOpenDialog>(nullptr));
             dialog->Title = TranslateText(QStringLiteral("Select a frame file"));
             dialog->Filter = FrameFileFilter;
             dialog->DefaultExt = QStringLiteral("vskfrm");
             if (dialog->Execute()) ImportDesign(dialog->FileName);
         }},
    });
}

void TfraFrameDesigner::BuildControls()
{
    pnlFrameName = NewControl<QLabel>(this, "pnlFrameName");
    QFont bold = pnlFrameName->font();
    bold.setBold(true);
    pnlFrameName->setFont(bold);
    pnlFrameName->setFrameShape(QFrame::StyledPanel);
    // QLabel has no signal for a double click, so eventFilter watches the label and turns one into
    // a rename.
    pnlFrameName->installEventFilter(this);
    btnRenameFrame = NewControl<QPushButton>(this, "btnRenameFrame");
    btnRenameFrame->setText(actRenameFrame->text());
    btnRenameFrame->setToolTip(actRenameFrame->toolTip());
    btnRenameFrame->setFlat(true);
    // The button triggers the action instead of calling RenameDesign, so errors take the same way
    // through RunFrameCommand.
    connect(btnRenameFrame, &QPushButton::clicked, actRenameFrame, &QAction::trigger);

    lvFramers = NewControl<QTreeWidget>(this, "lvFramers");
    lvFramers->setRootIsDecorated(false);
    lvFramers->setHeaderLabels({QStringLiteral("Frame Layer"), QStringLiteral("Description")});
    lvFramers->setIconSize(QSize(IconSize, IconSize));
    // In-place editing starts only from the rename command, which calls editItem; a double click
    // is kept for editing the layer in its dialog.
    lvFramers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list's context menu is made up of the actions added to it below.
    lvFramers->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvFramers->header()->setStretchLastSection(true);
    for (int column = 0; column < 2; ++column) lvFramers->setColumnWidth(column, StoredColumnWidth(column));
    // A separator within a list of actions is an action too, so each use needs a new one.
    auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        return line;
    };
    lvFramers->addActions({actAddNewFramer, actEditFramer, actDeleteFramer, separator(), actMoveUp, actMoveDown,
                           separator(), actRename});
    lvFramers->addAction(actRename);
    connect(lvFramers, &QTreeWidget::itemDoubleClicked, actEditFramer, &QAction::trigger);
    connect(lvFramers, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Rename acts on the list while it has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        if (Old == lvFramers || Now == lvFramers) UpdateActions();
    });
    connect(lvFramers, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        // itemChanged also fires for the data, flags, texts and icon that ShowLayer sets; FShowing
        // filters those out. Column 0 is the one holding the name.
        if (FShowing || Column != 0) return;
        auto* layer = static_cast<TFramer*>(Item->data(0, Qt::UserRole).value<void*>());
        // Only a text that differs from the layer's name counts as a rename, so an edit closed
        // without a change notifies nobody.
        if (layer && Item->text(0) != layer->Name()) RenameLayer(layer, Item->text(0));
    });

    // The tool bar shows the commands as icons (their hints as tips), so that it fits beside the library.
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {actAddNewFramer, QStyle::SP_FileDialogNewFolder}, {actEditFramer, QStyle::SP_FileDialogDetailedView},
        {actDeleteFramer, QStyle::SP_TrashIcon},           {actCaptions, QStyle::SP_FileDialogInfoView},
        {actWatermarks, QStyle::SP_FileDialogContentsView}, {actMoveUp, QStyle::SP_ArrowUp},
        {actMoveDown, QStyle::SP_ArrowDown},               {actExportFrame, QStyle::SP_DialogSaveButton},
        {actImportFrame, QStyle::SP_DialogOpenButton}};
    for (const auto& [action, icon] : icons) action->setIcon(style()->standardIcon(icon));
    tbDesigner = NewControl<QToolBar>(this, "tbDesigner");
    tbDesigner->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbDesigner->addActions({actAddNewFramer, actEditFramer, actDeleteFramer});
    tbDesigner->addSeparator();
    tbDesigner->addActions({actCaptions, actWatermarks});
    tbDesigner->addSeparator();
    tbDesigner->addActions({actMoveUp, actMoveDown});
    tbDesigner->addSeparator();
    tbDesigner->addActions({actExportFrame, actImportFrame});

    cmbFramingStyle = NewControl<QComboBox>(this, "cmbFramingStyle");
    for (const char* name : StyleNames) cmbFramingStyle->addItem(QLatin1String(name));
    cmbFramingMethod = NewControl<QComboBox>(this, "cmbFramingMethod");
    for (const char* name : MethodNames) cmbFramingMethod->addItem(QLatin1String(name));
    // activated comes from the user's choice alone, unlike currentIndexChanged, so ShowDesign can
    // set the boxes without writing back to the design.
    connect(cmbFramingStyle, &QComboBox::activated, this, [this](int Index) {
        if (Design) Design->FramingStyle = TFramingStyle(Index);
    });
    connect(cmbFramingMethod, &QComboBox::activated, this, [this](int Index) {
        if (Design) Design->FramingMethod = TFramingMethod(Index);
    });

    pnlBottom = NewControl<QWidget>(this, "pnlBottom");
    btnExample = NewControl<QPushButton>(pnlBottom, "btnExample", QStringLiteral("&Example"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(btnExample);

    auto* name = new QHBoxLayout;
    name->addWidget(pnlFrameName, 1);
    name->addWidget(btnRenameFrame);
    auto* boxes = new QFormLayout;
    boxes->addRow(QStringLiteral("Process Style"), cmbFramingStyle);
    boxes->addRow(QStringLiteral("Process Method"), cmbFramingMethod);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(tbDesigner);
    layout->addWidget(lvFramers, 1);
    layout->addLayout(boxes);
    layout->addWidget(pnlBottom);
}

bool TfraFrameDesigner::eventFilter(QObject* Watched, QEvent* Event)
{
    // Without a design the double click is passed on like any other event.
    if (Watched == pnlFrameName && Event->type() == QEvent::MouseButtonDblClick && Design) {
        actRenameFrame->trigger();
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TfraFrameDesigner::UpdateActions()
{
    const bool shown = Design != nullptr;
    TFramer* layer = SelectedLayer();
    const int row = layer ? layer->Index() : -1;
    const int count = shown ? Design->Framers()->Count() : 0;
    for (QAction* action : {actAddNewFramer, actRenameFrame, actCaptions, actWatermarks, actExportFrame, actImportFrame})
        action->setEnabled(shown);
    btnRenameFrame->setEnabled(shown);
    actEditFramer->setEnabled(layer);
    actDeleteFramer->setEnabled(layer);
    // The focus is part of the condition, which is why the focusChanged handler calls this method.
    // While a name is edited in place the focus is in the editor, so the command is off.
    actRename->setEnabled(layer && lvFramers->hasFocus());
    // Rows run from 0 to count - 1: with three layers, rows 1 and 2 can move up and rows 0 and 1
    // can move down.
    actMoveUp->setEnabled(layer && row > 0);
    actMoveDown->setEnabled(layer && row < count - 1);
}

void TfraFrameDesigner::Notify(TPersistent* Changed)
{
    // OnChange is optional; it receives the layer or the design that was changed.
    if (OnChange) OnChange(Changed);
}

TFramer* TfraFrameDesigner::SelectedLayer() const
{
    // Without a design the list is not consulted, since its items may still point to layers of a
    // design that is gone.
    QTreeWidgetItem* item = Design ? lvFramers->currentItem() : nullptr;
    return item ? static_cast<TFramer*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// ---- Showing ------------------------------------------------------------------------------------------

void TfraFrameDesigner::ShowDesign()
{
    // Set for the whole rebuild, because filling the list emits itemChanged, which would otherwise
    // be taken for a rename by the user.
    FShowing = true;
    pnlFrameName->clear();
    lvFramers->clear();
    if (Design) {
        pnlFrameName->setText(Design->FrameName);
        cmbFramingStyle->setCurrentIndex(Design->FramingStyle);
        cmbFramingMethod->setCurrentIndex(Design->FramingMethod);
        lvFramers->setUpdatesEnabled(false);
        for (int i = 0; i < Design->Framers()->Count(); ++i)
            ShowLayer(new QTreeWidgetItem(lvFramers), Design->Framers()->Items(i));
        lvFramers->setUpdatesEnabled(true);
    }
    FShowing = false;
    // Clearing the list dropped the selection, so the commands have to be matched to the new
    // state.
    UpdateActions();
}

QImage TfraFrameDesigner::LayerIcon(TFramer* Layer)
{
    try {
        TDibGraphic background;
        background.NewImage(IconSize, IconSize, ifTrueColor, nullptr, 0, 0);
        {
            // The inner block ends the canvas before Frame reads the background.
            TDibCanvas canvas = background.Canvas();
            canvas->fillRect(0, 0, IconSize, IconSize, QColor(192, 192, 192));
            // The hatching is drawn only for a TransparantFrame layer, so that the background can
            // be recognised where it shows through.
            if (Layer->TransparantFrame) canvas->fillRect(0, 0, IconSize, IconSize, QBrush(Qt::black, Qt::DiagCrossPattern));
        }
        TDibGraphic icon;
        const TIconShadowScope shadow(Layer);
        // 0xC0 is 192, so the colour passed here is the same grey as the fill above.
        Layer->Frame(&background, &icon, frFit, fmNormal, TColor(0xC0C0C0));
        return icon.ToQImage();
    } catch (const Exception& e) {
        qCWarning(lcFrameDesigner) << "the icon of" << Layer->Name() << e.Message();
        // A null image makes ShowLayer skip the icon, so a layer that cannot be rendered is still
        // listed with its texts.
        return {};
    }
}

void TfraFrameDesigner::ShowLayer(QTreeWidgetItem* Item, TFramer* Layer)
{
    // The earlier value is put back instead of false, because ShowDesign calls this for each layer
    // inside its own guarded section: after the first of several layers the flag must still be
    // true.
    const bool showing = FShowing;
    FShowing = true;
    Item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(Layer));
    // editItem opens an editor only on items with this flag, so the rename command depends on it.
    Item->setFlags(Item->flags() | Qt::ItemIsEditable);
    Item->setText(0, Layer->Name());
    Item->setText(1, Layer->Description());
    const QImage icon = LayerIcon(Layer);
    if (!icon.isNull())
        Item->setIcon(0, QIcon(QPixmap::fromImage(icon.scaled(IconSize, IconSize, Qt::KeepAspectRatio))));
    FShowing = showing;
}

void TfraFrameDesigner::SelectRow(int Row)
{
    // topLevelItem gives null for a row outside the list, and the selection then stays as it is.
    if (QTreeWidgetItem* item = lvFramers->topLevelItem(Row)) lvFramers->setCurrentItem(item);
    UpdateActions();
}

// ---- Layers ---------------------------------------------------------------------------------------------

void TfraFrameDesigner::AddLayer()
{
    if (!Design) return;
    TFramer* layer = Design->AddFramer();
    auto* item = new QTreeWidgetItem(lvFramers);
    ShowLayer(item, layer);
    // Makes the new layer the target of the next command; the currentItemChanged signal refreshes
    // the actions.
    lvFramers->setCurrentItem(item);
    Notify(layer);
}

void TfraFrameDesigner::EditLayer()
{
    TFramer* layer = SelectedLayer();
    if (!layer) return;
    TdlgFramer dialog(this);
    dialog.SetTexturesFolder(TexturesFolder);
    dialog.SetMasksFolder(MasksFolder);
    // The dialog works on its own layer, filled from this one and copied back after OK, so Cancel
    // leaves the design as it was.
    dialog.GetFramer()->Assign(layer);
    if (SampleBitmap) dialog.GetSampleBitmap()->Assign(SampleBitmap);
    if (dialog.exec() != mrOk) return;
    layer->Assign(dialog.GetFramer());
    layer->Changed(layer, nullptr);
    // exec blocks the other windows until it returns, so the current item is still the one of this
    // layer.
    ShowLayer(lvFramers->currentItem(), layer);
    Notify(layer);
}

void TfraFrameDesigner::DeleteLayer()
{
    TFramer* layer = SelectedLayer();
    if (!layer) return;
    const QString question =
        TranslateText(QStringLiteral("Are you sure to remove frame layer \"%1\" from this list?")).arg(layer->Name());
    if (Ask(question, {mbYes, mbNo}) != mrYes) return;
    // The layer leaves its collection first and is freed only after Notify, so listeners see the
    // design without the layer while the pointer they receive is still valid.
    layer->SetCollection(nullptr);
    Notify(layer);
    Free(layer);
    // This rebuild has to follow the Free, because the list item of the freed layer still holds
    // its pointer.
    ShowDesign();
}

void TfraFrameDesigner::MoveLayer(int By)
{
    TFramer* layer = SelectedLayer();
    if (!layer) return;
    // With three layers, moving row 2 down gives 3, which equals the count and is refused; moving
    // it up gives 1.
    const int target = layer->Index() + By;
    if (target < 0 || target >= Design->Framers()->Count()) return;
    layer->SetIndex(target);
    Notify(layer);
    ShowDesign();
    // The rebuild dropped the selection, so the moved layer is selected at its new row and a
    // repeated command moves the same layer on.
    SelectRow(target);
}

void TfraFrameDesigner::RenameLayer(TFramer* Layer, const QString& Name)
{
    // Called from itemChanged, when the list item already shows the new text, so the name needs no
    // refresh here.
    Layer->SetName(Name);
    Layer->Changed(Layer, nullptr);
    Notify(Layer);
}

void TfraFrameDesigner::RenameDesign()
{
    if (!Design) return;
    // InputQuery starts from this value and puts the user's text back into it; a false result
    // means the input was cancelled.
    QString name = Design->FrameName;
    if (!InputQuery(TranslateText(QStringLiteral("Frame Name")),
                    TranslateText(QStringLiteral("Please enter a new frame name")), name))
        return;
    // Trimming serves the test only: a name of nothing but blanks is refused, while blanks around
    // other text are stored as entered.
    if (name.trimmed().isEmpty()) {
        Say(TranslateText(QStringLiteral("No valid frame name entered.")));
        return;
    }
    Design->FrameName = name;
    pnlFrameName->setText(name);
    Notify(Design);
}

// ---- Captions and watermarks ----------------------------------------------------------------------------

void TfraFrameDesigner::RenderListSample(bool Captions, TDibGraphic& Target) const
{
    // Renders from a copy, so emptying a list does not touch the design being edited. The list
    // about to be edited is left out so that the sample does not already contain its items; the
    // other list stays in the picture.
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    design->Assign(Design);
    if (Captions)
        design->Captions()->Clear();
    else
        design->Watermarks()->Clear();
    TDibGraphic background;
    // A SampleBitmap with no width or height is treated like none, and EnumSampleGraphic then
    // supplies the background.
    if (SampleBitmap && SampleBitmap->Width() > 0 && SampleBitmap->Height() > 0)
        background.Assign(SampleBitmap);
    else
        EnumSampleGraphic(&background);
    design->Frame(&background, &Target, nullptr, nullptr);
}

namespace {

// The list dialog D of the design's list (Mine), previewed on Sample, with new items sized relative to 480 x 320;
// true when the list came back with OK.
template <class D, class L>
bool EditOverlayList(L* Mine, L* (D::*DialogList)() const, TDibGraphic& Sample)
{
    D dialog;
    (dialog.*DialogList)()->Assign(Mine);
    // The dialog gets just the address of Sample, which outlives it because the dialog ends within
    // this function and Sample belongs to the caller.
    dialog.SetSampleImage(&Sample);
    dialog.SetRelativeSizes(true);
    dialog.SetRelativityWidth(TfraFrameDesigner::RelativityWidth);
    dialog.SetRelativityHeight(TfraFrameDesigner::RelativityHeight);
    // The dialog edits its own copy of the list, so leaving it without OK keeps Mine unchanged.
    if (dialog.exec() != mrOk) return false;
    Mine->Assign((dialog.*DialogList)());
    return true;
}

}  // namespace

void TfraFrameDesigner::EditCaptions()
{
    if (!Design) return;
    TDibGraphic sample;
    RenderListSample(true, sample);
    // The member pointer gives the dialog class as well as its list, so the template needs no
    // explicit arguments, and Notify runs only when the list was taken over.
    if (EditOverlayList(Design->Captions(), &TdlgImageCaptions::Captions, sample)) Notify(Design);
}

void TfraFrameDesigner::EditWatermarks()
{
    if (!Design) return;
    TDibGraphic sample;
    RenderListSample(false, sample);
    if (EditOverlayList(Design->Watermarks(), &TdlgImageWatermarks::Watermarks, sample)) Notify(Design);
}

// ---- Frame files ----------------------------------------------------------------------------------------

void TfraFrameDesigner::ExportDesign(const QString& FileName)
{
    if (!Design) return;
    // An exported frame is a small frame library: a temporary model with this one design and its
    // category, written by the model's own Save.
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>(nullptr));
    // Emptying the list first makes the design's category the only one in the file, whatever a new
    // model starts with.
    model->Categories()->Clear();
    model->Categories()->Add(Design->Category);
    model->FrameDesigns()->Add()->Assign(Design);
    // An Exception from Save skips the message below and, when the command was started by its
    // action, is shown by RunFrameCommand.
    model->Save(FileName, true);
    // The two-argument form of arg fills both places in one pass, so a %2 inside the frame name is
    // not taken for a place marker.
    Say(TranslateText(QStringLiteral("The current frame %1 is exported to %2")).arg(Design->FrameName, FileName));
}

void TfraFrameDesigner::ImportDesign(const QString& FileName)
{
    if (!Design) return;
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>(nullptr));
    // Loading goes into a separate model, so a file that fails to load, holds no design or is
    // declined leaves the current design as it was.
    model->Load(FileName, true);
    if (model->FrameDesigns()->Count() == 0) {
        Say(TranslateText(QStringLiteral("The file %1 holds no frame design.")).arg(FileName));
        return;
    }
    // Only the first design is taken, even when the file holds several. It belongs to the
    // temporary model, so it is valid until this method returns.
    TFrameDesign* imported = model->FrameDesigns()->Items(0);
    const QString question =
        QStringLiteral("Are you sure to overwrite your current frame design with the imported model?\n\n") +
        TranslateText(QStringLiteral("It is recommended that you import a frame design into a new created frame."));
    if (Ask(question, {mbYes, mbNo}) != mrYes) return;
    // Copies by value, because Assign may overwrite both in the design before they are put back.
    const QString guid = Design->GUID();
    const QString category = Design->Category;
    // Restores the design's GUID and category from its destructor, so they return also when Assign
    // throws. It holds references, so guid and category must outlive it.
    struct TIdentity {
        TFrameDesign* Design;
        const QString& GUID;
        const QString& Category;
        ~TIdentity()
        {
            Design->SetGUID(GUID);
            Design->Category = Category;
        }
    };
    {
        // The enclosing block ends before the message and Notify, so listeners find the imported
        // content under the design's own GUID and category.
        const TIdentity keep{Design, guid, category};
        Design->Assign(imported);
    }
    Say(TranslateText(QStringLiteral("The frame %1 is imported from %2")).arg(imported->FrameName, FileName));
    // The list is rebuilt before Notify, since its old items may point to layers that Assign
    // replaced.
    ShowDesign();
    Notify(Design);
}

}  // namespace brs::editors
