/*
 * Builds the Qt controls that edit a macro param inside a target widget and keeps control and
 * param in step. CreateEditor puts a caption at the running placement, picks controls by param
 * type and calls itself for members and qualifiers, moving the placement down. Controls carry a
 * plain pointer to their param as a property; a user's change goes through EditorChange or
 * EditorSelect into the param and on to OnEdited. RefreshEditors goes the other way, with
 * FUpdating set so that loading writes nothing back. A target must be set first, and the params
 * must outlive the controls, which Reset deletes.
 */
#include "uMacroParamEditorHandler.h"

#include "dialogMacroParamEdit.h"
#include "ufMacroParamArrayEditor.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <optional>

namespace brs::editors {

using namespace macros;

namespace {

Q_LOGGING_CATEGORY(lcParamEditors, "brs.editors.params")

// The properties every control made here carries: its param, the edit kind it was made for, and for the
// two-part editors its part (0 the left one, 1 the right one). The right gap keeps the control stretching
// with the target.
const char* const ParamProperty = "MacroParam";
const char* const KindProperty = "MacroEditKind";
const char* const PartProperty = "MacroPart";
// Holds the distance in pixels from the control's right edge to that of the target's client area;
// a control without it keeps its width on a resize.
const char* const RightGapProperty = "MacroRightGap";
const char* const CaptionName = "MacroParamCaption";
constexpr int CaptionHeight = 20;
constexpr int ArrayEditorHeight = 120;
constexpr int DateCheckWidth = 20;
// The property of a date picker that holds the check box beside it, when it has one.
constexpr const char* DateCheckProperty = "MacroDateCheck";
// Day numbers the date editors show: years 100 to 9999.
constexpr double MinDays = -657434, MaxDays = 2958466;
// Day 0 of the day numbers in a date content. A content of 1.5 is noon on 1899-12-31: one whole
// day after this date and half a day.
const QDate DayZero(1899, 12, 30);

TMacroParamEditType KindOf(const QObject* Control)
{
    return static_cast<TMacroParamEditType>(Control->property(KindProperty).toInt());
}

// An unset property would read as 0, which is the left part, so validity is tested first and a
// single control gives -1.
int PartOf(const QObject* Control)
{
    const QVariant part = Control->property(PartProperty);
    return part.isValid() ? part.toInt() : -1;
}

// The content as text: empty for Null and Empty, and for what has no text form (logged).
QString ContentText(const TMacroParam* Param)
{
    try {
        return Param->ParamContent.ToString();
    } catch (const Exception& e) {
        qCWarning(lcParamEditors) << "content of" << Param->ParamCommand << "has no text form:" << e.what();
        return QString();
    }
}

// A content converted to a control's value type; none (logged) when it does not convert, and the control then
// shows its empty value. An empty content counts as zero (false).
template <class T, class F>
std::optional<T> Converted(const TMacroParam* Param, F Convert)
{
    const Variant& content = Param->ParamContent;
    if (content.IsEmptyOrNull()) return T{};
    try {
        // The condition tests whether a value is present, not what it is, so a converted 0 or
        // false is returned as a success. A converter reports a value outside its range with
        // nullopt and a failed conversion with an exception; both end in nullopt for the caller,
        // who picks the fallback.
        if (std::optional<T> value = Convert(content)) return value;
        qCWarning(lcParamEditors) << "content of" << Param->ParamCommand << "is out of the editor's range";
    } catch (const Exception& e) {
        qCWarning(lcParamEditors) << "content of" << Param->ParamCommand << "does not convert:" << e.what();
    }
    return std::nullopt;
}

// Keeps NaN and the infinities away from the rounding and the integer casts further on, which have
// no defined result for them.
std::optional<double> FiniteOf(const Variant& Content)
{
    const double value = Content.ToDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> IntOf(const TMacroParam* Param)
{
    return Converted<int>(Param, [](const Variant& c) -> std::optional<int> {
        // A float is tested before ToInt64, and the 64-bit result before the narrowing: 3000000000
        // lies above 2147483647 and gives nullopt instead of a wrapped negative number.
        if (c.IsFloat() && !FiniteOf(c)) return std::nullopt;
        const int64_t value = c.ToInt64();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(value);
    });
}

std::optional<double> FloatOf(const TMacroParam* Param) { return Converted<double>(Param, FiniteOf); }

// Both bounds are exclusive: 2958465.5, noon on the last day of year 9999, passes, while 2958466
// does not.
std::optional<double> DaysOf(const TMacroParam* Param)
{
    return Converted<double>(Param, [](const Variant& c) -> std::optional<double> {
        const std::optional<double> days = FiniteOf(c);
        return days && *days > MinDays && *days < MaxDays ? days : std::nullopt;
    });
}

// A date content without a day: empty, day 0, or a text that reads as no day (an empty text, as a file's
// metadata may hold it): the picker would show day 0 for it.
bool HoldsNoDay(const TMacroParam* Param)
{
    return Param->ParamContent.IsEmptyOrNull() || DaysOf(Param).value_or(0) == 0;
}

std::optional<bool> BoolOf(const TMacroParam* Param)
{
    return Converted<bool>(Param, [](const Variant& c) { return std::optional<bool>(c.ToBool()); });
}

// The whole part carries the sign and the fraction counts forward from midnight by its magnitude.
// So -1.25 is day -1, 1899-12-29, at 06:00, not six hours before that day.
double WholeDays(double Days) { return std::trunc(Days); }
double DayFraction(double Days) { return std::fabs(Days - std::trunc(Days)); }

QDate DateOfDays(double Days) { return DayZero.addDays(static_cast<qint64>(WholeDays(Days))); }

QTime TimeOfDays(double Days)
{
    // Rounding can reach a full day: 0.999999999999 gives 86400000 ms, which addMSecs would wrap
    // to 00:00. The cap shows 23:59:59.999 instead.
    const qint64 ms = std::min<qint64>(std::llround(DayFraction(Days) * 86400000.0), 86399999);
    return QTime(0, 0).addMSecs(static_cast<int>(ms));
}

double DaysOfDate(const QDate& Date) { return static_cast<double>(DayZero.daysTo(Date)); }
double FractionOfTime(const QTime& Time) { return QTime(0, 0).msecsTo(Time) / 86400000.0; }

// The two parts of a rational content "n/d"; none for anything else (an empty content included).
std::optional<std::pair<int, int>> RationalOf(const TMacroParam* Param)
{
    // "1/60" gives 1 and 60, with blanks around either number allowed. "5" splits into one part,
    // "1/2/3" into three and an empty text into one empty part, so those give none.
    const QStringList parts = ContentText(Param).split(QLatin1Char('/'));
    if (parts.size() != 2) return std::nullopt;
    bool ok0 = false, ok1 = false;
    const int numerator = parts[0].trimmed().toInt(&ok0);
    const int denominator = parts[1].trimmed().toInt(&ok1);
    if (!ok0 || !ok1) return std::nullopt;
    return std::make_pair(numerator, denominator);
}

// A missing list counts as empty, which lets callers loop up to the count without testing the
// pointer.
int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

// Compares contents position by position, so the same contents in another order do not match. Two
// missing lists match, as both count 0. The comparison goes one level deep: lists inside the
// members are not looked at.
bool MembersMatch(const TMacroParams* A, const TMacroParams* B)
{
    if (CountOf(A) != CountOf(B)) return false;
    for (int i = 0; i < CountOf(A); ++i)
        if (!SameContent(A->Items(i)->ParamContent, B->Items(i)->ParamContent)) return false;
    return true;
}

// The valid value's type decides what is compared: the members of a structure, the elements of an
// array, otherwise the single content.
bool ValidValueMatches(const TMacroParam* Valid, const TMacroParam* Param)
{
    if (Valid->ParamType == ptStructure) return MembersMatch(Valid->CustomParamsIfAny(), Param->CustomParamsIfAny());
    if (IsArrayType(Valid->ParamType)) return MembersMatch(Valid->ArrayContentIfAny(), Param->ArrayContentIfAny());
    return SameContent(Valid->ParamContent, Param->ParamContent);
}

// The index of the first valid value that matches the param; -1 for none.
int MatchingValidValue(const TMacroParam* Param)
{
    const TMacroParams* valid = Param->ValidValuesIfAny();
    for (int i = 0; i < CountOf(valid); ++i)
        if (ValidValueMatches(valid->Items(i), Param)) return i;
    return -1;
}

bool EditableType(TMacroParamType Type)
{
    return Type == ptVariable || Type == ptStructure || IsArrayType(Type);
}

// An explicit kind wins. For etDefault, valid values lead to a combo box, which is editable for
// strings so that a text outside the list can be typed; without valid values the data type
// decides.
TMacroParamEditType ResolvedKind(const TMacroParam* Param, TMacroParamEditType Kind)
{
    if (Kind != etDefault) return Kind;
    if (CountOf(Param->ValidValuesIfAny()) == 0) return DefaultEditType(Param->DataType, etEdit);
    return Param->DataType == macros::dtString ? etComboBoxText : etComboBox;
}

// ---- Loading a control from its param ----

void LoadLine(QLineEdit* Edit, TMacroParam* Param) { Edit->setText(ContentText(Param)); }

void LoadMemo(QPlainTextEdit* Memo, TMacroParam* Param)
{
    if (KindOf(Memo) != etCommaText) {
        Memo->setPlainText(ContentText(Param));
        return;
    }
    // A content of "a,b" shows as two lines; WrittenContent joins them with commas again.
    QStringList lines;
    TMacroParamEditorHandler::CommaTextToStrings(ContentText(Param), lines);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
}

void LoadCombo(QComboBox* Combo, TMacroParam* Param)
{
    // The match serves directly as an item index, because MakeCombo adds the valid values in their
    // own order.
    const int match = MatchingValidValue(Param);
    if (!Combo->isEditable()) {
        // A value the list lacks (a language tag such as "de-DE" or "en-US") shows as an item of its own
        // after the valid values; choosing it keeps the value.
        const int listed = CountOf(Param->ValidValuesIfAny());
        while (Combo->count() > listed) Combo->removeItem(listed);
        // With three valid values the additional item gets index 3. EditorSelect finds no valid
        // value there and leaves the content alone, and the next load removes the item before it
        // looks at the content again.
        if (const QString text = ContentText(Param); match < 0 && !text.isEmpty()) {
            Combo->addItem(text);
            Combo->setCurrentIndex(listed);
            return;
        }
    }
    Combo->setCurrentIndex(match);
    // The text has to follow setCurrentIndex, which overwrites the edit field with the item's
    // text, or clears it for -1.
    if (Combo->isEditable()) Combo->setEditText(ContentText(Param));
}

void LoadSpin(QSpinBox* Spin, TMacroParam* Param)
{
    // Both halves of a rational read the same content, and each shows its own number. A content
    // that is no rational shows as 0 and 1.
    if (PartOf(Spin) >= 0) {
        const auto parts = RationalOf(Param);
        if (!parts) qCWarning(lcParamEditors) << "content of" << Param->ParamCommand << "is no rational";
        const std::pair<int, int> shown = parts.value_or(std::make_pair(0, 1));
        Spin->setValue(PartOf(Spin) == 0 ? shown.first : shown.second);
        return;
    }
    if (Param->DataType == macros::dtFloat) {
        const double value = FloatOf(Param).value_or(0);
        // The range is tested before the cast to int. A float of 2.6 shows as 3 and one beyond the
        // int range shows as 0; the content keeps its exact value until the user edits.
        const bool fits = value >= Spin->minimum() && value <= Spin->maximum();
        Spin->setValue(fits ? static_cast<int>(std::lround(value)) : 0);
        return;
    }
    Spin->setValue(IntOf(Param).value_or(0));
}

void LoadFloatSpin(QDoubleSpinBox* Spin, TMacroParam* Param)
{
    Spin->setValue(Param->DataType == macros::dtFloat ? FloatOf(Param).value_or(0) : IntOf(Param).value_or(0));
}

// Labels and tool buttons match no branch, so they keep the text they were made with.
void LoadControlFromParam(QWidget* Control, TMacroParam* Param)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) LoadLine(edit, Param);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(Control)) LoadMemo(memo, Param);
    else if (auto* check = qobject_cast<QCheckBox*>(Control)) check->setChecked(BoolOf(Param).value_or(false));
    else if (auto* combo = qobject_cast<QComboBox*>(Control)) LoadCombo(combo, Param);
    else if (auto* spin = qobject_cast<QSpinBox*>(Control)) LoadSpin(spin, Param);
    else if (auto* fspin = qobject_cast<QDoubleSpinBox*>(Control)) LoadFloatSpin(fspin, Param);
    else if (auto* time = qobject_cast<QTimeEdit*>(Control)) time->setTime(TimeOfDays(DaysOf(Param).value_or(0)));
    else if (auto* date = qobject_cast<QDateEdit*>(Control)) date->setDate(DateOfDays(DaysOf(Param).value_or(0)));
    else if (auto* frame = qobject_cast<TfraMacroParamArrayEditor*>(Control)) frame->RefreshList(nullptr);
}

