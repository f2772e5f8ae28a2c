// The magnifier window: factor and caption, the debounced rendering of the area around the centre point,
// the wheel, double click and resize, docking, and the large preview's magnifier over it.
#include "viewer/view/formZoomWindow.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/transforms/EnTransf.h"
#include "model/uWallSched_Geometry.h"
#include "model/uWallSched_Settings.h"
#include "shell/formAlphaImagePreview.h"
#include "viewer/uViewerLog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace brs {

namespace {

constexpr QSize DesignSize(333, 307);
// Below this many pixels read and made, the magnified area is resized on the calling thread.
constexpr int64_t CSerialResizePixels = 256 * 1024;

// Area (inside Source) of Source as a new 24-bit bitmap.
void CopyArea(const TDibGraphic& Source, const QRect& Area, TDibGraphic& Dest)
{
    Dest.NewImage(Area.width(), Area.height(), ifTrueColor, nullptr, 0, 0);
    if (Source.ImageFormat() == ifTrueColor) {
        const size_t bytes = size_t(Area.width()) * 3;
        for (int y = 0; y < Area.height(); ++y)
            std::memcpy(Dest.ScanLine(y), Source.ScanLine(Area.top() + y) + size_t(Area.left()) * 3, bytes);
        return;
    }
    std::vector<TRgb> row(size_t(Source.Width()));
    for (int y = 0; y < Area.height(); ++y) {
        Source.ReadRgbRow(Area.top() + y, row.data());
        uint8_t* out = Dest.ScanLine(y);
        for (int x = 0; x < Area.width(); ++x, out += 3) {
            const TRgb& c = row[size_t(Area.left() + x)];
            out[0] = c.Blue, out[1] = c.Green, out[2] = c.Red;
        }
    }
}

// One side of the source area: Center (picture pixels) less half of Size, kept inside 0 .. Extent. Returns
// the start and the length (Extent when the picture is smaller than Size).
std::pair<int, int> SourceSpan(int Center, int Size, int Extent)
{
    int first = std::max(0, Center - Size / 2);
    if (first + Size > Extent) first = Extent - Size;
    if (first < 0) return {0, Extent};
    return {first, Size};
}

// The factor after a step, on the grid of the steps (so that stepping back reaches exactly 1 again).
double Stepped(double Factor, double Step) { return std::round((Factor + Step) * 1000) / 1000; }

}  // namespace

TfrmZoomWindow::TfrmZoomWindow(QWidget* Owner)
    : TCorvitForm(Owner, QStringLiteral("imgZoom"), true, Qt::Tool | Qt::WindowStaysOnTopHint),
      FOwnGraphic(std::make_unique<TDibGraphic>())
{
    setObjectName(QStringLiteral("frmZoomWindow"));
    resize(DesignSize);
    setSizeGripEnabled(false);
    imgZoom = new QLabel(this);
    imgZoom->setObjectName(QStringLiteral("imgZoom"));
    imgZoom->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgZoom->setToolTip(
        QStringLiteral("double click to reset to 100% zoom; use the scroll-mouse button to zoom in or out..."));
    imgZoom->setMouseTracking(true);
    imgZoom->installEventFilter(this);
    imgZoom->setGeometry(rect());
    timZoom = new QTimer(this);
    timZoom->setObjectName(QStringLiteral("timZoom"));
    timZoom->setInterval(RenderDelay);
    timZoom->setSingleShot(true);
    connect(timZoom, &QTimer::timeout, this, [this] {
        timZoom->stop();
        RenderZoom();
    });
    TranslateForm(this);
    ViewWidth = width();
    ViewHeight = height();
    UpdateCaption();
}

TfrmZoomWindow::~TfrmZoomWindow()
{
    timZoom->stop();
    imgZoom->removeEventFilter(this);
}

void TfrmZoomWindow::AfterConstruction()
{
    TCorvitForm::AfterConstruction();
    // The client size after the stored placement came back.
    ViewWidth = width();
    ViewHeight = height();
}

void TfrmZoomWindow::SetZoomFactor(double Value) { ZoomFactor = std::clamp(Value, MinZoomFactor, MaxZoomFactor); }

void TfrmZoomWindow::StepZoom(double Step)
{
    SetZoomFactor(Stepped(ZoomFactor, Step));
    UpdateZoom();
}

void TfrmZoomWindow::UpdateCaption()
{
    setWindowTitle(Format(TranslateText(QStringLiteral("%d%% View")), {Round(ZoomFactor * 100)}));
}

