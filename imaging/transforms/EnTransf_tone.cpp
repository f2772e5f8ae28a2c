// The point operations (negative, brightness, contrast, gamma, gray) and the 3 x 3 convolutions with
// their sharpen and emboss presets.
#include "EnTransf.h"

#include "imaging/core/EnParallel.h"
#include "EnPixelOps.h"
#include "EnTransf_rows.h"

#include <array>
#include <cstring>
#include <vector>

namespace brs {

using namespace transform_rows;

BRS_PUBLISHED(TNegativeTransform)
BRS_PUBLISHED(TBrightnessTransform)
BRS_PUBLISHED(TContrastTransform)
BRS_PUBLISHED(TGammaTransform)
BRS_PUBLISHED(TConvertToGrayTransform)
BRS_PUBLISHED(TConvolutionTransform)
BRS_PUBLISHED(TSharpenTransform)
BRS_PUBLISHED(TEmbossTransform)

void RgbToHsl(TRgb Color, float& Hue, float& Saturation, float& Lightness)
{
    RgbValuesToHsl(Color.Red, Color.Green, Color.Blue, Hue, Saturation, Lightness);
}

TRgb HslToRgb(float Hue, float Saturation, float Lightness)
{
    // The casts below keep only the low 8 bits, so the channels must already lie in 0 to 255; 256
    // would turn into 0.
    int r, g, b;
    HslToRgbValues(Hue, Saturation, Lightness, r, g, b);
    return MakeRgb(uint8_t(r), uint8_t(g), uint8_t(b));
}

namespace {

// Replaces every pixel's colour by Map (colour) in place. True colour maps pixel by pixel; a palette
// format maps each palette entry once and stores the nearest entry of the result (what writing the
// colour with SetRGB stores) in every pixel of that index.
void MapColoursInPlace(TDibGraphic* Graphic, int MaxThreads, TProgressReporter& Progress,
                       const std::function<TRgb(TRgb)>& Map)
{
    const int w = Graphic->Width();
    if (Graphic->ImageFormat() == ifTrueColor) {
        // Map is called from several threads at once here, so it must not change any state it
        // shares between calls.
        ForEachRow(Graphic->Height(), w, MaxThreads, Progress, [&](int y) {
            uint8_t* p = Graphic->ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                // The bytes lie as blue, green, red while MakeRgb takes red first, hence the
                // reversed indices.
                const TRgb c = Map(MakeRgb(p[2], p[1], p[0]));
                p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red;
            }
        });
        return;
    }
    std::array<int, 256> newIndex;
    const TPaletteEntry* entries = Graphic->Palette()->palPalEntry;
    // The whole table is filled on the calling thread before any pixel changes, so the row threads
    // only read it. The palette itself stays as it is; two entries whose new colours are nearest
    // to the same entry become one index, and a small change of colour may map an entry back to
    // itself.
    for (int i = 0; i < 256; ++i)
        newIndex[i] = Graphic->RgbToPaletteConverter()->GetIndex(
            Map(MakeRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue)));
    // Pixels of 1 or 4 bits share a byte with their neighbours in the row, so the work may be
    // split between threads by rows but not within one.
    ForEachRow(Graphic->Height(), w, MaxThreads, Progress, [&](int y) {
        for (int x = 0; x < w; ++x)
            Graphic->SetPaletteIndex(x, y, newIndex[Graphic->GetPaletteIndex(x, y)]);
    });
}

// Runs an in-place transform's Work on Graphic between the progress reports 0 and 100; an empty graphic
// stays as it is.
void RunInPlace(TImageTransform& Transform, TDibGraphic* Graphic, const std::function<void(TProgressReporter&)>& Work)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    // Returns before the reporter exists, so an empty graphic causes no progress reports at all.
    if (Graphic->IsEmpty())
        return;
    TProgressReporter progress(&Transform, Transform.OnProgress);
    progress.Start();
    Work(progress);
    // Not reached when Work throws: the exception goes to the caller without the final report.
    progress.Done();
}

