// The value editor dialog and the array editor frame: the dialog's caption and what it lays out, OK and
// Cancel, where each opener stores the dialog's placement; the array list's columns, delete, add, the
// excluded element, drag reordering and the focus rule of its shortcuts.
#include "editors/params/dialogMacroParamEdit.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/params/ufMacroParamArrayEditor.h"
#include "editors/params/ufMacroParamEdit.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "MacroParamTestSupport.h"
#include "ListFrameHost.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Tests the value editor dialog and the array editor frame through real widgets. A test builds an
// array param with Keywords, hands it to a TArrayHost, and acts on the list, its actions or the
// mouse. It then compares the array (Contents), the list (Rows) and the recorded Changes. A modal
// answer is armed with WhenModal before the call that opens the dialog, because that call does not
// return until the dialog closes. The host keeps a plain pointer to the param, so the param is
// declared first and outlives it.
int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

// Gives the param's whole text form, so a comparison before and after notices more than a changed
// content.
QString TextForm(TMacroParam* Param)
{
    QString text;
    Param->AsString(text);
    return text;
}

// A bag of keywords, each with an xml:lang qualifier, like dc:subject.
TParamPtr Keywords(const QStringList& Words, TMacroParamType Type = ptBag)
{
    TParamPtr bag = MakeParam("Subject", "dc:subject", Type, macros::dtString, etDefault, "");
    // The qualifier goes on the bag before the loop, so it is already there when AddArrayElement
    // makes each element. The column test relies on the elements having one of their own.
    bag->AddQualifier("xml:lang", "xml:lang", "x-default", ptVariable, macros::dtString, etEdit);
    for (const QString& word : Words) {
        TMacroParam* element = bag->AddArrayElement(word);
        element->ParamContent = word;
        // An element without qualifiers may give null here, which CountOf counts as 0. Otherwise
        // the word "sea" gets the language "sea-lang", a text that differs from row to row and
        // from the bag's "x-default".
        if (CountOf(element->QualifiersIfAny()) > 0) element->Qualifiers()->Items(0)->ParamContent = word + "-lang";
    }
    return bag;
}

// Reads the array itself in its stored order. Paired with Rows, it shows whether the list and the
// param still agree after an edit.
QStringList Contents(const TMacroParam* Array)
{
    QStringList list;
    for (int i = 0; i < Array->ArrayContent()->Count(); ++i) list << Array->ArrayContent()->Items(i)->StrContent();
    return list;
}

QStringList Rows(const QTreeWidget* List)
{
    QStringList list;
    for (int i = 0; i < List->topLevelItemCount(); ++i) list << List->topLevelItem(i)->text(0);
    return list;
}

// The frame on a shown host beside a line edit.
struct TArrayHost : TFrameHost<TfraMacroParamArrayEditor> {
    std::vector<std::pair<TMacroParam*, int>> Changes;  // element, array count at the call

    explicit TArrayHost(TMacroParam* Param)
    {
        Frame->SetParam(Param);
        // The array count is taken inside the call, so a test can tell whether an element was
        // reported before or after its removal. The lambda holds this, so the host must stay where
        // it was built.
        Frame->OnChange = [this, Param](TMacroParam* e) { Changes.emplace_back(e, Param->ArrayContent()->Count()); };
        // The argument is the element to make current after the refill; null names none.
        Frame->RefreshList(nullptr);
    }
    // visualItemRect answers in viewport coordinates, so mouse events at this point must be sent
    // to the viewport and not to the tree widget.
    QPoint RowCentre(int Row) const
    {
        return Frame->lvParam->visualItemRect(Frame->lvParam->topLevelItem(Row)).center();
    }
    // Sends a press and a release with no move between them, so the pressed row and the released
    // row alone decide the reorder.
    void Drag(int From, int To)
    {
        QWidget* viewport = Frame->lvParam->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, RowCentre(From));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowCentre(To));
    }
};

