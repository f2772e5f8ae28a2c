// The data model's effect editors (IEffectEditors, model/uWallSched_EffectProps.h) as the dialogs of this
// library: each call makes its dialog for that one call, fills it from the copy, places it on the monitor
// given, brings it to the front, shows it modally, reads the copy back after OK and frees the dialog, also
// when it raises.
// main() installs them at start.
#pragma once

#include "model/uWallSched_EffectProps.h"

class QDialog;

namespace brs::editors {

class TDialogEffectEditors : public IEffectEditors {
public:
    TEditorAnswer EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace& Place) override;
    TEditorAnswer EditFreeRotate(double& Angle, bool Start, const TEditorPlace& Place) override;
    TEditorAnswer EditCanvasSize(TCanvasSizeEdit& Edit, const TEditorPlace& Place) override;
    TEditorAnswer EditResize(TResizeSettings& Settings, const TEditorPlace& Place) override;
    TEditorAnswer EditICSSettings(TICSSettings& Settings, const TEditorPlace& Place) override;
    TEditorAnswer EditICSSettingsLabelled(TICSSettings& Settings, const QString& TargetLabel,
                                          const TEditorPlace& Place) override;
    std::unique_ptr<IICSSettingsFrame> CreateICSSettingsFrame(QWidget* Parent) override;
    TEditorAnswer EditSaveSettings(TSaveSettings& Settings, bool ConvertOnly, const TEditorPlace& Place) override;
    TEditorAnswer EditSaveAsSettings(TSaveSettings& Settings, bool ColorPage, const TEditorPlace& Place) override;
    TEditorAnswer EditNewFileSaveSettings(TSaveSettings& Settings, const TEditorPlace& Place) override;
    TEditorAnswer EditRename(TRenameSettings& Settings, const TEditorPlace& Place) override;
    TEditorAnswer EditRedate(TRedateSettings& Settings, const TEditorPlace& Place) override;
    // The list dialogs of captions/ (CaptionEditors.cpp).
    TEditorAnswer EditCaptions(TImageCaptions& Captions, TDibGraphic* Sample, const TEditorPlace& Place) override;
    TEditorAnswer EditWatermarks(TImageWatermarks& Watermarks, TDibGraphic* Sample, const TEditorPlace& Place) override;
    // The dialogs of single steps (steps/StepEditors.cpp).
    TEditorAnswer EditReload(TReloadEdit& Edit, const TEditorPlace& Place) override;
    // The "Frames" dialog of frames/ (FrameEditors.cpp), driven by the Frame step's ask.
    std::unique_ptr<IFrameDesignDialog> CreateFrameDesignDialog() override;
    // The image properties dialog in its batch form (metadata/uImagePropsInstall.cpp).
    TEditorAnswer EditMetaProperties(TMetaPropertiesEdit& Edit, const TEditorPlace& Place) override;
};

// Shows a dialog modally on a monitor (none: where its own placement puts it), in front: eaOK when it ended
// with mrOk, else eaCancel.
TEditorAnswer ShowEditorDialog(QDialog& Dialog, QScreen* Monitor);

// Installs the dialogs as the data model's effect editors for the life of the process.
void InstallEffectEditors();

}  // namespace brs::editors
