// The colour-management frame and dialog: which profiles the two lists offer (folders, extensions, the
// "UseICC" setting, colour spaces and device classes, damaged files, links), the kind filters through their
// menu, the selection of a stored profile, the descriptions against exiftool's, what each control stores,
// and OK and Cancel as the caller uses them.
#include "ColourProfileTestSupport.h"
#include "ClickButton.h"

#include "editors/dialogICSSettings.h"
#include "testing/TestPrinters.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace brs::editors {
namespace {

using test::ColourSettingsTest;
using test::DamagedProfileBytes;
using test::ProfileBytes;

using ICSSettingsFrame = ColourSettingsTest;

// The profiles of the listing cases in the user's profile folder, and where each is expected.
struct TListedFile {
    // Path below the user's profile folder; "colord/abstract.icm" puts one profile a folder
    // deeper.
    const char* Name;
    // Called by PutListedFiles when the file is written, so the static table holds no profile
    // data, only the way to make it.
    std::function<QByteArray()> Bytes;
    bool Input, Output;          // listed with "UseICC" 1
    bool InputNoICC, OutputNoICC;  // listed with "UseICC" 0
};

QByteArray Rgb(cmsProfileClassSignature Class, const char* Description)
{
    return ProfileBytes(cmsSigRgbData, Class, Description);
}

// The order of the rows matters: the tests take paths by index, 0 for the scanner, 1 for the
// monitor and 3 for the printer, so a new row belongs at the end. Both spellings of the
// extension's case occur, and scanner.txt holds a valid profile, so that it can be refused for its
// name alone.
const TListedFile ListedFiles[] = {
    {"scanner.icm", [] { return Rgb(cmsSigInputClass, "Test scanner"); }, true, true, true, true},
    {"monitor.ICM", [] { return Rgb(cmsSigDisplayClass, "Test monitor"); }, true, true, true, true},
    {"space.icc", [] { return Rgb(cmsSigColorSpaceClass, "Test space"); }, true, true, false, false},
    {"printer.icc", [] { return Rgb(cmsSigOutputClass, "Test printer"); }, false, true, false, false},
    {"colord/abstract.icm", [] { return Rgb(cmsSigAbstractClass, "Test abstract"); }, false, true, false, true},
    {"cmyk.icm", [] { return ProfileBytes(cmsSigCmykData, cmsSigOutputClass, "Test CMYK"); }, false, false, false,
     false},
    {"grey.icm", [] { return ProfileBytes(cmsSigGrayData, cmsSigDisplayClass, "Test grey"); }, false, false, false,
     false},
    {"damaged.icm", [] { return DamagedProfileBytes(); }, false, false, false, false},
    {"empty.icc", [] { return QByteArray(); }, false, false, false, false},
    {"scanner.txt", [] { return Rgb(cmsSigInputClass, "Test text"); }, false, false, false, false},
};

// Writes ListedFiles and a link to the scanner profile; answers the clean paths in the table's order.
QStringList PutListedFiles()
{
    QStringList paths;
    // Row i of the table gives paths[i], which lets the listing test walk both with one index.
    for (const TListedFile& f : ListedFiles) paths << ColourSettingsTest::Put(QLatin1String(f.Name), f.Bytes());
    // The link is left out of the answered paths, since it has no row of its own in the table.
    EXPECT_TRUE(QFile::link(paths[0], ICMFolder + QStringLiteral("zlink.icm")));
    return paths;
}

// The descriptions a list box shows for the files of a file list that lie in the user's profile folder.
int CountOf(const QStringList& Files, const QString& Prefix)
{
    int n = 0;
    for (const QString& f : Files) n += f.startsWith(Prefix) ? 1 : 0;
    return n;
}

// Checks that item i of the box describes file i of the list, by reading each file's description
// again. The frame finds a profile's path by the item's index, so a shift between the two would
// store the wrong file. A failed ASSERT ends only this helper, and the calling test goes on.
void ExpectAligned(const QComboBox* Box, const QStringList& Files)
{
    ASSERT_EQ(Box->count(), Files.size());
    for (int i = 0; i < Files.size(); ++i) {
        TICSProfileInfo info;
        ASSERT_TRUE(ReadICSProfileInfo(Files[i], info)) << Files[i].toStdString();
        EXPECT_EQ(Box->itemText(i), info.Description) << Files[i].toStdString();
    }
}

TEST_F(ICSSettingsFrame, ListsTheRgbProfilesOfTheirKinds)
{
    const QStringList paths = PutListedFiles();
    for (int useICC : {1, 0}) {
        // Set before the frame is built, and each pass has its own frame, so nothing listed under
        // one value is carried over to the other.
        SetUseICC(useICC);
        TfraICSSettings frame;
        frame.ShowSettings();
        for (size_t i = 0; i < std::size(ListedFiles); ++i) {
            const TListedFile& f = ListedFiles[i];
            SCOPED_TRACE(std::string(f.Name) + (useICC ? " with .icc" : " without .icc"));
            EXPECT_EQ(frame.SourceFiles().contains(paths[int(i)]), useICC ? f.Input : f.InputNoICC);
            EXPECT_EQ(frame.TargetFiles().contains(paths[int(i)]), useICC ? f.Output : f.OutputNoICC);
        }
        // The link leads to the scanner profile, which is listed once.
        EXPECT_EQ(CountOf(frame.SourceFiles(), QDir::cleanPath(ICMFolder)), useICC ? 3 : 2);
        // Under whichever of its two names, the scanner may appear once. The totals above come
        // from the table: scanner, monitor and space make 3 with "UseICC" 1, and without .icc
        // files the space profile drops out, which leaves 2.
        EXPECT_EQ(frame.SourceFiles().count(paths[0]) + frame.SourceFiles().count(ICMFolder + "zlink.icm"), 1);
        // The file's own path has to be the one kept, not the link's: for an absent path indexOf
        // gives -1, whose item text is empty, and the comparison fails.
        EXPECT_EQ(frame.cmbSource->itemText(frame.SourceFiles().indexOf(paths[0])), "Test scanner");
        ExpectAligned(frame.cmbSource, frame.SourceFiles());
        ExpectAligned(frame.cmbTarget, frame.TargetFiles());
    }
}

// Opens a filter's menu with its button and clicks the menu item, as the user does.
void ClickKind(TfraICSSettings& Frame, QToolButton* Button, QAction* Item)
{
    // The button has to show the menu and return at once, because the lines below work on the open
    // menu.
    QTest::mouseClick(Button, Qt::LeftButton);
    // Stops here if the menu did not open, as the click below would then hit nothing meaningful.
    ASSERT_TRUE(Frame.pmFilterOutput->isVisible());
    // The geometry is in the menu's own coordinates, the same ones QTest expects for a click on
    // the menu.
    const QPoint at = Frame.pmFilterOutput->actionGeometry(Item).center();
    QTest::mouseMove(Frame.pmFilterOutput, at);
    QTest::mouseClick(Frame.pmFilterOutput, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Frame.pmFilterOutput->isVisible());
}

// The check marks in a fixed order: input, display, colour space, output, abstract, all. Both
// filter buttons open the same menu, so the marks belong to the list whose button was clicked
// last.
std::vector<bool> Checks(const TfraICSSettings& Frame)
{
    return {Frame.InputProfiles1->isChecked(),  Frame.DisplayProfiles1->isChecked(),
            Frame.ColorSpaceProfiles1->isChecked(), Frame.OutputProfiles1->isChecked(),
            Frame.AbstractProfiles1->isChecked(), Frame.AllProfiles1->isChecked()};
}

TEST_F(ICSSettingsFrame, KindMenuChangesItsListsFilter)
{
    const QStringList paths = PutListedFiles();
    const QString printer = paths[3], monitor = paths[1];
    TfraICSSettings frame;
    frame.show();
    // Stored before ShowSettings, so that the target list has a selection to lose and regain as
    // its filter changes below.
    frame.Settings()->TargetICSFile = printer;
    frame.ShowSettings();
    EXPECT_FALSE(frame.SourceFiles().contains(printer));

    // Opened only to read the marks of the input filter. The menu is then hidden, so that the
    // button click in ClickKind opens it anew.
    QTest::mouseClick(frame.pbSelectInputFilter, Qt::LeftButton);
    EXPECT_EQ(Checks(frame), (std::vector<bool>{true, true, true, false, false, false}));
    frame.pmFilterOutput->hide();
    // A click on a kind toggles it: output joins the three kinds already on, and the source list
    // is filled again at once with the printer in it.
    ClickKind(frame, frame.pbSelectInputFilter, frame.OutputProfiles1);
    EXPECT_EQ(frame.InputFilter, (TICSProfileKinds{pkInput, pkDisplay, pkColorSpace, pkOutput}));
    EXPECT_TRUE(frame.SourceFiles().contains(printer));
    EXPECT_EQ(Checks(frame), (std::vector<bool>{true, true, true, true, false, false}));

    // Here the "all" item ends with no kind on, so the target list is empty. That gives the next
    // click a known start: display is toggled into an empty set and is the only kind left.
    ClickKind(frame, frame.pbSelectOutputFilter, frame.AllProfiles1);
    EXPECT_TRUE(frame.OutputFilter.IsEmpty());
    EXPECT_EQ(frame.cmbTarget->count(), 0);
    EXPECT_EQ(Checks(frame), (std::vector<bool>(6, false)));
    ClickKind(frame, frame.pbSelectOutputFilter, frame.DisplayProfiles1);
    EXPECT_EQ(frame.OutputFilter, TICSProfileKinds{pkDisplay});
    EXPECT_TRUE(frame.TargetFiles().contains(monitor));
    EXPECT_FALSE(frame.TargetFiles().contains(printer));
    EXPECT_EQ(frame.cmbTarget->currentIndex(), -1);  // the stored printer is not offered
    EXPECT_EQ(Checks(frame), (std::vector<bool>{false, true, false, false, false, false}));
    // The printer can be selected again only because its path stayed in the settings while the
    // list did not offer it. A refill of the list must therefore never write the missing selection
    // back.
    ClickKind(frame, frame.pbSelectOutputFilter, frame.OutputProfiles1);
    EXPECT_EQ(frame.cmbTarget->currentIndex(), frame.TargetFiles().indexOf(printer));  // selected again
    EXPECT_EQ(frame.Settings()->TargetICSFile, printer);
}

TEST_F(ICSSettingsFrame, SelectsTheStoredProfile)
{
    // Two files whose names differ only in case, which needs a file system that tells them apart.
    const QString lower = Put("case.icm", Rgb(cmsSigDisplayClass, "lower"));
    const QString upper = Put("CASE.icm", Rgb(cmsSigDisplayClass, "upper"));
    const QString single = Put("Single.icm", Rgb(cmsSigDisplayClass, "single"));
    // An exact path wins. Failing that, a path that differs only in case is accepted if it fits a
    // single file: "SINGLE.ICM" finds Single.icm, but "Case.icm" fits both case.icm and CASE.icm,
    // so nothing is selected rather than one of them by chance.
    const struct {
        const char* Name;
        QString Stored;
        QString Selected;  // empty: no selection
    } cases[] = {
        {"same path", lower, lower},
        {"same path, the other case", upper, upper},
        {"another case of one file", ICMFolder + "SINGLE.ICM", single},
        {"another case of two files", ICMFolder + "Case.icm", {}},
        {"not installed", ICMFolder + "gone.icm", {}},
        {"nothing stored", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfraICSSettings frame;
        frame.Settings()->SourceICSFile = c.Stored;
        frame.Settings()->TargetICSFile = c.Stored;
        frame.ShowSettings();
        const int expected = c.Selected.isEmpty() ? -1 : frame.SourceFiles().indexOf(c.Selected);
        EXPECT_EQ(frame.cmbSource->currentIndex(), expected);
        EXPECT_EQ(frame.cmbTarget->currentIndex(), c.Selected.isEmpty() ? -1 : frame.TargetFiles().indexOf(c.Selected));
        EXPECT_EQ(frame.Settings()->SourceICSFile, c.Stored);  // showing stores nothing
    }
}

// The descriptions the lists show for the RGB profiles of icc-profiles-free, against exiftool's.
TEST_F(ICSSettingsFrame, DescriptionsAreExiftoolsProfileDescriptions)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    ASSERT_FALSE(exiftool.isEmpty()) << "exiftool (libimage-exiftool-perl) is missing";
    const QString folder = QStringLiteral("/usr/share/color/icc");
    QProcess p;
    // With -T exiftool prints one line per file with the tags tab-separated in the order asked
    // for, so the fields below are f[0] folder, f[1] name, f[2] colour space and f[3] description.
    p.start(exiftool, {"-T", "-Directory", "-FileName", "-ColorSpaceData", "-ProfileDescription", "-ext", "icc",
                       "-ext", "icm", folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    TfraICSSettings frame;
    frame.ShowSettings();
    int rgb = 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        // Checked before any field is read, as a shorter line would be indexed past its end.
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        // The lists offer RGB profiles only, so the others have no item to compare with.
        if (f[2] != "RGB") continue;
        ++rgb;
        // Found through whichever folder reaches the file first.
        const QString path = QFileInfo(f[0] + '/' + f[1]).canonicalFilePath();
        int index = -1;
        // Ends at the first match, because index is then no longer negative.
        for (int i = 0; i < frame.TargetFiles().size() && index < 0; ++i)
            if (QFileInfo(frame.TargetFiles()[i]).canonicalFilePath() == path) index = i;
        ASSERT_GE(index, 0) << path.toStdString();
        EXPECT_EQ(frame.cmbTarget->itemText(index), f[3]) << path.toStdString();
    }
    // Without this the test would pass having compared nothing if the folder held no RGB profiles.
    EXPECT_GE(rgb, 5) << "the RGB profiles of icc-profiles-free are missing";
}

// One edit by the user and what it must store. Check runs twice in StoresAtOnceAndOkGivesItBack:
// on the dialog's settings right after Act, and on the caller's after OK.
struct TFrameEdit {
    const char* Name;
    std::function<void(TfraICSSettings&)> Act;
    std::function<void(const TfraICSSettings&, const TICSSettings&)> Check;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const TFrameEdit& c, std::ostream* os) { *os << c.Name; }

// Changes a combo box from the keyboard without opening its list: Home and End go to the first and
// last item, Up and Down move by one.
void Press(QWidget* Control, Qt::Key Key)
{
    Control->setFocus();
    QTest::keyClick(Control, Key);
}

// The expected values are one step from those Known sets. Down takes the intent from iiSaturation
// to iiAbsolute and the input format from ifCMY8 to ifCMYK8, Up takes the output format from
// ifRGB8 to ifBGR8, and a click turns each check box over. A change in Known or in the order of
// the items changes these results too.
const TFrameEdit FrameEdits[] = {
    {"InputProfileAsFullPath", [](TfraICSSettings& f) { Press(f.cmbSource, Qt::Key_End); },
     [](const TfraICSSettings& f, const TICSSettings& s) {
         EXPECT_EQ(s.SourceICSFile, f.SourceFiles().last());
         // The other list shows no selection, since its stored profile is not installed, and the
         // edit must not wipe that path.
         EXPECT_EQ(s.TargetICSFile, "/stored/target.icc");
     }},
    {"OutputProfileAsFullPath", [](TfraICSSettings& f) { Press(f.cmbTarget, Qt::Key_Home); },
     [](const TfraICSSettings& f, const TICSSettings& s) {
         EXPECT_EQ(s.TargetICSFile, f.TargetFiles().first());
         EXPECT_EQ(s.SourceICSFile, "/stored/source.icc");
     }},
    {"IntentAsItemIndex", [](TfraICSSettings& f) { Press(f.cmbIntent, Qt::Key_Down); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_EQ(s.Intent, iiAbsolute); }},
    {"PrecalculationAsItemIndex", [](TfraICSSettings& f) { ClickButton(f.PrecalculationButton(pcLowRes)); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_EQ(s.Precalculation, pcLowRes); }},
    {"InputFormatAsItemIndex", [](TfraICSSettings& f) { Press(f.cmbInputFormat, Qt::Key_Down); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_EQ(s.InputFormat, ifCMYK8); }},
    {"OutputFormatAsItemIndex", [](TfraICSSettings& f) { Press(f.cmbOutputFormat, Qt::Key_Up); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_EQ(s.OutputFormat, ifBGR8); }},
    {"BlackPointCompensation", [](TfraICSSettings& f) { ClickButton(f.cbWBCompensation); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_FALSE(s.WBCompensation); }},
    {"NoTransform", [](TfraICSSettings& f) { ClickButton(f.cbNoTransform); },
     [](const TfraICSSettings&, const TICSSettings& s) { EXPECT_TRUE(s.NoTransForm); }},
};

class ICSSettingsEditing : public ColourSettingsTest, public ::testing::WithParamInterface<TFrameEdit> {};

// Settings every edit starts from: profiles that are not installed and values off the defaults.
void Known(TICSSettings& s)
{
    // With neither path in the lists both boxes start at -1, so picking any item is a real change.
    s.SourceICSFile = "/stored/source.icc";
    s.TargetICSFile = "/stored/target.icc";
    s.Intent = iiSaturation;
    s.Precalculation = pcHighRes;
    s.InputFormat = ifCMY8;
    s.OutputFormat = ifRGB8;
    s.WBCompensation = true;
    s.NoTransForm = false;
}

TEST_P(ICSSettingsEditing, StoresAtOnceAndOkGivesItBack)
{
    // Written before the dialog exists, so that both lists have profiles for Home and End to pick.
    Put("a.icm", Rgb(cmsSigDisplayClass, "A"));
    Put("b.icm", Rgb(cmsSigDisplayClass, "B"));
    TICSSettings caller;
    Known(caller);
    TdlgICSSettings dialog;
    // The dialog edits a copy of its own. It has to be filled before show, which brings the values
    // into the controls.
    dialog.GetSettings()->Assign(&caller);
    const QString assigned = dialog.GetSettings()->AsString();
    dialog.show();
    TfraICSSettings& f = *dialog.fraICSSettings1;
    EXPECT_EQ(f.cmbIntent->currentIndex(), int(iiSaturation));
    EXPECT_TRUE(f.PrecalculationButton(pcHighRes)->isChecked());
    EXPECT_EQ(f.cmbInputFormat->currentIndex(), int(ifCMY8));
    EXPECT_EQ(f.cmbOutputFormat->currentIndex(), int(ifRGB8));
    EXPECT_EQ(dialog.GetSettings()->AsString(), assigned);  // showing stores nothing
    GetParam().Act(f);
    // Checked before OK is clicked: an edit is stored when it is made, not collected when the
    // dialog closes.
    GetParam().Check(f, *dialog.GetSettings());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), mrOk);
    // The way a caller takes the result: it copies the settings back itself, and only after mrOk.
    caller.Assign(dialog.GetSettings());
    GetParam().Check(f, caller);
}

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Frame, ICSSettingsEditing, ::testing::ValuesIn(FrameEdits),
                         [](const auto& info) { return std::string(info.param.Name); });

