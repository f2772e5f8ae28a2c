// The label editor and the find, choose and details dialogs over a real catalogue made by the test: what each
// command stores (or leaves to the opener), the name checks, reordering, the rows' check boxes, the Images page,
// Cancel's question, Cleanup, Backup, and names that must show literally.

#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/dialogBurner.h"
#include "shell/labels/dialogCatalogItem.h"
#include "shell/labels/dialogCatalogProps.h"
#include "shell/labels/dialogFindtext.h"
#include "shell/labels/dialogSelectCatalogProp.h"
#include "shell/labels/ufCatalogImage.h"
#include "shell/labels/ufCatalogItem.h"
#include "shell/labels/ufCatalogItems.h"

#include "model/uWallSched_Transfer.h"
#include "testing/Screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace brs::test {
namespace {

// Shared ground of the tests below. A test makes labels, opens an editor with Editor, queues the
// answers its dialogs will ask for in Dialogs, runs a command of the list, and then compares the
// rows on screen, the labels in the dialog's own copy and the rows in the catalogue file. Only the
// last of these tells a stored change from one that lives in the dialog alone. Nested editors, the
// burner and the file opener are replaced by hooks, so no command waits for a user.
class LabelEditorTest : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        // The answers are wiped before the test as well as after it, because an aborted run may
        // have left one behind that would suppress a question expected here.
        ForgetAnswers();
    }
    void TearDown() override
    {
        // The editors hold plain pointers to the fixture's catalogue, so they are destroyed before
        // the base class tears anything down.
        FDialogs.clear();
        ForgetAnswers();
        CatalogFilesTest::TearDown();
    }
    // The questions' stored answers, so that no test finds another's.
    static void ForgetAnswers()
    {
        // Two questions times two prefixes make four values, for example KVCatCleanUp and
        // KV_Res_CatCleanUp. The keys are the ones the Cancel and Cleanup tests find in
        // AskOnceRequests; a test of another suppressible question needs its key added here.
        for (const char* key : {"CancelCatItemProp", "CatCleanUp"})
            for (const char* prefix : {"KV", "KV_Res_"})
                DeleteFromRegistry(QStringLiteral("AskOnce"), QLatin1String(prefix) + QLatin1String(key));
    }
    // The editor on a copy of the label, shown (which fills it), as the tree or a storing list opens it.
    TdlgCatalogItem* Editor(TCatalogItemProp* Label, const QString& Parent, bool StoreDirect,
                            TCatalogItem* Item = nullptr)
    {
        auto* dialog = NewForm<TdlgCatalogItem>(nullptr);
        // FDialogs owns the dialog from here on, so it is freed even when a later check fails. The
        // returned pointer is only borrowed and stays valid until TearDown, which lets a test keep
        // several editors open.
        FDialogs.emplace_back(dialog);
        dialog->SetCatalog(Catalog.get());
        // The dialog works on its own copy, so its edits reach neither the given label nor the
        // file unless the list stores them.
        dialog->Prop()->Assign(Label);
        dialog->SetItem(Item);
        dialog->SetParentGUID(Parent);
        dialog->SetStoreDirect(StoreDirect);
        // Showing the dialog fills it, so the catalogue, label, item, parent and storing flag must
        // all be set before this line.
        dialog->show();
        // This is EXPECT and not ASSERT because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    static TfraCatalogItems* List(TdlgCatalogItem* Dialog) { return Dialog->fraCatalogItem1->fraCatalogItems1; }
    static QTreeWidget* Rows(TdlgCatalogItem* Dialog) { return List(Dialog)->lvItems; }
    // The rows' names, in their order.
    static QStringList RowNames(TdlgCatalogItem* Dialog)
    {
        QStringList names;
        for (int i = 0; i < Rows(Dialog)->topLevelItemCount(); ++i) names << Rows(Dialog)->topLevelItem(i)->text(0);
        return names;
    }
    static QStringList PropNames(TCatalogItemProps* Props)
    {
        QStringList names;
        for (int i = 0; i < Props->Count(); ++i) names << Props->Items(i)->PropName;
        return names;
    }
    // Selects the row of that name alone and makes it the focused row.
    static QTreeWidgetItem* Select(TdlgCatalogItem* Dialog, const QString& Name)
    {
        QTreeWidget* rows = Rows(Dialog);
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            // The comparison is exact, including case, and the first match wins.
            if (rows->topLevelItem(i)->text(0) != Name) continue;
            rows->clearSelection();
            rows->setCurrentItem(rows->topLevelItem(i));
            return rows->topLevelItem(i);
        }
        // The failure is recorded before null is returned. Callers use the result unchecked, so
        // the name they pass must be that of a listed row.
        ADD_FAILURE() << "no row " << Name.toStdString();
        return nullptr;
    }
    // The rows of a query as the sqlite3 shell lists them from the catalogue file.
    static QStringList ShellRows(const QString& Sql)
    {
        QProcess shell;
        // A separate read-only process sees only what has been committed to the file. A name found
        // this way is really stored and does not just sit in the catalogue's memory or in an open
        // transaction.
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(), Sql});
        if (!shell.waitForStarted()) {
            // A missing shell must fail the test here, because the empty list returned next would
            // otherwise satisfy the tests that expect no rows.
            ADD_FAILURE() << "the sqlite3 shell (Debian package sqlite3) is missing";
            return {};
        }
        EXPECT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        QStringList rows = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
        // The output ends with a line break, so the split leaves an empty last entry:
        // "Gone\nOld\n" gives Gone, Old and an empty text, which is dropped. A query without rows
        // leaves an empty list in the same way.
        if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
        return rows;
    }
    // The names of the stored labels below the parent, sorted.
    static QStringList StoredNames(const QString& Parent)
    {
        // SQLite's default order compares bytes, so upper case sorts before lower case. Tests that
        // compare this list with the rows on screen use names for which both orders agree.
        return ShellRows(QStringLiteral("SELECT PropName FROM kvProp WHERE ParentGUID = '%1' ORDER BY PropName;").arg(Parent));
    }
    // The item's label links without the "Uncataloged" marker, sorted.
    QStringList UserLinks(const TCatalogItem* Item) const
    {
        return ShellRows(QStringLiteral("SELECT GUID FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1' "
                                        "AND GUID <> '%2' ORDER BY GUID;")
                             .arg(Item->GUID(), Marker));
    }
    QStringList Messages() const
    {
        QStringList texts;
        // The requests pile up over the whole test, so comparing the complete list also shows that
        // no further message appeared.
        for (const TMessageDialogRequest& request : Dialogs.Requests) texts << request.Message;
        return texts;
    }
    // The in-place editor of the row's name, given the text and confirmed with Enter.
    void EditInPlace(TdlgCatalogItem* Dialog, QTreeWidgetItem* Row, const QString& Text)
    {
        Rows(Dialog)->editItem(Row, 0);
        // The tree makes its in-place editor a child of the viewport, not of the row, so it is
        // looked up there once editItem has opened it.
        auto* editor = Rows(Dialog)->viewport()->findChild<QLineEdit*>();
        // ASSERT leaves only this helper; the calling test goes on and fails at its next check.
        ASSERT_NE(editor, nullptr);
        editor->setText(Text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the text and closes the editor in a posted call.
        QCoreApplication::processEvents();
    }

    QString Places() const { return catalog_guids::Places; }

private:
    std::vector<std::unique_ptr<TdlgCatalogItem>> FDialogs;
};

