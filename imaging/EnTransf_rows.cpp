// Internal to the transforms: graphics read and written row by row; see EnTransf_rows.h.
#include "EnTransf_rows.h"

#include "EnParallel.h"

#include <cstring>

namespace brs::transform_rows {

// Bridges graphics of differing formats and row-wise transforms: checks the graphics, creates the
// destination image, and moves rows as blue, green, red bytes. A transform reads rows through
// BgrRowsOf and stores results through WriteBgrRow, while ForEachRow spreads the work and reports
// progress. The destination needs its size and palette from NewImageFrom before rows are written.
void CheckGraphics(TDibGraphic* Source, TDibGraphic* Dest)
{
    if (!Source || !Dest)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    if (Source == Dest)
        throw EVavuvuroError(QStringLiteral("The source and the destination of a transform must be different graphics"));
}

void CopyUnchanged(TDibGraphic* Source, TDibGraphic* Dest)
{
    Dest->Assign(Source);
    if (Source->IsEmpty())
        Dest->Clear();
}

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
    // Turns the count of finished rows into a zero-based row number: a done of 10 is reported as
    // row 9.
    ParallelRows(Count, CostPerRow, MaxThreads, Body, [&](int done) { Progress.Row(done - 1, Count); });
}

void NewImageFrom(TDibGraphic* Source, TDibGraphic* Dest, int Width, int Height, TImageFormat Format,
                  const TMaxLogPalette* Palette)
{
    Dest->NewImage(Width, Height, Format, Palette, uint16_t(Source->XDotsPerInch()), uint16_t(Source->YDotsPerInch()));
}

TBgrSource BgrRowsOf(TDibGraphic* Graphic)
{
    TBgrSource rows{Graphic->Width(), Graphic->Height(), {}};
    // This branch ignores the scratch buffer and hands out the graphic's own scan line; the
    // palette branch needs 3 * Width scratch bytes. Both capture the raw pointer, so Graphic must
    // outlive the returned rows.
    if (Graphic->ImageFormat() == ifTrueColor)
        rows.Row = [Graphic](int y, uint8_t*) -> const uint8_t* { return Graphic->ScanLine(y); };
    else
        rows.Row = [Graphic, width = rows.Width](int y, uint8_t* scratch) -> const uint8_t* {
            for (int x = 0; x < width; ++x) {
                const TRgb c = Graphic->GetRGB(x, y);
                scratch[3 * x] = c.Blue, scratch[3 * x + 1] = c.Green, scratch[3 * x + 2] = c.Red;
            }
            return scratch;
        };
    return rows;
}

void WriteBgrRow(TDibGraphic* Graphic, int y, const uint8_t* Bgr)
{
    const int width = Graphic->Width();
    if (Graphic->ImageFormat() == ifTrueColor) {
        // Copies just the pixel bytes, 30 for a width of 10.
        std::memcpy(Graphic->ScanLine(y), Bgr, size_t(width) * 3);
        return;
    }
    TRgbToPaletteConverter converter(Graphic->Palette());
    for (int x = 0; x < width; ++x, Bgr += 3)
        Graphic->SetPaletteIndex(x, y, converter.GetIndex(MakeRgb(Bgr[2], Bgr[1], Bgr[0])));
}

}  // namespace brs::transform_rows
