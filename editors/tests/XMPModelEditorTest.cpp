// The XMP model editor: the checks of a new schema's namespace and prefix, schemas and properties made
// through Add, the drag rule, Export's enabling, export and import through schema definition files, Reset,
// and the dialog's private copy (Cancel leaves XMPModel's bytes, OK puts the copy in place).
#include "editors/metadata/dialogXMPModelEditor.h"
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
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

namespace brs::editors {
namespace {

using namespace macros;

// The tail of the namespace messages that AskNewSchema is expected to show; its two leading blanks
// separate the sentence from the example.
const QString Example = QStringLiteral("  http://ns.example.com/myschema/1.0/");
const QString DcSpace = QStringLiteral("http://purl.org/dc/elements/1.1/");

// Writes the model to a stream in memory, so that two results can be compared byte for byte: equal
// bytes are how the tests show that nothing in a model has changed.
QByteArray Bytes(TMacroParamModel* Model)
{
    TModelStream stream;
    Model->ToStream(stream, false);
    return stream.data();
}

// Adds a top-level group, which is how a schema is kept in the model. The prefix serves both as
// command and as Id, and the namespace also goes into ParamContent, where the tests read it back.
TMacroParam* AddSchema(TMacroParamModel* Model, const char* Name, const char* Prefix, const QString& NameSpace)
{
    TMacroParam* schema = Model->Params()->AddParam(Name, Prefix, NameSpace, ptGroup, Prefix, macros::dtString, etDefault);
    schema->ParamContent = NameSpace;
    return schema;
}

// Two schemas, "dc" with two properties and "my" with one, in the place of XMPModel for the life of the test.
class XMPModelEditor : public ::testing::Test {
protected:
    // The model is filled first and then swapped in. The order counts in the tests: index 0 is
    // "dc" with Title and Creator, index 1 is "my" with City, and a schema added later lands at
    // index 2.
    XMPModelEditor() : FModel(NewObject<TMacroParamModel>())
    {
        FModel->ModelName = QStringLiteral("Small");
        TMacroParam* dc = AddSchema(FModel.get(), "Dublin Core", "dc", DcSpace);
        dc->SubParams()->AddParam("Title", "dc:title", Variant(), ptAlternative, "dc", macros::dtString, etDefault);
        dc->SubParams()->AddParam("Creator", "dc:creator", Variant(), ptSequence, "dc", macros::dtString, etDefault);
        TMacroParam* my = AddSchema(FModel.get(), "Mine", "my", QStringLiteral("http://ns.mine.org/1.0/"));
        my->SubParams()->AddParam("City", "my:city", Variant(), ptVariable, "my", macros::dtString, etEdit);
        // The model that was in place comes back from the swap and is kept, so that the destructor
        // can restore it.
        FPrevious = ReplaceXMPModel(FModel.get());
    }
    ~XMPModelEditor() override
    {
        // OK puts another model in place and frees the one it replaces: the new one is the test's to free.
        TMacroParamModel* current = ReplaceXMPModel(FPrevious);
        // The same pointer means that no OK replaced the model, and FModel frees it as usual.
        if (current == FModel.get()) return;
        (void)FModel.release();
        // The old pointer had to be released before this, because the model behind it is already
        // freed and reset would delete it a second time.
        FModel.reset(current);
    }

