// The script engine next to Lua 5.4 (a bytecode interpreter of the same dynamic kind) and Python 3 on
// the same algorithms: recursive Fibonacci(27), an integer loop with div and mod, a 1 MB string built from
// 1024 pieces (ours by appending, which grows the text in place; Lua and Python with their own builders,
// table.concat and str.join, since appending copies the whole text there every time), the string routines (IntToStr, Copy, Pos, FormatDateTime against Lua's string functions and
// os.date and Python's str and time.strftime), a bubble sort of 3,000 array elements, member access (a
// string list's Count and Strings[] against a table's and an object's fields), a default property (L[i]
// against a table and a list), calls of script routines with 0, 1, 3 and 6 arguments, with a var parameter, of a
// script class's method and down a 200-deep recursion, and a one-line script compiled once and run 100 000
// times.
//
// Each side runs the same program text the same way: compiled once per round (ours: a scripter; Lua: `load`;
// Python: `compile`), then run `Inner` times in a row within one timed stretch of process CPU time, so that a
// round takes a few hundred milliseconds; start-up and compilation are outside the timing for every side. The
// rounds take turns (ours, Lua, Python, ours, ...) so that load from other programs falls on all alike; the
// times are the median rounds, the ratios the median of each round's own ratio (the sides of one round run
// within a second or two of each other). Every round prints a checksum; the checksums must match.
// Usage: brs_bench_script [rounds] [workload]   (a workload name runs only ours on it, for a profiler)
#include "BenchSummary.h"
#include "scripting/engine/ScriptRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace brs;
using namespace brs::script;
using brs::bench::PrintSummary;

