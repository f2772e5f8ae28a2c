// The editor schema designer: the property name checks, the item dialog's OK against the schema model (a new
// known item takes the model's caption, an edited one keeps its own, an unknown one is asked for), the group
// commands (delete refused for the last group and asked otherwise, blank names refused, new and reset), moving
// and deleting items, the actions' focus rule, saving and loading schema files (a damaged one changes nothing),
// and the item dialog's links to the XMP model editor.
#include "editors/metadata/dialogMetaSchemaEditor.h"
#include "editors/metadata/dialogMetaSchemaItem.h"
#include "editors/metadata/dialogXMPModelEditor.h"
#include "editors/metadata/ufMetaSchemaEditor.h"
#include "editors/metadata/ufXMPModelEditor.h"
#include "editors/params/dialogMacroParamProps.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamProps.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/PublicTypes.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Turns a whole model into bytes, so that two states can be compared in one step, groups, items
// and their order included.
QByteArray Bytes(TXOMModel* Model)
{
    TModelStream stream;
    Model->ToStream(stream, false);
    return stream.data();
}

TEST(MetaSchemaItemDialog, ValidatePropertyGivesTheFirstRefusalInOrder)
{
    // Rows with more than one fault pin down the order of the checks. "dc title" has a space and
    // no colon, and the colon is reported. Three blanks count as no name at all, while a blank
    // before or after a real name is refused as a space. A tab is an illegal character and not a
    // space, and digits are accepted, as in Iptc4xmpCore.
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"", "No property name entered."},
        {"   ", "No property name entered."},
        {"dctitle", "The property name should contain a colon (:) character."},
        {"dc title", "The property name should contain a colon (:) character."},
        {"dc: title", "The property name may not contain spaces."},
        {" dc:title", "The property name may not contain spaces."},
        {"dc:title ", "The property name may not contain spaces."},
        {"dc:tïtle", "The property name contains illegal characters."},
        {"dc:ti%tle", "The property name contains illegal characters."},
        {"dc:ti\ttle", "The property name contains illegal characters."},
        {"dc:title", ""},
        {"Iptc4xmpCore:CreatorContactInfo", ""},
    };
    // The texts go through fromUtf8 because one holds a letter outside ASCII. The property is
    // printed on failure to tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(TdlgMetaSchemaItem::ValidateProperty(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Message))
            << c.Text;
}

