// TfraResize: the editor of one TResizeSettings, which the frame owns: the target width and height with
// their display units, the resolution with its unit, proportional (longest side) or free resizing, and the
// options. Every change is written into the settings at once; ShowSettings fills the controls and Validate
// checks the size fields.
//
// Size texts use the decimal separator of the program's format settings. In proportional mode only the
// longest side is shown: the hidden height is neither validated nor kept apart (it follows the width).
#pragma once

#include "model/uWallSched_Settings.h"

#include <QFrame>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace brs::editors {

class TfraResize : public QFrame {
    Q_OBJECT

public:
    explicit TfraResize(QWidget* Parent = nullptr);
    ~TfraResize() override;

    TResizeSettings* Settings() const { return FSettings.get(); }

    // Fills every control from the settings; writes nothing into them.
    void ShowSettings();
    // True while updating; otherwise whether the width (and, in free mode, the height) is a number of at
    // least 0.001 that names at least one whole pixel and no more than the settings hold. A failing field is
    // reported through the dialog service and gets the focus.
    bool Validate();
    // Proportional mode: Height takes Width, the one size that mode shows.
    void ApplyLongestSide();

    // The number of a size text (the program's decimal separator); false when it is none.
    static bool SizeValue(const QString& Text, double& Value);
    // The text of a display value: the shortest decimal text of it at three decimals.
    static QString SizeText(double Value);

    QLabel* lblWidth;
    QLineEdit* dfWidth;
    QComboBox* cmbWidthUnit;
    QLabel* lblHeight;
    QLineEdit* dfHeight;
    QComboBox* cmbHeightUnit;
    QLabel* lblResolution;
    QDoubleSpinBox* seResolution;
    QComboBox* cmbResolutionUnit;
    QCheckBox* cbProportional;
    QGroupBox* gbOptions;
    QCheckBox* cbEnlargeSmaller;
    QCheckBox* cbInterpolated;
    QWidget* pnlFilter;
    QLabel* lblFilter;
    QComboBox* cmbFilter;
    QCheckBox* cbMaintainRatio;

private:
    void dfWidthChange();
    void dfHeightChange();
    void cmbWidthUnitChange();
    void cmbHeightUnitChange();
    void seResolutionChange();
    void cmbResolutionUnitChange();
    void cbProportionalClick();
    void cbInterpolatedClick();
    void cmbFilterChange();
    void cbMaintainRatioClick();
    void cbEnlargeSmallerClick();

    void ProportionalLayout();
    void ShowFilterPanel();
    void ShowSizes();
    // The text of a display value; empty when the settings give none.
    QString DisplayText(double (TResizeSettings::*Value)() const) const;
    std::optional<int> FieldPixels(const QLineEdit* Field, TSizeUnit Unit) const;
    bool CheckField(QLineEdit* Field, TSizeUnit Unit, const QString& Message);

    std::unique_ptr<TResizeSettings> FSettings;
    bool FUpdating = false;
};

}  // namespace brs::editors