// ---- Storing ---------------------------------------------------------------------------------------------------

class LabelEditorStoring : public LabelEditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LabelEditorStoring, NewRenameAndDeleteGoToTheDatabaseOnlyWhenStoringDirectly)
{
    // Both runs give the same commands and expect the same rows and the same copy. Only the
    // content of the file at the end differs.
    const bool direct = GetParam();
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    UserLabel(QStringLiteral("Old"), trips->GUID());
    UserLabel(QStringLiteral("Gone"), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), direct);
    // The labels were made as Old, Gone, so this also shows that filling the list puts them in
    // order of name.
    ASSERT_EQ(RowNames(dialog), (QStringList{QStringLiteral("Gone"), QStringLiteral("Old")}));

    // The answer is queued before the command, since the command asks for it and uses it within
    // the same call.
    Dialogs.Type(QStringLiteral("Paris"));
    List(dialog)->NewItem();
    Select(dialog, QStringLiteral("Old"))->setSelected(true);
    Dialogs.Type(QStringLiteral("Older"));
    List(dialog)->RenameItem();
    Select(dialog, QStringLiteral("Gone"))->setSelected(true);
    Dialogs.Press(mbYes);
    List(dialog)->DeleteItem();

    // Only the deletion puts a question with buttons; the names for New and Rename are typed into
    // an input and leave no entry here.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Are you sure to delete item Gone?")});
    // Gone and Old become Gone, Old, Paris with the new label, then Gone, Older, Paris with the
    // renaming, and Older, Paris after the deletion.
    EXPECT_EQ(RowNames(dialog), (QStringList{QStringLiteral("Older"), QStringLiteral("Paris")}));
    EXPECT_EQ(PropNames(dialog->Prop()->SubProps()), RowNames(dialog));
    // The flag is set in both modes. It tells the opener of a copy that there is something left to
    // store.
    EXPECT_TRUE(dialog->Prop()->SubProps()->Changed);
    // Without direct storing the file must still hold Gone and Old, although the rows and the copy
    // have already moved on.
    const QStringList expected = direct ? QStringList{QStringLiteral("Older"), QStringLiteral("Paris")}
                                        : QStringList{QStringLiteral("Gone"), QStringLiteral("Old")};
    EXPECT_EQ(StoredNames(trips->GUID()), expected);
}

INSTANTIATE_TEST_SUITE_P(DirectOrNot, LabelEditorStoring, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "StoreDirect" : "CopyOnly"; });

TEST_F(LabelEditorTest, ANestedEditorOfAStoringListStoresItsSubLabelsAtOnce)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    Select(dialog, QStringLiteral("Paris"))->setSelected(true);
    QStringList storedWhileOpen;
    // The hook takes the place of running the nested editor: it gets the prepared dialog, shows it
    // to have it filled, works in it, and returns the code with which the dialog would have
    // closed.
    List(dialog)->ExecCatalogItem = [&](TdlgCatalogItem* Nested) {
        Nested->show();
        Dialogs.Type(QStringLiteral("Louvre"));
        Nested->fraCatalogItem1->fraCatalogItems1->NewItem();
        // The file is read while the nested editor is still open. A label found now was stored by
        // its own list and not by the nested editor being accepted.
        storedWhileOpen = StoredNames(paris->GUID());
        Nested->hide();
        // The nested editor ends as cancelled, so its opener has no reason to store anything
        // itself.
        return int(QDialog::Rejected);
    };
    List(dialog)->EditItem();
    EXPECT_EQ(storedWhileOpen, QStringList{QStringLiteral("Louvre")});
}

// ---- Names -------------------------------------------------------------------------------------------------------

struct TNameCase {
    // This becomes part of the test's name, so it must be unique and consist of letters, digits
    // and underscores only.
    const char* Name;
    // Any text other than the first two runs the in-place edit.
    const char* How;      // "rename", "edit" or "inplace"
    const char* NewName;  // for "Beach"'s row
    // The in-place edit has a shorter message than the rename command and the nested editor, so
    // each case carries its own text.
    const char* Message;
};

