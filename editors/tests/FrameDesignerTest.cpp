// The frame designer: moving layers, renaming the design (blanks kept, blanks only refused), export without a
// category and import over another design (its GUID and category kept, the change reported), a damaged frame
// file refused with the design unchanged, the layer icon's 8-pixel shadow with the layer's own shadow put back,
// the caption list's reference size and the column widths written when the designer goes.
#include "ModalAnswer.h"
#include "editors/captions/dialogImageCaptions.h"
#include "editors/frames/ufFrameDesigner.h"
#include "testing/TestPrinters.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_Files.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Gives each test its own settings folder, a design named "Mine" and a designer working on it. The
// designer holds only a plain pointer to the design, which the fixture owns, and each report
// through OnChange is appended to Changes, so a test can check both how often a change was
// reported and with which object.
class FrameDesigner : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = qgetenv("XDG_CONFIG_HOME");
        // Must come before the designer is made: a new designer reads its column widths from the
        // settings, and would otherwise pick up those of the user running the tests.
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
        Design.reset(NewObject<TFrameDesign>(nullptr));
        Design->FrameName = QStringLiteral("Mine");
        Designer = std::make_unique<TfraFrameDesigner>();
        Designer->Design = Design.get();
        Designer->OnChange = [this](TPersistent* Changed) { Changes.push_back(Changed); };
    }
    void TearDown() override
    {
        // The designer goes while the variable still points at the scratch folder, because it
        // writes its column widths as it is destroyed. A test that has already reset it loses
        // nothing, as a second reset does nothing.
        Designer.reset();
        qputenv("XDG_CONFIG_HOME", FConfig);
    }
    // Turns a design into text so that two states can be compared in one go. The design is copied
    // into a throwaway model because the model is the component that gets streamed; D itself is
    // left alone.
    static QString TextOf(TFrameDesign* D)
    {
        TOwnedPtr<TFrameDesignModel> holder(NewObject<TFrameDesignModel>(nullptr));
        holder->FrameDesigns()->Add()->Assign(D);
        return ObjectBinaryToText(WriteComponentToBytes(*holder));
    }

    QTemporaryDir Scratch;
    TDataModelSetup DataModel;
    TEffectsSetup Effects;
    TOwnedPtr<TFrameDesign> Design;
    std::unique_ptr<TfraFrameDesigner> Designer;
    // Declared after Designer and so destroyed before it; the reset in TearDown keeps OnChange
    // from reaching a vector that is gone. The pointers are borrowed and serve for comparing
    // identity.
    std::vector<TPersistent*> Changes;
    TScriptedMessageDialogs Answers;
    // Follows Answers so that the scope ends before the object it points to.
    TMessageDialogsScope AnswersScope{&Answers};

private:
    QByteArray FConfig;
};

