// The "XMP Model Editor..." dialog on a real X server over the built-in schema: a schema and a property made
// with keys and the mouse and confirmed with OK, and its picture with a schema selected. CTest's editors.Xvfb
// runs these under xvfb-run; under another platform they skip.
#include "XvfbLayout.h"
#include "editors/metadata/dialogXMPModelEditor.h"
#include "editors/metadata/ufXMPModelEditor.h"
#include "editors/params/dialogMacroParamProps.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/ufMacroParamProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// The built-in schema in the place of XMPModel for the life of the scope, and the dialog shown over it.
struct TXvfbModelEditor {
    TOwnedPtr<TMacroParamModel> Model{NewObject<TMacroParamModel>()};
    TMacroParamModel* Previous;
    TXMP XMP{true};
    std::unique_ptr<TdlgXMPModelEditor> Dialog;

    TXvfbModelEditor()
    {
        FillBuiltInXMPModel(Model.get());
        Previous = ReplaceXMPModel(Model.get());
        Dialog.reset(NewForm<TdlgXMPModelEditor>());
        Dialog->SetXMP(&XMP);
        Dialog->Refresh(nullptr);
        Dialog->show();
        Dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    }
    ~TXvfbModelEditor()
    {
        Dialog.reset();
        // OK freed the model it replaced: the one in place now is ours.
        TMacroParamModel* current = ReplaceXMPModel(Previous);
        if (current != Model.get()) {
            (void)Model.release();
            Model.reset(current);
        }
    }
    TfraMacroParamDesigner* Designer() const { return Dialog->fraModelEditor->fraModelDesigner; }
    QPoint Centre(QTreeWidgetItem* Node) const { return Designer()->tvParams->visualItemRect(Node).center(); }
    void KeyOn(QTreeWidgetItem* Node, Qt::Key Key)
    {
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
        Designer()->tvParams->scrollToItem(Node);
        QTest::mouseClick(Designer()->tvParams->viewport(), Qt::LeftButton, {}, Centre(Node));
        Designer()->tvParams->setFocus();
        QTest::keyClick(Designer()->tvParams, Key);
    }
};

TEST(MacroParamXvfb, XMPModelEditorMakesASchemaAndAPropertyAndOkKeepsThem)
{
    BRS_NEEDS_X11();
    TXvfbModelEditor host;
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // Insert on the root asks for the namespace and prefix of a new schema.
    dialogs.Type("http://ns.example.com/harbour/1.0/");
    dialogs.Type("hb");
    host.KeyOn(host.Designer()->RootNode(), Qt::Key_Insert);
    TMacroParams* params = host.Dialog->Schema()->Params();
    ASSERT_EQ(params->Count(), 14);
    TMacroParam* schema = params->Items(13);
    EXPECT_EQ(schema->Id, "hb");
    EXPECT_TRUE(host.Dialog->actExportSchema->isEnabled());
    // Insert on it makes a property named in the "Define..." dialog with keys.
    WhenModal([](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgMacroParamProps*>(Modal);
        ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
        Modal->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Modal));
        dialog->fraProps->edtCommand->selectAll();
        QTest::keyClicks(dialog->fraProps->edtCommand, "hb:Quay");
        dialog->fraProps->edtName->selectAll();
        QTest::keyClicks(dialog->fraProps->edtName, "Quay");
        Close(Modal, true);
    });
    host.KeyOn(host.Designer()->NodeOf(schema), Qt::Key_Insert);
    ASSERT_EQ(schema->SubParams()->Count(), 1);
    EXPECT_FALSE(host.Dialog->actExportSchema->isEnabled());
    EXPECT_EQ(XMPModel->Params()->Count(), 13);  // the copy only, until OK
    QTest::mouseClick(host.Dialog->OKBtn, Qt::LeftButton);
    EXPECT_EQ(host.Dialog->result(), mrOk);
    const TMacroParam* kept = XMPModel->FindCommand("hb:Quay", true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ParamName, "Quay");
    EXPECT_EQ(kept->ParentParam()->ParamContent.ToString(), "http://ns.example.com/harbour/1.0/");
}

TEST(Screenshots, XMPModelEditorWithASchemaSelected)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TXvfbModelEditor host;
    QTreeWidgetItem* dc = host.Designer()->NodeOf(host.Dialog->Schema()->Params()->Items(0));
    host.Designer()->tvParams->setCurrentItem(dc);
    dc->setExpanded(true);
    CheckLayout(host.Dialog.get(), QStringLiteral("xmp-model-editor"));
    Save(host.Dialog.get(), folder, QStringLiteral("xmp-model-editor"));
}

}  // namespace
}  // namespace brs::editors
