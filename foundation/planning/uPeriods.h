// Time periods and lists of them: intersections (exact, by whole days, or of a daily time window laid on a
// day), overlap tests, subtraction, merging and splitting of overlaps, gaps, sums of durations and the
// spreading of a duration over periods. Every comparison of two moments is made on their SafeTime values.
#pragma once

#include "uPlannerBase.h"

#include <cmath>

namespace brs {

class TPeriods;

// The day (whole days) and the time of day of a moment, and back; days before 1899-12-30 count backwards
// with a positive time of day (-1.25 is day -1 at 06:00).
inline double DayOfMoment(TDateTime Moment) { return std::trunc(Moment); }
inline double TimeOfMoment(TDateTime Moment) { return std::fabs(Moment - std::trunc(Moment)); }
inline constexpr double CEndOfDay = 86399999.0 / 86400000.0;  // 23:59:59.999
inline TDateTime MomentOf(double Day, double Time) { return Day < 0 ? Day - Time : Day + Time; }
// A < B compared on their SafeTime values, as every comparison of moments and lengths here is made.
bool SafeLess(double A, double B);

// The modes of GetPeriodInPeriod, as bits: 1 lays the period on the argument's first day as a daily time
// window, 2 compares whole days, both compare the moments exactly.
enum : int { CPeriodDailyWindow = 1, CPeriodWholeDays = 2, CPeriodExact = 3 };

// A period [FromMoment, ToMoment] carrying a value and the object it stands for.
class TPeriod : public TPlanObject {
    BRS_CLASS(TPeriod, TPlanObject)
public:
    explicit TPeriod(TCollection* Collection) : TPlanObject(Collection) {}
    void DefineProps() override;
    // The published values; DataObject stays shared, it is never copied into its own object.
    void Assign(TPersistent* Source) override;

    TDateTime FromMoment() const { return FFromMoment; }
    TDateTime ToMoment() const { return FToMoment; }
    void SetFromMoment(TDateTime Value) { FFromMoment = Value; }
    void SetToMoment(TDateTime Value) { FToMoment = Value; }
    void SetRange(TDateTime From, TDateTime To) { FFromMoment = From; FToMoment = To; }
    double Data() const { return FData; }
    void SetData(double Value) { FData = Value; }
    TXOMObject* DataObject() const { return FDataObject; }
    void SetDataObject(TXOMObject* Value) { FDataObject = Value; }
    // Set on a period that a subtraction split off (scripts: "__FromMinus").
    bool FromMinus() const { return FFromMinus; }
    void SetFromMinus(bool Value) { FFromMinus = Value; }

    // RangeString (" -> ", the default format).
    virtual QString GetFullEntryString();
    // ToMoment - FromMoment.
    virtual double Delta() const { return FToMoment - FFromMoment; }
    // Both ends in Format (empty: the short date format, a blank and the short time format), joined by
    // Separator.
    virtual QString RangeString(const QString& Separator, const QString& Format);
    // A date-only period of one day (both ends equal, no time of day) is stretched to 23:59:59.999.
    virtual void Format();
    // The length of the exact intersection with A; 0 without A or intersection.
    virtual double GetDeltaInPeriod(TPeriod* A);
    // Whether [Moment, Moment + 1 ms] overlaps.
    virtual bool ContainsMoment(TDateTime Moment);
    // True when the open ranges intersect, or A lies within this period (ends included): periods that
    // only touch do not overlap, a period of length 0 inside does.
    virtual bool Overlaps(TPeriod* A);
    // Moves both ends by N lengths.
    virtual void Shift(int N);
    // Subtracts A: the tail, the whole, the head, or (A inside) the middle, when the piece after A goes
    // to Target as a new period with the from-minus flag.
    virtual void Minus(TPeriod* A, TPeriods* Target);
    // Minus of each period of List, in order.
    virtual void MinusPeriods(TPeriods* List, TPeriods* Target);
    // The intersection R of this period with A in the mode of Flags (CPeriodExact, CPeriodWholeDays, or
    // CPeriodDailyWindow: this period's times of day as a window on A's first day); true when R is not
    // empty. Without A or R nothing happens and the answer is false; otherwise R starts empty ([0, -1]).
    bool GetPeriodInPeriod(TPeriod* A, TPeriod* R, int Flags);
    // For each period X of List, a copy of X.GetPeriodInPeriod (this) into Target; true when any was added.
    bool GetPeriodsInPeriods(TPeriods* List, TPeriods* Target, int Flags);

private:
    TDateTime FFromMoment = 0;
    TDateTime FToMoment = 0;
    double FData = 0;
    TXOMObject* FDataObject = nullptr;
    bool FFromMinus = false;
};

// A list of periods.
class TPeriods : public TPlanRelation {
    BRS_CLASS(TPeriods, TPlanRelation)
public:
    explicit TPeriods(const QString& Name = QStringLiteral("Periods"), TPersistent* Owner = nullptr);
    void DefineProps() override;

