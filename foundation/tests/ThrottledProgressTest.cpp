#include "foundation/dialogs/ProgressSink.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace brs {
namespace {

// Records what reaches it and counts how often Cancel is read; answers Cancel as told.
class TRecordingSink : public TProgressSink {
public:
    void SetProgressText(const QString& Value) override { Texts << Value; }
    bool Cancel() const override
    {
        ++CancelReads;
        return Canceled;
    }
    void SetCaption(const QString& Value) override { Calls << QStringLiteral("caption ") + Value; }
    void SetMax(int Value) override { Calls << QStringLiteral("max %1").arg(Value); }
    void SetPos(int Value) override { Calls << QStringLiteral("pos %1").arg(Value); }

    QStringList Texts;
    QStringList Calls;
    mutable int CancelReads = 0;
    bool Canceled = false;
};

// A clock the test sets by hand.
struct TFakeClock {
    qint64 Now = 0;
    TThrottledProgress::TClock Reader()
    {
        return [this] { return Now; };
    }
};

TEST(ThrottledProgress, ShowsAStepAtMostOncePerIntervalAndAlwaysTheLastWithAllItsTexts)
{
    struct Case {
        const char* name;
        std::vector<qint64> times;  // the clock at each step
        bool lastMarked;            // the final step is started as the last
        std::vector<int> shown;     // the steps whose texts arrive
    } cases[] = {
        {"the first step, then the first one an interval later", {0, 99, 100, 101}, false, {0, 2}},
        {"the interval counts from the step last shown", {0, 60, 120, 170, 220}, false, {0, 2, 4}},
        {"the first step is shown whatever the clock reads", {50, 149, 150}, false, {0, 2}},
        {"the last step is shown however soon it comes", {0, 10, 20}, true, {0, 2}},
        {"a single step that is the last", {7}, true, {0}},
        {"a long pause", {0, 5000, 5001}, false, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingSink target;
        TFakeClock clock;
        TThrottledProgress progress(target, 100, clock.Reader());
        QStringList expected;
        for (int i = 0; i < int(c.times.size()); ++i) {
            clock.Now = c.times[size_t(i)];
            const bool last = c.lastMarked && i + 1 == int(c.times.size());
            const bool shown = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            EXPECT_EQ(progress.Step(last), shown) << "step " << i;
            // Every text of a shown step arrives, even when the clock moved on meanwhile.
            progress.SetProgressText(QStringLiteral("file %1").arg(i));
            clock.Now += 1000;
            progress.SetProgressText(QStringLiteral("file %1, writing").arg(i));
            clock.Now = c.times[size_t(i)];
            if (shown) expected << QStringLiteral("file %1").arg(i) << QStringLiteral("file %1, writing").arg(i);
        }
        EXPECT_EQ(target.Texts, expected);
    }
}

// A folder search that was handed the sink never starts steps: each of its texts is a step of its own.
TEST(ThrottledProgress, WithoutStepsEachTextIsAStepOfItsOwn)
{
    TRecordingSink target;
    TFakeClock clock;
    TThrottledProgress progress(target, 100, clock.Reader());
    for (const qint64 time : {0, 40, 99, 100, 130, 250, 260}) {
        clock.Now = time;
        progress.SetProgressText(QStringLiteral("at %1").arg(time));
    }
    EXPECT_EQ(target.Texts, (QStringList{"at 0", "at 100", "at 250"}));
}

// Cancel is read from the target on every step, shown or not, so a click on Cancel is seen after the very file
// it came during; caption and bar are never held back.
TEST(ThrottledProgress, CancelCaptionAndBarGoStraightThrough)
{
    TRecordingSink target;
    TFakeClock clock;
    TThrottledProgress progress(target, 100, clock.Reader());
    std::vector<bool> canceled;
    for (int i = 0; i < 5; ++i) {
        clock.Now = i * 10;  // only the first step is shown
        progress.Step();
        progress.SetProgressText(QStringLiteral("file %1").arg(i));
        progress.SetPos(i + 1);
        if (i == 2) target.Canceled = true;
        canceled.push_back(progress.Cancel());
    }
    progress.SetCaption(QStringLiteral("next"));
    progress.SetMax(9);
    EXPECT_EQ(target.Texts, QStringList{"file 0"});
    EXPECT_EQ(target.CancelReads, 5);
    EXPECT_EQ(canceled, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(target.Calls, (QStringList{"pos 1", "pos 2", "pos 3", "pos 4", "pos 5", "caption next", "max 9"}));
}

}  // namespace
}  // namespace brs