class LabelEditorNames : public LabelEditorTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(LabelEditorNames, ARefusedNameIsReportedAndTheOldNameKept)
{
    const TNameCase& c = GetParam();
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    UserLabel(QStringLiteral("Beach"), trips->GUID());
    UserLabel(QStringLiteral("Paris"), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    QTreeWidgetItem* row = Select(dialog, QStringLiteral("Beach"));
    row->setSelected(true);
    const QString how = QLatin1String(c.How);
    const QString name = QString::fromUtf8(c.NewName);
    if (how == QLatin1String("rename")) {
        Dialogs.Type(name);
        List(dialog)->RenameItem();
    } else if (how == QLatin1String("edit")) {
        List(dialog)->ExecCatalogItem = [&](TdlgCatalogItem* Nested) {
            Nested->show();
            Nested->fraCatalogItem1->dfPropName->setText(name);
            Nested->hide();
            // The hook reports acceptance without going through the nested dialog's own closing,
            // so it is the list that must check the name after the nested editor returns.
            return int(QDialog::Accepted);
        };
        List(dialog)->EditItem();
    } else {
        EditInPlace(dialog, row, name);
    }
    // Exactly one message is expected; a name refused twice, once by the editor and once by the
    // list, would show here.
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.Message)});
    // The old name must survive in three places: the row, the dialog's copy and the file. Direct
    // storing is on, so a name that slipped through would be in the file as well.
    EXPECT_EQ(RowNames(dialog), (QStringList{QStringLiteral("Beach"), QStringLiteral("Paris")}));
    EXPECT_EQ(PropNames(dialog->Prop()->SubProps()), RowNames(dialog));
    EXPECT_EQ(StoredNames(trips->GUID()), RowNames(dialog));
}

// "paris" and "PARIS" are refused beside Paris, so siblings are compared without regard to case. A
// name of spaces counts as blank. Confirming the in-place editor with the unchanged name Beach is
// refused too, so the check there does not leave out the row itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelEditorNames,
    ::testing::Values(TNameCase{"InPlaceOwnName", "inplace", "Beach", "Invalid name specified."},
                      TNameCase{"InPlaceSibling", "inplace", "paris", "Invalid name specified."},
                      TNameCase{"InPlaceBlank", "inplace", "  ", "Invalid name specified."},
                      TNameCase{"RenameSibling", "rename", "Paris", "Invalid or duplicate name specified."},
                      TNameCase{"RenameBlank", "rename", "", "Invalid or duplicate name specified."},
                      TNameCase{"EditSibling", "edit", "PARIS", "Invalid or duplicate name specified."},
                      TNameCase{"EditBlank", "edit", " ", "Invalid or duplicate name specified."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LabelEditorTest, AcceptedNamesAreStoredAndAnEditTakesOverTheEditedLabel)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    UserLabel(QStringLiteral("Beach"), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    // The in-place edit stores by itself under direct storing; no further command is given before
    // the file is read.
    EditInPlace(dialog, Select(dialog, QStringLiteral("Beach")), QStringLiteral("Shore"));
    EXPECT_EQ(StoredNames(trips->GUID()), QStringList{QStringLiteral("Shore")});
    Select(dialog, QStringLiteral("Shore"))->setSelected(true);
    List(dialog)->ExecCatalogItem = [&](TdlgCatalogItem* Nested) {
        Nested->show();
        // The changes come after show, because showing fills the fields from the label and would
        // overwrite them.
        Nested->fraCatalogItem1->dfPropName->setText(QStringLiteral("Coast"));
        // The click turns the label's quick flag on, which the query for Quick below finds as 1.
        // So an accepted edit carries over more than the name.
        Nested->fraCatalogItem1->CheckBox1->click();
        Nested->hide();
        return int(QDialog::Accepted);
    };
    List(dialog)->EditItem();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredNames(trips->GUID()), QStringList{QStringLiteral("Coast")});
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT Quick FROM kvProp WHERE PropName = 'Coast'")), QStringLiteral("1"));
    EXPECT_EQ(RowNames(dialog), QStringList{QStringLiteral("Coast")});
}

TEST_F(LabelEditorTest, CommandsFollowTheSelectionTheFocusAndTheEditing)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    UserLabel(QStringLiteral("Beach"), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    // A widget has the keyboard focus only in the active window, and the states below depend on
    // the focus.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    TfraCatalogItems* list = List(dialog);
    const auto states = [&] {
        // The update is called directly, so the states are current without waiting for the event
        // loop.
        list->UpdateActions();
        QString text;
        for (QAction* action : {list->actNewProp, list->actEditProp, list->actRenameProp, list->actDeleteProp,
                                list->actBackupToCD})
            text += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        // The shortcut itself comes and goes with the focus. "10000 Ins" reads: only New is
        // enabled, and the Insert key triggers it.
        return text + (list->actNewProp->shortcut().isEmpty() ? QStringLiteral(" -") : QStringLiteral(" Ins"));
    };
    // New, Edit, Rename, Delete, Backup; then whether Ins reaches New.
    EXPECT_EQ(states(), QStringLiteral("10000 -"));  // the name has the focus
    Rows(dialog)->setFocus();
    EXPECT_EQ(states(), QStringLiteral("10000 Ins"));
    Select(dialog, QStringLiteral("Beach"))->setSelected(true);
    // With one row selected all five commands are available; New does not depend on the selection.
    EXPECT_EQ(states(), QStringLiteral("11111 Ins"));
    Rows(dialog)->editItem(Rows(dialog)->topLevelItem(0), 0);
    // The digits of Rename, Delete and Backup are cut out: "10", three digits and " -" become "10
    // -". What is checked is that New stays enabled, Edit does not, and Ins no longer reaches New
    // while a name is being edited.
    EXPECT_EQ(states().left(2) + states().mid(5), QStringLiteral("10 -"));
    // The dialog goes with the edit still open (at the end of the test): the edit is dropped, not stored into
    // the label the dialog has freed.
}

// ---- Reordering ------------------------------------------------------------------------------------------------

struct TMoveCase {
    // This becomes the end of the test's name, so it must be unique and free of blanks and
    // punctuation.
    const char* Name;
    int Key;  // 0: a drop on the last row
    QStringList Expected;
};