// The built-in schema in the place of XMPModel, a schema of two groups ("People" with three items, "Places"
// with one) on the designer frame in a window of its own.
class MetaSchemaEditor : public ::testing::Test {
protected:
    // Sets up in dependency order: the model is filled and made current, then the schema gets its
    // groups, and last the frame is created and given both. The frame builds its pages from what
    // it has been given, so RebuildGroups must come after the two setters.
    MetaSchemaEditor()
    {
        FillBuiltInXMPModel(FModel.get());
        // The previous model is remembered, not freed; the destructor puts it back.
        FPrevious = ReplaceXMPModel(FModel.get());
        FSchema->UseNotification = false;
        TMetaSchemaGroup* people = FSchema->Groups()->Add();
        people->GroupName = QStringLiteral("People");
        // The three items get a property and no caption. Only the first receives one below, so the
        // list can be tested with a caption and with "<default>".
        for (const char* property : {"dc:creator", "photoshop:AuthorsPosition", "photoshop:CaptionWriter"})
            people->Items()->Add()->MetaProperty = QLatin1String(property);
        people->Items()->Items(0)->Caption = QStringLiteral("Photographer");
        TMetaSchemaGroup* places = FSchema->Groups()->Add();
        places->GroupName = QStringLiteral("Places");
        places->Items()->Add()->MetaProperty = QStringLiteral("photoshop:City");
        FWindow.resize(600, 400);
        FFrame = new TfraMetaSchemaEditor(&FWindow);
        FFrame->resize(600, 400);
        FFrame->SetMetaSchema(FSchema.get());
        FFrame->SetXMP(&FXMP);
        FFrame->RebuildGroups();
    }
    ~MetaSchemaEditor() override
    {
        // The frame is a child of FWindow but is deleted by hand, so that it is gone before the
        // model and the schema it works with.
        delete FFrame;
        // Puts the earlier model back and sees which one was current. If a test has left another
        // model installed, the fixture lets go of its first one without deleting it and takes over
        // the one that was installed, so that this is the one freed with the fixture.
        TMacroParamModel* current = ReplaceXMPModel(FPrevious);
        if (current != FModel.get()) {
            (void)FModel.release();
            FModel.reset(current);
        }
    }
    TMetaSchemaGroup* Group(int Index) { return FSchema->Groups()->Items(Index); }
    QTreeWidget* List() { return FFrame->lvItems; }
    // The first column, the property names, in the order shown.
    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) rows << List()->topLevelItem(i)->text(0);
        return rows;
    }
    // Selects several rows and makes the first one given the current item. NoUpdate matters:
    // without it, setting the current item would reduce the selection to that row. With {0, 2},
    // rows 0 and 2 stay selected and row 0 is current. At least one row must be given, and it must
    // exist.
    void SelectRows(std::initializer_list<int> Rows)
    {
        List()->clearSelection();
        for (int row : Rows) List()->topLevelItem(row)->setSelected(true);
        List()->setCurrentItem(List()->topLevelItem(*Rows.begin()), 0, QItemSelectionModel::NoUpdate);
    }
    void Show()
    {
        FWindow.show();
        FWindow.activateWindow();
        // A failed ASSERT here leaves just this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }

    // The members are built in this order before the constructor's body runs, so message boxes are
    // already scripted while the frame is being set up. On the way out the scope ends before the
    // answers it points to.
    TOwnedPtr<TMacroParamModel> FModel{NewObject<TMacroParamModel>()};
    TMacroParamModel* FPrevious = nullptr;
    TOwnedPtr<TMetaSchemaModel> FSchema{NewObject<TMetaSchemaModel>()};
    TXMP FXMP{true};
    QWidget FWindow;
    // Set in the constructor's body and deleted in the destructor.
    TfraMetaSchemaEditor* FFrame;
    TScriptedMessageDialogs FDialogs;
    TMessageDialogsScope FScope{&FDialogs};
};

TEST_F(MetaSchemaEditor, GroupsArePagesWithTheItemsOnTheActiveOne)
{
    ASSERT_EQ(FFrame->nbGroups->count(), 2);
    EXPECT_EQ(FFrame->nbGroups->itemText(0), "People");
    EXPECT_EQ(FFrame->nbGroups->itemToolTip(1), "Meta Panel Group: Places");
    EXPECT_EQ(FFrame->nbGroups->currentIndex(), 0);
    // There is a single items panel, which is moved to whichever page is active. Its list
    // therefore shows one group at a time.
    EXPECT_TRUE(FFrame->nbGroups->widget(0)->isAncestorOf(FFrame->pnlItems));
    EXPECT_EQ(Rows(), QStringList({"dc:creator", "photoshop:AuthorsPosition", "photoshop:CaptionWriter"}));
    QTreeWidgetItem* first = List()->topLevelItem(0);
    EXPECT_EQ(first->text(1), "Photographer");
    // The columns are property, caption and description. A blank caption or description is shown
    // as "<default>".
    EXPECT_EQ(first->text(2), "<default>");
    EXPECT_EQ(List()->topLevelItem(1)->text(1), "<default>");
    // The other group's page takes the items panel and its items.
    FFrame->nbGroups->setCurrentIndex(1);
    // Changing the page is enough: the panel and the rows follow without a call to RebuildGroups.
    EXPECT_TRUE(FFrame->nbGroups->widget(1)->isAncestorOf(FFrame->pnlItems));
    EXPECT_EQ(Rows(), QStringList({"photoshop:City"}));
    // The Move to Group entries follow the groups.
    ASSERT_EQ(FFrame->miMoveToGroup->actions().size(), 2);
    EXPECT_EQ(FFrame->miMoveToGroup->actions()[1]->text(), "Places");
}

