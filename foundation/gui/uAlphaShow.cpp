/*
 * Fades a window by stepping its opacity from a timer. Loaded installs a watcher on the form; a
 * show event then calls StartFade, and each timer tick runs FadeStep until the end value is
 * reached and OnAfterAlpha is raised. FForm stays null until Loaded finds the switch on, and the
 * fading code does nothing while it is null.
 */
#include "uAlphaShow.h"

#include "foundation/settings/omPublic.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>

namespace brs {

BRS_PUBLISHED(TAlphaShow,
    prop("SpeedSetting", &Self::SpeedSetting, &Self::SetSpeedSetting).Default(asNormal),
    prop("OnAfterAlpha", &Self::OnAfterAlpha))

namespace {

// In the order of TAlphaSpeed.
constexpr std::array<TAlphaStep, 4> Speeds{{{0, 0}, {50, 8}, {30, 16}, {20, 32}}};

std::atomic<bool> UseAlphaSwitch{true};

}  // namespace

// A value outside the table makes at() throw std::out_of_range.
TAlphaStep AlphaStepOf(TAlphaSpeed Speed) { return Speeds.at(Speed); }

bool UseAlpha() { return UseAlphaSwitch.load(); }
void SetUseAlpha(bool Value) { UseAlphaSwitch.store(Value); }

// Watches the form's show and hide; the form's own handling runs after it.
class TAlphaShow::TWatcher : public QObject {
public:
    explicit TWatcher(TAlphaShow* owner) : FOwner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FOwner->FForm) {
            if (event->type() == QEvent::Show)
                FOwner->StartFade(false);
            else if (event->type() == QEvent::Hide)
                FOwner->FTimer->SetEnabled(false);
        }
        // False lets the event go on to the form.
        return false;
    }

private:
    TAlphaShow* FOwner;
};

TAlphaShow::TAlphaShow(QWidget* Form, TComponent* Owner)
    : TComponent(Owner), FTarget(Form), FTimer(std::make_unique<TThreadTimer>())
{
    FTimer->SetInterval(AlphaStepOf(FSpeed).Interval);
    FTimer->OnTimer = TNotifyEvent(this, &TAlphaShow::FadeStep);
}

TAlphaShow::~TAlphaShow()
{
    // FForm is a QPointer, so it is null here if the form was destroyed first.
    if (FForm && FWatcher)
        FForm->removeEventFilter(FWatcher.get());
}

void TAlphaShow::Loaded()
{
    SetUseAlpha(ReadStoredNumber(QString(), QStringLiteral("UseAlpha")).value_or(UseAlpha() ? 1 : 0) == 1);
    // With FForm already set, a repeated call reads the setting again but installs no second
    // watcher.
    if (!UseAlpha() || !FTarget || FForm)
        return;
    FForm = FTarget;
    FWatcher = std::make_unique<TWatcher>(this);
    FForm->installEventFilter(FWatcher.get());
}

void TAlphaShow::SetSpeedSetting(TAlphaSpeed Value)
{
    // A running fade stops at the opacity it has reached, without OnAfterAlpha.
    FTimer->SetEnabled(false);
    FSpeed = Value;
    FTimer->SetInterval(AlphaStepOf(Value).Interval);
}

void TAlphaShow::StartFade(bool Out)
{
    if (!FForm || FSpeed == asNone)
        return;
    FFadeOut = Out;
    SetAlpha(Out ? 255 : 0);
    FTimer->SetEnabled(true);
}

int TAlphaShow::Alpha() const { return FTarget ? Round(FTarget->windowOpacity() * 255) : 255; }

// Needs a non-null FForm; StartFade and FadeStep check it first.
void TAlphaShow::SetAlpha(int Value) { FForm->setWindowOpacity(Value / 255.0); }

void TAlphaShow::FadeStep(TPersistent*)
{
    if (!FForm)
        return;
    const int step = AlphaStepOf(FSpeed).Step;
    // The limits make the last step land exactly on the end value tested below: at asNormal, 240 +
    // 16 gives 255, not 256.
    const int alpha = FFadeOut ? std::max(Alpha() - step, 0) : std::min(Alpha() + step, 255);
    SetAlpha(alpha);
    if (alpha == (FFadeOut ? 0 : 255)) {
        // Stopped before the handler runs, so that a fade started from OnAfterAlpha keeps its
        // timer.
        FTimer->SetEnabled(false);
        if (OnAfterAlpha)
            OnAfterAlpha(this);
    }
}

}  // namespace brs
