// The platform's graphic classes as the image library needs them: TGraphic (an image that loads, saves and
// draws itself on a QPainter), TPicture (holds one graphic and maps file extensions to graphic classes for
// loaders and file dialogs) and TBitmap (the platform bitmap: rows in the layout of a pixel format, read
// and written as BMP files). Saves go through the foundation's safe file writing.
//
// Contract of every image file format (each TGraphic class, above all the TDibGraphic format classes):
//  - Errors. Whatever is wrong with a file's data raises EImageFormatError or the format's own class under
//    it (EJPEG, EJpegError, EJpegCodecError, EPNGError, ETiffError, ...), each with its format's message.
//    A file that cannot be opened raises EFOpenError, one that cannot be written EFCreateError; a request
//    the format cannot meet (a compression the image format does not allow) raises EVavuvuroError.
//    Running out of memory stays std::bad_alloc: it is never turned into a format error or swallowed.
//  - Limits. Before taking memory for an image a reader checks it against ImageReadLimits(): MaxPixels
//    (width x height of one image or page), MaxBytes (the most working memory a codec may take for one
//    image besides the bitmap) and MaxLoadBytes (the budget of one load: every bitmap it makes, all
//    pages together, and the working memory its codec reports). An image over a limit raises
//    EImageFormatError. The limits are set once at start (tests and fuzz targets lower them) and read by
//    every thread.
//  - Claimed sizes. Before taking memory a reader checks the size its header claims against the bytes
//    the stream still holds (CheckImageData): exactly for raw data, and for packed data by the most the
//    format's coding can unpack from one byte. A file too short for its claim raises EImageFormatError;
//    a file that passes the check and ends early anyway loads what is there and says so (DataIncomplete).
//  - Streams. A reader reads from the stream's current position and a writer writes at it; neither
//    needs a file name. Files are replaced only through SaveToFile's safe write.
//  - Progress. OnProgress of the graphic, on the calling thread: 0 first, rows as they are done, 100 last.
//  - Threads. One graphic is used by one thread at a time; different graphics load and save on
//    different threads at once. A format's row loops use the shared pool of ParallelRows.
//  - A failed load leaves the graphic as it was before the call: its image, frames and settings (the
//    published properties of its format class) are put back. Only what describes the attempt itself
//    (warnings, DataIncomplete) describes the failed load.
#pragma once

#include "foundation/base/SysUtils.h"
#include "foundation/system/MemoryAccount.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/objects/TypInfo.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QPainter>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

// The image library's log.
Q_DECLARE_LOGGING_CATEGORY(lcImaging)

