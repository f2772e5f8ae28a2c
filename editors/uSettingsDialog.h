// TSettingsDialog: the base of the settings editors' modal dialogs: a fixed-size form centred on the
// screen with "OK" (default) and "Cancel" in a row of their own, and a fast fade-in. OK closes with mrOk
// unless a dialog checks first (OkBtnClick). A derived dialog builds its controls, puts Buttons() into its
// layout and calls FinishCreate, which translates the whole form and takes read-only fields out of the Tab
// order. The dialog opens with the focus on its first field; Tab walks the fields, then OK and Cancel.
//
// NewControl makes a child control with its object name, the name the editors' tests and translations use.
#pragma once

#include "foundation/gui/uAlphaShow.h"
#include "foundation/gui/uCorvitForm.h"

#include <memory>
#include <utility>

class QDialogButtonBox;
class QPushButton;

namespace brs::editors {

template <class T, class... A>
T* NewControl(QWidget* Parent, const char* Name, A&&... Args)
{
    T* control = new T(std::forward<A>(Args)..., Parent);
    control->setObjectName(QLatin1String(Name));
    return control;
}

class TSettingsDialog : public TCorvitForm {
    Q_OBJECT

public:
    TSettingsDialog(QWidget* Owner, const char* Name, const char* Caption);
    ~TSettingsDialog() override;

    TAlphaShow* AlphaShow() const { return FAlphaShow.get(); }
    QDialogButtonBox* Buttons() const { return FButtons; }

    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void setVisible(bool Visible) override;

protected:
    // Closes the dialog with mrOk.
    virtual void OkBtnClick();
    // Translates the form once its controls are made and takes read-only fields out of the Tab order.
    void FinishCreate();

private:
    void FocusFirstField();

    QDialogButtonBox* FButtons;
    std::unique_ptr<TAlphaShow> FAlphaShow;
};

}  // namespace brs::editors
