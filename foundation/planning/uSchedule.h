// Schedules: a daily time window that recurs daily, weekly, monthly or yearly from a start moment, for ever,
// up to a number of occurrences or until a date. GetPeriods lists the occurrences that fall into a window
// of time as periods. Every image record owns one schedule and stores its published properties.
#pragma once

#include "uPeriods.h"

#include <functional>

namespace brs {

BRS_ENUM(TScheduleType, stDaily, stWeekly, stMonthlyInterval, stMonthlyDay, stYearlyInterval, stYearlyDay)
BRS_ENUM(TWeekDay, wdMo, wdTu, wdWe, wdTh, wdFr, wdSa, wdSu)  // ISO week-day number minus one
using TWeekDays = TSet<TWeekDay>;
BRS_ENUM(TFrequence, frFirst, frSecond, frThird, frFourth, frLast)
BRS_ENUM(TMonth, moJan, moFeb, moMar, moApr, moMay, moJun, moJul, moAug, moSep, moOct, moNov, moDec)
BRS_ENUM(TRepeatType, rtForever, rtMaximized, rtLimited)

// "Today" of the schedules' date-dependent defaults: the system date unless a clock is set (tests).
using TScheduleClock = std::function<TDateTime()>;
TScheduleClock SetScheduleClock(TScheduleClock Clock);  // an empty clock restores the system date
TDateTime ScheduleToday();

class TSchedule;

class TScheduleObject : public TXOMObject {
    BRS_CLASS(TScheduleObject, TXOMObject)
public:
    explicit TScheduleObject(TCollection* Collection) : TXOMObject(Collection) {}
};

// One kind of recurrence, owned by its schedule.
class TSubScheduleObject : public TScheduleObject {
    BRS_CLASS(TSubScheduleObject, TScheduleObject)
public:
    explicit TSubScheduleObject(TCollection* Collection) : TScheduleObject(Collection) {}
    TSchedule* Schedule() const { return FSchedule; }
    void SetSchedule(TSchedule* Value) { FSchedule = Value; }
    // The day of the month of the first ... fourth or last WeekDay in the month of Date; 0 for values
    // outside the enumerations.
    virtual int DayOfFrequence(TFrequence Frequence, TWeekDay WeekDay, TDateTime Date);
    // Adds the occurrences inside Window to Target, counting from StartMoment; nothing here.
    virtual void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) {}

private:
    TSchedule* FSchedule = nullptr;
};

class TDailySchedule : public TSubScheduleObject {
    BRS_CLASS(TDailySchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    int Interval = 1;  // days
};

class TWeeklySchedule : public TSubScheduleObject {
    BRS_CLASS(TWeeklySchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    int Interval = 1;  // weeks, Monday to Sunday
    TWeekDays WeekDays;
};

class TMonthlyIntervalSchedule : public TSubScheduleObject {
    BRS_CLASS(TMonthlyIntervalSchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    int DayNumber = 1;
    int Interval = 1;  // months
};

class TMonthlyDaySchedule : public TSubScheduleObject {
    BRS_CLASS(TMonthlyDaySchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    TFrequence Frequence = frFirst;
    TWeekDay WeekDay = wdMo;
    int Interval = 1;  // months
};

class TYearlyIntervalSchedule : public TSubScheduleObject {
    BRS_CLASS(TYearlyIntervalSchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    TMonth Month = moJan;
    int DayNumber = 1;
};

class TYearlyDaySchedule : public TSubScheduleObject {
    BRS_CLASS(TYearlyDaySchedule, TSubScheduleObject)
public:
    using TSubScheduleObject::TSubScheduleObject;
    void GetPeriods(TPeriod* Window, TPeriods* Target, TDateTime StartMoment) override;
    TFrequence Frequence = frFirst;
    TMonth Month = moJan;
    TWeekDay WeekDay = wdMo;
};

// How long a schedule recurs.
class TSchedRepeating : public TScheduleObject {
    BRS_CLASS(TSchedRepeating, TScheduleObject)
public:
    explicit TSchedRepeating(TCollection* Collection);
    void DefineProps() override;
    TDateTime RepeatUntil() const { return FRepeatUntil; }
    // Keeps the date; the time becomes 23:59:59.999.
    void SetRepeatUntil(TDateTime Value);
    // The limit test: rtMaximized and Target holds at least MaxOccurences periods (earlier ones too).
    bool LimitReached(TPeriods* Target) const;

    TRepeatType RepeatType = rtForever;
    int MaxOccurences = 10;

private:
    TDateTime FRepeatUntil = 0;
};

// A recurrence rule: the daily window Period, recurring by ScheduleType from StartMoment.
class TSchedule : public TScheduleObject {
    BRS_CLASS(TSchedule, TScheduleObject)
public:
    explicit TSchedule(TCollection* Collection);
    ~TSchedule() override;
    void DefineProps() override;

    TPeriod* Period() const { return FPeriod; }
    TDailySchedule* DaySched() const { return FDaySched; }
    TWeeklySchedule* WeekSched() const { return FWeekSched; }
    TMonthlyIntervalSchedule* MonthIntSched() const { return FMonthIntSched; }
    TMonthlyDaySchedule* MonthDaySched() const { return FMonthDaySched; }
    TYearlyIntervalSchedule* YearIntSched() const { return FYearIntSched; }
    TYearlyDaySchedule* YearDaySched() const { return FYearDaySched; }
    TSchedRepeating* Repeating() const { return FRepeating; }
    // The owned objects take the values of the object written.
    void SetPeriod(TPeriod* Value) { FPeriod->Assign(Value); }
    void SetDaySched(TDailySchedule* Value) { FDaySched->Assign(Value); }
    void SetWeekSched(TWeeklySchedule* Value) { FWeekSched->Assign(Value); }
    void SetMonthIntSched(TMonthlyIntervalSchedule* Value) { FMonthIntSched->Assign(Value); }
    void SetMonthDaySched(TMonthlyDaySchedule* Value) { FMonthDaySched->Assign(Value); }
    void SetYearIntSched(TYearlyIntervalSchedule* Value) { FYearIntSched->Assign(Value); }
    void SetYearDaySched(TYearlyDaySchedule* Value) { FYearDaySched->Assign(Value); }
    void SetRepeating(TSchedRepeating* Value) { FRepeating->Assign(Value); }
    // The sub-schedule of ScheduleType; none for a value outside the enumeration.
    TSubScheduleObject* ActiveSchedule() const;

    // Adds to Target the occurrences inside Window. With FromWindowStart, StartMoment becomes the window's
    // start; a StartMoment later than the window's start moves the window's start, and rtLimited makes
    // RepeatUntil the window's end. Moments before 1899-12-30 or after 9999, and non-finite ones, give no
    // occurrences.
    virtual void GetPeriods(TPeriod* Window, TPeriods* Target, bool FromWindowStart);
    // The occurrence on Day (whole days), trimmed by Window on its first and last day: added to Target when
    // it starts at StartMoment or later, and kept when it overlaps Window and is not reversed. True when the
    // production is to end (the limit test).
    bool AddOccurrence(double Day, TPeriod* Window, TPeriods* Target);

    TScheduleType ScheduleType = stDaily;
    TDateTime StartMoment = 0;

private:
    TPeriod* FPeriod;
    TDailySchedule* FDaySched;
    TWeeklySchedule* FWeekSched;
    TMonthlyIntervalSchedule* FMonthIntSched;
    TMonthlyDaySchedule* FMonthDaySched;
    TYearlyIntervalSchedule* FYearIntSched;
    TYearlyDaySchedule* FYearDaySched;
    TSchedRepeating* FRepeating;
};

}  // namespace brs
