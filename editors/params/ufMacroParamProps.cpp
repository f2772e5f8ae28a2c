/*
 * Edits the definition of one macro param on four tab pages, writing field changes into FParam as
 * they happen. RefreshContent loads the pages with FLoading set, which stops Write and Choose from
 * treating the loaded values as user input. Type changes go through Choose, which may discard the
 * default content and then update which pages and fields show. The structure, qualifier and valid
 * value pages use list frames whose Add and mostly Edit come back here, where a dialog works on a
 * separate param and the result is taken over on OK. Changed lists are then passed on to the
 * param's array elements.
 */
#include "ufMacroParamProps.h"

#include "ParamLists.h"
#include "dialogMacroParamEdit.h"
#include "dialogMacroParamProps.h"
#include "ufMacroParamList.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>
#include <memory>

namespace brs::editors {

using namespace macros;

namespace {

// The drop-down lists' texts, untranslated, item index = enumeration value.
const char* const TypeTexts[] = {"unknown", "group", "constant", "variable", "structure", "sequence", "bag",
                                 "alternatives", "script"};
// The order must follow TMacroParamDataType, since indexes are cast straight to it and back:
// picking "float" at index 3 stores TMacroParamDataType(3). A text inserted in the middle would
// shift the meaning of those after it.
const char* const DataTypeTexts[] = {"unknown", "string", "integer", "float", "date", "date/time", "time", "boolean"};
const char* const EditTypeTexts[] = {"default", "edit", "label", "memo", "comma text", "URL", "URI", "combo box",
                                     "combo box text", "spin edit", "float spin edit", "date picker", "time picker",
                                     "date time picker", "password", "rational", "check box"};

// N is deduced from the array itself, so a text added to a list is picked up without a count to
// maintain.
template <size_t N>
void Fill(QComboBox* Combo, const char* const (&Texts)[N])
{
    for (const char* text : Texts) Combo->addItem(QString::fromLatin1(text));
}

// An empty string counts as no content, just like an unset or null variant. Choose relies on this
// to decide whether a change has to be confirmed.
bool ContentIsEmpty(const TMacroParam* Param)
{
    const Variant& content = Param->ParamContent;
    return content.IsEmptyOrNull() || (content.IsStr() && content.ToString().isEmpty());
}

// An array variant gives an empty text instead of being converted, because the result goes into a
// single line edit.
QString ContentAsText(const TMacroParam* Param)
{
    const Variant& content = Param->ParamContent;
    return content.IsEmptyOrNull() || content.IsArray() ? QString() : content.ToString();
}

// Lets callers count a list that may not exist: null counts as 0.
int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

}  // namespace

// Type, Data Type and Element Type: a change resets the default content, after asking when there is one.
struct TfraMacroParamProps::TChoice {
    // A pointer to member, so one static table serves every instance of the frame; it is applied
    // to the instance with this->*.
    QComboBox* TfraMacroParamProps::*Combo;
    const char* Question;
    int (*Get)(const TMacroParam*);
    void (*Set)(TMacroParam*, int);
    // True for the type and the element type, which UpdateVisibility reads; the data type has no
    // influence on what shows.
    bool UpdatesVisibility;
};

TfraMacroParamProps::TfraMacroParamProps(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamProps"));
    pcMain = NewControl<QTabWidget>(this, "pcMain");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
    MakeGeneralPage();
    MakeListPages();
    ConnectWriteThrough();
    // Runs before the combo boxes are filled, so their items are not there yet to be translated.
    // Filling them makes the connected boxes report index 0, which Write and Choose ignore while
    // no param is set.
    TranslateForm(this);
    // The lists' texts stay as the definitions name them.
    Fill(cbType, TypeTexts);
    Fill(cbElementType, TypeTexts);
    Fill(cbDataType, DataTypeTexts);
    Fill(cbEditType, EditTypeTexts);
    pcMain->setCurrentWidget(tsGeneral);
}

TfraMacroParamProps::~TfraMacroParamProps() = default;

void TfraMacroParamProps::MakeGeneralPage()
{
    // Created without a parent; addTab hands the page to the tab widget, which owns it from then
    // on.
    tsGeneral = NewControl<QWidget>(nullptr, "tsGeneral");
    pcMain->addTab(tsGeneral, QStringLiteral("General"));
    auto* grid = new QGridLayout(tsGeneral);
    // Column is the label's column and the field takes the next one, so the pairs of a row start
    // at 0 and 2. The buddy lets a label's shortcut focus its field.
    auto row = [grid](QLabel* Label, QWidget* Field, int Row, int Column) {
        grid->addWidget(Label, Row, Column);
        grid->addWidget(Field, Row, Column + 1);
        Label->setBuddy(Field);
    };
    auto label = [this](const char* Name, const char* Text) { return NewControl<QLabel>(tsGeneral, Name, QString::fromLatin1(Text)); };
    edtName = NewControl<QLineEdit>(tsGeneral, "edtName");
    row(label("lblName", "Name"), edtName, 0, 0);
    edtCommand = NewControl<QLineEdit>(tsGeneral, "edtCommand");
    row(label("lblCommand", "Command"), edtCommand, 0, 2);
    cbType = NewControl<QComboBox>(tsGeneral, "cbType");
    row(label("lblType", "Type"), cbType, 1, 0);
    auto* content = new QWidget(tsGeneral);
    auto* contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    edtContent = NewControl<QLineEdit>(content, "edtContent");
    edtContent->setReadOnly(true);
    btnContent = NewControl<QToolButton>(content, "btnContent");
    btnContent->setText(QStringLiteral("..."));
    btnContent->setToolTip(QStringLiteral("click to edit this value..."));
    contentRow->addWidget(edtContent, 1);
    contentRow->addWidget(btnContent);
    row(label("lblContent", "Default Content"), content, 1, 2);
    edtId = NewControl<QLineEdit>(tsGeneral, "edtId");
    lblId = label("lblId", "Id");
    row(lblId, edtId, 2, 0);
    seTag = NewControl<QSpinBox>(tsGeneral, "seTag");
    // The default range of a spin box is 0 to 99 and would show a Tag of 250 as 99.
    seTag->setRange(INT_MIN, INT_MAX);
    lblTag = label("lblTag", "Tag");
    row(lblTag, seTag, 2, 2);
    cbDataType = NewControl<QComboBox>(tsGeneral, "cbDataType");
    lblDataType = label("lblDataType", "Data Type");
    row(lblDataType, cbDataType, 3, 0);
    cbEditType = NewControl<QComboBox>(tsGeneral, "cbEditType");
    lblEditType = label("lblEditType", "Edit Type");
    row(lblEditType, cbEditType, 3, 2);
    cbElementType = NewControl<QComboBox>(tsGeneral, "cbElementType");
    lblElementType = label("lblElementType", "Element Type");
    row(lblElementType, cbElementType, 4, 0);
    cbRecursive = NewControl<QCheckBox>(tsGeneral, "cbRecursive", QStringLiteral("recursive array"));
    cbRecursive->setToolTip(QStringLiteral(
        "select this option if all elements within this array typed item are defined exactly the same and can have "
        "an undefined number of sub levels..."));
    grid->addWidget(cbRecursive, 4, 2, 1, 2);
    mmDescription = NewControl<QPlainTextEdit>(tsGeneral, "mmDescription");
    mmDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row(label("lblDescription", "Description"), mmDescription, 5, 0);
    // Adding the field a second time moves it from the single cell that row() gave it to a span
    // over columns 1 to 3.
    grid->addWidget(mmDescription, 5, 1, 1, 3);
    grid->setRowStretch(5, 1);
}

void TfraMacroParamProps::MakeListPages()
{
    tsStructure = NewControl<QWidget>(nullptr, "tsStructure");
    auto* structure = new QGridLayout(tsStructure);
    edtStructureContent = NewControl<QLineEdit>(tsStructure, "edtStructureContent");
    structure->addWidget(NewControl<QLabel>(tsStructure, "lblStructureContent", QStringLiteral("Structure Content")), 0, 0);
    structure->addWidget(edtStructureContent, 0, 1);
    fraStructure = NewControl<TfraMacroParamList>(tsStructure, "fraStructure");
    structure->addWidget(fraStructure, 1, 0, 1, 2);
    tsQualifiers = NewControl<QWidget>(nullptr, "tsQualifiers");
    fraQualifiers = NewControl<TfraMacroParamList>(tsQualifiers, "fraQualifiers");
    (new QVBoxLayout(tsQualifiers))->addWidget(fraQualifiers);
    tsValidValues = NewControl<QWidget>(nullptr, "tsValidValues");
    fraValidValues = NewControl<TfraMacroParamList>(tsValidValues, "fraValidValues");
    (new QVBoxLayout(tsValidValues))->addWidget(fraValidValues);
    pcMain->addTab(tsStructure, QStringLiteral("Structure Design"));
    pcMain->addTab(tsQualifiers, QStringLiteral("Qualifier(s)"));
    pcMain->addTab(tsValidValues, QStringLiteral("Valid Values"));
}

// The gate for field edits: the callback runs only with a param set and while no values are being
// loaded. It runs before Write returns, so callers may capture their locals by reference.
template <class F>
void TfraMacroParamProps::Write(F&& Write)
{
    if (!FLoading && FParam) Write(FParam);
}

// The rows need static lifetime, because the connections made in ConnectWriteThrough keep
// references to them for as long as the frame lives.
static const TfraMacroParamProps::TChoice ChoiceRows[] = {
    {&TfraMacroParamProps::cbType, "By changing the type you will reset the default content. Are you sure you want this?",
     [](const TMacroParam* p) { return int(p->ParamType); },
     [](TMacroParam* p, int v) { p->ParamType = TMacroParamType(v); }, true},
    {&TfraMacroParamProps::cbDataType,
     "By changing the data type you will reset the default content. Are you sure you want this?",
     [](const TMacroParam* p) { return int(p->DataType); },
     [](TMacroParam* p, int v) { p->DataType = TMacroParamDataType(v); }, false},
    {&TfraMacroParamProps::cbElementType,
     "By changing the array's element type you will reset the default content. Are you sure you want this?",
     [](const TMacroParam* p) { return int(p->ArrayElementParamType); },
     [](TMacroParam* p, int v) { p->ArrayElementParamType = TMacroParamType(v); }, true},
};

// There is no separate apply step: a field's change signal writes to the param at once. These
// signals also fire when code sets a field, which is why the handlers depend on FLoading.
void TfraMacroParamProps::ConnectWriteThrough()
{
    connect(edtName, &QLineEdit::textChanged, this, [this](const QString& t) { Write([&](TMacroParam* p) { p->ParamName = t; }); });
    connect(edtCommand, &QLineEdit::textChanged, this,
            [this](const QString& t) { Write([&](TMacroParam* p) { p->ParamCommand = t; }); });
    connect(edtId, &QLineEdit::textChanged, this, [this](const QString& t) { Write([&](TMacroParam* p) { p->Id = t; }); });
    connect(seTag, &QSpinBox::valueChanged, this, [this](int v) { Write([&](TMacroParam* p) { p->Tag = v; }); });
    connect(mmDescription, &QPlainTextEdit::textChanged, this,
            [this] { Write([&](TMacroParam* p) { p->Description = mmDescription->toPlainText(); }); });
    connect(cbEditType, &QComboBox::currentIndexChanged, this,
            [this](int i) { Write([&](TMacroParam* p) { p->EditType = TMacroParamEditType(i); }); });
    connect(cbRecursive, &QCheckBox::toggled, this, &TfraMacroParamProps::SetRecursive);
    connect(edtStructureContent, &QLineEdit::textChanged, this, [this](const QString& t) {
        Write([&](TMacroParam* p) {
            // For any other type the text is dropped, so this field cannot overwrite a default
            // content that was set through EditContent.
            if (p->ParamType == ptStructure) p->ParamContent = t;
        });
    });
    for (const TChoice& choice : ChoiceRows)
        connect(this->*choice.Combo, &QComboBox::currentIndexChanged, this, [this, &choice](int i) { Choose(choice, i); });
    connect(btnContent, &QToolButton::clicked, this, &TfraMacroParamProps::EditContent);
}

// The param may refuse the change by throwing EMacroParamError; the box then goes back to the
// state the param really has, and the message is shown.
void TfraMacroParamProps::SetRecursive(bool Value)
{
    Write([&](TMacroParam* p) {
        try {
            p->SetArrayRecursive(Value);
        } catch (const EMacroParamError& e) {
            // Without the blocker, resetting the box would emit toggled and enter this method
            // again.
            const QSignalBlocker quiet(cbRecursive);
            cbRecursive->setChecked(p->ArrayRecursive());
            MessageDlg(e.Message(), mtError, {mbOK});
        }
    });
}

// Applies a new type, data type or element type and drops the default content with it. Example:
// the data type goes from string (1) to integer (2) while the content is "abc". Yes stores 2 and
// sets the content to null; No puts the box back to 1 and leaves the param alone. Without content
// the change is made unasked. Members, qualifiers and valid values are not touched.
void TfraMacroParamProps::Choose(const TChoice& Choice, int Index)
{
    // An index of -1 means that the box has no current item, so there is no enumeration value to
    // store.
    if (FLoading || !FParam || Index < 0) return;
    const int current = Choice.Get(FParam);
    if (Index == current) return;
    // Content can sit in ParamContent or in the separate list of array elements, so both are
    // checked here and both are emptied below.
    const bool hasContent = !ContentIsEmpty(FParam) || CountOf(FParam->ArrayContentIfAny()) > 0;
    if (hasContent && MessageDlg(TranslateText(QString::fromLatin1(Choice.Question)), mtConfirmation, {mbYes, mbNo}) != mrYes) {
        // The box already shows the new index at this point, so it has to be set back; the flag
        // keeps that from counting as another choice.
        FLoading = true;
        (this->*Choice.Combo)->setCurrentIndex(current);
        FLoading = false;
        return;
    }
    Choice.Set(FParam, Index);
    FParam->ParamContent = Variant::Null();
    if (TMacroParams* elements = FParam->ArrayContentIfAny()) elements->Clear();
    ShowContent();
    if (Choice.UpdatesVisibility) UpdateVisibility();
}

// The field is read-only and does not follow the param by itself, so this has to be called after
// every change of the default content.
void TfraMacroParamProps::ShowContent() { edtContent->setText(FParam ? FParam->StrContent() : QString()); }

// Loads all pages from FParam and does nothing without one. It has to run again when FParam is
// replaced, because the list frames hold pointers to the collections of the param they were loaded
// from.
void TfraMacroParamProps::RefreshContent()
{
    if (!FParam) return;
    FLoading = true;
    FillGeneral();
    fraValidValues->SetParam(FParam->ValidValues());
    // Valid values get no edit handler here, so their Edit stays with the list frame's own
    // EditExecute, unlike the other two lists.
    fraValidValues->SetAddHandler([this] { AddValidValue(); });
    fraStructure->SetParam(FParam->CustomParams());
    fraStructure->SetAddHandler([this] { AddStructureMember(); });
    fraStructure->SetEditHandler([this] { EditStructureMember(); });
    edtStructureContent->setText(ContentAsText(FParam));
    fraQualifiers->SetParam(FParam->Qualifiers());
    fraQualifiers->SetAddHandler([this] { AddQualifier(); });
    fraQualifiers->SetEditHandler([this] { EditQualifier(); });
    for (TfraMacroParamList* list : {fraValidValues, fraStructure, fraQualifiers}) list->RefreshList(nullptr);
    FLoading = false;
    UpdateVisibility();
}

// Needs FParam set and FLoading true. Otherwise the setters would write back through their
// signals, and loading a different type could bring up the question in Choose and clear the
// content.
void TfraMacroParamProps::FillGeneral()
{
    edtName->setText(FParam->ParamName);
    edtCommand->setText(FParam->ParamCommand);
    cbType->setCurrentIndex(int(FParam->ParamType));
    ShowContent();
    edtId->setText(FParam->Id);
    seTag->setValue(FParam->Tag);
    mmDescription->setPlainText(FParam->Description);
    cbDataType->setCurrentIndex(int(FParam->DataType));
    cbEditType->setCurrentIndex(int(FParam->EditType));
    cbElementType->setCurrentIndex(int(FParam->ArrayElementParamType));
    cbRecursive->setChecked(FParam->ArrayRecursive());
}

void TfraMacroParamProps::UpdateVisibility()
{
    if (!FParam) return;
    const TMacroParamType type = FParam->ParamType;
    // A page that is already hidden stays hidden, even if the type would allow it. This keeps the
    // qualifiers page away in the nested dialog, where EditMember hides it beforehand.
    auto keep = [this](QWidget* Page, bool Shown) {
        const int index = pcMain->indexOf(Page);
        pcMain->setTabVisible(index, pcMain->isTabVisible(index) && Shown);
    };
    // Members are designed for a structure itself and also for an array whose elements are
    // structures.
    keep(tsStructure, type == ptStructure || FParam->ArrayElementParamType == ptStructure);
    keep(tsQualifiers, type != ptGroup);
    keep(tsValidValues, type != ptGroup);
    for (QWidget* w : {static_cast<QWidget*>(lblElementType), static_cast<QWidget*>(cbElementType), static_cast<QWidget*>(cbRecursive)})
        w->setVisible(IsArrayType(type));
    for (QWidget* w : std::initializer_list<QWidget*>{lblTag, seTag, lblEditType, cbEditType, lblDataType, cbDataType})
        w->setVisible(type != ptGroup);
}

// A group's content is just a text, so a simple query is enough. For other types the value dialog
// edits a copy, and cancelling leaves FParam as it was.
void TfraMacroParamProps::EditContent()
{
    if (!FParam) return;
    if (FParam->ParamType == ptGroup) {
        QString text = FParam->StrContent();
        if (InputQuery(QString(), TranslateText(QStringLiteral("Rename")), text)) FParam->ParamContent = text;
    } else {
        std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>(this));
        dialog->SetKey(PlacementKey(FParam, false));
        dialog->Param()->Assign(FParam);
        if (dialog->exec() == mrOk) {
            TMacroParam* edited = dialog->Param();
            // Only the value parts come back from the copy: content, array elements and custom
            // params. The name, type and other definition fields of FParam keep what this frame
            // holds.
            FParam->ParamContent = edited->ParamContent;
            FParam->SetArrayContent(edited->ArrayContentIfAny());
            FParam->SetCustomParams(edited->CustomParamsIfAny());
        }
    }
    ShowContent();
}

