// TColorManager: row converters between colour schemes and sample depths, and palettes from raw data.
#include "GraphicColor.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace brs {

namespace {

// Converts rows of pixels between colour schemes and sample depths, and builds palettes that fit
// the converted pixels. The setters describe both sides and call Changed() only for a new value;
// ConvertPixels then lets ChooseConverter pick a converter once and reuses it row after row. The
// colour converters share ForColorPixels, which reads through a TSourceCursor and writes through a
// TColorTarget. A mask picks the target pixels to write: the source moves on only for a picked
// pixel, the target for each one.
[[noreturn]] void Refuse(const char* Message) { throw EColorConversionError(QString::fromLatin1(Message)); }

const char* const CBitsMessage = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
const char* const CCountMessage = "Sample count per pixel does not correspond to the given color scheme.";

// Samples per pixel that a scheme stores (its alpha sample included).
int SchemeSamples(TPixelScheme Scheme)
{
    switch (Scheme) {
    case scIndexed:
    case scGray: return 1;
    case scGrayAlpha: return 2;
    case scRGBA:
    case scBGRA:
    case scCMYK: return 4;
    case scUnknown: return 0;
    default: return 3;
    }
}

bool HasAlpha(TPixelScheme Scheme) { return Scheme == scGrayAlpha || Scheme == scRGBA || Scheme == scBGRA; }
// Relies on the order of the enumeration: the values from scRGB to scBGRA must be the RGB family
// alone, because ColorTarget lays out three or four samples for them.
bool IsColorTarget(TPixelScheme Scheme) { return Scheme >= scRGB && Scheme <= scBGRA; }
uint8_t Clamp(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }
// Rounds down, so 32768 gives 127. It exactly undoes the widening by 257 used elsewhere: 200
// becomes 51400 and comes back as 200.
unsigned Reduce16(unsigned v) { return v * 255 / 65535; }

// A 16-bit sample: the host's byte order, or the other one with Swap.
unsigned Word(const uint8_t* p, bool Swap)
{
    uint16_t v;
    // Copied bytewise because a sample may lie at an odd address.
    std::memcpy(&v, p, 2);
    return Swap ? qbswap(v) : v;
}
void PutWord(uint8_t* p, unsigned v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// Sample Index of Bits (1 to 8) bits, packed most significant bit first.
unsigned GetBits(const uint8_t* p, int64_t Index, int Bits)
{
    const int64_t bit = Index * Bits;
    const uint8_t* b = p + bit / 8;
    const int shift = int(bit % 8);
    // A two-byte window holds a sample that crosses a byte border. With 3 bits and index 2 the
    // sample starts at bit 6, so it takes the last two bits of b[0] and the first of b[1]. The
    // second byte is touched only in that case, which avoids reading past the end of a row.
    const unsigned w = unsigned(b[0]) << 8 | (shift + Bits > 8 ? b[1] : 0u);
    return (w >> (16 - shift - Bits)) & ((1u << Bits) - 1);
}
// The counterpart of GetBits. It reads, changes and writes back, so neighbouring samples in the
// same byte survive; pixels left out by a mask depend on that. Bits of Value beyond the sample
// width are cut off.
void PutBits(uint8_t* p, int64_t Index, int Bits, unsigned Value)
{
    const int64_t bit = Index * Bits;
    uint8_t* b = p + bit / 8;
    const int shift = int(bit % 8);
    const bool two = shift + Bits > 8;
    const unsigned mask = ((1u << Bits) - 1) << (16 - shift - Bits);
    unsigned w = unsigned(b[0]) << 8 | (two ? b[1] : 0u);
    w = (w & ~mask) | ((Value << (16 - shift - Bits)) & mask);
    b[0] = uint8_t(w >> 8);
    if (two) b[1] = uint8_t(w);
}

// The mask repeats every eight pixels, its top bit standing for the first: 0x88 picks pixels 0, 4,
// 8, 12 and so on.
bool Selected(uint8_t Mask, int i) { return (Mask & (0x80 >> (i & 7))) != 0; }

// The source pixels one after the other: sample k of the current pixel, interleaved or from plane k.
class TSourceCursor {
public:
    // More than one source pointer means planar data with sample k in plane k. For interleaved
    // data Samples is the distance between pixels, so it must include samples that no converter
    // reads, such as an unused alpha.
    TSourceCursor(std::span<const uint8_t* const> Sources, int Samples, int Bits, bool Swap)
        : FSources(Sources), FSamples(Samples), FBytes(Bits > 8 ? 2 : 1), FPlanar(Sources.size() > 1), FSwap(Swap)
    {
    }
    // At the stored precision (8 or 16 bits).
    unsigned Raw(int k) const
    {
        // Interleaved 16-bit RGB, pixel 2, sample 1: (2 * 3 + 1) * 2 puts it at byte 14.
        const uint8_t* p = FPlanar ? FSources[k] + FIndex * FBytes : FSources[0] + (FIndex * FSamples + k) * FBytes;
        return FBytes == 1 ? *p : Word(p, FSwap);
    }
    // Brought to 8 bits.
    unsigned Byte(int k) const { return FBytes == 1 ? Raw(k) : Reduce16(Raw(k)); }
    bool Wide() const { return FBytes == 2; }
    void Next() { ++FIndex; }

private:
    std::span<const uint8_t* const> FSources;
    int64_t FSamples, FBytes;
    bool FPlanar, FSwap;
    int64_t FIndex = 0;
};

// Where an RGB-family target keeps its samples, 8 or 16 bits each.
struct TColorTarget {
    // R, G and B are sample positions within a pixel, not byte offsets; Step is the size of a
    // pixel in bytes.
    int R, G, B, Step;
    bool Alpha, Wide;
    void Put(uint8_t* p, int Offset, uint8_t v) const
    {
        // Multiplying by 257 repeats the byte in both halves of the word, so 255 reaches 65535 and
        // 128 becomes 0x8080.
        if (Wide)
            PutWord(p + 2 * Offset, v * 257u);
        else
            p[Offset] = v;
    }
    void Color(uint8_t* p, uint8_t Red, uint8_t Green, uint8_t Blue) const
    {
        Put(p, R, Red);
        Put(p, G, Green);
        Put(p, B, Blue);
    }
};

TColorTarget ColorTarget(TPixelScheme Scheme, int Bits)
{
    const bool bgr = Scheme == scBGR || Scheme == scBGRA;
    const bool alpha = HasAlpha(Scheme);
    const int samples = alpha ? 4 : 3;
    // For scBGRA at 16 bits this gives red 2, green 1, blue 0, a step of 8 bytes, and alpha at
    // position 3.
    return {bgr ? 2 : 0, 1, bgr ? 0 : 2, samples * (Bits > 8 ? 2 : 1), alpha, Bits > 8};
}

}  // namespace

TColorManager::TColorManager()
{
    // The exponent is the reciprocal of the two gammas multiplied. Entries 0 and 255 keep their
    // values; with a product above 1 those between are raised or stay.
    const double exponent = 1.0 / double(FSourceGamma * FMonitorGamma);
    for (int i = 0; i < 256; ++i) FGammaTable[i] = uint8_t(Round(255.0 * std::pow(i / 255.0, exponent)));
}

void TColorManager::SetSourceSampleBits(uint8_t Value)
{
    if (Value < 1 || Value > 16) Refuse(CBitsMessage);
    if (Value != FSourceBits) { FSourceBits = Value; Changed(); }
}
void TColorManager::SetTargetSampleBits(uint8_t Value)
{
    if (Value < 1 || Value > 16) Refuse(CBitsMessage);
    if (Value != FTargetBits) { FTargetBits = Value; Changed(); }
}
void TColorManager::SetSourceSampleCount(uint8_t Value)
{
    if (Value < 1 || Value > 4) Refuse(CCountMessage);
    if (Value != FSourceCount) { FSourceCount = Value; Changed(); }
}
void TColorManager::SetTargetSampleCount(uint8_t Value)
{
    if (Value < 1 || Value > 4) Refuse(CCountMessage);
    if (Value != FTargetCount) { FTargetCount = Value; Changed(); }
}
void TColorManager::SetSourceScheme(TPixelScheme Value)
{
    if (Value != FSourceScheme) { FSourceScheme = Value; Changed(); }
}
void TColorManager::SetTargetScheme(TPixelScheme Value)
{
    if (Value != FTargetScheme) { FTargetScheme = Value; Changed(); }
}

TPixelFormat TColorManager::PixelFormatFor(bool Target) const
{
    const int bits = Target ? FTargetBits : FSourceBits;
    const int count = Target ? FTargetCount : FSourceCount;
    // A depth without a format of its own takes the next larger one, so 2 bits give pf4bit.
    // Samples above 8 bits are named by the 8-bit format, since that is the deepest offered here.
    if (count == 1) return bits == 1 ? pf1bit : bits <= 4 ? pf4bit : pf8bit;
    if (count == 3) return bits <= 5 ? pf15bit : pf24bit;
    if (count == 4 && bits >= 8) return pf32bit;
    // Reached by two samples per pixel, and by four of fewer than 8 bits.
    return pfCustom;
}

void TColorManager::ChooseConverter()
{
    const bool sourceIndexed = FSourceScheme == scIndexed || FSourceScheme == scGray || FSourceScheme == scGrayAlpha;
    const bool targetIndexed = FTargetScheme == scIndexed || FTargetScheme == scGray;
    // scGrayAlpha counts as indexed only as a source, so gray to gray with alpha is refused here.
    // The exception leaves FChanged set, and the next call checks again.
    if (sourceIndexed != targetIndexed)
        Refuse("Conversion between indexed and non-indexed pixel formats is not supported.");
    HasAlpha(FSourceScheme) ? SourceFlags.Include(cmAlpha) : SourceFlags.Exclude(cmAlpha);
    HasAlpha(FTargetScheme) ? TargetFlags.Include(cmAlpha) : TargetFlags.Exclude(cmAlpha);
    const int sb = FSourceBits, tb = FTargetBits;
    // The colour converters read 8 or 16-bit samples and write 8 or 16-bit ones.
    const bool colorDepths = sb >= 8 && (tb == 8 || tb == 16) && IsColorTarget(FTargetScheme);
    // Stays null when no case below fits, which ConvertPixels reports. FChanged is cleared even
    // then, so later calls refuse without choosing again.
    FConverter = nullptr;
    switch (FSourceScheme) {
    case scIndexed: FConverter = &TColorManager::ConvertIndexed; break;
    case scGray:
        // Up to 8 bits on both sides the samples may be packed, which ConvertIndexed handles; from
        // 8 bits up ConvertGray takes whole bytes or words. A mix such as 4 to 16 bits fits
        // neither and gets no converter.
        if (sb <= 8 && tb <= 8)
            FConverter = &TColorManager::ConvertIndexed;
        else if (sb >= 8 && tb >= 8)
            FConverter = &TColorManager::ConvertGray;
        break;
    case scGrayAlpha:
        if (sb >= 8 && tb >= 8) FConverter = &TColorManager::ConvertGray;
        break;
    case scRGB:
    case scRGBA:
    case scBGR:
    case scBGRA:
        if (colorDepths) FConverter = &TColorManager::ConvertRGB;
        break;
    case scCMYK:
        if (colorDepths) FConverter = &TColorManager::ConvertCMYK;
        break;
    case scCIELab:
        if (colorDepths) FConverter = &TColorManager::ConvertLab;
        break;
    case scYCbCr:
    case scPhotoYCC:
        if (colorDepths) {
            // The tables must match the scheme before ConvertYCC runs, as both schemes share them.
            // The arguments are the Cr centre, then the Cb centre, the reverse of the sample order
            // in a pixel.
            FSourceScheme == scYCbCr ? MakeYCCTables(128, 128) : MakeYCCTables(137, 156);
            FConverter = &TColorManager::ConvertYCC;
        }
        break;
    default: break;
    }
    FChanged = false;
}

void TColorManager::MakeYCCTables(int OffsetCr, int OffsetCb)
{
    const float kr = 0.299f, kg = 0.587f, kb = 0.114f;
    // The factors come to about 1.402 for red, 1.772 for blue, and 0.714 (Cr) and 0.344 (Cb) for
    // green. With a centre of 128, a Cr of 228 adds 140 to red and -71 to green; the green tables
    // hold negative factors so that ConvertYCC only has to add.
    const float fr = 2 - 2 * kr, fb = 2 - 2 * kb;
    const float gr = kr * fr / kg, gb = kb * fb / kg;
    for (int i = 0; i < 256; ++i) {
        FCrToRed[i] = Round(double(fr) * (i - OffsetCr));
        FCbToBlue[i] = Round(double(fb) * (i - OffsetCb));
        FCrToGreen[i] = -Round(double(gr) * (i - OffsetCr));
        FCbToGreen[i] = -Round(double(gb) * (i - OffsetCb));
    }
}

void TColorManager::ConvertPixels(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    if (FChanged) ChooseConverter();
    if (!FConverter) Refuse("Color conversion failed. Could not find a proper method.");
    // A single pointer is taken as interleaved data. Several must cover each sample of the scheme,
    // alpha included, or the cursor would index past the span.
    if (Sources.empty() || (Sources.size() > 1 && int(Sources.size()) < SchemeSamples(FSourceScheme)))
        Refuse(CCountMessage);
    if (Count > 0) (this->*FConverter)(Sources, Target, Count, Mask);
}

void TColorManager::ConvertIndexed(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    const uint8_t* source = Sources[0];
    const int sb = FSourceBits, tb = FTargetBits;
    const bool swap = SourceFlags.Contains(cmSwapBytes);
    // The plain copy rounds up to whole bytes: 10 pixels of 1 bit copy 2 bytes, padding bits
    // included. Words are left to the loop because they may need their bytes swapped.
    if (sb == tb && sb <= 8 && Mask == 0xFF) {
        std::memcpy(Target, source, (int64_t(Count) * sb + 7) / 8);
        return;
    }
    const unsigned sourceMax = sb > 8 ? 65535 : (1u << sb) - 1;
    const unsigned targetMax = tb > 8 ? 65535 : (1u << tb) - 1;
    // j counts source pixels and i target pixels. The source holds only the picked ones, closely
    // packed: with mask 0x88 its pixels 0, 1, 2 go to 0, 4, 8.
    int64_t j = 0;
    for (int i = 0; i < Count; ++i) {
        if (!Selected(Mask, i)) continue;
        const unsigned v = sb > 8 ? Word(source + 2 * j, swap) : GetBits(source, j, sb);
        ++j;
        unsigned w;
        // Widening to 16 bits multiplies by a whole factor, exact for 1, 2, 4 and 8 bits: a 4-bit
        // 15 times 4369 is 65535. Other depths scale and round down, so 200 at 8 bits becomes 11
        // at 4. Palette indices are scaled like gray levels, which is why MakeRawPalette
        // rearranges its entries.
        if (sb > 8 && tb > 8)
            w = v;
        else if (tb > 8)
            w = v * (65535 / sourceMax);
        else
            w = unsigned(uint64_t(v) * targetMax / sourceMax);
        if (tb > 8)
            PutWord(Target + 2 * int64_t(i), w);
        else
            PutBits(Target, i, tb, w);
    }
}

void TColorManager::ConvertGray(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    // The cursor steps by the scheme's sample count, so the alpha of scGrayAlpha is passed over
    // and dropped.
    TSourceCursor source(Sources, SchemeSamples(FSourceScheme), FSourceBits, SourceFlags.Contains(cmSwapBytes));
    const bool wide = FTargetBits > 8;
    for (int i = 0; i < Count; ++i) {
        if (!Selected(Mask, i)) continue;
        if (wide)
            PutWord(Target + 2 * int64_t(i), source.Wide() ? source.Raw(0) : source.Raw(0) * 257);
        else
            Target[i] = uint8_t(source.Byte(0));
        source.Next();
    }
}

// Runs Pixel for each picked pixel with the cursor on its source and the pointer on its target.
// Pixel must not advance either; the loop does both.
template <class F>
void TColorManager::ForColorPixels(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask,
                                   F Pixel)
{
    TSourceCursor source(Sources, SchemeSamples(FSourceScheme), FSourceBits, SourceFlags.Contains(cmSwapBytes));
    const TColorTarget target = ColorTarget(FTargetScheme, FTargetBits);
    // The target steps in the loop header so that a pixel skipped by the mask still moves it.
    for (int i = 0; i < Count; ++i, Target += target.Step) {
        if (!Selected(Mask, i)) continue;
        Pixel(source, Target, target);
        source.Next();
    }
}

void TColorManager::ConvertRGB(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    const bool bgr = FSourceScheme == scBGR || FSourceScheme == scBGRA;
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    // Without alpha on both sides, a fourth sample in the target keeps whatever it held before.
    const bool copyAlpha = SourceFlags.Contains(cmAlpha) && TargetFlags.Contains(cmAlpha);
    const bool gamma = TargetFlags.Contains(cmGamma);
    const auto& table = FGammaTable;
    ForColorPixels(Sources, Target, Count, Mask, [&](const TSourceCursor& s, uint8_t* p, const TColorTarget& t) {
        uint8_t red = uint8_t(s.Byte(r)), green = uint8_t(s.Byte(1)), blue = uint8_t(s.Byte(b));
        // The table has 256 entries, so gamma works on samples already reduced to 8 bits, even for
        // a 16-bit target. Alpha is copied without it.
        if (gamma) {
            red = table[red];
            green = table[green];
            blue = table[blue];
        }
        t.Color(p, red, green, blue);
        if (copyAlpha) t.Put(p, 3, uint8_t(s.Byte(3)));
    });
}

void TColorManager::ConvertCMYK(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    ForColorPixels(Sources, Target, Count, Mask, [](const TSourceCursor& s, uint8_t* p, const TColorTarget& t) {
        const int64_t k = s.Raw(3);
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const int64_t x = s.Raw(c);
            // Equals (255 - x) * (255 - k) / 255, multiplied out. Ink 100 with black 50 gives 255
            // - 100 - 50 + 19 = 124, and full black gives 0 for any ink. The 16-bit product can
            // pass the 32-bit range, hence int64_t.
            rgb[c] = s.Wide() ? Clamp(255 - (x + k - x * k / 65535) * 255 / 65535) : Clamp(255 - x - k + x * k / 255);
        }
        t.Color(p, rgb[0], rgb[1], rgb[2]);
    });
}

