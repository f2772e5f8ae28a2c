// Scripts the program ships, run against stand-in bindings: the date, EXIF and IPTC preset scripts of
// the macro parameters (compiled once, then loaded from their compiled code, as a parameter keeps it)
// and the default script of "Script Selected Images".
#include "TestHost.h"
#include "testing/TestPrinters.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// The preset script of a date parameter, line by line.
QStringList DateScript(const char* resultLine, bool decoded)
{
    // Both parameters are declared although the date presets read only ADate, because RunMain
    // passes the same two arguments to every script.
    QStringList lines{QStringLiteral("function Main (AContent: Variant; ADate: TDateTime): String;")};
    // The var section and the decode call below hang on one flag: result lines that use y, m, d,
    // h, n, s or ms need both, while the FormatDateTime lines work on ADate directly and need
    // neither.
    if (decoded) lines << QStringLiteral("var") << QStringLiteral("  y, m, d, h, n, s, ms: Word;");
    lines << QStringLiteral("begin");
    if (decoded) lines << QStringLiteral("  DecodeDateTime(ADate, y, m, d, h, n, s, ms);");
    // Some result lines come without a closing semicolon, which Pascal accepts before end because
    // the semicolon separates statements.
    lines << QString::fromUtf8(resultLine) << QStringLiteral("end;");
    return lines;
}

// Runs Main(content, argument) the way a script parameter does: the first time from source, saving the
// compiled code, later from that code.
Variant RunMain(TatPascalScripter& s, const QStringList& script, QByteArray& compiled, Variant content, Variant argument)
{
    // An empty array marks the first run, so a caller must keep one array per script. Passing a
    // filled array with another script would run the old code and ignore the new source.
    if (compiled.isEmpty()) {
        s.SetSourceCode(script);
        s.Compile();
        // The buffer writes straight into the caller's array, and that is what sends the next call
        // to the load branch.
        QBuffer out(&compiled);
        out.open(QIODevice::WriteOnly);
        s.SaveCodeToStream(out);
    } else {
        QBuffer in(&compiled);
        in.open(QIODevice::ReadOnly);
        s.LoadCodeFromStream(in);
    }
    // A script can compile without declaring Main, so this is checked after either branch; the
    // caller then gets Null and nothing is executed.
    if (!s.RoutineExists(QStringLiteral("Main"))) return Variant::Null();
    std::vector<Variant> args{std::move(content), std::move(argument)};
    return s.ExecuteSubroutine(QStringLiteral("Main"), args);
}

TEST(PresetScripts, DateFormats)
{
    struct {
        const char* Line;
        bool Decoded;
        const char* Expected;   // for 2024-03-05 07:08:09.012 (a Tuesday)
    } rows[] = {
        {"  result := FormatDateTime ('dd mmm yy', ADate)", false, "05 Mar 24"},
        {"  result := FormatDateTime ('dd mmm yy hh:nn:ss', ADate)", false, "05 Mar 24 07:08:09"},
        {"  result := FormatDateTime ('yyyy', ADate)", false, "2024"},
        {"  result := FormatDateTime ('yy', ADate)", false, "24"},
        {"  result := AddLeadingChars (IntToStr (m), '0', 2, False);", true, "03"},
        {"  result := IntToStr (m);", true, "3"},
        {"  result := FormatDateTime ('mmm', ADate);", false, "Mar"},
        {"  result := AddLeadingChars (IntToStr (d), '0', 2, False);", true, "05"},
        {"  result := IntToStr (d);", true, "5"},
        {"  result := FormatDateTime ('ddd', ADate);", false, "Tue"},
        {"  result := AddLeadingChars (IntToStr (h), '0', 2, False);", true, "07"},
        {"  result := IntToStr (h);", true, "7"},
        {"  result := AddLeadingChars (IntToStr (n), '0', 2, False);", true, "08"},
        {"  result := IntToStr (n);", true, "8"},
        {"  result := AddLeadingChars (IntToStr (s), '0', 2, False);", true, "09"},
        {"  result := IntToStr (s);", true, "9"},
        {"  result := AddLeadingChars (IntToStr (ms), '0', 3, False);", true, "012"},
        {"  result := IntToStr (ms);", true, "12"},
    };
    // TDateTime keeps days in the whole part and the time of day in the fraction, so the sum is
    // one moment. The single-digit parts make padded and plain rows differ: month 3 gives "03"
    // with AddLeadingChars and "3" without.
    const Variant date = Variant::FromDate(EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 12));
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    for (const auto& row : rows) {
        // The array is new for each row, so pass 0 compiles and pass 1 loads what pass 0 saved;
        // both must give the same text. One scripter serves all rows, so each script also has to
        // replace the one before it.
        QByteArray compiled;
        for (int pass = 0; pass < 2; ++pass) {
            const Variant v = RunMain(s, DateScript(row.Line, row.Decoded), compiled, Variant::Null(), date);
            EXPECT_EQ(QString::fromUtf8(row.Expected), v.ToString()) << row.Line << " pass " << pass;
        }
    }
}

