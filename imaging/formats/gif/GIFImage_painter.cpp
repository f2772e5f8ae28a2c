// The GIF animation painter and the image's drawing: frames shown one after another with their delays,
// disposal methods and loop count, into a picture (the image's own or, with gpoDirect, the caller's).
// A threaded painter is driven by a timer of the GUI thread; an unthreaded one runs inside Draw.
#include "GIFImage.h"
#include "imaging/core/Graphics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <exception>
#include <thread>

namespace brs {

namespace {


// Milliseconds since the first call. The painter uses just the differences between readings, so
// the starting point does not matter.
int64_t SystemClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The most an unthreaded painter waits for one frame.
constexpr int64_t CMaxUnthreadedWait = 12000;

// The lowest byte is red: 0x0000FF becomes pure red. Callers sort out clNone first, as it is not a
// colour.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Clock and sleep are replaceable functions shared by all painters. The default sleep blocks the
// calling thread, which is how an unthreaded painter waits.
std::function<int64_t()> TGIFImage::PainterClock = SystemClock;
std::function<void(int64_t)> TGIFImage::PainterSleep = [](int64_t Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
};

// ---- The painter ------------------------------------------------------------------------------------

TGIFPainter::TGIFPainter(TGIFImage* Image, TGIFPainterOptions Options, const QRect& Rect, QImage* Target,
                         TGIFPainter** Slot)
    : FImage(Image), FOptions(Options), FRect(Rect), FTarget(Target), FSlot(Slot), FSpeed(Image->SpeedPercent)
{
    if (const auto* guarded = dynamic_cast<const TGuardedImage*>(Target)) {
        FTargetGuard = guarded->Guard();
        FTargetGuarded = true;
    }
    // The slot is the caller's pointer to the running painter. Finish clears it again if it still
    // points here.
    if (FSlot)
        *FSlot = this;
    if (Image->PaintBackground != clNone)
        FBackground = ToQColor(Image->PaintBackground);
    else if (Image->Header()->ColorMap()->Count() == 0)
        FBackground = Qt::white;
    else
        FBackground = ToQColor(Image->ScreenBackgroundColor());
    // Any frame with disposal 2 or 3, or clearing on each loop, calls for the buffers below.
    // Without them FBackup stays null, and PaintAndAdvance takes this as the sign to paint
    // straight into the target.
    bool restoreBackground = Options.Contains(gpoClearOnLoop), restorePrevious = false;
    for (int i = 0; i < Image->Images()->ItemCount(); ++i)
        if (const TGIFGraphicControlExtension* c = Image->Images()->Frame(i)->ControlExtension) {
            restoreBackground |= c->DisposalMethod() == 2;
            restorePrevious |= c->DisposalMethod() == 3;
        }
    // Copied before the first frame is painted, so ClearFrameArea can later bring back what lay
    // behind a transparent animation.
    if (restoreBackground && Options.Contains(gpoTransparent))
        FBackgroundImage = std::make_unique<QImage>(Target->copy(Rect));
    if (restoreBackground || restorePrevious) {
        FBackup = std::make_unique<QImage>(Target->copy(Rect));
        FFrameBuffer = std::make_unique<QImage>(FBackup->size(), FBackup->format());
        FFrameBuffer->fill(FBackground);
    }
    // The image has to know its painters so that StopPainting can halt them. The handlers are
    // copied, so changing them on the image later does not affect a painter already made.
    Image->FPainters.push_back(this);
    OnAnimationStart = Image->OnAnimationStart;
    OnFramePaint = Image->OnFramePaint;
    OnFramePainted = Image->OnFramePainted;
    OnAnimationLoop = Image->OnAnimationLoop;
    OnAnimationEnd = Image->OnAnimationEnd;
}

TGIFPainter::~TGIFPainter()
{
    // Set first so that Finish skips OnAnimationEnd and has no error to throw out of the
    // destructor.
    FTerminated = true;
    Finish();
}

void TGIFPainter::Fire(const TNotifyEvent& Event)
{
    // A halted painter raises no more events, so handlers are not called after the animation was
    // stopped.
    if (Event && !FTerminated)
        Event(this);
}

void TGIFPainter::Start()
{
    FActiveFrame = 0;
    Fire(OnAnimationStart);
    FStarted = false;
    // One pass is the default. A loop extension met while painting replaces this number, and
    // FLoopSeen makes sure that this happens once.
    FLoopsLeft = 1;
    FLoopStart = 0;
    FLoopSeen = false;
    FDelay = Threaded() ? 0 : 1;
    FPreviousDisposal = 1;
    FTimeMark = TGIFImage::PainterClock();
    FCarry = 0;
}

bool TGIFPainter::BeginPass()
{
    // An unthreaded painter does not loop for ever, so that Draw ends.
    const bool endless = FOptions.Contains(gpoLoopForever) && Threaded();
    // A count of -1 stands for no limit, as the test looks for 0 alone. After a loop count of 3 in
    // the first pass, the count falls to 2, 1 and 0 as passes end, so three passes are shown.
    if ((FLoopsLeft == 0 && !endless) || FTerminated || !FImage)
        return false;
    FActiveFrame = FLoopStart;
    // FStarted is set once a frame has been painted, so the loop event is left out before the
    // first pass.
    if (FStarted)
        Fire(OnAnimationLoop);
    FPaintedInPass = false;
    // The loop event may have halted the painter. FTerminated is tested first because Finish sets
    // it whenever it clears FImage, which the rest of the condition uses.
    return !FTerminated && FActiveFrame < FImage->Images()->ItemCount() &&
           !FImage->Images()->Frame(FActiveFrame)->Empty();
}

int64_t TGIFPainter::NextWait()
{
    // Expects FActiveFrame to name a frame of the image, which holds after BeginPass or
    // PaintAndAdvance returned true.
    if (FDelay <= 0 || !FImage)
        return 0;
    // The coming frame's bitmap is requested before the clock is read, so the time it takes counts
    // as elapsed and not as extra delay.
    FImage->Images()->Frame(FActiveFrame)->FrameBitmap();
    const int64_t now = TGIFImage::PainterClock();
    int64_t wait;
    if (FSpeed > 0) {
        const int64_t elapsed = (now - FTimeMark - FCarry) / 2;
        wait = RoundHalfEven(double(FDelay * 12 - elapsed) * 100.0 / FSpeed);
        FCarry = wait;
    } else {
        wait = Threaded() ? (FSpeed == 0 ? -1 : 0) : CMaxUnthreadedWait;
    }
    FTimeMark = now;
    // Threaded, only a speed of 0 waits without limit; a wait the previous frames overran (a stalled GUI
    // thread) shows the frame at once.
    if (Threaded())
        wait = FSpeed == 0 ? -1 : std::max<int64_t>(wait, 0);
    else
        wait = std::clamp<int64_t>(wait, 1, CMaxUnthreadedWait);
    FWaits.push_back(wait);
    return wait;
}

bool TGIFPainter::PaintAndAdvance()
{
    // Paints one frame, then chooses the next. True means that FActiveFrame names a frame to show
    // after the next wait; false means the caller must end the painter.
    if (FTerminated || !FImage)
        return false;
    Fire(OnFramePaint);
    // The handler may have halted the painter or moved FActiveFrame, and Finish leaves it at -1,
    // so both are checked before the frame is fetched.
    if (FTerminated || FActiveFrame < 0 || FActiveFrame >= FImage->Images()->ItemCount())
        return false;
    TGIFSubImage* frame = FImage->Images()->Frame(FActiveFrame);
    int disposal = 1;
    for (int i = 0; i < frame->Extensions()->ItemCount(); ++i) {
        TGIFExtension* e = frame->Extensions()->Extension(i);
        // Only the first loop extension met counts. Reading it again in each pass would reset the
        // remaining loops and the animation would not end.
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e); loop && !FLoopSeen) {
            FLoopSeen = true;
            FLoopsLeft = loop->LoopCount;
            if ((loop->LoopCount == 0 || FOptions.Contains(gpoLoopForever)) && Threaded())
                FLoopsLeft = -1;
            // Later passes begin at the frame that carries the loop extension, so frames before it
            // are shown once.
            FLoopStart = FActiveFrame;
        } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(e)) {
            disposal = control->DisposalMethod();
        }
    }
    // Values above 3 are treated like 1: the frame stays on the screen.
    FDisposal = disposal > 3 ? 1 : disposal;
    // A target that is gone ends a checking painter quietly; any other paints nowhere from now on.
    if (!TargetAlive() && FOptions.Contains(gpoCheckCanvas)) {
        FTerminated = true;
        return false;
    }
    if (FBackup)
        PaintFrameBuffered();
    else
        PaintFrameDirect();
    // Kept after painting, since PaintFrameBuffered compares this frame's disposal with that of
    // the frame before.
    FPreviousDisposal = FDisposal;
    if (FTerminated)
        return false;
    FImage->Changed(FImage);
    // A frame without a delay gets 10 units, and a delay of 1 is raised to 3. Unthreaded, a delay
    // of 6000 is cut to 1000 because the caller is blocked meanwhile.
    FDelay = 10;
    if (frame->ControlExtension && frame->ControlExtension->DelayTime() > 0) {
        FDelay = std::max<int>(3, frame->ControlExtension->DelayTime());
        if (!Threaded())
            FDelay = std::min(FDelay, 1000);
    }
    const int painted = FActiveFrame;
    Fire(OnFramePainted);
    if (FTerminated || !FImage)
        return false;
    // A handler that set another frame keeps its choice; otherwise the next one is due.
    if (FActiveFrame == painted)
        ++FActiveFrame;
    FPaintedInPass = true;
    // Without gpoAnimate a single frame is painted. An empty frame ends the pass just as the end
    // of the list does.
    if (FOptions.Contains(gpoAnimate) && FActiveFrame < FImage->Images()->ItemCount() &&
        !FImage->Images()->Frame(FActiveFrame)->Empty())
        return true;
    if (FLoopsLeft > 0)
        --FLoopsLeft;
    if (!(FOptions.Contains(gpoAnimate) && FOptions.Contains(gpoLoop)))
        return false;
    return BeginPass();
}