TEST_F(MetaSchemaEditor, TheItemActionsNeedTheListsFocus)
{
    // The window must be active, or no widget in it would have the focus that the actions ask
    // about.
    Show();
    FFrame->nbGroups->setFocus();
    // Called by hand after the focus moves, so the checks do not depend on when the actions are
    // next brought up to date.
    FFrame->UpdateActions();
    EXPECT_FALSE(FFrame->actAddItem->isEnabled());
    EXPECT_FALSE(FFrame->actEditItem->isEnabled());
    // The group commands and Refresh stay enabled while the focus is outside the list.
    EXPECT_TRUE(FFrame->actRenameGroup->isEnabled());
    EXPECT_TRUE(FFrame->actRefresh->isEnabled());
    List()->setFocus();
    // With the focus but no current item, adding and selecting all are possible, while deleting
    // has nothing to act on.
    List()->setCurrentItem(nullptr);
    FFrame->UpdateActions();
    EXPECT_TRUE(FFrame->actAddItem->isEnabled());
    EXPECT_TRUE(FFrame->actSelectAll->isEnabled());
    EXPECT_FALSE(FFrame->actDeleteItem->isEnabled());
    List()->setCurrentItem(List()->topLevelItem(1));
    // UpdateActions is not called here: picking a row must enable the actions by itself.
    EXPECT_TRUE(FFrame->actEditItem->isEnabled());
    EXPECT_TRUE(FFrame->actDeleteItem->isEnabled());
}

TEST_F(MetaSchemaEditor, DeletingTheOnlyGroupIsRefusedAndAnotherIsAskedFor)
{
    // Answers are queued before the command that asks for them, here a No that must leave both
    // groups in place.
    FDialogs.Press(mbNo);
    FFrame->DeleteGroupExecute();
    EXPECT_EQ(FSchema->Groups()->Count(), 2);
    FDialogs.Press(mbYes);
    FFrame->DeleteGroupExecute();
    ASSERT_EQ(FSchema->Groups()->Count(), 1);
    // The active group, People, is the one removed, so Places moves up to index 0 and its items
    // are shown.
    EXPECT_EQ(Group(0)->GroupName, "Places");
    EXPECT_EQ(FFrame->nbGroups->count(), 1);
    EXPECT_EQ(Rows(), QStringList({"photoshop:City"}));
    // No answer is queued this time, as the last group is refused with a message and not asked
    // about.
    FFrame->DeleteGroupExecute();
    EXPECT_EQ(FSchema->Groups()->Count(), 1);
    // Three requests: the question answered No, the same question answered Yes, and the refusal.
    // The first and the last are compared in full.
    EXPECT_EQ(FDialogs.Requests.size(), 3u);
    EXPECT_EQ(FDialogs.Requests[0].Message, "Are you sure you want to delete meta group \"People\"?");
    EXPECT_EQ(FDialogs.Requests[2].Message, "It is not allowed to delete the last available group.");
}

