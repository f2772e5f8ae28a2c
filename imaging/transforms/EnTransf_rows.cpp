// Internal to the transforms: graphics read and written row by row; see EnTransf_rows.h.
#include "EnTransf_rows.h"

#include "imaging/core/EnParallel.h"

#include <array>
#include <cstring>
#include <memory>

namespace brs::transform_rows {

void CheckGraphics(TDibGraphic* Source, TDibGraphic* Dest)
{
    if (!Source || !Dest)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    if (Source == Dest)
        throw EVavuvuroError(QStringLiteral("The source and the destination of a transform must be different graphics"));
}

// Clearing after Assign makes an empty Source leave Dest empty too.
void CopyUnchanged(TDibGraphic* Source, TDibGraphic* Dest)
{
    Dest->Assign(Source);
    if (Source->IsEmpty())
        Dest->Clear();
}

// True means there are pixels to work on. False means Dest is already finished, and the caller
// must return without creating an image or reporting progress.
bool PrepareOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    if (!Source->IsEmpty())
        return true;
    CopyUnchanged(Source, Dest);
    return false;
}

void ForEachRow(int Count, int64_t CostPerRow, int MaxThreads, TProgressReporter& Progress,
                const std::function<void(int)>& Body)
{
    // The callback gets a count of finished rows and passes on an index: done = 10 of 10 rows is
    // reported as row 9.
    ParallelRows(Count, CostPerRow, MaxThreads, Body, [&](int done) { Progress.Row(done - 1, Count); });
}

void NewImageFrom(TDibGraphic* Source, TDibGraphic* Dest, int Width, int Height, TImageFormat Format,
                  const TMaxLogPalette* Palette)
{
    // The resolution is read before NewImage runs, so Source and Dest may be the same graphic
    // here, as in TNegativeTransform::Invert.
    Dest->NewImage(Width, Height, Format, Palette, uint16_t(Source->XDotsPerInch()), uint16_t(Source->YDotsPerInch()));
}

TBgrSource BgrRowsOf(TDibGraphic* Graphic) { return BgrRowsOf(Graphic, 0, Graphic->Width()); }

TBgrSource BgrRowsOf(TDibGraphic* Graphic, int FirstColumn, int Columns)
{
    TBgrSource rows{Columns, Graphic->Height(), {}};
    // First counts from the left edge of this window, not of the graphic: FirstColumn 100 and
    // First 20 start at column 120.
    rows.Columns = [Graphic, FirstColumn](int First, int Count) { return BgrRowsOf(Graphic, FirstColumn + First, Count); };
    if (Graphic->ImageFormat() == ifTrueColor)
        rows.Row = [Graphic, FirstColumn](int y, uint8_t*) -> const uint8_t* {
            // Points straight into the graphic and leaves the scratch buffer unused, so callers
            // must read the returned pointer and not write through it.
            return Graphic->ScanLine(y) + size_t(FirstColumn) * 3;
        };
    else {
        // The palette's colours as blue, green, red bytes by index, looked up for the indices of each row.
        auto colours = std::make_shared<std::array<uint8_t, 3 * 256>>();
        // The colours are copied once, here; a later palette change does not reach rows already
        // set up.
        const TMaxLogPalette* palette = Graphic->Palette();
        for (int i = 0; i < 256; ++i) {
            const TPaletteEntry& e = palette->palPalEntry[i];
            (*colours)[3 * i] = e.peBlue, (*colours)[3 * i + 1] = e.peGreen, (*colours)[3 * i + 2] = e.peRed;
        }
        const int depth = GetBitDepth(Graphic->ImageFormat());
        rows.Row = [Graphic, colours, depth, FirstColumn, width = rows.Width](int y, uint8_t* scratch) -> const uint8_t* {
            const uint8_t* row = Graphic->ScanLine(y);
            const uint8_t* table = colours->data();
            // Scratch must hold 3 * width bytes. Pixels are addressed by number, so a window may
            // start inside a byte: at 4 bits, column 3 is the low half of byte 1.
            for (int x = 0; x < width; ++x)
                std::memcpy(scratch + 3 * x, table + 3 * PaletteIndexAt(row, depth, FirstColumn + x), 3);
            return scratch;
        };
    }
    return rows;
}

void WriteBgrRow(TDibGraphic* Graphic, int y, const uint8_t* Bgr)
{
    const int width = Graphic->Width();
    if (Graphic->ImageFormat() == ifTrueColor) {
        std::memcpy(Graphic->ScanLine(y), Bgr, size_t(width) * 3);
        return;
    }
    // A converter of its own for each call, so rows written on several threads share none.
    TRgbToPaletteConverter converter(Graphic->Palette());
    for (int x = 0; x < width; ++x, Bgr += 3)
        Graphic->SetPaletteIndex(x, y, converter.GetIndex(MakeRgb(Bgr[2], Bgr[1], Bgr[0])));
}

}  // namespace brs::transform_rows