// Every pixel's HSL lightness l becomes Curve (l), in place.
void ChangeLightness(TImageTransform& Transform, TDibGraphic* Graphic, const std::function<float(float)>& Curve)
{
    RunInPlace(Transform, Graphic, [&](TProgressReporter& progress) {
        // Curve is held by reference, which is enough because the whole row loop ends before this
        // method returns. Like Map, it runs on several threads.
        MapColoursInPlace(Graphic, Transform.MaxThreads, progress, [&Curve](TRgb c) {
            float h, s, l;
            RgbToHsl(c, h, s, l);
            return HslToRgb(h, s, Curve(l));
        });
    });
}

}  // namespace

// ---- Negative -------------------------------------------------------------------------------------

void TNegativeTransform::Apply(TDibGraphic* Graphic)
{
    RunInPlace(*this, Graphic, [&](TProgressReporter& progress) { Invert(Graphic, progress); });
}

// Black and white, gray and true colour are inverted in the pixel data; the two colour palette
// formats keep their pixel indices and get an inverted palette instead. Flipping the bits of an
// index gives the negative only where the palette runs evenly from dark to light: in 16 grays
// index 3 becomes 12. In a colour palette the flipped index would name an unrelated colour.
void TNegativeTransform::Invert(TDibGraphic* Graphic, TProgressReporter& Progress) const
{
    const int w = Graphic->Width(), h = Graphic->Height();
    const size_t rowBytes = Graphic->ScanLineSize();
    switch (Graphic->ImageFormat()) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256:
    case ifTrueColor: {
        // Inverting a byte inverts each of its 1-, 4- or 8-bit values; true colour leaves the padding alone.
        const size_t bytes = Graphic->ImageFormat() == ifTrueColor ? size_t(w) * 3 : rowBytes;
        ForEachRow(h, w, MaxThreads, Progress, [&](int y) {
            uint8_t* p = Graphic->ScanLine(y);
            for (size_t i = 0; i < bytes; ++i)
                p[i] = uint8_t(~p[i]);
        });
        break;
    }
    case ifColor16:
    case ifColor256: {
        // Works on a copy, because the graphic's own palette must stay valid until the image is
        // recreated with the new one.
        TMaxLogPalette inverted = *Graphic->Palette();
        for (int i = 0; i < inverted.palNumEntries; ++i) {
            TPaletteEntry& e = inverted.palPalEntry[i];
            e = {uint8_t(255 - e.peRed), uint8_t(255 - e.peGreen), uint8_t(255 - e.peBlue), 0};
        }
        // The pixels wait in a plain image with the inverted palette while the graphic is recreated.
        const TImageFormat format = Graphic->ImageFormat();
        TDibGraphic saved;
        NewImageFrom(Graphic, &saved, w, h, format, &inverted);
        // Both images have the same width and format, so whole rows can be copied as bytes,
        // whatever the bits per pixel. These copies run on the calling thread and report no rows.
        for (int y = 0; y < h; ++y)
            std::memcpy(saved.ScanLine(y), Graphic->ScanLine(y), rowBytes);
        NewImageFrom(Graphic, Graphic, w, h, format, &inverted);
        // Tested after NewImage because only then is it known which format the graphic really has.
        // With the format kept, the old indices go back unchanged and now select the inverted
        // colours.
        if (Graphic->ImageFormat() == format) {
            for (int y = 0; y < h; ++y)
                std::memcpy(Graphic->ScanLine(y), saved.ScanLine(y), rowBytes);
        } else {  // the graphic's class keeps a format of its own: the inverted colours go in
            std::vector<TRgb> row(static_cast<size_t>(w));
            for (int y = 0; y < h; ++y) {
                // The saved image already has the inverted palette, so the colours read here are
                // the negative and need no further change.
                saved.ReadRgbRow(y, row.data());
                for (int x = 0; x < w; ++x)
                    Graphic->SetRGB(x, y, row[x]);
            }
        }
        break;
    }
    }
}

void TNegativeTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CopyThenApply(Source, Dest);
}

// ---- Brightness and contrast ----------------------------------------------------------------------

void TBrightnessTransform::SetPercent(double Value) { FPercent = BoundFloat(Value, -100, 100); }

void TBrightnessTransform::Apply(TDibGraphic* Graphic)
{
    // The curve gets its own copy of the value, so a SetPercent made during the run, for instance
    // from OnProgress, cannot give the lower rows another brightness than the upper ones.
    const double percent = FPercent;
    ChangeLightness(*this, Graphic, [percent](float l) { return BrightenLightness(l, percent); });
}

void TBrightnessTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CopyThenApply(Source, Dest);
}

void TContrastTransform::SetFactor(int Value) { FFactor = BoundInteger(Value, 0, 100); }

void TContrastTransform::Apply(TDibGraphic* Graphic)
{
    // Factor and direction are copied together for the same reason as the percentage in the
    // brightness transform: one run uses one setting.
    const int factor = FFactor;
    const bool increase = IncreaseContrast;
    ChangeLightness(*this, Graphic, [factor, increase](float l) { return ContrastLightness(l, factor, increase); });
}

void TContrastTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CopyThenApply(Source, Dest);
}

// ---- Gamma and gray -------------------------------------------------------------------------------

void TGammaTransform::SetGamma(double Value) { FGamma = BoundFloat(Value, 0.1, 7); }

void TGammaTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    if (!PrepareOnDest(Source, Dest))
        return;
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    // The result is asked for in true colour even for a palette source, since the corrected
    // colours need not occur in the source's palette.
    NewImageFrom(Source, Dest, Source->Width(), Source->Height(), ifTrueColor, nullptr);
    // One entry for each byte value, so the power function is not needed per pixel; all three
    // channels go through the same table.
    const auto table = GammaTable(FGamma);
    const TBgrSource rows = BgrRowsOf(Source);
    ForEachRow(rows.Height, rows.Width, MaxThreads, progress, [&](int y) {
        // The buffers belong to the thread and keep their memory from row to row. They may still
        // have the size of an earlier image, so both are resized for every row.
        thread_local std::vector<uint8_t> scratch, out;
        scratch.resize(size_t(rows.Width) * 3);
        out.resize(scratch.size());
        // May point into Source's own pixels, which is why the result goes to a separate buffer
        // and not back into this one.
        const uint8_t* in = rows.Row(y, scratch.data());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = table[in[i]];
        WriteBgrRow(Dest, y, out.data());
    });
    progress.Done();
}

void TConvertToGrayTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    if (!PrepareOnDest(Source, Dest))
        return;
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    NewImageFrom(Source, Dest, Source->Width(), Source->Height(), TargetFormat, nullptr);
    const TGrayWeights weights(RedWeight, GreenWeight, BlueWeight);
    // Asks Dest and not TargetFormat, since a destination class may keep a format of its own;
    // writing 3 bytes a pixel into a palette row would run past its end.
    const bool trueColour = Dest->ImageFormat() == ifTrueColor;
    std::array<int, 256> grayIndex{};  // the nearest palette entry of each gray
    // Only 256 grays are possible, so the nearest entries are searched once, before the threads
    // start, and each pixel then needs just a table lookup.
    if (!trueColour)
        for (int g = 0; g < 256; ++g)
            grayIndex[g] = Dest->RgbToPaletteConverter()->GetIndex(MakeRgb(uint8_t(g), uint8_t(g), uint8_t(g)));
    const TBgrSource rows = BgrRowsOf(Source);
    ForEachRow(rows.Height, rows.Width, MaxThreads, progress, [&](int y) {
        thread_local std::vector<uint8_t> scratch;
        scratch.resize(size_t(rows.Width) * 3);
        const uint8_t* in = rows.Row(y, scratch.data());
        // Null for palette formats, whose pixels are written through SetPaletteIndex; the pointer
        // is used only in the true colour branch.
        uint8_t* out = trueColour ? Dest->ScanLine(y) : nullptr;
        for (int x = 0; x < rows.Width; ++x, in += 3) {
            const uint8_t gray = weights.Gray(in[2], in[1], in[0]);
            if (trueColour)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = gray;
            else
                Dest->SetPaletteIndex(x, y, grayIndex[gray]);
        }
    });
    progress.Done();
}

// ---- Convolutions ---------------------------------------------------------------------------------

void TConvolutionTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    TKernel3x3 kernel;
    std::memcpy(kernel.Weights, Kernel, sizeof Kernel);
    // A divisor of 0 counts as 1, which keeps the division in the convolution defined and leaves
    // the weighted sum unscaled.
    kernel.Divisor = KernelDivisor == 0 ? 1 : KernelDivisor;
    Convolve(Source, Dest, kernel);
}

