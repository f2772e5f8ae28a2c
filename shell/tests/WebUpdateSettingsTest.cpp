// The settings of the update check: the first start's questions, "Allow", an empty update address, the
// proxy password in the secret store (and moved there from the older settings), the system proxy used for
// one check only, the stored proxy with its login, and the settings dialog's proxy checks.
#include "WebUpdateTestSupport.h"

#include "shell/dialogWebUpdate.h"

#include "foundation/helpers/PublicFunctions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace brs::test {
namespace {

// Each test writes the settings it needs, then builds a frame or dialog, because a frame loads its
// settings and may put its first questions while it is constructed. Message boxes are answered
// from presses queued beforehand in Dialogs, which also records every request for comparison. A
// frame can still write changed fields when it is destroyed, so many tests close it in an inner
// block before reading the settings. The network tests run a real check against a local HTTPS
// server, some through a local proxy, and look at what each of them recorded.
const QByteArray Current = "[update]\nsignature=Brisval-Update-1\nversion=1.3.0\npage=https://example.org/get\n";

class WebUpdateSettings : public WebUpdateFixture {};

TEST_F(WebUpdateSettings, FirstStartAsksOnceAndStoresTheAnswer)
{
    // Presses holds the answers in the order of the questions: first whether to check at all, then
    // whether a proxy is used. A "No" to the first ends the questioning, so that case expects one
    // request; a "Yes" to the second opens the dialog, so DialogsRun is 1 only in the last two
    // cases.
    const struct {
        const char* Name;
        std::vector<TMsgDlgBtn> Presses;
        const char* Allow;
        size_t Questions;
        int DialogsRun;
        bool UntickInDialog;
    } cases[] = {
        {"No", {mbNo}, "n", 1, 0, false},
        {"Yes, no proxy", {mbYes, mbNo}, "y", 2, 0, false},
        {"Yes, a proxy", {mbYes, mbYes}, "y", 2, 1, false},
        {"Yes, a proxy, checks switched off in the dialog", {mbYes, mbYes}, "n", 2, 1, true},
    };
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UpdateURL"), QStringLiteral("https://updates.example.org"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A missing Allow entry is what makes the next frame a first start. Without this deletion
        // the answer stored by the previous case would stand and nothing would be asked.
        DeleteFromRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"));
        // Requests keeps growing over the cases, so it is emptied here to let the indexes 0 and 1
        // and the sizes below refer to this case alone.
        Dialogs.Requests.clear();
        int dialogsRun = 0;
        // The runner takes the place of showing the dialog. It captures this pass's locals by
        // reference, so it must not outlive the pass; the next pass replaces it and the fixture's
        // TearDown clears it.
        TfraWebUpdate::SetDialogRunner([&](TfraWebUpdate* frame) {
            ++dialogsRun;
            if (!c.UntickInDialog) return;
            // The real dialog: "Enable Automatic Update Checking on Startup" unticked, then "&Exit".
            std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>(frame));
            // The "Yes" to the first question has already reached the frame when the dialog opens,
            // so the box starts ticked and one click switches the checks off. A failing ASSERT
            // leaves only this lambda, not the test.
            ASSERT_TRUE(dialog->cbAllowUpdates->isChecked());
            dialog->cbAllowUpdates->click();
            dialog->pbExit->click();
        });
        // The answers must be queued before the frame exists, since its constructor already shows
        // the questions.
        for (TMsgDlgBtn press : c.Presses) Dialogs.Press(press);
        {
            TfraWebUpdate frame;
            EXPECT_EQ(frame.Allowed, QLatin1String(c.Allow) == QLatin1String("y"));
        }
        EXPECT_EQ(Setting("Allow"), QLatin1String(c.Allow));
        ASSERT_EQ(Dialogs.Requests.size(), c.Questions);
        EXPECT_EQ(Dialogs.Requests[0].Message,
                  QStringLiteral("Brisval can automatically check if updates are available. Would you like to activate "
                                 "this service?\n\n(Yes is recommended)"));
        if (c.Questions > 1) {
            EXPECT_TRUE(Dialogs.Requests[1].Message.endsWith(
                QStringLiteral("Do you use a proxy server to connect to the internet?\n(if not sure, contact your ISP or select No)")));
        }
        EXPECT_EQ(dialogsRun, c.DialogsRun);
        // Asked once: the next frame (the next start) asks nothing and keeps the answer.
        TfraWebUpdate again;
        EXPECT_EQ(Dialogs.Requests.size(), c.Questions);
        EXPECT_EQ(again.Allowed, QLatin1String(c.Allow) == QLatin1String("y"));
    }
}

