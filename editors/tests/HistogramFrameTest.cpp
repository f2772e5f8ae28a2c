// The histogram frame: which series the channel boxes and the draw style give, with counts worked out by
// hand for a picture of known colours; the left axis ending at the largest shown count; clearing; the 3D
// switch; printing to a PDF file (read back with pdfinfo and pdftotext) with the title shown only meanwhile.
#include "editors/PrintService.h"
#include "editors/ufHistogram.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/core/EnDiGrph.h"
#include "testing/TestPrinters.h"
#include "ClickButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace brs::editors {
namespace {

// 10 x 10 pixels: 50 red (255, 0, 0), 30 green (0, 255, 0), 20 blue (0, 0, 255), in that order. Every pixel's
// intensity is 255 / 3 = 85.
std::unique_ptr<TDibGraphic> ThreeColours(TImageFormat Format = ifTrueColor)
{
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(10, 10, Format, nullptr, 96, 96);
    for (int i = 0; i < 100; ++i) {
        const TRgb colour = i < 50 ? MakeRgb(255, 0, 0) : i < 80 ? MakeRgb(0, 255, 0) : MakeRgb(0, 0, 255);
        // Fills row by row: i % 10 is the column and i / 10 the row. Red takes rows 0 to 4, green
        // rows 5 to 7 and blue rows 8 and 9.
        picture->SetRGB(i % 10, i / 10, colour);
    }
    return picture;
}

// The counts of a series as level -> count, levels with a count only.
std::map<int, int> NonZero(const THistogramSeries& Series)
{
    // Leaving out the empty levels keeps the expected values short and makes a failed comparison
    // print a few pairs instead of 256 numbers.
    std::map<int, int> counts;
    for (int level = 0; level < 256; ++level)
        if (Series.Counts[size_t(level)] != 0) counts[level] = Series.Counts[size_t(level)];
    return counts;
}

// One state of the four boxes and the chart it should give. The numbers in Channels index both
// ChannelColor and Expected, so the two have to keep the same order.
struct TChannelCase {
    const char* Name;
    bool RGB, Red, Green, Blue;
    std::vector<int> Channels;  // the series expected, in order: 0 intensity, 1 red, 2 green, 3 blue
    int LeftMaximum;
};
void PrintTo(const TChannelCase& c, std::ostream* os) { *os << c.Name; }

// The hand counts of ThreeColours per channel.
const std::map<int, int> Expected[4] = {
    {{85, 100}},
    {{0, 50}, {255, 50}},
    {{0, 70}, {255, 30}},
    {{0, 80}, {255, 20}},
};

class HistogramChannels : public ::testing::TestWithParam<TChannelCase> {};

TEST_P(HistogramChannels, ShowTheCheckedChannelsInOrderWithTheAxisAtTheLargestCount)
{
    const TChannelCase& c = GetParam();
    const auto picture = ThreeColours();
    TfraHistogram frame;
    // All four boxes are set in every case, because cbRGB starts checked: a new frame with only
    // cbRed added shows two series.
    frame.cbRGB->setChecked(c.RGB);
    frame.cbRed->setChecked(c.Red);
    frame.cbGreen->setChecked(c.Green);
    frame.cbBlue->setChecked(c.Blue);
    frame.Graphic = picture.get();
    frame.UpdateHistogram();
    const auto& series = frame.crtHistogram->Series();
    // Stops the test on a wrong number of series, since the loop below indexes c.Channels by the
    // series' position.
    ASSERT_EQ(series.size(), c.Channels.size());
    for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(series[i].Color, TfraHistogram::ChannelColor(c.Channels[i])) << i;
        EXPECT_EQ(NonZero(series[i]), Expected[c.Channels[i]]) << i;
        EXPECT_TRUE(series[i].Area) << i;
    }
    EXPECT_EQ(frame.crtHistogram->LeftAxisMaximum(), c.LeftMaximum);
    // The axis is hidden, but its maximum still has to be right because it sets the scale of the
    // curves.
    EXPECT_FALSE(frame.crtHistogram->LeftAxisVisible());
    EXPECT_EQ(frame.crtHistogram->BottomAxisMinimum(), 0);
    // One past the last level, 255.
    EXPECT_EQ(frame.crtHistogram->BottomAxisMaximum(), 256);
}

