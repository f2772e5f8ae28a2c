// What the catalogue crash tests share: brs_app_catalog_probe started in a mode, its printed lines read as
// they come, and the probe killed with SIGKILL mid-way.
#pragma once

#include "model/tests/ExifTestSupport.h"

#include "testing/KillChild.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <signal.h>

namespace brs::test {

// Folder made and filled with Count small JPEG files p0000.jpg, p0001.jpg ... for the probe to work through;
// a file that cannot be written fails the test (check HasFailure()).
inline void WriteProbePictures(const QString& Folder, int Count)
{
    QDir().mkpath(Folder);
    const QByteArray jpeg = JpegBytes(8, 8);
    for (int i = 0; i < Count; ++i) {
        QFile file(Folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            ADD_FAILURE() << "could not write " << file.fileName().toStdString();
            return;
        }
    }
}

// Starts the probe with Args and kills it once it printed Lines lines, wherever it is then. Returns every line
// it printed, those still in the pipe after the kill included (it wrote them before). A probe that does not
// start, or ends by itself before the kill, fails the test (check HasFailure()).
inline QStringList RunCatalogProbeKilledAfter(const QStringList& Args, int Lines, QString* Errors = nullptr)
{
    QProcess child;
    child.start(QStringLiteral(BRS_APP_CATALOG_PROBE), Args);
    if (!child.waitForStarted(10000)) {
        ADD_FAILURE() << "the catalogue probe did not start";
        return {};
    }
    QStringList lines;
    QByteArray pending;
    const auto take = [&] {
        pending += child.readAllStandardOutput();
        while (pending.contains('\n')) {
            const int end = int(pending.indexOf('\n'));
            lines << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
        }
    };
    while (lines.size() < Lines && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        take();
    }
    if (child.state() != QProcess::Running) {
        ADD_FAILURE() << "the probe ended before it was killed, exit " << child.exitCode() << ": "
                      << child.readAllStandardError().toStdString();
        return lines;
    }
    KillChild(child);
    child.waitForFinished(10000);
    take();
    if (Errors) *Errors = QString::fromUtf8(child.readAllStandardError());
    return lines;
}

}  // namespace brs::test
