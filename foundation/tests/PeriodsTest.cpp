// Time periods: overlap tests, intersections in the three modes, subtraction, merging and splitting of
// overlaps, gaps, spreading of durations, the texts of periods and lists, and the published commands.
#include "foundation/helpers/DateFormat.h"
#include "OMTestClasses.h"
#include "foundation/planning/uPeriods.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>

namespace brs::test {
namespace {

// A whole-day value: adding an integer moves the date and adding a fraction sets the time. At and
// H build on it, so the moments they give fall on or around this Monday.
const TDateTime Monday = EncodeDate(2006, 3, 6);

// Moments and lengths compared to a tenth of a millisecond.
double Rounded(double v) { return std::nearbyint(v * 1e9) / 1e9; }

// Monday + day offset at h:mm.
TDateTime At(int day, int h, int m = 0) { return Monday + day + EncodeTime(h, m, 0, 0); }
TDateTime H(int h) { return At(0, h); }

struct TRange {
    TDateTime From, To;
};

// The period is created with a null collection, so the returned handle is what frees it. The order
// of From and To is not checked here, and the cleanup test uses that to build a reversed range.
Owned<TPeriod> MakePeriod(TDateTime From, TDateTime To)
{
    Owned<TPeriod> p(NewObject<TPeriod>(nullptr));
    p->SetRange(From, To);
    return p;
}

// Ranges go in as given, without sorting, so tests can address items by index and can hand over
// lists that are out of time order on purpose.
Owned<TPeriods> MakeList(std::initializer_list<TRange> Ranges)
{
    auto list = Make<TPeriods>();
    for (const TRange& r : Ranges) list->AddPeriod(r.From, r.To);
    return list;
}

// The ranges of a list, in its order, compared on SafeTime values.
std::vector<std::pair<double, double>> RangesOf(TPeriods* List)
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < List->Count(); ++i)
        out.emplace_back(Rounded(List->Items(i)->FromMoment()), Rounded(List->Items(i)->ToMoment()));
    return out;
}

// Expected values pass through the same rounding as RangesOf, so whole vectors can be compared
// with ==. Without it, two sums that mean the same moment could differ in their last bits.
std::vector<std::pair<double, double>> Expect(std::initializer_list<TRange> Ranges)
{
    std::vector<std::pair<double, double>> out;
    for (const TRange& r : Ranges) out.emplace_back(Rounded(r.From), Rounded(r.To));
    return out;
}

}  // namespace

// For periods with a length, a shared end is no overlap: 17-18 misses 9-17. A moment counts at
// both ends, so 17-17 and 9-9 overlap. ContainsMoment is stricter at the end: it accepts 9:00 but
// not 17:00, although the zero-length period at 17:00 overlaps.
TEST(PeriodOverlap, TouchingPeriodsDoNotOverlapButZeroLengthInsideDoes)
{
    auto p = MakePeriod(H(9), H(17));
    struct {
        int From, To;
        bool Overlaps;
    } cases[] = {
        {17, 18, false}, {8, 9, false},  {17, 17, true}, {9, 9, true},  {12, 12, true},
        {10, 11, true},  {8, 18, true},  {16, 20, true}, {18, 19, false}, {5, 8, false},
    };
    for (const auto& c : cases) {
        auto a = MakePeriod(H(c.From), H(c.To));
        EXPECT_EQ(p->Overlaps(a.get()), c.Overlaps) << c.From << "-" << c.To;
    }
    EXPECT_FALSE(p->Overlaps(nullptr));
    EXPECT_TRUE(p->ContainsMoment(H(9)));
    EXPECT_FALSE(p->ContainsMoment(H(17)));
    EXPECT_FALSE(p->ContainsMoment(H(8)));
}

