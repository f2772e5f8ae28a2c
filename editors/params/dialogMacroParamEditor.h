// TdlgMacroParamEditor, the "Workflow Item Editor..." dialog around TfraMacroParamEditor: the opener sets the
// template model, assigns the item into Param(), may attach a custom editor, shows it modally and on OK
// assigns Param() back (detaching the custom editor before the dialog goes).
#pragma once

#include "editors/uSettingsDialog.h"
#include "metadata/uMacroParser.h"

namespace brs::editors {

class TfraMacroParamEditor;
class TMacroParamEditorFrame;

class TdlgMacroParamEditor : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMacroParamEditor(QWidget* Owner = nullptr);
    ~TdlgMacroParamEditor() override;

    macros::TMacroParam* Param() const;
    void SetModel(macros::TMacroParamModel* Model);
    void SetCustomEditor(TMacroParamEditorFrame* Editor);

    TfraMacroParamEditor* fraEditor;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs::editors
