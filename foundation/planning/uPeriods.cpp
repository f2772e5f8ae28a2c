#include "uPeriods.h"

#include "foundation/helpers/DateFormat.h"
#include "foundation/objects/XOMSort.h"
#include "foundation/helpers/omPublic_Date.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace brs {

namespace {

bool Less(double a, double b) { return SafeLess(a, b); }
bool LessEq(double a, double b) { return SafeTime(a) <= SafeTime(b); }
bool Same(double a, double b) { return SafeTime(a) == SafeTime(b); }

const double COneMillisecond = 1.0 / MSecsPerDay;

// [p, q] overlaps [s0, s1]: the open ranges intersect, or [p, q] lies within [s0, s1].
bool RangesOverlap(double s0, double s1, double p, double q)
{
    return (Less(s0, q) && Less(p, s1)) || (LessEq(s0, p) && LessEq(p, s1) && LessEq(s0, q) && LessEq(q, s1));
}

template <class T>
using TTemp = TOwnedPtr<T>;

}  // namespace

bool SafeLess(double A, double B) { return SafeTime(A) < SafeTime(B); }

// ---- TPeriod -----------------------------------------------------------------------------------------

BRS_PUBLISHED(TPeriod,
    prop("FromMoment", &Self::FFromMoment).Type(TypeInfoTDateTime()),
    prop("ToMoment", &Self::FToMoment).Type(TypeInfoTDateTime()),
    prop("Data", &Self::FData).Type(TypeInfoExtended()),
    prop("DataObject", &Self::FDataObject),
    prop("FullEntryString", &Self::GetFullEntryString))

void TPeriod::DefineProps()
{
    SetUpProps(this, {{"FromMoment", dtTime, "From Moment", true},
                      {"ToMoment", dtTime, "To Moment", true},
                      {"Data", dtUnknown, nullptr, false, false}});
}

void TPeriod::Assign(TPersistent* Source)
{
    // With no object of its own, the copy shares the source's instead of assigning one object to another.
    FDataObject = nullptr;
    TPlanObject::Assign(Source);
}

QString TPeriod::GetFullEntryString() { return RangeString(QStringLiteral(" -> "), QString()); }

QString TPeriod::RangeString(const QString& Separator, const QString& Format)
{
    return FormatDateTime(Format, FFromMoment) + Separator + FormatDateTime(Format, FToMoment);
}

void TPeriod::Format()
{
    if (FFromMoment == FToMoment && TimeOfMoment(FFromMoment) == 0 && TimeOfMoment(FToMoment) == 0)
        FToMoment += CEndOfDay;
}

double TPeriod::GetDeltaInPeriod(TPeriod* A)
{
    if (!A) return 0;
    TTemp<TPeriod> r(NewObject<TPeriod>(nullptr));
    return GetPeriodInPeriod(A, r.get(), CPeriodExact) ? r->Delta() : 0;
}

bool TPeriod::ContainsMoment(TDateTime Moment)
{
    return RangesOverlap(FFromMoment, FToMoment, Moment, Moment + COneMillisecond);
}

bool TPeriod::Overlaps(TPeriod* A)
{
    return A && RangesOverlap(FFromMoment, FToMoment, A->FFromMoment, A->FToMoment);
}

void TPeriod::Shift(int N)
{
    if (N == 0) return;
    const double by = N * Delta();
    FFromMoment += by;
    FToMoment += by;
}

void TPeriod::Minus(TPeriod* A, TPeriods* Target)
{
    if (!A || !Target || !Overlaps(A)) return;
    const double p = A->FFromMoment, q = A->FToMoment, s0 = FFromMoment, s1 = FToMoment;
    if (!Less(s0, q) || !Less(p, s1)) return;  // every case needs q > s0 and p < s1
    if (LessEq(s0, p) && LessEq(s1, q)) {          // A covers the tail (or equals the period)
        FToMoment = p;
    } else if (LessEq(p, s0) && LessEq(s1, q)) {   // A covers the period
        FFromMoment = 0;
        FToMoment = 0;
    } else if (LessEq(p, s0) && LessEq(q, s1)) {   // A covers the head
        FFromMoment = q;
    } else if (LessEq(s0, p) && LessEq(q, s1)) {   // A lies inside: the piece after A is split off
        TPeriod* rest = Target->AddPeriod(q, s1);
        rest->FDataObject = FDataObject;
        rest->FFromMinus = true;
        FToMoment = p;
    }
}

