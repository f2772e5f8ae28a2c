// The "Frames" dialog over a frame library: what the Quick and Tree pages list (an empty library, a foreign
// category, a step's design under "Custom Frames"), selection by GUID among designs of one name, the example's
// fitting, the large preview's size and colour, "Show Example" off, New, Delete answered No, replacing a
// category, drops, the designer's change notification; and the Frame step's ask with the real dialog (a new
// step selects "LastFrame", OK after New frame saves a library that reads back equal, Cancel changes nothing).
#include "ModalAnswer.h"
#include "editors/EffectEditors.h"
#include "editors/frames/dialogFrameCategory.h"
#include "editors/frames/dialogFrameModel.h"
#include "editors/frames/ufFrameDesigner.h"
#include "testing/TestPrinters.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Files.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Gives each test an empty library model and a scratch folder of its own. Members are destroyed in
// reverse order, so Model goes before the Effects and DataModel set-ups it was created under, and
// Scratch goes last.
class FrameLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value has to be read before the next line overwrites it, because TearDown puts
        // it back for the tests that follow in the same process.
        FConfig = qgetenv("XDG_CONFIG_HOME");
        // Whatever finds its folder through this variable during a test now writes below Scratch,
        // which removes itself together with the fixture.
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
        Model.reset(NewObject<TFrameDesignModel>(nullptr));
        // Tests count designs and address them by index, so both lists start empty whatever a new
        // model brings along.
        Model->Categories()->Clear();
        Model->FrameDesigns()->Clear();
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FConfig); }

    // Appends a design to the end of the model's list, so the order of calls in a test is the
    // order of the designs' indexes. An empty Category stands for a design without category;
    // Layers of 0 leaves it without framers.
    TFrameDesign* Design(const QString& Name, const QString& Category, int Layers = 0)
    {
        TFrameDesign* d = Model->FrameDesigns()->Add();
        d->FrameName = Name;
        d->Category = Category;
        for (int i = 0; i < Layers; ++i) d->AddFramer()->FrameSize = 4;
        return d;
    }
    // The texts of a node's children.
    static QStringList Children(const QTreeWidgetItem* Node)
    {
        QStringList texts;
        // A null node gives an empty list, so the result of CategoryNode can be passed on
        // directly.
        for (int i = 0; Node && i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
        return texts;
    }
    static QStringList Items(const QComboBox* Box)
    {
        QStringList texts;
        for (int i = 0; i < Box->count(); ++i) texts << Box->itemText(i);
        return texts;
    }
    // The Quick page's frames of a category.
    QStringList QuickFrames(TfraFrameModel* f, const QString& Category)
    {
        // Choosing the category is what fills cmbCatFrames, so it has to happen before the items
        // are read. The choice stays in force after the call.
        f->cmbCategories->setCurrentIndex(f->cmbCategories->findText(Category));
        return Items(f->cmbCatFrames);
    }
    // Looks only at the root's direct children and compares the text exactly, case included; null
    // when there is no such node. Tests look nodes up again after a refresh instead of keeping the
    // old pointers.
    QTreeWidgetItem* CategoryNode(TfraFrameModel* f, const QString& Text)
    {
        QTreeWidgetItem* root = f->RootNode();
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == Text) return root->child(i);
        return nullptr;
    }
    static void ShowTree(TfraFrameModel* f) { f->pcFrames->setCurrentWidget(f->tsTree); }

    QTemporaryDir Scratch;
    TDataModelSetup DataModel;
    TEffectsSetup Effects;
    TOwnedPtr<TFrameDesignModel> Model;

private:
    QByteArray FConfig;
};

