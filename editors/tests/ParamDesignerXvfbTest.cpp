// The parameter designer and the "Define..." dialog on a real X server: the designer on a test host driven
// with keys and the mouse in both editor kinds (add, edit, drag with and without Ctrl), the definition dialog
// driven on each of its pages, and their pictures. CTest's editors.Xvfb runs these under xvfb-run; under
// another platform they skip.
#include "XvfbLayout.h"
#include "editors/params/dialogMacroParamEdit.h"
#include "editors/params/dialogMacroParamEditor.h"
#include "editors/params/dialogMacroParamProps.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamEditor.h"
#include "editors/params/ufMacroParamList.h"
#include "editors/params/ufMacroParamProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "MacroParamTestSupport.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// A null list gives an empty result, so a check on a list that was not created fails as a mismatch
// instead of crashing.
QStringList Names(const TMacroParams* List)
{
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i) names << List->Items(i)->ParamName;
    return names;
}

// An XMP-like design: the title, the creator, and the keywords as a bag of three with a language each.
void FillDesign(TMacroParamModel& Design)
{
    TMacroParams* params = Design.Params();
    params->AddParam("Title", "dc:title", "Harbour", ptVariable, "", macros::dtString, etEdit);
    params->AddParam("Creator", "dc:creator", "Ann", ptVariable, "", macros::dtString, etEdit);
    TMacroParam* subject = params->AddParam("Subject", "dc:subject", "", ptBag, "", macros::dtString, etDefault);
    // The qualifier goes on the bag itself, before its elements are added.
    subject->AddQualifier("xml:lang", "xml:lang", "en", ptVariable, macros::dtString, etEdit);
    for (const char* w : {"boats", "evening", "sea"}) subject->AddArrayElement(w)->ParamContent = w;
    TMacroParam* rights = params->AddParam("Rights", "dc:rights", "", ptGroup, "", macros::dtString, etDefault);
    // As a condition with one child, Rights gives the tests a nested target: dropping or inserting
    // at Usage has to land in its SubParams, not in the top-level list.
    rights->SetIsCondition(true);
    rights->SubParams()->AddParam("Usage", "xmpRights:UsageTerms", "free", ptVariable, "", macros::dtString, etEdit);
}

// Member order matters. Window is destroyed first and deletes Frame as its child, while Design and
// Template, which Frame points to, are still alive.
struct TXvfbDesigner {
    TWorkflowTemplate Template;
    TMacroParamModel Design;
    QWidget Window;
    TfraMacroParamDesigner* Frame;

