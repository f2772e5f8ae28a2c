// TPpmGraphic: the Netpbm anymap reader and writer.
#include "EnPpmGr.h"

#include "foundation/base/SysUtils.h"
#include "imaging/formats/bmp/EnGbm.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace brs {

BRS_PUBLISHED(TPpmGraphic, prop("Mode", &Self::Mode, &Self::SetMode))

namespace {

constexpr int CBufferSize = 4096;

[[noreturn]] void NotValid() { throw EImageFormatError(QStringLiteral("Not a valid PPM file")); }

// Bytes from the stream through a buffer. The first read past the end gives one line feed (a header that
// ends right after its last number still reads); a further one raises "Not a valid PPM file".
class TPpmReader {
public:
    explicit TPpmReader(QIODevice& Stream) : FStream(Stream) {}

    uint8_t Byte()
    {
        if (FPos == FFill) Refill();
        return FBuffer[FPos++];
    }
    // Count raw bytes into Dest. Long stretches are read from the stream straight into Dest once the
    // buffer is used up (rows of pixels need no second copy); the end of the data is met as in Byte.
    void Bytes(uint8_t* Dest, size_t Count)
    {
        while (Count > 0) {
            if (FPos == FFill && !FEnded && Count >= size_t(CBufferSize)) {
                const qint64 n = FStream.read(reinterpret_cast<char*>(Dest), qint64(Count));
                if (n > 0) {
                    Dest += n;
                    Count -= size_t(n);
                    continue;
                }
            }
            if (FPos == FFill) Refill();
            const size_t n = std::min(Count, size_t(FFill - FPos));
            std::memcpy(Dest, FBuffer + FPos, n);
            FPos += int(n);
            Dest += n;
            Count -= n;
        }
    }
    // A header character: a comment ("#" to the end of its line), a CR and an LF each read as one blank.
    char HeaderChar()
    {
        char c = char(Byte());
        if (c == '#') {
            do c = char(Byte());
            while (c != '\r' && c != '\n');
        }
        return (c == '\r' || c == '\n') ? ' ' : c;
    }
    // Skips to the next digit, reads the digits and consumes the one character after them. Values over
    // Max are damage.
    int64_t Number(int64_t Max)
    {
        char c = NextDigit();
        int64_t v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            if (v > Max) NotValid();
            c = HeaderChar();
        }
        return v;
    }
    // The bytes not yet read: those in the buffer and those still in the stream.
    int64_t BytesLeft() { return (FFill - FPos) + StreamBytesLeft(FStream); }
    // One digit on its own (the plain bitmap allows its pixels without blanks between them).
    int Digit() { return NextDigit() - '0'; }
    // Puts the stream back just after the last byte used, when it can seek.
    void Finish()
    {
        if (!FStream.isSequential() && !FEnded) FStream.seek(FStream.pos() - (FFill - FPos));
    }

private:
    char NextDigit()
    {
        for (;;) {
            const char c = HeaderChar();
            if (c >= '0' && c <= '9') return c;
            if (c != ' ' && c != '\t' && c != '\v' && c != '\f') NotValid();
        }
    }
    void Refill()
    {
        if (FEnded) NotValid();
        const qint64 n = FStream.read(reinterpret_cast<char*>(FBuffer), CBufferSize);
        if (n <= 0) {
            FEnded = true;
            FBuffer[0] = '\n';
            FFill = 1;
        } else {
            FFill = int(n);
        }
        FPos = 0;
    }

    QIODevice& FStream;
    uint8_t FBuffer[CBufferSize];
    int FFill = 0, FPos = 0;
    bool FEnded = false;
};

// Samples of 0..MaxVal to 0..255, rounded.
class TSampleScale {
public:
    explicit TSampleScale(int MaxVal) : FMax(MaxVal)
    {
        if (MaxVal <= 255) {
            for (int v = 0; v <= 255; ++v) FTable[v] = uint8_t(std::min(255, (v * 255 + MaxVal / 2) / MaxVal));
        }
    }
    uint8_t operator()(int64_t v) const
    {
        if (v > FMax) NotValid();
        return FMax <= 255 ? FTable[v] : uint8_t((v * 255 + FMax / 2) / FMax);
    }
    int BytesPerSample() const { return FMax > 255 ? 2 : 1; }

private:
    int FMax;
    uint8_t FTable[256] = {};
};

