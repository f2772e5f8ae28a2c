#include "ScheduleFuzzInput.h"

#include "foundation/planning/uSchedule.h"

#include <cmath>
#include <cstring>

namespace brs::sample {

namespace {

// Reads the input front to back; past its end every value is 0.
class TInput {
public:
    explicit TInput(QByteArrayView data) : FData(data) {}
    template <class T>
    T Next()
    {
        T v{};
        const qsizetype n = std::min<qsizetype>(sizeof(T), FData.size() - FPos);
        if (n > 0) std::memcpy(&v, FData.data() + FPos, static_cast<size_t>(n));
        FPos += static_cast<qsizetype>(sizeof(T));
        return v;
    }
    // A moment: after a marker byte 255 the raw bits of a double (NaNs, infinities, anything), else a
    // moment within 90 years of 2004.
    double Moment()
    {
        if (Next<uint8_t>() == 255) return Next<double>();
        return 38000.0 + Next<int32_t>() / 65536.0;
    }
    // A count: after a marker byte 255 any 32-bit value, else one from -32 to 222.
    int32_t Count()
    {
        const auto b = Next<uint8_t>();
        return b == 255 ? Next<int32_t>() : b - 32;
    }
    // An enumeration's value, now and then one beyond its last.
    template <class E>
    E Enum(int Values)
    {
        return static_cast<E>(Next<uint8_t>() % (Values + 1));
    }

private:
    QByteArrayView FData;
    qsizetype FPos = 0;
};

}  // namespace

int ExerciseScheduleInput(QByteArrayView data)
{
    TInput in(data);
    TOwnedPtr<TSchedule> s(NewObject<TSchedule>(nullptr));
    s->ScheduleType = in.Enum<TScheduleType>(6);
    s->StartMoment = in.Moment();
    const double periodFrom = in.Moment();
    s->Period()->SetRange(periodFrom, in.Moment());
    s->DaySched()->Interval = in.Count();
    s->WeekSched()->Interval = in.Count();
    s->WeekSched()->WeekDays = TWeekDays::FromBits(in.Next<uint8_t>());
    s->MonthIntSched()->DayNumber = in.Count();
    s->MonthIntSched()->Interval = in.Count();
    s->MonthDaySched()->Frequence = in.Enum<TFrequence>(5);
    s->MonthDaySched()->WeekDay = in.Enum<TWeekDay>(7);
    s->MonthDaySched()->Interval = in.Count();
    s->YearIntSched()->Month = in.Enum<TMonth>(12);
    s->YearIntSched()->DayNumber = in.Count();
    s->YearDaySched()->Frequence = in.Enum<TFrequence>(5);
    s->YearDaySched()->Month = in.Enum<TMonth>(12);
    s->YearDaySched()->WeekDay = in.Enum<TWeekDay>(7);
    s->Repeating()->RepeatType = in.Enum<TRepeatType>(3);
    s->Repeating()->MaxOccurences = in.Count();
    s->Repeating()->SetRepeatUntil(in.Moment());
    const bool fromWindowStart = in.Next<uint8_t>() & 1;

    TOwnedPtr<TPeriod> window(NewObject<TPeriod>(nullptr));
    const double from = in.Moment();
    const double length = in.Moment() - 38000.0;
    window->SetRange(from, from + (std::isfinite(length) ? std::fmod(length, MaxWindowDays) : length));
    if (s->Repeating()->RepeatType == rtLimited && std::fabs(s->Repeating()->RepeatUntil() - from) > MaxWindowDays)
        s->Repeating()->SetRepeatUntil(from + MaxWindowDays);
    TOwnedPtr<TPeriods> target(NewObject<TPeriods>());
    s->GetPeriods(window.get(), target.get(), fromWindowStart);

    // Every occurrence lies in the (adjusted) window, is not reversed and starts at the start moment or later.
    const double tolerance = 1e-9;
    for (int i = 0; i < target->Count(); ++i) {
        const TPeriod* p = target->Items(i);
        if (p->ToMoment() < p->FromMoment() - tolerance) return -1;
        if (p->FromMoment() < s->StartMoment - tolerance) return -1;
        if (p->ToMoment() < window->FromMoment() - tolerance || p->FromMoment() > window->ToMoment() + tolerance)
            return -1;
    }
    const TSchedRepeating* r = s->Repeating();
    if (r->RepeatType == rtMaximized && target->Count() > std::max(r->MaxOccurences, 1)) return -1;
    return target->Count();
}

}  // namespace brs::sample