    explicit TXvfbDesigner(int Kind)
    {
        FillDesign(Design);
        Frame = new TfraMacroParamDesigner(&Window);
        (new QVBoxLayout(&Window))->addWidget(Frame);
        Frame->SetDesign(&Design);
        Frame->SetModel(&Template.Model);
        // The kind decides which dialog an edit opens: with 1 the tests meet TdlgMacroParamEdit,
        // with 0 TdlgMacroParamEditor. It is set before RefreshTree, as is ShowArrayContent, which
        // the tests need to find the keywords as child nodes of the bag.
        Frame->EditorKind = Kind;
        Frame->ShowArrayContent = true;
        Frame->RefreshTree(nullptr);
        // Centre needs every node laid out: an item under a collapsed parent has an empty visual
        // rect, and clicks on its centre would miss it.
        Frame->tvParams->expandAll();
        Window.resize(360, 420);
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    // Looks the node up afresh from its command. Edits and drags may rebuild the tree, so call
    // this again after each one instead of keeping an item pointer.
    QTreeWidgetItem* Node(const QString& Command) const { return Frame->NodeOf(Design.FindCommand(Command, true)); }
    QPoint Centre(QTreeWidgetItem* Node) const { return Frame->tvParams->visualItemRect(Node).center(); }
    // Clicks the node, which focuses the tree, and presses the key there once the window is active again.
    void KeyOn(QTreeWidgetItem* Node, Qt::Key Key)
    {
        // A dialog closed by an earlier step may have left the window inactive, and keys need an
        // active window. A failed ASSERT here leaves only KeyOn, not the calling test.
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        QTest::mouseClick(Frame->tvParams->viewport(), Qt::LeftButton, {}, Centre(Node));
        Frame->tvParams->setFocus();
        QTest::keyClick(Frame->tvParams, Key);
    }
    // Presses on From, moves halfway and then onto To, and releases there. With centres at y 50
    // and y 10 the moves go to 30 and then 10, so the tree sees movement before the pointer
    // arrives. The modifiers go with the press and the release, since QTest::mouseMove takes none.
    void Drag(QTreeWidgetItem* From, QTreeWidgetItem* To, Qt::KeyboardModifiers Keys)
    {
        QWidget* viewport = Frame->tvParams->viewport();
        // Taken before the press, so that the drop point stays fixed whatever the tree does during
        // the drag.
        const QPoint to = Centre(To);
        QTest::mousePress(viewport, Qt::LeftButton, Keys, Centre(From));
        QTest::mouseMove(viewport, (Centre(From) + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, Keys, to);
    }
};

// Types into the value dialog's editor of the command and closes it with OK.
std::function<void(QWidget*)> TypeInValueDialog(const QString& Command, const QString& Text)
{
    // Command and Text are captured by value because the function runs later, from WhenModal's
    // timer, when the caller's temporaries are gone.
    return [Command, Text](QWidget* Dialog) {
        ASSERT_NE(qobject_cast<TdlgMacroParamEdit*>(Dialog), nullptr) << Dialog->metaObject()->className();
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
        // The editor's object name is built from the command, for example "edtdc:title". A new bag
        // element is found under the bag's own command, "edtdc:subject".
        auto* edit = Dialog->findChild<QLineEdit*>("edt" + Command);
        ASSERT_NE(edit, nullptr) << Command.toStdString();
        // Selecting first makes the typed text replace the old content; otherwise "Quay" would be
        // added to "Harbour".
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        Close(Dialog, true);
    };
}

TEST(MacroParamXvfb, DesignerInTheValueEditorKind)
{
    BRS_NEEDS_X11();
    TXvfbDesigner host(1);
    // Enter edits the title in the value dialog.
    WhenModal(TypeInValueDialog("dc:title", "Quay"));
    // The answer has to be armed before the key: the dialog runs its own event loop, so KeyOn
    // returns only once the dialog is closed. Each WhenModal answers one dialog.
    host.KeyOn(host.Node("dc:title"), Qt::Key_Return);
    EXPECT_EQ(host.Design.FindCommand("dc:title", false)->StrContent(), "Quay");
    EXPECT_EQ(host.Node("dc:title")->text(0), "Title: \"Quay\"");
    // Insert on the bag adds a fourth keyword, shown with its place.
    WhenModal(TypeInValueDialog("dc:subject", "gulls"));
    host.KeyOn(host.Node("dc:subject"), Qt::Key_Insert);
    TMacroParam* subject = host.Design.FindCommand("dc:subject", false);
    ASSERT_EQ(subject->ArrayContent()->Count(), 4);
    // The label counts from one, the child index from zero: the fourth element is child 3 and
    // shows "[4]".
    EXPECT_EQ(host.Node("dc:subject")->child(3)->text(0), "[4] gulls");
    // A drag moves the creator before the title; with Ctrl it copies the title onto the condition's place.
    host.Drag(host.Node("dc:creator"), host.Node("dc:title"), {});
    EXPECT_EQ(Names(host.Design.Params()), (QStringList{"Creator", "Title", "Subject", "Rights"}));
    host.Drag(host.Node("dc:title"), host.Node("xmpRights:UsageTerms"), Qt::ControlModifier);
    // The unchanged top-level list shows that Ctrl copied; a move would have taken Title out of
    // it.
    EXPECT_EQ(Names(host.Design.Params()), (QStringList{"Creator", "Title", "Subject", "Rights"}));
    EXPECT_EQ(Names(host.Design.FindCommand("dc:rights", false)->SubParams()), (QStringList{"Title", "Usage"}));
    // The selection follows the drop, to the new copy under Rights rather than the dragged
    // original.
    EXPECT_EQ(host.Frame->SelectedNode()->parent(), host.Node("dc:rights"));
    // Delete asks first.
    TScriptedMessageDialogs dialogs;
    // From here on questions are answered by the script, so the Yes is queued before Delete is
    // pressed. The dialogs object is declared first and so outlives the scope that refers to it.
    TMessageDialogsScope scope(&dialogs);
    dialogs.Press(mbYes);
    host.KeyOn(host.Node("dc:creator"), Qt::Key_Delete);
    EXPECT_EQ(Names(host.Design.Params()), (QStringList{"Title", "Subject", "Rights"}));
}

TEST(MacroParamXvfb, DesignerInTheWorkflowItemKind)
{
    BRS_NEEDS_X11();
    TXvfbDesigner host(0);
    bool shown = false;
    WhenModal([&shown](QWidget* Dialog) {
        shown = true;
        auto* workflow = qobject_cast<TdlgMacroParamEditor*>(Dialog);
        ASSERT_NE(workflow, nullptr) << Dialog->metaObject()->className();
        EXPECT_EQ(workflow->Param()->ParamCommand, "dc:creator");
        EXPECT_EQ(workflow->fraEditor->Model()->ModelName, "Workflow");
        Close(Dialog, true);
    });
    // A single click comes before the double click, so the node is already current when the dialog
    // opens.
    QTest::mouseClick(host.Frame->tvParams->viewport(), Qt::LeftButton, {}, host.Centre(host.Node("dc:creator")));
    QTest::mouseDClick(host.Frame->tvParams->viewport(), Qt::LeftButton, {}, host.Centre(host.Node("dc:creator")));
    QApplication::processEvents();
    // Checked by a flag because WhenModal reports a missing dialog only after 500 polls of 10 ms,
    // about five seconds of running event loop, and the test would be over by then.
    EXPECT_TRUE(shown);
    // The presses of the double click must not leave a drag pending once the dialog has taken over
    // the mouse.
    EXPECT_FALSE(host.Frame->Dragging());
    // Insert on a condition's child adds into the condition, from the template's first param, before the child.
    WhenModal([](QWidget* Dialog) { Close(Dialog, true); });
    host.KeyOn(host.Node("xmpRights:UsageTerms"), Qt::Key_Insert);
    EXPECT_EQ(Names(host.Design.FindCommand("dc:rights", false)->SubParams()), (QStringList{"Dates", "Usage"}));
    EXPECT_EQ(host.Node("dc:rights")->child(0)->text(0), "Dates");
}

// A bag of structures: every page of the definition dialog is shown.
TParamPtr Locations()
{
    TParamPtr bag = MakeParam("Locations", "Iptc4xmpExt:LocationShown", ptBag, macros::dtString, etDefault, Variant::Null());
    bag->ArrayElementParamType = ptStructure;
    bag->AddCustomParam("City", "Iptc4xmpExt:City", "", ptVariable, macros::dtString, etEdit);
    // Two elements, so that the definition test can check that a change to the bag's design
    // reaches each of them.
    bag->AddArrayElement(Variant::Null());
    bag->AddArrayElement(Variant::Null());
    return bag;
}

// Switches by a click on the tab, as a user would, so a tab that cannot be clicked fails the check
// below.
void ShowPage(TfraMacroParamProps* Frame, QWidget* Page)
{
    QTabBar* tabs = Frame->pcMain->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Frame->pcMain->indexOf(Page)).center());
    ASSERT_EQ(Frame->pcMain->currentWidget(), Page);
}