// The model has no categories here, so the single "Custom Frames" entry on both pages is supplied
// by the frame itself and not by the library.
TEST_F(FrameLibrary, AnEmptyLibraryShowsTheDefaultCategoryAndNewFrameThereHasNoCategory)
{
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    ASSERT_NE(f->RootNode(), nullptr);
    EXPECT_EQ(f->RootNode()->text(0), QStringLiteral("Frames"));
    EXPECT_EQ(Children(f->RootNode()), QStringList{QStringLiteral("Custom Frames")});
    EXPECT_EQ(Items(f->cmbCategories), QStringList{QStringLiteral("Custom Frames")});
    // The dialog is never shown, so isVisible() would be false for every widget. isVisibleTo(f)
    // tells whether the designer would show once f does, which is what selecting a design
    // switches.
    EXPECT_FALSE(f->fraFrameDesigner1->isVisibleTo(f));

    ShowTree(f);
    // New Frame takes its category from the current node, so the node has to be chosen before the
    // action is triggered.
    f->tvModel->setCurrentItem(CategoryNode(f, QStringLiteral("Custom Frames")));
    ASSERT_TRUE(f->actNewFrame->isEnabled());
    f->actNewFrame->trigger();
    ASSERT_EQ(Model->FrameDesigns()->Count(), 1);
    TFrameDesign* made = Model->FrameDesigns()->Items(0);
    // The default category is stored as an empty string; its display text must not get into the
    // design.
    EXPECT_TRUE(made->Category.isEmpty());
    EXPECT_EQ(made->FrameName, QStringLiteral("(new frame)"));
    EXPECT_TRUE(Model->Modified());
    // Comparing pointers shows that the dialog and the designer work on the model's own design
    // here and not on a copy.
    EXPECT_EQ(dialog.GetSelectedDesign(), made);
    EXPECT_TRUE(f->fraFrameDesigner1->isVisibleTo(f));
    EXPECT_EQ(f->fraFrameDesigner1->Design, made);
}

// Four designs cover the ways a category can relate to the library: the same name in another case,
// a name the library lacks, the default category's text, and empty.
TEST_F(FrameLibrary, EachPageListsDesignsByItsOwnRules)
{
    Model->Categories()->Add(QStringLiteral("Various"));
    Design(QStringLiteral("Plain"), QStringLiteral("various"));
    Design(QStringLiteral("Stray"), QStringLiteral("Elsewhere"));
    Design(QStringLiteral("FromStep"), QStringLiteral("Custom Frames"));
    Design(QStringLiteral("Own"), QString());
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    // Tree: a library category by its name without case, the default node only the designs without category.
    EXPECT_EQ(Children(CategoryNode(f, QStringLiteral("Various"))), QStringList{QStringLiteral("Plain")});
    EXPECT_EQ(Children(CategoryNode(f, QStringLiteral("Custom Frames"))), QStringList{QStringLiteral("Own")});
    // Quick: the default category also lists the designs that carry its text; the foreign one is nowhere.
    EXPECT_EQ(QuickFrames(f, QStringLiteral("Various")), QStringList{QStringLiteral("Plain")});
    // The order is that in which the designs were added: FromStep has index 2 and Own has index 3.
    EXPECT_EQ(QuickFrames(f, QStringLiteral("Custom Frames")),
              (QStringList{QStringLiteral("FromStep"), QStringLiteral("Own")}));
    // The library's categories come first and the default one last. "Elsewhere" gets no entry,
    // since it occurs only in a design and not in the model's category list.
    EXPECT_EQ(Items(f->cmbCategories), (QStringList{QStringLiteral("Various"), QStringLiteral("Custom Frames")}));
}

