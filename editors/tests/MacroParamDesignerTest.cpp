// The parameter designer: Add by what is selected, Edit and its refusal, Delete with its events, the drop
// rules (own child refused, Ctrl copies, a move downwards lands after the target), the insert parent of each
// kind of selection, the failure without a design, Cancel leaving the design's bytes, and a deep design.
#include "editors/params/dialogMacroParamEdit.h"
#include "editors/params/dialogMacroParamEditor.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamEditor.h"
#include "editors/uMacroParamEditorFrame.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/PublicTypes.h"
#include "MacroParamTestSupport.h"
#include "ListFrameHost.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Flattens the whole model into one byte array, so a test can take a snapshot and later prove with
// a single comparison that nothing ToStream writes has changed.
QByteArray Bytes(TMacroParamModel& Model)
{
    TModelStream stream;
    Model.ToStream(stream, false);
    return stream.data();
}

// A null List gives an empty result, because the loop condition tests it before Count is called.
// Sub-params are not descended into, so each level needs its own call.
QStringList Names(const TMacroParams* List)
{
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i) names << List->Items(i)->ParamName;
    return names;
}

// Reads column 0 of the direct children in display order. Node is dereferenced unchecked, so pass
// a node that exists.
QStringList ChildTexts(const QTreeWidgetItem* Node)
{
    QStringList texts;
    for (int i = 0; i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
    return texts;
}

// A design of "A", "B", "C" (texts), the condition "If" holding "Inner", the bag "Words" of two elements and
// the fixed condition "Fixed", shown on a host with a line edit beside the designer.
struct TDesignerHost : TFrameHost<TfraMacroParamDesigner> {
    TWorkflowTemplate Template;
    TMacroParamModel Design;
    // Counts the designer's refusals; the Beep hook set in the constructor raises it.
    int Beeps = 0;

    TDesignerHost()
    {
        // The order of the calls below fixes the indices the tests expect: A 0, B 1, C 2, If 3,
        // Words 4, Fixed 5. A param added here shifts those numbers and the count of 6 checked in
        // several tests.
        TMacroParams* params = Design.Params();
        // The command is the name in lower case, which is why the tests look up "a" and yet
        // compare names with "A". The content "x" shows up in the node text as A: "x".
        for (const char* name : {"A", "B", "C"}) params->AddParam(name, QString(name).toLower(), "x", ptVariable, "", macros::dtString, etEdit);
        TMacroParam* cond = params->AddParam("If", "if", "", ptGroup, "", macros::dtString, etDefault);
        cond->SetIsCondition(true);
        cond->SubParams()->AddParam("Inner", "inner", "i", ptVariable, "", macros::dtString, etEdit);
        // The content "new" matters: the Add test expects an element added to this bag to read
        // "[3] new".
        TMacroParam* words = params->AddParam("Words", "words", "new", ptBag, "", macros::dtString, etDefault);
        for (const char* w : {"sun", "sea"}) words->AddArrayElement(w)->ParamContent = w;
        TMacroParam* fixed = params->AddParam("Fixed", "fixed", "", ptGroup, "", macros::dtString, etDefault);
        fixed->SetIsCondition(true);
        // This flag sets "Fixed" apart from "If", which is a condition too but is not used to test
        // the refusal to edit.
        fixed->FixedCondition = true;
        // The design has to be set before RefreshTree runs, which otherwise throws "No design
        // specified".
        Frame->SetDesign(&Design);
        Frame->SetModel(&Template.Model);
        // Kind 1 makes Edit open TdlgMacroParamEdit and kind 0 TdlgMacroParamEditor. Tests that
        // cast the open dialog without setting a kind rely on the 1 set here.
        Frame->EditorKind = 1;
        // The lambda keeps this host's address, so a host must stay where it was built and not be
        // copied or moved.
        Frame->Beep = [this] { ++Beeps; };
        Frame->RefreshTree(nullptr);
        Frame->tvParams->setFocus();
    }
    // Runs the action as the user does: with the tree focused (a closed dialog gives the window back first).
    void Run(QAction* Action)
    {
        // The steps are ordered: the window must be active before the tree can take focus, and the
        // actions are enabled by that focus.
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Frame->tvParams->setFocus();
        // Triggering a disabled action does nothing, so without this check a test expecting no
        // change would pass for the wrong reason. The assertion leaves Run alone; the calling test
        // goes on.
        ASSERT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
        Action->trigger();
    }
    // Searches by command and reaches nested params such as "inner". It gives null once the param
    // has left the design, which the delete test uses. After a copy two params share a command, so
    // the tests then go by index.
    TMacroParam* Param(const QString& Command) const { return Design.FindCommand(Command, true); }
    // Looks the node up afresh at each call, so a test need not keep an item pointer across a
    // refresh or a move.
    QTreeWidgetItem* Node(const QString& Command) const { return Frame->NodeOf(Param(Command)); }
    void Select(QTreeWidgetItem* Node) const { Frame->tvParams->setCurrentItem(Node); }
    // The point is in viewport coordinates, as the mouse events need. A node under a collapsed
    // parent has an empty rectangle, so its ancestors must be expanded first.
    QPoint Centre(QTreeWidgetItem* Node) const { return Frame->tvParams->visualItemRect(Node).center(); }
    // Plays a real mouse drag through the viewport, so the drop rules, the events and the move
    // itself all run, unlike a direct call of CanDrop.
    void Drag(QTreeWidgetItem* From, QTreeWidgetItem* To, Qt::KeyboardModifiers Keys = {})
    {
        // Expanding comes before any position is taken, since it makes nested nodes visible and
        // shifts the rows below them.
        Frame->tvParams->expandAll();
        QWidget* viewport = Frame->tvParams->viewport();
        // Taken before the press, so the move and the release go to the same point whatever the
        // tree does in between.
        const QPoint to = Centre(To);
        // The modifiers go with the press and the release; the move in between carries none.
        QTest::mousePress(viewport, Qt::LeftButton, Keys, Centre(From));
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, Keys, to);
    }
};

