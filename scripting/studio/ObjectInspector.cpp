/*
 * Shows the current component of a form design as a two-column grid, either its properties with an
 * editor for each or its events with the routines bound to them, and writes edits back. Rebuild
 * refills the grid from the component. Editor signals find the component again by handle and pass
 * the change to Write, which reports errors, announces the modification and queues another
 * Rebuild. Event bindings live in the root's EventSaver, and EditEventHandler also adds handler
 * stubs to the script text. SetRoot must come first for events, component references and name
 * checks to work.
 */
#include "ObjectInspector.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/forms/SSEventSaver.h"
#include "scripting/uScripting.h"
#include "scripting/ukvScripter.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace brs::script {

namespace {

// Accepts ASCII letters, digits and underscores with no digit in front: Button1 passes, 1Button
// does not. An empty string fails because the first character is required, so callers that allow
// an empty name test for it beforehand.
bool IsIdentifier(const QString& name)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return ident.match(name).hasMatch();
}

// A cell of an editor and a "..." button.
QWidget* WithButton(QWidget* editor, const std::function<void()>& pressed)
{
    // Created without a parent; the table takes ownership when the cell is set with setCellWidget.
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Without an editor the stretch takes its place, which keeps the button at the right edge.
    if (editor) row->addWidget(editor, 1);
    else row->addStretch(1);
    auto* button = new QToolButton(cell);
    button->setText(QStringLiteral("..."));
    button->setObjectName(QStringLiteral("ellipsis"));
    // The cell is the context of the connection, so the callback is disconnected when the grid
    // drops the cell.
    QObject::connect(button, &QToolButton::clicked, cell, pressed);
    row->addWidget(button);
    return cell;
}

// A value shown but not typed into (it scrolls when the column is narrow).
QLineEdit* ValueText(const QString& text)
{
    auto* line = new QLineEdit(text);
    line->setReadOnly(true);
    line->setFrame(false);
    return line;
}

// The lines of a string list, edited in a small dialog; false when cancelled.
bool EditLines(QWidget* parent, const QString& title, QStringList& lines)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* memo = new QPlainTextEdit(&dialog);
    // Each list entry becomes one line of the memo, which the loop after the dialog undoes block
    // by block.
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    column->addWidget(memo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog.resize(400, 300);
    // Cancelling returns before the list is touched, so the caller's lines stay as they were.
    if (dialog.exec() != QDialog::Accepted) return false;
    lines.clear();
    // Reads the text blocks one at a time, so empty lines within the text and at its end survive:
    // "a" followed by a line break gives two entries, "a" and an empty one.
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    // An empty document still has one block. Without this step, clearing the memo would leave a
    // list with one empty entry instead of none.
    if (lines.size() == 1 && lines.first().isEmpty()) lines.clear();
    return true;
}

// A value with a name shows that name, anything else eight hexadecimal digits: 255 gives
// $000000FF. The unsigned cast keeps negative values to eight digits as well, so -16777201 gives
// $FF00000F.
QString ColorText(const TTypeInfo& type, int value)
{
    QString ident;
    if (type.IntToIdent(value, ident)) return ident;
    return QStringLiteral("$%1").arg(uint32_t(value), 8, 16, QLatin1Char('0')).toUpper();
}

// Reverses ColorText: a name is tried first, then $ with hexadecimal digits, then a decimal
// number. The text is trimmed for all three.
bool ParseColor(const TTypeInfo& type, const QString& text, int& value)
{
    if (type.IdentToInt(text.trimmed(), value)) return true;
    bool ok = false;
    const QString t = text.trimmed();
    // Parsing in 64 bits is needed for values with the top bit set. $FF00000F reads as 4278190095,
    // which does not fit an int, and the cast below brings it back to -16777201.
    const qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (ok) value = int(v);
    return ok;
}

}  // namespace

