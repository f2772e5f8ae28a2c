/*
 * Builds a fixed-size dialog from the resize frame and the base class's buttons, and passes OK on
 * to the base only after the frame validates.
 */
#include "ReszForm.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs::editors {

TResizeForm::TResizeForm(QWidget* Owner) : TSettingsDialog(Owner, "ResizeForm", "Resize")
{
    fraResize = new TfraResize(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraResize);
    layout->addWidget(Buttons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void TResizeForm::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; the frame is not reloaded for those.
    if (!Event->spontaneous()) fraResize->ShowSettings();
}

void TResizeForm::OkBtnClick()
{
    if (!fraResize->Validate()) return;
    fraResize->ApplyLongestSide();
    TSettingsDialog::OkBtnClick();
}

}  // namespace brs::editors
