// The program end to end where a user meets its first start and its main window's strip: the update questions
// of a first start with an update address (the settings dialog's answer kept across a restart), a first start
// without one (nothing asked), and the links of the bottom strip.
#include "EndToEndDriver.h"

#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "shell/dialogWebUpdate.h"
#include "shell/ufWebUpdate.h"

#include <QLabel>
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

}  // namespace

}  // namespace brs::test::e2e
