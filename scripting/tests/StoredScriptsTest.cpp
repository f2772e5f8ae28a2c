// Stored scripts: the records in the component stream (hand-assembled golden bytes), copies of the form
// stream, the runs with and without the form, items running items of the same scripts, resources, and what
// a failed run leaves behind.
#include "ScriptTestSupport.h"

#include "foundation/base/Extended80.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ScriptObjects.h"
#include "scripting/forms/PaletteControls.h"
#include "scripting/forms/SSEventSaver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace brs::script::test {
namespace {

using brs::test::TBytes;

// 2006-03-06 12:00: 38782.5 as an 80-bit float, little-endian (mantissa 977E8000 00000000, exponent 400E).
const TDateTime ClockValue = 38782.5;
// The stored float keeps the mantissa's top bit explicit: 38782.5 is hex 977E.8, so the mantissa
// starts 97 7E 80 and zeros fill the rest. The number lies between 2^15 and 2^16, so the exponent
// word is 16383 + 15 = hex 400E. Low bytes come first, hence the five zeros at the front and 0E 40
// at the end.
const int ClockBytes[] = {0, 0, 0, 0, 0, 0x80, 0x7E, 0x97, 0x0E, 0x40};

class StoredScripts : public ScriptFormTest {
protected:
    // The clock is fixed before a test makes its first item, because the item's constructor takes
    // LastUpdated from it. With the real time, the golden bytes would differ on every run.
    void SetUp() override
    {
        ScriptFormTest::SetUp();
        SetModelClock([] { return ClockValue; });
    }
    void TearDown() override
    {
        // An empty function takes the fixed clock away, so that it does not outlive the test.
        SetModelClock({});
        ScriptFormTest::TearDown();
    }
};

// Yields the bare properties, without the zero byte that ends a property list in a stream. That
// lets the same bytes stand for a lone object and for an item inside a collection, where the
// surrounding code adds the end marks.
QByteArray Written(TPersistent& Object)
{
    QByteArray out;
    TWriter writer(out);
    writer.WriteProperties(Object);
    return out;
}

// The added zero byte is the end mark that Written leaves out; the reader takes properties until
// it meets one. Object should be fresh, as the form stream read is appended to what the item
// already holds.
void ReadInto(const QByteArray& Bytes, TPersistent& Object)
{
    TReader reader(Bytes + QByteArray(1, '\0'));
    reader.ReadProperties(Object);
}

// An item's values in the stream's order: the object-model identity, the fields, then the form stream.
void ItemBytes(TBytes& b, const char* GUID, const char* State, const QByteArray& Form)
{
    // Only what the writer emits may stand here. Author and ShortDescription are empty in FillItem
    // and so are missing. WithGUI appears because false differs from its declared default of true,
    // while Version has no declared default and is written even though "1.0" is what a new item
    // has. The form stream comes last because DefineProperties adds it after the published
    // properties.
    Identity(b, QString(), QString::fromLatin1(GUID), QString::fromLatin1(State));
    b.PropText(QStringLiteral("ItemName"), QStringLiteral("Run"));
    b.Lines(QStringLiteral("AuthorInfo.Strings"), {QStringLiteral("by hand")});
    b.Lines(QStringLiteral("SourceCode.Strings"), {QStringLiteral("begin"), QStringLiteral("end.")});
    b.PropText(QStringLiteral("Version"), QStringLiteral("1.0"));
    b.Name(QStringLiteral("WithGUI")).Byte(vaFalse);
    b.Name(QStringLiteral("LastUpdated")).Byte(vaExtended);
    for (int x : ClockBytes) b.Byte(x);
    b.Name(QStringLiteral("FormStream"));
    Binary(b, Form);
}

// The counterpart of ItemBytes: a value changed here has to change there too. LastUpdated is not
// set, since the fixed clock has already given it the expected value, and the form stream is left
// to the tests.
void FillItem(TScriptItem& item, const char* GUID)
{
    item.SetGUID(QString::fromLatin1(GUID));
    item.ItemName = QStringLiteral("Run");
    item.AuthorInfo()->Add(QStringLiteral("by hand"));
    item.SourceCode()->SetList({QStringLiteral("begin"), QStringLiteral("end.")});
    item.WithGUI = false;
}

TEST_F(StoredScripts, ANewItemHasItsDefaults)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    EXPECT_TRUE(item->WithGUI);
    EXPECT_EQ(item->Version, QStringLiteral("1.0"));
    EXPECT_EQ(item->LastUpdated, ClockValue);
    EXPECT_TRUE(item->FormStream.isEmpty());
    TOwnedPtr<TScript> script(NewObject<TScript>(nullptr));
    EXPECT_EQ(script->ManualFormat, smfText);
    EXPECT_EQ(script->Version, QStringLiteral("1.0"));
    // The constructor of TScript sets this back pointer. Items find their script, its resources
    // and their sibling items through it.
    EXPECT_EQ(script->Items()->Script, script.get());
}