    // The frame on its own window, editing Model (none: XMPModel).
    struct THost {
        // Declared before Frame because the frame is created as its child; the window also deletes
        // the frame, so Frame is a plain pointer.
        QWidget Window;
        TfraXMPModelEditor* Frame;
        explicit THost(TXMP* XMP, TMacroParamModel* Model = nullptr) : Frame(new TfraXMPModelEditor(&Window))
        {
            // The model and the packet are set before Refresh, which builds the tree from them.
            Frame->SetSchema(Model);
            Frame->SetXMP(XMP);
            Frame->Refresh(nullptr);
            Window.resize(400, 400);
        }
        QTreeWidgetItem* Node(const TPersistent* Object) { return Frame->fraModelDesigner->NodeOf(Object); }
        // With nullptr no parameter is selected; the Add test uses this to get a new schema
        // instead of a property.
        void Select(const TPersistent* Object) { Frame->fraModelDesigner->tvParams->setCurrentItem(Node(Object)); }
        // Runs the designer's action as the user does: with the tree of the shown window focused.
        void Run(QAction* Action)
        {
            // The steps depend on each other: the window must be active before the tree can have
            // the focus. A failed ASSERT leaves only this method, so the calling test still runs
            // on to its own checks.
            Window.show();
            Window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
            Frame->fraModelDesigner->tvParams->setFocus();
            // Brings the enabled state up to date with the selection and focus just set, so that
            // the check below does not read an older state.
            Frame->fraModelDesigner->UpdateActions();
            ASSERT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
            Action->trigger();
        }
    };

    // Reads through XMPModel and not FModel, so it gives the schemas of whichever model is in
    // place at the time of the call.
    TMacroParam* Schema(int Index) const { return XMPModel->Params()->Items(Index); }

    TXMP FXMP{true};
    // Each script is declared before the scope that points to it. Members are destroyed in reverse
    // order, so the scope ends while its script still exists.
    TScriptedMessageDialogs FDialogs;
    TMessageDialogsScope FDialogsScope{&FDialogs};
    TScriptedFileDialogs FFiles;
    TFileDialogsScope FFilesScope{&FFiles};

private:
    // Owns the model that is in place; after an OK the destructor hands it the replacement.
    TOwnedPtr<TMacroParamModel> FModel;
    // Borrowed, not owned: it is only kept to be put back.
    TMacroParamModel* FPrevious = nullptr;
};

// Collects the message texts in the order they were shown. Questions answered with Type are
// counted in Prompts instead and do not appear here.
QStringList Messages(const TScriptedMessageDialogs& Dialogs)
{
    QStringList messages;
    for (const TMessageDialogRequest& request : Dialogs.Requests) messages << request.Message;
    return messages;
}

// The number of prompts proves the order of the checks: a namespace that fails ends the questions
// after one, and the prefix is asked for only when the namespace has passed. A cancelled prefix
// question is refused without a message.
TEST_F(XMPModelEditor, AskNewSchemaChecksNameSpaceThenPrefixInOrder)
{
    struct TCase {
        // Typed as the answer to the first question, and expected back unchanged when the case is
        // accepted.
        QString NameSpace;
        std::optional<QString> Prefix;  // none: the prefix question is cancelled (when it is asked)
        bool Accepted;
        int Prompts;      // the questions asked
        QString Message;  // empty: none shown
    };
    const QString fine = QStringLiteral("http://ns.example.com/x/");
    // Some rows break several rules at once to fix which is reported first: "a b:c.d" has a blank,
    // a colon and a dot and gets the message about dots, "a b:c" the one about the colon. In the
    // DcSpace row a prefix is ready but must stay unused, as only one prompt is expected. An empty
    // prefix is accepted.
    const TCase cases[] = {
        {"HTTP://ns.example.com/x/", {}, false, 1, "The name space should start with http://" + Example},
        {"http://ns.example.com/x", {}, false, 1, "The name space should either end with / or #" + Example},
        {"http://nodot/", {}, false, 1, "The name space should contain at least one dot" + Example},
        {"http://ns.example.com/x#", QString("ex"), true, 2, ""},
        {DcSpace, QString("dc2"), false, 1, "There is already a schema with this name space defined." + Example},
        {fine, QString("a b:c.d"), false, 2, "The prefix may not contain dots  e.g. stDim"},
        {fine, QString("a b:c"), false, 2, "The prefix may not contain a colon (:)  e.g. stDim"},
        {fine, QString("a b"), false, 2, "The prefix may not contain spaces  e.g. stDim"},
        {fine, QString(""), true, 2, ""},
        {fine, {}, false, 2, ""},
    };
    THost host(&FXMP);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.NameSpace.toStdString() + " / " + c.Prefix.value_or("(none)").toStdString());
        // A script of its own for each case, so that prompts, messages and unused answers of one
        // case cannot reach the next.
        TScriptedMessageDialogs dialogs;
        const TMessageDialogsScope scope(&dialogs);
        dialogs.Type(c.NameSpace);
        if (c.Prefix) dialogs.Type(*c.Prefix);
        QString nameSpace, prefix;
        EXPECT_EQ(host.Frame->AskNewSchema(nameSpace, prefix), c.Accepted);
        EXPECT_EQ(Messages(dialogs), c.Message.isEmpty() ? QStringList() : QStringList{c.Message});
        ASSERT_EQ(dialogs.Prompts.size(), c.Prompts);
        // Reading the optional is allowed here because the accepted rows all give a prefix, even
        // if it is an empty one.
        if (c.Accepted) EXPECT_EQ(std::make_pair(nameSpace, prefix), std::make_pair(c.NameSpace, *c.Prefix));
    }
    // AskNewSchema only asks and checks; even the accepted cases have added nothing to the model.
    EXPECT_EQ(XMPModel->Params()->Count(), 2);
}

