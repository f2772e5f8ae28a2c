// The run-time libraries called from scripts: each routine with ordinary values and the edges that matter
// (empty texts, Copy past the end, Format with a wrong argument, write-back of var arguments, the
// exception classes scripts catch), written as tables of a script expression and its expected text.
#include "scripting/engine/ScriptRuntime.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// Runs short Pascal scripts against the run-time libraries and compares the result as text, so
// numbers, booleans and errors share one form of table. Each script gets a fresh interpreter, so
// script variables don't carry over from row to row. RunScript is the common path: it completes a
// bare expression and turns a script error into text, while Caught and the table helpers build
// longer sources and pass them to it. Tests that need a disk, dialogs or other format settings
// prepare them around the script with a temporary folder, an answering service or a fixture that
// puts the settings back.
struct TCase {
    const char* Source;     // an expression, or statements that set result
    const char* Expected;   // the text of the result
};

// Runs the source with the run-time libraries; an expression without ":=" becomes the result.
QString RunScript(const QString& source)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    // A plain text search decides: Abs(-3) becomes result := Abs(-3); while a source with :=
    // anywhere, even inside a string literal, runs as it stands and has to set result itself. A
    // statement without := would land on the right of an assignment.
    s.SetSourceText(source.contains(QLatin1String(":=")) ? source : QStringLiteral("result := ") + source + u';');
    try {
        return s.Execute().ToString();
    } catch (const EScriptError& e) {
        // Only the message is kept, without class or position. Exceptions of other C++ types
        // aren't caught here and fail the test.
        return QStringLiteral("error: ") + e.Message();
    }
}

// The message and class a statement raises, caught by the script as the given class.
QString Caught(const char* statement, const char* cls)
{
    // Gives one of three texts: none when the statement raises nothing, class and message when the
    // handler for cls matches, and other when something else is raised. E.ClassName is the class
    // really raised, so catching Ln(0) as EMathError still reports EInvalidOp, which checks the
    // ancestry of the classes as well.
    return RunScript(QStringLiteral("try\n  %1;\n  result := 'none';\nexcept\n  on E: %2 do result := E.ClassName + ': ' + E.Message;\n"
                              "  else result := 'other';\nend;").arg(QString::fromUtf8(statement), QString::fromUtf8(cls)));
}

// Each case after the same start; the cases that open a try block end with the suffix.
void ExpectTableAfterAnd(const char* start, std::initializer_list<TCase> table, const char* suffix)
{
    for (const TCase& c : table) {
        QString source = QString::fromUtf8(start) + QString::fromUtf8(c.Source);
        // Looks at the row, not at the start text. A row that doesn't open a try gets no handler,
        // and its error comes back from RunScript with the error: prefix instead of a class name.
        if (QByteArray(c.Source).startsWith("try")) source += QString::fromUtf8(suffix);
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(source)) << c.Source;
    }
}

void ExpectTable(std::initializer_list<TCase> table, const char* suffix = "")
{
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(QString::fromUtf8(c.Source) + QString::fromUtf8(suffix))) << c.Source;
}

// Val reports the position of the first character it can't use, or 0: '12a' and '12 ' give 3, and
// both '' and 'x' give 1. Delete ignores a start outside the text, while Insert moves it to the
// nearer end: 99 appends and -5 puts the text in front.
TEST(RuntimeSystem, TextRoutines)
{
    // Texts count from 1 and arrays from 0, and a start before the beginning is treated
    // differently. Copy('Hello', 0, 2) still gives two characters, He, but Copy(a, -2, 3) covers
    // -2 to 0 and keeps just the element at 0. In the last rows the counter n shows that the
    // source function ran once: bc1, and 2 elements * 10 + 1 = 21.
    ExpectTable({
        {"Copy('Hello', 2, 3)", "ell"},
        {"Copy('Hello', 4, 100)", "lo"},
        {"Copy('Hello', 6, 1)", ""},
        {"Copy('Hello', 0, 2)", "He"},
        {"Copy('Hello', 2, -1)", ""},
        {"Copy('', 1, 1)", ""},
        {"Pos('lo', 'Hello')", "4"},
        {"Pos('', 'Hello')", "0"},
        {"Pos('x', '')", "0"},
        {"Pos('l', 'Hello', 4)", "4"},
        {"var s;\ns := 'Hello'; Delete(s, 2, 2); result := s", "Hlo"},
        {"var s;\ns := 'Hello'; Delete(s, 4, 100); result := s", "Hel"},
        {"var s;\ns := 'Hello'; Delete(s, 6, 1); Delete(s, 0, 1); result := s", "Hello"},
        {"var s;\ns := 'Hello'; Insert('XY', s, 3); result := s", "HeXYllo"},
        {"var s;\ns := 'Hello'; Insert('!', s, 99); Insert('<', s, -5); result := s", "<Hello!"},
        {"UpCase('a') + UpCase('1')", "A1"},
        {"var v, c;\nVal('42', v, c); result := IntToStr(v) + '/' + IntToStr(c)", "42/0"},
        {"var v, c;\nVal('12a', v, c); result := c", "3"},
        {"var v, c;\nVal('12 ', v, c); result := c", "3"},
        {"var v, c;\nVal('', v, c); result := c", "1"},
        {"var v, c;\nVal('x', v, c); result := c", "1"},
        {"var v, c;\nVal('2.5', v, c); result := FloatToStr(v * 2) + '/' + IntToStr(c)", "5/0"},
        {"var s;\nStr(42, s); result := s", "42"},
    });
    // Copy of a dynamic array (from 0) is a new array whose rows are still shared, as Free Pascal answers.
    ExpectTable({
        {"var a, c: array of Integer;\na := [10, 20, 30, 40];\nc := Copy(a, 1, 2);\n"
         "result := Format('%d %d %d', [Length(c), c[0], c[1]])", "2 20 30"},
        {"var a: array of Integer;\na := [10, 20, 30, 40];\nresult := Format('%d %d %d', [Length(Copy(a, 3, 10)), "
         "Length(Copy(a, 5, 1)), Length(Copy(a, -2, 3))])", "1 0 1"},
        {"var a, c: array of Integer;\na := [10, 20];\nc := Copy(a);\nc[0] := 1;\nresult := Format('%d %d', [a[0], c[0]])",
         "10 1"},
        {"var d, e: array of array of Integer;\nSetLength(d, 1, 1);\ne := Copy(d);\ne[0][0] := 5;\nresult := d[0][0]", "5"},
        // The source is evaluated once, text or array.
        {"var n: Integer;\nfunction F: String;\nbegin\n  Inc(n);\n  result := 'abc';\nend;\nresult := Copy(F, 2, 5) + IntToStr(n)",
         "bc1"},
        {"var n: Integer;\nfunction G: Variant;\nbegin\n  Inc(n);\n  result := [1, 2, 3];\nend;\n"
         "result := Length(Copy(G, 1)) * 10 + n", "21"},
    });
}

