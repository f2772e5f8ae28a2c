// The script library "omPublic": the general helper routines (colours, dates and durations, files and
// streams, texts, the settings store, the shell and windows) as unit routines, each calling the helper of
// the same name; the line breaks, the memory probe and the ColorGray methods. Canvas parameters take a
// TBitmap (a canvas is opened on it for the call); control, form, menu and tool-bar parameters take the
// script object that stands for the widget (WidgetOf). Texts read from files and streams are bounded by
// the engine's string cap.
#include "ap_Libraries.h"

#include "scripting/ScriptRecords.h"
#include "scripting/ScriptStreams.h"
#include "scripting/engine/ScriptOps.h"

#include "foundation/base/CodePage.h"
#include "foundation/gui/omPublic_controls.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/helpers/omPublic_Date.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/helpers/omPublic_canvas.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/Graphics.h"
#include "imaging/formats/icon/EnIcoGr.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QToolBar>

namespace brs::script {

namespace {

// ---- Parameters that stand for widgets and canvases ------------------------------------------------------

template <class W = QWidget>
W* WidgetArg(TPersistent* object, const char* what)
{
    // One test covers two cases, since qobject_cast gives null both when there is no widget and
    // when the widget is of another class than W. A script object that stands for a tool bar is
    // therefore refused where WidgetArg<QMenuBar> asks for a main menu.
    auto* w = qobject_cast<W*>(WidgetOf(object));
    // The text in what only words the message and plays no part in the test; the type that is
    // accepted comes from W alone, so the two have to be kept in step at each call.
    if (!w) throw EConvertError(QStringLiteral("The object of class %1 stands for no %2").arg(object->ClassName(), QLatin1String(what)));
    return w;
}

// The engine's cap on a string, in characters (what a stream or file read may give a script).
constexpr qsizetype StringCap = 64 * 1024 * 1024;

// ---- Wrappers whose script form differs from the C++ one ------------------------------------------------

int GetStartButtonV() { return static_cast<int>(GetStartButton()); }
QString NewGUIDV() { return NewGUID(); }
// The parameter and result types of a wrapper are what BindRoutine receives as the script
// routine's signature, so changing a type here changes what scripts have to pass or get back, even
// when the helper behind it stays the same.
int64_t SizeOfFileV(QString name) { return SizeOfFile(name); }
int LastDayOfMonthV(TDateTime d) { return LastDayOfMonth(d); }
int WeekNumberOfDateV(TDateTime d) { return WeekNumberOfDate(d); }
int DateTimeToMsV(TDateTime d) { return DateTimeToMs(d); }

// The angle is kept for the script's canvas (a bitmap, a printer's canvas, a picture's canvas ...), whose text
// calls read it.
void ResetAngleV(TPersistent* canvas)
{
    // Without a canvas there is nothing to reset and the call passes quietly, whereas SetAngleV
    // raises an error for the same input.
    if (canvas) ResetAngle(AngleHolder(*canvas));
}
void SetAngleV(TPersistent* canvas, int angle)
{
    // The test has to come before AngleHolder, whose argument is the dereferenced canvas.
    if (!canvas) throw EConvertError(QStringLiteral("SetAngle needs a canvas"));
    SetAngle(AngleHolder(*canvas), angle);
}
void TextRotatedOutV(TBitmap* canvas, int x, int y, int angle, QString text)
{
    // The canvas object lives on the stack and is gone when the routine returns, so nothing drawn
    // on may keep a reference to it. The helper gets the canvas that *c yields, not the bitmap.
    TBitmapCanvas c(*canvas);
    TextRotatedOut(*c, x, y, angle, text);
}
void WrapTextV(TBitmap* canvas, QRect rect, TStrings* lines)
{
    // As in TextRotatedOutV, the canvas is open for this one call. The lines go to the helper by
    // reference, so it works on the script's own list and not on a copy.
    TBitmapCanvas c(*canvas);
    WrapText(*c, rect, *lines);
}
// With W left at its default, QWidget, a widget of any class passes; the same holds for DisableV,
// SetStateV and ForceForegroundWindowV.
void EnableV(TPersistent* control) { Enable(WidgetArg(control, "control")); }
void DisableV(TPersistent* control) { Disable(WidgetArg(control, "control")); }
void SetStateV(TPersistent* control, bool enabled) { SetState(WidgetArg(control, "control"), enabled); }
bool ForceForegroundWindowV(TPersistent* form) { return ForceForegroundWindow(WidgetArg(form, "form")); }
void SetMainMenuInToolbarV(TPersistent* form, TPersistent* menu, TPersistent* toolBar)
{
    // All three arguments are resolved before the helper is entered, so if one of them stands for
    // the wrong kind of widget, the error is raised before SetMainMenuInToolbar has done anything.
    SetMainMenuInToolbar(WidgetArg(form, "form"), WidgetArg<QMenuBar>(menu, "main menu"),
                         WidgetArg<QToolBar>(toolBar, "tool bar"));
}
void SetApplicationCodeV(QString code) { SetApplicationCode(code); }
void SetCompanyV(QString name) { SetCompany(name); }
void RegisterDLLV(QString name) { RegisterDLL(name); }
void UnregisterDLLV(QString name) { UnregisterDLL(name); }

// A new icon (the script's) from the bitmap, as the helper makes it.
TIcon* BitmapToIconV(TBitmap* bitmap)
{
    // The picture makes a detour through QIcon so that the helper decides how it looks; the steps
    // below turn the result back into the colour image and the mask that SetPicture takes.
    const QIcon icon = BitmapToIcon(bitmap->Image());
    // The format with an alpha channel matters here, because the mask in the next step is computed
    // from that alpha.
    const QImage colour = icon.pixmap(SystemIconSize, SystemIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
    // createAlphaMask gives a one-bit image in which the opaque pixels are set. A pixel with alpha
    // 255 is 1 here and 0 after the inversion; one with alpha 0 goes from 0 to 1.
    QImage mask = colour.createAlphaMask();
    mask.invertPixels();   // the icon's mask marks the transparent pixels
    // The icon is allocated anew on each call and no pointer to it is kept here, so the receiver
    // of the result is responsible for its lifetime.
    auto* result = new TIcon;
    result->SetPicture(colour, mask);
    return result;
}

QString ColorToHTMLColorV(TColor c) { return ColorToHTMLColor(c); }
TDateTime FileStampV(QString name) { return FileStamp(name); }
TDateTime FileStampGMTV(QString name) { return FileStampGMT(name); }
bool IsValidFileNameV(QString name) { return IsValidFileName(name); }
TDateTime SafeTimeV(TDateTime d) { return SafeTime(d); }
TDateTime BeginOfWeekV(TDateTime d) { return BeginOfWeek(d); }
TDateTime EndOfWeekV(TDateTime d) { return EndOfWeek(d); }
TDateTime BeginOfMonthV(TDateTime d) { return BeginOfMonth(d); }
TDateTime EndOfMonthV(TDateTime d) { return EndOfMonth(d); }
TDateTime BeginOfYearV(TDateTime d) { return BeginOfYear(d); }
TDateTime EndOfYearV(TDateTime d) { return EndOfYear(d); }
QString GetLongFilenameV(QString name) { return GetLongFilename(name); }
TDateTime MsToDateTimeV(uint32_t ms) { return MsToDateTime(ms); }
QString LoadFileAsStringV(QString name)
{
    // A missing file gives an empty text and no error, so a script cannot tell it from an empty
    // file by the result alone.
    if (!QFileInfo::exists(name)) return {};
    // Only a regular file, opened without blocking (a device or a FIFO would never end) and read up to
    // the cap, so that no text beyond it is ever made.
    QFile file;
    OpenRegularFileForReading(file, name);
    // A false result of the bounded read becomes the error about the size. The QFile closes itself
    // when it goes out of scope, on the way out through the exception too.
    QByteArray bytes;
    if (!ReadAllBounded(file, StringCap, bytes))
        throw EConvertError(QStringLiteral("The file '%1' is larger than a script's text may be").arg(name));
    // The read is bounded in bytes while the cap counts characters. A character in an ANSI
    // encoding takes at least one byte, so 67,108,864 bytes at most cannot make a text longer than
    // the cap.
    return TextFromAnsiBytes(bytes);
}
Variant ValV(Variant v) { return Val(v); }
QString EscapeV(QString s) { return Escape(s); }
QString UnEscapeV(QString s) { return UnEscape(s); }
QString FileMimeTypeV(QString name) { return FileMimeType(name); }
QString ReadLineV(TScriptStream* stream)
{
    // The device adapts the script's stream to what the text helpers read from. Each stream
    // routine in this library builds its own for the one call, so nothing held in the device lasts
    // from one call to the next.
    TScriptStreamDevice device(*stream);
    // The limit must be set before the read starts. The two extra characters leave room for a CR
    // LF behind a line that is itself as long as the cap: 67,108,864 + 2 = 67,108,866.
    device.SetReadLimit(StringCap + 2);
    QString line = ReadLine(device);
    // The limit is asked about only after the read, and the line read so far is then dropped: the
    // script gets an error and not a text that was silently cut off.
    if (device.ReadLimitReached()) throw EConvertError(QStringLiteral("The line is longer than a script's text may be"));
    return line;
}
TDateTime StrAsDateV(QString s) { return StrAsDate(s); }
// The result is wrapped explicitly so that the script sees a Variant, whatever type the helper
// returns.
Variant RoundPercentV(double d) { return Variant(RoundPercent(d)); }
QString BuildValidFileNameV(QString name) { return BuildValidFileName(name); }

TColor HTMLColorToColorV(QString s) { return HTMLColorToColor(s); }
TColor ColorInvertV(TColor c) { return ColorInvert(c); }
TColor ColorFromSysColorV(TColor c) { return ColorFromSysColor(c); }
TColor ColorMinusV(TColor a, TColor b) { return ColorMinus(a, b); }
TColor ColorAddV(TColor a, TColor b) { return ColorAdd(a, b); }
// The method is a plain number, for which the library registers the gct constants 0 to 3 at the
// end of InitOmPublic; it is handed on as it comes.
TColor ColorGrayV(TColor c, int method) { return ColorGray(c, method); }

int TimeStringToMsV(QString text, QString format) { return TimeStringToMs(text, format); }
int CompareIntV(int a, int b) { return CompareInt(a, b); }
// Scripts hold a window handle as a signed int. The cast to uintptr_t extends the sign, so on a
// 64-bit build -1 becomes a value with all 64 bits set; ShellDoExecuteV converts its handle in the
// same way.
int OpenHTTPAddressV(int window, QString address) { return OpenHTTPAddress(static_cast<uintptr_t>(window), address); }
int ShellDoExecuteV(int window, QString document) { return ShellDoExecute(static_cast<uintptr_t>(window), document); }
void RunAppV(QString commandLine, int showMode) { RunApp(commandLine, showMode); }
void DeleteFromRegistryV(QString section, QString name) { DeleteFromRegistry(section, name); }
void WriteLineV(TScriptStream* stream, QString text)
{
    TScriptStreamDevice device(*stream);
    WriteLine(device, text);
}
void BackupFileV(QString name, QString folder) { BackupFile(name, folder); }
TDateTime DateOfWeekNumberV(int year, int week) { return DateOfWeekNumber(year, week); }
Variant NvlV(Variant v, Variant replacement) { return Nvl(v, replacement); }
QString RemoveLeadingCharsV(QString text, QChar c) { return RemoveLeadingChars(text, c); }
bool SeekInFileV(TScriptStream* stream, QString text)
{
    TScriptStreamDevice device(*stream);
    return SeekInFile(device, text);
}
bool IsValidNumberStringV(QString text, bool hexadecimal) { return IsValidNumberString(text, hexadecimal); }
// The list is passed by reference, so the helper works on the object the script supplied; the
// number returned is the helper's own result.
int TokenizeV(QString text, QString separator, TStrings* list) { return Tokenize(text, separator, *list); }
int RangedIntegerV(int v, int lo, int hi) { return RangedInteger(v, lo, hi); }
void GetFileIconV(TBitmap* bitmap, QString name, bool small)
{
    // The helper fills a local image, which then replaces the content of the bitmap the script
    // already holds. No new bitmap is made, and if the helper leaves the image untouched, a null
    // image is assigned.
    QImage image;
    GetFileIcon(image, name, small);
    bitmap->AssignImage(image);
}
void WriteToRegistryV(QString section, QString name, Variant value) { WriteToRegistry(section, name, value); }
QString MsToTimeStringV(uint32_t ms, int parts, QString separator) { return MsToTimeString(ms, parts, separator); }
// The lists are by reference in the script's declaration; the routine reads them and they stay as they are.
QString ParseVarsV(QString text, TNilable<TStrings>& names, TNilable<TStrings>& values)
{
    return ParseVars(text, names, values);
}
Variant ReadFromRegistryV(QString section, QString name, Variant def) { return ReadFromRegistry(section, name, def); }
QString FormatToProperCSVV(QString line, QChar delimiter, QChar quote) { return FormatToProperCSV(line, delimiter, quote); }
QString GetSizeStringV(int64_t size, int unit, bool showUnit) { return GetSizeString(size, unit, showUnit); }
QString UniqueFileNameV(QString name, int style, QString before, QString after)
{
    return UniqueFileName(name, style, before, after);
}
QString GetDurationStringV(TDateTime d, int parts, bool hideZero, bool shortUnits)
{
    return GetDurationString(d, parts, hideZero, shortUnits);
}
QString GetDateTimeStringV(TDateTime d, int parts, bool hideZero, bool shortUnits)
{
    return GetDateTimeString(d, parts, hideZero, shortUnits);
}
QString ShortStringStyleV(QString text, int maxLength, bool keepStart, QString marker)
{
    return ShortStringStyle(text, maxLength, keepStart, marker);
}
QString AddLeadingCharsV(QString text, QChar fill, int length, bool atEnd) { return AddLeadingChars(text, fill, length, atEnd); }
// The four references carry the results back. They count as by-reference parameters for the script
// only because InitOmPublic lists their positions, so a change in the parameter order has to be
// repeated there.
void MsToTimeValuesV(uint32_t ms, uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& msec) { MsToTimeValues(ms, h, m, s, msec); }
void GetDurationV(TDateTime d, uint16_t& days, uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& ms)
{
    GetDuration(d, days, h, m, s, ms);
}
bool FindStringInStreamV(TScriptStream* stream, QString text, int64_t& position, int64_t start, bool backwards,
                         int occurrence)
{
    // The find position comes back through the reference parameter, while the bool is the
    // routine's own result; start is a separate value and is not changed for the script.
    TScriptStreamDevice device(*stream);
    return FindStringInStream(device, text, position, start, backwards, occurrence);
}

// The line breaks are wrapped in functions because BindUnitProperty is given a getter to call, not
// a value.
QString CrLfV() { return CrLf; }
QString CrLf2V() { return CrLf2; }
// This is the address of the object that HeapStatus() refers to, not of a copy, so unlike the icon
// from BitmapToIconV it is not the script's to free.
THeapStatus* HeapV() { return &HeapStatus(); }

// Fills the library when the registration below calls for it: first the classes, then the
// routines, and last the unit properties and constants.
void InitOmPublic(TatLibrary& lib)
{
    // The reference is kept because THeapStatus names this class as its ancestor in the next call.
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"));
    lib.DefineClass(QStringLiteral("THeapStatus"), &persistent, &THeapStatus::StaticClass());

    // The generic fn parameter keeps the exact type of each function, from which BindRoutine can
    // work out parameters and result. The positions in byRef count from 0 and have to match the
    // C++ parameter list; left out, no parameter is by reference.
    const auto r = [&lib](const char* name, auto fn, std::initializer_list<int> byRef = {}) {
        BindRoutine(lib, QString::fromLatin1(name), fn, byRef);
    };
    r("GetStartButton", &GetStartButtonV);
    // Helpers without parameters whose result suits the script are bound directly, with no wrapper
    // in between.
    r("GetDefaultBrowser", &GetDefaultBrowser);
    r("InternetConnected", &InternetConnected);
    r("GetOSUserName", &GetOSUserName);
    r("WindowsTempDir", &WindowsTempDir);
    r("WindowsDir", &WindowsDir);
    r("WindowsSystemDir", &WindowsSystemDir);
    r("WindowsMyPicturesDir", &WindowsMyPicturesDir);
    r("WindowsSendToDir", &WindowsSendToDir);
    r("WindowsMyDocumentsDir", &WindowsMyDocumentsDir);
    r("WindowsDesktopDir", &WindowsDesktopDir);
    r("GetApplicationCode", &GetApplicationCode);
    r("GetCompany", &GetCompany);
    r("GetLocalMachineName", &GetLocalMachineName);
    r("NewGUID", &NewGUIDV);
    r("HTMLColorToColor", &HTMLColorToColorV);
    r("ColorInvert", &ColorInvertV);
    r("ColorFromSysColor", &ColorFromSysColorV);
    r("SizeOfFile", &SizeOfFileV);
    r("LastDayOfMonth", &LastDayOfMonthV);
    r("WeekNumberOfDate", &WeekNumberOfDateV);
    r("DateTimeToMs", &DateTimeToMsV);
    r("ResetAngle", &ResetAngleV);
    r("Enable", &EnableV);
    r("Disable", &DisableV);
    r("SetApplicationCode", &SetApplicationCodeV);
    r("SetCompany", &SetCompanyV);
    r("RegisterDLL", &RegisterDLLV);
    r("UnregisterDLL", &UnregisterDLLV);
    r("BitmapToIcon", &BitmapToIconV);
    r("ForceForegroundWindow", &ForceForegroundWindowV);
    r("ColorToHTMLColor", &ColorToHTMLColorV);
    r("FileStamp", &FileStampV);
    r("FileStampGMT", &FileStampGMTV);
    r("IsValidFileName", &IsValidFileNameV);
    r("SafeTime", &SafeTimeV);
    r("BeginOfWeek", &BeginOfWeekV);
    r("EndOfWeek", &EndOfWeekV);
    r("BeginOfMonth", &BeginOfMonthV);
    r("EndOfMonth", &EndOfMonthV);
    r("BeginOfYear", &BeginOfYearV);
    r("EndOfYear", &EndOfYearV);
    r("GetLongFilename", &GetLongFilenameV);
    r("MsToDateTime", &MsToDateTimeV);
    r("LoadFileAsString", &LoadFileAsStringV);
    r("Val", &ValV);
    r("Escape", &EscapeV);
    r("UnEscape", &UnEscapeV);
    r("FileMimeType", &FileMimeTypeV);
    r("ReadLine", &ReadLineV);
    r("StrAsDate", &StrAsDateV);
    r("RoundPercent", &RoundPercentV);
    r("BuildValidFileName", &BuildValidFileNameV);
    r("ColorMinus", &ColorMinusV);
    r("ColorAdd", &ColorAddV);
    r("ColorGray", &ColorGrayV);
    r("TimeStringToMs", &TimeStringToMsV);
    r("CompareInt", &CompareIntV);
    r("OpenHTTPAddress", &OpenHTTPAddressV);
    r("ShellDoExecute", &ShellDoExecuteV);
    r("SetAngle", &SetAngleV);
    r("RunApp", &RunAppV);
    r("SetState", &SetStateV);
    r("DeleteFromRegistry", &DeleteFromRegistryV);
    r("WriteLine", &WriteLineV);
    r("BackupFile", &BackupFileV);
    r("DateOfWeekNumber", &DateOfWeekNumberV);
    r("Nvl", &NvlV);
    r("RemoveLeadingChars", &RemoveLeadingCharsV);
    r("SeekInFile", &SeekInFileV);
    r("IsValidNumberString", &IsValidNumberStringV);
    r("Tokenize", &TokenizeV);
    r("RangedInteger", &RangedIntegerV);
    r("WrapText", &WrapTextV);
    r("GetFileIcon", &GetFileIconV);
    r("WriteToRegistry", &WriteToRegistryV);
    r("SetMainMenuInToolbar", &SetMainMenuInToolbarV);
    r("MsToTimeString", &MsToTimeStringV);
    // Positions 1 and 2 are names and values; the text at position 0 is passed by value.
    r("ParseVars", &ParseVarsV, {1, 2});
    r("ReadFromRegistry", &ReadFromRegistryV);
    r("FormatToProperCSV", &FormatToProperCSVV);
    r("GetSizeString", &GetSizeStringV);
    r("UniqueFileName", &UniqueFileNameV);
    r("GetDurationString", &GetDurationStringV);
    r("GetDateTimeString", &GetDateTimeStringV);
    r("ShortStringStyle", &ShortStringStyleV);
    r("AddLeadingChars", &AddLeadingCharsV);
    r("TextRotatedOut", &TextRotatedOutV);
    // Position 0 is the input, ms; 1 to 4 are h, m, s and msec. GetDuration below has one more
    // because it also returns the days.
    r("MsToTimeValues", &MsToTimeValuesV, {1, 2, 3, 4});
    r("GetDuration", &GetDurationV, {1, 2, 3, 4, 5});
    // Only position 2, the place found, goes back to the script; the stream is 0, the text 1 and
    // start 3.
    r("FindStringInStream", &FindStringInStreamV, {2});

    // Only a getter is given for each of these three, with no function for writing. The heap
    // property returns the THeapStatus class defined at the top.
    BindUnitProperty(lib, QStringLiteral("CrLf"), &CrLfV);
    BindUnitProperty(lib, QStringLiteral("CrLf2"), &CrLf2V);
    BindUnitProperty(lib, QStringLiteral("heap"), &HeapV);
    lib.AddConstant(QStringLiteral("gctMaximized"), Variant(0));
    lib.AddConstant(QStringLiteral("gctAverage"), Variant(1));
    lib.AddConstant(QStringLiteral("gctPartial"), Variant(2));
    lib.AddConstant(QStringLiteral("gctNone"), Variant(3));
}

// A namespace-scope object, so its constructor runs during static initialization and hands over
// the library's name and its fill routine without an explicit call.
TatRegisteredLibrary OmPublicLibrary("omPublic", InitOmPublic);

}  // namespace

// The body is empty on purpose of use: calling it refers to this object file, so a linker that
// takes only needed members from a static archive brings in OmPublicLibrary and its registration
// too.
void LinkOmPublicLibrary() {}

}  // namespace brs::script
