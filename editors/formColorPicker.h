// TfrmColorPicker: the "Color Picker" window around TfraColorPicker. It passes the frame's stop on through its
// own OnStop and, when asked to, closes itself then; hiding or closing it stops capturing.
#pragma once

#include "ufColorPicker.h"

#include "foundation/gui/uCorvitForm.h"

namespace brs::editors {

class TfrmColorPicker : public TCorvitForm {
    Q_OBJECT

public:
    explicit TfrmColorPicker(QWidget* Owner = nullptr);

    TColor GetColor() const { return fraColorPicker1->Color(); }
    void SetOnColorChange(std::function<void(QObject* Sender)> Handler);
    void StartCapture() { fraColorPicker1->actStartExecute(); }
    void CloseOnStop(bool Value) { FCloseOnStop = Value; }

    std::function<void(QObject* Sender)> OnStop;

    TfraColorPicker* fraColorPicker1;

protected:
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    void FormHide();
    void FrameStopped();

    bool FCloseOnStop = false;
    bool FHiding = false;
};

}  // namespace brs::editors
