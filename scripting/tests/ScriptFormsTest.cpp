// Designed forms: the form scripter's objects and constants, the form stream and what it may create, the
// design surface's palette and placing, and the template.
#include "ScriptTestSupport.h"

#include "scripting/forms/FormStream.h"
#include "scripting/forms/PaletteControls.h"
#include "scripting/forms/SSEventSaver.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace brs::script::test {
namespace {

using brs::test::TBytes;

// Two panels with two buttons each, and an open dialog.
void BuildPanels(TScriptDesign& design)
{
    // Both panels are made before the first button, so the order of creation differs from the
    // order by depth. A reloaded form has to put Button2 before Panel2, although Button2 was added
    // after it.
    auto* p1 = Add<TPanel>(design, "Panel1");
    auto* p2 = Add<TPanel>(design, "Panel2");
    Add<TButton>(design, "Button1", p1);
    Add<TButton>(design, "Button2", p1);
    Add<TButton>(design, "Button3", p2);
    Add<TButton>(design, "Button4", p2);
    Add<TOpenDialog>(design, "OpenDialog1");
}

// An alias with no members of its own, so that the tests of forms get a suite name apart from the
// design surface's while sharing one fixture.
class ScriptForms : public ScriptFormTest {};

// The design goes through the item's stream first, because the names are checked on the scripter
// of the reloaded copy and not on that of the design built here.
TEST_F(ScriptForms, EachControlAndComponentIsRegisteredOnceByName)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    BuildPanels(*design);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    TkvScripter& s = *loaded->Scripter;
    // Button4.Caption adds nothing: the expected text runs from Button2 straight on to
    // OpenDialog1, so a button that was only given a name has an empty caption after the reload.
    EXPECT_EQ(RunText(s, QStringLiteral("result := Panel1.Name + Button2.Name + Button4.Caption + OpenDialog1.Name")),
              QStringLiteral("Panel1Button2OpenDialog1"));
    // The version is read after the first run, so whatever that run registered is already counted.
    // A further compile with a new source must then leave the number alone.
    const uint64_t version = s.ObjectsVersion();
    s.SetSourceText(QStringLiteral("result := Button3.Name;"));
    s.Compile();
    EXPECT_EQ(s.ObjectsVersion(), version);   // nothing added again
    // The form's own Scripter and EventSaver are registered beside the added controls, so a script
    // can reach them by name too.
    for (const char* name : {"Panel1", "Panel2", "Button1", "Button2", "Button3", "Button4", "OpenDialog1", "Scripter",
                             "EventSaver"})
        EXPECT_TRUE(s.HasObject(QString::fromLatin1(name))) << name;
    // Depth first: Panel1's buttons come before Panel2.
    EXPECT_LT(s.ObjectSlot(QStringLiteral("Button2")), s.ObjectSlot(QStringLiteral("Panel2")));
}