TEST_F(WebUpdateSettings, WithoutUpdateAddressTheFirstStartAsksNothing)
{
    // An address of blanks only counts as no address, just like an empty one.
    for (const QString& address : {QString(), QStringLiteral("  ")}) {
        DeleteFromRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"));
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UpdateURL"), address);
        {
            TfraWebUpdate frame;
            EXPECT_FALSE(frame.Allowed);
        }
        EXPECT_TRUE(Dialogs.Requests.empty());
        EXPECT_EQ(Setting("Allow"), QStringLiteral("<none>")) << "still to be asked once an address is set";
    }
    // With an address the questions come.
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UpdateURL"), QStringLiteral("https://updates.example.org"));
    Dialogs.Press(mbNo);
    TfraWebUpdate frame;
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Setting("Allow"), QStringLiteral("n"));
}

TEST_F(WebUpdateSettings, AllowDecidesTheSilentCheckOnly)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    TUpdateServer server([](const QByteArray&) { return TUpdateServer::Reply(200, Current); });
    AllowChecks(server.Base());
    // This must follow AllowChecks, which itself stores "y".
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("n"));
    TfraWebUpdate frame;
    EXPECT_FALSE(frame.Allowed);
    // RunCheck returns false when no CheckDone arrived. The frame is not expected to be busy after
    // a refused silent check, so this returns without the 30 second wait.
    EXPECT_FALSE(RunCheck(frame, true));
    EXPECT_TRUE(server.Paths.isEmpty());
    EXPECT_TRUE(frame.Panel1->text().isEmpty());
    // The user may still check.
    ASSERT_TRUE(RunCheck(frame, false));
    EXPECT_EQ(server.Paths.size(), 1);
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
}

TEST_F(WebUpdateSettings, WithoutUpdateAddressNothingIsAskedOrChecked)
{
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    TfraWebUpdate frame;
    // A silent check without an address leaves no trace: no panel text and no message box. The
    // same situation in a check the user started is reported in both places.
    frame.CheckForUpdates(true);
    EXPECT_FALSE(frame.Busy());
    EXPECT_TRUE(frame.Panel1->text().isEmpty());
    EXPECT_TRUE(Dialogs.Requests.empty());
    frame.CheckForUpdates(false);
    EXPECT_FALSE(frame.Busy());
    EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: No update address is set."));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("No update address is set."));
    // An address that is not https is refused the same way.
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UpdateURL"), QStringLiteral("http://example.org"));
    // The frame was built before this address was written and still reports on it, so the address
    // is taken from the settings at each check, not once at construction.
    frame.CheckForUpdates(false);
    EXPECT_FALSE(frame.Busy());
    EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: The update address is not an https address."));
}

