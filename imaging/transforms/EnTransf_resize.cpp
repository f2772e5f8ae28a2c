// The resize transform: the filtered two-pass resampler, or a plain stretch copy.
#include "EnTransf.h"

#include "EnResample.h"
#include "EnTransf_rows.h"

#include <memory>
#include <vector>

namespace brs {

using namespace transform_rows;

BRS_PUBLISHED(TResizeTransform)

namespace {
// True-colour sources above this many pixels are stretched by area averaging, smaller ones and palette
// sources by taking the nearest pixel.
constexpr int64_t CAreaStretchMinPixels = 1024;
// Bound of the resampler's rows of the horizontal pass held at once (at most destination width x source
// height x 3 bytes).
constexpr int64_t CMaxResampleWorkBytes = int64_t(4) << 30;
// The grey level of every palette index (256 entries) when each colour of Graphic's palette is a grey;
// empty for true colour and colour palettes.
std::vector<uint8_t> GreyLevels(TDibGraphic* Graphic)
{
    if (Graphic->ImageFormat() == ifTrueColor)
        return {};
    const TMaxLogPalette* palette = Graphic->Palette();
    std::vector<uint8_t> levels(256);
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = palette->palPalEntry[i];
        if (e.peRed != e.peGreen || e.peRed != e.peBlue)
            return {};
        levels[i] = e.peRed;
    }
    return levels;
}

// A grey-palette picture as rows of grey levels: the indices of its rows through the table.
// Only columns FirstColumn .. FirstColumn + Columns - 1 when given.
TBgrSource GreyRowsOf(TDibGraphic* Graphic, const std::vector<uint8_t>& Levels, int FirstColumn = 0, int Columns = -1)
{
    TBgrSource rows{Columns < 0 ? Graphic->Width() : Columns, Graphic->Height(), {}, 1};
    const uint8_t* levels = Levels.data();
    const int depth = GetBitDepth(Graphic->ImageFormat());
    rows.Row = [Graphic, levels, depth, FirstColumn, width = rows.Width](int y, uint8_t* scratch) -> const uint8_t* {
        const uint8_t* row = Graphic->ScanLine(y);
        for (int x = 0; x < width; ++x)
            scratch[x] = levels[PaletteIndexAt(row, depth, FirstColumn + x)];
        return scratch;
    };
    rows.Columns = [Graphic, &Levels, FirstColumn](int First, int Count) {
        return GreyRowsOf(Graphic, Levels, FirstColumn + First, Count);
    };
    return rows;
}

// Stores rows of grey levels: as three equal channels in true colour, else as the palette entry nearest
// to each grey (one look-up per level, made before the rows are written).
TBgrSink GreySinkOf(TDibGraphic* Graphic)
{
    if (Graphic->ImageFormat() == ifTrueColor)
        return [Graphic](int y, const uint8_t* grey) {
            uint8_t* out = Graphic->ScanLine(y);
            for (int x = 0; x < Graphic->Width(); ++x, out += 3)
                out[0] = out[1] = out[2] = grey[x];
        };
    auto nearest = std::make_shared<std::vector<uint8_t>>(256);
    TRgbToPaletteConverter converter(Graphic->Palette());
    for (int v = 0; v < 256; ++v)
        (*nearest)[v] = uint8_t(converter.GetIndex(MakeRgb(uint8_t(v), uint8_t(v), uint8_t(v))));
    return [Graphic, nearest](int y, const uint8_t* grey) {
        for (int x = 0; x < Graphic->Width(); ++x)
            Graphic->SetPaletteIndex(x, y, (*nearest)[grey[x]]);
    };
}

}  // namespace

// The plain stretch between images of one format: each destination pixel copies the value (colour or
// palette index) of the source pixel under its centre.
void TResizeTransform::StretchNearest(TDibGraphic* Source, TDibGraphic* Dest, const QRect& Window,
                                      TProgressReporter& Progress) const
{
    auto pixels = [](const TContributorList& list) {
        std::vector<int> map(list.Count());
        for (int i = 0; i < list.Count(); ++i)
            map[i] = list.Begin(i)->Pixel;
        return map;
    };
    const std::vector<int> xs =
        pixels(NearestContributors(Source->Width(), TargetWidth, Window.left(), Window.width()));
    const std::vector<int> ys =
        pixels(NearestContributors(Source->Height(), TargetHeight, Window.top(), Window.height()));
    ForEachRow(Window.height(), Window.width(), MaxThreads, Progress,
               GatherRow(Source, Dest, [&xs, &ys](int c, int r, int& sx, int& sy) {
                   sx = xs[c], sy = ys[r];
                   return true;
               }));
}

// Colours through contributor lists: the filter's (Resample), area averages or nearest pixels; palette
// destinations store the nearest entry of each resulting colour.
void TResizeTransform::ResampleInto(TDibGraphic* Source, TDibGraphic* Dest, bool Area, const QRect& Window,
                                    TProgressReporter& Progress) const
{
    // A grey palette gives three equal sums for every pixel: they are summed once, on one channel.
    const std::vector<uint8_t> levels = GreyLevels(Source);
    const TBgrSource source = levels.empty() ? BgrRowsOf(Source) : GreyRowsOf(Source, levels);
    const TBgrSink sink = levels.empty() ? TBgrSink([Dest](int y, const uint8_t* bgr) { WriteBgrRow(Dest, y, bgr); })
                                         : GreySinkOf(Dest);
    ResampleRows(source, nullptr, sink, Area, Window, MaxThreads, Progress);
}

