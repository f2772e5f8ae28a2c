// Helpers of the TIFF and PNG tests: saving and loading a graphic through a memory stream, pictures
// made by peer tools from our own pixels, and our pixels compared with what a peer decodes.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "ImagingTestUtil.h"
#include "JpegTestSupport.h"
#include "TransformTestUtil.h"

#include <QBuffer>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::testing {

// A new graphic of class G holding page Page of a file in memory.
template <class G>
std::unique_ptr<G> LoadPage(const QByteArray& bytes, int page = 1)
{
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    auto g = std::make_unique<G>();
    g->SingleLoadFromStream(in, page);
    return g;
}

// A copy of an image as a graphic of class G (with its palette and resolution).
template <class G>
std::unique_ptr<G> CopyAs(const TDibGraphic& source)
{
    auto g = std::make_unique<G>();
    g->Assign(const_cast<TDibGraphic*>(&source));
    return g;
}

// Saves the graphic and loads the file back into it: each reports 0 first, 100 last and every other
// percentage at most once, rising (all 101 of them when Every is true).
template <class G>
void ExpectProgressOfSaveAndLoad(G& g, bool Every = false)
{
    std::vector<int> seen;
    g.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* sender, uint8_t percent) {
            EXPECT_EQ(sender, &g);
            seen.push_back(percent);
        },
        nullptr);
    const auto check = [&](const char* what) {
        ASSERT_FALSE(seen.empty()) << what;
        EXPECT_EQ(seen.front(), 0) << what;
        EXPECT_EQ(seen.back(), 100) << what;
        if (Every) {
            EXPECT_EQ(seen.size(), 101u) << what;
        }
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i], seen[i - 1]) << what;
        seen.clear();
    };
    QByteArray file = SaveToBytes(g);
    check("save");
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    g.SingleLoadFromStream(in, 1);
    check("load");
    g.OnProgress = nullptr;
}

// The image's colours as red, green, blue bytes, rows top-down (as ImageMagick's "rgb:" reads them).
inline QByteArray RgbBytes(const TDibGraphic& g)
{
    QByteArray bytes;
    bytes.reserve(g.Width() * g.Height() * 3);
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            bytes.append(char(c.Red)).append(char(c.Green)).append(char(c.Blue));
        }
    return bytes;
}

// Largest difference of one channel between our colours and red-green-blue bytes; -1 when the sizes
// differ.
inline int MaxChannelDifference(const TDibGraphic& g, const QByteArray& rgb)
{
    const QByteArray ours = RgbBytes(g);
    if (ours.size() != rgb.size())
        return -1;
    int worst = 0;
    for (int i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(rgb[i]))));
    return worst;
}

// A packed DIB of W x H at 4 or 8 bits whose palette holds the greys given (as many entries as there are
// greys); pixel (x, y) is entry (x + 3y) mod the entry count.
inline QByteArray GreyDib(int w, int h, int bits, const std::vector<int>& greys)
{
    QByteArray dib(40, '\0');
    auto* p = reinterpret_cast<uchar*>(dib.data());
    const int rowBytes = (w * bits + 31) / 32 * 4;
    qToLittleEndian<uint32_t>(40, p);
    qToLittleEndian<int32_t>(w, p + 4);
    qToLittleEndian<int32_t>(h, p + 8);
    qToLittleEndian<uint16_t>(1, p + 12);
    qToLittleEndian<uint16_t>(uint16_t(bits), p + 14);
    qToLittleEndian<uint32_t>(uint32_t(rowBytes * h), p + 20);
    qToLittleEndian<uint32_t>(uint32_t(greys.size()), p + 32);
    for (int g : greys) dib += QByteArray(3, char(g)) + '\0';
    for (int row = 0; row < h; ++row) {  // bottom-up
        const int y = h - 1 - row;
        QByteArray line(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const int index = (x + 3 * y) % int(greys.size());
            if (bits == 8) line[x] = char(index);
            else line[x / 2] = char(line[x / 2] | (x % 2 ? index : index << 4));
        }
        dib += line;
    }
    return dib;
}

// Runs ImageMagick's convert; the test fails when it is not installed (scripts/setup.sh installs it).
class PeerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Tool("convert").isEmpty()) << "ImageMagick is not installed";
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // convert <args...>; fails the test when convert fails.
    void Convert(const QStringList& args)
    {
        const TToolResult r = RunTool(Tool("convert"), args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    // Writes our image's colours as a raw file and lets convert turn it into Target with Options.
    void ConvertFrom(const TDibGraphic& g, const QStringList& options, const QString& target)
    {
        WriteFile(Path("source.rgb"), RgbBytes(g));
        Convert(QStringList{"-size", QStringLiteral("%1x%2").arg(g.Width()).arg(g.Height()), "-depth", "8",
                            "rgb:" + Path("source.rgb")} +
                options + QStringList{target});
    }
    // ImageMagick's own reading of a file as 8-bit red, green, blue bytes.
    QByteArray PeerRgb(const QString& file)
    {
        const TToolResult r = RunTool(Tool("convert"), {file, "-depth", "8", "rgb:-"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return r.Out;
    }
    QTemporaryDir Dir;
};


// How a piece of work ran in a child process: whether it ended by itself, its exit code (0: the work
// returned true, 1: false or an exception), the signal that stopped it, the wall time, the processor time
// (its own and its reaped children's; unlike the wall time, it does not grow with the machine's load), and
// how far its resident memory rose above the test process's at the fork.
struct TChildRun {
    bool Exited = false;
    int ExitCode = -1;
    int Signal = 0;
    double Seconds = 0;
    double CpuSeconds = 0;
    int64_t GrowthBytes = 0;
};

// Runs Work in a forked child that is stopped (SIGALRM) after Seconds, with, outside AddressSanitizer
// (which reserves far more address space than it uses), an address-space limit of Bytes above what the
// process had: a hostile file that hangs or takes the machine's memory fails the test instead.
inline TChildRun RunInChild(const std::function<bool()>& Work, unsigned Seconds, int64_t Bytes)
{
    const auto residentBytes = [] {
        long size = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return int64_t(resident) * ::sysconf(_SC_PAGESIZE);
    };
    const int64_t before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    // Only the forking thread lives on in the child; the shared pool's own fork handler leaves the child a
    // pool without workers and with the limit 1. The parent's limit is not touched around the fork: lowering
    // it would end the idle workers just then, and a thread ending inside the allocator while the fork is made
    // (AddressSanitizer's allocator has no fork handler) leaves its lock held in the child for good.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(test::ChildAlarmSeconds(Seconds));
#if !defined(__SANITIZE_ADDRESS__)
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(Bytes);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
#endif
        bool ok = false;
        try {
            ok = Work();
        } catch (const std::exception&) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    TChildRun run;
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Exited = WIFEXITED(status);
    run.ExitCode = run.Exited ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.GrowthBytes = std::max<int64_t>(0, int64_t(usage.ru_maxrss) * 1024 - before);
    return run;
}

}  // namespace brs::testing