// Each case runs on a fresh host, because the expected indices hold only for the untouched design.
TEST(MacroParamDesigner, AddPlacesTheNewParamByWhatIsSelected)
{
    struct TCase {
        const char* Name;
        const char* Select;  // a command; empty: the root
        const char* ListOwner;  // whose list receives it; empty: the design
        int Index;  // its place there
        const char* NodeText;  // the new node's text; empty: its caption
    };
    // The indices follow from the starting design. Six top-level params fill 0 to 5, so an append
    // lands at 6; a param added before B takes its 1 and pushes B to 2; "If" already holds Inner,
    // giving 1; "Words" holds two elements, giving index 2 and the label [3].
    const TCase Cases[] = {
        {"root appends a top-level param", "", "", 6, ""},
        {"a top-level param gets one before it", "b", "", 1, ""},
        {"a condition receives it last", "if", "if", 1, ""},
        {"an array gets an element", "words", "words", 2, "[3] new"},
    };
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TDesignerHost host;
        // Element nodes exist only with this option on, and the refresh builds them. Without it
        // the array case would find no node for its new element.
        host.Frame->ShowArrayContent = true;
        host.Frame->RefreshTree(nullptr);
        QTreeWidgetItem* selected = *c.Select ? host.Node(c.Select) : host.Frame->RootNode();
        host.Select(selected);
        // The answer must be set up before the action runs, because the trigger does not return
        // until the modal dialog has closed.
        WhenModal([](QWidget* Dialog) { Close(Dialog, true); });
        host.Run(host.Frame->actAdd);
        TMacroParam* owner = *c.ListOwner ? host.Param(c.ListOwner) : nullptr;
        // Picks the list that should have grown: the design's own for an empty owner, the element
        // list for an array type, and the sub-params for a condition.
        TMacroParams* list = !owner ? host.Design.Params() : IsArrayType(owner->ParamType) ? owner->ArrayContent()
                                                                                            : owner->SubParams();
        // Guards the Items call below: if nothing was added, the index would lie past the end of
        // the list.
        ASSERT_GT(list->Count(), c.Index);
        TMacroParam* added = list->Items(c.Index);
        QTreeWidgetItem* node = host.Frame->NodeOf(added);
        ASSERT_NE(node, nullptr);
        QTreeWidgetItem* under = owner ? host.Node(c.ListOwner) : host.Frame->RootNode();
        EXPECT_EQ(node->parent(), under);
        EXPECT_EQ(node->text(0), *c.NodeText ? QString(c.NodeText) : added->CaptionText());
        // The node stands where the param stands among its siblings.
        const int before = c.Index > 0 ? under->indexOfChild(host.Frame->NodeOf(list->Items(c.Index - 1))) : -1;
        // With the previous sibling at node n the new node must be at n + 1; for the "b" case A is
        // at 0, so 1 is expected. A list index of 0 would give -1 + 1 = 0.
        EXPECT_EQ(under->indexOfChild(node), before + 1);
        EXPECT_TRUE(under->isExpanded());
    }
}

