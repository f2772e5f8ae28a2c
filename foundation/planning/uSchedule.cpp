/*
 * Turns a recurrence rule into a list of dated periods. TSchedule::GetPeriods checks and narrows
 * the window, then hands it to the sub-schedule chosen by ScheduleType, which works out candidate
 * days in rising order and passes each one back to TSchedule::AddOccurrence. That method trims the
 * daily time span, keeps or drops the period, and answers true when production must stop. Days
 * travel as whole numbers held in doubles, apart from the time of day. A sub-schedule reaches
 * AddOccurrence through its schedule pointer, so that must be set before it produces anything.
 */
#include "uSchedule.h"

#include "foundation/helpers/omPublic_Date.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace brs {

namespace {

// A function-local static is built on first use, so a schedule created while other globals are
// still being initialised finds the lock ready; the clock below works the same way.
std::mutex& ClockLock()
{
    static std::mutex lock;
    return lock;
}
TScheduleClock& Clock()
{
    static TScheduleClock clock;
    return clock;
}

// The moments schedules work with: 1899-12-30 to 9999-12-31, 23:59:59.999. (Before 1899-12-30 a moment's
// number falls as its time of day grows, which the day-and-time arithmetic here does not follow.)
bool InCalendar(double m) { return std::isfinite(m) && m >= 0 && m < 2958466.0; }

// The week day of a day number (day 0, 1899-12-30, was a Saturday).
TWeekDay WeekDayOf(double day) { return static_cast<TWeekDay>(((static_cast<int64_t>(day) + 5) % 7 + 7) % 7); }

// Months counted from year 0, so that month steps become plain additions: March 2024 gives 2024 *
// 12 + 2 = 24290, and dividing by 12 gives back the year, with the zero-based month as remainder.
int64_t MonthIndex(TDateTime m)
{
    int y, mo, d;
    DecodeDate(m, y, mo, d);
    return int64_t(y) * 12 + mo - 1;
}

int YearOf(TDateTime m)
{
    int y, mo, d;
    DecodeDate(m, y, mo, d);
    return y;
}

// The whole number of Length-day units between two moments.
int64_t Units(TDateTime From, TDateTime To, double Length) { return static_cast<int64_t>((To - From) / Length); }

}  // namespace

TScheduleClock SetScheduleClock(TScheduleClock Value)
{
    std::lock_guard guard(ClockLock());
    // Hands back the clock that was set before, so that a caller can restore it afterwards.
    return std::exchange(Clock(), std::move(Value));
}

TDateTime ScheduleToday()
{
    // The lock is held while a set clock runs and it is not recursive, so a clock function must
    // not call ScheduleToday or SetScheduleClock itself. It also guards the two statics below.
    std::lock_guard guard(ClockLock());
    if (Clock()) return DayOfMoment(Clock()());
    // Asking the local date reads the time zone each time; a burst of new schedules (a folder of image
    // records) asks it once per second of the system clock. The day is kept only when the clock read the
    // same second before and after it, so that it is that second's day.
    static time_t keptSecond = -1;
    static TDateTime keptDay = 0;
    const time_t before = ::time(nullptr);
    if (before == keptSecond) return keptDay;
    const TDateTime day = Date();
    if (::time(nullptr) == before) {
        keptSecond = before;
        keptDay = day;
    }
    return day;
}

BRS_PUBLISHED(TScheduleObject)

// ---- Sub-schedules -----------------------------------------------------------------------------------

BRS_PUBLISHED(TSubScheduleObject)

int TSubScheduleObject::DayOfFrequence(TFrequence Frequence, TWeekDay WeekDay, TDateTime Date)
{
    if (Frequence > frLast || WeekDay > wdSu) return 0;
    const double first = DayOfMoment(BeginOfMonth(Date));
    if (Frequence != frLast) {
        // In a month that begins on a Thursday (3), the first Monday (0) is 1 + (0 - 3 + 7) % 7 =
        // 5, and the third is 5 + 14 = 19. The first match lies between 1 and 7, so even the
        // fourth is at most day 28 and exists in every month.
        const int firstMatch = 1 + (WeekDay - WeekDayOf(first) + 7) % 7;
        return firstMatch + 7 * Frequence;
    }
    const int lastDay = LastDayOfMonth(Date);
    const double last = first + lastDay - 1;
    // Counts back from the month's end: when day 30 is a Tuesday (1), the last Friday (4) is 30 -
    // (1 - 4 + 7) % 7 = 26.
    return lastDay - (WeekDayOf(last) - WeekDay + 7) % 7;
}

