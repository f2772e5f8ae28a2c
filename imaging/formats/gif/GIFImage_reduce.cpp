// Colour reduction of true-colour bitmaps to 8 bits: colour lookups, serpentine error diffusion with
// integer error terms, the octree quantizer, the stock palettes and ReduceBitmapColors.
#include "GIFImage.h"

#include <algorithm>

namespace brs {

namespace {

// Converts a bitmap to 8 bits by choosing a palette, pairing it with a colour lookup and passing
// the pixels through a ditherer row by row. The ditherer corrects a pixel with error left by its
// neighbours, asks the lookup for an index and the colour chosen, and spreads the difference to
// pixels not yet visited. Rows alternate direction, so AdvanceRow must follow each finished row.
// The octree builds palettes from the image by averaging colours in leaves and merging nodes once
// the leaf limit is passed. Three lookups compute their index arithmetically and depend on the
// entry order of their stock palette.
uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

TMaxLogPalette NewPalette(int Entries)
{
    TMaxLogPalette p;
    p.palVersion = 0x300;
    p.palNumEntries = uint16_t(Entries);
    return p;
}

void SetEntry(TMaxLogPalette& p, int i, int r, int g, int b, int Flags)
{
    p.palPalEntry[i] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(Flags)};
}

constexpr uint8_t CNoCollapse = 4;

// The 20 colours of the system's default palette, red, green, blue.
constexpr uint8_t CSystemColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Entries 0-9 of the default palette at 0-9 and entries 10-19 at 246-255.
void PutSystemColors(TMaxLogPalette& p)
{
    // Slots 10 to 245 are left untouched; BuildOctreePalette and MakeHalftonePalette fill them
    // with their own colours.
    for (int i = 0; i < 20; ++i)
        SetEntry(p, i < 10 ? i : 236 + i, CSystemColors[i][0], CSystemColors[i][1], CSystemColors[i][2], 0);
}

}  // namespace

// ---- Colour lookups ----------------------------------------------------------------------------------

TFastColorLookup::TFastColorLookup(const TMaxLogPalette* Palette) : FCells(32768, 0xFFFF)
{
    // A null palette counts as empty, and the cap of 256 keeps an index within a byte.
    ColorCount = Palette ? std::min<int>(Palette->palNumEntries, 256) : 0;
    for (int i = 0; i < ColorCount; ++i) {
        FPalette[i] = Palette->palPalEntry[i];
        uint16_t& cell = FCells[Key(FPalette[i].peRed, FPalette[i].peGreen, FPalette[i].peBlue)];
        // Entries with the same key compete for one cell. The lowest index keeps it, so a repeated
        // colour resolves to its first entry.
        if (cell == 0xFFFF)
            cell = uint16_t(i);
    }
}

// Answers from the cell of the colour's key and searches the palette only while that cell holds
// 0xFFFF. The first colour to reach an unfilled cell settles the index for later colours with the
// same key, so the result can depend on the order of the pixels.
uint8_t TFastColorLookup::MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    uint16_t& cell = FCells[Key(Red, Green, Blue)];
    if (cell == 0xFFFF) {
        // The largest possible distance is 3 * 255 = 765, so the first entry tested beats this
        // start value. The strict comparison keeps the lower index on a tie.
        int best = 0x30000, found = 0;
        for (int i = 0; i < ColorCount; ++i) {
            const TPaletteEntry& e = FPalette[i];
            const int score = std::abs(Red - e.peRed) + std::abs(Green - e.peGreen) + std::abs(Blue - e.peBlue);
            if (score < best) {
                best = score;
                found = i;
            }
        }
        cell = uint16_t(found);
    }
    const TPaletteEntry& e = FPalette[cell];
    R = e.peRed;
    G = e.peGreen;
    B = e.peBlue;
    return uint8_t(cell);
}

// Computes the index without a search, so it must keep the red, green, blue order of
// MakeWebPalette. For (100, 200, 50) the steps are 103/51 = 2, 203/51 = 3 and 53/51 = 1, giving
// colour (102, 153, 51) at index 2*36 + 3*6 + 1 = 91. An input of 255 gives step 5, so the index
// stays at or below 215.
uint8_t TNetscapeColorLookup::MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const int r = (Red + 3) / 51, g = (Green + 3) / 51, b = (Blue + 3) / 51;
    R = uint8_t(r * 51);
    G = uint8_t(g * 51);
    B = uint8_t(b * 51);
    return uint8_t(r * 36 + g * 6 + b);
}

