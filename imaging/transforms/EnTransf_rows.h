// Internal to the transforms (namespace transform_rows): a graphic's rows gathered pixel by pixel, safe to
// use on different rows from several threads at once. The checks every ApplyOnDest starts with, the
// row-parallel loop and the rows read and written as blue, green, red bytes are public, in EnTransf.h.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "EnTransf.h"

#include <functional>
#include <vector>

namespace brs::transform_rows {

// The part of a Width x Height result that a transform's OutputWindow asks for: the whole result for an empty
// window; EVavuvuroError "Output window outside the image" for one that does not lie inside it.
inline QRect ResultWindow(const QRect& Window, int Width, int Height)
{
    const QRect whole(0, 0, Width, Height);
    if (Window.isEmpty())
        return whole;
    if (!whole.contains(Window))
        throw EVavuvuroError(QStringLiteral("Output window outside the image"));
    return Window;
}

// The palette index of pixel x of a row of 1, 4 or 8 bits a pixel (leftmost pixel in the high bits).
inline int PaletteIndexAt(const uint8_t* Row, int Depth, int x)
{
    if (Depth == 8)
        return Row[x];
    if (Depth == 4)
        return (x & 1) ? Row[x >> 1] & 0x0F : Row[x >> 1] >> 4;
    return (Row[x >> 3] >> (7 - (x & 7))) & 1;
}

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
