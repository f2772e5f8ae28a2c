// Schedules: occurrences of each kind of recurrence inside a window, the repeat limits, stored values that
// make no sense, the date-dependent defaults, and the stored form of a schedule in a model file.
#include "foundation/objects/ComponentStream.h"
#include "foundation/base/Extended80.h"
#include "OMTestClasses.h"
#include "ScheduleFuzzInput.h"
#include "foundation/planning/uSchedule.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace brs::test {
namespace {

// A moment is a number of days whose fraction is the time of day. This one is midnight, so adding
// whole days stays at midnight and Monday + 0.5 is noon.
const TDateTime Monday = EncodeDate(2006, 3, 6);
// With day 0 the result is a bare time of day, the form in which the tests set a schedule's
// Period.
TDateTime At(TDateTime day, int h, int m = 0) { return day + EncodeTime(h, m, 0, 0); }
// Sums of days and fractions reached in different ways can differ in their last bits. Nine
// decimals, about 86 microseconds, hide that, and with both sides rounded the lists can be
// compared with ==.
double Rounded(double v) { return std::nearbyint(v * 1e9) / 1e9; }

using TRanges = std::vector<std::pair<double, double>>;

TRanges RangesOf(TPeriods* List)
{
    TRanges out;
    for (int i = 0; i < List->Count(); ++i)
        out.emplace_back(Rounded(List->Items(i)->FromMoment()), Rounded(List->Items(i)->ToMoment()));
    return out;
}

// Occurrences of whole daily windows [h0, h1] on each of the days.
TRanges Daily(std::initializer_list<TDateTime> Days, int h0 = 9, int h1 = 17)
{
    TRanges out;
    // The default hours, 9 to 17, are those the fixture gives its schedule, so most expectations
    // only name the days.
    for (TDateTime d : Days) out.emplace_back(Rounded(At(d, h0)), Rounded(At(d, h1)));
    return out;
}

class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock comes first because a new schedule takes its defaults from it. The fraction,
        // 14:24, shows whether a default keeps the time of day or cuts it off.
        SetScheduleClock([] { return Monday + 0.6; });
        Schedule.reset(NewObject<TSchedule>(nullptr));
        Schedule->Period()->SetRange(At(0, 9), At(0, 17));
        Schedule->StartMoment = Monday;
    }
    // The clock is shared, so the fixed time must not stay behind for later tests.
    void TearDown() override { SetScheduleClock({}); }

    // The occurrences in [From, To].
    TRanges Occurrences(TDateTime From, TDateTime To, bool FromWindowStart = false)
    {
        // The window and the target are new for each call. Occurrences found earlier therefore do
        // not count towards a limit on their number. With FromWindowStart the call also changes
        // the schedule's StartMoment, which stays changed afterwards.
        Owned<TPeriod> window(NewObject<TPeriod>(nullptr));
        window->SetRange(From, To);
        auto target = Make<TPeriods>();
        Schedule->GetPeriods(window.get(), target.get(), FromWindowStart);
        return RangesOf(target.get());
    }

    Owned<TSchedule> Schedule;
};

}  // namespace

TEST_F(ScheduleTest, DailyOccurrencesAreTrimmedByTheWindow)
{
    // The window opens at 10:00 on the first day and closes at 12:00 on the third, so the first
    // occurrence loses its beginning and the last one its end; the day between stays whole.
    EXPECT_EQ(Occurrences(At(Monday, 10), At(Monday + 2, 12)),
              (TRanges{{Rounded(At(Monday, 10)), Rounded(At(Monday, 17))},
                       {Rounded(At(Monday + 1, 9)), Rounded(At(Monday + 1, 17))},
                       {Rounded(At(Monday + 2, 9)), Rounded(At(Monday + 2, 12))}}));
    // Every other day; an interval below 1 counts as 1.
    Schedule->DaySched()->Interval = 2;
    // The window ends at 21:36 on the seventh day, late enough to leave that day's 9 to 17 whole
    // and before the eighth day begins.
    EXPECT_EQ(Occurrences(Monday, Monday + 6.9), Daily({Monday, Monday + 2, Monday + 4, Monday + 6}));
    for (int interval : {0, -3}) {
        Schedule->DaySched()->Interval = interval;
        EXPECT_EQ(Occurrences(Monday, Monday + 2.9), Daily({Monday, Monday + 1, Monday + 2})) << interval;
    }
}

