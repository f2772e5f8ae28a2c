// What the update check's tests share: a local HTTPS server with a key and self-signed certificate made by
// openssl at test time, a local HTTP proxy that tunnels CONNECT requests to it (and may demand a user and
// password), a secret store that always fails, and the fixture that gives each test fresh settings, a fresh
// secret store, scripted message boxes and a recording address opener.
#pragma once

#include "shell/ufWebUpdate.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/SecretStore.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_Shell.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace brs::test {

// A key and its self-signed certificate for 127.0.0.1 and localhost.
struct TServerIdentity {
    QSslCertificate Certificate;
    QSslKey Key;
    QString Error;  // why it could not be made
};

inline TServerIdentity MakeServerIdentity()
{
    TServerIdentity identity;
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral(BRS_OPENSSL),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        identity.Error = QStringLiteral("openssl (" BRS_OPENSSL ") could not make a certificate: ") +
                         openssl.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(openssl.readAllStandardError());
        return identity;
    }
    QFile cert(dir.filePath("cert.pem")), key(dir.filePath("key.pem"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        identity.Error = QStringLiteral("openssl wrote no certificate");
        return identity;
    }
    identity.Certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    identity.Key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    if (identity.Certificate.isNull() || identity.Key.isNull()) identity.Error = QStringLiteral("openssl's output does not read");
    return identity;
}

// Made once per process: the server's identity, and another one that a check may trust instead.
inline const TServerIdentity& ServerIdentity()
{
    static const TServerIdentity identity = MakeServerIdentity();
    return identity;
}
inline const TServerIdentity& OtherIdentity()
{
    static const TServerIdentity identity = MakeServerIdentity();
    return identity;
}

// Splits off one HTTP head (up to the blank line) from the front of Buffer.
inline std::optional<QByteArray> TakeHead(QByteArray& Buffer)
{
    const qsizetype end = Buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    QByteArray head = Buffer.left(end + 4);
    Buffer.remove(0, end + 4);
    return head;
}

inline QByteArray HeaderValue(const QByteArray& Head, const QByteArray& Name)
{
    for (const QByteArray& line : Head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == Name.toLower()) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The update server: answers each GET with the reply its handler gives for the path (none: no answer).
class TUpdateServer {
public:
    using THandler = std::function<std::optional<QByteArray>(const QByteArray& Path)>;

    explicit TUpdateServer(THandler Handler) : FHandler(std::move(Handler))
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(ServerIdentity().Certificate);
        config.setPrivateKey(ServerIdentity().Key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(config);
        FServer.setHandshakeTimeout(10000);
        QObject::connect(&FServer, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) Serve(socket);
        });
        FServer.listen(QHostAddress::LocalHost);
    }
    quint16 Port() const { return FServer.serverPort(); }
    QString Base() const { return QStringLiteral("https://127.0.0.1:%1").arg(Port()); }
    QList<QByteArray> Paths;  // every path asked for

    // A complete HTTP reply.
    static QByteArray Reply(int Status, const QByteArray& Body, const QByteArray& Extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(Body.size()) + "\r\nConnection: close\r\n" + Extra + "\r\n" + Body;
    }

private:
    void Serve(QTcpSocket* Socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, buffer] {
            *buffer += Socket->readAll();
            const std::optional<QByteArray> head = TakeHead(*buffer);
            if (!head) return;
            const QByteArray path = head->split(' ').value(1);
            Paths << path;
            if (const std::optional<QByteArray> reply = FHandler(path)) {
                Socket->write(*reply);
                Socket->disconnectFromHost();
            }
        });
        QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    }

    QSslServer FServer;
    THandler FHandler;
};

// A proxy for CONNECT requests; with a user set it answers 407 until the request carries its basic
// credentials. Records what it was asked.
class TTunnelProxy {
public:
    TTunnelProxy()
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) Serve(socket);
        });
        FServer.listen(QHostAddress::LocalHost);
    }
    quint16 Port() const { return FServer.serverPort(); }
    void RequireLogin(const QByteArray& User, const QByteArray& Password) { FCredentials = (User + ':' + Password).toBase64(); }

    QList<QByteArray> Targets;         // the CONNECT targets let through
    QList<QByteArray> Authorizations;  // the Proxy-Authorization values received (empty when none)