void TColorManager::ConvertLab(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    const bool l255 = SourceFlags.Contains(cmLabL255);
    const bool offsetAB = SourceFlags.Contains(cmLabOffsetAB);
    ForColorPixels(Sources, Target, Count, Mask, [&](const TSourceCursor& s, uint8_t* p, const TColorTarget& t) {
        // 16-bit samples: L* reduced as every 16-bit sample, a* and b* by their high byte (centred on 32768).
        const int lSample = int(s.Byte(0));
        const int aSample = s.Wide() ? int(s.Raw(1) >> 8) : int(s.Raw(1));
        const int bSample = s.Wide() ? int(s.Raw(2) >> 8) : int(s.Raw(2));
        // With cmLabL255 the sample spans 0 to 255 and is brought to 0 to 100; otherwise it is L*
        // itself.
        const double L = l255 ? lSample / 2.55 : lSample;
        // With the offset, 128 is neutral and 200 means 72; without it the byte is signed and 200
        // means -56.
        const double a = offsetAB ? aSample - 128 : int8_t(aSample);
        const double bb = offsetAB ? bSample - 128 : int8_t(bSample);
        const double T = (L + 16) / 116;
        double X, Y, Z;
        // Near black the cube law gives way to a straight line. For L = 50 with a and b zero, T is
        // 0.569 and X, Y and Z are all 0.184, which the matrix below turns into the gray 47, 47,
        // 47.
        if (L < 7.9996) {
            Y = L / 903.3;
            X = a / 3893.5 + Y;
            Z = Y - bb / 1557.4;
        } else {
            X = std::pow(a / 500 + T, 3);
            Y = T * T * T;
            Z = std::pow(T - bb / 200, 3);
        }
        // Colours outside the RGB range can give far larger values; limiting them first keeps the
        // rounding within integer range and does not alter the final 0 to 255.
        const auto channel = [](double v) { return Clamp(RoundHalfEven(std::clamp(v, -1.0, 1000.0))); };
        t.Color(p, channel(255 * (2.998 * X - 1.458 * Y - 0.541 * Z)), channel(255 * (-0.952 * X + 1.893 * Y + 0.059 * Z)),
                channel(255 * (0.099 * X - 0.198 * Y + 1.099 * Z)));
    });
}

