// The dynamic range dialog and the viewer's Dynamic Range command: the shown picture as the dark version, OK
// only with both versions, one picture giving both, the spread's whole radius, darkening twice, Cancel, the
// stored values, and the merge applied as one step equal to the processor's own merge.
#include "viewer/dialogs/dialogDynamicRange.h"

#include "viewer/panels/uSectionPanel.h"
#include "viewer/tests/ImageViewerEditTest.h"

#include "foundation/dialogs/omPublic_filedlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace brs::test {
namespace {

// Drives the dynamic range dialog both through the viewer's command and on its own, and compares
// its pictures pixel by pixel with ones made by a separate processor. RunCommand replaces the
// running of the dialog with a callback, so a test can click, read the controls and choose the
// dialog's result in one place. File requests are answered by the scripted dialogs, which must be
// given their answer before the click that asks. SetUp deletes the three stored values, because an
// accepted dialog writes them and the next dialog reads them.
class DynamicRangeTest : public ImageViewerEditFixture {
protected:
    void SetUp() override
    {
        ImageViewerEditFixture::SetUp();
        for (const char* key : {"DRI", "DRI2", "DRI3"}) DeleteFromRegistry(QStringLiteral("Effects"), QString::fromLatin1(key));
    }
    // The picture through an operation of a processor without undo.
    std::unique_ptr<TDibGraphic> Through(const TDibGraphic& Source, const std::function<void(TEffectProcessor&, TImageItem*)>& Op)
    {
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->Graphic()->Assign(const_cast<TDibGraphic*>(&Source));
        TEffectProcessor processor(nullptr, false);
        Op(processor, item.get());
        auto out = std::make_unique<TDibGraphic>();
        out->Assign(item->Graphic());
        return out;
    }
    // Runs the command with Act on its dialog; Act answers how the dialog ends.
    void RunCommand(std::function<int(TdlgDynamicRange*)> Act)
    {
        // The cast is unchecked, so the command run here must open a TdlgDynamicRange. The
        // callback takes the place of running the dialog, which is why tests that look at shown
        // controls call show() themselves.
        Frame->ExecDialog = [Act](QDialog* Dialog) { return Act(static_cast<TdlgDynamicRange*>(Dialog)); };
        Run("actDynamicRange");
        // Act usually holds references to locals of the test, so the hook must not outlive the
        // command.
        Frame->ExecDialog = nullptr;
    }
    // Files must stay declared before FilesScope: members are destroyed in reverse order, so the
    // scope ends while the dialogs it points to still exist.
    TScriptedFileDialogs Files;
    TFileDialogsScope FilesScope{&Files};
};

TEST_F(DynamicRangeTest, TheShownPictureIsTheDarkVersionAndOkWaitsForTheLightOne)
{
    // Set as the callback's last step. Without it the test would pass with no expectation run if
    // the command never opened the dialog.
    bool checked = false;
    RunCommand([&](TdlgDynamicRange* d) {
        d->show();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Dynamic Range Increase Filter (DRI)"));
        EXPECT_TRUE(SamePixels(*d->DarkVersion()->Graphic(), *Picture()));
        EXPECT_FALSE(d->imgDark->pixmap().isNull()) << "the dark version shown";
        EXPECT_TRUE(d->imgLight->pixmap().isNull());
        EXPECT_FALSE(d->btnOK->isEnabled());
        // Lighten works on the light version, which does not exist yet, while Darken already has
        // the shown picture.
        EXPECT_FALSE(d->pnlSettings->Item(TdlgDynamicRange::secCustomize, TdlgDynamicRange::itLighten).Enabled);
        EXPECT_TRUE(d->pnlSettings->Item(TdlgDynamicRange::secCustomize, TdlgDynamicRange::itDarken).Enabled);
        EXPECT_FALSE(d->pnlSettings->SectionVisible(TdlgDynamicRange::secHidden));
        EXPECT_EQ(d->pnlSettings->SectionCaption(TdlgDynamicRange::secLoading), QStringLiteral("  Loading"));
        // The defaults of an empty store: intensity 40, spread 10 (position 100), not reversed.
        EXPECT_EQ(d->Intensity(), 40);
        // The slider counts tenths of the spread: 10 * 10 = 100.
        EXPECT_EQ(d->tbBlur->value(), 100);
        EXPECT_FALSE(d->Reversed());

        // A light version from a file.
        Files.Choose(Image->FileName);
        d->pnlSettings->ClickItem(TdlgDynamicRange::secLoading, TdlgDynamicRange::itLight);
        EXPECT_EQ(Files.Requests.back().Title, QStringLiteral("Select light image version"));
        EXPECT_TRUE(d->btnOK->isEnabled());
        EXPECT_FALSE(d->imgPreview->pixmap().isNull());
        EXPECT_LE(d->PreviewResult()->Graphic()->Width(), TdlgDynamicRange::PreviewWidth);
        checked = true;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(checked);
}

TEST_F(DynamicRangeTest, SingleVersionMakesBothAndTwiceDarkensTwice)
{
    TDibGraphic shown;
    shown.Assign(Picture());
    // The expected pictures repeat the dialog's recipe: the dark version is one darkening by 100,
    // the light version two fill flashes by 100, both taken from the dark version as it was before
    // the click.
    const auto darker = Through(shown, [](TEffectProcessor& p, TImageItem* i) { p.EffectDarkenBackground(i, 100); });
    const auto darkest = Through(*darker, [](TEffectProcessor& p, TImageItem* i) { p.EffectDarkenBackground(i, 100); });
    const auto lighter = Through(shown, [](TEffectProcessor& p, TImageItem* i) {
        p.EffectFillFlash(i, 100);
        p.EffectFillFlash(i, 100);
    });
    // The second click starts from the dark version the first one left, so its light version comes
    // from darker and not from shown.
    const auto lighterOfDarker = Through(*darker, [](TEffectProcessor& p, TImageItem* i) {
        p.EffectFillFlash(i, 100);
        p.EffectFillFlash(i, 100);
    });
    RunCommand([&](TdlgDynamicRange* d) {
        d->show();
        // Counted after show(), so that the differences below belong to the clicks. One click
        // replaces both versions but renders a single preview.
        const int previews = d->PreviewCount();
        d->pnlSettings->ClickItem(TdlgDynamicRange::secLoading, TdlgDynamicRange::itSingle);
        EXPECT_TRUE(Files.Requests.empty()) << "the dark version is there: no file asked";
        EXPECT_TRUE(SamePixels(*d->DarkVersion()->Graphic(), *darker));
        EXPECT_TRUE(SamePixels(*d->LightVersion()->Graphic(), *lighter));
        EXPECT_TRUE(d->btnOK->isEnabled());
        EXPECT_EQ(d->PreviewCount(), previews + 1);
        d->pnlSettings->ClickItem(TdlgDynamicRange::secLoading, TdlgDynamicRange::itSingle);
        EXPECT_TRUE(SamePixels(*d->DarkVersion()->Graphic(), *darkest));
        EXPECT_TRUE(SamePixels(*d->LightVersion()->Graphic(), *lighterOfDarker));
        EXPECT_EQ(d->PreviewCount(), previews + 2);
        return int(QDialog::Rejected);
    });
}

TEST_F(DynamicRangeTest, SingleVersionWithoutAPictureAsksForOneAndDoesNothingWithoutIt)
{
    // Made without the command, so no picture has been handed over and the dark version is empty.
    TdlgDynamicRange dialog;
    // The scripted answer to the one request that follows. A cancelled request must leave both
    // versions empty and OK disabled.
    Files.Cancel();
    dialog.UseSingleVersion();
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].Title, QStringLiteral("Select an image"));
    EXPECT_TRUE(dialog.DarkVersion()->Graphic()->IsEmpty());
    EXPECT_TRUE(dialog.LightVersion()->Graphic()->IsEmpty());
    EXPECT_FALSE(dialog.btnOK->isEnabled());

    Files.Choose(Image->FileName);
    dialog.UseSingleVersion();
    EXPECT_FALSE(dialog.DarkVersion()->Graphic()->IsEmpty());
    EXPECT_EQ(dialog.LightVersion()->FileName, Image->FileName);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
}

TEST_F(DynamicRangeTest, TheSpreadIsAWholeRadiusAndTheSlidersTellTheirPositions)
{
    TdlgDynamicRange dialog;
    dialog.tbBlur->setValue(25);
    // Reading drops the fraction: position 25 stands for 2.5 and gives 2.
    EXPECT_EQ(dialog.Spread(), 2);
    EXPECT_EQ(dialog.tbBlur->toolTip(), QStringLiteral("25"));
    // Moving a slider starts the refresh timer, so the preview follows later and not within
    // setValue.
    EXPECT_TRUE(dialog.timRefresh->isActive());
    dialog.SetSpread(1.26);
    // Writing rounds to the nearest position, unlike reading: 1.26 * 10 = 12.6 gives 13.
    EXPECT_EQ(dialog.tbBlur->value(), 13);
    dialog.SetSpread(500);
    // A spread of 500 would be position 5000 and ends at 200, the end of the slider. In the same
    // way an intensity of -5 below becomes 0.
    EXPECT_EQ(dialog.tbBlur->value(), 200);
    dialog.SetIntensity(-5);
    EXPECT_EQ(dialog.Intensity(), 0);
    dialog.tbPosition->setValue(99);
    EXPECT_EQ(dialog.tbPosition->toolTip(), QStringLiteral("99"));
}

TEST_F(DynamicRangeTest, OkMergesAsOneStepAndStoresTheValues)
{
    TDibGraphic shown;
    shown.Assign(Picture());
    // Hold the two versions beyond the callback, because the expected merge is made after the
    // command has returned.
    TOwnedPtr<TImageItem> dark(NewObject<TImageItem>(nullptr)), light(NewObject<TImageItem>(nullptr));
    RunCommand([&](TdlgDynamicRange* d) {
        d->pnlSettings->ClickItem(TdlgDynamicRange::secLoading, TdlgDynamicRange::itSingle);
        d->pnlSettings->ClickItem(TdlgDynamicRange::secCustomize, TdlgDynamicRange::itLighten);
        d->tbBlur->setValue(25);
        d->tbPosition->setValue(120);
        d->cbReversed->setChecked(true);
        // Copied after the Lighten click, so that they are the pictures the merge starts from when
        // OK is answered.
        dark->Graphic()->Assign(d->DarkVersion()->Graphic());
        light->Graphic()->Assign(d->LightVersion()->Graphic());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Frame->EffectProcessor()->UndoHint(), QStringLiteral("Dynamic Range"));
    TOwnedPtr<TImageItem> expected(NewObject<TImageItem>(nullptr));
    expected->Graphic()->Assign(&shown);
    TEffectProcessor processor(nullptr, false);
    // The same merge done directly: intensity 120, and spread 2 because position 25 loses its
    // half.
    processor.EffectDynamicRange(expected.get(), dark.get(), light.get(), 120, 2, true);
    EXPECT_TRUE(SamePixels(*Picture(), *expected->Graphic()));
    // Guards the comparison above, which would also hold if neither merge changed anything.
    EXPECT_FALSE(SamePixels(*Picture(), shown));
    EXPECT_TRUE(SamePixels(*Frame->isbFull->Graphic(), *Picture()));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Effects"), QStringLiteral("DRI"), 0).ToInt(), 120);
    // The whole radius is stored, not the 2.5 of the slider. This is why the next dialog opens at
    // position 20 and not at 25.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Effects"), QStringLiteral("DRI2"), 0).ToDouble(), 2.0);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Effects"), QStringLiteral("DRI3"), 0).ToInt(), 1);

    // The next dialog starts from them.
    RunCommand([&](TdlgDynamicRange* d) {
        EXPECT_EQ(d->Intensity(), 120);
        EXPECT_EQ(d->tbBlur->value(), 20);
        EXPECT_TRUE(d->Reversed());
        return int(QDialog::Rejected);
    });
}

TEST_F(DynamicRangeTest, CancelKeepsThePictureAndTheSettingsAndDamagedValuesGiveDefaults)
{
    // Texts that are neither numbers nor a flag. The dialog must fall back to 40, 100 and not
    // reversed, as with an empty store.
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("DRI"), QStringLiteral("much"));
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("DRI2"), QStringLiteral("wide"));
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("DRI3"), QStringLiteral("yes"));
    TDibGraphic shown;
    shown.Assign(Picture());
    RunCommand([&](TdlgDynamicRange* d) {
        EXPECT_EQ(d->Intensity(), 40);
        EXPECT_EQ(d->tbBlur->value(), 100);
        EXPECT_FALSE(d->Reversed());
        // Changes the dialog's versions and a slider before cancelling, so there is something that
        // could wrongly reach the picture or the store.
        d->pnlSettings->ClickItem(TdlgDynamicRange::secLoading, TdlgDynamicRange::itSingle);
        d->tbPosition->setValue(10);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Steps(), 0);
    EXPECT_TRUE(SamePixels(*Picture(), shown));
    // Read as text, since a number read would not tell whether the damaged value is still there or
    // was replaced by a default.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Effects"), QStringLiteral("DRI"), 0).ToString(), QStringLiteral("much"));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Effects"), QStringLiteral("DRI2"), 0).ToString(), QStringLiteral("wide"));
}

}  // namespace
}  // namespace brs::test
