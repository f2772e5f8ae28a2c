// The Script Studio driven as a user drives it (keys, clicks, the inspector's editors), on the offscreen
// platform: its commands and their enabling, the inspector, Run on a temporary item, "Designer Properties",
// the code editor's colouring and the user's studio file.
#include "ScriptTestSupport.h"

#include "editors/tests/XvfbLayout.h"

#include "scripting/studio/ObjectInspector.h"
#include "scripting/studio/PascalStyler.h"
#include "scripting/studio/ScriptStudio.h"
#include "scripting/studio/SourceMemo.h"
#include "scripting/studio/formScriptDesigner.h"
#include "scripting/studio/formSetup.h"
#include "scripting/forms/SSEventSaver.h"
#include "setup/uPublic.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

namespace brs::script::test {
namespace {

// Polls Done and runs the event loop for 5 ms between tries, so timers and queued events that the
// condition depends on can proceed. Done is asked before the clock is read, so a condition that
// already holds returns at once, even with a limit of 0. It returns false on timeout and leaves
// the reporting to the caller.
template <class Condition>
bool WaitFor(Condition Done, int LimitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > LimitMs) return false;
        QTest::qWait(5);
    }
    return true;
}

// Fixture for a studio window over a script item that outlives it. Open builds the window on Item
// and CloseAndSave writes the design back and destroys the window, so a test can call the pair
// repeatedly to see what survives in the item. Surface, Designer, Find and the helpers that select
// or add components work only in between, while Studio is set.
class ScriptStudio : public ScriptFormTest {
public:
    using ScriptFormTest::Dialogs;
    using ScriptFormTest::Files;
    void SetUp() override
    {
        // The base goes first on the way in and last in TearDown, so the item and the studio live
        // entirely within its set-up.
        ScriptFormTest::SetUp();
        Item.reset(NewObject<TScriptItem>(nullptr));
        Item->InitializeTemplate();
        Item->ItemName = QStringLiteral("Script");
    }
    void TearDown() override
    {
        // The studio goes before the base fixture is torn down. The clipboard belongs to the whole
        // application, so components or text copied by one test would otherwise be there for the
        // next.
        Studio.reset();
        QApplication::clipboard()->clear();
        ScriptFormTest::TearDown();
    }

    // The studio on the item, shown, active and designing.
    void Open()
    {
        Studio = std::make_unique<TfrmScriptStudio>();
        // The item is loaded before the window is shown, so the window comes up with its design
        // already in place.
        Studio->LoadItem(*Item);
        Studio->show();
        Studio->activateWindow();
        // Key events and focus depend on an active window, so the helpers below rely on this wait.
        // A failed ASSERT in this method leaves only Open, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Studio.get()));
        // The window being active does not yet mean that the designer is: both conditions are
        // polled while events run, and mouse or key input sent earlier could miss the designer.
        ASSERT_TRUE(WaitFor([this] { return Surface()->FormDesigner->Active() && Surface()->Widget()->isVisible(); }));
        // Brings the enabled state of the actions up to date now instead of at some later idle
        // moment. A disabled action ignores its shortcut, so stale states would make key presses
        // do nothing.
        Studio->UpdateActions();
    }
    // What closing the studio as the program does: the design saved back into the item.
    void CloseAndSave()
    {
        Studio->close();
        // The surface belongs to the open studio, so the save has to come before the reset.
        // Afterwards Studio is null, and component pointers taken from the old surface must not be
        // used any more.
        Surface()->SaveToScriptItem(Item.get());
        Studio.reset();
    }
    TScriptDesign* Surface() const { return Studio->Surface(); }
    TFormDesigner* Designer() const { return Surface()->FormDesigner; }
    // Places a button with the given name, bounds and caption on the open surface. The name
    // matters beyond the label: Find, the event bindings and the numbering of pasted components
    // all go by it.
    TButton* AddButton(const char* Name, QRect Bounds, const QString& Caption)
    {
        TButton* b = Add<TButton>(*Surface(), Name);
        b->SetBounds(Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height());
        b->SetCaption(Caption);
        // Qt leaves a child hidden when it is added to a parent that is already visible, so the
        // widget has to be shown explicitly before it can take mouse input.
        b->Widget()->show();
        return b;
    }
    // Looks the name up afresh with an exact, case-sensitive comparison and returns null when
    // there is none. Tests use it to check a deletion, where the pointer they held earlier may no
    // longer be valid.
    TComponent* Find(const QString& Name) const
    {
        for (int i = 0; i < Surface()->ComponentCount(); ++i)
            if (Surface()->Component(i)->Name() == Name) return Surface()->Component(i);
        return nullptr;
    }
    // Selects the components (the first alone, the others added).
    void SelectOnly(std::initializer_list<TComponent*> Components)
    {
        bool first = true;
        for (TComponent* c : Components) {
            // Select replaces whatever was selected, and ToggleSelection then adds each further
            // component. The components must differ, since a repeated one would be toggled off
            // again, and an empty list leaves the old selection in place.
            if (first) Designer()->Select(c);
            else Designer()->ToggleSelection(c);
            first = false;
        }
        Studio->UpdateActions();
    }
    void Key(QWidget* Target, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // The key goes to the widget that has the focus, which is what decides between the text
        // commands and the designer commands. The actions are refreshed afterwards so that the
        // next key finds them enabled according to the result of this one.
        Target->setFocus();
        QTest::keyClick(Target, K, M);
        Studio->UpdateActions();
    }

    // Declared before Studio and therefore destroyed after it, so the studio never outlives the
    // item it was loaded from.
    TOwnedPtr<TScriptItem> Item;
    std::unique_ptr<TfrmScriptStudio> Studio;
};

// ---- The commands -----------------------------------------------------------------------------------------

struct TCommandCase {
    const char* Name;
    // Gets the fixture as an argument, so the lambdas need no captures. A failed ASSERT inside one
    // ends that case only, and the loop goes on with the next.
    std::function<void(ScriptStudio&)> Check;
};

