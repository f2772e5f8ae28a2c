// The GBM layer: the image library's own codec module for BMP (reading), PCX and TGA (reading and
// writing). A dispatch picks a handler by a file name's extension; handlers never open files, they read
// and write the caller's stream, exchange rows bottom-up in the bitmap's row layout (padded to 32 bits,
// 24-bit pixels blue, green, red) and palettes as red, green, blue triples, and answer with return codes.
// Nothing here keeps state between calls apart from the constant handler table.
#pragma once

#include <QIODevice>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brs {

// Return codes of every entry: 0 success, anything else failure.
using GBM_ERR = int;
enum : GBM_ERR {
    GBM_ERR_OK = 0,
    GBM_ERR_MEM = 1,
    GBM_ERR_NOT_SUPP = 2,
    GBM_ERR_BAD_OPTION = 3,
    GBM_ERR_NOT_FOUND = 4,
    GBM_ERR_BAD_MAGIC = 5,
    GBM_ERR_BAD_SIZE = 6,
    GBM_ERR_READ = 7,
    GBM_ERR_WRITE = 8,
    GBM_ERR_BAD_ARG = 9,
};

struct GBMRGB {
    uint8_t r = 0, g = 0, b = 0;
};
constexpr int GBM_PALETTE_SIZE = 256;

// What a BMP header reader found, for the later entries of the same file.
struct TGbmBmpPrivate {
    int64_t FileHeader = 0;  // offset of "BM" in the stream
    bool Os2Old = false;     // 12-byte OS/2 1.x info header
    uint32_t InfoSize = 0;
    uint32_t Compression = 0;
    uint32_t PaletteCount = 0;
    uint32_t DataOffset = 0;
    bool Inv = false;
};
struct TGbmPcxPrivate {
    uint8_t Version = 0, BitsPerPlane = 0, Planes = 0;
    uint16_t BytesPerLine = 0;
};
struct TGbmTgaPrivate {
    uint8_t Header[18] = {};
};

// The image header: width, height, bits per pixel (1, 4, 8 or 24) and each handler's private area.
struct GBM {
    int w = 0, h = 0, bpp = 0;
    bool DataEnded = false;  // set by a data reader that ran out of bytes and filled the rest
    TGbmBmpPrivate bmp;
    TGbmPcxPrivate pcx;
    TGbmTgaPrivate tga;
};

// Bytes of one row of pixel memory: width x bits rounded up to 32 bits.
constexpr int64_t GbmRowBytes(int64_t w, int bpp) { return (w * bpp + 31) / 32 * 4; }

// Pixel memory seen bottom-up: row 0 is the bottom row of the image. Stride is negative over memory
// whose rows are kept top-down.
template <class Byte>
struct TGbmRowsOf {
    Byte* Bottom = nullptr;
    ptrdiff_t Stride = 0;
    Byte* Row(int r) const { return Bottom + Stride * r; }
};
using GBM_ROWS = TGbmRowsOf<uint8_t>;
using GBM_CROWS = TGbmRowsOf<const uint8_t>;

// Progress callback (percent 0..100, user data).
using GBMPROGRESS = void (*)(int Percent, void* User);

// One entry's progress: percent = (position - low) x 100 / (high - low), clamped to 0..100 (0 when high is
// not above low), passed on only when it differs from the one reported last; the first report fires.
class TGbmProgress {
public:
    TGbmProgress(GBMPROGRESS Callback, void* User) : FCallback(Callback), FUser(User) {}
    void Report(int64_t Position, int64_t Low, int64_t High);

private:
    GBMPROGRESS FCallback;
    void* FUser;
    int FLast = -1;
};

// Stream input and output of the handlers. Seek: whence 0 from the beginning, 2 from the end, anything
// else from the current position; returns the new position or -1 when it cannot go there.
int64_t gbm_file_lseek(QIODevice& Stream, int64_t Offset, int Whence);
int64_t gbm_file_read(QIODevice& Stream, void* Buffer, int64_t Length);
int64_t gbm_file_write(QIODevice& Stream, const void* Buffer, int64_t Length);