// ---- Writing a control's value into its param ----

// The parts a rational editor shows: its own value and its partner's, in their places.
std::pair<int, int> ShownParts(QWidget* Spin)
{
    auto* self = qobject_cast<QSpinBox*>(Spin);
    auto* partner = qobject_cast<QSpinBox*>(Spin->property("MacroPartner").value<QObject*>());
    const int own = self ? self->value() : 0;
    // Without a partner the other half falls back to 0/1: the left part assumes a denominator of
    // 1, the right part a numerator of 0.
    const int other = partner ? partner->value() : (PartOf(Spin) == 0 ? 1 : 0);
    return PartOf(Spin) == 0 ? std::make_pair(own, other) : std::make_pair(other, own);
}

// A float param stores the value unrounded, even from an integer spin box. Other single values are
// rounded, 2.6 to 3. For a rational, changing the left box to 2 turns "1/60" into "2/60", with the
// denominator taken from the content and not from the other box.
Variant SpinContent(QWidget* Spin, TMacroParam* Param, double Value)
{
    if (Param->DataType == macros::dtFloat) return Variant(Value);
    if (PartOf(Spin) < 0) return Variant(static_cast<int>(std::lround(Value)));
    // The edited part replaces its part of the content; a content that is no rational takes both parts shown.
    std::pair<int, int> parts = RationalOf(Param).value_or(ShownParts(Spin));
    (PartOf(Spin) == 0 ? parts.first : parts.second) = static_cast<int>(Value);
    return Variant(QString::number(parts.first) + QLatin1Char('/') + QString::number(parts.second));
}

