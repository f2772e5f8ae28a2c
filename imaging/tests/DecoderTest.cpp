// The block decoders: PackBits and Paint Shop Pro run length byte for byte with their output and input
// limits, and zlib inflate with intact and damaged data.
#include "ImagingTestUtil.h"
#include "imaging/formats/psd/GraphicCompression.h"

#include <gtest/gtest.h>
#include <vector>

namespace brs {
namespace {

using test::Message;
using Bytes = std::vector<uint8_t>;

// Decodes Packed with an output of Size bytes (pre-filled with 0xEE, with a guard byte after it).
template <class D>
Bytes Decode(const Bytes& Packed, int Size)
{
    // The filling marks bytes the decoder never wrote, so the tables can expect 0xEE where the
    // packed data ends early.
    Bytes out(size_t(Size) + 1, 0xEE);
    const uint8_t* source = Packed.data();
    uint8_t* dest = out.data();
    // Unpack can move both pointers, so it gets local copies that are compared with the starts of
    // the buffers afterwards.
    D().Unpack(source, dest, int(Packed.size()), Size);
    EXPECT_EQ(source, Packed.data()) << "run-length decoders leave Source alone";
    EXPECT_EQ(dest, out.data());
    EXPECT_EQ(out.back(), 0xEE) << "written past the output";
    // The guard byte is removed so that the result has exactly Size bytes for the comparison.
    out.pop_back();
    return out;
}

TEST(Decoders, PackBits)
{
    // A control byte read as signed n gives a run of 1 - n copies when negative and a literal of n
    // + 1 bytes otherwise. 0xFE is -2 and repeats the next byte 3 times, 0x02 copies 3 bytes, and
    // 0x81 is -127 and gives the longest run, 128.
    const struct {
        const char* Case;
        Bytes Packed;
        int Size;
        Bytes Expected;
    } cases[] = {
        {"run, literal of three", {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}, 6, {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}},
        {"output of two cuts the run", {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}, 2, {0xAA, 0xAA}},
        {"0x80 is skipped", {0x80, 0x00, 0x41}, 1, {0x41}},
        {"literal cut at the packed end", {0x04, 0x01, 0x02}, 4, {0x01, 0x02, 0xEE, 0xEE}},
        {"run without its byte writes nothing", {0xFD}, 3, {0xEE, 0xEE, 0xEE}},
        {"a run of 128", {0x81, 0x07}, 128, Bytes(128, 0x07)},
        {"nothing packed", {}, 2, {0xEE, 0xEE}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode<TPackbitsRLEDecoder>(c.Packed, c.Size), c.Expected) << c.Case;
}

TEST(Decoders, PaintShopProRunLength)
{
    // Here the control byte holds the count itself: above 128 it is a run of control - 128, so
    // 0x83 repeats 3 times, and below 128 a literal of that many bytes, so 0x02 copies 2 and not 3
    // as in PackBits. 128 is a run of zero that still uses up its value byte.
    const struct {
        const char* Case;
        Bytes Packed;
        int Size;
        Bytes Expected;
    } cases[] = {
        {"run of three, literal of two", {0x83, 0x41, 0x02, 0x42, 0x43}, 5, {0x41, 0x41, 0x41, 0x42, 0x43}},
        {"a control byte 128 writes nothing and skips one byte", {0x80, 0x99, 0x01, 0x05}, 1, {0x05}},
        {"a run past the output is cut", {0x85, 0x11}, 3, {0x11, 0x11, 0x11}},
        {"a literal past the output is cut", {0x04, 1, 2, 3, 4}, 2, {1, 2}},
        {"a literal past the packed end is cut", {0x05, 1, 2}, 4, {1, 2, 0xEE, 0xEE}},
        {"a run without its byte", {0x85}, 2, {0xEE, 0xEE}},
        {"a zero literal", {0x00, 0x81, 0x09}, 1, {0x09}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode<TPSPRLEDecoder>(c.Packed, c.Size), c.Expected) << c.Case;
}

Bytes Deflate(const Bytes& Data)
{
    // compressBound gives the worst-case size. compress2 then replaces it with the size used, and
    // the buffer is cut to that.
    uLongf size = compressBound(uLong(Data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, Data.data(), uLong(Data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

TEST(Decoders, LZ77InflatesAndMovesThePointers)
{
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 % 13);
    const Bytes packed = Deflate(data);
    Bytes out(data.size());
    const uint8_t* source = packed.data();
    uint8_t* dest = out.data();
    TLZ77Decoder decoder(Z_FINISH, false);
    decoder.BeginUnpack();
    decoder.Unpack(source, dest, int(packed.size()), int(out.size()));
    EXPECT_EQ(decoder.ZLibResult(), Z_STREAM_END);
    decoder.EndUnpack();
    EXPECT_EQ(out, data);
    // Unlike the run-length decoders, this one moves both pointers, past the input it consumed and
    // the output it wrote.
    EXPECT_EQ(source, packed.data() + packed.size());
    EXPECT_EQ(dest, out.data() + out.size());
}

TEST(Decoders, LZ77DamageIsKeptNotRaised)
{
    Bytes packed = Deflate(Bytes(500, 3));
    packed[0] = 0x00;  // not a zlib header
    Bytes out(500, 0xEE);
    const uint8_t* source = packed.data();
    uint8_t* dest = out.data();
    TLZ77Decoder decoder(Z_FINISH, false);
    decoder.BeginUnpack();
    EXPECT_NO_THROW(decoder.Unpack(source, dest, int(packed.size()), int(out.size())));
    // The error is only kept as a result code, so callers have to check ZLibResult themselves
    // after Unpack.
    EXPECT_EQ(decoder.ZLibResult(), Z_DATA_ERROR);
    EXPECT_EQ(dest, out.data());
    decoder.EndUnpack();

    // Without BeginUnpack there is no stream to inflate with.
    TLZ77Decoder idle(Z_FINISH, false);
    // The earlier call may have moved source, so it is set back to the start.
    source = packed.data();
    idle.Unpack(source, dest, int(packed.size()), int(out.size()));
    EXPECT_EQ(idle.ZLibResult(), Z_STREAM_ERROR);
}

TEST(Decoders, LZ77AutoResetDecodesBlockAfterBlock)
{
    const Bytes a = Deflate(Bytes(64, 1)), b = Deflate(Bytes(64, 2));
    // The second argument turns on the automatic reset. Each block is a complete zlib stream, and
    // a finished stream has to be reset before it can inflate the next one under a single
    // BeginUnpack.
    TLZ77Decoder decoder(Z_FINISH, true);
    decoder.BeginUnpack();
    for (const auto& [packed, value] : {std::pair{a, 1}, std::pair{b, 2}}) {
        Bytes out(64);
        const uint8_t* source = packed.data();
        uint8_t* dest = out.data();
        decoder.Unpack(source, dest, int(packed.size()), 64);
        EXPECT_EQ(decoder.ZLibResult(), Z_STREAM_END);
        EXPECT_EQ(out, Bytes(64, uint8_t(value)));
    }
    decoder.EndUnpack();
}

TEST(Decoders, PackIsANoOp)
{
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    // Pack returns 0 and leaves the output alone, so a caller cannot use these classes for
    // compressing.
    EXPECT_EQ(TPackbitsRLEDecoder().Pack(in, out, 4), 0);
    EXPECT_EQ(TPSPRLEDecoder().Pack(in, out, 4), 0);
    EXPECT_EQ(TLZ77Decoder(Z_FINISH, false).Pack(in, out, 4), 0);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace brs
