// Overlays placed on an image by an anchor and offsets: TPositionedObject (position, relative sizing,
// rotation, blending), the text caption TImageCaption with its list and persistable set, and the two text
// routines of the data model, CalculateTextLength and CenterText. Captions draw with a QPainter on the
// image's own pixels; the picture watermark (uWallSched_Watermarks) derives from TPositionedObject too.
//
// TPositionedObject (anchor, offsets, relative sizing, rotation) with its scaling and placement, the text caption
// TImageCaption drawn with a QPainter at three times its size (box, border, outline, alignment, word wrap,
// rotation, blending), TImageCaptions, the caption set TImageCaptionModel, CalculateTextLength, CenterText, the
// screen height new objects take.
#pragma once

#include "uWallSched_Geometry.h"
#include "uWallSched_Options.h"  // TOffSetLocation, TBorderStyle

#include "foundation/objects/XOM.h"
#include "foundation/settings/Fonts.h"
#include "imaging/core/EnDiGrph.h"

#include <QFont>
#include <QRect>
#include <QSize>

class QPainter;

namespace brs {

BRS_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

// The colour that asks a caption (or frame) for a colour that suits the image.
inline constexpr TColor ImageMatchingColor = TColor(0xFEFDFA);

// The screen height new positioned objects take as their reference height: set once at start from the
// primary screen; 768 until then (and in tests), so records made without a screen or on other threads agree.
int PositionedScreenHeight();
void SetPositionedScreenHeight(int Height);

// An overlay placed by an anchor and offsets, scaled from a reference size to the image when RelativeSizes
// is on. W and H below are the canvas's width and height; a landscape canvas is wider than high.
class TPositionedObject : public TXOMObject {
    BRS_CLASS(TPositionedObject, TXOMObject)
public:
    explicit TPositionedObject(TCollection* Collection = nullptr);

    // N unchanged when RelativeSizes is off or N is 0; else MulDiv (N, W, r), r the reference width on a
    // landscape canvas when it is not 0, else the reference height. A reference of 0 or less scales nothing.
    int ScaleOffset(QSize Canvas, int N) const;
    // Round (H / r x N + 0.5), r the reference height on a landscape canvas, else the reference width when
    // it is not 0, else the reference height.
    int ScaleVertical(QSize Canvas, int N) const;
    // Round (m / b x N + 0.5) with m = MulDiv (W + H, 1, 2) and b = MulDiv (RelativityHeight + w, 1, 2),
    // w the reference width or, when that is 0, the reference height.
    int ScaleAverage(QSize Canvas, int N) const;
    // Where an object of Width x Height goes on the canvas (right and bottom exclusive).
    TGeometryRect PlaceRect(QSize Canvas, int Width, int Height) const;
    // Rotation, with NaN and infinities counted as 0.
    double EffectiveRotation() const;

    int CaptionOffsetX = 10;
    int CaptionOffsetY = 10;
    TOffSetLocation CaptionsPosition = olUpperRight;
    bool RelativeSizes = false;
    int RelativityHeight;  // PositionedScreenHeight () when made
    int RelativityWidth = 0;
    double Rotation = 0.0;  // degrees
    bool Watermarked = false;
    bool Enabled = true;
};

// A text caption of one or more lines, drawn onto an image with its font, box, border, outline and alignment.
class TImageCaption : public TPositionedObject {
    BRS_CLASS(TImageCaption, TPositionedObject)
public:
    explicit TImageCaption(TCollection* Collection = nullptr);
    ~TImageCaption() override;

    // The lines (macros are expanded by the callers before drawing).
    TStringList* CaptionText() const { return FCaptionText; }
    void SetCaptionText(TStringList* Value) { FCaptionText->Assign(Value); }
    // "Arial", white; the colour ImageMatchingColor picks a colour from the image.
    TFont* CaptionsFont() const { return FCaptionsFont; }
    void SetCaptionsFont(TFont* Value) { FCaptionsFont->Assign(Value); }