TEST_F(ScriptForms, OnlyAScripterLoadedFromAFormHasTheFormAndTheColours)
{
    // This scripter is made by itself and was never read from a form, so both the colour name and
    // Form are unknown to it. RunText hands the failure back as text that starts with "error:".
    TkvScripter direct;
    EXPECT_TRUE(RunText(direct, QStringLiteral("result := clRed")).startsWith(QStringLiteral("error:")));
    EXPECT_TRUE(RunText(direct, QStringLiteral("result := Form.Name")).startsWith(QStringLiteral("error:")));

    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    BuildPanels(*design);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    TkvScripter& s = *loaded->Scripter;
    // Colours come back as signed 32-bit numbers, so one with the top bit set is negative:
    // $FF000018 is 4278190104, less 4294967296 gives -16777192. clNone and clDefault have that bit
    // clear and stay positive.
    const struct {
        const char* Source;
        const char* Result;
    } cases[] = {
        {"result := clRed", "255"},                       // $0000FF
        {"result := clScrollBar", "-16777216"},            // $FF000000
        {"result := clInfoBk", "-16777192"},               // $FF000018
        {"result := clNone", "536870911"},                 // $1FFFFFFF
        {"result := clDefault", "536870912"},
        {"result := clBtnFace", "-16777201"},              // index 15
        {"result := Form.ControlCount", "2"},
        {"result := Form.Controls(1).Name", "Panel2"},
        {"result := Panel2.Controls(0).Name", "Button3"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunText(s, QString::fromLatin1(c.Source)).toStdString(), c.Result) << c.Source;
    // The form counts only its direct children, the two panels, so 0 and 1 are the valid indexes
    // and 2 is the first one past the end.
    EXPECT_TRUE(RunText(s, QStringLiteral("result := Form.Controls(2).Name")).contains(QStringLiteral("List index out of bounds")));
    // A negative index is refused as well, and the refusal is an exception that the script's own
    // try and except can catch, so the run goes on and gives a result.
    EXPECT_EQ(RunText(s, QStringLiteral("try Panel1.Controls(-1); except result := 'caught'; end;")), QStringLiteral("caught"));
}

TEST_F(ScriptForms, EachFontSetterChangesItsOwnStyle)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    BuildPanels(*design);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    const struct {
        const char* Setter;
        TFontStyle Style;
    } cases[] = {{"SetBold", fsBold}, {"SetItalic", fsItalic}, {"SetUnderline", fsUnderline}};
    // Every round sets the style back to strike-out alone, so no setter sees what the one before
    // it left behind.
    for (const auto& c : cases) {
        TButton* b = nullptr;
        // The button is looked up in the reloaded form, as the scripter there acts on that copy
        // and not on the button of the design.
        for (int i = 0; i < loaded->ComponentCount(); ++i)
            if (loaded->Component(i)->Name() == QStringLiteral("Button1")) b = dynamic_cast<TButton*>(loaded->Component(i));
        ASSERT_TRUE(b);
        // Strike-out is a style none of the three setters handles. A setter that replaced the
        // whole set instead of adding its own member would lose it, and the comparison below would
        // fail.
        b->Font()->SetStyle({fsStrikeOut});
        EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral("Button1.Font.%1(True); result := 1;").arg(QString::fromLatin1(c.Setter))),
                  QStringLiteral("1"));
        EXPECT_EQ(b->Font()->Style, (TFontStyles{fsStrikeOut, c.Style})) << c.Setter;
        // All three flags of the widget's font are compared in each round, so a setter that
        // reached the wrong style fails, as does one that changed the object's font without
        // passing it on to the widget.
        EXPECT_EQ(b->Widget()->font().bold(), c.Style == fsBold);
        EXPECT_EQ(b->Widget()->font().italic(), c.Style == fsItalic);
        EXPECT_EQ(b->Widget()->font().underline(), c.Style == fsUnderline);
        // Passing False must take out only the setter's own style: {strike-out, bold} goes back to
        // {strike-out}, not to an empty set.
        RunText(*loaded->Scripter, QStringLiteral("Button1.Font.%1(False);").arg(QString::fromLatin1(c.Setter)));
        EXPECT_EQ(b->Font()->Style, TFontStyles{fsStrikeOut}) << c.Setter;
    }
}