class LabelEditorMoves : public LabelEditorTest, public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(LabelEditorMoves, TheMovedRowTakesTheTargetsPlaceAndTheLabelsFollow)
{
    const TMoveCase& c = GetParam();
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    for (const char* name : {"A", "B", "C", "D"}) UserLabel(QLatin1String(name), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    QTreeWidget* rows = Rows(dialog);
    QTreeWidgetItem* a = Select(dialog, QStringLiteral("A"));
    // The move applies to the selected row, so A is both the focused and the only selected one.
    a->setSelected(true);
    if (c.Key) {
        QTest::keyClick(rows, Qt::Key(c.Key), Qt::ControlModifier);
    } else {
        QMimeData data;
        data.setData(QStringLiteral("application/x-brisval-label-row"), QByteArray());
        // The rectangle is in the viewport's coordinates, which is why both events go to the
        // viewport and not to the tree itself. Index 3 is the row D.
        const QPoint at = rows->visualItemRect(rows->topLevelItem(3)).center();
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows->viewport(), &enter);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows->viewport(), &drop);
        // The list must accept the drop itself; sending the event does not prove that anything
        // handled it.
        EXPECT_TRUE(drop.isAccepted());
    }
    // The moved row ends at the index the target had. Dropped on D at index 3, A leaves B, C, D
    // and goes in at 3, which gives B, C, D, A. Inserting before the target would give B, C, A, D
    // instead.
    EXPECT_EQ(RowNames(dialog), c.Expected);
    EXPECT_EQ(PropNames(dialog->Prop()->SubProps()), c.Expected);
    // The selection must stay with the moved row and must not fall to whatever row now stands at
    // its old index.
    ASSERT_EQ(rows->selectedItems().size(), 1);
    EXPECT_EQ(rows->selectedItems().first()->text(0), QStringLiteral("A"));
    // The selected label is found from the row, so this fails if the rows moved and the labels
    // behind them did not.
    EXPECT_EQ(List(dialog)->SelectedProp()->PropName, QStringLiteral("A"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelEditorMoves,
    ::testing::Values(TMoveCase{"CtrlDown", Qt::Key_Down, {"B", "A", "C", "D"}},
                      TMoveCase{"CtrlEnd", Qt::Key_End, {"B", "C", "D", "A"}},
                      TMoveCase{"Drop", 0, {"B", "C", "D", "A"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LabelEditorTest, CtrlWithAMovingKeyMovesNothingWhileSeveralRowsAreSelected)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    for (const char* name : {"A", "B", "C"}) UserLabel(QLatin1String(name), trips->GUID());
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    Select(dialog, QStringLiteral("A"))->setSelected(true);
    // B joins the selection while A stays selected, so there is no single row to move. A move of A
    // alone would show below as B, A, C.
    Rows(dialog)->topLevelItem(1)->setSelected(true);
    QTest::keyClick(Rows(dialog), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(RowNames(dialog), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// ---- Check boxes ---------------------------------------------------------------------------------------------

TEST_F(LabelEditorTest, CheckBoxesLinkAndUnlinkTheItemOnlyWhenTheUserChangesThem)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), trips->GUID());
    TCatalogItemProp* louvre = UserLabel(QStringLiteral("Louvre"), paris->GUID());
    TCatalogItemProp* rome = UserLabel(QStringLiteral("Rome"), trips->GUID());
    TCatalogItem* item = Added(Jpeg(QStringLiteral("photo.jpg")));
    // The item is linked to Louvre, which lies below Paris, and to Rome, but not to Paris itself.
    Catalog->AddPropToItem(item, louvre, false, false);
    Catalog->AddPropToItem(item, rome, false, false);
    // This picture of all links is compared again after the editor has opened. Filling the rows
    // sets check states too, and in Qt that raises the same signal as a user's click, so the fill
    // must not be taken for a change.
    const QStringList before = Raw->Rows(QStringLiteral("SELECT CatalogItemGUID, GUID FROM kvCatalogItemDefinition ORDER BY 1, 2"));

    // Without an item: no check boxes.
    TdlgCatalogItem* plain = Editor(trips, Places(), false);
    EXPECT_FALSE(Rows(plain)->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());

    // Direct storing is off here, yet the links below are found in the file at once. The check
    // boxes write to the catalogue whatever the storing flag says.
    TdlgCatalogItem* dialog = Editor(trips, Places(), false, item);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT CatalogItemGUID, GUID FROM kvCatalogItemDefinition ORDER BY 1, 2")), before);
    QTreeWidgetItem* parisRow = Select(dialog, QStringLiteral("Paris"));
    QTreeWidgetItem* romeRow = Select(dialog, QStringLiteral("Rome"));
    // Paris is unchecked although the item hangs on Louvre below it: the box stands for the
    // label's own link only.
    EXPECT_EQ(parisRow->checkState(0), Qt::Unchecked);
    EXPECT_EQ(romeRow->checkState(0), Qt::Checked);

    parisRow->setCheckState(0, Qt::Checked);
    QStringList expected = {louvre->GUID(), paris->GUID(), rome->GUID()};
    // UserLinks orders by GUID, which has nothing to do with the names or with the order in which
    // the labels were made, so the expected list is sorted the same way.
    expected.sort();
    // Checking Paris adds its link and leaves the one to Louvre in place.
    EXPECT_EQ(UserLinks(item), expected);
    parisRow->setCheckState(0, Qt::Unchecked);
    // Unchecking Paris takes the link to Louvre along as well: of Louvre, Paris and Rome only Rome
    // is left.
    EXPECT_EQ(UserLinks(item), QStringList{rome->GUID()});
    romeRow->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(UserLinks(item).isEmpty());
    EXPECT_EQ(romeRow->checkState(0), Qt::Unchecked);
}

TEST_F(LabelEditorTest, RowsShowTheSubLabelAndImageCountsTheCatalogueHolds)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), trips->GUID());
    TCatalogItemProp* louvre = UserLabel(QStringLiteral("Louvre"), paris->GUID());
    UserLabel(QStringLiteral("Orsay"), paris->GUID());
    UserLabel(QStringLiteral("Rome"), trips->GUID());
    TCatalogItem* both = Added(Jpeg(QStringLiteral("both.jpg")));
    Catalog->AddPropToItem(both, paris, false, false);
    // This image hangs on Paris and on Louvre below it. Together with louvre.jpg that makes three
    // links but two images, so Paris must show 2.
    Catalog->AddPropToItem(both, louvre, false, false);
    Catalog->AddPropToItem(Added(Jpeg(QStringLiteral("louvre.jpg"))), louvre, false, false);
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    QStringList shown;
    for (int i = 0; i < Rows(dialog)->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = Rows(dialog)->topLevelItem(i);
        // The columns are joined with a bar because the sqlite3 shell separates them so by
        // default, which lets both lists be compared as they are.
        shown << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
    }
    // Each label's children, and the items of the label and of every label below it, each once.
    const QStringList counted = ShellRows(QStringLiteral(
        "SELECT p.PropName, (SELECT count(*) FROM kvProp c WHERE c.ParentGUID = p.GUID), "
        "(WITH RECURSIVE t(g) AS (SELECT p.GUID UNION SELECT k.GUID FROM kvProp k JOIN t ON k.ParentGUID = t.g) "
        "SELECT count(DISTINCT d.CatalogItemGUID) FROM kvCatalogItemDefinition d JOIN t ON d.GUID = t.g) "
        "FROM kvProp p WHERE p.ParentGUID = '%1' ORDER BY p.PropName;").arg(trips->GUID()));
    EXPECT_EQ(shown, counted);
    // The fixed values guard against both lists being wrong in the same way, or both being empty.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Paris|2|2"), QStringLiteral("Rome|0|0")}));
    // The editor's own label counts like its rows: no image is linked to Trips itself, and the two
    // come from below it.
    EXPECT_EQ(dialog->fraCatalogItem1->lblImages->text(), QStringLiteral("2 Image(s)"));
}