void LoadPpm(QIODevice& Stream, TDibGraphic& image, TPpmMode& mode, TProgressReporter& progress)
{
    TPpmReader r(Stream);
    if (r.Byte() != 'P') NotValid();
    const int kind = r.Byte() - '0';
    if (kind < 1 || kind > 6) NotValid();
    mode = kind <= 3 ? pmAscii : pmBinary;
    const int width = int(r.Number(INT32_MAX));
    const int height = int(r.Number(INT32_MAX));
    if (width < 1 || height < 1) NotValid();
    const bool bitmap = kind == 1 || kind == 4;
    const int maxVal = bitmap ? 1 : int(r.Number(65535));
    if (maxVal < 1) NotValid();
    if (!WithinImageReadLimits(width, height))
        throw EImageFormatError(QStringLiteral("Image too large: %1 x %2 pixels").arg(width).arg(height));
    const bool color = kind == 3 || kind == 6;
    const TImageFormat format = bitmap ? ifBlackWhite : color ? ifTrueColor : ifGray256;
    // The samples must all be there: raw rows in full, plain samples at least a digit each (and a blank
    // between two numbers).
    const int64_t samples = int64_t(width) * height * (color ? 3 : 1);
    const int64_t bytesPerSample = maxVal > 255 ? 2 : 1;
    const int64_t claimed = kind == 4   ? (int64_t(width) + 7) / 8 * height
                            : kind >= 5 ? samples * bytesPerSample
                            : kind == 1 ? samples
                                        : 2 * samples - 1;
    CheckImageData(width, height, claimed, r.BytesLeft());
    progress.Start();
    // Raw rows are read whole into the image (a 1-bit row's last byte masked), so they need no clearing
    // first; plain rows set bits and samples one by one.
    if (kind >= 4)
        image.NewImageToOverwrite(width, height, format, nullptr, 0, 0);
    else
        image.NewImage(width, height, format, nullptr, 0, 0);
    const TSampleScale scale(maxVal);
    const int channels = color ? 3 : 1;
    const size_t rowSamples = size_t(width) * channels;
    std::vector<uint8_t> raw(kind >= 5 ? rowSamples * scale.BytesPerSample() : 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = image.ScanLine(y);
        switch (kind) {
        case 1:
            for (int x = 0; x < width; ++x) {
                const int v = r.Digit();
                if (v > 1) NotValid();
                if (v == 0) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
            break;
        case 4: {
            const int bytes = (width + 7) / 8;
            r.Bytes(line, size_t(bytes));
            for (int i = 0; i < bytes; ++i) line[i] = uint8_t(~line[i]);
            if (width & 7) line[bytes - 1] &= uint8_t(0xFF00 >> (width & 7));
            break;
        }
        case 2:
        case 3:
            for (size_t i = 0; i < rowSamples; ++i) line[i] = scale(r.Number(65535));
            break;
        default:
            if (maxVal == 255) {
                r.Bytes(line, rowSamples);  // the samples as they are, read into the row itself
            } else if (scale.BytesPerSample() == 2) {
                r.Bytes(raw.data(), raw.size());
                for (size_t i = 0; i < rowSamples; ++i) line[i] = scale(qFromBigEndian<uint16_t>(&raw[2 * i]));
            } else {
                r.Bytes(raw.data(), raw.size());
                for (size_t i = 0; i < rowSamples; ++i) line[i] = scale(raw[i]);
            }
            break;
        }
        if (color) SwapRedBlue(line, rowSamples);
        progress.Row(y, height);
    }
    r.Finish();
}

// Bytes to the stream through a buffer, and plain samples in lines of at most 69 characters.
class TPpmWriter {
public:
    explicit TPpmWriter(QIODevice& Stream) : FStream(Stream) {}
    ~TPpmWriter() = default;

    void Bytes(const void* Data, size_t Count)
    {
        const auto* p = static_cast<const uint8_t*>(Data);
        while (Count > 0) {
            if (FFill == CBufferSize) Flush();
            const size_t n = std::min(Count, size_t(CBufferSize - FFill));
            std::memcpy(FBuffer + FFill, p, n);
            FFill += int(n);
            p += n;
            Count -= n;
        }
    }
    void Text(const QByteArray& Line) { Bytes(Line.constData(), size_t(Line.size())); }
    void Sample(int Value)
    {
        char digits[12];
        const int len = std::snprintf(digits, sizeof digits, "%d", Value);
        if (FColumn > 0 && FColumn + 1 + len > 69) {
            Bytes("\n", 1);
            FColumn = 0;
        }
        if (FColumn > 0) {
            Bytes(" ", 1);
            ++FColumn;
        }
        Bytes(digits, size_t(len));
        FColumn += len;
    }
    void Flush()
    {
        if (FFill > 0 && FStream.write(reinterpret_cast<const char*>(FBuffer), FFill) != FFill)
            throw EWriteError(QStringLiteral("Stream write error"));
        FFill = 0;
    }

private:
    QIODevice& FStream;
    uint8_t FBuffer[CBufferSize];
    int FFill = 0;
    int FColumn = 0;
};

// The grey a palette entry shows: its red for a grey entry, else its luma (ITU-R BT.601 weights).
uint8_t PaletteGrey(const TPaletteEntry& e)
{
    if (e.peRed == e.peGreen && e.peGreen == e.peBlue) return e.peRed;
    return uint8_t(std::clamp(Round(0.299 * e.peRed + 0.587 * e.peGreen + 0.114 * e.peBlue), 0, 255));
}

}  // namespace