namespace {

struct TWorkload {
    const char* Name;
    const char* Pascal;   // its result is the checksum
    const char* Lua;      // a chunk returning the checksum (`...` is the input)
    const char* Python;   // a module setting `result` (`Input` is the input)
    int Inner = 1;        // units per timed round
    int Runs = 1;         // a unit: runs with input 0 .. Runs-1, their results summed (one run: its result)
};

const TWorkload Workloads[] = {
    {"fib(27)",
     "function Fib(n: Integer): Integer;\nbegin\n  if n < 2 then result := n\n  else result := Fib(n - 1) + Fib(n - 2);\nend;\n"
     "result := Fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nreturn fib(27)",
     "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nresult = fib(27)",
     20},
    {"div/mod loop 3M",
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 3000000 do\n    s := (s + i mod 7 + i div 3) mod 1000003;\n"
     "  result := s;\nend.",
     "local s = 0 for i = 1, 3000000 do s = (s + i % 7 + i // 3) % 1000003 end\nreturn s",
     "s = 0\nfor i in range(1, 3000001):\n    s = (s + i % 7 + i // 3) % 1000003\nresult = s",
     5},
    {"1 MB string",
     "var i: Integer; piece, s: String;\nbegin\n  piece := '';\n  for i := 1 to 128 do piece := piece + 'abcdefgh';\n"
     "  s := '';\n  for i := 1 to 1024 do s := s + piece;\n  result := Length(s) + Ord(s[500000]);\nend.",
     "local piece = '' for i = 1, 128 do piece = piece .. 'abcdefgh' end\n"
     "local parts = {} for i = 1, 1024 do parts[i] = piece end\nlocal s = table.concat(parts)\n"
     "return #s + s:byte(500000)",
     "piece = ''\nfor i in range(128):\n    piece = piece + 'abcdefgh'\n"
     "parts = []\nfor i in range(1024):\n    parts.append(piece)\ns = ''.join(parts)\nresult = len(s) + ord(s[499999])",
     1},
    {"string routines 200k",
     "var i, sum: Integer; s, d: String;\nbegin\n  sum := 0;\n  for i := 1 to 200000 do\n  begin\n"
     "    s := IntToStr(i * 7);\n    sum := sum + Pos('3', s) + Length(Copy(s, 2, 3));\n"
     "    d := FormatDateTime('yyyy-mm-dd', 44000 + i mod 1000);\n    sum := sum + Ord(d[10]) + Ord(d[6]);\n  end;\n"
     "  result := sum;\nend.",
     "local sum = 0\nfor i = 1, 200000 do\n  local s = tostring(i * 7)\n"
     "  sum = sum + (s:find('3', 1, true) or 0) + #s:sub(2, 4)\n"
     "  local d = os.date('!%Y-%m-%d', (44000 + i % 1000 - 25569) * 86400)\n  sum = sum + d:byte(10) + d:byte(6)\nend\n"
     "return sum",
     "import time\nsum = 0\nfor i in range(1, 200001):\n    s = str(i * 7)\n"
     "    sum += s.find('3') + 1 + len(s[1:4])\n"
     "    d = time.strftime('%Y-%m-%d', time.gmtime((44000 + i % 1000 - 25569) * 86400))\n    sum += ord(d[9]) + ord(d[5])\n"
     "result = sum",
     3},
    {"bubble sort 3000",
     "var a: array of Integer; i, j, t, n: Integer; s: Int64;\nbegin\n  n := 3000;\n  SetLength(a, n);\n"
     "  for i := 0 to n - 1 do a[i] := (i * 7919) mod 3001;\n  for i := 0 to n - 2 do\n    for j := 0 to n - 2 - i do\n"
     "      if a[j] > a[j + 1] then\n      begin\n        t := a[j];\n        a[j] := a[j + 1];\n        a[j + 1] := t;\n"
     "      end;\n  s := 0;\n  for i := 0 to n - 1 do s := (s * 31 + a[i]) mod 1000003;\n  result := s;\nend.",
     "local n = 3000 local a = {}\nfor i = 0, n - 1 do a[i + 1] = (i * 7919) % 3001 end\n"
     "for i = 0, n - 2 do for j = 1, n - 1 - i do if a[j] > a[j + 1] then a[j], a[j + 1] = a[j + 1], a[j] end end end\n"
     "local s = 0 for i = 1, n do s = (s * 31 + a[i]) % 1000003 end\nreturn s",
     "n = 3000\na = [(i * 7919) % 3001 for i in range(n)]\nfor i in range(n - 1):\n"
     "    for j in range(n - 1 - i):\n        if a[j] > a[j + 1]:\n            a[j], a[j + 1] = a[j + 1], a[j]\n"
     "s = 0\nfor v in a:\n    s = (s * 31 + v) % 1000003\nresult = s",
     3},
    {"members 300k",
     "var L: TStringList; i, s: Integer;\nbegin\n  L := TStringList.Create;\n  L.Add('a');\n  L.Add('bb');\n  L.Add('ccc');\n"
     "  s := 0;\n  for i := 1 to 300000 do s := (s + L.Count + Length(L.Strings[i mod 3])) mod 1000003;\n  L.Free;\n"
     "  result := s;\nend.",
     "local L = {count = 3, strings = {'a', 'bb', 'ccc'}} local s = 0\n"
     "for i = 1, 300000 do s = (s + L.count + #L.strings[i % 3 + 1]) % 1000003 end\nreturn s",
     "class L:\n    pass\nl = L()\nl.count = 3\nl.strings = ['a', 'bb', 'ccc']\ns = 0\n"
     "for i in range(1, 300001):\n    s = (s + l.count + len(l.strings[i % 3])) % 1000003\nresult = s",
     30},
    {"default property 300k",
     "var L: TStringList; i, s: Integer;\nbegin\n  L := TStringList.Create;\n  L.Add('a');\n  L.Add('bb');\n  L.Add('ccc');\n"
     "  s := 0;\n  for i := 1 to 300000 do s := (s + Length(L[i mod 3])) mod 1000003;\n  L.Free;\n  result := s;\nend.",
     "local L = {'a', 'bb', 'ccc'} local s = 0\n"
     "for i = 1, 300000 do s = (s + #L[i % 3 + 1]) % 1000003 end\nreturn s",
     "l = ['a', 'bb', 'ccc']\ns = 0\n"
     "for i in range(1, 300001):\n    s = (s + len(l[i % 3])) % 1000003\nresult = s",
     40},
    // Calls of script routines, 1M each: the call itself is the work.
    {"calls 0 args 1M",
     "function F: Integer;\nbegin\n  result := 1;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := s + F;\n  result := s;\nend.",
     "local function f() return 1 end\nlocal s = 0 for i = 1, 1000000 do s = s + f() end\nreturn s",
     "def f():\n    return 1\ns = 0\nfor i in range(1, 1000001):\n    s = s + f()\nresult = s",
     3},
    {"calls 1 arg 1M",
     "function F(a: Integer): Integer;\nbegin\n  result := a mod 7;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := s + F(i);\n  result := s;\nend.",
     "local function f(a) return a % 7 end\nlocal s = 0 for i = 1, 1000000 do s = s + f(i) end\nreturn s",
     "def f(a):\n    return a % 7\ns = 0\nfor i in range(1, 1000001):\n    s = s + f(i)\nresult = s",
     3},
    {"calls 3 args 1M",
     "function F(a, b, c: Integer): Integer;\nbegin\n  result := a + b - c;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := (s + F(i, 3, 1)) mod 1000003;\n  result := s;\nend.",
     "local function f(a, b, c) return a + b - c end\nlocal s = 0 for i = 1, 1000000 do s = (s + f(i, 3, 1)) % 1000003 end\nreturn s",
     "def f(a, b, c):\n    return a + b - c\ns = 0\nfor i in range(1, 1000001):\n    s = (s + f(i, 3, 1)) % 1000003\nresult = s",
     3},
    {"calls 6 args 1M",
     "function F(a, b, c, d, e, g: Integer): Integer;\nbegin\n  result := a + b + c + d + e + g;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do s := (s + F(i, 1, 2, 3, 4, 5)) mod 1000003;\n  result := s;\nend.",
     "local function f(a, b, c, d, e, g) return a + b + c + d + e + g end\n"
     "local s = 0 for i = 1, 1000000 do s = (s + f(i, 1, 2, 3, 4, 5)) % 1000003 end\nreturn s",
     "def f(a, b, c, d, e, g):\n    return a + b + c + d + e + g\ns = 0\nfor i in range(1, 1000001):\n"
     "    s = (s + f(i, 1, 2, 3, 4, 5)) % 1000003\nresult = s",
     3},
    // Lua and Python have no var parameters: the routine hands the new value back.
    {"calls by reference 1M",
     "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := (x + d) mod 1000003;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 1000000 do Add(s, i mod 5);\n  result := s;\nend.",
     "local function add(x, d) return (x + d) % 1000003 end\nlocal s = 0 for i = 1, 1000000 do s = add(s, i % 5) end\nreturn s",
     "def add(x, d):\n    return (x + d) % 1000003\ns = 0\nfor i in range(1, 1000001):\n    s = add(s, i % 5)\nresult = s",
     3},
    {"method calls 1M",
     "type\n  TCounter = class\n    N: Integer;\n    procedure Add(d: Integer);\n  end;\n"
     "procedure TCounter.Add(d: Integer);\nbegin\n  N := (N + d) mod 1000003;\nend;\n"
     "var c: TCounter; i: Integer;\nbegin\n  c := TCounter.Create;\n  c.N := 0;\n"
     "  for i := 1 to 1000000 do c.Add(i mod 5);\n  result := c.N;\n  c.Free;\nend.",
     "local Counter = {} Counter.__index = Counter\nfunction Counter:add(d) self.n = (self.n + d) % 1000003 end\n"
     "local c = setmetatable({n = 0}, Counter)\nfor i = 1, 1000000 do c:add(i % 5) end\nreturn c.n",
     "class Counter:\n    def __init__(self):\n        self.n = 0\n    def add(self, d):\n        self.n = (self.n + d) % 1000003\n"
     "c = Counter()\nfor i in range(1, 1000001):\n    c.add(i % 5)\nresult = c.n",
     1},
    {"recursion depth 200 x 5000",
     "function Depth(n: Integer): Integer;\nbegin\n  if n = 0 then result := 0 else result := Depth(n - 1) + 1;\nend;\n"
     "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 5000 do s := s + Depth(200);\n  result := s;\nend.",
     "local function depth(n) if n == 0 then return 0 end return depth(n - 1) + 1 end\n"
     "local s = 0 for i = 1, 5000 do s = s + depth(200) end\nreturn s",
     "def depth(n):\n    return 0 if n == 0 else depth(n - 1) + 1\ns = 0\nfor i in range(1, 5001):\n    s = s + depth(200)\nresult = s",
     3},
    {"one line x 100000",
     "result := Input * 2 + 1;",
     "local Input = ... return Input * 2 + 1",
     "result = Input * 2 + 1",
     60, 100000},
};

// Reads the body from the environment, runs it Inner units in one timed stretch, prints "seconds checksum".
const char* LuaHarness =
    "local f = assert(load(os.getenv('BRS_BENCH_BODY')))\n"
    "local inner, runs = tonumber(os.getenv('BRS_BENCH_INNER')), tonumber(os.getenv('BRS_BENCH_RUNS'))\n"
    "local function unit()\n"
    "  if runs == 1 then return f() end\n"
    "  local s = 0 for i = 0, runs - 1 do s = s + f(i) end return s\n"
    "end\n"
    "local t = os.clock() local c for k = 1, inner do c = unit() end print(os.clock() - t, c)";

const char* PythonHarness =
    "import os, time\n"
    "code = compile(os.environ['BRS_BENCH_BODY'], '<workload>', 'exec')\n"
    "inner, runs = int(os.environ['BRS_BENCH_INNER']), int(os.environ['BRS_BENCH_RUNS'])\n"
    "def unit():\n"
    "    g = {}\n"
    "    if runs == 1:\n"
    "        exec(code, g)\n"
    "        return g['result']\n"
    "    s = 0\n"
    "    for i in range(runs):\n"
    "        g['Input'] = i\n"
    "        exec(code, g)\n"
    "        s += g['result']\n"
    "    return s\n"
    "t = time.process_time()\n"
    "for k in range(inner):\n"
    "    c = unit()\n"
    "print(time.process_time() - t, c)";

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
    QString checksum;
    for (int k = 0; k < w.Inner; ++k) {
        if (w.Runs == 1) {
            checksum = s.Execute(0).ToString();
            continue;
        }
        int64_t sum = 0;
        for (int i = 0; i < w.Runs; ++i) sum += s.Execute(i).ToInt64();
        checksum = QString::number(sum);
    }
    return {CpuSeconds() - t, checksum};
}

