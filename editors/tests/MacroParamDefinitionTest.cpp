// The "Define..." dialog and its list frame: what each type shows, the questions before a reset, pages that
// stay hidden, valid values and qualifiers reaching the elements of an array, the nested dialogs, nothing
// written while the controls fill and Cancel; the list's columns, delete, drag and the focus of its shortcuts;
// and the definitions and designs of the model seeds opened and left unchanged.
#include "editors/params/dialogMacroParamEdit.h"
#include "editors/params/dialogMacroParamProps.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamList.h"
#include "editors/params/ufMacroParamProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/PublicTypes.h"
#include "foundation/settings/omPublic.h"
#include "MacroParamTestSupport.h"
#include "ListFrameHost.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Checks that the definition dialog works on its own copy of a parameter, writes each change to
// that copy at once and asks before content is lost, and that the list frames alter their
// parameters only after a confirmation. TPropsHost shows the dialog without blocking, so a test
// can work its controls directly. A nested dialog does block, so WhenModal has to be set up before
// the action that opens it, and scripted answers are likewise queued before the change that asks.
// Where nothing may change, the tests compare TextForm, a parameter's text, or the saved bytes of
// a whole model, before and after.
QString TextForm(TMacroParam* Param)
{
    QString text;
    Param->AsString(text);
    return text;
}

// A null list gives no names, so the results of the IfAny getters can be passed in without a
// check.
QStringList Names(const TMacroParams* List)
{
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i) names << List->Items(i)->ParamName;
    return names;
}

// Treats a list that was not created like an empty one, since for "nothing was added" either will
// do.
int CountOf(const TMacroParams* List) { return List ? List->Count() : 0; }

// Asks for the tab, not for the page widget: a page behind another one is invisible as a widget
// although its tab is there. The page stays in the control when its tab is hidden, so indexOf
// still finds it.
bool TabShown(const TfraMacroParamProps* Frame, QWidget* Page) { return Frame->pcMain->isTabVisible(Frame->pcMain->indexOf(Page)); }

// A bag of three words, a language qualifier on each.
TParamPtr Words()
{
    TParamPtr bag = MakeParam("Words", "dc:subject", ptBag, macros::dtString, etDefault, Variant::Null());
    bag->Id = "dc";
    // Added before the elements. The cases below take the first qualifier of an element without
    // looking whether there is one, so each element must have it.
    bag->AddQualifier("xml:lang", "xml:lang", "x-default", ptVariable, macros::dtString, etEdit);
    for (const char* w : {"sun", "sea", "sky"}) bag->AddArrayElement(w)->ParamContent = w;
    return bag;
}

// The dialog shown (not modally) on a copy of the definition, with scripted answers to its questions.
struct TPropsHost {
    // The order of these members matters: the scope needs the script's address, and Frame is read
    // from Dialog. Destruction runs backwards, so the dialog goes while its questions are still
    // answered by the script.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
    std::unique_ptr<TdlgMacroParamProps> Dialog{NewForm<TdlgMacroParamProps>()};
    TfraMacroParamProps* Frame = Dialog->fraProps;

    // The copy is filled before the dialog is shown, because which pages are offered depends on
    // the type it opens with. The definition itself is not kept and stays as it was.
    explicit TPropsHost(TMacroParam* Definition)
    {
        Dialog->Param()->Assign(Definition);
        Dialog->show();
    }
    // The dialog's own copy, which the controls write to, not the definition the test passed in.
    TMacroParam* Param() const { return Dialog->Param(); }
};

// Make is a function so that a case builds its definition only when its turn comes, and Check gets
// the dialog already shown on a copy of it. Neither shares anything with another case.
struct TDefinitionCase {
    const char* Name;
    std::function<TParamPtr()> Make;
    std::function<void(TPropsHost&)> Check;
};

