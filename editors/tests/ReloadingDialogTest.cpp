// The "Reload Image" step edited in the "(Re)Loading..." dialog through the installed effect editors: what the
// dialog opens with, the file panel shown exactly while "Load from file" is checked, the picture open dialog
// (answered by the scripted file-dialog service) filling the file name, and what OK and Cancel leave in the step.
#include "ClickButton.h"
#include "ModalAnswer.h"
#include "editors/EffectEditors.h"
#include "editors/steps/dialogReloading.h"
#include "testing/TestPrinters.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "model/uWallSched_Files.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

struct TReloadCase {
    const char* Name;
    bool FastRaw;          // the step's values before
    const char* FileName;
    std::function<void(TdlgReloading&, TScriptedFileDialogs&)> Act;  // what the user does in the dialog
    bool Ok;
    bool ExpectFastRaw;    // the step's values after
    const char* ExpectFileName;
};

void PrintTo(const TReloadCase& c, std::ostream* os) { *os << c.Name; }

// The step as its text forms show it, its file name included.
QString TextOf(TEffectObject& Step) { return Step.AsString() + QLatin1Char('\n') + Step.SaveSettings()->AsString(); }

class ReloadDialog : public ::testing::TestWithParam<TReloadCase> {
protected:
    TDataModelSetup DataModel;
    TDialogEffectEditors Dialogs;
    TEffectEditorsScope Editors{&Dialogs};
    TScriptedFileDialogs Files;
    TFileDialogsScope FilesScope{&Files};
};

TEST_P(ReloadDialog, OpensWithTheStepAndStoresWhatOkLeaves)
{
    const TReloadCase& c = GetParam();
    TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
    step->SetEffect(efLoad);
    step->EffectBoolValue = c.FastRaw;
    step->SaveSettings()->StoreFileName(QLatin1String(c.FileName));
    const QString before = TextOf(*step);
    WhenModal([&](QWidget* W) {
        auto* dialog = qobject_cast<TdlgReloading*>(W);
        ASSERT_NE(dialog, nullptr) << W->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("(Re)Loading..."));
        // Opened as the step stands: the box and the panel by the file name.
        const bool named = *c.FileName != 0;
        EXPECT_EQ(dialog->cbFastRAWLoading->isChecked(), c.FastRaw);
        EXPECT_EQ(dialog->cbFromFile->isChecked(), named);
        EXPECT_EQ(dialog->pnlFile->isVisible(), named);
        EXPECT_EQ(dialog->dfFileName->text(), QLatin1String(c.FileName));
        c.Act(*dialog, Files);
        EXPECT_EQ(dialog->pnlFile->isVisible(), dialog->cbFromFile->isChecked());
        Close(dialog, c.Ok);
    });
    EXPECT_EQ(step->AskEffectProps(nullptr, false), c.Ok);
    EXPECT_EQ(step->EffectBoolValue, c.ExpectFastRaw);
    EXPECT_EQ(step->SaveSettings()->FileName(), QLatin1String(c.ExpectFileName));
    if (!c.Ok) EXPECT_EQ(TextOf(*step), before);
}

const char* const Chosen = "/photos/chosen.jpg";

// A name typed, then a file chosen in the open dialog.
void ChooseFile(TdlgReloading& Dialog, TScriptedFileDialogs& Files)
{
    Dialog.dfFileName->setText(QStringLiteral("/photos/typed.jpg"));
    Files.Choose(QLatin1String(Chosen));
    QTest::mouseClick(Dialog.pbSelectCamera, Qt::LeftButton);
    ASSERT_EQ(Files.Requests.size(), 1u);
    // The open dialog starts on the edit's text and takes only an existing file.
    EXPECT_EQ(Files.Requests[0].FileName, QStringLiteral("/photos/typed.jpg"));
    EXPECT_TRUE(Files.Requests[0].Options.Contains(ofFileMustExist));
    EXPECT_EQ(Dialog.dfFileName->text(), QLatin1String(Chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Reload, ReloadDialog,
    ::testing::Values(
        TReloadCase{"NothingChanged", true, "", [](TdlgReloading&, TScriptedFileDialogs&) {}, true, true, ""},
        TReloadCase{"FileChosenInTheOpenDialog", false, "",
                    [](TdlgReloading& D, TScriptedFileDialogs& F) {
                        ClickButton(D.cbFromFile);
                        EXPECT_TRUE(D.pnlFile->isVisible());
                        ChooseFile(D, F);
                    },
                    true, false, Chosen},
        TReloadCase{"FileTypedIsStoredAsTyped", false, "",
                    [](TdlgReloading& D, TScriptedFileDialogs&) {
                        ClickButton(D.cbFromFile);
                        QTest::keyClicks(D.dfFileName, QStringLiteral("/nowhere/typed.NEF"));
                    },
                    true, false, "/nowhere/typed.NEF"},
        TReloadCase{"OpenDialogCancelledKeepsTheName", true, "/photos/a.NEF",
                    [](TdlgReloading& D, TScriptedFileDialogs& F) {
                        F.Cancel();
                        QTest::mouseClick(D.pbSelectCamera, Qt::LeftButton);
                    },
                    true, true, "/photos/a.NEF"},
        TReloadCase{"UncheckedClearsTheName", true, "/photos/a.NEF",
                    [](TdlgReloading& D, TScriptedFileDialogs&) { ClickButton(D.cbFromFile); }, true, true, ""},
        TReloadCase{"FastLoadingTurnedOff", true, "/photos/a.NEF",
                    [](TdlgReloading& D, TScriptedFileDialogs&) { ClickButton(D.cbFastRAWLoading); }, true, false,
                    "/photos/a.NEF"},
        TReloadCase{"FastLoadingTurnedOn", false, "",
                    [](TdlgReloading& D, TScriptedFileDialogs&) { ClickButton(D.cbFastRAWLoading); }, true, true, ""},
        TReloadCase{"CancelLeavesTheStep", true, "/photos/a.NEF",
                    [](TdlgReloading& D, TScriptedFileDialogs& F) {
                        ClickButton(D.cbFastRAWLoading);
                        ChooseFile(D, F);
                        ClickButton(D.cbFromFile);
                        EXPECT_FALSE(D.pnlFile->isVisible());
                    },
                    false, true, "/photos/a.NEF"},
        TReloadCase{"CancelLeavesAStepWithoutFile", false, "",
                    [](TdlgReloading& D, TScriptedFileDialogs& F) {
                        ClickButton(D.cbFromFile);
                        ChooseFile(D, F);
                    },
                    false, false, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Made and shown without a step: fast loading checked and no file panel, as at design.
TEST(ReloadDialogDesign, OpensWithFastLoadingAndWithoutTheFilePanel)
{
    TdlgReloading dialog;
    dialog.show();
    EXPECT_TRUE(dialog.cbFastRAWLoading->isChecked());
    EXPECT_FALSE(dialog.cbFromFile->isChecked());
    EXPECT_FALSE(dialog.pnlFile->isVisible());
    EXPECT_EQ(dialog.pbSelectCamera->toolTip(), QStringLiteral("select a source folder..."));
    EXPECT_EQ(dialog.FileName(), QString());
}

}  // namespace
}  // namespace brs::editors
