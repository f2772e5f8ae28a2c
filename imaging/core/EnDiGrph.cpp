// TDibGraphic: image memory, pixel access, palette, resolution, frames, copying and stream loading.
#include "EnDiGrph.h"

#include "Clipbrd.h"
#include "imaging/formats/icon/EnIcoGr.h"

#include <QBuffer>
#include <algorithm>
#include <functional>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brs {

// KeepSettings counts the entries of this list and takes whatever follows them in a derived
// class's list as that class's own settings. An entry given no setter here, such as FrameCount,
// can be read but not written by name.
BRS_PUBLISHED(TDibGraphic,
    prop("ImageFormat", &Self::ImageFormat),
    prop("ScanLineSize", &Self::ScanLineSize),
    prop("XDotsPerInch", &Self::XDotsPerInch, &Self::SetXDotsPerInch),
    prop("YDotsPerInch", &Self::YDotsPerInch, &Self::SetYDotsPerInch),
    prop("ImageToLoad", &Self::ImageToLoad, &Self::SetImageToLoad),
    prop("MultiLoad", &Self::MultiLoad, &Self::SetMultiLoad),
    prop("ImageDelay", &Self::ImageDelay, &Self::SetImageDelay),
    prop("Animated", &Self::Animated, &Self::SetAnimated),
    prop("CurrentFrame", &Self::CurrentFrame, &Self::SetCurrentFrame),
    prop("FrameCount", &Self::FrameCount),
    prop("TransparentPixel", &Self::TransparentPixel, &Self::SetTransparentPixel),
    prop("OnDrawn", &Self::OnDrawn),
    prop("OnProgress", &Self::OnProgress))