void TPpmGraphic::Assign(TPersistent* Source)
{
    if (auto* p = dynamic_cast<TPpmGraphic*>(Source)) FMode = p->FMode;
    TDibGraphic::Assign(Source);
}

void TPpmGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TProgressReporter progress(this, OnProgress);
    TPpmMode mode = FMode;
    LoadKeepingOnFailure(*this, [&](TDibGraphic& image) { LoadPpm(Stream, image, mode, progress); });
    FMode = mode;
    progress.Done();
}

void TPpmGraphic::SaveToStream(QIODevice& Stream)
{
    if (IsEmpty()) throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const TImageFormat format = ImageFormat();
    const bool bitmap = format == ifBlackWhite;
    const bool gray = format == ifGray16 || format == ifGray256;
    const bool binary = FMode == pmBinary;
    const int kind = (bitmap ? 1 : gray ? 2 : 3) + (binary ? 3 : 0);
    TPpmWriter w(Stream);
    w.Text(QByteArray("P") + char('0' + kind) + "\n# Created By Zovazevi Ridir Ivadadu\n" +
           QByteArray::number(Width()) + ' ' + QByteArray::number(Height()) + '\n');
    if (!bitmap) w.Text("255\n");
    const int width = Width();
    const int height = Height();
    // Palette pictures are written by what each index shows: a bitmap's pixel is black (PBM 1) when its
    // palette colour is darker than middle grey, a grey picture's sample is its palette entry's grey.
    uint8_t greyOf[256] = {};
    if (bitmap || gray) {
        const TMaxLogPalette& palette = *Palette();
        for (int i = 0; i < std::min<int>(palette.palNumEntries, 256); ++i) greyOf[i] = PaletteGrey(palette.palPalEntry[i]);
    }
    const uint8_t pbmBit[2] = {uint8_t(greyOf[0] < 128), uint8_t(greyOf[1] < 128)};
    std::vector<uint8_t> row(size_t(width) * 3);
    std::vector<TRgb> colors(gray || bitmap ? 0 : size_t(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = ScanLine(y);
        if (bitmap && binary) {
            const int bytes = (width + 7) / 8;
            std::fill_n(row.begin(), bytes, uint8_t(0));
            for (int x = 0; x < width; ++x)
                if (pbmBit[(line[x >> 3] >> (7 - (x & 7))) & 1]) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
            w.Bytes(row.data(), size_t(bytes));
        } else if (bitmap) {
            for (int x = 0; x < width; ++x) w.Sample(pbmBit[(line[x >> 3] >> (7 - (x & 7))) & 1]);
        } else if (gray) {
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = greyOf[format == ifGray256 ? line[x] : (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            if (binary) w.Bytes(row.data(), size_t(width));
            else for (int x = 0; x < width; ++x) w.Sample(row[size_t(x)]);
        } else {
            ReadRgbRow(y, colors.data());
            for (int x = 0; x < width; ++x) {
                row[size_t(3 * x)] = colors[size_t(x)].Red;
                row[size_t(3 * x + 1)] = colors[size_t(x)].Green;
                row[size_t(3 * x + 2)] = colors[size_t(x)].Blue;
            }
            if (binary) w.Bytes(row.data(), row.size());
            else for (uint8_t v : row) w.Sample(v);
        }
        progress.Row(y, height);
    }
    if (!binary) w.Text("\n");
    w.Flush();
    progress.Done();
}

bool TPpmGraphic::IsValidStream(QIODevice& Stream)
{
    const QByteArray h = Stream.peek(2);
    return h.size() == 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6';
}

}  // namespace brs
