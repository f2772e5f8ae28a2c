// The image library's bitmap: TDibGraphic holds every image the program reads, transforms or writes, in
// one of six pixel formats with palette, resolution, frames, pixel access and a QPainter canvas. Also the
// palette records and their defaults, the colour-to-palette-index converter, and the registry that maps
// file extensions to the TDibGraphic subclass reading and writing that format.
//
// Pixel memory. One block of ScanLineSize() x Height() bytes; every row is padded to 32 bits:
//   ScanLineSize = ((Width x bits per pixel + 31) div 32) x 4.
// Within a row, pixel x of ifBlackWhite is bit 7 - (x mod 8) of byte x div 8; of ifGray16/ifColor16 the
// high nibble (even x) or low nibble (odd x) of byte x div 2; of ifGray256/ifColor256 byte x; of
// ifTrueColor bytes 3x, 3x+1, 3x+2 holding blue, green, red.
// Rows are kept top-down: ScanLine(y) = Bits() + y x ScanLineSize, y = 0 being the top row. A device-
// independent bitmap (BMP files, packed DIBs) stores the same rows bottom-up; DibBits() and
// SetDibBits() convert between the two orders. Rows are top-down so that the canvas's QPainter paints
// straight into these bytes with Qt's own pixel rules: a flipped painter over bottom-up rows shifts
// every aliased line and point by one row.
//
// Canvas. Canvas() opens a TDibCanvas, a QPainter over the image:
//  - ifTrueColor: the painter paints on a QImage (Format_BGR888) over Bits() itself, so each drawing
//    call changes the bytes that ScanLine, GetRGB and every transform read, at once;
//  - palette formats: the painter paints on a true-colour copy; when the last open canvas of the graphic
//    closes, every pixel whose colour the drawing changed gets the nearest palette index (the same
//    mapping as SetRGB). Pixels left alone keep their index. Don't write pixels directly while a canvas
//    of a palette image is open.
// NewImage, Assign and Clear end an open canvas (its painter becomes inactive).
//
// Format classes derive from TDibGraphic, declare BRS_CLASS/BRS_PUBLISHED (so the registry and multi-page
// loading can create them by class), override SingleLoadFromStream and SaveToStream (and IsValidStream,
// GetImageCount, AppendToStream for their format), build the image with NewImage and report progress with
// TProgressReporter (Sender = the graphic, event = OnProgress).
#pragma once

#include "EnMisc.h"
#include "Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brs {

