/*
 * Keeps a dark and a light version of a picture in full size and merges small copies of them into
 * a preview. Clicks on the settings panel arrive in ItemClicked, whose handlers load or alter
 * FDark and FLight, clear the small copy of what they changed and call RefreshPreview. That
 * refills cleared copies through MakePreview, merges them with the sliders' values and updates
 * what is enabled. Slider moves reach the same refresh through a timer. Accepting the dialog
 * merges nothing in full size; the caller takes the versions and values from the accessors.
 */
#include "dialogDynamicRange.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnMisc.h"
#include "imaging/core/Graphics.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/uViewerLog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolTip>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Strengths handed to both the darkening and the fill flash: 100 when two versions are made of one
// picture, 50 for a click on a Customize item.
constexpr int DarkenSingle = 100, DarkenStep = 50;

// A filter of Qt's form as the open dialog takes it (description and masks separated by "|").
QString PictureFilter()
{
    QStringList pairs;
    for (const QString& entry : TPicture::GraphicFilter().split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // The last pair of parentheses holds the masks, so a description may contain parentheses
        // of its own.
        const qsizetype open = entry.lastIndexOf(QLatin1Char('(')), close = entry.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        // "JPEG (*.jpg *.jpeg)" gives two list entries, the text itself and "*.jpg;*.jpeg", which
        // the join turns into "JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg".
        pairs << entry << entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(';'));
    }
    return pairs.join(QLatin1Char('|'));
}

}  // namespace

