/*
 * Lets the user tune an effect's value, channel levels and correction colour while watching before
 * and after pictures and a histogram. The caller sets Effect and the limits, passes the picture to
 * SetSourceImage, shows the dialog and reads the getters. A slider and its spin box set each
 * other, and their changes end in UpdatePreview, which starts or restarts timUpdate. When the
 * timer fires, PreviewStep packs the controls into a TEffectObject, which runs on a copy of the
 * small before picture. Effect and limits must be set before showing, since FormShow chooses the
 * panels from them.
 */
#include "dialogEffect.h"

#include "ColorSwatch.h"
#include "imaging/core/EnMisc.h"
#include "formColorPicker.h"
#include "uSettingsDialog.h"
#include "ufHistogram.h"

#include "transforms/HistogramLibrary.h"
#include "effects/uEffectDispatch.h"
#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Geometry.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace brs::editors {
namespace {

// The "Color Picker" window behind the picker interface; it belongs to the owner until it is freed.
class TPickerWindow : public IColorPickerWindow {
public:
    explicit TPickerWindow(QWidget* Owner) : FWindow(NewForm<TfrmColorPicker>(Owner)) {}
    // The window is freed with this adapter, ahead of its owner. The adapter must not outlive that
    // owner, which would already have deleted the window as its child.
    ~TPickerWindow() override { delete FWindow; }
    void CloseOnStop(bool Value) override { FWindow->CloseOnStop(Value); }
    void StartCapture() override { FWindow->StartCapture(); }
    TModalResult ShowModal() override { return FWindow->exec(); }
    TColor GetColor() const override { return FWindow->GetColor(); }

private:
    TfrmColorPicker* FWindow;
};

// Source fitted proportionally into the preview size, in one resize straight into Dest (no copy of the
// source first); the same pixels as the effect processor's resize with those settings gives.
void FitPreview(TDibGraphic* Source, TDibGraphic& Dest)
{
    // Interpolation and resolution stay as a new TResizeSettings has them; neither is taken from
    // the source, so Dest gets the settings' resolution and not the picture's own.
    const TOwnedPtr<TResizeSettings> settings(NewObject<TResizeSettings>(nullptr));
    settings->Width = TdlgEffect::PreviewWidth;
    settings->Height = TdlgEffect::PreviewHeight;
    settings->Proportional = true;
    const QSize target = ResizeTarget(*settings, Source->Width(), Source->Height());
    TResizeTransform transform;
    transform.TargetWidth = target.width();
    transform.TargetHeight = target.height();
    transform.Resample = settings->Interpolated;
    transform.ApplyOnDest(Source, &Dest);
    const auto dpi = uint16_t(settings->Resolution);
    Dest.SetXDotsPerInch(dpi);
    Dest.SetYDotsPerInch(dpi);
}

void ShowPicture(QLabel* Label, const TDibGraphic& Picture)
{
    // Without the clear, the label would go on showing the picture of the previous source.
    if (Picture.IsEmpty())
        Label->clear();
    else
        Label->setPixmap(QPixmap::fromImage(Picture.ToQImage()));
}

}  // namespace

QColor TdlgEffect::ChannelGutterColor(TAutoLevelColor Channel)
{
    // The channel's value is the index, so the colours must stay in the order red, green, blue.
    static const QColor colours[3] = {QColor(255, 83, 83), QColor(43, 168, 108), QColor(94, 94, 255)};
    return colours[Channel];
}

