// The script engine next to Lua 5.4 (a bytecode interpreter of the same dynamic kind) and Python 3 on
// the same algorithms: recursive Fibonacci(27), an integer loop with div and mod, a 1 MB string built by
// concatenation, the string routines (IntToStr, Copy, Pos, FormatDateTime against Lua's string functions and
// os.date and Python's str and time.strftime), a bubble sort of 3,000 array elements, member access (a
// string list's Count and Strings[] against a table's and an object's fields), a default property (L[i]
// against a table and a list), and a one-line script compiled once and run 100 000 times. Every side times itself in
// process CPU time (start-up and compilation excluded) and prints a checksum; the checksums must match.
// Prints best-of-N seconds and the ratios ours / Lua and ours / Python (goal: at most 1.5 and below 1).
// Usage: brs_bench_script [repeats] [workload]   (a workload name runs only ours on it, 20 times, for a profiler)
#include "scripting/engine/ScriptRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace brs;
using namespace brs::script;

namespace {

struct TWorkload {
    const char* Name;
    const char* Pascal;   // its result is the checksum
    const char* Lua;      // prints "seconds checksum"
    const char* Python;   // prints "seconds checksum"
    int Runs = 1;         // Execute calls with Input 0 .. Runs-1 (the results summed)
};

const TWorkload Workloads[] = {
    {"fib(27)",
     "function Fib(n: Integer): Integer;\nbegin\n  if n < 2 then result := n\n  else result := Fib(n - 1) + Fib(n - 2);\nend;\n"
     "result := Fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local t = os.clock() local r = fib(27) print(os.clock() - t, r)",
     "import sys, time\nsys.setrecursionlimit(10000)\ndef fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
     "t = time.process_time(); r = fib(27); print(time.process_time() - t, r)"},
    {"div/mod loop 3M",
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 3000000 do\n    s := (s + i mod 7 + i div 3) mod 1000003;\n"
     "  result := s;\nend.",
     "local t = os.clock() local s = 0 for i = 1, 3000000 do s = (s + i % 7 + i // 3) % 1000003 end\n"
     "print(os.clock() - t, s)",
     "import time\nt = time.process_time()\ns = 0\nfor i in range(1, 3000001):\n    s = (s + i % 7 + i // 3) % 1000003\n"
     "print(time.process_time() - t, s)"},
    {"1 MB string",
     "var i: Integer; piece, s: String;\nbegin\n  piece := '';\n  for i := 1 to 128 do piece := piece + 'abcdefgh';\n"
     "  s := '';\n  for i := 1 to 1024 do s := s + piece;\n  result := Length(s) + Ord(s[500000]);\nend.",
     "local t = os.clock() local piece = '' for i = 1, 128 do piece = piece .. 'abcdefgh' end\n"
     "local s = '' for i = 1, 1024 do s = s .. piece end\nprint(os.clock() - t, #s + s:byte(500000))",
     "import time\nt = time.process_time()\npiece = ''\nfor i in range(128):\n    piece = piece + 'abcdefgh'\n"
     "s = ''\nfor i in range(1024):\n    s = s + piece\nprint(time.process_time() - t, len(s) + ord(s[499999]))"},
    {"string routines 200k",
     "var i, sum: Integer; s, d: String;\nbegin\n  sum := 0;\n  for i := 1 to 200000 do\n  begin\n"
     "    s := IntToStr(i * 7);\n    sum := sum + Pos('3', s) + Length(Copy(s, 2, 3));\n"
     "    d := FormatDateTime('yyyy-mm-dd', 44000 + i mod 1000);\n    sum := sum + Ord(d[10]) + Ord(d[6]);\n  end;\n"
     "  result := sum;\nend.",
     "local t = os.clock() local sum = 0\nfor i = 1, 200000 do\n  local s = tostring(i * 7)\n"
     "  sum = sum + (s:find('3', 1, true) or 0) + #s:sub(2, 4)\n"
     "  local d = os.date('!%Y-%m-%d', (44000 + i % 1000 - 25569) * 86400)\n  sum = sum + d:byte(10) + d:byte(6)\nend\n"
     "print(os.clock() - t, sum)",
     "import time\nt = time.process_time()\nsum = 0\nfor i in range(1, 200001):\n    s = str(i * 7)\n"
     "    sum += s.find('3') + 1 + len(s[1:4])\n"
     "    d = time.strftime('%Y-%m-%d', time.gmtime((44000 + i % 1000 - 25569) * 86400))\n    sum += ord(d[9]) + ord(d[5])\n"
     "print(time.process_time() - t, sum)"},
    {"bubble sort 3000",
     "var a: array of Integer; i, j, t, n: Integer; s: Int64;\nbegin\n  n := 3000;\n  SetLength(a, n);\n"
     "  for i := 0 to n - 1 do a[i] := (i * 7919) mod 3001;\n  for i := 0 to n - 2 do\n    for j := 0 to n - 2 - i do\n"
     "      if a[j] > a[j + 1] then\n      begin\n        t := a[j];\n        a[j] := a[j + 1];\n        a[j + 1] := t;\n"
     "      end;\n  s := 0;\n  for i := 0 to n - 1 do s := (s * 31 + a[i]) mod 1000003;\n  result := s;\nend.",
     "local t = os.clock() local n = 3000 local a = {}\nfor i = 0, n - 1 do a[i + 1] = (i * 7919) % 3001 end\n"
     "for i = 0, n - 2 do for j = 1, n - 1 - i do if a[j] > a[j + 1] then a[j], a[j + 1] = a[j + 1], a[j] end end end\n"
     "local s = 0 for i = 1, n do s = (s * 31 + a[i]) % 1000003 end\nprint(os.clock() - t, s)",
     "import time\nt = time.process_time()\nn = 3000\na = [(i * 7919) % 3001 for i in range(n)]\nfor i in range(n - 1):\n"
     "    for j in range(n - 1 - i):\n        if a[j] > a[j + 1]:\n            a[j], a[j + 1] = a[j + 1], a[j]\n"
     "s = 0\nfor v in a:\n    s = (s * 31 + v) % 1000003\nprint(time.process_time() - t, s)"},
    {"members 300k",
     "var L: TStringList; i, s: Integer;\nbegin\n  L := TStringList.Create;\n  L.Add('a');\n  L.Add('bb');\n  L.Add('ccc');\n"
     "  s := 0;\n  for i := 1 to 300000 do s := (s + L.Count + Length(L.Strings[i mod 3])) mod 1000003;\n  L.Free;\n"
     "  result := s;\nend.",
     "local t = os.clock() local L = {count = 3, strings = {'a', 'bb', 'ccc'}} local s = 0\n"
     "for i = 1, 300000 do s = (s + L.count + #L.strings[i % 3 + 1]) % 1000003 end\nprint(os.clock() - t, s)",
     "import time\nclass L:\n    pass\nl = L()\nl.count = 3\nl.strings = ['a', 'bb', 'ccc']\nt = time.process_time()\ns = 0\n"
     "for i in range(1, 300001):\n    s = (s + l.count + len(l.strings[i % 3])) % 1000003\nprint(time.process_time() - t, s)"},
    {"default property 300k",
     "var L: TStringList; i, s: Integer;\nbegin\n  L := TStringList.Create;\n  L.Add('a');\n  L.Add('bb');\n  L.Add('ccc');\n"
     "  s := 0;\n  for i := 1 to 300000 do s := (s + Length(L[i mod 3])) mod 1000003;\n  L.Free;\n  result := s;\nend.",
     "local t = os.clock() local L = {'a', 'bb', 'ccc'} local s = 0\n"
     "for i = 1, 300000 do s = (s + #L[i % 3 + 1]) % 1000003 end\nprint(os.clock() - t, s)",
     "import time\nl = ['a', 'bb', 'ccc']\nt = time.process_time()\ns = 0\n"
     "for i in range(1, 300001):\n    s = (s + len(l[i % 3])) % 1000003\nprint(time.process_time() - t, s)"},
    {"one line x 100000",
     "result := Input * 2 + 1;",
     "local f = load('local x = ... return x * 2 + 1')\nlocal t = os.clock() local sum = 0\n"
     "for i = 0, 99999 do sum = sum + f(i) end\nprint(os.clock() - t, sum)",
     "import time\ncode = compile('result = x * 2 + 1', '<macro>', 'exec')\ng = {}\nt = time.process_time()\nsum = 0\n"
     "for i in range(100000):\n    g['x'] = i\n    exec(code, g)\n    sum += g['result']\nprint(time.process_time() - t, sum)",
     100000},
};

double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct TTiming {
    double Seconds = -1;
    QString Checksum;
};

TTiming RunOurs(const TWorkload& w)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.SetSourceText(QString::fromUtf8(w.Pascal));
    s.Compile();
    const double t = CpuSeconds();
    int64_t sum = 0;
    Variant last;
    for (int i = 0; i < w.Runs; ++i) {
        last = s.Execute(i);
        if (w.Runs > 1) sum += last.ToInt64();
    }
    return {CpuSeconds() - t, w.Runs > 1 ? QString::number(sum) : last.ToString()};
}

