/*
 * Holds one schema item in edit: the fields write through to an item owned by the dialog, which
 * the caller reads through Item() after OK. Typed text goes from the controls through FieldChanged
 * into FItem, and LoadFields brings it back the other way, with FLoading keeping the two from
 * feeding each other. Property names are checked for form by ValidateProperty and looked up in the
 * shared XMPModel by ModelProperty. XMPModel is read under a shared lock and changed under an
 * exclusive one, and neither lock is held while a dialog waits for the user.
 */
#include "dialogMetaSchemaItem.h"

#include "dialogXMPModelEditor.h"
#include "editors/params/dialogMacroParamProps.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "ufXMPModelEditor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace brs::editors {

using namespace macros;

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

void Inform(const QString& Message) { MessageDlg(Message, mtInformation, {mbOK}); }

QToolButton* NewButton(QWidget* Parent, const char* Name, const char* Text, const char* Hint)
{
    auto* button = NewControl<QToolButton>(Parent, Name);
    button->setText(QString::fromLatin1(Text));
    button->setToolTip(QString::fromLatin1(Hint));
    // Focus comes by Tab only, so a click on a button leaves the focus in the field the user was
    // typing in.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// XMPModel's property of that command (read under the schema lock); none for a schema or an unknown command.
const TMacroParam* ModelProperty(const QString& Command, TMacroParam* Copy = nullptr)
{
    // The copy is filled while the lock is still held, so callers can work with it after the lock
    // is gone. Both callers use the returned pointer only as a yes or no.
    const std::shared_lock lock(XMPSchemaLock());
    const TMacroParam* property = XMPModel ? XMPModel->FindCommand(Command, true) : nullptr;
    // A group without a parent is a schema and does not count as a property; a group nested inside
    // a schema does.
    if (!property || (property->ParamType == ptGroup && !property->ParentParam())) return nullptr;
    if (Copy) Copy->Assign(const_cast<TMacroParam*>(property));
    return property;
}

}  // namespace

