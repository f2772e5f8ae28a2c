// The fade-in component on a clock driven by hand: the opacity steps of each speed, the end of a fade, a
// hidden form that stops fading, and the setting "UseAlpha" that makes forms appear at once.
#include "foundation/gui/uAlphaShow.h"

#include "foundation/settings/omPublic.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// The members are destroyed in reverse order: the component goes before the form it fades, and the
// scope before the clock it points to.
class AlphaShow : public ::testing::Test {
protected:
    TManualTimerClock Clock;
    TTimerClockScope Scope{&Clock};
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    std::unique_ptr<TAlphaShow> Alpha;
    int Ended = 0;

    void SetUp() override
    {
        // The switch is global and a stored value overrides it in Loaded(), so both are put in a
        // known state before the first component is made.
        SetUseAlpha(true);
        DeleteFromRegistry(QString(), "UseAlpha");
        Form->resize(100, 60);
        Alpha = MakeAlpha(asNormal);
    }
    void TearDown() override
    {
        // The component goes first, while the clock and the form still exist; then the global
        // switch and the setting are put back for the tests that follow.
        Alpha.reset();
        SetUseAlpha(true);
        DeleteFromRegistry(QString(), "UseAlpha");
    }
    std::unique_ptr<TAlphaShow> MakeAlpha(TAlphaSpeed speed)
    {
        // Speed and handler are set before Loaded(), which applies the "UseAlpha" setting. In
        // "Alpha = MakeAlpha(...)" the new component is built while the old one still exists; the
        // assignment then destroys the old one.
        auto alpha = std::make_unique<TAlphaShow>(Form.get());
        alpha->SetSpeedSetting(speed);
        alpha->OnAfterAlpha = TNotifyEvent::FromFunction([this](TPersistent*) { ++Ended; }, this);
        alpha->Loaded();
        return alpha;
    }
    // The opacity after each tick until the fade ends (at most 100 ticks).
    std::vector<int> RunFade()
    {
        // The list starts with the opacity before the first tick, so it is one longer than the
        // number of ticks.
        std::vector<int> steps{Alpha->Alpha()};
        for (int i = 0; i < 100 && Alpha->Timer()->Enabled(); ++i) {
            // Advancing by exactly the pending delay fires one tick per pass, so no step is
            // missed.
            Clock.Advance(Clock.PendingDelay(Alpha->Timer()));
            steps.push_back(Alpha->Alpha());
        }
        return steps;
    }
};

TEST_F(AlphaShow, EachSpeedHasItsIntervalAndStep)
{
    struct Case {
        TAlphaSpeed Speed;
        int Interval, Step;
    };
    for (const Case& c : {Case{asNone, 0, 0}, Case{asSlow, 50, 8}, Case{asNormal, 30, 16}, Case{asFast, 20, 32}}) {
        EXPECT_EQ(AlphaStepOf(c.Speed).Interval, c.Interval) << c.Speed;
        EXPECT_EQ(AlphaStepOf(c.Speed).Step, c.Step) << c.Speed;
        Alpha->SetSpeedSetting(c.Speed);
        EXPECT_EQ(Alpha->Timer()->Interval(), c.Interval) << c.Speed;
    }
    EXPECT_EQ(TAlphaShow().SpeedSetting(), asNormal);
}

TEST_F(AlphaShow, AFastFadeInTakesEightTicksOfTwentyMilliseconds)
{
    Alpha = MakeAlpha(asFast);
    Form->show();
    const int64_t start = Clock.NowMs();
    // Seven steps of 32 reach 224; the eighth would give 256 and is clipped to 255.
    EXPECT_EQ(RunFade(), (std::vector<int>{0, 32, 64, 96, 128, 160, 192, 224, 255}));
    // Eight ticks, the first with no delay, leave seven waits of 20 ms, which is 140 ms.
    EXPECT_EQ(Clock.NowMs() - start, 7 * 20) << "the first tick comes at once";
    EXPECT_EQ(Ended, 1);
    EXPECT_FALSE(Alpha->Timer()->Enabled());
    EXPECT_EQ(Clock.Pending(), 0);
    EXPECT_DOUBLE_EQ(Form->windowOpacity(), 1.0) << "the form stays at full opacity";
}

