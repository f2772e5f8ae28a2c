// The slide-show time line: queries and edits, the playable copy, and playing with a clock the tests move
// (every tick advances the position by the interval; the first tick comes when playing starts).
#include "ModelTestSupport.h"

#include "model/uTimeLine.h"

#include <atomic>
#include <thread>

namespace brs::test {
namespace {

// Runs a time line against a clock the tests advance by hand and checks what it answers and which
// events it sends. The fixture hooks the events for items and for the whole show, and their
// handlers append text to one shared list. A typical test builds a show with Add, starts it, moves
// the clock with Run and compares that list or the queried state with exact positions. The last
// test instead moves the clock from a second thread while the show is being edited.
class TimeLineTest : public DataModelTest {
protected:
    void SetUp() override
    {
        DataModelTest::SetUp();
        Line = std::make_unique<TTimeLine>();
        Line->OnStartItem = TNotifyEvent::FromFunction([this](TPersistent* s) { Log("start", s); }, this, 1);
        Line->OnStopItem = TNotifyEvent::FromFunction([this](TPersistent* s) { Log("stop", s); }, this, 2);
        Line->OnStart = TNotifyEvent::FromFunction([this](TPersistent*) { Events << "show start"; }, this, 3);
        Line->OnStop = TNotifyEvent::FromFunction([this](TPersistent*) { Events << "show stop"; }, this, 4);
    }
    void TearDown() override
    {
        // The handlers capture this and write to Events, which is declared after Line and would be
        // destroyed before it. Resetting here, before the base teardown, ends the time line while
        // everything its handlers reach still exists.
        Line.reset();
        DataModelTest::TearDown();
    }
    void Log(const char* What, TPersistent* Sender)
    {
        // The cast is unchecked, so Log may be hooked only to events whose sender is an item. The
        // position is read while the event is being handled, so the text shows the tick that
        // caused it, for example "start a at 50".
        auto* item = static_cast<TTimeLineItem*>(Sender);
        Events << QStringLiteral("%1 %2 at %3").arg(QLatin1String(What), item->SlideItem()->Caption).arg(Line->Position());
    }
    // Builds an item in the time line and returns a plain pointer to it, which is of no use once a
    // test deletes the item or clears the line. The label goes into the slide payload for sounds
    // too, so Log can read it the same way for every type.
    TTimeLineItem* Add(TTimelineItemType Type, uint32_t Start, uint32_t Length, const char* Name)
    {
        TTimeLineItem* item = Line->Add();
        item->ItemType = Type;
        item->StartPoint = Start;
        item->Duration = Length;
        item->SlideItem()->Caption = QString::fromLatin1(Name);  // the label the log shows
        return item;
    }
    // Runs the ticks due in Ms milliseconds.
    void Run(int64_t Ms) { Clock.Advance(Ms); }