void TPeriod::MinusPeriods(TPeriods* List, TPeriods* Target)
{
    if (!List) return;
    for (int i = 0; i < List->Count(); ++i) Minus(List->Items(i), Target);
}

bool TPeriod::GetPeriodInPeriod(TPeriod* A, TPeriod* R, int Flags)
{
    if (!A || !R) return false;
    R->SetRange(0, -1);
    double a0, a1, s0, s1, offset = 0;
    switch (Flags & CPeriodExact) {
    case CPeriodExact:
        a0 = A->FFromMoment, a1 = A->FToMoment, s0 = FFromMoment, s1 = FToMoment;
        break;
    case CPeriodWholeDays:
        a0 = DayOfMoment(A->FFromMoment), a1 = DayOfMoment(A->FToMoment), s0 = DayOfMoment(FFromMoment), s1 = DayOfMoment(FToMoment);
        break;
    case CPeriodDailyWindow: {
        const double length = A->Delta();
        a0 = TimeOfMoment(A->FFromMoment);
        a1 = TimeOfMoment(A->FToMoment) + (length == 0 ? 1 : std::trunc(length));
        s0 = TimeOfMoment(FFromMoment);
        s1 = TimeOfMoment(FToMoment);
        offset = DayOfMoment(A->FFromMoment);
        break;
    }
    default:
        return false;
    }
    if (Less(s0, a1) && Less(a0, s1)) R->SetRange(MomentOf(offset, std::max(a0, s0)), MomentOf(offset, std::min(a1, s1)));
    return Less(R->FFromMoment, R->FToMoment);
}

bool TPeriod::GetPeriodsInPeriods(TPeriods* List, TPeriods* Target, int Flags)
{
    if (!List || !Target) return false;
    bool added = false;
    TTemp<TPeriod> r(NewObject<TPeriod>(nullptr));
    for (int i = 0; i < List->Count(); ++i)
        if (List->Items(i)->GetPeriodInPeriod(this, r.get(), Flags)) {
            Target->AddCopy(r.get());
            added = true;
        }
    return added;
}

// ---- TPeriods ----------------------------------------------------------------------------------------

BRS_PUBLISHED(TPeriods,
    prop("AllowOverlap", &Self::AllowOverlap).Default(false),
    prop("Sort", &Self::GetSortCommand),
    prop("SortDesc", &Self::GetSortDescCommand),
    prop("TimeSort", &Self::GetTimeSortCommand),
    prop("Min", &Self::Min).Type(TypeInfoTDateTime()),
    prop("Max", &Self::Max).Type(TypeInfoTDateTime()),
    prop("DeltaSum", &Self::DeltaSum))

TPeriods::TPeriods(const QString& Name, TPersistent* Owner)
    : TPlanRelation(&TPeriod::StaticClass(), Name, QString(), QString(), Owner)
{
}

void TPeriods::DefineProps()
{
    TPlanRelation::DefineProps();
    SetUpProps(this, {{"Sort", dtMethod}, {"SortDesc", dtMethod}, {"TimeSort", dtMethod}});
}

TPeriod* TPeriods::AddPeriod(TDateTime From, TDateTime To)
{
    auto* p = static_cast<TPeriod*>(Add());
    p->SetRange(From, To);
    return p;
}

TPeriod* TPeriods::AddCopy(TPeriod* Source)
{
    auto* p = static_cast<TPeriod*>(Add());
    p->Assign(Source);
    p->GetNewGUID();
    return p;
}

TPeriod* TPeriods::FindOverlap(TPeriod* A)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) != A && Items(i)->Overlaps(A)) return Items(i);
    return nullptr;
}

bool TPeriods::HasOverlapWith(TPeriods* List)
{
    if (!List) return false;
    for (int i = 0; i < List->Count(); ++i)
        if (HasOverlap(List->Items(i))) return true;
    return false;
}

bool TPeriods::HasOverlaps()
{
    for (int i = 0; i < Count(); ++i)
        if (HasOverlap(Items(i))) return true;
    return false;
}

void TPeriods::Intersect(TPeriods* List)
{
    if (!List) return;
    TTemp<TPeriods> found(NewObject<TPeriods>());
    for (int i = 0; i < Count(); ++i) Items(i)->GetPeriodsInPeriods(List, found.get(), CPeriodExact);
    Clear();
    OMService().CopyObjects(found.get(), this);
}

void TPeriods::SortBy(const QStringList& Names, TSortType SortType)
{
    TXOMQuickSort().Sort(this, Names, SortType, {});
}

