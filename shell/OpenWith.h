// The "Open With" and "Send To" submenus of an image file and carrying out the entry chosen. Open With offers
// the desktop's default application for the file's type, the applications registered for the type, the
// user's own programs for the extension (the setting "OpenWith"/<extension in lower case>, one program path
// a line), "Choose program..." and "Customize..."; Send To offers the entries of the program's send-to
// folder. Each menu item keeps what it runs in its status tip. Nothing passes through a shell: a program gets its
// arguments as a vector, the file always exactly one of them, and desktop entries start through GIO.
//
// The "Open With" and "Send To" submenus of an image file: GetFileTypeInfo (the MIME type, its comment, icon and
// default application), BuildOpenWithMenu, BuildSendToMenu, RunOpenWithItem, RunSendToItem, BuildCommandLine (an
// argument vector, never a shell line), OpenWithDefaultApplication (the viewer's "&Open With" and the menu's
// default entry) and the seam of the "Customize..." editor (SetProgramListEditor)
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QObject;

namespace brs {

class TImageItem;

// The status tip of the entry that opens the file with the type's default application.
inline constexpr const char* DefaultHandlerHint = "DefaultHandler";

// What the desktop registers for a file type; every field empty when missing.
struct TFileTypeInfo {
    QString FileType;     // the MIME type of the extension ("image/jpeg")
    QString Description;  // the type's comment ("JPEG image")
    QString Icon;         // the type's icon name ("image-jpeg")
    QString OpenCommand;  // the Exec line of the type's default application
};

// The registrations of an extension with its dot (".jpg"). An extension the MIME database does not know
// (application/octet-stream), an empty one and "." have no type.
TFileTypeInfo GetFileTypeInfo(const QString& Extension);

// Called with the menu item the user chose.
using TMenuItemClick = std::function<void(QAction* Item)>;

// Empties the menu and fills it for the file: the default entry "&Open With... <description>" and a
// separator when the type has an open command; the registered applications (hint: the desktop-file ID); a
// separator and the user's programs for the extension (hint: the path, quoted when it holds blanks or
// quotes, and " \"%1\""); a separator and "Choose program..." (empty hint); "Customize..." (hint: the
// extension in lower case) unless the extension is empty or ".". Every item calls OnClick for as long as Owner (none: the item itself) lives. No icons.
void BuildOpenWithMenu(QMenu* Menu, const QString& FileName, const TMenuItemClick& OnClick, QObject* Owner);
// Empties the menu and fills it with the send-to folder's desktop entries and executable files, sorted by
// name (caption: the file name without extension; hint: its path); hidden files and folders are left out.
void BuildSendToMenu(QMenu* Menu, const TMenuItemClick& OnClick, QObject* Owner);

// Opens the file with the desktop's default application for its type (ShellDoExecute): false when the type
// has none, and false after the notice "Could not launch <file>!" when the desktop did not open it.
bool OpenWithDefaultApplication(const QString& FileName);

// Carries out an Open With item for the image's file (nothing without image or item): the default entry
// opens the file with the desktop's application (OpenWithDefaultApplication); a desktop-file ID starts that entry
// through GIO; "Customize..." edits the extension's list of programs; "Choose program..." asks for a program,
// adds it to the list when it is new there, and runs it; any other hint is a command run through
// BuildCommandLine and RunApp. Callers make sure the image's medium is present first.
void RunOpenWithItem(TImageItem* Image, QAction* MenuItem);
// Carries out a Send To item for the image's file: nothing without image or item, with an empty hint or
// when the image's medium is absent. A desktop entry starts through GIO with the file; a program gets the
// file as its one argument and the send-to folder as working folder. A failed start shows
// "Could not launch ...!".
void RunSendToItem(TImageItem* Image, QAction* MenuItem);

// The arguments that run a command on a file: the command split into words (SplitCommandLine); every "%1"
// is replaced inside the word that holds it. A command without "%1" loses the words after the first one
// ending in ".exe" (in any case), and the file is appended as one more word.
QStringList BuildCommandLine(const QString& Command, const QString& FileName);

// The editor "Customize..." shows the user's programs in, one a line: it may change Lines and answers true
// when they are to be stored. Without one "Customize..." opens nothing.
using TProgramListEditor = std::function<bool(const QString& Caption, QStringList& Lines)>;
// Installs an editor (an empty one removes it) and answers the one it replaces.
TProgramListEditor SetProgramListEditor(TProgramListEditor Editor);

}  // namespace brs