TEST_F(StoredScripts, AnItemIsItsGoldenStreamAndReadsBack)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    FillItem(*item, "I");
    TBytes expected;
    // An item made without a collection is in the state "omCreated"; one added through a
    // collection is written as "omInserted", as the script test below expects.
    ItemBytes(expected, "I", "omCreated", {});
    EXPECT_EQ(Written(*item).toHex(' '), expected.B.toHex(' '));

    TOwnedPtr<TScriptItem> read(NewObject<TScriptItem>(nullptr));
    // The item is read from the hand-made bytes and not from Written's output, so an error that
    // writer and reader share cannot hide.
    ReadInto(expected.B, *read);
    EXPECT_EQ(read->ItemName, QStringLiteral("Run"));
    EXPECT_EQ(read->SourceCode()->List(), item->SourceCode()->List());
    EXPECT_FALSE(read->WithGUI);
    // Writing the item again covers the properties that are not compared one by one, such as
    // AuthorInfo and LastUpdated.
    EXPECT_EQ(Written(*read).toHex(' '), expected.B.toHex(' '));
}

TEST_F(StoredScripts, AScriptWithAnItemAndAResourceIsItsGoldenStreamAndReadsBack)
{
    TOwnedPtr<TScript> script(NewObject<TScript>(nullptr));
    script->SetGUID(QStringLiteral("S"));
    script->ScriptName = QStringLiteral("Demo");
    // Fixed GUIDs for the script, the item and the resource make the three identity records
    // predictable.
    FillItem(*script->Items()->Add(), "I");
    THTMLResource* logo = script->ScriptResources()->New();
    logo->SetGUID(QStringLiteral("R"));
    logo->SetResourceName(QStringLiteral("logo"));
    logo->SetExtension(QStringLiteral(".txt"));
    logo->SetData("hi!");
    // Set away from the default smfText, which would be left out of the stream and so not be
    // tested.
    script->ManualFormat = smfHTML;

    TBytes b;
    Identity(b, QString(), QStringLiteral("S"), QStringLiteral("omCreated"));
    b.PropText(QStringLiteral("ScriptName"), QStringLiteral("Demo"));
    // A collection is its type byte, then for each item a list mark, the item's properties and a
    // zero, and one more zero after the last item. With a single item the two zeros stand
    // together: the first ends the item, the second the collection.
    b.Name(QStringLiteral("Items")).Byte(vaCollection).Byte(vaList);
    ItemBytes(b, "I", "omInserted", {});
    b.Byte(vaNull).Byte(vaNull);
    b.PropIdent(QStringLiteral("ManualFormat"), QStringLiteral("smfHTML"));
    b.Name(QStringLiteral("ScriptResources")).Byte(vaCollection).Byte(vaList);
    Identity(b, QString(), QStringLiteral("R"), QStringLiteral("omInserted"));
    b.PropText(QStringLiteral("ResourceName"), QStringLiteral("logo"));
    b.PropText(QStringLiteral("Extension"), QStringLiteral(".txt"));
    b.Name(QStringLiteral("ResourceData"));
    Binary(b, "hi!");
    b.Byte(vaNull).Byte(vaNull);
    b.PropText(QStringLiteral("Version"), QStringLiteral("1.0"));
    EXPECT_EQ(Written(*script).toHex(' '), b.B.toHex(' '));

    TOwnedPtr<TScript> read(NewObject<TScript>(nullptr));
    ReadInto(b.B, *read);
    ASSERT_EQ(read->Items()->Count(), 1);
    // Proves that the item was read into the collection that belongs to the new script; in a
    // collection without the Script pointer, OwnerScript would answer null.
    EXPECT_EQ(read->Items()->Items(0)->OwnerScript(), read.get());
    EXPECT_EQ(read->ScriptResources()->GetItems(0)->Data(), QByteArray("hi!"));
    EXPECT_EQ(Written(*read).toHex(' '), b.B.toHex(' '));
}

