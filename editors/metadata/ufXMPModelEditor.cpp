/*
 * Turns the Add and Edit of a parameter designer into questions and dialogs that create and change
 * XMP schemas and their properties. SetXMP points the designer at Schema() and installs the two
 * handlers; SetSchema merely stores its pointer, so it has to come before SetXMP for the designer
 * to get that model. Add then runs NewSchemaExecute and Edit runs EditSchemaExecute, and both end,
 * on success, in Refresh, which selects the param and emits Refreshed. NewProperty and
 * EditSchemaExecute share Define, which works on a copy, so Cancel leaves the param as it was. A
 * param of type ptGroup without a parent counts as a schema.
 */
#include "ufXMPModelEditor.h"

#include "editors/params/dialogMacroParamProps.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP_schema.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

namespace brs::editors {

using namespace macros;

namespace {

// The labels of the "Define..." dialog that read otherwise for a schema model.
struct TRelabel {
    // Object name of a QLabel in the dialog's props frame; it has to match exactly, as Relabel
    // skips a name it can't find.
    const char* Label;
    const char* Text;
};
constexpr TRelabel Relabels[] = {
    {"lblId", "Prefix"},
    {"lblCommand", "XMP Property"},
    {"lblType", "Property Type"},
    {"lblStructureContent", "Structure Name Space"},
};

// One refusal of a new schema's namespace or prefix: the test that refuses and the message shown.
struct TNameCheck {
    // True means the text is bad, so each test states the negated rule.
    bool (*Refuses)(const QString& Text);
    const char* Message;
};

const TNameCheck NameSpaceChecks[] = {
    {[](const QString& Text) { return !Text.startsWith(QLatin1String("http://")); },
     "The name space should start with http://"},
    {[](const QString& Text) { return !Text.endsWith(QLatin1Char('/')) && !Text.endsWith(QLatin1Char('#')); },
     "The name space should either end with / or #"},
    {[](const QString& Text) { return !Text.contains(QLatin1Char('.')); },
     "The name space should contain at least one dot"},
};

// NewProperty joins prefix and property name with a colon, so the prefix must not contain one
// itself.
const TNameCheck PrefixChecks[] = {
    {[](const QString& Text) { return Text.contains(QLatin1Char('.')); }, "The prefix may not contain dots  e.g. stDim"},
    {[](const QString& Text) { return Text.contains(QLatin1Char(':')); },
     "The prefix may not contain a colon (:)  e.g. stDim"},
    {[](const QString& Text) { return Text.contains(QLatin1Char(' ')); },
     "The prefix may not contain spaces  e.g. stDim"},
};

void Inform(const QString& Message) { MessageDlg(Message, mtInformation, {mbOK}); }

QString WithExample(const char* Message)
{
    return TranslateText(QString::fromLatin1(Message)) + QStringLiteral("  ") + QLatin1String(ExampleNameSpace);
}

// The first check refusing the text shows its message; whether none refused.
template <size_t N>
bool Passes(const QString& Text, const TNameCheck (&Checks)[N], QString (*Message)(const char*))
{
    // Message turns the raw text into the one shown: WithExample adds the sample namespace,
    // Translated adds nothing.
    for (const TNameCheck& check : Checks) {
        if (!check.Refuses(Text)) continue;
        Inform(Message(check.Message));
        return false;
    }
    return true;
}

QString Translated(const char* Message) { return TranslateText(QString::fromLatin1(Message)); }

bool HasNameSpace(const TMacroParamModel* Model, const QString& NameSpace)
{
    // Looks at the top-level params, which are the schemas, and compares ParamContent exactly, so
    // a difference in case or in the closing character makes another namespace.
    const TMacroParams* params = Model->Params();
    for (int i = 0; i < params->Count(); ++i)
        if (params->Items(i)->ParamContent.ToString() == NameSpace) return true;
    return false;
}

void Relabel(TdlgMacroParamProps* Dialog, bool IsSchema)
{
    TfraMacroParamProps* props = Dialog->fraProps;
    // Applied to schemas and properties alike; for a schema two of these labels are hidden again
    // below.
    for (const TRelabel& row : Relabels)
        if (auto* label = props->findChild<QLabel*>(QLatin1String(row.Label)))
            label->setText(TranslateText(QString::fromLatin1(row.Text)));
    if (!IsSchema) return;
    // A schema's type stays ptGroup and its command is copied from the Id by EditSchemaExecute, so
    // neither is offered for editing. The casts give the list one element type, and the null test
    // covers labels findChild did not find.
    for (QWidget* widget : {static_cast<QWidget*>(props->cbType), static_cast<QWidget*>(props->edtCommand),
                            static_cast<QWidget*>(props->findChild<QLabel*>(QStringLiteral("lblType"))),
                            static_cast<QWidget*>(props->findChild<QLabel*>(QStringLiteral("lblCommand")))})
        if (widget) widget->setVisible(false);
}

}  // namespace

TfraXMPModelEditor::TfraXMPModelEditor(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraXMPModelEditor"));
    fraModelDesigner = new TfraMacroParamDesigner(this);
    fraModelDesigner->setObjectName(QStringLiteral("fraModelDesigner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fraModelDesigner);
    // The designer asks this for a possible drop; CanDrag answers through Accept, whatever the
    // position or drag state.
    fraModelDesigner->OnParamDragOver = [this](QTreeWidgetItem* Dragged, QTreeWidgetItem* Target, int, int,
                                               TDragState, bool& Accept) {
        Accept = CanDrag(TfraMacroParamDesigner::ParamOf(Dragged), TfraMacroParamDesigner::ParamOf(Target));
    };
}

TfraXMPModelEditor::~TfraXMPModelEditor() = default;

TMacroParamModel* TfraXMPModelEditor::Schema() const { return FSchema ? FSchema : XMPModel; }

void TfraXMPModelEditor::SetXMP(TXMP* Value)
{
    FXMP = Value;
    // Without an XMP object the designer keeps the design, model and handlers it had.
    if (!FXMP) return;
    fraModelDesigner->SetDesign(Schema());
    fraModelDesigner->SetModel(Schema());
    // Add and Edit are the schema model's from here on, also when the designer's own Refresh rebuilds the tree.
    fraModelDesigner->SetAddHandler([this] { NewSchemaExecute(); });
    fraModelDesigner->SetEditHandler([this] { EditSchemaExecute(); });
}

void TfraXMPModelEditor::Refresh(const TPersistent* Select)
{
    if (!FXMP) return;
    fraModelDesigner->SetAddHandler([this] { NewSchemaExecute(); });
    fraModelDesigner->SetEditHandler([this] { EditSchemaExecute(); });
    fraModelDesigner->RefreshTree(Select);
    emit Refreshed();
}

TMacroParam* TfraXMPModelEditor::SelectedParam() const { return fraModelDesigner->SelectedParam(); }

bool TfraXMPModelEditor::CanDrag(TMacroParam* Dragged, TMacroParam* Target) const
{
    // Two schemas both have a null parent and so compare equal, as do two properties of one
    // schema; a property over another schema's property differs and is refused.
    return Dragged && Target && Dragged->ParentParam() == Target->ParentParam();
}

void TfraXMPModelEditor::NewSchemaExecute()
{
    QTreeWidgetItem* node = nullptr;
    // Three cases follow: a parent from the designer gets the new property, else the selected
    // param itself does, and with neither a new schema is made.
    TMacroParam* parent = fraModelDesigner->SelectedParentParam(node);
    const bool fromSelection = !parent;
    if (fromSelection) parent = SelectedParam();
    if (!parent) {
        if (TMacroParam* schema = NewSchema()) Refresh(schema);
        return;
    }
    // A param taken from the selection can hold properties only as a group; for another type Add
    // does nothing.
    if (fromSelection && parent->ParamType != ptGroup) return;
    if (TMacroParam* property = NewProperty(parent)) Refresh(property);
}

TMacroParam* TfraXMPModelEditor::NewSchema()
{
    QString nameSpace;
    QString prefix;
    // Both answers are in before anything is added, so a cancelled or refused question leaves the
    // model untouched.
    if (!AskNewSchema(nameSpace, prefix)) return nullptr;
    TMacroParam* schema = Schema()->Params()->Add();
    schema->ParamName = nameSpace;
    // HasNameSpace searches this field, so the namespace must be stored here for a later duplicate
    // to be noticed.
    schema->ParamContent = nameSpace;
    schema->ParamCommand = prefix;
    // NewProperty reads the prefix from Id; ParamCommand holds the same text, and
    // EditSchemaExecute keeps the two equal after an edit.
    schema->Id = prefix;
    schema->ParamType = ptGroup;
    schema->DataType = macros::dtString;
    schema->EditType = etDefault;
    return schema;
}

bool TfraXMPModelEditor::AskNewSchema(QString& NameSpace, QString& Prefix)
{
    NameSpace.clear();
    Prefix.clear();
    const QString prompt = TranslateText(QStringLiteral("Name Space")) + QStringLiteral(" (") +
                           TranslateText(QStringLiteral("e.g. ")) + QLatin1String(ExampleNameSpace) + QLatin1Char(')');
    if (!InputQuery(TranslateText(QStringLiteral("Create new XMP schema...")), prompt, NameSpace)) return false;
    if (!Passes(NameSpace, NameSpaceChecks, &WithExample)) return false;
    // Tested before the prefix is asked for, so the user isn't questioned further about a schema
    // that can't be added.
    if (HasNameSpace(Schema(), NameSpace)) {
        Inform(WithExample("There is already a schema with this name space defined."));
        return false;
    }
    if (!InputQuery(TranslateText(QStringLiteral("Create new schema...")),
                    TranslateText(QStringLiteral("Preferred schema namespace prefix")), Prefix))
        return false;
    return Passes(Prefix, PrefixChecks, &Translated);
}

TMacroParam* TfraXMPModelEditor::NewProperty(TMacroParam* SchemaParam)
{
    TMacroParam* property = SchemaParam->SubParams()->Add();
    property->Id = SchemaParam->Id;
    // With the prefix stDim the untranslated command starts as "stDim:<enter name here>", and the
    // user replaces the part after the colon.
    property->ParamCommand = SchemaParam->Id + QLatin1Char(':') + TranslateText(QStringLiteral("<enter name here>"));
    const bool ok = Define(property);
    // The property was added to the schema before the dialog opened, so Cancel has to delete it
    // again.
    if (!ok) delete property;
    fraModelDesigner->EndDrag();
    return ok ? property : nullptr;
}

void TfraXMPModelEditor::EditSchemaExecute()
{
    TMacroParam* param = SelectedParam();
    if (!param) return;
    if (Define(param)) {
        // The dialog hides the command of a schema, so a changed prefix arrives in Id alone and is
        // copied over here, before the tree is rebuilt.
        if (param->ParamType == ptGroup && !param->ParentParam()) param->ParamCommand = param->Id;
        Refresh(param);
    }
    fraModelDesigner->EndDrag();
}

bool TfraXMPModelEditor::Define(TMacroParam* Param)
{
    // The unique_ptr destroys the dialog on each way out, so the copy in it must be assigned back
    // before returning.
    std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>(this));
    dialog->Param()->Assign(Param);
    Relabel(dialog.get(), Param->ParamType == ptGroup && !Param->ParentParam());
    if (dialog->exec() != mrOk) return false;
    Param->Assign(dialog->Param());
    return true;
}

}  // namespace brs::editors