TEST(RuntimeSystem, Numbers)
{
    // A half goes to the even neighbour: 2.5 and -2.5 round to 2 and -2, 3.5 to 4. Trunc and Int
    // cut towards zero, so -2.7 gives -2 and not -3. Random has no fixed answer, so its rows check
    // the range, with the upper bound excluded in both forms.
    ExpectTable({
        {"Abs(-3)", "3"},
        {"Abs(-2.5)", "2.5"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Round(-2.5)", "-2"},
        {"Trunc(-2.7)", "-2"},
        {"Int(-2.7)", "-2"},
        {"Frac(2.75)", "0.75"},
        {"Sqr(3)", "9"},
        {"Sqrt(16)", "4"},
        {"Exp(0)", "1"},
        {"Ln(1)", "0"},
        {"Odd(3)", "True"},
        {"Trunc(Pi * 1000)", "3141"},
        {"var x;\nx := Random(10); result := (x >= 0) and (x < 10)", "True"},
        {"var x;\nx := Random; result := (x >= 0) and (x < 1)", "True"},
    });
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Sqrt(-1)", "EInvalidOp"));
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Ln(0)", "EMathError"));
}

TEST(RuntimeSystem, Variants)
{
    // Null and Unassigned are different states: VarIsEmpty holds for Unassigned and not for Null.
    // VarToStr(Null) is an empty text, so joining it with VarToStr(12) leaves 12. VarArrayOf
    // counts from 0, which makes the high bound of three elements 2.
    ExpectTable({
        {"VarType(1) = varInteger", "True"},
        {"VarType('a') = varUString", "True"},
        {"VarIsNull(Null)", "True"},
        {"VarIsEmpty(Unassigned)", "True"},
        {"VarIsEmpty(Null)", "False"},
        {"VarToStr(Null) + VarToStr(12)", "12"},
        {"VarArrayHighBound(VarArrayOf([1, 2, 3]), 1)", "2"},
        {"var a;\na := VarArrayOf(['x', 2]); result := a[0] + VarToStr(a[1])", "x2"},
    });
}

TEST(RuntimeSysUtils, Conversions)
{
    // Width and precision work together: %5.2f turns 3.14159 into 3.14 and pads it on the left to
    // five characters, while the minus in %-3s pads on the right. IntToHex takes its digits
    // argument as a minimum, so 255 with 4 becomes 00FF and 0 with 0 still prints one digit.
    // StrToInt accepts a leading blank and the $ of hexadecimal.
    ExpectTable({
        {"IntToStr(-15)", "-15"},
        {"FloatToStr(1e20)", "1E20"},
        {"FloatToStr(-1.5e-7)", "-1.5E-7"},
        {"IntToHex(255, 4)", "00FF"},
        {"IntToHex(0, 0)", "0"},
        {"StrToInt(' 12')", "12"},
        {"StrToInt('$1F')", "31"},
        {"StrToIntDef('x', 7)", "7"},
        {"StrToIntDef('', -1)", "-1"},
        {"StrToFloat('2.5') * 2", "5"},
        {"FloatToStr(0.1)", "0.1"},
        {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
        {"FormatFloat('0.#', 0)", "0"},
        {"Format('%d-%s', [3, 'x'])", "3-x"},
        {"Format('%5.2f|%-3s|', [3.14159, 'a'])", " 3.14|a  |"},
        {"Format('%x %%', [255])", "FF %"},
        {"Format('no args', [])", "no args"},
    });
    EXPECT_EQ(QStringLiteral("EConvertError: 'abc' is not a valid integer value"), Caught("StrToInt('abc')", "EConvertError"));
    EXPECT_EQ(QStringLiteral("EConvertError: '' is not a valid integer value"), Caught("StrToInt('')", "EConvertError"));
    EXPECT_EQ(QStringLiteral("EConvertError: '1,5' is not a valid floating point value"),
              Caught("StrToFloat('1,5')", "Exception"));
    EXPECT_EQ(QStringLiteral("EConvertError: Format '%d' invalid or incompatible with argument"),
              Caught("Format('%d', ['x'])", "EConvertError"));
    EXPECT_EQ(QStringLiteral("EConvertError: No argument for format '%s %s'"), Caught("Format('%s %s', ['a'])", "EConvertError"));
    // An error of another class passes an except block for EConvertError.
    EXPECT_EQ(QStringLiteral("other"), Caught("Sqrt(-1)", "EConvertError"));
}

TEST(RuntimeSysUtils, TextsAndComparison)
{
    // The unequal CompareText and CompareStr rows check the sign and not a fixed number. BoolToStr
    // gives -1 and 0 unless its second argument asks for names, which is why True and False joined
    // read -10.
    ExpectTable({
        {"'[' + Trim('  a b '#9) + ']'", "[a b]"},
        {"'[' + TrimLeft('  a ') + ']'", "[a ]"},
        {"'[' + TrimRight('  a ') + ']'", "[  a]"},
        {"'[' + Trim('') + ']'", "[]"},
        {"UpperCase('abc1')", "ABC1"},
        {"LowerCase('ABC1')", "abc1"},
        {"CompareText('abc', 'ABD') < 0", "True"},
        {"CompareText('abc', 'ABC')", "0"},
        {"CompareStr('b', 'a') > 0", "True"},
        {"SameText('Abc', 'aBC')", "True"},
        {"QuotedStr('it''s')", "'it''s'"},
        {"QuotedStr('')", "''"},
        {"BoolToStr(True) + BoolToStr(False)", "-10"},
        {"BoolToStr(True, True) + BoolToStr(False, True)", "TrueFalse"},
    });
}

TEST(RuntimeSysUtils, Dates)
{
    // IncMonth keeps the day where it can and otherwise takes the last day of the target month: 31
    // January plus one month is 29 February 2024, minus two is 30 November 2023. DayOfWeek counts
    // from Sunday as 1, so Monday 1 January 2024 gives 2. DateTimeToStr leaves out a time of
    // midnight. Now, Date and Time are read one after the other, so the last row allows a
    // difference of less than one second.
    ExpectTable({
        {"DateToStr(EncodeDate(2024, 2, 29))", "2024-02-29"},
        {"DateTimeToStr(EncodeDate(2021, 3, 4))", "2021-03-04"},
        {"DateTimeToStr(EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0))", "2021-03-04 05:06:07"},
        {"TimeToStr(EncodeTime(23, 59, 58, 999))", "23:59:58"},
        {"DateToStr(StrToDate('2020-01-02') + 1)", "2020-01-03"},
        {"DayOfWeek(EncodeDate(2024, 1, 1))", "2"},
        {"DayOfWeek(EncodeDate(2024, 1, 7))", "1"},
        {"DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1))", "2024-02-29"},
        {"DateToStr(IncMonth(EncodeDate(2024, 1, 31), -2))", "2023-11-30"},
        {"DateToStr(IncMonth(EncodeDate(2024, 12, 15)))", "2025-01-15"},
        {"IsLeapYear(1900) or not IsLeapYear(2000)", "False"},
        {"var y, m, d;\nDecodeDate(EncodeDate(1999, 12, 31), y, m, d); result := Format('%d/%d/%d', [y, m, d])", "1999/12/31"},
        {"var h, n, s, z;\nDecodeTime(EncodeTime(1, 2, 3, 4), h, n, s, z); result := Format('%d:%d:%d.%d', [h, n, s, z])", "1:2:3.4"},
        {"Trunc(Date) = Date", "True"},
        {"Abs(Now - (Date + Time)) < 1 / 86400", "True"},
    });
    EXPECT_EQ(QStringLiteral("EConvertError: Invalid argument to date encode"), Caught("EncodeDate(2023, 2, 29)", "EConvertError"));
    EXPECT_EQ(QStringLiteral("EConvertError: 'soon' is not a valid date"), Caught("StrToDate('soon')", "EConvertError"));
}

TEST(RuntimeSysUtils, FormatDateTime)
{
    // Thursday 2021-03-04 17:05:09.045
    const char* at = "EncodeDate(2021, 3, 4) + EncodeTime(17, 5, 9, 45)";
    // Letters depend on their surroundings. m and mm mean the month, but minutes right after an
    // hour, as in hh:mm giving 17:05. An am/pm mark later in the format switches the hour to
    // twelve-hour counting, 17 to 5. The slash stands for the date separator, so d/m/yy prints
    // 4-3-21, and an empty format gives the same text as c.
    const TCase table[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2021-03-04 17:05:09.045"},
        {"d/m/yy", "4-3-21"},
        {"dddd d mmmm yyyy", "Thursday 4 March 2021"},
        {"ddd, mmm", "Thu, Mar"},
        {"hh:mm", "17:05"},
        {"h:nn am/pm", "5:05 pm"},
        {"h:nn AM/PM", "5:05 PM"},
        {"hh a/p", "05 p"},
        {"h ampm", "5 PM"},
        {"\"day\" d 'of' m", "day 4 of 3"},
        {"ddddd", "2021-03-04"},
        {"dddddd", "Thursday, March 4, 2021"},
        {"c", "2021-03-04 17:05:09"},
        {"t", "17:05"},
        {"tt", "17:05:09"},
        {"YYYYMMDD_HHNNSS", "20210304_170509"},
        {"", "2021-03-04 17:05:09"},
    };
    // The format becomes part of a script literal, so a quote in it has to be doubled; otherwise
    // the row with 'of' would end the literal early.
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected),
                  RunScript(QStringLiteral("FormatDateTime('%1', %2)").arg(QString::fromUtf8(c.Source).replace(u'\'', QStringLiteral("''")),
                                                                      QString::fromUtf8(at))))
            << c.Source;
    EXPECT_EQ(QStringLiteral("12:00 am"), RunScript(QStringLiteral("FormatDateTime('h:nn am/pm', EncodeDate(2021, 3, 4))")));
}

TEST(RuntimeSysUtils, FileNames)
{
    // A dot starts an extension only in the last part of the path: /a/b.c/d has none, and
    // ChangeFileExt adds .png to x.d/y. ExtractFilePath keeps the closing slash and ExtractFileDir
    // drops it, except for the root, where nothing else would be left.
    ExpectTable({
        {"ExtractFileName('/a/b.c/d.txt')", "d.txt"},
        {"ExtractFileName('d.txt')", "d.txt"},
        {"ExtractFilePath('/a/b.c/d.txt')", "/a/b.c/"},
        {"ExtractFilePath('d.txt')", ""},
        {"ExtractFileDir('/a/b/d.txt')", "/a/b"},
        {"ExtractFileDir('/d.txt')", "/"},
        {"ExtractFileExt('/a/b.c/d.tar.gz')", ".gz"},
        {"ExtractFileExt('/a/b.c/d')", ""},
        {"ChangeFileExt('x/y.jpg', '.png')", "x/y.png"},
        {"ChangeFileExt('x.d/y', '.png')", "x.d/y.png"},
        {"ChangeFileExt('y.jpg', '')", "y"},
        {"IncludeTrailingPathDelimiter('/a')", "/a/"},
        {"IncludeTrailingPathDelimiter('/a/')", "/a/"},
        {"ExcludeTrailingPathDelimiter('/a/')", "/a"},
    });
}

TEST(RuntimeSysUtils, FilesInATemporaryFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Add appends T or F, cut from the text of the boolean. The calls build on each other, so
    // their order matters: CreateDir answers F for x because ForceDirectories has made it,
    // DeleteFile answers F for z because it is a folder, and RenameFile needs x to be there.
    const QString script = QStringLiteral(
        "var d;\nd := '%1';\nresult := '';\n"
        "procedure Add(b: Boolean);\nbegin\n  result := result + Copy(BoolToStr(b, True), 1, 1);\nend;\n"
        "Add(ForceDirectories(d + '/x/y')); Add(DirectoryExists(d + '/x/y'));\n"
        "Add(CreateDir(d + '/x')); Add(CreateDir(d + '/z'));\n"
        "Add(FileExists(d + '/x')); Add(FileExists(d + '/none'));\n"
        "Add(DeleteFile(d + '/none')); Add(DeleteFile(d + '/z'));\n"
        "Add(RenameFile(d + '/x', d + '/w')); Add(DirectoryExists(d + '/w'));");
    EXPECT_EQ(QStringLiteral("TT" "FT" "FF" "FF" "TT"), RunScript(script.arg(dir.path())));
}

// FindFirst / FindNext / FindClose over a folder with a file set to a known time, a hidden file and a
// folder; names are sorted by the script (the file system gives them in its own order).
TEST(RuntimeSysUtils, FindFilesAndFileAge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [name, bytes] : {std::pair{"a.txt", "abc"}, std::pair{"b.JPG", "hello"}, std::pair{".hid", "x"}}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    {
        QFile f(dir.filePath(QStringLiteral("a.txt")));
        // ReadWrite leaves the contents in place, where WriteOnly alone would empty the file and
        // change its listed size. The time is set after the writing, because a later write would
        // replace it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // File dates count in steps of two seconds, so 31 comes back as 30 in the checks below.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 31)), QFileDevice::FileModificationTime));
    }
    // A line is name, size and attributes, and the loop stops at the first result other than 0,
    // which is written after end. FindClose comes after the loop, so it also runs when FindFirst
    // found nothing.
    const QString lister = QStringLiteral(
        "function List(mask: String; attr: Integer): String;\nvar sr: TSearchRec; r: Integer; L;\nbegin\n"
        "  L := TStringList.Create;\n  L.Sorted := True;\n  r := FindFirst('%1/' + mask, attr, sr);\n"
        "  while r = 0 do\n  begin\n    L.Add(sr.Name + '/' + IntToStr(sr.Size) + '/' + IntToStr(sr.Attr));\n"
        "    r := FindNext(sr);\n  end;\n  FindClose(sr);\n  result := L.CommaText + ' end ' + IntToStr(r);\n  L.Free;\nend;\n")
                               .arg(dir.path());
    // The attribute argument adds to the plain files, which are listed for 0 too: faDirectory
    // brings in the folders, with . and .., but not the hidden .hid. Plain files show 32; the
    // hidden one has 2 more and folders 16 more. The closing code is 18 when the search runs out
    // or matches nothing, and 3 when the folder to search doesn't exist.
    const TCase table[] = {
        {"List('*', faAnyFile)", "../4096/48,./4096/48,.hid/1/34,a.txt/3/32,b.JPG/5/32,sub/4096/48 end 18"},
        {"List('*.*', 0)", "a.txt/3/32,b.JPG/5/32 end 18"},
        {"List('*.jpg', faAnyFile)", "b.JPG/5/32 end 18"},
        {"List('?.txt', faDirectory)", "a.txt/3/32 end 18"},
        {"List('*', faDirectory)", "../4096/48,./4096/48,a.txt/3/32,b.JPG/5/32,sub/4096/48 end 18"},
        {"List('nothing*', faAnyFile)", " end 18"},
        {"List('none/*', faAnyFile)", " end 3"},
    };
    for (const TCase& c : table) {
        QString got = RunScript(lister + QStringLiteral("result := ") + QString::fromUtf8(c.Source) + u';');
        // Folder sizes depend on the file system.
        got.replace(QRegularExpression(QStringLiteral("(\\.\\.?|sub)/\\d+/")), QStringLiteral("\\1/4096/"));
        EXPECT_EQ(QString::fromUtf8(c.Expected), got) << c.Source;
    }
    const QString ages = QStringLiteral(
        "var d, sr: TSearchRec;\nd := '%1';\nFindFirst(d + '/a.txt', faAnyFile, sr);\n"
        "result := FormatDateTime('yyyy-mm-dd hh:nn:ss', FileDateToDateTime(FileAge(d + '/a.txt'))) + ' '\n"
        "  + BoolToStr(sr.Time = FileAge(d + '/a.txt'), True) + ' ' + IntToStr(FileAge(d + '/none')) + ' '\n"
        "  + IntToStr(FileAge(d + '/sub')) + ' ' + IntToStr(FindNext(sr));\nFindClose(sr);\n"
        "result := result + ' ' + IntToStr(FindNext(sr)) + ' ' + IntToStr(DateTimeToFileDate(EncodeDate(1979, 12, 31)));")
                             .arg(dir.path());
    // Read from the left: the time with its second cut to 30, equality of sr.Time and FileAge, -1
    // for an absent file and for a folder, 18 for FindNext when the mask names one file, 18 again
    // after FindClose, and 0 for a date before 1980, where file dates begin.
    EXPECT_EQ(QStringLiteral("2024-03-05 10:20:30 True -1 -1 18 18 0"), RunScript(ages));
    EXPECT_EQ(QStringLiteral("2024-03-05 10:20:30"),
              RunScript(QStringLiteral("FormatDateTime('yyyy-mm-dd hh:nn:ss', FileDateToDateTime("
                                       "DateTimeToFileDate(EncodeDate(2024, 3, 5) + EncodeTime(10, 20, 31, 0))))")));
    // Only the class is compared; section cuts the text at the first colon. The value 0 holds no
    // valid day or month, so it can't be turned back into a date.
    EXPECT_EQ(QStringLiteral("EConvertError"), Caught("FileDateToDateTime(0)", "EConvertError").section(u':', 0, 0));
}

