// The script library "uPeriods": time periods (TPeriod) and lists of them (TPeriods) with their
// operations, each calling the period unit's operation of the same name.
#include "ap_Libraries.h"

#include "foundation/planning/uPeriods.h"

namespace brs::script {

namespace {

// The getter takes a const reference, and the cast lets it call a member that is not const. That
// is well defined as long as the period itself was not created const.
QString FullEntryString(const TPeriod& p) { return const_cast<TPeriod&>(p).GetFullEntryString(); }
bool FromMinus(const TPeriod& p) { return p.FromMinus(); }
// The same sum is also bound as the method GetDeltaSum, so both script forms end in one C++
// function.
double DeltaSum(const TPeriods& p) { return const_cast<TPeriods&>(p).GetDeltaSum(); }
// Returns the pointer the list hands out, without making a copy here; the index is passed on as it
// comes.
TPeriod* PeriodItem(const TPeriods& p, int index) { return p.Items(index); }
// Writing an item copies the period given into it (the list keeps its own item).
void SetPeriodItem(TPeriods& p, int index, const Variant& value)
{
    // The Variant is first resolved to an object against the class TPeriod, and only the result
    // reaches SetItems.
    p.SetItems(index, binding::ToObjectArg(value, 1, TPeriod::StaticClass(), false));
}

void InitUPeriods(TatLibrary& lib)
{
    // The two base classes come first because their references serve as ancestors below:
    // TXOMObject for the single period, TXOMClass for the list.
    TatScriptClass& xomObject = lib.DefineClass(QStringLiteral("TXOMObject"));
    TatScriptClass& xomClass = lib.DefineClass(QStringLiteral("TXOMClass"));

    TatScriptClass& period = lib.DefineClass(QStringLiteral("TPeriod"), &xomObject, &TPeriod::StaticClass());
    BindLifecycle(period, {QStringLiteral("AfterConstruction")});
    BindMethod(period, QStringLiteral("Format"), &TPeriod::Format);
    BindMethod(period, QStringLiteral("Delta"), &TPeriod::Delta);
    BindMethod(period, QStringLiteral("Shift"), &TPeriod::Shift);
    BindMethod(period, QStringLiteral("GetDeltaInPeriod"), &TPeriod::GetDeltaInPeriod);
    BindMethod(period, QStringLiteral("ContainsMoment"), &TPeriod::ContainsMoment);
    BindMethod(period, QStringLiteral("Overlaps"), &TPeriod::Overlaps);
    BindMethod(period, QStringLiteral("Minus"), &TPeriod::Minus);
    BindMethod(period, QStringLiteral("MinusPeriods"), &TPeriod::MinusPeriods);
    BindMethod(period, QStringLiteral("RangeString"), &TPeriod::RangeString);
    BindMethod(period, QStringLiteral("GetPeriodInPeriod"), &TPeriod::GetPeriodInPeriod);
    BindMethod(period, QStringLiteral("GetPeriodsInPeriods"), &TPeriod::GetPeriodsInPeriods);
    BindSelfProperty(period, QStringLiteral("FullEntryString"), &FullEntryString);
    // The script name starts with two underscores, unlike the C++ one. No setter is given, so the
    // binding offers the flag for reading.
    BindSelfProperty(period, QStringLiteral("__FromMinus"), &FromMinus);

    TatScriptClass& periods = lib.DefineClass(QStringLiteral("TPeriods"), &xomClass, &TPeriods::StaticClass());
    BindLifecycle(periods, {QStringLiteral("AfterConstruction")});
    BindMethod(periods, QStringLiteral("CountDays"), &TPeriods::CountDays);
    BindMethod(periods, QStringLiteral("MeltOverlap"), &TPeriods::MeltOverlap);
    BindMethod(periods, QStringLiteral("SplitOverlap"), &TPeriods::SplitOverlap);
    BindMethod(periods, QStringLiteral("GetDeltaSum"), &TPeriods::GetDeltaSum);
    BindMethod(periods, QStringLiteral("GetDataSum"), &TPeriods::GetDataSum);
    BindMethod(periods, QStringLiteral("CountOnDate"), &TPeriods::CountOnDate);
    // The cast picks the overload that takes a TPeriods pointer and returns nothing; the address
    // of an overloaded member alone would leave the template's type undecided.
    BindMethod(periods, QStringLiteral("Minus"), static_cast<void (TPeriods::*)(TPeriods*)>(&TPeriods::Minus));
    BindMethod(periods, QStringLiteral("GetGaps"), &TPeriods::GetGaps);
    BindMethod(periods, QStringLiteral("SpreadPeriod"), &TPeriods::SpreadPeriod);
    BindMethod(periods, QStringLiteral("Cleanup"), &TPeriods::Cleanup);
    BindMethod(periods, QStringLiteral("CleanupWithData"), &TPeriods::CleanupWithData);
    BindMethod(periods, QStringLiteral("GetDeltaSumForPeriod"), &TPeriods::GetDeltaSumForPeriod);
    BindMethod(periods, QStringLiteral("SpreadDuration"), &TPeriods::SpreadDuration);
    BindMethod(periods, QStringLiteral("PeriodsString"), &TPeriods::PeriodsString);
    BindMethod(periods, QStringLiteral("GetPeriodsInPeriod"), &TPeriods::GetPeriodsInPeriod);
    // The only property here with a setter: reading goes through PeriodItem, writing through
    // SetPeriodItem, both with the index.
    BindSelfProperty(periods, QStringLiteral("Items"), &PeriodItem, &SetPeriodItem);
    BindSelfProperty(periods, QStringLiteral("DeltaSum"), &DeltaSum);
}

// Its constructor runs during static initialization and passes on InitUPeriods, which does the
// binding.
TatRegisteredLibrary UPeriodsLibrary("uPeriods", InitUPeriods);

}  // namespace

// Does nothing when run; a call to it makes the linker keep this object file, and with it the
// registration object above.
void LinkUPeriodsLibrary() {}

}  // namespace brs::script