TEST(MacroParamDesigner, AddThenCancelLeavesTheDesignByteForByte)
{
    // One host serves all four selections: every cancelled Add must restore the starting state, so
    // the first snapshot stays valid throughout and leftovers from an earlier round would show in
    // a later one.
    TDesignerHost host;
    const QByteArray before = Bytes(host.Design);
    for (const char* select : {"", "b", "if", "words"}) {
        host.Select(*select ? host.Node(select) : host.Frame->RootNode());
        WhenModal([](QWidget* Dialog) { Close(Dialog, false); });
        host.Run(host.Frame->actAdd);
        EXPECT_EQ(Bytes(host.Design), before) << select;
    }
    // The bytes cover the design alone, so the tree is checked separately for a leftover node.
    EXPECT_EQ(host.Frame->RootNode()->childCount(), 6);
}

TEST(MacroParamDesigner, EditOnAFixedConditionOnlyBeepsAndOnTheRootToo)
{
    TDesignerHost host;
    int asked = 0;
    // Counts the calls of the event, which must stay at 0: the refusal comes before the host is
    // asked.
    host.Frame->OnBeforeEdit = [&asked](TMacroParam*, TMacroParamEditorFrame*&, bool&) { ++asked; };
    for (QTreeWidgetItem* node : {host.Node("fixed"), host.Frame->RootNode()}) {
        host.Select(node);
        // Run requires the action to be enabled, so the refusal happens inside Edit and not by
        // greying it out. No dialog answer is set up, as none may open.
        host.Run(host.Frame->actEdit);
    }
    // One beep for the fixed condition and one for the root.
    EXPECT_EQ(host.Beeps, 2);
    EXPECT_EQ(asked, 0);
}

TEST(MacroParamDesigner, EditInEitherDialogWritesBackOnOkAndRefreshesTheNode)
{
    // Both dialog kinds must behave alike towards the host, so the same checks run for each on a
    // new host.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        TDesignerHost host;
        host.Frame->EditorKind = kind;
        TMacroParam* b = host.Param("b");
        std::vector<TMacroParam*> after;
        host.Frame->OnAfterEdit = [&after](TMacroParam* p) { after.push_back(p); };
        // The custom editor the host hands over goes back to its parent when the workflow dialog closes.
        QWidget holder;
        // The holder owns the frame through Qt parenting and deletes it at the end of the round.
        // That works only while the frame is its child, hence the parent check at the end.
        auto* custom = new TMacroParamEditorFrame(&holder);
        host.Frame->OnBeforeEdit = [custom](TMacroParam*, TMacroParamEditorFrame*& Editor, bool&) { Editor = custom; };
        // The two dialog classes are cast by kind, since a static_cast to the wrong one would be
        // undefined behaviour. The content is changed on the dialog's own Param, and the accepted
        // close has to carry it back to b.
        WhenModal([kind](QWidget* Dialog) {
            if (kind == 0)
                static_cast<TdlgMacroParamEditor*>(Dialog)->Param()->ParamContent = "edited";
            else
                static_cast<TdlgMacroParamEdit*>(Dialog)->Param()->ParamContent = "edited";
            Close(Dialog, true);
        });
        host.Select(host.Node("b"));
        host.Run(host.Frame->actEdit);
        EXPECT_EQ(b->StrContent(), "edited");
        // Comparing the whole vector checks two things at once: the event fired exactly once, and
        // it received the design's own param rather than a working copy.
        EXPECT_EQ(after, std::vector<TMacroParam*>{b});
        EXPECT_EQ(host.Node("b")->text(0), b->CaptionText());
        // Shows that the caption depends on the content, so the node text compared above must
        // really have been refreshed from B: "x".
        EXPECT_TRUE(b->CaptionText().contains("edited"));
        EXPECT_EQ(custom->parentWidget(), &holder);
    }
}

