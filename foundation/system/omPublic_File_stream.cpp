// Line-wise and search access to streams: lines ended by CR (LF dropped), and byte searches in both
// directions that read the stream in overlapping blocks, so a match across a block border is found.
#include "omPublic_File.h"

#include "foundation/base/CodePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brs {

QString ReadLine(QIODevice& Stream)
{
    QByteArray line;
    char c = 0;
    bool ended = false;
    for (;;) {
        if (!Stream.getChar(&c)) {
            ended = true;
            break;
        }
        if (c == '\r') break;
        line += c;
    }
    while (!ended && Stream.getChar(&c) && c != '\n') {}
    if (line.isEmpty() && ended) return ReadLineEOF;
    return TextFromAnsiBytes(line);
}

void WriteLine(QIODevice& Stream, const QString& Text)
{
    Stream.write(AnsiBytesFromText(Text) + "\r\n");
}

bool SeekInFile(QIODevice& Stream, const QString& Text)
{
    if (!Stream.seek(0)) return false;
    for (QString line = ReadLine(Stream); line != ReadLineEOF; line = ReadLine(Stream))
        if (line.contains(Text)) return true;
    return false;
}

namespace {

// Bytes read per block; blocks overlap by the text's length - 1.
constexpr int64_t SearchBlockSize = 1024 * 1024;

// Fills buf from the stream at offset: the bytes read, or -1 on an error. Never seeks past the end (a
// writable buffer would grow there).
int64_t ReadAt(QIODevice& stream, int64_t offset, std::vector<char>& buf, int64_t count)
{
    if (!stream.isSequential()) {
        if (offset >= stream.size()) return 0;
        count = std::min<int64_t>(count, stream.size() - offset);
    }
    if (!stream.seek(offset)) return -1;
    buf.resize(size_t(count));
    int64_t total = 0;
    while (total < count) {
        const int64_t n = stream.read(buf.data() + total, count - total);
        if (n < 0) return -1;
        if (n == 0) break;
        total += n;
    }
    return total;
}

// Index of the first match at or after `from` in data[0, size), or -1.
int64_t FirstMatch(const char* data, int64_t size, int64_t from, const QByteArray& text)
{
    if (from >= size) return -1;
    const void* hit = memmem(data + from, size_t(size - from), text.constData(), size_t(text.size()));
    return hit ? static_cast<const char*>(hit) - data : -1;
}

// Index of the last match in data[0, size), or -1.
int64_t LastMatch(const char* data, int64_t size, const QByteArray& text)
{
    int64_t last = -1;
    for (int64_t at = FirstMatch(data, size, 0, text); at >= 0; at = FirstMatch(data, size, at + 1, text)) last = at;
    return last;
}

// The first match beginning at or after Start: its offset, -1 when there is none, -2 on a read error.
int64_t FindForward(QIODevice& stream, const QByteArray& text, int64_t start, int64_t size)
{
    std::vector<char> buf;
    const int64_t len = text.size();
    for (int64_t block = std::max<int64_t>(start, 0);; block += size - (len - 1)) {
        const int64_t n = ReadAt(stream, block, buf, size);
        if (n < 0) return -2;
        if (n < len) return -1;
        const int64_t at = FirstMatch(buf.data(), n, 0, text);
        if (at >= 0) return block + at;
        if (n < size) return -1;
    }
}

// The last match beginning at or before Start, as FindForward answers.
int64_t FindBackward(QIODevice& stream, const QByteArray& text, int64_t start, int64_t size)
{
    if (start < 0) return -1;
    if (!stream.isSequential()) start = std::min<int64_t>(start, stream.size());
    std::vector<char> buf;
    const int64_t len = text.size();
    int64_t end = start + len;  // a match beginning at Start ends here
    for (;;) {
        const int64_t block = std::max<int64_t>(end - size, 0);
        const int64_t n = ReadAt(stream, block, buf, end - block);
        if (n < 0) return -2;
        const int64_t at = LastMatch(buf.data(), n, text);
        if (at >= 0) return block + at;
        if (block == 0) return -1;
        end = block + len - 1;
    }
}

}  // namespace

bool FindStringInStreamBlocks(QIODevice& Stream, const QByteArray& Text, int64_t& Position, int64_t Start,
                              bool Backwards, int Occurrence, int64_t BlockSize)
{
    Position = Start;
    const int64_t size = std::max<int64_t>(BlockSize, 2 * Text.size());
    if (Text.isEmpty() || !Stream.isReadable()) return false;
    int64_t from = Start;
    int64_t found = -1;
    for (int n = std::max(Occurrence, 1); n > 0; --n) {
        found = Backwards ? FindBackward(Stream, Text, from, size) : FindForward(Stream, Text, from, size);
        if (found < 0) return false;
        from = Backwards ? found - 1 : found + 1;
    }
    Position = found;
    return true;
}

bool FindStringInStream(QIODevice& Stream, const QByteArray& Text, int64_t& Position, int64_t Start, bool Backwards,
                        int Occurrence)
{
    return FindStringInStreamBlocks(Stream, Text, Position, Start, Backwards, Occurrence, SearchBlockSize);
}

bool FindStringInStream(QIODevice& Stream, const QString& Text, int64_t& Position, int64_t Start, bool Backwards,
                        int Occurrence)
{
    return FindStringInStream(Stream, AnsiBytesFromText(Text), Position, Start, Backwards, Occurrence);
}

}  // namespace brs
