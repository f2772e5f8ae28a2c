// GIF files as a tree of blocks (header with the logical screen and global colour map, frames with their
// extensions, local maps and pixels), read with warnings for what can be tolerated and written with the
// LZW or the run-length encoder; colour reduction of true-colour bitmaps to 8 bits for GIF frames, with
// colour lookups, error-diffusion ditherers, an octree quantizer and stock palettes.
// Errors are GIFException (under EImageFormatError); recoverable reading problems go to OnGIFWarning.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "imaging/core/Graphics.h"
#include "imaging/formats/jpeg/jpegex.h"

#include "foundation/objects/Classes.h"
#include "foundation/planning/ThreadTimer.h"

#include <QIODevice>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brs {

// ---- Support routines ----------------------------------------------------------------------------

// Every error of the GIF code.
class GIFException : public EImageFormatError { using EImageFormatError::EImageFormatError; };
// A system resource could not be had.
class EOutOfResources : public Exception { using Exception::Exception; };

[[noreturn]] void RaiseGIFError(const QString& Message);

// Returns a non-zero value unchanged; zero raises EOutOfResources "Out of system resources".
template <class T>
T CheckGDIResult(T Value)
{
    if (!Value) throw EOutOfResources(QStringLiteral("Out of system resources"));
    return Value;
}

// The bytes of a row of Width pixels padded to a multiple of Alignment bits (a power of two).
constexpr int AlignedRowBytes(int Width, int BitsPerPixel, int Alignment)
{
    return int(((int64_t(Width) * BitsPerPixel + Alignment - 1) & ~int64_t(Alignment - 1)) >> 3);
}
// 0 for no colours; otherwise the smallest n >= 1 with 2^n >= Colors.
int BitsForColorCount(int Colors);

void WriteStreamByte(QIODevice& Stream, uint8_t Value);
// One byte, or 0 when the stream has none left.
uint8_t ReadStreamByte(QIODevice& Stream);
// Reads Size bytes or raises "Premature end of data".
void ReadExact(QIODevice& Stream, void* Buffer, qint64 Size);
// Each string as data sub-blocks of at most 255 bytes, then one 0 byte. Texts are Windows-1252 bytes.
void WriteSubBlockStrings(QIODevice& Stream, const TStrings& Strings);
// Every sub-block up to a 0 byte (or the end of the data) as one string.
void ReadSubBlockStrings(QIODevice& Stream, TStrings& Strings);

TPixelFormat BitmapPixelFormat(const TBitmap& Bitmap);
void SetBitmapPixelFormat(TBitmap& Bitmap, TPixelFormat PixelFormat);

// Row access to a TBitmap in one pixel format.
class TDIB {
public:
    TDIB(TBitmap& Bitmap, TPixelFormat PixelFormat) : Target(&Bitmap), RowFormat(PixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    // Row Row counted from the top.
    virtual uint8_t* ScanLine(int Row) = 0;
    TBitmap* Target;
    TPixelFormat RowFormat;
};

// Reads the rows of a bitmap converted (in place) to the pixel format asked for.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& Bitmap, TPixelFormat PixelFormat);
    uint8_t* ScanLine(int Row) override { return Target->ScanLine(Row); }
};

// Makes a new 8- or 24-bit image of Width x Height in a bitmap: the first ScanLine gives the bitmap that
// size, pixel format and (at 8 bits) the palette's colours in a 256-entry colour table, and every row
// written through ScanLine is the bitmap's own. "Unsupported PixelFormat" for other formats, "Invalid
// image dimensions" for an empty size.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& Bitmap, TPixelFormat PixelFormat, int Width, int Height, const TMaxLogPalette* Palette);
    uint8_t* ScanLine(int Row) override;
    // The header and colour table of the image (filled by the first ScanLine).
    const TBitmapInfo& Info() const { return FInfo; }
    int InfoSize() const { return RowFormat == pf8bit ? 40 + 256 * 4 : 40; }

    int ImageWidth, ImageHeight;

private:
    void Allocate();
    const TMaxLogPalette* FSourcePalette;
    TBitmapInfo FInfo;
    bool FAllocated = false;
};

// ---- Colour reduction --------------------------------------------------------------------------

// The palette a reduction maps onto.
BRS_ENUM(TPaletteReduction, prKeepTrueColor, prSystem20, prHalftone256, prSystemGray4, prBlackWhite, prGray256,
         prWeb216, prOptimized, prOptimizedSystem, prCustomPalette)
// The error diffusion of a reduction.
BRS_ENUM(TDiffusionKind, dkNone, dkFloydSteinberg, dkStucki, dkSierra, dkJarvisJudiceNinke, dkStevensonArce,
         dkBurkes)

// Maps a colour onto a palette index, giving the palette colour chosen in R, G, B.
class TColorLookup {
public:
    virtual ~TColorLookup() = default;
    virtual uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) = 0;
    int ColorCount = 0;
};

// Nearest colour by the sum of channel differences (lowest index on ties), remembered per 5-bit key
// (red, green, blue shifted right by 3): the search runs once per key.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TMaxLogPalette* Palette);
    uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
    static int Key(uint8_t Red, uint8_t Green, uint8_t Blue) { return Red >> 3 | (Green >> 3) << 5 | (Blue >> 3) << 10; }

private:
    std::array<TPaletteEntry, 256> FPalette{};
    std::vector<uint16_t> FCells;
};