TEST(MacroParamDesigner, ACancellingBeforeEditOpensNoDialog)
{
    TDesignerHost host;
    host.Frame->OnBeforeEdit = [](TMacroParam*, TMacroParamEditorFrame*&, bool& Cancel) { Cancel = true; };
    // Nothing answers a dialog here: one opened would wait for ever.
    EXPECT_FALSE(host.Frame->EditParam(host.Param("a")));
    // A null param is refused with the same false result, not with an error.
    EXPECT_FALSE(host.Frame->EditParam(nullptr));
}

TEST(MacroParamDesigner, DeleteAsksThenRunsItsEventsAroundLeavingTheList)
{
    TDesignerHost host;
    // Declared before the scope that points to it, so it is destroyed after the scope has ended.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    bool cancel = true;
    // Captures the flag by reference, so the last attempt can let the deletion through without a
    // new handler.
    host.Frame->OnBeforeDelete = [&cancel](TMacroParam*, TMacroParamEditorFrame*&, bool& Cancel) { Cancel = cancel; };
    QStringList seen;
    // Pins the moment of this event: the param has already left its list and can no longer be
    // found, yet it is still alive and its name readable.
    host.Frame->OnAfterDelete = [&seen, &host](TMacroParam* p) {
        seen << p->ParamName;
        EXPECT_EQ(p->Collection(), nullptr);
        EXPECT_EQ(host.Param("b"), nullptr);
    };
    host.Select(host.Node("b"));
    // Each answer is queued before its action. The first attempt stops at No; the second gets Yes
    // and is then stopped by the event. B stays selected for all three attempts.
    dialogs.Press(mbNo);
    host.Run(host.Frame->actDelete);
    dialogs.Press(mbYes);
    host.Run(host.Frame->actDelete);  // the event cancels
    EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "B", "C", "If", "Words", "Fixed"}));
    EXPECT_TRUE(seen.isEmpty());
    // Two requests for two attempts: the question is put to the user even when the event cancels
    // afterwards.
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Message, "Are you sure you want to delete parameter " + host.Param("b")->CaptionText() + "?");

    cancel = false;
    dialogs.Press(mbYes);
    host.Run(host.Frame->actDelete);
    EXPECT_EQ(seen, QStringList{"B"});
    EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "C", "If", "Words", "Fixed"}));
    EXPECT_EQ(host.Frame->RootNode()->childCount(), 5);
}

