// TfraImageViewer: zoom, full screen, the bars, the mouse in the view, the wheel and the posted messages.
#include "ufImageViewer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "shell/uReader.h"
#include "transforms/VectorGraphics.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/EnRubber.h"
#include "viewer/view/formZoomWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The zoom steps: in adds a whole factor from 100 % on and doubles below (a doubled value above 100 % goes
// up to the next whole hundred); out takes a whole factor off above 100 % and halves from there on.
constexpr double MaxZoomInFactor = 12, MinZoomOutFactor = 0.1;

// The window colour is the palette's; any other colour is its RGB value.
QColor ViewColor(TColor Color)
{
    return Color == clWindow ? QApplication::palette().color(QPalette::Base) : QtColor(Color);
}

}  // namespace

// Gives the next zoom step up in percent and leaves the view alone, so ZoomIn can tell from an
// equal result that the limit is reached. 150 gives 250 and 50 gives 100. 1200 and above come back
// unchanged, but a value just below may pass it: 1150 gives 1250.
double ZoomedIn(double Percent)
{
    const double f = Percent / 100;
    if (f >= MaxZoomInFactor) return Percent;
    if (f >= 1) return (f + 1) * 100;
    double result = f * 2 * 100;
    // Doubling passed 100 %, so the result goes up to a whole hundred: 70 doubles to 140, 1.4 +
    // 0.5 is 1.9, which rounds to 2 and gives 200.
    if (result > 100) result = Round(result / 100 + 0.5) * 100;
    return result;
}

// The counterpart for one step down: 300 gives 200, 100 gives 50 and 50 gives 25. Below 10 % the
// value comes back unchanged. Halved values are rounded to a whole percent.
double ZoomedOut(double Percent)
{
    const double f = Percent / 100;
    if (f < MinZoomOutFactor) return Percent;
    if (f > 1) return (f - 1) * 100;
    return Round(f / 2 * 100);
}

void TfraImageViewer::ZoomIn()
{
    const double percent = isbFull->ZoomPercent();
    const double zoomed = ZoomedIn(percent);
    // At the limit the step equals the current zoom, and the view is then not set again.
    if (zoomed != percent) isbFull->SetZoomPercent(float(zoomed));
}

void TfraImageViewer::ZoomOut()
{
    const double percent = isbFull->ZoomPercent();
    const double zoomed = ZoomedOut(percent);
    if (zoomed != percent) isbFull->SetZoomPercent(float(zoomed));
}

void TfraImageViewer::ViewFull()
{
    isbFull->SetZoomMode(zmOriginalSize);
    // Posted rather than run here, so the pan tool is chosen from the event loop after this method
    // has returned.
    Post(WM_IV_PANTOOL, false);
    UpdateActions();
}

void TfraImageViewer::ViewBest()
{
    isbFull->SetZoomMode(zmFitToPage);
    Post(WM_IV_PANTOOL, false);
    UpdateActions();
}

void TfraImageViewer::ZoomToSelection() { isbFull->ZoomToSelection(); }

void TfraImageViewer::UpdateZoomLabel()
{
    pnlImageZoom->setText(FImage ? QString::asprintf("%.1f", double(isbFull->ZoomPercent())) + QStringLiteral(" %")
                                 : QString());
}

void TfraImageViewer::ViewZoomChanged(TPersistent*, float) { UpdateZoomLabel(); }

// A redraw can come many times before the event loop runs again. With Once set, these requests
// fall together into one ApplyViewAdjustments.
void TfraImageViewer::ViewRedrawn(TDibGraphic*) { Post(WM_IV_ADJUST, true); }

void TfraImageViewer::SetViewColor(TColor Color)
{
    QPalette palette = isbFull->palette();
    palette.setColor(QPalette::Base, ViewColor(Color));
    palette.setColor(QPalette::Window, ViewColor(Color));
    isbFull->setPalette(palette);
    // The viewport is a widget with a palette of its own, so it is given the same colours as the
    // scroll area around it.
    isbFull->viewport()->setPalette(palette);
    isbFull->update();
}