// The 216 colours of the web palette: each channel's step is (value + 3) div 51.
class TNetscapeColorLookup : public TColorLookup {
public:
    TNetscapeColorLookup() { ColorCount = 216; }
    uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// 256 grays: (77 red + 150 green + 29 blue) shr 8.
class TGrayScaleLookup : public TColorLookup {
public:
    TGrayScaleLookup() { ColorCount = 256; }
    uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// Black (0) or white (1): white when 77 red + 150 green + 29 blue is above 32512.
class TMonochromeLookup : public TColorLookup {
public:
    TMonochromeLookup() { ColorCount = 2; }
    uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// Walks rows serpentine (left to right first) and maps each pixel with the lookup; the base diffuses no
// error. A caller walks each row from CurrentColumn while 0 <= CurrentColumn < RowWidth, stepping its own
// positions by StepDirection, then calls AdvanceRow.
class TDitherEngine {
public:
    TDitherEngine(int Width, TColorLookup* Lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;
    virtual uint8_t MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);
    virtual void AdvanceRow();
    // Moves on one pixel without mapping it.
    virtual void SkipPixel() { StepColumn(); }
    void StepColumn() { CurrentColumn += StepDirection; }

    TColorLookup* ColorMap;
    int RowWidth;
    int StepDirection = 1;
    int CurrentColumn = 0;
};

// Floyd-Steinberg (7, 3, 5, 1 over 16) with running terms and one error array per channel.
class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int Width, TColorLookup* Lookup);
    uint8_t MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
    void AdvanceRow() override;
    void SkipPixel() override
    {
        StepColumn();
        FPosition += StepDirection;
    }

private:
    struct TChannel {
        std::vector<int> Errors;
        int Current = 0, Below = 0, BelowPrevious = 0;
    };
    void ResetPosition() { FPosition = StepDirection > 0 ? 0 : RowWidth + 1; }
    std::array<TChannel, 3> FChannels;
    int FPosition = 0;
};

// A kernel over rows of errors per channel: row 0 is the current row; column c is entry c + Guard. The
// error of a pixel is spread by SpreadError; the rows rotate at the end of a row.
class TErrorRowsDitherer : public TDitherEngine {
public:
    TErrorRowsDitherer(int Width, TColorLookup* Lookup, int Rows, int Guard, int Divisor);
    uint8_t MapPixel(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
    void AdvanceRow() override;

protected:
    // Adds Error x weight around Position (d = StepDirection) in the channel's rows.
    virtual void SpreadError(int** Rows, int Position, int d, int Error) = 0;

private:
    void ResetPosition() { FPosition = StepDirection > 0 ? FGuard : RowWidth - 1 + FGuard; }
    int FGuard, FDivisor;
    std::array<std::vector<std::vector<int>>, 3> FRows;  // per channel, per row
    int FPosition = 0;
};

// The kernels five pixels wide and three rows high.
class T5by3Ditherer : public TErrorRowsDitherer {
public:
    T5by3Ditherer(int Width, TColorLookup* Lookup, int Divisor) : TErrorRowsDitherer(Width, Lookup, 3, 2, Divisor) {}
};
class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 42) {}
protected:
    void SpreadError(int** Rows, int Position, int d, int Error) override;
};
class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 32) {}
protected:
    void SpreadError(int** Rows, int Position, int d, int Error) override;
};
class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 48) {}
protected:
    void SpreadError(int** Rows, int Position, int d, int Error) override;
};
class TSteveArcheDitherer : public TErrorRowsDitherer {
public:
    TSteveArcheDitherer(int Width, TColorLookup* Lookup) : TErrorRowsDitherer(Width, Lookup, 4, 3, 200) {}
protected:
    void SpreadError(int** Rows, int Position, int d, int Error) override;
};
class TBurkesDitherer : public TErrorRowsDitherer {
public:
    TBurkesDitherer(int Width, TColorLookup* Lookup) : TErrorRowsDitherer(Width, Lookup, 2, 2, 32) {}
protected:
    void SpreadError(int** Rows, int Position, int d, int Error) override;
};

// The ditherer of a diffusion kind over Lookup (not owned).
std::unique_ptr<TDitherEngine> NewDitherer(TDiffusionKind Kind, int Width, TColorLookup* Lookup);

// One node of the octree: a leaf sums the pixels that reached it.
struct TOctreeNode {
    bool Leaf = false;
    int Pixels = 0;
    int64_t SumRed = 0, SumGreen = 0, SumBlue = 0;
    TOctreeNode* NextReducible = nullptr;
    std::array<std::unique_ptr<TOctreeNode>, 8> Child;
};

// Octree quantizer: colours go down to LeafDepth; while there are more than MaxLeaves leaves the newest
// interior node of the deepest level is merged.
class TColorQuantizer {
public:
    TColorQuantizer(int MaxLeaves, int LeafDepth);
    void AddBitmap(TDIBReader& Reader);
    void AddColor(uint8_t Red, uint8_t Green, uint8_t Blue);
    // One entry per leaf, depth first over children 0 to 7: the mean colour of its pixels.
    std::vector<TRgbQuad> FillColorTable() const;
    int Leaves() const { return FLeaves; }

private:
    void InsertColor(std::unique_ptr<TOctreeNode>& Node, uint8_t Red, uint8_t Green, uint8_t Blue, int Level);
    // False when there is no interior node left to merge.
    bool MergeDeepestNode();
    std::unique_ptr<TOctreeNode> FRoot;
    int FLeaves = 0;
    std::array<TOctreeNode*, 8> FReducibleLists{};
    int FMaxLeaves, FLeafDepth;
};

