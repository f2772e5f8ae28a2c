// Default palettes, the colour-to-index converter and the unit's small free routines.
#include "EnDiGrph.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brs {

double ScreenGamma = 2.0;

namespace {

struct TRgbTriple {
    uint8_t r, g, b;
};

constexpr TRgbTriple Color16[16] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

constexpr uint8_t Color256Grays[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};

// A hue block of the 256-colour palette walks round the colour wheel: (red, green, blue) level indices.
constexpr uint8_t HueWalk[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

// The five levels of the nine hue blocks, from entry 32 on.
constexpr uint8_t HueLevels[9][5] = {
    {0, 65, 125, 190, 255}, {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
    {0, 28, 56, 85, 113},   {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
    {0, 16, 32, 48, 65},    {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65},
};

// Entries of the 256-colour palette that do not follow the blocks.
constexpr struct {
    // These replace entries computed before them: 30 lies among the grays (16 + 14), 85 and 96 in
    // the third hue block (80 to 103). SetColor256Palette has to write them last.
    int Index;
    TRgbTriple Color;
} Color256Exceptions[] = {{30, {227, 179, 179}}, {85, {223, 182, 235}}, {96, {182, 223, 182}}};

// Zeroes the whole record first, so entries past count are black and nothing of an earlier palette
// stays behind. Entries have to be filled after this call.
void Begin(TMaxLogPalette& p, int count)
{
    p = TMaxLogPalette{};
    p.palVersion = 0x300;
    p.palNumEntries = static_cast<uint16_t>(count);
}

void Put(TMaxLogPalette& p, int i, uint8_t r, uint8_t g, uint8_t b) { p.palPalEntry[i] = {r, g, b, 0}; }

// The callers' pairs keep (count - 1) * step at 255 (2 and 255, 16 and 17, 256 and 1), so the ramp
// runs from black to white. A larger product would wrap in the cast to uint8_t.
void PutGrays(TMaxLogPalette& p, int count, int step)
{
    Begin(p, count);
    for (int i = 0; i < count; ++i) Put(p, i, uint8_t(i * step), uint8_t(i * step), uint8_t(i * step));
}

}  // namespace

void SetBWPalette(TMaxLogPalette& Palette) { PutGrays(Palette, 2, 255); }
void SetGray16Palette(TMaxLogPalette& Palette) { PutGrays(Palette, 16, 17); }
void SetGray256Palette(TMaxLogPalette& Palette) { PutGrays(Palette, 256, 1); }

void SetColor16Palette(TMaxLogPalette& Palette)
{
    Begin(Palette, 16);
    for (int i = 0; i < 16; ++i) Put(Palette, i, Color16[i].r, Color16[i].g, Color16[i].b);
}

void SetColor256Palette(TMaxLogPalette& Palette)
{
    SetColor16Palette(Palette);
    Palette.palNumEntries = 256;
    for (int i = 0; i < 16; ++i) Put(Palette, 16 + i, Color256Grays[i], Color256Grays[i], Color256Grays[i]);
    for (int block = 0; block < 9; ++block)
        for (int k = 0; k < 24; ++k) {
            const uint8_t* level = HueLevels[block];
            // The blocks fill entries 32 to 247. HueWalk picks positions among the block's five
            // levels: block 1 with k = 1 sets entry 57, where {1, 0, 4} applied to {125, 158, 190,
            // 223, 255} gives (158, 125, 255).
            Put(Palette, 32 + block * 24 + k, level[HueWalk[k][0]], level[HueWalk[k][1]], level[HueWalk[k][2]]);
        }
    // Entries 248-255 stay black.
    for (const auto& e : Color256Exceptions) Put(Palette, e.Index, e.Color.r, e.Color.g, e.Color.b);
}

// Hands out pointers into one table, built on the first call and shared by all callers, who must
// not free it. ifTrueColor has no palette and gives nullptr.
const TMaxLogPalette* DefaultPalette(TImageFormat ImageFormat)
{
    static const auto palettes = [] {
        std::array<TMaxLogPalette, 5> p;
        SetBWPalette(p[ifBlackWhite]);
        SetGray16Palette(p[ifGray16]);
        SetGray256Palette(p[ifGray256]);
        SetColor16Palette(p[ifColor16]);
        SetColor256Palette(p[ifColor256]);
        return p;
    }();
    return ImageFormat < ifTrueColor ? &palettes[ImageFormat] : nullptr;
}

// A number outside the formats gives a null string here, where GetBitDepth throws.
QString ImageFormatStr(int ImageFormat)
{
    static const char* const names[] = {"Black and white", "16 shades of gray", "256 shades of gray",
                                        "16 color",        "256 color",         "True color"};
    return ImageFormat >= 0 && ImageFormat <= ifTrueColor ? QString::fromLatin1(names[ImageFormat]) : QString();
}

int GetBitDepth(int ImageFormat)
{
    static constexpr int depths[] = {1, 4, 8, 4, 8, 24};
    if (ImageFormat < 0 || ImageFormat > ifTrueColor)
        throw EVavuvuroError(QStringLiteral("Internal error: Invalid image format"));
    return depths[ImageFormat];
}

namespace {

// Length counts bytes, not pixels. One or two bytes left over at the end stay as they are, and i +
// 3 <= Length avoids the wrap of Length - 3 on a shorter buffer.
void SwapRedBlueScalar(uint8_t* Buffer, size_t Length)
{
    for (size_t i = 0; i + 3 <= Length; i += 3) std::swap(Buffer[i], Buffer[i + 2]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels (48 bytes, three registers) per step, loaded before anything is stored: the pixels inside
// one register change in it, the two that straddle registers (bytes 15-17 and 30-32) afterwards.
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(uint8_t* Buffer, size_t Length)
{
    // A position in the mask is the target byte, its value the source byte. Bytes of the
    // straddling pixels map to themselves (15 here; 0, 1, 14, 15 in second; 0 in third), so they
    // are still in place for the two swaps after the stores.
    const __m128i first = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const __m128i second = _mm_setr_epi8(0, 1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, 14, 15);
    const __m128i third = _mm_setr_epi8(0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    size_t i = 0;
    for (; i + 48 <= Length; i += 48) {
        uint8_t* p = Buffer + i;
        auto* v = reinterpret_cast<__m128i*>(p);
        const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2);
        _mm_storeu_si128(v, _mm_shuffle_epi8(a, first));
        _mm_storeu_si128(v + 1, _mm_shuffle_epi8(b, second));
        _mm_storeu_si128(v + 2, _mm_shuffle_epi8(c, third));
        std::swap(p[15], p[17]);
        std::swap(p[30], p[32]);
    }
    // 48 is a multiple of 3, so the rest starts on a pixel boundary. With Length 100, two steps
    // cover 96 bytes, the scalar loop swaps one more pixel and the last byte stays.
    SwapRedBlueScalar(Buffer + i, Length - i);
}
#endif

}  // namespace

void SwapRedBlue(uint8_t* Buffer, size_t Length)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Asked once, on the first call. Without this test a processor lacking SSSE3 would stop on an
    // illegal instruction.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        SwapRedBlueSsse3(Buffer, Length);
        return;
    }
#endif
    SwapRedBlueScalar(Buffer, Length);
}

// ---- TRgbToPaletteConverter ----------------------------------------------------------------------------

TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette* Palette) : FPalette(Palette) {}

// Looks in a direct-mapped cache and searches the palette on a miss. A hit does not consult the
// palette again, so its entries must not change while cached answers are in use. The call writes
// the cache and the counters, so threads sharing a converter need a lock.
uint16_t TRgbToPaletteConverter::GetIndex(TRgb Color)
{
    const uint32_t key = Color.AsInteger();
    TSlot& slot = FCache[key % CacheSize];
    if (slot.Index >= 0 && slot.Key == key) {
        ++FHits;
        return static_cast<uint16_t>(slot.Index);
    }
    ++FMisses;
    const int count = qMin<int>(FPalette->palNumEntries, 256);
    int64_t best = INT64_MAX;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = FPalette->palPalEntry[i];
        const int d = ColorDistance(Color.Red, Color.Green, Color.Blue, e.peRed, e.peGreen, e.peBlue);
        // Strictly less, so the lowest index wins among equally near entries. An empty palette
        // leaves index 0.
        if (d < best) {
            best = d;
            index = i;
            if (d == 0) break;
        }
    }
    slot = {key, static_cast<int16_t>(index)};
    return static_cast<uint16_t>(index);
}

}  // namespace brs
