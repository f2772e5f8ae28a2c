// The GIF animation painter with a test clock: delays and their bounds, speed, overruns, loop counts,
// disposal, one painter per canvas and rectangle, and the frames shown next to ImageMagick's coalesced ones.
#include "GifTestSupport.h"
#include "JpegTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A test clock: sleeping moves it on; the painters' clock and sleep are put back afterwards.
class GifPainter : public ::testing::Test {
protected:
    void SetUp() override
    {
        FClock = TGIFImage::PainterClock;
        FSleep = TGIFImage::PainterSleep;
        TGIFImage::PainterClock = [this] { return Now; };
        TGIFImage::PainterSleep = [this](int64_t ms) {
            Sleeps.push_back(ms);
            Now += ms;
        };
    }
    void TearDown() override
    {
        TGIFImage::PainterClock = FClock;
        TGIFImage::PainterSleep = FSleep;
    }
    int64_t Now = 0;
    std::vector<int64_t> Sleeps;

private:
    std::function<int64_t()> FClock;
    std::function<void(int64_t)> FSleep;
};

struct TFrameSpec {
    QRect Where;
    int Color;         // index into red, green, blue, white
    int Delay = -1;    // no control extension when negative
    int Disposal = 0;
    bool TransparentCorner = false;  // pixel (0, 0) of the frame transparent (index 3)
};

std::unique_ptr<TGIFImage> Animation(int w, int h, const std::vector<TFrameSpec>& frames, int loopCount = -1)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = uint16_t(w);
    image->Header()->Height = uint16_t(h);
    for (TColor c : {clRed, clLime, clBlue, clWhite})
        image->Header()->ColorMap()->AddColor(c);
    for (const TFrameSpec& spec : frames) {
        auto* frame = new TGIFSubImage(image.get());
        frame->SetPlacement(spec.Where.left(), spec.Where.top(), spec.Where.width(), spec.Where.height());
        std::fill(frame->PixelData().begin(), frame->PixelData().end(), uint8_t(spec.Color));
        if (loopCount >= 0 && image->Images()->ItemCount() == 0) {
            auto* loop = new TGIFAppExtNSLoop(frame);
            loop->LoopCount = uint16_t(loopCount);
            frame->Extensions()->AppendItem(loop);
        }
        if (spec.Delay >= 0) {
            auto* c = new TGIFGraphicControlExtension(frame);
            frame->Extensions()->AppendItem(c);
            c->SetDelayTime(uint16_t(spec.Delay));
            c->SetDisposalMethod(spec.Disposal);
            if (spec.TransparentCorner) {
                c->SetTransparentIndex(3);
                c->SetTransparentColorFlag(true);
                frame->PixelData()[0] = 3;
            }
        }
        image->Images()->AppendItem(frame);
    }
    return image;
}

// Draws the image unthreaded onto a canvas; the number of frames painted.
int DrawUnthreaded(TGIFImage& image, QImage& canvas, int speed = 100)
{
    image.PaintOptions.Exclude(gpoThreaded);
    image.SpeedPercent = speed;
    int painted = 0;
    image.OnFramePainted = TNotifyEvent::FromFunction([&](TPersistent*) { ++painted; }, &painted);
    QPainter p(&canvas);
    image.Draw(p, canvas.rect());
    return painted;
}

TEST_F(GifPainter, DelaysHaveAMinimumADefaultAndFollowTheSpeed)
{
    const std::vector<TFrameSpec> frames = {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 2}, {QRect(0, 0, 2, 2), 2}};
    struct TCase {
        int Speed;
        std::vector<int64_t> Waits;
    } cases[] = {{100, {12, 36, 36}}, {200, {6, 18, 18}}, {0, {12000, 12000, 12000}}};
    for (const TCase& c : cases) {
        Sleeps.clear();
        auto image = Animation(2, 2, frames);
        QImage canvas(2, 2, QImage::Format_RGB32);
        EXPECT_EQ(DrawUnthreaded(*image, canvas, c.Speed), 3) << c.Speed;
        EXPECT_EQ(Sleeps, c.Waits) << c.Speed;
        EXPECT_TRUE(image->Painters().empty());
    }
    // The frame without a control extension waits 10 units before the next pass.
    Sleeps.clear();
    auto looping = Animation(2, 2, {{QRect(0, 0, 2, 2), 2}, {QRect(0, 0, 2, 2), 1}}, 2);
    QImage canvas(2, 2, QImage::Format_RGB32);
    EXPECT_EQ(DrawUnthreaded(*looping, canvas), 4);
    EXPECT_EQ(Sleeps, std::vector<int64_t>({12, 120, 120, 120}));
}

