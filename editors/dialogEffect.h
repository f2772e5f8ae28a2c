// TdlgEffect: the dialog that edits the value of one value effect: a single signed value, three per-channel
// levels, or both, with a before picture, a live after picture of the effect on a 200 x 150 copy, the after
// picture's histogram, a "remember value" switch and, for the automatic colour correction, the correction
// colour with a screen colour picker. The caller sets it up through the setters, shows it modally and reads
// the getters back after "Apply" (mrOk). The after picture is recomputed 100 ms after the last change.
#pragma once

#include "transforms/QelEnTransf.h"
#include "foundation/gui/uAlphaShow.h"
#include "foundation/gui/uCorvitForm.h"
#include "model/uWallSched_Effects.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;

namespace brs {
class TDibGraphic;
class TEffectObject;
class TEffectProcessor;
class TImageItem;
}  // namespace brs

namespace brs::editors {

class TColorSwatch;
class TfraHistogram;

// The screen colour picker as the dialog drives it: set to close when capturing stops, capturing started,
// shown modally, its colour read.
class IColorPickerWindow {
public:
    virtual ~IColorPickerWindow() = default;
    virtual void CloseOnStop(bool Value) = 0;
    virtual void StartCapture() = 0;
    virtual TModalResult ShowModal() = 0;
    virtual TColor GetColor() const = 0;
};
// Makes the picker window owned by Owner; unset, the "Color Picker" window (TfrmColorPicker).
using TColorPickerFactory = std::function<std::unique_ptr<IColorPickerWindow>(QWidget* Owner)>;

class TdlgEffect : public TCorvitForm {
    Q_OBJECT

public:
    // The size of the before and after pictures.
    static constexpr int PreviewWidth = 200, PreviewHeight = 150;
    // The wait after the last change before the after picture is computed, in milliseconds.
    static constexpr int UpdateInterval = 100;
    // The gutter colours of the checked channel track bars.
    static QColor ChannelGutterColor(TAutoLevelColor Channel);

    explicit TdlgEffect(QWidget* Owner = nullptr);
    ~TdlgEffect() override;

    // ---- State the caller writes directly ----
    TEffect Effect = efNone;
    int Sign = 1;  // multiplies the shown value in the preview and when the caller reads it back
    bool RememberValue = true;

    // ---- Setters ----
    void SetEffectName(const QString& Name);
    // Range and step of the value and the three channel spin edits and track bars.
    void SetMinValue(int Value);
    void SetMaxValue(int Value);
    void SetIncrement(int Value);
    void SetValue(int Value);
    void SetRedValue(int Value);
    void SetGreenValue(int Value);
    void SetBlueValue(int Value);
    void SetRedChecked(bool Value);
    void SetGreenChecked(bool Value);
    void SetBlueChecked(bool Value);
    void SetRememberValue(bool Value);
    // Shows and enables the channel panel; hiding it shrinks the dialog by the panel's height.
    void SetChannelsVisible(bool Value);
    // -1: not chosen yet.
    void SetCorrectionColor(TColor Value);
    // The record whose picture the previews show (none: both pictures empty, the chart cleared); not owned.
    // The before picture is the record's picture fitted proportionally into 200 x 150, the record unchanged.
    // For the automatic colour correction a colour not chosen yet (-1) becomes the before picture's average.
    void SetSourceImage(TImageItem* Item);

    // ---- Getters ----
    int GetValue() const;
    int GetRedValue() const;
    int GetGreenValue() const;
    int GetBlueValue() const;
    bool GetRedChecked() const;
    bool GetGreenChecked() const;
    bool GetBlueChecked() const;
    TColor GetCorrectionColor() const;

    // The pictures.
    const TDibGraphic& BeforePicture() const { return *FBefore; }
    const TDibGraphic& AfterPicture() const { return *FAfter; }
    // The step the preview runs: the dialog's value as a step of its kind would store it (the value times
    // Sign through the kind's scale, the checked channels' levels, the correction colour). Unset, it runs
    // through ApplyEffectObject on a processor of the dialog's own without model and undo, so the after
    // picture is what the applied step gives; tests install their own.
    using TPreviewRun = std::function<void(TEffectObject& Step, TImageItem& Item)>;
    TPreviewRun PreviewRun;
    // The processor the preview runs on (tests fix its noise seed).
    TEffectProcessor& PreviewProcessor() const { return *FProcessor; }
    TColorPickerFactory PickerFactory;

    // Every control change calls it with Now false: the computation then waits for the timer; with Now true
    // it runs at once. A kind without a value row has no preview (the after picture stays). Errors of the
    // operation pass on.
    void UpdatePreview(bool Now);
    // The screen colour pick of the correction colour; its errors are shown and logged.
    void actACSExecute();
    // Closes with mrCancel.
    void actCancelExecute();

    QLabel* imgBefore;
    QLabel* imgAfter;
    TfraHistogram* fraHistogram1;
    QWidget* pnlValue;
    QLabel* lblValue;
    QSlider* tbPosition;
    QSpinBox* seValue;
    QWidget* pnlColors;
    QCheckBox* cbRed;
    QCheckBox* cbGreen;
    QCheckBox* cbBlue;
    QSlider* tbPositionR;
    QSlider* tbPositionG;
    QSlider* tbPositionB;
    QSpinBox* seValueR;
    QSpinBox* seValueG;
    QSpinBox* seValueB;
    TColorSwatch* shpColor;
    QToolButton* pbColorPicker;
    QAction* actACS;
    QAction* actCancel;
    QCheckBox* cbRemember;
    QPushButton* pbApply;
    QPushButton* Button2;
    QTimer* timUpdate;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TChannel {
        QCheckBox* Check;
        QSlider* Bar;
        QSpinBox* Edit;
        TAutoLevelColor Color;
    };
    TChannel Channel(int Index) const;

    void FormCreate();
    void FormShow();
    void alEffectsUpdate();
    void tbPositionChange();
    void seValueChange(const QString& Text);
    void ChannelBarChange(int Index);
    void ChannelEditChange(int Index, const QString& Text);
    void ChannelClick(int Index);
    void cbRememberClick();
    void timUpdateTimer();
    void shpColorMouseUp(Qt::MouseButton Button);
    void ShowPictures();
    // The dialog's value as a fresh step of the dialog's kind; none for a kind without a value row.
    TOwnedPtr<TEffectObject> PreviewStep() const;
    // The channel panel shown or hidden, the dialog's height following it.
    void ShowPanel(QWidget* Panel, bool Visible);

    TImageItem* FSourceImage = nullptr;
    std::unique_ptr<TDibGraphic> FBefore;
    std::unique_ptr<TDibGraphic> FAfter;
    std::unique_ptr<TEffectProcessor> FProcessor;
    std::unique_ptr<TAlphaShow> AlphaShow1;
    TColor FCorrectionColor = TColor(-1);
};

}  // namespace brs::editors
