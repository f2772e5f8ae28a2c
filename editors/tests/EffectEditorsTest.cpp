// The effect objects' editors as the real dialogs: typed into and confirmed or cancelled through the modal
// dialogs, and each dialog shown on the monitor the ask started on (the entry editors.TwoScreens runs that
// case on two offscreen monitors).
#include "editors/EffectEditors.h"
#include "editors/dialogEffect.h"
#include "editors/dialogICSSettings.h"
#include "editors/dialogRenameImage.h"
#include "editors/dialogSaveSettings.h"
#include "editors/ReszForm.h"
#include "ModalAnswer.h"

#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace brs::editors {
namespace {

void AnswerSaveSettings(bool ConvertOnly, bool Ok);

// Expects the rename dialog, types Mask as the new name and closes it; Then waits for the next dialog.
void AnswerRename(const QString& Mask, bool Ok, std::function<void()> Then = {})
{
    WhenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<TdlgRenameImage*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        dialog->dfNewName->selectAll();
        QTest::keyClicks(dialog->dfNewName, Mask);
        Close(dialog, Ok);
        if (Then) Then();
    });
}

class EffectEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FConfig); }

    TOwnedPtr<TEffectObject> NewStep(TEffect Kind)
    {
        TOwnedPtr<TEffectObject> e(NewObject<TEffectObject>(nullptr));
        e->SetEffect(Kind);
        return e;
    }

    QTemporaryDir Scratch;
    TDataModelSetup DataModel;
    TDialogEffectEditors Dialogs;
    TEffectEditorsScope Editors{&Dialogs};

private:
    QByteArray FConfig;
};

TEST_F(EffectEditors, BrightnessTypedAndAppliedIsStored)
{
    auto step = NewStep(efBrightness);
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TdlgEffect*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->seValue->value(), 3);
        EXPECT_EQ(dialog->seValue->minimum(), -100);
        dialog->seValue->selectAll();
        QTest::keyClicks(dialog->seValue, QStringLiteral("42"));
        Close(dialog, true);
    });
    EXPECT_TRUE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->EffectValue, 42);
    // Cancelled, the next dialog changes nothing.
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TdlgEffect*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->seValue->value(), 42);  // remembered
        dialog->seValue->selectAll();
        QTest::keyClicks(dialog->seValue, QStringLiteral("7"));
        Close(dialog, false);
    });
    EXPECT_FALSE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->EffectValue, 42);
}

TEST_F(EffectEditors, ResizeCancelledLeavesTheSettings)
{
    auto step = NewStep(efResize);
    step->ResizeSettings()->Width = 1234;
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TResizeForm*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetResizeSettings()->Width, 1234);
        dialog->GetResizeSettings()->Width = 99;
        Close(dialog, false);
    });
    EXPECT_FALSE(step->AskEffectProps(nullptr, false));
    EXPECT_EQ(step->ResizeSettings()->Width, 1234);
}

// Expects the save-settings dialog in its save or conversion form, sets the JPEG quality to 10 and closes it.
void AnswerSaveSettings(bool ConvertOnly, bool Ok)
{
    WhenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<TdlgSaveSettings*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->dfFileName->isVisibleTo(dialog), !ConvertOnly);
        EXPECT_EQ(dialog->cbAllowOverwrite->isVisibleTo(dialog), ConvertOnly);
        dialog->Settings()->JPGSaveQuality = 10;
        Close(dialog, Ok);
    });
}

// The rename dialog through its step: the typed mask is taken on OK and remembered only when it holds a
// placeholder; Cancel leaves the step as it was.
TEST_F(EffectEditors, RenameTypedIsTakenAndAMaskWithAPlaceholderRemembered)
{
    auto step = NewStep(efRename);
    const QString before = step->RenameSettings()->Mask;
    AnswerRename(QStringLiteral("%ImageName_typed"), true);
    EXPECT_TRUE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->RenameSettings()->Mask, "%ImageName_typed");
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Rename"), QStringLiteral("Mask"), QString()).ToString(), "%ImageName_typed");

    AnswerRename(QStringLiteral("plain name"), true);
    EXPECT_TRUE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->RenameSettings()->Mask, "plain name");
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Rename"), QStringLiteral("Mask"), QString()).ToString(), "%ImageName_typed");

    AnswerRename(QStringLiteral("%ImageName_cancelled"), false);
    EXPECT_FALSE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->RenameSettings()->Mask, "plain name");
    EXPECT_NE(before, "plain name");
}

TEST_F(EffectEditors, SaveWithTheRenameAcceptedAndTheSaveSettingsCancelledIsFalse)
{
    auto step = NewStep(efSave);
    // "Save Image" asks the rename first, then the save settings in their batch form.
    AnswerRename(QStringLiteral("%ImageName_renamed"), true, [] { AnswerSaveSettings(true, false); });
    EXPECT_FALSE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(step->RenameSettings()->Mask, "%ImageName_renamed");
    EXPECT_EQ(step->SaveSettings()->JPGSaveQuality, 98);
    // The conversion's dialog hides the file name and offers overwriting; OK takes its settings.
    auto convert = NewStep(efConvertFile);
    AnswerSaveSettings(true, true);
    EXPECT_TRUE(convert->AskEffectProps(nullptr, true));
    EXPECT_EQ(convert->SaveSettings()->JPGSaveQuality, 10);
}

