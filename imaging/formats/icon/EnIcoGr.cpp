// TIconGraphic: ".ico" files as TDibGraphic images, through the platform icon TIcon.
#include "EnIcoGr.h"

namespace brs {

BRS_PUBLISHED(TIconGraphic,
    prop("BackgroundColor", &Self::BackgroundColorValue, &Self::SetBackgroundColorValue))

void TIconGraphic::Report(int Percent)
{
    // Each report passes "nothing reported yet", so every one reaches the event.
    ReportPercentProgress(this, Percent, 0, OnProgress, 100, 255);
}

void TIconGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                            uint16_t XDpi, uint16_t YDpi)
{
    FIconMask = QImage();
    TDibGraphic::NewImage(Width, Height, ImageFormat, Palette, XDpi, YDpi);
}

void TIconGraphic::Assign(TPersistent* Source)
{
    TDibGraphic::Assign(Source);
    if (auto* icon = dynamic_cast<TIconGraphic*>(Source); icon && icon != this) {
        FBackgroundColor = icon->FBackgroundColor;
        FIconMask = icon->FIconMask;
    }
}

std::function<void()> TIconGraphic::KeepSettings()
{
    return [this, inheritedRestore = TDibGraphic::KeepSettings(), mask = FIconMask] {
        inheritedRestore();
        FIconMask = mask;
    };
}

void TIconGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    Report(0);
    TIcon icon;
    icon.LoadFromStream(Stream);
    Report(95);
    NewImage(icon.Width(), icon.Height(), ifTrueColor, nullptr, 0, 0);
    Fill(FBackgroundColor);
    {
        TDibCanvas canvas = Canvas();
        icon.Draw(*canvas, QRect(0, 0, icon.Width(), icon.Height()));
    }
    FIconMask = icon.MaskBitmap();
    Report(100);
}

void TIconGraphic::SaveToStream(QIODevice& Stream)
{
    Report(0);
    // The image at its own size on a black bitmap of the icon size: a larger one is cut, a smaller one
    // covers the top-left part. Every pixel is opaque.
    TBitmap color;
    color.SetPixelFormat(pf24bit);
    color.SetSize(CSystemIconSize, CSystemIconSize);
    if (!IsEmpty()) {
        TBitmapCanvas canvas(color);
        Draw(*canvas, QRect(0, 0, Width(), Height()));
    }
    TIcon icon;
    icon.SetPicture(color.Image(), QImage());
    Report(10);
    icon.SaveToStream(Stream);
    Report(100);
}

}  // namespace brs