TEST(MacroParamValueDialog, CaptionNamesTheParamAndAGroupShowsItsSubParams)
{
    auto* dialog = NewForm<TdlgMacroParamEdit>();
    std::unique_ptr<TdlgMacroParamEdit> owner(dialog);
    TParamPtr group = MakeParam("Width", "width", ptGroup, macros::dtString, etDefault, "");
    TParamPtr sub = MakeParam("Left", "left", ptVariable, macros::dtInteger, etSpin, 3);
    // Assign copies, so one sub-param can fill both entries. Renaming the second to "Right" leaves
    // the first as "Left".
    group->SubParams()->Add()->Assign(sub.get());
    group->SubParams()->Add()->Assign(sub.get());
    group->SubParams()->Items(1)->ParamName = "Right";
    dialog->Param()->Assign(group.get());
    // Shown without exec, so the test can inspect the laid out widgets while the dialog is open.
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Value Editor... - Width");
    QWidget* area = dialog->fraEdit->sbTarget->widget();
    ASSERT_NE(area, nullptr);
    QStringList captions;
    for (QLabel* w : area->findChildren<QLabel*>(QStringLiteral("MacroParamCaption"))) captions << w->text();
    EXPECT_EQ(captions, (QStringList{"Left", "Right"}));
    int spins = 0;
    // ParamOf gives null for a widget that edits no param, so captions and inner child widgets are
    // not counted; two sub-params give 2.
    for (QWidget* w : area->findChildren<QWidget*>())
        if (TMacroParamEditorHandler::ParamOf(w)) ++spins;
    EXPECT_EQ(spins, 2);
    dialog->reject();
}

TEST(MacroParamValueDialog, CancelLeavesTheElementAsItWasAndOkWritesTheCopyBack)
{
    TParamPtr bag = Keywords({"one", "two"});
    TMacroParam* element = bag->ArrayContent()->Items(0);
    const QString before = TextForm(element);
    TArrayHost host(bag.get());
    // Builds the modal answer. Ok is captured by value because the parameter is gone by the time
    // the dialog runs the inner lambda.
    auto typeAndClose = [](bool Ok) {
        return [Ok](QWidget* Dialog) {
            // The edit's object name is "edt" followed by the element's command, here
            // "dc:subject".
            auto* edit = Dialog->findChild<QLineEdit*>(QStringLiteral("edtdc:subject"));
            ASSERT_NE(edit, nullptr);
            edit->setText("changed");
            Close(Dialog, Ok);
        };
    };
    WhenModal(typeAndClose(false));
    EXPECT_FALSE(host.Frame->EditElement(element));
    EXPECT_EQ(TextForm(element), before);
    EXPECT_TRUE(host.Changes.empty());

    WhenModal(typeAndClose(true));
    EXPECT_TRUE(host.Frame->EditElement(element));
    EXPECT_EQ(element->StrContent(), "changed");
    // The cancelled round left Changes empty, so this single entry comes from OK.
    ASSERT_EQ(host.Changes.size(), 1u);
    EXPECT_EQ(host.Changes[0].first, element);
}

