// TdlgCanvasSize: the "Canvas Size..." dialog: the new canvas width and height (2..999999), the
// background colour and the anchor direction. The caller sets and reads the controls directly.
#pragma once

#include "ColorList.h"
#include "uSettingsDialog.h"
#include "ufWindDirection.h"

#include <QSpinBox>

namespace brs::editors {

// An integer spin edit whose text below the minimum (or above the maximum) ends as that limit when editing
// finishes, instead of falling back to the value before.
class TRangeSpinEdit : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

protected:
    void fixup(QString& Input) const override;
};

class TdlgCanvasSize : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgCanvasSize(QWidget* Owner = nullptr);

    TRangeSpinEdit* seWidth;
    TRangeSpinEdit* seHeight;
    TColorList* cmbColor;
    TfraWindDirection* fraWindDirection1;
};

}  // namespace brs::editors
