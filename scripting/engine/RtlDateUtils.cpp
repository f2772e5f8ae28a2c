// The library DateUtils: whole date-times to and from their parts, the parts one by one, the date and
// the time alone, moving by years to milliseconds, whole spans between two moments, the start and end of
// a day, the ISO day of the week and week number, and the length of a month.
#include "RuntimeTable.h"

#include <QDate>
#include <cmath>

namespace brs::script {
namespace {

Variant DateOf(TDateTime d) { return Variant::FromDate(d); }

struct TParts {
    int Y, M, D, H, N, S, Z;
};

TParts Parts(TDateTime v)
{
    TParts p{};
    DecodeDate(v, p.Y, p.M, p.D);
    DecodeTime(v, p.H, p.N, p.S, p.Z);
    return p;
}

void DecodeDateTime(TatCall& c)
{
    const TParts p = Parts(D(c, 0));
    const int values[] = {p.Y, p.M, p.D, p.H, p.N, p.S, p.Z};
    for (int i = 0; i < 7; ++i) c.ArgRef(i + 1) = values[i];
}

Variant EncodeDateTime(TatCall& c)
{
    const TDateTime date = EncodeDate(I(c, 0), I(c, 1), I(c, 2));
    const TDateTime time = EncodeTime(I(c, 3), I(c, 4), I(c, 5), I(c, 6));
    return DateOf(date < 0 ? date - time : date + time);
}

template <int TParts::*Field>
Variant PartOf(TatCall& c) { return Parts(D(c, 0)).*Field; }

// Date-times before 1899-12-30 count days backwards with a positive time (-1.25 is 1899-12-29 06:00);
// spans are computed on a continuous scale.
double Linear(TDateTime v)
{
    const double day = std::trunc(v);
    return v < 0 ? day + std::fabs(v - day) : v;
}

TDateTime FromLinear(double v)
{
    const double day = std::floor(v), time = v - day;
    return day < 0 ? day - time : day + time;
}

// Adding a span in a unit: a whole number of milliseconds, so that repeated steps do not drift.
template <int64_t MSecsPerUnit>
Variant IncBy(TatCall& c)
{
    const double ms = std::round(Linear(D(c, 0)) * MSecsPerDay) + double(Has(c, 1) ? I64(c, 1) : 1) * double(MSecsPerUnit);
    return DateOf(FromLinear(Finite(ms / MSecsPerDay)));
}

Variant IncYear(TatCall& c) { return DateOf(AddMonths(D(c, 0), (Has(c, 1) ? I64(c, 1) : 1) * 12)); }

// Whole units between two moments, counted on milliseconds.
template <int64_t MSecsPerUnit>
Variant Between(TatCall& c)
{
    const double ms = std::round(std::fabs(Linear(D(c, 0)) - Linear(D(c, 1))) * MSecsPerDay);
    return Whole(std::trunc(ms / double(MSecsPerUnit)));
}

Variant StartOfTheDay(TatCall& c) { return DateOf(std::trunc(D(c, 0))); }

Variant EndOfTheDay(TatCall& c)
{
    const TDateTime day = std::trunc(D(c, 0));
    const TDateTime last = EncodeTime(23, 59, 59, 999);
    return DateOf(day < 0 ? day - last : day + last);
}

QDate QDateOf(TDateTime v)
{
    const TParts p = Parts(v);
    return QDate(p.Y, p.M, p.D);
}

Variant DayOfTheWeek(TatCall& c) { return QDateOf(D(c, 0)).dayOfWeek(); }   // Monday 1 ... Sunday 7
Variant WeekOf(TatCall& c) { return QDateOf(D(c, 0)).weekNumber(); }        // ISO 8601
Variant DayOfTheYear(TatCall& c) { return QDateOf(D(c, 0)).dayOfYear(); }

Variant DaysInMonthOf(TatCall& c)
{
    const TParts p = Parts(D(c, 0));
    return DaysInMonth(p.Y, p.M);
}

constexpr int64_t MSec = 1, Sec = 1000, Min = 60 * Sec, Hour = 60 * Min, Day = 24 * Hour, Week = 7 * Day;

}  // namespace

void InstallDateUtils(TatLibrary& lib)
{
    DefineFunctions(lib, {
        {"EncodeDateTime", 7, 0, EncodeDateTime},
        {"YearOf", 1, 0, PartOf<&TParts::Y>},
        {"MonthOf", 1, 0, PartOf<&TParts::M>},
        {"DayOf", 1, 0, PartOf<&TParts::D>},
        {"HourOf", 1, 0, PartOf<&TParts::H>},
        {"MinuteOf", 1, 0, PartOf<&TParts::N>},
        {"SecondOf", 1, 0, PartOf<&TParts::S>},
        {"MilliSecondOf", 1, 0, PartOf<&TParts::Z>},
        {"DateOf", 1, 0, StartOfTheDay},
        {"TimeOf", 1, 0, [](TatCall& c) -> Variant { return DateOf(std::fabs(D(c, 0) - std::trunc(D(c, 0)))); }},
        {"IncYear", 2, 1, IncYear},
        {"IncWeek", 2, 1, IncBy<Week>},
        {"IncDay", 2, 1, IncBy<Day>},
        {"IncHour", 2, 1, IncBy<Hour>},
        {"IncMinute", 2, 1, IncBy<Min>},
        {"IncSecond", 2, 1, IncBy<Sec>},
        {"IncMilliSecond", 2, 1, IncBy<MSec>},
        {"WeeksBetween", 2, 0, Between<Week>},
        {"DaysBetween", 2, 0, Between<Day>},
        {"HoursBetween", 2, 0, Between<Hour>},
        {"MinutesBetween", 2, 0, Between<Min>},
        {"SecondsBetween", 2, 0, Between<Sec>},
        {"MilliSecondsBetween", 2, 0, Between<MSec>},
        {"StartOfTheDay", 1, 0, StartOfTheDay},
        {"EndOfTheDay", 1, 0, EndOfTheDay},
        {"DayOfTheWeek", 1, 0, DayOfTheWeek},
        {"DayOfTheYear", 1, 0, DayOfTheYear},
        {"WeekOf", 1, 0, WeekOf},
        {"WeekOfTheYear", 1, 0, WeekOf},
        {"DaysInMonth", 1, 0, DaysInMonthOf},
        {"Today", 0, 0, [](TatCall&) -> Variant { return DateOf(Date()); }},
    });
    DefineProcedures(lib, {
        {"DecodeDateTime", 8, {1, 2, 3, 4, 5, 6, 7}, DecodeDateTime},
    });
}

}  // namespace brs::script
