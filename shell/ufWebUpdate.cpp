/*
 * Checks for a newer version of the program and keeps the settings that govern the check. The
 * constructor loads the settings and may ask the first start's questions; CheckForUpdates later
 * works out the address and proxy and starts WebUpdate1, whose Finished signal brings the result
 * to WebUpdate1Finished. FLoaded holds the settings as last read or written, which lets
 * WriteSettings store only the differences. The proxy password goes to the secret store under a
 * key made of user, host and port, with a copy in memory for this run when the store refuses it.
 */
#include "ufWebUpdate.h"

#include "dialogWebUpdate.h"
#include "uShellLog.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/PublicFunctions.h"
#include "foundation/settings/SecretStore.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_Shell.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace brs {

namespace {

const QString Section = QStringLiteral("WebUpdate");
const QString ProductName = QStringLiteral("Brisval");

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

QString ReadText(const QString& Name, const QString& Default)
{
    // An empty stored value counts as missing and gives the default, so an empty Allow reads as
    // "?".
    const Variant value = ReadFromRegistry(Section, Name, Default);
    return value.IsEmpty() ? Default : value.ToString();
}

int ReadNumber(const QString& Name, int Default) { return ReadStoredNumber(Section, Name).value_or(Default); }

// Passwords the secret store refused, for this run only (GUI thread).
QHash<QString, QString>& RunOnlyPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

TfraWebUpdate::TDialogRunner& DialogRunner()
{
    // Empty until SetDialogRunner fills it, and LoadSettings then opens the real dialog. One
    // runner is shared by all frames.
    static TfraWebUpdate::TDialogRunner runner;
    return runner;
}

void RunSettingsDialog(TfraWebUpdate* Frame)
{
    std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>(Frame));
    dialog->exec();
    // "&Exit" and the close button store the controls already; any other end leaves the settings alone.
}

}  // namespace

QString ProxyPasswordKey(const QString& Host, int Port, const QString& User)
{
    // User "anna", host "Gate" and port 8080 give "WebUpdate/Proxy/anna@gate:8080". The host is
    // lowered so that its spelling does not matter; the user name keeps its case.
    return QStringLiteral("WebUpdate/Proxy/%1@%2:%3").arg(User, Host.toLower()).arg(Port);
}

TfraWebUpdate::TDialogRunner TfraWebUpdate::SetDialogRunner(TDialogRunner Runner)
{
    return std::exchange(DialogRunner(), std::move(Runner));
}

TfraWebUpdate::TfraWebUpdate(QWidget* Owner) : QFrame(Owner), WebUpdate1(new TUpdateCheck(this))
{
    setObjectName(QStringLiteral("fraWebUpdate"));
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    connect(WebUpdate1, &TUpdateCheck::Finished, this, &TfraWebUpdate::WebUpdate1Finished);
    // The settings land under the program's key also when the frame lives in a window of the foundation.
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    // Runs last because it can open message boxes before the constructor returns, and because it
    // reads under the names set just above.
    LoadSettings();
}

TfraWebUpdate::~TfraWebUpdate()
{
    WebUpdate1->Abort();
    // Only values changed in this frame are written, so entries stored elsewhere since loading
    // keep their values.
    WriteSettings(true);
}

TfraWebUpdate::TStored TfraWebUpdate::Current() const
{
    return TStored{Allowed ? QStringLiteral("y") : QStringLiteral("n"), UseProxy, ProxyPort, ProxyHost, ProxyUserName,
                   ProxyPassword};
}

