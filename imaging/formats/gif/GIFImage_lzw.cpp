// GIF pixel data: the LZW decoder over data sub-blocks with fixed tables, and the two encoders (LZW with
// an open-addressing hash table, and run-length coding in codes any LZW decoder understands), both for
// plain and interlaced frames.
#include "GIFImage.h"

#include <cstring>

namespace brs {

namespace {

const QString CPrematureEnd = QStringLiteral("Premature end of data");

// The rows of a frame in the order they are stored: plain top to bottom, or interlaced in four passes
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
class TRowOrder {
public:
    TRowOrder(int Height, bool Interlaced) : FHeight(Height), FInterlaced(Interlaced) {}
    bool Valid() const { return FRow < FHeight; }
    int Row() const { return FRow; }
    // Moves on to the next stored row. For 10 rows the interlaced order is 0, 8, 4, 2, 6, 1, 3, 5,
    // 7, 9. The loop passes over passes that have no row in a low frame: with two rows it goes
    // from 0 straight to 1. After the last pass FRow stays at or above FHeight, which makes Valid
    // false.
    void Next()
    {
        static constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        if (!FInterlaced) {
            ++FRow;
            return;
        }
        FRow += steps[FPass];
        while (FRow >= FHeight && FPass < 3)
            FRow = starts[++FPass];
    }

private:
    int FHeight;
    bool FInterlaced;
    int FRow = 0, FPass = 0;
};

// ---- Decoder ---------------------------------------------------------------------------------------

class TLZWDecoder {
public:
    // Codes below FClear stand for single pixels, followed by the clear code, the end code and the
    // first free code. A minimum size of 2 gives clear 4, end 5, first free 6, codes of 3 bits and
    // a limit of 8. FEnd is computed from FClear, so their declaration order matters.
    TLZWDecoder(QIODevice& Stream, TGIFSubImage& Frame, int MinCodeSize)
        : FStream(Stream), FFrame(Frame), FMinCode(MinCodeSize), FClear(1 << MinCodeSize), FEnd(FClear + 1)
    {
        FCodeSize = FMinCode + 1;
        FCodeLimit = 2 * FClear;
        FNext = FClear + 2;
    }

    // The next pixel value; -1 when the data ran out, -2 at the end code.
    int ReadPixel()
    {
        // Step finds the pixels of a code from last to first, so they wait on the stack and are
        // taken off in the right order before another code is read.
        if (FStackTop > 0)
            return FStack[--FStackTop];
        return Step();
    }
    // Moves the stream past the terminator of the frame's data (what codes are left are not read).
    void SkipRemainingBlocks();

private:
    int Step();
    int ReadCode();
    bool Refill();
    void Push(int Value)
    {
        // Damaged data can link table entries into a loop; this limit ends such a walk before it
        // leaves the array.
        if (FStackTop >= int(std::size(FStack)))
            RaiseGIFError(QStringLiteral("Circular decoder table entry"));
        FStack[FStackTop++] = uint16_t(Value);
    }

