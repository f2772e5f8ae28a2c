// TAlphaShow: a non-visual component that fades its form in when the form is shown: the window's opacity
// rises from transparent to opaque in steps of the speed table, one per tick of a TThreadTimer. The
// program-wide use-alpha switch (the setting "UseAlpha", read when a component is loaded) turns fading off:
// the forms then appear at once. Without a compositor the window system shows no opacity, and the form
// simply appears.
//
//   FAlphaShow = std::make_unique<TAlphaShow>(this); FAlphaShow->SetSpeedSetting(asFast); FAlphaShow->Loaded();
#pragma once

#include "foundation/planning/ThreadTimer.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace brs {

BRS_ENUM(TAlphaSpeed, asNone, asSlow, asNormal, asFast)

// The timer interval (milliseconds) and the opacity step (of 255) of a speed; asNone does not fade.
struct TAlphaStep {
    int Interval;
    int Step;
};
TAlphaStep AlphaStepOf(TAlphaSpeed Speed);

// The program-wide use-alpha switch: true until a component reads "UseAlpha".
bool UseAlpha();
void SetUseAlpha(bool Value);

class TAlphaShow : public TComponent {
    BRS_CLASS(TAlphaShow, TComponent)
public:
    // A component for the form (none: it fades nothing).
    explicit TAlphaShow(QWidget* Form = nullptr, TComponent* Owner = nullptr);
    ~TAlphaShow() override;

    // After the set-up: the use-alpha switch becomes true exactly when "UseAlpha" of the empty section is 1
    // (default: the switch as it is); with the switch on, the component watches its form's show and hide.
    void Loaded();

    TAlphaSpeed SpeedSetting() const { return FSpeed; }
    // Stops the timer and takes the speed's interval.
    void SetSpeedSetting(TAlphaSpeed Value);
    // Raised when a fade has ended.
    TNotifyEvent OnAfterAlpha;

    // Starts a fade in (opacity from 0) or out (from 255); nothing without a form or with asNone.
    void StartFade(bool Out);
    // The form's opacity as 0 to 255.
    int Alpha() const;
    // The form being watched (none before Loaded, or with the switch off).
    QWidget* Form() const { return FForm; }
    TThreadTimer* Timer() const { return FTimer.get(); }

private:
    class TWatcher;
    void FadeStep(TPersistent* Sender);
    void SetAlpha(int Value);

    QPointer<QWidget> FTarget;
    QPointer<QWidget> FForm;
    std::unique_ptr<TWatcher> FWatcher;
    std::unique_ptr<TThreadTimer> FTimer;
    TAlphaSpeed FSpeed = asNormal;
    bool FFadeOut = false;
};

}  // namespace brs
