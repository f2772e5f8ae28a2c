/*
 * Edits one frame layer through a panel of controls and draws the result on a sample picture. The
 * layer in FFramer is the single store: the handlers set up in Connect write control values into
 * it and UpdatePreview renders it, while ShowFramer goes the other way and fills the controls from
 * it. FUpdating keeps the two directions apart; it starts out true, so Edited drops changes until
 * the first ShowFramer. Pictures loaded into the texture and mask lists reach the combo boxes at
 * the next refill, and picking one copies the file's bytes into the layer.
 */
#include "ufFraming.h"

#include "dialogEffectSelector.h"
#include "dialogFramer.h"
#include "dialogGradient.h"
#include "editors/ufWindDirection.h"
#include "editors/uSettingsDialog.h"
#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/FolderSearch.h"
#include "imaging/core/EnDiGrph.h"
#include "model/kvOpenPictureDialog.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

Q_LOGGING_CATEGORY(lcFraming, "brs.editors.framing")

namespace brs::editors {

namespace {

// The position of a name is the number stored in the layer: the handlers cast the combo index
// straight to the enum, and ShowFramer uses the enum value as the index. Reordering or inserting a
// name in this table or the ones below therefore needs the same change in the matching enum.
constexpr const char* StyleNames[] = {"Rectangle", "Rounded Rectangle", "Square", "Rounded Square",
                                      "Circle", "Ellipse", "Red Mask", "Masked"};
constexpr const char* FillNames[] = {"Solid", "Texture", "Effect", "Gradient"};
constexpr const char* TextureStyleNames[] = {"Tiled", "Stretched"};
constexpr const char* UnitNames[] = {"pixels", "percent"};
constexpr const char* ShadowPositionNames[] = {"Outer", "Inner"};
constexpr int MaxPixels = 9999;
constexpr int MaxPercent = 75;

// N is deduced from the table, so the number of entries follows the array without a separate
// count. The items go in table order, which the index-to-enum casts in Connect rely on.
template <size_t N>
QComboBox* NewList(QWidget* Parent, const char* Name, const char* const (&Items)[N])
{
    auto* box = NewControl<QComboBox>(Parent, Name);
    for (const char* item : Items) box->addItem(QLatin1String(item));
    return box;
}

// With keyboard tracking off, valueChanged comes when the entry is committed, not at each key.
// Typing 120 stores and renders once instead of for 1, 12 and 120.
QDoubleSpinBox* NewSizeSpin(QWidget* Parent, const char* Name)
{
    auto* spin = NewControl<QDoubleSpinBox>(Parent, Name);
    spin->setKeyboardTracking(false);
    return spin;
}

// Pixels are whole numbers up to 9999, percent two decimals up to 75 in steps of 0.1.
void SetSizeMode(QDoubleSpinBox* Spin, TFrameUnit Unit)
{
    // setDecimals and setRange can round or clamp the number on show and would then emit
    // valueChanged; unblocked, that could write the altered number into the layer.
    const QSignalBlocker blocker(Spin);
    const bool pixels = Unit == fuPixels;
    Spin->setDecimals(pixels ? 0 : 2);
    Spin->setRange(0, pixels ? MaxPixels : MaxPercent);
    Spin->setSingleStep(pixels ? 1.0 : 0.1);
}

// A stored size shown in the spin (pixels rounded half away from zero, so 2.5 shows 3; values outside its range
// shown clamped, the stored one kept until the user edits it).
void ShowSize(QDoubleSpinBox* Spin, double Value)
{
    const QSignalBlocker blocker(Spin);
    // NaN and infinity are shown as 0; the stored value itself is not touched here.
    const double shown = std::isfinite(Value) ? Value : 0.0;
    Spin->setValue(Spin->decimals() == 0 ? std::round(shown) : shown);
}

// The aspect ratio is ignored so that the picture fills the square: 400 x 300 is squeezed to 32 x
// 32. A null picture gives an empty icon.
QIcon Thumbnail(const QImage& Picture)
{
    if (Picture.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(Picture.scaled(TfraFraming::ThumbSize, TfraFraming::ThumbSize,
                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// The first mask thumbnail: white with a black vertical line on every even column.
QIcon EmptyMaskIcon()
{
    QImage picture(TfraFraming::ThumbSize, TfraFraming::ThumbSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < picture.width(); x += 2)
        for (int y = 0; y < picture.height(); ++y) picture.setPixel(x, y, qRgb(0, 0, 0));
    return QIcon(QPixmap::fromImage(picture));
}

QIcon EmptyTextureIcon()
{
    // A new QPixmap has undefined content, so it must be filled before use.
    QPixmap empty(TfraFraming::ThumbSize, TfraFraming::ThumbSize);
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

// The stored picture of a stream, or a null image when it holds none that loads.
QImage StoredPicture(const QByteArray& Stream, const QString& Extension)
{
    if (Stream.isEmpty()) return {};
    TDibGraphic picture;
    TBaseFramer::LoadGraphicStream(Stream, &picture, Extension);
    return picture.IsEmpty() ? QImage() : picture.ToQImage();
}

QString LastUsedText() { return TranslateText(QStringLiteral("(last used)")); }

}  // namespace

// The result is a combo box index, one higher than the position in Paths because entry 0 is "(last
// used)": the path at Paths[2] gives 3. Making the path absolute first lets a relative spelling
// find the stored absolute one.
int TPictureList::IndexOf(const QString& Path) const
{
    const int at = Paths.indexOf(QFileInfo(Path).absoluteFilePath());
    return at < 0 ? -1 : at + 1;
}

TfraFraming::TfraFraming(QWidget* Parent)
    : QFrame(Parent), FFramer(NewObject<TFramer>(nullptr)), FSample(std::make_unique<TDibGraphic>())
{
    setObjectName(QStringLiteral("fraFraming"));
    // A sample that fails to load must not stop the editor from opening. The exception is logged,
    // and the check below supplies a blank white 400 x 300 picture, so the preview has something
    // to draw on.
    try {
        EnumSampleGraphic(FSample.get());
    } catch (const Exception& e) {
        qCWarning(lcFraming) << "the sample picture:" << e.Message();
    }
    if (FSample->IsEmpty()) {
        FSample->NewImage(400, 300, ifTrueColor, nullptr, 0, 0);
        TDibCanvas canvas = FSample->Canvas();
        canvas->fillRect(0, 0, 400, 300, Qt::white);
    }
    // These icons belong to entry 0, which has no path. They must be in place before any picture
    // is added, because FillPictureList takes the first icon for entry 0 and the icon at i + 1 for
    // path i.
    FTextures.Icons << EmptyTextureIcon();
    FMasks.Icons << EmptyMaskIcon();
    // Connect dereferences the controls, so they have to exist first. Neither call shows the
    // layer; that waits for ShowFramer.
    BuildControls();
    Connect();
}

// Defined here because the header only forward-declares TDibGraphic, and the unique_ptr holding
// the sample needs the complete type to delete it.
TfraFraming::~TfraFraming() = default;

void TfraFraming::BuildControls()
{
    auto* scroll = NewControl<QScrollArea>(this, "sbControls");
    auto* controls = new QWidget;
    auto* form = new QFormLayout(controls);

    cmbFrameColor = NewControl<TColorList>(controls, "cmbFrameColor");
    cmbFrameStyle = NewList(controls, "cmbFrameStyle", StyleNames);
    cmbFillStyle = NewList(controls, "cmbFillStyle", FillNames);
    cmbTextureStyle = NewList(controls, "cmbTextureStyle", TextureStyleNames);
    cmbTextureStyle->setToolTip(QStringLiteral("the texture style..."));
    cmbFrameTextures = NewControl<QComboBox>(controls, "cmbFrameTextures");
    cmbFrameTextures->setMaxVisibleItems(4);
    cmbFrameTextures->setIconSize(QSize(ThumbSize, ThumbSize));
    pbSelectTexture = NewControl<QPushButton>(controls, "pbSelectTexture", QStringLiteral("..."));
    pbSelectTexture->setToolTip(QStringLiteral("select a texture from file..."));
    cmbFrameMasks = NewControl<QComboBox>(controls, "cmbFrameMasks");
    cmbFrameMasks->setMaxVisibleItems(8);
    cmbFrameMasks->setIconSize(QSize(ThumbSize, ThumbSize));
    pbSelectMask = NewControl<QPushButton>(controls, "pbSelectMask", QStringLiteral("..."));
    pbSelectMask->setToolTip(QStringLiteral("select a mask from file..."));
    cbMaskInvert = NewControl<QCheckBox>(controls, "cbMaskInvert", QStringLiteral("Invert Mask"));
    cbTransparent = NewControl<QCheckBox>(controls, "cbTransparent", QStringLiteral("Transparent"));
    pbEffect = NewControl<QPushButton>(controls, "pbEffect", QStringLiteral("effect settings"));
    pbGradient = NewControl<QPushButton>(controls, "pbGradient", QStringLiteral("gradient settings"));

    auto* fill = new QHBoxLayout;
    fill->addWidget(cmbFillStyle, 1);
    fill->addWidget(cmbTextureStyle);
    fill->addWidget(pbEffect);
    fill->addWidget(pbGradient);
    auto* textures = new QHBoxLayout;
    textures->addWidget(cmbFrameTextures, 1);
    textures->addWidget(pbSelectTexture);
    auto* masks = new QHBoxLayout;
    masks->addWidget(cmbFrameMasks, 1);
    masks->addWidget(pbSelectMask);
    form->addRow(QStringLiteral("Frame Color"), cmbFrameColor);
    form->addRow(QStringLiteral("Frame Style"), cmbFrameStyle);
    form->addRow(QStringLiteral("Frame Fill Style"), fill);
    form->addRow(QStringLiteral("Frame Texture"), textures);
    form->addRow(QStringLiteral("Custom Mask"), masks);
    form->addRow(QString(), cbMaskInvert);
    form->addRow(QString(), cbTransparent);

    auto* sizing = new QWidget(controls);
    sizing->setObjectName(QStringLiteral("gbFrameSizing"));
    auto* sizes = new QFormLayout(sizing);
    seFrameSize = NewSizeSpin(sizing, "seFrameSize");
    cmbFrameUnit = NewList(sizing, "cmbFrameUnit", UnitNames);
    auto* size = new QHBoxLayout;
    size->addWidget(seFrameSize, 1);
    size->addWidget(cmbFrameUnit);
    sizes->addRow(QStringLiteral("Size"), size);
    // Each row pairs a caption with the layer field it edits. The caption also builds the object
    // names, so "Left" gives "cbLeft" and "seLeft".
    const std::pair<const char*, double TFramer::*> sides[] = {{"Left", &TFramer::FrameSizeLeft},
                                                               {"Top", &TFramer::FrameSizeTop},
                                                               {"Right", &TFramer::FrameSizeRight},
                                                               {"Bottom", &TFramer::FrameSizeBottom}};
    for (const auto& [name, value] : sides) {
        auto* check = NewControl<QCheckBox>(sizing, (QByteArray("cb") + name).constData(), QLatin1String(name));
        auto* spin = NewSizeSpin(sizing, (QByteArray("se") + name).constData());
        sizes->addRow(check, spin);
        FSides.push_back(TSide{check, spin, value});
    }
    // The named members are aliases into FSides and depend on the Left, Top, Right, Bottom order
    // of the table above.
    cbLeft = FSides[0].Check, cbTop = FSides[1].Check, cbRight = FSides[2].Check, cbBottom = FSides[3].Check;
    seLeft = FSides[0].Spin, seTop = FSides[1].Spin, seRight = FSides[2].Spin, seBottom = FSides[3].Spin;
    form->addRow(new QLabel(QStringLiteral("  Frame Sizing  "), controls));
    form->addRow(sizing);

    cbUseAccent = NewControl<QCheckBox>(controls, "cbUseAccent", QStringLiteral("Use accent frame"));
    pbAccent = NewControl<QPushButton>(controls, "pbAccent", QStringLiteral("accent frame"));
    auto* accent = new QHBoxLayout;
    accent->addWidget(cbUseAccent);
    accent->addWidget(pbAccent);
    form->addRow(accent);
    cbDropShadow = NewControl<QCheckBox>(controls, "cbDropShadow", QStringLiteral("Drop Shadow"));
    form->addRow(cbDropShadow);

    pnlShadow = NewControl<QWidget>(controls, "pnlShadow");
    auto* shadow = new QFormLayout(pnlShadow);
    cmbShadowColor = NewControl<TColorList>(pnlShadow, "cmbShadowColor");
    cmbShadowBackColor = NewControl<TColorList>(pnlShadow, "cmbShadowBackColor");
    seShadowSize = NewControl<QSpinBox>(pnlShadow, "seShadowSize");
    // This range is set once; changing the shadow unit stores the unit and leaves the range alone.
    seShadowSize->setRange(0, MaxPixels);
    seShadowSize->setKeyboardTracking(false);
    cmbShadowUnit = NewList(pnlShadow, "cmbShadowUnit", UnitNames);
    fraWindDirection1 = new TfraWindDirection(pnlShadow);
    fraWindDirection1->setObjectName(QStringLiteral("fraWindDirection1"));
    cmbShadowPosition = NewList(pnlShadow, "cmbShadowPosition", ShadowPositionNames);
    auto* shadowSize = new QHBoxLayout;
    shadowSize->addWidget(seShadowSize, 1);
    shadowSize->addWidget(cmbShadowUnit);
    shadow->addRow(QStringLiteral("Shadow Color"), cmbShadowColor);
    shadow->addRow(QStringLiteral("Shadow Background"), cmbShadowBackColor);
    shadow->addRow(QStringLiteral("Shadow Size"), shadowSize);
    shadow->addRow(QStringLiteral("Shadow Direction"), fraWindDirection1);
    shadow->addRow(QStringLiteral("Shadow Position"), cmbShadowPosition);
    form->addRow(pnlShadow);

    // The scroll area takes ownership of the controls widget, which was created without a parent.
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    // The minimum width leaves 24 pixels beyond the width the controls ask for, room for a
    // vertical scroll bar beside them.
    scroll->setMinimumWidth(controls->sizeHint().width() + 24);

    auto* preview = NewControl<QWidget>(this, "pnlPreview");
    // A plain child widget does not paint its own background by default; without this the white
    // palette colour would have no effect.
    preview->setAutoFillBackground(true);
    QPalette white = preview->palette();
    white.setColor(QPalette::Window, Qt::white);
    preview->setPalette(white);
    imgSample = NewControl<QLabel>(preview, "imgSample");
    // The fixed size equals the box UpdatePreview scales into, so the layout does not shift as the
    // framed picture changes shape.
    imgSample->setFixedSize(PreviewSize, PreviewSize);
    imgSample->setAlignment(Qt::AlignCenter);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(imgSample);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(preview);
    setMinimumHeight(480);
}

// Store runs before this returns, which is why the handlers can pass lambdas that capture their
// arguments by reference. While FUpdating is set the change came from code filling the controls,
// and storing it would write a half-shown state back to the layer.
void TfraFraming::Edited(const std::function<void()>& Store)
{
    if (FUpdating) return;
    Store();
    Changed();
}

void TfraFraming::Changed()
{
    // The flag is tested here as well because the picture methods call Changed directly, without
    // going through Edited.
    if (!FUpdating) UpdatePreview();
}

void TfraFraming::Connect()
{
    // List and Value are captured by copy in the connected lambda, since it outlives this call;
    // the pointer to member lets one helper serve the three colour fields.
    auto colour = [this](TColorList* List, TColor TBaseFramer::*Value) {
        connect(List, &QComboBox::currentIndexChanged, this,
                [this, List, Value] { Edited([&] { FFramer.get()->*Value = List->Selected(); }); });
    };
    colour(cmbFrameColor, &TBaseFramer::FrameColor);
    colour(cmbShadowColor, &TBaseFramer::ShadowColor);
    colour(cmbShadowBackColor, &TBaseFramer::ShadowBackColor);
    auto check = [this](QCheckBox* Box, bool TFramer::*Value) {
        connect(Box, &QCheckBox::toggled, this, [this, Value](bool On) { Edited([&] { FFramer.get()->*Value = On; }); });
    };
    check(cbTransparent, &TFramer::TransparantFrame);
    check(cbMaskInvert, &TFramer::MaskInvert);
    check(cbDropShadow, &TFramer::DropShadow);
    check(cbUseAccent, &TFramer::UseAccentFramer);
    // These two connections bypass FUpdating on purpose of visibility alone: they store nothing,
    // and the dependent controls follow the box even while ShowFramer is filling it.
    connect(cbDropShadow, &QCheckBox::toggled, pnlShadow, &QWidget::setVisible);
    connect(cbUseAccent, &QCheckBox::toggled, pbAccent, &QWidget::setVisible);

    connect(cmbFrameStyle, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Done outside Edited so the box follows the style during ShowFramer too. It appears for
        // fsCustomMask and stays hidden for the other styles, fsRedMask included.
        cbMaskInvert->setVisible(Index == fsCustomMask);
        Edited([&] { FFramer->FrameStyle = TFrameStyle(Index); });
    });
    connect(cmbFillStyle, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // ShowFillControls reads the combo box and not the layer, so it can run before the new
        // style is stored.
        ShowFillControls();
        Edited([&] { FFramer->FrameFillStyle = TFillStyle(Index); });
    });
    connect(cmbTextureStyle, &QComboBox::currentIndexChanged, this,
            [this](int Index) { Edited([&] { FFramer->TextureStyle = TFrameTextureStyle(Index); }); });
    connect(cmbShadowUnit, &QComboBox::currentIndexChanged, this,
            [this](int Index) { Edited([&] { FFramer->ShadowUnit = TFrameUnit(Index); }); });
    connect(cmbShadowPosition, &QComboBox::currentIndexChanged, this,
            [this](int Index) { Edited([&] { FFramer->ShadowPosition = TShadowPosition(Index); }); });
    connect(seShadowSize, &QSpinBox::valueChanged, this,
            [this](int Value) { Edited([&] { FFramer->ShadowSize = Value; }); });
    // The callback passes no direction, so the value is read back from the control.
    fraWindDirection1->OnChange = [this](QObject*) {
        Edited([&] { FFramer->ShadowDirection = fraWindDirection1->Direction(); });
    };

    connect(cmbFrameUnit, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (FUpdating || Index < 0) return;
        // The unit is stored first because ShowSizes takes its mode from the layer. The numbers
        // are not converted: a size of 120 pixels switched to percent stays 120 in the layer and
        // shows as 75, the top of the percent range.
        FFramer->FrameUnit = TFrameUnit(Index);
        FUpdating = true;
        ShowSizes();
        FUpdating = false;
        UpdatePreview();
    });
    connect(seFrameSize, &QDoubleSpinBox::valueChanged, this, [this](double Value) {
        if (FUpdating) return;
        FFramer->FrameSize = FFramer->FrameUnit == fuPixels ? std::round(Value) : Value;
        FUpdating = true;
        // The side boxes are shown again through SideSize once the new overall size is in the
        // layer; the fields of the sides are not written.
        for (const TSide& side : FSides) ShowSize(side.Spin, FFramer->SideSize(FFramer.get()->*side.Value));
        FUpdating = false;
        UpdatePreview();
    });
    for (const TSide& side : FSides) {
        // The side is captured by value, so the handler does not depend on the loop variable or on
        // FSides keeping its storage in place.
        connect(side.Spin, &QDoubleSpinBox::valueChanged, this, [this, side](double Value) {
            Edited([&] { FFramer.get()->*side.Value = FFramer->FrameUnit == fuPixels ? std::round(Value) : Value; });
        });
        connect(side.Check, &QCheckBox::toggled, this, [this, side](bool On) {
            if (FUpdating) return;
            side.Spin->setEnabled(On);
            // A value of -1 marks a side without a size of its own. The spin range starts at 0, so
            // an edited size cannot be mistaken for it. Ticking the box starts the side from the
            // overall size: with 12 there, the side gets 12 and its spin shows 12.
            FFramer.get()->*side.Value = On ? seFrameSize->value() : -1.0;
            if (On) ShowSize(side.Spin, seFrameSize->value());
            UpdatePreview();
        });
    }

    // PictureChosen does not test FUpdating, so code that refills these boxes just to show the
    // layer has to block their signals, as FillPictureList does.
    connect(cmbFrameTextures, &QComboBox::currentIndexChanged, this, [this] { PictureChosen(true); });
    connect(cmbFrameMasks, &QComboBox::currentIndexChanged, this, [this] { PictureChosen(false); });
    connect(pbSelectTexture, &QPushButton::clicked, this, [this] { AskPictureFile(true); });
    connect(pbSelectMask, &QPushButton::clicked, this, [this] { AskPictureFile(false); });
    connect(pbGradient, &QPushButton::clicked, this, [this] { EditGradient(); });
    connect(pbEffect, &QPushButton::clicked, this, [this] { EditEffect(); });
    connect(pbAccent, &QPushButton::clicked, this, [this] { EditAccent(); });
}

// ---- The picture lists --------------------------------------------------------------------------------

bool TfraFraming::AddPicture(TPictureList& List, const QString& Path, TDibGraphic* Graphic)
{
    // Paths are stored absolute, the same form IndexOf searches for, so the duplicate check and
    // later selections agree.
    const QString path = QFileInfo(Path).absoluteFilePath();
    // A path listed already keeps its old thumbnail, even when a new Graphic is passed. The result
    // of IndexOf for a listed path is 1 or more.
    if (List.IndexOf(path) >= 0) return false;
    QImage picture;
    if (Graphic) {
        // A picture the caller has decoded is used as it is; the file is not opened or checked.
        picture = Graphic->ToQImage();
    } else {
        if (!QFileInfo(path).isFile()) return false;
        // Read as a record made for a thumbnail reads it: the loader's preview and size switches, a JPEG decoded
        // at the smallest scale that covers the thumbnail.
        TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
        record->FileName = path;
        record->LoadScaleBox = ThumbSize;
        record->Load(1, 1);
        // A load can fail without an exception and leave a placeholder or an empty graphic. Both
        // are caught before the lists are touched.
        if (record->IsLoadPlaceholder() || record->Graphic()->IsEmpty()) {
            qCWarning(lcFraming) << "left out of the picture list:" << path << "does not load as a picture";
            return false;
        }
        picture = record->Graphic()->ToQImage();
    }
    // Path and icon are appended together, which keeps Icons exactly one longer than Paths: three
    // files give three paths and four icons.
    List.Paths << path;
    List.Icons << Thumbnail(picture);
    return true;
}

bool TfraFraming::AddTexture(const QString& Path, TDibGraphic* Graphic) { return AddPicture(FTextures, Path, Graphic); }

bool TfraFraming::AddMask(const QString& Path, TDibGraphic* Graphic) { return AddPicture(FMasks, Path, Graphic); }

namespace {

// The supported picture files of a folder (not its sub-folders), by path.
QStringList PictureFiles(const QString& Folder)
{
    // An unset or missing folder gives no files, so loading from it adds nothing and reports
    // nothing.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return {};
    TStringList found;
    SearchFolderEx(Folder, SupportedExtentions.join(QLatin1Char(',')), found, 0, false, -1, {}, nullptr, {});
    QStringList files = found.List();
    // Sorting makes the order of the list independent of the order in which the search finds the
    // files.
    files.sort();
    return files;
}

}  // namespace

void TfraFraming::LoadTextures(const QString& Folder)
{
    // The result is ignored so that one duplicate or unreadable file does not stop the rest. This
    // fills FTextures and not the combo box, which picks the files up at the next FillTextureList.
    for (const QString& file : PictureFiles(Folder)) AddTexture(file);
}

void TfraFraming::LoadMasks(const QString& Folder)
{
    for (const QString& file : PictureFiles(Folder)) AddMask(file);
}

// Rebuilds a box silently, then selects. A listed Select is chosen with signals on, so
// PictureChosen copies that file into the layer; with an empty or unlisted Select, entry 0 is
// chosen with signals blocked and the layer stays as it was.
void TfraFraming::FillPictureList(QComboBox* Box, const TPictureList& List, const QByteArray& Stored,
                                  const QString& Extension, const QString& Select)
{
    // The old value is put back instead of plain false because ShowFramer calls this in the middle
    // of its own update.
    const bool updating = FUpdating;
    FUpdating = true;
    {
        const QSignalBlocker blocker(Box);
        Box->clear();
        const QImage stored = StoredPicture(Stored, Extension);
        // Entry 0 shows the picture stored in the layer, or the list's first icon when there is
        // none. It carries no item data, which is how PictureChosen tells it from a file.
        Box->addItem(stored.isNull() ? List.Icons.first() : Thumbnail(stored), LastUsedText());
        for (int i = 0; i < List.Paths.size(); ++i)
            Box->addItem(List.Icons.value(i + 1), QFileInfo(List.Paths[i]).fileName(), List.Paths[i]);
        // Adding the first item makes it current. Going back to -1 ensures that the selection
        // below is a real change and emits its signal.
        Box->setCurrentIndex(-1);
    }
    FUpdating = updating;
    const int select = Select.isEmpty() ? -1 : List.IndexOf(Select);
    if (select >= 0) {
        Box->setCurrentIndex(select);
    } else {
        const QSignalBlocker blocker(Box);
        Box->setCurrentIndex(0);
    }
}

void TfraFraming::FillTextureList(const QString& Select)
{
    FillPictureList(cmbFrameTextures, FTextures, FFramer->FrameTextureStream, FFramer->FrameTextureExt, Select);
}

void TfraFraming::FillMaskList(const QString& Select)
{
    FillPictureList(cmbFrameMasks, FMasks, FFramer->CustomMaskStream, FFramer->CustomMaskExt, Select);
}

// Handles a pick in either box: takes over the bytes of the chosen file, then switches the layer
// to the style that uses them, so that the choice becomes visible.
void TfraFraming::PictureChosen(bool Texture)
{
    QComboBox* box = Texture ? cmbFrameTextures : cmbFrameMasks;
    (Texture ? FFramer->FrameTexture() : FFramer->CustomMask())->SetGraphic(nullptr);
    // Entry 0 yields an empty path, so the bytes and extension in the layer are kept and just the
    // style is switched. The same holds, with a log entry, for a file that cannot be opened.
    const QString path = box->currentData().toString();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            (Texture ? FFramer->FrameTextureStream : FFramer->CustomMaskStream) = file.readAll();
            (Texture ? FFramer->FrameTextureExt : FFramer->CustomMaskExt) = QLatin1Char('.') + QFileInfo(path).suffix();
        } else {
            qCWarning(lcFraming) << "could not read" << path << file.errorString();
        }
    }
    const bool updating = FUpdating;
    // Cleared so that the handler of cmbFillStyle treats the change below as an edit; the previous
    // state returns before Changed runs.
    FUpdating = false;
    if (Texture) {
        // No signal comes when the box already shows the texture style, so the layer field and the
        // dependent controls are also set directly.
        cmbFillStyle->setCurrentIndex(ffsTexture);
        FFramer->FrameFillStyle = ffsTexture;
        ShowFillControls();
    } else {
        // A layer that is a mask style already keeps it; any other becomes "Masked".
        if (FFramer->FrameStyle != fsRedMask && FFramer->FrameStyle != fsCustomMask) FFramer->FrameStyle = fsCustomMask;
        // The handler of cmbFrameStyle is kept out because the style is already stored; its other
        // task, showing or hiding the invert box, is therefore done here.
        const QSignalBlocker blocker(cmbFrameStyle);
        cmbFrameStyle->setCurrentIndex(FFramer->FrameStyle);
        cbMaskInvert->setVisible(FFramer->FrameStyle == fsCustomMask);
    }
    FUpdating = updating;
    Changed();
}

// Takes a picture from any file. The bytes are decoded before anything is stored, so a file that
// cannot be read or holds no picture brings a message and leaves the layer as it was. Refilling
// the list with this file selected then triggers PictureChosen, which switches the fill or frame
// style.
void TfraFraming::SelectPictureFile(bool Texture, const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageDlg(TranslateText(QStringLiteral("The file %1 could not be read: %2")).arg(FileName, file.errorString()),
                   mtError, {mbOK});
        return;
    }
    const QByteArray bytes = file.readAll();
    // Just the last suffix counts, with its dot and its case kept: "wood.old.JPG" gives ".JPG".
    const QString extension = QLatin1Char('.') + QFileInfo(FileName).suffix();
    TDibGraphic picture;
    TBaseFramer::LoadGraphicStream(bytes, &picture, extension);
    if (picture.IsEmpty()) {
        MessageDlg(TranslateText(QStringLiteral("The file %1 holds no picture that can be read.")).arg(FileName),
                   mtError, {mbOK});
        return;
    }
    (Texture ? FFramer->FrameTextureStream : FFramer->CustomMaskStream) = bytes;
    (Texture ? FFramer->FrameTextureExt : FFramer->CustomMaskExt) = extension;
    // This must come before the refill, which looks the file up in the list. The decoded picture
    // is passed on to save a second load, and a false result means that the file is listed
    // already, which is fine here.
    AddPicture(Texture ? FTextures : FMasks, FileName, &picture);
    if (Texture)
        FillTextureList(FileName);
    else
        FillMaskList(FileName);
    Changed();
}