TEST_F(ScheduleTest, AnOldStartAnswersForAFarWindowAtOnce)
{
    // Day 2 of the count, about 130 years before the window, so the interval has to be counted
    // from far back.
    Schedule->StartMoment = EncodeDate(1900, 1, 1);
    Schedule->DaySched()->Interval = 3;
    const TDateTime week = EncodeDate(2030, 6, 3);
    // Every third day counted from 1900-01-01 (day 2).
    TRanges expected;
    // 2030-06-03 is day 47637, and 47635%3 is 1, so the first hit is two days later, on June 5,
    // and the next on June 8. The loop's seven days hold no third one.
    for (TDateTime d = week; d < week + 7; ++d)
        if (static_cast<int64_t>(d - 2) % 3 == 0) expected.emplace_back(Rounded(At(d, 9)), Rounded(At(d, 17)));
    // Makes sure that the comparison below is not between two empty lists.
    EXPECT_EQ(expected.size(), 2U);
    EXPECT_EQ(Occurrences(week, week + 6.99), expected);
}

TEST_F(ScheduleTest, RepeatLimits)
{
    // The window is 300 days long, so it is the limit that ends the list after three occurrences.
    Schedule->Repeating()->RepeatType = rtMaximized;
    Schedule->Repeating()->MaxOccurences = 3;
    EXPECT_EQ(Occurrences(Monday, Monday + 300), Daily({Monday, Monday + 1, Monday + 2}));
    // Periods already in the target count too.
    Owned<TPeriod> window(NewObject<TPeriod>(nullptr));
    window->SetRange(Monday, Monday + 300);
    auto target = Make<TPeriods>();
    // Two placeholder periods fill two of the three places, which leaves room for a single
    // occurrence.
    target->AddPeriod(0, 1);
    target->AddPeriod(0, 1);
    Schedule->GetPeriods(window.get(), target.get(), false);
    EXPECT_EQ(target->Count(), 3);

    Schedule->Repeating()->RepeatType = rtLimited;
    // The setter moves the moment to the end of its day, here Sunday 23:59:59.999, which is still
    // before the schedule's start.
    Schedule->Repeating()->SetRepeatUntil(Monday - 1);
    EXPECT_TRUE(Occurrences(Monday, Monday + 10).empty());
    // RepeatUntil replaces the window's end, also when it is later.
    Schedule->Repeating()->SetRepeatUntil(Monday + 2);
    // The window alone would end at noon on Tuesday. The limit reaches to the end of Wednesday, so
    // Tuesday's occurrence is whole and Wednesday's is added.
    EXPECT_EQ(Occurrences(Monday, Monday + 1.5), Daily({Monday, Monday + 1, Monday + 2}));
}

TEST_F(ScheduleTest, WindowsAcrossMidnightAndStartsAfterTheWindow)
{
    // From 22:00 to 2:00 runs backwards within one day. Such a range is not carried over midnight
    // but yields nothing.
    Schedule->Period()->SetRange(At(0, 22), At(0, 2));
    EXPECT_TRUE(Occurrences(Monday, Monday + 5).empty());

    // A start later than the window's start moves the window; from the window's start moves the start.
    Schedule->Period()->SetRange(At(0, 9), At(0, 17));
    Schedule->StartMoment = At(Monday + 1, 12);
    // The start at 12:00 on Tuesday drops Monday and trims Tuesday's occurrence to 12 to 17.
    EXPECT_EQ(Occurrences(Monday, Monday + 2.9),
              (TRanges{{Rounded(At(Monday + 1, 12)), Rounded(At(Monday + 1, 17))}, Daily({Monday + 2})[0]}));
    EXPECT_EQ(Occurrences(At(Monday + 3, 8), Monday + 3.9, true), Daily({Monday + 3}));
    // The call itself has moved the start to the window's beginning; the schedule does not get its
    // old start back.
    EXPECT_EQ(Schedule->StartMoment, At(Monday + 3, 8));
}