// A colour as four bytes blue, green, red, filler; as a 32-bit number red is bits 16-23, green 8-15,
// blue 0-7. Colours read by the library carry Filler 0; the library writes only the three colour bytes.
struct TRgb {
    uint8_t Blue = 0, Green = 0, Red = 0, Filler = 0;
    constexpr uint32_t AsInteger() const
    {
        return uint32_t(Blue) | uint32_t(Green) << 8 | uint32_t(Red) << 16 | uint32_t(Filler) << 24;
    }
    static constexpr TRgb FromInteger(uint32_t v)
    {
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    bool operator==(const TRgb&) const = default;
};
static_assert(sizeof(TRgb) == 4);

constexpr TRgb MakeRgb(uint8_t Red, uint8_t Green, uint8_t Blue) { return {Blue, Green, Red, 0}; }
inline constexpr TRgb CWhiteRgb = MakeRgb(255, 255, 255);
inline constexpr TRgb CBlackRgb = MakeRgb(0, 0, 0);

// The squared distance of two colours (sum of the squared channel differences).
constexpr int ColorDistance(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// A logical palette with room for 256 entries (version 0x300, entry count, entries red, green, blue,
// flags); palettes the library builds have flags 0.
struct TPaletteEntry {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};
struct TMaxLogPalette {
    uint16_t palVersion = 0;
    uint16_t palNumEntries = 0;
    TPaletteEntry palPalEntry[256] = {};
};
static_assert(sizeof(TMaxLogPalette) == 4 + 256 * 4);

// The header of a device-independent bitmap followed by its colour table (blue, green, red, reserved).
struct TBitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);
struct TRgbQuad {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
struct TBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    TRgbQuad bmiColors[256] = {};
};

// Where the transparent colour of a drawn graphic comes from.
BRS_ENUM(TTransparentPixelMode, tpTopLeft, tpTopRight, tpBottomLeft, tpBottomRight, tpUseTransparentColor)

// The default palettes (version 0x300; 2, 16, 256, 16 and 256 entries).
void SetBWPalette(TMaxLogPalette& Palette);
void SetGray16Palette(TMaxLogPalette& Palette);
void SetGray256Palette(TMaxLogPalette& Palette);
void SetColor16Palette(TMaxLogPalette& Palette);
void SetColor256Palette(TMaxLogPalette& Palette);
// The default palette of a palette format (built once); nil for ifTrueColor.
const TMaxLogPalette* DefaultPalette(TImageFormat ImageFormat);

// "Black and white", "16 shades of gray", ... "True color"; empty for other values.
QString ImageFormatStr(int ImageFormat);
// 1, 4, 8, 4, 8, 24; other values raise EVavuvuroError "Internal error: Invalid image format".
int GetBitDepth(int ImageFormat);
// Exchanges the first and third byte of every 3-byte group (Length div 3 groups): RGB rows <-> BGR rows.
void SwapRedBlue(uint8_t* Buffer, size_t Length);
// The resolution NewImage gives an image when it is asked for none: 96 x 96 dots per inch until the
// program sets it, once at start, from the screen (0 counts as 96). Every thread sees the same value.
void SetDefaultImageDpi(uint16_t XDpi, uint16_t YDpi);
uint16_t DefaultImageXDpi();
uint16_t DefaultImageYDpi();
// The display gamma the PNG reader uses; 2.0 at start.
extern double ScreenGamma;

// ---- Display: palette screens, transparency ---------------------------------------------------------------

class TDibGraphic;

// Whether the screen shows colours through a palette. No screen here has one: false unless forced (tests
// and scripts force it to exercise the display palette).
bool IsPaletteScreen();
void SetPaletteScreen(bool Value);
// The fixed 256-colour halftone palette: the 20 static colours of a palette screen, the 6 x 6 x 6 colour
// cube and grays, every entry a different colour.
const TMaxLogPalette& HalftonePalette();
// The colour Draw leaves transparent, by the graphic's TransparentPixel: one of its corner pixels or its
// TransparentColor; as a TColor (red in the low byte). Exception "Invalid TransparentPixel" for any
// other mode value.
TColor EffectiveTransparentColor(const TDibGraphic& Graphic);
// Stretches the source area (SourceX, SourceY, SourceWidth, SourceHeight) of Source onto the area (X, Y,
// Width, Height) of Dest, nearest pixel, leaving Dest unchanged where the source has TransparentColor.
void StretchBltTransparent(QPainter& Dest, int X, int Y, int Width, int Height, const QImage& Source, int SourceX,
                           int SourceY, int SourceWidth, int SourceHeight, TColor TransparentColor);

// ---- Interchange helpers ---------------------------------------------------------------------------------

// 1 -> ifBlackWhite, 4 -> ifColor16, 8 -> ifColor256, 24 -> ifTrueColor; other bit counts raise
// EVavuvuroError "Unsupported bit count".
TImageFormat BitCountToImageFormat(int BitCount);
// Whether every entry has red = green = blue (true for an empty palette).
bool IsGrayPalette(const TMaxLogPalette& Palette);
// The grey level each palette index of a grey image stands for, at Bits (4 or 8) bits a sample, for the
// formats that store grey levels rather than indices. Ramp: every index is its own level (the default grey
// palettes). Exact: every entry has a Bits-bit level (false for a 4-bit grey image off the 16-step ramp,
// which such a format can only keep as a palette). Indices past the palette's end stay as they are.
struct TGrayLevels {
    std::array<uint8_t, 256> Level{};
    bool Ramp = true, Exact = true;
    // Replaces the Bits-bit samples of Bytes bytes of a row by their levels.
    void MapRow(uint8_t* Row, size_t Bytes, int Bits) const;
};
TGrayLevels GrayLevelsOf(const TMaxLogPalette& Palette, int Bits);
// Writes a packed DIB as a BMP file (14-byte file header, then the DIB): the pixel offset counts the
// header, bit-field masks and colour table. The DIB is checked as AssignFromDIBHandle checks it
// (EVavuvuroError "Invalid HDIB"); nothing is written when it fails.
void DibHandleToBmpStream(const QByteArray& Dib, QIODevice& Stream);

// Maps colours to the nearest entry of a palette, with a 1020-slot cache keyed by the colour's 32-bit
// value. The palette is not copied: the converter always sees its owner's current entries (cached
// results stay as they were found).
class TRgbToPaletteConverter {
public:
    static constexpr int CacheSize = 1020;
    explicit TRgbToPaletteConverter(const TMaxLogPalette* Palette);
    // The index of the nearest entry by squared distance, the first of equally near ones; 0 for an
    // empty palette.
    uint16_t GetIndex(TRgb Color);
    uint32_t Hits() const { return FHits; }
    uint32_t Misses() const { return FMisses; }

private:
    struct TSlot {
        uint32_t Key = 0;
        int16_t Index = -1;
    };
    const TMaxLogPalette* FPalette;
    std::array<TSlot, CacheSize> FCache{};
    uint32_t FHits = 0, FMisses = 0;
};

class TDibGraphic;
class TQuantizeThread;
struct TDibCanvasState;

// An open canvas of a TDibGraphic (see the unit comment): use it as a QPainter pointer. Closing it (or its
// end of scope) finishes the drawing; the graphic's last open canvas maps palette images back.
class TDibCanvas {
public:
    TDibCanvas() = default;
    TDibCanvas(TDibCanvas&& Other) noexcept;
    TDibCanvas& operator=(TDibCanvas&& Other) noexcept;
    ~TDibCanvas();
    QPainter* operator->() const { return &Painter(); }
    QPainter& operator*() const { return Painter(); }
    // EVavuvuroError when the canvas was closed.
    QPainter& Painter() const;
    bool IsOpen() const;
    void Close();

private:
    friend class TDibGraphic;
    explicit TDibCanvas(std::shared_ptr<TDibCanvasState> State);
    std::shared_ptr<TDibCanvasState> FState;
};

// Supplies page Index (1-based) for SaveImagesToStream and says whether the caller frees it.
using TGetGraphicMethod = TEvent<TDibGraphic*(int Index, bool& FreeGraphic)>;

class TDibGraphic : public TGraphic {
    BRS_CLASS(TDibGraphic, TGraphic)
public:
    // Images may hold at most this many bytes of pixels (2 GiB - 1).
    static constexpr int64_t MaxImageBytes = 0x7FFFFFFF;

