// The save settings dialog: what showing selects, the quality list with its track bar and size limit, the
// output formats and the file name, the TIFF list, the keep and overwrite boxes, the file button through the
// file-dialog and dialog services, the colour-management page, OK and Cancel, and the caller's variants.
#include "ColourProfileTestSupport.h"
#include "ClickButton.h"

#include "editors/dialogSaveSettings.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "testing/TestPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace brs::editors {
namespace {

using test::ColourSettingsTest;
using SaveSettingsDialog = ColourSettingsTest;

// Chooses the item with the keyboard, one step at a time from the top, as a user without a mouse does.
void Choose(QComboBox* Box, const QString& Text)
{
    // Home and Down reach the list as real key presses, so every row passed on the way becomes
    // current and the dialog reacts to it. A test that chooses a low row must allow for what the
    // rows above it stored.
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Home);
    // The count bounds the walk, so a text that is not in the list ends in the failing check below
    // instead of an endless loop.
    for (int i = 0; i < Box->count() && Box->currentText() != Text; ++i) QTest::keyClick(Box, Qt::Key_Down);
    // A failure here leaves only this helper; the calling test goes on and may report follow-up
    // failures.
    ASSERT_EQ(Box->currentText(), Text);
}

// Replaces the spin edit's whole value by typed keys, so the value passes through the same input
// handling as a user's.
void TypeInto(QSpinBox* Spin, const QString& Keys)
{
    Spin->setFocus();
    Spin->selectAll();
    QTest::keyClicks(Spin, Keys);
}

// Settings every case starts from: a JPEG file name, "Good" quality and the colour conversion off.
void Known(TSaveSettings& s)
{
    s.SetFileName(QStringLiteral("/pics/photo.jpg"));
    s.JPGSaveQuality = 85;
    s.JPGFileSized = false;
    // 200 KB in bytes (200 * 1024); the dialog shows kilobytes, the settings hold bytes.
    s.JPGMaxFileSize = 204800;
    s.JPGKeepExif = true;
    s.JPGKeepIPTC = true;
    s.TifCompression = tcLZW;
    s.AllowOverwrite = false;
    s.UseICM = false;
    // Recognisable paths, set although the conversion is off, so that tests can tell whether the
    // colour settings came through a copy intact.
    s.ICMSettings()->SourceICSFile = QStringLiteral("/stored/in.icc");
    s.ICMSettings()->TargetICSFile = QStringLiteral("/stored/out.icc");
}

// One edit of the dialog. Setup changes the caller's settings before the dialog gets them, and Act
// works the open dialog. Check runs twice, first on the dialog's own settings and then, after OK,
// on the caller's, so it may only expect what holds both times.
struct TSaveCase {
    const char* Name;
    std::function<void(TSaveSettings&)> Setup;
    std::function<void(TdlgSaveSettings&)> Act;
    std::function<void(const TdlgSaveSettings&, const TSaveSettings&)> Check;
};

// Lets a failure message show the case by name, since the function members have no useful printed
// form.
void PrintTo(const TSaveCase& c, std::ostream* os) { *os << c.Name; }

// A generic lambda, because it fills both Setup and Act, which take different argument types.
const auto Nothing = [](auto&) {};