// Both Twins share name and category, so only the GUID tells them apart. The second one is asked
// for because a search by name would stop at the first.
TEST_F(FrameLibrary, SelectingByGUIDGivesThatDesignOnBothPagesAmongDesignsOfOneName)
{
    Model->Categories()->Add(QStringLiteral("Various"));
    Design(QStringLiteral("Twin"), QStringLiteral("Various"));
    TFrameDesign* second = Design(QStringLiteral("Twin"), QStringLiteral("Various"));
    TFrameDesign* own = Design(QStringLiteral("Own"), QString());
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    // Own adds the case of a design below the default category. Its round also begins with the
    // Tree page showing, left so by the round before, so selecting is tried from that page too.
    for (TFrameDesign* wanted : {second, own}) {
        // One call has to set the selection on both pages; the lines below only switch the page
        // and ask again.
        ASSERT_TRUE(dialog.SelectDesign(wanted->GUID()));
        f->pcFrames->setCurrentWidget(f->tsCombo);
        EXPECT_EQ(dialog.GetSelectedDesign(), wanted) << wanted->FrameName.toStdString();
        ShowTree(f);
        EXPECT_EQ(dialog.GetSelectedDesign(), wanted) << wanted->FrameName.toStdString();
    }
    EXPECT_FALSE(dialog.SelectDesign(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
}

// A picture's size and the size its example should have in the dialog. Name becomes part of the
// test's name, so it has to be unique and made of letters, digits or underscores.
struct TFitCase {
    const char* Name;
    int Width, Height;
    int FittedWidth, FittedHeight;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TFitCase& c, std::ostream* os) { *os << c.Name; }

// Joins the library fixture with a size case, so that each case gets a new model and scratch
// folder.
class FrameLibraryFit : public FrameLibrary, public ::testing::WithParamInterface<TFitCase> {};

// The longer side is brought down to 250 and the other side follows in proportion; a picture that
// already fits keeps its size and is not enlarged.
TEST_P(FrameLibraryFit, TheExampleIsFittedToAtMost250Pixels)
{
    const TFitCase& c = GetParam();
    TDibGraphic picture;
    picture.NewImage(c.Width, c.Height, ifTrueColor, nullptr, 0, 0);
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    // Fitting happens in this call: the bitmap is checked without RefreshDesigns and without a
    // design in the model.
    dialog.SetExampleImage(&picture);
    EXPECT_EQ(dialog.fraFrameModel1->ExampleBitmap()->Width(), c.FittedWidth);
    EXPECT_EQ(dialog.fraFrameModel1->ExampleBitmap()->Height(), c.FittedHeight);
    EXPECT_EQ(dialog.fraFrameModel1->ExampleBitmap()->ImageFormat(), ifTrueColor);
}

// Wide gives 300 * 250 / 600 = 125. Tall gives 300 * 250 / 900 = 83.3, rounded to 83. Small stays
// at 200 x 100 because its longer side is below 250.
INSTANTIATE_TEST_SUITE_P(Frames, FrameLibraryFit,
                         ::testing::Values(TFitCase{"Wide", 600, 300, 250, 125}, TFitCase{"Small", 200, 100, 200, 100},
                                           TFitCase{"Tall", 300, 900, 83, 250}, TFitCase{"Square", 400, 400, 250, 250}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameLibrary, WithoutAnExampleImageTheDesignIsRenderedOnTheFittedBuiltInSample)
{
    TFrameDesign* design = Design(QStringLiteral("Framed"), QString(), 1);
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    ASSERT_TRUE(dialog.SelectDesign(design->GUID()));
    TfraFrameModel* f = dialog.fraFrameModel1;
    // No SetExampleImage call was made, so a bitmap that is not empty can only be the built-in
    // sample.
    ASSERT_FALSE(f->ExampleBitmap()->IsEmpty());
    EXPECT_LE(std::max(f->ExampleBitmap()->Width(), f->ExampleBitmap()->Height()), 250);
    TDibGraphic expected;
    // The expected picture is made by framing the same fitted bitmap directly, so the comparison
    // checks which input the dialog uses and that it shows the result unchanged, not how framing
    // itself draws.
    design->Frame(f->ExampleBitmap(), &expected, nullptr, nullptr);
    EXPECT_EQ(f->ExampleImage(), expected.ToQImage());

    // Show Example off hides the panel, and updating then leaves the picture as it was.
    f->cbShowExample->click();
    EXPECT_FALSE(dialog.GetShowExample());
    EXPECT_FALSE(f->pnlExample->isVisibleTo(f));
    // The layer grows from 4 to 20 so that a new rendering would look different. Without this
    // change an equal picture below would not show that the update was skipped.
    design->Framers()->Items(0)->FrameSize = 20;
    f->actExample->trigger();
    EXPECT_EQ(f->ExampleImage(), expected.ToQImage());
}

// The example is fitted before it is framed, so an additive frame can push the result past 250
// again. ExampleImage keeps that larger picture, while the label shows a copy scaled down to its
// place.
TEST_F(FrameLibrary, AFrameThatAddsToThePictureShowsItsExampleWholeScaledToItsPlace)
{
    TFrameDesign* design = Design(QStringLiteral("Wide border"), QString(), 1);
    design->Framers()->Items(0)->FrameSize = 20;  // percent of the picture on every side
    design->FramingStyle = frAdditive;             // the layers add to the picture's size
    TDibGraphic picture;
    picture.NewImage(400, 300, ifTrueColor, nullptr, 0, 0);
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.SetExampleImage(&picture);
    dialog.RefreshDesigns();
    ASSERT_TRUE(dialog.SelectDesign(design->GUID()));
    TfraFrameModel* f = dialog.fraFrameModel1;
    f->actExample->trigger();
    const QImage framed = f->ExampleImage();
    // A precondition for the rest: if the framed picture did not exceed 250, nothing would have to
    // be scaled and the checks below would prove nothing. The fitted height is 300 * 250 / 400 =
    // 187.5, rounded to 188.
    ASSERT_GT(std::max(framed.width(), framed.height()), 250) << "the frame adds to the fitted 250 x 188";
    const QImage shown = f->imgExample->pixmap().toImage();
    EXPECT_EQ(std::max(shown.width(), shown.height()), 250) << shown.width() << "x" << shown.height();
    // The whole framed picture, scaled: its proportions kept within a pixel.
    EXPECT_NEAR(double(shown.width()) / shown.height(), double(framed.width()) / framed.height(), 2.0 / shown.height());
    // QImage's comparison also fails on differing pixel formats, and the way through a pixmap may
    // change the format, so the expected picture is converted to the shown one's format first.
    EXPECT_EQ(shown, framed.scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(shown.format()));
}

// The QSize passed to MakeLargeExample stands in for the screen, so the results don't depend on
// the display the test runs on.
TEST_F(FrameLibrary, TheLargePreviewIsClampedToTheScreenOnTheLastLayersShadowBackground)
{
    TFrameDesign* design = Design(QStringLiteral("Shadowed"), QString(), 2);
    // Items(1) is the last of the two layers. The first keeps its defaults, so a red background
    // can only have come from the last one.
    TFramer* last = design->Framers()->Items(1);
    last->DropShadow = true;
    last->ShadowBackColor = clRed;
    TDibGraphic source;
    source.NewImage(4000, 1000, ifTrueColor, nullptr, 0, 0);
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    dialog.SetExampleImage(&source);
    ASSERT_TRUE(dialog.SelectDesign(design->GUID()));
    TfraFrameModel* f = dialog.fraFrameModel1;

    const TLargeExample large = f->MakeLargeExample(QSize(800, 600));
    // Resized to 800 pixels first, then framed (additive layers grow it), then the window fits 0.75 of the screen.
    EXPECT_GE(large.Picture.width(), 800);
    // The limits are 0.75 * 800 = 600 wide and 0.75 * 600 = 450 high. The source is 4:1, so the
    // width reaches its limit first.
    EXPECT_EQ(large.ClientSize.width(), 600);
    // The height follows the proportions of the framed picture, not those of the source, since the
    // layers change them.
    EXPECT_EQ(large.ClientSize.height(), qRound(600.0 * large.Picture.height() / large.Picture.width()));
    EXPECT_EQ(large.Background, QColor(Qt::red));

    // ShadowBackColor is still red after this. The black background below shows that the colour
    // counts only while the layer casts a shadow.
    last->DropShadow = false;
    EXPECT_EQ(f->MakeLargeExample(QSize(800, 600)).Background, QColor(Qt::black));
    // A tall picture is clamped by the height first.
    const TLargeExample tall = f->MakeLargeExample(QSize(4000, 100));
    // The picture is the same wide one; it is the screen that is low. 0.75 * 100 = 75 limits the
    // height long before the width could reach 0.75 * 4000 = 3000.
    EXPECT_EQ(tall.ClientSize.height(), 75);
}

TEST_F(FrameLibrary, DeleteAnsweredNoKeepsTheDesignAndYesRemovesIt)
{
    TFrameDesign* design = Design(QStringLiteral("Keep me"), QString());
    const QString guid = design->GUID();
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    ASSERT_TRUE(dialog.SelectDesign(guid));
    // Cleared after the set-up, so that the flag checked below tells only what the delete action
    // did.
    Model->SetModified(false);
    TScriptedMessageDialogs answers;
    TMessageDialogsScope scope(&answers);
    // The answer is queued before the action is triggered, because the question is asked and
    // answered inside trigger().
    answers.Press(mbNo);
    dialog.fraFrameModel1->actDeleteFrame->trigger();
    ASSERT_EQ(answers.Requests.size(), 1u);
    EXPECT_EQ(answers.Requests[0].Message, QStringLiteral("Are you sure to delete frame design Keep me?"));
    EXPECT_EQ(Model->FrameDesigns()->Count(), 1);
    EXPECT_FALSE(Model->Modified());

    // The design is still selected after the refused delete, so the same action asks about it
    // again.
    answers.Press(mbYes);
    dialog.fraFrameModel1->actDeleteFrame->trigger();
    EXPECT_EQ(Model->FrameDesigns()->Count(), 0);
    EXPECT_TRUE(Model->Modified());
    EXPECT_EQ(dialog.GetSelectedDesign(), nullptr);
    // The designer has to let go of the design as well, or it would keep pointing at an object the
    // library has removed.
    EXPECT_EQ(dialog.fraFrameModel1->fraFrameDesigner1->Design, nullptr);
}

TEST_F(FrameLibrary, AReplacedCategoryShowsAfterRefresh)
{
    Model->Categories()->Add(QStringLiteral("Classic"));
    Model->Categories()->Add(QStringLiteral("Modern"));
    TFrameDesign* design = Design(QStringLiteral("Mover"), QStringLiteral("Classic"));
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    ShowTree(f);
    ASSERT_TRUE(dialog.SelectDesign(design->GUID()));
    // Set up before the trigger below, which does not return until the category dialog is closed;
    // this handler runs while that dialog is open and closes it.
    WhenModal([](QWidget* w) {
        auto* choose = qobject_cast<TdlgFrameCategory*>(w);
        ASSERT_NE(choose, nullptr);
        EXPECT_EQ(choose->GetCategory(), QStringLiteral("Classic"));
        // Only the library's own two categories are offered; the default "Custom Frames" is not
        // among them.
        EXPECT_EQ(choose->cmbCategory->count(), 2);
        // Given in lower case on purpose: the design ends up with "Modern", the library's
        // spelling, and not with the text passed here.
        choose->SetCategory(QStringLiteral("modern"));
        Close(w, true);
    });
    f->actReplaceFrame->trigger();
    EXPECT_EQ(design->Category, QStringLiteral("Modern"));
    EXPECT_TRUE(Model->Modified());
    // The design already has its new category, but the tree keeps the old place until it is
    // refreshed.
    EXPECT_EQ(Children(CategoryNode(f, QStringLiteral("Classic"))), QStringList{QStringLiteral("Mover")});
    f->tvModel->setCurrentItem(f->RootNode());
    // Refresh (F5) acts on the tree only while the tree has the focus.
    EXPECT_FALSE(f->actRefresh->isEnabled());
    // A widget gets the keyboard focus only in an active window, so the dialog is shown and waited
    // for before setFocus; otherwise the refresh action would stay disabled.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    f->tvModel->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(f->actRefresh->isEnabled());
    f->actRefresh->trigger();
    // Both nodes are looked up again, because a refresh may have replaced the items of the tree.
    EXPECT_TRUE(Children(CategoryNode(f, QStringLiteral("Classic"))).isEmpty());
    EXPECT_EQ(Children(CategoryNode(f, QStringLiteral("Modern"))), QStringList{QStringLiteral("Mover")});
}

TEST_F(FrameLibrary, DropsMoveADesignIntoACategoryAndBeforeAnotherDesign)
{
    Model->Categories()->Add(QStringLiteral("Classic"));
    TFrameDesign* first = Design(QStringLiteral("First"), QStringLiteral("Classic"));
    TFrameDesign* moved = Design(QStringLiteral("Moved"), QString());
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    ShowTree(f);
    // The design being dragged is the tree's current item, so selecting it here decides what
    // CanDropOn and DropOn act on.
    ASSERT_TRUE(dialog.SelectDesign(moved->GUID()));
    QTreeWidgetItem* classic = CategoryNode(f, QStringLiteral("Classic"));
    // Neither the root, which is no category, nor the dragged design itself takes a drop.
    EXPECT_FALSE(f->CanDropOn(f->RootNode()));
    EXPECT_FALSE(f->CanDropOn(f->tvModel->currentItem()));
    // Onto a design of another category: the category taken and the position of that design.
    ASSERT_TRUE(f->CanDropOn(classic->child(0)));
    f->DropOn(classic->child(0));
    EXPECT_EQ(moved->Category, QStringLiteral("Classic"));
    // Before the drop First had index 0 and Moved had 1. Moved takes the target's index and pushes
    // First to 1, so the order changes in the model and not just in the tree.
    EXPECT_EQ(moved->Index(), 0);
    EXPECT_EQ(first->Index(), 1);
    EXPECT_TRUE(Model->Modified());
    EXPECT_EQ(Children(classic), (QStringList{QStringLiteral("Moved"), QStringLiteral("First")}));
    EXPECT_TRUE(Children(CategoryNode(f, QStringLiteral("Custom Frames"))).isEmpty());
    // Onto the default category: the category emptied, never stored as the default's text.
    ASSERT_EQ(dialog.GetSelectedDesign(), moved);
    f->DropOn(CategoryNode(f, QStringLiteral("Custom Frames")));
    EXPECT_TRUE(moved->Category.isEmpty());
    EXPECT_EQ(Children(classic), QStringList{QStringLiteral("First")});
    EXPECT_EQ(Children(CategoryNode(f, QStringLiteral("Custom Frames"))), QStringList{QStringLiteral("Moved")});
}

TEST_F(FrameLibrary, TheDesignersChangesMarkTheLibraryAndRenameTheSelectedEntry)
{
    TFrameDesign* design = Design(QStringLiteral("Old name"), QString(), 1);
    TdlgFrameModel dialog;
    dialog.SetFrameModel(Model.get());
    dialog.RefreshDesigns();
    TfraFrameModel* f = dialog.fraFrameModel1;
    ASSERT_TRUE(dialog.SelectDesign(design->GUID()));
    Model->SetModified(false);
    // Called directly with a layer, in place of an edit made in the designer's controls. The
    // library has to be marked even though the design's own entry stays the same.
    f->DesignChanged(design->Framers()->Items(0));
    EXPECT_TRUE(Model->Modified());

    TScriptedMessageDialogs answers;
    TMessageDialogsScope scope(&answers);
    // The Quick page is tried first and the Tree page second; each round clears the flag again so
    // that it proves its own rename.
    for (const bool tree : {false, true}) {
        if (tree) ShowTree(f);
        Model->SetModified(false);
        // The blanks around the second name are deliberate: the name is kept exactly as typed, not
        // trimmed, both in the design and in its tree entry.
        const QString name = tree ? QStringLiteral("  Tree name ") : QStringLiteral("Quick name");
        answers.Type(name);
        f->fraFrameDesigner1->actRenameFrame->trigger();
        EXPECT_EQ(design->FrameName, name);
        EXPECT_TRUE(Model->Modified());
        EXPECT_EQ(tree ? f->tvModel->currentItem()->text(0) : f->cmbCatFrames->currentText(), name);
    }
}

// ---- Through the Frame step's ask ---------------------------------------------------------------------------

class FrameStepAsk : public FrameLibrary {
protected:
    // The paths point below Scratch, and none of them exists yet. The base part comes first, so
    // that the settings are redirected before a step is asked.
    void SetUp() override
    {
        FrameLibrary::SetUp();
        Files = TEffectEditFiles{Scratch.filePath(QStringLiteral("user/Frames/frames.fmd")),
                                 Scratch.filePath(QStringLiteral("installed/Frames/frames.inst")),
                                 Scratch.filePath(QStringLiteral("user/Textures")),
                                 Scratch.filePath(QStringLiteral("user/Masks")),
                                 Scratch.filePath(QStringLiteral("user/profile.kvxmpes"))};
        SetEffectEditFiles(Files);
    }
    void TearDown() override
    {
        // The paths are shared by the whole process and would otherwise point into a removed
        // folder for later tests. They are reset before the base part, the reverse of SetUp.
        SetEffectEditFiles(std::nullopt);
        FrameLibrary::TearDown();
    }
    void SaveLibrary()
    {
        // A new Scratch has no user/Frames folder, so it is created before the model is saved into
        // it.
        QDir().mkpath(QFileInfo(Files.FrameLibrary).absolutePath());
        // The step's ask is never given Model; the library reaches it through this file. Tests
        // therefore compare GUIDs and texts and not design pointers.
        Model->Save(Files.FrameLibrary, true);
    }
    // Writes a copy of the design as text, inside a new model each time. Designs from different
    // owners, such as a loaded library and a step, thus give equal texts when their streamed
    // properties are equal.
    static QString TextOf(TFrameDesign* Design)
    {
        TOwnedPtr<TFrameDesignModel> holder(NewObject<TFrameDesignModel>(nullptr));
        holder->FrameDesigns()->Add()->Assign(Design);
        return ObjectBinaryToText(WriteComponentToBytes(*holder));
    }
    TOwnedPtr<TEffectObject> Step()
    {
        TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
        step->SetEffect(efFrame);
        return step;
    }

    TEffectEditFiles Files;
    TDialogEffectEditors Dialogs;
    // Takes the address of Dialogs, so it has to be declared after it; it is then also destroyed
    // first, while Dialogs still exists.
    TEffectEditorsScope Editors{&Dialogs};
};

TEST_F(FrameStepAsk, ANewStepSelectsTheLastFrameAndTakesItOnOK)
{
    Model->Categories()->Add(QStringLiteral("Various"));
    Design(QStringLiteral("Twin"), QStringLiteral("Various"), 1);
    // Two layers against the first Twin's one: the layer count checked at the end tells which of
    // the two the step received.
    TFrameDesign* last = Design(QStringLiteral("Twin"), QStringLiteral("Various"), 2);
    const QString guid = last->GUID();
    SaveLibrary();
    WriteToRegistry(QStringLiteral("Framer"), QStringLiteral("LastFrame"), guid);
    auto step = Step();
    // Runs inside AskEffectProps below, so the locals it captures by reference are still alive.
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgFrameModel*>(w);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->GetSelectedDesign(), nullptr);
        EXPECT_EQ(dialog->GetSelectedDesign()->GUID(), guid);
        Close(w, true);
    });
    EXPECT_TRUE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->EffectFrameDesign()->GUID(), guid);
    EXPECT_EQ(step->EffectFrameDesign()->Framers()->Count(), 2);
}

