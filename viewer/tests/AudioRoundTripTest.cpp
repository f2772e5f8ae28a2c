// Recording and playback through Qt Multimedia on a real sound server: the test starts PulseAudio of its own
// (private runtime folder, a null sink whose monitor, remapped, is the default source) and runs the round-trip
// program against it, so a tone played is recorded, and the recording played back is recorded again. The
// server (packages pulseaudio and pulseaudio-utils, scripts/packages.txt) must be installed: without it the
// test fails.
#include "model/tests/WaveTestSupport.h"

#include "model/uWaveFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

class TPulseServer {
public:
    explicit TPulseServer(const QString& Folder) : FFolder(Folder)
    {
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert(QStringLiteral("HOME"), Folder);
        FEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder);
        FEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder + QStringLiteral("/config"));
        FEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Folder + QStringLiteral("/pulse"));
        FEnvironment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
        FEnvironment.remove(QStringLiteral("PULSE_SINK"));
        FEnvironment.remove(QStringLiteral("PULSE_SOURCE"));
        FServer.setProcessEnvironment(FEnvironment);
        FServer.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~TPulseServer()
    {
        if (FServer.state() == QProcess::NotRunning) return;
        FServer.terminate();
        if (!FServer.waitForFinished(5000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
    QString Socket() const { return FFolder + QStringLiteral("/native"); }
    const QProcessEnvironment& Environment() const { return FEnvironment; }

    // Starts the server (not as a daemon: this object owns it) and waits until it answers.
    bool Start(QString& Log)
    {
        FServer.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                       QStringLiteral("--load=module-null-sink sink_name=brs_null"),
                       // Qt lists no monitor sources: the monitor is offered again as a source of its own.
                       QStringLiteral("--load=module-remap-source master=brs_null.monitor source_name=brs_microphone"),
                       QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + Socket(),
                       QStringLiteral("--log-target=stderr")});
        if (!FServer.waitForStarted(10000)) {
            Log = QStringLiteral("pulseaudio is missing (Debian package pulseaudio)");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (FServer.state() == QProcess::NotRunning) break;
            if (Pactl({QStringLiteral("set-default-source"), QStringLiteral("brs_microphone")}, Log) &&
                Pactl({QStringLiteral("set-default-sink"), QStringLiteral("brs_null")}, Log))
                return true;
            QThread::msleep(100);
        }
        Log += QString::fromLocal8Bit(FServer.readAll());
        return false;
    }
    bool Pactl(const QStringList& Arguments, QString& Log)
    {
        QProcess pactl;
        pactl.setProcessEnvironment(FEnvironment);
        pactl.start(QStringLiteral("pactl"), Arguments);
        if (!pactl.waitForStarted(10000)) {
            Log = QStringLiteral("pactl is missing (Debian package pulseaudio-utils)");
            return false;
        }
        pactl.waitForFinished(10000);
        Log = QString::fromLocal8Bit(pactl.readAllStandardError());
        return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

private:
    QString FFolder;
    QProcessEnvironment FEnvironment;
    QProcess FServer;
};

TEST(AudioRoundTrip, RecordsATonePlayedOnTheNullSinkAndPlaysTheRecordingBack)
{
    // A short folder: the socket's path must fit a socket address.
    QTemporaryDir folder(QStringLiteral("/tmp/brs-pulse-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    TPulseServer server(folder.path());
    QString log;
    ASSERT_TRUE(server.Start(log)) << log.toStdString();

    const QString recording = folder.filePath(QStringLiteral("recording.wav"));
    QProcess program;
    QProcessEnvironment environment = server.Environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRS_VIEWER_AUDIO_PROGRAM), {recording, QStringLiteral("1000")});
    ASSERT_TRUE(program.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    ASSERT_EQ(program.exitCode(), 0) << output.toStdString() << program.readAllStandardError().toStdString();

    // "recorded <bytes> <peak dB>" and "replayed <milliseconds> <peak dB>".
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    const QStringList recorded = lines[0].split(' ');
    const QStringList replayed = lines[1].split(' ');
    ASSERT_EQ(recorded.size(), 3);
    ASSERT_EQ(replayed.size(), 3);
    const qint64 bytes = recorded[1].toLongLong();
    EXPECT_GE(bytes, 44100);                    // a second of 16-bit mono at 22050 Hz at least
    EXPECT_GT(recorded[2].toDouble(), -20.0);   // the tone (at -6 dB) came through, not silence
    EXPECT_GE(replayed[1].toLongLong(), 500);   // the player waited for the sound (a second long)
    EXPECT_GT(replayed[2].toDouble(), -20.0);   // and it was heard on the sink

    EXPECT_EQ(Soxi(QStringLiteral("-c"), recording), "1");
    EXPECT_EQ(Soxi(QStringLiteral("-r"), recording), "22050");
    EXPECT_EQ(Soxi(QStringLiteral("-b"), recording), "16");
    EXPECT_EQ(Soxi(QStringLiteral("-s"), recording), QString::number(bytes / 2));
    EXPECT_TRUE(ExifSoftware(recording).startsWith(QStringLiteral("Brisval")));
}

}  // namespace
}  // namespace brs::test
