// Checked reading of the layered-image readers: every count read from a file is checked against the bytes
// left before it is used, and a file ending early raises the format's truncation error.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "imaging/core/Graphics.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace brs {

class TExReader {
public:
    // Format names the file kind in messages ("PSD", "PSP").
    TExReader(QIODevice& Stream, const char* Format) : FStream(Stream), FFormat(Format) {}

    int64_t Pos() const { return FStream.pos(); }
    int64_t Size() const { return FStream.size(); }
    int64_t Left() const { return std::max<int64_t>(Size() - Pos(), 0); }
    // Fails unless Count bytes are left.
    void Need(int64_t Count) const
    {
        if (Count < 0 || Count > Left()) Truncated();
    }
    void Read(void* Dest, int64_t Count)
    {
        Need(Count);
        if (Count > 0 && FStream.read(static_cast<char*>(Dest), Count) != Count) Truncated();
    }
    std::vector<uint8_t> Bytes(int64_t Count)
    {
        Need(Count);
        std::vector<uint8_t> data(static_cast<size_t>(Count));
        Read(data.data(), Count);
        return data;
    }
    void Seek(int64_t Position)
    {
        if (Position < 0 || Position > Size() || !FStream.seek(Position)) Truncated();
    }
    void Skip(int64_t Count) { Need(Count); Seek(Pos() + Count); }
    uint8_t U8() { uint8_t v; Read(&v, 1); return v; }
    uint16_t U16(bool BigEndian)
    {
        uint8_t b[2];
        Read(b, 2);
        return BigEndian ? qFromBigEndian<uint16_t>(b) : qFromLittleEndian<uint16_t>(b);
    }
    uint32_t U32(bool BigEndian)
    {
        uint8_t b[4];
        Read(b, 4);
        return BigEndian ? qFromBigEndian<uint32_t>(b) : qFromLittleEndian<uint32_t>(b);
    }
    [[noreturn]] void Truncated() const { Fail(QStringLiteral("%1 file is truncated or damaged").arg(FFormat)); }
    [[noreturn]] static void Fail(const QString& Message) { throw EImageFormatError(Message); }

private:
    QIODevice& FStream;
    const char* FFormat;
};

}  // namespace brs