// A content that is empty or does not convert counts as day 0 at midnight, so editing one half of
// it still has something to combine with.
double CurrentDays(TMacroParam* Param) { return DaysOf(Param).value_or(0); }

// Computes the new content without storing it; EditorChange does that. Date and time editors
// replace their own half and read the other from the present content: with 2.25 stored, picking
// day 3 passes 3 and 0.25 to ComposeDateTime. A control of another class gives the content back
// unchanged.
Variant WrittenContent(QWidget* Control, TMacroParam* Param)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) return Variant(edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Control)) {
        if (KindOf(memo) != etCommaText) return Variant(memo->toPlainText());
        // A line break at the very end starts no further line.
        QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
        // Splitting yields at least one entry, even for an empty text, so last() is valid here. An
        // empty memo therefore ends as no lines and an empty content.
        if (lines.last().isEmpty()) lines.removeLast();
        return Variant(TMacroParamEditorHandler::StringsToCommaText(lines));
    }
    if (auto* check = qobject_cast<QCheckBox*>(Control)) return Variant(check->isChecked());
    if (auto* combo = qobject_cast<QComboBox*>(Control)) return Variant(combo->currentText());
    if (auto* spin = qobject_cast<QSpinBox*>(Control)) return SpinContent(spin, Param, spin->value());
    if (auto* fspin = qobject_cast<QDoubleSpinBox*>(Control)) return SpinContent(fspin, Param, fspin->value());
    if (auto* time = qobject_cast<QTimeEdit*>(Control))
        return Variant(ComposeDateTime(WholeDays(CurrentDays(Param)), FractionOfTime(time->time())));
    if (auto* date = qobject_cast<QDateEdit*>(Control))
        return Variant(ComposeDateTime(DaysOfDate(date->date()), DayFraction(CurrentDays(Param))));
    return Param->ParamContent;
}

// ---- Making the controls of each edit kind ----

// What a maker gets: the handler, the param, the kind, and the row's left edge and width.
struct TMakeArgs {
    QWidget* Parent;
    TMacroParam* Param;
    TMacroParamEditType Kind;
    int Left;
    int Width;
};

// The widget is a child of the target's area, which owns it until Reset deletes it. The kind has
// to be stored here because LoadMemo, WrittenContent and RefreshEditors later read it back to tell
// comma text from plain text and to pass over labels.
template <class T>
T* Made(const TMakeArgs& Args, const char* Name)
{
    auto* control = new T(Args.Parent);
    control->setObjectName(QLatin1String(Name) + Args.Param->ParamCommand);
    control->setProperty(KindProperty, static_cast<int>(Args.Kind));
    return control;
}

QWidget* MakeLine(const TMakeArgs& Args)
{
    auto* edit = Made<QLineEdit>(Args, "edt");
    if (Args.Kind == etPassword) edit->setEchoMode(QLineEdit::Password);
    if (Args.Kind == etURL) {
        // Shown as a link; nothing opens it.
        QFont font = edit->font();
        font.setUnderline(true);
        edit->setFont(font);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, palette.color(QPalette::Link));
        edit->setPalette(palette);
    }
    return edit;
}