namespace {

constexpr double InchesPerMetre = 39.3700787401575;

// ---- Pixel readers and writers, one pair per bit depth ------------------------------------------------

uint32_t Read1(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1U; }
void Write1(uint8_t* row, int x, uint32_t v)
{
    const uint8_t bit = uint8_t(0x80U >> (x & 7));
    // Any non-zero value sets the bit, so an index of 2 is stored as 1. The other seven pixels of
    // the byte are kept.
    row[x >> 3] = v > 0 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
}
uint32_t Read4(const uint8_t* row, int x) { return (x & 1) ? row[x >> 1] & 0x0FU : row[x >> 1] >> 4; }
void Write4(uint8_t* row, int x, uint32_t v)
{
    uint8_t& b = row[x >> 1];
    // Two pixels share the byte, so the neighbour's nibble is masked out and put back. With b =
    // 0xAB and v = 3, an even x gives 0x3B and an odd x gives 0xA3.
    b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
}
uint32_t Read8(const uint8_t* row, int x) { return row[x]; }
void Write8(uint8_t* row, int x, uint32_t v) { row[x] = uint8_t(v); }
uint32_t Read24(const uint8_t* row, int x)
{
    const uint8_t* p = row + 3 * int64_t(x);
    // The first byte, blue, lands in bits 0-7, which is the layout of TRgb::AsInteger, so GetRGB
    // and SetRGB pass the number on without reordering channels. Bytes 0, 0, 255 read as 0xFF0000,
    // pure red.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
void Write24(uint8_t* row, int x, uint32_t v)
{
    uint8_t* p = row + 3 * int64_t(x);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// Both values share one atomic word, so a single load yields a pair that was set together.
std::atomic<uint32_t> GDefaultDpi{96u << 16 | 96u};  // x in the high half, y in the low

// Rounding to whole pixels per metre loses at most half a unit, about 0.013 dpi, so a whole dpi
// value survives the round trip: 96 becomes 3779.53, stored as 3780, which reads back as 96.01 and
// rounds to 96.
int32_t DpiToPelsPerMetre(uint16_t dpi) { return static_cast<int32_t>(RoundHalfEven(dpi * InchesPerMetre)); }
int PelsPerMetreToDpi(int32_t ppm) { return static_cast<int>(RoundHalfEven(ppm / InchesPerMetre)); }

}  // namespace

void SetDefaultImageDpi(uint16_t XDpi, uint16_t YDpi)
{
    GDefaultDpi = uint32_t(XDpi > 0 ? XDpi : 96) << 16 | uint32_t(YDpi > 0 ? YDpi : 96);
}

uint16_t DefaultImageXDpi() { return uint16_t(GDefaultDpi.load() >> 16); }
uint16_t DefaultImageYDpi() { return uint16_t(GDefaultDpi.load()); }

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic()
{
    // Frames are graphics of their own and Clear leaves them alone, so they are released
    // separately. Clear then stops the quantize thread while the members it works on still exist.
    ClearFrames();
    Clear();
}

// ---- The image ------------------------------------------------------------------------------------------

void TDibGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                           uint16_t XDpi, uint16_t YDpi)
{
    // The old image goes first, so its memory is free before the new block is requested. Clear
    // leaves FPalette intact, which is why a caller's pointer to this graphic's own palette can
    // still be read below.
    Clear();
    try {
        // Raises for an invalid format, which also guards the reader and writer tables below
        // against an index outside their six entries.
        const int bitCount = GetBitDepth(ImageFormat);
        if (Width < 1 || Height < 1)
            throw EVavuvuroError(QStringLiteral("Invalid image size %1 x %2").arg(Width).arg(Height));
        // Rounds the row up to whole 32-bit units. Ten true-colour pixels need 240 bits: (240 +
        // 31) / 32 = 8 units, or 32 bytes, of which 30 hold pixels. The product is taken in 64
        // bits because Width * 24 overflows an int above 89,478,485 pixels.
        const int64_t scanLineSize = (int64_t(Width) * bitCount + 31) / 32 * 4;
        const int64_t imageBytes = scanLineSize * Height;
        // Height is at least 1 here, so passing this check also means that one row fits the int
        // FScanLineSize.
        if (imageBytes > MaxImageBytes)
            throw EVavuvuroError(QStringLiteral("The image of %1 x %2 pixels is too large").arg(Width).arg(Height));
        // Charged before the allocation, so a load that is refused here has not yet claimed the
        // pixel memory.
        ChargeImageLoad(imageBytes);
        // Format and row size must be set before FillHeader, which derives the bit count and
        // biSizeImage from them.
        FImageFormat = ImageFormat;
        FScanLineSize = static_cast<int>(scanLineSize);
        // A copy, since the caller may pass this graphic's own palette record.
        TMaxLogPalette palette{};
        if (ImageFormat != ifTrueColor) palette = Palette ? *Palette : *DefaultPalette(ImageFormat);
        FillHeader(Width, Height, ImageFormat != ifTrueColor ? &palette : nullptr, XDpi, YDpi);
        FBits.reset(AllocatePixelMemory(static_cast<size_t>(imageBytes), !FNextImageUncleared));
        if (!FBits) throw Exception(QStringLiteral("Out of resources"));
        if (FNextImageUncleared) {
            // Bytes of a row that hold pixels. For ten true-colour pixels used is 30 of 32, so two
            // padding bytes are cleared. Spare bits inside the last used byte are not touched:
            // with ten 1-bit pixels used is 2, and the low six bits of byte 1 are left to the
            // reader.
            const int64_t used = (int64_t(Width) * bitCount + 7) / 8;
            if (used < scanLineSize)
                for (int y = 0; y < Height; ++y)
                    std::memset(FBits.get() + y * scanLineSize + used, 0, size_t(scanLineSize - used));
        }
        // Indexed by the format's value, so both tables must follow the order of TImageFormat. The
        // gray and colour formats of one depth share their functions, since they differ in the
        // palette and not in the row layout.
        static constexpr TPixelReader readers[] = {Read1, Read4, Read8, Read4, Read8, Read24};
        static constexpr TPixelWriter writers[] = {Write1, Write4, Write8, Write4, Write8, Write24};
        FReader = readers[ImageFormat];
        FWriter = writers[ImageFormat];
        // Entries past the palette's end become zero, so a pixel whose index exceeds the palette
        // reads as black instead of a colour left from the previous image.
        FPalette = TMaxLogPalette{};
        if (ImageFormat != ifTrueColor) {
            // Takes the count from the header because FillHeader has already limited it to 256,
            // the room in palPalEntry.
            FPalette.palNumEntries = static_cast<uint16_t>(FBitmapInfo.bmiHeader.biClrUsed);
            std::copy_n(palette.palPalEntry, FPalette.palNumEntries, FPalette.palPalEntry);
            FPalette.palVersion = 0x300;
            // Created once the palette is filled, because it keeps a pointer to FPalette. A new
            // converter per image also starts with an empty cache, so no index found for the
            // previous palette is reused.
            FConverter = std::make_unique<TRgbToPaletteConverter>(&FPalette);
        }
    } catch (...) {
        Clear();
        throw;
    }
}

void TDibGraphic::NewImageToOverwrite(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                                      uint16_t XDpi, uint16_t YDpi)
{
    // NewImage is virtual and its signature has no room for this request, so it travels in a
    // member that an override passes on by calling the base method. It must be lowered on both
    // exits, or the next plain NewImage would show old memory as pixels.
    FNextImageUncleared = true;
    try {
        NewImage(Width, Height, ImageFormat, Palette, XDpi, YDpi);
    } catch (...) {
        FNextImageUncleared = false;
        throw;
    }
    FNextImageUncleared = false;
}

void TDibGraphic::FillHeader(int Width, int Height, const TMaxLogPalette* Palette, uint16_t XDpi, uint16_t YDpi)
{
    TBitmapInfoHeader& h = FBitmapInfo.bmiHeader;
    h.biSize = sizeof(TBitmapInfoHeader);
    h.biWidth = Width;
    // A positive height means bottom-up rows in a DIB header, although the rows in FBits run
    // top-down. The header therefore matches what DibBits returns, not the block itself.
    h.biHeight = Height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(GetBitDepth(FImageFormat));
    h.biCompression = 0;
    h.biSizeImage = static_cast<uint32_t>(int64_t(FScanLineSize) * Height);
    h.biClrImportant = 0;
    h.biClrUsed = 0;
    if (Palette) {
        // A palette never has more than 256 entries, whatever its record claims.
        h.biClrUsed = qMin<uint32_t>(Palette->palNumEntries, 256);
        for (uint32_t i = 0; i < h.biClrUsed; ++i) {
            const TPaletteEntry& e = Palette->palPalEntry[i];
            // The colour table stores blue first while the palette entry stores red first, so the
            // fields are matched by name and not copied as a block.
            FBitmapInfo.bmiColors[i] = {e.peBlue, e.peGreen, e.peRed, 0};
        }
    }
    // Loaded once for both axes, so a change between two reads cannot mix an old x with a new y.
    // Relaxed order is enough because no other data depends on this value.
    const uint32_t defaults = GDefaultDpi.load(std::memory_order_relaxed);
    h.biXPelsPerMeter = DpiToPelsPerMetre(XDpi > 0 ? XDpi : static_cast<uint16_t>(defaults >> 16));
    h.biYPelsPerMeter = DpiToPelsPerMetre(YDpi > 0 ? YDpi : static_cast<uint16_t>(defaults));
}

void TDibGraphic::Clear()
{
    // The thread and the canvas go before the pixels: the thread computes from this image, and a
    // true-colour canvas paints directly into FBits. AbandonCanvas drops a palette image's
    // drawing, as there is no image left to map it to.
    StopQuantizeThread();
    AbandonCanvas();
    FConverter.reset();
    FPaletteHandle.clear();
    FBits.reset();
    // With both pointers null, pixel access on an empty graphic calls a null function, so callers
    // check IsEmpty or the size first.
    FReader = nullptr;
    FWriter = nullptr;
    // Width and Height are read from this header, so resetting it is what makes them 0.
    FBitmapInfo = TBitmapInfo{};
}

QByteArray TDibGraphic::DibBits() const
{
    QByteArray dib;
    if (IsEmpty()) return dib;
    const int h = Height();
    dib.resize(qsizetype(FScanLineSize) * h);
    // The top row goes to the end of the buffer: with three rows, row 0 is copied to offset 2 x
    // FScanLineSize and row 2 to offset 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(dib.data() + qsizetype(h - 1 - y) * FScanLineSize, ScanLine(y), FScanLineSize);
    return dib;
}

void TDibGraphic::SetDibBits(const QByteArray& Dib)
{
    const int h = Height();
    // Stops before a row that is not fully present, and bytes after the last row are ignored. With
    // three rows of 8 bytes and 20 bytes of data, the rows at 0 and 8 fill image rows 2 and 1, and
    // row 0 keeps its pixels.
    for (int y = 0; y < h && qsizetype(y + 1) * FScanLineSize <= Dib.size(); ++y)
        std::memcpy(ScanLine(h - 1 - y), Dib.constData() + qsizetype(y) * FScanLineSize, FScanLineSize);
}

// ---- Pixels ----------------------------------------------------------------------------------------------

TRgb TDibGraphic::GetRGB(int x, int y) const
{
    const uint32_t v = FReader(ScanLine(y), x);
    if (FImageFormat == ifTrueColor) return TRgb::FromInteger(v);
    const TPaletteEntry& e = FPalette.palPalEntry[v];
    return MakeRgb(e.peRed, e.peGreen, e.peBlue);
}

void TDibGraphic::SetRGB(int x, int y, TRgb Color)
{
    // The mask drops Filler, which has no place in a 3-byte pixel. In a palette format the colour
    // read back by GetRGB is that of the nearest entry, so it may differ from the one written.
    if (FImageFormat == ifTrueColor)
        FWriter(ScanLine(y), x, Color.AsInteger() & 0xFFFFFFU);
    else
        FWriter(ScanLine(y), x, FConverter->GetIndex(Color));
}

int TDibGraphic::GetPaletteIndex(int x, int y) const
{
    if (FImageFormat == ifTrueColor) throw EVavuvuroError(QStringLiteral("The image does not have a palette"));
    return static_cast<int>(FReader(ScanLine(y), x));
}

void TDibGraphic::SetPaletteIndex(int x, int y, int Index)
{
    if (FImageFormat == ifTrueColor) throw EVavuvuroError(QStringLiteral("The image does not have a palette"));
    // The writer narrows the index further to the pixel's depth: in a 4-bit image 18 (0x12) is
    // stored as 2.
    FWriter(ScanLine(y), x, static_cast<uint32_t>(Index) & 0xFFU);
}

void TDibGraphic::ReadRgbRow(int y, TRgb* Dest) const
{
    const uint8_t* row = ScanLine(y);
    const int w = Width();
    // True colour is read straight from the bytes, which spares a call through FReader for each
    // pixel. Dest needs room for the full width in either branch.
    if (FImageFormat == ifTrueColor) {
        for (int x = 0; x < w; ++x, row += 3) Dest[x] = {row[0], row[1], row[2], 0};
        return;
    }
    for (int x = 0; x < w; ++x) {
        const TPaletteEntry& e = FPalette.palPalEntry[FReader(row, x)];
        Dest[x] = MakeRgb(e.peRed, e.peGreen, e.peBlue);
    }
}

void TDibGraphic::Fill(TRgb Color)
{
    if (IsEmpty()) return;
    const int w = Width(), h = Height();
    // Only the top row goes through colour conversion; the others are byte copies of it, padding
    // included.
    for (int x = 0; x < w; ++x) SetRGB(x, 0, Color);
    for (int y = 1; y < h; ++y) std::memcpy(ScanLine(y), ScanLine(0), FScanLineSize);
}

// ---- Palette and resolution ----------------------------------------------------------------------------

const QList<QRgb>& TDibGraphic::PaletteHandle()
{
    // Built on first use and then kept, so palette entries changed later do not show here until
    // DestroyOptimizedPalette or Clear empties the list. For true colour the list is returned as
    // it was last set, possibly empty.
    if (FPaletteHandle.isEmpty() && FImageFormat != ifTrueColor) {
        const int n = qMin<int>(FPalette.palNumEntries, 256);
        for (int i = 0; i < n; ++i) {
            const TPaletteEntry& e = FPalette.palPalEntry[i];
            FPaletteHandle.append(qRgb(e.peRed, e.peGreen, e.peBlue));
        }
    }
    return FPaletteHandle;
}

int TDibGraphic::XDotsPerInch() const { return PelsPerMetreToDpi(FBitmapInfo.bmiHeader.biXPelsPerMeter); }
int TDibGraphic::YDotsPerInch() const { return PelsPerMetreToDpi(FBitmapInfo.bmiHeader.biYPelsPerMeter); }
// A value of 0 is stored as 0 and does not select the default resolution, unlike a 0 given to
// NewImage.
void TDibGraphic::SetXDotsPerInch(uint16_t Value) { FBitmapInfo.bmiHeader.biXPelsPerMeter = DpiToPelsPerMetre(Value); }
void TDibGraphic::SetYDotsPerInch(uint16_t Value) { FBitmapInfo.bmiHeader.biYPelsPerMeter = DpiToPelsPerMetre(Value); }

void TDibGraphic::SetWidth(int)
{
    throw EVavuvuroError(QStringLiteral("Dimensions must be change with the NewImage method"));
}

void TDibGraphic::SetHeight(int)
{
    throw EVavuvuroError(QStringLiteral("Dimensions must be change with the NewImage method"));
}

// ---- Frames ------------------------------------------------------------------------------------------------

namespace {
[[noreturn]] void RaiseNoFrame(int n)
{
    throw EVavuvuroError(QStringLiteral("Frame %1 does not exist").arg(n));
}
}  // namespace

TDibGraphic* TDibGraphic::Frames(int n) const
{
    if (n < 1 || n > FrameCount()) RaiseNoFrame(n);
    return FFrames[n - 1].get();
}

void TDibGraphic::AddFrame(std::unique_ptr<TDibGraphic> Frame)
{
    // Null is dropped, so the code that walks FFrames can dereference each entry without a test.
    if (Frame) FFrames.push_back(std::move(Frame));
}

void TDibGraphic::ClearFrames() { FFrames.clear(); }

void TDibGraphic::SetCurrentFrame(int n)
{
    if (n == FCurrentFrame) return;
    if (n < 1 || n > FrameCount()) RaiseNoFrame(n);
    // The frame is copied, not shown in place, so drawing on the visible image leaves the stored
    // frame unchanged. CopyImageFrom does not touch FFrames, so the source stays valid throughout.
    CopyImageFrom(*FFrames[n - 1]);
    Changed(this);
    FCurrentFrame = n;
}

// ---- Copying -------------------------------------------------------------------------------------------------

void TDibGraphic::CopyImageFrom(const TDibGraphic& Source)
{
    if (&Source == this || Source.Width() < 1 || Source.Height() < 1) return;
    const int xDpi = Source.XDotsPerInch(), yDpi = Source.YDotsPerInch();
    NewImage(Source.Width(), Source.Height(), Source.ImageFormat(), Source.Palette(), static_cast<uint16_t>(xDpi),
             static_cast<uint16_t>(yDpi));
    // A source resolution of 0 stays 0 instead of becoming the default one.
    SetXDotsPerInch(static_cast<uint16_t>(xDpi));
    SetYDotsPerInch(static_cast<uint16_t>(yDpi));
    FImageDelay = Source.FImageDelay;
    // The byte copy is right only when both layouts agree, padding included. NewImage has already
    // copied the palette, so equal indices then mean equal colours.
    if (FImageFormat == Source.FImageFormat && FScanLineSize == Source.FScanLineSize && Width() == Source.Width() &&
        Height() == Source.Height()) {
        std::memcpy(FBits.get(), Source.FBits.get(), size_t(Source.Height()) * Source.ScanLineSize());
        return;
    }
    // A class whose NewImage keeps a format (or size) of its own: the pixels are copied by colour, each
    // getting the nearest entry of this image's palette, instead of as bytes of another layout.
    const int w = std::min(Width(), Source.Width()), h = std::min(Height(), Source.Height());
    // Sized by the source and not by w, because ReadRgbRow writes the source's whole row even when
    // this image is narrower.
    std::vector<TRgb> row(static_cast<size_t>(Source.Width()));
    for (int y = 0; y < h; ++y) {
        Source.ReadRgbRow(y, row.data());
        for (int x = 0; x < w; ++x) SetRGB(x, y, row[x]);
    }
}

void TDibGraphic::CopyFramesFrom(const TDibGraphic& Source)
{
    // The copies are made before the old frames go: Source may be one of them.
    std::vector<std::unique_ptr<TDibGraphic>> copies;
    for (const auto& frame : Source.FFrames) {
        auto copy = std::make_unique<TDibGraphic>();
        copy->CopyImageFrom(*frame);
        copies.push_back(std::move(copy));
    }
    // Replaced in one step after every copy has succeeded, so an exception while copying keeps the
    // old frames.
    FFrames = std::move(copies);
}

void TDibGraphic::Assign(TPersistent* Source)
{
    if (Source == this) return;
    if (!Source) {
        Clear();
        ClearFrames();
    } else if (auto* dib = dynamic_cast<TDibGraphic*>(Source)) {
        CopyImageFrom(*dib);
        CopyFramesFrom(*dib);
    } else if (auto* clipboard = dynamic_cast<TClipboard*>(Source)) {
        ClearFrames();
        // The clipboard stays open across both reads and is closed on either exit, so each Open
        // has its Close.
        clipboard->Open();
        try {
            LoadFromClipboardFormat(CF_BITMAP, clipboard->GetAsHandle(CF_BITMAP),
                                    PaletteFromClipboardBytes(clipboard->GetAsHandle(CF_PALETTE).Bytes));
        } catch (...) {
            clipboard->Close();  // cleanup only; the failure passes on
            throw;
        }
        clipboard->Close();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        ClearFrames();
        AssignFromBitmapHandle(*bitmap);
        // Set after the image has been replaced, because Clear empties the palette handle.
        if (bitmap->PixelFormat() == pf4bit || bitmap->PixelFormat() == pf8bit) SetPaletteHandle(bitmap->ColorTable());
    } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
        ClearFrames();
        NewImage(graphic->Width(), graphic->Height(), ifTrueColor, nullptr, 0, 0);
        // The canvas closes at the end of this block, which finishes the drawing. The new image is
        // zeroed, so parts that the graphic does not paint stay black.
        TDibCanvas canvas = Canvas();
        graphic->Draw(*canvas, QRect(0, 0, Width(), Height()));
    } else {
        inherited::Assign(Source);
    }
}