// Each kind of value gets a sample here: form properties, string lists, an index, a flag, a font
// style, an event binding and the source. They are written to the item, read into a second design
// and compared there.
TEST_F(ScriptForms, AFormComesBackWithItsControlsValuesAndEventBindings)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->SetCaption(QStringLiteral("Hello"));
    design->SetBounds(10, 20, 320, 240);
    auto* memo = Add<TMemo>(*design, "Memo1");
    memo->Lines()->SetList({QStringLiteral("one"), QStringLiteral("two")});
    memo->SetBounds(8, 16, 100, 50);
    auto* list = Add<TListBox>(*design, "ListBox1");
    // The items go in before the index, so that index 1 has a row, "b", to refer to.
    list->Items()->SetList({QStringLiteral("a"), QStringLiteral("b")});
    list->SetItemIndex(1);
    auto* check = Add<TCheckBox>(*design, "CheckBox1");
    check->SetChecked(true);
    check->Font()->SetStyle({fsBold});
    // A binding is held as three names: the component, its event and the routine in the script. No
    // handler is needed at this point, which is why it can be set before the source.
    design->EventSaver->SetBinding(QStringLiteral("CheckBox1"), QStringLiteral("OnClick"), QStringLiteral("Clicked"));
    design->Scripter->SetSourceText(QStringLiteral("procedure Clicked(Sender: TObject); begin end; begin end."));
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    EXPECT_EQ(loaded->Caption(), QStringLiteral("Hello"));
    EXPECT_EQ(loaded->Width(), 320);
    ASSERT_EQ(loaded->ControlCount(), 3);
    // The controls are taken by position, so this also checks that they come back in the order in
    // which they were added. The casts give null for a wrong class, and the assertion below stops
    // the test before such a pointer is used.
    auto* memo2 = dynamic_cast<TMemo*>(loaded->Controls(0));
    auto* list2 = dynamic_cast<TListBox*>(loaded->Controls(1));
    auto* check2 = dynamic_cast<TCheckBox*>(loaded->Controls(2));
    ASSERT_TRUE(memo2 && list2 && check2);
    EXPECT_EQ(memo2->Lines()->List(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(QRect(memo2->Left(), memo2->Top(), memo2->Width(), memo2->Height()), QRect(8, 16, 100, 50));
    EXPECT_EQ(list2->ItemIndex(), 1);
    EXPECT_TRUE(check2->Checked());
    EXPECT_EQ(check2->Font()->Style, TFontStyles{fsBold});
    EXPECT_EQ(loaded->EventSaver->Binding(QStringLiteral("CheckBox1"), QStringLiteral("OnClick")), QStringLiteral("Clicked"));
    EXPECT_EQ(loaded->Scripter->SourceText(), design->Scripter->SourceText());
    // Loading brings back the binding as names; BindEvents is the call after which the control's
    // OnClick has to hold a handler.
    loaded->EventSaver->BindEvents();
    EXPECT_TRUE(check2->OnClick.Assigned());
    // Saved again, the same bytes.
    TOwnedPtr<TScriptItem> again(NewObject<TScriptItem>(nullptr));
    // The loaded copy is saved to a second item. Equal bytes show that the round trip neither
    // drops nor adds anything, even in values not compared above; the hex text makes a difference
    // readable in the test's output.
    loaded->SaveToScriptItem(again.get());
    EXPECT_EQ(again->FormStream.toHex(' '), item->FormStream.toHex(' '));
}

// A real click on a radio button runs the bound routine, which changes the memo and the very group
// that was clicked. The results are read from the Qt widgets, not only from the script's objects.
TEST_F(ScriptForms, WhatAnEventRoutineChangesShowsOnTheControls)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    Add<TMemo>(*design, "Memo1");
    auto* group = Add<TRadioGroup>(*design, "RadioGroup1");
    group->Items()->SetList({QStringLiteral("one"), QStringLiteral("two")});
    group->SetBounds(200, 0, 150, 150);
    design->EventSaver->SetBinding(QStringLiteral("RadioGroup1"), QStringLiteral("OnClick"), QStringLiteral("Chosen"));
    design->Scripter->SetSourceText(QStringLiteral(
        "procedure Chosen(Sender: TObject);\n"
        "begin Memo1.Lines.Add('chose ' + IntToStr(RadioGroup1.ItemIndex)); RadioGroup1.Items.Add('more'); end;\n"
        "begin end."));
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    // The script is compiled before its events are bound, and the controls are synchronised before
    // the radio buttons are looked for, since the test needs them to exist as child widgets by
    // then.
    loaded->Scripter->Compile();
    loaded->EventSaver->BindEvents();
    loaded->SyncControls();
    QWidget* groupBox = loaded->Controls(1)->Widget();
    auto buttons = groupBox->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The second button has index 1, so the routine writes "chose 1". It then adds an item to the
    // group while that group's click is still being handled.
    buttons[1]->click();
    // Widgets given up with deleteLater remain children until their deferred delete is processed.
    // Doing it here keeps old radio buttons out of the count below; the pointers in buttons are
    // not used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* memo = dynamic_cast<TMemo*>(loaded->Controls(0));
    ASSERT_TRUE(memo);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText(), QStringLiteral("chose 1"));
    EXPECT_EQ(groupBox->findChildren<QRadioButton*>().size(), 3);
    // Adding the third item must not lose the choice: the index is still 1 afterwards.
    EXPECT_EQ(dynamic_cast<TRadioGroup*>(loaded->Controls(1))->ItemIndex(), 1);
}

// The script builds the form itself, without a stream. It covers a form the script frees and, in
// the second run, forms it leaves behind.
TEST_F(ScriptForms, AScriptMakesAFormWithControlsShowsItAndFreesIt)
{
    TkvScripter s;
    const QString source = QStringLiteral(
        "uses Forms, Controls;\n"
        "var f: TForm; b: TButton; e: TEdit;\n"
        "procedure Clicked(Sender: TObject); begin e.Text := 'clicked'; f.Close; end;\n"
        "begin\n"
        "  f := TForm.Create(nil);\n"
        "  e := TEdit.Create(f); e.Parent := f;\n"
        "  b := TButton.Create(f); b.Parent := f; b.Caption := 'Go'; b.OnClick := @Clicked;\n"
        "  f.ShowModal;\n"
        "  result := e.Text + ' ' + IntToStr(f.ComponentCount) + ' ' + IntToStr(Ord(b.Parent = f));\n"
        "  f.Free;\n"
        "end.");
    bool clicked = false;
    // The action is set up before Execute because ShowModal holds the script until the form
    // closes. The click runs Clicked, which sets the edit's text and closes the form, so the lines
    // after ShowModal can run.
    CloseModalWhenShown([&] {
        for (QPushButton* button : QApplication::activeModalWidget()->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Go")) {
                button->click();
                clicked = true;
            }
    });
    s.SetSourceText(source);
    // The three parts are the text set by the click, the two components e and b that f owns, and 1
    // for the parent comparison being true.
    EXPECT_EQ(s.Execute().ToString(), "clicked 2 1");
    EXPECT_TRUE(clicked);
    // Left to the run's end: the forms go, with the controls they own or hold (each freed once).
    s.SetSourceText(QStringLiteral(
        "uses Forms, Controls;\n"
        "procedure Make; var f, g: TForm; b, c: TButton;\n"
        "begin f := TForm.Create(nil); b := TButton.Create(f); b.Parent := f;\n"
        "  g := TForm.Create(nil); c := TButton.Create(nil); c.Parent := g; end;\n"
        "begin Make; result := 'made'; end."));
    // In Make, b is both owned by f and placed on it, so two ways lead to it. c was created with
    // nil as owner and can only be reached through its parent g.
    EXPECT_EQ(s.Execute().ToString(), "made");
}

