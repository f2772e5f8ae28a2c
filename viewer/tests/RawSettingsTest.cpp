// The RAW settings dialog and the viewer's RAW Conversion command on a generated DNG developed by the
// program's converter: the defaults, the side file and the stored value it writes (read back by the RAW
// reader), the interpolation boxes, the bars' tenths, a damaged side file, a read-only file or folder, a
// brighter picture developed after OK, and the notice the frame gives on showing a RAW image in either loading
// mode.
#include "viewer/dialogs/dialogRAWSettings.h"

#include "effects/EnRawGr.h"
#include "effects/tests/DngPages.h"
#include "model/uWallSched_Files.h"
#include "viewer/tests/ImageViewerEditTest.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <unistd.h>
#include <vector>

namespace brs::test {
namespace {

// A 128 x 96 DNG without preview: a CFA ramp of mid greys that the converter develops.
QString WriteRampDng(const QString& FileName)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FileName).constData(), "w");
    // EXPECT is used because ASSERT can return only from a void function; the explicit return
    // below then ends the work on a failed open, and the caller still gets the name.
    EXPECT_NE(tif, nullptr) << FileName.toStdString();
    if (!tif) return FileName;
    // The level depends on the column alone, so all rows are alike: 8000 at x = 0 up to 8000 + 127
    // * 120 = 23240 at the right edge, well inside 16 bits.
    EXPECT_TRUE(WriteCfaPage(tif, 128, 96, [](uint32_t x, uint32_t) { return uint16_t(8000 + x * 120); }, "Test Sensor"));
    TIFFClose(tif);
    return FileName;
}

// A 128 x 96 DNG whose second page is a 40 x 30 blue preview, the page fast loading shows.
QString WriteDngWithPreview(const QString& FileName)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FileName).constData(), "w");
    EXPECT_NE(tif, nullptr) << FileName.toStdString();
    if (!tif) return FileName;
    // The ramp runs along both axes, from 10000 in the first corner to 10000 + (127 + 95) * 80 =
    // 27760 in the last. The page is 128 wide and the preview 40, so the width alone tells which
    // one was shown.
    EXPECT_TRUE(WriteCfaPage(tif, 128, 96, [](uint32_t x, uint32_t y) { return uint16_t(10000 + (x + y) * 80); },
                             "Test Sensor"));
    SetColourPageFields(tif, 40, 30, true, PHOTOMETRIC_RGB, COMPRESSION_NONE);
    std::vector<uint8_t> rows(40 * 30 * 3);
    // The buffer starts as zeros and every third byte from index 2 on is set, so each RGB triple
    // becomes 0, 0, 255.
    for (size_t i = 2; i < rows.size(); i += 3) rows[i] = 255;
    EXPECT_GT(TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())), 0);
    // The directory must be written after the strip; this ends the second page, and
    // TIFFWriteDirectory returns 1 on success.
    EXPECT_EQ(TIFFWriteDirectory(tif), 1);
    TIFFClose(tif);
    return FileName;
}

// The mean of all three channels over all pixels, from 0 to 255. An empty picture would give 0 /
// 0, a NaN that fails every greater-than check.
double MeanLevel(const TDibGraphic& G)
{
    double sum = 0;
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x) {
            const TRgb c = G.GetRGB(x, y);
            sum += c.Red + c.Green + c.Blue;
        }
    return sum / (3.0 * G.Width() * G.Height());
}

// The section holds one real backslash before the dot. The text must match the section the reader
// derives from the file name, which the OK test compares.
const QString Section = QStringLiteral("Raw\\.DNG");
const QString Key = QStringLiteral("Settings");
const QString NoticeSection = QStringLiteral("AskOnce");
// The order matters: index 0 is the notice of fast loading, which the last test deletes by index.
// The dialog requests carry the same names without the leading KV.
const QStringList NoticeKeys = {QStringLiteral("KVrawNotifyFast"), QStringLiteral("KVrawNotify")};

