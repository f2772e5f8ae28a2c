/*
 * Lets the user pick a colour from the screen, from the preview or in a seeker dialog. With a live
 * source, timer ticks copy the square around the pointer into FCaptureBitmap and show its centre
 * pixel; with any other source, a single pick answers through a callback. Stopping passes the
 * centre pixel of FCaptureBitmap to SetColor, so a colour that comes from the callback or the
 * dialog is first filled into that bitmap and then goes the same way. FCapturing tells whether a
 * capture runs, and FPick tells a current answer from an outdated one. Starting, ticking and the
 * dialog can outlast the capture or the frame itself, so they test both again before they go on.
 */
#include "ufColorPicker.h"

#include "ColorSwatch.h"
#include "ScreenSource.h"
#include "formAverageColorSeeker.h"
#include "uSettingsDialog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace brs::editors {

namespace {

// Side of the bitmap before the first capture; being odd it has a true centre, pixel 5 of 0 to 10.
constexpr int CaptureSide = 11;
constexpr int TickInterval = 100;
constexpr int StatusPanelWidth = 50;

QColor QtColorOf(TColor Value)
{
    // A system colour is an index rather than channel values, so it is resolved before red, green
    // and blue are taken from it.
    const TColor c = ColorFromSysColor(Value);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor ColorOfPixel(QRgb Pixel) { return RGB(qRed(Pixel), qGreen(Pixel), qBlue(Pixel)); }

}  // namespace

// ---- TCaptureImage ----------------------------------------------------------------------------------------

TCaptureImage::TCaptureImage(QWidget* Parent) : QWidget(Parent)
{
    // Moves must arrive without a button held, because following the mouse is switched by a click
    // and not by dragging.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TCaptureImage::SetPicture(const QImage& Picture)
{
    FPicture = Picture;
    update();
}

// The largest rectangle with the picture's proportions, centred in the widget: an 11 x 11 picture
// in a widget of 200 x 132 becomes 132 x 132 at left (200 - 132) / 2 = 34 and top 0. Empty without
// a picture.
QRect TCaptureImage::PictureRect() const
{
    if (FPicture.isNull()) return {};
    const QSize scaled = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void TCaptureImage::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(PictureRect(), FPicture);
}

void TCaptureImage::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    emit MouseMove(Event->position().toPoint());
}

void TCaptureImage::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    emit MouseUp(Event->button(), Event->position().toPoint());
}

// ---- TfraColorPicker --------------------------------------------------------------------------------------