TEST(MacroParamDesigner, DropRules)
{
    // A drop on the dragged node's own child is refused; so is one on itself.
    {
        // Every block builds its own host, so a move in one cannot shift the indices or names
        // another expects.
        TDesignerHost host;
        const QByteArray before = Bytes(host.Design);
        EXPECT_FALSE(host.Frame->CanDrop(host.Node("if"), host.Node("inner"), {}));
        EXPECT_FALSE(host.Frame->CanDrop(host.Node("if"), host.Node("if"), {}));
        EXPECT_TRUE(host.Frame->CanDrop(host.Node("inner"), host.Node("a"), {}));
        // The root stands for the design and carries no param of its own place, so it cannot be
        // dragged.
        EXPECT_FALSE(host.Frame->CanDrop(host.Frame->RootNode(), host.Node("a"), {}));
        // Repeats the refused drop with the mouse, to show that the drag path obeys the same rule
        // as CanDrop.
        host.Drag(host.Node("if"), host.Node("inner"));
        EXPECT_EQ(Bytes(host.Design), before);
        EXPECT_EQ(host.Node("inner")->parent(), host.Node("if"));
    }
    // Ctrl at the press copies: the original stays, the copy takes the target's place.
    {
        TDesignerHost host;
        host.Drag(host.Node("a"), host.Node("c"), Qt::ControlModifier);
        // C was at index 2; the copy takes that index and C moves to 3.
        EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "B", "A", "C", "If", "Words", "Fixed"}));
        // The equal names could come from one object listed twice, so the pointers are compared as
        // well.
        EXPECT_NE(host.Design.Params()->Items(0), host.Design.Params()->Items(2));
        EXPECT_EQ(ChildTexts(host.Frame->RootNode()).mid(0, 4),
                  (QStringList{"A: \"x\"", "B: \"x\"", "A: \"x\"", "C: \"x\""}));
        EXPECT_EQ(host.Frame->SelectedParam(), host.Design.Params()->Items(2));
    }
    // Moving the first of three onto the second puts it after the second, in the tree and in the list.
    {
        TDesignerHost host;
        host.Drag(host.Node("a"), host.Node("b"));
        // A is dropped on B at index 1. A's leaving shifts B to 0, so A at index 1 now stands
        // after it. Moving up has no such shift.
        EXPECT_EQ(Names(host.Design.Params()), (QStringList{"B", "A", "C", "If", "Words", "Fixed"}));
        EXPECT_EQ(ChildTexts(host.Frame->RootNode()).mid(0, 3), (QStringList{"B: \"x\"", "A: \"x\"", "C: \"x\""}));
        // Each node carries the param of its place.
        for (int i = 0; i < host.Frame->RootNode()->childCount(); ++i)
            EXPECT_EQ(TfraMacroParamDesigner::ParamOf(host.Frame->RootNode()->child(i)), host.Design.Params()->Items(i));
    }
    // Moving onto a condition puts the param last inside it, its node last under the condition's.
    {
        TDesignerHost host;
        // The pointer is kept to show later that the move carries the same object along and does
        // not replace it with a copy.
        TMacroParam* c = host.Param("c");
        host.Drag(host.Node("c"), host.Node("if"));
        EXPECT_EQ(Names(host.Param("if")->SubParams()), (QStringList{"Inner", "C"}));
        EXPECT_EQ(host.Node("c")->parent(), host.Node("if"));
        EXPECT_EQ(TfraMacroParamDesigner::ParamOf(host.Node("if")->child(1)), c);
        // A sub-param dropped on its own condition goes last there too.
        host.Drag(host.Node("inner"), host.Node("if"));
        // The condition held Inner and C; dropping Inner on its own parent takes it from 0 to the
        // end, giving C, Inner.
        EXPECT_EQ(Names(host.Param("if")->SubParams()), (QStringList{"C", "Inner"}));
        EXPECT_EQ(ChildTexts(host.Node("if")), (QStringList{"C: \"x\"", "Inner: \"i\""}));
    }
    // Moving a sub-param onto the root makes it the last top-level param; its sub-tree moves along.
    {
        TDesignerHost host;
        host.Drag(host.Node("if"), host.Frame->RootNode());
        // "If" goes from index 3 to 5, and Words and Fixed each move up by one.
        EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "B", "C", "Words", "Fixed", "If"}));
        EXPECT_EQ(host.Node("inner")->parent(), host.Node("if"));
        EXPECT_EQ(host.Frame->RootNode()->indexOfChild(host.Node("if")), 5);
    }
    // The host's answer replaces the designer's.
    {
        TDesignerHost host;
        // CanDrop would allow this drop, so the unchanged order proves that the handler's Accept
        // has the last word.
        host.Frame->OnParamDragOver = [](QTreeWidgetItem*, QTreeWidgetItem*, int, int, TDragState, bool& Accept) {
            Accept = false;
        };
        host.Drag(host.Node("a"), host.Node("c"));
        EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "B", "C", "If", "Words", "Fixed"}));
    }
    // Without AllowDrag nothing moves.
    {
        TDesignerHost host;
        host.Frame->AllowDrag = false;
        host.Drag(host.Node("a"), host.Node("c"));
        EXPECT_EQ(Names(host.Design.Params()), (QStringList{"A", "B", "C", "If", "Words", "Fixed"}));
    }
}

