// What the disc burning tests share: a private folder with file pseudo-drives, generated source files, and
// xorriso (a test fails when it is missing) to list and extract the images written.
#pragma once

#include "shell/uDiscBurner.h"

#include "ShellTestSupport.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs::test {

class BurnerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TDiscBurner::ClearPseudoDrives();
    }
    void TearDown() override { TDiscBurner::ClearPseudoDrives(); }

    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // A file of Size bytes whose content depends on Seed; its folders are made.
    QString MakeFile(const QString& Name, int64_t Size, int Seed = 1) const
    {
        const QString path = Path(Name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(65536, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = char((i * 31 + Seed * 17 + i / 251) & 0xFF);
        for (int64_t left = Size; left > 0; left -= block.size()) file.write(block.constData(), std::min<int64_t>(left, block.size()));
        return path;
    }

    // xorriso's run with the arguments; its standard output.
    static QString Xorriso(const QStringList& Arguments, int* ExitCode = nullptr)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xorriso"));
        EXPECT_FALSE(program.isEmpty()) << "xorriso is missing";
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(program, Arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        if (ExitCode) *ExitCode = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The files of an image as xorriso lists them ("/folder/name", sorted).
    static QStringList ImageFiles(const QString& Image)
    {
        const QString out = Xorriso({QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-indev"),
                                     Image, QStringLiteral("-find"), QStringLiteral("/"), QStringLiteral("-type"),
                                     QStringLiteral("f")});
        QStringList files;
        for (QString line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            line = line.trimmed();
            if (line.startsWith(QLatin1Char('\'')) && line.endsWith(QLatin1Char('\''))) line = line.mid(1, line.size() - 2);
            files << line.replace(QLatin1String("'\"'\"'"), QLatin1String("'"));
        }
        files.sort();
        return files;
    }

    // The image's volume id.
    static QString VolumeId(const QString& Image)
    {
        const QString out = Xorriso({QStringLiteral("-indev"), Image, QStringLiteral("-pvd_info")});
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Volume Id"))) return line.section(QLatin1Char(':'), 1).trimmed();
        return QString();
    }

    // Extracts the whole image into Target.
    static bool Extract(const QString& Image, const QString& Target)
    {
        int code = -1;
        Xorriso({QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), Image,
                 QStringLiteral("-extract"), QStringLiteral("/"), Target}, &code);
        return code == 0;
    }

    static QByteArray Content(const QString& FileName)
    {
        QFile file(FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
};

}  // namespace brs::test
