// Shared main() of every test executable: a QApplication on the offscreen platform (so widgets, fonts and
// queued deliveries work headless) and private XDG folders, so tests never touch the user's settings. A
// fault a fuzz-input sample finds is the running test's failure (fuzz targets abort on it instead). Every
// test works in a temporary folder of its own (TMPDIR), all of them removed when the run ends.
#include "foundation/tests/SampleFault.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

#include "testing/TsanOptions.h"

#ifdef BRS_TSAN_SUPPRESSIONS

// QProcess starts a program with clone (CLONE_VM | CLONE_VFORK): the child runs in the parent's memory, on the
// parent's thread-local state, until it execs. This ThreadSanitizer run time treats every clone as a fork, so
// the child's "after fork" step and then the parent's both run on that one shared state: from then on the
// starting thread's lock, atomic and wait calls go unseen (its ignore counts no longer balance), and every
// later hand-off between it and another thread is reported as a race. Such a clone goes straight to the C
// library here; the child only execs or exits, in uninstrumented Qt code, while the parent waits, so there is
// nothing for ThreadSanitizer to follow. Every other clone still goes through ThreadSanitizer.
#include <dlfcn.h>
#include <sched.h>
#include <cstdarg>

extern "C" int clone(int (*Fn)(void*), void* Stack, int Flags, void* Arg, ...) noexcept
{
    using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
    va_list more;
    va_start(more, Arg);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    static const TClone system = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return libc ? reinterpret_cast<TClone>(dlsym(libc, "clone")) : nullptr;
    }();
    static const auto sanitizer = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    const bool vforkLike = (Flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK);
    const TClone real = vforkLike && system ? system : sanitizer ? sanitizer : system;
    return real(Fn, Stack, Flags, Arg, parentTid, tls, childTid);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer builds: the D-Bus library keeps a buffer of its connection to the end of the process (the
// tests that run on a real X server open one through Qt); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

// A death-test child of the "threadsafe" style runs its test again from main() and ends with _exit: what it
// makes in the temporary folder (its fixtures' folders, its private home) is never removed by it. Children
// work in a folder of the run's own, named in this variable, which the run removes after each test.
constexpr const char* ChildrenTempVariable = "BRS_TEST_CHILDREN_TMPDIR";

bool IsDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return true;
    return false;
}

class TChildrenTempRemoval : public ::testing::EmptyTestEventListener {
public:
    explicit TChildrenTempRemoval(QString Folder) : FFolder(std::move(Folder)) {}
    void OnTestEnd(const ::testing::TestInfo&) override { QDir(FFolder).removeRecursively(); }

private:
    const QString FFolder;
};

// Open to everyone as the system's temporary folder is: a test may work there as another user.
void OpenToEveryone(const QString& Folder) { ::chmod(QFile::encodeName(Folder).constData(), 01777); }

// Each test gets a fresh temporary folder inside the run's (TMPDIR while it runs). The run's folder goes
// when the program ends, passed or failed, after the static objects a test may have made (a scratch folder
// shared by later tests) are destroyed: then what a test left in its folder is named on the error output,
// and removed.
struct TTempFolders {
    QString Run;
    std::vector<std::pair<QString, std::string>> Tests;  // folder, test name
};
TTempFolders* TempFolders = nullptr;

void RemoveRunTempFolder()
{
    if (!TempFolders) return;
    for (const auto& [folder, test] : TempFolders->Tests) {
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        if (!left.isEmpty())
            std::fprintf(stderr, "%s left in its temporary folder: %s\n", test.c_str(),
                         qPrintable(left.join(QStringLiteral(", "))));
    }
    QDir(TempFolders->Run).removeRecursively();
    delete TempFolders;
    TempFolders = nullptr;
}

class TTestTempFolders : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& Info) override
    {
        const QString folder = QStringLiteral("%1/test-%2").arg(TempFolders->Run).arg(TempFolders->Tests.size() + 1);
        QDir().mkpath(folder);
        OpenToEveryone(folder);
        TempFolders->Tests.emplace_back(folder, std::string(Info.test_suite_name()) + "." + Info.name());
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { qputenv("TMPDIR", QFile::encodeName(TempFolders->Run)); }
};

}  // namespace

int main(int argc, char** argv)
{
    const bool deathTestChild = IsDeathTestChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One known locale for every test run, whatever the machine's; the program itself never changes it.
    qputenv("LC_ALL", "C.UTF-8");
    if (deathTestChild && qEnvironmentVariableIsSet(ChildrenTempVariable)) {
        const QString folder = qEnvironmentVariable(ChildrenTempVariable);
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    } else if (!deathTestChild) {
        // The run's temporary folder: the tests' folders, the death-test children's and the private home.
        QTemporaryDir run(QDir::tempPath() + QStringLiteral("/brs-test-run-XXXXXX"));
        if (run.isValid()) {
            run.setAutoRemove(false);
            OpenToEveryone(run.path());
            TempFolders = new TTempFolders{run.path(), {}};
            std::atexit(RemoveRunTempFolder);
            qputenv("TMPDIR", QFile::encodeName(run.path()));
            ::testing::UnitTest::GetInstance()->listeners().Append(new TTestTempFolders);
        }
        const QString folder = QDir::tempPath() + QStringLiteral("/brs-test-children-%1").arg(QCoreApplication::applicationPid());
        qputenv(ChildrenTempVariable, QFile::encodeName(folder));
        ::testing::UnitTest::GetInstance()->listeners().Append(new TChildrenTempRemoval(folder));
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    // Without a runtime folder Qt makes one in the temporary folder and leaves it there.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    QApplication app(argc, argv);
    brs::sample::FaultHandler() = [](const char* What, const QByteArray& Input) {
        ADD_FAILURE() << "sample fault: " << What
                      << (Input.isEmpty() ? std::string() : "; input (hex): " + Input.left(256).toHex().toStdString());
    };
    return RUN_ALL_TESTS();
}