TEST(RuntimeSysUtils, RenameFileNeverReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own name, so the contents of b.txt tell afterwards whether a.txt has
        // taken its place.
        f.write(name);
    }
    EXPECT_EQ(QStringLiteral("False"),
              RunScript(QStringLiteral("RenameFile('%1/a.txt', '%1/b.txt')").arg(dir.path())));
    QFile b(dir.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("b.txt"), b.readAll());
}

TEST(RuntimeSysUtils, AbortAndExceptionClasses)
{
    EXPECT_EQ(QStringLiteral("EAbort: Operation aborted"), Caught("Abort", "EAbort"));
    EXPECT_EQ(QStringLiteral("EConvertError: mine"), Caught("raise EConvertError.Create('mine')", "Exception"));
    // Caught through the ancestor EStreamError, yet reported under its own name. The next check
    // goes the other way: a handler for EConvertError doesn't take its ancestor Exception.
    EXPECT_EQ(QStringLiteral("EFOpenError: x"), Caught("raise EFOpenError.Create('x')", "EStreamError"));
    EXPECT_EQ(QStringLiteral("other"), Caught("raise Exception.Create('plain')", "EConvertError"));
    // CreateFmt formats its message, for every exception class.
    EXPECT_EQ(QStringLiteral("EConvertError: 7 of x"), Caught("raise EConvertError.CreateFmt('%d of %s', [7, 'x'])", "Exception"));
    EXPECT_EQ(QStringLiteral("Exception: 2.50"), Caught("raise Exception.CreateFmt('%.2f', [2.5])", "Exception"));
    EXPECT_EQ(QStringLiteral("done"), RunScript(QStringLiteral("uses SysUtils, System;\nSleep(1);\nresult := 'done';")));
}