namespace brs {

// A picture operation on an unknown or unusable graphic.
class EInvalidGraphic : public Exception { using Exception::Exception; };

// The root of every format's errors about a file's data (see the contract above).
class EImageFormatError : public EInvalidGraphic { using EInvalidGraphic::EInvalidGraphic; };

// A size a file claims that its data cannot hold, or that is over the load's budget (see the contract
// above). No reader tries another way to read such a file.
class EImageSizeError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

// What readers accept before they take memory for an image (see the contract above).
struct TImageReadLimits {
    int64_t MaxPixels = int64_t(400) * 1000 * 1000;  // width x height of one image or page
    int64_t MaxBytes = int64_t(3) << 30;             // a codec's working memory for one image
    int64_t MaxLoadBytes = int64_t(4) << 30;         // everything one load takes, bitmaps included
};
TImageReadLimits ImageReadLimits();
void SetImageReadLimits(const TImageReadLimits& Limits);
// Whether an image of Width x Height is at least 1 x 1 and within MaxPixels; a reader raises its own
// error class when not.
bool WithinImageReadLimits(int64_t Width, int64_t Height);

// The bytes the stream holds after its position (what is available on a sequential device).
int64_t StreamBytesLeft(QIODevice& Stream);
// Checks the image data a header claims against the bytes present: ClaimedBytes of unpacked data need at
// least ClaimedBytes / Ratio bytes of file, Ratio being the most bytes the format's coding can unpack from
// one byte (1 for raw data, which must be there in full). Raises EImageSizeError "Image data missing: %1
// x %2 pixels claimed, %3 bytes present" otherwise.
void CheckImageData(int64_t Width, int64_t Height, int64_t ClaimedBytes, int64_t PresentBytes, int64_t Ratio = 1);

// The budget of one load (MaxLoadBytes). TDibGraphic::LoadFromStream opens one for each load on the
// loading thread (a nested load, such as a preview or a page inside another file, shares the outer one);
// TDibGraphic::NewImage charges every bitmap made while one is open, and a codec may charge its large
// working buffers. A charge over the budget raises EImageSizeError "Image too large: the load
// needs more than %1 MB".
class TImageLoadBudget {
public:
    TImageLoadBudget();
    ~TImageLoadBudget();
    TImageLoadBudget(const TImageLoadBudget&) = delete;
    TImageLoadBudget& operator=(const TImageLoadBudget&) = delete;

private:
    bool FOuter;
};
// Charges Bytes to the load open on this thread; nothing when none is open.
void ChargeImageLoad(int64_t Bytes);

class TBitmap;

// Clipboard formats of the graphic exchange: plain text (its bytes UTF-8), the platform bitmap, the packed
// device-independent bitmap and the palette; formats registered by name are numbered from 0xC000 (Clipbrd.h).
constexpr uint16_t CF_TEXT = 1;
constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_DIB = 8;
constexpr uint16_t CF_PALETTE = 9;

// The data of one clipboard format: CF_BITMAP carries a bitmap, every other format (CF_TEXT, CF_DIB,
// registered formats) a block of bytes. Data without either is no data.
struct TClipboardData {
    std::shared_ptr<const TBitmap> Bitmap;
    QByteArray Bytes;
    bool IsEmpty() const { return !Bitmap && Bytes.isEmpty(); }
};

// An image that knows its size, draws itself, and reads and writes its file format through a stream.
// Streams are QIODevices (files, buffers); a graphic reads from the device's current position.
class TGraphic : public TPersistent {
    BRS_CLASS(TGraphic, TPersistent)
public:
    TGraphic() = default;

    bool Empty() const { return GetEmpty(); }
    int Width() const { return GetWidth(); }
    int Height() const { return GetHeight(); }
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;

    // Draws the whole graphic stretched into Rect.
    virtual void Draw(QPainter& Canvas, const QRect& Rect) = 0;

    virtual void LoadFromStream(QIODevice& Stream) = 0;
    virtual void SaveToStream(QIODevice& Stream) = 0;
    // Opens the file and loads it (EFOpenError when it cannot be opened).
    virtual void LoadFromFile(const QString& FileName);
    // Saves into a temporary file beside FileName and renames it over FileName when complete, so a
    // failure leaves any existing file untouched (EFCreateError when it cannot be written).
    virtual void SaveToFile(const QString& FileName);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { if (Value != FTransparent) { FTransparent = Value; Changed(this); } }
    // Raises OnChange.
    virtual void Changed(TPersistent* Sender) { if (OnChange) OnChange(Sender); }
    // The pictures an animated graphic shows in turn; 1 for a still graphic.
    virtual int AnimationFrameCount() const { return 1; }

    // The clipboard protocol (the clipboard itself is in Clipbrd.h): a graphic reads itself from the data
    // of a clipboard format (with the clipboard's palette, empty when there is none) and tells the format,
    // data and palette it puts on the clipboard. Here both raise EInvalidGraphic "Unknown clipboard
    // format, %d".
    virtual void LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette);
    virtual void SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette);

    TNotifyEvent OnChange;

protected:
    virtual bool GetEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;

private:
    bool FTransparent = false;
};