TEST_F(MetaSchemaEditor, BlankGroupNamesAreRefusedAndNewGroupsComeLast)
{
    // Three blanks are not an empty string, yet they count as no name.
    FDialogs.Type(QStringLiteral("   "));
    FFrame->RenameGroupExecute();
    EXPECT_EQ(Group(0)->GroupName, "People");
    EXPECT_EQ(FDialogs.Requests.back().Message, "No name entered. Please enter a name for the group.");
    FDialogs.Type(QStringLiteral("Persons"));
    FFrame->RenameGroupExecute();
    EXPECT_EQ(Group(0)->GroupName, "Persons");
    EXPECT_EQ(FFrame->nbGroups->itemText(0), "Persons");
    // The new name has to reach the page title and the Move to Group menu as well as the schema.
    EXPECT_EQ(FFrame->miMoveToGroup->actions()[0]->text(), "Persons");

    // A null text from the prompt adds no group, so the count stays at 2.
    FDialogs.Type(QString());
    FFrame->NewGroupExecute();
    EXPECT_EQ(FSchema->Groups()->Count(), 2);
    FDialogs.Type(QStringLiteral("Gear"));
    FFrame->NewGroupExecute();
    ASSERT_EQ(FSchema->Groups()->Count(), 3);
    EXPECT_EQ(Group(2)->GroupName, "Gear");
    // The new group comes last and becomes the active page, which is why the list is empty.
    EXPECT_EQ(FFrame->nbGroups->currentIndex(), 2);
    EXPECT_TRUE(Rows().isEmpty());

    // Reset throws away the user's groups, so it asks first. No keeps the three; Yes replaces them
    // with the six default ones, starting with "Descriptions".
    FDialogs.Press(mbNo);
    FFrame->ResetGroupsExecute();
    EXPECT_EQ(FSchema->Groups()->Count(), 3);
    FDialogs.Press(mbYes);
    FFrame->ResetGroupsExecute();
    EXPECT_EQ(FSchema->Groups()->Count(), 6);
    EXPECT_EQ(FFrame->nbGroups->itemText(0), "Descriptions");
}

TEST_F(MetaSchemaEditor, MovingItemsTakesTheirRowsAndTheActiveGroupIsNoTarget)
{
    // Rows 0 and 2 are dc:creator and photoshop:CaptionWriter, with an unselected row between
    // them.
    SelectRows({0, 2});
    FFrame->MoveToGroup(Group(0));  // the active group: nothing
    EXPECT_EQ(Rows().size(), 3);
    // Goes through the menu entry, so the link between entry and group is tested too; index 1 is
    // Places.
    FFrame->miMoveToGroup->actions()[1]->trigger();
    EXPECT_EQ(Rows(), QStringList({"photoshop:AuthorsPosition"}));
    ASSERT_EQ(Group(1)->Items()->Count(), 3);
    // Places held photoshop:City at index 0 and the moved items follow it, the lower row first:
    // CaptionWriter at 1, then dc:creator at 2.
    EXPECT_EQ(Group(1)->Items()->Items(1)->MetaProperty, "photoshop:CaptionWriter");
    EXPECT_EQ(Group(1)->Items()->Items(2)->MetaProperty, "dc:creator");
    // The caption came along, so the item was moved with its contents and not made anew from its
    // property.
    EXPECT_EQ(Group(1)->Items()->Items(2)->Caption, "Photographer");

    // One row is left, so the question below speaks of "the selected 1 items".
    SelectRows({0});
    FDialogs.Press(mbNo);
    FFrame->DeleteItemExecute();
    EXPECT_EQ(Group(0)->Items()->Count(), 1);
    FDialogs.Press(mbYes);
    FFrame->DeleteItemExecute();
    EXPECT_EQ(Group(0)->Items()->Count(), 0);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(FDialogs.Requests.back().Message,
              "Are you sure you want to permanently remove the selected 1 items from the list?");
}

TEST_F(MetaSchemaEditor, ARowDraggedOnAnotherTakesItsPlaceAndADoubleClickEdits)
{
    Show();
    // The position is worked out at every call, because the rows change places during the test.
    const auto centre = [this](int Row) { return List()->visualItemRect(List()->topLevelItem(Row)).center(); };
    // A press on row 0 and a release on row 2 are enough; no move events are sent between them.
    // The item leaves index 0 and ends at index 2, so the other two move up by one.
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, centre(0));
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(Rows(), QStringList({"photoshop:AuthorsPosition", "photoshop:CaptionWriter", "dc:creator"}));
    // The schema must be reordered with the rows, or the next rebuild would bring back the old
    // order.
    EXPECT_EQ(Group(0)->Items()->Items(2)->MetaProperty, "dc:creator");
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(2));

    bool edited = false;
    WhenModal([&edited](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMetaSchemaItem*>(Modal);
        ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
        // After the drag, row 1 is CaptionWriter. The flag is set when the dialog is in its
        // editing mode and shows that property.
        edited = dialog->Editing && dialog->edtProperty->text() == "photoshop:CaptionWriter";
        // Closed without OK, so the double click leaves the items as they were.
        Close(Modal, false);
    });
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, centre(1));
    // Gives a dialog that is opened from a posted event the chance to run before the flag is read.
    QApplication::processEvents();
    EXPECT_TRUE(edited);
    EXPECT_EQ(Rows().size(), 3);
}

