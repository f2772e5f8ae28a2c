// The program end to end where a user meets its first start, its main window's strip and a turn of deep files:
// the update questions of a first start with an update address (the settings dialog's answer kept across a
// restart), a first start without one (nothing asked), the links of the bottom strip, and a turn of sixteen
// 16-bit PNGs.
#include "EndToEndDriver.h"

#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "foundation/gui/dialogAskOnce.h"
#include "shell/dialogWebUpdate.h"
#include "shell/ufWebUpdate.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QUrl>

namespace brs::test::e2e {

namespace {

const QString CUpdates = QStringLiteral("WebUpdate");

QString Setting(const char* Name)
{
    return ReadFromRegistry(CUpdates, QLatin1String(Name), QStringLiteral("<none>")).ToString();
}

// The first start with an update address: "activate this service?" Yes, "Do you use a proxy server?" Yes, and
// in the settings dialog that opens, automatic checks switched off, then "&Exit".
void AnswerFirstStart(TModalAnswers& First)
{
    WriteToRegistry(CUpdates, QStringLiteral("UpdateURL"), QStringLiteral("https://updates.brisval.example.org"));
    WriteToRegistry(CUpdates, QStringLiteral("AlwaysUseWindowsProxy"), 0);
    First.ExpectMessage(QStringLiteral("can automatically check if updates are available"), mbYes);
    First.ExpectMessage(QStringLiteral("Do you use a proxy server to connect to the internet?"), mbYes);
    First.Expect(QStringLiteral("the Web Update dialog"), [](QWidget* W) { return qobject_cast<TdlgWebUpdate*>(W); },
                 [](QWidget* W) {
                     auto* dialog = static_cast<TdlgWebUpdate*>(W);
                     ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                     ASSERT_TRUE(dialog->cbAllowUpdates->isChecked());
                     ClickBox(dialog->cbAllowUpdates);
                     ASSERT_FALSE(dialog->cbAllowUpdates->isChecked());
                     Click(dialog->pbExit);
                 });
}

class EndToEndParts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Program = new TRunningProgram(AnswerFirstStart); }
    static void TearDownTestSuite()
    {
        delete Program;
        Program = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Program && Program->Window) << "the program did not start"; }

    // The main window made again, as the next start makes it; Answers expects what that start asks.
    static void Restart(TModalAnswers& Answers)
    {
        Program->Window.reset();
        Program->Window = std::make_unique<TfrmBrisval>();
        EXPECT_TRUE(Answers.AllAnswered()) << Answers.Pending().join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(Answers.Unexpected().isEmpty()) << Answers.Unexpected().join(" | ").toStdString();
        Program->Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Program->Window.get()));
        Program->Window->activateWindow();
    }

    static TRunningProgram* Program;
};

TRunningProgram* EndToEndParts::Program = nullptr;

TEST_F(EndToEndParts, TheFirstStartsUpdateAnswersAreKeptAcrossARestart)
{
    // The start itself fails on anything unexpected; here: the three windows, each answered.
    EXPECT_EQ(Program->FirstStartAnswered.size(), 3) << Program->FirstStartAnswered.join(QLatin1String(", ")).toStdString();
    // Switched off in the dialog: the setting says so, and so does the window's update frame.
    EXPECT_EQ(Setting("Allow"), QStringLiteral("n"));
    ASSERT_NE(Program->Window->fraWebUpdate1, nullptr);
    EXPECT_FALSE(Program->Window->fraWebUpdate1->Allowed);
    // The next start asks nothing and checks nothing.
    TModalAnswers next;
    Restart(next);
    ASSERT_NE(Program->Window->fraWebUpdate1, nullptr);
    EXPECT_FALSE(Program->Window->fraWebUpdate1->Allowed);
    EXPECT_FALSE(Program->Window->fraWebUpdate1->Busy());
    EXPECT_EQ(Setting("Allow"), QStringLiteral("n"));
}

TEST_F(EndToEndParts, WithoutAnUpdateAddressTheFirstStartAsksNothing)
{
    DeleteFromRegistry(CUpdates, QStringLiteral("Allow"));
    WriteToRegistry(CUpdates, QStringLiteral("UpdateURL"), QString());
    TModalAnswers start;
    Restart(start);
    ASSERT_NE(Program->Window->fraWebUpdate1, nullptr);
    EXPECT_FALSE(Program->Window->fraWebUpdate1->Allowed);
    EXPECT_EQ(Setting("Allow"), QStringLiteral("<none>")) << "asked once an address is set";
}

