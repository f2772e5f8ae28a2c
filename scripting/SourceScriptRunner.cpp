#include "SourceScriptRunner.h"

#include "scripting/engine/ScriptError.h"
#include "scripting/uScripting.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"

namespace brs::script {

QString ScriptErrorText(const EScriptError& Error)
{
    if (Error.Fatal || Error.Line <= 0) return Error.Message();
    return Format(TranslateText(QStringLiteral("Line %d, column %d: %s")), {Error.Line, Error.Col, Error.Message()});
}

TSourceScriptRunner SourceScriptRunner()
{
    return [](const QStringList& Source, TCustomScriptObjects* Objects) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->WithGUI = false;
        item->SourceCode()->SetList(Source);
        try {
            item->Execute(Objects);
        } catch (const EScriptError& e) {
            throw Exception(ScriptErrorText(e));
        }
    };
}

}  // namespace brs::script
