// Scans a 200 MB file of random bytes for the JPEG start FF D8 FF with FindStringInStream (every match, one
// call each, through a QFile) and prints the rate next to memmem over the same bytes in memory.
// Usage: brs_bench_stream_search [megabytes=200] [repeats=3]
#include "foundation/system/omPublic_File.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time from a monotonic clock, so waiting for the disk counts too.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int64_t CountWithStreamSearch(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    // -1 can't equal the count from memmem, so a failed open ends in the mismatch exit of main.
    if (!file.open(QIODevice::ReadOnly)) return -1;
    int64_t count = 0, position = 0;
    // The next search starts one byte past the last match, not past its end, so overlapping
    // matches count: FF D8 FF D8 FF gives two, at 0 and 2.
    for (int64_t start = 0; brs::FindStringInStream(file, marker, position, start, false, 1); start = position + 1) ++count;
    return count;
}

int64_t CountWithMemmem(const QByteArray& bytes, const QByteArray& marker)
{
    int64_t count = 0;
    const char* at = bytes.constData();
    const char* end = at + bytes.size();
    // Steps one byte past each hit, as the stream search does, or the two counts could not be
    // compared. The scan ends once no match is left in the shrinking remainder.
    while (const void* hit = memmem(at, size_t(end - at), marker.constData(), size_t(marker.size()))) {
        ++count;
        at = static_cast<const char*>(hit) + 1;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const QByteArray marker("\xFF\xD8\xFF", 3);

    // Deletes the directory and the test file on every return from main.
    QTemporaryDir dir;
    const QString path = dir.filePath("random.bin");
    QByteArray bytes(megabytes << 20, Qt::Uninitialized);
    // The fixed seed gives the same bytes each run. In 200 MB a three-byte marker is expected
    // about 209715200 / 16777216 = 12.5 times.
    std::mt19937_64 rng(200);
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Flushes buffered bytes before the search opens the path through its own QFile.
    file.close();

    double ours = 1e9, reference = 1e9;
    int64_t oursCount = 0, referenceCount = 0;
    for (int r = 0; r < repeats; ++r) {
        auto t = Clock::now();
        // This timing includes opening and reading the file; the memmem one covers memory only.
        oursCount = CountWithStreamSearch(path, marker);
        ours = std::min(ours, Seconds(t));
        t = Clock::now();
        referenceCount = CountWithMemmem(bytes, marker);
        reference = std::min(reference, Seconds(t));
    }
    const double mb = double(megabytes);
    std::printf("FF D8 FF in %lld MB: %lld matches\n", static_cast<long long>(megabytes), static_cast<long long>(oursCount));
    std::printf("  FindStringInStream (file) %8.0f MB/s  %.3f s\n", mb / ours, ours);
    std::printf("  memmem (memory)           %8.0f MB/s  %.3f s\n", mb / reference, reference);
    // A ratio of times: above 1 the stream search is the slower.
    std::printf("  ratio %.2f x\n", ours / reference);
    if (oursCount != referenceCount) {
        std::fprintf(stderr, "match counts differ: %lld against %lld\n", static_cast<long long>(oursCount),
                     static_cast<long long>(referenceCount));
        return 1;
    }
    return 0;
}