TEST_F(StoredScripts, FormStreamsComeBackByteIdenticalAndCopiesAreTheirOwn)
{
    // The two forms are no bytes at all and three bytes with a zero in the middle. The length 3 is
    // given because a plain C string would end at that zero.
    for (const QByteArray& form : {QByteArray(), QByteArray("\x01\x00\xFF", 3)}) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        FillItem(*item, "I");
        item->FormStream = form;
        TBytes expected;
        ItemBytes(expected, "I", "omCreated", form);
        EXPECT_EQ(Written(*item).toHex(' '), expected.B.toHex(' '));
        TOwnedPtr<TScriptItem> read(NewObject<TScriptItem>(nullptr));
        // The target is a new item with an empty form stream, as reading appends: a second read
        // into the same item would give the form twice.
        ReadInto(Written(*item), *read);
        EXPECT_EQ(read->FormStream.toHex(), form.toHex());

        TOwnedPtr<TScriptItem> copy(NewObject<TScriptItem>(nullptr));
        copy->Assign(item.get());
        EXPECT_EQ(copy->FormStream, form);
        EXPECT_EQ(copy->ItemName, QStringLiteral("Run"));
        // Changes the copy in both ways that could reach a shared buffer: its length, and a byte
        // that came from the source. The empty form has no such byte, so there only the length
        // changes.
        copy->FormStream.append('x');
        if (!form.isEmpty()) copy->FormStream[0] = 'y';
        EXPECT_EQ(item->FormStream, form);
    }
}

// ---- Runs --------------------------------------------------------------------------------------------------

// Runs an item with a list "Log" that the script adds to; answers the list as "a,b,c".
QString RunLogged(TScriptItem& item, const std::function<void(TStringList&)>& whileShown = {})
{
    // Declared before the objects that point to it, so it is destroyed after them. The script
    // writes straight into this list, which is why it can be read during the run as well as
    // afterwards.
    TStringList log;
    TOwnedPtr<TCustomScriptObjects> objects(NewObject<TCustomScriptObjects>());
    objects->AddCustom(QStringLiteral("Log"), &log);
    // This has to be arranged before Execute, which does not return while the form is shown. The
    // references caught here stay valid for the same reason: the callback runs inside Execute.
    if (whileShown) CloseModalWhenShown([&] { whileShown(log); });
    item.Execute(objects.get());
    return log.List().join(QLatin1Char(','));
}

const char* const InitMainFinal =
    "procedure Initialize; begin Log.Add('init'); end;\n"
    "procedure Finalize; begin Log.Add('fin'); end;\n"
    "begin Log.Add('main'); end.";

