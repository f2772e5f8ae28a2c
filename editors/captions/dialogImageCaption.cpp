/*
 * Puts a caption frame above the inherited button row and fills the frame when the program shows
 * the dialog.
 */
#include "dialogImageCaption.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs::editors {

TdlgImageCaption::TdlgImageCaption(QWidget* Owner) : TSettingsDialog(Owner, "dlgImageCaption", "Image Caption")
{
    fraCaption1 = new TfraCaption(this);
    fraCaption1->setObjectName(QStringLiteral("fraCaption1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraCaption1);
    layout->addWidget(Buttons());
    FinishCreate();
}

TdlgImageCaption::~TdlgImageCaption() = default;

void TdlgImageCaption::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // needs no refill.
    if (!Event->spontaneous()) fraCaption1->ShowCaption();
}

}  // namespace brs::editors