TEST_F(ScheduleTest, WeeklyWeeksRunFromMondayToSunday)
{
    Schedule->ScheduleType = stWeekly;
    Schedule->WeekSched()->WeekDays = {wdMo, wdTu};
    Schedule->WeekSched()->Interval = 2;
    // Nearly 28 days, days 0 to 27. With an interval of 2 the first and the third week count,
    // which gives days 0, 1, 14 and 15.
    EXPECT_EQ(Occurrences(Monday, Monday + 27.9), Daily({Monday, Monday + 1, Monday + 14, Monday + 15}));
    // Starting on a Wednesday: that week's Friday, then every other week.
    Schedule->StartMoment = Monday + 2;
    Schedule->WeekSched()->WeekDays = {wdMo, wdFr};
    // Weeks are counted from the Monday of the start's week. In that week only Friday, day 4, is
    // left, since its Monday lies before the start; week two is skipped, and the third brings days
    // 14 and 18.
    EXPECT_EQ(Occurrences(Monday, Monday + 20.9), Daily({Monday + 4, Monday + 14, Monday + 18}));
    Schedule->WeekSched()->WeekDays = {};
    // A weekly schedule without any weekday is valid and simply never occurs.
    EXPECT_TRUE(Occurrences(Monday, Monday + 20.9).empty());
}

TEST_F(ScheduleTest, MonthlyAndYearlyDays)
{
    const TDateTime jan1 = EncodeDate(2006, 1, 1);
    Schedule->StartMoment = jan1;
    Schedule->ScheduleType = stMonthlyInterval;
    Schedule->MonthIntSched()->DayNumber = 31;
    TRanges months31;
    // Only the months with 31 days appear: a shorter month is skipped, and the day is not moved to
    // its last one.
    for (int m : {1, 3, 5, 7, 8, 10, 12}) months31.push_back(Daily({EncodeDate(2006, m, 31)})[0]);
    EXPECT_EQ(Occurrences(jan1, EncodeDate(2006, 12, 31.0) + 0.99), months31);
    // Every other month from January, asked from April on.
    Schedule->MonthIntSched()->DayNumber = 15;
    Schedule->MonthIntSched()->Interval = 2;
    // The interval counts from the start in January: January, March, May, July, September.
    // Counting from the window would have given April, June and August.
    EXPECT_EQ(Occurrences(EncodeDate(2006, 4, 1), EncodeDate(2006, 9, 30)),
              Daily({EncodeDate(2006, 5, 15), EncodeDate(2006, 7, 15), EncodeDate(2006, 9, 15)}));

    Schedule->ScheduleType = stMonthlyDay;
    Schedule->MonthDaySched()->Frequence = frFirst;
    Schedule->MonthDaySched()->WeekDay = wdMo;
    // All three months appear although MonthIntSched still has an interval of 2: each kind of
    // recurrence uses its own part of the schedule.
    EXPECT_EQ(Occurrences(jan1, EncodeDate(2006, 3, 31)),
              Daily({EncodeDate(2006, 1, 2), EncodeDate(2006, 2, 6), EncodeDate(2006, 3, 6)}));
    Schedule->MonthDaySched()->Interval = 2;
    EXPECT_EQ(Occurrences(jan1, EncodeDate(2006, 3, 31)), Daily({EncodeDate(2006, 1, 2), EncodeDate(2006, 3, 6)}));

    Schedule->StartMoment = EncodeDate(2000, 1, 1);
    Schedule->ScheduleType = stYearlyInterval;
    Schedule->YearIntSched()->Month = moFeb;
    Schedule->YearIntSched()->DayNumber = 29;
    // February 29 exists only in leap years, so other years give nothing; neither February 28 nor
    // March 1 stands in for it.
    EXPECT_EQ(Occurrences(EncodeDate(2001, 1, 1), EncodeDate(2012, 12, 31)),
              Daily({EncodeDate(2004, 2, 29), EncodeDate(2008, 2, 29), EncodeDate(2012, 2, 29)}));

    Schedule->ScheduleType = stYearlyDay;
    Schedule->YearDaySched()->Frequence = frLast;
    Schedule->YearDaySched()->Month = moMar;
    Schedule->YearDaySched()->WeekDay = wdFr;
    EXPECT_EQ(Occurrences(EncodeDate(2006, 1, 1), EncodeDate(2008, 12, 31)),
              Daily({EncodeDate(2006, 3, 31), EncodeDate(2007, 3, 30), EncodeDate(2008, 3, 28)}));
}