TEST_F(StoredScripts, RunsWithoutTheFormFollowInitializeMainFinalize)
{
    // The second case is the least obvious: without an Initialize routine only the main body runs,
    // and an existing Finalize is passed over. The last case shows that a bare statement without
    // begin and end is a valid main body.
    const struct {
        const char* Source;
        const char* Log;
    } cases[] = {
        {InitMainFinal, "init,main,fin"},
        {"procedure Finalize; begin Log.Add('fin'); end;\nbegin Log.Add('main'); end.", "main"},
        {"procedure Initialize; begin Log.Add('init'); end;\nbegin Log.Add('main'); end.", "init,main"},
        {"Log.Add('main');", "main"},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->WithGUI = false;
        item->SourceCode()->SetText(QString::fromLatin1(c.Source));
        EXPECT_EQ(RunLogged(*item).toStdString(), c.Log) << c.Source;
    }
}

// Clicks the button of the form shown modally.
void ClickTheShownButton()
{
    // Works only from inside the modal loop, such as from RunLogged's callback; at other times no
    // modal widget is active and the assertion fails. A failed assertion leaves just this
    // function, not the test that called it.
    QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    QPushButton* button = dialog->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Stores into the item a form holding Button1, its OnClick bound to Button1Click, with the script in that
// language.
void StoreAButtonForm(TScriptItem& item, TScriptLanguage language, const QString& source)
{
    // The design is only a tool to make the stored bytes. It is freed on return together with the
    // button it owns, and the item keeps no pointer to either.
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* button = NewObject<TButton>(design.get());
    button->SetName(QStringLiteral("Button1"));
    button->SetParent(design.get());
    // The binding refers to the button by name, so it must match the SetName above, and the
    // routine must exist in the source passed in.
    design->EventSaver->SetBinding(QStringLiteral("Button1"), QStringLiteral("OnClick"), QStringLiteral("Button1Click"));
    design->Scripter->SetScriptLanguage(language);
    design->Scripter->SetSourceText(source);
    // The save fills the item's source as well as its form stream. The Basic test relies on this
    // when it turns WithGUI off and runs the same item again.
    design->SaveToScriptItem(&item);
}

TEST_F(StoredScripts, ARunWithTheFormInitializesBeforeShowingAndFinalizesAfterClosing)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    StoreAButtonForm(*item, slPascal, QStringLiteral(
        "procedure Initialize; begin Log.Add('init'); end;\n"
        "procedure Finalize; begin Log.Add('fin'); end;\n"
        "procedure Button1Click(Sender: TObject); begin Log.Add('click:' + Sender.Name); end;\n"
        "begin Log.Add('main'); end."));
    // Filled while the form is open, so that the state before the click can be told from the final
    // log.
    QString whileShown;
    const QString log = RunLogged(*item, [&](TStringList& l) {
        whileShown = l.List().join(QLatin1Char(','));
        ClickTheShownButton();
    });
    // By the time the form is visible Initialize has run, and nothing else has.
    EXPECT_EQ(whileShown, QStringLiteral("init"));
    // "main" is missing on purpose: a run with the form calls Initialize, the event routines and
    // Finalize, but not the main body.
    EXPECT_EQ(log, QStringLiteral("init,click:Button1,fin"));
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// A form whose script is in Basic keeps its language in the stored form: the item runs Basic with the form
// (the button's event reaching the Basic routine) and without it.
TEST_F(StoredScripts, AFormWithABasicScriptRunsItWithAndWithoutTheForm)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    StoreAButtonForm(*item, slBasic, QStringLiteral(
        "Sub Initialize\n  Log.Add \"init\"\nEnd Sub\n"
        "Sub Finalize\n  Log.Add \"fin\"\nEnd Sub\n"
        "Sub Button1Click(Sender)\n  Log.Add \"click:\" & Sender.Name\nEnd Sub\n"
        "Log.Add \"main\"\n"));
    // The item has no language property of its own; the language travels inside the form bytes.
    // The property's name in the stream shows that it was written.
    EXPECT_TRUE(item->FormStream.contains("ScriptLanguage")) << item->FormStream.toHex().toStdString();
    const QString log = RunLogged(*item, [](TStringList&) { ClickTheShownButton(); });
    EXPECT_EQ(log, QStringLiteral("init,click:Button1,fin"));
    // Even when the form is not shown, the run takes the language from the stored form. Read as
    // Pascal, this source would not compile. The main body now runs too, so the log gains "main".
    item->WithGUI = false;
    EXPECT_EQ(RunLogged(*item), QStringLiteral("init,main,fin"));
}