// Both save steps offer "Allow to overwrite original" and no file name (the batch makes the names); the box
// ticked is stored with the step.
TEST_F(EffectEditors, BothSaveStepsOfferOverwritingTheOriginal)
{
    for (const TEffect kind : {efSave, efConvertFile}) {
        SCOPED_TRACE(EffectIdentifier(kind).toStdString());
        auto step = NewStep(kind);
        ASSERT_FALSE(step->SaveSettings()->AllowOverwrite);
        const auto answer = [] {
            WhenModal([](QWidget* w) {
                auto* dialog = qobject_cast<TdlgSaveSettings*>(w);
                ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
                EXPECT_FALSE(dialog->dfFileName->isVisibleTo(dialog));
                ASSERT_TRUE(dialog->cbAllowOverwrite->isVisibleTo(dialog));
                dialog->cbAllowOverwrite->setFocus();
                QTest::keyClick(dialog->cbAllowOverwrite, Qt::Key_Space);
                Close(dialog, true);
            });
        };
        if (kind == efSave) AnswerRename(QStringLiteral("%ImageName_saved"), true, answer);
        else answer();
        EXPECT_TRUE(step->AskEffectProps(nullptr, true));
        EXPECT_TRUE(step->SaveSettings()->AllowOverwrite);
    }
}

// The image meta properties step opens the image properties dialog in its batch form; Cancel keeps the step.
TEST_F(EffectEditors, TheMetaPropertiesStepOpensTheBatchImageProperties)
{
    TDialogEffectEditors real;
    TEffectEditorsScope scope(&real);
    auto step = NewStep(efIPTC);
    QString caption;
    WhenModal([&](QWidget* w) {
        caption = w->windowTitle();
        Close(w, false);
    });
    EXPECT_FALSE(step->AskEffectProps(nullptr, true));
    EXPECT_EQ(caption, QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EffectEditors, EachDialogShowsOnTheMonitorGiven)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "one monitor; the entry editors.TwoScreens runs this case on two";
    QScreen* target = screens.back();
    QCursor::setPos(target->geometry().center());
    ASSERT_EQ(MonitorUnderMouse(), target);
    for (const TEffect kind : {efBrightness, efRotateFree, efCanvasSize, efResize, efICSColors, efConvertFile, efRedate,
                               efCaption, efWatermark, efLoad, efFrame}) {
        SCOPED_TRACE(EffectIdentifier(kind).toStdString());
        auto step = NewStep(kind);
        TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));  // free rotation asks only with one
        bool shown = false;
        WhenModal([&](QWidget* w) {
            shown = true;
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(MonitorOf(w), target) << w->metaObject()->className();
            EXPECT_TRUE(target->geometry().contains(w->geometry().center()));
            Close(w, false);
        });
        EXPECT_FALSE(step->AskEffectProps(record.get(), true));
        EXPECT_TRUE(shown);
    }
}

}  // namespace
}  // namespace brs::editors

namespace brs::editors {
namespace {

// The colour-management dialog with its target list named by the caller, and the frame made in a window of
// the caller's: settings in, the target hidden, settings out.
TEST_F(EffectEditors, TheColourDialogTakesATargetLabelAndTheFrameIsMadeInAGivenParent)
{
    TOwnedPtr<TICSSettings> settings(NewObject<TICSSettings>(nullptr));
    settings->Intent = iiSaturation;
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TdlgICSSettings*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fraICSSettings1->lblTarget->text(), QStringLiteral("Monitor Profile"));
        EXPECT_EQ(dialog->GetSettings()->Intent, iiSaturation);
        dialog->GetSettings()->Intent = iiAbsolute;
        Close(dialog, true);
    });
    EXPECT_EQ(Dialogs.EditICSSettingsLabelled(*settings, QStringLiteral("Monitor Profile"), {}), eaOK);
    EXPECT_EQ(settings->Intent, iiAbsolute);

    QWidget parent;
    std::unique_ptr<IICSSettingsFrame> frame = Dialogs.CreateICSSettingsFrame(&parent);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Widget()->parentWidget(), &parent);
    frame->SetSettings(*settings);
    frame->HideTarget();
    auto* shown = qobject_cast<TfraICSSettings*>(frame->Widget());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->cmbTarget->isVisibleTo(&parent));
    EXPECT_FALSE(shown->lblTarget->isVisibleTo(&parent));
    EXPECT_TRUE(shown->cmbSource->isVisibleTo(&parent));
    shown->Settings()->Intent = iiRelative;
    TOwnedPtr<TICSSettings> out(NewObject<TICSSettings>(nullptr));
    frame->GetSettings(*out);
    EXPECT_EQ(out->Intent, iiRelative);
    EXPECT_EQ(settings->Intent, iiAbsolute) << "the frame works on its own copy";
}

}  // namespace
}  // namespace brs::editors
