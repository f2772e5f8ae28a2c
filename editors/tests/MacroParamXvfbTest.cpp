// The macro-param editors on a real X server: the value dialog driven from an alternative's "..." button, the
// workflow item editor driven on a template model, and the pictures of the value dialog, the array editor and
// the workflow item editor with its option tree dropped down. CTest's editors.Xvfb runs these under xvfb-run;
// under another platform they skip.
#include "XvfbLayout.h"
#include "editors/params/dialogMacroParamEdit.h"
#include "editors/params/dialogMacroParamEditor.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/params/ufMacroParamArrayEditor.h"
#include "editors/params/ufMacroParamEditor.h"
#include "MacroParamTestSupport.h"
#include "ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// The IPTC core's creator contact: a structure of texts.
TParamPtr CreatorContactInfo()
{
    // The structure's own content is Null, because the values would sit in the members that are
    // added below.
    TParamPtr info = MakeParam("CreatorContactInfo", "Iptc4xmpCore:CreatorContactInfo", ptStructure, macros::dtString,
                               etDefault, Variant::Null());
    // Pairs of display name and command. The first column is used twice, as the member's name and
    // inside its description.
    const char* const Members[][2] = {{"Address", "Iptc4xmpCore:CiAdrExtadr"}, {"City", "Iptc4xmpCore:CiAdrCity"},
                                      {"Postal Code", "Iptc4xmpCore:CiAdrPcode"}, {"Country", "Iptc4xmpCore:CiAdrCtry"},
                                      {"Phone", "Iptc4xmpCore:CiTelWork"}, {"Email", "Iptc4xmpCore:CiEmailWork"}};
    // For the row "City" this adds a plain text variable with the command Iptc4xmpCore:CiAdrCity
    // and the description "City of the creator". The content stays unset, so the dialog opens with
    // blank fields.
    for (const auto& m : Members)
        info->AddCustomParam(m[0], m[1], QStringLiteral("%1 of the creator").arg(m[0]), ptVariable, macros::dtString, etEdit);
    return info;
}

TParamPtr Subjects()
{
    // A bag of texts whose elements carry a language. The qualifier is declared on the bag before
    // any element is added, since the loop reads a first qualifier from every new element without
    // adding one itself.
    TParamPtr bag = MakeParam("Subject", "dc:subject", ptBag, macros::dtString, etDefault, "");
    bag->AddQualifier("xml:lang", "xml:lang", "x-default", ptVariable, macros::dtString, etEdit);
    for (const char* word : {"harbour", "boats", "evening", "sea"}) {
        TMacroParam* element = bag->AddArrayElement(word);
        element->ParamContent = word;
        // The element's own language replaces the bag's "x-default", so a picture can tell the two
        // apart.
        element->Qualifiers()->Items(0)->ParamContent = "en-GB";
    }
    return bag;
}

TParamPtr ConditionalTitle()
{
    // AllowConditional has to be set for the editor to show its condition panel, which the second
    // half of the workflow test relies on.
    TParamPtr item = MakeParam("Title", "title", ptVariable, macros::dtString, etEdit, "x");
    item->AllowConditional = true;
    return item;
}

TdlgMacroParamEditor* WorkflowDialog(TWorkflowTemplate& Template, TMacroParam* Item)
{
    // The caller owns the returned dialog; both callers put it in a unique_ptr. The dialog keeps a
    // pointer to the template's model, so the template must be declared before that unique_ptr and
    // so outlive the dialog.
    auto* dialog = NewForm<TdlgMacroParamEditor>();
    dialog->SetModel(&Template.Model);
    // The item is assigned to the dialog's own param, not handed over. Edits therefore stay in
    // dialog->Param() until the test assigns them back.
    dialog->Param()->Assign(Item);
    return dialog;
}