TEST_F(StoredScripts, ItemsRunItemsOfTheirScriptsAndFindResources)
{
    // The collection outlives every run in this test and frees the scripts and items added to it.
    TScripts scripts;
    TScript* first = scripts.Add();
    TScript* second = scripts.Add();
    TScriptItem* caller = first->Items()->Add();
    TScriptItem* callee = second->Items()->Add();
    // The callee sits in another script than the caller, so it is found only if the search covers
    // the whole TScripts and not just the caller's own items.
    caller->WithGUI = callee->WithGUI = false;
    callee->SourceCode()->SetText(QStringLiteral("Say('callee ran');"));
    // The second message proves that the call returns: the callee runs to its end inside the
    // caller's run, which then continues.
    caller->SourceCode()->SetText(QStringLiteral("ExecuteScriptItem('%1'); Say('caller went on');").arg(callee->GUID()));
    // The two names differ only in case, and each resource holds its own name as data, so the data
    // tells which of them a lookup chose.
    for (const char* name : {"Logo", "logo"}) {
        THTMLResource* r = first->ScriptResources()->New();
        r->SetResourceName(QString::fromLatin1(name));
        r->SetData(name);
    }
    EXPECT_EQ(scripts.FindItem(callee->GUID()), callee);
    EXPECT_EQ(scripts.FindItem(QStringLiteral("{none}")), nullptr);
    caller->Execute(nullptr);
    // The requests pile up over the whole test, so the expected sizes grow from 2 to 4 to 5 and
    // the indexes go on counting. The size is asserted because the next lines index the list.
    ASSERT_EQ(Dialogs.Requests.size(), 2U);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("callee ran"));
    EXPECT_EQ(Dialogs.Requests[1].Message, QStringLiteral("caller went on"));

    // Resources: the first match, ignoring case; none for an unknown name.
    EXPECT_EQ(caller->RequestResource(QStringLiteral("LOGO"))->Data(), QByteArray("Logo"));
    // For an unknown name the script receives nil: Assigned gives False, Ord makes it 0, and the
    // message reads "0".
    caller->SourceCode()->SetText(QStringLiteral(
        "Say(FindScriptResource('LOGO').ResourceName); Say(IntToStr(Ord(Assigned(FindScriptResource('none')))));"));
    caller->Execute(nullptr);
    ASSERT_EQ(Dialogs.Requests.size(), 4U);
    EXPECT_EQ(Dialogs.Requests[2].Message, QStringLiteral("Logo"));
    EXPECT_EQ(Dialogs.Requests[3].Message, QStringLiteral("0"));

    // Outside a TScripts the item is not found.
    TOwnedPtr<TScriptItem> alone(NewObject<TScriptItem>(nullptr));
    // This item has no collection, so the search stops at the missing owner script. The script
    // then shows a message and ends normally; no exception reaches Execute's caller.
    alone->WithGUI = false;
    alone->SourceCode()->SetText(QStringLiteral("ExecuteScriptItem('%1');").arg(callee->GUID()));
    alone->Execute(nullptr);
    ASSERT_EQ(Dialogs.Requests.size(), 5U);
    EXPECT_EQ(Dialogs.Requests[4].Message, QStringLiteral("Requested script \"%1\" not found.").arg(callee->GUID()));
}

// Two items that call each other would otherwise recurse until the stack is used up. The error is
// raised in the innermost run and passes through all the outer ones, so the first Execute throws
// it.
TEST_F(StoredScripts, ARingOfItemsEndsWithTheNestingError)
{
    TScripts scripts;
    TScriptItem* a = scripts.Add()->Items()->Add();
    TScriptItem* b = scripts.Add()->Items()->Add();
    a->WithGUI = b->WithGUI = false;
    a->SourceCode()->SetText(QStringLiteral("ExecuteScriptItem('%1');").arg(b->GUID()));
    b->SourceCode()->SetText(QStringLiteral("ExecuteScriptItem('%1');").arg(a->GUID()));
    try {
        a->Execute(nullptr);
        FAIL() << "the ring ran without end";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Script items nest deeper than 16"))) << e.Message().toStdString();
    }
}

