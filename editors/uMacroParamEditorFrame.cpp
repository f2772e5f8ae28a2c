#include "uMacroParamEditorFrame.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QCoreApplication>

namespace brs::editors {

BRS_PUBLISHED(TMacroParamEditorFrame)

TMacroParamEditorFrame::TMacroParamEditorFrame(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("MacroParamEditorFrame"));
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setContentsMargins(0, 0, 0, 0);
    if (Parent) {
        setPalette(Parent->palette());
        setFont(Parent->font());
    }
    // The parent's background shows through, as it does for every later change of the parent's colours.
    setAutoFillBackground(false);
    TranslateForm(this);
}

void TMacroParamEditorFrame::SetParam(macros::TMacroParam* Value) { FParam = Value; }

void TMacroParamEditorFrame::RefreshContent()
{
    if (!isVisible()) show();
}

void RegisterEditorClasses() { RegisterClassInfo(&TMacroParamEditorFrame::StaticClass()); }

}  // namespace brs::editors

namespace {
// The editors' part of the start of the program: their classes become known by name.
void RegisterEditorClassesAtStart() { brs::editors::RegisterEditorClasses(); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterEditorClassesAtStart)
