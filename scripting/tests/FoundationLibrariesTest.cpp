// The foundation's script libraries (omPublic, XOM, PublicTypes, uPeriods, uPublic) on the program's
// scripter: what they register against the hand-made table, each routine against its C++ answer, the
// by-reference arguments, the program's globals and objects, events from the program into scripts, the
// object model's errors in except blocks, and what a script may not take from the program.
#include "FoundationLibrariesTable.h"
#include "RegistrationTable.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/uPublic_listview.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/helpers/omPublic_Date.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/helpers/omPublic_canvas.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/gui/omPublic_controls.h"
#include "foundation/objects/XOM.h"
#include "foundation/planning/uPeriods.h"
#include "foundation/settings/omPublic.h"
#include "setup/SharedPictures.h"
#include "setup/uPublic.h"
#include "foundation/system/VolumeInfo.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/Graphics.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUrl>
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardItem>

#include <chrono>
#include <map>
#include <thread>
#include <set>

namespace brs::script::test {
namespace {

// Runs short Pascal scripts on a TkvScripter and compares the text they give back with the C++
// routine's own answer, a literal, or the state the program is left in. A script that fails gives
// a text starting with "error:", so refusals are checked the same way as results. The fixture
// supplies a scratch folder and scripted dialogs, so that no test waits for a user. The event
// tests go the other way: a script first assigns its routines to a program object's events, C++
// then triggers them, and the script's global text, read back with ExecuteSubroutine, shows what
// arrived. Globals such as resolvers, openers and shared lists outlive a test, so a test that
// replaces one must put it back.
QString RunScript(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source); }

// A script object that stands for a widget (the form scripter's controls do this in the program).
class TViewStandInForWidgets : public TPersistent {
    BRS_CLASS(TViewStandInForWidgets, TPersistent)
public:
    // Not owned: it points at a widget of the test and is read by the resolver the test installs,
    // so the widget must live as long as that resolver is in place.
    QWidget* Widget = nullptr;
};
BRS_PUBLISHED(TViewStandInForWidgets)

class FoundationLibraries : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to paths built
    // on a folder that was never made.
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    // The folder goes with its content when the fixture is destroyed, so tests need not delete the
    // files they make.
    QTemporaryDir Temp;
    // Must stay declared before Scope, which takes its address: members are built in this order
    // and destroyed in reverse, so the scope ends while the dialogs object still exists.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
    // The same order rule holds here as for the message dialogs: the object first, then the scope
    // that points at it.
    TScriptedFileDialogs Files;
    TFileDialogsScope FilesScope{&Files};
};

// ---- The registration table --------------------------------------------------------------------------

// Members the scripter itself adds to classes of these libraries (not part of a library's table), and
// members beyond the Part's lists: the event properties scripts set handlers through.
const std::set<QString> NotInTable = {QStringLiteral("TXOMClass.Create"), QStringLiteral("TXOMClass.Sort"),
                                      QStringLiteral("TXOMObject.OnValidate"), QStringLiteral("TCollectionListView.OnFileReceived"),
                                      QStringLiteral("TCollectionListView.OnHotSpotClick"),
                                      QStringLiteral("TCollectionListView.OnHotSpotInfoTip")};

// Besides the table, this checks two things the table cannot express: the exact C++ signature
// behind each event type and the order in which the libraries are added.
TEST_F(FoundationLibraries, RegistrationEqualsTheTableBothWays)
{
    TkvScripter s;
    // The helper returns the event adapter names it met, and the loop after it asks that each of
    // them has a known signature.
    const std::set<QString> adapters =
        ExpectRegistrationEqualsTable(s, FoundationLibrariesTable, {"omPublic", "XOM", "PublicTypes", "uPeriods", "uPublic"}, NotInTable);
    for (const QString& a : adapters) EXPECT_TRUE(TatEventAdapters::SignatureOf(a).has_value()) << a.toStdString();
    // Adapters by signature: the argument kinds of each event type.
    const std::pair<const char*, std::type_index> signatures[] = {
        {"TObjectValidator", typeid(bool(TOMProp*, QString&))},
        {"TCallback", typeid(void())}, {"TPublishedMethod", typeid(void())}, {"TObjectEvent", typeid(void())},
        {"TNotifyCallBack", typeid(void(TPlugInChange))},
        {"TXOMNotifyEvent", typeid(void(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent))},
        {"TRIEvent", typeid(void(TPersistent*, TXOMEvent, const QString&))},
        {"TClassEvent", typeid(void(TPersistent*))},
        {"TNotifyTextEvent", typeid(void(TPersistent*, const QString&, bool&))},
        {"TNotifyEvent2", typeid(void(TPersistent*, TPersistent*))},
        {"TNotifyHandledEvent", typeid(void(TPersistent*, bool&))},
        {"TNotifyHandledEvent2", typeid(void(TPersistent*, TPersistent*, bool&))},
        {"TFileReceived", typeid(void(const QString&, bool&))},
        {"TMyHotSpotEvent", typeid(void(QObject*, TLVHotSpot*, const QModelIndex&, int, int))},
        {"TMyInfoTipEvent", typeid(void(QObject*, TLVHotSpot*, const QModelIndex&, QString&))},
    };
    // The types are compared as whole function types, so a by-reference argument counts:
    // void(TPersistent*, bool&) is a different type from void(TPersistent*, bool), and a handler
    // that lost its reference would fail here.
    for (const auto& [name, sig] : signatures) {
        const auto got = TatEventAdapters::SignatureOf(QString::fromLatin1(name));
        // Must be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_TRUE(*got == sig) << name;
    }
    // The libraries come in the scripter's order.
    QStringList order;
    // Other libraries of the scripter are skipped, so only the relative order of these five is
    // fixed; a library added between two of them does not break the test.
    for (const auto& l : s.Libraries())
        if (QStringList{"omPublic", "XOM", "PublicTypes", "uPeriods", "uPublic"}.contains(l->Name())) order << l->Name();
    EXPECT_EQ(order, (QStringList{"omPublic", "XOM", "PublicTypes", "uPeriods", "uPublic"}));
}

// ---- Routines against their C++ answers ----------------------------------------------------------------

