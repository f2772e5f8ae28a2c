// The update check against a local HTTPS server: each kind of answer gives its status text and its one
// message, a newer version asks (once per program version when the check is silent), and a check writes
// nothing to disk but the question's remembered answer.
#include "WebUpdateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace brs::test {
namespace {

// Runs the update frame against a local TUpdateServer whose answer each test chooses, and compares
// what the user would notice: the status text in Panel1, the messages recorded in Dialogs and the
// addresses in Opened. AllowChecks is given the server's base address before a check starts, and
// then RunCheck or a local event loop waits for its end. The running version, 1.3.0 at first,
// appears in the requested path with underscores for its dots and in the key of the remembered
// question. The table test also compares the settings and the files on disk before and after each
// check.
const QByteArray Path130 = "/Update/UpdateInfo1_3_0.INF";

// Builds a well-formed description, so that a row can spoil just the signature or the version.
// Every line, the last included, ends with LineEnd, and the page is a fixed https address.
QByteArray Description(const QByteArray& Signature, const QByteArray& Version, const QByteArray& LineEnd = "\r\n")
{
    return "[update]" + LineEnd + "signature=" + Signature + LineEnd + "version=" + Version + LineEnd +
           "page=https://example.org/brisval/download" + LineEnd;
}

// Every file below the test's private folders and the working folder, with its size and time.
QStringList FilesOnDisk()
{
    // Each entry joins path, size and time, so a new file, a changed length or a rewrite of the
    // same length all make two lists differ.
    QStringList files;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        QDirIterator it(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                         info.lastModified().toString(Qt::ISODateWithMs);
        }
    }
    // The working folder is listed without its subfolders and without times, so here only new,
    // missing or resized files show.
    for (const QFileInfo& info : QDir::current().entryInfoList(QDir::Files | QDir::Hidden))
        files << info.filePath() + QLatin1Char(' ') + QString::number(info.size());
    // The order in which a folder is read is not fixed, while two lists are compared entry by
    // entry.
    files.sort();
    return files;
}

class UpdateCheck : public WebUpdateFixture {};

// The working folder for the scope's life: a folder of its own, which nothing else writes to meanwhile (the
// process's own working folder may be a build folder that a build changes).
class TOwnWorkingFolder {
public:
    // FBefore is filled before the body changes the folder. A failure is reported by EXPECT, which
    // does not stop the test.
    TOwnWorkingFolder() : FBefore(QDir::currentPath()) { EXPECT_TRUE(FFolder.isValid() && QDir::setCurrent(FFolder.path())); }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time FFolder removes it.
    ~TOwnWorkingFolder() { QDir::setCurrent(FBefore); }
    // A copy would switch the working folder back a second time, at the end of its own life.
    TOwnWorkingFolder(const TOwnWorkingFolder&) = delete;
    TOwnWorkingFolder& operator=(const TOwnWorkingFolder&) = delete;

private:
    QString FBefore;
    QTemporaryDir FFolder;
};

