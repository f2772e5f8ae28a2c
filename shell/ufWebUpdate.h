// TfraWebUpdate: the status line of the update check and the keeper of its settings (section "WebUpdate"):
// whether the program may check at start ("Allow": "?", "y" or "n"), the proxy to use, and the update
// address "UpdateURL" (an https base address; while it is empty nothing is ever asked or checked).
// The proxy password lives in the secret store, keyed by proxy host, port and user, never in the settings
// file; an old password the file still holds in the shifted form is moved to the store once.
//
// A frame reads the settings when made and writes, when it goes, only what it changed since it read them,
// so a hidden frame never puts back values another frame saved meanwhile.
//
// TfraWebUpdate, the update check's status line and settings: "Allow", the proxy (its password in the secret
// store, an old shifted one moved there), the first start's questions (asked only once an update address
// "UpdateURL" is set; what the settings dialog stores there is kept), CheckForUpdates with the new-version
// question.
#pragma once

#include "uUpdateCheck.h"

#include <QFrame>
#include <functional>

class QLabel;

namespace brs {

class TfraWebUpdate : public QFrame {
    Q_OBJECT

public:
    explicit TfraWebUpdate(QWidget* Owner = nullptr);
    ~TfraWebUpdate() override;

    // Reads the settings; with "Allow" still "?" asks whether to allow automatic checks and, on Yes,
    // takes the system's proxy and asks whether a proxy is used (Yes opens the settings dialog).
    virtual void LoadSettings();
    // Writes every setting (the password to the secret store); errors are logged, never raised.
    void SaveSettings();
    // Takes the system's proxy (use proxy, host, port, the user's login name, no password) and saves.
    void TakeSystemProxy();
    // Starts a check unless one runs. Silent (the check at start) runs only when allowed and reports a
    // newer version with a question the user can switch off per program version; a check the user asked
    // for reports every result in the status line and one message.
    virtual void CheckForUpdates(bool Silent);
    // The status line: " web updates: " and the text; an empty text empties it.
    void ShowStatus(const QString& Text);
    bool Busy() const { return WebUpdate1->Busy(); }

    // The check itself (tests give it their certificates and a shorter time limit).
    TUpdateCheck* WebUpdate1;
    QLabel* Panel1;

    // Read and written directly by TdlgWebUpdate.
    bool Allowed = true;
    bool UseProxy = false;
    int ProxyPort = 0;
    QString ProxyHost;
    QString ProxyUserName;
    QString ProxyPassword;

    // True after a save whose password the secret store refused: it is then kept for this run only.
    bool PasswordNotStored() const { return FPasswordNotStored; }

    // What answers the first start's proxy question with Yes: by default TdlgWebUpdate, modally. Tests
    // install their own; an empty runner puts the default back. Answers the runner it replaces.
    using TDialogRunner = std::function<void(TfraWebUpdate*)>;
    static TDialogRunner SetDialogRunner(TDialogRunner Runner);

signals:
    // A check ended (after its question or message was answered).
    void CheckDone(const brs::TUpdateCheckResult& Result);

private:
    struct TStored {
        QString Allow;
        bool UseProxy = false;
        int ProxyPort = 0;
        QString ProxyHost;
        QString ProxyUserName;
        QString ProxyPassword;
        bool operator==(const TStored&) const = default;
    };
    TStored Current() const;
    void WriteSettings(bool OnlyChanged);
    QString ReadPassword();
    void StorePassword(const QString& Password);
    void WebUpdate1Finished(const TUpdateCheckResult& Result);

    TStored FLoaded;
    bool FSilent = false;
    bool FPasswordNotStored = false;
};

// The secret store's key of a proxy password.
QString ProxyPasswordKey(const QString& Host, int Port, const QString& User);
// The shift of the older settings' "ProxyPassword" (ShiftString).
inline constexpr int LegacyProxyPasswordShift = 7;

}  // namespace brs