TEST(MacroParamValueDialog, EachOpenerStoresThePlacementUnderItsKey)
{
    // The array editor: the element's name, command and type.
    {
        TParamPtr bag = Keywords({"one"});
        TArrayHost host(bag.get());
        WhenModal([](QWidget* Dialog) { Close(Dialog, true); });
        host.Frame->EditElement(bag->ArrayContent()->Items(0));
        // The key joins name, command and type number: "Subject", "dc:subject" and the number of
        // ptVariable, the element's type and not the bag's. The default of -1 makes a missing
        // entry fail the check.
        EXPECT_TRUE(ReadFromRegistry("Forms\\Subjectdc:subject" + QString::number(int(ptVariable)), "Width", -1).ToInt() > 0);
    }
    // The "..." button of an alternative: the param's name, command and type.
    {
        QWidget target;
        target.resize(500, 300);
        target.show();
        TMacroParamEditorHandler handler;
        handler.SetTargetComponent(&target);
        handler.ShowAlternatives = false;
        TParamPtr title = Keywords({}, ptAlternative);
        // Another name and command keep this key and caption apart from those of the first block.
        title->ParamName = "Title";
        title->ParamCommand = "dc:title";
        handler.CreateEditor(title.get());
        WhenModal([](QWidget* Dialog) {
            EXPECT_EQ(Dialog->windowTitle(), "Value Editor... - Title");
            Close(Dialog, true);
        });
        QTest::mouseClick(target.findChild<QToolButton*>(QStringLiteral("btnAlternatives")), Qt::LeftButton);
        EXPECT_TRUE(ReadFromRegistry("Forms\\Titledc:title" + QString::number(int(ptAlternative)), "Width", -1).ToInt() > 0);
    }
    // With false the type number is left off, so "A" and "b" give just "Ab".
    EXPECT_EQ(PlacementKey(MakeParam("A", "b", ptBag, macros::dtString, etDefault, "").get(), false), "Ab");
}

TEST(MacroParamArrayEditor, QualifiersGiveColumnsAndEachRowShowsValueAndLanguage)
{
    TParamPtr bag = Keywords({"sun", "sea"});
    TArrayHost host(bag.get());
    QTreeWidget* list = host.Frame->lvParam;
    // One column for the value plus one for the single qualifier.
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Value");
    EXPECT_EQ(list->headerItem()->text(1), "xml:lang");
    EXPECT_EQ(list->header()->sectionSize(0), 200);
    EXPECT_EQ(list->header()->sectionSize(1), 100);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "sea");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "sea-lang");
    // A row leads back to the array's own element, not to a copy, so the pointers are equal.
    EXPECT_EQ(TfraMacroParamArrayEditor::ElementOf(list->topLevelItem(1)), bag->ArrayContent()->Items(1));
}

