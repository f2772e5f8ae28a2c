/*
 * Checks helpers that deal with the desktop, other programs and the machine. Openings are caught
 * by a recorder, so no browser or mail program starts, while command lines are tried with real
 * child processes that report back through files. Where the system itself knows the answer, as for
 * the user name or memory, it is asked separately and the two are compared. Several tests change
 * state of the whole process, such as PATH, the opener or the message dialogs; scope objects put
 * it back when they end, so they must live as long as the calls they cover.
 */
#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_Shell.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "testing/TestPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <QSet>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brs {
namespace {

// Records what would be opened and answers as told, for the life of the scope.
class TRecordingOpener {
public:
    // SetUrlOpener returns the opener it replaces, which is kept for the destructor. The function
    // captures this, so the object must stay in place while installed. Opened is declared before
    // FPrevious and therefore already exists when the function goes in.
    explicit TRecordingOpener(bool answer = true)
        : FPrevious(SetUrlOpener([this, answer](const QUrl& url) { Opened << url.toString(); return answer; }))
    {
    }
    ~TRecordingOpener() { SetUrlOpener(FPrevious); }
    // Holds the text of the QUrl, not the caller's: QUrl turns scheme and host into lower case.
    QStringList Opened;

private:
    TUrlOpener FPrevious;
};

TEST(ShellFolders, TempHasAFinalSeparatorAndWindowsFoldersAreEmpty)
{
    EXPECT_EQ(WindowsTempDir(), QDir::tempPath() + "/");
    EXPECT_EQ(WindowsDir(), QString());
    EXPECT_EQ(WindowsSystemDir(), QString());
    EXPECT_EQ(WindowsMyPicturesDir(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

TEST(ShellFolders, SendToIsTheProgramsOwnFolderMadeEmptyOnFirstUse)
{
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velkin/BRS/SendTo";
    // Removing the folder makes the next call go through its first use, even if an earlier run
    // left it behind.
    QDir(expected).removeRecursively();
    EXPECT_EQ(WindowsSendToDir(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // Hidden entries count as content here, and NoDotAndDotDot is needed because "." and ".."
    // would otherwise make every folder look filled.
    EXPECT_TRUE(QDir(expected).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // A user's entry stays where it is.
    QFile entry(expected + "/mail.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_EQ(WindowsSendToDir(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected + "/mail.desktop"));
}

TEST(ShellOpen, OpenHTTPAddressOpensWebAddressesOnly)
{
    struct Case { const char* address; int result; const char* opened; };
    const Case cases[] = {
        {"www.example.com/page", ShellExecuteOK, "http://www.example.com/page"},
        {"HTTP://Example.com/a", ShellExecuteOK, "http://example.com/a"},
        {"hTTps://example.org", ShellExecuteOK, "https://example.org"},
        {"localhost:8080/x", ShellExecuteOK, "http://localhost:8080/x"},   // a port is no scheme
        {"mailto:someone@example.com", SE_ERR_NOASSOC, nullptr},
        {"javascript:alert(1)", SE_ERR_NOASSOC, nullptr},
        {"file:///etc/passwd", SE_ERR_NOASSOC, nullptr},
        {"ftp://example.com", SE_ERR_NOASSOC, nullptr},
        {"", SE_ERR_NOASSOC, nullptr},
    };
    for (const Case& c : cases) {
        TRecordingOpener opener;
        EXPECT_EQ(OpenHTTPAddress(0, QString::fromUtf8(c.address)), c.result) << c.address;
        // With no expected address the list must be empty, which shows that the refusal comes
        // before the opener is called.
        EXPECT_EQ(opener.Opened, c.opened ? QStringList{QString::fromUtf8(c.opened)} : QStringList()) << c.address;
    }
    // An opener that fails gives the same code as an address that is refused, so the caller cannot
    // tell the two apart.
    TRecordingOpener refusing(false);
    EXPECT_EQ(OpenHTTPAddress(0, QStringLiteral("example.com")), SE_ERR_NOASSOC);
}

TEST(ShellOpen, OpenMailAddressOpensAPlainAddressOnly)
{
    struct Case { const char* address; int result; const char* opened; };
    // Blanks around the address are trimmed, but one inside refuses it, and so does a second @. A
    // "?" would begin extra mail fields such as subject and body. A ready "mailto:" is refused as
    // well, since the helper adds it itself.
    const Case cases[] = {
        {"contact@brisval.example.org", ShellExecuteOK, "mailto:contact@brisval.example.org"},
        {"  a.b@example.com ", ShellExecuteOK, "mailto:a.b@example.com"},
        {"a@example.com?subject=x&body=y", SE_ERR_NOASSOC, nullptr},
        {"a@b@example.com", SE_ERR_NOASSOC, nullptr},
        {"a b@example.com", SE_ERR_NOASSOC, nullptr},
        {"mailto:a@example.com", SE_ERR_NOASSOC, nullptr},
        {"example.com", SE_ERR_NOASSOC, nullptr},
        {"", SE_ERR_NOASSOC, nullptr},
    };
    for (const Case& c : cases) {
        TRecordingOpener opener;
        EXPECT_EQ(OpenMailAddress(0, QString::fromUtf8(c.address)), c.result) << c.address;
        EXPECT_EQ(opener.Opened, c.opened ? QStringList{QString::fromUtf8(c.opened)} : QStringList()) << c.address;
    }
}

TEST(ShellOpen, ShellDoExecuteOpensExistingFilesAndWebAddresses)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    TRecordingOpener opener;
    EXPECT_EQ(ShellDoExecute(0, file), ShellExecuteOK);
    EXPECT_EQ(ShellDoExecute(0, dir.filePath("missing.txt")), SE_ERR_FNF);
    EXPECT_EQ(ShellDoExecute(0, QString()), SE_ERR_FNF);
    EXPECT_EQ(ShellDoExecute(0, QStringLiteral("https://example.com")), ShellExecuteOK);
    // Exactly two entries: the missing file and the empty name were turned away without reaching
    // the opener.
    EXPECT_EQ(opener.Opened, (QStringList{QUrl::fromLocalFile(file).toString(), "https://example.com"}));
}

// A folder put in front of PATH for the life of the scope.
class TPathScope {
public:
    // FSaved is filled before the body changes PATH. With only set, the old folders are left out
    // altogether, so programs outside the given folder are not found.
    explicit TPathScope(const QString& folder, bool only = false) : FSaved(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toLocal8Bit() : folder.toLocal8Bit() + ':' + FSaved);
    }
    ~TPathScope() { qputenv("PATH", FSaved); }

private:
    QByteArray FSaved;
};

// A failed ASSERT_TRUE leaves just this function, and the calling test goes on. The file is closed
// on return, which matters for scripts: Linux refuses to run a file that is still open for
// writing.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

TEST(ShellOpen, GetDefaultBrowserFollowsTheDesktopEntry)
{
    QTemporaryDir bin;
    // GetDefaultBrowser is meant to find this script before any installed xdg-settings and to read
    // the entry's name from its output.
    WriteFile(bin.filePath("xdg-settings"), "#!/bin/sh\necho testbrowser.desktop\n", true);
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // The Exec line in the action group must be skipped, so "false" is a wrong answer. Of the
    // right line just the first word counts, and it is looked up on PATH to give a full path.
    WriteFile(apps + "/testbrowser.desktop",
              "[Desktop Entry]\nName=Test\n[Desktop Action new]\nExec=false\n"
              "[Desktop Entry]\nType=Application\nExec=sh -c true %u\n");
    {
        TPathScope path(bin.path());
        EXPECT_EQ(GetDefaultBrowser(), QStandardPaths::findExecutable("sh"));
    }
    QTemporaryDir empty;
    // The desktop entry still exists at this point, so the empty result comes from xdg-settings
    // being out of reach.
    TPathScope nothing(empty.path(), true);
    EXPECT_EQ(GetDefaultBrowser(), QString());
    // The entry lies outside the temporary folders, so nothing else removes it.
    QFile::remove(apps + "/testbrowser.desktop");
}

TEST(ShellPrograms, SplitCommandLineGroupsQuotedWords)
{
    // Quotes keep words together and are dropped. No shell takes part, so the semicolon in the
    // next case is an ordinary character of its word.
    EXPECT_EQ(SplitCommandLine(R"(convert "my photo.jpg" out.png)"), (QStringList{"convert", "my photo.jpg", "out.png"}));
    EXPECT_EQ(SplitCommandLine("a; rm -rf x"), (QStringList{"a;", "rm", "-rf", "x"}));
    EXPECT_EQ(SplitCommandLine("  "), QStringList());
}

TEST(ShellPrograms, QuotedArgumentsComeBackWholeFromSplitCommandLine)
{
    // These are the awkward places for quoting: quotes inside, at the start, at the end and alone,
    // a tab, and characters that a shell would expand.
    const QStringList arguments = {"plain", "two words", R"(it's "quoted")", R"("leading)", R"(trailing")",
                                   R"(""")", "$(x) * ; |", "tab\there"};
    for (const QString& argument : arguments)
        EXPECT_EQ(SplitCommandLine(QuoteCommandArgument(argument)), QStringList{argument}) << argument.toStdString();
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), arguments);
    // Every argument is quoted here, including the program's path, which has no blank in it.
    EXPECT_EQ(JoinCommandLine({"/usr/bin/viewer", "my photo.jpg"}), R"("/usr/bin/viewer" "my photo.jpg")");
}

TEST(ShellPrograms, RunAppWithArgumentsPassesEachArgumentAsItStands)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args");
    // If a shell or a second split came between, the blanks, quotes, $(x) and * would be changed.
    // The "%1" passed after it must likewise arrive without being filled in.
    const QString odd = R"(a b 'c' "d" $(x) *)";
    // The child writes its working folder and its arguments, one a line, then renames the file into place.
    RunApp(QStringList{"sh", "-c", R"(pwd > "$0.tmp"; printf '%s\n' "$@" >> "$0.tmp"; mv "$0.tmp" "$0")", out, odd,
                       "%1"},
           1, dir.path());
    // RunApp does not wait, so the test looks for the file for up to 3000 * 10 ms = 30 s. The
    // rename puts the finished file in place in one step, so once it exists it is complete.
    for (int i = 0; i < 3000 && !QFileInfo::exists(out); ++i) QThread::msleep(10);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QDir(dir.path()).canonicalPath() + "\n" + odd + "\n%1\n");
}

TEST(ShellPrograms, RunAppSaysWhenAProgramCannotStart)
{
    // While the scope lives, messages go to this object, which keeps them in the order of the
    // calls.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    RunApp(QStringLiteral("/nonexistent/program --flag"), 1);
    RunAppAndWait(QStringLiteral("/nonexistent/other"), 1);
    RunApp(QString(), 1);
    RunApp(QStringList{"/nonexistent/program", "my photo.jpg"}, 1);
    RunApp(QStringList(), 1);
    // Five calls, five messages: an empty command, as text or as list, is reported too and not
    // passed over.
    ASSERT_EQ(dialogs.Requests.size(), 5u);
    EXPECT_EQ(dialogs.Requests[0].Message, "Could not launch /nonexistent/program --flag!");
    EXPECT_EQ(dialogs.Requests[1].Message, "Could not launch /nonexistent/other!");
    // A command given as a list is shown in the quoted form of JoinCommandLine, one given as text
    // just as it was written.
    EXPECT_EQ(dialogs.Requests[3].Message, R"(Could not launch "/nonexistent/program" "my photo.jpg"!)");
}

TEST(ShellPrograms, RunAppAndWaitWaitsForAProgramInItsOwnGroup)
{
    QTemporaryDir dir;
    // In the command below $$ is the process number of the shell itself, so the group written is
    // that of the program RunAppAndWait started, not that of cut.
    const QString out = dir.filePath("group");
    // The child writes its process group (field 5 of /proc/self/stat) and only then ends.
    RunAppAndWait(QStringLiteral("sh -c \"sleep 0.2; cut -d' ' -f5 /proc/$$/stat > '%1'\"").arg(out), 1);
    // There is no polling here: the file can be read at once because the call returned after the
    // child had ended. The child's 0.2 s sleep would expose an early return.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const int group = f.readAll().trimmed().toInt();
    EXPECT_GT(group, 0);
    // In a group of its own the child does not get signals meant for this program's group, such as
    // Ctrl+C in a terminal.
    EXPECT_NE(group, int(::getpgrp()));
}

TEST(ShellSystem, NamesAndMemoryOfThisMachine)
{
    QProcess id;
    id.start("id", {"-un"});
    ASSERT_TRUE(id.waitForFinished());
    const QString user = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    // A name of more than 21 characters is not cut but replaced by "anonymous".
    EXPECT_EQ(GetOSUserName(), user.size() <= 21 ? user : QStringLiteral("anonymous"));
    EXPECT_FALSE(GetLocalMachineName().contains('.'));

    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    // The first line reads like "MemTotal: 16384 kB"; the text after the colon is taken, then its
    // first word.
    const QString total = QString::fromLatin1(meminfo.readLine()).section(':', 1).trimmed().section(' ', 0, 0);
    // The result has 32 bits, so a machine with 4 GiB or more reports the largest value,
    // 4,294,967,295, instead of a wrapped one.
    EXPECT_EQ(GetTotalMemory(), uint32_t(std::min<qulonglong>(total.toULongLong() * 1024, 0xFFFFFFFFull)));
    EXPECT_EQ(GetStartButton(), 0u);
}

TEST(ShellSystem, NewGUIDsAreNewRegistryFormGUIDs)
{
    const QString a = NewGUID(), b = NewGUID();
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(ShellSystem, GUIDsOfManyThreadsAndOfAForkedChildAreVersion4AndNeverRepeat)
{
    // Four threads, each drawing from a generator of its own, and a child forked after the parent drew (its
    // generator must not go on with the parent's sequence).
    constexpr int PerThread = 25000;
    // Each thread fills a list of its own, so no lock is needed. The threads hold references into
    // this vector, which is why it has its four elements from the start and grows only after all
    // are joined.
    std::vector<QStringList> drawn(4);
    {
        std::vector<std::thread> threads;
        for (QStringList& list : drawn)
            threads.emplace_back([&list] {
                for (int i = 0; i < PerThread; ++i) list << NewGUID();
            });
        for (std::thread& t : threads) t.join();
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The threads are joined before this point. A fork copies just the calling thread, and a lock
    // held by another would stay locked in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        for (int i = 0; i < 1000; ++i) {
            const QByteArray text = NewGUID().toLatin1();
            // _exit ends the child at once, without running exit handlers or returning into
            // GoogleTest, which would otherwise go on running tests in two processes.
            if (::write(pipeEnds[1], text.constData(), size_t(text.size())) != text.size()) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // Drawn after the fork, so a generator state copied into the child would show up as the same
    // GUIDs in both lists.
    QStringList parent;
    for (int i = 0; i < 1000; ++i) parent << NewGUID();
    QByteArray fromChild;
    char buffer[4096];
    // read returns 0 once no write end is open, so the parent had to close its own first or this
    // loop would wait without end.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) fromChild.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    // The wait comes after the pipe has been emptied; the other way round, a child blocked on a
    // full pipe and a waiting parent would hold each other up.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A GUID has 32 hex digits, 4 hyphens and 2 braces, 38 characters, so the stream can be cut at
    // fixed steps.
    ASSERT_EQ(fromChild.size(), 1000 * 38);
    drawn.push_back(parent);
    QStringList children;
    for (int i = 0; i < 1000; ++i) children << QString::fromLatin1(fromChild.mid(i * 38, 38));
    drawn.push_back(children);

    // The 4 is the version, and the 8, 9, A or B that opens the fourth group is the variant.
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    QSet<QString> seen;
    int all = 0;
    for (const QStringList& list : drawn)
        for (const QString& guid : list) {
            ASSERT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
            seen.insert(guid);
            ++all;
        }
    // 4 * 25,000 + 2 * 1,000 = 102,000 GUIDs. The set keeps equal ones once, so a single repeat
    // makes it smaller than the count.
    EXPECT_EQ(seen.size(), all);
}

TEST(ShellSystem, HeapStatusCountsAllocatedBytes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no malloc statistics";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's allocator keeps no malloc statistics";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // GCC defines macros for its sanitizers, Clang answers through __has_feature. The inner #if
    // stands on its own because a compiler without __has_feature could not parse the call.
    GTEST_SKIP() << "the address sanitizer's allocator keeps no malloc statistics";
#endif
#endif
    THeapStatus& heap = HeapStatus();
    // The figures below count from this mark, so memory taken earlier does not enter into them.
    heap.mark();
    const std::unique_ptr<char[]> block(new char[1536]);
    // C++ allows a compiler to leave out an allocation that has no use, so the block is written
    // to.
    block[0] = 1;
    EXPECT_EQ(heap.getKb(), 2);  // 1.5 and the allocator's few bytes of bookkeeping
    EXPECT_GE(heap.getB(), 1536);
    // 1536 bytes are about 0.0015 MB, which rounds to 0.
    EXPECT_EQ(heap.getMb(), 0);
}

TEST(FileVersion, OnlyThisProgramHasAVersion)
{
    const TFileVersion own = GetFileVersion(QCoreApplication::applicationFilePath());
    // The running test program stands for the program itself, so both ways of asking for the
    // version must agree.
    EXPECT_EQ(FileVersionText(own), ProgramVersionText());
    // The project's version, missing parts 0.
    QStringList parts = QStringLiteral(BRS_TEST_PROGRAM_VERSION).split('.');
    while (parts.size() < 4) parts << "0";
    EXPECT_EQ(own, (TFileVersion{uint16_t(parts[0].toUInt()), uint16_t(parts[1].toUInt()), uint16_t(parts[2].toUInt()),
                                 uint16_t(parts[3].toUInt())}));
    // A file that exists but is another program gives the same all-zero version as a missing one.
    EXPECT_EQ(GetFileVersion("/bin/sh"), TFileVersion{});
    EXPECT_EQ(GetFileVersion("/nonexistent"), TFileVersion{});
    // The fourth part is left out when it is 0 and shown otherwise.
    EXPECT_EQ(FileVersionText({5, 1, 2, 0}), "5.1.2");
    EXPECT_EQ(FileVersionText({5, 1, 2, 7}), "5.1.2.7");
}

}  // namespace
}  // namespace brs