// Fills the item dialog and presses OK.
void Enter(const QString& Property, const QString& Caption = QString())
{
    // This registers the answer and returns at once, so it must be called before the command that
    // opens the dialog. The texts are captured by value because the lambda runs after Enter has
    // ended.
    WhenModal([Property, Caption](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMetaSchemaItem*>(Modal);
        ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
        dialog->edtProperty->setText(Property);
        // A null caption, the default, leaves the field alone; an empty one that is not null would
        // clear it.
        if (!Caption.isNull()) dialog->edtCaption->setText(Caption);
        Close(Modal, true);
    });
}

TEST_F(MetaSchemaEditor, ANewKnownItemTakesTheModelsCaptionAndAnEditedOneKeepsItsOwn)
{
    TMacroParam* title = XMPModel->FindCommand("dc:title", true);
    ASSERT_NE(title, nullptr);
    // Gives the model a description of its own, so that the comparison below is not one between
    // two empty texts.
    title->Description = QStringLiteral("The name of the picture");
    Enter(QStringLiteral("dc:title"), QStringLiteral("My caption"));
    FFrame->AddItemExecute();
    ASSERT_EQ(Group(0)->Items()->Count(), 4);
    TMetaSchemaItem* added = Group(0)->Items()->Items(3);
    EXPECT_EQ(added->MetaProperty, "dc:title");
    // "My caption" was typed but not kept: for a new item whose property is known, the model's
    // name and description win.
    EXPECT_EQ(added->Caption, title->ParamName);
    EXPECT_EQ(added->Description, title->Description);
    EXPECT_EQ(Rows().size(), 4);

    // Editing works on the current item, so the added row is picked first.
    List()->setCurrentItem(List()->topLevelItem(3));
    Enter(QStringLiteral("dc:title"), QStringLiteral("Headline of mine"));
    FFrame->EditItemExecute();
    // The pointer taken after adding still shows the change, so the edit was made in the same
    // item. This time the typed caption stays.
    EXPECT_EQ(added->Caption, "Headline of mine");
    EXPECT_EQ(List()->topLevelItem(3)->text(1), "Headline of mine");
    // A known property is accepted without a question, both for the new item and for the edit.
    EXPECT_TRUE(FDialogs.Requests.empty());
}

TEST_F(MetaSchemaEditor, AnUnknownPropertyIsAskedForAndKeptAsTypedOnYes)
{
    // No: the dialog stays open; Cancel then drops the new item.
    FDialogs.Press(mbNo);
    bool stayedOpen = false;
    WhenModal([&stayedOpen](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMetaSchemaItem*>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialog->edtProperty->setText(QStringLiteral("zz:Pier"));
        // OK is clicked directly, because the test has to look at the dialog after OK was turned
        // down.
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        stayedOpen = dialog->isVisible();
        // AddItemExecute waits for the dialog, so it must still be closed by Cancel. The new item
        // goes with it, which leaves the group at three.
        Close(Modal, false);
    });
    FFrame->AddItemExecute();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Group(0)->Items()->Count(), 3);
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_TRUE(FDialogs.Requests[0].Message.startsWith("The specified XMP property is not within any"));

    FDialogs.Press(mbYes);
    // With Yes the property is kept though the model does not know it. There is no model caption
    // to take, so the typed one stays.
    Enter(QStringLiteral("zz:Pier"), QStringLiteral("Pier"));
    FFrame->AddItemExecute();
    ASSERT_EQ(Group(0)->Items()->Count(), 4);
    EXPECT_EQ(Group(0)->Items()->Items(3)->MetaProperty, "zz:Pier");
    EXPECT_EQ(Group(0)->Items()->Items(3)->Caption, "Pier");
}