TEST_F(ScriptForms, AStreamNamingAClassFormsDoNotCreateFailsAndLeavesTheItem)
{
    {
        // The registered classes read.
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        // A class that forms do create is read first, from a stream built by the same helper as
        // the refused ones. The failures below therefore come from the class name and not from the
        // shape of the stream.
        item->FormStream = FormWithChild(QStringLiteral("TTrackBar"), QStringLiteral("TrackBar1"));
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        design->LoadFromScriptItem(item.get());
        ASSERT_EQ(design->ControlCount(), 1);
        EXPECT_EQ(design->Controls(0)->ClassName(), QStringLiteral("TTrackBar"));
    }
    // A made-up name and the other two get the same wording, so the message does not tell an
    // unknown class from one that forms may not create.
    const struct {
        const char* Class;
        const char* Message;
    } cases[] = {
        {"TADOConnection", "Class TADOConnection not found"},
        {"TNoSuchThing", "Class TNoSuchThing not found"},
        {"TFormDesigner", "Class TFormDesigner not found"},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        const QByteArray stream = FormWithChild(QString::fromLatin1(c.Class), QStringLiteral("X1"));
        // Stream and source are both filled before the failing load, so the checks after it can
        // show that neither was cleared or rewritten.
        item->FormStream = stream;
        item->SourceCode()->SetText(QStringLiteral("begin end."));
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        try {
            design->LoadFromScriptItem(item.get());
            ADD_FAILURE() << c.Class << " was read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().toStdString(), c.Message);
        }
        EXPECT_EQ(item->FormStream, stream);
        // The text was set without a line break and reads back with one, because the source is
        // kept as a list of lines and each line ends in CR LF.
        EXPECT_EQ(item->SourceCode()->Text(), QStringLiteral("begin end.\r\n"));
        EXPECT_TRUE(design->Scripter);   // a fresh surface again
        EXPECT_EQ(design->ControlCount(), 0);
    }
    // A stream without a scripter names the item.
    TBytes b;
    b.B = "TPF0";
    // After the class name and an empty component name, the first null ends the properties and the
    // second ends the children. The form is complete and readable but holds no component, so only
    // the missing scripter can fail the load.
    b.Short(QStringLiteral("TScriptDesign")).Short(QString()).Byte(vaNull).Byte(vaNull);
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->ItemName = QStringLiteral("Lonely");
    item->FormStream = b.B;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    try {
        design->LoadFromScriptItem(item.get());
        ADD_FAILURE() << "a form without a scripter was loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The form of script item \"Lonely\" has no scripter"));
    }
}

TEST_F(ScriptForms, AScriptFileIsReadFromTheScriptLibraryFolderOnly)
{
    const QString libs = UserScriptLibsDir();
    WriteTestFile(libs + QStringLiteral("/Inside.psc"), "result := 'inside';");
    const QString outside = WriteTestFile(Data.filePath(QStringLiteral("Outside.psc")), "result := 'outside';");
    // An empty source marks a file that must not be read. The same file inside the folder is named
    // once relative and once by its full path; the last two rows climb out of the folder with
    // "..".
    const struct {
        QString File;
        QString Source;
    } cases[] = {
        {QStringLiteral("Inside.psc"), QStringLiteral("result := 'inside';")},
        {libs + QStringLiteral("/Inside.psc"), QStringLiteral("result := 'inside';")},
        {outside, QString()},
        {libs + QStringLiteral("/../Outside.psc"), QString()},
        {QStringLiteral("../Outside.psc"), QString()},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        // Only the file name is set here, on the design's own scripter. It travels in the stream,
        // and the text is expected on the scripter that the stream creates.
        design->Scripter->ScriptFile = c.File;
        const QByteArray stream = WriteForm(*design);
        // The stream is read into a plain form, which brings no scripter of its own, so component
        // 0 is the one from the stream. A refused file does not fail the read: the scripter is
        // there with an empty text.
        TOwnedPtr<TForm> form(NewObject<TForm>(nullptr));
        ReadForm(stream, *form);
        auto* scripter = dynamic_cast<TkvScripter*>(form->Component(0));
        ASSERT_TRUE(scripter);
        EXPECT_EQ(scripter->SourceText(), c.Source) << c.File.toStdString();
    }
}

