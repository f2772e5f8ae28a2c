// TJpegGraphic: loading through the libjpeg glue straight into the bitmap's rows, saving from them.
#include "EnJpgGr.h"

#include "imaging/formats/EnCLib.h"

#include <cstring>

namespace brs {

BRS_PUBLISHED(TJpegGraphic,
              prop("SaveQuality", &Self::SaveQuality, &Self::SetSaveQuality).Default(80),
              prop("SaveProgressive", &Self::SaveProgressive, &Self::SetSaveProgressive).Default(false),
              prop("OptimizedHuffmanCodes", &Self::OptimizedHuffmanCodes, &Self::SetOptimizedHuffmanCodes)
                  .Default(false))

namespace {

// Decoded rows land in the bitmap's rows; each finished row is one progress step.
class TBitmapRowSink : public TJpegRowSink {
public:
    TBitmapRowSink(TDibGraphic& Graphic, TProgressReporter& Progress) : FGraphic(Graphic), FProgress(Progress) {}
    uint8_t* RowAddress(int y) override { return FGraphic.ScanLine(y); }
    void RowsDone(int y) override
    {
        for (; FDone < y; ++FDone)
            FProgress.Row(FDone, FGraphic.Height());
    }
    // Rows the codec never reached are cleared: the bitmap's memory may hold an earlier picture.
    void ClearRest()
    {
        for (int y = FDone; y < FGraphic.Height(); ++y)
            std::memset(FGraphic.ScanLine(y), 0, size_t(FGraphic.ScanLineSize()));
    }

private:
    TDibGraphic& FGraphic;
    TProgressReporter& FProgress;
    int FDone = 0;
};

int SamplesOf(TJpegRowKind Kind)
{
    return Kind == TJpegRowKind::Gray ? 1 : Kind == TJpegRowKind::Bgr ? 3 : 4;
}

}  // namespace

uint16_t JpegDensityToDpi(int Unit, int Density)
{
    switch (Unit) {
    case 1:
        return uint16_t(Density);
    case 2:
        return uint16_t(std::min<int64_t>(RoundHalfEven(Density * CCentimetersPerInch), 65535));
    default:
        return 0;
    }
}

TJpegGraphic::TJpegGraphic() = default;

int TJpegGraphic::ScaleDenominatorFor(int LongerSide, int Box)
{
    if (Box <= 0) return 1;
    // The codec rounds a scaled side up, as this does.
    for (int denominator : {8, 4, 2})
        if ((int64_t(LongerSide) + denominator - 1) / denominator >= Box) return denominator;
    return 1;
}

int TJpegGraphic::ReducedDenominatorFor(int Width, int Height, int TargetWidth, int TargetHeight)
{
    if (TargetWidth <= 0 || TargetHeight <= 0) return 1;
    // The codec rounds a scaled side up. Twice the target on each side leaves the resize's filter its
    // detail: what the scaled decode averages away lies above what the target can show. An eighth keeps
    // only each block's mean, too coarse to resize from.
    for (int denominator : {4, 2})
        if ((int64_t(Width) + denominator - 1) / denominator >= 2 * int64_t(TargetWidth) &&
            (int64_t(Height) + denominator - 1) / denominator >= 2 * int64_t(TargetHeight))
            return denominator;
    return 1;
}

bool TJpegGraphic::LoadResizedFromStream(QIODevice& Stream)
{
    TJpegDecompress d;
    d.SetSource(Stream);
    d.ReadHeader();
    const TJpegRowKind kind = JpegChooseOutput(d);
    if (kind != TJpegRowKind::Bgr && kind != TJpegRowKind::Cmyk)
        return false;
    d.CheckClaimedSize();
    const int width = int(d.Info()->image_width), height = int(d.Info()->image_height);
    auto resize = std::make_shared<TResizeTransform>();
    if (!FLoadResize(width, height, *resize) || !resize->ResizesFromRows(width, height))
        return false;
    const int denominator =
        FLoadResizeReduced ? ReducedDenominatorFor(width, height, resize->TargetWidth, resize->TargetHeight) : 1;
    const int rowsWidth = int((int64_t(width) + denominator - 1) / denominator);
    const int rowsHeight = int((int64_t(height) + denominator - 1) / denominator);
    if (!resize->ResizesFromRows(rowsWidth, rowsHeight))
        return false;
    d.Info()->scale_num = 1;
    d.Info()->scale_denom = unsigned(denominator);
    d.StartDecompress();
    const TJpegHeaderInfo h = d.GetHeaderInfo();
    if (h.Components != SamplesOf(kind) || h.Width != rowsWidth || h.Height != rowsHeight)
        return false;
    std::vector<uint8_t> cmyk(kind == TJpegRowKind::Cmyk ? size_t(rowsWidth) * 4 : 0);
    const TBgrRowStream rows{rowsWidth, rowsHeight, [&](uint8_t* Row) {
                                 JSAMPROW target = cmyk.empty() ? Row : cmyk.data();
                                 if (d.ReadScanlines(&target, 1) != 1)
                                     throw EJpegError("The JPEG data ended early");
                                 if (!cmyk.empty())
                                     CmykToBgr(cmyk.data(), Row, rowsWidth);
                             }};
    TDibGraphic resized;
    resize->ApplyFromRows(rows, JpegDensityToDpi(h.DensityUnit, h.XDensity), JpegDensityToDpi(h.DensityUnit, h.YDensity),
                          &resized);
    d.FinishDecompress();
    if (d.DataEnded() || d.Warnings() > 0)
        return false;
    // As a resize transform leaves a loaded bitmap: its result assigned.
    Assign(&resized);
    FFileWidth = width;
    FFileHeight = height;
    FLoadedResize = std::move(resize);
    return true;
}

void TJpegGraphic::SingleLoadFromStream(QIODevice& Stream, int ImageToLoad)
{
    FLoadedResize.reset();
    if (FLoadResize && FLoadScaleBox == 0 && !Stream.isSequential()) {
        const qint64 start = Stream.pos();
        FDataIncomplete = false;
        FLoadWarnings = 0;
        try {
            if (LoadResizedFromStream(Stream))
                return;
        } catch (const std::exception&) {
            // The load in full says what is wrong with the file.
        }
        if (!Stream.seek(start))
            throw EJpegError("Cannot read the JPEG stream again");
    }
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FDataIncomplete = false;
    FLoadWarnings = 0;
    TJpegDecompress d;
    d.SetSource(Stream);
    d.ReadHeader();
    TJpegRowKind kind = JpegChooseOutput(d);
    if (kind == TJpegRowKind::Unsupported)
        throw EJpegError("Unsupported color space");
    d.CheckClaimedSize();
    FFileWidth = int(d.Info()->image_width);
    FFileHeight = int(d.Info()->image_height);
    d.Info()->scale_num = 1;
    d.Info()->scale_denom = unsigned(ScaleDenominatorFor(std::max(FFileWidth, FFileHeight), FLoadScaleBox));
    d.StartDecompress();
    TJpegHeaderInfo h = d.GetHeaderInfo();
    if (h.Components != SamplesOf(kind))
        throw EJpegError(QStringLiteral("Invalid number of samples, %1").arg(h.Components));
    // Every row is written by the codec or cleared after it: the memory is not cleared first (a failed
    // load's picture is dropped by the caller).
    NewImageToOverwrite(h.Width, h.Height, kind == TJpegRowKind::Gray ? ifGray256 : ifTrueColor, nullptr,
                        JpegDensityToDpi(h.DensityUnit, h.XDensity), JpegDensityToDpi(h.DensityUnit, h.YDensity));
    TBitmapRowSink sink(*this, progress);
    try {
        JpegReadRows(d, kind, sink);
        sink.ClearRest();
        d.FinishDecompress();
    } catch (...) {
        FDataIncomplete = true;
        FLoadWarnings = d.Warnings();
        throw;
    }
    FDataIncomplete = d.DataEnded();
    FLoadWarnings = d.Warnings();
    progress.Done();
}

void TJpegGraphic::SaveToStream(QIODevice& Stream)
{
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    // Grey bitmaps are written from their palette indices as grey levels, true colour from the
    // blue-green-red rows as they are. An empty bitmap is left to the codec ("Empty JPEG image").
    TJpegCompressSetup s;
    switch (ImageFormat()) {
    case ifGray256:
        s.InputComponents = 1;
        s.InputColorSpace = JCS_GRAYSCALE;
        break;
    case ifTrueColor:
        s.InputComponents = 3;
        s.InputColorSpace = JCS_EXT_BGR;
        break;
    default:
        throw EJpegError("JPEG image must be gray scale or true color");
    }
    s.Width = Width();
    s.Height = Height();
    s.DensityUnit = 1;
    s.XDensity = XDotsPerInch();
    s.YDensity = YDotsPerInch();
    s.Quality = FSaveQuality;
    s.Progressive = FSaveProgressive;
    s.OptimizeCoding = FOptimizedHuffmanCodes;
    TJpegCompress c;
    c.SetDest(Stream);
    c.Setup(s);
    c.StartCompress();
    constexpr int CBatch = 16;
    JSAMPROW rows[CBatch];
    for (int y = 0; y < s.Height;) {
        int n = std::min(CBatch, s.Height - y);
        for (int i = 0; i < n; ++i)
            rows[i] = ScanLine(y + i);
        c.WriteScanlines(rows, n);
        for (int i = 0; i < n; ++i, ++y)
            progress.Row(y, s.Height);
    }
    c.FinishCompress();
    progress.Done();
}

bool TJpegGraphic::IsValidStream(QIODevice& Stream)
{
    QByteArray head = Stream.peek(20);
    return head.size() >= 11 && std::memcmp(head.constData(), "\xFF\xD8\xFF\xE0", 4) == 0 &&
           std::memcmp(head.constData() + 6, "JFIF\0", 5) == 0;
}

}  // namespace brs
