#include "StreamSearchFuzzInput.h"

#include "foundation/base/CodePage.h"
#include "foundation/system/omPublic_File.h"
#include "SampleFault.h"

#include <QBuffer>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brs::sample {

namespace {

void Mismatch(const char* what)
{
    std::fprintf(stderr, "stream search fuzz: %s differs from the reference\n", what);
    ReportFault(what, {});
}

// Every position where text begins in data, overlapping ones included.
std::vector<int64_t> AllMatches(const QByteArray& data, const QByteArray& text)
{
    std::vector<int64_t> at;
    for (qsizetype i = 0; i + text.size() <= data.size(); ++i)
        if (data.mid(i, text.size()) == text) at.push_back(i);
    return at;
}

// The Occurrence-th match at or after (forwards) or at or before (backwards) Start, or -1.
int64_t NaiveFind(const std::vector<int64_t>& matches, int64_t start, bool backwards, int occurrence)
{
    int seen = 0;
    if (backwards) {
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (*it <= start && ++seen == occurrence) return *it;
    } else {
        for (int64_t m : matches)
            if (m >= start && ++seen == occurrence) return m;
    }
    return -1;
}

// The lines ReadLine gives, by the rule: bytes up to CR, then everything up to and including LF skipped.
QStringList NaiveLines(const QByteArray& data)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype cr = data.indexOf('\r', pos);
        if (cr < 0) {
            lines << TextFromAnsiBytes(data.mid(pos));
            break;
        }
        lines << TextFromAnsiBytes(data.mid(pos, cr - pos));
        const qsizetype lf = data.indexOf('\n', cr + 1);
        pos = lf < 0 ? data.size() : lf + 1;
    }
    return lines;
}

void CheckSearch(const QByteArray& data, const QByteArray& text, int64_t start, int occurrence, int64_t block)
{
    const std::vector<int64_t> matches = AllMatches(data, text);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    for (const bool backwards : {false, true}) {
        int64_t position = -7;
        const bool found = FindStringInStreamBlocks(buffer, text, position, start, backwards, occurrence, block);
        const int64_t expected = NaiveFind(matches, start, backwards, occurrence);
        if (found != (expected >= 0) || position != (found ? expected : start)) return Mismatch("FindStringInStream");
    }
}

void CheckLines(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QStringList expected = NaiveLines(data);
    qsizetype i = 0;
    for (QString line = ReadLine(buffer); line != ReadLineEOF; line = ReadLine(buffer), ++i)
        if (i >= expected.size() || line != expected[i]) return Mismatch("ReadLine");
    // The loop ends at the end, or early at a line that reads exactly as the end marker.
    if (i < expected.size() && expected[i] != ReadLineEOF) Mismatch("ReadLine's end");
}

}  // namespace

void ExerciseStreamSearchInput(QByteArrayView Data)
{
    // Header: text length (1..8), occurrence (1..4), block size (1..64, raised to twice the text), start
    // (two bytes, may lie beyond the data); then the text, then the data. Texts drawn from a small
    // alphabet match often, so both the overlap of blocks and overlapping matches get exercised.
    if (Data.size() < 5) return;
    const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(Data[i]); };
    const int textLength = 1 + byte(0) % 8;
    const int occurrence = 1 + byte(1) % 4;
    const int64_t block = 1 + byte(2) % 64;
    const int64_t start = int64_t(byte(3)) << 8 | byte(4);
    const QByteArray rest = Data.sliced(5).toByteArray();
    if (rest.size() < textLength) return;
    const QByteArray text = rest.left(textLength);
    const QByteArray data = rest.mid(textLength);
    CheckSearch(data, text, start, occurrence, block);
    CheckSearch(data, text, start, occurrence, 256 * 1024);
    CheckLines(data);
}

}  // namespace brs::sample