TfraColorPicker::TfraColorPicker(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraColorPicker"));
    // A new QImage has undefined pixels, so it is filled; a stop before the first successful tick
    // then yields black.
    FCaptureBitmap = QImage(CaptureSide, CaptureSide, QImage::Format_RGB32);
    FCaptureBitmap.fill(Qt::black);

    shpColor = NewControl<TColorSwatch>(this, "shpColor");
    shpColor->setCursor(Qt::PointingHandCursor);
    shpColor->setToolTip(QStringLiteral("click for custom color selection..."));
    shpColor->setMinimumSize(64, 40);
    lblRED = NewControl<QLabel>(this, "lblRED");
    lblGREEN = NewControl<QLabel>(this, "lblGREEN");
    lblBLUE = NewControl<QLabel>(this, "lblBLUE");
    lblHTML = NewControl<QLabel>(this, "lblHTML");
    // Room for the widest texts the labels show ("R: 255", "#FFFFFF").
    for (QLabel* label : {lblRED, lblGREEN, lblBLUE, lblHTML})
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("#WWWWWW")));
    auto* lblMatrix = NewControl<QLabel>(this, "lblMatrix", QStringLiteral("Matrix"));
    seMatrixSize = NewControl<QSpinBox>(this, "seMatrixSize");
    // These limits hold until a live capture starts, which sets the maximum from the screen size.
    seMatrixSize->setRange(3, 201);
    seMatrixSize->setValue(21);
    // Not editable by typing: the arrows and keys step it.
    if (auto* edit = seMatrixSize->findChild<QLineEdit*>()) edit->setReadOnly(true);
    lblMatrix->setBuddy(seMatrixSize);
    cbShowMarker = NewControl<QCheckBox>(this, "cbShowMarker", QStringLiteral("&show marker"));
    cbShowMarker->setChecked(true);

    pnlCapture = NewControl<QWidget>(this, "pnlCapture");
    Image1 = NewControl<TCaptureImage>(pnlCapture, "Image1");
    Image1->setToolTip(QStringLiteral("click this preview to select a color..."));
    Image1->setMinimumSize(132, 132);
    auto* captureLayout = new QVBoxLayout(pnlCapture);
    captureLayout->setContentsMargins(0, 0, 0, 0);
    captureLayout->addWidget(Image1);

    pbCapture = NewControl<QPushButton>(this, "pbCapture", QStringLiteral("&Capture"));
    // Room for both captions the button takes.
    pbCapture->setMinimumWidth(pbCapture->fontMetrics().horizontalAdvance(QStringLiteral("Stop (Esc)")) + 32);

    StatusBar1 = NewControl<QWidget>(this, "StatusBar1");
    auto* statusLayout = new QHBoxLayout(StatusBar1);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        // The temporary byte array lives to the end of the statement and the object name is copied
        // from it, so no pointer is left dangling.
        StatusPanels[i] = NewControl<QLabel>(StatusBar1, QStringLiteral("Panel%1").arg(i).toLatin1().constData());
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        // The third panel takes the remaining width, as it shows the message of a pick that gave
        // no colour.
        statusLayout->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    StatusPanels[0]->setMinimumWidth(StatusPanelWidth);
    StatusPanels[1]->setMinimumWidth(StatusPanelWidth);

    actStart = NewControl<QAction>(this, "actStart", QStringLiteral("&Capture"));
    actStop = NewControl<QAction>(this, "actStop", QStringLiteral("&Stop (Esc)"));
    actStop->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)});
    actStop->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Enabled during a capture only; a disabled action leaves Return, Enter and Escape to the
    // surrounding window.
    actStop->setEnabled(false);
    addAction(actStart);
    addAction(actStop);
    Timer1 = NewControl<QTimer>(this, "Timer1");
    Timer1->setInterval(TickInterval);

    auto* values = new QGridLayout;
    values->addWidget(shpColor, 0, 0, 1, 2);
    values->addWidget(lblRED, 1, 0, 1, 2);
    values->addWidget(lblGREEN, 2, 0, 1, 2);
    values->addWidget(lblBLUE, 3, 0, 1, 2);
    values->addWidget(lblHTML, 4, 0, 1, 2);
    values->addWidget(lblMatrix, 5, 0);
    values->addWidget(seMatrixSize, 5, 1);
    values->addWidget(cbShowMarker, 6, 0, 1, 2);
    values->setRowStretch(7, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(values);
    top->addWidget(pnlCapture, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pbCapture);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(pbCapture, &QPushButton::clicked, this, &TfraColorPicker::pbCaptureClick);
    connect(actStart, &QAction::triggered, this, &TfraColorPicker::actStartExecute);
    connect(actStop, &QAction::triggered, this, &TfraColorPicker::actStopExecute);
    connect(Timer1, &QTimer::timeout, this, &TfraColorPicker::Timer1Timer);
    connect(Image1, &TCaptureImage::MouseMove, this, &TfraColorPicker::Image1MouseMove);
    connect(Image1, &TCaptureImage::MouseUp, this, &TfraColorPicker::Image1MouseUp);
    connect(cbShowMarker, &QCheckBox::clicked, this, &TfraColorPicker::cbShowMarkerClick);
    connect(shpColor, &TColorSwatch::MouseUp, this, &TfraColorPicker::shpColorMouseUp);
    // Comes last because it needs the button and the start action to exist.
    ShowSourceState();
}

TfraColorPicker::~TfraColorPicker() = default;

void TfraColorPicker::ShowSourceState()
{
    // While capturing the source is not asked, so the button stays enabled and the user can still
    // stop.
    const QString why = FCapturing ? QString() : ScreenSource().Unavailable();
    pbCapture->setEnabled(FCapturing || why.isEmpty());
    pbCapture->setToolTip(why);
    actStart->setEnabled(!FCapturing && why.isEmpty());
}

// Notifies even when the value is unchanged, so a handler of OnColorChange that calls SetColor
// unconditionally would recurse without end.
void TfraColorPicker::SetColor(TColor Value)
{
    FColor = Value;
    ShowComponents(Value);
    if (OnColorChange) OnColorChange(this);
}

void TfraColorPicker::ShowComponents(TColor Value)
{
    shpColor->SetColor(Value);
    lblRED->setText(QStringLiteral("R: %1").arg(GetRValue(Value)));
    lblGREEN->setText(QStringLiteral("G: %1").arg(GetGValue(Value)));
    lblBLUE->setText(QStringLiteral("B: %1").arg(GetBValue(Value)));
    lblHTML->setText(ColorToHTMLColor(Value));
}

