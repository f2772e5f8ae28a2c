/*
 * Ties the program to the Linux desktop and system: standard folders, opening documents and
 * addresses, running programs, facts about the machine and a heap probe. Documents, web and mail
 * addresses are checked by their own entry points and then meet in one replaceable opener, shared
 * by the process and guarded by a mutex. Command lines are split into words and started directly,
 * either detached or waited for. Programs whose wait is broken off go to a shared list, which the
 * next waiting call on the same thread sweeps. The heap probe is one shared object that measures
 * against its last mark.
 */
#include "omPublic_Shell.h"

#include "foundation/base/SysUtils.h"
#include "foundation/objects/OM.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QCoreApplication>
#include <memory>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTextStream>
#include <malloc.h>
#include <mutex>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace brs {

// ---- Folders -------------------------------------------------------------------------------------------

QString WindowsTempDir() { return QDir::tempPath() + QLatin1Char('/'); }
// Empty means there is no such folder; a caller that joins "/x" to it would get a path at the
// root, so test for empty first.
QString WindowsDir() { return {}; }
QString WindowsSystemDir() { return {}; }
QString WindowsSendToDir()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Velkin/BRS/SendTo");
    // The folder is made on first use, parents included. A failure is only logged and the path
    // still returned, so callers must cope with a folder that is not there.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        qCWarning(lcFoundation) << "cannot make the send-to folder" << folder;
    return folder;
}
QString WindowsMyPicturesDir() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }
QString WindowsMyDocumentsDir() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
QString WindowsDesktopDir() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

// ---- Opening documents and addresses ---------------------------------------------------------------------

namespace {

bool DesktopOpener(const QUrl& url)
{
    // QDesktopServices needs a GUI application. In a console program this gives false, which Open
    // reports as SE_ERR_NOASSOC.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(url);
}

struct TOpenerSlot {
    std::mutex Lock;
    TUrlOpener Opener = DesktopOpener;
};

TOpenerSlot& OpenerSlot()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static TOpenerSlot slot;
    return slot;
}

int Open(const QUrl& url)
{
    // The opener is copied under the lock and called outside it. It may run long or call
    // SetUrlOpener itself, which would lock the same mutex twice on one thread.
    TUrlOpener opener;
    {
        std::lock_guard guard(OpenerSlot().Lock);
        opener = OpenerSlot().Opener;
    }
    return url.isValid() && opener(url) ? ShellExecuteOK : SE_ERR_NOASSOC;
}

// The scheme an address begins with, or empty. "host:8080/x" has none: a port is no scheme.
QString SchemeOf(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
    const QRegularExpressionMatch m = scheme.match(address);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener)
{
    std::lock_guard guard(OpenerSlot().Lock);
    TUrlOpener previous = std::move(OpenerSlot().Opener);
    // An empty Opener brings DesktopOpener back, so the slot always holds something callable and
    // Open need not test it. The returned previous opener lets a caller restore it later.
    OpenerSlot().Opener = Opener ? std::move(Opener) : TUrlOpener(DesktopOpener);
    return previous;
}

int ShellDoExecute(uintptr_t Window, const QString& Document)
{
    // Web addresses go first because they would fail the file test. Any other scheme is treated as
    // a file name, so "mailto:x" ends as SE_ERR_FNF unless a file has that name.
    if (IsWebScheme(SchemeOf(Document))) return OpenHTTPAddress(Window, Document);
    const QFileInfo info(Document);
    if (Document.isEmpty() || !info.exists()) return SE_ERR_FNF;
    // A file URL has no current folder to be resolved against, hence the absolute path.
    return Open(QUrl::fromLocalFile(info.absoluteFilePath()));
}

int OpenHTTPAddress(uintptr_t Window, const QString& Address)
{
    const QString address = Address.trimmed();
    const QString scheme = SchemeOf(address);
    if (address.isEmpty() || (!scheme.isEmpty() && !IsWebScheme(scheme))) return SE_ERR_NOASSOC;
    const QUrl url(scheme.isEmpty() ? QStringLiteral("http://") + address : address, QUrl::TolerantMode);
    if (url.host().isEmpty()) return SE_ERR_NOASSOC;
    return Open(url);
}

int OpenMailAddress(uintptr_t Window, const QString& Address)
{
    // Requires exactly one "@" with text on both sides. Leaving out "?" and "&" keeps the text
    // from adding fields such as a subject to the mail link; leaving out ":" refuses an address
    // that already carries "mailto:".
    static const QRegularExpression plain(QStringLiteral("^[^\\s@?&<>\"/:]+@[^\\s@?&<>\"/:]+$"));
    const QString address = Address.trimmed();
    if (!plain.match(address).hasMatch()) return SE_ERR_NOASSOC;
    return Open(QUrl(QStringLiteral("mailto:") + address, QUrl::StrictMode));
}

