// The workflow item editor: which panels a model and an item show, picking a param in the option tree, post
// functions added, deleted and dragged, the condition, and a custom editor lent to the second page.
#include "editors/params/dialogMacroParamEditor.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/params/ufMacroParamEditor.h"
#include "editors/uMacroParamEditorFrame.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "ClickButton.h"
#include "MacroParamTestSupport.h"
#include "ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Tests the workflow item editor and its dialog with real clicks and keys, checking both the
// widgets and the edited param. TEditorHost sets the model, copies the item into the frame's own
// Param, shows the window and then calls Initialize. Results are therefore read from
// Frame->Param(), while the caller's item stays as it was. The window has to be shown because
// isVisible is false for a widget whose parent is hidden. The frame is given a plain pointer to
// the model, so the template is declared before the host.
struct TEditorHost {
    QWidget Window;
    TfraMacroParamEditor* Frame;
    int Beeps = 0;

    TEditorHost(TMacroParamModel* Model, TMacroParam* Item)
    {
        // The window owns the frame and deletes it when the host goes. The custom editor test
        // relies on this to check what the frame does on its destruction.
        Frame = new TfraMacroParamEditor(&Window);
        Frame->resize(537, 360);
        // Counts beeps instead of sounding them, so a refused command can be checked.
        Frame->Beep = [this] { ++Beeps; };
        Frame->SetModel(Model);
        Frame->Param()->Assign(Item);
        Window.resize(537, 360);
        Window.show();
        Frame->Initialize();
    }
    // Joins both columns with a bar, so a function without parameters reads "Trim|" and two
    // entries of the same function can be told apart.
    QStringList FunctionRows() const
    {
        QStringList rows;
        for (int i = 0; i < Frame->lvFunctions->topLevelItemCount(); ++i)
            rows << Frame->lvFunctions->topLevelItem(i)->text(0) + "|" + Frame->lvFunctions->topLevelItem(i)->text(1);
        return rows;
    }
    QStringList Functions() const
    {
        QStringList names;
        const TMacroParamFunctions* list = Frame->Param()->ParamPostFunctionsIfAny();
        // The list may be null while the param has no post functions; the loop then does not run
        // and the result is empty.
        for (int i = 0; list && i < list->Count(); ++i) names << list->Items(i)->FunctionName;
        return names;
    }
    void AddFunction(int Index, const QString& Parameters)
    {
        // The function is chosen before the parameters are typed, because changing the function
        // clears the parameter edit. The other order could lose the text.
        Frame->cbFunctions->setCurrentIndex(Index);
        Frame->edtParameters->setText(Parameters);
        QTest::mouseClick(Frame->btnAddFunction, Qt::LeftButton);
    }
    QTreeWidgetItem* Option(const QString& Name) const
    {
        // The search goes below the groups too, so "Month" is found under "Dates". When nothing
        // matches, value(0) gives null.
        return Frame->tvOptions->findItems(Name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
};

TEST(MacroParamWorkflowEditor, WithoutAModelOnlyTheValueEditorShows)
{
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    // The item allows a condition, so the hidden condition panel below is due to the absent model
    // and not to the item.
    item->AllowConditional = true;
    TEditorHost host(nullptr, item.get());
    EXPECT_FALSE(host.Frame->pnlParam->isVisible());
    EXPECT_FALSE(host.Frame->pnlFunctions->isVisible());
    EXPECT_FALSE(host.Frame->pnlCondition->isVisible());
    EXPECT_TRUE(host.Frame->pnlEditor->isVisible());
    EXPECT_FALSE(host.Frame->pcMain->tabBar()->isVisible());
    // The editor is named "edt" plus the command, here "title".
    auto* edit = host.Frame->pnlEditor->findChild<QLineEdit*>(QStringLiteral("edttitle"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "x");
}

TEST(MacroParamWorkflowEditor, ConditionPanelOnlyForConditionalNonArrayItems)
{
    struct TCase {
        TMacroParamType Type;
        bool AllowConditional;
        bool Shown;
    };
    TWorkflowTemplate t;
    // The bag and the structure allow a condition but still get no panel, so the type decides as
    // well as the flag. The second case shows that a plain variable needs the flag.
    for (const TCase& c : {TCase{ptVariable, true, true}, TCase{ptVariable, false, false}, TCase{ptBag, true, false},
                           TCase{ptStructure, true, false}}) {
        TParamPtr item = MakeParam("Item", "item", c.Type, macros::dtString, etDefault, "");
        item->AllowConditional = c.AllowConditional;
        // Each case gets a new host, so no panel state carries over from the one before.
        TEditorHost host(&t.Model, item.get());
        EXPECT_EQ(host.Frame->pnlCondition->isVisible(), c.Shown) << int(c.Type) << c.AllowConditional;
        EXPECT_TRUE(host.Frame->pnlParam->isVisible());
        EXPECT_TRUE(host.Frame->pnlFunctions->isVisible());
    }
}

TEST(MacroParamWorkflowEditor, OptionTreePicksLeavesOnly)
{
    TWorkflowTemplate t;
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    TEditorHost host(&t.Model, item.get());
    QTreeWidget* tree = host.Frame->tvOptions;
    // The group "Dates" and the leaf "Title"; Year and Month lie below the group and do not count
    // here.
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(host.Frame->edtParam->text(), item->CaptionText());

    QTest::mouseClick(host.Frame->btnOptions, Qt::LeftButton);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->currentItem(), host.Option("Title"));  // the item's own name, found ignoring case
    // The opened tree must not begin left of its parent's edge.
    EXPECT_GE(tree->x(), 0);

    tree->setCurrentItem(host.Option("Dates"));
    // A group is no choice: the param keeps its name and the tree stays open for another pick.
    host.Frame->PickOption(host.Option("Dates"));
    EXPECT_EQ(host.Frame->Param()->ParamName, "Title");
    EXPECT_TRUE(tree->isVisible());

    tree->setCurrentItem(host.Option("Month"));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(host.Frame->Param()->ParamName, "Month");
    // Picking copies the template's param with its content, so the month arrives as 7.
    EXPECT_EQ(host.Frame->Param()->ParamContent.ToInt(), 7);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_NE(host.Frame->pnlEditor->findChild<QWidget*>(QStringLiteral("semonth")), nullptr);
    // The old editor must be gone from the panel, not just hidden, since findChild finds hidden
    // widgets too.
    EXPECT_EQ(host.Frame->pnlEditor->findChild<QWidget*>(QStringLiteral("edttitle")), nullptr);

    QTest::mouseClick(host.Frame->btnOptions, Qt::LeftButton);
    // Escape closes the tree without a pick.
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(tree->isVisible());
}

TEST(MacroParamWorkflowEditor, PostFunctionsAddTwiceDeleteOnYesAndReorderByDragging)
{
    TWorkflowTemplate t;
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    TEditorHost host(&t.Model, item.get());
    EXPECT_EQ(host.Frame->cbFunctions->count(), 2);
    host.AddFunction(0, "p1");
    host.Frame->cbFunctions->setCurrentIndex(1);
    EXPECT_TRUE(host.Frame->edtParameters->text().isEmpty());  // another function clears the parameters
    // The same function may be added twice; "p1" and "p2" keep the entries distinct.
    host.AddFunction(0, "p2");
    host.AddFunction(1, "");
    EXPECT_EQ(host.FunctionRows(), (QStringList{"UpperCase|p1", "UpperCase|p2", "Trim|"}));
    EXPECT_EQ(host.Functions(), (QStringList{"UpperCase", "UpperCase", "Trim"}));
    EXPECT_EQ(t.Model.Functions()->Count(), 2);  // copies, not the template's own

    QWidget* viewport = host.Frame->lvFunctions->viewport();
    auto centre = [&](int Row) {
        return host.Frame->lvFunctions->visualItemRect(host.Frame->lvFunctions->topLevelItem(Row)).center();
    };
    // Dropping row 2 on row 0 moves "Trim" to the front and shifts the two others down, with p1
    // still before p2.
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(host.Functions(), (QStringList{"Trim", "UpperCase", "UpperCase"}));
    EXPECT_EQ(host.FunctionRows(), (QStringList{"Trim|", "UpperCase|p1", "UpperCase|p2"}));
    // The moved function stays current, which is why the Delete key below asks about "Trim".
    EXPECT_EQ(host.Frame->lvFunctions->currentItem()->text(0), "Trim");

    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    dialogs.Press(mbNo);
    QTest::keyClick(host.Frame->lvFunctions, Qt::Key_Delete);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, "Are you sure you want to delete function \"Trim\"?");
    // After No the three functions are still there; only the second Delete, answered with Yes,
    // removes one.
    EXPECT_EQ(host.Functions().size(), 3);
    dialogs.Press(mbYes);
    QTest::keyClick(host.Frame->lvFunctions, Qt::Key_Delete);
    EXPECT_EQ(host.Functions(), (QStringList{"UpperCase", "UpperCase"}));
    EXPECT_EQ(host.FunctionRows(), (QStringList{"UpperCase|p1", "UpperCase|p2"}));
}

TEST(MacroParamWorkflowEditor, ConditionButtonBeepsUnlessConditionalAndThenEditsTheCondition)
{
    TWorkflowTemplate t;
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    item->AllowConditional = true;
    TEditorHost host(&t.Model, item.get());
    // The item allows a condition but has none yet, so the call beeps and opens no dialog. No
    // modal answer is armed here.
    host.Frame->EditCondition();
    EXPECT_EQ(host.Beeps, 1);
    EXPECT_FALSE(host.Frame->Param()->GetIsCondition());
    EXPECT_FALSE(host.Frame->btnCondition->isVisible());

    ClickButton(host.Frame->cbConditional);
    ASSERT_TRUE(host.Frame->Param()->GetIsCondition());
    EXPECT_TRUE(host.Frame->btnCondition->isVisible());
    host.Frame->cbConditionType->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    emit host.Frame->cbConditionType->activated(1);
    EXPECT_EQ(host.Frame->Param()->ConditionType, ctNegative);

    WhenModal([](QWidget* Dialog) {
        // The condition's dialog bears the item's name and its edit the item's command, so the
        // condition is edited as a param of the same kind.
        EXPECT_EQ(Dialog->windowTitle(), "Value Editor... - Title");
        Dialog->findChild<QLineEdit*>(QStringLiteral("edttitle"))->setText("when");
        Close(Dialog, true);
    });
    QTest::mouseClick(host.Frame->btnCondition, Qt::LeftButton);
    EXPECT_EQ(host.Frame->Param()->ConditionParam()->StrContent(), "when");
    EXPECT_EQ(host.Frame->edtCondition->text(), host.Frame->Param()->ConditionParam()->CaptionText());
    // Still the one beep from the first call; a condition that exists opens its dialog silently.
    EXPECT_EQ(host.Beeps, 1);
    EXPECT_EQ(host.Frame->Param()->StrContent(), "x");  // the item's own value untouched
}

TEST(MacroParamWorkflowEditor, ACustomEditorIsGivenBackItsParentVisibilityAndPlace)
{
    QWidget home;
    home.resize(300, 200);
    home.show();
    auto* custom = new TMacroParamEditorFrame(&home);
    // An unusual place and a hidden state are set first, so the checks below can tell a restored
    // editor from one left at defaults.
    custom->setGeometry(10, 20, 120, 80);
    custom->hide();
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    {
        TEditorHost host(nullptr, item.get());
        host.Frame->SetCustomEditor(custom);
        EXPECT_EQ(custom->parentWidget(), host.Frame->tsMore);
        // The custom editor works on the frame's own param, not on a copy of it.
        EXPECT_EQ(custom->Param(), host.Frame->Param());
        EXPECT_TRUE(host.Frame->pcMain->tabBar()->isVisible());
        host.Frame->SetCustomEditor(nullptr);
        EXPECT_EQ(custom->parentWidget(), &home);
        // The home window is shown, so this is false only because the editor itself was hidden
        // again.
        EXPECT_FALSE(custom->isVisible());
        EXPECT_EQ(custom->geometry(), QRect(10, 20, 120, 80));
        EXPECT_FALSE(host.Frame->pcMain->tabBar()->isVisible());
        // Lent once more and not taken back, so the frame's destruction at the end of this block
        // has to return it. Qt deletes children with their parent, so an editor left on the page
        // would be deleted too.
        host.Frame->SetCustomEditor(custom);
    }
    // Destroying the frame detaches it too.
    EXPECT_EQ(custom->parentWidget(), &home);
    EXPECT_EQ(custom->Param(), nullptr);
}

TEST(MacroParamWorkflowEditor, DialogShowsItsCopyAndTheOpenerTakesItOnOk)
{
    TWorkflowTemplate t;
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    std::unique_ptr<TdlgMacroParamEditor> dialog(NewForm<TdlgMacroParamEditor>());
    EXPECT_EQ(dialog->windowTitle(), "Workflow Item Editor...");
    dialog->SetModel(&t.Model);
    dialog->Param()->Assign(item.get());
    WhenModal([](QWidget* Dialog) {
        Dialog->findChild<QLineEdit*>(QStringLiteral("edttitle"))->setText("typed");
        Close(Dialog, true);
    });
    ASSERT_EQ(dialog->exec(), mrOk);
    // OK changes only the dialog's copy. The item still reads "x" until the opener assigns the
    // dialog's param to it, and then reads "typed".
    EXPECT_EQ(item->StrContent(), "x");
    item->Assign(dialog->Param());
    EXPECT_EQ(item->StrContent(), "typed");
}

}  // namespace
}  // namespace brs::editors
