/*
 * Shows a param definition for editing on a copy owned by the dialog. The frame is linked to the
 * empty copy at construction; showEvent then fills the caption and the frame from what the opener
 * has assigned, so the assignment has to come before the dialog is shown.
 */
#include "dialogMacroParamProps.h"

#include "ufMacroParamProps.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

using namespace macros;

TdlgMacroParamProps::TdlgMacroParamProps(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgMacroParamProps", "Define..."), FParam(NewObject<TMacroParam>(nullptr))
{
    fraProps = new TfraMacroParamProps(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraProps, 1);
    layout->addWidget(Buttons());
    resize(546, 342);
    FinishCreate();
    FCaption = windowTitle();
    fraProps->SetParam(FParam.get());
}

TdlgMacroParamProps::~TdlgMacroParamProps()
{
    // The lists go before the definition they show.
    delete fraProps;
}

void TdlgMacroParamProps::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    setWindowTitle(QStringLiteral("%1 - %2 (%3)").arg(FCaption, FParam->ParamName, FParam->ParamCommand));
    fraProps->RefreshContent();
}

}  // namespace brs::editors