TEST_F(GifPainter, AnOverrunShortensTheNextWaitByHalf)
{
    auto image = Animation(2, 2, {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 1}});
    image->OnFramePaint = TNotifyEvent::FromFunction([&](TPersistent*) { Now += 20; }, this);
    QImage canvas(2, 2, QImage::Format_RGB32);
    DrawUnthreaded(*image, canvas);
    EXPECT_EQ(Sleeps, std::vector<int64_t>({12, 36 - 10}));
}

TEST_F(GifPainter, LoopCounts)
{
    const std::vector<TFrameSpec> frames = {{QRect(0, 0, 1, 1), 0, 1}, {QRect(0, 0, 1, 1), 1, 1}, {QRect(0, 0, 1, 1), 2, 1}};
    struct TCase {
        int LoopCount;  // -1: no loop extension
        bool Forever;
        int Painted;
    } cases[] = {{-1, false, 3}, {2, false, 6}, {0, false, 3}, {-1, true, 3}};
    for (const TCase& c : cases) {
        auto image = Animation(1, 1, frames, c.LoopCount);
        if (c.Forever)
            image->PaintOptions.Include(gpoLoopForever);  // has no effect on a painter that is not threaded
        QImage canvas(1, 1, QImage::Format_RGB32);
        EXPECT_EQ(DrawUnthreaded(*image, canvas), c.Painted) << c.LoopCount;
    }
}

TEST_F(GifPainter, OneFrameImagesAreDrawnDirectly)
{
    auto image = Animation(2, 1, {{QRect(0, 0, 2, 1), 2, 5}});
    bool started = false;
    image->OnAnimationStart = TNotifyEvent::FromFunction([&](TPersistent*) { started = true; }, this);
    QImage canvas(2, 1, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    image->Draw(p, canvas.rect());
    p.end();
    EXPECT_FALSE(started);
    EXPECT_TRUE(image->Painters().empty());
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 0, 255));
}

TEST_F(GifPainter, DisposalTwoRestoresTheBackground)
{
    for (bool transparent : {true, false}) {
        auto image = Animation(4, 1, {{QRect(0, 0, 4, 1), 0, 5, 2}, {QRect(3, 0, 1, 1), 2, 5}});
        image->PaintBackground = clYellow;
        if (!transparent)
            image->PaintOptions.Exclude(gpoTransparent);
        QImage canvas(4, 1, QImage::Format_RGB32);
        canvas.fill(Qt::green);
        DrawUnthreaded(*image, canvas);
        // With transparency the copy of the canvas taken at start, else the background colour.
        const QRgb restored = transparent ? qRgb(0, 255, 0) : qRgb(255, 255, 0);
        EXPECT_EQ(canvas.pixel(0, 0), restored) << transparent;
        EXPECT_EQ(canvas.pixel(2, 0), restored) << transparent;
        EXPECT_EQ(canvas.pixel(3, 0), qRgb(0, 0, 255)) << transparent;
    }
}

void RunUntilNoPainters(const TGIFImage& image);

TEST_F(GifPainter, AThreadedPainterRunsOnTheTimerAndOnlyOncePerCanvasAndRectangle)
{
    TGIFImage::PainterClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    auto image = Animation(2, 2, {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 1}}, 0);
    int painted = 0, loops = 0;
    image->OnFramePainted = TNotifyEvent::FromFunction(
        [&](TPersistent* sender) {
            if (++painted == 5)
                static_cast<TGIFPainter*>(sender)->Halt();
        },
        this);
    image->OnAnimationLoop = TNotifyEvent::FromFunction([&](TPersistent*) { ++loops; }, &loops);
    image->PaintOptions.Include(gpoDirect);
    QImage canvas(2, 2, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
        image->Draw(p, canvas.rect());
    }
    EXPECT_EQ(image->Painters().size(), 1u);
    EXPECT_EQ(painted, 1);  // the first frame at once
    RunUntilNoPainters(*image);
    EXPECT_EQ(painted, 5);  // a loop count of 0 repeats until halted
    EXPECT_GE(loops, 2);
    EXPECT_TRUE(image->Painters().empty());
    EXPECT_EQ(image->ActivePainter(), nullptr);
}

// Runs the GUI thread's events until the image has no painter left (3 s at most).
void RunUntilNoPainters(const TGIFImage& image)
{
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (image.Painters().empty())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // A finished threaded painter frees itself on the GUI thread's next turn: one more turn, whose quit
    // comes after the painters' own zero-time calls, lets them go.
    QEventLoop turn;
    QTimer::singleShot(0, &turn, &QEventLoop::quit);
    turn.exec();
}