void TPeriods::Sort()
{
    SortBy({QStringLiteral("TargetGUID"), QStringLiteral("SourceGUID"), QStringLiteral("FromMoment"),
            QStringLiteral("ToMoment")},
           stAscending);
}

void TPeriods::SortDesc() { SortBy({QStringLiteral("FromMoment"), QStringLiteral("ToMoment")}, stDescending); }

void TPeriods::TimeSort() { SortBy({QStringLiteral("FromMoment"), QStringLiteral("ToMoment")}, stAscending); }

TDateTime TPeriods::GetMin()
{
    TDateTime v = -1;
    for (int i = 0; i < Count(); ++i)
        if (v == -1 || Less(Items(i)->FromMoment(), v)) v = Items(i)->FromMoment();
    return v;
}

TDateTime TPeriods::GetMax()
{
    TDateTime v = -1;
    for (int i = 0; i < Count(); ++i)
        if (!LessEq(Items(i)->ToMoment(), v)) v = Items(i)->ToMoment();
    return v;
}

void TPeriods::Minus(TPeriods* List)
{
    if (!List) return;
    // The count is read anew on every round: pieces split off at the end are subtracted from too.
    for (int i = 0; i < Count(); ++i)
        for (int k = 0; k < List->Count(); ++k)
            if (List->Items(k)->Overlaps(Items(i))) Items(i)->Minus(List->Items(k), this);
    Cleanup(0);
}

void TPeriods::MeltOverlap()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;  // a partner before it went, the list is shorter
        TPeriod* item = Items(i);
        TPeriod* x = FindOverlap(item);
        if (!x) continue;
        if (Less(x->FromMoment(), item->FromMoment())) item->SetFromMoment(x->FromMoment());
        if (Less(item->ToMoment(), x->ToMoment())) item->SetToMoment(x->ToMoment());
        Free(x);
    }
}

namespace {

// One stretch of a period the split keeps.
struct TKeptPiece {
    int Index;
    double From, To;
};

// The periods' indices by start, of equal starts the later in the list first.
std::vector<int> ByStart(TPeriods& List)
{
    std::vector<int> order(size_t(List.Count()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&List](int a, int b) {
        const double fa = List.Items(a)->FromMoment(), fb = List.Items(b)->FromMoment();
        return fa != fb ? fa < fb : a > b;
    });
    return order;
}

// Whether any two periods overlap, over the periods in start order: one overlaps an earlier one when it
// starts before the latest end so far, or touches it there and one of the two has no length.
bool AnyOverlap(TPeriods& List, const std::vector<int>& Order)
{
    double latestEnd = 0;
    bool pointAtEnd = false, first = true;
    for (int i : Order) {
        TPeriod* p = List.Items(i);
        const double from = p->FromMoment(), to = p->ToMoment();
        const bool point = Same(from, to);
        if (!first && (Less(from, latestEnd) || (Same(from, latestEnd) && (point || pointAtEnd)))) return true;
        if (first || to > latestEnd) {
            latestEnd = to;
            pointAtEnd = point;
        } else if (Same(to, latestEnd) && point) {
            pointAtEnd = true;
        }
        first = false;
    }
    return false;
}

// The stretches each period keeps when at every moment the period that started last holds it (of equal
// starts the earlier in the list): one sweep in start order with the open periods on a stack, the latest
// started on top. A period started on top of another cuts it; the one below goes on where the ones above
// it ended. Stretches without length are dropped.
std::vector<TKeptPiece> SweepByStart(TPeriods& List, const std::vector<int>& Order)
{
    struct TOpen {
        int Index;
        double End, Resume;
    };
    std::vector<TKeptPiece> kept;
    std::vector<TOpen> open;
    const auto keep = [&kept](int Index, double From, double To) {
        if (Less(0, To - From)) kept.push_back({Index, From, To});
    };
    const auto close = [&] {
        const TOpen top = open.back();
        open.pop_back();
        keep(top.Index, top.Resume, top.End);
        if (!open.empty()) open.back().Resume = std::max(top.End, top.Resume);
    };
    for (int i : Order) {
        const double from = List.Items(i)->FromMoment();
        while (!open.empty() && !Less(from, open.back().End)) close();
        if (!open.empty()) keep(open.back().Index, open.back().Resume, from);
        open.push_back({i, List.Items(i)->ToMoment(), from});
    }
    while (!open.empty()) close();
    return kept;
}

}  // namespace

