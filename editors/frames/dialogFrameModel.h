// TdlgFrameModel: the "Frames" dialog, the modal host of TfraFrameModel and the frame library dialog the data
// model's Frame step drives (IFrameDesignDialog). It edits the caller's library in place and hands back the
// selected design; it neither loads nor saves the library.
#pragma once

#include "editors/uSettingsDialog.h"
#include "model/uWallSched_EffectProps.h"
#include "ufFrameModel.h"

namespace brs::editors {

class TdlgFrameModel : public TSettingsDialog, public IFrameDesignDialog {
    Q_OBJECT

public:
    explicit TdlgFrameModel(QWidget* Owner = nullptr);

    void SetFrameModel(TFrameDesignModel* Model) override { fraFrameModel1->Model = Model; }
    TFrameDesignModel* GetFrameModel() const { return fraFrameModel1->Model; }
    void SetTexturesFolder(const QString& Folder) override { fraFrameModel1->SetTexturesFolder(Folder); }
    void SetMasksFolder(const QString& Folder) override { fraFrameModel1->SetMasksFolder(Folder); }
    void SetShowExample(bool Value) override { fraFrameModel1->SetShowExample(Value); }
    bool GetShowExample() const override { return fraFrameModel1->ShowExample(); }
    // Fills tree and boxes (once at the latest when shown).
    void RefreshDesigns() override;
    bool SelectDesign(const QString& GUID) override { return fraFrameModel1->SelectDesign(GUID); }
    QString DefaultCategory() const override { return fraFrameModel1->DefaultCategory; }
    void SetExampleImage(TDibGraphic* Picture) override;
    TEditorAnswer Execute(QScreen* Monitor) override;
    TFrameDesign* GetSelectedDesign() const override { return fraFrameModel1->SelectedDesign(); }

    void setVisible(bool Visible) override;

    TfraFrameModel* fraFrameModel1;

private:
    bool FDesignsShown = false;
};

}  // namespace brs::editors
