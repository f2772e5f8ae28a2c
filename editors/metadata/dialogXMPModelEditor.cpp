/*
 * Edits the XMP model on a private copy and swaps it in as a whole on OK. TakeCopy streams
 * XMPModel into FSchema, the frame shows and edits that model, and the tool bar operations work on
 * it through Run, which handles their errors. Commit gives FSchema away as the new XMPModel and at
 * once takes another copy, so the frame does not edit the live model. The frame holds only a plain
 * pointer to FSchema, which is why each replacement of FSchema must be followed by SetSchema and
 * why the frame is deleted first.
 */
#include "dialogXMPModelEditor.h"

#include "imaging/core/EnMisc.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/PublicTypes.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP_schema.h"
#include "ufImageMetaInfo.h"
#include "ufXMPModelEditor.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>
#include <shared_mutex>

namespace brs::editors {

Q_LOGGING_CATEGORY(lcMetadataEditors, "brs.editors.metadata")

using namespace macros;

namespace {

const QString SchemaFilter = QStringLiteral("All XMP Schema Definition Files|*.kvxmpdef|All Files|*.*");
const QString SchemaExt = QStringLiteral("kvxmpdef");

// One tool bar action: the dialog member that receives it, its object name and texts, and the
// operation it starts. A new action needs a row here and a member in the class; MakeActions does
// the rest.
struct TActionRow {
    QAction* TdlgXMPModelEditor::*Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    void (TdlgXMPModelEditor::*Operation)();
};
const TActionRow ActionRows[] = {
    {&TdlgXMPModelEditor::actExportSchema, "actExportSchema", "&Export Schema", "export the selected schema to file...",
     &TdlgXMPModelEditor::ExportSchema},
    {&TdlgXMPModelEditor::actImportSchema, "actImportSchema", "&Import Schema", "import a schema from file...",
     &TdlgXMPModelEditor::ImportSchema},
    {&TdlgXMPModelEditor::actReset, "actReset", "Reset XMP",
     "restore the XMP model schemas to the original state as deplyed during installation...",
     &TdlgXMPModelEditor::ResetSchema},
};

// Schemas are told apart by their namespace, which sits in ParamContent and is compared as text,
// case included. The first match wins; null means the namespace is new.
TMacroParam* FindNameSpace(TMacroParams* Params, const Variant& NameSpace)
{
    for (int i = 0; i < Params->Count(); ++i)
        if (Params->Items(i)->ParamContent.ToString() == NameSpace.ToString()) return Params->Items(i);
    return nullptr;
}

// Null is allowed and gives false, so an empty selection can be passed straight in.
bool IsSchema(const TMacroParam* Param) { return Param && Param->ParamType == ptGroup; }

}  // namespace

TdlgXMPModelEditor::TdlgXMPModelEditor(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgXMPModelEditor", "XMP Model Editor...")
{
    // The copy must exist before the frame is given its schema below.
    TakeCopy();
    tbActions = NewControl<QToolBar>(this, "tbActions");
    tbActions->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbActions->setIconSize(QSize(32, 32));
    fraModelEditor = new TfraXMPModelEditor(this);
    fraModelEditor->SetSchema(FSchema.get());
    MakeActions();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbActions);
    layout->addWidget(fraModelEditor, 1);
    layout->addWidget(Buttons());
    resize(520, 560);
    FinishCreate();
    connect(fraModelEditor->fraModelDesigner->tvParams, &QTreeWidget::currentItemChanged, this,
            &TdlgXMPModelEditor::UpdateActions);
    connect(fraModelEditor, &TfraXMPModelEditor::Refreshed, this, &TdlgXMPModelEditor::UpdateActions);
    // Sets the first state of the actions; it needs both the frame and the actions made above.
    UpdateActions();
}

// Left to Qt, the frame would be deleted as a child by the QWidget base destructor, which runs
// only after the FSchema member is gone.
TdlgXMPModelEditor::~TdlgXMPModelEditor()
{
    // The tree goes before the model it shows.
    delete fraModelEditor;
}

void TdlgXMPModelEditor::TakeCopy()
{
    TOwnedPtr<TMacroParamModel> copy(NewObject<TMacroParamModel>());
    copy->UseNotification = false;
    TModelStream stream;
    {
        // The lock covers only the writing into the stream. Building the copy from the stream
        // needs no lock, since nobody else sees either of them.
        const std::shared_lock lock(XMPSchemaLock());
        if (!XMPModel) {
            // With no XMPModel the dialog gets an empty model, so Schema() is not null and callers
            // can search it without a test.
            FSchema = std::move(copy);
            return;
        }
        XMPModel->ToStream(stream, false);
    }
    // Writing leaves the position at the end of the stream; reading has to start at its beginning.
    stream.seek(0);
    copy->FromStream(stream, false);
    FSchema = std::move(copy);
}

void TdlgXMPModelEditor::MakeActions()
{
    for (const TActionRow& row : ActionRows) {
        auto* action = new QAction(QString::fromLatin1(row.Caption), this);
        action->setObjectName(QLatin1String(row.Name));
        action->setToolTip(QString::fromLatin1(row.Hint));
        // The row is captured by value, so the action carries its own operation and name.
        connect(action, &QAction::triggered, this, [this, row] { Run(row.Operation, row.Name); });
        tbActions->addAction(action);
        this->*row.Action = action;
    }
}

// An Exception raised by an operation stops here and does not travel on into Qt's event handling.
// The actions are updated after success and failure alike, since a failed operation may already
// have changed something.
void TdlgXMPModelEditor::Run(void (TdlgXMPModelEditor::*Operation)(), const char* What)
{
    try {
        (this->*Operation)();
    } catch (const Exception& e) {
        qCWarning(lcMetadataEditors) << What << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
    UpdateActions();
}

void TdlgXMPModelEditor::SetXMP(TXMP* Value) { fraModelEditor->SetXMP(Value); }

void TdlgXMPModelEditor::Refresh(const TPersistent* Select) { fraModelEditor->Refresh(Select); }

TMacroParam* TdlgXMPModelEditor::SelectedParam() const { return fraModelEditor->SelectedParam(); }

void TdlgXMPModelEditor::UpdateActions() { actExportSchema->setEnabled(IsSchema(SelectedParam())); }

void TdlgXMPModelEditor::ExportSchema()
{
    TMacroParam* schema = SelectedParam();
    if (!IsSchema(schema)) return;
    TSaveDialog dialog;
    dialog.Title = TranslateText(QStringLiteral("Export XMP Schema"));
    dialog.Filter = SchemaFilter;
    dialog.DefaultExt = SchemaExt;
    dialog.Options.Include(ofOverwritePrompt);
    dialog.FileName.clear();
    if (!dialog.Execute()) return;
    // Lets pending events, such as repainting where the file dialog stood, run before the file
    // work starts.
    QApplication::processEvents();
    {
        // The inner block ends the hourglass before the message below opens.
        const THourglassScope wait;
        TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
        // The schema is copied into a model of its own so that the file holds this one and nothing
        // else of the edited copy.
        model->Params()->Add()->Assign(schema);
        model->Save(dialog.FileName, false);
    }
    MessageDlg(Format(TranslateText(QStringLiteral("Schema %s is exported to %s.")),
                      {Variant(schema->ParamName), Variant(dialog.FileName)}),
               mtInformation, {mbOK});
}

void TdlgXMPModelEditor::ImportSchema()
{
    TOpenDialog dialog;
    dialog.Title = TranslateText(QStringLiteral("Select a XMP Schema Definition File"));
    dialog.Filter = SchemaFilter;
    dialog.DefaultExt = SchemaExt;
    dialog.FileName.clear();
    if (!dialog.Execute()) return;
    QApplication::processEvents();
    const TPersistent* selected = SelectedParam();
    {
        const THourglassScope wait;
        TOwnedPtr<TMacroParamModel> imported(NewObject<TMacroParamModel>());
        // The whole file is loaded into a separate model first; the edited copy is touched only
        // once that has succeeded.
        imported->Load(dialog.FileName, false);
        TMacroParams* params = FSchema->Params();
        for (int i = 0; i < imported->Params()->Count(); ++i) {
            TMacroParam* schema = imported->Params()->Items(i);
            // The search also sees schemas appended earlier in this loop. If a file holds the same
            // new namespace twice, the first is added and the second brings up the question.
            TMacroParam* existing = FindNameSpace(params, schema->ParamContent);
            if (!existing) {
                params->Add()->Assign(schema);
                continue;
            }
            const QString question = Format(TranslateText(QStringLiteral(
                "The import file contains schema %s which is already present. Overwrite its definitions?")),
                                            {Variant(schema->ParamContent.ToString())});
            // No keeps the present definitions and goes on with the next schema of the file.
            if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrYes) existing->Assign(schema);
        }
    }
    Refresh(selected);
}

void TdlgXMPModelEditor::ResetSchema()
{
    const QString question = TranslateText(QStringLiteral(
        "This will restore the XMP model definitions back to the state as it was upon installation. Any updates to "
        "the model will be removed. Are you sure you want this?"));
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrNo) return;
    // Only the dialog's copy is refilled, so Cancel still undoes the reset.
    FillBuiltInXMPModel(FSchema.get());
    Refresh(nullptr);
}