// Builds the window in code and connects the signals last, so the sliders' starting values set on
// the way do not start the refresh timer. The panel's sections and items must be added in the
// order of the sec... and it... enums, because ItemClicked and UpdateEnabling address them by
// these numbers.
TdlgDynamicRange::TdlgDynamicRange(QWidget* Parent)
    : QDialog(Parent),
      FProcessor(std::make_unique<TEffectProcessor>(nullptr, false)),
      FDark(NewObject<TImageItem>(nullptr)),
      FLight(NewObject<TImageItem>(nullptr)),
      FDarkPreview(NewObject<TImageItem>(nullptr)),
      FLightPreview(NewObject<TImageItem>(nullptr)),
      FPreview(NewObject<TImageItem>(nullptr)),
      FPreviewSize(NewObject<TResizeSettings>(nullptr))
{
    setObjectName(QStringLiteral("dlgDynamicRange"));
    setWindowTitle(Tr("Dynamic Range Increase Filter (DRI)"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The small copies get the size of the picture labels, so a preview merge works on at most 298
    // x 223 pixels instead of the full pictures.
    FPreviewSize->Width = PreviewWidth;
    FPreviewSize->Height = PreviewHeight;
    FPreviewSize->Proportional = true;

    auto* main = new QHBoxLayout(this);
    pnlSettings = new TSectionPanel(this);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    pnlSettings->setFixedWidth(230);
    // The invisible section takes number 0 (secHidden), which makes Loading 1 and Customize 2 as
    // the enum has them.
    const int hidden = pnlSettings->AddSection(QStringLiteral("Untitled"));
    pnlSettings->SetSectionVisible(hidden, false);
    const int loading = pnlSettings->AddSection(Tr("  Loading"));
    pnlSettings->AddItem(loading, {Tr("1. Select Dark Image Version"), {}, {}, true, 0});
    pnlSettings->AddItem(loading, {Tr("2. Select Light Image Version"), {}, {}, true, 0});
    // The empty, disabled item is itSeparator; without it "Use Single Version" would be item 2
    // instead of itSingle (3).
    pnlSettings->AddItem(loading, {QString(), {}, {}, false, 0});
    pnlSettings->AddItem(loading, {Tr("Use Single Version"), {}, {}, true, 0});
    const int customize = pnlSettings->AddSection(Tr("  Customize"));
    pnlSettings->AddItem(customize, {Tr("Darken Dark Version"), {}, {}, true, 0});
    pnlSettings->AddItem(customize, {Tr("Lighten Light Version"), {}, {}, true, 0});
    const int settings = pnlSettings->AddSection(Tr("  Settings"));
    auto* controls = new QWidget;
    auto* grid = new QVBoxLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    tbPosition = new QSlider(Qt::Horizontal, controls);
    tbPosition->setObjectName(QStringLiteral("tbPosition"));
    tbPosition->setRange(0, 220);
    tbPosition->setValue(64);
    tbBlur = new QSlider(Qt::Horizontal, controls);
    tbBlur->setObjectName(QStringLiteral("tbBlur"));
    tbBlur->setRange(0, 200);
    tbBlur->setValue(40);
    cbReversed = new QCheckBox(Tr("reversed order"), controls);
    cbReversed->setObjectName(QStringLiteral("cbReversed"));
    grid->addWidget(new QLabel(Tr("Intensity"), controls));
    grid->addWidget(tbPosition);
    grid->addWidget(new QLabel(Tr("Spread"), controls));
    grid->addWidget(tbBlur);
    grid->addWidget(cbReversed);
    pnlSettings->SetSectionControl(settings, controls);
    pnlSettings->OnItemClick = TSectionItemClickEvent(this, &TdlgDynamicRange::ItemClicked);
    main->addWidget(pnlSettings);

    auto* right = new QGridLayout;
    auto picture = [this](const char* Name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(Name));
        label->setFixedSize(PreviewWidth, PreviewHeight);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        return label;
    };
    imgDark = picture("imgDark");
    imgLight = picture("imgLight");
    imgPreview = picture("imgPreview");
    right->addWidget(new QLabel(Tr("Dark Image Version (highlights)"), this), 0, 0);
    right->addWidget(imgDark, 1, 0);
    right->addWidget(new QLabel(Tr("Light Image Version (shadows)"), this), 0, 1);
    right->addWidget(imgLight, 1, 1);
    right->addWidget(new QLabel(Tr("Preview"), this), 2, 0);
    right->addWidget(imgPreview, 3, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(Tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    right->addLayout(buttons, 4, 0, 1, 2);
    main->addLayout(right, 1);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Created without a parent, so the destructor has to free it.
    OpenPictureDialog = new TOpenDialog();
    OpenPictureDialog->Filter = PictureFilter();
    timRefresh = new QTimer(this);
    // Single shot, and started again by each slider move, so a drag leads to one refresh after it
    // pauses.
    timRefresh->setSingleShot(true);
    timRefresh->setInterval(RefreshDelay);
    connect(timRefresh, &QTimer::timeout, this, &TdlgDynamicRange::RefreshPreview);
    for (QSlider* slider : {tbPosition, tbBlur}) connect(slider, &QSlider::valueChanged, this, &TdlgDynamicRange::SliderMoved);
    // clicked comes from the user's click and not from setChecked, so SetReversed alone does not
    // refresh the preview, whereas SetIntensity and SetSpread start the timer when they change the
    // slider.
    connect(cbReversed, &QCheckBox::clicked, this, &TdlgDynamicRange::RefreshPreview);
    setFixedSize(sizeHint());
    UpdateEnabling();
}

TdlgDynamicRange::~TdlgDynamicRange() { Free(OpenPictureDialog); }

int TdlgDynamicRange::Intensity() const { return tbPosition->value(); }
void TdlgDynamicRange::SetIntensity(int Value) { tbPosition->setValue(std::clamp(Value, tbPosition->minimum(), tbPosition->maximum())); }
// Integer division drops the tenths: positions 40 to 49 all give a radius of 4.
int TdlgDynamicRange::Spread() const { return tbBlur->value() / 10; }
void TdlgDynamicRange::SetSpread(double Value)
{
    // Clamped before rounding, so a huge value cannot overflow the int; NaN and infinity become 0.
    // A Value of 4.3 sets position 43, which Spread() reads back as 4, and 25 ends at position
    // 200, a radius of 20.
    const double scaled = std::isfinite(Value) ? std::clamp(Value * 10, double(tbBlur->minimum()), double(tbBlur->maximum())) : 0;
    tbBlur->setValue(Round(scaled));
}
bool TdlgDynamicRange::Reversed() const { return cbReversed->isChecked(); }
void TdlgDynamicRange::SetReversed(bool Value) { cbReversed->setChecked(Value); }

bool TdlgDynamicRange::BothLoaded() const { return !FDark->Graphic()->IsEmpty() && !FLight->Graphic()->IsEmpty(); }

// Has to run after every change to a version's graphic; RefreshPreview does so at its end, which
// is why the handlers finish with it.
void TdlgDynamicRange::UpdateEnabling()
{
    btnOK->setEnabled(BothLoaded());
    pnlSettings->SetItemEnabled(secCustomize, itDarken, !FDark->Graphic()->IsEmpty());
    pnlSettings->SetItemEnabled(secCustomize, itLighten, !FLight->Graphic()->IsEmpty());
}

void TdlgDynamicRange::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The versions can be filled through DarkVersion() and LightVersion() before the dialog opens,
    // so the pictures are drawn when it is shown.
    RefreshPreview();
}

void TdlgDynamicRange::SliderMoved()
{
    // Each slider tells its position; the preview follows once the sliders rest.
    tbPosition->setToolTip(QString::number(tbPosition->value()));
    tbBlur->setToolTip(QString::number(tbBlur->value()));
    // sender() is null when this is called directly and not by a signal. The visibility test keeps
    // hints from popping up while values are set before the dialog is on screen.
    if (auto* slider = qobject_cast<QSlider*>(sender()); slider && slider->isVisible())
        QToolTip::showText(QCursor::pos(), slider->toolTip(), slider);
    // Starting a running timer begins its 100 ms anew: moves at 0, 40 and 90 ms give one refresh
    // at about 190 ms.
    timRefresh->start();
}

void TdlgDynamicRange::ShowPicture(QLabel* Label, TImageItem* Item)
{
    if (Item->Graphic()->IsEmpty()) {
        Label->clear();
        return;
    }
    const QImage image = Item->Graphic()->ToQImage();
    // The aspect ratio is kept, so a 600 x 300 picture is drawn as 298 x 149, centred by the
    // label's alignment.
    Label->setPixmap(QPixmap::fromImage(image.scaled(Label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TdlgDynamicRange::MakePreview(TImageItem* Version, TImageItem* Preview)
{
    // A filled copy counts as up to date, which lets slider moves merge again without resizing the
    // full pictures. Whoever changes a version must therefore clear its copy, or the preview goes
    // on showing the old pixels.
    if (!Preview->Graphic()->IsEmpty()) return;
    Preview->Assign(Version);
    Preview->Graphic()->Assign(Version->Graphic());
    FProcessor->EffectResize(Preview, FPreviewSize.get());
}

void TdlgDynamicRange::RefreshPreview()
{
    // A refresh called directly makes a pending one needless, so the timer is stopped first.
    timRefresh->stop();
    ShowPicture(imgDark, FDark.get());
    ShowPicture(imgLight, FLight.get());
    if (BothLoaded()) {
        try {
            const THourglassScope busy;
            MakePreview(FDark.get(), FDarkPreview.get());
            MakePreview(FLight.get(), FLightPreview.get());
            // The slider ends at 220, so the intensity fits into uint8_t.
            FProcessor->EffectDynamicRange(FPreview.get(), FDarkPreview.get(), FLightPreview.get(), uint8_t(Intensity()),
                                           Spread(), Reversed());
            // Reached when the merge did not throw, so failed previews are not counted.
            ++FPreviewCount;
            ShowPicture(imgPreview, FPreview.get());
        } catch (const Exception& e) {
            qCWarning(lcViewer) << "the dynamic range preview failed:" << e.Message();
            imgPreview->clear();
        }
    } else {
        imgPreview->clear();
    }
    UpdateEnabling();
}

// Section and Item are the panel's numbers: section 1, item 3 is UseSingleVersion. Exceptions of
// the handlers, such as LoadVersion's for an unreadable file, end here as a message box; a direct
// call of a public handler passes them to its caller.
void TdlgDynamicRange::ItemClicked(TPersistent*, int Section, int Item)
{
    try {
        if (Section == secLoading && Item == itDark) SelectDarkVersion();
        else if (Section == secLoading && Item == itLight) SelectLightVersion();
        else if (Section == secLoading && Item == itSingle) UseSingleVersion();
        else if (Section == secCustomize && Item == itDarken) DarkenDarkVersion();
        else if (Section == secCustomize && Item == itLighten) LightenLightVersion();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

// There are three outcomes: true with a picture in Version, false with Version untouched when the
// user cancels, and an exception when the file yields no picture.
bool TdlgDynamicRange::LoadVersion(TImageItem* Version, const QString& Title)
{
    OpenPictureDialog->Title = Title;
    if (!OpenPictureDialog->Execute() || OpenPictureDialog->FileName.isEmpty()) return false;
    const QString file = OpenPictureDialog->FileName;
    const THourglassScope busy;
    Version->FileName = file;
    Version->DefineImage(file, false, 0, false, false, false);
    // The old graphic goes first, so that the emptiness test after Load speaks about the new file
    // and not about the former picture.
    Version->Graphic()->Clear();
    Version->Load(0, 0);
    if (Version->Graphic()->IsEmpty())
        throw Exception(Format(Tr("The file \"%s\" holds no picture that can be read."), {file}));
    return true;
}

void TdlgDynamicRange::SelectDarkVersion()
{
    if (!LoadVersion(FDark.get(), Tr("Select dark image version"))) return;
    FDarkPreview->Graphic()->Clear();
    RefreshPreview();
}

void TdlgDynamicRange::SelectLightVersion()
{
    if (!LoadVersion(FLight.get(), Tr("Select light image version"))) return;
    FLightPreview->Graphic()->Clear();
    RefreshPreview();
}

void TdlgDynamicRange::UseSingleVersion()
{
    // A dark version already there is used without asking for a file; the file dialog opens when
    // there is none.
    if (FDark->Graphic()->IsEmpty()) {
        if (!LoadVersion(FDark.get(), Tr("Select an image"))) return;
        FLight->Assign(FDark.get());
        FDarkPreview->Graphic()->Clear();
    }
    // Without a picture there is nothing to make the two versions of.
    if (FDark->Graphic()->IsEmpty()) return;
    const THourglassScope busy;
    // Must come before the darkening below, so that the light version starts from the same pixels
    // as the dark one.
    FLight->Graphic()->Assign(FDark->Graphic());
    FDarkPreview->Graphic()->Clear();
    FLightPreview->Graphic()->Clear();
    FProcessor->EffectDarkenBackground(FDark.get(), DarkenSingle);
    // The fill flash runs twice at full strength, the second pass working on the result of the
    // first.
    FProcessor->EffectFillFlash(FLight.get(), DarkenSingle);
    FProcessor->EffectFillFlash(FLight.get(), DarkenSingle);
    RefreshPreview();
}

// Works on the full picture in place, so clicks add up: two clicks darken twice by 50. The light
// version and its small copy stay as they are.
void TdlgDynamicRange::DarkenDarkVersion()
{
    if (FDark->Graphic()->IsEmpty()) return;
    FProcessor->EffectDarkenBackground(FDark.get(), DarkenStep);
    FDarkPreview->Graphic()->Clear();
    RefreshPreview();
}

void TdlgDynamicRange::LightenLightVersion()
{
    if (FLight->Graphic()->IsEmpty()) return;
    FProcessor->EffectFillFlash(FLight.get(), DarkenStep);
    FLightPreview->Graphic()->Clear();
    RefreshPreview();
}

}  // namespace brs
