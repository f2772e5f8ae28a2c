// The effect editors of the data model as this library's dialogs.
#include "EffectEditors.h"

#include "ReszForm.h"
#include "dialogCanvasSize.h"
#include "dialogEffect.h"
#include "dialogICSSettings.h"
#include "dialogRedate.h"
#include "dialogRenameImage.h"
#include "dialogRotate.h"
#include "dialogSaveSettings.h"

#include "foundation/gui/omPublic_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <memory>

namespace brs::editors {

namespace {

// Makes the dialog for one call; it goes when the call ends, also by an exception.
template <class T>
std::unique_ptr<T> MakeDialog()
{
    // The pointer gets its owner at once, so every way out of the caller, early returns included,
    // frees the dialog.
    return std::unique_ptr<T>(NewForm<T>());
}

// Shows a settings dialog that owns a copy of type S (reached through Copy), assigned in and back on OK.
template <class T, class S, class F>
TEditorAnswer EditOwnCopy(S& Settings, QScreen* Monitor, F&& Copy)
{
    auto dialog = MakeDialog<T>();
    // Copy runs before the settings are assigned and before the dialog shows, so callers also use
    // it to set up controls. The pointer it returns must belong to the dialog and stay valid until
    // the answer is in.
    S* copy = Copy(*dialog);
    copy->Assign(&Settings);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Monitor);
    // The user edits the dialog's copy only; after a cancel the caller's settings are exactly as
    // before.
    if (answer == eaOK) Settings.Assign(copy);
    return answer;
}

}  // namespace

TEditorAnswer ShowEditorDialog(QDialog& Dialog, QScreen* Monitor)
{
    // Shown first, so that its own placement has run before it moves onto the monitor, and modal from the
    // start.
    Dialog.setWindowModality(Qt::ApplicationModal);
    Dialog.show();
    MoveFormToMonitor(&Dialog, Monitor);
    ForceForegroundWindow(&Dialog);
    // Blocks in its own event loop until the dialog ends, so callers can read the final values
    // right after. Any result but mrOk, such as closing the window, counts as cancel.
    return Dialog.exec() == mrOk ? eaOK : eaCancel;
}

TEditorAnswer TDialogEffectEditors::EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace& Place)
{
    auto dialog = MakeDialog<TdlgEffect>();
    dialog->Effect = Edit.Effect;
    dialog->Sign = Edit.Sign;
    dialog->SetEffectName(Edit.Caption);
    dialog->SetMinValue(Edit.MinValue);
    dialog->SetMaxValue(Edit.MaxValue);
    dialog->SetIncrement(Edit.Increment);
    // Comes after limits and increment, so the value meets the caller's range and not the one a
    // new dialog starts with.
    dialog->SetValue(Edit.Value);
    // Levels and Checked share one order, red, green, blue at 0, 1, 2; the reading back below must
    // keep it.
    dialog->SetRedValue(Edit.Levels[0]);
    dialog->SetGreenValue(Edit.Levels[1]);
    dialog->SetBlueValue(Edit.Levels[2]);
    // Without SetChecked the dialog keeps its own check marks. After OK they are still read back
    // into Checked, whatever SetChecked says.
    if (Edit.SetChecked) {
        dialog->SetRedChecked(Edit.Checked[0]);
        dialog->SetGreenChecked(Edit.Checked[1]);
        dialog->SetBlueChecked(Edit.Checked[2]);
    }
    dialog->SetRememberValue(Edit.Remember);
    dialog->SetChannelsVisible(Edit.ChannelsVisible);
    dialog->SetCorrectionColor(Edit.CorrectionColor);
    dialog->SetSourceImage(Place.Record);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    // Leaves before the first write, so a cancelled dialog changes no member of Edit.
    if (answer != eaOK) return answer;
    Edit.Value = dialog->GetValue();
    Edit.Levels = {dialog->GetRedValue(), dialog->GetGreenValue(), dialog->GetBlueValue()};
    Edit.Checked = {dialog->GetRedChecked(), dialog->GetGreenChecked(), dialog->GetBlueChecked()};
    Edit.Remember = dialog->RememberValue;
    Edit.CorrectionColor = dialog->GetCorrectionColor();
    return answer;
}

TEditorAnswer TDialogEffectEditors::EditFreeRotate(double& Angle, bool Start, const TEditorPlace& Place)
{
    auto dialog = MakeDialog<TdlgRotate>();
    // Without Start the dialog opens at its own angle and the incoming Angle is ignored; OK writes
    // Angle in both cases.
    if (Start) dialog->SetAngle(Angle);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    if (answer == eaOK) Angle = dialog->GetAngle();
    return answer;
}

TEditorAnswer TDialogEffectEditors::EditCanvasSize(TCanvasSizeEdit& Edit, const TEditorPlace& Place)
{
    // TCanvasSizeEdit is carried over member by member, so a new member needs a line before the
    // dialog and one after OK.
    auto dialog = MakeDialog<TdlgCanvasSize>();
    dialog->seWidth->setValue(Edit.Width);
    dialog->seHeight->setValue(Edit.Height);
    dialog->cmbColor->SetSelected(Edit.Color);
    dialog->fraWindDirection1->SetDirection(Edit.WindDirection);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    if (answer != eaOK) return answer;
    Edit.Width = dialog->seWidth->value();
    Edit.Height = dialog->seHeight->value();
    Edit.Color = dialog->cmbColor->Selected();
    Edit.WindDirection = dialog->fraWindDirection1->Direction();
    return answer;
}