void TfraImageViewer::SetCatalog(TCatalog* Value)
{
    FCatalog = Value;
    UpdateActions();
}

void TfraImageViewer::RefreshView()
{
    // The scroll position is read before the graphic is replaced and redrawn, and put back
    // afterwards, so that a refresh does not move the picture under the user.
    const int horz = isbFull->HorzPosition(), vert = isbFull->VertPosition();
    if (FImage) isbFull->Graphic()->Assign(FImage->Graphic());
    isbFull->Redraw(true);
    if (horz != 0 || vert != 0) {
        isbFull->SetHorzPosition(horz);
        isbFull->SetVertPosition(vert);
    }
    // The zoom window shows part of the same picture, so it is updated last, once the new graphic
    // and the scroll position are in place. Without the zoom tool, ZoomTool gives null and there
    // is nothing to do.
    if (TZoomMouseHandler* tool = ZoomTool()) tool->ZoomWindow()->UpdateZoom();
}

TZoomMouseHandler* TfraImageViewer::ZoomTool() const { return dynamic_cast<TZoomMouseHandler*>(isbFull->MouseHandler()); }

// ---- Posted messages ----------------------------------------------------------------------------------------

void TfraImageViewer::Post(int Message, bool Once)
{
    // With Once, a message already waiting is not queued a second time. Without it, each call
    // queues a run of its own.
    if (Once && FWaiting.contains(Message)) return;
    FWaiting.insert(Message);
    QMetaObject::invokeMethod(
        this,
        [this, Message] {
            // The mark goes before the message is handled, so that a handler can post the same
            // message again, as WM_IV_PANTOOL does through its timer.
            FWaiting.remove(Message);
            ++FHandled[Message];
            // This runs straight from the Qt event loop, which exceptions must not pass through,
            // so an Exception ends here as a message box.
            try {
                Handle(Message);
            } catch (const Exception& e) {
                MessageDlg(e.Message(), mtError, {mbOK});
            }
        },
        Qt::QueuedConnection);
}

void TfraImageViewer::Handle(int Message)
{
    switch (Message) {
    case WM_IV_PANTOOL:
        // Never while a tool is handing its selection on (a dialog of it may run the queue): the tool
        // would go inside its own mouse-up. Asked again a moment later.
        if (FToolBusy) {
            // The retry posts with Once, so it adds nothing when another pan tool request is
            // already waiting. It repeats every 50 ms for as long as FToolBusy stays set.
            QTimer::singleShot(50, this, [this] { Post(WM_IV_PANTOOL, true); });
            break;
        }
        Action(QStringLiteral("actMousePanTool"))->trigger();
        break;
    case WM_IV_NEWIMAGE:
        if (OnNewImageSelected) OnNewImageSelected(FImage);
        break;
    case WM_IV_REFRESH: RefreshView(); break;
    case WM_IV_ADJUST: ApplyViewAdjustments(); break;
    case WM_IV_FULLSCREEN: ToggleFullScreen(); break;
    case WM_IV_RESUMEREADERS: FReadAhead->ResumeReaders(); break;
    default: break;
    }
}

// ---- Full screen ----------------------------------------------------------------------------------------------

void TfraImageViewer::ToggleFullScreen()
{
    if (FFullScreen)
        CloseFullScreen();
    else
        ViewFullScreen();
}