TTiming RunPeer(const QString& program, const QString& harness, const char* body, const TWorkload& w)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRS_BENCH_BODY"), QString::fromUtf8(body));
    env.insert(QStringLiteral("BRS_BENCH_INNER"), QString::number(w.Inner));
    env.insert(QStringLiteral("BRS_BENCH_RUNS"), QString::number(w.Runs));
    p.setProcessEnvironment(env);
    p.start(program, {program.contains(QLatin1String("lua")) ? QStringLiteral("-e") : QStringLiteral("-c"), harness});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (parts.size() != 2) return {};
    return {parts[0].toDouble(), parts[1]};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    if (argc > 2) {
        for (const TWorkload& w : Workloads)
            if (QString::fromUtf8(w.Name).startsWith(QString::fromUtf8(argv[2]))) {
                std::vector<double> times;
                for (int i = 0; i < rounds; ++i) times.push_back(RunOurs(w).Seconds);
                std::printf("%-22s median %8.4f s per round of %d\n", w.Name, Median(times), w.Inner);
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
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average at start: %s", loadavg.readLine().constData());
    std::printf("%d rounds in turns: median seconds per round; ratios: the median of the rounds' own ratios\n", rounds);
    std::printf("%-22s %6s %9s %9s %9s %7s %7s  %-13s  checksum\n", "workload", "inner", "ours s", "lua s", "python s",
                "/lua", "/python", "/lua min-max");
    bool same = true;
    for (const TWorkload& w : Workloads) {
        std::vector<double> ours, l, py, ratios, pyRatios;
        QString checksum;
        bool match = true;
        for (int r = 0; r < rounds && match; ++r) {
            const TTiming o = RunOurs(w);
            const TTiming a = RunPeer(lua, QString::fromUtf8(LuaHarness), w.Lua, w);
            const TTiming b = RunPeer(python, QString::fromUtf8(PythonHarness), w.Python, w);
            match = o.Checksum == a.Checksum && o.Checksum == b.Checksum && a.Seconds > 0 && b.Seconds > 0;
            if (!match)
                std::printf("%-22s checksums differ: ours %s, lua %s, python %s\n", w.Name, qPrintable(o.Checksum),
                            qPrintable(a.Checksum), qPrintable(b.Checksum));
            checksum = o.Checksum;
            ours.push_back(o.Seconds);
            l.push_back(a.Seconds);
            py.push_back(b.Seconds);
            ratios.push_back(o.Seconds / a.Seconds);
            pyRatios.push_back(o.Seconds / b.Seconds);
        }
        same = same && match;
        if (!match) continue;
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-22s %6d %9.4f %9.4f %9.4f %7.2f %7.2f  %5.2f - %5.2f  %s\n", w.Name, w.Inner, Median(ours), Median(l),
                    Median(py), Median(ratios), Median(pyRatios), *lo, *hi, qPrintable(checksum));
        const QByteArray row = QStringLiteral("script: %1").arg(QString::fromUtf8(w.Name)).toUtf8();
        PrintSummary(row.constData(), "Lua 5.4, the same program loaded once, process CPU time", Median(ours), Median(l), "s");
        PrintSummary(row.constData(), "Python 3, the same program compiled once, process CPU time", Median(ours), Median(py), "s");
    }
    return same ? 0 : 2;
}
