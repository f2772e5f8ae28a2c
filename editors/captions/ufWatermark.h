// TfraWatermark: the editor of one picture watermark (TImageWatermark): the picture, its position with
// offsets, rotation and the watermark, relative-size and enabled switches, with a preview of the watermark
// applied to a 320 x 240 sample. The frame owns the copy it edits, whose reference size is the preview's at
// construction and every time it is shown; every edit writes the copy at once and draws the preview again.
// The opacity is not edited here.
#pragma once

#include "OverlayPosition.h"

#include "model/uWallSched_Watermarks.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

namespace brs::editors {

class TfraWatermark : public QWidget {
    Q_OBJECT

public:
    explicit TfraWatermark(QWidget* Parent = nullptr);
    ~TfraWatermark() override;

    TImageWatermark* Watermark() const { return FWatermark.get(); }
    bool SampleGiven() const { return FSample.Given(); }

    void ApplyOffsetLimits();
    // Sets the reference size to the preview's, fills every control from the watermark and draws the preview.
    void ShowWatermark();
    // A picture of positive size, fitted to the preview, becomes the sample; anything else: the built-in one.
    void SetSampleImage(TGraphic* Picture);
    void UpdatePreview();
    // Asks for a picture file; on OK the resource loads it and the watermark is shown again.
    void LoadWatermarkClick();

    QLabel* ImageWatermark;
    QToolButton* pbLoadWatermark;
    TOverlayPosition* fraPosition;
    QCheckBox* cbWatermarked;
    QCheckBox* cbRelativeSizes;
    QCheckBox* cbEnabled;
    QLabel* imgSample;

private:
    void ShowPicture();

    TOwnedPtr<TImageWatermark> FWatermark;
    TOverlaySample FSample;
    bool FUpdating = false;
};

}  // namespace brs::editors