QWidget* MakeLabel(const TMakeArgs& Args)
{
    auto* label = Made<QLabel>(Args, "lbl");
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set once: neither LoadControlFromParam nor RefreshEditors touches a label, so a later change
    // of the content does not show until the editors are made again.
    label->setText(Args.Param->StrContent());
    // Place takes a fixed height from maximumHeight, so this also sets the height of the row.
    label->setFixedHeight(CaptionHeight);
    return label;
}

QWidget* MakeMemo(const TMakeArgs& Args)
{
    auto* memo = Made<QPlainTextEdit>(Args, "mm");
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (Args.Kind == etCommaText) memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

QWidget* MakeCombo(const TMakeArgs& Args)
{
    auto* combo = Made<QComboBox>(Args, "cmb");
    combo->setEditable(Args.Kind == etComboBoxText);
    // Pressing Enter in an editable combo box would otherwise add the typed text as an item, and
    // item indexes have to stay equal to the indexes of the valid values for EditorSelect.
    combo->setInsertPolicy(QComboBox::NoInsert);
    const TMacroParams* valid = Args.Param->ValidValuesIfAny();
    for (int i = 0; i < CountOf(valid); ++i)
        combo->addItem(Args.Kind == etComboBoxText ? ContentText(valid->Items(i)) : valid->Items(i)->ParamName);
    return combo;
}

QWidget* MakeSpin(const TMakeArgs& Args)
{
    auto* spin = Made<QSpinBox>(Args, "se");
    // A QSpinBox starts with the range 0 to 99 and would clamp what is loaded into it.
    spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return spin;
}

QWidget* MakeFloatSpin(const TMakeArgs& Args)
{
    auto* spin = Made<QDoubleSpinBox>(Args, "se");
    // The box rounds what it shows: 0.1234567 appears as 0.123457. The param keeps all its digits
    // until the user changes the value.
    spin->setDecimals(6);
    spin->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    return spin;
}

QWidget* MakeCheck(const TMakeArgs& Args)
{
    auto* check = Made<QCheckBox>(Args, "cb");
    check->setText(QString());
    return check;
}

}  // namespace

// One row of the edit kinds: the maker of its control, and for the two-part editors the second part's maker.
struct TMacroParamEditorHandler::TKindRow {
    TMacroParamEditType Kind;
    QWidget* (*Make)(const TMakeArgs&);
    // Null for a kind with a single control; CreateValueEditor splits the row in two when it is
    // set.
    QWidget* (*MakeRight)(const TMakeArgs&) = nullptr;
};

namespace {

QWidget* MakeDate(const TMakeArgs& Args)
{
    auto* date = Made<QDateEdit>(Args, "dtp");
    // DaysOf excludes MinDays itself, so the first day offered is -657433. Without this call the
    // picker would stop at its own default minimum in 1752 and clamp earlier dates.
    date->setMinimumDate(DayZero.addDays(static_cast<qint64>(MinDays) + 1));
    date->setCalendarPopup(true);
    return date;
}

QWidget* MakeTime(const TMakeArgs& Args)
{
    auto* time = Made<QTimeEdit>(Args, "tmp");
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return time;
}

}  // namespace

// Gives null for a kind without a row, etDefault among them, which is why CreateValueEditor
// resolves the kind first. A new edit kind needs a row here and, for a new control class, branches
// in LoadControlFromParam, WrittenContent and Connect.
const TMacroParamEditorHandler::TKindRow* TMacroParamEditorHandler::KindRow(TMacroParamEditType Kind)
{
    static const TKindRow Rows[] = {
        {etEdit, MakeLine},        {etURI, MakeLine},       {etPassword, MakeLine},     {etURL, MakeLine},
        {etLabel, MakeLabel},      {etMemo, MakeMemo},      {etCommaText, MakeMemo},    {etComboBox, MakeCombo},
        {etComboBoxText, MakeCombo}, {etSpin, MakeSpin},    {etFloatSpin, MakeFloatSpin}, {etDate, MakeDate},
        {etTime, MakeTime},        {etDateTime, MakeDate, MakeTime}, {etRational, MakeSpin, MakeSpin},
        {etCheckBox, MakeCheck},
    };
    for (const TKindRow& row : Rows)
        if (row.Kind == Kind) return &row;
    return nullptr;
}

// ---- The handler ----

TMacroParamEditorHandler::TMacroParamEditorHandler(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("MacroParamEditorHandler"));
}

TMacroParamEditorHandler::~TMacroParamEditorHandler() = default;

// Moves the event filters and nothing else: controls already made stay in the old target and the
// placement is kept. Call Reset before switching if the old controls are to go.
void TMacroParamEditorHandler::SetTargetComponent(QWidget* Value)
{
    if (FTarget == Value) return;
    if (FTarget) {
        FTarget->removeEventFilter(this);
        if (auto* scroll = qobject_cast<QScrollArea*>(FTarget)) scroll->viewport()->removeEventFilter(this);
    }
    FTarget = Value;
    if (FTarget) {
        FTarget->installEventFilter(this);
        // A scroll area's own resize comes before its viewport takes the new size: the viewport's is watched.
        if (auto* scroll = qobject_cast<QScrollArea*>(FTarget)) scroll->viewport()->installEventFilter(this);
    }
}

// Controls in a scroll area must sit on its inner widget to scroll, so one is made on first use
// and then belongs to the area. Gives null without a target.
QWidget* TMacroParamEditorHandler::Parent() const
{
    if (auto* scroll = qobject_cast<QScrollArea*>(FTarget)) {
        if (!scroll->widget()) {
            scroll->setWidget(new QWidget);
            scroll->widget()->setObjectName(QStringLiteral("MacroParamArea"));
        }
        return scroll->widget();
    }
    return FTarget;
}

// Needs a target, which callers check beforehand. For a scroll area the viewport counts, as its
// width leaves out a visible vertical scroll bar.
int TMacroParamEditorHandler::ClientWidth() const
{
    if (auto* scroll = qobject_cast<QScrollArea*>(FTarget)) return scroll->viewport()->width();
    return FTarget->contentsRect().width();
}

