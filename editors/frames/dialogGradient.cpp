/*
 * Puts the gradient controls over the dialog's buttons in a window that the layout holds at its
 * size hint, so the user cannot resize it.
 */
#include "dialogGradient.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

TdlgGradient::TdlgGradient(QWidget* Owner) : TSettingsDialog(Owner, "dlgGradient", "Gradient...")
{
    fraGradient1 = new TfraGradient(this);
    fraGradient1->setObjectName(QStringLiteral("fraGradient1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraGradient1);
    layout->addWidget(Buttons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

}  // namespace brs::editors