// The answers of Free Pascal (Delphi mode) for the same calls.
TEST(RuntimeSysUtils, AdditionsAnswerAsFreePascal)
{
    // A failed TryStrToInt leaves the variable alone: i is 12 after '12' and still 12 after 'x'.
    // IntToHex shows a negative number as two's complement, eight digits for -1 but sixteen for
    // -4294967296, which doesn't fit in 32 bits. Val skips leading blanks but counts them: two
    // blanks and the six characters of 12.5e1 put z at 9.
    ExpectTable({
        {"StringReplace('aXbXc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "a-b-c"},
        {"StringReplace('aXbXc', 'X', '-', [])", "a-bXc"},
        {"StringReplace('aXbXc', 'x', '-', [rfReplaceAll])", "aXbXc"},
        {"StringOfChar('z', 3) + StringOfChar('z', 0) + StringOfChar('y', -2)", "zzz"},
        {"AnsiPos('b', 'abc')", "2"},
        {"AnsiPos('x', 'abc')", "0"},
        {"AnsiCompareText('abc', 'ABD')", "-1"},
        {"AnsiCompareText('abc', 'ABC')", "0"},
        {"AnsiSameText('Ab', 'aB')", "True"},
        {"Concat('a', 'b', 'c')", "abc"},
        {"ExtractFileDrive('/x/y')", ""},
        {"var i;\ni := 5;\nresult := BoolToStr(TryStrToInt('12', i), True) + IntToStr(i) + BoolToStr(TryStrToInt('x', i), True) + IntToStr(i)",
         "True12False12"},
        {"var d;\nresult := BoolToStr(TryStrToFloat('2.5', d), True) + FloatToStr(d * 2)", "True5"},
        {"IntToHex(-1, 8)", "FFFFFFFF"},
        {"IntToHex(255, 4)", "00FF"},
        {"IntToHex(-4294967296, 8)", "FFFFFFFF00000000"},
        {"TStringList.Create.ClassName + ' ' + TMemoryStream.Create.ClassName", "TStringList TMemoryStream"},
        {"var v, c;\nVal('  12.5e1z', v, c); result := c", "9"},
        // One pass over a long text (Free Pascal reads only its first 255 characters here).
        {"var v, c;\nVal(StringOfChar(' ', 1000000) + '12x', v, c); result := c", "1000003"},
    });
    // Run-time errors of the language carry the class Delphi raises.
    const char* const caught = "\nexcept\n  on E: Exception do result := E.ClassName + ': ' + E.Message;\nend;";
    // Rows open a try and leave it open; the shared suffix closes it with a handler that reports
    // class and message. An array held in an untyped variable names the bad index, 9, while a
    // declared array raises a plain range check error: index 2 with a length of 2, and 0 below the
    // lower bound of 1..3.
    ExpectTable({
        {"var i;\ntry\n  i := 0;\n  i := 10 div i;", "EDivByZero: Division by zero"},
        {"var x;\ntry\n  x := 0.0;\n  x := 1 / x;", "EZeroDivide: Floating point division by zero"},
        {"var a;\ntry\n  a := [1];\n  a[9] := 1;", "ERangeError: Array index out of bounds (9)"},
        {"var a: array of Integer; i: Integer;\ntry\n  SetLength(a, 2);\n  i := 2;\n  a[i] := 1;", "ERangeError: Range check error"},
        {"var s: array[1..3] of Integer;\ntry\n  s[0] := 1;", "ERangeError: Range check error"},
        {"var L;\ntry\n  L := nil;\n  L.Count;", "EAccessViolation: Cannot access 'Count' of a nil object"},
        {"var L;\ntry\n  L := TStringList.Create;\n  L.Delete(3);", "EStringListError: List index out of bounds (3)"},
    }, caught);
    EXPECT_EQ(QStringLiteral("EDivByZero: Division by zero"), Caught("Input := 10 div (Input - Input)", "EIntError"));
}

// Routines with array of const parameters read each value's kind and value, and hand the array on to
// Format, as Free Pascal (Delphi mode) answers.
TEST(RuntimeSysUtils, ArrayOfConstAnswersAsFreePascal)
{
    // Show writes a letter for the kind an element carries and then its value. VExtended and
    // VInt64 are pointers and are read with ^. A kind without a branch appears as ? and its
    // number, so an unexpected type is visible in the result. Fmt passes its open array on to
    // Format as a whole.
    const char* const show =
        "var s: String; d: Double; i64: Int64; o: TStringList;\n"
        "function Show(const a: array of const): String;\nvar k: Integer;\nbegin\n  result := '';\n"
        "  for k := Low(a) to High(a) do\n    case a[k].VType of\n"
        "      vtInteger: result := result + 'I' + IntToStr(a[k].VInteger);\n"
        "      vtBoolean: result := result + 'B' + BoolToStr(a[k].VBoolean, True);\n"
        "      vtChar: result := result + 'C' + a[k].VChar;\n"
        "      vtExtended: result := result + 'E' + FloatToStr(a[k].VExtended^);\n"
        "      vtAnsiString: result := result + 'A' + a[k].VAnsiString;\n"
        "      vtInt64: result := result + 'L' + IntToStr(a[k].VInt64^);\n"
        "      vtObject: result := result + 'O' + a[k].VObject.ClassName;\n"
        "    else result := result + '?' + IntToStr(a[k].VType);\n    end;\nend;\n"
        "function Fmt(const f: String; const a: array of const): String;\nbegin\n  result := Format(f, a);\nend;\n"
        "s := 'abc'; d := 2.5; i64 := 10000000000; o := TStringList.Create;\n"
        "result := Show([1, 'a', 'ab', 2.5, True, s, 'z', d, i64, False, o, 200, -3]) + '|' + Fmt('%d-%s-%.1f', [7, s, d]);\n"
        "o.Free;";
    // A literal of one character arrives as a character and a longer one as a string: Ca, Aab, Cz.
    // The variable i64 keeps its wide type and gives L, while 200 and -3 are I.
    EXPECT_EQ(QStringLiteral("I1CaAabE2.5BTrueAabcCzE2.5L10000000000BFalseOTStringListI200I-3|7-abc-2.5"),
              RunScript(QString::fromUtf8(show)));
}

TEST(RuntimeSysUtils, EnvironmentAndFolders)
{
    qputenv("BRS_SCRIPT_TEST_VALUE", "seen");
    EXPECT_EQ(QStringLiteral("seen|"), RunScript(QStringLiteral(
        "GetEnvironmentVariable('BRS_SCRIPT_TEST_VALUE') + '|' + GetEnvironmentVariable('BRS_SCRIPT_TEST_NONE')")));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    // Three answers in a row: a can't be removed while it holds b, then b goes, and a is still
    // there because removing a folder doesn't touch its parent.
    const QString script = QStringLiteral("var d;\nd := '%1';\n"
        "result := BoolToStr(RemoveDir(d + '/a'), True) + BoolToStr(RemoveDir(d + '/a/b'), True) + BoolToStr(DirectoryExists(d + '/a'), True);");
    EXPECT_EQ(QStringLiteral("FalseTrueTrue"), RunScript(script.arg(dir.path())));   // only empty folders go
}

TEST(RuntimeStrUtils, Routines)
{
    // Positions count from 1 and 0 means not found, but IndexStr and IndexText count from 0 and
    // use -1. In banana the letter a stands at 2, 4 and 6, so a search from 3 gives 4; a start of
    // 0 or past the end gives 0. LeftStr, RightStr and MidStr answer a count or start out of range
    // with a shorter or empty text, not an error.
    ExpectTable({
        {"ReplaceStr('a-b-A', 'a', 'x')", "x-b-A"},
        {"ReplaceText('a-b-A', 'a', 'x')", "x-b-x"},
        {"ReplaceStr('abc', '', 'x')", "abc"},
        {"AnsiReplaceText('', 'a', 'x')", ""},
        {"ContainsText('Hello', 'ELL')", "True"},
        {"ContainsStr('Hello', 'ELL')", "False"},
        {"StartsText('he', 'Hello')", "True"},
        {"StartsStr('he', 'Hello')", "False"},
        {"EndsText('LO', 'Hello')", "True"},
        {"AnsiEndsStr('', 'Hello')", "True"},
        {"LeftStr('Hello', 2) + '|' + LeftStr('Hi', 5) + '|' + LeftStr('Hi', -1)", "He|Hi|"},
        {"RightStr('Hello', 3) + '|' + RightStr('Hi', 5)", "llo|Hi"},
        {"MidStr('Hello', 2, 3) + '|' + MidStr('Hello', 5, 9) + '|' + MidStr('Hello', 9, 1)", "ell|o|"},
        {"DupeString('ab', 3) + '|' + DupeString('ab', 0)", "ababab|"},
        {"ReverseString('abc') + ReverseString('')", "cba"},
        {"PosEx('a', 'banana', 3)", "4"},
        {"PosEx('a', 'banana', 0)", "0"},
        {"PosEx('a', 'banana', 7)", "0"},
        {"PosEx('a', 'banana')", "2"},
        {"IndexStr('b', ['a', 'b'])", "1"},
        {"IndexStr('B', ['a', 'b'])", "-1"},
        {"IndexText('B', ['a', 'b'])", "1"},
        {"IndexText('x', [])", "-1"},
        {"MatchText('A', ['a'])", "True"},
    });
    EXPECT_EQ(QStringLiteral("Exception: Out of memory: string too long"), Caught("DupeString('abc', 1000000000)", "Exception"));
}

TEST(RuntimeMath, Routines)
{
    // RoundTo takes the power of ten to round to: 3 rounds 1234567 to thousands, 1235000, and -2
    // rounds to hundredths. Ceil goes up and Floor down below zero too, so -1.2 gives -1 and -2.
    // SameValue allows a small default difference, needed because 0.1 + 0.2 isn't exactly 0.3 in
    // binary.
    ExpectTable({
        {"Min(3, -2)", "-2"},
        {"Max(3, -2)", "3"},
        {"Max(1, 2.5)", "2.5"},
        {"VarType(Max(1, 2)) = varInt64", "True"},
        {"Power(2, 10)", "1024"},
        {"Power(-2, 3)", "-8"},
        {"Power(4, 0.5)", "2"},
        {"Power(0, 0)", "1"},
        {"IntPower(2, -2)", "0.25"},
        {"Ceil(1.2)", "2"},
        {"Ceil(-1.2)", "-1"},
        {"Floor(-1.2)", "-2"},
        {"Floor(3)", "3"},
        {"Log10(1000)", "3"},
        {"Log2(8)", "3"},
        {"LogN(3, 81)", "4"},
        {"RoundTo(1234567, 3)", "1235000"},
        {"RoundTo(3.14159, -2)", "3.14"},
        {"RoundTo(2.5, 0)", "2"},
        {"Sign(-0.5)", "-1"},
        {"Sign(0)", "0"},
        {"Sign(7)", "1"},
        {"InRange(5, 1, 5)", "True"},
        {"InRange(0, 1, 5)", "False"},
        {"EnsureRange(9, 1, 5)", "5"},
        {"EnsureRange(-9, 1, 5)", "1"},
        {"EnsureRange(3, 1, 5)", "3"},
        {"SameValue(0.1 + 0.2, 0.3)", "True"},
        {"SameValue(1, 1.1)", "False"},
        {"SameValue(1, 1.1, 0.2)", "True"},
    });
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Power(-8, 0.5)", "EInvalidOp"));
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Log10(0)", "EMathError"));
    // 1e30 lies beyond the 64-bit range, whose limit is about 9.2e18, and 1e300 * 1e300 beyond
    // that of a double. Both end in EInvalidOp instead of a meaningless integer.
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Trunc(1e30)", "EInvalidOp"));
    EXPECT_EQ(QStringLiteral("EInvalidOp: Invalid floating point operation"), Caught("Ceil(1e300 * 1e300)", "EInvalidOp"));
}

// The Between routines count whole units, whichever date comes first: 119 minutes are 1 hour, 23
// hours are 0 days, and 60 seconds backwards are 1 minute. DayOfTheWeek counts from Monday as 1,
// unlike DayOfWeek, so Sunday is 7. A week belongs to the year holding its Thursday, which puts 3
// January 2021 in week 53 and the next day in week 1.
TEST(RuntimeDateUtils, Routines)
{
    // Thursday 2021-03-04 17:05:09.045
    const QString at = QStringLiteral("EncodeDateTime(2021, 3, 4, 17, 5, 9, 45)");
    // Before 30 December 1899, day 0, the whole part of a date is negative while the fraction
    // still counts forward. Six hours after the start of 29 December therefore can't be had by
    // adding 0.25 to -1: -0.75 reads as 18:00 on day 0. The two IncHour rows there cover staying
    // below day 0 and crossing it.
    const TCase table[] = {
        {"var y, m, d, h, n, s, z;\nDecodeDateTime(AT, y, m, d, h, n, s, z);\n"
         "result := Format('%d-%d-%d %d:%d:%d.%d', [y, m, d, h, n, s, z])", "2021-3-4 17:5:9.45"},
        {"Format('%d %d %d %d %d %d %d', [YearOf(AT), MonthOf(AT), DayOf(AT), HourOf(AT), MinuteOf(AT), SecondOf(AT), MilliSecondOf(AT)])",
         "2021 3 4 17 5 9 45"},
        {"DateTimeToStr(DateOf(AT))", "2021-03-04"},
        {"FormatDateTime('hh:nn:ss.zzz', TimeOf(AT))", "17:05:09.045"},
        {"DateToStr(IncYear(EncodeDate(2024, 2, 29)))", "2025-02-28"},
        {"DateToStr(IncWeek(EncodeDate(2021, 12, 30)))", "2022-01-06"},
        {"DateToStr(IncDay(EncodeDate(2021, 3, 1), -1))", "2021-02-28"},
        {"DateTimeToStr(IncHour(AT, 7))", "2021-03-05 00:05:09"},
        {"DateTimeToStr(IncMinute(AT, -6))", "2021-03-04 16:59:09"},
        {"DateTimeToStr(IncSecond(AT, 51))", "2021-03-04 17:06:00"},
        {"FormatDateTime('ss.zzz', IncMilliSecond(AT, 955))", "10.000"},
        {"DateTimeToStr(IncHour(EncodeDate(1899, 12, 29), 6))", "1899-12-29 06:00:00"},
        {"DateTimeToStr(IncHour(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 20))", "1899-12-30 02:00:00"},
        {"DaysBetween(EncodeDate(2021, 1, 1), EncodeDate(2021, 3, 1))", "59"},
        {"DaysBetween(AT, IncHour(AT, -23))", "0"},
        {"WeeksBetween(EncodeDate(2021, 1, 1), EncodeDate(2021, 1, 15))", "2"},
        {"HoursBetween(AT, IncMinute(AT, 119))", "1"},
        {"MinutesBetween(AT, IncSecond(AT, -60))", "1"},
        {"SecondsBetween(AT, IncMilliSecond(AT, 999))", "0"},
        {"DaysBetween(EncodeDate(1899, 12, 29), EncodeDate(1899, 12, 31))", "2"},
        {"DateTimeToStr(StartOfTheDay(AT))", "2021-03-04"},
        {"FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfTheDay(AT))", "2021-03-04 23:59:59.999"},
        {"DayOfTheWeek(AT)", "4"},
        {"DayOfTheWeek(EncodeDate(2021, 3, 7))", "7"},
        {"WeekOf(EncodeDate(2021, 1, 3))", "53"},
        {"WeekOf(EncodeDate(2021, 1, 4))", "1"},
        {"DayOfTheYear(AT)", "63"},
        {"DaysInMonth(EncodeDate(2024, 2, 10))", "29"},
        {"DaysInMonth(EncodeDate(2023, 2, 10))", "28"},
        {"Today = Date", "True"},
    };
    // AT in a row is exchanged for the full EncodeDateTime call. The replacement is
    // case-sensitive, so names such as DateToStr stay whole; a row can't use those two capitals
    // for anything else.
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(QString::fromUtf8(c.Source).replace(QStringLiteral("AT"), at))) << c.Source;
    EXPECT_EQ(QStringLiteral("EConvertError: Invalid argument to time encode"),
              Caught("EncodeDateTime(2021, 3, 4, 24, 0, 0, 0)", "EConvertError"));
}

