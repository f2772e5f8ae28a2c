// The block decoders: PackBits, Paint Shop Pro run length and zlib inflate.
#include "GraphicCompression.h"

#include <algorithm>
#include <cstring>

namespace brs {

// Expands packed image blocks from one buffer into another by three schemes behind the same Unpack
// call. The two run-length decoders are stateless and work on local copies of the pointers, so the
// caller's stay put. The inflate decoder holds a zlib stream between BeginUnpack and EndUnpack and
// moves the caller's pointers. Without AutoReset, successive Unpack calls continue one stream.
void TPackbitsRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize)
{
    const uint8_t* in = Source;
    uint8_t* out = Dest;
    int packed = PackedSize, left = UnpackedSize;
    while (packed > 0 && left > 0) {
        const int n = int8_t(*in++);
        --packed;
        if (n >= 0) {
            const int count = std::min({n + 1, left, packed});
            if (count > 0) std::memcpy(out, in, size_t(count));
            in += count;
            out += count;
            packed -= count;
            left -= count;
        } else if (n != -128) {
            if (packed < 1) break;
            // A negative control byte repeats the next byte 1 - n times: 0xFE is -2 and gives 3
            // copies. -128 falls through both branches and consumes only itself.
            const int count = std::min(1 - n, left);
            if (count > 0) std::memset(out, *in, size_t(count));
            ++in;
            --packed;
            out += count;
            left -= count;
        }
    }
}

void TPSPRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize)
{
    const uint8_t* in = Source;
    uint8_t* out = Dest;
    int packed = PackedSize, left = UnpackedSize;
    while (packed > 0) {
        const int c = *in++;
        --packed;
        if (c >= 128) {
            if (packed < 1) break;
            const int count = std::min(c - 128, left);
            if (count > 0) std::memset(out, *in, size_t(count));
            ++in;
            --packed;
            out += count;
            left -= count;
        } else {
            const int count = std::min({c, left, packed});
            if (count > 0) std::memcpy(out, in, size_t(count));
            in += c;
            out += count;
            // The full literal length is taken off even when the copy was cut, so a literal longer
            // than the remaining input makes packed negative and ends the loop.
            packed -= c;
            left -= count;
        }
    }
}

TLZ77Decoder::TLZ77Decoder(int FlushMode, bool AutoReset) : FFlushMode(FlushMode), FAutoReset(AutoReset) {}

TLZ77Decoder::~TLZ77Decoder()
{
    // Calls inflateEnd directly because EndUnpack can throw, which a destructor must not do.
    if (FStarted) inflateEnd(&FStream);
}

void TLZ77Decoder::BeginUnpack()
{
    if (FStarted) EndUnpack();
    FStream = z_stream{};
    FZLibResult = inflateInit(&FStream);
    if (FZLibResult < 0) throw EGraphicCompression(QStringLiteral("LZ77 decompression error."));
    FStarted = true;
}

void TLZ77Decoder::EndUnpack()
{
    if (!FStarted) return;
    // Cleared before the result is tested, so that after a throw the destructor does not end the
    // stream a second time.
    FStarted = false;
    FZLibResult = inflateEnd(&FStream);
    if (FZLibResult < 0) throw EGraphicCompression(QStringLiteral("LZ77 decompression error."));
}

void TLZ77Decoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize)
{
    if (!FStarted) {
        FZLibResult = Z_STREAM_ERROR;
        return;
    }
    FStream.next_in = const_cast<Bytef*>(Source);
    FStream.avail_in = uInt(std::max(PackedSize, 0));
    if (FAutoReset) {
        // inflateReset leaves next_in and avail_in alone, so the input set above survives it.
        FZLibResult = inflateReset(&FStream);
        if (FZLibResult != Z_OK) return;
    }
    FStream.next_out = Dest;
    FStream.avail_out = uInt(std::max(UnpackedSize, 0));
    FZLibResult = inflate(&FStream, FFlushMode);
    Source = FStream.next_in;
    Dest = FStream.next_out;
}

}  // namespace brs