TEST_F(MetaSchemaEditor, ARefusedNameKeepsTheDialogOpenAndEnteringTheCaptionChecksOncePerChange)
{
    TdlgMetaSchemaItem dialog;
    // Given an XMP object so that the "No XMP object" message does not add to the requests counted
    // below.
    dialog.SetXMP(&FXMP);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.edtProperty->setText(QStringLiteral("dc title"));
    // Leaving the property field starts the check. The name is refused, and the focus is sent back
    // to the field.
    dialog.edtCaption->setFocus();
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].Message, "The property name should contain a colon (:) character.");
    EXPECT_TRUE(dialog.edtProperty->hasFocus());
    dialog.memDescription->setFocus();  // the same text: not checked again
    EXPECT_EQ(FDialogs.Requests.size(), 1u);
    dialog.edtProperty->setFocus();
    // A new text is checked again. It has a colon and no space, so it gets as far as the check for
    // illegal characters.
    dialog.edtProperty->setText(QStringLiteral("dc:títle"));
    dialog.memDescription->setFocus();
    ASSERT_EQ(FDialogs.Requests.size(), 2u);
    EXPECT_EQ(FDialogs.Requests[1].Message, "The property name contains illegal characters.");
    // Unlike a change of focus, OK checks the name even though the text is unchanged, hence the
    // third request.
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(FDialogs.Requests.size(), 3u);
    // The fields write the item as they change.
    dialog.edtProperty->setText(QStringLiteral("dc:title"));
    dialog.cbReadOnly->setChecked(true);
    dialog.memDescription->setPlainText(QStringLiteral("The name"));
    // The item is written from the fields without OK having accepted them, so it can be read while
    // the dialog is open.
    EXPECT_EQ(dialog.Item()->MetaProperty, "dc:title");
    EXPECT_TRUE(dialog.Item()->IsReadOnly);
    EXPECT_EQ(dialog.Item()->Description, "The name");
}

TEST_F(MetaSchemaEditor, TheItemDialogWithoutAnXMPObjectSaysSoAndStillOpensFilled)
{
    TdlgMetaSchemaItem dialog;
    // SetXMP is left out on purpose, and the item is filled before show(), so its texts must turn
    // up in the fields despite the message.
    dialog.Item()->MetaProperty = QStringLiteral("dc:title");
    dialog.Item()->Caption = QStringLiteral("Title");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The message may come after the window is exposed, so the event loop is given 20 ms more.
    QTest::qWait(20);
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].Message, "No XMP object specified for schema item editor");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.edtProperty->text(), "dc:title");
    EXPECT_EQ(dialog.edtCaption->text(), "Title");
    // Without an XMP object OK does not look the property up: it asks.
    FDialogs.Press(mbYes);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(FDialogs.Requests.back().Message.startsWith("The specified XMP property is not within any"));
    // The dialog was opened with show(), so its answer is read from result() and not from exec().
    EXPECT_EQ(dialog.result(), mrOk);
}