// A palette of Colors entries from the octree of the image; with KeepSystemColors 236 quantized colours
// at entries 10-245 between the 20 colours of the default palette.
TMaxLogPalette BuildOctreePalette(TDIBReader& Reader, int Colors, int ColorBits, bool KeepSystemColors);
// The same over a bitmap (converted to 24 bits in place).
TMaxLogPalette BuildOctreePaletteForBitmap(TBitmap& Bitmap, int Colors, int ColorBits, bool KeepSystemColors);

// The system's 20 default colours (entries 0-9 and 10-19 of the default palette).
const TMaxLogPalette& SystemDefaultPalette();
TMaxLogPalette MakeWebPalette();
TMaxLogPalette MakeGray256Palette();
TMaxLogPalette MakeBlackWhitePalette();
TMaxLogPalette MakeSystemGray4Palette();
// The 256 colours drawings on a palette display use: the 20 default colours (entries 0-9 and 246-255),
// the 6 x 6 x 6 cube of the web palette (10-225) and 20 grays between black and white (226-245).
TMaxLogPalette MakeHalftonePalette();

// A new 8-bit bitmap of Bitmap's colours mapped onto the reduction's palette with the diffusion (a 24-bit
// copy for prKeepTrueColor). Bitmap becomes 24 bits per pixel. ReductionBits (0-8) sets the colours of
// prOptimized; CustomPalette is read for prCustomPalette only. A reduction, a diffusion or a palette that
// cannot be used raises GIFException.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& Bitmap, TPaletteReduction Reduction, TDiffusionKind Diffusion,
                                            int ReductionBits, const TMaxLogPalette* CustomPalette = nullptr);

// ---- The block tree ------------------------------------------------------------------------------

class TGIFImage;
class TGIFSubImage;
class TGIFHeader;

// Sender, severity (always 1) and message of a warning.
using TGIFWarning = TEvent<void(TPersistent* Sender, int Severity, const QString& Message)>;

// An ordered table of at most 256 RGB triples, flagged when sorted by use. Colours cross the interface as
// TColor values (red the low byte).
class TGIFColorMap : public TPersistent {
    BRS_CLASS(TGIFColorMap, TPersistent)
public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default;

    virtual void ReportWarning(int Severity, const QString& Message) = 0;
    // Histogram[i] = (use count, colour index) for each colour.
    virtual void CountUse(std::array<std::pair<int, int>, 256>& Histogram) = 0;
    virtual void RemapPixels(const std::array<uint8_t, 256>& Map) = 0;
    virtual bool SortByUse() = 0;
    virtual void ColorsChanged() = 0;

    void ClearColors();
    void EnsureCapacity(int Count);
    int AddColor(TColor Color);
    int AddUniqueColor(TColor Color);
    int FindColor(TColor Color) const;
    void DeleteColor(int Index);
    TColor ColorAt(int Index);
    int BitDepth() const { return BitsForColorCount(FCount); }
    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value) { FSorted = Value; }
    const uint8_t* Data() const { return FData.data(); }
    // The colours, then black up to Entries (2^BitDepth when 0); nothing for an empty map.
    void WriteTable(QIODevice& Stream, int Entries = 0) const;
    void ReadTable(QIODevice& Stream, int Count);
    void LoadFromPalette(const TMaxLogPalette* Palette);
    void LoadFromRGBQuads(const TRgbQuad* Quads, int Count);
    // The colour table of a paletted bitmap.
    void LoadFromDIBColorTable(const TBitmap& Bitmap);
    void LoadFromTriples(const uint8_t (*Triples)[3], int Count);
    // A palette of the colours; none for an empty map.
    std::unique_ptr<TMaxLogPalette> CreatePaletteHandle() const;
    void Assign(TPersistent* Source) override;

protected:
    // The reordering by use both kinds share.
    bool SortColorsByUse();

private:
    std::vector<uint8_t> FData;
    int FCount = 0, FCapacity = 0;
    bool FSorted = false;
};

// The header's map: used by every frame without local colours.
class TGIFGlobalColorMap : public TGIFColorMap {
    BRS_CLASS(TGIFGlobalColorMap, TGIFColorMap)
public:
    explicit TGIFGlobalColorMap(TGIFHeader* Header) : FHeader(Header) {}
    void ReportWarning(int Severity, const QString& Message) override;
    void CountUse(std::array<std::pair<int, int>, 256>& Histogram) override;
    void RemapPixels(const std::array<uint8_t, 256>& Map) override;
    bool SortByUse() override;
    void ColorsChanged() override;

private:
    TGIFHeader* FHeader;
};

// A frame's own map.
class TGIFLocalColorMap : public TGIFColorMap {
    BRS_CLASS(TGIFLocalColorMap, TGIFColorMap)
public:
    explicit TGIFLocalColorMap(TGIFSubImage* Frame) : FFrame(Frame) {}
    void ReportWarning(int Severity, const QString& Message) override;
    void CountUse(std::array<std::pair<int, int>, 256>& Histogram) override;
    void RemapPixels(const std::array<uint8_t, 256>& Map) override;
    bool SortByUse() override;
    void ColorsChanged() override;

private:
    TGIFSubImage* FFrame;
};