// Each entry stands alone, and the loop at the end gives it a fresh definition and a fresh dialog.
// The answer queued by one case therefore cannot serve another.
TEST(MacroParamDefinition, Cases)
{
    const TDefinitionCase Cases[] = {
        {"a group hides what only values have",
         [] { return MakeParam("G", "g", ptGroup, macros::dtString, etDefault, "x"); },
         [](TPropsHost& h) {
             TfraMacroParamProps* f = h.Frame;
             for (QWidget* w : std::initializer_list<QWidget*>{f->seTag, f->lblTag, f->cbDataType, f->lblDataType,
                                                               f->cbEditType, f->lblEditType, f->cbElementType,
                                                               f->lblElementType, f->cbRecursive})
                 EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
             // These two must be visible, which also proves that the window is shown; in a window
             // not shown, the checks above would pass for any control.
             EXPECT_TRUE(f->edtName->isVisible());
             EXPECT_TRUE(f->edtId->isVisible());
             EXPECT_FALSE(TabShown(f, f->tsQualifiers));
             EXPECT_FALSE(TabShown(f, f->tsValidValues));
             EXPECT_FALSE(TabShown(f, f->tsStructure));
             EXPECT_TRUE(TabShown(f, f->tsGeneral));
         }},
        {"variable to bag without content asks nothing",
         [] { return MakeParam("V", "v", ptVariable, macros::dtString, etEdit, ""); },
         [](TPropsHost& h) {
             // The box's index is the enum's value, and setting it runs the dialog's change
             // handler before the call returns. With empty content there is nothing to lose, so no
             // answer is queued.
             h.Frame->cbType->setCurrentIndex(int(ptBag));
             EXPECT_TRUE(h.Dialogs.Requests.empty());
             EXPECT_EQ(h.Param()->ParamType, ptBag);
             EXPECT_TRUE(h.Frame->cbElementType->isVisible());
         }},
        {"variable to bag with content asks, and No keeps type and content",
         [] { return MakeParam("V", "v", ptVariable, macros::dtString, etEdit, "kept"); },
         [](TPropsHost& h) {
             // The answer has to be waiting before the index changes, since the question comes up
             // inside setCurrentIndex.
             h.Dialogs.Press(mbNo);
             h.Frame->cbType->setCurrentIndex(int(ptBag));
             // Exactly one question, although the box is set back to "variable" after the No:
             // putting it back must not count as another change of type.
             ASSERT_EQ(h.Dialogs.Requests.size(), 1u);
             EXPECT_EQ(h.Dialogs.Requests[0].Message,
                       "By changing the type you will reset the default content. Are you sure you want this?");
             EXPECT_EQ(h.Param()->ParamType, ptVariable);
             EXPECT_EQ(h.Param()->StrContent(), "kept");
             // The box must show the type the parameter really has, or the user would see "bag"
             // over a parameter that is still a variable.
             EXPECT_EQ(h.Frame->cbType->currentIndex(), int(ptVariable));
         }},
        {"a data type change with Yes empties content and elements",
         [] { return Words(); },
         [](TPropsHost& h) {
             // The three words count as content, so changing the data type of the bag asks too.
             // After Yes the elements are gone and the content field is filled again from the
             // emptied parameter.
             h.Dialogs.Press(mbYes);
             h.Frame->cbDataType->setCurrentIndex(int(macros::dtInteger));
             ASSERT_EQ(h.Dialogs.Requests.size(), 1u);
             EXPECT_EQ(h.Dialogs.Requests[0].Message,
                       "By changing the data type you will reset the default content. Are you sure you want this?");
             EXPECT_EQ(h.Param()->DataType, macros::dtInteger);
             EXPECT_EQ(h.Param()->ArrayContent()->Count(), 0);
             EXPECT_EQ(h.Frame->edtContent->text(), h.Param()->StrContent());
             // Requests gathers the questions of the whole case. It still holds one after the
             // element type changes, because the first Yes left the array empty and this second
             // answer is not called for.
             h.Dialogs.Press(mbYes);
             h.Frame->cbElementType->setCurrentIndex(int(ptStructure));
             EXPECT_EQ(h.Dialogs.Requests.size(), 1u);  // nothing left to reset: no question
             EXPECT_EQ(h.Param()->ArrayElementParamType, ptStructure);
         }},
        {"an element type change on an array with elements asks, and Yes empties it",
         [] { return Words(); },
         [](TPropsHost& h) {
             h.Dialogs.Press(mbYes);
             // Here the bag still has its three elements, unlike the end of the case before, so
             // the same change of element type has to ask.
             h.Frame->cbElementType->setCurrentIndex(int(ptStructure));
             ASSERT_EQ(h.Dialogs.Requests.size(), 1u);
             EXPECT_EQ(h.Dialogs.Requests[0].Message,
                       "By changing the array's element type you will reset the default content. Are you sure you want this?");
             EXPECT_EQ(h.Param()->ArrayElementParamType, ptStructure);
             EXPECT_EQ(h.Param()->ArrayContent()->Count(), 0);
             // Hidden when the dialog opened on a bag of texts, the page stays hidden.
             EXPECT_FALSE(TabShown(h.Frame, h.Frame->tsStructure));
         }},
        {"an edited qualifier reaches the elements; its nested dialog hides Id and Qualifier(s)",
         [] { return Words(); },
         [](TPropsHost& h) {
             QTreeWidget* rows = h.Frame->fraQualifiers->lvParams;
             // The edit action works on the current row, so a row must be made current before it
             // is triggered.
             rows->setCurrentItem(rows->topLevelItem(0));
             WhenModal([](QWidget* Dialog) {
                 TfraMacroParamProps* f = static_cast<TdlgMacroParamProps*>(Dialog)->fraProps;
                 EXPECT_FALSE(f->edtId->isVisible());
                 EXPECT_FALSE(TabShown(f, f->tsQualifiers));
                 f->edtName->setText("Language");
                 Close(Dialog, true);
             });
             h.Frame->fraQualifiers->actEdit->trigger();
             // One name and not two: the edited qualifier takes the place of "xml:lang" and is not
             // added beside it.
             EXPECT_EQ(Names(h.Param()->Qualifiers()), QStringList{"Language"});
             // The three elements are sun, sea and sky. Each holds qualifiers of its own, so a
             // rename in the definition has to be carried to them one by one.
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(Names(h.Param()->ArrayContent()->Items(i)->QualifiersIfAny()), QStringList{"Language"});
             EXPECT_EQ(rows->currentItem()->text(0), "Language");
         }},
        {"structure after opening on a variable keeps Structure Design hidden",
         [] { return MakeParam("V", "v", ptVariable, macros::dtString, etEdit, ""); },
         [](TPropsHost& h) {
             // Whether the design page is offered is settled when the dialog opens. Opened on a
             // variable, it stays without the page even after the type becomes structure; the last
             // case opens on a structure and has it.
             EXPECT_FALSE(TabShown(h.Frame, h.Frame->tsStructure));
             h.Frame->cbType->setCurrentIndex(int(ptStructure));
             EXPECT_EQ(h.Param()->ParamType, ptStructure);
             EXPECT_FALSE(TabShown(h.Frame, h.Frame->tsStructure));
         }},
        {"a valid value added to an array reaches every element",
         [] { return Words(); },
         [](TPropsHost& h) {
             EXPECT_TRUE(TabShown(h.Frame, h.Frame->tsValidValues));
             WhenModal([](QWidget* Dialog) {
                 auto* value = qobject_cast<TdlgMacroParamEdit*>(Dialog);
                 ASSERT_NE(value, nullptr);
                 // A valid value is entered as a structure of two members. The first, "Entry
                 // Name", becomes the name of the new value and the second, "Data Value", its
                 // content: "Warm" and "w" here turn up below as ParamName and StrContent.
                 TMacroParams* members = value->Param()->SubParams();
                 ASSERT_EQ(Names(members), (QStringList{"Entry Name", "Data Value"}));
                 EXPECT_EQ(members->Items(1)->ParamType, ptVariable);  // the element type
                 EXPECT_EQ(members->Items(1)->EditType, etDefault);
                 members->Items(0)->ParamContent = "Warm";
                 members->Items(1)->ParamContent = "w";
                 Close(Dialog, true);
             });
             // An element's own qualifier value is no list a valid value touches.
             auto lang = [&h] { return h.Param()->ArrayContent()->Items(0)->Qualifiers()->Items(0); };
             // A value other than the "x-default" that Words gives the qualifier: if adding a
             // valid value also copied the definition's qualifiers down again, this one would be
             // overwritten. The element is looked up anew on each call, so no pointer is held
             // across the change.
             lang()->ParamContent = "en-GB";
             h.Frame->fraValidValues->actAdd->trigger();
             EXPECT_EQ(lang()->StrContent(), "en-GB");
             ASSERT_EQ(Names(h.Param()->ValidValues()), QStringList{"Warm"});
             EXPECT_EQ(h.Param()->ValidValues()->Items(0)->StrContent(), "w");
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(Names(h.Param()->ArrayContent()->Items(i)->ValidValuesIfAny()), QStringList{"Warm"}) << i;
             // The new row gets the focus, and it stands for the parameter in the definition's
             // list, not for the one the nested dialog worked on.
             EXPECT_EQ(h.Frame->fraValidValues->FocusedParam(), h.Param()->ValidValues()->Items(0));
         }},
        {"a nested qualifier dialog hides Id and Qualifier(s); its copy reaches the elements",
         [] { return Words(); },
         [](TPropsHost& h) {
             WhenModal([](QWidget* Dialog) {
                 auto* nested = qobject_cast<TdlgMacroParamProps*>(Dialog);
                 ASSERT_NE(nested, nullptr);
                 TfraMacroParamProps* f = nested->fraProps;
                 EXPECT_FALSE(f->edtId->isVisible());
                 EXPECT_FALSE(f->lblId->isVisible());
                 EXPECT_FALSE(TabShown(f, f->tsQualifiers));
                 // Only the Id and the qualifier page are kept from a qualifier; it may still have
                 // valid values of its own.
                 EXPECT_TRUE(TabShown(f, f->tsValidValues));
                 f->edtName->setText("Rights");
                 f->edtCommand->setText("q:rights");
                 Close(Dialog, true);
             });
             h.Frame->fraQualifiers->actAdd->trigger();
             ASSERT_EQ(Names(h.Param()->Qualifiers()), (QStringList{"xml:lang", "Rights"}));
             // The nested dialog has no visible Id field, so this value can only have come from
             // the definition, whose Id is "dc".
             EXPECT_EQ(h.Param()->Qualifiers()->Items(1)->Id, "dc");
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(Names(h.Param()->ArrayContent()->Items(i)->QualifiersIfAny()), (QStringList{"xml:lang", "Rights"}));
             EXPECT_EQ(h.Frame->fraQualifiers->lvParams->topLevelItemCount(), 2);
         }},
        {"a nested structure member dialog hides Id but keeps Qualifier(s); Cancel adds nothing",
         [] { return MakeParam("S", "s", ptStructure, macros::dtString, etDefault, Variant::Null()); },
         [](TPropsHost& h) {
             // Opened on a structure, the dialog offers the design page from the start.
             EXPECT_TRUE(TabShown(h.Frame, h.Frame->tsStructure));
             WhenModal([](QWidget* Dialog) {
                 TfraMacroParamProps* f = static_cast<TdlgMacroParamProps*>(Dialog)->fraProps;
                 EXPECT_FALSE(f->edtId->isVisible());
                 EXPECT_TRUE(TabShown(f, f->tsQualifiers));
                 Close(Dialog, false);
             });
             h.Frame->fraStructure->actAdd->trigger();
             // After Cancel there may be no member list at all, so the getter that creates none is
             // used and CountOf reads null as 0.
             EXPECT_EQ(CountOf(h.Param()->CustomParamsIfAny()), 0);
         }},
    };
    for (const TDefinitionCase& c : Cases) {
        // Puts the case's name into each failure message, since the cases share one test.
        SCOPED_TRACE(c.Name);
        TParamPtr definition = c.Make();
        TPropsHost host(definition.get());
        // A failed assertion inside Check leaves that function only, so the remaining cases still
        // run.
        c.Check(host);
    }
}