TEST_F(ScriptStudio, Commands)
{
    const TCommandCase cases[] = {
        {"F12 twice returns to the starting page",
         [](ScriptStudio& t) {
             QTabWidget* pages = t.Studio->pcDesign;
             // The starting page is read, not assumed, so the case holds whichever page the studio
             // opens on. The first F12 is sent to the form and the second to the source editor,
             // which covers the key from both pages.
             const int start = pages->currentIndex();
             t.Key(t.Surface()->Widget(), Qt::Key_F12);
             EXPECT_NE(pages->currentIndex(), start);
             EXPECT_EQ(pages->currentWidget(), t.Studio->tsSource);
             t.Key(t.Studio->mmSource, Qt::Key_F12);
             EXPECT_EQ(pages->currentIndex(), start);
         }},
        {"with the caret in the source, Del and Ctrl+C act on the text",
         [](ScriptStudio& t) {
             // The button is left selected while the caret is in the source. If Del or Ctrl+C were
             // taken by the designer, the button would disappear or component data would land on
             // the clipboard, and the checks below look for both.
             TButton* button = t.AddButton("Button1", {8, 8, 75, 25}, QStringLiteral("Button1"));
             t.SelectOnly({button});
             t.Studio->pcDesign->setCurrentWidget(t.Studio->tsSource);
             t.Studio->mmSource->setPlainText(QStringLiteral("abc"));
             // With the caret at the start, Del removes the character after it: "abc" becomes
             // "bc".
             t.Studio->mmSource->moveCursor(QTextCursor::Start);
             t.Key(t.Studio->mmSource, Qt::Key_Delete);
             EXPECT_EQ(t.Studio->mmSource->toPlainText(), QStringLiteral("bc"));
             t.Key(t.Studio->mmSource, Qt::Key_A, Qt::ControlModifier);
             t.Key(t.Studio->mmSource, Qt::Key_C, Qt::ControlModifier);
             EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bc"));
             EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(QString::fromLatin1(TFormDesigner::ComponentsMimeType)));
             EXPECT_EQ(t.Find(QStringLiteral("Button1")), button) << "the designed button stays";
         }},
        {"Delete with three controls selected removes all three and shows the form",
         [](ScriptStudio& t) {
             TButton* a = t.AddButton("Button1", {8, 8, 75, 25}, QStringLiteral("A"));
             TButton* b = t.AddButton("Button2", {8, 40, 75, 25}, QStringLiteral("B"));
             TEdit* e = Add<TEdit>(*t.Surface(), "Edit1");
             Add<TButton>(*t.Surface(), "Button3");   // not selected: stays
             t.SelectOnly({a, b, e});
             ASSERT_EQ(t.Designer()->Selection().size(), 3u);
             t.Key(t.Surface()->Widget(), Qt::Key_Delete);
             // Looked up by name, because a, b and e point to components that the deletion has
             // removed.
             for (const char* name : {"Button1", "Button2", "Edit1"}) EXPECT_EQ(t.Find(QString::fromLatin1(name)), nullptr) << name;
             EXPECT_NE(t.Find(QStringLiteral("Button3")), nullptr);
             // With its selection gone, the inspector falls back to the form itself and does not
             // keep a pointer to a deleted control.
             EXPECT_EQ(t.Studio->cmpObjectInspector->Current(), t.Surface());
             EXPECT_EQ(t.Studio->cmbObjectInspector->currentText(), QStringLiteral("frmDesigner1"));
         }},
        {"Copy, Cut and Delete need a selection, Paste does not",
         [](ScriptStudio& t) {
             // The form is selected here, and that counts as no selection for these three
             // commands: the form cannot be copied or deleted from its own design.
             t.Designer()->Select(t.Surface());
             t.Studio->UpdateActions();
             for (QAction* a : {t.Studio->actCopy, t.Studio->actCut, t.Studio->actDelete}) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
             EXPECT_TRUE(t.Studio->actPaste->isEnabled());
             t.SelectOnly({t.AddButton("Button1", {8, 8, 75, 25}, QStringLiteral("A"))});
             for (QAction* a : {t.Studio->actCopy, t.Studio->actCut, t.Studio->actDelete}) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
         }},
        {"Find only on the source page",
         [](ScriptStudio& t) {
             // Changing the page from code is followed by an explicit refresh, because the enabled
             // state of Find depends on the current page.
             t.Studio->pcDesign->setCurrentWidget(t.Studio->tsDesign);
             t.Studio->UpdateActions();
             EXPECT_FALSE(t.Studio->actFind->isEnabled());
             t.Studio->pcDesign->setCurrentWidget(t.Studio->tsSource);
             t.Studio->UpdateActions();
             EXPECT_TRUE(t.Studio->actFind->isEnabled());
         }},
        {"Ctrl+F on the source finds the next match, and says when there is none",
         [](ScriptStudio& t) {
             t.Studio->pcDesign->setCurrentWidget(t.Studio->tsSource);
             t.Studio->mmSource->setPlainText(QStringLiteral("begin\n  ShowMessage('x');\nend;"));
             t.Studio->mmSource->moveCursor(QTextCursor::Start);
             // The find dialog is not modal: the key press returns with the dialog open, so the
             // test can go on filling it in.
             t.Key(t.Studio->mmSource, Qt::Key_F, Qt::ControlModifier);
             TSourceFindDialog* find = t.Studio->AdvMemoFindDialog1;
             ASSERT_TRUE(find->isVisible());
             // Lower case on purpose: the match is "ShowMessage", so the search ignores case here.
             find->edtFind->setText(QStringLiteral("showmessage"));
             EXPECT_TRUE(find->FindNext());
             EXPECT_EQ(t.Studio->mmSource->textCursor().selectedText(), QStringLiteral("ShowMessage"));
             // The answer is set before the call because FindNext reports a failure in a message
             // box. The word occurs once, and the second search starts behind that match and does
             // not wrap round to it, so it finds nothing.
             t.Dialogs.Press(mbOK);
             EXPECT_FALSE(find->FindNext());
             ASSERT_EQ(t.Dialogs.Requests.size(), 1u);
             EXPECT_EQ(t.Dialogs.Requests[0].Message, QStringLiteral("Finished searching the document. The search item was not found."));
             find->hide();
         }},
        {"two copied buttons paste as Button3 and Button4 with the same properties",
         [](ScriptStudio& t) {
             TButton* a = t.AddButton("Button1", {16, 24, 90, 30}, QStringLiteral("First"));
             TButton* b = t.AddButton("Button2", {16, 64, 120, 28}, QStringLiteral("Second"));
             // The two buttons differ in position, size, caption and enabled state, so a property
             // that is lost, or a pair pasted in the wrong order, shows up in the comparison
             // below.
             b->SetEnabled(false);
             t.SelectOnly({a, b});
             t.Key(t.Surface()->Widget(), Qt::Key_C, Qt::ControlModifier);
             t.Key(t.Surface()->Widget(), Qt::Key_V, Qt::ControlModifier);
             // Button1 and Button2 are taken, so the copies get the next free numbers. A missing
             // component and one of another class both give null here, and the ASSERT catches
             // either before the pointers are used.
             auto* c = dynamic_cast<TButton*>(t.Find(QStringLiteral("Button3")));
             auto* d = dynamic_cast<TButton*>(t.Find(QStringLiteral("Button4")));
             ASSERT_TRUE(c && d);
             for (auto [from, to] : {std::pair{a, c}, std::pair{b, d}}) {
                 EXPECT_EQ(to->Caption(), from->Caption());
                 // The copies lie exactly on their originals; pasting applies no offset.
                 EXPECT_EQ(QRect(to->Left(), to->Top(), to->Width(), to->Height()), QRect(from->Left(), from->Top(), from->Width(), from->Height()));
                 EXPECT_EQ(to->Enabled(), from->Enabled());
                 EXPECT_EQ(to->Parent(), t.Surface());
             }
             // The order counts too: the selection lists the pasted components in the order in
             // which they were copied.
             const std::vector<TComponent*> selected = t.Designer()->Selection();
             EXPECT_EQ(selected, (std::vector<TComponent*>{c, d})) << "the pasted buttons are selected";
         }},
        {"foreign clipboard bytes paste nothing",
         [](ScriptStudio& t) {
             t.AddButton("Button1", {8, 8, 75, 25}, QStringLiteral("A"));
             const int before = t.Surface()->ComponentCount();
             // Not deleted here, because setMimeData hands the object over to the clipboard.
             auto* data = new QMimeData;
             // The format name is the designer's own but the content is not a readable component
             // stream, so the paste gets past the format check and fails while reading. It must
             // then report the failure and leave the form without half-read components.
             data->setData(QString::fromLatin1(TFormDesigner::ComponentsMimeType), QByteArray("TPF0\x05junk!", 10));
             QApplication::clipboard()->setMimeData(data);
             t.Dialogs.Press(mbOK);
             t.Studio->actPaste->trigger();
             EXPECT_EQ(t.Surface()->ComponentCount(), before);
             ASSERT_EQ(t.Dialogs.Requests.size(), 1u);
             EXPECT_TRUE(t.Dialogs.Requests[0].Message.contains(QStringLiteral("does not hold components"))) << t.Dialogs.Requests[0].Message.toStdString();
             // Text without the designer's format takes the other path: the paste does nothing and
             // stays silent, so the number of messages remains at one.
             QApplication::clipboard()->setText(QStringLiteral("plain text"));
             t.Studio->actPaste->trigger();
             EXPECT_EQ(t.Surface()->ComponentCount(), before);
             EXPECT_EQ(t.Dialogs.Requests.size(), 1u) << "other clipboard content is left alone";
         }},
    };
    // Each case gets a new item and a new studio, so component names start from scratch and no
    // case depends on the design left by another. The clipboard is not cleared in between; a case
    // that reads it has to fill it first.
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Item.reset(NewObject<TScriptItem>(nullptr));
        Item->InitializeTemplate();
        Open();
        c.Check(*this);
        // The studio is destroyed before the next round replaces Item. The recorded messages are
        // cleared as well, because the cases count them from zero.
        Studio.reset();
        Dialogs.Requests.clear();
    }
}