TEST_F(ScriptForms, TheTemplateHasSevenLinesAndAnEmptyFormThatLoadsAgain)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    // Both halves are filled by this one call: the source lines compared next, and a form stream
    // that has to load without further preparation.
    item->InitializeTemplate();
    EXPECT_EQ(item->SourceCode()->List(),
              (QStringList{QStringLiteral("procedure Initialize;    // use this procedure for global initialization"),
                           QStringLiteral("begin"), QStringLiteral("end;"), QString(),
                           QStringLiteral("procedure Finalize;      // use this procedure for global finalization"),
                           QStringLiteral("begin"), QStringLiteral("end;")}));
    EXPECT_FALSE(item->FormStream.isEmpty());
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->LoadFromScriptItem(item.get());
    EXPECT_EQ(design->ControlCount(), 0);
    // The routine is found directly after the load, with no call to Compile or Execute in the
    // test, which shows that the template's source reached the new scripter.
    EXPECT_TRUE(design->Scripter->RoutineExists(QStringLiteral("Finalize")));
    EXPECT_TRUE(design->Scripter->WasLoaded());
}

TEST_F(ScriptForms, EditingAScriptOpensItsFirstItemInTheStudio)
{
    std::vector<QString> opened;
    // The studio is one function shared by the whole program. The old one is kept and put back, as
    // the lambda refers to a local vector that is gone when the test ends.
    const TScriptStudio old = SetScriptStudio([&](TScriptItem& item) { opened.push_back(item.ItemName); });
    TOwnedPtr<TScript> script(NewObject<TScript>(nullptr));
    script->ScriptName = QStringLiteral("Tidy");
    // With no items there is nothing to open: Edit returns false and the studio is not called.
    EXPECT_FALSE(script->Edit());
    EXPECT_TRUE(opened.empty());
    script->Items()->Add()->ItemName = QStringLiteral("first");
    script->Items()->Add()->ItemName = QStringLiteral("second");
    EXPECT_TRUE(script->Edit());
    // The old studio goes back before the first assertion that could leave the test early.
    SetScriptStudio(old);
    ASSERT_EQ(opened.size(), 1U);
    // The first item was named "first" but reaches the studio as "Tidy", the script's own name.
    // The second item is not opened.
    EXPECT_EQ(opened[0], QStringLiteral("Tidy"));
}

// ---- The design surface --------------------------------------------------------------------------------------

class DesignSurface : public ScriptFormTest {
protected:
    // Each test starts with a shown, empty surface of 400 by 300. The palette pages are filled and
    // the designer switched on last, so a test can press palette buttons at once.
    void SetUp() override
    {
        ScriptFormTest::SetUp();
        Design.reset(NewObject<TScriptDesign>(nullptr));
        Design->SetBounds(0, 0, 400, 300);
        Design->Widget()->show();
        Design->SetPalettePages(&Palette);
        Design->FormDesigner->SetActive(true);
    }
    // The surface is freed before the base fixture winds up, and while the palette it was given
    // still exists.
    void TearDown() override
    {
        Design.reset();
        ScriptFormTest::TearDown();
    }
    // Chooses the class on its palette button, then presses at the point of the widget.
    void Place(const QString& cls, QWidget* at, QPoint point)
    {
        // Each palette button carries its class name as its object name, which is how it is found
        // here.
        QToolButton* button = Palette.findChild<QToolButton*>(cls);
        ASSERT_TRUE(button) << cls.toStdString();
        button->click();
        ASSERT_TRUE(Design->FormDesigner->Placing);
        QTest::mousePress(at, Qt::LeftButton, {}, point);
        QTest::mouseRelease(at, Qt::LeftButton, {}, point);
    }
    // Searches all components the design owns, so dialogs and menus are found as well as controls.
    // Returns null when the name is free, which tests use after a delete or a refused placing.
    TComponent* Named(const QString& name) const
    {
        for (int i = 0; i < Design->ComponentCount(); ++i)
            if (Design->Component(i)->Name() == name) return Design->Component(i);
        return nullptr;
    }
    // Declared before Design, so that it is destroyed after it: the surface is handed a pointer to
    // this widget.
    QTabWidget Palette;
    TOwnedPtr<TScriptDesign> Design;
};

