// The shared test main gives each test a temporary folder of its own inside the run's: empty when the test
// starts, another one for the next test, and the run's folder named by the environment the children of a
// test inherit.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

QString FirstFolder;

void ExpectOwnEmptyFolder()
{
    const QString temp = QDir::tempPath();
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("test-"))) << temp.toStdString();
    EXPECT_TRUE(QFileInfo(QFileInfo(temp).path()).fileName().startsWith(QStringLiteral("brs-test-run-")))
        << temp.toStdString();
    EXPECT_EQ(qEnvironmentVariable("TMPDIR"), temp);
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << temp.toStdString();
}

// Whichever of the two runs first, the other one sees another folder.
TEST(TestTempFolder, EachTestStartsInAnEmptyFolderOfItsOwn)
{
    ExpectOwnEmptyFolder();
    if (FirstFolder.isEmpty()) FirstFolder = QDir::tempPath();
    else EXPECT_NE(FirstFolder, QDir::tempPath());
}

TEST(TestTempFolder, TheNextTestStartsInAnotherEmptyFolder)
{
    ExpectOwnEmptyFolder();
    if (FirstFolder.isEmpty()) FirstFolder = QDir::tempPath();
    else EXPECT_NE(FirstFolder, QDir::tempPath());
    // QTemporaryDir and the programs a test starts use the test's folder.
    const QTemporaryDir dir;
    EXPECT_EQ(QFileInfo(dir.path()).path(), QDir::tempPath());
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$TMPDIR\"")});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardOutput()), QDir::tempPath());
}

}  // namespace
}  // namespace brs