TEST_F(EndToEndParts, TheBottomStripLinksToTheHomePageAndTheContactAddress)
{
    QStringList opened;
    const TUrlOpener previous = SetUrlOpener([&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    const auto restore = qScopeGuard([&] { SetUrlOpener(previous); });
    QLabel* strip = Program->Window->HTMLStaticText1;
    ASSERT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->text().contains(QStringLiteral("brisval.example.org"))) << strip->text().toStdString();
    EXPECT_TRUE(strip->text().contains(QString::fromLatin1(ProductContactAddress))) << strip->text().toStdString();
    // A click beside the centred text gives the strip the focus; Tab goes from link to link, Enter opens one.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(3, strip->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return strip->hasFocus(); }, 5000));
    QTest::keyClick(strip, Qt::Key_Tab);
    QTest::keyClick(strip, Qt::Key_Return);
    QTest::keyClick(strip, Qt::Key_Tab);
    QTest::keyClick(strip, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return opened.size() >= 2; }, 5000)) << opened.join(" | ").toStdString();
    EXPECT_EQ(opened, (QStringList{QString::fromLatin1(ProductHomePage),
                                   QStringLiteral("mailto:") + QString::fromLatin1(ProductContactAddress)}));
}

// Sixteen 16-bit PNGs in a folder of the batch, all marked and turned right: one question for the run,
// naming the sixteen, and with Yes the sixteen new files join the collection beside their originals.
TEST_F(EndToEndParts, TurningSixteenDeepFilesAsksOnceAndShowsTheNewFiles)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("deep"));
    QDir().mkpath(folder);
    for (int i = 0; i < 16; ++i) {
        QImage deep(30, 20, QImage::Format_RGBA64);
        deep.fill(QColor(10, 15 * i, 30));
        ASSERT_TRUE(deep.save(folder + QStringLiteral("/deep%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    }
    TfraBatchProcessor* frame = Program->Window->fraBatchProcessor1;
    TfraCollectionViewer* viewer = frame->fraCollectionViewer1;
    AddFolderAndOpenIt(frame, folder);
    QAbstractItemView* view = viewer->ActiveView();
    // The tiles: the sixteen pictures (and the way up to the collection holding them).
    ASSERT_TRUE(WaitFor([&] { return viewer->CurrentCollection->Images() == 16 && view->model()->rowCount() >= 16; }, 10000))
        << view->model()->rowCount();
    const int rows = view->model()->rowCount();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(rows - 1, 0)).center());
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(viewer->CurrentCollection->Items()->CountMarked(), 16);
    TModalAnswers answers;
    answers.Expect(QStringLiteral("the rotate question"), [](QWidget* W) { return qobject_cast<TdlgAskOnce*>(W); },
                   [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
    answers.ExpectMessage(QStringLiteral("16 of the marked files hold"), mbYes);
    QAction* rotate = viewer->Action(QStringLiteral("actRotateSelectedRight"));
    ASSERT_TRUE(WaitFor([&] { return rotate->isEnabled(); }, 5000)) << "Rotate stays disabled";
    // The command as its menu entry gives it (its keys do not reach it from this view under the test's input).
    rotate->trigger();
    ASSERT_TRUE(answers.WaitAllAnswered(20000)) << answers.Pending().join(", ").toStdString() << " / unexpected: "
                                                << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_EQ(answers.Answered.size(), 2);
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() == rows + 16; }, 20000)) << view->model()->rowCount();
    EXPECT_EQ(viewer->CurrentCollection->Images(), 32);
    for (int i = 0; i < 16; ++i) {
        const QString turned = folder + QStringLiteral("/deep%1(1).png").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(QImage(turned).size(), QSize(20, 30)) << turned.toStdString();
        EXPECT_EQ(QImage(folder + QStringLiteral("/deep%1.png").arg(i, 2, 10, QLatin1Char('0'))).size(), QSize(30, 20));
    }
}

}  // namespace

}  // namespace brs::test::e2e