TEST_F(ScriptStudio, DeletingAControlTakesItsEventBindingsAlong)
{
    Open();
    TButton* b = AddButton("Button1", {8, 8, 75, 25}, QStringLiteral("A"));
    // Bindings are kept by component and event name, apart from the component itself. Removing the
    // control therefore does not remove them by itself; the delete command has to do it.
    Surface()->EventSaver->SetBinding(QStringLiteral("Button1"), QStringLiteral("OnClick"), QStringLiteral("Button1Click"));
    SelectOnly({b});
    Studio->actDeleteExecute();
    EXPECT_TRUE(Surface()->EventSaver->Bindings().empty());
    // The design still runs: a binding to a component that is gone would stop every run.
    Studio->mmSource->setPlainText(QStringLiteral("procedure Button1Click(Sender: TObject);\nbegin\nend;"));
    CloseAndSave();
    // Has to be set up before Execute, which shows the script's form modally and does not return
    // until that form is closed.
    CloseModalWhenShown([] {});
    EXPECT_NO_THROW(Item->Execute(nullptr));
}

TEST_F(ScriptStudio, DraggingMovesTheSelectionAndAHandleSizesItSnappedToTheGrid)
{
    Open();
    TButton* b = AddButton("Button1", {16, 16, 75, 25}, QStringLiteral("A"));
    Designer()->Select(b);
    ASSERT_EQ(Designer()->GridSize, 8);
    QWidget* w = b->Widget();
    // The drag moves by (13, 10), which without the grid would put the button at (29, 26). Both
    // coordinates end on 24, the multiple of 8 below; rounding to the nearest would have made 32
    // of the 29. The size stays 75 by 25, so a move does not snap the width or height.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(w, QPoint(5 + 13, 5 + 10));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(18, 15));
    EXPECT_EQ(QRect(b->Left(), b->Top(), b->Width(), b->Height()), QRect(24, 24, 75, 25));
    // The bottom right handle: the right and bottom edges land on the grid.
    auto* grab = Surface()->Widget()->findChild<QWidget*>(QStringLiteral("grab:Button1:4"));
    ASSERT_NE(grab, nullptr);
    const QPoint c = grab->rect().center();
    QTest::mousePress(grab, Qt::LeftButton, {}, c);
    QTest::mouseMove(grab, c + QPoint(20, 12));
    QTest::mouseRelease(grab, Qt::LeftButton, {}, c + QPoint(20, 12));
    // The edges are snapped, not the size. The right edge goes from 24 + 75 = 99 to 119 and down
    // to 112, giving a width of 88; the bottom edge goes from 24 + 25 = 49 to 61 and down to 56,
    // giving a height of 32.
    EXPECT_EQ(QRect(b->Left(), b->Top(), b->Width(), b->Height()), QRect(24, 24, 88, 32));
    EXPECT_EQ(Studio->cmpObjectInspector->Current(), b);
}

