// The XMP tree: an image's packet shown against the built-in schema model (the root captioned with the
// model's name, array elements as children), nothing without a packet, and the host's after-edit and
// after-delete events heard from the value dialog and from Delete.
#include "editors/metadata/ufXMPTree.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// One property with a list of two elements, "harbour" and "sea", and one with plain text: the
// first is for the test of element nodes, the second for editing and deleting.
const char* const Packet =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>sea</rdf:li></rdf:Bag></dc:subject>"
    "<dc:format>image/jpeg</dc:format>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

class XMPTree : public ::testing::Test {
protected:
    XMPTree()
    {
        // The built-in schema is put in place before the packet is loaded, so that the packet is
        // read against it.
        FillBuiltInXMPModel(FModel.get());
        FPrevious = ReplaceXMPModel(FModel.get());
        FXMP = std::make_unique<TXMP>(true);
        // The literals are joined without line breaks, so the split gives a single line.
        FXMP->LoadFromStrings(QString::fromUtf8(Packet).split('\n'));
        EXPECT_TRUE(FXMP->LastError.isEmpty()) << FXMP->LastError.toStdString();
        FWindow.resize(400, 400);
        FTree = new TfraXMPTree(&FWindow);
        FTree->resize(400, 400);
    }
    ~XMPTree() override
    {
        // The packet goes while the model it was read against is still in place. The swap's result
        // can be dropped: it is the model FModel owns, as no test here replaces it.
        FXMP.reset();
        ReplaceXMPModel(FPrevious);
    }
    void Show()
    {
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    // Runs the action as the user does: with the tree focused (a closed dialog gives the window back first).
    void Run(QAction* Action)
    {
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        FTree->fraDesigner->tvParams->setFocus();
        // Enabling depends on the current selection and focus, so it is worked out again before it
        // is checked.
        FTree->fraDesigner->UpdateActions();
        ASSERT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
        Action->trigger();
    }
    // Looks in the packet's own design and not in the schema model, so a property that has been
    // deleted gives nullptr.
    TMacroParam* Design(const char* Command) { return FXMP->XMPDesign()->FindCommand(Command, true); }

    TOwnedPtr<TMacroParamModel> FModel{NewObject<TMacroParamModel>()};
    TMacroParamModel* FPrevious = nullptr;
    std::unique_ptr<TXMP> FXMP;
    QWidget FWindow;
    // A child of FWindow, which deletes it.
    TfraXMPTree* FTree;
};

TEST_F(XMPTree, ShowsThePacketAgainstTheSchemaModelWithArrayElements)
{
    FTree->Refresh(nullptr);  // no packet yet: nothing, and no error
    EXPECT_EQ(FTree->fraDesigner->tvParams->topLevelItemCount(), 0);
    FTree->SetXMP(FXMP.get());
    TMacroParam* subject = Design("dc:subject");
    ASSERT_NE(subject, nullptr);
    // The parameter passed to Refresh is the one selected afterwards.
    FTree->Refresh(subject);
    EXPECT_EQ(FTree->fraDesigner->RootNode()->text(0), "XMP - eXtensible Metadata Platform");
    EXPECT_EQ(FTree->SelectedParam(), subject);
    QTreeWidgetItem* node = FTree->fraDesigner->NodeOf(subject);
    // The two children are the elements of the list and not parameters of their own; child 1 is
    // the second element, "sea".
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_TRUE(TfraMacroParamDesigner::IsElementNode(node->child(1)));
    EXPECT_TRUE(node->child(1)->text(0).contains("sea")) << node->child(1)->text(0).toStdString();
}

TEST_F(XMPTree, EditAndDeleteReachTheHostsEvents)
{
    FTree->SetXMP(FXMP.get());
    QStringList heard;
    FTree->SetOnAfterEdit([&](TMacroParam* Param) { heard << "edit " + Param->ParamCommand; });
    // The command is read from the parameter itself, so this event has to come while the deleted
    // parameter still exists.
    FTree->SetOnAfterDelete([&](TMacroParam* Param) { heard << "delete " + Param->ParamCommand; });
    FTree->Refresh(Design("dc:format"));
    Show();
    bool valueDialog = false;
    // Set up before the edit runs, because the action returns only when the dialog is closed. The
    // dialog is recognised by its class name, which needs no include of its header.
    WhenModal([&](QWidget* Modal) {
        valueDialog = Modal->metaObject()->className() == QByteArray("brs::editors::TdlgMacroParamEdit");
        Close(Modal, true);
    });
    Run(FTree->fraDesigner->actEdit);
    EXPECT_TRUE(valueDialog);
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // Answers the question that Delete asks; without a Yes the property would stay.
    dialogs.Press(mbYes);
    Run(FTree->fraDesigner->actDelete);
    EXPECT_EQ(heard, QStringList({"edit dc:format", "delete dc:format"}));
    EXPECT_EQ(Design("dc:format"), nullptr);
}

}  // namespace
}  // namespace brs::editors