// SaveLibrary is not called, so the user's library file does not exist beforehand and finding it
// afterwards shows that OK wrote it.
TEST_F(FrameStepAsk, OKAfterNewFrameSavesALibraryThatReadsBackEqual)
{
    auto step = Step();
    QString made;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgFrameModel*>(w);
        ASSERT_NE(dialog, nullptr);
        TfraFrameModel* f = dialog->fraFrameModel1;
        f->cmbCategories->setCurrentIndex(f->cmbCategories->findText(QStringLiteral("Custom Frames")));
        f->actNewFrame->trigger();
        f->fraFrameDesigner1->actAddNewFramer->trigger();
        ASSERT_NE(dialog->GetSelectedDesign(), nullptr);
        // The GUID is copied while the dialog is open; its designs cannot be relied on once the
        // ask has returned.
        made = dialog->GetSelectedDesign()->GUID();
        Close(w, true);
    });
    EXPECT_TRUE(step->AskEffectProps(nullptr, true));
    ASSERT_TRUE(QFileInfo::exists(Files.FrameLibrary));
    TOwnedPtr<TFrameDesignModel> saved(NewObject<TFrameDesignModel>(nullptr));
    saved->Load(Files.FrameLibrary, true);
    auto* design = static_cast<TFrameDesign*>(saved->FrameDesigns()->FindByGUID(made));
    ASSERT_NE(design, nullptr);
    // One layer, the one added in the dialog: New Frame itself starts a design without layers.
    EXPECT_EQ(design->Framers()->Count(), 1);
    EXPECT_TRUE(design->Category.isEmpty());
    // OK gives the same design to two places, the library file and the step, and both must hold
    // equal contents.
    EXPECT_EQ(TextOf(design), TextOf(step->EffectFrameDesign()));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Framer"), QStringLiteral("LastFrame"), QString()).ToString(), made);
}