// Red alone peaks at the 50 pixels with red 255, tied with the 50 without red. Green peaks at the
// 50 + 20 = 70 pixels without green, and blue at the 50 + 30 = 80 without blue. Intensity puts all
// 100 on one level, so any case showing it ends at 100.
INSTANTIATE_TEST_SUITE_P(Channels, HistogramChannels,
                         ::testing::Values(TChannelCase{"NoneIsIntensity", false, false, false, false, {0}, 100},
                                           TChannelCase{"RGBOnly", true, false, false, false, {0}, 100},
                                           TChannelCase{"RedAlone", false, true, false, false, {1}, 50},
                                           TChannelCase{"GreenAlone", false, false, true, false, {2}, 70},
                                           TChannelCase{"RedAndGreen", false, true, true, false, {1, 2}, 70},
                                           TChannelCase{"BlueAndRed", false, true, false, true, {1, 3}, 80},
                                           TChannelCase{"All", true, true, true, true, {0, 1, 2, 3}, 100}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HistogramFrame, ChartColoursAreTheChannelColours)
{
    EXPECT_EQ(TfraHistogram::ChannelColor(0), QColor(80, 80, 80));
    EXPECT_EQ(TfraHistogram::ChannelColor(1), QColor(255, 0, 0));
    EXPECT_EQ(TfraHistogram::ChannelColor(2), QColor(0, 128, 0));
    EXPECT_EQ(TfraHistogram::ChannelColor(3), QColor(0, 0, 128));
}

TEST(HistogramFrame, DrawStyleBoxAndChannelClicksRebuildTheChart)
{
    const auto picture = ThreeColours();
    TfraHistogram frame;
    frame.show();
    frame.Graphic = picture.get();
    frame.UpdateHistogram();
    // The chart has to follow the box by itself: UpdateHistogram is not called again in this test.
    frame.cmbDrawStyle->setCurrentText(QStringLiteral("Line"));
    ASSERT_EQ(frame.crtHistogram->Series().size(), 1u);
    EXPECT_FALSE(frame.crtHistogram->Series()[0].Area);

    ClickButton(frame.cbBlue);
    ASSERT_EQ(frame.crtHistogram->Series().size(), 2u);
    // The blue series comes second, after the intensity series, which was there from the start.
    EXPECT_EQ(NonZero(frame.crtHistogram->Series()[1]), Expected[3]);
    EXPECT_FALSE(frame.crtHistogram->Series()[1].Area);

    frame.cmbDrawStyle->setCurrentText(QStringLiteral("Bar"));
    for (const THistogramSeries& s : frame.crtHistogram->Series()) EXPECT_TRUE(s.Area);

    // Unchecking every box leaves intensity alone.
    ClickButton(frame.cbRGB);
    ClickButton(frame.cbBlue);
    ASSERT_EQ(frame.crtHistogram->Series().size(), 1u);
    EXPECT_EQ(frame.crtHistogram->Series()[0].Color, TfraHistogram::ChannelColor(0));
}

// The counts must come from the colours the pixels stand for and not from their palette indexes,
// so they equal those of the true colour picture.
TEST(HistogramFrame, APalettePictureCountsAsItsColours)
{
    const auto palette = ThreeColours(ifColor256);
    TfraHistogram frame;
    frame.cbRed->setChecked(true);
    frame.cbGreen->setChecked(true);
    frame.Graphic = palette.get();
    frame.UpdateHistogram();
    ASSERT_EQ(frame.crtHistogram->Series().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(NonZero(frame.crtHistogram->Series()[i]), Expected[i]) << i;
    // Counting must not convert the caller's picture to another format.
    EXPECT_EQ(palette->ImageFormat(), ifColor256);
}

TEST(HistogramFrame, WithoutAPictureTheChartIsClearedAnd3DFollowsTheButton)
{
    const auto picture = ThreeColours();
    TfraHistogram frame;
    frame.cbRed->setChecked(true);
    frame.Graphic = picture.get();
    frame.UpdateHistogram();
    ASSERT_EQ(frame.crtHistogram->Series().size(), 2u);

    frame.pb3D->click();
    EXPECT_TRUE(frame.crtHistogram->View3D());
    // Assigning Graphic is followed by an explicit update, as everywhere in these tests; here that
    // update has to clear the chart.
    frame.Graphic = nullptr;
    frame.UpdateHistogram();
    EXPECT_TRUE(frame.crtHistogram->Series().empty());
    EXPECT_EQ(frame.crtHistogram->LeftAxisMaximum(), 0);
    EXPECT_FALSE(frame.crtHistogram->LegendVisible());
    // Clearing removes the series and the axis range but leaves the 3D setting, which belongs to
    // the button and not to the picture.
    EXPECT_TRUE(frame.crtHistogram->View3D());
    frame.pb3D->click();
    EXPECT_FALSE(frame.crtHistogram->View3D());

    // An empty picture is no picture.
    TDibGraphic empty;
    frame.Graphic = &empty;
    frame.UpdateHistogram();
    EXPECT_TRUE(frame.crtHistogram->Series().empty());
}

// ---- Printing ---------------------------------------------------------------------------------------------

// Prints to a PDF file; notes whether the chart's title was shown while the printer was set up.
class TPdfPrintService : public IPrintService {
public:
    // Keeps a reference to the chart, so the service must not be used after the histogram frame is
    // gone.
    TPdfPrintService(QString FileName, const THistogramChart& Chart) : FFileName(std::move(FileName)), FChart(Chart) {}
    // Stands in for the printer dialog. It is called in the middle of Print, the only moment at
    // which a test can see the title shown; returning true lets the printing go on.
    bool SetupPrinter(QPrinter& Printer, QWidget*) override
    {
        TitleShown = FChart.TitleVisible();
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(FFileName);
        return true;
    }
    bool TitleShown = false;

private:
    QString FFileName;
    const THistogramChart& FChart;
};

// The output of a poppler tool; the test fails when the tool is missing.
QString PopplerOutput(const QString& Tool, const QStringList& Arguments)
{
    const QString program = QStandardPaths::findExecutable(Tool);
    // ADD_FAILURE records the failure without ending the test, so an empty text is returned and
    // the caller's own checks go on.
    if (program.isEmpty()) {
        ADD_FAILURE() << Tool.toStdString() << " is missing (Debian package poppler-utils)";
        return {};
    }
    QProcess process;
    process.start(program, Arguments);
    // Waits at most 30 seconds; the output is read only after the tool has ended, so it is
    // complete.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(HistogramPrint, OnePageWithTheTitleShownOnlyWhilePrinting)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("chart.pdf"));
    const auto picture = ThreeColours();
    TfraHistogram frame;
    frame.resize(300, 200);
    frame.cbRed->setChecked(true);
    frame.Graphic = picture.get();
    frame.UpdateHistogram();
    // Replaces the printer dialog until the scope ends, for the button's click as well as for the
    // direct call of Print.
    TPdfPrintService service(pdf, *frame.crtHistogram);
    const TPrintServiceScope scope(&service);

    frame.pbPrint->click();
    EXPECT_TRUE(service.TitleShown);
    EXPECT_FALSE(frame.crtHistogram->TitleVisible());
    ASSERT_TRUE(QFile::exists(pdf));
    const QString info = PopplerOutput(QStringLiteral("pdfinfo"), {pdf});
    // The line break after the 1 is part of the pattern, so that 10 or more pages do not match.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // The dash makes pdftotext write to standard output, where PopplerOutput reads it.
    const QString text = PopplerOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Histogram"))) << text.toStdString();

    frame.SetTitle(QStringLiteral("Levels of the sample"));
    // Prints into the same file again, so the text read next is that of the second print.
    frame.Print();
    const QString titled = PopplerOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(titled.contains(QStringLiteral("Levels of the sample"))) << titled.toStdString();
}

TEST(HistogramPrint, AFailingPrintHidesTheTitleAgainAndIsReported)
{
    QTemporaryDir folder;
    const auto picture = ThreeColours();
    TfraHistogram frame;
    frame.Graphic = picture.get();
    frame.UpdateHistogram();
    // A file in a folder that does not exist: the printer cannot start.
    TPdfPrintService service(folder.filePath(QStringLiteral("missing/chart.pdf")), *frame.crtHistogram);
    const TPrintServiceScope scope(&service);
    // A direct call lets the exception through to its caller; the button's click further down
    // shows a message instead.
    EXPECT_THROW(frame.Print(), Exception);
    // Shows that the failure came after the title had been switched on, so the next check really
    // tests that it is switched off again on the way out.
    EXPECT_TRUE(service.TitleShown);
    EXPECT_FALSE(frame.crtHistogram->TitleVisible());

    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope shown(&dialogs);
    frame.pbPrint->click();
    // Exactly one error message, and no exception leaves click().
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].DlgType, mtError);
    EXPECT_FALSE(frame.crtHistogram->TitleVisible());
}

// A service that answers false means the user cancelled. Print then returns quietly, without an
// exception, and leaves the title hidden.
TEST(HistogramPrint, ACancelledPrintPrintsNothing)
{
    struct TCancel : IPrintService {
        bool SetupPrinter(QPrinter&, QWidget*) override { return false; }
    } cancel;
    const TPrintServiceScope scope(&cancel);
    TfraHistogram frame;
    EXPECT_NO_THROW(frame.Print());
    EXPECT_FALSE(frame.crtHistogram->TitleVisible());
}

}  // namespace
}  // namespace brs::editors