void TGIFPainter::Run()
{
    // The whole animation runs inside this call, sleeping between frames. If something throws, the
    // owner in CreatePainter destroys the painter, and the destructor does the work of Finish.
    Start();
    if (BeginPass()) {
        for (;;) {
            const int64_t wait = NextWait();
            if (wait > 0)
                TGIFImage::PainterSleep(wait);
            if (!PaintAndAdvance())
                break;
        }
    }
    Finish();
}

void TGIFPainter::Launch()
{
    // An existing timer means that the painter was launched before; a second launch would restart
    // it in the middle.
    if (!Threaded() || FTimer)
        return;
    FTimer = std::make_unique<QTimer>();
    FTimer->setSingleShot(true);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Guarded([this] { Step(); }); });
    // The first frame is painted at once (a threaded painter starts without a delay).
    Guarded([this] {
        Start();
        if (!BeginPass()) {
            Release();
            return;
        }
        Step();
    });
}

void TGIFPainter::Step()
{
    // The timer is single-shot, so each frame has to arrange the next one. When no frame follows,
    // Release ends the painter, while the object itself stays valid until this call has returned.
    if (PaintAndAdvance())
        Schedule(NextWait());
    else
        Release();
}

void TGIFPainter::Guarded(const std::function<void()>& Body)
{
    // A threaded painter runs from the GUI thread's timer (or from inside Draw for its first frame): what
    // goes wrong in it ends its animation and is logged, never passed to the event loop or Draw's caller.
    try {
        Body();
    } catch (const std::exception& e) {
        qCWarning(lcImaging) << "GIF animation stopped:" << e.what();
        // Marking it terminated keeps OnAnimationEnd from firing for a broken animation. If the
        // error came from that event, the painter has already finished and Release returns at
        // once.
        FTerminated = true;
        try {
            Release();
        } catch (const std::exception& again) {
            qCWarning(lcImaging) << "GIF animation end failed:" << again.what();
        }
    }
}