    TDibGraphic();
    ~TDibGraphic() override;

    // ---- The image ----------------------------------------------------------------------------------
    // Replaces the image by a new one with zeroed pixels. Palette nil takes the format's default palette;
    // a resolution of 0 takes the default one (SetDefaultImageDpi). Raises EVavuvuroError for a format above ifTrueColor, a width
    // or height below 1, or more than MaxImageBytes of pixels; Exception "Out of resources" when memory
    // runs out. Frames stay. A failing call leaves the graphic empty.
    virtual void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                          uint16_t XDpi, uint16_t YDpi);
    // NewImage for a reader that writes every pixel byte of every row itself before anyone sees the
    // image: a reused block keeps its old bytes instead of being cleared (only the padding at the end of
    // each row is cleared). Raw rows read straight into the image skip a pass over all of its memory.
    void NewImageToOverwrite(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                             uint16_t XDpi, uint16_t YDpi);
    // Releases the image: empty, width and height 0. Format, palette record, ScanLineSize, frames and
    // settings stay.
    void Clear();
    bool IsEmpty() const { return !FBits; }
    TImageFormat ImageFormat() const { return FImageFormat; }
    int ScanLineSize() const { return FScanLineSize; }
    uint8_t* Bits() { return FBits.get(); }
    const uint8_t* Bits() const { return FBits.get(); }
    // Row y (0 = top). No bounds are checked.
    uint8_t* ScanLine(int y) { return FBits.get() + int64_t(y) * FScanLineSize; }
    const uint8_t* ScanLine(int y) const { return FBits.get() + int64_t(y) * FScanLineSize; }
    // The pixels in DIB order (rows bottom-up, same row layout), and back (Height x ScanLineSize bytes,
    // fewer are ignored).
    QByteArray DibBits() const;
    void SetDibBits(const QByteArray& Dib);
    const TBitmapInfo& BitmapInfo() const { return FBitmapInfo; }

    // ---- Pixels (no bounds checks: 0 <= x < Width, 0 <= y < Height) -----------------------------------
    // True colour: the pixel's bytes; palette formats: the palette entry of its index. Filler 0.
    TRgb GetRGB(int x, int y) const;
    // True colour: the three bytes; palette formats: the nearest palette index.
    void SetRGB(int x, int y, TRgb Color);
    // The raw index (written modulo 256). EVavuvuroError "The image does not have a palette" for true colour.
    int GetPaletteIndex(int x, int y) const;
    void SetPaletteIndex(int x, int y, int Index);
    // Row y as colours (Width entries), as GetRGB reads them.
    void ReadRgbRow(int y, TRgb* Dest) const;
    // Every pixel set to Color (nothing when empty).
    void Fill(TRgb Color);

