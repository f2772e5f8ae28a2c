/*
 * Wraps the framing controls in a dialog and has them filled just before the window turns visible.
 */
#include "dialogFramer.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

TdlgFramer::TdlgFramer(QWidget* Owner) : TSettingsDialog(Owner, "dlgFramer", "Frame...")
{
    fraFraming1 = new TfraFraming(this);
    fraFraming1->setObjectName(QStringLiteral("fraFraming1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraFraming1, 1);
    layout->addWidget(Buttons());
    FinishCreate();
}

void TdlgFramer::setVisible(bool Visible)
{
    // A show call on an already visible dialog must not run ShowFramer a second time.
    if (Visible && !isVisible()) fraFraming1->ShowFramer();
    TSettingsDialog::setVisible(Visible);
}

}  // namespace brs::editors