void TDibGraphic::AssignTo(TPersistent* Dest)
{
    if (auto* dib = dynamic_cast<TDibGraphic*>(Dest)) {
        dib->Assign(this);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(Width(), Height());
        // An empty graphic gives a 0 x 0 bitmap, and then nothing is drawn.
        if (!bitmap->Empty()) {
            TBitmapCanvas canvas(*bitmap);
            Draw(*canvas, QRect(0, 0, Width(), Height()));
        }
        return;
    }
    if (auto* icon = dynamic_cast<TIcon*>(Dest)) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // An icon graphic is written as it is; any other graphic is first converted through a
        // temporary one. The encoded stream is the link between the two icon types.
        if (auto* self = dynamic_cast<TIconGraphic*>(this)) {
            self->SaveToStream(stream);
        } else {
            TIconGraphic converted;
            converted.Assign(this);
            converted.SaveToStream(stream);
        }
        // Saving left the position at the end, where the icon would find nothing to read.
        stream.seek(0);
        icon->LoadFromStream(stream);
        return;
    }
    throw EVavuvuroError(QStringLiteral("Cannot assign a %1 to a %2")
                             .arg(QStringLiteral("TDibGraphic"), Dest ? Dest->ClassName() : QStringLiteral("nil")));
}

void TDibGraphic::TakeImage(TDibGraphic& Source)
{
    if (&Source == this) return;
    Clear();
    Source.StopQuantizeThread();
    // Finishes a drawing still open on the source, so a palette image gets its changes mapped back
    // before the pixels move. The Clear at the end would discard them.
    Source.EndCanvas();
    FBits = std::move(Source.FBits);
    FImageFormat = Source.FImageFormat;
    FBitmapInfo = Source.FBitmapInfo;
    FPalette = Source.FPalette;
    FScanLineSize = Source.FScanLineSize;
    FPaletteHandle = std::move(Source.FPaletteHandle);
    FReader = Source.FReader;
    FWriter = Source.FWriter;
    // The source's converter points at the source's palette, so it cannot be moved along; a new
    // one is bound to the copy in this graphic.
    if (FBits && FImageFormat != ifTrueColor) FConverter = std::make_unique<TRgbToPaletteConverter>(&FPalette);
    Source.Clear();
}

