// TdlgDynamicRange ("Dynamic Range Increase Filter (DRI)"): collects a dark and a light version of a picture
// (from files, or both from one picture), darkens or lightens them, sets the merge's intensity (the mask's
// threshold), spread (its blur radius) and order, and previews the merge live. The viewer's Dynamic Range
// command opens it on the shown picture as the dark version and merges into the picture on OK.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace brs {

class TEffectProcessor;
class TImageItem;
class TOpenDialog;
class TResizeSettings;
class TSectionPanel;

class TdlgDynamicRange : public QDialog {
public:
    static constexpr int PreviewWidth = 298, PreviewHeight = 223;
    static constexpr int RefreshDelay = 100;  // ms after the last slider move
    // The sections and items of the settings panel.
    enum { secHidden, secLoading, secCustomize, secSettings };
    enum { itDark, itLight, itSeparator, itSingle };
    enum { itDarken, itLighten };

    explicit TdlgDynamicRange(QWidget* Parent = nullptr);
    ~TdlgDynamicRange() override;

    TImageItem* DarkVersion() const { return FDark.get(); }
    TImageItem* LightVersion() const { return FLight.get(); }
    TImageItem* PreviewResult() const { return FPreview.get(); }
    // The mask's threshold: the intensity slider's position (0 to 220).
    int Intensity() const;
    void SetIntensity(int Value);
    // The mask's blur radius: the spread slider's position div 10 (0 to 20).
    int Spread() const;
    void SetSpread(double Value);
    bool Reversed() const;
    void SetReversed(bool Value);

    // Both versions hold pictures: OK may merge them.
    bool BothLoaded() const;
    // The versions into their pictures, the preview merged when both are there, the enabling rules.
    void RefreshPreview();
    // The panel's items.
    void SelectDarkVersion();
    void SelectLightVersion();
    void UseSingleVersion();
    void DarkenDarkVersion();
    void LightenLightVersion();
    // How many previews were merged (tests).
    int PreviewCount() const { return FPreviewCount; }

    TSectionPanel* pnlSettings;
    QSlider* tbPosition;
    QSlider* tbBlur;
    QCheckBox* cbReversed;
    QLabel* imgDark;
    QLabel* imgLight;
    QLabel* imgPreview;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TOpenDialog* OpenPictureDialog;
    QTimer* timRefresh;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ItemClicked(TPersistent* Sender, int Section, int Item);
    void SliderMoved();
    void UpdateEnabling();
    // A chosen picture file into Version (its graphic loaded again); false when none was chosen.
    bool LoadVersion(TImageItem* Version, const QString& Title);
    static void ShowPicture(QLabel* Label, TImageItem* Item);
    void MakePreview(TImageItem* Version, TImageItem* Preview);

    std::unique_ptr<TEffectProcessor> FProcessor;
    TOwnedPtr<TImageItem> FDark, FLight, FDarkPreview, FLightPreview, FPreview;
    TOwnedPtr<TResizeSettings> FPreviewSize;
    int FPreviewCount = 0;
};

}  // namespace brs
