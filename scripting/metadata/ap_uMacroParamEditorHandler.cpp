// The script library "uMacroParamEditorHandler": the component that lays out editor controls for macro
// params, and the unit's shared instance (read only: a handler a script put there would go with its run
// while the program still uses it). Register is the unit's design-time registration, a script error here.
#include "ap_Metadata.h"

#include "scripting/ap_Libraries.h"

#include "editors/params/uMacroParamEditorHandler.h"

namespace brs::script {

// The stand-in scripts hold for a handler (its class names the script class).
class TMacroParamEditorHandlerRef : public TQtObjectRef {
    BRS_CLASS(TMacroParamEditorHandlerRef, TQtObjectRef)
public:
    explicit TMacroParamEditorHandlerRef(QObject* obj) : TQtObjectRef(obj) {}
};
BRS_PUBLISHED(TMacroParamEditorHandlerRef)

namespace {

using namespace metadata;
using editors::TMacroParamEditorHandler;
using macros::TMacroParam;

TPersistent* StandIn(TMacroParamEditorHandler* handler)
{
    return TQtObjectRef::Of(handler, [](QObject* obj) -> TQtObjectRef* { return new TMacroParamEditorHandlerRef(obj); });
}

void CreateEditorV(TMacroParamEditorHandler& h, TMacroParam* param) { h.CreateEditor(param); }
// The control a script object stands for (nil: the target's first editor).
bool FocusFirstControlV(TMacroParamEditorHandler& h, TNilable<TPersistent> control)
{
    QWidget* widget = control.Object ? WidgetOf(control.Object) : nullptr;
    if (control.Object && !widget) binding::ArgError(0, QStringLiteral("a control"), binding::DescribeArg(Variant(control.Object)));
    return h.FocusFirstControl(widget);
}
void ResetV(TMacroParamEditorHandler& h) { h.Reset(); }
void CommaTextToStringsV(TMacroParamEditorHandler&, QString text, TStrings* lines)
{
    QStringList list;
    TMacroParamEditorHandler::CommaTextToStrings(text, list);
    lines->SetList(list);
}
QString StringsToCommaTextV(TMacroParamEditorHandler&, TStrings* lines)
{
    return TMacroParamEditorHandler::StringsToCommaText(lines->List());
}
void RegisterV() { editors::Register(); }

void InitUMacroParamEditorHandler(TatLibrary& lib)
{
    TatScriptClass& handler = lib.DefineClass(QStringLiteral("TMacroParamEditorHandler"),
                                              &lib.DefineClass(QStringLiteral("TComponent")),
                                              &TMacroParamEditorHandlerRef::StaticClass());
    BindLifecycle(handler, {QStringLiteral("AfterConstruction")});
    BindMember(handler, "CreateEditor", &CreateEditorV);
    BindMember(handler, "FocusFirstControl", &FocusFirstControlV);
    BindMember(handler, "Reset", &ResetV);
    BindMember(handler, "CommaTextToStrings", &CommaTextToStringsV);
    BindMember(handler, "StringsToCommaText", &StringsToCommaTextV);

    BindRoutine(lib, QStringLiteral("Register"), &RegisterV);
    lib.DefineProp(QStringLiteral("PublicEditor"), [](TatCall& call) {
        call.Result = Variant(StandIn(editors::PublicEditor()));
    }).ResultKind = QStringLiteral("object TMacroParamEditorHandler");
}

TatRegisteredLibrary UMacroParamEditorHandlerLibrary("uMacroParamEditorHandler", InitUMacroParamEditorHandler);

}  // namespace

void LinkUMacroParamEditorHandlerLibrary() {}

}  // namespace brs::script
