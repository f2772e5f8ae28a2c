/*
 * Builds the two submenus and later runs the chosen entry from nothing but the image and the menu
 * item. The builders put a hint into each item's status tip, and the Run functions tell the kinds
 * of entry apart by the form of that hint, so both sides must change together. A command hint is
 * split into words before the file name is put in. The user's programs are read from the settings
 * each time a menu is built, so a changed list shows in the next menu. The one state held in
 * memory is the installed list editor, guarded by a mutex.
 */
#include "OpenWith.h"

#include "uDesktopApps.h"
#include "uShellLog.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <algorithm>
#include <mutex>
#include <utility>

namespace brs {

namespace {

constexpr int ShowNormal = 1;
const QString OpenWithSection = QStringLiteral("OpenWith");

// The extension of a file name with its dot: from the last "." of the name part on; empty without one.
QString ExtensionOf(const QString& FileName)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name does not count: in "dir.v2/readme" the dot is at 3 and the slash
    // at 6, so the result is empty. With neither present both searches give -1, which is empty
    // too.
    return dot > FileName.lastIndexOf(QLatin1Char('/')) ? FileName.mid(dot) : QString();
}

// The name of the extension's list of programs: the extension in lower case, so that "a.JPG" and "b.jpg"
// share one list as they share one file type.
QString ListNameOf(const QString& FileName) { return ExtensionOf(FileName).toLower(); }

// Whether the extension can name a list of programs: "" and "." cannot.
bool HasListName(const QString& Extension) { return Extension.size() > 1; }

// The user's programs for the extension, one a line; blank lines are no programs.
QStringList PersonalPrograms(const QString& Extension)
{
    if (!HasListName(Extension)) return {};
    QStringList programs;
    const QString text = ReadFromRegistry(OpenWithSection, Extension, QString()).ToString();
    // An empty setting splits into one empty line, which the blank test drops. "a\r\n\r\nb" gives
    // "a" and "b"; lines are otherwise kept untrimmed, since a path may begin or end with a blank.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.trimmed().isEmpty()) programs << line;
    }
    return programs;
}

// Stores the list; a settings file that cannot be saved is reported, and the menu command goes on.
void StorePersonalPrograms(const QString& Extension, const QStringList& Programs)
{
    try {
        WriteToRegistry(OpenWithSection, Extension, Variant(Programs.join(QLatin1Char('\n'))));
    } catch (const Exception& e) {
        qCWarning(lcShell) << "cannot store the programs of" << Extension << ":" << e.Message();
        Say(e.Message(), {mbOK}, mtError);
    }
}

// The command of one of the user's programs: its path, in quotes when blanks or quotes would split it,
// and "%1" in quotes.
QString PersonalCommand(const QString& Program)
{
    // BuildCommandLine splits this text again, so a path with blanks has to be quoted to stay one
    // word. "/usr/bin/gimp" stays bare and gives /usr/bin/gimp "%1".
    const bool plain = !Program.isEmpty() && !Program.contains(QLatin1Char('"')) &&
                       std::none_of(Program.begin(), Program.end(), [](QChar c) { return c.isSpace(); });
    return (plain ? Program : QuoteCommandArgument(Program)) + QLatin1String(" \"%1\"");
}

QAction* AddItem(QMenu* Menu, const QString& Caption, const QString& Hint, const TMenuItemClick& OnClick,
                 QObject* Owner)
{
    QAction* item = Menu->addAction(Caption);
    item->setStatusTip(Hint);
    // Owner is the context of the connection, so its destruction ends the calls even while the
    // menu lives on. The bare item pointer can be captured because the connection also ends with
    // the item, its sender.
    if (OnClick) QObject::connect(item, &QAction::triggered, Owner ? Owner : item, [OnClick, item] { OnClick(item); });
    return item;
}

bool IsDesktopEntryName(const QString& Name) { return Name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive); }

void SayCouldNotLaunch(const QString& What) { Say(QStringLiteral("Could not launch ") + What + QLatin1Char('!')); }

void LaunchEntry(const QString& Entry, const QString& FileName)
{
    // The detailed reason goes to the log; the user sees only the short notice.
    QString error;
    if (LaunchDesktopEntry(Entry, FileName, error)) return;
    qCWarning(lcShell) << "cannot start the desktop entry" << Entry << "with" << FileName << ":" << error;
    SayCouldNotLaunch(Entry);
}