// One stall of the GUI thread far longer than two frame delays (the test clock jumps 5 s while a frame is
// painted) overruns the next wait: the painter shows the next frame at once and goes on animating.
TEST_F(GifPainter, AThreadedPainterKeepsPaintingAfterAStalledGuiThread)
{
    auto image = Animation(2, 2, {{QRect(0, 0, 2, 2), 0, 3}, {QRect(0, 0, 2, 2), 1, 3}}, 0);
    int painted = 0;
    std::vector<int64_t> waits;
    image->OnFramePaint = TNotifyEvent::FromFunction([&](TPersistent*) { Now += painted == 2 ? 5000 : 36; }, this);
    image->OnFramePainted = TNotifyEvent::FromFunction(
        [&](TPersistent* sender) {
            auto* painter = static_cast<TGIFPainter*>(sender);
            if (++painted == 8) {
                waits = painter->Waits();
                painter->Halt();
            }
        },
        &painted);
    QImage canvas(2, 2, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    ASSERT_NE(image->ActivePainter(), nullptr);
    RunUntilNoPainters(*image);
    EXPECT_EQ(painted, 8);
    ASSERT_GE(waits.size(), 7u);
    EXPECT_EQ(waits[0], 18);  // 36 ms less half of the 36 ms the frame took
    EXPECT_EQ(waits[2], 0);   // overrun: at once
    for (int64_t w : waits)
        EXPECT_GE(w, 0);
    EXPECT_TRUE(image->Painters().empty());
}

// An error in a threaded painter (here from its event handlers) ends its animation quietly: it never reaches
// the caller of Draw, which paints the first frame, nor the event loop. An unthreaded painter passes it on.
TEST_F(GifPainter, AThreadedPaintersErrorEndsItsAnimationOnly)
{
    struct TCase {
        const char* Name;
        bool Threaded;
        int FailAt;        // OnFramePainted raises at this frame (0: never)
        bool FailAtEnd;    // OnAnimationEnd raises
        int Painted;
        bool DrawRaises;
    } cases[] = {{"first frame, inside Draw", true, 1, false, 1, false},
                 {"third frame, on the timer", true, 3, false, 3, false},
                 {"end of the animation", true, 0, true, 2, false},
                 {"unthreaded", false, 2, false, 2, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage::PainterClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
        auto image = Animation(2, 2, {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 1}}, c.FailAt > 2 ? 0 : -1);
        if (!c.Threaded)
            image->PaintOptions.Exclude(gpoThreaded);
        int painted = 0, ended = 0;
        image->OnFramePainted = TNotifyEvent::FromFunction(
            [&](TPersistent*) {
                if (++painted == c.FailAt)
                    throw GIFException(QStringLiteral("handler failed"));
            },
            &painted);
        image->OnAnimationEnd = TNotifyEvent::FromFunction(
            [&](TPersistent*) {
                ++ended;
                if (c.FailAtEnd)
                    throw GIFException(QStringLiteral("handler failed"));
            },
            &ended);
        QImage canvas(2, 2, QImage::Format_RGB32);
        bool raised = false;
        {
            QPainter p(&canvas);
            try {
                image->Draw(p, canvas.rect());
            } catch (const GIFException& e) {
                raised = true;
                EXPECT_EQ(e.Message(), "handler failed");
            }
        }
        EXPECT_EQ(raised, c.DrawRaises);
        EXPECT_NO_THROW(RunUntilNoPainters(*image));
        EXPECT_EQ(painted, c.Painted);
        EXPECT_EQ(ended, c.FailAtEnd ? 1 : 0);
        EXPECT_TRUE(image->Painters().empty());
        EXPECT_EQ(image->ActivePainter(), nullptr);
    }
}

// A guarded target destroyed while its painter runs is never painted into again: with gpoCheckCanvas the
// painter ends quietly at its next frame (no OnAnimationEnd), without it the animation runs on, painting
// nowhere. The sanitizer build catches any write into the freed picture.
TEST_F(GifPainter, APainterStopsTouchingItsGuardedTargetOnceItIsGone)
{
    const std::vector<TFrameSpec> frames = {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 1, 2},
                                            {QRect(0, 0, 2, 2), 2, 1}};
    struct TCase {
        bool Threaded, Check;
        int Painted;  // frames painted in all
        int Ended;    // OnAnimationEnd
    } cases[] = {{false, true, 1, 0}, {false, false, 3, 1}, {true, true, 1, 0}, {true, false, 3, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "threaded " << c.Threaded << ", check " << c.Check);
        if (c.Threaded)
            TGIFImage::PainterClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
        auto image = Animation(2, 2, frames);
        auto target = std::make_unique<TGuardedImage>(2, 2, QImage::Format_RGB32);
        target->fill(Qt::black);
        int painted = 0, ended = 0;
        const auto dropTarget = [&](TPersistent* sender) {
            EXPECT_EQ(target->pixel(0, 0), qRgb(255, 0, 0));  // the first frame
            target.reset();
            EXPECT_EQ(static_cast<TGIFPainter*>(sender)->Target(), nullptr);
        };
        // Unthreaded, the target goes while the painter runs, right after the first frame; threaded, right
        // after Draw, which paints the first frame at once.
        image->OnFramePainted = TNotifyEvent::FromFunction(
            [&](TPersistent* sender) {
                if (++painted == 1 && !c.Threaded)
                    dropTarget(sender);
            },
            &painted);
        image->OnAnimationEnd = TNotifyEvent::FromFunction([&](TPersistent*) { ++ended; }, &ended);
        TGIFPainterOptions options = TGIFPainterOptions::FromBits(0x060F);
        options.Include(gpoDirect);
        if (c.Check)
            options.Include(gpoCheckCanvas);
        if (!c.Threaded) {
            options.Exclude(gpoThreaded);
            EXPECT_EQ(image->CreatePainter(nullptr, target.get(), options, QRect(0, 0, 2, 2)), nullptr);
        } else {
            image->PaintOptions = options;
            {
                QPainter p(target.get());
                image->Draw(p, QRect(0, 0, 2, 2));
            }
            ASSERT_NE(image->ActivePainter(), nullptr);
            ASSERT_EQ(image->ActivePainter()->Target(), target.get());
            ASSERT_EQ(painted, 1);
            dropTarget(image->ActivePainter());
            RunUntilNoPainters(*image);
        }
        EXPECT_EQ(target, nullptr);
        EXPECT_EQ(painted, c.Painted);
        EXPECT_EQ(ended, c.Ended);
        EXPECT_TRUE(image->Painters().empty());
        EXPECT_EQ(image->ActivePainter(), nullptr);
    }
}