// One action does both jobs, and the selection decides which: without a selected parameter it asks
// for a schema, on a schema it opens the dialog for a property. Each new parameter becomes the
// selected one, and the next step builds on that.
TEST_F(XMPModelEditor, AddMakesASchemaOnTheRootAndAPropertyInTheSelectedSchema)
{
    THost host(&FXMP);
    host.Select(nullptr);
    // The answers are queued before the action runs and are used in the order of the questions,
    // namespace first and then prefix.
    FDialogs.Type("http://ns.example.com/new/");
    FDialogs.Type("nw");
    host.Run(host.Frame->fraModelDesigner->actAdd);
    ASSERT_EQ(XMPModel->Params()->Count(), 3);
    TMacroParam* made = Schema(2);
    // No caption is asked for, so the namespace doubles as the schema's name, while the prefix
    // fills both the command and the Id.
    EXPECT_EQ(made->ParamName, "http://ns.example.com/new/");
    EXPECT_EQ(made->ParamContent.ToString(), "http://ns.example.com/new/");
    EXPECT_EQ(made->ParamCommand, "nw");
    EXPECT_EQ(made->Id, "nw");
    EXPECT_EQ(made->ParamType, ptGroup);
    EXPECT_EQ(host.Frame->SelectedParam(), made);

    // A property of the selected schema, named in the relabelled "Define..." dialog; Cancel leaves none.
    QStringList labels;
    // Starts as false, so the later check also fails if the dialog never came up.
    bool commandShown = false;
    // Must be set up before Run, since the action does not return until the dialog is closed.
    // Labels and visibility are copied out here because they are checked after the dialog has
    // gone.
    WhenModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMacroParamProps*>(Modal);
        ASSERT_NE(dialog, nullptr);
        for (const char* name : {"lblId", "lblCommand", "lblType", "lblStructureContent"})
            labels << dialog->fraProps->findChild<QLabel*>(name)->text();
        commandShown = dialog->fraProps->edtCommand->isVisibleTo(dialog);
        // The command is offered with the prefix of the selected schema already in front, here
        // "nw:", followed by the placeholder to be typed over.
        EXPECT_EQ(dialog->fraProps->edtCommand->text(), "nw:<enter name here>");
        dialog->fraProps->edtCommand->setText("nw:town");
        dialog->fraProps->edtName->setText("Town");
        Close(Modal, true);
    });
    host.Run(host.Frame->fraModelDesigner->actAdd);
    EXPECT_EQ(labels, QStringList({"Prefix", "XMP Property", "Property Type", "Structure Name Space"}));
    EXPECT_TRUE(commandShown);
    ASSERT_EQ(made->SubParams()->Count(), 1);
    EXPECT_EQ(made->SubParams()->Items(0)->ParamCommand, "nw:town");
    // The Id is the schema's prefix, although only the command and the name were filled in.
    EXPECT_EQ(made->SubParams()->Items(0)->Id, "nw");
    EXPECT_EQ(host.Frame->SelectedParam(), made->SubParams()->Items(0));

    // The property made above is selected by now; a cancelled Add from there must leave the schema
    // with its one property.
    WhenModal([](QWidget* Modal) { Close(Modal, false); });
    host.Run(host.Frame->fraModelDesigner->actAdd);
    EXPECT_EQ(made->SubParams()->Count(), 1);
}