void TfraFraming::SelectTextureFile(const QString& FileName) { SelectPictureFile(true, FileName); }

void TfraFraming::SelectMaskFile(const QString& FileName) { SelectPictureFile(false, FileName); }

void TfraFraming::AskPictureFile(bool Texture)
{
    TOwnedPtr<TkvOpenPictureDialog> dialog(NewObject<TkvOpenPictureDialog>(nullptr));
    dialog->DefaultExt = QStringLiteral(".bmp");
    dialog->Title = TranslateText(Texture ? QStringLiteral("Select a texture image...")
                                          : QStringLiteral("Select a mask image..."));
    const TEffectEditFiles files = EffectEditFiles();
    dialog->InitialDir = Texture ? files.TexturesFolder : files.MasksFolder;
    // Cancelling the dialog leaves layer and lists unchanged.
    if (dialog->Execute()) SelectPictureFile(Texture, dialog->FileName);
}

// ---- Showing the layer ------------------------------------------------------------------------------------

void TfraFraming::ShowSizes()
{
    const TFrameUnit unit = FFramer->FrameUnit;
    // The mode must be set before the value, because ShowSize rounds by the spin's current
    // decimals: 2.5 percent would turn into 3 if the spin were still in pixel mode.
    SetSizeMode(seFrameSize, unit);
    ShowSize(seFrameSize, FFramer->FrameSize);
    for (const TSide& side : FSides) {
        // The raw field decides the check box and whether the spin is enabled, while the number on
        // show goes through SideSize. A side at -1 is thus unticked and disabled but still shows a
        // size.
        const double own = FFramer.get()->*side.Value;
        SetSizeMode(side.Spin, unit);
        ShowSize(side.Spin, FFramer->SideSize(own));
        // Without the blocker only FUpdating would keep the toggled handler from replacing a
        // side's own size with the overall one.
        const QSignalBlocker blocker(side.Check);
        side.Check->setChecked(own != -1);
        side.Spin->setEnabled(own != -1);
    }
}

