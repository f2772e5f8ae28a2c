// TResizeForm: the modal "Resize" dialog around TfraResize. The caller assigns into GetResizeSettings,
// shows the dialog and, on OK, assigns the object back; OK is taken only when the frame validates, and
// then, in proportional mode, the height follows the longest side shown.
#pragma once

#include "ufResize.h"
#include "uSettingsDialog.h"

namespace brs::editors {

class TResizeForm : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TResizeForm(QWidget* Owner = nullptr);

    TResizeSettings* GetResizeSettings() const { return fraResize->Settings(); }

    TfraResize* fraResize;

protected:
    void showEvent(QShowEvent* Event) override;
    void OkBtnClick() override;
};

}  // namespace brs::editors