    TPeriod* GetItems(int Index) const override { return static_cast<TPeriod*>(GetItem(Index)); }
    TPeriod* Items(int Index) const { return GetItems(Index); }
    // A new period at the end.
    TPeriod* AddPeriod(TDateTime From, TDateTime To);
    // A copy of Source, with a GUID of its own, at the end.
    TPeriod* AddCopy(TPeriod* Source);

    bool AllowOverlap = false;  // kept with the list; no operation consults it

    // The first item other than A that overlaps A, or none.
    virtual TPeriod* FindOverlap(TPeriod* A);
    virtual bool HasOverlap(TPeriod* A) { return FindOverlap(A) != nullptr; }
    virtual bool HasOverlapWith(TPeriods* List);
    virtual bool HasOverlaps();
    // The list becomes the exact intersections of its items with those of List.
    virtual void Intersect(TPeriods* List);
    using TXOMClass::Sort;
    // By TargetGUID, SourceGUID, FromMoment, ToMoment ascending; by FromMoment, ToMoment descending;
    // by FromMoment, ToMoment ascending.
    virtual void Sort();
    virtual void SortDesc();
    virtual void TimeSort();
    // The earliest start and the latest end; -1 for an empty list.
    virtual TDateTime GetMin();
    virtual TDateTime GetMax();
    TDateTime Min() { return GetMin(); }
    TDateTime Max() { return GetMax(); }
    // Subtracts every period of List from every item (pieces split off are processed too), then
    // Cleanup (0).
    virtual void Minus(TPeriods* List);
    // One pass from the last item down: each item absorbs the first item overlapping it.
    virtual void MeltOverlap();
    // Until nothing overlaps: of two overlapping items the later-starting stays whole and the earlier one
    // loses the overlap; pieces split off join the list with the from-minus flag.
    virtual void SplitOverlap();
    virtual double GetDeltaSum();
    virtual double GetDataSum();
    double DeltaSum() { return GetDeltaSum(); }
    // Each item's daily window laid on A's first day, into Target.
    virtual void GetPeriodsInPeriod(TPeriod* A, TPeriods* Target);
    virtual double GetDeltaSumForPeriod(TPeriod* A);
    // MeltOverlap, Sort, then the period between each two neighbours into Target (gaps of length 0 too).
    virtual void GetGaps(TPeriods* Target);
    // Adds to each item's Data the length of its exact intersection with A.
    virtual void SpreadPeriod(TPeriod* A);
    // Distributes Duration over the items in order (each takes at most its length into Data); true when it
    // was used up.
    virtual bool SpreadDuration(double Duration);
    // After Sort, each item's RangeString (" -> ", default format) followed by Separator.
    virtual QString PeriodsString(const QString& Separator);
    // The whole days between Min and Max.
    virtual int CountDays();
    // The items overlapping the day of Date.
    virtual int CountOnDate(TDateTime Date);
    // Frees the items shorter than MinDelta (with 0: the empty and reversed ones).
    virtual void Cleanup(double MinDelta);
    virtual void CleanupWithData(double MinData);

    // The published commands of the three sorts.
    TPublishedMethod GetSortCommand() { return TPublishedMethod(this, &TPeriods::SortAsPublished); }
    TPublishedMethod GetSortDescCommand() { return TPublishedMethod(this, &TPeriods::SortDescAsPublished); }
    TPublishedMethod GetTimeSortCommand() { return TPublishedMethod(this, &TPeriods::TimeSortAsPublished); }

private:
    void SortAsPublished() { Sort(); }
    void SortDescAsPublished() { SortDesc(); }
    void TimeSortAsPublished() { TimeSort(); }
    void SortBy(const QStringList& Names, TSortType SortType);
    void RemoveWhere(const std::function<bool(TPeriod*)>& Test);
};

}  // namespace brs