TEST_F(ScheduleTest, DayOfFrequenceInMarch2006)
{
    // March 1, 2006 is a Wednesday, so the first Wednesday is the 1st and the last is the fifth,
    // the 29th. The first Monday is the 6th. A frequency or weekday outside its enumeration gives
    // 0, which is no day of a month.
    struct {
        TFrequence Frequence;
        TWeekDay WeekDay;
        int Day;
    } cases[] = {{frLast, wdFr, 31}, {frFirst, wdMo, 6},  {frFirst, wdWe, 1},  {frSecond, wdWe, 8},
                 {frFourth, wdTu, 28}, {frLast, wdWe, 29}, {frThird, wdSu, 19}, {TFrequence(9), wdMo, 0},
                 {frFirst, TWeekDay(7), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Schedule->DaySched()->DayOfFrequence(c.Frequence, c.WeekDay, EncodeDate(2006, 3, 17)), c.Day)
            << int(c.Frequence) << " " << int(c.WeekDay);
}

TEST_F(ScheduleTest, StoredNonsenseGivesNoOccurrencesAndNoError)
{
    const TDateTime from = EncodeDate(2006, 1, 1), to = EncodeDate(2006, 12, 31);
    Schedule->StartMoment = from;
    // 0 and -4 lie below every month and 32 beyond the longest one; none of them may be shifted
    // into a neighbouring month.
    for (int day : {0, -4, 32}) {
        Schedule->ScheduleType = stMonthlyInterval;
        Schedule->MonthIntSched()->DayNumber = day;
        EXPECT_TRUE(Occurrences(from, to).empty()) << day;
        Schedule->ScheduleType = stYearlyInterval;
        Schedule->YearIntSched()->DayNumber = day;
        EXPECT_TRUE(Occurrences(from, to).empty()) << day;
    }
    Schedule->ScheduleType = TScheduleType(17);
    EXPECT_TRUE(Occurrences(from, to).empty());
    Schedule->ScheduleType = stYearlyInterval;
    Schedule->YearIntSched()->Month = TMonth(200);
    EXPECT_TRUE(Occurrences(from, to).empty());

    Schedule->ScheduleType = stDaily;
    struct {
        // Each row spoils one of the three moments and keeps the other two sensible: a start that
        // is no number, an endless window, a window's beginning far outside the calendar, and a
        // start long after the window.
        double Start, From, To;
    } moments[] = {{NAN, from, to}, {from, from, INFINITY}, {from, -1e9, to}, {1e12, from, to}};
    for (const auto& m : moments) {
        Schedule->StartMoment = m.Start;
        EXPECT_TRUE(Occurrences(m.From, m.To).empty()) << m.Start << " " << m.From << " " << m.To;
    }
}

TEST_F(ScheduleTest, DefaultsFollowTheClock)
{
    // This schedule was created in SetUp at Monday 14:24; its default limit is seven days later,
    // at the end of that day.
    EXPECT_EQ(Schedule->Repeating()->RepeatUntil(), Monday + 7 + EncodeTime(23, 59, 59, 999));
    // A second schedule is needed because SetUp has already overwritten StartMoment in the first.
    Owned<TSchedule> fresh(NewObject<TSchedule>(nullptr));
    EXPECT_EQ(fresh->StartMoment, Monday);
    EXPECT_EQ(fresh->ScheduleType, stDaily);
    EXPECT_EQ(fresh->Repeating()->MaxOccurences, 10);
    EXPECT_EQ(fresh->DaySched()->Schedule(), fresh.get());
    fresh->Repeating()->SetRepeatUntil(At(Monday + 3, 7));
    // The given time, 7:00, is dropped: a limit includes the whole of its last day.
    EXPECT_EQ(fresh->Repeating()->RepeatUntil(), Monday + 3 + EncodeTime(23, 59, 59, 999));
}

// ---- The stored form -----------------------------------------------------------------------------------

namespace {

// A model that holds one schedule, as an image record does.
class TScheduleHolder : public TXOMModel {
    BRS_CLASS(TScheduleHolder, TXOMModel)
public:
    explicit TScheduleHolder(TComponent* Owner = nullptr) : TXOMModel(Owner) {}
    // The holder creates its schedule and frees it itself; nobody else may free what Schedule()
    // returns.
    ~TScheduleHolder() override { Free(FSchedule); }
    TSchedule* Schedule() const { return FSchedule; }
    // Copies the values into the holder's own schedule. The caller keeps Value, and pointers
    // obtained from Schedule() stay valid.
    void SetSchedule(TSchedule* Value) { FSchedule->Assign(Value); }

private:
    TSchedule* FSchedule = NewObject<TSchedule>(nullptr);
};

// Gives the schedule and its parts fixed identities and some values away from their defaults.
void Fill(TSchedule* s)
{
    // Fixed identities make the written bytes predictable, and short ones that differ show which
    // part a piece of the stream belongs to.
    const struct {
        TXOMObject* Part;
        const char* GUID;
    } parts[] = {{s, "S"},
                 {s->Period(), "P"},
                 {s->DaySched(), "D"},
                 {s->WeekSched(), "W"},
                 {s->MonthIntSched(), "MI"},
                 {s->MonthDaySched(), "MD"},
                 {s->YearIntSched(), "YI"},
                 {s->YearDaySched(), "YD"},
                 {s->Repeating(), "R"}};
    for (const auto& p : parts) p.Part->SetGUID(QString::fromLatin1(p.GUID));
    // 6:00 and 18:00 are 0.25 and 0.75 of a day, which binary numbers hold exactly, so the
    // expected bytes can be written by hand.
    s->Period()->SetRange(EncodeTime(6, 0, 0, 0), EncodeTime(18, 0, 0, 0));
    s->ScheduleType = stWeekly;
    s->WeekSched()->Interval = 2;
    s->WeekSched()->WeekDays = {wdMo, wdFr};
}

QByteArray Written(TPersistent& Object)
{
    QByteArray out;
    TWriter writer(out);
    writer.WriteProperties(Object);
    return out;
}

// The stream's pieces, assembled by hand.
struct TBytes {
    QByteArray Data;
    // The list takes int because byte values above 127 would be a narrowing error in a list of
    // signed char.
    TBytes& Raw(std::initializer_list<int> Bytes)
    {
        for (int b : Bytes) Data.append(static_cast<char>(b));
        return *this;
    }
    // One length byte and then the characters, without a closing zero. The single byte limits a
    // text to 255 characters.
    TBytes& Short(const char* Text)
    {
        Data.append(static_cast<char>(qstrlen(Text)));
        Data.append(Text);
        return *this;
    }
    // A property's name carries no type byte; the values below put vaIdent or vaString in front of
    // their text.
    TBytes& Name(const char* Text) { return Short(Text); }
    TBytes& Ident(const char* Text) { Raw({vaIdent}); return Short(Text); }
    TBytes& Str(const char* Text) { Raw({vaString}); return Short(Text); }
    // The identity every object of the schedule writes: GUID, then its state.
    TBytes& Identity(const QByteArray& Path, const char* GUID)
    {
        // Path is empty for the schedule itself and ends in a dot for a part, as in "Period.", so
        // the names read "GUID" and "Period.GUID".
        Name((Path + "GUID").constData()).Str(GUID);
        return Name((Path + "State").constData()).Ident("omCreated");
    }
};

}  // namespace

// The getter and setter named here publish the schedule as a property of the model, under the name
// "Schedule".
BRS_PUBLISHED(TScheduleHolder,
    prop("Schedule", &Self::Schedule, &Self::SetSchedule))

TEST_F(ScheduleTest, StoredPropertiesMatchTheDeclaredTable)
{
    Fill(Schedule.get());
    TBytes e;
    e.Identity("", "S");
    e.Identity("Period.", "P");
    // Low byte first: eight bytes of mantissa, then two with sign and exponent. The exponent
    // 0x3FFD is two below the bias 0x3FFF, so a mantissa of 1.0 becomes 0.25.
    e.Name("Period.FromMoment").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0x3F});  // 0.25
    e.Name("Period.ToMoment").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFE, 0x3F});    // 0.75
    e.Name("ScheduleType").Ident("stWeekly");
    // Written although it equals the default that the fixed clock gives, as a default taken from
    // the date is not left out.
    e.Name("StartMoment").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0x7E, 0x97, 0x0E, 0x40});     // 38782
    // A part left at its defaults contributes its identity and nothing else, so no interval
    // follows here.
    e.Identity("DaySched.", "D");
    e.Identity("WeekSched.", "W");
    e.Name("WeekSched.Interval").Raw({vaInt8, 2});
    // A set is written as the names of its members, each with its length; a zero byte, an empty
    // name, ends it.
    e.Name("WeekSched.WeekDays").Raw({vaSet}).Short("wdMo").Short("wdFr").Raw({0});
    e.Identity("MonthIntSched.", "MI");
    e.Identity("MonthDaySched.", "MD");
    e.Identity("YearIntSched.", "YI");
    e.Identity("YearDaySched.", "YD");
    e.Identity("Repeating.", "R");
    // Today + 7 days at 23:59:59.999, always written: a default that depends on the date is none.
    e.Name("Repeating.RepeatUntil").Raw({vaExtended});
    // This moment has no short binary form, so its ten bytes are computed and not written by hand.
    for (uint8_t b : DoubleToExtended(Monday + 7 + EncodeTime(23, 59, 59, 999))) e.Raw({b});
    // Compared as hex text, so that a failure shows readable bytes.
    EXPECT_EQ(Written(*Schedule).toHex(' '), e.Data.toHex(' '));
}