// The checks ask isVisibleTo(&d) and not isVisible(), which is false for every child once the
// dialog has closed and would break the second run of Check.
const TSaveCase SaveCases[] = {
    {"Quality85OpensOnGood", Nothing, Nothing,
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(d.cmbJPGSaveQuality->currentText(), "Good          (85%)");
         EXPECT_FALSE(d.tbJPGSaveQuality->isVisibleTo(&d));
         EXPECT_FALSE(d.pnlFileSize->isVisibleTo(&d));
         EXPECT_EQ(s.JPGSaveQuality, 85);
     }},
    {"Quality90OpensOnCustom", [](TSaveSettings& s) { s.JPGSaveQuality = 90; }, Nothing,
     [](const TdlgSaveSettings& d, const TSaveSettings&) {
         // 90 belongs to no preset row, so the list falls back to Custom, the row that brings up
         // the track bar.
         EXPECT_EQ(d.cmbJPGSaveQuality->currentText(), "Custom");
         EXPECT_TRUE(d.tbJPGSaveQuality->isVisibleTo(&d));
         EXPECT_EQ(d.tbJPGSaveQuality->value(), 90);
         EXPECT_EQ(d.tbJPGSaveQuality->toolTip(), "90");
     }},
    {"TrackBarMovedStoresTheQuality", [](TSaveSettings& s) { s.JPGSaveQuality = 90; },
     [](TdlgSaveSettings& d) {
         d.tbJPGSaveQuality->setFocus();
         // One key step raises the quality by one, from 90 to 91, and the tool tip has to follow.
         QTest::keyClick(d.tbJPGSaveQuality, Qt::Key_Right);
     },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(s.JPGSaveQuality, 91);
         EXPECT_EQ(d.tbJPGSaveQuality->toolTip(), "91");
     }},
    {"PresetsStoreTheirQuality", Nothing, [](TdlgSaveSettings& d) { Choose(d.cmbJPGSaveQuality, "Excelent     (95%)"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(s.JPGSaveQuality, 95);
         // The track bar takes the preset's quality although it stays hidden, so a later change to
         // Custom starts from there.
         EXPECT_EQ(d.tbJPGSaveQuality->value(), 95);
         EXPECT_FALSE(d.tbJPGSaveQuality->isVisibleTo(&d));
     }},
    {"CustomKeepsTheQuality", Nothing, [](TdlgSaveSettings& d) { Choose(d.cmbJPGSaveQuality, "Custom"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_TRUE(d.tbJPGSaveQuality->isVisibleTo(&d));
         EXPECT_EQ(s.JPGSaveQuality, 65);  // the track bar took each row's quality on the way down
         EXPECT_FALSE(s.JPGFileSized);
     }},
    {"SizeLimitOpensInKB",
     [](TSaveSettings& s) {
         s.JPGFileSized = true;
         // One byte short of 201 KB. The display rounds down to 200, and the odd 1023 bytes must
         // still be there after OK because nobody edited the size.
         s.JPGMaxFileSize = 204800 + 1023;
     },
     Nothing,
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(d.cmbJPGSaveQuality->currentText(), "File Size Limit");
         EXPECT_EQ(d.seSaveSize->value(), 200);
         EXPECT_TRUE(d.pnlFileSize->isVisibleTo(&d));
         EXPECT_FALSE(d.tbJPGSaveQuality->isVisibleTo(&d));
         EXPECT_EQ(s.JPGMaxFileSize, 204800u + 1023u);  // shown, not stored
     }},
    {"BestClearsTheSizeLimit", [](TSaveSettings& s) { s.JPGFileSized = true; },
     [](TdlgSaveSettings& d) { Choose(d.cmbJPGSaveQuality, "Best            (100%)"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         // Choosing a quality row also switches the size limit off; the two exclude each other in
         // the list.
         EXPECT_FALSE(s.JPGFileSized);
         EXPECT_EQ(s.JPGSaveQuality, 100);
         EXPECT_FALSE(d.pnlFileSize->isVisibleTo(&d));
     }},
    {"TypedKilobytesStoreBytes", [](TSaveSettings& s) { s.JPGFileSized = true; },
     [](TdlgSaveSettings& d) { TypeInto(d.seSaveSize, "300"); },
     [](const TdlgSaveSettings&, const TSaveSettings& s) {
         // 300 * 1024 = 307200.
         EXPECT_EQ(s.JPGMaxFileSize, 307200u);
         EXPECT_TRUE(s.JPGFileSized);
     }},
    {"TifTakesTheNameAndShowsCompression", Nothing, [](TdlgSaveSettings& d) { Choose(d.cmbOutputFormat, ".TIF"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(s.OutputFormat, ".TIF");
         // Choosing a format swaps only the extension and writes it as the list spells it, so
         // photo.jpg becomes photo.TIF in the same folder.
         EXPECT_EQ(s.FileName(), "/pics/photo.TIF");
         EXPECT_EQ(d.dfFileName->text(), "/pics/photo.TIF");
         EXPECT_TRUE(d.gbSettings->isVisibleTo(&d));
         EXPECT_TRUE(d.pnlTIF->isVisibleTo(&d));
         EXPECT_FALSE(d.pnlJPG->isVisibleTo(&d));
     }},
    {"CompressionIsTheOrdinal", [](TSaveSettings& s) { s.SetFileName("/pics/photo.tif"); },
     [](TdlgSaveSettings& d) { Choose(d.cmbTIFCompression, "Z-Lib"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         // The lower-case .tif given in Setup is enough to open on the TIFF controls.
         EXPECT_TRUE(d.pnlTIF->isVisibleTo(&d));
         EXPECT_EQ(s.TifCompression, tcZLib);
         // The stored value and the row are checked separately: tcZLib has to sit in the sixth
         // row, index 5.
         EXPECT_EQ(d.cmbTIFCompression->currentIndex(), 5);
     }},
    {"BmpHidesTheGroup", Nothing, [](TdlgSaveSettings& d) { Choose(d.cmbOutputFormat, ".BMP"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(s.FileName(), "/pics/photo.BMP");
         // BMP has no options to offer, so the whole group goes, not just one panel in it.
         EXPECT_FALSE(d.gbSettings->isVisibleTo(&d));
     }},
    {"FormatWithoutNameLeavesTheNameEmpty", [](TSaveSettings& s) { s.SetFileName({}); },
     [](TdlgSaveSettings& d) { Choose(d.cmbOutputFormat, ".PNG"); },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         EXPECT_EQ(s.OutputFormat, ".PNG");
         // With no name there is nothing to hang the extension on; the name must not turn into a
         // bare ".PNG".
         EXPECT_EQ(s.FileName(), "");
         EXPECT_EQ(d.dfFileName->text(), "");
     }},
    {"TypedNameSelectsItsFormat", Nothing,
     [](TdlgSaveSettings& d) {
         d.dfFileName->setFocus();
         d.dfFileName->selectAll();
         // The keys arrive one by one, so the name passes through "/out/scan.tif", itself a listed
         // format, before the last f. Check first runs with the focus still in the field, so the
         // settings have to follow the typing and not wait for the focus to leave.
         QTest::keyClicks(d.dfFileName, "/out/scan.tiff");
     },
     [](const TdlgSaveSettings& d, const TSaveSettings& s) {
         // A typed name keeps its own spelling, while the format is stored in the list's capitals.
         EXPECT_EQ(s.FileName(), "/out/scan.tiff");
         EXPECT_EQ(s.OutputFormat, ".TIFF");
         EXPECT_EQ(d.cmbOutputFormat->currentText(), ".TIFF");
         EXPECT_TRUE(d.pnlTIF->isVisibleTo(&d));
         EXPECT_EQ(d.dfFileName->text(), "/out/scan.tiff");
     }},
    {"KeepBoxes", Nothing,
     [](TdlgSaveSettings& d) {
         // Known sets both boxes on, so one click each turns them off.
         ClickButton(d.cbKeepExif);
         ClickButton(d.cbKeepIPTC);
     },
     [](const TdlgSaveSettings&, const TSaveSettings& s) {
         EXPECT_FALSE(s.JPGKeepExif);
         EXPECT_FALSE(s.JPGKeepIPTC);
     }},
};

class SaveSettingsEditing : public ColourSettingsTest, public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(SaveSettingsEditing, StoresAndShows)
{
    const TSaveCase& c = GetParam();
    // Plays the calling code: its settings are copied into the dialog, and copied back only after
    // OK. In between the dialog works on its own copy.
    TSaveSettings caller;
    Known(caller);
    c.Setup(caller);
    TdlgSaveSettings dialog;
    EXPECT_EQ(dialog.windowTitle(), "Save Settings");
    dialog.Settings()->Assign(&caller);
    // The text form of the settings serves as a snapshot, so one comparison covers whatever
    // AsString writes.
    const QString assigned = dialog.Settings()->AsString();
    dialog.show();
    EXPECT_EQ(dialog.pcPages->currentWidget(), dialog.tsGeneral);
    EXPECT_EQ(dialog.Settings()->AsString(), assigned);  // showing stores nothing here
    c.Act(dialog);
    c.Check(dialog, *dialog.Settings());  // visibility as the dialog shows it, also once it is closed
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), mrOk);
    caller.Assign(dialog.Settings());
    // The same expectations on the caller's copy show that the edit also survived OK and Assign.
    c.Check(dialog, caller);
}

INSTANTIATE_TEST_SUITE_P(Dialog, SaveSettingsEditing, ::testing::ValuesIn(SaveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SaveSettingsDialog, OffersOnlyWritableFormatsSorted)
{
    const char* const unwritable[] = {".EPS", ".CRW", ".CR2", ".NEF", ".PEF", ".RAW", ".X3F", ".MRW",
                                      ".ORF", ".DNG", ".RAF", ".DCR", ".PSD", ".PDD", ".PSP", ".PSPIMAGE",
                                      ".JFIF", ".RLE", ".DIB", ".SRF", ".STN", ".AI"};
    // The loop below would not notice an extension lost from the table, so its size is pinned
    // here.
    ASSERT_EQ(std::size(unwritable), 22u);
    TdlgSaveSettings dialog;
    dialog.show();
    QStringList offered;
    for (int i = 0; i < dialog.cmbOutputFormat->count(); ++i) offered << dialog.cmbOutputFormat->itemText(i);
    for (const char* extension : unwritable) EXPECT_FALSE(offered.contains(extension)) << extension;
    // Guards against the opposite mistake: an empty or cut-down list would pass the loop above.
    for (const char* extension : {".JPG", ".TIF", ".PNG", ".BMP", ".GIF"})
        EXPECT_TRUE(offered.contains(extension)) << extension;
    QStringList sorted = offered;
    sorted.sort();
    EXPECT_EQ(offered, sorted);
    // removeDuplicates changes the list and returns how many entries it took out, so it has to
    // come after the comparison with the sorted copy.
    EXPECT_EQ(offered.removeDuplicates(), 0);
    // The registry's PSD class reads such files; the list leaves them out all the same.
    EXPECT_TRUE(SupportedExtentions.contains(".PSD"));
}

TEST_F(SaveSettingsDialog, FileButtonTakesOnlyWritableFiles)
{
    // A refused file keeps the .JPG of Known, and a taken one brings its own format. The name with
    // %s must reach the message unchanged, which fails if the finished text is used as a format
    // string.
    const struct {
        const char* Chosen;
        const char* Message;  // empty: taken
        const char* Format;
    } cases[] = {
        {"/elsewhere/x.psd", "This image can not be saved as /elsewhere/x.psd.", ".JPG"},
        {"/elsewhere/100%s x.dng", "This image can not be saved as /elsewhere/100%s x.dng.", ".JPG"},
        {"/elsewhere/y.png", "", ".PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        // Each scripted service is declared before the scope that takes its address, so it is
        // destroyed after that scope.
        TScriptedFileDialogs files;
        TFileDialogsScope fileScope(&files);
        TScriptedMessageDialogs messages;
        TMessageDialogsScope messageScope(&messages);
        files.Choose(QString::fromUtf8(c.Chosen));
        TSaveSettings caller;
        Known(caller);
        TdlgSaveSettings dialog;
        dialog.Settings()->Assign(&caller);
        dialog.show();
        // An edit in the frame before the file is chosen survives the new showing.
        dialog.Settings()->UseICM = true;
        // The frame holds its own settings apart from the dialog's, so this edit would be lost if
        // the new showing filled the frame again from the dialog's copy.
        dialog.fraICSSettings1->Settings()->Intent = iiAbsolute;
        // Taken after the edits, so a refused file has to leave exactly this state, UseICM
        // included.
        const QString before = dialog.Settings()->AsString();
        QTest::mouseClick(dialog.pbSelectFile, Qt::LeftButton);

        // ASSERT rather than EXPECT, since the next lines read the first request.
        ASSERT_EQ(files.Requests.size(), 1u);
        EXPECT_EQ(files.Requests[0].Kind, TFileDialogRequest::fdSave);
        // The file dialog has to start from the current name, in its folder and with a filter that
        // covers its type.
        EXPECT_EQ(files.Requests[0].FileName, "/pics/photo.jpg");
        EXPECT_EQ(files.Requests[0].InitialDir, "/pics");
        EXPECT_TRUE(files.Requests[0].Filter.contains("*.jpg")) << files.Requests[0].Filter.toStdString();
        EXPECT_EQ(dialog.Settings()->OutputFormat, c.Format);
        // Tests the first character: an empty message marks a file that is taken.
        if (*c.Message) {
            ASSERT_EQ(messages.Requests.size(), 1u);
            EXPECT_EQ(messages.Requests[0].Message, c.Message);
            EXPECT_EQ(messages.Requests[0].DlgType, mtInformation);
            // Refusal is all or nothing; neither the name nor the format may have moved.
            EXPECT_EQ(dialog.Settings()->AsString(), before);
            EXPECT_EQ(dialog.dfFileName->text(), "/pics/photo.jpg");
        } else {
            EXPECT_TRUE(messages.Requests.empty());
            EXPECT_EQ(dialog.Settings()->FileName(), c.Chosen);
            EXPECT_EQ(dialog.dfFileName->text(), c.Chosen);
            EXPECT_EQ(dialog.cmbOutputFormat->currentText(), c.Format);
            EXPECT_FALSE(dialog.gbSettings->isVisible());
            // Asked relative to its page, because the General page is in front and isVisible()
            // would be false for anything on the page behind it.
            EXPECT_TRUE(dialog.fraICSSettings1->isVisibleTo(dialog.tsICS));
            EXPECT_EQ(dialog.fraICSSettings1->Settings()->Intent, iiAbsolute);
        }
    }
}

TEST_F(SaveSettingsDialog, UseIcmOffHidesTheFrameAndOkStillCopiesIt)
{
    TSaveSettings caller;
    Known(caller);
    caller.UseICM = true;
    TdlgSaveSettings dialog;
    dialog.Settings()->Assign(&caller);
    dialog.show();
    // Brings the page to the front; only then can isVisible() be true for the frame on it.
    dialog.pcPages->setCurrentWidget(dialog.tsICS);
    EXPECT_TRUE(dialog.fraICSSettings1->isVisible());
    EXPECT_EQ(dialog.fraICSSettings1->Settings()->SourceICSFile, "/stored/in.icc");
    dialog.fraICSSettings1->cmbIntent->setFocus();
    // End selects the last intent, iiAbsolute, in the frame's own settings.
    QTest::keyClick(dialog.fraICSSettings1->cmbIntent, Qt::Key_End);
    // Switched off after the intent was changed, so the frame holds an unsaved edit at the moment
    // it is hidden.
    ClickButton(dialog.cbUseICM);
    EXPECT_FALSE(dialog.Settings()->UseICM);
    EXPECT_FALSE(dialog.fraICSSettings1->isVisible());
    EXPECT_EQ(dialog.Settings()->ICMSettings()->Intent, iiPerceptual);  // the frame's copy until OK
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), mrOk);
    caller.Assign(dialog.Settings());
    EXPECT_FALSE(caller.UseICM);
    // OK collects the frame's edits even while the frame is hidden, so they are there when the
    // conversion is switched on again.
    EXPECT_EQ(caller.ICMSettings()->Intent, iiAbsolute);
    EXPECT_EQ(caller.ICMSettings()->SourceICSFile, "/stored/in.icc");
}

TEST_F(SaveSettingsDialog, CancelLeavesTheCaller)
{
    TSaveSettings caller;
    Known(caller);
    caller.UseICM = true;
    const QString before = caller.AsString();
    // The colour settings are compared through their own text as well as the main one.
    const QString beforeICM = caller.ICMSettings()->AsString();
    // Makes sure the text really contains the stored paths; otherwise the comparison at the end
    // could not notice a change to them.
    ASSERT_TRUE(beforeICM.contains("/stored/in.icc"));
    TdlgSaveSettings dialog;
    dialog.Settings()->Assign(&caller);
    dialog.show();
    Choose(dialog.cmbOutputFormat, ".PNG");
    Choose(dialog.cmbJPGSaveQuality, "Custom");
    ClickButton(dialog.cbKeepExif);
    dialog.pcPages->setCurrentWidget(dialog.tsICS);
    dialog.fraICSSettings1->cmbIntent->setFocus();
    QTest::keyClick(dialog.fraICSSettings1->cmbIntent, Qt::Key_End);
    ClickButton(dialog.cbUseICM);
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_NE(dialog.result(), mrOk);
    // These two checks prove that the edits reached the dialog's copies; without them an unchanged
    // caller would also pass if the clicks and keys had done nothing.
    EXPECT_NE(dialog.Settings()->AsString(), before);
    EXPECT_NE(dialog.fraICSSettings1->Settings()->AsString(), beforeICM);
    EXPECT_EQ(caller.AsString(), before);
    EXPECT_EQ(caller.ICMSettings()->AsString(), beforeICM);
}

// Values the controls cannot show are stored as shown once the dialog opens, and a typed name without a
// listed extension takes the format the list shows: OK hands over what the dialog showed.
TEST_F(SaveSettingsDialog, WhatIsShownIsWhatIsStored)
{
    // The size has a lower bound of 10 KB, so 5 KB and 0 are stored as 10 * 1024 = 10240. 205312
    // bytes is 200.5 KB: it shows as 200 and keeps its odd half, as 200 is within the range.
    // Qualities are pulled into 0 to 100, so 150 becomes 100 and -5 becomes 0.
    const struct {
        const char* Name;
        std::function<void(TSaveSettings&)> Setup;
        const char* Typed;  // into the file name, after choosing ".PNG"; none: nothing typed
        const char* Row;
        // Expected both on the track bar and in the stored settings, also where the track bar is
        // hidden.
        int Quality;
        // In kilobytes as the spin edit shows it, while SizeStored is in bytes.
        int SizeShown;
        uint32_t SizeStored;
        const char* Format;
        const char* FileName;  // stored, and shown once the dialog closed
    } cases[] = {
        {"size 5 KB", [](TSaveSettings& s) { s.JPGFileSized = true; s.JPGMaxFileSize = 5 * 1024; }, nullptr,
         "File Size Limit", 85, 10, 10240, ".JPG", "/pics/photo.jpg"},
        {"size 0", [](TSaveSettings& s) { s.JPGFileSized = true; s.JPGMaxFileSize = 0; }, nullptr, "File Size Limit",
         85, 10, 10240, ".JPG", "/pics/photo.jpg"},
        {"size 200 KB and a half", [](TSaveSettings& s) { s.JPGFileSized = true; s.JPGMaxFileSize = 205312; },
         nullptr, "File Size Limit", 85, 200, 205312, ".JPG", "/pics/photo.jpg"},
        {"quality 150", [](TSaveSettings& s) { s.JPGSaveQuality = 150; }, nullptr, "Best            (100%)", 100, 200, 204800, ".JPG", "/pics/photo.jpg"},
        {"quality -5", [](TSaveSettings& s) { s.JPGSaveQuality = -5; }, nullptr, "Custom", 0, 200, 204800, ".JPG", "/pics/photo.jpg"},
        {"name ending in a dot", Nothing, "/pics/photo.", "Good          (85%)", 85, 200, 204800, ".PNG", "/pics/photo.PNG"},
        {"name of no format", Nothing, "/pics/photo.xyz", "Good          (85%)", 85, 200, 204800, ".PNG", "/pics/photo.PNG"},
        {"name of a listed format", Nothing, "/pics/photo.bmp", "Good          (85%)", 85, 200, 204800, ".BMP", "/pics/photo.bmp"},
    };
    for (const auto& c : cases) {
        TSaveSettings caller;
        Known(caller);
        c.Setup(caller);
        TdlgSaveSettings dialog;
        dialog.Settings()->Assign(&caller);
        dialog.show();
        if (c.Typed) {
            // Moves the list away from the .JPG of Known, so that a name ending in .PNG can only
            // have come from the row chosen here.
            Choose(dialog.cmbOutputFormat, QStringLiteral(".PNG"));
            dialog.dfFileName->setFocus();
            dialog.dfFileName->selectAll();
            QTest::keyClicks(dialog.dfFileName, QLatin1String(c.Typed));
        }
        // What is shown gets compared before OK and what is stored after it; both use the same
        // expected values.
        EXPECT_EQ(dialog.cmbJPGSaveQuality->currentText(), QLatin1String(c.Row)) << c.Name;
        EXPECT_EQ(dialog.tbJPGSaveQuality->value(), c.Quality) << c.Name;
        EXPECT_EQ(dialog.seSaveSize->value(), c.SizeShown) << c.Name;
        EXPECT_EQ(dialog.cmbOutputFormat->currentText(), QLatin1String(c.Format)) << c.Name;
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        ASSERT_EQ(dialog.result(), mrOk) << c.Name;
        caller.Assign(dialog.Settings());
        EXPECT_EQ(caller.JPGSaveQuality, c.Quality) << c.Name;
        EXPECT_EQ(caller.JPGMaxFileSize, c.SizeStored) << c.Name;
        EXPECT_EQ(caller.OutputFormat, QLatin1String(c.Format)) << c.Name;
        EXPECT_EQ(caller.FileName(), QLatin1String(c.FileName)) << c.Name;
        // The name is compared only after OK, when "/pics/photo." and "/pics/photo.xyz" have both
        // become "/pics/photo.PNG". A listed extension stays as typed, so photo.bmp keeps its
        // small letters.
        EXPECT_EQ(dialog.dfFileName->text(), QLatin1String(c.FileName)) << c.Name;
    }
}

TEST_F(SaveSettingsDialog, CallersVariants)
{
    {
        // The batch editor's: no file name, and the overwrite box.
        TdlgSaveSettings dialog;
        // Both variants are set up before the dialog is shown, and showing it must not undo them.
        dialog.SetFileNameRowVisible(false);
        dialog.cbAllowOverwrite->setVisible(true);
        dialog.show();
        EXPECT_FALSE(dialog.dfFileName->isVisible());
        EXPECT_FALSE(dialog.lblFileName->isVisible());
        EXPECT_FALSE(dialog.pbSelectFile->isVisible());
        EXPECT_TRUE(dialog.cbAllowOverwrite->isVisible());
        // Hiding the file name row must not take the colour-management page with it.
        EXPECT_TRUE(dialog.pcPages->isTabVisible(dialog.pcPages->indexOf(dialog.tsICS)));
        ClickButton(dialog.cbAllowOverwrite);
        // One click is enough to switch it on, so the box starts unchecked.
        EXPECT_TRUE(dialog.Settings()->AllowOverwrite);
    }
    {
        // The viewer's: the file name, and no colour-management page.
        TdlgSaveSettings dialog;
        dialog.SetICSPageVisible(false);
        dialog.show();
        EXPECT_TRUE(dialog.dfFileName->isVisible());
        // Nothing asked for the overwrite box here, so it stays hidden by default.
        EXPECT_FALSE(dialog.cbAllowOverwrite->isVisible());
        EXPECT_FALSE(dialog.pcPages->isTabVisible(dialog.pcPages->indexOf(dialog.tsICS)));
    }
}

}  // namespace
}  // namespace brs::editors