bool GraphicsIdentical(const TDibGraphic& A, const TDibGraphic& B)
{
    // Compares colours, not storage: a black and white image equals a true-colour one that shows
    // the same pixels, and two empty graphics are identical.
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int x = 0; x < A.Width(); ++x)
        for (int y = 0; y < A.Height(); ++y)
            if ((A.GetRGB(x, y).AsInteger() & 0xFFFFFFU) != (B.GetRGB(x, y).AsInteger() & 0xFFFFFFU)) return false;
    return true;
}

// ---- Streams --------------------------------------------------------------------------------------------------

std::unique_ptr<TDibGraphic> TDibGraphic::NewOfSameClass() const
{
    std::unique_ptr<TGraphic> g = CreateGraphic(&ClassType());
    if (auto* dib = dynamic_cast<TDibGraphic*>(g.get())) {
        // Ownership passes from the TGraphic pointer to the one returned. When the cast fails, g
        // still owns the object and frees it as the exception leaves.
        g.release();
        return std::unique_ptr<TDibGraphic>(dib);
    }
    throw EVavuvuroError(QStringLiteral("Cannot create a %1").arg(ClassName()));
}

void TDibGraphic::LoadFromStream(QIODevice& Stream)
{
    // Taken before anything changes. Animated is not among the kept settings, so it is saved apart
    // and put back on both exits.
    const std::function<void()> restoreSettings = KeepSettings();
    const bool wasAnimated = FAnimated;
    FAnimated = false;
    // SwapImage does not exchange canvases, so an open one must end here; otherwise it would go on
    // painting on pixels that now belong to another graphic.
    EndCanvas();
    TDibGraphic before;  // this graphic's image until the load succeeds
    before.SwapImage(*this);
    // Lives until this function returns, so it spans all pages of a multi-page load and not each
    // page separately.
    const TImageLoadBudget budget;
    try {
        LoadPages(Stream);
    } catch (...) {
        // Cleanup only: the image and settings go back as they were and the failure passes on.
        SwapImage(before);
        restoreSettings();
        FAnimated = wasAnimated;
        throw;
    }
    FAnimated = wasAnimated;
}