using ICSSettingsDialog = ColourSettingsTest;

TEST_F(ICSSettingsDialog, CancelLeavesTheCallerAndOkKeepsAnUnknownProfile)
{
    Put("a.icm", Rgb(cmsSigDisplayClass, "A"));
    TICSSettings caller;
    Known(caller);
    const QString before = caller.AsString();
    {
        // A dialog of its own for the cancelled round; the second one below starts from the
        // caller's values again.
        TdlgICSSettings dialog;
        EXPECT_EQ(dialog.windowTitle(), "ICC/ICM Conversion Settings...");
        dialog.GetSettings()->Assign(&caller);
        dialog.show();
        Press(dialog.fraICSSettings1->cmbSource, Qt::Key_Home);
        ClickButton(dialog.fraICSSettings1->cbNoTransform);
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
        EXPECT_NE(dialog.result(), mrOk);
        // Proves that the edits did reach the dialog's copy; otherwise the unchanged caller below
        // would say nothing about Cancel.
        EXPECT_NE(dialog.GetSettings()->AsString(), before);
    }
    EXPECT_EQ(caller.AsString(), before);

    TdlgICSSettings dialog;
    dialog.GetSettings()->Assign(&caller);
    dialog.show();
    EXPECT_EQ(dialog.fraICSSettings1->cmbSource->currentIndex(), -1);
    EXPECT_EQ(dialog.fraICSSettings1->cmbTarget->currentIndex(), -1);
    // OK without any edit: the boxes show no selection, yet the stored paths must come back as
    // they were and not as empty strings.
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), mrOk);
    caller.Assign(dialog.GetSettings());
    EXPECT_EQ(caller.SourceICSFile, "/stored/source.icc");
    EXPECT_EQ(caller.TargetICSFile, "/stored/target.icc");
    // Still false, so the click made in the cancelled dialog has not found its way here.
    EXPECT_FALSE(caller.NoTransForm);
}

}  // namespace
}  // namespace brs::editors