// The base of every block object: its owner image, the GIF version it needs, warnings and stream I/O.
class TGIFItem : public TPersistent {
    BRS_CLASS(TGIFItem, TPersistent)
public:
    explicit TGIFItem(TGIFImage* Image) : FImage(Image) {}
    // Leaves the list that holds it.
    ~TGIFItem() override;
    TGIFImage* Image() const { return FImage; }
    // 1 for "87a", 2 for "89a".
    virtual int RequiredVersion() const { return 1; }
    virtual void ReportWarning(int Severity, const QString& Message);
    virtual void SaveToStream(QIODevice& Stream) = 0;
    virtual void LoadFromStream(QIODevice& Stream) = 0;
    void SaveToNamedFile(const QString& FileName);
    void LoadFromNamedFile(const QString& FileName);

protected:
    TGIFImage* FImage;

private:
    friend class TGIFList;
    class TGIFList* FList = nullptr;  // the list that holds the item
};

// An owning ordered list of items. An item is in one list at most; clearing a list takes time in
// proportion to its items.
class TGIFList : public TPersistent {
    BRS_CLASS(TGIFList, TPersistent)
public:
    explicit TGIFList(TGIFImage* Image) : FImage(Image) {}
    ~TGIFList() override;
    TGIFImage* Image() const { return FImage; }
    int ItemCount() const { return int(FItems.size()); }
    TGIFItem* ItemAt(int Index) const;
    // Takes the item, out of the list that held it before.
    int AppendItem(TGIFItem* Item);
    void DeleteItem(int Index);
    // Takes the item out without freeing it (false when it is not in the list). The list is searched from
    // its end.
    bool RemoveItem(TGIFItem* Item);
    void ClearItems();
    virtual void ReportWarning(int Severity, const QString& Message);
    virtual void WriteItems(QIODevice& Stream);

protected:
    TGIFImage* FImage;
    std::vector<TGIFItem*> FItems;
};

// Signature, version, logical screen descriptor and global colour map.
class TGIFHeader : public TGIFItem {
    BRS_CLASS(TGIFHeader, TGIFItem)
public:
    explicit TGIFHeader(TGIFImage* Image);
    ~TGIFHeader() override;
    void Clear();
    void SaveToStream(QIODevice& Stream) override;
    void LoadFromStream(QIODevice& Stream) override;
    void Assign(TPersistent* Source) override;
    // Packed fields rebuilt from the colour maps (as written).
    void Prepare();

    TGIFGlobalColorMap* ColorMap() const { return FColorMap.get(); }
    uint16_t Width = 0, Height = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;

private:
    std::unique_ptr<TGIFGlobalColorMap> FColorMap;
};

class TGIFExtensionList;
class TGIFGraphicControlExtension;

// One frame: its extensions, image descriptor, local colour map and pixels (one colour index a byte,
// rows top to bottom).
class TGIFSubImage : public TGIFItem {
    BRS_CLASS(TGIFSubImage, TGIFItem)
public:
    explicit TGIFSubImage(TGIFImage* Image);
    ~TGIFSubImage() override;
    int RequiredVersion() const override;
    void SaveToStream(QIODevice& Stream) override;
    void LoadFromStream(QIODevice& Stream) override;
    // Frees the extensions, colours and pixels; the size becomes 0 x 0.
    void Clear();
    bool Empty() const { return FPixels.empty() || Width == 0 || Height == 0; }
    // The local map when it holds colours, else the global map when that does, else the local map.
    TGIFColorMap* UsedColorMap() const;
    TGIFLocalColorMap* ColorMap() const { return FColorMap.get(); }
    TGIFExtensionList* Extensions() const { return FExtensions.get(); }
    bool Interlaced() const { return PackedFields & 0x40; }
    void SetInterlaced(bool Value) { PackedFields = Value ? PackedFields | 0x40 : PackedFields & ~0x40; }
    // Width x Height bytes; resizing keeps nothing.
    std::vector<uint8_t>& PixelData() { return FPixels; }
    const std::vector<uint8_t>& PixelData() const { return FPixels; }
    // Sets the size and a zeroed pixel buffer of that size.
    void SetSize(int NewWidth, int NewHeight);
    // Drops the frame's palette (and a rendering made with another).
    void ResetFramePalette() { SetFramePalette(nullptr); }

    // ---- Rendering, placement, pixels and import
    // The frame rendered to an 8-bit bitmap with the frame palette (dithered to the web palette when the
    // image dithers), made on first use; nil for an empty frame.
    TBitmap* FrameBitmap();
    void SetBitmapPresent(bool Value);
    // Renders again when a mask is still to be made; whether the frame has a mask (a 1-bit bitmap, bit 1
    // = transparent pixel).
    bool MaskAvailable();
    const TBitmap* Mask() const { return FMask.get(); }
    // Frees the rendering and its mask (the mask is made again with the next rendering).
    void FreeBitmap();
    // The palette the frame renders with: its own, the web palette when the image dithers, the image's
    // palette when the frame has no colours, else one made from the local map.
    const TMaxLogPalette* FramePalette();
    void SetFramePalette(std::unique_ptr<TMaxLogPalette> Palette);
    // 1 left, 2 top, 3 width, 4 height.
    int Placement(int Which) const;
    void SetPlacementValue(int Which, int Value);
    // Moves and sizes the frame (new zeroed pixels when the size changes); a logical screen too small
    // for it grows, with warnings when it had a size.
    void SetPlacement(int NewLeft, int NewTop, int NewWidth, int NewHeight);
    QRect ScreenRect() const { return QRect(Left, Top, Width, Height); }
    // The frame's rectangle mapped from the logical screen onto Rect (MulDiv, rounding).
    QRect ScaledBounds(const QRect& Rect) const;
    // "Invalid pixel coordinates" outside the frame; "Image is empty" for a frame of no pixels.
    uint8_t PixelIndex(int x, int y);
    uint8_t* RowPixels(int y);
    void AllocatePixels();
    void ReleasePixels();
    // From another frame, a TBitmap (reduced with the image's settings above 8 bits; its transparent
    // colour becomes a transparent index), another graphic (drawn or assigned to a bitmap first) or a
    // picture.
    void Assign(TPersistent* Source) override;
    // Makes the pixels whose mask value is not 0 transparent, when the local map has room for one more
    // colour. Mask(x, y) is asked for every pixel.
    void AddMask(const std::function<bool(int x, int y)>& Masked);
    // Draws the frame stretched (or tiled in image-sized cells) into Rect, through its mask when
    // Transparent.
    void PaintFrame(QPainter& Canvas, const QRect& Rect, bool Tile, bool Transparent);