// Array elements have lists of their own, so a change to the array param's lists has to be passed
// on to them. Lists is a bit set: elValidValues | elMembers passes on two lists and leaves the
// qualifiers alone. Without elements the loop does not run.
void TfraMacroParamProps::CopyListsToElements(TElementLists Lists)
{
    const TMacroParams* elements = FParam->ArrayContentIfAny();
    for (int i = 0; i < CountOf(elements); ++i) {
        TMacroParam* element = elements->Items(i);
        if (Lists & elValidValues) element->SetValidValues(FParam->ValidValuesIfAny());
        if (Lists & elMembers) element->SetCustomParams(FParam->CustomParamsIfAny());
        if (Lists & elQualifiers) element->SetQualifiers(FParam->QualifiersIfAny());
    }
}

// Asks for a new valid value through a temporary group of two params, the display name and the
// value, which the value dialog edits as one. Nothing is added to FParam unless the dialog is
// confirmed.
void TfraMacroParamProps::AddValidValue()
{
    if (!FParam) return;
    std::unique_ptr<TMacroParam> group(NewObject<TMacroParam>(nullptr));
    group->ParamType = ptGroup;
    TMacroParam* entry = group->SubParams()->Add();
    entry->ParamName = QStringLiteral("Entry Name");
    entry->ParamType = ptVariable;
    entry->DataType = macros::dtString;
    entry->Description = QStringLiteral("this is the name that will be displayed to enter the default value");
    TMacroParam* data = group->SubParams()->Add();
    // Assign has to come first, as it would overwrite the name, description and edit type set
    // below. Starting from FParam gives the entry the same data type as the param it is for.
    data->Assign(FParam);
    data->ParamName = QStringLiteral("Data Value");
    data->Description = QStringLiteral("this is the value that will be set to the data set");
    // Without the present valid values, the entry is not tied to those already defined.
    data->SetValidValues(nullptr);
    if (!IsArrayType(FParam->ParamType)) {
        // With its list gone a combo box has nothing to offer, and a password field would hide the
        // value being defined.
        if (data->EditType == etComboBox || data->EditType == etPassword) data->EditType = etEdit;
    } else {
        // A valid value of an array describes one element, so the entry takes the element type:
        // for a sequence of constants it becomes a constant.
        data->ParamType = FParam->ArrayElementParamType;
        data->EditType = etDefault;
    }
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>(this));
    dialog->SetKey(PlacementKey(FParam, false));
    dialog->Param()->Assign(group.get());
    TMacroParam* added = nullptr;
    if (dialog->exec() == mrOk) {
        const TMacroParams* edited = dialog->Param()->SubParams();
        // The indexes follow the order of the two Add calls above: 0 is the entry name, 1 the data
        // value.
        TMacroParam* name = edited->Items(0);
        TMacroParam* value = edited->Items(1);
        added = FParam->AddValidValue(name->StrContent(), FParam->ParamCommand, value->ParamContent, value->ParamType);
        // AddValidValue takes only the plain content, so array elements and members are handed
        // over separately.
        added->SetArrayContent(value->ArrayContentIfAny());
        added->SetCustomParams(value->CustomParamsIfAny());
        CopyListsToElements(TElementLists(elValidValues | elMembers));
    }
    // After a cancel the focused row is kept. FocusedParam is evaluated before RefreshList clears
    // the rows it reads from.
    fraValidValues->RefreshList(added ? added : fraValidValues->FocusedParam());
}