// The kernel comes in as a parameter, so a descendant can pass one it has worked out for this run
// without changing its Kernel and KernelDivisor fields.
void TConvolutionTransform::Convolve(TDibGraphic* Source, TDibGraphic* Dest, const TKernel3x3& Kernel3x3)
{
    CheckGraphics(Source, Dest);
    const int w = Source->Width(), h = Source->Height();
    // Below 3 x 3 no pixel has all eight neighbours. Empty graphics end here too, which is why
    // CheckGraphics is enough above. Dest becomes a plain copy, not a new true colour image, and
    // no progress is reported.
    if (w < 3 || h < 3) {
        CopyUnchanged(Source, Dest);
        return;
    }
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    NewImageFrom(Source, Dest, w, h, ifTrueColor, nullptr);
    // A destination class whose NewImage keeps another format gets each channel rounded down to a
    // multiple of 7 before the nearest palette entry is stored.
    const bool coarse = Dest->ImageFormat() != ifTrueColor;
    const TBgrSource rows = BgrRowsOf(Source);
    const size_t rowBytes = size_t(w) * 3;

    auto body = [&](int y) {
        thread_local std::vector<uint8_t> scratch, out;
        // Three slots, for the rows above, at and below y, because all three pointers are in use
        // at once and a palette source writes each row into its slot. With w = 100 they start at
        // bytes 0, 300 and 600.
        scratch.resize(rowBytes * 3);
        out.resize(rowBytes);
        const uint8_t* row = rows.Row(y, scratch.data() + rowBytes);
        std::memcpy(out.data(), row, rowBytes);  // borders stay as they are
        // The first and last rows lack a neighbour and keep the source colours copied above.
        if (y > 0 && y < h - 1) {
            ConvolveRow(rows.Row(y - 1, scratch.data()), row, rows.Row(y + 1, scratch.data() + 2 * rowBytes), w,
                        Kernel3x3, out.data());
            if (coarse)
                for (size_t i = 3; i < rowBytes - 3; ++i)
                    out[i] = uint8_t(out[i] / 7 * 7);
        }
        WriteBgrRow(Dest, y, out.data());
    };
    // The cost of a row counts the nine weights applied to each pixel, so it is nine times that of
    // a plain point operation of the same width.
    ForEachRow(h, int64_t(w) * 9, MaxThreads, progress, body);
    progress.Done();
}

TSharpenTransform::TSharpenTransform()
{
    // The outer weights add up to -12 and the centre brings the sum to 25, the divisor, so an even
    // area keeps its colour.
    const int8_t preset[3][3] = {{-1, -2, -1}, {-2, 37, -2}, {-1, -2, -1}};
    std::memcpy(Kernel, preset, sizeof Kernel);
    KernelDivisor = 25;
}

void TSharpenTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    // Kernel with the centre weight and divisor that Strength gives; they add up to the same sum, so
    // flat areas keep their colour.
    const int a = Round((100 - BoundInteger(Strength, 0, 100)) / 4.0);
    TKernel3x3 kernel;
    std::memcpy(kernel.Weights, Kernel, sizeof Kernel);
    // Strength 0 gives a = 25, centre 40 and divisor 28; strength 100 gives a = 0, centre 15 and
    // divisor 3, the strongest effect. The centre and KernelDivisor fields are not used here, but
    // the eight outer weights are: the sum matches the divisor only while they add up to -12. The
    // preset's 37 and 25 are the case a = 22. The centre stays between 15 and 40, within int8_t.
    kernel.Weights[1][1] = int8_t(a + 15);
    kernel.Divisor = a + 3;
    Convolve(Source, Dest, kernel);
}

TEmbossTransform::TEmbossTransform()
{
    // Negative weights around one corner and positive ones around the opposite corner turn a
    // change of brightness along that diagonal into relief. The sum is 1, equal to the divisor, so
    // even areas keep their colour.
    const int8_t preset[3][3] = {{-1, -1, 0}, {-1, 1, 1}, {0, 1, 1}};
    std::memcpy(Kernel, preset, sizeof Kernel);
    KernelDivisor = 1;
}

}  // namespace brs