// A model file holding stored scripts, as scripts make and read them.
class TScriptsModel : public TXOMModel {
    BRS_CLASS(TScriptsModel, TXOMModel)
public:
    // The model is given as the owner of the scripts. That link is how an item's run finds the
    // model and learns whether it was read from a file.
    explicit TScriptsModel(TComponent* Owner = nullptr)
        : TXOMModel(Owner), FScripts(NewObject<TScripts>(QStringLiteral("Scripts"), this))
    {
    }
    ~TScriptsModel() override { Free(FScripts); }
    TScripts* Scripts() const { return FScripts; }
    // Copies the content; the collection object stays the same, so pointers to it remain valid.
    void SetScripts(TScripts* Value) { FScripts->Assign(Value); }

private:
    TScripts* FScripts;
};

// Publishing the property is what brings the scripts into the saved file and back out of it.
BRS_PUBLISHED(TScriptsModel,
    prop("Scripts", &Self::Scripts, &Self::SetScripts))

// A stored script read from a model file runs only once the user agreed to that file's code, asked once per
// content; the same scripts composed in the program run without a question.
TEST_F(StoredScripts, AnItemReadFromAModelFileRunsOnlyAfterTheUserAgreed)
{
    const QString section = QStringLiteral("Scripting"), key = QStringLiteral("TrustedBatchFiles");
    // An agreement is remembered beyond the run, so the key is cleared before the first question
    // and again at the end. Otherwise an earlier agreement could answer for the user here, or this
    // one could affect later tests.
    DeleteFromRegistry(section, key);
    const QString file = QDir(Data.path()).filePath(QStringLiteral("from-elsewhere.kvm"));
    TOwnedPtr<TScriptsModel> composed(NewObject<TScriptsModel>());
    TScriptItem* callee = composed->Scripts()->Add()->Items()->Add();
    TScriptItem* caller = composed->Scripts()->Add()->Items()->Add();
    callee->WithGUI = caller->WithGUI = false;
    callee->SourceCode()->SetText(QStringLiteral("begin Say('callee'); end."));
    // The line break is deliberate: the check of the question's text below spans it and so shows
    // that the source lines are presented as they stand.
    caller->SourceCode()->SetText(
        QStringLiteral("begin Log.Add('caller');\nExecuteScriptItem('%1'); end.").arg(callee->GUID()));
    // Saving does not make the composed model count as read from a file; its caller still runs
    // unasked right after this.
    composed->Save(file, false);
    const QString asking = QStringLiteral("This file contains script code. Run it?\n\n") + file;
    // The questions asked and the callee's runs, in order.
    const auto told = [&] {
        // The question continues with the script's lines after the file name, so only its
        // beginning is compared. Other messages are kept as they are, which puts questions and the
        // callee's runs into one sequence.
        QStringList out;
        for (const auto& r : Dialogs.Requests) out << (r.Message.startsWith(asking) ? QStringLiteral("?") : r.Message);
        return out.join(u',');
    };
    // Each call frees the model loaded before, and with it the items found there, so a pointer
    // from an earlier call must not be used again. The item is found by GUID, which the file
    // preserves.
    const auto loadedCaller = [&](TOwnedPtr<TScriptsModel>& model) {
        model.reset(NewObject<TScriptsModel>());
        model->Load(file, false);
        return model->Scripts()->FindItem(caller->GUID());
    };

    // Composed here: no question.
    EXPECT_EQ(RunLogged(*caller), QStringLiteral("caller"));
    EXPECT_EQ(told(), QStringLiteral("callee"));

    // Told is cumulative. It starts with "callee" from the composed run; the refusal adds one "?",
    // and the agreement adds another "?" and the callee's message. The second question shows that
    // a refusal is not remembered.
    struct {
        TMsgDlgBtn Answer;
        const char* Log;
        const char* Told;
    } const answers[] = {{mbNo, "", "callee,?"}, {mbYes, "caller", "callee,?,?,callee"}};
    TOwnedPtr<TScriptsModel> loaded;
    for (const auto& a : answers) {
        TScriptItem* item = loadedCaller(loaded);
        ASSERT_NE(item, nullptr);
        // The answer is set before the run because the question comes up inside Execute.
        Dialogs.Press(a.Answer);
        EXPECT_EQ(RunLogged(*item), QString::fromLatin1(a.Log));
        EXPECT_EQ(told(), QString::fromLatin1(a.Told));
        // Index 0 is the callee's message from the composed run, so index 1 is the first question.
        const QString question = Dialogs.Requests[1].Message;
        EXPECT_TRUE(question.contains(QStringLiteral("begin Log.Add('caller');\nExecuteScriptItem("))) << question.toStdString();
    }
    // Agreed: the same bytes read again run, and the item the run calls asks nothing.
    TScriptItem* again = loadedCaller(loaded);
    // No answer is prepared here, since none should be needed: the agreement belongs to the
    // content, and a new model object makes no difference to it.
    EXPECT_EQ(RunLogged(*again), QStringLiteral("caller"));
    EXPECT_EQ(told(), QStringLiteral("callee,?,?,callee,callee"));
    // Other bytes under the same name ask again; a model emptied by Reset holds composed content.
    caller->SourceCode()->Add(QStringLiteral("// changed"));
    // The added line is a Pascal comment, so the script does the same as before; the changed bytes
    // alone bring the question back.
    composed->Save(file, false);
    Dialogs.Press(mbNo);
    EXPECT_EQ(RunLogged(*loadedCaller(loaded)), QString());
    EXPECT_EQ(told(), QStringLiteral("callee,?,?,callee,callee,?"));
    // MayRun lets a model pass when its LoadedFile is empty. The new item runs without a question
    // although the last answer for this file was a refusal.
    loaded->Reset();
    TScriptItem* fresh = loaded->Scripts()->Add()->Items()->Add();
    fresh->WithGUI = false;
    fresh->SourceCode()->SetText(QStringLiteral("begin Log.Add('fresh'); end."));
    EXPECT_EQ(RunLogged(*fresh), QStringLiteral("fresh"));
    EXPECT_EQ(told(), QStringLiteral("callee,?,?,callee,callee,?"));
    DeleteFromRegistry(section, key);
}

TEST_F(StoredScripts, AScriptErrorReachesTheCallerAndTheRunLeavesNothingBehind)
{
    // Each run makes a form, which is a top-level window, so the count before the runs is the
    // measure for anything left behind.
    const int windows = QApplication::topLevelWidgets().size();
    // The cases fail in the main body, in Initialize without and with the form, and in the
    // compiler. Both cases with the form fail before it is shown, so no modal loop holds up the
    // test. They store no form, only a source, which is enough for the design to load.
    const struct {
        bool WithGUI;
        const char* Source;
    } cases[] = {
        {false, "begin raise Exception.Create('stop'); end."},
        {false, "procedure Initialize; begin raise Exception.Create('stop'); end; begin end."},
        {true, "procedure Initialize; begin raise Exception.Create('stop'); end; begin end."},
        {true, "procedure Initialize; begin end; begin end. this does not compile"},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->WithGUI = c.WithGUI;
        item->SourceCode()->SetText(QString::fromLatin1(c.Source));
        EXPECT_THROW(item->Execute(nullptr), Exception) << c.Source;
        // Checked while the item still lives, so the form must have been freed by the run itself
        // and not by the item's destructor.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << c.Source;
    }
}

}  // namespace
}  // namespace brs::script::test
