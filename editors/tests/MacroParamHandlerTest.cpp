// The macro-param editor handler: where captions and editors go, which control each param gets, what typing
// or clicking writes into the content, contents that do not convert, refreshing, focus and reset.
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/params/ufMacroParamArrayEditor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "ClickButton.h"
#include "MacroParamTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// A target of the given width with a handler on it that records every OnEdited.
struct THost {
    // Declared before Handler, so it is destroyed after it: the handler never outlives the widget
    // it was pointed at.
    QWidget Target;
    TMacroParamEditorHandler Handler;
    std::vector<TMacroParam*> Edited;

    // The default width of 500 lies above the 488 at which captions move on top, so tests that
    // give no width get captions on the left. The target is shown before the handler fills it,
    // since the tests click, type and ask for visibility. OnEdited captures this, so a THost has
    // to stay where it was built; the QWidget member already rules out copying it.
    explicit THost(int Width = 500)
    {
        Target.resize(Width, 400);
        Target.show();
        Handler.SetTargetComponent(&Target);
        Handler.OnEdited = [this](TMacroParam* p) { Edited.push_back(p); };
    }
    // The editor controls linked to the param, in creation order.
    QList<QWidget*> EditorsOf(const TMacroParam* Param)
    {
        // findChildren searches the whole tree below the target, so controls nested in panels are
        // found as well as direct children.
        QList<QWidget*> found;
        for (QWidget* w : Target.findChildren<QWidget*>())
            if (TMacroParamEditorHandler::ParamOf(w) == Param) found << w;
        return found;
    }
    // Narrows the param's editors to one control class and picks by position among those. A
    // rational has two spin boxes, for example: index 0 is the numerator and 1 the denominator.
    // With no such control the result is nullptr, which callers check before using it.
    template <class T>
    T* EditorOf(const TMacroParam* Param, int Index = 0)
    {
        QList<T*> typed;
        for (QWidget* w : EditorsOf(Param))
            if (auto* t = qobject_cast<T*>(w)) typed << t;
        return Index < typed.size() ? typed[Index] : nullptr;
    }
    // Looked up by object name, because the class alone is not enough: a constant's value is shown
    // in a QLabel too.
    QList<QLabel*> Captions() { return Target.findChildren<QLabel*>(QStringLiteral("MacroParamCaption")); }
};

TEST(MacroParamHandler, CaptionsGoOnTopWhenThreeLabelWidthsDoNotFit)
{
    struct TCase {
        int Width;
        QPoint Editor;
    };
    // 8 + 3 * 160 = 488: narrower targets put the caption above the editor.
    for (const TCase& c : {TCase{400, {8, 25}}, TCase{500, {171, 5}}}) {
        // The param is made after the host and so goes first at the end of the scope, while the
        // handler's controls still exist. The handler must cope with that order, which the tests
        // here use throughout.
        THost host(c.Width);
        TParamPtr p = MakeParam("Width", "width", ptVariable, macros::dtString, etEdit, "x");
        host.Handler.CreateEditor(p.get());
        auto* edit = host.EditorOf<QLineEdit>(p.get());
        ASSERT_NE(edit, nullptr);
        // With the caption on the left, x is 8 + 160 for the label + 3 spacing = 171 and y stays
        // 5. With the caption on top, x stays 8 and y is 5 + 20 for the caption's height = 25.
        EXPECT_EQ(edit->pos(), c.Editor) << c.Width;
        // The field runs to 20 pixels before the target's right edge: 500 - 171 - 20 = 309 beside
        // the caption, 400 - 8 - 20 = 372 below it.
        EXPECT_EQ(edit->width(), c.Width - c.Editor.x() - 20) << c.Width;
        ASSERT_EQ(host.Captions().size(), 1);
        // The caption has the same rectangle in both layouts; only the editor moves.
        EXPECT_EQ(host.Captions()[0]->geometry(), QRect(8, 5, 158, 20));
        EXPECT_EQ(host.Captions()[0]->text(), "Width");
    }
}

