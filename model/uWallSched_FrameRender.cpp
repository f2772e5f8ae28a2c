// The frame renderer: one layer around or over a picture (TBaseFramer::Frame), the layers of a design in
// order (TFramers::Frame), a design with its captions and watermarks (TFrameDesign::Frame), the colour key
// and the masked copy, and the web thumbnails' frame step. Every bitmap of a call is made and freed inside
// it; a layer renders into a bitmap of its own and hands it to the target only when it is complete.
//
// The frame renderer: a layer around or over a picture (TBaseFramer::Frame: sizes, the fitted or added working
// bitmap, fills, the opening as a path clip, masks, texture, effect, shadow, accent), the layers of a design with
// one smart colour and the fitted size (TFramers::Frame), a design with its captions and watermarks through the
// effect processor's hooks (TFrameDesign::Frame), ColorKeyMask, CopyMaskedPixels, and the web thumbnails' frame
// step.
#include "uWallSched_EffectObjects.h"
#include "uWallSched_Exif.h"
#include "uWallSched_Frames.h"
#include "uWallSched_ImageItem.h"
#include "uWallSched_Thumbs.h"

#include "transforms/Feathering.h"
#include "transforms/HistogramLibrary.h"
#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/transforms/EnTransf.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

constexpr TColor White = TColor(0xFFFFFF);
constexpr TColor Black = TColor(0);

// A colour as the pixels hold it: system colours resolved, the high byte dropped.
TColor PlainColour(TColor Colour) { return TColor(ColorFromSysColor(Colour) & 0xFFFFFF); }

TRgb PixelOf(TColor Colour)
{
    return MakeRgb(uint8_t(GetRValue(Colour)), uint8_t(GetGValue(Colour)), uint8_t(GetBValue(Colour)));
}

// Refuses a bitmap the image library would not read either, before any memory is taken.
void CheckBitmapSize(int64_t Width, int64_t Height)
{
    if (!WithinImageReadLimits(Width, Height))
        throw EVavuvuroError(QStringLiteral("The framed image of %1 x %2 pixels is too large").arg(Width).arg(Height));
}

// A new true-colour bitmap filled with Colour, at the resolution of Like.
void NewFilled(TDibGraphic& Bitmap, int Width, int Height, TColor Colour, const TDibGraphic& Like)
{
    CheckBitmapSize(Width, Height);
    Bitmap.NewImage(Width, Height, ifTrueColor, nullptr, uint16_t(Like.XDotsPerInch()), uint16_t(Like.YDotsPerInch()));
    Bitmap.Fill(PixelOf(Colour));
}

void MakeTrueColour(TDibGraphic& Bitmap)
{
    if (Bitmap.IsEmpty() || Bitmap.ImageFormat() == ifTrueColor) return;
    TImageFormatTransform convert;
    convert.TargetFormat = ifTrueColor;
    convert.Apply(&Bitmap);
}

// The bitmap's pixels as an image for a painter, without a copy (true colour only).
QImage PixelView(const TDibGraphic& Bitmap)
{
    return QImage(Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(), Bitmap.ScanLineSize(), QImage::Format_BGR888);
}

void DrawBitmap(QPainter& Canvas, const TDibGraphic& Bitmap, const QRect& To)
{
    if (Bitmap.IsEmpty() || To.isEmpty()) return;
    if (To.size() == QSize(Bitmap.Width(), Bitmap.Height()))
        Canvas.drawImage(To.topLeft(), PixelView(Bitmap));
    else
        Canvas.drawImage(To, PixelView(Bitmap));
}

void Resize(TDibGraphic& Bitmap, int Width, int Height)
{
    if (Bitmap.IsEmpty() || (Bitmap.Width() == Width && Bitmap.Height() == Height)) return;
    TResizeTransform resize;
    resize.TargetWidth = Width;
    resize.TargetHeight = Height;
    resize.Apply(&Bitmap);
}

// Runs a layer's effect on Picture through a temporary record. Only image effects run: a frame writes no
// file, renames nothing and starts no design of its own.
void ApplyLayerEffect(TEffectObject* Effect, TDibGraphic& Picture)
{
    if (!Effect || Picture.IsEmpty()) return;
    if (!IsImageEffect(Effect->Effect())) {
        qCWarning(lcModel) << "A frame layer's effect" << Effect->EffectName() << "is no image effect; skipped";
        return;
    }
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->Graphic()->Assign(&Picture);
    Effect->Apply(record.get(), nullptr);
    Picture.TakeImage(*record->Graphic());
    MakeTrueColour(Picture);
}