TEST_F(UpdateCheck, EachAnswerGivesItsStatusAndOneMessage)
{
    const TOwnWorkingFolder working;
    // Without usable certificates the rows below would fail with misleading connection errors, so
    // the test stops here and prints the cause.
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    ASSERT_TRUE(OtherIdentity().Error.isEmpty()) << OtherIdentity().Error.toStdString();
    // Answer receives the running server because the redirect row needs its port; an empty
    // optional means that no reply is sent. TrustServer decides whether the frame is given a
    // certificate that matches the server.
    const struct {
        const char* Name;
        std::function<std::optional<QByteArray>(const TUpdateServer&)> Answer;
        bool TrustServer;
        TUpdateCheckResult::TKind Kind;
        const char* Status;
    } cases[] = {
        {"newer", [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.4.0")); },
         true, TUpdateCheckResult::ucNewer, "Version 1.4.0 is available."},
        {"equal", [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.3.0", "\n")); },
         true, TUpdateCheckResult::ucCurrent, "You have the latest version."},
        {"older", [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.2.9")); },
         true, TUpdateCheckResult::ucCurrent, "You have the latest version."},
        {"wrong signature", [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Other-Update-1", "9.0")); },
         true, TUpdateCheckResult::ucFailed, "The update description does not belong to this program."},
        {"bad version", [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.4.x")); },
         true, TUpdateCheckResult::ucFailed, "The update description holds no valid version."},
        {"70 KiB",
         [](const TUpdateServer&) {
             // The padding is one comment line of 70 * 1024 = 71680 characters. The rest would be
             // a valid, newer version, so only the size can make this row fail.
             return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.4.0") + ";" + QByteArray(70 * 1024, 'x') + "\r\n");
         },
         true, TUpdateCheckResult::ucFailed, "The update description is too large."},
        {"404", [](const TUpdateServer&) { return TUpdateServer::Reply(404, "not here"); }, true,
         TUpdateCheckResult::ucFailed, "The update server answered with the error 404."},
        {"no answer", [](const TUpdateServer&) { return std::optional<QByteArray>(); }, true,
         TUpdateCheckResult::ucFailed, "The update server did not answer in time."},
        {"untrusted certificate",
         [](const TUpdateServer&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "1.4.0")); }, false,
         TUpdateCheckResult::ucFailed, "The update server's certificate is not trusted."},
        {"redirect to http",
         [](const TUpdateServer& Server) {
             // The target is the same port under plain http, so it is the scheme that must be
             // refused.
             return TUpdateServer::Reply(302, "", "Location: http://127.0.0.1:" + QByteArray::number(Server.Port()) + "/x\r\n");
         },
         true, TUpdateCheckResult::ucFailed, "The update server redirected to an address that is not secure."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The handler needs the server, which does not exist yet while its constructor argument is
        // built. The lambda therefore holds a reference to this pointer, which is filled in before
        // any check can send a request.
        TUpdateServer* self = nullptr;
        TUpdateServer server([&](const QByteArray&) { return c.Answer(*self); });
        self = &server;
        AllowChecks(server.Base());
        // A new frame for each row, so no status text, timeout or certificate carries over from
        // the row before.
        TfraWebUpdate frame;
        // Failing rows get 1.5 s, which keeps the row without an answer short; the others get 20
        // s, so that a slow machine does not turn them into failures.
        frame.WebUpdate1->SetTimeout(c.Kind == TUpdateCheckResult::ucFailed ? 1500 : 20000);
        // Both snapshots are taken after AllowChecks and the frame's construction, so only what
        // the check itself writes can make a difference.
        const QByteArray settingsBefore = SettingsFileBytes();
        const QStringList filesBefore = FilesOnDisk();
        const size_t messagesBefore = Dialogs.Requests.size();
        // The question comes up while the check runs, so its answer has to be laid down
        // beforehand.
        if (c.Kind == TUpdateCheckResult::ucNewer) Dialogs.Press(mbCancel);
        if (c.TrustServer) {
            TUpdateCheckResult result;
            ASSERT_TRUE(RunCheck(frame, false, &result));
            EXPECT_EQ(result.Kind, c.Kind);
        } else {
            // The frame is given the other identity's certificate, so the one the server presents
            // cannot be verified.
            frame.WebUpdate1->SetCaCertificates({OtherIdentity().Certificate});
            QEventLoop loop;
            QObject::connect(&frame, &TfraWebUpdate::CheckDone, &loop, &QEventLoop::quit);
            frame.CheckForUpdates(false);
            // Ends the loop after 30 s if CheckDone never comes, so that the comparisons below
            // fail instead of the test hanging.
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: ") + QLatin1String(c.Status));
        // An ASSERT, because back() on the next line needs at least one request.
        ASSERT_EQ(Dialogs.Requests.size(), messagesBefore + 1);
        const TMessageDialogRequest& message = Dialogs.Requests.back();
        // Only a newer version is put as a question, with a text of its own; every other outcome
        // repeats the status text in its message.
        if (c.Kind == TUpdateCheckResult::ucNewer) {
            EXPECT_EQ(message.Message, QStringLiteral("There is a new version of Brisval available. Would you like to "
                                                      "open its download page now?"));
            EXPECT_EQ(message.Buttons, (TMsgDlgButtons{mbOK, mbCancel}));
        } else {
            EXPECT_EQ(message.Message, QLatin1String(c.Status));
        }
        EXPECT_TRUE(Opened.isEmpty()) << "Cancel opens nothing";
        if (c.TrustServer) {
            ASSERT_FALSE(server.Paths.isEmpty());
            EXPECT_EQ(server.Paths.first(), Path130);
        } else {
            // The connection breaks off in the TLS handshake, before any HTTP request is sent, so
            // the server sees no path.
            EXPECT_TRUE(server.Paths.isEmpty());
        }
        // This holds for the newer version too: Cancel in a check the user started is not
        // remembered.
        EXPECT_EQ(SettingsFileBytes(), settingsBefore);
        EXPECT_EQ(FilesOnDisk(), filesBefore);
        Dialogs.Requests.clear();
    }
}

TEST_F(UpdateCheck, NewerVersionAsksOncePerProgramVersion)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    TUpdateServer server([](const QByteArray&) { return TUpdateServer::Reply(200, Description("Brisval-Update-1", "2.0.0")); });
    AllowChecks(server.Base());
    TfraWebUpdate frame;
    const QString question =
        QStringLiteral("There is a new version of Brisval available. Would you like to open its download page now?");

    // Asked under the version's key; OK opens the page.
    Dialogs.Press(mbOK);
    // The second argument makes the check silent, and a silent check asks through the question
    // that can be remembered, not through a plain message.
    ASSERT_TRUE(RunCheck(frame, true));
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    // The key names the running version 1.3.0, not the offered 2.0.0, so a remembered answer lasts
    // until the program itself is updated.
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("WebUpdate1.3.0"));
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Message, question);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Buttons, (TMsgDlgButtons{mbOK, mbCancel}));
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/brisval/download")});

    // Cancel, remembered: later silent checks of this version ask nothing and open nothing.
    Dialogs.Press(mbCancel, true);
    ASSERT_TRUE(RunCheck(frame, true));
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 2u);
    // The third check finds the remembered Cancel: the count of questions stays at 2, and Opened
    // keeps the single page from the first OK.
    ASSERT_TRUE(RunCheck(frame, true));
    EXPECT_EQ(Dialogs.AskOnceRequests.size(), 2u);
    EXPECT_EQ(Opened.size(), 1);
    // The remembered answer silences only the question; the status line still names the newer
    // version.
    EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: Version 2.0.0 is available."));

    // A new program version asks again, for its own description.
    VersionCode = QStringLiteral("1.3.1");
    Dialogs.Press(mbOK);
    // The same frame goes on with 1.3.1, so the version has to be read at each check and not once
    // when the frame is made.
    ASSERT_TRUE(RunCheck(frame, true));
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 3u);
    EXPECT_EQ(Dialogs.AskOnceRequests[2].Key, QStringLiteral("WebUpdate1.3.1"));
    EXPECT_EQ(server.Paths.last(), QByteArray("/Update/UpdateInfo1_3_1.INF"));
    EXPECT_EQ(Opened.size(), 2);
    EXPECT_TRUE(Dialogs.Requests.empty()) << "a silent check shows no other message";
}