// The date presets of macro parameters: each a routine Main(AContent, ADate) with one result line, the
// decoded ones first taking the date apart. AddLeadingChars comes from the program's bindings.
TEST(RuntimeDatePresets, GiveTheirTextsForAFixedDate)
{
    const struct {
        bool Decoded;
        const char* Line;
        const char* Expected;
    } presets[] = {
        {false, "  result := FormatDateTime ('dd mmm yy', ADate)", "04 Mar 21"},
        {false, "  result := FormatDateTime ('dd mmm yy hh:nn:ss', ADate)", "04 Mar 21 07:05:09"},
        {false, "  result := FormatDateTime ('yyyy', ADate)", "2021"},
        {false, "  result := FormatDateTime ('yy', ADate)", "21"},
        {true, "  result := AddLeadingChars (IntToStr (m), '0', 2, False);", "03"},
        {true, "  result := IntToStr (m);", "3"},
        {false, "  result := FormatDateTime ('mmm', ADate);", "Mar"},
        {true, "  result := AddLeadingChars (IntToStr (d), '0', 2, False);", "04"},
        {true, "  result := IntToStr (d);", "4"},
        {false, "  result := FormatDateTime ('ddd', ADate);", "Thu"},
        {true, "  result := AddLeadingChars (IntToStr (h), '0', 2, False);", "07"},
        {true, "  result := IntToStr (h);", "7"},
        {true, "  result := AddLeadingChars (IntToStr (n), '0', 2, False);", "05"},
        {true, "  result := IntToStr (n);", "5"},
        {true, "  result := AddLeadingChars (IntToStr (s), '0', 2, False);", "09"},
        {true, "  result := IntToStr (s);", "9"},
        {true, "  result := AddLeadingChars (IntToStr (ms), '0', 3, False);", "045"},
        {true, "  result := IntToStr (ms);", "45"},
    };
    // Day, month, hour, minute and second have one digit and the milliseconds two, so the plain
    // and the padded presets give different texts: 3 and 03, 45 and 045.
    const TDateTime date = EncodeDate(2021, 3, 4) + EncodeTime(7, 5, 9, 45);
    for (const auto& p : presets) {
        QStringList lines{QStringLiteral("function Main (AContent: Variant; ADate: TDateTime): String;")};
        // The parts are declared and filled just for the presets that use them. DecodeDateTime has
        // to come before the preset's line, which reads them.
        if (p.Decoded) lines << QStringLiteral("var") << QStringLiteral("  y, m, d, h, n, s, ms: Word;");
        lines << QStringLiteral("begin");
        if (p.Decoded) lines << QStringLiteral("  DecodeDateTime(ADate, y, m, d, h, n, s, ms);");
        lines << QString::fromUtf8(p.Line) << QStringLiteral("end;");
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        // front() needs a text with at least one character, which the presets satisfy with '0'.
        // With width 2 and the last argument False the month 3 becomes 03.
        s.DefineMethod(QStringLiteral("AddLeadingChars"), 4, true, [](TatCall& c) {
            c.Result = AddLeadingChars(c.Arg(0).ToString(), c.Arg(1).ToString().front(), c.Arg(2).ToInt(), c.Arg(3).ToBool());
        });
        s.SetSourceCode(lines);
        // In the order of Main's parameters: AContent isn't read by these presets and gets Null,
        // ADate gets a date value.
        std::vector<Variant> args{Variant::Null(), Variant::FromDate(date)};
        EXPECT_EQ(QString::fromUtf8(p.Expected), s.ExecuteSubroutine(QStringLiteral("Main"), args).ToString()) << p.Line;
    }
}

TEST(RuntimeClasses, StringLists)
{
    const char* make = "var l;\nl := TStringList.Create;\n";
    // CommaText quotes an item with a blank or a quote in it and doubles the inner quote; an empty
    // last item leaves a comma at the end. Text ends its lines, the last included, with CR LF but
    // also splits at a single LF. Look-ups ignore case: Values['N'] finds n, and IndexOf('B')
    // finds b at 1 after sorting.
    const TCase table[] = {
        {"l.Add('b'); l.Add('a'); l.Insert(0, 'c'); l[1] := 'B'; result := l.Text", "c\r\nB\r\na\r\n"},
        {"l.Text := 'x'#10'y'; l.Delete(0); result := IntToStr(l.Count) + l[0]", "1y"},
        {"l.Add('a b'); l.Add('c\"d'); l.Add('e'); l.Add(''); result := l.CommaText", "\"a b\",\"c\"\"d\",e,"},
        {"l.CommaText := 'x,\"y z\",\"q\"\"r\"'; result := IntToStr(l.Count) + '|' + l[1] + '|' + l[2]", "3|y z|q\"r"},
        {"l.Delimiter := ';'; l.DelimitedText := 'a;\"b;c\";d'; result := l[1] + '|' + l.DelimitedText", "b;c|a;\"b;c\";d"},
        {"l.Add('k=v'); l.Add('n=m'); l.Values['n'] := 'z'; result := l.Names[1] + l.Values['N'] + l.Values['x'] + IntToStr(l.IndexOfName('K'))",
         "nz0"},
        {"l.Sorted := True; l.Add('b'); l.Add('C'); l.Add('a'); result := l.CommaText", "a,b,C"},
        {"l.Add('b'); l.Add('a'); l.Sort; result := IntToStr(l.IndexOf('B')) + IntToStr(l.IndexOf('x'))", "1-1"},
        {"result := l is TStrings; l.Free", "True"},
    };
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(QString::fromUtf8(make) + QString::fromUtf8(c.Source))) << c.Source;
    // for-in walks the lines as they were when the loop began.
    EXPECT_EQ(QStringLiteral("ab4"), RunScript(QStringLiteral("var l, s, t; begin l := TStringList.Create; l.Add('a'); l.Add('b'); t := '';"
                                                          " for s in l do begin t := t + s; l.Add('x'); end; result := t + IntToStr(l.Count); end.")));
    // A string list's index error is an EStringListError, which handlers of EListError catch.
    EXPECT_EQ(QStringLiteral("EStringListError: List index out of bounds (5)"),
              Caught("TStringList.Create.Strings[5]", "EListError"));
}

// Lines read where the list keeps them (Length(L[i]), Length(L.Strings[i])) and members of an object
// read again and again answer as the general reads do, also after the list changed, after the object
// was freed and another one made in its place, and through a with block.
TEST(RuntimeClasses, StringListReadsInLoops)
{
    const char* const make = "var L, M, i, s;\nL := TStringList.Create;\nL.Add('abc');\nL.Add('de');\ns := 0;\n";
    const char* const caught = "\nexcept\n  on E: Exception do result := E.ClassName + ': ' + E.Message;\nend;";
    // With abc and de in the list, a pass of the first loop adds 3 + 2 + 2 = 7, six passes 42.
    // Multiplying s by 10 keeps the passes apart: 345 shows L[0] growing, and 522 that a new list
    // in the same variable is read afresh, 2 + 3 and then twice 1 + 1. The row that frees L under
    // M has no try, so it expects RunScript's error text.
    ExpectTableAfterAnd(make, {
        {"for i := 0 to 5 do s := s + Length(L[i mod 2]) + Length(L.Strings[1 - i mod 2]) + L.Count; result := s", "42"},
        {"for i := 1 to 3 do begin\n  s := s * 10 + Length(L[0]);\n  L[0] := L[0] + 'x';\nend;\nresult := s", "345"},
        {"for i := 1 to 3 do begin\n  s := s * 10 + L.Count + Length(L[0]);\n  L.Free;\n"
         "  L := TStringList.Create;\n  L.Add('x');\nend;\nresult := s", "522"},
        {"for i := 1 to 4 do s := s + Length(L.Count) + Length(L[i mod 2] + 'yz'); result := s", "22"},
        {"for i := 1 to 3 do\n  with L do s := s + Length(Strings[0]) + Length(L[1]) + Count;\nresult := s", "21"},
        {"M := L;\nfor i := 1 to 4 do begin\n  s := s + M.Count;\n  if i = 2 then L.Free;\nend;", "error: The object was freed"},
        {"try\n  for i := 0 to 2 do s := s + Length(L[i]);", "EStringListError: List index out of bounds (2)"},
        {"try\n  for i := -1 to 0 do s := s + Length(L.Strings[i]);", "EStringListError: List index out of bounds (-1)"},
        // An index that is no Integer goes the general way.
        {"try\n  for i := 1 to 2 do s := s + Length(L['1']);\n  result := s;", "4"},
        // The variable moves to another list, then to an array, between two reads by the same node.
        {"M := TStringList.Create;\nM.Add('wxyz');\nfor i := 1 to 3 do begin\n  s := s * 10 + Length(L[0]) + Length(L.Strings[0]);\n"
         "  L := M;\nend;\nresult := s", "688"},
        {"for i := 1 to 2 do begin\n  s := s * 10 + Length(L[1]);\n  L := ['a', 'bcdef'];\nend;\nresult := s", "25"},
    }, caught);
    // An index or argument that frees the list it reads or changes, on the second pass (the nodes know the
    // list by then).
    for (const char* statement : {"s := (s + Length(L[Pick(i)])) mod 7", "s := (s + Length(L.Strings[Pick(i)])) mod 7",
                                  "s := s + Length(L.Names[Pick(i)])", "L.Insert(Pick(i), 'x')", "L.Strings[Pick(i)] := 'x'",
                                  "L[Pick(i)] := 'x'"}) {
        // Pick frees L when its argument is 1 and returns 0 both times. Index 0 is valid for the
        // list, so the failure comes from the object being gone. The check for a freed object
        // therefore has to happen after the index is evaluated and before the list is touched.
        const QString script = QStringLiteral(
            "var L, i, s;\nfunction Pick(n): Integer;\nbegin\n  if n = 1 then L.Free;\n  result := 0;\nend;\nbegin\n"
            "  L := TStringList.Create;\n  L.Add('abc');\n  s := 0;\n  for i := 0 to 1 do %1;\n  result := s;\nend.")
                                   .arg(QLatin1String(statement));
        EXPECT_EQ(QStringLiteral("error: The object was freed"), RunScript(script)) << statement;
    }
}

TEST(RuntimeClasses, StringListFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The accented letters check that SaveToFile and LoadFromFile agree on the encoding; a second
    // list does the reading, so nothing left in a can answer for the file.
    const QString script = QStringLiteral(
        "var a, b;\na := TStringList.Create;\na.Add('één');\na.Add('two');\na.SaveToFile('%1/l.txt');\n"
        "b := TStringList.Create;\nb.LoadFromFile('%1/l.txt');\nresult := b.CommaText;");
    EXPECT_EQ(QStringLiteral("één,two"), RunScript(script.arg(dir.path())));
    // The start of the message is compared, not its end. Caught takes a plain pointer; the
    // temporary byte array behind constData() lives until the whole expression is done.
    EXPECT_TRUE(Caught(QStringLiteral("TStringList.Create.LoadFromFile('%1/none.txt')").arg(dir.path()).toUtf8().constData(), "EFOpenError")
                    .startsWith(QStringLiteral("EFOpenError: Cannot open file")));
    EXPECT_TRUE(Caught(QStringLiteral("TStringList.Create.SaveToFile('%1/no/such/l.txt')").arg(dir.path()).toUtf8().constData(), "EStreamError")
                    .startsWith(QStringLiteral("EFCreateError: Cannot create file")));
}

TEST(RuntimeDialogs, AnsweredByTheTestService)
{
    TScriptedMessageDialogs dialogs;
    // While this object lives, dialogs opened by the script reach the test's answers instead of
    // the screen, so nothing waits for a user.
    TMessageDialogsScope scope(&dialogs);
    // The answers are set up before the script runs, in the order of its questions: OK, No for
    // MessageDlg, a typed text for the first InputQuery, and Escape for the second one and for
    // InputBox.
    dialogs.Press(mbOK);   // ShowMessage
    dialogs.Press(mbNo);
    dialogs.Type(QStringLiteral("typed"));
    dialogs.PressEscape();
    dialogs.PressEscape();
    const QString script = QStringLiteral(
        "var v, w;\nShowMessage('hello');\n"
        "result := IntToStr(MessageDlg('Go on?', mtConfirmation, [mbYes, mbNo], 0)) + '|' + IntToStr(mrNo);\n"
        "v := 'old';\nresult := result + '|' + BoolToStr(InputQuery('Cap', 'Name:', v), True) + '|' + v;\n"
        "w := 'keep';\nresult := result + '|' + BoolToStr(InputQuery('Cap', 'Other:', w), True) + '|' + w;\n"
        "result := result + '|' + InputBox('Cap', 'Third:', 'default');");
    // 7 is the No answer as MessageDlg returns it, the same as mrNo. A cancelled InputQuery
    // returns False and leaves w as keep, and a cancelled InputBox gives back its default.
    EXPECT_EQ(QStringLiteral("7|7|True|typed|False|keep|default"), RunScript(script));
    ASSERT_EQ(2u, dialogs.Requests.size());
    EXPECT_EQ(QStringLiteral("hello"), dialogs.Requests[0].Message);
    EXPECT_EQ(mtCustom, dialogs.Requests[0].DlgType);
    EXPECT_EQ(QStringLiteral("Go on?"), dialogs.Requests[1].Message);
    EXPECT_EQ(mtConfirmation, dialogs.Requests[1].DlgType);
    EXPECT_EQ((TMsgDlgButtons{mbYes, mbNo}), dialogs.Requests[1].Buttons);
    EXPECT_EQ((QStringList{QStringLiteral("Name:"), QStringLiteral("Other:"), QStringLiteral("Third:")}), dialogs.Prompts);
}