void TResizeTransform::ResampleRows(const TBgrSource& Source, const TBgrRowStream* InOrder, const TBgrSink& Sink,
                                    bool Area, const QRect& Window, int Threads, TProgressReporter& Progress) const
{
    const int sw = InOrder ? InOrder->Width : Source.Width, sh = InOrder ? InOrder->Height : Source.Height;
    // Only the window's lists: a band of a large zoom needs a few hundred of the result's many thousand.
    TContributorList columns, rows;
    const int left = Window.left(), top = Window.top(), width = Window.width(), height = Window.height();
    if (Resample) {
        const TResampleFilter& filter = ResampleFilters[FilterIndex];
        columns = FilterContributors(filter, sw, TargetWidth, left, width);
        rows = FilterContributors(filter, sh, TargetHeight, top, height);
    } else if (Area) {
        columns = AreaContributors(sw, TargetWidth, left, width);
        rows = AreaContributors(sh, TargetHeight, top, height);
    } else {
        columns = NearestContributors(sw, TargetWidth, left, width);
        rows = NearestContributors(sh, TargetHeight, top, height);
    }
    // A source read in order keeps a window of rows; the resampler then runs on one thread, so that it asks
    // for them from the top down.
    TBgrSource source = InOrder ? TBgrSource{sw, sh, {}} : Source;
    // A source that can give a part of its rows gives the columns the window needs only.
    if (!InOrder && Source.Columns) {
        int lo = 0, hi = -1;
        columns.PixelRange(lo, hi);
        if (lo <= hi && (lo > 0 || hi < sw - 1)) {
            source = Source.Columns(lo, hi - lo + 1);
            columns.Shift(-lo);
        }
    }
    std::vector<uint8_t> window;
    if (InOrder) {
        Threads = 1;
        const int windowRows = ResampleRowWindow(rows, sh);
        const size_t rowBytes = size_t(sw) * 3;
        window.resize(rowBytes * size_t(windowRows));
        source.Row = [&, windowRows, rowBytes, read = 0](int y, uint8_t*) mutable -> const uint8_t* {
            for (; read <= y; ++read)
                InOrder->Next(window.data() + rowBytes * size_t(read % windowRows));
            if (y <= read - 1 - windowRows)
                throw EVavuvuroError(QStringLiteral("Resize read row %1 after row %2").arg(y).arg(read - 1));
            return window.data() + rowBytes * size_t(y % windowRows);
        };
    }
    ResampleBgr(source, columns, rows, Sink, Threads, [&](int pass, int done, int total) {
        // The horizontal pass fills 20..40 %, the vertical pass 60..100 %, both at once 20..100 %.
        const int from = pass == 1 ? 60 : 20, span = pass == 0 ? 20 : pass == 1 ? 40 : 80;
        Progress.Report(from + span * int64_t(done) / total, 0, 100);
    });
}

QString TResizeTransform::SizeProblem(int Width, int Height) const
{
    const int outputWidth = OutputWindow.isEmpty() ? TargetWidth : OutputWindow.width();
    if (FilterIndex >= CResampleFilterCount)
        return QStringLiteral("Invalid resampling filter index %1").arg(FilterIndex);
    if (Width < 1 || Height < 1)
        return QStringLiteral("Source graphic too small");
    const int minimum = Resample ? 2 : 1;
    if (TargetWidth < minimum || TargetHeight < minimum)
        return QStringLiteral("Destination graphic too small");
    if (int64_t(outputWidth) * Height * 3 > CMaxResampleWorkBytes)
        return QStringLiteral("Image too large to resize");
    return {};
}

void TResizeTransform::CheckSizes(int Width, int Height) const
{
    if (const QString problem = SizeProblem(Width, Height); !problem.isEmpty())
        throw EVavuvuroError(problem);
}

void TResizeTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    const int sw = Source->Width(), sh = Source->Height();
    CheckSizes(sw, sh);

    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const QRect window = ResultWindow(OutputWindow, TargetWidth, TargetHeight);
    const TImageFormat format = ForceFormat ? TargetFormat : Source->ImageFormat();
    NewImageFrom(Source, Dest, window.width(), window.height(), format,
                 format == Source->ImageFormat() ? Source->Palette() : nullptr);

    const bool area = Source->ImageFormat() == ifTrueColor && int64_t(sw) * sh > CAreaStretchMinPixels;
    if (!Resample && !area && format == Source->ImageFormat())
        StretchNearest(Source, Dest, window, progress);
    else
        ResampleInto(Source, Dest, area, window, progress);
    progress.Done();
}

bool TResizeTransform::ResizesFromRows(int Width, int Height) const
{
    return OutputWindow.isEmpty() && !(ForceFormat && TargetFormat != ifTrueColor) && SizeProblem(Width, Height).isEmpty() &&
           (Resample || int64_t(Width) * Height > CAreaStretchMinPixels);
}

void TResizeTransform::ApplyFromRows(const TBgrRowStream& Rows, uint16_t XDpi, uint16_t YDpi, TDibGraphic* Dest)
{
    if (!Dest)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    CheckSizes(Rows.Width, Rows.Height);
    if (!ResizesFromRows(Rows.Width, Rows.Height))
        throw EVavuvuroError(QStringLiteral("This resize needs the whole picture"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    Dest->NewImage(TargetWidth, TargetHeight, ifTrueColor, nullptr, XDpi, YDpi);
    const bool area = int64_t(Rows.Width) * Rows.Height > CAreaStretchMinPixels;
    ResampleRows({}, &Rows, [Dest](int y, const uint8_t* bgr) { WriteBgrRow(Dest, y, bgr); }, area,
                 QRect(0, 0, TargetWidth, TargetHeight), 1, progress);
    progress.Done();
}

}  // namespace brs
