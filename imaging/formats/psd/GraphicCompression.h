// Block decoders of the layered-image readers, one interface for all: PackBits (Photoshop rows), the Paint
// Shop Pro run-length scheme and zlib inflate (Paint Shop Pro LZ77 channels). Each call decodes a whole
// block of packed bytes from one buffer into another.
#pragma once

#include "imaging/core/Graphics.h"

#include <zlib.h>

namespace brs {

// The decoders' error; damaged packed data is a format error.
class EGraphicCompression : public EImageFormatError { using EImageFormatError::EImageFormatError; };

class TDecoder {
public:
    virtual ~TDecoder() = default;
    // Decodes PackedSize bytes at Source into at most UnpackedSize bytes at Dest.
    virtual void Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) = 0;
    virtual void EndUnpack() {}
    virtual void BeginUnpack() {}
    // Packs Count bytes; the readers' decoders write nothing and answer 0.
    virtual int Pack(const uint8_t* Source, uint8_t* Dest, int Count) = 0;
    virtual void BeginPack() {}
    virtual void EndPack() {}
};

// PackBits (Apple, TIFF): never reads past PackedSize bytes nor writes past UnpackedSize bytes. Source and
// Dest are left unchanged.
class TPackbitsRLEDecoder : public TDecoder {
public:
    void Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
    int Pack(const uint8_t*, uint8_t*, int) override { return 0; }
};

// The Paint Shop Pro run length: a control byte c >= 128 repeats the next byte c - 128 times, c < 128 copies
// c bytes. Runs and literals are cut at UnpackedSize and at PackedSize. Source and Dest are left unchanged.
class TPSPRLEDecoder : public TDecoder {
public:
    void Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
    int Pack(const uint8_t*, uint8_t*, int) override { return 0; }
};

// zlib inflate of a zlib-wrapped stream (window of 15 bits).
class TLZ77Decoder : public TDecoder {
public:
    TLZ77Decoder(int FlushMode, bool AutoReset);
    ~TLZ77Decoder() override;
    // One inflate call with the flush mode (after a reset with AutoReset; a failing reset ends the call);
    // Source and Dest move to where input and output stopped. Errors are kept in ZLibResult, not raised.
    void Unpack(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
    // Start and end the inflate stream: EGraphicCompression "LZ77 decompression error." on a zlib error.
    void BeginUnpack() override;
    void EndUnpack() override;
    int Pack(const uint8_t*, uint8_t*, int) override { return 0; }
    int ZLibResult() const { return FZLibResult; }

private:
    z_stream FStream{};
    int FFlushMode;
    bool FAutoReset;
    bool FStarted = false;
    int FZLibResult = Z_OK;
};

}  // namespace brs