BRS_PUBLISHED(TDailySchedule,
    prop("Interval", &Self::Interval).Default(1))

void TDailySchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    // An interval of zero or less would keep the loop from advancing, so it counts as 1.
    const double step = std::max(Interval, 1);
    const double first = DayOfMoment(StartMoment), from = DayOfMoment(Window->FromMoment());
    const double last = DayOfMoment(Window->ToMoment());
    // Jumps to the first day of the rhythm that is not before the window, without losing the phase
    // set by StartMoment: with a start on day 100, a step of 3 and a window from day 105, ceil(5 /
    // 3) * 3 = 6 gives day 106.
    double day = from > first ? first + std::ceil((from - first) / step) * step : first;
    for (; day <= last; day += step)
        if (Schedule()->AddOccurrence(day, Window, Target)) return;
}

BRS_PUBLISHED(TWeeklySchedule,
    prop("Interval", &Self::Interval).Default(1),
    prop("WeekDays", &Self::WeekDays).Default(0))

void TWeeklySchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    if (WeekDays.IsEmpty()) return;
    const int64_t step = std::max(Interval, 1);
    const double first = DayOfMoment(StartMoment);
    // Weeks are counted from the Monday of the start week, not from the start day itself, so every
    // selected day of one calendar week shares the same week number.
    const double firstMonday = first - static_cast<int>(WeekDayOf(first));
    const double last = DayOfMoment(Window->ToMoment());
    // The week counter grows whenever a new week (Monday to Sunday) begins.
    for (double day = DayOfMoment(Window->FromMoment()); day <= last; ++day) {
        const TWeekDay wd = WeekDayOf(day);
        // Taking off the week day first gives that week's Monday, so the division by 7 is exact.
        // With a start on a Wednesday and an interval of 2, the days up to that Sunday are week 0
        // and produce, the next week is 1 and is passed over, and the one after is 2 and produces
        // again.
        const auto week = static_cast<int64_t>((day - static_cast<int>(wd) - firstMonday) / 7);
        if (week % step == 0 && WeekDays.Contains(wd) && Schedule()->AddOccurrence(day, Window, Target)) return;
    }
}