// Clicks the toolbar button that belongs to the add action. The add opens a modal dialog, so the
// click returns only after the armed answer has closed it.
void ClickAdd(TfraMacroParamList* List)
{
    QTest::mouseClick(List->tbMain->widgetForAction(List->actAdd), Qt::LeftButton);
}

TEST(MacroParamXvfb, DefinitionDialogOnEachPage)
{
    BRS_NEEDS_X11();
    TParamPtr locations = Locations();
    std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>());
    // The dialog edits its own param, which is why the results are read from dialog->Param() and
    // not from locations.
    dialog->Param()->Assign(locations.get());
    WhenModal([](QWidget* Dialog) {
        TfraMacroParamProps* f = static_cast<TdlgMacroParamProps*>(Dialog)->fraProps;
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
        // General: a description typed.
        QTest::mouseClick(f->mmDescription->viewport(), Qt::LeftButton);
        QTest::keyClicks(f->mmDescription->viewport(), "where it was taken");
        // Structure Design: a member added through a nested dialog.
        ShowPage(f, f->tsStructure);
        WhenModal([](QWidget* Nested) {
            auto* nested = qobject_cast<TdlgMacroParamProps*>(Nested);
            ASSERT_NE(nested, nullptr);
            Nested->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Nested));
            QTest::keyClicks(nested->fraProps->edtName, "Country");
            QTest::keyClicks(nested->fraProps->edtCommand, "Iptc4xmpExt:CountryName");
            Close(Nested, true);
        });
        // This must follow WhenModal directly. The outer dialog is modal too, so an event loop run
        // in between, such as a wait, could hand the outer dialog to the nested answer.
        ClickAdd(f->fraStructure);
        EXPECT_EQ(f->fraStructure->lvParams->topLevelItemCount(), 2);
        // Qualifier(s): one added.
        ShowPage(f, f->tsQualifiers);
        WhenModal([](QWidget* Nested) {
            auto* nested = qobject_cast<TdlgMacroParamProps*>(Nested);
            ASSERT_NE(nested, nullptr);
            EXPECT_FALSE(nested->fraProps->edtId->isVisible());
            QTest::keyClicks(nested->fraProps->edtName, "xml:lang");
            Close(Nested, true);
        });
        ClickAdd(f->fraQualifiers);
        EXPECT_EQ(f->fraQualifiers->lvParams->topLevelItemCount(), 1);
        // Valid Values: a named entry.
        ShowPage(f, f->tsValidValues);
        WhenModal([](QWidget* Value) {
            ASSERT_NE(qobject_cast<TdlgMacroParamEdit*>(Value), nullptr);
            // The first sub-param carries the entry's name: its content "Harbour" is read back as
            // the ParamName of the valid value at the end.
            static_cast<TdlgMacroParamEdit*>(Value)->Param()->SubParams()->Items(0)->ParamContent = "Harbour";
            Close(Value, true);
        });
        ClickAdd(f->fraValidValues);
        EXPECT_EQ(f->fraValidValues->lvParams->topLevelItemCount(), 1);
        Close(Dialog, true);
    });
    // The whole script above runs inside this call, and mrOk comes from its last Close.
    ASSERT_EQ(dialog->exec(), mrOk);
    TMacroParam* result = dialog->Param();
    EXPECT_EQ(result->Description, "where it was taken");
    EXPECT_EQ(Names(result->CustomParams()), (QStringList{"City", "Country"}));
    EXPECT_EQ(Names(result->Qualifiers()), QStringList{"xml:lang"});
    EXPECT_EQ(Names(result->ValidValues()), QStringList{"Harbour"});
    for (int i = 0; i < 2; ++i) {
        // Only the bag was edited, yet both elements must have gained Country beside City, and the
        // valid value as well.
        EXPECT_EQ(Names(result->ArrayContent()->Items(i)->CustomParamsIfAny()), (QStringList{"City", "Country"}));
        EXPECT_EQ(Names(result->ArrayContent()->Items(i)->ValidValuesIfAny()), QStringList{"Harbour"});
    }
}

