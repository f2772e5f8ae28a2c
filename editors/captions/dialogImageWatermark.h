// TdlgImageWatermark: the "Image Watermark" dialog, the modal host of TfraWatermark. The caller assigns into
// GetWatermark (the frame's copy), may give a sample, shows the dialog and assigns from the copy after OK;
// showing fills the frame.
#pragma once

#include "ufWatermark.h"

#include "editors/uSettingsDialog.h"

namespace brs::editors {

class TdlgImageWatermark : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgImageWatermark(QWidget* Owner = nullptr);
    ~TdlgImageWatermark() override;

    TImageWatermark* GetWatermark() const { return fraWatermark1->Watermark(); }
    void SetSampleImage(TGraphic* Picture) { fraWatermark1->SetSampleImage(Picture); }

    TfraWatermark* fraWatermark1;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs::editors