// ---- The inspector --------------------------------------------------------------------------------------------

TEST_F(ScriptStudio, InspectorEditsPropertiesAndWritesEventHandlersThatRun)
{
    Open();
    TButton* button = AddButton("Button1", {16, 16, 75, 25}, QStringLiteral("Button1"));
    Designer()->Select(button);
    TObjectInspector* inspector = Studio->cmpObjectInspector;
    ASSERT_EQ(inspector->Current(), button);
    auto* caption = qobject_cast<QLineEdit*>(inspector->EditorOf(QStringLiteral("Caption")));
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    // Ctrl+A selects the old caption so that the typed text replaces it, and Return commits the
    // edit.
    QTest::keyClick(caption, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(caption, QStringLiteral("Go"));
    QTest::keyClick(caption, Qt::Key_Return);
    EXPECT_EQ(button->Caption(), QStringLiteral("Go"));
    // The property and the real Qt widget are checked separately, as the new caption has to reach
    // both.
    EXPECT_EQ(qobject_cast<QPushButton*>(button->Widget())->text(), QStringLiteral("Go"));
    EXPECT_EQ(Find(QStringLiteral("Button1")), button) << "typing in the inspector never reaches the designer";

    // "Events": OnClick double-clicked writes and binds Button1Click, and shows the source.
    QTabBar* tabs = Studio->tbcObjectInspector;
    // The row is looked up only after the click on the tab, because the inspector's rows depend on
    // which page it shows.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    const int row = inspector->RowOf(QStringLiteral("OnClick"));
    ASSERT_GE(row, 0) << inspector->EventNames().join(QLatin1Char(',')).toStdString();
    // The position below is in viewport coordinates, so the row must be scrolled into view first
    // or the clicks would fall outside the visible part.
    inspector->scrollToItem(inspector->item(row, 1));
    const QPoint at = inspector->visualItemRect(inspector->item(row, 1)).center();
    QTest::mouseClick(inspector->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(inspector->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Studio->pcDesign->currentWidget(), Studio->tsSource);
    // Only the end is compared: the template's source comes first, and the new handler is appended
    // after a blank line.
    EXPECT_TRUE(Studio->mmSource->toPlainText().endsWith(QStringLiteral("\n\nprocedure Button1Click(Sender: TObject);\nbegin\nend;\n")))
        << Studio->mmSource->toPlainText().toStdString();
    EXPECT_EQ(Surface()->EventSaver->Binding(QStringLiteral("Button1"), QStringLiteral("OnClick")), QStringLiteral("Button1Click"));
    EXPECT_EQ(inspector->item(row, 1)->text(), QStringLiteral("Button1Click"));
    // The caret waits in the body; a second double click writes nothing more.
    QTest::keyClick(Studio->mmSource, Qt::Key_Return);
    QTest::keyClicks(Studio->mmSource, QStringLiteral("  Button1.Caption := 'clicked';"));
    // Both copies are taken while the studio is open. The text is compared right after the second
    // request, and the lines after the studio has been closed and reopened.
    const QString source = Studio->mmSource->toPlainText();
    const QStringList lines = Studio->mmSource->Lines();
    // Asks for the handler directly instead of by a double click. OnClick is already bound to a
    // declared routine, so the source has to stay as it is, including the statement just typed.
    inspector->EditEventHandler(QStringLiteral("OnClick"));
    EXPECT_EQ(Studio->mmSource->toPlainText(), source);
    CloseAndSave();

    // Reopened: the same source and binding.
    Open();
    EXPECT_EQ(Studio->mmSource->Lines(), lines);
    EXPECT_EQ(Surface()->EventSaver->Binding(QStringLiteral("Button1"), QStringLiteral("OnClick")), QStringLiteral("Button1Click"));
    CloseAndSave();

    // In run mode a click runs the routine.
    TOwnedPtr<TScriptDesign> run(NewObject<TScriptDesign>(nullptr));
    // Loads the saved item into a design of its own, without a studio. The source is compiled
    // before the events are bound, since a binding has to lead to a compiled routine.
    run->LoadFromScriptItem(Item.get());
    run->Scripter->Compile();
    run->EventSaver->BindEvents();
    // Design mode is switched on and off again before the click, so the click also shows that
    // nothing left over from designing catches the mouse.
    run->FormDesigner->SetActive(true);
    run->FormDesigner->SetActive(false);
    // Searched by hand because Find looks at the studio's surface, and no studio is open at this
    // point.
    TButton* shown = nullptr;
    for (int i = 0; i < run->ComponentCount(); ++i)
        if (run->Component(i)->Name() == QLatin1String("Button1")) shown = dynamic_cast<TButton*>(run->Component(i));
    ASSERT_NE(shown, nullptr);
    run->Dialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->Dialog()));
    QTest::mouseClick(shown->Widget(), Qt::LeftButton);
    EXPECT_EQ(shown->Caption(), QStringLiteral("clicked"));
}