TEST_F(FoundationLibraries, EachRoutineGivesTheHelpersAnswer)
{
    // One scripter serves all the cases, so a case that left state behind would show up in the
    // ones after it.
    TkvScripter s;
    const QString file = Temp.filePath(QStringLiteral("note.txt"));
    {
        // The inner block closes the file, which puts its bytes on disk before the size, stamp and
        // content cases read it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Without the Text flag the bytes are written as they stand: "first" and a return are 6,
        // "second" and a return are 7, which gives the 13 that the SizeOfFile case expects.
        f.write("first\rsecond\r");
    }
    // February of a leap year, so LastDayOfMonth must answer 29; the time part of 15:30 shows how
    // each date routine treats a moment that is not midnight.
    const TDateTime day = EncodeDate(2024, 2, 14) + EncodeTime(15, 30, 0, 0);
    // The same moment as day, written as script source, so both sides work from equal input.
    const QString d = QStringLiteral("EncodeDate(2024, 2, 14) + EncodeTime(15, 30, 0, 0)");
    // Written from C++ and read by a script case whose default is 'none', so the expected 'stored'
    // can come only from this entry.
    WriteToRegistry(QStringLiteral("ScriptTest"), QStringLiteral("Kept"), Variant(QStringLiteral("stored")));
    // The expected values are computed while this array is built, before a script has run. Where
    // the answer is easy to work out it is a literal instead: 3723004 ms is 3600000 + 120000 +
    // 3000 + 4, hence "1 2 3 4"; 1.5 days is 1 day, 12 hours and 0 minutes; and the second 'bc' in
    // 'abcabc' starts at offset 4 counted from 0, hence "4True".
    const struct {
        QString Script;
        Variant Expected;
    } cases[] = {
        {"GetStartButton", Variant(static_cast<int>(GetStartButton()))},
        {"GetDefaultBrowser", Variant(GetDefaultBrowser())},
        {"GetOSUserName", Variant(GetOSUserName())},
        {"WindowsTempDir", Variant(WindowsTempDir())},
        {"WindowsDir", Variant(WindowsDir())},
        {"WindowsSystemDir", Variant(WindowsSystemDir())},
        {"WindowsMyPicturesDir", Variant(WindowsMyPicturesDir())},
        {"WindowsSendToDir", Variant(WindowsSendToDir())},
        {"WindowsMyDocumentsDir", Variant(WindowsMyDocumentsDir())},
        {"WindowsDesktopDir", Variant(WindowsDesktopDir())},
        {"GetApplicationCode", Variant(GetApplicationCode())},
        {"GetCompany", Variant(GetCompany())},
        {"GetLocalMachineName", Variant(GetLocalMachineName())},
        {"Length(NewGUID)", Variant(38)},
        {"HTMLColorToColor('#102030')", Variant(static_cast<int>(HTMLColorToColor(QStringLiteral("#102030"))))},
        {"ColorInvert(255)", Variant(static_cast<int>(ColorInvert(TColor(255))))},
        {"ColorFromSysColor(ColorOff)", Variant(static_cast<int>(ColorFromSysColor(clBtnFace)))},
        {"SizeOfFile('" + file + "')", Variant(13LL)},
        {"LastDayOfMonth(" + d + ")", Variant(29)},
        {"WeekNumberOfDate(" + d + ")", Variant(WeekNumberOfDate(day))},
        {"DateTimeToMs(EncodeTime(0, 0, 1, 5))", Variant(1005)},
        {"ColorToHTMLColor(255)", Variant(ColorToHTMLColor(TColor(255)))},
        {"FileStamp('" + file + "') > 0", Variant(true)},
        {"FileStampGMT('" + file + "') = FileStamp('" + file + "')", Variant(true)},
        {"IsValidFileName('a?b')", Variant(IsValidFileName(QStringLiteral("a?b")))},
        {"SafeTime(" + d + ")", Variant(SafeTime(day))},
        {"BeginOfWeek(" + d + ")", Variant(BeginOfWeek(day))},
        {"EndOfWeek(" + d + ")", Variant(EndOfWeek(day))},
        {"BeginOfMonth(" + d + ")", Variant(BeginOfMonth(day))},
        {"EndOfMonth(" + d + ")", Variant(EndOfMonth(day))},
        {"BeginOfYear(" + d + ")", Variant(BeginOfYear(day))},
        {"EndOfYear(" + d + ")", Variant(EndOfYear(day))},
        {"GetLongFilename('" + file + "')", Variant(GetLongFilename(file))},
        {"MsToDateTime(3600000)", Variant(MsToDateTime(3600000))},
        {"LoadFileAsString('" + file + "')", Variant(QStringLiteral("first\rsecond\r"))},
        {"Val(42)", Variant(42)},
        {"Escape('a b%')", Variant(Escape(QStringLiteral("a b%")))},
        {"UnEscape('a%20b')", Variant(QStringLiteral("a b"))},
        {"FileMimeType('" + file + "')", Variant(FileMimeType(file))},
        {"StrAsDate('20240214')", Variant(StrAsDate(QStringLiteral("20240214")))},
        {"RoundPercent(12.5)", Variant(RoundPercent(12.5))},
        {"BuildValidFileName('a:b')", Variant(BuildValidFileName(QStringLiteral("a:b")))},
        {"ColorMinus($808080, $101010)", Variant(static_cast<int>(ColorMinus(TColor(0x808080), TColor(0x101010))))},
        {"ColorAdd($808080, $101010)", Variant(static_cast<int>(ColorAdd(TColor(0x808080), TColor(0x101010))))},
        {"ColorGray($2040C0, gctAverage)", Variant(static_cast<int>(ColorGray(TColor(0x2040C0), 1)))},
        {"TimeStringToMs('1:02:03', '')", Variant(TimeStringToMs(QStringLiteral("1:02:03"), QString()))},
        {"CompareInt(3, 7)", Variant(CompareInt(3, 7))},
        {"DateOfWeekNumber(2024, 7)", Variant(DateOfWeekNumber(2024, 7))},
        {"Nvl(Null, 'x')", Variant(QStringLiteral("x"))},
        {"RemoveLeadingChars('00012', '0')", Variant(QStringLiteral("12"))},
        {"IsValidNumberString('1F', True)", Variant(IsValidNumberString(QStringLiteral("1F"), true))},
        {"l := TStringList.Create; n := Tokenize('a;b;c', ';', l); result := IntToStr(n) + l[2]", Variant(QStringLiteral("3c"))},
        {"RangedInteger(12, 0, 10)", Variant(RangedInteger(12, 0, 10))},
        {"MsToTimeString(3723000, 3, ':')", Variant(MsToTimeString(3723000, 3, QStringLiteral(":")))},
        {"n := TStringList.Create; n.Add('$who'); v := TStringList.Create; v.Add('me'); result := ParseVars('hi $who', n, v)",
         Variant(QStringLiteral("hi me"))},
        {"ReadFromRegistry('ScriptTest', 'Kept', 'none')", Variant(QStringLiteral("stored"))},
        {"FormatToProperCSV('a,b', ',', '\"')", Variant(FormatToProperCSV(QStringLiteral("a,b"), QLatin1Char(','), QLatin1Char('"')))},
        {"GetSizeString(2048, 0, True)", Variant(GetSizeString(2048, 0, true))},
        {"UniqueFileName('" + file + "', 0, '(', ')')", Variant(UniqueFileName(file, 0, QStringLiteral("("), QStringLiteral(")")))},
        {"GetDurationString(1.5, 15, True, False)", Variant(GetDurationString(1.5, 15, true, false))},
        {"GetDateTimeString(1.5, 15, True, True)", Variant(GetDateTimeString(1.5, 15, true, true))},
        {"ShortStringStyle('abcdefgh', 4, True, '..')", Variant(ShortStringStyle(QStringLiteral("abcdefgh"), 4, true, QStringLiteral("..")))},
        {"AddLeadingChars('7', '0', 3, False)", Variant(QStringLiteral("007"))},
        {"MsToTimeValues(3723004, h, m, sec, ms); result := Format('%d %d %d %d', [h, m, sec, ms])", Variant(QStringLiteral("1 2 3 4"))},
        {"GetDuration(1.5, dd, h, m, sec, ms); result := Format('%d %d %d', [dd, h, m])", Variant(QStringLiteral("1 12 0"))},
        {"st := TMemoryStream.Create; WriteLine(st, 'one'); WriteLine(st, 'two'); st.Position := 0; result := ReadLine(st) + '/' + ReadLine(st)",
         Variant(QStringLiteral("one/two"))},
        {"st := TMemoryStream.Create; WriteLine(st, 'xx needle'); st.Position := 0; result := SeekInFile(st, 'needle')", Variant(true)},
        {"st := TMemoryStream.Create; WriteLine(st, 'abcabc'); p := 0; f := FindStringInStream(st, 'bc', p, 0, False, 2); "
         "result := IntToStr(p) + BoolToStr(f, True)",
         Variant(QStringLiteral("4True"))},
        {"CrLf + CrLf2", Variant(QStringLiteral("\r\n\r\n\r\n"))},
        {"heap.ClassName", Variant(QStringLiteral("THeapStatus"))},
        // uPublic
        {"FileVersion", Variant(FileVersion())},
        {"SplashIsVisible", Variant(false)},
        {"LoadResourceString('NOSUCH', False)", Variant(QString())},
        {"GetMediumType('/')", Variant(static_cast<int>(GetMediumType(QStringLiteral("/"))))},
        {"l := TStringList.Create; EnumSubDirs('" + Temp.path() + "', 0, l, False); result := l.Count", Variant(0)},
        {"l := TStringList.Create; f := SearchFolder('" + Temp.path() + "', '*.txt', 0, l, False, 10); result := IntToStr(l.Count) + BoolToStr(f, True)",
         Variant(QStringLiteral("1True"))},
    };
    for (const auto& c : cases) {
        // A case that holds "result :=" is taken as a list of statements and wrapped in a program
        // that declares its variables; another is an expression and only gets the assignment put
        // in front, so Val(42) runs as "result := Val(42)". A new case that needs a variable not
        // in the var list must have it added there.
        const QString source = c.Script.contains(QLatin1String("result :="))
                                   ? QStringLiteral("var l, n, v, st, p, f, h, m, sec, ms, dd;\nbegin\n%1\nend.").arg(c.Script)
                                   : QStringLiteral("result := %1").arg(c.Script);
        // Both sides are compared as text, so the kind of number does not matter: 13LL and a
        // script integer 13 both read "13". Standard strings make a failure print readably.
        EXPECT_EQ(RunScript(s, source).toStdString(), c.Expected.ToString().toStdString()) << c.Script.toStdString();
    }
}

