// The program's scripter under a small memory budget: whatever a script piles up (pictures, records, script
// objects, lists, texts, arrays) ends the run with "Out of memory" before the process holds much more than
// the budget. Each case runs in a process of its own, so that its peak resident memory is its own.
#include "ScriptRun.h"

#include "imaging/core/Graphics.h"
#include "scripting/ukvScripter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brs::script::test {
namespace {

constexpr int64_t Budget = int64_t(64) << 20;
// AddressSanitizer keeps freed blocks in its quarantine (256 MB by default) and pads every block, so under it
// the resident peak may rise that much more than what the script held; ThreadSanitizer's shadow memory grows
// with every address touched, so under it only the end of the run is checked.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t SanitizerSlack = int64_t(1) << 40;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int64_t SanitizerSlack = int64_t(256) << 20;
#else
constexpr int64_t SanitizerSlack = 0;
#endif

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
int64_t StatusBytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the peak resident memory over from what the process holds now.
bool ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

// In the child: runs the script under the budget, says what it ended with and how far the peak rose over
// the start, and exits 0 when that is the fatal error within one and a half times the budget.
[[noreturn]] void RunAndMeasure(const QString& source)
{
    TkvScripter s;
    s.MemoryBudget = Budget;
    s.SetSourceText(source);
    QString result;
    int64_t growth = -1;
    try {
        s.Compile();
        s.Execute(QStringLiteral("warm-up"));   // the first run's slot stack and the libraries' own caches
    } catch (const EScriptError&) {
    }
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak resident memory\n");
        std::_Exit(2);
    }
    const int64_t start = StatusBytes("VmRSS");
    result = RunScriptText(s, source);
    growth = StatusBytes("VmHWM") - start;
    std::fprintf(stderr, "%s; peak growth %lld MB\n", qPrintable(result), static_cast<long long>(growth >> 20));
    std::fflush(stderr);
    std::_Exit(result == QLatin1String("error: Out of memory") && start > 0 && growth <= Budget * 3 / 2 + SanitizerSlack ? 0 : 1);
}