TEST_F(UpdateCheck, SilentCheckShowsFailuresInTheStatusLineOnly)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    TUpdateServer server([](const QByteArray&) { return TUpdateServer::Reply(500, "down"); });
    AllowChecks(server.Base());
    TfraWebUpdate frame;
    ASSERT_TRUE(RunCheck(frame, true));
    // The status line gives the number of the HTTP error; the body of the answer, "down", does not
    // appear.
    EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: The update server answered with the error 500."));
    EXPECT_TRUE(Dialogs.Requests.empty());
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
}

TEST_F(UpdateCheck, OneCheckAtATime)
{
    ASSERT_TRUE(ServerIdentity().Error.isEmpty()) << ServerIdentity().Error.toStdString();
    // The server never replies, so the first check is still under way when the second is asked
    // for, and ends by its timeout of one second.
    TUpdateServer server([](const QByteArray&) { return std::optional<QByteArray>(); });
    AllowChecks(server.Base());
    TfraWebUpdate frame;
    // With the server's own certificate accepted, the check gets past the handshake and really
    // waits for the answer.
    frame.WebUpdate1->SetCaCertificates({ServerIdentity().Certificate});
    frame.WebUpdate1->SetTimeout(1000);
    int ends = 0;
    QObject::connect(&frame, &TfraWebUpdate::CheckDone, [&] { ++ends; });
    frame.CheckForUpdates(false);
    ASSERT_TRUE(frame.Busy());
    EXPECT_EQ(frame.Panel1->text(), QStringLiteral(" web updates: Checking for updates..."));
    // A call during a running check is dropped, not queued: the count of ends below must stay at
    // 1.
    frame.CheckForUpdates(false);
    QEventLoop loop;
    QObject::connect(&frame, &TfraWebUpdate::CheckDone, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // One more round of events, so that a second CheckDone still in the queue would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(frame.Busy());
    // Not exactly 1, because the timeout may strike before the server has read the request.
    EXPECT_LE(server.Paths.size(), 1);
}

}  // namespace
}  // namespace brs::test
