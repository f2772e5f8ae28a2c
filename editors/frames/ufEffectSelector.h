// TfraEffectSelector: one image effect picked from the program's catalogue and its parameters set. The frame
// owns a list of the catalogue's image effects, copied when it is made, so what the user sets here changes
// neither the catalogue nor the caller's effect until the caller reads SelectedEffect back. "Effect Settings"
// asks the selected entry in the editor of its kind on a temporary record holding the preview bitmap.
#pragma once

#include "foundation/objects/XOM.h"
#include "model/uWallSched_EffectObjects.h"

#include <QFrame>
#include <set>

class QAction;
class QComboBox;
class QToolButton;

namespace brs {
class TDibGraphic;
}

namespace brs::editors {

class TfraEffectSelector : public QFrame {
    Q_OBJECT

public:
    explicit TfraEffectSelector(QWidget* Parent = nullptr);
    ~TfraEffectSelector() override;

    // Lists the frame's effects in their order under their display names; nothing is selected after.
    void FillEffects();
    // The entry selected; none when nothing is.
    TEffectObject* SelectedEffect() const;
    // Selects the entry of the effect's kind holding the effect's values, which "Effect Settings" then starts
    // from. A kind the list does not hold (or no effect) leaves nothing selected.
    void SelectEffect(TEffectObject* Effect);
    // The picture the effect's editor previews (not owned; none: the editor's own sample).
    void SetPreviewBitmap(TDibGraphic* Bitmap) { FPreviewBitmap = Bitmap; }
    // The frame's own list of effects.
    TEffectObjects* Effects() const { return FEffects.get(); }

    // Asks the selected entry for its parameters; an error of the ask is shown, the entry then as it was left.
    void actEffectSettingsExecute();

    QComboBox* cmbEffects;
    QToolButton* pbSettings;
    QAction* actEffectSettings;

private:
    void UpdateActions();

    TOwnedPtr<TEffectObjects> FEffects;
    TDibGraphic* FPreviewBitmap = nullptr;
    // The entries that SelectEffect gave a caller's values: asked as an existing effect, not as a new one.
    std::set<const TEffectObject*> FPreset;
};

}  // namespace brs::editors