TEST(MacroParamXvfb, ValueDialogFromAnAlternativesButton)
{
    // The platform check comes before any widget is made, so a skipped test opens no window.
    BRS_NEEDS_X11();
    QWidget host;
    host.resize(520, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    TMacroParamEditorHandler handler;
    handler.SetTargetComponent(&host);
    // With the alternatives not shown in place, the editor offers the btnAlternatives button that
    // this test clicks.
    handler.ShowAlternatives = false;
    TParamPtr title = MakeParam("Title", "dc:title", ptAlternative, macros::dtString, etEdit, "Harbour");
    title->AddQualifier("xml:lang", "xml:lang", "x-default", ptVariable, macros::dtString, etEdit);
    std::vector<TMacroParam*> edited;
    // The pointers are collected but not compared; the last check asks just whether an edit was
    // reported at all.
    handler.OnEdited = [&edited](TMacroParam* p) { edited.push_back(p); };
    handler.CreateEditor(title.get());
    auto* button = host.findChild<QToolButton*>(QStringLiteral("btnAlternatives"));
    ASSERT_NE(button, nullptr);

    bool shown = false;
    // The answer is registered before the click that opens the dialog, because that click does not
    // return until the dialog is closed. A failed ASSERT inside the lambda leaves the lambda
    // alone, so the flag is what proves to the outer test that the dialog came up.
    WhenModal([&shown](QWidget* Dialog) {
        shown = true;
        EXPECT_EQ(Dialog->windowTitle(), "Value Editor... - Title");
        auto* list = Dialog->findChild<QTreeWidget*>(QStringLiteral("lvParam"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "Harbour");
        // Insert acts only while the list has the focus, which it gets only once the dialog is the active window
        // (the X server may not have activated it yet).
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
        // A second alternative, typed into the element's own dialog.
        WhenModal([](QWidget* Element) {
            // Editors are found by object name, which is "edt" followed by the param's command,
            // here dc:title.
            auto* edit = Element->findChild<QLineEdit*>(QStringLiteral("edtdc:title"));
            ASSERT_NE(edit, nullptr);
            // Typing replaces a selection, so "Hafen" stands alone whatever the field held before.
            edit->selectAll();
            QTest::keyClicks(edit, "Hafen");
            Close(Element, true);
        });
        list->setFocus();
        // The key press runs the element's dialog to its end, answered by the inner lambda, so the
        // second row can be counted right after it.
        QTest::keyClick(list, Qt::Key_Insert);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        Close(Dialog, true);
    });
    // Both dialogs, the list and the element's own, open and close inside this one click.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown);
    ASSERT_EQ(title->ArrayContent()->Count(), 2);
    EXPECT_EQ(title->ArrayContent()->Items(1)->StrContent(), "Hafen");
    // The first alternative's editor now edits the param's own first element.
    auto* first = host.findChild<QLineEdit*>(QStringLiteral("edtdc:title"));
    ASSERT_NE(first, nullptr);
    // Comparing addresses shows that the editor is bound to the element inside title, and not to
    // one the dialog worked on.
    EXPECT_EQ(TMacroParamEditorHandler::ParamOf(first), title->ArrayContent()->Items(0));
    // No selectAll here: the cursor stands at the end of the text, so "Harbour" becomes
    // "Harbour!".
    QTest::keyClicks(first, "!");
    EXPECT_EQ(title->ArrayContent()->Items(0)->StrContent(), "Harbour!");
    EXPECT_FALSE(edited.empty());
}

TEST(MacroParamXvfb, WorkflowItemEditorOnATemplateModel)
{
    BRS_NEEDS_X11();
    TWorkflowTemplate t;
    TParamPtr item = ConditionalTitle();
    // Declared after the template and the item, the dialog is destroyed before them.
    std::unique_ptr<TdlgMacroParamEditor> dialog(WorkflowDialog(t, item.get()));
    // The lambda runs during the exec() below and must end with Close, or exec() would not return.
    WhenModal([](QWidget* Dialog) {
        auto* frame = Dialog->findChild<TfraMacroParamEditor*>();
        ASSERT_NE(frame, nullptr);
        // A node picked: Dates > Month.
        QTest::mouseClick(frame->btnOptions, Qt::LeftButton);
        ASSERT_TRUE(frame->tvOptions->isVisible());
        // The search is recursive because Month lies under Dates. value(0) gives a null pointer
        // when nothing matches, which the next check catches.
        QTreeWidgetItem* month = frame->tvOptions->findItems("Month", Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(month, nullptr);
        // The item is scrolled into view before its rectangle is taken, since a click at the place
        // of a row outside the viewport would miss it. The rectangle is in viewport coordinates,
        // so the mouse events go to the viewport and not to the tree.
        frame->tvOptions->scrollToItem(month);
        const QPoint at = frame->tvOptions->visualItemRect(month).center();
        QTest::mouseClick(frame->tvOptions->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(frame->tvOptions->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(frame->Param()->ParamName, "Month");
        // A post function added.
        frame->cbFunctions->setCurrentIndex(1);
        // The parameter text is typed before the button is pressed, because adding takes the
        // function chosen in the box together with this text. Index 1 turns out to be "Trim", as
        // the checks after exec() show.
        QTest::keyClicks(frame->edtParameters, "both");
        QTest::mouseClick(frame->btnAddFunction, Qt::LeftButton);
        EXPECT_EQ(frame->lvFunctions->topLevelItemCount(), 1);
        Close(Dialog, true);
    });
    ASSERT_EQ(dialog->exec(), mrOk);
    // Without this step item would still be the old Title: the dialog changed its own param.
    item->Assign(dialog->Param());
    EXPECT_EQ(item->ParamName, "Month");
    // The list may be absent, so it is tested for null before its first entry is read.
    ASSERT_NE(item->ParamPostFunctionsIfAny(), nullptr);
    EXPECT_EQ(item->ParamPostFunctions()->Items(0)->FunctionName, "Trim");
    EXPECT_EQ(item->ParamPostFunctions()->Items(0)->ParameterText(), "both");

    // The condition edited on a conditional item.
    dialog->Param()->Assign(ConditionalTitle().get());
    // The same dialog runs a second time, now on a fresh conditional title, so nothing of Month or
    // its Trim function is left over.
    WhenModal([](QWidget* Dialog) {
        auto* frame = Dialog->findChild<TfraMacroParamEditor*>();
        ASSERT_TRUE(frame->pnlCondition->isVisible());
        // The click lands 6 pixels from the left edge at half height, on the box itself. The
        // centre of a wide check box can lie beyond its box and label, where a click does not
        // toggle it.
        QTest::mouseClick(frame->cbConditional, Qt::LeftButton, {}, QPoint(6, frame->cbConditional->height() / 2));
        ASSERT_TRUE(frame->btnCondition->isVisible());
        // Registered from inside the outer answer, for the condition's own dialog that the button
        // opens.
        WhenModal([](QWidget* Condition) {
            auto* edit = Condition->findChild<QLineEdit*>(QStringLiteral("edttitle"));
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, "cond");
            Close(Condition, true);
        });
        QTest::mouseClick(frame->btnCondition, Qt::LeftButton);
        // The field shows the condition's caption text and not its raw content, so it is compared
        // with CaptionText().
        EXPECT_EQ(frame->edtCondition->text(), frame->Param()->ConditionParam()->CaptionText());
        Close(Dialog, true);
    });
    ASSERT_EQ(dialog->exec(), mrOk);
    // This has to hold before ConditionParam() is dereferenced on the next line.
    ASSERT_TRUE(dialog->Param()->GetIsCondition());
    EXPECT_EQ(dialog->Param()->ConditionParam()->StrContent(), "cond");
}

TEST(Screenshots, MacroParamValueDialogOnCreatorContactInfo)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    // The temporary directory is handed to ShotFolder and stays in scope until the test ends, so
    // it still exists when the picture is saved.
    const QString folder = ShotFolder(temporary);
    TParamPtr info = CreatorContactInfo();
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->Param()->Assign(info.get());
    // Sized before it is shown, so the layout check and the picture see the same geometry on every
    // run.
    dialog->resize(511, 420);
    // Shown with show() and not exec(), so the test keeps control and needs no modal answer.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->windowTitle(), "Value Editor... - CreatorContactInfo");
    CheckLayout(dialog.get(), QStringLiteral("value-dialog-creator-contact"));
    Save(dialog.get(), folder, QStringLiteral("value-dialog-creator-contact"));
}

TEST(Screenshots, MacroParamArrayEditorWithQualifiers)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TParamPtr bag = Subjects();
    QWidget host;
    host.resize(420, 200);
    TMacroParamEditorHandler handler;
    handler.SetTargetComponent(&host);
    // The editor is created while the host is still hidden and becomes visible together with it.
    handler.CreateEditor(bag.get());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* frame = host.findChild<TfraMacroParamArrayEditor*>();
    ASSERT_NE(frame, nullptr);
    // One row for each of the four words that Subjects() adds.
    EXPECT_EQ(frame->lvParam->topLevelItemCount(), 4);
    Save(&host, folder, QStringLiteral("array-editor-qualifiers"));
}

TEST(Screenshots, WorkflowItemEditorWithItsTreeDroppedDown)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TWorkflowTemplate t;
    TParamPtr item = ConditionalTitle();
    std::unique_ptr<TdlgMacroParamEditor> dialog(WorkflowDialog(t, item.get()));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The layout is checked before the tree drops down, so the check meets the editor in its
    // resting state.
    CheckLayout(dialog.get(), QStringLiteral("workflow-item-editor"));
    QTest::mouseClick(dialog->fraEditor->btnOptions, Qt::LeftButton);
    ASSERT_TRUE(dialog->fraEditor->tvOptions->isVisible());
    // The branches are opened so that the picture shows the nested options too.
    dialog->fraEditor->tvOptions->expandAll();
    Save(dialog.get(), folder, QStringLiteral("workflow-item-editor-tree"));
}

}  // namespace
}  // namespace brs::editors
