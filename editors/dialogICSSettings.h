// TdlgICSSettings: the "ICC/ICM Conversion Settings..." dialog, the modal host of TfraICSSettings. The caller
// assigns into GetSettings (the frame's settings), shows the dialog and assigns back on OK; showing lists the
// profiles and fills the frame.
#pragma once

#include "ufICSSettings.h"
#include "uSettingsDialog.h"

namespace brs::editors {

class TdlgICSSettings : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgICSSettings(QWidget* Owner = nullptr);
    ~TdlgICSSettings() override;

    TICSSettings* GetSettings() const { return fraICSSettings1->Settings(); }

    TfraICSSettings* fraICSSettings1;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs::editors