namespace {

// The program an Exec line of a desktop entry starts.
QString ExecProgram(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    bool inEntry = false;
    for (QString line; in.readLineInto(&line);) {
        line = line.trimmed();
        // Each section heading switches the flag on or off, so the Exec line of a section like
        // "[Desktop Action new-window]" is passed over.
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        if (!inEntry || !line.startsWith(QLatin1String("Exec="))) continue;
        // Only the first word matters: "Exec=firefox %u" gives "firefox", which is then searched
        // for in PATH, and the placeholder is dropped.
        const QStringList words = SplitCommandLine(line.mid(5));
        if (words.isEmpty()) return {};
        const QFileInfo program(words.front());
        if (program.isAbsolute()) return program.isExecutable() ? program.filePath() : QString();
        return QStandardPaths::findExecutable(words.front());
    }
    return {};
}

}  // namespace

QString GetDefaultBrowser()
{
    QProcess query;
    query.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // Blocks the caller for up to five seconds. If xdg-settings is not installed, the wait fails
    // too and the answer is empty.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    const QString entry = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    // The reply must be a bare desktop file name; with a "/" in it, locate could be led out of the
    // applications folders.
    if (!entry.endsWith(QLatin1String(".desktop")) || entry.contains(QLatin1Char('/'))) return {};
    const QString desktopFile = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    return desktopFile.isEmpty() ? QString() : ExecProgram(desktopFile);
}

// ---- Programs --------------------------------------------------------------------------------------------

QStringList SplitCommandLine(const QString& CommandLine) { return QProcess::splitCommand(CommandLine); }

