// The splash and about window, with its timer driven by the test and an update frame that counts: what
// each mode shows, when it hides, the build label, the links and the "show on startup..." light.
#include "WebUpdateTestSupport.h"

#include "shell/formSplash.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace brs::test {
namespace {

// Tests the window that is both startup splash and about box; the delay given to ShowSplash picks
// the mode, with 0 for the about box. Each window a test makes itself gets a TCountingFrame as its
// update frame, so the counters tell what the window asked for while no check goes out. The
// ShowTipOfTheDay flag decides whether a splash appears at all, so the fixture saves and restores
// it around each test. The last test uses the free functions ShowSplash and SplashIsVisible
// instead, which work on one shared window.
class TCountingFrame : public TfraWebUpdate {
public:
    // Counts the call and still loads, so the window meets a frame with its real settings.
    void LoadSettings() override
    {
        ++Loads;
        TfraWebUpdate::LoadSettings();
    }
    // Leaves out the base class's check on purpose: a call is counted, and a silent one is counted
    // in both totals, but nothing is requested.
    void CheckForUpdates(bool Silent) override
    {
        ++Checks;
        SilentChecks += Silent ? 1 : 0;
    }
    int Loads = 0;
    int Checks = 0;
    int SilentChecks = 0;
};

class Splash : public WebUpdateFixture {
protected:
    // The base fixture is set up first, then checks are allowed in the stored settings, since the
    // tests expect the window to start one.
    void SetUp() override
    {
        WebUpdateFixture::SetUp();
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
        FTips = ShowTipOfTheDay;
    }
    // Undoes SetUp in reverse order: the flag goes back before the base fixture is taken down.
    void TearDown() override
    {
        ShowTipOfTheDay = FTips;
        WebUpdateFixture::TearDown();
    }
    // Several rounds, because an event handled in one round may queue work for the next.
    static void RunQueued()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

private:
    bool FTips = true;
};

TEST_F(Splash, EachModeShowsItsControlsAndStartsOneSilentCheck)
{
    // Delay is in seconds and Interval in milliseconds, so 3 gives 3000. In the first row the tips
    // keep the splash hidden, yet the interval is set and the check still runs. The about box
    // appears whatever the tips flag says.
    const struct {
        const char* Name;
        int Delay;
        bool Tips;
        bool Shown;
        bool AboutControls;
        int Interval;
    } cases[] = {
        {"splash with tips on", 3, true, false, false, 3000},
        {"splash with tips off", 3, false, true, false, 3000},
        {"about box", 0, true, true, true, 0},
        {"about box, tips off", 0, false, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowTipOfTheDay = c.Tips;
        auto* frame = new TCountingFrame;
        TfrmSplash splash(frame);
        splash.ShowSplash(c.Delay);
        RunQueued();
        EXPECT_EQ(splash.isVisible(), c.Shown);
        EXPECT_EQ(frame->Checks, 1);
        EXPECT_EQ(frame->SilentChecks, 1);
        EXPECT_EQ(frame->Loads, 1) << "the frame reads its settings before the check";
        // isVisibleTo tells whether the control would show if the window did, so it also gives a
        // useful answer in the row where the window stays hidden.
        EXPECT_EQ(splash.pbClose->isVisibleTo(&splash), c.AboutControls);
        EXPECT_EQ(splash.ldShowOnStartup->isVisibleTo(&splash), c.AboutControls);
        EXPECT_EQ(splash.pbClose->isDefault(), c.AboutControls);
        EXPECT_EQ(splash.Timer1->interval(), c.Interval);
        // Both conditions are needed: the hidden splash has an interval of 3000 but no running
        // timer, and the about box is shown with an interval of 0.
        EXPECT_EQ(splash.Timer1->isActive(), c.Shown && c.Interval > 0);
        EXPECT_FALSE(splash.fraWebUpdate1->isVisibleTo(&splash));
    }
}

TEST_F(Splash, SplashHidesWhenItsTimeIsUp)
{
    // With tips on, the splash would not be shown at all.
    ShowTipOfTheDay = false;
    TfrmSplash splash(new TCountingFrame);
    splash.ShowSplash(3);
    ASSERT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.size(), QSize(550, 400));
    // The tick is called by hand, which saves the wait of three seconds.
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.Timer1->isActive());
}