void TfraWebUpdate::LoadSettings()
{
    try {
        const QString allow = ReadText(QStringLiteral("Allow"), QStringLiteral("?"));
        // Nothing to activate while no update address is set: the first start's questions wait for one.
        const bool noAddress = ReadText(QStringLiteral("UpdateURL"), QString()).trimmed().isEmpty();
        const bool firstStart = allow == QLatin1String("?") && !noAddress;
        if (allow == QLatin1String("?") && noAddress) {
            // Nothing is written here: FLoaded takes the same value below, so the destructor sees
            // no difference and the question can still come at a later start, once an address is
            // set.
            Allowed = false;
        } else if (!firstStart) {
            Allowed = allow == QLatin1String("y");
        } else if (Ask(Format(Tr("%s can automatically check if updates are available. Would you like to activate "
                                 "this service?"),
                              {ProductName}) +
                       QLatin1String("\n\n") + Tr("(Yes is recommended)"),
                       {mbYes, mbNo}) == mrYes) {
            Allowed = true;
            // Allowed is set first because this call saves all settings. The dialog and the reads
            // further down then find the "y" and the system's proxy already stored.
            TakeSystemProxy();
            if (Ask(Tr("You specified that you would like to check for updates automatically. If you use a proxy "
                       "server to connect to the internet, you can enter your proxy properties in the Web Update "
                       "dialog.") +
                        QLatin1String("\n\n") + Tr("Do you use a proxy server to connect to the internet?") +
                        QLatin1Char('\n') + Tr("(if not sure, contact your ISP or select No)"),
                    {mbYes, mbNo}) == mrYes) {
                if (DialogRunner())
                    DialogRunner()(this);
                else
                    RunSettingsDialog(this);
                // The dialog stores what the user set there (automatic checks switched off ...): that is kept.
                Allowed = ReadText(QStringLiteral("Allow"), QStringLiteral("y")) == QLatin1String("y");
            }
        } else {
            Allowed = false;
        }
        // Read after the questions so that the fields take over what TakeSystemProxy or the dialog
        // stored. The password comes last, as its key needs host, port and user name.
        UseProxy = ReadNumber(QStringLiteral("UseProxy"), 0) != 0;
        ProxyPort = ReadNumber(QStringLiteral("ProxyPort"), 0);
        ProxyHost = ReadText(QStringLiteral("ProxyHost"), QString());
        ProxyUserName = ReadText(QStringLiteral("ProxyUserName"), QString());
        ProxyPassword = ReadPassword();
        FLoaded = Current();
        // Stores a No as well, so the questions are not repeated at the next start.
        if (firstStart) WriteSettings(false);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the update settings could not be read:" << e.Message();
    }
}

QString TfraWebUpdate::ReadPassword()
{
    const QString key = ProxyPasswordKey(ProxyHost, ProxyPort, ProxyUserName);
    // A password of the older settings is moved to the secret store and leaves the file.
    const QString legacy = ReadText(QStringLiteral("ProxyPassword"), QString());
    if (!legacy.isEmpty()) {
        // The older entry is shifted text, and the negative amount turns it back. It goes ahead of
        // the run-only copy and the secret store.
        const QString password = ShiftString(legacy, -LegacyProxyPasswordShift);
        DeleteFromRegistry(Section, QStringLiteral("ProxyPassword"));
        ProxyPassword = password;
        StorePassword(password);
        return password;
    }
    // A copy exists here only when the last write for this key was refused, so it is newer than
    // whatever the store still holds.
    if (const auto found = RunOnlyPasswords().constFind(key); found != RunOnlyPasswords().constEnd()) return *found;
    try {
        return SecretStore()->ReadSecret(key).value_or(QString());
    } catch (const ESecretStoreError& e) {
        qCWarning(lcShell) << "the proxy password could not be read:" << e.Message();
        return QString();
    }
}

void TfraWebUpdate::StorePassword(const QString& Password)
{
    const QString key = ProxyPasswordKey(ProxyHost, ProxyPort, ProxyUserName);
    try {
        SecretStore()->WriteSecret(key, Password);
        // A leftover copy would hide the stored password from ReadPassword.
        RunOnlyPasswords().remove(key);
        FPasswordNotStored = false;
    } catch (const ESecretStoreError& e) {
        qCWarning(lcShell) << "the proxy password could not be stored:" << e.Message();
        // Even an empty password is kept, so that ReadPassword does not fall back to an older
        // secret. The flag is raised only when there is a password to lose.
        RunOnlyPasswords().insert(key, Password);
        FPasswordNotStored = !Password.isEmpty();
    }
}

void TfraWebUpdate::SaveSettings() { WriteSettings(false); }

void TfraWebUpdate::WriteSettings(bool OnlyChanged)
{
    const TStored now = Current();
    if (OnlyChanged && now == FLoaded) return;
    try {
        // The password's key contains these three values, so a port changed from 8080 to 3128
        // needs the same password stored again under the new key.
        const bool keyChanged = now.ProxyHost != FLoaded.ProxyHost || now.ProxyPort != FLoaded.ProxyPort ||
                                now.ProxyUserName != FLoaded.ProxyUserName;
        if (!OnlyChanged || now.Allow != FLoaded.Allow) WriteToRegistry(Section, QStringLiteral("Allow"), now.Allow);
        if (!OnlyChanged || now.UseProxy != FLoaded.UseProxy)
            WriteToRegistry(Section, QStringLiteral("UseProxy"), now.UseProxy);
        if (!OnlyChanged || now.ProxyPort != FLoaded.ProxyPort)
            WriteToRegistry(Section, QStringLiteral("ProxyPort"), now.ProxyPort);
        if (!OnlyChanged || now.ProxyHost != FLoaded.ProxyHost)
            WriteToRegistry(Section, QStringLiteral("ProxyHost"), now.ProxyHost);
        if (!OnlyChanged || now.ProxyUserName != FLoaded.ProxyUserName)
            WriteToRegistry(Section, QStringLiteral("ProxyUserName"), now.ProxyUserName);
        if (!OnlyChanged || keyChanged || now.ProxyPassword != FLoaded.ProxyPassword) StorePassword(now.ProxyPassword);
        // Reached only when no settings write threw. After a failure the old snapshot stays, and
        // the next call sees the differences again.
        FLoaded = now;
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the update settings could not be saved:" << e.Message();
    }
}