QString QuoteCommandArgument(const QString& Argument)
{
    QString quoted = Argument;
    // Three quotes in a row are what QProcess::splitCommand reads as one literal quote, so
    // SplitCommandLine undoes this: a"b is written as "a"""b" and comes back as a"b.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString JoinCommandLine(const QStringList& Arguments)
{
    QStringList quoted;
    for (const QString& argument : Arguments) quoted << QuoteCommandArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

namespace {

void SayCouldNotLaunch(const QString& commandLine)
{
    Say(QStringLiteral("Could not launch ") + commandLine + QLatin1Char('!'));
}

// Starts the first word with the others as its arguments, detached; false when it could not be started.
bool StartDetached(QStringList words, const QString& workingDir)
{
    // takeFirst below needs a non-empty list, so this test has to come before it.
    if (words.isEmpty() || words.front().isEmpty()) return false;
    const QString program = words.takeFirst();
    // No shell is involved: characters such as "|" or "*" reach the program as plain text.
    return QProcess::startDetached(program, words, workingDir);
}

// Programs the user stopped waiting for. They keep running past the wait, and past the program's end (a
// QProcess destroyed while its program runs would end it), so they are held here and never destroyed at
// exit; the finished ones are freed at the next wait on the thread that started them.
std::mutex LeftRunningLock;
std::vector<QProcess*>& LeftRunning()
{
    static auto* processes = new std::vector<QProcess*>;
    return *processes;
}

void LeaveRunning(std::unique_ptr<QProcess> process)
{
    const std::scoped_lock lock(LeftRunningLock);
    // Ownership moves to the list here; from now on FreeFinished is what deletes the object.
    LeftRunning().push_back(process.release());
}

// A QProcess is only touched on its own thread.
void FreeFinished()
{
    // Works in three steps: take this thread's processes out under the lock, check them without
    // it, then put the running ones back. Other threads are not held up by the checks.
    std::vector<QProcess*> mine;
    {
        const std::scoped_lock lock(LeftRunningLock);
        std::erase_if(LeftRunning(), [&](QProcess* process) {
            if (process->thread() != QThread::currentThread()) return false;
            mine.push_back(process);
            return true;
        });
    }
    std::vector<QProcess*> running;
    for (QProcess* process : mine) {
        // waitForFinished(0) lets QProcess notice an end without an event loop. It returns false
        // for a process already known to have ended, so the state is tested as well.
        if (process->waitForFinished(0) || process->state() == QProcess::NotRunning)
            delete process;
        else
            running.push_back(process);
    }
    const std::scoped_lock lock(LeftRunningLock);
    LeftRunning().insert(LeftRunning().end(), running.begin(), running.end());
}

}  // namespace

void RunApp(const QString& CommandLine, int ShowMode)
{
    if (!StartDetached(SplitCommandLine(CommandLine), QString())) SayCouldNotLaunch(CommandLine);
}

void RunApp(const QStringList& Arguments, int ShowMode, const QString& WorkingDir)
{
    // The joined line is just for the message; the program gets the list itself, so quoting has no
    // effect on what runs.
    if (!StartDetached(Arguments, WorkingDir)) SayCouldNotLaunch(JoinCommandLine(Arguments));
}

void RunAppAndWait(const QString& CommandLine, int ShowMode, const std::function<bool()>& StopWaiting)
{
    FreeFinished();
    QStringList words = SplitCommandLine(CommandLine);
    if (words.isEmpty()) {
        SayCouldNotLaunch(CommandLine);
        return;
    }
    auto process = std::make_unique<QProcess>();
    // Output goes straight to this program's own channels; otherwise QProcess would pile it up in
    // memory, as nothing here reads it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A program that reads its input sees the end at once instead of waiting on a pipe that is
    // never written.
    process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. A
    // process group of its own keeps a Ctrl+C in the terminal from reaching the child along with
    // this program.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(words.takeFirst(), words);
    if (!process->waitForStarted(-1)) {
        SayCouldNotLaunch(CommandLine);
        return;
    }
    // Milliseconds per wait, so StopWaiting is asked about twenty times a second; without that
    // function a single unlimited wait is used.
    constexpr int Slice = 50;
    while (!process->waitForFinished(StopWaiting ? Slice : -1)) {
        // A false wait can mean a timeout or a process that is already over; only the first may go
        // on to ask StopWaiting.
        if (process->state() == QProcess::NotRunning) return;
        if (StopWaiting && StopWaiting()) {
            // The process must be handed over before returning, since destroying the unique_ptr
            // would kill the running program.
            LeaveRunning(std::move(process));
            return;
        }
    }
}

void RegisterDLL(const QString& FileName) {}
void UnregisterDLL(const QString& FileName) {}
uintptr_t GetStartButton() { return 0; }

// ---- System ----------------------------------------------------------------------------------------------

bool InternetConnected()
{
    if (QNetworkInformation::loadDefaultBackend()) {
        const auto reachability = QNetworkInformation::instance()->reachability();
        // Unknown is no answer, so the interfaces decide below. Of the other states only Online
        // counts; a merely local network gives false.
        if (reachability != QNetworkInformation::Reachability::Unknown)
            return reachability == QNetworkInformation::Reachability::Online;
    }
    for (const QNetworkInterface& net : QNetworkInterface::allInterfaces()) {
        const auto flags = net.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // Link-local addresses are assigned by the machine itself without a router, so they say
        // nothing about a connection.
        for (const QNetworkAddressEntry& entry : net.addressEntries())
            if (!entry.ip().isLoopback() && !entry.ip().isLinkLocal()) return true;
    }
    return false;
}

QString GetLocalMachineName() { return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0); }

QString GetOSUserName()
{
    constexpr int MaxUserName = 21;
    static const QString anonymous = QStringLiteral("anonymous");
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // The strings in entry point into buffer, so the name is converted before the function
    // returns. A user without an entry gives result 0 with found null, hence both tests.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return anonymous;
    const QString name = QString::fromLocal8Bit(found->pw_name);
    // A name over the limit is replaced, not cut, so two long names cannot turn into the same
    // shortened one.
    return name.isEmpty() || name.size() > MaxUserName ? anonymous : name;
}

uint32_t GetTotalMemory()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    // totalram counts in units of mem_unit bytes, and the product needs 64 bits. The result is
    // capped: 8 GiB is returned as 4294967295.
    const unsigned long long total = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    return static_cast<uint32_t>(std::min<unsigned long long>(total, 0xFFFFFFFFull));
}

QString NewGUID() { return TOMService::NewGUID(); }

// ---- Heap probe ------------------------------------------------------------------------------------------

BRS_PUBLISHED(THeapStatus)

namespace {

int64_t AllocatedBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks leaves out the large blocks that malloc maps separately; hblkhd adds them.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

void THeapStatus::mark() { FMarked = AllocatedBytes(); }
// Negative when less memory is in use now than at the mark.
int64_t THeapStatus::getB() const { return AllocatedBytes() - FMarked; }
// Halves go to the even neighbour: 1536 bytes (1.5) give 2, and 2560 bytes (2.5) give 2 as well.
int64_t THeapStatus::getKb() const { return RoundHalfEven(double(getB()) / 1024); }
int64_t THeapStatus::getMb() const { return RoundHalfEven(double(getB()) / 1048576); }

THeapStatus& HeapStatus()
{
    // One probe for all callers: a new mark moves the starting point for everyone, so nested
    // measurements need a THeapStatus of their own.
    static THeapStatus heap;
    return heap;
}

}  // namespace brs
