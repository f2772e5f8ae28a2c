// TdlgImageCaption: the "Image Caption" dialog, the modal host of TfraCaption. The caller assigns into
// GetCaption (the frame's copy), may give a sample and a placeholder menu, shows the dialog and assigns from
// the copy after OK; showing fills the frame.
#pragma once

#include "ufCaption.h"

#include "editors/uSettingsDialog.h"

namespace brs::editors {

class TdlgImageCaption : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgImageCaption(QWidget* Owner = nullptr);
    ~TdlgImageCaption() override;

    TImageCaption* GetCaption() const { return fraCaption1->Caption(); }
    void SetSampleImage(TGraphic* Picture) { fraCaption1->SetSampleImage(Picture); }
    void SetPopupMenu(QMenu* Menu) { fraCaption1->SetPopupMenu(Menu); }

    TfraCaption* fraCaption1;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs::editors