TObjectInspector::TObjectInspector(QWidget* Parent) : QTableWidget(Parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the edit triggers because in the events view it opens the
    // handler. Typing or the edit key starts editing a routine name.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(this, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        if (FMode != imEvents || !item) return;
        // Whichever column was clicked, the event name is read from column 0 of that row.
        EditEventHandler(this->item(item->row(), 0)->text());
    });
    // Cell items are created during Rebuild too, and setting them raises this same signal.
    // FFilling tells those apart from a user's typing.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Typing a routine's name into an event binds that routine.
        if (FFilling || FMode != imEvents || item->column() != 1 || !FRoot || !FRoot->EventSaver) return;
        TComponent* c = Current();
        if (!c) return;
        const QString routine = item->text().trimmed();
        // An empty text is let through and reaches SetBinding as an empty routine, the same value
        // the rename code below uses to drop a binding.
        if (!routine.isEmpty() && !IsIdentifier(routine)) {
            MessageDlg(QStringLiteral("\"%1\" is not a valid routine name").arg(routine), mtError, {mbOK});
            // Filling the grid again puts the stored routine name back in place of the rejected
            // text.
            Rebuild();
            return;
        }
        // This records the name alone. Writing a handler body into the script is the work of
        // EditEventHandler.
        FRoot->EventSaver->SetBinding(c->Name(), this->item(item->row(), 0)->text(), routine);
        if (OnModified) OnModified();
    });
}

// Any number other than imEvents counts as imProperties. Setting the mode already in force returns
// early, so open editors are not thrown away.
void TObjectInspector::SetMode(int Mode)
{
    const TMode mode = Mode == imEvents ? imEvents : imProperties;
    if (mode == FMode) return;
    FMode = mode;
    Rebuild();
}

// Updates nest. With FUpdating at 2 the first call just lowers it to 1; the second reaches 0 and
// rebuilds, provided a Rebuild was asked for meanwhile. A surplus call at 0 does nothing.
void TObjectInspector::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0 && FDirty) Rebuild();
}

// FRoot is set before SetCurrent because the Rebuild in there already reads it for component lists
// and events. The form itself becomes the current component.
void TObjectInspector::SetRoot(TScriptDesign* Root)
{
    FRoot = Root;
    SetCurrent(Root);
}

// Resolves the stored handle on each call instead of keeping a pointer, so callers test the result
// for null. An object that is not a component also gives null.
TComponent* TObjectInspector::Current() const
{
    return dynamic_cast<TComponent*>(ResolveHandle(TObjectHandle::FromBits(FCurrentBits)));
}

// Rebuilds even when the component is the same as before, so calling it again refreshes the values
// shown.
void TObjectInspector::SetCurrent(TComponent* Component)
{
    FCurrentBits = HandleOf(Component).Bits();
    Rebuild();
}