// A size read from a layer: the -1 marker stands for FrameSize; what is not a number, infinite or
// negative counts as 0.
double UsableSize(double Value) { return std::isfinite(Value) && Value > 0 ? Value : 0.0; }

bool IsMaskStyle(TFrameStyle Style) { return Style == fsRedMask || Style == fsCustomMask; }

}  // namespace

// ---- One layer ------------------------------------------------------------------------------------------

void TBaseFramer::Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method,
                        TColor SmartColour, TBaseFramer* Accent)
{
    if (!Source || !Target || Source->Width() < 1 || Source->Height() < 1) return;
    // A true-colour picture of the source: the source itself when it is one and not the target.
    TDibGraphic copied;
    const TDibGraphic* given = dynamic_cast<const TDibGraphic*>(Source);
    if (!given || given == Target || given->ImageFormat() != ifTrueColor) {
        copied.Assign(Source);
        MakeTrueColour(copied);
        given = &copied;
    }
    const TDibGraphic& source = *given;
    const int W = source.Width(), H = source.Height();
    const bool landscape = H < W;
    const bool maskStyle = IsMaskStyle(FrameStyle);

    // Colours.
    const auto smart = [&](TColor Colour) { return PlainColour(Colour == ImageMatchingColor ? SmartColour : Colour); };
    TColor frameColour = smart(FrameColor);
    const TColor shadowColour = smart(ShadowColor);
    const TColor shadowBack =
        ShadowBackColor == ImageMatchingColor ? PlainColour(GetMatchingColors(shadowColour).Shade) : smart(ShadowBackColor);
    const TColor gradientColour =
        GradientColor == ImageMatchingColor ? PlainColour(GetMatchingColors(frameColour).Shade) : smart(GradientColor);

    // Side and shadow sizes.
    const double base = landscape ? H : W;
    const auto side = [&](double Own) {
        const double value = UsableSize(SideSize(Own));
        return FrameUnit == fuPixels ? value : value * base / 100;
    };
    double L = side(FrameSizeLeft), T = side(FrameSizeTop), R = side(FrameSizeRight), B = side(FrameSizeBottom);
    int S = std::max(ShadowSize, 0);
    if (ShadowUnit != fuPixels) S = std::max(MulDiv(int(base), S, 100), 0);
    if (maskStyle) {
        L = T = R = B = 0;
        S = std::min(S, std::max(W, H));
    } else {
        L = std::min(L, double(W / 4));
        R = std::min(R, double(W / 4));
        T = std::min(T, double(H / 4));
        B = std::min(B, double(H / 4));
        S = std::min({S, W / 2, H / 2});
    }
    if (Method == fmRatio) {
        if (landscape) {
            T /= double(W) / H;
            B /= double(W) / H;
        } else {
            L /= double(H) / W;
            R /= double(H) / W;
        }
    }

    // The working bitmap and the outer size.
    int width = W, height = H;
    double OW = W, OH = H;
    if (!TransparantFrame && Style == frAdditive) {
        width = W + Round(L + R);
        height = H + Round(T + B);
        OW = width;
        OH = height;
    } else if (!TransparantFrame) {
        // The inner side times the picture's ratio, multiplied before dividing so that an exact ratio
        // stays exact.
        double& outer = landscape ? OH : OW;
        int& pixels = landscape ? height : width;
        int& other = landscape ? width : height;
        double& otherOuter = landscape ? OW : OH;
        outer = landscape ? (W - (L + R)) * H / W + (T + B) : (H - (T + B)) * W / H + (L + R);
        pixels = int(std::trunc(outer));
        const double fraction = outer - std::trunc(outer);
        if (Round(fraction) == 1) {
            other -= 1;
            otherOuter -= 1;
        } else if (fraction > 0) {
            pixels += 1;
            outer += 1;
        }
        width = std::max(width, 1);
        height = std::max(height, 1);
    }
    CheckBitmapSize(width, height);
    const int shadowMargin = DropShadow && S > 0 ? 2 * S : 0;
    CheckBitmapSize(int64_t(width) + shadowMargin, int64_t(height) + shadowMargin);

    TDibGraphic work;
    NewFilled(work, width, height, frameColour, source);
    if (FrameFillStyle == ffsGradient) {
        TDibCanvas canvas = work.Canvas();
        TBlender::GradientFill(*canvas, frameColour, GradientPosition, GradientDirection, QRect(0, 0, width, height),
                               gradientColour);
    }

    // The opening, the picture resized to it, and the opening's shape.
    int left = Round(L), top = Round(T);
    int right = int(std::trunc(OW - Round(R))), bottom = int(std::trunc(OH - Round(B)));
    const QPoint picturePosition(left, top);
    // The picture for the opening: a resized copy, or the source itself when it fits and no effect changes it.
    TDibGraphic resized;
    const TDibGraphic* picture = nullptr;
    if (!TransparantFrame && right - left >= 1 && bottom - top >= 1) {
        if (QSize(W, H) == QSize(right - left, bottom - top) && FrameFillStyle != ffsEffect) {
            picture = &source;
        } else {
            resized.Assign(const_cast<TDibGraphic*>(&source));
            Resize(resized, right - left, bottom - top);
            picture = &resized;
        }
    }
    if (FrameStyle == fsSquare || FrameStyle == fsRoundedSquare || FrameStyle == fsCircle) {
        const int w = right - left, h = bottom - top;
        if (w > h) {
            const int d = Round(w / 2.0) - Round(h / 2.0);
            left += d;
            right -= d;
        } else {
            const int d = Round(h / 2.0) - Round(w / 2.0);
            top += d;
            bottom -= d;
        }
    }
    const QRectF inner(left, top, right - left, bottom - top);
    QPainterPath opening;
    switch (FrameStyle) {
    case fsRoundedRectangle:
    case fsRoundedSquare:
        // Corner ellipses of Round((L + R) / 2) x Round((T + B) / 2): radii of half that.
        opening.addRoundedRect(inner, Round((L + R) / 2) / 2.0, Round((T + B) / 2) / 2.0);
        break;
    case fsCircle:
    case fsEllipse:
        opening.addEllipse(inner);
        break;
    default:
        opening.addRect(inner);
        break;
    }
    QPainterPath frameArea;
    frameArea.addRect(QRectF(0, 0, width, height));
    frameArea = frameArea.subtracted(opening);

    TDibGraphic result;
    if (!TransparantFrame && !maskStyle) {
        result.TakeImage(work);
    } else {
        if (TransparantFrame && FrameFillStyle == ffsEffect) {
            {
                TDibCanvas canvas = work.Canvas();
                DrawBitmap(*canvas, source, QRect(0, 0, width, height));
            }
            ApplyLayerEffect(Effect(), work);
        }
        // The mask: only the two mask styles read it.
        TDibGraphic mask;
        bool customMask = false;
        if (maskStyle) {
            NewFilled(mask, width, height, TransparantFrame ? frameColour : White, source);
            TDibGraphic loaded;
            LoadGraphicStream(CustomMaskStream, &loaded, CustomMaskExt);
            if (!loaded.IsEmpty()) {
                MakeTrueColour(loaded);
                Resize(loaded, width, height);
                if (MaskInvert) TNegativeTransform().Apply(&loaded);
                TDibCanvas canvas = mask.Canvas();
                DrawBitmap(*canvas, loaded, QRect(0, 0, loaded.Width(), loaded.Height()));
                customMask = true;
            } else {
                mask.Fill(PixelOf(Black));
            }
            frameColour = White;
        }
        if (FrameFillStyle == ffsEffect) {
            if (maskStyle) {
                TPixelMarks marks;
                ColorKeyMask(&mask, White, marks, 5);
                result.Assign(const_cast<TDibGraphic*>(&source));
                CopyMaskedPixels(&result, &work, marks);
            } else {
                {
                    TDibCanvas canvas = work.Canvas();
                    canvas->setClipPath(opening);
                    DrawBitmap(*canvas, source, QRect(0, 0, W, H));
                }
                result.TakeImage(work);
            }
        } else {
            {
                TDibCanvas canvas = work.Canvas();
                DrawBitmap(*canvas, source, QRect(0, 0, W, H));
            }
            if (FrameStyle == fsRedMask) {
                TFeathering::ApplyColorMask(&work, &mask, 0, result);
            } else if (FrameStyle == fsCustomMask && customMask) {
                TBlender blender;
                blender.ScreenBlendFitted(&work, &mask, frameColour, result);
            } else if (FrameStyle == fsCustomMask) {
                // Without a mask the screen blend would only lift every channel by one.
                result.TakeImage(work);
            } else {
                // A transparent frame of any other style keeps the target's picture (the source when the
                // target holds none of its size).
                const bool kept = !Target->IsEmpty() && Target->Width() == W && Target->Height() == H;
                result.Assign(kept ? Target : const_cast<TDibGraphic*>(&source));
                MakeTrueColour(result);
            }
        }
    }

    if (!maskStyle && !TransparantFrame && picture) {
        TDibCanvas canvas = result.Canvas();
        if (FrameStyle != fsRectangle) canvas->setClipPath(opening);  // a rectangle's picture fills it exactly
        DrawBitmap(*canvas, *picture, QRect(picturePosition, QSize(picture->Width(), picture->Height())));
    }
    if (!TransparantFrame && FrameFillStyle == ffsTexture && !FrameTextureStream.isEmpty()) {
        TDibGraphic texture;
        LoadGraphicStream(FrameTextureStream, &texture, FrameTextureExt);
        MakeTrueColour(texture);
        const QRect box = frameArea.boundingRect().toAlignedRect() & QRect(0, 0, result.Width(), result.Height());
        if (!texture.IsEmpty() && !box.isEmpty()) {
            TDibCanvas canvas = result.Canvas();
            canvas->setClipPath(frameArea);
            if (TextureStyle == ftsStretch) {
                DrawBitmap(*canvas, texture, box);
            } else {
                const QImage tile = PixelView(texture);
                for (int y = box.top(); y <= box.bottom(); y += tile.height())
                    for (int x = box.left(); x <= box.right(); x += tile.width()) canvas->drawImage(QPoint(x, y), tile);
            }
        }
    }
    if (!maskStyle && !TransparantFrame && FrameFillStyle == ffsEffect && picture == &resized) {
        ApplyLayerEffect(Effect(), resized);
        TDibCanvas canvas = result.Canvas();
        canvas->setClipPath(frameArea);
        DrawBitmap(*canvas, resized, QRect(0, 0, result.Width(), result.Height()));
    }
    if (DropShadow && S > 0)
        TFeathering::DrawDropShadow(&result, &result, Style, ShadowPosition, ShadowDirection, shadowColour, shadowBack, S);

    if (Accent) {
        const QRect opened = QRect(left, top, right - left, bottom - top) & QRect(0, 0, result.Width(), result.Height());
        if (!opened.isEmpty()) {
            TDibGraphic inside;
            inside.NewImage(opened.width(), opened.height(), ifTrueColor, nullptr, uint16_t(result.XDotsPerInch()),
                            uint16_t(result.YDotsPerInch()));
            for (int y = 0; y < opened.height(); ++y)
                std::copy_n(result.ScanLine(opened.top() + y) + 3 * opened.left(), 3 * opened.width(), inside.ScanLine(y));
            TDibGraphic accented;
            Accent->Frame(&inside, &accented, Style, Method, SmartColour, nullptr);
            const int dx = accented.Width() - opened.width(), dy = accented.Height() - opened.height();
            TDibCanvas canvas = result.Canvas();
            DrawBitmap(*canvas, accented,
                       QRect(QPoint(left - Round(dx / 2.0), top - Round(dy / 2.0)), QSize(accented.Width(), accented.Height())));
        }
    }
    Target->TakeImage(result);
}