void TfrmZoomWindow::UpdateZoom()
{
    UpdateCaption();
    timZoom->stop();
    if (ZoomFactor != 1.0)
        timZoom->start();
    else
        RenderZoom();
}

const TDibGraphic* TfrmZoomWindow::Graphic() const { return FShared ? FShared() : FOwnGraphic.get(); }

void TfrmZoomWindow::SetGraphic(const TDibGraphic* G)
{
    FShared = {};
    FOwnGraphic->Clear();
    if (G) FOwnGraphic->Assign(const_cast<TDibGraphic*>(G));
}

void TfrmZoomWindow::SetGraphicFromImage(const QImage& Picture)
{
    FShared = {};
    FOwnGraphic->Clear();
    if (Picture.isNull()) return;
    const QImage rows = Picture.convertToFormat(QImage::Format_BGR888);
    FOwnGraphic->NewImage(rows.width(), rows.height(), ifTrueColor, nullptr, 0, 0);
    const size_t bytes = size_t(rows.width()) * 3;
    for (int y = 0; y < rows.height(); ++y) std::memcpy(FOwnGraphic->ScanLine(y), rows.constScanLine(y), bytes);
}

void TfrmZoomWindow::ShareGraphic(std::function<const TDibGraphic*()> Source) { FShared = std::move(Source); }

// ---- Rendering ---------------------------------------------------------------------------------------------

QImage TfrmZoomWindow::RenderArea(const TDibGraphic& Source) const
{
    // The source area in picture pixels: the view's size divided by the factor, around the centre point.
    const int b = std::max(1, Round(ViewWidth / ZoomFactor));
    const int c = std::max(1, Round(ViewHeight / ZoomFactor));
    const double scale = DisplayScale > 0 ? DisplayScale : 1.0;
    const auto [left, width] = SourceSpan(Round(CenterPoint.x() / scale), b, Source.Width());
    const auto [top, height] = SourceSpan(Round(CenterPoint.y() / scale), c, Source.Height());

    TDibGraphic area;
    CopyArea(Source, QRect(left, top, width, height), area);
    if (ZoomFactor == 1.0) return area.ToQImage();
    // The area's own size times the factor: a picture smaller than the area keeps the factor too.
    TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
    size->Proportional = true;
    size->MaintainRatio = false;
    size->Width = Round(width * ZoomFactor) + 1;
    size->Height = Round(height * ZoomFactor) + 1;
    const TResizePlan plan = PlanResize(*size, width, height, area.ImageFormat());
    if (plan.Result != rrResized && plan.Result != rrResizedInBox) return area.ToQImage();
    TResizeTransform resize;
    plan.SetUp(resize);
    // An enlargement reads few pixels and makes a window's worth: on this thread, since waking helpers on a
    // busy machine costs more than they save. A reduction reads many more and shares them out.
    if (int64_t(width) * height + int64_t(plan.Width) * plan.Height < CSerialResizePixels) resize.MaxThreads = 1;
    TDibGraphic magnified;
    resize.ApplyOnDest(&area, &magnified);
    return magnified.ToQImage();
}

void TfrmZoomWindow::RenderZoom()
{
    const TDibGraphic* source = Graphic();
    if (!source || source->IsEmpty()) return;
    if (Docked()) {
        // A hidden child hears of its size only when shown; its geometry holds it already.
        ViewWidth = width();
        ViewHeight = height();
    }
    Updating = true;
    const auto done = qScopeGuard([this] { Updating = false; });
    ++FRenderCount;
    try {
        ShowRendered(RenderArea(*source));
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "the magnifier's view:" << e.Message();
        ShowRendered(QImage());
    } catch (const std::bad_alloc&) {
        qCWarning(lcViewer) << "the magnifier's view: out of memory";
        ShowRendered(QImage());
    }
}

void TfrmZoomWindow::ShowRendered(const QImage& Bitmap)
{
    FRendered = Bitmap;
    if (Bitmap.isNull()) {
        imgZoom->clear();
        return;
    }
    const QSize client = AutoSizeWindow ? Bitmap.size() : QSize(ViewWidth, ViewHeight);
    if (AutoSizeWindow) FAutoSize = client;
    if (!Docked() && client != size()) resize(client);
    imgZoom->setPixmap(QPixmap::fromImage(Bitmap));
    imgZoom->repaint();
}

// ---- Messages and docking ---------------------------------------------------------------------------------------