void TDibGraphic::LoadPages(QIODevice& Stream)
{
    const qint64 start = Stream.pos();
    int count = 1;
    if (FMultiLoad) {
        count = GetImageCount(Stream);
        if (count <= 1) {  // one page, or none: then the single load raises the format's own error
            FMultiLoad = false;
            Stream.seek(start);
        }
    }
    if (!FMultiLoad) {
        SingleLoadFromStream(Stream, FImageToLoad);
        return;
    }
    std::vector<std::unique_ptr<TDibGraphic>> frames;
    for (int n = 1; n <= count; ++n) {
        std::unique_ptr<TDibGraphic> frame = NewOfSameClass();
        // Page numbers count from the start of the image data, so each load begins there, wherever
        // the previous page left the position.
        Stream.seek(start);
        frame->SingleLoadFromStream(Stream, n);
        frames.push_back(std::move(frame));
    }
    // Pages gather in a local list first, so a failure on page 3 of 5 discards the new ones and
    // leaves FFrames as it was.
    FFrames = std::move(frames);
    // Without this reset, SetCurrentFrame(1) would return at once if frame 1 was current before
    // the load, and the visible image would stay empty.
    FCurrentFrame = -1;
    SetCurrentFrame(1);
}

std::function<void()> TDibGraphic::KeepSettings()
{
    // The published properties that the format classes add, by value.
    const auto& all = ClassType().Properties();
    // Relies on inherited properties coming first in a class's list: the entries from this index
    // on were added by derived classes. Event handlers and object references are skipped below.
    const size_t own = TDibGraphic::StaticClass().Properties().size();
    std::vector<std::pair<const TPropInfo*, Variant>> kept;
    for (size_t i = own; i < all.size(); ++i) {
        const TPropInfo* prop = all[i];
        if (prop->HasRead() && prop->HasWrite() && prop->Kind() != tkMethod && prop->Kind() != tkClass)
            kept.emplace_back(prop, GetPropValue(*this, *prop));
    }
    // MultiLoad is captured separately because it belongs to the base list skipped above. The
    // function holds this graphic's address, so it must not outlive the graphic.
    return [this, kept = std::move(kept), multiLoad = FMultiLoad] {
        FMultiLoad = multiLoad;
        for (const auto& [prop, value] : kept)
            SetPropValue(*this, *prop, value);
    };
}