TEST_F(DesignSurface, ThePaletteHasItsPagesAndEndsPlacingWithThePointer)
{
    ASSERT_EQ(Palette.count(), 5);
    EXPECT_EQ(Palette.tabText(0), QStringLiteral("Standard"));
    EXPECT_EQ(Palette.tabText(3), QStringLiteral("Dialogs"));
    EXPECT_EQ(Palette.tabText(4), QStringLiteral("Meta Data"));
    EXPECT_EQ(Palette.widget(4)->findChildren<QToolButton*>().size(), 2);   // the pointer and TXMLDocument
    EXPECT_EQ(Palette.widget(1)->findChildren<QToolButton*>().size(), 13);   // the pointer and twelve classes
    Palette.findChild<QToolButton*>(QStringLiteral("TButton"))->click();
    EXPECT_EQ(Design->PaletteClass, QStringLiteral("TButton"));
    // Choosing another class without having placed the first simply replaces the choice, and
    // placing stays on.
    Palette.findChild<QToolButton*>(QStringLiteral("TEdit"))->click();
    EXPECT_EQ(Design->PaletteClass, QStringLiteral("TEdit"));
    EXPECT_TRUE(Design->FormDesigner->Placing);
    // More than one page has a button called "pointer", so it is looked for on one page and not in
    // the whole palette.
    Palette.widget(0)->findChild<QToolButton*>(QStringLiteral("pointer"))->click();
    EXPECT_FALSE(Design->FormDesigner->Placing);
    EXPECT_TRUE(Design->PaletteClass.isEmpty());
}

TEST_F(DesignSurface, NewComponentsTakeTheSmallestFreeNumber)
{
    // The presses land at x 10, 90 and 170, far enough apart that each one is meant for the form
    // itself.
    for (int i = 0; i < 3; ++i) Place(QStringLiteral("TButton"), Design->Widget(), QPoint(10 + 80 * i, 10));
    ASSERT_TRUE(Named(QStringLiteral("Button1")) && Named(QStringLiteral("Button2")) && Named(QStringLiteral("Button3")));
    EXPECT_FALSE(Design->FormDesigner->Placing);   // each press ends placing
    EXPECT_EQ(Design->FormDesigner->Selected(), Named(QStringLiteral("Button3")));
    // Deleting the middle one leaves a gap, and the next button has to fill it as Button2 instead
    // of becoming Button4. The count is then 3 - 1 + 1 = 3.
    delete Named(QStringLiteral("Button2"));
    Place(QStringLiteral("TButton"), Design->Widget(), QPoint(10, 100));
    EXPECT_TRUE(Named(QStringLiteral("Button2")));
    EXPECT_EQ(Design->ControlCount(), 3);
}

TEST_F(DesignSurface, WithEveryNameTakenTheNewComponentIsFreed)
{
    // The 32768 names are given to menus, not buttons: a name is taken whatever class holds it. As
    // menus are no controls, the control count stays 0 and would show a button left behind.
    for (int n = 1; n <= 0x8000; ++n) NewObject<TMainMenu>(Design.get())->SetName(QStringLiteral("Button%1").arg(n));
    const int count = Design->ComponentCount();
    EXPECT_TRUE(Design->NewComponentName(QStringLiteral("TButton")).isEmpty());
    // Only the numbers after "Button" are used up; another class still starts at 1.
    EXPECT_EQ(Design->NewComponentName(QStringLiteral("TEdit")), QStringLiteral("Edit1"));
    // The press finds no free name. Nothing may remain of the attempt: the count of components is
    // as before, and placing is over as after a successful press.
    Place(QStringLiteral("TButton"), Design->Widget(), QPoint(10, 10));
    EXPECT_EQ(Design->ComponentCount(), count);
    EXPECT_EQ(Design->ControlCount(), 0);
    EXPECT_FALSE(Design->FormDesigner->Placing);
}

TEST_F(DesignSurface, APressOnAPanelPlacesInsideItSnappedToTheGrid)
{
    Place(QStringLiteral("TPanel"), Design->Widget(), QPoint(50, 50));
    auto* panel = dynamic_cast<TPanel*>(Named(QStringLiteral("Panel1")));
    ASSERT_TRUE(panel);
    // Positions are snapped down to a multiple of 8, not to the nearest one: 50 becomes 48. For
    // the button below, 21 becomes 16, where the nearest multiple would be 24.
    EXPECT_EQ(QPoint(panel->Left(), panel->Top()), QPoint(48, 48));
    // The panel is given a known size, large enough for the presses that follow to lie inside it.
    panel->SetBounds(48, 48, 200, 120);
    // The point is relative to the panel's widget, and so are the button's Left and Top, because
    // the panel becomes its parent.
    Place(QStringLiteral("TButton"), panel->Widget(), QPoint(21, 19));
    auto* button = dynamic_cast<TButton*>(Named(QStringLiteral("Button1")));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Parent(), panel);
    EXPECT_EQ(QPoint(button->Left(), button->Top()), QPoint(16, 16));
    // A press on the button places into the panel that holds it.
    Place(QStringLiteral("TLabel"), button->Widget(), QPoint(30, 10));
    auto* label = dynamic_cast<TLabel*>(Named(QStringLiteral("Label1")));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(QPoint(label->Left(), label->Top()), QPoint(40, 24));   // 16 + 30, 16 + 10, snapped
}