// Rounds down for even sizes: 21 gives pixel 10, 4 gives pixel 1. The tick places its square with
// the same formula, so this is the pixel under the pointer; change both together.
TColor TfraColorPicker::CentreColor() const
{
    if (FCaptureBitmap.isNull()) return clBlack;
    return ColorOfPixel(FCaptureBitmap.pixel((FCaptureBitmap.width() - 1) / 2, (FCaptureBitmap.height() - 1) / 2));
}

void TfraColorPicker::ShowPreview()
{
    // The marker is painted on a copy, since the chosen colour is later read from the centre of
    // FCaptureBitmap, where the marker would lie.
    QImage shown = FCaptureBitmap.copy();
    if (cbShowMarker->isChecked() && !shown.isNull()) {
        const int cx = (shown.width() - 1) / 2;
        const int cy = (shown.height() - 1) / 2;
        QPainter painter(&shown);
        painter.setPen(QtColorOf(clGrayText));
        painter.setBrush(QtColorOf(CentreColor()));
        // The ellipse over the 3 x 3 pixels around the centre: the pen adds the right and bottom pixel.
        painter.drawEllipse(QRect(cx - 1, cy - 1, 2, 2));
    }
    Image1->SetPicture(shown);
}

void TfraColorPicker::Timer1Timer()
{
    // Guards against a second tick starting while one is still inside the source.
    if (FInTick) return;
    FInTick = true;
    Timer1->stop();
    const QPointer<TfraColorPicker> alive(this);
    // The timer runs again however the tick ends, unless capturing stopped (or the frame went) meanwhile.
    const auto restart = qScopeGuard([&] {
        if (!alive) return;
        FInTick = false;
        if (FCapturing && ScreenSource().Live()) Timer1->start();
    });
    try {
        IScreenSource& source = ScreenSource();
        const QPoint pointer = source.CursorPos();
        StatusPanels[0]->setText(QStringLiteral("X %1").arg(pointer.x()));
        StatusPanels[1]->setText(QStringLiteral("Y %1").arg(pointer.y()));
        const int n = seMatrixSize->value();
        const int half = (n - 1) / 2;
        // With n = 21 and the pointer at (500, 300), half is 10 and the square starts at (490,
        // 290), which puts the pointer at its pixel (10, 10).
        const QImage square = source.Square(pointer - QPoint(half, half), n);
        // The frame may be gone or the capture ended by the time the square arrives. A missing or
        // wrongly sized square leaves the last bitmap and preview standing, and the next tick
        // tries again.
        if (!alive || !FCapturing || square.isNull() || square.size() != QSize(n, n)) return;
        FCaptureBitmap = square.convertToFormat(QImage::Format_RGB32);
        // Shows the values without SetColor: FColor stays as it is and OnColorChange is not called
        // until a colour is really chosen.
        ShowComponents(CentreColor());
        ShowPreview();
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "screen capture:" << e.Message();
    }
}

void TfraColorPicker::actStartExecute()
{
    if (FCapturing) return;
    IScreenSource& source = ScreenSource();
    // Asks the source anew, so that the button and its hint tell the current reason when the start
    // is refused below.
    ShowSourceState();
    if (!source.Unavailable().isEmpty()) return;
    const bool live = source.Live();
    if (live) {
        const QSize screen = source.ScreenSize();
        // The longer screen side becomes the limit, 1920 on a screen of 1920 x 1080, but never
        // less than the spin box's minimum.
        seMatrixSize->setMaximum(std::max({screen.width(), screen.height(), seMatrixSize->minimum()}));
    }
    FCapturing = true;
    StatusPanels[2]->clear();
    StatusPanels[2]->setToolTip(QString());
    // Without a live source no ticks run, so size and marker have nothing to act on until the
    // capture ends.
    seMatrixSize->setEnabled(live);
    cbShowMarker->setEnabled(live);
    actStart->setEnabled(false);
    actStop->setEnabled(true);
    pbCapture->setText(TranslateText(QStringLiteral("Stop (Es&c)")));
    grabKeyboard();
    const QPointer<TfraColorPicker> alive(this);
    if (OnStart) OnStart(this);
    // OnStart may have stopped the capture or destroyed the frame; neither timer nor pick may
    // begin then.
    if (!alive || !FCapturing) return;
    if (live) {
        Timer1->start();
        return;
    }
    // The number marks this pick. If it is 1 and the capture ends, EndCapturing raises FPick to 2,
    // and a late answer carrying 1 is dropped.
    const int pick = ++FPick;
    // The callback holds a guarded pointer instead of this, because the answer can come after the
    // frame is destroyed.
    source.PickColor([alive, pick](std::optional<TColor> Picked, const QString& Why) {
        if (alive) alive->PickAnswered(pick, Picked, Why);
    });
}