TEST(MacroParamHandler, ControlsFollowTypeAndValidValues)
{
    {
        // A string param with valid values gets a combo that also takes free text. Its items are
        // the values' contents, so the content "b" selects index 1.
        THost host;
        TParamPtr p = MakeParam("Name", "name", ptVariable, macros::dtString, etDefault, "b");
        p->AddValidValue("First", "v1", "a", ptConstant);
        p->AddValidValue("Second", "v2", "b", ptConstant);
        host.Handler.CreateEditor(p.get());
        auto* combo = host.EditorOf<QComboBox>(p.get());
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isEditable());
        // The item reads "a", the content, and not the name "First": in an editable combo the text
        // itself is what can be typed.
        EXPECT_EQ(combo->itemText(0), "a");
        EXPECT_EQ(combo->currentIndex(), 1);
    }
    {
        // An integer param with valid values gets a closed list instead, and its items show the
        // names: content 2 reads "Two".
        THost host;
        TParamPtr p = MakeParam("Count", "count", ptVariable, macros::dtInteger, etDefault, 2);
        p->AddValidValue("One", "v1", 1, ptConstant);
        p->AddValidValue("Two", "v2", 2, ptConstant);
        host.Handler.CreateEditor(p.get());
        auto* combo = host.EditorOf<QComboBox>(p.get());
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->itemText(0), "One");
        EXPECT_EQ(combo->currentText(), "Two");
    }
    {
        // A constant overrules the requested etEdit: its value appears in a disabled label, which
        // cannot be typed into.
        THost host;
        TParamPtr p = MakeParam("Fixed", "fixed", ptConstant, macros::dtString, etEdit, "shown");
        host.Handler.CreateEditor(p.get());
        auto* label = host.EditorOf<QLabel>(p.get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "shown");
        EXPECT_FALSE(label->isEnabled());
        // The caption is not linked to the param, so the value label is the single match.
        EXPECT_EQ(host.EditorsOf(p.get()).size(), 1);
    }
    {
        // A group has no editor for its own content "g", just a caption. Its qualifier is still
        // laid out with caption and field, which makes two captions in all.
        THost host;
        TParamPtr p = MakeParam("Group", "group", ptGroup, macros::dtString, etEdit, "g");
        TMacroParam* q = p->AddQualifier("Lang", "lang", "en", ptVariable, macros::dtString, etEdit);
        host.Handler.CreateEditor(p.get());
        EXPECT_TRUE(host.EditorsOf(p.get()).isEmpty());
        EXPECT_EQ(host.Captions().size(), 2);
        ASSERT_NE(host.EditorOf<QLineEdit>(q), nullptr);
        EXPECT_EQ(host.EditorOf<QLineEdit>(q)->text(), "en");
    }
}

// A language tag the qualifier's list lacks (the case differs, or the language is not listed) shows as it
// is and stays; a listed one shows its name.
TEST(MacroParamHandler, ALanguageTheListLacksShowsAndIsKept)
{
    // Items is the expected length of the list: 8 languages, plus one extra entry when the content
    // matches none of them. The match is case-sensitive, so "de-de" is found and reads "German",
    // while "de-DE" becomes a ninth item showing its own text.
    const struct {
        const char* Content;
        const char* Shown;
        int Items;
    } cases[] = {{"de-DE", "de-DE", 9}, {"en-US", "en-US", 9}, {"x-default", "Default", 8}, {"de-de", "German", 8}};
    for (const auto& c : cases) {
        THost host;
        TParamPtr p = MakeParam("Caption", "dc:description", ptVariable, macros::dtString, etEdit, "text");
        p->InitializeWithLanguageQualifier();
        // The editor under test belongs to the qualifier, not to the caption param, so the
        // qualifier is fetched here and used for the lookups below.
        TMacroParam* lang = p->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false);
        ASSERT_NE(lang, nullptr);
        lang->ParamContent = QString::fromLatin1(c.Content);
        host.Handler.CreateEditor(p.get());
        auto* combo = host.EditorOf<QComboBox>(lang);
        ASSERT_NE(combo, nullptr) << c.Content;
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.Shown)) << c.Content;
        EXPECT_EQ(combo->count(), c.Items) << c.Content;
        // A second load must find the extra item already there: the count stays at 9 and does not
        // grow to 10.
        host.Handler.RefreshEditors();
        EXPECT_EQ(combo->count(), c.Items) << c.Content;
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.Shown)) << c.Content;
        // Neither opening nor refreshing may normalise the tag, so "de-DE" keeps its capitals even
        // though a listed entry differs from it by case alone.
        EXPECT_EQ(lang->ParamContent.ToString(), QString::fromLatin1(c.Content));
        EXPECT_TRUE(host.Edited.empty()) << c.Content;
    }
    // Choosing a listed language writes its code; the unlisted one's item goes with the next refresh.
    THost host;
    TParamPtr p = MakeParam("Caption", "dc:description", ptVariable, macros::dtString, etEdit, "text");
    p->InitializeWithLanguageQualifier();
    TMacroParam* lang = p->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false);
    // Set before CreateEditor, so the combo opens with 9 items and the unlisted one is current at
    // the end, which is where Key_Up starts from.
    lang->ParamContent = QStringLiteral("en-US");
    host.Handler.CreateEditor(p.get());
    auto* combo = host.EditorOf<QComboBox>(lang);
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);  // from the unlisted item to the last listed one, as the user chooses it
    EXPECT_EQ(lang->ParamContent.ToString(), "es-es");
    EXPECT_EQ(host.Edited.size(), 1u);
    host.Handler.RefreshEditors();
    // The list shrinks from 9 to 8 here because the content is now "es-es", which is listed, and
    // the extra entry has no use any more.
    EXPECT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->currentText(), "Spanish");
}

