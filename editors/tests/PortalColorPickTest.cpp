// The desktop portal's colour pick against a fake portal on a private session bus (dbus-daemon): an answered
// pick sets the colour and stops capturing, a refused one keeps the colour and says why, and without the
// portal on the bus the capture button is disabled with the reason.
#include "editors/PortalColorPick.h"
#include "editors/ufColorPicker.h"
#include "foundation/helpers/omPublic_Color.h"
#include "testing/TestPrinters.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace brs::editors {

// The portal's Screenshot interface with a canned answer to PickColor, sent as the Response of the request
// object named by the caller's token.
class TFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit TFakePortal(const QDBusConnection& Bus) : FBus(Bus) {}
    // Answer code put into the Response: 0 carries a colour if SendColor is set, while the tests
    // expect 1 to be shown as cancelled and 2 as failed.
    uint Code = 0;
    bool SendColor = true;  // with code 0
    double Red = 0, Green = 0, Blue = 0;
    int Calls = 0;

public slots:
    // Returns the request path at once and answers later by signal, so the caller has to link the
    // two through its own handle_token. Qt fills in Message itself; it is no argument of the D-Bus
    // call.
    QDBusObjectPath PickColor(const QString& ParentWindow, const QVariantMap& Options, const QDBusMessage& Message)
    {
        ++Calls;
        // The caller's unique bus name becomes a path element: ":1.5" loses its colon and turns
        // into "1_5". A caller listening on the path it worked out beforehand misses the Response
        // if this differs.
        QString sender = Message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, Options.value(QStringLiteral("handle_token")).toString());
        // Sending waits for the event loop, so the method's reply with the path leaves before the
        // Response. With this as context, a pending answer is dropped when the fake is destroyed.
        QTimer::singleShot(0, this, [this, path] {
            QVariantMap results;
            if (Code == 0 && SendColor) {
                QDBusArgument color;
                // The three doubles must travel as one structure, since the results map holds a
                // single value under "color".
                color.beginStructure();
                color << Red << Green << Blue;
                color.endStructure();
                results.insert(QStringLiteral("color"), QVariant::fromValue(color));
            }
            QDBusMessage response =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << Code << results;
            FBus.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection FBus;
};

namespace {

// A private session bus for one test, with a connection for the picker and one for the fake portal.
class PortalColorPick : public testing::Test {
protected:
    void SetUp() override
    {
        // With --nofork the daemon stays this process's own child, so the kill in TearDown reaches
        // it. The address goes to standard output, where SetUp reads it as the first line.
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(FDaemon.waitForStarted(10000)) << "dbus-daemon is missing: install dbus-daemon";
        ASSERT_TRUE(QTest::qWaitFor([&] { return FDaemon.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
        const QString address = QString::fromUtf8(FDaemon.readLine()).trimmed();
        static int count = 0;
        // Qt keeps connections by name for the whole process, so a counter gives each test new
        // names and no test gets a connection to an earlier daemon.
        FName = QStringLiteral("portal-test-%1").arg(++count);
        Client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, FName + "-client"));
        Server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, FName + "-server"));
        ASSERT_TRUE(Client->isConnected());
        ASSERT_TRUE(Server->isConnected());
        Portal = std::make_unique<TFakePortal>(*Server);
    }
    void TearDown() override
    {
        // The handles go first, the fake's copy in FBus among them, because Qt closes a named
        // connection once no QDBusConnection refers to it. The daemon is killed last.
        Portal.reset();
        Client.reset();
        Server.reset();
        QDBusConnection::disconnectFromBus(FName + "-client");
        QDBusConnection::disconnectFromBus(FName + "-server");
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
    void Register()
    {
        // The object is exported before the service name is taken, so whoever sees the name can
        // already call PickColor.
        ASSERT_TRUE(Server->registerObject(QLatin1String(TPortalScreenSource::Path), Portal.get(),
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(Server->registerService(QLatin1String(TPortalScreenSource::Service)));
    }

    std::unique_ptr<QDBusConnection> Client, Server;
    std::unique_ptr<TFakePortal> Portal;

private:
    QProcess FDaemon;
    QString FName;
};

TEST_F(PortalColorPick, AnAnsweredPickSetsTheColourAndStopsCapturing)
{
    Register();
    TPortalScreenSource source(*Client);
    TScreenSourceScope scope(&source);
    TfraColorPicker frame;
    int stops = 0;
    frame.OnStop = [&](QObject*) { ++stops; };
    ASSERT_TRUE(frame.pbCapture->isEnabled()) << frame.pbCapture->toolTip().toStdString();
    Portal->Red = 1.0;
    Portal->Green = 0.5;
    Portal->Blue = 0.0;
    frame.actStartExecute();
    // The fake lives in this same thread, so its answer cannot arrive until the wait below runs
    // the event loop; the capturing state can be checked here without a race.
    EXPECT_TRUE(frame.Capturing());
    EXPECT_FALSE(frame.seMatrixSize->isEnabled());
    EXPECT_FALSE(frame.cbShowMarker->isEnabled());
    EXPECT_FALSE(frame.Timer1->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.Capturing(); }, 10000));
    EXPECT_EQ(Portal->Calls, 1);
    // 0.5 x 255 = 127.5, rounded half to even.
    EXPECT_EQ(frame.Color(), RGB(255, 128, 0));
    EXPECT_EQ(frame.lblHTML->text(), QStringLiteral("#FF8000"));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(frame.seMatrixSize->isEnabled());
}

TEST_F(PortalColorPick, ARefusedPickKeepsTheColourAndSaysWhy)
{
    // Codes 1 and 2 send no colour even with SendColor true, as the fake adds one just for code 0.
    // The last case is a success whose results lack the colour.
    struct TCase {
        uint Code;
        bool SendColor;
        const char* Why;
    } const cases[] = {{1, true, "cancelled"}, {2, true, "failed"}, {0, false, "no color"}};
    Register();
    TPortalScreenSource source(*Client);
    TScreenSourceScope scope(&source);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        TfraColorPicker frame;
        // Differs from the black the fake would send, so a colour taken over by mistake would
        // show.
        frame.SetColor(RGB(1, 2, 3));
        int stops = 0;
        frame.OnStop = [&](QObject*) { ++stops; };
        Portal->Code = c.Code;
        Portal->SendColor = c.SendColor;
        frame.actStartExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.Capturing(); }, 10000));
        EXPECT_EQ(frame.Color(), RGB(1, 2, 3));
        EXPECT_EQ(stops, 0);
        EXPECT_TRUE(frame.StatusPanels[2]->text().contains(QLatin1String(c.Why))) << frame.StatusPanels[2]->text().toStdString();
        EXPECT_EQ(frame.pbCapture->text(), QStringLiteral("&Capture"));
    }
}

TEST_F(PortalColorPick, WithoutThePortalTheCaptureButtonIsDisabledWithTheReason)
{
    // Register is not called, so nothing owns the portal's service name on this bus.
    TPortalScreenSource source(*Client);
    TScreenSourceScope scope(&source);
    TfraColorPicker frame;
    EXPECT_FALSE(frame.pbCapture->isEnabled());
    EXPECT_TRUE(frame.pbCapture->toolTip().contains(QLatin1String("portal"))) << frame.pbCapture->toolTip().toStdString();
}

}  // namespace
}  // namespace brs::editors

#include "PortalColorPickTest.moc"
