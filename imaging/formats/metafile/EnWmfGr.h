// The metafile format class: WMF (plain or placeable) and EMF files rendered over a background colour into
// a true-colour image, and images written back as an enhanced metafile holding one bitmap.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <memory>

namespace brs {

namespace metafile {
struct TMetafile;
}

class TMetaFileGraphic : public TDibGraphic {
    BRS_CLASS(TMetaFileGraphic, TDibGraphic)
public:
    TMetaFileGraphic();
    ~TMetaFileGraphic() override;

    // The colour the image is filled with before the metafile is drawn; white unless set.
    TRgb BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TRgb Value) { FBackgroundColor = Value; }

    // Drops the metafile kept by the last load.
    void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette, uint16_t XDpi,
                  uint16_t YDpi) override;
    // From another TMetaFileGraphic also its background colour and the metafile it keeps.
    void Assign(TPersistent* Source) override;
    // Renders the metafile at the stream's position (ImageToLoad is ignored) at the screen resolution
    // (DefaultImageXDpi): an EMF's frame, a placeable WMF's box, else the drawing's bounds give the size.
    // Every record is checked before it is drawn; a damaged or refused file raises EImageFormatError
    // "Metafile is not valid (...)" and the graphic stays as it was. Progress 0, 95, 100.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Writes an enhanced metafile holding the image as one 24-bit bitmap, whatever the file's extension
    // (also .wmf). Progress 0, 5, 100.
    void SaveToStream(QIODevice& Stream) override;
    // The first 100 bytes: the value 1 with " EMF" at offset 40, or the placeable-metafile key (position
    // kept).
    bool IsValidStream(QIODevice& Stream) override;

    // Where the metafile last loaded leaves the background showing (drawn over white and over black,
    // QImage::Format_Mono, 1 = undrawn); a null image when the image did not come from a metafile.
    QImage UndrawnMask() const;

protected:
    std::function<void()> KeepSettings() override;

private:
    int32_t BackgroundColorValue() const { return int32_t(FBackgroundColor.AsInteger()); }
    void SetBackgroundColorValue(int32_t v) { FBackgroundColor = TRgb::FromInteger(uint32_t(v) & 0xFFFFFF); }
    void Report(int Percent);

    TRgb FBackgroundColor = CWhiteRgb;
    std::shared_ptr<const metafile::TMetafile> FMetafile;
};

}  // namespace brs