private:
    void Serve(QTcpSocket* Client)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto target = std::make_shared<QTcpSocket*>(nullptr);
        QObject::connect(Client, &QTcpSocket::readyRead, Client, [this, Client, buffer, target] {
            if (*target) {
                (*target)->write(Client->readAll());
                return;
            }
            *buffer += Client->readAll();
            while (!*target) {
                const std::optional<QByteArray> head = TakeHead(*buffer);
                if (!head) return;
                const QByteArray authorization = HeaderValue(*head, "Proxy-Authorization");
                Authorizations << authorization;
                if (!FCredentials.isEmpty() && authorization != "Basic " + FCredentials) {
                    Client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                                  "Content-Length: 0\r\n\r\n");
                    continue;
                }
                const QByteArray hostPort = head->split(' ').value(1);
                Targets << hostPort;
                auto* upstream = new QTcpSocket(Client);
                *target = upstream;
                QObject::connect(upstream, &QTcpSocket::readyRead, Client, [Client, upstream] { Client->write(upstream->readAll()); });
                QObject::connect(upstream, &QTcpSocket::disconnected, Client, [Client] { Client->disconnectFromHost(); });
                QObject::connect(upstream, &QTcpSocket::connected, Client, [Client, upstream, buffer] {
                    Client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    if (!buffer->isEmpty()) upstream->write(*buffer);
                    buffer->clear();
                });
                const qsizetype colon = hostPort.lastIndexOf(':');
                upstream->connectToHost(QString::fromLatin1(hostPort.left(colon)), hostPort.mid(colon + 1).toUShort());
            }
        });
        QObject::connect(Client, &QTcpSocket::disconnected, Client, &QObject::deleteLater);
    }

    QTcpServer FServer;
    QByteArray FCredentials;
};

// A secret store that is not there.
class TFailingSecretStore : public ISecretStore {
public:
    std::optional<QString> ReadSecret(const QString&) override { throw ESecretStoreError(QStringLiteral("no keyring")); }
    void WriteSecret(const QString&, const QString&) override { throw ESecretStoreError(QStringLiteral("no keyring")); }
};

// Fresh settings of the update check, a fresh secret store, scripted message boxes, recorded addresses,
// no proxy from the environment, and the program version 1.3.0.
class WebUpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCompany(QStringLiteral("Velkin"));
        SetApplicationCode(QStringLiteral("BRS"));
        QFile::remove(GetSettingsFileName());
        RestartSettingsStore();
        SetCompany(QStringLiteral("Velkin"));
        SetApplicationCode(QStringLiteral("BRS"));
        InstallSecretStore(nullptr);
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
            if (qEnvironmentVariableIsSet(name)) FSavedEnvironment[name] = qgetenv(name);
            qunsetenv(name);
        }
        FPreviousVersion = VersionCode;
        VersionCode = QStringLiteral("1.3.0");
        FPreviousOpener = SetUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        SetUrlOpener(FPreviousOpener);
        VersionCode = FPreviousVersion;
        InstallSecretStore(nullptr);
        for (const auto& [name, value] : FSavedEnvironment) qputenv(name.c_str(), value);
        TfraWebUpdate::SetDialogRunner({});
    }

    // Settings for a check of the local server: allowed, its address, no system proxy.
    static void AllowChecks(const QString& Base)
    {
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("UpdateURL"), Base);
        WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("AlwaysUseWindowsProxy"), 0);
    }

    // Runs a check on the frame and waits (at most 30 s) for its end; false when it did not end.
    static bool RunCheck(TfraWebUpdate& Frame, bool Silent, TUpdateCheckResult* Result = nullptr)
    {
        Frame.WebUpdate1->SetCaCertificates({ServerIdentity().Certificate});
        QEventLoop loop;
        bool done = false;
        const auto connection = QObject::connect(&Frame, &TfraWebUpdate::CheckDone, [&](const TUpdateCheckResult& r) {
            done = true;
            if (Result) *Result = r;
            loop.quit();
        });
        Frame.CheckForUpdates(Silent);
        if (Frame.Busy()) {
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QObject::disconnect(connection);
        return done;
    }

    static QString Setting(const char* Name)
    {
        return ReadFromRegistry(QStringLiteral("WebUpdate"), QLatin1String(Name), QStringLiteral("<none>")).ToString();
    }

    static QByteArray SettingsFileBytes()
    {
        QFile file(GetSettingsFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    QStringList Opened;

private:
    std::map<std::string, QByteArray> FSavedEnvironment;
    QString FPreviousVersion;
    TUrlOpener FPreviousOpener;
};

}  // namespace brs::test