TEST(PresetScripts, ExifAndIptcTagsAndConditions)
{
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    TStubTif tif;
    tif.Tags.insert(QStringLiteral("Make"), QStringLiteral("Canon"));
    tif.Tags.insert(QStringLiteral("Caption"), QStringLiteral("Harbour"));
    const QStringList condition{QStringLiteral("function Main (AContent: Variant; AExif: TTif): Boolean;"),
                                QStringLiteral("begin"), QStringLiteral("  result := AExif.HasExif;"), QStringLiteral("end;")};
    auto tagScript = [](const char* line) {
        return QStringList{QStringLiteral("function Main (AContent: Variant; AExif: TTif): String;"), QStringLiteral("begin"),
                           QString::fromUtf8(line), QStringLiteral("end;")};
    };
    QByteArray c1, c2, c3;
    // The Variant refers to the local tif itself, so later changes to its fields reach the
    // following runs.
    const Variant obj(static_cast<TPersistent*>(&tif));
    EXPECT_TRUE(RunMain(s, condition, c1, Variant(), obj).SameAs(Variant(true)));
    // The next run loads from c1, so a false result shows that the saved code asks the object
    // again instead of repeating its first answer.
    tif.FHasExif = false;
    EXPECT_TRUE(RunMain(s, condition, c1, Variant(), obj).SameAs(Variant(false)));

    const QStringList exif = tagScript("  result := AExif.TagValueByName (AContent, [itBase, itExif]);");
    EXPECT_EQ(QStringLiteral("Canon"), RunMain(s, exif, c2, QStringLiteral("Make"), obj).ToString());
    // itBase is 0 and itExif is 1, so bits 0 and 1 are set: 1 + 2 = 3.
    EXPECT_EQ(3U, tif.LastKinds);
    EXPECT_EQ(QStringLiteral("Canon"), RunMain(s, exif, c2, QStringLiteral("Make"), obj).ToString());

    const QStringList iptc = tagScript("  result := AExif.TagValueByName (AContent, [itIPTC]);");
    EXPECT_EQ(QStringLiteral("Harbour"), RunMain(s, iptc, c3, QStringLiteral("Caption"), obj).ToString());
    // itIPTC is 2, so only bit 2 is set, which is 4.
    EXPECT_EQ(4U, tif.LastKinds);
}

TEST(PresetScripts, AScriptWithoutMainGivesNull)
{
    TatPascalScripter s;
    QByteArray compiled;
    // The source has only a main body, so the lookup of Main fails and the 1 assigned there never
    // comes back.
    EXPECT_TRUE(RunMain(s, {QStringLiteral("result := 1;")}, compiled, Variant(), Variant()).IsNull());
}

TEST(CollectionScript, DefaultScriptSaysEachSelectedFileName)
{
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    TStubList selected;
    TStubItem a, b, c;
    a.FFileName = QStringLiteral("/photos/a.jpg");
    b.FFileName = QStringLiteral("/photos/b.tif");
    c.FFileName = QStringLiteral("/photos/c.png");
    selected.Items = {&a, &b, &c};
    // The name must match the one the script text uses, since the script declares only i and finds
    // the list through this registration.
    s.AddObject(QStringLiteral("Selected"), &selected);
    s.SetSourceCode({QStringLiteral("var"), QStringLiteral("  i: Integer;"), QStringLiteral("begin"),
                     QStringLiteral("  for i := 0 to Selected.Count - 1 do"), QStringLiteral("  begin"),
                     QStringLiteral("    Say (Selected.Items[i].FileName);"), QStringLiteral(" end;"), QStringLiteral("end;")});
    s.Execute();
    // With three items the loop runs i from 0 to 2, so the names must arrive in list order.
    EXPECT_EQ((QStringList{a.FFileName, b.FFileName, c.FFileName}), host.Said);
    // The list is declared after the scripter and is therefore destroyed first; removing it here
    // leaves the scripter no pointer to a dead object.
    s.RemoveObject(QStringLiteral("Selected"));
}

}  // namespace
}  // namespace brs::script::test
