// TkvScripter: the program's scripter. On top of the engine it adds the run-time libraries and every
// script library of the catalogue in one fixed order (a library not built yet is skipped), the global
// functions StrTran, iif, Ask, Say, ShellExecute, RunAppAndWait, ExecuteScriptItem and
// FindScriptResource, the user's ScriptLibs folder as the only place `uses` looks for script files,
// script objects by list, and the request events through which a script reaches stored script items and
// resources. It is a form scripter (FormScript), so a designed form can hold it.
#pragma once

#include "scripting/ScriptBinding.h"
#include "scripting/FormScript.h"

#include <functional>
#include <utility>
#include <vector>

namespace brs {
class TCatalog;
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

// The user's script library folder: $XDG_DATA_HOME/Velkin/BRS/ScriptLibs, seeded from the program's
// data/ScriptLibs on first use.
QString UserScriptLibsDir();

class TkvBaseScripter : public TatPascalFormScripter {
    BRS_CLASS(TkvBaseScripter, TatPascalFormScripter)
public:
    explicit TkvBaseScripter(TComponent* AOwner = nullptr);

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

private:
    void DefineGlobalFunctions();
    void DefineStandardClassExtras();
};

// The class the program creates.
class TkvScripter : public TkvBaseScripter {
    BRS_CLASS(TkvScripter, TkvBaseScripter)
public:
    explicit TkvScripter(TComponent* AOwner = nullptr) : TkvBaseScripter(AOwner) {}
};

}  // namespace brs::script