TEST(PeriodIntersection, ModesExactWholeDaysAndDailyWindow)
{
    // The window is dated thirty days before the Monday, so the daily mode can match only on its
    // time of day. The exact mode compares the dates as well and therefore finds nothing for
    // Monday 8:00 to 18:00.
    auto window = MakePeriod(Monday - 30 + EncodeTime(9, 0, 0, 0), Monday - 30 + EncodeTime(17, 0, 0, 0));
    struct {
        const char* What;
        TDateTime AFrom, ATo;
        int Flags;
        bool Found;
        TDateTime RFrom, RTo;
    } cases[] = {
        {"daily window over Monday 8:00 to Wednesday 18:00", At(0, 8), At(2, 18), CPeriodDailyWindow, true, H(9), H(17)},
        {"daily window over Monday 20:00 to Tuesday 6:00", At(0, 20), At(1, 6), CPeriodDailyWindow, false, 0, -1},
        {"daily window over Monday 12:00 to 13:00", H(12), H(13), CPeriodDailyWindow, true, H(12), H(13)},
        {"daily window over a moment (length 0 counts as a day)", H(10), H(10), CPeriodDailyWindow, true, H(10), H(17)},
        {"exact, far from the window's date", H(8), H(18), CPeriodExact, false, 0, -1},
        {"no mode", At(0, 8), At(2, 18), 0, false, 0, -1},
    };
    // The daily mode yields a single period, the first one that fits: Monday 8:00 to Wednesday
    // 18:00 gives just Monday 9:00-17:00. From Monday 20:00 to Tuesday 6:00 no window is open, so
    // nothing is found.
    for (const auto& c : cases) {
        auto a = MakePeriod(c.AFrom, c.ATo);
        // The result starts as 5 to 6, a range that no row expects. A row that finds nothing must
        // therefore have overwritten it with 0 to -1, not merely left it alone.
        auto r = MakePeriod(5, 6);
        EXPECT_EQ(window->GetPeriodInPeriod(a.get(), r.get(), c.Flags), c.Found) << c.What;
        EXPECT_DOUBLE_EQ(Rounded(r->FromMoment()), Rounded(c.RFrom)) << c.What;
        EXPECT_DOUBLE_EQ(Rounded(r->ToMoment()), Rounded(c.RTo)) << c.What;
    }

    auto p = MakePeriod(H(9), H(17));
    // This period runs past midnight to Tuesday 3:00. Cut with 9:00-17:00 it leaves 12:00-17:00,
    // and GetDeltaInPeriod gives the length of that share, five hours.
    auto a = MakePeriod(H(12), At(1, 3));
    auto r = MakePeriod(5, 6);
    EXPECT_TRUE(p->GetPeriodInPeriod(a.get(), r.get(), CPeriodExact));
    EXPECT_DOUBLE_EQ(Rounded(r->FromMoment()), Rounded(H(12)));
    EXPECT_DOUBLE_EQ(Rounded(r->ToMoment()), Rounded(H(17)));
    EXPECT_DOUBLE_EQ(Rounded(p->GetDeltaInPeriod(a.get())), Rounded(EncodeTime(5, 0, 0, 0)));
    EXPECT_EQ(p->GetDeltaInPeriod(nullptr), 0);
    // Whole days: a period of days 0 to 2 and one of day 1 to 4 share day 1 to 2.
    auto days = MakePeriod(At(0, 9), At(2, 9));
    auto later = MakePeriod(At(1, 23), At(4, 1));
    EXPECT_TRUE(days->GetPeriodInPeriod(later.get(), r.get(), CPeriodWholeDays));
    // The times of day are dropped first: days 0 to 2 and 1 to 4 share the later start, 1, and the
    // earlier end, 2. Whole days carry no fraction, so these compare without rounding.
    EXPECT_EQ(r->FromMoment(), Monday + 1);
    EXPECT_EQ(r->ToMoment(), Monday + 2);
    // Without an argument or a result period nothing is touched.
    r->SetRange(5, 6);
    EXPECT_FALSE(p->GetPeriodInPeriod(nullptr, r.get(), CPeriodExact));
    EXPECT_EQ(r->FromMoment(), 5);
    EXPECT_FALSE(p->GetPeriodInPeriod(a.get(), nullptr, CPeriodExact));
}