TEST(Screenshots, ParamDesignerOnAnXmpDesignWithArrayElements)
{
    BRS_NEEDS_X11();
    // Has to live until the picture is saved, since the folder is removed when this goes out of
    // scope.
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TXvfbDesigner host(1);
    // Selects the second keyword, "evening", so the picture shows a selected array element.
    host.Frame->tvParams->setCurrentItem(host.Node("dc:subject")->child(1));
    CheckLayout(&host.Window, QStringLiteral("param-designer"));
    Save(&host.Window, folder, QStringLiteral("param-designer"));
}

TEST(Screenshots, DefinitionDialogOnGeneralAndValidValues)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TParamPtr locations = Locations();
    // Both values are added before Assign, so the dialog receives them with the rest of the
    // definition.
    locations->AddValidValue("Harbour", locations->ParamCommand, "harbour", ptVariable);
    locations->AddValidValue("Old Town", locations->ParamCommand, "old-town", ptVariable);
    std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>());
    dialog->Param()->Assign(locations.get());
    // Shown without exec, because the test only looks at the dialog and has nothing to answer.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    CheckLayout(dialog.get(), QStringLiteral("definition-general"));
    Save(dialog.get(), folder, QStringLiteral("definition-general"));
    // The layout is checked again after the switch, since a tab widget shows one page at a time.
    dialog->fraProps->pcMain->setCurrentWidget(dialog->fraProps->tsValidValues);
    CheckLayout(dialog.get(), QStringLiteral("definition-valid-values"));
    Save(dialog.get(), folder, QStringLiteral("definition-valid-values"));
}

}  // namespace
}  // namespace brs::editors