TEST(MacroParamDefinition, CaptionSizeAndTheFixedTextsOfTheLists)
{
    TParamPtr words = Words();
    TPropsHost host(words.get());
    EXPECT_EQ(host.Dialog->windowTitle(), "Define... - Words (dc:subject)");
    EXPECT_EQ(host.Dialog->size(), QSize(546, 342));
    QStringList types;
    for (int i = 0; i < host.Frame->cbType->count(); ++i) types << host.Frame->cbType->itemText(i);
    // The order counts as much as the wording, because the tests and the dialog's parameter are
    // matched by position: the index in the box is the value of the type.
    EXPECT_EQ(types, (QStringList{"unknown", "group", "constant", "variable", "structure", "sequence", "bag",
                                  "alternatives", "script"}));
    EXPECT_EQ(host.Frame->cbElementType->count(), 9);
    EXPECT_EQ(host.Frame->cbDataType->itemText(5), "date/time");
    EXPECT_EQ(host.Frame->cbEditType->count(), 17);
    EXPECT_EQ(host.Frame->cbEditType->itemText(16), "check box");
    EXPECT_EQ(host.Frame->pcMain->currentWidget(), host.Frame->tsGeneral);
    QStringList tabs;
    for (int i = 0; i < host.Frame->pcMain->count(); ++i) tabs << host.Frame->pcMain->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"General", "Structure Design", "Qualifier(s)", "Valid Values"}));
    EXPECT_EQ(host.Frame->fraQualifiers->lvParams->topLevelItem(0)->text(0), "xml:lang");
    EXPECT_EQ(host.Frame->fraQualifiers->lvParams->topLevelItem(0)->text(2), "x-default");
    // Closed before the settings are read, so that a width stored on closing would be found. The
    // -1 below is the default handed back when there is none.
    host.Dialog->reject();
    // The dialog keeps no placement of its own.
    EXPECT_EQ(ReadFromRegistry("Forms\\dlgMacroParamProps", "Width", -1).ToInt(), -1);
}