TEST_F(DesignSurface, ANonVisualComponentGetsAPlaceholder)
{
    Place(QStringLiteral("TOpenDialog"), Design->Widget(), QPoint(100, 60));
    TComponent* dialog = Named(QStringLiteral("OpenDialog1"));
    ASSERT_TRUE(dialog);
    QWidget* placeholder = Design->Placeholder(dialog);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->pos(), QPoint(96, 56));
    Design->FormDesigner->SetActive(false);
    EXPECT_FALSE(Design->Placeholder(dialog));
}

TEST_F(DesignSurface, ADoubleClickIsSwallowedWhilePlacing)
{
    Palette.findChild<QToolButton*>(QStringLiteral("TButton"))->click();
    // The event is built by hand and given straight to the designer, so that its return value can
    // be checked: true means the message was handled and goes no further. The chosen class stays
    // armed for a later press.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 20), Design->Widget()->mapToGlobal(QPointF(20, 20)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(Design->FormDesigner->OnMessage(Design->Widget(), &dbl));
    EXPECT_EQ(Design->ControlCount(), 0);
    EXPECT_TRUE(Design->FormDesigner->Placing);
}

TEST_F(DesignSurface, TheScripterAndTheEventSaverAreNeverEditable)
{
    auto* button = Add<TButton>(*Design, "Button1");
    const auto& editable = Design->FormDesigner->OnComponentEditable;
    EXPECT_FALSE(editable(Design->Scripter));
    EXPECT_FALSE(editable(Design->EventSaver));
    EXPECT_TRUE(editable(button));
    Design->FormDesigner->Select(button);
    // Selecting a component that is not editable is ignored and does not clear the selection, so
    // the button chosen before stays selected.
    Design->FormDesigner->Select(Design->Scripter);
    EXPECT_EQ(Design->FormDesigner->Selected(), button);
}