// Minus shortens the period in place and puts a second piece into the target only when the cut
// lies strictly inside: 9-17 minus 12-13 keeps 9-12 and splits off 13-17. An emptied period has
// two forms: an equal cut leaves the zero-length 9-9, while a larger one resets both ends to 0.
TEST(PeriodMinus, TheFiveCasesAndTheSplitOffFlag)
{
    struct {
        const char* What;
        int AFrom, ATo;
        int PFrom, PTo;  // hours; -1 -1 for the emptied period (0, 0)
        int SplitFrom, SplitTo;  // -1 when nothing is split off
    } cases[] = {
        {"tail", 15, 18, 9, 15, -1, -1},     {"equal period", 9, 17, 9, 9, -1, -1},
        {"covering", 8, 18, -1, -1, -1, -1}, {"head", 8, 12, 12, 17, -1, -1},
        {"inside", 12, 13, 9, 12, 13, 17},   {"touching", 17, 18, 9, 17, -1, -1},
        {"apart", 18, 19, 9, 17, -1, -1},    {"moment at the end", 17, 17, 9, 17, -1, -1},
    };
    auto owner = Make<TXOMObject>(nullptr);
    for (const auto& c : cases) {
        auto p = MakePeriod(H(9), H(17));
        // The data object is set before the cut because a split-off piece must carry the same
        // pointer, which is checked at the end of the loop.
        p->SetDataObject(owner.get());
        auto a = MakePeriod(H(c.AFrom), H(c.ATo));
        auto target = Make<TPeriods>();
        p->Minus(a.get(), target.get());
        const TRange expected = c.PFrom < 0 ? TRange{0, 0} : TRange{H(c.PFrom), H(c.PTo)};
        EXPECT_DOUBLE_EQ(Rounded(p->FromMoment()), Rounded(expected.From)) << c.What;
        EXPECT_DOUBLE_EQ(Rounded(p->ToMoment()), Rounded(expected.To)) << c.What;
        // The shortened period keeps its flag clear even when it was cut in two; the flag marks
        // only the piece that was split off.
        EXPECT_FALSE(p->FromMinus()) << c.What;
        if (c.SplitFrom < 0) {
            EXPECT_EQ(target->Count(), 0) << c.What;
            continue;
        }
        ASSERT_EQ(target->Count(), 1) << c.What;
        EXPECT_EQ(RangesOf(target.get()), Expect({{H(c.SplitFrom), H(c.SplitTo)}})) << c.What;
        EXPECT_TRUE(target->Items(0)->FromMinus());
        EXPECT_EQ(target->Items(0)->DataObject(), owner.get());
    }
}

TEST(PeriodsMinus, SubtractsFromSplitOffPiecesAndCleansUp)
{
    // [8, 18] minus [10, 11] and [13, 14]: the piece split off by the first is cut by the second too.
    auto list = MakeList({{H(8), H(18)}, {H(20), H(21)}});
    // The third cut equals the second period of the list. That period is cut to nothing and must
    // be gone from the list afterwards, not left behind with zero length.
    auto cuts = MakeList({{H(10), H(11)}, {H(13), H(14)}, {H(20), H(21)}});
    list->Minus(cuts.get());
    // Sorting first makes the comparison independent of where the split-off pieces were put in the
    // list.
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(8), H(10)}, {H(11), H(13)}, {H(14), H(18)}}));
    list->Minus(nullptr);
    EXPECT_EQ(list->Count(), 3);
}

TEST(PeriodsMerge, MeltOverlapMakesOnePass)
{
    // The first three form a chain: 1-3 and 2-5 melt into 1-5, which then reaches 4-6 and becomes
    // 1-6. 1-3 and 4-6 do not overlap by themselves, so the grown period has to be the one
    // compared with the next.
    auto list = MakeList({{H(1), H(3)}, {H(2), H(5)}, {H(4), H(6)}, {H(8), H(9)}});
    list->MeltOverlap();
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(1), H(6)}, {H(8), H(9)}}));
    // Touching periods stay apart.
    auto touching = MakeList({{H(1), H(2)}, {H(2), H(3)}});
    touching->MeltOverlap();
    EXPECT_EQ(touching->Count(), 2);
}