TEST(MacroParamDefinition, FillingTheControlsWritesNothingAndCancelLeavesTheOpenersParam)
{
    TParamPtr definition = MakeParam("Title", "dc:title", ptVariable, macros::dtString, etMemo, "text");
    definition->Id = "dc";
    // A spin box limits what it is given to its range. If the range began at zero, filling it
    // would turn -7 into 0, and the comparisons below would show it.
    definition->Tag = -7;
    definition->Description = "line one\nline two";
    definition->DataType = macros::dtString;
    definition->AddValidValue("One", "dc:title", "1", ptVariable);
    // Taken from the opener's parameter but compared with the dialog's copy first, so it proves
    // both that the copy is complete and that showing it changed nothing.
    const QString before = TextForm(definition.get());
    TPropsHost host(definition.get());
    EXPECT_TRUE(host.Dialogs.Requests.empty());
    EXPECT_EQ(TextForm(host.Param()), before);
    EXPECT_EQ(host.Frame->seTag->value(), -7);
    EXPECT_EQ(host.Frame->cbEditType->currentIndex(), int(etMemo));
    // Filling controls that already hold values must be as quiet as the first fill.
    host.Frame->RefreshContent();
    EXPECT_EQ(TextForm(host.Param()), before);

    // Each field writes through at once.
    host.Frame->edtName->setText("Heading");
    host.Frame->seTag->setValue(12);
    host.Frame->cbEditType->setCurrentIndex(int(etEdit));
    EXPECT_EQ(host.Param()->ParamName, "Heading");
    EXPECT_EQ(host.Param()->Tag, 12);
    EXPECT_EQ(host.Param()->EditType, etEdit);
    // The copy has changed by now in name, tag and edit type. Nothing brings those back to the
    // definition unless the opener takes them, so its text is still the one saved at the start.
    host.Dialog->reject();
    EXPECT_EQ(TextForm(definition.get()), before);
}

