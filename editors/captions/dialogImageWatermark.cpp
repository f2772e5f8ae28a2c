/*
 * Puts a watermark frame above the inherited button row and fills the frame when the program shows
 * the dialog.
 */
#include "dialogImageWatermark.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs::editors {

TdlgImageWatermark::TdlgImageWatermark(QWidget* Owner) : TSettingsDialog(Owner, "dlgImageWatermark", "Image Watermark")
{
    fraWatermark1 = new TfraWatermark(this);
    fraWatermark1->setObjectName(QStringLiteral("fraWatermark1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraWatermark1);
    layout->addWidget(Buttons());
    FinishCreate();
}

TdlgImageWatermark::~TdlgImageWatermark() = default;

void TdlgImageWatermark::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // needs no refill.
    if (!Event->spontaneous()) fraWatermark1->ShowWatermark();
}

}  // namespace brs::editors