// Runs a table of scripts that each start with the given prefix.
void ExpectTableAfter(const QString& prefix, std::initializer_list<TCase> table)
{
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(prefix + QString::fromUtf8(c.Source))) << c.Source;
}

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    // A file that can't be opened gives a text of its own, so it isn't confused with an empty
    // file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    // ASSERT_TRUE returns from this helper, not from the test that called it, and needs a void
    // function. Opening with WriteOnly empties a file that is already there.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The variable's present value decides how the bytes are read: i := 0.0 before Read(i, 8) makes it
// take a float, and j := 0 a signed integer, -2. Read returns what there was, 2 of 10 asked for,
// and Write takes no more than the text holds, so 'abc' with 9 leaves a size of 3.
TEST(RuntimeClasses, MemoryStreams)
{
    // Writing at a position past the end extends the stream: one byte at 4 gives size 5. A Seek
    // before the start returns -1 and doesn't move, so 34-14 reads 3, 4, -1, 4. CopyFrom with 0
    // takes the source from its beginning, whatever its position, and with 3 copies from the
    // present position. A memory stream loads another one whole, but a string list reads from
    // where the stream stands.
    ExpectTableAfter(QStringLiteral("var m, s, n, i, j;\nm := TMemoryStream.Create;\n"), {
        {"m.Write('abc', 3); m.Position := 0; n := m.Read(s, 2);\n"
         "result := IntToStr(n) + s + IntToStr(m.Position) + IntToStr(m.Size)", "2ab23"},
        {"m.Write('abc', 3); m.Position := 1; s := ''; n := m.Read(s, 10); result := IntToStr(n) + s", "2bc"},
        {"m.Write('abc', 9); result := m.Size", "3"},
        {"i := -2; m.Write(i, 4); m.Write(258, 2); m.Position := 0; j := 0; m.Read(j, 4); i := 0; m.Read(i, 2);\n"
         "result := IntToStr(j) + '/' + IntToStr(i) + '/' + IntToStr(m.Size)", "-2/258/6"},
        {"m.Write(2.5, 8); m.Position := 0; i := 0.0; m.Read(i, 8); result := FloatToStr(i)", "2.5"},
        {"m.Write('hello', 5); result := IntToStr(m.Seek(-2, soFromEnd)) + IntToStr(m.Seek(1, soCurrent)) +\n"
         "  IntToStr(m.Seek(-9, soBeginning)) + IntToStr(m.Position)", "34-14"},
        {"m.Position := 4; m.Write('x', 1); m.Position := 0; m.Read(s, 5); result := IntToStr(m.Size) + IntToStr(Ord(s[1])) + s[5]", "50x"},
        {"m.Write('hello', 5); m.Size := 2; result := IntToStr(m.Position) + IntToStr(m.Size)", "22"},
        {"m.Write('hello', 5); m.Clear; result := IntToStr(m.Position) + IntToStr(m.Size)", "00"},
        {"m.Write('hello', 5); n := TMemoryStream.Create; n.Write('>', 1); n.CopyFrom(m, 0);\n"
         "n.Position := 0; n.Read(s, 9); result := s", ">hello"},
        {"m.Write('hello', 5); m.Position := 1; n := TMemoryStream.Create; n.CopyFrom(m, 3); n.Position := 0;\n"
         "n.Read(s, 9); result := s", "ell"},
        {"m.Write('hello', 5); m.Position := 3; n := TMemoryStream.Create; n.LoadFromStream(m); n.Position := 2;\n"
         "n.SaveToStream(m); m.Position := 0; m.Read(s, 20); result := IntToStr(n.Position) + s", "2hellohello"},
        {"i := TStringList.Create; i.Add('a'); i.Add('b'); m.Write('>', 1); i.SaveToStream(m); m.Position := 1;\n"
         "j := TStringList.Create; j.LoadFromStream(m); result := j.CommaText + IntToStr(m.Size)", "a,b7"},
        {"result := (m is TStream) and not (m is TStrings)", "True"},
    });
    // ReadBuffer and WriteBuffer turn a short transfer into an exception, where Read and Write
    // return the smaller count. Here three bytes are asked of a stream that holds two.
    EXPECT_EQ(QStringLiteral("EReadError: Stream read error|ab"),
              RunScript(QStringLiteral("var m, s;\nm := TMemoryStream.Create; m.Write('ab', 2); m.Position := 0; s := 'ab';\n"
                                       "try m.ReadBuffer(s, 3); except on E: EStreamError do result := E.ClassName + ': ' + E.Message; end;\n"
                                       "result := result + '|' + s;")));
    EXPECT_EQ(QStringLiteral("EWriteError: Stream write error"),
              Caught("TMemoryStream.Create.WriteBuffer('ab', 3)", "EWriteError"));
    EXPECT_EQ(QStringLiteral("EReadError: Stream read error"),
              Caught("TMemoryStream.Create.CopyFrom(TMemoryStream.Create, 2)", "EReadError"));
    EXPECT_EQ(QStringLiteral("EStreamError: Out of memory while expanding memory stream"),
              Caught("TMemoryStream.Create.Size := 1000000000000", "EStreamError"));
}

// Each test gets its own object and so its own empty folder, which is removed with the object.
// Path builds names for the C++ side; Run and Raised put the folder's path into the script, so
// both sides reach the same files.
class RuntimeFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }
    // The script with %1 standing for the folder.
    QString Run(const char* script) const { return RunScript(QString::fromUtf8(script).arg(Dir.path())); }
    QString Raised(const char* statement, const char* cls) const
    {
        return Caught(QString::fromUtf8(statement).arg(Dir.path()).toUtf8().constData(), cls);
    }
    QTemporaryDir Dir;
};

TEST_F(RuntimeFiles, FileStreamModes)
{
    // The steps share this file and build on each other: abcdef, then XYcdef, then XYcde!, then
    // new.
    WriteBytes(Path("old.txt"), "abcdef");
    // fmOpenWrite and fmOpenReadWrite write in place; nothing is cut off.
    EXPECT_EQ(QStringLiteral("2"), Run("var f;\nf := TFileStream.Create('%1/old.txt', fmOpenWrite or fmShareDenyWrite);\n"
                                       "result := f.Write('XY', 2); f.Free;"));
    EXPECT_EQ(QByteArray("XYcdef"), FileBytes(Path("old.txt")));
    // Reading and writing share one position: from 2 the Read gives cd, then the position is set
    // to 5 and the last byte is overwritten. The size stays 6, hence cd6.
    EXPECT_EQ(QStringLiteral("cd6"), Run("var f, s;\nf := TFileStream.Create('%1/old.txt', fmOpenReadWrite);\n"
                                         "f.Seek(2, soFromBeginning); f.Read(s, 2); f.Position := 5; f.Write('!', 1);\n"
                                         "result := s + IntToStr(f.Size); f.Free;"));
    EXPECT_EQ(QByteArray("XYcde!"), FileBytes(Path("old.txt")));
    // fmOpenRead writes nothing.
    EXPECT_EQ(QStringLiteral("0|XYcde!"), Run("var f, s;\nf := TFileStream.Create('%1/old.txt', fmOpenRead);\n"
                                              "result := IntToStr(f.Write('zz', 2)) + '|'; f.Read(s, 100); result := result + s;\n"
                                              "f.Free;"));
    EXPECT_EQ(QStringLiteral("EWriteError: Stream write error"),
              Raised("TFileStream.Create('%1/old.txt', fmOpenRead).WriteBuffer('z', 1)", "EStreamError"));
    // fmCreate makes a new file; the old one stays whole until the stream is freed.
    EXPECT_EQ(QStringLiteral("XYcde!|new"), Run("var f, g, s;\nf := TFileStream.Create('%1/old.txt', fmCreate);\n"
                                                "f.Write('new', 3);\ng := TFileStream.Create('%1/old.txt', fmOpenRead);\n"
                                                "g.Read(s, 100); g.Free; f.Free;\n"
                                                "g := TFileStream.Create('%1/old.txt', fmOpenRead); result := s + '|';\n"
                                                "g.Read(s, 100); result := result + s; g.Free;"));
    // An integer is written as bytes, so 65 in one byte is the letter A, and with BC the file has
    // 3 bytes.
    EXPECT_EQ(QStringLiteral("3"), Run("var f;\nf := TFileStream.Create('%1/made.bin', fmCreate or fmShareExclusive);\n"
                                       "f.Write(65, 1); f.Write('BC', 2); result := f.Size; f.Free;"));
    EXPECT_EQ(QByteArray("ABC"), FileBytes(Path("made.bin")));
    EXPECT_EQ(QStringLiteral("%1/made.bin").arg(Dir.path()),
              Run("var f;\nf := TFileStream.Create('%1/made.bin', fmOpenRead); result := f.FileName; f.Free;"));
}