// Fixture that gives each test a program folder holding the real converter, one generated DNG in a
// folder of its own and no stored settings or ticked notices. Tests then place a side file, a
// stored value or both and look at what the dialog, the reader or the frame makes of them.
class RawSettingsTest : public ImageViewerEditFixture {
protected:
    void SetUp() override
    {
        ImageViewerEditFixture::SetUp();
        const QString program = Dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/tools/raw")));
        // The converter has to lie under tools/raw before the reader is started with this program
        // folder. A failed copy ends the set-up here, and the test body does not run.
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRS_RAW_CONVERTER),
                                program + QStringLiteral("/tools/raw/") + QLatin1String(RawConverterLibrary)));
        FinalizeDataModel();
        InitializeRawReader(program);
        InitializeDataModel();
        // Stored values and ticked notices would carry over from one test to the next, so they are
        // deleted both here and in TearDown.
        DeleteFromRegistry(Section, Key);
        for (const QString& notice : NoticeKeys) DeleteFromRegistry(NoticeSection, notice);
        QDir().mkpath(Dir.filePath(QStringLiteral("raw")));
        Dng = WriteRampDng(Dir.filePath(QStringLiteral("raw/IMG_0001.DNG")));
        Raw.reset(NewObject<TImageItem>(nullptr));
        Raw->FileName = Dng;
    }
    void TearDown() override
    {
        // A test may have left the file or its folder read-only, also by ending early through a
        // failed ASSERT or the skip. Removing files needs write and search rights on their folder,
        // so the rights come back before the clean-up.
        QFile(Dng).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile(Dir.filePath(QStringLiteral("raw"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DeleteFromRegistry(Section, Key);
        for (const QString& notice : NoticeKeys) DeleteFromRegistry(NoticeSection, notice);
        // The item is released while the data model still exists; the model is finalized last,
        // after the reader.
        Raw.reset();
        ImageViewerEditFixture::TearDown();
        FinalizeRawReader();
        FinalizeDataModel();
    }
    QString SideFile() const { return Dir.filePath(QStringLiteral("raw/IMG_0001.KVRAW")); }
    // Change gets a fresh model's settings, so whatever it leaves alone is written with its
    // default.
    void WriteSideFile(const std::function<void(TRawSettings&)>& Change)
    {
        TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
        Change(*model->Settings());
        model->Save(SideFile(), false);
    }
    // Writes the stored value directly, without a dialog, so a test can give it and the side file
    // different contents.
    static void Store(const std::function<void(TRawSettings&)>& Change)
    {
        TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
        Change(*model->Settings());
        WriteToRegistry(Section, Key, model->AsString());
    }
    // The settings stored for the extension.
    static TOwnedPtr<TRawSettingsModel> Stored()
    {
        // With nothing stored the model keeps its defaults. Tests therefore compare with values
        // other than the default, such as a brightness of 1.4 instead of 1.0.
        TOwnedPtr<TRawSettingsModel> model(NewObject<TRawSettingsModel>());
        const QString text = ReadFromRegistry(Section, Key, QString()).ToString();
        if (!text.isEmpty()) model->FromString(text);
        return model;
    }

    QString Dng;
    TOwnedPtr<TImageItem> Raw;
};

TEST_F(RawSettingsTest, WithoutSideFileOrStoredValueTheDefaultsShow)
{
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    // Without a side file the caption names just the extension, since the settings shown are those
    // kept for all files of that kind.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(".DNG - RAW Settings..."));
    EXPECT_EQ(dialog.pcSettings->currentWidget(), dialog.tsColor);
    EXPECT_FALSE(dialog.FromSideFile());
    EXPECT_TRUE(dialog.cbAhdInterpolation->isChecked());
    EXPECT_FALSE(dialog.cbQuickInterpolation->isChecked());
    EXPECT_FALSE(dialog.cbHalfSize->isChecked());
    EXPECT_TRUE(dialog.cbAutoWB->isChecked());
    EXPECT_TRUE(dialog.cbCustomWB->isChecked());
    // The bars count in tenths, so 10 stands for a factor of 1.0.
    for (QSlider* bar : {dialog.tbBrightness, dialog.tbRedScale, dialog.tbGreenScale, dialog.tbBlueScale})
        EXPECT_EQ(bar->value(), 10);
    // The gamma bar runs backwards: 20 - 0.7 * 10 = 13.
    EXPECT_EQ(dialog.tbGamma->value(), 13);
    // The dialog is never shown here, so isVisible would be false for every control; isVisibleTo
    // tells whether the bar itself is hidden. Its value is filled in all the same.
    EXPECT_FALSE(dialog.tbGamma->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.lblBrightnessValue->text(), QStringLiteral("1.00"));
    EXPECT_FLOAT_EQ(dialog.Settings()->Gamma, 0.7f);
    EXPECT_FALSE(dialog.cbLevels->isChecked());
    EXPECT_FALSE(dialog.pbLevels->isEnabled());
    EXPECT_EQ(dialog.Settings()->ColorBleedingValue, 30);
}

TEST_F(RawSettingsTest, OkWritesTheSideFileAndTheStoredValueThatTheReaderReads)
{
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    dialog.tbBrightness->setValue(14);
    dialog.tbRedScale->setValue(7);
    // Half size is off by default, so one click turns it on.
    dialog.cbHalfSize->click();
    dialog.Confirm();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(QFile::exists(SideFile()));
    TOwnedPtr<TRawSettingsModel> side(NewObject<TRawSettingsModel>());
    side->Load(SideFile(), false);
    EXPECT_FLOAT_EQ(side->Settings()->Brightness, 1.4f);
    EXPECT_FLOAT_EQ(side->Settings()->RedScale, 0.7f);
    EXPECT_TRUE(side->Settings()->HalfSize);
    // OK writes both places: the side file for this image and the stored value for its extension.
    EXPECT_FLOAT_EQ(Stored()->Settings()->Brightness, 1.4f);
    // What the reader develops the file with.
    TOwnedPtr<TRawSettings> read(NewObject<TRawSettings>(nullptr));
    // The reader gets nothing but the image's file name and has to find the settings from it.
    TRawGraphic::ReadRawSettings(Dng, *read);
    EXPECT_FLOAT_EQ(read->Brightness, 1.4f);
    EXPECT_TRUE(read->HalfSize);
    EXPECT_EQ(TRawGraphic::RawSettingsPlace(Dng).SideFile, SideFile());
    EXPECT_EQ(TRawGraphic::RawSettingsPlace(Dng).Section, Section);

    // The next dialog starts from the side file, named in its caption.
    TdlgRAWSettings again;
    again.SetImage(Raw.get());
    // Both places now hold the same values, so the bar alone could not tell which was read; this
    // flag and the caption do.
    EXPECT_TRUE(again.FromSideFile());
    EXPECT_EQ(again.windowTitle(), QStringLiteral("IMG_0001.DNG - RAW Settings..."));
    EXPECT_EQ(again.tbBrightness->value(), 14);
}

TEST_F(RawSettingsTest, QuickAndAhdExcludeEachOtherAndBothMayBeOff)
{
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    // AHD is on by default, so this click has to switch it off as well as turn quick interpolation
    // on.
    dialog.cbQuickInterpolation->click();
    EXPECT_TRUE(dialog.Settings()->QuickInterpolation);
    EXPECT_FALSE(dialog.Settings()->AhdInterpolation);
    EXPECT_FALSE(dialog.cbAhdInterpolation->isChecked());
    dialog.cbAhdInterpolation->click();
    EXPECT_TRUE(dialog.Settings()->AhdInterpolation);
    EXPECT_FALSE(dialog.Settings()->QuickInterpolation);
    EXPECT_FALSE(dialog.cbQuickInterpolation->isChecked());
    // Clicking the box that is on clears it without turning the other one on, which leaves both
    // off.
    dialog.cbAhdInterpolation->click();
    EXPECT_FALSE(dialog.Settings()->AhdInterpolation);
    EXPECT_FALSE(dialog.Settings()->QuickInterpolation);
    dialog.cbLevels->click();
    EXPECT_TRUE(dialog.pbLevels->isEnabled());
    EXPECT_TRUE(dialog.Settings()->UseLevels);
}

TEST_F(RawSettingsTest, StoredValuesAreShownInTenthsAndLimitedToTheBars)
{
    // One value for each case: 1.23 lies between two tenths, 7.5 is above the bar's end of 20
    // tenths, -1 is below its start, and 0.45 falls halfway between two steps of the reversed
    // gamma bar.
    WriteSideFile([](TRawSettings& s) {
        s.Brightness = 1.23f;
        s.BlueScale = 7.5f;
        s.GreenScale = -1;
        s.Gamma = 0.45f;
    });
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    EXPECT_TRUE(dialog.FromSideFile());
    EXPECT_EQ(dialog.tbBrightness->value(), 12);
    EXPECT_EQ(dialog.lblBrightnessValue->text(), QStringLiteral("1.20"));
    // The rounded value goes back into the settings although no bar was moved, so OK stores 1.2
    // and not the 1.23 of the side file.
    EXPECT_FLOAT_EQ(dialog.Settings()->Brightness, 1.2f);
    EXPECT_FLOAT_EQ(dialog.Settings()->BlueScale, 2.0f);
    EXPECT_FLOAT_EQ(dialog.Settings()->GreenScale, 0.0f);
    EXPECT_EQ(dialog.tbGamma->value(), 16);  // 20 - Round(4.5), half to even
    // Read back from the bar: (20 - 16) / 10 = 0.4.
    EXPECT_FLOAT_EQ(dialog.Settings()->Gamma, 0.4f);
    dialog.Confirm();
    EXPECT_FLOAT_EQ(Stored()->Settings()->Brightness, 1.2f);
}

TEST_F(RawSettingsTest, ADamagedSideFileGivesTheStoredValue)
{
    // Half the default brightness, so a bar at 5 can come only from the stored value and not from
    // the defaults, which give 10.
    Store([](TRawSettings& s) { s.Brightness = 0.5f; });
    QFile side(SideFile());
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write("damaged beyond repair");
    side.close();
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    EXPECT_FALSE(dialog.FromSideFile());
    EXPECT_EQ(dialog.tbBrightness->value(), 5);
    // A stored value that is no settings text gives the defaults.
    WriteToRegistry(Section, Key, QStringLiteral("no settings"));
    TdlgRAWSettings other;
    other.SetImage(Raw.get());
    // The side file is still damaged, so both sources fail here and the defaults are the last
    // resort.
    EXPECT_EQ(other.tbBrightness->value(), 10);
}

TEST_F(RawSettingsTest, AReadOnlyFileOrFolderKeepsItsSideFileButTheValueIsStored)
{
    // Only the image is read-only; its folder would still allow a new file, yet no side file may
    // appear.
    ASSERT_TRUE(QFile(Dng).setPermissions(QFile::ReadOwner | QFile::ReadGroup));
    TdlgRAWSettings dialog;
    dialog.SetImage(Raw.get());
    dialog.tbBrightness->setValue(8);
    dialog.Confirm();
    EXPECT_FALSE(QFile::exists(SideFile()));
    EXPECT_FLOAT_EQ(Stored()->Settings()->Brightness, 0.8f);

    // Permission bits do not stop the super-user, so the folder half would fail for it. The skip
    // comes after the first half, which runs for every user.
    if (geteuid() == 0) GTEST_SKIP() << "the super-user writes into a read-only folder";
    // The image is made writable again so that the folder alone can prevent the side file. The
    // folder keeps its execute right, without which the files in it could not be opened.
    ASSERT_TRUE(QFile(Dng).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile(Dir.filePath(QStringLiteral("raw"))).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    TdlgRAWSettings folder;
    folder.SetImage(Raw.get());
    // A value other than the 8 above shows that the second dialog stored it.
    folder.tbBrightness->setValue(9);
    folder.Confirm();
    EXPECT_FALSE(QFile::exists(SideFile()));
    EXPECT_FLOAT_EQ(Stored()->Settings()->Brightness, 0.9f);
}

TEST_F(RawSettingsTest, TheCommandDevelopsTheImageAgainWithTheNewSettings)
{
    // With fast loading off the sensor data is developed, so a changed brightness can show in the
    // picture.
    Frame->GetOptions()->FastRAWLoading = false;
    Image->FileName = Dng;
    Reload();
    ASSERT_FALSE(Picture()->IsEmpty());
    const double before = MeanLevel(*Picture());
    Frame->UpdateActions();
    EXPECT_TRUE(Act("actRAWConversion")->isVisible());
    EXPECT_EQ(Act("actRAWConversion")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    // Stands in for running the dialog modally: it gets the dialog the command built, moves the
    // bar, confirms and hands back the result. The cast holds only while the command opens this
    // dialog type.
    Frame->ExecDialog = [](QDialog* Dialog) {
        auto* d = static_cast<TdlgRAWSettings*>(Dialog);
        d->tbBrightness->setValue(15);
        d->Confirm();
        return d->result();
    };
    Run("actRAWConversion");
    // The command does not load the picture itself but starts the refresh timer, so the test waits
    // for the timer to run out before it measures.
    ASSERT_TRUE(Frame->timRefresh->isActive()) << "the image asked for again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame->timRefresh->isActive(); }, 5000));
    QApplication::processEvents();
    // A margin of 5 levels out of 255 keeps a tiny difference from passing as a brighter picture.
    EXPECT_GT(MeanLevel(*Picture()), before + 5);
    EXPECT_TRUE(QFile::exists(SideFile()));

    // Cancel asks for nothing.
    Frame->ExecDialog = [](QDialog*) { return int(QDialog::Rejected); };
    // The timer had run out before, so if it is active after this run, the cancelled dialog
    // started it.
    Run("actRAWConversion");
    EXPECT_FALSE(Frame->timRefresh->isActive());
}

// Showing a DNG with a preview page: fast loading shows the preview and says "rawNotifyFast", a full load
// (fast loading off, or a full RAW asked for) develops the sensor data; each notice is shown until the user
// ticks its box, and the other mode's notice stays independent of it.
TEST_F(RawSettingsTest, ShowingARawImageGivesTheNoticeOfItsLoadingMode)
{
    Image->FileName = WriteDngWithPreview(Dir.filePath(QStringLiteral("raw/IMG_0002.DNG")));
    ASSERT_TRUE(Image->IsRaw());
    // The cases run in order and share the ticks, so a row depends on those before it.
    struct TCase {
        bool Fast, FullRaw, Tick;
        const char* Notice;  // none: nothing shown
        int Width;           // of the picture shown: the preview's or the developed sensor's
    };
    // The third row ticks the fast notice, so the fourth is silent; the fifth still shows the
    // other notice and ticks it, which silences the sixth. The third row also shows that a full
    // load with fast loading on keeps the fast notice but gives the developed width of 128.
    const TCase cases[] = {
        {true, false, false, "rawNotifyFast", 40},
        {false, false, false, "rawNotify", 128},
        {true, true, true, "rawNotifyFast", 128},
        {true, false, false, nullptr, 40},  // ticked: not again
        {false, false, true, "rawNotify", 128},
        {false, false, false, nullptr, 128},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("fast %1, full %2, notice %3")
                         .arg(c.Fast)
                         .arg(c.FullRaw)
                         .arg(QLatin1String(c.Notice ? c.Notice : "none"))
                         .toStdString());
        Frame->GetOptions()->FastRAWLoading = c.Fast;
        Dialogs.AskOnceRequests.clear();
        // An answer is prepared only where a notice is expected.
        if (c.Notice) Dialogs.Press(mbOK, c.Tick);
        Frame->ShowImage(Image, false, false, false, c.FullRaw);
        ASSERT_FALSE(Picture()->IsEmpty());
        EXPECT_EQ(Frame->isbFull->Graphic()->Width(), c.Width);
        if (!c.Notice) {
            EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
            continue;
        }
        // The size is asserted first because the checks below index the first request.
        ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
        EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QLatin1String(c.Notice));
        EXPECT_EQ(Dialogs.AskOnceRequests[0].Buttons, TMsgDlgButtons{mbOK});
        // The text follows the fast loading option and not the kind of load, so the row that asks
        // for a full RAW expects the fast text too.
        EXPECT_TRUE(Dialogs.AskOnceRequests[0].Message.contains(c.Fast ? QStringLiteral("Fast RAW Viewing")
                                                                        : QStringLiteral("RAW Conversion")));
    }
    // A JPEG says nothing.
    Dialogs.AskOnceRequests.clear();
    // The fast notice was ticked above and would stay silent for a RAW image too; with the tick
    // deleted, silence shows that the JPEG gives no notice.
    DeleteFromRegistry(NoticeSection, NoticeKeys[0]);
    Image->FileName = MakeEditJpeg(Dir.filePath(QStringLiteral("IMG_0003.jpg")));
    Frame->GetOptions()->FastRAWLoading = true;
    Frame->ShowImage(Image, false, false, false, false);
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
}

}  // namespace
}  // namespace brs::test