// The item is created without an owner and freed by the destructor. The signals are connected at
// the end, after the controls are made and laid out, so building the form does not run the
// handlers.
TdlgMetaSchemaItem::TdlgMetaSchemaItem(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgMetaSchemaItem", "Meta Item Details"), FItem(NewObject<TMetaSchemaItem>(nullptr))
{
    edtProperty = NewControl<QLineEdit>(this, "edtProperty");
    edtProperty->setToolTip(QStringLiteral("use format Prefix:PropertyName"));
    btnFind = NewButton(this, "btnFind", "...", "lookup an existing XMP property from the supported XMP schemas...");
    btnNewProperty = NewButton(this, "btnNewProperty", "+", "define a new custom property...");
    btnEditProperty = NewButton(this, "btnEditProperty", "Edit", "edit this property's details...");
    edtCaption = NewControl<QLineEdit>(this, "edtCaption");
    memDescription = NewControl<QPlainTextEdit>(this, "memDescription");
    memDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the description.
    memDescription->setTabChangesFocus(true);
    cbReadOnly = NewControl<QCheckBox>(this, "cbReadOnly");
    cbReadOnly->setText(QStringLiteral("Read Only"));

    auto* grid = new QGridLayout;
    const auto label = [this](const char* Name, const char* Text, QWidget* Buddy) {
        auto* caption = NewControl<QLabel>(this, Name);
        caption->setText(QString::fromLatin1(Text));
        caption->setBuddy(Buddy);
        return caption;
    };
    auto* propertyRow = new QHBoxLayout;
    propertyRow->addWidget(edtProperty, 1);
    propertyRow->addWidget(btnFind);
    propertyRow->addWidget(btnNewProperty);
    propertyRow->addWidget(btnEditProperty);
    grid->addWidget(label("lblProperty", "XMP Property", edtProperty), 0, 0);
    grid->addLayout(propertyRow, 0, 1);
    grid->addWidget(label("lblCaption", "Screen Caption", edtCaption), 1, 0);
    grid->addWidget(edtCaption, 1, 1);
    grid->addWidget(label("lblDescription", "Description / Hint", memDescription), 2, 0, Qt::AlignTop);
    grid->addWidget(memDescription, 2, 1);
    grid->addWidget(cbReadOnly, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(Buttons());
    resize(472, 245);
    FinishCreate();

    // Only a change of the property text makes the check due again; edits of the other fields
    // leave FPropertyChecked as it is.
    connect(edtProperty, &QLineEdit::textChanged, this, [this] {
        FPropertyChecked = false;
        FieldChanged();
    });
    connect(edtCaption, &QLineEdit::textChanged, this, &TdlgMetaSchemaItem::FieldChanged);
    connect(memDescription, &QPlainTextEdit::textChanged, this, &TdlgMetaSchemaItem::FieldChanged);
    connect(cbReadOnly, &QCheckBox::toggled, this, &TdlgMetaSchemaItem::FieldChanged);
    connect(btnFind, &QToolButton::clicked, this, &TdlgMetaSchemaItem::FindExecute);
    connect(btnNewProperty, &QToolButton::clicked, this, &TdlgMetaSchemaItem::NewPropertyExecute);
    connect(btnEditProperty, &QToolButton::clicked, this, &TdlgMetaSchemaItem::EditPropertyExecute);
    // The focus events of these two fields pass through eventFilter, which is where the property
    // check on entering them starts.
    edtCaption->installEventFilter(this);
    memDescription->installEventFilter(this);
}

TdlgMetaSchemaItem::~TdlgMetaSchemaItem() { Free(FItem); }

// The first rule broken decides the message, so the order matters: blank text is reported as
// missing before the colon is looked for. "dc:title" passes, "title" lacks the colon, and "dc:
// title" fails on the space. The text is not trimmed first, so a leading or trailing space is
// refused as well.
QString TdlgMetaSchemaItem::ValidateProperty(const QString& Text)
{
    if (Text.trimmed().isEmpty()) return Tr("No property name entered.");
    if (!Text.contains(QLatin1Char(':'))) return Tr("The property name should contain a colon (:) character.");
    if (Text.contains(QLatin1Char(' '))) return Tr("The property name may not contain spaces.");
    // Control characters, the percent sign and everything outside ASCII are refused. A tab, code
    // 9, is not caught by the space test and ends here.
    for (const QChar c : Text)
        if (c.unicode() < 32 || c == QLatin1Char('%') || c.unicode() >= 128)
            return Tr("The property name contains illegal characters.");
    return QString();
}

void TdlgMetaSchemaItem::LoadFields()
{
    // Without the flag the first setText would fire FieldChanged, which copies all four controls
    // into FItem and so would overwrite the caption and description with the old field contents
    // before they are loaded.
    FLoading = true;
    edtProperty->setText(FItem->MetaProperty);
    edtCaption->setText(FItem->Caption);
    memDescription->setPlainText(FItem->Description);
    cbReadOnly->setChecked(FItem->IsReadOnly);
    FLoading = false;
}

// Any change copies all the fields, so FItem matches the screen at all times and OK has nothing
// left to collect.
void TdlgMetaSchemaItem::FieldChanged()
{
    if (FLoading) return;
    FItem->MetaProperty = edtProperty->text();
    FItem->Caption = edtCaption->text();
    FItem->Description = memDescription->toPlainText();
    FItem->IsReadOnly = cbReadOnly->isChecked();
}

void TdlgMetaSchemaItem::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // The fields are filled on showing and not in the constructor, so a caller can fill Item()
    // between making the dialog and running it.
    LoadFields();
    FPropertyChecked = false;
    if (!FXMP) {
        const auto tell = [] {
            MessageDlg(QStringLiteral("No XMP object specified for schema item editor"), mtInformation, {mbOK});
        };
        // The message is queued so that it opens after the show event has been handled, not from
        // inside it.
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
    }
}

bool TdlgMetaSchemaItem::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::FocusIn && (Watched == edtCaption || Watched == memDescription))
        CheckPropertyOnEnter();
    // The event is passed on in either case; the check only looks at the focus change and does not
    // swallow it.
    return TSettingsDialog::eventFilter(Watched, Event);
}

void TdlgMetaSchemaItem::CheckPropertyOnEnter()
{
    if (FPropertyChecked || FLoading) return;
    // The flag is set before the message opens. When the message closes, the focus can return to
    // the caption or description, and that second focus event must not bring the same message
    // again.
    FPropertyChecked = true;
    const QString message = ValidateProperty(edtProperty->text());
    if (message.isEmpty()) return;
    Inform(message);
    edtProperty->setFocus();
}

// The name is checked again here because CheckPropertyOnEnter reports a bad name only once and
// does not stop the user from going on. The dialog closes through the inherited OkBtnClick,
// reached either with a property the model knows or after a Yes to the question; the other paths
// put the focus back on the property.
void TdlgMetaSchemaItem::OkBtnClick()
{
    const QString text = edtProperty->text();
    if (const QString message = ValidateProperty(text); !message.isEmpty()) {
        Inform(message);
        edtProperty->setFocus();
        return;
    }
    // Without an XMP object the lookup is skipped, and each well-formed name leads to the question
    // below.
    if (FXMP) {
        std::unique_ptr<TMacroParam> known(NewObject<TMacroParam>(nullptr));
        if (ModelProperty(text, known.get())) {
            // A new item takes the model's caption and description even over text typed by the
            // user; an item being edited keeps its own.
            if (!Editing) {
                FItem->Caption = known->ParamName;
                FItem->Description = known->Description;
                LoadFields();
            }
            TSettingsDialog::OkBtnClick();
            return;
        }
    }
    const QString question = Tr(
        "The specified XMP property is not within any of the currently defined XMP schemas. Would you like to specify "
        "a new XMP schema for it?");
    // Yes keeps the property as typed and closes the dialog; nothing is added to XMPModel here.
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) != mrYes) {
        edtProperty->setFocus();
        return;
    }
    TSettingsDialog::OkBtnClick();
}