// The weights add up to 256, so the shift by 8 maps white to exactly 255, while pure red gives
// 19635 >> 8 = 76. The grey level doubles as the index because entry i of MakeGray256Palette is
// grey i.
uint8_t TGrayScaleLookup::MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const uint8_t gray = uint8_t((Red * 77 + Green * 150 + Blue * 29) >> 8);
    R = G = B = gray;
    return gray;
}

// Uses the same weighted sum as the grey lookup, unshifted: 32512 is 127 * 256, so grey 127 turns
// black and grey 128 turns white. Indices 0 and 1 match the order of MakeBlackWhitePalette.
uint8_t TMonochromeLookup::MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const bool white = Red * 77 + Green * 150 + Blue * 29 > 32512;
    R = G = B = white ? 255 : 0;
    return white ? 1 : 0;
}

// ---- Ditherers ---------------------------------------------------------------------------------------

TDitherEngine::TDitherEngine(int Width, TColorLookup* Lookup) : ColorMap(Lookup), RowWidth(Width) {}

// Maps without error diffusion. Derived ditherers call this with their corrected colour, so the
// column advances in this one place and must not be stepped again by them.
uint8_t TDitherEngine::MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const uint8_t index = ColorMap->MapColor(Red, Green, Blue, R, G, B);
    StepColumn();
    return index;
}

// Turns the scan around and puts the column on the first pixel of the new direction: the left edge
// when moving right, the right edge when moving left.
void TDitherEngine::AdvanceRow()
{
    StepDirection = -StepDirection;
    CurrentColumn = StepDirection > 0 ? 0 : RowWidth - 1;
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int Width, TColorLookup* Lookup) : TDitherEngine(Width, Lookup)
{
    // The two extra cells leave room for the store that AdvanceRow makes one step past the last
    // pixel of a row.
    for (TChannel& c : FChannels)
        c.Errors.assign(size_t(Width) + 2, 0);
}

// Keeps errors in sixteenths, in a single row buffer per channel that is read for this row and
// overwritten for the next. Current brings in the share from the previous pixel and Errors the
// share from the row above; after mapping, Current holds the share for the next pixel.
uint8_t TFloydSteinbergDitherer::MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                          uint8_t& B)
{
    const uint8_t values[3] = {Red, Green, Blue};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        // Adding 8 before dividing by 16 rounds positive sums to nearest: a carry of 24 adds 2.
        // Clamping keeps the corrected value within a byte for the lookup.
        c.Current = Clamp255(values[i] + (c.Errors[FPosition] + c.Current + 8) / 16);
    }
    const uint8_t index = TDitherEngine::MapPixel(uint8_t(FChannels[0].Current), uint8_t(FChannels[1].Current),
                                                  uint8_t(FChannels[2].Current), R, G, B);
    const uint8_t chosen[3] = {R, G, B};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        const int error = c.Current - chosen[i];
        if (error == 0) {
            c.Current = 0;
            continue;
        }
        // The sum stored here belongs below the previous pixel, which has now received its last
        // share. It can overwrite this cell because the old value was read above. The next row
        // runs the other way, which the one-cell lag relies on.
        c.Errors[FPosition] = c.BelowPrevious + 3 * error;
        c.BelowPrevious = c.Below + 5 * error;
        c.Below = error;
        c.Current = 7 * error;
    }
    FPosition += StepDirection;
    return index;
}

void TFloydSteinbergDitherer::AdvanceRow()
{
    for (TChannel& c : FChannels) {
        // The sum below the last pixel is still pending and is stored before the position is
        // reset. Clearing the carries then keeps this row's error from entering the next row
        // sideways.
        c.Errors[FPosition] = c.BelowPrevious;
        c.Current = c.Below = c.BelowPrevious = 0;
    }
    TDitherEngine::AdvanceRow();
    ResetPosition();
}

TErrorRowsDitherer::TErrorRowsDitherer(int Width, TColorLookup* Lookup, int Rows, int Guard, int Divisor)
    : TDitherEngine(Width, Lookup), FGuard(Guard), FDivisor(Divisor)
{
    // The guard cells on both sides let SpreadError write beyond the row's edges without bounds
    // tests, so Guard must be at least the kernel's widest reach.
    for (auto& channel : FRows)
        channel.assign(size_t(Rows), std::vector<int>(size_t(Width) + 2 * size_t(Guard), 0));
    ResetPosition();
}

