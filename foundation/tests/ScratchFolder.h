// A temporary folder for tests of file routines: paths inside it, files made with content (and their
// missing folders), files read back, and the folder's entries.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {

class TScratchFolder {
public:
    QString Root() const { return FTemp.path(); }
    // A name inside the folder (an absolute name stays as it is).
    QString Path(const QString& name) const { return QDir(FTemp.path()).filePath(name); }
    QString Make(const QString& name, const QByteArray& bytes = "data") const
    {
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(bytes);
        return Path(name);
    }
    // The file's bytes, or "<missing>".
    QByteArray Read(const QString& name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList Entries(const QString& folder = {}) const
    {
        return QDir(Path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir FTemp;
};

}  // namespace brs