TEST_F(WebUpdateSettings, PasswordLivesInTheSecretStoreKeyedByProxy)
{
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    {
        TfraWebUpdate frame;
        frame.UseProxy = true;
        frame.ProxyHost = QStringLiteral("proxy.example.org");
        frame.ProxyPort = 3128;
        frame.ProxyUserName = QStringLiteral("alice");
        frame.ProxyPassword = QStringLiteral("Secret-Passw0rd");
        frame.SaveSettings();
    }
    // Neither the plain password nor its form under the older shift may appear anywhere in the
    // settings file, whatever entry it might be under.
    EXPECT_FALSE(SettingsFileBytes().contains("Secret-Passw0rd"));
    EXPECT_FALSE(SettingsFileBytes().contains(ShiftString(QStringLiteral("Secret-Passw0rd"), LegacyProxyPasswordShift).toUtf8()));
    EXPECT_EQ(Setting("ProxyPassword"), QStringLiteral("<none>"));
    EXPECT_EQ(SecretStore()->ReadSecret(ProxyPasswordKey("proxy.example.org", 3128, "alice")),
              std::optional<QString>(QStringLiteral("Secret-Passw0rd")));
    {
        TfraWebUpdate frame;
        EXPECT_EQ(frame.ProxyPassword, QStringLiteral("Secret-Passw0rd"));
    }
    // Another host, port or user never receives it.
    for (const auto& [setting, value] : std::vector<std::pair<const char*, Variant>>{
             {"ProxyHost", QStringLiteral("other.example.org")}, {"ProxyPort", 8080}, {"ProxyUserName", QStringLiteral("bob")}}) {
        SCOPED_TRACE(setting);
        const Variant before = ReadFromRegistry(QStringLiteral("WebUpdate"), QLatin1String(setting), QString());
        WriteToRegistry(QStringLiteral("WebUpdate"), QLatin1String(setting), value);
        {
            TfraWebUpdate frame;
            EXPECT_TRUE(frame.ProxyPassword.isEmpty());
        }
        // The old value goes back after the frame is gone, so the next pass again differs from the
        // stored key in one part only.
        WriteToRegistry(QStringLiteral("WebUpdate"), QLatin1String(setting), before);
    }
}

TEST_F(WebUpdateSettings, OldShiftedPasswordMovesToTheSecretStore)
{
    // The pass with the keyring has to come first: the failing store, once installed, stays until
    // TearDown and would otherwise serve that pass too.
    for (const bool keyring : {true, false}) {
        SCOPED_TRACE(keyring ? "with a keyring" : "without a keyring");
        if (!keyring) InstallSecretStore(std::make_shared<TFailingSecretStore>());
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyHost"), QStringLiteral("old.example.org"));
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPort"), 8080);
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyUserName"), QStringLiteral("carol"));
        // "pass" shifted by 7: p+7 = 'w', a+7 = 'h', s+7 = 'z'.
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPassword"), QStringLiteral("whzz"));
        {
            TfraWebUpdate frame;
            EXPECT_EQ(frame.ProxyPassword, QStringLiteral("pass"));
            // Without a keyring the password is still usable in the frame, but it reports that it
            // could not be stored.
            EXPECT_EQ(frame.PasswordNotStored(), !keyring);
        }
        // The shifted entry is removed in both passes, even when the secret store refused the
        // password.
        EXPECT_EQ(Setting("ProxyPassword"), QStringLiteral("<none>"));
        EXPECT_FALSE(SettingsFileBytes().contains("whzz"));
        if (keyring) {
            EXPECT_EQ(SecretStore()->ReadSecret(ProxyPasswordKey("old.example.org", 8080, "carol")),
                      std::optional<QString>(QStringLiteral("pass")));
        }
        // Read back later in this run (from the keyring, or kept for this run only).
        TfraWebUpdate frame;
        EXPECT_EQ(frame.ProxyPassword, QStringLiteral("pass"));
    }
}

TEST_F(WebUpdateSettings, DialogSaysOnceThatThePasswordCouldNotBeStored)
{
    InstallSecretStore(std::make_shared<TFailingSecretStore>());
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>());
    dialog->cbUseProxy->setChecked(true);
    dialog->dfProxyHost->setText(QStringLiteral("nokeyring.example.org"));
    dialog->seProxyPort->setValue(3128);
    dialog->dfProxyPassword->setText(QStringLiteral("pw"));
    dialog->pbCheckNow->click();
    dialog->pbCheckNow->click();
    const QString notice = QStringLiteral("The proxy password could not be stored in the keyring. It is kept until the program ends.");
    // Counted by text, not by the number of requests, because each click also starts a check that
    // reports the missing update address.
    EXPECT_EQ(std::count_if(Dialogs.Requests.begin(), Dialogs.Requests.end(),
                            [&](const TMessageDialogRequest& r) { return r.Message == notice; }),
              1);
    EXPECT_FALSE(SettingsFileBytes().contains("pw\n"));
}