namespace {

using TDayOfMonth = std::function<int(int Year, int Month)>;

// The occurrences on DayOf (year, month) (0 for none) of the months First + k for k = 0, Step, 2 Step ... up
// to Limit (months counted from year 0), beginning with the first of them not before the month FromMonth:
// earlier ones lie before the window and would only be removed again. Ends with the limit test or the
// calendar.
void ProduceMonths(TSchedule* Schedule, TPeriod* Window, TPeriods* Target, int64_t First, int64_t Step,
                   int64_t Limit, int64_t FromMonth, const TDayOfMonth& DayOf)
{
    Step = std::max<int64_t>(Step, 1);
    // Rounds the distance to the window up to a whole number of steps, which keeps the rhythm of
    // First: with First 10, Step 3 and FromMonth 15, k starts at (5 + 2) / 3 * 3 = 6, so month 16
    // follows 10 and 13.
    for (int64_t k = FromMonth > First ? (FromMonth - First + Step - 1) / Step * Step : 0; k <= Limit; k += Step) {
        const int64_t month = First + k;
        if (month / 12 > 9999) return;
        const int y = static_cast<int>(month / 12), m = static_cast<int>(month % 12) + 1;
        const int day = DayOf(y, m);
        if (day > 0 && Schedule->AddOccurrence(EncodeDate(y, m, day), Window, Target)) return;
    }
}

// The monthly kinds: every Interval months from StartMoment's month up to the month of the window's end.
void MonthlyPeriods(TSchedule* Schedule, TPeriod* Window, TPeriods* Target, TDateTime StartMoment, int Interval,
                    const TDayOfMonth& DayOf)
{
    // The limit is estimated from the average month length. For January alone, nearly 31 days /
    // 30.4375 gives 1, so February is tried too; AddOccurrence drops a period that does not
    // overlap the window.
    const int64_t limit = Units(BeginOfMonth(StartMoment), EndOfMonth(Window->ToMoment()), 30.4375);
    ProduceMonths(Schedule, Window, Target, MonthIndex(StartMoment), Interval, limit,
                  MonthIndex(Window->FromMoment()), DayOf);
}

// The yearly kinds: month Month of each year from StartMoment's year to that of the window's end.
void YearlyPeriods(TSchedule* Schedule, TPeriod* Window, TPeriods* Target, TDateTime StartMoment, TMonth Month,
                   const TDayOfMonth& DayOf)
{
    // A larger value would spill over into the following year in the month arithmetic below.
    if (Month > moDec) return;
    const int64_t limit = Units(BeginOfYear(StartMoment), EndOfYear(Window->ToMoment()), 365.25);
    // Years are expressed as steps of 12 months, hence limit * 12. First and FromMonth use the
    // same Month, so their distance is already a multiple of 12: from 2020 to a window in 2023 it
    // is 36. An occurrence in the first year that falls before StartMoment is left to
    // AddOccurrence to reject.
    ProduceMonths(Schedule, Window, Target, int64_t(YearOf(StartMoment)) * 12 + Month, 12, limit * 12,
                  int64_t(YearOf(Window->FromMoment())) * 12 + Month, DayOf);
}

// DayNumber in that month when the month has that day, else 0.
int DayNumberIn(int DayNumber, int Year, int Month)
{
    // Day 31 in April gives 0, so that month is left out, not moved to its 30th.
    return DayNumber >= 1 && DayNumber <= DaysInMonth(Year, Month) ? DayNumber : 0;
}

}  // namespace

BRS_PUBLISHED(TMonthlyIntervalSchedule,
    prop("DayNumber", &Self::DayNumber).Default(1),
    prop("Interval", &Self::Interval).Default(1))

void TMonthlyIntervalSchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    MonthlyPeriods(Schedule(), Window, Target, StartMoment, Interval,
                   [this](int y, int m) { return DayNumberIn(DayNumber, y, m); });
}

BRS_PUBLISHED(TMonthlyDaySchedule,
    prop("Frequence", &Self::Frequence).Default(frFirst),
    prop("WeekDay", &Self::WeekDay).Default(wdMo),
    prop("Interval", &Self::Interval).Default(1))

void TMonthlyDaySchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    // DayOfFrequence looks only at the month of the date it gets, so the first of the month serves
    // for the whole of it.
    MonthlyPeriods(Schedule(), Window, Target, StartMoment, Interval,
                   [this](int y, int m) { return DayOfFrequence(Frequence, WeekDay, EncodeDate(y, m, 1)); });
}

BRS_PUBLISHED(TYearlyIntervalSchedule,
    prop("Month", &Self::Month).Default(moJan),
    prop("DayNumber", &Self::DayNumber).Default(1))

void TYearlyIntervalSchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    YearlyPeriods(Schedule(), Window, Target, StartMoment, Month,
                  [this](int y, int m) { return DayNumberIn(DayNumber, y, m); });
}

BRS_PUBLISHED(TYearlyDaySchedule,
    prop("Frequence", &Self::Frequence).Default(frFirst),
    prop("Month", &Self::Month).Default(moJan),
    prop("WeekDay", &Self::WeekDay).Default(wdMo))

void TYearlyDaySchedule::GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment)
{
    YearlyPeriods(Schedule(), Window, Target, StartMoment, Month,
                  [this](int y, int m) { return DayOfFrequence(Frequence, WeekDay, EncodeDate(y, m, 1)); });
}