TEST_F(FrameDesigner, MovingTheSecondOfThreeLayersDownMakesItLastAndKeepsItSelected)
{
    for (const char* name : {"a", "b", "c"}) Design->AddFramer()->SetName(QLatin1String(name));
    Designer->ShowDesign();
    // Index 1 is "b"; moving it down turns a, b, c into a, c, b, hence the checks on index 2
    // below.
    Designer->lvFramers->setCurrentItem(Designer->lvFramers->topLevelItem(1));
    ASSERT_TRUE(Designer->actMoveDown->isEnabled());
    Designer->actMoveDown->trigger();
    EXPECT_EQ(Design->Framers()->Items(2)->Name(), QStringLiteral("b"));
    EXPECT_EQ(Designer->lvFramers->topLevelItem(2)->text(0), QStringLiteral("b"));
    EXPECT_EQ(Designer->SelectedLayer(), Design->Framers()->Items(2));
    EXPECT_FALSE(Designer->actMoveDown->isEnabled());
    ASSERT_EQ(Changes.size(), 1u);
    // A move reports the layer that moved, whereas a rename of the layer's design or an import
    // concerns the design as a whole.
    EXPECT_EQ(Changes[0], Design->Framers()->Items(2));
    // Called directly, since triggering a disabled action does nothing and would never get as far
    // as the method's own check for the end of the list.
    Designer->MoveLayer(1);  // already last: nothing moves, nothing reported
    EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(FrameDesigner, RenameActsOnTheLayerListOnlyWhileTheListHasTheFocus)
{
    Design->AddFramer()->SetName(QStringLiteral("a"));
    Designer->ShowDesign();
    Designer->lvFramers->setCurrentItem(Designer->lvFramers->topLevelItem(0));
    // A current item alone is not enough: the designer has not been shown yet, so its list cannot
    // hold the focus.
    EXPECT_FALSE(Designer->actRename->isEnabled());
    Designer->show();
    // A widget gets the keyboard focus only in an active window, so without this wait the next
    // check could fail for reasons of timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Designer.get()));
    Designer->lvFramers->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(Designer->actRename->isEnabled());
    Designer->lvFramers->clearFocus();
    EXPECT_FALSE(Designer->actRename->isEnabled());
}

TEST_F(FrameDesigner, ANameIsStoredWithItsBlanksAndBlanksOnlyAreRefused)
{
    Designer->ShowDesign();
    // The answer is queued before the trigger because the question is asked and answered inside
    // that call.
    Answers.Type(QStringLiteral("  Spaced  "));
    Designer->actRenameFrame->trigger();
    EXPECT_EQ(Design->FrameName, QStringLiteral("  Spaced  "));
    EXPECT_EQ(Changes.size(), 1u);
    Answers.Type(QStringLiteral("   "));
    Designer->actRenameFrame->trigger();
    EXPECT_EQ(Design->FrameName, QStringLiteral("  Spaced  "));
    // Still the one report from the first rename: a refused name leaves the design alone and is
    // not reported as a change.
    EXPECT_EQ(Changes.size(), 1u);
    ASSERT_FALSE(Answers.Requests.empty());
    EXPECT_EQ(Answers.Requests.back().Message, QStringLiteral("No valid frame name entered."));
}

TEST_F(FrameDesigner, ExportWithoutCategoryAndImportKeepTheTargetsIdentity)
{
    Design->AddFramer()->FrameSize = 6;
    Design->FramingStyle = frAdditive;
    const QString file = Scratch.filePath(QStringLiteral("mine.vskfrm"));
    Designer->ExportDesign(file);
    TOwnedPtr<TFrameDesignModel> exported(NewObject<TFrameDesignModel>(nullptr));
    exported->Load(file, true);
    // The loader appends the standard categories; the export's own line comes first and is empty.
    ASSERT_GE(exported->Categories()->Count(), 1);
    EXPECT_EQ(exported->Categories()->Get(0), QString());
    ASSERT_EQ(exported->FrameDesigns()->Count(), 1);
    // The file carries the GUID of "Mine", which is what gives the later check its point: the
    // import meets a foreign GUID and must still keep the target's own.
    EXPECT_EQ(exported->FrameDesigns()->Items(0)->GUID(), Design->GUID());

    TOwnedPtr<TFrameDesign> other(NewObject<TFrameDesign>(nullptr));
    other->FrameName = QStringLiteral("Other");
    other->Category = QStringLiteral("Modern");
    const QString guid = other->GUID();
    // From here the designer works on a second design with its own name, category and GUID, so
    // what the import replaces can be told from what it keeps.
    Designer->Design = other.get();
    Designer->ShowDesign();
    Answers.Press(mbYes);
    Designer->ImportDesign(file);
    EXPECT_EQ(other->GUID(), guid);
    EXPECT_EQ(other->Category, QStringLiteral("Modern"));
    EXPECT_EQ(other->FrameName, QStringLiteral("Mine"));
    EXPECT_EQ(other->FramingStyle, frAdditive);
    ASSERT_EQ(other->Framers()->Count(), 1);
    EXPECT_DOUBLE_EQ(other->Framers()->Items(0)->FrameSize, 6.0);
    ASSERT_FALSE(Changes.empty());
    EXPECT_EQ(Changes.back(), other.get());
    // ShowDesign is not called again after the import, so the one row shows that the import itself
    // refilled the list.
    EXPECT_EQ(Designer->lvFramers->topLevelItemCount(), 1);
}

TEST_F(FrameDesigner, ADamagedOrEmptyFrameFileChangesNothing)
{
    Design->AddFramer()->FrameSize = 2;
    Designer->ShowDesign();
    const QString text = TextOf(Design.get());
    const QString damaged = Scratch.filePath(QStringLiteral("damaged.vskfrm"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x78\x01", 2) + QByteArray(64, '\x5A'));
    // Closing flushes the 66 bytes to disk; without it the import could find an empty file and
    // fail for another reason.
    file.close();
    Answers.Press(mbYes);
    EXPECT_THROW(Designer->ImportDesign(damaged), Exception);
    EXPECT_EQ(TextOf(Design.get()), text);

    // A library without designs: said so, nothing imported.
    TOwnedPtr<TFrameDesignModel> empty(NewObject<TFrameDesignModel>(nullptr));
    empty->FrameDesigns()->Clear();
    const QString none = Scratch.filePath(QStringLiteral("none.vskfrm"));
    empty->Save(none, true);
    // Drops whatever the damaged import asked, so the count of one below belongs to this import
    // alone.
    Answers.Requests.clear();
    Designer->ImportDesign(none);
    EXPECT_EQ(TextOf(Design.get()), text);
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_EQ(Answers.Requests[0].Message, QStringLiteral("The file %1 holds no frame design.").arg(none));
    // Covers both imports: neither the one that threw nor the one without designs reported a
    // change.
    EXPECT_TRUE(Changes.empty());
}

TEST_F(FrameDesigner, TheIconDrawsAnEightPixelShadowAndPutsTheLayersOwnBack)
{
    TFramer* layer = Design->AddFramer();
    layer->FrameSize = 10;
    layer->DropShadow = true;
    // 20 percent differs from the icon's 8 pixels in both number and unit, so forgetting to
    // restore either one would show in the two checks after the call.
    layer->ShadowSize = 20;
    layer->ShadowUnit = fuPercent;
    layer->ShadowColor = clBlack;
    const QImage icon = TfraFrameDesigner::LayerIcon(layer);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(layer->ShadowSize, 20);
    EXPECT_EQ(layer->ShadowUnit, fuPercent);

    // Builds the expected icon by hand: a copy of the layer with the shadow set to 8 pixels,
    // framed on a 32 by 32 grey square. The copy keeps the layer itself out of it.
    TOwnedPtr<TFramer> eight(NewObject<TFramer>(nullptr));
    eight->Assign(layer);
    eight->ShadowSize = 8;
    eight->ShadowUnit = fuPixels;
    TDibGraphic background;
    background.NewImage(32, 32, ifTrueColor, nullptr, 0, 0);
    // 192 is 0xC0, the same grey that is handed to Frame below; with three equal channels the byte
    // order of the colour makes no difference.
    background.Canvas()->fillRect(0, 0, 32, 32, QColor(192, 192, 192));
    TDibGraphic expected;
    eight->Frame(&background, &expected, frFit, fmNormal, TColor(0xC0C0C0));
    // QImage compares size and pixels, so a change to the icon's size, background or framing mode
    // in LayerIcon has to be made here too.
    EXPECT_EQ(icon, expected.ToQImage());
    Designer->ShowDesign();
    EXPECT_FALSE(Designer->lvFramers->topLevelItem(0)->icon(0).isNull());
}

TEST_F(FrameDesigner, CaptionsGetTheReferenceSizeAndComeBackOnOK)
{
    Designer->ShowDesign();
    // Set up before the trigger, which does not return until the modal dialog has been closed.
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TdlgImageCaptions*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->Captions()->Add();
        Close(w, true);
    });
    Designer->actCaptions->trigger();
    EXPECT_EQ(Design->Captions()->Count(), 1);
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0], Design.get());
    EXPECT_EQ(TfraFrameDesigner::RelativityWidth, 480);
    EXPECT_EQ(TfraFrameDesigner::RelativityHeight, 320);

    WhenModal([](QWidget* w) {
        // The dialog's captions are emptied and then cancelled. The design still counting one
        // shows that the dialog edits a copy, taken over only on OK.
        qobject_cast<TdlgImageCaptions*>(w)->Captions()->Clear();
        Close(w, false);
    });
    Designer->actCaptions->trigger();
    EXPECT_EQ(Design->Captions()->Count(), 1);
}

TEST_F(FrameDesigner, TheColumnWidthsAreWrittenWhenTheDesignerGoes)
{
    // Two different widths, so that columns stored under each other's key would be noticed.
    Designer->lvFramers->setColumnWidth(0, 123);
    Designer->lvFramers->setColumnWidth(1, 77);
    Designer.reset();
    // The default of 0 stands for a missing entry, so a width that was never written cannot pass
    // as 123.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Framer"), QStringLiteral("col0"), 0).ToInt(), 123);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Framer"), QStringLiteral("col1"), 0).ToInt(), 77);
    TfraFrameDesigner again;
    EXPECT_EQ(again.lvFramers->columnWidth(0), 123);
}

}  // namespace
}  // namespace brs::editors