void TMacroParamEditorHandler::SetOrigin(const QPoint& Origin)
{
    // FOrigin stays put for Reset to return to, while FPlacement moves on with every row.
    FOrigin = Origin;
    FPlacement = Origin;
}

TLabelPosition TMacroParamEditorHandler::CaptionPosition(int Width) const
{
    // A fixed position wins over the automatic choice, which puts captions on top when the room is
    // narrow. With LabelWidth 100 and the placement at x 10 the limit is 310: a width of 309 gives
    // lpTop, 310 gives lpLeft.
    if (LabelPosition != lpAuto) return LabelPosition;
    return ShowLabels && Width < FPlacement.x() + 3 * LabelWidth ? lpTop : lpLeft;
}

void TMacroParamEditorHandler::CreateEditor(TMacroParam* Param)
{
    if (!FTarget) {
        MessageDlg(TranslateText(QStringLiteral("No TargetComponent specified")), mtInformation, {mbOK});
        return;
    }
    // Chosen before the caption shifts the placement, because the choice depends on the current x.
    const TLabelPosition position = CaptionPosition(ClientWidth());
    const int rememberedX = FPlacement.x();
    if (ShowLabels) {
        CreateCaption(Param);
        // A caption on the left shares its row with the editor: from x 10, with LabelWidth 100 and
        // Spacing 4, the editor starts at 114. A caption on top takes a row of its own and leaves
        // x alone.
        if (position == lpLeft) FPlacement.rx() += LabelWidth + Spacing;
        else FPlacement.ry() += CaptionHeight;
    }
    CreateByType(Param, position);
    // Qualifiers get rows below the value, still at the shifted x, since x is restored after them.
    // For the three types excluded here none are made; CreateAlternative uses the qualifiers to
    // choose its layout instead.
    if (!(Param->ParamType == ptSequence || Param->ParamType == ptBag || Param->ParamType == ptAlternative))
        if (const TMacroParams* qualifiers = Param->QualifiersIfAny())
            for (int i = 0; i < qualifiers->Count(); ++i) CreateEditor(qualifiers->Items(i));
    FPlacement.setX(rememberedX);
    FitScrolledArea();
}

void TMacroParamEditorHandler::CreateCaption(TMacroParam* Param)
{
    auto* caption = new QLabel(Parent());
    caption->setObjectName(QLatin1String(CaptionName));
    caption->setFrameShape(QFrame::NoFrame);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = caption->font();
    font.setBold(true);
    caption->setFont(font);
    caption->setText(Param->ParamName);
    caption->setToolTip(QStringLiteral("%1 (%2)").arg(Param->Description, Param->ParamCommand));
    caption->setGeometry(FPlacement.x(), FPlacement.y(), LabelWidth - 2, CaptionHeight);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    caption->show();
}

void TMacroParamEditorHandler::CreateByType(TMacroParam* Param, TLabelPosition Position)
{
    switch (Param->ParamType) {
    case ptConstant: CreateValueEditor(Param, etLabel); break;
    case ptVariable: CreateValueEditor(Param, Param->EditType); break;
    case ptStructure: CreateStructure(Param, Position); break;
    case ptSequence:
    case ptBag: CreateArray(Param); break;
    case ptAlternative: CreateAlternative(Param); break;
    default: break;  // ptNone, ptGroup, ptScript: the caption only
    }
}

void TMacroParamEditorHandler::CreateStructure(TMacroParam* Param, TLabelPosition Position)
{
    const int indent = Position == lpTop ? 10 * Spacing : 0;
    FPlacement.rx() += indent;
    // With valid values the structure is chosen as a whole from one combo box, and EditorSelect
    // copies the members over. Otherwise each member gets its own row, indented when captions are
    // on top: 40 pixels for a Spacing of 4.
    if (CountOf(Param->ValidValuesIfAny()) > 0) {
        CreateValueEditor(Param, etComboBox);
    } else if (const TMacroParams* members = Param->CustomParamsIfAny()) {
        for (int i = 0; i < members->Count(); ++i) CreateEditor(members->Items(i));
    }
    FPlacement.rx() -= indent;
}

void TMacroParamEditorHandler::CreateArray(TMacroParam* Param)
{
    // A sequence of sequences with an explicit edit kind is edited as one value in one control.
    // Other arrays get the list editor, except that etLabel shows them as plain text.
    if (Param->ArrayElementParamType == ptSequence && Param->EditType != etDefault)
        CreateValueEditor(Param, Param->EditType);
    else if (Param->EditType == etLabel)
        CreateValueEditor(Param, etLabel);
    else
        CreateArrayEditor(Param, nullptr);
}

void TMacroParamEditorHandler::CreateAlternative(TMacroParam* Param)
{
    // Creating the editor can change the param: an alternative with qualifiers but no elements
    // gets its own content as first element, so that the code below has one to show.
    if (CountOf(Param->QualifiersIfAny()) > 0 && CountOf(Param->ArrayContentIfAny()) == 0)
        Param->AddArrayElement(Param->ParamContent);
    // The full list appears when asked for, or when there are no qualifiers. Otherwise the row
    // holds a button that opens the alternatives in a dialog, followed by an editor for the first
    // one.
    if (ShowAlternatives || CountOf(Param->QualifiersIfAny()) == 0) {
        if (Param->ArrayElementParamType == ptSequence) CreateValueEditor(Param, Param->EditType);
        else CreateArrayEditor(Param, ExcludeParam);
        return;
    }
    CreateAlternativesButton(Param);
    if (TMacroParam* first = CountOf(Param->ArrayContentIfAny()) > 0 ? Param->ArrayContent()->Items(0) : nullptr)
        CreateValueEditor(first, first->EditType);
}

