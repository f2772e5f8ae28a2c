// TdlgRotate: the "Free Rotate" dialog: 90, 180, 270 degrees or a custom angle, clockwise or counter-
// clockwise. Its choices live in the settings section "Rotate": read when the dialog is made, written when
// it goes (after OK and Cancel alike), so the next one opens with the last choices. A dialog showing no
// choice (an angle of whole turns) keeps the stored presets.
#pragma once

#include "uSettingsDialog.h"

class QButtonGroup;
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
    // The angle as the dialog shows it: to hundredths of a degree within one turn (400 shows as 40, -400 as
    // -40). Left for a negative angle; the preset equal to the signed angle, else "Custom" with the absolute
    // value; a whole number of turns (720, -360) turns nothing and shows no choice, which GetAngle gives as 0.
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
    bool AnyPresetChecked() const;

    QButtonGroup* FPresets;
};

}  // namespace brs::editors