    // ---- Optimization
    // Whether the frame has a transparent colour index (its control extension's flag).
    bool Transparent() const { return HasTransparentIndex && ControlExtension; }
    // Makes the pixels that show the same colour as the frame underneath transparent.
    void MergeWithPrevious(TGIFSubImage* Previous);
    // Crops the frame to the box of its pixels that are not transparent; a frame of only transparent
    // pixels is cleared, or with KeepOnePixel keeps its top-left pixel (and its extensions).
    void CropTransparentBorder(bool KeepOnePixel = false);

protected:
    void AssignTo(TPersistent* Dest) override;

public:
    // The frame's pixels within the limits of one load ("Image is too large (%1 x %2 pixels)" when not).
    void CheckPixelLimits() const;
    // Pixels decoded from the stream at the code-size byte.
    void DecodePixels(QIODevice& Stream);
    // Writes the code-size byte, the data sub-blocks and the terminator.
    void CompressPixels(QIODevice& Stream);

    uint8_t Separator = 0x2C;
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t PackedFields = 0;
    TGIFGraphicControlExtension* ControlExtension = nullptr;  // not owned
    bool HasTransparentIndex = false;

private:
    std::unique_ptr<TGIFLocalColorMap> FColorMap;
    std::unique_ptr<TGIFExtensionList> FExtensions;
    std::vector<uint8_t> FPixels;
    std::unique_ptr<TMaxLogPalette> FFramePalette;
    std::unique_ptr<TBitmap> FBitmap, FMask;
    bool FMaskPending = true;

    void Render();
    void AssignBitmap(TBitmap& Source);
    void ImportRows(TBitmap& Bitmap);
    // The rendering with its mask as a picture with alpha (transparent where the mask is set).
    QImage MaskedImage();
    // A colour index for transparency: another frame's when both use the global map, else black added.
    int AllocateTransparentIndex();
};

// The trailer byte ";".
class TGIFTrailer : public TGIFItem {
    BRS_CLASS(TGIFTrailer, TGIFItem)
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(QIODevice& Stream) override;
    void LoadFromStream(QIODevice& Stream) override;
};

// What an extension of a kind is: its label, how it is made, and how reading on refines it.
struct TGIFExtensionKind;

// The base of every extension: made for a frame, needs "89a".
class TGIFExtension : public TGIFItem {
    BRS_CLASS(TGIFExtension, TGIFItem)
public:
    explicit TGIFExtension(TGIFSubImage* Frame);
    ~TGIFExtension() override;
    int RequiredVersion() const override { return 2; }
    virtual uint8_t ExtensionLabel() const = 0;
    TGIFSubImage* ParentFrame() const { return FFrame; }
    void SaveToStream(QIODevice& Stream) override;
    void LoadFromStream(QIODevice& Stream) override;

protected:
    virtual void WriteBody(QIODevice& Stream) = 0;
    virtual void ReadBody(QIODevice& Stream) = 0;
    TGIFSubImage* FFrame;
};

// Label 0xF9: disposal, delay, user input and the transparent colour of the frame.
class TGIFGraphicControlExtension : public TGIFExtension {
    BRS_CLASS(TGIFGraphicControlExtension, TGIFExtension)
public:
    explicit TGIFGraphicControlExtension(TGIFSubImage* Frame);
    ~TGIFGraphicControlExtension() override;
    uint8_t ExtensionLabel() const override { return 0xF9; }
    bool TransparentColorFlag() const { return FBody[1] & 1; }
    void SetTransparentColorFlag(bool Value);
    bool UserInputFlag() const { return FBody[1] & 2; }
    int DisposalMethod() const { return (FBody[1] >> 2) & 7; }
    void SetDisposalMethod(int Value) { FBody[1] = uint8_t((FBody[1] & ~0x1C) | (Value & 7) << 2); }
    uint16_t DelayTime() const { return uint16_t(FBody[2] | FBody[3] << 8); }
    void SetDelayTime(uint16_t Value) { FBody[2] = uint8_t(Value); FBody[3] = uint8_t(Value >> 8); }
    uint8_t TransparentIndex() const { return FBody[4]; }
    // An index not below the active map's count (when it holds colours) warns "Invalid color index" and
    // stores 0.
    void SetTransparentIndex(int Value);
    // Stores the index as it is (the colour maps' reordering moves it along with the pixels).
    void StoreTransparentIndex(uint8_t Value) { FBody[4] = Value; }
    TColor TransparentRGB() const;
    const std::array<uint8_t, 6>& Body() const { return FBody; }

protected:
    void WriteBody(QIODevice& Stream) override;
    void ReadBody(QIODevice& Stream) override;

private:
    std::array<uint8_t, 6> FBody{4, 0, 0, 0, 0, 0};
};