    // ---- Palette and resolution -------------------------------------------------------------------------
    TMaxLogPalette* Palette() { return &FPalette; }
    const TMaxLogPalette* Palette() const { return &FPalette; }
    TRgbToPaletteConverter* RgbToPaletteConverter() const { return FConverter.get(); }
    // The display palette as a colour table; for palette formats made from Palette() on first use.
    const QList<QRgb>& PaletteHandle();
    void SetPaletteHandle(const QList<QRgb>& Value) { FPaletteHandle = Value; }
    void DestroyOptimizedPalette() { SetPaletteHandle({}); }
    // Kept as pixels per metre in the header; read and written in whole dots per inch.
    int XDotsPerInch() const;
    int YDotsPerInch() const;
    void SetXDotsPerInch(uint16_t Value);
    void SetYDotsPerInch(uint16_t Value);

    // ---- Drawing ----------------------------------------------------------------------------------------
    // EVavuvuroError on an empty graphic.
    TDibCanvas Canvas();
    // Stretches the whole image into Rect (nearest pixel), then raises OnDrawn. With Transparent() the
    // pixels of EffectiveTransparentColor leave Canvas as it was. On a palette screen it starts
    // CreateOptimizedPalette first (a QPainter realises no palette, so the picture drawn is the same).
    void Draw(QPainter& Canvas, const QRect& Rect) override;
    // A true-colour copy (QImage::Format_RGB32); a null image when empty. EVavuvuroError when the copy
    // would exceed MaxImageBytes (a palette image's canvas draws on such a copy).
    QImage ToQImage() const;

    // ---- Frames -------------------------------------------------------------------------------------------
    // Frame n (1-based); EVavuvuroError "Frame %d does not exist" outside 1..FrameCount.
    TDibGraphic* Frames(int n) const;
    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    // Appends a frame; the graphic owns it from then on.
    void AddFrame(std::unique_ptr<TDibGraphic> Frame);
    void ClearFrames();
    int CurrentFrame() const { return FCurrentFrame; }
    // Copies frame n into the visible image (nothing when n is already current) and raises Changed.
    void SetCurrentFrame(int n);

