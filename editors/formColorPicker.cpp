/*
 * Ties the frame's capturing to the window's visibility: a stop in the frame can close the window,
 * and hiding the window stops the frame. FHiding keeps these two paths from setting each other
 * off. FormCreate routes the frame's stop to FrameStopped.
 */
#include "formColorPicker.h"

#include "uSettingsDialog.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace brs::editors {

TfrmColorPicker::TfrmColorPicker(QWidget* Owner) : TCorvitForm(Owner, QString(), true, Qt::Window)
{
    setObjectName(QStringLiteral("frmColorPicker"));
    setWindowTitle(QStringLiteral("Color Picker"));
    fraColorPicker1 = NewControl<TfraColorPicker>(this, "fraColorPicker1");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fraColorPicker1);
    FormCreate();
}

void TfrmColorPicker::FormCreate()
{
    TranslateForm(this);
    fraColorPicker1->OnStop = [this](QObject*) { FrameStopped(); };
}

void TfrmColorPicker::SetOnColorChange(std::function<void(QObject* Sender)> Handler)
{
    fraColorPicker1->OnColorChange = std::move(Handler);
}

void TfrmColorPicker::FrameStopped()
{
    // The OnStop handler may delete this window, so members are read afterwards only if it still
    // exists.
    const QPointer<TfrmColorPicker> alive(this);
    if (OnStop) OnStop(this);
    if (alive && FCloseOnStop && !FHiding && isVisible()) close();
}

void TfrmColorPicker::FormHide()
{
    if (!fraColorPicker1->Capturing()) return;
    // Keeps a stop made while hiding from calling close() in FrameStopped.
    FHiding = true;
    fraColorPicker1->actStopExecute();
    FHiding = false;
}

void TfrmColorPicker::hideEvent(QHideEvent* Event)
{
    TCorvitForm::hideEvent(Event);
    FormHide();
}

void TfrmColorPicker::closeEvent(QCloseEvent* Event)
{
    FHiding = true;
    TCorvitForm::closeEvent(Event);
    FHiding = false;
    // A refused close leaves capturing on.
    if (Event->isAccepted()) FormHide();
}

}  // namespace brs::editors
