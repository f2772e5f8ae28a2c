// TkvScripter: the program's scripter. On top of the engine it adds the run-time libraries and every
// script library of the catalogue in one fixed order (a library not built yet is skipped), the global
// functions StrTran, iif, Ask, Say, ShellExecute, RunAppAndWait, ExecuteScriptItem and
// FindScriptResource, the user's ScriptLibs folder as the only place `uses` looks for script files,
// script objects by list, the request events through which a script reaches stored script items and
// resources, the objects `Application` and `Progress`, and the keyboard focus given back after each run of
// the main block. It is a form scripter (FormScript), so a designed form can hold it.
#pragma once

#include "scripting/ScriptBinding.h"
#include "scripting/FormScript.h"
#include "scripting/ScriptRunWatch.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace brs {
class TCatalog;
class TdlgProgress;
}

namespace brs::script {

// Asked for a stored script item or a resource by GUID or name; sets item to what it found (or leaves it).
using TOnRequestScriptItem = std::function<void(const QString& AGUID, TPersistent*& AItem)>;

// Starts a program with its arguments (no shell); false when it cannot be started. Tests install one that
// records what it is given.
using TProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
// Installs a launcher (an empty one puts the default, a detached process, back); answers the one replaced.
TProgramLauncher SetProgramLauncher(TProgramLauncher launcher);

// The libraries the scripter adds, in their order: the engine's standard libraries, the image library's,
// the foundation's, then the program's own (by LibraryName).
const QStringList& ScripterLibraryOrder();

// What the program's scripter adds to the standard classes: the records TPoint and TRect; Count on
// TCollection; Create (ItemClass, Name) and Sort (PropName, Descending) on TXOMClass. Also for test and fuzz
// scripters that stand in for the program's.
void DefineStandardClassExtras(TatPascalScripter& Scripter);

// The user's script library folder: $XDG_DATA_HOME/Velkin/BRS/ScriptLibs, seeded from the program's
// data/ScriptLibs on first use.
QString UserScriptLibsDir();

// The application as scripts see it (`Application`): one object for the whole program, which scripts cannot
// free. Title is the name the desktop and the message boxes show for the program.
class TApplication : public TPersistent {
    BRS_CLASS(TApplication, TPersistent)
public:
    QString Title() const;
    void SetTitle(const QString& Value);
    // The program file's full path.
    QString ExeName() const;
    // Handles the pending events (on the program's main thread; elsewhere it does nothing).
    void ProcessMessages();
};
TApplication& Application();

// A scripter's progress window as its scripts see it (`Progress`, of class TdlgProgress): the program's
// progress dialog, made without owner on first use and freed with the scripter. Only the program's main
// thread can make and use it (a script elsewhere gets an error), so a scripter costs no window until a
// script asks for one.
class TScriptProgress : public TPersistent {
    BRS_CLASS(TScriptProgress, TPersistent)
public:
    TScriptProgress();
    ~TScriptProgress() override;

    QString ProgressText() const;
    void SetProgressText(const QString& Value);
    int Max() const;
    void SetMax(int Value);
    int Pos() const;
    void SetPos(int Value);
    bool Cancel() const;
    void SetCancel(bool Value);
    bool Visible() const;
    void Show();
    void Hide();

    // Before each run: hides the dialog and clears its Cancel flag and text, when it was made.
    void HideAndReset();
    // The dialog, made on first use; null until then.
    TdlgProgress* Made() const { return FDialog.get(); }
    // The dialog, made on first use (on the program's main thread only: elsewhere an Exception).
    TdlgProgress& Dialog() const;

private:
    mutable std::unique_ptr<TdlgProgress> FDialog;
};

class TkvBaseScripter : public TatPascalFormScripter {
    BRS_CLASS(TkvBaseScripter, TatPascalFormScripter)
public:
    explicit TkvBaseScripter(TComponent* AOwner = nullptr);
    ~TkvBaseScripter() override;

    TCatalog* Catalog = nullptr;   // held for scripts and designers; the scripter does not use it
    TOnRequestScriptItem OnRequestScriptItem;
    TOnRequestScriptItem OnRequestResource;

    // Each pair becomes a global script object under its name, in order (pinned: the script cannot free
    // it); RemoveScriptObjects takes the names away again.
    using TScriptObjects = std::vector<std::pair<QString, TPersistent*>>;
    void AddScriptObjects(const TScriptObjects* objects);
    void RemoveScriptObjects(const TScriptObjects* objects);

    // ExecuteScriptItem nests at most this deep (a script item that runs itself would exhaust the stack).
    static constexpr int MaxScriptItemDepth = 16;

    // The scripter's `Progress` object.
    TScriptProgress& Progress() { return FProgress; }

private:
    void DefineGlobalFunctions();
    void DefineApplicationAndProgress();
    // Around each run: the progress window hidden and reset first; the keyboard focus of the main block's
    // start given back after it.
    void RunStarting(bool mainBlock);
    void RunEnded(bool mainBlock);

    TScriptProgress FProgress;
    QPointer<QWidget> FFocus;
    TScriptRunWatch FWatch{*this};
};

// The class the program creates.
class TkvScripter : public TkvBaseScripter {
    BRS_CLASS(TkvScripter, TkvBaseScripter)
public:
    explicit TkvScripter(TComponent* AOwner = nullptr) : TkvBaseScripter(AOwner) {}
};

}  // namespace brs::script