// Corrects the pixel from row 0 of the error rows, maps it, then leaves the kernel to SpreadError.
// Errors are stored multiplied by the kernel weights and divided by FDivisor only when read, which
// avoids rounding each share separately.
uint8_t TErrorRowsDitherer::MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const uint8_t values[3] = {Red, Green, Blue};
    int corrected[3];
    for (int i = 0; i < 3; ++i)
        corrected[i] = Clamp255(values[i] + (FRows[i][0][FPosition] + FDivisor / 2) / FDivisor);
    const int d = StepDirection;
    const uint8_t index =
        TDitherEngine::MapPixel(uint8_t(corrected[0]), uint8_t(corrected[1]), uint8_t(corrected[2]), R, G, B);
    const uint8_t chosen[3] = {R, G, B};
    for (int i = 0; i < 3; ++i) {
        const int error = corrected[i] - chosen[i];
        if (error == 0)
            continue;
        // Four pointers set the limit on the number of error rows a kernel can use.
        int* rows[4] = {};
        for (size_t r = 0; r < FRows[i].size(); ++r)
            rows[r] = FRows[i][r].data();
        SpreadError(rows, FPosition, d, error);
    }
    FPosition += d;
    return index;
}

// Clears the used row and rotates it to the end, so row 1 becomes the current one and the cleared
// row collects errors for the furthest line. Rows are reused rather than reallocated.
void TErrorRowsDitherer::AdvanceRow()
{
    for (auto& channel : FRows) {
        std::fill(channel[0].begin(), channel[0].end(), 0);
        std::rotate(channel.begin(), channel.begin() + 1, channel.end());
    }
    TDitherEngine::AdvanceRow();
    ResetPosition();
}

// The offsets are multiplied by d, so the kernel is mirrored on rows that run right to left. The
// weights total 12 + 20 + 10 = 42, the divisor that passes an error on whole.
void TStuckiDitherer::SpreadError(int** Rows, int p, int d, int e)
{
    Rows[0][p + d] += 8 * e;
    Rows[0][p + 2 * d] += 4 * e;
    const int w1[5] = {2, 4, 8, 4, 2}, w2[5] = {1, 2, 4, 2, 1};
    for (int k = -2; k <= 2; ++k) {
        Rows[1][p + k * d] += w1[k + 2] * e;
        Rows[2][p + k * d] += w2[k + 2] * e;
    }
}

// The weights total 8 + 17 + 7 = 32. The last row reaches only one cell to each side, but the
// other two still need two guard cells.
void TSierraDitherer::SpreadError(int** Rows, int p, int d, int e)
{
    Rows[0][p + d] += 5 * e;
    Rows[0][p + 2 * d] += 3 * e;
    const int w1[5] = {2, 4, 5, 4, 2};
    for (int k = -2; k <= 2; ++k)
        Rows[1][p + k * d] += w1[k + 2] * e;
    Rows[2][p - d] += 2 * e;
    Rows[2][p] += 3 * e;
    Rows[2][p + d] += 2 * e;
}

// The weights total 12 + 23 + 13 = 48, over two cells to each side and three rows.
void TJaJuNiDitherer::SpreadError(int** Rows, int p, int d, int e)
{
    Rows[0][p + d] += 7 * e;
    Rows[0][p + 2 * d] += 5 * e;
    const int w1[5] = {3, 5, 7, 5, 3}, w2[5] = {1, 3, 5, 3, 1};
    for (int k = -2; k <= 2; ++k) {
        Rows[1][p + k * d] += w1[k + 2] * e;
        Rows[2][p + k * d] += w2[k + 2] * e;
    }
}

// The weights total 32 + 84 + 50 + 34 = 200. This kernel needs four error rows and three guard
// cells on each side.
void TSteveArcheDitherer::SpreadError(int** Rows, int p, int d, int e)
{
    Rows[0][p + 2 * d] += 32 * e;
    Rows[1][p - 3 * d] += 12 * e;
    Rows[1][p - d] += 26 * e;
    Rows[1][p + d] += 30 * e;
    Rows[1][p + 3 * d] += 16 * e;
    Rows[2][p - 2 * d] += 12 * e;
    Rows[2][p] += 26 * e;
    Rows[2][p + 2 * d] += 12 * e;
    Rows[3][p - 3 * d] += 5 * e;
    Rows[3][p - d] += 12 * e;
    Rows[3][p + d] += 12 * e;
    Rows[3][p + 3 * d] += 5 * e;
}