TEST(PeriodsSplit, TheLaterStartingPeriodStaysWhole)
{
    // The hours 12 to 17 are claimed by both. The period that starts later keeps them, so the
    // first shrinks to 9-12 and the second stays 12-20.
    auto list = MakeList({{H(9), H(17)}, {H(12), H(20)}});
    list->SplitOverlap();
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(9), H(12)}, {H(12), H(20)}}));
    EXPECT_FALSE(list->HasOverlaps());

    // A period inside another: the outer one loses the middle, its tail joins with the from-minus flag.
    auto inside = MakeList({{H(9), H(17)}, {H(12), H(13)}});
    inside->SplitOverlap();
    inside->TimeSort();
    EXPECT_EQ(RangesOf(inside.get()), Expect({{H(9), H(12)}, {H(12), H(13)}, {H(13), H(17)}}));
    EXPECT_TRUE(inside->Items(2)->FromMinus());
    EXPECT_FALSE(inside->Items(1)->FromMinus());

    // Of equal periods one goes; a moment inside a period cuts it in two and is cleaned away itself.
    auto equal = MakeList({{H(9), H(17)}, {H(9), H(17)}});
    equal->SplitOverlap();
    EXPECT_EQ(RangesOf(equal.get()), Expect({{H(9), H(17)}}));
    auto moment = MakeList({{H(9), H(17)}, {H(10), H(10)}});
    moment->SplitOverlap();
    // Compared without sorting, so this also fixes the order in the list: the shortened period
    // first, its split-off tail after it.
    EXPECT_EQ(RangesOf(moment.get()), Expect({{H(9), H(10)}, {H(10), H(17)}}));
    EXPECT_TRUE(moment->Items(1)->FromMinus());
}

// Periods started on top of one another: each goes on where the ones started after it ended, the first
// stretch staying the period itself (its data object kept) and each later one a new from-minus period.
TEST(PeriodsSplit, ANestedPeriodGivesBackToTheOneBelowItThenToTheOuterOne)
{
    // The 5-15 period interrupts the outer one at 5 and is itself interrupted at 8. When 8-10
    // ends, 5-15 resumes for 10-15, and from 15 the outer one resumes until 20. Three periods thus
    // become five stretches.
    auto list = MakeList({{H(0), H(20)}, {H(5), H(15)}, {H(8), H(10)}});
    auto marks = MakeList({{H(0), H(1)}, {H(0), H(1)}, {H(0), H(1)}});
    for (int i = 0; i < 3; ++i) list->Items(i)->SetDataObject(marks->Items(i));  // told apart by address
    list->SplitOverlap();
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()),
              Expect({{H(0), H(5)}, {H(5), H(8)}, {H(8), H(10)}, {H(10), H(15)}, {H(15), H(20)}}));
    // For each stretch in time order, the index of the period it came from: the fourth, 10-15,
    // belongs to period 1. Only the resumed stretches, the last two, are new from-minus periods.
    const int owner[] = {0, 1, 2, 1, 0};
    const bool fromMinus[] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->Items(i)->DataObject(), marks->Items(owner[i]));
        EXPECT_EQ(list->Items(i)->FromMinus(), fromMinus[i]);
    }
    // A list without overlaps stays as it is, a period of no length included.
    auto apart = MakeList({{H(5), H(5)}, {H(1), H(2)}, {H(2), H(3)}});
    apart->SplitOverlap();
    // Here too nothing is sorted before the comparison, so the split must leave the order of the
    // list alone, even though 5-5 stands before 1-2.
    EXPECT_EQ(RangesOf(apart.get()), Expect({{H(5), H(5)}, {H(1), H(2)}, {H(2), H(3)}}));
    // A period of no length at another's end lies within it: it goes, as any period cut to nothing does.
    auto touching = MakeList({{H(3), H(3)}, {H(1), H(2)}, {H(2), H(3)}});
    touching->SplitOverlap();
    EXPECT_EQ(RangesOf(touching.get()), Expect({{H(1), H(2)}, {H(2), H(3)}}));
}

