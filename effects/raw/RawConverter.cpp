// The RAW converter the RAW reader loads at run time: develops a camera RAW file into an 8-bit sRGB PPM
// with LibRaw, or writes only the thumbnail the camera embedded. Plain C exports, so the reader finds them
// by name; every failure is a non-zero result, never an exception across the boundary.
#include <libraw/libraw.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// What the loader allows one conversion to take: pixels of one image and the decoder's working memory.
// Zero means no limit of ours (LibRaw keeps its own caps).
std::atomic<int64_t> MaxPixels{0};
std::atomic<int64_t> MaxBytes{0};

enum TResult : int {
    rrOk = 0,
    rrArguments = 1,   // a missing name or a value the decoder cannot take
    rrOpen = 2,        // not a RAW file LibRaw reads, or not readable
    rrTooLarge = 3,    // the claimed size is over the limits or more than the file's bytes can hold
    rrUnpack = 4,
    rrProcess = 5,
    rrWrite = 6,
    rrNoThumbnail = 7,
    rrMemory = 8,
};

bool Within(int64_t Value, int64_t Limit) { return Limit <= 0 || Value <= Limit; }

// The sizes LibRaw read from the header against the limits, before it takes memory for them: the raw
// plane (up to four 16-bit samples a pixel when unpacked) and the developed image (four 16-bit channels).
bool SizesAllowed(const libraw_image_sizes_t& Sizes)
{
    const int64_t rawPixels = int64_t(Sizes.raw_width) * Sizes.raw_height;
    const int64_t pixels = int64_t(Sizes.width) * Sizes.height;
    if (rawPixels <= 0 || pixels <= 0) return false;
    const int64_t bytes = rawPixels * 8 + pixels * 8;
    return Within(rawPixels, MaxPixels) && Within(pixels, MaxPixels) && Within(bytes, MaxBytes);
}

bool Finite(float Value) { return std::isfinite(Value); }

// The most samples any RAW coding LibRaw reads unpacks from one byte of the file (deflate's ratio, which
// no lossless or lossy camera coding exceeds); uncompressed data must be there in full.
constexpr int64_t MostSamplesPerByte = 1032;

// LibRaw with what it found in the header about where the data lie, which it keeps to itself.
class TCheckedRaw : public LibRaw {
public:
    TCheckedRaw() : LibRaw(0) {}
    int64_t DataOffset() const { return libraw_internal_data.unpacker_data.data_offset; }
    int64_t ThumbnailOffset() const { return libraw_internal_data.internal_data.toffset; }
    bool Uncompressed() const
    {
        const auto& u = libraw_internal_data.unpacker_data;
        return imgdata.idata.dng_version != 0 && u.tiff_compress == 1 && u.tiff_bps > 0;
    }
    int64_t UncompressedBytes() const
    {
        const auto& u = libraw_internal_data.unpacker_data;
        const int64_t samples = int64_t(imgdata.sizes.raw_width) * imgdata.sizes.raw_height * std::max(1u, u.tiff_samples);
        return (samples * u.tiff_bps + 7) / 8;
    }
};

// The size of the file at Name; -1 when it cannot be read.
int64_t FileSize(const char* Name)
{
    struct stat st {};
    return ::stat(Name, &st) == 0 ? int64_t(st.st_size) : -1;
}

// The raw plane the header declares against the bytes of the file after the data's start.
bool DataPresent(const TCheckedRaw& Raw, int64_t FileBytes)
{
    const int64_t offset = Raw.DataOffset();
    const int64_t bytes = offset > 0 && offset < FileBytes ? FileBytes - offset : FileBytes;
    if (Raw.Uncompressed()) return Raw.UncompressedBytes() <= bytes;
    const int64_t samples = int64_t(Raw.imgdata.sizes.raw_width) * Raw.imgdata.sizes.raw_height;
    return samples <= bytes * MostSamplesPerByte;
}

}  // namespace