void TMacroParamEditorHandler::CreateAlternativesButton(TMacroParam* Param)
{
    auto* button = new QToolButton(Parent());
    button->setObjectName(QStringLiteral("btnAlternatives"));
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(TranslateText(QStringLiteral("click for the alternatives")));
    button->setGeometry(FPlacement.x(), FPlacement.y(), 22, 22);
    LinkParam(button, Param);
    // An unset kind would read as 0 in KindOf, the number of some enum value; -1 avoids that.
    button->setProperty(KindProperty, -1);
    button->show();
    // Moves x and not y, so the first alternative's editor lands on the same row, right of the
    // button. CreateEditor puts x back afterwards.
    FPlacement.rx() += button->width() + Spacing;
    connect(button, &QToolButton::clicked, this, [this, Param] { EditAlternatives(Param); });
}

void TMacroParamEditorHandler::EditAlternatives(TMacroParam* Param)
{
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->SetKey(Param->ParamName + Param->ParamCommand + QString::number(static_cast<int>(Param->ParamType)));
    // The dialog works on a copy, so leaving it without OK changes nothing here.
    dialog->Param()->Assign(Param);
    dialog->SetExcludeParam(nullptr);
    dialog->SetShowAlternatives(true);
    if (dialog->exec() != mrOk) return;
    // The assign makes new elements: the first alternative's editor is linked to the new first element.
    TMacroParam* before = CountOf(Param->ArrayContentIfAny()) > 0 ? Param->ArrayContent()->Items(0) : nullptr;
    Param->Assign(dialog->Param());
    TMacroParam* after = CountOf(Param->ArrayContentIfAny()) > 0 ? Param->ArrayContent()->Items(0) : nullptr;
    // The old element's address is compared and not dereferenced, as the assign has replaced the
    // element. Controls linked to it move to the new first element, or to the param itself when no
    // element is left, before RefreshEditors reads through the links.
    for (QWidget* control : Parent()->findChildren<QWidget*>())
        if (before && ParamOf(control) == before)
            LinkParam(control, after ? after : Param);
    RefreshEditors();
    Notify(Param);
}

void TMacroParamEditorHandler::Place(QWidget* Control, TMacroParam* Param, int Left, int Width, bool AnchorRight)
{
    LinkParam(Control, Param);
    // A control with a fixed height reports it as its maximum; the others take the height they ask
    // for.
    const int height = Control->maximumHeight() < QWIDGETSIZE_MAX ? Control->maximumHeight() : Control->sizeHint().height();
    Control->setGeometry(Left, FPlacement.y(), std::max(Width, 1), height);
    // In a client width of 400, a control at 110 that is 280 wide gets a gap of 10. When the
    // target grows to 500, eventFilter makes it 500 - 110 - 10 = 380 wide.
    if (AnchorRight) Control->setProperty(RightGapProperty, ClientWidth() - (Left + Width));
    Control->show();
}

void TMacroParamEditorHandler::Advance(int Height) { FPlacement.ry() += Height + Spacing; }

void TMacroParamEditorHandler::CreateValueEditor(TMacroParam* Param, TMacroParamEditType Kind)
{
    if (!FTarget) return;
    // The kind is settled before the lookup; one without a row makes no control and does not move
    // the placement.
    const TMacroParamEditType kind = ResolvedKind(Param, Kind);
    const TKindRow* row = KindRow(kind);
    if (!row) return;
    const int x = FPlacement.x();
    const int width = ClientWidth() - x - RightSpacing;
    const bool editable = EditableType(Param->ParamType);
    TMakeArgs args{Parent(), Param, kind, x, width};
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    if (row->MakeRight) {
        // Both halves show the same param. The left one is not anchored and keeps its width on a
        // resize, while the right one takes up the difference.
        const int half = width / 2;
        left = row->Make(args);
        right = row->MakeRight(args);
        left->setProperty(PartProperty, 0);
        right->setProperty(PartProperty, 1);
        left->setProperty("MacroPartner", QVariant::fromValue<QObject*>(right));
        right->setProperty("MacroPartner", QVariant::fromValue<QObject*>(left));
        Place(left, Param, x, half, false);
        Place(right, Param, x + half, half, true);
        left->setEnabled(Param->ParamType == ptVariable);
        // Loading comes before connecting, here and for the right control, so that the first
        // values are not written back and reported as edits.
        LoadControl(left);
        Connect(left);
    } else {
        right = row->Make(args);
        Place(right, Param, x, width, true);
    }
    right->setEnabled(editable);
    LoadControl(right);
    Connect(right);
    if (auto* date = qobject_cast<QDateEdit*>(left ? left : right); date && !qobject_cast<QTimeEdit*>(date))
        AddDateCheck(date, Param);
    // One step down serves both halves, as they share a row.
    Advance(right->height());
}

// The check box beside a date that holds no day yet (an empty content or day 0): unticked, as the content
// holds no date, with the picker greyed. Ticked, the picker's date is the content; unticked again, the
// content is empty.
void TMacroParamEditorHandler::AddDateCheck(QWidget* Date, TMacroParam* Param)
{
    if (!HoldsNoDay(Param)) return;
    auto* check = new QCheckBox(Parent());
    check->setObjectName(QStringLiteral("cbDateSet"));
    check->setToolTip(TranslateText(QStringLiteral("tick to give a date")));
    check->setChecked(false);
    // Copied before the picker is greyed below, so a picker that was disabled from the start gets
    // a disabled box too.
    check->setEnabled(Date->isEnabled());
    Date->setProperty(DateCheckProperty, QVariant::fromValue<QObject*>(check));
    check->setGeometry(Date->x(), Date->y(), DateCheckWidth, Date->height());
    // The box takes its 20 pixels from the picker's left side: one at 110 with width 280 moves to
    // 130 with width 260. The right edge stays where it was, so the stored right gap still holds.
    Date->setGeometry(Date->x() + DateCheckWidth, Date->y(), std::max(Date->width() - DateCheckWidth, 1), Date->height());
    Date->setEnabled(false);
    connect(check, &QCheckBox::toggled, this, [this, Date, Param](bool Ticked) {
        Date->setEnabled(Ticked);
        // During a refresh the tick follows the content, so the picker is enabled or greyed but
        // nothing is written.
        if (FUpdating) return;
        if (Ticked) {
            // Ticking alone changes no date and the picker sends no signal, so the date shown is
            // written explicitly.
            EditorChange(Date);
            return;
        }
        // Clears the whole content: for a combined date and time the time goes as well.
        Param->ParamContent = Variant();
        Notify(Param);
    });
    check->show();
}

