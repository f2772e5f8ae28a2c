// GIF frames and bitmaps: rendering a frame (plainly or dithered to the web palette) with its transparency
// mask, the frame palette, placement on the logical screen, pixel access, frames made from bitmaps and
// other graphics, and painting a frame stretched or tiled.
#include "GIFImage.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"

#include <QBuffer>
#include <cstring>

namespace brs {

namespace {

const QString CRendering = QStringLiteral("Rendering...");
const QString CConverting = QStringLiteral("Converting...");

// Progress of a frame's work, reported through its image every 32 rows.
void FrameProgress(TGIFSubImage& Frame, TProgressStage Stage, int Percent, const QString& Msg)
{
    // A frame that belongs to no image does its work without any reports. The image's
    // PaletteModified flag is passed on with the ending stage alone; other stages send false.
    if (TGIFImage* image = Frame.Image())
        image->Progress(&Frame, Stage, uint8_t(Percent), Stage == psEnding && image->PaletteModified, Msg);
}

void RowProgress(TGIFSubImage& Frame, int Row, int Height, const QString& Msg)
{
    // The percentage is taken from the rows already finished, so row 64 of 200 reports 32 and row
    // 0 reports 0.
    if (Row % 32 == 0)
        FrameProgress(Frame, psRunning, Row * 100 / std::max(Height, 1), Msg);
}

// Pixels are packed with the leftmost one in the highest bit, the same layout MaskedImage reads
// back. For x = 10 this sets 0x20 in byte 1 of the row.
void SetMaskBit(TBitmap& Mask, int x, int y) { Mask.ScanLine(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

}  // namespace

// ---- Rendering ---------------------------------------------------------------------------------------

TBitmap* TGIFSubImage::FrameBitmap()
{
    // Rendering waits until a bitmap is asked for, and the result is kept for later calls. The
    // return value can still be null, for an empty frame or a rendering ended by EAbort, so
    // callers have to test it.
    if (!FBitmap && !Empty())
        Render();
    return FBitmap.get();
}

void TGIFSubImage::SetBitmapPresent(bool Value)
{
    if (Value)
        FrameBitmap();
    else
        FreeBitmap();
}

bool TGIFSubImage::MaskAvailable()
{
    // Render builds the mask together with the bitmap, so a bitmap that exists while the mask is
    // still pending is dropped to force a new rendering. The result is false when no pixel turned
    // out to be transparent, because Render then keeps no mask.
    if (FMaskPending && HasTransparentIndex) {
        FBitmap.reset();
        FrameBitmap();
    }
    return FMask != nullptr;
}

void TGIFSubImage::FreeBitmap()
{
    FBitmap.reset();
    FMask.reset();
    // Render makes a mask only while this flag is set, so it has to be raised again whenever the
    // old mask is dropped.
    FMaskPending = true;
}

void TGIFSubImage::Render()
{
    FrameProgress(*this, psStarting, 0, CRendering);
    try {
        const bool dither = FImage && FImage->UsesDither();
        const TMaxLogPalette* palette = FramePalette();
        const bool makeMask = FMaskPending && HasTransparentIndex && ControlExtension && !FMask;
        const int transparent = makeMask ? ControlExtension->TransparentIndex() : -1;
        // Cleared before the rows are walked, so that a frame found to have no transparent pixel
        // is not rendered again by every MaskAvailable call.
        FMaskPending = false;
        std::unique_ptr<TBitmap> mask;
        bool masked = false;
        if (makeMask) {
            mask = std::make_unique<TBitmap>();
            mask->SetPixelFormat(pf1bit);
            mask->SetSize(Width, Height);
            mask->SetColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        }
        auto bitmap = std::make_unique<TBitmap>();
        TDIBWriter writer(*bitmap, pf8bit, Width, Height, palette);
        const TGIFColorMap* map = UsedColorMap();
        TNetscapeColorLookup lookup;
        TFloydSteinbergDitherer ditherer(Width, &lookup);
        uint8_t background = 0;
        // Transparent pixels get no dithered value, so they need a fixed one: the web palette
        // index of the transparent colour. A colour of (255, 51, 0) gives 180 + 6 + 0 + 1 = 187.
        // The index is limited to the last table entry, and an empty table gives 1, the value the
        // formula has for black.
        if (dither && makeMask) {
            const uint8_t* t = map->Data() + 3 * std::min(transparent, std::max(map->Count() - 1, 0));
            background = map->Count() > 0
                             ? uint8_t(Round(36.0 * t[0] / 51) + Round(6.0 * t[1] / 51) + t[2] / 51 + 1)
                             : 1;
        }
        for (int y = 0; y < Height; ++y) {
            RowProgress(*this, y, Height, CRendering);
            const uint8_t* source = FPixels.data() + size_t(y) * Width;
            uint8_t* target = writer.ScanLine(y);
            // Without dithering the bitmap uses the frame's own indices, so a row is copied as it
            // is and searched for the transparent index afterwards.
            if (!dither) {
                std::memcpy(target, source, size_t(Width));
                if (makeMask)
                    for (int x = 0; x < Width; ++x)
                        if (source[x] == transparent) {
                            SetMaskBit(*mask, x, y);
                            masked = true;
                        }
                continue;
            }
            // The dithering loop skips transparent pixels without writing them, so the whole row
            // is filled first.
            if (makeMask)
                std::memset(target, background, size_t(Width));
            uint8_t r, g, b;
            // The column belongs to the ditherer: MapPixel and SkipPixel move it, and the loop
            // tests both ends of the row, so it works for a walk in either direction. A path
            // through this loop that calls neither would not end.
            while (ditherer.CurrentColumn >= 0 && ditherer.CurrentColumn < ditherer.RowWidth) {
                const int x = ditherer.CurrentColumn;
                if (makeMask && source[x] == transparent) {
                    SetMaskBit(*mask, x, y);
                    masked = true;
                    ditherer.SkipPixel();
                    continue;
                }
                static const uint8_t black[3] = {0, 0, 0};
                // A pixel value beyond the colour table is drawn as black, which keeps the read
                // inside the table.
                const uint8_t* c = source[x] < map->Count() ? map->Data() + 3 * source[x] : black;
                target[x] = ditherer.MapPixel(c[0], c[1], c[2], r, g, b);
            }
            ditherer.AdvanceRow();
        }
        // The bitmap is stored after the last row, so an exception on the way leaves FBitmap as it
        // was.
        FBitmap = std::move(bitmap);
        if (masked)
            FMask = std::move(mask);
    } catch (const EAbort&) {
        // An abort is not passed on. The progress is closed and FBitmap stays unset if it was
        // unset before, which is how FrameBitmap comes to return null.
        FrameProgress(*this, psEnding, 0, CRendering);
        return;
    } catch (...) {
        FrameProgress(*this, psEnding, 0, CRendering);
        throw;
    }
    FrameProgress(*this, psEnding, 100, CRendering);
    if (FImage && FImage->PaletteModified)
        FImage->Changed(this);
}

// Finds the palette in a fixed order: the one already held, the web palette when the image
// dithers, the image's palette when the frame has no colours, else one made from the frame's
// colours. The image's palette is handed on without being stored, since FFramePalette owns what it
// holds. The result is null for a frame with neither colours nor image.
const TMaxLogPalette* TGIFSubImage::FramePalette()
{
    if (FFramePalette)
        return FFramePalette.get();
    if (FImage && FImage->UsesDither()) {
        FFramePalette = std::make_unique<TMaxLogPalette>(MakeWebPalette());
        return FFramePalette.get();
    }
    if (FColorMap->Count() == 0)
        return FImage ? FImage->GetPalette() : nullptr;
    FFramePalette = FColorMap->CreatePaletteHandle();
    return FFramePalette.get();
}

void TGIFSubImage::SetFramePalette(std::unique_ptr<TMaxLogPalette> Palette)
{
    if (Palette.get() == FFramePalette.get())
        return;
    FFramePalette = std::move(Palette);
    // A rendering made with the old palette is stale, so it is dropped and built again on demand.
    // Without a rendering there is nothing to show differently, and the image is not told.
    if (FBitmap) {
        FreeBitmap();
        if (FImage) {
            FImage->PaletteModified = true;
            FImage->Changed(this);
        }
    }
}

// ---- Placement and pixels ------------------------------------------------------------------------

int TGIFSubImage::Placement(int Which) const
{
    switch (Which) {
    case 1: return Left;
    case 2: return Top;
    case 3: return Width;
    case 4: return Height;
    }
    return 0;
}

void TGIFSubImage::SetPlacementValue(int Which, int Value)
{
    // All four values go through SetPlacement even when one changes, so that clamping, the loss of
    // pixels on a resize and the growth of the image apply here too. A Which outside 1 to 4 sets
    // the present placement again.
    int p[4] = {Left, Top, Width, Height};
    if (Which >= 1 && Which <= 4)
        p[Which - 1] = Value;
    SetPlacement(p[0], p[1], p[2], p[3]);
}

void TGIFSubImage::SetPlacement(int NewLeft, int NewTop, int NewWidth, int NewHeight)
{
    // The four values are stored as 16-bit numbers, so they are clamped instead of wrapped: -5
    // becomes 0 and 70000 becomes 65535.
    const auto word = [](int v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); };
    const bool resized = word(NewWidth) != Width || word(NewHeight) != Height;
    Left = word(NewLeft);
    Top = word(NewTop);
    Width = word(NewWidth);
    Height = word(NewHeight);
    // A new size discards the pixels and leaves every one at 0, because rows are found by Width
    // and the old data would no longer line up. Moving the frame keeps its pixels.
    if (resized) {
        FreeBitmap();
        ReleasePixels();
        AllocatePixels();
    }
    if (!FImage)
        return;
    bool warned = false;
    // The image grows to hold the frame and is not shrunk here: a frame at Left 60 with Width 80
    // widens an image of 100 to 140. A width below 1 means that the image has no size yet, so it
    // is set without a warning.
    if (FImage->Width() < Left + Width) {
        if (FImage->Width() >= 1) {
            ReportWarning(1, QStringLiteral("Image width too small for contained frames"));
            warned = true;
        }
        FImage->SetWidth(Left + Width);
    }
    if (FImage->Height() < Top + Height) {
        if (FImage->Height() >= 1) {
            ReportWarning(1, QStringLiteral("Image height too small for contained frames"));
            warned = true;
        }
        FImage->SetHeight(Top + Height);
    }
    if (warned)
        ReportWarning(1, QStringLiteral("Image exceeds Logical Screen size"));
}

// Maps the frame from logical screen coordinates into Rect. Both edges are scaled and the size is
// their difference, so frames that touch on the screen share an edge after rounding too. With a
// screen 200 wide and a Rect 100 wide starting at 10, a frame at Left 50 with Width 100 covers 35
// to 85.
QRect TGIFSubImage::ScaledBounds(const QRect& Rect) const
{
    const int w = FImage ? FImage->Width() : Width, h = FImage ? FImage->Height() : Height;
    if (w <= 0 || h <= 0)
        return Rect;
    const int left = Rect.left() + MulDiv(Left, Rect.width(), w);
    const int top = Rect.top() + MulDiv(Top, Rect.height(), h);
    const int right = Rect.left() + MulDiv(Left + Width, Rect.width(), w);
    const int bottom = Rect.top() + MulDiv(Top + Height, Rect.height(), h);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

uint8_t TGIFSubImage::PixelIndex(int x, int y)
{
    if (x < 0 || x >= Width)
        RaiseGIFError(QStringLiteral("Invalid pixel coordinates"));
    return RowPixels(y)[x];
}

uint8_t* TGIFSubImage::RowPixels(int y)
{
    if (y < 0 || y >= Height)
        RaiseGIFError(QStringLiteral("Invalid pixel coordinates"));
    // Pixels are created on first access, filled with 0. They can still be empty afterwards if
    // Width is 0, which the next test reports. The returned pointer holds only until the pixels
    // are allocated or released again.
    if (FPixels.empty())
        AllocatePixels();
    if (FPixels.empty())
        RaiseGIFError(QStringLiteral("Image is empty"));
    return FPixels.data() + size_t(y) * Width;
}

// The cast comes before the multiplication because 65535 x 65535 does not fit a 32-bit int.
void TGIFSubImage::AllocatePixels() { FPixels.assign(size_t(Width) * Height, 0); }

void TGIFSubImage::ReleasePixels()
{
    // Clearing alone would keep the vector's memory reserved.
    FPixels.clear();
    FPixels.shrink_to_fit();
}

// ---- Frames from other graphics ----------------------------------------------------------------------

void TGIFSubImage::Assign(TPersistent* Source)
{
    // This test has to come first, since Clear would otherwise wipe the source before it is
    // copied.
    if (Source == this)
        return;
    if (!Source) {
        Clear();
        return;
    }
    if (auto* frame = dynamic_cast<TGIFSubImage*>(Source)) {
        Clear();
        if (!frame->Empty()) {
            Separator = frame->Separator;
            Left = frame->Left;
            Top = frame->Top;
            Width = frame->Width;
            Height = frame->Height;
            PackedFields = frame->PackedFields;
            HasTransparentIndex = frame->HasTransparentIndex;
            FPixels = frame->FPixels;
            FColorMap->Assign(frame->ColorMap());
        }
        if (frame->Extensions()->ItemCount() > 0) {
            // Extensions are copied by writing them to memory and reading them back, so this frame
            // gets objects of its own. The ';' is the GIF trailer byte; it gives ReadItems
            // something after the last extension that does not start another one.
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            frame->Extensions()->WriteItems(buffer);
            WriteStreamByte(buffer, ';');
            buffer.seek(0);
            FExtensions->ReadItems(buffer);
        }
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        Clear();
        AssignBitmap(*bitmap);
        return;
    }
    // The picture's graphic goes through this method again, so a picture without one ends in the
    // null case above and clears the frame.
    if (auto* picture = dynamic_cast<TPicture*>(Source)) {
        Assign(picture->Graphic());
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
        Clear();
        if (graphic->Empty())
            return;
        // The graphic drawn onto a 24-bit bitmap of its size (TBitmap's assignment of a graphic).
        TBitmap bitmap;
        bitmap.Assign(graphic);
        AssignBitmap(bitmap);
        // An icon's transparent pixels are those of its mask (1 = transparent), a metafile's those it leaves
        // undrawn.
        QImage mask;
        if (auto* icon = dynamic_cast<TIcon*>(graphic))
            mask = icon->MaskBitmap();
        else if (auto* iconGraphic = dynamic_cast<TIconGraphic*>(graphic))
            mask = iconGraphic->IconMask();
        else if (auto* metafile = dynamic_cast<TMetaFileGraphic*>(graphic))
            mask = metafile->UndrawnMask();
        // The mask is applied after AssignBitmap because it rewrites pixels that must already be
        // imported. Points outside a smaller mask stay opaque. The bitmap is freed since the
        // pixels have changed.
        if (!mask.isNull()) {
            AddMask([&](int x, int y) { return mask.valid(x, y) && mask.pixelIndex(x, y) != 0; });
            FreeBitmap();
        }
        return;
    }
    TGIFItem::Assign(Source);
}

void TGIFSubImage::AssignTo(TPersistent* Dest)
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        if (TBitmap* rendering = FrameBitmap())
            bitmap->Assign(rendering);
        else
            bitmap->SetSize(0, 0);
        return;
    }
    TGIFItem::AssignTo(Dest);
}

void TGIFSubImage::AssignBitmap(TBitmap& Source)
{
    if (Source.Empty())
        return;
    // Keeps the position and takes the bitmap's size, which may also enlarge the image.
    SetPlacement(Left, Top, Source.Width(), Source.Height());
    // The pixels to import: the bitmap itself at 1, 4 and 8 bits, else its reduction (the caller's
    // bitmap keeps its pixel format).
    std::unique_ptr<TBitmap> converted = std::make_unique<TBitmap>();
    const TPixelFormat format = Source.PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        converted->Assign(&Source);
    } else {
        TBitmap copy;
        copy.Assign(&Source);
        converted = FImage ? ReduceBitmapColors(copy, FImage->ReductionMethod, FImage->DitherKind,
                                                FImage->ReductionBitCount)
                           : ReduceBitmapColors(copy, prWeb216, dkNone, 8);
    }
    AllocatePixels();
    FrameProgress(*this, psStarting, 0, CConverting);
    try {
        // The rows come first: AddMask needs both the indices and the colour table that this call
        // fills.
        ImportRows(*converted);
        if (Source.Transparent()) {
            // A TColor holds red in its lowest byte, so the channels are taken apart in that
            // order. The comparison reads Source and not the converted bitmap, because the
            // reduction may have changed the key colour.
            const TColor t = Source.TransparentColor();
            const QRgb key = qRgb(t & 0xFF, (t >> 8) & 0xFF, (t >> 16) & 0xFF);
            AddMask([&](int x, int y) { return Source.Pixel(x, y) == key; });
        }
    } catch (...) {
        FrameProgress(*this, psEnding, 0, CConverting);
        throw;
    }
    FreeBitmap();
    FrameProgress(*this, psEnding, 100, CConverting);
}