void TfraImageViewer::ViewFullScreen()
{
    // Moves the frame itself, not a copy, into a borderless dialog and runs that dialog modally.
    // The method returns only after full screen has ended, so the code after exec is the way back.
    // Nothing happens without an image or when full screen is already on.
    if (!FImage || FFullScreen) return;
    QWidget* formerParent = parentWidget();
    auto* formerBox = formerParent ? qobject_cast<QBoxLayout*>(formerParent->layout()) : nullptr;
    auto* formerSplitter = qobject_cast<QSplitter*>(formerParent);
    // The place in the old parent, and the stretch below, are read before the frame joins the
    // dialog's layout, because that takes it out of the old one. An index of -1 means that neither
    // a splitter nor a box layout holds it.
    const int formerIndex = formerSplitter ? formerSplitter->indexOf(this)
                            : formerBox    ? formerBox->indexOf(this)
                                           : -1;
    const int stretch = formerBox && formerIndex >= 0 ? formerBox->stretch(formerIndex) : 0;
    const QRect formerGeometry = geometry();

    // Owned by the window the frame is in, so that the window manager keeps it above that window (a modal
    // viewer window included) and gives it the keys.
    std::unique_ptr<QDialog> form(new QDialog(window(), Qt::Window | Qt::FramelessWindowHint));
    form->setObjectName(QStringLiteral("frmFullScreen"));
    auto* layout = new QVBoxLayout(form.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    FFullScreenForm = form.get();
    pnlEffectTools->hide();
    pnlFullImageCaption->hide();
    // Handle 0 of a QSplitter is always hidden, so handle 1 is the one between the first two
    // panes. It exists only when there is more than one.
    if (Splitter1->count() > 1) Splitter1->handle(1)->hide();
    pnlProgress->hide();
    isbFull->SetCentered(true);
    // Set before UpdateBars, which reads it to decide on the effect tools and the progress panel.
    FFullScreen = true;
    UpdateBars();
    MousePanTool();
    UpdateActions();
    SayOnce(QStringLiteral("FullScreen"),
            Tr("Press the [Esc] key to return to the application. Press [Ctrl]+[Alt]+[M] to toggle the bar."));
    // The whole screen the frame was on, also where no window manager applies the full-screen state.
    form->setGeometry(formerParent ? formerParent->screen()->geometry() : screen()->geometry());
    show();
    // Shown by exec, so that it is modal (a window shown before exec is not) and takes the keys.
    form->setWindowState(form->windowState() | Qt::WindowFullScreen);
    isbFull->setFocus();
    form->exec();

    isbFull->hide();
    // The frame has to leave the dialog before this method ends: the dialog is destroyed with its
    // unique_ptr and would delete the frame as its child.
    if (formerSplitter)
        formerSplitter->insertWidget(formerIndex, this);
    else if (formerBox && formerIndex >= 0)
        formerBox->insertWidget(formerIndex, this, stretch);
    else {
        setParent(formerParent);
        if (formerParent) setGeometry(formerGeometry);
    }
    show();
    update();
    if (Splitter1->count() > 1) Splitter1->handle(1)->show();
    // Shown here whatever the user's setting; UpdateBars below hides the effect tools again when
    // FViewBars is off.
    pnlEffectTools->show();
    pnlFullImageCaption->show();
    pnlProgress->show();
    isbFull->SetCentered(false);
    FFullScreen = false;
    isbFull->show();
    isbFull->setFocus();
    UpdateBars();
    UpdateActions();
    Post(WM_IV_PANTOOL, false);
}

void TfraImageViewer::CloseFullScreen()
{
    // Only ends the exec in ViewFullScreen, which then puts the frame back and resets FFullScreen.
    if (FFullScreenForm) FFullScreenForm->reject();
}

void TfraImageViewer::CloseImageViewer()
{
    // In full screen a close request only leaves full screen; it takes a second one to reach
    // OnCloseRequest.
    if (FFullScreen)
        CloseFullScreen();
    else if (OnCloseRequest)
        OnCloseRequest(this);
}

// ---- Bars -----------------------------------------------------------------------------------------------------

void TfraImageViewer::UpdateBars()
{
    // Nothing is set while the frame is hidden; showEvent calls this again once it appears.
    if (!isVisible()) return;
    // The navigation buttons stand in for the bars: they show only while the bars are off.
    for (QAction* button : FNavigationButtons) button->setVisible(!FViewBars);
    ICSLabel->setVisible(FMonitorSettings->Name() == QLatin1String("On"));
    lblInfo->setVisible(!FOptions->ThumbShowInfoTip);
    pnlEffectTools->setVisible(FViewBars && !FFullScreen);
    pnlProgress->setVisible(!FFullScreen);
    UpdateInfoLabels();
}

void TfraImageViewer::ToggleBars()
{
    FViewBars = !FViewBars;
    WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), FViewBars ? 1 : 0);
    UpdateBars();
}

