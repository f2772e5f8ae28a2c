/*
 * Edits the update and proxy settings held in the fields of the embedded update frame. FormShow
 * copies the fields into the controls, StoreControls copies them back, and the frame's
 * SaveSettings then stores them. "Check Now" first validates the proxy entries and starts a check
 * after saving, while "Exit", Escape and the window's close button save and end the dialog. The
 * frame must exist before FormShow runs, which is why the constructor calls that last.
 */
#include "dialogWebUpdate.h"

#include "ufWebUpdate.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_controls.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Makes a control with the given arguments, its parent last as the Qt widget constructors take it,
// and names it. The parent owns the result, so nothing here deletes it.
template <class T, class... A>
T* Named(QWidget* Parent, const char* Name, A&&... Args)
{
    T* control = new T(std::forward<A>(Args)..., Parent);
    control->setObjectName(QLatin1String(Name));
    return control;
}

QString ContactYourIsp() { return QLatin1String("\n\n") + Tr("If you are not sure wether you use a proxy, then contact your ISP."); }

}  // namespace

TdlgWebUpdate::TdlgWebUpdate(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgWebUpdate"));
    setWindowTitle(QStringLiteral("Web Update..."));
    SetFormPosition(this, poScreenCenter);
    cbAllowUpdates = Named<QCheckBox>(this, "cbAllowUpdates", QStringLiteral("Enable Automatic Update Checking on Startup"));
    cbUseProxy = Named<QCheckBox>(this, "cbUseProxy", QStringLiteral("Use Proxy"));
    gbProxySettings = Named<QGroupBox>(this, "gbProxySettings", QStringLiteral(" Proxy Settings "));
    dfProxyHost = Named<QLineEdit>(gbProxySettings, "dfProxyHost");
    seProxyPort = Named<QSpinBox>(gbProxySettings, "seProxyPort");
    // Any number can be typed; "&Check Now..." refuses one outside 1 to 65535.
    seProxyPort->setRange(-99999, 999999);
    dfProxyUserName = Named<QLineEdit>(gbProxySettings, "dfProxyUserName");
    dfProxyPassword = Named<QLineEdit>(gbProxySettings, "dfProxyPassword");
    dfProxyPassword->setEchoMode(QLineEdit::Password);
    // ProxyEdits returns the four member pointers as they are, so it can be called only once all
    // four edits have been made.
    for (QWidget* edit : ProxyEdits()) edit->setMinimumWidth(150);
    auto* proxyLayout = new QFormLayout(gbProxySettings);
    proxyLayout->addRow(Named<QLabel>(gbProxySettings, "lblProxyHost", QStringLiteral("Proxy Host")), dfProxyHost);
    proxyLayout->addRow(Named<QLabel>(gbProxySettings, "lblProxyPort", QStringLiteral("Proxy Port")), seProxyPort);
    proxyLayout->addRow(Named<QLabel>(gbProxySettings, "lblProxyUserName", QStringLiteral("Proxy User Name")),
                        dfProxyUserName);
    proxyLayout->addRow(Named<QLabel>(gbProxySettings, "lblProxyPassword", QStringLiteral("Proxy Password")),
                        dfProxyPassword);
    pbAutoProxy = Named<QPushButton>(this, "pbAutoProxy", QStringLiteral("Auto retrieve proxy settings"));
    memNote = Named<QPlainTextEdit>(this, "memNote");
    memNote->setPlainText(QStringLiteral("If you are not sure if \nyou use a proxy to connect \nto the internet, then \n"
                                         "contact your ISP."));
    memNote->setReadOnly(true);
    memNote->setFrameShape(QFrame::NoFrame);
    memNote->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
    memNote->setFocusPolicy(Qt::NoFocus);
    // setPlainText makes one text block per line, four here, and a block format belongs to a
    // single block, so the alignment is set on each in turn.
    for (QTextBlock block = memNote->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(format);
    }
    fraWebUpdate1 = new TfraWebUpdate(this);
    fraWebUpdate1->setObjectName(QStringLiteral("fraWebUpdate1"));
    pbCheckNow = Named<QPushButton>(this, "pbCheckNow", QStringLiteral("&Check Now..."));
    pbCheckNow->setDefault(true);
    pbExit = Named<QPushButton>(this, "pbExit", QStringLiteral("&Exit"));

    auto* side = new QVBoxLayout;
    side->addWidget(pbAutoProxy);
    side->addWidget(memNote, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(gbProxySettings, 1);
    middle->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fraWebUpdate1, 1);
    buttons->addWidget(pbCheckNow);
    buttons->addWidget(pbExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbAllowUpdates);
    layout->addWidget(cbUseProxy);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(409, 290);

    // clicked is sent for the user's clicks and not for setChecked. FormShow can therefore fill
    // the boxes without running these handlers, and calls ShowProxyState itself.
    connect(cbUseProxy, &QCheckBox::clicked, this, &TdlgWebUpdate::cbUseProxyClick);
    connect(cbAllowUpdates, &QCheckBox::clicked, this, &TdlgWebUpdate::cbAllowUpdatesClick);
    connect(pbAutoProxy, &QPushButton::clicked, this, &TdlgWebUpdate::pbAutoProxyClick);
    connect(pbCheckNow, &QPushButton::clicked, this, &TdlgWebUpdate::pbCheckNowClick);
    connect(pbExit, &QPushButton::clicked, this, &TdlgWebUpdate::pbExitClick);

    FAlphaShow = std::make_unique<TAlphaShow>(this);
    FAlphaShow->SetSpeedSetting(asFast);
    FAlphaShow->Loaded();
    TranslateForm(this);
    FormShow();
}

