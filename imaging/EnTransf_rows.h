// Internal to the transforms (namespace transform_rows): the checks every ApplyOnDest starts with, the
// row-parallel loop with progress, and a graphic's rows read and written as blue, green, red bytes or
// gathered pixel by pixel, safe to use on different rows from several threads at once.
#pragma once

#include "EnDiGrph.h"
#include "EnMisc.h"
#include "EnResample.h"

#include <functional>
#include <vector>

namespace brs::transform_rows {

// Refuses missing graphics and Source == Dest (EVavuvuroError).
void CheckGraphics(TDibGraphic* Source, TDibGraphic* Dest);
// Dest.Assign (Source), and an empty Dest when Source is empty (Assign keeps Dest's image then).
void CopyUnchanged(TDibGraphic* Source, TDibGraphic* Dest);
// CheckGraphics; for an empty Source also an empty Dest, and false: nothing left to do.
bool PrepareOnDest(TDibGraphic* Source, TDibGraphic* Dest);

// Body (row) for rows 0 .. Count - 1 on up to MaxThreads threads (ParallelRows), progress per finished row.
void ForEachRow(int Count, int64_t CostPerRow, int MaxThreads, TProgressReporter& Progress,
                const std::function<void(int)>& Body);

// Dest becomes a new image (Width x Height, Format, Palette as NewImage takes them) with Source's resolution.
void NewImageFrom(TDibGraphic* Source, TDibGraphic* Dest, int Width, int Height, TImageFormat Format,
                  const TMaxLogPalette* Palette);

// The rows of Graphic: true colour directly, palette formats expanded through the palette (as RGB reads).
TBgrSource BgrRowsOf(TDibGraphic* Graphic);
// Writes row y of Graphic from blue, green, red bytes: true colour copies them, palette formats store the
// nearest palette entry (as SetRGB does, through a converter of the call's own).
void WriteBgrRow(TDibGraphic* Graphic, int y, const uint8_t* Bgr);

// A row body that fills destination row r pixel by pixel from the source pixel that Map names: Map (c, r,
// sx, sy) returns false for a pixel outside the source, which gets Fill (FillIndex for palette formats).
// True colour copies the colour bytes, palette formats the palette index; a destination whose class kept
// another format than the source's gets colours (the nearest entry of its palette). Rows may run on several
// threads at once.
template <class Map>
std::function<void(int)> GatherRow(TDibGraphic* Source, TDibGraphic* Dest, Map map, TRgb Fill = CBlackRgb,
                                   int FillIndex = 0)
{
    const int width = Dest->Width();
    if (Dest->ImageFormat() != Source->ImageFormat())
        return [=](int r) {
            std::vector<uint8_t> bgr(size_t(width) * 3);
            for (int c = 0; c < width; ++c) {
                int sx, sy;
                const TRgb colour = map(c, r, sx, sy) ? Source->GetRGB(sx, sy) : Fill;
                bgr[3 * c] = colour.Blue, bgr[3 * c + 1] = colour.Green, bgr[3 * c + 2] = colour.Red;
            }
            WriteBgrRow(Dest, r, bgr.data());
        };
    if (Dest->ImageFormat() == ifTrueColor)
        return [=](int r) {
            uint8_t* out = Dest->ScanLine(r);
            for (int c = 0; c < width; ++c, out += 3) {
                int sx, sy;
                if (map(c, r, sx, sy)) {
                    const uint8_t* in = Source->ScanLine(sy) + 3 * sx;
                    out[0] = in[0], out[1] = in[1], out[2] = in[2];
                } else {
                    out[0] = Fill.Blue, out[1] = Fill.Green, out[2] = Fill.Red;
                }
            }
        };
    return [=](int r) {
        for (int c = 0; c < width; ++c) {
            int sx, sy;
            Dest->SetPaletteIndex(c, r, map(c, r, sx, sy) ? Source->GetPaletteIndex(sx, sy) : FillIndex);
        }
    };
}

// Dest becomes a Width x Height image of Source's format, palette and resolution whose destination pixel
// (c, r) is Source's pixel named by Map (as GatherRow), filled row by row in parallel with progress.
template <class Map>
void GatherImage(TDibGraphic* Source, TDibGraphic* Dest, int Width, int Height, int MaxThreads,
                 TProgressReporter& Progress, Map map, TRgb Fill = CBlackRgb, int FillIndex = 0)
{
    NewImageFrom(Source, Dest, Width, Height, Source->ImageFormat(), Source->Palette());
    ForEachRow(Height, Width, MaxThreads, Progress, GatherRow(Source, Dest, map, Fill, FillIndex));
}

}  // namespace brs::transform_rows