TEST_F(FrameStepAsk, CancelLeavesTheStepAsItWas)
{
    Model->Categories()->Add(QStringLiteral("Various"));
    Design(QStringLiteral("Other"), QStringLiteral("Various"), 1);
    SaveLibrary();
    // The raw bytes are kept, so that even a rewrite with the same designs but other bytes would
    // be noticed.
    const QByteArray before = [&] {
        QFile file(Files.FrameLibrary);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    auto step = Step();
    step->EffectFrameDesign()->FrameName = QStringLiteral("Step's own");
    // The name and the layer make the step's design differ from "Other", the only one in the
    // library, so the dialog has to show a design the file does not hold.
    step->EffectFrameDesign()->AddFramer()->FrameSize = 3;
    const QString text = TextOf(step->EffectFrameDesign());
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgFrameModel*>(w);
        ASSERT_NE(dialog, nullptr);
        // The step's design, not in the library, is listed under the default category text.
        ASSERT_NE(dialog->GetSelectedDesign(), nullptr);
        EXPECT_EQ(dialog->GetSelectedDesign()->FrameName, QStringLiteral("Step's own"));
        // It opens in the designer, as a design of the library does.
        EXPECT_TRUE(dialog->fraFrameModel1->fraFrameDesigner1->isVisibleTo(dialog));
        EXPECT_EQ(dialog->fraFrameModel1->fraFrameDesigner1->Design, dialog->GetSelectedDesign());
        // Gives Cancel an edit to discard; without it an unchanged step would prove little.
        dialog->fraFrameModel1->fraFrameDesigner1->actAddNewFramer->trigger();
        Close(w, false);
    });
    EXPECT_FALSE(step->AskEffectProps(nullptr, false));
    EXPECT_EQ(TextOf(step->EffectFrameDesign()), text);
    QFile after(Files.FrameLibrary);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}