void TfraWebUpdate::TakeSystemProxy()
{
    // Overwrites the frame's own fields, unlike CheckForUpdates, which passes local copies.
    ReadProxySettingsFromWindows(UseProxy, ProxyHost, ProxyPort, ProxyUserName, ProxyPassword);
    SaveSettings();
}

void TfraWebUpdate::ShowStatus(const QString& Text)
{
    Panel1->setText(Text.isEmpty() ? QString() : QLatin1Char(' ') + Tr("web updates:") + QLatin1Char(' ') + Text);
}

void TfraWebUpdate::CheckForUpdates(bool Silent)
{
    if (Busy()) return;
    try {
        // Kept for WebUpdate1Finished, which must know whether message boxes are wanted.
        FSilent = Silent;
        // Switching automatic checks off stops silent checks only; one the user asks for still
        // runs.
        if (Silent && !Allowed) return;
        const QString base = ReadText(QStringLiteral("UpdateURL"), QString()).trimmed();
        if (base.isEmpty()) {
            if (!Silent) {
                ShowStatus(Tr("No update address is set."));
                Say(Tr("No update address is set."));
            }
            return;
        }
        const QUrl url = UpdateDescriptionUrl(base, VersionCode);
        // An empty result means the address was refused. The panel says so even in a silent check,
        // but the message box is left out.
        if (url.isEmpty()) {
            ShowStatus(Tr("The update address is not an https address."));
            if (!Silent) Say(Tr("The update address is not an https address."), {mbOK}, mtWarning);
            return;
        }
        // The system's proxy serves this check only; the stored entries stay as the user left them.
        bool useProxy = UseProxy;
        QString host = ProxyHost, user = ProxyUserName, password = ProxyPassword;
        int port = ProxyPort;
        // With no entry the default of 1 applies, so the frame's own proxy values count only after
        // another number has been stored.
        if (ReadNumber(QStringLiteral("AlwaysUseWindowsProxy"), 1) == 1)
            ReadProxySettingsFromWindows(useProxy, host, port, user, password);
        // NoProxy asks for a direct connection, whereas a default-constructed proxy would follow
        // the application's setting.
        QNetworkProxy proxy(QNetworkProxy::NoProxy);
        // An incomplete entry leads to a direct connection. The range check also keeps the cast
        // exact: 70000 would turn into 4464.
        if (useProxy && !host.isEmpty() && port >= 1 && port <= 65535)
            proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port), user, password);
        ShowStatus(Tr("Checking for updates..."));
        WebUpdate1->Start(url, VersionCode, proxy);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the update check could not start:" << e.Message();
    }
}

void TfraWebUpdate::WebUpdate1Finished(const TUpdateCheckResult& Result)
{
    ShowStatus(Result.Status);
    try {
        if (Result.Kind == TUpdateCheckResult::ucNewer) {
            const QString question = Format(
                Tr("There is a new version of %s available. Would you like to open its download page now?"),
                {ProductName});
            // The name carries VersionCode, so another version of the program asks under another
            // name. A check the user started puts the question directly.
            const TModalResult answer = FSilent ? AskOnce(QStringLiteral("WebUpdate") + VersionCode, question,
                                                          {mbOK, mbCancel}, 0)
                                                : Ask(question, {mbOK, mbCancel});
            if (answer == mrOk) OpenHTTPAddress(0, Result.Page.toString(QUrl::FullyEncoded));
        } else if (!FSilent) {
            Say(Result.Status, {mbOK}, Result.Kind == TUpdateCheckResult::ucFailed ? mtWarning : mtInformation);
        }
    } catch (const Exception& e) {
        qCWarning(lcShell) << "the update check's answer could not be shown:" << e.Message();
    }
    // Sent after the message boxes have closed, and also when showing the answer failed.
    emit CheckDone(Result);
}

}  // namespace brs