void TGIFSubImage::ImportRows(TBitmap& Bitmap)
{
    const TPixelFormat format = Bitmap.PixelFormat();
    // Bitmaps with a palette keep their indices and their colour table; only the packing is
    // undone, with the leftmost pixel in the high bits. A first byte of 0xA5 gives pixels 10 and 5
    // at four bits, or 1, 0, 1, 0, 0, 1, 0, 1 at one bit.
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        FColorMap->LoadFromDIBColorTable(Bitmap);
        const int bits = Bitmap.BitsPerPixel();
        for (int y = 0; y < Height; ++y) {
            RowProgress(*this, y, Height, CConverting);
            const uint8_t* row = Bitmap.ScanLine(y);
            uint8_t* target = FPixels.data() + size_t(y) * Width;
            for (int x = 0; x < Width; ++x) {
                if (bits == 8)
                    target[x] = row[x];
                else if (bits == 4)
                    target[x] = uint8_t(x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
                else
                    target[x] = uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
            }
        }
        return;
    }
    TDIBReader reader(Bitmap, pf24bit);
    FColorMap->ClearColors();
    // Eight recent (colour, index) pairs, searched backwards from the last hit.
    std::array<std::pair<int32_t, int>, 8> cache;
    // Real colours lie between 0 and 0xFFFFFF, so -1 can mark a slot that was not used yet.
    cache.fill({-1, 0});
    int last = 0;
    for (int y = 0; y < Height; ++y) {
        RowProgress(*this, y, Height, CConverting);
        const uint8_t* p = reader.ScanLine(y);
        uint8_t* target = FPixels.data() + size_t(y) * Width;
        for (int x = 0; x < Width; ++x, p += 3) {
            // The 24-bit row stores blue, green, red; the result has red in the low byte, as
            // TColor does.
            const int32_t color = p[2] | p[1] << 8 | p[0] << 16;
            int index = -1;
            // Adding 7 modulo 8 steps one slot back without going negative: from 2 the search
            // visits 1, 0, 7 and so on. It may stop at an unused slot before it has seen every
            // filled one; a miss is answered by AddUniqueColor, so the cache need not be complete.
            for (int k = 0, slot = last; k < 8; ++k, slot = (slot + 7) % 8) {
                if (cache[size_t(slot)].first < 0)
                    break;
                if (cache[size_t(slot)].first == color) {
                    index = cache[size_t(slot)].second;
                    last = slot;
                    break;
                }
            }
            if (index < 0) {
                index = FColorMap->AddUniqueColor(TColor(color));
                last = (last + 1) % 8;
                cache[size_t(last)] = {color, index};
            }
            target[x] = uint8_t(index);
        }
    }
}