void RunCommand(const QString& Command, const QString& FileName)
{
    RunApp(BuildCommandLine(Command, FileName), ShowNormal);
}

struct TEditorSlot {
    std::mutex Lock;
    TProgramListEditor Editor;
};

// The local static is created on first use, so an editor can be installed during start-up whatever
// the order in which other statics are built.
TEditorSlot& EditorSlot()
{
    static TEditorSlot slot;
    return slot;
}

void CustomizePrograms(const QString& Extension)
{
    TProgramListEditor editor;
    {
        // The editor is copied under the lock and called after it is released. Held during the
        // call, the lock would block another thread's SetProgramListEditor until the editor
        // closes, and the mutex is not recursive, so an editor calling it would lock twice.
        const std::lock_guard guard(EditorSlot().Lock);
        editor = EditorSlot().Editor;
    }
    if (!editor) {
        qCWarning(lcShell) << "no editor for the list of programs of" << Extension;
        return;
    }
    QStringList lines = PersonalPrograms(Extension);
    // A refusal leaves the stored list alone, even if the editor changed the lines. An accepted
    // empty list is stored as empty text, which reads back as no programs.
    if (!editor(TranslateText(QStringLiteral("Customize...")), lines)) return;
    QStringList programs;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty()) programs << line;
    StorePersonalPrograms(Extension, programs);
}

void ChooseProgram(const QString& FileName)
{
    TOpenDialog dialog;
    dialog.Title = TranslateText(QStringLiteral("Choose program..."));
    dialog.Filter = TranslateText(QStringLiteral("All Files (*)")) + QLatin1String("|*");
    if (!dialog.Execute() || dialog.FileName.isEmpty()) return;
    const QString program = dialog.FileName;
    const QString extension = ListNameOf(FileName);
    // A file without a usable extension still opens in the program; the choice is just not
    // remembered. The list keeps the bare path, and the quotes and "%1" are added when a command
    // is made of it.
    if (HasListName(extension)) {
        QStringList programs = PersonalPrograms(extension);
        if (!programs.contains(program)) StorePersonalPrograms(extension, programs << program);
    }
    RunCommand(PersonalCommand(program), FileName);
}

}  // namespace

TFileTypeInfo GetFileTypeInfo(const QString& Extension)
{
    if (!HasListName(Extension) || !Extension.startsWith(QLatin1Char('.')) || Extension.contains(QLatin1Char('/')))
        return {};
    // The database matches by name alone, so the made-up name "x.jpg" is enough and no such file
    // has to exist.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + Extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return {};
    TFileTypeInfo info{type.name(), type.comment(), type.iconName(), QString()};
    if (const std::optional<TDesktopApp> app = DefaultDesktopApp(info.FileType)) info.OpenCommand = app->CommandLine;
    return info;
}

void BuildOpenWithMenu(QMenu* Menu, const QString& FileName, const TMenuItemClick& OnClick, QObject* Owner)
{
    if (!Menu) return;
    const QString extension = ListNameOf(FileName);
    const TFileTypeInfo type = GetFileTypeInfo(extension);
    Menu->setTitle(TranslateText(QStringLiteral("&Open With...")));
    Menu->clear();
    if (!type.OpenCommand.isEmpty()) {
        const QString caption =
            TranslateText(QStringLiteral("&Open With... %s")).replace(QLatin1String("%s"), type.Description);
        AddItem(Menu, caption, QLatin1String(DefaultHandlerHint), OnClick, Owner);
        Menu->addSeparator();
    }
    for (const TDesktopApp& app : RecommendedDesktopApps(type.FileType)) {
        // An empty ID must not become a hint, because RunOpenWithItem takes an empty hint for
        // "Choose program...".
        if (app.CommandLine.trimmed().isEmpty() || app.Id.isEmpty()) continue;
        const QString caption = app.Name.trimmed().isEmpty() ? QFileInfo(app.Executable).fileName() : app.Name;
        AddItem(Menu, caption, app.Id, OnClick, Owner);
    }
    const QStringList programs = PersonalPrograms(extension);
    if (!programs.isEmpty()) Menu->addSeparator();
    for (const QString& program : programs)
        AddItem(Menu, QFileInfo(program).fileName(), PersonalCommand(program), OnClick, Owner);
    Menu->addSeparator();
    AddItem(Menu, TranslateText(QStringLiteral("Choose program...")), QString(), OnClick, Owner);
    // The leading dot of this hint is what RunOpenWithItem recognizes the entry by.
    if (HasListName(extension))
        AddItem(Menu, TranslateText(QStringLiteral("Customize...")), extension, OnClick, Owner);
}