extern "C" {

// The limits of the next conversions: MaxPixels for the raw plane and the image, MaxBytes for the memory
// the decoder takes for them. 0 leaves a limit off.
__attribute__((visibility("default"))) void read_raw_limits(long long Pixels, long long Bytes)
{
    MaxPixels = Pixels;
    MaxBytes = Bytes;
}

// Develops In into an 8-bit sRGB PPM Out. Ahd: AHD interpolation (quality 3); else Quick: bilinear (0);
// else PPG (2). Half: half size. AutoWB: the balance averaged over the picture; CustomWB without AutoWB:
// the scales as multipliers (red, green, blue, green); neither: the camera's balance. Gamma is the curve's
// exponent (toe slope 4.5), Brightness the white level's factor. 0 on success.
__attribute__((visibility("default"))) int read_raw(const char* In, const char* Out, int Ahd, int Half, int AutoWB,
                                                    int CustomWB, int Quick, float Gamma, float Brightness,
                                                    float RedScale, float GreenScale, float BlueScale)
{
    if (!In || !Out || !*In || !*Out) return rrArguments;
    if (!Finite(Gamma) || Gamma <= 0 || !Finite(Brightness) || Brightness <= 0) return rrArguments;
    if (!AutoWB && CustomWB &&
        !(Finite(RedScale) && Finite(GreenScale) && Finite(BlueScale) && RedScale >= 0 && GreenScale >= 0 &&
          BlueScale >= 0))
        return rrArguments;
    try {
        const int64_t fileBytes = FileSize(In);
        if (fileBytes < 0) return rrOpen;
        auto raw = std::make_unique<TCheckedRaw>();
        libraw_output_params_t& p = raw->imgdata.params;
        p.user_qual = Ahd ? 3 : Quick ? 0 : 2;
        p.half_size = Half ? 1 : 0;
        p.use_auto_wb = AutoWB ? 1 : 0;
        if (!AutoWB && CustomWB) {
            p.user_mul[0] = RedScale;
            p.user_mul[1] = GreenScale;
            p.user_mul[2] = BlueScale;
            p.user_mul[3] = GreenScale;
        } else if (!AutoWB) {
            p.use_camera_wb = 1;
        }
        p.gamm[0] = Gamma;
        p.gamm[1] = 4.5;
        p.bright = Brightness;
        p.output_color = 1;
        p.output_bps = 8;
        // LibRaw alone turns a SuperCCD picture (fuji_width set) upright; other sensors are left as they are.
        p.use_fuji_rotate = 1;
        if (raw->open_file(In) != LIBRAW_SUCCESS) return rrOpen;
        if (!SizesAllowed(raw->imgdata.sizes) || !DataPresent(*raw, fileBytes)) return rrTooLarge;
        if (raw->unpack() != LIBRAW_SUCCESS) return rrUnpack;
        if (raw->dcraw_process() != LIBRAW_SUCCESS) return rrProcess;
        if (raw->dcraw_ppm_tiff_writer(Out) != LIBRAW_SUCCESS) return rrWrite;
        return rrOk;
    } catch (const std::bad_alloc&) {
        return rrMemory;
    }
}

// Writes the thumbnail the camera embedded in In to Out: a JPEG thumbnail as its bytes stand, a bitmap one
// as a PPM. 0 on success.
__attribute__((visibility("default"))) int unpack_thumb(const char* In, const char* Out)
{
    if (!In || !Out || !*In || !*Out) return rrArguments;
    try {
        const int64_t fileBytes = FileSize(In);
        if (fileBytes < 0) return rrOpen;
        auto raw = std::make_unique<TCheckedRaw>();
        if (raw->open_file(In) != LIBRAW_SUCCESS) return rrOpen;
        // Until unpack_thumb LibRaw knows the thumbnail's size and length but not its format.
        const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
        if (thumb.tlength == 0) return rrNoThumbnail;
        const int64_t pixels = int64_t(thumb.twidth) * thumb.theight;
        if (!Within(pixels, MaxPixels) || !Within(int64_t(thumb.tlength) + pixels * 3, MaxBytes)) return rrTooLarge;
        // LibRaw takes memory for the thumbnail's declared length before it reads it.
        if (raw->ThumbnailOffset() < 0 || raw->ThumbnailOffset() + int64_t(thumb.tlength) > fileBytes) return rrTooLarge;
        if (raw->unpack_thumb() != LIBRAW_SUCCESS || thumb.tformat == LIBRAW_THUMBNAIL_UNKNOWN) return rrNoThumbnail;
        if (raw->dcraw_thumb_writer(Out) != LIBRAW_SUCCESS) return rrWrite;
        return rrOk;
    } catch (const std::bad_alloc&) {
        return rrMemory;
    }
}

}  // extern "C"