    // ---- Loading settings -------------------------------------------------------------------------------
    int ImageToLoad() const { return FImageToLoad; }
    void SetImageToLoad(int Value) { FImageToLoad = Value; }
    bool MultiLoad() const { return FMultiLoad; }
    void SetMultiLoad(bool Value) { FMultiLoad = Value; }
    int ImageDelay() const { return FImageDelay; }
    void SetImageDelay(int Value) { FImageDelay = Value; }
    bool Animated() const { return FAnimated; }
    void SetAnimated(bool Value) { FAnimated = Value; }
    TTransparentPixelMode TransparentPixel() const { return FTransparentPixel; }
    void SetTransparentPixel(TTransparentPixelMode Value) { FTransparentPixel = Value; }
    TRgb TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TRgb Value) { FTransparentColor = Value; }

    // ---- Copying and streams ------------------------------------------------------------------------------
    // nil empties image and frames; a TDibGraphic (any format class) is copied with its frames (as plain
    // TDibGraphic frames); another TGraphic is drawn onto a new black true-colour image.
    void Assign(TPersistent* Source) override;
    // Dest a TDibGraphic: Dest.Assign(this); anything else: EVavuvuroError "Cannot assign a TDibGraphic to a %s".
    void AssignTo(TPersistent* Dest) override;
    // Moves Source's image (pixels, format, palette, resolution) into this graphic without copying the
    // pixels and leaves Source empty; frames and settings of both stay. Format classes load into a scratch
    // graphic and take its image only when the load succeeded.
    void TakeImage(TDibGraphic& Source);
    // ---- Interchange with platform bitmaps, packed DIBs and the clipboard --------------------------------
    // Replaces the image by a copy of a platform bitmap: 1, 4 and 8 bits keep their colour table as the
    // palette (ifBlackWhite, ifColor16, ifColor256), 24 bits are copied, 15, 16 and 32 bits become
    // ifTrueColor; the bitmap's resolution is kept (the default one when it has none). Frames stay.
    // EInvalidGraphic "Invalid bitmap" for an empty bitmap.
    void AssignFromBitmapHandle(const TBitmap& Bitmap);
    // Replaces the image by a copy of a packed DIB (40-byte or larger header, colour table, rows; the
    // caller keeps the bytes). Every size in the header is checked against the bytes present and the read
    // limits first; a short or inconsistent DIB raises EVavuvuroError "Invalid HDIB" and the image stays as
    // it was. 1, 4, 8 and 24 bits are copied (palettes of grays give ifGray16 and ifGray256, top-down rows
    // are turned, a 24-bit DIB's colour table is skipped); 16 and 32 bits (bit fields honoured) and RLE
    // data go through a BMP stream and TBitmap.
    void AssignFromDIBHandle(const QByteArray& Dib);
    // The image as a packed DIB: the 40-byte header, the palette's colour table and the rows bottom-up.
    // EVavuvuroError "Graphic is empty" for an empty graphic.
    QByteArray AsDibHandle() const;
    // CF_BITMAP (the clipboard's bitmap): AssignFromBitmapHandle; with IsPaletteScreen() the bitmap is
    // drawn onto a new true-colour image instead. Other formats and no data raise EInvalidGraphic "Unknown
    // clipboard format, %d".
    void LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette) override;
    // CF_BITMAP with a new bitmap of the image (1 bit for ifBlackWhite, else 32 bits as the screen's); no
    // palette. EVavuvuroError "CopyBitmap: CreateBitmap failed" for an empty graphic.
    void SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette) override;

    // ---- Display palette ------------------------------------------------------------------------------
    // On a palette screen (IsPaletteScreen) a true-colour image without a palette handle gets an optimized
    // 256-colour palette from a TQuantizeThread, started at most once in the graphic's life. The thread is
    // waited for before the image is cleared, replaced, reloaded or freed; its result and the Changed
    // notification reach the GUI thread as a queued call (directly when there is no application object).
    void CreateOptimizedPalette();
    // Whether a quantize thread was ever started for this graphic.
    bool QuantizeThreadStarted() const { return FQuantizeStarted; }
    // With MultiLoad every page becomes a frame (earlier frames are dropped) and frame 1 is shown;
    // otherwise page ImageToLoad is read. A failure leaves image, frames and settings as they were.
    void LoadFromStream(QIODevice& Stream) override;
    // Writes nothing here; format classes override it.
    void SaveToStream(QIODevice& Stream) override {}
    // Whether the stream starts with this format's signature (the position is kept). False here.
    virtual bool IsValidStream(QIODevice& Stream) { return false; }
    virtual int GetImageCount(QIODevice& Stream) { return 1; }
    // Reads page ImageToLoad (1-based). Nothing here.
    virtual void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) {}
    // Adds this image as a further page. Raises EVavuvuroError "The %s format does not support multiple
    // images" here.
    virtual void AppendToStream(QIODevice& Stream);
    // Appends to an existing file: the file is copied beside itself, appended to, and renamed back.
    void AppendToFile(const QString& FileName);
    // Page n from GetGraphic for n = 1..Count: the first saved, the others appended.
    virtual void SaveImagesToStream(QIODevice& Stream, int Count, const TGetGraphicMethod& GetGraphic);

    // Width and height change only through NewImage: both raise EVavuvuroError.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    TNotifyEvent OnDrawn;
    TVavuvuroProgressEvent OnProgress;

protected:
    bool GetEmpty() const override { return IsEmpty(); }
    // The settings a load may change, taken before it; the function puts them back after a failed load.
    // Here MultiLoad and the published properties the format classes add; a class that keeps more
    // settings extends it.
    virtual std::function<void()> KeepSettings();
    int GetWidth() const override { return FBitmapInfo.bmiHeader.biWidth; }
    int GetHeight() const override { return FBitmapInfo.bmiHeader.biHeight; }

