/*
 * Checks that TranslateForm rewrites the texts of a whole widget tree for the current language and
 * can bring the designed texts back. A test builds a TSampleForm, picks a language with
 * SwitchLanguage, runs TranslateForm on the form and compares what the widgets then show. The
 * fixture binds the text domain to the test locale folder while a test runs. Texts reads the
 * form's strings in the one order that Designed and Translated share.
 */
#include "foundation/settings/omPublic_translate.h"
#include "foundation/gui/omPublic_translateform.h"

#include "testing/TestPrinters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A form with a label, buttons, a menu with an action, combos, tabs, a group box and hints.
struct TSampleForm {
    TSampleForm()
    {
        Form.setWindowTitle("Settings");
        auto* layout = new QVBoxLayout(&Form);
        Menus = new QMenuBar(&Form);
        FileMenu = Menus->addMenu("&File");
        OpenAction = FileMenu->addAction("Open");
        OpenAction->setStatusTip("Show the picture");
        Label = new QLabel("Hello", &Form);
        Button = new QPushButton("Open", &Form);
        Button->setToolTip("Show the picture");
        Combo = new QComboBox(&Form);
        Combo->addItems({"Large", "Small", "Medium"});
        History = new QComboBox(&Form);
        History->setEditable(true);
        History->addItem("Large");
        Group = new QGroupBox("Settings", &Form);
        Tabs = new QTabWidget(&Form);
        // The pages are made without a parent; addTab hands them to the tab widget, which deletes
        // them with itself.
        Tabs->addTab(new QWidget, "Settings");
        Tabs->addTab(new QWidget, "Hello");
        Edit = new QLineEdit(&Form);
        Edit->setText("Hello");  // user data, never translated
        Edit->setPlaceholderText("Small");
        for (QWidget* w : std::initializer_list<QWidget*>{Label, Button, Combo, History, Group, Tabs, Edit})
            layout->addWidget(w);
    }
    // The lists are compared index by index, so a text added here needs an entry at the same place
    // in both Designed and Translated.
    QStringList Texts() const
    {
        return {Form.windowTitle(),  FileMenu->title(),     FileMenu->menuAction()->text(), OpenAction->text(),
                OpenAction->statusTip(), Label->text(),     Button->text(),      Button->toolTip(),
                Combo->itemText(0),   Combo->itemText(1),   Combo->itemText(2),  History->itemText(0),
                Group->title(),       Tabs->tabText(0),     Tabs->tabText(1),    Edit->text(),
                Edit->placeholderText()};
    }
    QWidget Form;
    QMenuBar* Menus;
    QMenu* FileMenu;
    QAction* OpenAction;
    QLabel* Label;
    QPushButton* Button;
    QComboBox* Combo;
    QComboBox* History;
    QGroupBox* Group;
    QTabWidget* Tabs;
    QLineEdit* Edit;
};

const QStringList Designed{"Settings", "&File", "&File", "Open", "Show the picture", "Hello", "Open",
                           "Show the picture", "Large", "Small", "Medium", "Large", "Settings", "Settings",
                           "Hello", "Hello", "Small"};
// Three entries stay as designed: index 10, "Medium", though its neighbours in the same combo
// change; index 11, "Large" in the editable History, while the same word in Combo becomes "LARGE";
// and index 15, the text of Edit, whose placeholder at index 16 is translated.
const QStringList Translated{"SETTINGS", "&FILE", "&FILE", "OPEN", "SHOW THE PICTURE", "HELLO", "OPEN",
                             "SHOW THE PICTURE", "LARGE", "SMALL", "Medium", "Large", "SETTINGS", "SETTINGS",
                             "HELLO", "Hello", "SMALL"};

class FormTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The translation instance is shared by the whole program, so its folder is kept here
        // before the test folder replaces it.
        FFolder = GetTranslationInstance().TextDomainFolder();
        GetTranslationInstance().BindTextDomainFolder(BRS_TEST_LOCALE_DIR);
    }
    void TearDown() override
    {
        // Language and folder outlive the test; without this a later test would start in "xx" or
        // with the test folder.
        SwitchLanguage("__none");
        GetTranslationInstance().BindTextDomainFolder(FFolder);
    }
    QString FFolder;
};

TEST_F(FormTranslation, TranslatesToTheTestLanguageAndBackAsOftenAsSwitched)
{
    TSampleForm sample;
    SwitchLanguage("__none");
    TranslateForm(&sample.Form);
    EXPECT_EQ(sample.Texts(), Designed);
    // The second round starts from texts already translated and restored once, so it fails if the
    // first round lost an original.
    for (int round = 0; round < 2; ++round) {
        SwitchLanguage("xx");
        TranslateForm(&sample.Form);
        EXPECT_EQ(sample.Texts(), Translated) << round;
        TranslateForm(&sample.Form);  // again in the same language: no change
        EXPECT_EQ(sample.Texts(), Translated) << round;
        SwitchLanguage("__none");
        TranslateForm(&sample.Form);
        EXPECT_EQ(sample.Texts(), Designed) << round;
    }
}

TEST_F(FormTranslation, ATextTheProgramChangedIsTheNewOriginal)
{
    TSampleForm sample;
    SwitchLanguage("xx");
    TranslateForm(&sample.Form);
    // The label held "HELLO" and the item "Medium" before these two writes. The next run must take
    // the new texts as originals, and switching back must give "Open" and "Small", not the
    // designed "Hello" and "Medium".
    sample.Label->setText("Open");
    sample.Combo->setItemText(2, "Small");
    TranslateForm(&sample.Form);
    EXPECT_EQ(sample.Label->text(), "OPEN");
    EXPECT_EQ(sample.Combo->itemText(2), "SMALL");
    SwitchLanguage("__none");
    TranslateForm(&sample.Form);
    EXPECT_EQ(sample.Label->text(), "Open");
    EXPECT_EQ(sample.Combo->itemText(2), "Small");
}

TEST_F(FormTranslation, IgnoredPropertiesAndFormsBeingDesignedStayAsWritten)
{
    // The property is called "text" in Qt; the upper case here checks that the name is matched
    // without regard to case.
    IgnoreTranslation(QCheckBox::staticMetaObject, "TEXT");
    TSampleForm sample;
    auto* check = new QCheckBox("Open", &sample.Form);
    SwitchLanguage("xx");
    TranslateForm(&sample.Form);
    EXPECT_EQ(check->text(), "Open");
    EXPECT_EQ(sample.Button->text(), "OPEN");  // a sibling class is still translated

    TSampleForm designed;
    // The language is still "xx", so only this property, set before the call, keeps the form's
    // texts as designed.
    designed.Form.setProperty(DesigningProperty, true);
    TranslateForm(&designed.Form);
    EXPECT_EQ(designed.Texts(), Designed);
    // A null form must be accepted: the step has no expectation beyond returning.
    TranslateForm(nullptr);
}

}  // namespace
}  // namespace brs