TEST_F(RuntimeFiles, FileStreamErrorsAndFailedScripts)
{
    WriteBytes(Path("keep.txt"), "precious");
    EXPECT_TRUE(Raised("TFileStream.Create('%1/none.txt', fmOpenRead)", "EFOpenError")
                    .startsWith(QStringLiteral("EFOpenError: Cannot open file \"%1/none.txt\". ").arg(Dir.path())));
    EXPECT_TRUE(Raised("TFileStream.Create('%1/no/such/x.txt', fmCreate)", "EStreamError")
                    .startsWith(QStringLiteral("EFCreateError: Cannot create file \"%1/no/such/x.txt\". ").arg(Dir.path())));
    EXPECT_TRUE(Raised("TFileStream.Create('%1', fmOpenRead)", "EFOpenError").startsWith(QStringLiteral("EFOpenError: ")));
    EXPECT_TRUE(Raised("TFileStream.Create('%1', fmCreate)", "EFCreateError").startsWith(QStringLiteral("EFCreateError: ")));
    QFile::setPermissions(Path("keep.txt"), QFile::ReadOwner);
    if (!QFileInfo(Path("keep.txt")).isWritable())   // root may write anyway
        EXPECT_TRUE(Raised("TFileStream.Create('%1/keep.txt', fmCreate)", "EFCreateError").startsWith(QStringLiteral("EFCreateError: ")));
    // Write permission comes back before the next script, whose failure must be the StrToInt and
    // not the opening of the file.
    QFile::setPermissions(Path("keep.txt"), QFile::ReadOwner | QFile::WriteOwner);
    // A script that fails before freeing its fmCreate stream leaves the old file as it was, and no
    // temporary file behind.
    EXPECT_TRUE(Run("var f;\nf := TFileStream.Create('%1/keep.txt', fmCreate);\nf.Write('garbage', 7);\n"
                    "StrToInt('x');\nf.Free;").startsWith(QStringLiteral("error: ")));
    EXPECT_EQ(QByteArray("precious"), FileBytes(Path("keep.txt")));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    EXPECT_EQ(QStringList{QStringLiteral("keep.txt")}, QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(RuntimeFiles, MemoryStreamFiles)
{
    // The length is given because the zero byte would otherwise end the text after a.
    WriteBytes(Path("in.bin"), QByteArray("a\0b", 3));
    // After the write the position is 4 and saving doesn't move it, so Position - 1 gives 3.
    // SaveToFile writes the stream from its start, four bytes, whatever the position.
    EXPECT_EQ(QStringLiteral("3"), Run("var m;\nm := TMemoryStream.Create; m.LoadFromFile('%1/in.bin'); m.Position := 3;\n"
                                       "m.Write('c', 1); m.SaveToFile('%1/out.bin'); result := m.Position - 1; m.Free;"));
    EXPECT_EQ(QByteArray("a\0bc", 4), FileBytes(Path("out.bin")));
    EXPECT_TRUE(Raised("TMemoryStream.Create.LoadFromFile('%1/none.bin')", "EFOpenError").startsWith(QStringLiteral("EFOpenError: Cannot open file")));
    EXPECT_TRUE(Raised("TMemoryStream.Create.SaveToFile('%1/no/out.bin')", "EFCreateError").startsWith(QStringLiteral("EFCreateError: Cannot create file")));
}

TEST(RuntimeClasses, Lists)
{
    // IndexOf finds the first equal entry: for a, b, a the answers are count 3, b at 1 and a at 0.
    // The integer 1 and the text '1' are different entries. Move(0, 2) turns 1, 2, 3 into 2, 3, 1,
    // and after Delete(0) the list reads 3, 1. Remove gives the old index or -1, Extract the entry
    // or nil.
    ExpectTableAfter(QStringLiteral("var l, a, b;\nl := TList.Create;\na := TStringList.Create; b := TStringList.Create;\n"), {
        {"l.Add(a); l.Add(b); l.Add(a); result := IntToStr(l.Count) + IntToStr(l.IndexOf(b)) + IntToStr(l.IndexOf(a))", "310"},
        {"l.Add(a); result := IntToStr(l.IndexOf(b)) + IntToStr(l.Remove(b)) + IntToStr(l.Remove(a)) + IntToStr(l.Count)", "-1-100"},
        {"l.Add(1); l.Add('1'); result := IntToStr(l.IndexOf('1')) + IntToStr(l.IndexOf(1))", "10"},
        {"l.Add(a); l.Insert(0, b); l.Insert(2, nil); result := (l[0] = b) and (l.Items[1] = a) and (l.Last = nil)", "True"},
        {"l.Add(a); l.Add(nil); l.Add(b); l.Add(nil); l.Pack; result := IntToStr(l.Count) + BoolToStr(l.First = a, True)", "2True"},
        {"l.Add(a); l.Add(b); l.Exchange(0, 1); result := (l[0] = b) and (l[1] = a)", "True"},
        {"l.Add(1); l.Add(2); l.Add(3); l.Move(0, 2); l.Delete(0); result := IntToStr(l[0]) + IntToStr(l[1])", "31"},
        {"l.Add(a); result := (l.Extract(a) = a) and (l.Extract(a) = nil) and (l.Count = 0)", "True"},
        {"l.Count := 2; result := (l[1] = nil) and (l.Capacity >= 2)", "True"},
        {"l.Add(a); l[0] := b; l.Clear; result := l.Count", "0"},
    });
    EXPECT_EQ(QStringLiteral("EListError: List index out of bounds (5)"), Caught("TList.Create.Items[5]", "EListError"));
    // On an empty list First asks for index 0 and Last for Count - 1, so the messages name 0 and
    // -1.
    EXPECT_EQ(QStringLiteral("EListError: List index out of bounds (0)"), Caught("TList.Create.First", "EListError"));
    EXPECT_EQ(QStringLiteral("EListError: List index out of bounds (-1)"), Caught("TList.Create.Last", "EListError"));
    EXPECT_EQ(QStringLiteral("EListError: List index out of bounds (2)"), Caught("TList.Create.Insert(2, nil)", "EListError"));
    EXPECT_EQ(QStringLiteral("EListError: List count out of bounds (-1)"), Caught("TList.Create.Count := -1", "EListError"));
    EXPECT_EQ(QStringLiteral("EListError: List capacity out of bounds (-1)"), Caught("TList.Create.Capacity := -1", "EListError"));
}

TEST(RuntimeClasses, Collections)
{
    // An item's ID is given once, 0 for a and 1 for b, and stays with it; Index is its present
    // place. After b.Index := 0 the ID at place 0 is 1, and a new item takes the next ID, 2,
    // wherever it is inserted. The collection owns its items: Delete, Clear and Free on it free
    // them, so a later use of a or b fails, and freeing an item takes it out of the collection.
    ExpectTableAfter(QStringLiteral("var c, a, b;\nc := TCollection.Create(TCollectionItem);\na := c.Add; b := c.Add;\n"), {
        {"b.Index := 0; result := IntToStr(c.Count) + IntToStr(a.Index) + IntToStr(c.Items[0].ID) + IntToStr(c[1].ID)", "2110"},
        {"result := (a.Collection = c) and (c.FindItemID(1) = b) and (c.FindItemID(7) = nil) and (a.DisplayName = 'TCollectionItem')", "True"},
        {"c.Insert(1); result := IntToStr(c.Count) + IntToStr(b.Index) + IntToStr(c[1].ID)", "322"},
        {"a.Free; result := IntToStr(c.Count) + IntToStr(b.Index)", "10"},
        {"c.BeginUpdate; c.Add; c.EndUpdate; c.EndUpdate; result := c.Count", "3"},
        {"c.Delete(0); result := a.Index", "error: The object was freed"},
        {"c.Clear; result := IntToStr(c.Count) + IntToStr(b.ID)", "error: The object was freed"},
        {"c.Free; result := a.Index", "error: The object was freed"},
    });
    EXPECT_EQ(QStringLiteral("EConvertError: Invalid class typecast: an item class is needed"),
              Caught("TCollection.Create(TStringList)", "EConvertError"));
    EXPECT_EQ(QStringLiteral("EListError: List index out of bounds (3)"),
              Caught("TCollection.Create(TCollectionItem).Items[3]", "EListError"));
    EXPECT_EQ(QStringLiteral("EConvertError: Invalid class typecast: an item is needed"),
              RunScript(QStringLiteral("var c;\nc := TCollection.Create(TCollectionItem); c.Add;\n"
                                       "try c[0] := nil; except on E: Exception do result := E.ClassName + ': ' + E.Message; end;")));
}

TEST(RuntimeFileCtrl, SelectDirectoryAnsweredByTheTestService)
{
    TScriptedFileDialogs dialogs;
    TFileDialogsScope scope(&dialogs);
    // The first call gets a folder, the second a cancel, which returns False and leaves d as it
    // was. The value of d is also the starting folder, so the second request begins at the first
    // choice.
    dialogs.Choose(QStringLiteral("/chosen/folder"));
    dialogs.Cancel();
    const QString script = QStringLiteral(
        "var d;\nd := '/start';\nresult := BoolToStr(SelectDirectory('Pick a folder', '/', d), True) + ' ' + d;\n"
        "result := result + ' ' + BoolToStr(FileCtrl.SelectDirectory('Again', '/root', d), True) + ' ' + d;");
    EXPECT_EQ(QStringLiteral("True /chosen/folder False /chosen/folder"), RunScript(script));
    ASSERT_EQ(2u, dialogs.FolderRequests.size());
    EXPECT_EQ(QStringLiteral("Pick a folder"), dialogs.FolderRequests[0].Caption);
    EXPECT_EQ(QStringLiteral("/"), dialogs.FolderRequests[0].Root);
    EXPECT_EQ(QStringLiteral("/start"), dialogs.FolderRequests[0].Folder);
    EXPECT_EQ(QStringLiteral("/root"), dialogs.FolderRequests[1].Root);
    EXPECT_EQ(QStringLiteral("/chosen/folder"), dialogs.FolderRequests[1].Folder);
}

// Runs the tests with the program's format settings changed and puts them back afterwards.
class RuntimeFormatSettings : public ::testing::Test {
protected:
    // The settings belong to the whole program, so a test that left them changed would alter the
    // date texts other tests expect. TearDown also runs after a failed assertion.
    void SetUp() override { FSaved = GetFormatSettings(); }
    void TearDown() override { SetFormatSettings(FSaved); }
    TFormatSettings FSaved;
};

TEST_F(RuntimeFormatSettings, DateTextsFollowTheNamesAndFormats)
{
    TFormatSettings fs = FSaved;
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd d. mmmm yyyy");
    fs.LongTimeFormat = QStringLiteral("hh.nn.ss");
    // Month names count from 0 with January first, so 2 is March; day names start with Sunday, so
    // 4 is Thursday.
    fs.ShortMonthNames[2] = QStringLiteral("Mrz");
    fs.LongMonthNames[2] = QStringLiteral("M\u00e4rz");
    fs.ShortDayNames[4] = QStringLiteral("Do");
    fs.LongDayNames[4] = QStringLiteral("Donnerstag");
    SetFormatSettings(fs);
    const QString at = QStringLiteral("EncodeDate(2021, 3, 4) + EncodeTime(17, 5, 9, 0)");
    // The slash in the short format prints as the point set above. A year of two digits is
    // completed, 99 to 1999 and 21 to 2021. The last row reads a time with colons even though
    // LongTimeFormat writes points.
    const TCase table[] = {
        {"DateToStr(AT)", "04.03.2021"},
        {"DateTimeToStr(AT)", "04.03.2021 17.05.09"},
        {"TimeToStr(AT)", "17.05.09"},
        {"FormatDateTime('dddddd', AT)", "Donnerstag 4. M\u00e4rz 2021"},
        {"FormatDateTime('ddd dd mmm', AT)", "Do 04 Mrz"},
        {"DateToStr(StrToDate('4.3.2021'))", "04.03.2021"},
        {"DateToStr(StrToDate('04.03.99'))", "04.03.1999"},
        {"DateToStr(StrToDate('04.03.21'))", "04.03.2021"},
        {"DateTimeToStr(StrToDateTime('4.3.2021 17:05:09'))", "04.03.2021 17.05.09"},
    };
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunScript(QString::fromUtf8(c.Source).replace(QStringLiteral("AT"), at))) << c.Source;
    EXPECT_EQ(QStringLiteral("EConvertError: '2021-03-04' is not a valid date"), Caught("StrToDate('2021-03-04')", "EConvertError"));
}

TEST_F(RuntimeFormatSettings, StrToDateReadsInTheOrderOfTheShortDateFormat)
{
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    // A text without a year gets the current one, so the expected texts are built from today's
    // date.
    const QString thisYear = QString::number(year);
    // The format gives the order of the parts: 3-4-2021 under m/d/yy is 4 March, and so is 4-3
    // under d/m/yyyy. Blanks around the numbers and one separator at the end are accepted. Another
    // separator, a year of five digits, an added time or an impossible day makes the text invalid.
    const struct {
        const char* Format;
        const char* Text;
        QString Expected;   // yyyy-mm-dd hh:nn:ss, or the error
    } table[] = {
        {"yyyy/mm/dd", "2021-03-04", "2021-03-04 00:00:00"},
        {"yyyy/mm/dd", " 2021 - 3 - 4 ", "2021-03-04 00:00:00"},
        {"yyyy/mm/dd", "2021-3-4-", "2021-03-04 00:00:00"},
        {"yyyy/mm/dd", "3-4", thisYear + "-03-04 00:00:00"},
        {"m/d/yy", "3-4-2021", "2021-03-04 00:00:00"},
        {"m/d/yy", "3-4", thisYear + "-03-04 00:00:00"},
        {"d/m/yyyy", "4-3", thisYear + "-03-04 00:00:00"},
        {"yyyy/mm/dd", "2021-02-29", "error"},
        {"yyyy/mm/dd", "2021-03-04 10:00", "error"},
        {"yyyy/mm/dd", "2021-03", "error"},
        {"yyyy/mm/dd", "2021/03/04", "error"},
        {"yyyy/mm/dd", "", "error"},
        {"yyyy/mm/dd", "20210-03-04", "error"},
    };
    for (const auto& c : table) {
        // Starts again from the saved settings, so nothing carries over from the row before.
        TFormatSettings fs = FSaved;
        fs.ShortDateFormat = QString::fromLatin1(c.Format);
        fs.DateSeparator = QLatin1Char('-');
        SetFormatSettings(fs);
        const QString got = RunScript(QStringLiteral("try\n  result := FormatDateTime('yyyy-mm-dd hh:nn:ss', StrToDate('%1'));\n"
                                                     "except\n  result := 'error';\nend;").arg(QString::fromLatin1(c.Text)));
        EXPECT_EQ(c.Expected, got) << c.Format << " " << c.Text;
        // TryStrToDate reads the same way and leaves its variable alone when the text is no date.
        const QString tried = RunScript(QStringLiteral("var d;\nd := 'kept';\nif TryStrToDate('%1', d) then "
                                                       "result := FormatDateTime('yyyy-mm-dd hh:nn:ss', d) else result := 'error ' + d;")
                                            .arg(QString::fromLatin1(c.Text)));
        // For a refused text the script adds d, which still holds kept; otherwise both routines
        // must give the same date.
        EXPECT_EQ(c.Expected == QLatin1String("error") ? QStringLiteral("error kept") : c.Expected, tried) << c.Format << " " << c.Text;
    }
}

TEST_F(RuntimeFormatSettings, StrToDateTimeTakesADateATimeOrBoth)
{
    // A time alone lies on day 0, 30 December 1899, and a single number is the hour. The am or pm
    // mark may stand on either side of the time: am 12:30 is 00:30 and 1:05 PM is 13:05, but 13:05
    // PM is refused. Nothing may be left over, so a closing colon or an x makes the text invalid.
    const TCase table[] = {
        {"2021-03-04 17:05", "2021-03-04 17:05:00.000"},
        {"2021-03-04 17:05:09.045", "2021-03-04 17:05:09.045"},
        {"2021-03-04 1:05 PM", "2021-03-04 13:05:00.000"},
        {"2021-03-04 am 12:30", "2021-03-04 00:30:00.000"},
        {"2021-03-04", "2021-03-04 00:00:00.000"},
        {"1899-12-29 06:00", "1899-12-29 06:00:00.000"},
        {"17:05", "1899-12-30 17:05:00.000"},
        {"9", "1899-12-30 09:00:00.000"},
        {"2021-03-04 13:05 PM", "error"},
        {"2021-03-04 24:00", "error"},
        {"2021-03-04 17:05 x", "error"},
        {"17:", "error"},
    };
    for (const TCase& c : table)
        EXPECT_EQ(QString::fromUtf8(c.Expected),
                  RunScript(QStringLiteral("try\n  result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', StrToDateTime('%1'));\n"
                                           "except\n  result := 'error';\nend;").arg(QString::fromUtf8(c.Source))))
            << c.Source;
}

TEST(RuntimeLibraries, UsesResolvesTheLibrariesAndNamesMissingOnes)
{
    EXPECT_EQ(QStringLiteral("3"), RunScript(QStringLiteral("uses System, SysUtils, StrUtils, DateUtils, FileCtrl, Math, Classes, Dialogs;\n"
                                                        "result := Math.Max(1, 3);")));
    // These names are no installed libraries, so the uses clause fails before result is set, and
    // the message quotes the name.
    for (const char* name : {"Forms", "Graphics", "Controls", "Printers", "DB"})
        EXPECT_EQ(QStringLiteral("error: Library or script file not found: '%1'").arg(QString::fromLatin1(name)),
                  RunScript(QStringLiteral("uses %1;\nresult := 1;").arg(QString::fromLatin1(name))));
}

TEST(RuntimeMasks, MatchAsFileNameMasksIgnoringCase)
{
    ExpectTable({
        {"MatchesMask('Photo.JPG', '*.jpg')", "True"},
        {"MatchesMask('photo.jpeg', '*.jpg')", "False"},
        {"MatchesMask('photo.jpg.bak', '*.jpg')", "False"},
        {"MatchesMask('x.tar.gz', '*.gz')", "True"},
        {"MatchesMask('', '*')", "True"},
        {"MatchesMask('', '?')", "False"},
        {"MatchesMask('readme', '*.*')", "False"},
        {"MatchesMask('aXbXc', '*X*c')", "True"},
        {"MatchesMask('aaa', 'a*a*a')", "True"},
        {"MatchesMask('aa', 'a*a*a')", "False"},
        {"MatchesMask('a1.txt', '?[0-9].txt')", "True"},
        {"MatchesMask('ab.txt', '?[0-9].txt')", "False"},
        {"MatchesMask('ab.txt', '?[!0-9].txt')", "True"},
        {"MatchesMask('B.png', '[a-c].png')", "True"},
        {"MatchesMask('x.png', '[abc].png')", "False"},
        {"MatchesMask('-', '[a-]')", "True"},
        {"uses Masks; var m: TMask; begin m := TMask.Create('img_??.*');\n"
         "result := IntToStr(Ord(m.Matches('IMG_01.tif'))) + IntToStr(Ord(m.Matches('img_1.tif'))); m.Free; end.",
         "10"},
        {"try MatchesMask('a', '[abc'); result := 'none'; except on E: Exception do result := E.ClassName + ': ' + E.Message; end;",
         "EMaskException: '[abc' is an invalid mask"},
    });
}

TEST(RuntimeXml, DocumentsReadWalkChangeAndWriteBack)
{
    // ChildNodes leaves out the XML comment, so the loop sees the two items alone. It takes a
    // number or a name; a name gives the first match, apple, or nil, whose comparison adds the
    // final 1. On writing, & in an attribute and < in a text are escaped while > stays, and the
    // child element is indented by two blanks.
    ExpectTable({
        {"uses XMLDoc, XMLIntf; var d: IXMLDocument; r: IXMLNode; i: Integer; s: String;\n"
         "begin d := LoadXMLData('<list kind=\"fruit\"><item n=\"1\">apple</item><!-- c --><item n=\"2\">pear</item></list>');\n"
         "r := d.DocumentElement; s := r.NodeName + ':' + r.Attributes['kind'];\n"
         "for i := 0 to r.ChildNodes.Count - 1 do s := s + ' ' + r.ChildNodes[i].Attributes['n'] + '=' + r.ChildNodes[i].Text;\n"
         "result := s + ' ' + r.ChildNodes['item'].Text + ' ' + IntToStr(Ord(r.ChildNodes['none'] = nil)); end.",
         "list:fruit 1=apple 2=pear apple 1"},
        {"var d: IXMLDocument; n: IXMLNode;\n"
         "begin d := NewXMLDocument; n := d.AddChild('root'); n.Attributes['v'] := '1 & 2';\n"
         "n.AddChild('leaf').Text := '<x>'; result := d.DocumentElement.ChildNodes[0].Text + '|' + n.XML; end.",
         "<x>|<root v=\"1 &amp; 2\">\n  <leaf>&lt;x></leaf>\n</root>\n"},
        {"try LoadXMLData('<a><b></a>'); result := 'none'; except on E: Exception do result := E.ClassName; end;",
         "EDOMParseError"},
        {"var d: IXMLDocument; begin d := LoadXMLData('<a/>'); try d.AddChild('b'); except result := 'one root'; end; end.",
         "one root"},
    });
}

TEST_F(RuntimeFiles, XmlDocumentsFromAndToFiles)
{
    const QString file = Path("doc.xml");
    EXPECT_EQ(RunScript(QStringLiteral("var d: IXMLDocument; begin d := NewXMLDocument; d.AddChild('top').Text := 'caf\u00e9';\n"
                                       "d.SaveToFile('%1'); result := LoadXMLDocument('%1').DocumentElement.Text; end.")
                            .arg(file)),
              QStringLiteral("caf\u00e9"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read outside the script to see the bytes themselves: the accented letter takes
    // two, c3 a9, so the text is UTF-8 as the declaration says.
    EXPECT_TRUE(f.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<top>caf\xc3\xa9</top>"));
}

TEST(RuntimeLibraries, WithoutFilesTheFileRoutinesAreNotDeclared)
{
    for (const char* call : {"DeleteFile('x')", "RenameFile('a', 'b')", "ForceDirectories('d')", "Sleep(1000)",
                             "TStringList.Create.SaveToFile('x')", "TFileStream.Create('x', fmCreate)",
                             "TMemoryStream.Create.SaveToFile('x')"}) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s, TRuntimeAccess::NoFiles);
        s.SetSourceText(QString::fromLatin1(call) + u';');
        // With file access, DeleteFile on an absent file merely returns False, so an exception
        // here shows that the routine isn't known to the script at all.
        EXPECT_THROW(s.Execute(), EScriptError) << call;
    }
}

}  // namespace
}  // namespace brs::script::test