TdlgEffect::TdlgEffect(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FBefore(std::make_unique<TDibGraphic>()),
      FAfter(std::make_unique<TDibGraphic>()),
      FProcessor(std::make_unique<TEffectProcessor>(nullptr, false))
{
    setObjectName(QStringLiteral("dlgEffect"));
    setWindowTitle(QStringLiteral("Effect"));
    SetFormPosition(this, poScreenCenter);

    imgBefore = NewControl<QLabel>(this, "imgBefore");
    imgBefore->setToolTip(QStringLiteral("before image..."));
    imgAfter = NewControl<QLabel>(this, "imgAfter");
    imgAfter->setToolTip(QStringLiteral("example after effect..."));
    for (QLabel* image : {imgBefore, imgAfter}) {
        // The shape is set before frameWidth is read below, because the width depends on it. A
        // frame of 1 pixel makes the label 2 pixels wider and higher than the preview.
        image->setFrameShape(QFrame::StyledPanel);
        // The whole preview inside the frame.
        image->setFixedSize(PreviewWidth + 2 * image->frameWidth(), PreviewHeight + 2 * image->frameWidth());
        image->setAlignment(Qt::AlignCenter);
    }
    fraHistogram1 = NewControl<TfraHistogram>(this, "fraHistogram1");
    fraHistogram1->setFixedSize(PreviewWidth, PreviewHeight);

    pnlValue = NewControl<QWidget>(this, "pnlValue");
    lblValue = NewControl<QLabel>(pnlValue, "lblValue", QStringLiteral("Value"));
    tbPosition = NewControl<QSlider>(pnlValue, "tbPosition", Qt::Horizontal);
    // Sliders and spin boxes start with different minimums; SetMinValue and SetMaxValue give them
    // the same limits.
    tbPosition->setRange(-100, 100);
    seValue = NewControl<QSpinBox>(pnlValue, "seValue");
    seValue->setRange(0, 100);
    auto* value = new QHBoxLayout(pnlValue);
    value->setContentsMargins(0, 6, 0, 0);
    value->addWidget(lblValue);
    value->addWidget(tbPosition, 1);
    value->addWidget(seValue);

    pnlColors = NewControl<QWidget>(this, "pnlColors");
    auto* colors = new QGridLayout(pnlColors);
    colors->setContentsMargins(0, 6, 0, 0);
    const char* checkNames[3] = {"cbRed", "cbGreen", "cbBlue"};
    const char* checkCaptions[3] = {"Red", "Green", "Blue"};
    const char* barNames[3] = {"tbPositionR", "tbPositionG", "tbPositionB"};
    const char* labelNames[3] = {"lblValueR", "lblValueG", "lblValueB"};
    const char* editNames[3] = {"seValueR", "seValueG", "seValueB"};
    QCheckBox** checks[3] = {&cbRed, &cbGreen, &cbBlue};
    QSlider** bars[3] = {&tbPositionR, &tbPositionG, &tbPositionB};
    QSpinBox** edits[3] = {&seValueR, &seValueG, &seValueB};
    // Each pass stores the new controls in the dialog's members through the pointer tables, so
    // Channel returns usable controls only after this loop. A bar starts disabled to match its
    // unchecked box, and ChannelClick enables it.
    for (int i = 0; i < 3; ++i) {
        *checks[i] = NewControl<QCheckBox>(pnlColors, checkNames[i], QLatin1String(checkCaptions[i]));
        *bars[i] = NewControl<QSlider>(pnlColors, barNames[i], Qt::Horizontal);
        (*bars[i])->setRange(-100, 100);
        (*bars[i])->setEnabled(false);
        *edits[i] = NewControl<QSpinBox>(pnlColors, editNames[i]);
        (*edits[i])->setRange(0, 100);
        colors->addWidget(*checks[i], i, 0);
        colors->addWidget(*bars[i], i, 1);
        colors->addWidget(NewControl<QLabel>(pnlColors, labelNames[i], QStringLiteral("Value")), i, 2);
        colors->addWidget(*edits[i], i, 3);
    }
    colors->setColumnStretch(1, 1);

    actACS = new QAction(QStringLiteral("Pick a color"), this);
    actACS->setIconText(QStringLiteral("Pick..."));
    actACS->setObjectName(QStringLiteral("actACS"));
    actACS->setToolTip(QStringLiteral("select the filter color..."));
    shpColor = NewControl<TColorSwatch>(this, "shpColor");
    shpColor->setCursor(Qt::PointingHandCursor);
    shpColor->setToolTip(QStringLiteral("this is the correction color; click to pick a new color..."));
    shpColor->setFixedSize(24, 24);
    // The same green that SetCorrectionColor shows for a colour not chosen yet.
    shpColor->SetColor(clGreen);
    pbColorPicker = NewControl<QToolButton>(this, "pbColorPicker");
    pbColorPicker->setDefaultAction(actACS);
    pbColorPicker->setAutoRaise(true);
    cbRemember = NewControl<QCheckBox>(this, "cbRemember", QStringLiteral("remember value"));
    cbRemember->setChecked(true);
    pbApply = NewControl<QPushButton>(this, "pbApply", QStringLiteral("Apply"));
    pbApply->setDefault(true);
    actCancel = new QAction(QStringLiteral("Cancel"), this);
    actCancel->setObjectName(QStringLiteral("actCancel"));
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(actCancel);
    Button2 = NewControl<QPushButton>(this, "Button2", QStringLiteral("Cancel"));
    timUpdate = new QTimer(this);
    timUpdate->setObjectName(QStringLiteral("timUpdate"));
    timUpdate->setInterval(UpdateInterval);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(imgBefore);
    pictures->addWidget(imgAfter);
    pictures->addWidget(fraHistogram1);
    // The two panels without spacing between them, so that hiding one takes exactly its height away.
    auto* panels = new QVBoxLayout;
    panels->setSpacing(0);
    panels->addWidget(pnlValue);
    panels->addWidget(pnlColors);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(shpColor);
    buttons->addWidget(pbColorPicker);
    buttons->addWidget(cbRemember);
    buttons->addStretch(1);
    buttons->addWidget(pbApply);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    // The dialog follows the size of its layout, so it shrinks and grows when ShowPanel hides or
    // shows a panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(pictures);
    layout->addLayout(panels);
    layout->addLayout(buttons);

    connect(tbPosition, &QSlider::valueChanged, this, &TdlgEffect::tbPositionChange);
    // The text signal hands over what is being typed, so the handler can pass over a text that is
    // not yet a number.
    connect(seValue, &QSpinBox::textChanged, this, &TdlgEffect::seValueChange);
    seValue->installEventFilter(this);
    // The handlers keep the index by value and look up their controls through Channel when they
    // run.
    for (int i = 0; i < 3; ++i) {
        const TChannel c = Channel(i);
        connect(c.Bar, &QSlider::valueChanged, this, [this, i] { ChannelBarChange(i); });
        connect(c.Edit, &QSpinBox::textChanged, this, [this, i](const QString& Text) { ChannelEditChange(i, Text); });
        connect(c.Check, &QCheckBox::toggled, this, [this, i] { ChannelClick(i); });
    }
    connect(cbRemember, &QCheckBox::clicked, this, &TdlgEffect::cbRememberClick);
    connect(timUpdate, &QTimer::timeout, this, &TdlgEffect::timUpdateTimer);
    connect(actACS, &QAction::triggered, this, &TdlgEffect::actACSExecute);
    connect(actCancel, &QAction::triggered, this, &TdlgEffect::actCancelExecute);
    connect(Button2, &QPushButton::clicked, this, &TdlgEffect::actCancelExecute);
    connect(pbApply, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(shpColor, &TColorSwatch::MouseUp, this, &TdlgEffect::shpColorMouseUp);

    AlphaShow1 = std::make_unique<TAlphaShow>(this);
    AlphaShow1->SetSpeedSetting(asFast);
    AlphaShow1->Loaded();
    // Comes last because it translates the form and hides parts of controls created above.
    FormCreate();
}

TdlgEffect::~TdlgEffect() = default;

TdlgEffect::TChannel TdlgEffect::Channel(int Index) const
{
    // Index runs from 0 to 2; anything but 0 and 1 ends in the blue row.
    switch (Index) {
    case 0: return {cbRed, tbPositionR, seValueR, alcRed};
    case 1: return {cbGreen, tbPositionG, seValueG, alcGreen};
    default: return {cbBlue, tbPositionB, seValueB, alcBlue};
    }
}

void TdlgEffect::FormCreate()
{
    TranslateForm(this);
    fraHistogram1->pnlSelect->hide();
    fraHistogram1->cmbDrawStyle->hide();
    fraHistogram1->lblDrawStyle->hide();
    alEffectsUpdate();
}

void TdlgEffect::showEvent(QShowEvent* Event)
{
    // Runs at each show event, so also when actACSExecute brings the dialog back after a colour
    // pick. Panels and focus are settled before the base class handles the event.
    FormShow();
    TCorvitForm::showEvent(Event);
}

void TdlgEffect::FormShow()
{
    // These two effects work by channel alone: the common value is hidden and all three boxes are
    // checked. Checking a box runs ChannelClick, which enables its bar.
    if (Effect == efSephia || Effect == efColorCorrection) {
        ShowPanel(pnlValue, false);
        setTabOrder(cbRed, tbPositionR);
        cbRed->setFocus();
        SetRedChecked(true);
        SetGreenChecked(true);
        SetBlueChecked(true);
    } else {
        // Limits of 0 and 0 mark an effect without a value, which leaves nothing to set on the
        // panel.
        ShowPanel(pnlValue, !(seValue->minimum() == 0 && seValue->maximum() == 0));
        seValue->setFocus();
    }
    alEffectsUpdate();
}

void TdlgEffect::alEffectsUpdate()
{
    // The colour controls serve automatic colour correction alone. Showing the dialog and setting
    // a source both repeat this check, as Effect may have changed since the constructor ran it.
    const bool correction = Effect == efAutoColorCorrection;
    actACS->setEnabled(correction);
    actACS->setVisible(correction);
    pbColorPicker->setVisible(correction);
    shpColor->setEnabled(correction);
    shpColor->setVisible(correction);
}

void TdlgEffect::ShowPanel(QWidget* Panel, bool Visible)
{
    Panel->setVisible(Visible);
    // Lays the form out again at once instead of at the next layout event, so the fixed size fits
    // the panels straight away.
    layout()->activate();
}

// ---- Setters and getters ------------------------------------------------------------------------------------

void TdlgEffect::SetEffectName(const QString& Name) { setWindowTitle(Name); }

void TdlgEffect::SetMinValue(int Value)
{
    // Qt moves a value that falls outside the new limits, and such a move runs the change
    // handlers. The limits belong before SetValue: with a maximum of 100, a value of 150 is stored
    // as 100.
    for (QSpinBox* edit : {seValue, seValueR, seValueG, seValueB}) edit->setMinimum(Value);
    for (QSlider* bar : {tbPosition, tbPositionR, tbPositionG, tbPositionB}) bar->setMinimum(Value);
}

void TdlgEffect::SetMaxValue(int Value)
{
    for (QSpinBox* edit : {seValue, seValueR, seValueG, seValueB}) edit->setMaximum(Value);
    for (QSlider* bar : {tbPosition, tbPositionR, tbPositionG, tbPositionB}) bar->setMaximum(Value);
}

void TdlgEffect::SetIncrement(int Value)
{
    seValue->setSingleStep(Value);
    for (QSlider* bar : {tbPosition, tbPositionR, tbPositionG, tbPositionB}) {
        bar->setTickInterval(Value);
        bar->setTickPosition(QSlider::TicksBelow);
    }
}

void TdlgEffect::SetValue(int Value)
{
    // Changing the spin box already moves the slider through seValueChange. The slider is still
    // set directly, because a spin box that holds the value already sends no signal.
    seValue->setValue(Value);
    tbPosition->setValue(Value);
}

// The channel setters move the bar alone, and ChannelBarChange carries the value to the spin box.
// The getters read the bar too. A channel that is unchecked loses its value when the common slider
// next moves.
void TdlgEffect::SetRedValue(int Value) { tbPositionR->setValue(Value); }
void TdlgEffect::SetGreenValue(int Value) { tbPositionG->setValue(Value); }
void TdlgEffect::SetBlueValue(int Value) { tbPositionB->setValue(Value); }
void TdlgEffect::SetRedChecked(bool Value) { cbRed->setChecked(Value); }
void TdlgEffect::SetGreenChecked(bool Value) { cbGreen->setChecked(Value); }
void TdlgEffect::SetBlueChecked(bool Value) { cbBlue->setChecked(Value); }

void TdlgEffect::SetRememberValue(bool Value)
{
    // The field is written here because cbRememberClick hangs on clicked, which setChecked does
    // not send.
    RememberValue = Value;
    cbRemember->setChecked(Value);
}

void TdlgEffect::SetChannelsVisible(bool Value)
{
    pnlColors->setEnabled(Value);
    ShowPanel(pnlColors, Value);
}

void TdlgEffect::SetCorrectionColor(TColor Value)
{
    // The value is kept as given even when it counts as not chosen; only the swatch falls back to
    // green. SetSourceImage relies on this to see that the picture's average may still be used.
    FCorrectionColor = Value;
    shpColor->SetColor(IsCorrectionColorChosen(Value) ? Value : clGreen);
}

int TdlgEffect::GetValue() const { return seValue->value(); }
int TdlgEffect::GetRedValue() const { return tbPositionR->value(); }
int TdlgEffect::GetGreenValue() const { return tbPositionG->value(); }
int TdlgEffect::GetBlueValue() const { return tbPositionB->value(); }
bool TdlgEffect::GetRedChecked() const { return cbRed->isChecked(); }
bool TdlgEffect::GetGreenChecked() const { return cbGreen->isChecked(); }
bool TdlgEffect::GetBlueChecked() const { return cbBlue->isChecked(); }
TColor TdlgEffect::GetCorrectionColor() const { return FCorrectionColor; }

// ---- Controls -----------------------------------------------------------------------------------------------

void TdlgEffect::tbPositionChange()
{
    // Unchecked channels follow the common slider and checked ones keep their own value: with red
    // checked at 10, moving to 40 sets green and blue to 40 and leaves red at 10. Slider and spin
    // box set each other without looping, since Qt sends no change signal when the value stays the
    // same.
    const int position = tbPosition->value();
    seValue->setValue(position);
    for (int i = 0; i < 3; ++i)
        if (!Channel(i).Check->isChecked()) Channel(i).Bar->setValue(position);
    UpdatePreview(false);
}

void TdlgEffect::seValueChange(const QString& Text)
{
    // A text rejected here leaves slider and preview as they were until it becomes a number.
    if (!IsValidNumberString(Text, false)) return;
    tbPosition->setValue(seValue->value());
    UpdatePreview(false);
}

void TdlgEffect::ChannelBarChange(int Index)
{
    const TChannel c = Channel(Index);
    c.Edit->setValue(c.Bar->value());
    UpdatePreview(false);
}

void TdlgEffect::ChannelEditChange(int Index, const QString& Text)
{
    if (!IsValidNumberString(Text, false)) return;
    const TChannel c = Channel(Index);
    c.Bar->setValue(c.Edit->value());
    UpdatePreview(false);
}

void TdlgEffect::ChannelClick(int Index)
{
    const TChannel c = Channel(Index);
    QPalette palette = c.Bar->palette();
    // The highlight colour shows the state: the channel's colour when checked, grey when not. An
    // unchecked bar also returns to the common value, so the level set for the channel is gone
    // when the box is checked again.
    if (c.Check->isChecked()) {
        c.Bar->setEnabled(true);
        palette.setColor(QPalette::Highlight, ChannelGutterColor(c.Color));
    } else {
        c.Bar->setEnabled(false);
        palette.setColor(QPalette::Highlight, QColor(128, 128, 128));
        c.Bar->setValue(tbPosition->value());
    }
    c.Bar->setPalette(palette);
    UpdatePreview(false);
}

void TdlgEffect::cbRememberClick() { RememberValue = cbRemember->isChecked(); }

bool TdlgEffect::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == seValue && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Enter in the value field applies the dialog. Moving the focus first makes the spin box
        // take over the typed text before Apply closes the dialog. Returning true ends the key
        // press here, so it cannot go on to press the default button too.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pbApply->setFocus();
            pbApply->click();
            return true;
        }
    }
    return TCorvitForm::eventFilter(Watched, Event);
}