void TGIFPainter::Schedule(int64_t Ms)
{
    // A negative wait starts no timer. Long waits are capped because QTimer takes an int.
    if (Ms >= 0 && FTimer && !FTerminated)
        FTimer->start(int(std::min<int64_t>(Ms, std::numeric_limits<int>::max())));
}

void TGIFPainter::Halt()
{
    if (FFinished)
        return;
    FTerminated = true;
    // An unthreaded painter is still running further up the call stack and belongs to
    // CreatePainter. It sees FTerminated and ends by itself, so it must not be released here.
    if (Threaded())
        Release();
}

void TGIFPainter::Release()
{
    // A threaded painter finishes now (OnAnimationEnd unless it was halted) and is freed on the GUI
    // thread's next turn.
    if (FFinished)
        return;
    // The call may come from the painter's own timer or event handler, so deleting it now would
    // pull the object from under running code. The deletion is queued before Finish because Finish
    // may throw, and the FFinished check above keeps it from being queued twice.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { delete this; });
    Finish();
}

void TGIFPainter::Finish()
{
    if (FFinished)
        return;
    // Set before the end event, so that a handler that halts the painter does not finish it a
    // second time.
    FFinished = true;
    FActiveFrame = -1;
    if (FTimer)
        FTimer->stop();
    const bool terminated = FTerminated;
    FTerminated = false;
    // An error of the end event is passed on only once the painter has left its image.
    std::exception_ptr error;
    if (!terminated) {
        try {
            // The event fires while FImage and the slot are still in place, so the handler can
            // reach the image through the painter.
            Fire(OnAnimationEnd);
        } catch (const std::exception&) {
            error = std::current_exception();
        }
    }
    FTerminated = true;
    if (FImage) {
        // The slot may hold a newer painter by now, which must not be wiped out. It is touched
        // only while the painter still has its image.
        if (FSlot && *FSlot == this)
            *FSlot = nullptr;
        auto& list = FImage->FPainters;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FImage = nullptr;
    }
    FBackup.reset();
    FFrameBuffer.reset();
    FBackgroundImage.reset();
    if (error)
        std::rethrow_exception(error);
}

