#include "MacroScripter.h"

#include "metadata/uMacroParser_expand.h"
#include "scripting/ukvScripter.h"

namespace brs::script {

namespace {

// The program's scripter, made before the interface that runs blocks on it.
struct TProgramScripter {
    TkvScripter Scripter;
};

class TkvMacroScripter : private TProgramScripter, public macros::TMacroScripterOn {
public:
    TkvMacroScripter() : TMacroScripterOn(Scripter) {}
};

}  // namespace

void InstallMacroScripter()
{
    macros::SetMacroScripterFactory([] { return std::unique_ptr<macros::IMacroScripter>(new TkvMacroScripter); });
}

}  // namespace brs::script
