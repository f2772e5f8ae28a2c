// TatPascalFormScripter: the scripter that a form owns. It is a component of the form (stored with it), and
// before each compile it offers the form's controls and components to the script by name, each once. Loaded
// from a form stream it also gives the script the form itself (`Form`), the standard colour constants, the
// control list of windowed controls, the font style setters and the classes library.
#pragma once

#include "scripting/engine/PascalScripter.h"
#include "foundation/objects/Classes.h"

#include <unordered_set>

namespace brs::script {

class TWinControl;

class TatPascalFormScripter : public TComponent, public TatPascalScripter {
    BRS_CLASS(TatPascalFormScripter, TComponent)
public:
    // The owner must be a form (or none, for a scripter that stands alone): else "Control parent must be a
    // form!".
    explicit TatPascalFormScripter(TComponent* AOwner = nullptr);
    ~TatPascalFormScripter() override;

    // File the source is read from when the scripter is loaded from a form stream; read only from the user's
    // script library folder (ScriptLibs), any other path is ignored with a warning.
    QString ScriptFile;
    // The syntax of the form's script, stored with the form ("ScriptLanguage", slPascal when not stored).
    TScriptLanguage ScriptLanguage() const { return Language(); }
    void SetScriptLanguage(TScriptLanguage language) { SetLanguage(language); }

    // After the form stream has set the scripter's values (see the header comment).
    virtual void Loaded();
    bool WasLoaded() const { return FLoaded; }
    // Offers the owner's controls (depth first) and components to the script, each once, by name.
    void RegisterFormObjects();

private:
    void RegisterControls(TWinControl& parent);
    void RegisterObject(TComponent& component);
    std::unordered_set<const TComponent*> FRegistered;
    bool FLoaded = false;
};

// The 25 system colours (FF000000 plus the system-colour index) and the fixed colours, as scripts see them.
const std::vector<std::pair<const char*, int32_t>>& ScriptColorConstants();

}  // namespace brs::script