TEST(MacroParamDesigner, SelectedParentParamOfEachKindOfNode)
{
    TDesignerHost host;
    struct TCase {
        QTreeWidgetItem* Select;
        TMacroParam* Parent;
        QTreeWidgetItem* Node;
    };
    // The returned param and the node answer different questions. The root and "a" both give a
    // null param, but the root gives its own node while "a" gives none; "inner" gives its
    // enclosing condition for both.
    const TCase Cases[] = {
        {host.Frame->RootNode(), nullptr, host.Frame->RootNode()},
        {host.Node("if"), host.Param("if"), host.Node("if")},
        {host.Node("a"), nullptr, nullptr},
        {host.Node("inner"), host.Param("if"), host.Node("if")},
    };
    for (const TCase& c : Cases) {
        host.Select(c.Select);
        // Starts from a non-null node, so the null expected for "a" can come only from the call
        // itself.
        QTreeWidgetItem* node = host.Frame->RootNode();  // overwritten
        EXPECT_EQ(host.Frame->SelectedParentParam(node), c.Parent) << c.Select->text(0).toStdString();
        EXPECT_EQ(node, c.Node) << c.Select->text(0).toStdString();
    }
}

TEST(MacroParamDesigner, RefreshWithoutADesignFailsAndLeavesTheTree)
{
    TDesignerHost host;
    const int nodes = host.Frame->RootNode()->childCount();
    // Dropping the design must not clear the tree; the checks after the failed refresh rely on the
    // old nodes still being there.
    host.Frame->SetDesign(nullptr);
    try {
        host.Frame->RefreshTree(nullptr);
        // Reached only when RefreshTree returns normally, since the expected exception skips it.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No design specified");
    }
    ASSERT_NE(host.Frame->RootNode(), nullptr);
    EXPECT_EQ(host.Frame->RootNode()->childCount(), nodes);
    EXPECT_EQ(host.Frame->RootNode()->text(0), "Workflow");
    // F5 shows the error instead of passing it out of the event loop.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    host.Run(host.Frame->actRefresh);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, "No design specified");
    EXPECT_EQ(host.Frame->RootNode()->childCount(), nodes);
}

TEST(MacroParamDesigner, ArrayContentShowsAsElementNodesOnlyWhenAsked)
{
    TDesignerHost host;
    EXPECT_EQ(host.Node("words")->childCount(), 0);
    host.Frame->ShowArrayContent = true;
    // The param passed in is the one selected after the refresh, as the next check on SelectedNode
    // shows.
    host.Frame->RefreshTree(host.Param("words"));
    QTreeWidgetItem* words = host.Node("words");
    EXPECT_EQ(host.Frame->SelectedNode(), words);
    EXPECT_EQ(ChildTexts(words), (QStringList{"[1] sun", "[2] sea"}));
    EXPECT_TRUE(TfraMacroParamDesigner::IsElementNode(words->child(1)));
    EXPECT_FALSE(TfraMacroParamDesigner::IsElementNode(words));
    // An edited element keeps its mark and its form.
    TMacroParam* sea = host.Param("words")->ArrayContent()->Items(1);
    WhenModal([](QWidget* Dialog) {
        static_cast<TdlgMacroParamEdit*>(Dialog)->Param()->ParamContent = "sky";
        Close(Dialog, true);
    });
    // The words pointer is used again after this call, so the edit must update the node in place
    // and not rebuild the tree.
    EXPECT_TRUE(host.Frame->EditParam(sea));
    EXPECT_EQ(words->child(1)->text(0), "[2] sky");
    EXPECT_TRUE(TfraMacroParamDesigner::IsElementNode(words->child(1)));
}

