/*
 * Builds a small script library out of C++ lambdas and attaches it to a scripter, so that test
 * scripts can call routines, read constants and use objects. Each lambda takes its arguments from
 * the TatCall, casts the call's object to the stub class where there is one, and hands back a
 * value through Result or through var arguments. What a script did can be read afterwards from the
 * host's Said list and from fields of the stub objects. Say holds a reference to the host, so the
 * host must stay alive while scripts run.
 */
#include "TestHost.h"

#include "foundation/base/SysUtils.h"

namespace brs::script::test {

// Scripts reach these fields under the published names: FileName reads FFileName, although the
// class definition below registers no such property.
BRS_PUBLISHED(TStubItem, prop("Name", &Self::FName), prop("FileName", &Self::FFileName), prop("Count", &Self::FCount))
BRS_PUBLISHED(TStubSpecial)
BRS_PUBLISHED(TStubList)
BRS_PUBLISHED(TStubTif)

uint64_t SetMask(const Variant& set)
{
    uint64_t mask = 0;
    // Each ordinal becomes one bit, so {0, 1} gives 3, duplicates change nothing and an empty set
    // gives 0. The & 63 keeps the shift inside 64 bits, so ordinal 64 would land on bit 0.
    for (const Variant& v : set.ArrayItems()) mask |= uint64_t(1) << (v.ToInt64() & 63);
    return mask;
}

namespace {

// Fixed English month and day names for the FormatDateTime stand-in.
const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because the weekday number computed in FormatDate counts from Sunday as 0.
const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The handful of FormatDateTime patterns the presets use.
QString FormatDate(const QString& pattern, TDateTime d)
{
    int y, m, day, h, n, s, ms;
    DecodeDate(d, y, m, day);
    DecodeTime(d, h, n, s, ms);
    // Day 0 gives 6, Saturday. 2024-03-05 is day 45356, and 45362 % 7 = 2, which is Tuesday. The
    // floor drops the time of day.
    const int dow = (static_cast<int>(std::floor(d)) + 6) % 7;   // 1899-12-30 was a Saturday
    QString out;
    // The loop has no step of its own: a matched token moves i by its length, and an unmatched
    // character is copied and moves it by one.
    for (int i = 0; i < pattern.size();) {
        auto take = [&](const char* token) {
            const QString t = QLatin1String(token);
            if (pattern.mid(i, t.size()).compare(t, Qt::CaseInsensitive) != 0) return false;
            i += static_cast<int>(t.size());
            return true;
        };
        // Longer tokens must be tried before their prefixes. With "yy" first, "yyyy" would give
        // "2424" for 2024, and with "dd" first, "ddd" would give "05d" on the 5th.
        if (take("yyyy")) out += QString::number(y);
        else if (take("yy")) out += Two(y % 100);
        else if (take("mmm")) out += QLatin1String(Months[m - 1]);
        else if (take("ddd")) out += QLatin1String(Days[dow]);
        else if (take("dd")) out += Two(day);
        else if (take("hh")) out += Two(h);
        else if (take("nn")) out += Two(n);
        else if (take("ss")) out += Two(s);
        else out += pattern[i++];
    }
    return out;
}

void DefineItemClasses(TatLibrary& lib, TTestHost& host)
{
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TStubItem"), nullptr, &TStubItem::StaticClass());
    // A virtual constructor: makes an object of the class the script called it on.
    item.DefineMethod(QStringLiteral("Create"), 1, true, [&host](TatCall& call) {
        // TStubSpecial inherits this constructor from its parent class, so the class named in the
        // call decides what is created. The object leaves through Result and no pointer to it is
        // kept here.
        TStubItem* obj = call.Class()->Name() == QLatin1String("TStubSpecial") ? new TStubSpecial : new TStubItem;
        obj->FName = call.Arg(0).ToString();
        call.Result = Variant(static_cast<TPersistent*>(obj));
    }, true);
    item.DefineMethod(QStringLiteral("Describe"), 1, true, [](TatCall& call) {
        call.Result = static_cast<TStubItem*>(call.Object())->FName + call.Arg(0).ToString();
    });
    lib.DefineClass(QStringLiteral("TStubSpecial"), &item, &TStubSpecial::StaticClass());

    TatScriptClass& list = lib.DefineClass(QStringLiteral("TStubList"), nullptr, &TStubList::StaticClass());
    list.DefineProp(QStringLiteral("Count"), 0, [](TatCall& call) {
        call.Result = static_cast<int>(static_cast<TStubList*>(call.Object())->Items.size());
    });
    list.DefineProp(QStringLiteral("Items"), 1, [](TatCall& call) {
        auto* l = static_cast<TStubList*>(call.Object());
        const int64_t i = call.Arg(0).ToInt64();
        // The check is made on the signed value, before the cast to size_t, so -1 is refused
        // instead of turning into a huge index. An empty list refuses every index.
        if (i < 0 || i >= static_cast<int64_t>(l->Items.size())) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        call.Result = Variant(static_cast<TPersistent*>(l->Items[static_cast<size_t>(i)]));
    });
    list.SetDefaultProperty(QStringLiteral("Items"));
    // Both indexes are joined into one key, so Cells[1, 12] uses "1,12" and stays apart from
    // "11,2". Getter and setter must build the key alike; a cell never written reads as a default
    // Variant.
    list.DefineProp(QStringLiteral("Cells"), 2,
        [](TatCall& call) {
            call.Result = static_cast<TStubList*>(call.Object())->Cells.value(call.Arg(0).ToString() + ',' + call.Arg(1).ToString());
        },
        [](TatCall& call) {
            static_cast<TStubList*>(call.Object())->Cells.insert(call.Arg(0).ToString() + ',' + call.Arg(1).ToString(), call.Value());
        });

    // The script name differs from the C++ class because the preset scripts declare their
    // parameter as TTif.
    TatScriptClass& tif = lib.DefineClass(QStringLiteral("TTif"), nullptr, &TStubTif::StaticClass());
    tif.DefineMethod(QStringLiteral("HasExif"), 0, true, [](TatCall& call) {
        call.Result = static_cast<TStubTif*>(call.Object())->FHasExif;
    });
    tif.DefineMethod(QStringLiteral("TagValueByName"), 2, true, [](TatCall& call) {
        auto* t = static_cast<TStubTif*>(call.Object());
        // The kinds are recorded for the test to inspect and do not narrow the lookup, which goes
        // by name alone. An absent tag gives an empty string.
        t->LastKinds = SetMask(call.Arg(1));
        call.Result = t->Tags.value(call.Arg(0).ToString());
    });
}

}  // namespace

void InstallTestLibrary(TatPascalScripter& scripter, TTestHost& host)
{
    auto lib = std::make_shared<TatLibrary>(QStringLiteral("TestLib"));
    lib->DefineMethod(QStringLiteral("IntToStr"), 1, true, [](TatCall& c) { c.Result = IntToStr(c.Arg(0).ToInt64()); });
    lib->DefineMethod(QStringLiteral("StrToInt"), 1, true, [](TatCall& c) { c.Result = StrToInt(c.Arg(0).ToString()); });
    lib->DefineMethod(QStringLiteral("Say"), 1, false, [&host](TatCall& c) { host.Said << c.Arg(0).ToString(); });
    lib->DefineMethod(QStringLiteral("SetMask"), 1, true, [](TatCall& c) { c.Result = static_cast<int>(SetMask(c.Arg(0))); });
    lib->DefineMethod(QStringLiteral("FormatDateTime"), 2, true, [](TatCall& c) {
        c.Result = FormatDate(c.Arg(0).ToString(), c.Arg(1).ToDouble());
    });
    lib->DefineMethod(QStringLiteral("AddLeadingChars"), 4, true, [](TatCall& c) {
        QString s = c.Arg(0).ToString();
        // Padding stops at the wanted length, so "5" with width 2 becomes "05" and longer text
        // stays whole. An empty fill is excluded because prepending it would never end the loop.
        const QString fill = c.Arg(1).ToString();
        while (!fill.isEmpty() && s.size() < c.Arg(2).ToInt64()) s.prepend(fill);
        c.Result = s;
    });
    // DecodeDateTime(ADate, y, m, d, h, n, s, ms): seven results through var arguments.
    lib->DefineMethod(QStringLiteral("DecodeDateTime"), 8, false, [](TatCall& c) {
        int y, m, d, h, n, s, ms;
        DecodeDate(c.Arg(0).ToDouble(), y, m, d);
        DecodeTime(c.Arg(0).ToDouble(), h, n, s, ms);
        const int parts[] = {y, m, d, h, n, s, ms};
        // Argument 0 is the date, so the parts go to arguments 1 to 7, the same positions that
        // ByRef marks below. Their order must follow the y, m, d, h, n, s, ms of the script call.
        for (int i = 0; i < 7; ++i) c.ArgRef(i + 1) = parts[i];
    }).ByRef({1, 2, 3, 4, 5, 6, 7});
    // These values serve as bit positions in SetMask, so changing them changes the masks the tests
    // expect.
    lib->AddConstant(QStringLiteral("itBase"), 0);
    lib->AddConstant(QStringLiteral("itExif"), 1);
    lib->AddConstant(QStringLiteral("itIPTC"), 2);
    DefineItemClasses(*lib, host);
    host.Library = lib;
    scripter.AddLibrary(lib);
}

}  // namespace brs::script::test