// Label 0x01: a text grid and its lines.
class TGIFTextExtension : public TGIFExtension {
    BRS_CLASS(TGIFTextExtension, TGIFExtension)
public:
    explicit TGIFTextExtension(TGIFSubImage* Frame) : TGIFExtension(Frame) { Fields[0] = 12; }
    uint8_t ExtensionLabel() const override { return 0x01; }
    // Block size, grid left, top, width, height (2 bytes each), cell width and height, foreground and
    // background index, as in the file.
    std::array<uint8_t, 13> Fields{};
    TStringList TextLines;

protected:
    void WriteBody(QIODevice& Stream) override;
    void ReadBody(QIODevice& Stream) override;
};

// Label 0xFE: comment lines.
class TGIFCommentExtension : public TGIFExtension {
    BRS_CLASS(TGIFCommentExtension, TGIFExtension)
public:
    using TGIFExtension::TGIFExtension;
    uint8_t ExtensionLabel() const override { return 0xFE; }
    TStringList CommentLines;

protected:
    void WriteBody(QIODevice& Stream) override;
    void ReadBody(QIODevice& Stream) override;
};

// Label 0xFF: an 11-byte identifier (8 bytes of application, 3 of authentication) and the kind's data.
class TGIFApplicationExtension : public TGIFExtension {
    BRS_CLASS(TGIFApplicationExtension, TGIFExtension)
public:
    using TGIFExtension::TGIFExtension;
    uint8_t ExtensionLabel() const override { return 0xFF; }
    std::array<uint8_t, 11> AppIdentifier{};

protected:
    void WriteBody(QIODevice& Stream) override;
    void ReadBody(QIODevice& Stream) override;
    // The base has no data of its own: reading raises "Unsupported Application Extension block size".
    virtual void WriteAppData(QIODevice& Stream);
    virtual void ReadAppData(QIODevice& Stream);
};

// One raw data sub-block.
struct TGIFBlock {
    QByteArray Data;  // 1 to 255 bytes
};

// Any application extension, kept as its data sub-blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
    BRS_CLASS(TGIFUnknownAppExtension, TGIFApplicationExtension)
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    std::vector<TGIFBlock> DataBlocks;

protected:
    void WriteAppData(QIODevice& Stream) override;
    void ReadAppData(QIODevice& Stream) override;
};

// The animation loop: "NETSCAPE2.0" (or "ANIMEXTS1.0" as read) with the loop count (0: for ever) and an
// optional buffer size.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
    BRS_CLASS(TGIFAppExtNSLoop, TGIFApplicationExtension)
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* Frame);
    uint16_t LoopCount = 0;
    uint32_t LoopBufferSize = 0;

protected:
    void WriteAppData(QIODevice& Stream) override;
    void ReadAppData(QIODevice& Stream) override;
};

// The frames of an image.
class TGIFImageList : public TGIFList {
    BRS_CLASS(TGIFImageList, TGIFList)
public:
    using TGIFList::TGIFList;
    TGIFSubImage* Frame(int Index) const { return static_cast<TGIFSubImage*>(ItemAt(Index)); }
    void WriteItems(QIODevice& Stream) override;
    void ReadItems(QIODevice& Stream);
};

// The extensions of one frame.
class TGIFExtensionList : public TGIFList {
    BRS_CLASS(TGIFExtensionList, TGIFList)
public:
    explicit TGIFExtensionList(TGIFSubImage* Frame) : TGIFList(Frame->Image()), FFrame(Frame) {}
    TGIFExtension* Extension(int Index) const { return static_cast<TGIFExtension*>(ItemAt(Index)); }
    void ReadItems(QIODevice& Stream);

private:
    TGIFSubImage* FFrame;
};

// ---- The graphic -------------------------------------------------------------------------------

// How an image is painted: bit values 0x0001 threaded ... 0x0400 auto-dither.
BRS_ENUM(TGIFPainterOption, gpoThreaded, gpoTransparent, gpoAnimate, gpoLoop, gpoLoopForever, gpoCheckCanvas,
         gpoDirect, gpoClearOnLoop, gpoTile, gpoDither, gpoAutoDither)
using TGIFPainterOptions = TSet<TGIFPainterOption>;

class TGIFPainter;

// A picture whose end the painters drawing into it can see (a guarded target): a threaded gpoDirect
// painter draws into the caller's picture after Draw has returned only when it is one of these, and stops
// touching it once it is destroyed (with gpoCheckCanvas the painter then ends).
class TGuardedImage : public QImage {
public:
    using QImage::QImage;
    TGuardedImage() = default;
    explicit TGuardedImage(const QImage& Image) : QImage(Image) {}
    // A copy shares the pixels but is a picture of its own, with its own guard.
    TGuardedImage(const TGuardedImage& Other) : QImage(Other) {}
    TGuardedImage& operator=(const TGuardedImage& Other)
    {
        QImage::operator=(Other);
        return *this;
    }
    // Expires when this picture is destroyed.
    std::weak_ptr<const void> Guard() const { return FAlive; }

private:
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};

