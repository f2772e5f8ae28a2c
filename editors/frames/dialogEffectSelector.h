// TdlgEffectSelector: the "Effect Selector..." dialog, the modal host of TfraEffectSelector; its operations
// forward to the frame. The caller reads the chosen effect back through SelectedEffect after OK.
#pragma once

#include "editors/uSettingsDialog.h"
#include "ufEffectSelector.h"

namespace brs::editors {

class TdlgEffectSelector : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgEffectSelector(QWidget* Owner = nullptr);

    void FillEffects() { fraEffectSelector1->FillEffects(); }
    TEffectObject* SelectedEffect() const { return fraEffectSelector1->SelectedEffect(); }
    void SelectEffect(TEffectObject* Effect) { fraEffectSelector1->SelectEffect(Effect); }
    void SetPreviewBitmap(TDibGraphic* Bitmap) { fraEffectSelector1->SetPreviewBitmap(Bitmap); }

    TfraEffectSelector* fraEffectSelector1;
};

}  // namespace brs::editors
