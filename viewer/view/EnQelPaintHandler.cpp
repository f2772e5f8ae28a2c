// The paint, red-eye and straighten tools.
#include "viewer/view/EnQelPaintHandler.h"

#include "viewer/uViewerLog.h"
#include "viewer/view/formZoomWindow.h"

#include <QCursor>
#include <QScopeGuard>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace brs {

namespace {

// Area (inside Source) of Source as a new 24-bit picture in Dest.
void CopyAsTrueColor(const TDibGraphic& Source, const QRect& Area, TDibGraphic& Dest)
{
    Dest.NewImage(Area.width(), Area.height(), ifTrueColor, nullptr, 0, 0);
    const QRect inside = Area & QRect(0, 0, Source.Width(), Source.Height());
    std::vector<TRgb> row(size_t(std::max(0, Source.Width())));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        Source.ReadRgbRow(y, row.data());
        uint8_t* out = Dest.ScanLine(y - Area.top());
        for (int x = inside.left(); x <= inside.right(); ++x) {
            uint8_t* p = out + size_t(x - Area.left()) * 3;
            p[0] = row[size_t(x)].Blue, p[1] = row[size_t(x)].Green, p[2] = row[size_t(x)].Red;
        }
    }
}

void TurnGrey(uint8_t* Pixel)
{
    const uint8_t m = std::min(Pixel[0], Pixel[1]);
    Pixel[0] = Pixel[1] = Pixel[2] = m;
}

// Whether pixel (x, y)'s centre lies in the ellipse inscribed in a W x H rectangle.
bool InInscribedEllipse(int x, int y, int W, int H)
{
    const double rx = W / 2.0, ry = H / 2.0;
    const double dx = (x + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The ratio (width part first) the keys held choose; none: the tool's own.
QSize RatioOfKeys(TShiftState Shift, QSize Own)
{
    const TShiftState keys = Shift * TShiftState{ssShift, ssAlt, ssCtrl};
    static const std::pair<TShiftState, QSize> fixed[] = {
        {TShiftState{ssCtrl}, {1, 1}}, {TShiftState{ssAlt}, {4, 3}}, {TShiftState{ssShift}, {3, 2}}};
    for (const auto& [held, ratio] : fixed)
        if (keys == held)
            return ratio;
    return Own;
}

}  // namespace

// ---- Paint tool ----------------------------------------------------------------------------------------------

TPaintMouseHandler::TPaintMouseHandler(TImageScrollBox* ScrollBox) : TRubberbandMouseHandler(ScrollBox)
{
    FSavedCursor = ScrollBox->ImageControl()->cursor();
    FSavedHint = ScrollBox->toolTip();
    ShowToolCursor();
}

TPaintMouseHandler::~TPaintMouseHandler()
{
    FScrollBox->ImageControl()->setCursor(FSavedCursor);
    FScrollBox->setToolTip(FSavedHint);
    QToolTip::hideText();
}

void TPaintMouseHandler::ShowToolCursor() { FScrollBox->ImageControl()->setCursor(CursorOf(GetCursor())); }

bool TPaintMouseHandler::HasValidSelection() const
{
    if (!FSelected)
        return false;
    const QRect r = GetImageSelection();
    return r.width() >= 1 && r.height() >= 1 && (r.width() >= 2 || r.height() >= 2);
}

QRect TPaintMouseHandler::WithRatio(const QRect& R, TShiftState Shift) const
{
    const QSize ratio = RatioOfKeys(Shift, QSize(RatioWidth, RatioHeight));
    const double f = double(ratio.height()) / ratio.width();
    if (R.width() > R.height())
        return RectLTRB(R.left(), R.top(), RightOf(R), int(SafeTrunc(R.top() + f * R.width())));
    return RectLTRB(R.left(), R.top(), int(SafeTrunc(R.left() + f * R.height())), BottomOf(R));
}

void TPaintMouseHandler::ShowSizeHint(const QRect& R)
{
    const QString size = QStringLiteral("%1 x %2").arg(R.width()).arg(R.height());
    FScrollBox->setToolTip(size);
    QToolTip::showText(QCursor::pos(), size, FScrollBox);
}

void TPaintMouseHandler::MouseMove(TShiftState Shift, int X, int Y)
{
    TRubberbandMouseHandler::MouseMove(Shift, X, Y);
    if (!FButtonDown || FHandle == ghMove)
        return;
    FInMouseMove = true;
    const auto done = qScopeGuard([this] { FInMouseMove = false; });
    if (!HasValidSelection()) {
        FScrollBox->setToolTip(QString());
        QToolTip::hideText();
        return;
    }
    const QRect r = GetImageSelection();
    if (!FSettingRect && KeepRatio)
        SetSelectionRect(WithRatio(r, Shift), KeepRatio);
    ShowSizeHint(r);
}

void TPaintMouseHandler::SetSelectionRect(const QRect& R, bool Keep)
{
    FSettingRect = true;
    const auto done = qScopeGuard([this] { FSettingRect = false; });
    const double sx = ImageScaleX(), sy = ImageScaleY();
    const auto displayed = [sx, sy](const QRect& r) {
        return RectLTRB(int(SafeTrunc(r.left() / sx)), int(SafeTrunc(r.top() / sy)), int(SafeTrunc(RightOf(r) / sx)),
                        int(SafeTrunc(BottomOf(r) / sy)));
    };
    const QRect d = displayed(R);
    if (FInMouseMove) {
        const TDibGraphic* graphic = FScrollBox->Graphic();
        if (BottomOf(R) >= graphic->Height() || RightOf(R) >= graphic->Width()) {
            SetSelection(displayed(FLastSelection));
            return;
        }
        SetSelection(d);
    } else {
        // A drag of the tool itself, started away from any handle of the band there was.
        ClearSelection();
        MouseDown(mbLeft, TShiftState{ssLeft}, d.left(), d.top());
        MouseMove(TShiftState{ssLeft}, RightOf(d), BottomOf(d));
        MouseUp(mbLeft, TShiftState{ssLeft}, RightOf(d), BottomOf(d));
    }
    FLastSelection = R;
    FSelected = true;
    if (FInMouseMove)
        return;
    KeepRatio = Keep;
    if (Keep) {
        RatioWidth = std::max(1, R.width());
        RatioHeight = std::max(1, R.height());
    }
}

void TPaintMouseHandler::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TRubberbandMouseHandler::MouseUp(Button, Shift, X, Y);
    if (HasValidSelection() && FPaintHandler)
        ProcessSelection();
}