// The syntax box: Basic chosen there is kept with the form (the reopened studio shows it), and the inspector
// writes handlers in the form's syntax.
TEST_F(ScriptStudio, TheChosenSyntaxIsKeptWithTheFormAndTheInspectorWritesHandlersInIt)
{
    struct TCase {
        const char* Syntax;
        TScriptLanguage Language;
        // The complete text expected in the editor, not just a part of it, which is why the editor
        // is cleared before the handler is written.
        const char* Handler;
    };
    const TCase cases[] = {
        {"Pascal", slPascal, "procedure Button1Click(Sender: TObject);\nbegin\nend;\n"},
        {"Basic", slBasic, "Sub Button1Click(Sender)\n    \nEnd Sub\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Syntax);
        // A new item without the template, so that neither a stored form nor the syntax chosen in
        // the previous case carries over.
        Item.reset(NewObject<TScriptItem>(nullptr));
        Open();
        ASSERT_EQ(Studio->cmbSyntax->currentText(), QStringLiteral("Pascal")) << "a new form starts in Pascal";
        const int at = Studio->cmbSyntax->findText(QString::fromLatin1(c.Syntax));
        ASSERT_GE(at, 0);
        Studio->cmbSyntax->setCurrentIndex(at);
        // Setting the index from code does not emit activated, which Qt reserves for a choice made
        // by the user, so the signal is sent by hand. For Pascal the index does not even change,
        // and this signal is all that happens.
        Studio->cmbSyntax->activated(at);
        EXPECT_EQ(Surface()->Scripter->Language(), c.Language);
        Studio->mmSource->clear();
        Designer()->Select(AddButton("Button1", {16, 16, 75, 25}, QStringLiteral("Button1")));
        Studio->cmpObjectInspector->SetMode(TObjectInspector::imEvents);
        Studio->cmpObjectInspector->EditEventHandler(QStringLiteral("OnClick"));
        EXPECT_EQ(Studio->mmSource->toPlainText(), QString::fromLatin1(c.Handler));
        // Asked again, the declared handler is found and nothing is written.
        Studio->cmpObjectInspector->EditEventHandler(QStringLiteral("OnClick"));
        EXPECT_EQ(Studio->mmSource->toPlainText(), QString::fromLatin1(c.Handler));
        CloseAndSave();
        // The editor and the syntax box are new objects here, so the language they show can only
        // have come from the item.
        Open();
        EXPECT_EQ(Studio->cmbSyntax->currentText(), QString::fromLatin1(c.Syntax));
        EXPECT_EQ(Surface()->Scripter->Language(), c.Language);
        CloseAndSave();
    }
}

// ---- Run ----------------------------------------------------------------------------------------------------

TEST_F(ScriptStudio, RunExecutesATemporaryItemAndClosingStillSavesTheDesign)
{
    // Copies of the item's source and form from before the run, against which it is compared once
    // the run is over.
    const QStringList stored = Item->SourceCode()->List();
    const QByteArray storedForm = Item->FormStream;
    Open();
    AddButton("Button1", {16, 16, 75, 25}, QStringLiteral("Run me"));
    Studio->mmSource->setPlainText(QStringLiteral("procedure Initialize;\nbegin\n  ShowMessage('ran ' + Button1.Caption);\nend;"));
    Dialogs.Press(mbOK);
    bool formShown = false;
    // Both the answer to ShowMessage and the closing of the form are arranged before F9 is
    // pressed, because the key press returns only when the whole run has ended.
    CloseModalWhenShown([&] { formShown = true; });
    Surface()->Widget()->setFocus();
    QTest::keyClick(Studio.get(), Qt::Key_F9);
    EXPECT_TRUE(formShown);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    // The text joins a literal from the unsaved source with the caption of the unsaved button, so
    // the run used the current state of both pages and not the stored item.
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("ran Run me"));
    EXPECT_TRUE(Studio->isVisible()) << "the studio is back";
    EXPECT_EQ(Item->SourceCode()->List(), stored) << "the edited item is untouched by the run";
    EXPECT_EQ(Item->FormStream, storedForm);

    // A script that does not compile: the engine's message with line and column; the studio is back.
    Studio->mmSource->setPlainText(QStringLiteral("procedure Initialize;\nbegin\n  x := ;\nend;"));
    Dialogs.Press(mbOK);
    Studio->actRunExecute();
    ASSERT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_TRUE(Dialogs.Requests[1].Message.contains(QStringLiteral("Line 3, column"))) << Dialogs.Requests[1].Message.toStdString();
    EXPECT_TRUE(Studio->isVisible());

    CloseAndSave();
    // Saving does not depend on compiling: the source that has just failed to run is stored line
    // by line as it stands.
    EXPECT_EQ(Item->SourceCode()->List(), (QStringList{QStringLiteral("procedure Initialize;"), QStringLiteral("begin"),
                                                       QStringLiteral("  x := ;"), QStringLiteral("end;")}));
    // Read back into a fresh design, so a button found there must come from the saved form.
    TOwnedPtr<TScriptDesign> saved(NewObject<TScriptDesign>(nullptr));
    saved->LoadFromScriptItem(Item.get());
    bool hasButton = false;
    for (int i = 0; i < saved->ComponentCount(); ++i) hasButton = hasButton || saved->Component(i)->Name() == QLatin1String("Button1");
    EXPECT_TRUE(hasButton);
}