// Two thousand slides each overlapping the next (a slide show's time line) split in one sweep: every one
// keeps the hour before the next starts, the last keeps its whole length.
TEST(PeriodsSplit, ThousandsOfOverlappingPeriodsSplitInOneSweep)
{
    constexpr int Count = 2000;
    auto list = Make<TPeriods>();
    const double hour = 1.0 / 24;
    // Period i runs from hour i to hour i + 10, so in the middle of the list ten periods cover the
    // same hour. After the split period 0 holds 0-1, and the last one, 1999, still holds
    // 1999-2009.
    for (int i = 0; i < Count; ++i) list->AddPeriod(Monday + i * hour, Monday + (i + 10) * hour);
    list->SplitOverlap();
    // The count has to be right before the loop below indexes ranges by i, hence an assertion that
    // stops the test. No piece may be split off, since no period here ends before the next one
    // begins.
    ASSERT_EQ(list->Count(), Count);
    EXPECT_FALSE(list->HasOverlaps());
    const auto ranges = RangesOf(list.get());
    for (int i = 0; i < Count; ++i) {
        const double to = i == Count - 1 ? Monday + (i + 10) * hour : Monday + (i + 1) * hour;
        ASSERT_EQ(ranges[size_t(i)], std::make_pair(Rounded(Monday + i * hour), Rounded(to))) << i;
    }
}

TEST(PeriodsGaps, NeighboursGiveGapsIncludingZeroLength)
{
    // The list is out of time order, but gaps lie between neighbours in time: 9-10, 11-12, 12-14.
    // The first pair gives 10-11, and the touching pair gives the zero-length gap 12-12, which is
    // kept.
    auto list = MakeList({{H(12), H(14)}, {H(9), H(10)}, {H(11), H(12)}});
    auto gaps = Make<TPeriods>();
    list->GetGaps(gaps.get());
    EXPECT_EQ(RangesOf(gaps.get()), Expect({{H(10), H(11)}, {H(12), H(12)}}));
    list->GetGaps(nullptr);
}

// Each period holds two hours, six in all. Five hours fill them as 2, 2, 1; six fit exactly and
// still count as used up; seven leave an hour over, so the result is false.
TEST(PeriodsSpread, DurationFillsThePeriodsInOrder)
{
    auto list = MakeList({{H(1), H(3)}, {H(4), H(6)}, {H(7), H(9)}});
    struct {
        int Hours;
        bool UsedUp;
        int Data[3];
    } cases[] = {{5, true, {2, 2, 1}}, {7, false, {2, 2, 2}}, {6, true, {2, 2, 2}}, {1, true, {1, 0, 0}}};
    // The rows share one list, so every call has to overwrite Data from the call before. After the
    // six-hour row, one hour must give 1, 0, 0 and not keep the old twos.
    for (const auto& c : cases) {
        EXPECT_EQ(list->SpreadDuration(c.Hours / 24.0), c.UsedUp) << c.Hours;
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(Rounded(list->Items(i)->Data()), Rounded(c.Data[i] / 24.0)) << c.Hours << " " << i;
    }
    EXPECT_DOUBLE_EQ(Rounded(list->GetDataSum()), Rounded(1 / 24.0));  // the last case's hour

    // SpreadPeriod adds each item's share of the period to its Data.
    auto spread = MakeList({{H(1), H(3)}, {H(4), H(6)}});
    // 2-5 shares 2-3 with the first item and 4-5 with the second, one hour each. SpreadPeriod runs
    // twice and adds up, so each Data ends at two hours.
    auto a = MakePeriod(H(2), H(5));
    spread->SpreadPeriod(a.get());
    spread->SpreadPeriod(a.get());
    EXPECT_DOUBLE_EQ(Rounded(spread->Items(0)->Data()), Rounded(2 / 24.0));
    EXPECT_DOUBLE_EQ(Rounded(spread->Items(1)->Data()), Rounded(2 / 24.0));
    // This sum comes from the ranges, one hour plus one hour. The Data values, which add up to
    // four hours by now, do not enter into it.
    EXPECT_DOUBLE_EQ(Rounded(spread->GetDeltaSumForPeriod(a.get())), Rounded(2 / 24.0));
}