// Routines that change or ask something of the program: settings, dialogs, the medium cache, files.
TEST_F(FoundationLibraries, RoutinesReachTheProgramsServices)
{
    TkvScripter s;
    // The default is 0, so the 7 must come from the store and not from the fallback.
    EXPECT_EQ(RunScript(s, "WriteToRegistry('ScriptTest', 'N', 7); result := ReadFromRegistry('ScriptTest', 'N', 0)"), "7");
    // Reading the same key from C++ shows that scripts and program share one store.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ScriptTest"), QStringLiteral("N"), Variant()).ToInt(), 7);
    // Getting the default back is the proof that the key is gone.
    EXPECT_EQ(RunScript(s, "DeleteFromRegistry('ScriptTest', 'N'); result := ReadFromRegistry('ScriptTest', 'N', 'gone')"), "gone");
    // AskOnce and SayOnce through the dialog service.
    Dialogs.Press(mbYes);
    // The press is set up before the script runs, since the call returns only once its question
    // has been answered.
    EXPECT_EQ(RunScript(s, "result := AskOnce('ScriptKey', 'Go on?', [mbYes, mbNo], 0)"), QString::number(mrYes));
    // Shows that the question really went to the dialog service and was not answered from a
    // remembered choice.
    EXPECT_EQ(Dialogs.AskOnceRequests.size(), 1U);
    Dialogs.PressEnter();
    EXPECT_EQ(RunScript(s, "result := SayOnce('ScriptSay', 'Hello')"), "True");
    // SelectFolder gives the chosen folder back through its by-reference argument.
    Files.Choose(Temp.path());
    // d starts empty and is returned only on success, so the path can reach the result only if the
    // routine wrote it back through the argument.
    EXPECT_EQ(RunScript(s, "var d; begin d := ''; if SelectFolder('Pick', 'Where?', '', d, False) then result := d; end."), Temp.path());
    // The medium cache.
    ClearMediaCache();
    // GetVolumeInformation is called first because it turns v into the record object whose fields
    // are then overwritten; an undefined v has no fields to set. The lookup by serial 77 fills all
    // three arguments: the drive, the type (mtSwapable is 1) and the record, which gives "/media/x
    // 1 USB".
    EXPECT_EQ(RunScript(s, "var v, t, dr; begin GetVolumeInformation('/', v); v.VolumeName := 'USB'; v.VolumeSerialNumber := 77;"
                     " AddDriveToMediaCache('/media/x', mtSwapable, v);"
                     " if FindSerialInMediaCache(77, dr, t, v) then result := dr + ' ' + IntToStr(t) + ' ' + v.VolumeName; end."),
              "/media/x 1 USB");
    // Relies on the entry the previous script added, now found by its drive instead of its serial,
    // and empties the cache once the answer is taken.
    EXPECT_EQ(RunScript(s, "var t, v; begin if FindDriveInMediaCache('/media/x', t, v) then result := v.VolumeSerialNumber; ClearMediaCache; end."), "77");
    TMediumType type;
    TVolumeInformation info;
    // Asked from C++, to show that the script's ClearMediaCache emptied the program's own cache.
    EXPECT_FALSE(FindDriveInMediaCache(QStringLiteral("/media/x"), type, info));
    // Files: a backup copy, the proxy with an empty password, the sample picture, a resource into a stream.
    const QString file = Temp.filePath(QStringLiteral("b.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closed before the copy is made, so that the byte is on disk and not still in the file
    // object's buffer.
    f.close();
    // The target folder "bak" is not made by the test, so BackupFile has to create it; the copy
    // carries a tilde after the original name.
    EXPECT_EQ(RunScript(s, QStringLiteral("BackupFile('%1', '%2'); result := FileExists('%2/b.txt~')").arg(file, Temp.path() + "/bak")), "True");
    // w starts as 'x', so an empty result shows that the routine wrote the password argument even
    // though there was nothing to put in it.
    EXPECT_EQ(RunScript(s, "var u, h, p, n, w; begin w := 'x'; ReadProxySettingsFromWindows(u, h, p, n, w); result := w; end."), "");
    EXPECT_EQ(RunScript(s, "var b; begin b := TBitmap.Create; EnumSampleGraphic(b); result := b.Width > 0; end."), "True");
    // The text 'done' is reached only if none of the four calls raises an error.
    EXPECT_EQ(RunScript(s, "uPublic.Register; ReadLanguage; RegisterDLL('x.so'); UnregisterDLL('x.so'); result := 'done'"), "done");
    // "uPublic"'s Register does nothing. The catalogue library's, added later, refuses; the plain name is
    // "uMacroParamEditorHandler"'s, added last, which refuses too.
    EXPECT_EQ(RunScript(s, "try uCatalog.Register; result := 'ran' except on E: Exception do result := E.Message; end"),
              "Components cannot be registered while the program runs");
    EXPECT_TRUE(RunScript(s, "Register; result := 'done'").startsWith(QStringLiteral("error:")));
}

// Routines on canvases (a bitmap stands for one), widgets, the desktop, programs and the splash.
TEST_F(FoundationLibraries, RoutinesOnCanvasesWidgetsAndTheDesktop)
{
    TkvScripter s;
    // Canvas routines draw on the bitmap as the helpers draw on a painter of it.
    TBitmap drawn, expected;
    // Both bitmaps get the same format and size, otherwise the images could differ even when the
    // same text is drawn on them.
    for (TBitmap* b : {&drawn, &expected}) {
        b->SetPixelFormat(pf24bit);
        b->SetSize(80, 40);
    }
    {
        // The block ends the canvas before the image is compared, so its painting on the bitmap is
        // finished by then.
        TBitmapCanvas c(expected);
        TextRotatedOut(*c, 5, 30, 90, QStringLiteral("Hi"));
    }
    s.AddObject(QStringLiteral("B"), &drawn);
    // The angle is set to 45 and reset before the text is drawn; since the C++ side never sets
    // one, an angle left over would make the two images differ.
    EXPECT_EQ(RunScript(s, "SetAngle(B, 45); ResetAngle(B); TextRotatedOut(B, 5, 30, 90, 'Hi'); result := 'drawn'"), "drawn");
    EXPECT_EQ(drawn.Image(), expected.Image());
    // A single line of six words goes in with a rectangle 40 wide, so a count above 1 means the
    // routine split it and changed the script's list in place.
    EXPECT_EQ(RunScript(s, "var l; begin l := TStringList.Create; l.Add('one two three four five six'); WrapText(B, Rect(0, 0, 40, 10), l);"
                           " result := l.Count > 1; end."),
              "True");
    EXPECT_EQ(RunScript(s, "result := BitmapToIcon(B).ClassName"), "TIcon");
    // GetFileIcon puts the icon into B itself, so this has to come after the comparison of the
    // drawn text.
    EXPECT_EQ(RunScript(s, "GetFileIcon(B, 'x.txt', True); result := 'got'"), "got");
    QImage icon;
    GetFileIcon(icon, QStringLiteral("x.txt"), true);
    // Compares the sizes only: B was 80 by 40 and must now have the size of the icon that the C++
    // call gives.
    EXPECT_EQ(drawn.Image().size(), icon.size());
    // Widgets through the script objects that stand for them.
    QWidget widget;
    TViewStandInForWidgets standIn;
    standIn.Widget = &widget;
    // The resolver is one for the whole program and the call returns the one it replaces.
    // Answering null for other objects is what makes the Enable(B) case below fail with a message
    // instead of reaching a widget.
    const TWidgetResolver previous = SetWidgetResolver([](TPersistent* o) -> QWidget* {
        auto* w = dynamic_cast<TViewStandInForWidgets*>(o);
        return w ? w->Widget : nullptr;
    });
    s.AddObject(QStringLiteral("W"), &standIn);
    EXPECT_EQ(RunScript(s, "Disable(W); result := 'off'"), "off");
    EXPECT_FALSE(widget.isEnabled());
    // The last SetState is True, so the widget must end up enabled; the answer of
    // ForceForegroundWindow depends on the desktop and is therefore compared with a direct call,
    // not with a literal.
    EXPECT_EQ(RunScript(s, "Enable(W); SetState(W, False); SetState(W, True); result := ForceForegroundWindow(W)"),
              Variant(ForceForegroundWindow(&widget)).ToString());
    EXPECT_TRUE(widget.isEnabled());
    // B is a bitmap, for which the resolver answers null, so the script gets an error and no
    // widget is touched.
    EXPECT_TRUE(RunScript(s, "Enable(B)").contains("stands for no control"));
    // Put back as soon as the widget cases are done, before standIn and widget go out of scope.
    SetWidgetResolver(previous);
    // The desktop and programs through stand-ins: addresses and documents open through the URL opener, a
    // program that cannot start is told with the helper's notice.
    QList<QUrl> opened;
    // The opener only records the address and reports success, so no browser or file manager
    // starts. It holds a reference to opened and must be replaced before that list goes.
    const TUrlOpener opener = SetUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    // The expected value is itself a call of the routine, so this line opens the address twice,
    // once from the script and once from C++.
    EXPECT_EQ(RunScript(s, "result := OpenHTTPAddress(0, 'example.com')"), QString::number(OpenHTTPAddress(0, QStringLiteral("example.com"))));
    EXPECT_EQ(RunScript(s, QStringLiteral("result := ShellDoExecute(0, '%1')").arg(Temp.path())),
              QString::number(ShellDoExecute(0, Temp.path())));
    SetUrlOpener(opener);
    // Two addresses, each opened by the script and by the comparison, make 4.
    EXPECT_EQ(opened.size(), 4);
    EXPECT_EQ(opened.value(0).toString(), "http://example.com");
    Dialogs.PressEnter();
    // RunApp must come back after its notice instead of raising an error, otherwise the result
    // would not be 'asked'. The Enter for that notice was set up on the line before.
    EXPECT_EQ(RunScript(s, "RunApp('/nonexistent/program --x', 1); result := 'asked'"), "asked");
    // Fatal, because the next line reads the first request.
    ASSERT_EQ(Dialogs.Requests.size(), 1U);
    EXPECT_TRUE(Dialogs.Requests[0].Message.contains("/nonexistent/program")) << Dialogs.Requests[0].Message.toStdString();
    // Settings keys, the extensions, the network and resources as the helpers give them.
    EXPECT_EQ(RunScript(s, "SetApplicationCode(GetApplicationCode); SetCompany(GetCompany); result := GetCompany"), GetCompany());
    // The list is a global of the program that is about to be read again twice, so it is kept here
    // and restored below.
    const QStringList extensionsBefore = SupportedExtentions;
    const QString count = RunScript(s, "ReadSupportedExtentions; result := SupportedExtentions.Count");
    // The script's list is copied before the C++ call replaces it, so that two separate readings
    // are compared and not one list with itself.
    const QStringList read = SupportedExtentions;
    ReadSupportedExtentions();
    EXPECT_EQ(read, SupportedExtentions);
    EXPECT_EQ(count, QString::number(read.size()));
    SupportedExtentions = extensionsBefore;
    EXPECT_EQ(RunScript(s, "result := InternetConnected"), Variant(InternetConnected()).ToString());
    // A resource that does not exist leaves the stream empty and raises no error.
    EXPECT_EQ(RunScript(s, "var st; begin st := TMemoryStream.Create; LoadResourceStream('NOSUCH', 'TEXT', st); result := st.Size; end."), "0");
    // The splash comes from the routines the program installs.
    int shown = -1;
    // The two lambdas stand for the program's splash: showing stores the delay, and any delay
    // above 0 counts as visible. ShowSplash(3) therefore sets shown to 3 and SplashIsVisible
    // answers True.
    InstallSplashRoutines({[&shown](int delay) { shown = delay; }, [&shown] { return shown > 0; }});
    EXPECT_EQ(RunScript(s, "ShowSplash(3); result := SplashIsVisible"), "True");
    EXPECT_EQ(shown, 3);
    // The lambdas refer to the local variable shown, so they are taken out before it goes.
    InstallSplashRoutines({});
}

// ---- Edge cases of the Parts -----------------------------------------------------------------------

TEST_F(FoundationLibraries, ByReferenceArgumentsNeedVariables)
{
    TkvScripter s;
    TVolumeInformation root;
    ASSERT_TRUE(GetVolumeInformation(QStringLiteral("/"), root));
    // VarType compared with that of 'x' asks that both names are texts, whatever the volume is
    // called; a root volume may have no name, so only the file system must be non-empty.
    EXPECT_EQ(RunScript(s, "var v; begin if GetVolumeInformation('/', v) then result := (VarType(v.VolumeName) = VarType('x'))"
                           " and (VarType(v.FileSystemName) = VarType('x')) and (v.FileSystemName <> '') and (v.ClassName = 'TVolumeInformationWrapper'); end."),
              "True");
    EXPECT_EQ(RunScript(s, "var v; begin GetVolumeInformation('/', v); result := v.FileSystemName; end."), root.FileSystemName);
    // Arguments count from 0, so the refused nil is the second one, called argument 1. The message
    // carries the same index as the table's "*1".
    EXPECT_EQ(RunScript(s, "result := GetVolumeInformation('/', nil)"), "error: Method expects argument 1 as variable reference");
    EXPECT_EQ(RunScript(s, "var a, b, c, d; begin GetDuration(1.5, 1, 2, 3, 4, 5); end."),
              "error: Method expects argument 1 as variable reference");
    // Arguments 1 to 4 are variables here, so the error must move on to 5; together with the case
    // above it shows that the check covers the last by-reference index as well as the first.
    EXPECT_EQ(RunScript(s, "var a, b, c, d; begin GetDuration(1.5, a, b, c, d, 5); end."),
              "error: Method expects argument 5 as variable reference");
}

TEST_F(FoundationLibraries, UnitPropertiesAreTheProgramsGlobals)
{
    TkvScripter s;
    // TemplateDir is a global that other tests may read, so its value is kept and written back
    // after the check.
    const QString before = TemplateDir;
    EXPECT_EQ(RunScript(s, "TemplateDir := '/tmp/templates/'; result := TemplateDir"), "/tmp/templates/");
    // The script reading its own value back would not be enough: this shows that the assignment
    // reached the C++ variable.
    EXPECT_EQ(TemplateDir, "/tmp/templates/");
    TemplateDir = before;
    EXPECT_EQ(RunScript(s, "UseMediaCache := True; result := UseMediaCache"), "True");
    EXPECT_TRUE(UseMediaCache.load());
    UseMediaCache = false;
    // Read-only properties cannot be assigned.
    EXPECT_TRUE(RunScript(s, "CrLf := 'x'").startsWith("error: Left side cannot be assigned to"));
    EXPECT_TRUE(RunScript(s, "OMService := nil").startsWith("error: Left side cannot be assigned to"));
    EXPECT_TRUE(RunScript(s, "InitCritical := nil").startsWith("error: Left side cannot be assigned to"));
    EXPECT_TRUE(RunScript(s, "heap := nil").startsWith("error: Left side cannot be assigned to"));
    // Run after the refused assignments, so it also shows that the two objects are still in place.
    EXPECT_EQ(RunScript(s, "result := OMService.ClassName + ' ' + InitCritical.ClassName"), "TOMService TCriticalSection");
}

TEST_F(FoundationLibraries, SystemColourToHtmlAndBack)
{
    TkvScripter s;
    // clBtnFace names a system colour by index; the resolved value is the plain colour behind it,
    // which depends on the desktop and so is not written as a literal.
    const TColor resolved = ColorFromSysColor(clBtnFace);
    const QString html = ColorToHTMLColor(clBtnFace);
    EXPECT_EQ(html, ColorToHTMLColor(resolved));
    // The literal is the unsigned form of ColorOff: 4278190095 minus 4294967296 is -16777201. Both
    // are the same 32 bits, so the routine has to treat the large positive number as the system
    // colour too.
    EXPECT_EQ(RunScript(s, "result := ColorToHTMLColor($FF00000F)"), html);
    // The way through HTML cannot bring back the system colour's index, so the comparison is with
    // the resolved colour and not with ColorOff itself.
    EXPECT_EQ(RunScript(s, "result := HTMLColorToColor(ColorToHTMLColor(ColorOff)) = ColorFromSysColor(ColorOff)"), "True");
    EXPECT_EQ(RunScript(s, "result := HTMLColorToColor(ColorToHTMLColor(ColorOff))"), QString::number(int(resolved)));
}

TEST_F(FoundationLibraries, ConstantsReadAsThePartsValues)
{
    TkvScripter s;
    const struct {
        const char* Script;
        const char* Expected;
    } cases[] = {
        {"mrcNotHandled", "-1"},
        {"IntToStr(omUpdated) + BoolToStr(omUpdated = 2, True)", "2True"},
        {"clOrange", "33023"},
        {"infinity", "2147483647"},
        {"roundingError = 0.000000001", "True"},
        {"ColorOff", "-16777201"},
        {"(ColorOff and $FFFFFFFF) = $FF00000F", "True"},
        {"PublicTypes.dtDate", "6"},
        {"IntToStr(coUseFiltering) + IntToStr(coUseRelationships) + IntToStr(coUseNotification)", "012"},
        {"AdminID", "{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}"},
    };
    // The values are read by a script, which also tests names with a unit in front:
    // PublicTypes.dtDate is the seventh name in its enumeration and therefore 6. The mask with
    // $FFFFFFFF shows that script integers are wider than 32 bits, since the negative ColorOff
    // then equals the positive $FF00000F.
    for (const auto& c : cases) EXPECT_EQ(RunScript(s, QStringLiteral("result := %1").arg(QLatin1String(c.Script))).toStdString(), c.Expected) << c.Script;
}

// ---- The object model ------------------------------------------------------------------------------

TEST_F(FoundationLibraries, CreateOnARegisteredSubclassBuildsThatSubclass)
{
    TkvScripter s;
    TPeriods periods;
    s.AddObject(QStringLiteral("Periods"), &periods);
    // Passing the collection to Create puts the new item into it, hence the count of 1, and the
    // class name shows that a TPeriod was built and not a plain TXOMObject.
    EXPECT_EQ(RunScript(s, "var p; begin p := TPeriod.Create(Periods); p.Shift(0); result := p.ClassName + ' ' + IntToStr(Periods.Count); end."),
              "TPeriod 1");
    // The item belongs to its collection, not to the script: it stays when the run ends.
    ASSERT_EQ(periods.Count(), 1);
    EXPECT_EQ(periods.Items(0)->ClassName(), "TPeriod");
    // A collection made by the scripter's Create with an item class.
    EXPECT_EQ(RunScript(s, "var c; begin c := TXOMClass.Create(TPeriod, 'made'); c.Add; result := c.Items[0].ClassName + c.EntryString; end."),
              "TPeriodmade");
    // Period operations through the list.
    EXPECT_EQ(RunScript(s, "var a; begin a := Periods.Items[0]; result := a.Delta; end."), "0");
}

TEST_F(FoundationLibraries, ObjectModelErrorsReachExceptBlocks)
{
    TkvScripter s;
    TXOMClass full(&TXOMObject::StaticClass(), QStringLiteral("Full"));
    // With a maximum of 1 and one item added, the next Add is the one that must fail.
    full.Max = 1;
    full.Add();
    s.AddObject(QStringLiteral("Full"), &full);
    // Reads ErrorNumber from the caught object, so the handler gets the real error with its own
    // property and not just a message.
    EXPECT_EQ(RunScript(s, "try Full.Add; except on E: EXOMError do result := IntToStr(E.ErrorNumber) + ' ' + E.ClassName; end"),
              "100 EXOMError");
    // The handlers are tried in order: ERIFailed does not match an EXOMError and must be passed
    // over, while the general Exception catches it. The message begins with the collection's name,
    // "Full".
    EXPECT_EQ(RunScript(s, "try Full.Add; except on E: ERIFailed do result := 'wrong'; on E: Exception do result := E.Message; end"),
              "Full: Maximum number of objects reached.");

    // A relation that restricts deleting its source.
    TXOMModel model;
    // Both collections need coUseRelationships for the relation between them to be checked, and
    // both are registered with the model.
    auto* a = NewObject<TXOMClass>(&TXOMObject::StaticClass(), "A", TClassOptions{coUseRelationships}, &model);
    auto* b = NewObject<TXOMClass>(&TXOMObject::StaticClass(), "B", TClassOptions{coUseRelationships}, &model);
    auto* links = NewObject<TXOMRelation>(&TXOMObject::StaticClass(), "A to B", "owns", "is owned by", static_cast<TPersistent*>(&model));
    // With riParentDeleteRestrict an object of A cannot be deleted while a link from it exists.
    // The null stands for the second target, which this relation does not use.
    links->Define(a, b, nullptr, {riParentDeleteRestrict});
    TXOMObject* a1 = a->Add();
    TXOMObject* b1 = b->Add();
    // This link is what makes the rule apply: a1 now has a related b1, so deleting a1 must be
    // refused.
    links->Add()->SetReferences(a1, b1, nullptr);
    s.AddObject(QStringLiteral("A"), a);
    // The count is read inside the handler, so "refused 1" shows both that the error arrived as an
    // ERIFailed and that the object was still in the collection.
    EXPECT_EQ(RunScript(s, "try A.DeleteObject(A.Items[0].GUID); except on E: ERIFailed do result := 'refused ' + IntToStr(A.Count); end"),
              "refused 1");
    // The state routine only asks and raises nothing: it answers False and names the relation that
    // stands in the way through its by-reference argument.
    EXPECT_EQ(RunScript(s, "var c; begin c := ''; if not A.Items[0].RIDeleteState(c) then result := c; end."), "A to B");
    // The relation refers to both collections, so it is freed before them, and all three go before
    // the model leaves scope.
    Free(links);
    Free(b);
    Free(a);
}

TEST_F(FoundationLibraries, ALockLeftByTheScriptIsUndoneWhenTheRunEnds)
{
    TkvScripter s;
    TXOMClass c(&TXOMObject::StaticClass(), QStringLiteral("Locked"));
    s.AddObject(QStringLiteral("C"), &c);
    // Two locks and one unlock leave one lock held when the script's last statement is done.
    EXPECT_EQ(RunScript(s, "C.LockList; C.LockList; C.UnLockList; result := 'left'"), "left");
    // Another thread can take the lock now.
    bool took = false;
    // Tried from another thread because the script could lock twice on this one without blocking,
    // so a success here would prove little.
    std::thread([&] {
        took = c.Lock().try_lock();
        // A lock must be given back by the thread that took it, so this happens inside the thread
        // and not after the join.
        if (took) c.Lock().unlock();
    }).join();
    EXPECT_TRUE(took);
    // An UnLockList with no lock of the script's own is answered with an error instead of touching
    // the lock.
    EXPECT_TRUE(RunScript(s, "C.UnLockList").startsWith("error: UnLockList without LockList"));
    // After a refused UnLockList the next run's lock is still given back.
    EXPECT_EQ(RunScript(s, "C.LockList; result := 'again'"), "again");
    // Cleared first, since the True of the first try would otherwise let the second check pass by
    // itself.
    took = false;
    std::thread([&] {
        took = c.Lock().try_lock();
        if (took) c.Lock().unlock();
    }).join();
    EXPECT_TRUE(took);
}

TEST_F(FoundationLibraries, LifecycleOfTheProgramsObjectsIsRefused)
{
    TkvScripter s;
    TXOMClass c(&TXOMObject::StaticClass(), QStringLiteral("Kept"));
    // One item is needed so that C.Items[0].Destroy has an object to be refused on.
    c.Add();
    s.AddObject(QStringLiteral("C"), &c);
    for (const char* script : {"C.Destroy", "C.BeforeDestruction", "C.AfterConstruction", "C.Items[0].Destroy"})
        EXPECT_TRUE(RunScript(s, QString::fromLatin1(script)).contains("owned by the program")) << script;
    // Neither the collection nor its item was harmed by the refused calls.
    EXPECT_EQ(c.Count(), 1);
}

// ---- Ownership of the program's objects --------------------------------------------------------------

TEST_F(FoundationLibraries, WritingAProgramObjectCopiesIntoIt)
{
    TkvScripter s;
    const QStringList before = SupportedExtentions;
    // A known content of two entries, so that the refused assignments below can be shown to have
    // changed nothing.
    SupportedExtentions = QStringList{QStringLiteral(".JPG"), QStringLiteral(".PNG")};
    EXPECT_TRUE(RunScript(s, "SupportedExtentions := nil").contains("expected, not nil"));
    // An object of the wrong class is refused as nil is, with a message that tells what was
    // expected.
    EXPECT_TRUE(RunScript(s, "var p; begin p := TPeriod.Create(nil); SupportedExtentions := p; end.").contains("expected"));
    EXPECT_EQ(SupportedExtentions, (QStringList{".JPG", ".PNG"}));
    // The script frees its list right after the assignment and then reads the property, so the
    // content must have been copied. Text ends each line with a return and a line feed, also the
    // last.
    EXPECT_EQ(RunScript(s, "var l; begin l := TStringList.Create; l.Add('.TIF'); SupportedExtentions := l; l.Free; "
                     "result := SupportedExtentions.Text; end."),
              ".TIF\r\n");
    EXPECT_EQ(SupportedExtentions, QStringList{".TIF"});
    // An Add on the program's list reaches the program.
    EXPECT_EQ(RunScript(s, "SupportedExtentions.Add('.GIF'); result := SupportedExtentions.Count"), "2");
    EXPECT_EQ(SupportedExtentions, (QStringList{".TIF", ".GIF"}));
    SupportedExtentions = before;
    // A shared picture: the script's bitmap is copied; the script's own may go.
    const QImage old = LockBitmap;
    TBitmap sample;
    EnumSampleGraphic(&sample);
    // An empty sample would make the size comparison below pass without a picture having been
    // copied.
    ASSERT_GT(sample.Width(), 0);
    // As with the list, the script's bitmap is freed before the property is read, so only a copy
    // can still be there.
    EXPECT_EQ(RunScript(s, "var b; begin b := TBitmap.Create; EnumSampleGraphic(b); LockBitmap := b; b.Free; result := LockBitmap.ClassName; end."),
              "TBitmap");
    EXPECT_EQ(LockBitmap.size(), QSize(sample.Width(), sample.Height()));
    EXPECT_TRUE(RunScript(s, "LockBitmap := nil").contains("expected, not nil"));
    LockBitmap = old;
}

// ---- Events from the program into scripts ------------------------------------------------------------

// A program object whose events a script handles (test library "FoundationEvents").
class TEventHost : public TPersistent {
    BRS_CLASS(TEventHost, TPersistent)
public:
    TXOMNotifyEvent OnNotify;
    TRIEvent OnRICheck;
};
BRS_PUBLISHED(TEventHost)

// A collection that reports each integrity check to its host.
class TCheckedClass : public TXOMClass {
    BRS_CLASS(TCheckedClass, TXOMClass)
public:
    // Built with coUseNotification, so that an Add can be told to notifiers; the items are plain
    // TXOMObjects.
    TCheckedClass() : TXOMClass(&TXOMObject::StaticClass(), QStringLiteral("Checked"), TClassOptions{coUseNotification}) {}
    // Not owned and null until a test sets it, which is why RICheck tests it before use.
    TEventHost* Host = nullptr;
    bool RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment) override
    {
        // The event is raised before the inherited check decides, and it carries xoDelete whatever
        // Rules holds; the only check the test looks at comes from a deletion.
        if (Host && Host->OnRICheck) Host->OnRICheck(Item, xoDelete, QStringLiteral("checking"));
        // The host only listens: whether the operation may go on is still decided by the inherited
        // check.
        return TXOMClass::RICheck(Item, Rules, Comment);
    }
};
BRS_PUBLISHED(TCheckedClass)

TatRegisteredLibrary EventLibrary("FoundationEvents", [](TatLibrary& lib) {
    TatScriptClass& host = lib.DefineClass(QStringLiteral("TEventHost"), nullptr, &TEventHost::StaticClass());
    // The last argument names the event type whose adapter turns the C++ call into a call of the
    // script routine, so it must belong to the same signature as the member.
    BindEvent(host, QStringLiteral("OnNotify"), &TEventHost::OnNotify, QStringLiteral("TXOMNotifyEvent"));
    BindEvent(host, QStringLiteral("OnRICheck"), &TEventHost::OnRICheck, QStringLiteral("TRIEvent"));
});

TEST_F(FoundationLibraries, ScriptRoutinesHandleObjectModelEvents)
{
    TkvScripter s;
    // Fatal, because without this library the scripter does not know TEventHost and its events.
    ASSERT_TRUE(s.AddLibrary(QStringLiteral("FoundationEvents")));
    TEventHost host;
    TCheckedClass c;
    c.Host = &host;
    c.UseNotification = true;
    // Added before the script runs, because the script sets OnValidate on Items[0], and before the
    // notifier exists, so this insert is not reported.
    c.Add();
    s.AddObject(QStringLiteral("Host"), &host);
    s.AddObject(QStringLiteral("C"), &c);
    // The routines append to the script's global Seen, which keeps its value between calls. N
    // turns a nil object into the text 'nil', since asking nil for its ClassName would fail, and
    // GetSeen empties Seen as it answers, so each reading holds only what is new.
    s.SetSourceText(QStringLiteral(
        "var Seen;\n"
        "function N(O): String; begin if O = nil then result := 'nil' else result := O.ClassName; end;\n"
        "procedure Notified(Sender, AObject, AClass, APropName, AChangeType);\n"
        "begin Seen := Seen + Format('%s/%s/%s/%s/%d;', [N(Sender), N(AObject), N(AClass), APropName, AChangeType]); end;\n"
        "function Check(AProp; var ErrorMessage): Boolean;\n"
        "begin ErrorMessage := 'refused by the script'; result := False; end;\n"
        "procedure Checked(AObject, AObjectEvent, AComment);\n"
        "begin Seen := Seen + AObject.ClassName + ' ' + AComment + ' ' + IntToStr(AObjectEvent) + ';'; end;\n"
        "function GetSeen: String; begin result := Seen; Seen := ''; end;\n"
        "begin Seen := ''; Host.OnNotify := @Notified; Host.OnRICheck := @Checked; C.Items[0].OnValidate := @Check; end."));
    // Running the main block is what assigns the handlers. Before it host.OnNotify is empty, so
    // the notifier can be added only afterwards.
    s.Execute();
    // An insert, told through the notification queue on this (GUI) thread.
    c.AddNotifier(host.OnNotify);
    c.Add();
    QString seen;
    // Delivery is asynchronous, so the loop tries up to 200 times with 10 ms between, about two
    // seconds in all, and stops at the first text that arrives.
    for (int i = 0; i < 200 && seen.isEmpty(); ++i) {
        QCoreApplication::processEvents();
        // The notification object may not exist yet, in which case this round only waits. Deliver
        // hands out the queued events on this thread, where the script runs.
        if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->Deliver();
        // Since GetSeen clears what it returns, the loop must end at the first non-empty answer;
        // another round would overwrite it with an empty text.
        seen = s.ExecuteSubroutine(QStringLiteral("GetSeen")).ToString();
        if (seen.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sender, AObject, AClass, APropName, AChangeType: an Add has no sender; xoInsert is 0.
    EXPECT_EQ(seen, "nil/TXOMObject/TCheckedClass//0;");
    // Removed before the deletion below, so that Seen then holds only the text of the integrity
    // check and no notification.
    c.RemoveNotifier(host.OnNotify);
    // The validator decides Validate, with its message.
    QString message;
    // The script's Check answers False and sets its var argument, so both the result and the
    // message must come through from the script.
    EXPECT_FALSE(c.Items(0)->Validate(nullptr, message));
    EXPECT_EQ(message, "refused by the script");
    // The integrity check of a deletion runs the TRIEvent routine.
    c.DeleteObject(c.Items(1)->GUID());
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("GetSeen")).ToString(), "TXOMObject checking 1;");
    // Two items became one: the script routine was told of the check but did not prevent the
    // deletion.
    EXPECT_EQ(c.Count(), 1);
}

// A list view that a script object stands for: the drop loop stops when the script's TFileReceived
// routine sets DoCancel.
class TViewStandIn : public TPersistent {
    BRS_CLASS(TViewStandIn, TPersistent)
public:
    TCollectionListView* View = nullptr;
};
BRS_PUBLISHED(TViewStandIn)

TatRegisteredLibrary StandInLibrary("FoundationStandIns", [](TatLibrary& lib) {
    lib.DefineClass(QStringLiteral("TViewStandIn"), &lib.DefineClass(QStringLiteral("TCollectionListView")), &TViewStandIn::StaticClass());
});

TEST_F(FoundationLibraries, AFileReceivedRoutineStopsTheDropLoop)
{
    TkvScripter s;
    ASSERT_TRUE(s.AddLibrary(QStringLiteral("FoundationStandIns")));
    TCollectionListView view;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("first")));
    view.setModel(&model);
    view.resize(200, 200);
    // Shown at a fixed size with one row in the model, so that the visible count compared below
    // comes from a view that has been laid out.
    view.show();
    TViewStandIn standIn;
    standIn.View = &view;
    const TWidgetResolver previous = SetWidgetResolver([](TPersistent* o) -> QWidget* {
        auto* v = dynamic_cast<TViewStandIn*>(o);
        return v ? v->View : nullptr;
    });
    s.AddObject(QStringLiteral("View"), &standIn);
    // Received notes each file name and sets DoCancel only for b.jpg, so the drop must go on after
    // the first file and stop after the second.
    s.SetSourceText(QStringLiteral(
        "var Got;\n"
        "procedure Received(AFileName; var DoCancel);\n"
        "begin Got := Got + ExtractFileName(AFileName) + ';'; DoCancel := ExtractFileName(AFileName) = 'b.jpg'; end;\n"
        "function GetGot: String; begin result := Got; end;\n"
        "begin Got := ''; View.OnFileReceived := @Received; result := IntToStr(View.VisibleCount); end."));
    // This run also assigns the handler, so it has to come before the drop.
    EXPECT_EQ(s.Execute().ToString(), QString::number(view.VisibleCount()));
    // Opening for writing creates the files, which stay empty; they are real files, so the drop
    // carries paths that exist.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile f(Temp.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Temp.filePath("a.jpg")), QUrl::fromLocalFile(Temp.filePath("b.jpg")),
                  QUrl::fromLocalFile(Temp.filePath("c.jpg"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(static_cast<bool>(view.OnFileReceived));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drag events go to the viewport, which is where an item view receives them, and the enter
    // comes before the drop as in a real drag.
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    // The third file is missing from the text: after b.jpg set DoCancel the loop did not call the
    // routine for c.jpg.
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("GetGot")).ToString(), "a.jpg;b.jpg;");
    EXPECT_EQ(RunScript(s, "begin result := View.IsInHotSpot(Point(1, 1)); end."), "False");
    // Restored before standIn and view go out of scope, since the resolver is shared by the whole
    // program.
    SetWidgetResolver(previous);
}

}  // namespace
}  // namespace brs::script::test
