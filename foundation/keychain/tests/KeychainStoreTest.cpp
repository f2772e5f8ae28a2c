// The keyring store against a real Secret Service: a private session bus with an unlocked keyring
// (dbus-run-session and gnome-keyring-daemon), in which the probe program writes, reads and removes a
// secret. Skipped with the reason when that session cannot start here.
#include "foundation/keychain/KeychainSecretStore.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KeychainStore, ASecretRoundTripsThroughTheSecretService)
{
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing: install dbus-daemon and gnome-keyring";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess session;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    session.setProcessEnvironment(env);
    // The keyring daemon prints its variables; the probe runs once it is unlocked. Exit 3: no keyring.
    const QString script = QStringLiteral(
        "printf 'test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3; "
        "\"$0\"");
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                   QStringLiteral(BRS_KEYCHAIN_PROBE)});
    ASSERT_TRUE(session.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(session.readAllStandardError());
    if (session.exitStatus() != QProcess::NormalExit || session.exitCode() == 3 || session.exitCode() == 2)
        GTEST_SKIP() << "no Secret Service session could be started here (exit " << session.exitCode()
                     << "): " << errors.toStdString();
    EXPECT_EQ(session.exitCode(), 0) << errors.toStdString();
}

// While the store waits for the keyring, a click meant for a window of the program is dropped: it neither
// reaches the window during the wait nor afterwards. The wait runs whether or not a keyring answers here
// (without a Secret Service the job ends with an error, after the event loop ran).
TEST(KeychainStore, InputDuringTheWaitIsDroppedNotReplayed)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &window);
    button->resize(120, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    bool waiting = false, clickedDuringWait = false;
    QTimer::singleShot(0, [&] {
        clickedDuringWait = waiting;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    });
    brs::TKeychainSecretStore store(QStringLiteral("Brisval gate test"));
    waiting = true;
    try {
        (void)store.ReadSecret(QStringLiteral("no such key"));
    } catch (const brs::ESecretStoreError&) {
        // no keyring here: the wait ran all the same
    }
    waiting = false;
    QTest::qWait(50);
    ASSERT_TRUE(clickedDuringWait) << "the store returned without waiting in the event loop";
    EXPECT_EQ(clicks, 0) << "the click reached the window";

    // Outside the wait the same click goes through.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 1);
}
