// Fuzz target of the block decoders: the input is packed data for PackBits, the Paint Shop Pro run length
// and zlib inflate, each decoding into an output of exactly the size the first two bytes ask for, which
// the sanitizers watch for any byte read or written outside its buffer.
#include "FuzzLoad.h"
#include "imaging/formats/psd/GraphicCompression.h"

#include <vector>

BRS_FUZZ_INITIALIZE([] {})

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int unpacked = data[0] << 8 | data[1];
    const std::vector<uint8_t> packed(data + 2, data + size);  // exactly the packed bytes
    const auto run = [&](brs::TDecoder& decoder) {
        std::vector<uint8_t> out(static_cast<size_t>(unpacked));
        const uint8_t* source = packed.data();
        uint8_t* dest = out.data();
        decoder.BeginUnpack();
        decoder.Unpack(source, dest, int(packed.size()), unpacked);
        decoder.EndUnpack();
        if (source > packed.data() + packed.size() || dest > out.data() + out.size()) __builtin_trap();
    };
    brs::TPackbitsRLEDecoder packbits;
    brs::TPSPRLEDecoder psp;
    brs::TLZ77Decoder lz77(Z_FINISH, false);
    run(packbits);
    run(psp);
    run(lz77);
    return 0;
}