TEST_F(Splash, AboutBoxStaysUntilCloseOrAClickOnThePicture)
{
    TfrmSplash splash(new TCountingFrame);
    splash.ShowSplash(0);
    ASSERT_TRUE(splash.isVisible());
    splash.Timer1Timer();  // a tick that comes anyway changes nothing in about mode
    // Asking again for a box that is already open must leave it open, not toggle it.
    splash.ShowSplash(0);
    EXPECT_TRUE(splash.isVisible());
    // Closing only hides the window: the same object is shown again below for the click on the
    // picture.
    QTest::mouseClick(splash.pbClose, Qt::LeftButton);
    EXPECT_FALSE(splash.isVisible());
    splash.ShowSplash(0);
    ASSERT_TRUE(splash.isVisible());
    QTest::mouseClick(splash.Image1, Qt::LeftButton, {}, QPoint(100, 350));
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(Splash, BuildLabelAndLinks)
{
    VersionCode = QStringLiteral("2.3.0");
    auto* frame = new TCountingFrame;
    {
        // This window is gone before the addresses are stored, and the one made afterwards has to
        // show them.
        TfrmSplash splash(frame);
        splash.ShowSplash(0);
        EXPECT_EQ(splash.lblBuild->text(), QStringLiteral("build 2.3.0"));
        EXPECT_FALSE(splash.lblHomepage->isVisibleTo(&splash)) << "no home page address is set";
        EXPECT_FALSE(splash.Label1->isVisibleTo(&splash)) << "no support forum address is set";
    }
    WriteToRegistry(QString(), QStringLiteral("HomePage"), QStringLiteral("https://brisval.example.org/"));
    WriteToRegistry(QString(), QStringLiteral("SupportForum"), QStringLiteral("https://forum.example.org/brisval"));
    TfrmSplash splash(new TCountingFrame);
    splash.ShowSplash(0);
    ASSERT_TRUE(splash.lblHomepage->isVisible());
    EXPECT_EQ(splash.lblHomepage->text(), QStringLiteral("https://brisval.example.org/"));
    // The home page label shows its address, while the forum label has a fixed text, so its
    // address can only be checked by the click below.
    EXPECT_EQ(splash.Label1->text(), QStringLiteral("visit our support forum"));
    QTest::mouseClick(splash.lblHomepage, Qt::LeftButton);
    QTest::mouseClick(splash.Label1, Qt::LeftButton);
    EXPECT_EQ(Opened, (QStringList{QStringLiteral("https://brisval.example.org/"), QStringLiteral("https://forum.example.org/brisval")}));
    DeleteFromRegistry(QString(), QStringLiteral("HomePage"));
    DeleteFromRegistry(QString(), QStringLiteral("SupportForum"));
}

TEST_F(Splash, LightRecordsShowOnStartup)
{
    WriteToRegistry(QString(), QStringLiteral("ShowSplash"), 0);
    TfrmSplash splash(new TCountingFrame);
    splash.ShowSplash(0);
    EXPECT_FALSE(splash.ldShowOnStartup->isChecked());
    QTest::mouseClick(splash.ldShowOnStartup, Qt::LeftButton);
    EXPECT_TRUE(splash.ldShowOnStartup->isChecked());
    // Each click is stored at once, 1 for lit and 0 for dark, without the window being closed
    // first.
    EXPECT_EQ(ReadStoredNumber(QString(), QStringLiteral("ShowSplash")), std::optional<int>(1));
    QTest::mouseClick(splash.ldShowOnStartup, Qt::LeftButton);
    EXPECT_EQ(ReadStoredNumber(QString(), QStringLiteral("ShowSplash")), std::optional<int>(0));
    // With the value removed, the next window has nothing stored to read and must fall back to its
    // default.
    DeleteFromRegistry(QString(), QStringLiteral("ShowSplash"));
    TfrmSplash fresh(new TCountingFrame);
    EXPECT_TRUE(fresh.ldShowOnStartup->isChecked()) << "lit by default";
}

TEST_F(Splash, OneWindowMadeOnTheFirstCall)
{
    // Asking before the first ShowSplash must simply give false, so nothing may have shown the
    // shared window earlier in the process.
    EXPECT_FALSE(SplashIsVisible());
    ShowSplash(0);
    EXPECT_TRUE(SplashIsVisible());
    ShowSplash(0);
    RunQueued();  // the window's own update checks run within this test
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // The shared window is recognised by its object name; a count of 1 after two calls shows that
    // the second call reused it.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->objectName() == QLatin1String("frmSplash"); }),
              1);
    // The shared window is hidden, not destroyed, and that is enough for SplashIsVisible to turn
    // false.
    for (QWidget* w : windows)
        if (w->objectName() == QLatin1String("frmSplash")) w->hide();
    EXPECT_FALSE(SplashIsVisible());
}

}  // namespace
}  // namespace brs::test