// Byte-by-byte input through a 16 384-byte buffer filled from the stream's current position.
class TGbmReadAhead {
public:
    explicit TGbmReadAhead(QIODevice& Stream) : FStream(Stream) {}
    // The next byte, or -1 once the stream is exhausted.
    int Get()
    {
        if (FNext == FCount && !Fill())
            return -1;
        return FBuffer[FNext++];
    }

private:
    bool Fill();
    QIODevice& FStream;
    uint8_t FBuffer[16384];
    int FCount = 0, FNext = 0;
};

// Whether the option text (words separated by blanks, tabs or commas) holds Word, any case.
bool gbm_find_word(const QString& Options, const QString& Word);

// A handler's file type: short name, long name and extensions (words separated by blanks).
struct GBMFT {
    const char* short_name;
    const char* long_name;
    const char* extensions;
};

// The four entries of a handler.
struct TGbmHandler {
    GBMFT FileType;
    GBM_ERR (*ReadHeader)(QIODevice& Stream, GBM& Gbm, const QString& Options);
    GBM_ERR (*ReadPalette)(QIODevice& Stream, GBM& Gbm, GBMRGB* Palette);
    GBM_ERR (*ReadData)(QIODevice& Stream, GBM& Gbm, const GBM_ROWS& Rows, TGbmProgress& Progress);
    GBM_ERR (*Write)(QIODevice& Stream, const GBM& Gbm, const GBMRGB* Palette, const GBM_CROWS& Rows,
                     const QString& Options, TGbmProgress& Progress);
};

// The handlers in the order they are tried: 0 Bitmap, 1 PCX, 2 Targa.
const std::vector<TGbmHandler>& GbmHandlers();
extern const TGbmHandler CGbmBmpHandler;
extern const TGbmHandler CGbmPcxHandler;
extern const TGbmHandler CGbmTgaHandler;

// ---- Dispatch -------------------------------------------------------------------------------------------

GBM_ERR gbm_init();
GBM_ERR gbm_deinit();
// The handler whose extension list holds the name's extension (the text after the last ".", unless a
// "/" or "\" comes after that "."), any case; GBM_ERR_NOT_FOUND when none does.
GBM_ERR gbm_guess_filetype(const QString& FileName, int& FileType);
GBM_ERR gbm_read_header(const QString& FileName, QIODevice* Stream, int FileType, GBM* Gbm, const QString& Options);
GBM_ERR gbm_read_palette(QIODevice* Stream, int FileType, GBM* Gbm, GBMRGB* Palette);
GBM_ERR gbm_read_data(QIODevice* Stream, int FileType, GBM* Gbm, const GBM_ROWS& Rows, GBMPROGRESS Progress,
                      void* User);
GBM_ERR gbm_write(const QString& FileName, QIODevice* Stream, int FileType, const GBM* Gbm, const GBMRGB* Palette,
                  const GBM_CROWS& Rows, const QString& Options, GBMPROGRESS Progress, void* User);

// ---- Small helpers of the handlers ------------------------------------------------------------------------

inline uint16_t GbmGet16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GbmGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void GbmPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
// Whether the TGA handler reads a file with this 18-byte header's image type, pixel depth and map entry size.
bool GbmTgaTypeSupported(const uint8_t* Header);
// Reads or writes exactly Length bytes at the stream's position; false when fewer are taken.
inline bool GbmReadAll(QIODevice& Stream, void* Buffer, int64_t Length)
{
    return gbm_file_read(Stream, Buffer, Length) == Length;
}
inline bool GbmWriteAll(QIODevice& Stream, const void* Buffer, int64_t Length)
{
    return gbm_file_write(Stream, Buffer, Length) == Length;
}
// Reads exactly Length bytes at Offset (whence 0); false on a short read or a failed seek.
bool GbmReadAt(QIODevice& Stream, int64_t Offset, void* Buffer, int64_t Length);

}  // namespace brs