    QIODevice& FStream;
    TGIFSubImage& FFrame;
    const int FMinCode, FClear, FEnd;
    int FCodeSize, FCodeLimit, FNext;
    int FFirstCode = 0, FOldCode = 0;
    // The string of a code is the string of its prefix code followed by its suffix pixel.
    uint16_t FPrefix[4096] = {};
    uint16_t FSuffix[4096] = {};
    uint16_t FStack[8192];
    int FStackTop = 0;
    // Two carried bytes, up to 255 data bytes, and room to read three bytes at any bit position.
    uint8_t FBuffer[2 + 255 + 4] = {};
    // The bit positions count from the start of FBuffer, including the two carried bytes.
    // FLastByte starts at 2 so that the first Refill has two bytes to carry.
    int FCurrentBit = 0, FLastBit = 0, FLastByte = 2;
    bool FDataEnded = false, FTerminatorSeen = false, FFirstCall = true;
};

bool TLZWDecoder::Refill()
{
    // A code may begin in one sub-block and end in the next, so the last two bytes move to the
    // front. After a full block FLastBit is 2056; with FCurrentBit at 2050 the new position is 10,
    // which leaves the 6 unread bits just before the new data at bit 16.
    FBuffer[0] = FBuffer[FLastByte - 2];
    FBuffer[1] = FBuffer[FLastByte - 1];
    char c = 0;
    if (!FStream.getChar(&c))
        return false;
    qint64 size = uint8_t(c);
    if (size == 0)
        FDataEnded = FTerminatorSeen = true;
    // A sub-block that claims more than the stream still has is cut to what is there, with a
    // warning, and decoding goes on with those bytes.
    const qint64 left = std::max<qint64>(0, FStream.size() - FStream.pos());
    if (size > left) {
        FFrame.ReportWarning(1, CPrematureEnd);
        size = left;
    }
    if (size > 0)
        size = std::max<qint64>(0, FStream.read(reinterpret_cast<char*>(FBuffer) + 2, size));
    FLastByte = 2 + int(size);
    FCurrentBit = FCurrentBit - FLastBit + 16;
    FLastBit = (2 + int(size)) * 8;
    return true;
}

int TLZWDecoder::ReadCode()
{
    // The first call returns a clear code without reading, so that Step sets up its tables even if
    // the data does not begin with one.
    if (FFirstCall) {
        FFirstCall = false;
        return FClear;
    }
    // This is a loop because a sub-block may be as short as one byte and still not complete the
    // code.
    while (FCurrentBit + FCodeSize > FLastBit) {
        if (FDataEnded) {
            if (FCurrentBit >= FLastBit)
                FFrame.ReportWarning(1, QStringLiteral("Decoder bit buffer under-run"));
            return -1;
        }
        if (!Refill())
            return -1;
    }
    // Codes are packed from the lowest bit up. Three bytes are enough, since an offset of at most
    // 7 plus 12 bits makes 19. With FCurrentBit at 21 and 9-bit codes, byte 2 is the first one and
    // the shift is 5.
    const int at = FCurrentBit >> 3;
    const uint32_t bits = uint32_t(FBuffer[at]) | uint32_t(FBuffer[at + 1]) << 8 | uint32_t(FBuffer[at + 2]) << 16;
    FCurrentBit += FCodeSize;
    return int((bits >> ((FCurrentBit - FCodeSize) & 7)) & ((1u << FCodeSize) - 1));
}

void TLZWDecoder::SkipRemainingBlocks()
{
    // Both Step, at an end code, and DecodePixels call this. Without the test, the second call
    // would take the blocks after the frame for pixel data.
    if (FTerminatorSeen)
        return;
    char c = 0;
    while (FStream.getChar(&c) && c != 0)
        FStream.seek(std::min(FStream.pos() + uint8_t(c), FStream.size()));
    FDataEnded = FTerminatorSeen = true;
}

int TLZWDecoder::Step()
{
    int code = ReadCode();
    if (code < 0)
        return code;
    if (code == FClear) {
        // After a clear, just the single-pixel codes have a meaning, each standing for its own
        // value.
        for (int i = 0; i < 4096; ++i) {
            FPrefix[i] = 0;
            FSuffix[i] = uint16_t(i < FClear ? i : 0);
        }
        FCodeSize = FMinCode + 1;
        FCodeLimit = 2 * FClear;
        FNext = FClear + 2;
        FStackTop = 0;
        // Passes over repeated clear codes, including the stream's own after the one ReadCode made
        // up.
        do
            code = ReadCode();
        while (code == FClear);
        if (code < 0)
            return code;
        if (code == FEnd) {
            SkipRemainingBlocks();
            return -2;
        }
        // The first code after a clear adds no table entry, because there is no earlier string to
        // extend.
        FFirstCode = FOldCode = code;
        return code;
    }
    if (code == FEnd) {
        SkipRemainingBlocks();
        return -2;
    }
    const int incoming = code;
    // The encoder may use a code one step before the decoder has entered it. Its string is then
    // the previous string followed by that string's first pixel, which is pushed first because it
    // comes out last. With clear code 4, the codes 1, 6 decode to 1, then 1, 1.
    if (code >= FNext) {
        Push(FFirstCode);
        code = FOldCode;
    }
    while (code >= FClear) {
        Push(FSuffix[code]);
        if (FPrefix[code] == code)
            RaiseGIFError(QStringLiteral("Circular decoder table entry"));
        code = FPrefix[code];
    }
    FFirstCode = FSuffix[code];
    Push(FFirstCode);
    // Each code adds the previous string plus the first pixel of this one. A full table stays as
    // it is until the next clear. The width grows as soon as FNext reaches the limit, so at 8 the
    // next code is read with 4 bits; it stops growing at 12.
    if (FNext <= 4095) {
        FPrefix[FNext] = uint16_t(FOldCode);
        FSuffix[FNext] = uint16_t(FFirstCode);
        ++FNext;
        if (FNext >= FCodeLimit && FCodeLimit <= 4095) {
            FCodeLimit *= 2;
            ++FCodeSize;
        }
    }
    // The loop above has walked code down to a single pixel, so the code as read is the one to
    // remember.
    FOldCode = incoming;
    return FStack[--FStackTop];
}

// ---- Encoders ----------------------------------------------------------------------------------------

// Packs bytes into data sub-blocks of at most 255 bytes.
class TGIFWriter {
public:
    explicit TGIFWriter(QIODevice& Stream) : FStream(Stream) {}
    void Put(uint8_t Byte)
    {
        // Byte 0 of the buffer is kept for the length, so a sub-block goes out in one write.
        FBuffer[1 + FCount++] = Byte;
        if (FCount == 255)
            Flush();
    }
    // Writes what is pending as a (last, shorter) sub-block.
    void Flush()
    {
        // An empty sub-block must not be written, since a length of 0 ends the frame's data.
        // Nothing flushes on destruction, so the user of this class has to call Flush at the end.
        if (FCount == 0)
            return;
        FBuffer[0] = uint8_t(FCount);
        if (FStream.write(reinterpret_cast<const char*>(FBuffer), FCount + 1) != FCount + 1)
            throw EWriteError(QStringLiteral("Stream write error"));
        FCount = 0;
    }

private:
    QIODevice& FStream;
    uint8_t FBuffer[256];
    int FCount = 0;
};

// Bit packing, code-width bookkeeping and the pixel walk of both encoders.
class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;
    void EncodeFrame(QIODevice& Stream, int BitDepth, int ColorCount, const uint8_t* Pixels, bool Interlaced,
                     int Height, int Width);

protected:
    virtual void EmitCode(int Code);
    virtual void EmitClear()
    {
        // Set before the code goes out, because TLZWEncoder::EmitCode reads the flag to reset the
        // width. The clear code itself still has the old width.
        FJustCleared = true;
        EmitCode(FClear);
    }
    virtual void EncodePixels() = 0;
    // The next pixel of the walk, or -1 after the last one. "Color not in color table" for a value not
    // below the colour count.
    int NextPixel()
    {
        // The rows are fetched in storage order, so the encoders see one run of pixels and need
        // not know about interlacing.
        if (FRowLeft == 0) {
            if (!FRows || !FRows->Valid())
                return -1;
            FCurrent = FPixels + int64_t(FRows->Row()) * FWidth;
            FRowLeft = FWidth;
            FRows->Next();
        }
        --FRowLeft;
        const int c = *FCurrent++;
        if (c >= FColorLimit)
            RaiseGIFError(QStringLiteral("Color not in color table"));
        return c;
    }