TEditorAnswer TDialogEffectEditors::EditResize(TResizeSettings& Settings, const TEditorPlace& Place)
{
    return EditOwnCopy<TResizeForm>(Settings, Place.Monitor, [](TResizeForm& d) { return d.GetResizeSettings(); });
}

TEditorAnswer TDialogEffectEditors::EditICSSettings(TICSSettings& Settings, const TEditorPlace& Place)
{
    return EditOwnCopy<TdlgICSSettings>(Settings, Place.Monitor, [](TdlgICSSettings& d) { return d.GetSettings(); });
}

TEditorAnswer TDialogEffectEditors::EditICSSettingsLabelled(TICSSettings& Settings, const QString& TargetLabel,
                                                            const TEditorPlace& Place)
{
    // Capturing the label by reference is fine here, as the lambda runs only within this call.
    return EditOwnCopy<TdlgICSSettings>(Settings, Place.Monitor, [&TargetLabel](TdlgICSSettings& d) {
        d.fraICSSettings1->lblTarget->setText(TargetLabel);
        return d.GetSettings();
    });
}

namespace {

// The colour-management frame behind the data model's frame interface.
class TICSSettingsFrame : public IICSSettingsFrame {
public:
    // The frame belongs to Parent, while the caller owns this wrapper. Destroying the wrapper
    // leaves the frame in place; once Parent has deleted the frame, the wrapper's methods must not
    // be called, since FFrame then dangles.
    explicit TICSSettingsFrame(QWidget* Parent) : FFrame(new TfraICSSettings(Parent)) {}
    QWidget* Widget() const override { return FFrame; }
    void SetSettings(const TICSSettings& Settings) override
    {
        // Assign takes a non-const pointer although Settings is only its source here, hence the
        // cast. It requires that Assign leaves the source unchanged.
        FFrame->Settings()->Assign(const_cast<TICSSettings*>(&Settings));
        // Assign fills the frame's settings object; this call follows so that the frame shows the
        // new content.
        FFrame->ShowSettings();
    }
    void GetSettings(TICSSettings& Settings) const override { Settings.Assign(FFrame->Settings()); }
    void HideTarget() override
    {
        // Hides the three target controls without touching the settings object, so GetSettings
        // still copies all of it.
        FFrame->cmbTarget->setVisible(false);
        FFrame->lblTarget->setVisible(false);
        FFrame->pbSelectOutputFilter->setVisible(false);
    }

private:
    TfraICSSettings* FFrame;  // owned by its parent
};

}  // namespace

std::unique_ptr<IICSSettingsFrame> TDialogEffectEditors::CreateICSSettingsFrame(QWidget* Parent)
{
    return std::make_unique<TICSSettingsFrame>(Parent);
}

TEditorAnswer TDialogEffectEditors::EditSaveSettings(TSaveSettings& Settings, bool ConvertOnly, const TEditorPlace& Place)
{
    return EditOwnCopy<TdlgSaveSettings>(Settings, Place.Monitor, [ConvertOnly](TdlgSaveSettings& d) {
        // The dialog is fresh for each call, so these changes never need undoing and the other
        // case can leave it as constructed.
        if (ConvertOnly) {
            d.SetFileNameRowVisible(false);
            d.cbAllowOverwrite->setVisible(true);
        }
        return d.Settings();
    });
}

TEditorAnswer TDialogEffectEditors::EditSaveAsSettings(TSaveSettings& Settings, bool ColorPage,
                                                       const TEditorPlace& Place)
{
    return EditOwnCopy<TdlgSaveSettings>(Settings, Place.Monitor, [ColorPage](TdlgSaveSettings& d) {
        if (ColorPage) {
            TfraICSSettings* frame = d.fraICSSettings1;
            // The output filter also serves as the input filter of the colour page for this
            // dialog.
            frame->InputFilter = frame->OutputFilter;
        } else {
            d.SetICSPageVisible(false);
        }
        return d.Settings();
    });
}

TEditorAnswer TDialogEffectEditors::EditNewFileSaveSettings(TSaveSettings& Settings, const TEditorPlace& Place)
{
    return EditOwnCopy<TdlgSaveSettings>(Settings, Place.Monitor, [](TdlgSaveSettings& d) {
        // Gives the same dialog as EditSaveAsSettings without its colour page.
        d.SetICSPageVisible(false);
        return d.Settings();
    });
}

// The rename dialog with the step's sample record (when there is one) as its example, shown as the step's
// run names the file; the caller remembers the mask.
TEditorAnswer TDialogEffectEditors::EditRename(TRenameSettings& Settings, const TEditorPlace& Place)
{
    // Does not use EditOwnCopy, whose hook runs before the settings are assigned: here the sample
    // record is added after them.
    const auto dialog = std::make_unique<TdlgRenameImage>();
    // Every other effect keeps the target the dialog was constructed with.
    if (Place.Effect == efSave) dialog->Target = TdlgRenameImage::SaveExample;
    dialog->Settings()->Assign(&Settings);
    if (Place.Record) dialog->AddImage(Place.Record);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    if (answer == eaOK) Settings.Assign(dialog->Settings());
    return answer;
}

TEditorAnswer TDialogEffectEditors::EditRedate(TRedateSettings& Settings, const TEditorPlace& Place)
{
    return EditOwnCopy<TdlgRedate>(Settings, Place.Monitor, [](TdlgRedate& d) { return d.Settings(); });
}

void InstallEffectEditors()
{
    // A function-local static, made at the first call and living until the process exits, so the
    // pointer handed over stays valid. Calling again installs the same object. It has no fields,
    // so one object serves all calls.
    static TDialogEffectEditors editors;
    SetEffectEditors(&editors);
}

}  // namespace brs::editors