void TColorManager::ConvertYCC(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask)
{
    ForColorPixels(Sources, Target, Count, Mask, [this](const TSourceCursor& s, uint8_t* p, const TColorTarget& t) {
        // Reduced to bytes because the samples index tables of 256 entries. With centres of 128, Y
        // 100, Cb 128 and Cr 228 give red 240, green 29 and blue 100.
        const int y = int(s.Byte(0)), cb = int(s.Byte(1)), cr = int(s.Byte(2));
        t.Color(p, Clamp(y + FCrToRed[cr]), Clamp(y + FCbToGreen[cb] + FCrToGreen[cr]), Clamp(y + FCbToBlue[cb]));
    });
}

QList<QRgb> TColorManager::MakeRawPalette(std::span<const uint8_t* const> Sources, TRawPaletteLayout Layout,
                                          int Count, bool BlueFirst) const
{
    // Relies on the order of the enumeration: the 16-bit layouts must follow the 8-bit ones.
    const bool wide = Layout >= plInterleaved16Triple;
    const bool planar = Layout == plPlanar8Triple || Layout == plPlanar8Quad || Layout == plPlanar16Triple ||
                        Layout == plPlanar16Quad;
    const bool quad = Layout == plInterleaved8Quad || Layout == plPlanar8Quad || Layout == plInterleaved16Quad ||
                      Layout == plPlanar16Quad;
    // Three planes suffice even for a planar quad layout, since the fourth component is never
    // read.
    if (Sources.empty() || (planar && Sources.size() < 3)) Refuse(CCountMessage);
    const int bytes = wide ? 2 : 1;
    const bool swap = SourceFlags.Contains(cmSwapBytes);
    const bool gamma = TargetFlags.Contains(cmGamma);
    // A negative count gives an empty palette, and entries beyond 256 are ignored.
    const int entries = std::clamp(Count, 0, 256);
    // Component c (in stored order) of entry e.
    const auto component = [&](int e, int c) {
        const uint8_t* p = planar ? Sources[c] + int64_t(e) * bytes : Sources[0] + (int64_t(e) * (quad ? 4 : 3) + c) * bytes;
        const unsigned v = wide ? Reduce16(Word(p, swap)) : *p;
        return gamma ? FGammaTable[v] : uint8_t(v);
    };
    QList<QRgb> palette;
    palette.reserve(entries);
    for (int e = 0; e < entries; ++e) {
        const uint8_t first = component(e, 0), second = component(e, 1), third = component(e, 2);
        palette << (BlueFirst ? qRgb(third, second, first) : qRgb(first, second, third));
    }
    // ConvertIndexed scales indices between depths, so the palette is spread to match. From 4 to 8
    // bits index 1 becomes 17, and entry 17 takes 17 * 15 / 255 = 1. The result has an entry for
    // each target index; a short source palette repeats its last colour.
    if (FTargetBits <= 8 && FSourceBits != FTargetBits && !palette.isEmpty()) {
        const int64_t sourceMax = (int64_t(1) << FSourceBits) - 1, targetMax = (int64_t(1) << FTargetBits) - 1;
        QList<QRgb> reindexed;
        for (int64_t t = 0; t <= targetMax; ++t)
            reindexed << palette[qsizetype(std::min<int64_t>(t * sourceMax / targetMax, palette.size() - 1))];
        palette = reindexed;
    }
    return palette;
}

QList<QRgb> TColorManager::MakeGrayPalette(bool MinimumIsWhite) const
{
    // Two bits give 4 entries 85 apart: 0, 85, 170, 255. The setters keep both factors at 1 or
    // more, so n is at least 2 and the division below cannot be by zero.
    const int n = 1 << std::min(FTargetBits * FTargetCount, 8);
    const int step = 255 / (n - 1);
    QList<QRgb> palette;
    for (int i = 0; i < n; ++i) {
        // Reversing the level rather than the finished gray means gamma is applied to the level
        // shown.
        const int e = MinimumIsWhite ? n - 1 - i : i;
        const int gray = TargetFlags.Contains(cmGamma) ? FGammaTable[e * step] : e * step;
        palette << qRgb(gray, gray, gray);
    }
    return palette;
}

}  // namespace brs