void TdlgEffect::actCancelExecute() { done(mrCancel); }

// QDialog calls this for its own ways of closing, such as the title bar's close button, so they
// end with mrCancel like the Cancel button.
void TdlgEffect::reject() { actCancelExecute(); }

void TdlgEffect::shpColorMouseUp(Qt::MouseButton Button)
{
    // The method is called directly and not through the action, so the action's enabled state has
    // to be tested here.
    if (Button == Qt::LeftButton && actACS->isEnabled()) actACSExecute();
}

// ---- Pictures -----------------------------------------------------------------------------------------------

void TdlgEffect::ShowPictures()
{
    ShowPicture(imgBefore, *FBefore);
    ShowPicture(imgAfter, *FAfter);
}

void TdlgEffect::SetSourceImage(TImageItem* Item)
{
    // The pointer serves as a sign that there is a source; previews start from the small copy in
    // FBefore. A later change of the item's picture therefore shows only after another call.
    FSourceImage = Item;
    FBefore->Clear();
    FAfter->Clear();
    TDibGraphic* picture = Item ? Item->Graphic() : nullptr;
    if (picture && !picture->IsEmpty()) {
        const THourglassScope wait;
        FitPreview(picture, *FBefore);
        // The after picture starts equal to the before picture, so something sensible is shown
        // until the timer has fired and the effect has run.
        FAfter->Assign(FBefore.get());
        UpdatePreview(false);
    }
    ShowPictures();
    fraHistogram1->Graphic = FAfter.get();
    fraHistogram1->UpdateHistogram();
    // A colour the user chose stays; only one not chosen yet takes the picture's average.
    if (Effect == efAutoColorCorrection && !IsCorrectionColorChosen(FCorrectionColor) && !FBefore->IsEmpty())
        SetCorrectionColor(FindAvgImageColor(FBefore.get()));
    alEffectsUpdate();
}