void TMacroParamEditorHandler::CreateArrayEditor(TMacroParam* Param, TMacroParam* Exclude)
{
    if (!FTarget) return;
    auto* panel = new QWidget(Parent());
    panel->setObjectName(QStringLiteral("pnlArray") + Param->ParamCommand);
    const int width = ClientWidth() - FPlacement.x() - RightSpacing;
    panel->setGeometry(FPlacement.x(), FPlacement.y(), std::max(width, 1), ArrayEditorHeight);
    // The panel is a direct child of the area, so eventFilter stretches it with the target.
    panel->setProperty(RightGapProperty, RightSpacing);
    auto* frame = new TfraMacroParamArrayEditor(panel);
    frame->setGeometry(panel->rect());
    frame->SetParam(Param);
    frame->SetExcludeParam(Exclude);
    // Listeners receive the element that the frame reports, not the array param.
    frame->OnChange = [this](TMacroParam* Element) {
        if (OnEdited) OnEdited(Element);
    };
    frame->setProperty(RightGapProperty, 0);
    frame->RefreshList(nullptr);
    panel->show();
    frame->show();
    Advance(ArrayEditorHeight);
}

// Objects without a linked param are passed over: captions, date check boxes and the widgets Qt
// makes inside a spin box or combo box, which a recursive search also finds.
void TMacroParamEditorHandler::LoadControl(QWidget* Control)
{
    if (TMacroParam* param = ParamOf(Control)) LoadControlFromParam(Control, param);
}

void TMacroParamEditorHandler::Connect(QWidget* Control)
{
    // Apart from those of the combo box, these signals also fire when code sets a value. That is
    // why controls are loaded before they are connected, and why EditorChange tests FUpdating.
    auto change = [this, Control] { EditorChange(Control); };
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) connect(edit, &QLineEdit::textChanged, this, change);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(Control)) connect(memo, &QPlainTextEdit::textChanged, this, change);
    else if (auto* check = qobject_cast<QCheckBox*>(Control)) connect(check, &QCheckBox::toggled, this, change);
    else if (auto* spin = qobject_cast<QSpinBox*>(Control)) connect(spin, &QSpinBox::valueChanged, this, change);
    else if (auto* fspin = qobject_cast<QDoubleSpinBox*>(Control)) connect(fspin, &QDoubleSpinBox::valueChanged, this, change);
    else if (auto* time = qobject_cast<QTimeEdit*>(Control)) connect(time, &QTimeEdit::timeChanged, this, change);
    else if (auto* date = qobject_cast<QDateEdit*>(Control)) connect(date, &QDateEdit::dateChanged, this, change);
    else if (auto* combo = qobject_cast<QComboBox*>(Control)) {
        // The activated signal comes from a user's choice and not from setCurrentIndex, so loading
        // a combo box does not look like a selection.
        connect(combo, &QComboBox::activated, this, [this, Control] { EditorSelect(Control); });
        // Typing writes the text; choosing an item goes through EditorSelect alone.
        if (combo->isEditable()) connect(combo->lineEdit(), &QLineEdit::textEdited, this, change);
    }
}

void TMacroParamEditorHandler::LinkParam(QObject* Control, TMacroParam* Param)
{
    // The link does not own the param. Whoever replaces or frees the param has to relink the
    // control, as EditAlternatives does, or remove it.
    Control->setProperty(ParamProperty, QVariant::fromValue(static_cast<void*>(Param)));
}

TMacroParam* TMacroParamEditorHandler::ParamOf(const QObject* Control)
{
    return Control ? static_cast<TMacroParam*>(Control->property(ParamProperty).value<void*>()) : nullptr;
}

void TMacroParamEditorHandler::Notify(TMacroParam* Param)
{
    if (OnEdited) OnEdited(Param);
}

void TMacroParamEditorHandler::EditorChange(QObject* Sender)
{
    TMacroParam* param = ParamOf(Sender);
    auto* control = qobject_cast<QWidget*>(Sender);
    // While RefreshEditors loads the controls their change signals still arrive and stop here;
    // otherwise a value rounded or replaced for display would overwrite the content.
    if (FUpdating || !param || !control) return;
    param->ParamContent = WrittenContent(control, param);
    Notify(param);
}

void TMacroParamEditorHandler::EditorSelect(QObject* Sender)
{
    TMacroParam* param = ParamOf(Sender);
    auto* combo = qobject_cast<QComboBox*>(Sender);
    if (FUpdating || !param || !combo) return;
    const TMacroParams* validValues = param->ValidValuesIfAny();
    const int index = combo->currentIndex();
    // An index past the valid values belongs to the item LoadCombo adds for a content outside the
    // list, and yields null like no selection at all.
    TMacroParam* valid = index >= 0 && index < CountOf(validValues) ? validValues->Items(index) : nullptr;
    if (!combo->isEditable()) {
        if (!valid) return;
        param->ParamContent = valid->ParamContent;
        // A structure or array has its value in its lists, so the content alone would not carry
        // the choice over.
        if (valid->ParamType == ptStructure) param->SetCustomParams(valid->CustomParams());
        else if (IsArrayType(valid->ParamType)) param->SetArrayContent(valid->ArrayContent());
    } else if (!valid) {
        param->ParamContent = Variant(combo->currentText());
    } else {
        // Takes the valid value's own content, which keeps its data type; typed text is stored as
        // a string.
        param->ParamContent = valid->ParamContent;
        const QSignalBlocker quiet(combo);
        combo->setEditText(ContentText(param));
    }
    Notify(param);
}