// Holds one graphic. The class-wide format list maps extensions to graphic classes for loading by name and
// for file-dialog filters; for one extension the latest registration is the one used.
//
// In component streams a picture is the binary property "Data", written only while it holds a graphic: a
// short string with the graphic's class name, then for TBitmap and TJPEGImage (and their descendants) a
// 32-bit little-endian byte count and the BMP or JPEG file, for any other class the file's bytes to the end
// of the block. Reading knows the classes of the format list and TBitmap; a class it does not know, a count
// past the block or data the class cannot read leave the picture empty with a logged warning.
class TPicture : public TPersistent {
    BRS_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    ~TPicture() override;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // Holds a copy of Value (a new graphic of the same class assigned from it); nil empties the picture.
    void SetGraphic(TGraphic* Value);
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Creates a graphic of the class registered for the file's extension and loads the file into it. A
    // name that begins with "*" only creates the empty graphic. EInvalidGraphic "Unknown picture file
    // extension (.%s)" when no class is registered.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
    // The "Data" block of the graphic (empty without one), and the picture read from such a block: false,
    // with the picture emptied and a warning logged, when the block cannot be read.
    QByteArray GraphicData() const;
    bool SetGraphicData(const QByteArray& Data);

    // Extension without the dot, any case.
    static void RegisterFileFormat(const QString& Extension, const QString& Description, TClass GraphicClass);
    static void UnregisterGraphicClass(TClass GraphicClass);
    // Empties the format list (ResetDibGraphicRegistry fills it again with the library's formats).
    static void ClearFileFormats();
    static TClass FindGraphicClass(const QString& Extension);
    // Every registered extension once, upper case without the dot, in registration order.
    static QStringList FileExtensions();
    // A file-dialog filter over every registered format (or those of one class and its descendants):
    // "All (*.jpg *.png);;JPEG (*.jpg);;Portable Network Graphic (*.png)".
    static QString GraphicFilter(TClass GraphicClass = nullptr);

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// Pixel formats of a TBitmap: device (kept as 32 bits), 1, 4, 8, 15 (5-5-5), 16 (5-6-5), 24, 32 bits, custom
// (kept as 32 bits).
BRS_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom)
// Where a bitmap's transparent colour comes from: its lower-left pixel, or the colour set.
BRS_ENUM(TTransparentMode, tmAuto, tmFixed)

class TBitmap;

// An open canvas of a TBitmap: a QPainter over its pixels (over a true-colour copy for 1, 4 and 8 bits,
// mapped back to the nearest colours of the colour table when the canvas closes).
class TBitmapCanvas {
public:
    explicit TBitmapCanvas(TBitmap& Bitmap);
    TBitmapCanvas(TBitmapCanvas&&) = delete;
    ~TBitmapCanvas();
    QPainter* operator->() { return &FPainter; }
    QPainter& operator*() { return FPainter; }

private:
    TBitmap& FBitmap;
    QImage FTarget;
    bool FMapsBack;
    QPainter FPainter;
};

// The platform bitmap: rows top-down, each padded to 32 bits, in the layout of the pixel format (1, 4 and
// 8 bits index the colour table, most significant bits first; 15 and 16 bits little-endian words; 24 bits
// blue, green, red; 32 bits blue, green, red, unused), with a colour table, a resolution, a QPainter canvas
// and BMP streams read and written by Qt's BMP codec (1 to 32 bits, bit fields, V4 and V5 headers,
// top-down rows). A new bitmap is empty with pixel format pfDevice.
class TBitmap : public TGraphic {
    BRS_CLASS(TBitmap, TGraphic)
public:
    TBitmap() = default;

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (to 1, 4 and 8 bits through the nearest colour of the colour
    // table, which becomes the default black-and-white, 16- or 256-colour table when it has too few entries).
    void SetPixelFormat(TPixelFormat Value);
    void SetWidth(int Value) override { SetSize(Value, Height()); }
    void SetHeight(int Value) override { SetSize(Width(), Value); }
    // Keeps the pixels where old and new size overlap; new pixels are 0.
    void SetSize(int Width, int Height);
    int BitsPerPixel() const;
    int BytesPerLine() const { return FBytesPerLine; }
    // Row y (0 = top). No bounds are checked.
    uint8_t* ScanLine(int y) { return reinterpret_cast<uint8_t*>(FPixels.data()) + int64_t(y) * FBytesPerLine; }
    const uint8_t* ScanLine(int y) const
    {
        return reinterpret_cast<const uint8_t*>(FPixels.data()) + int64_t(y) * FBytesPerLine;
    }
    const QList<QRgb>& ColorTable() const { return FColorTable; }
    void SetColorTable(const QList<QRgb>& Value) { FColorTable = Value; }
    int XPelsPerMeter() const { return FXPelsPerMeter; }
    int YPelsPerMeter() const { return FYPelsPerMeter; }
    void SetPelsPerMeter(int X, int Y) { FXPelsPerMeter = X; FYPelsPerMeter = Y; }

    // The pixels as a QImage sharing this bitmap's memory (valid until the size or format changes); for
    // 4 bits a converted 8-bit copy. A null image when empty.
    QImage Image() const;
    // The colour of pixel (x, y) as a QRgb (opaque).
    QRgb Pixel(int x, int y) const;

    // tmAuto: the colour of the lower-left pixel (clBlack when empty); tmFixed: the colour set. Setting a
    // colour makes the mode tmFixed.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value) { FTransparentColor = Value; FTransparentMode = tmFixed; }
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value) { FTransparentMode = Value; }