TEST(MacroParamArrayEditor, DeletingThreeRowsAsksOnceAndReportsEachBeforeItGoes)
{
    TParamPtr bag = Keywords({"a", "b", "c", "d"});
    TArrayHost host(bag.get());
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    // The rows are not adjacent: a, b and d go, and c must survive between them.
    for (int row : {0, 1, 3}) host.Frame->lvParam->topLevelItem(row)->setSelected(true);

    dialogs.Press(mbNo);
    host.Frame->actDelete->trigger();
    EXPECT_EQ(Contents(bag.get()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(host.Changes.empty());

    dialogs.Press(mbYes);
    host.Frame->actDelete->trigger();
    // One question for the refused round and one for the accepted round, although three rows were
    // selected each time.
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[1].Message,
              "Are you sure you want to permanently remove the selected 3 items from the list?");
    EXPECT_EQ(Contents(bag.get()), QStringList{"c"});
    EXPECT_EQ(Rows(host.Frame->lvParam), QStringList{"c"});
    // The counts 4, 3 and 2 at the calls end in an array of 1, so no call came after its own
    // removal.
    ASSERT_EQ(host.Changes.size(), 3u);
    // From the last row to the first, each while it is still in the array.
    EXPECT_EQ(host.Changes[0].second, 4);
    EXPECT_EQ(host.Changes[1].second, 3);
    EXPECT_EQ(host.Changes[2].second, 2);
}

TEST(MacroParamArrayEditor, BagsAndAlternativesReorderByDraggingSequencesDoNot)
{
    struct TCase {
        TMacroParamType Type;
        QStringList After;
    };
    for (const TCase& c : {TCase{ptBag, {"b", "c", "a"}}, TCase{ptAlternative, {"b", "c", "a"}},
                           TCase{ptSequence, {"a", "b", "c"}}}) {
        TParamPtr array = Keywords({"a", "b", "c"}, c.Type);
        TArrayHost host(array.get());
        // Dropping row 0 on row 2 takes "a" out and puts it at index 2, so a, b, c becomes b, c,
        // a. A sequence keeps its order.
        host.Drag(0, 2);
        EXPECT_EQ(Contents(array.get()), c.After) << int(c.Type);
        EXPECT_EQ(Rows(host.Frame->lvParam), c.After);
        // Reordering alone does not call OnChange.
        EXPECT_TRUE(host.Changes.empty());
        if (c.Type != ptSequence) {
            // The dragged element stays current and is the only one selected, though its row has
            // moved.
            EXPECT_EQ(host.Frame->lvParam->currentItem()->text(0), "a");
            EXPECT_EQ(host.Frame->lvParam->selectedItems().size(), 1);
        }
    }
}

TEST(MacroParamArrayEditor, AfterADoubleClickNoDragIsLeft)
{
    TParamPtr bag = Keywords({"a", "b"});
    TArrayHost host(bag.get());
    bool shown = false;
    WhenModal([&shown](QWidget* Dialog) {
        shown = true;
        Close(Dialog, false);
    });
    // What a double click sends: a press, a release, then the double click (which QTest sends alone).
    QTest::mousePress(host.Frame->lvParam->viewport(), Qt::LeftButton, {}, host.RowCentre(0));
    QTest::mouseDClick(host.Frame->lvParam->viewport(), Qt::LeftButton, {}, host.RowCentre(0));
    // Lets posted events run before the state is checked.
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(host.Frame->Dragging());
    EXPECT_EQ(Contents(bag.get()), (QStringList{"a", "b"}));
}

TEST(MacroParamArrayEditor, TheExcludedElementIsNotListedAndStays)
{
    TParamPtr bag = Keywords({"a", "b", "c"});
    TArrayHost host(bag.get());
    host.Frame->SetExcludeParam(bag->ArrayContent()->Items(1));
    // The list is refilled after the exclusion is set, and "c" is passed as the element to make
    // current.
    host.Frame->RefreshList(bag->ArrayContent()->Items(2));
    EXPECT_EQ(Rows(host.Frame->lvParam), (QStringList{"a", "c"}));
    EXPECT_EQ(host.Frame->lvParam->currentItem()->text(0), "c");
    // Selecting all rows takes only a and c, since "b" has no row. Deleting them therefore leaves
    // "b" in the array.
    host.Frame->lvParam->selectAll();
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    dialogs.Press(mbYes);
    host.Frame->actDelete->trigger();
    EXPECT_EQ(Contents(bag.get()), QStringList{"b"});
}

TEST(MacroParamArrayEditor, AddThenCancelFreesTheNewElementAndAddThenOkListsIt)
{
    TParamPtr bag = Keywords({"a"});
    TArrayHost host(bag.get());
    WhenModal([](QWidget* Dialog) { Close(Dialog, false); });
    host.Frame->actAdd->trigger();
    // Cancel takes the element added for the dialog out again, and no change is reported.
    EXPECT_EQ(Contents(bag.get()), QStringList{"a"});
    EXPECT_TRUE(host.Changes.empty());

    WhenModal([](QWidget* Dialog) {
        Dialog->findChild<QLineEdit*>(QStringLiteral("edtdc:subject"))->setText("new");
        Close(Dialog, true);
    });
    host.Frame->actAdd->trigger();
    EXPECT_EQ(Contents(bag.get()), (QStringList{"a", "new"}));
    // After OK the new element's row becomes the current one.
    EXPECT_EQ(host.Frame->lvParam->currentItem()->text(0), "new");
    EXPECT_EQ(host.Changes.size(), 1u);
}

TEST(MacroParamArrayEditor, InsertDeleteAndEnterActOnlyWhileTheListHasTheFocus)
{
    TParamPtr bag = Keywords({"a", "b"});
    TArrayHost host(bag.get());
    // Beside is the host's other widget, which can take the focus away from the list.
    CheckShortcutsFollowTheFocus(host.Frame->lvParam, host.Beside, host.Frame->actAdd, host.Frame->actEdit,
                                 host.Frame->actDelete, host.Frame->actRefresh);
}

}  // namespace
}  // namespace brs::editors