TEST(ScriptMemoryBudget, WhatAScriptPilesUpEndsTheRunNearTheBudget)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A 12-megapixel photo's worth of pixels is 36 MB: a picture of 3 megapixels keeps the steps small.
    const QString photo = temp.filePath(QStringLiteral("photo.png"));
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    ASSERT_TRUE(image.save(photo));
    // Pictures are read as a script reads them: a graphic of the file's format, loaded from a stream.
    const QString load = QStringLiteral(
        "function Load(name: String): TDibGraphic;\nvar f: TFileStream;\n"
        "begin result := NewDibGraphic(name); f := TFileStream.Create(name, fmOpenRead); result.LoadFromStream(f); f.Free; end;\n");
    // Each starts only after the warm-up run (Input is 'warm-up' then), and would take 600 MB and more unchecked.
    const struct {
        const char* Kind;
        QString Source;
    } cases[] = {
        {"pictures loaded",
         QStringLiteral("var a: array of TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 60);\n"
                        "  for i := 0 to High(a) do a[i] := Load('%1'); end.")
             .arg(photo)},
        {"pictures loaded, each failure caught",
         QStringLiteral("var a: array of TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 60);\n"
                        "  for i := 0 to High(a) do try a[i] := Load('%1'); except end; end.")
             .arg(photo)},
        {"pictures copied",
         QStringLiteral("var a: array of TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 60); a[0] := Load('%1');\n"
                        "  for i := 1 to High(a) do begin a[i] := TDibGraphic.Create; a[i].Assign(a[0]); end; end.")
             .arg(photo)},
        {"bitmaps made from a picture",
         QStringLiteral("var a: array of TBitmap; g: TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 60); g := Load('%1');\n"
                        "  for i := 0 to High(a) do begin a[i] := TBitmap.Create; g.AssignTo(a[i]); end; end.")
             .arg(photo)},
        {"bitmaps made from a picture, each failure caught",
         QStringLiteral("var a: array of TBitmap; g: TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 60); g := Load('%1');\n"
                        "  for i := 0 to High(a) do try a[i] := TBitmap.Create; g.AssignTo(a[i]); except end; end.")
             .arg(photo)},
        {"records of the program",
         QStringLiteral("var a: array of Variant; g: TDibGraphic; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; g := Load('%1');\n"
                        "  SetLength(a, 2000000); for i := 0 to High(a) do a[i] := g.RGB[i mod 2000, 0]; end.")
             .arg(photo)},
        {"records of the script",
         QStringLiteral("type TEntry = record Name: String; Values: array[0..63] of Integer; end;\n"
                        "var a: array of TEntry; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 100000);\n"
                        "  for i := 0 to High(a) do begin a[i].Values[i mod 64] := i; a[i].Name := IntToStr(i); end; end.")},
        {"objects of script classes",
         QStringLiteral("type TEntry = class public Name: String; Tags: Variant; end;\n"
                        "var a: array of TEntry; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 100000);\n"
                        "  for i := 0 to High(a) do begin a[i] := TEntry.Create; a[i].Name := StringOfChar('n', 2000);\n"
                        "    a[i].Tags := [StringOfChar('t', 500), i]; end; end.")},
        {"lists",
         QStringLiteral("var l: TStringList; t: TList; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; l := TStringList.Create; t := TList.Create;\n"
                        "  for i := 1 to 300000 do begin l.Add(StringOfChar('x', 1000)); t.Add(i); end; end.")},
        {"strings",
         QStringLiteral("var a: array of String; s: String; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; s := 'x'; SetLength(a, 5000);\n"
                        "  for i := 0 to High(a) do begin a[i] := s + IntToStr(i); if Length(s) < 100000 then s := s + s; end; end.")},
        {"arrays",
         QStringLiteral("var a: array of array of Integer; i: Integer;\n"
                        "begin if Input = 'warm-up' then Exit; SetLength(a, 5000);\n"
                        "  for i := 0 to High(a) do SetLength(a[i], 10000); end.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        EXPECT_EXIT(RunAndMeasure(c.Source.contains(QLatin1String("Load(")) ? load + c.Source : c.Source), ::testing::ExitedWithCode(0), "error: Out of memory; peak growth");
    }
}

// Bitmaps past the budget end the run; the scripter runs the next script with its whole budget, and the
// program's own bitmaps (made outside a run) are not counted against any.
TEST(ScriptMemoryBudget, BitmapsPastTheBudgetEndTheRunAndLeaveTheProgramWhole)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString photo = temp.filePath(QStringLiteral("photo.png"));
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    ASSERT_TRUE(image.save(photo));
    TkvScripter s;
    s.MemoryBudget = Budget;
    const QString load = QStringLiteral(
        "function Load(name: String): TDibGraphic;\nvar f: TFileStream;\n"
        "begin result := NewDibGraphic(name); f := TFileStream.Create(name, fmOpenRead); result.LoadFromStream(f); f.Free; end;\n");
    const QString hoard = load + QStringLiteral(
        "var a: array of TBitmap; g: TDibGraphic; i: Integer;\n"
        "begin SetLength(a, 60); g := Load('%1');\n"
        "  for i := 0 to High(a) do begin a[i] := TBitmap.Create; g.AssignTo(a[i]); end;\n"
        "  result := 'all made'; end.").arg(photo);
    s.SetSourceText(hoard);
    EXPECT_EQ(RunScriptText(s, hoard), QStringLiteral("error: Out of memory"));
    const QString one = load + QStringLiteral(
        "var b: TBitmap; g: TDibGraphic;\nbegin g := Load('%1'); b := TBitmap.Create; g.AssignTo(b); g.Free;\n"
        "  result := IntToStr(b.Width) + ' x ' + IntToStr(b.Height); b.Free; end.").arg(photo);
    s.SetSourceText(one);
    EXPECT_EQ(RunScriptText(s, one), QStringLiteral("2000 x 1500"));
    // Ten 12 MB bitmaps of the program's, outside any run: far past the budget, none refused.
    std::vector<std::unique_ptr<TBitmap>> own;
    for (int i = 0; i < 10; ++i) {
        own.push_back(std::make_unique<TBitmap>());
        own.back()->SetPixelFormat(pf32bit);
        EXPECT_NO_THROW(own.back()->SetSize(2000, 1500));
        EXPECT_EQ(own.back()->Height(), 1500);
    }
}

}  // namespace
}  // namespace brs::script::test
