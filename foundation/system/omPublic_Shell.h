// The helper unit's routines that reach the operating system: the user's folders, opening documents and web
// addresses with the desktop's applications, starting programs, the default browser, the connection state,
// machine and user names, memory figures and the heap probe scripts use. Documents and addresses open
// through one replaceable opener, so tests and unattended work start no application.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace brs {

// ---- Folders -------------------------------------------------------------------------------------------

// The temporary folder with a final "/".
QString WindowsTempDir();
// This platform has no Windows or system folder: both are empty.
QString WindowsDir();
QString WindowsSystemDir();
// The program's own send-to folder, "SendTo" in the user's data folder ($XDG_DATA_HOME/Velkin/BRS/SendTo),
// without a final "/"; made (empty) when it does not exist yet.
QString WindowsSendToDir();
// The user's pictures, documents and desktop folders; empty when the desktop names none.
QString WindowsMyPicturesDir();
QString WindowsMyDocumentsDir();
QString WindowsDesktopDir();

// ---- Opening documents and addresses ---------------------------------------------------------------------

// The results of opening: above 32 is success.
constexpr int SE_ERR_FNF = 2;          // the file does not exist
constexpr int SE_ERR_NOASSOC = 31;     // no application opens it (or the address is refused)
constexpr int ShellExecuteOK = 42;

// Opens a URL with the desktop's application for it; true when one was started. The default goes through
// QDesktopServices (and answers false without a GUI application).
using TUrlOpener = std::function<bool(const QUrl&)>;
// Installs an opener (an empty one puts the default back) and answers the one it replaces.
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// Opens an existing file or folder with its application (an http or https address as ShellOpen would);
// ShellExecuteOK, SE_ERR_FNF for a missing file or SE_ERR_NOASSOC when nothing opens it. Window is unused.
int ShellDoExecute(uintptr_t Window, const QString& Document);
// Opens a web address: http and https (in any case) open as given, an address without a scheme gets
// "http://" in front, any other scheme (mailto:, file:, javascript: ...) is refused with SE_ERR_NOASSOC.
int OpenHTTPAddress(uintptr_t Window, const QString& Address);
// Opens a new mail to the address with the desktop's mail program: a plain address only (no blanks, no
// "?" fields, one "@"); anything else is refused with SE_ERR_NOASSOC. Window is unused.
int OpenMailAddress(uintptr_t Window, const QString& Address);
// The executable of the desktop's default web browser (from xdg-settings and its desktop entry); empty when
// none is set or it cannot be found.
QString GetDefaultBrowser();

// ---- Programs --------------------------------------------------------------------------------------------

// Splits a command line into program and arguments at blanks; double quotes group words, as on a Windows
// command line. No shell ever sees it.
QStringList SplitCommandLine(const QString& CommandLine);
// One argument in double quotes, so that SplitCommandLine gives it back whole: quotes inside it are tripled.
QString QuoteCommandArgument(const QString& Argument);
// The arguments as one line, each quoted (QuoteCommandArgument) and separated by a blank.
QString JoinCommandLine(const QStringList& Arguments);
// Starts the program of a command line and returns at once. When it cannot be started the notice
// "Could not launch <command line>!" is shown (Say). ShowMode has no effect on this platform.
void RunApp(const QString& CommandLine, int ShowMode);
// As above for a program and its arguments, each passed as it stands, started in WorkingDir (empty: the
// current folder); the notice shows them joined (JoinCommandLine).
void RunApp(const QStringList& Arguments, int ShowMode, const QString& WorkingDir = QString());
// As RunApp, but the program runs in a process group of its own, reads the null device as its standard
// input, and the call waits until it has ended. While it waits, StopWaiting (when given) is asked every few
// milliseconds; once it answers true the call returns and the program keeps running.
void RunAppAndWait(const QString& CommandLine, int ShowMode, const std::function<bool()>& StopWaiting = {});
// Registering COM libraries does not exist on this platform: both do nothing.
void RegisterDLL(const QString& FileName);
void UnregisterDLL(const QString& FileName);
// The taskbar's start button does not exist here: 0.
uintptr_t GetStartButton();

// ---- System ----------------------------------------------------------------------------------------------

// Whether the system reports a connection to the internet (the network-information backend, else an
// interface that is up and has an address other than loopback).
bool InternetConnected();
// The host name without its domain; empty when it cannot be read.
QString GetLocalMachineName();
// The name of the user the program runs as; "anonymous" when it cannot be read or is longer than 21
// characters.
QString GetOSUserName();
// The installed physical memory in bytes, at most 2^32 - 1.
uint32_t GetTotalMemory();
// A new GUID in registry form: braces, upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
QString NewGUID();

// The memory probe of scripts (their global "heap"): Mark remembers the bytes the allocator has handed out;
// getB answers the change since then, getKb and getMb the same in KB and MB rounded halves to even.
class THeapStatus : public TPersistent {
    BRS_CLASS(THeapStatus, TPersistent)
public:
    void mark();
    int64_t getB() const;
    int64_t getKb() const;
    int64_t getMb() const;

private:
    int64_t FMarked = 0;
};

// The process's one probe.
THeapStatus& HeapStatus();

}  // namespace brs
