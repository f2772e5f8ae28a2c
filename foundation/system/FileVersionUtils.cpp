/*
 * Answers version questions from four numbers compiled into the program, comparing paths instead
 * of reading the file asked about.
 */
#include "FileVersionUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifndef BRS_VERSION_MAJOR
#error "The build compiles the program's version in (BRS_VERSION_MAJOR ... BRS_VERSION_BUILD)"
#endif

namespace brs {

namespace {

// Brace initialisation makes a number above 65535 a compile error instead of cutting it to 16
// bits.
constexpr TFileVersion ProgramVersion{BRS_VERSION_MAJOR, BRS_VERSION_MINOR, BRS_VERSION_RELEASE, BRS_VERSION_BUILD};

bool IsRunningExecutable(const QString& fileName)
{
    if (!QCoreApplication::instance() || fileName.isEmpty()) return false;
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Links are resolved on both sides, so a link to the executable matches. A missing file's
    // canonical path is empty, hence the check: two empty paths must not count as equal.
    return !own.isEmpty() && QFileInfo(fileName).canonicalFilePath() == own;
}

}  // namespace

TFileVersion GetFileVersion(const QString& FileName)
{
    return IsRunningExecutable(FileName) ? ProgramVersion : TFileVersion{};
}

QString FileVersionText(const TFileVersion& Version)
{
    QString text = QStringLiteral("%1.%2.%3").arg(Version.Major).arg(Version.Minor).arg(Version.Release);
    if (Version.Build != 0) text += QLatin1Char('.') + QString::number(Version.Build);
    return text;
}

QString ProgramVersionText() { return FileVersionText(ProgramVersion); }

QString ProgramTitle() { return QStringLiteral("Brisval - Image Batch Processor"); }

}  // namespace brs
