// TfrmZoomWindow, the magnifier: a small always-on-top tool window that shows the part of a picture around a
// point enlarged (or reduced) by its zoom factor, with the factor in its caption ("200% View"). The wheel
// changes the factor in steps of 0.1, a double click puts it back to 1. It is fed by the viewer's magnifier
// tool (EnQelPaintHandler) and, docked into a panel, by the large preview of the collection viewer, which
// reaches it through TPreviewMagnifier (InstallPreviewMagnifier installs that).
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace brs {

class TDibGraphic;

// The messages of the window: back to 100 % and hidden; shown when hidden. Both arrive as queued calls.
constexpr int WM_HIDEZOOM = 1224;
constexpr int WM_SHOWZOOM = 1225;

class TfrmZoomWindow : public TCorvitForm {
    Q_OBJECT
public:
    static constexpr double MinZoomFactor = 0.2;
    static constexpr double MaxZoomFactor = 50;
    // The step of the wheel.
    static constexpr double WheelStep = 0.1;
    // How long the rendering waits after a change of a factor other than 1.
    static constexpr int RenderDelay = 50;

    // Placement kept under "Forms\imgZoom". Owner nil: a window of its own.
    explicit TfrmZoomWindow(QWidget* Owner = nullptr);
    ~TfrmZoomWindow() override;

    QLabel* imgZoom;
    QTimer* timZoom;

    double ZoomFactor = 1.0;
    // The point to magnify, in pixels of the picture as the feeding view displays it.
    QPoint CenterPoint;
    // The feeding view's displayed width / the picture's width.
    double DisplayScale = 1.0;
    // The client size the rendering fills: the window's at creation and after each resize by the user.
    int ViewWidth = 0;
    int ViewHeight = 0;
    // When set, the client area takes the size of each rendered bitmap.
    bool AutoSizeWindow = true;
    // Set from creation until the first rendering ends and during every rendering; resizes are not the
    // user's then.
    bool Updating = true;

    // The client size after the stored placement is back.
    void AfterConstruction() override;

    // ZoomFactor := Value within MinZoomFactor .. MaxZoomFactor.
    void SetZoomFactor(double Value);
    // The factor changed by Step (a wheel step, a move of the magnifier tool's drag), then UpdateZoom.
    void StepZoom(double Step);
    // The caption, then the rendering: at once at a factor of exactly 1, else RenderDelay ms after the last
    // change.
    void UpdateZoom();
    // Renders the area around CenterPoint into imgZoom now.
    void RenderZoom();

    // The picture magnified: a shared one when set, else the window's own copy.
    const TDibGraphic* Graphic() const;
    // The window's own picture := a copy of G (nil: empty); a shared picture is let go.
    void SetGraphic(const TDibGraphic* G);
    // The window's own picture := a copy of Picture (null: empty).
    void SetGraphicFromImage(const QImage& Picture);
    // Shows the picture Source hands out at each rendering, without copying or owning it (none: the
    // window's own picture again). A view that replaces its picture object is followed that way.
    void ShareGraphic(std::function<const TDibGraphic*()> Source);

    // The two messages, queued.
    void Post(int Message);
    // What the messages do.
    void HideZoom();
    void ShowZoom();
    // Docks the window into Parent as a child without a title bar (AutoSizeWindow off); nil: undocked.
    void Dock(QWidget* Parent);
    bool Docked() const { return !isWindow(); }

    // Raised when the user closes the window.
    std::function<void()> OnClose;

    // The bitmap of the last rendering (null when empty or after an error), and how many renderings ran.
    const QImage& Rendered() const { return FRendered; }
    int RenderCount() const { return FRenderCount; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void UpdateCaption();
    // Steps 2 to 5 of a rendering: the magnified bitmap of the area around CenterPoint.
    QImage RenderArea(const TDibGraphic& Source) const;
    void ShowRendered(const QImage& Bitmap);

    std::unique_ptr<TDibGraphic> FOwnGraphic;
    std::function<const TDibGraphic*()> FShared;
    QImage FRendered;
    QSize FAutoSize;  // the client size a rendering set last
    int FRenderCount = 0;
};

// Installs the large preview's magnifier: a TfrmZoomWindow docked into the preview's panel.
void InstallPreviewMagnifier();

}  // namespace brs