void TfraFraming::ShowFillControls()
{
    // A solid fill matches none of the three tests and hides all the extra controls.
    const int fill = cmbFillStyle->currentIndex();
    pbEffect->setVisible(fill == ffsEffect);
    pbGradient->setVisible(fill == ffsGradient);
    cmbTextureStyle->setVisible(fill == ffsTexture);
}

void TfraFraming::ShowFramer()
{
    // Held for the whole fill, so the many control changes store nothing and end in one render at
    // the bottom.
    FUpdating = true;
    TFramer* framer = FFramer.get();
    const std::pair<TColorList*, TColor> colours[] = {{cmbFrameColor, framer->FrameColor},
                                                      {cmbShadowColor, framer->ShadowColor},
                                                      {cmbShadowBackColor, framer->ShadowBackColor}};
    for (const auto& [list, colour] : colours) {
        list->IncludeSmartColor();
        list->SetSelected(colour);
    }
    cmbFrameStyle->setCurrentIndex(framer->FrameStyle);
    cmbFillStyle->setCurrentIndex(framer->FrameFillStyle);
    cmbFrameUnit->setCurrentIndex(framer->FrameUnit);
    cmbShadowUnit->setCurrentIndex(framer->ShadowUnit);
    cmbShadowPosition->setCurrentIndex(framer->ShadowPosition);
    cmbTextureStyle->setCurrentIndex(framer->TextureStyle);
    cbTransparent->setChecked(framer->TransparantFrame);
    cbDropShadow->setChecked(framer->DropShadow);
    cbUseAccent->setChecked(framer->UseAccentFramer);
    cbMaskInvert->setChecked(framer->MaskInvert);
    seShadowSize->setValue(framer->ShadowSize);
    fraWindDirection1->SetDirection(framer->ShadowDirection);
    // Set directly because toggled is not emitted when the box already had this state; the same
    // goes for the fill controls and the invert box below.
    pnlShadow->setVisible(framer->DropShadow);
    // Comes after the unit box is set, and takes the unit from the layer.
    ShowSizes();
    FillTextureList();
    FillMaskList();
    ShowFillControls();
    // The property is unset by default and then reads as false. Once HideAccentControls has set
    // it, this line no longer changes the button's visibility.
    if (pbAccent->property("accentHidden").toBool() == false) pbAccent->setVisible(framer->UseAccentFramer);
    cbMaskInvert->setVisible(framer->FrameStyle == fsCustomMask);
    FUpdating = false;
    UpdatePreview();
}