// ---- Designer Properties ----------------------------------------------------------------------------------

// Logs every setting written, in order, with its value.
class TRecordingDesigner : public TFormDesigner {
public:
    // The setters only write to this list and do not call the base class, so the object's own
    // settings never change. Flags appear as 0 or 1, and colours in hexadecimal without prefix or
    // padding, so black reads "0".
    QStringList Log;
    void SetDisplayGrid(bool v) override { Log << QStringLiteral("DisplayGrid=%1").arg(v); }
    void SetSnapToGrid(bool v) override { Log << QStringLiteral("SnapToGrid=%1").arg(v); }
    void SetGridSize(int v) override { Log << QStringLiteral("GridSize=%1").arg(v); }
    void SetDesignerColor(TColor v) override { Log << QStringLiteral("DesignerColor=%1").arg(int(v), 0, 16); }
    void SetGridColor(TColor v) override { Log << QStringLiteral("GridColor=%1").arg(int(v), 0, 16); }
    void SetNormalGrabBorder(TColor v) override { Log << QStringLiteral("NormalGrabBorder=%1").arg(int(v), 0, 16); }
    void SetNormalGrabFill(TColor v) override { Log << QStringLiteral("NormalGrabFill=%1").arg(int(v), 0, 16); }
    void SetLockedGrabBorder(TColor v) override { Log << QStringLiteral("LockedGrabBorder=%1").arg(int(v), 0, 16); }
    void SetLockedGrabFill(TColor v) override { Log << QStringLiteral("LockedGrabFill=%1").arg(int(v), 0, 16); }
    void SetGrabSize(int v) override { Log << QStringLiteral("GrabSize=%1").arg(v); }
    void SetShowMoveSizeHint(bool v) override { Log << QStringLiteral("ShowMoveSizeHint=%1").arg(v); }
    void SetShowComponentHint(bool v) override { Log << QStringLiteral("ShowComponentHint=%1").arg(v); }
    void SetShowNonVisual(bool v) override { Log << QStringLiteral("ShowNonVisual=%1").arg(v); }
};