// A threaded painter could outlive a plain picture, whose end it cannot see: Draw with gpoDirect gives it
// the image's own picture, so destroying the caller's one is harmless.
TEST_F(GifPainter, AThreadedPainterNeverPaintsDirectlyIntoAPlainPicture)
{
    TGIFImage::PainterClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    auto image = Animation(2, 2, {{QRect(0, 0, 2, 2), 0, 1}, {QRect(0, 0, 2, 2), 1, 1}});
    image->PaintOptions.Include(gpoDirect);
    int painted = 0;
    image->OnFramePainted = TNotifyEvent::FromFunction([&](TPersistent*) { ++painted; }, &painted);
    {
        auto canvas = std::make_unique<QImage>(2, 2, QImage::Format_RGB32);
        canvas->fill(Qt::black);
        QPainter p(canvas.get());
        image->Draw(p, canvas->rect());
        p.end();
        ASSERT_NE(image->ActivePainter(), nullptr);
        EXPECT_NE(image->ActivePainter()->Target(), canvas.get());
        EXPECT_EQ(canvas->pixel(0, 0), qRgb(255, 0, 0));  // the first frame, drawn from the image's picture
    }
    RunUntilNoPainters(*image);
    EXPECT_EQ(painted, 2);
    EXPECT_TRUE(image->Painters().empty());
}

// The frames a painter shows equal ImageMagick's coalesced frames (disposal 0 to 3, transparency).
TEST_F(GifPainter, FramesShownEqualImageMagicksCoalescedFrames)
{
    ASSERT_FALSE(testing::Tool("convert").isEmpty()) << "ImageMagick is not installed";
    auto image = Animation(6, 4,
                           {{QRect(0, 0, 6, 4), 0, 5, 0, true},
                            {QRect(1, 1, 3, 2), 1, 5, 1, true},
                            {QRect(2, 0, 2, 3), 2, 5, 3, true},
                            {QRect(0, 2, 4, 2), 3, 5, 2, true},
                            {QRect(4, 1, 2, 3), 1, 5, 0, true}});
    std::vector<QImage> shown;
    QImage canvas(6, 4, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    image->PaintOptions.Include(gpoDirect);
    image->OnFramePainted = TNotifyEvent::FromFunction(
        [&](TPersistent* sender) { shown.push_back(static_cast<TGIFPainter*>(sender)->Target()->copy()); }, this);
    image->PaintOptions.Exclude(gpoThreaded);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    ASSERT_EQ(shown.size(), 5u);
    image->OnFramePainted = nullptr;

    QTemporaryDir dir;
    testing::WriteFile(dir.filePath("anim.gif"), testing::SaveGif(*image));
    const testing::TToolResult r =
        testing::RunTool(testing::Tool("convert"), {dir.filePath("anim.gif"), "-coalesce", "-background", "black",
                                                    "-alpha", "remove", "-alpha", "off", "-depth", "8", "rgb:-"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    ASSERT_EQ(r.Out.size(), 5 * 6 * 4 * 3);
    for (int k = 0; k < 5; ++k) {
        QByteArray ours;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const QRgb c = shown[size_t(k)].pixel(x, y);
                ours.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            }
        EXPECT_EQ(ours.toHex(), r.Out.mid(k * 72, 72).toHex()) << "frame " << k;
    }
}

}  // namespace
}  // namespace brs