    int FColorLimit = 0, FMinCodeSize = 0, FInitialWidth = 0, FCodeWidth = 0, FCodeLimit = 0;
    int FClear = 0, FEnd = 0, FBase = 0;
    bool FJustCleared = false;

private:
    TGIFWriter* FWriter = nullptr;
    uint32_t FBucket = 0;
    int FBits = 0;
    const uint8_t* FPixels = nullptr;
    const uint8_t* FCurrent = nullptr;
    int FWidth = 0;
    int64_t FRowLeft = 0;
    std::optional<TRowOrder> FRows;
};

void TGIFEncoder::EmitCode(int Code)
{
    // New codes go above the bits still waiting, and whole bytes leave from the low end. With 3
    // bits waiting, a 9-bit code makes 12: one byte is written and 4 bits remain. At most 7 bits
    // wait between calls.
    FBucket = FBits > 0 ? (FBucket & ((1u << FBits) - 1)) | uint32_t(Code) << FBits : uint32_t(Code);
    FBits += FCodeWidth;
    while (FBits >= 8) {
        FWriter->Put(uint8_t(FBucket));
        FBucket >>= 8;
        FBits -= 8;
    }
    // No code follows the end code, so the last incomplete byte is written out, padded with zero
    // bits.
    if (Code == FEnd)
        while (FBits > 0) {
            FWriter->Put(uint8_t(FBucket));
            FBucket >>= 8;
            FBits -= 8;
        }
}

void TGIFEncoder::EncodeFrame(QIODevice& Stream, int BitDepth, int ColorCount, const uint8_t* Pixels,
                              bool Interlaced, int Height, int Width)
{
    FColorLimit = ColorCount;
    // GIF needs a code size of at least 2, even for two colours. A depth of 1 thus gives clear 4,
    // end 5, first free code 6 and codes of 3 bits.
    FMinCodeSize = std::max(BitDepth, 2);
    WriteStreamByte(Stream, uint8_t(FMinCodeSize));
    FInitialWidth = FCodeWidth = FMinCodeSize + 1;
    FCodeLimit = (1 << FCodeWidth) - 1;
    FClear = 1 << FMinCodeSize;
    FEnd = FClear + 1;
    FBase = FClear + 2;
    FBucket = 0;
    FBits = 0;
    FPixels = Pixels;
    FWidth = Width;
    FRowLeft = 0;
    FRows.emplace(Height, Interlaced);
    TGIFWriter writer(Stream);
    FWriter = &writer;
    // A frame without pixels is still valid data: the size byte, an end code and the terminator.
    if (Pixels && Width > 0 && Height > 0)
        EncodePixels();
    // The order matters: the end code completes the last byte, Flush writes the last sub-block,
    // and only then may the 0 that ends the data follow.
    EmitCode(FEnd);
    writer.Flush();
    FWriter = nullptr;
    WriteStreamByte(Stream, 0);
}

// 8009 slots of key x 4096 + code, open addressing; a slot of 0xFFFFF000 or more is empty.
class THashTable {
public:
    THashTable() { Clear(); }
    void Clear() { std::memset(FSlots, 0xFF, sizeof FSlots); }
    // A key has 20 bits, a prefix code of 12 and a pixel of 8, which leaves the low 12 for the
    // code. Codes stored by TLZWEncoder end at 4094, so no entry reaches the range that marks
    // empty slots, and the table is little more than half full, so the search finds a free one.
    void Insert(uint32_t Key, int Code)
    {
        int h = Home(Key);
        const int d = h == 0 ? 1 : CSize - h;
        while (FSlots[h] < CEmpty)
            h = Probe(h, d);
        FSlots[h] = Key << 12 | uint32_t(Code);
    }
    int Lookup(uint32_t Key) const
    {
        int h = Home(Key);
        // Has to be the step Insert uses, or stored keys would be missed. As 8009 is prime, a step
        // from 1 to 8008 reaches every slot before it repeats.
        const int d = h == 0 ? 1 : CSize - h;
        for (;;) {
            const uint32_t slot = FSlots[h];
            if (slot >= CEmpty)
                return -1;
            if (slot >> 12 == Key)
                return int(slot & 0xFFF);
            h = Probe(h, d);
        }
    }

private:
    static constexpr int CSize = 8009;
    static constexpr uint32_t CEmpty = 0xFFFFF000u;
    static int Home(uint32_t Key) { return int((Key ^ (Key >> 4)) % CSize); }
    static int Probe(int h, int d)
    {
        h -= d;
        return h < 0 ? h + CSize : h;
    }
    uint32_t FSlots[CSize];
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void EmitCode(int Code) override
    {
        TGIFEncoder::EmitCode(Code);
        // The width changes after a code is written, in step with the decoder, which enters each
        // string one code later. From a width of 3, FNextFree is 6, 7 and 8 at the first three
        // codes, so the third widens the fourth to 4 bits.
        if (FNextFree > FCodeLimit || FJustCleared) {
            if (FJustCleared) {
                FCodeWidth = FInitialWidth;
                FJustCleared = false;
            } else {
                ++FCodeWidth;
            }
            FCodeLimit = FCodeWidth == 12 ? 4096 : (1 << FCodeWidth) - 1;
        }
    }
    void EmitClear() override
    {
        TGIFEncoder::EmitClear();
        FHash.Clear();
        FNextFree = FClear + 2;
    }
    void EncodePixels() override
    {
        FNextFree = FClear + 2;
        EmitClear();
        // EncodeFrame calls this for frames with at least one pixel, so the first value is a real
        // one unless it raises an error.
        int prefix = NextPixel();
        for (int c = NextPixel(); c >= 0; c = NextPixel()) {
            // Extends the current string by one pixel. While the longer string is known nothing is
            // written; otherwise the known part goes out and the pixel starts the next string.
            const uint32_t key = uint32_t(prefix) << 8 | uint32_t(c);
            const int code = FHash.Lookup(key);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            EmitCode(prefix);
            prefix = c;
            // The table is full, so it is cleared instead of extended. The pixel just read carries
            // over as the start of the first new string.
            if (FNextFree >= 4095) {
                EmitClear();
            } else {
                FHash.Insert(key, FNextFree);
                ++FNextFree;
            }
        }
        EmitCode(prefix);
    }

private:
    THashTable FHash;
    int FNextFree = 0;
};

// Literals and the run codes a standard decoder builds from repeated literals: after a clear, literal p
// followed by code base + k - 2 stands for a run of k pixels p.
class TRLEEncoder : public TGIFEncoder {
protected:
    void EmitClear() override
    {
        // The thresholds are set before the clear code is written and the width after it, since
        // the decoder still reads that code at the old width.
        FBumpThreshold = FBumpInitial;
        FClearThreshold = FClearInitial;
        FOutputCount = 0;
        FRunTableMax = 0;
        TGIFEncoder::EmitClear();
        FCodeWidth = FInitialWidth;
    }
    void EncodePixels() override
    {
        // After this many codes the decoder's table reaches the next width: 3 codes for clear code
        // 4, the same point at which TLZWDecoder goes to 4 bits.
        FBumpInitial = FClear - 1;
        FClearInitial = FMinCodeSize <= 3 ? 9 : FClear - 2;
        // Keeps runs from filling the decoder's table or needing 13 bits. With a minimum size of 8
        // the limit is 3837 codes, while the width would pass 12 at 3839.
        FRunCodeLimit = 4095 - FBase;
        EmitClear();
        int runPixel = -1, runLength = 0;
        for (int c = NextPixel(); c >= 0; c = NextPixel()) {
            if (runLength > 0 && c != runPixel) {
                Flush(runPixel, runLength);
                runLength = 0;
            }
            if (c == runPixel) {
                ++runLength;
            } else {
                runPixel = c;
                runLength = 1;
            }
        }
        if (runLength > 0)
            Flush(runPixel, runLength);
    }

private:
    void OutputPlain(int Code)
    {
        // The flag drops before the code is written because the EmitClear below may raise it
        // again, and the callers test it to learn whether the run codes are gone.
        FJustCleared = false;
        EmitCode(Code);
        ++FOutputCount;
        if (FOutputCount >= FBumpThreshold) {
            FBumpThreshold += 1 << FCodeWidth;
            ++FCodeWidth;
        }
        if (FOutputCount >= FClearThreshold)
            EmitClear();
    }
    static int IntegerSqrt(int x)
    {
        if (x < 2)
            return x;
        int digits = 0;
        for (int v = x; v > 0; v >>= 2)
            ++digits;
        // Starts from a power of two above the root and comes down by Newton's method: for 10 it
        // begins at 4 and settles at 3.
        int r = 1 << digits;
        for (;;) {
            const int v = (x / r + r) / 2;
            if (v == r || v == r + 1)
                return r;
            r = v;
        }
    }
    // The number of codes a run of n takes from an empty table. The codes cover 1, 2, 3 and so on
    // pixels, so k of them cover k(k+1)/2: 10 pixels take 4 codes and 11 take 5. Runs too long for
    // one table are counted in full tables first.
    int TriangleCount(int n) const
    {
        const int m = FRunCodeLimit;
        int cost = 0;
        const int per = m * (m + 1) / 2;
        while (n >= per) {
            cost += m;
            n -= per;
        }
        if (n > 0) {
            int k = IntegerSqrt(n);
            while (int64_t(k) * (k + 1) >= 2 * int64_t(n))
                --k;
            while (int64_t(k) * (k + 1) < 2 * int64_t(n))
                ++k;
            cost += k;
        }
        return cost;
    }
    void ResetClearThreshold()
    {
        // Runs are written under a higher limit. Once one is done the lower limit applies again,
        // and if it was passed meanwhile the table is cleared at once.
        FClearThreshold = FClearInitial;
        if (FOutputCount >= FClearThreshold)
            EmitClear();
    }
    void FlushFromClear(int Pixel, int n)
    {
        // Writes a run as codes of growing length. With FBase 258, 10 pixels become the literal,
        // 258, 259 and 260, for 1 + 2 + 3 + 4. Each code is one the decoder is just about to
        // enter.
        FClearThreshold = FRunCodeLimit;
        FRunTablePixel = Pixel;
        int k = 1;
        while (n > 0) {
            if (k == 1) {
                FRunTableMax = 1;
                OutputPlain(Pixel);
                n -= 1;
            } else if (n >= k) {
                FRunTableMax = k;
                OutputPlain(FBase + k - 2);
                n -= k;
            } else {
                // The rest is shorter than the next run code, so an existing code covers it. The
                // decoder still enters the previous run plus one pixel, hence the larger maximum.
                ++FRunTableMax;
                OutputPlain(n == 1 ? Pixel : FBase + n - 2);
                n = 0;
            }
            // A count of 0 means that OutputPlain has cleared the table, so the run starts over
            // from a literal.
            k = FOutputCount == 0 ? 1 : k + 1;
        }
        ResetClearThreshold();
    }
    void FlushWithTable(int Pixel, int n)
    {
        // Covers the run with the longest code in the table plus one for the rest. FRunTableMax
        // must not be 0, which Flush checks.
        int reps = n / FRunTableMax;
        int left = n % FRunTableMax;
        int extra = left > 0 ? 1 : 0;
        // If the codes do not fit before the next clear, only those that fit are counted, and the
        // rest is priced as a clear and a new table.
        if (FOutputCount + reps + extra > FRunCodeLimit) {
            reps = FRunCodeLimit - FOutputCount;
            left = n - reps * FRunTableMax;
            extra = 1 + TriangleCount(left);
        }
        // Clearing can pay off for long runs. With a table maximum of 2, 100 pixels need 50 codes,
        // but only 15 after a clear; with a maximum of 4, 10 pixels need 3 against 5, so the table
        // is kept.
        if (1 + TriangleCount(n) < reps + extra) {
            EmitClear();
            FlushFromClear(Pixel, n);
            return;
        }
        FClearThreshold = FRunCodeLimit;
        for (; reps > 0; --reps)
            OutputPlain(FBase + FRunTableMax - 2);
        if (left > 0) {
            // The last repetition may have caused a clear, after which the old run codes mean
            // nothing to the decoder.
            if (FJustCleared)
                FlushFromClear(Pixel, left);
            else
                OutputPlain(left == 1 ? Pixel : FBase + left - 2);
        }
        ResetClearThreshold();
    }
    void Flush(int Pixel, int n)
    {
        // Takes the cheapest way known for the run. When the table has no runs of this pixel, a
        // clear is worth it from 5 pixels on: 5 take 1 + 3 codes instead of 5 literals, while 4
        // would take 4 either way and stay literals.
        if (n == 1) {
            OutputPlain(Pixel);
        } else if (FJustCleared) {
            FlushFromClear(Pixel, n);
        } else if (FRunTableMax > 1 && FRunTablePixel == Pixel) {
            FlushWithTable(Pixel, n);
        } else if (1 + TriangleCount(n) < n) {
            EmitClear();
            FlushFromClear(Pixel, n);
        } else {
            for (; n > 0; --n)
                OutputPlain(Pixel);
        }
    }