// Compares without regard to case, and answers -1 when no row has the name, which includes events
// while properties are shown.
int TObjectInspector::RowOf(const QString& Name) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0) && item(r, 0)->text().compare(Name, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

// Answers the widget placed in the cell. For a row with a "..." button that is the surrounding
// cell, not the editor inside it. Event rows hold plain items, so they give null.
QWidget* TObjectInspector::EditorOf(const QString& Name) const
{
    const int r = RowOf(Name);
    return r < 0 ? nullptr : cellWidget(r, 1);
}

// The common path for changes made in an editor. An Exception from the setter is shown as a
// message and does not travel on through Qt's signal handling. The rebuild is queued because it
// removes the editor whose signal is still running; a direct call would destroy that widget
// beneath its own handler.
void TObjectInspector::Write(const std::function<void()>& Change)
{
    try {
        Change();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
    if (OnModified) OnModified();
    // Values that follow from the change (a font's size and height, say) show again once the editor is done.
    QMetaObject::invokeMethod(this, [this] { Rebuild(); }, Qt::QueuedConnection);
}

void TObjectInspector::Rebuild()
{
    // Inside an update the request is just noted, and the last EndUpdate carries it out once
    // however many were made.
    if (FUpdating > 0) {
        FDirty = true;
        return;
    }
    FDirty = false;
    FFilling = true;
    // The old editors say nothing more (a line edit losing its focus as it goes would write again).
    for (int r = 0; r < rowCount(); ++r)
        if (QWidget* w = cellWidget(r, 1)) {
            // Blocking the cell alone is not enough: the line edit of a combo box and the editor
            // beside a button are children with signals of their own.
            w->blockSignals(true);
            for (QObject* child : w->findChildren<QObject*>()) child->blockSignals(true);
        }
    clearContents();
    setRowCount(0);
    TComponent* c = Current();
    if (c && FMode == imProperties) {
        // The property pointers are copied into a local list, so sorting by name leaves the order
        // in the class information alone.
        std::vector<const TPropInfo*> props = c->ClassType().Properties();
        std::stable_sort(props.begin(), props.end(),
                         [](const TPropInfo* a, const TPropInfo* b) { return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0; });
        // Event properties are left to the events view, and a property that cannot be read has no
        // value to show.
        for (const TPropInfo* p : props)
            if (p->Kind() != tkMethod && p->HasRead()) AddPropertyRow(*c, *p);
    } else if (c) {
        AddEventRows(*c);
    }
    FFilling = false;
}

// Appends one row: a name cell that cannot be edited and an editor chosen by the property's kind.
// The current value is put in before the signal is connected, so filling the editor does not count
// as a change.
void TObjectInspector::AddPropertyRow(TComponent& Component, const TPropInfo& Prop)
{
    const int row = rowCount();
    insertRow(row);
    auto* name = new QTableWidgetItem(Prop.Name);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 0, name);
    // The editors' signals find the component again by handle: it may be gone by the time they fire.
    const TObjectHandle handle = HandleOf(&Component);
    // The handlers capture this pointer, so the property information has to outlive the editors,
    // unlike the component, which they look up anew.
    const TPropInfo* prop = &Prop;
    const TTypeInfo& type = *Prop.PropType;
    const bool writable = Prop.HasWrite();
    QWidget* editor = nullptr;
    switch (Prop.Kind()) {
    case tkEnumeration: {
        auto* combo = new QComboBox;
        combo->addItems(type.IsBoolean() ? QStringList{QStringLiteral("False"), QStringLiteral("True")} : type.EnumNames);
        // The list index is used as the ordinal in both directions, so the third name stands for
        // 2. A boolean shows False at 0 and True at 1.
        combo->setCurrentIndex(int(GetOrdProp(Component, Prop)));
        // The activated signal comes from a user's choice and not from setCurrentIndex.
        connect(combo, &QComboBox::activated, combo, [this, handle, prop](int index) {
            auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
            if (!target) return;
            Write([&] { SetOrdProp(*target, *prop, index); });
        });
        editor = combo;
        break;
    }
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
        if (!type.IdentMap.empty()) {
            // Colours (and other integers with names): a name or a number, or the colour dialog.
            auto* combo = new QComboBox;
            combo->setEditable(true);
            for (const TIdentMapEntry& e : type.IdentMap) combo->addItem(QString::fromLatin1(e.Name));
            combo->setCurrentText(ColorText(type, int(GetOrdProp(Component, Prop))));
            const TTypeInfo* typ = &type;
            // Shared by typing and by picking from the list. Text that cannot be parsed is
            // reported and nothing is written, so the property keeps its value.
            const auto commit = [this, handle, prop, combo, typ] {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                if (!target) return;
                int value = 0;
                if (!ParseColor(*typ, combo->currentText(), value)) {
                    MessageDlg(QStringLiteral("\"%1\" is not a valid value").arg(combo->currentText()), mtError, {mbOK});
                    return;
                }
                Write([&] { SetOrdProp(*target, *prop, value); });
            };
            connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, commit);
            connect(combo, &QComboBox::activated, combo, commit);
            const bool isColor = type.Name == QLatin1String("TColor");
            // The dialog starts from the property's value at the moment of the click, not from
            // text still being typed, and the property is written if the dialog is accepted.
            editor = !isColor ? combo : WithButton(combo, [this, handle, prop] {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                if (!target) return;
                TColorDialogRequest request{QStringLiteral("Color"), TColor(GetOrdProp(*target, *prop))};
                if (FileDialogs().SelectColor(request)) Write([&] { SetOrdProp(*target, *prop, request.Color); });
            });
        } else {
            auto* spin = new QSpinBox;
            // The spin box works in int, so wider limits are cut: a range of 0 to 4294967295
            // becomes 0 to 2147483647.
            spin->setRange(int(std::max<int64_t>(type.MinValue, INT_MIN)), int(std::min<int64_t>(type.MaxValue, INT_MAX)));
            spin->setValue(int(GetOrdProp(Component, Prop)));
            // With tracking off, typing 120 reports one change when the entry is finished.
            // Otherwise 1, 12 and 120 would each be written, and the rebuild would take the editor
            // away in mid-entry.
            spin->setKeyboardTracking(false);
            connect(spin, &QSpinBox::valueChanged, spin, [this, handle, prop](int v) {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                if (!target) return;
                if (!FFilling) Write([&] { SetOrdProp(*target, *prop, v); });
            });
            editor = spin;
        }
        break;
    case tkFloat: {
        // The C locale is used for showing and for parsing, so the decimal separator is a point
        // whatever the user's settings are.
        auto* line = new QLineEdit(QLocale::c().toString(GetFloatProp(Component, Prop), 'g', 15));
        connect(line, &QLineEdit::editingFinished, line, [this, handle, prop, line] {
            auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
            if (!target) return;
            bool ok = false;
            const double v = QLocale::c().toDouble(line->text().trimmed(), &ok);
            if (!ok) MessageDlg(QStringLiteral("\"%1\" is not a valid number").arg(line->text()), mtError, {mbOK});
            else Write([&] { SetFloatProp(*target, *prop, v); });
        });
        editor = line;
        break;
    }
    case tkSet: {
        auto* line = new QLineEdit(SetToString(type, uint64_t(GetOrdProp(Component, Prop)), true));
        connect(line, &QLineEdit::editingFinished, line, [this, handle, prop, line] {
            auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
            if (!target) return;
            // The text is parsed inside Write, so an Exception raised for a bad set text ends up
            // in the same message box as one from the setter.
            Write([&] { SetOrdProp(*target, *prop, int64_t(StringToSet(*prop->PropType, line->text()))); });
        });
        editor = line;
        break;
    }
    case tkString:
    case tkLString:
    case tkWString: {
        auto* line = new QLineEdit(GetStrProp(Component, Prop));
        const bool isName = Prop.Name == QLatin1String("Name");
        connect(line, &QLineEdit::editingFinished, line, [this, handle, prop, line, isName] {
            auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
            if (!target) return;
            const QString value = line->text();
            // Finishing an edit is also signalled when focus just leaves the field. Without this
            // test, merely passing through would mark the form as modified and rebuild the grid.
            if (value == GetStrProp(*target, *prop)) return;
            if (isName) {
                // A name stays an identifier and unique on the form; the event bindings follow it.
                const QString old = target->Name();
                // Checks the form's own name first, then the components on it. The target is
                // skipped in both checks, so changing button1 to Button1 is allowed.
                bool taken = FRoot && FRoot != target && FRoot->Name().compare(value, Qt::CaseInsensitive) == 0;
                for (int i = 0; FRoot && i < FRoot->ComponentCount(); ++i)
                    taken = taken || (FRoot->Component(i) != target && FRoot->Component(i)->Name().compare(value, Qt::CaseInsensitive) == 0);
                if (!IsIdentifier(value) || taken) {
                    MessageDlg(QStringLiteral("\"%1\" is not a valid component name").arg(value), mtError, {mbOK});
                    // The rejected text is replaced at once, since no Rebuild follows on this
                    // path.
                    line->setText(old);
                    return;
                }
                Write([&] {
                    target->SetName(value);
                    if (FRoot && FRoot->EventSaver) {
                        // Works on a copy of the bindings, because the loop changes the stored
                        // ones as it goes.
                        const auto bindings = FRoot->EventSaver->Bindings();
                        for (const TSSEventSaver::TBinding& b : bindings)
                            if (b.Component.compare(old, Qt::CaseInsensitive) == 0) {
                                // The old entry is cleared before the new one is set. Where the
                                // names differ in case alone, the opposite order could wipe out
                                // the entry just written.
                                FRoot->EventSaver->SetBinding(b.Component, b.Event, QString());
                                FRoot->EventSaver->SetBinding(value, b.Event, b.Routine);
                            }
                    }
                });
                return;
            }
            Write([&] { SetStrProp(*target, *prop, value); });
        });
        editor = line;
        break;
    }
    case tkClass: {
        TPersistent* object = GetObjectProp(Component, Prop);
        const TClass cls = Prop.ObjectClass();
        // Decided by the declared class and not by the object, so a reference that is still empty
        // gets its list of choices too.
        if (cls && cls->InheritsFrom(&TComponent::StaticClass())) {
            // A reference to another component of the form.
            auto* combo = new QComboBox;
            // The blank first entry stands for no reference; choosing it writes null.
            combo->addItem(QString());
            for (int i = 0; FRoot && i < FRoot->ComponentCount(); ++i)
                if (FRoot->Component(i)->InheritsFrom(*cls)) combo->addItem(FRoot->Component(i)->Name());
            combo->setCurrentText(object ? static_cast<TComponent*>(object)->Name() : QString());
            connect(combo, &QComboBox::activated, combo, [this, handle, prop, combo] {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                if (!target) return;
                // Stays null for the blank entry. The component is looked up by name at the time
                // of the choice, so no pointer from the time of filling is used.
                TComponent* chosen = nullptr;
                for (int i = 0; FRoot && i < FRoot->ComponentCount(); ++i)
                    if (FRoot->Component(i)->Name() == combo->currentText()) chosen = FRoot->Component(i);
                Write([&] { SetObjectProp(*target, *prop, chosen); });
            });
            editor = combo;
        } else if (auto* font = dynamic_cast<TFont*>(object)) {
            auto* label = ValueText(QStringLiteral("%1, %2").arg(font->Name).arg(font->Size()));
            editor = WithButton(label, [this, handle, prop] {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                auto* font = target ? dynamic_cast<TFont*>(GetObjectProp(*target, *prop)) : nullptr;
                if (!font) return;
                // The dialog works on a copy, so cancelling leaves the real font alone and
                // accepting changes it in one Assign.
                TFont copy;
                copy.Assign(font);
                TFontDialogRequest request{QStringLiteral("Font"), &copy};
                if (FileDialogs().SelectFont(request)) Write([&] { font->Assign(&copy); });
            });
        } else if (dynamic_cast<TStrings*>(object)) {
            auto* label = ValueText(QStringLiteral("(%1)").arg(object->ClassName()));
            editor = WithButton(label, [this, handle, prop] {
                auto* target = dynamic_cast<TComponent*>(ResolveHandle(handle));
                auto* strings = target ? dynamic_cast<TStrings*>(GetObjectProp(*target, *prop)) : nullptr;
                if (!strings) return;
                // A copy of the lines is edited and set back as a whole, inside Write, when the
                // dialog is accepted.
                QStringList lines = strings->List();
                if (EditLines(this, prop->Name, lines)) Write([&] { strings->SetList(lines); });
            });
        } else {
            // Other objects show their class name in brackets, or nothing when the reference is
            // null, and cannot be edited here.
            editor = ValueText(object ? QStringLiteral("(%1)").arg(object->ClassName()) : QString());
        }
        break;
    }
    default:
        editor = ValueText(GetPropValue(Component, Prop).ToString());
        break;
    }
    // Gives the cell a name that can be searched for, such as editCaption for Caption. In rows
    // with a button it goes to the surrounding cell.
    editor->setObjectName(QStringLiteral("edit") + Prop.Name);
    // Class properties are exempt because a font or a string list is changed in place, which needs
    // no setter on the property itself.
    if (!writable && Prop.Kind() != tkClass) editor->setEnabled(false);
    setCellWidget(row, 1, editor);
}