TEST(PeriodsBounds, EmptyAndFilledLists)
{
    auto empty = Make<TPeriods>();
    // An empty list reports -1 for both bounds, so a caller has to tell that value from a real
    // moment.
    EXPECT_EQ(empty->Min(), -1);
    EXPECT_EQ(empty->Max(), -1);
    EXPECT_EQ(empty->CountDays(), 0);
    EXPECT_FALSE(empty->HasOverlaps());

    auto list = MakeList({{At(2, 9), At(2, 10)}, {At(0, 9), At(0, 17)}, {At(3, 8), At(3, 20)}});
    EXPECT_EQ(list->Min(), At(0, 9));
    EXPECT_EQ(list->Max(), At(3, 20));
    // Days with a period are counted, not the span: the periods lie on days 0, 2 and 3, which
    // gives 3, although the first to the last day makes four. CountOnDate likewise looks at the
    // date alone, so 23:00 finds the period that ended at 10:00.
    EXPECT_EQ(list->CountDays(), 3);
    EXPECT_EQ(list->CountOnDate(At(2, 23)), 1);
    EXPECT_EQ(list->CountOnDate(At(1, 12)), 0);
    EXPECT_DOUBLE_EQ(Rounded(list->DeltaSum()), Rounded((1 + 8 + 12) / 24.0));
}

TEST(PeriodsLists, IntersectWindowsOverlapTestsAndCleanup)
{
    auto list = MakeList({{H(8), H(12)}, {H(14), H(18)}});
    auto other = MakeList({{H(10), H(15)}, {H(17), H(20)}});
    EXPECT_TRUE(list->HasOverlapWith(other.get()));
    // 10-15 overlaps both items of the list; the first in list order is returned, as the pointer
    // itself.
    EXPECT_EQ(list->FindOverlap(other->Items(0)), list->Items(0));
    // Each item is cut with each range of the other list, so one item can yield several: 8-12
    // gives 10-12, while 14-18 gives 14-15 and 17-18.
    list->Intersect(other.get());
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(10), H(12)}, {H(14), H(15)}, {H(17), H(18)}}));

    // The daily windows of the items laid on Tuesday.
    auto windows = MakeList({{H(9), H(12)}, {H(20), H(22)}});
    auto tuesday = MakePeriod(At(1, 10), At(1, 21));
    auto found = Make<TPeriods>();
    windows->GetPeriodsInPeriod(tuesday.get(), found.get());
    EXPECT_EQ(RangesOf(found.get()), Expect({{At(1, 10), At(1, 12)}, {At(1, 20), At(1, 21)}}));
    // Periods put into the result list need their own identity; two results with one GUID could
    // not be told apart.
    EXPECT_NE(found->Items(0)->GUID(), found->Items(1)->GUID());

    // A zero-length, a reversed, a one-hour and a half-hour period. Cleanup(0) removes the first
    // two, and a limit of one hour then removes the half hour and keeps 11-12.
    auto mixed = MakeList({{H(9), H(9)}, {H(10), H(8)}, {H(11), H(12)}, {H(13), At(0, 13, 30)}});
    mixed->Cleanup(0);
    EXPECT_EQ(mixed->Count(), 2);
    mixed->Cleanup(1 / 24.0);
    EXPECT_EQ(RangesOf(mixed.get()), Expect({{H(11), H(12)}}));
    mixed->Items(0)->SetData(0.5);
    // CleanupWithData goes by Data: 0.5 is below the limit of 0.6, so the last period goes as
    // well.
    mixed->CleanupWithData(0.6);
    EXPECT_EQ(mixed->Count(), 0);
}