// ---- The Images page -------------------------------------------------------------------------------------------

TEST_F(LabelEditorTest, TheImagesPageIsReadOncePerFillAndDeletingRowsLeavesTheCatalogue)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), trips->GUID());
    QList<TCatalogItem*> items;
    for (int i = 0; i < 3; ++i) {
        items << Added(Jpeg(QStringLiteral("p%1.jpg").arg(i)));
        // The first two images go to Trips and the third to Paris, so the page must also gather
        // the images of the labels below.
        Catalog->AddPropToItem(items.last(), i == 2 ? paris : trips, false, false);
    }
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    TfraCatalogItem* frame = dialog->fraCatalogItem1;
    QTreeWidget* images = frame->fraCatalogImage1->lvImages;
    EXPECT_EQ(frame->lblImages->text(), QStringLiteral("3 Image(s)"));
    // The count is known as soon as the editor is filled, while the rows are read only when the
    // page is first shown.
    EXPECT_EQ(images->topLevelItemCount(), 0);

    frame->PageControl1->setCurrentWidget(frame->tsPhotos);
    ASSERT_EQ(images->topLevelItemCount(), 3);
    // Another image of the label after the page was read: switching pages keeps the list.
    Catalog->AddPropToItem(Added(Jpeg(QStringLiteral("late.jpg"))), trips, false, false);
    frame->PageControl1->setCurrentWidget(frame->tsSubItems);
    frame->PageControl1->setCurrentWidget(frame->tsPhotos);
    EXPECT_EQ(images->topLevelItemCount(), 3);

    const QString rowsBefore = Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItem"));
    const QString linksBefore = Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition"));
    images->topLevelItem(0)->setSelected(true);
    // The two rows are not adjacent: once row 0 is gone, the other one stands at 1 and no longer
    // at 2. Removing by indexes noted beforehand would miss it.
    images->topLevelItem(2)->setSelected(true);
    Dialogs.Press(mbCancel);
    frame->fraCatalogImage1->DeleteSelected();
    // The refused question leaves all rows. The selection remains as well, since the next call
    // asks about the same 2 files.
    EXPECT_EQ(images->topLevelItemCount(), 3);
    Dialogs.Press(mbOK);
    frame->fraCatalogImage1->DeleteSelected();
    EXPECT_EQ(Messages(), QStringList(2, QStringLiteral("Are you sure to remove the selected 2 files from this list?")));
    EXPECT_EQ(images->topLevelItemCount(), 1);
    EXPECT_EQ(frame->Images()->Count(), 1);
    EXPECT_EQ(frame->lblImages->text(), QStringLiteral("1 Image(s)"));
    // Removing rows shortens the list in the editor only; both the images and their links stay in
    // the catalogue.
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), rowsBefore);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition")), linksBefore);

    // Filling again reads the page again.
    frame->Fill();
    // The three first images and late.jpg make four. The two removed rows are back because their
    // links were never touched.
    EXPECT_EQ(images->topLevelItemCount(), 4);
}

TEST_F(LabelEditorTest, PreviewOpensTheFileAndReportsAMissingOne)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    const QString kept = Jpeg(QStringLiteral("kept.jpg"));
    const QString gone = Jpeg(QStringLiteral("gone.jpg"));
    for (const QString& file : {kept, gone}) Catalog->AddPropToItem(Added(file), trips, false, false);
    // The file is deleted after it was catalogued, so the catalogue still lists an image whose
    // file is gone.
    ASSERT_TRUE(QFile::remove(gone));
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    TfraCatalogImage* frame = dialog->fraCatalogItem1->fraCatalogImage1;
    QStringList opened;
    // The hook notes the file and reports success, so no viewer is started.
    frame->OpenFile = [&](const QString& File) {
        opened << File;
        return true;
    };
    dialog->fraCatalogItem1->PageControl1->setCurrentWidget(dialog->fraCatalogItem1->tsPhotos);
    // Each row is previewed on its own, so the result does not depend on the order in which the
    // images are listed.
    for (int i = 0; i < frame->lvImages->topLevelItemCount(); ++i) {
        frame->lvImages->clearSelection();
        frame->lvImages->topLevelItem(i)->setSelected(true);
        frame->Preview();
    }
    // The missing file never gets as far as the opener; it is only reported.
    EXPECT_EQ(opened, QStringList{kept});
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("File %1 not found.").arg(gone)});
}