TEST_F(AlphaShow, ASlowFadeInAndAFadeOutEndAtTheirLimits)
{
    Alpha = MakeAlpha(asSlow);
    Form->show();
    const std::vector<int> in = RunFade();
    EXPECT_EQ(in.size(), 33u) << "32 steps of 8 and the last one clipped to 255";
    // 31 * 8 = 248 at index 31; the next tick would give 256, so index 32 holds 255.
    EXPECT_EQ(in.at(31), 248);
    EXPECT_EQ(in.back(), 255);
    Alpha->StartFade(true);
    const std::vector<int> out = RunFade();
    EXPECT_EQ(out.front(), 255);
    // Fading out starts from 255 and not from a multiple of 8, so the first value is 255 - 8 = 247
    // and the last step is a short one.
    EXPECT_EQ(out.at(1), 247);
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(Ended, 2);
}

TEST_F(AlphaShow, HidingTheFormStopsTheFade)
{
    Form->show();
    // No time passes, yet the first tick is due at once, which gives one step of 16 at normal
    // speed.
    Clock.Advance(0);
    EXPECT_EQ(Alpha->Alpha(), 16);
    Form->hide();
    EXPECT_FALSE(Alpha->Timer()->Enabled());
    EXPECT_EQ(Clock.Pending(), 0);
    // A fade cut short by hiding does not raise OnAfterAlpha.
    EXPECT_EQ(Ended, 0);
}

TEST_F(AlphaShow, NoSpeedAndNoFormFadeNothing)
{
    Alpha = MakeAlpha(asNone);
    Form->show();
    EXPECT_EQ(Alpha->Alpha(), 255);
    EXPECT_EQ(Clock.Pending(), 0);

    TAlphaShow alone;
    alone.Loaded();
    alone.StartFade(false);
    EXPECT_EQ(Clock.Pending(), 0);
}

TEST_F(AlphaShow, UseAlphaZeroShowsFormsAtOnceUntilTheSettingSaysOne)
{
    struct Case {
        std::optional<int> Stored;
        bool SwitchBefore;
        bool SwitchAfter;
    };
    // A stored value wins over the switch, and 1 turns fading on while 0 and 7 turn it off. With
    // nothing stored the switch keeps its value.
    for (const Case& c : {Case{0, true, false}, Case{std::nullopt, false, false}, Case{1, false, true},
                          Case{std::nullopt, true, true}, Case{7, true, false}}) {
        SetUseAlpha(c.SwitchBefore);
        if (c.Stored)
            WriteToRegistry(QString(), "UseAlpha", *c.Stored);
        else
            DeleteFromRegistry(QString(), "UseAlpha");
        // The form is shared by all cases, so it is hidden and made opaque again; otherwise the
        // next show() would be no change and a started fade would leave its opacity behind.
        Form->hide();
        Form->setWindowOpacity(1.0);
        Alpha = MakeAlpha(asFast);
        EXPECT_EQ(UseAlpha(), c.SwitchAfter);
        Form->show();
        EXPECT_EQ(Alpha->Alpha(), c.SwitchAfter ? 0 : 255) << "stored " << c.Stored.value_or(-1);
        // With fading switched off the component has let go of its form after Loaded().
        EXPECT_EQ(Alpha->Form() != nullptr, c.SwitchAfter);
    }
    WriteToRegistry(QString(), "UseAlpha", "damaged");
    SetUseAlpha(true);
    // The result is dropped at once; the call is made for the reading of the setting in Loaded().
    MakeAlpha(asFast);
    EXPECT_TRUE(UseAlpha()) << "a value that is no number counts as missing";
}

}  // namespace
}  // namespace brs
