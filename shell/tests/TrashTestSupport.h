// What the viewer's delete tests share: the desktop's trash moved to a folder of the test, and what
// trash-list (trash-cli) lists there.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace brs::test {

// XDG_DATA_HOME (where the home trash lies) at the given folder for the life of the scope.
class TDataHomeScope {
public:
    explicit TDataHomeScope(const QString& Folder) : FOld(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", Folder.toLocal8Bit());
    }
    ~TDataHomeScope() { qputenv("XDG_DATA_HOME", FOld); }
    TDataHomeScope(const TDataHomeScope&) = delete;
    TDataHomeScope& operator=(const TDataHomeScope&) = delete;

private:
    QByteArray FOld;
};

// What trash-list lists; the test fails when trash-cli is missing.
inline QString TrashList()
{
    QProcess list;
    list.start(QStringLiteral("trash-list"), {});
    EXPECT_TRUE(list.waitForFinished(30000)) << "trash-list (trash-cli) is needed";
    EXPECT_EQ(list.exitStatus(), QProcess::NormalExit);
    return QString::fromLocal8Bit(list.readAllStandardOutput());
}

}  // namespace brs::test