// Walks from the component's script class up through its parents and collects the events, so
// inherited ones are included. The result is empty without a component, a root or a scripter.
QStringList TObjectInspector::EventNames() const
{
    QStringList names;
    TComponent* c = Current();
    if (!c || !FRoot || !FRoot->Scripter) return names;
    std::set<QString> seen;
    // The most derived class comes first, and the lower-cased name in the set keeps a parent's
    // event of the same name from appearing twice.
    for (const TatScriptClass* cls = FRoot->Scripter->ClassOf(c); cls; cls = cls->Parent())
        for (const TatProperty* p : cls->OwnProps())
            if (p->Setter && p->Name.startsWith(QStringLiteral("On")) && p->IndexCount == 0 && seen.insert(p->Name.toLower()).second)
                names << p->Name;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

void TObjectInspector::AddEventRows(TComponent& Component)
{
    for (const QString& event : EventNames()) {
        const int row = rowCount();
        insertRow(row);
        auto* name = new QTableWidgetItem(event);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, 0, name);
        // An event without a binding, or a form without an EventSaver, gives an empty cell.
        const QString routine = FRoot && FRoot->EventSaver ? FRoot->EventSaver->Binding(Component.Name(), event) : QString();
        // Unlike the name, this item keeps its default flags and can be edited; typing into it
        // leads to the itemChanged handler in the constructor.
        setItem(row, 1, new QTableWidgetItem(routine));
    }
}