// The same button leads to two places: for a group it asks for a line of text, for a variable it
// opens the value dialog.
TEST(MacroParamDefinition, DefaultContentOfAGroupIsRenamedAndOfAValueEditedInTheValueDialog)
{
    TParamPtr group = MakeParam("G", "g", ptGroup, macros::dtString, etDefault, "old");
    {
        TPropsHost host(group.get());
        // The text must be queued before the click, as the prompt is answered while the click is
        // being handled.
        host.Dialogs.Type("new name");
        QTest::mouseClick(host.Frame->btnContent, Qt::LeftButton);
        EXPECT_EQ(host.Dialogs.Prompts, QStringList{"Rename"});
        EXPECT_EQ(host.Param()->StrContent(), "new name");
        EXPECT_EQ(host.Frame->edtContent->text(), "new name");
    }
    TParamPtr value = MakeParam("V", "v", ptVariable, macros::dtString, etEdit, "old");
    {
        TPropsHost host(value.get());
        WhenModal([](QWidget* Dialog) {
            auto* edit = qobject_cast<TdlgMacroParamEdit*>(Dialog);
            ASSERT_NE(edit, nullptr);
            edit->Param()->ParamContent = "typed";
            // Changed on purpose along with the content: of what the value dialog returns, only
            // the content may be taken over, and the name must still be "V" afterwards.
            edit->Param()->ParamName = "not copied back";
            Close(Dialog, true);
        });
        QTest::mouseClick(host.Frame->btnContent, Qt::LeftButton);
        EXPECT_EQ(host.Param()->StrContent(), "typed");
        EXPECT_EQ(host.Param()->ParamName, "V");
        EXPECT_EQ(host.Frame->edtContent->text(), "typed");
    }
}