TdlgWebUpdate::~TdlgWebUpdate() = default;

void TdlgWebUpdate::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Reloads the controls from the frame, so a dialog shown again starts from the frame's present
    // values.
    FormShow();
}

void TdlgWebUpdate::FormShow()
{
    cbAllowUpdates->setChecked(fraWebUpdate1->Allowed);
    cbUseProxy->setChecked(fraWebUpdate1->UseProxy);
    dfProxyHost->setText(fraWebUpdate1->ProxyHost);
    dfProxyUserName->setText(fraWebUpdate1->ProxyUserName);
    dfProxyPassword->setText(fraWebUpdate1->ProxyPassword);
    seProxyPort->setValue(fraWebUpdate1->ProxyPort);
    ShowProxyState();
}

void TdlgWebUpdate::ShowProxyState()
{
    // Reads the box and not the frame's UseProxy, because a click reaches the frame only with
    // StoreControls.
    const bool use = cbUseProxy->isChecked();
    gbProxySettings->setEnabled(use);
    for (QWidget* edit : ProxyEdits()) SetState(edit, use);
}

QList<QWidget*> TdlgWebUpdate::ProxyEdits() const
{
    return {dfProxyHost, seProxyPort, dfProxyUserName, dfProxyPassword};
}

void TdlgWebUpdate::StoreControls()
{
    fraWebUpdate1->Allowed = cbAllowUpdates->isChecked();
    fraWebUpdate1->UseProxy = cbUseProxy->isChecked();
    // Blanks around the host name are dropped; the user name and password are kept exactly as
    // typed, since blanks may belong to them.
    fraWebUpdate1->ProxyHost = dfProxyHost->text().trimmed();
    fraWebUpdate1->ProxyPort = seProxyPort->value();
    fraWebUpdate1->ProxyUserName = dfProxyUserName->text();
    fraWebUpdate1->ProxyPassword = dfProxyPassword->text();
}

void TdlgWebUpdate::cbUseProxyClick() { ShowProxyState(); }

// Written to the frame at once, unlike the proxy fields: pbAutoProxyClick reloads every control
// from the frame, and would otherwise undo a click on this box.
void TdlgWebUpdate::cbAllowUpdatesClick() { fraWebUpdate1->Allowed = cbAllowUpdates->isChecked(); }

void TdlgWebUpdate::pbAutoProxyClick()
{
    // The frame takes the system's proxy into its own fields, and UseProxy afterwards tells
    // whether there is one to use. FormShow then brings the result into the controls.
    fraWebUpdate1->TakeSystemProxy();
    const bool found = fraWebUpdate1->UseProxy;
    if (found) Say(Tr("Please enter your proxy password if your proxy requires you to log in."));
    FormShow();
    // Has to follow FormShow: the password edit is enabled there, and a disabled widget cannot
    // take the focus.
    if (found) dfProxyPassword->setFocus();
}

void TdlgWebUpdate::SayPasswordNotStored()
{
    // Meaningful only after SaveSettings, as both callers do it. The flag limits the notice to one
    // for this dialog object, however often the settings are saved.
    if (!fraWebUpdate1->PasswordNotStored() || FPasswordNoticeGiven) return;
    FPasswordNoticeGiven = true;
    Say(Tr("The proxy password could not be stored in the keyring. It is kept until the program ends."), {mbOK},
        mtWarning);
}

void TdlgWebUpdate::pbCheckNowClick()
{
    // Host and port matter only when a proxy is used. Ports 0 and 65536 are both refused, 1 and
    // 65535 pass. A refusal returns before StoreControls, so the frame keeps its former values.
    if (cbUseProxy->isChecked()) {
        if (dfProxyHost->text().trimmed().isEmpty()) {
            Say(Tr("Please specify a host name for your proxy server.") + ContactYourIsp());
            return;
        }
        if (seProxyPort->value() < 1 || seProxyPort->value() > 65535) {
            Say(Tr("Invalid proxy port specified. Specify a port within the range of 1 to 65535.") + ContactYourIsp());
            return;
        }
    }
    // The order counts: the frame gets the new values, saves them, reports a password it could not
    // store, and only then checks with them.
    StoreControls();
    fraWebUpdate1->SaveSettings();
    SayPasswordNotStored();
    fraWebUpdate1->CheckForUpdates(false);
}

void TdlgWebUpdate::pbExitClick()
{
    StoreControls();
    fraWebUpdate1->SaveSettings();
    SayPasswordNotStored();
    // Ends through done and not reject, because reject is overridden below to call this method and
    // the two would call each other without end.
    done(mrCancel);
}

// The window's close button and Escape end the dialog as "&Exit" does.
void TdlgWebUpdate::reject() { pbExitClick(); }

}  // namespace brs
