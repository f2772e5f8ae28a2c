// TdlgReloading: the "(Re)Loading..." dialog of the batch step "Reload Image": fast loading of RAW images and,
// when "Load from file" is checked, the file loaded instead of the current image (typed, or chosen in the
// picture open dialog). The file panel shows exactly while "Load from file" is checked.
#pragma once

#include "editors/uSettingsDialog.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QToolButton;

namespace brs::editors {

class TdlgReloading : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgReloading(QWidget* Owner = nullptr);

    // The file name the step stores: the edit's text while "Load from file" is checked, else empty.
    QString FileName() const;

    // Opens the picture open dialog on the edit's text; a confirmed (existing) file goes into the edit.
    void pbSelectCameraClick();

    QCheckBox* cbFastRAWLoading;
    QCheckBox* cbFromFile;
    QFrame* pnlFile;
    QLineEdit* dfFileName;
    QToolButton* pbSelectCamera;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowFilePanel();
};

}  // namespace brs::editors
