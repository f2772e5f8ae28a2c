// TdlgRAWSettings ("RAW Settings..."): the development settings of the RAW image shown in the viewer. They
// start from the image's side file (".KVRAW" beside it), else from the values stored for its extension, and
// on OK are written to both: the side file where the medium is present and the file may be written, the
// stored value in any case, so that the next image of its kind starts from them.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;

namespace brs {

class IICSSettingsFrame;
class TImageItem;
class TRawSettings;
class TRawSettingsModel;

class TdlgRAWSettings : public QDialog {
public:
    explicit TdlgRAWSettings(QWidget* Parent = nullptr);
    ~TdlgRAWSettings() override;

    // The image whose settings are edited (not owned); the controls take its settings.
    void SetImage(TImageItem* Image);
    TImageItem* Image() const { return FImage; }
    TRawSettings* Settings() const;
    // Whether the settings came from the image's side file.
    bool FromSideFile() const { return FFromSideFile; }
    // OK: the settings written to the side file and the settings store, and the dialog closed.
    void Confirm();

    QTabWidget* pcSettings;
    QWidget* tsConversion;
    QWidget* tsColor;
    QSlider* tbGamma;
    QLabel* lblGamma;
    QSlider* tbBrightness;
    QSlider* tbRedScale;
    QSlider* tbGreenScale;
    QSlider* tbBlueScale;
    QLabel* lblBrightnessValue;
    QLabel* lblRedScaleValue;
    QLabel* lblGreenScaleValue;
    QLabel* lblBlueScaleValue;
    QCheckBox* cbAhdInterpolation;
    QCheckBox* cbQuickInterpolation;
    QCheckBox* cbHalfSize;
    QCheckBox* cbAutoWB;
    QCheckBox* cbCustomWB;
    QPushButton* pbColorBalance;
    QPushButton* pbBrightness;
    QCheckBox* cbLevels;
    QPushButton* pbLevels;
    QCheckBox* cbReduceColorBleeding;
    QPushButton* pbReduceColorBleeding;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // The colour-management frame of the editors; none when they are not installed.
    IICSSettingsFrame* fraICSSettings() const { return FICSFrame.get(); }

private:
    void ShowSettings();
    void BarChanged(QSlider* Bar);
    void ColorBalanceSettings();
    void BrightnessSettings();
    void LevelsSettings();
    void ColorBleedingSettings();

    TOwnedPtr<TRawSettingsModel> FModel;
    TImageItem* FImage = nullptr;
    std::unique_ptr<IICSSettingsFrame> FICSFrame;
    bool FFromSideFile = false;
    bool FUpdating = false;
};

}  // namespace brs
