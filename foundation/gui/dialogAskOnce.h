// TdlgAskOnce: the window of AskOnce and SayOnce (omPublic_msgdlg.h): a centred message, a check box "do not
// show this again" and two buttons (OK and Cancel, or Yes and No), or OK alone, centred, for a notice. It
// stays on top, fades in fast and forces itself to the front when shown. The widget dialog service shows
// it; closing the window answers as Escape does (Cancel, else No, else OK).
#pragma once

#include "uAlphaShow.h"
#include "uCorvitForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace brs {

class TAnchorLayout;

class TdlgAskOnce : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgAskOnce(QWidget* Owner = nullptr);
    ~TdlgAskOnce() override;

    // The message: the text (rich text allowed) in a centred paragraph.
    void SetMessage(const QString& Text);
    // {mbOK, mbCancel}: "OK" and "Cancel"; {mbOK}: "OK" alone, centred; any other set: "Yes" and "No".
    void SetButtons(TMsgDlgButtons Buttons);
    TAlphaShow* AlphaShow() const { return FAlphaShow.get(); }

    QLabel* lblSay;
    QCheckBox* cbAskAgain;
    QPushButton* pbOk;
    QPushButton* pbCancel;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TAnchorLayout* FLayout;
    std::unique_ptr<TAlphaShow> FAlphaShow;
    TMsgDlgButtons FButtons{mbOK, mbCancel};
};

}  // namespace brs