TEST_F(ScriptStudio, DesignerPropertiesCancelLeavesEverySettingAndCtrlAltOOpensIt)
{
    Open();
    TFormDesigner* d = Designer();
    // The dialog has to show these values and Cancel has to keep them. Several kinds of setting
    // are set, so a dialog that wrote back its own defaults would be noticed.
    d->SetGridSize(16);
    d->SetGridColor(clRed);
    d->SetShowComponentHint(true);
    d->SetNormalGrabFill(clLime);
    // Reads all thirteen settings as text, so that two states compare as one list. It holds the
    // designer's pointer and may be called only while the studio is open.
    const auto snapshot = [d] {
        return QStringList{QString::number(d->DisplayGrid()), QString::number(d->SnapToGrid), QString::number(d->GridSize),
                           QString::number(d->DesignerColor()), QString::number(d->GridColor()), QString::number(d->NormalGrabBorder()),
                           QString::number(d->NormalGrabFill()), QString::number(d->LockedGrabBorder()),
                           QString::number(d->LockedGrabFill()), QString::number(d->GrabSize()), QString::number(d->ShowMoveSizeHint()),
                           QString::number(d->ShowComponentHint()), QString::number(d->ShowNonVisual())};
    };
    const QStringList before = snapshot();
    bool shown = false;
    Files.ChooseColor(clBlue);
    // Runs while the key press below is still blocked in the dialog's modal loop. A failed ASSERT
    // leaves only this lambda, so the shown flag is what tells the test that the dialog really was
    // the expected one.
    CloseModalWhenShown([&] {
        auto* setup = dynamic_cast<TfrmSetup*>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        shown = true;
        EXPECT_EQ(setup->windowTitle(), QStringLiteral("Designer Properties"));
        EXPECT_EQ(setup->udnGridStep->value(), 16);
        EXPECT_EQ(setup->SwatchColor(setup->pnlDesignerColor), clBtnFace) << "no designer colour shows as the button face";
        EXPECT_TRUE(setup->chbShowComponentHint->isChecked());
        EXPECT_EQ(setup->focusWidget(), setup->btnDesignerColor) << "the focus starts on the designer colour";
        // Three settings of different kinds are changed in the dialog: a check box, the grid step
        // and a colour. The swatch turns blue at once, while the designer must still have its old
        // values after Cancel.
        setup->chbDisplayGrid->click();
        setup->udnGridStep->stepBy(5);
        setup->btnNFill->click();
        EXPECT_EQ(setup->SwatchColor(setup->pnlNFill), clBlue);
        ASSERT_EQ(Files.ColorRequests.size(), 1u);
        EXPECT_EQ(Files.ColorRequests[0].Color, clLime) << "the grab colour's dialog opens at the stored value";
        setup->btnCancel->click();
    });
    Surface()->Widget()->setFocus();
    QTest::keyClick(Studio.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(shown) << "Ctrl+Alt+O opens the dialog";
    // The command is hidden, yet its key combination has just opened the dialog.
    EXPECT_FALSE(Studio->actSetup->isVisible());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScriptStudio, DesignerPropertiesGridStepStaysWithinItsRangeAndOkWritesAllThirteenInOrder)
{
    Open();
    // The dialog is a local object with the studio as its parent. It is destroyed when the test
    // body ends, before TearDown deletes the studio, so the parent never tries to delete it.
    TfrmSetup setup(Studio.get(), Surface());
    setup.ReadFromDesigner();
    // Pairs of a value set and the value kept. The range is 2 to 128: both limits are accepted as
    // they are, 1 and 0 are raised to 2, and 129 and 500 are lowered to 128.
    for (auto [typed, kept] : {std::pair{1, 2}, {0, 2}, {2, 2}, {128, 128}, {129, 128}, {500, 128}}) {
        setup.udnGridStep->setValue(typed);
        EXPECT_EQ(setup.udnGridStep->value(), kept) << typed;
    }
    setup.udnGridStep->setValue(2);
    setup.udnGridStep->stepBy(-1);
    EXPECT_EQ(setup.udnGridStep->value(), 2);
    setup.udnGridStep->setFocus();
    QTest::keyClicks(setup.udnGridStep, QStringLiteral("64"));
    EXPECT_EQ(setup.udnGridStep->value(), 2) << "the number is changed by its arrows only";
    // The arrows still work after the ignored typing. This step from 2 to 3 is the GridSize=3
    // expected in the log below.
    setup.udnGridStep->stepBy(1);
    EXPECT_EQ(setup.udnGridStep->value(), 3);

    setup.chbDisplayGrid->setChecked(false);
    setup.udnGrabSize->setValue(7);
    setup.chbShowNonVisual->setChecked(false);
    Files.ChooseColor(TColor(0x123456));
    setup.btnGridColor->click();
    TRecordingDesigner recording;
    // WriteTo takes the designer to write to as an argument, so the settings go to the recorder
    // and not to the studio's own designer.
    setup.WriteTo(recording);
    // Compares the values and the order of the calls together. Settings not touched above appear
    // with the values the dialog read. The designer colour, never set, is written out as the
    // button face colour that the dialog shows for it.
    EXPECT_EQ(recording.Log, (QStringList{
                                 QStringLiteral("DisplayGrid=0"), QStringLiteral("SnapToGrid=1"), QStringLiteral("GridSize=3"),
                                 QStringLiteral("DesignerColor=%1").arg(int(clBtnFace), 0, 16), QStringLiteral("GridColor=123456"),
                                 QStringLiteral("NormalGrabBorder=0"), QStringLiteral("NormalGrabFill=800000"),
                                 QStringLiteral("LockedGrabBorder=0"), QStringLiteral("LockedGrabFill=808080"),
                                 QStringLiteral("GrabSize=7"), QStringLiteral("ShowMoveSizeHint=1"),
                                 QStringLiteral("ShowComponentHint=0"), QStringLiteral("ShowNonVisual=0")}));
}

// ---- The styler -----------------------------------------------------------------------------------------------

TEST(PascalStyler, GivesEachRangeItsFormat)
{
    enum TKind { Keyword, String, Number, Comment };
    struct TRange {
        // Line and Start count from 0, and Start is relative to its own line. A comment across two
        // lines therefore gives two ranges.
        int Line, Start, Length;
        TKind Kind;
    };
    struct TCase {
        const char* Source;
        std::vector<TRange> Ranges;
    };
    // Keywords match in either case but only as whole words, so "Beginning" and "endless" give
    // nothing. The doubled quote stays inside its string: 'it''s' is one range of 7 characters
    // from column 5. The dollar sign belongs to the number. Inside a comment, quotes and digits
    // get no range of their own, and an open brace carries over to the next line, where "lines }"
    // is 7 characters long and var is a keyword again.
    const TCase cases[] = {
        {"begin end;", {{0, 0, 5, Keyword}, {0, 6, 3, Keyword}}},
        {"If x Then BEGIN", {{0, 0, 2, Keyword}, {0, 5, 4, Keyword}, {0, 10, 5, Keyword}}},
        {"Beginning := endless;", {}},
        {"s := 'it''s';", {{0, 5, 7, String}}},
        {"x := 42 + 3.5;", {{0, 5, 2, Number}, {0, 10, 3, Number}}},
        {"x := $1F;", {{0, 5, 3, Number}}},
        {"x := 1; // note 'no' 2", {{0, 5, 1, Number}, {0, 8, 14, Comment}}},
        {"{ two\nlines } var", {{0, 0, 5, Comment}, {1, 0, 7, Comment}, {1, 8, 3, Keyword}}},
        {"a { b } 'c'", {{0, 2, 5, Comment}, {0, 8, 3, String}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Source);
        QTextDocument document;
        TPascalStyler styler(&document);
        document.setPlainText(QString::fromLatin1(c.Source));
        // Formats the text now, so the ranges can be read without running the event loop.
        styler.rehighlight();
        std::vector<TRange> found;
        // The highlighting is kept in each block's layout as additional formats. The character
        // formats of the document itself stay unchanged and would show nothing.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                const QTextCharFormat& f = r.format;
                // Derives the kind from the look, and the order matters: numbers and comments
                // share a colour, so italics must be tested first. Number is what remains, and the
                // colour check below catches a format that fits none of the four.
                TKind kind = f.fontItalic() ? Comment : f.fontWeight() == QFont::Bold ? Keyword
                                                       : f.foreground().color() == QColor(0, 0, 0xFF) ? String : Number;
                found.push_back({b.blockNumber(), r.start, r.length, kind});
                // Each kind in its colours.
                const QColor expected = kind == Keyword ? QColor(0x80, 0, 0) : kind == String ? QColor(0, 0, 0xFF) : QColor(0, 0, 0x80);
                EXPECT_EQ(f.foreground().color(), expected) << r.start;
            }
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(found.size(), c.Ranges.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].Line, c.Ranges[i].Line) << i;
            EXPECT_EQ(found[i].Start, c.Ranges[i].Start) << i;
            EXPECT_EQ(found[i].Length, c.Ranges[i].Length) << i;
            EXPECT_EQ(found[i].Kind, c.Ranges[i].Kind) << i;
        }
    }
}

// ---- The user's studio file -----------------------------------------------------------------------------------