TEST_F(MetaSchemaEditor, SaveThenLoadGivesTheSameSchemaAndADamagedFileChangesNothing)
{
    QTemporaryDir folder;
    // Like the message boxes, the file dialogs are scripted, and the scope ends before the answers
    // do.
    TScriptedFileDialogs files;
    const TFileDialogsScope scope(&files);
    const QString saved = folder.filePath(QStringLiteral("mine.kvxmpes"));
    // Taken before saving, as the state that loading has to bring back.
    const QByteArray before = Bytes(FSchema.get());
    files.Choose(saved);
    FFrame->SaveExecute();
    ASSERT_TRUE(QFile::exists(saved));
    ASSERT_EQ(files.Requests.size(), 1u);
    EXPECT_EQ(files.Requests[0].Title, "Save the current editor schema...");
    EXPECT_EQ(files.Requests[0].Filter, "All Editor Schemas|*.kvxmpes|All Files|*.*");
    // Without this option an existing schema file could be replaced with no question asked.
    EXPECT_TRUE(files.Requests[0].Options.Contains(ofOverwritePrompt));
    EXPECT_EQ(FDialogs.Requests.back().Message, "The current editor schema is saved as " + saved + ".");

    FDialogs.Press(mbYes);
    FFrame->ResetGroupsExecute();
    // Makes sure that Reset really changed the schema; otherwise the comparison after loading
    // would prove nothing.
    ASSERT_NE(Bytes(FSchema.get()), before);
    files.Choose(saved);
    FFrame->LoadExecute();
    EXPECT_EQ(Bytes(FSchema.get()), before);
    // The pages and rows have to follow the loaded schema without a further call from the test.
    EXPECT_EQ(FFrame->nbGroups->count(), 2);
    EXPECT_EQ(Rows().size(), 3);

    const QString damaged = folder.filePath(QStringLiteral("damaged.kvxmpes"));
    {
        // The inner block closes both files at its end, so the shortened one is written out before
        // it is loaded.
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QFile good(saved);
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        // The first 60 bytes of a good file: it begins correctly and breaks off.
        file.write(good.readAll().left(60));
    }
    // Counted beforehand, so that exactly one new message, an error, can be expected from the
    // failed load.
    const size_t shown = FDialogs.Requests.size();
    files.Choose(damaged);
    FFrame->LoadExecute();
    // The schema must be the same byte for byte, which rules out a half-loaded one.
    EXPECT_EQ(Bytes(FSchema.get()), before);
    EXPECT_EQ(FFrame->nbGroups->count(), 2);
    ASSERT_EQ(FDialogs.Requests.size(), shown + 1);
    EXPECT_EQ(FDialogs.Requests.back().DlgType, mtError);
}

TEST_F(MetaSchemaEditor, TheDesignerDialogRebuildsWhenShownAndHandsOnItsSchema)
{
    TdlgMetaSchemaEditor dialog;
    EXPECT_EQ(dialog.windowTitle(), "Editor Schema Designer...");
    dialog.SetMetaSchema(FSchema.get());
    dialog.SetXMP(&FXMP);
    // Setting the schema builds no pages yet; that waits until the dialog is shown, so both
    // setters can be called in either order.
    EXPECT_EQ(dialog.fraMetaSchemaEditor->nbGroups->count(), 0);
    // Registered before exec(), which returns once this answer has pressed OK.
    WhenModal([](QWidget* Modal) { Close(Modal, true); });
    EXPECT_EQ(dialog.exec(), mrOk);
    EXPECT_EQ(dialog.fraMetaSchemaEditor->nbGroups->count(), 2);
    EXPECT_EQ(dialog.fraMetaSchemaEditor->MetaSchema(), FSchema.get());
    EXPECT_EQ(dialog.fraMetaSchemaEditor->XMP(), &FXMP);
}