void TdlgEffect::UpdatePreview(bool Now)
{
    // No record, or a record without a picture: nothing to compute (the chart stays cleared).
    if (!FSourceImage || FBefore->IsEmpty()) return;
    // A pending timer is started afresh, so a series of quick changes costs one computation after
    // the last of them. This holds for Now as well: a call with true computes at once only when
    // the timer is stopped.
    if (timUpdate->isActive()) {
        timUpdate->stop();
        timUpdate->start();
        return;
    }
    if (!Now) {
        timUpdate->start();
        return;
    }
    // An effect without a value kind has no step, and the after picture stays as it is.
    const TOwnedPtr<TEffectObject> step = PreviewStep();
    if (!step) return;
    // The effect runs on a fresh copy of the before picture, so repeated previews do not pile up
    // on each other. FAfter is assigned only after the run, which keeps the last good picture if
    // the effect throws.
    const TOwnedPtr<TImageItem> work(NewObject<TImageItem>(nullptr));
    work->Graphic()->Assign(FBefore.get());
    // PreviewRun, when set, takes the place of the dialog's own processor and must leave its
    // result in the work item.
    if (PreviewRun)
        PreviewRun(*step, *work);
    else
        ApplyEffectObject(*step, *work, FProcessor.get());
    FAfter->Assign(work->Graphic());
    ShowPictures();
    fraHistogram1->Graphic = FAfter.get();
    fraHistogram1->UpdateHistogram();
}