TEST(PeriodOperations, ShiftFormatAndMinusPeriods)
{
    auto p = MakePeriod(H(9), H(11));
    // Shift counts in lengths of the period itself, not in hours or days: 9-11 is two hours long,
    // so a shift by 2 moves it four hours, to 13-15.
    p->Shift(2);
    EXPECT_DOUBLE_EQ(Rounded(p->FromMoment()), Rounded(H(13)));
    EXPECT_DOUBLE_EQ(Rounded(p->ToMoment()), Rounded(H(15)));
    p->Shift(0);
    EXPECT_DOUBLE_EQ(Rounded(p->FromMoment()), Rounded(H(13)));

    auto day = MakePeriod(Monday, Monday);
    // When both ends are the same midnight, Format stretches the period to the last millisecond of
    // that day. A moment with a time of day, such as 9:00, stays as it is.
    day->Format();
    EXPECT_EQ(day->ToMoment(), Monday + EncodeTime(23, 59, 59, 999));
    auto timed = MakePeriod(H(9), H(9));
    timed->Format();
    EXPECT_EQ(timed->ToMoment(), H(9));

    auto whole = MakePeriod(H(8), H(18));
    auto cuts = MakeList({{H(10), H(11)}, {H(16), H(19)}});
    auto target = Make<TPeriods>();
    // The first cut turns 8-18 into 8-10 and puts 11-18 into the target. The second, 16-19, is
    // applied to the remaining 8-10 only, so the split-off piece keeps its 16-18, unlike with the
    // Minus of a list, which cuts such pieces again.
    whole->MinusPeriods(cuts.get(), target.get());
    EXPECT_DOUBLE_EQ(Rounded(whole->ToMoment()), Rounded(H(10)));
    EXPECT_EQ(RangesOf(target.get()), Expect({{H(11), H(18)}}));
}

TEST(PeriodTexts, RangeAndListTextsFollowTheFormatSettings)
{
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings s = saved;
    // In the formats "/" and ":" stand for these separators, so dd/mm/yyyy prints 06.03.2006 and
    // hh:nn prints 09h05.
    s.DateSeparator = QLatin1Char('.');
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.TimeSeparator = QLatin1Char('h');
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    SetFormatSettings(s);
    auto p = MakePeriod(At(0, 9, 5), At(1, 17));
    EXPECT_EQ(p->GetFullEntryString(), QStringLiteral("06.03.2006 09h05 -> 07.03.2006 17h00"));
    EXPECT_EQ(p->RangeString(QStringLiteral(" / "), QStringLiteral("yyyy-mm-dd")),
              QStringLiteral("2006-03-06 / 2006-03-07"));

    // The later period is added first, but the text follows time order. The separator comes after
    // each entry, the last one included, so the text ends in "; ".
    auto list = MakeList({{At(2, 9), At(2, 10)}, {At(0, 9), At(0, 17)}});
    EXPECT_EQ(list->PeriodsString(QStringLiteral("; ")),
              QStringLiteral("06.03.2006 09h00 -> 06.03.2006 17h00; 08.03.2006 09h00 -> 08.03.2006 10h00; "));
    // The settings outlive this test and have to be put back. The checks above are EXPECTs, which
    // carry on after a failure; an ASSERT would return before this line.
    SetFormatSettings(saved);
}

TEST(PeriodsSorting, TheThreeSortsAndTheirPublishedCommands)
{
    auto list = MakeList({{H(12), H(13)}, {H(9), H(11)}, {H(9), H(10)}});
    list->Items(0)->SetTargetGUID(QStringLiteral("A"));
    list->Items(1)->SetTargetGUID(QStringLiteral("B"));
    list->Items(2)->SetTargetGUID(QStringLiteral("B"));
    // Sort goes by target GUID first, then by time, so the A period leads although it starts last,
    // and the two B periods follow with the shorter one first. TimeSort ignores the GUIDs.
    list->Sort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(12), H(13)}, {H(9), H(10)}, {H(9), H(11)}}));
    list->TimeSort();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(9), H(10)}, {H(9), H(11)}, {H(12), H(13)}}));

    const TPropInfo& sortDesc = GetPropInfoOrRaise(*list, QStringLiteral("SortDesc"));
    // The published method is read as a property value, turned into a callable and called at once
    // by the trailing parentheses. The resulting order is the exact reverse of TimeSort.
    TPublishedMethod::FromMethod(GetMethodProp(*list, sortDesc))();
    EXPECT_EQ(RangesOf(list.get()), Expect({{H(12), H(13)}, {H(9), H(11)}, {H(9), H(10)}}));

    const TPropInfo& clear = GetPropInfoOrRaise(*list, QStringLiteral("ClearClass"));
    TPublishedMethod::FromMethod(GetMethodProp(*list, clear))();
    EXPECT_EQ(list->Count(), 0);
}

