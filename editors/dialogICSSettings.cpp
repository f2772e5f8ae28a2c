/*
 * Hosts a settings frame above the dialog buttons and has it filled at each show the program asks
 * for; settings assigned later would not reach the controls.
 */
#include "dialogICSSettings.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs::editors {

TdlgICSSettings::TdlgICSSettings(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgICSSettings", "ICC/ICM Conversion Settings...")
{
    fraICSSettings1 = new TfraICSSettings(this);
    fraICSSettings1->setObjectName(QStringLiteral("fraICSSettings1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraICSSettings1);
    layout->addWidget(Buttons());
    FinishCreate();
}

TdlgICSSettings::~TdlgICSSettings() = default;

void TdlgICSSettings::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // Restoring a minimised window also sends a show event, but a spontaneous one.
    if (!Event->spontaneous()) fraICSSettings1->ShowSettings();
}

}  // namespace brs::editors
