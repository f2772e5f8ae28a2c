// TdlgXMPModelEditor, the "XMP Model Editor..." dialog: TfraXMPModelEditor on a private copy of XMPModel taken
// when the dialog is made, with Export Schema, Import Schema and Reset XMP on a tool bar. OK puts the copy in
// the place of XMPModel; Cancel drops it, leaving XMPModel as it was.
#pragma once

#include "editors/uSettingsDialog.h"
#include "metadata/uMacroParser.h"

#include <memory>

class QAction;
class QToolBar;

namespace brs {
class TXMP;
}

namespace brs::editors {

class TfraXMPModelEditor;

class TdlgXMPModelEditor : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgXMPModelEditor(QWidget* Owner = nullptr);
    ~TdlgXMPModelEditor() override;

    void SetXMP(TXMP* Value);
    void Refresh(const TPersistent* Select = nullptr);
    macros::TMacroParam* SelectedParam() const;
    // The copy edited; XMPModel itself until OK.
    macros::TMacroParamModel* Schema() const { return FSchema.get(); }

    // The selected schema saved alone, uncompressed, to a file the user chooses. Raises what the save raises.
    void ExportSchema();
    // The schemas of a file the user chooses: a known namespace is overwritten when the user agrees, a new
    // one appended. A file that does not load raises and changes nothing.
    void ImportSchema();
    // After the question, the built-in schema in place of the copy's.
    void ResetSchema();
    // Puts the copy in the place of XMPModel, lets every open meta-info frame bind to it, and frees the model
    // it replaces; the dialog then edits a fresh copy, the param selected before still selected.
    void Commit();
    void UpdateActions();

    QToolBar* tbActions;
    QAction* actExportSchema;
    QAction* actImportSchema;
    QAction* actReset;
    TfraXMPModelEditor* fraModelEditor;

protected:
    void OkBtnClick() override;

private:
    void MakeActions();
    // Runs an operation of an action; its error is logged and shown.
    void Run(void (TdlgXMPModelEditor::*Operation)(), const char* What);
    void TakeCopy();

    TOwnedPtr<macros::TMacroParamModel> FSchema;
};

}  // namespace brs::editors