TEST(MacroParamDefinition, EditingAStructureMemberGivesItTheDefinitionsId)
{
    TParamPtr structure = MakeParam("S", "s", ptStructure, macros::dtString, etDefault, Variant::Null());
    structure->Id = "ns";
    // The member is added without an Id of its own, so the "ns" expected at the end comes from the
    // structure when the nested dialog is confirmed.
    structure->AddCustomParam("City", "c:city", "", ptVariable, macros::dtString, etEdit);
    TPropsHost host(structure.get());
    QTreeWidget* rows = host.Frame->fraStructure->lvParams;
    rows->setCurrentItem(rows->topLevelItem(0));
    WhenModal([](QWidget* Dialog) {
        auto* nested = qobject_cast<TdlgMacroParamProps*>(Dialog);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->windowTitle(), "Define... - City (c:city)");
        nested->fraProps->edtName->setText("Town");
        Close(Dialog, true);
    });
    host.Frame->fraStructure->actEdit->trigger();
    // Read from the dialog's copy after the edit. The structure built above is not changed by it,
    // and a pointer taken earlier might not be the member now listed.
    TMacroParam* member = host.Param()->CustomParams()->Items(0);
    EXPECT_EQ(member->ParamName, "Town");
    EXPECT_EQ(member->Id, "ns");
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "Town");
    EXPECT_EQ(host.Frame->fraStructure->FocusedParam(), member);
}

// The list frame on a shown host beside a line edit.
struct TListHost : TFrameHost<TfraMacroParamList> {
    TMacroParamModel Model;

    // The base has already shown the frame with no list. The four parameters are added to the
    // model directly, which the frame does not see, so it has to be given the list and refreshed.
    // Row "b", for example, has the command "x:b" and the value "b1".
    TListHost()
    {
        for (const char* n : {"a", "b", "c", "d"})
            Model.Params()->AddParam(n, QString("x:") + n, QString(n) + "1", ptVariable, "", macros::dtString, etEdit);
        Frame->SetParam(Model.Params());
        Frame->RefreshList(nullptr);
    }
    // The rectangle is in viewport coordinates, so mouse events at this point must be sent to the
    // viewport and not to the tree. It is worked out on each call, so it fits the rows as they are
    // then.
    QPoint RowCentre(int Row) const { return Frame->lvParams->visualItemRect(Frame->lvParams->topLevelItem(Row)).center(); }
};