// Gives the masked pixels an index of their own, so no opaque pixel shares the transparent one,
// and records that index in a new graphic control extension. FPixels must already hold the frame.
void TGIFSubImage::AddMask(const std::function<bool(int x, int y)>& Masked)
{
    FColorMap->SortByUse();
    const int count = FColorMap->Count();
    // One entry has to be free for the transparent index, which must also fit a byte. With 256
    // colours, or none, the frame stays opaque.
    if (count < 1 || count > 255)
        return;
    const int transparent = FColorMap->AddColor(clBlack);
    bool any = false;
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = FPixels.data() + size_t(y) * Width;
        for (int x = 0; x < Width; ++x)
            if (Masked(x, y)) {
                row[x] = uint8_t(transparent);
                any = true;
            }
    }
    // Nothing was masked, so the added entry is taken out again and the frame gets no extension.
    if (!any) {
        FColorMap->DeleteColor(transparent);
        return;
    }
    auto* control = new TGIFGraphicControlExtension(this);
    FExtensions->AppendItem(control);
    control->SetTransparentColorFlag(true);
    control->SetTransparentIndex(transparent);
}

// ---- Painting ----------------------------------------------------------------------------------------

QImage TGIFSubImage::MaskedImage()
{
    // Needs both FBitmap and FMask, which PaintFrame makes sure of by asking MaskAvailable first.
    // Set mask bits become pixels with alpha 0.
    QImage image = FBitmap->Image().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Height; ++y) {
        const uint8_t* mask = FMask->ScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Width; ++x)
            if (mask[x >> 3] & (0x80 >> (x & 7)))
                row[x] = 0;
    }
    return image;
}