// ---- The layers of a design ------------------------------------------------------------------------------

void TFramers::Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method,
                     const TVavuvuroProgressEvent& OnProgress)
{
    if (!Source || !Target) return;
    const auto progress = [&](int Percent) {
        if (OnProgress) OnProgress(this, uint8_t(Percent));
    };
    progress(0);
    TDibGraphic current;
    current.Assign(Source);
    const int W0 = current.Width(), H0 = current.Height();
    TColor smartColour = Black;
    const int n = Count();
    for (int j = 0; j < n; ++j)
        if (Items(j)->UsesSmartColor()) {
            smartColour = FindAvgImageColor(&current);
            break;
        }
    for (int j = 0; j < n; ++j) {
        progress(MulDiv(j + 1, 90, n));
        TDibGraphic picture;
        picture.TakeImage(current);
        Items(j)->Frame(&picture, &current, frAdditive, Method, smartColour);
    }
    progress(95);
    // Kept within the original's size means exactly that size: a proportional resize of the grown picture
    // into W0 x H0 would leave one side a few pixels off whenever the frame grew the sides unevenly.
    if (Style == frFit && !current.IsEmpty() && (current.Width() != W0 || current.Height() != H0)) {
        TOwnedPtr<TResizeSettings> settings(NewObject<TResizeSettings>(nullptr));
        settings->Width = W0;
        settings->Height = H0;
        settings->Proportional = false;
        settings->MaintainRatio = false;
        settings->EnlargeSmallImages = true;
        ResizeGraphic(&current, *settings);
    }
    progress(100);
    Target->Assign(&current);
}