// The library the program ships: designs in every standard category, each framing a picture into a larger one,
// and the textures and masks the layer editor offers, all readable.
TEST(ShippedFrameLibrary, HoldsDesignsInEveryCategoryThatFrameAPicture)
{
    // The folder comes from a macro set by the build, so this test reads the shipped files
    // themselves and needs none of the fixture's scratch paths.
    const QDir data(QStringLiteral(BRS_SHIPPED_DATA_DIR));
    const QString file = data.filePath(QStringLiteral("Frames/frames.inst"));
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    TOwnedPtr<TFrameDesignModel> library(NewObject<TFrameDesignModel>());
    library->Load(file, true);
    TDibGraphic picture;
    picture.NewImage(200, 150, ifTrueColor, nullptr, 0, 0);
    for (const char* category : StandardFrameCategories) {
        SCOPED_TRACE(category);
        int designs = 0;
        for (int i = 0; i < library->FrameDesigns()->Count(); ++i) {
            TFrameDesign* design = library->FrameDesigns()->Items(i);
            // An exact comparison, stricter than the Tree page's: a category that differs only in
            // case is not counted here.
            if (design->Category != QLatin1String(category)) continue;
            ++designs;
            SCOPED_TRACE(design->FrameName.toStdString());
            EXPECT_FALSE(design->FrameName.isEmpty());
            EXPECT_GT(design->Framers()->Count(), 0);
            TDibGraphic framed;
            design->Frame(&picture, &framed, nullptr, nullptr);
            // Framing must not make the 200 x 150 picture smaller on either side; an equal size
            // passes too.
            EXPECT_GE(framed.Width(), 200);
            EXPECT_GE(framed.Height(), 150);
            EXPECT_FALSE(framed.IsEmpty());
        }
        // Counted per category, so a standard category left without designs fails even when the
        // others are full.
        EXPECT_GE(designs, 2);
    }
    for (const char* folder : {"Textures", "Masks"}) {
        const QStringList pictures = QDir(data.filePath(QLatin1String(folder))).entryList({QStringLiteral("*.png")}, QDir::Files);
        EXPECT_GE(pictures.size(), 2) << folder;
        // Each file is really decoded, as a QImage is null when its file cannot be read as a
        // picture.
        for (const QString& name : pictures)
            EXPECT_FALSE(QImage(data.filePath(QLatin1String(folder) + QLatin1Char('/') + name)).isNull()) << name.toStdString();
    }
}

}  // namespace
}  // namespace brs::editors
