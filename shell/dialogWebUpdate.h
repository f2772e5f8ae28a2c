// TdlgWebUpdate: the "Web Update..." dialog: whether the program checks for updates at start, the proxy
// the checks go through, and "&Check Now...". It edits the fields of its own update frame, which is also
// its status line, and saves them on "&Check Now..." and "&Exit".
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace brs {

class TAlphaShow;
class TfraWebUpdate;

class TdlgWebUpdate : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgWebUpdate(QWidget* Owner = nullptr);
    ~TdlgWebUpdate() override;

    // The controls take the frame's values; the proxy edits follow "Use Proxy".
    void FormShow();
    // The controls' values into the frame.
    void StoreControls();

    void cbUseProxyClick();
    void cbAllowUpdatesClick();
    void pbAutoProxyClick();
    void pbCheckNowClick();
    void pbExitClick();

    QCheckBox* cbAllowUpdates;
    QCheckBox* cbUseProxy;
    QGroupBox* gbProxySettings;
    QLineEdit* dfProxyHost;
    QSpinBox* seProxyPort;
    QLineEdit* dfProxyUserName;
    QLineEdit* dfProxyPassword;
    QPushButton* pbAutoProxy;
    QPlainTextEdit* memNote;
    TfraWebUpdate* fraWebUpdate1;
    QPushButton* pbCheckNow;
    QPushButton* pbExit;

protected:
    void showEvent(QShowEvent* Event) override;
    void reject() override;

private:
    void ShowProxyState();
    // Host, port, user name and password.
    QList<QWidget*> ProxyEdits() const;
    void SayPasswordNotStored();
    std::unique_ptr<TAlphaShow> FAlphaShow;
    bool FPasswordNoticeGiven = false;  // the secret store refused the password: said once per dialog
};

}  // namespace brs