// ---- A design ----------------------------------------------------------------------------------------------

void TFrameDesign::Frame(TGraphic* Source, TDibGraphic* Target, TImageItem* Item, TOptions* Options,
                         const TVavuvuroProgressEvent& OnProgress)
{
    if (!Source || !Target) return;
    FFramers->Frame(Source, Target, FramingStyle, FramingMethod, OnProgress);
    const TEffectOverlayHooks& hooks = EffectOverlayHooks();
    // The record's copy carries the target through the processor's operation and back.
    const auto throughRecord = [&](const auto& Operation) {
        TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
        copy->Assign(Item);
        copy->Graphic()->Assign(Target);
        Operation(*copy);
        Target->Assign(copy->Graphic());
    };
    if (FCaptions->Count() > 0) {
        if (Item && hooks.Captions)
            throughRecord([&](TImageItem& Copy) { hooks.Captions(Copy, FCaptions, Options); });
        else
            FCaptions->AddCaptions(Target);
    }
    if (FWatermarks->Count() > 0) {
        if (Item && hooks.Watermarks)
            throughRecord([&](TImageItem& Copy) { hooks.Watermarks(Copy, FWatermarks); });
        else
            FWatermarks->ApplyTo(Target);
    }
}

// ---- Colour key and masked copy ------------------------------------------------------------------------