TEST(MacroParamHandler, CommaTextSplitsAtEveryCommaAndDropsOnlyAnEmptyLastPart)
{
    // An empty part in the middle is kept, an empty last part is dropped, and the empty text,
    // whose one part is both last and empty, gives no lines. Spaces stay as they are and quotes do
    // not protect a comma: "x,y" in quotes still splits in two.
    struct TCase {
        const char* Text;
        QStringList Lines;
    };
    for (const TCase& c : {TCase{"a,,b", {"a", "", "b"}}, TCase{"a,b,", {"a", "b"}}, TCase{"", {}},
                           TCase{" a , b", {" a ", " b"}}, TCase{"\"x,y\"", {"\"x", "y\""}}}) {
        // The list starts with an entry to show that the parts are appended to what is there and
        // the list is not cleared first.
        QStringList lines{"kept"};
        TMacroParamEditorHandler::CommaTextToStrings(c.Text, lines);
        EXPECT_EQ(lines, QStringList{"kept"} + c.Lines) << c.Text;
    }
    EXPECT_EQ(TMacroParamEditorHandler::StringsToCommaText({"a", "b"}), "a,b");
    EXPECT_EQ(TMacroParamEditorHandler::StringsToCommaText({}), "");

    THost host;
    TParamPtr p = MakeParam("Words", "words", ptVariable, macros::dtString, etCommaText, "a,,b");
    host.Handler.CreateEditor(p.get());
    auto* memo = host.EditorOf<QPlainTextEdit>(p.get());
    ASSERT_NE(memo, nullptr);
    // The empty middle part becomes an empty line, so an unedited text with doubled commas is
    // shown without loss.
    EXPECT_EQ(memo->toPlainText(), "a\n\nb");
    // setPlainText emits textChanged just as typing does, so this takes the same way into the
    // content as a user's edit.
    memo->setPlainText("a\nb");
    EXPECT_EQ(p->ParamContent.ToString(), "a,b");
}