    // Draws the caption onto the graphic: a true-colour TDibGraphic directly; any other graphic through a
    // true-colour copy that is put back (palette images get the nearest entries of the changed pixels).
    // Box and lines are drawn at three times their size on the background and reduced again; a turned
    // caption is drawn unturned and turned into the box of its turned size. Only the pixels the drawing
    // changed reach the graphic (blended by AddWatermark when Watermarked). Nothing when disabled, without
    // a graphic or when the text is only blanks.
    // Raises EVavuvuroError when the caption's working bitmap (three times the box) would pass the image
    // library's pixel limit; the graphic is then unchanged.
    void AddCaption(TGraphic* Graphic);
    void ApplyTo(TGraphic* Graphic) { AddCaption(Graphic); }
    // The text (trimmed; its first 40 characters and "..." when longer), then "(", the font name, " ", the
    // size and "pt)".
    QString Description() const;
    // The font size in points on a canvas of that size: the font's size scaled like the box, at least 3.
    int ScaledFontSize(QSize Canvas) const;
    // The lines as drawn on a canvas of that size: the text's lines, wrapped to the room beside the inset
    // when WordWrap is on (at blanks only; a word wider than the room keeps a line of its own).
    QStringList LayoutLines(QSize Canvas) const;

    TColor CaptionsColor = clNone;  // box fill; clNone leaves the box unfilled
    TBorderStyle CaptionsBorder = bsNone;
    int CaptionsBorderWidth = 1;
    TColor CaptionsBorderColor = clWhite;
    int CaptionSpacing = 10;
    bool Outlined = false;
    TColor OutlineColor = clBlack;
    int OutlineWidth = 2;
    bool TransparentFont = false;
    bool WordWrap = true;
    TAlignment TextAlignment = taCenter;

private:
    void DrawOn(TDibGraphic& Surface);
    TStringList* FCaptionText;
    TFont* FCaptionsFont;
};

class TImageCaptions : public TXOMClass {
    BRS_CLASS(TImageCaptions, TXOMClass)
public:
    explicit TImageCaptions(const QString& Name = QStringLiteral("Captions"), TPersistent* Owner = nullptr);
    TImageCaption* GetItems(int Index) const override { return static_cast<TImageCaption*>(GetItem(Index)); }
    TImageCaption* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TImageCaption* Add() override { return static_cast<TImageCaption*>(TXOMClass::Add()); }

    // Draws every caption in list order. OnProgress (when assigned) receives 0 first, then before each
    // caption i of n the value 100 x i / n rounded, and 100 last; the sender is the list.
    void AddCaptions(TGraphic* Bitmap, const TVavuvuroProgressEvent& OnProgress = {});
};

// The persistable caption set, with three fonts the caption editors offer.
class TImageCaptionModel : public TXOMModel {
    BRS_CLASS(TImageCaptionModel, TXOMModel)
public:
    explicit TImageCaptionModel(TComponent* Owner = nullptr);
    ~TImageCaptionModel() override;

    TImageCaptions* Captions() const { return FCaptions; }
    void SetCaptions(TImageCaptions* Value) { FCaptions->Assign(Value); }
    TFont* Font1() const { return FFonts[0]; }  // "Arial" 28 bold
    void SetFont1(TFont* Value) { FFonts[0]->Assign(Value); }
    TFont* Font2() const { return FFonts[1]; }  // "Arial" 22
    void SetFont2(TFont* Value) { FFonts[1]->Assign(Value); }
    TFont* Font3() const { return FFonts[2]; }  // "Arial" 18
    void SetFont3(TFont* Value) { FFonts[2]->Assign(Value); }

private:
    TImageCaptions* FCaptions;
    TFont* FFonts[3];
};

// The file of the user's caption set in the user's data folder.
QString UserCaptionsFile();

// How many average characters fit in Width pixels: Width div the width of "X" in the font (the
// application's font without one, the platform's default without an application); 0 when "X" has no width.
int CalculateTextLength(int Width, const TFont* Font = nullptr);
// Under ImageCritical: x = (Rect's width - the text's width) div 2; the text is drawn with the painter's
// font, pen and background at (Rect.left + x, Rect.top + TopOffset), clipped to its own width and height
// there. Returns x.
int CenterText(QPainter& Canvas, const QString& Text, int TopOffset, const QRect& Rect);

// The font a caption or watermark draws with: the font's attributes at Size points.
QFont CaptionQFont(const TFont& Font, int Size);

}  // namespace brs