TEST_F(MetaSchemaEditor, DefinePropertyPutsANewPropertyOfAKnownPrefixIntoTheSchemaModel)
{
    TdlgMetaSchemaItem dialog;
    dialog.SetXMP(&FXMP);
    // The dialog is not shown in this test; its commands are called directly and read the property
    // from the field.
    dialog.edtProperty->setText(QStringLiteral("photoshop:Pier"));
    // Edit property on an unknown property asks, then defines it in the photoshop schema.
    FDialogs.Press(mbYes);
    // Runs after the question has been answered with Yes, when the dialog that defines the
    // property opens.
    WhenModal([](QWidget* Modal) {
        auto* define = qobject_cast<TdlgMacroParamProps*>(Modal);
        ASSERT_NE(define, nullptr) << Modal->metaObject()->className();
        define->fraProps->edtCommand->setText(QStringLiteral("photoshop:Pier"));
        define->fraProps->edtName->setText(QStringLiteral("Pier"));
        Close(Modal, true);
    });
    dialog.EditPropertyExecute();
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].Message,
              "XMP property \"photoshop:Pier\" not found.\n\nWould you like to define it now?");
    // Looked up through XMPModel and not through the fixture's own model, because a command may
    // have put another one in its place.
    const TMacroParam* pier = XMPModel->FindCommand("photoshop:Pier", true);
    ASSERT_NE(pier, nullptr);
    // The prefix decides where the property goes: photoshop:Pier lands under the schema with the
    // Id "photoshop".
    EXPECT_EQ(pier->ParentParam()->Id, "photoshop");
    EXPECT_EQ(dialog.Item()->MetaProperty, "photoshop:Pier");
    // The item takes the newly defined name as its caption, and the field shows it too.
    EXPECT_EQ(dialog.Item()->Caption, "Pier");
    EXPECT_EQ(dialog.edtCaption->text(), "Pier");

    // Edit property on a known one: the "Define..." dialog's OK goes into the model.
    WhenModal([](QWidget* Modal) {
        auto* define = qobject_cast<TdlgMacroParamProps*>(Modal);
        ASSERT_NE(define, nullptr) << Modal->metaObject()->className();
        define->fraProps->edtName->setText(QStringLiteral("Landing stage"));
        Close(Modal, true);
    });
    dialog.EditPropertyExecute();
    // The lookup is repeated instead of using pier, since that pointer may no longer belong to the
    // current model.
    EXPECT_EQ(XMPModel->FindCommand("photoshop:Pier", true)->ParamName, "Landing stage");

    // A new custom property without a prefix asks for a schema and puts it into the model.
    FDialogs.Type(QStringLiteral("http://ns.example.com/harbour/1.0/"));
    // The second of two prompts answered in turn: first the namespace, then its prefix.
    FDialogs.Type(QStringLiteral("hb"));
    dialog.NewPropertyExecute();
    EXPECT_NE(XMPModel->Params()->FindID("hb", false), nullptr);
    // What was added is a schema and not a property, so the item keeps the property it had.
    EXPECT_EQ(dialog.Item()->MetaProperty, "photoshop:Pier");
}

TEST_F(MetaSchemaEditor, FindTakesThePropertyChosenInTheModelEditorButNoSchema)
{
    TdlgMetaSchemaItem dialog;
    dialog.SetXMP(&FXMP);
    dialog.edtProperty->setText(QStringLiteral("dc:title"));
    // Registers the answer for the model editor, to be called before each FindExecute. The command
    // is captured as a pointer, which is sound for the string literals passed here.
    const auto choose = [](const char* Command) {
        WhenModal([Command](QWidget* Modal) {
            auto* editor = qobject_cast<TdlgXMPModelEditor*>(Modal);
            ASSERT_NE(editor, nullptr) << Modal->metaObject()->className();
            // The editor must open on the property now in the field. This is dc:title both times,
            // as the first choice is refused and leaves the field unchanged.
            EXPECT_EQ(editor->SelectedParam(), editor->Schema()->FindCommand("dc:title", true));
            // The choice is looked up in the editor's own Schema(), so that the param belongs to
            // the model the editor displays.
            editor->Refresh(editor->Schema()->FindCommand(QLatin1String(Command), true));
            Close(Modal, true);
        });
    };
    // "dc" without a colon names the schema itself, which is not a valid choice.
    choose("dc");
    dialog.FindExecute();
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].Message,
              "You have selected an XMP schema. Please make sure you select a property from within the XMP schema.");
    EXPECT_EQ(dialog.edtProperty->text(), "dc:title");
    choose("photoshop:City");
    dialog.FindExecute();
    EXPECT_EQ(dialog.Item()->MetaProperty, "photoshop:City");
    EXPECT_EQ(dialog.edtProperty->text(), "photoshop:City");
    // As with a new item, the caption comes from the model's name for the chosen property.
    EXPECT_EQ(dialog.Item()->Caption, XMPModel->FindCommand("photoshop:City", true)->ParamName);
}

}  // namespace
}  // namespace brs::editors