TEST(PeriodDefinitions, CaptionsTypesAndEntryFields)
{
    auto list = Make<TPeriods>();
    TPeriod* p = list->AddPeriod(H(9), H(10));
    TOMProp* from = p->GetProp(QStringLiteral("FromMoment"));
    // The pointer is used on the following lines, so a missing definition has to end the test
    // here. The expected captions are the property names with a space between their words.
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->DataType, dtTime);
    EXPECT_EQ(from->Caption, QStringLiteral("From Moment"));
    EXPECT_TRUE(from->EntryField);
    EXPECT_EQ(p->GetProp(QStringLiteral("ToMoment"))->Caption, QStringLiteral("To Moment"));
    EXPECT_FALSE(p->GetProp(QStringLiteral("Data"))->Visible);
    TOMProp* clear = list->GetProperty(QStringLiteral("ClearClass"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->DataType, dtMethod);
    EXPECT_EQ(clear->Caption, QStringLiteral("Clear Class"));

    // A copy shares the data object instead of assigning one object to another.
    auto a = Make<TTestItems>();
    TTestItem* x = a->New();
    TTestItem* y = a->New();
    x->FTitle = QStringLiteral("x");
    y->FTitle = QStringLiteral("y");
    p->SetDataObject(x);
    TPeriod* q = list->AddPeriod(0, 0);
    q->SetDataObject(y);
    // Assign must replace q's pointer to y with x. If it assigned the objects to each other
    // instead, y's title would turn into "x", which the check on y rules out. The range is copied
    // along with it.
    q->Assign(p);
    EXPECT_EQ(q->DataObject(), x);
    EXPECT_EQ(y->FTitle, QStringLiteral("y"));
    EXPECT_EQ(q->ToMoment(), H(10));
}

TEST(PlanModel, ItemsAndCollectionsFindTheirModel)
{
    // The list gets its model from the owner passed at creation, and a period gets it through its
    // list. A list without an owner gives null for itself and its items until SetPlanModel names
    // one.
    auto model = Make<TPlanModel>();
    auto list = Make<TPeriods>(QStringLiteral("Periods"), model.get());
    EXPECT_EQ(list->PlanModel(), model.get());
    EXPECT_EQ(list->AddPeriod(0, 1)->PlanModel(), model.get());
    auto loose = Make<TPeriods>();
    EXPECT_EQ(loose->PlanModel(), nullptr);
    EXPECT_EQ(loose->AddPeriod(0, 1)->PlanModel(), nullptr);
    auto other = Make<TPlanModel>();
    loose->SetPlanModel(other.get());
    EXPECT_EQ(loose->AddPeriod(0, 1)->PlanModel(), other.get());
    list.reset();
}

// Lists and periods made on eight threads at once (each list sets up its class's definitions when it is
// made) find the definitions whole and leave them as one thread does.
TEST(Periods, ListsMadeOnSeveralThreadsAtOnceShareWholeDefinitions)
{
    std::atomic<int> ready{0};
    // The threads only count mismatches; the test thread checks the total after joining them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // A start gate: each thread reports in and then yields until all eight have, so the
            // first lists are made as close together as possible.
            ++ready;
            while (ready.load() < 8) std::this_thread::yield();
            for (int i = 0; i < 40; ++i) {
                auto list = MakeList({{H(9), H(10)}, {H(11), H(12)}});
                TOMProp* from = GlobalProps()->FindProp(&TPeriod::StaticClass(), QStringLiteral("FromMoment"));
                // The null test comes first, so a missing definition counts as wrong and is not
                // dereferenced.
                if (!from || from->Caption != QStringLiteral("From Moment") || list->Count() != 2) ++wrong;
            }
        });
    // The threads use the counters by reference, so they have to end before the total is read and
    // before the locals go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    TOMProp* data = GlobalProps()->FindProp(&TPeriod::StaticClass(), QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->Visible);
    auto list = Make<TPeriods>();
    for (const char* name : {"ClearClass", "Sort", "SortDesc", "TimeSort"})
        EXPECT_NE(list->GetProperty(QString::fromLatin1(name)), nullptr) << name;
}

}  // namespace brs::test
