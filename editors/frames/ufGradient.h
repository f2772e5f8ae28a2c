// TfraGradient: the gradient fill of a frame layer: from-colour, to-colour (both lists offer "Smart Color
// Selection" right after "Custom..."), the direction (horizontal, vertical or automatic) and the position of
// the colour transition (10..90 per cent). The caller sets and reads the values one by one.
#pragma once

#include "editors/ColorList.h"
#include "model/uWallSched_Frames.h"

#include <QFrame>

class QComboBox;
class QSpinBox;

namespace brs::editors {

class TfraGradient : public QFrame {
    Q_OBJECT

public:
    explicit TfraGradient(QWidget* Parent = nullptr);

    // The direction set, until the user picks an entry of the list: a direction the list does not offer (a
    // circular gradient of a stored layer) shows no entry and comes back unchanged.
    TGradientDirection GetDirection() const { return FDirection; }
    void SetDirection(TGradientDirection Value);
    TColor GetFromColor() const { return cmbFromColor->Selected(); }
    void SetFromColor(TColor Value) { cmbFromColor->SetSelected(Value); }
    TColor GetToColor() const { return cmbToColor->Selected(); }
    void SetToColor(TColor Value) { cmbToColor->SetSelected(Value); }
    int GetGradientPosition() const;
    // Shown within 10..90.
    void SetGradientPosition(int Value);

    TColorList* cmbFromColor;
    TColorList* cmbToColor;
    QComboBox* cmbDirection;
    QSpinBox* seGradientPosition;

private:
    TGradientDirection FDirection = gdHorizontal;
};

}  // namespace brs::editors