// Makes sure the script has a handler for the event, puts the cursor there and binds it. Returns
// the routine's name, or an empty string when the component, root, EventSaver or script editor is
// absent.
QString TObjectInspector::EditEventHandler(const QString& Event)
{
    TComponent* c = Current();
    if (!c || !FRoot || !FRoot->EventSaver || !FEditor) return {};
    // The name is the component's followed by the event's without its "On": Button1 and OnClick
    // give Button1Click.
    const QString routine = c->Name() + (Event.startsWith(QStringLiteral("On"), Qt::CaseInsensitive) ? Event.mid(2) : Event);
    // The handler is written in the syntax of the form's script.
    const bool basic = FRoot->Scripter && FRoot->Scripter->Language() == slBasic;
    // Looks for a declaration at the start of a line, in any case. The closing word boundary keeps
    // Button1ClickAll from passing as Button1Click.
    const QRegularExpression declared(QStringLiteral("^\\s*%1\\s+%2\\b")
                                          .arg(basic ? QStringLiteral("(?:(?:public|private)\\s+)?sub") : QStringLiteral("procedure"),
                                               QRegularExpression::escape(routine)),
                                      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QTextCursor cursor(FEditor->document());
    if (!declared.match(FEditor->toPlainText()).hasMatch()) {
        cursor.movePosition(QTextCursor::End);
        const QString text = FEditor->toPlainText();
        QString head;
        // Leaves one blank line before the new handler: one break if the text already ends in one,
        // two if it does not, and none in an empty script.
        if (!text.isEmpty()) head = text.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n");
        cursor.insertText(head + (basic ? QStringLiteral("Sub %1(Sender)\n    ") : QStringLiteral("procedure %1(Sender: TObject);\nbegin"))
                                     .arg(routine));
        // The position is taken between the two insertions, so the cursor can be set back to the
        // body once the closing lines are in.
        const int body = cursor.position();
        cursor.insertText(basic ? QStringLiteral("\nEnd Sub\n") : QStringLiteral("\nend;\n"));
        cursor.setPosition(body);
    } else {
        const QRegularExpressionMatch m = declared.match(FEditor->toPlainText());
        // A handler that exists is left unchanged, and the cursor goes just behind its name in the
        // declaration.
        cursor.setPosition(int(m.capturedEnd()));
    }
    FEditor->setTextCursor(cursor);
    // The binding is stored before the rebuild, so the event's row already shows the routine.
    FRoot->EventSaver->SetBinding(c->Name(), Event, routine);
    Rebuild();
    if (OnShowCode) OnShowCode();
    if (OnModified) OnModified();
    return routine;
}

}  // namespace brs::script