TEST(MacroParamHandler, AlternativeWithoutShowAlternativesGetsAButtonAndItsFirstAlternative)
{
    THost host;
    // Set before CreateEditor, because the flag decides which controls are made.
    host.Handler.ShowAlternatives = false;
    TParamPtr p = MakeParam("Title", "dc:title", ptAlternative, macros::dtString, etEdit, "Hello");
    p->AddQualifier("xml:lang", "xml:lang", "x-default", ptVariable, macros::dtString, etEdit);
    host.Handler.CreateEditor(p.get());
    ASSERT_EQ(p->ArrayContent()->Count(), 1);  // made from the content
    // From here on the field belongs to this element: it is linked to the first alternative and
    // not to p, so a lookup with p would miss it.
    TMacroParam* first = p->ArrayContent()->Items(0);
    auto* button = host.Target.findChild<QToolButton*>(QStringLiteral("btnAlternatives"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "...");
    EXPECT_EQ(button->size(), QSize(22, 22));
    // Without focus the button stays out of the tab order, and a click on it leaves the focus in
    // the field.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    auto* edit = host.EditorOf<QLineEdit>(first);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Hello");
    // The button takes the editor's usual place and the field follows after its 22 pixels and the
    // spacing of 3.
    EXPECT_EQ(edit->x(), button->x() + 22 + 3);
    // The full array editor must not appear as well; with ShowAlternatives off the button stands
    // in for it.
    EXPECT_EQ(host.Target.findChildren<TfraMacroParamArrayEditor*>().size(), 0);
}

TEST(MacroParamHandler, RefreshReloadsWithoutWritingOrReporting)
{
    THost host;
    TParamPtr text = MakeParam("Text", "t", ptVariable, macros::dtString, etEdit, "one");
    TParamPtr number = MakeParam("Number", "n", ptVariable, macros::dtInteger, etSpin, 1);
    TParamPtr flag = MakeParam("Flag", "f", ptVariable, macros::dtBoolean, etCheckBox, false);
    // Three control classes share one handler, because each signals its changes in its own way and
    // a refresh has to keep all of them quiet.
    for (TMacroParam* p : {text.get(), number.get(), flag.get()}) host.Handler.CreateEditor(p);
    // Assigning the content directly does not go through a control, so the editors show the old
    // values until RefreshEditors loads them again.
    text->ParamContent = "two";
    number->ParamContent = 7;
    flag->ParamContent = true;
    host.Handler.RefreshEditors();
    EXPECT_EQ(host.EditorOf<QLineEdit>(text.get())->text(), "two");
    EXPECT_EQ(host.EditorOf<QSpinBox>(number.get())->value(), 7);
    EXPECT_TRUE(host.EditorOf<QCheckBox>(flag.get())->isChecked());
    // Loading a value into a Qt control emits the same change signals as a user's edit. The empty
    // list proves that a refresh does not let them through as edits.
    EXPECT_TRUE(host.Edited.empty());
    // SameAs checks the stored variants, so a refresh that wrote back the text "7" for the number
    // 7 would also have to get past this.
    EXPECT_TRUE(text->ParamContent.SameAs(Variant("two")));
    EXPECT_TRUE(number->ParamContent.SameAs(Variant(7)));
}

TEST(MacroParamHandler, DateAndTimeEditorsKeepTheOtherHalfOfTheDayNumber)
{
    // 2021-07-04 14:30 as a day number; 2 March 2021 is day 44257.
    const double before = 44381 + 14.5 / 24;
    THost host;
    TParamPtr date = MakeParam("Date", "d", ptVariable, macros::dtDate, etDate, before);
    TParamPtr time = MakeParam("Time", "t", ptVariable, macros::dtTime, etTime, before);
    host.Handler.CreateEditor(date.get());
    host.Handler.CreateEditor(time.get());
    // The picker replaces the whole days and leaves the fraction: 44381 + 14.5/24 becomes 44257 +
    // 14.5/24, so 14:30 survives a change of date.
    host.EditorOf<QDateEdit>(date.get())->setDate(QDate(2021, 3, 2));
    EXPECT_DOUBLE_EQ(date->ParamContent.ToDouble(), 44257 + 14.5 / 24);
    // The other way round for a time: 6:00 is a quarter of a day, so the content becomes 44381.25
    // and the day stays.
    host.EditorOf<QTimeEdit>(time.get())->setTime(QTime(6, 0));
    EXPECT_DOUBLE_EQ(time->ParamContent.ToDouble(), 44381 + 0.25);
    // One report for each change, in the order made, and none from creating the editors.
    EXPECT_EQ(host.Edited, (std::vector<TMacroParam*>{date.get(), time.get()}));
}

// A date that holds no day (empty or day 0) comes with its check box unticked and the picker greyed; a click on
// the box gives the picked date, a second takes it back. A date that holds a day has no box.
TEST(MacroParamHandler, TheCheckBoxOfADateWithoutADayGivesAndTakesBackTheDate)
{
    struct TCase {
        const char* Name;
        Variant Content;
        bool Box;
    };
    // 44381.25 counts as having a day because its whole part is not 0; its time of day makes no
    // difference to the box.
    for (const TCase& c : {TCase{"empty", Variant(), true}, TCase{"day 0", Variant(0.0), true},
                           TCase{"a day", Variant(44381.25), false}}) {
        SCOPED_TRACE(c.Name);
        THost host;
        TParamPtr date = MakeParam("Date", "d", ptVariable, macros::dtDate, etDate, c.Content);
        host.Handler.CreateEditor(date.get());
        auto* picker = host.EditorOf<QDateEdit>(date.get());
        ASSERT_NE(picker, nullptr);
        auto* box = host.Target.findChild<QCheckBox*>(QStringLiteral("cbDateSet"));
        ASSERT_EQ(box != nullptr, c.Box);
        if (!box) {
            EXPECT_TRUE(picker->isEnabled());
            // Without a box there is nothing to tick, so the remaining steps apply to the two
            // cases that have no day.
            continue;
        }
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(picker->isEnabled());
        // The click goes to the middle of the box. A QCheckBox reacts only over its indicator and
        // label, so a box laid out much wider than that would not be hit, which the next check
        // reports.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        ASSERT_TRUE(box->isChecked()) << "the click did not reach the box";
        EXPECT_TRUE(picker->isEnabled());
        // Ticked: the picked date, with the time of day the content had (none).
        EXPECT_DOUBLE_EQ(date->ParamContent.ToDouble(), double(QDate(1899, 12, 30).daysTo(picker->date())));
        // Once ticked, the picker writes as in any date editor: 2 March 2021 is 44257 days after
        // 30 December 1899.
        picker->setDate(QDate(2021, 3, 2));
        EXPECT_DOUBLE_EQ(date->ParamContent.ToDouble(), 44257.0);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(picker->isEnabled());
        // Unticking leaves an empty content, also in the case that began with day 0: the earlier
        // 0.0 is not restored.
        EXPECT_TRUE(date->ParamContent.IsEmptyOrNull()) << date->ParamContent.ToString().toStdString();
        // Three edits are reported: the tick, the new date and the untick.
        EXPECT_EQ(host.Edited, (std::vector<TMacroParam*>{date.get(), date.get(), date.get()}));
    }
}

// Editors made for a content with a day, then loaded again with the content of another source (a photo whose
// date is empty, or day 0): the box comes with the refresh, unticked, the picker greyed; a day again ticks it.
TEST(MacroParamHandler, ARefreshToADateWithoutADayBringsItsCheckBox)
{
    // Three ways to hold no day. The empty text is a case of its own, being neither an empty
    // variant nor a number, as the trace label below tells them apart.
    for (const Variant& none : {Variant(), Variant(0.0), Variant(QString())}) {
        SCOPED_TRACE(none.IsEmptyOrNull() ? "empty" : none.IsNumeric() ? "day 0" : "empty text");
        THost host;
        TParamPtr date = MakeParam("Date", "d", ptVariable, macros::dtDate, etDate, Variant(44381.25));
        host.Handler.CreateEditor(date.get());
        auto* picker = host.EditorOf<QDateEdit>(date.get());
        ASSERT_NE(picker, nullptr);
        // The starting content has a day, so no box was made with the editor; one found later can
        // only come from the refresh.
        ASSERT_EQ(host.Target.findChild<QCheckBox*>(QStringLiteral("cbDateSet")), nullptr);
        date->ParamContent = none;
        host.Handler.RefreshEditors();
        auto* box = host.Target.findChild<QCheckBox*>(QStringLiteral("cbDateSet"));
        ASSERT_NE(box, nullptr) << "the refresh to a date without a day brought no box";
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(picker->isEnabled());
        // Bringing the box, unticking it and greying the picker all change controls, yet none of
        // it may count as the user's edit or touch the content.
        EXPECT_TRUE(host.Edited.empty()) << "the refresh wrote the content";
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        EXPECT_TRUE(picker->isEnabled());
        // Day 0 is 30 December 1899, so the expected number is the distance from there to whatever
        // date the picker holds when the box is ticked.
        EXPECT_DOUBLE_EQ(date->ParamContent.ToDouble(), double(QDate(1899, 12, 30).daysTo(picker->date())));
        // Back to a content without a day, then one with a day (2021-07-04): unticked, then ticked and shown.
        date->ParamContent = Variant();
        host.Handler.RefreshEditors();
        // The click above left the box ticked, so the refresh has to untick it and not just leave
        // it alone.
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(picker->isEnabled());
        date->ParamContent = Variant(44381.0);
        host.Handler.RefreshEditors();
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_EQ(picker->date(), QDate(2021, 7, 4));
        // The refreshes reuse the box made by the first one. It also stays when a day comes back,
        // unlike an editor opened on a day, which has none.
        EXPECT_EQ(host.Target.findChildren<QCheckBox*>(QStringLiteral("cbDateSet")).size(), 1);
    }
}

// In a scroll area, the editors anchored on the right stretch with the area as it grows and shrinks: the width
// is the viewport's new one, not the one it had before the area's resize.
TEST(MacroParamHandler, EditorsInAScrollAreaStretchWithIt)
{
    // With no scroll bars and no frame the viewport is exactly as wide as the area, so the widths
    // below can be compared without allowances.
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    area.resize(500, 300);
    area.show();
    // Declared after the area, so it is destroyed first, while its target still exists.
    TMacroParamEditorHandler handler;
    handler.SetTargetComponent(&area);
    TParamPtr p = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    handler.CreateEditor(p.get());
    // The test gives the area no widget, so the inner one found here was put in by the handler,
    // and the editors are its children.
    QLineEdit* edit = area.widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // QRect::right() is x + width - 1, hence the extra 1: a field ending at pixel 479 in a width
    // of 500 leaves a gap of 20.
    const int gap = 500 - edit->geometry().right() - 1;
    // One step wider and two narrower. A layout that lags one resize behind would show the
    // previous width and miss the gap at each step.
    for (int width : {700, 640, 520}) {
        area.resize(width, 300);
        // Lets pending layout and resize events reach the inner widget before it is measured.
        QApplication::processEvents();
        EXPECT_EQ(area.viewport()->width(), width);
        EXPECT_EQ(width - edit->geometry().right() - 1, gap) << "at " << width << " the field is " << edit->width() << " wide";
        EXPECT_EQ(area.widget()->width(), width);
    }
}

TEST(MacroParamHandler, StructureValidValuesMatchMemberByMemberAndSelectingCopiesThem)
{
    THost host;
    // The structure's own content is null, so the match with a valid value has to come from its
    // members.
    TParamPtr p = MakeParam("Point", "pt", ptStructure, macros::dtString, etDefault, Variant::Null());
    p->AddCustomParam("X", "x", 1, ptVariable, macros::dtInteger, etSpin);
    p->AddCustomParam("Y", "y", 2, ptVariable, macros::dtInteger, etSpin);
    TMacroParam* origin = p->AddValidValue("Origin", "o", "origin", ptStructure);
    origin->AddCustomParam("X", "x", 0, ptVariable, macros::dtInteger, etSpin);
    origin->AddCustomParam("Y", "y", 0, ptVariable, macros::dtInteger, etSpin);
    TMacroParam* oneTwo = p->AddValidValue("OneTwo", "ot", "onetwo", ptStructure);
    oneTwo->AddCustomParam("X", "x", 1, ptVariable, macros::dtInteger, etSpin);
    oneTwo->AddCustomParam("Y", "y", 2, ptVariable, macros::dtInteger, etSpin);
    host.Handler.CreateEditor(p.get());
    auto* combo = host.EditorOf<QComboBox>(p.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // X = 1 and Y = 2 agree with both members of OneTwo and with neither of Origin, so the second
    // entry is current.
    EXPECT_EQ(combo->currentText(), "OneTwo");

    // setCurrentIndex does not emit activated, which Qt keeps for the user's choice, so the test
    // calls EditorSelect itself to take the selection over.
    combo->setCurrentIndex(0);
    host.Handler.EditorSelect(combo);
    EXPECT_EQ(p->ParamContent.ToString(), "origin");
    ASSERT_EQ(p->CustomParams()->Count(), 2);
    EXPECT_EQ(p->CustomParams()->Items(0)->ParamContent.ToInt(), 0);
    // If the members were shared, a later edit of the param would change the valid value too, and
    // Origin would no longer be what the list offers.
    EXPECT_NE(p->CustomParams()->Items(0), origin->CustomParams()->Items(0));  // a copy
    // The content and both members change, but the choice is reported once, for the structure
    // itself.
    EXPECT_EQ(host.Edited, std::vector<TMacroParam*>{p.get()});
}

TEST(MacroParamHandler, SelectingAnArrayValidValueCopiesItsElements)
{
    THost host;
    TParamPtr p = MakeParam("Tags", "tags", ptBag, macros::dtString, etComboBox, Variant::Null());
    TMacroParam* pair = p->AddValidValue("Pair", "pair", "pair", ptBag);
    pair->AddArrayElement("a");
    pair->AddArrayElement("b");
    // Asks for the value editor directly with a combo box, so the bag's choice of a whole valid
    // value is tested apart from CreateEditor's own decision.
    host.Handler.CreateValueEditor(p.get(), etComboBox);
    auto* combo = host.EditorOf<QComboBox>(p.get());
    ASSERT_NE(combo, nullptr);
    // The bag has no elements yet and so does not equal Pair with its two; index -1 shows that
    // nothing is selected.
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setCurrentIndex(0);
    host.Handler.EditorSelect(combo);
    ASSERT_EQ(p->ArrayContent()->Count(), 2);
    EXPECT_EQ(p->ArrayContent()->Items(1)->ParamContent.ToString(), "b");
    // Now the bag holds "a" and "b" as Pair does, so the match made on refresh finds entry 0
    // again.
    host.Handler.RefreshEditors();
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST(MacroParamHandler, FocusFirstControlPassesPanelsAndTakesASpinEdit)
{
    THost host;
    TParamPtr fixed = MakeParam("Fixed", "fixed", ptConstant, macros::dtString, etEdit, "c");
    TParamPtr number = MakeParam("Number", "n", ptVariable, macros::dtInteger, etSpin, 3);
    host.Handler.CreateEditor(fixed.get());
    // The constant comes first in the layout, so the spin box can get the focus only if the
    // disabled label is passed over.
    host.Handler.CreateEditor(number.get());
    host.Target.activateWindow();
    EXPECT_TRUE(host.Handler.FocusFirstControl());
    // focusWidget() gives the child that was last asked to take the focus in this window, so the
    // check does not depend on the window system making the window active.
    EXPECT_EQ(host.Target.focusWidget(), host.EditorOf<QSpinBox>(number.get()));

    // With nothing but a constant there is no control to take the focus, and the method says so
    // with false.
    THost empty;
    TParamPtr label = MakeParam("Fixed", "fixed", ptConstant, macros::dtString, etEdit, "c");
    empty.Handler.CreateEditor(label.get());
    EXPECT_FALSE(empty.Handler.FocusFirstControl());
}

TEST(MacroParamHandler, ResetFreesEverythingAndStartsAgainAtTheOrigin)
{
    THost host;
    // An origin other than the default (8, 5) shows at the end that Reset returns to the one that
    // was set.
    host.Handler.SetOrigin(QPoint(4, 6));
    TParamPtr p = MakeParam("Tags", "tags", ptBag, macros::dtString, etDefault, Variant::Null());
    p->AddArrayElement("a");
    TParamPtr q = MakeParam("Text", "t", ptVariable, macros::dtString, etEdit, "x");
    host.Handler.CreateEditor(p.get());
    host.Handler.CreateEditor(q.get());
    // Placement is where the next editor would go, so it has moved down from the origin's y of 6.
    EXPECT_GT(host.Handler.Placement().y(), 6);
    host.Handler.Reset();
    // No events are processed between Reset and this check, so the controls have to be deleted at
    // once; a deferred deletion would still leave them among the children.
    EXPECT_TRUE(host.Target.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(host.Handler.Placement(), QPoint(4, 6));
}

TEST(MacroParamHandler, NoTargetSaysSoAndMakesNothing)
{
    TScriptedMessageDialogs dialogs;
    // Puts the scripted dialogs in place for this test, so the message is recorded in Requests and
    // no window waits for an answer. It is declared after them and ends before they do.
    TMessageDialogsScope scope(&dialogs);
    TMacroParamEditorHandler handler;
    TParamPtr p = MakeParam("Text", "t", ptVariable, macros::dtString, etEdit, "x");
    handler.CreateEditor(p.get());
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, "No TargetComponent specified");
    EXPECT_EQ(dialogs.Requests[0].DlgType, mtInformation);
    // The failed call has not moved the position, which is still the default origin.
    EXPECT_EQ(handler.Placement(), QPoint(8, 5));
    handler.Reset();  // nothing to do without a target
}

TEST(MacroParamHandler, RegisterRaisesAndThePublicEditorLivesWithTheLibrary)
{
    EXPECT_THROW(Register(), EComponentError);
    ASSERT_NE(PublicEditor(), nullptr);
    // These defaults are the numbers behind the layout tests above: a label width of 160, a
    // spacing of 3 and 20 pixels left free on the right.
    EXPECT_EQ(PublicEditor()->LabelWidth, 160);
    EXPECT_TRUE(PublicEditor()->ShowLabels);
    EXPECT_EQ(PublicEditor()->Spacing, 3);
    EXPECT_EQ(PublicEditor()->RightSpacing, 20);
    EXPECT_TRUE(PublicEditor()->ShowAlternatives);
}

// ---- Every kind typed or clicked ----

struct TKindCase {
    // One row of the typing test: an editor kind opened on Before, an action carried out on its
    // control, and the content expected afterwards. After also fixes the variant's type, so 5.0
    // and 5 are different expectations.
    const char* Name;
    TMacroParamDataType DataType;
    TMacroParamEditType Kind;
    Variant Before;
    std::function<void(THost&, TMacroParam*)> Act;
    Variant After;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Name; }

// Types as a user would, key by key, into the control of class T. It returns void because
// ASSERT_NE needs that; a missing control ends this function but not the calling test, which then
// fails on its own checks.
template <class T>
void TypeInto(THost& Host, TMacroParam* Param, const QString& Keys, int Index = 0)
{
    T* control = Host.EditorOf<T>(Param, Index);
    ASSERT_NE(control, nullptr);
    control->setFocus();
    // Ctrl+A selects what is there, so the keys replace the old text and are not added to it.
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    // Line breaks are sent as Return between the parts. "k1\nk2\n" splits into "k1", "k2" and an
    // empty part, so the typing ends with a Return and nothing after it.
    const QStringList lines = Keys.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClicks(control, lines[i]);
    }
}

class MacroParamEditing : public ::testing::TestWithParam<TKindCase> {};

TEST_P(MacroParamEditing, WritesWhatTheUserEntered)
{
    const TKindCase& c = GetParam();
    THost host;
    TParamPtr p = MakeParam("Value", "v", ptVariable, c.DataType, c.Kind, c.Before);
    host.Handler.CreateEditor(p.get());
    c.Act(host, p.get());
    EXPECT_TRUE(SameContent(p->ParamContent, c.After)) << p->ParamContent.ToString().toStdString();
    // The type is checked apart from the value: a spin box edits whole numbers, but a float param
    // must still hold a double afterwards.
    EXPECT_EQ(p->ParamContent.VarType(), c.After.VarType());
    // An assertion and not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.Edited.empty());
    // Typing may report once per key, so the number of reports is left open and just the last one
    // is looked at.
    EXPECT_EQ(host.Edited.back(), p.get());
}

// Some expected values worth tracing: the memo's closing empty line adds no comma, so "k1\nk2\n"
// gives "k1,k2". A rational writes both halves whichever was typed, so 4 in the denominator of an
// empty one gives "0/4". A day later turns 44381.5 into 44382.5, and 18:00 adds 0.75 to the day.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MacroParamEditing,
    ::testing::Values(
        TKindCase{"Edit", macros::dtString, etEdit, "a", [](THost& h, TMacroParam* p) { TypeInto<QLineEdit>(h, p, "xyz"); }, "xyz"},
        TKindCase{"URI", macros::dtString, etURI, "", [](THost& h, TMacroParam* p) { TypeInto<QLineEdit>(h, p, "urn:a"); }, "urn:a"},
        TKindCase{"URL", macros::dtString, etURL, "", [](THost& h, TMacroParam* p) { TypeInto<QLineEdit>(h, p, "http://a"); }, "http://a"},
        TKindCase{"Password", macros::dtString, etPassword, "",
                  [](THost& h, TMacroParam* p) {
                      // Checked inside the action, as the control exists only once the test body
                      // has called CreateEditor.
                      EXPECT_EQ(h.EditorOf<QLineEdit>(p)->echoMode(), QLineEdit::Password);
                      TypeInto<QLineEdit>(h, p, "s3cret");
                  },
                  "s3cret"},
        TKindCase{"Memo", macros::dtString, etMemo, "a",
                  [](THost& h, TMacroParam* p) { TypeInto<QPlainTextEdit>(h, p, "l1\nl2"); }, "l1\nl2"},
        TKindCase{"CommaText", macros::dtString, etCommaText, "",
                  [](THost& h, TMacroParam* p) { TypeInto<QPlainTextEdit>(h, p, "k1\nk2\n"); }, "k1,k2"},
        TKindCase{"ComboBoxText typed", macros::dtString, etComboBoxText, "",
                  [](THost& h, TMacroParam* p) { TypeInto<QComboBox>(h, p, "free"); }, "free"},
        TKindCase{"Spin", macros::dtInteger, etSpin, 1, [](THost& h, TMacroParam* p) { TypeInto<QSpinBox>(h, p, "-42"); }, -42},
        TKindCase{"Spin of a float", macros::dtFloat, etSpin, 1.0,
                  [](THost& h, TMacroParam* p) { TypeInto<QSpinBox>(h, p, "5"); }, 5.0},
        TKindCase{"FloatSpin", macros::dtFloat, etFloatSpin, 0.5,
                  [](THost& h, TMacroParam* p) { TypeInto<QDoubleSpinBox>(h, p, "2.25"); }, 2.25},
        TKindCase{"CheckBox", macros::dtBoolean, etCheckBox, false,
                  [](THost& h, TMacroParam* p) { ClickButton(h.EditorOf<QCheckBox>(p)); }, true},
        TKindCase{"Rational numerator", macros::dtString, etRational, "1/3",
                  [](THost& h, TMacroParam* p) { TypeInto<QSpinBox>(h, p, "2", 0); }, "2/3"},
        TKindCase{"Rational denominator", macros::dtString, etRational, "1/3",
                  [](THost& h, TMacroParam* p) { TypeInto<QSpinBox>(h, p, "8", 1); }, "1/8"},
        TKindCase{"Rational of nothing", macros::dtString, etRational, "",
                  [](THost& h, TMacroParam* p) { TypeInto<QSpinBox>(h, p, "4", 1); }, "0/4"},
        TKindCase{"Date", macros::dtDate, etDate, 44381.5,
                  [](THost& h, TMacroParam* p) { h.EditorOf<QDateEdit>(p)->setDate(QDate(2021, 7, 5)); }, 44382.5},
        TKindCase{"DateTime time part", macros::dtDateTime, etDateTime, 44381.0,
                  [](THost& h, TMacroParam* p) { h.EditorOf<QTimeEdit>(p)->setTime(QTime(18, 0)); }, 44381.75}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "Spin
        // of a float" becomes "Spin_of_a_float". Two rows must not turn into the same name.
        std::string name = info.param.Name;
        // Goes by reference to change the name in place; the cast in the test below matters
        // because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(MacroParamHandler, ChoosingAnItemOfAnEditableComboWritesItsContentOnce)
{
    THost host;
    TParamPtr p = MakeParam("Size", "size", ptVariable, macros::dtString, etDefault, "");
    // The contents are integers although the param is a string, which makes it visible whether the
    // valid value itself or its text was written.
    p->AddValidValue("Small", "s", 10, ptConstant);
    p->AddValidValue("Large", "l", 20, ptConstant);
    host.Handler.CreateEditor(p.get());
    auto* combo = host.EditorOf<QComboBox>(p.get());
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);  // the first item, as the user chooses it
    EXPECT_TRUE(p->ParamContent.SameAs(Variant(10)));  // the valid value's content, not its text
    EXPECT_EQ(combo->currentText(), "10");
    // Choosing an item in an editable combo changes its text as well as its index; the two signals
    // together must lead to one write and one report.
    EXPECT_EQ(host.Edited.size(), 1u);
    // The 5 is added to the "10" left in the field. "105" is no listed value, so the content is
    // now the typed text and a string, no longer an integer.
    QTest::keyClicks(combo, "5");
    EXPECT_TRUE(p->ParamContent.SameAs(Variant("105")));
    EXPECT_EQ(host.Edited.size(), 2u);
}

// ---- Contents that do not convert ----

struct THostileCase {
    // One row of the test for contents that the editor cannot represent. Shown holds the checks on
    // the controls and is run twice, after creation and after a refresh, so it must not change
    // anything.
    const char* Name;
    TMacroParamDataType DataType;
    TMacroParamEditType Kind;
    Variant Content;
    std::function<void(THost&, TMacroParam*)> Shown;
};

void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

class MacroParamHostileContent : public ::testing::TestWithParam<THostileCase> {};

TEST_P(MacroParamHostileContent, OpensShowsTheEmptyValueAndKeepsTheContent)
{
    const THostileCase& c = GetParam();
    THost host;
    TParamPtr p = MakeParam("Value", "v", ptVariable, c.DataType, c.Kind, c.Content);
    // A conversion error must not escape from opening an editor; if it did, the controls checked
    // next would be missing.
    ASSERT_NO_THROW(host.Handler.CreateEditor(p.get()));
    c.Shown(host, p.get());
    ASSERT_NO_THROW(host.Handler.RefreshEditors());
    c.Shown(host, p.get());
    EXPECT_TRUE(p->ParamContent.SameAs(c.Content) ||
                (c.Content.VarType() == varDouble && std::isnan(c.Content.ToDouble())));
    EXPECT_TRUE(host.Edited.empty());
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The limits behind the rows: 2147483648 is one more than a 32-bit int holds, so the spin box
// shows 0 and does not clamp to its maximum. NaN and 1e308 name no calendar day, so those editors
// fall back to day 0, 30 December 1899.
INSTANTIATE_TEST_SUITE_P(
    Contents, MacroParamHostileContent,
    ::testing::Values(
        THostileCase{"TextInASpin", macros::dtInteger, etSpin, "abc",
                     [](THost& h, TMacroParam* p) { EXPECT_EQ(h.EditorOf<QSpinBox>(p)->value(), 0); }},
        THostileCase{"TooLargeForASpin", macros::dtInteger, etSpin, "2147483648",
                     [](THost& h, TMacroParam* p) { EXPECT_EQ(h.EditorOf<QSpinBox>(p)->value(), 0); }},
        THostileCase{"NaNInAFloatSpin", macros::dtFloat, etFloatSpin, NaN,
                     [](THost& h, TMacroParam* p) { EXPECT_EQ(h.EditorOf<QDoubleSpinBox>(p)->value(), 0); }},
        THostileCase{"TextInACheckBox", macros::dtBoolean, etCheckBox, "abc",
                     [](THost& h, TMacroParam* p) { EXPECT_FALSE(h.EditorOf<QCheckBox>(p)->isChecked()); }},
        THostileCase{"LettersAsARational", macros::dtString, etRational, "x/y",
                     [](THost& h, TMacroParam* p) {
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 0)->value(), 0);
                         // An unreadable denominator falls back to 1 and not to 0, so the fraction
                         // on show is 0/1.
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 1)->value(), 1);
                     }},
        THostileCase{"ZeroDenominator", macros::dtString, etRational, "1/0",
                     [](THost& h, TMacroParam* p) {
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 0)->value(), 1);
                         // A zero that was really written is a readable number and is shown as it
                         // is; the fallback to 1 is for text that gives no number.
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 1)->value(), 0);
                     }},
        THostileCase{"EmptyRational", macros::dtString, etRational, "",
                     [](THost& h, TMacroParam* p) {
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 0)->value(), 0);
                         EXPECT_EQ(h.EditorOf<QSpinBox>(p, 1)->value(), 1);
                     }},
        THostileCase{"TextAsADate", macros::dtDate, etDate, "no date",
                     [](THost& h, TMacroParam* p) { EXPECT_EQ(h.EditorOf<QDateEdit>(p)->date(), QDate(1899, 12, 30)); }},
        THostileCase{"NaNDays", macros::dtDateTime, etDateTime, NaN,
                     [](THost& h, TMacroParam* p) {
                         EXPECT_EQ(h.EditorOf<QDateEdit>(p)->date(), QDate(1899, 12, 30));
                         // NaN has no usable fraction either, so the time half falls back to
                         // midnight along with the date.
                         EXPECT_EQ(h.EditorOf<QTimeEdit>(p)->time(), QTime(0, 0));
                     }},
        THostileCase{"HugeDays", macros::dtDate, etDate, 1e308,
                     [](THost& h, TMacroParam* p) { EXPECT_EQ(h.EditorOf<QDateEdit>(p)->date(), QDate(1899, 12, 30)); }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace brs::editors