void BuildSendToMenu(QMenu* Menu, const TMenuItemClick& OnClick, QObject* Owner)
{
    if (!Menu) return;
    Menu->setTitle(TranslateText(QStringLiteral("&Send To...")));
    Menu->clear();
    const QDir folder(WindowsSendToDir());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entry.isFile() || entry.fileName().startsWith(QLatin1Char('.'))) continue;
        // Desktop entries are taken without the executable bit, as they are launched through their
        // entry and not run as programs. The caption drops only the last suffix: "to.web.sh" shows
        // as "to.web".
        if (IsDesktopEntryName(entry.fileName()) || entry.isExecutable())
            AddItem(Menu, entry.completeBaseName(), entry.absoluteFilePath(), OnClick, Owner);
    }
}

bool OpenWithDefaultApplication(const QString& FileName)
{
    if (GetFileTypeInfo(ExtensionOf(FileName)).OpenCommand.isEmpty()) return false;
    const int result = ShellDoExecute(0, FileName);
    // Results up to 32 mean failure, as with the Windows ShellExecute function.
    if (result > 32) return true;
    qCWarning(lcShell) << "the desktop did not open" << FileName << "( result" << result << ")";
    SayCouldNotLaunch(FileName);
    return false;
}

void RunOpenWithItem(TImageItem* Image, QAction* MenuItem)
{
    if (!Image || !MenuItem) return;
    const QString hint = MenuItem->statusTip();
    const QString file = Image->FileName;
    // The order of the tests matters. For a file "x.desktop" the "Customize..." hint is
    // ".desktop", which also passes IsDesktopEntryName, so the leading dot has to be tested first.
    // A user's program that ends in ".desktop" still reaches RunCommand, because its hint ends
    // with the quoted "%1".
    if (hint == QLatin1String(DefaultHandlerHint)) {
        OpenWithDefaultApplication(file);
    } else if (hint.startsWith(QLatin1Char('.'))) {
        CustomizePrograms(hint);
    } else if (hint.isEmpty()) {
        ChooseProgram(file);
    } else if (IsDesktopEntryName(hint)) {
        LaunchEntry(hint, file);
    } else {
        RunCommand(hint, file);
    }
}

void RunSendToItem(TImageItem* Image, QAction* MenuItem)
{
    if (!Image || !MenuItem) return;
    const QString hint = MenuItem->statusTip();
    if (hint.isEmpty() || !Image->MediumLoaded()) return;
    if (IsDesktopEntryName(hint))
        LaunchEntry(hint, Image->FileName);
    else
        RunApp(QStringList{hint, Image->FileName}, ShowNormal, WindowsSendToDir());
}

QStringList BuildCommandLine(const QString& Command, const QString& FileName)
{
    QStringList words = SplitCommandLine(Command);
    const QString placeholder = QStringLiteral("%1");
    if (std::any_of(words.begin(), words.end(), [&](const QString& word) { return word.contains(placeholder); })) {
        // The file name goes in after the splitting, so its blanks cannot divide it: viewer
        // --in=%1 with "/p/my cat.jpg" gives the two words "viewer" and "--in=/p/my cat.jpg".
        for (QString& word : words) word.replace(placeholder, FileName);
        return words;
    }
    const auto program = std::find_if(words.begin(), words.end(), [](const QString& word) {
        return word.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    });
    // The ".exe" word itself stays: "view.exe /old x" becomes "view.exe" and the file. Without
    // such a word nothing is cut, so "feh -F" becomes "feh", "-F" and the file.
    if (program != words.end()) words.erase(program + 1, words.end());
    words << FileName;
    return words;
}

TProgramListEditor SetProgramListEditor(TProgramListEditor Editor)
{
    const std::lock_guard guard(EditorSlot().Lock);
    // The old editor is handed back so that a caller can restore it later. A "Customize..."
    // already running goes on with its own copy.
    return std::exchange(EditorSlot().Editor, std::move(Editor));
}

}  // namespace brs