TEST(MacroParamDesigner, ActionsFollowTheTreesFocus)
{
    TDesignerHost host;
    host.Select(host.Node("a"));
    for (QAction* a : {host.Frame->actAdd, host.Frame->actEdit, host.Frame->actDelete, host.Frame->actRefresh})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // Focus on the line edit disables all four actions although "a" is still selected, so
    // selection alone does not enable them.
    host.Beside->setFocus();
    for (QAction* a : {host.Frame->actAdd, host.Frame->actEdit, host.Frame->actDelete, host.Frame->actRefresh})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    host.Frame->tvParams->setFocus();
    // With focus but no selection Add stays available, while Edit and Delete need a node to work
    // on.
    host.Frame->tvParams->clearSelection();
    EXPECT_TRUE(host.Frame->actAdd->isEnabled());
    EXPECT_FALSE(host.Frame->actEdit->isEnabled());
    EXPECT_FALSE(host.Frame->actDelete->isEnabled());
}

TEST(MacroParamDesigner, HostsRepointAddAndEdit)
{
    TDesignerHost host;
    QStringList ran;
    host.Frame->SetAddHandler([&ran] { ran << "add"; });
    host.Frame->SetEditHandler([&ran] { ran << "edit"; });
    host.Select(host.Node("a"));
    host.Run(host.Frame->actAdd);
    host.Run(host.Frame->actEdit);
    // What a double click sends: a press, a release, then the double click (which QTest sends alone).
    QTest::mousePress(host.Frame->tvParams->viewport(), Qt::LeftButton, {}, host.Centre(host.Node("a")));
    QTest::mouseDClick(host.Frame->tvParams->viewport(), Qt::LeftButton, {}, host.Centre(host.Node("a")));
    // The first "edit" comes from the action and the second from the double click, so both routes
    // must reach the replaced handler.
    EXPECT_EQ(ran, (QStringList{"add", "edit", "edit"}));
    // The count is unchanged, so the handler replaces the built-in Add and does not run beside it.
    EXPECT_EQ(host.Design.Params()->Count(), 6);
}

TEST(MacroParamDesigner, ADesignTwoHundredLevelsDeepShowsRefreshesAndEdits)
{
    TDesignerHost host;
    TMacroParam* deepest = host.Param("a");
    // Each round adds one sub-param to the one before, so the chain hangs under A and deepest ends
    // as L199.
    for (int level = 0; level < 200; ++level)
        deepest = deepest->SubParams()->AddParam(QStringLiteral("L%1").arg(level), QStringLiteral("l%1").arg(level), "v",
                                                 ptVariable, "", macros::dtString, etEdit);
    host.Frame->RefreshTree(deepest);
    QTreeWidgetItem* node = host.Frame->SelectedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TfraMacroParamDesigner::ParamOf(node), deepest);
    int depth = 0;
    // Counts the steps up to the root, which has no parent and is not counted: A is at depth 1, L0
    // at 2 and L199 at 201.
    for (QTreeWidgetItem* n = node; n->parent(); n = n->parent()) ++depth;
    EXPECT_EQ(depth, 201);  // A, then L0 to L199
    host.Run(host.Frame->actRefresh);
    WhenModal([](QWidget* Dialog) {
        static_cast<TdlgMacroParamEdit*>(Dialog)->Param()->ParamContent = "deep";
        Close(Dialog, true);
    });
    EXPECT_TRUE(host.Frame->EditParam(deepest));
    EXPECT_EQ(host.Frame->NodeOf(deepest)->text(0), "L199: \"deep\"");
    // Dragging the whole chain onto the root moves it along.
    host.Drag(host.Node("a"), host.Frame->RootNode());
    // A leaves index 0, the other five move up to 0 to 4, and A becomes the last at 5.
    EXPECT_EQ(host.Design.Params()->Items(5)->ParamName, "A");
    // The deepest param is looked up by its old pointer, so the chain must have been moved and its
    // nodes kept findable down to the last level.
    EXPECT_NE(host.Frame->NodeOf(deepest), nullptr);
}

}  // namespace
}  // namespace brs::editors