TEST(MacroParamList, ColumnsDeleteAndDrag)
{
    TListHost host;
    QTreeWidget* list = host.Frame->lvParams;
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(1), "Command");
    EXPECT_EQ(list->headerItem()->text(2), "Value");
    EXPECT_EQ(list->header()->sectionSize(1), 150);
    EXPECT_EQ(list->topLevelItem(1)->text(1), "x:b");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "b1");

    // Press on "a" in row 0, release on "c" in row 2: the dragged row takes the place of the one
    // it is dropped on, so a, b, c, d becomes b, c, a, d. The parameters move, and the rows
    // follow.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, host.RowCentre(0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, host.RowCentre(2));
    EXPECT_EQ(Names(host.Model.Params()), (QStringList{"b", "c", "a", "d"}));
    EXPECT_EQ(list->topLevelItem(2)->text(0), "a");

    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    // The drag may have left a row selected, and one more selected row would change both the count
    // in the question and what is removed.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    // Rows 0 and 3 are "b" and "d" by now. They do not lie side by side, so the second must still
    // be the right one once the first is gone; "c" and "a" remain in their order.
    list->topLevelItem(3)->setSelected(true);
    dialogs.Press(mbNo);
    host.Frame->actDelete->trigger();
    EXPECT_EQ(Names(host.Model.Params()), (QStringList{"b", "c", "a", "d"}));
    dialogs.Press(mbYes);
    host.Frame->actDelete->trigger();
    // Two questions, one for the No that left the list alone and one for the Yes.
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Message, "Are you sure you want to permanently remove the selected 2 items from the list?");
    EXPECT_EQ(Names(host.Model.Params()), (QStringList{"c", "a"}));
    EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST(MacroParamList, InsertDeleteAndEnterActOnlyWhileTheListHasTheFocus)
{
    TListHost host;
    // The helper needs at least one row and an active window, since focus does not move in an
    // inactive one; the host provides both.
    CheckShortcutsFollowTheFocus(host.Frame->lvParams, host.Beside, host.Frame->actAdd, host.Frame->actEdit,
                                 host.Frame->actDelete, host.Frame->actRefresh);
}

TEST(MacroParamList, AddThenCancelFreesAndOkListsAndAHostMayReplaceAddAndEdit)
{
    TListHost host;
    // Answers one dialog only, so it is set up again before the second Add. This first one is
    // cancelled, and the list must keep its four parameters.
    WhenModal([](QWidget* Dialog) { Close(Dialog, false); });
    host.Frame->actAdd->trigger();
    EXPECT_EQ(host.Model.Params()->Count(), 4);
    WhenModal([](QWidget* Dialog) {
        static_cast<TdlgMacroParamEdit*>(Dialog)->Param()->ParamName = "e";
        Close(Dialog, true);
    });
    host.Frame->actAdd->trigger();
    EXPECT_EQ(Names(host.Model.Params()), (QStringList{"a", "b", "c", "d", "e"}));
    // The added parameter comes last, at index 4, and becomes the focused one.
    EXPECT_EQ(host.Frame->FocusedParam(), host.Model.Params()->Items(4));

    QStringList ran;
    // From here on the handlers take the place of the frame's own dialogs. No WhenModal is set up
    // for them, as no dialog is to open.
    host.Frame->SetAddHandler([&ran] { ran << "add"; });
    host.Frame->SetEditHandler([&ran] { ran << "edit"; });
    host.Frame->actAdd->trigger();
    QTest::mousePress(host.Frame->lvParams->viewport(), Qt::LeftButton, {}, host.RowCentre(1));
    QTest::mouseDClick(host.Frame->lvParams->viewport(), Qt::LeftButton, {}, host.RowCentre(1));
    // Lets work that the double click may have put off to the event loop run before the result is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"add", "edit"}));
    // A press on a row can begin a drag. The double click that led to the edit must not leave the
    // list waiting for a drop.
    EXPECT_FALSE(host.Frame->Dragging());
}

// Every definition of the model seeds opens in the dialog and the designer; Cancel changes nothing.
TEST(MacroParamDefinition, TheModelSeedsOpenAndCancelLeavesThem)
{
    // Any question raised while the seeds open goes to this script and not to a real message box
    // that would stop the run.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    const QDir dir(QStringLiteral(BRS_METADATA_CORPUS) + QStringLiteral("/model"));
    int opened = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TModelStream stream;
        stream.write(file.readAll());
        stream.seek(0);
        TMacroParamModel design;
        try {
            design.FromStream(stream, name.endsWith(".z"));
        } catch (const Exception&) {
            continue;  // a seed of another model kind
        }
        // The design is saved as it was loaded and compared with that, not with the file's own
        // bytes, so the test does not depend on the writer repeating the file's exact form.
        TModelStream saved;
        design.ToStream(saved, false);
        const QByteArray before = saved.data();
        TMacroParams* params = design.Params();
        // At most sixteen parameters of a seed are opened, which keeps the number of dialogs in
        // bounds for large models.
        for (int i = 0; i < std::min(params->Count(), 16); ++i) {
            TMacroParam* param = params->Items(i);
            const QString text = TextForm(param);
            std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>());
            dialog->Param()->Assign(param);
            dialog->show();
            dialog->reject();
            EXPECT_EQ(TextForm(param), text);
            ++opened;
        }
        // The window owns the designer and is destroyed before the design, being declared after
        // it. It is not shown, as filling the tree needs no display.
        QWidget window;
        auto* designer = new TfraMacroParamDesigner(&window);
        designer->EditorKind = 1;
        designer->ShowArrayContent = true;
        designer->SetDesign(&design);
        designer->RefreshTree(nullptr);
        // The second refresh asks for the last parameter to be selected, or for none when the
        // model is empty, where Count() - 1 would be -1.
        designer->RefreshTree(params->Count() > 0 ? params->Items(params->Count() - 1) : nullptr);
        TModelStream after;
        design.ToStream(after, false);
        EXPECT_EQ(after.data(), before);
    }
    // A missing folder gives no names, and seeds of other kinds are skipped, so without this check
    // the test could pass without opening a single dialog.
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace brs::editors