void TPaintMouseHandler::CopySelection(TDibGraphic& Bitmap, QRect& R) const
{
    R = GetImageSelection();
    CopyAsTrueColor(*FScrollBox->Graphic(), R, Bitmap);
}

void TPaintMouseHandler::RedrawKeepingPositions()
{
    const int horz = FScrollBox->HorzPosition(), vert = FScrollBox->VertPosition();
    FScrollBox->Redraw(true);
    FScrollBox->SetHorzPosition(horz);
    FScrollBox->SetVertPosition(vert);
}

void TPaintMouseHandler::ProcessSelection()
{
    FBitmap->Clear();
    QRect r;
    CopySelection(*FBitmap, r);
    if (TPaintHandler* handler = FPaintHandler) {
        bool handled = false;
        {
            handler->Graphic = FScrollBox->Graphic();
            handler->SelectionRect = r;
            handler->SelectionBitmap = FBitmap.get();
            const auto cleared = qScopeGuard([handler] {
                handler->Graphic = nullptr;
                handler->SelectionRect = QRect();
                handler->SelectionBitmap = nullptr;
            });
            if (handler->OnSelectionMade)
                handler->OnSelectionMade(this, handled);
            if (!handled && AutoExecute)
                handled = handler->Execute();
            if (handled) {
                FScrollBox->PasteIntoSelection(FBitmap.get());
                if (handler->OnAfterProcessing)
                    handler->OnAfterProcessing(this);
            }
        }
        if (handled)
            RedrawKeepingPositions();
    }
    ClearSelection();
    FBitmap->Clear();
}

// ---- Red eye ---------------------------------------------------------------------------------------------------

void TPaintMouseHandler::CorrectRedEye(TDibGraphic& Bitmap, const TWandMask* Mask)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty() || Bitmap.ImageFormat() != ifTrueColor)
        return;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool grey = Mask ? x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2 && size_t(x) < Mask->size() &&
                                         size_t(y) < (*Mask)[size_t(x)].size() && (*Mask)[size_t(x)][size_t(y)]
                                   : InInscribedEllipse(x, y, w, h);
            if (grey)
                TurnGrey(row + size_t(x) * 3);
        }
    }
}

void TPaintMouseHandler::CorrectSelection()
{
    TDibGraphic bitmap;
    QRect r;
    CopySelection(bitmap, r);
    CorrectRedEye(bitmap, nullptr);
    FScrollBox->PasteIntoSelection(&bitmap);
    EraseBand();
}

void TRedEyeMouseHandler::MouseUp(TMouseButton, TShiftState, int X, int Y)
{
    FButtonDown = false;
    if (HasValidSelection())
        CorrectSelection();
    else if (!CorrectClickedRegion(X, Y))
        return;
    RedrawKeepingPositions();
}

bool TRedEyeMouseHandler::CorrectClickedRegion(int X, int Y)
{
    TDibGraphic* graphic = FScrollBox->Graphic();
    const QSize shown = FScrollBox->DisplayedSize();
    const int W = graphic->Width(), H = graphic->Height();
    if (graphic->IsEmpty() || shown.isEmpty())
        return false;
    const int64_t x = int64_t(X) * W / shown.width(), y = int64_t(Y) * H / shown.height();
    if (X < 0 || Y < 0 || x >= W || y >= H)
        return false;
    SetScreenCursor(crHourGlass);
    const auto restore = qScopeGuard([] { SetScreenCursor(crDefault); });
    TDibGraphic bitmap;
    CopyAsTrueColor(*graphic, QRect(0, 0, W, H), bitmap);
    TWandMask mask(size_t(W) + 5, std::vector<bool>(size_t(H) + 5, false));
    const TRgb seed = bitmap.GetRGB(int(x), int(y));
    const TColor seedColor = TColor(seed.Red | seed.Green << 8 | seed.Blue << 16);
    MagicWandFill(bitmap, int(x), int(y), mask, Tolerance / 100.0, seedColor);
    CorrectRedEye(bitmap, &mask);
    graphic->Assign(&bitmap);
    return true;
}

