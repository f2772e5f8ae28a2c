// The update check: one HTTPS request for the update description of the running version (uUpdateDescription),
// read and judged on the GUI thread without blocking it. Nothing is downloaded but the description (at most
// 64 KiB), and nothing is installed.
//
// TUpdateCheck: one HTTPS request for the description over QNetworkAccessManager, on the GUI thread (certificate
// checked, no redirect to http, at most 64 KiB, a time limit)
#pragma once

#include "uUpdateDescription.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

namespace brs {

// How long a check may take before it fails, in milliseconds.
inline constexpr int UpdateCheckTimeout = 20000;

// What one check found.
struct TUpdateCheckResult {
    enum TKind { ucNewer, ucCurrent, ucFailed } Kind = ucFailed;
    QString Version;  // the published version (ucNewer, ucCurrent)
    QUrl Page;        // its download page (ucNewer)
    QString Status;   // the status text, translated
};

// One check at a time; Start while Busy does nothing. Finished is emitted once per started check, on the
// GUI thread.
class TUpdateCheck : public QObject {
    Q_OBJECT

public:
    explicit TUpdateCheck(QObject* Parent = nullptr);
    ~TUpdateCheck() override;

    // The certificates trusted instead of the system's (empty: the system's).
    void SetCaCertificates(const QList<QSslCertificate>& Certificates) { FCaCertificates = Certificates; }
    void SetTimeout(int Milliseconds) { FTimeout = Milliseconds; }

    bool Busy() const { return FReply != nullptr; }
    // Asks Url (an https address) through Proxy and compares the answer with CurrentVersion.
    // False when it did not start (busy, or not an https address).
    bool Start(const QUrl& Url, const QString& CurrentVersion, const QNetworkProxy& Proxy);
    // Stops a running check; Finished is not emitted for it.
    void Abort();

signals:
    void Finished(const brs::TUpdateCheckResult& Result);

private:
    void ReadSome();
    void ReplyFinished();
    void Fail(const QString& Status);
    void Done(const TUpdateCheckResult& Result);
    TUpdateCheckResult Judge(const QByteArray& Bytes) const;

    QNetworkAccessManager* FManager;
    QPointer<QNetworkReply> FReply;
    QTimer FTimer;
    QByteArray FBytes;
    QString FCurrentVersion;
    QString FFailure;  // why the check stopped itself (too large, timed out)
    QList<QSslCertificate> FCaCertificates;
    int FTimeout = UpdateCheckTimeout;
};

}  // namespace brs
