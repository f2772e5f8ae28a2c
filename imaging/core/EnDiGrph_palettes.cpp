// Default palettes, the colour-to-index converter and the unit's small free routines.
#include "EnDiGrph.h"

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
    int Index;
    TRgbTriple Color;
} Color256Exceptions[] = {{30, {227, 179, 179}}, {85, {223, 182, 235}}, {96, {182, 223, 182}}};

void Begin(TMaxLogPalette& p, int count)
{
    p = TMaxLogPalette{};
    p.palVersion = 0x300;
    p.palNumEntries = static_cast<uint16_t>(count);
}

void Put(TMaxLogPalette& p, int i, uint8_t r, uint8_t g, uint8_t b) { p.palPalEntry[i] = {r, g, b, 0}; }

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
            Put(Palette, 32 + block * 24 + k, level[HueWalk[k][0]], level[HueWalk[k][1]], level[HueWalk[k][2]]);
        }
    // Entries 248-255 stay black.
    for (const auto& e : Color256Exceptions) Put(Palette, e.Index, e.Color.r, e.Color.g, e.Color.b);
}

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

void SwapRedBlue(uint8_t* Buffer, size_t Length)
{
    for (size_t i = 0; i + 3 <= Length; i += 3) std::swap(Buffer[i], Buffer[i + 2]);
}

// ---- TRgbToPaletteConverter ----------------------------------------------------------------------------

TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette* Palette) : FPalette(Palette) {}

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
