/*
 * Fetches a published description over HTTPS, compares its version with the running one and
 * reports the outcome through one signal. Start sends the request and arms a timer; ReadSome
 * collects arriving data in a size-limited buffer, and ReplyFinished turns network errors into
 * status texts or hands the bytes to Judge. A timeout or an oversized answer leaves through Fail
 * instead, which aborts the request. FReply is the state they share: while it is set a check is
 * running, and both ways out clear it before Done emits Finished.
 */
#include "uUpdateCheck.h"

#include "uShellLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"
#include "foundation/settings/omPublic_translate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

}  // namespace

// ---- The check ------------------------------------------------------------------------------------------

TUpdateCheck::TUpdateCheck(QObject* Parent) : QObject(Parent), FManager(new QNetworkAccessManager(this))
{
    FManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Fail(Tr("The update server did not answer in time.")); });
}

// The manager is a child object and goes only in the QObject destructor, after the members are
// gone, so a running reply is disconnected here first.
TUpdateCheck::~TUpdateCheck() { Abort(); }

bool TUpdateCheck::Start(const QUrl& Url, const QString& CurrentVersion, const QNetworkProxy& Proxy)
{
    if (Busy() || !IsHttpsAddress(Url)) return false;
    FBytes.clear();
    FFailure.clear();
    FCurrentVersion = CurrentVersion;
    FManager->setProxy(Proxy);
    // Each check connects afresh, so a changed proxy or certificate list always applies.
    FManager->clearConnectionCache();
    FManager->clearAccessCache();
    QNetworkRequest request(Url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!FCaCertificates.isEmpty()) ssl.setCaCertificates(FCaCertificates);
    request.setSslConfiguration(ssl);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brisval/") + CurrentVersion);
    QNetworkReply* reply = FManager->get(request);
    FReply = reply;
    // Lets Qt buffer one byte more than the limit, so that an answer of exactly 65536 bytes can be
    // told from a longer one.
    reply->setReadBufferSize(MaxUpdateDescriptionSize + 1);
    connect(reply, &QNetworkReply::readyRead, this, &TUpdateCheck::ReadSome);
    connect(reply, &QNetworkReply::finished, this, &TUpdateCheck::ReplyFinished);
    // Covers the whole check, redirects included; arriving data does not restart it.
    FTimer.start(FTimeout);
    return true;
}

void TUpdateCheck::Abort()
{
    FTimer.stop();
    if (QNetworkReply* reply = FReply.data()) {
        // QNetworkReply::abort() emits finished itself. Clearing FReply and disconnecting
        // beforehand keeps ReplyFinished from reporting a result for a check that was stopped.
        FReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TUpdateCheck::ReadSome()
{
    if (!FReply) return;
    // With 65000 bytes held, at most 537 more are read, so the buffer never grows past 65537
    // bytes; reaching that size fails the check.
    FBytes += FReply->read(MaxUpdateDescriptionSize + 1 - FBytes.size());
    if (FBytes.size() > MaxUpdateDescriptionSize) Fail(Tr("The update description is too large."));
}

void TUpdateCheck::Fail(const QString& Status)
{
    Abort();
    Done(TUpdateCheckResult{TUpdateCheckResult::ucFailed, {}, {}, Status});
}

void TUpdateCheck::Done(const TUpdateCheckResult& Result)
{
    if (Result.Kind == TUpdateCheckResult::ucFailed) qCInfo(lcShell) << "update check failed:" << Result.Status;
    emit Finished(Result);
}

void TUpdateCheck::ReplyFinished()
{
    QNetworkReply* reply = FReply.data();
    if (!reply) return;
    // Takes the rest that no readyRead has delivered yet; judging without it could cut the
    // description short.
    ReadSome();
    if (!FReply) return;  // ReadSome failed the check
    FTimer.stop();
    // Cleared before any Done below, so Busy() is already false when a receiver of Finished runs.
    // The reply itself stays readable, as deleteLater waits for the event loop.
    FReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::InsecureRedirectError:
        return Done({TUpdateCheckResult::ucFailed, {}, {}, Tr("The update server redirected to an address that is not secure.")});
    case QNetworkReply::TooManyRedirectsError:
        return Done({TUpdateCheckResult::ucFailed, {}, {}, Tr("The update server redirected too often.")});
    case QNetworkReply::SslHandshakeFailedError:
        return Done({TUpdateCheckResult::ucFailed, {}, {}, Tr("The update server's certificate is not trusted.")});
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Done({TUpdateCheckResult::ucFailed, {}, {}, Tr("The proxy server refused the user name or password.")});
    default:
        // A server that answered, say with 404, has a status to show; without any HTTP answer the
        // attribute is empty, toInt() gives 0 and Qt's error text is shown.
        if (status > 0)
            return Done({TUpdateCheckResult::ucFailed, {}, {},
                         Format(Tr("The update server answered with the error %d."), {Variant(status)})});
        return Done({TUpdateCheckResult::ucFailed, {}, {},
                     Format(Tr("The update server could not be reached: %s"), {Variant(reply->errorString())})});
    }
    // Qt reports no error for other successful statuses either, such as 204 without a body, but
    // only a 200 is judged.
    if (status != 200)
        return Done({TUpdateCheckResult::ucFailed, {}, {}, Format(Tr("The update server answered with the error %d."), {Variant(status)})});
    Done(Judge(FBytes));
}

TUpdateCheckResult TUpdateCheck::Judge(const QByteArray& Bytes) const
{
    QString error;
    const std::optional<TUpdateDescription> description = ParseUpdateDescription(Bytes, &error);
    if (!description) return {TUpdateCheckResult::ucFailed, {}, {}, TranslateText(error)};
    // An equal or older published version counts as current: 1.10.0 is newer than 1.9.3, while
    // 1.9.0 is not.
    if (CompareVersions(description->Version, FCurrentVersion) > 0)
        return {TUpdateCheckResult::ucNewer, description->Version, description->Page,
                Format(Tr("Version %s is available."), {Variant(description->Version)})};
    return {TUpdateCheckResult::ucCurrent, description->Version, {}, Tr("You have the latest version.")};
}

}  // namespace brs