// The weights total 12 + 20 = 32, and only the current and next rows receive error.
void TBurkesDitherer::SpreadError(int** Rows, int p, int d, int e)
{
    Rows[0][p + d] += 8 * e;
    Rows[0][p + 2 * d] += 4 * e;
    const int w1[5] = {2, 4, 8, 4, 2};
    for (int k = -2; k <= 2; ++k)
        Rows[1][p + k * d] += w1[k + 2] * e;
}

// The ditherer keeps using Lookup without taking it over, so the caller must keep the lookup alive
// for as long as the ditherer. A kind outside the list raises an error.
std::unique_ptr<TDitherEngine> NewDitherer(TDiffusionKind Kind, int Width, TColorLookup* Lookup)
{
    switch (Kind) {
    case dkNone: return std::make_unique<TDitherEngine>(Width, Lookup);
    case dkFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case dkStucki: return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case dkSierra: return std::make_unique<TSierraDitherer>(Width, Lookup);
    case dkJarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case dkStevensonArce: return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case dkBurkes: return std::make_unique<TBurkesDitherer>(Width, Lookup);
    }
    RaiseGIFError(QStringLiteral("Unsupported dithering method"));
}

// ---- Octree quantizer --------------------------------------------------------------------------------

TColorQuantizer::TColorQuantizer(int MaxLeaves, int LeafDepth)
    : FMaxLeaves(std::max(MaxLeaves, 1)), FLeafDepth(std::clamp(LeafDepth, 1, 8))
{
}

// Walks down from Node, creating missing nodes, until it meets a leaf, and adds the colour to that
// leaf's sums. A leaf may lie above FLeafDepth when MergeDeepestNode has folded its children, and
// then later colours stop there too.
void TColorQuantizer::InsertColor(std::unique_ptr<TOctreeNode>& Node, uint8_t Red, uint8_t Green, uint8_t Blue,
                                  int Level)
{
    std::unique_ptr<TOctreeNode>* at = &Node;
    for (;; ++Level) {
        TOctreeNode* node = at->get();
        if (!node) {
            *at = std::make_unique<TOctreeNode>();
            node = at->get();
            node->Leaf = Level == FLeafDepth;
            if (node->Leaf) {
                ++FLeaves;
            } else {
                // Inner nodes are chained per level, newest first, for MergeDeepestNode. The chain
                // holds plain pointers; ownership stays with the parent's Child slot.
                node->NextReducible = FReducibleLists[Level];
                FReducibleLists[Level] = node;
            }
        }
        if (node->Leaf) {
            ++node->Pixels;
            node->SumRed += Red;
            node->SumGreen += Green;
            node->SumBlue += Blue;
            return;
        }
        // Takes one bit per channel, highest first, to pick a child. At level 0 the colour (255,
        // 0, 128) gives bits 1, 0, 1 and so child 5.
        const int m = 0x80 >> Level, s = 7 - Level;
        at = &node->Child[((Red & m) >> s) << 2 | ((Green & m) >> s) << 1 | (Blue & m) >> s];
    }
}

// Folds the children of one inner node into it and makes it a leaf. Returns false when no inner
// node is left.
bool TColorQuantizer::MergeDeepestNode()
{
    // The deepest non-empty level is chosen so that the children are all leaves. An inner child
    // would sit in a deeper list, and deleting it would leave a dangling pointer there.
    int level = FLeafDepth - 1;
    while (level > 0 && !FReducibleLists[level])
        --level;
    TOctreeNode* node = FReducibleLists[level];
    if (!node)
        return false;
    FReducibleLists[level] = node->NextReducible;
    int children = 0;
    for (auto& child : node->Child) {
        if (!child)
            continue;
        node->SumRed += child->SumRed;
        node->SumGreen += child->SumGreen;
        node->SumBlue += child->SumBlue;
        node->Pixels += child->Pixels;
        child.reset();
        ++children;
    }
    node->Leaf = true;
    // The node itself becomes a leaf, so three children lower the count by two, while a single
    // child leaves it unchanged. AddColor therefore merges in a loop.
    FLeaves -= children - 1;
    return true;
}