TEST_F(ScheduleTest, AScheduleInAModelFileReadsBackEqual)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("schedule.brs"));
    Owned<TScheduleHolder> saved(NewObject<TScheduleHolder>());
    Fill(saved->Schedule());
    // Further values away from their defaults, spread over several parts, so that a part lost on
    // the way would show.
    saved->Schedule()->Repeating()->RepeatType = rtLimited;
    saved->Schedule()->Repeating()->MaxOccurences = 4;
    saved->Schedule()->MonthDaySched()->Frequence = frLast;
    saved->Schedule()->YearIntSched()->Month = moDec;
    saved->Schedule()->YearDaySched()->WeekDay = wdSu;
    saved->Schedule()->MonthIntSched()->DayNumber = 0;  // stored records may hold any value
    saved->Save(file, true);

    // The clock moves on by 100 days before the second model exists, so its date-dependent
    // defaults differ from the saved values.
    SetScheduleClock([] { return Monday + 100; });
    Owned<TScheduleHolder> loaded(NewObject<TScheduleHolder>());
    // The two schedules must differ before loading, otherwise their equality afterwards would
    // prove nothing.
    EXPECT_NE(Written(*loaded->Schedule()), Written(*saved->Schedule()));
    loaded->Load(file, true);
    EXPECT_EQ(Written(*loaded->Schedule()).toHex(' '), Written(*saved->Schedule()).toHex(' '));
    // Seven days after the first clock's Monday: the limit comes from the file and not from the
    // moved clock.
    EXPECT_EQ(loaded->Schedule()->Repeating()->RepeatUntil(), Monday + 7 + EncodeTime(23, 59, 59, 999));
    // The loaded parts must refer to the schedule they now belong to.
    EXPECT_EQ(loaded->Schedule()->WeekSched()->Schedule(), loaded->Schedule());
}

