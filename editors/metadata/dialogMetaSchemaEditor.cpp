/*
 * Hosts the schema editor frame in a dialog; schema and packet are passed straight to the frame,
 * whose groups are rebuilt at each opening, so a schema set beforehand is the one displayed.
 */
#include "dialogMetaSchemaEditor.h"

#include "ufMetaSchemaEditor.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs::editors {

TdlgMetaSchemaEditor::TdlgMetaSchemaEditor(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgMetaSchemaEditor", "Editor Schema Designer...")
{
    fraMetaSchemaEditor = new TfraMetaSchemaEditor(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraMetaSchemaEditor, 1);
    layout->addWidget(Buttons());
    resize(600, 480);
    FinishCreate();
}

TdlgMetaSchemaEditor::~TdlgMetaSchemaEditor() = default;

void TdlgMetaSchemaEditor::SetMetaSchema(TMetaSchemaModel* Value) { fraMetaSchemaEditor->SetMetaSchema(Value); }

void TdlgMetaSchemaEditor::SetXMP(TXMP* Value) { fraMetaSchemaEditor->SetXMP(Value); }

void TdlgMetaSchemaEditor::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // Restoring a minimised window sends a spontaneous event; rebuilding the groups then would be
    // needless and would move the focus.
    if (Event->spontaneous()) return;
    fraMetaSchemaEditor->RebuildGroups();
    fraMetaSchemaEditor->lvItems->setFocus();
}

}  // namespace brs::editors