TTiming RunPeer(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return {};
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (parts.size() != 2) return {};
    return {parts[0].toDouble(), parts[1]};
}

template <class Run>
TTiming Best(int repeats, Run run)
{
    TTiming best;
    for (int i = 0; i < repeats; ++i) {
        const TTiming t = run();
        if (t.Seconds < 0) return t;
        if (best.Seconds < 0 || t.Seconds < best.Seconds) best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    if (argc > 2) {
        for (const TWorkload& w : Workloads)
            if (QString::fromUtf8(w.Name).startsWith(QString::fromUtf8(argv[2]))) {
                double total = 0;
                for (int i = 0; i < 20; ++i) total += RunOurs(w).Seconds;
                std::printf("%-20s %10.4f s per run\n", w.Name, total / 20);
            }
        return 0;
    }
    const QString lua = QStandardPaths::findExecutable(QStringLiteral("lua5.4"));
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (lua.isEmpty() || python.isEmpty()) {
        std::fprintf(stderr, "lua5.4 and python3 are needed (scripts/packages.txt installs them)\n");
        return 1;
    }
    std::printf("%-20s %10s %10s %10s %8s %8s  checksums\n", "workload", "ours s", "lua s", "python s", "/lua", "/python");
    bool same = true;
    for (const TWorkload& w : Workloads) {
        const TTiming ours = Best(repeats, [&] { return RunOurs(w); });
        const TTiming l = Best(repeats, [&] { return RunPeer(lua, {QStringLiteral("-e"), QString::fromUtf8(w.Lua)}); });
        const TTiming py = Best(repeats, [&] { return RunPeer(python, {QStringLiteral("-c"), QString::fromUtf8(w.Python)}); });
        const bool match = ours.Checksum == l.Checksum && ours.Checksum == py.Checksum;
        same = same && match;
        std::printf("%-20s %10.4f %10.4f %10.4f %8.2f %8.2f  %s %s %s%s\n", w.Name, ours.Seconds, l.Seconds, py.Seconds,
                    ours.Seconds / l.Seconds, ours.Seconds / py.Seconds, qPrintable(ours.Checksum), qPrintable(l.Checksum),
                    qPrintable(py.Checksum), match ? "" : "  MISMATCH");
    }
    return same ? 0 : 2;
}