void TMacroParamEditorHandler::RefreshEditors()
{
    if (!FTarget) return;
    struct TUpdating {
        // The flag is cleared by the destructor, so an exception from a load cannot leave the
        // handler ignoring edits. It is set to false and not to its earlier value, so refreshes
        // must not be nested.
        bool& Flag;
        explicit TUpdating(bool& f) : Flag(f) { Flag = true; }
        ~TUpdating() { Flag = false; }
    } updating(FUpdating);
    // findChildren returns a finished list, so check boxes that UpdateDateCheck adds during the
    // loop are not visited and do not disturb it.
    for (QWidget* control : Parent()->findChildren<QWidget*>()) {
        if (KindOf(control) == etLabel) continue;
        LoadControl(control);
        if (auto* date = qobject_cast<QDateEdit*>(control); date && !qobject_cast<QTimeEdit*>(date))
            if (TMacroParam* param = ParamOf(date)) UpdateDateCheck(date, param);
    }
}

// The editors made for one content and loaded with another (a photo's values over the model's defaults): a
// date that holds no day now gets its box, unticked; one that holds a day again has its box ticked.
void TMacroParamEditorHandler::UpdateDateCheck(QWidget* Date, TMacroParam* Param)
{
    const bool noDay = HoldsNoDay(Param);
    auto* check = qobject_cast<QCheckBox*>(Date->property(DateCheckProperty).value<QObject*>());
    if (!check) {
        if (noDay) AddDateCheck(Date, Param);
        return;
    }
    // Relies on FUpdating being set by RefreshEditors: the toggle then just enables or greys the
    // picker. Outside a refresh, unticking would empty the content and report an edit. A box once
    // made stays, ticked, when a day comes back.
    check->setChecked(!noDay);
}

// Deletes all direct children of the area, including widgets put there by others, the last made
// first. The deletion is immediate, so calling it from OnEdited would destroy the control whose
// signal is still being handled.
void TMacroParamEditorHandler::Reset()
{
    if (!FTarget) return;
    const QList<QWidget*> children = Parent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
    FPlacement = FOrigin;
    FitScrolledArea();
}

// Searches depth first in child order and focuses the first enabled control that accepts Tab.
// Without an argument it starts at the target's area; false means nothing took the focus.
bool TMacroParamEditorHandler::FocusFirstControl(QWidget* Control)
{
    QWidget* within = Control ? Control : (FTarget ? Parent() : nullptr);
    if (!within) return false;
    for (QWidget* child : within->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Tests isHidden and not isVisible, so it also works before the window itself is on
        // screen. A disabled or hidden container is skipped with all it holds.
        if (!child->isEnabled() || child->isHidden()) continue;
        const bool takesFocus = (child->focusPolicy() & Qt::TabFocus) != 0;
        // Spin edits, combo boxes, memos and lists own inner widgets but take the focus themselves.
        const bool spin = qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QComboBox*>(child) ||
                          (qobject_cast<QAbstractScrollArea*>(child) && !qobject_cast<QScrollArea*>(child));
        const bool owns = !child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
        // The exact class is compared, so plain QWidget containers count as panels while classes
        // derived from QWidget do not.
        const bool panel = child->metaObject() == &QWidget::staticMetaObject || qobject_cast<QLabel*>(child);
        if (takesFocus && (spin || (!owns && !panel))) {
            child->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (owns && FocusFirstControl(child)) return true;
    }
    return false;
}

bool TMacroParamEditorHandler::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* scroll = qobject_cast<QScrollArea*>(FTarget);
    const QObject* sized = scroll ? static_cast<QObject*>(scroll->viewport()) : static_cast<QObject*>(FTarget);
    // A scroll area is followed through its viewport, any other target directly. The event is
    // passed on, so the watched widget still handles its own resize.
    if (FTarget && Watched == sized && Event->type() == QEvent::Resize) {
        // Controls anchored on the right stretch with the target.
        const int width = ClientWidth();
        for (QWidget* control : Parent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QVariant gap = control->property(RightGapProperty);
            if (gap.isValid()) control->resize(std::max(width - control->x() - gap.toInt(), 1), control->height());
        }
        FitScrolledArea();
    }
    return QObject::eventFilter(Watched, Event);
}

void TMacroParamEditorHandler::FitScrolledArea()
{
    auto* scroll = qobject_cast<QScrollArea*>(FTarget);
    if (!scroll || !scroll->widget()) return;
    // The placement's y is the bottom of the rows made so far, which gives the scroll area its
    // range; the width follows the viewport so that no sideways scrolling arises.
    scroll->widget()->resize(scroll->viewport()->width(), FPlacement.y());
}

// Appends to Lines without clearing it. One empty part at the end is dropped, so "a,b," gives two
// lines and an empty text none, while "a,,b" keeps its empty middle line.
void TMacroParamEditorHandler::CommaTextToStrings(const QString& Text, QStringList& Lines)
{
    QStringList parts = Text.split(QLatin1Char(','));
    if (parts.last().isEmpty()) parts.removeLast();
    Lines += parts;
}

QString TMacroParamEditorHandler::StringsToCommaText(const QStringList& Lines) { return Lines.join(QLatin1Char(',')); }

// ---- The shared instance ----

namespace {

TMacroParamEditorHandler*& SharedEditor()
{
    // A static inside the function is ready on first use, whatever order the static objects of the
    // program are constructed in.
    static TMacroParamEditorHandler* editor = nullptr;
    return editor;
}

// Made when the library starts and freed when the program ends.
struct TSharedEditorLife {
    TSharedEditorLife() { SharedEditor() = new TMacroParamEditorHandler; }
    ~TSharedEditorLife() { delete SharedEditor(); }
} SharedEditorLife;

}  // namespace

TMacroParamEditorHandler* PublicEditor() { return SharedEditor(); }
// Whatever instance is held when the program ends is deleted by SharedEditorLife, so one passed in
// must come from new and have no other owner.
void SetPublicEditor(TMacroParamEditorHandler* Value) { SharedEditor() = Value; }

// Registers nothing: a call ends in an EComponentError with the translated message.
void Register()
{
    throw EComponentError(TranslateText(QStringLiteral("Invalid component registration")));
}

}  // namespace brs::editors
