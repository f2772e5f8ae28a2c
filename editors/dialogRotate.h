// TdlgRotate: the "Free Rotate" dialog: 90, 180, 270 degrees or a custom angle, clockwise or counter-
// clockwise. Its choices live in the settings section "Rotate": read when the dialog is made, written when
// it goes (after OK and Cancel alike), so the next one opens with the last choices.
#pragma once

#include "uSettingsDialog.h"

class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;

namespace brs::editors {

class TdlgRotate : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgRotate(QWidget* Owner = nullptr);
    // Writes the six settings from the controls.
    ~TdlgRotate() override;

    // The checked preset or the custom angle (0 when nothing is checked), negative for counter-clockwise.
    double GetAngle() const;
    // Left for a negative angle; the preset equal to the signed angle, else "Custom"; the custom spin edit
    // takes the absolute value.
    void SetAngle(double Angle);

    // The direction radio index: 0 right, 1 left.
    int DirectionIndex() const;
    void SetDirectionIndex(int Index);

    QRadioButton* rb90;
    QRadioButton* rb180;
    QRadioButton* rb270;
    QRadioButton* rbCustom;
    QDoubleSpinBox* seCustom;
    QGroupBox* rgDirection;
    QRadioButton* rbRight;
    QRadioButton* rbLeft;

private:
    void ReadSettings();
    void WriteSettings() const;
    void ShowCustom();
};

}  // namespace brs::editors