void TGIFSubImage::PaintFrame(QPainter& Canvas, const QRect& Rect, bool Tile, bool Transparent)
{
    if (!FrameBitmap())
        return;
    const QRect target = Tile ? Rect : ScaledBounds(Rect);
    // MaskAvailable may replace FBitmap with a new rendering, so the image must be fetched after
    // this line and not before it.
    const bool masked = Transparent && HasTransparentIndex && MaskAvailable();
    const QImage image = masked ? MaskedImage() : FBitmap->Image();
    if (!Tile) {
        Canvas.drawImage(target, image);
        return;
    }
    const int cellWidth = FImage ? FImage->Width() : Width, cellHeight = FImage ? FImage->Height() : Height;
    // The loops below step by these sizes and would not end with a step of 0.
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // The tiles repeat at the size of the logical screen, with the frame's offset inside each: on
    // a screen 100 wide, a frame at Left 20 is drawn 20, 120 and 220 pixels from the left edge.
    for (int y = target.top() + Top; y <= target.bottom(); y += cellHeight)
        for (int x = target.left() + Left; x <= target.right(); x += cellWidth) {
            if (masked)
                Canvas.drawImage(QPoint(x, y), image);
            else
                Canvas.drawImage(QRect(x, y, cellWidth, cellHeight), image);
        }
}

}  // namespace brs