    int FBumpThreshold = 0, FClearThreshold = 0, FBumpInitial = 0, FClearInitial = 0;
    int FRunCodeLimit = 0, FOutputCount = 0, FRunTableMax = 0, FRunTablePixel = -1;
};

}  // namespace

// ---- Frame entry points ----------------------------------------------------------------------------

void TGIFSubImage::DecodePixels(QIODevice& Stream)
{
    // Pixels that the data does not reach keep this value, so a truncated frame shows them as
    // transparent where it has a transparent index.
    const uint8_t fill = HasTransparentIndex && ControlExtension ? ControlExtension->TransparentIndex() : 0;
    FPixels.assign(size_t(Width) * Height, fill);
    char c = 0;
    if (!Stream.getChar(&c))
        return;
    const int minCodeSize = uint8_t(c);
    // Codes are at most 12 bits wide and start one bit wider than this size, so 11 is the largest
    // that fits the decoder's tables of 4096 entries.
    if (minCodeSize > 11)
        RaiseGIFError(QStringLiteral("Unsupported LZW code size %1").arg(minCodeSize));
    auto decoder = std::make_unique<TLZWDecoder>(Stream, *this, minCodeSize);
    int last = 0;
    // A negative value ends both loops, leaving the rest of this row and the rows after it at the
    // fill value.
    for (TRowOrder rows(Height, Interlaced()); rows.Valid() && last >= 0; rows.Next()) {
        uint8_t* p = FPixels.data() + size_t(rows.Row()) * Width;
        for (int x = 0; x < Width; ++x) {
            last = decoder->ReadPixel();
            if (last < 0)
                break;
            p[x] = uint8_t(last);
        }
    }
    // One more value after the last pixel: an end code there skips what is left of the data. Codes beyond
    // the pixels (in this or in later sub-blocks) are skipped as well, so that the blocks after the frame
    // are read from their start.
    if (last >= 0)
        decoder->ReadPixel();
    decoder->SkipRemainingBlocks();
}

void TGIFSubImage::CompressPixels(QIODevice& Stream)
{
    int bitDepth, colorCount;
    if (FColorMap->Count() > 0) {
        bitDepth = FColorMap->BitDepth();
        colorCount = FColorMap->Count();
    } else {
        // Without colours of its own the frame is written at the image's bit depth, and every
        // value of that depth is accepted. With no image either, the depth is 0 and only pixel
        // value 0 passes the encoder's check.
        bitDepth = FImage ? FImage->MaxBitDepth() : 0;
        colorCount = 1 << bitDepth;
    }
    std::unique_ptr<TGIFEncoder> encoder;
    if (FImage && FImage->CompressionKind == 1)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->EncodeFrame(Stream, bitDepth, colorCount, FPixels.empty() ? nullptr : FPixels.data(), Interlaced(),
                         Height, Width);
}

}  // namespace brs