// ---- Repeating ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TSchedRepeating,
    prop("RepeatType", &Self::RepeatType).Default(rtForever),
    prop("MaxOccurences", &Self::MaxOccurences).Default(10),
    prop("RepeatUntil", &Self::RepeatUntil, &Self::SetRepeatUntil).Type(TypeInfoTDateTime()))

TSchedRepeating::TSchedRepeating(TCollection* Collection) : TScheduleObject(Collection)
{
    // A new rule runs until a week from today; going through the setter gives it the end-of-day
    // time as well.
    SetRepeatUntil(ScheduleToday() + 7);
}

void TSchedRepeating::DefineProps()
{
    SetUpProps(this, {{"RepeatType", dtUnknown, nullptr, true}, {"RepeatUntil", dtDateTime}});
}

// With rtLimited this moment becomes the window's end, and AddOccurrence cuts the last day at that
// time. The last millisecond of the day therefore keeps the final day's occurrence whole.
void TSchedRepeating::SetRepeatUntil(TDateTime Value) { FRepeatUntil = MomentOf(DayOfMoment(Value), CEndOfDay); }

bool TSchedRepeating::LimitReached(TPeriods* Target) const
{
    return RepeatType == rtMaximized && Target->Count() >= MaxOccurences;
}

// ---- TSchedule ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TSchedule,
    prop("Period", &Self::Period, &Self::SetPeriod),
    prop("ScheduleType", &Self::ScheduleType).Default(stDaily),
    prop("StartMoment", &Self::StartMoment).Type(TypeInfoTDateTime()),
    prop("DaySched", &Self::DaySched, &Self::SetDaySched),
    prop("WeekSched", &Self::WeekSched, &Self::SetWeekSched),
    prop("MonthIntSched", &Self::MonthIntSched, &Self::SetMonthIntSched),
    prop("MonthDaySched", &Self::MonthDaySched, &Self::SetMonthDaySched),
    prop("YearIntSched", &Self::YearIntSched, &Self::SetYearIntSched),
    prop("YearDaySched", &Self::YearDaySched, &Self::SetYearDaySched),
    prop("Repeating", &Self::Repeating, &Self::SetRepeating))

namespace {
template <class T>
T* OwnedPart(TSchedule* Schedule)
{
    T* part = NewObject<T>(nullptr);
    // Only sub-schedules need the way back to the schedule; the test is made at compile time
    // because the other parts have no SetSchedule.
    if constexpr (std::is_base_of_v<TSubScheduleObject, T>) part->SetSchedule(Schedule);
    return part;
}
}  // namespace

// All parts are created at once, whatever the ScheduleType, so a change of type finds its
// sub-schedule ready and the setters can assign into their part without a null test.
TSchedule::TSchedule(TCollection* Collection)
    : TScheduleObject(Collection),
      StartMoment(ScheduleToday()),
      FPeriod(OwnedPart<TPeriod>(this)),
      FDaySched(OwnedPart<TDailySchedule>(this)),
      FWeekSched(OwnedPart<TWeeklySchedule>(this)),
      FMonthIntSched(OwnedPart<TMonthlyIntervalSchedule>(this)),
      FMonthDaySched(OwnedPart<TMonthlyDaySchedule>(this)),
      FYearIntSched(OwnedPart<TYearlyIntervalSchedule>(this)),
      FYearDaySched(OwnedPart<TYearlyDaySchedule>(this)),
      FRepeating(OwnedPart<TSchedRepeating>(this))
{
}

TSchedule::~TSchedule()
{
    // The parts were made without a collection, so the schedule has to free them itself; it does
    // so in the reverse order of their creation.
    for (TPersistent* part : std::initializer_list<TPersistent*>{FRepeating, FYearDaySched, FYearIntSched,
                                                                 FMonthDaySched, FMonthIntSched, FWeekSched,
                                                                 FDaySched, FPeriod})
        Free(part);
}

