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
    // Colour and font are the parent's: nothing of either is set here, so the frame follows the parent's
    // palette and font, also when they change later, and the parent's background shows through.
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