// ---- Cancel --------------------------------------------------------------------------------------------------

TEST_F(LabelEditorTest, CancelAsksOnlyAfterTheSubLabelsChangedAndItsAnswerCanBeSuppressed)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    const QString question = QStringLiteral("This will undo all changes you've made. Are you sure to cancel?");

    TdlgCatalogItem* unchanged = Editor(trips, Places(), false);
    // Nothing was changed, so the dialog closes without a question.
    unchanged->reject();
    EXPECT_FALSE(unchanged->isVisible());
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());

    TdlgCatalogItem* dialog = Editor(trips, Places(), false);
    Dialogs.Type(QStringLiteral("New"));
    List(dialog)->NewItem();
    Dialogs.Press(mbCancel);
    dialog->reject();
    // Cancel as the answer refuses the cancelling, so the editor stays open with its changes.
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("CancelCatItemProp"));
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Message, question);
    // OK, with "do not show this again" ticked: it closes, and the next time closes without asking.
    Dialogs.Press(mbOK, true);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    TdlgCatalogItem* again = Editor(trips, Places(), false);
    Dialogs.Type(QStringLiteral("Other"));
    List(again)->NewItem();
    again->reject();
    EXPECT_FALSE(again->isVisible());
    // Three attempts were made to leave a changed editor, but there are only two questions: the
    // ticked answer to the second one covers the third.
    EXPECT_EQ(Dialogs.AskOnceRequests.size(), 2u);
    // Neither New nor Other was ever stored, as both were made in copies that were given up.
    EXPECT_TRUE(StoredNames(trips->GUID()).isEmpty());
}

// ---- Cleanup ---------------------------------------------------------------------------------------------------

TEST_F(LabelEditorTest, CleanupIsTheAdministratorsAndRemovesVanishedFilesAndEmptyLabels)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    UserLabel(QStringLiteral("Empty"), trips->GUID());
    for (const char* name : {"kept.jpg", "gone1.jpg", "gone2.jpg"})
        Catalog->AddPropToItem(Added(Jpeg(QLatin1String(name))), trips, false, false);
    ASSERT_TRUE(QFile::remove(Files + QStringLiteral("/gone1.jpg")));
    ASSERT_TRUE(QFile::remove(Files + QStringLiteral("/gone2.jpg")));
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    TfraCatalogItems* list = List(dialog);
    list->UpdateActions();
    EXPECT_TRUE(list->actCleanUp->isEnabled());
    const QString admin = CurrentUser()->GUID();
    // Any other GUID makes the current user an ordinary one, for whom Cleanup is disabled. The
    // user object outlives this check, so the GUID is put back below.
    CurrentUser()->SetGUID(TOMService::NewGUID());
    list->UpdateActions();
    EXPECT_FALSE(list->actCleanUp->isEnabled());
    CurrentUser()->SetGUID(admin);
    // The action must be enabled again before it is used, because triggering a disabled QAction
    // does nothing.
    list->UpdateActions();

    Raw.reset();  // compaction holds the file alone
    // The answers are used up in order: No ends the first run, and the three Yes carry the second
    // run to its end.
    Dialogs.Press(mbNo);
    list->actCleanUp->trigger();
    Dialogs.Press(mbYes);
    Dialogs.Press(mbYes);
    Dialogs.Press(mbYes);  // the removal of the two images
    list->actCleanUp->trigger();
    // The direct connection was closed for the compaction and is opened again for the queries at
    // the end.
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    // Before anything is removed the question says how many images of which volume.
    const auto question = std::find_if(Dialogs.Requests.begin(), Dialogs.Requests.end(), [](const auto& r) {
        return r.Message.contains(QStringLiteral("Remove these images from the catalog?"));
    });
    // ASSERT is needed here, since the lines below read the message that was found.
    ASSERT_NE(question, Dialogs.Requests.end());
    EXPECT_TRUE(question->Message.contains(QStringLiteral("The files of 2 catalogued images no longer exist:")))
        << question->Message.toStdString();
    // The volume's name is left open, as it depends on where the test's files lie.
    EXPECT_TRUE(question->Message.contains(QStringLiteral("2 images on the volume "))) << question->Message.toStdString();
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("CatCleanUp"));
    // The one removed label is Empty. Trips stays because kept.jpg still hangs on it.
    EXPECT_EQ(Messages().last(),
              QStringLiteral("Finished cleaning the catalog. 2 images were removed. 1 Label items were removed."));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName FROM kvCatalogItem")), QStringList{Files + QStringLiteral("/kept.jpg")});
    EXPECT_EQ(StoredNames(trips->GUID()), QStringList());
}

// ---- Backup ----------------------------------------------------------------------------------------------------

struct TBackupCase {
    const char* Name;
    const char* Label;
    // The folder expected for the label's own files; the sub-label's folder is formed from it by
    // adding "\Beach".
    const char* Folder;
};

class LabelEditorBackup : public LabelEditorTest, public ::testing::WithParamInterface<TBackupCase> {};