void TSchedule::DefineProps()
{
    SetUpProps(this, {{"Period", dtXObject, nullptr, true},
                      {"ScheduleType", dtUnknown, nullptr, true},
                      {"StartMoment", dtDateTime},
                      {"DaySched", dtXObject},
                      {"WeekSched", dtXObject},
                      {"MonthIntSched", dtXObject},
                      {"MonthDaySched", dtXObject},
                      {"YearIntSched", dtXObject},
                      {"YearDaySched", dtXObject},
                      {"Repeating", dtXObject}});
}

TSubScheduleObject* TSchedule::ActiveSchedule() const
{
    switch (ScheduleType) {
    case stDaily: return FDaySched;
    case stWeekly: return FWeekSched;
    case stMonthlyInterval: return FMonthIntSched;
    case stMonthlyDay: return FMonthDaySched;
    case stYearlyInterval: return FYearIntSched;
    case stYearlyDay: return FYearDaySched;
    }
    // Reached only by a value outside the enumeration; GetPeriods then produces nothing.
    return nullptr;
}

void TSchedule::GetPeriods(TPeriod* Window, TPeriods* Target, bool FromWindowStart)
{
    if (!Window || !Target) return;
    // Comes before the checks, so that they and the sub-schedule see the new StartMoment. The
    // change stays in the schedule after the call.
    if (FromWindowStart) StartMoment = Window->FromMoment();
    const bool limited = FRepeating->RepeatType == rtLimited;
    // All moments are checked before day arithmetic converts them to integers, which has no
    // defined result for a NaN or a huge value. RepeatUntil counts only under rtLimited; otherwise
    // 0.0 stands in and passes.
    for (double m : {StartMoment, Window->FromMoment(), Window->ToMoment(), FPeriod->FromMoment(),
                     FPeriod->ToMoment(), limited ? FRepeating->RepeatUntil() : 0.0})
        if (!InCalendar(m)) return;
    // The caller's own Window object is altered here and in the next step, so it may come back
    // with different limits.
    if (SafeLess(Window->FromMoment(), StartMoment)) Window->SetFromMoment(StartMoment);
    if (limited) Window->SetToMoment(FRepeating->RepeatUntil());
    // The two moves can leave the window reversed, for instance when RepeatUntil lies before
    // StartMoment.
    if (SafeLess(Window->Delta(), 0)) return;
    // A window that ends earlier in the day than it starts makes every occurrence reversed.
    if (SafeLess(TimeOfMoment(FPeriod->ToMoment()), TimeOfMoment(FPeriod->FromMoment()))) return;
    if (TSubScheduleObject* s = ActiveSchedule()) s->GetPeriods(Window, Target, StartMoment);
}

bool TSchedule::AddOccurrence(double Day, TPeriod* Window, TPeriods* Target)
{
    double start = TimeOfMoment(FPeriod->FromMoment()), end = TimeOfMoment(FPeriod->ToMoment());
    const TDateTime w0 = Window->FromMoment(), w1 = Window->ToMoment();
    // For a daily span of 08:00 to 17:00, a window starting at 10:00 gives 10:00 to 17:00 on its
    // first day, and one ending at 12:00 gives 08:00 to 12:00 on its last. A window starting at
    // 18:00 gives 18:00 to 17:00, a reversed period that is freed below.
    if (Day == DayOfMoment(w0) && SafeLess(start, TimeOfMoment(w0))) start = TimeOfMoment(w0);
    if (Day == DayOfMoment(w1) && SafeLess(TimeOfMoment(w1), end)) end = TimeOfMoment(w1);
    const TDateTime from = MomentOf(Day, start), to = MomentOf(Day, end);
    // The monthly and yearly kinds begin with StartMoment's whole month or year: for a start on
    // the 15th and DayNumber 10, the first candidate is too early. Returning false lets production
    // go on to the next one.
    if (SafeLess(from, StartMoment)) return false;
    TPeriod* occurrence = Target->AddPeriod(from, to);
    // The period is created in Target first because the overlap test is its own method; a rejected
    // one is freed before the limit test, so that it does not use up one of the MaxOccurences.
    if (!occurrence->Overlaps(Window) || SafeLess(to, from)) Free(occurrence);
    return FRepeating->LimitReached(Target);
}

}  // namespace brs