void TdlgMetaSchemaItem::TakeProperty(const TMacroParam* Property)
{
    FItem->MetaProperty = Property->ParamCommand;
    FItem->Caption = Property->ParamName;
    FItem->Description = Property->Description;
    LoadFields();
    // Cleared explicitly because setText sends no change signal when the new name equals the one
    // already shown.
    FPropertyChecked = false;
}

void TdlgMetaSchemaItem::FindExecute()
{
    std::unique_ptr<TdlgXMPModelEditor> dialog(NewForm<TdlgXMPModelEditor>(this));
    dialog->SetXMP(FXMP);
    const QString text = edtProperty->text();
    const TMacroParam* first = text.trimmed().isEmpty() ? nullptr : dialog->Schema()->FindCommand(text, true);
    // The command is kept as text because OK in the model editor replaces the copy that first
    // points into. After exec the pointer may only be tested for null, never followed.
    const QString firstCommand = first ? first->ParamCommand : QString();
    dialog->Refresh(first);
    if (dialog->exec() != mrOk) return;
    // This param belongs to the dialog's fresh copy of the model, so the dialog must live until
    // TakeProperty has read it.
    const TMacroParam* selected = dialog->SelectedParam();
    if (!selected) return;
    if (selected->ParamType == ptGroup && !selected->ParentParam()) {
        Inform(Tr("You have selected an XMP schema. Please make sure you select a property from within the XMP "
                  "schema."));
        return;
    }
    // Picking the property that was already entered changes nothing, so a caption or description
    // the user has adapted survives.
    if (!first || selected->ParamCommand != firstCommand) TakeProperty(selected);
}

void TdlgMetaSchemaItem::EditPropertyExecute()
{
    const QString text = edtProperty->text();
    std::unique_ptr<TdlgMacroParamProps> define(NewForm<TdlgMacroParamProps>(this));
    // The properties dialog works on its own copy of the param, so no lock is held while it is
    // open. Cancel simply drops that copy.
    if (ModelProperty(text, define->Param())) {
        if (define->exec() != mrOk) return;
        // The definition goes into XMPModel under the lock, the property found again there.
        const std::unique_lock lock(XMPSchemaLock());
        // The model may have changed while the dialog was open; if the property is no longer
        // there, the edit is dropped.
        if (TMacroParam* property = XMPModel ? XMPModel->FindCommand(text, true) : nullptr)
            property->Assign(define->Param());
        return;
    }
    define.reset();
    const QString question = Format(Tr("XMP property \"%s\" not found."), {Variant(text)}) + QStringLiteral("\n\n") +
                             Tr("Would you like to define it now?");
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
    if (const TMacroParam* property = DefineProperty(text)) TakeProperty(property);
}

void TdlgMetaSchemaItem::NewPropertyExecute()
{
    if (const TMacroParam* property = DefineProperty(QString())) TakeProperty(property);
}

TMacroParam* TdlgMetaSchemaItem::DefineProperty(const QString& Text)
{
    // This dialog is never run. It supplies a private copy of the model and the frame whose
    // NewSchema and NewProperty ask the user for the details.
    std::unique_ptr<TdlgXMPModelEditor> dialog(NewForm<TdlgXMPModelEditor>(this));
    dialog->SetXMP(FXMP);
    TfraXMPModelEditor* editor = dialog->fraModelEditor;
    // For "my:Tag" the prefix is "my". Text without a colon gives an empty prefix, which matches
    // no schema and leads to the new schema branch.
    const QString prefix = Text.contains(QLatin1Char(':')) ? Text.section(QLatin1Char(':'), 0, 0) : QString();
    TMacroParam* schema = prefix.isEmpty() ? nullptr : dialog->Schema()->Params()->FindID(prefix, false);
    if (!schema) {
        // The dialog edits a copy of XMPModel: the schema made goes into XMPModel itself.
        if (TMacroParam* made = editor->NewSchema()) {
            const std::unique_lock lock(XMPSchemaLock());
            if (XMPModel) XMPModel->Params()->Add()->Assign(made);
        }
        return nullptr;
    }
    TMacroParam* property = editor->NewProperty(schema);
    if (!property) return nullptr;
    // Taken only after the user has finished, so other users of the model are not held up by an
    // open dialog.
    const std::unique_lock lock(XMPSchemaLock());
    if (!XMPModel) return nullptr;
    // The usual case: XMPModel has the schema too, and only the new property is appended to it.
    if (TMacroParam* target = XMPModel->Params()->FindID(prefix, false)) {
        TMacroParam* added = target->SubParams()->Add();
        added->Assign(property);
        return added;
    }
    // The schema is in the dialog's copy but not in XMPModel, so it is added whole. The result is
    // then looked up inside the added schema, because property belongs to the dialog's copy and
    // goes away with it.
    TMacroParam* added = XMPModel->Params()->Add();
    added->Assign(schema);
    return added->SubParams()->FindCommand(property->ParamCommand, false);
}

}  // namespace brs::editors
