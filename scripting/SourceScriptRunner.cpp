#include "SourceScriptRunner.h"

#include "scripting/uScripting.h"

namespace brs::script {

TSourceScriptRunner SourceScriptRunner()
{
    return [](const QStringList& Source, TCustomScriptObjects* Objects) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->WithGUI = false;
        item->SourceCode()->SetList(Source);
        item->Execute(Objects);
    };
}

}  // namespace brs::script
