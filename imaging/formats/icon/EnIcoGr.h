// The icon format: the platform icon TIcon (one picture of an ICO file with its transparency mask, read and
// written by our own ICO codec) and TIconGraphic, the TDibGraphic format class for ".ico" files, which
// shows an icon over a background colour and writes images as icons of the system icon size.
#pragma once

#include "imaging/core/EnDiGrph.h"

namespace brs {

// The size of the icons the program writes (the system icon size).
constexpr int CSystemIconSize = 32;

// The platform icon: one picture of an icon file. Loading reads the 32 x 32 entry with the most colours
// (without one, the entry of the nearest size, larger before smaller); entries are BMP images of 1, 4, 8,
// 24 or 32 bits with their AND mask (32-bit alpha where the file has any) or PNG images. A cursor, a file
// without entries or with an entry outside the file, and a damaged entry raise EImageFormatError
// "Invalid icon"; the icon then stays as it was. Saving writes one entry: 24-bit colours with the mask.
class TIcon : public TGraphic {
    BRS_CLASS(TIcon, TGraphic)
public:
    TIcon() = default;

    // The colours with their transparency (QImage::Format_ARGB32; alpha 0 where the icon is transparent);
    // a null image when empty.
    const QImage& Picture() const { return FPicture; }
    // The transparency mask (QImage::Format_Mono, 1 = transparent, 0 = opaque), as big as the picture.
    const QImage& MaskBitmap() const { return FMask; }
    // Makes the icon from a colour picture and a mask of the same size (1 = transparent); a null mask
    // makes every pixel opaque. EInvalidGraphic "Invalid icon" when the sizes differ or are over 256.
    void SetPicture(const QImage& Color, const QImage& Mask);

    void SetWidth(int) override;
    void SetHeight(int) override;
    // Paints the picture stretched into Rect; its transparent parts leave Canvas as it was.
    void Draw(QPainter& Canvas, const QRect& Rect) override;
    void LoadFromStream(QIODevice& Stream) override;
    // EInvalidGraphic "Icon image is empty" for an empty icon.
    void SaveToStream(QIODevice& Stream) override;
    void Assign(TPersistent* Source) override;

protected:
    bool GetEmpty() const override { return FPicture.isNull(); }
    int GetWidth() const override { return FPicture.width(); }
    int GetHeight() const override { return FPicture.height(); }

private:
    QImage FPicture;
    QImage FMask;
};

// Whether the stream starts with an icon directory whose type is below 2, whose entry count is above 0 and
// whose first entry is 16, 32 or 64 pixels wide and high (the position is kept).
bool IsIconStream(QIODevice& Stream);

// ".ico" files: loading draws the icon over BackgroundColor onto a true-colour image and keeps the icon's
// transparency mask; saving writes a CSystemIconSize icon of the image's top-left corner, every pixel
// opaque.
class TIconGraphic : public TDibGraphic {
    BRS_CLASS(TIconGraphic, TDibGraphic)
public:
    TIconGraphic() = default;

    // What shows where the icon is transparent; white unless set.
    TRgb BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TRgb Value) { FBackgroundColor = Value; }
    // The transparency mask of the icon last loaded (QImage::Format_Mono, 1 = transparent), as big as the
    // image; a null image when the image did not come from an icon file (NewImage drops it).
    const QImage& IconMask() const { return FIconMask; }

    void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette, uint16_t XDpi,
                  uint16_t YDpi) override;
    // From another TIconGraphic also its background colour and mask.
    void Assign(TPersistent* Source) override;
    // Reads the icon at the stream's position (ImageToLoad is ignored; the icon chooses its entry).
    // Progress 0, 95, 100.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Progress 0, 10, 100.
    void SaveToStream(QIODevice& Stream) override;
    bool IsValidStream(QIODevice& Stream) override { return IsIconStream(Stream); }
    // The entries of the icon directory at the stream's position that the stream holds (at least 1).
    int GetImageCount(QIODevice& Stream) override;

protected:
    std::function<void()> KeepSettings() override;

private:
    int32_t BackgroundColorValue() const { return int32_t(FBackgroundColor.AsInteger()); }
    void SetBackgroundColorValue(int32_t v) { FBackgroundColor = TRgb::FromInteger(uint32_t(v) & 0xFFFFFF); }
    void Report(int Percent);

    TRgb FBackgroundColor = CWhiteRgb;
    QImage FIconMask;
};

}  // namespace brs