TEST_F(WebUpdateSettings, SystemProxyServesOneCheckAndLeavesTheStoredEntries)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    TUpdateServer server([](const QByteArray&) { return TUpdateServer::Reply(200, Current); });
    TTunnelProxy proxy;
    AllowChecks(server.Base());
    // AllowChecks has just set this to 0, so the order matters. The stored entries below name a
    // different proxy that is switched off, which makes it visible if the check used them or
    // overwrote them.
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("AlwaysUseWindowsProxy"), 1);
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UseProxy"), false);
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyHost"), QStringLiteral("stored.example.org"));
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPort"), 3128);
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyUserName"), QStringLiteral("alice"));
    SecretStore()->WriteSecret(ProxyPasswordKey("stored.example.org", 3128, "alice"), QStringLiteral("alices-pw"));
    // The fixture has cleared the proxy variables, so this is the one system proxy the check can
    // find.
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.Port()));
    // Taken after the last write and compared once the frame is destroyed, so that anything the
    // frame writes on its way out would show up as a difference.
    const QByteArray before = SettingsFileBytes();
    {
        TfraWebUpdate frame;
        TUpdateCheckResult result;
        ASSERT_TRUE(RunCheck(frame, false, &result));
        // The reply names version 1.3.0, the same as the program version set by the fixture, so
        // the check ends with nothing newer.
        EXPECT_EQ(result.Kind, TUpdateCheckResult::ucCurrent) << result.Status.toStdString();
        // The one recorded CONNECT target is the update server itself, which shows that the
        // request really went through the system proxy.
        EXPECT_EQ(proxy.Targets, QList<QByteArray>{"127.0.0.1:" + QByteArray::number(server.Port())});
        EXPECT_FALSE(frame.UseProxy);
        EXPECT_EQ(frame.ProxyHost, QStringLiteral("stored.example.org"));
        EXPECT_EQ(frame.ProxyPort, 3128);
        EXPECT_EQ(frame.ProxyUserName, QStringLiteral("alice"));
        EXPECT_EQ(frame.ProxyPassword, QStringLiteral("alices-pw"));
    }
    EXPECT_EQ(SettingsFileBytes(), before);
    EXPECT_EQ(SecretStore()->ReadSecret(ProxyPasswordKey("stored.example.org", 3128, "alice")),
              std::optional<QString>(QStringLiteral("alices-pw")));
}

TEST_F(WebUpdateSettings, StoredProxyCarriesItsLogin)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    TUpdateServer server([](const QByteArray&) { return TUpdateServer::Reply(200, Current); });
    TTunnelProxy proxy;
    proxy.RequireLogin("alice", "alices-pw");
    AllowChecks(server.Base());
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UseProxy"), true);
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyHost"), QStringLiteral("127.0.0.1"));
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPort"), int(proxy.Port()));
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyUserName"), QStringLiteral("alice"));
    // The key must match the host, port and user written above; with any of them different the
    // frame would find no password and the proxy would keep answering 407.
    SecretStore()->WriteSecret(ProxyPasswordKey("127.0.0.1", proxy.Port(), "alice"), QStringLiteral("alices-pw"));
    TfraWebUpdate frame;
    TUpdateCheckResult result;
    ASSERT_TRUE(RunCheck(frame, false, &result));
    EXPECT_EQ(result.Kind, TUpdateCheckResult::ucCurrent) << result.Status.toStdString();
    // Targets lists only requests that were let through, so an attempt answered with 407 does not
    // count here.
    EXPECT_EQ(proxy.Targets, QList<QByteArray>{"127.0.0.1:" + QByteArray::number(server.Port())});
    // Looks for the header among all attempts, since a first CONNECT without a login is recorded
    // as an empty value.
    EXPECT_TRUE(proxy.Authorizations.contains("Basic " + QByteArray("alice:alices-pw").toBase64()));
    // The program version 1.3.0 appears in the requested file name with underscores for the dots.
    EXPECT_EQ(server.Paths, QList<QByteArray>{"/Update/UpdateInfo1_3_0.INF"});
}

