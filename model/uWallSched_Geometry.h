// The geometry operations on one graphic: resize by resize settings, rotate (pixels, or a JPEG file
// turned losslessly on disk), flip, crop, crop to a ratio and canvas size. They touch only the graphic and
// the settings they are given and open no window, so reader threads may call them, each on its own
// graphic; the effect processor wraps each with its undo step, hint and event.
// Errors are the image library's EVavuvuroError (or the JPEG codec's); a failing call leaves the graphic
// as it was.
//
// The geometry operations on one graphic: resize by TResizeSettings, rotate (pixels or a JPEG file turned
// losslessly), flip, crop, RatioRect, crop to ratio, canvas size.
#pragma once

#include "uWallSched_Settings.h"

#include "transforms/BlendModes.h"  // TWindDirection
#include "imaging/transforms/EnTransf.h"

#include <QString>
#include <functional>

namespace brs {

// Receives an information text that the caller shows (or logs) once per image.
using TGeometryNotice = std::function<void(const QString& Text)>;

// The four lines shown when a resize converts to 16 or 256 colours.
QString ResizeQuantizationNotice();

// How a resize ended. rrNothing: Width and Height were both 0 or the graphic is empty (no undo step, no
// event); rrKept: the image already fitted and EnlargeSmallImages is off (nothing changed, no event);
// rrResized: resized (the caller fires its event); rrResizedInBox: resized through a copy of the settings
// kept inside the box (changed; the caller fires no event of its own).
BRS_ENUM(TResizeResult, rrNothing, rrKept, rrResized, rrResizedInBox)

// Writes the sentinels back into Settings (-1 becomes 480, -2 the image's side) in that order: Width
// first, then Height.
void ResolveResizeSentinels(TResizeSettings& Settings, int ImageWidth, int ImageHeight);
// The target size of a proportional resize (Proportional on) or the exact box (both off); a computed side
// is at least 1, a side taken from the settings is as given. With MaintainRatio the result stays inside the box (rsAuto included: the longer side governs
// first). The MaintainRatio-without-Proportional case is resolved by ResizeGraphic through a copy.
QSize ResizeTarget(const TResizeSettings& Settings, int ImageWidth, int ImageHeight);
// What ResizeGraphic does to a W x H picture of Format: Result, and for rrResized and rrResizedInBox the
// resize transform's settings and whether the notice is given. Writes the sentinels back as ResizeGraphic.
struct TResizePlan {
    TResizeResult Result = rrNothing;
    int Width = 0, Height = 0;
    bool Resample = false;
    uint8_t Filter = 0;
    bool ForceFormat = false;
    TImageFormat Format = ifTrueColor;
    bool Notice = false;
    bool operator==(const TResizePlan&) const = default;
    void SetUp(TResizeTransform& Transform) const;
};
TResizePlan PlanResize(TResizeSettings& Settings, int W, int H, TImageFormat Format);
// Resizes Graphic by Settings (whose sentinels are written back). Sets the graphic's resolution to
// Resolution truncated (kept within 1..65535) whenever it resized. Notice receives
// ResizeQuantizationNotice when an interpolated resize converts to 16 or 256 colours. With ResizedFrom,
// Graphic already holds the resize of a picture of that size (made while it was loaded): everything but
// the pixels is done as for that picture.
TResizeResult ResizeGraphic(TDibGraphic* Graphic, TResizeSettings& Settings,
                            const TVavuvuroProgressEvent& OnProgress = {}, const TGeometryNotice& Notice = {},
                            QSize ResizedFrom = {});

// -180 becomes 180, -90 270, -270 90, -360 and 360 0; other angles stay.
double NormalizeRotateAngle(double Angle);
// ".jpg", ".jpeg", ".jpe" or ".thm", ignoring case.
bool IsJpegFileName(const QString& FileName);
// Whether a rotation takes the lossless file path: asked for, the (normalised) angle exactly 90, 180 or
// 270 and a JPEG file.
bool RotatesLosslessly(bool Lossless, double Angle, const QString& FileName);
// Turns the JPEG file clockwise by 90, 180 or 270 degrees on its DCT coefficients (partial edge blocks
// trimmed, APP and COM segments kept) and writes it back through a temporary file. A file without any
// write bit, an unreadable or damaged file (also one whose data ends early) raises before the file is
// touched.
void RotateJpegFileLossless(const QString& FileName, int Angle);
// Rotates the pixels clockwise by Angle degrees; uncovered corners get Background (a TColor).
void RotateGraphic(TDibGraphic* Graphic, double Angle, TColor Background, const TVavuvuroProgressEvent& OnProgress = {});

// Horizontal mirror when Horizontal, then vertical mirror when Vertical.
void FlipGraphic(TDibGraphic* Graphic, bool Horizontal, bool Vertical, const TVavuvuroProgressEvent& OnProgress = {});

// A rectangle as left, top, right and bottom; right and bottom exclusive.
struct TGeometryRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGeometryRect&) const = default;
};

// Keeps Rect of the graphic (clipped to it; an empty result raises "Invalid crop parameters").
void CropGraphic(TDibGraphic* Graphic, const TGeometryRect& Rect, const TVavuvuroProgressEvent& OnProgress = {});
// The largest centred rectangle of the graphic with width : height = WidthPart : HeightPart (the two
// exchanged for a portrait image when TurnForPortrait). Parts that are not positive raise.
TGeometryRect RatioRect(const TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart, double HeightPart);
// CropGraphic with RatioRect.
void CropGraphicToRatio(TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart, double HeightPart,
                        const TVavuvuroProgressEvent& OnProgress = {});

// Where an image of Size lies on a canvas of CanvasSize for a wind direction (halves truncated apart).
QPoint CanvasPosition(TWindDirection Direction, QSize CanvasSize, QSize Size);
// Fits the image into Width x Height (when AlwaysFit, or when it is larger) and, unless FitOnly, puts it on
// a 24-bit canvas of that size filled with Fill at the wind direction's place. The resolution is kept.
void CanvasSizeGraphic(TDibGraphic* Graphic, int Width, int Height, TColor Fill, TWindDirection Direction,
                       bool FitOnly, bool AlwaysFit, const TVavuvuroProgressEvent& OnProgress = {});

}  // namespace brs