void TGIFPainter::WithTarget(const std::function<void(QPainter&)>& Paint)
{
    if (!TargetAlive())
        return;
    // Qt allows one active QPainter per image. While Draw is painting on this same picture, its
    // canvas is borrowed, with its state saved and restored; afterwards the painter opens its own.
    if (FImage && FImage->FDrawCanvas && FImage->FDrawCanvas->device() == FTarget) {
        FImage->FDrawCanvas->save();
        Paint(*FImage->FDrawCanvas);
        FImage->FDrawCanvas->restore();
        return;
    }
    QPainter painter(FTarget);
    Paint(painter);
}

void TGIFPainter::PaintFrameDirect()
{
    TGIFSubImage* frame = FImage->Images()->Frame(FActiveFrame);
    WithTarget([&](QPainter& painter) {
        frame->PaintFrame(painter, FRect, FOptions.Contains(gpoTile), FOptions.Contains(gpoTransparent));
    });
    FStarted = true;
}

void TGIFPainter::PaintFrameBuffered()
{
    TGIFSubImage* frame = FImage->Images()->Frame(FActiveFrame);
    const bool clearFirst = FOptions.Contains(gpoClearOnLoop) && FActiveFrame == 0;
    const bool tile = FOptions.Contains(gpoTile), transparent = FOptions.Contains(gpoTransparent);
    if (clearFirst)
        ClearFrameArea(*FBackup);
    // FBackup covers just FRect and has its origin at 0, 0, so frames are placed in it without the
    // offset they have in the target.
    const QRect whole(QPoint(0, 0), FBackup->size());
    QImage* surface = FBackup.get();
    // FBackup holds the picture as it should be once each frame's disposal has been applied. A
    // frame with disposal 3 must therefore not be painted into it.
    if (FDisposal == 3) {
        // The frame before was left in place, so the target already shows the same picture as
        // FBackup and the new frame can go directly on top. The next frame copies FBackup over the
        // target and so removes this one.
        if (FPreviousDisposal < 2) {
            WithTarget([&](QPainter& painter) { frame->PaintFrame(painter, FRect, tile, transparent); });
            FStarted = true;
            return;
        }
        *FFrameBuffer = FBackup->copy();
        surface = FFrameBuffer.get();
    }
    {
        QPainter painter(surface);
        frame->PaintFrame(painter, whole, tile, transparent);
    }
    WithTarget([&](QPainter& painter) {
        // Source mode replaces the target's pixels instead of blending with them, so nothing of
        // the earlier frame shines through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(FRect, *surface);
    });
    // The area is cleared in the buffer after the frame has reached the target: the frame stays
    // visible for its delay and disappears when the next one is put up.
    if (FDisposal == 2)
        ClearFrameArea(*FBackup);
    FStarted = true;
}