TEST_F(XMPModelEditor, EditOfASchemaHidesTypeAndCommandAndTakesThePrefixAsCommand)
{
    THost host(&FXMP);
    host.Select(Schema(1));
    // Starts as true, so the test fails if the dialog is never reached.
    bool typeShown = true;
    WhenModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMacroParamProps*>(Modal);
        ASSERT_NE(dialog, nullptr);
        typeShown = dialog->fraProps->cbType->isVisibleTo(dialog) || dialog->fraProps->edtCommand->isVisibleTo(dialog);
        dialog->fraProps->edtId->setText("mine");
        Close(Modal, true);
    });
    host.Run(host.Frame->fraModelDesigner->actEdit);
    EXPECT_FALSE(typeShown);
    EXPECT_EQ(Schema(1)->Id, "mine");
    // The command field is hidden for a schema, so its command has to follow the prefix typed into
    // the Id field.
    EXPECT_EQ(Schema(1)->ParamCommand, "mine");
    EXPECT_EQ(Schema(1)->SubParams()->Count(), 1);
}

// CanDrop is only asked and nothing is moved, so all cases can share one tree. Accepted are a
// property on another of the same schema, in either direction, and a schema on a schema; a
// property on a schema node or on a property of another schema is refused.
TEST_F(XMPModelEditor, DragsStayWithinTheirOwnList)
{
    THost host(&FXMP);
    TfraMacroParamDesigner* designer = host.Frame->fraModelDesigner;
    TMacroParam* title = Schema(0)->SubParams()->Items(0);
    TMacroParam* creator = Schema(0)->SubParams()->Items(1);
    TMacroParam* city = Schema(1)->SubParams()->Items(0);
    designer->tvParams->expandAll();
    struct TCase {
        TMacroParam* Dragged;
        // A null target stands for the root node, which takes neither a property nor a schema.
        const TPersistent* Target;
        bool Accepted;
    } cases[] = {
        {title, creator, true},       {creator, title, true},   {Schema(1), Schema(0), true},
        {title, city, false},         {city, Schema(0), false}, {title, Schema(1), false},
        {Schema(0), title, false},    {title, nullptr, false},  {Schema(0), nullptr, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Dragged->ParamName.toStdString());
        QTreeWidgetItem* target = c.Target ? host.Node(c.Target) : designer->RootNode();
        EXPECT_EQ(designer->CanDrop(host.Node(c.Dragged), target, QPoint(1, 1)), c.Accepted);
    }
}

TEST_F(XMPModelEditor, ExportIsEnabledOnASchemaOnly)
{
    TdlgXMPModelEditor dialog;
    dialog.SetXMP(&FXMP);
    dialog.Refresh(nullptr);
    // The dialog edits a copy, so nodes must be looked up with the objects of this copy and not
    // with those of XMPModel.
    TMacroParamModel* copy = dialog.Schema();
    auto* tree = dialog.fraModelEditor->fraModelDesigner->tvParams;
    // Selects and reads the action at once, with no explicit update between the two: the enabled
    // state has to follow the selection by itself.
    auto select = [&](const TPersistent* Object) {
        tree->setCurrentItem(dialog.fraModelEditor->fraModelDesigner->NodeOf(Object));
        return dialog.actExportSchema->isEnabled();
    };
    EXPECT_TRUE(select(copy->Params()->Items(0)));
    EXPECT_FALSE(select(copy->Params()->Items(0)->SubParams()->Items(1)));
    EXPECT_TRUE(select(copy->Params()->Items(1)));
    EXPECT_FALSE(select(nullptr));
    // Checked while no schema is selected: importing and resetting do not depend on the selection.
    EXPECT_TRUE(dialog.actImportSchema->isEnabled());
    EXPECT_TRUE(dialog.actReset->isEnabled());
}