TEST_F(DesignSurface, TheSurfaceCannotCloseWhileDesigning)
{
    auto* dialog = Design->Dialog();
    EXPECT_TRUE(dialog->isVisible());
    // Both ways of closing are tried, the form's own Close and the Qt dialog's close, and neither
    // may hide the surface while the designer is active.
    Design->Close();
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    Design->FormDesigner->SetActive(false);
    Design->Close();
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace brs::script::test

// ---- The widgets the routines of the scripts act on ----------------------------------------------------------

#include "foundation/objects/QtObjectRef.h"
#include "scripting/ScriptBinding.h"
#include "scripting/forms/MenuControls.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>

#include "testing/PeerTool.h"

namespace brs::script::test {
namespace {

// The controls of a designed form are the widgets that Disable, Enable and SetState act on; an object that
// stands for no widget is refused by name.
TEST_F(ScriptForms, TheRoutinesOnControlsActOnTheWidgetsOfADesignedForm)
{
    // The resolver is what leads the script routines from an object to its widget, and it is
    // shared by the program. The scope guard restores the old one even if an assertion ends the
    // test early.
    const TWidgetResolver previous = SetWidgetResolver(&ScriptObjectWidget);
    const auto restore = qScopeGuard([&] { SetWidgetResolver(previous); });
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    Add<TButton>(*design, "Button1");
    Add<TEdit>(*design, "Edit1");
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    QWidget* button = Find<TButton>(*loaded, "Button1")->Widget();
    QWidget* edit = Find<TEdit>(*loaded, "Edit1")->Widget();
    // The widgets have to be real Qt controls of the expected kind, as their enabled state is read
    // directly below.
    ASSERT_TRUE(qobject_cast<QPushButton*>(button));
    ASSERT_TRUE(qobject_cast<QLineEdit*>(edit));
    struct TCase {
        const char* Source;
        const char* Result;
        bool ButtonEnabled;
        bool EditEnabled;
    };
    // The rows run in order on the same form, and each starts from the state the last one left:
    // the button disabled in the first row is enabled again by the second. The refused call in the
    // last row must leave both widgets as they were.
    const TCase cases[] = {
        {"Disable(Button1); result := 'done'", "done", false, true},
        {"Enable(Button1); SetState(Edit1, False); result := 'done'", "done", true, false},
        {"SetState(Edit1, True); Disable(Edit1); Enable(Edit1); result := 'done'", "done", true, true},
        {"Disable(Scripter)", "stands for no control", true, true},
    };
    for (const TCase& c : cases) {
        // The text after << is evaluated only when the check fails, so only then does the source
        // run a second time. That leads to the same enabled state, since each routine sets a state
        // and does not toggle it.
        EXPECT_TRUE(RunText(*loaded->Scripter, QString::fromLatin1(c.Source)).contains(QLatin1String(c.Result)))
            << c.Source << ": " << RunText(*loaded->Scripter, QString::fromLatin1(c.Source)).toStdString();
        EXPECT_EQ(button->isEnabled(), c.ButtonEnabled) << c.Source;
        EXPECT_EQ(edit->isEnabled(), c.EditEnabled) << c.Source;
    }
}

// What each kind of script object stands for.
TEST_F(ScriptForms, AScriptObjectStandsForItsControlsWidgetItsMenuBarOrItsQtWidget)
{
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* button = Add<TButton>(*design, "Button1");
    auto* menu = Add<TMainMenu>(*design, "MainMenu1");
    QLabel label;
    QObject plain;
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    EXPECT_EQ(ScriptObjectWidget(nullptr), nullptr);
    EXPECT_EQ(ScriptObjectWidget(button), button->Widget());
    EXPECT_EQ(ScriptObjectWidget(design.get()), design->Dialog());
    // A reference to a Qt object gives the object itself if it is a widget. A plain QObject gives
    // null, as does a script item, which has nothing to show.
    EXPECT_EQ(ScriptObjectWidget(TQtObjectRef::Of(&label)), &label);
    EXPECT_EQ(ScriptObjectWidget(TQtObjectRef::Of(&plain)), nullptr);
    EXPECT_EQ(ScriptObjectWidget(item.get()), nullptr);
    // A main menu stands for the bar of its shown form, none before.
    EXPECT_EQ(ScriptObjectWidget(menu), nullptr);
    // The bar is a child of the dialog, which deletes it. The same menu gave null one line
    // earlier, so the bar is looked up at each call and not remembered.
    auto* bar = new QMenuBar(design->Dialog());
    EXPECT_EQ(ScriptObjectWidget(menu), bar);
}

// A script of the program's scripter loads a picture, draws a 3-pixel red line across it on its canvas and
// saves it: ImageMagick reads the line in the saved file and the rest as it was.
TEST_F(ScriptForms, ALineDrawnOnAPicturesCanvasIsInTheFileTheScriptSaves)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.png")), output = dir.filePath(QStringLiteral("out.png"));
    // The PNG24 prefix makes ImageMagick write plain 8-bit RGB instead of choosing a smaller
    // format for a picture of a single colour.
    brs::test::RunPeerTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                                      QStringLiteral("xc:rgb(250,250,250)"), QStringLiteral("PNG24:") + input});
    TkvScripter s;
    // Both paths are filled in by one arg call, so a percent sign in the first cannot be taken for
    // a marker. The pen colour has red in its lowest byte, which makes $0000FF red. Each file
    // stream is freed when done, so the output is closed before another program reads it.
    const QString result = RunText(s, QStringLiteral("var G, F;\nbegin\nG := NewDibGraphic('%1');\nF := TFileStream.Create('%1', fmOpenRead);\n"
                                                     "G.LoadFromStream(F);\nF.Free;\n"
                                                     "G.Canvas.Pen.Color := $0000FF;\nG.Canvas.Pen.Width := 3;\n"
                                                     "G.Canvas.MoveTo(0, 20);\nG.Canvas.LineTo(63, 20);\n"
                                                     "F := TFileStream.Create('%2', fmCreate);\nG.SaveToStream(F);\nF.Free;\n"
                                                     "G.Free;\nresult := 'saved';\nend.")
                                          .arg(input, output));
    // Without a saved file the pixel checks have nothing to read, so the test stops here and shows
    // the script's error text.
    ASSERT_EQ(result.toStdString(), "saved");
    // ImageMagick gives each channel as a fraction from 0 to 1. Times 255, plus 0.5 and cut to a
    // whole number, it is rounded: 250/255 comes back as 250.
    const auto pixel = [&](int X, int Y) {
        return brs::test::PeerToolText(
            QStringLiteral("convert"),
            {output, QStringLiteral("-format"),
             QStringLiteral("%[fx:int(255*p{%1,%2}.r+0.5)],%[fx:int(255*p{%1,%2}.g+0.5)],%[fx:int(255*p{%1,%2}.b+0.5)]").arg(X).arg(Y),
             QStringLiteral("info:")});
    };
    // A pen 3 wide centred on row 20 covers rows 19 to 21. These points take the middle of the
    // line on its two outer rows, and both of its ends.
    for (const QPoint& on : {QPoint(0, 20), QPoint(32, 19), QPoint(32, 21), QPoint(63, 20)})
        EXPECT_EQ(pixel(on.x(), on.y()), QStringLiteral("255,0,0")) << on.x() << ", " << on.y();
    // Rows 18 and 22 are the first ones outside the line, so one that is too thick or off by a row
    // fails here. The last point lies far from it and shows that the rest of the picture was kept.
    for (const QPoint& off : {QPoint(32, 18), QPoint(32, 22), QPoint(5, 40)})
        EXPECT_EQ(pixel(off.x(), off.y()), QStringLiteral("250,250,250")) << off.x() << ", " << off.y();
}

}  // namespace
}  // namespace brs::script::test