namespace brs::editors {
namespace {

// A chain of groups Levels deep, written and read back through the model file form; false when the reader
// refuses it.
bool LoadChain(int Levels, TMacroParamModel& Into)
{
    TMacroParamModel chain;
    // Walks downwards: the list inside each new group becomes the place for the next one. With
    // Levels at 3 this gives l0 holding l1 holding l2, so the deepest command is numbered Levels -
    // 1.
    TMacroParams* level = chain.Params();
    for (int i = 0; i < Levels; ++i)
        level = level->AddParam(QStringLiteral("L%1").arg(i), QStringLiteral("l%1").arg(i), "v", ptGroup, "",
                                macros::dtString, etDefault)->SubParams();
    TModelStream stream;
    chain.ToStream(stream, false);
    // Writing leaves the position at the end of the stream; without going back, the reader would
    // find nothing.
    stream.seek(0);
    try {
        Into.FromStream(stream, false);
    } catch (const Exception&) {
        // A refused chain is an answer here, not a failure. The caller tries again with a shorter
        // one on the same model, so it relies on FromStream replacing whatever an earlier attempt
        // left there.
        return false;
    }
    return true;
}

TEST(MacroParamDefinition, TheDeepestDesignTheReaderTakesOpensAndCancelLeavesIt)
{
    TMacroParamModel design;
    // Goes down from 200 one level at a time and stops at the first depth the reader accepts,
    // which is 200 itself if that is taken. Should none be accepted, it ends at 1 without a load,
    // and the assertion below fails.
    int levels = 200;
    while (levels > 1 && !LoadChain(levels, design)) --levels;
    ASSERT_GT(levels, 50);
    TModelStream saved;
    design.ToStream(saved, false);
    TMacroParam* deepest = design.FindCommand(QStringLiteral("l%1").arg(levels - 1), true);
    ASSERT_NE(deepest, nullptr);

    TFrameHost<TfraMacroParamDesigner> host;
    host.Frame->SetDesign(&design);
    host.Frame->EditorKind = 1;
    // The wanted row lies under every other group of the chain, so selecting it makes the tree
    // find its way through the full depth.
    host.Frame->RefreshTree(deepest);
    EXPECT_EQ(host.Frame->SelectedParam(), deepest);
    // With all levels open, the refresh that follows has to rebuild the longest path there is.
    host.Frame->tvParams->expandAll();
    host.Frame->RefreshTree(nullptr);
    WhenModal([](QWidget* Dialog) { Close(Dialog, false); });
    // EditParam waits for its dialog, which the line above cancels, and false reports that nothing
    // was taken over.
    EXPECT_FALSE(host.Frame->EditParam(deepest));
    // The two ends of the chain: copying the first parameter and writing its text go through all
    // levels, while the deepest has no groups below it.
    for (TMacroParam* param : {design.Params()->Items(0), deepest}) {
        const QString before = TextForm(param);
        std::unique_ptr<TdlgMacroParamProps> dialog(NewForm<TdlgMacroParamProps>());
        dialog->Param()->Assign(param);
        dialog->show();
        dialog->reject();
        EXPECT_EQ(TextForm(param), before);
    }
    TModelStream after;
    design.ToStream(after, false);
    EXPECT_EQ(after.data(), saved.data());
}

}  // namespace
}  // namespace brs::editors