TEST_F(XMPModelEditor, ExportedSchemaImportsBackAskingOnceForAKnownNameSpace)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.filePath("two.kvxmpdef");
    // A file of the known "dc" (with another caption) and a new schema.
    {
        // Lives only in this block; what the imports below see of it is the file alone.
        TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
        AddSchema(model.get(), "Dublin Core (imported)", "dc", DcSpace);
        AddSchema(model.get(), "Fresh", "fr", "http://ns.fresh.org/1.0/")
            ->SubParams()->AddParam("Kind", "fr:kind", Variant(), ptVariable, "fr", macros::dtString, etEdit);
        model->Save(file, false);
    }
    // Each round opens a new dialog with a fresh copy of XMPModel, and neither presses OK, so the
    // second round starts from the same two schemas as the first.
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        SCOPED_TRACE(answer == mbYes ? "Yes" : "No");
        TdlgXMPModelEditor dialog;
        dialog.SetXMP(&FXMP);
        dialog.Refresh(nullptr);
        TMacroParams* params = dialog.Schema()->Params();
        // The script belongs to the fixture and still holds the message of the round before, which
        // would spoil the count of one.
        FDialogs.Requests.clear();
        FFiles.Choose(file);
        FDialogs.Press(answer);
        dialog.actImportSchema->trigger();
        ASSERT_EQ(Messages(FDialogs).size(), 1);
        EXPECT_EQ(Messages(FDialogs)[0], "The import file contains schema " + DcSpace +
                                             " which is already present. Overwrite its definitions?");
        // Two schemas plus the new one. The known namespace is never added a second time: its
        // entry at index 0 is either kept or overwritten, and "Fresh" comes in at index 2 with
        // both answers.
        ASSERT_EQ(params->Count(), 3);
        EXPECT_EQ(params->Items(0)->ParamName, answer == mbYes ? "Dublin Core (imported)" : "Dublin Core");
        EXPECT_EQ(params->Items(2)->ParamName, "Fresh");
        EXPECT_EQ(params->Items(2)->SubParams()->Items(0)->ParamCommand, "fr:kind");
    }
    EXPECT_EQ(FFiles.Requests.back().Title, "Select a XMP Schema Definition File");

    // The new schema exported alone, uncompressed, reads back as one schema.
    TdlgXMPModelEditor dialog;
    dialog.SetXMP(&FXMP);
    dialog.Refresh(nullptr);
    FFiles.Choose(file);
    FDialogs.Press(mbNo);
    dialog.actImportSchema->trigger();
    TMacroParams* params = dialog.Schema()->Params();
    const QString exported = scratch.filePath("fresh.kvxmpdef");
    dialog.fraModelEditor->fraModelDesigner->tvParams->setCurrentItem(
        dialog.fraModelEditor->fraModelDesigner->NodeOf(params->Items(2)));
    // Drops the question asked by the import, so that only the export's message is left to
    // compare.
    FDialogs.Requests.clear();
    FFiles.Choose(exported);
    dialog.actExportSchema->trigger();
    EXPECT_EQ(Messages(FDialogs), QStringList{"Schema Fresh is exported to " + exported + "."});
    // A reference into the list of requests: it is read before another file dialog could add to
    // that list.
    const TFileDialogRequest& save = FFiles.Requests.back();
    EXPECT_EQ(save.Title, "Export XMP Schema");
    EXPECT_EQ(save.DefaultExt, "kvxmpdef");
    EXPECT_TRUE(save.Options.Contains(ofOverwritePrompt));
    TOwnedPtr<TMacroParamModel> back(NewObject<TMacroParamModel>());
    back->Load(exported, false);
    // Only the selected schema was written, although the dialog's model holds three.
    ASSERT_EQ(back->Params()->Count(), 1);
    EXPECT_EQ(back->Params()->Items(0)->ParamContent.ToString(), "http://ns.fresh.org/1.0/");
    EXPECT_EQ(back->Params()->Items(0)->SubParams()->Count(), 1);
}