TOwnedPtr<TEffectObject> TdlgEffect::PreviewStep() const
{
    const TEffectValueKind* kind = FindEffectValueKind(Effect);
    if (!kind) return {};
    TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
    step->SetEffect(Effect);
    // Sign turns the shown value round where needed: with Sign at -1, a shown 20 goes into the
    // conversion as -20. The kind then decides the stored form.
    step->EffectValue = EffectStoredValue(*kind, Sign * GetValue());
    step->Color = FCorrectionColor;
    for (int i = 0; i < 3; ++i) {
        const TChannel c = Channel(i);
        // Unchecked channels set no level here, although their bars show the common value.
        if (c.Check->isChecked()) step->AutoLevelColors()->SetLevel(c.Color, c.Bar->value());
    }
    return step;
}

void TdlgEffect::timUpdateTimer()
{
    // Must come before the call: UpdatePreview would find the timer active, restart it and return
    // without computing. Stopping also keeps the repeating timer from firing again while the
    // message below is open.
    timUpdate->stop();
    // Caught here because an exception must not leave a slot and pass through Qt's event loop.
    try {
        UpdatePreview(true);
    } catch (const Exception& e) {
        // The after picture stays as it was.
        qCWarning(lcEffects) << "effect preview:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

void TdlgEffect::actACSExecute()
{
    try {
        // PickerFactory, when set, supplies another picker in place of the real window.
        std::unique_ptr<IColorPickerWindow> picker =
            PickerFactory ? PickerFactory(this) : std::make_unique<TPickerWindow>(this);
        // Hidden while the user picks from the screen. QWidget's own setVisible: the dialog's would end
        // its modal loop.
        const bool shown = isVisible();
        QWidget::setVisible(false);
        // Runs on every way out, and on an exception before the catch below, so the dialog is back
        // when the message appears. The picker goes first, so its window is closed before the
        // dialog returns, and the dialog reappears only if it was visible before.
        const auto restore = qScopeGuard([&] {
            picker.reset();
            if (shown) QWidget::setVisible(true);
        });
        // A colour not chosen yet becomes the picture's average first, so that value stands if the
        // picking fails with an exception.
        if (!IsCorrectionColorChosen(FCorrectionColor) && !FBefore->IsEmpty()) SetCorrectionColor(FindAvgImageColor(FBefore.get()));
        SayOnce(QStringLiteral("colorPick"),
                TranslateText(QStringLiteral("Press Esc once you have selected a color from screen.")));
        picker->CloseOnStop(true);
        picker->StartCapture();
        picker->ShowModal();
        SetCorrectionColor(picker->GetColor());
        // Only starts the timer; the preview with the new colour is computed after the dialog is
        // visible again.
        UpdatePreview(false);
    } catch (const Exception& e) {
        qCWarning(lcEffects) << "correction colour pick:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

}  // namespace brs::editors
