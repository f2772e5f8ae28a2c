/*
 * Wraps the item editor frame in a dialog and passes the model, the custom editor and the param
 * straight through to it; the dialog holds no copy itself. The frame is initialized on show, so
 * openers set the model and assign the param between construction and exec.
 */
#include "dialogMacroParamEditor.h"

#include "ufMacroParamEditor.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

TdlgMacroParamEditor::TdlgMacroParamEditor(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgMacroParamEditor", "Workflow Item Editor...")
{
    fraEditor = new TfraMacroParamEditor(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraEditor, 1);
    layout->addWidget(Buttons());
    resize(537, 399);
    FinishCreate();
}

TdlgMacroParamEditor::~TdlgMacroParamEditor() = default;

macros::TMacroParam* TdlgMacroParamEditor::Param() const { return fraEditor->Param(); }
void TdlgMacroParamEditor::SetModel(macros::TMacroParamModel* Model) { fraEditor->SetModel(Model); }
void TdlgMacroParamEditor::SetCustomEditor(TMacroParamEditorFrame* Editor) { fraEditor->SetCustomEditor(Editor); }

void TdlgMacroParamEditor::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    fraEditor->Initialize();
}

}  // namespace brs::editors