TEST_P(LabelEditorBackup, TheLabelsFilesGoUnderItsCleanedNameAndTheSubLabelsBelow)
{
    const TBackupCase& c = GetParam();
    TCatalogItemProp* places = UserLabel(QStringLiteral("Holidays"), Places());
    TCatalogItemProp* holiday = UserLabel(QString::fromUtf8(c.Label), places->GUID());
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), holiday->GUID());
    TCatalogItem* h = Added(Jpeg(QStringLiteral("h.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    // This image carries no label of the test, so it must not turn up among the files to burn.
    Added(Jpeg(QStringLiteral("other.jpg")));
    Catalog->AddPropToItem(h, holiday, false, false);
    Catalog->AddPropToItem(b, beach, false, false);
    for (TCatalogItem* item : {h, b}) TCatalogItems::CopyItemTo(item, Catalog->CatalogItems(), false);
    const QString model = Files + QStringLiteral("/catalog.model");
    // The model file is never created here. Only its name is needed, as it is expected at the end
    // of the list.
    Catalog->ModelFileName = model;

    TdlgCatalogItem* dialog = Editor(places, Places(), true);
    Select(dialog, QString::fromUtf8(c.Label))->setSelected(true);
    QStringList entries;
    // The hook sees the burner with its file list ready and reads it there, as "folder|file". It
    // then returns Rejected, so nothing is burned.
    List(dialog)->ExecBurner = [&](TdlgBurner* Burner) {
        TBurnFiles* files = Burner->BurnFiles();
        for (int i = 0; i < files->Count(); ++i)
            entries << files->Items(i)->TargetFolder() + QLatin1Char('|') + files->Items(i)->FileName();
        return int(QDialog::Rejected);
    };
    List(dialog)->BackupToCD();
    const QString folder = QString::fromUtf8(c.Folder);
    // For the label a/b:c the list reads a_b_c with h.jpg, a_b_c\Beach with b.jpg, and last the
    // model file with no target folder. The label's own files come before those of its sub-labels.
    EXPECT_EQ(entries, (QStringList{folder + QLatin1Char('|') + h->FileName,
                                    folder + QStringLiteral("\\Beach|") + b->FileName, QLatin1Char('|') + model}));
}

// A slash or a colon cannot stand in a folder name, so each becomes an underscore. The Invalid
// case shows the fixed name used in place of the label's.
INSTANTIATE_TEST_SUITE_P(Cases, LabelEditorBackup,
                         ::testing::Values(TBackupCase{"Plain", "Holiday", "Holiday"},
                                           TBackupCase{"Cleaned", "a/b:c", "a_b_c"},
                                           TBackupCase{"Invalid", "", "CatalogItem"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Names shown literally and labels in a circle ----------------------------------------------------------------

TEST_F(LabelEditorTest, NamesShowLiterallyInRowsPathsAndQuestions)
{
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    // Each name has a trap: Qt takes & for a shortcut mark in many widgets, text like <b> can be
    // taken for rich text, quotes can upset a query, and 255 characters test the length.
    const QStringList names = {QString(255, QLatin1Char('n')), QStringLiteral("&"), QStringLiteral("<b>x</b>"),
                               QStringLiteral("\"quoted\" 'too'")};
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    // The chooser's list gets its own copies, so it does not share the catalogue's labels.
    for (const QString& name : names) found->Add()->Assign(UserLabel(name, trips->GUID()));
    TdlgCatalogItem* dialog = Editor(trips, Places(), true);
    QStringList sorted = names;
    // Both sides are sorted the same way, since this test is about the texts in the rows and not
    // about their order.
    sorted.sort(Qt::CaseInsensitive);
    QStringList rows = RowNames(dialog);
    rows.sort(Qt::CaseInsensitive);
    EXPECT_EQ(rows, sorted);

    Select(dialog, QStringLiteral("<b>x</b>"))->setSelected(true);
    Dialogs.Press(mbNo);
    List(dialog)->DeleteItem();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Are you sure to delete item <b>x</b>?")});

    TdlgSelectCatalogProp select;
    select.Catalog = Catalog.get();
    // The chooser only borrows the list. It is declared before the dialog and so is destroyed
    // after it.
    select.Props = found.get();
    select.FillList();
    QStringList paths;
    for (int i = 0; i < select.lbProps->count(); ++i) paths << select.lbProps->item(i)->text();
    QStringList expected;
    for (const QString& name : sorted) expected << QStringLiteral("Places :: Trips :: ") + name;
    EXPECT_EQ(paths, expected);
}

TEST_F(LabelEditorTest, ALabelWhoseParentsRunInACircleOpensAndLists)
{
    TCatalogItemProp* a = UserLabel(QStringLiteral("A"), Places());
    TCatalogItemProp* b = UserLabel(QStringLiteral("B"), a->GUID());
    UserLabel(QStringLiteral("C"), b->GUID());
    // A lies below Places, B below A and C below B. This makes B the parent of A, so that going up
    // from A leads to B and back to A without ever reaching a category. The change is written
    // straight to the database.
    ASSERT_TRUE(Raw->Exec(QStringLiteral("UPDATE kvProp SET ParentGUID = '%1' WHERE GUID = '%2'").arg(b->GUID(), a->GUID())));
    TdlgCatalogItem* dialog = Editor(a, b->GUID(), true);
    // Opening has to come to an end here: a walk through the parents or the sub-labels that did
    // not notice the circle would never return.
    EXPECT_EQ(RowNames(dialog), QStringList{QStringLiteral("B")});
    Select(dialog, QStringLiteral("B"))->setSelected(true);
    List(dialog)->ExecCatalogItem = [&](TdlgCatalogItem* Nested) {
        Nested->show();
        // Below B are both its real child C and A, which closes the circle. The check is EXPECT
        // because the hook returns a value.
        EXPECT_EQ(RowNames(Nested), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        Nested->hide();
        return int(QDialog::Rejected);
    };
    List(dialog)->EditItem();
}

// ---- The find, choose and details dialogs ------------------------------------------------------------------------

TEST_F(LabelEditorTest, TheFindDialogMapsItsEntriesToTheSearchCodes)
{
    TdlgFindText dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find..."));
    EXPECT_EQ(dialog.cmbStyle->currentText(), QStringLiteral("Contains"));
    const struct {
        int Code;
        const char* Entry;
    } cases[] = {{2, "Contains"}, {4, "Starts With"}, {6, "Ends With"}, {0, "Equals"}};
    for (const auto& c : cases) {
        dialog.SetSearchStyle(c.Code);
        EXPECT_EQ(dialog.cmbStyle->currentText(), QLatin1String(c.Entry));
        // Reading the code back covers the other direction too: the entry chosen for code 4,
        // "Starts With", must again give 4. The codes are not the positions in the box.
        EXPECT_EQ(dialog.GetSearchStyle(), c.Code);
    }
    dialog.SetSearchStyle(2);
    dialog.SetSearchStyle(5);
    // No entry has the code 5, so the earlier choice stays; 2 is set first to make that visible.
    EXPECT_EQ(dialog.GetSearchStyle(), 2);
    dialog.SetSearchText(QStringLiteral("par"));
    EXPECT_EQ(dialog.GetSearchText(), QStringLiteral("par"));
}

TEST_F(LabelEditorTest, TheChooserListsByPathAndADoubleClickReturnsTheLabel)
{
    TCatalogItemProp* places = UserLabel(QStringLiteral("Beach"), catalog_guids::Places);
    // Both labels are called Beach, so only the path in front of the name tells them apart.
    TCatalogItemProp* keywords = UserLabel(QStringLiteral("Beach"), catalog_guids::Keywords);
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    found->Add()->Assign(places);
    // Places goes in first, but the chooser sorts by path and lists Keywords first. Row 0 is
    // therefore the label at index 1.
    found->Add()->Assign(keywords);

    TdlgSelectCatalogProp dialog;
    // Without a list the chooser has nothing selected and gives null, so callers must allow for
    // that.
    EXPECT_EQ(dialog.SelectedProp(), nullptr);
    dialog.Catalog = Catalog.get();
    dialog.Props = found.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.lbProps->count(), 2);
    EXPECT_EQ(dialog.lbProps->item(0)->text(), QStringLiteral("Keywords :: Beach"));
    EXPECT_EQ(dialog.lbProps->item(1)->text(), QStringLiteral("Places :: Beach"));
    // The first row is selected as soon as the chooser is shown. The label is found through the
    // row's own link to it; taking the row number as the index would give Items(0).
    EXPECT_EQ(dialog.SelectedProp(), found->Items(1));
    const QRect row = dialog.lbProps->visualItemRect(dialog.lbProps->item(0));
    // What a double click sends: a press, then the double click (which QTest sends alone).
    QTest::mousePress(dialog.lbProps->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(dialog.lbProps->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The double click alone accepts the dialog, without the OK button.
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.SelectedProp(), found->Items(1));
    EXPECT_EQ(dialog.SelectedProp()->GUID(), keywords->GUID());

    // Props is left unset, and showing the chooser must cope with that.
    TdlgSelectCatalogProp empty;
    empty.Catalog = Catalog.get();
    empty.show();
    EXPECT_EQ(empty.lbProps->count(), 0);
    EXPECT_EQ(empty.SelectedProp(), nullptr);
}

TEST_F(LabelEditorTest, TheDetailsDialogEditsTheCategorysNameAndPrivateFlag)
{
    TdlgCatalogProps dialog;
    dialog.Props()->SetName(QStringLiteral("Persons"));
    dialog.Props()->IsPrivate = false;
    dialog.show();
    EXPECT_EQ(dialog.dfName->text(), QStringLiteral("Persons"));
    EXPECT_FALSE(dialog.cbPrivate->isChecked());
    dialog.dfName->setText(QStringLiteral("People & <Friends>"));
    dialog.cbPrivate->click();
    // No button was pressed: the field writes each change to the dialog's properties at once. The
    // & and the angle brackets come through unchanged.
    EXPECT_EQ(dialog.Props()->Name(), QStringLiteral("People & <Friends>"));
    EXPECT_TRUE(dialog.Props()->IsPrivate);
    dialog.cbPrivate->click();
    EXPECT_FALSE(dialog.Props()->IsPrivate);
}

// ---- Screenshots (under shell.Xvfb) ------------------------------------------------------------------------------

class LabelScreenshots : public LabelEditorTest {};

TEST_F(LabelScreenshots, EditorPagesAndDialogs)
{
    // The pictures are made only on request; an ordinary run skips this test and does not count it
    // as failed.
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), Places());
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), trips->GUID());
    UserLabel(QStringLiteral("Louvre"), paris->GUID());
    UserLabel(QStringLiteral("Rome"), trips->GUID());
    TCatalogItem* item = Added(Jpeg(QStringLiteral("photo.jpg")));
    Catalog->AddPropToItem(item, paris, false, false);
    for (const char* name : {"beach.jpg", "dunes.jpg"}) {
        TCatalogItem* other = Added(Jpeg(QLatin1String(name)));
        Catalog->AddPropToItem(other, trips, false, false);
    }
    // The item is passed so that the rows show their check boxes, with Paris checked.
    TdlgCatalogItem* dialog = Editor(trips, Places(), true, item);
    SaveScreen(QStringLiteral("label-editor-subitems.png"));
    dialog->fraCatalogItem1->PageControl1->setCurrentWidget(dialog->fraCatalogItem1->tsPhotos);
    SaveScreen(QStringLiteral("label-editor-images.png"));
    // Each window is hidden before the next picture, so that it does not appear in it.
    dialog->hide();

    TdlgFindText find;
    find.SetSearchText(QStringLiteral("par"));
    find.show();
    SaveScreen(QStringLiteral("label-find.png"));
    find.hide();

    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    found->Add()->Assign(paris);
    // A second Paris under Keywords gives the chooser two rows that differ only in their path.
    found->Add()->Assign(UserLabel(QStringLiteral("Paris"), catalog_guids::Keywords));
    TdlgSelectCatalogProp select;
    select.Catalog = Catalog.get();
    select.Props = found.get();
    select.show();
    SaveScreen(QStringLiteral("label-select.png"));
    select.hide();

    TdlgCatalogProps details;
    details.Props()->SetName(QStringLiteral("Places"));
    details.show();
    SaveScreen(QStringLiteral("label-details.png"));
    details.hide();
}

}  // namespace
}  // namespace brs::test