// ---- Straighten --------------------------------------------------------------------------------------------------

void TStraightenMouseHandler::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    StartPoint = QPoint(X, Y);
    TPaintMouseHandler::MouseDown(Button, Shift, X, Y);
}

void TStraightenMouseHandler::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    EndPoint = QPoint(X, Y);
    TPaintMouseHandler::MouseUp(Button, Shift, X, Y);
}

// ---- Magnifier tool -----------------------------------------------------------------------------------------

TZoomMouseHandler::TZoomMouseHandler(TImageScrollBox* ScrollBox)
    : TPaintMouseHandler(ScrollBox), FZoomWindow(NewForm<TfrmZoomWindow>(nullptr))
{
    ShowToolCursor();
    FZoomWindow->ShareGraphic(ViewPicture());
    FZoomWindow->OnClose = [this] { ZoomWindowClosed(); };
    FZoomWindow->AutoSizeWindow = false;
}

TZoomMouseHandler::~TZoomMouseHandler()
{
    // The window lets go of the view's picture before it goes, so the picture stays the view's alone.
    try {
        FZoomWindow->OnClose = nullptr;
        FZoomWindow->hide();
        FZoomWindow->timZoom->stop();
        FZoomWindow->SetGraphic(nullptr);
        FZoomWindow.reset();
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "closing the magnifier:" << e.Message();
    }
}

void TZoomMouseHandler::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TMouseHandler::MouseDown(Button, Shift, X, Y);
    FDragging = true;
    FLastPoint = QPoint(X, Y);
}

void TZoomMouseHandler::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TMouseHandler::MouseUp(Button, Shift, X, Y);
    FDragging = false;
}

void TZoomMouseHandler::MouseMove(TShiftState, int X, int Y)
{
    TfrmZoomWindow& window = *FZoomWindow;
    if (FDragging) {
        // Up enlarges, down reduces, sideways leaves the factor.
        if (Y != FLastPoint.y()) window.StepZoom(Y < FLastPoint.y() ? TfrmZoomWindow::WheelStep : -TfrmZoomWindow::WheelStep);
        FLastPoint = QPoint(X, Y);
        return;
    }
    const QPoint point(X, Y);
    if (point == window.CenterPoint && window.isVisible()) return;
    TDibGraphic* picture = FScrollBox->Graphic();
    window.ShareGraphic(ViewPicture());
    window.CenterPoint = point;
    QWidget* image = FScrollBox->ImageControl();
    if (image->cursor().shape() != Qt::CrossCursor) image->setCursor(Qt::CrossCursor);
    if (window.isHidden()) {
        KeepOverViewer();
        window.Post(WM_SHOWZOOM);
    }
    if (!FScrollBox->hasFocus()) FScrollBox->setFocus(Qt::MouseFocusReason);
    if (picture && picture->Width() > 0) window.DisplayScale = double(FScrollBox->DisplayedSize().width()) / picture->Width();
    window.UpdateZoom();
}

void TZoomMouseHandler::ShowZoomWindow()
{
    FZoomWindow->ShareGraphic(ViewPicture());
    FZoomWindow->CenterPoint = QPoint(0, 0);
    FZoomWindow->UpdateZoom();
    if (FZoomWindow->isHidden()) {
        KeepOverViewer();
        FZoomWindow->Post(WM_SHOWZOOM);
    }
}

void TZoomMouseHandler::KeepOverViewer()
{
    // The window belongs to the viewer's window for the window system (a transient window of it): a modal
    // viewer window leaves it the mouse, and the window manager keeps it above. It has no Qt parent, which
    // would destroy it with a full-screen window the view leaves again.
    FZoomWindow->winId();
    QWindow* owner = FScrollBox->window()->windowHandle();
    if (QWindow* own = FZoomWindow->windowHandle(); own && own->transientParent() != owner) own->setTransientParent(owner);
}

std::function<const TDibGraphic*()> TZoomMouseHandler::ViewPicture() const
{
    return [box = QPointer<TImageScrollBox>(FScrollBox)]() -> const TDibGraphic* { return box ? box->Graphic() : nullptr; };
}

void TZoomMouseHandler::ZoomWindowClosed()
{
    if (!Viewer) return;
    // Queued: the viewer replaces (and so frees) this tool, which must not happen inside the window's close.
    QMetaObject::invokeMethod(FScrollBox, Viewer, Qt::QueuedConnection);
}

}  // namespace brs
