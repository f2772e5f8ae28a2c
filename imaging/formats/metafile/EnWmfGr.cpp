// TMetaFileGraphic: metafiles as TDibGraphic images (see EnWmfGr_metafile.h for the metafile itself).
#include "EnWmfGr.h"

#include "EnWmfGr_metafile.h"

namespace brs {

BRS_PUBLISHED(TMetaFileGraphic,
    prop("BackgroundColor", &Self::BackgroundColorValue, &Self::SetBackgroundColorValue))

TMetaFileGraphic::TMetaFileGraphic() = default;
TMetaFileGraphic::~TMetaFileGraphic() = default;

void TMetaFileGraphic::Report(int Percent)
{
    // Each report passes "nothing reported yet", so every one reaches the event.
    ReportPercentProgress(this, Percent, 0, OnProgress, 100, 255);
}

void TMetaFileGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                                uint16_t XDpi, uint16_t YDpi)
{
    FMetafile.reset();
    TDibGraphic::NewImage(Width, Height, ImageFormat, Palette, XDpi, YDpi);
}

void TMetaFileGraphic::Assign(TPersistent* Source)
{
    TDibGraphic::Assign(Source);
    if (auto* meta = dynamic_cast<TMetaFileGraphic*>(Source); meta && meta != this) {
        FBackgroundColor = meta->FBackgroundColor;
        FMetafile = meta->FMetafile;
    }
}

std::function<void()> TMetaFileGraphic::KeepSettings()
{
    return [this, inheritedRestore = TDibGraphic::KeepSettings(), kept = FMetafile] {
        inheritedRestore();
        FMetafile = kept;
    };
}

void TMetaFileGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    Report(0);
    auto loaded = std::make_shared<metafile::TMetafile>(metafile::ReadMetafile(Stream, DefaultImageXDpi()));
    Report(95);
    // The pictures the renderer makes count against the load's budget before they are made: the drawing,
    // for WMF libwmf's own picture beside it, for EMF every bitmap of it, which Qt SVG decodes at 32 bits.
    const bool emf = loaded->Kind == metafile::TKind::Emf;
    ChargeImageLoad(int64_t(loaded->Width) * loaded->Height * (emf ? 4 : 8) + (emf ? loaded->BitmapPixels * 4 : 0));
    // Drawn before the image is replaced, so that a metafile the renderer refuses changes nothing.
    const QImage drawn = metafile::Render(*loaded, qRgb(FBackgroundColor.Red, FBackgroundColor.Green,
                                                         FBackgroundColor.Blue));
    NewImage(loaded->Width, loaded->Height, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < loaded->Height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uint8_t* row = ScanLine(y);
        for (int x = 0; x < loaded->Width; ++x) {
            row[3 * x] = uint8_t(qBlue(source[x]));
            row[3 * x + 1] = uint8_t(qGreen(source[x]));
            row[3 * x + 2] = uint8_t(qRed(source[x]));
        }
    }
    FMetafile = std::move(loaded);
    Report(100);
}

void TMetaFileGraphic::SaveToStream(QIODevice& Stream)
{
    Report(0);
    if (IsEmpty()) throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    Report(5);
    metafile::WriteEnhMetafile(*this, Stream, DefaultImageXDpi());
    Report(100);
}

bool TMetaFileGraphic::IsValidStream(QIODevice& Stream)
{
    return metafile::IsMetafileSignature(Stream.peek(100));
}

QImage TMetaFileGraphic::UndrawnMask() const
{
    return FMetafile ? metafile::UndrawnMask(*FMetafile) : QImage();
}

}  // namespace brs
