/*
 * Edits the settings for reading a RAW picture in a model of its own, FModel. SetImage fills the
 * model from the picture's side file or else from the registry, and ShowSettings puts it into the
 * controls. From then on the controls write into the model at once, except the ICS frame, which
 * Confirm reads on OK before storing the model. Cancel stores nothing. The effect buttons borrow
 * the dialogs of the effect objects and copy values in and out.
 */
#include "dialogRAWSettings.h"

#include "effects/EnRawGr.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"
#include "viewer/uViewerLog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Bars count in tenths, so 20 stands for a setting of 2.0.
constexpr int BarMax = 20;

// Takes a value already multiplied by ten: 12.4 gives 12, 35 gives 20, and NaN or infinity gives
// 0.
int BarPosition(double Value) { return std::clamp(std::isfinite(Value) ? Round(Value) : 0, 0, BarMax); }

// The file may be written: it exists and keeps a write bit.
bool Writable(const QString& FileName)
{
    // One write bit of owner, group or others is enough. It does not tell whether the current user
    // may write, so Confirm still has to expect a failing save.
    constexpr QFileDevice::Permissions writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo info(FileName);
    return info.isFile() && (info.permissions() & writeBits);
}

}  // namespace

TdlgRAWSettings::TdlgRAWSettings(QWidget* Parent) : QDialog(Parent), FModel(NewObject<TRawSettingsModel>())
{
    setObjectName(QStringLiteral("dlgRAWSettings"));
    setWindowTitle(Tr("RAW Settings..."));
    auto* main = new QVBoxLayout(this);
    pcSettings = new QTabWidget(this);
    main->addWidget(pcSettings, 1);

    // Conversion Settings.
    tsConversion = new QWidget;
    auto* grid = new QGridLayout(tsConversion);
    // Makes one row of caption, slider and value label and hands the slider and label back through
    // the reference parameters. The slider must exist before the connect, since the handler copies
    // the pointer.
    auto bar = [&](const QString& Caption, QSlider*& Slider, QLabel*& Value, int Row) {
        auto* label = new QLabel(Caption, tsConversion);
        Slider = new QSlider(Qt::Horizontal, tsConversion);
        Slider->setRange(0, BarMax);
        Value = new QLabel(tsConversion);
        Value->setMinimumWidth(40);
        grid->addWidget(label, Row, 0);
        grid->addWidget(Slider, Row, 1);
        grid->addWidget(Value, Row, 2);
        connect(Slider, &QSlider::valueChanged, this, [this, Slider] { BarChanged(Slider); });
        return label;
    };
    QLabel* gammaValue = nullptr;
    QLabel* gammaCaption = bar(Tr("Gamma"), tbGamma, gammaValue, 0);
    lblGamma = gammaValue;
    // The gamma row is hidden but stays in use: ShowSettings and BarChanged carry the gamma
    // through its slider like the other values.
    for (QWidget* hidden : {static_cast<QWidget*>(gammaCaption), static_cast<QWidget*>(tbGamma), static_cast<QWidget*>(gammaValue)})
        hidden->setVisible(false);
    bar(Tr("Brightness"), tbBrightness, lblBrightnessValue, 1);
    bar(Tr("Red Scale"), tbRedScale, lblRedScaleValue, 2);
    bar(Tr("Green Scale"), tbGreenScale, lblGreenScaleValue, 3);
    bar(Tr("Blue Scale"), tbBlueScale, lblBlueScaleValue, 4);
    tbBrightness->setObjectName(QStringLiteral("tbBrightness"));
    cbAhdInterpolation = new QCheckBox(Tr("Use AHD Interpolation"), tsConversion);
    cbQuickInterpolation = new QCheckBox(Tr("Use Quick Interpolation"), tsConversion);
    cbHalfSize = new QCheckBox(Tr("Use Half Size reading (3x faster then quick)"), tsConversion);
    cbAutoWB = new QCheckBox(Tr("Use Auto White Balance"), tsConversion);
    cbCustomWB = new QCheckBox(Tr("Use Custom Camera White Balance (if available)"), tsConversion);
    // The bars fill rows 0 to 4, the five boxes rows 5 to 9, and the stretch takes row 10.
    int row = 5;
    for (QCheckBox* box : {cbAhdInterpolation, cbQuickInterpolation, cbHalfSize, cbAutoWB, cbCustomWB})
        grid->addWidget(box, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    pcSettings->addTab(tsConversion, Tr("Conversion Settings"));

    // Color Settings.
    tsColor = new QWidget;
    auto* column = new QVBoxLayout(tsColor);
    FICSFrame = EffectEditors().CreateICSSettingsFrame(tsColor);
    // The frame may be null, so ShowSettings and Confirm test it too.
    if (FICSFrame) column->addWidget(FICSFrame->Widget());
    auto* settings = new QGridLayout;
    auto button = [&](QWidget* Caption, QPushButton*& Button, int Row) {
        Button = new QPushButton(Tr("settings"), tsColor);
        settings->addWidget(Caption, Row, 0);
        settings->addWidget(Button, Row, 1);
    };
    button(new QLabel(Tr("Color Balance"), tsColor), pbColorBalance, 0);
    button(new QLabel(Tr("Brightness"), tsColor), pbBrightness, 1);
    cbLevels = new QCheckBox(Tr("Levels"), tsColor);
    button(cbLevels, pbLevels, 2);
    cbReduceColorBleeding = new QCheckBox(Tr("Reduce color bleeding"), tsColor);
    button(cbReduceColorBleeding, pbReduceColorBleeding, 3);
    column->addLayout(settings);
    column->addStretch(1);
    pcSettings->addTab(tsColor, Tr("Color Settings"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(Tr("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Tr("Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TdlgRAWSettings::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Quick and AHD interpolation exclude each other, but both may be off. clicked is not emitted
    // by setChecked, so clearing the other box does not call its handler; the other setting is
    // therefore cleared here along with the box.
    connect(cbQuickInterpolation, &QCheckBox::clicked, this, [this](bool On) {
        Settings()->QuickInterpolation = On;
        if (On && Settings()->AhdInterpolation) {
            Settings()->AhdInterpolation = false;
            cbAhdInterpolation->setChecked(false);
        }
    });
    connect(cbAhdInterpolation, &QCheckBox::clicked, this, [this](bool On) {
        Settings()->AhdInterpolation = On;
        if (On && Settings()->QuickInterpolation) {
            Settings()->QuickInterpolation = false;
            cbQuickInterpolation->setChecked(false);
        }
    });
    connect(cbHalfSize, &QCheckBox::clicked, this, [this](bool On) { Settings()->HalfSize = On; });
    connect(cbAutoWB, &QCheckBox::clicked, this, [this](bool On) { Settings()->AutoWB = On; });
    connect(cbCustomWB, &QCheckBox::clicked, this, [this](bool On) { Settings()->CustomWB = On; });
    connect(cbLevels, &QCheckBox::clicked, this, [this](bool On) {
        Settings()->UseLevels = On;
        pbLevels->setEnabled(On);
    });
    connect(cbReduceColorBleeding, &QCheckBox::clicked, this, [this](bool On) { Settings()->ReduceColorBleeding = On; });
    connect(pbColorBalance, &QPushButton::clicked, this, &TdlgRAWSettings::ColorBalanceSettings);
    connect(pbBrightness, &QPushButton::clicked, this, &TdlgRAWSettings::BrightnessSettings);
    connect(pbLevels, &QPushButton::clicked, this, &TdlgRAWSettings::LevelsSettings);
    connect(pbReduceColorBleeding, &QPushButton::clicked, this, &TdlgRAWSettings::ColorBleedingSettings);
}

TdlgRAWSettings::~TdlgRAWSettings() = default;

// Ask for this anew instead of keeping the pointer: SetImage may replace FModel, and the old
// settings go with it.
TRawSettings* TdlgRAWSettings::Settings() const { return FModel->Settings(); }

// The dialog keeps the plain pointer, so Image must outlive its use here. Null leaves the model
// and the controls as they are.
void TdlgRAWSettings::SetImage(TImageItem* Image)
{
    FImage = Image;
    if (!FImage) return;
    pcSettings->setCurrentWidget(tsColor);
    const QString name = FImage->FileName;
    const QString suffix = QFileInfo(name).suffix();
    // For "shot.raw" the title begins with ".raw"; once a side file has been read, it begins with
    // the whole name "shot.raw" instead.
    setWindowTitle((suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix) + QStringLiteral(" - ") + Tr("RAW Settings..."));
    const TRawGraphic::TSettingsPlace place = TRawGraphic::RawSettingsPlace(name);
    FFromSideFile = false;
    // A side file is looked for when the picture's medium is loaded; otherwise the registry is
    // used directly.
    if (FImage->MediumLoaded() && QFileInfo(place.SideFile).isFile()) {
        try {
            FModel->Load(place.SideFile, false);
            FFromSideFile = true;
            setWindowTitle(QFileInfo(name).fileName() + QStringLiteral(" - ") + Tr("RAW Settings..."));
        } catch (const Exception& e) {
            // As the reader does: a damaged side file counts as none.
            qCWarning(lcViewer) << "the RAW settings" << place.SideFile << "cannot be read:" << e.Message();
            // A failed load may have filled part of the model, so a new one takes its place.
            // FFromSideFile is still false then, and the registry gets its turn below.
            FModel.reset(NewObject<TRawSettingsModel>());
        }
    }
    if (!FFromSideFile) {
        const QString defaults = FModel->AsString();
        // The model's own text is the default, so a missing entry leaves the settings at the
        // values they have.
        const QString text = ReadFromRegistry(place.Section, place.Key, defaults).ToString();
        try {
            FModel->FromString(text);
        } catch (const Exception& e) {
            qCWarning(lcViewer) << "the stored RAW settings of" << place.Section << "cannot be read:" << e.Message();
            FModel.reset(NewObject<TRawSettingsModel>());
        }
    }
    ShowSettings();
}

void TdlgRAWSettings::ShowSettings()
{
    TRawSettings* s = Settings();
    // While this is set BarChanged returns at once, so half-shown bars cannot write back into the
    // settings. The check boxes need no such guard, as they listen to clicked.
    FUpdating = true;
    cbAhdInterpolation->setChecked(s->AhdInterpolation);
    cbQuickInterpolation->setChecked(s->QuickInterpolation);
    cbHalfSize->setChecked(s->HalfSize);
    cbAutoWB->setChecked(s->AutoWB);
    cbCustomWB->setChecked(s->CustomWB);
    // These last to the end of the method, so the bars' handlers run just where they are called by
    // hand below.
    const QSignalBlocker b1(tbGamma), b2(tbBrightness), b3(tbRedScale), b4(tbGreenScale), b5(tbBlueScale);
    // The gamma bar runs backwards: a gamma of 0.6 is 6 tenths and stands at position 14, and
    // BarChanged turns 14 back into (20 - 14) / 10 = 0.6.
    tbGamma->setValue(std::clamp(BarMax - BarPosition(double(s->Gamma) * 10), 0, BarMax));
    tbBrightness->setValue(BarPosition(double(s->Brightness) * 10));
    tbRedScale->setValue(BarPosition(double(s->RedScale) * 10));
    tbGreenScale->setValue(BarPosition(double(s->GreenScale) * 10));
    tbBlueScale->setValue(BarPosition(double(s->BlueScale) * 10));
    // Has to be cleared before the loop below, or BarChanged would return without setting a label.
    FUpdating = false;
    if (FICSFrame) {
        FICSFrame->SetSettings(*s->ICMSettings());
        FICSFrame->HideTarget();
    }
    // The values go back from the bars: tenths, 0 to 2.
    for (QSlider* bar : {tbGamma, tbBrightness, tbRedScale, tbGreenScale, tbBlueScale}) BarChanged(bar);
    cbLevels->setChecked(s->UseLevels);
    cbReduceColorBleeding->setChecked(s->ReduceColorBleeding);
    pbLevels->setEnabled(s->UseLevels);
}

// Finds the setting by comparing the slider's pointer, then updates the value label: position 12
// stores 1.2 and shows "1.20".
void TdlgRAWSettings::BarChanged(QSlider* Bar)
{
    if (FUpdating) return;
    TRawSettings* s = Settings();
    const float value = float(Bar->value()) / 10;
    QLabel* label = nullptr;
    if (Bar == tbGamma) {
        s->Gamma = float(BarMax - Bar->value()) / 10;
        label = lblGamma;
        label->setText(QString::number(double(s->Gamma), 'f', 2));
        // Leaves early because value below is the position without the reversal, which would be
        // wrong for gamma.
        return;
    }
    if (Bar == tbBrightness) s->Brightness = value, label = lblBrightnessValue;
    else if (Bar == tbRedScale) s->RedScale = value, label = lblRedScaleValue;
    else if (Bar == tbGreenScale) s->GreenScale = value, label = lblGreenScaleValue;
    else if (Bar == tbBlueScale) s->BlueScale = value, label = lblBlueScaleValue;
    if (label) label->setText(QString::number(double(value), 'f', 2));
    Bar->setToolTip(QString::number(double(value), 'f', 2));
}

void TdlgRAWSettings::ColorBalanceSettings()
{
    // Without an effect list, or without this effect in it, the button does nothing. The other
    // effect buttons look up their effect the same way.
    TEffectObject* effect = AllEffects() ? AllEffects()->FindEffect(efColorCorrection) : nullptr;
    if (!effect) return;
    // The effect object carries the values: the current setting goes in, its dialog edits it, and
    // the result is taken back if the dialog was confirmed. On cancel the settings keep their
    // values.
    effect->SetAutoLevelColors(Settings()->ColorBalance());
    if (!effect->AskEffectProps(FImage, false)) return;
    Settings()->SetColorBalance(effect->AutoLevelColors());
}

void TdlgRAWSettings::BrightnessSettings()
{
    TEffectObject* effect = AllEffects() ? AllEffects()->FindEffect(efBrightness) : nullptr;
    if (!effect) return;
    effect->EffectValue = Settings()->AfterBrightness;
    if (!effect->AskEffectProps(FImage, false)) return;
    // The effect's value is rounded to a whole number on the way back into the setting.
    Settings()->AfterBrightness = Round(effect->EffectValue);
}

void TdlgRAWSettings::LevelsSettings()
{
    TEffectObject* effect = AllEffects() ? AllEffects()->FindEffect(efAutoLevels) : nullptr;
    if (!effect) return;
    // Levels consist of colors and a value, so both go in before the dialog and both come back
    // after it.
    effect->SetAutoLevelColors(Settings()->LevelsColors());
    effect->EffectValue = Settings()->LevelsValue;
    if (!effect->AskEffectProps(FImage, false)) return;
    Settings()->SetLevelsColors(effect->AutoLevelColors());
    Settings()->LevelsValue = Round(effect->EffectValue);
}

void TdlgRAWSettings::ColorBleedingSettings()
{
    TEffectObject* effect = AllEffects() ? AllEffects()->FindEffect(efAutoColorCorrection) : nullptr;
    if (!effect) return;
    effect->EffectValue = Settings()->ColorBleedingValue;
    if (!effect->AskEffectProps(FImage, false)) return;
    Settings()->ColorBleedingValue = Round(effect->EffectValue);
    Settings()->ColorBleedingColor = int(effect->Color);
}

// Stores the model in up to two places and closes the dialog. Without a picture there is no place
// to store to, and the settings just stay in the model.
void TdlgRAWSettings::Confirm()
{
    // The frame does not report its changes as they happen, so its values must be fetched before
    // the model is written.
    if (FICSFrame) FICSFrame->GetSettings(*Settings()->ICMSettings());
    if (FImage) {
        const TRawGraphic::TSettingsPlace place = TRawGraphic::RawSettingsPlace(FImage->FileName);
        // The side file is written when the picture's medium is loaded and the picture file itself
        // has a write bit.
        if (FImage->MediumLoaded() && Writable(FImage->FileName)) {
            try {
                FModel->Save(place.SideFile, false);
            } catch (const Exception& e) {
                qCWarning(lcViewer) << "the RAW settings" << place.SideFile << "were not written:" << e.Message();
            }
        }
        // Written whether or not the side file was, so the settings are still kept when that save
        // fails or is skipped. The next SetImage prefers a readable side file and falls back to
        // this entry.
        WriteToRegistry(place.Section, place.Key, FModel->AsString());
    }
    accept();
}

}  // namespace brs
