// TfraColorPicker: takes a colour from anywhere on the screen. While capturing runs, a timer reads the
// "Matrix" x "Matrix" square around the pointer from the screen source (ScreenSource.h) every 100 ms, shows it
// magnified with an optional marker on its centre pixel and shows that pixel's components; stopping (the
// stop action, Enter or Esc, which the frame grabs while capturing) takes the centre colour. A source that
// gives no screen pixels (the desktop portal) picks one colour instead, without a live preview.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace brs::editors {

class TColorSwatch;

// The magnified preview: the picture scaled proportionally into the control and centred, reporting the
// pointer's moves and released buttons.
class TCaptureImage : public QWidget {
    Q_OBJECT

public:
    explicit TCaptureImage(QWidget* Parent = nullptr);
    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& Picture);
    // Where the picture is drawn.
    QRect PictureRect() const;

signals:
    void MouseMove(QPoint Position);
    void MouseUp(Qt::MouseButton Button, QPoint Position);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QImage FPicture;
};

class TfraColorPicker : public QWidget {
    Q_OBJECT

public:
    explicit TfraColorPicker(QWidget* Parent = nullptr);
    ~TfraColorPicker() override;

    TColor Color() const { return FColor; }
    // Stores the colour, shows it in the swatch and labels and fires OnColorChange.
    void SetColor(TColor Value);
    const QImage& CaptureBitmap() const { return FCaptureBitmap; }
    bool Capturing() const { return FCapturing; }
    bool FollowMouse() const { return FFollowMouse; }

    std::function<void(QObject* Sender)> OnColorChange;
    std::function<void(QObject* Sender)> OnStart;
    std::function<void(QObject* Sender)> OnStop;

    // Handlers, as the controls call them.
    void pbCaptureClick();
    void actStartExecute();
    void actStopExecute();
    void Timer1Timer();
    void Image1MouseMove(QPoint Position);
    void Image1MouseUp(Qt::MouseButton Button, QPoint Position);
    void cbShowMarkerClick();
    void shpColorMouseUp(Qt::MouseButton Button);

    TColorSwatch* shpColor;
    QLabel* lblRED;
    QLabel* lblGREEN;
    QLabel* lblBLUE;
    QLabel* lblHTML;
    QSpinBox* seMatrixSize;
    QCheckBox* cbShowMarker;
    QWidget* pnlCapture;
    TCaptureImage* Image1;
    QPushButton* pbCapture;
    QWidget* StatusBar1;
    QLabel* StatusPanels[3];
    QAction* actStart;
    QAction* actStop;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Capturing off: timer, keyboard, button and status as when idle.
    void EndCapturing();
    // The capture bitmap on the preview, with the marker when asked for.
    void ShowPreview();
    void ShowComponents(TColor Value);
    TColor CentreColor() const;
    void PickAnswered(int Pick, std::optional<TColor> Picked, const QString& Why);
    // Enables the capture button by the source, with the reason as hint when it cannot run.
    void ShowSourceState();

    TColor FColor = clNone;
    QImage FCaptureBitmap;
    bool FCapturing = false;
    bool FFollowMouse = true;
    bool FInTick = false;
    int FPick = 0;  // the one-shot pick whose answer counts
};

}  // namespace brs::editors
