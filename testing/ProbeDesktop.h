// A desktop of its own for a probe program that a test starts: GIO reads the desktop's registrations once a
// process, so each case runs the code that reads them in a process of its own. Scratch XDG folders:
// XDG_DATA_HOME with the desktop entries (and their type index, mimeinfo.cache, where a test writes one),
// XDG_CONFIG_HOME with mimeapps.list, and XDG_DATA_DIRS holding the system's MIME database only.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brs::test {

// Writes the bytes to Path, its folder made first.
inline void WriteTestFile(const QString& Path, const QByteArray& Bytes, bool Executable = false)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
    file.write(Bytes);
    file.close();
    if (Executable) file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A program path as a desktop entry's Exec line quotes it.
inline QByteArray ExecQuoted(const QString& Program)
{
    QString quoted = Program;
    for (const char* special : {"\\", "\"", "`", "$"}) quoted.replace(special, QStringLiteral("\\") + special);
    quoted.replace("\\", "\\\\");  // the key file's own escape
    return "\"" + quoted.toUtf8() + "\"";
}

// An application's desktop entry; MimeTypes as the MimeType key lists them ("image/jpeg;"), none when empty.
inline QByteArray DesktopEntry(const QString& Name, const QByteArray& Exec, const QByteArray& MimeTypes = {})
{
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + Name.toUtf8() + "\nExec=" + Exec + "\n";
    if (!MimeTypes.isEmpty()) entry += "MimeType=" + MimeTypes + "\n";
    return entry;
}

class TProbeDesktop {
public:
    TProbeDesktop()
    {
        EXPECT_TRUE(QFileInfo::exists(SystemMime + "/mime.cache"))
            << "the shared MIME database is missing: install shared-mime-info";
        for (const char* folder : {"data-home/applications", "config-home", "config-dirs", "data-dirs"})
            EXPECT_TRUE(QDir().mkpath(Path(QString::fromLatin1(folder))));
        EXPECT_TRUE(QFile::link(SystemMime, Path("data-dirs/mime")));
    }
    // A path in the scratch folder, which the test may use for its own files too.
    QString Path(const QString& Relative) const { return FRoot.filePath(Relative); }
    QString DataHome() const { return Path("data-home"); }
    // A file of the applications folder: a desktop entry by its id, or mimeinfo.cache.
    void AddApp(const QString& Id, const QByteArray& Entry) const
    {
        WriteTestFile(DataHome() + "/applications/" + Id, Entry);
    }
    void SetMimeApps(const QByteArray& Text) const { WriteTestFile(Path("config-home/mimeapps.list"), Text); }

    // The environment of a probe on this desktop: the system's without the session's desktop names, the XDG
    // folders (the configuration in ConfigHome below the scratch folder, made when it is missing), the
    // offscreen platform and the C locale; the argument recorder writes to RecorderOut when one is given.
    QProcessEnvironment Environment(const QString& ConfigHome = QStringLiteral("config-home"),
                                    const QString& RecorderOut = QString()) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_DESKTOP", "BRS_RECORDER_OUT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("XDG_DATA_HOME", DataHome());
        environment.insert("XDG_DATA_DIRS", Path("data-dirs"));
        environment.insert("XDG_CONFIG_HOME", Path(ConfigHome));
        environment.insert("XDG_CONFIG_DIRS", Path("config-dirs"));
        environment.insert("XDG_CACHE_HOME", Path("cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LC_ALL", "C.UTF-8");
        if (!RecorderOut.isEmpty()) environment.insert("BRS_RECORDER_OUT", RecorderOut);
        return environment;
    }

    struct TRun {
        int ExitCode = -1;
        QStringList Lines;  // the standard output's lines
    };
    // Runs the probe in Environment until it ends, however long a loaded machine makes it take: the suite's
    // own time limit ends a probe that never does. Its error output goes to the test's.
    static TRun Run(const QString& Probe, const QStringList& Arguments, const QProcessEnvironment& Environment)
    {
        QProcess probe;
        probe.setProcessEnvironment(Environment);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(Probe, Arguments);
        EXPECT_TRUE(probe.waitForFinished(-1)) << Arguments.join(' ').toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << Arguments.join(' ').toStdString();
        TRun run{probe.exitCode(), QString::fromUtf8(probe.readAllStandardOutput()).split('\n')};
        if (!run.Lines.isEmpty() && run.Lines.back().isEmpty()) run.Lines.removeLast();
        return run;
    }

private:
    const QString SystemMime = QStringLiteral("/usr/share/mime");
    QTemporaryDir FRoot;
};

}  // namespace brs::test
