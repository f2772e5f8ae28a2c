/*
 * Lays the effect selector frame above the dialog's buttons; the size constraint holds the window
 * at its layout's size hint, so it cannot be resized by hand.
 */
#include "dialogEffectSelector.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

TdlgEffectSelector::TdlgEffectSelector(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgEffectSelector", "Effect Selector...")
{
    fraEffectSelector1 = new TfraEffectSelector(this);
    fraEffectSelector1->setObjectName(QStringLiteral("fraEffectSelector1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraEffectSelector1);
    layout->addWidget(Buttons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

}  // namespace brs::editors