void ColorKeyMask(TDibGraphic* Bitmap, TColor Key, TPixelMarks& Marks, int TolerancePercent)
{
    Marks = TPixelMarks();
    if (!Bitmap || Bitmap->IsEmpty()) return;
    MakeTrueColour(*Bitmap);
    const TColor key = PlainColour(Key);
    const int channel[3] = {GetBValue(key), GetGValue(key), GetRValue(key)};  // in pixel byte order
    int low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        const int t = MulDiv(channel[c], TolerancePercent, 100);
        low[c] = channel[c] - t;
        high[c] = channel[c] + t;
    }
    const int width = Bitmap->Width(), height = Bitmap->Height();
    Marks.Width = width;
    Marks.Height = height;
    Marks.Marks.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = Bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            bool inside = true;
            for (int c = 0; c < 3 && inside; ++c) inside = p[c] >= low[c] && p[c] <= high[c];
            if (inside) Marks.Marks[size_t(x) * size_t(height) + size_t(y)] = 1;
        }
    }
}

void CopyMaskedPixels(TDibGraphic* Target, const TDibGraphic* Source, const TPixelMarks& Marks)
{
    if (!Target || !Source || Target->IsEmpty() || Source->IsEmpty()) return;
    if (Target->ImageFormat() != ifTrueColor || Source->ImageFormat() != ifTrueColor) return;
    const int width = std::min({Target->Width(), Source->Width(), Marks.Width});
    const int height = std::min({Target->Height(), Source->Height(), Marks.Height});
    for (int y = 0; y < height; ++y) {
        uint8_t* to = Target->ScanLine(y);
        const uint8_t* from = Source->ScanLine(y);
        for (int x = 0; x < width; ++x)
            if (Marks.At(x, y)) std::copy_n(from + 3 * x, 3, to + 3 * x);
    }
}

// ---- Web thumbnails --------------------------------------------------------------------------------------

bool FrameThumbPicture(TFrameDesign* Design, TImageItem& Item, TDibGraphic& Picture)
{
    if (!Design || Design->Framers()->Count() == 0) return false;
    TDibGraphic framed;
    Design->Frame(&Picture, &framed, &Item, OptionsOf(Item));
    Picture.TakeImage(framed);
    return true;
}

}  // namespace brs