void TfrmZoomWindow::Post(int Message)
{
    QMetaObject::invokeMethod(
        this,
        [this, Message] {
            if (Message == WM_HIDEZOOM)
                HideZoom();
            else if (Message == WM_SHOWZOOM)
                ShowZoom();
        },
        Qt::QueuedConnection);
}

void TfrmZoomWindow::HideZoom()
{
    ZoomFactor = 1.0;
    hide();
}

void TfrmZoomWindow::ShowZoom()
{
    if (!isVisible()) show();
}

void TfrmZoomWindow::Dock(QWidget* Parent)
{
    if (Parent)
        setParent(Parent, Qt::Widget);
    else
        setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
}

void TfrmZoomWindow::changeEvent(QEvent* Event)
{
    TCorvitForm::changeEvent(Event);
    if (Event->type() == QEvent::ParentChange && Docked()) {
        // Inside another control: no title bar of its own, and the control decides the size.
        AutoSizeWindow = false;
        ViewWidth = width();
        ViewHeight = height();
    }
}

// ---- The user ---------------------------------------------------------------------------------------------------

bool TfrmZoomWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == imgZoom) {
        switch (Event->type()) {
        case QEvent::Wheel: {
            const int delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
            if (delta != 0) StepZoom(delta > 0 ? WheelStep : -WheelStep);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            ZoomFactor = 1.0;
            UpdateZoom();
            return true;
        case QEvent::MouseMove:
            // So that the wheel reaches the window; the window system may refuse the focus, which is fine.
            if (!Docked()) activateWindow();
            setFocus(Qt::MouseFocusReason);
            break;
        default: break;
        }
    }
    return TCorvitForm::eventFilter(Watched, Event);
}

void TfrmZoomWindow::closeEvent(QCloseEvent* Event)
{
    TCorvitForm::closeEvent(Event);
    if (Event->isAccepted() && OnClose) OnClose();
}

void TfrmZoomWindow::resizeEvent(QResizeEvent* Event)
{
    TCorvitForm::resizeEvent(Event);
    imgZoom->setGeometry(rect());
    if (Docked()) {
        // The control it is docked into decides its size.
        ViewWidth = width();
        ViewHeight = height();
        if (isVisible() && !Updating) UpdateZoom();
        return;
    }
    if (Updating || !isVisible()) return;
    // The window system confirming the size a rendering set is no resize by the user.
    if (AutoSizeWindow && size() == FAutoSize) return;
    ViewWidth = width();
    ViewHeight = height();
    UpdateZoom();
}

// ---- The large preview's magnifier ------------------------------------------------------------------------------

namespace {

// The preview's magnifier over a docked zoom window. The zoom ratio the owner sets before a preview is the
// factor each preview starts with: the hide that the preview queues for the picture before it puts the
// factor back to 1, and showing the magnifier again applies the ratio.
class TZoomWindowMagnifier : public TPreviewMagnifier {
public:
    explicit TZoomWindowMagnifier(QWidget* Parent) : FWindow(NewForm<TfrmZoomWindow>(nullptr))
    {
        FWindow->Dock(Parent);
        FWindow->hide();
    }
    ~TZoomWindowMagnifier() override { delete FWindow.data(); }

    QWidget* Widget() override { return FWindow; }
    void SetGraphic(const QImage& Picture) override { FWindow->SetGraphicFromImage(Picture); }
    void SetZoomFactor(double Value) override
    {
        FWindow->SetZoomFactor(Value);
        FStartFactor = FWindow->ZoomFactor;
    }
    void SetZoomAutoSize(bool Value) override { FWindow->AutoSizeWindow = Value; }
    void SetSourcePoint(const QPoint& Point) override { FWindow->CenterPoint = Point; }
    QPoint SourcePoint() const override { return FWindow->CenterPoint; }
    void SetPreviewScale(double Value) override { FWindow->DisplayScale = Value; }
    void UpdateZoom() override { FWindow->UpdateZoom(); }
    void ShowMagnifier() override
    {
        if (FWindow->isVisible()) return;
        FWindow->SetZoomFactor(FStartFactor);
        FWindow->ShowZoom();
        FWindow->UpdateZoom();
    }
    void HideMagnifier() override { FWindow->HideZoom(); }

private:
    QPointer<TfrmZoomWindow> FWindow;
    double FStartFactor = 1.0;
};

}  // namespace

void InstallPreviewMagnifier()
{
    PreviewMagnifierFactory() = [](QWidget* Parent) -> std::unique_ptr<TPreviewMagnifier> {
        return std::make_unique<TZoomWindowMagnifier>(Parent);
    };
}

}  // namespace brs