// A null member tells EditMember to add one. These four methods need FParam; RefreshContent
// installs them as handlers only after checking that there is one.
void TfraMacroParamProps::AddStructureMember() { EditMember(FParam->CustomParams(), fraStructure, nullptr, false); }
void TfraMacroParamProps::EditStructureMember()
{
    EditMember(FParam->CustomParams(), fraStructure, fraStructure->FocusedParam(), false);
}
void TfraMacroParamProps::AddQualifier() { EditMember(FParam->Qualifiers(), fraQualifiers, nullptr, true); }
void TfraMacroParamProps::EditQualifier()
{
    EditMember(FParam->Qualifiers(), fraQualifiers, fraQualifiers->FocusedParam(), true);
}

// Adds a member to List, or edits Member if given, in a dialog that holds another instance of this
// frame, so members can have members of their own. A Member that is not in List is left alone, and
// only the frame is refreshed.
void TfraMacroParamProps::EditMember(TMacroParams* List, TfraMacroParamList* Frame, TMacroParam* Member, bool Qualifier)
{
    TMacroParam* focused = Frame->FocusedParam();
    const bool adding = Member == nullptr;
    if (adding || List->IndexOf(Member) >= 0) {
        std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>());
        TfraMacroParamProps* nested = dialog->fraProps;
        // The Id is not editable for a member, because it takes over the Id of FParam on OK.
        nested->lblId->hide();
        nested->edtId->hide();
        if (Qualifier) nested->pcMain->setTabVisible(nested->pcMain->indexOf(nested->tsQualifiers), false);
        if (Member) dialog->Param()->Assign(Member);
        if (dialog->exec() == mrOk) {
            // A new member is a copy placed in List, while an existing one is assigned in place.
            // The object stays the same, so the pointer in focused remains usable for the refresh
            // below.
            TMacroParam* target = adding ? static_cast<TMacroParam*>(dialog->Param()->CopyTo(List, false)) : Member;
            if (!adding) target->Assign(dialog->Param());
            target->Id = FParam->Id;
            CopyListsToElements(Qualifier ? elQualifiers : elMembers);
        }
    }
    // Selects the row that had the focus before the dialog, so a member just added is listed but
    // not selected.
    Frame->RefreshList(focused);
}

}  // namespace brs::editors