void TdlgXMPModelEditor::Commit()
{
    const TMacroParam* selected = SelectedParam();
    // Kept as text, because the selected param belongs to the model that is given away in the next
    // step.
    const QString command = selected ? selected->ParamCommand : QString();
    // ReplaceXMPModel takes over the released copy and hands back the model it replaced. That one
    // lives in previous until the end of this method, which gives the frames below time to detach
    // from it.
    TOwnedPtr<TMacroParamModel> previous(ReplaceXMPModel(FSchema.release()));
    // The open meta-info frames let go of the old model before it is freed.
    TfraImageMetaInfo::XMPModelReplaced();
    // FSchema is empty after the release and the frame still points at what is now the live model;
    // the fresh copy restores the separation.
    TakeCopy();
    fraModelEditor->SetSchema(FSchema.get());
    fraModelEditor->SetXMP(fraModelEditor->XMP());
    // The param selected stays selected in the fresh copy.
    Refresh(command.isEmpty() ? nullptr : FSchema->FindCommand(command, true));
}

// The commit comes before the dialog closes, so a caller that gets mrOk finds XMPModel already
// replaced and can still read SelectedParam from the fresh copy.
void TdlgXMPModelEditor::OkBtnClick()
{
    Commit();
    TSettingsDialog::OkBtnClick();
}

}  // namespace brs::editors