// Option bits of TGIFImage::OptimizeFrames.
enum : int { foCropFrames = 1, foMergeFrames = 2, foCleanup = 4, foColorMaps = 8, foReduceColors = 16 };

// A GIF file: the header, the frames and the trailer.
class TGIFImage : public TGraphic {
    BRS_CLASS(TGIFImage, TGraphic)
public:
    TGIFImage();
    ~TGIFImage() override;

    TGIFHeader* Header() const { return FHeader.get(); }
    TGIFImageList* Images() const { return FImages.get(); }
    // Deletes every frame and the global colours; the screen becomes 0 x 0.
    virtual void ClearImage();
    // Any frame with left + width above the value raises "Image width too small for contained frames"
    // ("... height ..." for top + height). A new size frees the cached bitmap.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    void Draw(QPainter& Canvas, const QRect& Rect) override;
    // Stops every painter and frees the cached bitmap, then reads header, frames and trailer; warnings go to
    // OnGIFWarning. An error puts back the stream position and the frames as they were before the call,
    // and passes on.
    void LoadFromStream(QIODevice& Stream) override;
    // "Unsupported GIF version" for an image without frames.
    void SaveToStream(QIODevice& Stream) override;

    // 1 ("87a") unless a frame needs 2 ("89a"); 0 without frames.
    int GIFVersion() const;
    // The largest bit depth (and bit depth - 1) over the global and every local map.
    int MaxBitDepth() const;
    int MaxColorResolution() const;
    void ReportWarning(TPersistent* Sender, int Severity, const QString& Message);
    void Progress(TPersistent* Sender, TProgressStage Stage, uint8_t Percent, bool RedrawNow, const QString& Msg);
    // Drops the image palette made from the colours.
    void SetPalette(std::unique_ptr<TMaxLogPalette> Palette);
    // Counts memory a load takes (a frame's pixels, the blocks of the tree) against what one load may take
    // (ImageReadLimits().MaxBytes); false when it does not fit.
    bool ReserveReadMemory(int64_t Bytes);
    const TMaxLogPalette* ImagePalette() const { return FImagePalette.get(); }

    // ---- The graphic
    // The frame count of the animation (1 for a still or empty image).
    int AnimationFrameCount() const override;
    // Makes a frame from a graphic (or takes a frame as it is) and appends it; "Object type not supported
    // for operation" for anything else. The index of the frame.
    int AppendFrame(TPersistent* Source);
    // The whole image on a bitmap of the logical screen's size, made on first use; nil when empty.
    TBitmap* ImageBitmap();
    void FreeImageBitmap();
    bool HasTransparency() const;
    TColor ScreenBackgroundColor();
    TGIFGlobalColorMap* SharedColorMap() const { return FHeader->ColorMap(); }
    bool UsesDither() const;
    // The palette the image renders with: the cached bitmap's colours when it has a colour table, the
    // image palette, the web palette when
    // dithering, the first frame's when there are no global colours, else one of the global map.
    // "No global or local color table defined" when asked again while it is being found.
    const TMaxLogPalette* GetPalette();
    // From another GIF image (frames, extensions and maps; not the compression kind), else a new frame
    // made from the source.
    void Assign(TPersistent* Source) override;
    // Optimizes the frames under the option bits (foCropFrames ... foReduceColors).
    void OptimizeFrames(int Options, TPaletteReduction Reduction = prWeb216, int ReductionBits = 8,
                        TDiffusionKind Dither = dkNone);
    // Replaces every colour map by one global map sorted by use.
    void OptimizeColorMaps();
    // The clipboard: CF_BITMAP or the "GIF Image" format (the GIF file; with empty data the clipboard's
    // data of the format is read); any other format raises "Unsupported clipboard format".
    void LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette) override;
    // The first frame as the rendered image (CF_BITMAP) in the arguments, and the GIF file put on the
    // clipboard beside it under "GIF Image"; nothing for an empty image. "Failed to store GIF on clipboard"
    // when there is no clipboard.
    void SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette) override;
    // Whether the screen shows 8 bits per pixel or fewer (false: true-colour screens).
    static bool PaletteDisplay;

    // ---- Animation
    // Makes a painter of the image onto Target in Rect; nil for an empty image or rectangle. Target is a
    // picture the caller keeps alive while the painter runs, or a TGuardedImage, whose end the painter sees. A threaded painter is returned unstarted (Launch starts it on the GUI
    // thread's timer); an unthreaded one runs its whole animation at once and nil is returned. Slot, when
    // given, names the painter while it lives.
    TGIFPainter* CreatePainter(TGIFPainter** Slot, QImage* Target, TGIFPainterOptions Options, const QRect& Rect);
    // Stops the painter Draw started; stops every painter of the image.
    void StopDrawPainter();
    void StopPainting();
    TGIFPainter* ActivePainter() const { return FActivePainter; }
    const std::vector<TGIFPainter*>& Painters() const { return FPainters; }
    // The painters' clock (milliseconds) and sleep: the system's unless a test sets its own.
    static std::function<int64_t()> PainterClock;
    static std::function<void(int64_t Ms)> PainterSleep;
    TNotifyEvent OnAnimationStart, OnFramePaint, OnFramePainted, OnAnimationLoop, OnAnimationEnd;

    // 0: LZW, 1: run-length.
    uint8_t CompressionKind = 0;
    TGIFPainterOptions PaintOptions = TGIFPainterOptions::FromBits(0x060F);
    TPaletteReduction ReductionMethod = prWeb216;
    int ReductionBitCount = 8;
    TDiffusionKind DitherKind = dkNone;
    int SpeedPercent = 100;
    // Copied with the image; painters run on the GUI thread's timer, so it gives them no priority.
    TThreadPriority PainterPriority = tpNormal;
    TColor PaintBackground = clNone;
    // Set when a palette change made the renderings anew.
    bool PaletteModified = false;
    TGIFWarning OnGIFWarning;
    TProgressEvent OnProgress;