// Every moment goes to the period that started last; a list without overlaps stays as it is.
void TPeriods::SplitOverlap()
{
    const std::vector<int> order = ByStart(*this);
    if (!AnyOverlap(*this, order)) return;
    const std::vector<TKeptPiece> kept = SweepByStart(*this, order);
    // A period's first stretch stays the period itself; each later one joins the list as a new period of
    // the same data object, with the from-minus flag. A period left without a stretch goes.
    const int count = Count();
    std::vector<bool> placed(size_t(count), false);
    std::vector<TKeptPiece> firsts;
    for (const TKeptPiece& piece : kept) {
        if (!placed[size_t(piece.Index)]) {
            placed[size_t(piece.Index)] = true;
            firsts.push_back(piece);
            continue;
        }
        TPeriod* rest = AddPeriod(piece.From, piece.To);
        rest->SetDataObject(Items(piece.Index)->DataObject());
        rest->SetFromMinus(true);
    }
    for (const TKeptPiece& piece : firsts) Items(piece.Index)->SetRange(piece.From, piece.To);
    for (int i = count - 1; i >= 0; --i)
        if (!placed[size_t(i)]) Free(Items(i));
}

double TPeriods::GetDeltaSum()
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i) sum += Items(i)->Delta();
    return sum;
}

double TPeriods::GetDataSum()
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i) sum += Items(i)->Data();
    return sum;
}

void TPeriods::GetPeriodsInPeriod(TPeriod* A, TPeriods* Target)
{
    if (!A || !Target) return;
    TTemp<TPeriod> r(NewObject<TPeriod>(nullptr));
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GetPeriodInPeriod(A, r.get(), CPeriodDailyWindow)) Target->AddCopy(r.get());
}

double TPeriods::GetDeltaSumForPeriod(TPeriod* A)
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i) sum += Items(i)->GetDeltaInPeriod(A);
    return sum;
}

void TPeriods::GetGaps(TPeriods* Target)
{
    if (!Target) return;
    MeltOverlap();
    Sort();
    for (int k = 1; k < Count(); ++k) Target->AddPeriod(Items(k - 1)->ToMoment(), Items(k)->FromMoment());
}

void TPeriods::SpreadPeriod(TPeriod* A)
{
    if (!A) return;
    TTemp<TPeriod> r(NewObject<TPeriod>(nullptr));
    for (int i = 0; i < Count(); ++i) {
        TPeriod* y = Items(i);
        if (A->Overlaps(y) && y->GetPeriodInPeriod(A, r.get(), CPeriodExact)) y->SetData(y->Data() + r->Delta());
    }
}

bool TPeriods::SpreadDuration(double Duration)
{
    for (int i = 0; i < Count(); ++i) Items(i)->SetData(0);
    for (int i = 0; i < Count(); ++i) {
        TPeriod* y = Items(i);
        const double share = LessEq(y->Delta(), Duration) ? y->Delta() : Duration;
        y->SetData(share);
        Duration -= share;
        if (!Less(0, Duration)) return true;
    }
    return false;
}

QString TPeriods::PeriodsString(const QString& Separator)
{
    Sort();
    QString s;
    for (int i = 0; i < Count(); ++i) s += Items(i)->RangeString(QStringLiteral(" -> "), QString()) + Separator;
    return s;
}

int TPeriods::CountDays() { return static_cast<int>(std::trunc(GetMax() - GetMin())); }

int TPeriods::CountOnDate(TDateTime Date)
{
    TTemp<TPeriod> day(NewObject<TPeriod>(nullptr));
    day->SetRange(MomentOf(DayOfMoment(Date), 0), MomentOf(DayOfMoment(Date), CEndOfDay));
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += Items(i)->Overlaps(day.get()) ? 1 : 0;
    return n;
}

void TPeriods::RemoveWhere(const std::function<bool(TPeriod*)>& Test)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Test(Items(i))) Free(Items(i));
}

void TPeriods::Cleanup(double MinDelta)
{
    RemoveWhere([MinDelta](TPeriod* p) {
        return (MinDelta == 0 && Same(p->Delta(), 0)) || Less(p->Delta(), MinDelta);
    });
}

void TPeriods::CleanupWithData(double MinData)
{
    RemoveWhere([MinData](TPeriod* p) {
        return (MinData == 0 && Same(p->Data(), 0)) || Less(p->Data(), MinData);
    });
}

}  // namespace brs