TEST_F(WebUpdateSettings, DialogAcceptsProxyPortsFrom1To65535)
{
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    const QString refused = QStringLiteral(
        "Invalid proxy port specified. Specify a port within the range of 1 to 65535.\n\n"
        "If you are not sure wether you use a proxy, then contact your ISP.");
    // The values on both sides of each limit, and a negative one.
    const struct {
        int Port;
        bool Accepted;
    } cases[] = {{0, false}, {1, true}, {65535, true}, {65536, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        // 1234 is a marker: it must survive a refused port. UseProxy is reset as well because an
        // accepted case stores it as on, and the click below would then untick the box.
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPort"), 1234);
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UseProxy"), false);
        Dialogs.Requests.clear();
        std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>());
        dialog->cbUseProxy->click();
        EXPECT_TRUE(dialog->gbProxySettings->isEnabled());
        dialog->dfProxyHost->setText(QStringLiteral("proxy.example.org"));
        // QSpinBox clamps setValue to its own range. Were that range to end at 65535, the value
        // 65536 would arrive as 65535 and be accepted, so the box has to allow more than the valid
        // ports and leave the refusal to the dialog.
        dialog->seProxyPort->setValue(c.Port);
        dialog->pbCheckNow->click();
        // One message in either case: a refused port stops before the check, and an accepted one
        // gets as far as the missing address.
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        // An accepted port is stored and the check runs (here it finds no update address).
        EXPECT_EQ(Dialogs.Requests[0].Message, c.Accepted ? QStringLiteral("No update address is set.") : refused);
        // Read while the dialog is still open, so an accepted port is stored by the click itself,
        // not when the dialog closes.
        EXPECT_EQ(ReadFromRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyPort"), 0).ToInt(),
                  c.Accepted ? c.Port : 1234);
    }
}

TEST_F(WebUpdateSettings, DialogNeedsAProxyHostAndFollowsUseProxy)
{
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("n"));
    std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>());
    EXPECT_FALSE(dialog->cbAllowUpdates->isChecked());
    EXPECT_FALSE(dialog->gbProxySettings->isEnabled());
    dialog->cbUseProxy->click();
    EXPECT_TRUE(dialog->gbProxySettings->isEnabled());
    EXPECT_TRUE(dialog->dfProxyHost->isEnabled());
    dialog->pbCheckNow->click();
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("Please specify a host name for your proxy server.\n\n"
                                                          "If you are not sure wether you use a proxy, then contact your ISP."));
    // The missing host is noticed before anything is saved, so the ticked proxy box has not
    // reached the settings yet.
    EXPECT_EQ(Setting("UseProxy"), QStringLiteral("<none>")) << "nothing stored";
    dialog->cbAllowUpdates->click();
    // A click on the box changes the embedded frame at once; the stored value is checked only
    // after "Exit".
    EXPECT_TRUE(dialog->fraWebUpdate1->Allowed);
    dialog->pbExit->click();
    EXPECT_EQ(Setting("Allow"), QStringLiteral("y"));
    EXPECT_EQ(Setting("UseProxy"), QStringLiteral("1"));
}

TEST_F(WebUpdateSettings, FrameWritesOnlyWhatItChanged)
{
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    // This frame loads the settings before the dialog changes them and outlives the dialog, so it
    // holds outdated values when it is destroyed.
    auto hidden = std::make_unique<TfraWebUpdate>();
    {
        std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>());
        dialog->cbUseProxy->click();
        dialog->dfProxyHost->setText(QStringLiteral("new.example.org"));
        dialog->seProxyPort->setValue(8080);
        dialog->cbAllowUpdates->click();
        dialog->pbExit->click();
    }
    // The destructor is the last writer here. If it wrote all its fields, it would turn Allow back
    // to "y" and undo the new host and port.
    hidden.reset();
    EXPECT_EQ(Setting("ProxyHost"), QStringLiteral("new.example.org"));
    EXPECT_EQ(Setting("ProxyPort"), QStringLiteral("8080"));
    EXPECT_EQ(Setting("Allow"), QStringLiteral("n"));
    // A frame that changed one field writes that field only.
    {
        TfraWebUpdate frame;
        frame.ProxyUserName = QStringLiteral("dave");
        // Changed behind the frame's back: the frame still holds new.example.org, and writing that
        // back at the end of the block would lose this value.
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("ProxyHost"), QStringLiteral("meanwhile.example.org"));
    }
    EXPECT_EQ(Setting("ProxyUserName"), QStringLiteral("dave"));
    EXPECT_EQ(Setting("ProxyHost"), QStringLiteral("meanwhile.example.org"));
}

}  // namespace
}  // namespace brs::test