    // Stretches the bitmap into Rect; when Transparent, pixels of TransparentColor are left out.
    void Draw(QPainter& Canvas, const QRect& Rect) override;
    // Reads a BMP file at the stream's position. EInvalidGraphic "Bitmap image is not valid" when it
    // cannot be read or its header asks for more pixel data than the stream holds; the bitmap stays as it was.
    void LoadFromStream(QIODevice& Stream) override { LoadFromStream(Stream, CMaxPixels); }
    // The same, refusing (EInvalidGraphic "Image too large: %d x %d pixels") a header of more than MaxPixels.
    void LoadFromStream(QIODevice& Stream, int64_t MaxPixels);
    static constexpr int64_t CMaxPixels = int64_t(400) * 1000 * 1000;
    // Writes a BMP file through Qt's writer, which writes 1, 4, 8 and 24 bits (15, 16 and 32-bit bitmaps
    // as 24 bits). EInvalidGraphic "Bitmap image is empty" for an empty bitmap.
    void SaveToStream(QIODevice& Stream) override;
    // From a TBitmap: a copy; from another TGraphic: a 24-bit bitmap it is drawn on.
    void Assign(TPersistent* Source) override;
    // Takes a copy of Image's pixels: 1-bit images as pf1bit, other indexed images as pf8bit (both with
    // their colour table), images with an alpha channel as pf32bit, everything else as pf24bit; a null
    // image empties the bitmap.
    void AssignImage(const QImage& Image);
    // CF_BITMAP: a copy of the clipboard's bitmap; other formats raise EInvalidGraphic "Unknown clipboard
    // format, %d".
    void LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette) override;
    // CF_BITMAP with a copy of this bitmap; no palette.
    void SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette) override;

protected:
    bool GetEmpty() const override { return FWidth < 1 || FHeight < 1; }
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }

private:
    friend class TBitmapCanvas;
    // Takes a QImage of any format as the pixels of PixelFormat.
    void SetFromImage(const QImage& Image, TPixelFormat Format);
    // The pixels replaced by Pixels, made by Make once Bytes more are admitted to the thread's memory
    // account beside the pixels held (a refusal raises "Out of resources" and leaves the bitmap as it was).
    template <class Make>
    void ReplacePixels(int64_t Bytes, Make&& MakePixels);
    void ReleasePixels();

    TPixelFormat FPixelFormat = pfDevice;
    int FWidth = 0, FHeight = 0;
    int FBytesPerLine = 0;
    std::vector<uint32_t> FPixels;  // 32-bit words keep every row aligned
    TMemoryAccountCharge FPixelsCharge;   // FPixels' memory (a script's bitmaps count against its budget)
    QList<QRgb> FColorTable;
    int FXPelsPerMeter = 0, FYPelsPerMeter = 0;
    TColor FTransparentColor = clBlack;
    TTransparentMode FTransparentMode = tmAuto;
};

// A new graphic of a registered class (through its class factory), or nil when the class cannot be made.
std::unique_ptr<TGraphic> CreateGraphic(TClass GraphicClass);

}  // namespace brs
