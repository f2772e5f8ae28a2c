/*
 * Adapts streams in two directions: a script's stream becomes a QIODevice for program code, and a
 * program object's byte array becomes a stream for scripts. Neither keeps a copy of the data. The
 * device has to keep Qt's position in step with the stream's, and the byte stream checks its owner
 * again on each use.
 */
#include "ScriptStreams.h"

#include "foundation/base/SysUtils.h"

#include <algorithm>

namespace brs::script {

TScriptStreamDevice::TScriptStreamDevice(TScriptStream& stream) : FStream(stream)
{
    const int64_t at = FStream.Position();
    // Opening puts Qt's own position at 0, hence the position saved before and the base-class seek
    // after, which leaves the stream alone. Unbuffered stops Qt reading ahead and moving the
    // stream past what the caller consumed.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    QIODevice::seek(at);
}

bool TScriptStreamDevice::seek(qint64 pos)
{
    if (pos < 0 || FStream.Seek(pos, soBeginning) < 0) return false;
    return QIODevice::seek(pos);
}

qint64 TScriptStreamDevice::readData(char* data, qint64 maxSize)
{
    // With a limit of 100 and 80 bytes already read, a request for 50 asks the stream for 20.
    // Seeking back does not lower the count.
    const qint64 n = FStream.Read(data, std::min(maxSize, FReadLimit - FRead));
    FRead += std::max<qint64>(n, 0);
    return n;
}

qint64 TScriptStreamDevice::writeData(const char* data, qint64 maxSize)
{
    return FStream.Write(data, maxSize);
}

BRS_PUBLISHED(TBytesStream)

namespace {
constexpr int64_t BytesStreamCap = int64_t(64) << 20;   // a script's stream holds at most 64 MB
}

TBytesStream::TBytesStream(const TPersistent* owner, QByteArray& bytes) : FOwner(HandleOf(owner)), FBytes(&bytes) {}

QByteArray& TBytesStream::Bytes() const
{
    if (!FBytes || !ResolveHandle(FOwner)) throw Exception(QStringLiteral("The object was freed"));
    return *FBytes;
}

int64_t TBytesStream::Read(char* data, int64_t count)
{
    const QByteArray& bytes = Bytes();
    // The position may lie past the end: with 10 bytes, position 8 and count 5 give 2, and
    // position 12 gives 0.
    const int64_t n = std::clamp<int64_t>(bytes.size() - FPosition, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::copy_n(bytes.constData() + FPosition, n, data);
    FPosition += n;
    return n;
}

int64_t TBytesStream::Write(const char* data, int64_t count)
{
    QByteArray& bytes = Bytes();
    if (count <= 0) return 0;
    if (FPosition + count > BytesStreamCap) throw EStreamError(QStringLiteral("Stream write exceeds the 64 MB limit"));
    // Writing 2 bytes at position 6 of a 4-byte array grows it to 8, with zeros in bytes 4 and 5.
    if (FPosition + count > bytes.size()) bytes.resize(FPosition + count, '\0');
    std::copy_n(data, count, bytes.data() + FPosition);
    FPosition += count;
    return count;
}

int64_t TBytesStream::Seek(int64_t offset, int origin)
{
    const int64_t base = origin == soCurrent ? FPosition : origin == soEnd ? Bytes().size() : 0;
    // Called only for its check, since two of the three origins never touch the array.
    Bytes();
    if (base + offset < 0) return -1;
    FPosition = base + offset;
    return FPosition;
}

void TBytesStream::SetSize(int64_t value)
{
    QByteArray& bytes = Bytes();
    if (value < 0 || value > BytesStreamCap) throw EStreamError(QStringLiteral("Stream size exceeds the 64 MB limit"));
    bytes.resize(value, '\0');
    FPosition = std::min(FPosition, value);
}

}  // namespace brs::script
