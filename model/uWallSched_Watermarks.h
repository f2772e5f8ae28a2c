// Picture watermarks and the data model's two blending routines: TImageWatermark, a picture placed like a
// caption and screen-blended in with an opacity, its list and persistable set; AddWatermark, which blends
// one graphic onto another so that black leaves the base alone; ApplyWatermark, which stamps a text across
// the middle of an image as if cut out of a light band.
//
// TImageWatermark (a picture resource placed like a caption and screen-blended at an opacity), TImageWatermarks,
// the watermark set TImageWatermarkModel, AddWatermark, ApplyWatermark.
#pragma once

#include "uCaptions.h"

#include "setup/uResources.h"

namespace brs {

class TImageWatermark : public TPositionedObject {
    BRS_CLASS(TImageWatermark, TPositionedObject)
public:
    // Watermarked, RelativeSizes off, reference size 640 x 480; the rest as a positioned object.
    explicit TImageWatermark(TCollection* Collection = nullptr);
    ~TImageWatermark() override;

    // The picture: its file's bytes with the extension.
    THTMLResource* Resource() const { return FResource; }
    void SetResource(THTMLResource* Value) { FResource->Assign(Value); }
    int Opacity() const { return FOpacity; }
    void SetOpacity(int Value) { FOpacity = std::clamp(Value, 0, 256); }

    // Draws the watermark onto the graphic (see the unit comment): nothing when disabled, the graphic is
    // empty or the resource holds no bytes. Errors of the resize and rotate pass on; the graphic is then
    // unchanged.
    void ApplyTo(TDibGraphic* Graphic);

private:
    THTMLResource* FResource;
    int FOpacity = 256;
};

class TImageWatermarks : public TXOMClass {
    BRS_CLASS(TImageWatermarks, TXOMClass)
public:
    explicit TImageWatermarks(const QString& Name = QStringLiteral("Watermarks"), TPersistent* Owner = nullptr);
    TImageWatermark* GetItems(int Index) const override { return static_cast<TImageWatermark*>(GetItem(Index)); }
    TImageWatermark* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TImageWatermark* Add() override { return static_cast<TImageWatermark*>(TXOMClass::Add()); }
    // Every watermark in list order.
    void ApplyTo(TDibGraphic* Graphic);
};

// The persistable watermark set.
class TImageWatermarkModel : public TXOMModel {
    BRS_CLASS(TImageWatermarkModel, TXOMModel)
public:
    explicit TImageWatermarkModel(TComponent* Owner = nullptr);
    ~TImageWatermarkModel() override;
    TImageWatermarks* Watermarks() const { return FWatermarks; }
    void SetWatermarks(TImageWatermarks* Value) { FWatermarks->Assign(Value); }

private:
    TImageWatermarks* FWatermarks;
};

// The file of the user's watermark set in the user's data folder.
QString UserWatermarksFile();

// Screen-blends Overlay onto Base at (X, Y) at full opacity with black as the key colour, so that black
// parts of the overlay (and everything outside it) leave the base byte for byte. The overlay's transparency
// is switched on (the overlay keeps that); a bitmap overlay is taken as it is, another graphic as it draws
// itself. The base becomes true colour and keeps its resolution.
void AddWatermark(TDibGraphic* Base, TGraphic* Overlay, int X, int Y);
// Stamps Text (WaterMarkText when empty) across the middle of the graphic: a band of $1F1F1F as high as
// the text, with the text left out of it, screen-blended in. The font ("Arial", from 20 points down to no
// less than 8 while the text is wider than the graphic) is clipped when the text still does not fit.
void ApplyWatermark(TDibGraphic* Graphic, const QString& Text);

}  // namespace brs
