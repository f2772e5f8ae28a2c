/*
 * Shows the value editors of a param inside a frameless scroll area. The host sets the param and
 * the flags first and then calls BuildEditors, which copies them into a new handler, so a later
 * change shows only after another call.
 */
#include "ufMacroParamEdit.h"

#include "uMacroParamEditorHandler.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace brs::editors {

using namespace macros;

TfraMacroParamEdit::TfraMacroParamEdit(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraMacroParamEdit"));
    sbTarget = new QScrollArea(this);
    sbTarget->setObjectName(QStringLiteral("sbTarget"));
    sbTarget->setFrameShape(QFrame::NoFrame);
    sbTarget->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sbTarget);
}

TfraMacroParamEdit::~TfraMacroParamEdit() = default;

void TfraMacroParamEdit::BuildEditors()
{
    if (!FParam) return;
    // The old handler is reset before the new one replaces it, so its editors are gone before
    // others are placed on the same scroll area.
    if (FHandler) FHandler->Reset();
    FHandler = std::make_unique<TMacroParamEditorHandler>();
    FHandler->SetOrigin(QPoint(8, 5));
    FHandler->SetTargetComponent(sbTarget);
    FHandler->Reset();
    FHandler->ShowLabels = true;
    FHandler->ShowAlternatives = ShowAlternatives;
    FHandler->ExcludeParam = ExcludeParam;
    if (FParam->ParamType == ptGroup) {
        const TMacroParams* subs = FParam->SubParamsIfAny();
        // A group with no sub-param list, or an empty one, lays out nothing.
        for (int i = 0; subs && i < subs->Count(); ++i) FHandler->CreateEditor(subs->Items(i));
    } else {
        FHandler->CreateEditor(FParam);
    }
    FHandler->FocusFirstControl();
}

}  // namespace brs::editors