    TManualTimerClock Clock;
    // Takes the address of Clock, so it must stay declared after it; members are destroyed in
    // reverse order, so the scope ends before the clock does.
    TTimerClockScope ClockScope{&Clock};
    std::unique_ptr<TTimeLine> Line;
    QStringList Events;
};

constexpr auto Slides = TypeBit(ttSlide);

TEST_F(TimeLineTest, TwoSlidesMeetAtThreeSeconds)
{
    TTimeLineItem* first = Add(ttSlide, 0, 3000, "first");
    TTimeLineItem* second = Add(ttSlide, 3000, 3000, "second");
    Add(ttMusic, 0, 20000, "music");  // sounds do not count in the duration
    EXPECT_EQ(Line->Duration(), 6000);
    // The first slide ends exactly where the second starts, and touching is enough to count as
    // concurrent. The search does not look back: for the second slide it finds nothing.
    EXPECT_EQ(Line->FindConcurrentItem(Slides, first), second);
    EXPECT_EQ(Line->FindConcurrentItem(Slides, second), nullptr);
    // An item covers its start but not its end: 2999 still belongs to the first slide, 3000 to the
    // second, and 6000 to none.
    EXPECT_EQ(Line->FindItemAt(Slides, 2999), first);
    EXPECT_EQ(Line->FindItemAt(Slides, 3000), second);
    EXPECT_EQ(Line->FindItemAt(Slides, 6000), nullptr);
    // The jump passes the first slide completely, so it is marked as started and ended, yet no
    // event is logged for it. Only the slide under the new position sends one.
    Line->SetPosition(3000);
    EXPECT_TRUE(first->Started);
    EXPECT_TRUE(first->Ended);
    EXPECT_TRUE(second->Started);
    EXPECT_FALSE(second->Ended);
    EXPECT_EQ(Events, QStringList{"start second at 3000"});  // stopped: the music is not started
}

TEST_F(TimeLineTest, MusicWithAFadeOutStopsAtTheFirstTickPastItsFade)
{
    // A music item stops at the earlier of its own end and the end of the slides, less the fade:
    // 10000 - 1500 = 8500 in the first case, 6000 - 1500 = 4500 in the second. The expected
    // positions fit steps of 40: 8480 is not yet past 8500, the next one, 8520, is. In the last
    // case 1000 - 5000 is below zero, so the music starts at 40 and stops at 80.
    struct TCase {
        uint32_t SlidesLength;
        uint32_t MusicLength, FadeOut;
        int64_t StoppedAt;
    } cases[] = {
        {12000, 10000, 1500, 8520},  // past 8500
        {6000, 10000, 1500, 4520},   // the show ends first: past 4500
        {6000, 10000, 0, 6000},      // no fade: at the end of the show
        {12000, 1000, 5000, 80},     // a fade longer than the music: at the first tick after its start
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.StoppedAt);
        Line->Clear();
        Events.clear();
        Add(ttSlide, 0, c.SlidesLength, "slide");
        TTimeLineItem* music = Add(ttMusic, 0, c.MusicLength, "music");
        music->SoundItem()->FadeOutTime = c.FadeOut;
        Line->Start(0);
        // The extra second carries the clock beyond the end of the show, so that IsPlaying must be
        // false afterwards.
        Run(c.SlidesLength + 1000);
        EXPECT_TRUE(Events.contains(QStringLiteral("stop music at %1").arg(c.StoppedAt))) << Events.join('|').toStdString();
        EXPECT_FALSE(Line->IsPlaying());
    }
}

TEST_F(TimeLineTest, APlayedShowStartsAndStopsItsItemsInOrder)
{
    Add(ttSlide, 0, 100, "a");
    Add(ttSlide, 100, 100, "b");
    Add(ttAudioComment, 100, 60, "c");
    Line->SetInterval(50);
    Line->Start(0);
    EXPECT_EQ(Line->State(), tsPlaying);
    Run(1000);
    // The first tick already moves the position from 0 to 50, which is why a is logged at 50
    // although its start point is 0. At 100 the ending item is stopped before the next ones start,
    // and at 200 both remaining items stop before the show does.
    EXPECT_EQ(Events.join('|').toStdString(), "show start|start a at 50|stop a at 100|start b at 100|start c at 100|"
                                "stop b at 200|stop c at 200|show stop");  // one tick, in list order
    EXPECT_EQ(Line->State(), tsStopped);
    // Reaching the end also rewinds: the position is back at 0, not left at 200.
    EXPECT_EQ(Line->Position(), 0);
}

TEST_F(TimeLineTest, StateBitsFollowStartPauseResumeAndStop)
{
    Add(ttSlide, 0, 1000, "a");
    EXPECT_EQ(Line->State(), tsStopped);
    // Pausing works on a stopped line too and just adds the paused bit. Start then clears it, so
    // the show runs at once.
    Line->Pause();
    EXPECT_EQ(Line->State(), tsStopped | tsPaused);
    Line->Start(0);
    EXPECT_EQ(Line->State(), tsPlaying);
    Run(200);
    Line->Pause();
    EXPECT_EQ(Line->State(), tsPlaying | tsPaused);
    // A paused show still counts as playing; code that needs to know whether the position moves
    // must look at the paused bit as well.
    EXPECT_TRUE(Line->IsPlaying());
    const int64_t paused = Line->Position();
    Run(500);
    EXPECT_EQ(Line->Position(), paused);  // no ticks while paused
    Line->Resume();
    EXPECT_EQ(Line->State(), tsPlaying);
    Run(100);
    // Only growth is checked, because the exact position depends on when the first tick after
    // Resume falls.
    EXPECT_GT(Line->Position(), paused);
    Line->Stop(true);
    EXPECT_EQ(Line->State(), tsStopped);
    EXPECT_EQ(Events.last(), "show stop");
}

TEST_F(TimeLineTest, LoopRestartsTheShowAtItsEnd)
{
    Add(ttSlide, 0, 100, "a");
    Line->Loop = true;
    Line->SetInterval(50);
    Line->Start(0);
    Run(260);
    EXPECT_TRUE(Line->IsPlaying());
    EXPECT_EQ(Events.count("show start"), 4);  // at 0, then at each end: 100, 200, 250 ms
    // A restart sends the start event again but no stop event, so a listener can't count on the
    // two coming in pairs while Loop is set.
    EXPECT_EQ(Events.count("show stop"), 0);
    Line->Stop(false);
    EXPECT_FALSE(Line->IsPlaying());
}

TEST_F(TimeLineTest, AListenerThatFailsIsLoggedAndThePlayGoesOn)
{
    Add(ttSlide, 0, 100, "a");
    Line->SetInterval(50);
    // Throws at each call. The clock runs the ticks on the thread that moves it, so an exception
    // that left the tick would come out of Run and fail the test before the show ended.
    Line->OnNewPosition = TNotifyEvent::FromFunction([](TPersistent*) { throw Exception("listener broke"); }, this, 5);
    Line->Start(0);
    Run(1000);
    EXPECT_EQ(Events.last(), "show stop");
}

TEST_F(TimeLineTest, FindingNeighboursWithAndWithoutLoop)
{
    // b and b2 share a start so that ties can be checked, and the title at 500 lies between two
    // slides so that a wider type mask gives a different neighbour than Slides does.
    TTimeLineItem* a = Add(ttSlide, 0, 1000, "a");
    TTimeLineItem* b = Add(ttSlide, 1000, 1000, "b");
    TTimeLineItem* b2 = Add(ttSlide, 1000, 1000, "b2");
    TTimeLineItem* c = Add(ttSlide, 2000, 1000, "c");
    TTimeLineItem* t = Add(ttTitle, 500, 1000, "title");
    struct TCase {
        bool Loop;
        // Without Loop the ends have no neighbour. With it the search wraps: after c comes a, and
        // before a comes c. The item before c is b and not b2, so a tie goes to the earlier one in
        // this direction as well.
        TTimeLineItem *Next, *NextOfLast, *Previous, *PreviousOfFirst;
    } cases[] = {{false, b, nullptr, b, nullptr}, {true, b, a, b, c}};
    for (const TCase& k : cases) {
        Line->Loop = k.Loop;
        EXPECT_EQ(Line->FindNextItem(Slides, a), k.Next);  // ties: the earlier in the list
        EXPECT_EQ(Line->FindNextItem(Slides, c), k.NextOfLast);
        EXPECT_EQ(Line->FindPreviousItem(Slides, c), k.Previous);
        EXPECT_EQ(Line->FindPreviousItem(Slides, a), k.PreviousOfFirst);
    }
    EXPECT_EQ(Line->FindNextItem(ttPictureTypes, a), t);
    EXPECT_EQ(Line->FindLastItem(Slides), c);
    // The item passed in is left out of the search: b starts at 1000 itself, but the answer is b2.
    EXPECT_EQ(Line->FindItemStarting(Slides, b, 1000), b2);
    // Gives the place of the item among those of the given types, counted from 1: a, b, b2 makes
    // 3.
    EXPECT_EQ(Line->CountInTypes(Slides, b2), 3);
    EXPECT_EQ(Line->CountInTypes(Slides, t), 4);  // not a slide: the total
    EXPECT_EQ(Line->CountTypes(ttAllTypes), 5);
    EXPECT_EQ(Line->DeleteTypes(TypeBit(ttTitle)), 1);
    EXPECT_FALSE(Line->HasTypes(TypeBit(ttTitle)));
}

TEST_F(TimeLineTest, ShiftingMovesLaterItemsAndKeepsAGroupTogether)
{
    Add(ttSlide, 0, 2000, "before");
    TTimeLineItem* slide = Add(ttSlide, 2000, 2000, "slide");
    TTimeLineItem* same = Add(ttSlide, 2000, 1000, "same start");
    TTimeLineItem* later = Add(ttSlide, 4000, 2000, "later");
    TTimeLineItem* music = Add(ttMusic, 3000, 5000, "music");
    TTimeLineItem* comment = Add(ttAudioComment, 2000, 1500, "comment");
    slide->GroupTag = QStringLiteral("{G}");
    comment->GroupTag = QStringLiteral("{g}");
    // The anchor itself stays at 2000 while the other slides starting at or after it move by 500.
    Line->ShiftItemsAfter(slide, 500, Slides, true);
    EXPECT_EQ(slide->StartPoint, 2000u);
    EXPECT_EQ(same->StartPoint, 2500u);
    EXPECT_EQ(later->StartPoint, 4500u);
    EXPECT_EQ(music->StartPoint, 3000u);    // not of the types, no group
    EXPECT_EQ(comment->StartPoint, 2000u);  // the slide's group, case ignored
    EXPECT_EQ(Line->Items(0)->StartPoint, 0u);

    // A negative shift stops at 0; not inclusive leaves the items at the same start alone.
    Line->ShiftItemsAfter(slide, -3000, Slides, false);
    // 2500 - 3000 would be -500, so the start is held at 0; 4500 - 3000 leaves 1500 for the later
    // slide.
    EXPECT_EQ(same->StartPoint, 0u);
    EXPECT_EQ(later->StartPoint, 1500u);

    // SyncGroup compares the tags exactly.
    comment->GroupTag = QStringLiteral("{G}");
    slide->Duration = 2500;
    // Copies the duration of the given item to the rest of its group, so the comment goes from
    // 1500 to 2500. The later slide was given no tag, so there is nothing to sync and the result
    // is false.
    EXPECT_TRUE(Line->SyncGroup(slide));
    EXPECT_EQ(comment->Duration, 2500u);
    EXPECT_FALSE(Line->SyncGroup(later));
}

TEST_F(TimeLineTest, DeletingAPayloadMarksItsGroupDeleted)
{
    TTimeLineItem* slide = Add(ttSlide, 0, 2000, "slide");
    TTimeLineItem* comment = Add(ttAudioComment, 0, 2000, "comment");
    Add(ttMusic, 0, 2000, "music");
    slide->GroupTag = comment->GroupTag = QStringLiteral("{G}");
    EXPECT_EQ(Line->FindDataObject(slide->SlideItem()), slide);
    EXPECT_EQ(Line->FindDataObject(comment->SoundItem()), comment);
    // Only the item that holds the payload leaves the list. The comment of the same group stays in
    // it with its state set to deleted, so two items remain; the slide pointer must not be used
    // from here on.
    Line->DeleteDataObject(slide->SlideItem());
    ASSERT_EQ(Line->Count(), 2);
    EXPECT_EQ(Line->Items(0), comment);
    EXPECT_EQ(comment->State(), omDeleted);
}

TEST_F(TimeLineTest, PreparingFlattensOverlapsAndFillsGaps)
{
    struct TSpan {
        int64_t Start, Length, ShowTime;
    };
    struct TCase {
        const char* Name;
        std::vector<TSpan> Slides;
        std::vector<TSpan> Expected;
    } cases[] = {
        {"overlap", {{0, 5000, 2000}, {3000, 5000, 2000}}, {{0, 3000, 2000}, {3000, 5000, 2000}}},
        {"gap", {{0, 2000, 2000}, {5000, 2000, 2000}}, {{0, 2000, 2000}, {2000, 3000, 1000}, {5000, 2000, 2000}}},
        {"inside", {{0, 10000, 2000}, {4000, 2000, 2000}}, {{0, 4000, 2000}, {4000, 2000, 2000}, {6000, 4000, 0}}},
        {"over a day", {{0, 90000000, 2000}, {90000000, 1, 2000}}, {{0, 90000000, 2000}, {90000000, 1, 2000}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Line->Clear();
        for (const TSpan& s : c.Slides) Add(ttSlide, uint32_t(s.Start), uint32_t(s.Length), "s");
        Add(ttMusic, 100, 50, "music");
        Line->Loop = true;
        Line->SetInterval(25);
        TTimeLine target;
        Line->PrepareTo(&target);
        EXPECT_TRUE(target.Loop);
        EXPECT_EQ(target.Interval(), 25);
        ASSERT_EQ(target.CountTypes(TypeBit(ttMusic)), 1);
        std::vector<std::tuple<int64_t, int64_t, int>> got;
        for (int i = 0; i < target.Count(); ++i) {
            TTimeLineItem* item = target.Items(i);
            if (item->ItemType == ttMusic) {
                // Sounds are copied under their old GUID, so a prepared sound can be traced back
                // to its source item.
                EXPECT_EQ(item->GUID(), Line->FindFirstItem(TypeBit(ttMusic))->GUID());
                continue;
            }
            EXPECT_EQ(Line->FindByGUID(item->GUID()), nullptr);  // pictures get GUIDs of their own
            got.emplace_back(item->StartPoint, item->Duration, item->SlideItem()->ShowTimeMs);
        }
        // Sorting by start makes the comparison independent of the order in which the pieces were
        // put into the target.
        std::sort(got.begin(), got.end());
        std::vector<std::tuple<int64_t, int64_t, int>> expected;
        for (const TSpan& s : c.Expected) expected.emplace_back(s.Start, s.Length, int(s.ShowTime));
        EXPECT_EQ(got, expected);
    }
    // A line can't be its own target and throws, while a null target is accepted without an
    // exception.
    EXPECT_THROW(Line->PrepareTo(Line.get()), Exception);
    Line->PrepareTo(nullptr);
}

// A show of two thousand slides, each starting while the one before still shows: every slide keeps the time
// up to the next start, the last its whole length, and no filler is needed.
TEST_F(TimeLineTest, ThousandsOfOverlappingSlidesArePrepared)
{
    // Hides the type mask of the same name, so inside this test Slides is a count.
    constexpr int Slides = 2000;
    for (int i = 0; i < Slides; ++i) Add(ttSlide, uint32_t(i * 1000), 5000, "s");
    TTimeLine target;
    Line->PrepareTo(&target);
    // The exact count also shows that no slide was split: each one ends after the next has started
    // and also ends earlier than the next, so nothing of it is left over behind.
    ASSERT_EQ(target.Count(), Slides);
    std::vector<std::pair<int64_t, int64_t>> got;
    for (int i = 0; i < target.Count(); ++i) got.emplace_back(target.Items(i)->StartPoint, target.Items(i)->Duration);
    std::sort(got.begin(), got.end());
    for (int i = 0; i < Slides; ++i) {
        ASSERT_EQ(got[size_t(i)], std::make_pair(int64_t(i) * 1000, int64_t(i == Slides - 1 ? 5000 : 1000))) << i;
    }
}

TEST_F(TimeLineTest, ATitleAtASlidesStartBeginsATenthOfASecondLater)
{
    Add(ttSlide, 0, 3000, "slide");
    Add(ttTitle, 0, 1000, "title");
    TTimeLine target;
    Line->PrepareTo(&target);
    ASSERT_EQ(target.Count(), 3);
    std::vector<std::pair<int, int64_t>> got;
    for (int i = 0; i < target.Count(); ++i) got.emplace_back(target.Items(i)->ItemType, target.Items(i)->StartPoint);
    std::sort(got.begin(), got.end());
    // The title runs 100..1000; the slide keeps 0..100 and its remainder 1000..3000 as a second piece.
    EXPECT_EQ(got, (std::vector<std::pair<int, int64_t>>{{ttSlide, 0}, {ttSlide, 1000}, {ttTitle, 100}}));
}

TEST_F(TimeLineTest, CaptionsOfTheFourKinds)
{
    TTimeLineItem* slide = Add(ttSlide, 0, 1, "");
    slide->SlideItem()->FileName = QStringLiteral("/pics/holiday.jpg");
    TTimeLineItem* unnamed = Add(ttMusic, 0, 1, "");
    // The part after the last slash is only blanks, which counts as having no name.
    unnamed->SoundItem()->FileName = QStringLiteral("/music/  ");
    TTimeLineItem* comment = Add(ttAudioComment, 0, 1, "");
    TTimeLineItem* title = Add(ttTitle, 0, 1, "");
    title->SlideItem()->CaptionList()->Add()->CaptionText()->Add(QStringLiteral("   "));
    title->SlideItem()->CaptionList()->Add()->CaptionText()->Add(QStringLiteral("A long title that goes on and on"));
    TTimeLineItem* blank = Add(ttTitle, 0, 1, "");
    EXPECT_EQ(slide->Caption(), "holiday.jpg");
    EXPECT_EQ(unnamed->Caption(), "no name");
    EXPECT_EQ(comment->Caption(), "Audio Comment");
    // The blank first caption is skipped. The second has 32 characters and is cut after 30, with
    // three dots added.
    EXPECT_EQ(title->Caption(), "A long title that goes on and ...");
    EXPECT_EQ(blank->Caption(), "no name");
    EXPECT_EQ(slide->DataObject(), slide->SlideItem());
    EXPECT_EQ(comment->DataObject(), comment->SoundItem());
    // A title reports no data object, although its captions are kept in its slide item.
    EXPECT_EQ(title->DataObject(), nullptr);
}

TEST_F(TimeLineTest, SlidesAndTitlesAreAddedFromTheOptions)
{
    TOptions options;
    options.SlideShowSpeed = 3;
    options.SlideShowEffect = 42;
    TImageItem image(nullptr);
    image.FileName = QStringLiteral("/pics/a.jpg");
    TTimeLineItem* first = Line->AddSlideShowItem(&image, &options);
    TTimeLineItem* second = Line->AddSlideShowItem(&image, &options);
    EXPECT_EQ(Line->AddSlideShowItem(nullptr, &options), nullptr);
    EXPECT_EQ(first->StartPoint, 0u);
    // SlideShowSpeed is in seconds and becomes a duration of 3000 ms; a new slide starts where the
    // one before it ends.
    EXPECT_EQ(second->StartPoint, 3000u);
    EXPECT_EQ(second->Duration, 3000u);
    TSlideShowItem* slide = second->SlideItem();
    EXPECT_EQ(slide->FileName, "/pics/a.jpg");
    EXPECT_EQ(slide->ImageItem()->FileName, "/pics/a.jpg");
    EXPECT_EQ(slide->Caption, "a.jpg");
    EXPECT_EQ(slide->Effect, 42);
    ASSERT_EQ(slide->CaptionList()->Count(), 1);
    EXPECT_EQ(slide->CaptionList()->Items(0)->CaptionText()->Text().trimmed(), "%ImageName");
    EXPECT_EQ(slide->CaptionList()->Items(0)->RelativityWidth, 418);

    TTimeLineItem* title = Line->AddTitleItem(&options);
    EXPECT_EQ(title->ItemType, ttTitle);
    // Unlike a slide, a title is not appended behind the existing items but starts at 0, and its
    // effect is not the 42 from the options.
    EXPECT_EQ(title->StartPoint, 0u);
    EXPECT_EQ(title->SlideItem()->Effect, 118);
    EXPECT_EQ(title->Caption(), "(( Your Title Here ))");
    EXPECT_EQ(title->SlideItem()->CaptionList()->Items(0)->CaptionsFont()->Size(), 72);
    EXPECT_EQ(title->SlideItem()->CaptionList()->Items(0)->RelativityHeight, PositionedScreenHeight());
}

// The ticks run on a thread of their own (the test clock runs them on the thread that moves it), as fast as
// the timer gives them, while this thread adds, shifts and deletes items: every tick sees a consistent list.
TEST_F(TimeLineTest, APlayingShowCanBeEditedFromAnotherThread)
{
    for (int i = 0; i < 20; ++i) Add(ttSlide, uint32_t(i * 50), 50, "s");
    std::atomic<int> starts{0}, stops{0};
    // These counters replace the logging handlers because the calls come from the ticking thread.
    // The show start and stop handlers still append to Events, so this thread must not touch that
    // list before the join.
    Line->OnStartItem = TNotifyEvent::FromFunction([&starts](TPersistent*) { ++starts; }, this, 1);
    Line->OnStopItem = TNotifyEvent::FromFunction([&stops](TPersistent*) { ++stops; }, this, 2);
    Line->Loop = true;
    Line->SetInterval(1);
    Line->Start(0);
    std::atomic<bool> done{false};
    std::atomic<int> advances{0};
    // The ticks go on after the edits until items have started and stopped, however the threads are scheduled.
    std::thread ticks([&] {
        // The limit on advances ends the loop even if no item ever starts or stops; the test then
        // fails on the counters instead of hanging.
        while (!done || ((starts == 0 || stops == 0) && advances < 1000000)) {
            Clock.Advance(TThreadTimer::MinimumPause);
            ++advances;
        }
    });
    while (advances == 0) std::this_thread::yield();
    // The wait above has seen the first advance, so the ticking thread is already running when the
    // edits begin.
    for (int round = 0; round < 300; ++round) {
        TTimeLineItem* music = Line->AddMusicFile(QString());
        TTimeLineItem* title = Line->AddTitleItem(nullptr);
        // Even rounds shift by -7 and odd ones by 7, so the slides do not drift: the one at 50
        // goes to 43 and back. The first slide is the anchor and stays at 0.
        Line->ShiftItemsAfter(Line->FindFirstItem(TypeBit(ttSlide)), round % 2 ? 7 : -7, ttAllTypes, false);
        (void)Line->FindItemAt(ttAllTypes, round);
        (void)Line->Duration();
        Line->DeleteItem(music);
        if (round % 3 == 0) Line->DeleteItem(title);
        // Two of three rounds leave their title behind, so the list grows and shrinks under the
        // ticks. The last round, 299, clears the titles once more.
        if (round % 50 == 49) Line->DeleteTypes(TypeBit(ttTitle));
    }
    done = true;
    ticks.join();
    // Stopped only after the join, when no tick can be running on the other thread any more.
    Line->Stop(false);
    EXPECT_GT(starts.load(), 0);
    EXPECT_GT(stops.load(), 0);
    // The edits removed only music and titles, so all twenty slides must still be there, and each
    // music item was deleted in the round that added it.
    EXPECT_EQ(Line->CountTypes(TypeBit(ttSlide)), 20);
    EXPECT_EQ(Line->CountTypes(ttSoundTypes), 0);
}

}  // namespace
}  // namespace brs::test