void TfraColorPicker::PickAnswered(int Pick, std::optional<TColor> Picked, const QString& Why)
{
    if (Pick != FPick || !FCapturing) return;
    // No colour was picked: the capture ends without SetColor and OnStop, so the former colour
    // stays and the reason is shown.
    if (!Picked) {
        EndCapturing();
        StatusPanels[2]->setText(Why);
        StatusPanels[2]->setToolTip(Why);
        return;
    }
    // Every pixel takes the picked colour, so the centre that actStopExecute reads is that colour
    // whatever size the bitmap has.
    FCaptureBitmap.fill(QtColorOf(*Picked));
    ShowPreview();
    actStopExecute();
}

// Returns the controls to their idle state without choosing a colour; actStopExecute adds that.
// FCapturing must be cleared before ShowSourceState, which otherwise treats the capture as
// running.
void TfraColorPicker::EndCapturing()
{
    FCapturing = false;
    ++FPick;
    Timer1->stop();
    // Another widget may have taken the keyboard meanwhile, and its grab must not be released
    // here.
    if (QWidget::keyboardGrabber() == this) releaseKeyboard();
    pbCapture->setText(TranslateText(QStringLiteral("&Capture")));
    StatusPanels[0]->clear();
    StatusPanels[1]->clear();
    seMatrixSize->setEnabled(true);
    cbShowMarker->setEnabled(true);
    actStop->setEnabled(false);
    ShowSourceState();
}

// Also runs with no capture going, after a colour was confirmed in the seeker, so OnStop can come
// without an OnStart before it.
void TfraColorPicker::actStopExecute()
{
    EndCapturing();
    SetColor(CentreColor());
    if (OnStop) OnStop(this);
}

void TfraColorPicker::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    if (FCapturing && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        actStop->trigger();
        Event->accept();
        return;
    }
    // Outside a capture these keys go on to the parent, so a dialog around the frame can still
    // react to them.
    QWidget::keyPressEvent(Event);
}

void TfraColorPicker::pbCaptureClick()
{
    Timer1->stop();
    pbCapture->setFocus();
    if (FCapturing)
        actStopExecute();
    else
        actStartExecute();
    seMatrixSize->setFocus();
}

// Redraws from the bitmap at hand, so the marker comes and goes without a new capture.
void TfraColorPicker::cbShowMarkerClick() { ShowPreview(); }

// A left click switches following on, the next one off; while it is on, moving over the preview
// sets the colour.
void TfraColorPicker::Image1MouseUp(Qt::MouseButton Button, QPoint)
{
    if (Button == Qt::LeftButton) FFollowMouse = !FFollowMouse;
}

void TfraColorPicker::Image1MouseMove(QPoint Position)
{
    if (!FFollowMouse) return;
    // Reads the pixel as the frame draws it, so the scaled picture, the marker and the background
    // beside the picture all count as shown.
    const QImage shot = grab(QRect(Image1->mapTo(this, Position), QSize(1, 1))).toImage();
    if (shot.isNull()) return;
    SetColor(ColorOfPixel(shot.pixel(0, 0)));
}

void TfraColorPicker::shpColorMouseUp(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton) return;
    const bool wasRunning = Timer1->isActive();
    Timer1->stop();
    // The seeker takes the keyboard while it is open.
    const bool grabbed = QWidget::keyboardGrabber() == this;
    if (grabbed) releaseKeyboard();
    const QPointer<TfraColorPicker> alive(this);
    // A child of the frame: it goes with the frame if that goes while the seeker is open.
    const QPointer<TfrmACS> seeker(NewForm<TfrmACS>(this));
    // The guarded pointer is null if the frame has already deleted the seeker, and deleting null
    // does nothing; otherwise the dialog is freed on each way out.
    const auto done = qScopeGuard([&] { delete seeker.data(); });
    seeker->SetPickerAllowed(false);
    if (FColor != clNone) seeker->SetColor(FColor);
    const bool confirmed = seeker->exec() == QDialog::Accepted;
    if (!alive || !seeker) return;
    if (confirmed) {
        FCaptureBitmap.fill(QtColorOf(seeker->Color()));
        ShowPreview();
        actStopExecute();
        return;
    }
    // Cancelled: keyboard and timer go back to how they were before the click, unless the capture
    // ended while the dialog was open.
    if (grabbed && FCapturing) grabKeyboard();
    if (wasRunning && FCapturing) Timer1->start();
}

}  // namespace brs::editors