// ---- Any stored values ---------------------------------------------------------------------------------

TEST(ScheduleValues, RandomStoredValuesAndWindowsKeepTheRules)
{
    // A fixed seed repeats the same inputs on each run, so the index in a failure message leads
    // back to its input.
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> byte(0, 255);
    int productive = 0;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 64 to 103 bytes; an input too short for all values reads as 0 past its
        // end.
        QByteArray input(64 + i % 40, Qt::Uninitialized);
        for (char& c : input) c = static_cast<char>(byte(rng));
        const int found = sample::ExerciseScheduleInput(input);
        // -1 reports a broken rule and 0 is a valid empty result. The hex dump gives the bytes
        // needed to replay the input.
        ASSERT_GE(found, 0) << i << ": " << input.toHex().constData();
        productive += found > 0 ? 1 : 0;
    }
    EXPECT_GT(productive, 100);  // the inputs reach the production, not only the early exits
    for (const char* seed : {"daily", "weekly", "monthly31", "monthlyday", "yearly", "yearlyday"}) {
        QFile file(QStringLiteral(BRS_TEST_DATA_DIR "/../../fuzz/schedule-corpus/%1.bin").arg(QLatin1String(seed)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seed;
        // The stored seeds must produce at least one occurrence each, a stricter demand than on
        // the random inputs, of which only more than 100 in 3000 have to.
        EXPECT_GT(sample::ExerciseScheduleInput(file.readAll()), 0) << seed;
    }
}

}  // namespace brs::test