void TDibGraphic::SwapImage(TDibGraphic& Other)
{
    // Both threads work for a particular graphic, so they must finish before its pixels change
    // owner. Open canvases are the caller's concern.
    StopQuantizeThread();
    Other.StopQuantizeThread();
    std::swap(FBits, Other.FBits);
    std::swap(FImageFormat, Other.FImageFormat);
    std::swap(FBitmapInfo, Other.FBitmapInfo);
    std::swap(FPalette, Other.FPalette);
    std::swap(FScanLineSize, Other.FScanLineSize);
    std::swap(FPaletteHandle, Other.FPaletteHandle);
    std::swap(FReader, Other.FReader);
    std::swap(FWriter, Other.FWriter);
    // A converter reads the palette record of its own graphic.
    for (TDibGraphic* g : {this, &Other})
        g->FConverter = g->FBits && g->FImageFormat != ifTrueColor
                            ? std::make_unique<TRgbToPaletteConverter>(&g->FPalette) : nullptr;
}

void TDibGraphic::AppendToStream(QIODevice&)
{
    throw EVavuvuroError(QStringLiteral("The %1 format does not support multiple images").arg(ClassName()));
}

void TDibGraphic::AppendToFile(const QString& FileName)
{
    WriteFileAtomically(FileName, [this](QIODevice& stream) { AppendToStream(stream); }, true);
}

void TDibGraphic::SaveImagesToStream(QIODevice& Stream, int Count, const TGetGraphicMethod& GetGraphic)
{
    for (int n = 1; n <= Count; ++n) {
        bool freeGraphic = false;
        TDibGraphic* page = GetGraphic(n, freeGraphic);
        std::unique_ptr<TDibGraphic> owned(freeGraphic ? page : nullptr);
        // The page is copied into this graphic, which replaces its image and frames; afterwards it
        // holds the last page. If the callback returns this same graphic, Assign does nothing and
        // it is written as it stands.
        Assign(page);
        // Frees the page before encoding, so two copies of its pixels are not held while writing.
        owned.reset();
        if (n == 1)
            SaveToStream(Stream);
        else
            AppendToStream(Stream);
    }
}

}  // namespace brs