void TfraImageViewer::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    UpdateBars();
    UpdateActions();
}

void TfraImageViewer::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    UpdateBars();
    // The frame does not keep the focus but hands it to the view, so that the keys arrive there.
    isbFull->setFocus();
    UpdateActions();
}

bool TfraImageViewer::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == isbFull && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut))
        UpdateActions();
    // The scroll area would scroll by the wheel while its bars show; the frame's wheel comes first.
    if (Event->type() == QEvent::Wheel &&
        (Watched == isbFull || Watched == isbFull->viewport() || Watched == isbFull->ImageControl())) {
        wheelEvent(static_cast<QWheelEvent*>(Event));
        // True stops the event here, so the scroll area does not scroll as well after the frame
        // has browsed or zoomed.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- Wheel and mouse ------------------------------------------------------------------------------------------

void TfraImageViewer::wheelEvent(QWheelEvent* Event)
{
    const bool up = Event->angleDelta().y() > 0;
    const bool browse = FOptions->MouseScroll == sbBrowse;
    const char* name = browse ? (up ? "actPreviousImage" : "actNextImage") : (up ? "actZoomOut" : "actZoomIn");
    QAction* action = Action(QString::fromLatin1(name));
    // The enabled states are brought up to date first, because the test below depends on them.
    UpdateActions();
    if (action->isEnabled()) action->trigger();
    Event->accept();
}

void TfraImageViewer::ImageDblClick(TPersistent*)
{
    const auto* band = dynamic_cast<const TRubberbandMouseHandler*>(isbFull->MouseHandler());
    // With an area selected, a double click means crop. It returns even when cropping is disabled,
    // so such a click never switches to full screen.
    if (band && band->Selected()) {
        QAction* crop = Action(QStringLiteral("actCrop"));
        UpdateActions();
        if (crop->isEnabled()) crop->trigger();
        return;
    }
    // Posted because full screen runs a modal loop, which would otherwise start inside the double
    // click's own handler.
    Post(WM_IV_FULLSCREEN, false);
}

void TfraImageViewer::ImageMouseDown(TPersistent*, TMouseButton Button, TShiftState, int X, int Y)
{
    // Only a right press with an image loaded arms the drag and the menu; a press of another
    // button disarms them.
    FRightDown = Button == mbRight && FImage;
    FRightDownAt = QPoint(X, Y);
}

void TfraImageViewer::ImageMouseMove(TPersistent*, TShiftState, int X, int Y)
{
    if (!FRightDown) return;
    // Small movements below the platform's drag distance still count as a click, so a slightly
    // shaky right click opens the menu.
    if ((QPoint(X, Y) - FRightDownAt).manhattanLength() < QApplication::startDragDistance()) return;
    // Disarmed before the drag starts, so that further moves do not start another and the release
    // does not open the menu.
    FRightDown = false;
    StartFileDrag();
}

void TfraImageViewer::ImageMouseUp(TPersistent*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button == mbLeft) isbFull->setFocus();
    // A drawn straighten line ends the tool, also one too short to give an angle.
    if (Button == mbLeft && dynamic_cast<TStraightenMouseHandler*>(isbFull->MouseHandler())) Post(WM_IV_PANTOOL, true);
    // The menu opens on release, and only if the press was not turned into a drag on the way.
    if (Button != mbRight || !FRightDown) return;
    FRightDown = false;
    QWidget* control = isbFull->ImageControl();
    pmImage->popup(control->mapToGlobal(QPoint(X, Y)));
}

void TfraImageViewer::StartFileDrag()
{
    if (!FImage) return;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(FImage->FileName)});
    auto* drag = new QDrag(isbFull->ImageControl());
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(data);
    // The target may copy, move or link; copy is proposed when the user holds no modifier key.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace brs