TEST_F(XMPModelEditor, ADamagedImportFileShowsTheErrorAndChangesNothing)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.filePath("bad.kvxmpdef");
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a model file at all");
    // Closed before the import, so that the text is really in the file when it is read.
    bad.close();
    TdlgXMPModelEditor dialog;
    dialog.SetXMP(&FXMP);
    dialog.Refresh(nullptr);
    // The bytes are taken before the import, so a file that fails halfway and leaves part of its
    // content behind would be noticed.
    const QByteArray before = Bytes(dialog.Schema());
    FFiles.Choose(file);
    dialog.actImportSchema->trigger();
    ASSERT_EQ(FDialogs.Requests.size(), 1u);
    EXPECT_EQ(FDialogs.Requests[0].DlgType, mtError);
    EXPECT_EQ(Bytes(dialog.Schema()), before);
}

TEST_F(XMPModelEditor, ResetGivesTheBuiltInSchemaUnlessTheAnswerIsNo)
{
    TdlgXMPModelEditor dialog;
    dialog.SetXMP(&FXMP);
    dialog.Refresh(nullptr);
    FDialogs.Press(mbNo);
    dialog.actReset->trigger();
    EXPECT_EQ(dialog.Schema()->Params()->Count(), 2);
    FDialogs.Press(mbYes);
    dialog.actReset->trigger();
    // Fetched after the reset and not before it, so the test does not rely on the old list
    // surviving.
    TMacroParams* params = dialog.Schema()->Params();
    ASSERT_EQ(params->Count(), 13);
    int properties = 0;
    // Counts the direct properties of each schema only; parameters nested deeper are not part of
    // the 152.
    for (int i = 0; i < params->Count(); ++i) properties += params->Items(i)->SubParams()->Count();
    EXPECT_EQ(properties, 152);
    EXPECT_EQ(XMPModel->Params()->Count(), 2);  // the copy only, until OK
}

// Cancel runs first because it needs the original model in place for the comparison of bytes; OK
// then replaces that model, which the fixture's destructor allows for.
TEST_F(XMPModelEditor, CancelLeavesTheSchemaModelAndOkPutsTheCopyInPlace)
{
    const QByteArray before = Bytes(XMPModel);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TdlgXMPModelEditor dialog;
        dialog.SetXMP(&FXMP);
        dialog.Refresh(nullptr);
        dialog.show();
        FDialogs.Type("http://ns.example.com/made/");
        FDialogs.Type("md");
        dialog.fraModelEditor->fraModelDesigner->tvParams->setCurrentItem(nullptr);
        dialog.fraModelEditor->NewSchemaExecute();
        dialog.fraModelEditor->SelectedParam()->SubParams()->Clear();
        // Changes a schema that was already there, so that an edit is tested besides the addition,
        // and in the copy only.
        dialog.Schema()->Params()->Items(0)->ParamName = "Renamed";
        ASSERT_EQ(dialog.Schema()->Params()->Count(), 3);
        QTest::mouseClick(ok ? dialog.OKBtn : dialog.CancelBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ok ? mrOk : QDialog::Rejected);
        if (!ok) {
            EXPECT_EQ(Bytes(XMPModel), before);
            continue;
        }
        // XMPModel names another object after OK, so everything is read through it anew and no
        // pointer from before the click is used.
        ASSERT_EQ(XMPModel->Params()->Count(), 3);
        EXPECT_EQ(XMPModel->Params()->Items(0)->ParamName, "Renamed");
        EXPECT_EQ(XMPModel->Params()->Items(2)->ParamContent.ToString(), "http://ns.example.com/made/");
    }
}

}  // namespace
}  // namespace brs::editors