void TGIFPainter::ClearFrameArea(QImage& Surface)
{
    TGIFSubImage* frame = FImage->Images()->Frame(FActiveFrame);
    const QRect whole(QPoint(0, 0), Surface.size());
    std::vector<QRect> areas;
    const bool tile = FOptions.Contains(gpoTile);
    if (tile && FImage->Width() > 0 && FImage->Height() > 0) {
        // One rectangle for each repetition: on a surface 250 wide and 100 high, an image of 100
        // by 100 gives the offsets 0, 100 and 200. The size check above matters because a step of
        // 0 would loop for ever.
        for (int y = 0; y < whole.height(); y += FImage->Height())
            for (int x = 0; x < whole.width(); x += FImage->Width())
                areas.push_back(frame->ScreenRect().translated(x, y));
    } else {
        areas.push_back(frame->ScaledBounds(whole));
    }
    QPainter painter(&Surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : areas) {
        if (FOptions.Contains(gpoTransparent) && FBackgroundImage)
            painter.drawImage(area, *FBackgroundImage, area);
        else
            painter.fillRect(area, FBackground);
    }
}

// ---- The image's drawing ------------------------------------------------------------------------------

TGIFPainter* TGIFImage::CreatePainter(TGIFPainter** Slot, QImage* Target, TGIFPainterOptions Options,
                                      const QRect& Rect)
{
    if (Empty() || Rect.isEmpty() || !Target) {
        if (Slot)
            *Slot = nullptr;
        return nullptr;
    }
    if (FImages->ItemCount() == 1) {
        // A single frame has nothing to animate, so it is painted within this call without a
        // timer.
        Options.Exclude(gpoThreaded);
        Options.Exclude(gpoAnimate);
    }
    auto* painter = new TGIFPainter(this, Options, Rect, Target, Slot);
    // A threaded painter comes back not yet running: the caller must Launch it, and it later frees
    // itself through Release. An unthreaded one has run and been destroyed by the time null is
    // returned.
    if (painter->Threaded())
        return painter;
    std::unique_ptr<TGIFPainter> owned(painter);
    owned->Run();
    if (Slot)
        *Slot = nullptr;
    return nullptr;
}

void TGIFImage::StopDrawPainter()
{
    // The painter is halted before the cached picture goes, because that picture may be its
    // target.
    if (FActivePainter)
        FActivePainter->Halt();
    FActivePainter = nullptr;
    FCachedImage.reset();
}