protected:
    void AssignTo(TPersistent* Dest) override;
    bool GetEmpty() const override { return FImages->ItemCount() == 0; }
    int GetWidth() const override { return FHeader->Width; }
    int GetHeight() const override { return FHeader->Height; }

private:
    std::unique_ptr<TGIFHeader> FHeader;
    std::unique_ptr<TGIFImageList> FImages;
    std::unique_ptr<TMaxLogPalette> FImagePalette;
    std::unique_ptr<TBitmap> FCachedBitmap;
    std::unique_ptr<TMaxLogPalette> FCachedBitmapPalette;  // the colours of a paletted cached bitmap
    std::unique_ptr<QImage> FCachedImage;  // what the animation painter shows, when one runs
    int64_t FReadMemory = 0;
    bool FInsidePalette = false;
    bool FInsideDraw = false;
    QPainter* FDrawCanvas = nullptr;  // the caller's canvas while Draw runs
    TGIFPainter* FActivePainter = nullptr;
    std::vector<TGIFPainter*> FPainters;
    friend class TGIFPainter;
};

// The clipboard format of GIF files, "GIF Image" (under the MIME type image/gif), registered on first use.
uint16_t GIFClipboardFormat();

// Shows the frames of an image one after another with their delays (12 ms a unit; 10 units without a
// control extension, 3 at least, 1000 at most unthreaded; scaled by the speed, half of an overrun taken
// off the next wait), disposal methods (4 to 7 as 1) and loop count, painting into a picture. Threaded,
// a timer of the GUI thread drives it (a wait already overrun paints at once; only speed 0 waits without
// limit), and an error ends its animation without leaving it; unthreaded, Run paints the whole animation
// with sleeps and passes an error on.
class TGIFPainter : public TPersistent {
public:
    TGIFPainter(TGIFImage* Image, TGIFPainterOptions Options, const QRect& Rect, QImage* Target,
                TGIFPainter** Slot = nullptr);
    ~TGIFPainter() override;
    // Starts a threaded painter.
    void Launch();
    // Ends the animation at once (a threaded painter finishes on the GUI thread's next turn).
    void Halt();
    bool Terminated() const { return FTerminated; }
    bool Threaded() const { return FOptions.Contains(gpoThreaded); }
    // The whole animation on the calling thread.
    void Run();
    int ActiveFrame() const { return FActiveFrame; }
    void SetActiveFrame(int Value) { FActiveFrame = Value; }
    bool Started() const { return FStarted; }
    // The waits of the animation so far, in milliseconds (for tests and diagnostics).
    const std::vector<int64_t>& Waits() const { return FWaits; }
    // The picture painted into; nil once a guarded one is gone.
    QImage* Target() const { return TargetAlive() ? FTarget : nullptr; }
    bool TargetAlive() const { return !FTargetGuarded || !FTargetGuard.expired(); }
    const QRect& Rect() const { return FRect; }
    TGIFImage* Image() const { return FImage; }

    TNotifyEvent OnAnimationStart, OnFramePaint, OnFramePainted, OnAnimationLoop, OnAnimationEnd;

private:
    void Start();
    // The wait before the active frame is painted, rendering it first; -1 without limit.
    int64_t NextWait();
    // Paints the active frame and moves on; false when the animation has ended.
    bool PaintAndAdvance();
    bool BeginPass();
    void Finish();
    // The end of a threaded painter's animation: finishes it and frees it on the GUI thread's next turn.
    void Release();
    // One frame of a threaded painter: paints it and waits for the next, or ends the animation.
    void Step();
    // Runs a threaded painter's work; an error ends the animation and is logged.
    void Guarded(const std::function<void()>& Body);
    void Fire(const TNotifyEvent& Event);
    void PaintFrameDirect();
    void PaintFrameBuffered();
    void ClearFrameArea(QImage& Surface);
    void Schedule(int64_t Ms);
    // Runs Paint with a painter on the target: the caller's canvas while Draw runs on it, else a new one.
    void WithTarget(const std::function<void(QPainter&)>& Paint);

    TGIFImage* FImage;
    TGIFPainterOptions FOptions;
    QRect FRect;
    QImage* FTarget;
    std::weak_ptr<const void> FTargetGuard;  // set for a TGuardedImage
    bool FTargetGuarded = false;
    TGIFPainter** FSlot;
    int FSpeed;
    QColor FBackground;
    std::unique_ptr<QImage> FBackup, FFrameBuffer, FBackgroundImage;
    int FActiveFrame = -1, FDisposal = 1, FPreviousDisposal = 1;
    int FLoopsLeft = 1, FLoopStart = 0, FDelay = 0;
    bool FLoopSeen = false, FStarted = false, FTerminated = false, FFinished = false, FPaintedInPass = false;
    int64_t FTimeMark = 0, FCarry = 0;
    std::vector<int64_t> FWaits;
    std::unique_ptr<class QTimer> FTimer;
};

}  // namespace brs
