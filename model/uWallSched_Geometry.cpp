/*
 * Changes one bitmap in place, or turns one JPEG file on disk. Resizing runs in two stages:
 * PlanResize settles the size, filter and format from numbers alone, writing resolved sentinels
 * back into the settings, and ResizeGraphic then carries the plan out through a transform and
 * stamps the resolution. The pixel operations return quietly on a null or empty graphic, though
 * bad ratio parts raise before that test. Canvas sizing reuses the resize for its fitting step,
 * and cropping to a ratio computes a rectangle and hands it to the plain crop. No state is kept
 * between calls.
 */
#include "uWallSched_Geometry.h"
#include "uImageSave.h"

#include "foundation/base/SysUtils.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/formats/jpeg/jpegex.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brs {

namespace {

constexpr int SentinelDefault = -1;     // becomes DefaultSentinelSide
constexpr int SentinelImageSide = -2;   // becomes the image's side
constexpr int DefaultSentinelSide = 480;

int AtLeastOne(int Value) { return std::max(Value, 1); }

// Round(A x B / C) as at least one pixel.
int ScaledSide(int A, int B, int C) { return AtLeastOne(Round(double(A) * B / C)); }

// Truncates before clamping, so 72.9 gives 72 and 0.5 gives 1. The range tests must come before
// the cast, because converting a double outside the uint16_t range is undefined.
uint16_t ClampedResolution(double Resolution)
{
    const double r = std::trunc(Resolution);
    if (!(r >= 1)) return 1;  // also NaN
    return r > 65535 ? uint16_t(65535) : uint16_t(r);
}

// The lowest byte goes first: 0x00112233 becomes MakeRgb(0x33, 0x22, 0x11). Bits 24 to 31 are
// dropped.
TRgb ColorToLibraryRgb(TColor Color)
{
    const auto c = static_cast<uint32_t>(Color);
    return MakeRgb(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

bool IsUsable(const TDibGraphic* Graphic) { return Graphic && !Graphic->IsEmpty(); }

}  // namespace

// The lines are separated by carriage returns alone, so code that splits the text on a line feed
// gets a single line.
QString ResizeQuantizationNotice()
{
    return QStringLiteral("When converting to 16 or 256 colors it is\r"
                          "recommended to use the Format Conversion operation\r"
                          "as the Resize operation will not perform color\r"
                          "quantization.");
}

// ---- Resize ---------------------------------------------------------------------------------------------

void ResolveResizeSentinels(TResizeSettings& Settings, int ImageWidth, int ImageHeight)
{
    // With Proportional on, the image-side sentinel in Width also overwrites Height before Height
    // is tested. For a 1600 x 1200 image, -2 and -1 therefore become 1600 and 1600, not 1600 and
    // 480. In the same way a -2 in Height replaces a Width that was already resolved: -1 and -2
    // end as 1200 and 1200.
    if (Settings.Width == SentinelDefault) {
        Settings.Width = DefaultSentinelSide;
    } else if (Settings.Width == SentinelImageSide) {
        Settings.Width = ImageWidth;
        if (Settings.Proportional) Settings.Height = ImageWidth;
    }
    if (Settings.Height == SentinelDefault) {
        Settings.Height = DefaultSentinelSide;
    } else if (Settings.Height == SentinelImageSide) {
        Settings.Height = ImageHeight;
        if (Settings.Proportional) Settings.Width = ImageHeight;
    }
}

// Expects sentinels to be resolved already, since a -1 or -2 would be taken as a real side. An
// image side below 1 falls back to the exact box, which also keeps the divisions in ScaledSide
// away from zero.
QSize ResizeTarget(const TResizeSettings& Settings, int W, int H)
{
    // A side taken from the settings stays as it is (the resize refuses one below 1); a computed side is
    // at least 1.
    const int SW = Settings.Width, SH = Settings.Height;
    if (!Settings.Proportional || W < 1 || H < 1) return {SW, SH};
    const QSize byWidth(SW, ScaledSide(SW, H, W));
    const QSize byHeight(ScaledSide(SH, W, H), SH);
    // rsAuto: the width governs a landscape image, the height any other; inside the box (MaintainRatio)
    // the other side takes over when the first would overflow it.
    TResizeSide side = Settings.ProportionalSetting;
    // A square image is not landscape, so here the height governs it.
    if (side != rsWidth && side != rsHeight) side = W > H ? rsWidth : rsHeight;
    // A 1600 x 1200 image in an 800 x 500 box gives 800 x 600 by width. That is higher than 500,
    // so with MaintainRatio the height takes over and the result is 667 x 500.
    if (side == rsWidth) return Settings.MaintainRatio && byWidth.height() > SH ? byHeight : byWidth;
    return Settings.MaintainRatio && byHeight.width() > SW ? byWidth : byHeight;
}

TResizePlan PlanResize(TResizeSettings& Settings, int W, int H, TImageFormat Format)
{
    TResizePlan plan;
    // Tested before the sentinels are resolved, so settings of 0 x 0 come back unchanged. A single
    // zero side goes on to the planning below.
    if (Settings.Width == 0 && Settings.Height == 0) return plan;
    ResolveResizeSentinels(Settings, W, H);

    // The ratio is kept by planning again with Proportional on, in a copy so that the caller's
    // flags stay as they were. The sentinels were resolved above with Proportional still off, so
    // -2 and -2 mean the image's own width and height here, not a square. The copy no longer meets
    // this condition, which ends the recursion after one step. A 1600 x 1200 image with an 800 x
    // 800 box gives 800 x 600.
    if (!Settings.Proportional && Settings.MaintainRatio) {
        const TOwnedPtr<TResizeSettings> inBox(NewObject<TResizeSettings>(nullptr));
        inBox->Assign(&Settings);
        inBox->Proportional = true;
        inBox->ProportionalSetting = W > H ? rsWidth : rsHeight;
        plan = PlanResize(*inBox, W, H, Format);
        // Only a real resize is relabelled; rrKept from the inner plan is passed on as it is.
        if (plan.Result == rrResized) plan.Result = rrResizedInBox;
        return plan;
    }

    const QSize target = ResizeTarget(Settings, W, H);
    // Both sides must fit for the image to be kept, and an equal size counts as fitting. A 300 x
    // 200 image with an exact target of 200 x 400 is still resized, because its width is too
    // large.
    if (!Settings.EnlargeSmallImages && W <= target.width() && H <= target.height()) {
        plan.Result = rrKept;
        return plan;
    }
    plan.Result = rrResized;
    plan.Width = target.width();
    plan.Height = target.height();
    plan.Resample = Settings.Interpolated;
    // The filter and the target format count only for an interpolated resize. Otherwise the plan
    // keeps its defaults and ForceFormat stays false, whatever Settings.Format says.
    if (Settings.Interpolated) {
        plan.Filter = uint8_t(Settings.Filter);
        if (Settings.Format != Format) {
            plan.ForceFormat = true;
            plan.Format = Settings.Format;
            plan.Notice = Settings.Format == ifColor16 || Settings.Format == ifColor256;
        }
    }
    return plan;
}

void TResizePlan::SetUp(TResizeTransform& Transform) const
{
    Transform.TargetWidth = Width;
    Transform.TargetHeight = Height;
    Transform.Resample = Resample;
    Transform.FilterIndex = Filter;
    Transform.ForceFormat = ForceFormat;
    Transform.TargetFormat = Format;
}

TResizeResult ResizeGraphic(TDibGraphic* Graphic, TResizeSettings& Settings, const TVavuvuroProgressEvent& OnProgress,
                            const TGeometryNotice& Notice, QSize ResizedFrom)
{
    if (Settings.Width == 0 && Settings.Height == 0) return rrNothing;
    if (!IsUsable(Graphic)) return rrNothing;
    // A default QSize is -1 x -1 and so not valid, which means "not resized yet". For a graphic
    // already reduced while loading, the plan must use the original size: measured by its present
    // size it could come out as rrKept and miss the resolution and the notice.
    const bool done = ResizedFrom.isValid();
    const int W = done ? ResizedFrom.width() : Graphic->Width(), H = done ? ResizedFrom.height() : Graphic->Height();
    const TResizePlan plan = PlanResize(Settings, W, H, Graphic->ImageFormat());
    if (plan.Result != rrResized && plan.Result != rrResizedInBox) return plan.Result;
    if (plan.Notice && Notice) Notice(ResizeQuantizationNotice());
    if (!done) {
        TResizeTransform transform;
        transform.OnProgress = OnProgress;
        plan.SetUp(transform);
        transform.Apply(Graphic);
    }
    // Reached only for a resized result, so a kept image retains its own resolution.
    const uint16_t dpi = ClampedResolution(Settings.Resolution);
    Graphic->SetXDotsPerInch(dpi);
    Graphic->SetYDotsPerInch(dpi);
    return plan.Result;
}

// ---- Rotate and flip ------------------------------------------------------------------------------------

double NormalizeRotateAngle(double Angle)
{
    // Negative quarter turns are mapped to the positive values that RotatesLosslessly and
    // RotateJpegFileLossless compare with. Only these exact values change: 450 stays 450 and does
    // not count as a quarter turn.
    if (Angle == -180) return 180;
    if (Angle == -90) return 270;
    if (Angle == -270) return 90;
    if (Angle == -360 || Angle == 360) return 0;
    return Angle;
}

bool IsJpegFileName(const QString& FileName)
{
    // Only the part after the last dot counts, so "a.jpg.png" is not a JPEG name.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    return ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"thm";
}

bool RotatesLosslessly(bool Lossless, double Angle, const QString& FileName)
{
    const double a = NormalizeRotateAngle(Angle);
    return Lossless && (a == 90 || a == 180 || a == 270) && IsJpegFileName(FileName);
}

void RotateJpegFileLossless(const QString& FileName, int Angle)
{
    uint8_t index = 0;
    // The angle is not normalised here, so -90 raises; callers pass it through
    // NormalizeRotateAngle first.
    switch (Angle) {
    case 90: index = 4; break;
    case 180: index = 5; break;
    case 270: index = 6; break;
    default: throw EVavuvuroError(QStringLiteral("A JPEG file turns losslessly by 90, 180 or 270 degrees only"));
    }
    QFile file(FileName);
    // The file's own write bits (the current user's access says "writable" to a superuser).
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A missing file passes this test and is reported by the failing open below.
    if (file.exists() && !(file.permissions() & anyWrite))
        throw EFCreateError(QStringLiteral("Cannot turn \"%1\": the file is read-only").arg(FileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    TJPEGImage jpeg;
    jpeg.LoadFromStream(file);
    // The source is closed before the same path is written, since on Windows an open handle can
    // stop a file from being replaced.
    file.close();
    if (!jpeg.HasData()) throw EJPEG(QStringLiteral("Invalid JPG file."));
    jpeg.TransformLossless(index);
    WriteFileAtomically(FileName, [&](QIODevice& Target) { jpeg.SaveToStream(Target); });
    RecordImageWrite(TImageWriteKind::LosslessTurn, FileName, FileName);
}

void RotateGraphic(TDibGraphic* Graphic, double Angle, TColor Background, const TVavuvuroProgressEvent& OnProgress)
{
    if (!IsUsable(Graphic)) return;
    TRotateTransform transform;
    transform.OnProgress = OnProgress;
    transform.RotateAngle = NormalizeRotateAngle(Angle);
    transform.FillColor = ColorToLibraryRgb(Background);
    transform.Apply(Graphic);
}

void FlipGraphic(TDibGraphic* Graphic, bool Horizontal, bool Vertical, const TVavuvuroProgressEvent& OnProgress)
{
    if (!IsUsable(Graphic)) return;
    // With both flags set the two mirrors run one after the other, together a half turn, and
    // OnProgress is handed to each pass.
    if (Horizontal) {
        TFlipHorizontalTransform transform;
        transform.OnProgress = OnProgress;
        transform.Apply(Graphic);
    }
    if (Vertical) {
        TFlipVerticalTransform transform;
        transform.OnProgress = OnProgress;
        transform.Apply(Graphic);
    }
}

// ---- Crop -----------------------------------------------------------------------------------------------

void CropGraphic(TDibGraphic* Graphic, const TGeometryRect& Rect, const TVavuvuroProgressEvent& OnProgress)
{
    if (!IsUsable(Graphic)) return;
    TCropTransform transform;
    transform.OnProgress = OnProgress;
    transform.CropAsRect = true;
    transform.CropLeft = Rect.Left;
    transform.CropTop = Rect.Top;
    transform.CropRight = Rect.Right;
    transform.CropBottom = Rect.Bottom;
    transform.Apply(Graphic);
}

TGeometryRect RatioRect(const TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart, double HeightPart)
{
    // The negated comparisons also reject NaN.
    if (!(WidthPart > 0) || !(HeightPart > 0))
        throw EVavuvuroError(QStringLiteral("Invalid crop ratio %1:%2").arg(WidthPart).arg(HeightPart));
    if (!IsUsable(Graphic)) return {};
    const int width = Graphic->Width(), height = Graphic->Height();
    double X = WidthPart, Y = HeightPart;
    if (TurnForPortrait && height > width) std::swap(X, Y);
    int w = 0, h = 0;
    // Starts from the full side that belongs to the larger part and falls back to the other side
    // when the result overflows. For 4:3 on 2000 x 1000, the full width would need a height of
    // 1500, so the height becomes 1000 and the width 1333.
    if (X > Y) {
        w = width;
        h = Round(width / X * Y);
        if (h > height) {
            h = height;
            w = Round(height / Y * X);
        }
    } else {
        w = Round(height / Y * X);
        h = height;
        if (w > width) {
            w = width;
            h = Round(width / X * Y);
        }
    }
    w = AtLeastOne(w);
    h = AtLeastOne(h);
    TGeometryRect r;
    // The same margin is taken off both sides, so the final width can differ from w by one. In the
    // 4:3 example 333.5 rounds to 334, which leaves columns 334 to 1666, a width of 1332.
    r.Left = Round((width - w) / 2.0);
    r.Top = Round((height - h) / 2.0);
    r.Right = width - r.Left;
    r.Bottom = height - r.Top;
    // An odd margin around a one-pixel side would leave nothing between the two halves.
    r.Right = std::max(r.Right, r.Left + 1);
    // With a height of 4 and h of 1, the margin 1.5 rounds to 2, so Top and Bottom would both be
    // 2; Bottom becomes 3.
    r.Bottom = std::max(r.Bottom, r.Top + 1);
    return r;
}

void CropGraphicToRatio(TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart, double HeightPart,
                        const TVavuvuroProgressEvent& OnProgress)
{
    const TGeometryRect r = RatioRect(Graphic, TurnForPortrait, WidthPart, HeightPart);
    CropGraphic(Graphic, r, OnProgress);
}

// ---- Canvas size ----------------------------------------------------------------------------------------

QPoint CanvasPosition(TWindDirection Direction, QSize CanvasSize, QSize Size)
{
    // Halving each size separately can differ from halving the difference: a canvas of 4 and an
    // image of 1 give 2 - 0 = 2, while 3 / 2 would give 1.
    const int cx = CanvasSize.width() / 2 - Size.width() / 2;
    const int cy = CanvasSize.height() / 2 - Size.height() / 2;
    const int right = CanvasSize.width() - Size.width();
    const int bottom = CanvasSize.height() - Size.height();
    switch (Direction) {
    case wdN: return {cx, 0};
    case wdE: return {right, cy};
    case wdS: return {cx, bottom};
    case wdW: return {0, cy};
    case wdNE: return {right, 0};
    case wdSE: return {right, bottom};
    case wdSW: return {0, bottom};
    case wdNW: return {0, 0};
    case wdCenter:
    default: return {cx, cy};
    }
}

void CanvasSizeGraphic(TDibGraphic* Graphic, int Width, int Height, TColor Fill, TWindDirection Direction,
                       bool FitOnly, bool AlwaysFit, const TVavuvuroProgressEvent& OnProgress)
{
    if (!IsUsable(Graphic)) return;
    if (Width < 1 || Height < 1)
        throw EVavuvuroError(QStringLiteral("Invalid canvas size %1 x %2").arg(Width).arg(Height));
    // Read before fitting, because ResizeGraphic overwrites the resolution with the one from its
    // settings; the saved values are put back afterwards and also given to the canvas.
    const int xDpi = Graphic->XDotsPerInch(), yDpi = Graphic->YDotsPerInch();
    if (AlwaysFit || Graphic->Width() > Width || Graphic->Height() > Height) {
        const TOwnedPtr<TResizeSettings> fit(NewObject<TResizeSettings>(nullptr));
        fit->Width = Width;
        fit->Height = Height;
        // This pair of flags selects the in-box path of PlanResize, so Width and Height act as
        // limits and the image is not stretched to them.
        fit->Proportional = false;
        fit->MaintainRatio = true;
        ResizeGraphic(Graphic, *fit, OnProgress);
        Graphic->SetXDotsPerInch(uint16_t(xDpi));
        Graphic->SetYDotsPerInch(uint16_t(yDpi));
    }
    if (FitOnly) return;

    TDibGraphic canvas;
    canvas.NewImage(Width, Height, ifTrueColor, nullptr, uint16_t(xDpi), uint16_t(yDpi));
    canvas.Fill(ColorToLibraryRgb(Fill));
    // Read again here, as fitting may have changed the size.
    const int w = Graphic->Width(), h = Graphic->Height();
    const QPoint at = CanvasPosition(Direction, QSize(Width, Height), QSize(w, h));
    // Columns and rows are clipped to the overlap of image and canvas, with the end exclusive, so
    // a negative offset cannot index outside either one.
    const int x0 = std::max(0, at.x()), x1 = std::min(Width, at.x() + w);
    std::vector<TRgb> row(size_t(w) + 1);
    for (int y = std::max(0, at.y()); y < std::min(Height, at.y() + h); ++y) {
        Graphic->ReadRgbRow(y - at.y(), row.data());
        uint8_t* dest = canvas.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const TRgb& c = row[size_t(x - at.x())];
            // The 24-bit canvas stores three bytes per pixel in the order blue, green, red.
            dest[3 * x] = c.Blue;
            dest[3 * x + 1] = c.Green;
            dest[3 * x + 2] = c.Red;
        }
    }
    // Graphic is the source of every row above, so the canvas may replace it only after the last
    // row is copied.
    Graphic->TakeImage(canvas);
}

}  // namespace brs