// Merging right after the insert keeps the tree within the leaf limit while the image is still
// being read, so memory does not grow with the number of distinct colours.
void TColorQuantizer::AddColor(uint8_t Red, uint8_t Green, uint8_t Blue)
{
    InsertColor(FRoot, Red, Green, Blue, 0);
    while (FLeaves > FMaxLeaves && MergeDeepestNode()) {
    }
}

// Steps three bytes per pixel with blue first, so the reader must have been opened as pf24bit.
void TColorQuantizer::AddBitmap(TDIBReader& Reader)
{
    const int width = Reader.Target->Width(), height = Reader.Target->Height();
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = Reader.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3)
            AddColor(p[2], p[1], p[0]);
    }
}

// Visits the children in index order and emits one averaged colour per leaf. Averages are cut
// down, so a sum of 23 over 2 pixels gives 11. A quantizer that received no colours returns an
// empty table.
std::vector<TRgbQuad> TColorQuantizer::FillColorTable() const
{
    std::vector<TRgbQuad> table;
    const auto walk = [&](const auto& self, const TOctreeNode* node) -> void {
        if (!node)
            return;
        if (node->Leaf) {
            if (node->Pixels == 0)
                table.push_back({});
            else
                table.push_back({uint8_t(node->SumBlue / node->Pixels), uint8_t(node->SumGreen / node->Pixels),
                                 uint8_t(node->SumRed / node->Pixels), 0});
            return;
        }
        for (const auto& child : node->Child)
            self(self, child.get());
    };
    walk(walk, FRoot.get());
    return table;
}

TMaxLogPalette BuildOctreePalette(TDIBReader& Reader, int Colors, int ColorBits, bool KeepSystemColors)
{
    TMaxLogPalette palette = NewPalette(KeepSystemColors ? 256 : std::clamp(Colors, 1, 256));
    int start = 0;
    if (KeepSystemColors) {
        PutSystemColors(palette);
        // With 10 system colours at each end, 256 - 20 = 236 slots remain, starting at 10. The
        // caller's Colors value is not used in this case.
        Colors = 236;
        start = 10;
    }
    TColorQuantizer quantizer(Colors, ColorBits);
    quantizer.AddBitmap(Reader);
    const std::vector<TRgbQuad> table = quantizer.FillColorTable();
    // An image with few colours yields a shorter table, yet palNumEntries keeps the count set
    // above.
    for (int i = 0; i < Colors && i < int(table.size()) && start + i < 256; ++i)
        SetEntry(palette, start + i, table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0);
    return palette;
}

TMaxLogPalette BuildOctreePaletteForBitmap(TBitmap& Bitmap, int Colors, int ColorBits, bool KeepSystemColors)
{
    // Opening the reader converts the caller's bitmap itself to 24 bits.
    TDIBReader reader(Bitmap, pf24bit);
    return BuildOctreePalette(reader, Colors, ColorBits, KeepSystemColors);
}

// ---- Stock palettes ----------------------------------------------------------------------------------

const TMaxLogPalette& SystemDefaultPalette()
{
    // Built on the first call and shared afterwards. The 20 colours are packed at 0 to 19 here,
    // unlike the split layout of PutSystemColors.
    static const TMaxLogPalette palette = [] {
        TMaxLogPalette p = NewPalette(20);
        for (int i = 0; i < 20; ++i)
            SetEntry(p, i, CSystemColors[i][0], CSystemColors[i][1], CSystemColors[i][2], 0);
        return p;
    }();
    return palette;
}

