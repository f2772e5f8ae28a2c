/*
 * Makes a callable that runs plain source text in a chosen language and reports script errors as
 * ordinary exceptions with their place in the text. Each call builds its own script item and drops
 * it afterwards, so no item is carried from one run to the next.
 */
#include "SourceScriptRunner.h"

#include "scripting/engine/ScriptError.h"
#include "scripting/uScripting.h"
#include "scripting/ukvScripter.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"

namespace brs::script {

QString ScriptErrorText(const EScriptError& Error)
{
    if (Error.Fatal || Error.Line <= 0) return Error.Message();
    return Format(TranslateText(QStringLiteral("Line %d, column %d: %s")), {Error.Line, Error.Col, Error.Message()});
}

TSourceScriptRunner SourceScriptRunner(TScriptLanguage Language)
{
    return [Language](const QStringList& Source, TCustomScriptObjects* Objects) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->WithGUI = false;
        if (Language != slPascal) {
            // An item without a form is read as Pascal: an empty form carries the syntax.
            TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
            design->Scripter->SetLanguage(Language);
            design->SaveToScriptItem(item.get());
        }
        // Set after the design is saved into the item, so that Source is the last text written.
        item->SourceCode()->SetList(Source);
        try {
            item->Execute(Objects);
        } catch (const EScriptError& e) {
            // Only script errors are reworded; other exceptions pass through unchanged.
            throw Exception(ScriptErrorText(e));
        }
    };
}

}  // namespace brs::script