void TGIFImage::StopPainting()
{
    // Halting a threaded painter removes it from FPainters, so the loop walks a copy. The pointers
    // remain valid because Release puts off the deletion.
    const std::vector<TGIFPainter*> painters = FPainters;
    for (auto it = painters.rbegin(); it != painters.rend(); ++it)
        (*it)->Halt();
    FActivePainter = nullptr;
    FCachedImage.reset();
}

void TGIFImage::Draw(QPainter& Canvas, const QRect& Rect)
{
    // Painting a frame calls Changed and event handlers, which may ask for another Draw; that
    // nested call returns here without effect.
    if (FInsideDraw || Empty())
        return;
    FInsideDraw = true;
    FDrawCanvas = &Canvas;
    // Resets both fields on every way out, exceptions included, so no painter later uses a canvas
    // that has ceased to exist.
    struct TReset {
        TGIFImage& Image;
        ~TReset()
        {
            Image.FInsideDraw = false;
            Image.FDrawCanvas = nullptr;
        }
    } reset{*this};
    const bool tile = PaintOptions.Contains(gpoTile);
    if (FImages->ItemCount() == 1 || !PaintOptions.Contains(gpoAnimate)) {
        FImages->Frame(0)->PaintFrame(Canvas, Rect, tile, PaintOptions.Contains(gpoTransparent));
        return;
    }
    // Direct painting into the caller's picture: an unthreaded painter ends inside this call, a threaded one
    // only into a guarded picture; a plain picture it could outlive gets the image's own picture instead.
    auto* device = dynamic_cast<QImage*>(Canvas.device());
    const bool direct = device && (!PaintOptions.Contains(gpoThreaded) || dynamic_cast<TGuardedImage*>(device));
    if (PaintOptions.Contains(gpoDirect) && !device) {
        FImages->Frame(0)->PaintFrame(Canvas, Rect, tile, PaintOptions.Contains(gpoTransparent));
        return;
    }
    if (PaintOptions.Contains(gpoDirect) && direct) {
        // The same painting is already running into this picture, so a repeated Draw leaves it
        // alone instead of starting again from the first frame.
        if (FActivePainter && FActivePainter->Target() == device && FActivePainter->Rect() == Rect)
            return;
        StopDrawPainter();
        if (TGIFPainter* painter = CreatePainter(&FActivePainter, device, PaintOptions, Rect))
            painter->Launch();
        return;
    }
    if (!FCachedImage) {
        // An earlier painter, perhaps one that drew directly into another picture, must leave
        // FActivePainter before a new one takes it. From then on each Draw just shows the cached
        // picture as far as it has been painted.
        StopDrawPainter();
        FCachedImage = std::make_unique<QImage>(Width(), Height(), QImage::Format_RGB32);
        FCachedImage->fill(ToQColor(PaintBackground != clNone ? PaintBackground : clWhite));
        // What lies under Rect is brought to the image's own size and used as the background, so
        // transparent frames show the caller's picture behind them.
        if (device)
            *FCachedImage = device->copy(Rect).scaled(Width(), Height()).convertToFormat(QImage::Format_RGB32);
        const QRect whole(0, 0, Width(), Height());
        if (TGIFPainter* painter = CreatePainter(&FActivePainter, FCachedImage.get(), PaintOptions, whole))
            painter->Launch();
    }
    // Event handlers ran during the painting above and may have stopped it, which frees the cached
    // picture.
    if (!FCachedImage)
        return;
    if (!tile) {
        Canvas.drawImage(Rect, *FCachedImage);
        return;
    }
    for (int y = Rect.top(); y <= Rect.bottom(); y += Height())
        for (int x = Rect.left(); x <= Rect.right(); x += Width())
            Canvas.drawImage(QRect(x, y, Width(), Height()), *FCachedImage);
}

}  // namespace brs