TMaxLogPalette MakeWebPalette()
{
    // TNetscapeColorLookup computes the same r * 36 + g * 6 + b index, so the two must change
    // together.
    TMaxLogPalette p = NewPalette(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                SetEntry(p, r * 36 + g * 6 + b, r * 51, g * 51, b * 51, 0);
    return p;
}

TMaxLogPalette MakeGray256Palette()
{
    TMaxLogPalette p = NewPalette(256);
    for (int i = 0; i < 256; ++i)
        SetEntry(p, i, i, i, i, CNoCollapse);
    return p;
}

TMaxLogPalette MakeBlackWhitePalette()
{
    TMaxLogPalette p = NewPalette(2);
    SetEntry(p, 0, 0, 0, 0, CNoCollapse);
    SetEntry(p, 1, 255, 255, 255, CNoCollapse);
    return p;
}

TMaxLogPalette MakeSystemGray4Palette()
{
    TMaxLogPalette p = NewPalette(4);
    const int grays[4] = {0, 128, 192, 255};
    for (int i = 0; i < 4; ++i)
        SetEntry(p, i, grays[i], grays[i], grays[i], CNoCollapse);
    return p;
}

TMaxLogPalette MakeHalftonePalette()
{
    TMaxLogPalette p = NewPalette(256);
    PutSystemColors(p);
    // The colour cube takes slots 10 to 225 and the greys 226 to 245, so together with the system
    // colours all 256 are filled. For i = 100 the steps are 2, 4, 4, giving (102, 204, 204).
    for (int i = 0; i < 216; ++i)
        SetEntry(p, 10 + i, i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51, 0);
    for (int i = 0; i < 20; ++i) {
        // Dividing by 21 gives greys from 12 to 242, leaving out black and white, which the system
        // colours already supply.
        const int gray = (i + 1) * 255 / 21;
        SetEntry(p, 226 + i, gray, gray, gray, 0);
    }
    return p;
}

// ---- ReduceBitmapColors ------------------------------------------------------------------------------

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& Bitmap, TPaletteReduction Reduction, TDiffusionKind Diffusion,
                                            int ReductionBits, const TMaxLogPalette* CustomPalette)
{
    if (Reduction > prCustomPalette)
        RaiseGIFError(QStringLiteral("Unsupported color reduction method"));
    if (Diffusion > dkBurkes)
        RaiseGIFError(QStringLiteral("Unsupported dithering method"));
    auto result = std::make_unique<TBitmap>();
    if (Reduction == prKeepTrueColor) {
        result->Assign(&Bitmap);
        result->SetPixelFormat(pf24bit);
        return result;
    }
    // From here on the caller's bitmap is in 24-bit format, which the three-byte pixel steps below
    // depend on.
    TDIBReader reader(Bitmap, pf24bit);
    TMaxLogPalette palette;
    std::unique_ptr<TColorLookup> lookup;
    switch (Reduction) {
    case prSystem20: palette = SystemDefaultPalette(); break;
    case prHalftone256: palette = MakeHalftonePalette(); break;
    case prSystemGray4: palette = MakeSystemGray4Palette(); break;
    case prBlackWhite: palette = MakeBlackWhitePalette(); lookup = std::make_unique<TMonochromeLookup>(); break;
    case prGray256: palette = MakeGray256Palette(); lookup = std::make_unique<TGrayScaleLookup>(); break;
    case prWeb216: palette = MakeWebPalette(); lookup = std::make_unique<TNetscapeColorLookup>(); break;
    case prOptimized:
        // ReductionBits sets the number of colours, not the tree depth: 4 gives 16 colours, and
        // values outside 0 to 8 are clamped.
        palette = BuildOctreePalette(reader, 1 << std::clamp(ReductionBits, 0, 8), 8, false);
        break;
    case prOptimizedSystem: palette = BuildOctreePaletteForBitmap(Bitmap, 256, 8, true); break;
    case prCustomPalette:
        if (CustomPalette)
            palette = *CustomPalette;
        break;
    default: break;
    }
    // Palettes without an arithmetic lookup get the searching one.
    if (!lookup)
        lookup = std::make_unique<TFastColorLookup>(&palette);
    // Catches, for example, a custom palette with no entries, for which no index would be valid.
    if (lookup->ColorCount == 0)
        RaiseGIFError(QStringLiteral("No colors to reduce to"));
    const std::unique_ptr<TDitherEngine> ditherer = NewDitherer(Diffusion, Bitmap.Width(), lookup.get());
    // The writer keeps only the palette's address and reads it at the first ScanLine, so palette
    // must stay alive and unchanged until then.
    TDIBWriter writer(*result, pf8bit, Bitmap.Width(), Bitmap.Height(), &palette);
    uint8_t r, g, b;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t* source = reader.ScanLine(y);
        uint8_t* target = writer.ScanLine(y);
        while (ditherer->CurrentColumn >= 0 && ditherer->CurrentColumn < ditherer->RowWidth) {
            // MapPixel moves CurrentColumn, so the column is saved first for use as the target
            // index.
            const int x = ditherer->CurrentColumn;
            const uint8_t* p = source + 3 * x;
            target[x] = ditherer->MapPixel(p[2], p[1], p[0], r, g, b);
        }
        // Without this the column would stay outside the row and the loop above would skip the
        // remaining rows.
        ditherer->AdvanceRow();
    }
    return result;
}

}  // namespace brs
