// TdlgGradient: the "Gradient..." dialog, the modal host of TfraGradient; its operations forward to the frame.
#pragma once

#include "editors/uSettingsDialog.h"
#include "ufGradient.h"

namespace brs::editors {

// The dialog keeps no values of its own: getters and setters go straight to the frame. Nothing is
// held back until OK, so a caller has to check the dialog's answer before using the getters.
class TdlgGradient : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgGradient(QWidget* Owner = nullptr);

    TGradientDirection GetDirection() const { return fraGradient1->GetDirection(); }
    void SetDirection(TGradientDirection Value) { fraGradient1->SetDirection(Value); }
    TColor GetFromColor() const { return fraGradient1->GetFromColor(); }
    void SetFromColor(TColor Value) { fraGradient1->SetFromColor(Value); }
    TColor GetToColor() const { return fraGradient1->GetToColor(); }
    void SetToColor(TColor Value) { fraGradient1->SetToColor(Value); }
    int GetGradientPosition() const { return fraGradient1->GetGradientPosition(); }
    void SetGradientPosition(int Value) { fraGradient1->SetGradientPosition(Value); }

    // Made in the constructor as a child of the dialog, so it exists as long as the dialog and Qt
    // deletes it.
    TfraGradient* fraGradient1;
};

}  // namespace brs::editors