private:
    friend class TDibCanvas;
    using TPixelReader = uint32_t (*)(const uint8_t* Row, int x);
    using TPixelWriter = void (*)(uint8_t* Row, int x, uint32_t Value);
    using TFreeBits = TPixelMemoryFree;

    void CopyImageFrom(const TDibGraphic& Source);
    void LoadPages(QIODevice& Stream);
    void SwapImage(TDibGraphic& Other);  // pixels, format, header and palette; frames and settings stay
    void CopyFramesFrom(const TDibGraphic& Source);
    void FillHeader(int Width, int Height, const TMaxLogPalette* Palette, uint16_t XDpi, uint16_t YDpi);
    void EndCanvas();     // closes an open canvas, mapping palette images back
    void StopQuantizeThread();  // waits for the quantize thread and drops what it has not delivered
    QImage DisplayImage() const;  // the pixels as Draw paints them
    // The pixels of Visible (a part of Rect) as Draw shows them with the image stretched into Rect, nearest
    // pixel; Transparent's colour fully transparent when given.
    QImage SampleForDisplay(const QRect& Rect, const QRect& Visible, const TRgb* Transparent) const;
    void AbandonCanvas(); // ends an open canvas without mapping (the image goes away)
    void MapCanvasBack(const QImage& Drawn);
    std::unique_ptr<TDibGraphic> NewOfSameClass() const;

    std::unique_ptr<uint8_t, TFreeBits> FBits;
    TImageFormat FImageFormat = ifBlackWhite;
    TBitmapInfo FBitmapInfo;
    TMaxLogPalette FPalette;
    int FScanLineSize = 0;
    QList<QRgb> FPaletteHandle;
    int FImageToLoad = 1;
    bool FMultiLoad = false;
    bool FNextImageUncleared = false;  // set by NewImageToOverwrite around NewImage
    std::vector<std::unique_ptr<TDibGraphic>> FFrames;
    int FImageDelay = 200;
    bool FAnimated = false;
    int FCurrentFrame = -1;
    TPixelReader FReader = nullptr;
    TPixelWriter FWriter = nullptr;
    std::unique_ptr<TRgbToPaletteConverter> FConverter;
    TTransparentPixelMode FTransparentPixel = tpBottomLeft;
    TRgb FTransparentColor = CWhiteRgb;
    std::shared_ptr<TDibCanvasState> FCanvas;
    bool FQuantizeStarted = false;
    std::unique_ptr<TQuantizeThread> FQuantizeThread;
};

// Computes the optimized display palette of one true-colour graphic on a thread of its own and hands it
// (palette record and handle) to the graphic with a Changed notification on the GUI thread. Created by
// CreateOptimizedPalette, owned by the graphic, which waits for it.
class TQuantizeThread {
public:
    explicit TQuantizeThread(TDibGraphic& Graphic);
    ~TQuantizeThread();  // WaitFor
    void Start();
    // Waits for the computation; a result not yet delivered is dropped.
    void WaitFor();

private:
    struct TDelivery;
    void Execute();
    TDibGraphic& FGraphic;
    std::shared_ptr<TDelivery> FDelivery;
    std::thread FThread;
};

// False unless both have the same width and height; then whether every pixel's red, green and blue agree.
bool GraphicsIdentical(const TDibGraphic& A, const TDibGraphic& B);

// ---- Format registry -------------------------------------------------------------------------------------

// Extensions (upper case, no dot) mapped to TDibGraphic classes in registration order; an extension
// registered twice keeps both entries and lookups find the first. Lookups are case-insensitive.
class TDibGraphicRegistry {
public:
    void Register(const QString& Extension, TClass GraphicClass);
    // The class for FileName's extension: "photo.JPG", "*.jpg", ".jpg" and "jpg" all look up "JPG"; the
    // extension starts at the last dot after the last "/"; a name without one is taken as an extension.
    TClass Find(const QString& FileName) const;
    // A new empty graphic of that class, made under the registry's lock; EVavuvuroError "Graphic files of
    // %s format are not supported or not registered" (with the extension as written) when none is known.
    std::unique_ptr<TDibGraphic> New(const QString& FileName) const;
    QStringList Extensions() const;
    void Clear();

private:
    struct TEntry {
        QString Extension;
        TClass GraphicClass;
    };
    std::vector<TEntry> FEntries;
    mutable std::mutex FLock;        // the list
    mutable std::mutex FCreateLock;  // serialises lookup and construction in New
};

// The program's registry, with the image library's own formats registered on first use.
TDibGraphicRegistry& DibGraphicRegistry();
// Back to the library's own formats only, in the program's registry and the picture class's list
// (tests that register formats of their own end with it).
void ResetDibGraphicRegistry();
// Registers with the picture class (TPicture::RegisterFileFormat) and appends to the program's registry.
void RegisterDibGraphicFormat(const QString& Extension, const QString& Description, TClass GraphicClass);
TClass FindDibGraphicClass(const QString& FileName);
std::unique_ptr<TDibGraphic> NewDibGraphic(const QString& FileName);

}  // namespace brs