TEST_F(ScriptFormTest, TheUserStudioFileKeepsTheItemAndADamagedFileIsSetAsideNotOverwritten)
{
    QStringList opened;
    // Takes the place of the studio window: it notes the name and the source of the item it is
    // given, then changes the source as a user would. The function it replaces is returned and
    // kept for the end of the test.
    const TScriptStudio old = SetScriptStudio([&](TScriptItem& item) {
        opened << item.ItemName + QLatin1Char('|') + item.SourceCode()->List().join(QLatin1Char('/'));
        item.SourceCode()->SetList({QStringLiteral("begin"), QStringLiteral("end.")});
    });
    const QString file = UserStudioScriptFile();
    // Makes sure that the file lies in the test's own data folder before anything is written, so a
    // real user's script is not touched.
    EXPECT_TRUE(file.startsWith(Data.path())) << file.toStdString();

    // First use: the template item named "Script", written after the studio closed.
    EditUserStudioScript();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("Script|procedure Initialize;"))) << opened[0].toStdString();
    TOwnedPtr<TScriptItem> read(NewObject<TScriptItem>(nullptr));
    // Read back from disk into a separate item, which shows that the edit made inside the studio
    // function was written after it returned.
    LoadStudioScript(file, *read);
    EXPECT_EQ(read->ItemName, QStringLiteral("Script"));
    EXPECT_EQ(read->SourceCode()->List(), (QStringList{QStringLiteral("begin"), QStringLiteral("end.")}));
    EXPECT_FALSE(read->FormStream.isEmpty());
    // Next use: the file's item.
    EditUserStudioScript();
    // The edited source from the first call arrives in the second. value() gives an empty string
    // if there was no second call, so the check fails without an index out of range.
    EXPECT_EQ(opened.value(1), QStringLiteral("Script|begin/end."));

    // Damaged: named in a message, renamed aside byte for byte, a fresh item edited; a second damaged file
    // does not replace the first one set aside.
    for (const QString& aside : {file + QStringLiteral(".bad"), file + QStringLiteral(".bad2")}) {
        // The length is given explicitly because the data contains a zero byte, at which a length
        // taken from the string would stop.
        const QByteArray damaged("TPF0\x0D" "TStudioScript\x00\xFF\xFF", 20);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
        }
        Dialogs.Press(mbOK);
        opened.clear();
        EditUserStudioScript();
        // back() needs at least one entry. The list is not cleared between the rounds, so the last
        // entry is the message of the current one.
        ASSERT_FALSE(Dialogs.Requests.empty());
        EXPECT_TRUE(Dialogs.Requests.back().Message.contains(file)) << Dialogs.Requests.back().Message.toStdString();
        EXPECT_TRUE(Dialogs.Requests.back().Message.contains(aside));
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << aside.toStdString();
        // The damaged content must survive unchanged, since it may be the only copy of the user's
        // script.
        EXPECT_EQ(kept.readAll(), damaged);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].startsWith(QStringLiteral("Script|procedure Initialize;")));
        // The fresh item has been saved under the usual name again, so the file is usable from
        // here on and the next round damages a good file.
        LoadStudioScript(file, *read);
        EXPECT_EQ(read->SourceCode()->List(), (QStringList{QStringLiteral("begin"), QStringLiteral("end.")}));
    }
    // The replacement refers to the local list, so it has to be taken out before that list goes
    // away.
    SetScriptStudio(old);
}

// ---- Pictures on a real X server (scripting.Xvfb) --------------------------------------------------------------

TEST(Screenshots, TheScriptStudioItsPagesAndDesignerProperties)
{
    using brs::editors::CheckLayout;
    using brs::editors::OnX11;
    using brs::editors::Save;
    BRS_NEEDS_X11();
    // The folder is deleted together with this object, so it has to live until the last picture
    // has been saved.
    QTemporaryDir temporary;
    const QString folder = brs::editors::ShotFolder(temporary);
    // Declared before the studio, so the studio is destroyed first. The controls below are added
    // before the window is shown and therefore need no show() of their own.
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->InitializeTemplate();
    TfrmScriptStudio studio;
    studio.setWindowTitle(QStringLiteral("Script Studio - Script"));
    studio.LoadItem(*item);
    TScriptDesign* surface = studio.Surface();
    TLabel* label = Add<TLabel>(*surface, "Label1");
    label->SetBounds(16, 24, 80, 20);
    label->SetCaption(QStringLiteral("Folder:"));
    TEdit* edit = Add<TEdit>(*surface, "Edit1");
    edit->SetBounds(104, 24, 240, 24);
    TButton* button = Add<TButton>(*surface, "Button1");
    button->SetBounds(104, 64, 96, 28);
    button->SetCaption(QStringLiteral("Rename"));
    studio.resize(1200, 800);
    studio.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
    ASSERT_TRUE(WaitFor([&] { return surface->FormDesigner->Active() && surface->Widget()->isVisible(); }));
    // The layout is checked before the edit and the button are selected, so their grab handles
    // appear in the picture but not in the check.
    CheckLayout(&studio, QStringLiteral("script-studio-design"));
    surface->FormDesigner->Select(edit);
    surface->FormDesigner->ToggleSelection(button);
    Save(&studio, folder, QStringLiteral("script-studio-design"));

    studio.pcDesign->setCurrentWidget(studio.tsSource);
    // The sample has something of each kind the styler colours: keywords, a string, numbers and
    // both comment forms. The $1F inside quotes must look like a string and the one outside like a
    // number, and the brace comment runs over a line break.
    studio.mmSource->setPlainText(QStringLiteral("procedure Initialize;    // use this procedure for global initialization\n"
                                                 "begin\n  Edit1.Text := '$1F';   { a comment\n  over two lines }\n  x := $1F + 42;\nend;"));
    CheckLayout(&studio, QStringLiteral("script-studio-source"));
    Save(&studio, folder, QStringLiteral("script-studio-source"));

    TfrmSetup setup(&studio, surface);
    // Shown without a modal loop, so the test goes on to check and save the picture. As a local
    // object declared after the studio, its parent, it is also destroyed before it.
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    CheckLayout(&setup, QStringLiteral("designer-properties"));
    Save(&setup, folder, QStringLiteral("designer-properties"));
    studio.close();
}

}  // namespace
}  // namespace brs::script::test
