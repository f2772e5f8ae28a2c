// Runs the peer tools tests check our files with (exiftool, ImageMagick, exiv2, tiffinfo, ...). A missing tool
// fails the test: it never passes silently.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace brs::test {

// The peer's standard output. The test fails when the program is missing, does not end within TimeoutMs, or
// exits with an error (its error output goes into the failure).
inline QByteArray RunPeerTool(const QString& Program, const QStringList& Arguments, int TimeoutMs = 120000)
{
    const QString exe = QStandardPaths::findExecutable(Program);
    EXPECT_FALSE(exe.isEmpty()) << Program.toStdString()
                                << " is needed by this test and is missing (see scripts/packages.txt)";
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, Arguments);
    EXPECT_TRUE(p.waitForFinished(TimeoutMs)) << Program.toStdString() << " did not finish";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << Program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << Program.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The peer's standard output as text, without leading and trailing white space.
inline QString PeerToolText(const QString& Program, const QStringList& Arguments)
{
    return QString::fromUtf8(RunPeerTool(Program, Arguments)).trimmed();
}

}  // namespace brs::test
