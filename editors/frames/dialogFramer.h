// TdlgFramer: the "Frame..." dialog, the modal host of TfraFraming. The caller assigns the layer into
// GetFramer before showing and reads it back after OK; showing fills the controls.
#pragma once

#include "editors/uSettingsDialog.h"
#include "ufFraming.h"

namespace brs::editors {

class TdlgFramer : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgFramer(QWidget* Owner = nullptr);

    TFramer* GetFramer() const { return fraFraming1->Framer(); }
    TDibGraphic* GetSampleBitmap() const { return fraFraming1->SampleBitmap(); }
    void SetTexturesFolder(const QString& Folder) { fraFraming1->LoadTextures(Folder); }
    void SetMasksFolder(const QString& Folder) { fraFraming1->LoadMasks(Folder); }

    void setVisible(bool Visible) override;

    TfraFraming* fraFraming1;
};

}  // namespace brs::editors