void TfraFraming::HideAccentControls()
{
    cbUseAccent->hide();
    pbAccent->hide();
    // Hiding alone would not last, as ShowFramer sets the button's visibility again; the property
    // tells it to leave the button alone.
    pbAccent->setProperty("accentHidden", true);
}

// ---- Preview ---------------------------------------------------------------------------------------------

void TfraFraming::UpdatePreview()
{
    try {
        // The work is done on a temporary record that is assigned the sample, so FSample can serve
        // the next preview too.
        TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
        record->Graphic()->Assign(FSample.get());
        TEffectProcessor processor(nullptr, false);
        TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
        size->Width = PreviewSize;
        size->Height = PreviewSize;
        size->Proportional = true;
        size->MaintainRatio = false;
        // The sample is resized before the frame is drawn, so a frame size in pixels applies to
        // the small picture and not to the full sample.
        processor.EffectResize(record.get(), size.get());
        TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
        step->SetEffect(efFrame);
        // The design is emptied first so that the preview holds this one layer and nothing the new
        // effect may have started with.
        step->EffectFrameDesign()->Framers()->Clear();
        step->EffectFrameDesign()->Framers()->Add()->Assign(FFramer.get());
        processor.EffectFrame(record.get(), step->EffectFrameDesign());
        FPreview = record->Graphic()->ToQImage();
        // FPreview keeps the size the framing produced; the label gets a copy scaled to fit. A
        // result of 400 x 320 would show as 320 x 256.
        imgSample->setPixmap(QPixmap::fromImage(
            FPreview.scaled(PreviewSize, PreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } catch (const Exception& e) {
        qCWarning(lcFraming) << "the layer preview:" << e.Message();
        // After a failure the preview is emptied, so the picture of an earlier state is not taken
        // for the current one. Catching here also keeps the exception out of Qt's signal handling.
        FPreview = QImage();
        imgSample->clear();
    }
}

// ---- The buttons' dialogs -------------------------------------------------------------------------------

void TfraFraming::EditGradient()
{
    TdlgGradient dialog(this);
    dialog.SetFromColor(FFramer->FrameColor);
    dialog.SetToColor(FFramer->GradientColor);
    dialog.SetDirection(FFramer->GradientDirection);
    dialog.SetGradientPosition(FFramer->GradientPosition);
    // The dialog holds its own values until OK, so cancelling changes nothing in the layer.
    if (dialog.exec() != mrOk) return;
    FFramer->FrameColor = dialog.GetFromColor();
    FFramer->GradientColor = dialog.GetToColor();
    FFramer->GradientDirection = dialog.GetDirection();
    FFramer->GradientPosition = dialog.GetGradientPosition();
    // The start colour of the gradient is FrameColor, which has its own box in this panel, so all
    // controls are shown again and not just the preview.
    ShowFramer();
}

void TfraFraming::EditEffect()
{
    TdlgEffectSelector dialog(this);
    dialog.SetPreviewBitmap(FSample.get());
    dialog.FillEffects();
    dialog.SelectEffect(FFramer->Effect());
    if (dialog.exec() != mrOk) return;
    // OK without a selected effect keeps the one in the layer.
    if (TEffectObject* chosen = dialog.SelectedEffect()) FFramer->SetEffect(chosen);
    UpdatePreview();
}

// Edits the accent layer in a second framing dialog that works on its own layer. The result is
// copied back after OK, so cancelling leaves the accent as it was.
void TfraFraming::EditAccent()
{
    TdlgFramer dialog(this);
    dialog.fraFraming1->HideAccentControls();
    // The qualified call runs the TBaseFramer version of Assign, even if TFramer overrides it.
    dialog.GetFramer()->TBaseFramer::Assign(FFramer->AccentFramer());
    // The dialog previews the accent on the same sample picture as this panel.
    dialog.GetSampleBitmap()->Assign(FSample.get());
    dialog.move(mapToGlobal(QPoint(40, 40)));
    if (dialog.exec() != mrOk) return;
    FFramer->AccentFramer()->Assign(dialog.GetFramer());
    UpdatePreview();
}

}  // namespace brs::editors
